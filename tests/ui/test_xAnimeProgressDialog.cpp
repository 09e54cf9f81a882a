// The animated progress window: layout, modeless run over a disabled parent,
// input kept away from other windows, cancel, the modal run with its exception,
// animations and the monotonic wait.

#include "DialogTestUtil.h"
#include "ui/xAnimeProgressDialog.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

TEST(AnimeProgressRules, Layout)
{
    struct Case {
        TxLabelPosition pos;
        bool button;
        QRect anim, label, btn;
    };
    const Case cases[] = {
        {xlpRight, true, {20, 16, 32, 32}, {60, 24, 300, 15}, {152, 67, 76, 23}},
        {xlpBottom, true, {20, 16, 32, 32}, {20, 52, 300, 15}, {152, 67, 76, 23}},
        // Without the button the parts are centred around half the client height.
        {xlpRight, false, {20, 30, 32, 32}, {60, 42, 300, 15}, {}},
        {xlpBottom, false, {20, 30, 32, 32}, {20, 70, 300, 15}, {}},
    };
    for (const Case& c : cases) {
        const TAnimeProgressLayout l = fnAnimeProgressLayout(c.pos, c.button, 100, 15);
        EXPECT_EQ(l.Animation, c.anim) << int(c.pos) << c.button;
        EXPECT_EQ(l.Label, c.label) << int(c.pos) << c.button;
        EXPECT_EQ(l.Button, c.btn) << int(c.pos) << c.button;
    }
    EXPECT_EQ(fnAnimeProgressLayout(xlpRight, false, 101, 15).Animation.top(), 30);

    QPoint at;
    ASSERT_TRUE(fnAnimeProgressOverParent(QRect(100, 50, 801, 600), QSize(380, 100), at));
    EXPECT_EQ(at, QPoint(100 + 210, 50 + 250));
    ASSERT_TRUE(fnAnimeProgressOverParent(QRect(10, 10, 200, 50), QSize(380, 100), at));
    EXPECT_EQ(at, QPoint(10 - 90, 10 - 25));
    EXPECT_FALSE(fnAnimeProgressOverParent(QRect(40, 40, 0, 0), QSize(380, 100), at));
}

TEST(AnimeProgressRules, WaitUsesTheMonotonicClock)
{
    QElapsedTimer t;
    t.start();
    pcAnimeProgressWait(30);
    EXPECT_GE(t.elapsed(), 30);
    EXPECT_LT(t.elapsed(), nvtest::kHangGuardMs);  // it ends
}

namespace {

struct ParentForm : ::testing::Test {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> other = std::make_unique<QWidget>();
    QLineEdit* edit = new QLineEdit(form.get());
    QLineEdit* otherEdit = new QLineEdit(other.get());
    TxAnimeProgressDialog dlg;

