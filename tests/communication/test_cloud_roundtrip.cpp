// The cloud-share road end to end on loopback: a data set of the sample
// office is sent by the entry the wizard calls on close (relay peer, FTP
// server, AES archive, backup with its information block), received by the
// entry it calls before connecting into a second office's older copy of the
// same data set, and every table compared. Then the faults of the receive:
// an area in use elsewhere, a refused start, a broken transfer.

#include "CommFixture.h"
#include "communication/TusinTransport.h"
#include "communication/z5DataTusin.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "CrashHarness.h"
#include "MessageRecorder.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/AttachObserver.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "SampleOffice.h"
#include "TempDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include <zip.h>
#include <sys/stat.h>
#include <memory>
#include <stdexcept>

namespace {

using namespace commtest;


// Every row of every table, as text, sorted; the cloud time (which each side
// stamps itself) left out.
std::map<QString, QStringList> snapshot(const QString& folder)
{
    return tableSnapshot(folder, {QStringLiteral("ACCDEF1.CLOUD_TIME")});
}

class CloudRoadTest : public CloudPairTest {
protected:
    // The relay's answers to office A's send of area 4 (the wizard's close).
    void pushSendReplies() { commtest::pushSendReplies(relay, dataName); }
};

} // namespace

TEST_F(CloudRoadTest, SendThenReceiveLeavesEveryTableEqual)
{
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    int agreements = 0;
    form.OnAgree = [&](const QString&, const QStringList&, const QString&) { ++agreements; return false; };

    // Send from office A (the wizard's close).
    pushSendReplies();
    ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(rec.count(), 0);
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    EXPECT_TRUE(ftp.Exists("/04/cpacc.wen3"));
    EXPECT_FALSE(ftp.Exists("/04/cpacc.wen3bak"));
    EXPECT_EQ(scalar(a, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1")),
              QStringLiteral("2026-12-12 10:01:05.0000"));
    std::vector<QByteArray> sent = relay.Requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[0].startsWith("GET /request.php?Scode=1726&sSno=NV260042&sFName=abcd12345678&sRendou=1 "));
    // Every request names the data set's own serial, whichever way it goes.
    EXPECT_TRUE(sent[1].startsWith("GET /request.php?Scode=1834&sSno=NV260042&") && sent[1].endsWith("\r\n\r\n\r\n"));
    EXPECT_TRUE(sent[3].startsWith("GET /request.php?Scode=1824&sSno=NV260042&sFName=abcd12345678&fSname=04&fSg="));
    EXPECT_TRUE(sent[3].contains("&fPa=ABC123&fYobi=1700&fOpName="));
    // The work files are gone.
    EXPECT_TRUE(QDir(SystemDef.TEMP + QStringLiteral("/ComS")).entryList(QDir::Files).isEmpty());

    // Receive into office B (before the wizard connects).
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
    ASSERT_NE(snapshot(a), snapshot(b));
    QStringList progress;
    form.OnProgressText = [&](const QString& text) { progress << text; };
    ASSERT_EQ(form.Cloud_Jyusin(b, 1, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(rec.count(), 0);
    // The restore's window says what it is doing: the collation, then the restore.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("照合チェック中、しばらくお待ちください…"),
                                     QStringLiteral("復元中、しばらくお待ちください…")}));
    EXPECT_EQ(agreements, 0);
    EXPECT_EQ(snapshot(a), snapshot(b));
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1")),
              QStringLiteral("2026-12-12 10:05:00.0000"));
    sent = relay.Requests();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_TRUE(sent[5].startsWith("GET /request.php?Scode=1834&sSno=NV260042&sFName=abcd12345678&fSname=04&"));
    EXPECT_TRUE(QDir(SystemDef.TEMP + QStringLiteral("/ComR")).entryList(QDir::Files).isEmpty());

    // Fetched again while current: no download, the area is taken into use.
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:05:00", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:06:00", "RESULT    000"}));
    QFile::remove(ftp.Root() + QStringLiteral("/04/cpacc.wen3"));
    EXPECT_EQ(form.Cloud_Jyusin(b, 1, 0), 0);
    EXPECT_EQ(relay.Requests().size(), 8u);
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1")),
              QStringLiteral("2026-12-12 10:06:00.0000"));
}

