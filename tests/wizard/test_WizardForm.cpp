// The wizard form offscreen on the sample office: login, the data set last
// used, the pages and their checks, the finish that writes the file.

#include "common/uAccFunction2Text.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "communication/TusinTransport.h"
#include "communication/z5TusinDialogs.h"
#include "database/DataModule.h"
#include "database/dialogs/DataPasswordPrompt.h"
#include "database/dialogs/Logon.h"
#include "MessageRecorder.h"
#include "CommFixture.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"
#include "platform/os/Registry.h"
#include "platform/text/DelphiFormat.h"
#include "SampleOffice.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "ui/SDI.h"
#include "ui/xEdit.h"
#include "ui/xKikanPanel16.h"
#include "ui/xPlButton.h"
#include "ui/xWizard.h"
#include "ui/z5MessageDlg2.h"
#include "wizard/ComDataExp.h"
#include "wizard/st14.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardPages.h"
#include "wizard/XMLSaveDoc.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace {

class DataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void SetDataNode(TXmlSaveDoc& doc) override { doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString()); }
};

class WizardFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        // The corporate targets leave their settings file in the temporary
        // folder: this test's own.
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        // Other tests of this process write the target INI file: start from the sample's.
        QFile::remove(fnSampleOfficePaths(platform::folders::commonAppData()).SorvelIni);
        office = pcCreateSampleOffice(platform::folders::commonAppData(), nvtest::SqlRoot());
        qputenv("RENDO_REGISTRY_INI", office.RegistryIni.toUtf8());
        QFile f(prog.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Application]\nOEM=-\n");
        f.close();
        program = prog.filePath(QStringLiteral("rendo-wizard"));
    }
    void TearDown() override
    {
        // The sample office serves every test of this process: put its data set back.
        for (const QString& sql : restore)
            execOnDataSet(sql);
        pcSetSyotokuzeiExportFactory({});
        qunsetenv("RENDO_REGISTRY_INI");
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        SystemDef = TSystemDef{};
    }
    // Creation, initialisation and the login of the sample operator. The
    // Documents folder is the test's own unless the form's own is kept.
    void start(TForm1& form, bool ownDocuments = false)
    {
        ASSERT_TRUE(form.Created()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        form.AutoLogon = false;
        ASSERT_TRUE(form.InitForm()) << messages.last().Text.toStdString();
        if (!ownDocuments)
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
    QString page(TForm1& form)
    {
        // Each page as the user sees it, for a look after the run (with
        // NV_DIALOGS_PNG set to a folder).
        if (const QByteArray dir = qgetenv("NV_DIALOGS_PNG"); !dir.isEmpty())
            form.grab().save(QStringLiteral("%1/wizard-%2.png")
                                 .arg(QString::fromLocal8Bit(dir), form.Wizard1->currentWidget()->objectName()));
        return form.Wizard1->currentWidget()->objectName();
    }

    // The export object of another target of the wizard family.
    void useTarget(const QString& id, const QString& prefix)
    {
        pcSetSyotokuzeiExportFactory([id, prefix](const QString& e, const QString& p, int32_t f) {
            auto x = std::make_unique<DataExport>(e, p, f);
            x->RENDOSAKIID = id;
            x->GYOUMUPREFIX = prefix;
            return std::unique_ptr<TComDataExport>(std::move(x));
        });
    }
    // Changes the general-business data set's definition for one test.
    void alterDataSet(const QString& sql, const QString& undo)
    {
        execOnDataSet(sql);
        restore.prepend(undo);
    }
    void execOnDataSet(const QString& sql)
    {
        TIBDatabase db;
        db.DatabaseName = office.DataSet;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        q.ExecQuery();
        q.Close();
        tr.Commit();
    }
    // From page 1 to page 3 with the data set of the folder.
    void toPage3(TForm1& form, const QString& folder)
    {
        if (form.Wizard1->currentWidget()->objectName() == QLatin1String("page1"))
            form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page2"));
        SystemDef.IBPATHDAT = folder;
        form.btnDataSentaku->click();
        ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        // With a data set chosen the next move is 次へ (once the closed
        // dialog's queued focus events have run).
        EXPECT_TRUE(nvtest::waitUntil([&form] { return form.focusWidget() == form.btnNext; }));
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page3"));
        QApplication::processEvents();
    }
    // The file dialog of 参照 as the user works it: the name typed into its
    // name field, then its save button; the folder it opened in is kept in
    // browsedFrom. A dialog that does not close on that is closed after a
    // while, so the test fails instead of waiting.
    void browse(TForm1& form, const QString& name)
    {
        bool typed = false;
        bool stuck = false;
        QString left;  // the name field of a dialog that stayed open
        QElapsedTimer since;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            if (typed) {
                if (since.elapsed() > 10000) {
                    stuck = true;
                    left = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                    dlg->reject();
                }
                return;
            }
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dlg->findChild<QDialogButtonBox*>();
            QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            if (!edit || !save)
                return;
            typed = true;
            since.start();
            browsedFrom = dlg->directory().absolutePath();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, name);
            save->click();
        });
        browsedFrom.clear();
        since.start();
        timer.start();
        form.BitBtn4a->click();
        timer.stop();
        EXPECT_TRUE(typed);
        EXPECT_FALSE(stuck) << left.toStdString();
    }
    QString browsedFrom;

    // A click of the left button on a cell of the period panel.
    static void clickCell(TxKikanPanel16* panel, int i)
    {
        const QPointF p = panel->cell(i)->geometry().center();
        QMouseEvent press(QEvent::MouseButtonPress, p, panel->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, panel->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(panel, &release);
    }
    static std::pair<int, int> range(TForm1& form) { return {form.xKikanPanel3a->Stno(), form.xKikanPanel3a->Edno()}; }

    QStringList restore;
    QTemporaryDir tmp;
    QByteArray savedTmp;
    TSampleOffice office;
    QTemporaryDir prog;
    QTemporaryDir docs;
    QString program;
    MessageRecorder messages;
};

} // namespace

