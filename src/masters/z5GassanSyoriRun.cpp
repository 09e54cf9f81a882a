// The consolidation run of TGassanDataCtl: clearing the parent and adding one
// child's master data, balances and journal into it.
//
// Every run ends what it started: a check run changes nothing (the parent's
// work is rolled back), a failure rolls back both transactions and closes the
// private connection before the error reaches the caller.

#include "masters/z5GassanSyori.h"

#include "common/uAccFunction2Text.h"
#include "common/uAccQuery.h"
#include "database/ConnectDiagnosis.h"
#include "database/DataModule.h"
#include "maintenance/z5SiwakeIO.h"
#include "maintenance/z5SiwakeMessages.h"
#include "masters/MasterListCommon.h"
#include "masters/uBumonList.h"
#include "masters/uKamokuList.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/IBError.h"
#include "platform/os/RunFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <stdexcept>

using masters::RunSql;

namespace {

const QString LogID = QStringLiteral("DataGassan");
// The bytes of one journal row's mark (see entryMarks).
constexpr qsizetype EntryMarkSize = 8;
// The engine's status code of a write to a database kept read-only
// ("attempted update on read-only database").
constexpr int ReadOnlyDatabaseCode = 335544765;
const QString DataGassanWord = QStringLiteral("データ合算");
const QString CheckWord = QStringLiteral("データ体系チェック");
const QString Used = QStringLiteral("\"使用する\"");
const QString NotUsed = QStringLiteral("\"使用しない\"");

// The marks of a data set's live journal rows in posting order, eight bytes
// a row: the digest of what the row says (its dates, accounts, amounts,
// texts and creation time; not its record numbers, which a migration may
// give anew). Two data sets of which one is a copy of the other at an
// earlier moment, however it was brought, begin with the same marks; two
// children made from one template, each posting its own entries, do not.
QByteArray entryMarks(TIBDatabase& ADatabase, TIBTransaction& ATransaction)
{
    static const char* const wanted[] = {"TAISHAKU", "HIZUKE",  "KESSAN",  "SDAYNUM", "DNUM",    "SNUM",    "SCODE",
                                         "KCODE",    "HCODE",   "BCODE",   "R_KCODE", "R_HCODE", "R_BCODE", "TAXCODE",
                                         "KINGAKU",  "ZEIGAKU", "TEKIYO",  "TEKTEXT", "TORTEXT", "CTIME"};
    static const QStringList texts{QStringLiteral("SCODE"),   QStringLiteral("KCODE"),   QStringLiteral("HCODE"),
                                   QStringLiteral("BCODE"),   QStringLiteral("R_KCODE"), QStringLiteral("R_HCODE"),
                                   QStringLiteral("R_BCODE"), QStringLiteral("TEKIYO"),  QStringLiteral("TEKTEXT"),
                                   QStringLiteral("TORTEXT")};
    TIBSQL q(&ADatabase, &ATransaction);
    q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='SIWAKE'"));
    QStringList have;
    for (q.ExecQuery(); !q.Eof(); q.Next())
        have << q.Fields(0).AsString();
    q.Close();
    QStringList columns;
    for (const char* c : wanted) {
        const QString name = QLatin1String(c);
        if (have.contains(name))
            columns << (texts.contains(name) ? name : QStringLiteral("CAST(%1 AS VARCHAR(64))").arg(name));
    }
    QByteArray marks;
    if (columns.isEmpty() || !have.contains(QStringLiteral("REC")))
        return marks;
    q.SQL.SetText(QStringLiteral("SELECT %1 FROM SIWAKE%2 ORDER BY REC")
                      .arg(columns.join(QLatin1Char(',')),
                           have.contains(QStringLiteral("DELFLG")) ? QStringLiteral(" WHERE DELFLG=0") : QString()));
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        QString line;
        for (int i = 0; i < q.FieldCount(); ++i) {
            line += QLatin1Char('\x1f');
            line += q.Fields(i).IsNull() ? QStringLiteral("\x1e") : q.Fields(i).AsString();
        }
        marks += QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256).left(EntryMarkSize);
    }
    q.Close();
    return marks;
}

QString bumonKanriName(int32_t kind)
{
    switch (kind) {
    case 0: return QStringLiteral("使用しない");
    case 1: return QStringLiteral("損益科目");
    case 2: return QStringLiteral("全科目");
    default: return QString();
    }
}

// The rounding of a tax computed from an amount (0 truncate, 2 round up, else half).
QString hasuuName(int32_t mode)
{
    switch (mode) {
    case 0: return QStringLiteral("切り捨て");
    case 2: return QStringLiteral("切り上げ");
    default: return QStringLiteral("四捨五入");
    }
}

QString dateText(TDateTime d)
{
    return fnDateToStr(QStringLiteral("yyyy/mm/dd"), 2, d);
}

// A statement prepared once and run for every row of a loop.
class Repeated {
public:
    Repeated(TIBSQL& sql, const QStringList& lines) : m_sql(sql)
    {
        m_sql.Close();
        m_sql.SQL.SetText(lines.join(QLatin1Char('\n')));
        m_sql.Prepare();
    }
    // The number of rows the statement changed.
    int Run(const platform::SqlValues& params)
    {
        platform::BindSqlValues(m_sql, params);
        m_sql.ExecQuery();
        const int rows = m_sql.RowsAffected();
        m_sql.Close();
        return rows;
    }

private:
    TIBSQL& m_sql;
};

// A period row of the parent holding the given amounts (parameters of the
// same names), made only where the receiving facility keeps the account,
// sub-account and department (its balance row).
QStringList periodRowInsert(const QStringList& amounts)
{
    QString values;
    for (const QString& a : amounts)
        values += QStringLiteral(",CAST(:%1 AS NUMERIC(18,4))").arg(a);
    return {QStringLiteral("INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,%1)").arg(amounts.join(QLatin1Char(','))),
            QStringLiteral("SELECT SCODE,KCODE,HCODE,BCODE,CAST(:UP_MNUM AS INTEGER)") + values, QStringLiteral("FROM KAMOKU_SZ"),
            QStringLiteral("WHERE SCODE=:UP_SCODE AND KCODE=:UP_KCODE AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE")};
}

} // namespace

int32_t TGassanDataCtl::GetGassanStatus(const TPelmoraSyoriLog& ALog)
{
    int32_t status = 0;
    for (const TPelmoraSyoriInfo& e : ALog) {
        status = e.StatusCode;
        if (e.StatusType == nvstError)
            return status;
        if (e.StatusCode == 1)
            return 1;
    }
    return status;
}

void TGassanDataCtl::AddGassanLog(TNvStatusType AType, int32_t ACode, const QString& AText)
{
    FSyoriInfo.ID = LogID;
    FSyoriInfo.StatusType = AType;
    FSyoriInfo.StatusCode = ACode;
    FSyoriInfo.Text = runText(AText);
    FSyoriLog.push_back(FSyoriInfo);
    FStatus = GetGassanStatus(FSyoriLog);
}

QString TGassanDataCtl::runText(QString text) const
{
    if (FGassanKbn == nvgkDataCheck)
        text.replace(DataGassanWord, CheckWord);
    return text;
}

void TGassanDataCtl::connectChild()
{
    disconnectChild();
    FBunsanIBDatabase->DatabaseName = FGassanAccPath;
    FBunsanIBDatabase->Params = QStringList{QStringLiteral("user_name=") + SystemDef.IBUSER,
                                            QStringLiteral("password=") + SystemDef.PASWORD,
                                            QStringLiteral("lc_ctype=") + FbCharSet};
    FBunsanIBDatabase->Open();
}

// Whether the child's connection reaches the parent's database file (the
// engine's own name of the file, whatever path named it).
bool TGassanDataCtl::childIsParent()
{
    const QString query = QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
    RunSql(*FIBSQL3, {query});
    const QString parentFile = FIBSQL3->Eof() ? QString() : FIBSQL3->Fields(0).AsString().trimmed();
    FIBSQL3->Close();
    TIBTransaction tr(FBunsanIBDatabase.get());
    tr.StartTransaction();
    QString childFile;
    {
        TIBSQL q(FBunsanIBDatabase.get(), &tr);
        RunSql(q, {query});
        childFile = q.Eof() ? QString() : q.Fields(0).AsString().trimmed();
        q.Close();
    }
    tr.Commit();
    return !parentFile.isEmpty() && parentFile == childFile;
}

void TGassanDataCtl::disconnectChild()
{
    FBunsanIBSQL1->Close();
    FBunsanIBSQL2->Close();
    FBunsanIBSQL3->Close();
    if (FBunsanIBTransaction->Active())
        FBunsanIBTransaction->Rollback();
    if (FBunsanIBDatabase->Connected())
        FBunsanIBDatabase->Close();
}

// ---------------------------------------------------------------------------
// Clearing the parent
// ---------------------------------------------------------------------------

