/*
 * Pins down how texts turn into bytes and back, and how lengths are counted, so that data shared
 * with Windows programs keeps its exact form. Most tests walk a table of texts beside bytes
 * written in hexadecimal, encode or decode each row and compare the hexadecimal or the text.
 * Encoding replaces what it cannot write with '?', decoding replaces bad bytes with U+FFFD, and
 * the length functions have to agree with the bytes the encoder would write.
 */
#include "platform/text/Codec.h"
#include "platform/text/TextMetrics.h"
#include "PrintQt.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

QString u16(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// text and readBack differ where encoding is not reversible, either through a best-fit substitute
// or through '?'.
struct SjisCase {
    const char16_t* text;
    const char* bytes;        // CP932 in hexadecimal
    const char16_t* readBack; // what the bytes decode to
};

} // namespace

TEST(Codec, ShiftJisIsWindowsCodePage932)
{
    const SjisCase cases[] = {
        {u"ABC\\~", "4142435c7e", u"ABC\\~"},
        {u"①", "8740", u"①"},                 // NEC special character
        {u"髙", "fbfc", u"髙"},                 // IBM extension
        {u"～", "8160", u"～"},                 // 0x8160 is U+FF5E on Windows
        {u"〜", "8160", u"～"},                 // U+301C written by best fit
        {u"‐", "815d", u"‐"},                   // U+2010
        {u"−", "817c", u"－"},                  // U+2212 best fit to U+FF0D
        {u"¥", "5c", u"\\"},
        {u"ｱｲｳ", "b1b2b3", u"ｱｲｳ"},
        {u"会計データ", "89ef8c768366815b835e", u"会計データ"},
        {u"𠮷", "3f", u"?"},                    // not in CP932: one '?' for the pair
        {u"a𠮷𠮷b", "613f3f62", u"a??b"},
        {u"é", "3f", u"?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // The bytes are compared before they are decoded, so a wrong encoding cannot be hidden by
        // a decoder that makes the same mistake.
        const QByteArray bytes = encodeText(QStringView(c.text), TextEncoding::ShiftJis);
        EXPECT_EQ(bytes.toHex(), QByteArray(c.bytes));
        EXPECT_EQ(decodeText(bytes, TextEncoding::ShiftJis), u16(c.readBack));
    }
}

TEST(Codec, LoneSurrogatesBecomeOneQuestionMarkEach)
{
    // D842 and DFB7 would together form one character; the x between them leaves two halves, and
    // each has to be replaced on its own.
    const QString lone = QString(QChar(0xD842)) + u'x' + QChar(0xDFB7);
    EXPECT_EQ(encodeText(lone, TextEncoding::ShiftJis), QByteArray("?x?"));
    EXPECT_EQ(encodeText(lone, TextEncoding::Utf8), QByteArray("?x?"));
    // The replacement is written in the target encoding, low byte first: '?' is 3f00 and x is
    // 7800.
    EXPECT_EQ(encodeText(lone, TextEncoding::Utf16LE).toHex(), QByteArray("3f007800" "3f00"));
    EXPECT_FALSE(canEncode(lone, TextEncoding::Utf8));
}

TEST(Codec, CanEncodeMatchesWhatEncodeTextWrites)
{
    // Best-fit characters count as encodable: the wave dash U+301C is accepted here although it
    // reads back as U+FF5E. A true result therefore promises that no '?' is written, not that the
    // text survives unchanged.
    EXPECT_TRUE(canEncode(u"①髙ｱ～〜‐漢字ABC", TextEncoding::ShiftJis));
    EXPECT_TRUE(canEncode(u"", TextEncoding::ShiftJis));
    EXPECT_FALSE(canEncode(u"吉𠮷", TextEncoding::ShiftJis));
    EXPECT_FALSE(canEncode(u"é", TextEncoding::ShiftJis));
    EXPECT_TRUE(canEncode(u"𠮷é", TextEncoding::Utf8));
    EXPECT_TRUE(canEncode(u"𠮷é", TextEncoding::Utf16LE));
    EXPECT_TRUE(canEncode(u"あいう", TextEncoding::EucJp));
    // The converter is shared: a failed check must not leave it refusing to substitute.
    EXPECT_EQ(encodeText(u"𠮷", TextEncoding::ShiftJis), QByteArray("?"));
}

TEST(Codec, InvalidBytesDecodeToReplacementCharacter)
{
    // Each bad sequence costs one U+FFFD, and the good characters around it stay. In the last row
    // the bytes 00dc are the unit DC00, a low half without its partner, and 4100 after it is still
    // read as A. fromHex() skips the space in "4100 42".
    const struct {
        const char* bytes;
        TextEncoding enc;
        const char16_t* text;
    } cases[] = {
        {"4182", TextEncoding::ShiftJis, u"A\uFFFD"},       // lead byte cut off at the end
        {"80", TextEncoding::ShiftJis, u"\uFFFD"},
        {"8540", TextEncoding::ShiftJis, u"\uFFFD"},        // unassigned double byte
        {"41c3", TextEncoding::Utf8, u"A\uFFFD"},
        {"ff41", TextEncoding::Utf8, u"\uFFFDA"},
        {"4100 42", TextEncoding::Utf16LE, u"A\uFFFD"},      // odd trailing byte
        {"00dc4100", TextEncoding::Utf16LE, u"\uFFFDA"},     // lone low surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decodeText(hex(c.bytes), c.enc), u16(c.text));
    }
}

TEST(Codec, OtherEncodingsRoundTrip)
{
    // A null in bytes means that just the round trip is checked. In the ISO-2022-JP row 1b2442
    // switches to the Japanese set, 2422 is the character and 1b2842 switches back to ASCII, so
    // the text ends in the state it began in.
    const struct {
        const char16_t* text;
        TextEncoding enc;
        const char* bytes;
    } cases[] = {
        {u"あA", TextEncoding::EucJp, "a4a241"},
        {u"ｱ", TextEncoding::EucJp, "8eb1"},
        {u"髙", TextEncoding::EucJp, nullptr},
        {u"あ", TextEncoding::Iso2022Jp, "1b244224221b2842"},
        {u"𠮷あ", TextEncoding::Utf8, "f0a0aeb7e38182"},
        {u"𠮷あ", TextEncoding::Utf16LE, "42d8b7df4230"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const QByteArray bytes = encodeText(QStringView(c.text), c.enc);
        if (c.bytes) {
            EXPECT_EQ(bytes.toHex(), QByteArray(c.bytes));
        }
        EXPECT_EQ(decodeText(bytes, c.enc), u16(c.text));
    }
}

TEST(Codec, ByteOrderMarks)
{
    // An encoding without a mark gives an empty array, so a caller can put the result in front of
    // any text without asking first.
    EXPECT_EQ(byteOrderMark(TextEncoding::Utf8).toHex(), QByteArray("efbbbf"));
    EXPECT_EQ(byteOrderMark(TextEncoding::Utf16LE).toHex(), QByteArray("fffe"));
    EXPECT_TRUE(byteOrderMark(TextEncoding::ShiftJis).isEmpty());

    const struct {
        const char* bytes;
        TextEncoding expected;
        const char16_t* text;
    } cases[] = {
        {"efbbbfe38182", TextEncoding::Utf8, u"あ"},
        {"fffe4230", TextEncoding::Utf16LE, u"あ"},
        {"82a0", TextEncoding::ShiftJis, u"あ"},
        {"efbbbf", TextEncoding::Utf8, u""},
        {"", TextEncoding::ShiftJis, u""},
        {"efbb", TextEncoding::ShiftJis, u"\uFFFD"},  // an incomplete mark is no mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Starts with an encoding that no row expects, so a call that leaves found untouched
        // fails. Shift-JIS is passed as the fallback and has to be reported when the bytes carry
        // no complete mark.
        TextEncoding found = TextEncoding::EucJp;
        EXPECT_EQ(decodeWithBom(hex(c.bytes), TextEncoding::ShiftJis, &found), u16(c.text));
        EXPECT_EQ(found, c.expected);
    }
}

TEST(Codec, StreamDecoderKeepsCharactersSplitBetweenPieces)
{
    // Trace of the held byte: 41 gives A and 82 waits for its partner; a0 completes 82a0 and the
    // next 82 waits again. The last call brings no bytes but announces the end, which turns the
    // waiting byte into U+FFFD.
    TextDecoder sjis(TextEncoding::ShiftJis);
    EXPECT_EQ(sjis.decode(hex("4182")), u"A");
    EXPECT_EQ(sjis.decode(hex("a082")), u"あ");
    EXPECT_EQ(sjis.decode(hex(""), true), u"\uFFFD");

    TextDecoder utf8(TextEncoding::Utf8);
    // A character of four bytes arrives in two halves; the first half yields no text instead of a
    // replacement.
    EXPECT_EQ(utf8.decode(hex("f0a0")), u"");
    EXPECT_EQ(utf8.decode(hex("aeb7"), true), u"𠮷");
    utf8.decode(hex("e3"));
    // e3 begins a character of three bytes. reset() has to drop it, or the A below would come out
    // behind a U+FFFD.
    utf8.reset();
    EXPECT_EQ(utf8.decode(hex("41"), true), u"A");
}

TEST(TextMetrics, CountsWidthsAndBytes)
{
    // The three counts differ on purpose. For A𠮷B there are 3 code points, the width is 1 + 2 + 1
    // = 4, and the bytes are 1 + 1 + 1 = 3, because the middle character is written as a single
    // '?'.
    const struct {
        const char16_t* text;
        int codePoints;
        int width;
        int ansiBytes;
    } cases[] = {
        {u"", 0, 0, 0},
        {u"ABC 12", 6, 6, 6},
        {u"あいう", 3, 6, 6},
        {u"ｱｲｳﾞ", 4, 4, 4},         // half-width katakana
        {u"①～‐", 3, 6, 6},          // circled digit and the dash are ambiguous: 2
        {u"α", 1, 2, 2},
        {u"𠮷", 1, 2, 1},             // one code point, wide, written as '?'
        {u"A𠮷B", 3, 4, 3},
        {u"髙橋", 2, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(codePointCount(c.text), c.codePoints);
        EXPECT_EQ(displayWidth(c.text), c.width);
        EXPECT_EQ(ansiByteLength(c.text), c.ansiBytes);
    }
    // In this order, low half before high half, the two do not form a pair, so each counts by
    // itself.
    EXPECT_EQ(codePointCount(QString(QChar(0xDC00)) + QChar(0xD800)), 2);
}

TEST(TextMetrics, PrefixesNeverSplitCharacters)
{
    // n limits code points in one result and encoded bytes in the other. With あいう and 3, all three
    // characters fit the first limit; in bytes the first takes 2 and the second would reach 4, so
    // the cut falls before it and one byte stays unused. A limit beyond the end returns the whole
    // text, and zero or less returns none.
    const struct {
        const char16_t* text;
        int n;
        const char16_t* byCodePoints;
        const char16_t* byAnsiBytes;
    } cases[] = {
        {u"a𠮷b", 2, u"a𠮷", u"a𠮷"},
        {u"𠮷𠮷", 1, u"𠮷", u"𠮷"},
        {u"あいう", 3, u"あいう", u"あ"},
        {u"aあ", 2, u"aあ", u"a"},
        {u"ｱｲｳ", 2, u"ｱｲ", u"ｱｲ"},
        {u"abc", 10, u"abc", u"abc"},
        {u"abc", 0, u"", u""},
        {u"abc", -1, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " " + std::to_string(c.n));
        EXPECT_EQ(leftCodePoints(c.text, c.n), u16(c.byCodePoints));
        EXPECT_EQ(leftAnsiBytes(c.text, c.n), u16(c.byAnsiBytes));
    }
}
