#include "GassanFixture.h"
#include "masters/z5GassanCommand.h"

#include "CrashHarness.h"
#include "HeldDatabase.h"

#include <QThread>

#include <tuple>

#include <QFileInfo>

using namespace masterstest;

namespace {

QStringList folders(const QString& path)
{
    QStringList l = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    l.sort();
    return l;
}

} // namespace

TEST(GassanFolders, NextAndHighestNumberedFolder)
{
    struct Case {
        QStringList dirs;
        int inc;
        const char* expected;
    };
    const Case cases[] = {
        {{"001", "002", "abc"}, 1, "003"}, {{}, 1, "001"}, {{"abc"}, 0, "000"}, {{"5"}, 1, "006"}, {{"001", "010"}, 0, "010"},
    };
    for (const Case& c : cases) {
        QTemporaryDir d;
        for (const QString& s : c.dirs)
            QDir(d.path()).mkdir(s);
        EXPECT_EQ(TGassanDataCtl::GetChildFolderName(d.path(), c.inc), QString::fromUtf8(c.expected)) << c.dirs.join(',').toStdString();
    }
    QTemporaryDir full;
    QDir(full.path()).mkdir(QStringLiteral("999"));
    EXPECT_THROW(TGassanDataCtl::GetChildFolderName(full.path(), 1), std::runtime_error);
    EXPECT_EQ(TGassanDataCtl::GetChildFolderName(full.path() + QStringLiteral("/none"), 1), QString());
}

