/*
 * Draws and runs a date and time input made of separate boxes: an era list, an AM/PM list, six
 * number fields and painted caption cells. The free functions hold the rules and touch no widget:
 * which parts a style shows, which eras the limits allow, and how typed texts become one value or
 * an error. The control snapshots its fields into a TExDateInput, has fnExDateCheck judge it, then
 * stores the result and writes it back into the fields. The day before the base date is the shared
 * mark for "no date" and "no limit". The era box items and m_gengoRecA must stay in the same
 * order, because the check turns a list position into an era. Layout has to run before a value is
 * shown, since it sets the length the year field accepts.
 */
#include "ui/FenmorExDateEdit.h"

#include "common/uAccDateCmp.h"
#include "common/uAccMessage.h"
#include "ui/FenmorEditLib.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kSeireki = QStringLiteral("西暦");
const QString kGozen = QStringLiteral("午前");
const QString kGogo = QStringLiteral("午後");

QString msgAllEmpty() { return QStringLiteral(u"入力欄が全て空白です．\u3000\u3000"); }
QString msgSomeEmpty() { return QStringLiteral(u"空白の入力欄があります．\u3000\u3000"); }
QString msgTime12() { return QStringLiteral(u"時刻の入力可能な値は11時59分59秒までです．\u3000\u3000"); }
QString msgTime24() { return QStringLiteral(u"時刻の入力可能な値は23時59分59秒までです．\u3000\u3000"); }
QString msgTimeWrong() { return QStringLiteral(u"時刻が正しくありません．\u3000\u3000"); }
QString msgBeforeBase()
{
    return QStringLiteral(u"1873年01月01日(明治6年01月01日)より前の日付は処理できません．\u3000\u3000");
}
QString msgChangeGengo() { return QStringLiteral(u"2999年以降は元号に変換できません．\u3000\u3000"); }
QString msgDateWrong() { return QStringLiteral(u"日付が正しくありません（変換できません）．\u3000\u3000"); }
QString msgDateTimeWrong() { return QStringLiteral(u"日付または時刻が正しくありません．\u3000\u3000"); }
QString msgSetWrong() { return QStringLiteral(u"正しくない日付時刻型の値がセットされました．\u3000\u3000"); }

// 1 January 2101 stands for the start of the era after the newest one.
TDateTime eraEnd() { return TDateTime::encodeDate(2101, 1, 1); }

// A limit counts only when it is later than 31 December 1872, so the unset mark itself, or
// anything earlier, means no limit on that side.
bool isSet(TDateTime limit) { return limit > fnExDateUnset(); }

// Blank text and numbers too large for an int both give 0, so callers must rule out blanks first
// if 0 and "nothing typed" have to differ.
int toNumber(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// Indexes of the number fields in the parts' order.
constexpr TFenmorExDatePart kFieldPart[6] = {dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond};

} // namespace

// ---------------------------------------------------------------------------
// Rules

TFenmorExDatePartsShown fnExDatePartsShown(TFenmorExDateEditStyle style, bool editGengo, bool editAmpm)
{
    //                 era    year   month  day    ampm   hour   minute second
    static const bool table[9][8] = {
        {true, true, true, true, true, true, true, true},       // desYearMonthDayHMS
        {true, true, true, true, true, true, true, false},      // desYearMonthDayHM
        {true, true, true, true, true, true, false, false},     // desYearMonthDayH
        {true, true, true, true, false, false, false, false},   // desYearMonthDay
        {true, true, true, false, false, false, false, false},  // desYearMonth
        {true, true, false, false, false, false, false, false}, // desYear
        {false, false, false, false, true, true, true, true},   // desHourMinuteSecond
        {false, false, false, false, true, true, true, false},  // desHourMinute
        {false, false, false, false, true, true, false, false}, // desHour
    };
    // The style number picks the row and the part number the column, so the table must keep the
    // order of both enums. The era and AM/PM columns are then switched off unless the control
    // edits them.
    TFenmorExDatePartsShown s{};
    for (int i = 0; i < 8; ++i)
        s[i] = table[style][i];
    s[dpGengo] = s[dpGengo] && editGengo;
    s[dpAmpm] = s[dpAmpm] && editAmpm;
    return s;
}

TDateTime fnExDateBaseDate()
{
    return TDateTime::encodeDate(1873, 1, 1);
}

// 31 December 1872, one day below the earliest accepted date, so it can never collide with a real
// entry.
TDateTime fnExDateUnset()
{
    return fnExDateBaseDate().addDays(-1);
}

// Moves a value into the limits that are set. The lower limit is applied first, so if the two are
// ever crossed the upper one wins.
TDateTime fnExDateClamp(TDateTime value, TDateTime minDate, TDateTime maxDate)
{
    // The unset mark lies below any set minimum and would otherwise turn into the minimum date,
    // making an empty value look like a real one.
    if (value == fnExDateUnset())
        return value;
    if (isSet(minDate) && value < minDate)
        value = minDate;
    if (isSet(maxDate) && value > maxDate)
        value = maxDate;
    return value;
}

