// FTP transfer of archive files against a real FTP server on loopback, with
// its faults: a cut-short upload, a dropped control connection, a refused
// rename, a missing folder, a wrong password, short and empty downloads.

#include "communication/CkTusinWrap.h"
#include "communication/TusinFtp.h"
#include "FtpPeer.h"

#include "CrashHarness.h"
#include "FullFileSystem.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

const QString kSendFailed = QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ");
const QString kSizeMismatch =
    QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。");
const QString kNoConnection = QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n ");
const QString kNotFound = QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n ");
const QString kRecvFailed = QStringLiteral("　\r\nデータの受信に失敗しました。\r\n ");

QByteArray payload(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 31 + seed) & 0xff);
    return b;
}

QString localFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("cpacc.wen3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ftp.Started()) << "the FTP server did not start: is python3-pyftpdlib installed?";
        QDir().mkpath(ftp.Root() + QStringLiteral("/07"));
    }
    FtpPeer ftp;
    QTemporaryDir local;
};

} // namespace

TEST_F(FtpTest, UploadReplacesThePreviousFileSafely)
{
    MessageRecorder rec;
    const QByteArray first = payload(150000, 1);
    const QByteArray second = payload(220000, 2);
    // Into an empty folder: no rename, nothing left aside.
    ASSERT_TRUE(fnFtpUpload(ftp.Settings(), localFile(local, first), 7, QStringLiteral("cpacc.wen3")));
    EXPECT_EQ(ftp.Get("/07/cpacc.wen3"), first);
    EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3bak"));
    // Over an existing file, with a stale "bak" left by an interrupted run.
    ftp.Put("/07/cpacc.wen3bak", "stale");
    ASSERT_TRUE(fnFtpUpload(ftp.Settings(), localFile(local, second), 7, QStringLiteral("cpacc.wen3")));
    EXPECT_EQ(ftp.Get("/07/cpacc.wen3"), second);
    EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3bak"));
    EXPECT_EQ(rec.count(), 0);
}

TEST_F(FtpTest, UploadFaultsKeepTheFolderAsItWas)
{
    const QByteArray previous = payload(90000, 3);
    const QByteArray next = payload(120000, 4);
    struct Case {
        const char* what;
        QString fault;
        bool hadFile;
        QString message;
        TMsgDlgBtn button;
    };
    const std::vector<Case> cases = {
        {"cut-short upload over a file", QStringLiteral("truncate-upload"), true, kSizeMismatch, mbYes},
        {"cut-short upload into an empty folder", QStringLiteral("truncate-upload"), false, kSizeMismatch, mbYes},
        {"refused rename", QStringLiteral("fail-rnto"), true, kSendFailed, mbOK},
        {"dropped control connection", QStringLiteral("drop-stor"), true, kSendFailed, mbOK},
    };
    for (const Case& c : cases) {
        QFile::remove(ftp.Root() + "/07/cpacc.wen3");
        QFile::remove(ftp.Root() + "/07/cpacc.wen3bak");
        if (c.hadFile)
            ftp.Put("/07/cpacc.wen3", previous);
        ftp.SetFault(c.fault);
        MessageRecorder rec;
        bool hidden = false;
        TFtpSettings s = ftp.Settings();
        s.HideProgress = [&] { hidden = true; };
        EXPECT_FALSE(fnFtpUpload(s, localFile(local, next), 7, QStringLiteral("cpacc.wen3"))) << c.what;
        ftp.SetFault(QString());
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.last().Text, c.message) << c.what;
        EXPECT_EQ(rec.last().DlgType, mtError) << c.what;
        EXPECT_TRUE(rec.last().Buttons.contains(c.button)) << c.what;
        EXPECT_TRUE(hidden) << c.what;
        if (c.hadFile)
            EXPECT_EQ(ftp.Get("/07/cpacc.wen3"), previous) << c.what;
        else
            EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3")) << c.what;
        EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3bak")) << c.what;
        EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3new")) << c.what;
        EXPECT_FALSE(rec.last().Text.contains(FtpPeer::Password())) << c.what;
    }
}

