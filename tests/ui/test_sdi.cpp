// The dialog base form: placement, key filter and other rules; keys, show
// checks and the right-button filter offscreen; form sizes per operator and
// the operation history on real databases.

#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "DialogTestUtil.h"
#include "MessageRecorder.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "ui/GamenKeyValue.h"
#include "ui/SDI.h"
#include "ui/SDIData.h"
#include "ui/FenmorExDateEdit.h"
#include "ui/xPlButton.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QFrame>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using nvtest::TempDatabase;

namespace {

class TestDialog : public TBSDI {
public:
    explicit TestDialog(TFormBorderStyle border = bsDialog, QWidget* parent = nullptr) : TBSDI(parent, border)
    {
        setObjectName(QStringLiteral("TestDialog"));
        ManualFree = true;
        edit = new QLineEdit(this);
        edit->setGeometry(10, 10, 200, 24);
        ok = new TxPlButton(this);
        ok->setGeometry(10, 50, 75, 26);
        ok->setModalResult(mrOk);
        connect(ok, &TxPlButton::clicked, this, [this] { ++clicks; });
        Child_OKButton = ok;
        InitFlg = true;
    }
    using TBSDI::CheckShowForm;
    QLineEdit* edit;
    TxPlButton* ok;
    int clicks = 0;
};

TDaialogPlaceInput placeInput()
{
    TDaialogPlaceInput in;
    in.WorkArea = QRect(0, 0, 1280, 1000);
    in.Form = QRect(0, 0, 400, 300);
    in.MainFormShowing = true;
    in.MainForm = QRect(100, 50, 1000, 800);
    in.FlameHeight = 4;
    in.TittleHeight = 20;
    in.MenuBarHeight = 18;
    in.ControlBarHeight = 30;
    return in;
}

} // namespace

TEST(SdiRules, Placement)
{
    struct Case {
        const char* name;
        TsdiDaialogShowPlace place;
        QRect form;
        bool firstTime;
        bool mainShowing;
        bool dialog;
        bool keep;
        int left, top;
    };
    const Case cases[] = {
        {"centre in area", dsCenter, {0, 0, 400, 300}, true, true, true, false, 100 + 4 + 10 + 100, 50 + 72 + 20 + 50},
        {"owner centre", dsOwnerCenter, {0, 0, 400, 300}, true, true, true, false, 400, 300},
        {"screen centre", dsScreenCenter, {0, 0, 400, 300}, true, true, true, false, 440, 350},
        {"main hidden falls back", dsCenter, {0, 0, 400, 300}, true, false, true, false, 440, 350},
        {"placed before stays", dsScreenCenter, {30, 40, 400, 300}, false, true, true, true, 30, 40},
        {"left 0 is placed again", dsScreenCenter, {0, 40, 400, 300}, false, true, true, false, 440, 350},
        {"too wide dialog", dsCenter, {0, 0, 1500, 300}, true, true, true, false, 0, 192},
        // A sizeable form wider than the work area is clamped too, so its title bar stays on screen.
        {"too wide sizeable", dsCenter, {0, 0, 1500, 300}, true, true, false, false, 0, 192},
    };
    for (const Case& c : cases) {
        TDaialogPlaceInput in = placeInput();
        in.Place = c.place;
        in.Form = c.form;
        in.FirstTime = c.firstTime;
        in.MainFormShowing = c.mainShowing;
        in.Dialog = c.dialog;
        in.ALeft = 10;
        in.ATop = 20;
        in.AWidth = 600;
        in.AHeight = 400;
        const TDaialogPlace p = fnDaialogShowPlace(in);
        EXPECT_EQ(p.Keep, c.keep) << c.name;
        EXPECT_EQ(p.Left, c.left) << c.name;
        EXPECT_EQ(p.Top, c.top) << c.name;
    }
}

TEST(SdiRules, SmallHelpers)
{
    const QString none;
    EXPECT_EQ(fnKeyRestrict(1, QLatin1Char('5'), none), QLatin1Char('5'));
    EXPECT_EQ(fnKeyRestrict(1, QLatin1Char('-'), none), QChar(0));
    EXPECT_EQ(fnKeyRestrict(2, QLatin1Char('-'), none), QLatin1Char('-'));
    EXPECT_EQ(fnKeyRestrict(3, QLatin1Char('.'), QStringLiteral("12")), QLatin1Char('.'));
    EXPECT_EQ(fnKeyRestrict(3, QLatin1Char('.'), QStringLiteral("1.2")), QChar(0));
    EXPECT_EQ(fnKeyRestrict(4, QLatin1Char('/'), none), QLatin1Char('/'));
    EXPECT_EQ(fnKeyRestrict(4, QLatin1Char('a'), none), QChar(0));
    EXPECT_EQ(fnKeyRestrict(9, QLatin1Char('a'), none), QLatin1Char('a'));
    EXPECT_EQ(fnKeyRestrict(1, QChar(8), none), QChar(8));

    EXPECT_EQ(fnHintLongPart(QStringLiteral("短い|長い説明")), QStringLiteral("長い説明"));
    EXPECT_EQ(fnHintLongPart(QStringLiteral("全体")), QStringLiteral("全体"));

    const int cells[][2] = {{1, 0}, {3, 2}, {4, 4}, {6, 6}, {7, 8}, {9, 10}, {10, 12}, {12, 14}, {0, 0}, {13, 0}};
    for (const auto& c : cells)
        EXPECT_EQ(fnKikanPanel16Cell(c[0]), c[1]) << c[0];
    const int fin[][2] = {{10, 0}, {11, 1}, {47, 37}, {48, 0}, {99, 38}};
    for (const auto& c : fin)
        EXPECT_EQ(fnGetFinNo(c[0]), c[1]) << c[0];

    // Only the selection is replaced, not every equal text.
    EXPECT_EQ(fnCaretPosAddText(QStringLiteral("1121"), 0, 1, QStringLiteral("9"), 0), QStringLiteral("9121"));
    EXPECT_EQ(fnCaretPosAddText(QStringLiteral("abc"), 3, 0, QStringLiteral("d"), 0), QStringLiteral("abcd"));
    EXPECT_EQ(fnCaretPosAddText(QStringLiteral("abc"), 1, 0, QStringLiteral("XY"), 4), QStringLiteral("aXYb"));
    EXPECT_EQ(fnCaretPosAddText(QString(), 0, 0, QStringLiteral(" x"), 0), QStringLiteral(" x"));
}

