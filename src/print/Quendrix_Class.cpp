/*
 * Builds a print document as a text file of records, one per line with fields parted by
 * semicolons, and hands that file with the run settings to preview or printing. BeginDoc opens the
 * file and writes the header, the drawing methods add records through writeLine, Ejectpage ends a
 * page, and EndDoc flushes and closes. Preview and PrintOut first close a document still open,
 * copy the object's properties into a TPQdrDEF, run the installed hook or the built-in routine,
 * then clean up. A failed write raises EQuendrixIOError and marks the file for removal.
 */
#include "print/Quendrix_Class.h"

#include "print/Quendrix_Imagedsp.h"
#include "print/Quendrix_PrintIng.h"
#include "print/Quendrix_Vdb.h"
#include "print/QuendrixInterpreter.h"
#include "print/QuendrixServices.h"

#include "common/uAccFunction2.h"
#include "platform/core/FileAccess.h"
#include "platform/text/DelphiFormat.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <cmath>

namespace {

// The hook sits in a function-local static, so it is built at first use and shared by the
// TQuendrix objects of the process, not kept per object.
TQuendrix::PreviewEntry& previewEntry()
{
    static TQuendrix::PreviewEntry e;
    return e;
}

TQuendrix::PrintEntry& printEntry()
{
    static TQuendrix::PrintEntry e;
    return e;
}

QString num(int v) { return QString::number(v); }

// Tries the two spellings of the OCR face in turn and falls back to a Gothic face, so the result
// is not empty even where neither is installed.
QString defaultOcrFont()
{
    if (FontInstalled(QStringLiteral("OCR-B")))
        return QStringLiteral("OCR-B");
    if (FontInstalled(QStringLiteral("OCRB")))
        return QStringLiteral("OCRB");
    return QStringLiteral("ＭＳ ゴシック");
}

// Code points of a text, a surrogate pair kept as one element.
QStringList codePoints(const QString& s)
{
    // A surrogate without its partner becomes an element of its own, so joining the list again
    // gives back exactly the input.
    QStringList r;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            r << s.mid(i, 2);
            ++i;
        } else {
            r << QString(s[i]);
        }
    }
    return r;
}

// CRLF is folded first; done after the single CR, it would count as two breaks and give an extra
// empty line. An empty text gives one empty line, not an empty list.
QStringList splitLines(const QString& s)
{
    QString t = s;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

} // namespace

// Makes a text fit for one field of a record: a semicolon would end the field and a line break
// would end the record. Line breaks become tabs, CRLF as a single one, so "a;b\r\nc" goes out as
// "a:b", a tab and "c".
QString QdrFieldText(const QString& s)
{
    QString t = s;
    t.replace(u';', u':');
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\t"));
    t.replace(u'\r', u'\t');
    t.replace(u'\n', u'\t');
    return t;
}

// Hands back the previous hook so that a caller can put it back later. An empty hook makes Preview
// use ShowPreview again.
TQuendrix::PreviewEntry TQuendrix::SetPreviewEntry(PreviewEntry e)
{
    PreviewEntry old = std::move(previewEntry());
    previewEntry() = std::move(e);
    return old;
}

TQuendrix::PrintEntry TQuendrix::SetPrintEntry(PrintEntry e)
{
    PrintEntry old = std::move(printEntry());
    printEntry() = std::move(e);
    return old;
}

TQuendrix::TQuendrix()
{
    m_ocrFont = defaultOcrFont();
    m_pageBango.Alignment = 2;
    m_pageBango.Format = QStringLiteral("(%d/%d)");
    m_pageBango.ParamCount = 2;
    m_pageBango.FontName = QStringLiteral("ＭＳ 明朝");
    m_pageBango.FontSize = 10;
    // Stays -1 when no GUI application exists or DefPrintErr reports true. PrinterReady is tested
    // first, so TVDBPrint is not touched before the library can start.
    PrinterNum = -1;
    if (PrinterReady() && !TVDBPrint::Instance().DefPrintErr())
        PrinterNum = TVDBPrint::Instance().CurrentPrinterIndex();
}

TQuendrix::~TQuendrix()
{
    // Does not go through EndDoc, which can throw and must not do so out of a destructor. A
    // document left open is closed and its file kept, unless an earlier write failed, since then
    // the file is cut short.
    if (m_file) {
        m_file->close();
        if (m_writeFailed)
            QFile::remove(DataFile);
    }
}

// ---- properties ----

void TQuendrix::SetOcrFontName(const QString& v)
{
    // An empty name brings back the default face; a name that is not installed leaves the present
    // one in place.
    if (v.isEmpty())
        m_ocrFont = defaultOcrFont();
    else if (FontInstalled(v))
        m_ocrFont = v;
}

// Out-of-range values in these setters are dropped without a message and the old setting stays.
// SetColorMode differs: a value above 2 sets 0.
void TQuendrix::SetCopie(int v) { if (v >= 1 && v <= 99) m_copies = v; }
void TQuendrix::SetZoom(int v) { if (v >= 5 && v <= 20) m_zoom = v; }
void TQuendrix::SetScale(int v) { if (v >= 50 && v <= 150) m_scale = v; }
void TQuendrix::SetPrintQuality(int v) { if (v >= -4 && v <= -1) m_quality = v; }
void TQuendrix::SetColorMode(int v) { m_colorMode = (v > 2) ? 0 : v; }
void TQuendrix::SetDuplex(int v) { if (v >= 1 && v <= 3) m_duplex = v; }
void TQuendrix::SetCollate(int v) { if (v == 0 || v == 1) m_collate = v; }

// Takes a ratio either as an offset from 1000 or as the full figure: 5 gives 1005, -20 gives 980,
// 980 stays 980. Anything outside both ranges, such as 200, gives the neutral 1000.
static int ratioRule(int v)
{
    if (v >= -50 && v <= 50)
        return 1000 + v;
    if (v >= 950 && v <= 1050)
        return v;
    return 1000;
}

void TQuendrix::SetVRATIO(int v) { m_vratio = ratioRule(v); }
void TQuendrix::SetHRATIO(int v) { m_hratio = ratioRule(v); }

void TQuendrix::SetPageBangoFormat(const QString& v)
{
    // The pattern is tried out with dummy numbers before it is kept, because a count of one or two
    // "%d" alone does not show that the rest can be formatted. "%d/%d" passes with ParamCount 2; a
    // pattern with no "%d" or with three is refused.
    const int n = CountPageNoParams(v);
    bool ok = false;
    if (n == 1)
        ok = SafeFormatNumbers(v, {1}).has_value();
    else if (n == 2)
        ok = SafeFormatNumbers(v, {1, 1}).has_value();
    if (ok) {
        m_pageBango.Format = v;
        m_pageBango.ParamCount = n;
    } else {
        // A refused pattern also switches page numbers off; the default pattern is put back so
        // that Format and ParamCount still agree.
        m_pageBango.Switch = false;
        m_pageBango.Format = QStringLiteral("(%d/%d)");
        m_pageBango.ParamCount = 2;
    }
}

