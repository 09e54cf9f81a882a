/*
 * Checks the period panels with twelve month cells and with four quarter or two half-year cells.
 * The layout functions are run first on tables of fiscal years, with the captions and enabled
 * flags flattened into strings that can be compared at a glance. Then real panels take the same
 * dates through SetKikan, and their range is changed by setters, keys and mouse. Throughout, Stno
 * and Edno are cell indexes from 0 that must stay inside the open cells. The widget tests need an
 * active window before they send keys.
 */
#include "ui/xKikanPanel12.h"
#include "ui/xKikanPanel4.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

TDateTime d(int y, int m, int day) { return TDateTime::encodeDate(y, m, day); }

// Empty captions become "_" so that an unused cell still holds its place in the joined string.
template <int N>
QString captions(const TKikanLayoutN<N>& l)
{
    QStringList out;
    for (const QString& c : l.Caption)
        out << (c.isEmpty() ? QStringLiteral("_") : c);
    return out.join(' ');
}

// Character i stands for cell i, 1 when it can be selected, so "000000111111" opens cells 6 to 11.
template <int N>
QString enabledMask(const TKikanLayoutN<N>& l)
{
    QString s;
    for (bool e : l.Enabled)
        s += e ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

TEST(KikanPanel12, LayoutTable)
{
    struct Case {
        const char* name;
        TDateTime kishu, kimatu, kaisi;
        int sime;
        QString captions, enabled;
        int stno, edno;
    };
    // A cell is named after the month in which its period closes: with closing day 20, 21 March to
    // 20 April is "4". The first open cell is the distance of the start date from the first
    // period, so April to October gives 6.
    const Case cases[] = {
        {"calendar year", d(2024, 1, 1), d(2024, 12, 31), d(2024, 1, 1), 99,
         "1 2 3 4 5 6 7 8 9 10 11 12", "111111111111", 0, 11},
        {"April-March open from October", d(2024, 4, 1), d(2025, 3, 31), d(2024, 10, 1), 99,
         "4 5 6 7 8 9 10 11 12 1 2 3", "000000111111", 6, 11},
        {"closing day 20", d(2024, 3, 21), d(2025, 3, 20), d(2024, 3, 21), 20,
         "4 5 6 7 8 9 10 11 12 1 2 3", "111111111111", 0, 11},
        {"seven-month first year", d(2024, 6, 1), d(2024, 12, 31), d(2024, 6, 1), 99,
         "6 7 8 9 10 11 12 _ _ _ _ _", "111111100000", 0, 6},
        // A start date after the fiscal end still leaves a selectable cell.
        {"start after the end", d(2024, 6, 1), d(2024, 12, 31), d(2025, 3, 1), 99,
         "6 7 8 9 10 11 12 _ _ _ _ _", "000000100000", 6, 6},
    };
    for (const auto& c : cases) {
        const TKikanLayout12 l = fnKikanLayout12(c.kishu, c.kimatu, c.kaisi, c.sime, true);
        EXPECT_EQ(captions(l), c.captions) << c.name;
        EXPECT_EQ(enabledMask(l), c.enabled) << c.name;
        EXPECT_EQ(l.Stno, c.stno) << c.name;
        EXPECT_EQ(l.Edno, c.edno) << c.name;
        // LastNo follows the length of the year and not the start date; in these cases it equals
        // Edno because the range runs to the end.
        EXPECT_EQ(l.LastNo, c.edno) << c.name;
    }
    // With the last argument false the range is a single cell: May is one month after April, so
    // both ends are 1.
    EXPECT_EQ(fnKikanLayout12(d(2024, 4, 1), d(2025, 3, 31), d(2024, 5, 1), 99, false).Edno, 1);

    TxKikanPanel12 p;
    p.SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 4, 1), 99);
    // Values outside the panel are pulled to the nearest end, 20 to 11 and -2 to 0, and are not
    // refused.
    p.setEdno(20);
    p.setStno(-2);
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 11);
    // The 16-slot numbering has a quarter slot after every three months, so cell n is slot n + n /
    // 3: 4 gives 5 and 9 gives 12.
    p.setStno(4);
    p.setEdno(9);
    EXPECT_EQ(p.StMonNo(), 5);      // the fifth month is period slot 5 of 16
    EXPECT_EQ(p.EdMonNo(), 12);     // the tenth month: slot 12, after the third quarter slot
    // A closing day of 0 is refused, and the caption checked next shows that the earlier layout is
    // kept.
    EXPECT_FALSE(p.SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 4, 1), 0));
    EXPECT_EQ(p.cellCaption(0), "4");
}

