// Take-out and bring-back as the program runs them: the selection dialog of a
// client of a database server presses "F3:持ち出し", answers the direction
// question, and the second selection dialog over this computer's catalogue
// comes up through the module launcher as the program installs it. A user
// (a timer here) then chooses the row there, or gives up. The rights check of
// the bring-back is the real one, asked of a server whose folders this
// computer cannot see.

#include "datasets/commands/z5DataSentakuCommands.h"

#include "CommandsFixture.h"
#include "common/uAccFunction2.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataMochidasi.h"
#include "datasets/commands/z5DataTakeOut.h"
#include "datasets/selection/z5DataSentaku.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "ui/uAccInterface.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <malloc.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString kShowLocal = QStringLiteral("このコンピュータのデータリストを表示します。\r持ち帰ったデータを選んで下さい。");
const QString kNoRights = QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。\r");

// What the user does in the second selection dialog.
enum class Local { Choose, GiveUp };

class TakeOutThroughTheDialog : public ::testing::Test {
protected:
    void SetUp() override { savedPort = FbPort; }
    void TearDown() override
    {
        driver.reset();
        box.reset();
        // A dialog the launcher left open (shown without waiting) goes too.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TDataSentakuBox*>(w); d && d->ProcType() == dsptOnlySACall)
                delete d;
        dm.reset();
        ModuleRunProc = nullptr;
        pcClearRegisteredModules();
        cmdtest::resetSelectionHooks();
        if (!homeCatalogue.isEmpty())
            QFile::remove(homeCatalogue);
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }

