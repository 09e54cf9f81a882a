/*
 * Guesses the encoding of a file from its first bytes, and reads or writes text line by line in a
 * chosen encoding. pcAssignFileAuto joins the two halves: a head of at most 512 bytes is
 * classified, the answer is narrowed to one of three encodings, and that is stored with the name.
 * Nothing stays open until reset, rewrite or append. While reading, fill decodes chunks into one
 * buffer, which eof and readLn consume through a shared position. The mode decides which calls are
 * allowed, and close must succeed before a name is replaced.
 */
#include "common/uAccEncoding.h"
#include "platform/core/FileAccess.h"

#include <QFileInfo>

using platform::TextDecoder;
using platform::TextEncoding;

namespace {

bool within(unsigned c, unsigned lo, unsigned hi)
{
    return c >= lo && c <= hi;
}

// UTF-8 without a byte-order mark: the first byte of 0x80 or more before the last four
// must start a well-formed three-byte sequence (the form of Japanese text).
bool looksLikeUtf8(const unsigned char* b, int32_t length)
{
    // The bound keeps b[j + 2] inside the sample; with four bytes or fewer the answer is false.
    for (int32_t j = 0; j < length - 4; ++j) {
        const unsigned c = b[j];
        if (c < 0x80)
            continue;
        // After E0 a second byte below A0 would be an overlong form of a character under U+0800,
        // which UTF-8 forbids.
        if (c == 0xE0)
            return within(b[j + 1], 0xA0, 0xBF) && within(b[j + 2], 0x80, 0xBF);
        if (within(c, 0xE1, 0xEF))
            return within(b[j + 1], 0x80, 0xBF) && within(b[j + 2], 0x80, 0xBF);
        return false;
    }
    return false;
}

constexpr qint64 ReadChunk = 64 * 1024;

// A name that is there but is no regular file (a folder, a pipe, a device) is
// never opened: opening a pipe for reading waits for a writer that may never come.
void requireRegularFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A missing name passes, so that the open which follows reports it.
    if (info.exists() && !info.isFile())
        throw ETextFileError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(fileName).toStdString());
}

} // namespace

int fnDetectCodePage(const char* bytes, int32_t length)
{
    if (!bytes || length <= 0)
        return cpBinary;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // The marks are tested before the scan, because the scan takes a byte FF as a sign of binary
    // data.
    if (length > 2 && b[0] == 0xFF && b[1] == 0xFE)
        return cpUtf16LE;
    if (length > 2 && b[0] == 0xFE && b[1] == 0xFF)
        return cpUtf16BE;
    if (length > 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return cpUtf8;

    // The first decisive pattern wins. A test that looks at following bytes never starts
    // in the last two positions, so it never reads past the end.
    int answer = cpAscii;
    // An undecided answer keeps the scan going: B1 B2 fits both encodings, and a later 82 settles
    // it as Shift_JIS. Plain ASCII in between changes nothing.
    for (int32_t i = 0; (answer == cpAscii || answer == cpUndecidedJapanese) && i < length - 2; ++i) {
        const unsigned c = b[i];
        if (c == 0x1B) {
            if (b[++i] == 0x24) {
                const unsigned n = b[++i];
                if (n == 0x42 || n == 0x40)
                    answer = cpIso2022Jp;
            }
        } else if (c <= 0x07 || c == 0xFF) {
            answer = cpBinary;
        } else if (c <= 0x7F || c == 0x80 || c == 0xA0) {
            // nothing to learn
        } else if (within(c, 0x81, 0x8D) || within(c, 0x8F, 0x9F)) {
            answer = cpShiftJis;
        } else if (c == 0x8E) {
            // 8E introduces a half-width katakana in EUC-JP and starts a two-byte character in
            // Shift_JIS, so a second byte of A1 to DF fits both.
            const unsigned n = b[++i];
            if (within(n, 0x40, 0x7E) || within(n, 0x80, 0xA0) || within(n, 0xE0, 0xFC))
                answer = cpShiftJis;
            else if (within(n, 0xA1, 0xDF))
                answer = cpUndecidedJapanese;
        } else if (within(c, 0xA1, 0xDF)) {
            // Such a byte is a whole katakana in Shift_JIS but the first of two in EUC-JP. B1
            // followed by 41 gives Shift_JIS, by E5 EUC-JP, and by B2 stays undecided.
            const unsigned n = b[++i];
            if (within(n, 0xE0, 0xFE))
                answer = cpEucJp;
            else if (within(n, 0xA1, 0xDF))
                answer = cpUndecidedJapanese;
            else if (n <= 0x9F)
                answer = cpShiftJis;
        } else if (within(c, 0xF0, 0xFE)) {
            answer = cpEucJp;
        } else if (within(c, 0xE0, 0xEF)) {
            const unsigned n = b[++i];
            if (within(n, 0x40, 0x7E) || within(n, 0x80, 0xA0))
                answer = cpShiftJis;
            else if (n == 0xFD || n == 0xFE)
                answer = cpEucJp;
            else if (within(n, 0xA1, 0xFC))
                answer = cpUndecidedJapanese;
        }
    }

    // UTF-8 Japanese looks like the other encodings to the scan: E3 81 82 E3 81 84 is first taken
    // for Shift_JIS, since 81 is a possible second byte there. The stricter three-byte test then
    // corrects the answer.
    if ((answer == cpUndecidedJapanese || answer == cpShiftJis || answer == cpEucJp)
        && looksLikeUtf8(b, length))
        answer = cpUtf8NoBom;
    return answer;
}

void TUtf8Reading::Add(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            continue;
        BeyondAscii = true;
        // A surrogate is half of a character of four bytes.
        if (u >= 0x800) {
            // Both flags are now set and nothing clears them, so the rest of the text cannot
            // change the result.
            BeyondTwoBytes = true;
            return;
        }
    }
}

