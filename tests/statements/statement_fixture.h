#pragma once
// A small individual's data set for the fiscal year 2024 on the embedded
// engine, shared by the statement tests of the three income kinds: the
// statement lines of EXTERKS with one account each, opening balances and
// movements per period, the environment of one test, and helpers for the
// fixed-asset register. Each suite builds its own template database once.

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "statements/z5ComGenkaSyokyaku.h"
#include "statements/z5ComKojinKessansyo.h"

#include "platform/core/OffsetArray.h"
#include "platform/db/IBDatabase.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace s2test {

using nvtest::TempDatabase;

inline Currency Y(int64_t yen) { return Currency::fromInt(yen); }
inline TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

// One statement line with its account: group, line, side code, opening
// balance and movements (period, debit, credit).
struct LineDef {
    int rec;
    const char* group;
    int sub;
    const char* name;
    const char* kcode;
    int dac;
    int64_t opening;
    std::vector<std::tuple<int, int64_t, int64_t>> moves;
};

// The pieces of a statement line: the line of EXTERKS, its account (with the
// account's own sub-account row), the account's opening balance and one
// period's movement.
inline void Line(TempDatabase& d, int rec, const char* kgroup, int subrec, const char* name)
{
    d.Insert("EXTERKS", {{"REC", rec}, {"KGROUP", kgroup}, {"SUBREC", subrec}, {"KNAME1", name}});
}
inline void Account(TempDatabase& d, const char* kcode, const char* name, int dac, int ext)
{
    d.Insert("KAMOKUMST", {{"KCODE", kcode}, {"USERCODE", kcode}, {"GROUPM1", ""}, {"GROUPM2", ""}, {"KNAME", name},
                           {"DAC", dac}, {"USE", 1}, {"EXT1_KS", ext}});
    d.Insert("HOJOMST", {{"KCODE", kcode}, {"HCODE", " "}, {"HNAME", ""}});
}
inline void Opening(TempDatabase& d, const char* kcode, int64_t yen)
{
    d.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", kcode}, {"HCODE", " "}, {"KISHU_KOMI", Y(yen)},
                           {"KISHU_NUKI", Y(yen)}});
}
inline void Move(TempDatabase& d, const char* kcode, int mnum, int64_t kar, int64_t kas)
{
    d.Insert("KAMOKU_MS", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", kcode}, {"HCODE", " "}, {"MNUM", mnum},
                           {"KAR_NUK", Y(kar)}, {"KAS_NUK", Y(kas)}});
}

// Adds one more statement line with its account to an existing data set
// (for a line a single test needs), and removes it again.
inline void AddLine(TempDatabase& d, const LineDef& l)
{
    Line(d, l.rec, l.group, l.sub, l.name);
    Account(d, l.kcode, l.name, l.dac, l.rec);
    Opening(d, l.kcode, l.opening);
    for (const auto& [mnum, kar, kas] : l.moves)
        Move(d, l.kcode, mnum, kar, kas);
}

// The head office and the common department, then the lines.
inline void FillLines(TempDatabase& d, const std::vector<LineDef>& lines)
{
    d.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "本社"}});
    d.Insert("BUMONMST", {{"BCODE", ""}});
    for (const LineDef& l : lines)
        AddLine(d, l);
}
inline void RemoveLine(TempDatabase& d, const LineDef& l)
{
    const QString k = QString::fromLatin1(l.kcode);
    for (const char* t : {"KAMOKU_MS", "KAMOKU_SZ", "HOJOMST", "KAMOKUMST"})
        d.Exec(QStringLiteral("DELETE FROM %1 WHERE KCODE=:K").arg(QString::fromLatin1(t)), {{"K", k}});
    d.Exec("DELETE FROM EXTERKS WHERE REC=:R", {{"R", l.rec}});
}

// The environment of one test: AccInf of the fiscal year 2024, the data link
// on the suite's database with a read-committed and a snapshot transaction,
// log folders in a temporary directory, the built-in era table.
class StatementDb {
public:
    explicit StatementDb(TempDatabase* database, const std::vector<const char*>& tables,
                         const QString& shop = QStringLiteral("山田不動産"))
        : db(database)
    {
        savedAccInf = AccInf;
        savedSys = SystemDef;
        SystemDef.LOG = logDir.path();
        SystemDef.ROOT = logDir.path();
        SystemDef.KessansyoTegataSosai = 0;
        SystemDef.KingakuPlus = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.SIME = 99;
        AccInf.KISHU = D(2024, 1, 1);
        AccInf.KIMATU = D(2024, 12, 31);
        AccInf.KISHU_A[0] = AccInf.KISHU;
        AccInf.KIMATU_A[0] = AccInf.KIMATU;
        AccInf.SHOUGOU = shop;
        AccInf.AO_SIMEI = QStringLiteral("山田 一郎");
        AccInf.SCODE2 = QStringLiteral("0123");
        SetGengoTable();
        pcKGroupTable_Init(false);
        trDat = std::make_unique<TIBTransaction>(&db->Database());
        trDat->Params = QStringList{"read_committed", "rec_version", "nowait"};
        trSS = std::make_unique<TIBTransaction>(&db->Database());
        trSS->Params = QStringList{"concurrency", "nowait"};
        link = std::make_unique<TAccDbLinkScope>(
            TAccDbLink{nullptr, nullptr, &db->Database(), trDat.get(), trSS.get()});
        for (const char* t : tables)
            db->Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        db->Exec("UPDATE EXTERKS SET AO_KISHUZAN=0, AO_KIMATUZAN=0");
    }
    ~StatementDb()
    {
        link.reset();
        if (trDat->Active())
            trDat->Rollback();
        trSS.reset();
        trDat.reset();
        AccInf = savedAccInf;
        SystemDef = savedSys;
    }