TEST(SdiRules, ZoomAndStoredSize)
{
    EXPECT_EQ(fnZoomScale(10, 10, 96), 100);
    EXPECT_EQ(fnZoomScale(12, 10, 96), 120);
    EXPECT_EQ(fnZoomScale(12, 0, 96), 100);  // no division by zero
    EXPECT_EQ(fnZoomPpi(100, 96), 96);
    EXPECT_EQ(fnZoomPpi(125, 96), 120);
    EXPECT_EQ(fnZoomPpi(113, 96), 108);  // 108.48 rounds down
    EXPECT_DOUBLE_EQ(fnZoomRaito(16, 13, 1), 1.2);
    EXPECT_DOUBLE_EQ(fnZoomRaito(-16, -13, 2), 1.23);
    EXPECT_DOUBLE_EQ(fnZoomRaito(13, 13, 1), 1.0);
    EXPECT_DOUBLE_EQ(fnZoomRaito(13, 0, 1), 1.0);

    TFormSizeStoreInput in;
    in.Form = QRect(-5, 20, 700, 500);
    in.MainClient = QSize(1200, 900);
    EXPECT_EQ(fnFormSizeToStore(in), QRect(0, 20, 700, 500));
    in.Form = QRect(1300, 950, 700, 500);  // outside the main form's client area
    EXPECT_EQ(fnFormSizeToStore(in), QRect(0, 0, 700, 500));
    in.Maximized = true;
    in.ControlBarHeight = 30;
    in.FlameHeight = 4;
    EXPECT_EQ(fnFormSizeToStore(in), QRect(0, 0, 1196, 866));
    // Without a main form a maximised form keeps the area it filled.
    in.MainClient = QSize();
    in.Form = QRect(0, 0, 1024, 740);
    EXPECT_EQ(fnFormSizeToStore(in), QRect(0, 0, 1024, 740));
}

TEST(SdiForm, CreationDefaultsByBorder)
{
    TestDialog dlg(bsDialog);
    EXPECT_FALSE(dlg.HistAdd || dlg.MultiShow || dlg.FormSize || dlg.AccDefRead || dlg.Zoom);
    TestDialog form(bsSizeable);
    EXPECT_TRUE(form.HistAdd && form.MultiShow && form.FormSize && form.AccDefRead && form.Zoom);
    EXPECT_TRUE(form.FirstTimeFlg);
    EXPECT_EQ(form.ParentHandle(), 0u);  // never its own owner
}

TEST(SdiForm, EscAndF12)
{
    {
        TestDialog dlg(bsDialog);
        dlg.show();
        QTest::keyRelease(dlg.edit, Qt::Key_Escape, Qt::ControlModifier);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.LastKey(), 0);
        QTest::keyRelease(dlg.edit, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), mrCancel);
    }
    {
        TestDialog dlg(bsDialog);
        dlg.show();
        QTest::keyRelease(dlg.edit, Qt::Key_F12);
        EXPECT_EQ(dlg.clicks, 1);
        EXPECT_EQ(dlg.result(), mrOk);
        EXPECT_EQ(dlg.LastKey(), 0);  // the click consumed the key
    }
    {
        TestDialog dlg(bsDialog);
        dlg.ok->setEnabled(false);
        dlg.show();
        QTest::keyRelease(dlg.edit, Qt::Key_F12);
        EXPECT_EQ(dlg.clicks, 0);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.LastKey(), 123);
    }
    {
        TestDialog form(bsSizeable);
        form.FormSize = form.HistAdd = false;
        form.show();
        QTest::keyRelease(form.edit, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        QTest::keyRelease(form.edit, Qt::Key_F12);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.clicks, 0);
    }
}

