// The data module's typed key-value tables (SYSREG of the system database,
// SISETREG of the open data set), the transaction helpers, the conversion
// between internal and user account codes, the operator list and the data
// set's generators.

#include "database/DataModule.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccRegValue.h"
#include "platform/db/IBError.h"
#include "platform/text/DelphiFormat.h"

#include <QRegularExpression>

#include <exception>
#include <stdexcept>

namespace {

// Settings are kept as text beside a type name, and this code turns them into typed values and
// back. A read looks up its row and, when there is none, inserts the caller's default so that the
// next read finds it; the text then goes through textToValue. Writes take the opposite way through
// valueToText and bindText. RegTable picks the conversion rules, so both tables share one path.
// The settings methods show their failures, and only reads pass a lost connection on; the
// account-code, operator-list and generator methods let exceptions reach the caller.
enum class RegTable { SysReg, SisetReg };

// SYSREG knows no date-times; neither table knows reals.
TRegTypes typesOf(RegTable table)
{
    // The flags are positional: the first is for reals and stays off, the second is for date-times
    // and is on for SISETREG only.
    return TRegTypes{false, table == RegTable::SisetReg};
}

// The stored text of a value under a type name; no value (null) for a type
// name outside the table. Throws EAccRegTypeError for a value that does not
// fit its type (nothing is written then).
std::optional<QString> valueToText(const QString& type, const QVariant& value, RegTable table)
{
    return fnRegValueText(type, value, typesOf(table));
}

// The typed value of a stored text. SYSREG reads True only from exactly
// "TRUE"; SISETREG reads True from anything but "FALSE" in any case.
QVariant textToValue(const QString& type, const QString& text, RegTable table)
{
    // The same text can therefore read differently: "true" is not exactly TRUE and gives False
    // from SYSREG, but gives True from SISETREG.
    return fnRegTextValue(type, text, typesOf(table),
                          table == RegTable::SysReg ? TRegBoolRule::ExactTrue : TRegBoolRule::NotFalse);
}

// The stored text of a SISETREG item's default: a text (or no value) as given,
// any other value by the type's write rule.
std::optional<QString> defaultText(const QString& type, const QVariant& value)
{
    // An invalid variant becomes an optional that holds a null QString, not an empty optional, so
    // bindText binds it as text and does not call SetIsNull.
    if (!value.isValid() || value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return valueToText(type, value, RegTable::SisetReg);
}

// Keeps "no value" apart from empty text: an empty optional is bound as NULL, an optional holding
// an empty string is bound as that string.
void bindText(TIBXSQLVAR& param, const std::optional<QString>& text)
{
    if (text)
        param.SetAsString(*text);
    else
        param.SetIsNull(true);
}

// The dynamic type of the exception picks the dialog. Only a database error uses the tag; any
// other exception is shown with the message alone.
void reportFailure(const std::exception& e, const QString& tag, const QString& message)
{
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, tag, message, true);
    else
        pcMessageDlgError(message, e);
}

// A settings read that fails is shown and gives no value; a lost connection
// is passed on as well, so that no caller goes on with a value it never read.
void reportReadFailure(const std::exception& e, const QString& tag, const QString& message)
{
    reportFailure(e, tag, message);
    // The bare throw passes on the exception being handled with its original type. It needs an
    // active handler, so this function may only be called from inside a catch block; elsewhere the
    // throw would end the program.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e); ib && ib->ConnectionLost())
        throw;
}

// A generator name goes into the statement text (it cannot be bound), so
// only a plain identifier is accepted.
QString checkedGeneratorName(const QString& name)
{
    // One letter and at most 62 further characters make 63 in all. An empty name or one such as
    // 1GEN throws before a statement is built.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!re.match(name).hasMatch())
        throw std::invalid_argument("not a generator name: " + name.toStdString());
    return name;
}

} // namespace

// ---------------------------------------------------------------------------
// SYSREG and SISETREG
// ---------------------------------------------------------------------------

QVariant TDM::funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val, int32_t AOPCODE)
{
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBQuery q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(_Field);
        q.Open();
        QString text;
        if (!q.Eof()) {
            text = q.Fields(0).AsString();
            q.Close();
        } else {
            q.Close();
            // The default is already text, so it is stored as given with its type name beside it;
            // no write rule is applied to it, unlike a typed SISETREG default.
            TIBSQL ins(&IBDatabaseDEF, &IBTransactionDEF);
            ins.SQL.Add(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            ins.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
            ins.ParamByName(QStringLiteral("SCODE")).SetAsString(_Field);
            ins.ParamByName(QStringLiteral("STYPE")).SetAsString(_TYPE);
            ins.ParamByName(QStringLiteral("STEXT")).SetAsString(_Val);
            ins.ExecQuery();
            text = _Val;
        }
        // An empty text, whether read or just inserted, is converted as a single space. The row
        // itself keeps the empty text.
        if (text.isEmpty())
            text = QStringLiteral(" ");
        // The conversion comes before the commit, so if it throws, own.Commit is not reached for a
        // default inserted above.
        const QVariant result = textToValue(_TYPE, text, RegTable::SysReg);
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportReadFailure(e, QStringLiteral("TDM.funcGetSysReg"), QStringLiteral("システム共通変数の取得に失敗しました。"));
    }
    // Reached only after a failure that was shown and not passed on. The invalid QVariant lets a
    // caller tell this from a value that was read.
    return QVariant();
}

