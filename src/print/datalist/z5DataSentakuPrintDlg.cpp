/*
 * Adds a portrait/landscape choice to the base print dialog and remembers it between uses. Showing
 * the dialog restores the stored choice into the radio buttons, and OK reads the buttons back and
 * stores the result. Both directions go through SaveRestoreYousiHoukou, which keeps the choice as
 * a P010 entry among the report's other values. FYousiHoukou carries it to the code that opened
 * the dialog.
 */
#include "print/datalist/z5DataSentakuPrintDlg.h"

#include "ui/xRadioButton.h"

#include <QGroupBox>
#include <QLabel>

TDataSentakuPrintDlg::TDataSentakuPrintDlg(QWidget* parent) : TPrintDlgBox(parent)
{
    setObjectName(QStringLiteral("DataSentakuPrintDlg"));
    lblYousi = new QLabel(QStringLiteral("用紙向き:"), this);
    lblYousi->setObjectName(QStringLiteral("lblYousi"));
    lblYousi->setGeometry(24, 64, 80, 22);
    grpYousi = new QGroupBox(this);
    grpYousi->setObjectName(QStringLiteral("grpYousi"));
    grpYousi->setGeometry(110, 56, 180, 36);
    btnYousiTate = new TxRadioButton(grpYousi);
    btnYousiTate->setObjectName(QStringLiteral("btnYousiTate"));
    btnYousiTate->setText(QStringLiteral("縦"));
    btnYousiTate->setGeometry(8, 8, 70, 22);
    btnYousiTate->setChecked(true);
    btnYousiYoko = new TxRadioButton(grpYousi);
    btnYousiYoko->setObjectName(QStringLiteral("btnYousiYoko"));
    btnYousiYoko->setText(QStringLiteral("横"));
    btnYousiYoko->setGeometry(92, 8, 70, 22);
    btnYousiYoko->setProperty("Tag", 1);
}

void TDataSentakuPrintDlg::SetPrepare(bool value)
{
    // Cleared ahead of the base call, so the base prepares itself with these areas already off.
    ColorArea = StartPageArea = BothArea = false;
    TPrintDlgBox::SetPrepare(value);
}

void TDataSentakuPrintDlg::SetDisplay()
{
    UserColorUse = true;
    TPrintDlgBox::SetDisplay();
    // The base areas are off: the orientation row takes the place of the colour row.
    if (FirstTimeFlg)
        SetClientHeight(210);
    // Portrait is set first as the default; the restore that follows replaces it when landscape
    // was stored.
    FYousiHoukou = 0;
    btnYousiTate->setChecked(true);
    SaveRestoreYousiHoukou(QStringLiteral("Fukugen"));
}

void TDataSentakuPrintDlg::SetHintText()
{
    TPrintDlgBox::SetHintText();
    const QString yousi = QStringLiteral("印刷帳票の用紙の向きを選択します。|印刷帳票の用紙の向きを選択します。\r\n"
                                         "[横]を選択したときに限り、帳票上にコード情報を出力します。");
    SetControlHint(btnYousiTate, yousi);
    SetControlHint(btnYousiYoko, yousi);
    const QString preview = QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。");
    SetControlHint(btnPreview, preview);
    SetControlHint(btnOK, preview);
    SetControlHint(btnCancel, preview);
}

void TDataSentakuPrintDlg::btnOKClick(TxPlButton* sender)
{
    // Only the landscape button is read, so any other state counts as portrait.
    FYousiHoukou = btnYousiYoko->isChecked() ? 1 : 0;
    TPrintDlgBox::btnOKClick(sender);
    SaveRestoreYousiHoukou(QStringLiteral("Hozon"));
}

void TDataSentakuPrintDlg::SaveRestoreYousiHoukou(const QString& mode)
{
    // Upper-casing lets "Fukugen" and "Hozon" match in any letter case; any other mode does
    // nothing.
    const QString m = mode.toUpper();
    if (m == u"FUKUGEN") {
        ZenkaiGamenValueFukugen();
        bool ok = false;
        const int v = SonotaValue(FSonotaList.join(QStringLiteral("\r\n")), QStringLiteral("P010")).toInt(&ok);
        // Text that is not a number falls back to 0. A number other than 1 leaves portrait
        // checked, and btnOKClick later resets the field to 0 or 1 from the buttons.
        FYousiHoukou = ok ? v : 0;
        btnYousiTate->setChecked(true);
        if (FYousiHoukou == 1)
            btnYousiYoko->setChecked(true);
    } else if (m == u"HOZON") {
        GamenValue.clear();
        GamenValueHozon();
        // Landscape adds the line "P010=1", the form the restore branch looks up. The joined list
        // then goes into the caller's record, if one was set.
        FSonotaList.append(QStringLiteral("P010=%1").arg(FYousiHoukou));
        if (FpDefaultPrintRec)
            FpDefaultPrintRec->Sonota = FSonotaList.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
}