int fnDetectCodePageHead(const QByteArray& head)
{
    return fnDetectCodePage(head.constData(), static_cast<int32_t>(head.size()));
}

bool fnReadFileHead(const QString& fileName, int count, QByteArray& head)
{
    // Emptied first, so that a missing file or an exception leaves no bytes of an earlier call.
    head.clear();
    if (!QFileInfo::exists(fileName))
        return false;
    requireRegularFile(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETextFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(fileName, file.errorString())
                                 .toStdString());
    if (count <= 0)
        return true;
    QByteArray data(count, Qt::Uninitialized);
    qint64 total = 0;
    // A single read may return fewer bytes than asked for, so it is repeated until the count is
    // reached or the file ends.
    while (total < count) {
        const qint64 n = file.read(data.data() + total, count - total);
        if (n < 0)
            throw ETextFileError(QStringLiteral("Cannot read file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
        if (n == 0)
            break;
        total += n;
    }
    // A file shorter than count leaves the end of the array uninitialised; it is cut off here.
    data.truncate(total);
    head = data;
    return true;
}

TextEncoding fnGetFileEncoding(const QString& fileName)
{
    QByteArray head;
    if (!fnReadFileHead(fileName, EncodingSampleSize, head))
        return TextEncoding::Utf8;
    switch (fnDetectCodePageHead(head)) {
    case cpShiftJis:
        return TextEncoding::ShiftJis;
    case cpUtf16LE:
        // Marked UTF-16LE text would be nothing but garbage read as UTF-8.
        return TextEncoding::Utf16LE;
    default:
        return TextEncoding::Utf8;
    }
}

void pcAssignFileAuto(TTextFile& file, const QString& fileName, int /*codePage*/)
{
    // The encoding is found before assign runs, so an exception from the detection leaves the file
    // object as it was.
    file.assign(fileName, fnGetFileEncoding(fileName));
}

// ---------------------------------------------------------------------------------

TTextFile::TTextFile() = default;

TTextFile::~TTextFile()
{
    // A destructor must not throw, so the result of this flush is not reported. Call close() first
    // to learn of a failed write.
    if (m_mode == Mode::Output)
        m_file.flush();
    m_file.close();
}

void TTextFile::assign(const QString& fileName, TextEncoding encoding)
{
    // Closing comes first because its error message names the old file; if it throws, the old
    // assignment stays.
    close();
    m_fileName = fileName;
    m_encoding = encoding;
}

void TTextFile::requireAssigned() const
{
    if (m_fileName.isEmpty())
        throw ETextFileError("Text file not assigned to a file name");
}

void TTextFile::requireMode(Mode mode) const
{
    if (m_mode != mode)
        throw ETextFileError(mode == Mode::Input ? "File not open for input" : "File not open for output");
}

// Call it directly after the failed operation, while m_file still holds that error's text.
void TTextFile::fail(const QString& what) const
{
    throw ETextFileError(QStringLiteral("%1 \"%2\". %3").arg(what, m_fileName, m_file.errorString()).toStdString());
}

void TTextFile::reset()
{
    requireAssigned();
    close();
    requireRegularFile(m_fileName);
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file"));
    // The decoder may hold part of a character between chunks, so each opening starts with a new
    // one.
    m_decoder = std::make_unique<TextDecoder>(m_encoding);
    m_buffer.clear();
    m_pos = 0;
    m_endOfBytes = false;
    m_atStart = true;
    // Set last, so that a failed opening leaves the file closed.
    m_mode = Mode::Input;
}

void TTextFile::openForOutput(QIODevice::OpenMode flags)
{
    requireAssigned();
    close();
    m_file.setFileName(m_fileName);
    if (!platform::OpenForWriting(m_file, QIODevice::WriteOnly | flags))
        fail(QStringLiteral("Cannot open file"));
    m_mode = Mode::Output;
}

void TTextFile::rewrite()
{
    openForOutput(QIODevice::Truncate);
}

void TTextFile::append()
{
    openForOutput(QIODevice::Append);
}

void TTextFile::close()
{
    if (m_mode == Mode::Closed)
        return;
    const bool wasOutput = m_mode == Mode::Output;
    const bool flushed = !wasOutput || m_file.flush();
    // Taken before the file is closed, since closing resets the error text. The exception is
    // thrown only after all state is cleared, so the object can be used again even then.
    const QString error = m_file.errorString();
    m_file.close();
    m_mode = Mode::Closed;
    m_decoder.reset();
    m_buffer.clear();
    m_pos = 0;
    if (!flushed)
        throw ETextFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_fileName, error).toStdString());
}