// Every file the send and the receives make on their way (the backup, the
// archive, the upload and download copies, what is unpacked, the copy
// restored to be read and the data set the shared-data list's fetch leaves in
// the receive folder) holds the client's data: under the usual umask 022,
// without the program's own narrowing at its start, none is open to others
// at any step or at the end.
namespace {
QStringList g_workRoots;
QStringList g_openToOthers;
int g_filesSeen = 0;
std::mutex g_seenLock;
// Called at every named step, on the thread that reaches it (a worker too).
void lookAtWorkFiles(const char* step)
{
    const std::lock_guard<std::mutex> lock(g_seenLock);
    for (const QString& root : std::as_const(g_workRoots))
        for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            ++g_filesSeen;
            if ((st.st_mode & 0007) != 0)
                g_openToOthers << QStringLiteral("%1 at %2: %3").arg(file, QString::fromLatin1(step)).arg(st.st_mode & 0777, 0, 8);
        }
}
} // namespace

TEST_F(CloudRoadTest, NothingMadeOnTheWayIsOpenToOthersWhateverTheUmask)
{
    const mode_t saved = ::umask(022);
    g_workRoots = QStringList{SystemDef.TEMP, SystemDef.APPTEMP};
    g_openToOthers.clear();
    g_filesSeen = 0;
    platform::setCrashPointHook(lookAtWorkFiles);
    const auto restore = qScopeGuard([&] {
        platform::setCrashPointHook(nullptr);
        ::umask(saved);
    });
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    form.OnAgree = [](const QString&, const QStringList&, const QString&) { return true; };
    pushSendReplies();
    ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
    ASSERT_EQ(form.Cloud_Jyusin(b, 1, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(snapshot(a), snapshot(b));
    // The shared-data list's fetch into the receive folder.
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:05:00", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:06:00", "RESULT    000"}));
    ASSERT_EQ(form.Cloud_Jyusin2(b, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    ASSERT_TRUE(QFileInfo::exists(QDir(form.FJDPath).filePath(DataFileName)));
    EXPECT_TRUE(form.FJDPath.startsWith(SystemDef.APPTEMP));
    lookAtWorkFiles("end");
    EXPECT_GT(g_filesSeen, 0);
    EXPECT_TRUE(g_openToOthers.isEmpty()) << g_openToOthers.join(u'\n').toStdString();
}

// A distributed child made before children carried an identity goes out
// carrying one: the copy the other side receives is known as the same child
// when it comes back to be consolidated.
TEST_F(CloudRoadTest, ADistributedChildGoesOutCarryingItsIdentity)
{
    const QString idOf = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='分散データ識別子'");
    exec(a, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                           "VALUES ('基本設定', '合算データ区分', '整数', '10') MATCHING (AGROUP, ACODE)"));
    exec(a, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='分散データ識別子'"));
    ASSERT_EQ(scalar(a, idOf, QStringLiteral("none")), QStringLiteral("none"));
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    form.OnAgree = [](const QString&, const QStringList&, const QString&) { return false; };
    pushSendReplies();
    ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    const QString id = scalar(a, idOf, QStringLiteral("none"));
    EXPECT_NE(id, QStringLiteral("none"));
    pushReceiveReplies(relay, dataName);
    ASSERT_EQ(form.Cloud_Jyusin(b, 1, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(scalar(b, idOf, QStringLiteral("none")), id);
}

// An archive that holds more than the backup (another file, a sub-folder)
// is received, and nothing it held is left in the work folder afterwards.
TEST_F(CloudRoadTest, AReceiveLeavesNothingOfTheArchiveBehind)
{
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    form.OnAgree = [](const QString&, const QStringList&, const QString&) { return false; };
    pushSendReplies();
    ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (rec.count() ? rec.last().Text.toStdString() : "");

    // The other office's archive carries two more files, locked like the backup.
    {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(ftp.Root() + QStringLiteral("/04/cpacc.wen3")).constData(), 0, &err);
        ASSERT_NE(z, nullptr);
        static const char notes[] = "memo";
        for (const char* name : {"notes.txt", "extra/inner/more.txt"}) {
            const zip_int64_t i = zip_file_add(z, name, zip_source_buffer(z, notes, 4, 0), 0);
            ASSERT_GE(i, 0) << name;
            ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128, "QT5817ABC123"), 0);
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
    ASSERT_EQ(form.Cloud_Jyusin(b, 1, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(snapshot(a), snapshot(b));
    QStringList left;
    for (QDirIterator it(SystemDef.TEMP, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next().mid(SystemDef.TEMP.size());
    left.sort();
    // The run's own work folder with its two empty folders, nothing else.
    ASSERT_EQ(left.size(), 3) << left.join(u' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(QStringLiteral("/rendo-tusin-"))) << left[0].toStdString();
    EXPECT_EQ(left[1], left[0] + QStringLiteral("/ComR"));
    EXPECT_EQ(left[2], left[0] + QStringLiteral("/ComS"));
}

TEST_F(CloudRoadTest, ReceiveFaultsKeepTheLocalDataAndOthersMarks)
{
    TDM dm;
    const auto before = snapshot(b);
    struct Case {
        const char* what;
        std::vector<PeerReply> replies;
        QString message;
        bool releases;  // a 1731 release follows
    };
    PeerReply silent;
    silent.How = PeerReply::Silent;
    const std::vector<Case> cases = {
        {"area in use on another computer",
         {RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "2", QStringLiteral("  21鈴木"), QStringLiteral("PC-SUZUKI")))},
         QStringLiteral("現在使用中のため選択できません。\r\nオペレータコード: [ 21 ]\r\nオペレータ名:     [ 鈴木 ]\r\n"
                        "コンピュータ名:   [ PC-SUZUKI ]"),
         false},
        {"start refused",
         {RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")),
          RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    931"})},
         QStringLiteral("　\r\n受信開始処理サーバーエラー(931)\r\n "), false},
        {"archive missing on the server",
         {RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")),
          RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}), RelayPeer::Reply({"RESULT    000"})},
         QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), true},
        {"other password",
         {RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1", {}, {}, "ZZZ999"))},
         QStringLiteral("　\r\nクラウドデータと現在利用中のデータではパスワードが一致しません。\r\n "), false},
        {"server silent", {silent}, QStringLiteral("　\r\nサーバーに接続出来ません。\r\n "), false},
    };
    for (const Case& c : cases) {
        relay.Clear();
        const size_t already = relay.Requests().size();
        for (const PeerReply& r : c.replies)
            relay.Push(r);
        const SilenceLimit quick(RelayPeer::HasSilent(c.replies));
        MessageRecorder rec;
        TfmDataTusin form;
        form.OnAgree = [](const QString&, const QStringList&, const QString&) { return false; };
        EXPECT_EQ(form.Cloud_Jyusin(b, 1, 0), 1) << c.what;
        ASSERT_GE(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.messages().front().Text, c.message) << c.what;
        const std::vector<QByteArray> sent = relay.Requests();
        const bool released = sent.size() > already && sent.back().startsWith("GET /request.php?Scode=1731&")
                              && sent.back().contains("&fShare=1&");
        EXPECT_EQ(released, c.releases) << c.what;
        EXPECT_FALSE(dm.IBDatabaseDAT.Connected()) << c.what;
    }
    EXPECT_EQ(snapshot(b), before);
}

TEST_F(CloudRoadTest, AFailureDuringReceiveIsExplainedInJapanese)
{
    TDM dm;
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString explanation;
    };
    const std::vector<Case> cases = {
        {"relay timeout", [] { throw ERelayError(ERelayError::Timeout, "reading the reply timed out"); },
         QStringLiteral("中継サーバーからの応答がありませんでした。しばらくしてから再度実行して下さい。")},
        {"other failure", [] { throw std::runtime_error("socket write failed"); }, QString()},
    };
    for (const Case& c : cases) {
        relay.Clear();
        relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
        MessageRecorder rec;
        TfmDataTusin form;
        // The failure comes once the area has been read, in the middle of the work.
        form.OnStep = [&c](int32_t, int32_t state, const QString&) {
            if (state == 2)
                c.fail();
        };
        EXPECT_EQ(form.Cloud_Jyusin(b, 1, 0), 1) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        const QString text = rec.messages().front().Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r\n"))) << c.what;
        if (!c.explanation.isEmpty()) {
            EXPECT_TRUE(text.endsWith(c.explanation)) << text.toStdString();
        }
        for (const char* internal : {"error", "with message", "timed out", "socket", "ERelayError", "Exception"})
            EXPECT_FALSE(text.contains(QLatin1String(internal))) << text.toStdString();
        EXPECT_FALSE(dm.IBDatabaseDAT.Connected()) << c.what;
    }
}

// An error on the way through the unpack step is reported as a failed
// unpack, the local data set is left as it was and the area released.
TEST_F(CloudRoadTest, AnErrorWhileUnpackingIsReportedAsAFailedUnpack)
{
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    form.OnAgree = [](const QString&, const QStringList&, const QString&) { return false; };
    pushSendReplies();
    ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    const auto before = snapshot(b);

    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
    relay.Push(RelayPeer::Reply({"RESULT    000"}));
    form.OnStep = [](int32_t step, int32_t state, const QString&) {
        if (step == 3 && state == 2)
            throw std::runtime_error("the unpack step broke off");
    };
    EXPECT_EQ(form.Cloud_Jyusin(b, 1, 0), 1);
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\n解凍失敗\r\n "));
    EXPECT_EQ(snapshot(b), before);
    const std::vector<QByteArray> sent = relay.Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().startsWith("GET /request.php?Scode=1731&") && sent.back().contains("&fShare=1&"));
    EXPECT_TRUE(nvtest::filesUnder(SystemDef.TEMP + QStringLiteral("/ComR")).isEmpty());
}

namespace {

// Armed, the next attachment of the engine fails (a local write that cannot
// reach its data set), then the observer disarms itself.
std::atomic<bool> failNextAttach{false};
void failArmedAttach()
{
    if (failNextAttach.exchange(false))
        throw std::runtime_error("the data set's disk went away");
}

} // namespace

// The relay accepted the send's use start, and then the local data set
// cannot take the start's time stamp: the send ends in words and the area it
// took into use is released (a 1731 release with share 1), as after any
// later failure.
TEST_F(CloudRoadTest, ASendThatCannotStampTheLocalDataAfterItsStartReleasesTheArea)
{
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    relay.Clear();
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/01/05 08:00:00", "2")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:00:00", "RESULT    000"}));
    relay.Push(RelayPeer::Reply({"RESULT    000"}));
    const size_t already = relay.Requests().size();
    // The steps are announced just before the use start is asked for.
    form.OnStep = [](int32_t n, int32_t state, const QString&) {
        if (n == 1 && state == 1)
            failNextAttach = true;
    };
    platform::fb::setAttachObserver(failArmedAttach);
    const auto reset = qScopeGuard([] {
        platform::fb::setAttachObserver(nullptr);
        failNextAttach = false;
    });
    EXPECT_EQ(form.Cloud_Sousin(a, QString(), 1), 1);
    QStringList shown;
    for (const auto& m : rec.messages())
        shown << m.Text;
    EXPECT_TRUE(shown.contains(QStringLiteral("ローカルデータの最終更新日付更新エラー"))) << shown.join(u'|').toStdString();
    const std::vector<QByteArray> sent = relay.Requests();
    ASSERT_GT(sent.size(), already);
    EXPECT_TRUE(sent.back().startsWith("GET /request.php?Scode=1731&") && sent.back().contains("&fShare=1&"))
        << sent.back().toStdString();
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
}

