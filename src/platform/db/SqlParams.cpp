/*
 * Rewrites SQL in one pass from left to right, copying text to the output and putting "?" where a
 * named parameter stands. Each round looks at the current and next character, and one branch
 * consumes a whole literal, comment, parameter or single character, so colons and question marks
 * inside quoted text or comments are never taken for parameters. Every "?" written as a parameter
 * adds one entry to the names, which keeps both in step.
 */
#include "platform/db/SqlParams.h"

namespace platform {

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A delimiter without a partner closes itself, as in q'!text!'.
QChar closingDelimiter(QChar open)
{
    switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
    }
}

} // namespace

ParsedSql parseNamedParams(const QString& sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies from the current position up to `end` unchanged and moves there.
    auto copyUntil = [&](qsizetype end) {
        out.sql.append(QStringView(sql).mid(i, end - i));
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        // A q that ends a longer identifier does not open this form.
        if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'')
            && (i == 0 || !isIdentChar(sql[i - 1])) && i + 2 < n) {
            // Alternative quoting: q'<delim>text<close>'
            const QChar close = closingDelimiter(sql[i + 2]);
            // In q'{it's}' the inner quote does not end the literal, as no "}" precedes it. An
            // unclosed literal runs to the end of the text.
            qsizetype j = i + 3;
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == QLatin1Char('\'')))
                ++j;
            copyUntil(qMin(n, j + 2));
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote inside the literal is the quote itself.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(n, j + 1));
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            // The line break itself is left for the next round.
            copyUntil(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char('?')) {
            out.sql.append(c);
            out.names.append(QString());
            ++i;
        } else if (c == QLatin1Char(':') && next == QLatin1Char('"')) {
            qsizetype j = i + 2;
            QString name;
            while (j < n) {
                if (sql[j] == QLatin1Char('"')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('"')) {
                        // A doubled quote becomes one: :"a""b" is named a"b.
                        name.append(QLatin1Char('"'));
                        j += 2;
                        continue;
                    }
                    break;
                }
                name.append(sql[j]);
                ++j;
            }
            out.sql.append(QLatin1Char('?'));
            out.names.append(name);
            i = qMin(n, j + 1);
        } else if (c == QLatin1Char(':') && isIdentStart(next)
                   && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            // The second colon of "::" starts no parameter. ":id = :Id" becomes "? = ?" with the
            // names ID, ID.
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            out.sql.append(QLatin1Char('?'));
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            i = j;
        } else {
            out.sql.append(c);
            ++i;
        }
    }
    return out;
}

} // namespace platform
