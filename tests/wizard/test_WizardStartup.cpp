/*
 * Drives InitSystemSettings against a real settings file and checks what it leaves in the global
 * SystemDef. The fixture points the directory globals at a test folder, deletes the settings file
 * and installs a counting DefaultLocalIniWriter that stands in for the settings dialog. A test
 * then writes a LOCAL section, or spoils or omits the file, runs the start-up and looks at
 * SystemDef, the recorded messages and the number of writer calls. AppType, SystemDef and the
 * writer are process-wide, so they must be set before the start-up runs and put back afterwards.
 * The last two tests use no fixture and cover the application-information record and its shipped
 * file.
 */
#include "wizard/WizardStartup.h"

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/dialogs/AppIniCreate.h"
#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"

#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The text is compared in full with the exception's message, so its line break must stay a bare
// \r.
const QString kNotConfigured = QStringLiteral("アプリケーションの初期設定がおこなわれていないため\rSorvel連動コンポーネントを終了します。");

// Tests fill this by position as well as by name, so the order of the members matters. The host is
// empty by default: stand-alone start-ups accept that, while client/server ones ask for a host.
struct LocalValues {
    QString host;
    QString goGlobal = QStringLiteral("NO");
    QString group = QStringLiteral("NO");
    QString sysDir = QStringLiteral("/srv/firebird/data");
    QString user = QStringLiteral("fenmor");
    QString password = QStringLiteral("Secret");
};

// Writes the LOCAL keys and nothing else, as UTF-16LE. UpdateFile comes last so that the values
// are on disk when the caller starts InitSystemSettings, which opens the file by itself.
void writeLocal(const QString& path, const LocalValues& v)
{
    platform::IniFile ini(path, platform::TextEncoding::Utf16LE);
    const QString s = QStringLiteral("LOCAL");
    ini.WriteString(s, QStringLiteral("HOSTNAME"), v.host);
    ini.WriteString(s, QStringLiteral("GOGLOBAL"), v.goGlobal);
    ini.WriteString(s, QStringLiteral("GROUP"), v.group);
    ini.WriteString(s, QStringLiteral("SYSDIR"), v.sysDir);
    ini.WriteString(s, QStringLiteral("USER"), v.user);
    ini.WriteString(s, QStringLiteral("PASSWORD"), v.password);
    ini.UpdateFile();
}

class WizardStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stand-alone is the starting point because it needs no host; a test for another type sets
        // AppType itself before the start-up.
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        HomeDirName = QStringLiteral("norvan/zezorozavez2");
        AppBaseName = QStringLiteral("zezorozavez2");
        appData = platform::folders::commonAppData() + QStringLiteral("/norvan/zezorozavez2");
        appIni = appData + QStringLiteral("/zezorozavez2.ini");
        ASSERT_TRUE(QDir().mkpath(appData));
        // A settings file left by an earlier test would hide the missing-file case, so every test
        // begins without one.
        QFile::remove(appIni);
        writes = 0;
        // The lambda reads defaults when it is called, not now, so a test can still change
        // defaults.host later and have the next call write the new value.
        DefaultLocalIniWriter = [this] {
            ++writes;
            writeLocal(appIni, defaults);
            return true;
        };
    }
    void TearDown() override
    {
        // The writer holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        DefaultLocalIniWriter = nullptr;
        AppType = nvatSA;
        SystemDef = TSystemDef{};
    }
    // Turns the outcome into a string: the message of EInitSystemSettings, or an empty string when
    // the start-up succeeds. Comparing the result with kNotConfigured therefore also fails when
    // nothing was thrown. Another exception type passes through and fails the test.
    QString initFailure()
    {
        try {
            InitSystemSettings(QFont());
        } catch (const EInitSystemSettings& e) {
            return e.Message();
        }
        return QString();
    }

    MessageRecorder messages;
    QString appData;
    QString appIni;
    // What the installed writer puts into the file, kept apart from the values a test writes
    // directly, so that the source of a setting read back can be told.
    LocalValues defaults;
    int writes = 0;
};

} // namespace