TQdrAlignment TQuendrix::PageBangoAlignment() const
{
    // Codes other than 0 and 1 read as right-aligned, which matches the 2 set in the constructor.
    switch (m_pageBango.Alignment) {
    case 0: return taLeftJustify;
    case 1: return taCenter;
    default: return taRightJustify;
    }
}

void TQuendrix::SetPageBangoAlignment(TQdrAlignment a)
{
    m_pageBango.Alignment = (a == taLeftJustify) ? 0 : (a == taCenter) ? 1 : 2;
}

void TQuendrix::SetPageBango(int X, int Y, const QString& PageFormat, const QString& FontName, int FontSize,
                             TQdrAlignment Alignment)
{
    // Switched on before the pattern is set, because SetPageBangoFormat switches it off again for
    // a pattern it refuses. In the other order a bad pattern would still leave page numbers on.
    m_pageBango.Switch = true;
    m_pageBango.Left = X;
    m_pageBango.Top = Y;
    SetPageBangoFormat(PageFormat);
    m_pageBango.FontName = FontName;
    m_pageBango.FontSize = FontSize;
    SetPageBangoAlignment(Alignment);
}

// ---- document ----

QString TQuendrix::GetTempFile(const QString& TMPPATH)
{
    QString folder = TMPPATH;
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The temporary object serves to find a free name and create an empty file under it.
    // Auto-removal is off because the file has to outlive this local object; BeginDoc opens it
    // again and truncates it.
    QTemporaryFile f(QDir(folder).filePath(QStringLiteral("~QDXXXXXX.tmp")));
    f.setAutoRemove(false);
    if (!f.open()) {
        WritePrintErrorLog(QStringLiteral("PRINT.データ作成:%1: %2").arg(folder, f.errorString()));
        throw EQuendrixIOError((QStringLiteral("一時フォルダ<") + folder
                                + QStringLiteral(">に印刷データのファイルを作成できませんでした。空き容量と書き込みの権限を確認してください。"))
                                   .toStdString());
    }
    // Read before close: where Qt has opened the file without a name, as it can on Linux, asking
    // for the name is what puts it into the folder. The path is made absolute so that a later
    // change of the working directory does not matter.
    const QString name = QFileInfo(f.fileName()).absoluteFilePath();
    f.close();
    return name;
}

void TQuendrix::BeginDoc(bool DataFile_ReName)
{
    // Has to come before the renaming below, or the title would be the name of the temporary file.
    // For "C:/tmp/list.dat" it becomes "list".
    if (DocTitle.isEmpty())
        DocTitle = QFileInfo(DataFile).completeBaseName();
    if (DataFile_ReName)
        DataFile = GetTempFile(QFileInfo(DataFile).absolutePath());
    if (m_file)
        EndDoc();
    auto f = std::make_unique<QFile>(DataFile);
    // The file is held in a local until it is open. writeFailure throws, so after a failed open
    // m_file does not point at a file that cannot be written.
    if (!platform::OpenForWriting(*f, QIODevice::WriteOnly | QIODevice::Truncate))
        writeFailure(QStringLiteral("作成"), f->errorString(), errno);
    m_file = std::move(f);
    m_writeFailed = false;
    // The header is written at once with the values of this moment. Paper, margins, colours,
    // copies and page-number settings changed later no longer reach it, though MakeRunSettings
    // still picks them up.
    DataHeader();
}

// Does not return: it logs, then throws. BeginDoc and writeLine rely on that and have no handling
// of their own after the call. The error number comes in as an argument because later calls may
// overwrite errno.
void TQuendrix::writeFailure(const QString& step, const QString& qtReason, int osError)
{
    // The reason in the log (Qt's text, or the system's where Qt has none), a
    // Japanese text for the user in the exception.
    QString reason = qtReason;
    if (reason.isEmpty() || reason == u"Unknown error")
        reason = osError != 0 ? QString::fromLocal8Bit(std::strerror(osError)) : QStringLiteral("unknown");
    WritePrintErrorLog(QStringLiteral("PRINT.データ%1:%2: %3").arg(step, DataFile, reason));
    const QString text = QStringLiteral("印刷データのファイル<") + DataFile
                         + QStringLiteral(">を書き込めませんでした。一時フォルダの空き容量と書き込みの権限を確認してください。");
    throw EQuendrixIOError(text.toStdString());
}

void TQuendrix::writeLine(const QString& line)
{
    // The record writers end up here, so using one before BeginDoc or after EndDoc raises an error
    // instead of losing the record.
    if (!m_file)
        throw EQuendrixIOError(QStringLiteral("印刷データのファイルが開かれていません。").toStdString());
    const QByteArray b = (line + QStringLiteral("\r\n")).toUtf8();
    // Cleared so that an old error number from an unrelated call is not logged as the reason of
    // this write.
    errno = 0;
    if (m_file->write(b) != b.size()) {
        const int err = errno;
        // Set before the throw, so that EndDoc or the destructor later removes the cut file and
        // EndDoc does not report the same failure again.
        m_writeFailed = true;
        writeFailure(QStringLiteral("書込"), m_file->errorString(), err);
    }
}

void TQuendrix::DataHeader()
{
    // Written once per document; EndDoc clears the flag for the next one. Without an open file
    // nothing happens and the flag stays clear.
    if (m_headerPrint || !m_file)
        return;
    m_headerPrint = true;
    QString folder = QFileInfo(DataFile).absolutePath();
    auto hex = [](TQdrColor c) { return Int2Hex(c); };
    QString title = Title, form = FormFile;
    // Results are not looked at because for a field that is not a file name rawOk replaces the
    // separators in place and gives true. The copies keep Title and FormFile themselves unchanged.
    rawOk(title, "TITLE", false);
    rawOk(form, "FORMFILE", false);
    const QStringList lines = {
        QStringLiteral("*QUENDRIX*") + QChar(0x25A1) + QString(60, u'*'),
        QStringLiteral("*[SETTING]"),
        QStringLiteral("*PATH=") + folder,
        QStringLiteral("*VERSION=") + QString::fromLatin1(QuendrixVersion),
        QStringLiteral("*DATE=") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")),
        QStringLiteral("*TITLE=") + title,
        QStringLiteral("*FORMFILE=") + form,
        QStringLiteral("*PAPERSIZE=") + num(PaperSize),
        QStringLiteral("*OUTPUTPAPER=") + num(OutPutPaper),
        QStringLiteral("*ORIENTATION=") + num(Orientation),
        QStringLiteral("*TOPMARGIN=") + num(TopMargin),
        QStringLiteral("*LEFTMARGIN=") + num(LeftMargin),
        QStringLiteral("*FORMTOPMARGIN=") + num(FormTopMargin),
        QStringLiteral("*FORMLEFTMARGIN=") + num(FormLeftMargin),
        QStringLiteral("*NETC1=") + hex(NetColor1),
        QStringLiteral("*NETC2=") + hex(NetColor2),
        QStringLiteral("*USERC1=") + hex(UserColor1),
        QStringLiteral("*USERC2=") + hex(UserColor2),
        QStringLiteral("*FORMPRINT=") + (PrintFom ? QStringLiteral("TRUE") : QStringLiteral("FALSE")),
        QStringLiteral("*COPIES=") + num(m_copies),
        QStringLiteral("*PAGENOSWITCH=") + (m_pageBango.Switch ? QStringLiteral("TRUE") : QStringLiteral("FALSE")),
        QStringLiteral("*PAGENOLEFT=") + num(m_pageBango.Left),
        QStringLiteral("*PAGENOTOP=") + num(m_pageBango.Top),
        QStringLiteral("*PAGENOALIGNMENT=") + num(m_pageBango.Alignment),
        QStringLiteral("*PAGENOFORMAT=") + QdrFieldText(m_pageBango.Format),
        QString(61, u'*') + QStringLiteral("QUENDRIX*"),
    };
    for (const QString& l : lines)
        writeLine(l);
}