bool TGassanDataCtl::DataGassanClear(const QString& ASCODE, TNvGassanKbn AGassanKbn)
{
    FGassanKbn = AGassanKbn;
    FTransferRun = AGassanKbn != nvgkDataCheck;
    if (AGassanKbn == nvgkDataCheck)
        return true;
    FClearDone = false;
    try {
        platform::OwnTransaction own(*FIBSQL1->Transaction());
        if (!ASCODE.isEmpty())
            masters::RequirePlainCode(ASCODE, "facility code");
        // An unfinished run is taken up again only by a clear of at least
        // what it had cleared.
        QString marked;
        if (GassanUnfinished(&marked) && !ASCODE.isEmpty() && marked != ASCODE) {
            own.Rollback();
            FSyoriInfo = TPelmoraSyoriInfo{LogID, nvstNone, 0, QString()};
            AddGassanLog(nvstError, -101,
                         marked.isEmpty()
                             ? QStringLiteral("前回の合算データ全体の合算処理が完了していません。全体の合算を実行し直して下さい。")
                             : QStringLiteral("前回の施設[%1]の合算処理が完了していません。施設[%1]または全体の合算を実行し直して下さい。")
                                   .arg(marked));
            return false;
        }
        // Cost units and their opening balances belong to the whole parent,
        // not to a facility: a facility's run would delete every cost unit
        // and add that child's balances a second time.
        if (!ASCODE.isEmpty() && AccInf.KobetuGenka_Use == 1) {
            own.Rollback();
            FSyoriInfo = TPelmoraSyoriInfo{LogID, nvstNone, 0, QString()};
            AddGassanLog(nvstError, -101,
                         QStringLiteral("%1は施設ごとに分けられないため、施設[%2]だけの合算はできません。全体の合算を実行して下さい。")
                             .arg(AccInf.KobetuGenkaAlias, ASCODE));
            return false;
        }
        // The mark is committed together with the clear: a parent that is
        // cleared but not (yet) refilled always says so.
        RunSql(*FIBSQL1, {QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT)"),
                          QStringLiteral("VALUES ('基本設定', :ACODE, '文字', :ATEXT) MATCHING (AGROUP, ACODE)")},
               {{QStringLiteral("ACODE"), UnfinishedMarkCode}, {QStringLiteral("ATEXT"), ASCODE}});
        FIBSQL1->Close();
        // A clear starts a run: no child is in the figures it cleared.
        forgetTakenChildren(ASCODE);
        AccInf.KANSA_FIXDATE = TDateTime();
        AccInf.KANSA_DATE = TDateTime();
        AccInf.KANSA_LOCK = 0;
        auto exec = [this, &ASCODE](QStringList lines, bool facilityLine) {
            platform::SqlValues params;
            if (facilityLine && !ASCODE.isEmpty()) {
                lines << QStringLiteral("WHERE SCODE=:SCODE");
                params.emplace_back(QStringLiteral("SCODE"), ASCODE);
            }
            RunSql(*FIBSQL1, lines, params);
            FIBSQL1->Close();
        };
        exec({QStringLiteral("UPDATE ACCDEF1"), QStringLiteral("SET KANSA_FIXDATE=NULL,KANSA_DATE=NULL,KANSA_LOCK=0"),
              QStringLiteral("WHERE REC=1")},
             false);
        if (AGassanKbn == nvgkDataGassan) {
            // TRIGGER_SWITCH=1 tells the table's own routines that the past
            // balances are being reset as a whole.
            QStringList lines{QStringLiteral("UPDATE KAKOZAN SET KISHU=0,")};
            for (int n = 1; n <= 16; n += 2)
                lines << QStringLiteral("KOMIZAN_%1=0,NUKIZAN_%1=0,IKKATSU_%1=0,KOMIZAN_%2=0,NUKIZAN_%2=0,IKKATSU_%2=0,").arg(n).arg(n + 1);
            lines << QStringLiteral("TRIGGER_SWITCH=1");
            exec(lines, true);
            exec({QStringLiteral("UPDATE KAMOKU_SZ SET KAKOZAN=0")}, true);
        }
        exec({QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,KISHU_KOMI=0,KISHU_NUKI=0")}, true);
        exec({QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,"),
              QStringLiteral("BYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0")},
             true);
        exec({QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0")}, true);
        exec({QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0")}, true);
        // The entries' link rows go with the entries.
        if (ASCODE.isEmpty()) {
            exec({QStringLiteral("DELETE FROM SIWAKE2")}, false);
        } else {
            RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM SIWAKE2"),
                              QStringLiteral("WHERE SWKREC IN (SELECT SWKREC FROM SIWAKE WHERE SCODE=:SCODE)")},
                   {{QStringLiteral("SCODE"), ASCODE}});
            FIBSQL1->Close();
        }
        exec({QStringLiteral("DELETE FROM SIWAKE")}, true);
        // The records of imported files go with the entries they name.
        TSiwakeTextIO::ForgetImportsOfDeletedEntries(FIBSQL1->Transaction());
        if (!ASCODE.isEmpty()) {
            exec({QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0").arg(ASCODE)}, false);
        } else {
            exec({QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 0")}, false);
            for (int n = 0; n <= 99; ++n)
                exec({QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0").arg(n, 2, 10, QLatin1Char('0'))}, false);
        }
        if (AccInf.KobetuGenka_Use == 1) {
            exec({QStringLiteral("DELETE FROM KOBETU")}, false);
            // The cost-unit opening balances are the children's sum too: kept,
            // they would be counted again by the next run.
            exec({QStringLiteral("UPDATE KOBETU_KAMOKU SET KAISIZAN=0")}, false);
        }
        own.Commit();
        platform::crashPoint("gassan.cleared");
        FClearDone = true;
        FClearKbn = AGassanKbn;
        FChildFailed = false;
        return true;
    } catch (const std::exception&) {
        FIBSQL1->Close();
        FSyoriInfo = TPelmoraSyoriInfo{LogID, nvstNone, 0, QString()};
        AddGassanLog(nvstError, -101, QStringLiteral("会計データのクリア処理に失敗しました。"));
        throw;
    }
}

bool TGassanDataCtl::GassanUnfinished(QString* AFacility)
{
    platform::OwnTransaction own(*FIBSQL3->Transaction());
    RunSql(*FIBSQL3, {QStringLiteral("SELECT ATEXT FROM ACCREG"), QStringLiteral("WHERE AGROUP='基本設定' AND ACODE=:ACODE")},
           {{QStringLiteral("ACODE"), UnfinishedMarkCode}});
    const bool marked = !FIBSQL3->Eof();
    if (marked && AFacility)
        *AFacility = FIBSQL3->Fields(0).AsString().trimmed();
    FIBSQL3->Close();
    own.Commit();
    return marked;
}

// The children whose figures are in the parent since its last clear, one
// ACCREG row each under TakenChildGroup: its code the child's identity (see
// readChildMarks), its text when, what, into which facility, from which
// file and that file's mark. Written in the transaction of the child's
// figures, so that the record and the figures are committed (or lost)
// together, as the mark is; dropped by the clear that takes those figures
// out again (a facility's clear drops its own children only), never by the
// finish of a run: a child taken after the finish would otherwise be
// counted twice. Records of an
// earlier version are coded by the digest of the child's file path and are
// still found by it.
QString TGassanDataCtl::takenChildPathKey() const
{
    return QString::fromLatin1(QCryptographicHash::hash(childFile().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The child's database file by its real path (another spelling of the same
// folder names the same file).
QString TGassanDataCtl::childFile() const
{
    const QString file = QFileInfo(FGassanAccPath).canonicalFilePath();
    return file.isEmpty() ? QFileInfo(FGassanAccPath).absoluteFilePath() : file;
}

// Who the child being taken is: the identity its data set carries (given
// when the child was made, and kept by every copy of it), or, for a child
// that carries none (made before children carried one, or by an earlier
// build), the identity of what it holds, which every copy of the same data
// shares whatever its file, folder or creation. Empty only for a child
// without an identity that holds nothing to add. The identity of what it
// holds is kept for every child: a copy of the same data that carries
// another identity, or none (a copy made before an earlier build gave the
// child one at its taking), is the same branch's data.
void TGassanDataCtl::readChildMarks()
{
    TIBTransaction tr(FBunsanIBDatabase.get());
    platform::OwnTransaction own(tr);
    FChildContent = fnChildContentIdentity(*FBunsanIBDatabase, tr);
    FChildEntries = entryMarks(*FBunsanIBDatabase, tr);
    FChildId = fnChildIdentity(*FBunsanIBDatabase, tr);
    FChildIdCarried = !FChildId.isEmpty();
    if (!FChildIdCarried)
        FChildId = FChildContent;
    own.Commit();
}

// A child that carries no identity gets the one it was known by at its
// taking (a new one when it holds nothing), committed at once, so that a
// copy made from here on is known by it however its data grows. A data set
// the engine keeps read-only cannot be written: its data cannot change
// either, so what it holds stays its identity.
void TGassanDataCtl::giveChildId()
{
    if (FChildIdCarried)
        return;
    if (FChildId.isEmpty())
        FChildId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TIBTransaction tr(FBunsanIBDatabase.get());
    try {
        fnWriteChildIdentity(*FBunsanIBDatabase, tr, FChildId);
    } catch (const EIBError& e) {
        if (!e.HasGDSCode(ReadOnlyDatabaseCode))
            throw;
        qInfo("consolidation: child %s is read-only and keeps no identity", qPrintable(FGassanAccPath));
    }
}

// A child is taken when a record names its identity or the identity of
// what it holds (see readChildMarks); records of an earlier version are
// coded by the digest of the child's file path (their fifth field, when they
// have one, is a file's creation mark, which no identity equals).
bool TGassanDataCtl::childTaken(TTakenChild& ATaken)
{
    const QString pathKey = takenChildPathKey();
    RunSql(*FIBSQL3, {QStringLiteral("SELECT ACODE, ATEXT FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP")},
           {{QStringLiteral("AGROUP"), TakenChildGroup}});
    bool taken = false;
    for (; !taken && !FIBSQL3->Eof(); FIBSQL3->Next()) {
        const QString code = FIBSQL3->Fields(0).AsString().trimmed();
        const QStringList parts = FIBSQL3->Fields(1).AsString().split(QLatin1Char('\t'));
        taken = (!FChildId.isEmpty() && code == FChildId) || code == pathKey ||
                (!FChildContent.isEmpty() && parts.value(4) == FChildContent);
        if (!taken)
            continue;
        ATaken.code = code;
        ATaken.content = parts.value(4);
        ATaken.when = parts.value(0);
        ATaken.name = parts.value(1);
        // A record of an earlier version does not say its facility.
        ATaken.facility = parts.size() >= 4 ? parts.at(2) : QStringLiteral("?");
        ATaken.file = parts.value(3);
    }
    FIBSQL3->Close();
    return taken;
}

void TGassanDataCtl::recordTakenChild(const QString& ADataName)
{
    QString name = ADataName;
    name.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QLatin1Char('\t') +
                         name + QLatin1Char('\t') + FGassanSCODE.trimmed() + QLatin1Char('\t') + childFile() +
                         QLatin1Char('\t') + FChildContent;
    RunSql(*FIBSQL3, {QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT)"),
                      QStringLiteral("VALUES (:AGROUP, :ACODE, '文字', :ATEXT) MATCHING (AGROUP, ACODE)")},
           {{QStringLiteral("AGROUP"), TakenChildGroup}, {QStringLiteral("ACODE"), FChildId},
            {QStringLiteral("ATEXT"), text.left(4000)}});
    FIBSQL3->Close();
    FIBSQL3->SQL.SetText(QStringLiteral("UPDATE OR INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY, FTYPE, FVALUE)\n"
                                        "VALUES (:FGROUP, :FKEY, '', :FVALUE) MATCHING (FGROUP, FKEY)"));
    FIBSQL3->ParamByName(QStringLiteral("FGROUP")).SetAsString(TakenEntriesGroup);
    FIBSQL3->ParamByName(QStringLiteral("FKEY")).SetAsString(FChildId);
    FIBSQL3->ParamByName(QStringLiteral("FVALUE")).SetAsBytes(FChildEntries);
    FIBSQL3->ExecQuery();
    FIBSQL3->Close();
}

QByteArray TGassanDataCtl::takenEntries(const QString& ACode)
{
    RunSql(*FIBSQL3, {QStringLiteral("SELECT FVALUE FROM ACCREG_BLOB_BINARY"), QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY")},
           {{QStringLiteral("FGROUP"), TakenEntriesGroup}, {QStringLiteral("FKEY"), ACode}});
    QByteArray marks;
    if (!FIBSQL3->Eof()) {
        marks = FIBSQL3->Fields(0).AsBytes();
        if (marks.isNull())
            marks = QByteArray("");
    }
    FIBSQL3->Close();
    return marks;
}

TGassanDataCtl::TEntriesRelation TGassanDataCtl::entriesRelation(const QByteArray& ATaken) const
{
    const qsizetype taken = ATaken.size() / EntryMarkSize;
    const qsizetype mine = FChildEntries.size() / EntryMarkSize;
    const qsizetype common = std::min(taken, mine);
    if (common == 0)
        return TEntriesRelation::Unrelated;
    if (ATaken.left(common * EntryMarkSize) == FChildEntries.left(common * EntryMarkSize))
        return mine <= taken ? TEntriesRelation::Earlier : TEntriesRelation::Later;
    return ATaken.left(EntryMarkSize) == FChildEntries.left(EntryMarkSize) ? TEntriesRelation::Apart
                                                                            : TEntriesRelation::Unrelated;
}

bool TGassanDataCtl::childSharesOrigin(TTakenChild& ATaken, TEntriesRelation& ARelation)
{
    if (FChildEntries.isEmpty())
        return false;
    std::vector<std::pair<QString, QString>> records;
    RunSql(*FIBSQL3, {QStringLiteral("SELECT ACODE, ATEXT FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP")},
           {{QStringLiteral("AGROUP"), TakenChildGroup}});
    for (; !FIBSQL3->Eof(); FIBSQL3->Next())
        records.emplace_back(FIBSQL3->Fields(0).AsString().trimmed(), FIBSQL3->Fields(1).AsString());
    FIBSQL3->Close();
    for (const auto& [code, text] : records) {
        const TEntriesRelation relation = entriesRelation(takenEntries(code));
        if (relation != TEntriesRelation::Earlier && relation != TEntriesRelation::Later)
            continue;
        const QStringList parts = text.split(QLatin1Char('\t'));
        ATaken.code = code;
        ATaken.when = parts.value(0);
        ATaken.name = parts.value(1);
        ATaken.facility = parts.size() >= 4 ? parts.at(2) : QStringLiteral("?");
        ATaken.file = parts.value(3);
        ATaken.content = parts.value(4);
        ARelation = relation;
        return true;
    }
    return false;
}

void TGassanDataCtl::forgetTakenChildren(const QString& AFacility)
{
    if (AFacility.isEmpty()) {
        RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP")},
               {{QStringLiteral("AGROUP"), TakenChildGroup}});
        FIBSQL1->Close();
        RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY"), QStringLiteral("WHERE FGROUP=:FGROUP")},
               {{QStringLiteral("FGROUP"), TakenEntriesGroup}});
        FIBSQL1->Close();
        return;
    }
    // The children of that facility; a record that does not say its
    // facility (written by an earlier version) goes with any clear.
    QStringList codes;
    RunSql(*FIBSQL1, {QStringLiteral("SELECT ACODE, ATEXT FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP")},
           {{QStringLiteral("AGROUP"), TakenChildGroup}});
    for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
        const QStringList parts = FIBSQL1->Fields(1).AsString().split(QLatin1Char('\t'));
        if (parts.size() < 4 || parts.at(2) == AFacility)
            codes << FIBSQL1->Fields(0).AsString();
    }
    FIBSQL1->Close();
    for (const QString& code : codes) {
        RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE")},
               {{QStringLiteral("AGROUP"), TakenChildGroup}, {QStringLiteral("ACODE"), code}});
        FIBSQL1->Close();
        RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY"), QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY")},
               {{QStringLiteral("FGROUP"), TakenEntriesGroup}, {QStringLiteral("FKEY"), code.trimmed()}});
        FIBSQL1->Close();
    }
}

bool TGassanDataCtl::DataGassanFinish()
{
    // A check run has nothing to finish. Whether a run transfers is what its
    // clear or its children asked, not the kind of the last call: a check
    // made in the middle of a run must not report that run as complete while
    // its mark stays on the parent.
    if (!FTransferRun)
        return true;
    FSyoriInfo = TPelmoraSyoriInfo{LogID, nvstNone, 0, QString()};
    if (!FClearDone || FChildFailed) {
        AddGassanLog(nvstError, -120,
                     FClearDone ? QStringLiteral("合算されなかった分散データがあるため、合算処理は完了していません。")
                                : QStringLiteral("合算データのクリアが行われていないため、合算処理は完了していません。"));
        return false;
    }
    platform::OwnTransaction own(*FIBSQL1->Transaction());
    try {
        RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM ACCREG"), QStringLiteral("WHERE AGROUP='基本設定' AND ACODE=:ACODE")},
               {{QStringLiteral("ACODE"), UnfinishedMarkCode}});
        FIBSQL1->Close();
        own.Commit();
        platform::crashPoint("gassan.finished");
    } catch (const std::exception&) {
        FIBSQL1->Close();
        own.Rollback();
        throw;
    }
    FClearDone = false;
    FTransferRun = false;
    return true;
}

void TGassanDataCtl::savepoint(const QString& statement)
{
    RunSql(*FIBSQL3, {statement});
    FIBSQL3->Close();
}

// The words say whether the open run took it (its clear covered the child's
// facility) or an earlier one, where from when that was another place, and
// what the user may do. A copy that holds entries the taken child does not
// leaves the run unfinished: its figures are not in the parent.
void TGassanDataCtl::refuseTakenChild(const QString& ADataName, const TTakenChild& ATaken, TEntriesRelation ARelation)
{
    QString from = ATaken.file.isEmpty() ? QString() : QFileInfo(ATaken.file).path();
    if (!SystemDef.APPDATA.isEmpty())
        from.replace(SystemDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
    const QString takenAs = QStringLiteral("%1に『%2』として %3 から合算した分散データ").arg(ATaken.when, ATaken.name, from);
    switch (ARelation) {
    case TEntriesRelation::Earlier:
        AddGassanLog(nvstError, -110,
                     QStringLiteral("『%1』は、%2の以前の時点の写しです（その仕訳はすべて、合算した分散データの最初の仕訳と同じです）。"
                                    "同じ支店のデータを二度合算することはできません。その仕訳は合算データに含まれていますので、"
                                    "このまま残りの分散データの合算を続けて下さい。")
                         .arg(ADataName, takenAs));
        return;
    case TEntriesRelation::Later:
        FChildFailed = true;
        AddGassanLog(nvstError, -110,
                     QStringLiteral("『%1』は、%2に、その後の仕訳が追加された写しです（合算した分散データの仕訳はすべて、『%1』の最初の仕訳と同じです）。"
                                    "同じ支店のデータを二度合算することはできません。合算データには『%3』の時点の数値が含まれています。"
                                    "『%1』の数値で合算するには、合算データのクリアから実行し、『%3』の代わりに『%1』を合算して下さい。")
                         .arg(ADataName, takenAs, ATaken.name));
        return;
    case TEntriesRelation::Apart: {
        FChildFailed = true;
        const bool shared = FChildEntries.size() >= EntryMarkSize && takenEntries(ATaken.code).startsWith(FChildEntries.left(EntryMarkSize));
        AddGassanLog(nvstError, -110,
                     QStringLiteral("『%1』は、%2と同じ分散データの写しで、写した後にそれぞれ別の仕訳が入力されています。"
                                    "『%1』の数値はまだ合算データに含まれていません。%3"
                                    "『%1』を別の支店の分散データとして合算するには、合算データからその支店の分散データを作成し、"
                                    "『%1』で入力した仕訳を仕訳の書き出しと読み込みで移してから、その分散データを合算して下さい。")
                         .arg(ADataName, takenAs,
                              shared ? QStringLiteral("写す前の仕訳が両方に含まれているため、このまま合算すると、その仕訳が二重に合算されます。")
                                     : QStringLiteral("同じ分散データの写しは一つの支店のデータとして扱われるため、このままでは合算できません。")));
        return;
    }
    case TEntriesRelation::Unrelated:
        break;
    }
    QString marked;
    const bool marks = GassanUnfinished(&marked);
    const bool runOpen = (FClearDone || marks) && (marked.isEmpty() || marked == ATaken.facility);
    QString when = ATaken.when;
    if (!ATaken.file.isEmpty() && ATaken.file != childFile())
        when += QStringLiteral("、『%1』として %2 から").arg(ATaken.name, from);
    AddGassanLog(nvstError, -110,
                 runOpen ? QStringLiteral("『%1』は今回の合算処理で既に合算されています（%2）。同じ分散データを二度合算することはできません。"
                                          "その数値は合算データに含まれていますので、このまま残りの分散データの合算を続けて下さい。")
                               .arg(ADataName, when)
                         : QStringLiteral("『%1』は前回の合算データのクリアの後に既に合算されています（%2）。同じ分散データを二度合算することはできません。"
                                          "合算し直す場合は、合算データのクリアから実行して下さい。")
                               .arg(ADataName, when));
}

// ---------------------------------------------------------------------------
// One child
// ---------------------------------------------------------------------------

bool TGassanDataCtl::DataGassan(const QString& ASCODE, const QString& ADataName, const QString& AAccPath,
                                TNvGassanKbn AGassanKbn)
{
    FGassanAccPath = AAccPath + QLatin1Char('/') + DataFileName;
    FGassanSCODE = ASCODE.trimmed().isEmpty() ? QStringLiteral(" ") : ASCODE;
    FGassanKbn = AGassanKbn;
    FChildId.clear();
    FChildIdCarried = false;
    FChildContent.clear();
    FChildEntries.clear();
    FStatus = 0;
    FSyoriInfo = TPelmoraSyoriInfo{LogID, nvstNone, 0, QString()};
    FSyoriLog.clear();
    // Set by the checks of this run only.
    FGassanSitenKbn = 0;
    FGassanBumonKbn = 0;
    FGassanJigyoKbn = 0;
    FGassanSitenList.clear();
    FParentKamoku.clear();

    QString shownPath = AAccPath;
    if (!SystemDef.APPDATA.isEmpty())
        shownPath.replace(SystemDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
    AddGassanLog(nvstInformation, 0, QStringLiteral("『%1』のデータ合算を開始します。（%2）").arg(ADataName, shownPath));
    const bool transfers = AGassanKbn != nvgkDataCheck;
    FTransferRun = FTransferRun || transfers;
    if (!QFileInfo(FGassanAccPath).isFile()) {
        AddGassanLog(nvstError, -102, QStringLiteral("指定された分散データパスに会計データがありませんでした。（%1）").arg(shownPath));
        FChildFailed = FChildFailed || transfers;
        return false;
    }

    // A transaction of the caller is joined under a save point, so that a
    // check run can take back what its checks added whoever holds the
    // transaction.
    platform::OwnTransaction parent(*FIBSQL1->Transaction());
    const bool joined = !parent.Started();
    bool runSaved = false;
    bool childSaved = false;
    try {
        if (FGassanSCODE != QLatin1String(" "))
            masters::RequirePlainCode(FGassanSCODE, "facility code");
        if (transfers && !FClearDone && GassanUnfinished()) {
            parent.Rollback();
            FChildFailed = true;
            AddGassanLog(nvstError, -101,
                         QStringLiteral("前回の合算処理が完了していません。合算データのクリアから実行し直して下さい。"));
            return false;
        }
        // A child is taken as its run cleared the parent: after a clear of
        // the current year only, the past balances the parent keeps would
        // be counted again; after a full clear, they would be left out.
        if (transfers && FClearDone && AGassanKbn != FClearKbn) {
            parent.Rollback();
            FChildFailed = true;
            AddGassanLog(nvstError, -110,
                         QStringLiteral("『%1』の合算の種類が合算データのクリアと異なるため、合算できません。"
                                        "合算データのクリアから同じ種類で実行し直して下さい。")
                             .arg(ADataName));
            return false;
        }
        // After the clear of one facility a child goes into that facility
        // only: another one still holds its figures of the last run.
        QString cleared;
        if (transfers && GassanUnfinished(&cleared) && !cleared.isEmpty() && cleared != FGassanSCODE.trimmed()) {
            parent.Rollback();
            AddGassanLog(nvstError, -110,
                         QStringLiteral("合算データのクリアは施設[%1]だけに行われたため、『%2』を施設[%3]に合算することはできません。")
                             .arg(cleared, ADataName, FGassanSCODE.trimmed()));
            return false;
        }
        // A child another program holds (a stand-alone engine keeps its file
        // to itself) is refused in words, before anything of the run.
        try {
            connectChild();
        } catch (const EIBError& e) {
            // A child on storage this program may not write to (a read-only
            // medium or share, a file without the right to write) is opened by
            // the engine only when its database is kept read-only.
            if (::access(QFile::encodeName(FGassanAccPath).constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES)) {
                qWarning("consolidation: child %s lies where it cannot be written: %s", qPrintable(FGassanAccPath),
                         qPrintable(e.Message()));
                parent.Rollback();
                disconnectChild();
                FChildFailed = FChildFailed || transfers;
                AddGassanLog(nvstError, -102, readOnlyText(ADataName, shownPath, true));
                return false;
            }
            if (fnConnectFault(e) != TFbConnectFault::FileHeldByServer)
                throw;
            qWarning("consolidation: child %s is held by another program: %s", qPrintable(FGassanAccPath),
                     qPrintable(e.Message()));
            parent.Rollback();
            disconnectChild();
            FChildFailed = FChildFailed || transfers;
            AddGassanLog(nvstError, -102,
                         QStringLiteral("『%1』の分散データは他のプログラムが使用中のため、開くことができませんでした。（%2）"
                                        "分散データを使用しているプログラムを終了してから、もう一度実行して下さい。")
                             .arg(ADataName, shownPath));
            return false;
        }
        // The parent's own database named as a child would add the parent's
        // figures into themselves.
        if (childIsParent()) {
            parent.Rollback();
            disconnectChild();
            FChildFailed = FChildFailed || transfers;
            AddGassanLog(nvstError, -110,
                         QStringLiteral("『%1』は合算データ自身のため、分散データとして合算することはできません。（%2）")
                             .arg(ADataName, shownPath));
            return false;
        }
        // A child goes in once between two clears: taken twice, every
        // figure of it would be counted twice while each step says it went
        // well. Also after the run's finish, until the next clear. A child
        // is known by the identity its data set carries, so a copy of it or
        // its folder moved elsewhere is the same child; one that carries
        // none by what it holds (see readChildMarks), so a save of it
        // restored anywhere or a copy of it rebuilt is the same child and
        // another branch's data that came through the same folder is not;
        // it gets its identity only once it is not refused. A copy of a
        // taken child at another moment (one's entries are the other's first
        // entries, whatever identity either carries) is the same branch too,
        // and a copy that carries a taken child's identity and went its own
        // way is told as such (see refuseTakenChild).
        if (transfers) {
            readChildMarks();
            TTakenChild taken;
            TEntriesRelation relation = TEntriesRelation::Unrelated;
            bool refused = false;
            if (childTaken(taken)) {
                refused = true;
                // A child that carries the identity of one taken but not its
                // data is the same child at another moment, or a copy of it
                // that went its own way: its entries tell which.
                if (FChildIdCarried && taken.code == FChildId && !taken.content.isEmpty() && taken.content != FChildContent) {
                    const QByteArray entries = takenEntries(taken.code);
                    if (!entries.isNull()) {
                        relation = entriesRelation(entries);
                        if (relation == TEntriesRelation::Unrelated)
                            relation = entries.isEmpty() || FChildEntries.isEmpty()
                                           ? (FChildEntries.size() <= entries.size() ? TEntriesRelation::Earlier
                                                                                     : TEntriesRelation::Later)
                                           : TEntriesRelation::Apart;
                    }
                }
            } else {
                refused = childSharesOrigin(taken, relation);
            }
            if (refused) {
                refuseTakenChild(ADataName, taken, relation);
                parent.Rollback();
                disconnectChild();
                return false;
            }
            giveChildId();
        }
        if (joined) {
            savepoint(QStringLiteral("SAVEPOINT GASSAN_RUN"));
            runSaved = true;
        }
        FBunsanIBTransaction->StartTransaction();

        CheckDataVersion();
        if (FStatus >= 0)
            CheckAccDef();
        if (FStatus >= 0) {
            CheckSitenData();
            CheckBumonData();
            CheckKamokuData();
        }
        const bool checksFailed = FStatus < 0;
        bool notTransferred = false;
        if (!checksFailed && transfers) {
            // The child's figures go in whole or not at all.
            savepoint(QStringLiteral("SAVEPOINT GASSAN_CHILD"));
            childSaved = true;
            AddZandakaData();
            if (AccInf.KobetuGenka_Use == 1)
                AddKobetuData();
            AddSiwakeData();
            if (FStatus >= 0)
                recordTakenChild(ADataName);
            platform::crashPoint("gassan.child-transferred");
            if (FStatus < 0) {
                savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT GASSAN_CHILD"));
                notTransferred = true;
            }
        }
        // A check changes nothing; a consolidation keeps the master data the
        // checks added also when a check failed.
        if (!transfers) {
            if (runSaved)
                savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT GASSAN_RUN"));
            parent.Rollback();
        } else {
            parent.Commit();
            platform::crashPoint("gassan.child-committed");
        }
        disconnectChild();
        if (checksFailed) {
            FChildFailed = FChildFailed || transfers;
            AddGassanLog(nvstError, -110, QStringLiteral("『%1』のデータ合算中にエラーが発生しました。").arg(ADataName));
            return false;
        }
        if (FStatus < 0) {
            FChildFailed = true;
            if (notTransferred)
                AddGassanLog(nvstError, -120,
                             QStringLiteral("『%1』の残高と仕訳は合算されませんでした（分散データ全体を取り込んでいません）。").arg(ADataName));
            AddGassanLog(nvstError, -120, QStringLiteral("『%1』のデータ合算中にエラーが発生しました。").arg(ADataName));
            return false;
        }
        AddGassanLog(nvstInformation, 1, QStringLiteral("『%1』のデータ合算は正常に行われました。").arg(ADataName));
        return true;
    } catch (...) {
        // A write the engine refuses on a child kept read-only is told in
        // words (nothing of the child stays, as for any failure below).
        bool readOnly = false;
        try {
            throw;
        } catch (const EIBError& e) {
            readOnly = e.HasGDSCode(ReadOnlyDatabaseCode);
        } catch (...) {
        }
        FChildFailed = FChildFailed || transfers;
        FIBSQL1->Close();
        FIBSQL2->Close();
        FIBSQL3->Close();
        // Nothing of the child stays, in a transaction of the caller either.
        if (joined && (childSaved || (runSaved && !transfers))) {
            try {
                savepoint(childSaved ? QStringLiteral("ROLLBACK TO SAVEPOINT GASSAN_CHILD")
                                     : QStringLiteral("ROLLBACK TO SAVEPOINT GASSAN_RUN"));
            } catch (const std::exception&) {
                // The caller's transaction is in the engine's hands; the error below says what happened.
            }
        }
        parent.Rollback();
        disconnectChild();
        if (!readOnly)
            throw;
        qWarning("consolidation: child %s is read-only", qPrintable(FGassanAccPath));
        AddGassanLog(nvstError, -102, readOnlyText(ADataName, shownPath, false));
        return false;
    }
}

QString TGassanDataCtl::readOnlyText(const QString& ADataName, const QString& AShownPath, bool AStorage)
{
    return (AStorage ? QStringLiteral("『%1』の分散データは読み取り専用の場所にあるため、開くことができませんでした。（%2）"
                                      "分散データを書き込みのできるフォルダにコピーしてから、もう一度実行して下さい。")
                     : QStringLiteral("『%1』の分散データは読み取り専用のデータのため、合算できませんでした。（%2）"
                                      "分散データを書き込みのできるフォルダにコピーし、データ再構築を行ってから、もう一度実行して下さい。"))
        .arg(ADataName, AShownPath);
}

int32_t TGassanDataCtl::CheckDataVersion()
{
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION"),
                            QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC")});
    // A child without a version row is judged too old.
    int major = 0, minor1 = 0, minor2 = 0;
    if (!FBunsanIBSQL1->Eof()) {
        major = FBunsanIBSQL1->FieldByName(QStringLiteral("MAJOR")).AsInteger();
        minor1 = FBunsanIBSQL1->FieldByName(QStringLiteral("MINOR1")).AsInteger();
        minor2 = FBunsanIBSQL1->FieldByName(QStringLiteral("MINOR2")).AsInteger();
    }
    FBunsanIBSQL1->Close();
    if (SystemDef.AppVerMajor >= 6 && major < 6)
        AddGassanLog(nvstError, -100, QStringLiteral("データバージョンがVer6.0.0に達していません。"));
    if (std::tuple(major, minor1, minor2) < std::tuple(10, 0, 4))
        AddGassanLog(nvstError, -100, QStringLiteral("データバージョンがVer10.0.4に達していません。"));
    return FStatus;
}

int32_t TGassanDataCtl::CheckAccDef()
{
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT DATATYPE,CODETYPE,SHOUGOU,KISHU,KIMATU,SIME,KAISINO,SITEN,BUMON,SHOUHYOU,TAXU_HASUU,TAXH_HASUU FROM ACCDEF1")});
    int32_t dataType = 0, sime = 0, kaisino = 0, siten = 0, bumon = 0, taxuHasuu = 0, taxhHasuu = 0;
    TDateTime kishu, kimatu;
    for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
        dataType = FBunsanIBSQL1->FieldByName(QStringLiteral("DATATYPE")).AsInteger();
        kishu = FBunsanIBSQL1->FieldByName(QStringLiteral("KISHU")).AsDateTime();
        kimatu = FBunsanIBSQL1->FieldByName(QStringLiteral("KIMATU")).AsDateTime();
        sime = FBunsanIBSQL1->FieldByName(QStringLiteral("SIME")).AsInteger();
        kaisino = FBunsanIBSQL1->FieldByName(QStringLiteral("KAISINO")).AsInteger();
        siten = FBunsanIBSQL1->FieldByName(QStringLiteral("SITEN")).AsInteger();
        bumon = FBunsanIBSQL1->FieldByName(QStringLiteral("BUMON")).AsInteger();
        taxuHasuu = FBunsanIBSQL1->FieldByName(QStringLiteral("TAXU_HASUU")).AsInteger();
        taxhHasuu = FBunsanIBSQL1->FieldByName(QStringLiteral("TAXH_HASUU")).AsInteger();
    }
    FBunsanIBSQL1->Close();
    auto diff = [this](const QString& message, const QString& detail) { AddGassanLog(nvstError, -110, message + detail); };
    if (AccInf.DATATYPE != dataType)
        diff(QStringLiteral("データ区分に違いがありました。"),
             QStringLiteral("（%1≠%2）").arg(AccInf.DATATYPENAME, TDM::fnGetDataTypeName(dataType)));
    if (AccInf.KISHU != kishu)
        diff(QStringLiteral("会計期間（期首）に違いがありました。"), QStringLiteral("（%1≠%2）").arg(dateText(AccInf.KISHU), dateText(kishu)));
    if (AccInf.KIMATU != kimatu)
        diff(QStringLiteral("会計期間（期末）に違いがありました。"), QStringLiteral("（%1≠%2）").arg(dateText(AccInf.KIMATU), dateText(kimatu)));
    if (AccInf.SIME != sime)
        diff(QStringLiteral("締日に違いがありました。"), QStringLiteral("（%1日≠%2日）").arg(AccInf.SIME).arg(sime));
    if (AccInf.KAISINO != kaisino)
        diff(QStringLiteral("開始月に違いがありました。"), QStringLiteral("（%1≠%2）").arg(AccInf.KAISINO).arg(kaisino));
    if (AccInf.BUMON_KANRI != bumon)
        diff(QStringLiteral("部門管理区分に違いがありました。"),
             QStringLiteral("（%1≠%2）").arg(bumonKanriName(AccInf.BUMON_KANRI), bumonKanriName(bumon)));

    // The parent computes the tax of the child's entries again, by its own
    // rounding: another rounding would change the child's tax.
    if (hasuuName(AccInf.TAXU_HASUU) != hasuuName(taxuHasuu))
        diff(QStringLiteral("消費税（仮受消費税）の端数処理に違いがありました。"),
             QStringLiteral("（%1≠%2）").arg(hasuuName(AccInf.TAXU_HASUU), hasuuName(taxuHasuu)));
    if (hasuuName(AccInf.TAXH_HASUU) != hasuuName(taxhHasuu))
        diff(QStringLiteral("消費税（仮払消費税）の端数処理に違いがありました。"),
             QStringLiteral("（%1≠%2）").arg(hasuuName(AccInf.TAXH_HASUU), hasuuName(taxhHasuu)));

    // A setting of the child: `noRow` when it has none, `notNumber` when its
    // text is no integer.
    auto childReg = [this](const QString& code, int32_t notNumber, int32_t noRow) {
        RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG"), QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)")},
               {{QStringLiteral("AGROUP"), QStringLiteral("基本設定")}, {QStringLiteral("ACODE"), code}});
        int32_t v = noRow;
        if (!FBunsanIBSQL1->Eof()) {
            bool ok = false;
            v = FBunsanIBSQL1->FieldByName(QStringLiteral("ATEXT")).AsString().trimmed().toInt(&ok);
            if (!ok)
                v = notNumber;
        }
        FBunsanIBSQL1->Close();
        return v;
    };
    if (OemKind == 1 || OemKind == 2) {
        const int32_t hLen = childReg(QStringLiteral("補助コード桁数"), 0, 0);
        const int32_t bLen = childReg(QStringLiteral("部門コード桁数"), 0, 1);
        // The settings hold the code-length mode (0 four digits, 1 two, 2 three).
        if (static_cast<int32_t>(AccInf.HCodeLenMode) != hLen)
            AddGassanLog(nvstError, -110, QStringLiteral("補助コードの最大桁数の設定に違いがありました。"));
        if (static_cast<int32_t>(AccInf.BCodeLenMode) != bLen)
            AddGassanLog(nvstError, -110, QStringLiteral("部門コードの最大桁数の設定に違いがありました。"));
    }
    const int32_t kobetuUse = childReg(QStringLiteral("個別原価使用区分"), 0, 0);
    // The setting holds the code-length mode (0 three digits .. 3 six), read
    // as the parent's own is read: a value outside the modes is mode 0.
    int32_t kobetuLen = childReg(QStringLiteral("個別原価コード桁数"), 3, 0);
    if (kobetuLen < nvkbLen3 || kobetuLen > nvkbLen6)
        kobetuLen = nvkbLen3;
    if (AccInf.KobetuGenka_Use != kobetuUse)
        AddGassanLog(nvstError, -110, AccInf.KobetuGenkaAlias + QStringLiteral("管理区分に違いがありました。"));
    else if (kobetuUse == 1 && static_cast<int32_t>(AccInf.KobetuGenkaLenMode) != kobetuLen)
        AddGassanLog(nvstError, -110, AccInf.KobetuGenkaAlias + QStringLiteral("コードの最大桁数の設定に違いがありました。"));
    FGassanSitenKbn = siten;
    FGassanBumonKbn = bumon;
    return FStatus;
}

int32_t TGassanDataCtl::CheckSitenData()
{
    FGassanSitenList.clear();
    const bool iryo = AccInf.ZaimuDataType == nvztTolvane;
    bool mixed = false;
    if (FGassanSitenKbn == 1) {
        RunSql(*FBunsanIBSQL1, {iryo ? QStringLiteral("SELECT SCODE,SNAME,TL_JIGYOU AS JIGYOKBN FROM SISETUMST")
                                     : QStringLiteral("SELECT SCODE,SNAME,0 AS JIGYOKBN FROM SISETUMST"),
                                QStringLiteral("WHERE SCODE<>''")});
        bool first = true;
        for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
            FGassanSitenList << FBunsanIBSQL1->FieldByName(QStringLiteral("SCODE")).AsString() + QLatin1Char('=') +
                                    FBunsanIBSQL1->FieldByName(QStringLiteral("SNAME")).AsString();
            const int32_t kind = FBunsanIBSQL1->FieldByName(QStringLiteral("JIGYOKBN")).AsInteger();
            if (!first && kind != FGassanJigyoKbn)
                mixed = true;
            FGassanJigyoKbn = kind;
            first = false;
        }
        FBunsanIBSQL1->Close();
        if (mixed)
            AddGassanLog(nvstError, -110,
                         QStringLiteral("分散データ内の支店ごとの事業区分が混在しています。（例：「病院」と「老人保健」施設が混在）"));
    }
    if (!iryo)
        FGassanJigyoKbn = 1;
    else if (mixed)
        FGassanJigyoKbn = 16;
    return FStatus;
}

int32_t TGassanDataCtl::CheckBumonData()
{
    if (AccInf.BUMON_KANRI == 0)
        return 1;
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT SCODE,BUMEX FROM SISETUMST"), QStringLiteral("WHERE SCODE<>''"), QStringLiteral("ORDER BY SCODE")});
    bool first = true;
    int32_t last = 0;
    for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
        const int32_t bumex = FBunsanIBSQL1->FieldByName(QStringLiteral("BUMEX")).AsInteger();
        if (!first && bumex != last) {
            FBunsanIBSQL1->Close();
            AddGassanLog(nvstError, -110,
                         QStringLiteral("分散データ内の支店ごとの部門使用区分が混在しています。（") + Used + QStringLiteral("と") + NotUsed +
                             QStringLiteral("が混在）"));
            return FStatus;
        }
        last = bumex;
        first = false;
    }
    FBunsanIBSQL1->Close();

    TBumonList list;
    list.SetTransaction(FIBSQL1->Transaction());
    list.Zentai = true;
    list.Execute(QString());
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT BCODE,BNAME FROM BUMONMST"), QStringLiteral("WHERE BCODE<>''"), QStringLiteral("ORDER BY BCODE")});
    {
        Repeated insert(*FIBSQL2, {QStringLiteral("INSERT INTO BUMONMST(BCODE,BNAME,XSTR)"), QStringLiteral("VALUES(:BCODE,:BNAME,'')")});
        for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
            const QString bcode = FBunsanIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString();
            if (list.GetListIndex(bcode, 1) < 0)
                insert.Run({{QStringLiteral("BCODE"), bcode},
                            {QStringLiteral("BNAME"), FBunsanIBSQL1->FieldByName(QStringLiteral("BNAME")).AsString()}});
        }
    }
    FBunsanIBSQL1->Close();

    list.Execute2(FGassanSCODE);
    const QString cond = FGassanSitenKbn != 0 ? QStringLiteral("WHERE SCODE<>''") : QStringLiteral("WHERE SCODE=''");
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT COUNT(DISTINCT BCODE) AS RECCNT FROM SISETUBUM"), cond});
    const int32_t childCount = FBunsanIBSQL1->Eof() ? 0 : FBunsanIBSQL1->FieldByName(QStringLiteral("RECCNT")).AsInteger();
    FBunsanIBSQL1->Close();
    if (list.ItemCount() == 0 && childCount == 0)
        return FStatus;
    if (list.ItemCount() == 0) {
        RunSql(*FIBSQL2, {QStringLiteral("UPDATE SISETUMST SET BUMEX=:BUMEX"), QStringLiteral("WHERE SCODE=:SCODE")},
               {{QStringLiteral("BUMEX"), 1}, {QStringLiteral("SCODE"), FGassanSCODE}});
        FIBSQL2->Close();
    } else if (childCount == 0) {
        AddGassanLog(nvstError, -110,
                     QStringLiteral("合算データと分散データの部門使用区分が混在しています。（") + Used + QStringLiteral("と") + NotUsed +
                         QStringLiteral("が混在）"));
        return FStatus;
    }
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT DISTINCT BCODE FROM SISETUBUM"), cond, QStringLiteral("ORDER BY BCODE")});
    {
        Repeated insert(*FIBSQL2, {QStringLiteral("INSERT INTO SISETUBUM(SCODE,BCODE)"), QStringLiteral("VALUES(:SCODE,:BCODE)")});
        for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
            const QString bcode = FBunsanIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString();
            if (list.GetListIndex(bcode, 1) < 0)
                insert.Run({{QStringLiteral("SCODE"), FGassanSCODE}, {QStringLiteral("BCODE"), bcode}});
        }
    }
    FBunsanIBSQL1->Close();
    return FStatus;
}

