/*
 * Checks a combo box whose list entries carry check marks, first through two free functions that
 * compute row count and popup position, then through the widget itself. Ticks set by code or in
 * the dropped list feed one selection, which GetText, DisplayText and CheckedItems each render
 * differently. The selection remembers the order of ticking, so the order of the SetChecked calls
 * decides the expected strings.
 */
#include "ui/xCheckedComboBox.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(xCheckedComboBox, RowsAndPlacement)
{
    EXPECT_EQ(fnCheckedComboRows(15, 30, 0), 15);
    EXPECT_EQ(fnCheckedComboRows(15, 3, 0), 3);
    EXPECT_EQ(fnCheckedComboRows(15, 30, 2), 16);
    // An empty list still gets one row.
    EXPECT_EQ(fnCheckedComboRows(15, 0, 0), 1);
    EXPECT_EQ(fnCheckedComboRows(15, 100, 2), 20);
    // The point is the control's bottom left corner. Five rows of 16 plus 4 make a height of 84,
    // and 100 + 84 fits within 768.
    const QRect below = fnCheckedComboDropRect(QPoint(10, 100), 120, 20, 150, 16, 5, 768);
    EXPECT_EQ(below, QRect(10, 100, 150, 84));
    // 740 + 84 = 824 passes 768, so the list flips above the control, also clearing its height of
    // 20. A requested width of 0 falls back to the control's 120.
    const QRect above = fnCheckedComboDropRect(QPoint(10, 740), 120, 20, 0, 16, 5, 768);
    EXPECT_EQ(above.top(), 740 - 84 - 20);
    EXPECT_EQ(above.width(), 120);
}

TEST(xCheckedComboBox, TickingOrderDisplayAndQuoting)
{
    TxCheckedComboBox c;
    QSignalSpy changes(&c, &TxCheckedComboBox::change);
    c.setItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(c.DisplayText(), QStringLiteral("未選択"));
    c.SetChecked(1, true);
    c.SetChecked(0, true);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(c.GetText(), QStringLiteral("B,A"));
    EXPECT_EQ(c.DisplayText(), QStringLiteral("2件選択"));
    c.DispStyle = dsItems;
    EXPECT_EQ(c.DisplayText(), QStringLiteral("B,A"));
    c.SortDisplay = true;
    EXPECT_EQ(c.DisplayText(), QStringLiteral("A,B"));
    c.QuoteStyle = qsSingle;
    // SortDisplay affects only the displayed text; GetText keeps the ticking order.
    EXPECT_EQ(c.GetText(), QStringLiteral("'B','A'"));
    c.SetChecked(5, true);                     // past the end: ignored
    c.SetChecked(1, false);
    EXPECT_EQ(c.CheckedCount(), 1);
    EXPECT_EQ(c.GetText(), QStringLiteral("'A'"));
    // Clear drops the items as well as their ticks.
    c.Clear();
    c.DispStyle = dsKensu;
    EXPECT_EQ(c.DisplayText(), QStringLiteral("未選択"));
    EXPECT_EQ(c.Items().size(), 0);
}

TEST(xCheckedComboBox, CommasQuotesAndRepeatedTextsStayDistinct)
{
    TxCheckedComboBox c;
    c.setItems({QStringLiteral("東京,本社"), QStringLiteral("O'Neil"), QStringLiteral("支店"), QStringLiteral("支店")});
    c.SetChecked(0, true);
    c.SetChecked(2, true);
    c.SetChecked(3, true);
    EXPECT_EQ(c.CheckedCount(), 3);            // the two equal texts are both ticked
    // Ticks go by index, not text: unticking row 2 must leave its twin in row 3 ticked.
    c.SetChecked(2, false);
    EXPECT_TRUE(c.IsChecked(3));
    EXPECT_TRUE(c.IsChecked(0));
    c.SetChecked(1, true);
    c.QuoteStyle = qsSingle;
    // Row 1 was ticked last, so it comes last, and its inner quote is doubled.
    EXPECT_EQ(c.GetText(), QStringLiteral("'東京,本社','支店','O''Neil'"));
    c.QuoteStyle = qsDouble;
    EXPECT_EQ(fnCheckedComboText({QStringLiteral("a\"b")}, qsDouble), QStringLiteral("\"a\"\"b\""));
}

TEST(xCheckedComboBox, SingleSelectionKeysAndTickAll)
{
    TxCheckedComboBox c;
    c.setItems({QStringLiteral("01:総務"), QStringLiteral("02:経理"), QStringLiteral("03:営業")});
    c.setMultiSelect(false);
    c.SetChecked(0, true);
    c.SetChecked(2, true);
    EXPECT_FALSE(c.IsChecked(0));
    EXPECT_EQ(c.CheckedCount(), 1);
    c.SetCheckedAll();                         // refused without MultiSelect
    EXPECT_EQ(c.CheckedCount(), 1);
    c.setMultiSelect(true);
    c.SetCheckedAll();
    // Row 2 was already ticked, yet ticking all gives list order rather than putting it first.
    EXPECT_EQ(c.GetText(), QStringLiteral("01:総務,02:経理,03:営業"));
    c.KeyUse = true;
    EXPECT_EQ(c.CheckedItems(), (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));
    c.KeyLength = 1;
    EXPECT_EQ(c.CheckedItems().front(), QStringLiteral("0"));
    c.SetUnCheckedAll();
    EXPECT_TRUE(c.CheckedItems().isEmpty());
    EXPECT_FALSE(c.GetChecked(7));
}

TEST(xCheckedComboBox, DropDownTicksByListAndClosesWithKeys)
{
    QWidget form;
    auto* c = new TxCheckedComboBox(&form);
    c->setItems({QStringLiteral("A"), QStringLiteral("B")});
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSignalSpy clicks(c, &TxCheckedComboBox::clickCheck);
    QSignalSpy closes(c, &TxCheckedComboBox::closeUp);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_F4);
    ASSERT_TRUE(c->isDroppedDown());
    // Changing the item's check state stands in for a user's click, so clickCheck fires once.
    c->checkList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(c->GetText(), QStringLiteral("B"));
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(c->checkList(), Qt::Key_Escape);
    EXPECT_FALSE(c->isDroppedDown());
    EXPECT_EQ(closes.count(), 1);
    // Escape keeps the tick, and a single ticked item shows its own text instead of a count.
    EXPECT_EQ(c->DisplayText(), QStringLiteral("B"));
}
