#include "communication/CkTusinWrap.h"

#include "common/uAccError.h"
#include "common/uAccMessage.h"
#include "communication/TusinLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcTusin, "nv.communication")

namespace {

void showError(const QString& text)
{
    fnMessageDlg(text, mtError, mbOK);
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
    return false;
}

// Entries written with the second WinZip AES layout carry no CRC (the field is
// 0) and are guarded by the authentication code alone. This version of the
// ZIP library still compares the CRC of such entries, so they are read without
// its CRC check and their authentication code is verified here.
bool isAesWithoutCrc(zip_t* z, zip_uint64_t i)
{
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) < 0)
        return false;
    const bool aes = (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
                     && (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192
                         || st.encryption_method == ZIP_EM_AES_256);
    return aes && (st.valid & ZIP_STAT_CRC) && st.crc == 0 && st.size > 0;
}

bool verifyAesAuthentication(zip_t* z, zip_uint64_t i, const QByteArray& password)
{
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) < 0)
        return false;
    int keyLen = 16;
    int saltLen = 8;
    if (st.encryption_method == ZIP_EM_AES_192) {
        keyLen = 24;
        saltLen = 12;
    } else if (st.encryption_method == ZIP_EM_AES_256) {
        keyLen = 32;
        saltLen = 16;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> raw(zip_fopen_index(z, i, ZIP_FL_ENCRYPTED));
    if (!raw)
        return false;
    const zip_uint64_t total = st.comp_size;
    const zip_uint64_t head = static_cast<zip_uint64_t>(saltLen) + 2;
    if (total < head + 10)
        return false;
    QByteArray salt(saltLen + 2, Qt::Uninitialized);
    if (zip_fread(raw.get(), salt.data(), head) != static_cast<zip_int64_t>(head))
        return false;
    QByteArray keys(2 * keyLen + 2, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), static_cast<int>(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), saltLen, 1000,
                               static_cast<int>(keys.size()), reinterpret_cast<unsigned char*>(keys.data()))
        != 1)
        return false;
    std::unique_ptr<EVP_MAC, void (*)(EVP_MAC*)> macAlg(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
    if (!macAlg)
        return false;
    std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> mac(EVP_MAC_CTX_new(macAlg.get()), EVP_MAC_CTX_free);
    char digestName[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    if (!mac
        || EVP_MAC_init(mac.get(), reinterpret_cast<const unsigned char*>(keys.constData()) + keyLen,
                        static_cast<size_t>(keyLen), params)
               != 1)
        return false;
    zip_uint64_t left = total - head - 10;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    while (left > 0) {
        const zip_uint64_t want = std::min<zip_uint64_t>(left, static_cast<zip_uint64_t>(buf.size()));
        const zip_int64_t got = zip_fread(raw.get(), buf.data(), want);
        if (got <= 0)
            return false;
        EVP_MAC_update(mac.get(), reinterpret_cast<const unsigned char*>(buf.constData()), static_cast<size_t>(got));
        left -= static_cast<zip_uint64_t>(got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t digestLen = 0;
    if (EVP_MAC_final(mac.get(), digest, &digestLen, sizeof digest) != 1 || digestLen < 10)
        return false;
    char stored[10];
    if (zip_fread(raw.get(), stored, 10) != 10)
        return false;
    return memcmp(stored, digest, 10) == 0;
}

// Copies a zip source to the file, all of it.
bool copySource(zip_source_t* src, QSaveFile& out, QByteArray& buf)
{
    if (zip_source_open(src) < 0)
        return false;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_source_read(src, buf.data(), static_cast<zip_uint64_t>(buf.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (out.write(buf.constData(), got) != got) {
            ok = false;
            break;
        }
    }
    zip_source_close(src);
    return ok;
}

// Reads an entry of the second AES layout: its data in two windows (which
// the library reads without a CRC check), then its authentication code.
bool readAesEntryWithoutCrc(zip_t* z, zip_uint64_t i, const QByteArray& password, QSaveFile& out)
{
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) < 0 || st.size > static_cast<zip_uint64_t>(INT64_MAX))
        return false;
    const zip_int64_t size = static_cast<zip_int64_t>(st.size);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    const std::pair<zip_uint64_t, zip_int64_t> windows[] = {{0, size - 1}, {static_cast<zip_uint64_t>(size - 1), 1}};
    for (const auto& [start, len] : windows) {
        if (len <= 0)
            continue;
        zip_source_t* src = zip_source_zip(z, z, i, 0, start, len);
        if (!src)
            return false;
        const bool ok = copySource(src, out, buf);
        zip_source_free(src);
        if (!ok)
            return false;
    }
    return verifyAesAuthentication(z, i, password);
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

bool ZipWithPassword(const QString& files, const QString& archive, const QString& password)
{
    try {
        // The library writes nothing before the archive is closed, so the
        // folder is checked here, where a missing folder must fail.
        const QFileInfo target(archive);
        const QFileInfo dir(target.absolutePath());
        if (!dir.isDir() || !dir.isWritable() || target.isDir()) {
            qCWarning(lcTusin) << "pack: the archive's folder is missing or read-only:" << target.absolutePath();
            showError(QStringLiteral("圧縮エラー(NZ)"));
            return false;
        }
        int err = 0;
        ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err));
        if (!z) {
            qCWarning(lcTusin) << "pack: zip_open failed, code" << err;
            showError(QStringLiteral("圧縮エラー(NZ)"));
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
            showError(QStringLiteral("圧縮エラー(AF)"));
            return false;
        }
        zip_t* raw = z.release();
        if (zip_close(raw) < 0) {
            qCWarning(lcTusin) << "pack: writing the archive failed:" << zip_strerror(raw);
            zip_discard(raw);
            QFile::remove(archive);
            showError(QStringLiteral("圧縮エラー(WZAC)"));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "pack:" << e.what();
        showError(QStringLiteral("圧縮エラー(EX)"));
        return false;
    }
}

bool UnzipWithPassword(const QString& archive, const QString& folder, const QString& password)
{
    try {
        int err = 0;
        ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err));
        if (!z) {
            qCWarning(lcTusin) << "unpack: cannot open the archive, code" << err;
            showError(QStringLiteral("解凍エラー(OZ)"));
            return false;
        }
        const QByteArray pw = password.toUtf8();
        if (zip_set_default_password(z.get(), pw.constData()) < 0)
            throw EAccError(QStringLiteral("UnzipWithPassword"), QStringLiteral("cannot set the password"));
        const QDir target(folder);
        if (!target.exists() && !QDir().mkpath(target.absolutePath()))
            throw EFileAccessError(QStringLiteral("UnzipWithPassword"), folder,
                                   QStringLiteral("cannot create the target folder"));
        const zip_int64_t n = zip_get_num_entries(z.get(), 0);
        int done = 0;
        bool failed = false;
        for (zip_int64_t i = 0; i < n && !failed; ++i) {
            const char* rawName = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            const QString name = rawName ? QString::fromUtf8(rawName) : QString();
            if (unsafeEntryName(name)) {
                qCWarning(lcTusin) << "unpack: refused an entry outside the folder:" << name;
                continue;
            }
            QString rel = name;
            rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString dest = target.absoluteFilePath(rel);
            if (rel.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(dest);
                continue;
            }
            QDir().mkpath(QFileInfo(dest).absolutePath());
            if (isAesWithoutCrc(z.get(), static_cast<zip_uint64_t>(i))) {
                QSaveFile out(dest);
                if (!out.open(QIODevice::WriteOnly)
                    || !readAesEntryWithoutCrc(z.get(), static_cast<zip_uint64_t>(i), pw, out) || !out.commit()) {
                    qCWarning(lcTusin) << "unpack: entry" << name << "failed:" << zip_strerror(z.get());
                    out.cancelWriting();
                    failed = true;
                    break;
                }
                ++done;
                continue;
            }
            std::unique_ptr<zip_file_t, ZipFileCloser> zf(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
            if (!zf) {
                qCWarning(lcTusin) << "unpack: cannot open entry" << name << ":" << zip_strerror(z.get());
                failed = true;
                break;
            }
            QSaveFile out(dest);
            if (!out.open(QIODevice::WriteOnly)) {
                qCWarning(lcTusin) << "unpack: cannot write" << dest;
                failed = true;
                break;
            }
            QByteArray buf(1 << 16, Qt::Uninitialized);
            bool ok = true;
            for (;;) {
                const zip_int64_t got = zip_fread(zf.get(), buf.data(), static_cast<zip_uint64_t>(buf.size()));
                if (got < 0) {
                    qCWarning(lcTusin) << "unpack: reading entry" << name << "failed:" << zip_file_strerror(zf.get());
                    ok = false;
                    break;
                }
                if (got == 0)
                    break;
                if (out.write(buf.constData(), got) != got) {
                    ok = false;
                    break;
                }
            }
            // Closing checks the entry's authentication code and CRC.
            if (ok && zip_fclose(zf.release()) != 0) {
                qCWarning(lcTusin) << "unpack: entry" << name << "failed its check";
                ok = false;
            }
            if (!ok || !out.commit()) {
                out.cancelWriting();
                failed = true;
                break;
            }
            ++done;
        }
        if (failed || done <= 0) {
            showError(QStringLiteral("解凍エラー(UZ:%1)").arg(done));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "unpack:" << e.what();
        showError(QStringLiteral("解凍エラー(EX)"));
        return false;
    }
}
