#pragma once
// TSiwakeTextIO: journal import (fnSiwakeInput) and export (fnSiwakeOutput)
// as text files of format 0, 1 or 2.
//
// The import is all or nothing: every line is checked and written inside one
// transaction (or, when the caller's transaction is already active, after a
// savepoint), and the entries are kept only when no line was rejected and the
// run was not cancelled. Lines of another branch are not rejections: they are
// logged and left out, and the rest of the file is imported. The lock line is
// written after the commit. Otherwise nothing of the file stays in the data set,
// no lock line is written, every rejected line is reported with its line
// number and reason, and the same file can be imported again once it is
// corrected, without ever entering a line twice.
//
// The export writes a temporary file beside the target and puts it in place
// only when every row was written, so a failed or cancelled export never
// destroys the user's old file nor leaves a partial one.

#include "common/uAccRecord.h"
#include "maintenance/z5SiwakeText.h"
#include "maintenance/z5TextIO.h"

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <vector>

class TSiwakeWrite;
class TSitenList;

// One line the import refused.
struct TSiwakeRejectedLine {
    int LineNo = 0;     // data lines handled before it plus 1
    QChar Kind;         // 'W' or 'E'
    int32_t Number = 0;
    QString Reason;
    QString Line;       // the line as read and trimmed
};

class TSiwakeTextIO : public TTextIO {
public:
    TSiwakeTextIO();
    ~TSiwakeTextIO() override;

    bool HokaSitenGet = false;
    bool WriteLock = true;
    bool GassanIO = false;
    // An import that meets rows another transaction holds (a lock conflict)
    // starts again this many times, after a pause that starts here and
    // doubles, as the entry writer retries its writes; then it refuses.
    int LockRetryCount = 10;
    int LockRetryWaitMs = 50;
    uint8_t FileFormat() const { return FFileFormat; }
    // The caller chooses the format of an export (0, 1 or 2) here; the import
    // reads format 0 lines and adds the format 2 treatment with 2.
    void SetFileFormat(uint8_t value) { FFileFormat = value <= 2 ? value : 0; }

    virtual void SetImportMap();
    const TSWKIMPREC& ImportMap() const { return FSWKIMPREC; }

    // Import: False when the file was refused before reading (wrong encoding,
    // locked, not of this data set: see FileError, Locked, ShougouOK), the
    // rows it adds to stayed held by another user (FileError says so, nothing
    // entered) or the run was cancelled; True when it was read to its end (then the entries
    // are in the data set only when ErrCount is 0). A database error is
    // raised after everything was rolled back.
    bool fnSiwakeInput(const QString& _Path, const QString& _Separator);
    // Export of the rows of the caller's query. False when the file cannot be
    // created (the "in use" message is shown) or the run was cancelled.
    bool fnSiwakeOutput(const QString& _Path, const QString& _Separator, const QStringList& _SQL);

    // Drops the records of imported files (and their entry links) that name
    // entries the journal no longer holds, in the caller's transaction: called
    // after a writer deleted journal rows outright, so that an entry written
    // later under a number that is free again is never counted as an old
    // file's. A file recorded without its entries named goes once the journal
    // is empty.
    static void ForgetImportsOfDeletedEntries(TIBTransaction* tr);

    bool WasCancelled() const { return FCancelled; }
    // Lines of another branch the last import left out (W-2). They are in the
    // log list and the log file but not in ErrCount, which counts only the
    // lines that keep the file from being imported.
    int32_t SkipCount() const { return FSkipCount; }
    // Lines the last import refused, in file order.
    const std::vector<TSiwakeRejectedLine>& RejectedLines() const { return FRejected; }

private:
    struct TImportRun;
    enum class TImportOutcome { Read, Refused, LockConflict };

    // The steps of fnSiwakeInput.
    TImportOutcome importAttempt(const QString& _Path, const QString& _Separator, platform::TextEncoding encoding,
                                 const QString& logMode);
    bool importWaitForLock(int milliseconds);
    void importClearCutOffRuns();
    bool importFileAccepted(const QString& _Path, const QString& _Separator, platform::TextEncoding& encoding);
    // The data set's own record of the files it took in (ACCREG, written in
    // the transaction of the entries): the digest of a file's lines, and when
    // a digest was imported and how many of its entries remain (false when
    // it never was, or when none of its entries is left).
    QString importDigest(const QString& _Path, platform::TextEncoding encoding);
    bool importedBefore(const QString& digest, QString& when, int32_t& remaining);
    bool importRefuseImported(const QString& _Path, const QString& digest);
    void importRecord(TImportRun& run);
    QString importStart(const QString& _Path);
    void importUndo(TImportRun& run);
    void importWriteLog(TImportRun& run, QChar kind, int32_t number, const QString& reason);
    void importReject(TImportRun& run, QChar kind, int32_t number, const QString& reason, bool fieldCount);
    void importSkip(TImportRun& run, QChar kind, int32_t number, const QString& reason);
    void importLogLine(TImportRun& run, QChar kind, int32_t number, const QString& reason, bool fieldCount);
    void importPrepareWriter(TSiwakeWrite& writer, TIBTransaction* tr);
    void importLines(TImportRun& run, TSiwakeWrite& writer, TSitenList& branches);
    // The two updates a consolidation gives every entry it writes, and the
    // row that names an entry as one of a recorded file's, prepared once per run.
    struct TEntrySql {
        TIBSQL* EditTime = nullptr;
        TIBSQL* Approval = nullptr;
    };
    bool importGassanCodesKnown(TSiwakeWrite& writer, int32_t& errNo, QString& errMsg);
    void importEntry(TImportRun& run, const QStringList& fields, TSiwakeWrite& writer, TSitenList& branches,
                     const TEntrySql& upd);
    bool importPut(TSiwakeWrite& writer, const TEntrySql& upd, TDateTime editTime, int32_t& errNo,
                   QString& errMsg);
    void importPutGassanTimes(const TEntrySql& upd, TDateTime editTime);
    void importPutFileEntries(TImportRun& run);
    bool importDiscard(TImportRun& run);
    void importCommit(TImportRun& run);
    void importFailed(TImportRun& run, const std::exception& e);

    void buildEntry(const QStringList& f, TSiwakeWrite& writer, bool validBranch, bool forCurrentBranch,
                    int32_t bumonKanri, TDateTime& editTime);
    int32_t renumber(QHash<int32_t, int32_t>& map, int32_t oldNo, TSiwakeWrite& writer, int32_t linkKind);
    TIBXSQLVAR& field(TIBSQL& q, const char* name) const;
    QString exportLine0(TIBSQL& q) const;
    QString exportLine12(TIBSQL& q, TSitenList* branches, QString& lastScode, QString& lastName) const;

    TSWKREC FSWKREC;
    TSWKIMPREC FSWKIMPREC;
    uint8_t FFileFormat = 0;
    bool FCancelled = false;
    int32_t FSkipCount = 0;
    QString FFileDigest;   // of the file being imported (empty: not recorded)
    QString FAmountError;  // why the current line's amounts are refused (empty when they are not)
    std::vector<TSiwakeRejectedLine> FRejected;
    QHash<int32_t, int32_t> FDnumMap;
    QHash<int32_t, int32_t> FLinkMaps[3];
    QHash<QString, int> FFieldIndex;  // export: column name -> index in the query
};
