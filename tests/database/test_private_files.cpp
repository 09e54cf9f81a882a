// What the program leaves on disk is not readable by other local users: with
// the start-up's file-creation rule in force, a saved backup, a data folder,
// the error logs and a data set's information file are at most 0660 (folders
// 0770) under the usual umask 022.

#include "common/uAccDbError.h"
#include "database/DataModule.h"
#include "datasets/core/uAccClasses.h"
#include "MessageRecorder.h"
#include "platform/db/IBError.h"
#include "platform/os/PrivateFiles.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// The permission bits of `path`. If stat fails the result is 07777, so a missing file fails the
// checks below instead of passing them.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Each check masks the mode with 0007, the bits for other users: 0644 would leave 4 and fail, 0660
// leaves 0.
TEST(PrivateFiles, BackupFoldersLogsAndInformationFilesAreNotForOthers)
{
    // The umask belongs to the whole process, so the old one is kept and put back at the end for
    // the tests that follow.
    const mode_t saved = ::umask(022);
    // Has to come before anything is created, since a umask acts only at the moment of creation.
    platform::restrictNewFilesToOwnerAndGroup();
    MessageRecorder messages;
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    QTemporaryDir work;
    SystemDef.LOG = work.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(SystemDef.LOG));
    TempDatabase ds(DbKind::DataSet);
    ds.Disconnect();
    TDM dm;

    const QString backup = work.filePath(QStringLiteral("fmacc2.fbk"));
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), backup, false));
    EXPECT_EQ(modeOf(backup) & 0007, 0u) << std::oct << modeOf(backup);

    const QString folder = work.filePath(QStringLiteral("data/0001"));
    ASSERT_TRUE(dm.AccMakeDirectory(folder, nvatSA));
    EXPECT_EQ(modeOf(folder) & 0007, 0u) << std::oct << modeOf(folder);

    TDataInfomation info;
    TDataInfomationRec rec;
    info.InitRecord(rec);
    rec.Status = nvdsExec;
    info.WriteIniFile(folder, QString(), rec);
    const QStringList written = QDir(folder).entryList(QDir::Files);
    // Without a file the loop below would check nothing and still pass.
    ASSERT_FALSE(written.isEmpty());
    for (const QString& f : written)
        EXPECT_EQ(modeOf(folder + QLatin1Char('/') + f) & 0007, 0u) << f.toStdString();

    pcErrFbAccess(EIBError("lock conflict", -901, 335544345), QStringLiteral("TDM.fnTest"), QString());
    for (const QString& f : QDir(SystemDef.LOG).entryList(QDir::Files))
        EXPECT_EQ(modeOf(SystemDef.LOG + QLatin1Char('/') + f) & 0007, 0u) << f.toStdString();
    // One error has to leave exactly two log files, which also shows that the loop above had files
    // to check.
    EXPECT_EQ(QDir(SystemDef.LOG).entryList(QDir::Files).size(), 2);

    SystemDef = TSystemDef{};
    ::umask(saved);
}

} // namespace
