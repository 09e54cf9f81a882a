#include "SampleOfficeData.h"
#include "SampleOfficeGrowth.h"
#include "SampleOfficeStock.h"

#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/places/z5DataPlaceMan.h"
#include "platform/core/TDateTime.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/text/TextMetrics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr int kGroup = kSampleOperatorGroup;
constexpr int kOtherOperator = kSampleSecondOperatorCode;

enum Flag { None = 0, Damaged = 1, Locked = 2 };

struct Client {
    int Rec;
    const char* Code;
    const char* Name;
    int Kind;       // income kind of the template: 1, 3 or 4
    int DataType;   // 2 individual, 1 corporation
    int Year;       // fiscal year
    int Nendo;      // the data set's year number
    int Flags;
};

// Several clients, some with two fiscal years.
const Client kClients[] = {
    {11, "1001", "佐藤 健一", 1, 2, 2023, 1, None},
    {12, "1001", "佐藤 健一", 1, 2, 2024, 2, None},
    {13, "1002", "鈴木 美咲", 1, 2, 2024, 1, None},
    {14, "1003", "高橋工務店 高橋 誠", 1, 2, 2024, 3, None},
    {15, "1004", "田中商店 田中 洋子", 1, 2, 2023, 4, None},
    {16, "1004", "田中商店 田中 洋子", 1, 2, 2024, 5, None},
    {17, "1005", "伊藤デザイン事務所", 1, 2, 2024, 1, None},
    {18, "1006", "渡辺整体院 渡辺 翔", 1, 2, 2024, 2, None},
    {19, "F-2001", "中村 不動産", 3, 2, 2023, 6, None},
    {20, "F-2001", "中村 不動産", 3, 2, 2024, 7, None},
    {21, "F-2002", "小林アパート 小林 恵", 3, 2, 2024, 1, None},
    {22, "F-2003", "加藤 駐車場", 3, 2, 2024, 3, None},
    {23, "F-2004", "吉田 貸家", 3, 2, 2023, 2, None},
    {24, "N-3001", "山本農園 山本 大輔", 4, 2, 2023, 10, None},
    {25, "N-3001", "山本農園 山本 大輔", 4, 2, 2024, 11, None},
    {26, "N-3002", "松本果樹園 松本 由美", 4, 2, 2024, 2, None},
    {27, "N-3003", "井上ファーム", 4, 2, 2024, 1, None},
    {28, "C-5001", "株式会社 森田製作所", 1, 1, 2024, 15, None},
    {29, "C-5002", "有限会社 清水運送", 1, 1, 2024, 8, None},
    {30, "1007", "林商店 林 正人", 1, 2, 2024, 3, Damaged},
    {31, "F-2005", "斎藤 不動産", 3, 2, 2024, 4, Locked},
    {32, "1008", "山口 さくら", 1, 2, 2024, 1, None},
    {33, "F-2006", "森 貸店舗", 3, 2, 2024, 2, None},
    {34, "N-3004", "池田 茶園", 4, 2, 2024, 5, None},
};
// Empty areas of the catalogue.
const int kEmptyRecs[] = {35, 36};

QString folderName(int rec)
{
    return QStringLiteral("%1").arg(rec, 4, 10, QLatin1Char('0'));
}

int codeTypeOf(int kind)
{
    return kind == 3 ? 2 : kind == 4 ? 4 : 1;
}


// The CREATE TABLE statement of a script (comments dropped).
QString createStatement(const QString& script)
{
    QFile f(script);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + script.toStdString());
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    const qsizetype end = text.indexOf(u';');
    return text.left(end).trimmed();
}

void ensureSearchTable(const TSampleOffice& office, const QString& sqlRoot)
{
    TSampleSession c(office.SystemDb);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='KENSAKUJYOKEN'")) > 0)
        return;
    TIBSQL& q = c.sql(createStatement(sqlRoot + QStringLiteral("/system/004_kensakujyoken.sql")));
    q.ExecQuery();
    q.Close();
    c.commit();
}

// The owner's capital and the owner's drawings and contributions of the
// sample books: the drawings and contributions start every year at zero and
// are closed into the capital with the year's result.
const char* const kCapital = "2310";
const char* const kDrawings = "1240";
const char* const kContributions = "2220";

