#pragma once
// Database error handling, the error logs and the Firebird status texts, with
// the protected file operations (delete, copy, move) that refuse a root or
// system folder.
//
// pcErrFbAccess logs every database error to ErrFbAccess.log (appended) and
// ErrFbAccess.txt (the latest error) in SystemDef.LOG, shows the operator's
// message with the details, and ends the application on a lost connection or
// an internal consistency error of the server (after which DBErrorAbort makes
// every later call do nothing). A log that cannot be written never stops the
// message, the DBErrorAbort latch or the terminate request.
//
// Log files are written in the ANSI code page (CP932) with CR LF line ends.

#include "common/uAccMessage.h"

#include <QString>

#include <exception>
#include <vector>

class EIBError;

// Status codes handled by pcErrFbAccess itself.
inline constexpr int FbErrNetworkLost = 335544721;
inline constexpr int FbErrInternalCheck = 335544333;
// The file is there but is not a readable database: not a database file, a
// damaged one, or one the engine cannot read.
bool fnIsUnreadableDatabaseError(const EIBError& error);
// The engine cannot open the database because its file is damaged (a page of
// the wrong type, a bad page or checksum, a header that is no database's, a
// read of the file that failed), as opposed to a file held by another
// program, a lost server, a refused login or a file the engine may not open
// (missing, no rights): those say nothing of its pages.
bool fnIsDamagedDatabaseError(const EIBError& error);

// Logs and shows a database error. `tag` names the failing operation
// ("TDM.fnGetAccInfo"); `message` is the operator's message and may be empty
// (then an ordinary error is only logged). The reconnect argument is accepted
// for the callers and has no effect.
void pcErrFbAccess(const EIBError& error, const QString& tag, const QString& message, bool reconnect = true);

// A connection to the server lost on the way: told through pcErrFbAccess (the
// program's own words for it; the application then ends, as they say) and
// true. False for any other failure, which the caller reports in its own words.
bool fnReportConnectionLoss(const std::exception& e, const QString& tag, const QString& message);

// A modal dialog with an OK button: the message, then a blank line,
// "[詳細情報]" and the detail when the detail is not empty. Nothing when both
// are empty.
void pcMessageDlgDetail(const QString& message, const QString& detail, TMsgDlgType dlgType);

// The Japanese text of a failure for the user: an error whose own text is
// already Japanese keeps it; an error of the program's layers (money overflow,
// a file that cannot be written, a settings file, no memory) gets its text
// from the message catalogue. The error's own text goes to the log, never to
// the user.
QString fnUserErrorText(const std::exception& error);

// pcMessageDlgDetail with the detail of an error (fnUserErrorText).
void pcMessageDlgError(const QString& message, const std::exception& error, TMsgDlgType dlgType = mtError);

// The balance computation's error report: dialog, then FB_ERROR.TXT (latest)
// and FB_ERROR.LOG (appended) in SystemDef.ROOT. With withoutServerMessage the
// server's own message is left out of dialog and log. DBErrorAbort is neither
// read nor set.
void pcFbError(const EIBError& error, const QString& message, bool withoutServerMessage = false);

// A modal dialog, OK only, showing the items of a comma-separated text one per
// line (everything from the first "//" on is dropped). Any number of items.
void pcMessageDlgComma(const QString& text, TMsgDlgType dlgType);

// The explanation of a Firebird status code: a short Japanese text in
// full-width parentheses, or " " for codes without one (and for a conditional
// code whose SQLCODE condition does not hold). Also stored into `text`.
QString fnGetFbErrorText(int errorCode, int sqlCode, QString& text);
QString fnGetFbErrorText(int errorCode, int sqlCode);
// The explanation of a status code as a sentence a user reads: the table's
// placeholders ("<string>", "<long>") stand for values the text cannot carry
// and go.
QString fnFbErrorSentence(int errorCode, int sqlCode);

// One row of the status-text table (for listings and checks of the table).
struct TFbErrorTextEntry {
    int Code = 0;
    bool HasCondition = false;  // the text applies only with SQLCode
    int SQLCode = 0;
    QString Text;
};
std::vector<TFbErrorTextEntry> fnFbErrorTextEntries();

// The system folder of this platform ("/usr/lib"); empty when unknown.
QString fnGetSystemDirectory();

// False for a path that must not be deleted, copied or moved: empty or blank,
// a drive-root text ("C:", "C:\"), the root "/", the top-level system trees
// and everything below them, folders directly below "/" and the user's home
// itself. Paths are compared after resolving "..", and symbolic links.
bool fnIsSafeDir(const QString& path);

// Operation 3 deletes the file or folder (with its contents), into the desktop
// trash when `toRecycleBin`. Operation 4 (rename) has no destination name and
// always fails. Any other operation returns false without doing anything. A
// path refused by fnIsSafeDir is reported (always) and gives false. With
// `showErrors` a failure is shown in an error box.
bool fnShellDelete(const QString& path, int operation, bool toRecycleBin, bool showErrors);

// Operation 1 moves, 2 copies, overwriting without asking. The source may name
// a folder's contents with a wildcard in its last part ("dir/*", "dir/fmacc2.*").
// An existing destination folder receives the source inside it; otherwise the
// destination is the new name (missing folders are created). A source or
// destination refused by fnIsSafeDir is reported and gives false.
bool fnShellCopyMove(const QString& source, const QString& destination, int operation);

// Copies one file, overwriting an existing destination. True on success. The
// copy is made beside the destination and put in its place in one step, with
// the rights and group of the file it replaces: a failure leaves the
// destination as it was, and *error (when given) holds why, for the log.
bool fnCopyFile(const QString& source, const QString& destination, QString* error = nullptr);
