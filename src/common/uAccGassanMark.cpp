#include "common/uAccGassanMark.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QStringList>
#include <QUuid>

namespace {

// The text of the data set's setting 基本設定 / ACode into AText; false when
// the data set has no such row.
bool readBasicSetting(TIBDatabase& ADatabase, TIBTransaction& ATransaction, const QString& ACode, QString& AText)
{
    platform::OwnTransaction own(ATransaction);
    TIBSQL q(&ADatabase, &ATransaction);
    q.SQL.Add(QStringLiteral("SELECT ATEXT FROM ACCREG"));
    q.SQL.Add(QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(GassanUnfinishedGroup);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(ACode);
    q.ExecQuery();
    const bool found = !q.Eof();
    if (found)
        AText = q.Fields(0).AsString().trimmed();
    q.Close();
    own.Commit();
    return found;
}

} // namespace

bool fnGassanUnfinished(TIBDatabase& ADatabase, TIBTransaction& ATransaction, QString* AFacility)
{
    QString facility;
    const bool marked = readBasicSetting(ADatabase, ATransaction, GassanUnfinishedCode, facility);
    if (marked && AFacility)
        *AFacility = facility;
    return marked;
}

bool fnGassanUnfinishedAt(const QString& ADatabaseName, const QStringList& AParams, QString* AFacility)
{
    TIBDatabase db;
    db.DatabaseName = ADatabaseName;
    db.Params = AParams;
    db.Open();
    bool marked = false;
    {
        TIBTransaction tr(&db);
        tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                                QStringLiteral("read")};
        marked = fnGassanUnfinished(db, tr, AFacility);
    }
    db.Close();
    return marked;
}

QString fnGassanUnfinishedText(const QString& AFacility)
{
    return AFacility.isEmpty()
               ? QStringLiteral("このデータは合算データ全体の合算処理が完了していません。")
               : QStringLiteral("このデータは施設[%1]の合算処理が完了していません。").arg(AFacility);
}

QString fnChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction)
{
    QString id;
    readBasicSetting(ADatabase, ATransaction, ChildIdentityCode, id);
    return id;
}

QString fnGiveChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction, bool AReplace)
{
    platform::OwnTransaction own(ATransaction);
    QString id = AReplace ? QString() : fnChildIdentity(ADatabase, ATransaction);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        TIBSQL q(&ADatabase, &ATransaction);
        q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT)"));
        q.SQL.Add(QStringLiteral("VALUES (:AGROUP, :ACODE, '文字', :ATEXT) MATCHING (AGROUP, ACODE)"));
        q.ParamByName(QStringLiteral("AGROUP")).SetAsString(GassanUnfinishedGroup);
        q.ParamByName(QStringLiteral("ACODE")).SetAsString(ChildIdentityCode);
        q.ParamByName(QStringLiteral("ATEXT")).SetAsString(id);
        q.ExecQuery();
        q.Close();
    }
    own.Commit();
    return id;
}