// The openings of the year before the template's, so that its closing
// balances are the template's openings: every balance-sheet row opens at the
// template's opening less the earlier year's movement (its journal is
// booked), and the capital takes what balances the openings, which is the
// next year's capital less the year's income and the owner's contributions,
// plus the owner's drawings.
void earlierYearOpenings(TSampleSession& c)
{
    struct Row {
        QString k, h, b;
        int dac;
        Currency opening;
        Currency net;
    };
    std::vector<Row> rows;
    TIBSQL& q = c.sql(QStringLiteral(
        "SELECT Z.KCODE, Z.HCODE, Z.BCODE, K.DAC, Z.KISHU_KOMI,"
        " (SELECT COALESCE(SUM(M.KAR_NUK+M.KAR_TAX-M.KAS_NUK-M.KAS_TAX), 0) FROM KAMOKU_MS M"
        "   WHERE M.SCODE=Z.SCODE AND M.KCODE=Z.KCODE AND M.HCODE=Z.HCODE AND M.BCODE=Z.BCODE)"
        " FROM KAMOKU_SZ Z JOIN KAMOKUMST K ON (K.KCODE=Z.KCODE) WHERE K.BPFLG='B' AND Z.SCODE=''"));
    for (q.ExecQuery(); !q.Eof(); q.Next())
        rows.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsInteger(),
                        q.Fields(4).AsCurrency(), q.Fields(5).AsCurrency()});
    q.Close();
    Currency debit;
    Currency credit;
    for (Row& r : rows) {
        if (r.k == QLatin1String(kCapital))
            continue;
        if (r.k == QLatin1String(kDrawings) || r.k == QLatin1String(kContributions))
            r.opening = Currency();
        else
            r.opening = r.dac == 1 ? r.opening - r.net : r.opening + r.net;
        (r.dac == 1 ? debit : credit) += r.opening;
    }
    for (Row& r : rows)
        if (r.k == QLatin1String(kCapital))
            r.opening = r.h.trimmed().isEmpty() && r.b.isEmpty() ? debit - credit : Currency();
    for (const Row& r : rows) {
        TIBSQL& u = c.sql(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=:V, KISHU_NUKI=:V"
                                         " WHERE SCODE='' AND KCODE=:K AND HCODE=:H AND BCODE=:B"));
        u.ParamByName(QStringLiteral("V")).SetAsCurrency(r.opening);
        u.ParamByName(QStringLiteral("K")).SetAsString(r.k);
        u.ParamByName(QStringLiteral("H")).SetAsString(r.h);
        u.ParamByName(QStringLiteral("B")).SetAsString(r.b);
        u.ExecQuery();
        u.Close();
    }
}

// The year before the template's, per income kind: the same business, but a
// journal of that year's own events and a register of that year's own
// figures. Its entries are the template's, changed where the year differs
// (matched by period, debit and credit account).
struct EarlierAsset {
    int Rec;               // the register's asset, owned during the year
    const char* Account;   // the balance-sheet account it is booked on
    int64_t Depreciation;  // the year's depreciation
};
struct EarlierChange {
    int Period;
    const char* Debit;
    const char* Credit;
    int64_t Amount;  // the year's amount; 0: no such entry in the year
};
struct EarlierYear {
    std::vector<EarlierChange> Changes;
    std::vector<TSampleEntry> Added;
    // Entries on sub-accounts, as the journal books them.
    std::vector<TSampleJournalEntry> AddedJournal;
    std::vector<EarlierAsset> Assets;
};

