// Renders a small form holding the input controls with Japanese text and checks
// that every caption fits its control. With NV_CONTROLS_PNG set to a file name the
// form is also saved as a picture, for looking at it.

#include "ui/xCheckBox.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xKikanPanel16.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Builds the form, shows it, then measures each caption in the font its control really uses. The
// form is the parent of the controls, so the plain pointers stay valid until it is destroyed at
// the end of the test.
TEST(ControlsLook, JapaneseTextFitsEveryControl)
{
    auto form = std::make_unique<QWidget>();
    auto* layout = new QFormLayout(form.get());
    auto* edit = new TxEdit(form.get());
    edit->setText(QStringLiteral("山田太郎（ﾔﾏﾀﾞﾀﾛｳ）"));
    layout->addRow(QStringLiteral("氏名"), edit);
    auto* combo = new TxComboBox(form.get());
    combo->addItems({QStringLiteral("001:現金及び預金"), QStringLiteral("002:売掛金")});
    layout->addRow(QStringLiteral("勘定科目"), combo);
    auto* check = new TxCheckBox(QStringLiteral("決算仕訳を含める"), form.get());
    layout->addRow(QString(), check);
    auto* radio = new TxRadioButton(QStringLiteral("和暦で表示する"), form.get());
    layout->addRow(QString(), radio);
    auto* panel = new TxKikanPanel16(form.get());
    // 360 pixels over 16 cells would be 22.5 each; the panel is fixed to the width
    // fnKikanSnapWidth returns for that pair.
    panel->setFixedSize(fnKikanSnapWidth(360, 16), 26);
    panel->SetKikan(TDateTime::encodeDate(2024, 4, 1), TDateTime::encodeDate(2025, 3, 31),
                    TDateTime::encodeDate(2024, 4, 1), 99);
    panel->setStno(4);
    panel->setEdno(9);
    layout->addRow(QStringLiteral("期間"), panel);
    auto* buttons = new QHBoxLayout;
    auto* ok = new TxPlButton(form.get());
    ok->CaptionA().setCaption(QStringLiteral("実行"));
    auto* cancel = new TxPlButton(form.get());
    cancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    // This caption has margins of 6 on both sides, 12 together, which the allowance of 16 in its
    // check below covers.
    cancel->CaptionA().setAlignment(TxPlBtnAlignment::taEven);
    cancel->CaptionA().setLeft(6);
    cancel->CaptionA().setRight(6);
    auto* two = new TxPlButton(form.get());
    two->setButtonStyle(bsRoundRect);
    two->CaptionA().setCaption(QStringLiteral("前年度"));
    two->CaptionB().setCaption(QStringLiteral("残高"));
    for (TxPlButton* b : {ok, cancel, two}) {
        // The button with two caption lines gets 44 pixels of height, the others 28.
        b->setFixedSize(96, b == two ? 44 : 28);
        buttons->addWidget(b);
    }
    layout->addRow(buttons);
    form->show();
    // The layout has to give the controls their final sizes before any width is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    // True when the text, in the control's own font, and extra pixels for what surrounds it fit
    // the control's width.
    auto fits = [](QWidget* w, const QString& text, int extra) {
        return w->fontMetrics().horizontalAdvance(text) + extra <= w->width();
    };
    EXPECT_TRUE(fits(edit, edit->text(), 8));
    EXPECT_TRUE(fits(check, check->text(), 20));
    EXPECT_TRUE(fits(radio, radio->text(), 20));
    EXPECT_TRUE(fits(ok, ok->CaptionA().Caption(), 4));
    EXPECT_TRUE(fits(cancel, cancel->CaptionA().Caption(), 16));
    // A cell's caption may use the full width of the cell, with no allowance; the font may be up
    // to 2 pixels higher than the cell.
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(fits(panel->cell(i), panel->cellCaption(i), 0)) << i;
        EXPECT_LE(panel->cell(i)->fontMetrics().height(), panel->cell(i)->height() + 2) << i;
    }
    // Two caption lines stay inside the button.
    EXPECT_LE(2 * two->fontMetrics().height() + two->CaptionLineSpace(), two->height());

    // The form is painted in every run, even when no picture is asked for.
    const QImage shot = form->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // A picture that was asked for but cannot be saved fails the test.
    if (const char* file = std::getenv("NV_CONTROLS_PNG")) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(file)));
    }
}
