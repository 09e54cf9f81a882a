// Personal numbers: check digits, display forms, the operation log and the
// take-out and put-back of the enciphered settings, on a real data set.

#include "datasets/core/z5ComMyNumber.h"

#include "common/uAccFunction2Text.h"
#include "common/uAccRecord.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

TEST(MyNumber, CheckDigitsAndDisplayForms)
{
    struct Case {
        TNvMyNumber type;
        const char* number;
        bool ok;
    };
    // For the 12-digit kind the check digit comes last: 212 leaves 3 when divided by 11, and 11 -
    // 3 = 8, so an ending of 7 fails. For the 13-digit kind it comes first: 74 leaves 2 when
    // divided by 9, and 9 - 2 = 7. Hyphens, a letter or a length that belongs to the other kind
    // fail without an error.
    const Case cases[] = {
        {nvmnKojin, "123456789018", true},   // weighted sum 212, remainder 3
        {nvmnKojin, "123456789017", false},
        {nvmnKojin, "1234-5678-9018", false},
        {nvmnKojin, "12345678901", false},
        {nvmnHojin, "7123456789012", true},  // 74 -> 9 - 2
        {nvmnHojin, "8123456789012", false},
        {nvmnHojin, "123456789018", false},
        {nvmnHojin, "712345678901A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMyNumberIO::CheckMyNumberDigit(c.type, QString::fromLatin1(c.number)), c.ok) << c.number;

    struct Form {
        const char* value;
        const char* type;
        QString expected;
    };
    // "-" groups 12 digits as 4-4-4 and 13 as 1-4-4-4, and leaves other lengths alone. An empty
    // type strips the hyphens. "*" masks at most 20 characters and pads with spaces to the
    // original length, so 25 characters give 20 stars and 5 spaces. An unknown type returns the
    // text unchanged.
    const Form forms[] = {
        {"123456789018", "-", QStringLiteral("1234-5678-9018")},
        {"7123456789012", "-", QStringLiteral("7-1234-5678-9012")},
        {"12345", "-", QStringLiteral("12345")},
        {"1234-5678-9018", "", QStringLiteral("123456789018")},
        {"123456789018", "*", QStringLiteral("************")},
        {"1234567890123456789012345", "*", QString(20, QLatin1Char('*')) + QString(5, QLatin1Char(' '))},
        {"", "-", QString()},
        {"abc", "?", QStringLiteral("abc")},
    };
    for (const Form& f : forms)
        EXPECT_EQ(TMyNumberIO::FormatMyNumber(QString::fromLatin1(f.value), QString::fromLatin1(f.type)), f.expected);
}

namespace {

// Gives each test a fresh data set with a known company name and operator. The settings are
// planted and checked by direct SQL, so TMyNumberIO is never used to confirm its own work.
class MyNumberDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemDef.SERIAL = QStringLiteral("SN-0042");
        // This is the number that log records are expected to carry as the text "7".
        SystemDef.OPCODE2 = 7;
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.PCNAME = QStringLiteral("PC01");
        // Merging a log compares company names, so other copies of the data set in these tests
        // have to be given this same name.
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店' WHERE REC=1"));
    }
    void TearDown() override { SystemDef = TSystemDef{}; }
    void reg(const QString& key, const QString& type, const QString& text)
    {
        ds.Insert(QStringLiteral("ACCREG"), {{QStringLiteral("AGROUP"), QStringLiteral("基本設定")},
                                             {QStringLiteral("ACODE"), key},
                                             {QStringLiteral("ATYPE"), type},
                                             {QStringLiteral("ATEXT"), text}});
    }
    QString regText(const QString& key)
    {
        // MAX returns one row even when nothing matches, and COALESCE turns its null into a
        // marker. A deleted setting can thus be told from one stored as empty text.
        return ds.ScalarText(QStringLiteral("SELECT COALESCE(MAX(ATEXT), '<none>') FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:K"),
                             {{QStringLiteral("K"), key}});
    }

    TempDatabase ds{DbKind::DataSet};
    MessageRecorder messages;
};

} // namespace