const EarlierYear& earlierYear(int kind)
{
    // General business. The printer and the software were bought in the
    // next year; the reception set (three-year lump sum) was bought in May,
    // paid privately like the workshop's costs. The opening stock is
    // written off into cost at the start, the closing stock is the next
    // year's opening merchandise; materials and work in progress were used
    // up by the year's end. A customer's account is settled within the year.
    // The consumption tax is expensed when paid (the last year's, in March),
    // not accrued at the year's end.
    // Depreciation: the display shelf's five-year remainder 4,999, the
    // register 20,000, the PC at 200 % (168,750 x 0.500) 84,375, the
    // workbench 150,000, the reception set 180,000 / 3.
    static const EarlierYear ippan{
        {
            {3, "1150", "1110", 0},
            {5, "1170", "1110", 0},
            {1, "5110", "1180", 45000},
            {16, "1180", "5310", 50000},
            {16, "1180", "5531", 0},
            {16, "1180", "5821", 0},
            {16, "6110", "2170", 0},
        },
        {{6, "1130", "2220", 180000}, {3, "6110", "1110", 45500}},
        {[] {
            TSampleJournalEntry e;
            e.Period = 10;
            e.Day = 15;
            e.Debit = QStringLiteral("1110");
            e.Credit = QStringLiteral("1160");
            e.CreditHojo = QStringLiteral("2");
            e.Amount = 50000;
            e.Text = QStringLiteral("売掛金回収 <卸>商事");
            return e;
        }()},
        {{1, "1150", 4999}, {2, "1150", 20000}, {3, "1150", 84375}, {5, "1130", 150000}, {6, "1130", 60000}},
    };
    // Real estate. The security camera was bought and the deposit received
    // in the next year; the December rent, collected in the next year, is
    // accrued.
    static const EarlierYear fudosan{
        {{7, "1131", "2220", 0}, {3, "1190", "2130", 0}},
        {{16, "1160", "4110", 50000}},
        {},
        {{1, "1131", 440000}, {2, "1131", 53460}},
    };
    // Agriculture. The mower was bought in the next year, packing material
    // in May instead; the opening produce is written off into cost at the
    // start, the closing produce is the next year's opening; the tax is
    // expensed when paid. The tractor at 200 % (1,960,784 x 0.286).
    static const EarlierYear nougyou{
        {
            {6, "1150", "1110", 0},
            {1, "5110", "1180", 120000},
            {16, "1180", "5310", 150000},
            {16, "6110", "2160", 0},
        },
        {{6, "6199", "1110", 30000}, {3, "6110", "1110", 30000}},
        {},
        {{1, "1150", 560784}, {2, "1150", 50000}, {3, "1150", 151200}},
    };
    switch (kind) {
    case kSampleIppan:
        return ippan;
    case kSampleFudosan:
        return fudosan;
    case kSampleNougyou:
        return nougyou;
    default:
        throw std::invalid_argument("no earlier year of income kind " + std::to_string(kind));
    }
}

// The earlier year's journal: the template's entries changed as the year
// differs; the depreciation entry (the settlement period's credit to an
// asset account of the register) is the year's register total of the account.
std::vector<TSampleJournalEntry> earlierJournal(int kind)
{
    const EarlierYear& y = earlierYear(kind);
    const auto same = [](const char* a, const char* b) { return std::string_view(a) == std::string_view(b); };
    std::vector<TSampleEntry> entries;
    std::vector<int> matched(y.Changes.size(), 0);
    for (TSampleEntry e : fnSampleOfficeBook(kind).Entries) {
        bool depreciation = false;
        int64_t registerTotal = 0;
        for (const EarlierAsset& a : y.Assets)
            if (e.period == 16 && same(e.credit, a.Account)) {
                depreciation = true;
                registerTotal += a.Depreciation;
            }
        if (depreciation)
            e.amount = registerTotal;
        for (std::size_t i = 0; i < y.Changes.size(); ++i) {
            const EarlierChange& c = y.Changes[i];
            if (c.Period == e.period && same(c.Debit, e.debit) && same(c.Credit, e.credit)) {
                e.amount = c.Amount;
                ++matched[i];
            }
        }
        if (e.amount != 0)
            entries.push_back(e);
    }
    // A change names exactly one entry of the template's book.
    for (std::size_t i = 0; i < matched.size(); ++i)
        if (matched[i] != 1)
            throw std::logic_error("an earlier-year change matches " + std::to_string(matched[i])
                                   + " entries of the template's book");
    entries.insert(entries.end(), y.Added.begin(), y.Added.end());
    std::vector<TSampleJournalEntry> journal = fnSampleOfficeJournal(kind, entries);
    journal.insert(journal.end(), y.AddedJournal.begin(), y.AddedJournal.end());
    return journal;
}

