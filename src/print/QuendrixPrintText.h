#pragma once
// A print-data or form file read line by line straight from the file: only the
// lines being drawn are held, so a report of any length costs the same memory.
//
// Beside the reading position the text keeps an index of its pages (where each
// starts, whether it gets a page number, its orientation), made by a scan of
// the raw bytes on a second handle of the file. The scan runs only as far as a
// question needs (page n, or the whole count), and a caller can also advance
// it in slices (IndexMore), so a long report's first page is reachable at once.
//
// Encoding: a byte-order mark (UTF-8 or UTF-16LE), else UTF-8 when the head of
// the file is valid UTF-8, else Shift_JIS (hand-made form files); a later line
// that is not valid UTF-8 is read as Shift_JIS. Lines end with CR LF, LF or CR.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <climits>
#include <memory>
#include <vector>

class QIODevice;

// A reading position: byte offset in the file and the 0-based number of the
// line that starts there. An Offset of -1 is no position.
struct TQdrTextPos {
    qint64 Offset = 0;
    int Line = 0;
    bool Valid() const { return Offset >= 0; }
};

class TQdrPrintText {
public:
    // Orientation of a page without an ORIENTATION line (or with one that is no number).
    static constexpr int kDefaultOrientation = INT_MIN;
    struct TPageInfo {
        bool Numbered = false;                    // gets a page number
        int Orientation = kDefaultOrientation;
    };

    TQdrPrintText();
    ~TQdrPrintText();
    TQdrPrintText(const TQdrPrintText&) = delete;
    TQdrPrintText& operator=(const TQdrPrintText&) = delete;

    // Opens the file for reading; false when it cannot be opened.
    bool Open(const QString& fileName);
    // A text held in memory (tests, empty documents).
    void SetText(const QString& text, const QString& name = QString());
    void Close();
    bool IsOpen() const { return m_open; }
    const QString& FileName() const { return m_name; }

    bool Eof() const;
    void Reset();
    bool AtTop() const;
    // The next line (without its line end) and its 1-based number.
    QString ReadLine(int* lineNo = nullptr);
    TQdrTextPos Position() const;
    void SetPosition(const TQdrTextPos& p);

    // Pages: one per "E" line, plus the text after the last one when it holds a
    // command (or when there is no "E" line at all). Completes the index.
    int PageCount() const;
    // Where page n (1-based) starts: after n - 1 page ends; invalid when the
    // text has fewer. Indexes only as far as needed.
    TQdrTextPos PageStart(int n) const;
    // Page n's number flag and orientation; indexes as far as page n's end.
    // False when the text has fewer pages.
    bool PageInfo(int n, TPageInfo& info) const;
    // Advances the index by about `bytes`; true once it is complete.
    bool IndexMore(qint64 bytes) const;
    bool IndexComplete() const { return m_scanDone; }
    // Pages whose end the index has reached so far.
    int IndexedPages() const { return int(m_info.size()); }

private:
    struct Reader;
    bool openDevices(std::unique_ptr<QIODevice> read, std::unique_ptr<QIODevice> scan);
    void scanLine(const char* b, qsizetype n) const;
    void finishScan() const;
    QString decode(const char* b, qsizetype n) const;

    QString m_name;
    bool m_open = false;
    bool m_utf8 = true;
    qint64 m_start = 0;        // after a byte-order mark
    qint64 m_size = 0;
    QByteArray m_memory;       // the bytes of an in-memory or re-encoded text
    std::unique_ptr<Reader> m_read;
    int m_line = 0;            // number of the next line to read (0-based)

    // The index.
    std::unique_ptr<Reader> m_scan;
    mutable int m_scanLine = 0;
    mutable bool m_scanDone = false;
    mutable std::vector<TQdrTextPos> m_starts;   // start of page k at k - 1
    mutable std::vector<TPageInfo> m_info;       // pages whose end was seen
    mutable int m_commands = 0;                  // in the page being scanned (counted to 2)
    mutable bool m_plain = false;                // its one command is an orientation or a line
    mutable int m_orientation = kDefaultOrientation;
    mutable int m_pageCount = 0;
    mutable QStringDecoder m_decoder;
};
