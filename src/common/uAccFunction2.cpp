/*
 * Implements the system side of the application: a read-buffered file stream, window and event
 * helpers, DPI and colour arithmetic, folder and computer prompts, INI access, path helpers, and
 * finding or cutting a marker text at the end of a file. Most routines stand alone and keep no
 * state between calls; the exception is the replaceable folder browser, held in one static slot
 * that fnSelectFolder consults on each round. Both folder checks share one write test and one
 * question, and fall back to the Documents folder. The marker search reads through the buffered
 * stream, and the cut then reopens the file by the byte position the search returned.
 */
#include "common/uAccFunction2.h"
#include "common/uAccEndRequest.h"

#include "common/uAccMessage.h"
#include "platform/core/FileAccess.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"
#include "platform/os/Folders.h"
#include "platform/os/Registry.h"
#include "platform/text/Codec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

// ---------------------------------------------------------------------------
// TBufFileStream
// ---------------------------------------------------------------------------

TBufFileStream::TBufFileStream(const QString& fileName, uint8_t sizeKB, uint16_t mode)
    : FFile(fileName)
{
    QIODevice::OpenMode m;
    // fmCreate must be tested as a whole value: its low nibble is 0, so the switch below would
    // take it for fmOpenRead.
    if (mode == fmCreate) {
        m = QIODevice::ReadWrite | QIODevice::Truncate;
    } else {
        // The mask strips the sharing flags, which play no part in how the file is opened:
        // fmOpenRead | fmShareDenyNone is 0x0040, the nibble is 0, and the file opens read-only.
        switch (mode & 0x000F) {
        case fmOpenWrite: m = QIODevice::WriteOnly | QIODevice::ExistingOnly; break;
        case fmOpenReadWrite: m = QIODevice::ReadWrite | QIODevice::ExistingOnly; break;
        default: m = QIODevice::ReadOnly; break;
        }
    }
    if (!(mode == fmCreate ? platform::OpenForWriting(FFile, m) : FFile.open(m)))
        throw EBufFileStreamError(QStringLiteral("Cannot open file \"%1\". %2")
                                      .arg(fileName, FFile.errorString()).toStdString());
    // A size of 0 still gives 1024 bytes; 16 gives 16384. This size is also the largest request
    // Read accepts.
    FBufSize = std::max<int32_t>(1, sizeKB) * 1024;
    FBuf = std::make_unique<char[]>(static_cast<size_t>(FBufSize));
}

TBufFileStream::~TBufFileStream() = default;

int64_t TBufFileStream::Size() const
{
    return FFile.size();
}

// Reads from the file's own position into the buffer behind the first `offset` bytes, which the
// caller has kept. It may bring fewer bytes than there is room for, and 0 at the end of the file.
// The caller updates FBufPos and FBufEnd.
int32_t TBufFileStream::fill(int32_t offset)
{
    const qint64 n = FFile.read(FBuf.get() + offset, FBufSize - offset);
    if (n < 0)
        throw EBufFileStreamError(QStringLiteral("Cannot read \"%1\". %2")
                                      .arg(FFile.fileName(), FFile.errorString()).toStdString());
    return static_cast<int32_t>(n);
}

// Serves requests from the buffer and refills it when too little is left. Between calls the file's
// own position equals FFilePos plus the unread bytes, FBufEnd - FBufPos; Write and Seek restore
// this by seeking and emptying the buffer. FFilePos advances by what was delivered, not by what
// was fetched from the disk.
int32_t TBufFileStream::Read(void* buffer, int32_t count)
{
    // A refill can gather at most one buffer of contiguous bytes, so a larger request could not be
    // met in one piece.
    if (count > FBufSize)
        throw EBufFileStreamError(QStringLiteral("バッファの大きさを越えています。").toStdString());
    if (count <= 0)
        return 0;
    int32_t deliver = count;
    // FBufEnd = 0 marks an empty buffer: nothing read yet, or dropped by Write or Seek.
    if (FBufEnd == 0) {
        FBufPos = 0;
        FBufEnd = fill(0);
        if (FBufEnd == 0)
            return 0;
        deliver = std::min(count, FBufEnd);
    } else {
        const int32_t rest = FBufEnd - FBufPos;
        if (rest < count) {
            // The unread rest moves to the front so that the refill joins on to it; source and
            // target may overlap, hence memmove. With a 1024-byte buffer, 24 bytes left and 100
            // wanted, 24 are moved, up to 1000 are read behind them and 100 are delivered.
            std::memmove(FBuf.get(), FBuf.get() + FBufPos, static_cast<size_t>(rest));
            FBufEnd = rest + fill(rest);
            FBufPos = 0;
            if (FBufEnd == 0)
                return 0;
            // Near the end of the file the refill may still fall short of the request; the caller
            // then gets what there is.
            deliver = std::min(count, FBufEnd);
        }
    }
    std::memcpy(buffer, FBuf.get() + FBufPos, static_cast<size_t>(deliver));
    FBufPos += deliver;
    FFilePos += deliver;
    return deliver;
}