// Makes the template's data set that of the year before: its own journal
// (the template's is dropped with its period and tax totals), the register as it
// stood in that year (assets acquired later are not in it; each owned one
// opens at the next year's opening plus the year's depreciation, or at
// nothing when bought in the year, and closes at the next year's opening),
// then the openings that close into the template's.
void makeEarlierYear(TSampleSession& c, int kind, int year)
{
    for (const char* table : {"SIWAKE2", "SIWAKE", "KAMOKU_MS", "KAMOKU_TAX"}) {
        TIBSQL& d = c.sql(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        d.ExecQuery();
        d.Close();
    }
    {
        TSampleDataWriter w(c.database(), c.transaction());
        pcSampleOfficeJournal(w, kind, earlierJournal(kind), year);
        pcSampleBudgets(w);
    }
    // The branches' entry counts are those of the year's own journal (the
    // rows deleted above are not taken off by the journal's triggers).
    TIBSQL& counts = c.sql(QStringLiteral(
        "UPDATE SISETUMST S SET SIWAKECOUNT = (SELECT COUNT(*) FROM SIWAKE W WHERE W.SCODE = S.SCODE AND W.TAISHAKU = 1"
        " AND W.DELFLG = 0)"));
    counts.ExecQuery();
    counts.Close();
    earlierYearOpenings(c);

    TIBSQL& a = c.sql(QStringLiteral("DELETE FROM KS_SISAN WHERE SYUTODATE>:KIMATU"));
    a.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(TDateTime::encodeDate(year, 12, 31));
    a.ExecQuery();
    a.Close();
    QStringList owned;
    for (const EarlierAsset& asset : earlierYear(kind).Assets) {
        TIBSQL& u = c.sql(QStringLiteral(
            "UPDATE KS_SISAN SET MATUMISYOUKIN=KISYUMISYOUKIN, SYOUKINKEI=:D,"
            " KISYUMISYOUKIN=IIF(SYUTODATE>=:KISHU, 0, KISYUMISYOUKIN+:D) WHERE REC=:REC"));
        u.ParamByName(QStringLiteral("D")).SetAsCurrency(Currency::fromInt(asset.Depreciation));
        u.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(TDateTime::encodeDate(year, 1, 1));
        u.ParamByName(QStringLiteral("REC")).SetAsInteger(asset.Rec);
        u.ExecQuery();
        const int rows = u.RowsAffected();
        u.Close();
        if (rows != 1)
            throw std::runtime_error("the earlier year's asset " + std::to_string(asset.Rec) + " is not in the register");
        owned << QString::number(asset.Rec);
    }
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM KS_SISAN WHERE REC NOT IN (%1)").arg(owned.join(u','))) != 0)
        throw std::runtime_error("the register holds an asset without the earlier year's figures");
}

// A copy of the template data set with the client's definition row.
void makeDataSet(const Client& cl, const QString& templ, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!fnCopySampleFile(templ, part))
        throw std::runtime_error("cannot copy " + templ.toStdString());
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    try {
        TSampleSession c(part);
        const int templateYear = c.scalar(QStringLiteral("SELECT EXTRACT(YEAR FROM KISHU) FROM ACCDEF1 WHERE REC=1"));
        TIBSQL& q = c.sql(QStringLiteral(
            "UPDATE ACCDEF1 SET DATATYPE=:DATATYPE, SCODE1=:SCODE1, ENTTEXT=:ENTTEXT, SHOUGOU=:SHOUGOU, NENDO=:NENDO,"
            " KISHU=:KISHU, KIMATU=:KIMATU, KAISI=:KISHU, AO_YAGO=:SHOUGOU, AO_SIMEI=:SHOUGOU WHERE REC=1"));
        q.ParamByName(QStringLiteral("DATATYPE")).SetAsInteger(cl.DataType);
        // The client code and the list name live in the data set's own
        // definition row, as in every real data set: a refresh of the
        // catalogue reads them back from there.
        q.ParamByName(QStringLiteral("SCODE1")).SetAsString(QString::fromUtf8(cl.Code));
        q.ParamByName(QStringLiteral("ENTTEXT")).SetAsString(QString::fromUtf8(cl.Name).left(40));
        q.ParamByName(QStringLiteral("SHOUGOU")).SetAsString(QString::fromUtf8(cl.Name));
        q.ParamByName(QStringLiteral("NENDO")).SetAsInteger(cl.Nendo);
        q.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(TDateTime::encodeDate(cl.Year, 1, 1));
        q.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(TDateTime::encodeDate(cl.Year, 12, 31));
        q.ExecQuery();
        q.Close();
        if (cl.Year == templateYear - 1)
            makeEarlierYear(c, cl.Kind, cl.Year);
        else if (cl.Year != templateYear)
            throw std::invalid_argument("the sample office grows only the template's year and the one before");
        c.commit();
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("cannot place " + target.toStdString());
    }
}

