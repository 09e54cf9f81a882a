// The backup and restore worker on real data sets through the embedded
// engine's services and through a Firebird server over TCP (gbak, and the
// file-manager transfer), and the information block of a backup file.

#include "datasets/uAccBackupRestore.h"

#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "database/DataModule.h"
#include "datasets/core/z5ComMyNumber.h"
#include "BuildCache.h"
#include "CrashHarness.h"
#include "FbServer.h"
#include "FullFileSystem.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller. Checks that expect real bytes still fail for a missing file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly cuts off whatever the file held before. A failed ASSERT_TRUE leaves only
// this helper; the calling test records the failure and goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every user table with its row count and a hash of its rows (sorted, so the
// order of reading does not matter).
std::string tableSums(const QString& path, const QStringList& params = {QStringLiteral("user_name=SYSDBA")})
{
    // The file is opened through a connection and a transaction of its own, so the result shows
    // what is committed in the database and not what a test still holds in memory.
    std::string out;
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params << params << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    db.Open();
    tr.StartTransaction();
    QStringList tables;
    {
        TIBSQL q(&db, &tr);
        // The system flag leaves out the engine's own tables, and the empty view column leaves out
        // views, whose rows would only repeat those of the tables. TRIM removes the blanks that
        // pad the names.
        q.SQL.Add(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 AND RDB$VIEW_BLR IS NULL"));
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            tables << q.Fields(0).AsString();
    }
    // Sorted names give two databases with the same tables the same line order, whatever order the
    // engine lists them in.
    tables.sort();
    for (const QString& t : tables) {
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        q.ExecQuery();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList cells;
            // A null gets a text of its own, so that a restore which turned nulls into empty
            // strings would change the hash.
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
            // The separator keeps cell borders in the hash: without it the cells "ab", "c" and
            // "a", "bc" would give the same row. Rows are joined with a different character for
            // the same reason.
            rows << cells.join(QChar(0x1F));
        }
        rows.sort();
        // A line reads name, row count, and the first 16 hex digits of the hash. An empty table
        // therefore starts like "FILETRANS:0:", which the server test looks for.
        out += QStringLiteral("%1:%2:%3\n")
                   .arg(t)
                   .arg(rows.size())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(rows.join(QChar(0x1E)).toUtf8(),
                                                                    QCryptographicHash::Sha256).toHex().left(16)))
                   .toStdString();
    }
    tr.Commit();
    db.Close();
    // A digest line per table; a change shows as a short diff.
    return out;
}

// Fixture with one filled data set, a folder for backup files, and a recorder that takes the
// program's messages and answers its questions. The tests drive TBackupRestoreThread by setting
// its fields and calling Execute, or its phases one by one.
class Worker : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.OPCODE2 = 7;
        SystemDef.SERIAL = QStringLiteral("SN-0042");
        // In the child `ds` stays empty, so the child's branch of a test must not use it and takes
        // its paths from the crash arguments instead.
        if (nvtest::isCrashChild())
            return;  // the child of a crash test works on the parent's files
        ds.emplace(DbKind::DataSet, QString(), nvtest::PageWrites::Cached);
        // The same rows in every test: made once for the build tree and copied.
        QStringList rows{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024 WHERE REC=1")};
        // The thirty rows mix full-width text, half-width kana and digits, so that a wrong
        // character set on the way through a backup changes the table hashes.
        for (int i = 1; i <= 30; ++i)
            rows << QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('テスト', 'K%1', '文字', '値%1、全角ｶﾅ')").arg(i);
        nvtest::FillFromCache(*ds, QStringLiteral("worker"), rows, nvtest::PageWrites::Cached);
    }
    // The whole record is replaced, which also takes back what single tests set in it, such as the
    // administrator flag or the server's paths.
    void TearDown() override { SystemDef = TSystemDef{}; }
    // Makes the data set one that manages personal numbers when `use` is "1". MATCHING on group
    // and code updates a row that exists and inserts one that does not, so the call works on any
    // starting state.
    void setMyNumbers(TempDatabase& db, const QString& use)
    {
        for (const auto& [k, t, v] : {std::tuple{QStringLiteral("＃USE"), QStringLiteral("整数"), use},
                                      std::tuple{QStringLiteral("＃KEY"), QStringLiteral("文字"), key},
                                      std::tuple{QStringLiteral("＃VALUE"), QStringLiteral("文字"), value}}) {
            db.Exec(QStringLiteral("UPDATE OR INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定',:K,:T,:V) MATCHING (AGROUP,ACODE)"),
                    {{QStringLiteral("K"), k}, {QStringLiteral("T"), t}, {QStringLiteral("V"), v}});
        }
    }
    // A save of the fixture's data set into `file`.
    void aimSave(TBackupRestoreThread& w, const QString& file)
    {
        // ProcType selects the work: 0 saves the database into the file, 1 restores the file into
        // the database, and 3 rebuilds the database by way of the file.
        w.ProcType = 0;
        w.DataBaseName = ds->Path();
        w.FileName = file;
    }
    void fillInfo(TBackupRestoreThread& w)
    {
        // The company name has to be set, because the worker writes no information block without
        // one. The personal number flag is left alone here; a test that needs it sets it itself.
        w.Inf_Shougou = QStringLiteral("佐藤商店");
        w.Inf_Kishu = QStringLiteral("2024/01/01");
        w.Inf_Kimatu = QStringLiteral("2024/12/31");
        w.Inf_SiwakeCnt = 1234;
        w.Inf_TotalSiwakeCnt = 1300;
        w.Inf_DataVersion = QStringLiteral("17.0.0");
        w.Inf_GassanKbn = 0;
    }

    // Made in the parent only.
    std::optional<TempDatabase> ds;
    QTemporaryDir dir;
    MessageRecorder messages;
    // Encrypted from the same password that the prompt returns in the personal number test, so
    // that answer is the one the worker accepts.
    const QString key = fnEncryptText(QStringLiteral("pass1234"), QString(), 8);
    const QString value = fnEncryptText(QStringLiteral("123456789018"), QString(), 0);
};

} // namespace

