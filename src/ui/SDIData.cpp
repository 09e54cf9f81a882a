/*
 * Moves window geometry, dialog history and typed settings between callers and the database, with
 * one short routine per operation. Each database routine opens a transaction guard, builds its
 * statement through one shared helper, binds parameters by name, executes, and commits through the
 * guard. The two setting tables follow the same pattern: a read returns raw text and inserts the
 * default when the row is missing, while a write converts a typed value to text first and only
 * updates. Callers turn the raw text into a value with the matching converter. Nothing is kept
 * between calls, so the passed transaction is the only shared state.
 */
#include "ui/SDIData.h"

#include "common/uAccFunction.h"
#include "common/uAccRecord.h"
#include "common/uAccRegValue.h"
#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDateTime>

#include <memory>

namespace {

// Binds the statement to the transaction's default database and adds each string as its own line
// of SQL, so clauses need no trailing blank or line break to stay apart. The caller owns the
// result, and the statement goes away with the unique_ptr.
std::unique_ptr<TIBSQL> makeSql(TIBTransaction& tr, std::initializer_list<const char*> lines)
{
    auto q = std::make_unique<TIBSQL>(tr.DefaultDatabase(), &tr);
    for (const char* l : lines)
        q->SQL.Add(QString::fromUtf8(l));
    return q;
}

} // namespace

QVariant fnRegTextToValue(const QString& typeName, const QString& text)
{
    // The default TRegTypes and the TrueAnyCase rule fix how this layer reads text. Changing
    // either one here changes the reading for both setting tables.
    return fnRegTextValue(typeName, text, TRegTypes{}, TRegBoolRule::TrueAnyCase);
}

// On false, text is overwritten with an empty string, so a caller must test the result and not the
// text. If the conversion throws, the assignment is never reached and text keeps its old content.
bool fnRegValueToText(const QString& typeName, const QVariant& value, QString& text)
{
    const std::optional<QString> stored = fnRegValueText(typeName, value, TRegTypes{});
    text = stored.value_or(QString());
    return stored.has_value();
}

bool fnReadFormRSize(TIBTransaction& tr, int opcode, const QString& formName, QRect& rect)
{
    // The guard is declared before the statement here and in the other routines. Locals are
    // destroyed in reverse order, so on every exit, exceptions included, the statement is gone
    // before the guard is.
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"SELECT FMTOP,FMLEFT,FMHEIGHT,FMWIDTH FROM FORMRSIZE",
                          "WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"});
    q->ParamByName(QStringLiteral("FMNAME")).SetAsString(formName);
    q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
    q->ExecQuery();
    const bool found = !q->Eof();
    // Without a row, rect keeps what the caller put in it, so a default can be preset there. When
    // several rows match, only the first is read.
    if (found) {
        // QRect takes x, y, width, height, which is not the column order of the SELECT; reading by
        // field name keeps the two independent.
        rect = QRect(q->FieldByName(QStringLiteral("FMLEFT")).AsInteger(),
                     q->FieldByName(QStringLiteral("FMTOP")).AsInteger(),
                     q->FieldByName(QStringLiteral("FMWIDTH")).AsInteger(),
                     q->FieldByName(QStringLiteral("FMHEIGHT")).AsInteger());
    }
    q->Close();
    guard.Commit();
    return found;
}

bool fnFormRSizeExists(TIBTransaction& tr, int opcode, const QString& formName)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"SELECT COUNT(OPCODE) AS RECCNT FROM FORMRSIZE", "WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"});
    q->ParamByName(QStringLiteral("FMNAME")).SetAsString(formName);
    q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
    q->ExecQuery();
    // COUNT without GROUP BY gives exactly one row even when nothing matches, so the field can be
    // read without an Eof test.
    const bool exists = q->FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
    q->Close();
    guard.Commit();
    return exists;
}

