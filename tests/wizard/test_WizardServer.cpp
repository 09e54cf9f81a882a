// The wizard over TCP against a real database server on a free loopback
// port, as an office with several machines uses it: a client set up from an
// empty settings file through the dialogs alone, logon, choosing a data set
// and the export; and the server lost at each step of that road, which must
// give the lost-connection message alone and the orderly end with state 2.

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "database/dialogs/AppIniCreate.h"
#include "database/dialogs/Logon.h"
#include "datasets/selection/z5DataSentaku.h"
#include "CrashHarness.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "NetworkCut.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"
#include "SampleOffice.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "TwoComputers.h"
#include "ui/uAccInterface.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"
#include "ui/xWizard.h"
#include "wizard/st14.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardStartup.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

const QString LostText = QStringLiteral("何らかの原因でネットワークが物理的に切断されている");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WizardServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        DBErrorAbort = false;
        FbPort = 3051;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        platform::ClearConnectionLoss();
        tmpEnv.Set(tmp.path().toUtf8());
        QFile f(prog.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Application]\nOEM=-\n");
        f.close();
        program = prog.filePath(QStringLiteral("rendo-wizard"));
        pcRegisterSyotokuzeiDataExport();
        DefaultLocalIniWriter = [] {
            TAppIniCreateBox box;
            return box.MakeLocalIniFile(1);
        };
    }
    void TearDown() override
    {
        DefaultLocalIniWriter = {};
        pcSetSyotokuzeiExportFactory({});
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = 3051;
        DBErrorAbort = false;
        platform::ClearConnectionLoss();
    }

    // The sample office made in `root` (the common application-data folder
    // of this test, so no other test's office is touched).
    void makeOffice(const QString& root)
    {
        dataHome.Set(root.toUtf8());
        ASSERT_EQ(platform::folders::commonAppData(), QDir(root).absolutePath());
        office = pcCreateSampleOffice(root, nvtest::SqlRoot());
        registry.Set(office.RegistryIni.toUtf8());
    }

    // Writes the client/server settings as the dialog stores them, for the
    // server given as "localhost/<port>": the port travels in the name, the
    // default port stays 3051.
    void writeClientSettings(const testsupport::FbServer& server)
    {
        writeClientSettings(QStringLiteral("localhost/%1").arg(server.port()), server.password());
    }
    void writeClientSettings(const QString& serverName, const QString& password)
    {
        AppType = nvatCS;
        SystemDef.APPINI = office.LocalIni;
        SystemDef.SERVERNAME = serverName;
        SystemDef.IBPATHDEF = office.AppData + QStringLiteral("/data");
        SystemDef.IBUSER = testsupport::FbServer::user();
        SystemDef.PASWORD = password;
        TAppIniCreateBox box;
        box.MakeLocalIniFile(0);
        box.SetConStateIniFile(1);
    }

    // A fresh start for one case of a loop: the office on `server`, this
    // client set up for it, no message and no lost connection yet.
    void prepareClient(const testsupport::FbServer& server)
    {
        DBErrorAbort = false;
        messages.clear();
        makeOffice(server.dataDir());
        writeClientSettings(server);
        AppType = nvatSA;
    }

    // Creation, initialisation and the logon of the sample operator.
    void start(TForm1& form)
    {
        ASSERT_TRUE(form.Created());
        form.AutoLogon = false;
        ASSERT_TRUE(form.InitForm()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        form.SetMyDoc(docs.path());
        TLogonBox logon(&form);
        ASSERT_TRUE(logon.InitFlg());
        logon.txtOpCode->setText(QString::number(kSampleOperatorCode));
        logon.txtPassword->setText(QString::fromLatin1(kSampleOperatorPassword));
        logon.OKBtnClick();
        ASSERT_EQ(logon.result(), 1) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        ASSERT_TRUE(form.AfterLogon());
        form.show();
    }

    static QString page(TForm1& form) { return form.Wizard1->currentWidget()->objectName(); }

    // Page 2, the general-business data set chosen, pages 3 to 5 with the
    // file `name` in the Documents folder.
    void chooseData(TForm1& form)
    {
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page2"));
        SystemDef.IBPATHDAT = office.DataFolder;
        form.btnDataSentaku->click();
        ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    }
    void toSummary(TForm1& form, const QString& name)
    {
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page3"));
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page4"));
        form.Edit4a->setText(name);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
    }

    // The data set's connection goes to the server over TCP, not to its file.
    static void expectOverTcp(TIBDatabase& db, int port)
    {
        ASSERT_TRUE(db.Connected());
        EXPECT_TRUE(db.DatabaseName.startsWith(QStringLiteral("localhost/%1:").arg(port))) << db.DatabaseName.toStdString();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        q.ExecQuery();
        EXPECT_TRUE(q.Fields(0).AsString().trimmed().startsWith(QStringLiteral("TCP")));
        q.Close();
        tr.Commit();
    }

    // The end after a lost server: exactly one box, the lost connection's;
    // the program asked to end; end state 2.
    void expectOrderlyEnd(TForm1& form, int messagesBefore)
    {
        QStringList shown;
        for (const auto& m : messages.messages())
            shown << m.Text;
        ASSERT_EQ(messages.count(), messagesBefore + 1) << shown.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_TRUE(messages.last().Text.startsWith(LostText)) << messages.last().Text.toStdString();
        EXPECT_FALSE(messages.last().Text.contains(QStringLiteral("Windows")));
        EXPECT_GE(messages.terminateRequests(), 1);
        EXPECT_EQ(form.EndState(), kEndFailed);
        form.close();
        EXPECT_EQ(form.EndState(), kEndFailed);
    }

    // The child of a cut export: the office on the server of the other
    // computer (its data folder DIR, its port PORT), this client set up for it,
    // logged on and through pages 2 to 5; the network cut by dropping before
    // page 5's Next (CUT "first") or once the export has read the head of the
    // statements (CUT "middle"). One box, the lost connection's, within the
    // silence limit; the end as it says moments after the OK; no file.
    void exportWithTheNetworkCut()
    {
        makeOffice(nvtest::crashArg(QStringLiteral("DIR")));
        writeClientSettings(QStringLiteral("%1/%2").arg(testsupport::TwoComputers::ServerAddress(), nvtest::crashArg(QStringLiteral("PORT"))),
                            nvtest::crashArg(QStringLiteral("PASSWORD")));
        AppType = nvatSA;
        std::printf("DATASET=%s\n", qPrintable(office.DataFolder));
        const bool middle = nvtest::crashArg(QStringLiteral("CUT")) == QLatin1String("middle");
        const TMessageHandler recorded = fnSetMessageHandler({});
        fnSetMessageHandler([&recorded](const TMessageRequest& m) {
            testsupport::NoteWords();
            const int answer = recorded(m);
            testsupport::NoteAnswer();
            return answer;
        });
        const nvtest::ScopedUndo handler([&recorded] { fnSetMessageHandler(recorded); });
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(AppType, nvatCS);
        chooseData(form);
        toSummary(form, QStringLiteral("cut.xml"));
        if (HasFatalFailure())
            return;
        const int before = messages.count();
        if (middle) {
            platform::setCrashPointHook([](const char* name) {
                if (std::string(name) == "statements.head-read") {
                    EXPECT_TRUE(testsupport::CutTheNetwork());
                }
            });
        } else {
            ASSERT_TRUE(testsupport::CutTheNetwork());
        }
        form.btnNext->click();
        platform::setCrashPointHook(nullptr);
        ASSERT_TRUE(testsupport::NetworkWasCut());
        expectOrderlyEnd(form, before);
        testsupport::PrintTimesSinceTheCut(middle ? "wizard export, reading the statements" : "wizard export");
        const qint64 ended = testsupport::SinceTheCut();
        EXPECT_GE(testsupport::FirstWordsAfterTheCut(), 0);
        EXPECT_LT(testsupport::FirstWordsAfterTheCut(), 60000);
        EXPECT_LT(ended - testsupport::LastAnswerAfterTheCut(), 15000);
        // Nothing written, whole or in part.
        EXPECT_EQ(QDir(docs.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    QTemporaryDir tmp;
    nvtest::ScopedEnv tmpEnv{"TMPDIR", std::nullopt};
    nvtest::ScopedEnv dataHome{"XDG_DATA_HOME", std::nullopt};
    nvtest::ScopedEnv registry{"RENDO_REGISTRY_INI", std::nullopt};
    TSampleOffice office;
    QTemporaryDir prog;
    QTemporaryDir docs;
    QString program;
    MessageRecorder messages;
};

// From a settings file that does not exist: the logon's client/server choice,
// the server-settings dialog with the host written "localhost/port", the
// database user and its masked password; logon, data set, export, all over
// TCP. The file equals the one the embedded road writes for the same data set.
TEST_F(WizardServerTest, ClientSetUpThroughTheDialogsExportsOverTcpAsEmbeddedDoes)
{
    QTemporaryDir embeddedRoot;
    QByteArray embedded;
    {
        // The embedded road first, on an office of its own.
        makeOffice(embeddedRoot.path());
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        chooseData(form);
        toSummary(form, QStringLiteral("embedded.xml"));
        form.btnNext->click();
        ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
        embedded = readAll(docs.filePath(QStringLiteral("embedded.xml")));
        ASSERT_FALSE(embedded.isEmpty());
    }
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    messages.clear();

    testsupport::FbServer server;
    makeOffice(server.dataDir());
    ASSERT_TRUE(QFile::remove(office.LocalIni));  // a client never set up
    TForm1 form(TWizardCommandLine{}, program);
    ASSERT_TRUE(form.Created());
    form.AutoLogon = false;
    ASSERT_TRUE(form.InitForm());
    form.SetMyDoc(docs.path());
    {
        TLogonBox logon(&form);
        logon.show();
        logon.btnCS->click();
        ASSERT_EQ(AppType, nvatCS);
        bool shown = false;
        QString userField;
        bool passwordMasked = false;
        QTimer::singleShot(0, [&] {
            auto& box = logon.AppIniCreateBox();
            shown = box.isVisible();
            userField = box.txtUserName->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden");
            passwordMasked = box.txtPassWord->isVisible() && box.txtPassWord->echoMode() == QLineEdit::Password;
            box.txtHostName->setText(QStringLiteral("LocalHost/%1").arg(server.port()));
            box.txtServerRoot->setText(office.AppData.left(office.AppData.lastIndexOf(QLatin1Char('/'))));
            box.txtUserName->setText(QStringLiteral("sysdba"));
            // A wrong password first: the dialog takes it, the server refuses it.
            box.txtPassWord->setText(QStringLiteral("wrong"));
            box.btnOK->Click();
        });
        logon.btnServerSettei->Click();
        ASSERT_TRUE(shown);
        EXPECT_EQ(userField, QStringLiteral("visible"));
        EXPECT_TRUE(passwordMasked);
        EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
        logon.txtOpCode->setText(QString::number(kSampleOperatorCode));
        logon.txtPassword->setText(QString::fromLatin1(kSampleOperatorPassword));
        logon.OKBtnClick();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("データベースのユーザーまたはパスワード")))
            << messages.last().Text.toStdString();
        EXPECT_FALSE(messages.last().Text.contains(QStringLiteral("Windows")));
        EXPECT_NE(logon.result(), 1);

        QTimer::singleShot(0, [&] {
            auto& box = logon.AppIniCreateBox();
            EXPECT_EQ(box.txtHostName->text(), QStringLiteral("localhost/%1").arg(server.port()));
            EXPECT_EQ(box.txtUserName->text(), QStringLiteral("SYSDBA"));
            box.txtPassWord->setText(server.password());
            box.btnOK->Click();
        });
        logon.btnServerSettei->Click();
        logon.OKBtnClick();
        ASSERT_EQ(logon.result(), 1) << messages.last().Text.toStdString();
    }
    // The settings file keeps its format, the password readable by its owner only.
    {
        const platform::IniFile ini(office.LocalIni);
        EXPECT_EQ(ini.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QString()), QStringLiteral("1"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("HOSTNAME"), QString()),
                  QStringLiteral("localhost/%1").arg(server.port()));
        EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("PASSWORD"), QString()), server.password());
        EXPECT_EQ(QFileInfo(office.LocalIni).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    EXPECT_EQ(FbPort, 3051);
    ASSERT_TRUE(form.AfterLogon());
    form.show();
    expectOverTcp(DM->IBDatabaseDEF, server.port());
    chooseData(form);
    expectOverTcp(DM->IBDatabaseDAT, server.port());
    toSummary(form, QStringLiteral("server.xml"));
    form.btnNext->click();
    ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
    const QByteArray overTcp = readAll(docs.filePath(QStringLiteral("server.xml")));
    EXPECT_EQ(overTcp, embedded);
}