// The live and total journal counts of a placed data set. A data set copied
// from the stock holds what its piece holds, so the counts are kept beside
// the piece (`stockCounts`, empty without a stock): counted from the first
// copy, and read from there by every later office. The file appears under its
// name only when complete; processes that count at once write the same.
void journalCounts(const QString& dataSet, const QString& stockCounts, int32_t& live, int32_t& total)
{
    if (!stockCounts.isEmpty()) {
        QFile f(stockCounts);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = f.readAll().split(' ');
            bool okLive = false, okTotal = false;
            if (parts.size() == 2) {
                live = parts[0].toInt(&okLive);
                total = parts[1].toInt(&okTotal);
            }
            if (okLive && okTotal)
                return;
        }
    }
    pcSampleJournalCounts(dataSet, live, total);
    if (stockCounts.isEmpty())
        return;
    const QString part = stockCounts + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    QFile f(part);
    if (f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(live) + ' ' + QByteArray::number(total)) > 0 && f.flush()) {
        f.close();
        if (QFile::rename(part, stockCounts))
            return;
    }
    QFile::remove(part);  // another process placed it, or the stock is read-only: counted here all the same
}

void writeInfo(const Client& cl, const QString& folder, const QString& dataSet, const QString& stockCounts)
{
    TDataInfomation info;
    info.SetAppType(nvatSA);
    TDataInfomationRec rec;
    rec.Status = nvdsNone;
    rec.DataListName = QString::fromUtf8(cl.Name);
    rec.Shougou = QString::fromUtf8(cl.Name);
    rec.Code = QString::fromUtf8(cl.Code);
    rec.DataKbn = cl.DataType;
    rec.CodeKbn = codeTypeOf(cl.Kind);
    rec.Nendo = cl.Nendo;
    rec.Kishu = QStringLiteral("%1/01/01").arg(cl.Year);
    rec.Kimatu = QStringLiteral("%1/12/31").arg(cl.Year);
    rec.VerMajor = 17;
    rec.VerText = QStringLiteral("17.0");
    if (!(cl.Flags & Damaged))
        journalCounts(dataSet, stockCounts, rec.Siwake, rec.TotalSiwake);
    if (cl.Flags & Locked) {
        rec.Status = nvdsLock;
        rec.OpCode = kGroup * 10000 + kOtherOperator;
        rec.OpName = QStringLiteral("鈴木 花子");
    }
    info.WriteIniFile(folder, QString(), rec);
}

