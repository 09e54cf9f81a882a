// One balance row per statement line, for the three kinds of statements: a
// second row on a filled line fails the load instead of replacing the first
// amount, also when the group move of the statements layout brings a line of
// one group onto a line of another.

#include "statements/z5ComKojinKessansyo.h"
#include "statements/z5ComKojinKessansyoFudosan.h"
#include "statements/z5ComKojinKessansyoNougyou.h"

#include "statement_fixture.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace s2test;

class IppanIO : public TIppanKessansyoIO {
public:
    using TKojinKessansyoIO::SetBalanceRows;
};
class FudosanIO : public TFudosanKessansyoIO {
public:
    using TKojinKessansyoIO::SetBalanceRows;
};
class NougyouIO : public TNougyouKessansyoIO {
public:
    using TKojinKessansyoIO::SetBalanceRows;
};

TBALANCE Row(const char* group, int line, int64_t closing)
{
    TBALANCE b;
    b.KAMOKU.GROUPM1 = QString::fromLatin1(group);
    b.KAMOKU.DAC = 1;
    b.WSUBREC = line;
    b.WNUM4 = Y(closing);
    return b;
}

template <typename IO>
void LoadRows(IO& io, const std::vector<TBALANCE>& rows)
{
    std::vector<TQSORT> sort;
    for (size_t i = 0; i < rows.size(); ++i)
        sort.push_back(TQSORT{QStringLiteral("k%1").arg(i), static_cast<int32_t>(i)});
    io.SetBalanceRows(rows, std::move(sort));
    io.SetBalanceLines();
}

class StatementLinesPureTest : public ::testing::Test {
protected:
    StatementLinesPureTest()
    {
        saved = AccInf;
        AccInf = TACCINF{};
        AccInf.SEIZOGENKA_USE = 1;
    }
    ~StatementLinesPureTest() override { AccInf = saved; }
    TACCINF saved;
};

TEST_F(StatementLinesPureTest, SecondRowOnAFilledLineIsRefused)
{
    using Loader = std::function<void(const std::vector<TBALANCE>&)>;
    const Loader ippan = [](const std::vector<TBALANCE>& rows) {
        IppanIO io;
        LoadRows(io, rows);
    };
    const Loader fudosan = [](const std::vector<TBALANCE>& rows) {
        FudosanIO io;
        LoadRows(io, rows);
    };
    const Loader nougyou = [](const std::vector<TBALANCE>& rows) {
        NougyouIO io;
        LoadRows(io, rows);
    };
    const struct {
        const char* what;
        const Loader& load;
        std::vector<TBALANCE> rows;
        const char* group;
        int line;
    } cases[] = {
        {"general 6100/1 twice", ippan, {Row("6100", 1, 10), Row("6100", 1, 20)}, "6100", 1},
        {"general one-line group 5100", ippan, {Row("5100", 1, 10), Row("5100", 2, 20)}, "5100", 2},
        {"general monthly sales", ippan, {Row("4100", 1, 10), Row("4100", 1, 20)}, "4100", 1},
        {"general manufacturing 5700/3", ippan, {Row("5700", 3, 10), Row("5700", 3, 20)}, "5700", 3},
        {"general assets of two groups", ippan, {Row("1100", 3, 10), Row("1500", 3, 20)}, "1500", 3},
        {"real estate 6100/1 twice", fudosan, {Row("6100", 1, 10), Row("6100", 1, 20)}, "6100", 1},
        {"real estate 7200/1 twice", fudosan, {Row("7200", 1, 10), Row("7200", 1, 20)}, "7200", 1},
        {"real estate liabilities", fudosan, {Row("2100", 4, 10), Row("2100", 4, 20)}, "2100", 4},
        {"agriculture 6100/1 twice", nougyou, {Row("6100", 1, 10), Row("6100", 1, 20)}, "6100", 1},
        {"agriculture closing produce", nougyou, {Row("5300", 1, 10), Row("5300", 1, 20)}, "5300", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.load(c.rows);
            ADD_FAILURE() << "accepted";
        } catch (const EKessansyoLineError& e) {
            EXPECT_EQ(e.LineKind(), EKessansyoLineError::Kind::Taken);
            EXPECT_EQ(e.Group(), QString::fromLatin1(c.group));
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("同じ行"))) << e.Message().toStdString();
        }
    }

    // Rows that add into the months (purchases, material purchases) may share
    // a month; distinct lines load side by side.
    IppanIO io;
    LoadRows(io, {Row("5200", 1, 0), Row("5520", 1, 7), Row("6100", 1, 10), Row("6100", 2, 20)});
    EXPECT_EQ(io.KessansyoRec().PL[8].Kingaku, Y(10));
    EXPECT_EQ(io.KessansyoRec().PL[9].Kingaku, Y(20));
    EXPECT_EQ(io.KessansyoRec().Seizo[2].Kingaku, Y(7));
}

// ---------------------------------------------------------------------------
// On a data set: the family employees' salary (7200 line 1) beside the taxes
// (6100 line 1). The statements layout takes a 7200 line whose layout row lies
// below the code type's first deduction row for a 6100 line (code type 1: 98,
// 2: 64, 4: 79); with the same line number it meets the taxes.
//
//   1100/1  cash       opening 1,000,000
//   2100/23 capital    opening 1,000,000
//   4100/1  revenue    credit 1,000,000 (p1)
//   6100/1  taxes      debit 100,000 (p6)
//   7200/1  family     debit 200,000 (p13), layout row `rec`