// A client started in the program's own order (the connection file says
// client/server, the start-up, then the logon, which sets the mode) makes no
// folder in the user's documents.
TEST_F(WizardServerTest, AClientsStartMakesNoDocumentsFolder)
{
    testsupport::FbServer server;
    prepareClient(server);
    ASSERT_EQ(platform::IniFile(office.LocalIni).ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QString()),
              QStringLiteral("1"));
    const QString documents = platform::folders::documents() + QStringLiteral("/norvan");
    QDir(documents).removeRecursively();
    ASSERT_EQ(AppType, nvatSA);
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    EXPECT_EQ(AppType, nvatCS);
    expectOverTcp(DM->IBDatabaseDEF, server.port());
    EXPECT_FALSE(QFileInfo::exists(documents));
    form.close();
    EXPECT_FALSE(QFileInfo::exists(documents));
}

// The server is killed at one step of the road and the user goes on: no
// crash, one message (the lost connection), state 2.
TEST_F(WizardServerTest, ServerLostAtEachStepEndsWithOneMessageAndState2)
{
    enum class Step { LogonDone, Page2, DataChosen, Export };
    const struct {
        const char* name;
        Step step;
    } steps[] = {
        {"logon done", Step::LogonDone},
        {"page 2", Step::Page2},
        {"data set chosen", Step::DataChosen},
        {"export", Step::Export},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.name);
        testsupport::FbServer server;
        prepareClient(server);
        {
            TForm1 form(TWizardCommandLine{}, program);
            start(form);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(AppType, nvatCS);
            const QString target = docs.filePath(QStringLiteral("lost.xml"));
            QFile::remove(target);
            switch (c.step) {
            case Step::LogonDone: {
                server.kill();
                const int before = messages.count();
                form.btnNext->click();
                SystemDef.IBPATHDAT = office.DataFolder;
                form.btnDataSentaku->click();
                expectOrderlyEnd(form, before);
                break;
            }
            case Step::Page2: {
                form.btnNext->click();
                ASSERT_EQ(page(form), QStringLiteral("page2"));
                server.kill();
                const int before = messages.count();
                SystemDef.IBPATHDAT = office.DataFolder;
                form.btnDataSentaku->click();
                expectOrderlyEnd(form, before);
                EXPECT_FALSE(form.IsDatConnected());
                break;
            }
            case Step::DataChosen: {
                chooseData(form);
                server.kill();
                const int before = messages.count();
                form.btnNext->click();
                // Pages 3 and 4 may not touch the server; the data set is
                // chosen again, which does.
                if (!DBErrorAbort) {
                    form.btnBack->click();
                    if (page(form) != QLatin1String("page2"))
                        form.btnBack->click();
                    form.btnDataSentaku->click();
                }
                expectOrderlyEnd(form, before);
                break;
            }
            case Step::Export: {
                chooseData(form);
                toSummary(form, QStringLiteral("lost.xml"));
                server.kill();
                const int before = messages.count();
                form.btnNext->click();
                expectOrderlyEnd(form, before);
                EXPECT_FALSE(QFile::exists(target));
                break;
            }
            }
        }
        // The end writes nothing back to a server that is gone and leaves
        // no connection open.
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
}

