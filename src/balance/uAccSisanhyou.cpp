// The trial-balance engine for standard data and its row readers.

#include "balance/uAccSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSettingSisanhyo.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>

namespace {

const QString Hidden = QSortEmptyKey;

bool isDebitSide(int32_t dac) { return dac == 1 || dac == 4; }

QString two(int32_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Column names built once.
struct ColumnNames {
    std::array<QString, 17> kar, kas;   // 1..16
    std::array<QString, 16> zanm;       // 0..15
    std::array<QString, 15> zanp;       // 1..14
    ColumnNames()
    {
        for (int n = 1; n <= 16; ++n) {
            kar[static_cast<size_t>(n)] = QStringLiteral("KAR") + two(n);
            kas[static_cast<size_t>(n)] = QStringLiteral("KAS") + two(n);
        }
        for (int k = 0; k <= 15; ++k)
            zanm[static_cast<size_t>(k)] = QStringLiteral("ZANM") + two(k);
        for (int k = 1; k <= 14; ++k)
            zanp[static_cast<size_t>(k)] = QStringLiteral("ZANP") + two(k);
    }
};
const ColumnNames& cols()
{
    static const ColumnNames c;
    return c;
}

// The row named by word N of the row table.
int32_t w(int n) { return KGroupRowTbl.at(static_cast<size_t>(n)); }

struct AmountColumns {
    int kaisizan = -1;
    std::array<int, 17> kar{}, kas{};
};

// The engine's arguments and working objects of one call.
struct Ctx {
    std::vector<TBALANCE>& Bal;
    std::vector<TQSORT>& Sort;
    QString SCODE, BCODE;
    int32_t ZeiKbn, BalanceType, PaperKbn, YousikiKbn, Haifu, ZenkiZeiAtukai;
    TIBSQL& q;
    QStringList bumonList;
    // Positions of the amount columns in the open result, looked up once per
    // result rather than by name for every record (a missing column still
    // fails as a lookup by name does). Cleared whenever a result is opened.
    AmountColumns amount{};
    bool amountKnown = false;

    const AmountColumns& amountColumns()
    {
        if (amountKnown)
            return amount;
        const ColumnNames& n = cols();
        auto index = [this](const QString& name) {
            const int i = q.FieldIndex(name);
            if (i < 0)
                q.FieldByName(name);  // reports the missing column
            return i;
        };
        amount.kaisizan = index(QStringLiteral("KAISIZAN"));
        for (size_t i = 1; i <= 16; ++i) {
            amount.kar[i] = index(n.kar[i]);
            amount.kas[i] = index(n.kas[i]);
        }
        amountKnown = true;
        return amount;
    }

    TBALANCE& row(int32_t r)
    {
        if (r < 0)
            throw std::out_of_range("balance row below 0");
        return Bal.at(static_cast<size_t>(r));
    }
    TQSORT& sort(int32_t r)
    {
        if (r < 0)
            throw std::out_of_range("sort entry below 0");
        return Sort.at(static_cast<size_t>(r));
    }
};

void runQuery(TIBSQL& q)
{
    if (!q.Prepared())
        q.Prepare();
    q.ExecQuery();
}

void setSql(TIBSQL& q, const QString& text)
{
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(text);
}

// Summary lines of the standard chart.
void pcSisanhyoGokei_Read(Ctx& c, bool bumon)
{
    setSql(c.q, QStringLiteral("SELECT * FROM ACCTOTALNAME ORDER BY KGROUP "));
    runQuery(c.q);
    static const std::array<int, 20> bracket{5, 9, 10, 12, 13, 14, 23, 24, 25, 28, 30, 31, 32, 33, 37, 39, 40, 42, 43, 46};
    for (; !c.q.Eof(); c.q.Next()) {
        const int32_t i = c.q.FieldByName(QStringLiteral("ARRAYNUM")).AsInteger();
        const QString kgroup = c.q.FieldByName(QStringLiteral("KGROUP")).AsString();
        TBALANCE& b = c.row(i);
        b.KAMOKU.GROUPM1 = kgroup;
        b.KAMOKU.GROUPM2 = kgroup;
        b.KAMOKU.KCODE.clear();
        b.KAMOKU.KNAME = c.q.FieldByName(QStringLiteral("PLUSNAME")).AsString();
        if ((c.BalanceType == 10 || c.BalanceType == 30)
            && c.q.FieldByName(QStringLiteral("KESSAN_USE")).AsInteger() == 1) {
            const QString t = c.q.FieldByName(QStringLiteral("KESSAN_TEXT")).AsString();
            if (std::find(bracket.begin(), bracket.end(), i) != bracket.end())
                b.KAMOKU.KNAME = QStringLiteral("【") + t + QStringLiteral("】");
            else if (i == 6 || i == 7 || i == 8)
                b.KAMOKU.KNAME = QStringLiteral("（") + t + QStringLiteral("）");
            else if (i == 19 || i == 22)
                b.KAMOKU.KNAME = t;
        }
        const int32_t kes = c.q.FieldByName(QStringLiteral("KESKUBUN")).AsInteger();
        if (kes == 0 || kes == c.YousikiKbn) {
            b.KAMOKU.BPFLG = kgroup < QStringLiteral("4000") ? QStringLiteral("B") : QStringLiteral("P");
            c.sort(i).Key = kgroup;
            c.sort(i).Rec = i;
        }
    }
    c.q.Close();

    c.row(w(69)).KAMOKU.KNAME = c.row(w(81)).KAMOKU.KNAME;
    auto hide = [&](int32_t r, bool name) {
        c.sort(r).Key = Hidden;
        c.row(r).KAMOKU.GROUPM1.clear();
        c.row(r).KAMOKU.GROUPM2.clear();
        if (name)
            c.row(r).KAMOKU.KNAME.clear();
    };
    if (c.YousikiKbn == 1) {
        hide(w(7), false);
        hide(w(9), false);
        hide(w(5), false);
    } else {
        hide(47, false);
    }
    if (bumon) {
        setSql(c.q, QStringLiteral("SELECT BUMON FROM ACCDEF1 WHERE REC=1"));
        runQuery(c.q);
        const bool hideBs = !c.q.Eof() && c.q.FieldByName(QStringLiteral("BUMON")).AsInteger() == 1;
        c.q.Close();
        if (hideBs) {
            for (int32_t r = w(2); r <= w(57); ++r)
                hide(r, true);
            for (int32_t r = w(103); r <= w(110); ++r)
                hide(r, true);
        }
    }
}

// The departments of the department group BCODE, in result order.
void pcGroupBumon_Read(Ctx& c)
{
    c.bumonList.clear();
    setSql(c.q, QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"));
    c.q.ParamByName(QStringLiteral("GCODE")).SetAsString(c.BCODE);
    runQuery(c.q);
    for (; !c.q.Eof(); c.q.Next())
        c.bumonList << c.q.FieldByName(QStringLiteral("BCODE")).AsString();
    c.q.Close();
}

QString moveIndividualGroup(int32_t codeType, QString g, int32_t mstrec)
{
    // The same moves as the settings-record trial balance (code types 1 and
    // 3 share the general chart's line numbers).
    if (codeType == 1 || codeType == 3) {
        if (g == u"4100" && mstrec > 97) g = QStringLiteral("7100");
        if (g == u"6100" && mstrec > 97) g = QStringLiteral("7200");
        if (g == u"7100" && mstrec < 98) g = QStringLiteral("4100");
        if (g == u"7200" && mstrec < 98) g = QStringLiteral("6100");
    } else if (codeType == 2) {
        if (g == u"6100" && mstrec > 63) g = QStringLiteral("7200");
        if (g == u"7200" && mstrec < 64) g = QStringLiteral("6100");
    } else if (codeType == 4) {
        if (g == u"4100" && mstrec > 78) g = QStringLiteral("7100");
        if (g == u"6100" && mstrec > 78) g = QStringLiteral("7200");
        if (g == u"7100" && mstrec < 79) g = QStringLiteral("4100");
        if (g == u"7200" && mstrec < 79) g = QStringLiteral("6100");
    }
    return g;
}

// The amounts of one procedure record: the opening and the debit and credit
// totals of periods 1..16.
struct RecordAmounts {
    Currency opening;
    std::array<Currency, 17> kar{}, kas{};
};

RecordAmounts readAmounts(Ctx& c)
{
    TIBSQL& q = c.q;
    const AmountColumns& n = c.amountColumns();
    RecordAmounts a;
    a.opening = q.Fields(n.kaisizan).AsCurrency();
    for (size_t i = 1; i <= 16; ++i) {
        a.kar[i] = q.Fields(n.kar[i]).AsCurrency();
        a.kas[i] = q.Fields(n.kas[i]).AsCurrency();
    }
    return a;
}

// Adds a record's amounts into a row's or an entry's fields and derives
// movements and balances by the side `dac`.
template <typename R>
void addAmounts(R& r, const RecordAmounts& a, int32_t dac)
{
    r.KAISIZAN += a.opening;
    r.TOUKI_KISHU = r.KAISIZAN;
    r.KAISIZAN_A[0] = r.KAISIZAN;
    for (int i = 1; i <= 16; ++i) {
        r.KARSUM[i] += a.kar[static_cast<size_t>(i)];
        r.KASSUM[i] += a.kas[static_cast<size_t>(i)];
    }
    r.EZANDAKA[0] = r.KAISIZAN;
    r.TZANDAKA[0] = r.KAISIZAN;
    for (int i = 1; i <= 16; ++i) {
        r.EZANDAKA[i] = isDebitSide(dac) ? r.KARSUM[i] - r.KASSUM[i] : r.KASSUM[i] - r.KARSUM[i];
        r.TZANDAKA[i] = r.TZANDAKA[i - 1] + r.EZANDAKA[i];
    }
}

// Adds the amounts of the current record.
template <typename R>
void addAmounts(R& r, Ctx& c, int32_t dac)
{
    addAmounts(r, readAmounts(c), dac);
}

int32_t fnTokuteiKamokuRow(Ctx& c, const QString& code, bool yousiki3)
{
    const int32_t first = fnFirstAccountRow();
    const int32_t n = static_cast<int32_t>(c.Bal.size());
    if (yousiki3) {
        for (int32_t r = first; r < n; ++r)
            if (c.Bal[static_cast<size_t>(r)].KAMOKU.KCODE == code)
                return r;
        return 0;
    }
    auto sql = fnCreateSQL(AccDatName, true);
    if (!sql)
        throw ENotConnectedError(QStringLiteral("pcSisanhyo_Read"), QStringLiteral("the data set is not connected"));
    sql->SQL.Add(QStringLiteral("SELECT EXT1_KS FROM KAMOKUMST WHERE KCODE=:TOKUTEI AND USE>0 "));
    sql->ParamByName(QStringLiteral("TOKUTEI")).SetAsString(code);
    sql->ExecQuery();
    if (sql->Eof())
        return 0;
    const int32_t ext = sql->FieldByName(QStringLiteral("EXT1_KS")).AsInteger();
    sql->Close();
    for (int32_t r = first; r < n; ++r)
        if (c.Bal[static_cast<size_t>(r)].WMSTREC == ext)
            return r;
    return 0;
}

// Nets bills row `source` into row `target` and copies it to `noteRow`.
void pcTegataSosai_Calcu(Ctx& c, int32_t target, int32_t source, int32_t noteRow)
{
    TBALANCE& t = c.row(target);
    TBALANCE& s = c.row(source);
    TBALANCE& nr = c.row(noteRow);
    nr.KAMOKU.GROUPM1 = s.KAMOKU.GROUPM1;
    nr.KAMOKU.GROUPM2 = s.KAMOKU.GROUPM2;
    nr.KAMOKU.USERCODE = s.KAMOKU.USERCODE;
    nr.KAMOKU.KCODE = s.KAMOKU.KCODE;
    nr.KAMOKU.KNAME = s.KAMOKU.KNAME;
    nr.KAMOKU.BPFLG = s.KAMOKU.BPFLG;
    nr.KAMOKU.DAC = s.KAMOKU.DAC;
    nr.KAISIZAN = s.KAISIZAN;
    // Balances are kept in each account's own sign: the source's count
    // against a target of the other nature (discounted bills carry a credit
    // balance, whether kept as a liability or against the assets) and with
    // one of the same nature. The periods' totals are added as they are, so
    // the opening and the earlier balances must follow the same rule to
    // agree with them.
    const bool sameNature = isDebitSide(t.KAMOKU.DAC) == isDebitSide(s.KAMOKU.DAC);
    auto net = [sameNature](Currency& into, Currency v) {
        if (sameNature)
            into += v;
        else
            into -= v;
    };
    net(t.KAISIZAN, s.KAISIZAN);
    // The balance at the fiscal-year start (books that start late) is netted
    // like the opening: the period engine opens the year's balance sheet
    // with it.
    nr.KKousei = s.KKousei;
    net(t.KKousei, s.KKousei);
    for (int i = -15; i <= 0; ++i) {
        net(t.TZANDAKA[i], s.TZANDAKA[i]);
        net(t.EZANDAKA[i], s.EZANDAKA[i]);
        s.EZANDAKA[i] = Currency();
        s.TZANDAKA[i] = Currency();
    }
    for (int i = 1; i <= 16; ++i) {
        t.KARSUM[i] += s.KARSUM[i];
        t.KASSUM[i] += s.KASSUM[i];
        t.EZANDAKA[i] = isDebitSide(t.KAMOKU.DAC) ? t.KARSUM[i] - t.KASSUM[i] : t.KASSUM[i] - t.KARSUM[i];
        t.TZANDAKA[i] = t.TZANDAKA[i - 1] + t.EZANDAKA[i];
        nr.KARSUM[i] = s.KARSUM[i];
        nr.KASSUM[i] = s.KASSUM[i];
        nr.EZANDAKA[i] = s.EZANDAKA[i];
        nr.TZANDAKA[i] = s.TZANDAKA[i];
        s.KARSUM[i] = s.KASSUM[i] = s.EZANDAKA[i] = s.TZANDAKA[i] = Currency();
    }
    s.KAISIZAN = Currency();
    s.KKousei = Currency();
    c.sort(source).Key = Hidden;
}

// A sub-account record of the plain layout read ahead of its account's
// record (code " " the amounts kept without a sub-account).
struct SubAccountRecord {
    QString kcode, hcode, hname;
    RecordAmounts amounts;
};

// Gives an account row the sub-account records that came before its record
// (plain layout). The first run that reaches the row sizes its breakdown to
// the records read, every entry starting from zero; a later run of a
// department group adds into the entry of the same code, and a code the row
// does not have yet gets a new entry, so no amount is lost or counted twice.
void addSubAccounts(TBALANCE& b, const std::vector<SubAccountRecord>& subs)
{
    const bool first = b.HOJONUM == 0;
    if (first)
        b.HOJOUTIWAKE.clear();
    if (subs.empty()) {
        b.HOJONUM = static_cast<int32_t>(b.HOJOUTIWAKE.size());
        return;
    }
    b.HOJOUTIWAKE.reserve(b.HOJOUTIWAKE.size() + subs.size());
    for (const SubAccountRecord& s : subs) {
        THOJOUTIWAKE* e = nullptr;
        if (!first) {
            for (THOJOUTIWAKE& x : b.HOJOUTIWAKE)
                if (x.HCODE == s.hcode) {
                    e = &x;
                    break;
                }
        }
        if (!e) {
            b.HOJOUTIWAKE.push_back(THOJOUTIWAKE{});
            e = &b.HOJOUTIWAKE.back();
        }
        e->HCODE = s.hcode;
        e->HNAME = s.hname;
        addAmounts(*e, s.amounts, b.KAMOKU.DAC);
    }
    b.HOJONUM = static_cast<int32_t>(b.HOJOUTIWAKE.size());
}

// The row an account record of a later department run adds into: the row of
// the same account (plain layout) or of the same line (A4/A3); -1 when the
// earlier runs made none.
int32_t matchingRow(Ctx& c, int32_t first, int32_t last)
{
    TIBSQL& q = c.q;
    if (c.PaperKbn == 0) {
        const QString kcode = q.FieldByName(QStringLiteral("KCODE")).AsString();
        for (int32_t r = first; r <= last; ++r)
            if (c.row(r).KAMOKU.KCODE == kcode)
                return r;
    } else {
        const QString kgroup = q.FieldByName(QStringLiteral("GROUPM2")).AsString();
        const int32_t subrec = q.FieldByName(QStringLiteral("SUBREC")).AsInteger();
        for (int32_t r = first; r <= last; ++r)
            if (c.row(r).KAMOKU.GROUPM2 == kgroup && c.row(r).WSUBREC == subrec)
                return r;
    }
    return -1;
}

// Reads the open procedure result into the account rows and returns the last
// row filled. A later run of a department group (addToRows, with the last row
// the earlier runs filled) adds each record into the row of the same account
// or layout line, and puts an account or line the earlier runs did not have
// on a new row: the departments of a group need not list the same lines (an
// A4/A3 line appears only where the department has amounts), so adding by
// position would mix the figures of different lines.
int32_t fnSisanhyoKamoku_Read(Ctx& c, bool kessanMode, bool yousiki3, bool addToRows = false,
                              int32_t lastRow = 0)
{
    TIBSQL& q = c.q;
    runQuery(q);
    c.amountKnown = false;
    const int32_t first = fnFirstAccountRow();
    int32_t top = addToRows ? std::max(lastRow, first - 1) : first - 1;
    int32_t uketori = 0, waribiki = 0, uragaki = 0;
    const ColumnNames& n = cols();

    // The plain layout lists an account's sub-account records before the
    // account's own record (code ""): they wait here for it.
    std::vector<SubAccountRecord> subs;
    const int hcodeColumn = c.PaperKbn == 0 ? q.FieldIndex(QStringLiteral("HCODE")) : -1;
    if (c.PaperKbn == 0 && hcodeColumn < 0)
        q.FieldByName(QStringLiteral("HCODE"));  // reports the missing column
    // Sub-account records that no record of their account follows would
    // lose their figures: the result is refused as a client error.
    auto orphans = [&] {
        return EIBClientError(QStringLiteral("科目%1の補助科目の後に科目の行がありません").arg(subs.front().kcode),
                              QStringLiteral("fnSisanhyoKamoku_Read"), q.SQL.Text());
    };

    while (!q.Eof()) {
        if (q.FieldByName(QStringLiteral("GROUPM1")).AsString() == u"9900") {
            q.Next();
            continue;
        }
        if (c.PaperKbn == 0) {
            const QString hcode = q.Fields(hcodeColumn).AsString();
            const QString kcode = q.FieldByName(QStringLiteral("KCODE")).AsString();
            if (!subs.empty() && subs.front().kcode != kcode)
                throw orphans();
            if (!hcode.isEmpty()) {
                subs.push_back({kcode, hcode, q.FieldByName(QStringLiteral("HNAME")).AsString(), readAmounts(c)});
                q.Next();
                continue;
            }
        }
        int32_t row = addToRows ? matchingRow(c, first, top) : -1;
        const bool added = row >= 0;
        if (!added)
            row = ++top;
        TBALANCE& b = c.row(row);
        TQSORT& s = c.sort(row);
        const QString earlierCode = b.KAMOKU.KCODE;
        b.KAMOKU.GROUPM1 = q.FieldByName(QStringLiteral("GROUPM1")).AsString();
        b.KAMOKU.GROUPM2 = q.FieldByName(QStringLiteral("GROUPM2")).AsString();
        b.KAMOKU.USERCODE = q.FieldByName(QStringLiteral("USERCODE")).AsString();
        b.KAMOKU.KCODE = q.FieldByName(QStringLiteral("KCODE")).AsString();
        // A line that holds different accounts in different departments
        // holds several accounts.
        if (added && c.PaperKbn != 0 && earlierCode != b.KAMOKU.KCODE)
            b.KAMOKU.USERCODE = b.KAMOKU.KCODE = QStringLiteral("-");
        b.KAMOKU.KNAME = q.FieldByName(QStringLiteral("KNAME")).AsString();
        b.KAMOKU.BPFLG = q.FieldByName(QStringLiteral("BSPL")).AsString();
        b.KAMOKU.DAC = q.FieldByName(QStringLiteral("TAISHAKU")).AsInteger();

        if (c.PaperKbn == 1 || c.PaperKbn == 2 || kessanMode) {
            b.WMSTREC = q.FieldByName(QStringLiteral("MSTREC")).AsInteger();
            b.WSUBREC = q.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            if (b.KAMOKU.KCODE == AccInf.UKETORI_TEGATA)
                uketori = row;
            else if (b.KAMOKU.KCODE == AccInf.WARIBIKI_TEGATA)
                waribiki = row;
            else if (b.KAMOKU.KCODE == AccInf.URAGAKI_TEGATA)
                uragaki = row;
        }

        addAmounts(b, c, b.KAMOKU.DAC);

        if (kessanMode) {
            if (c.BalanceType == 30) {
                const Currency k = q.FieldByName(QStringLiteral("KISHU1")).AsCurrency();
                for (int i = -15; i <= 0; ++i) {
                    const Currency v = q.FieldByName(n.zanm[static_cast<size_t>(-i)]).AsCurrency();
                    b.EZANDAKA[i] = v;
                    b.TZANDAKA[i] = (i == -15 ? k : b.TZANDAKA[i - 1]) + v;
                }
            }
            if (AccInf.KAISINO > 1) {
                const int32_t m = fnKaisiTukiKikanIdx(AccInf.KAISINO);
                const Currency k0 = q.FieldByName(QStringLiteral("KISHU0")).AsCurrency();
                b.KKousei = k0;
                for (int i = 1; i <= m; ++i) {
                    const Currency v = q.FieldByName(n.zanp.at(static_cast<size_t>(i))).AsCurrency();
                    b.EZANDAKA[i] = v;
                    b.TZANDAKA[i] = (i == 1 ? k0 : b.TZANDAKA[i - 1]) + v;
                }
            }
        }

        s.Rec = row;
        const QString code4 = fnLeftStr(b.KAMOKU.USERCODE, 4, false);
        if (c.PaperKbn == 0) {
            if (b.KAMOKU.GROUPM1 == u"5300")
                s.Key = QStringLiteral("5881") + code4;
            else
                s.Key = (kessanMode ? b.KAMOKU.GROUPM1 : b.KAMOKU.GROUPM2) + code4;
        } else if (c.PaperKbn == 4) {
            const int32_t subrec = q.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            if (AccInf.DATATYPE == 2)
                b.KAMOKU.GROUPM1 = moveIndividualGroup(AccInf.CODETYPE, b.KAMOKU.GROUPM1,
                                                       q.FieldByName(QStringLiteral("MSTREC")).AsInteger());
            s.Key = b.KAMOKU.GROUPM1 + two(subrec);
        } else {
            s.Key = b.KAMOKU.GROUPM2 + two(q.FieldByName(QStringLiteral("SUBREC")).AsInteger());
        }

        if (c.PaperKbn == 0) {
            addSubAccounts(b, subs);
            subs.clear();
        }
        q.Next();
    }
    q.Close();
    if (!subs.empty())
        throw orphans();

    if ((kessanMode || yousiki3) && AccInf.DATATYPE == 1 && SystemDef.KessansyoTegataSosai == 1) {
        if (uketori == 0)
            uketori = fnTokuteiKamokuRow(c, AccInf.UKETORI_TEGATA, yousiki3);
        if (waribiki == 0)
            waribiki = fnTokuteiKamokuRow(c, AccInf.WARIBIKI_TEGATA, yousiki3);
        if (uragaki == 0)
            uragaki = fnTokuteiKamokuRow(c, AccInf.URAGAKI_TEGATA, yousiki3);
        if (waribiki == uragaki)
            uragaki = 0;
        if (uketori != 0) {
            if (waribiki != 0)
                pcTegataSosai_Calcu(c, uketori, waribiki, 48);
            if (uragaki != 0)
                pcTegataSosai_Calcu(c, uketori, uragaki, 49);
        }
    }
    return top;
}

// The two caption updates of the A4 (a4 true) or A3 layout.
void captionUpdates(TIBSQL& q, bool a4)
{
    const QString t = a4 ? QStringLiteral("EXTERA4") : QStringLiteral("EXTERA3");
    const QString e = a4 ? QStringLiteral("EXT1_A4") : QStringLiteral("EXT1_A3");
    const QString cnt = a4 ? QStringLiteral("COUNT( * )") : QStringLiteral("COUNT(*)");
    const QString cnt2 = QStringLiteral("COUNT( * )");
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("UPDATE \"%1\" SET KNAME1='' ").arg(t));
    q.SQL.Add(QStringLiteral("WHERE REC IN ( SELECT %1 FROM \"KAMOKUMST\" WHERE USE=1 AND %1 IN ( SELECT %1 FROM "
                             "\"KAMOKUMST\" GROUP BY %1 HAVING  %2 > 1 )  GROUP BY %1  HAVING  %2 = 1) AND")
                  .arg(e, cnt));
    q.SQL.Add(QStringLiteral("KNAME1 IN (SELECT KNAME FROM \"KAMOKUMST\" WHERE USE=1 AND %1 IN ( SELECT %1 FROM "
                             "\"KAMOKUMST\" GROUP BY %1 HAVING  %2>1 ))")
                  .arg(e, cnt));
    q.ExecQuery();
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("UPDATE \"%1\" SET KNAME1='' ").arg(t));
    q.SQL.Add(QStringLiteral("WHERE ( REC  IN (SELECT %1 FROM \"KAMOKUMST\" WHERE USE=1 AND %1 IN (SELECT %1 FROM "
                             "\"KAMOKUMST\" GROUP BY %1 HAVING  %2 = 1 )) )")
                  .arg(e, cnt2));
    q.SQL.Add(QStringLiteral(" AND (KNAME1 IN (SELECT KNAME   FROM \"KAMOKUMST\" WHERE USE=1 AND %1 IN (SELECT %1 "
                             "FROM \"KAMOKUMST\" GROUP BY %1 HAVING  %2 = 1 )) )")
                  .arg(e, cnt2));
    q.ExecQuery();
    q.Close();
}

// The statement of the plain, A4 or A3 layout for a BalanceType; empty when
// nothing runs.
QString layoutStatement(int32_t paper, int32_t balanceType, bool bcodeBlank)
{
    static const QString table[5][3] = {
        {QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE ) "),
         QStringLiteral("SELECT * From SP_Sisanhyo_BumonGokei_A4( :TAX, :BCODE ) "),
         QStringLiteral("SELECT * From SP_Sisanhyo_BumonGokei_A3( :TAX, :BCODE ) ")},
        {QStringLiteral("SELECT * From SP_SISANHYO( :TAX, '' ,'' ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_A4( :TAX, '' , '' ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_A3(:TAX, '', '' ) ")},
        {QStringLiteral("SELECT * From SP_SISANHYO( :TAX, '' , :SITENGROUP ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_A4( :TAX, '' ,:SITENGROUP ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_A3(:TAX, '', :SITENGROUP) ")},
        {QStringLiteral("SELECT * From SP_SISANHYO( :TAX, :SCODE ,''  ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_A4( :TAX, :SCODE , '' ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_A3(:TAX, :SCODE , '' ) ")},
        {QStringLiteral("SELECT * From SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN, :SCODE, :BCODE ) "),
         QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) ")},
    };
    static const QString group[3] = {
        QStringLiteral("SELECT * FROM SP_SISANHYO_BUMON( :TAX, :HAIBUN,  :SCODE, :BCODE) "),
        QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN,  :SCODE, :BCODE) "),
        QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) "),
    };
    switch (balanceType) {
    case 0:
        return table[bcodeBlank ? 1 : 0][paper];
    case 1:
        return table[2][paper];
    case 2:
        return table[3][paper];
    case 3:
        return table[4][paper];
    case 4:
        return group[paper];
    default:
        return {};
    }
}