// MATCHING makes operator and form name the key: a second call for the same pair overwrites all
// six other columns, the default size included. Width and height are stored, not right and bottom,
// so the rectangle survives the round trip: QRect(10, 20, 300, 200) is saved as left 10, top 20,
// width 300, height 200, and fnReadFormRSize builds the same QRect from it.
void pcStoreFormRSize(TIBTransaction& tr, int opcode, const QString& formName, const QRect& rect, int defHeight,
                      int defWidth)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"UPDATE OR INSERT INTO FORMRSIZE(OPCODE,FMNAME,FMTOP,FMLEFT,FMHEIGHT,FMWIDTH,DEFHEIGHT,DEFWIDTH)",
                          "VALUES(:OPCODE,:FNAME,:TOP,:LEFT,:HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)",
                          "MATCHING (OPCODE,FMNAME)"});
    q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
    q->ParamByName(QStringLiteral("FNAME")).SetAsString(formName);
    q->ParamByName(QStringLiteral("TOP")).SetAsInteger(rect.top());
    q->ParamByName(QStringLiteral("LEFT")).SetAsInteger(rect.left());
    q->ParamByName(QStringLiteral("HEIGHT")).SetAsInteger(rect.height());
    q->ParamByName(QStringLiteral("WIDTH")).SetAsInteger(rect.width());
    q->ParamByName(QStringLiteral("DEFHEIGHT")).SetAsInteger(defHeight);
    q->ParamByName(QStringLiteral("DEFWIDTH")).SetAsInteger(defWidth);
    q->ExecQuery();
    guard.Commit();
}

// Leaves DEFHEIGHT and DEFWIDTH as they are, unlike pcStoreFormRSize, which needs both and creates
// the row when it is absent.
bool fnUpdateFormRSize(TIBTransaction& tr, int opcode, const QString& formName, const QRect& rect)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"UPDATE FORMRSIZE SET FMTOP=:FMTOP,FMLEFT=:FMLEFT,FMHEIGHT=:FMHEIGHT,FMWIDTH=:FMWIDTH",
                          "WHERE OPCODE=:OPCODE AND FMNAME=:FMNAME"});
    q->ParamByName(QStringLiteral("FMTOP")).SetAsInteger(rect.top());
    q->ParamByName(QStringLiteral("FMLEFT")).SetAsInteger(rect.left());
    q->ParamByName(QStringLiteral("FMHEIGHT")).SetAsInteger(rect.height());
    q->ParamByName(QStringLiteral("FMWIDTH")).SetAsInteger(rect.width());
    q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
    q->ParamByName(QStringLiteral("FMNAME")).SetAsString(formName);
    q->ExecQuery();
    // The row count belongs to the statement just executed, so it is taken before the commit.
    const bool updated = q->RowsAffected() > 0;
    guard.Commit();
    return updated;
}

void pcPutProcRireki(TIBTransaction& tr, int opcode, const QString& jobName, const QString& pcName, int mode)
{
    platform::OwnTransaction guard(tr);
    // The procedure runs for every mode and before the insert. It receives only operator, job and
    // state, so nothing in its arguments could tell a row inserted first from an older one.
    auto p = makeSql(tr, {"EXECUTE PROCEDURE OPINF_DELETE(:OPCODE,:JOBNAME,:STATE)"});
    p->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
    p->ParamByName(QStringLiteral("JOBNAME")).SetAsString(jobName);
    p->ParamByName(QStringLiteral("STATE"))
        .SetAsString(mode == 0 ? QStringLiteral("エラー終了") : mode == 1 ? QStringLiteral("正常終了") : QString());
    p->ExecQuery();
    // Only mode 0 adds a row. Procedure call and insert share the transaction, so they take effect
    // together or not at all. The opening time is the local clock of this computer, not the time
    // of the server.
    if (mode == 0) {
        auto q = makeSql(tr, {"INSERT INTO OPINF(OPCODE,JOBNAME,PCNAME,OPENTIME)",
                              "VALUES(:OPCODE,:JOBNAME,:PCNAME,:OPENTIME)"});
        q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
        q->ParamByName(QStringLiteral("JOBNAME")).SetAsString(jobName);
        q->ParamByName(QStringLiteral("PCNAME")).SetAsString(pcName);
        q->ParamByName(QStringLiteral("OPENTIME")).SetAsDateTime(TDateTime::fromQDateTime(QDateTime::currentDateTime()));
        q->ExecQuery();
    }
    guard.Commit();
}

// Rows are appended and the lists are not cleared. Key i belongs to text i only if both lists had
// the same length on entry, so pass them empty to load a single group. The query has no ORDER BY,
// so callers must not rely on an order.
void pcLoadAccRegGroup(TIBTransaction& tr, const QString& group, QStringList& keys, QStringList& texts)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"SELECT ACODE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP  "});
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    q->ExecQuery();
    while (!q->Eof()) {
        keys.append(q->FieldByName(QStringLiteral("ACODE")).AsString());
        texts.append(q->FieldByName(QStringLiteral("ATEXT")).AsString());
        q->Next();
    }
    q->Close();
    guard.Commit();
}

