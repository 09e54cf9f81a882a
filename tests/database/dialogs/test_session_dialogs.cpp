// The connection INI file, the connection-settings, login, password and
// data-password dialogs, offscreen, on real embedded and TCP system databases.

#include "database/DataModule.h"
#include "platform/db/ConnectTimeout.h"
#include "database/dialogs/AppIniCreate.h"
#include "database/dialogs/DataPasswordPrompt.h"
#include "database/dialogs/Logon.h"
#include "database/dialogs/z5UpPassword.h"
#include "FbServer.h"
#include "ClosedPort.h"
#include "SilentPort.h"
#include "ui/xAnimeProgressDialog.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QLabel>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString WrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

void shot(QWidget* w, const QString& name)
{
    // Pictures for a look after the run, only where NV_DIALOGS_PNG names a folder.
    const QString shots = qEnvironmentVariable("NV_DIALOGS_PNG");
    if (!shots.isEmpty())
        w->grab().save(QStringLiteral("%1/session-%2.png").arg(shots, name));
}

class SessionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        FbPort = 3051;
        SystemDef = TSystemDef{};
        SystemDef.AppName = QStringLiteral("財務連動");
        SystemDef.APPDATA = appData.path();
        SystemDef.APPINI = appData.filePath(QStringLiteral("zezorozavez2.ini"));
        SystemDef.PCNAME = QStringLiteral("pc1");
        SystemDef.GROUPID = 10000;
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("MixedCase");
        QDir().mkpath(appData.filePath(QStringLiteral("data")));
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
        FbPort = 3051;
        AppType = nvatSA;
    }
    // A system database in the local data folder with operator 10 / "PassWord".
    std::unique_ptr<TempDatabase> localSystem()
    {
        auto db = std::make_unique<TempDatabase>(DbKind::System);
        db->Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 10000}, {QStringLiteral("OPCODE"), 10},
                                                 {QStringLiteral("OPNAME"), "経理担当"}, {QStringLiteral("JOBLEVEL"), 5},
                                                 {QStringLiteral("PASWORD"), "PassWord"}, {QStringLiteral("SHONIN"), 1}});
        db->Disconnect();
        const QString target = appData.filePath(QStringLiteral("data/") + DataDefFileName);
        EXPECT_TRUE(QFile::copy(db->Path(), target));
        return db;
    }
    // A system database in the server's data folder with operator 12 / "Tcp1".
    void serverSystem(const testsupport::FbServer& server)
    {
        TempDatabase sys(DbKind::System);
        sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 10000}, {QStringLiteral("OPCODE"), 12},
                                                {QStringLiteral("PASWORD"), "Tcp1"}});
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
    }
    QTemporaryDir appData;
    MessageRecorder messages;
};

TEST_F(SessionDialogTest, IniFileRoundTripKeepsCaseAndEncoding)
{
    TAppIniCreateBox box;
    SystemDef.IBPATHDEF = QStringLiteral("/srv/Data");
    ASSERT_TRUE(box.MakeLocalIniFile(1));
    QFile f(SystemDef.APPINI);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    f.close();
    {
        platform::IniFile ini(SystemDef.APPINI);
        EXPECT_EQ(ini.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("HEIGHT"), QString()), QStringLiteral("738"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("GOGLOBAL"), QString()), QStringLiteral("NO"));
        ini.WriteString(QStringLiteral("SBC"), QStringLiteral("HOSTNAME"), QStringLiteral("keep"));
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("GOGLOBAL"), QStringLiteral("yes"));
        ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QStringLiteral("x"));
        ini.UpdateFile();
    }
    SystemDef.PASWORD.clear();
    SystemDef.IBPATHDEF.clear();
    EXPECT_EQ(box.GetDataBaseInfoIniFile(0), 1);
    EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("MixedCase"));
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("/srv/Data"));
    box.GetDataBaseInfoIniFile(1);
    EXPECT_FALSE(SystemDef.GOGLOBAL);  // exactly "YES" only
    // No password is built in: a section without one gives none.
    box.GetDataBaseInfoIniFile(2);
    EXPECT_EQ(SystemDef.PASWORD, QString());
    EXPECT_EQ(box.GetConStateIniFile(), 0);
    box.SetConStateIniFile(7);  // never written
    box.SetConStateIniFile(1);
    EXPECT_EQ(box.GetConStateIniFile(), 1);
    AppKind = 2;
    EXPECT_EQ(box.GetConStateIniFile(), 0);
    AppKind = 0;
    box.MakeLocalIniFile(1);  // initialisation keeps SBC
    EXPECT_EQ(platform::IniFile(SystemDef.APPINI).ReadString(QStringLiteral("SBC"), QStringLiteral("HOSTNAME"), QString()),
              QStringLiteral("keep"));
}

