#include "uAccTukiSisanhyou.h"

#include "uAccBalance.h"
#include "uAccDateCmp.h"
#include "uAccDbLink.h"
#include "uAccFunction.h"
#include "uAccQuery.h"
#include "uAccSettingTukiZandaka.h"
#include "uAccSisanhyou.h"
#include "uAccTukiGokei.h"

#include "IBDatabase.h"
#include "IBQuery.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcTuki, "nv.balance.monthly")

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

struct Columns {
    std::array<QString, 17> zan, yosan, yosan2, yosan3, jisseki, jkubun;
    Columns()
    {
        for (int n = 1; n <= 16; ++n) {
            const size_t i = static_cast<size_t>(n);
            zan[i] = QStringLiteral("ZAN") + two(n);
            yosan[i] = QStringLiteral("YOSAN") + two(n);
            yosan2[i] = QStringLiteral("YOSAN2") + two(n);
            yosan3[i] = QStringLiteral("YOSAN3") + two(n);
            jisseki[i] = QStringLiteral("JISSEKI") + two(n);
            jkubun[i] = QStringLiteral("JKUBUN") + two(n);
        }
    }
};
const Columns& cols()
{
    static const Columns c;
    return c;
}

struct Run {
    std::vector<TBALANCE>& Bal;
    int32_t PaperKbn;
    int32_t P;  // period number of the first input month
    TIBQuery& q;
    bool pastYearsRead = false;

    TBALANCE& row(int32_t r)
    {
        if (r < 0)
            throw std::out_of_range("balance row below 0");
        return Bal.at(static_cast<size_t>(r));
    }
    int32_t high() const { return static_cast<int32_t>(Bal.size()) - 1; }

    int32_t kamokuRowOf(const QString& kcode)
    {
        for (int32_t r = fnFirstAccountRow(); r <= high(); ++r)
            if (row(r).KAMOKU.KCODE == kcode)
                return r;
        return 0;
    }
    int32_t gokeiRowOf(const QString& kgroup, int32_t subrec)
    {
        for (int32_t r = fnFirstAccountRow(); r <= high(); ++r)
            if (row(r).KAMOKU.GROUPM2 == kgroup && row(r).WSUBREC == subrec)
                return r;
        return 0;
    }
    // Only the row's own entries count: a breakdown left behind by an earlier
    // computation in the caller's array is not this row's.
    static THOJOUTIWAKE* hojoOf(TBALANCE& b, const QString& hcode)
    {
        const int32_t n = std::min<int32_t>(b.HOJONUM, static_cast<int32_t>(b.HOJOUTIWAKE.size()));
        for (int32_t i = 0; i < n; ++i)
            if (b.HOJOUTIWAKE[static_cast<size_t>(i)].HCODE == hcode)
                return &b.HOJOUTIWAKE[static_cast<size_t>(i)];
        return nullptr;
    }

    // The row and sub-account entry of the current record; false when the
    // record's key has no row (the record is skipped).
    bool target(int32_t& r, THOJOUTIWAKE*& h, const char* what)
    {
        h = nullptr;
        if (PaperKbn == 0) {
            const QString kcode = q.FieldByName(QStringLiteral("KCODE")).AsString();
            r = kamokuRowOf(kcode);
            if (r == 0) {
                qCInfo(lcTuki).noquote() << what << "record of account" << kcode << "has no row; skipped";
                return false;
            }
            h = hojoOf(row(r), q.FieldByName(QStringLiteral("HCODE")).AsString());
        } else {
            const QString kgroup = q.FieldByName(QStringLiteral("KGROUP")).AsString();
            const int32_t subrec = q.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            r = gokeiRowOf(kgroup, subrec);
            if (r == 0) {
                qCInfo(lcTuki).noquote() << what << "record of line" << kgroup << subrec << "has no row; skipped";
                return false;
            }
        }
        return true;
    }

