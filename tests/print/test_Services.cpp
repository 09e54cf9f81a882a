// Library services: colours, styles, paper sizes, widths, the safe formatters
// and the error log.

#include "PrintTestUtil.h"

#include "print/QuendrixServices.h"

#include "ScopedRestore.h"

#include <QDir>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QFontInfo>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Pins the printing library's free service functions to exact results. The colour, style, paper,
// width and number checks pass their input as arguments and compare the value returned or the
// variable filled. FormatFloatPattern and SafeFormatNumbers return an optional that is empty for a
// pattern they do not take, so it has to be tested before it is read. The log tests work on real
// files at the path PrintErrorLogPath gives; that path follows the user's folders, so the folder
// test points the environment at a fresh temporary home for each case.
TEST(PrintServices, ColoursByNameNumberAndForm)
{
    TPQdrDEF d = PrintDefDefaults();
    d.NETCOLOR2 = 0x123456;
    EXPECT_EQ(ColorByName(QStringLiteral("赤"), QStringLiteral("DAT"), d), QdrRGB(255, 0, 0));
    // "41" selects NETCOLOR2, just as the name in the next check does, while "16711680" further
    // down is taken as the colour value itself. An unknown name ends as 0, the same value as
    // black.
    EXPECT_EQ(ColorByName(QStringLiteral("41"), QStringLiteral("DAT"), d), 0x123456);
    EXPECT_EQ(ColorByName(QStringLiteral("濃網掛"), QString(), d), 0x123456);
    EXPECT_EQ(ColorByName(QStringLiteral("ocrorange"), QString(), d), d.OcrOrange);
    EXPECT_EQ(ColorByName(QStringLiteral("16711680"), QString(), d), 16711680);
    EXPECT_EQ(ColorByName(QStringLiteral("xyz"), QString(), d), 0);
    // The record is changed step by step, so this setting also holds for the checks below. With it
    // off, a colour on FOM or SUBFORM turns light grey, white stays white, and DAT keeps its own
    // colour.
    d.FORMPRINT = false;
    EXPECT_EQ(ColorByName(QStringLiteral("赤"), QStringLiteral("FOM"), d), QdrRGB(230, 230, 230));
    EXPECT_EQ(ColorByName(QStringLiteral("白"), QStringLiteral("SUBFORM"), d), QdrRGB(255, 255, 255));
    EXPECT_EQ(ColorByName(QStringLiteral("赤"), QStringLiteral("DAT"), d), QdrRGB(255, 0, 0));
    // Grey follows brightness, not the plain average: red gives 0.299 × 255 = 76.2, so 76 in each
    // channel, where an average would give 85.
    d.GrayScale = true;
    EXPECT_EQ(ColorByName(QStringLiteral("赤"), QStringLiteral("DAT"), d), QdrRGB(76, 76, 76));
    EXPECT_EQ(ColorByName(QStringLiteral("黒"), QStringLiteral("DAT"), d), 0);
    // "off" gives 1, which is a marker and not a colour to paint with.
    EXPECT_EQ(BkColorValue(QStringLiteral("off"), d), 1);
    EXPECT_EQ(BkColorValue(QStringLiteral("ON"), d), QdrRGB(255, 255, 255));
    EXPECT_EQ(QdrToQColor(QdrRGB(1, 2, 3)), QColor(1, 2, 3));
}

TEST(PrintServices, AlignmentAndStyles)
{
    EXPECT_EQ(AlignCode(QStringLiteral("center")), 1);
    EXPECT_EQ(AlignCode(QStringLiteral("BOTTOM")), 2);
    EXPECT_EQ(AlignCode(QStringLiteral("x")), 0);
    bool cond = false;
    TQdrFontStyle bold;
    bold.Bold = true;
    EXPECT_EQ(StyleFromLetters(QStringLiteral("BC"), cond), bold);
    EXPECT_TRUE(cond);
    // The order of letters matters: "UB" gives neither underline nor bold, though "BC" gives bold
    // and "DU" underline. The call also clears cond, which the call before had set.
    EXPECT_EQ(StyleFromLetters(QStringLiteral("UB"), cond), TQdrFontStyle());
    EXPECT_FALSE(cond);
    EXPECT_TRUE(StyleFromLetters(QStringLiteral("DU"), cond).Underline);
}

TEST(PrintServices, PaperSizesAndRounding)
{
    // The start values differ from the expected ones, so a call that leaves its outputs alone
    // cannot pass.
    int w = 1, l = 1, kind = -1;
    PaperSizeMM(1, w, l, kind);
    EXPECT_EQ(kind, 2);
    PaperSizeMM(9, w, l, kind);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(w, 210);
    EXPECT_EQ(l, 297);
    // Exact halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    EXPECT_EQ(QdrRound(2.5), 2);
    EXPECT_EQ(QdrRound(3.5), 4);
    EXPECT_EQ(QdrRound(-2.5), -2);
    // The quotient is rounded, not truncated: 10 × 96 / 72 = 13.33 gives 13, 9 × 254 / 72 = 31.75
    // gives 32, and -1.5 gives -2.
    EXPECT_EQ(QdrMulDiv(10, 96, 72), 13);
    EXPECT_EQ(QdrMulDiv(9, 254, 72), 32);
    EXPECT_EQ(QdrMulDiv(-3, 1, 2), -2);
}

