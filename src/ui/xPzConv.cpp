/*
 * Converts 8-bit Japanese text character by character, with Shift_JIS as the hub: the JIS and EUC
 * decoders produce it and the encoders start from it. Both sides share the arithmetic of
 * jisToSJisPair and sjisToJisPair and differ in how a two-byte character is marked, by escape
 * sequences in JIS and by high bits in EUC. Both encoders first run ConvertHankakuKana, so
 * JisKanaConvType affects them and, through SJisToJis, the MIME header too. The MIME methods chain
 * the JIS and Base64 steps in opposite orders.
 */
#include "ui/xPzConv.h"

namespace {

const char ESC = 0x1B;

// Full-width forms of the half-width katakana 0xA1..0xDF, as Shift_JIS pairs.
// The order is that of JIS X 0201 ("｡｢｣､･ｦｧ...ﾝﾞﾟ").
const unsigned short kZenkaku[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendPair(QByteArray& out, int s1, int s2)
{
    out.append(char(s1));
    out.append(char(s2));
}

} // namespace

// Two JIS rows share one Shift_JIS lead byte, the odd row using the lower second bytes and the
// even row those from 159 up. For example 36, 34 gives s2 = 34 + 126 = 160 and s1 = 18 + 112 =
// 130, that is 0x82A0. On false, s1 and s2 keep their values.
bool TxPzConv::jisToSJisPair(int j1, int j2, int& s1, int& s2)
{
    if (j1 < 33 || j1 > 126)
        return false;
    // An odd row maps 33..95 to 64..126 and 96..126 to 128..158; the extra one steps over 127,
    // which Shift_JIS does not use as a second byte.
    if (j1 % 2 == 0)
        s2 = j2 + 126;
    else
        s2 = j2 < 96 ? j2 + 31 : j2 + 32;
    // Rows up to 94 give lead bytes 129..159; later rows give 224..239, leaving the half-width
    // katakana range free.
    s1 = (j1 + 1) / 2 + (j1 <= 94 ? 112 : 176);
    return true;
}

// Inverse of jisToSJisPair. A second byte up to 158 means the odd row of the two, hence the minus
// one: 130, 160 gives j1 = 2 * 18 - 0 = 36 and j2 = 160 - 126 = 34.
void TxPzConv::sjisToJisPair(int s1, int s2, int& j1, int& j2)
{
    j1 = 2 * (s1 >= 160 ? s1 - 176 : s1 - 112) - (s2 <= 158 ? 1 : 0);
    if (s2 < 127)
        j2 = s2 - 31;
    else if (s2 < 159)
        j2 = s2 - 32;
    else
        j2 = s2 - 126;
}

// ktZenSepaDaku widens each kana and each sound mark on its own; ktZenWithDaku joins a kana and
// the mark after it where a combined character exists.
QByteArray TxPzConv::ConvertHankakuKana(const QByteArray& s) const
{
    if (JisKanaConvType == ktNone)
        return s;
    QByteArray out;
    out.reserve(s.size() * 2);
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // A pair is copied whole because its second byte may lie in 0xA1..0xDF and would otherwise
        // be taken for a half-width kana.
        if (isSJisLeadByte(b) && i + 1 < n) {
            out.append(s[i]);
            out.append(s[++i]);
            continue;
        }
        if (!isHankakuKana(b)) {
            out.append(s[i]);
            continue;
        }
        int z = kZenkaku[b - 0xA1];
        if (JisKanaConvType == ktZenWithDaku && i + 1 < n) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            const int lo = z & 0xFF;
            const bool kaToTo = b >= 0xB6 && b <= 0xC4;  // ｶ..ﾄ
            const bool haToHo = b >= 0xCA && b <= 0xCE;  // ﾊ..ﾎ
            // The voiced form directly follows its base kana, so 0xB6 0xDE becomes 0x834A + 1 =
            // 0x834B. The mark is skipped only when it merges; otherwise the next pass turns it
            // into a full-width mark.
            if (next == 0xDE) {
                // The code after 0x8345 is a different kana, so the voiced form is set outright.
                if (b == 0xB3) {                          // ｳﾞ -> ヴ
                    z = 0x8394;
                    ++i;
                } else if ((kaToTo || haToHo) && ((lo >= 0x4A && lo <= 0x67) || (lo >= 0x6E && lo <= 0x7A))) {
                    z += 1;
                    ++i;
                }
            } else if (next == 0xDF && haToHo && lo >= 0x6E && lo <= 0x7A) {
                // These kana come in threes, plain, voiced and half-voiced: 0xCA 0xDF becomes
                // 0x836E + 2 = 0x8370.
                z += 2;
                ++i;
            }
        }
        appendPair(out, z >> 8, z & 0xFF);
    }
    return out;
}