TEST_F(GassanTest, BranchChildrenAreMadeFromTheParentAndAnExistingChildIsNeverOverwritten)
{
    {
        nvtest::TempDatabase p{platform::DbKind::DataSet, QString(), nvtest::PageWrites::Cached};
        FillChain(p);
        SetKind(p, 2, 3);
        p.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=1000, KAISIZAN=1000 WHERE KCODE='K100'"));
        p.Exec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SCODE, KCODE, R_KCODE, KINGAKU) VALUES (1, 1, '01', 'K100', 'K400', 500)"));
        p.Exec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK, BYOSAN, BYOSAN2, BYOSAN3, RW_JISSEKI_KBN, RW_JISSEKI) "
                              "VALUES ('01', 'K100', ' ', ' ', 1, 500, 100, 200, 300, 1, 400)"));
        p.Exec(QStringLiteral("INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES (1, '001', 'A')"));
        p.Exec(QStringLiteral("INSERT INTO KOBETU_KAMOKU (KOBETUCODE, KCODE, KAISIZAN) VALUES (1, 'K100', 900)"));
        // The entry came from an imported file the parent records.
        p.Exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('仕訳取込済ファイル', 'f1', '文字', '2026/05/01')"));
        p.Exec(QStringLiteral("INSERT INTO SIWAKE_TORIKOMI (SWKREC, FILEKEY) VALUES (1, 'f1')"));
        MakeDataSet(p, parent);
    }
    TGassanDataCtl ctl;
    QStringList steps;
    ctl.ProgressText = [&](const QString& t) { steps << t; };
    ctl.SetParentAccDataPath(parent + QStringLiteral("/"));
    EXPECT_EQ(ctl.ParentAccDataPath(), parent);
    ctl.SetPrepare(true);
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    EXPECT_EQ(ctl.GassanData().RecNo, 1);
    EXPECT_EQ(ctl.GassanData().SitenKanri, 1);
    EXPECT_EQ(ctl.GassanData().SitenCount, 3);
    ASSERT_EQ(ctl.GassanChildMaster().size(), 3u);
    EXPECT_EQ(ctl.GassanChildMaster()[2].DataPath, parent + QStringLiteral("/03"));
    EXPECT_TRUE(ctl.GassanChildData().empty());

    ASSERT_TRUE(ctl.AddChildData(QStringLiteral("01")));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    {
        FileDb child(parent + QStringLiteral("/01"));
        EXPECT_EQ(child.Text(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ区分'")), QStringLiteral("10"));
        EXPECT_EQ(child.Text(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ数'")), QStringLiteral("0"));
        EXPECT_EQ(child.Text(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringLiteral("0"));
        // The record of the file goes with its entries.
        EXPECT_EQ(child.Text(QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE_TORIKOMI) || '|' || COUNT(*) FROM ACCREG "
                                            "WHERE AGROUP='仕訳取込済ファイル'")),
                  QStringLiteral("0|0"));
        EXPECT_EQ(child.Text(QStringLiteral("SELECT SUM(KISHU_KOMI) FROM KAMOKU_SZ")), QStringLiteral("0"));
        // No monthly figure of the parent stays: totals, budgets, entered actuals.
        EXPECT_EQ(child.Text(QStringLiteral("SELECT SUM(KAR_NUK) || '|' || SUM(BYOSAN) || '|' || SUM(BYOSAN2) || '|' || SUM(BYOSAN3) || '|' || "
                                            "SUM(RW_JISSEKI_KBN) || '|' || SUM(RW_JISSEKI) FROM KAMOKU_MS")),
                  QStringLiteral("0.0000|0.0000|0.0000|0.0000|0|0.0000"));
        EXPECT_EQ(child.Text(QStringLiteral("SELECT COUNT(*) || '|' || SUM(KAISIZAN) FROM KOBETU_KAMOKU")), QStringLiteral("1|0.0000"));
        // The masters came along.
        EXPECT_EQ(child.Text(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")), QStringLiteral("6"));
        // Figures entered into the child later must survive every alignment.
        child.Exec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SCODE, KCODE, R_KCODE, KINGAKU) VALUES (7, 7, '01', 'K100', 'K400', 700)"));
    }
    // Adding it again is refused and leaves it alone.
    EXPECT_FALSE(ctl.AddChildData(QStringLiteral("01")));
    EXPECT_FALSE(ctl.AddChildData(QStringLiteral("../x")));

    ctl.SetPrepare(true);
    ASSERT_EQ(ctl.GassanChildData().size(), 1u);
    EXPECT_TRUE(ctl.ChildDataSaisakusei());
    EXPECT_EQ(folders(parent), (QStringList{"01", "02", "03"}));
    EXPECT_TRUE(steps.contains(QStringLiteral("分散データ[02]の作成中です(仕訳クリア)…")));
    EXPECT_EQ(FileDb(parent + QStringLiteral("/01")).Text(QStringLiteral("SELECT SUM(KINGAKU) FROM SIWAKE")), QStringLiteral("700"));

    // One catalogue row per child, each with its own row number.
    QStringList cat;
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("SELECT ROWNO, PASNAME, GASSAN FROM CHILD_DATALIST WHERE REC=1 ORDER BY ROWNO"));
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            cat << QStringLiteral("%1|%2|%3").arg(q.Fields(0).AsString(), QFileInfo(q.Fields(1).AsString()).fileName(), q.Fields(2).AsString());
        q.Close();
        tr.Commit();
    }
    EXPECT_EQ(cat, (QStringList{"1|01|10", "2|02|10", "3|03|10"}));

    // A facility the parent no longer has loses its child and catalogue row,
    // though not while another program is on that child.
    FileDb(parent).Exec(QStringLiteral("DELETE FROM SISETUMST WHERE SCODE='03'"));
    ctl.SetPrepare(true);
    {
        nvtest::HeldDatabase other(parent + QStringLiteral("/03/") + DataFileName);
        EXPECT_FALSE(ctl.ChildDataSaisakusei());
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("合算の分散データ[03]は他のオペレータが使用中のため削除は行えません。")));
        EXPECT_EQ(folders(parent), (QStringList{"01", "02", "03"}));
        EXPECT_EQ(ctl.GassanChildData().size(), 3u);
    }
    EXPECT_TRUE(ctl.ChildDataSaisakusei());
    EXPECT_EQ(folders(parent), (QStringList{"01", "02"}));
    EXPECT_EQ(ctl.GassanChildData().size(), 2u);
}

