#include "communication/CkTusinWrap.h"

#include "common/uAccError.h"
#include "common/uAccMessage.h"
#include "communication/TusinLog.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <zip.h>
#include <zlib.h>

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcTusin, "nv.communication")

namespace {

void showError(const QString& text)
{
    fnMessageDlg(text, mtError, mbOK);
}

} // namespace

QString fnArchiveNameShown(const QString& name)
{
    // The name comes from the archive: anything that would break the message's
    // lines or run on for pages is shown as a blank, and a long name keeps its
    // end, where the file's own name is.
    QString line;
    line.reserve(name.size());
    bool blank = false;
    for (QChar c : name) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                             || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
                             || c.isSpace();
        if (control) {
            if (!blank && !line.isEmpty())
                line += QLatin1Char(' ');
            blank = true;
            continue;
        }
        line += c;
        blank = false;
    }
    line = line.trimmed();
    if (line.size() > kArchiveNameShownMax) {
        qsizetype from = line.size() - (kArchiveNameShownMax - 1);
        if (line.at(from).isLowSurrogate())
            ++from;
        line = QStringLiteral("…") + line.mid(from);
    }
    return line;
}

namespace {

// Why an entry could not be unpacked, as the user reads it after the code.
enum class TUnpackFault { Damaged, Password, NoCrc, Method, Write, Encrypted, Empty, Place };

QString unpackFaultText(TUnpackFault fault, const QString& name)
{
    switch (fault) {
    case TUnpackFault::Password:
        return QStringLiteral("パスワードが一致しないため、圧縮ファイルを展開できません。");
    case TUnpackFault::NoCrc:
        return QStringLiteral("圧縮ファイルの中の「%1」は、暗号化して無圧縮で格納されていますが、内容を確かめる検査値（CRC）が"
                              "ないため、書き換えられていないことを確かめられず展開できません。")
            .arg(fnArchiveNameShown(name));
    case TUnpackFault::Method:
        return QStringLiteral("圧縮ファイルの中の「%1」は、対応していない方式で圧縮されています。").arg(fnArchiveNameShown(name));
    case TUnpackFault::Write:
        return QStringLiteral("展開したファイルを書き込めません。ディスクの空き容量を確認してください。");
    case TUnpackFault::Encrypted:
        return QStringLiteral("圧縮ファイルの中に、暗号化されたファイルがあります。");
    case TUnpackFault::Empty:
        return QStringLiteral("圧縮ファイルの中にファイルがありません。");
    case TUnpackFault::Place:
        return QStringLiteral("展開したファイルを展開先に置けません。展開先のフォルダを確認してください。");
    case TUnpackFault::Damaged:
        break;
    }
    return QStringLiteral("圧縮ファイルが壊れているか、書き換えられています。");
}

// "解凍エラー(UZ:n)" followed by the reason in words.
void showUnpackError(int entry, TUnpackFault fault, const QString& name = QString())
{
    showError(QStringLiteral("解凍エラー(UZ:%1)\r").arg(entry) + unpackFaultText(fault, name));
}

struct ZipCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const
    {
        if (f)
            zip_fclose(f);
    }
};

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The files a pattern names, with their names inside the archive.
struct PackItem {
    QString Path;
    QString Name;
};

std::vector<PackItem> matchFiles(const QString& files)
{
    std::vector<PackItem> items;
    const QFileInfo fi(files);
    if (!hasWildcard(fi.fileName())) {
        if (fi.isFile())
            items.push_back({fi.absoluteFilePath(), fi.fileName()});
        else if (fi.isDir()) {
            const QDir base(fi.absoluteFilePath());
            QDirIterator it(base.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString p = it.next();
                items.push_back({p, base.relativeFilePath(p)});
            }
        }
        return items;
    }
    const QDir base(fi.absolutePath());
    QDirIterator it(base.absolutePath(), QStringList{fi.fileName()}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        items.push_back({p, base.relativeFilePath(p)});
    }
    return items;
}

// An entry name that would land outside the target folder.
bool unsafeEntryName(const QString& raw)
{
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true;  // a drive letter
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return true;
    }
    // A name that is the folder itself ("." or "./").
    return QDir::cleanPath(name) == QLatin1String(".");
}

bool isAes(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
           && (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192
               || st.encryption_method == ZIP_EM_AES_256);
}