// Reads the bytes in the character set chosen by the last escape sequence, starting as
// single-byte. Known escapes switch the mode and are dropped; for an unknown or cut-off one the
// ESC byte is copied and the mode stays.
QByteArray TxPzConv::JisToSJis(const QByteArray& s) const
{
    enum Mode { Single, Double, Kana } mode = Single;
    QByteArray out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == ESC && i + 2 < n) {
            const QByteArray seq = s.mid(i + 1, 2);
            if (seq == "$B" || seq == "$@") { mode = Double; i += 3; continue; }
            if (seq == "(B" || seq == "(J") { mode = Single; i += 3; continue; }
            if (seq == "(I") { mode = Kana; i += 3; continue; }
        }
        const auto b = static_cast<unsigned char>(c);
        if (mode == Double && b >= 0x21) {
            if (i + 1 >= n || static_cast<unsigned char>(s[i + 1]) < 0x21) {
                out.append('?');  // half a character before an escape or the end
                ++i;
                continue;
            }
            int s1 = 0, s2 = 0;
            if (jisToSJisPair(b, static_cast<unsigned char>(s[i + 1]), s1, s2))
                appendPair(out, s1, s2);
            else
                out.append('?');  // not a JIS X 0208 row: keep the loss visible
            i += 2;
            continue;
        }
        // The 7-bit katakana 0x21..0x5F land on 0xA1..0xDF, so 0x31 becomes 0xB1.
        if (mode == Kana && b >= 0x21 && b <= 0x5F)
            out.append(char(b + 0x80));
        else
            out.append(c);  // line breaks inside a double-byte run are passed through
        ++i;
    }
    return out;
}

// Writes an escape only where a run of pairs begins or ends, so neighbouring pairs share one.
// 0x82A0 alone becomes ESC $ B, 0x24 0x22 and the closing escape picked by JisByteCodeType.
QByteArray TxPzConv::SJisToJis(const QByteArray& s) const
{
    const QByteArray in = ConvertHankakuKana(s);
    const QByteArray back = JisByteCodeType == btRoman ? QByteArray("\x1b(J") : QByteArray("\x1b(B");
    QByteArray out;
    bool inDouble = false;
    const int n = in.size();
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (isSJisLeadByte(b) && i + 1 < n) {
            if (!inDouble) {
                out.append("\x1b$B");
                inDouble = true;
            }
            int j1 = 0, j2 = 0;
            sjisToJisPair(b, static_cast<unsigned char>(in[i + 1]), j1, j2);
            appendPair(out, j1, j2);
            ++i;
            continue;
        }
        if (inDouble) {
            out.append(back);
            inDouble = false;
        }
        out.append(in[i]);
    }
    // Text ending in a pair must still return to the single-byte set, or whatever is appended
    // later would be read as double-byte.
    if (inDouble)
        out.append(back);
    return out;
}