TEST(ZaimuInf, BlockIsAppendedFoundAndCutExactly)
{
    QTemporaryDir dir;
    // The block is UTF-16, so the odd size makes it start at an odd offset, and the size of 100
    // makes the file's body shorter than the text added to it.
    for (const int size : {1000000, 999999, 100}) {
        const QString file = dir.filePath(QStringLiteral("b%1.fbk").arg(size));
        QByteArray body(size, '\0');
        // The bytes run through 0 to 250 in a fixed pattern that repeats every 251 bytes, so a cut
        // that is off by even one byte, or a shifted body, shows in the comparison.
        for (int i = 0; i < size; ++i)
            body[i] = static_cast<char>(i * 7 % 251);
        writeAll(file, body);
        TBackupRestoreThread w;
        w.Inf_Shougou = QStringLiteral("青木農園");
        w.Inf_Kishu = QStringLiteral("2024/01/01");
        w.Inf_SiwakeCnt = 77;
        w.Inf_DataVersion = QStringLiteral("17.0.3");
        w.Inf_UseMyNumberKbn = 1;
        w.AddZaimuInfToBackupFile(file);
        QString text;
        // The return value is the byte offset of the marker, which must equal the old file size.
        // `text` receives everything from the marker to the end.
        EXPECT_EQ(fnFindFileTailText(file, ZaimuInfMarker, text), size) << size;
        EXPECT_TRUE(text.startsWith(ZaimuInfMarker + QStringLiteral("\r\nSHOUGOU=青木農園\r\n")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("USEMYNUMBER=1\r\n")));

        TBackupRestoreThread r;
        ASSERT_EQ(r.GetZaimuInfFromBackupFile(file), 1);
        EXPECT_EQ(r.Inf_Shougou, QStringLiteral("青木農園"));
        EXPECT_EQ(r.Inf_SiwakeCnt, 77);
        EXPECT_EQ(r.Inf_DataVersion, QStringLiteral("17.0.3"));
        EXPECT_EQ(r.Inf_UseMyNumberKbn, 1);
        // Each UTF-16 unit takes two bytes and nothing else is added, so a body of 100 bytes with
        // a block of 80 units makes a file of 260 bytes.
        EXPECT_EQ(QFileInfo(file).size(), size + 2 * text.size());
        // With true as the second argument the block is read and then cut off, which must leave
        // the body byte for byte. The call before it, without the argument, left the file as it
        // was.
        ASSERT_EQ(r.GetZaimuInfFromBackupFile(file, true), 1);
        EXPECT_EQ(readAll(file), body) << size;
    }
    // No block: nothing read, nothing changed; no company name: nothing written.
    const QString plain = dir.filePath(QStringLiteral("plain.fbk"));
    writeAll(plain, QByteArray(5000, 'x'));
    // Inf_Shougou is never set on this worker, which is what makes AddZaimuInfToBackupFile leave
    // the file alone.
    TBackupRestoreThread w;
    EXPECT_EQ(w.GetZaimuInfFromBackupFile(plain, true), 0);
    w.AddZaimuInfToBackupFile(plain);
    EXPECT_EQ(readAll(plain), QByteArray(5000, 'x'));
}