void TQuendrix::Ejectpage()
{
    ++PageNo;
    // With BlankPage set, a box of one unit goes out before the page end, so that even a page
    // without other content carries a drawing record. Its fields follow the order used by Box; a
    // change there has to be made here too.
    if (BlankPage != 0)
        writeLine(QStringLiteral("BOX;100;100;101;101;0;0;黒;白;1;"));
    writeLine(QStringLiteral("E;"));
}

void TQuendrix::EndDoc()
{
    // Cleared before the file test, so the next BeginDoc writes its header whatever state this
    // document was in. With no file open the rest is skipped, which makes a second call harmless.
    m_headerPrint = false;
    if (!m_file)
        return;
    // What is still buffered goes out now: a failure here (a full disk) means a
    // cut file, which is removed rather than left to be printed.
    errno = 0;
    // After a failed write the flush is left out, because the file is going to be removed in
    // either case.
    bool ok = !m_writeFailed && m_file->flush();
    int err = errno;
    // Error number and text are taken before close, which resets the error state of the file
    // object. For the same reason ok carries the earlier result over the close and is only
    // combined with what close itself reports.
    const QString reason = m_file->errorString();
    m_file->close();
    ok = ok && m_file->error() == QFileDevice::NoError;
    m_file.reset();
    if (ok)
        return;
    // writeLine has already logged and thrown for this file, so here it is removed quietly. Only a
    // failure first seen while flushing or closing is raised from here.
    const bool reported = m_writeFailed;
    m_writeFailed = false;
    QFile::remove(DataFile);
    if (!reported)
        writeFailure(QStringLiteral("書込"), reason, err);
}

// Passes the text on as it is, semicolons included, so the caller supplies a whole record. A line
// break inside it would start another record.
void TQuendrix::WriteText(const QString& TEXTDATA)
{
    writeLine(TEXTDATA);
}

QString TQuendrix::Int2Hex(int Val)
{
    // The cast makes a negative value come out as its 32-bit pattern instead of with a minus sign:
    // -1 gives "$FFFFFFFF", while 255 is filled up to "$0000FF".
    QString h = QString::number(static_cast<uint32_t>(Val), 16).toUpper();
    if (h.size() < 6)
        h = h.rightJustified(6, u'0');
    return u'$' + h;
}

uint32_t TQuendrix::DevModeMemberTest(uint32_t Member)
{
    // Single bits that may be asked for. A combination such as 3 is not in the table and gives 0.
    // The result for a bit that is set is the bit itself, not 1, so callers should test for
    // non-zero.
    static const uint32_t known[] = {1, 2, 4, 8, 16, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536,
                                     262144, 524288, 1048576, 2097152, 4194304};
    for (uint32_t k : known)
        if (k == Member)
            return TVDBPrint::Instance().FieldsMask() & Member;
    return 0;
}

// ---- helpers ----

QString TQuendrix::bk(const QString& v) const
{
    // "ON" and "OFF" in any letter case both go out as "1"; other values are kept as text, for
    // example a colour name.
    const QString up = v.toUpper();
    if (up == u"OFF" || up == u"ON")
        return QStringLiteral("1");
    return QdrFieldText(v);
}

// Guards fields for which a separator is unusual enough to be logged. A file name holding one is
// refused, since a changed name would point to another file, and the caller then writes no record.
// Other fields are changed in place, "a;b" to "a:b", and the result is true.
bool TQuendrix::rawOk(QString& field, const char* what, bool isFileName)
{
    if (!field.contains(u';') && !field.contains(u'\r') && !field.contains(u'\n'))
        return true;
    if (isFileName) {
        WritePrintErrorLog(QStringLiteral("QUENDRIX.%1:%2 (%3)")
                               .arg(QString::fromLatin1(what), QStringLiteral("区切り文字を含むファイル名は出力しません"), field));
        return false;
    }
    WritePrintErrorLog(QStringLiteral("QUENDRIX.%1:%2 (%3)")
                           .arg(QString::fromLatin1(what), QStringLiteral("区切り文字を置き換えました"), field));
    field = QdrFieldText(field);
    return true;
}

// The name tells where the text ends up: blanks are added on the right, so the text stands at the
// left. n is a display width, not a number of characters.
QString TQuendrix::fitLeft(const QString& s, int n)
{
    return PadRightToWidth(s, n);
}

QString TQuendrix::fitRight(const QString& s, int n)
{
    return PadLeftToWidth(s, n);
}

// ---- writers ----

void TQuendrix::Text(int X, int Y, const QString& stDat, const QString& FontName, int FontSize,
                     const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                     int CharPos, int Len)
{
    // Separators are replaced before padding, so the width is measured on the text that is really
    // written.
    QString t = QdrFieldText(stDat);
    // Padding is skipped for Len 0 and for centred text, whose position the blanks would shift.
    // The comparison is case-sensitive, so callers pass the word in capitals, as NText and CText
    // do.
    if (Len != 0 && Align != u"CENTER")
        t = (Align == u"RIGHT") ? fitRight(t, Len) : fitLeft(t, Len);
    writeLine(QStringLiteral("TEXT;%1;%2;%3;%4;%5;%6;%7;%8;%9;0;%10;")
                  .arg(num(X), num(Y), t, QdrFieldText(FontName), num(FontSize), QdrFieldText(FontOption),
                       QdrFieldText(Color), bk(BkClear), QdrFieldText(Align.toUpper()))
                  .arg(CharPos));
}

