// Listing, record maintenance and the share-server list of the catalogue,
// on a real system database.

#include "datasets/core/DataPath.h"
#include "datasets/core/z5ComDataSentaku.h"

#include "common/uAccDbLink.h"
#include "common/z5AppInfo.h"
#include "MessageRecorder.h"
#include "platform/db/IBQuery.h"
#include "TempDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Runs the catalogue code against a real temporary system database and checks the resulting rows,
// files and message boxes. SetUp opens a link scope that hands the database and its transaction to
// the code under test, so a TDataSentakuListCtl made in a test needs no connection of its own.
// Tests fill the tables through the helpers, call the controller, then read the tables back
// through `sys`. Group, operator, paths and list mode are process-wide globals, which TearDown
// puts back for the tests that follow.
class CatalogueList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Group 1 is the group that row() writes by default, and IBPATHDEF is the folder from
        // which local paths are built: with /office/DATA, row 3 has the working folder
        // /office/DATA/0003.
        SystemDef.GROUPID = 1;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.IBPATHDEF = QStringLiteral("/office/DATA");
        tr.SetDefaultDatabase(&sys.Database());
        // With nowait a conflict with another connection comes back at once as an error. The test
        // with a second client depends on this: its rival transaction is committed later by the
        // same thread, so an insert that waited for it would never return. rec_version lets reads
        // pass over uncommitted changes to the last committed ones.
        tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDEF = &sys.Database();
        link.IBTransactionDEF = &tr;
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    void TearDown() override
    {
        // The scope holds plain pointers to `sys` and `tr`, so it is closed while both still
        // exist.
        scope.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        DataListMode = nvdlDataList;
    }
    // ENTTEXT and SHOUGOU both take `name`, so an empty name makes an empty slot: a row with
    // number and folder but no data set. `extra` is appended to the fixed columns and does not
    // replace them, so pass only columns that are not listed here.
    void row(const QString& table, int rec, const QString& path, const QString& name, int nendo = 2024, int group = 1,
             const nvtest::SqlParams& extra = {})
    {
        nvtest::SqlParams p{{QStringLiteral("REC"), rec},
                            {QStringLiteral("GROUPID"), group},
                            {QStringLiteral("PASNAME"), path},
                            {QStringLiteral("ENTTEXT"), name},
                            {QStringLiteral("SHOUGOU"), name},
                            {QStringLiteral("NENDO"), nendo}};
        for (const auto& e : extra)
            p.push_back(e);
        sys.Insert(table, p);
    }
    // A consolidated data set on the share (drive S: mapped to `shareRoot`)
    // in folder "sv000<rec>" with the children 001 "本店" and 003 "支店", and
    // its catalogue row `rec`.
    void shareConsolidated(const QString& shareRoot, int rec)
    {
        // The number is padded to four digits: 5 gives sv0005, 12 would give sv0012.
        const QString folder = QStringLiteral("sv%1").arg(rec, 4, 10, QLatin1Char('0'));
        const QString drive = QStringLiteral("S:\\") + folder;
        // The database files hold a few words of plain text in place of a database. Fetch and
        // send-back can therefore be judged by comparing bytes, and each file says which folder it
        // came from.
        for (const auto& [sub, bytes] : {std::pair{"", "parent"}, std::pair{"/001", "child 1"}, std::pair{"/003", "child 3"}}) {
            const QString path = shareRoot + QLatin1Char('/') + folder + QString::fromLatin1(sub) + QStringLiteral("/fmacc2.fdb");
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        TDataInfomation info;
        TDataInfomationRec r;
        r.Shougou = QStringLiteral("合算商事");
        r.GassanDataKbn = 1;
        r.Kishu = QStringLiteral("2024/04/01");
        info.WriteIniFile(drive, QString(), r);
        // The same record is used again for the children, so the consolidation mark has to be
        // cleared first; the period start stays and is written for the children as well.
        r.GassanDataKbn = 0;
        r.Shougou = r.DataListName = QStringLiteral("本店");
        info.WriteIniFile(drive + QStringLiteral("\\001"), QString(), r);
        r.Shougou = r.DataListName = QStringLiteral("支店");
        info.WriteIniFile(drive + QStringLiteral("\\003"), QString(), r);
        // Only the parent gets a row. CHILD_DATALIST is left empty on purpose of the fetch tests:
        // the child rows they find afterwards can only come from the fetch reading the share's
        // folders.
        row(QStringLiteral("DATALIST"), rec, drive, QStringLiteral("合算商事"), 2024, 1,
            {{QStringLiteral("NETDRIVE"), 1}, {QStringLiteral("GASSAN"), 1}});
    }
    // Gives each listed row as "number:name", so that one comparison covers order, number and
    // name. An empty slot shows as the number with nothing after the colon, such as "2:".
    static QStringList names(const TDataSentakuListCtl& c)
    {
        QStringList out;
        for (const TDataSentakuRec& e : c.ItemList())
            out << QStringLiteral("%1:%2").arg(e.Data.Rec).arg(e.Data.DataListName);
        return out;
    }

    // Members are destroyed in reverse order, so the scope goes before the transaction and the
    // transaction before the database it works on. Keep this order when adding members.
    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    std::unique_ptr<TAccDbLinkScope> scope;
    // Records the message boxes the code shows, so a count of 0 at the end of a test proves that
    // the user was told nothing.
    MessageRecorder messages;
};

} // namespace