// Picks the run of eras that the limits touch. The table must be ordered newest first, because the
// end of each era is read from the entry before it. With eras starting in 2019, 1989 and 1926, a
// minimum in 1990 gives a = 1 and a maximum in 2020 gives b = 0, so the first two entries are
// returned.
TGengoArray fnExDateEraList(const TGengoArray& table, TDateTime minDate, TDateTime maxDate)
{
    const int count = int(table.size());
    if (count == 0)
        return {};
    // A minimum or maximum up to 2 January 1873 is treated as no restriction on the list.
    const TDateTime limit = fnExDateBaseDate().addDays(1);
    int a = count - 1;
    if (minDate > limit) {
        for (int i = 0; i < count; ++i) {
            const TDateTime next = i == 0 ? eraEnd() : table[i - 1].StartDate;
            if (table[i].StartDate <= minDate && next > minDate) {
                a = i;
                break;
            }
        }
    }
    // The first entry that began on or before the maximum is the newest era still reachable.
    // Without a usable maximum the list starts at the newest era.
    int b = 0;
    if (maxDate > limit && maxDate < eraEnd()) {
        for (int i = 0; i < count; ++i) {
            if (table[i].StartDate <= maxDate) {
                b = i;
                break;
            }
        }
    }
    // Crossed limits would give an empty or negative run, so the whole table is offered instead.
    if (a < b) {
        a = count - 1;
        b = 0;
    }
    return table.mid(b, a - b + 1);
}

// The Western entry comes first unless only eras are allowed, which shifts each era by one
// position against the era list. fnExDateCheck undoes that shift. The first nameless record ends
// the list.
QStringList fnExDateEraItems(TFenmorExRekiSet gengo, const TGengoArray& eras)
{
    QStringList items;
    if (gengo != rsWareki)
        items << kSeireki;
    for (const TGengoRec& r : eras) {
        if (r.Name.isEmpty())
            break;
        items << r.Name;
    }
    return items;
}

// Judges one snapshot of the input in a fixed order: all blank, some blank, time, then date. The
// blank tests collect several error kinds, while the later ones stop at the first failure. Limits
// raise no error, because a valid value outside them is moved to the nearest limit.
TExDateCheck fnExDateCheck(const TExDateInput& in)
{
    TExDateCheck r;
    const TFenmorExDatePartsShown sh = fnExDatePartsShown(in.Style, in.EditGengo, in.EditAmpm);
    const QString gengoText = in.EditGengo ? in.GengoText.trimmed() : QString();
    std::array<QString, 6> t;
    // Texts in hidden fields are dropped here, since ShowDateTime also fills fields that the style
    // does not show.
    for (int i = 0; i < 6; ++i)
        t[i] = sh[kFieldPart[i]] ? in.Numbers[i].trimmed() : QString();
    const bool ampmShown = sh[dpAmpm];
    // Supplies the day for styles without a year field: the day of the maximum date if one is set,
    // otherwise today.
    const TDateTime reference = isSet(in.MaxDate) ? in.MaxDate : in.Now;

    // All number fields of the style blank.
    bool allEmpty = true;
    for (int i = 0; i < 6; ++i)
        if (sh[kFieldPart[i]] && !t[i].isEmpty())
            allEmpty = false;
    // The era and AM/PM boxes do not count as input here. A control with PM chosen and no numbers
    // typed is still empty.
    if (allEmpty) {
        if (!in.CanEmpty) {
            r.Errors = {derAllEmpty};
            r.Message = msgAllEmpty();
            r.Focus = dpFirst;
            return r;
        }
        r.Empty = true;
        return r;
    }

    // Some shown part blank; the first one in display order takes the focus.
    const TFenmorExDateEditError emptyKind[6] = {derYearEmpty, derMonthEmpty, derDayEmpty,
                                                 derHourEmpty, derMinuteEmpty, derSecondEmpty};
    TFenmorExDatePart first = dpFirst;
    // dpFirst serves as "nothing noted yet", after which the lowest part number wins. This relies
    // on the part numbers following the display order.
    auto note = [&](TFenmorExDatePart p, TFenmorExDateEditError kind) {
        r.Errors.include(kind);
        if (first == dpFirst || p < first)
            first = p;
    };
    bool someEmpty = false;
    for (int i = 0; i < 6; ++i)
        if (sh[kFieldPart[i]] && t[i].isEmpty()) {
            note(kFieldPart[i], emptyKind[i]);
            someEmpty = true;
        }
    if (ampmShown && (in.AmpmIndex < 0 || in.AmpmIndex > 1)) {
        note(dpAmpm, derAMPMEmpty);
        someEmpty = true;
    }
    if (someEmpty) {
        // A blank era is reported only along with another blank part, under the error kind of the
        // year. On its own it does not stop the check.
        if (sh[dpGengo] && gengoText.isEmpty())
            note(dpGengo, derYearEmpty);
        r.Message = msgSomeEmpty();
        r.Focus = first;
        return r;
    }
    r.Errors = {};

    // Era number: 0 for a Western year.
    int f = 0;
    if (in.EditGengo) {
        // Turns the chosen item into a number where 0 is Western and n means Eras[n - 1]. In a
        // mixed list the second era stands at position 2 and gives 2. In an era-only list it
        // stands at position 1, and the step below raises it to 2 as well. Text not found counts
        // as position 0.
        const int pos = int(in.GengoItems.indexOf(gengoText));
        f = pos < 0 ? 0 : pos;
    }
    if (in.Gengo == rsWareki)
        f += 1;

    // Replaces the errors with a single kind and returns a copy of the result, whose value has not
    // been set at this point.
    auto fail = [&](TFenmorExDateEditError kind, const QString& msg, TFenmorExDatePart focus) {
        r.Errors = {kind};
        r.Message = msg;
        r.Focus = focus;
        return r;
    };

    // Time.
    QTime time(0, 0, 0);
    if (sh[dpHour]) {
        const bool twelve = ampmShown;
        const int hour = toNumber(t[3]);
        const int minute = sh[dpMinute] ? toNumber(t[4]) : 0;
        const int second = sh[dpSecond] ? toNumber(t[5]) : 0;
        const QString rangeMsg = twelve ? msgTime12() : msgTime24();
        // With an AM/PM box the hour runs from 0 to 11, so 12 is refused and noon is entered as PM
        // 0.
        if (hour >= (twelve ? 12 : 24))
            return fail(derTimeError, rangeMsg, dpHour);
        // A minute or a second out of range is shown at the minute field.
        if (minute > 59 || second > 59)
            return fail(derTimeError, rangeMsg, dpMinute);
        // PM adds 12: PM 0 becomes 12:00 and PM 11 becomes 23:00. The tests above bound the
        // numbers from above only, so a negative minute or second is caught by the validity test
        // that follows.
        time = QTime(hour + (twelve && in.AmpmIndex == 1 ? 12 : 0), minute, second);
        if (!time.isValid())
            return fail(derTimeError, msgTimeWrong(), in.EditAmpm ? dpAmpm : dpHour);
    }

    // Date.
    QDate date = reference.toQDate();
    if (sh[dpYear]) {
        const int typed = toNumber(t[0]);
        int year = typed;
        if (f > 0) {
            // Guards the index below. It also catches an era-only control whose era list is empty,
            // where the era number is 1 and there is no entry 0.
            if (f - 1 >= in.Eras.size())
                return fail(derDateError, msgDateWrong(), dpYear);
            TWarekiRec w;
            w.Gengo = in.Eras[f - 1].Name;
            // Clamped before the narrowing cast, which would otherwise wrap: 65537 would become
            // era year 1.
            w.ee = static_cast<uint16_t>(std::clamp(typed, 0, 65535));
            w.mm = 1;
            w.dd = 1;
            // The conversion serves to find the Western year, hence the fixed 1 January. The typed
            // month and day are judged by QDate further down.
            const TDateTime first = WarekiToDate(w);
            if (first.isNull())
                return fail(derDateError, msgDateWrong(), dpYear);
            year = first.year();
        } else if (in.Yeardigit == yddigit2) {
            // Two digits are placed in the current century: during the 2000s, 05 becomes 2005 and
            // 99 becomes 2099.
            year += (in.Now.year() / 100) * 100;
        }
        // Parts the style leaves out count as 1, so a year and month entry yields the first day of
        // that month.
        const int month = sh[dpMonth] ? toNumber(t[1]) : 1;
        const int day = sh[dpDay] ? toNumber(t[2]) : 1;
        if (year < 1873)
            return fail(derBeforeBaseDate, msgBeforeBase(), dpYear);
        // Years from 2999 on pass only when the control is purely Western, because the other modes
        // must be able to name an era.
        if (year >= 2999 && in.Gengo != rsSeireki)
            return fail(derChangeGengo, msgChangeGengo(), dpYear);
        date = QDate(year, month, day);
        if (!date.isValid())
            return fail(derDateError, msgDateWrong(), dpYear);
    }

    // A typed date has already been proved valid above, so this concerns the reference day used by
    // the time-only styles.
    if (!date.isValid())
        return fail(derDateTimeError, msgDateTimeWrong(), dpFirst);
    const TDateTime value = TDateTime::fromQDateTime(QDateTime(date, time));
    r.Value = fnExDateClamp(value, in.MinDate, in.MaxDate);
    return r;
}