// The server lost with the selection dialog on the road: gone before the
// dialog opens (its search conditions are the first thing it reads), or
// while it is open (choosing a row reaches the server). The end is the same.
TEST_F(WizardServerTest, ServerLostAroundTheSelectionDialog)
{
    pcRegisterDataSentaku();
    // The other tests choose their data set without the dialog.
    nvtest::ScopedUndo noDialog([] { pcClearRegisteredModules(); });
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "while the dialog is open" : "before the dialog opens");
        testsupport::FbServer server;
        prepareClient(server);
        {
            TForm1 form(TWizardCommandLine{}, program);
            start(form);
            if (HasFatalFailure())
                return;
            form.btnNext->click();
            ASSERT_EQ(page(form), QStringLiteral("page2"));
            if (!whileOpen)
                server.kill();
            const int before = messages.count();
            bool dialogSeen = false;
            // Tied to this round: a call the round never reached must not fire
            // in the next one (whose login runs an event loop) and kill its server.
            QObject round;
            // The dialog once it stands open (its list is read under a wait
            // window of its own first).
            QTimer open;
            QObject::connect(&open, &QTimer::timeout, &round, [&] {
                auto* dialog = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                open.stop();
                dialogSeen = true;
                server.kill();
                // Enter chooses the row under the cursor.
                QTest::keyClick(dialog, Qt::Key_F12);
                QTest::keyClick(dialog, Qt::Key_Return);
                // Whatever the dialog did, nothing stays open.
                QTimer::singleShot(200, &round, [] {
                    if (QWidget* w = QApplication::activeModalWidget())
                        QTest::keyClick(w, Qt::Key_Escape);
                });
            });
            open.start(20);
            form.btnDataSentaku->click();
            open.stop();
            if (whileOpen) {
                EXPECT_TRUE(dialogSeen);
            }
            expectOrderlyEnd(form, before);
            EXPECT_FALSE(form.IsDatConnected());
        }
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
}