TEST_F(GassanTest, NumberedChildrenKindAndCatalogueListing)
{
    AccInf.SITEN_KANRI = 0;
    MakeNumberedParent(parent, 2);
    QDir(parent).mkdir(QStringLiteral("abc"));
    TGassanDataCtl ctl;
    ctl.SetParentAccDataPath(parent);
    ctl.SetPrepare(true);
    ASSERT_EQ(ctl.GassanChildMaster().size(), 2u);
    EXPECT_EQ(ctl.GassanChildMaster()[0].DataPath, parent + QStringLiteral("/001"));
    // Through the long-step helper: the work runs off the UI thread.
    QThread* worker = nullptr;
    EXPECT_TRUE(fnGassanCommand(nullptr, ctl, QStringLiteral("分散データの作成"), [&] {
        worker = QThread::currentThread();
        return ctl.ChildDataSaisakusei();
    }));
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_FALSE(ctl.ProgressText);
    EXPECT_EQ(folders(parent), (QStringList{"001", "002", "abc"}));

    // Three expected now: one more; one expected: the highest goes.
    ctl.SetGassanDataKbn(1, 3);
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ数'")), QStringLiteral("3"));
    ctl.SetPrepare(true);
    EXPECT_TRUE(ctl.ChildDataSaisakusei());
    EXPECT_EQ(folders(parent), (QStringList{"001", "002", "003", "abc"}));
    // A child that cannot be deleted keeps its catalogue row.
    const QString third = parent + QStringLiteral("/003");
    ASSERT_TRUE(QDir(third).removeRecursively());
    {
        QFile blocker(third);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(ctl.DeleteChildData(QStringLiteral("003")));
    EXPECT_EQ(catalogueRows(), 3);
    ASSERT_TRUE(QFile::remove(third));
    EXPECT_TRUE(ctl.DeleteChildData(QStringLiteral("003")));
    EXPECT_EQ(catalogueRows(), 2);
    ctl.SetGassanDataKbn(1, 1);
    ctl.SetPrepare(true);
    EXPECT_TRUE(ctl.ChildDataSaisakusei());
    EXPECT_EQ(folders(parent), (QStringList{"001", "abc"}));

    // A child kind or a normal data set stores no child count.
    ctl.SetGassanDataKbn(10, 5);
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ数'")), QStringLiteral("0"));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());

    // The catalogue listing finds the parent whatever the letter case of its
    // stored path and rewrites the children's paths to the local folder.
    AddParentRow(parent.toUpper());
    TDataListArray rows;
    ASSERT_TRUE(ctl.GetChildDataList(parent, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].LocalPath, parent + QStringLiteral("/001"));
    EXPECT_EQ(rows[0].GassanDataKbn, 10);
    EXPECT_FALSE(ctl.GetChildDataList(QStringLiteral("  "), rows));

    // Deleting every child empties folders and catalogue.
    EXPECT_TRUE(ctl.ChildDataZenSakujyo());
    EXPECT_EQ(folders(parent), (QStringList{"abc"}));
    ASSERT_TRUE(ctl.GetChildDataList(parent, rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(GassanTest, AChildAnotherProgramHoldsIsNeitherDeletedNorAligned)
{
    AccInf.SITEN_KANRI = 0;
    MakeNumberedParent(parent, 3);
    // The parent's catalogue row (the deletion of all children reads it).
    AddParentRow(parent);
    TGassanDataCtl ctl;
    ctl.SetParentAccDataPath(parent);
    ctl.SetPrepare(true);
    ASSERT_TRUE(ctl.ChildDataSaisakusei());
    ASSERT_EQ(folders(parent), (QStringList{"001", "002", "003"}));
    auto file = [this](const char* child) { return parent + QLatin1Char('/') + QLatin1String(child) + QLatin1Char('/') + DataFileName; };
    auto refusal = [](const char* names) {
        return QStringLiteral("合算の分散データ[%1]は他のオペレータが使用中のため削除は行えません。"
                              "\r他のユーザーまたは他のプログラムがこの分散データを開いています。"
                              "データを閉じてから、もう一度行って下さい。")
            .arg(QString::fromUtf8(names));
    };
    auto refused = [&](const char* what, const char* names) {
        SCOPED_TRACE(what);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, refusal(names));
        for (const char* c : {"001", "002", "003"})
            EXPECT_TRUE(QFile::exists(file(c))) << c;
        EXPECT_EQ(catalogueRows(), 3);
        EXPECT_EQ(ctl.GassanChildData().size(), 3u);
        messages.clear();
    };

    {
        nvtest::HeldDatabase other(file("003"));
        EXPECT_FALSE(ctl.DeleteChildData(QStringLiteral("003")));
        refused("one child", "003");
        // Numbered children: the highest goes, and it is the one held.
        EXPECT_FALSE(ctl.DeleteChildData(QString()));
        refused("the highest child", "003");
    }
    // One child expected: the alignment would delete the two highest and
    // deletes neither while one of them is held.
    ctl.SetGassanDataKbn(1, 1);
    ctl.SetPrepare(true);
    {
        nvtest::HeldDatabase other(file("002"));
        EXPECT_FALSE(ctl.ChildDataSaisakusei());
        refused("the alignment", "002");
    }
    // Deleting every child asks about all of them first: the lowest, which
    // would go last, keeps the others as well; each held child is named.
    {
        nvtest::HeldDatabase first(file("001"));
        nvtest::HeldDatabase third(file("003"));
        EXPECT_FALSE(fnGassanCommand(nullptr, ctl, QStringLiteral("分散データの削除"), [&] { return ctl.ChildDataZenSakujyo(); }));
        refused("every child", "001]、[003");
    }

    // Nobody on them any more: the alignment and the deletion run.
    ctl.SetPrepare(true);
    EXPECT_TRUE(ctl.ChildDataSaisakusei());
    EXPECT_EQ(folders(parent), (QStringList{"001"}));
    EXPECT_EQ(catalogueRows(), 1);
    EXPECT_TRUE(ctl.ChildDataZenSakujyo());
    EXPECT_TRUE(folders(parent).isEmpty());
    EXPECT_EQ(catalogueRows(), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(GassanTest, MedicalChildrenKeepTheirOwnFacilityAndTheHeadOfficeFolderCounts)
{
    {
        nvtest::TempDatabase p{nvtest::DataSetVariant::Medical, QString(), nvtest::PageWrites::Cached};
        p.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='医療法人さくら会', DATATYPE=3, CODETYPE=1, SITEN=1"));
        p.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "法人全体"}});
        for (auto [s, n, k] : {std::tuple{"00", "本部", 16}, {"01", "さくら病院", 8}, {"02", "老健さくら", 4}})
            p.Insert("SISETUMST", {{"SCODE", s}, {"SNAME", n}, {"TL_JIGYOU", k}});
        SetKind(p, 2, 3);
        for (auto [k, u] : {std::pair{"M100", "111"}, {"M200", "912"}}) {
            p.Insert("KAMOKUMST", {{"KCODE", k}, {"USERCODE", u}, {"KNAME", u}, {"USE", 8}});
            p.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"KCODE", k}, {"HCODE", " "}, {"BCODE", " "}});
        }
        for (const char* s : {"00", "01"})
            p.Insert("KAMOKU_SZ", {{"SCODE", s}, {"KCODE", "M100"}, {"HCODE", " "}, {"BCODE", " "}});
        MakeDataSet(p, parent);
    }
    TGassanDataCtl ctl;
    ctl.SetParentAccDataPath(parent);
    ctl.SetPrepare(true);
    ASSERT_EQ(ctl.GassanChildMaster().size(), 3u);
    ASSERT_TRUE(ctl.AddChildData(QStringLiteral("00")));
    ASSERT_TRUE(ctl.AddChildData(QStringLiteral("01")));
    const QString facilities = QStringLiteral("SELECT SCODE FROM SISETUMST ORDER BY SCODE");
    EXPECT_EQ(FileDb(parent + QStringLiteral("/01")).Rows(facilities), (QStringList{"", "01"}));
    EXPECT_EQ(FileDb(parent + QStringLiteral("/00")).Rows(facilities), (QStringList{"", "00"}));
    // The head office's child drops the blank-facility rows of accounts kept
    // by no facility.
    const QString balances = QStringLiteral("SELECT SCODE || ':' || KCODE FROM KAMOKU_SZ ORDER BY KCODE, SCODE");
    EXPECT_EQ(FileDb(parent + QStringLiteral("/00")).Rows(balances), (QStringList{":M100", "00:M100", "01:M100"}));
    EXPECT_EQ(FileDb(parent + QStringLiteral("/01")).Rows(balances).size(), 4);

    // "00" is a child folder of medical data.
    ctl.SetPrepare(true);
    ASSERT_EQ(ctl.GassanChildData().size(), 2u);
    EXPECT_EQ(ctl.GassanChildData()[0].SCODE, QStringLiteral("00"));
}

