/*
 * Holds the communication form's dialogs: a password box for deleting data or releasing a mark,
 * non-modal lists that show the steps of a transfer, and a yes/no box shown before a relay folder
 * is overwritten. TTusinWaitBinder connects the lists to the form: it hooks into the form's
 * OnStep, passes the steps to the UI thread, opens the fitting window when its first step arrives
 * and restores the earlier handler when it is destroyed. The password box is run through
 * fnShowTusinPasswordBox, which switches to the UI thread as well.
 */
#include "communication/z5TusinDialogs.h"

#include "communication/TusinLog.h"
#include "communication/z5DataTusin.h"

#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "ui/xBackgroundWork.h"
#include "ui/xEdit.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both the default text of the check box and the value by which fnTusinPasCheck recognises a
// delete, so the two uses have to stay the same string.
const QString kDeleteCheck = QStringLiteral("削除処理を実行します");

int scaled(const QWidget* w, int value)
{
    return fnScaleDPI(value, w->logicalDpiX(), 96);
}

// Sets three palette roles because labels and check boxes do not draw their text with the same
// one; this way one helper serves both.
void setColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

} // namespace

// --- Password box ---------------------------------------------------------------------

QString fnTusinPasCheck(bool ticked, const QString& typed, const QString& expected, const QString& checkText)
{
    // The tick is tested before the password, so an unticked box gets its own message whatever was
    // typed. Any check text other than kDeleteCheck is taken as a release, so a caller deleting
    // data must pass exactly that text. An empty result means confirmed.
    if (!ticked)
        return checkText != kDeleteCheck ? QStringLiteral("「解除処理を実行します」をチェックしてください。")
                                         : QStringLiteral("「削除処理を実行します」をチェックしてください。");
    if (typed != expected)
        return QStringLiteral("パスワードが違います。");
    return {};
}

// Tests code ranges instead of QChar's letter and digit classes, which would also let in
// full-width forms such as "Ａ" or Japanese letters.
bool fnTusinPasKeyAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

