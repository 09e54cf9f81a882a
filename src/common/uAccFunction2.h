#pragma once
// System, file and path helpers: the operating system and its user, window
// activation and message pumping, scaling of design sizes, folder choosers,
// registry and INI access, special folders, folder listings, a buffered file
// stream and the marker text at the end of a file. The text helpers of the same
// unit are in uAccFunction2Text.h.
//
// Paths are local Linux paths ("/" as delimiter). The special folders map as
// the operating-system layer documents (platform/os/Folders.h).

#include "common/uAccRecord.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QFont;
class QWidget;

// ---------------------------------------------------------------------------
// Buffered file stream
// ---------------------------------------------------------------------------

class EBufFileStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file stream with a read buffer. Positions are 64-bit byte offsets.
class TBufFileStream {
public:
    // Open modes (the low nibble) and sharing flags, as the stream takes them.
    static constexpr uint16_t fmCreate = 0xFF00;
    static constexpr uint16_t fmOpenRead = 0x0000;
    static constexpr uint16_t fmOpenWrite = 0x0001;
    static constexpr uint16_t fmOpenReadWrite = 0x0002;
    static constexpr uint16_t fmShareDenyWrite = 0x0020;
    static constexpr uint16_t fmShareDenyNone = 0x0040;
    // Seek origins.
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    // Opens the file (throws EBufFileStreamError when it cannot) with a read
    // buffer of sizeKB × 1024 bytes (at least 1 KB).
    TBufFileStream(const QString& fileName, uint8_t sizeKB, uint16_t mode);
    virtual ~TBufFileStream();
    TBufFileStream(const TBufFileStream&) = delete;
    TBufFileStream& operator=(const TBufFileStream&) = delete;

    // Reads up to `count` bytes; returns the number read (0 at the end).
    // A request larger than the buffer throws "バッファの大きさを越えています。".
    virtual int32_t Read(void* buffer, int32_t count);
    // Writes at the logical position, unbuffered; returns the number written.
    virtual int32_t Write(const void* buffer, int32_t count);
    // Moves the logical position and empties the buffer; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin);

    int64_t Position() const { return FFilePos; }
    int64_t Size() const;
    int32_t BufferSize() const { return FBufSize; }

protected:
    QFile FFile;
    std::unique_ptr<char[]> FBuf;
    int32_t FBufSize = 0;
    int32_t FBufPos = 0;
    int32_t FBufEnd = 0;
    int64_t FFilePos = 0;

private:
    int32_t fill(int32_t offset);
};

// ---------------------------------------------------------------------------
// Operating system and windows
// ---------------------------------------------------------------------------

// The major version of the running kernel.
int32_t fnGetOSMajorVersion();
// The logon user name; empty when it cannot be found.
QString fnGetWinUserName();
// Brings the window to the front and gives it the focus (restoring it when minimised).
void pcForceForeground(QWidget* window);
// Drops the mouse and key events still waiting for the window.
void pcFlushInputMessages(QWidget* window);
// Waits the given time while the application keeps handling its events. Always true.
bool fnWaitMs(int32_t ms);
// A top-level window of this application by class name (QObject class or
// object name) and caption; either may be empty, both empty give nullptr.
// "desktop" has no window of its own here and gives nullptr.
QWidget* fnFindWindowHandle(const QString& className, const QString& caption);
// result := b + a × c; a result outside 0..65535 throws std::range_error.
void pcMulAddWord(uint16_t& result, uint16_t a, uint16_t b, int32_t c);
// Sets bit n (1..24, value 2^(n-1)); any other n changes nothing.
void pcSetBit(int32_t& flags, int32_t n);
// Bit n (1-based) of the flags, 0 or 1; 0 for n outside 1..32.
int32_t fnGetBit(int32_t flags, int32_t n);

// ---------------------------------------------------------------------------
// Screen and drawing
// ---------------------------------------------------------------------------

// value × current ÷ design, truncated; design 0 means the screen's pixels per inch.
int32_t fnScaleDPI(int32_t value, int32_t currentPPI, int32_t designPPI = 0);
// Corrects a design size for a sizing frame that differs from the classic 4
// pixels. Window frames belong to the window manager here, so the sizing frame
// is taken as 4 pixels (no correction); the second form takes the metric.
int32_t fnAdjustFrameSize(int32_t size, int32_t mode);
int32_t fnAdjustFrameSize(int32_t size, int32_t mode, int32_t sizingFrameHeight);
// Pixel width of the text in the font × factor, truncated.
int32_t fnGetTextWidth(const QString& text, const QFont& font, double factor);
// The grey of a colour ($00BBGGRR): white and black unchanged, otherwise the
// rounded mean of the three components; a system colour (negative) gives $808080.
TColor fnColorToGray(TColor color);

