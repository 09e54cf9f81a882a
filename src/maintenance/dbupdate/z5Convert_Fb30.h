#pragma once
// Migration of a data set of the older database format into a new data-set
// database.
//
// The pump (z5ConvertPump.h) has written the old data set as text into a pump
// folder: "convert_info.txt" (key=value lines) and one "<TABLE>.sql" file per
// table, one INSERT per line. ConvertOldDataSet restores the initial database
// image of the data kind into the target folder, switches triggers, foreign
// keys and indexes off, deletes the image's own rows, loads every table from
// its file, switches everything on again, resets the sequences, applies the
// fixed corrections, records the version row and writes "convert.log" (CP932)
// into the pump folder. Child data sets of a distributed data set are
// converted into sub-folders of the target the same way.
//
// Safety: every database is built under a scratch name in its folder and
// renamed to the data set's file name once the parent and all its children are
// complete (children first). The target folder must be new, empty, or hold
// only what an interrupted run left (removed first); on failure only what the
// run created is removed and the user is told why. Child folder names from the
// information file must be plain names, and neither the pump's nor the
// target's folder of the name may be a link leading out of its folder; a
// table file is read only from below the pump folder. Every file of the pump
// folder is read only when it is a regular file (a pipe or a device of the
// name is refused in words naming it). A data set whose files give another
// number of statements than the information file counts (a table file
// missing or cut short) is refused the same way: no rows are lost silently;
// a count the file gives in a form that is no plain number is refused too,
// never taken for no count.

#include "datasets/commands/z5DataConvert.h"  // TConvertFb30Rec, the request of the data-selection command

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TIBDatabase;
class TIBTransaction;
class TIBSQL;

// Values of the information file that callers read after a run (also given
// to the data-selection command's ConvertFb15OpCode / ConvertFb15AppType).
extern int32_t Fb15OpCode;
extern int32_t Fb15AppType;

// The most children a distributed data set has ("001" .. "999").
inline constexpr int32_t MaxConvertChildren = 999;

// The information file's values, defaults applied.
struct TConvertInfo {
    int32_t OpCode = 0;
    int32_t AppType = -1;
    int32_t DataType = -1;
    int32_t CodeType = -1;
    int32_t SqlCount = 0;
    // Whether the file gives the statement count ("sqlcount" as a number
    // above 0; 0 is the key's default and gives none, so does an empty
    // value): only a given count is checked against the statements loaded.
    bool SqlCountGiven = false;
    int32_t GassanDataKbn = 0;
    int32_t GassanChildCnt = 0;
    QStringList ChildData;           // "gassanchilddataNN", n = 1 .. count
    std::vector<int32_t> ChildSqlCount;
    std::vector<bool> ChildSqlCountGiven;
};

// Reads the information file (a byte-order mark decides its encoding, else
// CP932; keys without case and without the blanks around them). Raises
// EFileAccessError, in words naming the file, when it cannot be read (also:
// no regular file, or larger than an information file is) or is damaged (a
// count of statements or children that is no plain number of digits, or
// negative, or beyond 32 bits; a child count beyond MaxConvertChildren; a
// child without its line).
TConvertInfo fnReadConvertInfo(const QString& path);
// "init_acc11.fbK" ... for a data kind and code kind; empty when unknown.
QString fnConvertImageName(int32_t dataType, int32_t codeType);
// The file of a child's last path element when it is a plain folder name
// (no separators, not "." or ".."); empty otherwise.
QString fnConvertChildName(const QString& childPath);
// Re-lays a value to width w (display width: full-width 2).
QString fnConvertReLayout(const QString& value, int w);

// The loader's line rules.
QString fnConvertUnescape(QString line);

// Where a statement of a table file ends: at the line whose first ");"
// outside quotes stands at its very end. Quoted texts and names are passed
// over, also across lines, so a value that holds ");" (a memo, written as
// it is by an outside pump, even at the end of one of its lines) stays in
// its statement.
class TConvertStatementEnd {
public:
    // Reads the next line of the statement (escapes replaced); true when it
    // ends the statement, which starts the next one outside quotes.
    bool Feed(const QString& line);
    // True while a quoted text or name is open.
    bool InQuote() const { return !m_quote.isNull(); }

private:
    QChar m_quote;
};
// Whether a statement of this one line ends with it.
bool fnConvertLineEndsStatement(const QString& line);

// The names the switches handle for a data kind, in the order they run.
QStringList fnConvertTriggerNames(int32_t dataType);
QStringList fnConvertIndexNames();
QStringList fnConvertForeignKeyNames(int32_t dataType);

using TConvertInfoSink = std::function<void(const QString& text)>;

// The switches, row deletion and table loader on one data-set connection.
// Every failing statement raises EIBError; a statement of a table file that
// the database refuses for what it says (a key the table already holds, a
// text it cannot read) raises EUserMessageError naming the table, the row
// and the file, and so does a table file that cannot be read to its end (no
// regular file, a link leading out of the pump folder, bytes that are no
// character, a line or statement beyond any the database takes, a last
// statement cut short).
class TConvertLoader {
public:
    TConvertLoader(TIBDatabase& db, TIBTransaction& tr, QStringList& log, TConvertInfoSink info, QString prefix);
    ~TConvertLoader();

    void SwitchTriggers(int flag, int32_t dataType);
    void SwitchIndexes(int flag);
    // 0 drops the constraints (their definitions are read from the
    // database first and kept), 1 adds them again.
    void SwitchForeignKeys(int flag, int32_t dataType);
    void DeleteBuiltInRecords();
    // Loads every table from <folder>/<TABLE>.sql; returns the statements run.
    int64_t RegisterConvertData(const QString& folder, int32_t expectedTotal);
    // Rows per table after the load, for the log.
    QStringList TableNames();

    // Yields to waiting events (between tables); settable for tests.
    std::function<void()> ProcessMessages;

private:
    void exec(const QString& text);
    struct ForeignKey;
    TIBDatabase& m_db;
    TIBTransaction& m_tr;
    QStringList& m_log;
    TConvertInfoSink m_info;
    QString m_prefix;
    std::unique_ptr<TIBSQL> m_sql1;
    std::unique_ptr<TIBSQL> m_sql2;
    std::vector<ForeignKey> m_keys;
};

// The whole migration. `info` receives the progress texts. Returns true when
// the data set and all its children were converted.
bool ConvertOldDataSet(const TConvertFb30Rec& request, const TConvertInfoSink& info = {});
// 0 at the start of a run; 1 converted, 101 unknown data kind, 202 the image
// could not be restored.
int32_t ConvertResultCode();

// Makes the initial image `fileName` ("init_acc21.fbK" ...) in folder: a data
// set built from the scripts of sqlRoot (the medical variant for data kind 3)
// with the older format's references and triggers (sql/convert), its
// definition row set to the data kind and code kind, saved through the
// services. Raises EIBError on failure; no partial image is left.
void pcMakeConvertImage(const QString& sqlRoot, const QString& folder, const QString& fileName);
// All six images.
void pcMakeConvertImages(const QString& sqlRoot, const QString& folder);
