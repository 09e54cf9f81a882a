/*
 * Checks the conversions of Japanese text between Shift_JIS, JIS and EUC, and the web, Base64 and
 * MIME header codings built around them. Most tests compare exact bytes and then convert back, so
 * an error in either direction shows up. The converter's two settings, for half-width kana and for
 * the escape that ends a JIS run, stay in force between calls, and the tests change them as they
 * go. Broken input has to yield marked or unchanged text and not a failure.
 */
#include "ui/xPzConv.h"

#include <gtest/gtest.h>

namespace {

// Texts are given as numbers so that the result does not depend on the encoding of the source, and
// zero bytes can be included.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// "漢字" (0x8ABF 0x8E9A) and "あ" (0x82A0) in Shift_JIS.
const QByteArray kKanji = bytes({0x8A, 0xBF, 0x8E, 0x9A});
const QByteArray kA = bytes({0x82, 0xA0});

} // namespace

TEST(xPzConv, PairArithmeticRoundTripsEveryJisCell)
{
    // JIS uses 33 to 126 for both bytes, so the loops cover all 94 * 94 = 8836 cells.
    for (int j1 = 33; j1 <= 126; ++j1)
        for (int j2 = 33; j2 <= 126; ++j2) {
            int s1 = 0, s2 = 0, k1 = 0, k2 = 0;
            ASSERT_TRUE(TxPzConv::jisToSJisPair(j1, j2, s1, s2));
            TxPzConv::sjisToJisPair(s1, s2, k1, k2);
            ASSERT_EQ(k1, j1);
            ASSERT_EQ(k2, j2);
        }
    int s1 = 0, s2 = 0;
    EXPECT_TRUE(TxPzConv::jisToSJisPair(0x24, 0x22, s1, s2));  // あ
    EXPECT_EQ(s1, 0x82);
    EXPECT_EQ(s2, 0xA0);
}

TEST(xPzConv, SJisToJisEndsRunsAndRoundTrips)
{
    TxPzConv c;
    const QByteArray text = "ab" + kKanji;
    const QByteArray jis = c.SJisToJis(text);
    // ESC $ B opens the double-byte run and ESC ( B closes it; without the closing escape,
    // following ASCII would be read as kanji. 0x8ABF becomes 0x3441 and 0x8E9A becomes 0x3B7A.
    EXPECT_EQ(jis, QByteArray("ab\x1b$B") + bytes({0x34, 0x41, 0x3B, 0x7A}) + "\x1b(B");
    EXPECT_EQ(c.JisToSJis(jis), text);
    c.JisByteCodeType = btRoman;
    EXPECT_TRUE(c.SJisToJis(text).endsWith("\x1b(J"));
    // Two double-byte runs with ASCII between and after them show that each run is opened and
    // closed separately.
    EXPECT_EQ(c.JisToSJis(c.SJisToJis(kA + "x" + kKanji + "y")), kA + "x" + kKanji + "y");
    EXPECT_EQ(c.SJisToJis(QByteArray()), QByteArray());
}

TEST(xPzConv, HalfWidthKanaTreatment)
{
    struct Case { TJisKanaConvType type; QByteArray in; QByteArray out; };
    const QByteArray ga = bytes({0x83, 0x4B}), ka = bytes({0x83, 0x4A}), pa = bytes({0x83, 0x70}),
                     ha = bytes({0x83, 0x6E}), a = bytes({0x83, 0x41}), dak = bytes({0x81, 0x4A}),
                     han = bytes({0x81, 0x4B}), vu = bytes({0x83, 0x94});
    // ktZenWithDaku joins a kana and its mark when a combined character exists and otherwise
    // writes two characters; ktZenSepaDaku keeps the mark separate, and ktNone leaves the bytes as
    // they are.
    const Case cases[] = {
        {ktZenWithDaku, bytes({0xB6, 0xDE}), ga},           // ｶﾞ -> ガ
        {ktZenWithDaku, bytes({0xCA, 0xDF}), pa},           // ﾊﾟ -> パ
        {ktZenWithDaku, bytes({0xB3, 0xDE}), vu},           // ｳﾞ -> ヴ
        {ktZenWithDaku, bytes({0xB1, 0xDE}), a + dak},      // ｱﾞ -> ア゛
        {ktZenWithDaku, bytes({0xB6, 0xDF}), ka + han},     // ｶﾟ -> カ゜
        {ktZenSepaDaku, bytes({0xB6, 0xDE}), ka + dak},
        {ktZenSepaDaku, bytes({0xCA, 0xDF}), ha + han},
        {ktZenSepaDaku, bytes({0xB1, 0xDE}), a + dak},
        {ktNone, bytes({0xB6, 0xDE}), bytes({0xB6, 0xDE})},
        {ktZenWithDaku, "x" + kKanji, "x" + kKanji},        // double-byte text untouched
    };
    for (const auto& tc : cases) {
        TxPzConv c;
        c.JisKanaConvType = tc.type;
        EXPECT_EQ(c.ConvertHankakuKana(tc.in).toHex(), tc.out.toHex()) << tc.in.toHex().constData();
    }
    // Every half-width katakana has a full-width double-byte form.
    TxPzConv c;
    c.JisKanaConvType = ktZenSepaDaku;
    // The bytes go in one at a time, so no mark can join a preceding kana and each result must be
    // exactly two bytes.
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const QByteArray z = c.ConvertHankakuKana(bytes({b}));
        ASSERT_EQ(z.size(), 2);
        // The cast is needed because char may be signed, which would turn 0x83 into a negative
        // number.
        ASSERT_TRUE(TxPzConv::isSJisLeadByte(static_cast<unsigned char>(z[0])));
    }
}

