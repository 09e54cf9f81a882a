#pragma once
// Code-page conversion for every part of the program, through ICU converters.
//
// ShiftJis is Windows code page 932 (the NEC and IBM extensions included, 0x8160 read as
// U+FF5E): the "ANSI" code page of the data. Writing uses the converters' best-fit
// mappings as Windows does (U+301C is written as 0x8160, U+00A5 as 0x5C); a code point
// that has no mapping at all is written as one '?'. Reading turns every byte sequence
// that is not valid in the encoding into U+FFFD.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>
#include <stdexcept>

namespace platform {

// The converter library cannot open a converter or fails a conversion (a
// broken installation, never the text itself).
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TextEncoding { ShiftJis, EucJp, Iso2022Jp, Utf8, Utf16LE };

// Unencodable code points become '?' (one per code point, a surrogate pair being one).
QByteArray encodeText(QStringView text, TextEncoding enc);
// Invalid or unmapped byte sequences become U+FFFD.
QString decodeText(QByteArrayView bytes, TextEncoding enc);
// True when every code point of the text has a mapping (best-fit mappings count).
bool canEncode(QStringView text, TextEncoding enc);
// Utf8: EF BB BF, Utf16LE: FF FE; empty for the other encodings.
QByteArray byteOrderMark(TextEncoding enc);
// Reads a whole file's bytes as text: a UTF-8 or UTF-16LE byte-order mark wins (and is
// stripped), else `fallback`. `found` receives the encoding used.
QString decodeWithBom(QByteArrayView bytes, TextEncoding fallback, TextEncoding* found = nullptr);

// Decodes a byte stream that arrives in pieces: a character split between two pieces is
// kept until the rest arrives. The last piece is passed with `last` = true, so that an
// incomplete sequence at the very end becomes U+FFFD.
class TextDecoder {
public:
    explicit TextDecoder(TextEncoding enc);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    QString decode(QByteArrayView bytes, bool last = false);
    // Forgets any partial character (to read a stream again from its start).
    void reset();
    TextEncoding encoding() const { return m_encoding; }

private:
    struct Impl;
    TextEncoding m_encoding;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