    // One asset of the register with the year's depreciation total the
    // register holds; KANRI descends as REC rises, so the register order is
    // the reverse of REC.
    void Asset(int rec, int method, const QString& name, TDateTime acquired, int64_t cost, int life, int64_t bookValue,
               int64_t total)
    {
        db->Insert("KS_SISAN", {{"REC", rec}, {"KANRI", 1000 - rec}, {"MEISYOU", name}, {"GSHOUHOU", method},
                                {"SYUTODATE", acquired}, {"SYUTOKIN", Y(cost)}, {"KISYUMISYOUKIN", Y(bookValue)},
                                {"TAIYOUYY", life}, {"SYOUKINKEI", Y(total)}, {"SURYO", 1.0}});
    }
    // `n` straight-line assets of 1,000,000 with 600,000 left and a life of
    // 10 years: 100,000 each for the year.
    void Assets(int n)
    {
        for (int i = 1; i <= n; ++i)
            Asset(i, SyokyakuTeigaku, QStringLiteral("asset%1").arg(i), D(2020, 1, 1), 1000000, 10, 600000, 100000);
    }

    TempDatabase* db;
    QTemporaryDir logDir;
    TACCINF savedAccInf;
    TSystemDef savedSys;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> link;
};

// Distinct edge values for a write-back that must read back unchanged:
// amounts alternate in sign, every third lies beyond 2^31 yen, and each
// carries a fraction of a yen; numbers count up; a text fills its column to
// the last character with characters outside the basic plane and full-width
// signs.
class EdgeValues {
public:
    Currency Amount()
    {
        ++m_n;
        const int64_t raw = ((m_n % 3 == 0 ? 3000000000LL : 1000LL) + m_n) * 10000 + m_n % 10000;
        return Currency::fromRaw(m_n % 2 ? -raw : raw);
    }
    Currency Yen() { return Currency::fromInt(Amount().raw() / 10000); }
    int32_t Number() { return static_cast<int32_t>(++m_n % 1000); }
    QString Text(int codePoints)
    {
        QString t = QString::number(++m_n);
        for (int i = static_cast<int>(t.size()); i < codePoints; ++i)
            t += i % 2 ? QStringLiteral("\U00020BB7") : QStringLiteral("\uFF5E");
        return t;
    }

private:
    int64_t m_n = 0;
};

// The head of a hand-written statement with a stored date and every text at
// the length of its column; `trade` is the trade column the kind writes
// (AO_GYOUSHU, or AO_SHOKUGYO1 for real estate). Then the amounts of the two
// balance-sheet lines the suites give an EXTERKS row (cash, capital).
template <typename Rec>
void FillHandWritten(Rec& r, EdgeValues& e, QString TKessansyoHeadRec::*trade)
{
    r.Tegaki = 1;
    r.SakuseiHizukeOut = 1;
    r.SakuseiHizuke = D(2025, 3, 31);
    for (QString* t : {&r.ADD1, &r.ADD2, &r.AO_ADD1, &r.AO_ADD2, &r.AO_KANA, &r.AO_SIMEI, &(r.*trade), &r.AO_YAGO,
                       &r.AO_KANYU, &r.Zeirisi_ADD1, &r.Zeirisi_ADD2, &r.Zeirisi_SIMEI1, &r.Zeirisi_SIMEI2})
        *t = e.Text(100);
    for (QString* t : {&r.TEL, &r.AO_TEL, &r.Zeirisi_TEL})
        *t = e.Text(30);
    r.NouzeisyaNo = e.Text(20);
    r.BS_Sisan[1].Kingaku1 = e.Amount();
    r.BS_Sisan[1].Kingaku2 = e.Amount();
    r.BS_Fusai[23].Kingaku1 = e.Amount();
    r.BS_Fusai[23].Kingaku2 = e.Amount();
}

// Compares two one-based arrays row by row and names each row that differs.
template <typename T, int Lo, int Hi>
void ExpectSameRows(const platform::OffsetArray<T, Lo, Hi>& got, const platform::OffsetArray<T, Lo, Hi>& want,
                    const char* name)
{
    for (int i = Lo; i <= Hi; ++i)
        EXPECT_TRUE(got[i] == want[i]) << name << "[" << i << "]";
}

} // namespace s2test