TEST(xPzConv, JisHalfWidthKanaAndBrokenPairs)
{
    TxPzConv c;
    EXPECT_EQ(c.JisToSJis(QByteArray("\x1b(I") + bytes({0x36}) + "\x1b(B" + "a"), bytes({0xB6}) + "a");
    // A row outside the JIS X 0208 range and half a pair are kept visible as "?".
    EXPECT_EQ(c.JisToSJis(QByteArray("\x1b$B") + bytes({0x7F, 0x21, 0x24}) + "\x1b(B"), QByteArray("??"));
}

TEST(xPzConv, EucConversion)
{
    TxPzConv c;
    // Kana conversion is off so that 0xB1 reaches the EUC step as half-width kana, written there
    // as 0x8E 0xB1.
    c.JisKanaConvType = ktNone;
    const QByteArray sjis = "a" + kKanji + bytes({0xB1});
    const QByteArray euc = c.SJisToEuc(sjis);
    // The kanji are the JIS bytes with 0x80 added to each: 0x3441 becomes 0xB4C1.
    EXPECT_EQ(euc.toHex(), (QByteArray("a") + bytes({0xB4, 0xC1, 0xBB, 0xFA, 0x8E, 0xB1})).toHex());
    EXPECT_EQ(c.EucToSJis(euc), sjis);
    c.JisKanaConvType = ktZenWithDaku;  // half-width kana become full-width first
    EXPECT_EQ(c.SJisToEuc(bytes({0xB1})).toHex(), QByteArray("a5a2"));
    // A lead byte whose second byte is not EUC is marked, the rest survives.
    EXPECT_EQ(c.EucToSJis(bytes({0xB4, 0x41, 0x42})), QByteArray("?AB"));
    EXPECT_EQ(c.EucToSJis(bytes({0xB4})), QByteArray("?"));
}

TEST(xPzConv, WebEncodingIsReversible)
{
    TxPzConv c;
    EXPECT_EQ(c.WebEncode("a b"), QByteArray("a+b"));
    EXPECT_EQ(c.WebEncode(kA), QByteArray("%82%a0"));
    // These samples contain the characters that the coding itself uses; a plain "+" or "%" left
    // unescaped would decode to something else.
    for (const QByteArray& text : {QByteArray("a b&c=d+e%f"), "x" + kKanji + " ?#", QByteArray("100%")})
        EXPECT_EQ(c.WebDecode(c.WebEncode(text)), text) << text.constData();
    // Hex digits are read in either case, and a bare "+" stands for a space while an escaped one
    // stays a plus.
    EXPECT_EQ(c.WebDecode("%2B+%2b"), QByteArray("+ +"));
    EXPECT_EQ(c.WebDecode("%41%4a"), QByteArray("AJ"));
    EXPECT_EQ(c.WebDecode("50%"), QByteArray("50%"));   // truncated escape kept, no failure
    EXPECT_EQ(c.WebDecode("%4"), QByteArray("%4"));
    EXPECT_EQ(c.WebDecode("%zz"), QByteArray("%zz"));
}

TEST(xPzConv, Base64KeepsZeroBytesAndPartialGroups)
{
    TxPzConv c;
    // Groups of one, two and three bytes give two, one and no "=" signs. Samples with zero bytes
    // use bytes(), since a string literal would end at the first zero.
    struct Case { QByteArray plain; QByteArray code; };
    const Case cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"},
        {bytes({'a', 0, 'b'}), "YQBi"}, {bytes({0, 0, 0}), "AAAA"}, {bytes({'x', 0}), "eAA="},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(c.B64Encode(tc.plain), tc.code);
        EXPECT_EQ(c.B64Decode(tc.code).toHex(), tc.plain.toHex()) << tc.code.constData();
    }
    // Line breaks are skipped, and the last group "ZA" still gives "d" without its padding.
    EXPECT_EQ(c.B64Decode("YWJj\r\nZA"), QByteArray("abcd"));
}

TEST(xPzConv, MimeHeaderWords)
{
    TxPzConv c;
    EXPECT_EQ(c.MIMEHeaderEncode("plain subject"), QByteArray("plain subject"));
    const QByteArray word = c.MIMEHeaderEncode(kKanji);
    EXPECT_EQ(word, "=?ISO-2022-JP?B?" + c.B64Encode(c.SJisToJis(kKanji)) + "?=");
    // The second word has its charset name in lower case. The Base64 part is put back afterwards,
    // because its letters are case-sensitive and lower-casing them would change the data.
    EXPECT_EQ(c.MIMEHeaderDecode("Re: " + word + " " + word.toLower().replace("?b?" + c.B64Encode(c.SJisToJis(kKanji)).toLower(), "?B?" + c.B64Encode(c.SJisToJis(kKanji))) + "!"),
              "Re: " + kKanji + " " + kKanji + "!");
    // An encoded word without its closing "?=" is passed through untouched.
    EXPECT_EQ(c.MIMEHeaderDecode("a =?ISO-2022-JP?B?GyRC"), QByteArray("a =?ISO-2022-JP?B?GyRC"));
}
