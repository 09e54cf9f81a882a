#pragma once
// Remembered input values of the dialogs: the last value a dialog showed, kept
// per operator in STYLECOLOR of the system database under the key "020-" and
// the dialog's name in capitals (at most 40 characters). The seven colour
// columns of those rows are written -1.
//
// Errors are reported, never raised: a database error goes to pcErrFbAccess
// when the operation started the transaction (which it then rolls back), and
// is swallowed silently inside a caller's transaction.

#include <QString>

#include <memory>

class TIBSQL;
class TIBTransaction;

class TGamenKeyValue {
public:
    // Works on the system database of the data module link with its
    // transaction; the operator code is SystemDef.OPCODE at creation.
    TGamenKeyValue();
    ~TGamenKeyValue();
    TGamenKeyValue(const TGamenKeyValue&) = delete;
    TGamenKeyValue& operator=(const TGamenKeyValue&) = delete;

    void SetOPCODE(int opcode) { m_opcode = opcode; }
    // The statement uses another transaction (nullptr: the link's again).
    void SetTransaction(TIBTransaction* transaction) { m_transaction = transaction; }
    void Clear() { m_itemString.clear(); }
    const QString& ItemValue() const { return m_itemString; }
    const QString& RecordID() const { return m_recordID; }

    // The value remembered under the name; empty without an operator or name.
    QString ValueFukugen(const QString& recordID);
    // Remembers the value (trimmed of blanks, at most 1024 characters).
    void ValueHozon(const QString& recordID, const QString& value);
    // Forgets every value this operator remembered (and nothing else of the table).
    void ClearRecord();

    // The STYLENAME of a name.
    static QString fnRecordKey(const QString& recordID);

private:
    TIBTransaction* transaction() const;
    std::unique_ptr<TIBSQL> statement() const;

    int m_opcode = 0;
    TIBTransaction* m_transaction = nullptr;
    QString m_recordID;
    QString m_itemString;
};
