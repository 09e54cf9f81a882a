/*
 * Enciphers short texts with AES-256-GCM and turns them back, under a key derived afresh in each
 * call from the key file and the passphrase. encrypt reads the key file, creating it when missing,
 * and packs nonce, ciphertext and tag into one buffer before base64; decrypt takes the same layout
 * apart and creates no key file. An unusable key file or a failed derivation throws through fail
 * in both directions, while text that does not verify comes back from decrypt as nullopt. An
 * object holds just the path of the key file, so both methods must use the same file.
 */
#include "common/TextCipher.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
// The array includes the terminating zero, so its length is taken as sizeof Prefix - 1, which is
// 3.
constexpr char Prefix[] = "v1:";
// Authenticated with each text but not stored in it: both directions must feed the same bytes, or
// the tag check in decrypt fails.
constexpr char Aad[] = "v1";
// Part of the derivation: another salt gives other keys, and texts already stored would no longer
// decipher.
constexpr char HkdfSalt[] = "zezorozavez2 text cipher v1";

using Key = std::array<unsigned char, KeyBytes>;

// Key material is wiped when it goes out of scope.
struct SecretKey {
    Key bytes{};
    ~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Closes the descriptor on every way out, also when fail throws; -1 means nothing is open.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void fail(const QString& what)
{
    throw TextCipherError(what.toStdString());
}

// Reads errno, so it must be called before another system call can overwrite it.
QString sysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Missing is the one outcome of reading the key that does not throw: encrypt answers it by
// creating a key, decrypt by returning nullopt.
enum class KeyState { Loaded, Missing };

// Reads the installation key. The file must be a regular file of this user,
// closed to group and others, holding exactly the key's bytes.
KeyState readKeyFile(const QString& path, SecretKey& key)
{
    const QByteArray p = QFile::encodeName(path);
    Fd f;
    // With O_NOFOLLOW a symbolic link under this name makes the open fail with an error other than
    // ENOENT, so it is reported and not taken for a missing key.
    f.fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd < 0) {
        if (errno == ENOENT)
            return KeyState::Missing;
        fail(QStringLiteral("The text cipher key file %1 cannot be opened: %2").arg(path, sysError()));
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the checks hold for the very file that is
    // read below.
    if (::fstat(f.fd, &st) != 0)
        fail(QStringLiteral("The text cipher key file %1 cannot be examined: %2").arg(path, sysError()));
    // The mask 077 picks the rights of group and others: mode 0640 leaves 040 and is refused, 0600
    // leaves 0 and passes.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        fail(QStringLiteral("The text cipher key file %1 must belong to this user and be readable "
                            "only by its owner (mode 0600).").arg(path));
    if (st.st_size != KeyBytes)
        fail(QStringLiteral("The text cipher key file %1 is damaged (wrong size).").arg(path));
    std::size_t got = 0;
    // read may deliver fewer bytes than asked for, so the loop goes on until all 32 are in. An
    // interrupted call is repeated; a result of 0 means the file ended early and is an error.
    while (got < key.bytes.size()) {
        const ssize_t n = ::read(f.fd, key.bytes.data() + got, key.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("The text cipher key file %1 cannot be read.").arg(path));
        got += static_cast<std::size_t>(n);
    }
    return KeyState::Loaded;
}

// Creates the key file with fresh random bytes. The key is written to a
// private temporary file first and then linked under its name, so no process
// ever sees a half-written key; when another process won the race its key is
// kept.
void createKeyFile(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("The folder %1 for the text cipher key cannot be created.").arg(dir));
    ::chmod(QFile::encodeName(dir).constData(), 0700);

    // The temporary file must lie in the key's own folder, because a hard link cannot cross file
    // systems. mkstemp replaces the X characters in this buffer, which then holds the real name.
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.textcipher-XXXXXX"));
    Fd f;
    f.fd = ::mkstemp(tmpl.data());
    if (f.fd < 0)
        fail(QStringLiteral("The text cipher key file cannot be created in %1: %2").arg(dir, sysError()));
    // Removes the temporary name on success and failure alike; after a successful link the data
    // lives on under the key's name. It points into tmpl, which must stay unchanged until then.
    struct Unlink {
        const char* name;
        ~Unlink() { ::unlink(name); }
    } removeTemp{tmpl.constData()};

    SecretKey key;
    if (::fchmod(f.fd, 0600) != 0 || RAND_bytes(key.bytes.data(), KeyBytes) != 1)
        fail(QStringLiteral("The text cipher key cannot be made."));
    std::size_t put = 0;
    while (put < key.bytes.size()) {
        const ssize_t n = ::write(f.fd, key.bytes.data() + put, key.bytes.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("The text cipher key file cannot be written: %1").arg(sysError()));
        put += static_cast<std::size_t>(n);
    }
    // The bytes are forced to disk before the key gets its name, so that a crash does not leave
    // the name on an incomplete file.
    if (::fsync(f.fd) != 0)
        fail(QStringLiteral("The text cipher key file cannot be written: %1").arg(sysError()));
    // link refuses an existing name with EEXIST where rename would replace it. Replacing would
    // lose a key under which another process may already have enciphered texts.
    if (::link(tmpl.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        fail(QStringLiteral("The text cipher key file %1 cannot be created: %2").arg(path, sysError()));
}

// The key for one passphrase: HKDF-SHA256 of the installation key.
void deriveKey(const SecretKey& installKey, QStringView passphrase, SecretKey& out)
{
    // The passphrase enters as the HKDF info, so each passphrase gives its own key from the same
    // installation key.
    const QByteArray info = passphrase.toUtf8();
    PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    std::size_t len = out.bytes.size();
    // The chain stops at the first call that fails. Digest, salt, key and info must all be set
    // before EVP_PKEY_derive, and len must come back as the full 32 bytes.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), reinterpret_cast<const unsigned char*>(HkdfSalt),
                                       static_cast<int>(sizeof HkdfSalt - 1)) <= 0
        || EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), installKey.bytes.data(), KeyBytes) <= 0
        || EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.constData()),
                                       static_cast<int>(info.size())) <= 0
        || EVP_PKEY_derive(ctx.get(), out.bytes.data(), &len) <= 0 || len != out.bytes.size())
        fail(QStringLiteral("The text cipher key cannot be derived."));
}

} // namespace