// The archive fetched from the store names files beside the receive's work
// folder: the receive stops before anything is written, the local data set
// and the files beside the folder stay as they were, and the area is released.
TEST_F(CloudRoadTest, AReceivedArchiveNamingFilesOutsideTouchesNothingThere)
{
    TDM dm;
    MessageRecorder rec;
    TfmDataTusin form;
    form.OnAgree = [](const QString&, const QStringList&, const QString&) { return false; };
    pushSendReplies();
    ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (rec.count() ? rec.last().Text.toStdString() : "");

    QTemporaryDir elsewhere;
    const QByteArray kept = "a file of the user's, not the archive's";
    const QString beside = QDir(SystemDef.TEMP).filePath(QStringLiteral("victim.txt"));
    const QString far = elsewhere.filePath(QStringLiteral("victim.txt"));
    for (const QString& v : {beside, far}) {
        QFile f(v);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(ftp.Root() + QStringLiteral("/04/cpacc.wen3")).constData(), 0, &err);
        ASSERT_NE(z, nullptr);
        static const char evil[] = "overwritten by the archive";
        for (const QByteArray& name : {QByteArray("../../victim.txt"), QFile::encodeName(far)}) {
            const zip_int64_t i = zip_file_add(z, name.constData(), zip_source_buffer(z, evil, sizeof evil - 1, 0), 0);
            ASSERT_GE(i, 0) << name.constData();
            ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128, "QT5817ABC123"), 0);
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    const auto before = snapshot(b);
    relay.Clear();
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
    relay.Push(RelayPeer::Reply({"RESULT    000"}));
    const int already = rec.count();
    EXPECT_EQ(form.Cloud_Jyusin(b, 1, 0), 1);
    ASSERT_GT(rec.count(), already);
    EXPECT_TRUE(rec.messages()[static_cast<size_t>(already)].Text.startsWith(QStringLiteral("解凍エラー(NM)\r")))
        << rec.messages()[static_cast<size_t>(already)].Text.toStdString();
    for (const QString& v : {beside, far}) {
        QFile f(v);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << v.toStdString();
        EXPECT_EQ(f.readAll(), kept) << v.toStdString();
    }
    EXPECT_EQ(snapshot(b), before);
    const std::vector<QByteArray> sent = relay.Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().startsWith("GET /request.php?Scode=1731&") && sent.back().contains("&fShare=1&"));
}