TEST(PrintServices, DisplayWidthsAndPadding)
{
    // Half-width kana and Latin letters take one column, kanji two: 1 + 1 + 2 = 4. The next
    // character is a surrogate pair, two QChars but still one character of two columns.
    EXPECT_EQ(TextDisplayWidth(QStringLiteral("ｱA漢")), 4);
    EXPECT_EQ(TextDisplayWidth(QStringLiteral("𠮷")), 2);
    EXPECT_EQ(PadRightToWidth(QStringLiteral("ABC"), 5), QStringLiteral("ABC  "));
    EXPECT_EQ(PadRightToWidth(QStringLiteral("あいう"), 4), QStringLiteral("あい"));
    EXPECT_EQ(PadLeftToWidth(QStringLiteral("12"), 5), QStringLiteral("   12"));
    // A wide character that starts inside the width is kept whole, so the result can be one column
    // wider than asked: here 4 columns for 3.
    EXPECT_EQ(PadRightToWidth(QStringLiteral("𠮷𠮷"), 3), QStringLiteral("𠮷𠮷"));
    EXPECT_EQ(BlankString(511), QString());
}

TEST(PrintServices, NumberPatternsAreFormattedWithoutPrintf)
{
    struct Case { QString pattern; double value; QString expected; };
    // A comma in the integer part turns on grouping. "#" drops a zero where "0" keeps it, so zero
    // is empty under "#," and "0" under "0,". Quoted text is copied. Up to three sections serve
    // positive, negative and zero; the negative one gets the number without its sign, so -5 prints
    // as ▲5.
    const Case cases[] = {
        {QStringLiteral("#,##0"), 1234567.5, QStringLiteral("1,234,568")},
        {QStringLiteral("#,##0"), -1234.4, QStringLiteral("-1,234")},
        {QStringLiteral("#,"), 0, QString()},
        {QStringLiteral("0,"), 0, QStringLiteral("0")},
        {QStringLiteral("0,.00"), 1234.5, QStringLiteral("1,234.50")},
        {QStringLiteral("#,.##"), 1234.5, QStringLiteral("1,234.5")},
        {QStringLiteral("0.0"), 0.05, QStringLiteral("0.1")},
        {QStringLiteral("\"¥\"#,##0\"円\""), 1000, QStringLiteral("¥1,000円")},
        {QStringLiteral("#,##0;▲#,##0;ゼロ"), -5, QStringLiteral("▲5")},
        {QStringLiteral("#,##0;▲#,##0;ゼロ"), 0, QStringLiteral("ゼロ")},
    };
    for (const Case& c : cases) {
        const auto r = FormatFloatPattern(c.pattern, c.value);
        // ASSERT, not EXPECT: reading an empty optional on the next line would be undefined.
        ASSERT_TRUE(r.has_value()) << c.pattern.toStdString();
        EXPECT_EQ(*r, c.expected) << c.pattern.toStdString();
    }
    EXPECT_FALSE(FormatFloatPattern(QStringLiteral("0.00E+00"), 1).has_value());
    // The last flag decides about zeros: true pads to the decimals asked for and shows a zero,
    // false drops trailing zeros and leaves zero blank. Text that is no number counts as zero.
    EXPECT_EQ(FormatNumberText(QStringLiteral("1234.5"), true, 2, true), QStringLiteral("1,234.50"));
    EXPECT_EQ(FormatNumberText(QStringLiteral("1234.5"), true, 2, false), QStringLiteral("1,234.5"));
    EXPECT_EQ(FormatNumberText(QStringLiteral("0"), false, 0, false), QString());
    EXPECT_EQ(FormatNumberText(QStringLiteral("abc"), false, 0, true), QStringLiteral("0"));

    EXPECT_EQ(*SafeFormatNumbers(QStringLiteral("(%d/%d)"), {3, 12}), QStringLiteral("(3/12)"));
    EXPECT_EQ(*SafeFormatNumbers(QStringLiteral("PAGE %4d 100%%"), {7}), QStringLiteral("PAGE    7 100%"));
    // Refused are conversions other than a decimal integer, more conversions than numbers (two for
    // the single 1), a huge width and a lone percent sign.
    for (const QString& bad : {QStringLiteral("%s"), QStringLiteral("%n"), QStringLiteral("%x"), QStringLiteral("%d%d"),
                               QStringLiteral("%99999d"), QStringLiteral("%")})
        EXPECT_FALSE(SafeFormatNumbers(bad, {1}).has_value()) << bad.toStdString();
}