TfmTusinSettiPas::TfmTusinSettiPas(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fmTusinSettiPas"));
    setWindowTitle(QStringLiteral("削除"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    auto* top = new QVBoxLayout(this);
    CheckBox1 = new QCheckBox(kDeleteCheck, this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    top->addWidget(CheckBox1);
    auto* row = new QHBoxLayout;
    Label16 = new QLabel(QStringLiteral("パスワード:"), this);
    txtConPasswd = new TxEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setImeMode(imDisable);
    txtConPasswd->setEchoMode(QLineEdit::Password);
    Label3 = new QLabel(QStringLiteral("（英数半角６桁以内）"), this);
    Label1 = new QLabel(QStringLiteral("例： ABC123"), this);
    row->addWidget(Label16);
    row->addWidget(txtConPasswd);
    row->addWidget(Label3);
    row->addWidget(Label1);
    row->addStretch();
    top->addLayout(row);
    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintArea->setPlainText(QStringLiteral("「削除処理を実行します」 にチェックをして、パスワードを入力します。"));
    top->addWidget(HintArea);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("ＯＫ"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // QDialog would otherwise treat its buttons as auto-default, and Enter in the password edit
    // could press one of them.
    btnOK->setAutoDefault(false);
    btnESC = new QPushButton(QStringLiteral("ESC:ｷｬﾝｾﾙ"), this);
    btnESC->setObjectName(QStringLiteral("btnESC"));
    btnESC->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnESC);
    top->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnESC, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The filter sees key presses before the edit does, which is what lets eventFilter drop a
    // character.
    txtConPasswd->installEventFilter(this);
    setFixedSize(scaled(this, 452), scaled(this, 242));
}

// The check text also decides which reminder an unticked box gives, since btnOKClick hands it back
// to fnTusinPasCheck.
void TfmTusinSettiPas::SetTexts(const QString& caption, const QString& checkText, const QString& hint)
{
    setWindowTitle(caption);
    CheckBox1->setText(checkText);
    HintArea->setPlainText(hint);
}

void TfmTusinSettiPas::SetExpected(const QString& password)
{
    FExpected = password;
}

// Works on the password edit alone and passes on whatever it does not swallow. Key presses are
// filtered one by one; pasted text does not come through that way, so it is looked at when the
// focus leaves.
bool TfmTusinSettiPas::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtConPasswd) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const QString text = k->text();
            // Control keys (Enter, Backspace, Ctrl+C, Ctrl+V, moving) go to the
            // edit; of the typed characters only letters and digits do.
            const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(k->modifiers() & Qt::ControlModifier);
            if (typed && !fnTusinPasKeyAllowed(text.at(0)))
                return true;
        } else if (e->type() == QEvent::FocusOut && !FChecking) {
            // A pasted blank is caught when the edit is left.
            const QString t = txtConPasswd->text();
            // 0x3000 is the full-width space of Japanese text, which looks blank but differs from
            // the ASCII one.
            if (t.contains(QLatin1Char(' ')) || t.contains(QChar(0x3000))) {
                // The message box and the setFocus after it move the focus again. The flag keeps a
                // focus loss during that time from opening a second message.
                FChecking = true;
                fnMessageDlg(QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。"),
                             mtInformation, mbYes);
                txtConPasswd->setFocus();
                FChecking = false;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// The dialog closes as accepted when the check returns no message; otherwise it stays open for
// another try. The focus goes to the password if the tick is there, since then the password was
// what failed.
void TfmTusinSettiPas::btnOKClick()
{
    const QString message = fnTusinPasCheck(CheckBox1->isChecked(), txtConPasswd->text(), FExpected, CheckBox1->text());
    if (!message.isEmpty()) {
        fnMessageDlg(message, mtInformation, mbYes);
        if (CheckBox1->isChecked())
            txtConPasswd->setFocus();
        return;
    }
    done(QDialog::Accepted);
}

bool fnShowTusinPasswordBox(QWidget* owner, const QString& caption, const QString& checkText, const QString& hint,
                            const QString& expected)
{
    // Without an application object no dialog can be shown, and the question counts as not
    // confirmed.
    if (!qApp)
        return false;
    bool confirmed = false;
    // The lambda writes `confirmed` and reads the arguments by reference, so this relies on
    // fnRunOnUiThread returning after the box has been answered. A call that merely queued the
    // work would break it.
    fnRunOnUiThread([&] {
        TfmTusinSettiPas box(owner);
        box.SetTexts(caption, checkText, hint);
        box.SetExpected(expected);
        confirmed = box.exec() == QDialog::Accepted;
    });
    return confirmed;
}

// --- Step lists --------------------------------------------------------------------------

TfmWaitMess::TfmWaitMess(QWidget* owner)
    : TfmWaitMess(owner,
                  {QStringLiteral("送信用データ保存"), QStringLiteral("送信用データ圧縮"), QStringLiteral("送信用データ暗号化"),
                   QStringLiteral("中継サーバーへデータ送信"), QStringLiteral("経営Corvik（クラウド）へデータ送信")},
                  QStringLiteral("fmWaitMess"))
{
    // Index 4 exists because five captions were passed above. An explicitly hidden child stays
    // hidden when its dialog is shown.
    FLines[4]->setVisible(false);
}

TfmWaitMess::TfmWaitMess(QWidget* owner, const QStringList& captions, const QString& objectName) : QDialog(owner)
{
    setObjectName(objectName);
    build(captions);
}

void TfmWaitMess::build(const QStringList& captions)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Non-modal, and opened with show() by the binder, so the caller's work goes on while the list
    // is visible.
    setModal(false);
    auto* top = new QHBoxLayout(this);
    // The busy indicator in place of the animation.
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("Animate1"));
    // A range of 0 to 0 makes QProgressBar show movement instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(scaled(this, 32), scaled(this, 32));
    top->addWidget(busy, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    // Captions after the fifth are dropped. FCount then bounds Line, so slots that were not filled
    // are not handed out.
    FCount = static_cast<int32_t>(std::min<qsizetype>(captions.size(), 5));
    for (int32_t i = 0; i < FCount; ++i) {
        auto* c = new QCheckBox(captions.at(i), this);
        c->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // Together with the missing focus policy this keeps clicks and tabbing from changing the
        // ticks, which report progress and are not choices.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        c->setChecked(i == 0);
        FLines[static_cast<size_t>(i)] = c;
        lines->addWidget(c);
    }
    lines->addStretch();
    top->addLayout(lines, 1);
    resize(scaled(this, 435), scaled(this, 194));
}

// Lines are counted from 1 while FLines starts at 0. Numbers outside 1 to FCount give null, which
// SetLine takes as nothing to do.
QCheckBox* TfmWaitMess::Line(int32_t n) const
{
    return n >= 1 && n <= FCount ? FLines[static_cast<size_t>(n - 1)] : nullptr;
}

// State 0 is unticked and black, 1 ticked and blue, 2 ticked and grey; other values are ticked and
// black. Line(1) with state 1 thus becomes the highlighted line, and state 2 greys it.
void TfmWaitMess::SetLine(int32_t n, int32_t state, const QString& caption)
{
    QCheckBox* c = Line(n);
    if (!c)
        return;
    c->setText(caption);
    c->setChecked(state != 0);
    setColour(c, state == 1 ? QColor(Qt::blue) : state == 2 ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black));
    if (state == 1)
        c->setFocus();
    // Paints at once, because the caller may keep the UI thread busy and a queued update would
    // appear late.
    repaint();
}

void TfmWaitMess::SetFollowUp(bool on)
{
    resize(width(), scaled(this, on ? 206 : 194));
}

TfmWaitMess2::TfmWaitMess2(QWidget* owner)
    : TfmWaitMess(owner, {QStringLiteral("クラウドシェア認証チェック")}, QStringLiteral("fmWaitMess2"))
{
}

// --- Compare box -------------------------------------------------------------------------

TfmHikakuMess2::TfmHikakuMess2(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fmHikakuMess2"));
    setWindowTitle(QStringLiteral("確認"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* top = new QVBoxLayout(this);
    auto label = [this, top](const QString& text, const QColor& colour) {
        auto* l = new QLabel(text, this);
        setColour(l, colour);
        top->addWidget(l);
        return l;
    };
    const QColor maroon(0x80, 0, 0);
    Label1 = label(QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。"), Qt::black);
    Label3 = label(QStringLiteral("パスワードが違います。"), Qt::black);
    Label4 = label(QStringLiteral("商号が違います。"), Qt::black);
    // The blue and maroon labels start empty and leave blank rows until they are given a text.
    Label5 = label(QString(), Qt::blue);
    Label6 = label(QString(), maroon);
    Label7 = label(QStringLiteral("会計期間が違います。"), Qt::black);
    Label8 = label(QString(), Qt::blue);
    Label9 = label(QString(), maroon);
    Label2 = label(QStringLiteral("このまま送信して上書きしてもいいですか？"), Qt::black);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("はい"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("いいえ"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The answer is stored before the dialog closes, so it is already in place when exec
        // returns.
        FAnswer = true;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        FAnswer = false;
        reject();
    });
    // A stray Enter answers no: the relay folder is overwritten only by a
    // deliberate はい.
    Button2->setDefault(true);
    Button2->setFocus();
    resize(scaled(this, 456), scaled(this, 190));
}

// --- Binder ---------------------------------------------------------------------------------

TTusinWaitBinder::TTusinWaitBinder(TfmDataTusin& form, QWidget* owner) : FForm(form), FOwner(owner)
{
    FKeep = form.OnStep;
    form.OnStep = [this](int32_t step, int32_t state, const QString& caption) {
        if (FKeep)
            FKeep(step, state, caption);
        if (!qApp)
            return;
        // From a worker the window is updated on the UI thread, in order.
        fnRunOnUiThread([this, step, state, caption] { show(step, state, caption); });
    };
}

TTusinWaitBinder::~TTusinWaitBinder()
{
    // The handler holds a pointer to this binder, so it is taken out of the form before anything
    // else goes. This deletes widgets and therefore belongs on the UI thread.
    FForm.OnStep = FKeep;
    // The windows are children of the owner and may have gone with it. The guarded pointers are
    // then null, and deleting null does nothing.
    delete FSteps.data();
    delete FAuth.data();
}

// Step 0 belongs to the authentication list, steps from 1 to the transfer list. For example, step
// 0 with state 1 opens the first window with its line in blue; a following step 1 hides it and
// opens the second. Each window is created on demand, so a transfer without authentication shows
// just its own steps.
void TTusinWaitBinder::show(int32_t step, int32_t state, const QString& caption)
{
    if (step == 0) {
        if (!FAuth) {
            FAuth = new TfmWaitMess2(FOwner);
            FAuth->show();
        }
        FAuth->SetLine(1, state, caption);
        return;
    }
    if (!FSteps) {
        // The authentication list gives way to the transfer's steps.
        if (FAuth)
            FAuth->hide();
        FSteps = new TfmWaitMess(FOwner);
        FSteps->show();
    }
    FSteps->SetLine(step, state, caption);
}