// Binds the parameters the statement names.
void bindLayoutParams(Ctx& c, const QString& text, const QString& bcode)
{
    c.q.ParamByName(QStringLiteral("TAX")).SetAsInteger(c.ZeiKbn);
    if (text.contains(QStringLiteral(":SITENGROUP")))
        c.q.ParamByName(QStringLiteral("SITENGROUP")).SetAsString(c.SCODE);
    if (text.contains(QStringLiteral(":SCODE")))
        c.q.ParamByName(QStringLiteral("SCODE")).SetAsString(c.SCODE);
    if (text.contains(QStringLiteral(":BCODE")))
        c.q.ParamByName(QStringLiteral("BCODE")).SetAsString(bcode);
    if (text.contains(QStringLiteral(":HAIBUN")))
        c.q.ParamByName(QStringLiteral("HAIBUN")).SetAsInteger(c.Haifu);
}

void kessanLayout(Ctx& c)
{
    auto key = [&](int32_t r, const char* k) { c.sort(r).Key = QString::fromUtf8(k); };
    auto codes = [&](int32_t r, const char* g) {
        TBALANCE& b = c.row(r);
        b.KAMOKU.GROUPM1 = b.KAMOKU.GROUPM2 = QString::fromUtf8(g);
        b.KAMOKU.BPFLG = QStringLiteral("B");
        b.WFLG = 0;
    };
    if (c.BalanceType == 10 || c.BalanceType == 30) {
        key(w(11), "110/");
        key(w(19), "140-");
        key(w(13), "140/");
        key(w(15), "160/");
        key(w(17), "170/");
        key(w(21), "180/");
        key(w(25), "210/");
        key(w(27), "220/");
        key(w(29), "230/");
        key(w(50), "310/");
        key(w(39), "320/");
        key(w(37), "322/");
        c.row(w(37)).KAMOKU.KNAME = QStringLiteral("その他") + c.row(w(39)).KAMOKU.KNAME;
        key(w(45), "330/");
        key(w(43), "332/");
        c.row(w(43)).KAMOKU.KNAME = QStringLiteral("その他") + c.row(w(45)).KAMOKU.KNAME;
        key(w(52), "350/");
        key(w(54), "360/");
        key(w(67), "410/");
        key(w(71), "510/");
        key(w(85), "610/");
        key(w(98), "710/");
        key(w(100), "720/");
        key(w(104), "810/");
        key(w(106), "820/");
        c.row(w(73)).KAMOKU.KNAME = QStringLiteral("【") + AccInf.SEIZOGENKA_ZAIRYOHI + QStringLiteral("】");
        key(w(73), "551/");
        c.row(w(75)).KAMOKU.KNAME = QStringLiteral("【") + AccInf.SEIZOGENKA_ROUMUHI + QStringLiteral("】");
        key(w(75), "560/");
        c.row(46).KAMOKU.KNAME = QStringLiteral("【") + AccInf.SEIZOGENKA_GAICHUHI + QStringLiteral("】");
        key(46, "565/");
        c.row(w(77)).KAMOKU.KNAME = QStringLiteral("【") + AccInf.SEIZOGENKA_SEIZOKEIHI + QStringLiteral("】");
        key(w(77), "570/");
        codes(w(37), "3270");
        codes(w(43), "3330");
        codes(w(54), "3680");
    } else if (c.BalanceType == 20) {
        c.row(w(73)).KAMOKU.KNAME = AccInf.SEIZOGENKA_ZAIRYOHI_SUM;
        c.row(w(75)).KAMOKU.KNAME = AccInf.SEIZOGENKA_ROUMUHI_SUM;
        c.row(46).KAMOKU.KNAME = AccInf.SEIZOGENKA_GAICHUHI_SUM;
        c.row(w(77)).KAMOKU.KNAME = AccInf.SEIZOGENKA_SEIZOKEIHI_SUM;
        key(w(54), "3680");
        codes(w(54), "3680");
    }
}