namespace {

// While it lives, the calling thread is on the other computer of `network`:
// the connections it makes go from there through the router to the server.
class OnTheOtherComputer {
public:
    explicit OnTheOtherComputer(const testsupport::TwoComputers& network)
    {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there =
            ::open(QFile::encodeName(QStringLiteral("/run/netns/") + network.otherComputer()).constData(), O_RDONLY | O_CLOEXEC);
        m_ok = m_home >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
        if (there >= 0)
            ::close(there);
    }
    ~OnTheOtherComputer()
    {
        if (m_home >= 0) {
            ::setns(m_home, CLONE_NEWNET);
            ::close(m_home);
        }
    }
    OnTheOtherComputer(const OnTheOtherComputer&) = delete;
    OnTheOtherComputer& operator=(const OnTheOtherComputer&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_home = -1;
    bool m_ok = false;
};

// The visible window of that title, if any.
QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

} // namespace

// The client's network cut by dropping (nothing comes back) while the
// selection dialog asks the server: for the list it opens with, from the
// wizard's [データ選択を開く], or for the choice of a row (F12). The wizard's
// thread goes on with its events while the server is silent, the wait is
// shown, and its [キャンセル], pressed at once, ends the wait within moments
// (the silence limit is 30 s here): the lost connection in words and the
// orderly end, the window never frozen.
TEST_F(WizardServerTest, ASilentServerUnderTheSelectionDialogIsAWaitThatCanBeLeft)
{
    pcRegisterDataSentaku();
    nvtest::ScopedUndo noDialog([] { pcClearRegisteredModules(); });
    const nvtest::ScopedEnv silence("NV_SERVER_SILENCE_SECONDS", QByteArray("30"));
    struct Case {
        const char* what;
        bool fromTheDialog;  // the network is cut once the dialog stands open and F12 is pressed
        QString wait;        // the title of the wait's window
    };
    for (const Case& c : {Case{"the list the dialog opens with", false, QStringLiteral("データ選択")},
                          Case{"the choice of a row", true, QStringLiteral("データの確認")}}) {
        SCOPED_TRACE(c.what);
        testsupport::TwoComputers network;
        ASSERT_TRUE(network.ok()) << network.error().toStdString();
        testsupport::FbServer server{testsupport::FbServer::AllAddresses{}};
        DBErrorAbort = false;
        messages.clear();
        makeOffice(server.dataDir());
        writeClientSettings(QStringLiteral("%1/%2").arg(testsupport::TwoComputers::ServerAddress()).arg(server.port()),
                            server.password());
        AppType = nvatSA;
        const OnTheOtherComputer client(network);
        ASSERT_TRUE(client.ok());
        {
            TForm1 form(TWizardCommandLine{}, program);
            start(form);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(AppType, nvatCS);
            form.btnNext->click();
            ASSERT_EQ(page(form), QStringLiteral("page2"));
            const int before = messages.count();

            QElapsedTimer clock;
            bool cut = false;
            int ticksSeen = 0;        // ticks of a timer of this thread while the wait's window stood
            qint64 cancelled = -1;    // when its cancel was pressed
            qint64 told = -1;         // when the loss was told after it
            QObject round;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, &round, [&] {
                if (!cut) {
                    auto* dialog = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
                    if (!c.fromTheDialog || !dialog || dialog->cxGridView1->rowCount() == 0)
                        return;
                    cut = network.CutOffByDropping();
                    QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_F12); });
                    return;
                }
                if (cancelled >= 0 && told < 0 && messages.count() > before)
                    told = clock.elapsed();
                QWidget* wait = windowTitled(c.wait);
                if (!wait) {
                    // The program ends once the loss is told; here the
                    // dialog left open is closed in its stead.
                    if (told >= 0)
                        if (auto* dialog = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget()))
                            QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
                    return;
                }
                ++ticksSeen;
                if (cancelled < 0 && ticksSeen >= 3) {
                    auto* cancel = wait->findChild<QPushButton*>(QStringLiteral("CancelButton"));
                    if (cancel && cancel->isVisible()) {
                        cancelled = clock.elapsed();
                        cancel->click();
                    }
                }
            });
            if (!c.fromTheDialog)
                cut = network.CutOffByDropping();
            ASSERT_EQ(cut, !c.fromTheDialog) << network.error().toStdString();
            // Whatever went wrong, no dialog stays open past the silence limit.
            bool leftOpen = false;
            QTimer guard;
            QObject::connect(&guard, &QTimer::timeout, &round, [&] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    leftOpen = true;
                    QTest::keyClick(w, Qt::Key_Escape);
                }
            });
            guard.start(40000);
            watch.start(20);
            clock.start();
            form.btnDataSentaku->click();
            watch.stop();
            guard.stop();
            const qint64 ended = clock.elapsed();
            EXPECT_FALSE(leftOpen) << "a dialog stood open after the wait";
            ASSERT_TRUE(cut) << network.error().toStdString();
            EXPECT_GE(ticksSeen, 3) << "the wizard's thread stood still while the server gave no answer";
            ASSERT_GE(cancelled, 0) << "no wait with a cancel was shown; the wait ended after " << ended << " ms";
            ASSERT_GE(told, 0) << "nothing was told after the cancel; the wait ended after " << ended << " ms";
            EXPECT_LT(told - cancelled, 5000) << "the cancel did not end the wait";
            expectOrderlyEnd(form, before);
            EXPECT_FALSE(form.IsDatConnected());
        }
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
}