// An office whose home lies below a folder named "data" (/data/alice/...):
// the parent's slot is read below the office's own data folder, so its
// distributed children are filed under the parent's row, not under row 0.
TEST_F(GassanTest, ChildrenOfAParentInAHomeBelowADataFolderKeepTheParentsRow)
{
    SystemDef.IBPATHDEF = root.path() + QStringLiteral("/data/alice/.local/share/norvan/zezorozavez2/data");
    parent = SystemDef.IBPATHDEF + QStringLiteral("/0003");
    AccInf.SITEN_KANRI = 0;
    MakeNumberedParent(parent, 2);
    auto count = [this](const QString& sql) {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(sql);
        q.ExecQuery();
        const int n = q.Fields(0).AsInteger();
        q.Close();
        tr.Commit();
        return n;
    };
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, GASSAN)"
                                     " VALUES (3, 1, :P, '山田商店', '山田商店', 1)"));
        q.ParamByName(QStringLiteral("P")).SetAsString(parent);
        q.ExecQuery();
        tr.Commit();
    }
    TGassanDataCtl ctl;
    ctl.SetParentAccDataPath(parent);
    ctl.SetPrepare(true);
    EXPECT_EQ(ctl.ParentDataRec(), 3);
    ASSERT_TRUE(ctl.ChildDataSaisakusei());
    EXPECT_EQ(folders(parent), (QStringList{"001", "002"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=3 AND GROUPID=1")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC<>3")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=3 AND GROUPID=1 AND GASSAN=1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=0")), 0);
}

// An add killed at any of its moments leaves no folder that passes for a
// child: the next add (by number, as the selection dialog adds) or alignment
// (by facility) makes the child once and whole, beside nothing; a child the
// kill left placed whole gets its catalogue row. So does the folder an older
// add left holding the parent's own copy, though not while another program
// is on it.
TEST_F(GassanTest, AnAddKilledHalfWayLeavesNoChildAndTheNextAddMakesItOnce)
{
    if (nvtest::isCrashChild()) {
        // The office's catalogue is the test's own.
        if (dm.IBTransactionDEF.Active())
            dm.IBTransactionDEF.Commit();
        dm.IBDatabaseDEF.Close();
        SystemDef.IBPATHDEF = nvtest::crashArg(QStringLiteral("SYS"));
        ASSERT_TRUE(dm.fnAccDefConnected());
        TGassanDataCtl ctl;
        ctl.SetParentAccDataPath(nvtest::crashArg(QStringLiteral("PARENT")));
        ctl.SetPrepare(true);
        ASSERT_TRUE(ctl.AddChildData(nvtest::crashArg(QStringLiteral("FOLDER"))));
        return;
    }
    const QString stockNumbered = root.path() + QStringLiteral("/numbered");
    const QString stockBranch = root.path() + QStringLiteral("/branch");
    MakeNumberedParent(stockNumbered, 0);
    {
        nvtest::TempDatabase p{platform::DbKind::DataSet, QString(), nvtest::PageWrites::Cached};
        FillChain(p);
        SetKind(p, 2, 3);
        MakeDataSet(p, stockBranch);
    }
    auto fresh = [&](bool branch) {
        QDir(parent).removeRecursively();
        QDir().mkpath(parent);
        ASSERT_TRUE(QFile::copy((branch ? stockBranch : stockNumbered) + QLatin1Char('/') + DataFileName,
                                parent + QLatin1Char('/') + DataFileName));
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("DELETE FROM CHILD_DATALIST"));
        q.ExecQuery();
        tr.Commit();
    };
    auto entries = [](const QString& folder) {
        QStringList l = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        l.sort();
        return l;
    };
    // Every child folder holds a reset child and nothing of its making.
    auto whole = [&](const QStringList& names) {
        EXPECT_EQ(folders(parent), names);
        EXPECT_EQ(catalogueRows(), names.size());
        for (const QString& n : names) {
            EXPECT_EQ(entries(parent + QLatin1Char('/') + n), (QStringList{DataFileName, DataIniFileName})) << n.toStdString();
            EXPECT_EQ(FileDb(parent + QLatin1Char('/') + n).Text(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ区分'")),
                      QStringLiteral("10"))
                << n.toStdString();
        }
    };

    const char* points[] = {"gassan.child-restored", "gassan.child-reset", "gassan.child-placed", nullptr};
    for (const bool branch : {false, true}) {
        for (const char* point : points) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(branch ? QStringLiteral("facility") : QStringLiteral("numbered"),
                                                     point ? QString::fromUtf8(point) : QStringLiteral("the parent's copy"))
                             .toStdString());
            fresh(branch);
            const QString first = parent + (branch ? QStringLiteral("/01") : QStringLiteral("/001"));
            bool placed = false;
            if (point) {
                nvtest::CrashPlan plan;
                plan.atPoint = QString::fromUtf8(point);
                plan.args = {{QStringLiteral("SYS"), SystemDef.IBPATHDEF},
                             {QStringLiteral("PARENT"), parent},
                             {QStringLiteral("FOLDER"), branch ? QStringLiteral("01") : QString()}};
                // The child opens the office's catalogue itself.
                if (dm.IBTransactionDEF.Active())
                    dm.IBTransactionDEF.Commit();
                dm.IBDatabaseDEF.Close();
                const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
                ASSERT_TRUE(dm.fnAccDefConnected());
                ASSERT_TRUE(r.killed) << r.describe().toStdString();
                placed = plan.atPoint == QLatin1String("gassan.child-placed");
            } else {
                // What an add of an older version left when it was killed
                // right after its copy.
                QDir().mkpath(first);
                ASSERT_TRUE(QFile::copy(parent + QLatin1Char('/') + DataFileName, first + QLatin1Char('/') + DataFileName));
            }
            ASSERT_EQ(catalogueRows(), 0);

            TGassanDataCtl ctl;
            ctl.SetParentAccDataPath(parent);
            ctl.SetPrepare(true);
            EXPECT_EQ(ctl.GassanChildData().size(), placed ? 1u : 0u);
            if (!branch) {
                // The selection dialog's add.
                ASSERT_TRUE(ctl.AddChildData(QString()));
                ctl.SetGassanDataKbn(GassanKbnParent, 1);
                whole({"001"});
                ctl.SetPrepare(true);
                EXPECT_EQ(ctl.GassanChildData().size(), 1u);
                continue;
            }
            if (!point) {
                // Another program on the copy: it stays as it is, and the
                // alignment makes the other facilities' children.
                nvtest::HeldDatabase other(first + QLatin1Char('/') + DataFileName);
                ctl.SetPrepare(true);
                EXPECT_TRUE(ctl.ChildDataSaisakusei());
                EXPECT_EQ(folders(parent), (QStringList{"01", "02", "03"}));
                EXPECT_EQ(catalogueRows(), 2);
                EXPECT_EQ(entries(first), QStringList{DataFileName});
            }
            ctl.SetPrepare(true);
            EXPECT_TRUE(ctl.ChildDataSaisakusei());
            whole({"01", "02", "03"});
        }
    }
    EXPECT_EQ(messages.count(), 0);
}

