#pragma once
// The composite date and time input: up to eight parts in a row (an era box, year,
// month and day fields, an AM/PM box, hour, minute and second fields), each number
// field followed by a caption cell. The year is typed as a Western year or as a
// year of the era chosen in the era box; what was typed is checked, clamped to an
// optional range and kept as a TDateTime.
//
// A wrong entry never travels as an exception: DateTime() and the part readers
// return no value (std::nullopt), the message is shown through fnMessageDlg (when
// DisplayError is on), the offending part takes the focus and ErrorKinds() tells
// what was wrong. Callers must check the returned value and stop their operation
// when it is empty.
//
// Eras come from the system's era table (GengoTable of uAccDateCmp); SetGengoRec
// gives the rows the era box offers, which must be rows of that table.

#include "common/FenmorWarekiLib.h"
#include "platform/core/TDateTime.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QComboBox;
class QLineEdit;
class QKeyEvent;

enum TFenmorExDateEditStyle : std::uint8_t {
    desYearMonthDayHMS, desYearMonthDayHM, desYearMonthDayH, desYearMonthDay, desYearMonth, desYear,
    desHourMinuteSecond, desHourMinute, desHour
};
enum TFenmorExYeardigitSet : std::uint8_t { yddigit2, yddigit4 };
// rsSeireki: Western years only; rsWareki: era years only; rsBoth: the era box
// offers "西暦" first, then the eras.
enum TFenmorExRekiSet : std::uint8_t { rsSeireki, rsWareki, rsBoth };
enum TFenmorExDateEditError : std::uint8_t {
    derAllEmpty, derYearEmpty, derMonthEmpty, derDayEmpty, derAMPMEmpty, derHourEmpty, derMinuteEmpty,
    derSecondEmpty, derBeforeBaseDate, derDateTimeError, derDateError, derTimeError, derSetDateTimeError,
    derSetDateError, derSetTimeError, derChangeGengo
};

// A set of TFenmorExDateEditError (16 bits, derAllEmpty the lowest).
class TFenmorExDateEditErrors {
public:
    constexpr TFenmorExDateEditErrors() = default;
    constexpr TFenmorExDateEditErrors(std::initializer_list<TFenmorExDateEditError> list)
    {
        for (auto e : list)
            m_bits |= bit(e);
    }
    constexpr bool contains(TFenmorExDateEditError e) const { return (m_bits & bit(e)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr std::uint16_t bits() const { return m_bits; }
    constexpr TFenmorExDateEditErrors& include(TFenmorExDateEditError e) { m_bits |= bit(e); return *this; }
    constexpr bool operator==(const TFenmorExDateEditErrors&) const = default;

private:
    static constexpr std::uint16_t bit(TFenmorExDateEditError e) { return static_cast<std::uint16_t>(1u << e); }
    std::uint16_t m_bits = 0;
};

// The parts in display order.
enum TFenmorExDatePart : std::uint8_t {
    dpGengo, dpYear, dpMonth, dpDay, dpAmpm, dpHour, dpMinute, dpSecond, dpFirst
};
using TFenmorExDatePartsShown = std::array<bool, 8>;

// The parts a style shows (the era box only with editGengo, the AM/PM box only with editAmpm).
TFenmorExDatePartsShown fnExDatePartsShown(TFenmorExDateEditStyle style, bool editGengo, bool editAmpm);
// 1 January 1873, the earliest date the control accepts, and the day before it,
// which marks an empty value and an absent limit.
TDateTime fnExDateBaseDate();
TDateTime fnExDateUnset();
// The value moved into min..max (a limit counts only when set); the unset value stays.
TDateTime fnExDateClamp(TDateTime value, TDateTime minDate, TDateTime maxDate);
// The eras (newest first) that overlap min..max; all of them when no limit is set.
TGengoArray fnExDateEraList(const TGengoArray& table, TDateTime minDate, TDateTime maxDate);
// The items of the era box: "西暦" first unless rsWareki, then the era names.
QStringList fnExDateEraItems(TFenmorExRekiSet gengo, const TGengoArray& eras);

// What the check of the typed input needs.
struct TExDateInput {
    TFenmorExDateEditStyle Style = desYearMonthDay;
    bool EditGengo = true;
    bool EditAmpm = false;
    TFenmorExRekiSet Gengo = rsWareki;
    TFenmorExYeardigitSet Yeardigit = yddigit4;
    bool CanEmpty = true;
    QString GengoText;          // the era box's text
    QStringList GengoItems;     // the era box's items
    TGengoArray Eras;           // the eras those items name (after "西暦")
    int AmpmIndex = -1;         // 0 "午前", 1 "午後", -1 none
    std::array<QString, 6> Numbers;   // year, month, day, hour, minute, second
    TDateTime MinDate = fnExDateUnset();
    TDateTime MaxDate = fnExDateUnset();
    TDateTime Now;              // the current date and time (reference without MaxDate)
};

struct TExDateCheck {
    TFenmorExDateEditErrors Errors;
    QString Message;
    TFenmorExDatePart Focus = dpFirst;
    bool Empty = false;         // an all-empty input accepted (CanEmpty)
    TDateTime Value;            // the checked and clamped value when ok and not empty
    bool ok() const { return Errors.isEmpty(); }
};
// Checks typed input as the control does and computes its value.
TExDateCheck fnExDateCheck(const TExDateInput& in);

// Completed years and months from date1 to date2. ageType 0 counts a month once its
// day is reached; any other type counts it from the day before, and a date2 on the
// last day of its month counts as day 0 of the next. False (with zeros) when date2
// lies before date1.
bool GetAge(TDateTime date1, TDateTime date2, int ageType, int& gAge, int& gMonth);

// A caption cell ("年", "月", ...) of the date edit.
class TFenmorExDateEditLabel : public QWidget {
    Q_OBJECT
public:
    explicit TFenmorExDateEditLabel(const QString& caption, QWidget* parent);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& c);
    QColor Color() const { return m_color; }
    void setColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_caption;
    QColor m_color{0xE4, 0xE4, 0xE4};
};

class TFenmorExDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFenmorExDateEdit(QWidget* parent = nullptr);
    ~TFenmorExDateEdit() override;

