/*
 * Checks the period panel of 16 cells, in which months, quarter cells marked "・" and a settlement
 * cell share one row. The layout function is tested by itself on a table of fiscal years, and the
 * cell widths on plain numbers. The remaining tests place a panel between two edits, so that focus
 * can arrive and leave, and drive it by mouse, keys and setters. They look at the selected range,
 * at how often mouseUp is sent and at the cell colours. SetKikan lays the year out, and later
 * writes to the range are bounded by that layout.
 */
#include "ui/xKikanPanel16.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

TDateTime d(int y, int m, int day) { return TDateTime::encodeDate(y, m, day); }

// An empty caption is shown as "_", which keeps the cells countable in the joined string.
QStringList captions(const TKikanLayout16& l)
{
    QStringList out;
    for (const QString& c : l.Caption)
        out << (c.isEmpty() ? QStringLiteral("_") : c);
    return out;
}

QString enabledMask(const TKikanLayout16& l)
{
    QString s;
    for (bool e : l.Enabled)
        s += e ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

TEST(KikanPanel16, LayoutTable)
{
    struct Case {
        const char* name;
        TDateTime kishu, kimatu, kaisi;
        int sime;
        bool kessan;
        QString captions;
        QString enabled;
        int stMonth, kikan, lastNo;
    };
    // A quarter cell follows each third month except the last, whose place goes to the settlement
    // cell: twelve months give 12 + 3 + 1 = 16 cells. Seven months give 7 + 2 and the settlement
    // at index 9; six give 6 + 1 and index 7. Without settlement FKikan drops by one, while LastNo
    // still counts that cell. An October start is six months and two quarter cells in, so index 8.
    const Case cases[] = {
        {"calendar year", d(2024, 1, 1), d(2024, 12, 31), d(2024, 1, 1), 99, true,
         "1 2 3 ・ 4 5 6 ・ 7 8 9 ・ 10 11 12 決", "1111111111111111", 0, 15, 15},
        {"April-March", d(2024, 4, 1), d(2025, 3, 31), d(2024, 4, 1), 99, true,
         "4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 決", "1111111111111111", 0, 15, 15},
        {"open from October", d(2024, 4, 1), d(2025, 3, 31), d(2024, 10, 1), 99, true,
         "4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 決", "0000000011111111", 8, 15, 15},
        {"closing day 20", d(2024, 3, 21), d(2025, 3, 20), d(2024, 3, 21), 20, true,
         "4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 決", "1111111111111111", 0, 15, 15},
        {"seven months with settlement", d(2024, 6, 1), d(2024, 12, 31), d(2024, 6, 1), 99, true,
         "6 7 8 ・ 9 10 11 ・ 12 決 _ _ _ _ _ _", "1111111111000000", 0, 9, 9},
        {"seven months without settlement", d(2024, 6, 1), d(2024, 12, 31), d(2024, 6, 1), 99, false,
         "6 7 8 ・ 9 10 11 ・ 12 _ _ _ _ _ _ _", "1111111110000000", 0, 8, 9},
        {"six months", d(2024, 7, 1), d(2024, 12, 31), d(2024, 7, 1), 99, true,
         "7 8 9 ・ 10 11 12 決 _ _ _ _ _ _ _ _", "1111111100000000", 0, 7, 7},
        {"twelve months without settlement", d(2024, 4, 1), d(2025, 3, 31), d(2024, 4, 1), 99, false,
         "4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 _", "1111111111111110", 0, 14, 15},
        // A year longer than twelve closing months keeps every index inside the panel.
        {"fourteen months", d(2024, 1, 1), d(2025, 2, 28), d(2024, 1, 1), 99, true,
         "1 2 3 ・ 4 5 6 ・ 7 8 9 ・ 10 11 12 決", "1111111111111111", 0, 15, 15},
    };
    for (const auto& c : cases) {
        const TKikanLayout16 l = fnKikanLayout16(c.kishu, c.kimatu, c.kaisi, c.sime, c.kessan, true);
        EXPECT_EQ(captions(l).join(' '), c.captions) << c.name;
        EXPECT_EQ(enabledMask(l), c.enabled) << c.name;
        EXPECT_EQ(l.FStMonth, c.stMonth) << c.name;
        EXPECT_EQ(l.FKikan, c.kikan) << c.name;
        EXPECT_EQ(l.LastNo, c.lastNo) << c.name;
        EXPECT_EQ(l.Stno, c.stMonth) << c.name;
        EXPECT_EQ(l.Edno, c.kikan) << c.name;
        // All 16 entries are checked, also those past the end of a short year; -1 is the lowest
        // value allowed.
        for (int i = 0; i < 16; ++i)
            EXPECT_GE(l.FNUM[i], -1);
    }
    // With the last argument false the range is one cell, here May at index 1.
    EXPECT_EQ(fnKikanLayout16(d(2024, 4, 1), d(2025, 3, 31), d(2024, 5, 1), 99, true, false).Edno, 1);
}

TEST(KikanPanel16, CellWidthsAndSnapping)
{
    // The margins take 8 of 242 pixels; 234 / 16 is 14 with 10 left over, and the first ten cells
    // get one extra pixel each.
    const QVector<QRect> r = fnKikanCellRects(242, 22, 16);
    EXPECT_EQ(r[0].width(), 15);
    EXPECT_EQ(r[9].width(), 15);
    EXPECT_EQ(r[10].width(), 14);
    // QRect::right() is the last pixel inside the cell, so 1 is added to reach its outer edge.
    EXPECT_EQ(r[15].right() + 1, 242 - 4);
    // Snapping drops the remainder: 16 * 14 + 8 = 232. A width of 248 is already 16 * 15 + 8 and
    // stays.
    EXPECT_EQ(fnKikanSnapWidth(242, 16), 232);
    EXPECT_EQ(fnKikanSnapWidth(248, 16), 248);
    TxKikanPanel16 p;
    p.resize(242, 22);
    p.show();
    EXPECT_EQ(p.width(), 232);
    EXPECT_EQ(p.cell(0)->width(), 14);
    EXPECT_EQ(p.cell(15)->width(), 14);
}

// The members are built in this order on purpose: the form first, as parent and owner of the rest,
// then the edit, the panel and the second edit, because Qt's focus chain follows the order of
// creation.
struct PanelForm : ::testing::Test {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    QLineEdit* before = new QLineEdit(w.get());
    TxKikanPanel16* p = new TxKikanPanel16(w.get());
    QLineEdit* after = new QLineEdit(w.get());
    int notifications = 0;
    QPoint lastPos;

    void SetUp() override
    {
        auto* l = new QVBoxLayout(w.get());
        l->addWidget(before);
        l->addWidget(p);
        l->addWidget(after);
        // 248 is a snapped width, so each cell is 15 pixels wide and the panel does not resize
        // itself.
        p->setFixedSize(248, 22);
        p->SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 4, 1), 99);
        // The position is stored as well, because a notification from the keyboard has no mouse
        // point and must give 0, 0.
        QObject::connect(p, &TxKikanPanel16::mouseUp, [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            ++notifications;
            lastPos = QPoint(x, y);
        });
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    // The cell geometry is relative to the panel, which is also the widget that receives the mouse
    // events.
    QPoint centre(int cell) const { return p->cell(cell)->geometry().center(); }
};

