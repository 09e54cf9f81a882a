/*
 * Asks for the password in a modal input box run on the UI thread, and assigns that function to
 * the MyNumberPasswordPrompt hook.
 */
#include "datasets/z5MyNumberPrompt.h"

#include "common/uAccMessage.h"
#include "datasets/core/z5ComMyNumber.h"
#include "ui/xBackgroundWork.h"
#include "ui/z5InputDlg.h"

#include <QApplication>

std::optional<QString> fnShowMyNumberPasswordPrompt(const QString& caption, bool retry)
{
    // The lambda fills this local by reference, so fnRunOnUiThread has to finish the lambda before
    // returning. It stays empty unless the box ends with mrOk.
    std::optional<QString> typed;
    fnRunOnUiThread([&] {
        TInputDlgBox box(QApplication::activeWindow());
        box.ProcType = 1;
        box.WindowTitle = QStringLiteral("マイナンバー管理パスワードの確認");
        box.MainCaption = caption;
        if (retry)
            box.MainCaptionColor = QColor(Qt::red);
        box.InputText.clear();
        box.InputMaxLength = 8;
        box.InputImeMode = imDisable;
        box.SetInputType(30);
        box.InputHint = QStringLiteral("パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると呼出し元の画面に戻ります。");
        box.SetPrepare(true);
        box.SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
        if (box.exec() == mrOk)
            typed = box.InputText;
    });
    return typed;
}

void pcInstallMyNumberPasswordPrompt()
{
    MyNumberPasswordPrompt = fnShowMyNumberPasswordPrompt;
}
