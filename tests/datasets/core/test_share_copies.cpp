// The path layer, the information file's reading and the shared-use marks of
// data sets kept on a share folder (a second local folder stands for the share).

#include "datasets/core/DataPath.h"
#include "datasets/core/uAccClasses.h"

#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes also proves
// that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString shareMark(const QString& folder, const char* key)
{
    const platform::IniFile ini(folder + QStringLiteral("/fmacc2.ini"));
    return ini.ReadString(QStringLiteral("DATASTS"), QString::fromLatin1(key), QStringLiteral("<none>"));
}

// The tests name the master by its stored path S:\sv0001 and check the result through share.path()
// + "/sv0001"; the drive map makes both the same folder. SystemDef is global, so it is filled
// before and put back after each test.
class Shares : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This number comes back as SHARE_OPCODE in the marks, which is how the tests see who
        // holds the data set.
        SystemDef.OPCODE = 10005;
        SystemDef.OPNAME = QStringLiteral("山田");
        map.NetDrive[QStringLiteral("S")] = share.path();
        scope = std::make_unique<TDataPathMapScope>(map);
        // The master copy: a database file and its information file.
        writeFile(share.path() + QStringLiteral("/sv0001/fmacc2.fdb"), QByteArray(4096, 'M'));
        // The upper-case name beside a lower-case database lets the fetch test see that a file
        // keeps the spelling of its name when copied.
        writeFile(share.path() + QStringLiteral("/sv0001/FMACC2.FBK"), QByteArray("old backup"));
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.DataListName = QStringLiteral("佐藤商店");
        rec.Shougou = QStringLiteral("佐藤商店");
        // Written through the stored path, so the map's scope must already stand here.
        info.WriteIniFile(QStringLiteral("S:\\sv0001"), QString(), rec);
    }
    void TearDown() override
    {
        scope.reset();
        SystemDef = TSystemDef{};
    }

    QTemporaryDir share;
    QTemporaryDir local;
    TDataPathMap map;
    std::unique_ptr<TDataPathMapScope> scope;
    MessageRecorder messages;
    const QString master = QStringLiteral("S:\\sv0001");
};

} // namespace

