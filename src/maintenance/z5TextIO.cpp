#include "maintenance/z5TextIO.h"

#include "common/uAccDbError.h"
#include "common/uAccRecord.h"
#include "maintenance/z5SiwakeMessages.h"
#include "maintenance/z5SiwakeText.h"
#include "platform/db/IBDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <exception>
#include <optional>

namespace {

// Whether the whole of an open file is text of the encoding: no NUL byte, no
// invalid sequence. Read piece by piece, each piece ending after a line feed
// (a byte no character of either encoding contains), so that a large file is
// never held in memory at once. `reading` gathers what a UTF-8 reading holds.
bool wholeFileReads(QFile& f, platform::TextEncoding as, TUtf8Reading* reading = nullptr)
{
    f.seek(0);
    constexpr qint64 PieceSize = 1 << 20;
    QByteArray carry;
    for (;;) {
        const QByteArray read = f.read(PieceSize);
        const bool atEnd = read.size() < PieceSize;
        carry += read;
        const qsizetype cut = atEnd ? carry.size() : carry.lastIndexOf('\n') + 1;
        if (cut > 0) {
            const QByteArray piece = carry.left(cut);
            carry.remove(0, cut);
            bool bad = piece.contains('\0');
            if (!bad && as == platform::TextEncoding::Utf8) {
                QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = dec.decode(piece);
                bad = dec.hasError();
                if (!bad && reading)
                    reading->Add(text);
            } else if (!bad) {
                // Bytes that are no Shift_JIS character decode to U+FFFD.
                bad = platform::decodeText(piece, as).contains(QChar(QChar::ReplacementCharacter));
            }
            if (bad)
                return false;
        }
        if (atEnd)
            return true;
    }
}

// The encoding of a journal file, from the class of its first bytes and the
// whole file; none when the file is text of neither encoding. The first bytes
// may look like Shift_JIS when UTF-8 text begins with a letter such as "×" or
// "Ä": a file that reads as UTF-8 to its end is UTF-8 (Japanese Shift_JIS text
// is practically never valid UTF-8), unless it is Shift_JIS as well and its
// UTF-8 reading holds no Japanese, only letters of two bytes: half-width kana
// in pairs ("ﾄｱﾃｽ" reads "ıý" as UTF-8) are Shift_JIS (TUtf8Reading). First
// bytes of plain ASCII or half-width kana say nothing: a Shift_JIS file whose
// first Japanese text stands further on (a name in letters, then lines of
// codes and amounts) is Shift_JIS.
std::optional<platform::TextEncoding> journalEncoding(QFile& f, int headClass)
{
    using platform::TextEncoding;
    switch (headClass) {
    case cpUtf8:
    case cpUtf8NoBom:
        if (wholeFileReads(f, TextEncoding::Utf8))
            return TextEncoding::Utf8;
        return std::nullopt;
    case cpShiftJis:
    case cpAscii:
    case cpUndecidedJapanese: {
        TUtf8Reading reading;
        if (wholeFileReads(f, TextEncoding::Utf8, &reading)) {
            if (reading.ShiftJisRather() && wholeFileReads(f, TextEncoding::ShiftJis))
                return TextEncoding::ShiftJis;
            return TextEncoding::Utf8;
        }
        if (wholeFileReads(f, TextEncoding::ShiftJis))
            return TextEncoding::ShiftJis;
        return std::nullopt;
    }
    case cpEucJp:
        // First bytes that look like EUC-JP are also the start of Shift_JIS
        // as Windows writes it when the first Japanese character is an IBM
        // extension (髙 FB FC, 﨑 FA B1, ⅰ FA 40), and of UTF-8 without a mark
        // when it is a character of four bytes (𠮷, an emoji). Such a file is
        // taken when it reads to its end as UTF-8, or as Shift_JIS but not as
        // EUC-JP (Shift_JIS text holds bytes EUC-JP never has: lead bytes
        // 81-9F but 8E and 8F, trail bytes 40-A0); EUC-JP text stays refused.
        if (wholeFileReads(f, TextEncoding::Utf8))
            return TextEncoding::Utf8;
        if (wholeFileReads(f, TextEncoding::ShiftJis) && !wholeFileReads(f, TextEncoding::EucJp))
            return TextEncoding::ShiftJis;
        return std::nullopt;
    default:
        // A binary file, UTF-16 or a JIS/EUC text is no journal file of ours.
        if (f.size() == 0)
            return TextEncoding::Utf8;
        return std::nullopt;
    }
}

// The encoding a journal file is read with: as above, or what its first
// bytes say when the file is text of neither encoding (the import has refused
// such a file before it reads it).
platform::TextEncoding readEncoding(const QString& path)
{
    const platform::TextEncoding head = fnGetFileEncoding(path);
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return head;
    return journalEncoding(f, fnDetectCodePageHead(f.read(EncodingSampleSize))).value_or(head);
}

} // namespace

