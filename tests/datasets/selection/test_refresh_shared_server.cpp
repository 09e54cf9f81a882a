// The list update ("更新") of a client of a database server, on an office
// whose catalogue holds a shared row: a data set kept in a folder of the
// office's share, registered under its drive ("S:\sv0001"). The update asks
// the server about the share folder the office's drive map names; a share
// folder that cannot be asked about changes nothing, and only a share folder
// that the server sees without its data set empties the row.

#include "datasets/selection/z5DataSentaku.h"

#include "../commands/CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kName = QStringLiteral("共有 佐々木商会");

class RefreshSharedOnServer : public ::testing::Test {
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
        pcReloadDataPathMap();

        // The shared data set on the share, as the server's machine keeps it.
        nvtest::CopyPreparedDataSet(QDir(shareFolder()).filePath(DataFileName),
                                    {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1', SCODE1='K-0001', NENDO=2024, DATATYPE=2, "
                                                    "CODETYPE=1, KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")
                                         .arg(kName)});
        catalogue(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATACODE,NETDRIVE,KYOYULOCK,"
                                 "DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,VER_MAJOR,VER_TEXT) "
                                 "VALUES(1,1,'S:\\sv0001','%1','%1','K-0001',1,0,2,1,1,'2024-01-01','2024-12-31',17,'17.0')")
                      .arg(kName));
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    void TearDown() override
    {
        box.reset();
        dm.reset();
        pcReloadDataPathMap();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = 3051;
    }

    QString shareRoot() const { return server.dataDir() + QStringLiteral("/share"); }
    QString shareFolder() const { return shareRoot() + QStringLiteral("/sv0001"); }
    QString catalogue(const QString& sql, bool read = false)
    {
        return cmdtest::runSql(server.remoteName(DataDefFileName), sql, server.params(), read);
    }
    // Code, name, fiscal year, version and shared-use lock of the row.
    QString row()
    {
        return catalogue(QStringLiteral("SELECT DATACODE||'|'||ENTTEXT||'|'||NENDO||'|'||VER_MAJOR||'|'||KYOYULOCK "
                                        "FROM DATALIST WHERE REC=1 AND GROUPID=1"),
                         true);
    }
    // The office's drive map beside its system database: S is the share.
    void mapTheShare()
    {
        platform::IniFile map(fnDataPathMapFile(SystemDef.IBPATHDEF), platform::TextEncoding::Utf16LE);
        map.WriteString(QStringLiteral("NETDRIVE"), QStringLiteral("S"), shareRoot());
        map.UpdateFile();
        pcReloadDataPathMap();
    }
    // "更新" answered with はい, on a freshly opened dialog.
    void updateTheList()
    {
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ASSERT_EQ(box->cxGridView1->rowCount(), 1);
        messages.answer(mrYes);
        box->btnListUpdateClick();
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, QStringLiteral("データリストの更新を行います。\rよろしいですか？"));
    }

    testsupport::FbServer server;
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
};

} // namespace

// A client whose own map does not know the share's drive (the office's map
// lies on the server): the row stays as it is, whatever is in its working
// folder.
TEST_F(RefreshSharedOnServer, AShareTheServerCannotBeAskedAboutKeepsTheRow)
{
    const QString before = row();
    ASSERT_EQ(before, QStringLiteral("K-0001|%1|1|17|0").arg(kName));
    ASSERT_NO_FATAL_FAILURE(updateTheList());
    EXPECT_EQ(row(), before);
    EXPECT_EQ(box->cxGridView1->textValue(0, dscol::Name), kName);
    EXPECT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
}

// The map names the share's folder on the server: the row is described from
// the data set there and stays a shared row on the share; once the data set
// is gone from the folder the row becomes an empty area.
TEST_F(RefreshSharedOnServer, TheShareFolderOnTheServerDecides)
{
    mapTheShare();
    ASSERT_NO_FATAL_FAILURE(updateTheList());
    EXPECT_EQ(row(), QStringLiteral("K-0001|%1|2024|17|0").arg(kName));
    EXPECT_EQ(box->cxGridView1->textValue(0, dscol::Name), kName);
    EXPECT_EQ(catalogue(QStringLiteral("SELECT PASNAME||'|'||NETDRIVE FROM DATALIST WHERE REC=1"), true),
              QStringLiteral("S:\\sv0001|1"));
    EXPECT_EQ(messages.count(), 1) << messages.last().Text.toStdString();

    box.reset();
    messages.clear();
    ASSERT_TRUE(QFile::remove(QDir(shareFolder()).filePath(DataFileName)));
    ASSERT_NO_FATAL_FAILURE(updateTheList());
    EXPECT_EQ(row(), QStringLiteral("|空き領域|1|0|1"));
}

