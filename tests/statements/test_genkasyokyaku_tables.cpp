// The compiled statutory rate tables: the telling rows, the rules that derive
// columns, and every row against the committed CSV they were generated from.

#include "statements/z5ComGenkaSyokyakuTables.h"

#include "TempDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Decimal text -> exact rate; a malformed value fails the test.
TRitu parseRate(const QString& text)
{
    if (text.isEmpty())
        return TRitu();
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d{1,5}))?$"));
    const auto m = re.match(text);
    EXPECT_TRUE(m.hasMatch()) << text.toStdString();
    const QString frac = m.captured(2).leftJustified(5, u'0');
    return TRitu::fromRaw(m.captured(1).toLongLong() * TRitu::Scale + frac.toLongLong());
}

TRitu R(const char* text) { return parseRate(QString::fromLatin1(text)); }

TEST(GenkaSyokyakuTables, TellingRows)
{
    struct Row {
        int life;
        const char *teigaku, *teiritu250, *teiritu200, *kaitei250, *kaitei200, *hosyou250, *hosyou200, *kyuTeigaku,
            *kyuTeiritu;
    };
    const Row rows[] = {
        {2, "0.500", "1.000", "1.000", "0", "0", "0", "0", "0.500", "0.684"},
        {3, "0.334", "0.833", "0.667", "1.000", "1.000", "0.02789", "0.11089", "0.333", "0.536"},
        {4, "0.250", "0.625", "0.500", "1.000", "1.000", "0.05274", "0.12499", "0.250", "0.438"},
        {10, "0.100", "0.250", "0.200", "0.334", "0.250", "0.04448", "0.06552", "0.100", "0.206"},
        {50, "0.020", "0.050", "0.040", "0.053", "0.042", "0.01072", "0.01440", "0.020", "0.045"},
        {100, "0.010", "0.025", "0.020", "0.026", "0.020", "0.00546", "0.00742", "0.010", "0.023"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.life);
        const TSyokyakuRituRec& a = SyokyakuRituTable250[r.life];
        const TSyokyakuRituRec& b = SyokyakuRituTable200[r.life];
        EXPECT_EQ(a.TaiyoNensu, r.life);
        EXPECT_EQ(b.TaiyoNensu, r.life);
        EXPECT_EQ(a.TeigakuRitu, R(r.teigaku));
        EXPECT_EQ(a.TeirituRitu, R(r.teiritu250));
        EXPECT_EQ(b.TeirituRitu, R(r.teiritu200));
        EXPECT_EQ(a.KaiteiRitu, R(r.kaitei250));
        EXPECT_EQ(b.KaiteiRitu, R(r.kaitei200));
        EXPECT_EQ(a.HosyouRitu, R(r.hosyou250));
        EXPECT_EQ(b.HosyouRitu, R(r.hosyou200));
        EXPECT_EQ(a.KyuTeigakuRitu, R(r.kyuTeigaku));
        EXPECT_EQ(a.KyuTeirituRitu, R(r.kyuTeiritu));
    }
    // Exact: the guarantee rate is 6552 hundred-thousandths, not a binary fraction.
    EXPECT_EQ(SyokyakuRituTable200[10].HosyouRitu.raw(), 6552);
    EXPECT_EQ(SyokyakuRituTable250[10].HosyouRitu.raw(), 4448);
}