TEST_F(WizardStartupTest, FoldersAndPathsUnderTheTestHome)
{
    writeLocal(appIni, LocalValues{});
    QFont font(QStringLiteral("Noto Sans CJK JP"), 11);
    InitSystemSettings(font);
    const TSystemDef& sd = SystemDef;
    // The other paths are built on this folder, so this first makes sure that the run stays under
    // the home directory.
    EXPECT_TRUE(sd.APPDATA.startsWith(QDir::homePath() + u'/')) << sd.APPDATA.toStdString();
    EXPECT_EQ(sd.APPDATA, appData);
    EXPECT_EQ(sd.INI, appData + QStringLiteral("/ini"));
    EXPECT_EQ(sd.LOG, appData + QStringLiteral("/log"));
    EXPECT_EQ(sd.APPTEMP, appData + QStringLiteral("/temp"));
    EXPECT_EQ(sd.USER, platform::folders::documents() + QStringLiteral("/norvan/zezorozavez2"));
    for (const QString& folder : {sd.INI, sd.LOG, sd.APPTEMP})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_EQ(sd.APPINI, appIni);
    EXPECT_EQ(sd.EXEPATH, platform::folders::program());
    // absolutePath drops the last path component: with an EXEPATH of /opt/x/bin it gives /opt/x,
    // and the forms are expected in /opt/x/print, beside the program folder.
    EXPECT_EQ(sd.FORM, QFileInfo(sd.EXEPATH).absolutePath() + QStringLiteral("/print"));
    EXPECT_EQ(sd.SQL, sd.ROOT + QStringLiteral("/sql"));
    EXPECT_EQ(sd.TEMP, platform::folders::temp());
    EXPECT_EQ(sd.EVIEW_DATA, sd.TEMP + u'/' + DUvaduDirName);
    EXPECT_TRUE(sd.IBPATHDAT.isEmpty());
    // Twice the part of the frame height above 4, never negative: a height of 6 gives 2 * (6 - 4)
    // = 4, and a height of 4 or less gives 0.
    EXPECT_EQ(sd.ChoseiPixcel, sd.FlameHeight > 4 ? 2 * (sd.FlameHeight - 4) : 0);
    EXPECT_GT(sd.MenuBarHeight, 0);
    EXPECT_EQ(sd.ControlBarHeight, 0);
    EXPECT_EQ(sd.DefaultFont, font);
    EXPECT_EQ(sd.NowFont, font);
    EXPECT_EQ(AppKind, 0);
    // A LOCAL section with values is enough; the writer must not run and overwrite it.
    EXPECT_EQ(writes, 0);
}

TEST_F(WizardStartupTest, StandAloneReadsTheLocalSection)
{
    // The mixed spellings are deliberate test values. "Yes" must switch GROUP on whatever its
    // case, whereas the host and the "yes" for GOGLOBAL must have no effect in a stand-alone
    // start-up.
    writeLocal(appIni, LocalValues{QStringLiteral("dbhost"), QStringLiteral("yes"), QStringLiteral("Yes"),
                                   QStringLiteral("c:\\pelmora\\data"), QStringLiteral("fenmor"),
                                   QStringLiteral("MixedCase")});
    InitSystemSettings(QFont());
    EXPECT_EQ(SystemDef.SERVERNAME, QString());  // stand-alone: always empty
    EXPECT_FALSE(SystemDef.GOGLOBAL);
    EXPECT_FALSE(SystemDef.ANONYMOUS);
    EXPECT_TRUE(SystemDef.GROUP);
    // GROUP is on here, yet the id stays 10000; the value 0 is expected just for the server-based
    // type, tested further down.
    EXPECT_EQ(SystemDef.GROUPID, 10000);
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("c:\\pelmora\\data"));
    // The user name is folded to upper case and the password is not, so "fenmor" becomes "FENMOR"
    // while "MixedCase" stays as written.
    EXPECT_EQ(SystemDef.IBUSER, QStringLiteral("FENMOR"));
    EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("MixedCase"));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(WizardStartupTest, MissingOrBlankLocalSettingsAreWrittenAndReadInTheSameStart)
{
    // No file: the default one is written and read.
    InitSystemSettings(QFont());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("/srv/firebird/data"));

    // A LOCAL section of blank lines counts as blank.
    QFile f(appIni);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The section header is present, followed by an empty line and one of two spaces. The
    // APPLICATION entry shows that content in another section does not make LOCAL count as filled.
    f.write("[LOCAL]\r\n\r\n  \r\n[APPLICATION]\r\nCONNECT=0\r\n");
    f.close();
    InitSystemSettings(QFont());
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(SystemDef.IBUSER, QStringLiteral("FENMOR"));

    // Without the settings writer the start-up cannot go on.
    QFile::remove(appIni);
    DefaultLocalIniWriter = nullptr;
    EXPECT_EQ(initFailure(), kNotConfigured);
    // A writer that leaves the section blank fails as well.
    DefaultLocalIniWriter = [this] {
        ++writes;
        return true;
    };
    // The writer's return value of true does not settle the matter: the settings still have to be
    // there after it ran.
    EXPECT_EQ(initFailure(), kNotConfigured);
}

