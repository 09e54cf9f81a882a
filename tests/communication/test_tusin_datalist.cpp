// The catalogue rows of the communication form: the rows of the operator's
// group, and the row of a restored data set written into the table that
// holds it (stand-alone DATALIST by number and group, client/server DATALIST
// or DATALIST_EX by folder, a distributed child in CHILD_DATALIST).

#include "communication/z5DataTusin.h"
#include "communication/z5TusinDataList.h"

#include "CommFixture.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDateTime>

#include <gtest/gtest.h>

using nvtest::TempDatabase;

// Checks how a data set's folder path decides which catalogue table and row belong to it, and that
// the form reads and rewrites those rows correctly. Two path helpers are tested with plain case
// tables and no database. The remaining tests share a fixture that links a temporary system
// database for operator group 3: they insert rows, set the form's public fields by hand, call its
// read or write method, and query the tables again. The globals AppType and SystemDef steer the
// form, so a test sets them before the call they should affect.
TEST(TusinDataList, TableOfAClientServerFolder)
{
    struct Case {
        const char* folder;
        int oem;
        const char* table;
    };
    // Separator style and letter case make no difference to the match. The expected root depends
    // on oem: the same ZEZOROZAVEZ2 data folder gives DATALIST for 0 but DATALIST_EX for 2, and
    // for 1 the root is duderedaziza2. Whatever does not match, the empty path included, falls to
    // DATALIST_EX.
    const Case cases[] = {
        {"C:\\ZEZOROZAVEZ2\\DATA\\0003", 0, "DATALIST"},
        {"C:/ZEZOROZAVEZ2/DATA/0003", 0, "DATALIST"},
        {"d:\\zezorozavez2\\data\\0003", 0, "DATALIST"},
        {"C:\\ZEZOROZAVEZ2\\OTHER\\0003", 0, "DATALIST_EX"},
        {"E:\\Clients\\0003", 0, "DATALIST_EX"},
        {"C:\\duderedaziza2\\DATA\\0003", 1, "DATALIST"},
        {"C:\\ZEZOROZAVEZ2\\DATA\\0003", 2, "DATALIST_EX"},
        {"", 0, "DATALIST_EX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnTusinCatalogueTable(QString::fromUtf8(c.folder), c.oem), QString::fromLatin1(c.table)) << c.folder;
}

TEST(TusinDataList, ChildFolderNames)
{
    struct Case {
        const char* folder;
        bool ok;
        int parent;
        const char* child;
    };
    // The parent comes back as a number and the child as text, so "0012/01" gives 12 and "01" with
    // its leading zero kept. Two or three digits are accepted for the child and a trailing slash
    // is ignored. A four-digit child, a parent with letters, or a path with no parent is refused.
    const Case cases[] = {
        {"C:\\Data\\0012\\01", true, 12, "01"},
        {"/home/u/data/0012/101", true, 12, "101"},
        {"/home/u/data/0012/07/", true, 12, "07"},
        {"/home/u/data/0012/1234", false, 0, ""},
        {"/home/u/data/ab12/01", false, 0, ""},
        {"01", false, 0, ""},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a refused path still sets the parent, to 0, and does not
        // leave the caller's old value.
        int32_t parent = -1;
        QString child;
        EXPECT_EQ(fnTusinChildFolder(QString::fromUtf8(c.folder), parent, child), c.ok) << c.folder;
        EXPECT_EQ(parent, c.parent) << c.folder;
        EXPECT_EQ(child, QString::fromLatin1(c.child)) << c.folder;
    }
}

class TusinDataListDb : public commtest::SystemCatalogueTest {
protected:
    void SetUp() override
    {
        // AppType is a global that the tests overwrite, so its value is kept here and put back in
        // TearDown for the tests that follow.
        savedType = AppType;
        linkCatalogue(3);
    }
    void TearDown() override
    {
        SystemCatalogueTest::TearDown();
        AppType = savedType;
    }
    void row(const QString& table, int rec, int group, const QString& path, const QString& name,
             const nvtest::SqlParams& more = {})
    {
        nvtest::SqlParams p = {{QStringLiteral("REC"), rec}, {QStringLiteral("GROUPID"), group},
                               {QStringLiteral("PASNAME"), path}, {QStringLiteral("ENTTEXT"), name}};
        // Extra columns go after the four common ones, so a test names only what it needs beyond
        // number, group, folder and name.
        p.insert(p.end(), more.begin(), more.end());
        sys.Insert(table, p);
    }
    // The restored values the receive writes.
    static TDataListRec restored(const QString& path)
    {
        // Rec and Group are not filled in, so the writer has to find the row from the folder path
        // and the operator's group.
        TDataListRec d;
        d.DataPath = path;
        d.DataListName = QStringLiteral("受信後の名前");
        d.Nendo = 9;
        d.Kishu = TDateTime::fromQDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        d.Kimatu = TDateTime::fromQDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        d.VerMajor = 17;
        d.VerMinor = 0;
        d.VerRevision = 2;
        d.VerText = QStringLiteral("25版");
        d.UpdateLock = 1;
        d.ReadOnly = 1;
        return d;
    }
    QString summary(const QString& table, const QString& where)
    {
        // One string covers several columns, for example "受信後の名前|9|17.2|11|2026-12-31". The 2 in
        // 17.2 is VerRevision, stored in VER_MINOR2, and 11 is the two flags side by side. In SQL
        // a NULL operand makes the whole concatenation NULL, so a column left unset also fails the
        // comparison.
        return sys.ScalarText(QStringLiteral("SELECT ENTTEXT || '|' || NENDO || '|' || VER_MAJOR || '.' || VER_MINOR2 || '|' "
                                             "|| UPDATE_LOCK || READ_ONLY || '|' || CAST(KIMATU AS DATE) FROM ")
                              + table + QStringLiteral(" WHERE ") + where);
    }

    TNvAppType savedType = nvatSA;
};

TEST_F(TusinDataListDb, ReadsTheRowsOfTheOperatorsGroupOnly)
{
    // Row 2 is inserted before row 1, so the order 1, 2 expected below cannot come from the order
    // of insertion.
    row(QStringLiteral("DATALIST"), 2, 3, QStringLiteral("/data/0002"), QStringLiteral("二"),
        {{QStringLiteral("KISHU"), TDateTime::fromQDateTime(QDateTime(QDate(2025, 4, 1), QTime(0, 0)))},
         {QStringLiteral("KIMATU"), TDateTime::fromQDateTime(QDateTime(QDate(2026, 3, 31), QTime(0, 0)))},
         {QStringLiteral("VER_MAJOR"), 17}, {QStringLiteral("VER_TEXT"), QStringLiteral("25版")}});
    row(QStringLiteral("DATALIST"), 1, 3, QStringLiteral("/data/0001"), QStringLiteral("一"));
    row(QStringLiteral("DATALIST"), 5, 4, QStringLiteral("/data/0005"), QStringLiteral("他の組"));
    TfmDataTusin form;
    ASSERT_EQ(form.GetDataListRecord(), 2);
    ASSERT_EQ(form.FAllSentakuListRec.size(), 2u);
    const TDataListRec& first = form.FAllSentakuListRec[0].Data;
    const TDataListRec& second = form.FAllSentakuListRec[1].Data;
    EXPECT_EQ(first.Rec, 1);
    EXPECT_EQ(second.Rec, 2);
    EXPECT_EQ(second.DataListName, QStringLiteral("二"));
    EXPECT_EQ(second.DataPath, QStringLiteral("/data/0002"));
    // Kikan is no column of the inserted row: the read builds it from KISHU and KIMATU.
    EXPECT_EQ(second.Kikan, QStringLiteral("2025/04/01 ～ 2026/03/31"));
    EXPECT_EQ(second.VerMajor, 17);
    EXPECT_EQ(second.Group, 3);
    // The transaction started for the read is ended.
    EXPECT_FALSE(sys.Transaction().Active());

    // A grid sorted descending on its first row reads the newest rows first;
    // a descending order on another row, or none, keeps the catalogue order.
    struct Case {
        TNvSortType type;
        int32_t row;
        std::vector<int32_t> recs;
    };
    for (const Case& c : {Case{nvstDesc, 0, {2, 1}}, Case{nvstDesc, 1, {1, 2}}, Case{nvstAsc, 0, {1, 2}}}) {
        form.FSortType = c.type;
        form.FSortRow = c.row;
        // The form is reused for each case, so the list must be refilled on every read; appending
        // would give four entries on the second one.
        ASSERT_EQ(form.GetDataListRecord(), 2);
        std::vector<int32_t> recs;
        for (const TDataSentakuRec& e : form.FAllSentakuListRec)
            recs.push_back(e.Data.Rec);
        EXPECT_EQ(recs, c.recs) << c.type << " " << c.row;
    }

    SystemDef.GROUPID = 9;
    // A group without rows must also empty the list, which still holds two entries from the last
    // read.
    EXPECT_EQ(form.GetDataListRecord(), 0);
    EXPECT_TRUE(form.FAllSentakuListRec.empty());
}

TEST_F(TusinDataListDb, RestoredRowGoesToTheTableThatHoldsIt)
{
    // Stand-alone: by the folder's number and the operator's group.
    AppType = nvatSA;
    row(QStringLiteral("DATALIST"), 7, 3, QStringLiteral("/data/0007"), QStringLiteral("旧"));
    // Same number and same folder as the row above, so only the group tells the two apart.
    row(QStringLiteral("DATALIST"), 7, 4, QStringLiteral("/data/0007"), QStringLiteral("他の組"));
    TfmDataTusin form;
    form.FProcType = 21;
    // The argument of UpdateDataListRecord is an index into this list, so one entry is made by
    // hand instead of reading the catalogue first.
    form.FAllSentakuListRec.resize(1);
    form.FAllSentakuListRec[0].Data = restored(QStringLiteral("/data/0007"));
    form.UpdateDataListRecord(0);
    EXPECT_EQ(summary(QStringLiteral("DATALIST"), QStringLiteral("REC=7 AND GROUPID=3")),
              QStringLiteral("受信後の名前|9|17.2|11|2026-12-31"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=7 AND GROUPID=4")), QStringLiteral("他の組"));

    // Client/server: the standard data folder's row by folder, another
    // folder's row in DATALIST_EX.
    AppType = nvatCS;
    row(QStringLiteral("DATALIST"), 8, 3, QStringLiteral("C:/ZEZOROZAVEZ2/DATA/0008"), QStringLiteral("旧"));
    // Number 8 and group 3 are the same as in the DATALIST row above, so a writer going by number
    // would not know which table is meant; the folder decides.
    sys.Insert(QStringLiteral("DATALIST_EX"), {{QStringLiteral("DATAPLACEREC"), 1}, {QStringLiteral("REC"), 8},
                                              {QStringLiteral("GROUPID"), 3}, {QStringLiteral("PASNAME"), QStringLiteral("E:/Clients/0008")},
                                              {QStringLiteral("ENTTEXT"), QStringLiteral("旧")}});
    form.FProcType = 2;
    // The folder is given with backslashes here, while DataPath and the stored PASNAME use forward
    // slashes; the row must be found all the same.
    SystemDef.IBPATHDAT = QStringLiteral("C:\\ZEZOROZAVEZ2\\DATA\\0008");
    form.FAllSentakuListRec[0].Data = restored(QStringLiteral("C:/ZEZOROZAVEZ2/DATA/0008"));
    form.UpdateDataListRecord(0);
    EXPECT_EQ(summary(QStringLiteral("DATALIST"), QStringLiteral("REC=8")), QStringLiteral("受信後の名前|9|17.2|11|2026-12-31"));
    form.FProcType = 21;
    form.HIBPATHDAT = QStringLiteral("E:\\Clients\\0008");
    form.FAllSentakuListRec[0].Data = restored(QStringLiteral("E:/Clients/0008"));
    // A name of its own lets the two queries below show that this write reached DATALIST_EX and
    // left the DATALIST row with the earlier name.
    form.FAllSentakuListRec[0].Data.DataListName = QStringLiteral("別の場所");
    form.UpdateDataListRecord(0);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST_EX WHERE REC=8")), QStringLiteral("別の場所"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=8")), QStringLiteral("受信後の名前"));
    EXPECT_FALSE(sys.Transaction().Active());

    // A blank folder is refused before anything is written.
    form.FAllSentakuListRec[0].Data.DataPath = QStringLiteral("  ");
    EXPECT_THROW(form.UpdateDataListRecord(0), std::runtime_error);

    // A stand-alone folder not named by a number is refused inside the
    // transaction: nothing is written and the transaction is not left open.
    AppType = nvatSA;
    // A stand-alone row is looked up by the number in the folder's name, and "abcd" yields none.
    form.FAllSentakuListRec[0].Data = restored(QStringLiteral("/data/abcd"));
    EXPECT_THROW(form.UpdateDataListRecord(0), std::runtime_error);
    EXPECT_FALSE(sys.Transaction().Active());
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=7 AND GROUPID=3")), QStringLiteral("受信後の名前"));
}

TEST_F(TusinDataListDb, DistributedChildRowIsFoundByItsOwnFolderName)
{
    AppType = nvatSA;
    const auto child = [&](int rowNo, const QString& path) {
        // Both children share REC 12, the number of the parent folder, and the group, so only
        // PASNAME tells which child a row belongs to.
        sys.Insert(QStringLiteral("CHILD_DATALIST"), {{QStringLiteral("REC"), 12}, {QStringLiteral("ROWNO"), rowNo},
                                                     {QStringLiteral("GROUPID"), 3}, {QStringLiteral("PASNAME"), path},
                                                     {QStringLiteral("ENTTEXT"), QStringLiteral("子")}});
    };
    child(1, QStringLiteral("/data/0012/101"));
    child(2, QStringLiteral("/data/0012/01"));
    TfmDataTusin form;
    form.FProcType = 21;
    // With "10" here the writer goes to CHILD_DATALIST, although AppType is stand-alone.
    form.gassanKb = QStringLiteral("10");
    form.FAllSentakuListRec.resize(1);
    form.FAllSentakuListRec[0].Data = restored(QStringLiteral("/data/0012/01"));
    MessageRecorder rec;
    form.UpdateDataListRecord(0);
    EXPECT_EQ(rec.count(), 0);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE ROWNO=2")), QStringLiteral("受信後の名前"));
    // "%01" also matches the child "101": that row is left alone.
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE ROWNO=1")), QStringLiteral("子"));

    struct Case {
        const char* path;
        const char* message;
    };
    // Message (1) is for a folder name that does not parse as a child, here four digits. Message
    // (2) is for one that parses, parent 12 and child "09", but has no row. Unlike the refusals in
    // the test above, both are reported by message and not thrown.
    const Case failures[] = {
        {"/data/0012/1234", "C_DATALISTが更新出来ません。(1)"},
        {"/data/0012/09", "C_DATALISTが更新出来ません。(2)"},
    };
    for (const Case& c : failures) {
        // The recorder is shared by the cases, so it is emptied to make the count of 1 belong to
        // this case alone.
        rec.clear();
        form.FAllSentakuListRec[0].Data = restored(QString::fromUtf8(c.path));
        // No row holds this name beforehand, so a count of 0 over the whole table proves that no
        // child was written, not just the expected one.
        form.FAllSentakuListRec[0].Data.DataListName = QStringLiteral("書かれない");
        form.UpdateDataListRecord(0);
        ASSERT_EQ(rec.count(), 1) << c.path;
        EXPECT_EQ(rec.last().Text, QString::fromUtf8(c.message));
        EXPECT_EQ(sys.Count(QStringLiteral("CHILD_DATALIST"), QStringLiteral("WHERE ENTTEXT='書かれない'")), 0);
    }
}