TEST(PrintServices, LibraryFieldSplitter)
{
    // Fields count from 0, and the text from "//" on is not part of the last one. An index past
    // the end gives an empty string.
    EXPECT_EQ(GetField(QStringLiteral("a;b;c//comment"), u';', 2), QStringLiteral("c"));
    EXPECT_EQ(GetField(QStringLiteral("a;b;c//comment"), u';', 3), QString());
    QStringList f;
    EXPECT_THROW(SplitFields(QStringLiteral("a;b;c"), u';', f, 1), std::out_of_range);
}

TEST(PrintServices, ErrorLogAppendsAndNeverThrows)
{
    const QString log = PrintErrorLogPath();
    // Lines are appended, so a log left from before would spoil the count of two.
    QFile::remove(log);
    WritePrintErrorLog(QStringLiteral("TAG:一行目"));
    WritePrintErrorLog(QStringLiteral("TAG:二行目"));
    const QStringList lines = readLines(log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  TAG:一行目$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    // A log path that cannot be written is silently skipped.
    QFile::remove(log);
    // A folder under the log's own name makes opening it for writing fail. It has to go again at
    // the end, because QFile::remove, which clears the log elsewhere, does not delete folders.
    QDir().mkpath(log);
    EXPECT_NO_THROW(WritePrintErrorLog(QStringLiteral("lost")));
    QDir(log).removeRecursively();
}

// The log goes to the user's Documents folder (as the desktop names it) where
// it exists, else to the home folder; it never makes a folder of the user's.
TEST(PrintServices, ErrorLogFolderIsDocumentsWhereItExistsElseHome)
{
    struct Case {
        const char* what;
        QString userDirs;   // the desktop's user-dirs.dirs line, if any
        QString made;       // a folder that exists below the home folder
        QString expected;   // the log's folder below the home folder
    };
    // The last case shows that the configured name decides: its folder is missing, so the log goes
    // to the home folder although a folder called Documents exists.
    const Case cases[] = {
        {"no Documents", QString(), QString(), QString()},
        {"Documents", QString(), QStringLiteral("Documents"), QStringLiteral("Documents")},
        {"named Documents", QStringLiteral("XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\""), QStringLiteral("ドキュメント"),
         QStringLiteral("ドキュメント")},
        {"named Documents missing", QStringLiteral("XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\""), QStringLiteral("Documents"),
         QString()},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        nvtest::ScopedEnv h("HOME", home.path().toUtf8());
        // Set as well as HOME, because a value inherited from outside would take precedence over
        // .config below the temporary home.
        nvtest::ScopedEnv cfg("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        if (!c.userDirs.isEmpty()) {
            QDir().mkpath(home.filePath(QStringLiteral(".config")));
            writeBytes(home.filePath(QStringLiteral(".config/user-dirs.dirs")), (c.userDirs + u'\n').toUtf8());
        }
        if (!c.made.isEmpty())
            QDir().mkpath(home.filePath(c.made));
        // Taken after the setup and with hidden entries, so .config and the made folder are in
        // both lists and only what the log call adds can differ.
        const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        WritePrintErrorLog(QStringLiteral("TAG:%1").arg(QString::fromUtf8(c.what)));
        const QString folder = c.expected.isEmpty() ? home.path() : home.filePath(c.expected);
        EXPECT_EQ(PrintErrorLogPath(), folder + QStringLiteral("/Quendrix_Error.log")) << c.what;
        const QStringList lines = readLines(folder + QStringLiteral("/Quendrix_Error.log"));
        ASSERT_EQ(lines.size(), 1) << c.what;
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("TAG:%1").arg(QString::fromUtf8(c.what)))) << c.what;
        QStringList after = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // A log written straight into the home folder is itself a new entry there; one inside
        // Documents does not show at this level.
        if (c.expected.isEmpty())
            after.removeOne(QStringLiteral("Quendrix_Error.log"));
        EXPECT_EQ(after, before) << c.what;   // no folder made
    }
}

TEST(PrintServices, WindowsFaceNamesResolveToInstalledJapaneseFonts)
{
    for (const QString& face : {QStringLiteral("ＭＳ 明朝"), QStringLiteral("ＭＳ ゴシック"), QStringLiteral("ＭＳ Ｐゴシック"),
                                QStringLiteral("OCR-B")}) {
        const QString family = ResolveFontName(face);
        EXPECT_NE(family, face);
        EXPECT_TRUE(FontInstalled(family)) << family.toStdString();
        // QFontInfo reports the font really used after matching, so equal names mean that Qt did
        // not substitute another family.
        const QFontInfo info{QFont(family)};
        EXPECT_EQ(info.family(), family);
    }
    EXPECT_EQ(ResolveFontName(QString()), ResolveFontName(QStringLiteral("ＭＳ 明朝")));
}

} // namespace