TEST_F(Worker, SaveAndRestoreGiveBackEveryRow)
{
    ds->Disconnect();
    const auto before = tableSums(ds->Path());
    const QString backup = dir.filePath(QStringLiteral("fmacc2.fbk"));
    // The save has to replace an existing file, so one is put in its place first.
    writeAll(backup, "an older save of the same name");

    TBackupRestoreThread save;
    aimSave(save, backup);
    save.AddZaimuInf = true;
    fillInfo(save);
    std::vector<QString> steps;
    // The callback receives the texts of the steps as the work goes on. It is optional: the other
    // tests call Execute without one.
    save.Execute([&steps](const QString& s) { steps.push_back(s); });
    ASSERT_TRUE(save.Result()) << save.ErrInfomation().ErrMessage1.toStdString();
    EXPECT_TRUE(save.TerminatedFlg());
    EXPECT_FALSE(save.ErrInfomation().ErrResult);
    EXPECT_FALSE(steps.empty());
    // The save builds its result under this name beside the target, so after a success nothing may
    // be left there.
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part")));

    // The folder is made first and the database file is not: this restore creates a new data set
    // instead of replacing one.
    QDir().mkpath(dir.filePath(QStringLiteral("DATA/0002")));
    const QString target = dir.filePath(QStringLiteral("DATA/0002/fmacc2.fdb"));
    TBackupRestoreThread restore;
    ASSERT_EQ(restore.GetZaimuInfFromBackupFile(backup), 1);
    EXPECT_EQ(restore.Inf_Shougou, QStringLiteral("佐藤商店"));
    EXPECT_EQ(restore.Inf_TotalSiwakeCnt, 1300);
    EXPECT_EQ(restore.Inf_Kimatu, QStringLiteral("2024/12/31"));
    // Taken with the information block still attached, so the later comparison also notices a
    // restore that cut the block from the operator's file.
    const QByteArray saved = readAll(backup);
    restore.ProcType = 1;
    restore.DataBaseName = target;
    restore.FileName = backup;
    restore.Execute();
    ASSERT_TRUE(restore.Result()) << restore.ErrInfomation().ErrMessage1.toStdString();
    EXPECT_EQ(tableSums(target), before);
    EXPECT_EQ(readAll(backup), saved) << "the operator's backup file is not changed by a restore";
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".restoring")));

    // A rebuild goes through a scratch file too and keeps every row.
    TBackupRestoreThread rebuild;
    // The target is both source and result here, and FileName only names the file that carries the
    // data in between.
    rebuild.ProcType = 3;
    rebuild.DataBaseName = target;
    rebuild.FileName = dir.filePath(QStringLiteral("rebuild.fbk"));
    rebuild.Execute();
    ASSERT_TRUE(rebuild.Result());
    EXPECT_EQ(tableSums(target), before);
    EXPECT_EQ(messages.count(), 0);
}

