#pragma once
// TUpPasswordBox: sets ("パスワードの設定") or changes ("パスワードの変更") the
// password of the password-only login. Only ASCII letters and digits can be
// typed, at most 10; comparisons are exact (case counts). The dialog only
// checks and returns the new password; storing it is the caller's task.

#include <QDialog>
#include <QString>

class QLabel;
class TxEdit;
class TxPlButton;

// The check of OK: empty when accepted, else the warning to show and the
// field to focus (0 current password, 1 first new password).
struct TUpPasswordCheck {
    QString Message;
    int Focus = -1;
};
TUpPasswordCheck fnUpPasswordCheck(bool AChange, const QString& ANow, const QString& ATypedNow, const QString& ANew1,
                                   const QString& ANew2);

class TUpPasswordBox : public QDialog {
    Q_OBJECT
public:
    explicit TUpPasswordBox(QWidget* parent = nullptr);

    void SetNowPassword(const QString& value);
    QString NewPassword() const { return FNewPassword; }
    bool PasswordEntry() const { return FPasswordEntry; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TxEdit* txtPasswordNow = nullptr;
    TxEdit* txtPasswordNew1 = nullptr;
    TxEdit* txtPasswordNew2 = nullptr;
    TxPlButton* btnOk = nullptr;
    TxPlButton* btnCancel = nullptr;

    void btnOkClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool FPasswordEntry = false;
    QString FNowPassword;
    QString FNewPassword;
};
