// The lock column of a client of a database server: the click writes the
// lock alone, on the catalogue row that registers the data folder now (found
// by its folder when another client renumbered it since the grid was filled),
// and a click that no row took is said, the grid keeping its mark as it was.

#include "datasets/selection/z5DataSentaku.h"

#include "../commands/CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LockClickOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppKind = 0;
        ASSERT_NO_FATAL_FAILURE(cmdtest::serverOffice(server));
        SystemDef.OPCODE = 10010;
        SystemDef.OPLevel = 9;
        SystemDef.DataSeigenNasi = 1;
        SystemDef.SystemDBVerMajor = 17;
        DataFileName = QStringLiteral("fmacc2.fdb");
        nvtest::CopyPreparedDataSet(QDir(folder()).filePath(DataFileName),
                                    {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', SCODE1='K-0001', NENDO=2024, DATATYPE=2, "
                                                    "CODETYPE=1, KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")});
        catalogue(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATACODE,DATATYPE,CODETYPE,NENDO,"
                                 "KISHU,KIMATU,VER_MAJOR,VER_TEXT) "
                                 "VALUES(1,1,'%1','佐藤商店','佐藤商店','K-0001',2,1,1,'2024-01-01','2024-12-31',17,'17.0')")
                      .arg(folder()));
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ASSERT_EQ(box->cxGridView1->rowCount(), 1);
    }
    void TearDown() override
    {
        box.reset();
        dm.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = 3051;
    }

    QString folder() const { return server.dataDir() + QStringLiteral("/DATA/0001"); }
    QString catalogue(const QString& sql, bool read = false)
    {
        return cmdtest::runSql(server.remoteName(DataDefFileName), sql, server.params(), read);
    }
    // Number, lock, name and code of the row registering the folder.
    QString row()
    {
        return catalogue(QStringLiteral("SELECT REC||'|'||DATALOCK||'|'||ENTTEXT||'|'||DATACODE FROM DATALIST "
                                        "WHERE GROUPID=1 AND PASNAME='%1'")
                             .arg(folder()),
                         true);
    }
    int gridLock() { return box->cxGridView1->intValue(0, dscol::Lock); }

    testsupport::FbServer server;
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
};

} // namespace

TEST_F(LockClickOnServer, TheLockGoesToTheRowAsItIsNowAndNothingElseOfItIsRewritten)
{
    // Another client renames the data set and renumbers its row after the
    // grid was filled.
    catalogue(QStringLiteral("UPDATE DATALIST SET REC=121, ENTTEXT='佐藤商店（新）', DATACODE='K-0002' WHERE REC=1 AND GROUPID=1"));
    // A click of the mouse on the lock cell: one click, one lock.
    QTableView* grid = box->cxGrid1;
    grid->scrollTo(grid->model()->index(0, dscol::Lock));
    const QRect cell = grid->visualRect(grid->model()->index(0, dscol::Lock));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(row(), QStringLiteral("121|10|佐藤商店（新）|K-0002"));
    EXPECT_EQ(gridLock(), 1);
    EXPECT_EQ(box->cxGridView1->intValue(0, dscol::LockUser), 10);
    EXPECT_EQ(messages.count(), 0);

    box->LockCellClick(0);
    EXPECT_EQ(row(), QStringLiteral("121|0|佐藤商店（新）|K-0002"));
    EXPECT_EQ(gridLock(), 0);
}

TEST_F(LockClickOnServer, AClickNoRowTookIsSaidAndTheGridShowsNoLock)
{
    catalogue(QStringLiteral("DELETE FROM DATALIST WHERE REC=1 AND GROUPID=1"));
    box->LockCellClick(0);
    EXPECT_EQ(gridLock(), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データリストにこのデータの行が見つからないため、ロックは変更していません。")))
        << messages.last().Text.toStdString();
    EXPECT_EQ(catalogue(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE DATALOCK<>0"), true), QStringLiteral("0"));
}