    void SetUp() override
    {
        form->setObjectName(QStringLiteral("frmExport"));
        form->setGeometry(100, 100, 600, 400);
        other->setGeometry(800, 100, 300, 200);
        form->show();
        other->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
};

} // namespace

TEST_F(ParentForm, ModelessRunDisablesTheParentAndBlocksOtherInput)
{
    dlg.SetCaption(QStringLiteral("データの書き出し"));
    dlg.SetInfoLabel(QStringLiteral("準備中..."));
    dlg.SetCommonAVI(aviCopyFiles);
    EXPECT_EQ(dlg.Form(), nullptr);
    dlg.Execute(form.get());
    ASSERT_NE(dlg.Form(), nullptr);
    EXPECT_TRUE(dlg.Showing());
    EXPECT_EQ(dlg.ParentHandle(), form->winId());
    EXPECT_NE(dlg.Handle(), WId(0));
    EXPECT_TRUE(dlg.Form()->isVisible());
    EXPECT_EQ(dlg.Form()->windowTitle(), QStringLiteral("データの書き出し"));
    EXPECT_EQ(dlg.Form()->size(), QSize(380, 100));
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(dlg.AnimeActive());
    EXPECT_EQ(dlg.Label()->text(), QStringLiteral("準備中..."));

    // Whatever processes events meanwhile, keys and clicks reach no other window.
    QTest::keyClicks(otherEdit, QStringLiteral("abc"));
    QTest::mouseClick(otherEdit, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(otherEdit->text(), QString());

    dlg.SetInfoLabel(QStringLiteral("勘定科目を書き出しています（12/340）"));
    EXPECT_EQ(dlg.Label()->text(), QStringLiteral("勘定科目を書き出しています（12/340）"));
    savePicture(dlg.Form(), QStringLiteral("animeprogress-cancel"));

    ASSERT_NE(dlg.CancelButton(), nullptr);
    EXPECT_FALSE(dlg.Cancel());
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.Cancel());
    EXPECT_TRUE(dlg.Cancel());  // stays until cleared
    dlg.CancelClear();
    EXPECT_FALSE(dlg.Cancel());

    dlg.Hide();
    EXPECT_FALSE(dlg.Showing());
    EXPECT_EQ(dlg.Form(), nullptr);
    EXPECT_EQ(dlg.Handle(), WId(0));
    EXPECT_FALSE(dlg.AnimeActive());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(dlg.ParentHandle(), form->winId());
    QTest::keyClicks(otherEdit, QStringLiteral("ok"));
    EXPECT_EQ(otherEdit->text(), QStringLiteral("ok"));
}

TEST_F(ParentForm, SenderWithoutNameUsesTheCallersHandle)
{
    QWidget anonymous;
    dlg.SetParentHandle(0);
    dlg.SetCancelBtnShow(false);
    dlg.SetLabelPosition(xlpBottom);
    dlg.Execute(&anonymous);
    EXPECT_EQ(dlg.ParentHandle(), WId(0));
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(dlg.CancelButton(), nullptr);
    EXPECT_EQ(dlg.Animation()->geometry(), QRect(20, 30, 32, 32));
    EXPECT_EQ(dlg.Label()->y(), 70);
    dlg.SetCommonAVI(aviFindFolder);
    dlg.SetInfoLabel(QStringLiteral("データフォルダを検索しています…"));
    savePicture(dlg.Form(), QStringLiteral("animeprogress-bottom"));
    EXPECT_FALSE(dlg.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    dlg.Hide();

    // An invalid handle is ignored; the caller's valid one is honoured.
    dlg.SetParentHandle(WId(0x7fff1234));
    dlg.Execute(nullptr);
    EXPECT_EQ(dlg.ParentHandle(), WId(0));
    dlg.Hide();
    dlg.SetParentHandle(form->winId());
    dlg.Execute(&anonymous);
    EXPECT_FALSE(form->isEnabled());
    dlg.Hide();
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(ParentForm, ModalRunCarriesTheWorkAndItsException)
{
    int closes = 0;
    dlg.OnClose = [&](QObject* s) {
        EXPECT_EQ(s, &dlg);
        ++closes;
    };
    QObject* sender = nullptr;
    bool modal = false;
    dlg.OnShow = [&](QObject* s) {
        sender = s;
        modal = QApplication::activeModalWidget() == s;
        dlg.SetInfoLabel(QStringLiteral("集計中"));
    };
    dlg.Execute(form.get());
    EXPECT_EQ(sender != nullptr, true);
    EXPECT_TRUE(modal);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(dlg.Form(), nullptr);   // freed after the modal run
    EXPECT_TRUE(dlg.Showing());       // until Hide
    EXPECT_TRUE(form->isEnabled());
    dlg.Hide();

    dlg.OnShow = [](QObject*) { throw std::runtime_error("書き出しに失敗"); };
    EXPECT_THROW(dlg.Execute(form.get()), std::runtime_error);
    EXPECT_EQ(dlg.Form(), nullptr);
    EXPECT_EQ(closes, 2);
}

namespace {

// Counts the paints of the progress window and its parts.
class ProgressPaints : public QObject {
public:
    ProgressPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w && w->window()->objectName() == QStringLiteral("xProgressForm"))
            ++Count;
        return false;
    }
};

} // namespace

// The caller's work often keeps the interface thread busy right after the
// window is shown: the window is on the screen and painted before Execute
// (or the modal run's work) goes on, not left an empty frame until the end.
TEST_F(ParentForm, WindowIsPaintedBeforeTheWorkGoesOn)
{
    ProgressPaints paints;
    dlg.SetCaption(QStringLiteral("更新中"));
    dlg.SetInfoLabel(QStringLiteral("データリストの更新中…"));
    dlg.Execute(form.get());
    ASSERT_NE(dlg.Form(), nullptr);
    EXPECT_TRUE(dlg.Form()->windowHandle()->isExposed());
    EXPECT_GT(paints.Count, 0);
    dlg.Hide();

    // Without a parent, placed over another window.
    paints.Count = 0;
    dlg.SetParentHandle(0);
    dlg.SetPlaceOver(form.get());
    dlg.Execute(nullptr);
    ASSERT_NE(dlg.Form(), nullptr);
    EXPECT_GT(paints.Count, 0);
    dlg.Hide();

    // The modal run: the work starts on a painted window.
    paints.Count = 0;
    int seen = -1;
    dlg.OnShow = [&](QObject*) { seen = paints.Count; };
    dlg.Execute(form.get());
    EXPECT_GT(seen, 0);
    dlg.Hide();
}

// The title bar holds the caption and the program's name after it, with room
// for the frame's buttons: a long caption widens the window instead of being
// cut; a short one keeps the usual width.
TEST_F(ParentForm, WindowIsWideEnoughForItsTitle)
{
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("所得税のSorvel from Fenmor財務"));
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    int usual = 0;
    for (const QString& caption : {QStringLiteral("共有データ受信中"), QStringLiteral("中")}) {
        dlg.SetCaption(caption);
        dlg.Execute(form.get());
        ASSERT_NE(dlg.Form(), nullptr);
        const QString title = caption + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
        EXPECT_GE(dlg.Form()->width(), metrics.horizontalAdvance(title) + 3 * 20) << caption.toStdString();
        usual = dlg.Form()->width();
        dlg.Hide();
    }
    QGuiApplication::setApplicationDisplayName(QString());
    dlg.SetCaption(QStringLiteral("中"));
    dlg.Execute(form.get());
    ASSERT_NE(dlg.Form(), nullptr);
    EXPECT_LE(dlg.Form()->width(), usual);
    dlg.Hide();
    QGuiApplication::setApplicationDisplayName(saved);
}