// Whole years and remaining months from date1 to date2. Both results are 0 when the function
// returns false, which happens for an invalid date or when date1 lies after date2.
bool GetAge(TDateTime date1, TDateTime date2, int ageType, int& gAge, int& gMonth)
{
    gAge = 0;
    gMonth = 0;
    const QDate a = date1.toQDate(), b = date2.toQDate();
    if (!a.isValid() || !b.isValid())
        return false;
    const int y1 = a.year(), m1 = a.month(), d1 = a.day();
    int y2 = b.year(), m2 = b.month(), d2 = b.day();
    if (ageType == 0) {
        // The last month is not complete until the starting day is reached again, so it is taken
        // off.
        if (d1 > d2)
            m2 -= 1;
    } else {
        // The other type counts date2 itself as a completed day, so d2 + 1 stands for the
        // following day. From 1 April 2000 to 31 March 2006, March becomes month 4 with d2 = 0,
        // which gives 6 years 0 months; type 0 gives 5 years 11 months. 31 December has its own
        // branch because the month would otherwise become 13.
        if (m2 == 12 && d2 == 31) {
            y2 += 1;
            m2 = 1;
            d2 = 0;
        } else if (d2 == b.daysInMonth()) {
            m2 += 1;
            d2 = 0;
        }
        if (d1 > d2 + 1)
            m2 -= 1;
    }
    int month = m2 - m1;
    int age = y2 - y1;
    // Borrows a year for a negative month count. The value -12 does occur: from 20 December 2000
    // to 10 January 2010 under type 0, January drops to month 0, and 0 - 12 gives 9 years 0
    // months.
    if (month >= -12 && month <= -1) {
        age -= 1;
        month += 12;
    }
    if (age < 0)
        return false;
    gAge = age;
    gMonth = month;
    return true;
}

// ---------------------------------------------------------------------------
// Caption cell

TFenmorExDateEditLabel::TFenmorExDateEditLabel(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption)
{
    // The cell is pure decoration, so neither Tab nor a click may land on it.
    setFocusPolicy(Qt::NoFocus);
}

void TFenmorExDateEditLabel::setCaption(const QString& c)
{
    m_caption = c;
    update();
}

