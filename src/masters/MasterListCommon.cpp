/*
 * Runs statements for the master lists, reports their failures and reads extra-field texts into a
 * map by code. ReadExFields works through RunSql, which closes whatever the statement still had
 * open before it gets new text, and closes the cursor once the rows are copied.
 */
#include "masters/MasterListCommon.h"

#include "common/uAccDbError.h"
#include "platform/db/IBError.h"

#include <stdexcept>

namespace masters {

bool IsPlainCode(const QString& code)
{
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        // The ranges are compared by hand because QChar::isDigit and isLetter would also accept
        // full-width and Japanese characters.
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!ok)
            return false;
    }
    return true;
}

void RequirePlainCode(const QString& code, const char* what)
{
    if (!IsPlainCode(code))
        throw std::invalid_argument(std::string(what) + " is not a plain code: \"" + code.toStdString() + "\"");
}

void RunSql(TIBSQL& sql, const QStringList& lines, const platform::SqlValues& params)
{
    sql.Close();
    sql.SQL.SetText(lines.join(QLatin1Char('\n')));
    platform::BindSqlValues(sql, params);
    sql.ExecQuery();
}

void ReportListError(const std::exception& e, const QString& tag, const QString& message)
{
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, tag, message, true);
    else
        pcMessageDlgError(message, e);
}

QHash<QString, QString> ReadExFields(TIBSQL& sql, const QStringList& lines, const QString& codeColumn,
                                     const platform::SqlValues& params)
{
    QHash<QString, QString> map;
    RunSql(sql, lines, params);
    for (; !sql.Eof(); sql.Next()) {
        const QString code = sql.FieldByName(codeColumn).AsString();
        // The first row of a code wins; a later row with the same code is ignored.
        if (!map.contains(code))
            map.insert(code, sql.FieldByName(QStringLiteral("XSTR")).AsString());
    }
    sql.Close();
    return map;
}

} // namespace masters
