// The journal text format: splitter, cleaning, link numbers, header rows,
// derived columns, amounts and the import log lines.

#include "common/uAccTaxCmp.h"
#include "maintenance/z5SiwakeText.h"

#include <gtest/gtest.h>

namespace {

TEST(SiwakeText, SplitterRules)
{
    struct Case {
        const char* line;
        const char* sep;
        QStringList fields;
    };
    const Case cases[] = {
        {"a,b,", ",", {"a", "b"}},                       // trailing separator adds nothing
        {",", ",", {""}},                                // a single comma: one empty field
        {"x,\"ab,cd\",y", ",", {"x", "ab,cd", "y"}},     // comma inside quotes
        {"\"ab\"cd\"", ",", {"abcd"}},                   // every quote removed
        {",a", ",", {"", "a"}},                          // separator first: empty first field
        {"", ",", {}},                                   // empty line: no fields
        {"\"a\tb\"\t\"\"\t1", "\t", {"a,b", "", "1"}},   // pieces join back with a comma
        {"\",x,\"", ",", {"x"}},                          // a lone quote opens the join buffer
        {"\"open,never closed", ",", {}},                // buffer left at the end is dropped
        // Two separators inside quotes: the empty piece becomes a field first
        // and one separator is lost (kept as the file format defines it).
        {"\"a,,b\"", ",", {"", "a,b"}},
        // Two and more separators inside quotes: every one of them comes back.
        {"x,\"東京都,港区,芝\",y", ",", {"x", "東京都,港区,芝", "y"}},
        {"\"東京都,港区,芝公園,四丁目\",1", ",", {"東京都,港区,芝公園,四丁目", "1"}},
        {"\"東京都\t港区\t芝\"\t\"入:3\"", "\t", {"東京都,港区,芝", "入:3"}},
        // A quoted text after a joined one starts afresh; quotes inside a
        // joined text go, its separators stay.
        {"\"ab,cd\",\"ef,gh,ij\"", ",", {"ab,cd", "ef,gh,ij"}},
        {"\"請求書\"No,12\"\",z", ",", {"請求書No,12", "z"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnSplitQuotedLine(QString::fromUtf8(c.line), QString::fromUtf8(c.sep)), c.fields) << c.line;
}

TEST(SiwakeText, CleaningByFormat)
{
    const QString text = QStringLiteral("A\t\"B\"\r\nC");
    EXPECT_EQ(fnCleanExportText(text, 0), QStringLiteral("A'B'C"));
    EXPECT_EQ(fnCleanExportText(text, 1), QStringLiteral("A'B'C"));
    EXPECT_EQ(fnCleanExportText(text, 2), QStringLiteral("A\u201DB\u201DC"));
    EXPECT_EQ(fnCleanImportText(QStringLiteral("A'B'\tC")), QStringLiteral("A\"B\"C"));
    EXPECT_EQ(fnQuoted(QStringLiteral("x\"y"), 0), QStringLiteral("\"x'y\""));
}

TEST(SiwakeText, LinkNumberTextBothWays)
{
    EXPECT_EQ(fnLinkNoText(13, 7), QStringLiteral("入:7"));
    EXPECT_EQ(fnLinkNoText(12, 1), QStringLiteral("振:1"));
    EXPECT_EQ(fnLinkNoText(14, 3), QStringLiteral("出:3"));
    EXPECT_EQ(fnLinkNoText(9, 3), QStringLiteral("0"));
    EXPECT_EQ(fnLinkNoText(13, 0), QStringLiteral("0"));
    struct Read {
        const char* text;
        int32_t kub;
        int32_t rec;
    };
    const Read reads[] = {{"入:7", 13, 7}, {" 出 :12", 14, 12}, {"\u3000振:3", 12, 3}, {"入:0", 0, 0},
                          {"入:x", 0, 0},  {"振7", 0, 0},       {"他:3", 0, 0},        {"0", 0, 0}};
    for (const Read& r : reads) {
        int32_t kub = -1;
        int32_t rec = -1;
        EXPECT_EQ(fnReadLinkNoText(QString::fromUtf8(r.text), kub, rec), r.kub != 0) << r.text;
        EXPECT_EQ(kub, r.kub) << r.text;
        EXPECT_EQ(rec, r.rec) << r.text;
    }
}

TEST(SiwakeText, HeaderRows)
{
    const QStringList f1 = fnSiwakeHeaderTitles(1);
    const QStringList f2 = fnSiwakeHeaderTitles(2);
    ASSERT_EQ(f1.size(), 35);
    ASSERT_EQ(f2.size(), 31);
    EXPECT_FALSE(f1.contains(QStringLiteral("税率区分")));
    EXPECT_EQ(f2.at(f2.indexOf(QStringLiteral("税率")) + 1), QStringLiteral("税率区分"));
    EXPECT_EQ(f2.last(), QStringLiteral("メモ"));
    EXPECT_EQ(f1.last(), QStringLiteral("承認者名"));
    EXPECT_TRUE(fnSiwakeHeaderLine(1).startsWith(QStringLiteral("\"日付\",\"決算区分\",\"証憑番号\"")));
}

TEST(SiwakeText, GroupMapOfFormat2)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1100", "1110"}, {"1120", "1130"}, {"4365", "4100"}, {"4370", "4110"},
        {"9500", "8300"}, {"5000", "5000"}, {"ABC", "ABC"},   {" 6810 ", "6100"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(fnFormat2GroupCode(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SiwakeText, RateTextAndApproverCode)
{
    AccInf = TACCINF{};
    AccInf.DataVerMajor = 17;
    SetZeirituTable(TDateTime());
    EXPECT_EQ(fnSiwakeRateText(Currency::fromInt(10), Currency(), 0), QStringLiteral("10"));
    EXPECT_EQ(fnSiwakeRateText(Currency(), Currency::fromInt(8), 4), QStringLiteral("8*"));
    EXPECT_EQ(fnSiwakeRateText(Currency(), Currency(), 4), QStringLiteral("0"));
    EXPECT_EQ(fnSiwakeRateText(Currency::fromInt(10), Currency(), 99), QString());
    EXPECT_EQ(fnApproverLoginCode(30007, 3), QStringLiteral("7"));
    EXPECT_EQ(fnApproverLoginCode(0, 3), QString());
    EXPECT_EQ(fnApproverLoginCode(30007, 0), QString());  // no group: nothing to divide by
    AccInf = TACCINF{};
}

TEST(SiwakeText, AmountFields)
{
    using S = TAmountText;
    struct Case {
        const char* text;
        int64_t units;
        S state;
    };
    const Case cases[] = {
        {"1234", 1234, S::Ok},       {"-5", -5, S::Ok},          {"", 0, S::Ok},
        {"12a", 0, S::NotNumber},    {"1e5", 0, S::NotNumber},   {"9999999999", 9999999999LL, S::Ok},
        {"1,000", 0, S::NotNumber},  {"１０００", 0, S::NotNumber}, {"-", 0, S::NotNumber},
        {"..", 0, S::NotNumber},     {" 500 ", 500, S::Ok},
        {"1200.00", 1200, S::Ok},    {"7.", 7, S::Ok},           // zeros or nothing after the point: whole yen
        {"1234.9", 0, S::Fraction},  {"1234.55", 0, S::Fraction}, {"0.99", 0, S::Fraction},
        {".5", 0, S::Fraction},      {"-0.01", 0, S::Fraction},  {"100.0001", 0, S::Fraction},
        {"99999999999999999999", 0, S::TooLarge},  // beyond the money type: refused, never wrapped
    };
    for (const Case& c : cases) {
        S state = S::Ok;
        const Currency v = fnFieldAmount(QString::fromUtf8(c.text), state);
        EXPECT_EQ(state, c.state) << c.text;
        EXPECT_EQ(v, Currency::fromInt(c.units)) << c.text;
    }
}

TEST(SiwakeText, ImportLinesKeepEmptyFirstAndLastFields)
{
    // Five fields of a line, the first and the last two empty in some cases.
    struct Case {
        const char* line;
        QStringList fields;
    };
    const Case cases[] = {
        {"a\tb\tc\td\te", {"a", "b", "c", "d", "e"}},
        {"\tb\tc\td\te", {"", "b", "c", "d", "e"}},           // no date
        {"a\tb\tc\t\t", {"a", "b", "c", "", ""}},             // no edit time
        {"\tb\t\"\"\t\t\r", {"", "b", "", "", ""}},            // both, CR left at the end
        {" a\tb\tc\td\t\"e\" \x01", {"a", "b", "c", "d", "e"}},  // blanks and controls around the line go
        // A stray separator at an end of a full line: read as before.
        {"a\tb\tc\td\te\t", {"a", "b", "c", "d", "e"}},
        {"\ta\tb\tc\td\te", {"a", "b", "c", "d", "e"}},
        // Too few either way: the listing rules' count is what is reported.
        {"a\tb\tc", {"a", "b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnSplitImportLine(QString::fromUtf8(c.line), QStringLiteral("\t"), 5), c.fields) << c.line;
}

TEST(SiwakeText, ImportMapAndLogLines)
{
    const TSWKIMPREC plain = fnSiwakeImportMap(false);
    EXPECT_EQ(plain.ITEMCOUNT, 30);
    EXPECT_EQ(plain.L_USERCODE, 6);
    EXPECT_EQ(plain.L_TAXUH, 0);
    EXPECT_EQ(plain.R_KNAME, 0);
    const TSWKIMPREC gassan = fnSiwakeImportMap(true);
    EXPECT_EQ(gassan.ITEMCOUNT, 41);
    EXPECT_EQ(gassan.SYOUNIN_HIZUKE, 40);
    const TDateTime now(TDateTime::encodeDate(2025, 1, 31).value() + TDateTime::encodeTime(9, 5, 7).value());
    EXPECT_EQ(fnImportLogPath(QStringLiteral("/data/in"), now), QStringLiteral("/data/in/importlog250131.txt"));
    EXPECT_EQ(fnImportLogLine(now, QStringLiteral("/data/in/a.txt"), 3, u'W', 1, QStringLiteral("理由")),
              QStringLiteral("2025/01/31 09:05:07 /data/in/a.txt 3行目 W-1:理由"));
}

TEST(SiwakeText, TrimsAndCuts)
{
    EXPECT_EQ(fnTrimControl(QStringLiteral("\t a\tb \x01")), QStringLiteral("a\tb"));
    EXPECT_EQ(fnTrimBlanks(QStringLiteral("\u3000 ab \u3000")), QStringLiteral("ab"));
    // A surrogate pair counts as one character.
    EXPECT_EQ(fnCutChars(QStringLiteral("𠮷野家です"), 3), QStringLiteral("𠮷野家"));
}

} // namespace