// Settings that cannot be read are never silently replaced: the file is kept
// as a backup and the message names it.
TEST_F(WizardStartupTest, UnreadableSettingsAreKeptAndNamed)
{
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // The second case makes a folder with the name of the settings file. Opening that as a file
    // for writing fails for every user, which removed permissions would not guarantee.
    const Case cases[] = {
        {"not settings", [this] {
             QFile f(appIni);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The length has to be given because the data holds zero bytes; without it QByteArray
             // would stop at the first byte and the file would be empty. The literal is 8 bytes,
             // the 7 of "garbage" and a final zero, 16 in all.
             f.write(QByteArray("\x00\x01PK\x03\x04\x81\x00garbage\x00", 16));
         }},
        {"cannot be opened", [this] { ASSERT_TRUE(QDir().mkpath(appIni)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        writes = 0;
        c.make();
        InitSystemSettings(QFont());
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("/srv/firebird/data"));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("接続設定ファイル「") + appIni
                                                    + QStringLiteral("」を読み取ることができませんでした。")))
            << messages.last().Text.toStdString();
        // Folders are listed too, since in the second case the thing set aside is a folder.
        const QStringList backups =
            QDir(appData).entryList({QStringLiteral("zezorozavez2.ini.*.bak")}, QDir::Files | QDir::Dirs);
        ASSERT_EQ(backups.size(), 1);
        EXPECT_TRUE(messages.last().Text.contains(appData + u'/' + backups[0]));
        // One of these two calls fits the kind of backup and the other does nothing. Without the
        // removal the second case would find two backups.
        QDir(appData + u'/' + backups[0]).removeRecursively();
        QFile::remove(appData + u'/' + backups[0]);
        QFile::remove(appIni);
    }
}

TEST_F(WizardStartupTest, ClientServerNeedsAHostAndAsksOnlyOnceMore)
{
    AppType = nvatCS;
    // The empty host leads to one message and one writer call. The writer again leaves the host
    // empty, and the start-up then gives up instead of asking in a loop.
    writeLocal(appIni, LocalValues{});
    EXPECT_EQ(initFailure(), kNotConfigured);
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtInformation);
    EXPECT_EQ(messages.last().Text,
              QStringLiteral("データベースサーバーのコンピュータ名が設定されていません。\r初期設定画面を開きます。"));

    // The second pass finds the host the settings wrote.
    messages.clear();
    writes = 0;
    defaults.host = QStringLiteral("dbserver");
    // The file starts without a host once more; only the writer, through defaults.host, supplies
    // "dbserver".
    writeLocal(appIni, LocalValues{});
    InitSystemSettings(QFont());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(SystemDef.SERVERNAME, QStringLiteral("dbserver"));

    // Even with YES in the file, GOGLOBAL must stay off for the client/server type.
    defaults.goGlobal = QStringLiteral("YES");
    writeLocal(appIni, defaults);
    InitSystemSettings(QFont());
    EXPECT_FALSE(SystemDef.GOGLOBAL);
    EXPECT_FALSE(SystemDef.GROUP);
    EXPECT_EQ(SystemDef.GROUPID, 10000);
}