TEST_F(WizardFormTest, WalksToFinishAndWritesTheFile)
{
    pcSetSyotokuzeiExportFactory([](const QString& e, const QString& p, int32_t f) {
        return std::unique_ptr<TComDataExport>(std::make_unique<DataExport>(e, p, f));
    });
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    EXPECT_EQ(SystemDef.IBPATHDAT, office.DataFolder);
    EXPECT_TRUE(form.Memo1a->toPlainText().startsWith(QStringLiteral("『Fenmor財務』から『所得税のSorvel』へ")));
    // Page 4 shows the path remembered in the target INI file.
    EXPECT_EQ(form.Edit4a->text(), office.AppData + QStringLiteral("/export/sample-st14.xml"));

    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page2"));
    // No data set yet: the warning, and the page stays.
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page2"));
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("会計データの選択が行われていません。")));

    form.btnDataSentaku->click();
    ASSERT_TRUE(form.IsDatConnected());
    ASSERT_EQ(form.listDataInfo->rowCount(), 4);
    EXPECT_EQ(form.listDataInfo->item(1, 0)->text(), QStringLiteral("データ名"));
    EXPECT_EQ(form.listDataInfo->item(1, 1)->text(), QStringLiteral("山田 太郎（サンプル）"));
    EXPECT_EQ(form.listDataInfo->item(2, 1)->text(), QStringLiteral("1期"));

    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page3"));
    EXPECT_EQ(form.DataExpInfo().SYOTOKUSYURUI, 1);
    EXPECT_FALSE(form.GroupBox3c->isHidden());
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.Edit4a->setText(QStringLiteral("/walk.xml"));
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page4"));
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ﾙｰﾄﾌｫﾙﾀﾞ(/)直下")));
    // A bare name is saved where the summary shows it: in the Documents folder.
    form.Edit4a->setText(QStringLiteral("walk.xml"));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5"));
    const QString target = docs.filePath(QStringLiteral("walk.xml"));
    EXPECT_TRUE(form.Memo5b->toPlainText().contains(QStringLiteral("\n ") + target));
    EXPECT_TRUE(form.Memo5b->toPlainText().contains(QStringLiteral(" 所得種類      : 営業所得用")));
    EXPECT_EQ(form.btnNext->text(), QStringLiteral("完了(&F)"));

    form.btnNext->click();
    EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルが作成されました。\r"));
    EXPECT_EQ(form.EndState(), kEndWritten);
    EXPECT_FALSE(form.isVisible());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<REPORT><SYSTEM><GYOUMUPREFIX>ST14"));
    EXPECT_TRUE(bytes.contains("<PROGRAMVER>17.2.0</PROGRAMVER>"));
    EXPECT_TRUE(bytes.contains("<JIGYOUNENDOFROM>20240101</JIGYOUNENDOFROM><JIGYOUNENDOTO>20241231</JIGYOUNENDOTO>"
                               "<SYOTOKUSYURUI>1</SYOTOKUSYURUI></BASIC><DATA/></REPORT>"));
    // Closing disconnected the data set.
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
}

// The file page offers the path used last. A file holding another client's
// export is replaced only after a question naming both clients; いいえ goes
// back to page 4 and leaves the file as it was. The same client's file is
// replaced without a word.
TEST_F(WizardFormTest, AnotherClientsFileIsReplacedOnlyAfterAQuestion)
{
    pcRegisterSyotokuzeiDataExport();
    const auto folderOf = [this](int kind) {
        for (const TSampleOfficeDataSet& s : office.DataSets)
            if (s.Kind == kind)
                return s.Folder;
        return QString();
    };
    const QString target = docs.filePath(QStringLiteral("client.xml"));
    const auto read = [&target] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto nameInFile = [&] { return fnReadExportFileOwner(target).Name; };
    // From page 1 to the summary with the data set of `folder` and the path
    // page 4 offers (typed when given).
    const auto toSummary = [&](TForm1& form, const QString& folder, const QString& typed) {
        toPage3(form, folder);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page4"));
        if (!typed.isEmpty())
            form.Edit4a->setText(typed);
        EXPECT_EQ(form.Edit4a->text(), target);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
    };
    const QString written = QStringLiteral("中間ファイルが作成されました。\r");
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toSummary(form, folderOf(1), target);
        form.btnNext->click();
        ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
        EXPECT_EQ(messages.last().Text, written);
    }
    ASSERT_EQ(nameInFile(), QStringLiteral("山田 太郎（サンプル）"));
    const QByteArray first = read();
    {
        // Another client, the path offered as it is.
        messages.clear();
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toSummary(form, folderOf(3), QString());
        // Unanswered, the question takes its default as Enter would: いいえ.
        form.btnNext->click();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().DlgType, mtConfirmation);
        EXPECT_EQ(messages.last().Buttons, mbYesNo);
        EXPECT_EQ(messages.last().Default, mbNo);
        const QString question = messages.last().Text;
        EXPECT_TRUE(question.contains(QStringLiteral("ﾌｧｲﾙのデータ : 山田 太郎（サンプル）（2024年1月1日～2024年12月31日）")))
            << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("今回のデータ : 山田 一郎（サンプル不動産）"))) << question.toStdString();
        EXPECT_EQ(page(form), QStringLiteral("page4"));
        EXPECT_EQ(form.btnNext->text(), QStringLiteral("次へ(&N) >"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(read(), first);

        // Back on page 4 the user goes on, is asked again and says yes.
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
        messages.answer(mrYes);
        form.btnNext->click();
        ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
        ASSERT_EQ(messages.count(), 3);
        EXPECT_EQ(messages.messages()[1].Text, question);
        EXPECT_EQ(messages.last().Text, written);
    }
    EXPECT_EQ(nameInFile(), QStringLiteral("山田 一郎（サンプル不動産）"));
    {
        // The same client again: replaced as before, no question.
        messages.clear();
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toSummary(form, folderOf(3), QString());
        form.btnNext->click();
        ASSERT_EQ(form.EndState(), kEndWritten);
        ASSERT_EQ(messages.count(), 1) << messages.messages().front().Text.toStdString();
        EXPECT_EQ(messages.last().Text, written);
    }
    const QByteArray realEstate = read();
    {
        // One person's business data set under the real-estate one's name
        // and year: its file is another data set's, asked about by kind.
        alterDataSet(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田 一郎（サンプル不動産）' WHERE REC=1"),
                     QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田 太郎（サンプル）' WHERE REC=1"));
        messages.clear();
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toSummary(form, folderOf(1), QString());
        form.btnNext->click();
        ASSERT_EQ(messages.count(), 1);
        const QString question = messages.last().Text;
        EXPECT_TRUE(question.contains(QStringLiteral("ﾌｧｲﾙのデータ : 山田 一郎（サンプル不動産）　不動産所得用（")))
            << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("今回のデータ : 山田 一郎（サンプル不動産）　営業所得用（")))
            << question.toStdString();
        EXPECT_EQ(page(form), QStringLiteral("page4"));
        EXPECT_EQ(read(), realEstate);
    }
}