// The session's dialogs carry a dialog's frame: a title and a close button,
// never minimise or maximise, whatever the window manager would give.
TEST_F(SessionDialogTest, DialogsHaveADialogsFrame)
{
    TLogonBox logon;
    TAppIniCreateBox settings;
    TUpPasswordBox password;
    TDataPasswordBox dataPassword(TDataPasswordPromptRec{});
    for (QDialog* d : std::initializer_list<QDialog*>{&logon, &settings, &password, &dataPassword}) {
        const Qt::WindowFlags f = d->windowFlags();
        EXPECT_EQ(d->windowType(), Qt::Dialog) << d->objectName().toStdString();
        EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)) << d->objectName().toStdString();
        EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint)) << d->objectName().toStdString();
        EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << d->objectName().toStdString();
    }
}

// The connection settings opened from the logon take their own F12: the
// logon's key handling does not reach into the dialog it opened.
TEST_F(SessionDialogTest, F12InTheSettingsOpenedFromTheLogonConfirmsThem)
{
    AppType = nvatCS;
    TAppIniCreateBox prepared;
    prepared.MakeLocalIniFile(1);
    prepared.SetConStateIniFile(1);
    TLogonBox logon;
    ASSERT_TRUE(logon.InitFlg());
    logon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&logon));
    ASSERT_TRUE(logon.btnServerSettei->isEnabled());
    TAppIniCreateBox& box = logon.AppIniCreateBox();
    bool pressed = false;
    QTimer::singleShot(0, &box, [&box, &pressed] {
        box.txtHostName->setFocus();
        box.txtHostName->setText(QStringLiteral("Server02"));
        box.txtServerRoot->setText(QStringLiteral("/srv/office"));
        QTest::keyClick(box.txtHostName, Qt::Key_F12);
        pressed = true;
    });
    // Should F12 be lost, the dialog is closed as cancelled, never left open.
    QTimer::singleShot(nvtest::kHangGuardMs, &box, [&box] {
        if (box.isVisible())
            box.done(2);
    });
    messages.clear();
    logon.btnServerSettei->Click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(box.result(), 1);
    EXPECT_EQ(platform::IniFile(SystemDef.APPINI).ReadString(QStringLiteral("SERVER"), QStringLiteral("HOSTNAME"), QString()),
              QStringLiteral("server02"));
    EXPECT_TRUE(logon.isVisible());
    EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : std::string());
}