TEST_F(PanelForm, DragBackwardsSelectsTheRange)
{
    // The pressed cell 5 stays as one end of the range while the mouse moves, and the ends are put
    // in order as 2 and 5.
    QTest::mousePress(p, Qt::LeftButton, {}, centre(5));
    QTest::mouseMove(p, centre(3));
    QTest::mouseMove(p, centre(2));
    QTest::mouseRelease(p, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(p->Stno(), 2);
    EXPECT_EQ(p->Edno(), 5);
    // One drag gives one notification, however many cells it passes over.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(p->cellSelectedLook(3));
    EXPECT_FALSE(p->cellSelectedLook(6));
    // Without KikanMove the drag is ignored: the pressed cell stays selected even though the
    // button is released over cell 2.
    p->setKikanMove(false);
    QTest::mousePress(p, Qt::LeftButton, {}, centre(5));
    QTest::mouseMove(p, centre(2));
    QTest::mouseRelease(p, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(p->Stno(), 5);
    EXPECT_EQ(p->Edno(), 5);
}

TEST_F(PanelForm, ShiftArrowsOrderOnShiftReleaseAndEnterNotifies)
{
    p->setStno(5);
    p->setEdno(5);
    p->setFocus();
    // Shift with an arrow moves the end and leaves the start alone, 5 to 7 in two steps.
    QTest::keyClick(p, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(p, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(p->Edno(), 7);
    // keyClick with Shift would also send the release of Shift. keyPress leaves it held, so the
    // end can run past the start, from 7 down to 4.
    QTest::keyPress(p, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyPress(p, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyPress(p, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(p->Stno(), 5);
    EXPECT_EQ(p->Edno(), 4);                   // not yet ordered
    // Only the release of Shift puts the ends in order, turning 5 and 4 into 4 and 5.
    QTest::keyRelease(p, Qt::Key_Shift);
    EXPECT_EQ(p->Stno(), 4);
    EXPECT_EQ(p->Edno(), 5);
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(lastPos, QPoint(0, 0));
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(PanelForm, ArrowsStopAtTheEndsAndLeavingNotifiesKeyboardChanges)
{
    // An October start closes the cells before index 8.
    p->SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 10, 1), 99);
    p->setFocus();
    p->setStno(8);
    p->setEdno(8);
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(p->Stno(), 8);                   // FStMonth is the first stop
    // The end is raised before the start, so that the start does not go past it on the way.
    p->setEdno(15);
    p->setStno(15);
    QTest::keyClick(p, Qt::Key_Right);
    EXPECT_EQ(p->Stno(), 15);
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(p->Stno(), 14);
    // The arrows have changed the range four lines of keys long without a report; it stays pending
    // until the focus leaves.
    EXPECT_EQ(notifications, 0);
    // Up moves to the previous widget, and leaving the panel sends the pending change once.
    QTest::keyClick(p, Qt::Key_Up);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(notifications, 1);
}

TEST_F(PanelForm, ProgramWrittenRangeIsBoundedAndOrdered)
{
    // Seven months with settlement fill the cells 0 to 9, so 9 is the upper limit for the values
    // written below.
    p->SetKikan(d(2024, 6, 1), d(2024, 12, 31), d(2024, 6, 1), 99);
    p->setEdno(40);
    EXPECT_EQ(p->Edno(), 9);
    // 12 lies beyond the last cell and is brought down to 9, which is also the end of the range.
    p->setStno(12);
    EXPECT_LE(p->Stno(), p->Edno());
    EXPECT_EQ(p->Stno(), 9);
    p->setStno(-3);
    EXPECT_EQ(p->Stno(), 0);
    EXPECT_EQ(p->StMonthNo(), 0);
    EXPECT_EQ(p->EdMonthNo(), 15);             // the settlement cell stands for period slot 15
    // Switching the settlement cell off lays the year out again.
    p->setKessan(false);
    EXPECT_EQ(p->FKikan(), 8);
    EXPECT_EQ(p->LastNo(), 9);
    EXPECT_EQ(p->Edno(), 8);
    EXPECT_FALSE(p->cell(9)->isEnabled());
    // The dates here are a full calendar year, so if they were taken over FKikan would be 15 and
    // not 8.
    EXPECT_FALSE(p->SetKikan(d(2024, 1, 1), d(2024, 12, 31), d(2024, 1, 1), 31));
    EXPECT_EQ(p->FKikan(), 8);                 // an invalid closing day keeps the layout
}

TEST_F(PanelForm, DisabledPanelShowsTheRangeInTheDisabledColour)
{
    // The range 2 to 4 puts cell 3 in its middle, which makes it a fair sample of the selected
    // look.
    p->setStno(2);
    p->setEdno(4);
    p->setEnabled(false);
    EXPECT_EQ(p->cell(3)->palette().color(QPalette::Window), p->DisabelColor());
    EXPECT_EQ(p->cell(3)->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    p->setEnabled(true);
    EXPECT_EQ(p->cell(3)->palette().color(QPalette::Window), p->BackColor());
    // Cell 1 lies outside the range and takes the Kakutei colour; cell 2 is selected and keeps
    // BackColor, so the selection goes before this mode.
    p->setKakuteiMode(true);
    p->setKakuteiMNo(4);
    EXPECT_EQ(p->cell(1)->palette().color(QPalette::Window), p->KakuteiBackColor());
    EXPECT_EQ(p->cell(2)->palette().color(QPalette::Window), p->BackColor());
}
