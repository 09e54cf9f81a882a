// The parent program's window link on a real X server (an Xvfb of the test's
// own): the end state arrives as a ClientMessage at a test window, also when
// the wizard ends during its creation.

#include "MessageRecorder.h"
#include "WaitUntil.h"
#include "XvfbServer.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardParentLink.h"

#include <memory>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>


namespace {

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldDisplay = qgetenv("DISPLAY");
        xvfb = std::make_unique<nvtest::XvfbServer>();
        number = xvfb->Display();
        if (number >= 0) {
            const QByteArray name = xvfb->DisplayName().toLatin1();
            display = XOpenDisplay(name.constData());
            if (display)
                qputenv("DISPLAY", name);
        }
        if (!display)
            xvfb->Stop();
        ASSERT_NE(display, nullptr) << "no Xvfb display could be started";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        xvfb->Stop();
        qputenv("DISPLAY", oldDisplay);
        // Ended politely, the server takes its lock file and socket with it.
        // Another test's server may take the display number at once, so what
        // is looked for is ours: the lock file naming our server's pid, the
        // socket file our server made.
        if (number >= 0 && display) {
            EXPECT_TRUE(xvfb->EndedPolitely());
            EXPECT_FALSE(xvfb->LeftItsLockFile());
            EXPECT_FALSE(xvfb->LeftItsSocket());
        }
    }
    // The next client message of the test window; `tries` of 50 ms each (the
    // hang guard by default: a message is a state to wait for, and only the
    // check that none comes is bounded by a short time).
    bool nextMessage(XClientMessageEvent& out, int tries = nvtest::kHangGuardMs / 50)
    {
        for (int i = 0; i < tries; ++i) {
            while (XPending(display)) {
                XEvent ev;
                XNextEvent(display, &ev);
                if (ev.type == ClientMessage && ev.xclient.window == parent) {
                    out = ev.xclient;
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }
    std::unique_ptr<nvtest::XvfbServer> xvfb;
    int number = -1;
    QByteArray oldDisplay;
    Display* display = nullptr;
    Window parent = 0;
};

} // namespace

TEST_F(XvfbTest, EndStateReachesTheParentWindow)
{
    TParentLink link(static_cast<uint32_t>(parent));
    ASSERT_TRUE(link.Connected());
    ASSERT_TRUE(link.PostEndState(32769, 2, 1));
    XClientMessageEvent m{};
    ASSERT_TRUE(nextMessage(m));
    EXPECT_EQ(m.message_type, XInternAtom(display, kParentMessageAtom, False));
    EXPECT_EQ(m.format, 32);
    EXPECT_EQ(m.data.l[0], 32769);
    EXPECT_EQ(m.data.l[1], 2);
    EXPECT_EQ(m.data.l[2], 1);

    // A window that does not exist: nothing is sent and nothing ends the process.
    TParentLink gone(0x3FFFFFF);
    EXPECT_FALSE(gone.Connected());
    EXPECT_FALSE(gone.PostEndState(1, 1, 0));
}

TEST_F(XvfbTest, FailedCreationTellsTheParentTwo)
{
    // No AppInfo.ini beside the program: the creation ends with its message,
    // and the parent, already linked, is told 2.
    QTemporaryDir prog;
    MessageRecorder messages;
    TWizardCommandLine cmd = fnParseWizardCommandLine({QStringLiteral("%1,40000,3,/tmp/a,b.xml").arg(parent)});
    ASSERT_TRUE(cmd.Valid);
    {
        TForm1 form(cmd, prog.filePath(QStringLiteral("rendo-wizard")));
        EXPECT_FALSE(form.Created());
        EXPECT_EQ(messages.last().Text,
                  QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。"));
        EXPECT_EQ(form.EndState(), kEndFailed);
    }
    XClientMessageEvent m{};
    ASSERT_TRUE(nextMessage(m));
    EXPECT_EQ(m.data.l[0], 40000);
    EXPECT_EQ(m.data.l[1], 3);
    EXPECT_EQ(m.data.l[2], kEndFailed);

    // Two arguments: the message about invalid arguments; nothing is posted,
    // and the exit code is 2.
    messages.clear();
    EXPECT_EQ(fnWizardMain({QStringLiteral("%1,1,1,/x").arg(parent), QStringLiteral("more")}), kEndFailed);
    EXPECT_EQ(messages.last().Text, fnInvalidArgumentsMessage());
    EXPECT_FALSE(nextMessage(m, 10));
}
