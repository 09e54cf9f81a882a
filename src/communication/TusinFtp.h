#pragma once
// FTP transfer of the archive files through libcurl: one easy handle (one
// control connection, one log-in) per transfer sequence, passive mode, binary,
// no TLS (the relay server's store speaks plain FTP; the archive itself is
// AES-encrypted). The credentials are handed to libcurl as options, never
// placed in a URL and never logged.
//
// Upload: the previous file is moved aside to "<name>bak", the new one stored,
// its size compared after a short pause; on a mismatch the new file is removed
// and the previous one comes back, so the folder never loses the file it had.
// Download: checked against SIZE and written to a temporary file that takes
// its name only when complete. Nothing the store says carries it beyond its
// bounds: a size above kFtpArchiveMaxBytes is refused before the transfer,
// no more bytes are taken than the size announced, and the transfer ends
// when it stalls or runs past a time that grows with the size. When the remote file is missing (an upload
// stopped between its two renames), the copies such an upload leaves are
// taken instead, the newer first ("<name>new", then "<name>bak"), each only
// when it is whole.
//
// Every failure is reported (message box) after the connection was closed
// (QUIT), and the result is false.

#include <QString>

#include <cstdint>
#include <functional>

struct TFtpSettings {
    QString Host;
    int32_t Port = 21;
    QString User;
    QString Password;
    int32_t ConnectTimeoutMs = 100000;
    // Pause between the upload and the size check (at least 0.48 s).
    int32_t PauseMs = 480;
    // Called before a failure message (hides the progress window).
    std::function<void()> HideProgress;
    // Whether a downloaded copy that a stopped upload left behind is whole;
    // without one such copies are not taken.
    std::function<bool(const QString& localFile)> IsWhole;
    // A download that moves fewer than StallBytesPerSecond a second for
    // StallSeconds has stalled; one that lasts longer than TimeBaseSeconds
    // plus its size at AverageBytesPerSecond is too slow to finish. Either
    // ends it (told in words), whatever the store keeps sending.
    int32_t StallSeconds = 60;
    int32_t StallBytesPerSecond = 1024;
    int32_t TimeBaseSeconds = 120;
    int32_t AverageBytesPerSecond = 32 * 1024;
};

// The largest archive a download takes: the size must fit a signed 32-bit
// count, as every installation's receive has always required.
inline constexpr qint64 kFtpArchiveMaxBytes = 2147483647;

// How long a download of `size` bytes may take under `settings`, in ms.
qint64 fnFtpDownloadTimeLimitMs(const TFtpSettings& settings, qint64 size);

// The remote folder of a folder or area number: "/01" .. "/10".
QString fnFtpFolder(int32_t number);

bool fnFtpUpload(const TFtpSettings& settings, const QString& localFile, int32_t folder, const QString& remoteName);
bool fnFtpDownload(const TFtpSettings& settings, int32_t folder, const QString& remoteName, const QString& localFile);
