// The migration's text rules: the information file, the image table, child
// folder names, re-laying, the loader's line rules and the pump's literals
// (evaluated by Firebird itself after the loader's unescaping).

#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "maintenance/dbupdate/z5ConvertPump.h"

#include "common/uAccError.h"
#include "platform/text/Codec.h"
#include "PipeWatchdog.h"
#include "TempDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using nvtest::TempDatabase;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ConvertRules, InformationFileKeysDefaultsAndChildren)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("convert_info.txt"));
    writeBytes(path, platform::encodeText(QStringLiteral("OpCode=12\r\nDATATYPE=2\r\ncodetype=x\r\nsqlcount=2500\r\n"
                                                         "gassanchildcnt=2\r\ngassanchilddata01=D:\\古いデータ\\C001\r\n"
                                                         "gassanchildsqlcount01=40\r\ngassanchilddata02=C002\r\n"),
                                          platform::TextEncoding::ShiftJis));
    const TConvertInfo info = fnReadConvertInfo(path);
    EXPECT_EQ(info.OpCode, 12);
    EXPECT_EQ(info.AppType, -1);
    EXPECT_EQ(info.DataType, 2);
    EXPECT_EQ(info.CodeType, -1);  // not a number: the default
    EXPECT_EQ(info.SqlCount, 2500);
    EXPECT_EQ(info.GassanDataKbn, 0);
    ASSERT_EQ(info.ChildData.size(), 2);
    EXPECT_EQ(info.ChildData[0], QStringLiteral("D:\\古いデータ\\C001"));
    EXPECT_EQ(info.ChildSqlCount, (std::vector<int32_t>{40, 0}));

    // A byte-order mark decides the encoding.
    writeBytes(path, platform::byteOrderMark(platform::TextEncoding::Utf8) + QByteArray("datatype=3\ngassanchildcnt=1\n"
                                                                                      "gassanchilddata01=分散１\n"));
    const TConvertInfo utf8 = fnReadConvertInfo(path);
    EXPECT_EQ(utf8.DataType, 3);
    EXPECT_EQ(utf8.ChildData.value(0), QStringLiteral("分散１"));

    EXPECT_THROW(fnReadConvertInfo(dir.filePath(QStringLiteral("missing.txt"))), std::runtime_error);
}

// A count is read whatever blanks stand around it, or refused in words that
// name the file and its line: never taken for no count, which would switch
// the check of the statements off.
TEST(ConvertRules, ACountIsReadOrRefusedNeverTakenForNone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("convert_info.txt"));
    const struct {
        const char* line;
        int count;  // -1: refused
        bool given;
    } read[] = {
        {"sqlcount = 486", 486, true}, {"SQLCOUNT=486 ", 486, true}, {"\tsqlcount\t=\t486\t", 486, true},
        {"sqlcount=0", 0, false},       {"sqlcount=", 0, false},      {"sqlcount = ", 0, false},
        {"sqlcount=2147483647", 2147483647, true},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.line);
        writeBytes(path, QByteArray("datatype=2\r\n") + c.line + "\r\ngassanchildcnt=1\r\ngassanchilddata01=C001\r\n"
                             "gassanchildsqlcount01 = 7\r\n");
        const TConvertInfo info = fnReadConvertInfo(path);
        EXPECT_EQ(info.SqlCount, c.count);
        EXPECT_EQ(info.SqlCountGiven, c.given);
        EXPECT_EQ(info.ChildSqlCount, std::vector<int32_t>{7});
        EXPECT_EQ(info.ChildSqlCountGiven, std::vector<bool>{true});
    }
    const struct {
        QByteArray line;
        const char* reason;
    } refused[] = {
        {"sqlcount=486x", "件数が半角の数字ではありません"},
        {"sqlcount=12O", "件数が半角の数字ではありません"},
        {"sqlcount=1,200", "件数が半角の数字ではありません"},
        {"sqlcount=4 86", "件数が半角の数字ではありません"},
        {platform::encodeText(QStringLiteral("sqlcount=４８６"), platform::TextEncoding::ShiftJis),
         "件数が半角の数字ではありません"},
        {"sqlcount=-120", "件数が負の数です"},
        {"sqlcount=2147483648", "件数が大きすぎます"},
        {"sqlcount=99999999999999999999", "件数が大きすぎます"},
        {"gassanchildsqlcount01=12O", "件数が半角の数字ではありません"},
        {"gassanchildcnt=1O", "件数が半角の数字ではありません"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line.toStdString());
        writeBytes(path, "datatype=2\r\n" + c.line + "\r\ngassanchilddata01=C001\r\ngassanchildcnt=1\r\n");
        try {
            const TConvertInfo info = fnReadConvertInfo(path);
            ADD_FAILURE() << "read as " << info.SqlCount << " given " << info.SqlCountGiven;
        } catch (const EFileAccessError& e) {
            const QString line = platform::decodeText(c.line, platform::TextEncoding::ShiftJis);
            EXPECT_EQ(e.Details(), QStringLiteral("コンバート情報ファイルが壊れています（2行目「%1」: %2）: %3")
                                       .arg(line, QString::fromUtf8(c.reason), path));
        }
    }
}