    // The office on `srv` with row 1 "佐藤商店" in `officeFolder` (the name the
    // server knows it by; its data set made in `dataFolder`), locked by
    // `lock`; this computer's catalogue with the empty row 3; the program's
    // launcher, dialogs and commands as it installs them.
    void makeOffice(testsupport::FbServer& srv, const QString& officeFolder, const QString& dataFolder, int lock,
                    const QStringList& more = {})
    {
        server = &srv;
        folder = officeFolder;
        {
            TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
            office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR,"
                                       "VER_TEXT,DATALOCK) VALUES(1,1,:P,'佐藤商店','佐藤商店',2,1,1,17,'17.0',:L)"),
                        {{QStringLiteral("P"), officeFolder}, {QStringLiteral("L"), lock}});
            office.Disconnect();
            ASSERT_TRUE(QFile::copy(office.Path(), srv.dataDir() + QLatin1Char('/') + DataDefFileName));
        }
        QStringList statements{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                              "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"),
                               QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1110','現金')")};
        nvtest::CopyPreparedDataSet(QDir(dataFolder).filePath(DataFileName), statements + more);

        const QString home = QDir(fnGetAppDataDir(true)).filePath(HomeDirName + QStringLiteral("/data"));
        ASSERT_TRUE(QDir().mkpath(home));
        homeCatalogue = QDir(home).filePath(DataDefFileName);
        QFile::remove(homeCatalogue);
        {
            TempDatabase local(DbKind::System, QString(), nvtest::PageWrites::Cached);
            local.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(3,1,:P)"), {{QStringLiteral("P"), localFolder()}});
            local.Disconnect();
            ASSERT_TRUE(QFile::copy(local.Path(), homeCatalogue));
        }

        AppKind = 0;
        cmdtest::serverOperator(srv);
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.USER = root.filePath(QStringLiteral("user"));
        SystemDef.INI = root.filePath(QStringLiteral("ini"));
        // The exchange and work files lie where the server and this computer both reach them.
        SystemDef.TEMP = srv.dataDir() + QStringLiteral("/exchange");
        SystemDef.APPTEMP = srv.dataDir() + QStringLiteral("/work");
        QDir().mkpath(SystemDef.TEMP);
        DataFileName = QStringLiteral("fmacc2.fdb");

        pcRegisterDataSentaku();
        pcInstallDataSentakuCommands();
        ModuleRunProc = RunRegisteredModule;
    }
    QString localFolder() const { return root.filePath(QStringLiteral("local/DATA/0003")); }

    // The office's selection dialog with row 1 focused, connected as the
    // program connects it.
    void openOfficeDialog()
    {
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ASSERT_EQ(box->cxGridView1->rowCount(), 1);
        box->FocusRow(0);
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
        ASSERT_EQ(box->FuncButtons[fkF3]->text(), QStringLiteral("F3:持ち出し"));
    }

    // The user: answers the direction question with `back` (bring back) or
    // not, and in the second selection dialog chooses row 3 or gives up. Only
    // a dialog that waits for the user is answered.
    void user(bool back, Local local)
    {
        driver = std::make_unique<QTimer>();
        driver->setInterval(20);
        QObject::connect(driver.get(), &QTimer::timeout, [this, back, local] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* q = qobject_cast<TDataMochidashiBox*>(modal)) {
                (back ? q->btnMochikaeri() : q->btnMochidashi())->setChecked(true);
                q->btnOK()->Click();
                return;
            }
            auto* d = qobject_cast<TDataSentakuBox*>(modal);
            if (!d || d == box.get() || d->ProcType() != dsptOnlySACall || !d->isVisible() || d->property("answered").toBool())
                return;
            d->setProperty("answered", true);
            ++localShown;
            localAppType = AppType;
            lockWhileLocal = officeLock();
            if (whileLocal)
                whileLocal();
            if (local == Local::GiveUp) {
                QTest::keyClick(d, Qt::Key_Escape);
                return;
            }
            for (int r = 0; r < d->cxGridView1->rowCount(); ++r) {
                if (d->cxGridView1->intValue(r, dscol::Rec) == 3) {
                    d->FocusRow(r);
                    d->F12Click();
                    return;
                }
            }
            ADD_FAILURE() << "row 3 is not listed";
            d->reject();
        });
        driver->start();
    }
    void pressTakeOut()
    {
        localShown = 0;
        box->FKeyClick(fkF3);
        driver.reset();
    }

    void setOfficeLock(int lock)
    {
        cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=1 AND GROUPID=1").arg(lock),
                      server->params());
    }
    std::string officeData() const
    {
        return cmdtest::tableSums(server->remoteName(QStringLiteral("DATA/0001/") + DataFileName), server->params());
    }
    std::string localData() const { return cmdtest::tableSums(QDir(localFolder()).filePath(DataFileName)); }
    QString lastText() const { return messages.count() ? messages.last().Text : QString(); }
    int officeLock()
    {
        return cmdtest::firstText(server->remoteName(DataDefFileName), QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"),
                                  server->params())
            .toInt();
    }
    bool shown(const QString& text) const
    {
        for (const auto& m : messages.messages())
            if (m.Text.startsWith(text))
                return true;
        return false;
    }

    QTemporaryDir root;
    testsupport::FbServer* server = nullptr;
    QString folder;
    QString homeCatalogue;
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
    std::unique_ptr<QTimer> driver;
    int localShown = 0;
    std::function<void()> whileLocal;  // runs when the second dialog comes up
    TNvAppType localAppType = nvatCS;
    int lockWhileLocal = -1;
    int savedPort = 0;
};

} // namespace

