/*
 * Reads the whole result of a statement into memory and walks the stored rows by index, and runs a
 * named procedure through a generated statement. TIBQuery::Open executes the inherited statement,
 * copies its rows into m_rows and lands on the first; a move then changes m_current and the two
 * end flags and calls show, which points the inherited field access at the stored row.
 * TIBStoredProc builds its text in Prepare when none is set.
 */
#include "platform/db/IBQuery.h"

#include <QRegularExpression>

// ---------------------------------------------------------------------------
// TIBQuery

void TIBQuery::Open()
{
    Close();
    // The base methods are named in full here: a plain ExecQuery would come back to Open, and the
    // Eof of this class stays true until m_active is set.
    TIBSQL::ExecQuery();
    // The rows lie one after the other in one buffer: no allocation per row.
    m_rowLength = outLength();
    auto keep = [this] {
        const auto row = outBuffer().begin();
        m_rows.insert(m_rows.end(), row, row + static_cast<std::ptrdiff_t>(m_rowLength));
        ++m_count;
    };
    if (TIBSQL::Open()) {
        while (!TIBSQL::Eof()) {
            keep();
            TIBSQL::Next();
        }
        // The base Close ends the cursor but leaves the copied rows, which the override would
        // clear.
        TIBSQL::Close();
    } else if (FieldCount() > 0 && !TIBSQL::Eof()) {
        keep();
    }
    m_active = true;
    First();
}

void TIBQuery::Close()
{
    TIBSQL::Close();
    m_rows.clear();
    m_count = 0;
    m_current = -1;
    m_active = false;
    m_eofFlag = m_bofFlag = true;
}

void TIBQuery::show()
{
    if (m_current >= 0 && m_current < RecordCount())
        setRow(m_rows.data() + static_cast<size_t>(m_current) * m_rowLength);
    else
        setRow(nullptr);
}

void TIBQuery::First()
{
    m_current = IsEmpty() ? -1 : 0;
    m_bofFlag = true;
    m_eofFlag = IsEmpty();
    show();
}

void TIBQuery::Next()
{
    if (!m_active || m_eofFlag)
        return;
    // With three rows, the first two calls reach index 1 and 2, and the third sets only the EOF
    // flag.
    if (m_current + 1 >= RecordCount()) {
        m_eofFlag = true;   // stays on the last row, as a dataset does
    } else {
        ++m_current;
        m_bofFlag = false;
    }
    show();
}

void TIBQuery::Prior()
{
    if (!m_active || IsEmpty())
        return;
    if (m_current <= 0) {
        m_bofFlag = true;
    } else {
        --m_current;
        m_eofFlag = false;
    }
    show();
}

void TIBQuery::Last()
{
    if (!m_active)
        return;
    // With no rows this gives -1, the index that show treats as no current row.
    m_current = RecordCount() - 1;
    m_eofFlag = true;
    m_bofFlag = IsEmpty();
    show();
}

// ---------------------------------------------------------------------------
// TIBStoredProc

void TIBStoredProc::SetStoredProcName(const QString& name)
{
    if (name == m_procName)
        return;
    m_procName = name;
    SQL.Clear();
}

static QString quoteIdentifier(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void TIBStoredProc::Prepare()
{
    if (Prepared())
        return;
    if (SQL.Count() == 0) {
        if (m_procName.trimmed().isEmpty())
            throw EIBClientError(QStringLiteral("Stored procedure name is missing"), where("Prepare"));
        checkReady("Prepare", true);
        TIBSQL meta(Database(), Transaction());
        meta.SQL.Add(QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) AS PNAME FROM RDB$PROCEDURE_PARAMETERS"));
        meta.SQL.Add(QStringLiteral("WHERE RDB$PROCEDURE_NAME=:NAME AND RDB$PARAMETER_TYPE=0"));
        meta.SQL.Add(QStringLiteral("ORDER BY RDB$PARAMETER_NUMBER"));
        const QString name = m_procName.trimmed();
        const bool quoted = name.startsWith(QLatin1Char('"'));
        // An unquoted name is looked up in upper case, as the system tables store it; a quoted one
        // keeps its case.
        const QString bare = quoted ? name.mid(1, name.size() - 2) : name.toUpper();
        meta.ParamByName(QStringLiteral("NAME")).SetAsString(bare);
        meta.ExecQuery();
        QStringList args;
        while (!meta.Eof()) {
            args << QLatin1Char(':') + quoteIdentifier(meta.Fields(0).AsString()).replace(QLatin1Char('"'), QString());
            meta.Next();
        }
        meta.Close();
        // Inputs A and B of procedure P give EXECUTE PROCEDURE P(:A,:B). Arguments go by position,
        // hence the ORDER BY above.
        QString text = QStringLiteral("EXECUTE PROCEDURE ") + quoteIdentifier(bare);
        if (!args.isEmpty())
            text += QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
        SQL.SetText(text);
    }
    TIBSQL::Prepare();
}

TIBXSQLVAR& TIBStoredProc::ParamByName(const QString& name)
{
    Prepare();
    for (int i = 0; i < ParamCount(); ++i)
        if (Params(i).Name().compare(name, Qt::CaseInsensitive) == 0)
            return Params(i);
    // Inputs are searched first, so an input hides an output of the same name.
    if (FieldIndex(name) >= 0)
        return FieldByName(name);
    throw EIBClientError(QStringLiteral("Parameter \"%1\" not found").arg(name), where("ParamByName"), SQL.Text());
}

void TIBStoredProc::ExecProc()
{
    Prepare();
    TIBSQL::ExecQuery();
}