// The server dies in the middle of the upload, leaving part of a file, and the
// retry meets the same end: what the others download stays the last good
// archive throughout, and the next complete upload replaces it.
TEST_F(FtpTest, ADyingServerAndAFailedRetryKeepTheLastGoodArchive)
{
    const QByteArray good = payload(90000, 6);
    const QByteArray next = payload(130000, 7);
    ftp.Put("/07/cpacc.wen3", good);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ftp.SetFault(QStringLiteral("die-stor"));
        MessageRecorder rec;
        EXPECT_FALSE(fnFtpUpload(ftp.Settings(), localFile(local, next), 7, QStringLiteral("cpacc.wen3"))) << attempt;
        ASSERT_EQ(rec.count(), 1) << attempt;
        EXPECT_EQ(rec.last().Text, kSendFailed) << attempt;
        EXPECT_EQ(ftp.Get("/07/cpacc.wen3"), good) << attempt;
        ftp.SetFault(QString());
        ftp.Restart();
        ASSERT_TRUE(ftp.Started());
    }
    // A run cut off between the two renames left the good copy aside only.
    ASSERT_TRUE(QFile::rename(ftp.Root() + "/07/cpacc.wen3", ftp.Root() + "/07/cpacc.wen3bak"));
    ftp.SetFault(QStringLiteral("die-stor"));
    {
        MessageRecorder rec;
        EXPECT_FALSE(fnFtpUpload(ftp.Settings(), localFile(local, next), 7, QStringLiteral("cpacc.wen3")));
    }
    EXPECT_EQ(ftp.Get("/07/cpacc.wen3"), good);
    ftp.SetFault(QString());
    ftp.Restart();
    ASSERT_TRUE(ftp.Started());

    MessageRecorder rec;
    ASSERT_TRUE(fnFtpUpload(ftp.Settings(), localFile(local, next), 7, QStringLiteral("cpacc.wen3")));
    EXPECT_EQ(ftp.Get("/07/cpacc.wen3"), next);
    EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3bak"));
    EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3new"));
    EXPECT_EQ(rec.count(), 0);
}

TEST_F(FtpTest, UploadRefusedBeforeAnythingMoves)
{
    MessageRecorder rec;
    EXPECT_FALSE(fnFtpUpload(ftp.Settings(), localFile(local, "x"), 3, QStringLiteral("fmacc.wen3")));
    EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "));
    TFtpSettings wrong = ftp.Settings();
    wrong.Password = QStringLiteral("not-the-password");
    EXPECT_FALSE(fnFtpUpload(wrong, localFile(local, "x"), 7, QStringLiteral("cpacc.wen3")));
    EXPECT_EQ(rec.last().Text, kNoConnection);
    EXPECT_FALSE(ftp.Exists("/07/cpacc.wen3"));
}

TEST_F(FtpTest, DownloadIsCheckedAgainstTheRemoteSize)
{
    const QByteArray remote = payload(300001, 5);
    ftp.Put("/07/cpacc.wen3", remote);
    const QString target = local.filePath(QStringLiteral("ComR/cpacc.wen3"));
    QDir().mkpath(local.filePath(QStringLiteral("ComR")));
    MessageRecorder rec;
    ASSERT_TRUE(fnFtpDownload(ftp.Settings(), 7, QStringLiteral("cpacc.wen3"), target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), remote);
    f.close();
    EXPECT_EQ(rec.count(), 0);

    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
        TMsgDlgType type;
    };
    const std::vector<Case> cases = {
        {"short download", [&] { ftp.SetFault(QStringLiteral("short-retr")); }, kRecvFailed, mtError},
        {"dropped connection", [&] { ftp.SetFault(QStringLiteral("drop-retr")); }, kRecvFailed, mtError},
        {"empty remote file", [&] { ftp.Put("/07/cpacc.wen3", QByteArray()); }, kNotFound, mtWarning},
        {"missing remote file", [&] { QFile::remove(ftp.Root() + "/07/cpacc.wen3"); }, kNotFound, mtWarning},
    };
    for (const Case& c : cases) {
        ftp.Put("/07/cpacc.wen3", remote);
        QFile::remove(target);
        c.arrange();
        EXPECT_FALSE(fnFtpDownload(ftp.Settings(), 7, QStringLiteral("cpacc.wen3"), target)) << c.what;
        ftp.SetFault(QString());
        EXPECT_EQ(rec.last().Text, c.message) << c.what;
        EXPECT_EQ(rec.last().DlgType, c.type) << c.what;
        EXPECT_FALSE(QFile::exists(target)) << c.what;
        EXPECT_EQ(QDir(local.filePath(QStringLiteral("ComR"))).entryList(QDir::Files | QDir::Hidden).size(), 0)
            << c.what;
    }
}

// A download onto a disk that fills up on the way is never taken as received:
// either every byte is in the file, or the failure is reported and no file
// (nor a part of one) is left.
// A received archive is a client's data: under the usual umask 022, without
// the program's own narrowing at its start, it is nobody else's.
TEST_F(FtpTest, AReceivedFileIsNobodyElsesWhateverTheUmask)
{
    const mode_t saved = ::umask(022);
    ftp.Put("/07/cpacc.wen3", payload(5000, 3));
    const QString target = local.filePath(QStringLiteral("cpacc.wen3"));
    MessageRecorder rec;
    ASSERT_TRUE(fnFtpDownload(ftp.Settings(), 7, QStringLiteral("cpacc.wen3"), target));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << (st.st_mode & 07777);
    ::umask(saved);
}