// A data set a later program updated (its data version 17.1.0), chosen in
// the selection dialog on a client: the refusal is said once, the dialog
// stays for another choice; left with Escape, nothing is connected and the
// wizard stays on page 2.
TEST_F(WizardServerTest, ALaterProgramsDataSetIsRefusedOnceOnAClient)
{
    pcRegisterDataSentaku();
    nvtest::ScopedUndo noDialog([] { pcClearRegisteredModules(); });
    testsupport::FbServer server;
    prepareClient(server);
    {
        TIBDatabase db;
        db.DatabaseName = server.remoteName(QDir(server.dataDir()).relativeFilePath(office.DataSet));
        db.Params = server.params();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (100, 17, 1, 0)"));
        q.ExecQuery();
        tr.Commit();
        db.Close();
    }
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    ASSERT_EQ(AppType, nvatCS);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page2"));
    const int before = messages.count();
    bool chosen = false;
    bool stayed = false;
    QStringList shown;  // what the choice said
    QObject round;
    QTimer open;
    QObject::connect(&open, &QTimer::timeout, &round, [&] {
        auto* dialog = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        open.stop();
        for (int r = 0; r < dialog->cxGridView1->rowCount(); ++r)
            if (dialog->GetRowDataPath(r) == office.DataFolder) {
                dialog->FocusRow(r);
                chosen = true;
            }
        dialog->SetFuncKeys();
        if (chosen)
            QTest::keyClick(dialog, Qt::Key_F12);
        stayed = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        for (int i = before; i < messages.count(); ++i)
            shown << messages.messages().at(static_cast<size_t>(i)).Text;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    open.start(20);
    form.btnDataSentaku->click();
    open.stop();
    ASSERT_TRUE(chosen) << "the data set has no row in the dialog";
    EXPECT_TRUE(stayed);
    ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(shown.first().toStdString(),
              QStringLiteral("このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています"
                             "（データのバージョンは 17.1.0、このプログラムのデータバージョンは 17.0.0 です）。"
                             "\rデータを使用するにはプログラムのバージョンアップが必要となります。データは開かれません。")
                  .toStdString());
    EXPECT_FALSE(form.IsDatConnected());
    EXPECT_EQ(page(form), QStringLiteral("page2"));
    EXPECT_FALSE(DBErrorAbort);
    form.close();
    SystemDef = TSystemDef{};
    AppType = nvatSA;
}

// The client's network cut the way most die in an office (every packet
// dropped both ways, its link up, nothing coming back) before the export of
// page 5 or in the middle of its reading of the statements: the lost
// connection in words within the connections' limits (the silence limit 4 s
// here through NV_SERVER_SILENCE_SECONDS, the product's 90 s), the end
// moments after its OK, no file; the data set still reads through the server.
TEST_F(WizardServerTest, ExportCutByDroppingTellsTheLostConnectionAndWritesNoFile)
{
    if (nvtest::isCrashChild()) {
        exportWithTheNetworkCut();
        return;
    }
    const nvtest::ScopedEnv silence("NV_SERVER_SILENCE_SECONDS", QByteArray("4"));
    for (const char* cut : {"first", "middle"}) {
        SCOPED_TRACE(cut);
        testsupport::TwoComputers network;
        ASSERT_TRUE(network.ok()) << network.error().toStdString();
        ASSERT_TRUE(network.SetServerKeepalive(3, 1, 2)) << network.error().toStdString();
        testsupport::FbServer server{testsupport::FbServer::AllAddresses{}};
        nvtest::CrashPlan plan;
        // A guard only (the child makes the office first).
        plan.timeoutMs = 240000;
        plan.networkNamespace = network.otherComputer();
        plan.args = {{QStringLiteral("DIR"), server.dataDir()},
                     {QStringLiteral("PORT"), QString::number(server.port())},
                     {QStringLiteral("PASSWORD"), server.password()},
                     {QStringLiteral("ROUTER"), network.router()},
                     {QStringLiteral("CUT"), QString::fromLatin1(cut)}};
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_TRUE(r.output.contains(QStringLiteral("network cut"))) << r.describe().toStdString();
        testsupport::PrintChildsTimesSinceTheCut(r.output);
        EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
        const QString folder = r.output.section(QStringLiteral("DATASET="), 1).section(u'\n', 0, 0).trimmed();
        ASSERT_FALSE(folder.isEmpty()) << r.describe().toStdString();
        TIBDatabase db;
        db.DatabaseName = server.remoteName(QDir(server.dataDir()).relativeFilePath(folder + QLatin1Char('/') + DataFileName));
        db.Params = server.params();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM ACCDEF1"));
        q.ExecQuery();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        q.Close();
        tr.Commit();
        db.Close();
    }
}

} // namespace

namespace {

// The sample office made through a server: with a wrong password nothing is
// made (the embedded engine would not have asked for one); with the right one
// the office's connection file is a client/server one and its operator logs
// on over TCP.
TEST_F(WizardServerTest, SampleOfficeIsMadeThroughTheServer)
{
    testsupport::FbServer server;
    nvtest::ScopedUndo noServer([] { pcSetSampleServer({}); });
    dataHome.Set(server.dataDir().toUtf8());
    TSampleServer s;
    s.Host = QStringLiteral("localhost/%1").arg(server.port());
    s.Password = QStringLiteral("wrong");
    pcSetSampleServer(s);
    EXPECT_THROW(pcCreateSampleOffice(server.dataDir(), nvtest::SqlRoot()), EIBError);
    const TSampleOffice paths = fnSampleOfficePaths(server.dataDir());
    for (const TSampleOfficeDataSet& d : paths.DataSets)
        EXPECT_FALSE(QFile::exists(d.DataSet)) << d.DataSet.toStdString();
    EXPECT_FALSE(QFile::exists(paths.SystemDb));

    QFile::remove(paths.LocalIni);
    s.Password = server.password();
    pcSetSampleServer(s);
    office = pcCreateSampleOffice(server.dataDir(), nvtest::SqlRoot());
    registry.Set(office.RegistryIni.toUtf8());
    {
        const platform::IniFile ini(office.LocalIni);
        EXPECT_EQ(ini.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QString()), QStringLiteral("1"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("HOSTNAME"), QString()), s.Host);
        EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("PASSWORD"), QString()), server.password());
        EXPECT_EQ(QFileInfo(office.LocalIni).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions{});
    }
    pcSetSampleServer({});
    AppType = nvatSA;
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    ASSERT_EQ(AppType, nvatCS);
    expectOverTcp(DM->IBDatabaseDEF, server.port());
    chooseData(form);
    expectOverTcp(DM->IBDatabaseDAT, server.port());
}

