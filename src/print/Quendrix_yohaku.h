#pragma once
// The margin and spacing dialog of the preview (Tfmyohaku) and the print
// library's edit control (TEditQdr) with its key filter.

#include "platform/core/Currency.h"
#include "print/QuendrixKana.h"

#include <QDialog>
#include <QLineEdit>

class QGroupBox;
class QSpinBox;
class QToolButton;

enum TKeyStyle { ksEnter = 1, ksLeft = 2, ksUp = 4, ksRight = 8, ksDown = 16 };
enum TCursorPoss { cpAllSel, cpLeft, cpRight };

// The key filter: the character to keep, or QChar() to drop it. Modes: 0 digits,
// 1 digits and backspace, 2 unsigned decimal, 3 signed integer, 4 signed decimal.
QChar QdrKeyFilter(const QString& text, QChar c, int mode, bool wholeSelected);

class TEditQdr : public QLineEdit {
public:
    explicit TEditQdr(QWidget* parent = nullptr);

    int KeyStyles = ksEnter | ksUp;
    TCursorPoss CursorPos = cpAllSel;
    int FilterMode = -1;   // -1: no key filter
    // The most characters the user may type into the field (0: no limit). Texts
    // the program sets are shown whole, as a step button's "-100".
    int MaxChars = 0;

    long long Long() const;
    void SetLong(long long v);
    // The amount of the text (0 when it is none); writing 0 leaves the text.
    Currency Curr() const;
    void SetCurr(Currency v);

    // With KanaSw on, the reading typed or composed since the field was
    // entered is collected; kana() gives it in half-width katakana (at most
    // 1024 characters). Writing an empty reading is ignored.
    bool KanaSw = false;
    QString kana();
    void SetKana(const QString& s);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool event(QEvent* e) override;

private:
    // True when inserting s in place of the selection keeps within MaxChars.
    bool fitsTyped(const QString& s) const;
    TQdrKanaCapture m_capture;
};

// The up and down step buttons tied to a field: each press moves the field's
// number (a text that is no number counts as 0) by the increment, held within
// Min..Max, and shows the result in the field.
class TQdrUpDown : public QWidget {
public:
    TQdrUpDown(TEditQdr* buddy, int min, int max, int increment, QWidget* parent = nullptr);

    int Position() const;
    // Shows v, held within Min..Max, in the field.
    void SetPosition(int v);
    void StepUp();
    void StepDown();

    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

private:
    TEditQdr* m_buddy;
    int m_min, m_max, m_increment;
};

class Tfmyohaku : public QDialog {
public:
    explicit Tfmyohaku(QWidget* parent = nullptr);

    void SetTOPMargin(int v);
    void SetLEFTMargin(int v);
    void SetTATEHOSEI(int v);
    void SetYOKOHOSEI(int v);
    void SetSpacingVisible(bool on);

    int FLEFTMargin = 0, FTOPMargin = 0;
    int FVRATIO = 1000, FHRATIO = 1000;

    TEditQdr* ED_TOP = nullptr;
    TEditQdr* ED_LEFT = nullptr;
    TEditQdr* ED_ROW = nullptr;
    TEditQdr* ED_COL = nullptr;
    TQdrUpDown* UpDown1 = nullptr;   // left margin
    TQdrUpDown* UpDown2 = nullptr;   // top margin
    TQdrUpDown* UpDown3 = nullptr;   // vertical spacing
    TQdrUpDown* UpDown4 = nullptr;   // horizontal spacing
    QGroupBox* SpacingGroup = nullptr;

    // Clamps a field when it is left (margins -100..100, spacing -50..50).
    void FieldExit(TEditQdr* ed);
    void Button1Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int m_top = 0, m_left = 0, m_tate = 0, m_yoko = 0;
};
