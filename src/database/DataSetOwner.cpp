/*
 * Decides whether a data set can be replaced without a database user losing access to it, and
 * words the refusal for the user. fnReadDataSetReach reads the owner, the connected user and the
 * rights on the tables from Firebird's system tables into a TDataSetReach; Reaches and Users then
 * work on that snapshot alone. fnUsersLeftOut compares the present state with the copy, and
 * fnDataSetOwnerKept turns the result into a message and a yes or no. Where a snapshot cannot be
 * read, the checks raise no objection and the operation goes on.
 */
#include "database/DataSetOwner.h"

#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(lcOwner, "nv.database.owner")

namespace {

const QString kSysdba = QStringLiteral("SYSDBA");
const QString kPublic = QStringLiteral("PUBLIC");

// The logon name may be typed in any case while the system tables usually hold it in capitals, so
// user names are compared through this function throughout.
bool sameUser(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool listed(const QStringList& users, const QString& user)
{
    return std::any_of(users.cbegin(), users.cend(), [&user](const QString& u) { return sameUser(u, user); });
}

// 「A」、「B」
QString quotedUsers(const QStringList& users)
{
    QStringList q;
    for (const QString& u : users)
        q << QStringLiteral("「%1」").arg(u);
    return q.join(QStringLiteral("、"));
}

// The database user this program connects as.
QString thisUser() { return SystemDef.IBUSER.isEmpty() ? kSysdba : SystemDef.IBUSER; }

// Runs `read` on the data set's database in `folder`, read-only.
void readDataSet(const QString& folder, const std::function<void(TIBDatabase&, TIBTransaction&)>& read, bool local = false)
{
    // Opens a connection of its own and does not use the data module's. The transaction is
    // declared after the database, so it is destroyed before the connection it belongs to.
    TIBDatabase db;
    // With `local` the name is built as for a stand-alone data set, whatever the program's own
    // AppType is.
    db.DatabaseName = TDM::fnDatabaseName(local ? nvatSA : AppType, SystemDef.SERVERNAME, folder, DataFileName);
    db.Params = TDM::fnConnectParams();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    // Sees the latest committed state and does not wait for other users' open transactions.
    tr.Params = {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    db.Open();
    tr.StartTransaction();
    read(db, tr);
    tr.Commit();
    db.Close();
}

// The refusal when `ALost` would be left without the data set by the road
// that replaces it with `ACopy` (copied whole when `AByteCopy`).
QString leftOutText(const TDataSetReach& ANow, const TDataSetReach& ACopy, const QStringList& ALost, const QString& AWhat,
                    bool AByteCopy, bool ACreates, const QString& AFolder)
{
    const QString names = quotedUsers(ALost);
    // In a byte copy the owner and the rights come along inside the file, so it makes no
    // difference who runs it. The only advice left is to choose another source.
    if (AByteCopy)
        return QStringLiteral("このデータはデータベースユーザー%1のデータです。\r"
                              "%2ではコピー元のデータベースがそのまま使われるため、%2を行うと、%1はこのデータを読み書きできなくなります。"
                              "このため、%2は行えません。\r"
                              "コピー元には、%1が読み書きできるデータを選んで下さい。")
            .arg(names, AWhat);
    // The way out is the user's own run, when it keeps every other user too.
    if (ALost.size() == 1 && fnUsersLeftOut(ANow, ACopy, ALost.front()).isEmpty()) {
        // The right to create databases matters only if the operation creates one; otherwise the
        // server is not asked. This branch needs exactly one lost user whose own run would leave
        // out nobody. With two lost users, or if his run shut out a third, the general text below
        // is used.
        const bool creates = !ACreates || fnUserCreatesDatabases(AFolder, ALost.front());
        return fnOwnerLeftOutText(ALost.front(), AWhat, creates);
    }
    return QStringLiteral("このデータはデータベースユーザー%1が読み書きしているデータです。\r"
                          "データベースユーザー「%2」で%3を行うと、%1はこのデータを読み書きできなくなるため、%3は行えません。\r"
                          "%3は、%1が読み書きできるデータで行うか、システム管理者に相談して下さい。")
        .arg(names, thisUser(), AWhat);
}

// Whether nobody but `AUser` can remake the data set with `ACopy` for him:
// he reads its tables only as the database's owner.
bool onlyHisOwnRun(const TDataSetReach& ACopy, const QString& AUser)
{
    // Asks what would happen if SYSDBA owned the copy. If the user still reached every table, an
    // administrator could do the work for him; if not, he has to run it himself and needs the
    // right to create databases.
    return !sameUser(AUser, kSysdba) && !ACopy.Reaches(AUser, kSysdba);
}

// The way out for `AUser` who may not create databases and whose data set
// nobody else may remake for him.
QString withoutCreateRightText(const QString& AUser, const QString& AWhat)
{
    return QStringLiteral("%2を行うには、システム管理者に、データベースユーザー「%1」にデータベースを作成する権限を設定するよう"
                          "依頼して下さい。\r"
                          "%2ではサーバーに新しいデータベースを作成しますが、「%1」にはデータベースを作成する権限がありません。"
                          "このデータには「%1」以外のユーザーの表があるため、他のデータベースユーザー（SYSDBAを含む）で%2を行うと、"
                          "「%1」はこのデータを読み書きできなくなります。")
        .arg(AUser, AWhat);
}

} // namespace

bool TDataSetReach::Reaches(const QString& AUser, const QString& ADbOwner) const
{
    // SYSDBA and the database's owner get through before any table is looked at. The owner is a
    // parameter, so the same tables can be tested for an owner the copy does not have yet.
    if (sameUser(AUser, kSysdba) || sameUser(AUser, ADbOwner))
        return true;
    // Every table has to pass: a user with rights on nine of ten tables does not reach the data
    // set. With no tables at all the answer is true.
    return std::all_of(Tables.cbegin(), Tables.cend(), [&AUser](const Table& t) {
        return sameUser(t.Owner, AUser) || listed(t.Granted, AUser) || listed(t.Granted, kPublic);
    });
}

QStringList TDataSetReach::Users() const
{
    // The owner comes first, so he also leads the list in the messages.
    QStringList candidates{Owner};
    for (const Table& t : Tables) {
        candidates << t.Owner;
        candidates << t.Granted;
    }
    QStringList out;
    // SYSDBA is left out because he reaches everything, and PUBLIC because it is no single user;
    // someone who has rights only through PUBLIC is therefore not listed. Names differing only in
    // case are listed once, in the first spelling met.
    for (const QString& u : candidates)
        if (!u.isEmpty() && !sameUser(u, kSysdba) && !sameUser(u, kPublic) && !listed(out, u) && Reaches(u))
            out << u;
    return out;
}

bool fnReadDataSetReach(const QString& AFolder, TDataSetReach& AOut, bool ALocal)
{
    // Reset first so that nothing of an earlier snapshot remains. If the read breaks off halfway
    // the result is partly filled, so it counts only when the function returns true.
    AOut = TDataSetReach{};
    try {
        readDataSet(AFolder, [&](TIBDatabase& db, TIBTransaction& tr) {
            {
                TIBSQL q(&db, &tr);
                // The owner of the system table RDB$DATABASE is the owner of the database.
                // CURRENT_USER gives the name the server really uses for this connection. TRIM
                // removes the padding of the fixed-length name columns.
                q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$OWNER_NAME), TRIM(CURRENT_USER) FROM RDB$RELATIONS "
                                             "WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"));
                q.ExecQuery();
                if (!q.Eof()) {
                    AOut.Owner = q.Fields(0).AsString();
                    AOut.User = q.Fields(1).AsString();
                }
                q.Close();
            }
            // Maps a table's name to its position in Tables, as the entries themselves keep no
            // name. Positions stay valid while the list grows; pointers to its elements might not.
            QHash<QString, int> index;
            {
                TIBSQL q(&db, &tr);
                q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS "
                                             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
                for (q.ExecQuery(); !q.Eof(); q.Next()) {
                    // Has to come before push_back: the present size is the position the new entry
                    // is about to get.
                    index.insert(q.Fields(0).AsString(), AOut.Tables.size());
                    AOut.Tables.push_back({q.Fields(1).AsString(), {}});
                }
                q.Close();
            }
            // Users granted all four rights on a whole table (a grant on some
            // of its columns is not one).
            TIBSQL q(&db, &tr);
            // DISTINCT matters because two grantors can give the same right: S, I, U and a second
            // S are four rows but three rights, and do not count as full access.
            q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$USER) FROM RDB$USER_PRIVILEGES\n"
                                         "WHERE RDB$USER_TYPE = 8 AND RDB$OBJECT_TYPE = 0 AND RDB$FIELD_NAME IS NULL\n"
                                         "AND RDB$PRIVILEGE IN ('S', 'I', 'U', 'D')\n"
                                         "GROUP BY 1, 2 HAVING COUNT(DISTINCT RDB$PRIVILEGE) = 4"));
            // Grants on tables missing from the index, such as system tables, are passed over.
            for (q.ExecQuery(); !q.Eof(); q.Next())
                if (const auto it = index.constFind(q.Fields(0).AsString()); it != index.constEnd())
                    AOut.Tables[*it].Granted << q.Fields(1).AsString();
            q.Close();
        }, ALocal);
        // Without an owner nothing can be judged, so an empty name counts as not read.
        return !AOut.Owner.isEmpty();
    } catch (const std::exception& e) {
        qCInfo(lcOwner) << "who reaches the data set in" << AFolder << "could not be read:" << e.what();
        // The error is logged and not passed on. False means "unknown", and the callers must not
        // take it for "no access".
        return false;
    }
}