    // The checked value: 0 for an accepted empty control, no value after a wrong
    // entry (the message has been shown and the part focused).
    [[nodiscard]] std::optional<TDateTime> DateTime();
    [[nodiscard]] std::optional<TDateTime> Date() { return DateTime(); }
    // Writes a value: 0 (no date) or a date before BaseDate clears the control;
    // otherwise the part the style shows is clamped to the range and displayed.
    // False (with derSetDateTimeError and its message) for a value that is no date.
    bool setDateTime(TDateTime value);
    bool setDate(TDateTime value) { return setDateTime(value); }
    // Runs the check (message, focus) and tells whether the input is valid.
    bool CheckInput();

    // The parts after a successful check (no value after a wrong entry); 0 or an
    // empty text when the control is empty.
    [[nodiscard]] std::optional<int> GengoYear() { return checkedInt(m_gengoYear); }
    [[nodiscard]] std::optional<int> Year() { return checkedInt(m_year); }
    [[nodiscard]] std::optional<int> Month() { return checkedInt(m_month); }
    [[nodiscard]] std::optional<int> Day() { return checkedInt(m_day); }
    [[nodiscard]] std::optional<int> Hour() { return checkedInt(m_hour); }
    [[nodiscard]] std::optional<int> Minute() { return checkedInt(m_minute); }
    [[nodiscard]] std::optional<int> Second() { return checkedInt(m_second); }
    [[nodiscard]] std::optional<QString> GengoStr() { return checkedStr(m_gengoStr); }
    [[nodiscard]] std::optional<QString> GengoYearStr() { return checkedStr(m_gengoYearStr); }
    [[nodiscard]] std::optional<QString> YearStr() { return checkedStr(m_yearStr); }
    [[nodiscard]] std::optional<QString> MonthStr() { return checkedStr(m_monthStr); }
    [[nodiscard]] std::optional<QString> DayStr() { return checkedStr(m_dayStr); }
    [[nodiscard]] std::optional<QString> AmpmStr() { return checkedStr(m_ampmStr); }
    [[nodiscard]] std::optional<QString> HourStr() { return checkedStr(m_hourStr); }
    [[nodiscard]] std::optional<QString> MinuteStr() { return checkedStr(m_minuteStr); }
    [[nodiscard]] std::optional<QString> SecondStr() { return checkedStr(m_secondStr); }