void TFenmorExDateEditLabel::setColor(const QColor& c)
{
    m_color = c;
    update();
}

void TFenmorExDateEditLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, m_color);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    // A one-pixel outline is drawn one pixel beyond the given width and height, so the rectangle
    // is shrunk to keep the right and bottom edges visible.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x6D, 0x6D, 0x6D));
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

// ---------------------------------------------------------------------------
// The control

TFenmorExDateEdit::TFenmorExDateEdit(QWidget* parent) : QWidget(parent)
{
    // The container takes no focus by Tab or click. When setFocus is called on it from code,
    // focusInEvent passes the focus on to the first usable part.
    setFocusPolicy(Qt::NoFocus);
    auto makeBox = [this](const QString& name) {
        auto* b = new QComboBox(this);
        b->setObjectName(name);
        fnApplyImeMode(b, imDisable);
        // Colours, key rules and the signals for keys and entry all run through eventFilter, so
        // each part must be registered there.
        b->installEventFilter(this);
        connect(b, &QComboBox::currentIndexChanged, this, [this, b] { emit changed(b); });
        connect(b, &QComboBox::activated, this, [this, b] { emit clicked(b); });
        return b;
    };
    m_gengoBox = makeBox(QStringLiteral("GengoCombo"));
    static const char* const fieldNames[6] = {"YearEdit", "MonthEdit", "DayEdit", "HourEdit", "MinuteEdit",
                                              "SecondEdit"};
    static const char16_t* const captions[6] = {u"年", u"月", u"日", u"時", u"分", u"秒"};
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int i = 0; i < 6; ++i) {
        // Created between the day and hour fields because Qt's default tab order follows the order
        // of creation.
        if (i == 3) {
            m_ampmBox = makeBox(QStringLiteral("AmpmCombo"));
            m_ampmBox->addItems({kGozen, kGogo});
            m_ampmBox->setCurrentIndex(-1);
        }
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(fieldNames[i]));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMaxLength(2);
        // Typing and pasting alike pass only digits.
        e->setValidator(digits);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setAcceptDrops(false);
        fnApplyImeMode(e, imDisable);
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this, e] { emit changed(e); });
        m_fields[i] = e;
        m_captions[i] = QString::fromUtf16(captions[i]);
        m_labels[i] = new TFenmorExDateEditLabel(m_captions[i], this);
    }
    m_dialogCaption = QStringLiteral("日付時刻入力");
    // Leaving means that the focus went from one of the parts to a widget outside the control.
    // When the application loses the focus there is no new widget, so switching to another window
    // does not trigger the exit check.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && isAncestorOf(old) && now && now != this && !isAncestorOf(now))
            leaveControl();
    });
    applyTabStops(false);
    BuildEraList();
    // Comes last because it measures and places all boxes, fields and labels, and clears them
    // through SetEditEmpty.
    ArrangeParts(true);
}

TFenmorExDateEdit::~TFenmorExDateEdit()
{
    // Qt's automatic disconnect happens in the QObject destructor, after the members of this class
    // are gone. Cutting the connection here keeps a focus change during the teardown of the
    // children from running the handler on a half-destroyed control.
    QObject::disconnect(m_focusConnection);
}

// Maps a part to its widget whether or not it is shown. For dpFirst it searches for the first part
// that is shown and enabled, and gives null if there is none.
QWidget* TFenmorExDateEdit::part(TFenmorExDatePart p) const
{
    switch (p) {
    case dpGengo: return m_gengoBox;
    case dpAmpm: return m_ampmBox;
    case dpYear: return m_fields[0];
    case dpMonth: return m_fields[1];
    case dpDay: return m_fields[2];
    case dpHour: return m_fields[3];
    case dpMinute: return m_fields[4];
    case dpSecond: return m_fields[5];
    case dpFirst:
        for (TFenmorExDatePart q : {dpGengo, dpYear, dpAmpm, dpHour})
            if (shown(q) && part(q)->isEnabled())
                return part(q);
        return nullptr;
    }
    return nullptr;
}

bool TFenmorExDateEdit::shown(TFenmorExDatePart p) const
{
    // dpFirst is a request rather than a column of the table, so it must be answered before the
    // lookup.
    if (p == dpFirst)
        return true;
    return fnExDatePartsShown(m_style, m_editGengo, m_editAmpm)[p];
}

// Covers the number fields only; the two boxes give -1 like any foreign object.
int TFenmorExDateEdit::partIndexOf(const QObject* o) const
{
    for (int i = 0; i < 6; ++i)
        if (o == m_fields[i])
            return i;
    return -1;
}

