#include "database/DataSetOwner.h"

#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QLoggingCategory>

#include <functional>

Q_LOGGING_CATEGORY(lcOwner, "nv.database.owner")

namespace {

const QString kSysdba = QStringLiteral("SYSDBA");

bool sameUser(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Runs `read` on the data set's database in `folder`, read-only.
void readDataSet(const QString& folder, const std::function<void(TIBDatabase&, TIBTransaction&)>& read)
{
    TIBDatabase db;
    db.DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName);
    db.Params = TDM::fnConnectParams();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.Params = {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    db.Open();
    tr.StartTransaction();
    read(db, tr);
    tr.Commit();
    db.Close();
}

} // namespace

bool fnReadDataSetOwnership(const QString& AFolder, const QString& ASourceFolder, bool AByteCopy, TDataSetOwnership& AOut)
{
    AOut = TDataSetOwnership{};
    try {
        readDataSet(AFolder, [&](TIBDatabase& db, TIBTransaction& tr) {
            TIBSQL q(&db, &tr);
            q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$OWNER_NAME), TRIM(CURRENT_USER) FROM RDB$RELATIONS "
                                         "WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"));
            q.ExecQuery();
            if (!q.Eof()) {
                AOut.Owner = q.Fields(0).AsString();
                AOut.User = q.Fields(1).AsString();
            }
            q.Close();
        });
        const QString source = ASourceFolder.isEmpty() ? AFolder : ASourceFolder;
        readDataSet(source, [&](TIBDatabase& db, TIBTransaction& tr) {
            TIBSQL q(&db, &tr);
            // The system tables are the database owner's. A table the owner
            // neither owns nor was granted all four rights on (to him or to
            // everyone) is one he reaches only as the database's owner.
            q.SQL.SetText(QStringLiteral(
                "SELECT TRIM(d.RDB$OWNER_NAME),\n"
                " (SELECT COUNT(*) FROM RDB$RELATIONS t\n"
                "  WHERE COALESCE(t.RDB$SYSTEM_FLAG, 0) = 0 AND t.RDB$OWNER_NAME <> :OWNER\n"
                "  AND (SELECT COUNT(DISTINCT p.RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES p\n"
                "       WHERE p.RDB$RELATION_NAME = t.RDB$RELATION_NAME AND p.RDB$USER IN (:OWNER, 'PUBLIC')\n"
                "       AND p.RDB$PRIVILEGE IN ('S', 'I', 'U', 'D')) < 4)\n"
                "FROM RDB$RELATIONS d WHERE d.RDB$RELATION_NAME = 'RDB$DATABASE'"));
            q.ParamByName(QStringLiteral("OWNER")).SetAsString(AOut.Owner);
            q.ExecQuery();
            if (!q.Eof()) {
                AOut.NewOwner = AByteCopy ? q.Fields(0).AsString() : AOut.User;
                AOut.OwnerOnlyTables = q.Fields(1).AsInteger();
            }
            q.Close();
        });
        return !AOut.Owner.isEmpty() && !AOut.NewOwner.isEmpty();
    } catch (const std::exception& e) {
        qCInfo(lcOwner) << "the owner of the data set in" << AFolder << "could not be read:" << e.what();
        return false;
    }
}

QString fnDataSetOwnerLeftOut(const QString& AFolder, const QString& ASourceFolder, bool AByteCopy)
{
    TDataSetOwnership o;
    if (!fnReadDataSetOwnership(AFolder, ASourceFolder, AByteCopy, o))
        return QString();
    // SYSDBA reaches every database whoever owns it.
    if (sameUser(o.Owner, o.NewOwner) || sameUser(o.Owner, kSysdba) || o.OwnerOnlyTables == 0)
        return QString();
    return o.Owner;
}