// Rows 2 and 4 are empty slots and row 6 belongs to group 2, so it must not turn up under any sort
// key. Rows 3 and 5 share a name and differ in year, which shows how ties are ordered.
TEST_F(CatalogueList, NamedRowsInSortOrderThenEmptySlotsAndOnlyOwnGroup)
{
    row(QStringLiteral("DATALIST"), 1, QStringLiteral("/office/DATA/0001"), QStringLiteral("佐藤商店"), 2024);
    row(QStringLiteral("DATALIST"), 2, QStringLiteral("/office/DATA/0002"), QString());
    row(QStringLiteral("DATALIST"), 3, QStringLiteral("/office/DATA/0003"), QStringLiteral("青木農園"), 2023);
    row(QStringLiteral("DATALIST"), 4, QStringLiteral("/office/DATA/0004"), QString());
    row(QStringLiteral("DATALIST"), 5, QStringLiteral("/office/DATA/0005"), QStringLiteral("青木農園"), 2024);
    row(QStringLiteral("DATALIST"), 6, QStringLiteral("/other"), QStringLiteral("他グループ"), 2024, 2);

    struct Case {
        TNvSortField field;
        TNvSortType type;
        QStringList expected;
    };
    // Sorting by name or year puts named rows first, even though the empty slots carry the year
    // 2024 too; sorting by number leaves the slots in their places. The two rows of equal name
    // stay 5 before 3 in both directions, while the empty slots turn round from 2, 4 to 4, 2.
    const Case cases[] = {
        {nvsfName, nvstAsc, {"1:佐藤商店", "5:青木農園", "3:青木農園", "2:", "4:"}},
        {nvsfName, nvstDesc, {"5:青木農園", "3:青木農園", "1:佐藤商店", "4:", "2:"}},
        {nvsfRec, nvstDesc, {"5:青木農園", "4:", "3:青木農園", "2:", "1:佐藤商店"}},
        {nvsfNendo, nvstAsc, {"3:青木農園", "1:佐藤商店", "5:青木農園", "2:", "4:"}},
    };
    TDataSentakuListCtl ctl;
    for (const Case& c : cases) {
        ctl.Execute(0, c.field, c.type, QString());
        EXPECT_EQ(names(ctl), c.expected) << int(c.field) << "/" << int(c.type);
    }
    // Only the empty slots: read for every sort key.
    ctl.SelectType = nvstNonData;
    // The order clause is passed with every key, though it is meant for the custom one; the result
    // must be the same two slots in number order each time.
    for (TNvSortField f : {nvsfRec, nvsfCustom, nvsfName}) {
        ctl.Execute(0, f, nvstAsc, QStringLiteral("ORDER BY REC"));
        EXPECT_EQ(names(ctl), (QStringList{"2:", "4:"})) << int(f);
    }
    ctl.SelectType = nvstAll;
    // Both conditions have to hold together: the name alone would leave rows 3 and 5, the year
    // alone would also let row 1 through, and only row 5 meets both.
    ctl.SelectNendo = 2024;
    ctl.SelectShogo = QStringLiteral("青木農園");
    ctl.Execute(0, nvsfRec, nvstAsc, QString());
    EXPECT_EQ(names(ctl), (QStringList{"5:青木農園"}));
    // Execute must end the transaction it reads in; one left open would carry over into whatever
    // the program does next on the same link.
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(CatalogueList, RowsAreReadWithTheirPathsChildrenAndShareState)
{
    // A share path written with slashes, a row registered as its own working
    // folder, a consolidated row with two children and an orphaned child.
    row(QStringLiteral("DATALIST"), 3, QStringLiteral("D:/DATA/0003"), QStringLiteral("合算"), 2024, 1,
        {{QStringLiteral("NETDRIVE"), 1}, {QStringLiteral("GASSAN"), 1}});
    row(QStringLiteral("DATALIST"), 7, QStringLiteral("/office/DATA/0007"), QStringLiteral("自分"), 2024, 1,
        {{QStringLiteral("NETDRIVE"), 1}});
    SystemDef.IBPATHDEF = QStringLiteral("/office/DATA");
    sys.Exec(QStringLiteral("UPDATE DATALIST SET PASNAME='/office/DATA/0007' WHERE REC=7"));
    // Row number 2 goes in before row number 1, so the children can only come out in the right
    // order if the list sorts them by ROWNO.
    row(QStringLiteral("CHILD_DATALIST"), 3, QStringLiteral("D:/DATA/0003/002"), QStringLiteral("支店B"), 2024, 1,
        {{QStringLiteral("ROWNO"), 2}});
    row(QStringLiteral("CHILD_DATALIST"), 3, QStringLiteral("D:/DATA/0003/001"), QStringLiteral("支店A"), 2024, 1,
        {{QStringLiteral("ROWNO"), 1}});
    // No DATALIST row has the number 9. The child is still read and counted, which is why
    // ItemChildCount is 3 below while row 3 has only two children, but it is attached to no item.
    row(QStringLiteral("CHILD_DATALIST"), 9, QStringLiteral("/x/009/001"), QStringLiteral("迷子"), 2024, 1,
        {{QStringLiteral("ROWNO"), 1}});

    TDataSentakuListCtl ctl;
    ctl.Execute(0, nvsfRec, nvstAsc, QString());
    ASSERT_EQ(ctl.ItemCount(), 2);
    const TDataSentakuRec a = ctl.Item(0);
    // The stored path comes back with backslashes, and the working folder is a separate value
    // under IBPATHDEF, so a share row carries both the place of the master and the place of its
    // local copy.
    EXPECT_EQ(a.Data.DataPath, QStringLiteral("D:\\DATA\\0003"));
    EXPECT_EQ(a.Data.LocalPath, QStringLiteral("/office/DATA/0003"));
    EXPECT_EQ(a.Data.NetDrive, 1);
    ASSERT_EQ(a.ChildDataCnt, 2);
    EXPECT_EQ(a.ChildData[0].DataListName, QStringLiteral("支店A"));
    EXPECT_EQ(a.ChildData[1].DataPath, QStringLiteral("D:\\DATA\\0003\\002"));
    // The row was stored with NETDRIVE 1, but its path is its own working folder, so there is no
    // separate master to fetch from and it is read as a local row.
    EXPECT_EQ(ctl.Item(1).Data.NetDrive, 0) << "its own working folder";
    EXPECT_EQ(ctl.ItemChildCount(), 3);
    EXPECT_EQ(ctl.GetGassanChildCount(9), 1);
    // An index past the end gives an empty record instead of an error.
    EXPECT_EQ(ctl.Item(5), TDataSentakuRec{});

    // A stand-alone installation never leaves out fetched rows on client/server.
    sys.Exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=1 WHERE REC=3"));
    // With 1 as the first argument, stand-alone leaves out row 3, whose KYOYULOCK is now 1, and
    // one of the two rows remains. The same call on client/server keeps both.
    ctl.Execute(1, nvsfRec, nvstAsc, QString());
    EXPECT_EQ(ctl.ItemCount(), 1);
    ctl.FAppType = nvatCS;
    ctl.Execute(1, nvsfRec, nvstAsc, QString());
    EXPECT_EQ(ctl.ItemCount(), 2);
}

// Stand-alone the place number is dropped: it reads back as 0 and the main table stays in use. On
// client/server it switches the list to DATALIST_EX.
TEST_F(CatalogueList, DataPlaceIsKeptOnlyOffStandAlone)
{
    // Both rows have number 121 in group 1 and differ only in their place, so listing just the
    // first proves that the place is part of the condition.
    sys.Insert(QStringLiteral("DATALIST_EX"), {{QStringLiteral("DATAPLACEREC"), 3}, {QStringLiteral("REC"), 121},
                                               {QStringLiteral("GROUPID"), 1}, {QStringLiteral("PASNAME"), "/srv/a"},
                                               {QStringLiteral("ENTTEXT"), "場所3"}});
    sys.Insert(QStringLiteral("DATALIST_EX"), {{QStringLiteral("DATAPLACEREC"), 4}, {QStringLiteral("REC"), 121},
                                               {QStringLiteral("GROUPID"), 1}, {QStringLiteral("PASNAME"), "/srv/b"},
                                               {QStringLiteral("ENTTEXT"), "場所4"}});
    TDataSentakuListCtl ctl;
    ctl.SetDataPlaceRec(3);
    EXPECT_EQ(ctl.DataPlaceRec(), 0);
    EXPECT_EQ(ctl.DataListTableName(), QStringLiteral("DATALIST"));
    ctl.FAppType = nvatCS;
    ctl.SetDataPlaceRec(3);
    EXPECT_EQ(ctl.DataListTableName(), QStringLiteral("DATALIST_EX"));
    ctl.Execute(0, nvsfRec, nvstAsc, QString());
    EXPECT_EQ(names(ctl), (QStringList{"121:場所3"}));
}

TEST_F(CatalogueList, AddedAreasTakeFreeNumbersEvenAgainstAnotherClient)
{
    // Numbers 1 to 120 are the fixed slots; added areas start above them, so the next free number
    // is 121.
    for (int rec = 1; rec <= 120; ++rec)
        row(QStringLiteral("DATALIST"), rec, QStringLiteral("/srv/%1").arg(rec), QString());
    TDataSentakuListCtl ctl;
    ctl.FAppType = nvatCS;
    EXPECT_EQ(ctl.GetRecMax(1), 121);

    // Another client has inserted 121 and not committed yet.
    TIBDatabase other;
    other.DatabaseName = sys.Path();
    other.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    other.Open();
    TIBTransaction otherTr;
    otherTr.SetDefaultDatabase(&other);
    otherTr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    // This transaction stays open during the insert below. Its row 121 cannot be seen from `tr`,
    // so GetRecMax would still answer 121, and the clash shows only when the insert is tried.
    otherTr.StartTransaction();
    TIBQuery ins(&other, &otherTr);
    ins.SQL.SetText(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT) VALUES (121, 1, '/srv/other', 'X')"));
    ins.ExecSQL();

    TDataListRec r;
    ctl.InitDataListRecord(r, QStringLiteral("/srv/new"));
    r.DataListName = QStringLiteral("新規");
    // The insert runs into the uncommitted 121, moves on to the next number and returns it through
    // `r`, so callers must use r.Rec afterwards and not a number they worked out before.
    ASSERT_TRUE(ctl.InsertDataListRecord(r, true));
    EXPECT_EQ(r.Rec, 122);
    otherTr.Commit();
    other.Close();
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST"), QStringLiteral("WHERE REC > 120")), 2);

    // Renumbering closes gaps of this group only; fixed slots are never deleted.
    row(QStringLiteral("DATALIST"), 126, QStringLiteral("/srv/new"), QStringLiteral("重複"));
    row(QStringLiteral("DATALIST"), 130, QStringLiteral("/srv/g2"), QStringLiteral("G2"), 2024, 2);
    // Group 1 now has 122 and 126 above the fixed slots. Renumbering closes both gaps and makes
    // them 121 and 122, while number 130 of group 2 stays as it is.
    sys.Exec(QStringLiteral("DELETE FROM DATALIST WHERE REC=121 AND GROUPID=1"));
    ctl.RestoreDataRecNo();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT LIST(REC) FROM (SELECT REC FROM DATALIST WHERE GROUPID=1 AND REC>120 ORDER BY REC)")),
              QStringLiteral("121,122"));
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST"), QStringLiteral("WHERE GROUPID=2 AND REC=130")), 1);
    TDataListRec del;
    ctl.InitDataListRecord(del, QStringLiteral("/srv/new"));
    // The number is set to a fixed slot to show that the delete goes by path: both rows registered
    // for /srv/new disappear, and slot 5, whose path differs, is still there for the next check.
    del.Rec = 5;
    ASSERT_TRUE(ctl.DeleteDataListRecord(del, true));
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST"), QStringLiteral("WHERE PASNAME='/srv/new'")), 0);
    ctl.InitDataListRecord(del, QStringLiteral("/srv/5"));
    // The call reports success although the slot stays, so a true result does not prove that a row
    // was removed.
    ASSERT_TRUE(ctl.DeleteDataListRecord(del, true));
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST"), QStringLiteral("WHERE PASNAME='/srv/5'")), 1);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(CatalogueList, StandAloneInsertAndChildHelpers)
{
    TDataSentakuListCtl ctl;
    TDataListRec r;
    ctl.InitDataListRecord(r, QStringLiteral("/office/DATA/0009"));
    r.Rec = 9;
    // Stand-alone the insert answers true, keeps the given number and writes nothing. The table is
    // still empty, which is why the next number is 1 and no named data set is found.
    EXPECT_TRUE(ctl.InsertDataListRecord(r, true));
    EXPECT_EQ(r.Rec, 9);
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST")), 0);
    EXPECT_EQ(ctl.GetRecMax(1), 1);
    EXPECT_TRUE(ctl.IsDataListNameMitouroku());

    TDataSentakuRec e;
    for (const char* n : {"A", "B", "C"}) {
        TDataListRec c;
        c.DataListName = QString::fromLatin1(n);
        e.ChildData.push_back(c);
    }
    e.ChildDataCnt = 3;
    // The number in the display name comes from the position in the list: the third child gets
    // "03". Removing a child shifts the later ones, so display names have to be set again
    // afterwards.
    TDataSentakuListCtl::SetChildData_DisplayDataListName(e);
    EXPECT_EQ(e.ChildData[2].Display_DataListName, QStringLiteral("03 C"));
    TDataSentakuListCtl::DeleteChildData(e, 0);
    EXPECT_EQ(e.ChildDataCnt, 2);
    EXPECT_EQ(e.ChildData[0].DataListName, QStringLiteral("B"));
    // An index outside the list is ignored and the count stays in step with the vector.
    TDataSentakuListCtl::DeleteChildData(e, 5);
    EXPECT_EQ(e.ChildDataCnt, 2);
}

TEST_F(CatalogueList, ShareListRebuildsFromTheFolderAndKeepsOneRowPerFolder)
{
    QTemporaryDir share;
    // The backup folder must not be listed, and 002 is made before 001 so that the order of the
    // children does not rest on the order of creation.
    for (const char* d : {"sv0002", "sv0001", "fenmorzaimu_BACKUP", "sv0001/002", "sv0001/001"})
        QDir().mkpath(share.path() + QLatin1Char('/') + QString::fromLatin1(d));
    TDataPathMap map;
    map.NetDrive[QStringLiteral("S")] = share.path();
    TDataPathMapScope mapScope(map);
    // A row of drive S for a folder that no longer exists, which the rebuild has to drop, and one
    // of drive T, whose number 4 must not affect the numbering on S.
    sys.Insert(QStringLiteral("SERVERDATALIST"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("DRIVELETTER"), "S"},
                                                  {QStringLiteral("REC"), 1}, {QStringLiteral("PASNAME"), "S:\\old"}});
    sys.Insert(QStringLiteral("SERVERDATALIST"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("DRIVELETTER"), "T"},
                                                  {QStringLiteral("REC"), 4}, {QStringLiteral("PASNAME"), "T:\\x"}});

    TDataSentakuListCtl ctl;
    DataListMode = nvdlKyoyuList;
    // Reading by folder takes what is on the disk: two areas with no information file, hence the
    // name for a free area. It clears the table rows of S but writes no new ones; that is left to
    // the update calls below.
    ctl.ServerExecute(nvrmDir, QStringLiteral("S:\\"), nvsfPath, nvstAsc, QString());
    ASSERT_EQ(ctl.ItemCount(), 2);
    EXPECT_EQ(ctl.Item(0).Data.DataPath, QStringLiteral("S:\\sv0001"));
    EXPECT_EQ(ctl.Item(0).Data.DataListName, QStringLiteral("空き領域"));
    ASSERT_EQ(ctl.Item(0).ChildDataCnt, 2);
    EXPECT_EQ(ctl.Item(0).ChildData[0].DataPath, QStringLiteral("S:\\sv0001\\001"));
    EXPECT_EQ(ctl.Item(0).ChildData[1].RowNo, 2);
    EXPECT_EQ(sys.Count(QStringLiteral("SERVERDATALIST"), QStringLiteral("WHERE DRIVELETTER='S'")), 0);

    // Writing the rows back: numbered per drive letter; a folder listed twice
    // becomes one row; a child takes its parent's number.
    TDataListRec r = ctl.Item(0).Data;
    r.DataListName = QStringLiteral("鈴木商事");
    r.Kishu = TDateTime::encodeDate(2024, 4, 1);
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(r, 1, true));
    EXPECT_EQ(r.Rec, 1);
    TDataListRec r2 = ctl.Item(1).Data;
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(r2, 1, true));
    EXPECT_EQ(r2.Rec, 2);
    // A second row for the folder that already has number 2. Updating the folder removes 2 and 7
    // and writes one row, and since only sv0001's number 1 is then left on S, the new row gets 2
    // again.
    sys.Insert(QStringLiteral("SERVERDATALIST"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("DRIVELETTER"), "S"},
                                                  {QStringLiteral("REC"), 7}, {QStringLiteral("PASNAME"), "S:\\sv0002"}});
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(r2, 1, true));
    EXPECT_EQ(r2.Rec, 2) << "both rows go, one new row takes their place";
    EXPECT_EQ(sys.Count(QStringLiteral("SERVERDATALIST"), QStringLiteral("WHERE PASNAME='S:\\sv0002'")), 1);
    TDataListRec c = ctl.Item(0).ChildData[1];
    ASSERT_TRUE(ctl.UpdateServerDataListChildRecord(c, 1, true));
    EXPECT_EQ(c.Rec, 1);
    // No row exists for sv0009, so there is no parent number to take. The call still answers true
    // but writes nothing, and the child count stays at 1.
    TDataListRec orphan = c;
    orphan.DataPath = QStringLiteral("S:\\sv0009\\001");
    ASSERT_TRUE(ctl.UpdateServerDataListChildRecord(orphan, 1, true));
    EXPECT_EQ(sys.Count(QStringLiteral("CHILD_SERVERDATALIST")), 1);

    // An emptied row goes; a new area stays.
    r2.DataListName.clear();
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(r2, 1, true));
    EXPECT_EQ(sys.Count(QStringLiteral("SERVERDATALIST"), QStringLiteral("WHERE PASNAME='S:\\sv0002'")), 0);

    // The next folder name passes over a folder the list does not know yet.
    QDir().mkpath(share.path() + QStringLiteral("/sv0003"));
    EXPECT_EQ(ctl.GetServerMaxDirName(QStringLiteral("S:\\"), 1), QStringLiteral("sv0004"));
    EXPECT_EQ(ctl.GetServerMaxDirName(QStringLiteral("T:\\"), 1), QStringLiteral("sv0001"));
    EXPECT_EQ(messages.count(), 0);

    // Read from the table this time: the row of sv0002 was removed above, and of the two child
    // folders of sv0001 only 002 was written back, so one item with one child remains although the
    // disk holds more.
    ctl.ServerExecute(nvrmDataBase, QStringLiteral("S:\\"), nvsfCustom, nvstDesc, QStringLiteral("ORDER BY REC DESC"));
    ASSERT_EQ(ctl.ItemCount(), 1);
    EXPECT_EQ(ctl.Item(0).Data.NetDrive, 1);
    EXPECT_EQ(ctl.Item(0).ChildDataCnt, 1);
}