TEST(AnimeProgressAnimation, FramesFollowTheTimeAndFilesAreChecked)
{
    TxAnimate a;
    a.resize(32, 32);
    a.setCommonAVI(aviFindFile);
    EXPECT_TRUE(a.HasAnimation());
    EXPECT_EQ(a.Frame(), 0);
    a.setActive(true);
    pcAnimeProgressWait(250);
    // No event was processed, yet the frame has moved on.
    EXPECT_GE(a.Frame(), 2);
    a.setActive(false);
    const int stopped = a.Frame();
    pcAnimeProgressWait(120);
    EXPECT_EQ(a.Frame(), stopped);
    // Each standard kind draws something.
    for (TCommonAVI k : {aviFindFolder, aviFindComputer, aviCopyFile, aviRecycleFile, aviEmptyRecycle, aviDeleteFile}) {
        a.setCommonAVI(k);
        QImage img = a.grab().toImage();
        const QRgb bg = img.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x)
                drawn = img.pixel(x, y) != bg;
        EXPECT_TRUE(drawn) << int(k);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(a.setFileName(dir.filePath(QStringLiteral("missing.avi"))));
    EXPECT_EQ(a.FileName(), QString());

    TxAnimeProgressDialog dlg;
    dlg.SetAviFile(dir.filePath(QStringLiteral("missing.avi")));
    dlg.SetCancelBtnShow(false);
    dlg.Execute(nullptr);
    EXPECT_EQ(dlg.AviFile(), QString());  // dropped silently
    EXPECT_FALSE(dlg.AnimeActive());      // nothing to play
    dlg.Hide();
}