// The form looks at each key release once: a release its child leaves is
// passed on to the form by the application and must not count twice; two
// releases are two, even when the second event is built where the first was
// (same address, same key, no time stamp: a synthesised key, a reused stack
// slot).
TEST(SdiForm, EachKeyReleaseIsTakenOnce)
{
    struct CountingForm : TestDialog {
        QWidget* plain = new QWidget(this);  // leaves every key to its parent
        int seen = 0;
        int take = 0;  // the key the form consumes
        void FormKeyUp(int& key, Qt::KeyboardModifiers) override
        {
            ++seen;
            if (key == take)
                key = 0;
        }
    };
    struct Case {
        const char* name;
        bool consumed;
        std::vector<bool> toForm;  // per send: to the form itself, else to its plain child
        int expected;
    };
    const Case cases[] = {
        {"left by the child, passed on to the form", false, {false}, 1},
        {"the same event object again, left", false, {false, false}, 2},
        {"consumed by the form", true, {false}, 1},
        {"the same event object again, consumed", true, {false, false}, 2},
        {"again to the child's parent, consumed", true, {false, true}, 2},
        {"again to the child's parent, left", false, {false, true}, 2},
    };
    for (const Case& c : cases) {
        CountingForm form;
        form.take = c.consumed ? 116 : -1;
        form.show();
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
        for (const bool toForm : c.toForm)
            QApplication::sendEvent(toForm ? static_cast<QWidget*>(&form) : form.plain, &release);
        EXPECT_EQ(form.seen, c.expected) << c.name;
    }
}

