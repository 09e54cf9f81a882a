/*
 * Checks the date edit through the free functions that change it and the public fields that hold
 * its state. A start date, a style and a year width determine the mask, the positions of the parts
 * and the text, so the tests set these and then read the fields back. Era display works on the
 * same state: it shortens the year and, for month/day styles, limits the end date to twelve
 * months.
 */
#include "common/uAccDateCmp.h"
#include "ui/FenmorDateEdit.h"
#include "ui/FenmorEditLib.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
TDateTime d(int y, int m, int day) { return TDateTime::encodeDate(y, m, day); }
}

TEST(FenmorDateEdit, MasksAndPartPositionsByStyle)
{
    // A start of -1 means that the style has no such part. In "2024/04/01" the parts begin at 0, 5
    // and 8 and the length is 10.
    struct Case {
        std::uint8_t style;
        bool twoDigit;
        const char* mask;
        int ys, ms, ds, len;
        const char* text;   // of 2024-04-01
    };
    const Case cases[] = {
        {0, false, "0000/99/99;1; ", 0, 5, 8, 10, "2024/04/01"},
        {0, true, "00/99/99;1; ", 0, 3, 6, 8, "24/04/01"},
        {3, false, "99/99;1; ", -1, 0, 3, 5, "04/01"},
    };
    for (const auto& c : cases) {
        TFenmorDateEdit e;
        // The date and the style are set first; ApplyDateStyle then gets the year width, and the
        // results are read after it.
        SetStartDate(&e, d(2024, 4, 1).value());
        SetDateStyle(&e, c.style);
        ApplyDateStyle(&e, c.twoDigit);
        EXPECT_EQ(e.EditMask(), c.mask) << int(c.style);
        EXPECT_EQ(e.YearStart, c.ys);
        EXPECT_EQ(e.MonthStart, c.ms);
        EXPECT_EQ(e.DayStart, c.ds);
        EXPECT_EQ(e.TextLength, c.len);
        EXPECT_EQ(e.text(), c.text);
    }
}

TEST(FenmorDateEdit, StyleFocusPartAndEraDisplay)
{
    TFenmorDateEdit e;
    SetStartDate(&e, d(2024, 4, 1).value());
    SetFocusPart(&e, 0);
    EXPECT_FALSE(SetDateStyle(&e, 1));              // refused: the style stays
    EXPECT_EQ(e.DateStyle, 0);
    EXPECT_TRUE(SetDateStyle(&e, 3));
    EXPECT_EQ(e.EditMask(), "99/99;1; ");
    EXPECT_EQ(e.FocusPart, 1);                      // a year focus moves to the month
    EXPECT_FALSE(e.YearFocus);

    // Era display on a month/day style keeps the end within twelve months of the start.
    SetEndDate(&e, d(2025, 6, 30).value());
    EXPECT_EQ(e.EndDate, d(2025, 6, 30));
    SetWarekiMode(&e, true);
    // Twelve months from 2024-04-01 end on 2025-03-31, so turning era display on pulls the June
    // date back. An end set later, such as August, is cut the same way.
    EXPECT_EQ(e.EndDate, d(2025, 3, 31));
    SetEndDate(&e, d(2025, 8, 31).value());
    EXPECT_EQ(e.EndDate, d(2025, 3, 31));
    EXPECT_TRUE(CheckWarekiSpan(&e));
    // 2024 is year 6 of Reiwa, whose year 1 was 2019.
    EXPECT_EQ(e.StartEra.Gengo, "令和");
    EXPECT_EQ(e.StartEra.ee, 6);

    // Era display forces two-digit years and the eight-character mask.
    TFenmorDateEdit f;
    // The first day of Reiwa: the year shown is 01, not 19.
    SetStartDate(&f, d(2019, 5, 1).value());
    SetWarekiMode(&f, true);
    EXPECT_TRUE(f.TwoDigitYear);
    EXPECT_EQ(f.EditMask(), "00/99/99;1; ");
    EXPECT_EQ(f.TextLength, 8);
    EXPECT_EQ(f.text(), "01/05/01");
    SetWarekiMode(&f, false);
    // Called with false to ask for four-digit years again after era display had forced two.
    ApplyDateStyle(&f, false);
    EXPECT_EQ(f.text(), "2019/05/01");
    AssignGengoTable(&f, GengoTable);
    EXPECT_EQ(f.GengoCount, GengoTable.size());
    SetUseGengoTable(&f, false);
    EXPECT_EQ(f.GengoCount, 0);
}