// The data lock set on a shared data set reaches every group's row that
// registers its share folder (the operators of another group work on the same
// data set), and no row of another folder.
TEST_F(CatalogueList, AShareFoldersDataLockReachesEveryGroupsRows)
{
    QTemporaryDir share;
    QDir().mkpath(share.path() + QStringLiteral("/sv0005/001"));
    TDataPathMap map;
    map.NetDrive[QStringLiteral("S")] = share.path();
    TDataPathMapScope mapScope(map);
    const QString folder = QStringLiteral("S:\\sv0005");
    const QString child = QStringLiteral("S:\\sv0005\\001");
    const nvtest::SqlParams shared{{QStringLiteral("NETDRIVE"), 1}, {QStringLiteral("GASSAN"), 1},
                                   {QStringLiteral("KISHU"), QStringLiteral("2024-01-01")}};
    row(QStringLiteral("DATALIST"), 5, folder, QStringLiteral("共有合算"), 2024, 1, shared);
    row(QStringLiteral("DATALIST"), 8, folder, QStringLiteral("共有合算"), 2024, 2, shared);
    row(QStringLiteral("DATALIST"), 6, QStringLiteral("S:\\sv0006"), QStringLiteral("別の共有"), 2024, 2, shared);
    // The same child folder is registered under number 5 in group 1 and number 8 in group 2, so
    // the lock cannot reach both rows by number; only the path joins them.
    for (int group : {1, 2})
        row(QStringLiteral("CHILD_DATALIST"), group == 1 ? 5 : 8, child, QStringLiteral("支店"), 2024, group,
            {{QStringLiteral("ROWNO"), 1}, {QStringLiteral("NETDRIVE"), 1}, {QStringLiteral("GASSAN"), 10}});

    TDataSentakuListCtl ctl;
    ctl.Execute(0, nvsfRec, nvstAsc, QString());
    TDataSentakuRec e;
    for (const TDataSentakuRec& i : ctl.ItemList())
        if (i.Data.Rec == 5)
            e = i;
    ASSERT_EQ(e.Data.Rec, 5);
    ASSERT_EQ(e.ChildDataCnt, 1);
    // Parent and child are locked in separate calls, as each update covers only the folder of the
    // record it is given. The counts of 2 below are the own group's row and the other group's.
    e.Data.DataLock = 7;
    ASSERT_TRUE(ctl.UpdateDataListRecord(e.Data, 0, true));
    e.ChildData[0].DataLock = 7;
    // In the ordinary list mode this call, given a child's record, updates CHILD_DATALIST, as the
    // last count shows.
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(e.ChildData[0], 0, true));
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST"), QStringLiteral("WHERE DATALOCK=7")), 2);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=2 AND REC=8")), 7);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=2 AND REC=6")), 0);
    EXPECT_EQ(sys.Count(QStringLiteral("CHILD_DATALIST"), QStringLiteral("WHERE DATALOCK=7")), 2);
    EXPECT_EQ(messages.count(), 0);
}

