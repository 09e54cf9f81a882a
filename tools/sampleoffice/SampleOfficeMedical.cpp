/*
 * Builds the data set of a sample medical corporation and enters it in the office's catalogue.
 * pcCreateSampleMedicalDataSet creates the database from the scripts, adapts its schema and hands
 * it to fill, then adds the catalogue row; the database and the row are tested for separately, so
 * a repeated run makes up only what is absent. Within one transaction, fill writes the master
 * tables, the openings and then the journal with budgets and earlier years. The journal loop also
 * gathers the earlier years' profits, which the closing steps need to tie the three years
 * together, so that order must stay.
 */
#include "SampleOffice.h"
#include "SampleOfficeMedical.h"
#include "SampleOfficeStock.h"

#include "balance/uAccTlSchema.h"
#include "SampleOfficeData.h"

#include "common/z5AppInfo.h"
#include "platform/core/TDateTime.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <stdexcept>

namespace {

Currency Y(int64_t yen) { return Currency::fromInt(yen); }

// The position in the table matters as well as the values: the first facility becomes the
// operators' default, and the running number divides the monthly base amounts, so reordering the
// rows changes the figures and the voucher numbers. A null second department means that the first
// one carries the full amount.
struct Facility {
    const char* scode;
    const char* name;
    int jigyou;
    const char* depts[2];  // departments sharing the facility's figures (60 / 40)
};
const Facility facilities[] = {
    {"01", "さくら病院", 8, {"10", "20"}},
    {"02", "介護老人保健施設さくら", 4, {"30", nullptr}},
    {"03", "さくら訪問看護ステーション", 2, {"00", nullptr}},
};

// Summary lines of the medical chart (row, code, caption).
struct Line {
    int row;
    const char* code;
    const char* name;
};
const Line lines[] = {
    {1, "1190", "現金及び預金計"},   {2, "1290", "流動資産合計"},     {6, "1590", "有形固定資産合計"},
    {9, "1690", "固定資産合計"},     {11, "1900", "資産合計"},        {12, "2190", "流動負債合計"},
    {14, "2390", "負債合計"},        {18, "3180", "出資金合計"},      {19, "3390", "繰越利益剰余金"},
    {23, "3800", "純資産合計"},      {24, "3900", "負債純資産合計"},  {26, "4180", "医業収益合計"},
    {33, "5190", "給与費"},          {34, "5290", "材料費"},          {41, "5900", "医業費用合計"},
    {42, "6000", "医業利益"},        {45, "6500", "経常利益"},        {48, "7500", "税引前当期純利益"},
    {49, "7600", "当期純利益"},      {50, "7700", "繰越利益"},        {53, "7900", "次期繰越利益"},
};

// dac is 1 for the cash, building and cost accounts and 3 for payables, capital and revenue. bp
// separates balance-sheet accounts ("B") from profit-and-loss accounts ("P"); the later MERGE into
// KAKOZAN picks its rows by it. line must match the row of the account's group in layoutLines.
struct Account {
    const char* kcode;
    const char* name;
    const char* group;
    int dac;
    const char* bp;
    int line;  // A4/A3/statements line
};
const Account accounts[] = {
    {"1110", "現金", "1110", 1, "B", 1},       {"1120", "普通預金", "1120", 1, "B", 1},
    {"1510", "建物", "1510", 1, "B", 2},       {"2110", "買掛金", "2110", 3, "B", 3},
    {"3110", "出資金", "3110", 3, "B", 4},     {"4110", "入院診療収益", "4110", 3, "P", 5},
    {"5110", "給与費", "5110", 1, "P", 6},     {"5210", "医薬品費", "5210", 1, "P", 7},
};

// Period numbers of the twelve months.
int mnum(int month) { return month + (month - 1) / 3; }

void fill(TIBDatabase& db)
{
    // One transaction covers all the rows and is committed only at the end, so an exception on the
    // way leaves no partly committed books.
    TIBTransaction tr(&db);
    TSampleDataWriter w(db, tr);
    // This is an UPDATE, so the row REC=1 must already exist. The name, code, types and fiscal
    // dates are repeated in the catalogue row that pcCreateSampleMedicalDataSet inserts; change
    // both together.
    w.Exec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=3, CODETYPE=1, SCODE1='M-0001', ENTTEXT=:SHOUGOU, SHOUGOU=:SHOUGOU, NENDO=1, KISHU=:KISHU,"
                          " KIMATU=:KIMATU, KAISI=:KISHU, ZKISHU=:ZKISHU, ZZKISHU=:ZZKISHU, SIME=99, KAISINO=1, SERIAL=:SERIAL WHERE REC=1"),
           {{"SHOUGOU", "医療法人社団さくら会"},
            {"SERIAL", kSampleSerial},
            {"KISHU", TDateTime::encodeDate(2024, 4, 1)},
            {"KIMATU", TDateTime::encodeDate(2025, 3, 31)},
            {"ZKISHU", TDateTime::encodeDate(2023, 4, 1)},
            {"ZZKISHU", TDateTime::encodeDate(2022, 4, 1)}});
    // The corporation keeps its books by facility, and the office's
    // operators may use every facility, the hospital first.
    w.Exec(QStringLiteral("UPDATE ACCDEF1 SET SITEN=1 WHERE REC=1"));
    // BUMEX is 1 only where a second department exists, which here is the hospital alone.
    for (const Facility& f : facilities)
        w.Insert("SISETUMST", {{"SCODE", f.scode}, {"SNAME", f.name}, {"BUMEX", f.depts[1] ? 1 : 0}, {"TL_JIGYOU", f.jigyou}});
    for (const int op : {kSampleOperatorCode, kSampleSecondOperatorCode}) {
        // The operator code joins group and operator number: the group times 10000 plus the
        // number. The licence rows and the default facility must use the same code.
        const int code = kSampleOperatorGroup * 10000 + op;
        for (const Facility& f : facilities)
            w.Insert("OPLICENSE", {{"OPCODE", code}, {"SCODE", f.scode}});
        w.Insert("OPDEFSISETU", {{"OPCODE", code}, {"SCODE", facilities[0].scode}});
    }
    // The side lambda below reads this array again for the department names, so it has to outlive
    // the journal loop.
    const char* const depts[][2] = {{"00", "共通"}, {"10", "内科"}, {"20", "外科"}, {"30", "療養"}};
    for (const auto& d : depts)
        w.Insert("BUMONMST", {{"BCODE", d[0]}, {"BNAME", d[1]}});
    // The hospital also gets department 00, which its entry in facilities does not list: the
    // building, the payables and the capital open there, while its monthly entries go to 10 and
    // 20.
    for (const auto& sb : {std::pair{"01", "00"}, {"01", "10"}, {"01", "20"}, {"02", "30"}, {"03", "00"}})
        w.Insert("SISETUBUM", {{"SCODE", sb.first}, {"BCODE", sb.second}});
    w.Insert("SISETUGROUPLIST", {{"GCODE", "IRYO"}, {"SCODE", "01"}});
    w.Insert("SISETUGROUPLIST", {{"GCODE", "KAIGO"}, {"SCODE", "02"}});
    w.Insert("SISETUGROUPLIST", {{"GCODE", "KAIGO"}, {"SCODE", "03"}});
    w.Insert("GROUPLIST", {{"GCODE", "SINRYO"}, {"BCODE", "10"}});
    w.Insert("GROUPLIST", {{"GCODE", "SINRYO"}, {"BCODE", "20"}});
    for (const Line& l : lines)
        w.Insert("ACCTOTALNAME", {{"KGROUP", l.code}, {"ARRAYNUM", l.row}, {"PLUSNAME", l.name}, {"MINUSNAME", l.name},
                                  {"TL_JIGYOU", 31}, {"KESKUBUN", 0}});
    // The position in this list plus one is the row number that Account::line refers to: group
    // 1100 is row 1 and takes accounts 1110 and 1120, group 5200 is row 7 and takes 5210. A new
    // row needs the loop bound raised too.
    const char* const layoutLines[][2] = {{"1100", "1"}, {"1500", "1"}, {"2100", "1"}, {"3100", "1"},
                                          {"4100", "1"}, {"5100", "1"}, {"5200", "1"}};
    for (int i = 0; i < 7; ++i)
        for (const char* t : {"EXTERA4", "EXTERA3", "EXTERKS"})
            w.Insert(t, {{"REC", i + 1}, {"KGROUP", layoutLines[i][0]}, {"SUBREC", 1}, {"KNAME1", ""}});
    // Medical services are outside the tax the journal computes here.
    for (const auto& [code, name] : {std::pair{810, "不課税"}, std::pair{910, "対象外"}})
        w.Insert("TAXMST", {{"TAX_CODE", code}, {"TAX_REC", code}, {"TAX_GNAM", "対象外"}, {"TAX_NAME", name}});
    for (const Account& a : accounts) {
        w.Insert("KAMOKUMST", {{"KCODE", a.kcode}, {"USERCODE", a.kcode}, {"KNAME", a.name}, {"GROUPM1", a.group},
                               {"GROUPM2", a.group}, {"GROUPR1", a.group}, {"GROUPR2", a.group}, {"GROUPM3", a.group},
                               {"DAC", a.dac}, {"BPFLG", a.bp}, {"USE", 1}, {"EXT1_A4", a.line}, {"EXT1_A3", a.line},
                               {"EXT1_KS", a.line}, {"TAX_LCODE", 910}, {"TAX_RCODE", 910}});
        // The blank sub-account row stands for bookings without a sub-account; the openings,
        // budgets and earlier years use the same single space as HCODE. Account 1120 gets its two
        // banks in addition.
        w.Insert("HOJOMST", {{"KCODE", a.kcode}, {"HCODE", " "}, {"HNAME", ""}});
    }
    w.Insert("HOJOMST", {{"KCODE", "1120"}, {"HCODE", "01"}, {"HNAME", "さくら信用金庫"}});
    w.Insert("HOJOMST", {{"KCODE", "1120"}, {"HCODE", "02"}, {"HNAME", "中央銀行"}});

    // Openings (balanced: assets 61,000,000 = payables 3,000,000 + capital
    // 58,000,000), by facility and department.
    struct Opening {
        const char *s, *b, *k, *h;
        int64_t v;
    };
    const Opening openings[] = {
        {"01", "10", "1110", " ", 2000000},  {"01", "10", "1120", "01", 12000000}, {"01", "20", "1120", "02", 6000000},
        {"02", "30", "1120", "01", 5000000}, {"03", "00", "1110", " ", 1000000},   {"01", "00", "1510", " ", 35000000},
        {"01", "00", "2110", " ", 3000000},  {"01", "00", "3110", " ", 58000000},
    };
    for (const Opening& o : openings)
        w.Insert("KAMOKU_SZ", {{"SCODE", o.s}, {"BCODE", o.b}, {"KCODE", o.k}, {"HCODE", o.h}, {"KISHU_KOMI", Y(o.v)},
                               {"KISHU_NUKI", Y(o.v)}});
    // Every account the journal touches has an opening row in each scope it
    // is booked in.
    for (const Facility& f : facilities)
        for (const char* d : f.depts) {
            if (!d)
                continue;
            // Only the key columns are named, so a row that already has an opening keeps its
            // amount. The rows are also needed later: raiseOpening is a plain UPDATE and would
            // change nothing for the cash of facility 01, department 20, which has no entry in
            // openings.
            for (const char* k : {"1110", "4110", "5110", "5210", "2110"})
                w.Exec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, BCODE, KCODE, HCODE) VALUES (:S, :B, :K, ' ')"
                                      " MATCHING (SCODE, BCODE, KCODE, HCODE)"),
                       {{"S", f.scode}, {"B", d}, {"K", k}});
        }

    // The year's journal, written entry by entry (the period totals are its
    // sums): each month revenue into cash, salaries and medicines paid,
    // medicines bought on account and paid. The budgets ride on the period
    // totals. Earlier years: the same books at 95 % and 90 %.
    auto side = [&depts](const char* k, const char* bcode) {
        TSampleEntrySide s;
        for (const Account& a : accounts)
            if (QLatin1String(a.kcode) == QLatin1String(k)) {
                s.kgroup = QString::fromLatin1(a.group);
                s.kname = QString::fromUtf8(a.name);
            }
        s.kcode = QString::fromLatin1(k);
        s.bcode = QString::fromLatin1(bcode);
        // The department's name, as the entry writer gives every entry.
        for (const auto& d : depts)
            if (QLatin1String(d[0]) == QLatin1String(bcode))
                s.bname = QString::fromUtf8(d[1]);
        return s;
    };
    // Vouchers are numbered as the office enters them: month by month, in
    // each month the facilities and departments in order.
    constexpr int kScopes = 4;           // facility and department pairs
    // Both constants must agree with the loops below. With a fifth pair, its vouchers in month 1
    // would take the numbers of the first pair in month 2.
    constexpr int kEntriesPerMonth = 4;  // of each pair
    int scope = -1;
    int fi = 0;
    // The earlier years' profit of each facility and department (cash), by year.
    std::map<std::pair<QString, QString>, int64_t> profit[3];
    for (const Facility& f : facilities) {
        ++fi;
        for (int di = 0; di < 2 && f.depts[di]; ++di) {
            ++scope;
            const int share = f.depts[1] ? (di == 0 ? 60 : 40) : 100;
            // Integer arithmetic that multiplies before dividing. For department 10 in month 1,
            // revenue is 9,010,000 * 60 / 100 = 5,406,000, salaries are 2,880,000 and medicines
            // 901,200.
            auto part = [&](int64_t v) { return v * share / 100; };
            for (int month = 1; month <= 12; ++month) {
                const int m = mnum(month);
                const int64_t rev = part(9000000 / fi + month * 10000);
                const int64_t sal = part(4800000 / fi);
                const int64_t med = part(1500000 / fi + month * 2000);
                // Fiscal month 1 is April 2024.
                const TDateTime date = TDateTime::encodeDate(month <= 9 ? 2024 : 2025, (month + 2) % 12 + 1, 25);
                int nth = 0;
                auto entry = [&](const char* debit, const char* credit, int64_t amount, const char* text) {
                    // Month 1 of the first pair gets vouchers 1 to 4; month 2 of the second pair
                    // gets (4 + 1) * 4 + 1 = 21 to 24. nth restarts each month, and the year ends
                    // at 192.
                    const int dnum = ((month - 1) * kScopes + scope) * kEntriesPerMonth + ++nth;
                    TSampleEntrySide L = side(debit, f.depts[di]);
                    TSampleEntrySide R = side(credit, f.depts[di]);
                    // Both sides carry the same amount, which keeps the entry balanced, and nuk
                    // equals the full amount because no tax is split off.
                    L.nuk = R.nuk = Y(amount);
                    pcSampleEntry(w, {date, m, 0, dnum, QString::fromLatin1(f.scode), Y(amount), 0, 2,
                                      QString::fromUtf8(text)},
                                  L, R);
                };
                entry("1110", "4110", rev, "診療収入");
                entry("5110", "1110", sal, "給与支払");
                entry("5210", "2110", med, "医薬品仕入");
                // Pays exactly what was just bought, so payables end each month where they began
                // and the whole profit ends up in cash. The earlier years rely on this: they get
                // no movement for 2110.
                entry("2110", "1110", med, "買掛金支払");
                // Updates only the three budget columns where the period row exists already,
                // leaving its totals alone. The second and third budgets are 102 % and 98 % of the
                // first.
                auto budget = [&](const char* k, int64_t v) {
                    w.Exec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, BYOSAN, BYOSAN2,"
                                          " BYOSAN3) VALUES (:S, :B, :K, ' ', :M, :Y1, :Y2, :Y3)"
                                          " MATCHING (SCODE, BCODE, KCODE, HCODE, MNUM)"),
                           {{"S", f.scode}, {"B", f.depts[di]}, {"K", k}, {"M", m}, {"Y1", Y(v)},
                            {"Y2", Y(v * 102 / 100)}, {"Y3", Y(v * 98 / 100)}});
                };
                budget("1110", 0);
                // The budget leaves out the monthly growth, so actual figures differ slightly:
                // department 10 has 5,400,000 budgeted against 5,406,000 booked in month 1.
                budget("4110", part(9000000 / fi));
                budget("5110", sal);
                budget("5210", part(1500000 / fi));
                budget("2110", 0);
                for (int nendo = 1; nendo <= 2; ++nendo) {
                    const int pct = nendo == 1 ? 95 : 90;
                    // The period is part of the column name, which a parameter cannot supply, so
                    // it is put into the text. The first month creates the row and later months
                    // fill further columns of it.
                    auto kz = [&](const char* k, int64_t v) {
                        w.Exec(QStringLiteral("UPDATE OR INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, HCODE, KOMIZAN_%1,"
                                              " NUKIZAN_%1) VALUES (:N, :S, :B, :K, ' ', :V, :V)"
                                              " MATCHING (NENDO, SCODE, BCODE, KCODE, HCODE)")
                                   .arg(m),
                               {{"N", nendo}, {"S", f.scode}, {"B", f.depts[di]}, {"K", k}, {"V", Y(v * pct / 100)}});
                    };
                    kz("1110", rev - sal - med);
                    // Uses the same expression and rounding as the cash movement just stored, so
                    // the sum equals the year's cash change to the yen. The closing steps depend
                    // on that.
                    profit[nendo][{QString::fromLatin1(f.scode), QString::fromLatin1(f.depts[di])}] +=
                        (rev - sal - med) * pct / 100;
                    kz("4110", rev);
                    kz("5110", sal);
                    kz("5210", med);
                }
            }
        }
    }
    // The earlier years close onto this year's openings: each year's profit
    // stayed in the cash of its facility and department and went into the
    // capital at the year's end. So this year opens with both; every
    // balance-sheet row opens the earlier years with this year's opening, the
    // cash and the capital less the profits of that year and the years after.
    const QString cash = QStringLiteral("SCODE=:S AND BCODE=:B AND KCODE='1110' AND HCODE=' '");
    const QString capital = QStringLiteral("SCODE='01' AND BCODE='00' AND KCODE='3110' AND HCODE=' '");
    // Adds to the existing opening, so it must run once per year and scope. The row condition
    // decides which parameters are needed: cash takes S and B, capital only V.
    auto raiseOpening = [&](const QString& row, TSampleRow params) {
        w.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=KISHU_KOMI+:V, KISHU_NUKI=KISHU_NUKI+:V WHERE ") + row,
               params);
    };
    auto lowerEarlier = [&](int nendo, const QString& row, TSampleRow params) {
        params.emplace_back("N", nendo);
        w.Exec(QStringLiteral("UPDATE KAKOZAN SET KISHU=KISHU-:V WHERE NENDO=:N AND ") + row, params);
    };
    int64_t total[3] = {0, 0, 0};
    for (int nendo = 1; nendo <= 2; ++nendo)
        for (const auto& [scope, v] : profit[nendo]) {
            total[nendo] += v;
            raiseOpening(cash, {{"S", scope.first}, {"B", scope.second}, {"V", Y(v)}});
        }
    raiseOpening(capital, {{"V", Y(total[1] + total[2])}});
    // Must run after the openings are raised and before the earlier years are lowered. It copies
    // this year's opening into both earlier years and creates the rows the journal loop did not,
    // such as banks and capital; without them lowerEarlier would find nothing to update.
    w.Exec(QStringLiteral(
        "MERGE INTO KAKOZAN T"
        " USING (SELECT N.NENDO, Z.SCODE, Z.BCODE, Z.KCODE, Z.HCODE, Z.KISHU_KOMI FROM KAMOKU_SZ Z"
        "   JOIN KAMOKUMST K ON (K.KCODE = Z.KCODE)"
        "   CROSS JOIN (SELECT 1 AS NENDO FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) N"
        "   WHERE K.BPFLG = 'B') S"
        " ON (T.NENDO = S.NENDO AND T.SCODE = S.SCODE AND T.BCODE = S.BCODE AND T.KCODE = S.KCODE AND T.HCODE = S.HCODE)"
        " WHEN MATCHED THEN UPDATE SET KISHU = S.KISHU_KOMI"
        " WHEN NOT MATCHED THEN INSERT (NENDO, SCODE, BCODE, KCODE, HCODE, KISHU)"
        "   VALUES (S.NENDO, S.SCODE, S.BCODE, S.KCODE, S.HCODE, S.KISHU_KOMI)"));
    // Department 10 of the hospital earned 18,823,680 last year and 17,832,960 the year before.
    // Its cash of 2,000,000 was raised to 38,656,640; last year therefore opens at 19,832,960 and
    // the year before at 2,000,000, and each opening plus that year's profit gives the next one.
    for (const auto& [scope, v] : profit[1]) {
        lowerEarlier(1, cash, {{"S", scope.first}, {"B", scope.second}, {"V", Y(v)}});
        lowerEarlier(2, cash, {{"S", scope.first}, {"B", scope.second}, {"V", Y(v + profit[2][scope])}});
    }
    lowerEarlier(1, capital, {{"V", Y(total[1])}});
    lowerEarlier(2, capital, {{"V", Y(total[1] + total[2])}});
    w.Exec(QStringLiteral("EXECUTE PROCEDURE INIT_GENERATOR"));
    w.Commit();
}

} // namespace

