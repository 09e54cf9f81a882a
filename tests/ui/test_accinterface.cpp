// Registry of dialogs started by name and the launcher over it.

#include "DialogTestUtil.h"
#include "MessageRecorder.h"
#include "ui/SDI.h"
#include "ui/uAccInterface.h"
#include "ui/xPlButton.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A plain QObject without IProcShow: it can be registered and created by name, but starting it
// must fail.
class FormA : public QObject {
public:
    explicit FormA(QWidget* = nullptr) {}
};
class FormB : public QObject {
public:
    explicit FormB(QWidget* = nullptr) {}
};

// A dialog started by name: keeps its options and answers OK through its button.
class NamedDialog : public TBSDI, public IProcShow {
public:
    // The launcher creates the dialog itself, so a test reaches it only through these statics. The
    // options outlive the dialog, while the QPointer turns null once it is destroyed.
    static inline QStringList lastOptions;
    static inline QPointer<NamedDialog> last;

    explicit NamedDialog(QWidget* owner = nullptr) : TBSDI(owner, bsDialog)
    {
        setObjectName(QStringLiteral("NamedDialog"));
        ok = new TxPlButton(this);
        ok->setModalResult(mrOk);
        Child_OKButton = ok;
        // Marks the creation as complete; CheckShowForm refuses a modal show while this is false.
        InitFlg = true;
        last = this;
    }
    // A refusal from CheckShowForm is handed back as it is. A modal show returns the modal result
    // after the dialog closes, a modeless one returns 1 at once while it is still open.
    int ShowDisplay(TIShowType showType) override
    {
        const int r = CheckShowForm(showType);
        if (r != 1)
            return r;
        if (showType == istShowModal)
            return exec();
        show();
        return 1;
    }
    void SetOptions(const QStringList& value) override { lastOptions = value; }
    TxPlButton* ok;
};

// The registry is shared by the whole process, so it is emptied on both sides of each test.
// Entries made earlier are dropped, not put back.
struct RegistryTest : ::testing::Test {
    void SetUp() override { pcClearRegisteredModules(); }
    void TearDown() override { pcClearRegisteredModules(); }
};

} // namespace

TEST_F(RegistryTest, LookupRules)
{
    EXPECT_EQ(fnRegisteredModuleIndex(QStringLiteral("NvDataSenkaku")), -1);  // empty registry
    EXPECT_EQ(CreateRegisteredModule(QStringLiteral("NvDataSenkaku")), nullptr);

    EXPECT_TRUE(RegisterModuleClass<FormA>(QStringLiteral("NvDataSenkaku")));
    EXPECT_FALSE(RegisterModuleClass<FormA>(QStringLiteral("NvDataTusin")));  // class again: ignored
    ASSERT_EQ(RegisteredModules().size(), 1u);
    EXPECT_EQ(RegisteredModules()[0].Name, QStringLiteral("NvDataSenkaku"));
    EXPECT_EQ(fnRegisteredModuleIndex(QStringLiteral("NvDataTusin")), -1);

    EXPECT_TRUE(RegisterModuleClass<FormB>(QStringLiteral("NVDATASENKAKU")));  // same name, other class
    EXPECT_EQ(RegisteredModules().size(), 2u);
    EXPECT_EQ(fnRegisteredModuleIndex(QStringLiteral("nvdatasenkaku")), 0);  // first wins, case ignored
    // The object is created without an owner, so the caller must delete it. The cast tells which
    // of the two classes registered under this name was built.
    std::unique_ptr<QObject> obj(CreateRegisteredModule(QStringLiteral("nvdatasenkaku")));
    EXPECT_NE(dynamic_cast<FormA*>(obj.get()), nullptr);
}

TEST_F(RegistryTest, StartsByNameWithOptionsAndReturnsModalResult)
{
    MessageRecorder rec;
    RegisterModuleClass<NamedDialog>(QStringLiteral("NvTestDialog"));
    // Has to be in place before the start, because the modal run below does not return until the
    // dialog is closed.
    onModal([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::keyRelease(w, Qt::Key_F12);  // F12 clicks the OK button
    });
    // The option text is split at the line breaks and the launcher adds a FormStyle entry of its
    // own: 2 for show type 1 here, 0 for show type 0 in the next test.
    const int r = RunRegisteredModule(QStringLiteral("nvtestdialog"), 1, QStringLiteral("SyoriType=3\r\nMode=1"));
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(NamedDialog::lastOptions,
              (QStringList{QStringLiteral("SyoriType=3"), QStringLiteral("Mode=1"), QStringLiteral("FormStyle=2")}));
    EXPECT_TRUE(NamedDialog::last.isNull());  // freed after the modal show
    // The launcher must leave no override cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rec.count(), 0);
}

TEST_F(RegistryTest, ModelessStartAndRefusals)
{
    MessageRecorder rec;
    RegisterModuleClass<NamedDialog>(QStringLiteral("NvTestDialog"));
    RegisterModuleClass<FormA>(QStringLiteral("NvPlain"));

    // An empty option text adds no empty entry, so FormStyle stands alone in the list. The 1 is
    // what ShowDisplay returns for a modeless show.
    EXPECT_EQ(RunRegisteredModule(QStringLiteral("NvTestDialog"), 0, QString()), 1);
    EXPECT_EQ(NamedDialog::lastOptions, QStringList{QStringLiteral("FormStyle=0")});
    ASSERT_FALSE(NamedDialog::last.isNull());
    EXPECT_TRUE(NamedDialog::last->isVisible());
    NamedDialog::last->close();
    // No event loop runs here, so the deferred delete posted at close has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(NamedDialog::last.isNull());  // a modeless dialog frees itself at close

    // An empty name is refused silently, unlike an unknown one, which also shows an error.
    EXPECT_EQ(RunRegisteredModule(QString(), 1, QString()), -1);
    EXPECT_EQ(rec.count(), 0);
    // A name nobody registered and a class without the interface: the same error.
    for (const QString& name : {QStringLiteral("NvMissing"), QStringLiteral("NvPlain")}) {
        rec.clear();
        EXPECT_EQ(RunRegisteredModule(name, 1, QString()), -1) << name.toStdString();
        // The checks after this read the last message, so the test stops here if there is none.
        ASSERT_EQ(rec.count(), 1) << name.toStdString();
        EXPECT_EQ(rec.last().DlgType, mtError);
        EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("処理を起動するためのインターフェースが実装されていません。")));
    }
}