// One key release runs one command, as the application delivers it (its
// filters included): also when the form watches its own control as well, and
// when the command opens another form of the same base (whose filter joins
// the application's while the key is being delivered). Two presses are two.
TEST(SdiForm, OneKeyReleaseRunsOneCommand)
{
    struct CommandForm : TestDialog {
        bool opensForm = false;
        int commands = 0;
        int boxes = 0;
        void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override
        {
            if (key == 116) {  // F5, left to the base afterwards as the selection dialog leaves it
                ++commands;
                if (opensForm) {
                    TestDialog box(bsDialog, this);
                    QTimer::singleShot(0, &box, [&box] { box.reject(); });
                    box.exec();
                    ++boxes;
                }
            }
            TestDialog::FormKeyUp(key, shift);
        }
    };
    struct Case {
        const char* name;
        bool watchesItsControl;
        bool opensForm;
    };
    const Case cases[] = {
        {"plain", false, false},
        {"the form also watches its control", true, false},
        {"the command opens a form", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        CommandForm form;
        form.opensForm = c.opensForm;
        if (c.watchesItsControl)
            form.edit->installEventFilter(&form);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.edit->setFocus();
        QTest::keyClick(form.edit, Qt::Key_F5);
        EXPECT_EQ(form.commands, 1) << c.name;
        QTest::keyClick(form.edit, Qt::Key_F5);
        EXPECT_EQ(form.commands, 2) << c.name;
        EXPECT_EQ(form.boxes, c.opensForm ? 2 : 0) << c.name;
        EXPECT_EQ(form.LastKey(), 116) << c.name;
    }
}

// A key belongs to the window that took its press: Esc that closes a box
// above the form on its press leaves its release to the form, which must not
// close as well; the form's own Esc still closes it.
TEST(SdiForm, EscClosingAWindowAboveLeavesTheForm)
{
    TestDialog dlg(bsDialog);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Ok | QMessageBox::Cancel, &dlg);
        QTimer::singleShot(0, &box, [&box] { QTest::keyPress(&box, Qt::Key_Escape); });
        box.exec();
        EXPECT_FALSE(box.isVisible());
    }
    QTest::keyRelease(dlg.edit, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(dlg.edit, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

// The box of another program (a second start's) closes on the press of Esc and
// hands the focus back: the release that reaches the form then is not its own.
// A key pressed here afterwards is the form's again.
TEST(SdiForm, EscOfAnotherProgramsWindowLeavesTheForm)
{
    TestDialog dlg(bsDialog);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::keyRelease(dlg.edit, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(dlg.edit, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

namespace {

int focusReceivers()
{
    struct Peek : QObject {
        using QObject::receivers;
    };
    int (QObject::*count)(const char*) const = &Peek::receivers;
    return (qApp->*count)(SIGNAL(focusChanged(QWidget*,QWidget*)));
}

// The last child torn down: what still listens to focus changes then.
struct TeardownProbe : QWidget {
    explicit TeardownProbe(QWidget* parent, int& seen) : QWidget(parent), m_seen(seen) {}
    ~TeardownProbe() override { m_seen = focusReceivers(); }
    int& m_seen;
};

} // namespace

// A focus change while a form's children are torn down must not reach the
// form (or a date control) whose own destructor has already run.
TEST(SdiForm, FocusNotificationEndsBeforeTheChildrenAreTornDown)
{
    const std::function<QWidget*()> makers[] = {
        [] { return new TestDialog(bsDialog); },
        [] { return new TFenmorExDateEdit; },
    };
    for (const auto& make : makers) {
        const int before = focusReceivers();
        QWidget* w = make();
        EXPECT_GT(focusReceivers(), before);
        int atTeardown = -1;
        new TeardownProbe(w, atTeardown);
        delete w;
        EXPECT_EQ(atTeardown, before);
    }
}

TEST(SdiForm, ShowChecks)
{
    MessageRecorder rec;
    {
        QPointer<TestDialog> dlg = new TestDialog(bsDialog);
        dlg->ManualFree = false;
        dlg->InitFlg = false;
        dlg->setWindowTitle(QStringLiteral("データ選択"));
        EXPECT_EQ(dlg->CheckShowForm(istShowModal), -1);
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QStringLiteral("データ選択画面の初期化に失敗しました。\r処理を終了します。"));
        EXPECT_EQ(rec.last().DlgType, mtError);
        // The refused form closes itself through its close path and is freed.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dlg.isNull());
    }
    rec.clear();
    {
        TestDialog dlg(bsDialog);
        int asked = 0;
        MenuControlProc = [&](int cmd, const QString&) { ++asked; return cmd == 10 ? 1 : 0; };
        EXPECT_EQ(dlg.CheckShowForm(istShow), 1);  // modeless shows are not refused
        EXPECT_EQ(dlg.CheckShowForm(istShowModal), -1);
        EXPECT_EQ(rec.count(), 1);
        dlg.MultiShow = true;
        EXPECT_EQ(dlg.CheckShowForm(istShowModal), 1);
        MenuControlProc = nullptr;
        EXPECT_GT(asked, 0);
        dlg.CreateCancelFlg = true;
        EXPECT_EQ(dlg.CheckShowForm(istShow), -1);
        EXPECT_EQ(rec.count(), 1);  // a cancelled creation shows nothing
    }
}

TEST(SdiForm, HintAndRightButton)
{
    TestDialog dlg(bsDialog);
    auto* hint = new QLabel(&dlg);
    dlg.HintObject = hint;
    dlg.edit->setToolTip(QStringLiteral("氏名|氏名を入力します。"));
    dlg.SetHint(dlg.edit, hint);
    EXPECT_EQ(hint->text(), QStringLiteral("氏名を入力します。"));
    dlg.ok->setToolTip(QString());
    dlg.SetHint(dlg.ok, hint);
    EXPECT_EQ(hint->text(), QStringLiteral("氏名を入力します。"));  // an empty hint keeps the panel

    dlg.show();
    QWidget other;
    other.show();
    int presses = 0;
    struct Counter : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*n;
            return false;
        }
    } counter;
    counter.n = &presses;
    dlg.edit->installEventFilter(&counter);
    other.installEventFilter(&counter);
    QTest::mousePress(dlg.edit, Qt::RightButton);
    EXPECT_EQ(presses, 0);  // filtered before the control sees it
    QTest::mousePress(&other, Qt::RightButton);
    EXPECT_EQ(presses, 1);  // other windows are not touched
    dlg.MouseRButtonEnable = true;
    QTest::mousePress(dlg.edit, Qt::RightButton);
    EXPECT_EQ(presses, 2);
}

// The size of a form is remembered per operator across two runs.
// A hint shown in a plain-text box must leave it as QPlainTextEdit::setPlainText
// does: same text and format, cursor and view at the start, nothing to undo.
TEST(SdiForm, PlainTextHintMatchesSetPlainText)
{
    const QString longHint = QStringLiteral("案内|一行目の説明です。\r\n二行目は少し長い説明で、折り返して表示されるほどの長さにします。"
                                            "\r\n三行目\r\n四行目\r\n五行目\r\n六行目");
    const QString shortHint = QStringLiteral("案内|短い説明。");
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold current format" : "default format");
        TestDialog dlg(bsSizeable);
        dlg.resize(420, 200);
        auto* byQt = new QPlainTextEdit(&dlg);
        auto* byHint = new QPlainTextEdit(&dlg);
        for (QPlainTextEdit* e : {byQt, byHint}) {
            e->setReadOnly(true);
            e->setFixedSize(200, 72);
            if (bold) {
                QTextCharFormat f;
                f.setFontWeight(QFont::Bold);
                e->setCurrentCharFormat(f);
            }
        }
        byQt->move(0, 100);
        byHint->move(210, 100);
        dlg.show();
        for (const QString& h : {longHint, longHint, shortHint, longHint}) {
            // The operator may have scrolled the box since the last hint.
            byQt->verticalScrollBar()->setValue(byQt->verticalScrollBar()->maximum());
            byHint->verticalScrollBar()->setValue(byHint->verticalScrollBar()->maximum());
            dlg.edit->setToolTip(h);
            byQt->setPlainText(fnHintLongPart(h));
            dlg.SetHint(dlg.edit, byHint);
            EXPECT_EQ(byHint->toPlainText(), byQt->toPlainText());
            EXPECT_EQ(byHint->textCursor().position(), 0);
            EXPECT_FALSE(byHint->textCursor().hasSelection());
            EXPECT_EQ(byHint->textCursor().charFormat().fontWeight(), byQt->textCursor().charFormat().fontWeight());
            EXPECT_FALSE(byHint->document()->isModified());
            EXPECT_FALSE(byHint->document()->isUndoAvailable());
            EXPECT_EQ(byHint->verticalScrollBar()->maximum(), byQt->verticalScrollBar()->maximum());
            EXPECT_EQ(byHint->verticalScrollBar()->value(), byQt->verticalScrollBar()->value());
            EXPECT_EQ(byHint->grab().toImage(), byQt->grab().toImage());
        }
        EXPECT_GT(byHint->verticalScrollBar()->maximum(), 0);  // the long hint scrolls
    }
}

TEST(SdiDatabase, FormSizePerOperator)
{
    MessageRecorder rec;
    TempDatabase sys(platform::DbKind::System);
    TAccDbLink link;
    link.IBDatabaseDEF = &sys.Database();
    link.IBTransactionDEF = &sys.Transaction();
    TAccDbLinkScope scope(link);
    const nvtest::ScopedRestore operatorCode(SystemDef.OPCODE, 10001);
    {
        TestDialog form(bsSizeable);
        form.HistAdd = false;
        form.show();
        // The default size, within the screen (the offscreen screen is small).
        const QSize def = QSize(1002, 642).boundedTo(form.maximumSize());
        EXPECT_EQ(form.size(), def);
        EXPECT_EQ(sys.ScalarInt("SELECT FMWIDTH FROM FORMRSIZE WHERE OPCODE=10001 AND FMNAME='TestDialog'"), def.width());
        form.resize(720, 480);
        form.move(30, 40);
        form.close();
    }
    EXPECT_EQ(sys.ScalarInt("SELECT FMHEIGHT FROM FORMRSIZE WHERE OPCODE=10001 AND FMNAME='TestDialog'"), 480);
    {
        TestDialog form(bsSizeable);
        form.HistAdd = false;
        form.show();
        EXPECT_EQ(form.size(), QSize(720, 480));
        EXPECT_EQ(form.pos(), QPoint(30, 40));
        form.close();
    }
    SystemDef.OPCODE = 10002;
    {
        TestDialog form(bsSizeable);
        form.HistAdd = false;
        form.show();
        EXPECT_EQ(form.size(), QSize(1002, 642).boundedTo(form.maximumSize()));  // another operator starts from the default
        form.SetInitFormSize(5, 5, 800, 600, true);  // a reset replaces the row, never a second one
        form.close();
    }
    EXPECT_EQ(sys.Count("FORMRSIZE", "WHERE OPCODE=10002"), 1);
    EXPECT_EQ(sys.ScalarInt("SELECT FMWIDTH FROM FORMRSIZE WHERE OPCODE=10002"), 800);

    // Maximised, with no main form to measure: the area the form filled is stored.
    SystemDef.OPCODE = 10003;
    const nvtest::ScopedRestore frame(SystemDef.FlameHeight, 4);
    QSize area;
    {
        TestDialog form(bsSizeable);
        form.HistAdd = false;
        form.show();
        form.showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(form.isMaximized());
        area = form.size();
        form.close();
    }
    ASSERT_GT(area.width(), 0);
    EXPECT_EQ(sys.ScalarInt("SELECT FMWIDTH FROM FORMRSIZE WHERE OPCODE=10003"), area.width());
    EXPECT_EQ(sys.ScalarInt("SELECT FMHEIGHT FROM FORMRSIZE WHERE OPCODE=10003"), area.height());
    EXPECT_EQ(sys.ScalarInt("SELECT FMTOP + FMLEFT FROM FORMRSIZE WHERE OPCODE=10003"), 0);
    EXPECT_EQ(rec.count(), 0);
}

TEST(SdiDatabase, HistoryAndSettings)
{
    MessageRecorder rec;
    TempDatabase data(platform::DbKind::DataSet);
    TAccDbLink link;
    link.IBDatabaseDAT = &data.Database();
    link.IBTransactionDAT = &data.Transaction();
    TAccDbLinkScope scope(link);
    const nvtest::ScopedRestore operatorCode(SystemDef.OPCODE, 10001);
    {
        TestDialog form(bsSizeable);
        form.FormSize = false;
        form.setWindowTitle(QStringLiteral("仕訳入力"));
        form.show();
        EXPECT_EQ(data.Count("OPINF", "WHERE JOBNAME='仕訳入力'"), 1);
        form.hide();
        form.show();  // a second show writes no second row
        EXPECT_EQ(data.Count("OPINF"), 1);
        form.close();
        EXPECT_EQ(data.Count("OPINF"), 0);
        EXPECT_EQ(data.ScalarText("SELECT STATE FROM OPINF_LOG"), QStringLiteral("正常終了"));

        data.Insert("ACCREG", {{"AGROUP", "G1"}, {"ACODE", "K1"}, {"ATYPE", "整数"}, {"ATEXT", "5"}});
        form.SetRegGroup(QStringLiteral("G1"));
        data.Exec("UPDATE ACCREG SET ATEXT='7' WHERE ACODE='K1'");
        EXPECT_EQ(form.fnGetAccReg("G1", "K1", "整数", "0").toInt(), 5);  // from the cache
        EXPECT_EQ(form.fnGetAccReg("G1", "K2", "論理", "TRUE").toBool(), true);  // inserted with the default
        EXPECT_EQ(data.ScalarText("SELECT ATEXT FROM ACCREG WHERE ACODE='K2'"), QStringLiteral("TRUE"));
        EXPECT_EQ(form.fnGetAccReg("G1", "K1", "不明", "0").toString(), QStringLiteral("Data Type Error"));
        form.pcPutAccReg("G1", "K9", "整数", 3);  // a missing key stays missing
        EXPECT_EQ(data.Count("ACCREG", "WHERE ACODE='K9'"), 0);
        EXPECT_EQ(form.fnGetSisetuItem("01", "G", "F", "金額", QVariant::fromValue(Currency::fromInt(1200))).value<Currency>(),
                  Currency::fromInt(1200));
        form.pcPutSisetuItem("01", "G", "F", "金額", QVariant::fromValue(Currency::fromInt(300)));
        EXPECT_EQ(form.fnGetSisetuItem("01", "G", "F", "金額", QString()).value<Currency>(), Currency::fromInt(300));
        data.Insert("ACCDEF2", {{"KCODE", "A1"}, {"KNAME", "名称"}});
        EXPECT_EQ(form.fnGetSysKCODE(QStringLiteral("名称")), QStringLiteral("A1"));
        EXPECT_EQ(form.fnGetSysKNAME(QStringLiteral("A1")), QStringLiteral("名称"));
    }
    EXPECT_EQ(rec.count(), 0);
}

// The history row cannot be written at the first show (a computer name no
// one cut to the column's width): the failure goes to the database error
// path and the dialog runs and closes as usual; nothing leaves exec().
TEST(SdiDatabase, AFailedHistoryWriteAtShowStaysInTheDialog)
{
    MessageRecorder rec;
    TempDatabase data(platform::DbKind::DataSet);
    TAccDbLink link;
    link.IBDatabaseDAT = &data.Database();
    link.IBTransactionDAT = &data.Transaction();
    TAccDbLinkScope scope(link);
    const nvtest::ScopedRestore operatorCode(SystemDef.OPCODE, 10001);
    const nvtest::ScopedRestore pcName(SystemDef.PCNAME, QString(64, u'h'));
    TestDialog form(bsSizeable);
    form.FormSize = false;
    form.setWindowTitle(QStringLiteral("仕訳入力"));
    bool shown = false;
    QTimer::singleShot(0, &form, [&] {
        shown = form.isVisible();
        form.done(mrOk);
    });
    int result = -1;
    EXPECT_NO_THROW(result = form.exec());
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(data.Count("OPINF"), 0);
    EXPECT_EQ(data.Count("OPINF_LOG"), 0);
}

TEST(SdiDatabase, RememberedValuesKeepOtherRows)
{
    MessageRecorder rec;
    TempDatabase sys(platform::DbKind::System);
    TAccDbLink link;
    link.IBDatabaseDEF = &sys.Database();
    link.IBTransactionDEF = &sys.Transaction();
    TAccDbLinkScope scope(link);
    sys.Insert("STYLECOLOR", {{"OPCODE", 1}, {"STYLENAME", "GRID"}, {"SSTR", "colours"}});
    sys.Insert("STYLECOLOR", {{"OPCODE", 2}, {"STYLENAME", "020-X"}, {"SSTR", "other operator"}});

    TGamenKeyValue kv;
    EXPECT_EQ(kv.ValueFukugen(QStringLiteral("dlg")), QString());  // operator 0: nothing read
    kv.SetOPCODE(1);
    const QString longName(50, QLatin1Char('n'));
    kv.ValueHozon(longName, QStringLiteral("　 ") + QString(1500, QLatin1Char('v')));
    EXPECT_EQ(kv.RecordID().size(), 40);
    EXPECT_EQ(kv.ItemValue().size(), 1024);
    EXPECT_EQ(kv.ValueFukugen(longName), QString(1024, QLatin1Char('v')));
    kv.ValueHozon(QStringLiteral("dlg"), QStringLiteral("前回値"));
    kv.ValueHozon(QStringLiteral("dlg"), QStringLiteral("今回値"));
    EXPECT_EQ(kv.ValueFukugen(QStringLiteral("DLG")), QStringLiteral("今回値"));

    kv.ClearRecord();
    EXPECT_EQ(sys.Count("STYLECOLOR", "WHERE OPCODE=1 AND STYLENAME STARTING WITH '020-'"), 0);
    EXPECT_EQ(sys.Count("STYLECOLOR"), 2);  // colour styles and other operators stay
    EXPECT_EQ(rec.count(), 0);
}

TEST(SdiForm, AuditedDatesAreRefusedWithTheTextOfTheOperation)
{
    MessageRecorder rec;
    nvtest::ScopedRestore acc(AccInf);
    nvtest::ScopedRestore sys(SystemDef);
    AccInf.KANSA_LOCK = 1;
    AccInf.KANSA_DATE = TDateTime::encodeDate(2024, 7, 1);
    AccInf.KANSA_FIXDATE = TDateTime::encodeDate(2024, 6, 30);
    AccInf.KANSA_FIXKessanSiwake = false;
    SystemDef.OPAccount = false;
    SystemDef.OPLevel = 1;
    SystemDef.NengoSwitch = 0;
    TestDialog dlg;
    const TDateTime fixed = AccInf.KANSA_FIXDATE;
    const TDateTime after = TDateTime::encodeDate(2024, 7, 1);

    struct Case {
        int procType;
        const char* text;
    };
    for (const Case& c : {Case{0, "2024/06/30以前の日付は監査処理が終了しているため、入力が禁止されています。"},
                          Case{1, "この仕訳は監査処理が終了しているため、修正は禁止されています。"},
                          Case{2, "この仕訳は監査処理が終了しているため、削除は禁止されています。"},
                          Case{3, "この仕訳は監査処理が終了しているため、削除取消は禁止されています。"},
                          Case{4, "2024/06/30以前の日付は監査処理が終了しているため、転送が禁止されています。"},
                          Case{5, "2024/06/30以前の日付は監査処理が終了しているため、削除は禁止されています。"},
                          Case{6, "2024/06/30以前の日付は監査処理が終了しているため、作成が禁止されています。"}}) {
        SCOPED_TRACE(c.procType);
        rec.clear();
        EXPECT_EQ(dlg.IsKansaZumiHizuke(c.procType, fixed, 0, 1), 1);
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QString::fromUtf8(c.text));
        EXPECT_EQ(rec.last().DlgType, mtWarning);
    }
    rec.clear();
    // Another kind refuses without a word; no message without AShowMessage;
    // a settlement entry on the fixed date and a later date are free.
    EXPECT_EQ(dlg.IsKansaZumiHizuke(7, fixed, 0, 1), 1);
    EXPECT_EQ(dlg.IsKansaZumiHizuke(0, fixed, 0, 0), 1);
    EXPECT_EQ(dlg.IsKansaZumiHizuke(0, fixed, 1, 1), 0);
    EXPECT_EQ(dlg.IsKansaZumiHizuke(0, after, 0, 1), 0);
    EXPECT_EQ(rec.count(), 0);
    // With the era display on the date is written in the era calendar.
    SystemDef.NengoSwitch = 1;
    SetGengoTable();
    EXPECT_EQ(dlg.IsKansaZumiHizuke(0, fixed, 0, 1), 1);
    ASSERT_EQ(rec.count(), 1);
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("令和"))) << rec.last().Text.toStdString();
}

