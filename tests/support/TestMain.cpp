// main() of every test executable: points HOME and the XDG folders at a fresh
// temporary folder so no test touches a real user's files, runs a Qt
// application object (offscreen) for the code that needs one, and runs the tests.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/nvtest-home-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray h = home.path().toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    setenv("XDG_STATE_HOME", (h + "/.local/state").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (h + "/run").constData(), 1);
    setenv("XDG_DATA_DIRS", (h + "/share").constData(), 1);
    setenv("XDG_CONFIG_DIRS", (h + "/etc-xdg").constData(), 1);
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // A test run as a child that stands for the wizard's own process blocks
    // the end signals before any thread exists, as the program's main does.
    if (getenv("NV_BLOCK_END_SIGNALS")) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
