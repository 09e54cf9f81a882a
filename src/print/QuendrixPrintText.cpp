/*
 * Reads a form's text line by line and indexes its pages as far as a caller asks. Two readers
 * stand on the same data: ReadLine and SetPosition move m_read, IndexMore moves m_scan, so
 * indexing leaves the reading position alone. Open chooses the encoding from the head, or hands
 * UTF-16 to SetText; both end in openDevices, which starts the index afresh. PageCount, PageStart
 * and PageInfo drive the scan until their answer is known. These const methods change the index
 * and the shared decoder without a lock.
 */
#include "print/QuendrixPrintText.h"

#include "platform/text/Codec.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of one device read; the index steps derive from it: 16 chunks (4 MB) in PageCount, a
// quarter (64 KB) in PageStart and PageInfo.
constexpr qint64 kChunk = 256 * 1024;
// Bytes of the head that decide between UTF-8 and Shift_JIS.
constexpr qint64 kHead = 64 * 1024;

bool isAsciiSpace(char c)
{
    // The range covers tab, LF, VT, FF and CR. Bytes from 0x80 up never match, whether char is
    // signed or not.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAscii(const char* b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(b[i]) >= 0x80)
            return false;
    return true;
}

// Case-insensitive comparison of an ASCII field with an upper-case word.
bool sameWord(const char* b, qsizetype n, const char* word)
{
    qsizetype i = 0;
    for (; i < n && word[i]; ++i) {
        char c = b[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    // Both must end together, so neither "EX" nor an empty field equals "E".
    return i == n && !word[i];
}

QStringView firstField(QStringView line)
{
    // For "ORIENTATION; 2 ;x" this gives "ORIENTATION", and secondField gives "2". The views point
    // into the caller's string, which must outlive them.
    const qsizetype i = line.indexOf(u';');
    return (i < 0 ? line : line.first(i)).trimmed();
}

QStringView secondField(QStringView line)
{
    const qsizetype i = line.indexOf(u';');
    if (i < 0)
        return {};
    return firstField(line.sliced(i + 1));
}

} // namespace

// Lines of a device from a byte offset, in chunks; a line ends at CR LF, LF or CR.
struct TQdrPrintText::Reader {
    std::unique_ptr<QIODevice> dev;
    QByteArray buf;
    // Device offset of buf[0]. The device itself stands at bufStart + buf.size(), which fill
    // relies on when it appends.
    qint64 bufStart = 0;
    qsizetype at = 0;

    qint64 offset() const { return bufStart + at; }

    void seek(qint64 off)
    {
        // A target inside the buffer, its end included, needs no device access; at the end, the
        // following next() fills.
        if (off >= bufStart && off <= bufStart + buf.size()) {
            at = off - bufStart;
            return;
        }
        dev->seek(off);
        buf.clear();
        bufStart = off;
        at = 0;
    }

    bool fill()
    {
        // Drops the lines already handed out, so the buffer keeps the unfinished line plus one new
        // chunk; a line longer than a chunk makes it grow.
        if (at > 0) {
            buf.remove(0, at);
            bufStart += at;
            at = 0;
        }
        const QByteArray more = dev->read(kChunk);
        if (more.isEmpty())
            return false;
        buf.append(more);
        return true;
    }

    // The next line as a pointer into the buffer (valid until the next call).
    bool next(const char*& line, qsizetype& n)
    {
        // After a fill the line is searched again from its start, because fill moves the bytes and
        // the old pointers no longer hold.
        for (;;) {
            const char* b = buf.constData() + at;
            const char* e = buf.constData() + buf.size();
            const char* p = b;
            while (p < e && *p != '\n' && *p != '\r')
                ++p;
            // A CR in the last buffered byte is left undecided: its LF may open the next chunk and
            // would otherwise count as an extra empty line.
            if (p < e && !(*p == '\r' && p + 1 == e)) {
                line = b;
                n = p - b;
                // For "AB\r\nC" n is 2 and at moves by 4; for "AB\rC" it moves by 3.
                at += n + ((*p == '\r' && p[1] == '\n') ? 2 : 1);
                return true;
            }
            if (fill())
                continue;
            // End of the device: the rest is the last line (a lone CR ends it).
            b = buf.constData() + at;
            e = buf.constData() + buf.size();
            // Text that ends with a line end yields no further empty line.
            if (b == e)
                return false;
            line = b;
            n = (e[-1] == '\r') ? e - b - 1 : e - b;
            at = buf.size();
            return true;
        }
    }
};

TQdrPrintText::TQdrPrintText() : m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless) {}

