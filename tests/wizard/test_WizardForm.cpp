// The wizard form offscreen on the sample office: login, the data set last
// used, the pages and their checks, the finish that writes the file.

#include "ComDataExp.h"
#include "DataModule.h"
#include "Folders.h"
#include "Logon.h"
#include "MessageRecorder.h"
#include "Registry.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "WizardExport.h"
#include "WizardForm.h"
#include "XMLSaveDoc.h"
#include "uAccRecord.h"
#include "xEdit.h"
#include "xWizard.h"
#include "z5AppInfo.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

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
        pcSetSyotokuzeiExportFactory({});
        qunsetenv("RENDO_REGISTRY_INI");
        SystemDef = TSystemDef{};
    }
    // Creation, initialisation and the login of the sample operator.
    void start(TForm1& form)
    {
        ASSERT_TRUE(form.Created()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        form.AutoLogon = false;
        ASSERT_TRUE(form.InitForm()) << messages.last().Text.toStdString();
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
        // Each page as the user sees it, for a look after the run.
        form.grab().save(QStringLiteral("/tmp/wizard-%1.png").arg(form.Wizard1->currentWidget()->objectName()));
        return form.Wizard1->currentWidget()->objectName();
    }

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
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下")));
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