int32_t runEngine(Ctx& c)
{
    pcBalanceArray_Clear(c.Bal, c.Sort);
    pcSisanhyoGokei_Read(c, c.BalanceType == 3 || c.BalanceType == 4);
    int32_t last = 0;
    const bool bcodeBlank = fnTrimSpace(c.BCODE).isEmpty();

    if (c.PaperKbn == 0 || c.PaperKbn == 1 || c.PaperKbn == 2) {
        if (c.PaperKbn == 0) {
            c.sort(w(69)).Key = Hidden;
            c.sort(w(71)).Key = QStringLiteral("5882");
            if (AccInf.SEIZOGENKA_USE == 0)
                c.sort(w(81)).Key = Hidden;
        } else {
            captionUpdates(c.q, c.PaperKbn == 1);
        }
        if (c.BalanceType == 6) {
            TCalcSisanhyoSettingRec s;
            s.SCODE.clear();
            s.SGROUP = 0;
            s.BCODE = c.BCODE;
            s.BGROUP = 0;
            s.BalanceType = c.BalanceType;
            s.ZeiKbn = c.ZeiKbn;
            s.BumonHaifu = c.Haifu;
            s.LayoutKbn = c.PaperKbn;
            s.YousikiKbn = c.YousikiKbn;
            s.ZenkiZeiAtukai = c.ZenkiZeiAtukai;
            s.JigyoKbn = 0;
            last = fnSettingSisanhyo_Calcu(c.Bal, c.Sort, s);
        } else {
            const QString text = layoutStatement(c.PaperKbn, c.BalanceType, bcodeBlank);
            if (!text.isEmpty()) {
                const bool total = c.BalanceType == 0 && !bcodeBlank;
                const bool yousiki3 = c.PaperKbn == 0 && !total && c.YousikiKbn == 3;
                if (c.BalanceType == 4) {
                    pcGroupBumon_Read(c);
                    // The bills are netted once, after the last department
                    // has added its amounts.
                    for (qsizetype i = 0; i < c.bumonList.size(); ++i) {
                        setSql(c.q, text);
                        bindLayoutParams(c, text, c.bumonList[i]);
                        const bool lastBumon = i + 1 == c.bumonList.size();
                        last = fnSisanhyoKamoku_Read(c, false, yousiki3 && lastBumon, i > 0, last);
                    }
                } else {
                    setSql(c.q, text);
                    bindLayoutParams(c, text, c.BCODE);
                    last = fnSisanhyoKamoku_Read(c, false, yousiki3);
                }
            }
        }
    } else if (c.PaperKbn == 4) {
        setSql(c.q, QStringLiteral("SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) "));
        c.q.ParamByName(QStringLiteral("TAX")).SetAsInteger(c.ZeiKbn);
        c.q.ParamByName(QStringLiteral("ZENTAX")).SetAsInteger(c.ZenkiZeiAtukai >= 1 ? 1 : -1);
        last = fnSisanhyoKamoku_Read(c, true, false);
        kessanLayout(c);
    }

    KikanSagakuTbl.fill(Currency());
    if (AccInf.DATATYPE == 1) {
        for (const TBALANCE& b : c.Bal) {
            if (b.KAMOKU.GROUPM2 == KGroupCodeTbl.at(38)) {
                for (int n = 1; n <= 16; ++n)
                    KikanSagakuTbl[n] = b.EZANDAKA[n];
                break;
            }
        }
    }
    if (last >= static_cast<int32_t>(c.Sort.size()))
        throw std::out_of_range("sort index shorter than the rows filled");
    QuickSortQSORT(c.Sort, 0, last);
    return last;
}

} // namespace

