// Long steps on a worker thread: the progress window is painted while the work
// runs, other windows take no input, dialogs the work opens do, results,
// exceptions and texts come back to the UI thread.

#include "common/uAccMessage.h"
#include "CrashHarness.h"
#include "MessageRecorder.h"
#include "ui/xAnimeProgressDialog.h"
#include "ui/xBackgroundWork.h"
#include "ui/z5MessageDlg2.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QDeadlineTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QWidget* progressForm()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("xProgressForm") && w->isVisible())
            return w;
    }
    return nullptr;
}

// Waits on the worker until the UI thread sets flag (bounded, so a fault cannot
// hang the suite).
void waitFor(const std::atomic<bool>& flag)
{
    const QDeadlineTimer guard(nvtest::kHangGuardMs);
    while (!flag && !guard.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Runs act on the UI thread once probe finds what it needs (polled every 20 ms).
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

// The transient parent of the window of a background run, read on the UI
// thread once the window is up; the work lasts until it has been read.
QWindow* transientOfBackgroundRun(QWidget* sender)
{
    QWindow* t = nullptr;
    std::atomic<bool> looked{false};
    whenReady([] { return progressForm() != nullptr; },
              [&] {
                  QWidget* w = progressForm();
                  t = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
                  looked = true;
              });
    fnRunWithProgress(sender, QStringLiteral("更新中"), [&looked] { waitFor(looked); });
    return t;
}

// Dark pixels in a rectangle of a picture: drawn text.
int darkPixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            if (qGray(img.pixel(x, y)) < 110)
                ++n;
    return n;
}

struct Owner : ::testing::Test {
    QWidget form;
    QLineEdit* edit = new QLineEdit(&form);
    // A dialog the test could not answer is closed after a while, so a fault
    // fails the test instead of hanging it.
    QTimer watchdog;
    bool watchdogFired = false;
    void SetUp() override
    {
        form.setGeometry(100, 100, 600, 400);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        watchdog.setInterval(nvtest::kHangGuardMs);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                watchdogFired = true;
                d->reject();
                d->setVisible(false);
            }
        });
        watchdog.start();
    }
    void TearDown() override { EXPECT_FALSE(watchdogFired) << "a dialog took no input and had to be closed"; }
};

} // namespace