void TFenmorExDateEdit::FocusPart(TFenmorExDatePart p)
{
    // A hidden or disabled control leaves the focus where it is, so a failed check on it does not
    // disturb the user's current field.
    if (!isEnabled() || !isVisible())
        return;
    QWidget* w = part(p);
    if (w && shown(p) && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

// The control's own table is used only when it is switched on and has entries; otherwise the
// system's table applies.
TGengoArray TFenmorExDateEdit::eraSource() const
{
    return m_useWarekiTable && !m_gengoRec.isEmpty() ? m_gengoRec : GengoTable;
}

// Copies the whole state the check depends on, including the current time, so that the check
// itself needs no widget.
TExDateInput TFenmorExDateEdit::input() const
{
    TExDateInput in;
    in.Style = m_style;
    in.EditGengo = m_editGengo;
    in.EditAmpm = m_editAmpm;
    in.Gengo = m_gengo;
    in.Yeardigit = m_yeardigit;
    in.CanEmpty = m_canEmpty;
    // An unselected box is passed as empty text, which the check distinguishes from the Western
    // entry when it reports blanks.
    in.GengoText = m_gengoBox->currentIndex() >= 0 ? m_gengoBox->currentText() : QString();
    for (int i = 0; i < m_gengoBox->count(); ++i)
        in.GengoItems << m_gengoBox->itemText(i);
    in.Eras = m_gengoRecA;
    in.AmpmIndex = m_ampmBox->currentIndex();
    for (int i = 0; i < 6; ++i)
        in.Numbers[i] = m_fields[i]->text();
    in.MinDate = m_minDate;
    in.MaxDate = m_maxDate;
    in.Now = TDateTime::now();
    return in;
}

// Even without reporting, a successful check changes the control: the value is stored and the
// fields are rewritten, with any limit applied. On failure the texts and the last stored value
// stay as they are.
bool TFenmorExDateEdit::runCheck(bool report)
{
    m_errorKinds = {};
    const TExDateCheck c = fnExDateCheck(input());
    if (!c.ok()) {
        m_isEmpty = false;
        m_errorKinds = c.Errors;
        if (report)
            showInputError(c);
        return false;
    }
    if (c.Empty) {
        SetEditEmpty();
        return true;
    }
    m_isEmpty = false;
    m_dateTime = c.Value;
    ShowDateTime(c.Value);
    return true;
}

bool TFenmorExDateEdit::CheckInput()
{
    return runCheck(true);
}

void TFenmorExDateEdit::showInputError(const TExDateCheck& c)
{
    if (m_displayError)
        fnMessageDlgTitled(c.Message, m_dialogCaption, mtInformation, mbOK);
    // The focus moves to the faulty part even when messages are switched off, and only after the
    // message box has closed.
    FocusPart(c.Focus);
}

// Has three outcomes: nullopt for wrong input, a default TDateTime for empty input, and otherwise
// the checked value. Reading is not passive, as it may open a message box, move the focus and
// rewrite the fields.
std::optional<TDateTime> TFenmorExDateEdit::DateTime()
{
    if (!runCheck(true))
        return std::nullopt;
    if (m_isEmpty || !(m_dateTime > fnExDateUnset()) )
        return TDateTime();
    return m_dateTime;
}

// Stores a value given by code. One that is not finite or too large is refused and the old content
// stays; other values are cut to the style, clamped and shown.
bool TFenmorExDateEdit::setDateTime(TDateTime value)
{
    m_errorKinds = {};
    const double v = value.value();
    if (!std::isfinite(v) || std::fabs(v) > 2958465.0) {
        m_errorKinds = {derSetDateTimeError};
        if (m_displayError)
            fnMessageDlgTitled(msgSetWrong(), m_dialogCaption, mtInformation, mbOK);
        FocusPart(dpFirst);
        return false;
    }
    // The null date clears the control; it is not a date to be clamped to MinDate.
    if (value.isNull() || value == fnExDateUnset()) {
        SetEditEmpty();
        return true;
    }
    const bool year = shown(dpYear), hour = shown(dpHour);
    // A date-only style drops the time and a time-only style drops the day, so the stored value
    // holds nothing the user cannot see.
    TDateTime taken = year && hour ? value : year ? value.datePart() : value.timePart();
    // A date before 1873 empties the control instead of being raised to the minimum date.
    if (year && taken < fnExDateBaseDate()) {
        SetEditEmpty();
        return true;
    }
    // A time-only value of midnight has a time part of 0 and therefore also empties the control.
    if (!year && taken.value() <= 0) {
        SetEditEmpty();
        return true;
    }
    taken = fnExDateClamp(taken, m_minDate, m_maxDate);
    m_dateTime = taken;
    m_isEmpty = false;
    ShowDateTime(taken);
    return true;
}

// Writes a value into the fields and the matching members without checking limits. Signals of the
// era box are blocked, but the number fields and the AM/PM box still emit changed when their
// content changes.
void TFenmorExDateEdit::ShowDateTime(TDateTime value)
{
    if (shown(dpYear) && value >= fnExDateBaseDate()) {
        const QDate d = value.toQDate();
        m_year = d.year();
        m_month = d.month();
        m_day = d.day();
        const TWarekiRec w = DateToWareki(value);
        m_gengoStr = w.Gengo;
        m_gengoYear = w.ee;
        QString yearText;
        if (m_gengo == rsWareki || m_gengo == rsBoth) {
            const QSignalBlocker block(m_gengoBox);
            // An era that the limits have removed from the list is not found, which leaves the box
            // without a selection.
            m_gengoBox->setCurrentIndex(m_gengoBox->findText(w.Gengo));
            yearText = QString::number(w.ee);
        } else {
            const QSignalBlocker block(m_gengoBox);
            m_gengoBox->setCurrentIndex(0);
            // Two-digit years are padded, so 2005 is shown as 05.
            yearText = m_yeardigit == yddigit2 ? QStringLiteral("%1").arg(m_year % 100, 2, 10, QLatin1Char('0'))
                                               : QString::number(m_year);
        }
        m_fields[0]->setText(yearText);
        m_fields[1]->setText(QString::number(m_month));
        m_fields[2]->setText(QString::number(m_day));
        m_yearStr = QString::number(m_year);
        m_monthStr = QString::number(m_month);
        m_dayStr = QString::number(m_day);
        m_gengoYearStr = QString::number(m_gengoYear);
    }
    if (shown(dpHour)) {
        // Midnight is shown as 0 o'clock: leaving the previous time in the fields
        // would make the next read return a time that was never written.
        const QTime t = value.toQTime();
        m_hour = t.hour();
        if (m_editAmpm) {
            // Uses the same 0 to 11 scale that the check expects: 15:00 becomes PM 3 and 12:00
            // becomes PM 0.
            m_ampmBox->setCurrentIndex(m_hour > 11 ? 1 : 0);
            if (m_hour > 11)
                m_hour -= 12;
            m_ampmStr = m_ampmBox->currentText();
        }
        m_minute = t.minute();
        m_second = t.second();
        m_hourStr = QString::number(m_hour);
        m_minuteStr = QString::number(m_minute);
        m_secondStr = QString::number(m_second);
        // Minute and second are written even when the style hides them; the check ignores hidden
        // texts.
        m_fields[3]->setText(m_hourStr);
        m_fields[4]->setText(m_minuteStr);
        m_fields[5]->setText(m_secondStr);
    }
}

// Looks at the texts as they stand now, while m_isEmpty holds the outcome of the last check or
// assignment. The two differ while the user is typing.
bool TFenmorExDateEdit::IsEmpty() const
{
    for (int i = 0; i < 6; ++i)
        if (shown(kFieldPart[i]) && !m_fields[i]->text().trimmed().isEmpty())
            return false;
    return true;
}

void TFenmorExDateEdit::SetEditEmpty()
{
    m_year = m_month = m_day = m_hour = m_minute = m_second = m_gengoYear = 0;
    m_yearStr.clear();
    m_monthStr.clear();
    m_dayStr.clear();
    m_hourStr.clear();
    m_minuteStr.clear();
    m_secondStr.clear();
    m_gengoYearStr.clear();
    m_gengoStr.clear();
    m_ampmStr.clear();
    m_gengoBox->setCurrentIndex(-1);
    m_ampmBox->setCurrentIndex(-1);
    m_dateTime = fnExDateUnset();
    for (QLineEdit* e : m_fields)
        e->clear();
    // Set after the fields are cleared, so receivers of the changed signals emitted above still
    // find the previous flag.
    m_isEmpty = true;
}

// Handing over a table also switches its use on. An empty table has no effect on the list, since
// eraSource then falls back to the system's eras.
void TFenmorExDateEdit::SetGengoRec(const TGengoArray& table)
{
    m_useWarekiTable = true;
    m_gengoRec = table;
    BuildEraList();
}

// Must run after each change of the era table or of a limit. The list it stores and the box items
// are filled together, because the check relies on their positions matching.
void TFenmorExDateEdit::BuildEraList()
{
    m_gengoRecA = fnExDateEraList(eraSource(), m_minDate, m_maxDate);
    FillEraBox();
}

void TFenmorExDateEdit::FillEraBox()
{
    const QSignalBlocker block(m_gengoBox);
    const QString current = m_gengoBox->currentIndex() >= 0 ? m_gengoBox->currentText() : QString();
    m_gengoBox->clear();
    m_gengoBox->addItems(fnExDateEraItems(m_gengo, m_gengoRecA));
    // The selection is restored by text, since positions may have shifted. An era no longer in the
    // list ends up unselected.
    m_gengoBox->setCurrentIndex(current.isEmpty() ? -1 : m_gengoBox->findText(current));
}

void TFenmorExDateEdit::setMinDate(TDateTime d)
{
    const TDateTime v = d.isNull() ? fnExDateUnset() : d;
    if (v == m_minDate)
        return;
    m_minDate = v;
    BuildEraList();
    // Assigning the stored value again pulls it inside the new limit and refreshes the fields. An
    // empty control stays empty.
    if (!m_isEmpty)
        setDateTime(m_dateTime);
}

void TFenmorExDateEdit::setMaxDate(TDateTime d)
{
    const TDateTime v = d.isNull() ? fnExDateUnset() : d;
    if (v == m_maxDate)
        return;
    m_maxDate = v;
    BuildEraList();
    if (!m_isEmpty)
        setDateTime(m_dateTime);
}

void TFenmorExDateEdit::setEditStyle(TFenmorExDateEditStyle s)
{
    if (s == m_style)
        return;
    m_style = s;
    // A new style discards the content, unlike the other layout settings, which keep it.
    ArrangeParts(true);
}

void TFenmorExDateEdit::setEditGengo(bool on)
{
    if (on == m_editGengo)
        return;
    m_editGengo = on;
    // Without an era box there is no way to choose an era, so the calendar falls back to Western.
    // Switching the box on again does not bring the earlier calendar back.
    if (!on && m_gengo != rsSeireki) {
        m_gengo = rsSeireki;
        FillEraBox();
    }
    ArrangeParts(false);
    if (!m_isEmpty)
        ShowDateTime(m_dateTime);
}

void TFenmorExDateEdit::setEditAmpm(bool on)
{
    if (on == m_editAmpm)
        return;
    m_editAmpm = on;
    ArrangeParts(false);
    if (!m_isEmpty)
        ShowDateTime(m_dateTime);
}

void TFenmorExDateEdit::setGengo(TFenmorExRekiSet g)
{
    const TFenmorExRekiSet v = m_editGengo ? g : rsSeireki;
    if (v == m_gengo)
        return;
    // The typed input is read under the old calendar before the box changes, so the
    // same date is shown in the new one. A wrong entry keeps its texts.
    const bool valid = runCheck(false);
    m_gengo = v;
    FillEraBox();
    // The layout comes before the text because it sets the year field's maximum length. In the
    // other order, 2024 would be cut to 20 when changing from era years to four-digit Western
    // ones.
    ArrangeParts(false);
    if (valid && !m_isEmpty)
        ShowDateTime(m_dateTime);
}

void TFenmorExDateEdit::setYeardigit(TFenmorExYeardigitSet d)
{
    if (d == m_yeardigit)
        return;
    m_yeardigit = d;
    // Adjusts the year field's maximum length first, so that ShowDateTime can write all the
    // digits.
    ArrangeParts(false);
    if (!m_isEmpty)
        ShowDateTime(m_dateTime);
}

void TFenmorExDateEdit::setUseWarekiTable(bool on)
{
    if (on == m_useWarekiTable)
        return;
    // The control's own table is kept while unused, so it applies again when switched back on.
    m_useWarekiTable = on;
    BuildEraList();
}

void TFenmorExDateEdit::setLabelColor(const QColor& c)
{
    m_labelColor = c;
    for (auto* l : m_labels)
        l->setColor(c);
}

// Captions are numbered from 1 (year) to 6 (second); other numbers give an empty text here and are
// ignored by setLabelText.
QString TFenmorExDateEdit::LabelText(int index) const
{
    return index >= 1 && index <= 6 ? m_captions[index - 1] : QString();
}

void TFenmorExDateEdit::setLabelText(int index, const QString& text)
{
    if (index < 1 || index > 6)
        return;
    m_captions[index - 1] = text;
    m_labels[index - 1]->setCaption(text);
    // Cell widths are measured from the captions, so a longer text moves the parts to its right.
    ArrangeParts(false);
}

void TFenmorExDateEdit::setSpaceWidth(int w)
{
    if (w == m_spaceWidth)
        return;
    m_spaceWidth = w;
    ArrangeParts(false);
}

void TFenmorExDateEdit::setTabStop(bool on)
{
    m_tabStop = on;
    applyTabStops(false);
}

// While the focus is inside, all parts accept Tab so the user can walk through them. Outside, a
// control without a tab stop accepts clicks only, and Tab passes it by.
void TFenmorExDateEdit::applyTabStops(bool all)
{
    const Qt::FocusPolicy policy = all || m_tabStop ? Qt::StrongFocus : Qt::ClickFocus;
    m_gengoBox->setFocusPolicy(policy);
    m_ampmBox->setFocusPolicy(policy);
    for (QLineEdit* e : m_fields)
        e->setFocusPolicy(policy);
}

void TFenmorExDateEdit::ApplyColors()
{
    const bool on = isEnabled();
    const QColor back = on ? m_color : m_disableColor;
    const QColor text = on ? palette().color(QPalette::WindowText) : m_disableFontColor;
    auto apply = [&](QWidget* w) {
        // The edits paint their background with Base and the boxes may use Button, so both roles
        // are set, and in all three groups so the look does not depend on the window's state.
        QPalette pal = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::Base, back);
            pal.setColor(group, QPalette::Button, back);
            pal.setColor(group, QPalette::Text, text);
            pal.setColor(group, QPalette::ButtonText, text);
        }
        w->setPalette(pal);
    };
    apply(m_gengoBox);
    for (QLineEdit* e : m_fields)
        apply(e);
    // Both boxes stay usable for reading their lists; the parts follow the control.
}