// Needs no database, so it runs outside the fixture and has to put back the globals and the
// environment variable itself.
TEST(EditionList, MajorsFromTheProgramAndTheRegistry)
{
    QTemporaryDir dir;
    const QString reg = dir.path() + QStringLiteral("/registry.ini");
    QFile f(reg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The entries cover what the list must sort out: two editions to show, a second entry for the
    // program's own 17.0, one older than the program, a key without a number and a key of
    // something else. The file starts with a byte order mark and has Windows line ends, which the
    // reader must cope with.
    f.write("\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU18]\r\nVersion=18.0.2\r\nType=26版プロ\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU17S]\r\nVersion=17.1.0\r\nType=25版スタンダード\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU17]\r\nVersion=17.0.0\r\nType=重複\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU16]\r\nVersion=16.0.0\r\nType=古い\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMUX]\r\nVersion=19.0\r\nType=二つ\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\OTHERPRODUCT]\r\nVersion=20.0.0\r\nType=他製品\r\n");
    f.close();
    qputenv("RENDO_REGISTRY_INI", reg.toUtf8());
    AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\NORVAN");
    // Written in mixed case while the keys in the file are in capitals, so the match must not
    // depend on case.
    AppInfo.RegKey = QStringLiteral("FenmorZaimu");
    SystemDef.AppVerMajor = 17;

    TSeihinVersionList list;
    list.SetTopItem(QStringLiteral("指定なし"));
    list.Execute(nvstDesc);
    QStringList seen;
    for (int i = 0; i < list.ItemCount(); ++i)
        seen << list.ItemGetterVersion(i) + QLatin1Char('=') + list.ItemGetter(i);
    // The program's own major 17 supplies "17.0" with its built-in name, and the registry entry
    // for the same version does not replace it. The top item has no version and stays first even
    // though the order is descending.
    EXPECT_EQ(seen, (QStringList{"=指定なし", "18.0=26版プロ", "17.1=25版スタンダード", "17.0=25版"}));
    EXPECT_EQ(list.GetListIndex(QStringLiteral("指定なし")), 0);
    EXPECT_EQ(list.ItemGetter(list.ItemCount()), QString());
    EXPECT_EQ(list.ItemGetterSeihin(-1), QString());

    TDataInfomation info;
    // A known version gives its name, from the program for 17.0 and from the registry for 17.1. An
    // unknown one falls back to the plain numbers, "15.2".
    EXPECT_EQ(info.GetSeihinText(17, 0), QStringLiteral("25版"));
    EXPECT_EQ(info.GetSeihinText(17, 1), QStringLiteral("25版スタンダード"));
    EXPECT_EQ(info.GetSeihinText(15, 2), QStringLiteral("15.2"));
    qunsetenv("RENDO_REGISTRY_INI");
    AppInfo = TAppInfoRec{};
    SystemDef = TSystemDef{};
}

namespace {

// Makes the missing folders and replaces the content of an existing file. A failed ASSERT here
// ends only this helper; the calling test goes on.
void touch(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file, so
// compare with known content or check the size first.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The definition's connection gone (the lost-connection handler closes it)
// when the window's close asks whether a data set came from the share: the
// answer is no, never an error thrown out of the close.
TEST_F(CatalogueList, ASharePathLookWithoutTheDefinitionsConnectionAnswersNo)
{
    TDataSentakuListCtl ctl;
    sys.Disconnect();
    QString sharePath;
    int32_t net = 0, lock = 0;
    // Starts as true so that the false checked below can only come from the call itself.
    bool shared = true;
    EXPECT_NO_THROW(shared = ctl.ConvLocalPathToSharePath(QStringLiteral("/office/DATA/0001"), sharePath, net, lock));
    EXPECT_FALSE(shared);
}

// Follows one data set through its whole round: fetched from the share with its children, worked
// on, sent back, and finally refused because another operator holds it. The later steps rely on
// the files and marks the earlier ones leave.
TEST_F(CatalogueList, ConsolidatedDataSetTravelsWithItsChildren)
{
    QTemporaryDir share, office;
    TDataPathMap map;
    map.NetDrive[QStringLiteral("S")] = share.path();
    TDataPathMapScope mapScope(map);
    SystemDef.IBPATHDEF = office.path() + QStringLiteral("/DATA");
    SystemDef.OPCODE = 10005;
    SystemDef.OPNAME = QStringLiteral("山田");
    // The master on the share: a consolidated data set whose second folder
    // (in sorted order) holds no data set.
    QDir().mkpath(share.path() + QStringLiteral("/sv0005/002"));
    shareConsolidated(share.path(), 5);
    TDataInfomation info;

    TDataSentakuListCtl ctl;
    TDataSentakuRec e;
    ASSERT_TRUE(ctl.GetLocalPathToDataListRec(SystemDef.IBPATHDEF + QStringLiteral("/0005"), e));
    EXPECT_EQ(e.Data.DataPath, QStringLiteral("S:\\sv0005"));
    // The copies fetched hold a client's data: under the usual umask 022
    // (the share's files open to everyone) none of them is open to others.
    const mode_t umaskBefore = ::umask(022);
    // In Qt's notation 0x6644 is read and write for the owner and read for group and others, the
    // same as mode 0644. Copies that took over the source's permissions, or that relied on the
    // umask of 022, would stay readable to everyone and fail below.
    for (const char* f : {"/sv0005/fmacc2.fdb", "/sv0005/001/fmacc2.fdb", "/sv0005/003/fmacc2.ini"})
        ASSERT_TRUE(QFile::setPermissions(share.path() + QLatin1String(f), QFile::Permissions(0x6644)));
    const int32_t fetched = ctl.DataDownLoad(e, 1);
    ::umask(umaskBefore);
    // Checked only after the umask is back, because a failed ASSERT leaves the test at once and
    // would pass the changed umask on to later tests.
    ASSERT_EQ(fetched, 1);
    const QString local = SystemDef.IBPATHDEF + QStringLiteral("/0005");
    int seen = 0;
    for (QDirIterator it(local, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); ++seen) {
        const QString f = it.next();
        EXPECT_EQ(QFileInfo(f).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), QFile::Permissions())
            << f.toStdString();
    }
    // Guards the loop above, which would pass without checking anything if the folder were empty.
    // Three database files and the information files beside them make at least five.
    EXPECT_GE(seen, 5);
    EXPECT_EQ(contents(local + QStringLiteral("/fmacc2.fdb")), QByteArray("parent"));
    EXPECT_EQ(contents(local + QStringLiteral("/003/fmacc2.fdb")), QByteArray("child 3"));
    ASSERT_EQ(e.ChildDataCnt, 2);
    // The row numbers follow the folder names, 001 and 003, and not the position: folder 002 holds
    // no data set and leaves a gap.
    EXPECT_EQ(e.ChildData[0].RowNo, 1);
    EXPECT_EQ(e.ChildData[1].RowNo, 3);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=5")), 1);
    EXPECT_EQ(sys.Count(QStringLiteral("CHILD_DATALIST"), QStringLiteral("WHERE REC=5 AND GROUPID=1")), 2);

    QString sharePath;
    int32_t net = 0, lock = 0;
    // The way back from a child's working folder goes through its parent's row; `net` and `lock`
    // report that it lies on the share and is fetched at the moment.
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath(local + QStringLiteral("/003"), sharePath, net, lock));
    EXPECT_EQ(sharePath, QStringLiteral("S:\\sv0005\\003"));
    EXPECT_EQ(std::pair(net, lock), std::pair(1, 1));
    EXPECT_EQ(ctl.GetSharePathToLocalPath(QStringLiteral("S:\\sv0005\\003"), 10), local + QStringLiteral("/003"));
    EXPECT_FALSE(ctl.ConvLocalPathToSharePath(QStringLiteral("  "), sharePath, net, lock));

    // Work in the child, then send everything back: the share child is
    // replaced in place and the marks are free again.
    touch(local + QStringLiteral("/003/fmacc2.fdb"), "child 3 worked");
    // Read again because the fetch changed the row: it is now marked as fetched, and the send-back
    // should start from that state.
    ctl.GetLocalPathToDataListRec(local, e);
    ASSERT_EQ(ctl.DataUpLoad(e, 1), 1);
    EXPECT_EQ(contents(share.path() + QStringLiteral("/sv0005/003/fmacc2.fdb")), QByteArray("child 3 worked"));
    EXPECT_TRUE(QFileInfo::exists(share.path() + QStringLiteral("/sv0005/001/fmacc2.fdb")));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=5")), 0);
    EXPECT_EQ(info.GetKyouyuState(QStringLiteral("S:\\sv0005")), nvksNone);
    EXPECT_EQ(messages.count(), 0);

    // Someone else has it: the fetch is refused with the state box, nothing
    // is copied and the row stays unfetched.
    SystemDef.OPCODE = 10009;
    SystemDef.OPNAME = QStringLiteral("鈴木");
    ASSERT_EQ(info.SetKyouyuState(QStringLiteral("S:\\sv0005"), nvksExec), 1);
    SystemDef.OPCODE = 10005;
    touch(local + QStringLiteral("/fmacc2.fdb"), "unsent local work");
    // A refused fetch answers -1, unlike the 0 of a fetch that was started and undone. The local
    // file differs from the share's, so any copying before the refusal would show as lost work.
    ASSERT_EQ(ctl.DataDownLoad(e, 1), -1);
    EXPECT_EQ(contents(local + QStringLiteral("/fmacc2.fdb")), QByteArray("unsent local work"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("共有データは現在使用されています。")));
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("　9\r")));
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("　鈴木")));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=5")), 0);
}