TEST_F(SessionDialogTest, ConnectionDialogKeysAndRefusedOk)
{
    AppType = nvatCS;
    TAppIniCreateBox box;
    box.MakeLocalIniFile(1);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    shot(&box, QStringLiteral("connection-settings"));
    // Esc that closes a chooser opened over the settings (on its press) leaves
    // its release to the settings, which stay open.
    {
        QDialog chooser(&box);
        QTimer::singleShot(0, &chooser, [&chooser] { QTest::keyPress(&chooser, Qt::Key_Escape); });
        EXPECT_EQ(chooser.exec(), QDialog::Rejected);
    }
    QTest::keyRelease(box.txtHostName, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    const TSystemDef before = SystemDef;
    QTest::keyRelease(box.txtHostName, Qt::Key_F12);  // empty host name refused
    EXPECT_EQ(messages.last().Text, QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_EQ(SystemDef.SERVERNAME, before.SERVERNAME);
    EXPECT_TRUE(platform::IniFile(SystemDef.APPINI).ReadString(QStringLiteral("SERVER"), QStringLiteral("HOSTNAME"), QString()).isEmpty());
    EXPECT_TRUE(box.isVisible());
    box.txtHostName->setFocus();
    QTest::keyClicks(box.txtHostName, QStringLiteral("Server01"));
    // The server's folder is a path of the server, not a drive letter; a
    // relative one is refused.
    EXPECT_EQ(box.txtServerRoot->text(), QStringLiteral("/srv"));
    box.txtServerRoot->setText(QStringLiteral("srv/office"));
    QTest::keyRelease(box.txtHostName, Qt::Key_F12);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データの場所が正しくありません。")));
    EXPECT_TRUE(box.isVisible());
    box.txtServerRoot->setText(QStringLiteral("/srv/office/"));
    QTest::keyRelease(box.txtHostName, Qt::Key_F12);
    EXPECT_EQ(box.result(), 1);
    platform::IniFile ini(SystemDef.APPINI);
    EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("HOSTNAME"), QString()), QStringLiteral("server01"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("SYSDIR"), QString()),
              QStringLiteral("/srv/office/zezorozavez2/data"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("PASSWORD"), QString()), QStringLiteral("MixedCase"));

    box.show();
    QTest::keyClick(box.txtHostName, Qt::Key_Escape);
    EXPECT_EQ(box.result(), 2);
}

TEST(ServerFolder, RootAndFolderRoundTrip)
{
    const QString dir = QStringLiteral("\\zezorozavez2\\data");
    struct Case {
        const char* root;
        const char* folder;
    } cases[] = {
        {"/srv", "/srv/zezorozavez2/data"},
        {"/srv/", "/srv/zezorozavez2/data"},
        {"/", "/zezorozavez2/data"},
        {"/home/data files", "/home/data files/zezorozavez2/data"},
        {"D:", "D:\\zezorozavez2\\data"},  // a file written for a server with drives keeps its form
    };
    for (const Case& c : cases) {
        const QString folder = fnServerFolder(QString::fromUtf8(c.root), dir);
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.root;
        QString root = QString::fromUtf8(c.root);
        if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
            root.chop(1);
        EXPECT_EQ(fnServerRootOf(folder, dir), root) << c.root;
    }
    EXPECT_EQ(fnServerRootOf(QStringLiteral("E:\\other"), dir), QStringLiteral("E:"));
    EXPECT_TRUE(fnServerRootOf(QStringLiteral("/elsewhere/data"), dir).isEmpty());
    EXPECT_TRUE(fnIsServerRoot(QStringLiteral("/srv")));
    EXPECT_TRUE(fnIsServerRoot(QStringLiteral("D:")));
    for (const char* bad : {"", "srv", "C", "\\\\host\\share", "1:"})
        EXPECT_FALSE(fnIsServerRoot(QString::fromUtf8(bad))) << bad;
}