// ---------------------------------------------------------------------------
// Accounts and sub-accounts
// ---------------------------------------------------------------------------

QString TGassanDataCtl::parentKCODE(const QString& userCode)
{
    if (FParentKamoku.empty()) {
        RunSql(*FIBSQL3, {QStringLiteral("SELECT KCODE,USERCODE FROM KAMOKUMST"), QStringLiteral("ORDER BY USERCODE,KCODE")});
        for (; !FIBSQL3->Eof(); FIBSQL3->Next())
            FParentKamoku.emplace_back(FIBSQL3->FieldByName(QStringLiteral("USERCODE")).AsString(),
                                       FIBSQL3->FieldByName(QStringLiteral("KCODE")).AsString());
        FIBSQL3->Close();
    }
    const auto it = std::lower_bound(FParentKamoku.begin(), FParentKamoku.end(), std::pair(userCode, QString()));
    return it != FParentKamoku.end() && it->first == userCode ? it->second : QString();
}

int32_t TGassanDataCtl::CheckKamokuData()
{
    const bool iryo = AccInf.ZaimuDataType == nvztTolvane;
    auto accountText = [](const QString& message, const QString& user, const QString& name) {
        return message + QStringLiteral("（%1: %2）").arg(user, name);
    };
    if (FGassanSitenList.size() > 1) {
        QStringList lines{QStringLiteral("SELECT")};
        platform::SqlValues params;
        QStringList codes;
        for (int i = 0; i < FGassanSitenList.size(); ++i) {
            const QString code = FGassanSitenList[i].section(QLatin1Char('='), 0, 0);
            masters::RequirePlainCode(code, "facility code of the child");
            codes << code;
            lines << QStringLiteral("CASE WHEN SUM(CASE WHEN SCODE=:S%1 THEN 1 ELSE 0 END) >= 1 THEN 1 ELSE 0 END AS SIT%2,").arg(i).arg(code);
            params.emplace_back(QStringLiteral("S%1").arg(i), code);
        }
        lines << QStringLiteral("GROUPM0,KCODE,USERCODE,KNAME FROM KAMOKU_VIEW") << QStringLiteral("WHERE HCODE<>''")
              << QStringLiteral("GROUP BY GROUPM0,KCODE,USERCODE,KNAME") << QStringLiteral("ORDER BY GROUPM0,USERCODE");
        RunSql(*FBunsanIBSQL1, lines, params);
        bool found = false;
        for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
            for (const QString& code : codes) {
                if (FBunsanIBSQL1->FieldByName(QStringLiteral("SIT") + code).AsInteger() == 0) {
                    AddGassanLog(nvstError, -110,
                                 accountText(QStringLiteral("分散データ内の支店ごとの補助使用区分が混在しています。"),
                                             FBunsanIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString(),
                                             FBunsanIBSQL1->FieldByName(QStringLiteral("KNAME")).AsString()));
                    found = true;
                    break;
                }
            }
        }
        FBunsanIBSQL1->Close();
        if (found)
            return FStatus;
    }

    TKamokuList kamoku;
    kamoku.SetTransaction(FIBSQL1->Transaction());
    kamoku.Execute(FGassanSCODE);
    THojoList hojo;
    hojo.SetTransaction(FIBSQL1->Transaction());

    QStringList lines{QStringLiteral("SELECT GROUPM0,KCODE,USERCODE,KNAME,KKANA,USE,HOJOSW,DAC"), QStringLiteral("FROM KAMOKUMST")};
    platform::SqlValues params;
    if (!iryo || FGassanJigyoKbn == 16) {
        lines << QStringLiteral("WHERE USE>0");
    } else {
        lines << QStringLiteral("WHERE :JIGYO1=BIN_AND(USE,:JIGYO2)");
        params = {{QStringLiteral("JIGYO1"), FGassanJigyoKbn}, {QStringLiteral("JIGYO2"), FGassanJigyoKbn}};
    }
    lines << QStringLiteral("ORDER BY GROUPM0,USERCODE");
    RunSql(*FBunsanIBSQL1, lines, params);
    for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
        const QString group = FBunsanIBSQL1->FieldByName(QStringLiteral("GROUPM0")).AsString();
        const QString childK = FBunsanIBSQL1->FieldByName(QStringLiteral("KCODE")).AsString();
        const QString user = FBunsanIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString();
        const QString name = FBunsanIBSQL1->FieldByName(QStringLiteral("KNAME")).AsString();
        const QString kana = FBunsanIBSQL1->FieldByName(QStringLiteral("KKANA")).AsString();
        const int32_t use = FBunsanIBSQL1->FieldByName(QStringLiteral("USE")).AsInteger();
        const int32_t dac = FBunsanIBSQL1->FieldByName(QStringLiteral("DAC")).AsInteger();

        auto count = [this](const QStringList& l, const platform::SqlValues& p) {
            RunSql(*FIBSQL2, l, p);
            const int32_t n = FIBSQL2->Eof() ? 0 : FIBSQL2->FieldByName(QStringLiteral("RECCNT")).AsInteger();
            FIBSQL2->Close();
            return n;
        };
        if (count({QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST"), QStringLiteral("WHERE GROUPM0=:GROUPM0 AND USERCODE=:USERCODE")},
                  {{QStringLiteral("GROUPM0"), group}, {QStringLiteral("USERCODE"), user}}) <= 0) {
            AddGassanLog(nvstError, -110,
                         accountText(QStringLiteral("合算データに科目コードが登録されていないか、科目分類に違いがありました。"), user, name));
            continue;
        }
        if (count({QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST"), QStringLiteral("WHERE DAC=:DAC AND USERCODE=:USERCODE")},
                  {{QStringLiteral("DAC"), dac}, {QStringLiteral("USERCODE"), user}}) <= 0) {
            AddGassanLog(nvstError, -110, accountText(QStringLiteral("科目の貸借区分に違いがありました。"), user, name));
            continue;
        }
        QString pk;
        if (kamoku.GetListIndex(user) < 0) {
            int32_t newUse = 1;
            if (iryo) {
                RunSql(*FIBSQL2, {QStringLiteral("SELECT USE FROM KAMOKUMST"), QStringLiteral("WHERE (USERCODE=:USERCODE)")},
                       {{QStringLiteral("USERCODE"), user}});
                int32_t parentUse = 0;
                for (; !FIBSQL2->Eof(); FIBSQL2->Next())
                    parentUse = FIBSQL2->FieldByName(QStringLiteral("USE")).AsInteger();
                FIBSQL2->Close();
                newUse = parentUse | use;
            }
            RunSql(*FIBSQL2,
                   {QStringLiteral("UPDATE KAMOKUMST SET KNAME=:KNAME,KKANA=:KKANA,USE=:USE,OPCODE=:OPCODE,RTIME=:RTIME"),
                    QStringLiteral("WHERE USERCODE=:USERCODE")},
                   {{QStringLiteral("KNAME"), name}, {QStringLiteral("KKANA"), kana}, {QStringLiteral("USE"), newUse},
                    {QStringLiteral("OPCODE"), SystemDef.OPCODE}, {QStringLiteral("RTIME"), TDateTime::now()},
                    {QStringLiteral("USERCODE"), user}});
            FIBSQL2->Close();
            pk = parentKCODE(user);
        } else {
            pk = kamoku.UC_KCODEtoKCODE(user);
        }

        // The sub-account use of the account must agree.
        auto usage = [](TIBSQL& q) {
            int rows = 0;
            for (; !q.Eof(); q.Next())
                ++rows;
            q.Close();
            return std::min(rows, 2);
        };
        RunSql(*FIBSQL2, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT,HCODE FROM KAMOKU_SZ"),
                          QStringLiteral("WHERE (SCODE=:SCODE) AND (KCODE=:KCODE)"), QStringLiteral("GROUP BY HCODE")},
               {{QStringLiteral("SCODE"), FGassanSCODE}, {QStringLiteral("KCODE"), pk}});
        const int parentUsage = usage(*FIBSQL2);
        RunSql(*FBunsanIBSQL3, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT,HCODE FROM KAMOKU_SZ"),
                                QStringLiteral("WHERE (KCODE=:KCODE)"), QStringLiteral("GROUP BY HCODE")},
               {{QStringLiteral("KCODE"), childK}});
        const int childUsage = usage(*FBunsanIBSQL3);
        if (parentUsage != childUsage) {
            AddGassanLog(nvstError, -110, accountText(QStringLiteral("科目または補助の使用区分に違いがありました。"), user, name));
            continue;
        }
        hojo.Execute(FGassanSCODE, user);
        RunSql(*FBunsanIBSQL2,
               {QStringLiteral("SELECT DISTINCT H.KCODE,H.HCODE,H.HNAME,H.HKANA,H.REC,H.TAX_LCODE,H.TAX_RCODE,H.TAX_NUM,H.BPFLG FROM KAMOKU_SZ SZ"),
                QStringLiteral("INNER JOIN HOJOMST H ON(SZ.KCODE=H.KCODE AND SZ.HCODE=H.HCODE)"),
                QStringLiteral("WHERE (SZ.KCODE=:KCODE)AND(SZ.HCODE<>'')"), QStringLiteral("ORDER BY SZ.KCODE,SZ.HCODE")},
               {{QStringLiteral("KCODE"), childK}});
        for (; !FBunsanIBSQL2->Eof(); FBunsanIBSQL2->Next()) {
            if (hojo.GetListIndex(FBunsanIBSQL2->FieldByName(QStringLiteral("HCODE")).AsString()) < 0)
                AddHojoData(*FBunsanIBSQL2, group, pk);
        }
        FBunsanIBSQL2->Close();
    }
    FBunsanIBSQL1->Close();
    return FStatus;
}