TQdrPrintText::~TQdrPrintText() = default;

void TQdrPrintText::Close()
{
    m_open = false;
    // The readers go before m_memory is cleared, since after SetText their buffers point into it.
    m_read.reset();
    m_scan.reset();
    m_memory.clear();
    m_starts.clear();
    m_info.clear();
    m_scanDone = false;
    m_line = 0;
    m_size = 0;
    // Only a file with a UTF-8 byte order mark sets this again.
    m_start = 0;
}

bool TQdrPrintText::Open(const QString& fileName)
{
    Close();
    m_name = fileName;
    if (fileName.isEmpty())
        return false;
    // Only a regular file is read: a pipe or a device named as a form (or a
    // link to one) is refused without waiting for it and without reading
    // without end.
    {
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (fd >= 0)
            ::close(fd);
        if (!regular)
            return false;
    }
    auto read = std::make_unique<QFile>(fileName);
    auto scan = std::make_unique<QFile>(fileName);
    if (!read->open(QIODevice::ReadOnly) || !scan->open(QIODevice::ReadOnly))
        return false;
    // peek leaves the position at 0, so the later reads still see the whole file, mark included.
    const QByteArray head = read->peek(kHead);
    if (head.startsWith("\xFF\xFE")) {
        // UTF-16 (hand-made forms): held re-encoded as UTF-8.
        SetText(platform::decodeText(QByteArrayView(read->readAll()).sliced(2), platform::TextEncoding::Utf16LE),
                fileName);
        return true;
    }
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_utf8 = true;
        // The length of the mark; Reset and the index start behind it, so it never shows up in the
        // first line.
        m_start = 3;
    } else {
        // The head up to its last line end, so that no character is cut.
        const qsizetype cut = head.size() < kHead ? head.size() : std::max(head.lastIndexOf('\n') + 1, qsizetype(0));
        // With a full head whose last LF is at 65,500, 65,501 bytes are probed; a shorter head is
        // the whole file and is probed whole.
        QStringDecoder probe(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)probe.decode(QByteArrayView(head).first(cut));
        // A full head without any LF probes nothing and counts as UTF-8; decode still falls back
        // for each line that is not.
        m_utf8 = !probe.hasError();
    }
    return openDevices(std::move(read), std::move(scan));
}

void TQdrPrintText::SetText(const QString& text, const QString& name)
{
    Close();
    m_name = name;
    // The buffers below read this member in place, so it must not change while they are open.
    m_memory = text.toUtf8();
    m_utf8 = true;
    auto read = std::make_unique<QBuffer>(&m_memory);
    auto scan = std::make_unique<QBuffer>(&m_memory);
    read->open(QIODevice::ReadOnly);
    scan->open(QIODevice::ReadOnly);
    openDevices(std::move(read), std::move(scan));
}

bool TQdrPrintText::openDevices(std::unique_ptr<QIODevice> read, std::unique_ptr<QIODevice> scan)
{
    m_size = read->size();
    m_read = std::make_unique<Reader>();
    m_read->dev = std::move(read);
    m_scan = std::make_unique<Reader>();
    m_scan->dev = std::move(scan);
    m_read->seek(m_start);
    m_scan->seek(m_start);
    // m_starts[i] is the start of page i + 1. It stays one entry ahead of the page ends found,
    // while m_info gets its entry at a page's end.
    m_starts.assign(1, TQdrTextPos{m_start, 0});
    m_info.clear();
    m_scanLine = 0;
    m_scanDone = false;
    m_commands = 0;
    m_plain = false;
    m_orientation = kDefaultOrientation;
    m_pageCount = 0;
    m_line = 0;
    m_open = true;
    return true;
}