// The information file is read only when it is a regular file of the size
// such a file has: a pipe (which would hold the run until a writer came), a
// device, a folder or a huge file is refused in words naming it.
TEST(ConvertRules, AnInformationFileThatIsNoFileIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("datatype=2\r\nsqlcount=1\r\n");
        ASSERT_TRUE(f.resize(qint64(5) * 1024 * 1024));
    }
    // A wait on the pipe fails the test instead of hanging it: after a while
    // a writer opens it and leaves.
    const nvtest::PipeWatchdog watchdog(fifo);
    const std::pair<QString, const char*> cases[] = {
        {fifo, "通常のファイルではありません"},
        {QStringLiteral("/dev/null"), "通常のファイルではありません"},
        {folder, "通常のファイルではありません"},
        {huge, "ファイルが大きすぎます（上限 4 MB）"},
        {dir.filePath(QStringLiteral("missing.txt")), "ファイルを開けません"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer took;
        took.start();
        try {
            fnReadConvertInfo(path);
            ADD_FAILURE() << "read";
        } catch (const EFileAccessError& e) {
            EXPECT_EQ(e.Details(), QStringLiteral("コンバート情報ファイルを読み込めません（%1）: %2").arg(QString::fromUtf8(why), path));
        }
        EXPECT_LT(took.elapsed(), 1000);
    }
}

TEST(ConvertRules, ImageChildNamesAndReLayout)
{
    const std::tuple<int, int, const char*> images[] = {
        {1, -1, "init_acc11.fbK"}, {2, 1, "init_acc21.fbK"}, {2, 4, "init_acc24.fbK"}, {2, 5, ""},
        {2, 0, ""}, {3, 9, "init_acc31.fbK"}, {0, 1, ""}, {-1, -1, ""}};
    for (const auto& [d, c, name] : images)
        EXPECT_EQ(fnConvertImageName(d, c), QString::fromLatin1(name)) << d << "," << c;

    const std::pair<const char*, const char*> names[] = {
        {"D:\\old\\C001", "C001"}, {"/data/old/C002/", "C002"}, {"C003", "C003"}, {"..", ""},
        {"D:\\old\\..", ""}, {"x/.", ""}, {"", ""}, {"C:", ""}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(fnConvertChildName(QString::fromUtf8(path)), QString::fromLatin1(name)) << path;

    // Five full-width characters (width 10) stay, padded to 22 characters.
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("東京都港区"), 22), QStringLiteral("東京都港区") + QString(17, QLatin1Char(' ')));
    // Wider than w: the head that fits, padded or cut to w characters, then the tail.
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("abcdefgh"), 5), QStringLiteral("abcdefgh"));
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("ab  cd"), 4), QStringLiteral("ab  cd"));
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("東京都港区芝公園"), 10), QStringLiteral("東京都港区") + QString(5, QLatin1Char(' ')) + QStringLiteral("芝公園"));
    EXPECT_EQ(fnConvertReLayout(QString(), 22), QString());
    // A full-width blank is text, at either end of the head or the tail.
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("東京都港区芝公園一丁目　ＡＢＣビル"), 22),
              QStringLiteral("東京都港区芝公園一丁目") + QString(11, QLatin1Char(' ')) + QStringLiteral("　ＡＢＣビル"));
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("　港区 "), 22), QStringLiteral("　港区") + QString(19, QLatin1Char(' ')));
    // A full-width character straddling w goes to the tail; nothing of the value is lost.
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("a東京都港区"), 4), QStringLiteral("a東  京都港区"));
    EXPECT_EQ(fnConvertReLayout(QStringLiteral("1丁目2番3号 東京都港a区芝公園ビル"), 22),
              QStringLiteral("1丁目2番3号 東京都港a") + QString(9, QLatin1Char(' ')) + QStringLiteral("区芝公園ビル"));
}