TEST_F(SessionDialogTest, NewOperatorLogsOnStandAloneAndGetsSettings)
{
    auto sys = localSystem();
    // The start-up initialises the file, then the connection settings are
    // confirmed for stand-alone.
    {
        TAppIniCreateBox box;
        box.MakeLocalIniFile(1);
        box.show();
        QTest::keyRelease(box.txtHostName, Qt::Key_F12);
        ASSERT_EQ(box.result(), 1);
        EXPECT_EQ(SystemDef.IBPATHDEF, appData.filePath(QStringLiteral("data")));
    }
    TDM dm;
    TLogonBox logon;
    ASSERT_TRUE(logon.InitFlg());
    logon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&logon));
    EXPECT_TRUE(logon.btnSA->isChecked());
    EXPECT_FALSE(logon.btnServerSettei->isEnabled());
    shot(&logon, QStringLiteral("login"));

    // A code below 10 is refused before any database access.
    QTest::keyClicks(logon.txtOpCode, QStringLiteral("9"));
    QTest::keyRelease(logon.txtOpCode, Qt::Key_F12);
    EXPECT_EQ(messages.last().Text, WrongCode);
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());

    // Wrong case of the password.
    logon.txtOpCode->clear();
    QTest::keyClicks(logon.txtOpCode, QStringLiteral("10a"));  // digits only
    EXPECT_EQ(logon.txtOpCode->text(), QStringLiteral("10"));
    QTest::keyClick(logon.txtOpCode, Qt::Key_Return);
    EXPECT_TRUE(logon.txtPassword->hasFocus());
    QTest::keyClicks(logon.txtPassword, QStringLiteral("password"));
    QTest::keyClick(logon.txtPassword, Qt::Key_Return);
    EXPECT_TRUE(logon.OKBtn->hasFocus());
    // The next Enter presses OK.
    messages.clear();
    QTest::keyClick(logon.OKBtn, Qt::Key_Return);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, WrongCode) << messages.last().Text.toStdString();
    QTest::keyRelease(logon.OKBtn, Qt::Key_F12);
    EXPECT_EQ(messages.last().Text, WrongCode) << messages.last().Text.toStdString();
    EXPECT_TRUE(logon.isVisible());
    EXPECT_EQ(SystemDef.OPCODE, 0);

    // Unknown operator.
    logon.txtOpCode->setText(QStringLiteral("11"));
    logon.txtPassword->setText(QStringLiteral("PassWord"));
    logon.OKBtnClick();
    EXPECT_EQ(messages.last().Text, WrongCode);
    const int shown = messages.count();

    logon.txtOpCode->setText(QStringLiteral("10"));
    logon.OKBtnClick();
    EXPECT_EQ(messages.count(), shown);
    EXPECT_EQ(logon.result(), 1);
    EXPECT_EQ(SystemDef.OPCODE, 100000010);
    EXPECT_EQ(SystemDef.OPCODE2, 10);
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("経理担当"));
    EXPECT_EQ(SystemDef.OPLevel, 5);
    EXPECT_TRUE(SystemDef.OPSyouninsya);
    EXPECT_TRUE(dm.IBDatabaseDEF.Connected());
    EXPECT_EQ(platform::IniFile(SystemDef.APPINI).ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QString()),
              QStringLiteral("0"));

    ASSERT_TRUE(dm.fnGetSYSDEF());
    EXPECT_EQ(SystemDef.SankakuPlus, 1);
    EXPECT_EQ(SystemDef.ImpCtrl_Jisyo[1], 1);
    dm.DeleteLogonInfo();
}

TEST_F(SessionDialogTest, MissingSystemDatabaseGivesTheStandAloneReasons)
{
    TAppIniCreateBox box;
    SystemDef.IBPATHDEF = appData.filePath(QStringLiteral("nowhere"));
    box.MakeLocalIniFile(1);
    TDM dm;
    TLogonBox logon;
    logon.show();
    logon.txtOpCode->setText(QStringLiteral("10"));
    logon.OKBtnClick();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。\r"
                                                   "１）データファイルが見つからない。\r２）別のプロセスがデータファイルを使用中。"));
    EXPECT_TRUE(logon.isVisible());
    EXPECT_FALSE(QFile::exists(appData.filePath(QStringLiteral("nowhere/")) + DataDefFileName));
    QTest::keyClick(logon.txtOpCode, Qt::Key_Escape);
    EXPECT_EQ(logon.result(), 2);
}

// A stand-alone logon that fails for a cause the engine words with a value
// (a system database file that is no database) says the cause as a sentence,
// with no placeholder left of the engine's message template, and sends nobody
// to the server settings, whose button is greyed in a stand-alone logon.
TEST_F(SessionDialogTest, AStandAloneLogonFailureNamesItsCauseWithoutPlaceholderOrGreyedButton)
{
    TAppIniCreateBox box;
    SystemDef.IBPATHDEF = appData.filePath(QStringLiteral("data"));
    box.MakeLocalIniFile(1);
    {
        QFile junk(appData.filePath(QStringLiteral("data/") + DataDefFileName));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(32768, 'x'));
    }
    TDM dm;
    TLogonBox logon;
    logon.show();
    ASSERT_FALSE(logon.btnServerSettei->isEnabled());
    logon.txtOpCode->setText(QStringLiteral("10"));
    logon.OKBtnClick();
    ASSERT_EQ(messages.count(), 1);
    const QString text = messages.last().Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("ログイン処理に失敗しました。\r"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(エラーコード:"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("（）"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[サーバー設定]"))) << text.toStdString();
    EXPECT_NE(logon.result(), 1);
}

