// Database error handler, error logs, status texts, message helpers and the
// protected file operations.

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "platform/core/Currency.h"
#include "platform/ini/IniFile.h"

#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/text/Codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include <set>

namespace {

// The fatal cases compare the whole dialog text, so every character counts. Dialog texts break
// lines with a bare \r, while the log files use \r\n.
const QString TerminateEnding = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");
// Built by concatenation during static initialization, so it has to stay below TerminateEnding:
// objects in one source file are constructed in the order they are defined.
const QString NetworkLost = QStringLiteral(
    "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。")
    + TerminateEnding;
// Follows the ending, not the first sentence, and is expected only in the fatal cases that run
// with nvatSA.
const QString StandAloneNote = QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");

// A file that cannot be opened reads as empty bytes, so a log that was never written shows up as a
// wrong line count, not as an error here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Decodes a log from Shift-JIS and returns its lines without their endings. "a\r\nb\r\n" splits
// into "a", "b" and an empty tail, which is dropped, leaving two lines; empty input gives an empty
// list. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
QStringList crlfLines(const QByteArray& bytes)
{
    QString text = platform::decodeText(bytes, platform::TextEncoding::ShiftJis);
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Only the one empty piece after the final line ending goes. Blank lines inside a report stay,
    // and the FB_ERROR line counts rely on that.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A lone \r or \n would mean that a multi-line server message reached the log unflattened,
    // which would break the fixed number of lines per error.
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(u'\n') || l.contains(u'\r')) << l.toStdString();
    return lines;
}

// The error handler works on globals: SystemDef, AppType, LogDataVersion and DBErrorAbort. The
// fixture points them at a temporary folder and puts the first three back afterwards, so tests do
// not depend on the order they run in.
class DbErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = SystemDef;
        savedAppType = AppType;
        savedLogDataVersion = LogDataVersion;
        // While this flag is set pcErrFbAccess does nothing at all, so a value left by an earlier
        // test would silence the one about to run.
        DBErrorAbort = false;
        AppType = nvatSA;
        SystemDef.LOG = dir.path() + "/log";
        SystemDef.ROOT = dir.path() + "/root";
        // The log folder must exist before the first error, because the handler does not create a
        // missing one.
        QDir().mkpath(SystemDef.LOG);
        QDir().mkpath(SystemDef.ROOT);
        SystemDef.PCNAME = "PC01";
        SystemDef.OPCODE = 100000001;
        SystemDef.SERIAL = "S-1";
        SystemDef.AppVersion = "2.0.1";
        // With no server name and no data version the last log fields are predictable: a line ends
        // in "DataVer=" with nothing after it.
        SystemDef.SERVERNAME.clear();
        LogDataVersion.clear();
    }
    void TearDown() override
    {
        SystemDef = saved;
        AppType = savedAppType;
        LogDataVersion = savedLogDataVersion;
        // The latch is cleared, not restored, because the fatal tests leave it set on purpose.
        DBErrorAbort = false;
    }
    QString logFile() const { return SystemDef.LOG + "/ErrFbAccess.log"; }
    QString txtFile() const { return SystemDef.LOG + "/ErrFbAccess.txt"; }

    QTemporaryDir dir;
    // Stands in for the dialogs and for the terminate request during the whole test, so a fatal
    // error can be checked without ending the test program.
    MessageRecorder rec;
    TSystemDef saved;
    TNvAppType savedAppType{};
    QString savedLogDataVersion;
};

