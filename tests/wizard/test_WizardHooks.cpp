// The wizard's host hooks: the menu query, dialogs started by name through
// the installed launcher, and the damage check on real embedded databases.

#include "wizard/WizardHooks.h"

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "database/ValidateResult.h"
#include "datasets/core/uAccClasses.h"
#include "MessageRecorder.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBDatabase.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"
#include "ui/uAccInterface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// A dialog started by name that records what it was handed.
class FakeModule : public QObject, public IProcShow {
public:
    explicit FakeModule(QWidget* owner) : QObject(owner) { last = this; }
    int ShowDisplay(TIShowType showType) override
    {
        shownAs = showType;
        return showType == istShowModal ? 6 : 1;
    }
    void SetOptions(const QStringList& value) override { options = value; }

    static inline QPointer<FakeModule> last;
    static inline QStringList options;
    static inline int shownAs = -1;
};

// Registered, but not a dialog that can be started by name.
class NotAModule : public QObject {
public:
    explicit NotAModule(QWidget* owner) : QObject(owner) { last = this; }
    static inline QPointer<NotAModule> last;
};

class WizardHooksTest : public ::testing::Test {
protected:
    void SetUp() override { pcInstallWizardHooks(); }
    void TearDown() override
    {
        pcClearWizardHooks();
        pcClearRegisteredModules();
    }
    MessageRecorder messages;
};

} // namespace

TEST_F(WizardHooksTest, InstallsThreeHooksAndClearsThem)
{
    EXPECT_TRUE(MenuControlProc);
    EXPECT_TRUE(ModuleRunProc);
    EXPECT_TRUE(DataBaseValidateProc);
    EXPECT_FALSE(HostDataChangedProc);
    EXPECT_FALSE(HostCaptionProc);
    for (const auto& [command, text] : {std::pair{10, QString()}, {11, QStringLiteral("MainMenu")}, {4, QString()}})
        EXPECT_EQ(MenuControlProc(command, text), 0) << command;
    pcClearWizardHooks();
    EXPECT_FALSE(MenuControlProc);
    EXPECT_FALSE(ModuleRunProc);
    EXPECT_FALSE(DataBaseValidateProc);
}

TEST_F(WizardHooksTest, RunRegisteredModuleResults)
{
    RegisterModuleClass<FakeModule>(QStringLiteral("NvDataSenkaku"));
    RegisterModuleClass<NotAModule>(QStringLiteral("NvBroken"));

    // Modal: the caller's lines plus the form-style line, the dialog's answer, freed afterwards.
    EXPECT_EQ(ModuleRunProc(QStringLiteral("nvdatasenkaku"), 1, QStringLiteral("SyoriType=1\r\nDataType=2")), 6);
    EXPECT_EQ(FakeModule::options,
              (QStringList{QStringLiteral("SyoriType=1"), QStringLiteral("DataType=2"), QStringLiteral("FormStyle=2")}));
    EXPECT_EQ(FakeModule::shownAs, istShowModal);
    EXPECT_TRUE(FakeModule::last.isNull());

    // Modeless: "FormStyle=0"; the dialog lives on (it frees itself when it closes).
    EXPECT_EQ(ModuleRunProc(QStringLiteral("NvDataSenkaku"), 0, QString()), 1);
    EXPECT_EQ(FakeModule::options, QStringList{QStringLiteral("FormStyle=0")});
    EXPECT_EQ(FakeModule::shownAs, istShow);
    ASSERT_FALSE(FakeModule::last.isNull());
    delete FakeModule::last.data();
    EXPECT_EQ(messages.count(), 0);

    // Nothing runs, silently, for an empty name.
    EXPECT_EQ(ModuleRunProc(QString(), 1, QString()), -1);
    EXPECT_EQ(messages.count(), 0);

    // A name nobody registered, and a registered class without the
    // interface: the error in words, the object freed.
    for (const QString& name : {QStringLiteral("NvUnknown"), QStringLiteral("NvBroken")}) {
        messages.clear();
        EXPECT_EQ(ModuleRunProc(name, 1, QString()), -1) << name.toStdString();
        ASSERT_EQ(messages.count(), 1) << name.toStdString();
        EXPECT_EQ(messages.last().DlgType, mtError);
        EXPECT_EQ(messages.last().Text, QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                                       "ライブラリのロードに失敗した可能性があります。"));
    }
    EXPECT_TRUE(NotAModule::last.isNull());
}

namespace {

// Breaks the database page that holds the marker: its page type becomes one
// the engine does not know.
void damagePageOf(const QString& path, const QByteArray& marker)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = f.readAll();
    const int pageSize = static_cast<unsigned char>(bytes[16]) | (static_cast<unsigned char>(bytes[17]) << 8);
    const qsizetype at = bytes.indexOf(marker);
    ASSERT_GT(at, 0);
    ASSERT_GT(at / pageSize, 0);
    ASSERT_TRUE(f.seek(at / pageSize * pageSize));
    f.write(QByteArray(1, '\x3F'));
}