    // Adds one year's opening and movements into a row or an entry.
    template <typename R>
    void addYear(R& b, int32_t y, Currency o, const std::array<Currency, 17>& z)
    {
        int32_t s = 1, n = 0;
        if (y == 0) {
            n = P - 1;
            b.TOUKI_KISHU += o;
        } else if (y == 1) {
            s = -15;
            n = 16;
        } else if (y == 2) {
            s = -31;
            n = 16;
            b.TZANDAKA[-32] += o;
        }
        b.KAISIZAN_A[y] += o;  // a year outside 0..2 is a range error
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t t = s + j - 1;
            if (j == 1) {
                b.TZANDAKA[t] += o + z[1];
                b.EZANDAKA[t] += z[1];
            } else {
                b.EZANDAKA[t] += z[static_cast<size_t>(j)];
                b.TZANDAKA[t] = b.TZANDAKA[t - 1] + b.EZANDAKA[t];
            }
        }
    }

    void readPastYears()
    {
        if (!pastYearsRead && AccInf.KAISINO > 1) {
            // This year's opening is rebuilt from the records of year 0,
            // once for the whole run (a department group reads several
            // results into the same rows).
            for (TBALANCE& b : Bal) {
                b.TOUKI_KISHU = Currency();
                for (THOJOUTIWAKE& e : b.HOJOUTIWAKE)
                    e.TOUKI_KISHU = Currency();
            }
        }
        pastYearsRead = true;
        const Columns& c = cols();
        if (!q.Prepared())
            q.Prepare();
        q.Open();
        for (; !q.Eof(); q.Next()) {
            int32_t r = 0;
            THOJOUTIWAKE* h = nullptr;
            if (!target(r, h, "past-year"))
                continue;
            const int32_t y = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
            if (y < 0 || y > 2)
                throw std::out_of_range("past-year record of a year outside 0..2");
            const Currency o = q.FieldByName(QStringLiteral("KISHU")).AsCurrency();
            std::array<Currency, 17> z{};
            for (size_t j = 1; j <= 16; ++j)
                z[j] = q.FieldByName(c.zan[j]).AsCurrency();
            addYear(row(r), y, o, z);
            if (h)
                addYear(*h, y, o, z);
        }
        q.Close();
    }

    template <typename R>
    void addBudget(R& b, bool plain)
    {
        const Columns& c = cols();
        for (int n = 1; n <= 15; ++n)
            b.YOSAN[n] += q.FieldByName(c.yosan[static_cast<size_t>(n)]).AsCurrency();
        if (!plain)
            return;
        for (int n = 1; n <= 15; ++n) {
            const size_t i = static_cast<size_t>(n);
            b.PROYOSAN[0][n] += q.FieldByName(c.yosan[i]).AsCurrency();
            b.PROYOSAN[1][n] += q.FieldByName(c.yosan2[i]).AsCurrency();
            b.PROYOSAN[2][n] += q.FieldByName(c.yosan3[i]).AsCurrency();
        }
        for (int i = 1; i <= 16; ++i) {
            const int qn = (i == 4 || i == 8 || i == 12 || i == 16) ? i - 1 : i;
            if (i == qn || b.PROJISSEKIKBN[qn] == 0) {
                b.PROJISSEKI[qn] += q.FieldByName(c.jisseki[static_cast<size_t>(i)]).AsCurrency();
                b.PROJISSEKIKBN[qn] += q.FieldByName(c.jkubun[static_cast<size_t>(i)]).AsInteger();
            }
        }
    }

    void readBudgets()
    {
        if (!q.Prepared())
            q.Prepare();
        q.Open();
        for (; !q.Eof(); q.Next()) {
            int32_t r = 0;
            THOJOUTIWAKE* h = nullptr;
            if (!target(r, h, "budget"))
                continue;
            addBudget(row(r), PaperKbn == 0);
            if (h)
                addBudget(*h, PaperKbn == 0);
        }
        q.Close();
    }

    void set(const QString& text)
    {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(text);
    }
};

template <typename R>
void foldYear(R& b, int32_t n, int32_t base)
{
    // base -16: the previous year (settlement slot 0); -32: the year before.
    for (int32_t t = n + base; t <= base + 15; ++t)
        b.TZANDAKA[t] = b.EZANDAKA[t] = Currency();
    b.EZANDAKA[base + 16] = b.TZANDAKA[base + 16] - b.TZANDAKA[n + base - 1];
}

} // namespace

static int32_t fnTukiFirstPeriod()
{
    const int32_t p = AccInf.KAISINO > 1 ? fnTukiIdxToKikanNo(AccInf.KAISINO - 1) : 1;
    if (p < 1)
        throw std::out_of_range("bookkeeping start month outside the fiscal year");
    return p;
}