TEST_F(FtpTest, DownloadOntoAFullDiskIsNotReceived)
{
    std::unique_ptr<nvtest::FullFileSystem> fs;
    try {
        fs = std::make_unique<nvtest::FullFileSystem>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no small file system can be mounted here: " << e.what();
    }
    const QByteArray remote = payload(20000, 8);
    ftp.Put("/07/cpacc.wen3", remote);
    const QString target = fs->filePath(QStringLiteral("cpacc.wen3"));
    int refused = 0;
    for (const qint64 leave : {4096, 8192, 12288, 16384, 20480, 24576, 32768}) {
        fs->makeRoom();
        QFile::remove(target);
        fs->fill(leave);
        MessageRecorder rec;
        const bool ok = fnFtpDownload(ftp.Settings(), 7, QStringLiteral("cpacc.wen3"), target);
        QFile f(target);
        if (ok) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << leave;
            EXPECT_EQ(f.readAll(), remote) << leave;
            EXPECT_EQ(rec.count(), 0) << leave;
        } else {
            ++refused;
            EXPECT_FALSE(f.exists()) << leave;
            ASSERT_EQ(rec.count(), 1) << leave;
            EXPECT_EQ(rec.last().Text, kRecvFailed) << leave;
        }
        QStringList left = QDir(fs->path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("cpacc.wen3"));
        left.removeIf([](const QString& n) { return n == QStringLiteral(".filler"); });
        EXPECT_TRUE(left.isEmpty()) << leave << " " << left.join(u' ').toStdString();
    }
    EXPECT_GT(refused, 0);
}

// A send killed between moving the previous archive aside and renaming the
// new one leaves no file under the name: a receive takes the new, complete
// copy, and never a copy that is not a whole archive.
TEST_F(FtpTest, ADownloadAfterASendKilledBetweenItsRenamesTakesTheWholeCopy)
{
    if (nvtest::isCrashChild()) {
        MessageRecorder rec;
        TFtpSettings s = ftp.Settings();
        s.Port = nvtest::crashArg(QStringLiteral("PORT")).toInt();
        fnFtpUpload(s, nvtest::crashArg(QStringLiteral("FILE")), 7, QStringLiteral("cpacc.wen3"));
        return;
    }
    auto archiveOf = [&](const QByteArray& bytes, const QString& name) {
        const QString plain = local.filePath(name + QStringLiteral(".fbk3"));
        QFile f(plain);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QString archive = local.filePath(name + QStringLiteral(".lzh"));
        MessageRecorder rec;
        EXPECT_TRUE(ZipWithPassword(plain, archive, QStringLiteral("QT5817ABC123")));
        QFile a(archive);
        EXPECT_TRUE(a.open(QIODevice::ReadOnly));
        return a.readAll();
    };
    const QByteArray previous = archiveOf(payload(60000, 1), QStringLiteral("previous"));
    const QByteArray next = archiveOf(payload(80000, 2), QStringLiteral("next"));
    const QString target = local.filePath(QStringLiteral("ComR/cpacc.wen3"));
    QDir().mkpath(local.filePath(QStringLiteral("ComR")));
    TFtpSettings s = ftp.Settings();
    s.IsWhole = fnArchiveWhole;
    auto readTarget = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    for (const bool hadFile : {true, false}) {
        for (const char* n : {"/07/cpacc.wen3", "/07/cpacc.wen3bak", "/07/cpacc.wen3new"})
            QFile::remove(ftp.Root() + QString::fromLatin1(n));
        if (hadFile)
            ftp.Put("/07/cpacc.wen3", previous);
        nvtest::CrashPlan plan;
        plan.atPoint = QStringLiteral("ftp.upload.aside");
        plan.args = {{QStringLiteral("PORT"), QString::number(ftp.Port())},
                     {QStringLiteral("FILE"), localFile(local, next)}};
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_FALSE(ftp.Exists("/07/cpacc.wen3")) << hadFile;
        EXPECT_EQ(ftp.Exists("/07/cpacc.wen3bak"), hadFile);

        QFile::remove(target);
        MessageRecorder rec;
        ASSERT_TRUE(fnFtpDownload(s, 7, QStringLiteral("cpacc.wen3"), target)) << hadFile;
        EXPECT_EQ(readTarget(), next) << hadFile;
        EXPECT_EQ(rec.count(), 0) << hadFile;
    }

    // A "new" copy cut short (a send killed while storing it) is not taken;
    // the older whole copy under "bak" is, and with neither nothing is.
    struct Case {
        const char* what;
        QByteArray aside;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"cut-short new, whole bak", previous, previous},
        {"cut-short new only", QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        for (const char* n : {"/07/cpacc.wen3", "/07/cpacc.wen3bak", "/07/cpacc.wen3new"})
            QFile::remove(ftp.Root() + QString::fromLatin1(n));
        ftp.Put("/07/cpacc.wen3new", next.left(next.size() / 2));
        if (!c.aside.isEmpty())
            ftp.Put("/07/cpacc.wen3bak", c.aside);
        QFile::remove(target);
        MessageRecorder rec;
        EXPECT_EQ(fnFtpDownload(s, 7, QStringLiteral("cpacc.wen3"), target), !c.expected.isEmpty()) << c.what;
        if (c.expected.isEmpty()) {
            ASSERT_EQ(rec.count(), 1) << c.what;
            EXPECT_EQ(rec.last().Text, kNotFound) << c.what;
            EXPECT_FALSE(QFile::exists(target)) << c.what;
        } else {
            EXPECT_EQ(readTarget(), c.expected) << c.what;
            EXPECT_EQ(rec.count(), 0) << c.what;
        }
        EXPECT_EQ(QDir(local.filePath(QStringLiteral("ComR"))).entryList(QDir::Files | QDir::Hidden).size(),
                  c.expected.isEmpty() ? 0 : 1)
            << c.what;
    }
}