QStringList fnUsersLeftOut(const TDataSetReach& ANow, const TDataSetReach& ACopy, const QString& ANewOwner)
{
    QStringList out;
    // Only users who reach the data set now are tested, since nobody can lose an access he does
    // not have.
    for (const QString& u : ANow.Users())
        if (!ACopy.Reaches(u, ANewOwner))
            out << u;
    return out;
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
            // Put into capitals because this comparison is made by the server and is
            // case-sensitive, unlike sameUser.
            q.ParamByName(QStringLiteral("U")).SetAsString(AUser.toUpper());
            q.ExecQuery();
            // COUNT(*) always delivers a row, so no Eof test is needed.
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
    const QString user = thisUser();
    // Logging on as the owner would not help while he lacks the right, so this text sends the
    // reader to the administrator first.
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
    TDataSetReach now;
    // The tests stop at the first that settles the matter, and the one that may open a second
    // connection comes last; AKnownWithoutRight spares it. An empty text means there is nothing to
    // object to.
    if (!fnReadDataSetReach(AFolder, now) || !listed(now.Users(), now.User) || !onlyHisOwnRun(now, now.User)
        || (!AKnownWithoutRight && fnUserCreatesDatabases(AFolder, now.User)))
        return QString();
    return withoutCreateRightText(now.User, AWhat);
}