TEST_F(DbErrorTest, OrdinaryErrorIsLoggedAndShownWithDetails)
{
    TIBDatabase db;
    db.DatabaseName = "/data/0001/fmacc2.fdb";
    // The log takes its DBName from the database linked here, so the scope must be alive when the
    // error is handled. Being declared after db, it is also destroyed before the object it points
    // to.
    TAccDbLinkScope link(TAccDbLink{nullptr, nullptr, &db, nullptr, nullptr});

    // The line break inside the message is deliberate: the dialog keeps it, while the log must
    // turn it into a space to stay at two lines per error.
    const EIBError e("violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"ACCREG\"\nline 2", -803,
                     335544665);
    pcErrFbAccess(e, "TDM.fnPut", QStringLiteral("保存に失敗しました。\r"));

    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().DlgType, mtError);
    EXPECT_EQ(rec.last().Buttons, TMsgDlgButtons{mbOK});
    const QString expl = QStringLiteral("（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）");
    // Three \r stand before the details heading: one ends the caller's own text, and two belong to
    // the heading. The explanation for the code comes last, after the server's message.
    EXPECT_EQ(rec.last().Text, QStringLiteral("保存に失敗しました。\r\r\r[詳細情報]\rIBXエラーコード:335544665\r")
                                   + e.Message() + u'\r' + expl);
    EXPECT_FALSE(DBErrorAbort);
    EXPECT_EQ(rec.terminateRequests(), 0);

    // Looks at the raw bytes before any decoding, so a log written in another encoding such as
    // UTF-8 fails here.
    const QByteArray raw = readAll(logFile());
    EXPECT_TRUE(raw.contains(platform::encodeText(expl, platform::TextEncoding::ShiftJis)));  // CP932 bytes
    const QStringList lines = crlfLines(raw);
    ASSERT_EQ(lines.size(), 2);
    // Only the time stamp is left open; the other fields are the values from SetUp and the linked
    // database. The $ right after "DataVer=" requires the version to be empty.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d,PC01,100000001,Serial=S-1,AppVer=2\.0\.1,)"
                    R"(DBName=/data/0001/fmacc2\.fdb,DataVer=$)"))
                    .match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Error=TDM.fnPut [335544665] (-803) ") + expl
                            + QStringLiteral(",violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"ACCREG\" line 2"));

    // A second error: the .log grows by two lines, the .txt holds only the latest.
    pcErrFbAccess(EIBError("lock conflict", -901, 335544345), "TDM.fnOther", QString());
    EXPECT_EQ(crlfLines(readAll(logFile())).size(), 4);
    const QStringList txt = crlfLines(readAll(txtFile()));
    ASSERT_EQ(txt.size(), 2);
    EXPECT_TRUE(txt[1].startsWith(QStringLiteral("Error=TDM.fnOther [335544345] (-901) （NO WAIT")));
    // An empty message with an ordinary error is only logged.
    EXPECT_EQ(rec.count(), 1);
}

// One fatal error: the code, the application type it happens under, the text the caller passes,
// and whether the stand-alone note is expected. The caller's text must not appear in the dialog.
struct FatalCase {
    int code;
    TNvAppType appType;
    const char* message;
    bool note;
};

// Joins the fixture with the parameter interface, so each case gets its own temporary folder,
// recorder and cleared latch.
class DbErrorFatalTest : public DbErrorTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(DbErrorFatalTest, FatalErrorsLatchShowAndTerminate)
{
    const FatalCase c = GetParam();
    AppType = c.appType;
    pcErrFbAccess(EIBError("server text", -902, c.code), "TDM.fnX", QString::fromUtf8(c.message));

    ASSERT_EQ(rec.count(), 1);
    // The expected text depends on the code alone and never includes c.message: a fatal error
    // replaces what the caller wanted to say.
    QString expected = c.code == FbErrNetworkLost
        ? NetworkLost
        : QStringLiteral("（isc 内部のソフトウェア一貫性チェック）") + TerminateEnding;
    if (c.note)
        expected += StandAloneNote;
    EXPECT_EQ(rec.last().Text, expected);
    EXPECT_EQ(rec.last().DlgType, mtError);
    EXPECT_TRUE(DBErrorAbort);
    EXPECT_EQ(rec.terminateRequests(), 1);
    // Being fatal does not bypass the log: the error still leaves its usual two lines.
    EXPECT_EQ(crlfLines(readAll(logFile())).size(), 2);

    // Once latched, later errors do nothing at all.
    pcErrFbAccess(EIBError("again", -902, 335544665), "TDM.fnY", "msg");
    pcErrFbAccess(EIBError("again", -902, FbErrNetworkLost), "TDM.fnY", "msg");
    EXPECT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.terminateRequests(), 1);
    EXPECT_EQ(crlfLines(readAll(logFile())).size(), 2);
}

// Each code runs once as nvatSA, which adds the note, and once as another type, which does not.
// The empty messages matter too: an ordinary error without a message is only logged, but a fatal
// one must still be shown.
INSTANTIATE_TEST_SUITE_P(Codes, DbErrorFatalTest,
                         ::testing::Values(FatalCase{FbErrNetworkLost, nvatSA, "呼び出し側の文", true},
                                           FatalCase{FbErrNetworkLost, nvatCS, "", false},
                                           FatalCase{FbErrInternalCheck, nvatSA, "", true},
                                           FatalCase{FbErrInternalCheck, nvatSBC, "x", false}));

