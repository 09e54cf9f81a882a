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
// its name only when complete. When the remote file is missing (an upload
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
};

// The remote folder of a folder or area number: "/01" .. "/10".
QString fnFtpFolder(int32_t number);

bool fnFtpUpload(const TFtpSettings& settings, const QString& localFile, int32_t folder, const QString& remoteName);
bool fnFtpDownload(const TFtpSettings& settings, int32_t folder, const QString& remoteName, const QString& localFile);