// The operator's grid colours reach a grid of the form at its first show, and the
// design colours stay for a form shown before the operator's settings were read
// and for settings whose colours were never set.
TEST(SdiForm, OperatorGridColoursReachTheFormsGrids)
{
    nvtest::ScopedRestore sys(SystemDef);
    auto pixels = [](bool settingsRead, bool coloursSet = true) {
        SystemDef.ColHeaderGradColor1 = settingsRead ? 0xFFFFFF : 0;
        SystemDef.ColHeaderColor = coloursSet ? 0x0000FF : 0;  // colour values hold blue, green, red
        SystemDef.ClientColor = 0;
        SystemDef.ClientColor1 = coloursSet ? 0x00FF00 : 0;
        SystemDef.ClientColor2 = coloursSet ? 0xFF0000 : 0;
        SystemDef.ActiveColor = 0x00FFFF;
        TestDialog dlg(bsDialog);
        dlg.resize(400, 300);
        QStandardItemModel model(4, 2);
        model.setHorizontalHeaderLabels({QString(), QString()});
        auto* view = new QTableView(&dlg);
        view->setModel(&model);
        view->setGeometry(10, 90, 300, 180);
        pcInitCxGridView(view, false, 1, true);
        dlg.SetGridViewStyles(view, 1);
        dlg.show();
        QApplication::processEvents();
        const QImage img = view->grab().toImage();
        const int top = view->horizontalHeader()->height();
        const int row = view->rowHeight(0);
        struct Seen {
            QColor Row0, Row1, Header, Selection;
        };
        return Seen{img.pixelColor(view->columnViewportPosition(1) + 20, top + row / 2),
                    img.pixelColor(view->columnViewportPosition(1) + 20, top + row + row / 2),
                    img.pixelColor(view->columnViewportPosition(1) + 20, top / 2),
                    view->palette().color(QPalette::Active, QPalette::Highlight)};
    };
    const auto op = pixels(true);
    EXPECT_EQ(op.Row0, QColor(0, 255, 0));      // odd-row colour on the records of even index
    EXPECT_EQ(op.Row1, QColor(0, 0, 255));      // even-row colour on the others
    EXPECT_EQ(op.Header, QColor(255, 0, 0));
    EXPECT_EQ(op.Selection, QColor(255, 255, 0));
    const auto design = pixels(false);
    EXPECT_EQ(design.Row0, QColor(Qt::white));
    EXPECT_EQ(design.Header, QColor(185, 221, 251));
    // A settings row made with the table's defaults (every list colour 0)
    // never had colours set: the design colours stay, not black lists.
    const auto unset = pixels(true, false);
    EXPECT_EQ(unset.Row0, QColor(Qt::white));
    EXPECT_EQ(unset.Header, QColor(185, 221, 251));
}