// Returns the path of the database file whether it was just created or already there. An existing
// file is not refilled, so changes to fill show only after the file is removed.
QString pcCreateSampleMedicalDataSet(const TSampleOffice& office, const QString& sqlRoot)
{
    const QString folder = office.AppData + QStringLiteral("/data/0101");
    const QString file = folder + u'/' + (AppInfo.DataFile.isEmpty() ? QStringLiteral("fmacc2.fdb") : AppInfo.DataFile);
    if (!QFileInfo::exists(file)) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        pcSampleProgress(QStringLiteral("medical corporation data set: %1").arg(file));
        // The builder works on the path it is handed, not on the final file name, so creation,
        // connection and cleanup must all use path.
        pcPlaceSampleDatabase(sqlRoot, QStringLiteral("medical"), file, [&](const QString& path) {
            platform::DbCreateOptions o;
            o.databaseName = fnSampleAttachName(path);
            o.userName = SampleServer().User;
            o.password = SampleServer().Password;
            o.kind = platform::DbKind::DataSet;
            o.sqlRoot = sqlRoot;
            platform::CreateDatabaseFromScripts(o);
            try {
                TIBDatabase db;
                db.DatabaseName = fnSampleAttachName(path);
                db.Params = fnSampleConnectParams();
                db.Open();
                // Comes before fill, which writes its rows into the schema as this step leaves it.
                pcApplyMedicalSchemaVariant(db, sqlRoot);
                fill(db);
                db.Close();
            } catch (...) {
                // The connection object belongs to the try block and is already destroyed here, so
                // the partly filled file is removed after that; the exception then goes on to the
                // caller.
                QFile::remove(path);
                throw;
            }
        });
    }

    TSampleSession sys(office.SystemDb);
    // The folder text is the key of this test, so it must be built the same way on each run, or a
    // second row would be added for the same data set.
    if (sys.scalar(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE PASNAME=:PASNAME"), QStringLiteral("PASNAME"), folder) == 0) {
        // The aggregate returns one row even from an empty DATALIST, so the insert works there too
        // and gives REC 1; otherwise the new number follows the highest one.
        TIBSQL& dl = sys.sql(QStringLiteral(
            "INSERT INTO DATALIST (REC, GROUPID, PASNAME, SHOUGOU, DATACODE, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU,"
            " VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT) SELECT COALESCE(MAX(REC), 0) + 1, 10000, :PASNAME,"
            " :SHOUGOU, 'M-0001', 3, 1, 1, :KISHU, :KIMATU, 17, 0, 0, '17.0' FROM DATALIST"));
        dl.ParamByName(QStringLiteral("PASNAME")).SetAsString(folder);
        dl.ParamByName(QStringLiteral("SHOUGOU")).SetAsString(QStringLiteral("医療法人社団さくら会"));
        dl.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(TDateTime::encodeDate(2024, 4, 1));
        dl.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(TDateTime::encodeDate(2025, 3, 31));
        dl.ExecQuery();
    }
    sys.commit();
    return file;
}
