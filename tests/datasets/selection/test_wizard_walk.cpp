// The wizard on the sample office with the data-selection dialog on page 2:
// the real-estate data set is chosen in the dialog and exported.

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "database/dialogs/Logon.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/selection/z5DataSentaku.h"
#include "MessageRecorder.h"
#include "platform/os/Folders.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ui/uAccInterface.h"
#include "ui/FenmorEditLib.h"
#include "ui/xEdit.h"
#include "ui/xWizard.h"
#include "wizard/st14.h"
#include "wizard/WizardForm.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

namespace {

class WizardWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        QFile::remove(fnSampleOfficePaths(platform::folders::commonAppData()).SorvelIni);
        office = pcCreateSampleOffice(platform::folders::commonAppData(), nvtest::SqlRoot());
        qputenv("RENDO_REGISTRY_INI", office.RegistryIni.toUtf8());
        QFile f(prog.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Application]\nOEM=-\n");
        f.close();
        program = prog.filePath(QStringLiteral("rendo-wizard"));
        pcRegisterSyotokuzeiDataExport();
        pcRegisterDataSentaku();
    }
    void TearDown() override
    {
        pcClearRegisteredModules();
        qunsetenv("RENDO_REGISTRY_INI");
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        SystemDef = TSystemDef{};
    }
    void start(TForm1& form)
    {
        ASSERT_TRUE(form.Created());
        form.AutoLogon = false;
        ASSERT_TRUE(form.InitForm());
        form.SetMyDoc(docs.path());
        TLogonBox logon(&form);
        logon.txtOpCode->setText(QString::number(kSampleOperatorCode));
        logon.txtPassword->setText(QString::fromLatin1(kSampleOperatorPassword));
        logon.OKBtnClick();
        ASSERT_EQ(logon.result(), 1);
        ASSERT_TRUE(form.AfterLogon());
        form.show();
    }
    // Runs `act` on the selection dialog once the wizard has opened it.
    static void onDialog(std::function<void(TDataSentakuBox&)> act, bool* seen)
    {
        QTimer::singleShot(50, [act, seen] {
            auto* box = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
            if (!box) {
                onDialog(act, seen);
                return;
            }
            *seen = true;
            act(*box);
        });
    }

    QTemporaryDir tmp;
    QByteArray savedTmp;
    TSampleOffice office;
    QTemporaryDir prog;
    QTemporaryDir docs;
    QString program;
    MessageRecorder messages;
};

} // namespace