// Text with CharPos 0. NText(10, 20, "AB", "F", 9, "", "黒", "OFF", "left", 0) writes
// "TEXT;10;20;AB;F;9;;黒;1;LEFT;0;0;".
void TQuendrix::NText(int X, int Y, const QString& stDat, const QString& FontName, int FontSize,
                      const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                      int Len)
{
    Text(X, Y, stDat, FontName, FontSize, FontOption, Color, BkClear, Align.toUpper(), 0, Len);
}

// Differs from NText in the last field of the record alone, which is 1 here.
void TQuendrix::CText(int X, int Y, const QString& stDat, const QString& FontName, int FontSize,
                      const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                      int Len)
{
    Text(X, Y, stDat, FontName, FontSize, FontOption, Color, BkClear, Align.toUpper(), 1, Len);
}

void TQuendrix::Text2(int X, int Y, const QString& stDat, const QString& FontName, int FontSize,
                      const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                      int Width, bool IsKintou, bool IsChotai)
{
    // The condensed style travels as a further style letter "C", which StyleFromLetters reports
    // through its condense flag.
    const QString opt = IsChotai ? FontOption + u'C' : FontOption;
    // Goes out as a UTEXT record with blanks removed; Align is not used on this path. With Width 0
    // there is nothing to spread over, so a plain TEXT record follows.
    if (IsKintou && Width != 0) {
        UText(X, Y, Width, stDat, FontName, FontSize, opt, Color, BkClear, QStringLiteral("ON"));
        return;
    }
    // Same record as in Text, but the last two fields are the width and a fixed 0, where Text
    // writes a fixed 0 and CharPos.
    writeLine(QStringLiteral("TEXT;%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;0;")
                  .arg(num(X), num(Y), QdrFieldText(stDat), QdrFieldText(FontName), num(FontSize), QdrFieldText(opt),
                       QdrFieldText(Color), bk(BkClear), QdrFieldText(Align.toUpper()))
                  .arg(Width));
}

void TQuendrix::MText(int X, int Y, int CL, int RL, int Yh, const QString& stDat, const QString& FontName,
                      int FontSize, const QString& FontOption, const QString& Color, const QString& BkClear,
                      const QString& Align)
{
    QString t = stDat;
    t.replace(u';', u':');
    QStringList pieces;
    for (const QString& line : splitLines(t)) {
        const QStringList cps = codePoints(line);
        // CL counts characters, a surrogate pair as one, and not display widths as splitRows does.
        // With CL 3 "ABCDEFG" gives "ABC", "DEF" and "G"; with CL below 1 a line stays whole. An
        // empty line gives no piece, so blank lines do not take up a row.
        const int step = CL < 1 ? std::max(1, int(cps.size())) : CL;
        for (int i = 0; i < cps.size(); i += step)
            pieces << cps.mid(i, step).join(QString());
    }
    const QStringList used = pieces.mid(0, std::max(0, RL));
    // The pieces share one TEXT record, joined by tabs, which QdrFieldText leaves alone. A single
    // piece stands at Y with the alignment asked for; several start higher by the size of Yh and
    // are always left-aligned. With no pieces no record is written.
    if (!used.isEmpty()) {
        const QString joined = used.join(u'\t');
        if (used.size() == 1)
            Text(X, Y, joined, FontName, FontSize, FontOption, Color, BkClear, Align.toUpper(), PosCenter, 0);
        else
            Text(X, Y - std::abs(Yh), joined, FontName, FontSize, FontOption, Color, BkClear, QStringLiteral("LEFT"),
                 PosCenter, 0);
    }
    // Number of rows used, for the caller to lay out what follows: 5 pieces with RL 3 give 3, a
    // negative RL gives 0. m_lineMax keeps the highest count so far, also across MText2.
    m_lineCount = std::min(RL, int(pieces.size()));
    if (m_lineCount < 0)
        m_lineCount = 0;
    m_lineMax = std::max(m_lineMax, m_lineCount);
}

void TQuendrix::MText2(int X, int Y, int CL, int RL, int Yh, const QString& stDat, const QString& FontName,
                       int FontSize, const QString& FontOption, const QString& Color, const QString& BkClear,
                       const QString& Align, int RowHeight, int Width, bool IsChotai)
{
    if (!IsChotai) {
        MText(X, Y, CL, RL, Yh, stDat, FontName, FontSize, FontOption, Color, BkClear, Align);
        return;
    }
    // Condensed text is broken at line breaks alone; CL has no part in it, as the width is passed
    // on to each record instead.
    const QStringList lines = splitLines(stDat);
    if (lines.size() == 1) {
        Text2(X, Y, lines[0], FontName, FontSize, FontOption, Color, BkClear, Align.toUpper(), Width, false, true);
    } else {
        // Each line is a record of its own, unlike in MText, and Yh keeps its sign here. With Y
        // 100, Yh 10 and RowHeight 20 the lines stand at 90, 110 and 130, until RL lines are
        // written.
        int y = Y - Yh;
        for (int i = 0; i < lines.size() && i < RL; ++i, y += RowHeight)
            Text2(X, y, lines[i], FontName, FontSize, FontOption, Color, BkClear, QStringLiteral("LEFT"), Width, false,
                  true);
    }
    m_lineCount = std::max(0, std::min(RL, int(lines.size())));
    m_lineMax = std::max(m_lineMax, m_lineCount);
}

void TQuendrix::UText(int X1, int Y1, int W, const QString& stDat, const QString& FontName, int FontSize,
                      const QString& FontOption, const QString& Color, const QString& BkClear, const QString& KTRIM)
{
    QString t = stDat;
    // Unless KTRIM is exactly "OFF", normal and full-width blanks are removed throughout the text,
    // not just at its ends, so that they take no share of the width W: "山 田" becomes "山田".
    if (KTRIM != u"OFF") {
        t.remove(QChar(0x3000));
        t.remove(u' ');
    }
    writeLine(QStringLiteral("UTEXT;%1;%2;%3;%4;%5;%6;%7;%8;LEFT;%9;%10;")
                  .arg(num(X1), num(Y1), QdrFieldText(t), QdrFieldText(FontName), num(FontSize),
                       QdrFieldText(FontOption), QdrFieldText(Color), bk(BkClear), num(W))
                  .arg(PosCenter));
}

void TQuendrix::VText(int X1, int Y1, int H, const QString& stDat, const QString& FontName, int FontSize,
                      const QString& FontOption, const QString& Color, const QString& BkClear)
{
    writeLine(QStringLiteral("VTEXT;%1;%2;%3;%4;%5;%6;%7;%8;0;%9;%10;")
                  .arg(num(X1), num(Y1), QdrFieldText(stDat), QdrFieldText(FontName), num(FontSize),
                       QdrFieldText(FontOption), QdrFieldText(Color), bk(BkClear), num(H))
                  .arg(PosCenter));
}

