// main() of every test executable: points HOME and the XDG folders at a fresh
// temporary folder so no test touches a real user's files, runs a Qt
// application object (offscreen) for the code that needs one, and runs the tests.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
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
    // The start-up locks of this test process and the programs it starts,
    // apart from every other test's and the user's own.
    if (!getenv("RENDO_LOCK_DIR"))
        setenv("RENDO_LOCK_DIR", (h + "/run/rendo-locks").constData(), 1);
    // The engine keeps its lock tables and shared memory in files named after
    // each database file's device and inode, in one common folder. Files left
    // there by processes killed earlier, perhaps before a restart that hands
    // their process numbers to live processes, make the engine wait for an
    // owner that is gone once a new test database gets the same inode. Each
    // test process keeps them in a folder of its own, which the programs it
    // starts (the wizard, the engine's tools) inherit; a crash child gets one
    // of its own from the harness. A child that stands for a program of this
    // system (NV_ENGINE_LOCK_AS_PROGRAM) leaves the folder to the programs' own
    // rule, which the test then calls.
    if (!getenv("FIREBIRD_LOCK") && !getenv("NV_ENGINE_LOCK_AS_PROGRAM")) {
        const QString lock = home.path() + "/fblock";
        QDir().mkpath(lock);
        QFile::setPermissions(lock, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("FIREBIRD_LOCK", lock.toUtf8().constData(), 1);
    }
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