void insertRow(TSampleSession& c, const QString& table, int place, int rec, const QString& path, const Client* cl)
{
    const QString where = table == QLatin1String("DATALIST_EX") ? QStringLiteral(" AND DATAPLACEREC=%1").arg(place) : QString();
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE GROUPID=%2 AND REC=%3%4").arg(table).arg(kGroup).arg(rec).arg(where)) > 0)
        return;
    const bool ex = table == QLatin1String("DATALIST_EX");
    TIBSQL& q = c.sql(QStringLiteral("INSERT INTO %1 (%2REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATACODE, DATATYPE, CODETYPE,"
                                     " NENDO, KISHU, KIMATU, DATALOCK, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, DATA_STATUS)"
                                     " VALUES (%3:REC, %4, :PASNAME, :NAME, :NAME, :CODE, :DATATYPE, :CODETYPE, :NENDO, :KISHU,"
                                     " :KIMATU, :DATALOCK, :MAJOR, 0, 0, :VERTEXT, :STATUS)")
                          .arg(table, ex ? QStringLiteral("DATAPLACEREC, ") : QString(),
                               ex ? QStringLiteral("%1, ").arg(place) : QString())
                          .arg(kGroup));
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
    q.ParamByName(QStringLiteral("PASNAME")).SetAsString(path);
    q.ParamByName(QStringLiteral("NAME")).SetAsString(cl ? QString::fromUtf8(cl->Name) : QString());
    q.ParamByName(QStringLiteral("CODE")).SetAsString(cl ? QString::fromUtf8(cl->Code) : QString());
    q.ParamByName(QStringLiteral("DATATYPE")).SetAsInteger(cl ? cl->DataType : 0);
    q.ParamByName(QStringLiteral("CODETYPE")).SetAsInteger(cl ? codeTypeOf(cl->Kind) : 0);
    q.ParamByName(QStringLiteral("NENDO")).SetAsInteger(cl ? cl->Nendo : 0);
    if (cl) {
        q.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(TDateTime::encodeDate(cl->Year, 1, 1));
        q.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(TDateTime::encodeDate(cl->Year, 12, 31));
    } else {
        q.ParamByName(QStringLiteral("KISHU")).Clear();
        q.ParamByName(QStringLiteral("KIMATU")).Clear();
    }
    q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(cl && (cl->Flags & Locked) ? kOtherOperator : 0);
    q.ParamByName(QStringLiteral("MAJOR")).SetAsInteger(cl ? 17 : 0);
    q.ParamByName(QStringLiteral("VERTEXT")).SetAsString(cl ? QStringLiteral("17.0") : QString());
    q.ParamByName(QStringLiteral("STATUS")).SetAsInteger(cl && (cl->Flags & Damaged) ? 1 : 0);
    q.ExecQuery();
    q.Close();
}

// Places the client's data set made from the template: from the stock when
// one is kept, named by the client and the template's content. Returns the
// path of the piece's journal counts in the stock (empty without a stock).
QString placeDataSet(const Client& cl, const QString& templ, const QString& target, const QString& sqlRoot,
                     QHash<QString, QString>& fingerprints)
{
    const auto make = [&](const QString& path) { makeDataSet(cl, templ, path); };
    const QString stock = fnSampleStockFolder(sqlRoot);
    if (stock.isEmpty()) {
        make(target);
        return QString();
    }
    if (!fingerprints.contains(templ))
        fingerprints.insert(templ, fnSampleFileFingerprint(templ));
    const QString name =
        QStringLiteral("grown-%1-%2-%3").arg(cl.Rec).arg(QString::fromUtf8(cl.Code), fingerprints.value(templ));
    pcPlaceSampleDatabase(sqlRoot, name, target, make);
    return QDir(stock).filePath(name + QStringLiteral(".counts"));
}

QString templateOf(const TSampleOffice& office, int kind)
{
    for (const TSampleOfficeDataSet& s : office.DataSets)
        if (s.Kind == kind)
            return s.DataSet;
    throw std::runtime_error("the office has no data set of income kind " + std::to_string(kind));
}

} // namespace