// The backup's name is joined with the work folder for files a run removes
// and overwrites: a name that is not one plain name stops the send and the
// receive before they touch a file, and what it names stays.
TEST(TusinWorkFiles, ABackupNameReachingOutsideTheWorkFolderStopsTheRun)
{
    QTemporaryDir tmp;
    const QString victim = tmp.filePath(QStringLiteral("victim.fbk"));
    const QByteArray kept = "a file beside the work folder";
    TRelayConfig closed;
    closed.Host = QStringLiteral("127.0.0.1");
    closed.Port = 1;  // nothing listens: a run that goes on fails at its first request
    closed.ConnectTimeoutMs = 2000;
    pcSetRelayConfig(closed);
    const auto reset = qScopeGuard([] { pcResetRelayConfig(); });
    for (const int32_t type : {20, 22}) {
        for (const QString& name : {QStringLiteral("../../victim.fbk"), victim}) {
            {
                QFile f(victim);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(kept);
            }
            MessageRecorder rec;
            TfmDataTusin form;
            form.FWorkRoot = tmp.filePath(QStringLiteral("work"));
            form.FProcType = type;
            form._DataBackupFile_2 = name;
            form.HENTTEXT = AccInf.ENTTEXT;
            form.Area.Data_Name[0] = AccInf.ENTTEXT;
            form.Area.Pas_Word[0] = AccInf.PASWORD;
            EXPECT_EQ(type == 20 ? form.DataSousin() : form.DataJyusin(), 1) << type << name.toStdString();
            ASSERT_GE(rec.count(), 1) << type;
            EXPECT_EQ(rec.messages().front().Text,
                      QStringLiteral("　\r\nバックアップファイル名（%1）が、作業フォルダの中のファイル名として使えないため、"
                                     "処理を中止しました。\r\n ")
                          .arg(name))
                << type;
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << type << name.toStdString();
            EXPECT_EQ(f.readAll(), kept) << type << name.toStdString();
        }
    }
}