// At its first show the form drops the input still queued for it, and with right
// clicks let through its edits and memos open no context menu of their own.
TEST(SdiForm, FirstShowDropsQueuedInputAndEditsOpenNoMenu)
{
    TestDialog dlg(bsDialog);
    int presses = 0;
    struct Counter : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*n;
            return false;
        }
    } counter;
    counter.n = &presses;
    dlg.installEventFilter(&counter);
    QCoreApplication::postEvent(&dlg, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    dlg.MouseRButtonEnable = true;
    auto* memo = new QPlainTextEdit(&dlg);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(presses, 0);

    for (QWidget* w : {static_cast<QWidget*>(dlg.edit), memo->viewport()}) {
        QWidget* popup = nullptr;
        QTimer::singleShot(0, [&] {
            popup = QApplication::activePopupWidget();
            if (popup)
                popup->close();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &menu);
        QApplication::processEvents();
        EXPECT_EQ(popup, nullptr) << w->metaObject()->className();
    }
}

// The operator's larger font scales a grid's rows and its fixed header at first show.
TEST(SdiForm, ZoomScalesGridRowsAndHeader)
{
    nvtest::ScopedRestore sys(SystemDef);
    SystemDef.DefaultFont = QFont(QStringLiteral("Noto Sans CJK JP"));
    SystemDef.DefaultFont.setPixelSize(12);
    SystemDef.NowFont = SystemDef.DefaultFont;
    SystemDef.NowFont.setPixelSize(18);  // 1.5 times the default
    TestDialog dlg(bsDialog);
    QStandardItemModel model(3, 2);
    auto* view = new QTableView(&dlg);
    view->setModel(&model);
    pcInitCxGridView(view, false, 1, true);  // rows and header 24 high
    dlg.show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(dlg.ZoomRaito, 1.5);
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 36);
    EXPECT_EQ(view->horizontalHeader()->height(), 36);

    // A grid sized again: columns always, row and header heights only with ADefValueChange 1.
    const int column = view->horizontalHeader()->sectionSize(0);
    dlg.ResetSizeGridUIControl(view, 0);
    QApplication::processEvents();
    EXPECT_EQ(view->horizontalHeader()->sectionSize(0), static_cast<int>(column * 1.5));
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 36);
    EXPECT_EQ(view->horizontalHeader()->height(), 36);
    dlg.ResetSizeGridUIControl(view, 1);
    QApplication::processEvents();
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 54);
    EXPECT_EQ(view->horizontalHeader()->height(), 54);
}