bool TGassanDataCtl::AddHojoData(TIBSQL& childHojo, const QString& groupM0, const QString& pk)
{
    const QString hcode = childHojo.FieldByName(QStringLiteral("HCODE")).AsString();
    const QString childK = childHojo.FieldByName(QStringLiteral("KCODE")).AsString();
    auto parentCount = [this](const QStringList& l, const platform::SqlValues& p) {
        RunSql(*FIBSQL2, l, p);
        const int32_t n = FIBSQL2->Eof() ? 0 : FIBSQL2->FieldByName(QStringLiteral("RECCNT")).AsInteger();
        FIBSQL2->Close();
        return n;
    };
    if (parentCount({QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM HOJOMST"), QStringLiteral("WHERE KCODE=:KCODE AND HCODE=:HCODE")},
                    {{QStringLiteral("KCODE"), pk}, {QStringLiteral("HCODE"), hcode}}) == 0) {
        RunSql(*FIBSQL2,
               {QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,REC,TAX_LCODE,TAX_RCODE,TAX_NUM,BPFLG,XSTR,RTIME,OPCODE)"),
                QStringLiteral("VALUES(:KCODE,:HCODE,:HNAME,:HKANA,:REC,:TAX_LCODE,:TAX_RCODE,:TAX_NUM,:BPFLG,:XSTR,:RTIME,:OPCODE)")},
               {{QStringLiteral("KCODE"), pk},
                {QStringLiteral("HCODE"), hcode},
                {QStringLiteral("HNAME"), childHojo.FieldByName(QStringLiteral("HNAME")).AsString()},
                {QStringLiteral("HKANA"), childHojo.FieldByName(QStringLiteral("HKANA")).AsString()},
                {QStringLiteral("REC"), childHojo.FieldByName(QStringLiteral("REC")).AsInteger()},
                {QStringLiteral("TAX_LCODE"), childHojo.FieldByName(QStringLiteral("TAX_LCODE")).AsInteger()},
                {QStringLiteral("TAX_RCODE"), childHojo.FieldByName(QStringLiteral("TAX_RCODE")).AsInteger()},
                {QStringLiteral("TAX_NUM"), childHojo.FieldByName(QStringLiteral("TAX_NUM")).AsInteger()},
                {QStringLiteral("BPFLG"), childHojo.FieldByName(QStringLiteral("BPFLG")).AsString()},
                {QStringLiteral("XSTR"), QString()},
                {QStringLiteral("RTIME"), TDateTime::now()},
                {QStringLiteral("OPCODE"), SystemDef.OPCODE}});
        FIBSQL2->Close();
    }
    RunSql(*FBunsanIBSQL3, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT FROM KAMOKU_SZ"),
                            QStringLiteral("WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)")},
           {{QStringLiteral("KCODE"), childK}, {QStringLiteral("HCODE"), hcode}});
    const int32_t used = FBunsanIBSQL3->Eof() ? 0 : FBunsanIBSQL3->FieldByName(QStringLiteral("RECCNT")).AsInteger();
    FBunsanIBSQL3->Close();
    if (used <= 0)
        return false;
    RunSql(*FIBSQL3, {QStringLiteral("SELECT DISTINCT BCODE FROM KAMOKU_SZ"), QStringLiteral("WHERE (SCODE=:SCODE) AND (KCODE=:KCODE)"),
                      QStringLiteral("ORDER BY BCODE")},
           {{QStringLiteral("SCODE"), FGassanSCODE}, {QStringLiteral("KCODE"), pk}});
    QStringList bcodes;
    for (; !FIBSQL3->Eof(); FIBSQL3->Next())
        bcodes << FIBSQL3->FieldByName(QStringLiteral("BCODE")).AsString();
    FIBSQL3->Close();
    for (const QString& b : bcodes)
        InsertKamokuSz(groupM0, FGassanSCODE, pk, hcode, b);
    if (AccInf.SITEN_KANRI == 1 && FGassanSCODE != QLatin1String(" ") &&
        parentCount({QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT FROM KAMOKU_SZ"),
                     QStringLiteral("WHERE (SCODE=:SCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE) AND (BCODE=:BCODE)")},
                    {{QStringLiteral("SCODE"), QStringLiteral(" ")}, {QStringLiteral("KCODE"), pk}, {QStringLiteral("HCODE"), hcode},
                     {QStringLiteral("BCODE"), QStringLiteral(" ")}}) == 0)
        InsertKamokuSz(groupM0, QStringLiteral(" "), pk, hcode, QStringLiteral(" "));
    return true;
}

