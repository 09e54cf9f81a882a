// The communication settings form on a real data set of the sample office:
// started by its module name it shows the stored ID and password and stores
// what the user confirms; a password with other characters (pasted) is
// refused with its message and nothing is stored; a cancel stores nothing,
// also for the process types that saved on every close; the cash-book
// settings go to their own table and into the master-send pair of the open
// data set; the cloud-share entry stores the area choice or refuses.

#include "communication/z5TusinSettei.h"
#include "communication/TusinTransport.h"

#include "CommFixture.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "LayoutCheck.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ui/uAccInterface.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include "platform/os/Process.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using commtest::exec;

// A missing row reads "<none>", so that an emptied value and no row differ.
QString scalar(const QString& folder, const QString& sql)
{
    return commtest::scalar(folder, sql, QStringLiteral("<none>"));
}

// Runs `act` once `form` runs its own modal loop and is the active window
// (only then does a move of the focus tell the field it loses it). A window
// that never becomes active is worked after the hang guard, and the test
// fails on what it expected instead of waiting.
void whenShown(QWidget* form, std::function<void()> act)
{
    auto* poll = new QTimer(form);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, form, [form, act, poll, guard = QDeadlineTimer(nvtest::kHangGuardMs)] {
        if (QApplication::activeModalWidget() != form)
            return;
        if (!form->isActiveWindow() && !guard.hasExpired()) {
            form->activateWindow();
            return;
        }
        poll->stop();
        act();
    });
    poll->start();
}

void typeId(TfrmTusinSettei* f, const QString& keys)
{
    f->txtConID->setFocus();
    f->txtConID->clear();
    f->txtConID->setCursorPosition(0);
    QTest::keyClicks(f->txtConID, keys);
}

class TusinSetteiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->filePath(QStringLiteral("office")), nvtest::SqlRoot());
        pcRegisterTusinSettei();
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override
    {
        savedSys = SystemDef;
        savedAcc = AccInf;
        savedType = AppType;
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.OPCODE = 10;
        SystemDef.OPLevel = 9;
        SystemDef.LOG = tmp.path();
        folder = tmp.filePath(QStringLiteral("0001"));
        ASSERT_TRUE(commtest::copyFolder(s_office.DataFolder, folder));
        exec(folder, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='abcd12345678', PASWORD='ABC123', CLOUD_LINE=0 WHERE REC=1"));
        SystemDef.IBPATHDAT = folder;
    }
    void TearDown() override
    {
        SystemDef = savedSys;
        AccInf = savedAcc;
        AppType = savedType;
    }

    // The data set open in the data module, as after the data selection.
    void open(TDM& dm)
    {
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
        ASSERT_TRUE(dm.fnGetAccInfo());
    }

    // Starts the form by its module name with the process type; `act` runs
    // while it is shown. Returns the show result.
    int runByName(int type, std::function<void(TfrmTusinSettei*)> act)
    {
        QObject* o = CreateRegisteredModule(QStringLiteral("NvTusinSettei"));
        auto* form = dynamic_cast<TfrmTusinSettei*>(o);
        EXPECT_NE(form, nullptr);
        if (!form)
            return -99;
        form->ManualFree = true;
        std::unique_ptr<TfrmTusinSettei> owner(form);
        form->SetOptions({QStringLiteral("SyoriType=%1").arg(type), QStringLiteral("FormStyle=2")});
        whenShown(form, [form, act] {
            act(form);
            if (form->isVisible())
                form->done(mrCancel);  // a check left it open: end the modal loop
        });
        return form->ShowDisplay(istShowModal);
    }

    static std::unique_ptr<QTemporaryDir> s_root;
    static TSampleOffice s_office;
    QTemporaryDir tmp;
    QString folder;
    TSystemDef savedSys;
    TACCINF savedAcc;
    TNvAppType savedType = nvatSA;
};

std::unique_ptr<QTemporaryDir> TusinSetteiTest::s_root;
TSampleOffice TusinSetteiTest::s_office;

const QString kPasswordMessage = QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。");

} // namespace