TEST_F(SessionDialogTest, LoginOverTcpAndServerDown)
{
    testsupport::FbServer server;
    serverSystem(server);
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = server.dataDir();
    SystemDef.PASWORD = server.password();
    TAppIniCreateBox box;
    box.MakeLocalIniFile(0);
    box.SetConStateIniFile(1);

    TDM dm;
    TLogonBox logon;
    EXPECT_TRUE(logon.btnCS->isChecked());
    logon.show();
    logon.txtOpCode->setText(QStringLiteral("12"));
    logon.txtPassword->setText(QStringLiteral("tcp1"));
    logon.OKBtnClick();
    EXPECT_EQ(messages.last().Text, WrongCode);
    logon.txtPassword->setText(QStringLiteral("Tcp1"));
    logon.OKBtnClick();
    EXPECT_EQ(logon.result(), 1);
    EXPECT_EQ(SystemDef.OPCODE, 100000012);
    EXPECT_TRUE(dm.IBDatabaseDEF.Connected());
    dm.DeleteLogonInfo();
    dm.IBDatabaseDEF.Close();

    server.kill();
    messages.clear();
    TLogonBox again;
    again.show();
    again.txtOpCode->setText(QStringLiteral("12"));
    again.txtPassword->setText(QStringLiteral("Tcp1"));
    again.OKBtnClick();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(
        QStringLiteral("ログイン処理に失敗しました。\rデータサーバー「localhost」がポート%1への接続を拒否しました").arg(server.port())))
        << messages.last().Text.toStdString();
    EXPECT_TRUE(again.isVisible());
}