int32_t fnKaisiTukiKikanIdx(int32_t Month)
{
    // Months 2..12 of the fiscal year; each completed quarter adds its
    // settlement slot.
    if (Month < 2 || Month > 12)
        throw std::out_of_range("start month outside 2..12");
    return Month - 1 + (Month - 1) / 3;
}

void pcSisanhyo_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                     const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                     int32_t YousikiKbn, int32_t Haifu, int32_t ZenkiZeiAtukai)
{
    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("pcSisanhyo_Read"), QStringLiteral("the data set is not connected"));
    // A snapshot another user of this transaction left open is ended here, so
    // that the whole trial balance reads one state of the data set.
    if (tr->Active())
        tr->Commit();
    platform::OwnTransaction own(*tr);

    // A forward cursor: every result is read once, front to back.
    std::unique_ptr<TIBSQL> q = fnCreateSQL(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcSisanhyo_Read"), QStringLiteral("the data set is not connected"));
    Ctx c{Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, YousikiKbn, Haifu, ZenkiZeiAtukai, *q, {}};
    try {
        runEngine(c);
        q->Close();
        own.Commit();
    } catch (const EIBClientError& e) {
        own.Finish();
        pcMessageDlgComma(QStringLiteral("試算表読込,") + e.Message(), mtError);
        throw ESisanhyoReadError(e.Message());
    } catch (const EIBError& e) {
        own.Finish();
        pcFbError(e, QStringLiteral("試算表読込"));
        throw ESisanhyoReadError(e.Message());
    }
}