bool isEncrypted(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

// Reads one WinZip AES entry whole and checks it before a byte counts: the
// authentication code over all of its encrypted data, the decompressed stream
// ending exactly at the length the archive declares, and the CRC when the
// entry carries one (the first AES layout). The ZIP library is used for the
// raw bytes only: it would hand out a declared length that nothing
// authenticates, and it checks a CRC the second AES layout does not carry.
class AesEntryReader {
public:
    AesEntryReader(zip_t* z, zip_uint64_t index, const zip_stat_t& st, const QByteArray& password)
        : Z(z), Index(index), St(st), Password(password)
    {
    }
    ~AesEntryReader()
    {
        if (InflateOpen)
            inflateEnd(&Inflate);
    }

    // Writes the entry into `out`; false (with the reason in Why) when it
    // fails any check. What was written then must be thrown away.
    bool Read(QIODevice& out)
    {
        int keyLen = 16;
        int saltLen = 8;
        const EVP_CIPHER* cipher = EVP_aes_128_ecb();
        if (St.encryption_method == ZIP_EM_AES_192) {
            keyLen = 24;
            saltLen = 12;
            cipher = EVP_aes_192_ecb();
        } else if (St.encryption_method == ZIP_EM_AES_256) {
            keyLen = 32;
            saltLen = 16;
            cipher = EVP_aes_256_ecb();
        }
        if (!(St.valid & ZIP_STAT_COMP_SIZE) || !(St.valid & ZIP_STAT_SIZE) || !(St.valid & ZIP_STAT_COMP_METHOD))
            return fail("the entry's sizes or method are unknown");
        if (St.comp_method != ZIP_CM_STORE && St.comp_method != ZIP_CM_DEFLATE)
            return fail("unsupported compression method " + std::to_string(St.comp_method), TUnpackFault::Method);
        // The method, the sizes and the CRC sit outside what the
        // authentication code covers. A deflated entry is bound by its
        // stream, which must end exactly where the encrypted data ends; a
        // stored one only by its CRC. A stored entry without a CRC could be a
        // deflated one relabelled (its raw stream would pass as the file), so
        // it counts only where a writer leaves the CRC out: entries of fewer
        // than 20 bytes, which the second AES layout keeps from showing it.
        if (St.comp_method == ZIP_CM_STORE && !hasCrc() && St.size >= kSmallEntry)
            return fail("a stored entry without a CRC: nothing binds its contents", TUnpackFault::NoCrc);
        const zip_uint64_t head = static_cast<zip_uint64_t>(saltLen) + 2;
        if (St.comp_size < head + 10)
            return fail("the encrypted entry is too short");
        std::unique_ptr<zip_file_t, ZipFileCloser> raw(zip_fopen_index(Z, Index, ZIP_FL_ENCRYPTED));
        if (!raw)
            return fail(std::string("cannot open the raw entry: ") + zip_strerror(Z));
        QByteArray salt(static_cast<qsizetype>(head), Qt::Uninitialized);
        if (zip_fread(raw.get(), salt.data(), head) != static_cast<zip_int64_t>(head))
            return fail("cannot read the salt");
        QByteArray keys(2 * keyLen + 2, Qt::Uninitialized);
        if (PKCS5_PBKDF2_HMAC_SHA1(Password.constData(), static_cast<int>(Password.size()),
                                   reinterpret_cast<const unsigned char*>(salt.constData()), saltLen, 1000,
                                   static_cast<int>(keys.size()), reinterpret_cast<unsigned char*>(keys.data()))
            != 1)
            return fail("key derivation failed");
        if (keys.right(2) != salt.right(2))
            return fail("wrong password", TUnpackFault::Password);
        const auto* key = reinterpret_cast<const unsigned char*>(keys.constData());

        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> aes(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        if (!aes || EVP_EncryptInit_ex(aes.get(), cipher, nullptr, key, nullptr) != 1)
            return fail("cannot set up AES");
        EVP_CIPHER_CTX_set_padding(aes.get(), 0);
        std::unique_ptr<EVP_MAC, void (*)(EVP_MAC*)> macAlg(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
        if (!macAlg)
            return fail("no HMAC");
        std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> mac(EVP_MAC_CTX_new(macAlg.get()), EVP_MAC_CTX_free);
        char digestName[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                     OSSL_PARAM_construct_end()};
        if (!mac || EVP_MAC_init(mac.get(), key + keyLen, static_cast<size_t>(keyLen), params) != 1)
            return fail("cannot set up HMAC");
        if (St.comp_method == ZIP_CM_DEFLATE) {
            std::memset(&Inflate, 0, sizeof Inflate);
            if (inflateInit2(&Inflate, -MAX_WBITS) != Z_OK)
                return fail("cannot set up inflate");
            InflateOpen = true;
        }

        zip_uint64_t left = St.comp_size - head - 10;
        QByteArray cipherText(1 << 16, Qt::Uninitialized);
        QByteArray stream(1 << 16, Qt::Uninitialized);
        QByteArray counters(1 << 16, Qt::Uninitialized);
        QByteArray pad(1 << 16, Qt::Uninitialized);
        while (left > 0) {
            const zip_uint64_t want = std::min<zip_uint64_t>(left, static_cast<zip_uint64_t>(cipherText.size()));
            const zip_int64_t got = zip_fread(raw.get(), cipherText.data(), want);
            if (got <= 0)
                return fail("the encrypted data ends early");
            left -= static_cast<zip_uint64_t>(got);
            EVP_MAC_update(mac.get(), reinterpret_cast<const unsigned char*>(cipherText.constData()), static_cast<size_t>(got));
            if (!keyStream(aes.get(), counters, pad, static_cast<int>(got)))
                return fail("AES failed");
            for (qsizetype k = 0; k < got; ++k)
                stream[k] = static_cast<char>(cipherText[k] ^ pad[k]);
            if (!consume(stream.constData(), static_cast<size_t>(got), out))
                return false;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        size_t digestLen = 0;
        if (EVP_MAC_final(mac.get(), digest, &digestLen, sizeof digest) != 1 || digestLen < 10)
            return fail("HMAC failed");
        char stored[10];
        if (zip_fread(raw.get(), stored, 10) != 10)
            return fail("the authentication code is missing");
        if (std::memcmp(stored, digest, 10) != 0)
            return fail("the authentication code does not match");
        if (St.comp_method == ZIP_CM_DEFLATE && !Ended)
            return fail("the compressed data ends early");
        if (Produced != St.size)
            return fail("the entry's length is not the declared length");
        if (hasCrc() && St.crc != Crc)
            return fail("CRC mismatch");
        return true;
    }

    std::string Why;
    TUnpackFault Fault = TUnpackFault::Damaged;

private:
    // Writers leave the CRC of a small entry out (the second AES layout).
    static constexpr zip_uint64_t kSmallEntry = 20;

    bool hasCrc() const { return (St.valid & ZIP_STAT_CRC) && St.crc != 0; }

    bool fail(const std::string& why, TUnpackFault fault = TUnpackFault::Damaged)
    {
        Why = why;
        Fault = fault;
        return false;
    }

    // WinZip AES runs AES in counter mode with a little-endian counter from 1.
    bool keyStream(EVP_CIPHER_CTX* aes, QByteArray& counters, QByteArray& pad, int bytes)
    {
        const int blocks = (bytes + 15) / 16;
        for (int b = 0; b < blocks; ++b) {
            ++Counter;
            quint64 c = Counter;
            for (int k = 0; k < 16; ++k) {
                counters[b * 16 + k] = static_cast<char>(k < 8 ? (c & 0xff) : 0);
                if (k < 8)
                    c >>= 8;
            }
        }
        int outLen = 0;
        return EVP_EncryptUpdate(aes, reinterpret_cast<unsigned char*>(pad.data()), &outLen,
                                 reinterpret_cast<const unsigned char*>(counters.constData()), blocks * 16)
               == 1;
    }

    bool put(const char* data, size_t n, QIODevice& out)
    {
        if (n == 0)
            return true;
        Produced += n;
        if (Produced > St.size)
            return fail("the entry is longer than its declared length");
        Crc = crc32(Crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
        if (out.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n))
            return fail("writing the unpacked file failed", TUnpackFault::Write);
        return true;
    }

    bool consume(const char* data, size_t n, QIODevice& out)
    {
        if (St.comp_method == ZIP_CM_STORE)
            return put(data, n, out);
        if (Ended)
            return n == 0 || fail("data after the end of the compressed stream");
        Inflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        Inflate.avail_in = static_cast<uInt>(n);
        char buf[1 << 16];
        while (Inflate.avail_in > 0 && !Ended) {
            Inflate.next_out = reinterpret_cast<Bytef*>(buf);
            Inflate.avail_out = sizeof buf;
            const int rc = inflate(&Inflate, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                return fail("the compressed data is damaged");
            if (!put(buf, sizeof buf - Inflate.avail_out, out))
                return false;
            if (rc == Z_STREAM_END)
                Ended = true;
        }
        // Output still held by the inflater.
        while (!Ended) {
            Inflate.next_out = reinterpret_cast<Bytef*>(buf);
            Inflate.avail_out = sizeof buf;
            const int rc = inflate(&Inflate, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR)
                break;
            if (rc != Z_OK && rc != Z_STREAM_END)
                return fail("the compressed data is damaged");
            const size_t made = sizeof buf - Inflate.avail_out;
            if (!put(buf, made, out))
                return false;
            if (rc == Z_STREAM_END)
                Ended = true;
            else if (made == 0)
                break;
        }
        if (Ended && Inflate.avail_in > 0)
            return fail("data after the end of the compressed stream");
        return true;
    }

    zip_t* Z;
    zip_uint64_t Index;
    zip_stat_t St;
    QByteArray Password;
    z_stream Inflate;
    bool InflateOpen = false;
    bool Ended = false;
    quint64 Counter = 0;
    zip_uint64_t Produced = 0;
    uLong Crc = crc32(0L, Z_NULL, 0);
};

// An entry without encryption, read through the library (its CRC checked when
// the entry is closed), its length held to the declared one.
bool readPlainEntry(zip_t* z, zip_uint64_t index, const zip_stat_t& st, QIODevice& out, std::string& why,
                    TUnpackFault& fault)
{
    fault = TUnpackFault::Damaged;
    std::unique_ptr<zip_file_t, ZipFileCloser> zf(zip_fopen_index(z, index, 0));
    if (!zf) {
        why = std::string("cannot open the entry: ") + zip_strerror(z);
        return false;
    }
    QByteArray buf(1 << 16, Qt::Uninitialized);
    zip_uint64_t produced = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(zf.get(), buf.data(), static_cast<zip_uint64_t>(buf.size()));
        if (got < 0) {
            why = std::string("reading failed: ") + zip_file_strerror(zf.get());
            return false;
        }
        if (got == 0)
            break;
        produced += static_cast<zip_uint64_t>(got);
        if (produced > st.size) {
            why = "the entry is longer than its declared length";
            return false;
        }
        if (out.write(buf.constData(), got) != got) {
            why = "writing the unpacked file failed";
            fault = TUnpackFault::Write;
            return false;
        }
    }
    if (zip_fclose(zf.release()) != 0 || produced != st.size) {
        why = "the entry failed its check";
        return false;
    }
    return true;
}

// The most an archive may unpack to: what the target's disk holds, less a
// reserve, and no more than a deflate stream can honestly grow to.
constexpr qint64 kDiskReserve = 1024 * 1024;
constexpr qint64 kMaxRatio = 1100;  // deflate cannot exceed about 1032:1

qint64 unpackLimit(const QString& archive, const QString& folder)
{
    QString probe = folder;
    while (!probe.isEmpty() && !QFileInfo(probe).isDir())
        probe = QFileInfo(probe).absolutePath() == probe ? QString() : QFileInfo(probe).absolutePath();
    const QStorageInfo disk(probe.isEmpty() ? QDir::rootPath() : probe);
    const qint64 byArchive = QFileInfo(archive).size() * kMaxRatio + 1024 * 1024;
    // A disk whose free space cannot be read is held to the archive's bound alone.
    if (!disk.isValid() || !disk.isReady() || disk.bytesAvailable() < 0)
        return byArchive;
    return std::max<qint64>(0, std::min(disk.bytesAvailable() - kDiskReserve, byArchive));
}

// True when `path` exists as anything, a dangling link included.
bool lexists(const QString& path, struct stat* info = nullptr)
{
    struct stat sb;
    const bool there = ::lstat(QFile::encodeName(path).constData(), &sb) == 0;
    if (there && info)
        *info = sb;
    return there;
}

// True when one of the folders on the way from `root` to `root/rel` is a
// symbolic link (the last part too when `self`): what is placed there would
// land wherever the link points.
bool passesLink(const QString& root, const QString& rel, bool self)
{
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype n = self ? parts.size() : parts.size() - 1;
    QString p = root;
    for (qsizetype i = 0; i < n; ++i) {
        p += QLatin1Char('/') + parts[i];
        struct stat sb;
        if (!lexists(p, &sb))
            return false;  // nothing below a missing folder exists yet
        if (S_ISLNK(sb.st_mode))
            return true;
    }
    return false;
}

// The list of the entries being put in place, in the unpack folder: while it
// is there, the target folder holds part of the new files and the unpack
// folder the older files they replaced.
const QString kPlacingList = QStringLiteral("placing");

QString asideName(const QString& staging, qsizetype k)
{
    return staging + QStringLiteral("/old-") + QString::number(k);
}

// Takes back what putting entries in place did: entry k was placed when its
// unpacked file is no longer in the unpack folder; an older file moved aside
// for it comes back, a new file that replaced nothing goes.
void undoPlacing(const QString& root, const QString& staging, const QStringList& rels)
{
    for (qsizetype k = rels.size() - 1; k >= 0; --k) {
        const QString dest = root + QLatin1Char('/') + rels[k];
        const QString old = asideName(staging, k);
        const bool placed = !lexists(staging + QLatin1Char('/') + QString::number(k));
        const QByteArray destName = QFile::encodeName(dest);
        if (lexists(old)) {
            if (::rename(QFile::encodeName(old).constData(), destName.constData()) != 0)
                qCWarning(lcTusin) << "unpack: the earlier" << dest << "could not be put back:" << std::strerror(errno);
        } else if (placed && ::unlink(destName.constData()) != 0 && errno != ENOENT) {
            qCWarning(lcTusin) << "unpack: cannot remove" << dest << ":" << std::strerror(errno);
        }
    }
}

// An unpack folder left by an unpack that was stopped: when it was putting
// entries in place, the target folder gets its earlier files back first.
void recoverStale(const QString& root, const QString& stale)
{
    QFile list(stale + QLatin1Char('/') + kPlacingList);
    if (list.open(QIODevice::ReadOnly)) {
        QStringList rels;
        bool sound = true;
        for (const QByteArray& line : list.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QString rel = QString::fromUtf8(line);
            if (unsafeEntryName(rel) || passesLink(root, rel, false))
                sound = false;
            rels << rel;
        }
        list.close();
        if (sound)
            undoPlacing(root, stale, rels);
        else
            qCWarning(lcTusin) << "unpack: a stale placing list names files outside the folder:" << stale;
    }
    QDir(stale).removeRecursively();
}

} // namespace

bool fnZipAesSupported()
{
    return zip_encryption_method_supported(ZIP_EM_AES_128, 1) != 0
           && zip_encryption_method_supported(ZIP_EM_AES_128, 0) != 0;
}

void pcCheckZipAesSupport()
{
    if (!fnZipAesSupported())
        throw EAccError(QStringLiteral("pcCheckZipAesSupport"),
                        QStringLiteral("the ZIP library cannot write or read AES-128 archives; "
                                       "install a libzip built with a crypto back end"));
}

bool fnStartupZipAesCheck(const std::function<void()>& check)
{
    try {
        check();
        return true;
    } catch (const std::exception& e) {
        qCCritical(lcTusin) << "start-up:" << e.what();
        showError(QStringLiteral("圧縮ライブラリが暗号化（AES）に対応していないため、データを安全に送受信できません。\r"
                                 "プログラムを終了します。"));
        return false;
    }
}

bool fnArchiveWhole(const QString& archive)
{
    int err = 0;
    ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    return z && zip_get_num_entries(z.get(), 0) > 0;
}

bool ZipWithPassword(const QString& files, const QString& archive, const QString& password)
{
    try {
        // The library writes nothing before the archive is closed, so the
        // folder is checked here, where a missing folder must fail.
        const QFileInfo target(archive);
        const QFileInfo dir(target.absolutePath());
        if (!dir.isDir() || !dir.isWritable() || target.isDir()) {
            qCWarning(lcTusin) << "pack: the archive's folder is missing or read-only:" << target.absolutePath();
            showError(QStringLiteral("圧縮エラー(NZ)\r圧縮ファイルを作成できません。作成先のフォルダを確認してください。"));
            return false;
        }
        int err = 0;
        // The library makes a new archive with the umask's rights and gives
        // one it replaces that one's: a new one is then given a new file's.
        const bool stood = target.exists();
        ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err));
        if (!z) {
            qCWarning(lcTusin) << "pack: zip_open failed, code" << err;
            showError(QStringLiteral("圧縮エラー(NZ)\r圧縮ファイルを作成できません。作成先のフォルダを確認してください。"));
            return false;
        }
        const std::vector<PackItem> items = matchFiles(files);
        bool added = !items.empty();
        const QByteArray pw = password.toUtf8();
        for (const PackItem& item : items) {
            QFile probe(item.Path);
            if (!probe.open(QIODevice::ReadOnly)) {
                qCWarning(lcTusin) << "pack: cannot read" << item.Path;
                added = false;
                break;
            }
            probe.close();
            zip_source_t* src = zip_source_file(z.get(), QFile::encodeName(item.Path).constData(), 0, -1);
            if (!src) {
                added = false;
                break;
            }
            const zip_int64_t idx = zip_file_add(z.get(), item.Name.toUtf8().constData(), src,
                                                 ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                zip_source_free(src);
                added = false;
                break;
            }
            if (zip_file_set_encryption(z.get(), static_cast<zip_uint64_t>(idx), ZIP_EM_AES_128, pw.constData()) < 0) {
                added = false;
                break;
            }
        }
        if (!added) {
            qCWarning(lcTusin) << "pack: no file matched or a file could not be added:" << files
                               << zip_strerror(z.get());
            showError(QStringLiteral("圧縮エラー(AF)\r圧縮するファイルが見つからないか、読み込めません。"));
            return false;
        }
        // The library writes the archive beside its name and renames it
        // only when it is complete: an older archive of that name stays as it
        // was until then, and a failed write (a full disk) leaves it alone.
        zip_t* raw = z.release();
        if (zip_close(raw) < 0) {
            qCWarning(lcTusin) << "pack: writing the archive failed:" << zip_strerror(raw);
            const int sys = zip_error_code_system(zip_get_error(raw));
            const bool full = zip_error_system_type(zip_get_error(raw)) == ZIP_ET_SYS && (sys == ENOSPC || sys == EDQUOT);
            zip_discard(raw);
            showError(QStringLiteral("圧縮エラー(WZAC)\r")
                      + (full ? QStringLiteral("ディスクの空き容量が不足しているため、圧縮ファイルを書き込めません。"
                                               "空き容量を確保してから、もう一度実行してください。")
                              : QStringLiteral("圧縮ファイルを書き込めません。作成先のフォルダを確認してください。")));
            return false;
        }
        if (!stood)
            platform::GiveNewAccess(archive);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "pack:" << e.what();
        showError(QStringLiteral("圧縮エラー(EX)\r圧縮中に予期しないエラーが起きたため、圧縮を中止しました。"));
        return false;
    }
}

bool UnzipWithPassword(const QString& archive, const QString& folder, const QString& password, QStringList* placed)
{
    if (placed)
        placed->clear();
    try {
        int err = 0;
        ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err));
        if (!z) {
            qCWarning(lcTusin) << "unpack: cannot open the archive, code" << err;
            showError(QStringLiteral("解凍エラー(OZ)\r")
                      + (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ
                             ? QStringLiteral("圧縮ファイルが見つからないか、読み込めません。")
                             : QStringLiteral("圧縮ファイルが壊れているか、圧縮ファイルではないため開けません。")));
            return false;
        }
        const QByteArray pw = password.toUtf8();
        const zip_int64_t n = zip_get_num_entries(z.get(), 0);

        // Every entry is judged before anything is written: one entry the
        // archive may not hold refuses the whole archive.
        struct Item {
            zip_uint64_t Index;
            QString Rel;
            zip_stat_t St;
        };
        std::vector<Item> files;
        QStringList dirs;
        qint64 declared = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) < 0) {
                qCWarning(lcTusin) << "unpack: cannot read entry" << i << ":" << zip_strerror(z.get());
                showUnpackError(0, TUnpackFault::Damaged);
                return false;
            }
            const char* rawName = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            const QString name = rawName ? QString::fromUtf8(rawName) : QString();
            if (unsafeEntryName(name)) {
                qCWarning(lcTusin) << "unpack: refused the archive, an entry points outside the folder:" << name;
                showError(QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、展開先の外を指す名前のファイルがあります。"));
                return false;
            }
            // Only files and folders travel; a link (as a Unix packer marks
            // one) is refused rather than written as a file of its target's
            // name.
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0
                && opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
                qCWarning(lcTusin) << "unpack: refused the archive, an entry is a link:" << name;
                showError(QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、ファイルではない項目（リンク）があります。"));
                return false;
            }
            QString rel = name;
            rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Folder entries too: in a password archive nothing unencrypted
            // is taken, not even an empty folder.
            if (!pw.isEmpty() && !isAes(st)) {
                qCWarning(lcTusin) << "unpack: refused the archive, an entry is not AES-encrypted:" << name;
                showError(QStringLiteral("解凍エラー(NE)\r圧縮ファイルの中に、暗号化されていないファイルがあります。"));
                return false;
            }
            if (rel.endsWith(QLatin1Char('/')) && (!(st.valid & ZIP_STAT_SIZE) || st.size == 0)) {
                dirs << QDir::cleanPath(rel);
                continue;
            }
            rel = QDir::cleanPath(rel);
            if (pw.isEmpty() && isEncrypted(st)) {
                qCWarning(lcTusin) << "unpack: an encrypted entry without a password:" << name;
                showUnpackError(0, TUnpackFault::Encrypted);
                return false;
            }
            if (!(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(INT64_MAX / 4)) {
                qCWarning(lcTusin) << "unpack: an entry's size is unknown or impossible:" << name;
                showUnpackError(0, TUnpackFault::Damaged);
                return false;
            }
            // Held at the largest count rather than let the sum wrap round
            // past the limit below.
            declared = static_cast<qint64>(st.size) > INT64_MAX - declared ? INT64_MAX
                                                                           : declared + static_cast<qint64>(st.size);
            files.push_back({static_cast<zip_uint64_t>(i), rel, st});
        }
        // Two entries for one file (or a file where another entry needs a
        // folder) would leave it to the order of the entries which one the
        // folder ends up with: such an archive is refused whole.
        {
            QSet<QString> taken;
            QSet<QString> folders(dirs.cbegin(), dirs.cend());
            for (const Item& item : files) {
                for (qsizetype at = item.Rel.indexOf(QLatin1Char('/')); at > 0;
                     at = item.Rel.indexOf(QLatin1Char('/'), at + 1))
                    folders.insert(item.Rel.left(at));
            }
            for (const Item& item : files) {
                if (!taken.contains(item.Rel) && !folders.contains(item.Rel)) {
                    taken.insert(item.Rel);
                    continue;
                }
                qCWarning(lcTusin) << "unpack: refused the archive, a name is there twice:" << item.Rel;
                showError(QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、同じ名前のファイルが複数あります。"));
                return false;
            }
        }
        const QDir target(folder);
        if (!target.exists() && !QDir().mkpath(target.absolutePath()))
            throw EFileAccessError(QStringLiteral("UnzipWithPassword"), folder,
                                   QStringLiteral("cannot create the target folder"));
        // A link already in the target folder is not followed: the archive
        // is refused as one whose names point outside the folder.
        for (const QString& d : dirs) {
            if (passesLink(target.absolutePath(), d, true)) {
                qCWarning(lcTusin) << "unpack: refused the archive, a folder in the target is a link:" << d;
                showError(QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、展開先の外を指す名前のファイルがあります。"));
                return false;
            }
        }
        for (const Item& item : files) {
            if (passesLink(target.absolutePath(), item.Rel, false)) {
                qCWarning(lcTusin) << "unpack: refused the archive, a folder in the target is a link:" << item.Rel;
                showError(QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、展開先の外を指す名前のファイルがあります。"));
                return false;
            }
        }
        const qint64 limit = unpackLimit(archive, target.absolutePath());
        if (declared > limit) {
            qCWarning(lcTusin) << "unpack: refused the archive, it would unpack to" << declared << "bytes, limit" << limit;
            showError(QStringLiteral("解凍エラー(SZ)\r展開後のサイズが大きすぎます。ディスクの空き容量を確認してください。"));
            return false;
        }

        // Entries are unpacked into a folder of their own beside the target
        // files and put in place only when every one of them passed: a
        // failure leaves the target folder as it was.
        // An unpack that was stopped on the way (the program killed) left its
        // folder behind, with part of a decrypted file in it, or with the
        // earlier files it was replacing.
        for (const QFileInfo& stale : target.entryInfoList({QStringLiteral(".unpack-*")},
                                                           QDir::Dirs | QDir::Hidden | QDir::NoSymLinks
                                                               | QDir::NoDotAndDotDot))
            recoverStale(target.absolutePath(), stale.absoluteFilePath());
        QTemporaryDir staging(target.absoluteFilePath(QStringLiteral(".unpack-XXXXXX")));
        if (!staging.isValid())
            throw EFileAccessError(QStringLiteral("UnzipWithPassword"), folder,
                                   QStringLiteral("cannot create the unpack folder"));
        int done = 0;
        for (const Item& item : files) {
            const QString staged = QDir(staging.path()).filePath(QString::number(done));
            QFile out(staged);
            std::string why;
            TUnpackFault fault = TUnpackFault::Write;
            bool ok = platform::OpenForWriting(out);
            if (!ok) {
                why = "cannot write the unpack folder";
            } else if (isAes(item.St)) {
                AesEntryReader reader(z.get(), item.Index, item.St, pw);
                ok = reader.Read(out);
                why = reader.Why;
                fault = reader.Fault;
            } else {
                ok = readPlainEntry(z.get(), item.Index, item.St, out, why, fault);
            }
            if (ok && !out.flush()) {
                ok = false;
                why = "writing the unpacked file failed";
                fault = TUnpackFault::Write;
            }
            out.close();
            if (ok && out.error() != QFileDevice::NoError) {
                ok = false;
                why = "writing the unpacked file failed";
                fault = TUnpackFault::Write;
            }
            if (!ok) {
                qCWarning(lcTusin).noquote() << "unpack: entry" << item.Rel << "failed:" << QString::fromStdString(why);
                showUnpackError(done, fault, item.Rel);
                return false;
            }
            ++done;
        }
        if (files.empty()) {
            showUnpackError(0, TUnpackFault::Empty);
            return false;
        }
        platform::crashPoint("unpack.staged");
        // The folders this unpack makes, outermost first.
        QStringList made;
        auto makeFolder = [&](const QString& path) {
            QStringList missing;
            for (QString p = QDir::cleanPath(path); p.size() > target.absolutePath().size() && !QFileInfo::exists(p);
                 p = QFileInfo(p).absolutePath())
                missing.prepend(p);
            QDir().mkpath(path);
            made << missing;
        };
        for (const QString& d : dirs)
            makeFolder(target.absoluteFilePath(d));
        // Each entry replaces the file of its name, which waits in the unpack
        // folder until every entry stands: a failure on the way (or a later
        // unpack after a kill) puts the earlier files back.
        QStringList rels;
        QByteArray listText;
        for (const Item& item : files) {
            rels << item.Rel;
            listText += item.Rel.toUtf8() + '\n';
        }
        const QString listPath = QDir(staging.path()).filePath(kPlacingList);
        {
            QFile list(listPath);
            if (!platform::OpenForWriting(list) || list.write(listText) != listText.size() || !list.flush())
                throw EFileAccessError(QStringLiteral("UnzipWithPassword"), folder,
                                       QStringLiteral("cannot write the placing list"));
        }
        for (size_t k = 0; k < files.size(); ++k) {
            const QString dest = target.absoluteFilePath(files[k].Rel);
            makeFolder(QFileInfo(dest).absolutePath());
            const QString staged = QDir(staging.path()).filePath(QString::number(k));
            const QString old = asideName(staging.path(), static_cast<qsizetype>(k));
            struct stat there;
            int err = 0;
            if (lexists(dest, &there)) {
                // A folder of the entry's name is not replaced by a file.
                if (S_ISDIR(there.st_mode))
                    err = EISDIR;
                // A file replaced: its successor keeps its rights and group.
                else if (S_ISREG(there.st_mode) && !platform::KeepAccessOf(dest, staged))
                    err = errno;
                else if (::rename(QFile::encodeName(dest).constData(), QFile::encodeName(old).constData()) != 0)
                    err = errno;
            }
            if (err == 0 && ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(dest).constData()) != 0)
                err = errno;
            if (err != 0) {
                qCWarning(lcTusin) << "unpack: cannot put" << dest << "in place:" << std::strerror(err);
                undoPlacing(target.absolutePath(), staging.path(), rels);
                for (auto it = made.crbegin(); it != made.crend(); ++it)
                    QDir().rmdir(*it);
                showUnpackError(static_cast<int>(k), TUnpackFault::Place);
                return false;
            }
            platform::crashPoint("unpack.placed");
        }
        // Every entry stands: the earlier files go with the unpack folder.
        QFile::remove(listPath);
        if (placed) {
            for (const Item& item : files)
                *placed << target.absoluteFilePath(item.Rel);
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                *placed << *it;
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "unpack:" << e.what();
        showError(QStringLiteral("解凍エラー(EX)\r展開中に予期しないエラーが起きたため、展開を中止しました。"));
        return false;
    }
}