// No installation gets the folder in the documents at start-up: whatever is
// written there later makes it.
TEST_F(WizardStartupTest, TheStartUpMakesNoDocumentsFolder)
{
    // Two of the three types need a host; with an empty one they would stop before the folders can
    // be checked.
    defaults.host = QStringLiteral("dbserver");
    for (const TNvAppType type : {nvatCS, nvatSA, nvatSBC}) {
        AppType = type;
        const QString user = platform::folders::documents() + QStringLiteral("/norvan/zezorozavez2");
        // The parent folder is removed in each round, so that a leftover from an earlier run
        // cannot be mistaken for one made by this start-up.
        QDir(platform::folders::documents() + QStringLiteral("/norvan")).removeRecursively();
        writeLocal(appIni, defaults);
        InitSystemSettings(QFont());
        EXPECT_EQ(SystemDef.USER, user);
        EXPECT_FALSE(QFileInfo::exists(platform::folders::documents() + QStringLiteral("/norvan"))) << int(type);
        // The log folder proves that the start-up did reach its folder creation, so the missing
        // documents folder is no side effect of an early exit.
        EXPECT_TRUE(QFileInfo(SystemDef.LOG).isDir()) << int(type);
    }
}

// The start-up with the program's own writer of the default settings (the
// connection-settings dialog's initialisation): a file that lacks only its
// LOCAL section gets LOCAL and keeps what it holds, so the login still finds
// the client/server choice and the server; a missing file gets every default.
TEST_F(WizardStartupTest, DefaultSettingsKeepTheServerAndTheConnectionType)
{
    // InitFlg runs first and, if it returns false, the short-circuit skips MakeLocalIniFile.
    DefaultLocalIniWriter = [] {
        TAppIniCreateBox box;
        return box.InitFlg() && box.MakeLocalIniFile(1);
    };
    const QString app = QStringLiteral("APPLICATION"), server = QStringLiteral("SERVER");
    {
        // The inner block ends the writing object's life before the start-up opens the same file.
        platform::IniFile ini(appIni, platform::TextEncoding::Utf16LE);
        ini.WriteString(app, QStringLiteral("CONNECT"), QStringLiteral("1"));
        ini.WriteString(server, QStringLiteral("HOSTNAME"), QStringLiteral("dbserver/3051"));
        ini.WriteString(server, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
        ini.WriteString(server, QStringLiteral("SYSDIR"), QStringLiteral("/srv/zezorozavez2/data"));
        ini.WriteString(server, QStringLiteral("USER"), QStringLiteral("OFFICE"));
        ini.WriteString(server, QStringLiteral("PASSWORD"), QStringLiteral("Srv-Pass1"));
        ini.UpdateFile();
    }
    InitSystemSettings(QFont());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(SystemDef.IBPATHDEF, appData + QStringLiteral("/data"));  // the written LOCAL, read
    {
        const platform::IniFile ini(appIni);
        EXPECT_EQ(ini.ReadString(app, QStringLiteral("CONNECT"), QString()), QStringLiteral("1"));
        EXPECT_EQ(ini.ReadString(server, QStringLiteral("HOSTNAME"), QString()), QStringLiteral("dbserver/3051"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("LOCAL"), QStringLiteral("SYSDIR"), QString()), appData + QStringLiteral("/data"));
    }
    // What the login then reads: the client/server choice and the server.
    {
        TAppIniCreateBox box;
        EXPECT_EQ(box.GetConStateIniFile(), 1);
        // Replaces the LOCAL values that the start-up had put into SystemDef with those of SERVER:
        // IBPATHDEF changes from the data folder under appData to /srv/zezorozavez2/data.
        box.GetDataBaseInfoIniFile(1);
        EXPECT_EQ(SystemDef.SERVERNAME, QStringLiteral("dbserver/3051"));
        EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("/srv/zezorozavez2/data"));
        EXPECT_EQ(SystemDef.IBUSER, QStringLiteral("OFFICE"));
        EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("Srv-Pass1"));
    }

    // No file: every default, stand-alone.
    QFile::remove(appIni);
    InitSystemSettings(QFont());
    const platform::IniFile ini(appIni);
    EXPECT_EQ(ini.ReadString(app, QStringLiteral("CONNECT"), QString()), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(app, QStringLiteral("HEIGHT"), QString()), QStringLiteral("738"));
    EXPECT_EQ(ini.ReadString(server, QStringLiteral("GOGLOBAL"), QString()), QStringLiteral("NO"));
    // ReadString with an empty default cannot tell an empty entry from an absent one, so the
    // presence of the key is asked for directly.
    EXPECT_TRUE(ini.ValueExists(server, QStringLiteral("HOSTNAME")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("LOCAL"), QStringLiteral("SYSDIR"), QString()), appData + QStringLiteral("/data"));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(WizardStartupTest, ServerBasedComputingGroupChoosesTheGroupId)
{
    AppType = nvatSBC;
    // The pairs state the rule for this type: group YES gives id 0, group NO gives 10000. The host
    // must be kept, unlike in a stand-alone start-up.
    for (const auto& [group, id] : {std::pair{QStringLiteral("YES"), 0}, {QStringLiteral("NO"), 10000}}) {
        LocalValues v;
        v.host = QStringLiteral("sbchost");
        v.group = group;
        writeLocal(appIni, v);
        InitSystemSettings(QFont());
        EXPECT_EQ(SystemDef.GROUPID, id) << group.toStdString();
        EXPECT_EQ(SystemDef.SERVERNAME, QStringLiteral("sbchost"));
    }
}