bool fnUserCreatesDatabases(const QString& AFolder, const QString& AUser)
{
    if (sameUser(AUser, kSysdba))
        return true;
    // The engine inside this program (a stand-alone data set) lets every
    // user create databases; only a server keeps a list of who may.
    if (AppType == nvatSA || !fnThroughServer(AppType, SystemDef.SERVERNAME))
        return true;
    bool creates = true;
    try {
        readDataSet(AFolder, [&](TIBDatabase& db, TIBTransaction& tr) {
            TIBSQL q(&db, &tr);
            q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM SEC$DB_CREATORS WHERE SEC$USER_TYPE = 8 AND SEC$USER = :U"));
            q.ParamByName(QStringLiteral("U")).SetAsString(AUser.toUpper());
            q.ExecQuery();
            creates = q.Fields(0).AsInteger() > 0;
            q.Close();
        });
    } catch (const std::exception& e) {
        // Unknown: nobody is sent elsewhere on a guess.
        qCInfo(lcOwner) << "who may create databases could not be read:" << e.what();
        return true;
    }
    return creates;
}

QString fnOwnerLeftOutText(const QString& AOwner, const QString& AWhat, bool AOwnerCreates)
{
    const QString user = SystemDef.IBUSER.isEmpty() ? kSysdba : SystemDef.IBUSER;
    if (!AOwnerCreates)
        return QStringLiteral("%3を行うには、システム管理者に、データベースユーザー「%1」にデータベースを作成する権限を設定するよう"
                              "依頼して下さい。権限の設定後、「%1」でログオンして%3を行って下さい。\r"
                              "このデータはデータベースユーザー「%1」のデータです。"
                              "データベースユーザー「%2」で%3を行うと、「%1」はこのデータを読み書きできなくなるため、%3は行えません。")
            .arg(AOwner, user, AWhat);
    return QStringLiteral("このデータはデータベースユーザー「%1」のデータです。\r"
                          "データベースユーザー「%2」で%3を行うと、「%1」はこのデータを読み書きできなくなるため、%3は行えません。\r"
                          "%3は「%1」でログオンして行って下さい。")
        .arg(AOwner, user, AWhat);
}

QString fnOwnerWithoutCreateRightText(const QString& AFolder, const QString& AWhat, bool AKnownWithoutRight)
{
    TDataSetOwnership o;
    if (!fnReadDataSetOwnership(AFolder, QString(), false, o) || !sameUser(o.Owner, o.User) || sameUser(o.Owner, kSysdba)
        || o.OwnerOnlyTables == 0 || (!AKnownWithoutRight && fnUserCreatesDatabases(AFolder, o.User)))
        return QString();
    return QStringLiteral("%2を行うには、システム管理者に、データベースユーザー「%1」にデータベースを作成する権限を設定するよう"
                          "依頼して下さい。\r"
                          "%2ではサーバーに新しいデータベースを作成しますが、「%1」にはデータベースを作成する権限がありません。"
                          "このデータには「%1」以外のユーザーの表があるため、他のデータベースユーザー（SYSDBAを含む）で%2を行うと、"
                          "「%1」はこのデータを読み書きできなくなります。")
        .arg(o.Owner, AWhat);
}

bool fnDataSetOwnerKept(const QString& AFolder, const QString& AWhat, const QString& ASourceFolder, bool AByteCopy, bool ACreates)
{
    TDataSetOwnership o;
    if (!fnReadDataSetOwnership(AFolder, ASourceFolder, AByteCopy, o))
        return true;
    const bool leftOut = !sameUser(o.Owner, o.NewOwner) && !sameUser(o.Owner, kSysdba) && o.OwnerOnlyTables > 0;
    if (leftOut) {
        // The way out is the owner's own run: one that makes a database
        // needs his right to create one.
        const bool ownerCan = AByteCopy || !ACreates || fnUserCreatesDatabases(AFolder, o.Owner);
        fnMessageDlg(fnOwnerLeftOutText(o.Owner, AWhat, ownerCan), mtInformation, mbOK);
        return false;
    }
    // The owner himself remakes the database on the server: without the
    // right to create one he could not, and nobody else may for him.
    if (!AByteCopy && ACreates) {
        if (const QString wayOut = fnOwnerWithoutCreateRightText(AFolder, AWhat); !wayOut.isEmpty()) {
            fnMessageDlg(wayOut, mtInformation, mbOK);
            return false;
        }
    }
    return true;
}