void TQuendrix::MARUMOJI(int X, int Y, int R, const QString& stDat, const QString& FontName, int FontSize,
                         const QString& FontOption, const QString& Color)
{
    writeLine(QStringLiteral("MARUMOJI;%1;%2;%3;%4;%5;%6;%7;%8;")
                  .arg(num(X), num(Y), num(R), QdrFieldText(stDat), QdrFieldText(FontName), num(FontSize),
                       QdrFieldText(FontOption), QdrFieldText(Color)));
}

// Same fields as MARUMOJI; the tag alone tells the reader of the file which form to draw.
void TQuendrix::MARUMOJI2(int X, int Y, int R, const QString& stDat, const QString& FontName, int FontSize,
                          const QString& FontOption, const QString& Color)
{
    writeLine(QStringLiteral("MARUMOJI2;%1;%2;%3;%4;%5;%6;%7;%8;")
                  .arg(num(X), num(Y), num(R), QdrFieldText(stDat), QdrFieldText(FontName), num(FontSize),
                       QdrFieldText(FontOption), QdrFieldText(Color)));
}

// Line breaks in the text become tabs, so a memo of several lines is still one record.
void TQuendrix::Memo(int X1, int Y1, int X2, int Y2, const QString& stDat, int PenWidth, const QString& FontName,
                     int FontSize, const QString& FontOption, const QString& Color, const QString& BkClear)
{
    writeLine(QStringLiteral("MEMO;%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;%11;")
                  .arg(num(X1), num(Y1), num(X2), num(Y2), QdrFieldText(stDat), num(PenWidth), QdrFieldText(FontName),
                       num(FontSize), QdrFieldText(FontOption))
                  .arg(QdrFieldText(Color), bk(BkClear)));
}

void TQuendrix::PgLabel(int X1, int Y1, int W, const QString& stDat, const QString& Align, const QString& FontName,
                        int FontSize, const QString& FontOption, const QString& Color, const QString& BkClear)
{
    // Through rawOk a label with separators is also logged, not just changed. The tag of the
    // record depends on the text: "*" when it is empty, "&" otherwise.
    QString label = stDat;
    rawOk(label, "PgLabel", false);
    writeLine(QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;%11;%12;")
                  .arg(stDat.isEmpty() ? QStringLiteral("*") : QStringLiteral("&"), num(X1), num(Y1), label, QdrFieldText(FontName), num(FontSize),
                       QdrFieldText(FontOption), QdrFieldText(Color), bk(BkClear))
                  .arg(QdrFieldText(Align.toUpper()), num(W), num(PosCenter)));
}

void TQuendrix::Line(int X1, int Y1, int X2, int Y2, int PenWidth, int PenStyle, const QString& Color, bool Expand)
{
    writeLine(QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;")
                  .arg(Expand ? QStringLiteral("ELINE") : QStringLiteral("LINE"), num(X1), num(Y1), num(X2), num(Y2), num(PenWidth), num(PenStyle),
                       QdrFieldText(Color)));
}

void TQuendrix::SetBP(int X1, int Y1, int PenWidth, int PenStyle, const QString& Color)
{
    writeLine(QStringLiteral("BP;%1;%2;%3;%4;%5;").arg(num(X1), num(Y1), num(PenWidth), num(PenStyle), QdrFieldText(Color)));
}

// The record holds one point and no pen; width, style and colour stand in the BP record written by
// SetBP.
void TQuendrix::LineB(int X1, int Y1)
{
    writeLine(QStringLiteral("LINEB;%1;%2;").arg(X1).arg(Y1));
}

void TQuendrix::SLine(int X1, int Y1, int Y2, int N, int PenWidth, int PenStyle, const QString& Color,
                      const QString& FontName, int FontSize)
{
    writeLine(QStringLiteral("SLINE;%1;%2;%3;%4;%5;%6;%7;%8;%9;")
                  .arg(num(X1), num(Y1), num(Y2), num(N), num(PenWidth), num(PenStyle), QdrFieldText(Color),
                       QdrFieldText(FontName), num(FontSize)));
}

// Also used by OCRBOX and STRUCTOUT. Ejectpage spells out the same record by hand, so the field
// order has to stay alike in both places.
void TQuendrix::Box(int X1, int Y1, int X2, int Y2, int PenWidth, int PenStyle, const QString& Color,
                    const QString& BrushColor, int BrushStyle)
{
    writeLine(QStringLiteral("BOX;%1;%2;%3;%4;%5;%6;%7;%8;%9;")
                  .arg(num(X1), num(Y1), num(X2), num(Y2), num(PenWidth), num(PenStyle), QdrFieldText(Color),
                       QdrFieldText(BrushColor), num(BrushStyle)));
}

void TQuendrix::RBox(int X1, int Y1, int X2, int Y2, int X3, int Y3, int PenWidth, int PenStyle,
                     const QString& Color, const QString& BrushColor, int BrushStyle)
{
    writeLine(QStringLiteral("RRECT;%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;%11;")
                  .arg(num(X1), num(Y1), num(X2), num(Y2), num(X3), num(Y3), num(PenWidth), num(PenStyle),
                       QdrFieldText(Color))
                  .arg(QdrFieldText(BrushColor), num(BrushStyle)));
}

void TQuendrix::FBox(int X1, int Y1, int X2, int Y2, const QString& Color, int CopyMode)
{
    writeLine(QStringLiteral("FRECT;%1;%2;%3;%4;%5;%6;")
                  .arg(num(X1), num(Y1), num(X2), num(Y2), QdrFieldText(Color), num(CopyMode)));
}

void TQuendrix::Circle(int X1, int Y1, int X2, int Y2, int PenWidth, int PenStyle, const QString& Color,
                       const QString& BColor, int BStyle)
{
    writeLine(QStringLiteral("CIRCLE;%1;%2;%3;%4;%5;%6;%7;%8;%9;")
                  .arg(num(X1), num(Y1), num(X2), num(Y2), num(PenWidth), num(PenStyle), QdrFieldText(Color),
                       QdrFieldText(BColor), num(BStyle)));
}

void TQuendrix::Image(int X1, int Y1, int X2, int Y2, const QString& FName, int CopyMode)
{
    QString f = FName;
    // A refused name leaves out this picture with an entry in the log; the document itself goes
    // on.
    if (!rawOk(f, "Image", true))
        return;
    writeLine(QStringLiteral("IMAGE;%1;%2;%3;%4;%5;%6;").arg(num(X1), num(Y1), num(X2), num(Y2), f, num(CopyMode)));
}

void TQuendrix::CHART(int X1, int Y1, int X2, int Y2, int Num, const QString& FName)
{
    QString f = FName;
    if (!rawOk(f, "CHART", true))
        return;
    writeLine(QStringLiteral("CHART;%1;%2;%3;%4;%5;%6;").arg(f, num(X1), num(Y1), num(X2), num(Y2), num(Num)));
}

void TQuendrix::MARGIN(TPrnMargin tMargin, int iVAL)
{
    writeLine(QStringLiteral("%1;%2;").arg(tMargin == pmLeft ? QStringLiteral("LEFTMARGIN") : QStringLiteral("TOPMARGIN")).arg(iVAL));
}