TEST(WizardStartupAppInfo, ApplyAppInfoCopiesNamesAndKeepsLocalFoldersNative)
{
    // The globals this test changes through the copy come back afterwards.
    const QString oldHome = HomeDirName, oldCorvik = CorvikDirName, oldData = DataFileName, oldApp = AppDirName,
                  oldDef = DataDefFileName, oldIni = DataIniFileName, oldDUvadu = DUvaduDirName;
    // Starting from the defaults gives the fields that are not set below known values, because
    // ApplyAppInfo copies more than these three.
    SetAppInfoDefault(AppInfo);
    AppInfo.HomeDir = QStringLiteral("norvan\\zezorozavez3");
    AppInfo.CorvikDir = QStringLiteral("norvan\\corvik");
    AppInfo.DataFile = QStringLiteral("fmacc3.fdb");
    ApplyAppInfo();
    // The backslashes of the record must arrive as forward slashes, so norvan\zezorozavez3 becomes
    // norvan/zezorozavez3.
    EXPECT_EQ(HomeDirName, QStringLiteral("norvan/zezorozavez3"));
    EXPECT_EQ(CorvikDirName, QStringLiteral("norvan/corvik"));
    EXPECT_EQ(DataFileName, QStringLiteral("fmacc3.fdb"));
    SetAppInfoDefault(AppInfo);
    HomeDirName = oldHome;
    CorvikDirName = oldCorvik;
    DataFileName = oldData;
    AppDirName = oldApp;
    DataDefFileName = oldDef;
    DataIniFileName = oldIni;
    DUvaduDirName = oldDUvadu;
}

// The application-information file shipped beside the program reads with its
// Japanese names intact.
TEST(ShippedAppInfo, ReadsWithItsJapaneseNames)
{
    TAppInfoRec info;
    SetAppInfoDefault(info);
    // Cleared so that the title found afterwards can come from the file alone and not from the
    // defaults.
    info.AppTitle.clear();
    ASSERT_EQ(fnReadAppInfo(QStringLiteral(NV_SOURCE_DIR "/src/app/rendo-wizard"), info), 1);
    EXPECT_EQ(info.AppTitle, QStringLiteral("Fenmor財務"));
}