bool fnDataSetCreatorKept(const QString& AFolder, const QString& AWhat)
{
    if (const QString wayOut = fnOwnerWithoutCreateRightText(AFolder, AWhat); !wayOut.isEmpty()) {
        fnMessageDlg(wayOut, mtInformation, mbOK);
        return false;
    }
    return true;
}

bool fnDataSetOwnerKept(const QString& AFolder, const QString& AWhat, const QString& ASourceFolder, bool AByteCopy, bool ACreates)
{
    // Without a source folder the data set is remade from itself, so its present state also serves
    // as the copy. It can still shut users out, because the new database may get another owner.
    if (ASourceFolder.isEmpty()) {
        TDataSetReach now;
        return !fnReadDataSetReach(AFolder, now) || fnDataSetOwnerKept(AFolder, AWhat, now, AByteCopy, ACreates);
    }
    TDataSetReach copy;
    // An unreadable source gives true before the comparison is reached.
    return !fnReadDataSetReach(ASourceFolder, copy) || fnDataSetOwnerKept(AFolder, AWhat, copy, AByteCopy, ACreates);
}

bool fnDataSetOwnerKept(const QString& AFolder, const QString& AWhat, const TDataSetReach& ACopy, bool AByteCopy, bool ACreates)
{
    TDataSetReach now;
    if (!fnReadDataSetReach(AFolder, now))
        return true;
    const TDataSetReach& copy = ACopy;
    // A byte copy keeps the owner stored in the source; otherwise the user who runs the operation
    // creates the database and owns it. Example: A owns the database but all its tables belong to
    // B. If B remakes it, B becomes the owner, and A, who had access only as owner, is left out.
    const QString newOwner = AByteCopy ? copy.Owner : now.User;
    if (const QStringList lost = fnUsersLeftOut(now, copy, newOwner); !lost.isEmpty()) {
        fnMessageDlg(leftOutText(now, copy, lost, AWhat, AByteCopy, ACreates, AFolder), mtInformation, mbOK);
        return false;
    }
    // The user's own run remakes the database on the server: without the
    // right to create one he could not, and nobody else may for him.
    if (!AByteCopy && ACreates && listed(now.Users(), now.User) && onlyHisOwnRun(copy, now.User)
        && !fnUserCreatesDatabases(AFolder, now.User)) {
        // Reached only when nobody would be left out. The user could keep his access by his own
        // run, but the server would not let him create the database.
        fnMessageDlg(withoutCreateRightText(now.User, AWhat), mtInformation, mbOK);
        return false;
    }
    return true;
}

bool fnDataSetHasOtherUsers(const QString& AFolder)
{
    TDataSetReach now;
    // Unknown is answered as "no other users".
    if (!fnReadDataSetReach(AFolder, now))
        return false;
    const QStringList users = now.Users();
    // SYSDBA never counts as another user, because Users leaves him out.
    return std::any_of(users.cbegin(), users.cend(), [&now](const QString& u) { return !sameUser(u, now.User); });
}

QString fnDataSetNoAccessText(const QString& AFolder, const QString& AWhat)
{
    TDataSetReach now;
    // Empty both when the user has access and when that could not be found out, so
    // fnDataSetReadable refuses only on a definite lack of rights.
    if (!fnReadDataSetReach(AFolder, now) || now.Reaches(now.User))
        return QString();
    // The database's owner reads every table and may grant the rights.
    return QStringLiteral("データベースユーザー「%1」には、このデータを読み書きする権限がないため、%3は行えません。\r"
                          "このデータはデータベースユーザー「%2」のデータです。"
                          "%3は「%2」でログオンして行うか、システム管理者に「%1」への権限の設定を依頼して下さい。")
        .arg(now.User, now.Owner, AWhat);
}

bool fnDataSetReadable(const QString& AFolder, const QString& AWhat)
{
    if (const QString why = fnDataSetNoAccessText(AFolder, AWhat); !why.isEmpty()) {
        fnMessageDlg(why, mtInformation, mbOK);
        return false;
    }
    return true;
}