TEST(GenkaSyokyakuTables, StructuralAndDerivedRules)
{
    for (const TSyokyakuRituTable* t : {&SyokyakuRituTable250, &SyokyakuRituTable200}) {
        for (int life = 0; life <= 1; ++life) {
            const TSyokyakuRituRec& r = (*t)[life];
            EXPECT_EQ(r.TaiyoNensu, life);
            for (TRitu v : {r.TeigakuRitu, r.TeirituRitu, r.KaiteiRitu, r.HosyouRitu, r.KyuTeigakuRitu, r.KyuTeirituRitu})
                EXPECT_TRUE(v.isZero()) << life;
        }
        EXPECT_TRUE((*t)[2].KaiteiRitu.isZero());
        EXPECT_TRUE((*t)[2].HosyouRitu.isZero());
    }
    // The old declining rate follows 1 - 0.1^(1/life) to three decimals except
    // at the lives where the printed table differs by one step.
    const std::set<int> oldExceptions{24, 34, 72, 77, 85, 93};
    for (int life = 2; life <= SyokyakuRituMaxNensu; ++life) {
        SCOPED_TRACE(life);
        const TSyokyakuRituRec& a = SyokyakuRituTable250[life];
        const TSyokyakuRituRec& b = SyokyakuRituTable200[life];
        EXPECT_EQ(a.TaiyoNensu, life);
        EXPECT_EQ(b.TaiyoNensu, life);
        // Straight line: 1/life rounded up to three decimals (integers only).
        EXPECT_EQ(a.TeigakuRitu.raw(), (1000 + life - 1) / life * 100);
        // Declining balance: 2.5/life and 2/life rounded half up to three
        // decimals, the 250 % rate capped at 1.000.
        EXPECT_EQ(a.TeirituRitu.raw(), std::min<int64_t>(1000, (2 * 2500 + life) / (2 * life)) * 100);
        EXPECT_EQ(b.TeirituRitu.raw(), (2 * 2000 + life) / (2 * life) * 100);
        // The two tables share the straight-line and the old columns.
        EXPECT_EQ(a.TeigakuRitu, b.TeigakuRitu);
        EXPECT_EQ(a.KyuTeigakuRitu, b.KyuTeigakuRitu);
        EXPECT_EQ(a.KyuTeirituRitu, b.KyuTeirituRitu);
        const int64_t derived = std::llround((1.0 - std::pow(0.1, 1.0 / life)) * 1000) * 100;
        if (oldExceptions.count(life))
            EXPECT_EQ(std::llabs(a.KyuTeirituRitu.raw() - derived), 100);
        else
            EXPECT_EQ(a.KyuTeirituRitu.raw(), derived);
        if (life >= 3) {
            // A revised rate and a guarantee rate exist from life 3 on.
            EXPECT_GT(a.KaiteiRitu.raw(), 0);
            EXPECT_GT(a.HosyouRitu.raw(), 0);
            EXPECT_GT(b.KaiteiRitu.raw(), 0);
            EXPECT_GT(b.HosyouRitu.raw(), 0);
        }
    }
}

TEST(GenkaSyokyakuTables, MatchCommittedCsvRowByRow)
{
    // The committed table lives in the source tree (the SQL scripts the tests
    // read are expanded into the build folder).
    const QString path = QStringLiteral(NV_SOURCE_DIR "/tools/depreciation/depreciation-rates.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    QTextStream in(&f);
    ASSERT_EQ(in.readLine(),
              QStringLiteral("life,teigaku,teiritu250,kaitei250,hosyou250,teiritu200,kaitei200,hosyou200,kyu_teigaku,kyu_teiritu"));
    int rows = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QStringList c = line.split(u',');
        ASSERT_EQ(c.size(), 10) << line.toStdString();
        const int life = c[0].toInt();
        ASSERT_TRUE(life >= 2 && life <= SyokyakuRituMaxNensu);
        SCOPED_TRACE(life);
        const TSyokyakuRituRec& a = SyokyakuRituTable250[life];
        const TSyokyakuRituRec& b = SyokyakuRituTable200[life];
        EXPECT_EQ(a.TeigakuRitu, parseRate(c[1]));
        EXPECT_EQ(a.TeirituRitu, parseRate(c[2]));
        EXPECT_EQ(a.KaiteiRitu, parseRate(c[3]));
        EXPECT_EQ(a.HosyouRitu, parseRate(c[4]));
        EXPECT_EQ(b.TeirituRitu, parseRate(c[5]));
        EXPECT_EQ(b.KaiteiRitu, parseRate(c[6]));
        EXPECT_EQ(b.HosyouRitu, parseRate(c[7]));
        EXPECT_EQ(a.KyuTeigakuRitu, parseRate(c[8]));
        EXPECT_EQ(a.KyuTeirituRitu, parseRate(c[9]));
        ++rows;
    }
    EXPECT_EQ(rows, 99);
}

TEST(GenkaSyokyakuTables, RateConversions)
{
    // Four-decimal amounts convert exactly; a fifth decimal rounds half away from zero.
    EXPECT_EQ(TRitu::fromCurrency(Currency::fromRaw(2500)).raw(), 25000);
    EXPECT_EQ(TRitu::fromRaw(6552).toCurrency().raw(), 655);
    EXPECT_EQ(TRitu::fromRaw(6555).toCurrency().raw(), 656);
    EXPECT_EQ(TRitu::fromRaw(-6555).toCurrency().raw(), -656);
    EXPECT_EQ(TRitu::fromRaw(25000).toCurrency().raw(), 2500);
}

} // namespace