// A file of the user's own on page 4, reached by the typed name and by the
// file dialog: it is replaced only after a question naming it, and the
// question's default (Enter) keeps it. A yes in the dialog is not asked again
// at the finish.
TEST_F(WizardFormTest, AUsersOwnFileIsReplacedOnlyAfterAQuestionThatKeepsIt)
{
    pcRegisterSyotokuzeiDataExport();
    const QString memo = docs.filePath(QStringLiteral("memo.xml"));
    const QByteArray own = "<memo>買い物: 牛乳</memo>\n";
    {
        QFile f(memo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(own);
    }
    const auto read = [&memo] {
        QFile f(memo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString written = QStringLiteral("中間ファイルが作成されました。\r");
    const auto expectQuestion = [&](const MessageRecorder::Entry& m) {
        EXPECT_EQ(m.DlgType, mtConfirmation);
        EXPECT_EQ(m.Buttons, mbYesNo);
        EXPECT_EQ(m.Default, mbNo);
        EXPECT_TRUE(m.Text.startsWith(QStringLiteral("指定されたﾌｧｲﾙ(%1)は既に存在します。\r").arg(memo)))
            << m.Text.toStdString();
        EXPECT_TRUE(m.Text.contains(QStringLiteral("上書きしてもよろしいですか？"))) << m.Text.toStdString();
    };
    {
        // The typed name: Enter on the question keeps the file and goes back
        // to page 4; a yes replaces it.
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toPage3(form, office.DataFolder);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page4"));
        form.Edit4a->setText(QStringLiteral("memo.xml"));
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
        messages.clear();
        form.btnNext->click();
        ASSERT_EQ(messages.count(), 1);
        expectQuestion(messages.last());
        EXPECT_EQ(page(form), QStringLiteral("page4"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(read(), own);

        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
        messages.answer(mrYes);
        form.btnNext->click();
        ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
        // The first question, the one answered yes, then the end.
        ASSERT_EQ(messages.count(), 3);
        expectQuestion(messages.messages().at(1));
        EXPECT_EQ(messages.last().Text, written);
        EXPECT_EQ(fnReadExportFileOwner(memo).Name, QStringLiteral("山田 太郎（サンプル）"));
    }
    {
        QFile f(memo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(own);
    }
    {
        // The file dialog: the question comes on its choice; its default
        // leaves page 4's path as it was, a yes takes the file and the finish
        // replaces it without asking again.
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toPage3(form, office.DataFolder);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page4"));
        const QString before = docs.filePath(QStringLiteral("other.xml"));
        form.Edit4a->setText(before);
        messages.clear();
        browse(form, QStringLiteral("memo.xml"));
        ASSERT_EQ(messages.count(), 1);
        expectQuestion(messages.last());
        EXPECT_EQ(form.Edit4a->text(), before);

        messages.clear();
        messages.answer(mrYes);
        browse(form, QStringLiteral("memo.xml"));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(form.Edit4a->text(), memo);
        EXPECT_EQ(read(), own);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
        form.btnNext->click();
        ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
        ASSERT_EQ(messages.count(), 2) << messages.last().Text.toStdString();
        EXPECT_EQ(messages.last().Text, written);
        EXPECT_EQ(fnReadExportFileOwner(memo).Name, QStringLiteral("山田 太郎（サンプル）"));
    }
}

// A new account has no Documents folder: a bare name on page 4 is written
// into the Documents folder the export makes, and only when it writes. A
// missing folder the user named is still refused.
TEST_F(WizardFormTest, ABareNameIsWrittenInAHomeWithoutDocuments)
{
    pcRegisterSyotokuzeiDataExport();
    QTemporaryDir home;
    nvtest::ScopedEnv homeEnv("HOME", home.path().toUtf8());
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_EQ(platform::folders::documents(), documents);
    ASSERT_FALSE(QFileInfo::exists(documents));

    TForm1 form(TWizardCommandLine{}, program);
    start(form, true);
    ASSERT_EQ(form.MyDoc(), documents);
    toPage3(form, office.DataFolder);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    // Below the missing Documents folder is a folder the user named: refused.
    messages.clear();
    form.Edit4a->setText(QStringLiteral("sub/sample-st14.xml"));
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page4"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(
        QStringLiteral("指定されたﾌｫﾙﾀﾞ(%1)が見つかりません。\r").arg(documents + QStringLiteral("/sub"))))
        << messages.last().Text.toStdString();
    // 参照 opens in the home folder above the missing Documents folder (not
    // in the program's working folder), and a name chosen there is taken.
    browse(form, QStringLiteral("mine.xml"));
    EXPECT_EQ(browsedFrom, home.path());
    EXPECT_EQ(form.Edit4a->text(), home.filePath(QStringLiteral("mine.xml")));
    EXPECT_FALSE(QFileInfo::exists(documents));

    messages.clear();
    form.Edit4a->setText(QStringLiteral("sample-st14.xml"));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5")) << messages.last().Text.toStdString();
    EXPECT_EQ(messages.count(), 0);
    const QString target = documents + QStringLiteral("/sample-st14.xml");
    EXPECT_TRUE(form.Memo5b->toPlainText().contains(QStringLiteral("\n ") + target));
    // Nothing is made before the finish.
    EXPECT_FALSE(QFileInfo::exists(documents));
    form.btnNext->click();
    ASSERT_EQ(form.EndState(), kEndWritten) << messages.last().Text.toStdString();
    EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルが作成されました。\r"));
    EXPECT_EQ(fnReadExportFileOwner(target).Name, QStringLiteral("山田 太郎（サンプル）"));
    // Only the Documents folder was made.
    EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sample-st14.xml")});
}

// A host name of 64 characters, the most a host may have (the test runs again
// in a process of its own whose host is so named): the start-up, the logon,
// a dialog's history at its show and close carry the name cut to the 63
// characters of the PCNAME columns, the same everywhere. After the logon the
// era formats read the era table it loaded.
TEST_F(WizardFormTest, ALongHostNameIsCarriedCutInOnePlace)
{
    const QString host = QStringLiteral("host-") + QString(59, u'n');
    ASSERT_EQ(host.size(), 64);
    if (qEnvironmentVariableIsEmpty("NV_LONG_HOST_CHILD")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NV_LONG_HOST_CHILD"), QStringLiteral("1"));
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A namespace of its own for the host name, mapped to this user.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--uts"), QStringLiteral("-r"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("hostname \"$1\" || exit 77; shift; exec \"$@\""), QStringLiteral("sh"), host,
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=WizardFormTest.ALongHostNameIsCarriedCutInOnePlace")});
        if (!child.waitForStarted())
            GTEST_SKIP() << "unshare cannot be started here";
        ASSERT_TRUE(child.waitForFinished(180000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        if (child.exitCode() == 77 || out.startsWith(QLatin1String("unshare:")))
            GTEST_SKIP() << "no namespace for a host name of its own: " << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }
    ASSERT_EQ(QSysInfo::machineHostName(), host);
    const QString cut = host.left(63);
    // Nothing has loaded an era table before the logon.
    platform::setEraResolver({});
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        EXPECT_EQ(SystemDef.PCNAME, cut);
        {
            TIBTransaction tr(&DM->IBDatabaseDEF);
            tr.StartTransaction();
            TIBSQL q(&DM->IBDatabaseDEF, &tr);
            q.SQL.Add(QStringLiteral("SELECT PCNAME FROM LOGONUSERLIST"));
            q.ExecQuery();
            ASSERT_FALSE(q.Eof());
            EXPECT_EQ(q.Fields(0).AsString(), cut);
            q.Close();
            tr.Commit();
        }
        EXPECT_EQ(platform::FormatDateTime(u"gge年", TDateTime::encodeDate(2024, 5, 1)), QStringLiteral("令和6年"));

        toPage3(form, office.DataFolder);
        const int before = messages.count();
        TBSDI dialog(&form, bsSizeable);
        dialog.FormSize = false;
        dialog.setWindowTitle(QStringLiteral("長い名前の画面"));
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(mrOk); });
        EXPECT_EQ(dialog.exec(), mrOk);
        EXPECT_EQ(messages.count(), before) << messages.last().Text.toStdString();
        form.close();
    }
    TIBDatabase db;
    db.DatabaseName = office.DataSet;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT PCNAME, STATE FROM OPINF_LOG WHERE JOBNAME = '長い名前の画面'"));
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), cut);
    EXPECT_EQ(q.Fields(1).AsString(), QStringLiteral("正常終了"));
    q.Close();
    tr.Commit();
}