void TGassanDataCtl::InsertKamokuSz(const QString& groupM0, const QString& scode, const QString& kcode, const QString& hcode,
                                    const QString& bcode)
{
    QString b = bcode;
    Currency haibun;
    if (bcode.trimmed().isEmpty()) {
        b = QStringLiteral(" ");
    } else if ((FGassanBumonKbn == 1 && groupM0 >= QLatin1String("4000") && groupM0 < QLatin1String("8000")) || FGassanBumonKbn == 2) {
        if (bcode.trimmed() == QLatin1String("00"))
            haibun = Currency::fromInt(100);
    } else {
        return;
    }
    QStringList cols, vals;
    platform::SqlValues params{{QStringLiteral("SCODE"), scode}, {QStringLiteral("KCODE"), kcode}, {QStringLiteral("HCODE"), hcode},
                               {QStringLiteral("BCODE"), b}};
    for (int n = 1; n <= 16; ++n) {
        const QString name = QStringLiteral("HAIBUN%1").arg(n, 2, 10, QLatin1Char('0'));
        cols << name;
        vals << QLatin1Char(':') + name;
        params.emplace_back(name, haibun);
    }
    RunSql(*FIBSQL2,
           {QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE,KAISIZAN,%1,KAKOZAN,KISHU_KOMI,KISHU_NUKI)").arg(cols.join(QLatin1Char(','))),
            QStringLiteral("VALUES(:SCODE,:KCODE,:HCODE,:BCODE,0,%1,0,0,0)").arg(vals.join(QLatin1Char(',')))},
           params);
    FIBSQL2->Close();
}