// Despite its name this can write, so the transaction must allow it. typeName and defaultText
// count only when the key is missing: with default "10" the first call inserts and returns "10",
// and a later call with default "20" still returns "10".
QString fnReadAccRegText(TIBTransaction& tr, const QString& group, const QString& key, const QString& typeName,
                         const QString& defaultText)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "});
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q->ExecQuery();
    QString text;
    // The existence of the row decides, not its content; a key stored with an empty text does not
    // fall back to the default.
    if (!q->Eof()) {
        text = q->FieldByName(QStringLiteral("ATEXT")).AsString();
        q->Close();
    } else {
        q->Close();
        auto ins = makeSql(tr, {"INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT )"});
        ins->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
        ins->ParamByName(QStringLiteral("ACODE")).SetAsString(key);
        ins->ParamByName(QStringLiteral("ATYPE")).SetAsString(typeName);
        ins->ParamByName(QStringLiteral("ATEXT")).SetAsString(defaultText);
        ins->ExecQuery();
        text = defaultText;
    }
    guard.Commit();
    return text;
}

void pcWriteAccRegValue(TIBTransaction& tr, const QString& group, const QString& key, const QString& typeName,
                        const QVariant& value)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"UPDATE ACCREG SET ATEXT=:ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE "});
    QString text;
    // The conversion comes before ExecQuery, so a value that throws leaves the row unchanged. The
    // type column is not updated either: typeName only steers the conversion and should be the
    // type the key was created with.
    if (fnRegValueToText(typeName, value, text))
        q->ParamByName(QStringLiteral("ATEXT")).SetAsString(text);
    else
        q->ParamByName(QStringLiteral("ATEXT")).SetIsNull(true);
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q->ExecQuery();
    guard.Commit();
}

// The key has three parts here, so a default is inserted separately for each scode on its first
// read, and rows of other codes are not touched.
QString fnReadSisetuText(TIBTransaction& tr, const QString& scode, const QString& group, const QString& key,
                         const QString& typeName, const QString& defaultText)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"SELECT RTEXT FROM SISETREG", "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"});
    q->ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
    q->ParamByName(QStringLiteral("RGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("RCODE")).SetAsString(key);
    q->ExecQuery();
    QString text;
    if (!q->Eof()) {
        text = q->FieldByName(QStringLiteral("RTEXT")).AsString();
        q->Close();
    } else {
        q->Close();
        auto ins = makeSql(tr, {"INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT)",
                                "VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"});
        ins->ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
        ins->ParamByName(QStringLiteral("RGROUP")).SetAsString(group);
        ins->ParamByName(QStringLiteral("RCODE")).SetAsString(key);
        ins->ParamByName(QStringLiteral("RTYPE")).SetAsString(typeName);
        ins->ParamByName(QStringLiteral("RTEXT")).SetAsString(defaultText);
        ins->ExecQuery();
        text = defaultText;
    }
    guard.Commit();
    return text;
}

void pcWriteSisetuValue(TIBTransaction& tr, const QString& scode, const QString& group, const QString& key,
                        const QString& typeName, const QVariant& value)
{
    platform::OwnTransaction guard(tr);
    auto q = makeSql(tr, {"UPDATE SISETREG SET RTEXT=:RTEXT ", "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"});
    QString text;
    // A false result means there is no text for this type, and the parameter is set to NULL rather
    // than to the empty string left in text. A missing row is not created; reading the key once
    // with fnReadSisetuText does that.
    if (fnRegValueToText(typeName, value, text))
        q->ParamByName(QStringLiteral("RTEXT")).SetAsString(text);
    else
        q->ParamByName(QStringLiteral("RTEXT")).SetIsNull(true);
    q->ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
    q->ParamByName(QStringLiteral("RGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("RCODE")).SetAsString(key);
    q->ExecQuery();
    guard.Commit();
}

QString fnReadAccDef2(TIBTransaction& tr, bool codeOfName, const QString& par)
{
    platform::OwnTransaction guard(tr);
    // Both statements call their parameter ST and select one column, so binding and reading below
    // are the same for either direction.
    auto q = codeOfName ? makeSql(tr, {"SELECT KCODE FROM ACCDEF2 WHERE KNAME=:ST"})
                        : makeSql(tr, {"SELECT KNAME FROM ACCDEF2 WHERE KCODE=:ST"});
    q->ParamByName(QStringLiteral("ST")).SetAsString(par);
    q->ExecQuery();
    QString result;
    // The column is read by position because its name depends on the direction. With several
    // matches the first row wins, and an empty result can mean no row as well as an empty column.
    if (!q->Eof())
        result = q->Fields(0).AsString();
    q->Close();
    guard.Commit();
    return result;
}