// A store that announces an impossible size, sends without end or trickles
// cannot keep a download going, nor make it write more than the size it
// announced: each is refused in words within seconds, and no part of a file
// stays behind. (The peer itself gives up after 64 MiB or 20 s, so that a
// download without bounds fails here instead of hanging.)
TEST_F(FtpTest, AHostileStoreCannotMakeADownloadRunWithoutBound)
{
    const QByteArray remote = payload(100000, 9);
    const QString dir = local.filePath(QStringLiteral("ComR"));
    const QString target = dir + QStringLiteral("/cpacc.wen3");
    QDir().mkpath(dir);
    auto tooLarge = [](const char* size) {
        return QStringLiteral("　\r\nダウンロードファイルのサイズ（%1 バイト）が、受信できるデータの上限（2,147,483,647 "
                              "バイト）を超えているため、受信しません。\r\n ")
            .arg(QLatin1String(size));
    };
    struct Case {
        const char* what;
        QString fault;
        std::function<void(TFtpSettings&)> bounds;
        QString message;
        qint64 maxSent;  // bytes the store may have handed out
    };
    const std::vector<Case> cases = {
        {"a size just above the largest archive", QStringLiteral("huge-size 2147483648"), nullptr,
         tooLarge("2,147,483,648"), 0},
        {"a size of a terabyte", QStringLiteral("huge-size 1000000000000"), nullptr, tooLarge("1,000,000,000,000"), 0},
        {"more bytes than announced", QStringLiteral("endless-retr"), nullptr,
         QStringLiteral("　\r\nサーバーが知らせたサイズ（100,000 バイト）で送信が終わらなかったため、受信を中止しました。\r\n "),
         16 * 1024 * 1024},
        {"two bytes a second", QStringLiteral("trickle-retr"), [](TFtpSettings& s) { s.StallSeconds = 2; },
         QStringLiteral("　\r\n受信が2秒の間ほとんど進まなかったため、受信を中止しました。通信環境を確認してから、もう一度実行し"
                        "てください。\r\n "),
         100},
        // Fast enough not to stall, too slow to end in the time its size allows
        // (1 s and 100,000 bytes at 100,000 a second).
        {"steady but too slow", QStringLiteral("slow-retr"),
         [](TFtpSettings& s) {
             s.TimeBaseSeconds = 1;
             s.AverageBytesPerSecond = 100000;
         },
         QStringLiteral("　\r\n受信が2秒を過ぎても終わらないため、受信を中止しました。通信環境を確認してから、もう一度実行して"
                        "ください。\r\n "),
         100000},
    };
    for (const Case& c : cases) {
        ftp.Put("/07/cpacc.wen3", remote);
        QFile::remove(target);
        ftp.SetFault(c.fault);
        TFtpSettings s = ftp.Settings();
        if (c.bounds)
            c.bounds(s);
        MessageRecorder rec;
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(fnFtpDownload(s, 7, QStringLiteral("cpacc.wen3"), target)) << c.what;
        EXPECT_LT(took.elapsed(), 8000) << c.what;
        ftp.SetFault(QString());
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.last().Text, c.message) << c.what;
        EXPECT_EQ(rec.last().DlgType, mtError) << c.what;
        EXPECT_LE(ftp.Sent(), c.maxSent) << c.what;
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 0) << c.what;
    }
}