// The restore's work folder and the shared list's receive folder are emptied
// before each receive: a link found in their place goes as a link, and the
// folder it points to keeps its files.
TEST(TusinWorkFiles, ALinkInPlaceOfARestoreFolderIsNotFollowed)
{
    QTemporaryDir tmp;
    const QString keep = SystemDef.APPTEMP;
    const auto back = qScopeGuard([&] { SystemDef.APPTEMP = keep; });
    SystemDef.APPTEMP = tmp.filePath(QStringLiteral("apptemp"));
    QDir().mkpath(SystemDef.APPTEMP);
    const QStringList victims = {tmp.filePath(QStringLiteral("mine/a.txt")), tmp.filePath(QStringLiteral("ours/b.txt"))};
    for (const QString& v : victims) {
        QDir().mkpath(QFileInfo(v).absolutePath());
        QFile f(v);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("mine")), SystemDef.APPTEMP + QStringLiteral("/TusinRestore")));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("ours")), SystemDef.APPTEMP + QStringLiteral("/receive")));

    MessageRecorder rec;
    TfmDataTusin form;
    form.FWorkRoot = tmp.filePath(QStringLiteral("work"));
    form.FProcType = 22;
    form._DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    form.FJDPath = SystemDef.APPTEMP + QStringLiteral("/receive");
    QDir().mkpath(form.FWorkRoot + QStringLiteral("/ComR"));
    {
        QFile f(form.FWorkRoot + QStringLiteral("/ComR/cpacc.fbk3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a backup that restores");
    }
    EXPECT_FALSE(form.RestoreRecvData(true));
    for (const QString& v : victims) {
        QFile f(v);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == "kept") << v.toStdString();
    }
    EXPECT_FALSE(QFileInfo(SystemDef.APPTEMP + QStringLiteral("/TusinRestore")).isSymLink());
}