// A dialog's first show re-reads the open data set's definition through the
// hook the main form installs (and clears when it goes); with no data set
// open nothing is read and nothing changes.
TEST_F(WizardFormTest, ADialogsFirstShowReReadsTheDefinition)
{
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        ASSERT_TRUE(AccDefReadProc);
        // No data set open yet.
        ASSERT_FALSE(DM->IBDatabaseDAT.Connected());
        const TACCINF before = AccInf;
        AccInf.SHOUGOU = QStringLiteral("none open");
        EXPECT_FALSE(AccDefReadProc());
        EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("none open"));
        AccInf = before;

        toPage3(form, office.DataFolder);
        const QString name = AccInf.SHOUGOU;
        ASSERT_EQ(name, QStringLiteral("山田 太郎（サンプル）"));
        AccInf.SHOUGOU = QStringLiteral("changed in memory");
        {
            TBSDI dialog(&form, bsSizeable);
            dialog.FormSize = dialog.HistAdd = false;
            ASSERT_TRUE(dialog.AccDefRead);
            dialog.show();
            EXPECT_EQ(AccInf.SHOUGOU, name);
            // Only the first show reads.
            AccInf.SHOUGOU = QStringLiteral("changed in memory");
            dialog.hide();
            dialog.show();
            EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("changed in memory"));
            dialog.close();
        }
        AccInf.SHOUGOU = name;
    }
    EXPECT_FALSE(AccDefReadProc);
}

TEST_F(WizardFormTest, WithoutIncomeReaderTheFinishFailsAndCancelAsks)
{
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        form.btnNext->click();
        form.btnDataSentaku->click();
        form.btnNext->click();
        form.btnNext->click();
        form.Edit4a->setText(docs.filePath(QStringLiteral("none.xml")));
        form.btnNext->click();
        ASSERT_EQ(form.Wizard1->currentWidget()->objectName(), QStringLiteral("page5"));
        messages.clear();
        form.btnNext->click();
        ASSERT_EQ(messages.count(), 2);
        EXPECT_EQ(messages.messages()[0].Text,
                  fnNoReaderMessage(1) + QStringLiteral("\rSetDataNode(DATAﾉｰﾄﾞを作成)\r"));
        EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルの作成に失敗しました。\r"));
        EXPECT_EQ(form.EndState(), kEndFailed);
        EXPECT_FALSE(QFile::exists(docs.filePath(QStringLiteral("none.xml"))));
    }
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        messages.answer(mrNo);
        form.btnCancel->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.EndState(), kEndFailed);
        messages.answer(mrYes);
        form.btnCancel->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.EndState(), kEndCancelled);
    }
}

// The window's close button (a close from the window system) asks what
// ｷｬﾝｾﾙ asks, with the same default, on every page: No keeps the wizard on its
// page, Yes ends it as ｷｬﾝｾﾙ does.
TEST_F(WizardFormTest, TheCloseButtonAsksAsCancelDoesOnEveryPage)
{
    for (const char* last : {"page2", "page5"}) {
        SCOPED_TRACE(last);
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        messages.clear();
        messages.answer(mrNo);
        form.btnCancel->click();
        ASSERT_EQ(messages.count(), 1);
        const MessageRecorder::Entry cancel = messages.last();
        const auto closeAnswered = [&](int answer) {
            const std::string where = page(form).toStdString();
            messages.clear();
            messages.answer(answer);
            // What the window system sends for the title-bar button or Alt+F4.
            QCloseEvent close;
            QApplication::sendEvent(form.windowHandle(), &close);
            QApplication::processEvents();
            ASSERT_EQ(messages.count(), 1) << where;
            EXPECT_EQ(messages.last().Text, cancel.Text) << where;
            EXPECT_EQ(messages.last().DlgType, cancel.DlgType) << where;
            EXPECT_EQ(messages.last().Buttons, cancel.Buttons) << where;
            EXPECT_EQ(messages.last().Default, cancel.Default) << where;
        };
        const auto keeps = [&] {
            const QString was = page(form);
            closeAnswered(mrNo);
            EXPECT_TRUE(form.isVisible()) << was.toStdString();
            EXPECT_EQ(page(form), was);
            EXPECT_EQ(form.EndState(), kEndFailed) << was.toStdString();
            EXPECT_EQ(messages.terminateRequests(), 0) << was.toStdString();
        };
        keeps();  // page 1
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page2"));
        if (QLatin1String(last) != QLatin1String("page2")) {
            keeps();
            SystemDef.IBPATHDAT = office.DataFolder;
            form.btnDataSentaku->click();
            ASSERT_TRUE(form.IsDatConnected());
            form.btnNext->click();
            ASSERT_EQ(page(form), QStringLiteral("page3"));
            keeps();
            form.btnNext->click();
            ASSERT_EQ(page(form), QStringLiteral("page4"));
            keeps();
            form.Edit4a->setText(docs.filePath(QStringLiteral("close.xml")));
            form.btnNext->click();
            ASSERT_EQ(page(form), QStringLiteral("page5"));
        }
        keeps();
        closeAnswered(mrYes);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.EndState(), kEndCancelled);
        EXPECT_GE(messages.terminateRequests(), 1);
        EXPECT_FALSE(QFile::exists(docs.filePath(QStringLiteral("close.xml"))));
    }
}