// A consolidated fetch is whole or not at all: a child that cannot be
// fetched (another computer uses it) or cannot take its local place stops
// the fetch, the user is told which children stayed on the share, and every
// share mark goes back, so that nothing is left taken without its copy.
TEST_F(CatalogueList, ConsolidatedFetchWithAChildLeftBehindIsReportedAndUndone)
{
    struct Case {
        const char* what;
        bool childInUse;     // child 003 is taken by another computer
        bool blockedPlace;   // the local folder 003 holds other files (not a data set)
    };
    for (const Case& c : {Case{"a child in use elsewhere", true, false}, Case{"a child's place taken", false, true}}) {
        QTemporaryDir share, office;
        TDataPathMap map;
        map.NetDrive[QStringLiteral("S")] = share.path();
        TDataPathMapScope mapScope(map);
        SystemDef.IBPATHDEF = office.path() + QStringLiteral("/DATA");
        SystemDef.OPCODE = 10005;
        SystemDef.OPNAME = QStringLiteral("山田");
        // The database lives through both rounds, so the row from the first has to go before the
        // same number is inserted again.
        sys.Exec(QStringLiteral("DELETE FROM DATALIST"));
        shareConsolidated(share.path(), 6);
        TDataInfomation info;
        const QString local = SystemDef.IBPATHDEF + QStringLiteral("/0006");
        if (c.childInUse) {
            SystemDef.OPCODE = 10009;
            ASSERT_EQ(info.SetKyouyuState(QStringLiteral("S:\\sv0006\\003"), nvksExec), 1);
            SystemDef.OPCODE = 10005;
        }
        // A folder that holds other files is not an empty place for the child, and the fetch must
        // not overwrite or remove what it finds there.
        if (c.blockedPlace)
            touch(local + QStringLiteral("/003/memo.txt"), "not a data set");

        TDataSentakuListCtl ctl;
        TDataSentakuRec e;
        ASSERT_TRUE(ctl.GetLocalPathToDataListRec(local, e)) << c.what;
        messages.clear();
        EXPECT_EQ(ctl.DataDownLoad(e, 1), 0) << c.what;
        ASSERT_EQ(messages.count(), 1) << c.what;
        EXPECT_EQ(messages.last().DlgType, mtWarning) << c.what;
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("共有サーバー上に残っています。"))) << c.what;
        // Only the child that stayed behind is named, with its folder number; child 001 could be
        // fetched and is not mentioned, although it is given back as well.
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("　支店（003）"))) << c.what << messages.last().Text.toStdString();
        EXPECT_FALSE(messages.last().Text.contains(QStringLiteral("本店"))) << c.what;
        // Nothing stays taken by this computer: the parent and child 001 are
        // free on the share again, the row is not marked as fetched.
        EXPECT_EQ(info.GetKyouyuState(QStringLiteral("S:\\sv0006")), nvksNone) << c.what;
        EXPECT_EQ(info.GetKyouyuState(QStringLiteral("S:\\sv0006\\001")), nvksNone) << c.what;
        EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=6")), 0) << c.what;
        // The share still holds every child, and no staging folder is left.
        EXPECT_EQ(contents(share.path() + QStringLiteral("/sv0006/003/fmacc2.fdb")), QByteArray("child 3")) << c.what;
        EXPECT_EQ(contents(share.path() + QStringLiteral("/sv0006/001/fmacc2.fdb")), QByteArray("child 1")) << c.what;
        // The name starts with a dot, so the folder would not be listed without the Hidden filter
        // and a leftover would go unnoticed.
        EXPECT_TRUE(QDir(local).entryList({QStringLiteral(".children-*")}, QDir::Dirs | QDir::Hidden).isEmpty()) << c.what;
    }
}

