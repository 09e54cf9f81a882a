#include "common/uAccGassanMark.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QCryptographicHash>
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

namespace {

// The journal columns that say what an entry is (those a data set of an
// earlier layout lacks are left out, the same for every copy of it): not
// who edited it last or on which computer.
const char* const JournalColumns[] = {"REC",     "SWKREC",  "SCODE",   "TAISHAKU", "HIZUKE",  "KESSAN",  "SDAYNUM",
                                      "DNUM",    "SNUM",    "KCODE",   "HCODE",    "BCODE",   "R_KCODE", "R_HCODE",
                                      "R_BCODE", "TAXCODE", "KINGAKU", "ZEIGAKU",  "TEKIYO",  "TEKTEXT", "TORTEXT",
                                      "CTIME"};

// The columns of a table of the data set (none when it has no such table).
QStringList tableColumns(TIBDatabase& ADatabase, TIBTransaction& ATransaction, const QString& ATable)
{
    TIBSQL q(&ADatabase, &ATransaction);
    q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:T"));
    q.ParamByName(QStringLiteral("T")).SetAsString(ATable);
    QStringList columns;
    for (q.ExecQuery(); !q.Eof(); q.Next())
        columns << q.Fields(0).AsString();
    q.Close();
    return columns;
}

// Feeds every row of the statement into the digest, each field as its text;
// the number of rows.
qint64 digestRows(TIBDatabase& ADatabase, TIBTransaction& ATransaction, const QString& ASql, QCryptographicHash& ADigest)
{
    TIBSQL q(&ADatabase, &ATransaction);
    q.SQL.SetText(ASql);
    ADigest.addData(ASql.toUtf8());
    qint64 rows = 0;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        QString line;
        for (int i = 0; i < q.FieldCount(); ++i) {
            line += QLatin1Char('\x1f');
            line += q.Fields(i).IsNull() ? QStringLiteral("\x1e") : q.Fields(i).AsString();
        }
        line += QLatin1Char('\n');
        ADigest.addData(line.toUtf8());
        ++rows;
    }
    q.Close();
    return rows;
}

// The columns as the engine writes them: a number, date or time the same
// text whatever this process's formats; a text column as it is.
QString asText(const QStringList& AColumns)
{
    static const QStringList texts{QStringLiteral("SCODE"),   QStringLiteral("KCODE"),   QStringLiteral("HCODE"),
                                   QStringLiteral("BCODE"),   QStringLiteral("R_KCODE"), QStringLiteral("R_HCODE"),
                                   QStringLiteral("R_BCODE"), QStringLiteral("TEKIYO"),  QStringLiteral("TEKTEXT"),
                                   QStringLiteral("TORTEXT")};
    QStringList out;
    for (const QString& c : AColumns)
        out << (texts.contains(c) ? c : QStringLiteral("CAST(%1 AS VARCHAR(64))").arg(c));
    return out.join(QLatin1Char(','));
}

// The name space of the identities made from what a child holds.
const QUuid ContentIdentitySpace(QStringLiteral("{5b0e9d1c-3f6a-4c2e-9a17-2d8c6e41b7f3}"));

} // namespace

QString fnChildContentIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction)
{
    platform::OwnTransaction own(ATransaction);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 rows = 0;
    // The rows of a table that hold something, with those of the wanted
    // columns the table has (a table or column an older layout lacks is
    // left out, the same for every copy of the data set).
    const auto add = [&](const QString& table, const QStringList& wanted, const QStringList& amounts, const QString& order,
                         const QString& where = QString()) {
        const QStringList have = tableColumns(ADatabase, ATransaction, table);
        QStringList columns;
        for (const QString& c : wanted)
            if (have.contains(c))
                columns << c;
        QStringList held;
        for (const QString& a : amounts)
            if (have.contains(a))
                held << a + QStringLiteral("<>0");
        if (columns.isEmpty() || (!amounts.isEmpty() && held.isEmpty()))
            return;
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(asText(columns), table);
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        else if (!held.isEmpty())
            sql += QStringLiteral(" WHERE ") + held.join(QStringLiteral(" OR "));
        rows += digestRows(ADatabase, ATransaction, sql + QStringLiteral(" ORDER BY ") + order, digest);
    };
    QStringList journal;
    for (const char* c : JournalColumns)
        journal << QLatin1String(c);
    // The live entries (whatever their amounts).
    add(QStringLiteral("SIWAKE"), journal, {}, QStringLiteral("REC"), QStringLiteral("DELFLG=0"));
    const QStringList key{QStringLiteral("SCODE"), QStringLiteral("KCODE"), QStringLiteral("HCODE"), QStringLiteral("BCODE")};
    const QStringList openings{QStringLiteral("KISHU_KOMI"), QStringLiteral("KISHU_NUKI")};
    add(QStringLiteral("KAMOKU_SZ"), key + openings, openings, QStringLiteral("SCODE,KCODE,HCODE,BCODE"));
    QStringList past{QStringLiteral("KISHU")};
    for (int n = 1; n <= 16; ++n)
        past << QStringLiteral("KOMIZAN_%1").arg(n) << QStringLiteral("NUKIZAN_%1").arg(n);
    add(QStringLiteral("KAKOZAN"), QStringList{QStringLiteral("NENDO")} + key + past, past, QStringLiteral("1,2,3,4,5"));
    const QStringList budget{QStringLiteral("BYOSAN")};
    add(QStringLiteral("KAMOKU_MS"), key + QStringList{QStringLiteral("MNUM")} + budget, budget, QStringLiteral("1,2,3,4,5"));
    const QStringList unit{QStringLiteral("KAISIZAN")};
    add(QStringLiteral("KOBETU_KAMOKU"), QStringList{QStringLiteral("KOBETUCODE"), QStringLiteral("KCODE")} + unit, unit,
        QStringLiteral("1,2"));
    own.Commit();
    if (rows == 0)
        return QString();
    return QUuid::createUuidV5(ContentIdentitySpace, digest.result()).toString(QUuid::WithoutBraces);
}

void fnWriteChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction, const QString& AIdentity)
{
    platform::OwnTransaction own(ATransaction);
    TIBSQL q(&ADatabase, &ATransaction);
    q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT)"));
    q.SQL.Add(QStringLiteral("VALUES (:AGROUP, :ACODE, '文字', :ATEXT) MATCHING (AGROUP, ACODE)"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(GassanUnfinishedGroup);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(ChildIdentityCode);
    q.ParamByName(QStringLiteral("ATEXT")).SetAsString(AIdentity);
    q.ExecQuery();
    q.Close();
    own.Commit();
}

QString fnGiveChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction, bool AReplace)
{
    platform::OwnTransaction own(ATransaction);
    QString id = AReplace ? QString() : fnChildIdentity(ADatabase, ATransaction);
    if (id.isEmpty()) {
        if (!AReplace)
            id = fnChildContentIdentity(ADatabase, ATransaction);
        if (id.isEmpty())
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fnWriteChildIdentity(ADatabase, ATransaction, id);
    }
    own.Commit();
    return id;
}

bool fnGiveChildIdentityIfChild(TIBDatabase& ADatabase, TIBTransaction& ATransaction)
{
    platform::OwnTransaction own(ATransaction);
    QString kind;
    const bool give = readBasicSetting(ADatabase, ATransaction, QStringLiteral("合算データ区分"), kind) && kind.toInt() == 10
                      && fnChildIdentity(ADatabase, ATransaction).isEmpty();
    if (give)
        fnGiveChildIdentity(ADatabase, ATransaction);
    own.Commit();
    return give;
}
