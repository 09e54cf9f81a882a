// The settings record's own restrictions (one department, a department
// group, one facility, a facility group) hold on the trial balance by
// settings record and on the monthly balances that complete it, with the
// common department "00" allocated and without. The figures are checked
// against sums the test takes itself over the journal rows (SIWAKE) and the
// earlier years' balances (KAKOZAN), with the stored ratios for the
// allocation: a department d gets its own rows and the ratio of d of the
// common department's rows, "00" keeps its own ratio of its rows.

#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSettingTukiZandaka.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <tuple>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

const QStringList Facilities{QStringLiteral("01"), QStringLiteral("02")};
const QStringList Departments{QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02")};

// The ratio (percent) of the common department's amounts each department
// takes, by facility; "00" keeps its own.
int ratioOf(const QString& s, const QString& b)
{
    static const std::map<QString, int> r{{"01|00", 20}, {"01|01", 30}, {"01|02", 50},
                                          {"02|00", 40}, {"02|01", 40}, {"02|02", 20}};
    return r.at(s + u'|' + b);
}

// Two branches that keep departments 00 (common), 01 and 02; facility groups
// F01 = {01} and FALL = {01, 02}; department groups D12 = {01, 02} and DALL
// = {00, 01, 02}. Accounts 1110 cash and 4110 sales; the journal books sales
// into cash in three periods in every branch and department, each with its
// own amounts, and one return; the previous year's sales sit in KAKOZAN.
class SettingRestrictions : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::make_unique<QTemporaryDir>();
        SystemDef.ROOT = m_root->path();
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.BUMON_KANRI = 2;  // departments by allocation
        AccInf.SITEN_KANRI = 1;
        AccInf.SIME = 99;
        AccInf.KISHU = AccInf.KISHU_A[0] = TDateTime::encodeDate(2026, 4, 1);
        AccInf.zKISHU = AccInf.KISHU_A[1] = TDateTime::encodeDate(2025, 4, 1);
        AccInf.zzKISHU = AccInf.KISHU_A[2] = TDateTime::encodeDate(2024, 4, 1);
        pcKGroupTable_Init(false);

        db = std::make_unique<TempDatabase>(DbKind::DataSet);
        fill(*db);
        trDat = std::make_unique<TIBTransaction>(&db->Database());
        trDat->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                    QStringLiteral("nowait")};
        trSS = std::make_unique<TIBTransaction>(&db->Database());
        trSS->Params = QStringList{QStringLiteral("concurrency"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDAT = &db->Database();
        link.IBTransactionDAT = trDat.get();
        link.IBTransactionDATSS = trSS.get();
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    void TearDown() override
    {
        scope.reset();
        trSS.reset();
        trDat.reset();
        db.reset();
        AccInf = TACCINF{};
    }

    // One journal entry through the journal's own writer, which adds it to
    // the period totals.
    static void entry(TempDatabase& d, const QString& s, const QString& b, int mnum, const char* debit,
                      const char* credit, qint64 amount)
    {
        d.Exec(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_INS (:HIZUKE, :MNUM, 0, 0, 0, 0, 0, :SCODE,"
                              " '', :LK, ' ', :B, '', '', '', 0, 0, 0, :V, 0, 0, 0,"
                              " '', :RK, ' ', :B, '', '', '', 0, 0, 0, :V, 0, 0, 0,"
                              " :V, 0, 0, 1, 0, 0, 0, '', 0, '',"
                              " 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 0)"),
               {{"HIZUKE", TDateTime::encodeDate(2026, 4 + mnum - 1, 10)},
                {"MNUM", mnum},
                {"SCODE", s},
                {"B", b},
                {"LK", debit},
                {"RK", credit},
                {"V", yen(amount)}});
    }

    static void fill(TempDatabase& d)
    {
        d.Exec(QStringLiteral("UPDATE ACCDEF1 SET SITEN=1, BUMON=2, KAISINO=1 WHERE REC=1"));
        d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", ""}, {"SNAME", "本社"}});
        d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", "01"}, {"SNAME", "東店"}});
        d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", "02"}, {"SNAME", "西店"}});
        for (const QString& b : Departments)
            d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", b}, {"BNAME", ""}});
        for (const QString& s : Facilities)
            for (const QString& b : Departments)
                d.Insert(QStringLiteral("SISETUBUM"), {{"SCODE", s}, {"BCODE", b}});
        for (const auto& [g, s] : {std::pair{"F01", "01"}, {"FALL", "01"}, {"FALL", "02"}})
            d.Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", g}, {"SCODE", s}});
        for (const auto& [g, b] : {std::pair{"D12", "01"}, {"D12", "02"}, {"DALL", "00"}, {"DALL", "01"}, {"DALL", "02"}})
            d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", g}, {"BCODE", b}});
        for (const auto& [k, g, name, dac, bp] : {std::tuple{"1110", "1100", "現金", 1, "B"},
                                                   std::tuple{"4110", "4100", "売上高", 3, "P"}}) {
            d.Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", k}, {"USERCODE", k}, {"GROUPM1", g}, {"GROUPM2", g},
                                                   {"KNAME", name}, {"DAC", dac}, {"BPFLG", bp}, {"USE", 1}});
            d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", k}, {"HCODE", " "}, {"HNAME", ""}});
        }
        int i = 0;
        for (const QString& s : Facilities)
            for (const QString& b : Departments) {
                ++i;
                for (const char* k : {"1110", "4110"}) {
                    nvtest::SqlParams sz{{"SCODE", s}, {"BCODE", b}, {"KCODE", k}, {"HCODE", " "}};
                    nvtest::SqlParams kz{{"NENDO", 1}, {"SCODE", s}, {"BCODE", b}, {"KCODE", k}, {"HCODE", " "}};
                    for (int p = 1; p <= 16; ++p) {
                        sz.emplace_back(QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0')), yen(ratioOf(s, b)));
                        kz.emplace_back(QStringLiteral("HAIBUN_%1").arg(p), yen(ratioOf(s, b)));
                    }
                    if (k[0] == '4') {
                        kz.emplace_back(QStringLiteral("KOMIZAN_2"), yen(i * 10000));
                        kz.emplace_back(QStringLiteral("NUKIZAN_2"), yen(i * 10000));
                    }
                    d.Insert(QStringLiteral("KAMOKU_SZ"), sz);
                    d.Insert(QStringLiteral("KAKOZAN"), kz);
                }
                for (const int m : {1, 2, 5})
                    entry(d, s, b, m, "1110", "4110", i * 1000 + m * 100);
            }
        entry(d, QStringLiteral("01"), QStringLiteral("00"), 5, "4110", "1110", 500);
    }

    // The account's movement in period p of the rows of one branch and
    // department, taken from the journal: debits less credits for a
    // debit-natured account, the other way round otherwise.
    qint64 journal(const QString& s, const QString& b, const char* k, int p)
    {
        if (m_journal.empty()) {
            TIBTransaction tr(&db->Database());
            tr.StartTransaction();
            TIBSQL q(&db->Database(), &tr);
            q.SQL.Add(QStringLiteral("SELECT SCODE, BCODE, KCODE, MNUM,"
                                     " CAST(SUM(IIF(TAISHAKU=1, NUK, -NUK)) AS BIGINT) AS V FROM SIWAKE"
                                     " WHERE DELFLG=0 GROUP BY SCODE, BCODE, KCODE, MNUM"));
            for (q.ExecQuery(); !q.Eof(); q.Next())
                m_journal[q.FieldByName(QStringLiteral("SCODE")).AsString() + u'|' + q.FieldByName(QStringLiteral("BCODE")).AsString()
                          + u'|' + q.FieldByName(QStringLiteral("KCODE")).AsString() + u'|'
                          + QString::number(q.FieldByName(QStringLiteral("MNUM")).AsInteger())] =
                    q.FieldByName(QStringLiteral("V")).AsInt64();
            q.Close();
            tr.Commit();
        }
        const auto i = m_journal.find(s + u'|' + b + u'|' + QLatin1String(k) + u'|' + QString::number(p));
        return i == m_journal.end() ? 0 : i->second * (k[0] == '1' ? 1 : -1);
    }
    // The previous year's sales of period 2 of one branch and department.
    qint64 previousYear(const QString& s, const QString& b)
    {
        return db->ScalarInt(QStringLiteral("SELECT CAST(SUM(KOMIZAN_2) AS BIGINT) FROM KAKOZAN"
                                            " WHERE NENDO=1 AND SCODE=:S AND BCODE=:B AND KCODE='4110'"),
                             {{"S", s}, {"B", b}});
    }

    // The figure of the branches and departments: their own, or with "00"
    // allocated (each department its own and its ratio of 00's, 00 its ratio
    // of its own).
    template <typename F>
    qint64 expected(const QStringList& fs, const QStringList& bs, bool allocate, F own)
    {
        qint64 sum = 0;
        for (const QString& s : fs)
            for (const QString& b : bs) {
                if (!allocate) {
                    sum += own(s, b);
                    continue;
                }
                if (b != u"00")
                    sum += own(s, b);
                const qint64 common = own(s, QStringLiteral("00")) * ratioOf(s, b);
                EXPECT_EQ(common % 100, 0) << "the fixture's amounts divide by the ratios";
                sum += common / 100;
            }
        return sum;
    }

    static const TBALANCE& account(const std::vector<TBALANCE>& bal, const char* k)
    {
        for (size_t i = 51; i < bal.size(); ++i)
            if (bal[i].KAMOKU.KCODE == QLatin1String(k))
                return bal[i];
        ADD_FAILURE() << "no row for " << k;
        static const TBALANCE none;
        return none;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::map<QString, qint64> m_journal;
};

struct Case {
    const char* what;
    const char* scode;
    int sgroup;
    const char* bcode;
    int bgroup;
    QStringList facilities, departments;  // what the record admits
};

TEST_F(SettingRestrictions, TheRecordsRestrictionsHoldWithAndWithoutAllocation)
{
    const QStringList all = Departments;
    const Case cases[] = {
        {"one department", "", 0, "02", 1, Facilities, {"02"}},
        {"the common department", "", 0, "00", 1, Facilities, {"00"}},
        {"a department group", "", 0, "D12", 0, Facilities, {"01", "02"}},
        {"one facility", "01", 1, "DALL", 0, {"01"}, all},
        {"a facility group", "F01", 0, "DALL", 0, {"01"}, all},
        {"a facility group of both", "FALL", 0, "DALL", 0, Facilities, all},
        {"one facility and one department", "02", 1, "01", 1, {"02"}, {"01"}},
        {"a facility group and no department", "F01", 0, "", 0, {"01"}, all},
    };
    for (const Case& c : cases)
        for (const int haifu : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << (haifu ? ", allocated" : ", not allocated"));
            std::vector<TBALANCE> bal(500);
            std::vector<TQSORT> sort(500);
            pcBalanceArray_Clear(bal, sort);
            TCalcSisanhyoSettingRec r;
            r.SCODE = QString::fromLatin1(c.scode);
            r.SGROUP = c.sgroup;
            r.BCODE = QString::fromLatin1(c.bcode);
            r.BGROUP = c.bgroup;
            r.BalanceType = 6;
            r.BumonHaifu = haifu;
            r.ZenkiZeiAtukai = -1;
            fnSettingSisanhyo_Calcu(bal, sort, r);
            pcSettingTukiZandaka_Calcu(bal, sort, r);

            for (const char* k : {"1110", "4110"}) {
                const TBALANCE& row = account(bal, k);
                qint64 end = 0;
                for (int p = 1; p <= 16; ++p) {
                    const qint64 e = expected(c.facilities, c.departments, haifu == 1,
                                              [&](const QString& s, const QString& b) { return journal(s, b, k, p); });
                    EXPECT_EQ(row.EZANDAKA[p], yen(e)) << k << " period " << p;
                    end += e;
                }
                EXPECT_NE(end, 0) << k;
                EXPECT_EQ(row.TZANDAKA[16], yen(end)) << k;
            }
            const qint64 before = expected(c.facilities, c.departments, haifu == 1,
                                           [&](const QString& s, const QString& b) { return previousYear(s, b); });
            EXPECT_EQ(account(bal, "4110").EZANDAKA[-14], yen(before)) << "the previous year's period 2";
        }
}

} // namespace