TEST(SdiForm, ToolTipsFollowTheOperatorsSetting)
{
    nvtest::ScopedRestore sys(SystemDef);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    for (const int setting : {0, 1}) {
        SystemDef.ShowHint = setting;
        TestDialog dlg(bsDialog);
        EXPECT_EQ(dlg.ShowHint, setting != 0);
        dlg.edit->setToolTip(QStringLiteral("氏名を入力します。"));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        auto hover = [](QWidget* w) {
            QToolTip::hideText();
            const QPoint at(5, 5);
            QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &help);
            const bool shown = QToolTip::isVisible();
            QToolTip::hideText();
            return shown;
        };
        EXPECT_EQ(hover(dlg.edit), setting != 0) << setting;
        // A control made after the first show follows the form.
        auto* later = new QPushButton(QStringLiteral("後"), &dlg);
        later->setToolTip(QStringLiteral("後から作った部品"));
        later->show();
        EXPECT_EQ(hover(later), setting != 0) << setting;
    }
}

TEST(SdiForm, ToolTipShowsTheShortPartOfAHint)
{
    nvtest::ScopedRestore sys(SystemDef);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    SystemDef.ShowHint = 1;
    TestDialog dlg(bsDialog);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    struct Case { const char* hint; const char* tip; };
    const Case cases[] = {
        {"内容を登録して画面を閉じます。|内容を登録して画面を閉じます。", "内容を登録して画面を閉じます。"},
        {"伏字にせず入力します。|チェックを入れると伏字にしません。", "伏字にせず入力します。"},
        {"氏名を入力します。", "氏名を入力します。"},
        {"|長い説明だけの部品", ""},
    };
    for (const auto& c : cases) {
        dlg.edit->setToolTip(QString::fromUtf8(c.hint));
        QToolTip::hideText();
        ASSERT_TRUE(nvtest::waitUntil([] { return !QToolTip::isVisible(); }));
        const QPoint at(5, 5);
        QHelpEvent help(QEvent::ToolTip, at, dlg.edit->mapToGlobal(at));
        QApplication::sendEvent(dlg.edit, &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), QString::fromUtf8(c.tip)) << c.hint;
        QToolTip::hideText();
    }
}