// Why the logon could not reach the system database is told apart, in
// Japanese and without a word of Windows, and the engine's own text is logged
// every time.
TEST_F(SessionDialogTest, LogonFailuresAreToldApart)
{
    testsupport::FbServer server;
    serverSystem(server);
    testsupport::ClosedPort closed;
    const int closedPort = closed.port();
    // A peer that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A port whose computer never answers the connection request.
    testsupport::SilentPort dropping;
    // The server holds the system database open, as it does while any
    // client of the office works.
    TIBDatabase held;
    held.DatabaseName = server.remoteName(DataDefFileName);
    held.Params = server.params();
    held.Open();

    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        logged << m;
    });
    const struct {
        const char* what;
        QString host;
        QString password;
        QString expected;
        bool waits = false;     // the attachment waits for its connect timeout
        bool atPort = false;    // found by asking the port before the attachment (no engine text)
        bool firewall = false;  // a firewall is among the causes named
    } cases[] = {
        {"name not found", QStringLiteral("nv-no-such-host.invalid"), server.password(),
         QStringLiteral("データサーバーのコンピュータ名「nv-no-such-host.invalid」が見つかりません。"), false, true},
        {"nothing at the port", QStringLiteral("localhost/%1").arg(closedPort), server.password(),
         QStringLiteral("データサーバー「localhost」がポート%1への接続を拒否しました").arg(closedPort), false, true, true},
        {"no answer at all", QStringLiteral("127.0.0.1/%1").arg(dropping.port()), server.password(),
         QStringLiteral("データサーバー「127.0.0.1」のポート%1から、待ち時間内に何の応答もありませんでした。").arg(dropping.port()),
         false, true, true},
        {"accepted and never answered", QStringLiteral("127.0.0.1/%1").arg(silent.serverPort()), server.password(),
         QStringLiteral("データサーバー「127.0.0.1」のポート%1が応答しません。").arg(silent.serverPort()), true, false, true},
        {"password refused", QStringLiteral("localhost/%1").arg(server.port()), QStringLiteral("wrong"),
         QStringLiteral("データサーバーがデータベースのユーザーまたはパスワードを受け付けませんでした。")},
    };
    TDM dm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppType = nvatCS;
        SystemDef.SERVERNAME = c.host;
        SystemDef.IBPATHDEF = server.dataDir();
        SystemDef.PASWORD = c.password;
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(1);
        messages.clear();
        logged.clear();
        TLogonBox logon;
        logon.show();
        logon.txtOpCode->setText(QStringLiteral("12"));
        logon.txtPassword->setText(QStringLiteral("Tcp1"));
        // The window keeps being served while the attachment waits.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(100);
        QElapsedTimer clock;
        clock.start();
        logon.OKBtnClick();
        tick.stop();
        // It gives up (a guard against a wait for ever, not a measure).
        EXPECT_LT(clock.elapsed(), nvtest::kHangGuardMs);
        if (c.waits) {
            // Served all along: at least one tick for every second of the
            // wait (ten a second were due), however busy the machine.
            EXPECT_GE(ticks, platform::ConnectTimeoutSeconds) << ticks;
        }
        ASSERT_EQ(messages.count(), 1);
        const QString text = messages.last().Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("ログイン処理に失敗しました。\r"))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Windows"))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("ファイヤーウォール")), c.firewall) << text.toStdString();
        EXPECT_NE(logon.result(), 1);
        EXPECT_FALSE(dm.IBDatabaseDEF.Connected());
        // The engine's own words, or the port's answer, are in the log.
        EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(c.atPort ? QStringLiteral("does not answer") : QStringLiteral("engine:")))
            << logged.join(QLatin1Char('\n')).toStdString();
    }
    qInstallMessageHandler(previous);

    // Stand-alone, a file the server of this computer holds is in use, and
    // nobody is sent to the server settings.
    AppType = nvatSA;
    SystemDef.SERVERNAME.clear();
    SystemDef.IBPATHDEF = server.dataDir();
    {
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(0);
        messages.clear();
        TLogonBox logon;
        logon.show();
        logon.txtOpCode->setText(QStringLiteral("12"));
        logon.txtPassword->setText(QStringLiteral("Tcp1"));
        logon.OKBtnClick();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text,
                  QStringLiteral("ログイン処理に失敗しました。\rデータファイルは他のプログラム(このコンピュータのデータサーバーなど)が使用中のため、"
                                 "開くことができません。\r使用中のプログラムを終了してから、もう一度行って下さい。"));
        EXPECT_FALSE(dm.IBDatabaseDEF.Connected());
    }

    // The server's own computer as a client, named "127.0.0.1" with the
    // server's port as every connection's: through the server like any
    // other client, beside the client that holds the file.
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    SystemDef.PASWORD = server.password();
    {
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(1);
        messages.clear();
        TLogonBox logon;
        logon.show();
        logon.txtOpCode->setText(QStringLiteral("12"));
        logon.txtPassword->setText(QStringLiteral("Tcp1"));
        logon.OKBtnClick();
        EXPECT_EQ(logon.result(), 1) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        EXPECT_EQ(dm.IBDatabaseDEF.DatabaseName, QStringLiteral("127.0.0.1/%1:%2/%3").arg(server.port()).arg(server.dataDir(), DataDefFileName));
    }
    held.Close();
}