int32_t TBufFileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // The file itself may stand ahead of the logical position by what the
    // buffer holds: write where the caller is, and drop the stale buffer.
    if (!FFile.seek(FFilePos))
        throw EBufFileStreamError(QStringLiteral("Cannot seek in \"%1\"").arg(FFile.fileName()).toStdString());
    FBufPos = FBufEnd = 0;
    const qint64 n = FFile.write(static_cast<const char*>(buffer), count);
    if (n < 0)
        throw EBufFileStreamError(QStringLiteral("Cannot write \"%1\". %2")
                                      .arg(FFile.fileName(), FFile.errorString()).toStdString());
    // After the write the file stands at the new logical position and the buffer is empty, so a
    // following Read continues directly behind the written bytes.
    FFilePos += n;
    return static_cast<int32_t>(n);
}

int64_t TBufFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // soCurrent counts from the logical position, because the file itself may already be ahead by
    // the buffered bytes. From the end, offsets are normally negative: size 5000 and offset -2048
    // give 2952.
    int64_t target = offset;
    if (origin == soCurrent)
        target = FFilePos + offset;
    else if (origin == soEnd)
        target = FFile.size() + offset;
    if (target < 0 || !FFile.seek(target))
        throw EBufFileStreamError(QStringLiteral("Cannot seek in \"%1\"").arg(FFile.fileName()).toStdString());
    FBufPos = FBufEnd = 0;
    FFilePos = target;
    return FFilePos;
}

// ---------------------------------------------------------------------------
// Operating system and windows
// ---------------------------------------------------------------------------

int32_t fnGetOSMajorVersion()
{
    return platform::folders::osMajorVersion();
}

QString fnGetWinUserName()
{
    return platform::folders::userName();
}