TEST(TusinSetteiRules, IdDisplayKeysAndPassword)
{
    struct IdCase {
        const char* stored;
        const char* shown;
    };
    for (const IdCase& c : {IdCase{"abcd12345678", "abcd-1234-5678"}, IdCase{"abcd 1234 5678", "abcd-1234-5678"},
                            IdCase{"abcd1234567", ""}, IdCase{"abcd123456789", ""}, IdCase{"", ""}})
        EXPECT_EQ(fnTusinIdDisplay(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
    EXPECT_EQ(fnTusinIdFromEdit(QStringLiteral("abcd-1234-5678")), QStringLiteral("abcd12345678"));
    EXPECT_EQ(fnTusinIdFromEdit(QStringLiteral("ab--")), QStringLiteral("ab"));
    EXPECT_TRUE(fnTusinIdComplete(QStringLiteral("abcd-1234-5678")));
    EXPECT_FALSE(fnTusinIdComplete(QStringLiteral("abcd-1234-567")));
    for (QChar c : QStringLiteral("aZ09"))
        EXPECT_TRUE(fnTusinKeyAllowed(c));
    for (QChar c : QStringLiteral("-_ &#%ａ１"))
        EXPECT_FALSE(fnTusinKeyAllowed(c)) << QString(c).toStdString();
    EXPECT_TRUE(fnTusinPasswordValid(QString()));
    EXPECT_TRUE(fnTusinPasswordValid(QStringLiteral("ABC123")));
    EXPECT_FALSE(fnTusinPasswordValid(QStringLiteral("ABC1234")));
    EXPECT_FALSE(fnTusinPasswordValid(QStringLiteral("AB C1")));
    EXPECT_FALSE(fnTusinPasswordValid(QStringLiteral("a&b")));
}

TEST(TusinSetteiRules, MaskEditDropsSeparatorsAndBlanks)
{
    TxMaskEdit edit;
    edit.show();
    edit.setFocus();
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("ab-cd 12&34#5678"));
    EXPECT_EQ(edit.text(), QStringLiteral("abcd-1234-5678"));
}

TEST_F(TusinSetteiTest, StartedByNameShowsAndStoresTheIdAndPassword)
{
    TDM dm;
    open(dm);
    MessageRecorder rec;
    QString shownId, shownPassword;
    const int r = runByName(1, [&](TfrmTusinSettei* f) {
        shownId = f->txtConID->text();
        shownPassword = f->txtConPasswd->text();
        typeId(f, QStringLiteral("wxyz-9876 5432"));
        f->txtConPasswd->setFocus();
        f->txtConPasswd->selectAll();
        QTest::keyClicks(f->txtConPasswd, QStringLiteral("Q1 w-2"));
        QTest::keyRelease(f->txtConPasswd, Qt::Key_F12);
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(rec.count(), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(shownId, QStringLiteral("abcd-1234-5678"));
    EXPECT_EQ(shownPassword, QStringLiteral("ABC123"));
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1")), QStringLiteral("wxyz98765432"));
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT PASWORD FROM ACCDEF1 WHERE REC=1")), QStringLiteral("Q1w2"));
    EXPECT_EQ(AccInf.WEB_HOLDER, QStringLiteral("wxyz98765432"));
    EXPECT_EQ(AccInf.PASWORD, QStringLiteral("Q1w2"));
}

TEST_F(TusinSetteiTest, APastedPasswordIsRefusedAndACancelStoresNothing)
{
    // An ID stored with eleven characters loads as an empty edit; cancelling
    // must not write that empty edit over it.
    exec(folder, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='abcd1234567' WHERE REC=1"));
    TDM dm;
    open(dm);
    MessageRecorder rec;
    bool stayedOpen = false;
    QString shownId = QStringLiteral("?");
    const int r = runByName(1, [&](TfrmTusinSettei* f) {
        shownId = f->txtConID->text();
        QApplication::clipboard()->setText(QStringLiteral("a&b"));
        f->txtConPasswd->setFocus();
        f->txtConPasswd->selectAll();
        QTest::keySequence(f->txtConPasswd, QKeySequence::Paste);
        QTest::keyRelease(f->txtConPasswd, Qt::Key_F12);
        stayedOpen = f->isVisible();
        QTest::keyRelease(f->txtConPasswd, Qt::Key_Escape);
    });
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(shownId, QStringLiteral("--"));  // the empty mask
    EXPECT_TRUE(stayedOpen);
    ASSERT_GE(rec.count(), 1);
    EXPECT_EQ(rec.messages().front().Text, kPasswordMessage);
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1")), QStringLiteral("abcd1234567"));
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT PASWORD FROM ACCDEF1 WHERE REC=1")), QStringLiteral("ABC123"));
}

// Leaving the password with a blank in it says so once per move of the focus,
// however the focus leaves, and puts the focus back in the password; without
// a blank nothing is said.
TEST_F(TusinSetteiTest, LeavingAPasswordWithABlankSaysSoOnce)
{
    struct Case {
        const char* name;
        const char* password;
        std::function<void(TfrmTusinSettei*)> leave;
        int messages;
    };
    const Case cases[] = {
        {"focus set on the ID", "AB C1", [](TfrmTusinSettei* f) { f->txtConID->setFocus(); }, 1},
        {"click on the ID", "AB C1", [](TfrmTusinSettei* f) { QTest::mouseClick(f->txtConID, Qt::LeftButton); }, 1},
        {"no blank", "ABC1", [](TfrmTusinSettei* f) { f->txtConID->setFocus(); }, 0},
    };
    TDM dm;
    open(dm);
    for (const Case& c : cases) {
        MessageRecorder rec;
        bool left = false;
        bool backInPassword = false;
        std::vector<MessageRecorder::Entry> said;
        runByName(1, [&](TfrmTusinSettei* f) {
            f->txtConPasswd->setFocus();
            f->txtConPasswd->setText(QString::fromLatin1(c.password));
            c.leave(f);
            said = rec.messages();
            left = !said.empty() || !f->txtConPasswd->hasFocus();
            backInPassword = f->txtConPasswd->hasFocus();
        });
        EXPECT_TRUE(left) << c.name;
        EXPECT_EQ(static_cast<int>(said.size()), c.messages) << c.name;
        if (c.messages > 0 && !said.empty()) {
            EXPECT_EQ(said.back().Text, kPasswordMessage) << c.name;
            EXPECT_TRUE(backInPassword) << c.name;
        }
    }
}

TEST_F(TusinSetteiTest, AnIncompleteIdAsksAndNoKeepsTheFormOpen)
{
    TDM dm;
    open(dm);
    MessageRecorder rec;
    rec.answer(mrNo);
    rec.answer(mrYes);
    int asked = 0;
    bool openAfterNo = false;
    const int r = runByName(1, [&](TfrmTusinSettei* f) {
        typeId(f, QStringLiteral("wxyz98"));
        QTest::keyRelease(f->txtConID, Qt::Key_F12);
        openAfterNo = f->isVisible();
        asked = rec.count();
        QTest::keyRelease(f->txtConID, Qt::Key_F12);
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r, mrOk);
    ASSERT_EQ(rec.count(), 2);
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。")));
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1")), QStringLiteral("wxyz98"));
}

TEST_F(TusinSetteiTest, CashBookSettingsGoToTheirTableAndTheMasterSendPair)
{
    exec(folder, QStringLiteral("DELETE FROM TUSIN_ID"));
    TDM dm;
    open(dm);
    MessageRecorder rec;
    QString caption;
    bool cashBookLabel = false;
    const int r = runByName(2, [&](TfrmTusinSettei* f) {
        caption = f->windowTitle();
        cashBookLabel = f->lblCashBook->isVisible();
        typeId(f, QStringLiteral("cash00001111"));
        f->txtConPasswd->setText(QStringLiteral("CB1"));
        QTest::keyRelease(f->txtConID, Qt::Key_F12);
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(rec.count(), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(caption, QStringLiteral("現金出納帳通信設定"));
    EXPECT_TRUE(cashBookLabel);
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT HOLDER || '/' || PASWORD FROM TUSIN_ID WHERE REC=1")),
              QStringLiteral("cash00001111/CB1"));
    EXPECT_EQ(AccInf.WEB_HOLDER2[1], QStringLiteral("cash00001111"));
    EXPECT_EQ(AccInf.PASWORD2[1], QStringLiteral("CB1"));
    // The data set's own pair is untouched.
    EXPECT_EQ(scalar(folder, QStringLiteral("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1")), QStringLiteral("abcd12345678"));
}

TEST_F(TusinSetteiTest, CloudSetStoresTheReleaseAndACancelStoresNothing)
{
    exec(folder, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4 WHERE REC=1"));
    TDM dm;
    {
        // Escape after changing the ID: 9, nothing stored, the edits show the
        // loaded values again.
        MessageRecorder rec;
        TfrmTusinSettei form;
        QString label, idAfterEscape;
        bool useChecked = false;
        whenShown(&form, [&] {
            label = form.Label5->text();
            useChecked = form.rbCloudUse->isChecked();
            typeId(&form, QStringLiteral("zzzz11112222"));
            QTest::keyRelease(form.txtConID, Qt::Key_Escape);
            idAfterEscape = form.txtConID->text();
        });
        EXPECT_EQ(form.Cloud_Set(folder), 9);
        EXPECT_EQ(label, QStringLiteral("領域選択：　　 No. 4"));
        EXPECT_TRUE(useChecked);
        EXPECT_EQ(idAfterEscape, QStringLiteral("abcd-1234-5678"));
        EXPECT_EQ(rec.count(), 0);
        EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
        EXPECT_EQ(scalar(folder, QStringLiteral("SELECT WEB_HOLDER || '/' || CLOUD_LINE FROM ACCDEF1 WHERE REC=1")),
                  QStringLiteral("abcd12345678/4"));
    }
    {
        // Not using the cloud share any more: confirmed, the area is released.
        MessageRecorder rec;
        rec.answer(mrYes);
        TfrmTusinSettei form;
        whenShown(&form, [&] {
            form.rbCloudNotUse->setChecked(true);
            QTest::keyRelease(form.txtConID, Qt::Key_F12);
            if (form.isVisible())
                form.done(mrCancel);
        });
        EXPECT_EQ(form.Cloud_Set(folder), 0);
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QStringLiteral("クラウドシェアを解除します。よろしいですか？"));
        EXPECT_EQ(form.FCLOUD_LINE, 0);
        EXPECT_TRUE(form.FKara);
        EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
        EXPECT_EQ(scalar(folder, QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")), QStringLiteral("0"));
    }
    {
        // The area button asks for the use of the cloud share and a password
        // first; refused, it stores nothing.
        MessageRecorder rec;
        TfrmTusinSettei form;
        whenShown(&form, [&] {
            form.rbCloudNotUse->setChecked(true);
            form.btnKyouyu->click();
            form.rbCloudUse->setChecked(true);
            form.txtConPasswd->clear();
            form.btnKyouyu->click();
            QTest::keyRelease(form.txtConID, Qt::Key_Escape);
        });
        EXPECT_EQ(form.Cloud_Set(folder), 9);
        ASSERT_EQ(rec.count(), 2);
        EXPECT_EQ(rec.messages()[0].Text, QStringLiteral("「クラウドシェアを利用する」を選択してください。"));
        EXPECT_EQ(rec.messages()[1].Text, QStringLiteral("「パスワード」が入力されていません。"));
        EXPECT_FALSE(form.bSettei);
        EXPECT_EQ(scalar(folder, QStringLiteral("SELECT PASWORD FROM ACCDEF1 WHERE REC=1")), QStringLiteral("ABC123"));
    }
    {
        // An empty folder text, and a data set already open in the data module.
        MessageRecorder rec;
        TfrmTusinSettei form;
        EXPECT_EQ(form.Cloud_Set(QString()), 1);
        EXPECT_EQ(rec.count(), 0);
        open(dm);
        EXPECT_EQ(form.Cloud_Set(folder), 9);
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QStringLiteral("データに接続できません。"));
    }
}

// The ID form and its cloud variant: nothing clipped or overlapping, no wide
// empty band around the fields, the area button clear of the window's edge,
// and the password masked.
TEST_F(TusinSetteiTest, TheFormIsCompactAndMasksThePassword)
{
    const auto check = [](TfrmTusinSettei* f, const QString& name) {
        QApplication::processEvents();
        nvtest::saveShot(f, name);
        EXPECT_EQ(nvtest::layoutProblems(f), QStringList()) << name.toStdString();
        EXPECT_EQ(f->txtConPasswd->echoMode(), QLineEdit::Password) << name.toStdString();
        // The fields sit close under the top (or the cloud row) and the hint
        // close under the fields.
        const int fieldsTop = f->txtConID->mapTo(f, QPoint(0, 0)).y();
        const int fieldsBottom = f->txtConPasswd->mapTo(f, QPoint(0, f->txtConPasswd->height())).y();
        const int hintTop = f->HintArea->mapTo(f, QPoint(0, 0)).y();
        const int rowGap = 2 * f->txtConID->height();
        if (f->btnKyouyu->isVisible()) {
            const int buttonBottom = f->btnKyouyu->mapTo(f, QPoint(0, f->btnKyouyu->height())).y();
            EXPECT_LT(fieldsTop - buttonBottom, rowGap) << name.toStdString();
            const int right = f->btnKyouyu->mapTo(f, QPoint(f->btnKyouyu->width(), 0)).x();
            EXPECT_GE(f->width() - right, 6) << name.toStdString();
        } else {
            EXPECT_LT(fieldsTop, rowGap) << name.toStdString();
        }
        EXPECT_LT(hintTop - fieldsBottom, rowGap) << name.toStdString();
    };
    TDM dm;
    {
        MessageRecorder rec;
        TfrmTusinSettei form;
        bool shown = false;
        whenShown(&form, [&] {
            shown = true;
            check(&form, QStringLiteral("tusin-settei-cloud"));
            form.done(mrCancel);
        });
        form.Cloud_Set(folder);
        EXPECT_TRUE(shown);
    }
    open(dm);
    runByName(1, [&](TfrmTusinSettei* f) { check(f, QStringLiteral("tusin-settei-id")); });
}

namespace {

// Takes the pages the program opens in the browser.
class PageCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

const QByteArray kRouteHead = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

} // namespace

// A way to the internet is a default route that is up, does not reject and
// leaves through an interface other than the loopback one.
TEST(TusinSetteiRules, InternetConnectionIsADefaultRouteOffTheLoopback)
{
    QTemporaryDir tmp;
    const QString v4 = tmp.filePath(QStringLiteral("route"));
    const QString v6 = tmp.filePath(QStringLiteral("ipv6_route"));
    struct Case {
        const char* what;
        QByteArray route;
        QByteArray ipv6;
        bool connected;
    };
    const QByteArray local6 = "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                              "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n";
    const std::vector<Case> cases = {
        {"IPv4 default route", kRouteHead + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                            "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         local6, true},
        {"only the local network", kRouteHead + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", local6,
         false},
        {"a default route that is down", kRouteHead + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
         QByteArray(), false},
        {"no routes at all", kRouteHead, QByteArray(), false},
        {"IPv6 default route", kRouteHead,
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "fe800000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n",
         true},
        {"the kernel's rejecting IPv6 default on the loopback", kRouteHead,
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n",
         false},
    };
    for (const Case& c : cases) {
        writeText(v4, c.route);
        writeText(v6, c.ipv6);
        EXPECT_EQ(fnInternetConnected({v4, v6}), c.connected) << c.what;
    }
}

// The login button is hidden in every layout; used, it opens the login
// page when the system is connected and says so when it is not.
TEST_F(TusinSetteiTest, TheHiddenLoginButtonOpensThePageOnlyWhenConnected)
{
    TDM dm;
    open(dm);
    TRelayConfig config;
    config.Host = QStringLiteral("relay.example.invalid");
    config.LoginUrl = QStringLiteral("https://relay.example.invalid/login");
    pcSetRelayConfig(config);
    PageCatcher pages;
    const platform::UrlOpener before = platform::setUrlOpener([&](const QUrl& url) {
        pages.open(url);
        return true;
    });
    const QString v4 = tmp.filePath(QStringLiteral("route"));
    const QString v6 = tmp.filePath(QStringLiteral("ipv6_route"));
    writeText(v6, QByteArray());
    MessageRecorder rec;
    bool hidden = false;
    QStringList texts;
    runByName(1, [&](TfrmTusinSettei* f) {
        hidden = !f->xURLButton->isVisible();
        f->RouteTables = {v4, v6};
        writeText(v4, kRouteHead);
        f->xURLButton->click();
        writeText(v4, kRouteHead + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
        f->xURLButton->click();
        texts << f->xURLButton->text();
    });
    platform::setUrlOpener(before);
    pcResetRelayConfig();
    EXPECT_TRUE(hidden);
    EXPECT_EQ(texts, QStringList{QStringLiteral("ログイン画面を表示")});
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("インターネットに接続されていません。"));
    EXPECT_EQ(rec.last().DlgType, mtWarning);
    ASSERT_EQ(pages.urls.size(), 1);
    EXPECT_EQ(pages.urls[0].toString(), QStringLiteral("https://relay.example.invalid/login"));
}

#include "test_tusin_settei.moc"