// Runs without the fixture: the mapping comes from a drivemap.ini in the IBPATHDEF folder instead
// of a TDataPathMap.
TEST(DataPathLayer, MapsDrivesAndSharesAndKeepsLocalPaths)
{
    QTemporaryDir office;
    // The keys are spelled unevenly on purpose: a drive without its colon ("s"), one with it
    // ("C:"), and a share whose target ends in a slash. The cases below expect the same treatment
    // for all of them.
    writeFile(office.path() + QStringLiteral("/drivemap.ini"),
              QByteArray("[NETDRIVE]\r\ns=/mnt/fenmor\r\n\\\\NAS\\Fenmor=/mnt/nas/\r\n[LOCALDRIVE]\r\nC:=/srv/c\r\n"));
    SystemDef.IBPATHDEF = office.path();
    struct Case {
        QString stored;
        QString local;
        bool network;
    };
    // A mapped prefix is replaced and the rest turned to slashes: S:\sv0001\002 becomes
    // /mnt/fenmor/sv0001/002. Prefixes match in either letter case, but the rest keeps its own
    // (SV0001). The slash ending /mnt/nas/ is not doubled. An unmapped path comes back untouched,
    // backslashes included, and \\other still counts as network, while C: is mapped yet local.
    const Case cases[] = {
        {QStringLiteral("S:\\sv0001\\002"), QStringLiteral("/mnt/fenmor/sv0001/002"), true},
        {QStringLiteral("s:/SV0001"), QStringLiteral("/mnt/fenmor/SV0001"), true},
        {QStringLiteral("\\\\nas\\FENMOR\\sv0003"), QStringLiteral("/mnt/nas/sv0003"), true},
        {QStringLiteral("C:\\DATA\\0001"), QStringLiteral("/srv/c/DATA/0001"), false},
        {QStringLiteral("X:\\DATA"), QStringLiteral("X:\\DATA"), false},
        {QStringLiteral("\\\\other\\x\\y"), QStringLiteral("\\\\other\\x\\y"), true},
        {office.path() + QStringLiteral("/DATA/0001"), office.path() + QStringLiteral("/DATA/0001"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnDataPathToLocal(c.stored), c.local) << c.stored.toStdString();
        EXPECT_EQ(fnIsNetworkPath(c.stored), c.network) << c.stored.toStdString();
    }
    // Joining keeps the separator the base already uses and does not double one at its end.
    EXPECT_EQ(fnDataPathJoin(QStringLiteral("S:\\sv0001\\"), QStringLiteral("002")), QStringLiteral("S:\\sv0001\\002"));
    EXPECT_EQ(fnDataPathJoin(QStringLiteral("/a/b/"), QStringLiteral("c")), QStringLiteral("/a/b/c"));
    // Only a path with a drive letter is turned to backslashes; a path starting with a slash stays
    // as it is.
    EXPECT_EQ(fnDataPathStoredForm(QStringLiteral("D:/DATA/0003")), QStringLiteral("D:\\DATA\\0003"));
    EXPECT_EQ(fnDataPathStoredForm(QStringLiteral("/home/a/DATA/0003")), QStringLiteral("/home/a/DATA/0003"));
    EXPECT_EQ(fnDataPathParent(QStringLiteral("S:\\sv0003\\002")), QStringLiteral("S:\\sv0003"));

    // Sub-folders are numbered in sorted order, whatever the file system lists.
    for (const char* d : {"b", "A", "c", ".hidden", "a"})
        QDir().mkpath(office.path() + QStringLiteral("/list/") + QString::fromLatin1(d));
    // The folder .hidden is left out, and "A" and "a" are two entries, so this list needs a file
    // system that tells letter case apart.
    EXPECT_EQ(fnSortedSubFolders(office.path() + QStringLiteral("/list")), (QStringList{"A", "a", "b", "c"}));
    writeFile(office.path() + QStringLiteral("/list/FMACC2.FDB"), "x");
    writeFile(office.path() + QStringLiteral("/list/fmacc2.ini"), "x");
    writeFile(office.path() + QStringLiteral("/list/fmacc2x.fdb"), "x");
    // The base name is matched whole and without regard to letter case: FMACC2.FDB counts,
    // fmacc2x.fdb does not, nor do the sub-folders made above.
    EXPECT_EQ(fnDataSetFiles(office.path() + QStringLiteral("/list")), (QStringList{"FMACC2.FDB", "fmacc2.ini"}));
    EXPECT_TRUE(fnFolderHoldsDataSet(office.path() + QStringLiteral("/list")));
    // No TearDown runs for a plain TEST, and IBPATHDEF would otherwise keep naming a temporary
    // folder that is deleted on return.
    SystemDef = TSystemDef{};
}

TEST_F(Shares, ReadsTheInformationFileWithItsDefaults)
{
    TDataInfomation info;
    TDataInfomationRec rec;
    // A folder that does not exist answers 0 and leaves the record at status none.
    EXPECT_EQ(info.ReadIniFile(QStringLiteral("S:\\nothing"), rec), 0);
    EXPECT_EQ(rec.Status, nvdsNone);

    const QString folder = share.path() + QStringLiteral("/sv0002");
    QDir().mkpath(folder);
    // The file is written as UTF-16 while ReadIniFile is told no encoding, so the reading has to
    // find it out by itself.
    platform::IniFile ini(folder + QStringLiteral("/fmacc2.ini"), platform::TextEncoding::Utf16LE);
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("青木農園"));
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("VERSION1"), QStringLiteral("17.0.3"));
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("NENDO"), QStringLiteral("令和"));
    ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS"), QStringLiteral("2"));
    ini.UpdateFile();
    ASSERT_EQ(info.ReadIniFile(QStringLiteral("S:\\sv0002"), rec), 1);
    // No list name was written, so the name falls back to SHOUGOU.
    EXPECT_EQ(rec.DataListName, QStringLiteral("青木農園"));
    EXPECT_EQ(std::tuple(rec.VerMajor, rec.VerMinor, rec.VerRevision), std::tuple(17, 0, 3));
    // Text that is no number reads as 0 instead of failing the whole reading.
    EXPECT_EQ(rec.Nendo, 0);
    // STATUS was not written and falls back to none, apart from SHARE_STATUS, whose "2" reads as
    // nvksExec.
    EXPECT_EQ(rec.Status, nvdsNone);
    EXPECT_EQ(rec.KyoyuStatus, nvksExec);
    EXPECT_EQ(info.GetKyouyuState(QStringLiteral("S:\\sv0002")), nvksExec);

    // A share folder with a database but no information file gets none from a
    // reading (only local folders are described on first sight).
    writeFile(share.path() + QStringLiteral("/sv0003/fmacc2.fdb"), "db");
    // The database alone is enough for the answer 1.
    EXPECT_EQ(info.ReadIniFile(QStringLiteral("S:\\sv0003"), rec), 1);
    EXPECT_FALSE(QFileInfo::exists(share.path() + QStringLiteral("/sv0003/fmacc2.ini")));

    // Marks: asking for the state already there changes nothing.
    EXPECT_EQ(info.SetKyouyuState(master, nvksNone), 0);
    // 1 means that the mark was changed, 0 that it already stood so. Taking the mark records
    // SystemDef.OPCODE.
    EXPECT_EQ(info.SetKyouyuState(master, nvksExec), 1);
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_OPCODE"), QStringLiteral("10005"));
    EXPECT_EQ(info.SetKyouyuState(master, nvksExec), 0);
    EXPECT_EQ(info.SetKyouyuState(master, nvksNone), 1);
    // Giving the mark back removes the operator's key altogether, so the default of shareMark
    // shows.
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_OPCODE"), QStringLiteral("<none>"));
}