// Reads under the operator code that SystemDef holds at the time of the call, so the same field
// can give another value after the operator changes.
QVariant TDM::funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val)
{
    return funcGetSysReg(_Field, _TYPE, _Val, SystemDef.OPCODE);
}

// Saves one value by counting the rows of its key first and then choosing between UPDATE and
// INSERT, both in the same transaction.
void TDM::funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val, int32_t AOPCODE)
{
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBQuery test(&IBDatabaseDEF, &IBTransactionDEF);
        test.SQL.Add(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
        test.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
        test.ParamByName(QStringLiteral("SCODE")).SetAsString(_Field);
        test.Open();
        // COUNT gives one row even when nothing matches, so the number in it decides and not the
        // presence of a row.
        const bool exists = !test.Eof() && test.FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
        test.Close();
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        if (exists) {
            q.SQL.Add(QStringLiteral("UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        } else {
            q.SQL.Add(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            // Only the INSERT has a STYPE parameter. An existing row keeps the type name it was
            // created with, even if _Type now differs.
            q.ParamByName(QStringLiteral("STYPE")).SetAsString(_Type);
        }
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(_Field);
        // The conversion runs before ExecQuery, so a value that does not fit its type leaves the
        // row untouched. A type name outside the table stores NULL.
        bindText(q.ParamByName(QStringLiteral("STEXT")), valueToText(_Type, _Val, RegTable::SysReg));
        q.ExecQuery();
        own.Commit();
    } catch (const std::exception& e) {
        // Unlike the reads, a save passes nothing on, not even a lost connection; the dialog is
        // the only sign that the value was not stored.
        reportFailure(e, QStringLiteral("TDM.funcPutSysReg"), QStringLiteral("システム共通変数の保存に失敗しました。"));
    }
}

void TDM::funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val)
{
    funcPutSysReg(_Field, _Type, _Val, SystemDef.OPCODE);
}

// Reads the item under the key _SCODE, _GROUP and _Field, and creates the row from _Val when it is
// missing. The result is always converted from the text, never taken from _Val directly, so the
// first read and later ones follow the same rule.
QVariant TDM::fnGetSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                              const QString& _Type, const QVariant& _Val)
{
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT RTEXT FROM SISETREG"));
        q.SQL.Add(QStringLiteral("WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(_SCODE);
        q.ParamByName(QStringLiteral("RGROUP")).SetAsString(_GROUP);
        q.ParamByName(QStringLiteral("RCODE")).SetAsString(_Field);
        q.Open();
        QString text;
        if (!q.Eof()) {
            text = q.Fields(0).AsString();
            q.Close();
        } else {
            q.Close();
            // A default given as text is stored as it is; a typed one (an amount, a
            // date) as the item's write stores it, so the first read gives it back.
            const std::optional<QString> stored = defaultText(_Type, _Val);
            // A default without a stored form puts NULL in the row and goes on here as empty text.
            text = stored.value_or(QString());
            TIBSQL ins(&IBDatabaseDAT, &IBTransactionDAT);
            ins.SQL.Add(QStringLiteral("INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT)"));
            ins.SQL.Add(QStringLiteral("VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"));
            ins.ParamByName(QStringLiteral("SCODE")).SetAsString(_SCODE);
            ins.ParamByName(QStringLiteral("RGROUP")).SetAsString(_GROUP);
            ins.ParamByName(QStringLiteral("RCODE")).SetAsString(_Field);
            ins.ParamByName(QStringLiteral("RTYPE")).SetAsString(_Type);
            bindText(ins.ParamByName(QStringLiteral("RTEXT")), stored);
            ins.ExecQuery();
        }
        // Here the commit comes before the conversion, the reverse of funcGetSysReg: a newly
        // inserted default has been committed even if its text then fails to convert.
        own.Commit();
        return textToValue(_Type, text, RegTable::SisetReg);
    } catch (const std::exception& e) {
        reportReadFailure(e, QStringLiteral("TDM.fnGetSisetuItem"), QStringLiteral("施設別保存項目の参照に失敗しました。"));
    }
    return QVariant();
}

// Only updates. A key without a row matches nothing and raises no error, so the row must already
// exist, as it does once fnGetSisetuItem has read the item. RTYPE is left as it was.
void TDM::pcPutSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field, const QString& _Type,
                          const QVariant& _Val)
{
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("UPDATE SISETREG SET RTEXT=:RTEXT "));
        q.SQL.Add(QStringLiteral("WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(_SCODE);
        q.ParamByName(QStringLiteral("RGROUP")).SetAsString(_GROUP);
        q.ParamByName(QStringLiteral("RCODE")).SetAsString(_Field);
        bindText(q.ParamByName(QStringLiteral("RTEXT")), valueToText(_Type, _Val, RegTable::SisetReg));
        q.ExecQuery();
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.pcPutSisetuItem"), QStringLiteral("施設別保存項目の登録に失敗しました。"));
    }
}

// ---------------------------------------------------------------------------
// Transactions, account codes, operators, generators
// ---------------------------------------------------------------------------

void TDM::SendCommit(TIBTransaction& AIBTransaction)
{
    AIBTransaction.Commit();
}

void TDM::SendRollBack(TIBTransaction& AIBTransaction)
{
    AIBTransaction.Rollback();
}

// Gives an empty string both for a blank code and for one that KAMOKUMST does not hold. Trimming
// serves the blank test only; the lookup uses the code exactly as passed. Database errors go to
// the caller.
QString TDM::UserKcodeToKCode(const QString& AUKCode)
{
    if (AUKCode.trimmed().isEmpty())
        return QString();
    platform::OwnTransaction own(IBTransactionDAT);
    TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("SELECT KCODE FROM KAMOKUMST"));
    q.SQL.Add(QStringLiteral("WHERE USERCODE=:USERCODE"));
    q.ParamByName(QStringLiteral("USERCODE")).SetAsString(AUKCode);
    q.Open();
    const QString result = q.Eof() ? QString() : q.Fields(0).AsString();
    q.Close();
    own.Commit();
    return result;
}