    // True when every number field of the style is blank (no check runs).
    bool IsEmpty() const;
    void SetEditEmpty();
    TFenmorExDateEditErrors ErrorKinds() const { return m_errorKinds; }
    bool Focused() const { return m_focused; }
    TDateTime BaseDate() const { return fnExDateBaseDate(); }

    // Gives the rows of the era table the era box offers (switches UseWarekiTable on).
    void SetGengoRec(const TGengoArray& table);
    // Completed years and months, see the free GetAge.
    bool GetAge(TDateTime date1, TDateTime date2, int ageType, int& gAge, int& gMonth) const
    {
        return ::GetAge(date1, date2, ageType, gAge, gMonth);
    }

    // 0 (unset) when no limit is set.
    TDateTime MinDate() const { return m_minDate > fnExDateUnset() ? m_minDate : TDateTime(); }
    TDateTime MaxDate() const { return m_maxDate > fnExDateUnset() ? m_maxDate : TDateTime(); }
    void setMinDate(TDateTime d);
    void setMaxDate(TDateTime d);
    TFenmorExDateEditStyle EditStyle() const { return m_style; }
    void setEditStyle(TFenmorExDateEditStyle s);
    bool EditGengo() const { return m_editGengo; }
    void setEditGengo(bool on);
    bool EditAmpm() const { return m_editAmpm; }
    void setEditAmpm(bool on);
    QColor LabelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& c);
    // Caption texts, index 1 ("年") to 6 ("秒").
    QString LabelText(int index) const;
    void setLabelText(int index, const QString& text);
    int SpaceWidth() const { return m_spaceWidth; }
    void setSpaceWidth(int w);
    TFenmorExYeardigitSet Yeardigit() const { return m_yeardigit; }
    void setYeardigit(TFenmorExYeardigitSet d);
    bool UseWarekiTable() const { return m_useWarekiTable; }
    void setUseWarekiTable(bool on);
    bool AutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    bool CanEmpty() const { return m_canEmpty; }
    void setCanEmpty(bool on) { m_canEmpty = on; }
    TFenmorExRekiSet Gengo() const { return m_gengo; }
    void setGengo(TFenmorExRekiSet g);
    QColor DisableColor() const { return m_disableColor; }
    void setDisableColor(const QColor& c) { m_disableColor = c; ApplyColors(); }
    QColor DisableFontColor() const { return m_disableFontColor; }
    void setDisableFontColor(const QColor& c) { m_disableFontColor = c; ApplyColors(); }
    bool DropDownKey() const { return m_dropDownKey; }
    void setDropDownKey(bool on) { m_dropDownKey = on; }
    bool EnterNext() const { return m_enterNext; }
    void setEnterNext(bool on) { m_enterNext = on; }
    bool ExitCheck() const { return m_exitCheck; }
    void setExitCheck(bool on) { m_exitCheck = on; }
    bool DisplayError() const { return m_displayError; }
    void setDisplayError(bool on) { m_displayError = on; }
    QColor FocusedColor() const { return m_focusedColor; }
    void setFocusedColor(const QColor& c) { m_focusedColor = c; }
    // Kept for the callers that set it; the message function shows its own caption.
    QString DialogCaption() const { return m_dialogCaption; }
    void setDialogCaption(const QString& c) { m_dialogCaption = c; }
    bool TabStop() const { return m_tabStop; }
    void setTabStop(bool on);
    QColor Color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; ApplyColors(); }

    QComboBox* GengoCombo() const { return m_gengoBox; }
    QComboBox* AmpmCombo() const { return m_ampmBox; }
    QLineEdit* YearEdit() const { return m_fields[0]; }
    QLineEdit* MonthEdit() const { return m_fields[1]; }
    QLineEdit* DayEdit() const { return m_fields[2]; }
    QLineEdit* HourEdit() const { return m_fields[3]; }
    QLineEdit* MinuteEdit() const { return m_fields[4]; }
    QLineEdit* SecondEdit() const { return m_fields[5]; }
    TFenmorExDateEditLabel* YearLabel() const { return m_labels[0]; }
    TFenmorExDateEditLabel* MonthLabel() const { return m_labels[1]; }
    TFenmorExDateEditLabel* DayLabel() const { return m_labels[2]; }
    TFenmorExDateEditLabel* HourLabel() const { return m_labels[3]; }
    TFenmorExDateEditLabel* MinuteLabel() const { return m_labels[4]; }
    TFenmorExDateEditLabel* SecondLabel() const { return m_labels[5]; }
    // The part widget of a part (dpFirst: the first shown, enabled part).
    QWidget* part(TFenmorExDatePart p) const;
    // Height of one row of parts.
    int SingleHeight() const { return m_singleHeight; }
    // Focuses a part when it is shown and enabled (dpFirst: the first such part).
    void FocusPart(TFenmorExDatePart p);