QString TQdrPrintText::decode(const char* b, qsizetype n) const
{
    if (n == 0)
        return QString();
    if (m_utf8) {
        // Clears the error of an earlier line, which would otherwise send this one to Shift_JIS as
        // well.
        m_decoder.resetState();
        QString s = m_decoder.decode(QByteArrayView(b, n));
        if (!m_decoder.hasError())
            return s;
        m_decoder.resetState();
    }
    return platform::decodeText(QByteArrayView(b, n), platform::TextEncoding::ShiftJis);
}

bool TQdrPrintText::Eof() const
{
    return !m_read || m_read->offset() >= m_size;
}

void TQdrPrintText::Reset()
{
    if (!m_read)
        return;
    m_read->seek(m_start);
    m_line = 0;
}

bool TQdrPrintText::AtTop() const
{
    return !m_read || m_read->offset() == m_start;
}

QString TQdrPrintText::ReadLine(int* lineNo)
{
    const char* b = nullptr;
    qsizetype n = 0;
    // An empty line also returns a null string, so ask Eof first to tell it from the end. At the
    // end lineNo and m_line stay unchanged.
    if (!m_read || !m_read->next(b, n))
        return QString();
    if (lineNo)
        *lineNo = m_line + 1;
    ++m_line;
    return decode(b, n);
}

TQdrTextPos TQdrPrintText::Position() const
{
    return TQdrTextPos{m_read ? m_read->offset() : 0, m_line};
}

void TQdrPrintText::SetPosition(const TQdrTextPos& p)
{
    if (!m_read)
        return;
    // A missing page, which PageStart reports with offset -1, leads to the end, where Eof holds.
    if (!p.Valid()) {
        m_read->seek(m_size);
        return;
    }
    m_read->seek(p.Offset);
    // The line number is not derived from the offset, so both must come from Position or PageStart
    // on this same text.
    m_line = p.Line;
}

// ---- the page index ----

// Classifies one raw line: a page end, a command, an orientation. The fields
// that decide are ASCII in every file the writer makes; a line whose deciding
// bytes are not is decoded and judged as text.
void TQdrPrintText::scanLine(const char* b, qsizetype n) const
{
    // The scan has already passed this line, so its offset is where the next page starts if this
    // line ends one.
    const qint64 next = m_scan->offset();
    ++m_scanLine;
    qsizetype i = 0;
    while (i < n && isAsciiSpace(b[i]))
        ++i;
    qsizetype semi = i;
    while (semi < n && b[semi] != ';')
        ++semi;
    bool pageEnd = false, command = false, orientation = false;
    QString text;   // the decoded line, when needed
    // Only the bytes before the first semicolon must be ASCII. In "  E ;x" i is 2, semi 4 and e
    // becomes 3, leaving "E".
    if (i < n && static_cast<unsigned char>(b[i]) < 0x80 && isAscii(b + i, semi - i)) {
        qsizetype e = semi;
        while (e > i && isAsciiSpace(b[e - 1]))
            --e;
        pageEnd = sameWord(b + i, e - i, "E");
        orientation = sameWord(b + i, e - i, "ORIENTATION");
        command = b[i] != '*';
    } else if (i < n) {
        text = decode(b, n);
        const QStringView t = QStringView(text).trimmed();
        const QStringView f0 = firstField(text);
        pageEnd = f0.compare(u"E", Qt::CaseInsensitive) == 0;
        orientation = f0.compare(u"ORIENTATION", Qt::CaseInsensitive) == 0;
        command = !t.isEmpty() && !t.startsWith(u'*');
    }
    if (pageEnd) {
        // The first value is false for a page with no command or with a single plain one, and true
        // otherwise. The page end itself is not counted.
        m_info.push_back(TPageInfo{!(m_commands == 0 || (m_commands == 1 && m_plain)), m_orientation});
        m_starts.push_back(TQdrTextPos{next, m_scanLine});
        m_commands = 0;
        m_plain = false;
        // An orientation holds for its own page only.
        m_orientation = kDefaultOrientation;
        return;
    }
    if (!command)
        return;
    if (orientation || m_commands == 0) {
        if (text.isEmpty())
            text = decode(b, n);
        if (orientation) {
            bool ok = false;
            const int v = secondField(text).toInt(&ok);
            // A missing or non-numeric field gives the default; a later ORIENTATION line on the
            // page replaces an earlier one.
            m_orientation = ok ? v : kDefaultOrientation;
        }
        // Judged on the page's first command alone, as it matters only while the count is 1.
        if (m_commands == 0)
            m_plain = text.contains(QStringLiteral("ORIENTATION")) || text.contains(QStringLiteral("LINE"));
    }
    // The tests tell apart just none, one and more, so counting stops at 2.
    if (m_commands < 2)
        ++m_commands;
}