void pcForceForeground(QWidget* window)
{
    if (!window)
        return;
    // Only the minimised flag is cleared, so a maximised window comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void pcFlushInputMessages(QWidget* window)
{
    // Needed for more than safety of the call: with a null receiver Qt would remove these events
    // for all objects.
    if (!window)
        return;
    // Drop the input events still queued for the window.
    static const QEvent::Type inputTypes[] = {
        QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
        QEvent::MouseMove, QEvent::Wheel, QEvent::KeyPress, QEvent::KeyRelease};
    for (QEvent::Type t : inputTypes)
        QCoreApplication::removePostedEvents(window, t);
}

// Polls in steps of about 1 ms; the short sleep keeps the loop from occupying a processor core. A
// slow event handler can stretch the wait beyond `ms`, and a value of 0 or less returns without
// handling events. Handlers run inside this call, so callers must expect state to change during
// the wait.
bool fnWaitMs(int32_t ms)
{
    const TEventPumpScope pump;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

QWidget* fnFindWindowHandle(const QString& className, const QString& caption)
{
    if (className.isEmpty() && caption.isEmpty())
        return nullptr;
    // Tested before the search and whatever the caption, so a widget that happens to be named
    // "desktop" is not returned either.
    if (className.compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return nullptr;
    const auto windows = QApplication::topLevelWidgets();
    // An empty criterion matches every window; when several windows fit, the first in Qt's list is
    // returned.
    for (QWidget* w : windows) {
        const bool classOk = className.isEmpty() || className == QLatin1String(w->metaObject()->className())
                             || className == w->objectName();
        const bool captionOk = caption.isEmpty() || caption == w->windowTitle();
        if (classOk && captionOk)
            return w;
    }
    return nullptr;
}

void pcMulAddWord(uint16_t& result, uint16_t a, uint16_t b, int32_t c)
{
    // Worked out in 64 bits, since 65535 times a 32-bit factor does not fit in 32. For example a =
    // 10, b = 5, c = 7 gives 75, while a = 300, b = 0, c = 300 gives 90000 and throws, leaving
    // `result` as it was.
    const int64_t r = static_cast<int64_t>(b) + static_cast<int64_t>(a) * c;
    if (r < 0 || r > 65535)
        throw std::range_error("Range check error");
    result = static_cast<uint16_t>(r);
}

void pcSetBit(int32_t& flags, int32_t n)
{
    if (n >= 1 && n <= 24)
        flags |= static_cast<int32_t>(1u << (n - 1));
}

int32_t fnGetBit(int32_t flags, int32_t n)
{
    if (n < 1 || n > 32)
        return 0;
    // The unsigned cast makes the shift bring in zeros even when bit 32, the sign bit, is set.
    // Reading covers all 32 bits, although pcSetBit sets only the lower 24.
    return static_cast<int32_t>((static_cast<uint32_t>(flags) >> (n - 1)) & 1u);
}

// ---------------------------------------------------------------------------
// Screen and drawing
// ---------------------------------------------------------------------------

int32_t fnScaleDPI(int32_t value, int32_t currentPPI, int32_t designPPI)
{
    if (designPPI == 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        designPPI = screen ? static_cast<int32_t>(std::lround(screen->logicalDotsPerInch())) : 0;
    }
    // Without a screen the design value stays 0 and the size is returned unscaled, which also
    // avoids a division by zero.
    if (designPPI <= 0 || currentPPI == designPPI)
        return value;
    // The product is formed in 64 bits before dividing, so large sizes do not overflow: 101 at 120
    // over a design of 96 is 12120 / 96 = 126.25, giving 126.
    return static_cast<int32_t>(static_cast<int64_t>(value) * currentPPI / designPPI);
}

int32_t fnAdjustFrameSize(int32_t size, int32_t mode)
{
    return fnAdjustFrameSize(size, mode, 4);
}

int32_t fnAdjustFrameSize(int32_t size, int32_t mode, int32_t sizingFrameHeight)
{
    const int32_t f = 2 * sizingFrameHeight;
    // Frames of 4 pixels need no correction and those of 3 or less get none, so below this line
    // the correction is at least 2 and sizes only shrink.
    if (f == 8 || f < 7)
        return size;
    // The excess over two classic frames: a frame of 5 gives 10 - 8 = 2, so a size of 300 becomes
    // 298 in mode 0 and 296 in mode 1.
    const int32_t e = f - 8;
    switch (mode) {
    case 0: return size - e;
    case 1: return size - 2 * e;
    default: return size;
    }
}

int32_t fnGetTextWidth(const QString& text, const QFont& font, double factor)
{
    const QFontMetrics fm(font);
    return static_cast<int32_t>(std::trunc(fm.horizontalAdvance(text) * factor));
}

TColor fnColorToGray(TColor color)
{
    if (color < 0)
        return 0x808080;
    if (color == 0xFFFFFF || color == 0)
        return color;
    // Red is in the lowest byte. Pure red, 0x0000FF, has the mean 255 / 3 = 85, which is 0x55, and
    // becomes 0x555555.
    const int r = color & 0xFF;
    const int g = (color >> 8) & 0xFF;
    const int b = (color >> 16) & 0xFF;
    const int m = static_cast<int>(std::lround((r + g + b) / 3.0));
    return static_cast<TColor>(m | (m << 8) | (m << 16));
}

// ---------------------------------------------------------------------------
// Folder choosers
// ---------------------------------------------------------------------------

namespace {

const QString kNoPermission = QStringLiteral(
    "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
    "代わりに［ドキュメント］フォルダに保存しますか？\r");

bool defaultBrowse(const QString& title, const QString& start, QString& chosen)
{
    const QString dir = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start,
                                                          QFileDialog::ShowDirsOnly);
    // Qt returns an empty string on cancel; `chosen` is then left untouched.
    if (dir.isEmpty())
        return false;
    chosen = dir;
    return true;
}

// The one slot for the installed browser, created on first use. An empty function in it means that
// defaultBrowse is used.
TFolderBrowseProc& browseProc()
{
    static TFolderBrowseProc proc;
    return proc;
}

// The user may save into the folder: it (or, for a folder still to be created,
// its nearest existing parent) is writable, and it is no system location.
bool mayWriteInto(const QString& folder)
{
    if (platform::fileops::isDangerousPath(folder))
        return false;
    QString p = platform::fileops::canonicalize(folder);
    // Climbs to the nearest existing parent: for /home/u/new/sub with only /home/u present,
    // /home/u is tested. The stop at "/" ends the loop, because the parent of "/" is "/" again.
    while (!QFileInfo::exists(p) && p != QLatin1String("/"))
        p = QFileInfo(p).path();
    const QFileInfo fi(p);
    // If the climb ends at a plain file, the folder could not be created below it, so the answer
    // is no.
    return fi.isDir() && fi.isWritable();
}

} // namespace

TFolderBrowseProc fnSetFolderBrowseProc(TFolderBrowseProc proc)
{
    // The old browser is moved out before the slot is overwritten, so a caller can put it back
    // later.
    TFolderBrowseProc old = std::move(browseProc());
    browseProc() = std::move(proc);
    return old;
}

bool fnSelectFolder(const QString& title, QString& path, int32_t skipPermissionTest, int32_t rootFolder)
{
    (void)rootFolder;
    const QString caption = title.isEmpty() ? QStringLiteral("フォルダを選択して下さい") : title;
    for (;;) {
        const QString start = path.isEmpty() ? fnGetMyDocumentsDir() : path;
        QString chosen;
        const bool ok = browseProc() ? browseProc()(caption, start, chosen) : defaultBrowse(caption, start, chosen);
        if (!ok)
            return false;
        // The choice goes into `path` before it is checked. After a No the next dialog therefore
        // opens at the refused folder, and when the function returns false `path` may already
        // differ from what the caller passed in.
        path = chosen;
        if (path.size() > 255) {
            fnMessageDlg(QStringLiteral("選択した場所(パス)の文字長が処理できる範囲を超えました。\r"
                                        "別の場所を選択して下さい。\r"),
                         mtError, mbOK);
            return false;
        }
        if (skipPermissionTest != 0 || mayWriteInto(path))
            return true;
        if (fnMessageDlg(kNoPermission, mtWarning, mbYesNo) == mrYes) {
            // The Documents folder is taken as it is, without going through mayWriteInto.
            path = fnGetMyDocumentsDir();
            return true;
        }
    }
}

bool fnSelectComputer(const QString& title, QString& computerName)
{
    const QString caption = title.isEmpty() ? QStringLiteral("コンピュータを選択して下さい") : title;
    for (;;) {
        bool ok = false;
        const QString name = QInputDialog::getText(QApplication::activeWindow(), caption, QString(),
                                                   QLineEdit::Normal, computerName, &ok)
                                 .trimmed();
        if (!ok)
            return false;
        // A blank entry asks again; only cancel leaves the loop without a name, and then
        // computerName is unchanged.
        if (!name.isEmpty()) {
            computerName = name;
            return true;
        }
    }
}

bool fnCheckUacFolder(QString& folder)
{
    // The slash is added before the test and stays even when the answer is No; an empty folder
    // becomes "/". After a Yes the folder is exactly what fnGetMyDocumentsDir returns, with no
    // slash added here.
    folder = fnIncludeDelim(folder);
    if (mayWriteInto(folder))
        return true;
    if (fnMessageDlg(kNoPermission, mtWarning, mbYesNo) == mrYes) {
        folder = fnGetMyDocumentsDir();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Registry stand-in and INI files
// ---------------------------------------------------------------------------

void fnGetRegValue(const QString& rootKey, const QString& keyPath, const QString& valueName, QVariant& value)
{
    value = 0;
    const QVariant v = platform::registry::readValue(rootKey, keyPath, valueName);
    if (v.isValid())
        value = v;
}

void IniReadValue(const QString& file, const QString& section, const QString& key, QString& value,
                  const QString& def)
{
    const platform::IniFile ini(file);
    value = ini.ReadString(section, key, def);
}

void IniWriteValue(const QString& file, const QString& section, const QString& key, bool deleteKey,
                   const QString& value)
{
    platform::IniFile ini(file, platform::TextEncoding::Utf16LE);
    if (deleteKey)
        ini.DeleteKey(section, key);
    else
        ini.WriteString(section, key, value);
    // The deletion or new value reaches the file only with this call.
    ini.UpdateFile();
}

QString IniReadSection(const QString& file, const QString& section)
{
    if (file.isEmpty() || section.isEmpty())
        return {};
    const platform::IniFile ini(file);
    QString out;
    for (const QString& line : ini.ReadSectionValues(section))
        out += line + QLatin1String("\r\n");
    return out;
}

void IniWriteSection(const QString& file, const QString& section, const QStringList& lines)
{
    if (file.isEmpty() || section.isEmpty())
        return;
    platform::IniFile ini(file, platform::TextEncoding::Utf16LE);
    // Erasing first makes the list the complete new content: keys it does not name disappear, and
    // an empty list leaves no keys.
    ini.EraseSection(section);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" (-1) and lines with an empty name (0), including the empty last
        // piece left by splitting the text of IniReadSection at CR LF.
        if (eq <= 0)
            continue;
        // Only the first "=" separates, so "path=a=b" stores the value "a=b" under "path".
        ini.WriteString(section, line.left(eq), line.mid(eq + 1));
    }
    ini.UpdateFile();
}

// ---------------------------------------------------------------------------
// Folders, paths and files
// ---------------------------------------------------------------------------

bool fnForceDir(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder);
}

QString fnExcludeDelim(const QString& path)
{
    // Removes a single slash: "/a/" becomes "/a", but "/" becomes empty, so callers that may hold
    // the root must handle it themselves, as fnGetTempDir does.
    return path.endsWith(u'/') ? path.left(path.size() - 1) : path;
}

QString fnIncludeDelim(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QString fnGetSystemDir()
{
    return platform::folders::system();
}

QString fnGetMyDocumentsDir()
{
    const QString d = platform::folders::documents();
    return d.isEmpty() ? platform::folders::program() : fnExcludeDelim(d);
}

QString fnGetAppDataDir(bool common)
{
    const QString d = common ? platform::folders::commonAppData() : platform::folders::userAppData();
    return d.isEmpty() ? platform::folders::program() : fnExcludeDelim(d);
}

QString fnGetSpecialDir(const QString& name)
{
    const QString n = name.toLower();
    QString d;
    if (n == QLatin1String("desktop"))
        d = platform::folders::desktop();
    else if (n == QLatin1String("mydocument"))
        d = platform::folders::documents();
    else if (n == QLatin1String("programfiles"))
        d = platform::folders::programFiles();
    // An unknown name leaves `d` empty and so shares the fallback for a folder the system does not
    // report.
    return d.isEmpty() ? platform::folders::program() : fnExcludeDelim(d);
}

QString fnGetTempDir(const QString& def)
{
    const QString t = platform::folders::temp();
    // The root is returned as it is, because fnExcludeDelim would turn it into an empty path.
    if (!t.isEmpty() && QFileInfo(t).isDir())
        return t == QLatin1String("/") ? t : fnExcludeDelim(t);
    return def;
}

QString fnGetUNCPath(const QString& path)
{
    return path;
}

void fnGetSubDirList(const QString& folder, int32_t namesOnly, QStringList& list)
{
    list.clear();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Full paths get exactly one joining slash whether or not `folder` ends with one, and carry
    // none at their own end.
    for (const QString& n : names)
        list << (namesOnly == 1 ? n : fnIncludeDelim(folder) + n);
}

void pcAddTextToFile(const QString& file, const QString& text)
{
    // Unbuffered: a full disk shows at the write, not at a later flush.
    QFile f(file);
    // Must be asked before the open, which creates the file; afterwards it would always exist and
    // a new file would not get its access rights.
    const bool made = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw EBufFileStreamError(QStringLiteral("Cannot open file \"%1\". %2")
                                      .arg(file, f.errorString()).toStdString());
    // What the program writes names taxpayers: a new file is nobody else's.
    if (made)
        platform::GiveNewAccess(static_cast<int>(f.handle()));
    const QByteArray bytes = platform::encodeText(text, platform::TextEncoding::Utf16LE);
    // A partial write counts as a failure too, so part of the text may already be in the file when
    // this throws.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EBufFileStreamError(QStringLiteral("Cannot write \"%1\". %2")
                                      .arg(file, f.errorString()).toStdString());
}

bool fnCompareWChars(const QString& a, const QString& b, int32_t n)
{
    if (n <= 0)
        return true;
    // left(n) gives the whole string when it is shorter than n, so the lengths count as well: "ab"
    // and "abc" are equal for n = 2 but differ for n = 3.
    return QStringView(a).left(n) == QStringView(b).left(n);
}

// ---------------------------------------------------------------------------
// Marker text at the end of a file
// ---------------------------------------------------------------------------

int64_t fnFindFileTailText(const QString& file, const QString& marker, QString& text)
{
    text.clear();
    if (marker.isEmpty())
        return -1;
    constexpr int32_t kTail = 2048;
    QByteArray area(kTail, '\0');
    int64_t start = 0;
    int32_t got = 0;
    try {
        // The 16 KB buffer must stay at least as large as kTail, or the first Read would throw.
        // The stream lives only inside the try block, so the file is closed again before
        // fnGetFileTailText opens it for cutting.
        TBufFileStream stream(file, 16, TBufFileStream::fmOpenRead | TBufFileStream::fmShareDenyNone);
        start = std::max<int64_t>(0, stream.Size() - kTail);
        stream.Seek(start, TBufFileStream::soBeginning);
        // Read may deliver less than asked, so the loop runs until the tail is full or the file
        // ends.
        while (got < kTail) {
            const int32_t n = stream.Read(area.data() + got, kTail - got);
            if (n <= 0)
                break;
            got += n;
        }
    } catch (const EBufFileStreamError&) {
        return -1;
    }
    // The tail is compared code unit by code unit as it lies in the file.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16LE read in place");
    const auto* u = reinterpret_cast<const char16_t*>(area.constData());
    // An odd last byte is paired with a zero from the pre-filled area: 5 bytes give 3 units. Since
    // `got` is at most 2048, the count never passes the area's 1024 units.
    const qsizetype count = (got + 1) / 2;
    const qsizetype m = marker.size();
    qsizetype found = -1;
    // Searches forwards, so the earliest match in the tail wins. Matches lie at even distances
    // from `start`, not necessarily at even file offsets.
    for (qsizetype i = 0; i + m <= count; ++i) {
        if (std::memcmp(u + i, marker.utf16(), static_cast<size_t>(m) * 2) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return -1;
    // Converts units to bytes: a file of 5001 bytes has start 2953, so a match at unit 100 lies at
    // byte 3153.
    const int64_t pos = start + 2 * found;
    if (pos <= 0)
        return -1;
    qsizetype end = found;
    while (end < count && u[end] != 0)
        ++end;
    // Copies the characters, since `area` is gone once the function returns.
    text = QString(reinterpret_cast<const QChar*>(u + found), end - found);
    return pos;
}

bool fnGetFileTailText(const QString& file, const QString& marker, QString& text, int32_t cut)
{
    const int64_t pos = fnFindFileTailText(file, marker, text);
    // The text is filled in by the search, so it is available to the caller even if the cut below
    // then fails.
    if (pos <= 0)
        return false;
    if (cut != 1)
        return true;

    // Cut before the marker by shortening the file in place: one call that
    // the file system does whole, nothing read into memory and no second copy
    // on the disk (a backup file can be larger than the memory and than the
    // room left on its disk).
    QFile f(file);
    // The steps run in this order and stop at the first failure. resize(pos) keeps bytes 0 to pos
    // - 1, so the marker goes with everything after it, and fsync makes success wait until the new
    // length has been handed to the disk.
    if (!f.open(QIODevice::ReadWrite) || !f.resize(pos) || ::fsync(f.handle()) != 0) {
        qWarning().noquote() << QStringLiteral("Cannot cut \"%1\". %2").arg(file, f.errorString());
        return false;
    }
    return true;
}