// The wait for a server has a cancel button: pressed, the logon stays open
// without a message, whether the wait was for the port (a computer that never
// answers) or for the attachment (a port that takes the connection and never
// answers); the dialog's own cancel is told apart from a failed login.
TEST_F(SessionDialogTest, TheConnectWaitCanBeCancelled)
{
    testsupport::FbServer server;
    serverSystem(server);
    testsupport::SilentPort dropping;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const struct {
        const char* what;
        int port;
    } cases[] = {
        {"port never answers", dropping.port()},
        {"attachment never answered", silent.serverPort()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppType = nvatCS;
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1/%1").arg(c.port);
        SystemDef.IBPATHDEF = server.dataDir();
        SystemDef.PASWORD = server.password();
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(1);
        TDM dm;
        dm.FbPortTimeoutMs = nvtest::kHangGuardMs;
        TLogonBox logon;
        logon.show();
        logon.txtOpCode->setText(QStringLiteral("12"));
        logon.txtPassword->setText(QStringLiteral("Tcp1"));
        bool pressed = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&pressed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TxProgressForm*>(w); form && form->isVisible() && !pressed)
                    for (QPushButton* b : form->findChildren<QPushButton*>())
                        if (b->isVisible()) {
                            pressed = true;
                            b->click();
                        }
        });
        look.start(200);
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        logon.OKBtnClick();
        look.stop();
        EXPECT_TRUE(pressed);
        // By the cancel, not at the end of the wait for the port (an
        // attachment under way ends at its own connect timeout).
        EXPECT_LT(clock.elapsed(), nvtest::kHangGuardMs);
        EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        EXPECT_TRUE(logon.isVisible());
        EXPECT_FALSE(dm.IBDatabaseDEF.Connected());
        EXPECT_FALSE(logon.Cancelled());
        QTest::keyClick(&logon, Qt::Key_Escape);
        EXPECT_EQ(logon.result(), 2);
        EXPECT_TRUE(logon.Cancelled());
    }
}

namespace {

// Whether a thread of this process carries the name (Qt names the threads of
// QThread objects after their object name).
bool threadRunning(const QByteArray& name)
{
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

} // namespace

// [キャンセル] that meets the attachment's own time-out: the wait has ended
// with the failure when the click is taken. A cancel clicked is a cancel: the
// logon stays open without the failure box.
TEST_F(SessionDialogTest, ACancelMeetingTheAttachmentTimeOutIsACancel)
{
    QTemporaryDir data;
    QTcpServer silent;  // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    AppType = nvatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1/%1").arg(silent.serverPort());
    SystemDef.IBPATHDEF = data.path();
    SystemDef.PASWORD = QStringLiteral("masterkey");
    {
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(1);
    }
    TDM dm;
    TLogonBox logon;
    logon.show();
    logon.txtOpCode->setText(QStringLiteral("12"));
    logon.txtPassword->setText(QStringLiteral("Tcp1"));
    // While the window waits: the interface thread is held until the worker
    // has given up at its time-out, then the cancel button is clicked, before
    // the wait has seen the worker's end.
    bool pressed = false;
    bool sawWorker = false;
    QTimer::singleShot(500, [&] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < (platform::ConnectTimeoutSeconds + 10) * 1000) {
            const bool running = threadRunning("nv-work");
            sawWorker = sawWorker || running;
            if (sawWorker && !running)
                break;
            QThread::msleep(50);
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TxProgressForm*>(w); form && form->isVisible())
                for (QPushButton* b : form->findChildren<QPushButton*>())
                    if (b->isVisible() && !pressed) {
                        pressed = true;
                        b->click();
                    }
    });
    messages.clear();
    logon.OKBtnClick();
    ASSERT_TRUE(sawWorker);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_TRUE(logon.isVisible());
    EXPECT_NE(logon.result(), 1);
    EXPECT_FALSE(logon.Cancelled());
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());
}

// The saved client/server setting is the mode from the start: the logon
// reaches the server over TCP, not the server's file through the embedded engine.
TEST_F(SessionDialogTest, SavedClientServerSettingLogsOnOverTcp)
{
    testsupport::FbServer server;
    serverSystem(server);
    FbPort = server.port();
    {
        AppType = nvatCS;
        SystemDef.SERVERNAME = QStringLiteral("localhost");
        SystemDef.IBPATHDEF = server.dataDir();
        SystemDef.PASWORD = server.password();
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(1);
    }
    // A new start: stand-alone until the settings say otherwise.
    AppType = nvatSA;
    SystemDef.SERVERNAME.clear();
    SystemDef.IBPATHDEF.clear();
    SystemDef.PASWORD.clear();

    TDM dm;
    TLogonBox logon;
    EXPECT_TRUE(logon.btnCS->isChecked());
    EXPECT_EQ(AppType, nvatCS);
    EXPECT_TRUE(logon.btnServerSettei->isEnabled());
    logon.show();
    logon.txtOpCode->setText(QStringLiteral("12"));
    logon.txtPassword->setText(QStringLiteral("Tcp1"));
    logon.OKBtnClick();
    ASSERT_EQ(logon.result(), 1) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    ASSERT_TRUE(dm.IBDatabaseDEF.Connected());
    EXPECT_TRUE(dm.IBDatabaseDEF.DatabaseName.contains(QStringLiteral("/%1:").arg(server.port())))
        << dm.IBDatabaseDEF.DatabaseName.toStdString();
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.Add(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        q.ExecQuery();
        EXPECT_TRUE(q.Fields(0).AsString().trimmed().startsWith(QStringLiteral("TCP"))) << q.Fields(0).AsString().toStdString();
        q.Close();
        tr.Commit();
    }
    dm.DeleteLogonInfo();
    dm.IBDatabaseDEF.Close();
}

