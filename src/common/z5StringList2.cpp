#include "common/z5StringList2.h"

namespace {

bool isCtl(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x1F;
}

// Blanks and control characters (every character up to U+0020) at both ends.
QString trimControl(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString quoted(const QString& s, QChar quote)
{
    QString q(quote);
    for (QChar c : s) {
        q += c;
        if (c == quote)
            q += quote;
    }
    q += quote;
    return q;
}

} // namespace

QString TStringList2::CommaText2()
{
    Delimiter = u',';
    QuoteChar = u'"';
    return DelimitedText2();
}

void TStringList2::setCommaText2(QStringView text)
{
    Delimiter = u',';
    QuoteChar = u'"';
    setDelimitedText2(text);
}

QString TStringList2::DelimitedText2() const
{
    if (size() == 1 && first().isEmpty())
        return QString(2, QuoteChar);
    QString out;
    for (const QString& item : *this) {
        bool needQuote = false;
        for (QChar c : item) {
            if (c.unicode() < 0x20 || c == QuoteChar || c == Delimiter) {
                needQuote = true;
                break;
            }
        }
        out += needQuote ? quoted(item, QuoteChar) : item;
        out += Delimiter;
    }
    out.chop(1);
    return out;
}

void TStringList2::setDelimitedText2(QStringView text)
{
    clear();
    // The text ends at its first NUL character, as a zero-terminated text
    // would; without this a NUL would stop every item without advancing.
    qsizetype n = text.indexOf(QChar(u'\0'));
    if (n < 0)
        n = text.size();
    qsizetype p = 0;
    while (p < n && isCtl(text[p]))
        ++p;
    while (p < n) {
        QString item;
        if (text[p] == QuoteChar) {
            // Quoted string: doubled quotes stand for one; an unterminated
            // quote takes the rest of the text.
            ++p;
            while (p < n) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < n && text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype b = p;
            while (p < n && text[p].unicode() >= 0x20 && text[p] != Delimiter)
                ++p;
            item = text.mid(b, p - b).toString();
        }
        append(ItemTrim ? trimControl(item) : item);
        while (p < n && isCtl(text[p]))
            ++p;
        if (p < n && text[p] == Delimiter) {
            if (p == n - 1)
                append(QString());
            ++p;
            while (p < n && isCtl(text[p]))
                ++p;
        }
    }
}