QString TextCipher::defaultKeyFilePath()
{
    // The generic data folder does not depend on the application's name, so programs of one user
    // that take this default share the key file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/norvan/zezorozavez2/keys/textcipher.key");
}

TextCipher::TextCipher(QString keyFilePath) : m_keyFile(std::move(keyFilePath)) {}

QString TextCipher::encrypt(QStringView plain, QStringView passphrase) const
{
    const QByteArray data = plain.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 161 + 12 + 16 = 189 bytes give 252 base64
    // characters and 255 with the prefix, whereas 162 bytes would give 259, over the 256 allowed.
    if (data.size() > MaxPlainBytes)
        fail(QStringLiteral("The text is too long to be enciphered (%1 bytes, at most %2).")
                 .arg(data.size())
                 .arg(MaxPlainBytes));

    SecretKey installKey;
    if (readKeyFile(m_keyFile, installKey) == KeyState::Missing) {
        createKeyFile(m_keyFile);
        // The key is read back from the file instead of being handed over by createKeyFile, since
        // another process may have put its own key there first.
        if (readKeyFile(m_keyFile, installKey) != KeyState::Loaded)
            fail(QStringLiteral("The text cipher key file %1 cannot be created.").arg(m_keyFile));
    }
    SecretKey key;
    deriveKey(installKey, passphrase, key);

    // For a text of 3 bytes the buffer has 31: the nonce at 0, the ciphertext at 12 and the tag at
    // 15.
    QByteArray blob(NonceBytes + data.size() + TagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    auto* ct = nonce + NonceBytes;
    auto* tag = ct + data.size();
    // A fresh nonce for every text: GCM loses its protection when a nonce repeats under one key.
    // It also makes equal texts encipher differently.
    if (RAND_bytes(nonce, NonceBytes) != 1)
        fail(QStringLiteral("The text cipher cannot make a nonce."));

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    // The cipher is chosen first, then the nonce length, then key and nonce, since the length must
    // be known before the nonce is read. An update with a null output takes in the associated
    // data.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) == 1
              && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1
              && EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(Aad),
                                   static_cast<int>(sizeof Aad - 1)) == 1;
    if (ok && !data.isEmpty())
        ok = EVP_EncryptUpdate(ctx.get(), ct, &n, reinterpret_cast<const unsigned char*>(data.constData()),
                               static_cast<int>(data.size())) == 1;
    // In GCM the final step writes no bytes, so pointing it at the tag's place does no harm. The
    // tag can be fetched only after it.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), ct + data.size(), &n) == 1
         && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, tag) == 1;
    if (!ok)
        fail(QStringLiteral("The text cannot be enciphered."));

    const QString out = QLatin1String(Prefix) + QString::fromLatin1(blob.toBase64());
    if (out.size() > MaxCipherTextLength)
        fail(QStringLiteral("The enciphered text does not fit %1 characters.").arg(MaxCipherTextLength));
    return out;
}

std::optional<QString> TextCipher::decrypt(QStringView cipherText, QStringView passphrase) const
{
    if (!cipherText.startsWith(QLatin1String(Prefix)) || cipherText.size() > MaxCipherTextLength)
        return std::nullopt;
    const QByteArray b64 = cipherText.mid(sizeof Prefix - 1).toLatin1();
    // Strict decoding refuses foreign characters, which the default mode would silently skip.
    const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes is the stored form of an empty text; anything shorter would make ctLen negative.
    if (!decoded || decoded.decoded.size() < NonceBytes + TagBytes)
        return std::nullopt;
    const QByteArray& blob = decoded.decoded;
    const int ctLen = static_cast<int>(blob.size()) - NonceBytes - TagBytes;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    const auto* ct = nonce + NonceBytes;
    QByteArray tag = blob.right(TagBytes);

    SecretKey installKey;
    if (readKeyFile(m_keyFile, installKey) == KeyState::Missing)
        return std::nullopt;  // nothing was ever enciphered here
    SecretKey key;
    deriveKey(installKey, passphrase, key);

    // GCM gives back exactly ctLen bytes; the 16 spare ones are cut off by truncate below.
    QByteArray plain(ctLen + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) == 1
              && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1
              && EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(Aad),
                                   static_cast<int>(sizeof Aad - 1)) == 1;
    if (ok && ctLen > 0) {
        ok = EVP_DecryptUpdate(ctx.get(), out, &n, ct, ctLen) == 1;
        total = n;
    }
    // The tag must be set before the final step, which compares it. Until that succeeds the bytes
    // in plain are unverified, so on failure they are wiped and not returned.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) == 1
         && EVP_DecryptFinal_ex(ctx.get(), out + total, &n) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), static_cast<std::size_t>(plain.size()));
        return std::nullopt;
    }
    total += n;
    plain.truncate(total);
    // The text must be made before the buffer is wiped.
    QString text = QString::fromUtf8(plain);
    OPENSSL_cleanse(plain.data(), static_cast<std::size_t>(plain.size()));
    return text;
}

} // namespace platform