// The corporate targets pick the first half or the whole year with one click;
// the range reaches the summary.
TEST_F(WizardFormTest, CorporatePanelTakesTheFirstHalfOrTheWholeYear)
{
    useTarget(QStringLiteral("HJ"), QStringLiteral("HJ21"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    EXPECT_FALSE(form.xKikanPanel3a->KikanMove());
    EXPECT_TRUE(form.xKikanPanel3a->isEnabled());
    EXPECT_EQ(form.rbtn10a, nullptr);
    EXPECT_LT(form.Wizard1->PageByName(QStringLiteral("page10")), 0);
    toPage3(form, office.DataFolder);
    EXPECT_TRUE(form.lblKikanComment->isVisible());
    messages.clear();
    clickCell(form.xKikanPanel3a, 4);
    EXPECT_EQ(range(form), std::make_pair(0, 7));
    clickCell(form.xKikanPanel3a, 9);
    EXPECT_EQ(range(form), std::make_pair(0, 15));
    clickCell(form.xKikanPanel3a, 2);
    EXPECT_EQ(range(form), std::make_pair(0, 7));
    // A range set otherwise is put right when the page is left.
    form.xKikanPanel3a->setStno(1);
    form.xKikanPanel3a->setEdno(5);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page9"));
    EXPECT_EQ(range(form), std::make_pair(0, 7));
    EXPECT_EQ(messages.count(), 0);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.Edit4a->setText(docs.filePath(QStringLiteral("hj.xml")));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5"));
    EXPECT_TRUE(form.Memo5b->toPlainText().contains(QStringLiteral(" 計算対象期間  : 2024年 1月 ～ 2024年 6月")))
        << form.Memo5b->toPlainText().toStdString();
    EXPECT_EQ(form.DataExpInfo().KikanTo, 7);
}

// A corporate data set that starts within the year is always calculated over
// the whole year, and the user is told so in each step's own words.
TEST_F(WizardFormTest, CorporateDataSetStartingWithinTheYearTakesTheWholeYear)
{
    alterDataSet(QStringLiteral("UPDATE ACCDEF1 SET KAISI=DATEADD(3 MONTH TO KISHU), KAISINO=4"),
                 QStringLiteral("UPDATE ACCDEF1 SET KAISI=KISHU, KAISINO=1"));
    useTarget(QStringLiteral("RC"), QStringLiteral("RC25"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    toPage3(form, office.DataFolder);
    ASSERT_EQ(AccInf.KAISINO, 4);
    ASSERT_EQ(AccInf.StartMNum, 4);
    EXPECT_EQ(form.xKikanPanel3a->Stno(), 4);
    messages.clear();
    clickCell(form.xKikanPanel3a, 6);
    EXPECT_EQ(range(form), std::make_pair(4, 15));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("期中開始のため、計算対象期間は「通期」を設定します。\r"));
    EXPECT_EQ(messages.last().DlgType, mtInformation);
    // A cell before the data set's start is not selectable.
    clickCell(form.xKikanPanel3a, 1);
    EXPECT_EQ(range(form), std::make_pair(4, 15));
    clickCell(form.xKikanPanel3a, 15);
    EXPECT_EQ(messages.count(), 1);

    form.xKikanPanel3a->setEdno(9);
    form.btnNext->click();
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.last().Text, QStringLiteral("期中開始のため、計算対象期間は通期に設定します。\r"));
    EXPECT_EQ(messages.last().DlgType, mtInformation);
    EXPECT_EQ(range(form), std::make_pair(4, 15));
    EXPECT_EQ(page(form), QStringLiteral("page9"));
}

// The consumption-tax target: no tax group, ranges moved off quarter cells, and
// a period before the prefix's first refused on page 3.
TEST_F(WizardFormTest, ConsumptionTaxTargetRefusesAPeriodBeforeItsFirst)
{
    alterDataSet(QStringLiteral("UPDATE ACCDEF1 SET KISHU=DATEADD(-1 YEAR TO KISHU), KIMATU=DATEADD(-1 YEAR TO KIMATU),"
                                " KAISI=DATEADD(-1 YEAR TO KAISI)"),
                 QStringLiteral("UPDATE ACCDEF1 SET KISHU=DATEADD(1 YEAR TO KISHU), KIMATU=DATEADD(1 YEAR TO KIMATU),"
                                " KAISI=DATEADD(1 YEAR TO KAISI)"));
    useTarget(QStringLiteral("SY"), QStringLiteral("SY35"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    EXPECT_TRUE(form.xKikanPanel3a->KikanMove());
    EXPECT_TRUE(form.GroupBox3b->isHidden());
    toPage3(form, office.DataFolder);
    ASSERT_EQ(AccInf.KISHU, TDateTime::encodeDate(2023, 1, 1));
    messages.clear();
    // A click on a quarter cell starts the range on the month before it.
    clickCell(form.xKikanPanel3a, 7);
    EXPECT_EQ(range(form), std::make_pair(6, 7));

    form.xKikanPanel3a->setStno(3);
    form.xKikanPanel3a->setEdno(6);  // ends in June 2023
    // The refusal is the message box with its reason on a red second line.
    std::vector<TMessage2InfoRec> shown;
    const auto catchBox = [&shown] {
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<TMessageBox2*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.push_back(box->MessageRec());
            box->Button(0)->click();
        });
    };
    catchBox();
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page3"));
    EXPECT_EQ(range(form), std::make_pair(2, 6));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].DlgType, mtInformation);
    EXPECT_EQ(shown[0].Caption[0].Text, QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。"));
    EXPECT_EQ(shown[0].Caption[0].Color, 0);
    EXPECT_EQ(shown[0].Caption[1].Text, QStringLiteral("※本連動コンポーネントは令和5年10月改正の申告書に対応しています"));
    EXPECT_EQ(shown[0].Caption[1].Color, 0x0000FF);
    EXPECT_EQ(fnMessageBox2LastLine(shown[0]), 1);

    form.xKikanPanel3a->setEdno(11);  // the quarter cell of September 2023
    catchBox();
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page3"));
    ASSERT_EQ(shown.size(), 2u);
    form.xKikanPanel3a->setEdno(12);  // ends in October 2023
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page4"));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(messages.count(), 0);
}

// Income kinds 3 and 4 show the tax group above the linkage items; a general
// business data set chosen afterwards shows the income group again first.
TEST_F(WizardFormTest, Page3LayoutFollowsTheIncomeKind)
{
    QString agriculture;
    for (const TSampleOfficeDataSet& d : office.DataSets)
        if (d.Kind == 4)
            agriculture = d.Folder;
    ASSERT_FALSE(agriculture.isEmpty());
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    EXPECT_EQ(form.rbtn10a, nullptr);
    toPage3(form, agriculture);
    ASSERT_EQ(form.DataExpInfo().SYOTOKUSYURUI, 4);
    EXPECT_TRUE(form.GroupBox3a->isHidden());
    EXPECT_TRUE(form.GroupBox3c->isHidden());
    EXPECT_FALSE(form.GroupBox3b->isEnabled());
    EXPECT_EQ(form.checkSinkokuUtiwake->text(), QStringLiteral("「収入金額の内訳」を始めとした情報を含める"));
    EXPECT_LT(form.GroupBox3b->y(), form.GroupSyotokuRendo->y());

    form.Wizard1->BackClick(form.btnBack);
    ASSERT_EQ(page(form), QStringLiteral("page2"));
    toPage3(form, office.DataFolder);
    ASSERT_EQ(form.DataExpInfo().SYOTOKUSYURUI, 1);
    EXPECT_FALSE(form.GroupBox3c->isHidden());
    EXPECT_TRUE(form.RadioButton3c->isChecked());
    EXPECT_EQ(form.checkSinkokuUtiwake->text(), QStringLiteral("「給料賃金の内訳」を始めとした情報を含める"));
    EXPECT_LT(form.GroupBox3c->y(), form.GroupSyotokuRendo->y());
    EXPECT_LT(form.GroupSyotokuRendo->y(), form.GroupBox3b->y());
}

// "UG_G" keeps the page of the business outline's form, between pages 3 and 4.
TEST_F(WizardFormTest, BusinessOutlinePageOfItsTarget)
{
    useTarget(QStringLiteral("UG_G"), QStringLiteral("UG16"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    ASSERT_NE(form.rbtn10a, nullptr);
    EXPECT_EQ(form.rbtn10a->text(), QStringLiteral("旧様式"));
    EXPECT_TRUE(form.rbtn10b->isChecked());
    toPage3(form, office.DataFolder);
    messages.clear();
    clickCell(form.xKikanPanel3a, 2);
    EXPECT_EQ(range(form), std::make_pair(2, 2));
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page10"));
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page4"));
    EXPECT_EQ(messages.count(), 0);
}

// A data set kept in the cloud share is fetched from its area before it is
// used; when the relay server cannot be reached the data set is not used and
// the wizard cannot go on to write anything.
TEST_F(WizardFormTest, CloudSharedDataSetIsNotUsedWithoutItsCloudCopy)
{
    pcSetRelayConfig(TRelayConfig{});  // no relay server configured
    alterDataSet(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=1"), QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0"));
    pcSetSyotokuzeiExportFactory([](const QString& e, const QString& p, int32_t f) {
        return std::unique_ptr<TComDataExport>(std::make_unique<DataExport>(e, p, f));
    });
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page2"));
    messages.clear();
    SystemDef.IBPATHDAT = office.DataFolder;
    form.btnDataSentaku->click();
    EXPECT_FALSE(form.IsDatConnected());
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.messages()[0].Text, QStringLiteral("　\r\nサーバーに接続出来ません。\r\n "));
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page2"));
    EXPECT_EQ(form.listDataInfo->rowCount(), 0);
    pcResetRelayConfig();
}

// While the wizard fetches the cloud copy its authentication list shows over
// it: "実行中" while the relay is asked, "終了" once the area was read. Each
// case stops at a message; what the list said then is what the user saw.
TEST_F(WizardFormTest, TheCloudFetchShowsItsAuthenticationStep)
{
    RelayPeer relay;
    alterDataSet(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4"), QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0"));
    pcSetSyotokuzeiExportFactory([](const QString& e, const QString& p, int32_t f) {
        return std::unique_ptr<TComDataExport>(std::make_unique<DataExport>(e, p, f));
    });
    const QString dataName = QStringLiteral("山田商店");
    const struct {
        const char* what;
        bool relayAnswers;
        QString message;
        QString authLine;
    } cases[] = {
        {"no relay server", false, QStringLiteral("　\r\nサーバーに接続出来ません。\r\n "),
         QStringLiteral("クラウドシェア認証チェック　実行中")},
        {"area in use elsewhere", true,
         QStringLiteral("現在使用中のため選択できません。\r\nオペレータコード: [ 21 ]\r\nオペレータ名:     [ 鈴木 ]\r\n"
                        "コンピュータ名:   [ PC-SUZUKI ]"),
         QStringLiteral("クラウドシェア認証チェック　終了")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pcSetRelayConfig(c.relayAnswers ? relay.Config() : TRelayConfig{});
        relay.Clear();
        if (c.relayAnswers) {
            relay.Push(RelayPeer::Reply(commtest::areaInfo(dataName, "2026/12/12 10:01:05", "2", QStringLiteral("  21鈴木"),
                                                           QStringLiteral("PC-SUZUKI"))));
        }
        // What the authentication list said when each message showed.
        QStringList authAtMessage;
        TMessageHandler recorder = fnSetMessageHandler(nullptr);
        fnSetMessageHandler([&](const TMessageRequest& req) {
            QStringList lines;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* auth = qobject_cast<TfmWaitMess2*>(w); auth && auth->isVisible())
                    lines << auth->Line(1)->text();
            authAtMessage << lines.join(u'|');
            return recorder(req);
        });
        {
            TForm1 form(TWizardCommandLine{}, program);
            start(form);
            form.btnNext->click();
            ASSERT_EQ(page(form), QStringLiteral("page2"));
            messages.clear();
            SystemDef.IBPATHDAT = office.DataFolder;
            form.btnDataSentaku->click();
            EXPECT_FALSE(form.IsDatConnected());
        }
        fnSetMessageHandler(recorder);
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.messages()[0].Text.toStdString(), c.message.toStdString());
        ASSERT_FALSE(authAtMessage.isEmpty());
        EXPECT_EQ(authAtMessage[0].toStdString(), c.authLine.toStdString());
    }
    pcResetRelayConfig();
}