// A consolidated fetch reads nothing through a link among the area's
// children: a child folder that is a link to a data set beside the share, or
// a child whose information file is a link to that data set's, is refused in
// words before anything is read or written. What the victim's information
// file names (its list name) would reach the children's rows and the words
// shown had it been read; it reaches neither, nothing is taken or fetched,
// and the victim keeps its files.
TEST_F(CatalogueList, AConsolidatedFetchReadsNothingThroughALinkedChild)
{
    struct Case {
        const char* what;
        bool folderLink;  // the child folder is the link (else its information file)
        QString refusal;
    };
    const QString road = QStringLiteral("がリンクのため、共有データの取得を中止しました。\r【データフォルダ】\r　");
    for (const Case& c : {Case{"a child folder that is a link", true, QStringLiteral("共有データのフォルダ") + road},
                          Case{"a child's information file that is a link", false,
                               QStringLiteral("データのファイル「fmacc2.ini」") + road}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir share, office, beside;
        TDataPathMap map;
        map.NetDrive[QStringLiteral("S")] = share.path();
        TDataPathMapScope mapScope(map);
        SystemDef.IBPATHDEF = office.path() + QStringLiteral("/DATA");
        SystemDef.OPCODE = 10005;
        SystemDef.OPNAME = QStringLiteral("山田");
        sys.Exec(QStringLiteral("DELETE FROM DATALIST"));
        sys.Exec(QStringLiteral("DELETE FROM CHILD_DATALIST"));
        ASSERT_NO_FATAL_FAILURE(shareConsolidated(share.path(), 7));
        // The victim: another office's data set beside the share.
        const QString victim = beside.filePath(QStringLiteral("other"));
        touch(victim + QStringLiteral("/fmacc2.fdb"), "another office's data");
        TDataInfomationRec v;
        // This name appears nowhere else in the test, so finding it in a message or a row proves
        // that the victim's information file was read through the link.
        v.Shougou = v.DataListName = QStringLiteral("隣の事務所");
        TDataInfomation().WriteIniFile(victim, QString(), v);
        const QByteArray victimIni = contents(victim + QStringLiteral("/fmacc2.ini"));
        ASSERT_TRUE(victimIni.size() > 0);
        // Number 004 comes after the ordinary children 001 and 003. A fetch that looked for links
        // only on reaching each child would already have taken those two, which the state checks
        // below would reveal.
        const QString child = share.path() + QStringLiteral("/sv0007/004");
        if (c.folderLink) {
            ASSERT_TRUE(QFile::link(victim, child));
        } else {
            // Here the folder and its database file are real and only the information file is a
            // link, so checking the folder alone is not enough.
            touch(child + QStringLiteral("/fmacc2.fdb"), "child 4");
            ASSERT_TRUE(QFile::link(victim + QStringLiteral("/fmacc2.ini"), child + QStringLiteral("/fmacc2.ini")));
        }
        const QString local = SystemDef.IBPATHDEF + QStringLiteral("/0007");

        TDataSentakuListCtl ctl;
        TDataSentakuRec e;
        ASSERT_TRUE(ctl.GetLocalPathToDataListRec(local, e));
        messages.clear();
        EXPECT_EQ(ctl.DataDownLoad(e, 1), 0);
        // Nothing read there reached the words shown or a row.
        for (const MessageRecorder::Entry& m : messages.messages())
            EXPECT_FALSE(m.Text.contains(QStringLiteral("隣の事務所"))) << m.Text.toStdString();
        EXPECT_EQ(sys.Count(QStringLiteral("CHILD_DATALIST"), QStringLiteral("WHERE ENTTEXT='隣の事務所' OR SHOUGOU='隣の事務所'")), 0);
        ASSERT_EQ(messages.count(), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(messages.last().Text, c.refusal + child);
        EXPECT_EQ(messages.last().DlgType, mtWarning);
        // Nothing was taken or fetched.
        EXPECT_EQ(sys.Count(QStringLiteral("CHILD_DATALIST"), QStringLiteral("WHERE REC=7")), 0);
        EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=7")), 0);
        TDataInfomation info;
        EXPECT_EQ(info.GetKyouyuState(QStringLiteral("S:\\sv0007")), nvksNone);
        EXPECT_EQ(info.GetKyouyuState(QStringLiteral("S:\\sv0007\\001")), nvksNone);
        EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/fmacc2.fdb")));
        // The victim keeps its files, whole.
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("fmacc2.fdb"), QStringLiteral("fmacc2.ini")}));
        EXPECT_EQ(contents(victim + QStringLiteral("/fmacc2.fdb")), QByteArray("another office's data"));
        EXPECT_EQ(contents(victim + QStringLiteral("/fmacc2.ini")), victimIni);
    }
}

