#pragma once
// TTextIO: the base of the journal text reader and writer. Opens, reads,
// writes and closes journal text files (UTF-8, or Shift_JIS found on the
// first 512 bytes when reading; CR LF written, CR LF or LF read), answers
// whether a file carries the lock line and whether it belongs to the open
// data set, and keeps what import and export share: counters, progress text,
// the log list and the settings of the import log file.
//
// The engines stay headless: progress goes to an injected sink (the dialog
// layer forwards it to the progress window) and a cancel check is asked
// between lines.

#include "common/uAccEncoding.h"
#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TIBTransaction;

// Receives each new progress text.
using TSiwakeProgressProc = std::function<void(const QString& text)>;
// Answers true when the user asked to stop.
using TSiwakeCancelProc = std::function<bool()>;

// A journal file open in one mode; owned by the caller for one operation.
struct TTextHandle {
    TTextFile File;
    bool AtEnd = false;  // set by ReadTextLine when nothing was left to read
};

class TTextIO {
public:
    TTextIO();
    virtual ~TTextIO();
    TTextIO(const TTextIO&) = delete;
    TTextIO& operator=(const TTextIO&) = delete;

    // Binds both statements to the transaction and its default database.
    void SetIBTransaction(TIBTransaction* transaction);
    TIBTransaction* IBTransaction() const { return FIBTransaction; }
    void SetSCODE(const QString& value) { FSCODE = value; }
    void SetProgressProc(TSiwakeProgressProc proc) { FProgressProc = std::move(proc); }
    void SetCancelProc(TSiwakeCancelProc proc) { FCancelProc = std::move(proc); }
    const TSiwakeProgressProc& ProgressProc() const { return FProgressProc; }
    const TSiwakeCancelProc& CancelProc() const { return FCancelProc; }

    int32_t OKCount() const { return FOKCount; }
    int32_t ErrCount() const { return FErrCount; }
    bool LogTxtWrite() const { return FLogTxtWrite; }
    void SetLogTxtWrite(bool value) { FLogTxtWrite = value; }
    QString LogTxtPath() const { return FLogTxtPath; }
    const QStringList& LogList() const { return FLogList; }
    int32_t LogFormatType() const { return FLogFormatType; }
    void SetLogFormatType(int32_t value) { FLogFormatType = value; }
    bool Locked() const { return FLocked; }
    bool ShougouOK() const { return FShougouOK; }
    bool WriteBom() const { return FWriteBom; }
    void SetWriteBom(bool value) { FWriteBom = value; }
    QString MessageText() const { return FMessageText; }
    // Why the last run refused or failed, for the user (empty when it did not).
    QString FileError() const { return FFileError; }

    // Modes "R" (read), "A" (append, UTF-8), "W" (create or empty, UTF-8, the
    // byte-order mark first when WriteBom). False for any other mode, nothing
    // opened; a file error throws ETextFileError.
    bool OpenText(TTextHandle& handle, const QString& path, const QString& mode);
    // The next line that is not a comment ("//" first), without U+FEFF.
    // False, with an empty line and handle.AtEnd set, when the file has ended.
    bool ReadTextLine(TTextHandle& handle, QString& line);
    void WriteTextLine(TTextHandle& handle, const QString& text);
    // Flushes in "A" and "W"; closes in every case; False for an unknown mode.
    bool CloseText(TTextHandle& handle, const QString& mode);

    // Any non-blank line whose first field is ".Lock". Errors are shown
    // ("ファイルの参照に失敗しました。") and give False.
    bool IsLockedFile(const QString& path, const QString& separator);
    // The first non-blank line's first field equals the open data set's name.
    // For a data set without a name (blank), a blank first line names it.
    bool IsShougouMatch(const QString& path, const QString& separator);
    static QStringList SplitQuotedLine(const QString& line, const QString& separator);

    // The encoding a journal file must be read with, after checking that the
    // whole file is valid in it: Shift_JIS or UTF-8 (with or without mark).
    // A file valid in both whose UTF-8 reading holds no Japanese (only
    // letters of two UTF-8 bytes, as pairs of half-width kana give) is
    // Shift_JIS.
    // False with the user's message in `error` for anything else (another
    // encoding, bytes invalid in the encoding found, a binary file).
    static bool CheckFileEncoding(const QString& path, platform::TextEncoding& encoding, QString& error);

protected:
    void SetMessageText(const QString& text);
    bool Cancelled() const { return FCancelProc && FCancelProc(); }

    TIBTransaction* FIBTransaction = nullptr;
    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL_Siwake2;
    QString FSCODE;
    QString FCurrentDir;
    bool FLogTxtWrite = false;
    QString FLogTxtPath;
    QStringList FLogList;
    int32_t FOKCount = 0;
    int32_t FErrCount = 0;
    bool FLocked = false;
    bool FShougouOK = false;
    QString FMessageText;
    int32_t FLogFormatType = 0;
    bool FWriteBom = false;
    QString FFileError;
    TSiwakeProgressProc FProgressProc;
    TSiwakeCancelProc FCancelProc;
};