void TQuendrix::FormatFileName(const QString& stFname, bool _DatOut, bool _Variable, int BPX, int BPY)
{
    // Copies the lines of the form file into the document, so the form need not be there later.
    // They go out as they stand, and the variable flag and base point are not used. Otherwise a
    // FORM record refers to the file by name.
    if (_DatOut) {
        QFile f(stFname);
        if (!f.open(QIODevice::ReadOnly))
            throw EQuendrixIOError("cannot read the form file " + stFname.toStdString());
        // CRLF comes first in the pattern so that it is taken as one break, not two.
        const QStringList lines = QdrDecodeText(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        for (int i = 0; i < lines.size(); ++i) {
            // A final line break leaves an empty last element, which is no line of the form:
            // "a\r\nb\r\n" gives two records, not three. Empty lines in the middle are kept.
            if (i == lines.size() - 1 && lines[i].isEmpty())
                break;
            writeLine(lines[i]);
        }
        return;
    }
    QString f = stFname;
    if (!rawOk(f, "FORM", true))
        return;
    writeLine(QStringLiteral("FORM;%1;%2;%3;%4;").arg(f, _Variable ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), num(BPX), num(BPY)));
}

void TQuendrix::SetText(const QString& stFildName, const QString& stPrnText, int FontSize, const QString& FontOption)
{
    QString name = stFildName;
    rawOk(name, "SetText", false);
    // The values go into a single arg call, which fills the places in one pass, so a "%1" inside
    // the text stays text. Splitting it into chained calls would lose that.
    writeLine(QStringLiteral("@;%1;%2;%3;%4;0;").arg(name, QdrFieldText(stPrnText), num(FontSize), QdrFieldText(FontOption)));
}

QStringList TQuendrix::splitRows(const QString& text, int cl) const
{
    QString t = text;
    t.replace(u';', u':');
    QStringList rows;
    for (const QString& line : splitLines(t)) {
        // Without a column limit the lines stay whole and empty ones keep their row. With a limit
        // an empty line gives no row, because the loop below does not run for it.
        if (cl < 1) {
            rows << line;
            continue;
        }
        QString rest = line;
        while (!rest.isEmpty()) {
            // Cuts by display width. With cl 4 "ABCDEF" first gives "ABCD"; the remaining "EF" has
            // width 2, less than 4, and becomes the last row. As cl is at least 1 here, each pass
            // takes something off rest and the loop ends.
            const int n = CharsForWidthLeft(rest, cl);
            if (n >= rest.size() && TextDisplayWidth(rest) < cl) {
                rows << rest;   // the non-empty remainder is a row of its own
                break;
            }
            rows << rest.left(n);
            rest = rest.mid(n);
        }
    }
    return rows;
}

void TQuendrix::SetMText(const QString& stFildName, const QString& stPrnText, int CL, int RL, int /*Yaxis*/)
{
    QString name = stFildName;
    rawOk(name, "SetMText", false);
    // Rows beyond RL are dropped and the others share one record: "ABCDE" with CL 2 and RL 2 is
    // written as "AB", a tab and "CD".
    const QStringList rows = splitRows(stPrnText, CL).mid(0, std::max(0, RL));
    QString v = rows.join(u'\t');
    // With no rows a single blank is written, so the field still gets a record of its own.
    if (rows.isEmpty())
        v = QStringLiteral(" ");
    writeLine(QStringLiteral("@;%1;%2;0;;0;").arg(name, v));
}

void TQuendrix::SetMemo(const QString& stFildName, const QString& stPrnText, int ColMax, int RowMax)
{
    QString name = stFildName;
    rawOk(name, "SetMemo", false);
    const QStringList rows = splitRows(stPrnText, ColMax);
    // A negative RowMax means no limit: the rows go into one record, joined by tabs, even if there
    // are none. Otherwise each row is a separate record under the same field name, and an empty
    // text writes no record.
    if (RowMax < 0) {
        writeLine(QStringLiteral("@;%1;%2;0;;0;").arg(name, rows.join(u'\t')));
        return;
    }
    // Rows 0..RowMax inclusive, as the forms using this writer expect.
    for (int i = 0; i <= RowMax && i < rows.size(); ++i)
        writeLine(QStringLiteral("@;%1;%2;0;;0;").arg(name, rows[i]));
}

void TQuendrix::SetReal(const QString& stFildName, double Value, const QString& FormatString, int W)
{
    QString name = stFildName;
    rawOk(name, "SetReal", false);
    // A pattern that cannot be applied does not stop the document: it is logged, and "Err" is
    // printed in place of a wrong amount.
    const auto r = FormatFloatPattern(FormatString, Value);
    QString v;
    if (r) {
        v = *r;
    } else {
        WritePrintErrorLog(QStringLiteral("QUENDRIX.SetReal:%1 (%2)").arg(QStringLiteral("書式を適用できません"), FormatString));
        v = QStringLiteral("Err");
    }
    // Padded on the left to display width W, so figures of different length line up at their last
    // digit. W 0 leaves the text as it is.
    if (W != 0)
        v = fitRight(v, W);
    writeLine(QStringLiteral("@;%1;%2;0;;0;").arg(name, QdrFieldText(v)));
}

void TQuendrix::SetDete(const QString& stFildName, double Value, const QString& FormatString)
{
    QString name = stFildName;
    rawOk(name, "SetDete", false);
    QString v = QStringLiteral(" ");
    // Zero and negative values count as no date and print as a blank. A pattern the formatter
    // rejects is caught here, logged and shown as "Err", so the rest of the document is still
    // written.
    if (Value > 0) {
        try {
            v = platform::FormatDateTime(FormatString, platform::TDateTime(Value));
        } catch (const std::exception& e) {
            WritePrintErrorLog(QStringLiteral("QUENDRIX.SetDete:%1 (%2)").arg(QString::fromUtf8(e.what()), FormatString));
            v = QStringLiteral("Err");
        }
    }
    writeLine(QStringLiteral("@;%1;%2;0;;0;").arg(name, QdrFieldText(v)));
}

void TQuendrix::SetMessage(const QString& Value)
{
    QString v = Value;
    rawOk(v, "SetMessage", false);
    writeLine(QStringLiteral("MESSAGE;%1;").arg(v));
}

void TQuendrix::PrintPortrait() { writeLine(QStringLiteral("ORIENTATION;0;")); }
void TQuendrix::PrintLandscape() { writeLine(QStringLiteral("ORIENTATION;1;")); }