// ---------------------------------------------------------------------------
// Balances, journal, cost units
// ---------------------------------------------------------------------------

// Amounts land on the parent's account of the same user code in the
// receiving facility; a row the parent lacks is not transferred.
int32_t TGassanDataCtl::AddZandakaData()
{
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT SZ.SCODE,SZ.KCODE,K.USERCODE,SZ.HCODE,SZ.BCODE,SZ.KAISIZAN,SZ.KISHU_KOMI,SZ.KISHU_NUKI FROM KAMOKU_SZ SZ"),
                            QStringLiteral("INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)"),
                            QStringLiteral("WHERE (SZ.KISHU_KOMI<>0) OR (SZ.KISHU_NUKI<>0)"),
                            QStringLiteral("ORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE")});
    {
        Repeated update(*FIBSQL2, {QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,"),
                                   QStringLiteral("KISHU_KOMI=KISHU_KOMI+:KISHU_KOMI,"),
                                   QStringLiteral("KISHU_NUKI=KISHU_NUKI+:KISHU_NUKI"),
                                   QStringLiteral("WHERE SCODE=:UP_SCODE AND KCODE=:UP_KCODE AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE")});
        for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
            const QString user = FBunsanIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString();
            const QString hcode = FBunsanIBSQL1->FieldByName(QStringLiteral("HCODE")).AsString();
            const QString bcode = FBunsanIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString();
            const QString pk = parentKCODE(user);
            const int rows = pk.isEmpty() ? 0
                                          : update.Run({{QStringLiteral("KISHU_KOMI"), FBunsanIBSQL1->FieldByName(QStringLiteral("KISHU_KOMI")).AsCurrency()},
                                                        {QStringLiteral("KISHU_NUKI"), FBunsanIBSQL1->FieldByName(QStringLiteral("KISHU_NUKI")).AsCurrency()},
                                                        {QStringLiteral("UP_SCODE"), FGassanSCODE},
                                                        {QStringLiteral("UP_KCODE"), pk},
                                                        {QStringLiteral("UP_HCODE"), hcode},
                                                        {QStringLiteral("UP_BCODE"), bcode}});
            if (rows == 0)
                logNotTransferred(QStringLiteral("期首残高"), user, hcode, bcode);
        }
    }
    FBunsanIBSQL1->Close();

    if (FGassanKbn == nvgkDataGassan) {
        QStringList select{QStringLiteral("SELECT KZ.NENDO,KZ.SCODE,KZ.KCODE,K.USERCODE,KZ.HCODE,KZ.BCODE,KZ.KISHU")};
        QStringList update{QStringLiteral("UPDATE KAKOZAN SET"), QStringLiteral("KISHU=KISHU+:KISHU,")};
        QStringList amounts{QStringLiteral("KISHU")};
        for (int n = 1; n <= 16; ++n) {
            for (const char* col : {"KOMIZAN", "NUKIZAN", "IKKATSU"}) {
                const QString c = QStringLiteral("%1_%2").arg(QLatin1String(col)).arg(n);
                select.last() += QStringLiteral(",KZ.") + c;
                update << QStringLiteral("%1=%1+:%1,").arg(c);
                amounts << c;
            }
        }
        select << QStringLiteral("FROM KAKOZAN KZ") << QStringLiteral("INNER JOIN KAMOKUMST K ON (KZ.KCODE=K.KCODE)")
               << QStringLiteral("ORDER BY KZ.SCODE,KZ.KCODE,KZ.HCODE,KZ.BCODE");
        update << QStringLiteral("TRIGGER_SWITCH=1")
               << QStringLiteral("WHERE NENDO=:UP_NENDO AND SCODE=:UP_SCODE AND KCODE=:UP_KCODE AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE");
        RunSql(*FBunsanIBSQL1, select);
        {
            Repeated up(*FIBSQL2, update);
            for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
                const QString user = FBunsanIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString();
                const QString hcode = FBunsanIBSQL1->FieldByName(QStringLiteral("HCODE")).AsString();
                const QString bcode = FBunsanIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString();
                const QString pk = parentKCODE(user);
                platform::SqlValues p{{QStringLiteral("UP_NENDO"), FBunsanIBSQL1->FieldByName(QStringLiteral("NENDO")).AsInteger()},
                                      {QStringLiteral("UP_SCODE"), FGassanSCODE},
                                      {QStringLiteral("UP_KCODE"), pk},
                                      {QStringLiteral("UP_HCODE"), hcode},
                                      {QStringLiteral("UP_BCODE"), bcode}};
                bool carries = false;
                for (const QString& a : amounts) {
                    const Currency v = FBunsanIBSQL1->FieldByName(a).AsCurrency();
                    carries = carries || !v.isZero();
                    p.emplace_back(a, v);
                }
                // Rows of nothing but zeros need no counterpart.
                if (!carries)
                    continue;
                if ((pk.isEmpty() ? 0 : up.Run(p)) == 0)
                    logNotTransferred(QStringLiteral("過年度残高"), user, hcode, bcode);
            }
        }
        FBunsanIBSQL1->Close();
    }

    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT MS.SCODE,MS.KCODE,K.USERCODE,MS.HCODE,MS.BCODE,MS.MNUM,MS.BYOSAN FROM KAMOKU_MS MS"),
                            QStringLiteral("INNER JOIN KAMOKUMST K ON (MS.KCODE=K.KCODE)"), QStringLiteral("WHERE BYOSAN<>0"),
                            QStringLiteral("ORDER BY MS.SCODE,MS.KCODE,MS.HCODE,MS.BCODE,MS.MNUM")});
    // A budget for a month the parent has no period row of yet (the journal
    // makes them, and the child's comes after) gets one where the facility
    // keeps the account, as the lump-sum tax does below.
    addToPeriodRows({QStringLiteral("BYOSAN")}, QStringLiteral("予算"));
    FBunsanIBSQL1->Close();
    AddIkkatsuData();
    return FStatus;
}

