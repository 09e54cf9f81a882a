#pragma once
// TIBQuery: a statement whose result is read whole on Open and then walked
// (First, Next, Prior, Last, RecordCount). Blob fields are read on demand, so
// they need the transaction to stay active while they are read.
// TIBStoredProc: EXECUTE PROCEDURE of a named procedure; its input and output
// parameters are found by name through ParamByName.

#include "platform/db/IBSQL.h"

class TIBQuery : public TIBSQL {
public:
    using TIBSQL::TIBSQL;

    void Open();
    void ExecSQL() { TIBSQL::ExecQuery(); }
    bool Active() const { return m_active; }
    void SetActive(bool value) { value ? Open() : Close(); }
    void Close() override;

    void ExecQuery() override { Open(); }
    bool Eof() const override { return m_active ? m_eofFlag : true; }
    bool Bof() const override { return m_active ? m_bofFlag : true; }
    bool IsEmpty() const { return m_count == 0; }
    void First();
    void Next() override;
    void Prior();
    void Last();
    int RecNo() const { return m_current + 1; }
    int RecordCount() const { return m_count; }

protected:
    QString className() const override { return QStringLiteral("TIBQuery"); }

private:
    void show();
    std::vector<unsigned char> m_rows;   // the rows one after the other
    size_t m_rowLength = 0;
    int m_count = 0;
    int m_current = -1;
    bool m_active = false;
    bool m_eofFlag = true;
    bool m_bofFlag = true;
};

class TIBStoredProc : public TIBSQL {
public:
    using TIBSQL::TIBSQL;

    QString StoredProcName() const { return m_procName; }
    void SetStoredProcName(const QString& name);

    // Reads the procedure's parameters and prepares EXECUTE PROCEDURE.
    void Prepare();
    // Input parameters by name; after ExecProc, output parameters too.
    TIBXSQLVAR& ParamByName(const QString& name);
    void ExecProc();

protected:
    QString className() const override { return QStringLiteral("TIBStoredProc"); }

private:
    QString m_procName;
};
