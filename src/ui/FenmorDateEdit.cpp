#include "ui/FenmorDateEdit.h"

#include <QFocusEvent>
#include <QTimer>

TFenmorDateEdit::TFenmorDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setEditMask(QStringLiteral("0000/99/99;1; "));
}

void TFenmorDateEdit::setEditMask(const QString& mask)
{
    m_editMask = mask;
    // "<mask>;1; " keeps the literals in the text and shows blanks as spaces; Qt's
    // mask always keeps the literals and takes the blank after the last ";".
    const QStringList parts = mask.split(QLatin1Char(';'));
    const QString blank = parts.size() >= 3 && !parts[2].isEmpty() ? parts[2] : QStringLiteral(" ");
    setInputMask(parts.value(0) + QLatin1Char(';') + blank);
}

void TFenmorDateEdit::DoEnter()
{
    const int start = FocusPart == 0 ? YearStart : FocusPart == 1 ? MonthStart : DayStart;
    const int end = FocusPart == 0 ? YearEnd : FocusPart == 1 ? MonthEnd : DayEnd;
    if (start < 0)
        return;
    // A part runs from its start to the separator after it (or the text's end).
    setSelection(start, std::max(0, end - start));
}

void TFenmorDateEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // The line edit places its own caret after the focus arrives.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            DoEnter();
    });
}
