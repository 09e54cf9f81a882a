#pragma once
// A string list with its own quoting rules for one-line delimited text:
// items holding a control character, the quote character or the delimiter are
// quoted (inner quotes doubled), a lone space is not; on reading, a plain item
// runs to the next control character or delimiter, spaces included, and a
// trailing delimiter adds an empty last item.

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

class TStringList2 : public QStringList {
public:
    using QStringList::QStringList;

    QChar Delimiter = u',';
    QChar QuoteChar = u'"';
    // Trim items read through DelimitedText2 (blanks and control characters).
    bool ItemTrim = false;

    // As DelimitedText2 with delimiter "," and the double quote; both
    // accessors set those two characters first.
    QString CommaText2();
    void setCommaText2(QStringView text);

    QString DelimitedText2() const;
    void setDelimitedText2(QStringView text);
};
