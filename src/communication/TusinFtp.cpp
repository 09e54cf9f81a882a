#include "communication/TusinFtp.h"

#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "communication/TusinLog.h"
#include "communication/TusinProtocol.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

std::once_flag gCurlInit;

class FtpSession {
public:
    explicit FtpSession(const TFtpSettings& s) : S(s)
    {
        std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        H = curl_easy_init();
    }
    ~FtpSession() { Quit(); }

    // Closes the control connection (libcurl sends QUIT).
    void Quit()
    {
        if (H) {
            curl_easy_cleanup(H);
            H = nullptr;
        }
    }

    QString Url(int32_t folder, const QString& name) const
    {
        // "%2F" makes the path absolute; the folder is "/NN".
        return QStringLiteral("ftp://") + S.Host + QLatin1Char(':') + QString::number(S.Port)
               + QStringLiteral("/%2F") + fnAreaText(folder) + QLatin1Char('/') + name;
    }

    void Base(const QString& url, curl_ftpmethod method)
    {
        curl_easy_reset(H);
        const QByteArray u = url.toUtf8();
        curl_easy_setopt(H, CURLOPT_URL, u.constData());
        const QByteArray user = S.User.toUtf8();
        const QByteArray pass = S.Password.toUtf8();
        curl_easy_setopt(H, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(H, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(H, CURLOPT_FTP_USE_EPSV, 0L);
        curl_easy_setopt(H, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        curl_easy_setopt(H, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
        curl_easy_setopt(H, CURLOPT_FTP_FILEMETHOD, static_cast<long>(method));
        curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(S.ConnectTimeoutMs));
        curl_easy_setopt(H, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(S.ConnectTimeoutMs / 1000 + 1));
        curl_easy_setopt(H, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(H, CURLOPT_LOW_SPEED_TIME, static_cast<long>(S.ConnectTimeoutMs / 1000 + 1));
        curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(H, CURLOPT_TRANSFERTEXT, 0L);
        // Header lines (and bodies nobody asked for) are not printed.
        curl_easy_setopt(H, CURLOPT_HEADERFUNCTION, discard);
        curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, discard);
    }

    static size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

    // Logs in and changes into the folder.
    CURLcode EnterFolder(int32_t folder)
    {
        Base(Url(folder, QString()), CURLFTPMETHOD_SINGLECWD);
        curl_easy_setopt(H, CURLOPT_NOBODY, 1L);
        return curl_easy_perform(H);
    }

    // The size of a remote file; 0 when it is missing or empty, -1 on an error.
    qint64 Size(int32_t folder, const QString& name, curl_ftpmethod method = CURLFTPMETHOD_SINGLECWD)
    {
        Base(Url(folder, name), method);
        curl_easy_setopt(H, CURLOPT_NOBODY, 1L);
        const CURLcode rc = curl_easy_perform(H);
        if (rc == CURLE_REMOTE_FILE_NOT_FOUND)
            return 0;
        if (rc != CURLE_OK) {
            Last = rc;
            return -1;
        }
        curl_off_t len = -1;
        curl_easy_getinfo(H, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
        return len < 0 ? 0 : static_cast<qint64>(len);
    }

    // Raw commands after log-in (absolute names).
    bool Commands(int32_t folder, const QStringList& commands)
    {
        Base(Url(folder, QString()), CURLFTPMETHOD_SINGLECWD);
        curl_easy_setopt(H, CURLOPT_NOBODY, 1L);
        std::vector<QByteArray> keep;
        curl_slist* list = nullptr;
        for (const QString& c : commands) {
            keep.push_back(c.toUtf8());
            list = curl_slist_append(list, keep.back().constData());
        }
        curl_easy_setopt(H, CURLOPT_QUOTE, list);
        const CURLcode rc = curl_easy_perform(H);
        curl_easy_setopt(H, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(list);
        if (rc != CURLE_OK) {
            Last = rc;
            qCWarning(lcTusin) << "ftp commands failed:" << curl_easy_strerror(rc);
        }
        return rc == CURLE_OK;
    }

    TFtpSettings S;
    CURL* H = nullptr;
    CURLcode Last = CURLE_OK;
};

size_t readFromFile(char* buffer, size_t size, size_t n, void* user)
{
    auto* f = static_cast<QFile*>(user);
    const qint64 got = f->read(buffer, static_cast<qint64>(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

// The file a download writes, held to the size the store announced: a byte
// beyond it ends the transfer, whatever the store goes on sending.
struct DownloadSink {
    QSaveFile* Out = nullptr;
    qint64 Bound = 0;
    qint64 Written = 0;
    bool Overrun = false;
};

size_t writeToFile(char* buffer, size_t size, size_t n, void* user)
{
    auto* sink = static_cast<DownloadSink*>(user);
    const qint64 want = static_cast<qint64>(size * n);
    if (want > sink->Bound - sink->Written) {
        sink->Overrun = true;
        return 0;
    }
    if (sink->Out->write(buffer, want) != want)
        return 0;
    sink->Written += want;
    return static_cast<size_t>(want);
}

// "12秒" or, from a minute on, "3分" (rounded up).
QString durationText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral("秒");
    return QString::number((seconds + 59) / 60) + QStringLiteral("分");
}

bool isConnectFailure(CURLcode rc)
{
    return rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_LOGIN_DENIED
           || rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_FTP_WEIRD_SERVER_REPLY || rc == CURLE_GOT_NOTHING
           || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_FTP_ACCEPT_TIMEOUT;
}

void report(FtpSession& ftp, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    ftp.Quit();
    if (ftp.S.HideProgress)
        ftp.S.HideProgress();
    fnMessageDlg(text, type, buttons);
}

} // namespace

qint64 fnFtpDownloadTimeLimitMs(const TFtpSettings& settings, qint64 size)
{
    const qint64 base = static_cast<qint64>(std::max(settings.TimeBaseSeconds, 1)) * 1000;
    const qint64 rate = std::max(settings.AverageBytesPerSecond, 1);
    const qint64 bytes = std::clamp<qint64>(size, 0, kFtpArchiveMaxBytes);
    // At most about 68 years for the largest size at one byte a second:
    // well inside what libcurl takes as a time-out.
    return base + bytes / rate * 1000 + (bytes % rate) * 1000 / rate;
}

QString fnFtpFolder(int32_t number)
{
    return QLatin1Char('/') + fnAreaText(number);
}

bool fnFtpUpload(const TFtpSettings& settings, const QString& localFile, int32_t folder, const QString& remoteName)
{
    FtpSession ftp(settings);
    if (!ftp.H) {
        report(ftp, QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), mtError, mbOK);
        return false;
    }
    const CURLcode enter = ftp.EnterFolder(folder);
    if (enter != CURLE_OK) {
        qCWarning(lcTusin) << "ftp: entering the folder failed:" << curl_easy_strerror(enter);
        if (enter == CURLE_REMOTE_ACCESS_DENIED)
            report(ftp, QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "), mtError, mbOK);
        else
            report(ftp, QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), mtError, mbOK);
        return false;
    }
    const QString dir = fnFtpFolder(folder);
    const QString bak = remoteName + QStringLiteral("bak");
    const QString part = remoteName + QStringLiteral("new");
    auto at = [&dir](const QString& name) { return dir + QLatin1Char('/') + name; };
    const QString sendFailed = QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ");
    const qint64 localSize = QFileInfo(localFile).size();

    qint64 before = ftp.Size(folder, remoteName);
    if (before < 0) {
        report(ftp, sendFailed, mtError, mbOK);
        return false;
    }
    if (before == 0) {
        // A run stopped between moving the previous file aside and putting
        // the new one in place: the last good copy comes back first.
        const qint64 aside = ftp.Size(folder, bak);
        if (aside < 0 || (aside > 0 && !ftp.Commands(folder, {QStringLiteral("RNFR ") + at(bak), QStringLiteral("RNTO ") + at(remoteName)}))) {
            report(ftp, sendFailed, mtError, mbOK);
            return false;
        }
        before = aside;
    }

    // The new archive travels under a name of its own; the remote file the
    // others download is replaced only by a complete one.
    QFile in(localFile);
    bool stored = false;
    if (in.open(QIODevice::ReadOnly)) {
        ftp.Base(ftp.Url(folder, part), CURLFTPMETHOD_SINGLECWD);
        curl_easy_setopt(ftp.H, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(ftp.H, CURLOPT_APPEND, 0L);
        curl_easy_setopt(ftp.H, CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(ftp.H, CURLOPT_READDATA, &in);
        curl_easy_setopt(ftp.H, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(localSize));
        const CURLcode rc = curl_easy_perform(ftp.H);
        stored = rc == CURLE_OK;
        if (!stored)
            qCWarning(lcTusin) << "ftp: storing failed:" << curl_easy_strerror(rc);
        in.close();
    }
    QThread::msleep(static_cast<unsigned long>(std::max(settings.PauseMs, 0)));

    // The size is read on the session's connection; a dropped control
    // connection is replaced by a new log-in.
    const qint64 after = ftp.Size(folder, part);
    if (!stored || after != localSize) {
        qCWarning(lcTusin) << "ftp: upload not confirmed; size after" << after << "local" << localSize;
        if (after != 0)
            ftp.Commands(folder, {QStringLiteral("DELE ") + at(part)});
        if (!stored || after < 0)
            report(ftp, sendFailed, mtError, mbOK);
        else
            report(ftp,
                   QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を"
                                  "行ってください。"),
                   mtError, mbYes);
        return false;
    }

    // The complete new file takes the remote name; the previous one waits
    // under "bak" until then and comes back if the new one cannot be put in place.
    const bool hadFile = before > 0;
    if (hadFile) {
        // With the remote file present, a "bak" file is an older copy left by
        // an interrupted run.
        const qint64 stale = ftp.Size(folder, bak);
        if (stale < 0 || (stale > 0 && !ftp.Commands(folder, {QStringLiteral("DELE ") + at(bak)}))
            || !ftp.Commands(folder, {QStringLiteral("RNFR ") + at(remoteName), QStringLiteral("RNTO ") + at(bak)})) {
            ftp.Commands(folder, {QStringLiteral("DELE ") + at(part)});
            report(ftp, sendFailed, mtError, mbOK);
            return false;
        }
    }
    // Stopped here, the server holds the previous file under "bak" and the
    // new one, complete, under "new": a download takes the new one.
    platform::crashPoint("ftp.upload.aside");
    if (!ftp.Commands(folder, {QStringLiteral("RNFR ") + at(part), QStringLiteral("RNTO ") + at(remoteName)})) {
        if (hadFile)
            ftp.Commands(folder, {QStringLiteral("RNFR ") + at(bak), QStringLiteral("RNTO ") + at(remoteName)});
        ftp.Commands(folder, {QStringLiteral("DELE ") + at(part)});
        report(ftp, sendFailed, mtError, mbOK);
        return false;
    }
    if (hadFile && !ftp.Commands(folder, {QStringLiteral("DELE ") + at(bak)})) {
        report(ftp, sendFailed, mtError, mbOK);
        return false;
    }
    ftp.Quit();
    return true;
}

namespace {

enum class TFetch { Done, Failed, NotWhole };

QString tooLarge(qint64 size)
{
    return QStringLiteral("　\r\nダウンロードファイルのサイズ（%1 バイト）が、受信できるデータの上限（%2 バイト）を"
                          "超えているため、受信しません。\r\n ")
        .arg(fnFormatComma(size), fnFormatComma(kFtpArchiveMaxBytes));
}

// Downloads one remote file of known size into `localFile`; a copy that must
// prove itself whole and does not is removed again.
TFetch fetchInto(FtpSession& ftp, int32_t folder, const QString& remoteName, qint64 size, const QString& localFile,
                 bool mustBeWhole)
{
    QSaveFile out(localFile);
    if (!platform::OpenForWriting(out)) {
        qCWarning(lcTusin) << "ftp: cannot write" << localFile;
        report(ftp, QStringLiteral("　\r\nデータの受信に失敗しました。\r\n "), mtError, mbOK);
        return TFetch::Failed;
    }
    ftp.Base(ftp.Url(folder, remoteName), CURLFTPMETHOD_NOCWD);
    DownloadSink sink;
    sink.Out = &out;
    sink.Bound = size;
    const TFtpSettings& s = ftp.S;
    const qint64 limitMs = fnFtpDownloadTimeLimitMs(s, size);
    curl_easy_setopt(ftp.H, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(ftp.H, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(ftp.H, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(ftp.H, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(s.StallBytesPerSecond, 1)));
    curl_easy_setopt(ftp.H, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(s.StallSeconds, 1)));
    curl_easy_setopt(ftp.H, CURLOPT_TIMEOUT_MS, static_cast<long>(limitMs));
    // libcurl's time-out may fire a millisecond before its time by any clock
    // (its timers are rounded to milliseconds): a time-out within a few
    // milliseconds of the bound is the bound, not a stall.
    QElapsedTimer took;
    took.start();
    const CURLcode rc = curl_easy_perform(ftp.H);
    const qint64 tookMs = took.elapsed();
    curl_off_t got = 0;
    curl_easy_getinfo(ftp.H, CURLINFO_SIZE_DOWNLOAD_T, &got);
    if (rc != CURLE_OK || static_cast<qint64>(got) != size || sink.Written != size) {
        // A short, broken, overlong or overdue download never counts as
        // received, and no part of it stays behind.
        qCWarning(lcTusin) << "ftp: download failed:" << curl_easy_strerror(rc) << "got" << got << "of" << size
                           << "in" << tookMs << "ms";
        out.cancelWriting();
        QString text = QStringLiteral("　\r\nデータの受信に失敗しました。\r\n ");
        // libcurl itself stops at the announced size when it knows it and
        // then finds the transfer unfinished; the sink stops it otherwise.
        if (sink.Overrun || rc == CURLE_FILESIZE_EXCEEDED
            || (rc == CURLE_PARTIAL_FILE && static_cast<qint64>(got) >= size)) {
            text = QStringLiteral("　\r\nサーバーが知らせたサイズ（%1 バイト）で送信が終わらなかったため、"
                                  "受信を中止しました。\r\n ")
                       .arg(fnFormatComma(size));
        } else if (rc == CURLE_OPERATION_TIMEDOUT && tookMs + 20 >= limitMs) {
            text = QStringLiteral("　\r\n受信が%1を過ぎても終わらないため、受信を中止しました。"
                                  "通信環境を確認してから、もう一度実行してください。\r\n ")
                       .arg(durationText(limitMs));
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            text = QStringLiteral("　\r\n受信が%1の間ほとんど進まなかったため、受信を中止しました。"
                                  "通信環境を確認してから、もう一度実行してください。\r\n ")
                       .arg(durationText(static_cast<qint64>(std::max(s.StallSeconds, 1)) * 1000));
        }
        report(ftp, text, mtError, mbOK);
        return TFetch::Failed;
    }
    // The last buffered bytes reach the disk only here: a full disk shows at
    // the flush, and the file put in place must hold every byte.
    bool saved = out.flush();
    if (!saved) {
        out.cancelWriting();
    } else if (!out.commit()) {
        saved = false;
    } else if (QFileInfo(localFile).size() != size) {
        QFile::remove(localFile);
        saved = false;
    }
    if (!saved) {
        qCWarning(lcTusin) << "ftp: the downloaded file could not be saved whole:" << out.errorString();
        report(ftp, QStringLiteral("　\r\nデータの受信に失敗しました。\r\n "), mtError, mbOK);
        return TFetch::Failed;
    }
    if (mustBeWhole && !(ftp.S.IsWhole && ftp.S.IsWhole(localFile))) {
        qCWarning(lcTusin) << "ftp: the copy" << remoteName << "a stopped upload left is not whole";
        QFile::remove(localFile);
        return TFetch::NotWhole;
    }
    return TFetch::Done;
}

} // namespace

bool fnFtpDownload(const TFtpSettings& settings, int32_t folder, const QString& remoteName, const QString& localFile)
{
    FtpSession ftp(settings);
    if (!ftp.H) {
        report(ftp, QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), mtError, mbOK);
        return false;
    }
    const qint64 size = ftp.Size(folder, remoteName, CURLFTPMETHOD_NOCWD);
    if (size < 0) {
        qCWarning(lcTusin) << "ftp: size of the download failed:" << curl_easy_strerror(ftp.Last);
        if (isConnectFailure(ftp.Last))
            report(ftp, QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), mtError, mbOK);
        else
            report(ftp, QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), mtWarning, mbOK);
        return false;
    }
    if (size > kFtpArchiveMaxBytes) {
        // Nothing of it is fetched: no data set's archive is that large.
        qCWarning(lcTusin) << "ftp: the download announced" << size << "bytes, more than" << kFtpArchiveMaxBytes;
        report(ftp, tooLarge(size), mtError, mbOK);
        return false;
    }
    if (size >= 1) {
        const bool done = fetchInto(ftp, folder, remoteName, size, localFile, false) == TFetch::Done;
        if (done)
            ftp.Quit();
        return done;
    }
    // No file under the name: an upload stopped between moving the previous
    // file aside and renaming the new one leaves both, the new one complete.
    for (const QString& left : {remoteName + QStringLiteral("new"), remoteName + QStringLiteral("bak")}) {
        const qint64 leftSize = ftp.Size(folder, left, CURLFTPMETHOD_NOCWD);
        if (leftSize < 1)
            continue;
        if (leftSize > kFtpArchiveMaxBytes) {
            qCWarning(lcTusin) << "ftp: the copy" << left << "announced" << leftSize << "bytes";
            report(ftp, tooLarge(leftSize), mtError, mbOK);
            return false;
        }
        const TFetch r = fetchInto(ftp, folder, left, leftSize, localFile, true);
        if (r == TFetch::Failed)
            return false;
        if (r == TFetch::Done) {
            qCInfo(lcTusin) << "ftp: the remote file was missing; took the whole copy" << left;
            ftp.Quit();
            return true;
        }
    }
    report(ftp, QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), mtWarning, mbOK);
    return false;
}