// EUC carries the JIS pair with 128 added to both bytes, so 0xA4 0xA2 is reduced to 36, 34 and
// comes out as 0x82A0.
QByteArray TxPzConv::EucToSJis(const QByteArray& s) const
{
    QByteArray out;
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xA1 && b <= 0xFE) {
            const int b2 = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : -1;
            int s1 = 0, s2 = 0;
            if (b2 >= 0xA1 && jisToSJisPair(b - 128, b2 - 128, s1, s2)) {
                appendPair(out, s1, s2);
                ++i;
            } else {
                // A lead byte without a valid second byte: mark it and go on with the
                // next byte as it is, instead of failing the whole text.
                out.append('?');
            }
            continue;
        }
        // 0x8E announces one half-width kana whose byte is the same in Shift_JIS, so just the
        // prefix is dropped.
        if (b == 0x8E && i + 1 < n && isHankakuKana(static_cast<unsigned char>(s[i + 1]))) {
            out.append(s[++i]);
            continue;
        }
        out.append(s[i]);
    }
    return out;
}

QByteArray TxPzConv::SJisToEuc(const QByteArray& s) const
{
    const QByteArray in = ConvertHankakuKana(s);
    QByteArray out;
    const int n = in.size();
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (isSJisLeadByte(b) && i + 1 < n) {
            int j1 = 0, j2 = 0;
            sjisToJisPair(b, static_cast<unsigned char>(in[i + 1]), j1, j2);
            appendPair(out, j1 + 128, j2 + 128);
            ++i;
        } else if (isHankakuKana(b)) {
            // Reached only under ktNone, since the other settings have already widened these
            // bytes.
            out.append(char(0x8E));
            out.append(in[i]);
        } else {
            out.append(in[i]);
        }
    }
    return out;
}

QByteArray TxPzConv::WebEncode(const QByteArray& s) const
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Characters that carry meaning in a form body are escaped as well, so
        // that WebDecode gives back exactly the text that was encoded.
        if (b >= 0x80 || b < 0x20 || c == '+' || c == '&' || c == '=' || c == '%' || c == '#' || c == '?') {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray TxPzConv::WebDecode(const QByteArray& s) const
{
    QByteArray out;
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const char c = s[i];
        // Both digits must exist and be valid before they count: "%82" gives 8 * 16 + 2 = 130,
        // while "%4" at the end is kept.
        if (c == '%' && i + 2 < n && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.append(char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (c == '+') {
            out.append(' ');
        } else {
            out.append(c);  // a "%" without two hex digits stays as written
        }
    }
    return out;
}

QByteArray TxPzConv::B64Encode(const QByteArray& s) const
{
    return s.toBase64();
}

QByteArray TxPzConv::B64Decode(const QByteArray& s) const
{
    // Decoding follows the padding, so zero bytes and a last partial group are kept;
    // characters outside the alphabet (line breaks) are skipped.
    return QByteArray::fromBase64(s);
}

// Pure ASCII is returned unchanged. Otherwise the whole text, ASCII parts included, becomes a
// single encoded word, whatever its length.
QByteArray TxPzConv::MIMEHeaderEncode(const QByteArray& s) const
{
    bool plain = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) { plain = false; break; }
    if (plain)
        return s;
    return "=?ISO-2022-JP?B?" + B64Encode(SJisToJis(s)) + "?=";
}

// Copies text until a start marker, then collects Base64 up to "?=" and decodes it. The marker
// matches in either letter case; words in another charset or encoding pass through as written.
QByteArray TxPzConv::MIMEHeaderDecode(const QByteArray& s) const
{
    static const QByteArray start = "=?ISO-2022-JP?B?";
    QByteArray out;
    QByteArray word;
    bool inWord = false;
    int wordStart = 0;
    const int n = s.size();
    for (int i = 0; i < n;) {
        if (!inWord && s.mid(i, start.size()).toUpper() == start) {
            inWord = true;
            wordStart = i;
            word.clear();
            i += start.size();
            continue;
        }
        if (inWord) {
            if (s.mid(i, 2) == "?=") {
                out.append(JisToSJis(B64Decode(word)));
                inWord = false;
                i += 2;
                continue;
            }
            word.append(s[i++]);
            continue;
        }
        out.append(s[i++]);
    }
    if (inWord)
        out.append(s.mid(wordStart));  // an unterminated word is kept as written
    return out;
}