void TQuendrix::OCRTEXT(double EX, double EY, double Pitch, int CMAX, int PRE, const QString& stDat,
                        const QString& FONTNAME, int FONTSIZE)
{
    QString font = FONTNAME;
    // The usual names of the OCR face, and an empty one, stand for the face chosen in m_ocrFont;
    // other names are used as given.
    if (font.isEmpty() || font == u"OCR-B" || font == u"OCRB")
        font = m_ocrFont;
    const QStringList cps = codePoints(stDat);
    const int len = int(cps.size());
    if (CMAX == 0)
        CMAX = len;
    // Sets the text from its last character leftwards, so EX is the place of the last one. EX
    // stays a double and is rounded per character, which keeps a pitch such as 2.5 from adding up
    // rounding errors.
    for (int i = 0; i < len; ++i) {
        const QString ch = cps[len - 1 - i];
        // The last PRE characters are not drawn, but EX still moves on for them, so the others
        // keep their places.
        if (i + 1 > PRE)
            CText(QdrRound(EX), QdrRound(EY), ch, font, FONTSIZE, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                  QStringLiteral("LEFT"), 0);
        // Characters beyond CMAX move up to half the pitch. "1234" at EX 100 with Pitch 10, CMAX 2
        // and PRE 0 puts "4" at 100, "3" at 90, "2" at 80 and "1" at 75. CMAX 0 was set to the
        // length above, so it means no limit.
        if (CMAX < len && i + 1 > CMAX)
            EX -= Pitch / 2;
        else
            EX -= Pitch;
    }
}

void TQuendrix::OCRBOX(int X, int Y, int BN, int TB, double H, double W1, double W2, double W3, double CH)
{
    double a = X;
    const double b = Y;
    auto box = [&](double x1, double y1, double x2, double y2) {
        Box(QdrRound(x1), QdrRound(y1), QdrRound(x2), QdrRound(y2), 1, 0, QStringLiteral("OCRORANGE"),
            QStringLiteral("白"), 1);
    };
    // An extra box of width W3 in front, followed by the same gap W2 - W1 that parts the other
    // boxes.
    if (TB != 0) {
        box(a, b, a + W3, b + H);
        a = a + W3 + (W2 - W1);
    }
    while (BN >= 1) {
        box(a, b, a + W1, b + H);
        // BN counts the boxes still to draw, this one included, so the mark fills the lower part
        // of the gap wherever 3, 6, 9 or 12 boxes remain on the right: the places of the thousands
        // separators. With BN 5 it follows the second box.
        if (BN == 4 || BN == 7 || BN == 10 || BN == 13)
            FBox(QdrRound(a + W1), QdrRound(b + CH), QdrRound(a + W2), QdrRound(b + H), QStringLiteral("OCRORANGE"), 0);
        a += W2;
        --BN;
    }
}

void TQuendrix::STRUCTOUT(const std::vector<TPDATA>& PDAT, bool ZeroPrint, double Pitch, int YaxisHosei,
                          int /*Exception*/, bool ZeroFormat)
{
    for (const TPDATA& d : PDAT) {
        // PRNOFF 1 leaves the element out. PRNOFF 2 matters to KIN alone, whose text is replaced
        // by "0" below, ahead of the test for empty text, so such an amount is not skipped there.
        if (d.PRNOFF == 1)
            continue;
        const int X = d.X1, Y = d.Y1 + YaxisHosei, X2 = d.X2, Y2 = d.Y2 + YaxisHosei;
        QString text = d.TEXT;
        const QString kind = d.KIND;
        if (kind == u"KIN" && d.PRNOFF == 2)
            text = QStringLiteral("0");
        const QString font = d.FONT.isEmpty() ? QStringLiteral("ＭＳ 明朝") : d.FONT;
        const int size = d.SIZE == 0 ? 10 : d.SIZE;
        const QString colour = d.COLOR.isEmpty() ? QStringLiteral("黒") : d.COLOR;
        // Align goes out as a digit, not as a word; AlignCode knows both, with "1" for centre and
        // "2" for right.
        const QString align = QString::number(d.Align);
        const QString off = QStringLiteral("OFF");
        // Kinds that have nothing to draw without a text. Lines and shapes are not in the list
        // because they are drawn from their coordinates and normally have no TEXT.
        const bool textKind = kind == u"NTXT" || kind == u"CBOX" || kind == u"MASK" || kind == u"CTXT" ||
                              kind == u"UTXT" || kind == u"UTXTS" || kind == u"VTXT" || kind == u"KIN" ||
                              kind == u"OCR" || kind == u"OCRKIN" || kind == u"NTXT_C";
        if (textKind && text.isEmpty())
            continue;
        // UW changes its meaning with the kind: width for UTXT and NTXT_C, height for VTXT,
        // decimals for KIN, CMAX for OCR, pen width for LINE, BOX and CIRCLE. A kind not handled
        // in this chain writes nothing.
        if (kind == u"NTXT" || kind == u"CBOX" || kind == u"MASK") {
            NText(X, Y, text, font, size, QString(), colour, off, align, 0);
        } else if (kind == u"CTXT") {
            CText(X, Y, text, font, size, QString(), colour, off, align, 0);
        } else if (kind == u"UTXT" || kind == u"UTXTS") {
            // UTXTS differs from UTXT in keeping the blanks of the text.
            UText(X, Y, d.UW, text, font, size, QString(), colour, off, kind == u"UTXT" ? QStringLiteral("ON") : QStringLiteral("OFF"));
        } else if (kind == u"VTXT") {
            VText(X, Y, d.UW, text, font, size, QString(), colour, off);
        } else if (kind == u"KIN") {
            QString amount;
            const double value = SafeStrToFloat(text);
            // A zero amount is printed as an empty text unless ZeroPrint is set. With MAXLEN set,
            // UW is the number of decimals, at most 8: UW 2 gives two, UW 12 gives eight.
            // Otherwise the amount is formatted without decimals.
            if (!ZeroPrint && value == 0) {
                amount.clear();
            } else if (d.UW > 0 && d.MAXLEN != 0) {
                amount = FormatNumberText(text, true, std::min(d.UW, 8), ZeroFormat);
            } else if (d.UW > 0) {
                amount = FormatNumberText(text, false, 0, ZeroFormat);
            } else {
                amount = FormatNumberText(text, false, 0, ZeroPrint);
            }
            if (PosCenter == 1)
                CText(X, Y, amount, font, size, QString(), colour, off, QStringLiteral("RIGHT"), 0);
            else
                NText(X, Y, amount, font, size, QString(), colour, off, QStringLiteral("RIGHT"), 0);
        } else if (kind == u"OCR" || kind == u"OCRKIN") {
            OCRTEXT(X, Y, Pitch, d.UW, d.PRE, text, m_ocrFont, size);
        } else if (kind == u"LINE") {
            Line(X, Y, X2, Y2, d.UW, 0, colour, false);
        } else if (kind == u"BOX") {
            Box(X, Y, X2, Y2, d.UW, 0, colour, QStringLiteral("白"), 1);
        } else if (kind == u"FRECT") {
            FBox(X, Y, X2, Y2, colour, 0);
        } else if (kind == u"CIRCLE") {
            Circle(X, Y, X2, Y2, d.UW, 0, colour, QStringLiteral("白"), 1);
        } else if (kind == u"BMP" || kind == u"BMPAND") {
            // For pictures TEXT holds the file name, and the kind picks the copy mode: 0 for BMP,
            // 1 for BMPAND.
            Image(X, Y, X2, Y2, text, kind == u"BMP" ? 0 : 1);
        } else if (kind == u"NTXT_C") {
            Text2(X, Y, text, font, size, QString(), colour, off, align, d.UW, false, true);
        }
    }
}