void pcTukiZandaka_Reset(std::vector<TBALANCE>& Bal)
{
    const int32_t P = fnTukiFirstPeriod();
    auto reset = [&](auto& b) {
        for (int32_t t = 0; t <= P - 1; ++t)
            b.EZANDAKA[t] = b.TZANDAKA[t] = Currency();
        if (AccInf.KAISINO > 1)
            b.KAISIZAN_A[0] = Currency();
        b.KAISIZAN_A[1] = b.KAISIZAN_A[2] = Currency();
    };
    for (TBALANCE& b : Bal) {
        reset(b);
        for (THOJOUTIWAKE& e : b.HOJOUTIWAKE)
            reset(e);
    }
}

void pcTukiGokeiAll_Calcu(std::vector<TBALANCE>& Bal)
{
    TTukiGokeiState st;
    for (int32_t t = -32; t <= 16; ++t)
        pcTukiGokei_Calcu(Bal, t, st);
    pcTukiKisyuGokei_Calcu(Bal, st);
    for (int32_t t = 1; t <= 15; ++t)
        pcTukiYosanGokei_Calcu(Bal, t);
}

void pcTukiShortYear_Fold(std::vector<TBALANCE>& Bal, int32_t N2, int32_t N1)
{
    const bool two = N2 >= 1 && N2 <= 15;
    const bool one = N1 >= 1 && N1 <= 15;
    for (TBALANCE& b : Bal) {
        if (two)
            foldYear(b, N2, -32);
        if (one)
            foldYear(b, N1, -16);
        const int32_t n = std::min<int32_t>(b.HOJONUM, static_cast<int32_t>(b.HOJOUTIWAKE.size()));
        for (int32_t i = 0; i < n; ++i) {
            THOJOUTIWAKE& e = b.HOJOUTIWAKE[static_cast<size_t>(i)];
            if (two)
                foldYear(e, N2, -32);
            if (one)
                foldYear(e, N1, -16);
        }
    }
}

void pcTukiBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                              const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                              int32_t Haifu, int32_t KurikosiKbn)
{
    std::unique_ptr<TIBQuery> q = fnCreateQuery(AccDatName, true);
    if (!q)
        throw std::runtime_error("the data set is not connected");

    pcSisanhyo_Read(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, KurikosiKbn == 1 ? 3 : 2, Haifu, -1);

    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw std::runtime_error("the data set is not connected");
    platform::OwnTransaction own(*tr);

    Run run{Bal, PaperKbn, fnTukiFirstPeriod(), *q};

    int32_t TaxKbn = ZeiKbn;
    if (KurikosiKbn == 1) {
        run.set(QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1"));
        q->Open();
        TaxKbn = (!q->Eof() && q->Fields(0).AsInteger() == 1) ? 1 : 0;
        q->Close();
    }

    pcTukiZandaka_Reset(Bal);

    run.set(QStringLiteral("SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "));
    q->Prepare();
    for (q->Open(); !q->Eof(); q->Next()) {
        const int32_t r = run.kamokuRowOf(q->FieldByName(QStringLiteral("KCODE")).AsString());
        if (r > 0)
            run.row(r).KAMOKU.KEIHKUBU = q->FieldByName(QStringLiteral("KEIHKUBU")).AsString();
    }
    q->Close();

    auto bind = [&](const QString& scode, const QString& bcode) {
        TIBQuery& x = *q;
        const QString text = x.SQL.Text();
        if (text.contains(QStringLiteral(":TAX")))
            x.ParamByName(QStringLiteral("TAX")).SetAsInteger(TaxKbn);
        if (text.contains(QStringLiteral(":SCODE")))
            x.ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
        if (text.contains(QStringLiteral(":BCODE")))
            x.ParamByName(QStringLiteral("BCODE")).SetAsString(bcode);
        if (text.contains(QStringLiteral(":HAIFU")))
            x.ParamByName(QStringLiteral("HAIFU")).SetAsInteger(Haifu);
    };
    auto pastYears = [&](const QString& text, const QString& scode, const QString& bcode) {
        run.set(text);
        bind(scode, bcode);
        run.readPastYears();
    };
    auto budgets = [&](const QString& text, const QString& scode, const QString& bcode) {
        run.set(text);
        bind(scode, bcode);
        run.readBudgets();
    };

    const bool bcodeBlank = fnTrimSpace(BCODE).isEmpty();
    switch (BalanceType) {
    case 0:
        if (bcodeBlank) {
            if (PaperKbn == 0) {
                pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA(:TAX, '')"), SCODE, BCODE);
                budgets(QStringLiteral("SELECT * FROM SP_YOSAN(:TAX, '')"), SCODE, BCODE);
            } else if (PaperKbn == 1) {
                pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A4(:TAX, '')"), SCODE, BCODE);
                budgets(QStringLiteral("SELECT * FROM SP_YOSAN_A4('')"), SCODE, BCODE);
            } else if (PaperKbn == 2) {
                pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A3(:TAX, '')"), SCODE, BCODE);
            }
        } else if (PaperKbn == 0) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI(:TAX, :BCODE)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI(:TAX, :BCODE)"), SCODE, BCODE);
        } else if (PaperKbn == 1) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI_A4(:TAX, :BCODE)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI_A4(:BCODE)"), SCODE, BCODE);
        }
        break;
    case 1:
        if (PaperKbn == 0) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_GROUPZANDAKA(:TAX, :SCODE)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_GROUP(:TAX, :SCODE)"), SCODE, BCODE);
        } else {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_GROUPZANDAKA_A4(:TAX, :SCODE)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_GROUP_A4(:SCODE)"), SCODE, BCODE);
        }
        break;
    case 2:
        if (PaperKbn == 0) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA(:TAX, :SCODE)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN(:TAX, :SCODE)"), SCODE, BCODE);
        } else if (PaperKbn == 1) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A4(:TAX, :SCODE)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_A4(:SCODE)"), SCODE, BCODE);
        } else if (PaperKbn == 2) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A3(:TAX, :SCODE)"), SCODE, BCODE);
        }
        break;
    case 3:
        if (PaperKbn == 0) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA(:TAX, :SCODE, :BCODE, :HAIFU)"), SCODE, BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_BUMON(:TAX, :SCODE, :BCODE, :HAIFU)"), SCODE, BCODE);
        } else {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4(:TAX, :SCODE, :BCODE, :HAIFU)"), SCODE,
                      BCODE);
            budgets(QStringLiteral("SELECT * FROM SP_YOSAN_BUMON_A4(:SCODE, :BCODE, :HAIFU)"), SCODE, BCODE);
        }
        break;
    case 4: {
        QStringList departments;
        run.set(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"));
        q->ParamByName(QStringLiteral("GCODE")).SetAsString(BCODE);
        for (q->Open(); !q->Eof(); q->Next())
            departments << q->FieldByName(QStringLiteral("BCODE")).AsString();
        q->Close();
        const bool plain = PaperKbn == 0;
        for (const QString& d : departments)
            pastYears(plain ? QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA(:TAX, :SCODE, :BCODE, :HAIFU)")
                            : QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4(:TAX, :SCODE, :BCODE, :HAIFU)"),
                      SCODE, d);
        for (const QString& d : departments)
            budgets(plain ? QStringLiteral("SELECT * FROM SP_YOSAN_BUMON(:TAX, :SCODE, :BCODE, :HAIFU)")
                          : QStringLiteral("SELECT * FROM SP_YOSAN_BUMON_A4(:SCODE, :BCODE, :HAIFU)"),
                    SCODE, d);
        break;
    }
    case 6: {
        TCalcSisanhyoSettingRec s;
        s.BCODE = BCODE;
        s.BalanceType = BalanceType;
        s.ZeiKbn = TaxKbn;
        s.BumonHaifu = Haifu;
        s.LayoutKbn = PaperKbn;
        s.YousikiKbn = 2;
        s.ZenkiZeiAtukai = -1;
        s.JigyoKbn = 0;
        pcSettingTukiZandaka_Calcu(Bal, Sort, s);
        break;
    }
    default:
        break;
    }

    // A shortened earlier year keeps its periods before the next year's
    // start; folded once, after every past-year record has been added.
    if (run.pastYearsRead) {
        const TDateTime a = !AccInf.zKISHU.isNull() ? AccInf.zKISHU : fnIncMonth(-12, AccInf.KISHU);
        const TDateTime b = !AccInf.zzKISHU.isNull() ? AccInf.zzKISHU : fnIncMonth(-12, a);
        pcTukiShortYear_Fold(Bal, fnGetKikanNoOfDate(AccInf.SIME, b, a), fnGetKikanNoOfDate(AccInf.SIME, a, AccInf.KISHU));
    }

    pcTukiGokeiAll_Calcu(Bal);
    own.Commit();
}