// Closing the wizard writes the data set's catalogue row back from the data
// set; values nothing computed (the edition text) stay as they were.
TEST_F(WizardFormTest, CloseLeavesTheCatalogueRowAsItWas)
{
    auto catalogueRow = [this] {
        TIBDatabase db;
        db.DatabaseName = office.SystemDb;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT SHOUGOU, NENDO, VER_MAJOR, VER_MINOR1, VER_TEXT FROM DATALIST WHERE PASNAME=:P"));
        q.ParamByName(QStringLiteral("P")).SetAsString(office.DataFolder);
        q.ExecQuery();
        QStringList row;
        for (int i = 0; !q.Eof() && i < 5; ++i)
            row << q.Fields(i).AsString();
        q.Close();
        tr.Commit();
        return row;
    };
    const QStringList before = catalogueRow();
    ASSERT_EQ(before.size(), 5);
    ASSERT_FALSE(before[4].isEmpty());
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        form.btnNext->click();
        SystemDef.IBPATHDAT = office.DataFolder;
        form.btnDataSentaku->click();
        ASSERT_TRUE(form.IsDatConnected());
        messages.answer(mrYes);
        form.btnCancel->click();
        EXPECT_EQ(form.EndState(), kEndCancelled);
    }
    EXPECT_EQ(catalogueRow(), before);
}

// The tool that makes the sample office runs without an application-information
// file: its built-in names (Japanese text among them) must reach the files intact.
TEST(SampleOffice, BuiltInNamesSurviveWithoutApplicationInformation)
{
    const TAppInfoRec saved = AppInfo;
    AppInfo = TAppInfoRec{};
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const TSampleOffice office = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
    AppInfo = saved;
    qputenv("RENDO_REGISTRY_INI", office.RegistryIni.toUtf8());
    EXPECT_EQ(platform::registry::readValue(QStringLiteral("HKEY_LOCAL_MACHINE"),
                                            QStringLiteral("SOFTWARE\\NORVAN\\FENMORZAIMU17"), QStringLiteral("Product")),
              QVariant(QStringLiteral("Fenmor財務")));
    qunsetenv("RENDO_REGISTRY_INI");
}

// ---------------------------------------------------------------------------
// The wizard's windows: progress while connecting, the data password asked
// over it, Enter, page 4's folder check, the summary's columns, the login's
// place, the end on SIGTERM.
// ---------------------------------------------------------------------------

namespace {

QWidget* shownProgress()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("xProgressForm") && w->isVisible())
            return w;
    return nullptr;
}

// Runs act on the UI thread once probe holds (polled while whatever loop runs).
void whenReady(std::function<bool()> probe, std::function<void()> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, probe = std::move(probe), act = std::move(act)] {
        if (!probe())
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// The stored form of a data password (the reverse of its reader's unscrambling).
QString scramble(const QString& plain)
{
    const QString& sy = EasyEncodeSymbols;
    const qsizetype n = sy.size();
    const QString key = quandel;
    qint64 sum = 0;
    qsizetype k = 0;
    QString out;
    for (QChar c : plain) {
        sum += key.at(k).unicode();
        k = (k + 1) % key.size();
        out += sy.at((sy.indexOf(c) + sum) % n);
    }
    return out;
}

int logonRows(const QString& systemDb, int32_t opCode)
{
    TIBDatabase db;
    db.DatabaseName = systemDb;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"));
    q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opCode);
    q.ExecQuery();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    return n;
}

} // namespace