TEST_F(SessionDialogTest, PasswordDialogChecks)
{
    const struct {
        bool change;
        const char *now, *typed, *n1, *n2, *message;
    } cases[] = {
        {true, "Abc1", "", "x", "x", "現在のパスワードが入力されていません。"},
        {true, "Abc1", "abc1", "x", "x", "現在のパスワードが入力されたパスワードと一致しません。"},
        {true, "Abc1", "Abc1", "x", "", "新しいパスワードが入力されていません。両方のボックスに入力して下さい。"},
        {false, "", "", "Ab", "ab", "入力されたパスワードは一致しません。"},
        {true, "Abc1", "Abc1", "Abc1", "Abc1", ""},
        {false, "", "", "Z9", "Z9", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnUpPasswordCheck(c.change, QString::fromLatin1(c.now), QString::fromLatin1(c.typed), QString::fromLatin1(c.n1),
                                    QString::fromLatin1(c.n2))
                      .Message,
                  QString::fromUtf8(c.message))
            << c.typed << " " << c.n1;

    TUpPasswordBox box;
    box.SetNowPassword(QString());
    box.show();
    EXPECT_FALSE(box.txtPasswordNow->isVisible());
    QTest::keyClicks(box.txtPasswordNew1, QStringLiteral("a#1B"));
    QKeyEvent kana(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("あ"));
    QApplication::sendEvent(box.txtPasswordNew1, &kana);
    EXPECT_EQ(box.txtPasswordNew1->text(), QStringLiteral("a1B"));
    QTest::keyClicks(box.txtPasswordNew2, QStringLiteral("a1B"));
    shot(&box, QStringLiteral("password"));
    QTest::keyRelease(box.txtPasswordNew2, Qt::Key_F12);
    EXPECT_EQ(box.result(), 1);
    EXPECT_EQ(box.NewPassword(), QStringLiteral("a1B"));
    box.SetNowPassword(QStringLiteral("a1B"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの変更"));
    box.show();
    QTest::keyClick(box.txtPasswordNow, Qt::Key_Escape);
    EXPECT_EQ(box.result(), 2);
}

TEST_F(SessionDialogTest, DataPasswordPromptDialog)
{
    pcInstallDataPasswordPrompt();
    AccInf.DataPassword = QStringLiteral("Ab12");
    TDM dm;
    int round = 0;
    std::function<void()> act = [&] {
        auto* box = qobject_cast<TDataPasswordBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ++round;
        if (round == 1) {
            shot(box, QStringLiteral("data-password"));
            QTest::keyClicks(box->txtInput, QStringLiteral("ab12"));
        } else {
            EXPECT_EQ(box->MainCaption->text(), QStringLiteral("正しいパスワードを入力して下さい。"));
            QTest::keyClicks(box->txtInput, QStringLiteral("Ab12"));
        }
        QTest::keyRelease(box->txtInput, Qt::Key_F12);
        if (round == 1)
            QTimer::singleShot(0, act);
    };
    QTimer::singleShot(0, act);
    EXPECT_TRUE(dm.IsDataPassword(0));
    EXPECT_EQ(round, 2);
    DataPasswordPromptProc = nullptr;
    AccInf = TACCINF{};
}

} // namespace