void TQdrPrintText::finishScan() const
{
    m_scanDone = true;
    const int ends = int(m_starts.size()) - 1;
    // What follows the last page end is a page only if it holds a command: "A", "E" is one page,
    // "A", "E", "B" two. Text without a page end is one page, even when empty.
    if (m_commands > 0 || ends == 0) {
        m_info.push_back(TPageInfo{!(m_commands == 0 || (m_commands == 1 && m_plain)), m_orientation});
    }
    m_pageCount = int(m_info.size());
}

bool TQdrPrintText::IndexMore(qint64 bytes) const
{
    if (m_scanDone)
        return true;
    if (!m_scan) {
        // Nothing open: one empty page.
        m_starts.assign(1, TQdrTextPos{0, 0});
        m_scanDone = true;
        m_pageCount = 1;
        m_info.assign(1, TPageInfo{});
        return true;
    }
    // At least one byte, so each call moves on and the callers' loops end. The last line is
    // finished even if it passes the bound.
    const qint64 until = m_scan->offset() + std::max<qint64>(1, bytes);
    const char* b = nullptr;
    qsizetype n = 0;
    while (m_scan->offset() < until) {
        // Reached by a text with nothing after its start, or a file that became shorter after
        // opening.
        if (!m_scan->next(b, n)) {
            finishScan();
            return true;
        }
        scanLine(b, n);
    }
    // Finishes now, so a caller need not call again just to learn that nothing is left.
    if (m_scan->offset() >= m_size) {
        finishScan();
        return true;
    }
    return false;
}

int TQdrPrintText::PageCount() const
{
    // Runs through the whole remaining text before it returns.
    while (!IndexMore(kChunk * 16)) {
    }
    return m_pageCount;
}

TQdrTextPos TQdrPrintText::PageStart(int n) const
{
    // A number below 1 means page 1. Page 3 is known once two page ends are found.
    const size_t i = size_t(std::max(1, n) - 1);
    while (m_starts.size() <= i && !IndexMore(kChunk / 4)) {
    }
    // An E line on the last line still adds a start, so a valid position does not prove that the
    // page exists.
    return i < m_starts.size() ? m_starts[i] : TQdrTextPos{-1, 0};
}

bool TQdrPrintText::PageInfo(int n, TPageInfo& info) const
{
    const size_t i = size_t(std::max(1, n) - 1);
    // Scans further than PageStart does, since the entry is made only at the page's end or the end
    // of the text.
    while (m_info.size() <= i && !IndexMore(kChunk / 4)) {
    }
    if (i >= m_info.size())
        return false;
    info = m_info[i];
    return true;
}