// The note is left out under nvatCS, so the dialog must be exactly NetworkLost.
TEST_F(DbErrorTest, LostConnectionFoundAfterTheFirstStatusCode)
{
    AppType = nvatCS;
    // The error's main code is 335544726, and 335544721 appears only as the second entry of the
    // status list. The handler has to search the whole list; looking at the main code alone would
    // treat this as an ordinary error.
    pcErrFbAccess(EIBError("Unable to complete network request", -902, 335544726, {}, {}, {335544726, 335544721}),
                  "TDM.fnX", "msg");
    EXPECT_TRUE(DBErrorAbort);
    EXPECT_EQ(rec.last().Text, NetworkLost);
    EXPECT_EQ(rec.terminateRequests(), 1);
}

TEST_F(DbErrorTest, UnwritableLogStillShowsLatchesAndTerminates)
{
    // The parent folder is missing as well, so the log cannot be opened. The handler must neither
    // create the path nor let the failed write stop the dialog, the latch or the terminate
    // request.
    SystemDef.LOG = dir.path() + "/missing/log";
    pcErrFbAccess(EIBError("net", -902, FbErrNetworkLost), "TDM.fnX", "msg");
    EXPECT_FALSE(QFileInfo::exists(SystemDef.LOG));
    EXPECT_EQ(rec.count(), 1);
    EXPECT_TRUE(DBErrorAbort);
    EXPECT_EQ(rec.terminateRequests(), 1);

    // The lost connection above set the latch. Without this reset the next error would be ignored
    // and the dialog check would fail.
    DBErrorAbort = false;
    rec.clear();
    pcErrFbAccess(EIBError("ordinary", -104, 335544569), "TDM.fnX", "msg");
    ASSERT_EQ(rec.count(), 1);
    // "msg" has no \r of its own, so only the two from the details heading follow it.
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("msg\r\r[詳細情報]\rIBXエラーコード:335544569\r")));

    // No log folder set at all: nothing is written anywhere, the error is still shown.
    SystemDef.LOG.clear();
    pcErrFbAccess(EIBError("ordinary", -104, 335544569), "TDM.fnX", "msg2");
    EXPECT_EQ(rec.count(), 2);
}

// The details heading appears only when there is a detail text, and it appears even when the main
// message is empty. With both empty no dialog opens.
TEST_F(DbErrorTest, MessageDlgDetail)
{
    pcMessageDlgDetail(QString(), QString(), mtError);
    EXPECT_EQ(rec.count(), 0);
    pcMessageDlgDetail("only", QString(), mtWarning);
    EXPECT_EQ(rec.last().Text, "only");
    EXPECT_EQ(rec.last().DlgType, mtWarning);
    pcMessageDlgDetail(QString(), "d", mtInformation);
    EXPECT_EQ(rec.last().Text, QStringLiteral("\r\r[詳細情報]\rd"));
    EXPECT_EQ(rec.last().Buttons, TMsgDlgButtons{mbOK});
}

