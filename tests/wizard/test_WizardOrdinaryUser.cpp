// An ordinary user (not root, not in the database server's group) with a
// fresh home on a machine where the engine's default lock folder
// /tmp/firebird belongs to the server's group alone (0770), as the server
// package of the distribution leaves it: the sample-office tool makes the
// office and the wizard's logon succeeds; with that folder forced on the
// engine the logon's box names the folder and sends nobody to a greyed button.
//
// The test runs as root and runs itself again under an unprivileged uid
// (setpriv), without FIREBIRD_LOCK, as the user's programs start.

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "database/dialogs/Logon.h"
#include "MessageRecorder.h"
#include "platform/os/Folders.h"
#include "platform/os/NamedLock.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ui/xEdit.h"
#include "wizard/WizardForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOrdinaryUid = 54323;
// Two users of one group sharing an office folder; the first makes the office.
constexpr uid_t kOfficeOwnerUid = 54331;
constexpr uid_t kOfficeMateUid = 54332;
constexpr gid_t kOfficeGroup = 54330;
const char* const kChild = "NV_ORDINARY_USER_CHILD";

// The child's part: as the user's programs, the office tool, then the logon.
void runAsOrdinaryUser(const QString& mode)
{
    ASSERT_NE(::geteuid(), 0u);
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") || mode == QLatin1String("forced"));
    // The user's data folder outlives this process: the second run logs on
    // to the office the first one made. Users of one office folder share it.
    const QString shared = qEnvironmentVariable("NV_SHARED_DATA");
    qputenv("XDG_DATA_HOME", (shared.isEmpty() ? qEnvironmentVariable("TMPDIR") + QStringLiteral("/share") : shared).toUtf8());
    if (!shared.isEmpty())
        ::umask(007);
    AppType = nvatSA;
    AppKind = 0;
    OemKind = 0;
    SystemDef = TSystemDef{};
    SetAppInfoDefault(AppInfo);
    const TSampleOffice office = fnSampleOfficePaths(platform::folders::commonAppData());
    if (mode == QLatin1String("office")) {
        QProcess tool;
        tool.start(QStringLiteral(NV_SAMPLE_OFFICE_TOOL), {QStringLiteral("--sql"), nvtest::SqlRoot()});
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed(), office.AppData);
    }
    // The wizard's main points the engine at the user's own folder first.
    const QString lockFolder = platform::UseOwnEngineLockFolder();
    if (mode == QLatin1String("office")) {
        EXPECT_EQ(lockFolder, platform::NamedLock::lockFolder() + QStringLiteral("/firebird"));
    }
    qputenv("RENDO_REGISTRY_INI", office.RegistryIni.toUtf8());
    QTemporaryDir prog, docs;
    {
        QFile f(prog.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Application]\nOEM=-\n");
    }
    MessageRecorder messages;
    TForm1 form(TWizardCommandLine{}, prog.filePath(QStringLiteral("rendo-wizard")));
    ASSERT_TRUE(form.Created()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    form.AutoLogon = false;
    if (mode == QLatin1String("second")) {
        // Another user's office: refused in words, and nothing of it moved.
        EXPECT_FALSE(form.InitForm());
        ASSERT_EQ(messages.count(), 1);
        const QString text = messages.last().Text;
        EXPECT_TRUE(text.contains(QStringLiteral("データフォルダ「%1」はユーザー「%2」のデータフォルダです。")
                                      .arg(office.AppData, qEnvironmentVariable("NV_OFFICE_OWNER"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ログインして使用して下さい"))) << text.toStdString();
        // The program is named where it ends.
        EXPECT_TRUE(text.contains(QStringLiteral("\rSorvel連動コンポーネントを終了します。\r"))) << text.toStdString();
        return;
    }
    ASSERT_TRUE(form.InitForm()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    form.SetMyDoc(docs.path());
    TLogonBox logon(&form);
    ASSERT_TRUE(logon.InitFlg());
    logon.txtOpCode->setText(QString::number(kSampleOperatorCode));
    logon.txtPassword->setText(QString::fromLatin1(kSampleOperatorPassword));
    logon.OKBtnClick();
    if (mode == QLatin1String("office") || mode == QLatin1String("again")) {
        ASSERT_EQ(logon.result(), 1) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        EXPECT_TRUE(DM->IBDatabaseDEF.Connected());
        EXPECT_FALSE(QDir(lockFolder).entryList(QDir::Files).isEmpty());
        return;
    }
    // The engine held to a folder of the server's group: the box names it.
    EXPECT_NE(logon.result(), 1);
    ASSERT_EQ(messages.count(), 1);
    const QString text = messages.last().Text;
    EXPECT_TRUE(text.contains(QStringLiteral("「%1/」").arg(qEnvironmentVariable("FIREBIRD_LOCK")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("アクセス権がありません"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[サーバー設定]"))) << text.toStdString();
}

// Runs this test again as the ordinary user in `mode`; its output on failure.
struct OrdinaryUser {
    uid_t uid = kOrdinaryUid;
    gid_t gid = kOrdinaryUid;
    QString sharedData;  // the office folder users share (empty: the user's own)
};

::testing::AssertionResult childPasses(const QString& tmp, const QString& mode, const QString& forcedLock = {},
                                       const OrdinaryUser& user = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("GTEST_")) || name == QLatin1String("HOME")
            || name == QLatin1String("RENDO_LOCK_DIR") || name == QLatin1String("FIREBIRD_LOCK"))
            env.remove(name);
    }
    if (!forcedLock.isEmpty())
        env.insert(QStringLiteral("FIREBIRD_LOCK"), forcedLock);
    env.insert(QString::fromLatin1(kChild), mode);
    if (!user.sharedData.isEmpty()) {
        env.insert(QStringLiteral("NV_SHARED_DATA"), user.sharedData);
        env.insert(QStringLiteral("NV_OFFICE_OWNER"), QString::number(kOfficeOwnerUid));
    }
    env.insert(QStringLiteral("NV_ENGINE_LOCK_AS_PROGRAM"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    // The build's stock of office files is root's: the user's office is made in place.
    env.insert(QStringLiteral("NV_SAMPLE_OFFICE_STOCK"), QString());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(tmp);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(user.uid), QStringLiteral("--regid=%1").arg(user.gid),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1").arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                                                         + QLatin1Char('.') + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()))});
    if (!child.waitForFinished(170000)) {
        child.kill();
        child.waitForFinished(5000);
        return ::testing::AssertionFailure() << "the child did not end: " << child.readAll().toStdString();
    }
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !out.contains(QLatin1String("[  PASSED  ] 1 test")))
        return ::testing::AssertionFailure() << out.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(WizardOrdinaryUser, TheOfficeToolAndTheLogonWorkBesideTheServersLockFolder)
{
    if (const QString mode = qEnvironmentVariable(kChild); !mode.isEmpty()) {
        runAsOrdinaryUser(mode);
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping to an ordinary user needs root";
    // The engine's default folder as the server package leaves it; made so
    // here when the machine has none (the server's group, or root's).
    const QByteArray serverFolder = "/tmp/firebird";
    struct stat st {};
    if (::stat(serverFolder.constData(), &st) != 0) {
        ASSERT_EQ(::mkdir(serverFolder.constData(), 0770), 0);
        ::chmod(serverFolder.constData(), 0770);
        ASSERT_EQ(::stat(serverFolder.constData(), &st), 0);
    }
    if ((st.st_mode & 07) == 07 || st.st_uid == kOrdinaryUid)
        GTEST_SKIP() << "/tmp/firebird is open to every user here";

    QTemporaryDir tmp(QStringLiteral("/tmp/nv-ordinary-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), kOrdinaryUid, kOrdinaryUid), 0);
    EXPECT_TRUE(childPasses(tmp.path(), QStringLiteral("office")));
    EXPECT_TRUE(childPasses(tmp.path(), QStringLiteral("forced"), QString::fromLatin1(serverFolder)));
}

// Two ordinary users of one group share one office folder (umask 007, the
// folder the group's): the first makes the office and logs on; the second
// user's start cannot read the first's connection file (the owner's alone,
// it holds the password). It is told whose folder it is and what to do, and
// moves nothing: the first user's file stays where and as it was, no copy
// is left beside it, and the first user logs on again as before.
TEST(WizardOrdinaryUser, TheSecondUserOfASharedOfficeFolderMovesNothing)
{
    if (const QString mode = qEnvironmentVariable(kChild); !mode.isEmpty()) {
        runAsOrdinaryUser(mode);
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping to ordinary users needs root";
    QTemporaryDir tmp(QStringLiteral("/tmp/nv-office-share-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString shared = tmp.filePath(QStringLiteral("office"));
    const QString homes[] = {tmp.filePath(QStringLiteral("a")), tmp.filePath(QStringLiteral("b"))};
    const uid_t users[] = {kOfficeOwnerUid, kOfficeMateUid};
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, kOfficeGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QDir().mkpath(homes[i]));
        ASSERT_EQ(::chown(QFile::encodeName(homes[i]).constData(), users[i], kOfficeGroup), 0);
    }
    const OrdinaryUser owner{kOfficeOwnerUid, kOfficeGroup, shared};
    const OrdinaryUser mate{kOfficeMateUid, kOfficeGroup, shared};
    ASSERT_TRUE(childPasses(homes[0], QStringLiteral("office"), {}, owner));
    const TSampleOffice office = fnSampleOfficePaths(shared);
    const QString folder = office.AppData;
    const QString file = office.LocalIni;
    ASSERT_EQ(QFileInfo(file).fileName(), QStringLiteral("fmzaimu.ini"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0) << file.toStdString();
    ASSERT_EQ(before.st_uid, kOfficeOwnerUid);

    EXPECT_TRUE(childPasses(homes[1], QStringLiteral("second"), {}, mate));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, kOfficeOwnerUid);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("fmzaimu.ini*")}, QDir::Files), QStringList{QStringLiteral("fmzaimu.ini")});
    EXPECT_TRUE(childPasses(homes[0], QStringLiteral("again"), {}, owner));
}
