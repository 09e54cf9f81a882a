// The string list's own quoting rules for one-line delimited text.

#include "common/z5StringList2.h"

#include <gtest/gtest.h>

namespace {

// Copies out the plain strings, so comparisons look at the items and not at the delimiter, quote
// or trim settings.
QStringList items(const TStringList2& l)
{
    return QStringList(l);
}

TEST(StringList2, CommaTextRoundTrip)
{
    TStringList2 l;
    l << QStringLiteral("a") << QStringLiteral("b c") << QStringLiteral("d,e") << QString();
    // A blank inside an item needs no quotes but a comma does. The empty last item shows only as
    // the trailing comma.
    EXPECT_EQ(l.CommaText2(), QStringLiteral("a,b c,\"d,e\","));

    TStringList2 back;
    back.setCommaText2(l.CommaText2());
    EXPECT_EQ(items(back), items(l));
}

TEST(StringList2, WritingQuotesWhatNeedsIt)
{
    // A single empty item is written as two quotes because an empty text means no items; two empty
    // items need just the comma. A tab forces quotes since it would split the item when read, and
    // inner quotes are doubled.
    struct Case {
        QStringList in;
        QString out;
    } cases[] = {
        {{}, QString()},
        {{QString()}, QStringLiteral("\"\"")},
        {{QString(), QString()}, QStringLiteral(",")},
        {{QStringLiteral("say \"hi\"")}, QStringLiteral("\"say \"\"hi\"\"\"")},
        {{QStringLiteral("x\ty"), QStringLiteral(" ")}, QStringLiteral("\"x\ty\", ")},
        {{QStringLiteral("全角　空白"), QStringLiteral("𠮷")}, QStringLiteral("全角　空白,𠮷")},
    };
    for (const Case& c : cases) {
        TStringList2 l;
        l.append(c.in);
        EXPECT_EQ(l.CommaText2(), c.out);
        TStringList2 back;
        back.setCommaText2(c.out);
        // A list of one empty item reads back as such; an empty text as no items.
        EXPECT_EQ(items(back), c.in) << c.out.toStdString();
    }
}

TEST(StringList2, ReadingRules)
{
    // Text right after a closing quote starts a new item, and an unclosed quote runs to the end.
    // The first literal is split in two because the "a" would otherwise be taken as another digit
    // of the \x02 escape.
    struct Case {
        QString in;
        QStringList out;
    } cases[] = {
        {QStringLiteral("\x01\x02" "a,b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a,\"b\"\"c\",d"), {QStringLiteral("a"), QStringLiteral("b\"c"), QStringLiteral("d")}},
        {QStringLiteral(" a , b "), {QStringLiteral(" a "), QStringLiteral(" b ")}},
        {QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("a,,b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\"ab\"cd,e"), {QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("e")}},
        {QStringLiteral("a\tb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("\"open"), {QStringLiteral("open")}},
        {QString::fromUtf16(u"a\0b,c", 5), {QStringLiteral("a")}},  // ends at the NUL
    };
    for (const Case& c : cases) {
        TStringList2 l;
        l.setCommaText2(c.in);
        EXPECT_EQ(items(l), c.out) << c.in.toStdString();
    }
}

TEST(StringList2, TrimAndOtherDelimiter)
{
    // With a semicolon as delimiter the comma is ordinary text, so "d,e" stays one item, while
    // 'b;c' needs the single quotes. Trimming removes the blanks around the unquoted "a".
    TStringList2 l;
    l.ItemTrim = true;
    l.Delimiter = u';';
    l.QuoteChar = u'\'';
    l.setDelimitedText2(QStringLiteral(" a ;'b;c';d,e"));
    EXPECT_EQ(items(l), (QStringList{QStringLiteral("a"), QStringLiteral("b;c"), QStringLiteral("d,e")}));
    // Has to come before the CommaText2 call, which changes the delimiter this output depends on.
    EXPECT_EQ(l.DelimitedText2(), QStringLiteral("a;'b;c';d,e"));
    // Reading CommaText2 switches back to comma and double quote.
    EXPECT_EQ(l.CommaText2(), QStringLiteral("a,b;c,\"d,e\""));
    EXPECT_EQ(l.Delimiter, QChar(u','));
}

} // namespace