// Builds two lists in step: AOperatorList takes the codes, the returned text the display lines, so
// a line's index finds its code. With the top item "All" and operators 10 and 123, the codes are
// "", "10", "123" and the lines "All", "10:name", "123:name". The empty code marks the top item.
QString TDM::GetOperatorList(QStringList& AOperatorList, int32_t AGroup, const QString& ATopItem)
{
    AOperatorList.clear();
    QStringList lines;
    if (!ATopItem.isEmpty()) {
        AOperatorList << QString();
        lines << ATopItem;
    }
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT OPCODE,OPNAME FROM OPERATOR"));
    q.SQL.Add(QStringLiteral("WHERE GROUPID=:GROUPID AND OPCODE>=10"));
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroup);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const QString code = QString::number(q.Fields(0).AsInteger());
        AOperatorList << code;
        // leftJustified pads to two characters but never cuts, so 123 stays whole.
        lines << code.leftJustified(2) + QLatin1Char(':') + q.Fields(1).AsString();
    }
    q.Close();
    own.Commit();
    QString result;
    // The last line gets its CR LF too; with no lines at all the result is empty.
    for (const QString& line : lines)
        result += line + QStringLiteral("\r\n");
    return result;
}

void TDM::SetGeneratorValue(const QString& AGenName, int32_t AValue)
{
    // Checked before the transaction is opened, so a refused name never touches the database.
    const QString name = checkedGeneratorName(AGenName);
    platform::OwnTransaction own(IBTransactionDAT);
    try {
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        // The second arg call searches the text that already contains the name. A percent mark in
        // it could be taken for a placeholder, and the checked name cannot contain one.
        q.SQL.Add(QStringLiteral("SET GENERATOR %1 TO %2").arg(name).arg(AValue));
        q.ExecQuery();
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.SetGeneratorValue"), QString(), true);
        // The error is shown and still passed on, so a caller cannot go on as if the generator had
        // been set.
        throw;
    }
}

int32_t TDM::GetGeneratorValue(const QString& AGenName)
{
    const QString name = checkedGeneratorName(AGenName);
    platform::OwnTransaction own(IBTransactionDAT);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        // A step of 0 reads the generator without advancing it. RDB$DATABASE holds exactly one
        // row, so the query gives one value.
        q.SQL.Add(QStringLiteral("SELECT GEN_ID(%1, 0) AS GENID FROM RDB$DATABASE").arg(name));
        q.Open();
        const int32_t result = static_cast<int32_t>(q.FieldByName(QStringLiteral("GENID")).AsInt64());
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.GetGeneratorValue"), QString(), true);
        throw;
    }
}