TEST(ConvertRules, StatementEndAndEscapes)
{
    const std::pair<const char*, bool> lines[] = {
        {"INSERT INTO T (A) VALUES (1);", true},
        {"INSERT INTO T (A) VALUES (1); INSERT INTO T (A) VALUES (2);", false},  // ");" earlier: the statement goes on
        {"INSERT INTO T (A) VALUES ('x);y');", true},  // inside a text it is the text's
        {"INSERT INTO T (A) VALUES ('x);');", true},
        {"INSERT INTO T (A) VALUES ('It''s);', 'b');", true},
        {"INSERT INTO T (\"A);\") VALUES (1);", true},
        {"INSERT INTO T (A) VALUES ('x);", false},  // a text going on over the next line
        {"INSERT INTO T (A) VALUES (1)", false},
        {");", true},
        {"", false},
    };
    for (const auto& [line, ends] : lines)
        EXPECT_EQ(fnConvertLineEndsStatement(QString::fromLatin1(line)), ends) << line;
    // A text over lines: its lines end nothing until it closes.
    TConvertStatementEnd end;
    EXPECT_FALSE(end.Feed(QStringLiteral("INSERT INTO T (A, B) VALUES (1, 'a);")));
    EXPECT_TRUE(end.InQuote());
    EXPECT_FALSE(end.Feed(QStringLiteral(");")));
    EXPECT_TRUE(end.Feed(QStringLiteral("b');")));
    EXPECT_FALSE(end.InQuote());
    EXPECT_TRUE(end.Feed(QStringLiteral("INSERT INTO T (A) VALUES (2);")));
    EXPECT_EQ(fnConvertUnescape(QStringLiteral("a%CL%b%CR%c%LF%d")), QStringLiteral("a\r\nb\rc\nd"));
}

TEST(ConvertRules, PumpLiteralsSurviveTheLoaderRules)
{
    TempDatabase db(platform::DbKind::DataSet);
    const QString values[] = {
        QStringLiteral("普通の摘要"),        QStringLiteral("売上(3月分);"),     QStringLiteral("a);b"),
        QStringLiteral(");"),               QStringLiteral("%CL%"),             QStringLiteral("%CL\n"),
        QStringLiteral("行1\r\n行2\r行3\n"), QStringLiteral("It's 100%CR%"),     QStringLiteral("%C\r\nL%"),
        QString(),                          QStringLiteral("));;%LF%%CR%"),    QStringLiteral("'"),
    };
    for (const QString& v : values) {
        const QString line = QStringLiteral("SELECT CAST(%1 AS VARCHAR(200)) FROM RDB$DATABASE WHERE 1 IN (1);")
                                 .arg(fnPumpTextLiteral(v));
        EXPECT_TRUE(fnConvertLineEndsStatement(line)) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
        QString text = fnConvertUnescape(line);
        text.chop(1);  // the statement's own semicolon
        EXPECT_EQ(db.ScalarText(text), v) << line.toStdString();
    }
}

} // namespace
