/*
 * Builds one fixed-size dialog that holds the fields of all input types and shows one panel at a
 * time. The properties are the caller's side: SetPrepare copies them into the controls, and an
 * accepted OK writes the entry back to InputText or the two dates. For the text field a key filter
 * drops refused keys, the change handler cuts refused characters out of inserted text, and OK
 * tests the whole text again. All three read the current input type, where 0 turns filtering off.
 */
#include "ui/z5InputDlg.h"

#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "ui/FenmorEdit.h"
#include "ui/FenmorExDateEdit.h"
#include "ui/xCheckBox.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <utility>

namespace {

constexpr int kClientWidth = 427;
constexpr int kClientHeight = 251;
// The bottom panel takes 128 of the 251 pixels, which leaves 251 - 128 = 123 for the panel with
// the message and the input field.
constexpr int kBottomHeight = 128;

const QString kRefused = QStringLiteral("\"*,/:;<>?\\|");

// Trims blanks and control characters (everything up to the space) at both ends.
QString trimControls(const QString& s)
{
    // The two ends move towards each other and stop when they meet, so a text of blanks alone
    // gives an empty string. For a space, a tab, "12" and a space, b stops at 2 and e at 4, and
    // mid(2, 2) is "12".
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// The character a key event types, as the platform's character message gives it:
// Ctrl with a letter types the control character of that letter; keys that type
// nothing (arrows, Home, function keys, Tab, Esc) give a null character.
QChar typedChar(const QKeyEvent* e)
{
    // These keys are sorted out first because their events can carry a text such as a tab or
    // escape character, which the filter would then refuse, and Tab could no longer leave the
    // field.
    const int key = e->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape)
        return QChar();
    const auto mods = e->modifiers();
    // Ctrl+V gives 86 - 65 + 1 = 22. Ctrl together with Alt is left out, because AltGr can be
    // reported as that pair and types a real character.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(static_cast<char16_t>(key - Qt::Key_A + 1));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QChar(13);
    if (key == Qt::Key_Backspace)
        return QChar(8);
    const QString t = e->text();
    // Only the first character of the event is judged; if an event brings more, txtInputChanged
    // filters the rest.
    return t.isEmpty() ? QChar() : t.at(0);
}

// Kept as a dynamic property, so any kind of widget can carry a hint without a member for it.
void setHint(QWidget* w, const QString& hint)
{
    w->setProperty("Hint", hint);
}

} // namespace

// Judges keys, not text, so it must let through editing keys that never become part of the field.
// Type 40 refuses only the listed characters, so backspace and control characters such as Ctrl+V
// pass there without a case of their own.
bool fnInputDlgKeyAccepted(int inputType, QChar c)
{
    if (c.unicode() == 13)
        return true;
    switch (inputType) {
    case 10: return c.unicode() == 8 || c == QLatin1Char('-') || c == QLatin1Char('.') || isDigit(c);
    case 20: return c.unicode() == 8 || isLetter(c);
    case 30: return c.unicode() == 8 || isDigit(c) || isLetter(c);
    case 40: return !kRefused.contains(c);
    default: return true;
    }
}

// Same sets as for keys but without Enter and backspace, which have no place in the text itself.
// Change both functions together, or a key could be accepted and its character removed again at
// once.
bool fnInputDlgTextCharAccepted(int inputType, QChar c)
{
    switch (inputType) {
    case 10: return c == QLatin1Char('-') || c == QLatin1Char('.') || isDigit(c);
    case 20: return isLetter(c);
    case 30: return isDigit(c) || isLetter(c);
    case 40: return !kRefused.contains(c);
    default: return true;
    }
}

QString fnInputDlgFilterText(int inputType, const QString& text)
{
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        if (fnInputDlgTextCharAccepted(inputType, c))
            r.append(c);
    }
    return r;
}

// Each break closes the line that began at start, so two breaks in a row give an empty line. "a",
// CR LF, "b", LF, LF, "c", LF gives "a", "b", "" and "c".
QStringList fnInputDlgSplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Adds a last line that has no break after it; after a final break start equals n and nothing
    // is added.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// ---------------------------------------------------------------------------