class ValidatedHookTest : public WizardHooksTest {
protected:
    void SetUp() override
    {
        WizardHooksTest::SetUp();
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.GROUPID = 10000;
        for (const int group : {10000, 20000})
            for (const int rec : {5, 6})
                sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), rec}, {QStringLiteral("GROUPID"), group}});
        sys.Disconnect();
        for (int i = 0; i < 60; ++i)
            ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QString::number(1000 + i)},
                                                    {QStringLiteral("KNAME"), QStringLiteral("NVMARKER科目%1").arg(i)}});
        ds.Disconnect();
        damaged = work.filePath(QStringLiteral("data/0005"));
        sound = work.filePath(QStringLiteral("data/0006"));
        for (const QString& folder : {damaged, sound}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(ds.Path(), folder + u'/' + DataFileName));
        }
        damagePageOf(damaged + u'/' + DataFileName, QByteArrayLiteral("NVMARKER"));
        ASSERT_TRUE(dm.fnAccDefConnected());
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
        WizardHooksTest::TearDown();
    }
    qint64 status(int group, int rec)
    {
        sys.Connect();
        const qint64 v = sys.ScalarInt(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE GROUPID=:G AND REC=:R"),
                                       {{QStringLiteral("G"), group}, {QStringLiteral("R"), rec}});
        sys.Disconnect();
        return v;
    }
    QString infoStatus(const QString& folder)
    {
        TDataInfomation info;
        info.SetAppType(nvatSA);
        return info.ReadIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("STATUS"));
    }

    TempDatabase sys{DbKind::System, DataDefFileName};
    TempDatabase ds{DbKind::DataSet, DataFileName};
    QTemporaryDir work;
    QString damaged;
    QString sound;
    TDM dm;
};

} // namespace

TEST_F(ValidatedHookTest, DamagedSilentlyMarksTheCatalogueRowOfTheGroupAndTheInformationFile)
{
    QVariant result;
    DataBaseValidateProc(QString(), damaged, 1, result);
    EXPECT_EQ(result.toInt(), 0);
    EXPECT_EQ(SystemDef.DataHasonFlg, 1);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(status(10000, 5), 1);
    EXPECT_EQ(status(20000, 5), 0);  // the same row number of another group is not this data set
    EXPECT_EQ(status(10000, 6), 0);
    EXPECT_EQ(infoStatus(damaged), QString::number(nvdsHason));
    EXPECT_FALSE(dm.IBTransactionDEF.InTransaction());
}

TEST_F(ValidatedHookTest, LoopbackHostValidatesLocallyAndTellsTheUser)
{
    QVariant result;
    DataBaseValidateProc(QStringLiteral("127.0.0.1"), damaged, 0, result);
    EXPECT_EQ(result.toInt(), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtError);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r")));
    EXPECT_EQ(status(10000, 5), 1);
}

TEST_F(ValidatedHookTest, SoundAndUncheckedDataSetsAreNotMarked)
{
    SystemDef.DataHasonFlg = 1;  // left from an earlier check
    QVariant result;
    DataBaseValidateProc(QString(), sound, 0, result);
    EXPECT_EQ(result.toInt(), 1);
    EXPECT_EQ(SystemDef.DataHasonFlg, 0);
    EXPECT_EQ(status(10000, 6), 0);
    EXPECT_EQ(infoStatus(sound), QString());

    // A folder without a data file could not be checked: neither sound nor damaged.
    const QString empty = work.filePath(QStringLiteral("data/0007"));
    ASSERT_TRUE(QDir().mkpath(empty));
    DataBaseValidateProc(QString(), empty, 0, result);
    EXPECT_EQ(result.toInt(), TDM::ValidateNotChecked);
    EXPECT_EQ(SystemDef.DataHasonFlg, 0);
    EXPECT_EQ(infoStatus(empty), QString());
    EXPECT_EQ(messages.count(), 0);
}

// A sound data set shut down with no live hold (by hand with the engine's own
// tool, gfix -shut full, or by a run killed while it held it) is neither
// damaged nor marked. A silent check only logs it; a check the user sees
// first offers to bring it back: No leaves it shut and says nothing more, Yes
// brings it online and checks it. A data set a live run holds is said in the
// hold's words and stays held.
TEST_F(ValidatedHookTest, AShutDownDataSetIsNotDamagedAndIsOfferedBackBeforeTheCheck)
{
    const QString file = sound + u'/' + DataFileName;
    const auto gfix = [&file](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("gfix"), args + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    const auto online = [&file] {
        try {
            TIBDatabase db;
            db.DatabaseName = file;
            db.Params = TDM::fnConnectParams();
            db.Open();
            db.Close();
            return true;
        } catch (const EIBError&) {
            return false;
        }
    };
    const QString question = QStringLiteral("このデータは停止（シャットダウン）された状態のままになっています。\r");
    ASSERT_TRUE(gfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")}));
    struct Case {
        const char* name;
        int silent;
        int answer;  // 0: no question expected
        int32_t result;
        bool online;
    };
    for (const Case& c : {Case{"silent", 1, 0, ValidateShutDown, false}, Case{"told, kept shut", 0, mrNo, ValidateShutDown, false},
                          Case{"told, brought back", 0, mrYes, 1, true}}) {
        SCOPED_TRACE(c.name);
        messages.clear();
        if (c.answer)
            messages.answer(c.answer);
        QVariant result;
        DataBaseValidateProc(QString(), sound, c.silent, result);
        EXPECT_EQ(result.toInt(), c.result);
        EXPECT_EQ(SystemDef.DataHasonFlg, 0);
        EXPECT_EQ(status(10000, 6), 0);
        EXPECT_EQ(infoStatus(sound), QString());
        if (c.answer) {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_TRUE(messages.last().Text.startsWith(question)) << messages.last().Text.toStdString();
        } else {
            EXPECT_EQ(messages.count(), 0);
        }
        EXPECT_EQ(online(), c.online);
    }

    // A live hold: no question, the hold's words, and the hold keeps it.
    platform::DatabaseHold hold;
    ASSERT_EQ(hold.Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
    messages.clear();
    QVariant result;
    DataBaseValidateProc(QString(), sound, 0, result);
    EXPECT_EQ(result.toInt(), ValidateShutDown);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, TDM::fnHeldDataSetText());
    EXPECT_FALSE(online());
    hold.Release();
    EXPECT_TRUE(online());
}