// The lump-sum tax taken out of the tax-excluded figures is the child's as
// much as its journal is: every tax-excluded figure of the parent subtracts
// it, so the parent holds the sum of its children's. A period row the parent
// lacks is made for an account, sub-account and department its facility
// keeps (the journal's insert makes them the same way); else the amount is
// not transferred.
void TGassanDataCtl::AddIkkatsuData()
{
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT MS.SCODE,MS.KCODE,K.USERCODE,MS.HCODE,MS.BCODE,MS.MNUM,MS.KAR_IKKATSU,MS.KAS_IKKATSU"),
                            QStringLiteral("FROM KAMOKU_MS MS"), QStringLiteral("INNER JOIN KAMOKUMST K ON (MS.KCODE=K.KCODE)"),
                            QStringLiteral("WHERE (MS.KAR_IKKATSU<>0) OR (MS.KAS_IKKATSU<>0)"),
                            QStringLiteral("ORDER BY MS.SCODE,MS.KCODE,MS.HCODE,MS.BCODE,MS.MNUM")});
    if (FBunsanIBSQL1->Eof()) {
        FBunsanIBSQL1->Close();
        return;
    }
    addToPeriodRows({QStringLiteral("KAR_IKKATSU"), QStringLiteral("KAS_IKKATSU")}, QStringLiteral("一括税抜額"));
    FBunsanIBSQL1->Close();
}