// Discards the typed characters the filter of InputType refuses.
class TInputDlgBox::KeyFilter : public QObject {
public:
    // Owned by the dialog through the QObject parent, so m_box stays valid as long as the filter
    // lives.
    explicit KeyFilter(TInputDlgBox* box) : QObject(box), m_box(box) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The type is read at each key, so SetInputType takes effect without preparing the dialog
        // again.
        if (e->type() != QEvent::KeyPress || m_box->m_inputType == 0)
            return false;
        const QChar c = typedChar(static_cast<QKeyEvent*>(e));
        if (c.isNull())
            return false;
        // True swallows the key press, so a refused character never reaches the edit field.
        return !fnInputDlgKeyAccepted(m_box->m_inputType, c);
    }

private:
    TInputDlgBox* m_box;
};

// Creates every control once, whatever ProcType will be, and leaves the text panel visible.
// Values, hints and limits that depend on the properties come later from SetDisplay, because the
// caller sets them after construction.
TInputDlgBox::TInputDlgBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("InputDlgBox"));
    setWindowTitle(QString());
    // Shown above the other windows while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Closing only hides the dialog: its caller reads the result and frees it.
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("pnlClient"));
    client->setGeometry(0, 0, kClientWidth, kClientHeight - kBottomHeight);

    m_lblMain = new QLabel(client);
    m_lblMain->setObjectName(QStringLiteral("lblMain"));
    m_lblMain->setWordWrap(true);
    m_lblMain->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblMain->setGeometry(17, 16, 393, 49);

    m_pnlText = new QWidget(client);
    m_pnlText->setObjectName(QStringLiteral("pnlText"));
    m_pnlText->setGeometry(24, 72, 385, 33);
    m_txtInput = new TxEdit(m_pnlText);
    m_txtInput->setObjectName(QStringLiteral("txtInput"));
    m_txtInput->setKeyStyles({ksEnter});
    m_txtInput->setGeometry(0, 5, 250, 24);
    m_txtInput->installEventFilter(new KeyFilter(this));
    m_btnFuseji = new TxCheckBox(QStringLiteral("伏字にせず入力"), m_pnlText);
    m_btnFuseji->setObjectName(QStringLiteral("btnFuseji"));
    m_btnFuseji->setKeyStyles({ksEnter});
    // Takes the focus by mouse only, so Tab goes from the password field past this box.
    m_btnFuseji->setFocusPolicy(Qt::ClickFocus);
    m_btnFuseji->setGeometry(258, 5, 127, 24);

    m_pnlCombo = new QWidget(client);
    m_pnlCombo->setObjectName(QStringLiteral("pnlCombo"));
    m_pnlCombo->setGeometry(24, 72, 385, 33);
    m_cmbInput = new TxComboBox(m_pnlCombo);
    m_cmbInput->setObjectName(QStringLiteral("cmbInput"));
    m_cmbInput->setMaxVisibleItems(16);
    m_cmbInput->setKeyTerm(QStringLiteral(":"));
    m_cmbInput->setStyle(csDropDown);
    m_cmbInput->setGeometry(0, 5, 265, 24);

    m_pnlKingaku = new QWidget(client);
    m_pnlKingaku->setObjectName(QStringLiteral("pnlKingaku"));
    m_pnlKingaku->setGeometry(24, 72, 385, 33);
    m_txtKingaku = new TFenmorEdit(m_pnlKingaku);
    m_txtKingaku->setObjectName(QStringLiteral("txtKingaku"));
    m_txtKingaku->setAlignment(taRightJustify);
    m_txtKingaku->setImeMode(imDisable);
    m_txtKingaku->setEditStyle(esNumericMinus);
    m_txtKingaku->setKeyStyles({ksEnter, ksUp});
    m_txtKingaku->setOutputFormat(QStringLiteral("#,##0"));
    m_txtKingaku->setComma(true);
    m_txtKingaku->setZero3Key(zkDot);
    m_txtKingaku->setAutoNextCtls({});
    m_txtKingaku->setMaxLengthC(11);
    m_txtKingaku->setText(QStringLiteral("0"));
    m_txtKingaku->setGeometry(0, 5, 120, 24);
    m_lblKingakuTani = new QLabel(QStringLiteral("円"), m_pnlKingaku);
    m_lblKingakuTani->setObjectName(QStringLiteral("lblKingakuTani"));
    m_lblKingakuTani->setGeometry(126, 5, 60, 24);

    m_pnlDate = new QWidget(client);
    m_pnlDate->setObjectName(QStringLiteral("pnlDate"));
    m_pnlDate->setGeometry(24, 64, 385, 56);
    // Builds one date row; the two differ only in caption, object name and top. Rows of 26 pixels
    // at 1 and 29 end at 27 and 55, inside the panel height of 56.
    auto makeDate = [this](const QString& caption, const QString& name, int top) {
        auto* l = new QLabel(caption, m_pnlDate);
        l->setGeometry(0, top, 36, 26);
        auto* d = new TFenmorExDateEdit(m_pnlDate);
        d->setObjectName(name);
        d->setEditStyle(desYearMonthDay);
        d->setEditGengo(true);
        d->setYeardigit(yddigit4);
        d->setCanEmpty(true);
        d->setEnterNext(true);
        d->setLabelText(1, QStringLiteral("年"));
        d->setLabelText(2, QStringLiteral("月"));
        d->setLabelText(3, QStringLiteral("日"));
        d->setDialogCaption(QStringLiteral("日付時刻入力"));
        d->setGeometry(40, top, 217, 26);
        return d;
    };
    m_txtHizuke1 = makeDate(QStringLiteral("(自)"), QStringLiteral("txtHizuke1"), 1);
    m_txtHizuke2 = makeDate(QStringLiteral("(至)"), QStringLiteral("txtHizuke2"), 29);
    m_pnlCombo->hide();
    m_pnlKingaku->hide();
    m_pnlDate->hide();

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setGeometry(0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight);
    auto* panelHint = new QWidget(bottom);
    panelHint->setObjectName(QStringLiteral("PanelHint"));
    panelHint->setGeometry(16, 8, 394, 65);
    // The hint panel takes no input; its text stays fully readable.
    panelHint->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_hintArea = new QPlainTextEdit(panelHint);
    m_hintArea->setObjectName(QStringLiteral("HintArea"));
    m_hintArea->setReadOnly(true);
    m_hintArea->setFocusPolicy(Qt::NoFocus);
    m_hintArea->setGeometry(0, 0, 394, 65);
    m_btnF1 = new TxPlButton(bottom);
    m_btnF1->setObjectName(QStringLiteral("F1"));
    m_btnF1->CaptionA().setCaption(QStringLiteral("F1:ヘルプ"));
    m_btnF1->setGeometry(16, 85, 88, 26);
    m_btnF1->hide();
    m_btnOK = new TxPlButton(bottom);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    m_btnOK->setGeometry(226, 85, 88, 26);
    m_btnCancel = new TxPlButton(bottom);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    // Cancel carries its result itself, as nothing has to be checked. OK is given none here, since
    // btnOKClick decides whether the dialog may close.
    m_btnCancel->setModalResult(mrCancel);
    m_btnCancel->setGeometry(322, 85, 88, 26);
    setFixedSize(kClientWidth, kClientHeight);

    connect(m_btnOK, &TxPlButton::clicked, this, [this] { btnOKClick(); });
    connect(m_btnFuseji, &QCheckBox::clicked, this, [this] { btnFusejiClick(); });
    connect(m_txtInput, &QLineEdit::textChanged, this, [this] { txtInputChanged(); });
    // "*" as the mask character, as the masked fields of the system show it.
    m_txtInput->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    HintObject = m_hintArea;
    Child_OKButton = m_btnOK;
    MainCaptionColor = palette().color(QPalette::WindowText);
    // The era table and the calendar of the settings first, then this dialog's own.
    InitDateEdits();
    // Set last, as the sign that construction ran to its end; showEvent closes the dialog when it
    // is not set.
    InitFlg = true;
}