TEST_F(MyNumberDb, TakeOutAndPutBackMoveTheEncipheredTextsUnchanged)
{
    const QString key = fnEncryptText(QStringLiteral("pass1234"), QString(), 8);
    const QString value = fnEncryptText(QStringLiteral("123456789018"), QString(), 0);
    // An empty key would make the later comparisons pass without proving anything.
    ASSERT_FALSE(key.isEmpty());
    reg(QStringLiteral("＃USE"), QStringLiteral("整数"), QStringLiteral("1"));
    reg(QStringLiteral("＃KEY"), QStringLiteral("文字"), key);
    reg(QStringLiteral("＃VALUE"), QStringLiteral("文字"), value);

    TMyNumberIO io(ds.Database(), ds.Transaction());
    // The clear option takes the settings out: the object keeps the enciphered texts, and the data
    // set loses them. From here until PasteMyNumber the object holds the only copy.
    ASSERT_TRUE(io.GetMyNumberInfo(QStringLiteral("保存"), QStringLiteral("MyNumber_Clear")));
    EXPECT_EQ(io.MyNumberUseKbn(), 1);
    EXPECT_EQ(io.MyNumberKeyText(), key);
    EXPECT_EQ(io.MyNumberPassword(), QStringLiteral("pass1234"));
    EXPECT_EQ(io.MyNumber(), QStringLiteral("123456789018"));
    // The use flag stays as a row set to 0, while the key row is deleted.
    EXPECT_EQ(regText(QStringLiteral("＃USE")), QStringLiteral("0"));
    EXPECT_EQ(regText(QStringLiteral("＃KEY")), QStringLiteral("<none>"));
    // The take-out leaves one log row of state 3, which putting the settings back removes again.
    EXPECT_EQ(ds.Count(QStringLiteral("MYNUMBER_LOG"), QStringLiteral("WHERE FSTATE=3")), 1);

    ASSERT_TRUE(io.PasteMyNumber());
    // The stored text is compared, not the deciphered value: putting back must not encipher again.
    EXPECT_EQ(regText(QStringLiteral("＃KEY")), key);
    EXPECT_EQ(regText(QStringLiteral("＃VALUE")), value);
    EXPECT_EQ(regText(QStringLiteral("＃USE")), QStringLiteral("1"));
    EXPECT_EQ(ds.Count(QStringLiteral("MYNUMBER_LOG")), 0);

    // A password stored while the use flag is 0 comes back as well.
    ds.Exec(QStringLiteral("UPDATE ACCREG SET ATEXT='0' WHERE ACODE='＃USE'"));
    TMyNumberIO io2(ds.Database(), ds.Transaction());
    // The option is spelled in lower case here and must work just the same.
    ASSERT_TRUE(io2.GetMyNumberInfo(QString(), QStringLiteral("mynumber_clear")));
    ASSERT_TRUE(io2.PasteMyNumber());
    EXPECT_EQ(regText(QStringLiteral("＃KEY")), key);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(MyNumberDb, LogRowsNeverRepeatAKeyAndMergeSkipsWhatIsThere)
{
    TMyNumberIO io(ds.Database(), ds.Transaction());
    TMyNumberLogRec a;
    io.InitLogRecord(a, nvlsHozon, QStringLiteral("データ送信"));
    EXPECT_EQ(a.Comment, QStringLiteral("マイナンバー情報を含むデータが送信されました。"));
    EXPECT_EQ(a.OpCode, QStringLiteral("7"));
    // A fixed time, so that the second record below collides with the first.
    a.Hizuke = TDateTime(TDateTime::encodeDate(2025, 3, 31).value() + TDateTime::encodeTime(10, 0, 0).value());
    ASSERT_TRUE(io.AddLog(a));
    TMyNumberLogRec b = a;
    b.HostName = QStringLiteral("PC02");
    ASSERT_TRUE(io.AddLog(b));
    // The host name differs, yet that does not make the row distinct: the time must. AddLog moves
    // the time of b later and writes the new value back into the caller's record.
    EXPECT_GT(b.Hizuke.value(), a.Hizuke.value());
    EXPECT_EQ(ds.Count(QStringLiteral("MYNUMBER_LOG")), 2);

    // The log is kept from this copy and merged into another copy of the data
    // set (as over a restore): that copy has the first row already, stamped
    // alike but from another host. Only the missing row is added.
    TempDatabase other{DbKind::DataSet};
    other.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店' WHERE REC=1"));
    TMyNumberLogRec dup = a;
    dup.HostName = QStringLiteral("OTHERPC");
    {
        TMyNumberIO theirs(other.Database(), other.Transaction());
        ASSERT_TRUE(theirs.AddLog(dup));
    }
    other.Disconnect();
    // One connection serves both files in turn. The object stays bound to it, and the rows it
    // loaded survive the close and the change of file name.
    TIBDatabase conn;
    conn.DatabaseName = ds.Path();
    conn.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr;
    tr.SetDefaultDatabase(&conn);
    conn.Open();
    TMyNumberIO kept(conn, tr);
    ASSERT_TRUE(kept.ExecuteLog(0));
    // The merge below is meaningful only if both rows were loaded, so this check is fatal.
    ASSERT_EQ(kept.ItemCount(), 2);
    // The connection is closed before its database name changes, so that the next open goes to the
    // other copy.
    conn.Close();
    conn.DatabaseName = other.Path();
    conn.Open();
    ASSERT_TRUE(kept.MergeLog());
    conn.Close();
    other.Connect();
    // The row stamped like the first is skipped and the second is added, giving 2. Had the host
    // counted in the comparison, there would be 3.
    EXPECT_EQ(other.Count(QStringLiteral("MYNUMBER_LOG")), 2);
    // The row already there keeps its own host name; merging does not overwrite it.
    EXPECT_EQ(other.Count(QStringLiteral("MYNUMBER_LOG"), QStringLiteral("WHERE FHOST='OTHERPC'")), 1);

    // A copy of another company gets nothing.
    other.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社' WHERE REC=1"));
    // Emptied first, so that any row added by the merge would show in the count.
    other.Exec(QStringLiteral("DELETE FROM MYNUMBER_LOG"));
    other.Disconnect();
    conn.Open();
    // Returns true although nothing is added: a different company is a reason to skip, not a
    // failure.
    ASSERT_TRUE(kept.MergeLog());
    conn.Close();
    other.Connect();
    EXPECT_EQ(other.Count(QStringLiteral("MYNUMBER_LOG")), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(MyNumberDb, HostAndPathFormsAttachTheDataSetThemselves)
{
    TMyNumberIO io;  // bound to no connection
    TMyNumberLogRec a;
    io.InitLogRecord(a, nvlsFukugen, QStringLiteral("データ復元"));
    // The later time is added first, so the order checked below has to come from sorting by time,
    // not from the order of insertion.
    a.Hizuke = TDateTime(TDateTime::encodeDate(2025, 4, 1).value());
    TMyNumberLogRec b = a;
    b.Hizuke = TDateTime(TDateTime::encodeDate(2025, 3, 1).value());
    // An empty host opens the file by its path alone; the next line reaches the same file through
    // a host name.
    ASSERT_TRUE(io.AddLog(a, QString(), ds.Path()));
    ASSERT_TRUE(io.AddLog(b, QStringLiteral("127.0.0.1"), ds.Path()));
    EXPECT_EQ(ds.Count(QStringLiteral("MYNUMBER_LOG")), 2);
    ASSERT_TRUE(io.ExecuteLog(QString(), ds.Path()));
    ASSERT_EQ(io.ItemCount(), 2);
    EXPECT_LT(io.GetItem(0).Hizuke.value(), io.GetItem(1).Hizuke.value()) << "oldest first";

    TempDatabase other{DbKind::DataSet};
    other.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店' WHERE REC=1"));
    ASSERT_TRUE(io.MergeLog(QString(), other.Path()));
    EXPECT_EQ(other.Count(QStringLiteral("MYNUMBER_LOG")), 2);

    // No data set at the path: nothing is done, the loaded log stays.
    const QString missing = QFileInfo(ds.Path()).absolutePath() + QStringLiteral("/9999/fmacc2.fdb");
    EXPECT_FALSE(io.AddLog(a, QString(), missing));
    EXPECT_FALSE(io.ExecuteLog(QString(), missing));
    EXPECT_EQ(io.ItemCount(), 2);
    // The failed calls must not have created a database at the missing path either.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(MyNumberDb, SettingsOfADataSetNamedByItsPathAreTakenOutPutBackAndDeleted)
{
    const QString key = fnEncryptText(QStringLiteral("pw000001"), QString(), 8);
    const QString value = fnEncryptText(QStringLiteral("123456789018"), QString(), 0);
    reg(QStringLiteral("＃USE"), QStringLiteral("整数"), QStringLiteral("1"));
    reg(QStringLiteral("＃KEY"), QStringLiteral("文字"), key);
    reg(QStringLiteral("＃VALUE"), QStringLiteral("文字"), value);
    // Released so that the object can attach to the file itself. The test reconnects only to
    // check, and lets go again before the next call.
    ds.Disconnect();

    TMyNumberIO io;  // bound to no connection
    // The third argument, left empty here, names the calling process. The log row then carries the
    // default name checked below.
    ASSERT_TRUE(io.GetMyNumberInfo(QString(), ds.Path(), QString(), QStringLiteral("MyNumber_Clear")));
    EXPECT_EQ(io.MyNumberUseKbn(), 1);
    EXPECT_EQ(io.MyNumberKeyText(), key);
    EXPECT_EQ(io.MyNumberValueText(), value);
    ds.Connect();
    EXPECT_EQ(regText(QStringLiteral("＃USE")), QStringLiteral("0"));
    EXPECT_EQ(regText(QStringLiteral("＃KEY")), QStringLiteral("<none>"));
    EXPECT_EQ(regText(QStringLiteral("＃VALUE")), QStringLiteral("<none>"));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT FPROCNAME FROM MYNUMBER_LOG WHERE FSTATE=3")), QStringLiteral("アプリケーション"));
    ds.Disconnect();

    // A path where no data set is: nothing happens and what is held stays.
    const QString missing = QFileInfo(ds.Path()).absolutePath() + QStringLiteral("/none/fmacc2.fdb");
    EXPECT_FALSE(io.GetMyNumberInfo(QString(), missing, QString(), QStringLiteral("MyNumber_Clear")));
    EXPECT_FALSE(io.PasteMyNumber(QString(), missing));
    EXPECT_FALSE(io.DeleteMyNumber(QString(), missing));
    // The failed calls must leave the held texts alone, since they are now the only copy and the
    // next step puts them back.
    EXPECT_EQ(io.MyNumberKeyText(), key);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Taken out by path alone and put back through a host: both forms must reach the same data
    // set.
    ASSERT_TRUE(io.PasteMyNumber(QStringLiteral("127.0.0.1"), ds.Path()));
    ds.Connect();
    EXPECT_EQ(regText(QStringLiteral("＃USE")), QStringLiteral("1"));
    EXPECT_EQ(regText(QStringLiteral("＃KEY")), key);
    EXPECT_EQ(regText(QStringLiteral("＃VALUE")), value);
    EXPECT_EQ(ds.Count(QStringLiteral("MYNUMBER_LOG")), 0) << "the take-out leaves no row once put back";
    ds.Disconnect();

    // Deleting ends in the same settings as a take-out, but it leaves no log row.
    ASSERT_TRUE(io.DeleteMyNumber(QString(), ds.Path()));
    ds.Connect();
    EXPECT_EQ(regText(QStringLiteral("＃USE")), QStringLiteral("0"));
    EXPECT_EQ(regText(QStringLiteral("＃KEY")), QStringLiteral("<none>"));
    EXPECT_EQ(regText(QStringLiteral("＃VALUE")), QStringLiteral("<none>"));
    EXPECT_EQ(ds.Count(QStringLiteral("MYNUMBER_LOG")), 0);
    EXPECT_EQ(messages.count(), 0);
}

#include "FbServer.h"

TEST_F(MyNumberDb, SettingsOfADataSetOnAServerAreReachedThroughTheServer)
{
    testsupport::FbServer server;
    const QString key = fnEncryptText(QStringLiteral("pw000002"), QString(), 8);
    const QString value = fnEncryptText(QStringLiteral("7123456789012"), QString(), 0);
    reg(QStringLiteral("＃USE"), QStringLiteral("整数"), QStringLiteral("1"));
    reg(QStringLiteral("＃KEY"), QStringLiteral("文字"), key);
    reg(QStringLiteral("＃VALUE"), QStringLiteral("文字"), value);
    // Disconnected before the copy, so that the file is not in use while it is duplicated for the
    // server.
    ds.Disconnect();
    // The path as the server sees it; the calls below pass it together with the host name.
    const QString onServer = server.dataDir() + QStringLiteral("/0001/fmacc2.fdb");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(onServer).absolutePath()));
    ASSERT_TRUE(QFile::copy(ds.Path(), onServer));

    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();
    // A destructor restores these globals even when a failed ASSERT leaves the test early. The
    // fixture's TearDown resets SystemDef, but not the port or the application type.
    struct Reset {
        ~Reset()
        {
            FbPort = 3051;
            AppType = nvatSA;
        }
    } reset;
    // Opens a separate connection for each reading, so it sees only what the tested code has
    // committed, and closes it so that none is left open between the calls.
    auto serverText = [&](const QString& sql) {
        TIBDatabase db;
        db.DatabaseName = server.remoteName(QStringLiteral("0001/fmacc2.fdb"));
        db.Params = server.params();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(sql);
        q.ExecQuery();
        // No row gives the marker, so a deleted setting can be told from an empty one.
        const QString text = q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        db.Close();
        return text;
    };
    const QString keyText = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='＃KEY'");
    const QString useText = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='＃USE'");
    const QString host = QStringLiteral("localhost");

    TMyNumberIO io;
    ASSERT_TRUE(io.GetMyNumberInfo(host, onServer, QStringLiteral("データ保存"), QStringLiteral("MYNUMBER_CLEAR")));
    EXPECT_EQ(io.MyNumberKeyText(), key);
    EXPECT_EQ(io.MyNumber(), QStringLiteral("7123456789012"));
    EXPECT_EQ(serverText(keyText), QStringLiteral("<none>"));
    EXPECT_EQ(serverText(useText), QStringLiteral("0"));
    EXPECT_EQ(serverText(QStringLiteral("SELECT COUNT(*) FROM MYNUMBER_LOG WHERE FSTATE=3")), QStringLiteral("1"));

    ASSERT_TRUE(io.PasteMyNumber(host, onServer));
    // The copy on the server gets back exactly the enciphered text that was taken out.
    EXPECT_EQ(serverText(keyText), key);
    EXPECT_EQ(serverText(useText), QStringLiteral("1"));
    EXPECT_EQ(serverText(QStringLiteral("SELECT COUNT(*) FROM MYNUMBER_LOG")), QStringLiteral("0"));

    ASSERT_TRUE(io.DeleteMyNumber(host, onServer));
    EXPECT_EQ(serverText(keyText), QStringLiteral("<none>"));
    EXPECT_EQ(serverText(useText), QStringLiteral("0"));

    // A file the server does not have: nothing is done, nothing is shown.
    TMyNumberIO other;
    // The folder 0002 was never created on the server, so the call has to fail quietly, returning
    // false with no message.
    EXPECT_FALSE(other.GetMyNumberInfo(host, server.dataDir() + QStringLiteral("/0002/fmacc2.fdb"), QString(), QString()));
    EXPECT_EQ(messages.count(), 0);
}

#include "common/uAccDbLink.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "platform/ini/IniFile.h"

#include <QTemporaryDir>

TEST(CloudShare, LineIsSetOnlyFromVersionsThatHaveIt)
{
    TempDatabase ds{DbKind::DataSet};
    // The line is kept in this linked database. The temporary folder holds no data set and
    // receives only the information file.
    TIBTransaction tr(&ds.Database());
    TAccDbLink link;
    link.IBDatabaseDAT = &ds.Database();
    link.IBTransactionDAT = &tr;
    TAccDbLinkScope scope(link);
    MessageRecorder messages;
    QTemporaryDir folder;
    TCloudShareIO io;
    struct Case {
        const char* version;
        bool set;
    };
    // 11.0.0 and 11.0.1 lie on either side of the limit, so the last part of the version has to be
    // compared as well.
    const Case cases[] = {{"11.0.0", false}, {"11.0.1", true}, {"17.0.0", true}};
    for (const Case& c : cases) {
        const QStringList v = QString::fromLatin1(c.version).split(QLatin1Char('.'));
        ds.Exec(QStringLiteral("UPDATE ACCVERSION SET MAJOR=:A, MINOR1=:B, MINOR2=:C WHERE REC=1"),
                {{QStringLiteral("A"), v[0].toInt()}, {QStringLiteral("B"), v[1].toInt()}, {QStringLiteral("C"), v[2].toInt()}});
        // Set back to 0 before each update, so that a 4 left by an earlier case cannot pass for a
        // new write.
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0"));
        // A skipped update is not reported as done.
        EXPECT_EQ(io.UpdateCloudShareLine(QString(), folder.path(), 4), c.set) << c.version;
        EXPECT_EQ(ds.ScalarInt(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")), c.set ? 4 : 0);
        EXPECT_EQ(io.GetCloudShareLine(QString(), folder.path()), c.set ? 4 : 0);
    }
    const platform::IniFile ini(folder.path() + QStringLiteral("/fmacc2.ini"));
    // The file records only that sharing is on, as 1, and not the line number 4.
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"), QString()), QStringLiteral("1"));
    // Clearing is done under 17.0.0, the last version set in the loop, which has the line.
    EXPECT_TRUE(io.ClearCloudShareLine(QString(), folder.path()));
    EXPECT_EQ(io.GetCloudShareLine(QString(), folder.path()), 0);
    EXPECT_EQ(messages.count(), 0);
}