// ---------------------------------------------------------------------------
// Folder choosers
// ---------------------------------------------------------------------------

// The folder browser behind fnSelectFolder: shows a folder dialog with the
// title starting at `start`; returns false on cancel. Replaceable (tests).
using TFolderBrowseProc = std::function<bool(const QString& title, const QString& start, QString& chosen)>;
// Installs a browser; an empty one restores the folder dialog. Returns the previous one.
TFolderBrowseProc fnSetFolderBrowseProc(TFolderBrowseProc proc);

// Lets the user choose a folder. The title defaults to "フォルダを選択して下さい".
// A path longer than 255 characters is refused with a message. Unless
// `skipPermissionTest` is non-zero, a folder the user cannot write to brings
// the question whether to save to the Documents folder instead: Yes takes the
// Documents folder, No opens the browser again. `rootFolder` is kept for the
// callers; the browser starts at `path` (the Documents folder when empty).
bool fnSelectFolder(const QString& title, QString& path, int32_t skipPermissionTest, int32_t rootFolder = 0);
// Asks for a computer name (there is no network browser here); True with the
// name, False on cancel. The title defaults to "コンピュータを選択して下さい".
bool fnSelectComputer(const QString& title, QString& computerName);
// The permission test of fnSelectFolder without a browser: the folder gets a
// trailing "/"; a folder the user cannot write to brings the same question,
// Yes replaces it with the Documents folder (True), No gives False.
bool fnCheckUacFolder(QString& folder);

// ---------------------------------------------------------------------------
// Registry stand-in and INI files
// ---------------------------------------------------------------------------

// value := 0, then the value of the registry stand-in (platform/os/Registry.h):
// text as QString, a dword as int. A missing key or value leaves 0.
void fnGetRegValue(const QString& rootKey, const QString& keyPath, const QString& valueName, QVariant& value);

// One key as text, `def` when absent.
void IniReadValue(const QString& file, const QString& section, const QString& key, QString& value,
                  const QString& def);
// Deletes the key (deleteKey) or writes the value, and writes the file back as
// UTF-16 with a byte-order mark. Throws platform::IniError when it cannot be written.
void IniWriteValue(const QString& file, const QString& section, const QString& key, bool deleteKey,
                   const QString& value);
// All name=value lines of the section, each ended by CR LF; empty when the file
// or the section name is empty.
QString IniReadSection(const QString& file, const QString& section);
// Erases the section and writes every name=value line of the list into it
// (UTF-16 file); nothing when the file or the section name is empty.
void IniWriteSection(const QString& file, const QString& section, const QStringList& lines);

// ---------------------------------------------------------------------------
// Folders, paths and files
// ---------------------------------------------------------------------------

// True when the folder exists or could be created with all its parents.
bool fnForceDir(const QString& folder);
QString fnExcludeDelim(const QString& path);
QString fnIncludeDelim(const QString& path);
// "/usr/lib".
QString fnGetSystemDir();
QString fnGetMyDocumentsDir();
// The common (true) or the user's (false) application-data folder.
QString fnGetAppDataDir(bool common);
// "desktop", "mydocument", "programfiles" (any case); other names give the program's folder.
QString fnGetSpecialDir(const QString& name);
// The folder named by $TMPDIR when it exists, else `def`.
QString fnGetTempDir(const QString& def);
// Local paths have no universal form here: the path unchanged.
QString fnGetUNCPath(const QString& path);
// Replaces `list` with the sub-folders of the folder (names when namesOnly is 1,
// else full paths), sorted by name; empty when the folder is empty or missing.
void fnGetSubDirList(const QString& folder, int32_t namesOnly, QStringList& list);
// Appends the text as UTF-16LE code units without byte-order mark, creating the
// file when it does not exist. Throws EBufFileStreamError when it cannot be written.
void pcAddTextToFile(const QString& file, const QString& text);
// The first n UTF-16 code units of a and b are equal (a string ending before n
// compares as if it ended with a zero code unit).
bool fnCompareWChars(const QString& a, const QString& b, int32_t n);

// ---------------------------------------------------------------------------
// Marker text at the end of a file
// ---------------------------------------------------------------------------

// Looks for the marker in the last 2048 bytes of the file. Returns the byte
// position of the match in the file and the text from the marker up to the first
// zero code unit or the end of the file; -1 and an empty text when not found (a
// match at byte 0 counts as not found) or the file cannot be read.
int64_t fnFindFileTailText(const QString& file, const QString& marker, QString& text);
// The marker text of the file; with cut = 1 the file is shortened in place to
// the bytes before the marker (a failure leaves it whole; a file of any size
// is cut without being read). Returns false when no marker text was found or
// the cut failed.
bool fnGetFileTailText(const QString& file, const QString& marker, QString& text, int32_t cut);
