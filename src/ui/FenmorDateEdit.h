#pragma once
// The single-field masked date edit: the state its property routines (in
// FenmorEditLib) read and write. The edit shows the value through an input mask
// by style (year/month/day, year/month, year, month/day, month, day), as Western
// or era years; on entry the caret goes to the focus part.

#include "common/FenmorWarekiLib.h"
#include "platform/core/TDateTime.h"

#include <QLineEdit>
#include <QString>

#include <cstdint>

class TFenmorDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFenmorDateEdit(QWidget* parent = nullptr);

    // The mask in the platform's form ("0000/99/99;1; "); the line edit gets the
    // same mask in Qt's form.
    QString EditMask() const { return m_editMask; }
    void setEditMask(const QString& mask);
    // Puts the caret on the focus part, as on entry.
    void DoEnter();

    std::uint8_t WindowOption = 0;
    bool TwoDigitYear = false;
    TDateTime Value;
    TDateTime ValueCopy;
    std::uint8_t KeepFlag = 0;
    TDateTime StartDate;
    TDateTime EndDate;
    std::uint8_t DateStyle = 0;        // 0 y/m/d, 1 y/m, 2 y, 3 m/d, 4 m, 5 d
    bool Wareki = false;               // years shown and typed as era years
    std::uint8_t FocusPart = 0;        // 0 year, 1 month, 2 day
    bool YearFocus = true;
    std::uint16_t Year = 0, Month = 0, Day = 0;
    int YearStart = 0, YearEnd = 4, MonthStart = 5, MonthEnd = 7, DayStart = 8, DayEnd = 10;
    int TextLength = 10;
    bool UseGengoTable = false;
    int GengoCount = 0;
    TGengoArray GengoTable;
    TWarekiRec StartEra, EndEra;
    QString ShortDateFormat = QStringLiteral("YYYY/MM/DD");
    QChar DateSeparator = QLatin1Char('/');

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    QString m_editMask;
};