TEST_F(Shares, FetchAndSendBackMoveTheMarks)
{
    const QString work = local.path() + QStringLiteral("/DATA/0001");
    TDataInfomation info;
    // The last argument 1 asks for a result instead of an exception: 1 fetched, 0 failed, -1
    // refused because of the master's state.
    ASSERT_EQ(info.DataDownLoad(master, work, 1), 1);
    EXPECT_EQ(readFile(work + QStringLiteral("/fmacc2.fdb")), QByteArray(4096, 'M'));
    EXPECT_EQ(readFile(work + QStringLiteral("/FMACC2.FBK")), QByteArray("old backup"));
    // Both sides carry the in-use mark "2" after a fetch, while the working state STATUS is back
    // at "1" on both.
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "STATUS"), QStringLiteral("1"));
    EXPECT_EQ(shareMark(work, "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(shareMark(work, "STATUS"), QStringLiteral("1"));
    // The Hidden filter is needed: names starting with a dot would be skipped without it, and a
    // leftover copy folder would go unseen.
    EXPECT_TRUE(QDir(work).entryList(QStringList{QStringLiteral(".copy-*")}, QDir::Dirs | QDir::Hidden).isEmpty());

    // Another machine's fetch is refused and its working folder left alone.
    const QString other = local.path() + QStringLiteral("/other");
    writeFile(other + QStringLiteral("/fmacc2.fdb"), "unsent work");
    TDataInfomation second;
    // Operator 10005 is still set here, so even the holder's own number is refused a second fetch
    // into another folder.
    EXPECT_EQ(second.DataDownLoad(master, other, 1), -1);
    EXPECT_EQ(readFile(other + QStringLiteral("/fmacc2.fdb")), QByteArray("unsent work"));
    // A refused fetch still fills the record from the share, so the caller can name the holder.
    EXPECT_EQ(second.DataInfoRec().KyoyuOpCode, 10005);

    // Work done, sent back: the share has the new file and is free again.
    writeFile(work + QStringLiteral("/fmacc2.fdb"), QByteArray(4096, 'W'));
    ASSERT_EQ(info.DataUpLoad(master, work, 1), 1);
    EXPECT_EQ(readFile(share.path() + QStringLiteral("/sv0001/fmacc2.fdb")), QByteArray(4096, 'W'));
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_STATUS"), QStringLiteral("1"));
    EXPECT_EQ(shareMark(work, "SHARE_STATUS"), QStringLiteral("1"));
    // With the last argument 1, the refusal above shows no message either.
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(Shares, FailedCopiesLeaveNothingHalfDone)
{
    // A fetch whose copy fails gives the mark back and leaves the local folder.
    const QString work = local.path() + QStringLiteral("/DATA/0001");
    writeFile(work + QStringLiteral("/FMACC2.FBK"), "local backup");
    // Creates a folder named fmacc2.fdb, so the database file cannot be put in its place and the
    // copy fails after the mark was taken.
    writeFile(work + QStringLiteral("/fmacc2.fdb/keep"), "a folder in the way");
    TDataInfomation info;
    // 0 and not -1: the master was free and the fetch was allowed, but its copy failed.
    EXPECT_EQ(info.DataDownLoad(master, work, 1), 0);
    EXPECT_EQ(readFile(work + QStringLiteral("/FMACC2.FBK")), QByteArray("local backup"));
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_STATUS"), QStringLiteral("1"));
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "STATUS"), QStringLiteral("1"));
    // Clears the way, or the next fetch would fail just as this one did.
    QDir(work + QStringLiteral("/fmacc2.fdb")).removeRecursively();

    // A send-back whose copy fails keeps both marks in use and the master whole.
    ASSERT_EQ(info.DataDownLoad(master, work, 1), 1);
    writeFile(work + QStringLiteral("/fmacc2.fdb"), QByteArray(4096, 'W'));
    writeFile(work + QStringLiteral("/fmacc2.log"), "log");
    // The same obstacle on the share's side, this time for the log, while the database itself
    // could be copied.
    writeFile(share.path() + QStringLiteral("/sv0001/fmacc2.log/keep"), "a folder in the way");
    EXPECT_EQ(info.DataUpLoad(master, work, 1), 0);
    // One blocked file holds back the whole set: the master keeps its 'M' bytes although only the
    // log was in the way. The marks stay at "2", so the work still belongs to this machine.
    EXPECT_EQ(readFile(share.path() + QStringLiteral("/sv0001/fmacc2.fdb")), QByteArray(4096, 'M'));
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "STATUS"), QStringLiteral("1"));
    EXPECT_EQ(shareMark(work, "SHARE_STATUS"), QStringLiteral("2"));

    // A damaged master is never fetched; an unreachable one is reported.
    TDataInfomation fresh;
    // The failed send left the master in use, hence the answer 1 for a change. Without this step
    // the -1 below could come from that mark instead of the damage.
    EXPECT_EQ(fresh.SetKyouyuState(master, nvksNone), 1);
    fresh.WriteIniValue(master, QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QStringLiteral("10"), false);
    EXPECT_EQ(fresh.DataDownLoad(master, local.path() + QStringLiteral("/x"), 1), -1);
    // The same refusal with a last argument of 0 is thrown instead of returned.
    EXPECT_THROW(fresh.DataDownLoad(master, local.path() + QStringLiteral("/x"), 0), EDataKyoyuError);
    // S: is mapped but holds no folder "gone": that is a failure (0), not a refusal (-1).
    EXPECT_EQ(fresh.DataDownLoad(QStringLiteral("S:\\gone"), local.path() + QStringLiteral("/y"), 1), 0);
    try {
        fresh.DataDownLoad(QStringLiteral("S:\\gone"), local.path() + QStringLiteral("/y"), 0);
        // Without this line the test would pass if nothing were thrown; the try block is there
        // because the message text is checked too.
        ADD_FAILURE() << "no exception";
    } catch (const EDataKyoyuError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("共有サーバーが起動していない")));
    }
}