#ifdef NV_SAMPLE_OFFICE_TOOL
// The tool's own options: a server needs its password, and a password goes
// with a server; a wrong one leaves nothing behind.
TEST(SampleOfficeTool, ServerOptions)
{
    testsupport::FbServer server;
    QTemporaryDir root;
    auto run = [&](const QStringList& args, const QByteArray& passwordEnv = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("NV_SAMPLE_PASSWORD"));
        if (!passwordEnv.isEmpty())
            env.insert(QStringLiteral("NV_SAMPLE_PASSWORD"), QString::fromUtf8(passwordEnv));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(NV_SAMPLE_OFFICE_TOOL), args + QStringList{QStringLiteral("--sql"), nvtest::SqlRoot(), root.path()});
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    const QString host = QStringLiteral("localhost/%1").arg(server.port());
    auto [code, err] = run({QStringLiteral("--server"), host});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("password"))) << err.toStdString();
    std::tie(code, err) = run({QStringLiteral("--password"), QStringLiteral("x")});
    EXPECT_EQ(code, 1);
    std::tie(code, err) = run({QStringLiteral("--server"), host}, "wrong");
    EXPECT_EQ(code, 1);
    QStringList databases;
    QDirIterator it(root.path(), {QStringLiteral("*.fdb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        databases << it.next();
    EXPECT_EQ(databases, QStringList{});
}

// The tool tells each data set it starts while it runs, not only at the end.
TEST(SampleOfficeTool, TellsEachStepAsItGoes)
{
    QTemporaryDir root;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("NV_SAMPLE_PASSWORD"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(NV_SAMPLE_OFFICE_TOOL), {QStringLiteral("--sql"), nvtest::SqlRoot(), root.path()});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.setReadChannel(QProcess::StandardError);
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    // Two steps told while the tool still runs.
    while (lines.size() < 2 && p.state() == QProcess::Running && clock.elapsed() < 60000) {
        p.waitForReadyRead(1000);
        while (p.canReadLine())
            lines << QString::fromLocal8Bit(p.readLine()).trimmed();
    }
    p.kill();
    p.waitForFinished(10000);
    ASSERT_GE(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("nv-sample-office: ["))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("data set 1 of 3: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("data set 2 of 3: "))) << lines[1].toStdString();
}
#endif

} // namespace