// Measures, places, and shows or hides the parts from left to right, then fixes the control's size
// to fit. With clear set, the content is emptied as well.
void TFenmorExDateEdit::ArrangeParts(bool clear)
{
    // Clearing the fields emits changed, and a receiver that sets a property would come back here
    // in the middle of the layout. The flag turns such a nested call into a no-op.
    if (m_arranging)
        return;
    m_arranging = true;
    const QFontMetrics fm(font());
    m_singleHeight = 8 + fm.height();
    const int h = m_singleHeight;
    if (clear)
        SetEditEmpty();
    const TFenmorExDatePartsShown sh = fnExDatePartsShown(m_style, m_editGengo, m_editAmpm);

    auto place = [&](QWidget* w, bool show, int left, int top, int width) {
        if (!show) {
            w->setGeometry(left, top, 0, h);
            w->hide();
            return;
        }
        w->setFont(font());
        w->setGeometry(left, top, width, h);
        w->show();
    };
    const int boxWidth = fm.horizontalAdvance(QStringLiteral("0000")) + 26;
    // Besides returning the width, this sets the field's maximum length. Four digits are given
    // only to a year field that can hold a Western year.
    auto fieldWidth = [&](int i) {
        if (i == 0 && m_yeardigit == yddigit4 && m_gengo != rsWareki) {
            m_fields[0]->setMaxLength(4);
            return fm.horizontalAdvance(QStringLiteral("0000")) + 20;
        }
        m_fields[i]->setMaxLength(2);
        return fm.horizontalAdvance(QStringLiteral("00")) + 16;
    };
    auto labelWidth = [&](int i) { return fm.horizontalAdvance(m_captions[i]) + 14; };

    // Date parts.
    int x = 0;
    if (sh[dpGengo]) {
        place(m_gengoBox, true, 0, 0, boxWidth);
        x = boxWidth - 2;
    } else {
        place(m_gengoBox, false, 0, 0, 0);
    }
    int dayRight = 0;
    for (int i = 0; i < 3; ++i) {
        const bool show = sh[kFieldPart[i]];
        if (!show) {
            place(m_fields[i], false, x, 0, 0);
            place(m_labels[i], false, x, 0, 0);
            continue;
        }
        const int fw = fieldWidth(i);
        place(m_fields[i], true, x, 0, fw);
        int lx = x + fw;
        if (m_style == desYearMonth && i == 1)
            lx -= 2;
        const int lw = labelWidth(i);
        place(m_labels[i], true, lx, 0, lw);
        dayRight = lx + lw;
        // The next field overlaps the label by 3 pixels so that their borders join. dayRight keeps
        // the true right edge for the total width.
        x = lx + lw - 3;
    }

    // Time parts.
    const bool hasDate = sh[dpYear];
    int top = 0;
    x = hasDate ? dayRight + m_spaceWidth : 0;
    // A negative space width puts the time on a second row, with its absolute value as the gap.
    // With a row height of 24 and a width of -6, top is 30 and the control becomes 54 high.
    if (hasDate && sh[dpHour] && m_spaceWidth < 0) {
        x = 0;
        top = h - m_spaceWidth;
    }
    if (sh[dpAmpm]) {
        place(m_ampmBox, true, x, top, boxWidth);
        x += boxWidth - 2;
    } else {
        place(m_ampmBox, false, x, top, 0);
    }
    int timeRight = 0;
    for (int i = 3; i < 6; ++i) {
        const bool show = sh[kFieldPart[i]];
        if (!show) {
            place(m_fields[i], false, x, top, 0);
            place(m_labels[i], false, x, top, 0);
            continue;
        }
        const int fw = fieldWidth(i);
        place(m_fields[i], true, x, top, fw);
        const int lw = labelWidth(i);
        place(m_labels[i], true, x + fw, top, lw);
        timeRight = x + fw + lw;
        x = x + fw + lw - 3;
    }
    const int width = std::max(dayRight, timeRight);
    const int height = top > 0 ? 2 * h - m_spaceWidth : h;
    setFixedSize(std::max(width, 1), height);
    for (auto* l : m_labels)
        l->setColor(m_labelColor);
    ApplyColors();
    m_arranging = false;
}