TTextIO::TTextIO()
    : FIBSQL1(std::make_unique<TIBSQL>()), FIBSQL_Siwake2(std::make_unique<TIBSQL>())
{
}

TTextIO::~TTextIO() = default;

void TTextIO::SetIBTransaction(TIBTransaction* transaction)
{
    FIBTransaction = transaction;
    TIBDatabase* db = transaction ? transaction->DefaultDatabase() : nullptr;
    for (TIBSQL* q : {FIBSQL1.get(), FIBSQL_Siwake2.get()}) {
        q->Close();
        q->SetDatabase(db);
        q->SetTransaction(transaction);
    }
}

bool TTextIO::OpenText(TTextHandle& handle, const QString& path, const QString& mode)
{
    handle.AtEnd = false;
    if (mode == QStringLiteral("R")) {
        handle.File.assign(path, readEncoding(path));
        handle.File.reset();
        return true;
    }
    if (mode == QStringLiteral("A")) {
        handle.File.assign(path, platform::TextEncoding::Utf8);
        handle.File.append();
        return true;
    }
    if (mode == QStringLiteral("W")) {
        handle.File.assign(path, platform::TextEncoding::Utf8);
        handle.File.rewrite();
        if (FWriteBom) {
            handle.File.write(QString(QChar(0xFEFF)));
            handle.File.flush();
        }
        return true;
    }
    return false;
}

bool TTextIO::ReadTextLine(TTextHandle& handle, QString& line)
{
    for (;;) {
        if (handle.File.eof()) {
            line.clear();
            handle.AtEnd = true;
            return false;
        }
        line = handle.File.readLn();
        const qsizetype bom = line.indexOf(QChar(0xFEFF));
        if (bom >= 0)
            line.remove(bom, 1);
        if (!line.startsWith(QStringLiteral("//")))
            return true;
    }
}

void TTextIO::WriteTextLine(TTextHandle& handle, const QString& text)
{
    handle.File.writeLn(text);
}

bool TTextIO::CloseText(TTextHandle& handle, const QString& mode)
{
    const bool known = mode == QStringLiteral("R") || mode == QStringLiteral("A") || mode == QStringLiteral("W");
    if (handle.File.isOpen()) {
        if (mode == QStringLiteral("A") || mode == QStringLiteral("W"))
            handle.File.flush();
        handle.File.close();
    }
    return known;
}

bool TTextIO::IsLockedFile(const QString& path, const QString& separator)
{
    try {
        TTextHandle f;
        OpenText(f, path, QStringLiteral("R"));
        QString line;
        while (ReadTextLine(f, line)) {
            if (fnTrimControl(line).isEmpty())
                continue;
            if (fnFirstField(line, separator) == SiwakeLockText) {
                CloseText(f, QStringLiteral("R"));
                return true;
            }
        }
        CloseText(f, QStringLiteral("R"));
    } catch (const std::exception& e) {
        pcMessageDlgError(SiwakeMsg::FileRefFailed, e, mtError);
    }
    return false;
}

bool TTextIO::IsShougouMatch(const QString& path, const QString& separator)
{
    try {
        TTextHandle f;
        OpenText(f, path, QStringLiteral("R"));
        QString line;
        // A data set without a company name writes its files with a blank
        // first line (the name it has): such a file names that data set.
        const bool noName = fnTrimControl(AccInf.SHOUGOU).isEmpty();
        bool first = true;
        while (ReadTextLine(f, line)) {
            if (fnTrimControl(line).isEmpty()) {
                if (first && noName) {
                    CloseText(f, QStringLiteral("R"));
                    return true;
                }
                first = false;
                continue;
            }
            CloseText(f, QStringLiteral("R"));
            return fnFirstField(line, separator) == AccInf.SHOUGOU;
        }
        CloseText(f, QStringLiteral("R"));
    } catch (const std::exception& e) {
        pcMessageDlgError(SiwakeMsg::FileRefFailed, e, mtError);
    }
    return false;
}

QStringList TTextIO::SplitQuotedLine(const QString& line, const QString& separator)
{
    return fnSplitQuotedLine(line, separator);
}

bool TTextIO::CheckFileEncoding(const QString& path, platform::TextEncoding& encoding, QString& error)
{
    error.clear();
    QFile f(path);
    // Only a regular file is opened (a pipe would wait for a writer).
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        error = SiwakeMsg::FileRefFailed;
        return false;
    }
    const std::optional<platform::TextEncoding> found =
        journalEncoding(f, fnDetectCodePageHead(f.read(EncodingSampleSize)));
    if (!found) {
        error = SiwakeMsg::WrongEncoding;
        return false;
    }
    encoding = *found;
    return true;
}

void TTextIO::SetMessageText(const QString& text)
{
    FMessageText = text;
    if (FProgressProc)
        FProgressProc(text);
}