int pcGrowSampleOffice(const TSampleOffice& office, const QString& sqlRoot)
{
    ensureSearchTable(office, sqlRoot);
    const QString dataRoot = office.AppData + QStringLiteral("/data");
    const QString fileName = QFileInfo(office.DataSet).fileName();
    QHash<QString, QString> fingerprints;  // of the templates, by path

    int step = 0;
    const int steps = int(std::size(kClients));
    for (const Client& cl : kClients) {
        ++step;
        const QString folder = dataRoot + u'/' + folderName(cl.Rec);
        const QString target = folder + u'/' + fileName;
        if (QFileInfo::exists(target))
            continue;
        pcSampleProgress(QStringLiteral("client data set %1 of %2: %3 %4 (%5)")
                             .arg(step)
                             .arg(steps)
                             .arg(QString::fromUtf8(cl.Code), QString::fromUtf8(cl.Name), target));
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        QString stockCounts;
        if (cl.Flags & Damaged) {
            // Not a database at all: the page header is gone.
            QFile f(target);
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write " + target.toStdString());
            f.write(QByteArray(8192, '\0'));
        } else {
            stockCounts = placeDataSet(cl, templateOf(office, cl.Kind), target, sqlRoot, fingerprints);
        }
        writeInfo(cl, folder, target, stockCounts);
    }
    for (int rec : kEmptyRecs)
        QDir().mkpath(dataRoot + u'/' + folderName(rec));

    // The second data place (client/server installations show it) with one data set.
    const QString place2 = office.AppData + QStringLiteral("/data2");
    const Client second{1, "1101", "第二事務所 岡田 修", 1, 2, 2024, 1, None};
    const QString second0001 = place2 + QStringLiteral("/0001");
    if (!QFileInfo::exists(second0001 + u'/' + fileName)) {
        pcSampleProgress(QStringLiteral("second data place: %1").arg(second0001 + u'/' + fileName));
        QDir().mkpath(second0001);
        const QString stockCounts = placeDataSet(second, templateOf(office, 1), second0001 + u'/' + fileName, sqlRoot, fingerprints);
        writeInfo(second, second0001, second0001 + u'/' + fileName, stockCounts);
    }

    TSampleSession c(office.SystemDb);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=:OPCODE"),
                 QStringLiteral("OPCODE"), kOtherOperator) == 0) {
        TIBSQL& op = c.sql(QStringLiteral(
            "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, :OPCODE, :OPNAME, 9, 'sample')"));
        op.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(kOtherOperator);
        op.ParamByName(QStringLiteral("OPNAME")).SetAsString(QStringLiteral("鈴木 花子"));
        op.ExecQuery();
        op.Close();
    }
    for (const Client& cl : kClients)
        insertRow(c, QStringLiteral("DATALIST"), 0, cl.Rec, dataRoot + u'/' + folderName(cl.Rec), &cl);
    for (int rec : kEmptyRecs)
        insertRow(c, QStringLiteral("DATALIST"), 0, rec, dataRoot + u'/' + folderName(rec), nullptr);
    const bool places = c.scalar(QStringLiteral(
                            "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='DATAPLACEMAN'")) > 0;
    // The places are the full set the program seeds into an empty table (place
    // 0 the main data folder named after it, the others unnamed below it), with
    // place 1 named for the second data place. A table holding place 1 alone
    // has no main place: the program then seeds nothing and its place list
    // shows no current place.
    for (int rec = 0; places && rec < DataPlaceCount; ++rec) {
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN WHERE REC=:REC"), QStringLiteral("REC"), rec) > 0)
            continue;
        TIBSQL& p = c.sql(QStringLiteral("INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH) VALUES (:REC, :ORDERKBN, :NAME, :PATH)"));
        p.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
        p.ParamByName(QStringLiteral("ORDERKBN")).SetAsInteger(rec + 1);
        const QString name = rec == 0 ? platform::leftCodePoints(dataRoot, DataPlaceNameLength)
                             : rec == 1 ? QStringLiteral("第二事務所")
                                        : QString();
        p.ParamByName(QStringLiteral("NAME")).SetAsString(name);
        p.ParamByName(QStringLiteral("PATH"))
            .SetAsString(rec == 0 ? dataRoot : rec == 1 ? place2 : dataRoot + QStringLiteral("%1").arg(rec, 2, 10, QLatin1Char('0')));
        p.ExecQuery();
        p.Close();
    }
    insertRow(c, QStringLiteral("DATALIST_EX"), 1, 1, second0001, &second);
    // Rows made without a list name show the client's name, as the list's own refresh would name them.
    TIBSQL& names = c.sql(QStringLiteral(
        "UPDATE DATALIST SET ENTTEXT=SUBSTRING(SHOUGOU FROM 1 FOR 40) WHERE GROUPID=10000 AND ENTTEXT='' AND SHOUGOU<>''"));
    names.ExecQuery();
    names.Close();
    const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE GROUPID=10000"));
    c.commit();
    return rows;
}