bool TTextFile::fill()
{
    // A chunk may decode to nothing, for instance when it holds only part of a character, so the
    // loop goes on until text appears or the bytes end.
    while (!m_endOfBytes) {
        QByteArray chunk(ReadChunk, Qt::Uninitialized);
        const qint64 n = m_file.read(chunk.data(), ReadChunk);
        if (n < 0)
            fail(QStringLiteral("Cannot read file"));
        chunk.truncate(n);
        if (n == 0)
            m_endOfBytes = true;
        // At the end the decoder is called once more with no bytes and the final flag, so that it
        // can give out what it still holds.
        QString text = m_decoder->decode(chunk, m_endOfBytes);
        if (text.isEmpty())
            continue;
        if (m_atStart) {
            m_atStart = false;
            if ((m_encoding == TextEncoding::Utf8 || m_encoding == TextEncoding::Utf16LE)
                && text.front() == QChar(0xFEFF))
                text.remove(0, 1);
        }
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        m_buffer += text;
        // Still empty when the first piece was the byte-order mark alone; the loop then reads on.
        if (!m_buffer.isEmpty())
            return true;
    }
    return false;
}

bool TTextFile::eof()
{
    requireMode(Mode::Input);
    return m_pos >= m_buffer.size() && !fill();
}

QString TTextFile::readLn()
{
    requireMode(Mode::Input);
    QString line;
    for (;;) {
        // Also the way out for a last line that has no line break.
        if (m_pos >= m_buffer.size() && !fill())
            return line;
        qsizetype k = m_pos;
        const qsizetype size = m_buffer.size();
        while (k < size && m_buffer[k] != u'\r' && m_buffer[k] != u'\n')
            ++k;
        line += QStringView(m_buffer).sliced(m_pos, k - m_pos);
        m_pos = k;
        // The line goes on in the next chunk; the part found so far is kept in line.
        if (k == size)
            continue;
        const bool cr = m_buffer[m_pos] == u'\r';
        ++m_pos;
        // A CR may be the last character of the buffer. The next chunk is then fetched to look for
        // its LF, which would otherwise be read as an empty line.
        if (cr && (m_pos < m_buffer.size() || fill()) && m_buffer[m_pos] == u'\n')
            ++m_pos;
        return line;
    }
}

void TTextFile::write(QStringView text)
{
    requireMode(Mode::Output);
    if (text.isEmpty())
        return;
    const QByteArray bytes = platform::encodeText(text, m_encoding);
    if (m_file.write(bytes) != bytes.size())
        fail(QStringLiteral("Cannot write file"));
}

void TTextFile::writeLn(QStringView text)
{
    write(text.toString() + QStringLiteral("\r\n"));
}

void TTextFile::flush()
{
    requireMode(Mode::Output);
    if (!m_file.flush())
        fail(QStringLiteral("Cannot write file"));
}
