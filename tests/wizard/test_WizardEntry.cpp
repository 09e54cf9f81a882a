// The command line a parent program passes and the single-instance rules.

#include "platform/os/NamedLock.h"
#include "ScopedRestore.h"
#include "wizard/WizardEntry.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

TEST(WizardCommandLine, Shapes)
{
    struct Case {
        QStringList args;
        bool valid;
        uint32_t handle;
        int32_t message;
        int32_t function;
        QString path;
    };
    const Case cases[] = {
        {{}, true, 0, 0, 0, QString()},
        {{QStringLiteral("4194311,32769,2,/home/u/out.xml")}, true, 4194311, 32769, 2, QStringLiteral("/home/u/out.xml")},
        // Everything after the third comma is the path.
        {{QStringLiteral("12,1,0,/tmp/a,b,c.xml")}, true, 12, 1, 0, QStringLiteral("/tmp/a,b,c.xml")},
        {{QStringLiteral("12,1,3,/tmp/中間 ファイル.xml")}, true, 12, 1, 3, QStringLiteral("/tmp/中間 ファイル.xml")},
        {{QStringLiteral("4294967295,1,1,/x")}, true, 4294967295u, 1, 1, QStringLiteral("/x")},
        // Invalid.
        {{QStringLiteral("a"), QStringLiteral("b")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("12,1,2")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("12,1,2,")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("x,1,2,/p")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("-12,1,2,/p")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("12,-1,2,/p")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("12,1,2.5,/p")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("0,1,2,/p")}, false, 0, 0, 0, QString()},
        {{QStringLiteral("4294967296,1,2,/p")}, false, 0, 0, 0, QString()},
        {{QStringLiteral(",1,2,/p")}, false, 0, 0, 0, QString()},
    };
    for (const Case& c : cases) {
        const TWizardCommandLine r = fnParseWizardCommandLine(c.args);
        const std::string what = c.args.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(r.Valid, c.valid) << what;
        if (!c.valid)
            continue;
        EXPECT_EQ(r.PHandle, c.handle) << what;
        EXPECT_EQ(r.MessageID, c.message) << what;
        EXPECT_EQ(r.FunctionID, c.function) << what;
        EXPECT_EQ(r.ExpFilePath, c.path) << what;
    }
}

TEST(WizardInstance, LocksTestedInOrderAndOwnLockHeld)
{
    {
        TWizardInstance first;
        ASSERT_EQ(first.Acquire(), QString());
        EXPECT_TRUE(first.Holds());
        EXPECT_TRUE(fnNamedLockHeld(QStringLiteral("SORVEL_RENDO")));
        // A second copy is refused and the first keeps its lock.
        TWizardInstance second;
        EXPECT_EQ(second.Acquire(), QStringLiteral("アプリケーションは既に起動しています。"));
        EXPECT_FALSE(second.Holds());
        EXPECT_TRUE(first.Holds());

        // The accounting application is reported first, whatever else runs.
        platform::NamedLock tools(QStringLiteral("PELMORA2_TOOLS"));
        ASSERT_TRUE(tools.tryLock());
        EXPECT_EQ(second.Acquire(), QStringLiteral("Fenmor財務ツールが起動しています。同時に起動することは出来ません。"));
        platform::NamedLock app(QStringLiteral("PELMORA000"));
        ASSERT_TRUE(app.tryLock());
        EXPECT_EQ(second.Acquire(), QStringLiteral("Fenmor財務が起動しています。同時に起動することは出来ません。"));
    }
    // Released with the object: a new start is allowed, and testing a lock
    // never takes it.
    EXPECT_FALSE(fnNamedLockHeld(QStringLiteral("SORVEL_RENDO")));
    EXPECT_FALSE(fnNamedLockHeld(QStringLiteral("SORVEL_RENDO")));
    TWizardInstance again;
    EXPECT_EQ(again.Acquire(), QString());
}

// A start-up lock file that cannot be opened is reported as that, not as the
// accounting program running.
TEST(WizardInstance, UnopenableLockFileIsReportedAsSuch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("PELMORA000.lock"))));
    const nvtest::ScopedEnv lockDir("RENDO_LOCK_DIR", dir.path().toUtf8());
    TWizardInstance instance;
    EXPECT_EQ(instance.Acquire(), fnLockFailedMessage());
    EXPECT_FALSE(instance.Holds());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

// Two starts of one user meet at one lock whatever their sessions' runtime
// and temporary folders: the second is refused in words.
TEST(WizardInstance, SecondStartOfTheUserIsRefusedWhateverItsEnvironment)
{
    QTemporaryDir dir;
    const nvtest::ScopedEnv lockDir("RENDO_LOCK_DIR", std::nullopt);
    QDir().mkpath(dir.filePath(QStringLiteral("run1")));
    QDir().mkpath(dir.filePath(QStringLiteral("run2")));
    QDir().mkpath(dir.filePath(QStringLiteral("tmp2")));
    nvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run1")).toUtf8());
    nvtest::ScopedEnv tmp("TMPDIR", std::nullopt);
    TWizardInstance first;
    ASSERT_EQ(first.Acquire(), QString());
    runtime.Set(dir.filePath(QStringLiteral("run2")).toUtf8());
    tmp.Set(dir.filePath(QStringLiteral("tmp2")).toUtf8());
    TWizardInstance second;
    EXPECT_EQ(second.Acquire(), QStringLiteral("アプリケーションは既に起動しています。"));
    EXPECT_FALSE(second.Holds());
    runtime.Set(std::nullopt);
    TWizardInstance third;
    EXPECT_EQ(third.Acquire(), QStringLiteral("アプリケーションは既に起動しています。"));
}
