#pragma once
// Password-protected archives of the data communication: a ZIP file whose
// entries are encrypted with WinZip-compatible AES (128-bit keys), so that
// archives written here are read by the other installations and the other way
// round. The archive files are named ".lzh" by the engines, but are ZIP.
//
// Both routines report their own failures through the message dialog (one
// short code per failing step, so a user's report names the step) and return
// whether they succeeded; the password never reaches a message or a log.

#include <QString>
#include <QStringList>

#include <functional>

// True when the ZIP library can write and read AES-128 archives.
bool fnZipAesSupported();
// Fails loudly (EAccError) when the ZIP library cannot do AES-128;
// called once at start-up by the programs that carry data sets.
void pcCheckZipAesSupport();
// The start-up call of that check (`check`, pcCheckZipAesSupport unless a
// test gives another): false after an error message and a log line, and the
// program then ends, rather than fail later at the first send or receive.
bool fnStartupZipAesCheck(const std::function<void()>& check = pcCheckZipAesSupport);

// Packs every file that matches `files` (a path, or a folder and a name
// pattern with "*" and "?"; sub-folders included) into a new archive at
// `archive`, encrypted with `password`. Entries carry their path relative to
// the pattern's folder, so a single file is stored under its bare name.
// Messages: "圧縮エラー(NZ)" the archive cannot be created (missing or
// read-only folder), "圧縮エラー(AF)" no file matches or a file cannot be
// read, "圧縮エラー(WZAC)" writing the archive failed, "圧縮エラー(EX)" any
// other error. A failed pack leaves no new archive behind, and an older
// archive of the same name stays until the new one is complete.
bool ZipWithPassword(const QString& files, const QString& archive, const QString& password);

// True when `archive` is a whole ZIP file (its directory found at its end and
// agreeing with its entries) holding at least one entry; no password needed.
// A file cut short on the way is not.
bool fnArchiveWhole(const QString& archive);

// Unpacks every entry of `archive` into `folder` with `password`. The whole
// archive is refused, and nothing written, when an entry's name is absolute
// or climbs out of the folder or passes through a link already in it, when
// two entries name one file or an entry is a link, when an entry (a folder
// entry too) is not AES-encrypted (with a password), or when it would unpack
// to more than the disk holds (or than a deflate stream can grow to). An
// entry counts only when its authentication code passes over all its
// encrypted data, its unpacked length is the length the archive declares, its
// CRC matches where it carries one, and a stored entry of 20 bytes or more
// carries one (nothing else binds its contents). Entries are unpacked into a
// folder of their own and put in place only when all passed; the files they
// replace wait there until every entry stands, so a failure (or, at the next
// unpack into the folder, a kill) leaves the target folder as it was.
// True when at least one entry was unpacked and none failed. Messages:
// "解凍エラー(OZ)" the archive cannot be opened, "解凍エラー(NM)" a name
// outside the folder, one file named twice or a link, "解凍エラー(NE)" an
// entry not encrypted, "解凍エラー(SZ)" too large to unpack,
// "解凍エラー(UZ:n)" nothing was unpacked or an entry failed (n the entries
// that passed before), "解凍エラー(EX)" any other error; each code is followed
// by its reason in words on the next line.
// `placed`, when given, receives what a successful unpack put there: the
// files, then the folders it made, innermost first, so that a caller can
// remove them all again after use.
// An entry's name from an archive as a message shows it: on one line (line
// breaks and other control characters as blanks) and at most
// kArchiveNameShownMax characters, a longer name keeping its end after "…".
inline constexpr int kArchiveNameShownMax = 60;
QString fnArchiveNameShown(const QString& name);

bool UnzipWithPassword(const QString& archive, const QString& folder, const QString& password,
                       QStringList* placed = nullptr);