// A fetch and a send never go through a link: a link standing where a data
// set's file must be, in the share or in the working folder, and an area of
// the share that is a link refuse the road in words before anything is
// written. The victim beside the share keeps its bytes and nothing of it
// arrives anywhere.
TEST_F(Shares, AFetchOrASendThroughALinkIsRefusedInWords)
{
    QTemporaryDir beside;
    const QString victim = beside.path() + QStringLiteral("/victim");
    writeFile(victim + QStringLiteral("/fmacc2.fdb"), "another office's data");
    writeFile(victim + QStringLiteral("/fmacc2.ini"), "another office's information");
    // Comparing the complete list of names catches a file added to the victim, and comparing the
    // information file's bytes catches a mark written through a link. One call at the end covers
    // all three parts of the test.
    const auto victimKept = [&] {
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("fmacc2.fdb"), QStringLiteral("fmacc2.ini")}));
        EXPECT_EQ(readFile(victim + QStringLiteral("/fmacc2.fdb")), QByteArray("another office's data"));
        EXPECT_EQ(readFile(victim + QStringLiteral("/fmacc2.ini")), QByteArray("another office's information"));
    };
    const QString area = share.path() + QStringLiteral("/sv0001");
    const QString work = local.path() + QStringLiteral("/DATA/0001");
    TDataInfomation info;

    // Fetched: a data set's file in the share is a link out of it.
    ASSERT_TRUE(QFile::link(victim + QStringLiteral("/fmacc2.fdb"), area + QStringLiteral("/fmacc2.log")));
    EXPECT_EQ(info.DataDownLoad(master, work, 1), 0);
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/fmacc2.log")));
    // The ordinary database is not fetched either: one link stops the whole set, and the share's
    // mark is free afterwards.
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/fmacc2.fdb")));
    EXPECT_EQ(shareMark(area, "SHARE_STATUS"), QStringLiteral("1"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データのファイル「fmacc2.log」がリンクのため、共有データの取得を中止しました。\r"
                                                   "【データフォルダ】\r　%1").arg(area));
    // Removes the link itself, not the file it points to. The fetch below must succeed, so that a
    // send has something to work from.
    QFile::remove(area + QStringLiteral("/fmacc2.log"));

    // Sent: a data set's file in the working folder is a link out of it.
    ASSERT_EQ(info.DataDownLoad(master, work, 1), 1);
    ASSERT_TRUE(QFile::link(victim + QStringLiteral("/fmacc2.fdb"), work + QStringLiteral("/fmacc2.log")));
    // Drops the fetch's message, so the count of 1 below belongs to the send.
    messages.clear();
    EXPECT_EQ(info.DataUpLoad(master, work, 1), 0);
    EXPECT_FALSE(QFileInfo::exists(area + QStringLiteral("/fmacc2.log")));
    EXPECT_EQ(readFile(area + QStringLiteral("/fmacc2.fdb")), QByteArray(4096, 'M'));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データのファイル「fmacc2.log」がリンクのため、共有データの保管を中止しました。\r"
                                                   "【データフォルダ】\r　%1").arg(work));
    QFile::remove(work + QStringLiteral("/fmacc2.log"));

    // An area of the share that is a link: neither fetched nor sent into.
    ASSERT_TRUE(QFile::link(victim, share.path() + QStringLiteral("/sv0002")));
    messages.clear();
    EXPECT_EQ(info.DataUpLoad(QStringLiteral("S:\\sv0002"), work, 1), 0);
    EXPECT_EQ(TDataInfomation().DataDownLoad(QStringLiteral("S:\\sv0002"), local.path() + QStringLiteral("/other"), 1), 0);
    EXPECT_FALSE(QFileInfo::exists(local.path() + QStringLiteral("/other/fmacc2.fdb")));
    // One message for the send and one for the fetch; last() is the fetch's, as it was called
    // second.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.last().Text, QStringLiteral("共有データのフォルダがリンクのため、共有データの取得を中止しました。\r"
                                                   "【データフォルダ】\r　%1").arg(share.path() + QStringLiteral("/sv0002")));
    victimKept();
}