// On a server the data set's attach name already holds the host and port:
// the log names the database once, and the server alone when no data set is open.
TEST_F(DbErrorTest, LogNamesTheServersDatabaseOnce)
{
    AppType = nvatCS;
    SystemDef.SERVERNAME = "db01/3052";
    const EIBError e("conversion error", -413, 335544334);
    {
        // The inner block limits the life of the link. After it closes no database is linked, and
        // the second error has only SERVERNAME to report.
        TIBDatabase db;
        db.DatabaseName = "db01/3052:/srv/office/data/0001/fmacc2.fdb";
        TAccDbLinkScope link(TAccDbLink{nullptr, nullptr, &db, nullptr, nullptr});
        pcErrFbAccess(e, "TDM.fnPut", QStringLiteral("保存に失敗しました。\r"));
    }
    pcErrFbAccess(e, "TDM.fnGet", QStringLiteral("参照に失敗しました。\r"));
    const QStringList lines = crlfLines(readAll(logFile()));
    ASSERT_EQ(lines.size(), 4);
    // Each error takes two lines, so index 0 is the header of the first and index 2 that of the
    // second. The server must not be put in front of a name that already starts with it.
    EXPECT_TRUE(lines[0].endsWith(",DBName=db01/3052:/srv/office/data/0001/fmacc2.fdb,DataVer=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",DBName=db01/3052,DataVer=")) << lines[2].toStdString();
}

// pcFbError writes to SystemDef.ROOT, not to the log folder, and does not set the abort latch.
// FB_ERROR.LOG collects the reports while FB_ERROR.TXT keeps only the latest.
TEST_F(DbErrorTest, FbErrorWritesRootLogsAndShows)
{
    SystemDef.SERVERNAME = "SRV";
    const EIBError e("conversion error", -413, 335544334);
    pcFbError(e, QStringLiteral("集計に失敗しました"));
    // The true argument leaves the server's own message out of the dialog, and out of the file
    // together with its blank line: 13 lines become 11.
    pcFbError(e, QStringLiteral("二回目"), true);

    ASSERT_EQ(rec.count(), 2);
    EXPECT_EQ(rec.messages()[0].Text,
              QStringLiteral("集計に失敗しました\r\nErrCode<335544334>  SQLCODE<-413>\r\nconversion error\r\r\n"
                             "（文字列 \"<string>\" からの変換でエラーが発生しました）\r\n"));
    EXPECT_FALSE(rec.last().Text.contains("conversion error"));
    EXPECT_FALSE(DBErrorAbort);

    const QStringList txt = crlfLines(readAll(SystemDef.ROOT + "/FB_ERROR.TXT"));
    // The short report has the message, the code line and the explanation, then 8 trailer lines: 3
    // + 8 = 11. The trailer therefore starts at index 3.
    ASSERT_EQ(txt.size(), 11);
    EXPECT_EQ(txt[0], QStringLiteral("二回目"));
    EXPECT_EQ(txt[1], QStringLiteral("ErrCode<335544334>  SQLCODE<-413>"));
    EXPECT_EQ(txt[3], QStringLiteral("PG_VERSION[2.0.1]"));
    EXPECT_EQ(txt[4], QStringLiteral("DB_VERSION[]"));
    EXPECT_EQ(txt[5], QStringLiteral("Serial[S-1]"));
    EXPECT_EQ(txt[6], QStringLiteral("Server[SRV]"));
    EXPECT_EQ(txt[7], QStringLiteral("DatabaseName[]"));
    EXPECT_EQ(txt[9], QStringLiteral("PC01"));
    EXPECT_EQ(txt[10], QStringLiteral("100000001"));
    // First report: message, code line, server message, empty line, text, 8 trailer lines.
    EXPECT_EQ(crlfLines(readAll(SystemDef.ROOT + "/FB_ERROR.LOG")).size(), 13 + 11);

    // An unwritable root is no crash and the dialog is still shown.
    SystemDef.ROOT = dir.path() + "/no/such/root";
    pcFbError(e, "x");
    EXPECT_EQ(rec.count(), 3);
}

// The ranges include both ends, so 335544321 to 335544378 stands for 58 codes. Gaps such as
// 335544379 are codes without a text.
TEST(FbErrorText, ListedCodesMatchTheRanges)
{
    std::set<int> expected;
    const std::pair<int, int> ranges[] = {
        {335544321, 335544378}, {335544380, 335544384}, {335544386, 335544386}, {335544388, 335544397},
        {335544403, 335544416}, {335544418, 335544421}, {335544424, 335544439}, {335544441, 335544447},
        {335544451, 335544467}, {335544469, 335544504}, {335544506, 335544701}, {335544788, 335544788},
        {336330766, 336330766}, {336330817, 336330817}};
    for (auto [lo, hi] : ranges)
        for (int c = lo; c <= hi; ++c)
            expected.insert(c);
    // Checks the test's own table first: a mistyped or overlapping range would change the total of
    // 367.
    ASSERT_EQ(expected.size(), 367u);

    std::set<int> listed;
    for (const TFbErrorTextEntry& e : fnFbErrorTextEntries()) {
        listed.insert(e.Code);
        EXPECT_TRUE(e.Text.startsWith(QStringLiteral("（"))) << e.Code;
        // This one text has no closing bracket, so it is exempt from the check.
        if (e.Code != 335544335) {
            EXPECT_TRUE(e.Text.endsWith(QStringLiteral("）"))) << e.Code;
        }
        // These texts are written to Shift-JIS logs, so a character that encoding lacks could not
        // be logged.
        EXPECT_TRUE(platform::canEncode(e.Text, platform::TextEncoding::ShiftJis)) << e.Code;
        // An entry with a condition is found only with its own SQLCODE, so the lookup must pass
        // it; the others are looked up with 0.
        const int sql = e.HasCondition ? e.SQLCode : 0;
        EXPECT_EQ(fnGetFbErrorText(e.Code, sql), e.Text) << e.Code;
    }
    // Comparing whole sets catches both a code that is missing and one that should not be listed.
    EXPECT_EQ(listed, expected);
}

// A code without a text, or one whose SQLCODE condition fails, gives a single space, not an empty
// string. 335544788 has its text with -901 but gives " " with -902.
TEST(FbErrorText, TellingRowsAndConditions)
{
    struct Row {
        int code;
        int sql;
        const char* text;
    };
    const Row rows[] = {
        {335544321, 0, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
        {335544333, 0, "（isc 内部のソフトウェア一貫性チェック）"},
        {335544335, 0, "（データベースファイルが破損している可能性があります"},
        {335544336, 0, "（デッドロック：変更できません。）"},
        {335544344, 0, "（ファイルの入出力エラーが発生しました）"},
        {335544345, 0, "（NO WAIT トランザクションのロックが衝突しています）"},
        {335544347, 0, "（他のテーブルが参照しています。『列の値で検査エラーが発生しました』）"},
        {335544349, 0, "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）"},
        {335544352, 0, "（アクセスは許可されていません）"},
        {335544436, 0, "（SQL エラーコード= <long>）"},
        {335544466, 0, "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,『キーの追加・削除・変更はできません』）"},
        {335544472, 0, "（ユーザー名とパスワードが定義されていません。）"},
        {335544510, 0, "（WAIT トランザクションのロックがタイムアウトになりました）"},
        {335544665, 0, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
        {335544689, 0, "（InterBase エラー）"},
        {335544701, 0, "（符号なし16 ビット整数を入力してください）"},
        {335544788, -901, "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
        {336330766, 0, "（データベースの上書きはできません。）"},
        {336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
        // Conditions that do not hold, and codes without a text.
        {335544788, -902, " "},
        {336330817, -901, " "},
        {335544450, -104, " "},
        {335544379, 0, " "},
        {FbErrNetworkLost, -902, " "},
        {0, 0, " "},
        {-1, 0, " "},
    };
    for (const Row& r : rows) {
        // Filled beforehand to show that the output argument is overwritten even when no text is
        // found.
        QString out = "stale";
        EXPECT_EQ(fnGetFbErrorText(r.code, r.sql, out), QString::fromUtf8(r.text)) << r.code;
        EXPECT_EQ(out, QString::fromUtf8(r.text)) << r.code;
    }
}

TEST(MessageHelpers, CommaListAndDefaultButtons)
{
    MessageRecorder rec;
    // Commas become line breaks, everything from "//" on is cut off, and a final \r is added.
    pcMessageDlgComma("a,b//c,d", mtInformation);
    EXPECT_EQ(rec.last().Text, "a\rb\r");
    EXPECT_EQ(rec.last().Buttons, TMsgDlgButtons{mbOK});

    QStringList many;
    for (int i = 0; i < 61; ++i)
        many << QString::number(i);
    pcMessageDlgComma(many.join(','), mtError);  // 60 commas
    EXPECT_EQ(rec.last().Text, many.join('\r') + '\r');

    // The default follows a fixed preference, not the order in the set: OK comes before Yes, Yes
    // before No and Cancel, and Cancel before Retry. An empty set gives mrNone.
    EXPECT_EQ(fnDefaultModalResult(TMsgDlgButtons{mbYes, mbNo, mbOK}), mrOk);
    EXPECT_EQ(fnDefaultModalResult(mbYesNoCancel), mrYes);
    EXPECT_EQ(fnDefaultModalResult(TMsgDlgButtons{mbCancel, mbRetry}), mrCancel);
    EXPECT_EQ(fnDefaultModalResult(TMsgDlgButtons{}), mrNone);

    // A prepared answer serves one dialog only. The second call falls back to the default for
    // Yes/No, which is mrYes.
    rec.answer(mrNo);
    EXPECT_EQ(fnMessageDlg("q", mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(fnMessageDlg("q", mtConfirmation, mbYesNo), mrYes);
}

TEST(MessageHelpers, RecorderRestoresThePreviousHandler)
{
    MessageRecorder outer;
    {
        MessageRecorder inner;
        fnMessageDlg("in", mtInformation, mbOK);
        pcApplicationTerminate();
        EXPECT_EQ(inner.count(), 1);
        EXPECT_EQ(inner.terminateRequests(), 1);
    }
    fnMessageDlg("out", mtInformation, mbOK);
    pcApplicationTerminate();
    // A count of one shows both that the outer recorder is active again and that the inner one did
    // not pass its dialog on.
    ASSERT_EQ(outer.count(), 1);
    EXPECT_EQ(outer.last().Text, "out");
    EXPECT_EQ(outer.terminateRequests(), 1);
}

// What the user reads of a failure is Japanese; the program's own English
// text stays in the log.
TEST(MessageHelpers, UserErrorTextIsJapanese)
{
    // Runs a function that should throw and returns the text for the user. Catching by reference
    // keeps the real exception type, which the choice of text depends on. If nothing is thrown,
    // the marker makes the comparison fail.
    auto textOf = [](auto&& fail) -> QString {
        try {
            fail();
        } catch (const std::exception& e) {
            return fnUserErrorText(e);
        }
        return QStringLiteral("<no error>");
    };
    // Leaves room for only 5 raw units. The limit of 922 trillion yen named in the message is the
    // int64 maximum divided by 10,000, so adding one yen adds 10,000 raw units and overflows.
    const Currency big = Currency::fromRaw(std::numeric_limits<int64_t>::max() - 5);
    struct Case {
        QString text;
        QString expected;  // empty: the catalogue's text for an unexpected error
    };
    // The errors are thrown while this array is being built; the loop below only compares. A
    // message already in Japanese passes through unchanged, while an unrecognised English one is
    // replaced by the general text. The full disk is told apart by its wording, since its code
    // 335544344 is the general I/O error.
    const Case cases[] = {
        {textOf([&] { (void)(big + Currency::fromInt(1)); }),
         QStringLiteral("金額が扱える範囲（±922兆円）を超えました。金額を確認して下さい。")},
        {textOf([] { throw platform::IniError("Cannot write /x/y.ini: No such file or directory"); }),
         QStringLiteral("設定ファイルの読み書きに失敗しました。ファイルの場所と書き込み権限を確認して下さい。")},
        {textOf([] {
             throw EIBError(QStringLiteral("Internal error when using clumplet API: attempt to store 257 bytes in a clumplet "
                                           "with maximum size 255 bytes"),
                            -901, 335544382, QStringLiteral("ValidateDatabase"));
         }),
         QStringLiteral("データベースサーバーの内部の制限（255バイト）を超えたため、処理を行えませんでした。\r"
                        "サーバーのセキュリティデータベースのパスが長すぎないか、サーバーの設定（SecurityDatabase）を確認して下さい。")},
        // The engine's words for a restore into a full disk.
        {textOf([] {
             throw EIBError(QStringLiteral("RestoreDatabase: I/O error during \"write\" operation for file \"/d/fmacc2.fdb.restoring\"\n"
                                           "-Error while trying to write to file\n-No space left on device\n"
                                           "-Exiting before completion due to errors"),
                            -902, 335544344, QStringLiteral("RestoreDatabase"));
         }),
         QStringLiteral("ディスクの空き容量が不足しているため、データベースに書き込めませんでした。\r"
                        "空き容量を確保してから、もう一度実行して下さい。")},
        {textOf([] { throw std::bad_alloc(); }),
         QStringLiteral("メモリが不足しています。他のアプリケーションを終了してから再度実行して下さい。")},
        {textOf([] { throw std::runtime_error("決算書の行番号が範囲外です。"); }), QStringLiteral("決算書の行番号が範囲外です。")},
        {textOf([] { throw std::runtime_error("/tmp/out.xml cannot be written: No such file or directory"); }),
         QStringLiteral("予期しないエラーが発生しました。詳しい内容はログに記録されています。")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);

    MessageRecorder rec;
    pcMessageDlgError(QStringLiteral("集計に失敗しました。"), platform::CurrencyOverflow("currency overflow"));
    ASSERT_EQ(rec.count(), 1);
    // The details part must be translated as well, so the English text of the exception may not
    // show up anywhere in the dialog.
    EXPECT_FALSE(rec.last().Text.contains(QStringLiteral("overflow")));
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("集計に失敗しました。\r\r[詳細情報]\r金額が扱える範囲")));
    EXPECT_EQ(rec.last().DlgType, mtError);
}

TEST(SafeDir, RefusesRootsAndSystemTrees)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString work = tmp.path() + "/work";
    QDir().mkpath(work + "/sub");
    // The link has a harmless name inside the temporary folder, so it is refused only if the check
    // follows it to /etc.
    ASSERT_TRUE(QFile::link("/etc", tmp.path() + "/etc-link"));

    const QString sys = fnGetSystemDirectory();
    ASSERT_FALSE(sys.isEmpty());
    struct Case {
        QString path;
        bool safe;
    };
    // Drive names, blank and relative paths are refused, and "/usr/../etc" must be resolved before
    // it is judged. Refusing /var does not refuse everything below it: /var/tmp/restore is
    // accepted. A folder need not exist to be accepted.
    const Case cases[] = {
        {"", false}, {"   ", false}, {"c:", false}, {"C:\\", false}, {"z:", false},
        {"/", false}, {sys, false}, {sys + "/", false}, {sys + "/x86_64-linux-gnu", false},
        {"/etc", false}, {"/usr/../etc", false}, {"/var", false}, {tmp.path() + "/etc-link", false},
        {QDir::homePath(), false}, {"relative/folder", false},
        {work, true}, {work + "/sub", true}, {work + "/missing", true},
        {"/var/tmp/restore", true}, {"/srv/office", true}, {"/opt/office/2024", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnIsSafeDir(c.path), c.safe) << c.path.toStdString();
}

TEST(ShellOps, DeleteRefusesReportsAndDeletes)
{
    MessageRecorder rec;
    // Refusing a protected folder is reported even though the last argument, which shows errors,
    // is false. Operation 3 is worded as a deletion and 4 as a change.
    EXPECT_FALSE(fnShellDelete("/", 3, false, false));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("ルート・システムディレクトリは、削除できません。</> \r"));
    EXPECT_EQ(rec.last().DlgType, mtError);
    EXPECT_FALSE(fnShellDelete("/etc", 4, false, false));
    EXPECT_EQ(rec.last().Text, QStringLiteral("ルート・システムディレクトリは、変更できません。</etc> \r"));
    // An operation other than these is turned down without a dialog, even with errors shown, so
    // the count stays at 2.
    EXPECT_FALSE(fnShellDelete("/", 5, false, true));
    EXPECT_EQ(rec.count(), 2);

    QTemporaryDir tmp;
    const QString d = tmp.path() + "/data";
    QDir().mkpath(d + "/inner");
    QFile f(d + "/inner/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The folder is not empty, so this also covers deleting its contents.
    EXPECT_TRUE(fnShellDelete(d, 3, false, true));
    EXPECT_FALSE(QFileInfo::exists(d));

    // To the trash (HOME of the tests is a temporary folder).
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Stops the test before anything is moved to the trash if the data folder is not below the
    // home folder.
    ASSERT_TRUE(dataHome.startsWith(QDir::homePath()));
    QDir().mkpath(dataHome);
    QDir().mkpath(d);
    EXPECT_TRUE(fnShellDelete(d, 3, true, true));
    EXPECT_FALSE(QFileInfo::exists(d));
    // Only checks that some folder arrived, because the trash may store an entry under a different
    // name.
    EXPECT_FALSE(QDir(dataHome + "/Trash/files").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // A missing path fails; with errors shown the failure is reported.
    rec.clear();
    EXPECT_FALSE(fnShellDelete(d, 3, false, false));
    EXPECT_EQ(rec.count(), 0);
    EXPECT_FALSE(fnShellDelete(d, 3, false, true));
    EXPECT_EQ(rec.count(), 1);
}

TEST(ShellOps, CopyMoveAndCopyFile)
{
    MessageRecorder rec;
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src";
    QDir().mkpath(src);
    // Each file contains its own name, so a later check can tell which file a copy came from.
    for (const char* name : {"fmacc2.fdb", "fmacc2.ini", "other.txt"}) {
        QFile f(src + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }

    // A pattern copies the matching entries into the (new) destination folder.
    EXPECT_TRUE(fnShellCopyMove(src + "/fmacc2.*", tmp.path() + "/dst", 2));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/dst/fmacc2.fdb"));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/dst/fmacc2.ini"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/dst/other.txt"));
    // Copying again overwrites without asking.
    EXPECT_TRUE(fnShellCopyMove(src + "/*", tmp.path() + "/dst", 2));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/dst/other.txt"));
    // A folder moved into an existing folder lands inside it.
    QDir().mkpath(tmp.path() + "/box");
    // Operation 1 moves and 2 copies, which is why the source must be gone afterwards.
    EXPECT_TRUE(fnShellCopyMove(src, tmp.path() + "/box", 1));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/box/src/other.txt"));
    EXPECT_EQ(rec.count(), 0);

    // The source is acceptable here; the destination alone causes the refusal.
    EXPECT_FALSE(fnShellCopyMove(tmp.path() + "/box", "/etc", 2));
    EXPECT_EQ(rec.last().Text,
              QStringLiteral("指定ディレクトリ[%1->/etc]の複写・移動はできません。 \r").arg(tmp.path() + "/box"));
    // 3 is neither a copy nor a move, so the call fails although both paths are acceptable.
    EXPECT_FALSE(fnShellCopyMove(tmp.path() + "/box", tmp.path() + "/x", 3));

    const QString a = tmp.path() + "/box/src/fmacc2.fdb";
    const QString b = tmp.path() + "/box/src/other.txt";
    EXPECT_TRUE(fnCopyFile(a, b));
    EXPECT_EQ(readAll(b), QByteArray("fmacc2.fdb"));
    // A missing source must fail before the target is touched: b still holds the bytes from the
    // copy above.
    EXPECT_FALSE(fnCopyFile(tmp.path() + "/none", b));
    EXPECT_EQ(readAll(b), QByteArray("fmacc2.fdb"));
}

// A data folder copied through the shell (the shared list's paste copies its
// source's entries so) with links in it: a link that leads out of the folder
// is left out and named in words, the files lead nowhere else, and a link in
// the target where a folder goes is not copied into; the victim beside both
// keeps its bytes.
TEST(ShellOps, ACopyFollowsNoLinkOutOfItsSourceOrIntoAPlaceOutsideItsTarget)
{
    MessageRecorder rec;
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src";
    const QString dst = tmp.path() + "/dst";
    const QString victim = tmp.path() + "/victim";
    // Each file contains its own full path, so a copy shows where it came from and any overwriting
    // of the victim would be visible.
    for (const QString& file : {src + "/fmacc2.fdb", src + "/sub/fmacc2.ini", victim + "/secret.fdb"}) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.toUtf8());
    }
    ASSERT_TRUE(QFile::link(victim + "/secret.fdb", src + "/fmacc2.fbk"));
    // A relative link is resolved from the folder that holds it, so from src this leads to the
    // victim folder. The link above covers an absolute path to a file.
    ASSERT_TRUE(QFile::link("../victim", src + "/old"));
    ASSERT_TRUE(QDir().mkpath(dst));
    // If the copy followed this link, src/sub/fmacc2.ini would be written into the victim folder.
    // The link has to be replaced by a real folder.
    ASSERT_TRUE(QFile::link(victim, dst + "/sub"));

    EXPECT_TRUE(fnShellCopyMove(src + "/*", dst, 2));
    EXPECT_EQ(readAll(dst + "/fmacc2.fdb"), (src + "/fmacc2.fdb").toUtf8());
    EXPECT_FALSE(QFileInfo(dst + "/sub").isSymLink());
    EXPECT_EQ(readAll(dst + "/sub/fmacc2.ini"), (src + "/sub/fmacc2.ini").toUtf8());
    // Two checks are needed because exists() follows a link and is false for a broken one, while
    // isSymLink() sees the link itself.
    EXPECT_FALSE(QFileInfo::exists(dst + "/fmacc2.fbk") || QFileInfo(dst + "/fmacc2.fbk").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dst + "/old") || QFileInfo(dst + "/old").isSymLink());
    // Hidden entries are listed too, so nothing can have been left in the victim folder unnoticed.
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"secret.fdb"});
    EXPECT_EQ(readAll(victim + "/secret.fdb"), (victim + "/secret.fdb").toUtf8());
    // Skipping links does not make the copy fail, and both are named in a single dialog.
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("次のリンクは複写するフォルダの外を指しているため、複写しませんでした。\r　%1\r　%2")
                                   .arg(src + "/fmacc2.fbk", src + "/old"));
}

} // namespace