TEST(KikanPanel4, LayoutTable)
{
    struct Case {
        const char* name;
        TDateTime kaisi;
        int btnCnt;
        bool kikanMove;
        QString captions, enabled;
        int stno, edno;
    };
    // The start month picks the first open cell by whole quarters or halves from April: August is
    // 4 months on, 4 / 3 = 1, and October is 6 months on, 6 / 3 = 2 or 6 / 6 = 1. With two buttons
    // the last two cells are blank and closed.
    const Case cases[] = {
        {"quarters, whole year", d(2024, 4, 1), 4, true, "1 2 3 4", "1111", 0, 3},
        {"quarters from October", d(2024, 10, 1), 4, true, "1 2 3 4", "0011", 2, 3},
        {"quarters from August, one cell", d(2024, 8, 1), 4, false, "1 2 3 4", "0111", 1, 1},
        {"halves from October", d(2024, 10, 1), 2, true, "上 下 _ _", "0100", 1, 1},
        {"halves, whole year", d(2024, 4, 1), 2, true, "上 下 _ _", "1100", 0, 1},
    };
    for (const auto& c : cases) {
        const TKikanLayout4 l = fnKikanLayout4(d(2024, 4, 1), d(2025, 3, 31), c.kaisi, 99, c.btnCnt, c.kikanMove);
        EXPECT_EQ(captions(l), c.captions) << c.name;
        EXPECT_EQ(enabledMask(l), c.enabled) << c.name;
        EXPECT_EQ(l.Stno, c.stno) << c.name;
        EXPECT_EQ(l.Edno, c.edno) << c.name;
    }
}

// The form owns the panel and the edit, so the raw pointers need no delete. It has to be declared
// first, because the other members are built with it as parent.
struct Panel4Form : ::testing::Test {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    TxKikanPanel4* p = new TxKikanPanel4(w.get());
    QLineEdit* after = new QLineEdit(w.get());
    int notifications = 0;

    void SetUp() override
    {
        auto* l = new QVBoxLayout(w.get());
        l->addWidget(p);
        l->addWidget(after);
        // A fixed size keeps the layout from stretching the panel; 88 pixels leave 80 for the
        // cells after the margins.
        p->setFixedSize(88, 22);
        QObject::connect(p, &TxKikanPanel4::mouseUp, [this] { ++notifications; });
        w->show();
        w->activateWindow();
        // Key focus works only in an active window, and a failed ASSERT in SetUp skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    QPoint centre(int cell) const { return p->cell(cell)->geometry().center(); }
};

TEST_F(Panel4Form, HalvesKeepTheSelectionInsideTheOpenPart)
{
    // Before any SetKikan the panel already offers all four cells.
    EXPECT_EQ(p->Stno(), 0);
    EXPECT_EQ(p->Edno(), 3);
    p->setBtnCnt(3);                                // refused
    EXPECT_EQ(p->BtnCnt(), 4);
    p->SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 4, 1), 99);
    p->setBtnCnt(2);
    EXPECT_EQ(p->cellCaption(0), "上");
    EXPECT_EQ(p->cellCaption(1), "下");
    EXPECT_FALSE(p->cell(2)->isVisible());
    // The two remaining cells share the whole inner width, so hiding the others leaves no gap.
    EXPECT_EQ(p->cell(0)->width() + p->cell(1)->width(), 88 - 8);
    EXPECT_EQ(p->Edno(), 1);
    // The new dates close the first half, so the range that began at 0 has to move to 1. The
    // button count set above stays in force.
    p->SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 10, 1), 99);
    EXPECT_FALSE(p->cell(0)->isEnabled());
    EXPECT_TRUE(p->cellSelectedLook(1));
    EXPECT_EQ(p->Stno(), 1);
    // Neither the arrows nor a click reach the closed half.
    p->setFocus();
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(p->Stno(), 1);
    QTest::mouseClick(p, Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(p->Stno(), 1);
    // Input that changes nothing sends no notification either.
    EXPECT_EQ(notifications, 0);
    // A value written by the program is held to the open part in the same way as keys and clicks.
    p->setStno(0);
    EXPECT_EQ(p->Stno(), 1);
}

TEST_F(Panel4Form, QuartersByArrowsAndDrag)
{
    p->SetKikan(d(2024, 4, 1), d(2025, 3, 31), d(2024, 7, 1), 99);
    EXPECT_EQ(p->Stno(), 1);
    EXPECT_EQ(p->Edno(), 3);
    p->setFocus();
    // A plain arrow drops the range 1 to 3 and selects the one cell after the old start.
    QTest::keyClick(p, Qt::Key_Right);
    EXPECT_EQ(p->Stno(), 2);
    EXPECT_EQ(p->Edno(), 2);
    QTest::keyClick(p, Qt::Key_Left);
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(p->Stno(), 1);                        // the first open quarter is the stop
    // Enter reports the change and passes the focus on; losing the focus must not report it a
    // second time.
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(after->hasFocus());
    // The drag runs from right to left, yet the ends come out in order, 2 and 3.
    QTest::mousePress(p, Qt::LeftButton, {}, centre(3));
    QTest::mouseMove(p, centre(2));
    QTest::mouseRelease(p, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(p->Stno(), 2);
    EXPECT_EQ(p->Edno(), 3);
    EXPECT_EQ(notifications, 2);
}