const char* const LineTables[] = {"AO_SINKOKU", "AO_KYUUYO", "AO_RISI", "AO_TIDAI", "AO_HOUSHU", "AO_NOTE",
                                  "AO_FUDOUSAN", "KS_SISAN", "ACCREG"};

LineDef Family(int rec) { return {rec, "7200", 1, "専従者給与", "7210", 1, 0, {{13, 200000, 0}}}; }

class StatementLinesDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDatabase>(platform::DbKind::DataSet);
        FillLines(*s_db, {{1, "1100", 1, "現金", "1110", 1, 1000000, {}},
                          {2, "2100", 23, "元入金", "2310", 3, 1000000, {}},
                          {3, "4100", 1, "収入", "4110", 3, 0, {{1, 0, 1000000}}},
                          {4, "6100", 1, "租税公課", "6110", 1, 0, {{6, 100000, 0}}}});
    }
    static void TearDownTestSuite() { s_db.reset(); }

    StatementLinesDbTest() : env(s_db.get(), {std::begin(LineTables), std::end(LineTables)}) {}

    static std::unique_ptr<TempDatabase> s_db;
    StatementDb env;
};
std::unique_ptr<TempDatabase> StatementLinesDbTest::s_db;

TEST_F(StatementLinesDbTest, FamilySalaryIsNeverLostUnderTheTaxes)
{
    // Loads the statement of `kind` and gives the family line's and the taxes'
    // amounts, or throws.
    using Amounts = std::pair<Currency, Currency>;
    const std::function<Amounts(TIBTransaction*)> ippan = [](TIBTransaction* tr) {
        TIppanKessansyoIO io;
        io.SetTransaction(tr);
        io.SelectRecord(0);
        return Amounts{io.KessansyoRec().PL[38].Kingaku, io.KessansyoRec().PL[8].Kingaku};
    };
    const std::function<Amounts(TIBTransaction*)> fudosan = [](TIBTransaction* tr) {
        TFudosanKessansyoIO io;
        io.SetTransaction(tr);
        io.SelectRecord(0);
        return Amounts{io.KessansyoRec().PL[20].Kingaku, io.KessansyoRec().PL[5].Kingaku};
    };
    const std::function<Amounts(TIBTransaction*)> nougyou = [](TIBTransaction* tr) {
        TNougyouKessansyoIO io;
        io.SetTransaction(tr);
        io.SelectRecord(0);
        return Amounts{io.KessansyoRec().PL[41].Kingaku, io.KessansyoRec().PL[8].Kingaku};
    };
    const struct {
        const char* what;
        int codeType;
        const std::function<Amounts(TIBTransaction*)>& load;
        int rec;
        bool loads;
    } cases[] = {
        {"general, row 98", 1, ippan, 98, true},      {"general, row 18", 1, ippan, 18, false},
        {"real estate, row 64", 2, fudosan, 64, true}, {"real estate, row 98", 2, fudosan, 98, true},
        {"real estate, row 63", 2, fudosan, 63, false}, {"real estate, row 18", 2, fudosan, 18, false},
        {"agriculture, row 79", 4, nougyou, 79, true}, {"agriculture, row 78", 4, nougyou, 78, false},
    };
    MessageRecorder messages;
    int refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccInf.CODETYPE = c.codeType;
        const LineDef family = Family(c.rec);
        AddLine(*s_db, family);
        if (c.loads) {
            const Amounts a = c.load(env.trDat.get());
            EXPECT_EQ(a.first, Y(200000));
            EXPECT_EQ(a.second, Y(100000));
        } else {
            ++refused;
            try {
                c.load(env.trDat.get());
                ADD_FAILURE() << "loaded";
            } catch (const EKessansyoIOError& e) {
                EXPECT_TRUE(e.Reported());
                EXPECT_TRUE(e.Detail().contains(QStringLiteral("同じ行"))) << e.Detail().toStdString();
                EXPECT_TRUE(e.Detail().contains(QStringLiteral("6100"))) << e.Detail().toStdString();
            }
        }
        EXPECT_FALSE(env.trDat->Active());
        RemoveLine(*s_db, family);
    }
    EXPECT_EQ(messages.count(), refused);
}

} // namespace

// The balance test of the statements: the profit of the balance sheet (row
// 23) against that of the profit-and-loss side (row 45); the explanation
// lines joined by CR LF without a break after the last.
TEST_F(StatementLinesPureTest, BalanceTestJoinsItsLinesWithCrLf)
{
    AccInf.DATATYPE = 2;
    pcKGroupTable_Init(false);
    IppanIO io;
    std::vector<TBALANCE> rows(500);
    rows[23].WNUM4 = Y(300000);
    rows[45].WNUM4 = Y(300000);
    io.SetBalanceRows(rows, std::vector<TQSORT>(500));
    QString text = QStringLiteral("old");
    EXPECT_TRUE(io.IsBalanceTest(text));
    EXPECT_TRUE(text.isEmpty());

    rows[45].WNUM4 = Y(300001);
    io.SetBalanceRows(rows, std::vector<TQSORT>(500));
    EXPECT_FALSE(io.IsBalanceTest(text));
    EXPECT_TRUE(text.startsWith(QStringLiteral("貸借バランスが合っていません。\r\n以下をご確認ください。\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n \r\n上記のいずれにも該当しない場合はデータ障害の可能性があります。\r\n"
                                             "［拡張機能－仕訳残高修復］を行ってください。")));
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 9);
}
