/*
 * Shows a message in a box whose buttons, check box and height follow ProcType and the text. The
 * constructor only creates the controls; SetPrepare applies the properties and has to run after
 * they are set and before exec. ShowMessageBox does these steps for a filled record and returns
 * the result of exec.
 */
#include "ui/z5MessageDlg.h"

#include "ui/FenmorEditLib.h"
#include "ui/xCheckBox.h"
#include "ui/xPlButton.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace {
constexpr int kWidth = 504;
constexpr int kHeight = 293;
constexpr int kAreaHeight = 156;
constexpr int kBottom = 41;
} // namespace

void InitMessageBoxRec(TMessageInfoRec& rec)
{
    rec = TMessageInfoRec{};
}

TMessageBox::TMessageBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("MessageBox"));
    setWindowTitle(QString());
    MenuMin = MultiShow = FormSize = Zoom = false;
    m_main = new QLabel(this);
    m_main->setObjectName(QStringLiteral("lblMain"));
    m_main->setWordWrap(true);
    m_area = new QPlainTextEdit(this);
    m_area->setObjectName(QStringLiteral("MessageArea"));
    m_area->setReadOnly(true);
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_agree = new TxCheckBox(QStringLiteral("同意する。"), this);
    m_agree->setObjectName(QStringLiteral("cboxAgree"));
    m_ok = new TxPlButton(this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel = new TxPlButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Fires only when the tick changes, so SetPrepare sets the first state of OK itself.
    connect(m_agree, &QCheckBox::toggled, this, [this](bool on) {
        if (ProcType == 2)
            m_ok->setEnabled(on);
    });
    MainCaptionColor = palette().color(QPalette::WindowText);
    Child_OKButton = m_ok;
    InitFlg = true;
}

void TMessageBox::SetPrepare(bool)
{
    m_agreeShown = ProcType == 2 || ProcType == 3;
    int height = kHeight;
    // Puts both buttons back to their normal state first, so the box can be prepared again after a
    // ProcType of 1.
    m_ok->show();
    m_cancel->show();
    m_ok->CaptionA().setCaption(QStringLiteral("OK"));
    m_ok->setModalResult(mrOk);
    m_cancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    m_cancel->setModalResult(mrCancel);
    // The cancel button takes over the caption and result of OK, so its place stays the same and
    // pressing it gives mrOk.
    if (ProcType == 1) {
        m_ok->hide();
        m_cancel->CaptionA().setCaption(QStringLiteral("OK"));
        m_cancel->setModalResult(mrOk);
    }
    setWindowTitle(WindowTitle);
    m_main->setText(MainCaption);
    m_main->setStyleSheet(QStringLiteral("color: %1;").arg(MainCaptionColor.name()));
    m_main->setGeometry(24, 16, 445, 49);
    m_area->setPlainText(m_lines.join(QLatin1Char('\n')));
    m_area->setGeometry(24, 72, kWidth - 39, kAreaHeight);
    m_area->setVisible(!m_lines.isEmpty());
    // Without lines the box closes up: 293 - 156 = 137, which puts the buttons at 137 - 41 + 8 =
    // 104 instead of 260.
    if (m_lines.isEmpty())
        height -= kAreaHeight;
    m_agree->setVisible(m_agreeShown);
    m_agree->setText(AgreeCaption);
    m_agree->setChecked(m_agreeCheck);
    m_agree->setGeometry(24, height - kBottom - 22, kWidth - 48, 20);
    // With ProcType 2 OK follows the box from the start, also when it was ticked beforehand.
    m_ok->setEnabled(ProcType != 2 || m_agree->isChecked());
    m_ok->setGeometry(kWidth - 2 * 96, height - kBottom + 8, 88, 26);
    m_cancel->setGeometry(kWidth - 96, height - kBottom + 8, 88, 26);
    setFixedSize(kWidth, height);
    FirstTimeFlg = false;
}

// Also stores the tick, so a later SetPrepare shows the box as the user left it.
bool TMessageBox::GetAgreeCheck()
{
    m_agreeCheck = m_agree->isChecked();
    return m_agreeCheck;
}

void TMessageBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    // A hidden OK cannot take the focus, so with ProcType 1 it goes to the button that replaces
    // it.
    if (BtnFocus == mbOK && m_ok->isVisible())
        m_ok->setFocus();
    else
        m_cancel->setFocus();
}

int ShowMessageBox(TMessageInfoRec& rec)
{
    TMessageBox box(QApplication::activeWindow());
    // The box lives on the stack, so closing must not delete it.
    box.ManualFree = true;
    box.ProcType = rec.MessageType;
    box.WindowTitle = rec.WindowTitle;
    box.MainCaption = rec.MainCaption;
    box.MainCaptionColor = fnTColorToQColor(rec.MainCaptionColor);
    box.AgreeCaption = rec.AgreeCaption;
    box.SetMessageCaption(rec.MessageCaption);
    box.SetPrepare(true);
    return box.exec();
}