signals:
    void keyDown(QWidget* part, QKeyEvent* e);
    void keyPress(QWidget* part, QKeyEvent* e);
    void changed(QWidget* part);
    void clicked(QWidget* part);
    void entered();
    void exited();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The application's focus notification; cut before the parts are torn down.
    QMetaObject::Connection m_focusConnection;
    TExDateInput input() const;
    // check: the check of the typed input; report: show the message and focus the part.
    bool runCheck(bool report);
    void showInputError(const TExDateCheck& c);
    void ShowDateTime(TDateTime value);
    void ArrangeParts(bool clear);
    void BuildEraList();
    void FillEraBox();
    void ApplyColors();
    void partEnter(QWidget* w);
    void leaveControl();
    void applyTabStops(bool all);
    TGengoArray eraSource() const;
    int partIndexOf(const QObject* o) const;
    bool shown(TFenmorExDatePart p) const;
    std::optional<int> checkedInt(const int& field)
    {
        if (!runCheck(true))
            return std::nullopt;
        return field;
    }
    std::optional<QString> checkedStr(const QString& field)
    {
        if (!runCheck(true))
            return std::nullopt;
        return field;
    }

    QComboBox* m_gengoBox = nullptr;
    QComboBox* m_ampmBox = nullptr;
    std::array<QLineEdit*, 6> m_fields{};
    std::array<TFenmorExDateEditLabel*, 6> m_labels{};
    std::array<QString, 6> m_captions;

    TDateTime m_dateTime = fnExDateUnset();
    TDateTime m_minDate = fnExDateUnset();
    TDateTime m_maxDate = fnExDateUnset();
    TFenmorExDateEditStyle m_style = desYearMonthDay;
    TFenmorExRekiSet m_gengo = rsWareki;
    TFenmorExYeardigitSet m_yeardigit = yddigit4;
    bool m_editGengo = true;
    bool m_editAmpm = false;
    bool m_canEmpty = true;
    bool m_isEmpty = true;
    bool m_autoSelect = true;
    bool m_dropDownKey = true;
    bool m_enterNext = true;
    bool m_exitCheck = false;
    bool m_displayError = true;
    bool m_tabStop = true;
    bool m_focused = false;
    bool m_useWarekiTable = false;
    bool m_arranging = false;
    int m_spaceWidth = 7;
    int m_singleHeight = 0;
    QColor m_labelColor{0xE4, 0xE4, 0xE4};
    QColor m_focusedColor{Qt::white};
    QColor m_disableColor{0x6D, 0x6D, 0x6D};
    QColor m_disableFontColor{Qt::white};
    QColor m_color{Qt::white};
    QString m_dialogCaption;
    TFenmorExDateEditErrors m_errorKinds;
    TGengoArray m_gengoRec;
    TGengoArray m_gengoRecA;

    QString m_gengoStr, m_ampmStr;
    int m_gengoYear = 0, m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_second = 0;
    QString m_gengoYearStr, m_yearStr, m_monthStr, m_dayStr, m_hourStr, m_minuteStr, m_secondStr;
};