TEST_F(WizardFormTest, DataPasswordIsAskedOverTheConnectingWindowAndAnswered)
{
    alterDataSet(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                                "('基本設定', 'データパスワードV2', '文字', '%1') MATCHING (AGROUP, ACODE)")
                     .arg(scramble(QStringLiteral("Kaikei24"))),
                 QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"));
    const TDataPasswordPromptProc before = DataPasswordPromptProc;
    pcInstallDataPasswordPrompt();
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page2"));

    // Each prompt is answered with keys and a click, as a person would, while
    // the progress window is up; a wrong word first, then the right one.
    QStringList captions;
    QStringList progressTexts;
    std::function<void(const QString&, bool)> answer = [&](const QString& word, bool again) {
        whenReady(
            [] { return qobject_cast<TDataPasswordBox*>(QApplication::activeModalWidget()) != nullptr; },
            [&, word, again] {
                auto* box = qobject_cast<TDataPasswordBox*>(QApplication::activeModalWidget());
                QWidget* progress = shownProgress();
                progressTexts << (progress ? progress->windowTitle() : QStringLiteral("(none)"));
                captions << box->MainCaption->text();
                QTest::keyClicks(box->txtInput, word);
                QTest::mouseClick(box->btnOk, Qt::LeftButton);
                if (again)
                    answer(QStringLiteral("Kaikei24"), false);
            });
    };
    answer(QStringLiteral("Kaikei99"), true);
    // A prompt that takes no input is closed after a while: the test fails
    // instead of hanging.
    bool stuck = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&stuck] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            stuck = true;
            d->reject();
            d->setVisible(false);
        }
    });
    watchdog.start(8000);
    form.btnDataSentaku->click();
    watchdog.stop();
    DataPasswordPromptProc = before;
    EXPECT_FALSE(stuck) << "the password prompt took no input";

    EXPECT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("パスワードを入力して下さい。"),
                                     QStringLiteral("正しいパスワードを入力して下さい。")}));
    EXPECT_EQ(progressTexts, (QStringList{QStringLiteral("接続中"), QStringLiteral("接続中")}));
    EXPECT_EQ(form.listDataInfo->rowCount(), 4);
    EXPECT_EQ(shownProgress(), nullptr);
}

// A stored data password with a character the de-scrambler does not know is
// a protected data set whose password cannot be read: it stays closed, no
// prompt is shown, and the refusal says why instead of "did not match".
TEST_F(WizardFormTest, AnUnreadableDataPasswordKeepsTheDataSetClosedAndSaysWhy)
{
    QString broken = scramble(QStringLiteral("Kaikei24"));
    broken[3] = QLatin1Char('!');
    alterDataSet(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                                "('基本設定', 'データパスワードV2', '文字', '%1') MATCHING (AGROUP, ACODE)")
                     .arg(broken),
                 QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"));
    const TDataPasswordPromptProc before = DataPasswordPromptProc;
    std::atomic<int> prompts{0};
    DataPasswordPromptProc = [&prompts](TDataPasswordPromptRec&) {
        ++prompts;
        return 2;
    };
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page2"));
    messages.clear();
    messages.answer(mrCancel);  // no other data set
    form.btnDataSentaku->click();
    DataPasswordPromptProc = before;

    EXPECT_EQ(prompts.load(), 0);
    EXPECT_FALSE(form.IsDatConnected());
    QStringList texts;
    for (const auto& m : messages.messages())
        texts << m.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("このデータに設定されている「パスワード」を読み取ることができませんでした。\r"
                                              "パスワードの記録が壊れているため、このデータを開くことはできません。\r"
                                              "バックアップから復元するか、パスワードを設定した方にご相談下さい。\r"
                                              "データ選択画面を開き、別のデータを選択しますか？")))
        << texts.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(WizardFormTest, EnterPressesTheFocusedButtonOrNext)
{
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // On Next itself.
    form.btnNext->setFocus();
    QTest::keyClick(form.btnNext, Qt::Key_Return);
    ASSERT_EQ(page(form), QStringLiteral("page2"));
    // On another button: that button (Cancel asks; No keeps the wizard).
    messages.answer(mrNo);
    form.btnCancel->setFocus();
    QTest::keyClick(form.btnCancel, Qt::Key_Return);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("[キャンセル]ボタンが押されました。")));
    EXPECT_EQ(page(form), QStringLiteral("page2"));
    form.btnDataSentaku->setFocus();
    QTest::keyClick(form.btnDataSentaku, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(form.IsDatConnected());
    // Elsewhere (the data list, an edit): Next.
    form.listDataInfo->setFocus();
    QTest::keyClick(form.listDataInfo, Qt::Key_Return);
    ASSERT_EQ(page(form), QStringLiteral("page3"));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.Edit4a->setText(docs.filePath(QStringLiteral("enter.xml")));
    form.Edit4a->setFocus();
    QTest::keyClick(form.Edit4a, Qt::Key_Return);
    EXPECT_EQ(page(form), QStringLiteral("page5"));
}