// The children of a parent taken from the share get catalogue rows in the
// share's stored form, joined with its own separator as every other writer
// of those rows joins them.
TEST_F(GassanTest, ChildrenOfASharedParentAreStoredInTheSharesForm)
{
    parent = SystemDef.IBPATHDEF + QStringLiteral("/0003");
    AccInf.SITEN_KANRI = 0;
    MakeNumberedParent(parent, 2);
    const QString share = QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0003");
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, GASSAN, NETDRIVE, KYOYULOCK)"
                                     " VALUES (3, 1, :P, '山田商店', '山田商店', 1, 1, 1)"));
        q.ParamByName(QStringLiteral("P")).SetAsString(share);
        q.ExecQuery();
        tr.Commit();
    }
    TGassanDataCtl ctl;
    ctl.SetParentAccDataPath(parent);
    ctl.SetPrepare(true);
    ASSERT_TRUE(ctl.ChildDataSaisakusei());
    QStringList stored;
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=3 ORDER BY ROWNO"));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            stored << q.Fields(0).AsString();
        q.Close();
        tr.Commit();
    }
    EXPECT_EQ(stored, (QStringList{share + QStringLiteral("\\001"), share + QStringLiteral("\\002")}));
    EXPECT_EQ(folders(parent), (QStringList{"001", "002"}));
}