// Save and restore killed at every moment they mark and at moments in
// between: the saved file is the older one or the new one whole, the data
// set the older one or the restored one whole, and a run again completes
// without a work file left beside either.
TEST_F(Worker, KilledSaveOrRestoreLeavesTheOldOrTheNewWhole)
{
    // The child runs this same test body, does one save or restore, and returns before the
    // parent's part. A failed assertion gives it a nonzero exit code, which the parent tells apart
    // from a kill.
    if (nvtest::isCrashChild()) {
        TBackupRestoreThread w;
        w.ProcType = nvtest::crashArg(QStringLiteral("KIND")).toInt();
        w.DataBaseName = nvtest::crashArg(QStringLiteral("DB"));
        w.FileName = nvtest::crashArg(QStringLiteral("FILE"));
        w.AddZaimuInf = true;
        fillInfo(w);
        w.Execute();
        ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
        return;
    }
    ds->Disconnect();
    const auto current = tableSums(ds->Path());
    const QString backup = dir.filePath(QStringLiteral("fmacc2.fbk"));
    const QByteArray older = "an older save of the same name";
    // An undisturbed run in the parent, with the same settings as the child's, over whatever the
    // kill left behind.
    const auto run = [&](int kind, const QString& db) {
        TBackupRestoreThread w;
        w.ProcType = kind;
        w.DataBaseName = db;
        w.FileName = backup;
        w.AddZaimuInf = true;
        fillInfo(w);
        w.Execute();
        return w.Result();
    };
    // Moments: each marked one, and a few times into the engine's work.
    const auto plans = [](nvtest::CrashPlan base) {
        std::vector<nvtest::CrashPlan> out;
        for (const QString& p : nvtest::crashPointsReached(base)) {
            base.atPoint = p;
            out.push_back(base);
        }
        // The point is cleared so that the timed plans are ended by their delay alone. `base` is a
        // copy, so the caller's plan keeps its fields.
        base.atPoint.clear();
        for (int ms : {30, 120, 300}) {
            base.afterMs = ms;
            out.push_back(base);
        }
        return out;
    };

    nvtest::CrashPlan save;
    save.args = {{QStringLiteral("KIND"), QStringLiteral("0")}, {QStringLiteral("DB"), ds->Path()}, {QStringLiteral("FILE"), backup}};
    for (const nvtest::CrashPlan& plan : plans(save)) {
        SCOPED_TRACE((plan.atPoint.isEmpty() ? QStringLiteral("after %1 ms").arg(plan.afterMs) : plan.atPoint).toStdString());
        // The older file is put back before each kill, because the completed run at the end of the
        // previous pass has replaced it.
        writeAll(backup, older);
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        // A child with a late delay may finish before its time is up; that counts as good too,
        // provided it ended with code 0.
        EXPECT_TRUE(r.killed || r.exitCode == 0) << r.describe().toStdString();
        TBackupRestoreThread probe;
        // The block goes onto the end of a backup that is already written, so a file in which it
        // is found has its backup part as well.
        EXPECT_TRUE(readAll(backup) == older || probe.GetZaimuInfFromBackupFile(backup) == 1)
            << "the saved file is neither the older one nor a whole new one";
        ASSERT_TRUE(run(0, ds->Path()));
        // The filter matches part of a name, so a leftover such as "fmacc2.fbk.part" would appear
        // as a second entry and fail the comparison.
        EXPECT_EQ(nvtest::filesUnder(dir.path()).filter(QStringLiteral("fmacc2.fbk")), QStringList{QStringLiteral("fmacc2.fbk")});
    }

    // The saved state goes back into a data set that holds other figures.
    const QString folder = dir.filePath(QStringLiteral("DATA/0002"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/fmacc2.fdb");
    const QString olderSet = dir.filePath(QStringLiteral("older.fdb"));
    ASSERT_TRUE(QFile::copy(ds->Path(), olderSet));
    {
        TIBDatabase db;
        db.DatabaseName = olderSet;
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        // Without a WHERE clause every row of the table gets the new name, which makes this copy
        // differ from the state held in the backup.
        q.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='前の商号'"));
        q.ExecQuery();
        tr.Commit();
        db.Close();
    }
    const auto olderSums = tableSums(olderSet);
    // If both states had the same sums, the checks below could not tell an untouched data set from
    // a restored one.
    ASSERT_NE(olderSums, current);
    nvtest::CrashPlan restore;
    restore.args = {{QStringLiteral("KIND"), QStringLiteral("1")}, {QStringLiteral("DB"), target}, {QStringLiteral("FILE"), backup}};
    // QFile::copy does not overwrite, so the old target is removed first. A target has to exist
    // already here, because plans() below asks which points a restore over an existing data set
    // reaches.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(olderSet, target));
    for (const nvtest::CrashPlan& plan : plans(restore)) {
        SCOPED_TRACE((plan.atPoint.isEmpty() ? QStringLiteral("after %1 ms").arg(plan.afterMs) : plan.atPoint).toStdString());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(olderSet, target));
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_TRUE(r.killed || r.exitCode == 0) << r.describe().toStdString();
        // Reading every table also proves that the file can still be opened as a database after
        // the kill.
        const auto after = tableSums(target);
        EXPECT_TRUE(after == olderSums || after == current) << "the data set is neither the older one nor the restored one";
        ASSERT_TRUE(run(1, target));
        EXPECT_EQ(tableSums(target), current);
        // The folder is compared without a filter: the database must be its only file, with no
        // work copy next to it.
        EXPECT_EQ(nvtest::filesUnder(folder), QStringList{QStringLiteral("fmacc2.fdb")});
    }
    EXPECT_EQ(messages.count(), 0);
}

// On a full disk a save fails and keeps the older saved file, and a restore
// into a new place fails without leaving a file; both say so.
TEST_F(Worker, OnAFullDiskSaveAndRestoreFailAndLeaveNothingHalfWritten)
{
    ds->Disconnect();
    nvtest::FullFileSystem full;
    const QString backup = full.filePath(QStringLiteral("fmacc2.fbk"));
    const QByteArray older = "an older save of the same name";
    // Written before the disk is filled, since afterwards there would be no room for it.
    writeAll(backup, older);
    full.fill();

    TBackupRestoreThread save;
    aimSave(save, backup);
    save.AddZaimuInf = true;
    fillInfo(save);
    save.Execute();
    EXPECT_FALSE(save.Result());
    EXPECT_FALSE(save.ErrInfomation().ErrMessage1.isEmpty());
    EXPECT_EQ(readAll(backup), older);
    // The older file must be the only one with this name part, so the failed save has to remove
    // its own unfinished work file.
    EXPECT_EQ(nvtest::filesUnder(full.path()).filter(QStringLiteral("fmacc2")), QStringList{QStringLiteral("fmacc2.fbk")});

    // A whole save elsewhere, restored into a folder on the full disk.
    const QString good = dir.filePath(QStringLiteral("good.fbk"));
    // This save carries no information block, so the restore below can fail only for lack of room
    // in the target folder.
    TBackupRestoreThread saveElsewhere;
    aimSave(saveElsewhere, good);
    saveElsewhere.Execute();
    ASSERT_TRUE(saveElsewhere.Result());
    QDir().mkpath(full.filePath(QStringLiteral("DATA/0003")));
    TBackupRestoreThread restore;
    restore.ProcType = 1;
    restore.DataBaseName = full.filePath(QStringLiteral("DATA/0003/fmacc2.fdb"));
    restore.FileName = good;
    restore.Execute();
    EXPECT_FALSE(restore.Result());
    EXPECT_FALSE(restore.ErrInfomation().ErrMessage1.isEmpty());
    // Covers both the database itself and a work copy beside it, under whatever name the restore
    // gives it.
    EXPECT_TRUE(nvtest::filesUnder(full.filePath(QStringLiteral("DATA"))).isEmpty());
}

// The backup itself finds room but its information block does not: the save
// fails in words, and the older file stays with no work file beside it.
TEST_F(Worker, ASaveWhoseInformationBlockFindsNoRoomFailsAndKeepsTheOlderFile)
{
    ds->Disconnect();
    const QString sized = dir.filePath(QStringLiteral("sized.fbk"));
    // A first save without the block, made only to learn how large the backup of this data set
    // becomes.
    TBackupRestoreThread measure;
    aimSave(measure, sized);
    measure.Execute();
    ASSERT_TRUE(measure.Result());
    constexpr qint64 Page = 4096;
    // Rounded up to whole pages: 10000 bytes give (10000 + 4095) / 4096 = 3 pages.
    const qint64 pages = (QFileInfo(sized).size() + Page - 1) / Page;

    // The 64 extra pages leave room for the older file and for what the file system itself needs,
    // before the rest is filled.
    nvtest::FullFileSystem full((pages + 64) * Page);
    const QString backup = full.filePath(QStringLiteral("fmacc2.fbk"));
    const QByteArray older = "an older save of the same name";
    writeAll(backup, older);
    // Room for the backup and one page more; the block (a long name in
    // UTF-16) needs two.
    full.fill((pages + 1) * Page);
    TBackupRestoreThread save;
    aimSave(save, backup);
    save.AddZaimuInf = true;
    fillInfo(save);
    // The name alone has 8192 characters of two bytes, 16384 bytes or four pages. That exceeds the
    // one spare page plus the unused rest of the backup's last page, so the failure comes while
    // the block is written.
    save.Inf_Shougou = QString(2 * Page, QChar(u'商'));
    save.Execute();
    EXPECT_FALSE(save.Result());
    EXPECT_EQ(save.ErrInfomation().ErrMessage1, QStringLiteral("データベースの保存に失敗しました。"));
    EXPECT_EQ(readAll(backup), older);
    EXPECT_EQ(nvtest::filesUnder(full.path()).filter(QStringLiteral("fmacc2")), QStringList{QStringLiteral("fmacc2.fbk")});
}

TEST_F(Worker, RefusedOrFailedRestoreLeavesTheTargetAsItWas)
{
    setMyNumbers(*ds, QStringLiteral("1"));
    ds->Disconnect();
    const auto before = tableSums(ds->Path());

    // A save without personal numbers, over a data set that manages them.
    TempDatabase plain{DbKind::DataSet, QString(), nvtest::PageWrites::Cached};
    // A fresh data set in which setMyNumbers was not called, so its backup has no personal numbers
    // to bring along.
    plain.Disconnect();
    const QString backup = dir.filePath(QStringLiteral("plain.fbk"));
    TBackupRestoreThread save;
    save.DataBaseName = plain.Path();
    save.FileName = backup;
    save.AddZaimuInf = true;
    fillInfo(save);
    save.Execute();
    ASSERT_TRUE(save.Result());

    TBackupRestoreThread restore;
    ASSERT_EQ(restore.GetZaimuInfFromBackupFile(backup), 1);
    // The refusal rests on this difference: the backup says 0 while the target data set has its
    // use flag at 1.
    EXPECT_EQ(restore.Inf_UseMyNumberKbn, 0);
    restore.ProcType = 1;
    restore.DataBaseName = ds->Path();
    restore.FileName = backup;
    restore.Execute();
    EXPECT_FALSE(restore.Result());
    EXPECT_EQ(restore.ErrInfomation().ErrNo, QStringLiteral("200"));
    EXPECT_EQ(restore.ErrInfomation().ErrMessage1, QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"));
    EXPECT_EQ(tableSums(ds->Path()), before);

    // A damaged backup file: the restore fails and the target stays.
    const QString broken = dir.filePath(QStringLiteral("broken.fbk"));
    QByteArray bytes = readAll(backup);
    // A third of the file keeps the start of a backup but loses the rest, including the
    // information block at its end.
    bytes.truncate(bytes.size() / 3);
    writeAll(broken, bytes);
    TBackupRestoreThread bad;
    bad.ProcType = 1;
    bad.DataBaseType = 0;
    bad.DataBaseName = ds->Path();
    bad.FileName = broken;
    bad.Execute();
    EXPECT_FALSE(bad.Result());
    EXPECT_TRUE(bad.ErrInfomation().ErrResult);
    // The same number as for the refusal above, so the number alone does not tell the two cases
    // apart; the message does.
    EXPECT_EQ(bad.ErrInfomation().ErrNo, QStringLiteral("200"));
    EXPECT_EQ(tableSums(ds->Path()), before);
    EXPECT_FALSE(QFileInfo::exists(ds->Path() + QStringLiteral(".restoring")));

    // Not a database of the program: nothing is touched.
    TBackupRestoreThread other;
    other.DataBaseName = dir.filePath(QStringLiteral("other.fdb"));
    other.FileName = dir.filePath(QStringLiteral("other.fbk"));
    other.Execute();
    EXPECT_EQ(other.ErrInfomation().ErrNo, QStringLiteral("101"));
    EXPECT_FALSE(QFileInfo::exists(other.FileName));
}

// Another program working in the data set: the restore refuses before it
// starts, and when that program comes in while the restore runs, the restored
// copy does not take the data set's place under it.
TEST_F(Worker, ARestoreDoesNotReplaceADataSetAnotherProgramWorksIn)
{
    ds->Disconnect();
    TDM dm;  // asks the engine whether anyone is on the data set
    const QString backup = dir.filePath(QStringLiteral("fmacc2.fbk"));
    TBackupRestoreThread save;
    save.DataBaseName = ds->Path();
    save.FileName = backup;
    save.Execute();
    ASSERT_TRUE(save.Result());
    ds->Connect();
    // Changed after the save, so the backup and the data set differ. Otherwise unchanged sums at
    // the end would not prove that the restore stayed away.
    ds->Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='後の商号' WHERE REC=1"));
    ds->Disconnect();
    const auto before = tableSums(ds->Path());
    // Only fills in the fields; the callers below decide which phases run.
    const auto restore = [&](TBackupRestoreThread& r) {
        r.ProcType = 1;
        r.DataBaseName = ds->Path();
        r.FileName = backup;
    };
    const QString inUse = QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。");
    {
        // The other connection lasts until the end of this block, so it is gone again before the
        // second restore prepares.
        nvtest::HeldDatabase other(ds->Path());
        TBackupRestoreThread early;
        restore(early);
        EXPECT_FALSE(early.Prepare());
        EXPECT_EQ(early.ErrInfomation().ErrNo, QStringLiteral("202"));
        EXPECT_EQ(early.ErrInfomation().ErrMessage1, inUse);
    }
    TBackupRestoreThread late;
    restore(late);
    // The phases are called one by one to let the other program in at a chosen moment. Prepare and
    // Work find the data set free; only Finish, which would put the restored copy in place, meets
    // the other connection.
    ASSERT_TRUE(late.Prepare());
    late.Work();
    {
        nvtest::HeldDatabase other(ds->Path());
        late.Finish();
    }
    EXPECT_FALSE(late.Result());
    EXPECT_EQ(late.ErrInfomation().ErrNo, QStringLiteral("202"));
    EXPECT_EQ(late.ErrInfomation().ErrMessage1, inUse);
    EXPECT_EQ(tableSums(ds->Path()), before);
    // The refused Finish also has to clear away the copy that Work had already restored.
    EXPECT_FALSE(QFileInfo::exists(ds->Path() + QStringLiteral(".restoring")));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(Worker, PersonalNumbersStayOutOfASaveWithoutLeavingTheDataSet)
{
    setMyNumbers(*ds, QStringLiteral("1"));
    ds->Disconnect();
    const auto before = tableSums(ds->Path());
    SystemDef.OPMyNumberAdm = true;
    // Queued for the next question the worker asks, here whether the save should include the
    // personal numbers.
    messages.answer(mrNo);

    const QString backup = dir.filePath(QStringLiteral("fmacc2.fbk"));
    TBackupRestoreThread save;
    save.DataBaseName = ds->Path();
    save.FileName = backup;
    save.AddZaimuInf = true;
    save.MyNumberKakunin = true;
    save.MyNumberLogAdd = true;
    fillInfo(save);
    // The data set is declared as managing numbers, so the 0 read back from the block below must
    // come from the worker's reaction to the answer No.
    save.Inf_UseMyNumberKbn = 1;
    save.Execute();
    ASSERT_TRUE(save.Result());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("保存データにマイナンバー情報を含めますか？"));
    EXPECT_EQ(tableSums(ds->Path()), before) << "the live data set keeps its numbers and log";

    TBackupRestoreThread read;
    ASSERT_EQ(read.GetZaimuInfFromBackupFile(backup), 1);
    EXPECT_EQ(read.Inf_UseMyNumberKbn, 0);

    // The backup is restored into a new place to look inside it: the block only states that the
    // numbers are absent, the restored tables prove it.
    const QString copy = dir.filePath(QStringLiteral("copy/fmacc2.fdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("copy")));
    TBackupRestoreThread restore;
    restore.ProcType = 1;
    restore.DataBaseName = copy;
    restore.FileName = backup;
    restore.Execute();
    ASSERT_TRUE(restore.Result());
    TIBDatabase db;
    db.DatabaseName = copy;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    db.Open();
    TMyNumberIO io(db, tr);
    ASSERT_TRUE(io.GetMyNumberInfo(QString(), QString()));
    EXPECT_EQ(io.MyNumberUseKbn(), 0);
    EXPECT_TRUE(io.MyNumberKeyText().isEmpty());
    EXPECT_TRUE(io.MyNumberValueText().isEmpty());
    db.Close();

    // An administrator who answers Yes and knows the password gets them in.
    messages.answer(mrYes);
    // The prompt is a global hook. It gets a fixed answer here in place of a dialog and is cleared
    // at the end of the test, so that later tests do not inherit it.
    MyNumberPasswordPrompt = [](const QString&, bool) { return std::optional<QString>(QStringLiteral("pass1234")); };
    TBackupRestoreThread with;
    with.DataBaseName = ds->Path();
    with.FileName = dir.filePath(QStringLiteral("with.fbk"));
    with.MyNumberKakunin = true;
    with.Inf_UseMyNumberKbn = 1;
    with.Execute();
    EXPECT_TRUE(with.Result());
    // ... and with three wrong passwords the save stops before anything is written.
    messages.answer(mrYes);
    // The hook gives the same answer however often it is asked, so the worker itself has to limit
    // the attempts.
    MyNumberPasswordPrompt = [](const QString&, bool) { return std::optional<QString>(QStringLiteral("wrong")); };
    TBackupRestoreThread wrong;
    wrong.DataBaseName = ds->Path();
    wrong.FileName = dir.filePath(QStringLiteral("wrong.fbk"));
    wrong.MyNumberKakunin = true;
    wrong.Inf_UseMyNumberKbn = 1;
    wrong.Execute();
    EXPECT_FALSE(wrong.Result());
    EXPECT_EQ(wrong.ErrInfomation().ErrNo, QStringLiteral("100"));
    EXPECT_FALSE(QFileInfo::exists(wrong.FileName));
    MyNumberPasswordPrompt = nullptr;
}

TEST_F(Worker, GBakAndFileManagerTransferWorkAgainstAServer)
{
    testsupport::FbServer server;
    const QString root = server.dataDir();
    {
        // The block ends the temporary database as soon as its file has been copied into the
        // server's folder. Disconnecting first makes sure the copy is taken from a closed file.
        TempDatabase sys(DbKind::System, QString(), nvtest::PageWrites::Cached);
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), root + QStringLiteral("/fmaccdef2.fdb")));
    }
    ds->Disconnect();
    const auto before = tableSums(ds->Path());
    for (const char* folder : {"0001", "0002", "0003"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
    ASSERT_TRUE(QFile::copy(ds->Path(), root + QStringLiteral("/0001/fmacc2.fdb")));

    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = root;
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();
    SystemDef.SERVER_TEMP = root + QStringLiteral("/temp");
    // The operator code becomes the ending of the temporary file on the server, hence the name
    // "fmacc2.5" below.
    SystemDef.OPCODE = 5;
    // Puts the two globals back when the test leaves, also through a failed ASSERT. It is declared
    // before `dm` and so runs after dm is destroyed, while SystemDef is reset in TearDown.
    struct Reset {
        ~Reset()
        {
            FbPort = 3051;
            AppType = nvatSA;
        }
    } reset;
    TDM dm;
    // Cuts the data folder and the slash after it from the path, so "<root>/0002/fmacc2.fdb"
    // becomes "0002/fmacc2.fdb". The tables are then read through the server and not by opening
    // its file directly.
    auto sums = [&server](const QString& path) { return tableSums(server.remoteName(path.mid(server.dataDir().size() + 1)), server.params()); };
    auto run = [](TBackupRestoreThread& w, int proc, const QString& database, const QString& file) {
        w.ProcType = proc;
        w.ToolType = nvttGBak;
        w.ServerName = QStringLiteral("localhost");
        w.DataBaseName = database;
        w.FileName = file;
        w.Execute();
    };

    // Without the file-manager database gbak runs here against the server.
    TBackupRestoreThread save;
    fillInfo(save);
    save.AddZaimuInf = true;
    run(save, 0, root + QStringLiteral("/0001/fmacc2.fdb"), dir.filePath(QStringLiteral("gbak.fbk")));
    ASSERT_TRUE(save.Result()) << save.ErrInfomation().ErrMessage1.toStdString();
    // On this route the backup is written straight to the local file, so no temporary file appears
    // in the server's folder.
    EXPECT_FALSE(QFileInfo::exists(SystemDef.SERVER_TEMP + QStringLiteral("/fmacc2.5")));
    TBackupRestoreThread restore;
    ASSERT_EQ(restore.GetZaimuInfFromBackupFile(dir.filePath(QStringLiteral("gbak.fbk"))), 1);
    run(restore, 1, root + QStringLiteral("/0002/fmacc2.fdb"), dir.filePath(QStringLiteral("gbak.fbk")));
    ASSERT_TRUE(restore.Result()) << restore.ErrInfomation().ErrMessage1.toStdString();
    EXPECT_EQ(sums(root + QStringLiteral("/0002/fmacc2.fdb")), before);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/0002/fmacc2.fdb.restoring")));

    // With it the server's service writes into its temp folder and the bytes
    // travel through a FILETRANS row, both ways, unchanged.
    {
        TempDatabase fileMan(DbKind::FileMan, QString(), nvtest::PageWrites::Cached);
        fileMan.Disconnect();
        // From here on the presence of this database in the server's folder makes the worker take
        // the transfer route, with the tool setting unchanged.
        ASSERT_TRUE(QFile::copy(fileMan.Path(), root + QStringLiteral("/fmfileman.fdb")));
    }
    const QString serverFile = SystemDef.SERVER_TEMP + QStringLiteral("/fmacc2.5");
    const QString fetched = dir.filePath(QStringLiteral("fileman.fbk"));
    TBackupRestoreThread viaServer;
    fillInfo(viaServer);
    viaServer.AddZaimuInf = true;
    run(viaServer, 0, root + QStringLiteral("/0001/fmacc2.fdb"), fetched);
    ASSERT_TRUE(viaServer.Result()) << viaServer.ErrInfomation().ErrMessage2.toStdString();
    const QByteArray saved = readAll(serverFile);
    ASSERT_FALSE(saved.isEmpty());
    // The fetched file is the server's file followed by the information block, so only its
    // beginning can be compared.
    EXPECT_TRUE(readAll(fetched).startsWith(saved));
    // The transfer row has to be deleted after use. Position 0 also says that this table is the
    // first in the sorted list, which holds for this database.
    EXPECT_EQ(tableSums(server.remoteName(QStringLiteral("fmfileman.fdb")), server.params()).find("FILETRANS:0:"), 0u);

    // Removed so that the file found after the restore must have been sent there by the restore
    // itself.
    QFile::remove(serverFile);
    TBackupRestoreThread back;
    run(back, 1, root + QStringLiteral("/0003/fmacc2.fdb"), fetched);
    ASSERT_TRUE(back.Result()) << back.ErrInfomation().ErrMessage1.toStdString();
    EXPECT_EQ(readAll(serverFile), saved) << "the server got the backup without the information block";
    EXPECT_EQ(sums(root + QStringLiteral("/0003/fmacc2.fdb")), before);

    // A server file the file routines may not touch: the save reports the
    // transfer with its details and leaves no file; the restore is refused
    // before anything is restored.
    SystemDef.SERVER_TEMP = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(SystemDef.SERVER_TEMP));
    TBackupRestoreThread refused;
    run(refused, 0, root + QStringLiteral("/0001/fmacc2.fdb"), dir.filePath(QStringLiteral("refused.fbk")));
    EXPECT_FALSE(refused.Result());
    EXPECT_EQ(refused.ErrInfomation().ErrNo, QStringLiteral("102"));
    EXPECT_EQ(refused.ErrInfomation().ErrMessage1, QStringLiteral("バックアップファイルの転送処理（fmfileman.fdb）に失敗しました。"));
    EXPECT_TRUE(refused.ErrInfomation().ErrMessage2.startsWith(QStringLiteral("データベースの保存処理を中止しました。\r[詳細]\rIBエラー: ")))
        << refused.ErrInfomation().ErrMessage2.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("refused.fbk"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("refused.fbk.part"))));

    ds->Connect();
    // The new name makes this backup differ from what folder 0003 holds, so a restore that went
    // through in spite of the refusal would change the sums.
    ds->Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別の会社' WHERE REC=1"));
    ds->Disconnect();
    const QString other = dir.filePath(QStringLiteral("other.fbk"));
    TBackupRestoreThread otherSave;
    otherSave.DataBaseName = ds->Path();
    otherSave.FileName = other;
    otherSave.Execute();
    ASSERT_TRUE(otherSave.Result());
    TBackupRestoreThread refusedRestore;
    run(refusedRestore, 1, root + QStringLiteral("/0003/fmacc2.fdb"), other);
    EXPECT_FALSE(refusedRestore.Result());
    EXPECT_EQ(refusedRestore.ErrInfomation().ErrNo, QStringLiteral("203"));
    // Compared with the first state: folder 0003 must still hold what the successful restore put
    // there, not the changed company name.
    EXPECT_EQ(sums(root + QStringLiteral("/0003/fmacc2.fdb")), before);
    EXPECT_EQ(messages.count(), 0);
}
