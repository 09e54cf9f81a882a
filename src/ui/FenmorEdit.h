#pragma once
// The edit for amounts and codes: by its edit style it admits only digits (and a
// decimal point and a minus sign), shows the value with thousands separators while
// typing, cuts it to the decimals of its output format, keeps it inside a minimum
// and a maximum, lets one key type "00" or "000", limits its length in CP932 bytes,
// captures the kana reading typed through the input method, and can move the focus
// on by itself when the field is full.

#include "ui/FenmorEditLib.h"
#include "ui/xEdit.h"

#include "platform/core/Currency.h"

#include <QLineEdit>

#include <optional>

enum TEditStyle : std::uint8_t { esNone, esNumeric, esFloat, esNumericMinus, esFloatMinus };
enum TKanaMode : std::uint8_t { kmNone, kmZenkaku, kmHankaku };
enum TZeroKey : std::uint8_t { zkNone, zkDot, zkPlus, zkMinus, zkAsterisk, zkSlash };

// Rules of the edit, free of the window.
bool fnIsNumericStyle(TEditStyle s);
bool fnIsFloatStyle(TEditStyle s);
bool fnIsMinusStyle(TEditStyle s);
// Whether a typed character belongs to the style's class (control keys included).
bool fnStyleAccepts(TEditStyle s, QChar c);
QChar fnZeroKeyChar(TZeroKey k);
// The number of a text without its separators; 0 when it is none.
double fnFenmorNumber(const QString& text);
// Number of decimals an output format shows ("#,##0.00" -> 2).
int fnFormatDecimals(const QString& format);
// Delphi-style FormatFloat for the formats of the edits: "0" and "#" digits, a ","
// anywhere in the integer part for thousands separators, "." with "0"/"#" decimals.
QString fnFormatFloat(const QString& format, double value);
// The display text: the number cut (towards zero) to the format's decimals and
// formatted. An empty text stays empty when allowBlank.
QString fnFenmorDisplay(const QString& text, const QString& format, bool allowBlank);
// Limits: both 0 means none; a maximum of 0 with a positive minimum means no maximum.
bool fnClampNumeric(double value, double min, double max, double& clamped);
// The most whole-number digits a numeric style takes: every figure up to it is an
// exact amount of the money type (and an exact double), so it is shown and read back
// as it was typed.
constexpr int kFenmorMaxDigits = 14;
// Formats an exact amount: the format's decimals rounded half away from zero.
QString fnFormatFloat(const QString& format, Currency value);
// Whether a text (separators allowed) is a figure the style can hold while typing:
// a sign only in a minus style and only in front, a point only in a float style,
// at most kFenmorMaxDigits whole digits. An empty text and a lone "-" fit.
bool fnFenmorFigureFits(const QString& text, TEditStyle style);
// A pasted or composed text read as one figure for the style: blanks around it
// trimmed, full-width digits and signs taken as their ASCII forms, separators only
// where they group thousands, decimals only in a float style (a whole-number style
// takes ".00" and drops it). Plain form ("-1234.5"), or nothing when the text is not
// one figure of the style.
std::optional<QString> fnFenmorPastedFigure(const QString& pasted, TEditStyle style);

class TFenmorEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFenmorEdit(QWidget* parent = nullptr);

    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment a);
    TAutoNextCtls AutoNextCtls() const { return m_autoNext; }
    void setAutoNextCtls(TAutoNextCtls s) { m_autoNext = TAutoNextCtls::fromBits(s.bits()); }
    TAutoNextCtls AutoNextCtls_Result() const { return m_autoResult; }
    void ClearAutoNextCtls_Result() { m_autoResult = {}; }
    TEditStyle EditStyle() const { return m_style; }
    void setEditStyle(TEditStyle s) { m_style = s; }
    QString Kana() const { return m_capture.reading(); }
    void setKana(const QString& s) { m_capture.setReading(s); }
    TKanaMode KanaMode() const { return m_kanaMode; }
    void setKanaMode(TKanaMode m) { m_kanaMode = m; }
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles s) { m_keyStyles = TKeyStyles::fromBits(s.bits()); }
    bool KillPaste() const { return m_killPaste; }
    void setKillPaste(bool on) { m_killPaste = on; }
    TImeMode ImeMode() const { return m_imeMode; }
    void setImeMode(TImeMode m);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    QString OldText;
    QString OutputFormat() const { return m_outputFormat; }
    void setOutputFormat(const QString& f) { m_outputFormat = f; }
    bool Comma() const { return m_comma; }
    void setComma(bool on) { m_comma = on; }
    TZeroKey Zero2Key() const { return m_zero2; }
    void setZero2Key(TZeroKey k) { m_zero2 = k; }
    TZeroKey Zero3Key() const { return m_zero3; }
    void setZero3Key(TZeroKey k) { m_zero3 = k; }
    bool ImeOnFlg() const { return m_imeOn; }
    bool AllowBlank() const { return m_allowBlank; }
    void setAllowBlank(bool on) { m_allowBlank = on; }
    bool EnterKeyNoBeep() const { return m_enterNoBeep; }
    void setEnterKeyNoBeep(bool on) { m_enterNoBeep = on; }
    int32_t MaxLengthB() const { return m_maxLengthB; }
    void setMaxLengthB(int32_t bytes);
    // The character limit (0: none); separators shown do not use it up.
    int32_t MaxLengthC() const { return m_maxLength; }
    void setMaxLengthC(int32_t n);
    double NumericValue() const;
    double NumericMax() const { return m_max; }
    void setNumericMax(double v) { m_max = v; }
    double NumericMin() const { return m_min; }
    void setNumericMin(double v) { m_min = v; }

    // Formats the display as on leaving the field.
    void FormatDisplay();

signals:
    void imeStatusChange();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void onChanged();
    bool moveFocus(bool previous);
    bool handleNavigation(QKeyEvent* e);
    bool handleCharacter(QKeyEvent* e, const QString& typed);
    void insertText(const QString& s);
    int plainLength(const QString& s) const;
    // What the limits count: the plain length, with the decimals' trailing zeros
    // and a point nothing follows left out in a float style (the edit adds them).
    int countedLength(const QString& s) const;
    // A paste or a composition: one figure taken whole, or refused whole.
    void insertValue(const QString& s);
    void putEdited(const QString& next, int caret, int lim);
    int limit() const;
    void pasteFiltered(QClipboard::Mode mode);

    TAlignment m_alignment = taLeftJustify;
    TAutoNextCtls m_autoNext;
    TAutoNextCtls m_autoResult;
    TEditStyle m_style = esNone;
    TKanaMode m_kanaMode = kmNone;
    TKeyStyles m_keyStyles{ksEnter};
    bool m_killPaste = false;
    TImeMode m_imeMode = imDontCare;
    bool m_transparent = false;
    QString m_outputFormat;
    bool m_comma = false;
    bool m_commaRefresh = false;
    TZeroKey m_zero2 = zkNone;
    TZeroKey m_zero3 = zkNone;
    bool m_imeOn = false;
    bool m_allowBlank = false;
    bool m_enterNoBeep = false;
    int32_t m_maxLengthB = 0;
    int32_t m_maxLength = 0;
    double m_max = 0;
    double m_min = 0;
    bool m_inChange = false;
    TKanaCapture m_capture;
};