void TFenmorExDateEdit::partEnter(QWidget* w)
{
    // Done on entry so that the next Tab moves to the following part even when the control has no
    // tab stop.
    applyTabStops(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Active, QPalette::Base, m_focusedColor);
    pal.setColor(QPalette::Active, QPalette::Button, m_focusedColor);
    w->setPalette(pal);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A mouse click places the caret after the focus arrives: select afterwards.
        QPointer<QLineEdit> guard(e);
        const bool all = m_autoSelect;
        QTimer::singleShot(0, e, [guard, all] {
            // By the time the timer fires the focus may have moved on, and selecting text in a
            // field already left would be confusing.
            if (!guard || !guard->hasFocus())
                return;
            if (all)
                guard->selectAll();
            else
                guard->setCursorPosition(0);
        });
    }
    // Moving between parts brings further focus events; the flag limits entered to one per visit,
    // until leaveControl resets it.
    if (!m_focused) {
        m_focused = true;
        emit entered();
    }
}

void TFenmorExDateEdit::leaveControl()
{
    m_focused = false;
    applyTabStops(false);
    emit exited();
    if (m_exitCheck) {
        // Checked once the focus has settled: a message box must not open inside
        // the focus change itself.
        QTimer::singleShot(0, this, [this] { runCheck(true); });
    }
}