TEST_F(Owner, TheWindowIsPaintedWhileTheWorkRunsAndOtherWindowsStayStill)
{
    std::atomic<bool> looked{false};
    int textPixels = -1;
    int emptyPixels = -1;
    QString label;
    bool centred = false;
    whenReady([] { return progressForm() != nullptr && progressForm()->windowHandle()->isExposed(); },
              [&] {
                  QWidget* w = progressForm();
                  // What the window system was given, not a fresh rendering.
                  const QImage shot = w->screen()->grabWindow(w->winId()).toImage();
                  const auto* l = w->findChild<QLabel*>(QStringLiteral("InfoLabel"));
                  label = l->text();
                  textPixels = darkPixels(shot, l->geometry());
                  emptyPixels = darkPixels(shot, QRect(l->geometry().left(), 2, 300, 10));
                  centred = std::abs(w->frameGeometry().center().x() - form.frameGeometry().center().x()) <= 2;
                  // The owner's edit takes no keys meanwhile.
                  QTest::keyClicks(edit, QStringLiteral("abc"));
                  looked = true;
              });
    const Qt::HANDLE ui = QThread::currentThreadId();
    Qt::HANDLE worker = nullptr;
    Qt::HANDLE nested = nullptr;
    TProgressOptions o;
    o.Caption = QStringLiteral("接続中");
    o.Text = QStringLiteral("会計データに接続中です…");
    const int result = fnRunWithProgress(&form, o, [&] {
        worker = QThread::currentThreadId();
        // A wrapped step called by the work runs right there.
        nested = fnRunWithProgress(nullptr, QStringLiteral("内側"), [] { return QThread::currentThreadId(); });
        waitFor(looked);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_NE(worker, ui);
    EXPECT_EQ(nested, worker);
    ASSERT_TRUE(looked) << "the UI thread was never free while the work ran";
    EXPECT_EQ(label, QStringLiteral("会計データに接続中です…"));
    EXPECT_GT(textPixels, 40) << "the progress text was not drawn";
    EXPECT_EQ(emptyPixels, 0);
    EXPECT_TRUE(centred);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(progressForm(), nullptr);
    QTest::keyClicks(edit, QStringLiteral("ok"));
    EXPECT_EQ(edit->text(), QStringLiteral("ok"));
}

TEST_F(Owner, ExceptionsAndTextsComeBackToTheUiThread)
{
    EXPECT_THROW(fnRunWithProgress(&form, QStringLiteral("連動データの作成中"),
                                   [] { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_FALSE(fnBackgroundWorkRunning());
    EXPECT_EQ(progressForm(), nullptr);

    std::atomic<bool> seen{false};
    QString shown;
    whenReady(
        [] {
            QWidget* w = progressForm();
            return w && w->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text().startsWith(QStringLiteral("残高"));
        },
        [&] {
            shown = progressForm()->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text();
            seen = true;
        });
    bool running = false;
    fnRunWithProgress(&form, QStringLiteral("連動データの作成中"), [&] {
        fnRunOnUiThread([&] { running = fnBackgroundWorkRunning(); });
        fnSetProgressText(QStringLiteral("残高を集計しています（3/12）"));
        waitFor(seen);
        // An exception of the UI-thread part reaches the work.
        EXPECT_THROW(fnRunOnUiThread([] { throw std::logic_error("x"); }), std::logic_error);
    });
    EXPECT_TRUE(running);
    EXPECT_EQ(shown, QStringLiteral("残高を集計しています（3/12）"));
}

TEST_F(Owner, DialogsOpenedByTheWorkTakeKeysAndClicks)
{
    // The application's message box, through the one message function.
    const TMessageHandler before = fnSetMessageHandler(fnMessageDlgBox2);
    whenReady([] { return qobject_cast<TMessageBox2*>(QApplication::activeModalWidget()) != nullptr; },
              [] {
                  auto* box = qobject_cast<TMessageBox2*>(QApplication::activeModalWidget());
                  // The second button is "いいえ": a click on it.
                  QTest::mouseClick(box->Button(1), Qt::LeftButton);
              });
    int answer = -1;
    QString typed;
    fnRunWithProgress(&form, QStringLiteral("接続中"), [&] {
        answer = fnMessageDlg(QStringLiteral("別のデータを選択しますか？"), mtConfirmation, mbYesNo);
        // A prompt of the caller's own, typed into and confirmed with Enter.
        fnRunOnUiThread([&] {
            QDialog prompt(QApplication::activeWindow());
            auto* layout = new QVBoxLayout(&prompt);
            auto* input = new QLineEdit(&prompt);
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &prompt);
            layout->addWidget(input);
            layout->addWidget(buttons);
            QObject::connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
            QObject::connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);
            QTimer::singleShot(0, &prompt, [input] {
                QTest::keyClicks(input, QStringLiteral("pass1234"));
                QTest::keyClick(input, Qt::Key_Return);
            });
            if (prompt.exec() == QDialog::Accepted)
                typed = input->text();
        });
    });
    fnSetMessageHandler(before);
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(typed, QStringLiteral("pass1234"));
}

// A progress window is kept above the window that started it, also when that
// is a modal dialog without a name (no parent form, nothing disabled) or when
// the caller names no window at all: its transient parent is that window, so
// the window system never puts it behind the dialog.
TEST(ProgressStacking, EveryProgressWindowIsAboveTheModalDialogThatStartedIt)
{
    QDialog dialog;
    dialog.setModal(true);
    dialog.resize(500, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    auto transientOf = [](const TxAnimeProgressDialog& p) -> QWindow* {
        return p.Form() && p.Form()->windowHandle() ? p.Form()->windowHandle()->transientParent() : nullptr;
    };
    struct Case {
        const char* name;
        std::function<QWindow*()> run;  // the transient parent seen while the window is up
    };
    const std::vector<Case> cases{
        {"modeless run, the dialog as sender",
         [&] {
             TxAnimeProgressDialog p;
             p.Execute(&dialog);
             QWindow* t = transientOf(p);
             EXPECT_TRUE(dialog.isEnabled());  // no name: no parent form to disable
             p.Hide();
             return t;
         }},
        {"modeless run, no sender",
         [&] {
             TxAnimeProgressDialog p;
             p.Execute(nullptr);
             QWindow* t = transientOf(p);
             p.Hide();
             return t;
         }},
        {"modal run",
         [&] {
             TxAnimeProgressDialog p;
             QWindow* t = nullptr;
             p.OnShow = [&](QObject*) { t = transientOf(p); };
             p.Execute(&dialog);
             return t;
         }},
        {"background work with the dialog", [&] { return transientOfBackgroundRun(&dialog); }},
        {"background work without a window", [&] { return transientOfBackgroundRun(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), dialog.windowHandle());
    }
}

// The work meets the end of the application (the lost-connection handler asks
// for it from the worker, and the request ends every event loop of the UI
// thread) and then asks for one message more, as a step that reports its own
// failure after the lost connection does: the UI thread serves it, the run
// comes back, and the program's main loop ends as it was asked to. In a child
// process, so a run that never comes back fails instead of hanging the suite.
TEST(EndOfTheApplication, WorkThatAsksAfterTheEndWasRequestedComesBackAndTheMainLoopEnds)
{
    if (nvtest::isCrashChild()) {
        MessageRecorder messages;
        // The application's own request, not the recorder's count.
        fnSetTerminateHandler({});
        bool returned = false;
        QTimer::singleShot(0, [&] {
            const int answer = fnRunWithProgress(nullptr, QStringLiteral("処理中"), [] {
                fnMessageDlg(QStringLiteral("接続が切断されました。"), mtError, mbOK);
                pcApplicationTerminate();
                // The UI thread takes the request (queued before this call)
                // before the next message.
                fnRunOnUiThread([] {});
                return fnMessageDlg(QStringLiteral("ロックを解除できませんでした。"), mtError, mbOK);
            });
            EXPECT_EQ(answer, mrOk);
            returned = true;
        });
        // Ends by the request alone.
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_TRUE(returned);
        ASSERT_EQ(messages.count(), 2);
        EXPECT_EQ(messages.last().Text, QStringLiteral("ロックを解除できませんでした。"));
        return;
    }
    nvtest::CrashPlan plan;
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
}
