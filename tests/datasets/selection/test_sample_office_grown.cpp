// The grown sample office of `make run` as the selection dialog shows it:
// about thirty data sets of several clients and two fiscal years, a damaged
// one, one locked by another operator, empty areas.

#include "SampleOfficeGrowth.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "datasets/selection/z5DataSentaku.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Folders.h"
#include "SampleOffice.h"
#include "TempDatabase.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GrownOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        office = pcCreateSampleOffice(platform::folders::commonAppData(), nvtest::SqlRoot());
        rows = pcGrowSampleOffice(office, nvtest::SqlRoot());
        SystemDef.GROUPID = 10000;
        SystemDef.OPCODE = 10000 * 10000 + kSampleOperatorCode;
        SystemDef.IBPATHDEF = office.AppData + QStringLiteral("/data");
        SystemDef.APPDATA = office.AppData;
        sys.DatabaseName = office.SystemDb;
        sys.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        sys.Open();
        tr.SetDefaultDatabase(&sys);
        tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDEF = &sys;
        link.IBTransactionDEF = &tr;
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    void TearDown() override
    {
        scope.reset();
        if (tr.Active())
            tr.Rollback();
        sys.Close();
        SystemDef = TSystemDef{};
    }
    std::unique_ptr<TDataSentakuBox> open(const QStringList& lines)
    {
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions(lines);
        box->SetPrepare(true);
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        box->cxGrid1->setFocus();
        return box;
    }
    int rowOf(TDataSentakuBox& box, const QString& folder)
    {
        for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
            if (box.GetRowDataPath(r) == folder)
                return r;
        return -1;
    }
    QString folder(int rec) const { return office.AppData + QStringLiteral("/data/%1").arg(rec, 4, 10, QLatin1Char('0')); }

    TSampleOffice office;
    int rows = 0;
    TIBDatabase sys;
    TIBTransaction tr;
    std::unique_ptr<TAccDbLinkScope> scope;
    MessageRecorder messages;
};

} // namespace

TEST_F(GrownOffice, ShowsItsVarietyAndRefusesTheLockedAndDamagedDataSets)
{
    EXPECT_GE(rows, 28);
    // A second run adds nothing.
    EXPECT_EQ(pcGrowSampleOffice(office, nvtest::SqlRoot()), rows);

    auto all = open({"SyoriType=0"});
    EXPECT_EQ(all->cxGridView1->rowCount(), rows);
    // The office's first data sets carry their client's name.
    const int first = rowOf(*all, office.DataFolder);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(all->cxGridView1->textValue(first, dscol::Name).isEmpty());
    const int damaged = rowOf(*all, folder(30));
    ASSERT_GE(damaged, 0);
    EXPECT_EQ(all->cxGridView1->intValue(damaged, dscol::Status), 1);
    // The locked data set: its row is refused with the other operator's name.
    const int locked = rowOf(*all, folder(31));
    ASSERT_GE(locked, 0);
    all->FocusRow(locked);
    all->SetFuncKeys();
    all->F12Click();
    EXPECT_NE(all->result(), 1);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("鈴木 花子")));
    all->ESCClick();

    // The wizard's conditions: individuals only (no corporations, no empty areas).
    auto wiz = open({"SyoriType=3", "JyokenSet=1", "DataType=2", "CodeType=0", "DataVerMajor=17"});
    const int individuals = wiz->cxGridView1->rowCount();
    EXPECT_GE(individuals, 20);
    EXPECT_LT(individuals, rows);
    EXPECT_EQ(rowOf(*wiz, folder(28)), -1);  // a corporation
    EXPECT_EQ(rowOf(*wiz, folder(35)), -1);  // an empty area
    // The earlier year of a client is chosen like any other.
    wiz->FocusRow(rowOf(*wiz, folder(19)));
    wiz->F12Click();
    EXPECT_EQ(wiz->result(), 1);
    EXPECT_EQ(SystemDef.IBPATHDAT, folder(19));
}

// Client/server on the grown office: the data places are the full set the
// program seeds, the main place is the current one and the second office's
// place follows it; choosing it lists its data set.
TEST_F(GrownOffice, ClientServerListsTheMainAndTheSecondDataPlace)
{
    AppType = nvatCS;
    auto box = open({"SyoriType=0"});
    ASSERT_EQ(box->cmbDataMan->count(), 2);
    EXPECT_EQ(box->cmbDataMan->currentIndex(), 0);
    EXPECT_EQ(box->cmbDataMan->currentText(), SystemDef.IBPATHDEF.left(40));
    EXPECT_EQ(box->cmbDataMan->itemText(1), QStringLiteral("第二事務所"));
    EXPECT_EQ(box->FDataPlaceRec, 0);
    EXPECT_GE(rowOf(*box, office.DataFolder), 0);
    box->cmbDataMan->setCurrentIndex(1);
    box->cmbDataManChange();
    box->cmbDataManExit();
    ASSERT_EQ(box->cxGridView1->rowCount(), 1);
    EXPECT_EQ(box->GetRowDataPath(0), office.AppData + QStringLiteral("/data2/0001"));
    box->ESCClick();
    // Every place the program would have seeded is there to be named.
    TIBTransaction read(&sys);
    read.StartTransaction();
    TIBSQL q(&sys, &read);
    q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 100);
    q.Close();
    read.Commit();
}