void TFenmorExDateEdit::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    FocusPart(dpFirst);
}

void TFenmorExDateEdit::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        ApplyColors();
    else if (e->type() == QEvent::FontChange)
        ArrangeParts(false);
}

// Handles the events of all parts in one place. Returning true swallows a key; anything else goes
// on to the part itself.
bool TFenmorExDateEdit::eventFilter(QObject* o, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(o);
    const bool isBox = o == m_gengoBox || o == m_ampmBox;
    if (!w || (!isBox && partIndexOf(o) < 0))
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::FocusIn:
        partEnter(w);
        break;
    case QEvent::FocusOut: {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Active, QPalette::Base, isEnabled() ? m_color : m_disableColor);
        pal.setColor(QPalette::Active, QPalette::Button, isEnabled() ? m_color : m_disableColor);
        w->setPalette(pal);
        break;
    }
    case QEvent::MouseButtonRelease:
        // The boxes report clicked through their activated signal instead, so only the number
        // fields do so here.
        if (!isBox)
            emit clicked(w);
        break;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // Sent before the key is handled, so receivers also see keys that are swallowed
        // afterwards.
        emit keyDown(w, k);
        // The keypad flag is removed so that a keypad Down counts as a plain key.
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // An open list is closed before the focus moves away from its box.
            if (auto* box = qobject_cast<QComboBox*>(w))
                box->hidePopup();
            if (m_enterNext) {
                // Shift+Enter goes back to the previous field.
                NextDlgCtl(w, mods & Qt::ShiftModifier);
                return true;
            }
            return false;  // the dialog's default button takes it
        case Qt::Key_Down:
            if (auto* box = qobject_cast<QComboBox*>(w); box && m_dropDownKey && mods == Qt::NoModifier) {
                if (!box->view()->isVisible())
                    box->showPopup();
                return true;
            }
            break;
        case Qt::Key_Delete:
            if (auto* box = qobject_cast<QComboBox*>(w)) {
                // Delete takes back a choice in a box, and the key is swallowed even when nothing
                // was selected.
                if (box->currentIndex() >= 0)
                    box->setCurrentIndex(-1);  // emits changed
                return true;
            }
            break;
        default:
            break;
        }
        const QString text = k->text();
        // Shortcuts such as Ctrl+C carry a control character or no text, so they skip this block
        // and still reach the field.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            emit keyPress(w, k);
            // Number fields take digits only; the boxes take no typed characters.
            if (isBox)
                return true;
            for (QChar c : text)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}
