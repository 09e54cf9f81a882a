/*
 * Lets the user set or change a password. The caller passes the current password to SetNowPassword
 * before showing the dialog: an empty value selects setting, a filled one changing, and this mode
 * decides which fields are visible, where the focus starts and whether the current password is
 * asked for. The OK button and F12 both lead to btnOkClick, which hands the typed texts to
 * fnUpPasswordCheck and either warns and stays open, or keeps the new password and closes with 1.
 * Rejecting the dialog closes it with 2 and stores nothing.
 */
#include "database/dialogs/z5UpPassword.h"
#include "ui/SDI.h"
#include "ui/xKeyOwner.h"

#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TUpPasswordCheck fnUpPasswordCheck(bool AChange, const QString& ANow, const QString& ATypedNow, const QString& ANew1,
                                   const QString& ANew2)
{
    if (AChange) {
        // Blankness is tested on the trimmed text, while the comparisons below use the texts
        // exactly as typed.
        if (fnTrimSpace(ATypedNow).isEmpty())
            return {QStringLiteral("現在のパスワードが入力されていません。"), 0};
        if (ATypedNow != ANow)
            return {QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。"), 0};
    }
    // Tested before the comparison, so one empty field asks for both to be filled instead of
    // reporting a mismatch.
    if (fnTrimSpace(ANew1).isEmpty() || fnTrimSpace(ANew2).isEmpty())
        return {QStringLiteral("新しいパスワードが入力されていません。両方のボックスに入力して下さい。"), 1};
    if (ANew1 != ANew2)
        return {QStringLiteral("入力されたパスワードは一致しません。"), 1};
    // The default result, with its empty Message, is what btnOkClick takes as accepted.
    return {};
}

TUpPasswordBox::TUpPasswordBox(QWidget* parent)
    : QDialog(parent)
{
    pcSetDialogFrame(this);
    pcWatchKeyPresses();
    setObjectName(QStringLiteral("UpPasswordBox"));
    auto* top = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    top->addWidget(Label1);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    auto edit = [group] {
        auto* e = new TxEdit(group);
        e->setMaxLength(10);
        e->setImeMode(imDisable);
        e->setEchoMode(QLineEdit::Password);
        // The pattern also matches an empty field, so emptiness is left to fnUpPasswordCheck. The
        // edit owns the validator as its parent.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), e));
        return e;
    };
    Label2 = new QLabel(QStringLiteral("現在のパスワード:"), group);
    txtPasswordNow = edit();
    txtPasswordNow->setObjectName(QStringLiteral("txtPasswordNow"));
    txtPasswordNew1 = edit();
    txtPasswordNew1->setObjectName(QStringLiteral("txtPasswordNew1"));
    txtPasswordNew2 = edit();
    txtPasswordNew2->setObjectName(QStringLiteral("txtPasswordNew2"));
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(txtPasswordNow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("新しいパスワード:"), group), 1, 0);
    grid->addWidget(txtPasswordNew1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("新しいパスワード(確認):"), group), 2, 0);
    grid->addWidget(txtPasswordNew2, 2, 1);
    top->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new TxPlButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->CaptionA().setCaption(QStringLiteral("OK"));
    // Closing is left to btnOkClick, which calls done(1) only after the check has passed.
    btnOk->setModalResult(0);
    btnCancel = new TxPlButton(this);
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(2);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    connect(btnOk, &TxPlButton::clicked, this, [this] { btnOkClick(); });
    resize(fnScaleDPI(340, logicalDpiX(), 96), sizeHint().height());
    // Starts in setting mode. This must follow the creation of the labels and edits, which it
    // shows, hides and clears.
    SetNowPassword(QString());
    // Must come after the widgets are built: findChildren returns only existing ones, and a child
    // created later would not forward F12.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool TUpPasswordBox::eventFilter(QObject* watched, QEvent* e)
{
    // Hands F12 to the dialog whichever child has the focus; returning true keeps the child from
    // acting on it as well.
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F12) {
        keyReleaseEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TUpPasswordBox::SetNowPassword(const QString& value)
{
    FNowPassword = value;
    FPasswordEntry = !value.isEmpty();
    // Drops the result of an earlier run, so NewPassword() does not return it after a cancel.
    FNewPassword.clear();
    setWindowTitle(FPasswordEntry ? QStringLiteral("パスワードの変更") : QStringLiteral("パスワードの設定"));
    Label1->setText(FPasswordEntry ? QStringLiteral("パスワードを変更します。") : QStringLiteral("パスワードを設定します。"));
    Label2->setVisible(FPasswordEntry);
    txtPasswordNow->setVisible(FPasswordEntry);
    txtPasswordNow->clear();
    txtPasswordNew1->clear();
    txtPasswordNew2->clear();
}

void TUpPasswordBox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    (FPasswordEntry ? txtPasswordNow : txtPasswordNew1)->setFocus();
}

void TUpPasswordBox::btnOkClick()
{
    setResult(0);
    const TUpPasswordCheck check = fnUpPasswordCheck(FPasswordEntry, FNowPassword, txtPasswordNow->text(),
                                                     txtPasswordNew1->text(), txtPasswordNew2->text());
    if (!check.Message.isEmpty()) {
        fnMessageDlg(check.Message, mtWarning, mbOK);
        (check.Focus == 0 ? txtPasswordNow : txtPasswordNew1)->setFocus();
        return;
    }
    FNewPassword = txtPasswordNew1->text();
    done(1);
}

void TUpPasswordBox::reject()
{
    // QDialog's own reject would give 0; callers get 2 here.
    done(2);
}

void TUpPasswordBox::keyReleaseEvent(QKeyEvent* e)
{
    // The release of a key pressed in another window (a message box closed
    // by it) is not this dialog's.
    if (!fnKeyReleaseIsOwn(this, e)) {
        QDialog::keyReleaseEvent(e);
        return;
    }
    if (e->key() == Qt::Key_F12) {
        e->accept();
        // While OK is disabled F12 does nothing, yet the key still counts as handled.
        if (btnOk->isEnabled())
            btnOkClick();
        return;
    }
    QDialog::keyReleaseEvent(e);
}
