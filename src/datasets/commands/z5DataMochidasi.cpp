/*
 * Builds and runs a modal-style question with two radio buttons: copy a data set out to this
 * computer, or copy it back. The caller sets DataSyoriKbn and DataLockKbn first, then calls
 * SetPrepar, which turns them into the enabled and checked state of the buttons. OK writes the
 * answer back into DataSyoriKbn and ends with mrOk. No data set is copied or locked here; acting
 * on the answer is left to the caller.
 */
#include "datasets/commands/z5DataMochidasi.h"

#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TDataMochidashiBox::TDataMochidashiBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("DataMochidashiBox"));
    setWindowTitle(QStringLiteral("データの持ち出し／持ち帰り"));
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("データの処理方法:"), this));
    auto* group = new QGroupBox(this);
    auto* g = new QVBoxLayout(group);
    m_out = new TxRadioButton(group);
    m_out->setObjectName(QStringLiteral("btnMochidashi"));
    m_out->setText(QStringLiteral("データを持ち出します"));
    m_back = new TxRadioButton(group);
    m_back->setObjectName(QStringLiteral("btnMochikaeri"));
    m_back->setText(QStringLiteral("データを持ち帰りました"));
    g->addWidget(m_out);
    g->addWidget(m_back);
    top->addWidget(group);
    auto* bottom = new QHBoxLayout;
    m_hint = new QPlainTextEdit(this);
    m_hint->setObjectName(QStringLiteral("HintArea"));
    m_hint->setReadOnly(true);
    m_hint->setMaximumHeight(60);
    bottom->addWidget(m_hint, 1);
    m_ok = new TxPlButton(this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->CaptionA().setCaption(QStringLiteral("OK"));
    m_cancel = new TxPlButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    top->addLayout(bottom);
    HintObject = m_hint;
    Child_OKButton = m_ok;
    m_out->setChecked(true);
    connect(m_ok, &TxPlButton::clicked, this, [this] { btnOKClick(); });
    // Cancelling leaves DataSyoriKbn at the caller's input, so its value is an answer only after
    // mrOk.
    connect(m_cancel, &TxPlButton::clicked, this, [this] { done(mrCancel); });
    resize(492, 246);
    InitFlg = true;
}

// The display is filled whether value is true or false; fields changed afterwards do not reach the
// buttons until this is called again.
void TDataMochidashiBox::SetPrepar(bool value)
{
    FPrepare = value;
    SetDisplay();
    FirstTimeFlg = false;
}

void TDataMochidashiBox::SetDisplay()
{
    m_out->setToolTip(QStringLiteral("データの処理方法を選択します。|データを持ち出すため、「データ選択（サーバ）」画面で選択した場所にあるデータをコンピュータ内のデータエリアへコピーします。"));
    m_back->setToolTip(QStringLiteral("データの処理方法を選択します。|データを持ち帰ったため、「データ選択（サーバ）」画面で選択した場所へコンピュータ内のデータエリアよりコピーします。"));
    m_ok->setToolTip(QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    m_cancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
    m_out->setEnabled(DataLockKbn != 1);
    m_back->setEnabled(true);
    // Any non-zero DataLockKbn preselects bringing back, but only 1 also disables taking out: with
    // 2 and DataSyoriKbn 0, the user can still switch.
    if (DataLockKbn != 0 || DataSyoriKbn != 0)
        m_back->setChecked(true);
    else
        m_out->setChecked(true);
    // Must follow the tooltips and the selection above, since it reads both.
    m_hint->setPlainText(fnHintLongPart(m_back->isChecked() ? m_back->toolTip() : m_out->toolTip()));
}

void TDataMochidashiBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    if (m_out->isEnabled())
        m_out->setFocus();
    else if (m_back->isEnabled())
        m_back->setFocus();
}

void TDataMochidashiBox::btnOKClick()
{
    // Clears the preselection passed in, which would otherwise survive as the answer. With
    // DataLockKbn 1, taking out is disabled, so a checked bring-back button gives 1.
    DataSyoriKbn = 0;
    if (!(m_out->isEnabled() && m_out->isChecked()) && m_back->isEnabled() && m_back->isChecked())
        DataSyoriKbn = 1;
    done(mrOk);
}

void TDataMochidashiBox::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    // F1 to F8 and F12 do nothing here: F12 must not press OK.
    if ((key >= 112 && key <= 119) || key == 123)
        key = 0;
    // The base handler still runs for swallowed keys, but sees 0.
    TBSDI::FormKeyUp(key, shift);
}
