#pragma once
// Encoding detection for text files that reach the system from outside (journal texts,
// print data), and text files read and written line by line in a chosen encoding.
//
// The classifier looks at the first bytes for the patterns of the Japanese encodings;
// the file reader then narrows its answer to what the readers handle: Shift_JIS when the
// bytes classify as Shift_JIS, UTF-16LE when they carry its byte-order mark, else UTF-8.

#include "platform/text/Codec.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <stdexcept>

// Answers of fnDetectCodePage.
inline constexpr int cpBinary = 0;            // a control byte 0x00-0x07 or a byte 0xFF
inline constexpr int cpUndecidedJapanese = 2; // EUC-JP or Shift_JIS, undecided
inline constexpr int cpShiftJis = 932;
inline constexpr int cpUtf16LE = 1200;        // byte-order mark FF FE
inline constexpr int cpUtf16BE = 1201;        // byte-order mark FE FF
inline constexpr int cpAscii = 1252;          // nothing recognised
inline constexpr int cpEucJp = 20932;
inline constexpr int cpIso2022Jp = 50220;     // ESC $ B or ESC $ @
inline constexpr int cpUtf8 = 65001;          // with byte-order mark EF BB BF
inline constexpr int cpUtf8NoBom = 65002;     // this system's own value

// Bytes examined to find a file's encoding.
inline constexpr int EncodingSampleSize = 512;

// A file that exists but cannot be opened, or a text-file operation that failed.
class ETextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Classifies `length` bytes; an empty sample (or a negative length) gives cpBinary.
// Never reads beyond `length`.
int fnDetectCodePage(const char* bytes, int32_t length);
int fnDetectCodePageHead(const QByteArray& head);

// What the UTF-8 reading of bytes holds beyond ASCII, gathered piece by piece.
// Pairs of Shift_JIS half-width katakana (bytes A1..DF) can form UTF-8 of two
// bytes ("ﾄｱﾃｽ", C4 B1 C3 BD, reads "ıý"): such a reading gives letters of
// U+0080..U+07FF only (Latin, Greek, Cyrillic and the like), while Japanese
// text in UTF-8 takes three or four bytes a character. Bytes that are text
// both ways and whose UTF-8 reading holds no character of three bytes or
// more are Shift_JIS.
struct TUtf8Reading {
    bool BeyondAscii = false;     // a character of two UTF-8 bytes or more
    bool BeyondTwoBytes = false;  // a character of three or four bytes
    void Add(QStringView text);
    // True when bytes valid both ways are to be read as Shift_JIS.
    bool ShiftJisRather() const { return BeyondAscii && !BeyondTwoBytes; }
};

// False when the file does not exist; else True with its first min(count, size) bytes.
// Throws ETextFileError when the file exists but cannot be read.
bool fnReadFileHead(const QString& fileName, int count, QByteArray& head);

// The encoding to read a text file with, from its first 512 bytes: ShiftJis when they
// classify as Shift_JIS, Utf16LE when they start with the UTF-16LE byte-order mark,
// Utf8 in every other case (a missing file too). Throws ETextFileError as fnReadFileHead.
platform::TextEncoding fnGetFileEncoding(const QString& fileName);

// A text file in one encoding, read or written line by line. Assigning names the file
// and its encoding without opening it; reset, rewrite and append open it.
// Lines read end at CR LF, LF or CR. Lines written end with CR LF. A byte-order mark at
// the start of a UTF-8 or UTF-16LE file is not part of the first line. Characters that
// the encoding cannot hold are written as '?'. Every failure throws ETextFileError.
class TTextFile {
public:
    enum class Mode { Closed, Input, Output };

    TTextFile();
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Closes the file if it is open.
    void assign(const QString& fileName, platform::TextEncoding encoding);
    // Opens for reading from the first line (an open file is closed first).
    void reset();
    // Creates the file or empties it, and opens it for writing.
    void rewrite();
    // Opens for writing at the end; a missing file is created.
    void append();
    void close();

    // True when nothing is left to read.
    bool eof();
    // The next line without its line break; an empty text at the end of the file.
    QString readLn();

    void write(QStringView text);
    void writeLn(QStringView text = {});
    void flush();

    QString fileName() const { return m_fileName; }
    platform::TextEncoding encoding() const { return m_encoding; }
    Mode mode() const { return m_mode; }
    bool isOpen() const { return m_mode != Mode::Closed; }

private:
    void requireAssigned() const;
    void openForOutput(QIODevice::OpenMode flags);
    void requireMode(Mode mode) const;
    // Decodes the next piece of the file into the buffer; False at the end of the file.
    bool fill();
    [[noreturn]] void fail(const QString& what) const;

    QString m_fileName;
    platform::TextEncoding m_encoding = platform::TextEncoding::Utf8;
    Mode m_mode = Mode::Closed;
    QFile m_file;
    std::unique_ptr<platform::TextDecoder> m_decoder;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_endOfBytes = false;
    bool m_atStart = false;
};

// Assigns the file with the encoding that fnGetFileEncoding finds; the file is not
// opened. The code page argument is accepted and not consulted.
void pcAssignFileAuto(TTextFile& file, const QString& fileName, int codePage = cpUtf8);