// Two real processes compete for the mark in the share's information file. Both wait for a start
// file, then fetch the same master into folders of their own; exactly one may get it.
TEST_F(Shares, TwoMachinesRacingForOneDataSetOnlyOneWins)
{
    for (int round = 0; round < 3; ++round) {
        TDataInfomation reset;
        // The winner never sends back, so from the second round on the mark is still taken and
        // both racers would be refused. The result is not checked because the first round finds
        // the mark already free.
        reset.SetKyouyuState(master, nvksNone);
        // A name for each round: last round's start file would let the new racers go before both
        // are running. The target folders are numbered too, so an old copy cannot pass for a new
        // one.
        const QString start = local.path() + QStringLiteral("/go%1").arg(round);
        QProcess a, b;
        const QString la = local.path() + QStringLiteral("/a%1").arg(round);
        const QString lb = local.path() + QStringLiteral("/b%1").arg(round);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RENDO_REGISTRY_INI"), local.path() + QStringLiteral("/none.ini"));
        a.setProcessEnvironment(env);
        b.setProcessEnvironment(env);
        // The racers do not share this process's drive map, so they get the share's local path.
        // The arguments are share, target, operator number and start file.
        a.start(QStringLiteral(NV_SHARE_RACER), {share.path() + QStringLiteral("/sv0001"), la, QStringLiteral("10001"), start});
        b.start(QStringLiteral(NV_SHARE_RACER), {share.path() + QStringLiteral("/sv0001"), lb, QStringLiteral("10002"), start});
        ASSERT_TRUE(a.waitForStarted());
        ASSERT_TRUE(b.waitForStarted());
        // Written only once both processes have started. A racer looks for it every 5 ms, up to
        // 1000 times, and then fetches even without it.
        writeFile(start, "go");
        ASSERT_TRUE(a.waitForFinished(30000));
        ASSERT_TRUE(b.waitForFinished(30000));
        // The racer adds 10 because an exit code cannot carry a negative number: 9 is -1
        // (refused), 10 is 0 (failed), 11 is 1 (fetched).
        const int ra = a.exitCode() - 10;
        const int rb = b.exitCode() - 10;
        // The lower result must be -1 and the higher 1, whichever process won. Two winners give 1
        // and 1, a failed copy gives a 0, and either breaks the pair.
        EXPECT_EQ(std::min(ra, rb), -1) << "round " << round;
        EXPECT_EQ(std::max(ra, rb), 1) << "round " << round;
        const QString winner = ra == 1 ? la : lb;
        const QString loser = ra == 1 ? lb : la;
        EXPECT_EQ(readFile(winner + QStringLiteral("/fmacc2.fdb")), QByteArray(4096, 'M'));
        EXPECT_FALSE(QFileInfo::exists(loser + QStringLiteral("/fmacc2.fdb")));
        // The share's information file is whole and names the winner.
        const QString op = shareMark(share.path() + QStringLiteral("/sv0001"), "SHARE_OPCODE");
        EXPECT_EQ(op, ra == 1 ? QStringLiteral("10001") : QStringLiteral("10002"));
        EXPECT_EQ(shareMark(share.path() + QStringLiteral("/sv0001"), "STATUS"), QStringLiteral("1"));
    }
}