TEST_F(CatalogueList, ClientServerStateComesFromTheCatalogueLock)
{
    // The operator is stored as 5 within group 2, and the state reports 20005: group times 10000
    // plus the operator's number. The name is looked up in this table.
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 2}, {QStringLiteral("OPCODE"), 5},
                                            {QStringLiteral("OPNAME"), QStringLiteral("田中")}});
    SystemDef.GROUPID = 2;
    row(QStringLiteral("DATALIST"), 121, QStringLiteral("\\\\srv\\DATA\\0121"), QStringLiteral("ロック中"), 2024, 2,
        {{QStringLiteral("DATALOCK"), 5}, {QStringLiteral("DATATYPE"), 2}});
    TDataInfomation info;
    info.SetAppType(nvatCS);
    TDataInfomationRec rec;
    // The folder is asked for as "data" while the row has "DATA", so paths are compared without
    // regard to case. No such folder exists here; the whole state comes from the row.
    EXPECT_EQ(info.ReadIniFile(QStringLiteral("\\\\srv\\data\\0121"), rec), 0);
    EXPECT_EQ(rec.Status, nvdsLock);
    EXPECT_EQ(rec.OpCode, 20005);
    EXPECT_EQ(rec.OpName, QStringLiteral("田中"));
    EXPECT_EQ(rec.DataListName, QStringLiteral("ロック中"));
    // Nothing is written to an information file off stand-alone.
    QTemporaryDir d;
    info.WriteIniFileDataStatus(d.path(), nvdsExec);
    EXPECT_FALSE(QFileInfo::exists(d.path() + QStringLiteral("/fmacc2.ini")));
}