// Keyboard only: from 次へ, Shift+Tab walks back to page 4's path field (and
// Tab forward from キャンセル comes round to it); typing then fills it.
TEST_F(WizardFormTest, Page4PathIsReachedAndTypedFromTheKeyboard)
{
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    toPage3(form, office.DataFolder);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto walk = [&](QWidget* from, Qt::KeyboardModifiers mods) {
        from->setFocus();
        for (int i = 0; i < 12 && QApplication::focusWidget() != form.Edit4a; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
        return QApplication::focusWidget() == form.Edit4a;
    };
    EXPECT_TRUE(walk(form.btnNext, Qt::ShiftModifier));
    EXPECT_TRUE(walk(form.btnCancel, Qt::NoModifier));
    ASSERT_TRUE(walk(form.btnNext, Qt::ShiftModifier));
    form.Edit4a->selectAll();
    QTest::keyClicks(form.Edit4a, QStringLiteral("keys.xml"));
    EXPECT_EQ(form.Edit4a->text(), QStringLiteral("keys.xml"));
    // And on from the field, Tab reaches 参照 and then 次へ.
    QTest::keyClick(form.Edit4a, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.BitBtn4a);
}

TEST_F(WizardFormTest, Page4RefusesAFolderThatCannotTakeTheFile)
{
    const QString remembered = office.AppData + QStringLiteral("/export/sample-st14.xml");
    QFile plain(docs.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A folder of the name a bare file name would take in Documents.
    ASSERT_TRUE(QDir(docs.path()).mkdir(QStringLiteral("taken")));
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        toPage3(form, office.DataFolder);
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page4"));
        struct Case {
            QString path;
            QString starts;
        };
        const Case refused[] = {
            {docs.filePath(QStringLiteral("missing/out.xml")),
             QStringLiteral("指定されたﾌｫﾙﾀﾞ(%1)が見つかりません。\r").arg(docs.filePath(QStringLiteral("missing")))},
            {docs.filePath(QStringLiteral("plain.txt/out.xml")), QStringLiteral("指定されたﾌｫﾙﾀﾞ(")},
            // A folder nobody can create a file in, whoever runs the test.
            {QStringLiteral("/proc/out.xml"), QStringLiteral("指定されたﾌｫﾙﾀﾞ(/proc)にﾌｧｲﾙを作成できません。\r")},
            {QStringLiteral("/out.xml"), QStringLiteral("ﾙｰﾄﾌｫﾙﾀﾞ(/)直下にﾌｧｲﾙは指定できません。\r")},
            // A folder names no file, typed whole or as a bare name.
            {docs.filePath(QStringLiteral("taken")), QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r")},
            {QStringLiteral("taken"), QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r")},
        };
        for (const Case& c : refused) {
            messages.clear();
            form.Edit4a->setText(c.path);
            form.btnNext->click();
            EXPECT_EQ(page(form), QStringLiteral("page4")) << c.path.toStdString();
            ASSERT_EQ(messages.count(), 1) << c.path.toStdString();
            EXPECT_EQ(messages.last().DlgType, mtWarning);
            EXPECT_TRUE(messages.last().Text.startsWith(c.starts)) << messages.last().Text.toStdString();
            EXPECT_TRUE(messages.last().Text.endsWith(QStringLiteral("[次へ]をｸﾘｯｸしてください。\r")));
        }
        // No probe file is left behind in the folder that was checked.
        const QString folder = docs.filePath(QStringLiteral("later"));
        ASSERT_TRUE(QDir().mkpath(folder));
        form.Edit4a->setText(folder + QStringLiteral("/out.xml"));
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page5"));
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // The folder goes before Finish: the write fails and the wizard ends.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        form.btnNext->click();
        EXPECT_EQ(form.EndState(), kEndFailed);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("中間ファイルの作成に失敗しました。")));
    }
    // The path that failed is not offered next time.
    TForm1 next(TWizardCommandLine{}, program);
    EXPECT_EQ(next.Edit4a->text(), remembered);
}

TEST_F(WizardFormTest, SummaryColumnsLineUp)
{
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    toPage3(form, office.DataFolder);
    form.btnNext->click();
    form.Edit4a->setText(docs.filePath(QStringLiteral("summary.xml")));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5"));
    const QFontMetrics fm(form.Memo5b->font());
    QSet<int> colons;
    int lines = 0;
    for (const QString& line : form.Memo5b->toPlainText().split(u'\n')) {
        const qsizetype at = line.indexOf(QStringLiteral(" : "));
        if (at < 0)
            continue;
        ++lines;
        colons << fm.horizontalAdvance(line.left(at));
    }
    EXPECT_GE(lines, 4);
    // Full-width names padded with half-width spaces: one column for every colon.
    EXPECT_EQ(colons.size(), 1) << QStringList(QStringList() << form.Memo5b->toPlainText()).join(u'|').toStdString();
}

TEST_F(WizardFormTest, LoginOpensOverTheWizard)
{
    TForm1 form(TWizardCommandLine{}, program);
    ASSERT_TRUE(form.Created());
    ASSERT_TRUE(form.InitForm());
    QRect wizard;
    QRect login;
    whenReady([] { return qobject_cast<TLogonBox*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto* box = qobject_cast<TLogonBox*>(QApplication::activeModalWidget());
                  wizard = form.frameGeometry();
                  login = box->frameGeometry();
                  box->reject();
              });
    form.show();
    ASSERT_TRUE(nvtest::waitUntil([&login] { return !login.isNull(); }));
    EXPECT_LE(std::abs(login.center().x() - wizard.center().x()), 2) << wizard.x() << "," << login.x();
    EXPECT_LE(std::abs(login.center().y() - wizard.center().y()), 2) << wizard.y() << "," << login.y();
    EXPECT_NE(login.topLeft(), QPoint(0, 0));
}

// Esc in the login ends the program as cancelled, not as failed.
TEST_F(WizardFormTest, EscapeInTheLoginEndsAsCancelled)
{
    TForm1 form(TWizardCommandLine{}, program);
    ASSERT_TRUE(form.Created());
    ASSERT_TRUE(form.InitForm());
    bool escaped = false;
    whenReady([] { return qobject_cast<TLogonBox*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
                  escaped = true;
              });
    form.show();
    ASSERT_TRUE(nvtest::waitUntil([&escaped] { return escaped; }));
    EXPECT_TRUE(nvtest::waitUntil([&form] { return form.EndState() == kEndCancelled; })) << form.EndState();
}

TEST_F(WizardFormTest, SigtermEndsThroughTheNormalClose)
{
    TForm1 form(TWizardCommandLine{}, program);
    form.WatchTermSignals();
    // Another handler takes the signal over, as the database engine does when
    // it is loaded by the first attachment: the login puts the wizard's back.
    struct sigaction foreign {};
    foreign.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &foreign, nullptr);
    start(form);
    toPage3(form, office.DataFolder);
    const int32_t opCode = SystemDef.OPCODE;
    ASSERT_EQ(logonRows(office.SystemDb, opCode), 1);
    messages.clear();
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(nvtest::waitUntil([&form] { return !form.isVisible(); }));
    EXPECT_EQ(form.EndState(), kEndCancelled);
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
    EXPECT_FALSE(DM->IBDatabaseDEF.Connected());
    EXPECT_EQ(logonRows(office.SystemDb, opCode), 0);
    EXPECT_GE(messages.terminateRequests(), 1);
    // The database engine was not shut down underneath: it still opens data sets.
    EXPECT_NO_THROW(execOnDataSet(QStringLiteral("UPDATE ACCREG SET ATYPE=ATYPE WHERE 1=0")));
}

// ---------------------------------------------------------------------------
// The end signal sent to a real process: the wizard is gone within seconds
// whatever page it shows, with a data set chosen or not. The process is this
// test program run again for one page (the child below).
// ---------------------------------------------------------------------------

namespace {
const char kTermChildPage[] = "NV_TERM_CHILD_PAGE";
}

TEST_F(WizardFormTest, TermChildWaitsAtItsPage)
{
    const QString target = QString::fromLocal8Bit(qgetenv(kTermChildPage));
    if (target.isEmpty())
        GTEST_SKIP() << "the process of TermEndsARealProcessAtEveryPage";
    TForm1 form(TWizardCommandLine{}, program);
    form.WatchTermSignals();
    start(form);
    if (target == QLatin1String("page2") || target == QLatin1String("page3")) {
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page2"));
    }
    if (target == QLatin1String("page3")) {
        SystemDef.IBPATHDAT = office.DataFolder;
        form.btnDataSentaku->click();
        ASSERT_TRUE(form.IsDatConnected());
        form.btnNext->click();
        ASSERT_EQ(page(form), QStringLiteral("page3"));
    }
    QApplication::processEvents();
    QTextStream(stdout) << "READY " << target << Qt::endl;
    EXPECT_TRUE(nvtest::waitUntil([&form] { return !form.isVisible(); }));
    EXPECT_EQ(form.EndState(), kEndCancelled);
}

TEST(WizardTerm, TermEndsARealProcessAtEveryPage)
{
    for (const char* target : {"page1", "page2", "page3"}) {
        SCOPED_TRACE(target);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kTermChildPage), QString::fromLatin1(target));
        env.insert(QStringLiteral("NV_BLOCK_END_SIGNALS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WizardFormTest.TermChildWaitsAtItsPage")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer ready;
        ready.start();
        while (!out.contains("READY") && child.state() == QProcess::Running && ready.elapsed() < 120000) {
            child.waitForReadyRead(500);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("READY")) << out.toStdString();
        // The child's end signals are blocked from its start and watched
        // before READY: the request waits for the wizard to read it.
        ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
        const bool ended = child.waitForFinished(nvtest::kHangGuardMs);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        out += child.readAllStandardOutput();
        EXPECT_TRUE(ended);
        // Through the normal close (the child's checks passed, exit code 0),
        // not the deadline (which ends the process with the end state's code).
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    }
}