// The take-out waits while the user works in the second dialog: given up
// there, nothing went out and the office's row is not locked; a row chosen
// there receives the data set, and the office's row stays locked by the
// operator.
TEST_F(TakeOutThroughTheDialog, TheTakeOutWaitsForTheRowChosenOnThisComputer)
{
    testsupport::FbServer srv;
    const QString office = srv.dataDir() + QStringLiteral("/DATA/0001");
    ASSERT_NO_FATAL_FAILURE(makeOffice(srv, office, office, 0));
    ASSERT_NO_FATAL_FAILURE(openOfficeDialog());
    const std::string original = cmdtest::tableSums(srv.remoteName(QStringLiteral("DATA/0001/") + DataFileName), srv.params());

    user(false, Local::GiveUp);
    pressTakeOut();
    EXPECT_EQ(localShown, 1);
    EXPECT_EQ(localAppType, nvatSA);
    EXPECT_EQ(lockWhileLocal, 7);
    EXPECT_EQ(officeLock(), 0);
    EXPECT_FALSE(QFile::exists(QDir(localFolder()).filePath(DataFileName)));
    EXPECT_EQ(AppType, nvatCS);
    EXPECT_EQ(SystemDef.IBPATHDEF, srv.dataDir());

    user(false, Local::Choose);
    pressTakeOut();
    EXPECT_EQ(localShown, 1);
    ASSERT_TRUE(QFile::exists(QDir(localFolder()).filePath(DataFileName)))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(cmdtest::tableSums(QDir(localFolder()).filePath(DataFileName)), original);
    EXPECT_EQ(officeLock(), 7);
    EXPECT_EQ(box->cxGridView1->intValue(0, dscol::LockUser), 7);
    EXPECT_EQ(AppType, nvatCS);
    // Nothing of the exchange is left behind.
    EXPECT_TRUE(QDir(SystemDef.TEMP).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The bring-back asks the server whether the operator may use the office's
// data set before anything is shown of this computer's catalogue: refused,
// the row stays locked and nothing else happens; allowed, the second dialog
// comes up.
TEST_F(TakeOutThroughTheDialog, TheBringBackAsksTheServerForTheRights)
{
    testsupport::FbServer srv{testsupport::FbServer::FarSide{}};
    const QString office = srv.farSideDir() + QStringLiteral("/DATA/0001");
    // The server's folder is not on this computer; the row is out with
    // operator 12, who brings it back.
    ASSERT_NO_FATAL_FAILURE(makeOffice(srv, office, srv.dataDir() + QStringLiteral("/DATA/0001"), 12));
    ASSERT_FALSE(QFileInfo::exists(office));
    SystemDef.IBPATHDEF = srv.farSideDir();
    // An operator whose use of data sets is restricted, without the office's
    // data set among them.
    SystemDef.OPCODE = 10012;
    SystemDef.OPCODE2 = 12;
    SystemDef.OPLevel = 1;
    SystemDef.DataSeigenNasi = 0;
    ASSERT_NO_FATAL_FAILURE(openOfficeDialog());

    user(true, Local::GiveUp);
    pressTakeOut();
    EXPECT_TRUE(shown(kNoRights)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_FALSE(shown(kShowLocal));
    EXPECT_EQ(localShown, 0);
    EXPECT_EQ(officeLock(), 12);
    EXPECT_EQ(SystemDef.IBPATHDEF, srv.farSideDir());

    // Given the data set, the operator is let through to the second dialog.
    messages.clear();
    box.reset();
    dm.reset();
    cmdtest::exec(srv.remoteName(QStringLiteral("DATA/0001/") + DataFileName),
                  QStringLiteral("INSERT INTO OPDEFSISETU(OPCODE,SCODE) VALUES(10012,'')"), srv.params());
    cmdtest::exec(srv.remoteName(QStringLiteral("DATA/0001/") + DataFileName),
                  QStringLiteral("INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10012,'')"), srv.params());
    ASSERT_NO_FATAL_FAILURE(openOfficeDialog());
    user(true, Local::GiveUp);
    pressTakeOut();
    EXPECT_FALSE(shown(kNoRights)) << messages.last().Text.toStdString();
    EXPECT_TRUE(shown(kShowLocal));
    EXPECT_EQ(localShown, 1);
    EXPECT_EQ(officeLock(), 12);
}

// The work done on this computer comes back through the same two dialogs:
// the office's data set becomes the one brought back and the office's row is
// released. Freed memory is poisoned meanwhile, so that anything the second
// dialog left behind and the restore still used would show.
TEST_F(TakeOutThroughTheDialog, TheBringBackReplacesTheOfficesDataSetAndReleasesTheRow)
{
    testsupport::FbServer srv;
    const QString office = srv.dataDir() + QStringLiteral("/DATA/0001");
    ASSERT_NO_FATAL_FAILURE(makeOffice(srv, office, office, 0));
    ASSERT_NO_FATAL_FAILURE(openOfficeDialog());
    user(false, Local::Choose);
    pressTakeOut();
    ASSERT_EQ(officeLock(), 7) << lastText().toStdString();
    cmdtest::exec(QDir(localFolder()).filePath(DataFileName), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('8888','出張先で追加')"));
    const std::string changed = localData();
    ASSERT_NE(officeData(), changed);

    messages.clear();
    mallopt(M_PERTURB, 0xA5);
    const auto unpoison = qScopeGuard([] { mallopt(M_PERTURB, 0); });
    box->FocusRow(0);
    box->cxGrid1->setFocus();
    box->SetFuncKeys();
    user(true, Local::Choose);
    pressTakeOut();
    EXPECT_EQ(localShown, 1);
    // The accounts are the ones brought back (the restore writes the
    // consolidation kind into ACCREG as every restore through a server does).
    const auto accounts = [](const std::string& sums) { return sums.substr(sums.find("KAMOKUMST:"), 40); };
    EXPECT_EQ(accounts(officeData()), accounts(changed)) << lastText().toStdString();
    EXPECT_EQ(officeLock(), 0) << lastText().toStdString();
    EXPECT_EQ(box->cxGridView1->intValue(0, dscol::LockUser), 0);
    for (const auto& m : messages.messages())
        EXPECT_EQ(m.DlgType, mtInformation) << m.Text.toStdString();
    EXPECT_EQ(AppType, nvatCS);
    EXPECT_EQ(SystemDef.IBPATHDEF, srv.dataDir());
}

// Operator 12 took the office's row out; operator 7 cannot bring another copy
// back over it: refused in the lock column's words whether the list showed
// the lock, the lock came after the list was drawn, or while the list of this
// computer was open. The office's data set and operator 12's lock stay.
TEST_F(TakeOutThroughTheDialog, AnotherOperatorsTakeOutIsNotBroughtBack)
{
    testsupport::FbServer srv;
    const QString office = srv.dataDir() + QStringLiteral("/DATA/0001");
    ASSERT_NO_FATAL_FAILURE(makeOffice(srv, office, office, 0));
    // A copy of operator 7's own on this computer, changed there.
    ASSERT_NO_FATAL_FAILURE(openOfficeDialog());
    user(false, Local::Choose);
    pressTakeOut();
    ASSERT_EQ(officeLock(), 7) << lastText().toStdString();
    cmdtest::exec(QDir(localFolder()).filePath(DataFileName), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('8888','出張先で追加')"));
    const std::string original = officeData();
    const std::string local = localData();
    const QString refusal = QStringLiteral("ロックデータの状態\rこのデータは違うオペレータによりロックされているため解除は行えません。\r"
                                           "【データフォルダ】\r　%1\r\r【オペレータ】\r　12\r")
                                .arg(office);

    enum class When { BeforeTheList, AfterTheList, WhileOnThisComputer };
    for (When when : {When::BeforeTheList, When::AfterTheList, When::WhileOnThisComputer}) {
        SCOPED_TRACE(static_cast<int>(when));
        setOfficeLock(when == When::BeforeTheList ? 12 : 7);
        driver.reset();
        box.reset();
        dm.reset();
        ASSERT_NO_FATAL_FAILURE(openOfficeDialog());
        if (when == When::AfterTheList)
            setOfficeLock(12);
        if (when == When::WhileOnThisComputer)
            whileLocal = [this] { setOfficeLock(12); };
        messages.clear();
        user(true, Local::Choose);
        pressTakeOut();
        whileLocal = nullptr;
        EXPECT_TRUE(shown(refusal)) << lastText().toStdString();
        EXPECT_EQ(localShown, when == When::WhileOnThisComputer ? 1 : 0);
        EXPECT_EQ(officeData(), original);
        EXPECT_EQ(officeLock(), 12);
        EXPECT_EQ(localData(), local);
        EXPECT_EQ(AppType, nvatCS);
        EXPECT_EQ(SystemDef.IBPATHDEF, srv.dataDir());
    }
}