// Adds the amounts of the child's period rows the open query reads into the
// parent's rows of the receiving facility. A row the parent lacks is made
// where the facility keeps the account, sub-account and department (its
// balance row); else the amount is logged as not transferred (the child
// fails).
void TGassanDataCtl::addToPeriodRows(const QStringList& amounts, const QString& what)
{
    // The parent's account codes are read before the two statements are prepared.
    parentKCODE(QString());
    QStringList sums;
    for (const QString& a : amounts)
        sums << QStringLiteral("%1=%1+:%1").arg(a);
    TIBSQL insertSql(FIBSQL1->Database(), FIBSQL1->Transaction());
    Repeated update(*FIBSQL2, {QStringLiteral("UPDATE KAMOKU_MS SET"), sums.join(QLatin1Char(',')),
                               QStringLiteral("WHERE SCODE=:UP_SCODE AND KCODE=:UP_KCODE AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE AND MNUM=:UP_MNUM")});
    Repeated insert(insertSql, periodRowInsert(amounts));
    for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
        const QString user = FBunsanIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString();
        const QString hcode = FBunsanIBSQL1->FieldByName(QStringLiteral("HCODE")).AsString();
        const QString bcode = FBunsanIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString();
        const QString pk = parentKCODE(user);
        platform::SqlValues p;
        for (const QString& a : amounts)
            p.emplace_back(a, FBunsanIBSQL1->FieldByName(a).AsCurrency());
        p.emplace_back(QStringLiteral("UP_SCODE"), FGassanSCODE);
        p.emplace_back(QStringLiteral("UP_KCODE"), pk);
        p.emplace_back(QStringLiteral("UP_HCODE"), hcode);
        p.emplace_back(QStringLiteral("UP_BCODE"), bcode);
        p.emplace_back(QStringLiteral("UP_MNUM"), FBunsanIBSQL1->FieldByName(QStringLiteral("MNUM")).AsInteger());
        const int rows = pk.isEmpty() ? 0 : (update.Run(p) > 0 ? 1 : insert.Run(p));
        if (rows == 0)
            logNotTransferred(what, user, hcode, bcode);
    }
}

void TGassanDataCtl::logNotTransferred(const QString& what, const QString& userCode, const QString& hcode,
                                       const QString& bcode)
{
    AddGassanLog(nvstError, -120,
                 QStringLiteral("合算データの施設[%1]に該当する行がないため、%2を合算できません。（科目:%3 補助:%4 部門:%5）")
                     .arg(FGassanSCODE.trimmed(), what, userCode.trimmed(), hcode.trimmed(), bcode.trimmed()));
}

int32_t TGassanDataCtl::AddSiwakeData()
{
    const QString folder = WorkFolder.isEmpty() ? SystemDef.TEMP : WorkFolder;
    // The transfer file lies in a folder of this run's own (only its user
    // may enter it): another user's or another run's consolidation on this
    // computer never reads or replaces it.
    QString why;
    const std::unique_ptr<QTemporaryDir> work = platform::makeRunFolder(folder, QStringLiteral("GassanSwk"), &why);
    if (!work) {
        AddGassanLog(nvstError, -120, QStringLiteral("仕訳の受け渡しに使う作業フォルダを作成できませんでした。（%1）%2").arg(folder, why));
        return 0;
    }
    const QString path = QDir(work->path()).filePath(QStringLiteral("GassanSwk01.txt"));
    QString columns = QStringLiteral(
        "HIZUKE,KESSAN,SDAYNUM,DNUM,SNUM,SCODE,KGROUP,KCODE,USERCODE,HCODE,BCODE,TAXCODE,RIT,R_KGROUP,R_KCODE,R_USERCODE,R_HCODE,R_BCODE,"
        "R_TAXCODE,R_RIT,KINGAKU,ZEIGAKU,ZEIRITUNO,AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,TORTEXT,FUSEN1,FUSEN2,LINKKEY,LINKKUB,LINKREC,CTIME,"
        "RTIME,COMMENT,AO_COMMENT,KNAME,HNAME,BNAME,SIKIN,R_KNAME,R_HNAME,R_BNAME,R_SIKIN,SHONIN_OPCODE,SHONIN_NAME,SHONIN_HIZUKE");
    // The facility code was checked as a plain code; the blank facility
    // travels as the empty code, as the journal stores it.
    const QString scode = FGassanSCODE.trimmed();
    columns.replace(QStringLiteral(",SCODE,"), QStringLiteral(",'%1' AS SCODE,").arg(scode));
    int32_t exported = 0;
    {
        TSiwakeTextIO out;
        out.SetIBTransaction(FBunsanIBTransaction.get());
        out.SetFileFormat(0);
        out.GassanIO = true;
        exported = out.fnSiwakeOutput(path, QStringLiteral("\t"),
                                      {QStringLiteral("SELECT %1 FROM SIWAKE_VIEW").arg(columns),
                                       QStringLiteral("WHERE (DELFLG=0)AND(TAISHAKU=1)")})
                       ? 1
                       : 0;
        if (!exported) {
            AddGassanLog(nvstError, -120, QStringLiteral("仕訳の書き出しに失敗しました。") + out.FileError());
            return exported;
        }
    }
    TSiwakeTextIO in;
    in.SetIBTransaction(FIBSQL1->Transaction());
    in.SetSCODE(scode);
    in.HokaSitenGet = false;
    in.WriteLock = false;
    in.SetLogTxtWrite(false);
    in.SetLogFormatType(1);
    in.GassanIO = true;
    const bool read = in.fnSiwakeInput(path, QStringLiteral("\t"));
    if (in.ErrCount() > 0) {
        for (const QString& line : in.LogList())
            AddGassanLog(nvstError, -120, line);
    } else if (!read) {
        // Whatever refused the file is named.
        QString cause = in.FileError();
        if (cause.isEmpty() && in.Locked())
            cause = SiwakeMsg::ImportLocked;
        else if (cause.isEmpty() && !in.ShougouOK())
            cause = QStringLiteral("受け渡しファイルの会社名（%1）が合算データの会社名と一致しません。").arg(AccInf.SHOUGOU);
        else if (cause.isEmpty())
            cause = QStringLiteral("原因を特定できませんでした。");
        AddGassanLog(nvstError, -120, QStringLiteral("仕訳の読み込みに失敗しました。") + cause);
    }
    return exported;
}

// Cost units the parent lacks are added; their opening balances land on the
// parent's account of the same user code.
int32_t TGassanDataCtl::AddKobetuData()
{
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT KOBETUCODE,KOBETUCODESTR,KOBETUNAME,KURIKOSIKUBUN"), QStringLiteral("FROM KOBETU"),
                            QStringLiteral("ORDER BY KOBETUCODE")});
    for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
        const int32_t code = FBunsanIBSQL1->FieldByName(QStringLiteral("KOBETUCODE")).AsInteger();
        RunSql(*FIBSQL2, {QStringLiteral("SELECT COUNT(KOBETUCODE) AS RECCNT FROM KOBETU"), QStringLiteral("WHERE KOBETUCODE=:KOBETUCODE")},
               {{QStringLiteral("KOBETUCODE"), code}});
        const int32_t n = FIBSQL2->Eof() ? 0 : FIBSQL2->FieldByName(QStringLiteral("RECCNT")).AsInteger();
        FIBSQL2->Close();
        if (n > 0)
            continue;
        RunSql(*FIBSQL2, {QStringLiteral("INSERT INTO KOBETU(KOBETUCODE,KOBETUCODESTR,KOBETUNAME,KURIKOSIKUBUN)"),
                          QStringLiteral("VALUES(:KOBETUCODE,:KOBETUCODESTR,:KOBETUNAME,:KURIKOSIKUBUN)")},
               {{QStringLiteral("KOBETUCODE"), code},
                {QStringLiteral("KOBETUCODESTR"), FBunsanIBSQL1->FieldByName(QStringLiteral("KOBETUCODESTR")).AsString()},
                {QStringLiteral("KOBETUNAME"), FBunsanIBSQL1->FieldByName(QStringLiteral("KOBETUNAME")).AsString()},
                {QStringLiteral("KURIKOSIKUBUN"), FBunsanIBSQL1->FieldByName(QStringLiteral("KURIKOSIKUBUN")).AsInteger()}});
        FIBSQL2->Close();
    }
    FBunsanIBSQL1->Close();
    RunSql(*FBunsanIBSQL1, {QStringLiteral("SELECT KK.KOBETUCODE,K.USERCODE,KK.KAISIZAN"), QStringLiteral("FROM KOBETU_KAMOKU KK"),
                            QStringLiteral("INNER JOIN KAMOKUMST K ON (K.KCODE=KK.KCODE)"), QStringLiteral("ORDER BY KK.KOBETUCODE,KK.KCODE")});
    // The parent keeps a cost unit's balance row only for the accounts that
    // have one: a row it lacks is made with the child's balance.
    TIBSQL insertSql(FIBSQL1->Database(), FIBSQL1->Transaction());
    {
        Repeated update(*FIBSQL2, {QStringLiteral("UPDATE KOBETU_KAMOKU SET"), QStringLiteral("KAISIZAN=KAISIZAN+:KAISIZAN"),
                                   QStringLiteral("WHERE KOBETUCODE=:KOBETUCODE AND KCODE=:KCODE")});
        Repeated insert(insertSql, {QStringLiteral("INSERT INTO KOBETU_KAMOKU (KOBETUCODE,KCODE,KAISIZAN)"),
                                    QStringLiteral("VALUES (:KOBETUCODE,:KCODE,:KAISIZAN)")});
        for (; !FBunsanIBSQL1->Eof(); FBunsanIBSQL1->Next()) {
            const QString user = FBunsanIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString();
            const Currency amount = FBunsanIBSQL1->FieldByName(QStringLiteral("KAISIZAN")).AsCurrency();
            if (amount.isZero())
                continue;
            const QString pk = parentKCODE(user);
            const platform::SqlValues p{{QStringLiteral("KAISIZAN"), amount},
                                        {QStringLiteral("KOBETUCODE"), FBunsanIBSQL1->FieldByName(QStringLiteral("KOBETUCODE")).AsInteger()},
                                        {QStringLiteral("KCODE"), pk}};
            const int rows = pk.isEmpty() ? 0 : (update.Run(p) > 0 ? 1 : insert.Run(p));
            if (rows == 0)
                logNotTransferred(AccInf.KobetuGenkaAlias + QStringLiteral("の期首残高"), user, QString(), QString());
        }
    }
    FBunsanIBSQL1->Close();
    return FStatus;
}
