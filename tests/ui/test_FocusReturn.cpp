// The keyboard comes back to the window below when a dialog closes, on a real
// X server with no window manager to hand it back (an Xvfb of the test's own;
// the windows run in a child of this test on that display).

#include "ui/xFocusReturn.h"
#include "WaitUntil.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr const char* kChildVariable = "NV_FOCUS_RETURN_CHILD";

} // namespace

// Runs only inside the child FocusReturn.TheWindowBelowGetsTheKeyboardBack starts.
TEST(FocusReturnChild, TheWindowBelowGetsTheKeyboardBack)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs inside the child of FocusReturn.TheWindowBelowGetsTheKeyboardBack";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    pcReturnFocusAfterWindows();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* path = new QLineEdit(&form);
    auto* other = new QLineEdit(&form);
    layout->addWidget(path);
    layout->addWidget(other);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(nvtest::waitUntil([&] { return QApplication::activeWindow() == &form; }));
    path->setFocus();
    // A modal dialog, and then a second one over it (a message box over a
    // dialog): each close hands the keyboard to the window below it.
    for (int depth : {1, 2}) {
        QDialog dialog(&form);
        QDialog* inner = nullptr;
        // Each window is closed once it has the keyboard.
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(nvtest::waitUntil([&] { return QApplication::activeWindow() == &dialog; })) << depth;
            if (depth == 2) {
                QDialog box(&dialog);
                inner = &box;
                QTimer::singleShot(0, &box, [&box, depth] {
                    EXPECT_TRUE(nvtest::waitUntil([&] { return QApplication::activeWindow() == &box; })) << depth;
                    box.accept();
                });
                box.exec();
                inner = nullptr;
                EXPECT_TRUE(nvtest::waitUntil([&] { return QApplication::activeWindow() == &dialog; })) << depth;
            }
            dialog.accept();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(inner, nullptr);
        EXPECT_TRUE(nvtest::waitUntil([&] { return QApplication::activeWindow() == &form; })) << depth;
    }
    // The keyboard reaches the fields: Tab moves between them, text goes in.
    path->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST(FocusReturn, TheWindowBelowGetsTheKeyboardBack)
{
    nvtest::XvfbServer xvfb;
    ASSERT_GE(xvfb.Display(), 0) << "Xvfb is needed for this test";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xvfb.DisplayName());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FocusReturnChild.TheWindowBelowGetsTheKeyboardBack")});
    EXPECT_TRUE(child.waitForFinished(nvtest::kHangGuardMs));
    const QByteArray log = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    EXPECT_FALSE(log.contains("SKIPPED ]")) << log.toStdString();
}
