#pragma once
// Shared pieces of the system's input controls: the key-style set that moves the
// focus between fields, the automatic focus rules of the numeric edit, the byte
// length and decimal round-down used by the edits, the kana mapping of captured
// readings, and the focus move to the next or previous field of a dialog.

#include <QColor>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

class QWidget;
class QKeyEvent;

// Keys that move the focus between the fields of a dialog (one set for every control).
enum TKeyStyle : std::uint8_t { ksEnter, ksLeft, ksUp, ksRight, ksDown };

template <typename E, std::uint8_t Mask>
class TSmallSet {
public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<E> list)
    {
        for (E e : list)
            m_bits |= bit(e);
    }
    static constexpr TSmallSet fromBits(std::uint8_t bits)
    {
        TSmallSet s;
        s.m_bits = static_cast<std::uint8_t>(bits & Mask);
        return s;
    }
    constexpr bool contains(E e) const { return (m_bits & bit(e)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr std::uint8_t bits() const { return m_bits; }
    constexpr TSmallSet& include(E e) { m_bits |= bit(e); return *this; }
    constexpr TSmallSet& exclude(E e) { m_bits &= static_cast<std::uint8_t>(~bit(e)); return *this; }
    constexpr bool operator==(const TSmallSet&) const = default;

private:
    static constexpr std::uint8_t bit(E e) { return static_cast<std::uint8_t>(1u << e); }
    std::uint8_t m_bits = 0;
};

using TKeyStyles = TSmallSet<TKeyStyle, 0x1F>;

// Automatic focus rules of the numeric edit and what fired at the last key.
enum TAutoNextCtl : std::uint8_t { acMaxLength, acTabKey, acDownKey, acSendEnter };
using TAutoNextCtls = TSmallSet<TAutoNextCtl, 0x0F>;

// Horizontal text alignment of an edit.
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// Input-method modes of a control, in the platform's order. On Linux only
// imDisable and imClose have an effect: they switch the input method off for the
// control; the conversion modes cannot be chosen through the Linux input methods.
enum TImeMode : std::uint8_t {
    imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata,
    imChinese, imSHanguel, imHanguel
};
void fnApplyImeMode(QWidget* w, TImeMode mode);
bool fnImeDisabled(TImeMode mode);

// The key a key event means for focus navigation; returns false for other keys.
// Only events without Shift, Ctrl, Alt (or Meta) qualify for the arrows.
bool fnNavigationKey(const QKeyEvent* e, TKeyStyle& style);
// Moves the keyboard focus to the next (previous = false) or previous field of the
// window holding w, as Tab and Shift+Tab do. Nothing happens for a widget without
// a parent window. Returns whether the focus moved.
bool NextDlgCtl(QWidget* w, bool previous);

// Length of a text in the ANSI code page (CP932): a double-byte character counts 2.
int32_t AnsiByteLength(QStringView s);
// base ** exponent; 0 when the base is 0. Integral exponents of 10 are exact.
long double PowerValue(long double exponent, long double base);
// Cuts a value to (digits - 1) decimals, towards zero on both signs. A tiny excess
// left by binary arithmetic (2.9999999 with one decimal) is absorbed first.
long double FloorDigits(int16_t digits, long double value);

// Reading of kana text as the readings are kept: hiragana become katakana.
QString fnToKatakana(const QString& s);
// Full-width katakana, letters, digits and signs become their half-width forms;
// a voiced or semi-voiced katakana becomes its base and the separate mark.
QString fnToHankaku(const QString& s);
// True when every character is kana, a prolonged sound or sound mark, or a blank.
bool fnIsKanaText(QStringView s);

// Colour of the platform's 0x00BBGGRR form.
QColor fnTColorToQColor(std::int32_t c);

// Property routines of the masked date edit (TFenmorDateEdit). The era dates come
// from the system's era table (GengoTable).
class TFenmorDateEdit;
struct TWarekiRec;
struct TGengoRec;
void SetWindowOption(TFenmorDateEdit* edit, std::uint8_t option);
void SetKeepFlag(TFenmorDateEdit* edit, std::uint8_t flag);
// Focus part 0 year, 1 month, 2 day, fitted to the style's parts.
void SetFocusPart(TFenmorDateEdit* edit, std::uint8_t part);
// Returns the era display; when on, limits the span and stores the era dates of
// the start and end dates.
bool CheckWarekiSpan(TFenmorDateEdit* edit);
void RefreshDateText(TFenmorDateEdit* edit);
void SetWarekiMode(TFenmorDateEdit* edit, bool on);
void SetUseGengoTable(TFenmorDateEdit* edit, bool on);
void AssignGengoTable(TFenmorDateEdit* edit, const QList<TGengoRec>& table);
void SetStartDate(TFenmorDateEdit* edit, double date);
void SetEndDate(TFenmorDateEdit* edit, double date);
// Only the year/month/day (0) and month/day (3) styles are taken; false for others,
// which keep the current style.
bool SetDateStyle(TFenmorDateEdit* edit, std::uint8_t style);
void ApplyDateStyle(TFenmorDateEdit* edit, bool twoDigit);
void DateToWarekiRec(TFenmorDateEdit* edit, TWarekiRec& rec, double date);
