// The data-selection dialog's check of a folder after a paste into it was
// killed once the old data set had been moved aside: the dialog puts the
// old data set back first and finds it, instead of saying the folder holds
// no data. The paste runs in a child process killed at its crash point.

#include "datasets/commands/z5DataCommands.h"

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "database/DataModule.h"
#include "datasets/selection/z5DataSentaku.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Parent and child each run this fixture, so each has its own temporary root and system database.
// Only the two data set folders are shared, which is why their paths travel to the child as
// arguments.
class SelectionHalfPaste : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmdtest::standAloneAdministrator(sys, root);
        QDir().mkpath(SystemDef.APPTEMP);
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        catalogue.FAppType = nvatSA;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.Kengen = [](const QString&) { return true; };
    }
    void TearDown() override
    {
        // The data module goes first, while the settings it connected with are still in SystemDef.
        dm.reset();
        SystemDef = TSystemDef{};
    }
    // The number is padded to four digits: slot(2) is DATA/0002 under this process's own root.
    QString slot(int n) const { return root.filePath(QStringLiteral("DATA/%1").arg(n, 4, 10, QLatin1Char('0'))); }
    static QString db(const QString& folder) { return QDir(folder).filePath(DataFileName); }
    // Account codes count up from 1100, so 3 accounts give 1100 to 1102. QFile::copy does not
    // overwrite, so a folder can be filled only once.
    void makeDataSet(const QString& folder, int accounts)
    {
        TempDatabase ds(DbKind::DataSet, DataFileName);
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                               "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"));
        for (int i = 0; i < accounts; ++i)
            ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("%1").arg(1100 + i)},
                                                    {QStringLiteral("KNAME"), QStringLiteral("科目%1").arg(i)}});
        // The database is copied as a plain file, so its connection is closed before the copy is
        // taken.
        ds.Disconnect();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(ds.Path(), db(folder)));
    }
    // Describes the data set twice, as the target handed to the commands and as a DATALIST row in
    // this process's system database. MATCHING makes a second call with the same rec replace the
    // row.
    TDataCmdTarget row(int rec, const QString& folder)
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = folder;
        t.Entry.Data.LocalPath = folder;
        t.Entry.Data.DataListName = QStringLiteral("佐藤商店");
        t.Entry.Data.Shougou = QStringLiteral("佐藤商店");
        t.Folder = folder;
        cmdtest::exec(sys.Path(), QStringLiteral("UPDATE OR INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU) "
                                                 "VALUES(%1,1,'%2','佐藤商店','佐藤商店') MATCHING(GROUPID,REC)")
                                      .arg(rec)
                                      .arg(folder));
        return t;
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    std::unique_ptr<TDM> dm;
    TDataSentakuListCtl catalogue;
    TDataCommandCtl cmd;
};

} // namespace

TEST_F(SelectionHalfPaste, TheDialogsCheckPutsTheOldDataSetBackAndFindsIt)
{
    if (nvtest::isCrashChild()) {
        TDataCmdTarget src = row(1, nvtest::crashArg(QStringLiteral("SRC")));
        TDataCmdTarget dst = row(2, nvtest::crashArg(QStringLiteral("DST")));
        // Reached in full only if the kill never happens; the parent then fails on r.killed.
        EXPECT_TRUE(cmd.DataCopy(src) && cmd.DataPaste(dst) == 1);
        return;
    }
    // The differing account counts, 12 against 3, let the table sums tell the pasted data set from
    // the old one.
    makeDataSet(slot(1), 12);
    makeDataSet(slot(2), 3);
    const std::string before = cmdtest::tableSums(db(slot(2)));
    nvtest::CrashPlan plan;
    plan.atPoint = QStringLiteral("paste.moved-aside");
    plan.args = {{QStringLiteral("SRC"), slot(1)}, {QStringLiteral("DST"), slot(2)}};
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    // Shows the kill fell after the move aside and before the new file was placed; otherwise the
    // check below would prove nothing.
    ASSERT_FALSE(QFile::exists(db(slot(2))));

    // The dialog is not shown: its list read would put the paste right on its own.
    MessageRecorder messages;
    TDataSentakuBox box;
    EXPECT_EQ(box.CheckDataExists(slot(2)), 1);
    EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : "");
    ASSERT_TRUE(QFile::exists(db(slot(2))));
    EXPECT_EQ(cmdtest::tableSums(db(slot(2))), before);
    // Names with a leading dot are hidden on Unix, so without QDir::Hidden the list would be empty
    // even with leftovers present.
    EXPECT_EQ(QDir(slot(2)).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}