TEST(SdiForm, LayoutAdjustmentShiftsControlsAndNarrowsTheLeftPanel)
{
    const nvtest::ScopedRestore chosei(SystemDef.ChoseiPixcel, 8);
    TestDialog dlg(bsSizeable);
    dlg.resize(600, 400);
    auto* left = new QFrame(&dlg);
    left->setGeometry(0, 0, 120, 400);
    auto* inLeft = new QPushButton(left);
    inLeft->setGeometry(5, 5, 50, 20);
    auto* second = new QFrame(&dlg);        // docked after the first
    second->setGeometry(120, 0, 80, 400);
    auto* loose = new QFrame(&dlg);         // not docked: moves as any control
    loose->setGeometry(210, 10, 100, 100);
    auto* exempt = new QFrame(&dlg);
    exempt->setObjectName(QStringLiteral("pnlChoseiNasi"));
    exempt->setGeometry(320, 10, 200, 100);
    auto* inner = new QFrame(exempt);
    inner->setGeometry(10, 10, 150, 60);
    auto* kept = new QPushButton(inner);
    kept->setGeometry(30, 10, 50, 20);
    dlg.ResetSizeContainer();
    EXPECT_EQ(left->geometry(), QRect(0, 0, 112, 400));
    EXPECT_EQ(inLeft->pos(), QPoint(0, 5));
    EXPECT_EQ(second->geometry(), QRect(120, 0, 80, 400));
    EXPECT_EQ(loose->geometry(), QRect(202, 10, 100, 100));
    EXPECT_EQ(exempt->pos(), QPoint(312, 10));
    EXPECT_EQ(kept->pos(), QPoint(30, 10));
    EXPECT_EQ(dlg.edit->pos(), QPoint(2, 10));

    // A dialog-style form, or no adjustment width, changes nothing.
    SystemDef.ChoseiPixcel = 0;
    dlg.ResetSizeContainer();
    EXPECT_EQ(left->geometry(), QRect(0, 0, 112, 400));
    EXPECT_EQ(dlg.edit->pos(), QPoint(2, 10));
}