int TQuendrix::GetLeftPos(int X, const QString& stDat, const QString& FontName, int FontSize,
                          const QString& FontOption, const QString& Align)
{
    return TextLeftPos(X, stDat, FontName, FontSize, FontOption, Align);
}

// ---- preview and print ----

TPQdrDEF TQuendrix::MakeRunSettings(bool forPreview) const
{
    // A preview starts from PrintDef, so fields not set below keep what the previous run left
    // there. A print run starts from the defaults of TPQdrDEF and takes over nothing from an
    // earlier preview.
    TPQdrDEF r = forPreview ? PrintDef : TPQdrDEF();
    r.FormFile = FormFile;
    r.DataFile = DataFile;
    r.Title = Title;
    r.PaperName = PaperName;
    r.DocTitlet = DocTitle;
    if (!forPreview)
        r.PdfFileName = PdfFileName;
    // The title falls back from DocTitle to Title and then to a name with the library version, so
    // the job is not left without one.
    if (DocTitle.isEmpty())
        r.DocTitlet = !Title.isEmpty() ? Title : QStringLiteral("QUENDRIX-") + QString::fromLatin1(QuendrixVersion);
    r.PRINTERNUM = PrinterNum;
    r.PaperSize = PaperSize;
    r.OutPutPaper = OutPutPaper;
    r.Orientation = Orientation;
    r.Scale = m_scale;
    r.Copies = m_copies;
    r.PrintQuality = m_quality;
    r.Color = m_colorMode;
    r.Duplex = m_duplex;
    r.Collate = m_collate;
    r.TMARGIN = TopMargin;
    r.LMARGIN = LeftMargin;
    // Handed on as a difference to the normal left margin: LeftMargin 10 and EvenLeftMargin 15
    // give 5. An EvenLeftMargin of 0 means even pages have no margin of their own, not a margin of
    // zero.
    r.ELMARGIN = EvenLeftMargin != 0 ? EvenLeftMargin - LeftMargin : 0;
    r.THOSEI = TopCorrect;
    r.LHOSEI = LeftCorrect;
    r.FORM_THOSEI = FormTopMargin;
    r.FORM_LHOSEI = FormLeftMargin;
    r.NETCOLOR1 = NetColor1;
    r.NETCOLOR2 = NetColor2;
    r.UserColor1 = UserColor1;
    r.UserColor2 = UserColor2;
    r.OcrGreen = OcrGreen;
    r.OcrBlue = OcrBlue;
    r.OcrBrown = OcrBrown;
    r.OcrPink = OcrPink;
    r.OcrOrange = OcrOrange;
    r.OcrViolet = OcrViolet;
    r.OcrPurple = OcrPurple;
    r.FORMPRINT = PrintFom;
    r.ShowDLG = PrnDlg;
    r.Zoom = m_zoom;
    r.SizeChange = SizeChange;
    r.ModeSw = ModeSw;
    r.PaperLength = PaperLength;
    r.PaperWidth = PaperWidth;
    r.Permit = Permit;
    r.ImageOut = ImageOut;
    r.CurrentPage = CurrentPage;
    r.V_RATIO = m_vratio;
    r.H_RATIO = m_hratio;
    r.GrayScale = GrayScale;
    r.PageBango = m_pageBango;
    if (forPreview) {
        r.PrevPaperButton = PrevPaperButton;
        r.NextPaperButton = NextPaperButton;
    }
    return r;
}

void TQuendrix::cleanup(const TPQdrDEF& rec)
{
    // Runs after preview or printing has returned, as the data file is read during the run. A
    // chart file lying in the same folder is removed along with it.
    if (DelFile) {
        if (!DataFile.isEmpty() && QFileInfo::exists(DataFile))
            QFile::remove(DataFile);
        const QString chart = QFileInfo(rec.DataFile).absolutePath() + QStringLiteral("/CHART.WMF");
        if (QFileInfo::exists(chart))
            QFile::remove(chart);
    }
    PrintDef.PRINTERNUM = PrinterNum;
    PrintDef.Copies = m_copies;
    // Page numbers, document title and PDF name hold for one run and have to be set again for the
    // next. Printer, copies, margins and the other properties stay.
    m_pageBango.Switch = false;
    DocTitle.clear();
    PdfFileName.clear();
}

bool TQuendrix::Preview()
{
    // Records may still sit in the buffer, so the file is finished before it is read. If that
    // fails, EndDoc throws and no preview opens.
    if (m_file)
        EndDoc();
    PrintDef = MakeRunSettings(true);
    int c = 0;
    // An installed hook takes the place of the built-in preview. Both get PrintDef itself, and
    // their result is kept in m_previewClose, with 0 returned to the caller as false.
    if (previewEntry())
        c = previewEntry()(PrintDef);
    else
        c = ShowPreview(PrintDef);
    m_previewClose = c;
    cleanup(PrintDef);
    return c != 0;
}

bool TQuendrix::PrintOut()
{
    if (m_file)
        EndDoc();
    // A local record, so a print run does not overwrite the settings kept for the preview; cleanup
    // then copies just printer number and copies into PrintDef.
    TPQdrDEF rec = MakeRunSettings(false);
    int r = 0;
    if (printEntry())
        r = printEntry()(rec);
    else
        r = RunPrint(rec);
    // Reduced to 0 or 1 here, while Preview keeps the value as it was returned.
    m_previewClose = r != 0 ? 1 : 0;
    cleanup(rec);
    return r != 0;
}

std::unique_ptr<TQuendrix> CreatePrintTool()
{
    return std::make_unique<TQuendrix>();
}

// Changes the tool for ColorKbn 0 alone: user and OCR colours become black, while the two net
// colours keep their brightness as grey. Call it before BeginDoc, because the header already
// carries the net and user colours.
void SetPrintStyleMono(int ColorKbn, TQuendrix& Tool)
{
    if (ColorKbn != 0)
        return;
    Tool.UserColor1 = Tool.UserColor2 = 0;
    Tool.OcrGreen = Tool.OcrBlue = Tool.OcrBrown = Tool.OcrPink = Tool.OcrOrange = Tool.OcrViolet = Tool.OcrPurple = 0;
    Tool.NetColor1 = fnColorToGray(Tool.NetColor1);
    Tool.NetColor2 = fnColorToGray(Tool.NetColor2);
}
