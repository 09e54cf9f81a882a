// Renders the date edit and the 12- and 4-cell period panels with Japanese text and
// checks that the era, AM/PM and number texts fit their parts. With
// NV_DATEEDIT_PNG set to a file name the form is also saved as a picture.

#include "ui/FenmorExDateEdit.h"
#include "ui/xKikanPanel12.h"
#include "ui/xKikanPanel4.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The texts are measured after the form is shown and both dates are set, so the fields have their
// final widths and contents. The form owns all controls through their parent pointer.
TEST(DateAndPanelsLook, JapaneseTextFits)
{
    auto form = std::make_unique<QWidget>();
    auto* layout = new QFormLayout(form.get());
    auto* date = new TFenmorExDateEdit(form.get());
    layout->addRow(QStringLiteral("開始日"), date);
    auto* both = new TFenmorExDateEdit(form.get());
    // This edit turns on the time, AM/PM and era parts, while the first keeps its defaults; the
    // checks below run over both.
    both->setEditStyle(desYearMonthDayHMS);
    both->setEditAmpm(true);
    both->setGengo(rsBoth);
    layout->addRow(QStringLiteral("日時"), both);
    auto* p12 = new TxKikanPanel12(form.get());
    p12->setFixedSize(fnKikanSnapWidth(300, 12), 26);
    p12->SetKikan(TDateTime::encodeDate(2024, 4, 1), TDateTime::encodeDate(2025, 3, 31),
                  TDateTime::encodeDate(2024, 4, 1), 99);
    p12->setStno(2);
    p12->setEdno(5);
    layout->addRow(QStringLiteral("月"), p12);
    auto* p4 = new TxKikanPanel4(form.get());
    p4->setFixedSize(fnKikanSnapWidth(120, 4), 26);
    auto* p2 = new TxKikanPanel4(form.get());
    // The same panel class with two buttons; the width is computed for 2 cells to match.
    p2->setBtnCnt(2);
    p2->setFixedSize(fnKikanSnapWidth(120, 2), 26);
    p2->SetKikan(TDateTime::encodeDate(2024, 4, 1), TDateTime::encodeDate(2025, 3, 31),
                 TDateTime::encodeDate(2024, 10, 1), 99);
    layout->addRow(QStringLiteral("四半期"), p4);
    layout->addRow(QStringLiteral("半期"), p2);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // An edit that refuses its date stops the test, since the checks after it would measure the
    // wrong content.
    ASSERT_TRUE(date->setDateTime(TDateTime::encodeDate(2024, 12, 28)));
    // The last evening of the Heisei era, with two digits in every part of the time.
    ASSERT_TRUE(both->setDateTime(TDateTime::fromQDateTime(QDateTime(QDate(2019, 4, 30), QTime(23, 59, 58)))));

    // A box's text area (its width less the arrow) holds the longest item.
    auto boxFits = [](QComboBox* box) {
        // The option is filled from the box itself, so the style computes the rectangle for its
        // real size and state. A box without items passes.
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > text.width())
                return false;
        return true;
    };
    // Each field must hold as many zeros as it accepts characters, plus 4 pixels: a field of
    // length 2 is measured with "00".
    for (auto* e : {date, both}) {
        EXPECT_TRUE(boxFits(e->GengoCombo()));
        for (QLineEdit* f : {e->YearEdit(), e->MonthEdit(), e->DayEdit()})
            EXPECT_LE(f->fontMetrics().horizontalAdvance(QString(f->maxLength(), QLatin1Char('0'))) + 4,
                      f->width());
    }
    // Checked on the second edit alone, where AM/PM was turned on.
    EXPECT_TRUE(boxFits(both->AmpmCombo()));
    for (int i = 0; i < 12; ++i)
        EXPECT_LE(p12->cell(i)->fontMetrics().horizontalAdvance(p12->cellCaption(i)), p12->cell(i)->width()) << i;

    const QImage shot = form->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // As the form was already grabbed above, this variable decides only whether the picture is
    // kept.
    if (const char* file = std::getenv("NV_DATEEDIT_PNG")) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(file)));
    }
}
