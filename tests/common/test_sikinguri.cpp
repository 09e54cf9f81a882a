// The funds-classification lists of the standard and the medical-corporation
// chart.

#include "common/uAccSikinguriCmp.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Builds an expected record in the field order Code, Name, Suffix. Rows without a section suffix
// leave it empty, which the suffix check in the first test relies on.
TSikinKbnRec row(const char16_t* code, const char16_t* name, const char16_t* suffix = u"")
{
    return {QString::fromUtf16(code), QString::fromUtf16(name), QString::fromUtf16(suffix)};
}

// Returns a pointer into the shared SikinKbnList, or null when the code is absent. The pointer
// must not be used after the next pcSikinKbnList_Init, which replaces the list.
const TSikinKbnRec* findCode(const QString& code)
{
    for (const TSikinKbnRec& r : SikinKbnList)
        if (r.Code == code)
            return &r;
    return nullptr;
}

// The row count includes the leading "0" row and the final "99" row, and the positions in closing
// count from zero.
struct ChartCase {
    bool medical;
    std::size_t rows;
    // The rows that close a section, by position.
    std::vector<std::pair<std::size_t, TSikinKbnRec>> closing;
};

TEST(SikinKbnList, BothChartsInStatementOrder)
{
    // Between the first and last rows a code equals its position plus 10, so position 8 holds
    // "18". The standard chart ends its sections at position 37 with "47" and has "99" at 38; the
    // medical chart ends at 36 with "46" and has "99" at 37.
    const ChartCase cases[] = {
        {false, 39,
         {{8, row(u"18", u"その他の収入", u"（経常収支）")},
          {20, row(u"30", u"その他の支出", u"（経常収支）")},
          {22, row(u"32", u"その他の収入", u"（設備等収支）")},
          {26, row(u"36", u"その他の支出", u"（設備等収支）")},
          {32, row(u"42", u"その他の収入", u"（財務収支）")},
          {37, row(u"47", u"その他の支出", u"（財務収支）")}}},
        {true, 38,
         {{7, row(u"17", u"その他の収入", u"（経常収支）")},
          {20, row(u"30", u"その他の支出", u"（経常収支）")},
          {22, row(u"32", u"その他の収入", u"（設備等収支）")},
          {25, row(u"35", u"その他の支出", u"（設備等収支）")},
          {30, row(u"40", u"その他の収入", u"（財務収支）")},
          {36, row(u"46", u"その他の支出", u"（財務収支）")}}},
    };
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(c.medical ? "medical" : "standard");
        pcSikinKbnList_Init(c.medical);
        // Stops here on a wrong size, because the fixed positions read below could lie outside a
        // shorter list.
        ASSERT_EQ(SikinKbnList.size(), c.rows);
        EXPECT_EQ(SikinKbnList.front(), row(u"0", u"－"));
        EXPECT_EQ(SikinKbnList.back(), row(u"99", u"流動性現預金"));

        // Codes run 0, 11, 12, ... without gaps up to the last section, then 99.
        EXPECT_EQ(SikinKbnList[1].Code, QStringLiteral("11"));
        // Starts at 2 so that each row has a numbered predecessor, and leaves out the last row,
        // where the code jumps to 99.
        for (std::size_t i = 2; i + 1 < SikinKbnList.size(); ++i)
            EXPECT_EQ(SikinKbnList[i].Code.toInt(), SikinKbnList[i - 1].Code.toInt() + 1) << i;

        // Exactly the six closing rows carry a section suffix.
        std::set<std::size_t> withSuffix;
        for (std::size_t i = 0; i < SikinKbnList.size(); ++i)
            if (!SikinKbnList[i].Suffix.isEmpty())
                withSuffix.insert(i);
        // Comparing whole sets of positions catches a missing suffix as well as a stray one on
        // some other row.
        std::set<std::size_t> expected;
        for (const auto& [index, rec] : c.closing) {
            expected.insert(index);
            EXPECT_EQ(SikinKbnList[index], rec) << index;
        }
        EXPECT_EQ(withSuffix, expected);
    }
}

TEST(SikinKbnList, SameCodeMeansDifferentLinesPerChart)
{
    struct Case {
        const char16_t* code;
        const char16_t* standard;
        const char16_t* medical;
    };
    // A null medical name means that the code must not exist in that chart at all.
    const Case cases[] = {
        {u"11", u"現金売上", u"窓口収入"},
        {u"24", u"材料費", u"買掛金支払"},
        {u"35", u"法人税等", u"その他の支出"},
        {u"45", u"定期性預金預入", u"法人税等"},
        {u"47", u"その他の支出", nullptr},  // the medical chart ends its sections at 46
    };
    for (const Case& c : cases) {
        const QString code = QString::fromUtf16(c.code);
        pcSikinKbnList_Init(false);
        const TSikinKbnRec* s = findCode(code);
        // A failed lookup has to end the test before the name is read through the pointer.
        ASSERT_NE(s, nullptr) << code.toStdString();
        EXPECT_EQ(s->Name, QString::fromUtf16(c.standard));

        pcSikinKbnList_Init(true);
        const TSikinKbnRec* m = findCode(code);
        if (c.medical == nullptr) {
            EXPECT_EQ(m, nullptr) << code.toStdString();
        } else {
            ASSERT_NE(m, nullptr) << code.toStdString();
            EXPECT_EQ(m->Name, QString::fromUtf16(c.medical));
        }
    }
}

TEST(SikinKbnList, EachCallReplacesThePreviousList)
{
    // Switching charts and repeating the same chart both have to start from an empty list. If
    // calls appended, the first pair would leave 38 + 39 = 77 rows instead of 39.
    pcSikinKbnList_Init(true);
    pcSikinKbnList_Init(false);
    EXPECT_EQ(SikinKbnList.size(), 39u);
    EXPECT_EQ(SikinKbnList[1].Name, QStringLiteral("現金売上"));

    pcSikinKbnList_Init(true);
    pcSikinKbnList_Init(true);
    EXPECT_EQ(SikinKbnList.size(), 38u);
    EXPECT_EQ(SikinKbnList[1].Name, QStringLiteral("窓口収入"));

    // Codes are unique within a chart.
    std::set<QString> codes;
    // The insert reports false in second when the code is already in the set, so a duplicate fails
    // at its own row.
    for (const TSikinKbnRec& r : SikinKbnList)
        EXPECT_TRUE(codes.insert(r.Code).second) << r.Code.toStdString();
}

} // namespace
