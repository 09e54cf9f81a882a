/*
 * Stores and reads back one short text per operator and record ID as rows of the STYLECOLOR table,
 * which also holds colour styles. A reserved key prefix keeps the two kinds of row apart. Reading,
 * saving and clearing each hand their SQL to one shared wrapper, which runs it in a transaction
 * and turns exceptions into messages, so callers see an empty result or no effect rather than an
 * exception from the SQL work. Each operation gets its statements from a helper that picks the
 * database and transaction.
 */
#include "ui/GamenKeyValue.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <exception>
#include <stdexcept>

namespace {

// Both fnRecordKey and ClearRecord depend on this value. It must not contain lowercase letters:
// keys are stored in upper case, while ClearRecord compares the prefix exactly as written here.
// Changing it would leave the rows already saved unreachable.
const QString kPrefix = QStringLiteral("020-");

// Runs an operation by the error rules of the remembered values.
template <typename F>
void guarded(TIBTransaction* tr, const QString& tag, const QString& message, F&& work)
{
    if (!tr)
        return;
    // Read before the guard below is built, because afterwards the transaction may be active
    // either way. When the caller already had one running, a failure is neither shown here nor
    // passed on.
    const bool own = !tr->InTransaction();
    try {
        platform::OwnTransaction guard(*tr);
        work();
        // Reached only when the work did not throw.
        guard.Commit();
    } catch (const EIBError& e) {
        if (own)
            pcErrFbAccess(e, tag, message);
    } catch (const std::exception& e) {
        if (own)
            pcMessageDlgDetail(message, fnUserErrorText(e), mtError);
    }
}

} // namespace

// The operator code is copied at construction; 0 turns reading and saving off.
TGamenKeyValue::TGamenKeyValue() : m_opcode(SystemDef.OPCODE) {}

TGamenKeyValue::~TGamenKeyValue() = default;

QString TGamenKeyValue::fnRecordKey(const QString& recordID)
{
    // The prefix counts towards the 40-character limit, leaving 36 for the ID, so longer IDs that
    // differ only after that share a row. Case is lost too: "abc1" and "ABC1" both become
    // "020-ABC1".
    return fnLeftStr((kPrefix + recordID).toUpper(), 40, true);
}

TIBTransaction* TGamenKeyValue::transaction() const
{
    return m_transaction ? m_transaction : AccDbLink().IBTransactionDEF;
}

std::unique_ptr<TIBSQL> TGamenKeyValue::statement() const
{
    TIBTransaction* tr = transaction();
    // The transaction's own database is preferred, so that the statement and its transaction
    // belong together; the system database is only the fallback.
    TIBDatabase* db = tr && tr->DefaultDatabase() ? tr->DefaultDatabase() : AccDbLink().IBDatabaseDEF;
    if (!db)
        throw ENotConnectedError(QStringLiteral("TGamenKeyValue.statement"), QStringLiteral("no system database"));
    return std::make_unique<TIBSQL>(db, tr);
}

QString TGamenKeyValue::ValueFukugen(const QString& recordID)
{
    m_itemString.clear();
    QString result;
    if (m_opcode == 0 || recordID.isEmpty())
        return result;
    // Must build the same key as ValueHozon, or the saved row is not found.
    m_recordID = fnRecordKey(recordID);
    guarded(transaction(), QStringLiteral("TGamenValue.FukugenValue"),
            QStringLiteral("前回の画面値の取得に失敗しました。"), [&] {
                auto q = statement();
                q->SQL.Add(QStringLiteral("SELECT SSTR FROM STYLECOLOR"));
                q->SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
                q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(m_opcode);
                q->ParamByName(QStringLiteral("STYLENAME")).SetAsString(m_recordID);
                q->ExecQuery();
                // With no row the result stays empty; with several, the last one fetched wins.
                while (!q->Eof()) {
                    result = q->FieldByName(QStringLiteral("SSTR")).AsString();
                    q->Next();
                }
                q->Close();
            });
    return result;
}

void TGamenKeyValue::ValueHozon(const QString& recordID, const QString& value)
{
    if (m_opcode == 0 || recordID.isEmpty())
        return;
    m_recordID = fnRecordKey(recordID);
    m_itemString = fnTrimSpace(value);
    // The cut can fall just after a space, hence the second trim.
    if (m_itemString.size() > 1024)
        m_itemString = fnTrimSpace(fnLeftStr(m_itemString, 1024, false));
    guarded(transaction(), QStringLiteral("TGamenValue.HozonValue"), QStringLiteral("画面値の保存に失敗しました。"),
            [&] {
                auto q = statement();
                q->SQL.Add(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR"));
                q->SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
                q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(m_opcode);
                q->ParamByName(QStringLiteral("STYLENAME")).SetAsString(m_recordID);
                q->ExecQuery();
                // A COUNT without GROUP BY yields exactly one row, so no Eof check is needed.
                const bool exists = q->FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
                q->Close();
                auto w = statement();
                if (exists) {
                    w->SQL.Add(QStringLiteral(
                        "UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,"
                        "LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,LINECOLOR5=:LINECOLOR5,"
                        "NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR"));
                    w->SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
                } else {
                    w->SQL.Add(QStringLiteral(
                        "INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,"
                        "LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)"));
                    w->SQL.Add(QStringLiteral(
                        "VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,:LINECOLOR5,"
                        ":NETCOLOR1,:NETCOLOR2,:SSTR)"));
                }
                w->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(m_opcode);
                w->ParamByName(QStringLiteral("STYLENAME")).SetAsString(m_recordID);
                // These columns belong to the colour styles; a remembered value has no colours and
                // writes -1 to all seven, on update as well as insert.
                for (const char* c : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5",
                                      "NETCOLOR1", "NETCOLOR2"})
                    w->ParamByName(QString::fromLatin1(c)).SetAsInteger(-1);
                w->ParamByName(QStringLiteral("SSTR")).SetAsString(m_itemString);
                w->ExecQuery();
            });
}

void TGamenKeyValue::ClearRecord()
{
    // Only this operator's remembered values: the table also keeps the
    // operators' colour styles, which must survive.
    guarded(transaction(), QStringLiteral("TGamenValue.ClearRecord"),
            QStringLiteral("画面値のレコード削除に失敗しました。"), [&] {
                auto q = statement();
                q->SQL.Add(QStringLiteral("DELETE FROM STYLECOLOR WHERE OPCODE=:OPCODE AND STYLENAME STARTING WITH :PREFIX"));
                q->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(m_opcode);
                q->ParamByName(QStringLiteral("PREFIX")).SetAsString(kPrefix);
                q->ExecQuery();
            });
}