// A take-out's lock is found in the table that holds the folder's row, the
// main catalogue or a data place's, whatever folder names the path has: a
// place below a server's /data folder, a main row without a "DATA" folder.
TEST_F(CatalogueList, ClientServerLockIsFoundInTheTableThatHoldsTheFolder)
{
    SystemDef.GROUPID = 2;
    const nvtest::SqlParams lockedBy5{{QStringLiteral("DATALOCK"), 5}, {QStringLiteral("DATATYPE"), 2}};
    row(QStringLiteral("DATALIST"), 122, QStringLiteral("/srv/office/added/0122"), QStringLiteral("本体"), 2024, 2, lockedBy5);
    // Two folders of the same data place, one locked and one not, so that a lock found for the
    // first cannot simply be taken from another row of that place.
    for (const auto& [rec, path, lock] : {std::tuple{1, "/data/places/0001", 5}, std::tuple{2, "/data/places/0002", 0}}) {
        nvtest::SqlParams p{{QStringLiteral("DATAPLACEREC"), 3}, {QStringLiteral("REC"), rec},
                            {QStringLiteral("GROUPID"), 2},      {QStringLiteral("PASNAME"), QString::fromLatin1(path)},
                            {QStringLiteral("ENTTEXT"), QStringLiteral("場所の%1").arg(rec)}, {QStringLiteral("DATATYPE"), 2},
                            {QStringLiteral("DATALOCK"), lock}};
        sys.Insert(QStringLiteral("DATALIST_EX"), p);
    }
    TDataInfomation info;
    info.SetAppType(nvatCS);
    const struct {
        const char* path;
        bool locked;
        QString name;
    } cases[] = {{"/data/places/0001", true, QStringLiteral("場所の1")},
                 {"/DATA/PLACES/0001", true, QStringLiteral("場所の1")},
                 {"/srv/office/added/0122", true, QStringLiteral("本体")},
                 {"/data/places/0002", false, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TDataInfomationRec rec;
        const int32_t result = info.ReadIniFile(QString::fromLatin1(c.path), rec);
        // For the folder that is not locked only the absence of the lock state is checked; the
        // result and the other fields are compared just for the locked ones.
        EXPECT_EQ(rec.Status == nvdsLock, c.locked);
        if (c.locked) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(rec.OpCode, 20005);
            EXPECT_EQ(rec.DataListName, c.name);
        }
    }
}