TEST_F(WizardWalk, Page2ChoosesTheRealEstateDataSetInTheDialogAndExportsIt)
{
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.btnNext->click();
    ASSERT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page2"));

    const QString realEstate = office.DataSets[1].Folder;
    ASSERT_EQ(office.DataSets[1].Kind, 3);
    bool seen = false;
    QStringList shown;
    onDialog(
        [&](TDataSentakuBox& box) {
            for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
                shown << box.GetRowDataPath(r);
            for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
                if (box.GetRowDataPath(r) == realEstate)
                    box.FocusRow(r);
            // Enter in the grid selects, as a double click or F12 would.
            QTest::keyClick(box.cxGrid1, Qt::Key_Return);
        },
        &seen);
    form.btnDataSentaku->click();
    ASSERT_TRUE(seen);
    // Every individual data set of the office is offered (the medical
    // corporation is not an individual's data).
    for (const TSampleOfficeDataSet& s : office.DataSets)
        EXPECT_TRUE(shown.contains(s.Folder)) << s.Folder.toStdString();
    ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_EQ(SystemDef.IBPATHDAT, realEstate);

    form.btnNext->click();
    ASSERT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page3"));
    EXPECT_EQ(form.DataExpInfo().SYOTOKUSYURUI, 3);
    form.btnNext->click();
    ASSERT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page4"));
    form.Edit4a->setText(QStringLiteral("walk-fudosan.xml"));
    form.btnNext->click();
    ASSERT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page5"));
    form.btnNext->click();
    EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルが作成されました。\r"));
    QFile f(docs.filePath(QStringLiteral("walk-fudosan.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("<SYOTOKUSYURUI>3</SYOTOKUSYURUI>"));
    EXPECT_TRUE(bytes.contains("<FUDOUSANSYOTOKU><SONEKIKEISANSYO>"));
}

TEST_F(WizardWalk, CancellingTheDialogKeepsThePageWithoutADataSet)
{
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.btnNext->click();
    bool seen = false;
    QSet<QRgb> rowColours;
    onDialog(
        [&](TDataSentakuBox& box) {
            // The list is drawn in the operator's colours, which for a new
            // office's operator are the house colours, not black.
            QTableView* grid = box.cxGrid1;
            const QImage shot = grid->viewport()->grab().toImage();
            const int x = grid->columnViewportPosition(2) + grid->columnWidth(2) / 2;
            for (int r : {1, 2})
                rowColours.insert(shot.pixel(x * shot.width() / grid->viewport()->width(),
                                             (grid->rowViewportPosition(r) + grid->rowHeight(r) / 2) * shot.height()
                                                 / grid->viewport()->height()));
            box.ESCClick();
        },
        &seen);
    form.btnDataSentaku->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(rowColours, (QSet<QRgb>{fnTColorToQColor(GridColors.ClientColor1).rgb(), fnTColorToQColor(GridColors.ClientColor2).rgb()}));
    // Nothing was chosen: no data set is open and the page stays.
    EXPECT_FALSE(form.IsDatConnected());
    EXPECT_EQ(form.listDataInfo->rowCount(), 0);
    form.btnNext->click();
    EXPECT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page2"));
}

// ---------------------------------------------------------------------------
// The end signal sent to the wizard's process while the selection dialog is
// open: during its list refresh (which processes events between rows) and
// when it was opened again after a data set had been chosen. The process is
// this test program run again (the child below); it prints READY at the
// moment the parent sends SIGTERM.
// ---------------------------------------------------------------------------

namespace {
const char kTermChild[] = "NV_WALK_TERM_CHILD";

QWidget* shownProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("xProgressForm") && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

TEST_F(WizardWalk, TermChildWaitsInTheDialog)
{
    const QString what = QString::fromLocal8Bit(qgetenv(kTermChild));
    if (what.isEmpty())
        GTEST_SKIP() << "the process of TermDuringTheDialogEndsCleanly";
    TForm1 form(TWizardCommandLine{}, program);
    form.WatchTermSignals();
    start(form);
    form.btnNext->click();
    ASSERT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page2"));
    QString marked;
    if (what == QLatin1String("reopen")) {
        // A data set is chosen and open: its information file says so.
        bool seen = false;
        onDialog([](TDataSentakuBox& box) { QTest::keyClick(box.cxGrid1, Qt::Key_Return); }, &seen);
        form.btnDataSentaku->click();
        ASSERT_TRUE(seen);
        ASSERT_TRUE(form.IsDatConnected());
        marked = SystemDef.IBPATHDAT;
        TDataInfomation info;
        ASSERT_EQ(info.ReadIniValue(marked, QStringLiteral("DATASTS"), QStringLiteral("STATUS")),
                  QString::number(nvdsExec));
    }
    int messagesAtEnd = -1;
    bool seen = false;
    onDialog(
        [&](TDataSentakuBox& box) {
            if (what == QLatin1String("reopen")) {
                messagesAtEnd = messages.count();
                QTextStream(stdout) << "READY" << Qt::endl;
                return;  // the dialog waits for the user
            }
            // The refresh: READY once its progress window shows; the signal
            // then arrives while the refresh still has rows to go.
            auto* probe = new QTimer(&box);
            probe->setInterval(5);
            QObject::connect(probe, &QTimer::timeout, probe, [probe, &messagesAtEnd, this] {
                if (!shownProgressWindow())
                    return;
                probe->stop();
                messagesAtEnd = messages.count();
                QTextStream(stdout) << "READY" << Qt::endl;
                QThread::msleep(500);
            });
            probe->start();
            box.btnListUpdate->click();
        },
        &seen);
    form.btnDataSentaku->click();
    EXPECT_TRUE(nvtest::waitUntil([&form] { return !form.isVisible(); }));
    ASSERT_TRUE(seen);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.EndState(), kEndCancelled);
    // Nothing waited for an answer after the end request.
    EXPECT_EQ(messages.count(), messagesAtEnd);
    EXPECT_FALSE(form.IsDatConnected());
    if (!marked.isEmpty()) {
        // The data set chosen before is no longer marked in use.
        TDataInfomation info;
        EXPECT_EQ(info.ReadIniValue(marked, QStringLiteral("DATASTS"), QStringLiteral("STATUS")),
                  QString::number(nvdsNone));
        EXPECT_TRUE(info.ReadIniValue(marked, QStringLiteral("DATASTS"), QStringLiteral("OPCODE")).isEmpty());
    }
}

TEST(WizardWalkTerm, TermDuringTheDialogEndsCleanly)
{
    for (const char* what : {"refresh", "reopen"}) {
        SCOPED_TRACE(what);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kTermChild), QString::fromLatin1(what));
        env.insert(QStringLiteral("NV_BLOCK_END_SIGNALS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WizardWalk.TermChildWaitsInTheDialog")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer ready;
        ready.start();
        while (!out.contains("READY") && child.state() == QProcess::Running && ready.elapsed() < 180000) {
            child.waitForReadyRead(200);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("READY")) << out.toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
        const bool ended = child.waitForFinished(nvtest::kHangGuardMs);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        out += child.readAllStandardOutput();
        EXPECT_TRUE(ended);
        // Through the normal close (the child's checks passed, exit code 0),
        // not the deadline that ends a close that hangs (with the end state's
        // code, skipping what the close gives back).
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    }
}