TInputDlgBox::~TInputDlgBox() = default;

// Changes the unit label only: 1 shows thousands of yen, any other value yen. The amount in the
// field is not converted.
void TInputDlgBox::SetKingakuTani(int value)
{
    m_kingakuTani = value;
    m_lblKingakuTani->setText(value == 1 ? QStringLiteral("千円") : QStringLiteral("円"));
}

// The argument is ignored; the call itself does the work and may be repeated before each exec.
void TInputDlgBox::SetPrepare(bool)
{
    SetDisplay();
    FirstTimeFlg = false;
}

// Copies the properties into the controls of the chosen type. It also runs on a dialog that was
// used before, so each case has to overwrite what an earlier preparation left behind.
void TInputDlgBox::SetDisplay()
{
    setWindowTitle(WindowTitle);
    m_lblMain->setText(MainCaption);
    QPalette pal = m_lblMain->palette();
    pal.setColor(QPalette::WindowText, MainCaptionColor);
    m_lblMain->setPalette(pal);

    // The combo and amount panels go to the place of the text panel. The date panel keeps its own
    // top of 64: with its height of 56 it ends at 120, while from 72 it would reach 128 and be cut
    // off at 123.
    const QPoint place = m_pnlText->pos();
    auto only = [this](QWidget* shown) {
        for (QWidget* p : {m_pnlText, m_pnlCombo, m_pnlKingaku, m_pnlDate})
            p->setVisible(p == shown);
    };
    switch (ProcType) {
    case 2:
        m_pnlCombo->move(place);
        only(m_pnlCombo);
        m_cmbInput->clear();
        m_cmbInput->addItems(m_comboItems);
        // Filling an empty combo box selects its first item, so the selection is cleared before
        // InputText is set; the other order would wipe the text.
        m_cmbInput->setCurrentIndex(-1);
        m_cmbInput->setEditText(InputText);
        setHint(m_cmbInput, InputHint);
        // Zero or less means no limit of the caller's; 32767 is the default maximum of QLineEdit
        // and also lifts a limit set earlier.
        if (m_cmbInput->lineEdit())
            m_cmbInput->lineEdit()->setMaxLength(InputMaxLength > 0 ? InputMaxLength : 32767);
        fnApplyImeMode(m_cmbInput, InputImeMode);
        break;
    case 3:
        m_pnlKingaku->move(place);
        only(m_pnlKingaku);
        m_txtKingaku->setMaxLengthC(InputMaxLength);
        m_txtKingaku->setText(InputText);
        setHint(m_txtKingaku, InputHint);
        m_txtKingaku->setImeMode(imDisable);
        break;
    case 4: {
        only(m_pnlDate);
        const TDateTime mins[2] = {MinDate1, MinDate2};
        const TDateTime maxs[2] = {MaxDate1, MaxDate2};
        const TDateTime dates[2] = {InputDate1, InputDate2};
        TFenmorExDateEdit* edits[2] = {m_txtHizuke1, m_txtHizuke2};
        for (int i = 0; i < 2; ++i) {
            TFenmorExDateEdit* d = edits[i];
            d->setEditGengo(true);
            d->setGengo(rsWareki);
            d->setMinDate(mins[i]);
            d->setMaxDate(maxs[i]);
            (void)d->setDateTime(dates[i]);
            setHint(d, InputHint);
            // The hint area shows the hint of the part that has the focus.
            for (QWidget* part : d->findChildren<QWidget*>())
                setHint(part, InputHint);
        }
        break;
    }
    default:
        only(m_pnlText);
        // Lets the caller's text in unfiltered. The change handler still runs and records it in
        // m_lastText, so that the next edit is compared with this text.
        m_filtering = true;
        m_txtInput->setText(InputText);
        m_filtering = false;
        setHint(m_txtInput, InputHint);
        m_txtInput->setMaxLength(InputMaxLength > 0 ? InputMaxLength : 32767);
        m_txtInput->setImeMode(InputImeMode);
        m_txtInput->setEchoMode(QLineEdit::Normal);
        m_btnFuseji->hide();
        if (ProcType == 1) {
            // A password may not be left empty, so this overrides the caller's InputCheck, and the
            // property stays true afterwards.
            InputCheck = true;
            m_btnFuseji->show();
            // Sets the echo mode from the box as it stands, because a tick from an earlier use is
            // kept.
            btnFusejiClick();
        }
        break;
    }
    setHint(m_btnFuseji, QStringLiteral("パスワードを伏字にせず入力します。|チェックを入れるとパスワードを伏字にしないで入力が行えます。"));
    setHint(m_btnOK, QStringLiteral("内容を確定します。|内容を確定します。"));
    setHint(m_btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
}

void TInputDlgBox::btnFusejiClick()
{
    m_txtInput->setEchoMode(m_btnFuseji->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// Finds the inserted part by taking off what the old and new text share at both ends. With type
// 10, pasting "a3" into "12" after the 1 gives "1a32": prefix 1, suffix 1, inserted "a3", kept
// "3". The field becomes "132" with the cursor at 1 + 1 = 2, right after the kept part.
void TInputDlgBox::txtInputChanged()
{
    // Pasted text (keyboard, menu, middle button) and input-method commits pass
    // through the same filter as typed keys. Only what was inserted is filtered:
    // the text that was there stays as it was (OK checks it).
    const QString text = m_txtInput->text();
    // Recorded before the early return, so the old text is current even after changes that are not
    // filtered.
    const QString before = std::exchange(m_lastText, text);
    if (m_filtering || m_inputType == 0)
        return;
    qsizetype prefix = 0;
    const qsizetype common = std::min(before.size(), text.size());
    while (prefix < common && before.at(prefix) == text.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Limited to what the prefix left over, so no character counts twice: from "11" to "111" the
    // prefix is 2, the suffix must stay 0, and one "1" is inserted.
    while (suffix < common - prefix && before.at(before.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    const QString inserted = text.mid(prefix, text.size() - prefix - suffix);
    const QString kept = fnInputDlgFilterText(m_inputType, inserted);
    if (kept == inserted)
        return;
    // setText sends textChanged again; the flag makes that inner call only record the text.
    m_filtering = true;
    m_txtInput->setText(text.left(prefix) + kept + text.right(suffix));
    m_txtInput->setCursorPosition(static_cast<int>(prefix + kept.size()));
    m_lastText = m_txtInput->text();
    m_filtering = false;
}

// Sets the focus after the message, so the user continues in the field that was refused.
bool TInputDlgBox::refuse(const QString& message, QWidget* focus)
{
    fnMessageDlg(message, mtInformation, mbOK);
    if (focus)
        focus->setFocus();
    return false;
}

// Clears the result first and sets mrOk only at the very end, so every early return leaves the
// dialog open. The result properties are written only once their checks have passed.
void TInputDlgBox::btnOKClick()
{
    setProperty("ModalResult", mrNone);
    switch (ProcType) {
    case 2: {
        const QString text = m_cmbInput->currentText();
        // Trimmed for the test only; the text is stored as typed, with its blanks.
        if (InputCheck && fnTrimSpace(text).isEmpty()) {
            refuse(QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。"), m_cmbInput);
            return;
        }
        InputText = text;
        break;
    }
    case 3:
        // An empty amount counts as "0" instead of being refused, so InputCheck plays no part
        // here.
        if (trimControls(m_txtKingaku->text()).isEmpty())
            m_txtKingaku->setText(QStringLiteral("0"));
        InputText = m_txtKingaku->text();
        break;
    case 4: {
        // A wrong entry has shown its message and focused its part: the dialog stays.
        const std::optional<TDateTime> d1 = m_txtHizuke1->DateTime();
        if (!d1)
            return;
        const std::optional<TDateTime> d2 = m_txtHizuke2->DateTime();
        if (!d2)
            return;
        // Stored only when both entries are good; a wrong second date leaves both properties as
        // they were.
        InputDate1 = *d1;
        InputDate2 = *d2;
        break;
    }
    default: {
        const QString text = m_txtInput->text();
        const QString trimmed = fnTrimSpace(text);
        if (InputCheck && trimmed.isEmpty()) {
            refuse(QStringLiteral("入力してから[OK]ボタンを押して下さい。"), m_txtInput);
            return;
        }
        // The filter is checked again: a text that reached the field by a way the
        // filter did not see (the caller's initial text) is not accepted.
        if (fnInputDlgFilterText(m_inputType, text) != text) {
            refuse(QStringLiteral("入力できない文字が含まれています。"), m_txtInput);
            return;
        }
        // Matches the whole trimmed entry with case: the word "abc" refuses " abc " but lets
        // "abcd" and "ABC" pass.
        if (m_kinsiWords.contains(trimmed, Qt::CaseSensitive)) {
            refuse(KinsiWordsMessage, m_txtInput);
            return;
        }
        InputText = text;
        break;
    }
    }
    setProperty("ModalResult", mrOk);
}

// Runs at each show, so the first field gets the focus again when the dialog is reused.
void TInputDlgBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    if (!InitFlg) {
        fnMessageDlg(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), mtError,
                     mbYes);
        ScheduleClose();
    } else {
        repaint();
        switch (ProcType) {
        case 2: m_cmbInput->setFocus(); break;
        case 3: m_txtKingaku->setFocus(); break;
        case 4: m_txtHizuke1->FocusPart(dpFirst); break;
        default: m_txtInput->setFocus(); break;
        }
    }
    // Qt stacks override cursors, so one call might only uncover another. The loop empties the
    // stack, and a later restore by the caller then does nothing.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
