/*
 * Asks for a data password in a masked modal dialog whose texts, colour and length limit come from
 * a request record, and hands the typed text back in that record. The prompt function is installed
 * as a hook, so the data module can ask without knowing the dialog. The dialog lives for one call
 * on the UI thread and ends with 1 for OK or 2 for cancel.
 */
#include "database/dialogs/DataPasswordPrompt.h"
#include "ui/SDI.h"
#include "ui/xKeyOwner.h"

#include "ui/xBackgroundWork.h"

#include "common/uAccFunction2.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TDataPasswordBox::TDataPasswordBox(const TDataPasswordPromptRec& rec, QWidget* parent)
    : QDialog(parent)
{
    pcSetDialogFrame(this);
    pcWatchKeyPresses();
    setObjectName(QStringLiteral("DataPasswordBox"));
    setWindowTitle(rec.WindowTitle);
    auto* top = new QVBoxLayout(this);
    MainCaption = new QLabel(rec.MainCaption, this);
    if (rec.MainCaptionColor != 0) {
        const TColor c = rec.MainCaptionColor;
        // The red part is in the lowest byte, so 0x0000FF becomes rgb(255,0,0). A colour of 0
        // means the default, so black cannot be asked for explicitly.
        MainCaption->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF));
    }
    top->addWidget(MainCaption);
    txtInput = new TxEdit(this);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->setEchoMode(QLineEdit::Password);
    txtInput->setImeMode(imDisable);
    if (rec.InputMaxLength > 0)
        txtInput->setMaxLength(rec.InputMaxLength);
    // The pattern also matches an empty text, so OK without a password is possible and the caller
    // has to judge it.
    txtInput->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), txtInput));
    txtInput->setText(rec.InputText);
    top->addWidget(txtInput);
    auto* hint = new QLabel(rec.InputHint, this);
    hint->setWordWrap(true);
    top->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new TxPlButton(this);
    btnOk->CaptionA().setCaption(QStringLiteral("OK"));
    btnOk->setModalResult(1);
    btnCancel = new TxPlButton(this);
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(2);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    resize(fnScaleDPI(360, logicalDpiX(), 96), sizeHint().height());
    txtInput->setFocus();
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Takes the release of F12 before the focused child does; returning true keeps it from being
// handled twice.
bool TDataPasswordBox::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F12) {
        keyReleaseEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

QString TDataPasswordBox::InputText() const
{
    return txtInput->text();
}

void TDataPasswordBox::reject()
{
    done(2);
}

void TDataPasswordBox::keyReleaseEvent(QKeyEvent* e)
{
    // The release of a key pressed in another window (a message box closed
    // by it) is not this dialog's.
    if (!fnKeyReleaseIsOwn(this, e)) {
        QDialog::keyReleaseEvent(e);
        return;
    }
    if (e->key() == Qt::Key_F12) {
        e->accept();
        done(1);
        return;
    }
    QDialog::keyReleaseEvent(e);
}

int fnShowDataPasswordPrompt(TDataPasswordPromptRec& rec)
{
    // The data module asks while it connects, which may run on a worker
    // thread: the prompt is always shown on the UI thread.
    int result = 0;
    // The lambda writes to rec and result by reference, so this call must not return before the
    // dialog has closed.
    fnRunOnUiThread([&] {
        TDataPasswordBox box(rec, QApplication::activeWindow());
        result = box.exec();
        // The text is copied back after a cancel as well; the caller must look at the result
        // before using it.
        rec.InputText = box.InputText();
    });
    return result;
}

void pcInstallDataPasswordPrompt()
{
    DataPasswordPromptProc = fnShowDataPasswordPrompt;
}
