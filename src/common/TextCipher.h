#pragma once
// The text cipher for short secrets stored in the data sets (the personal
// number and its management password): authenticated encryption with
// AES-256-GCM.
//
// Stored form: "v1:" followed by base64 of nonce (12 bytes) | ciphertext |
// tag (16 bytes). The key is derived with HKDF-SHA256 from the installation
// key (32 random bytes in a file readable only by its owner, created on first
// use) and the caller's passphrase, so a text deciphers only on the
// installation that enciphered it and only with the same passphrase.
// Deciphering anything else (foreign, garbled or tampered text, a wrong
// passphrase) fails; it never yields garbage.

#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>

namespace platform {

class TextCipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextCipher {
public:
    // Stored texts are at most this many characters (the columns' limit).
    static constexpr int MaxCipherTextLength = 256;
    // The longest plain text (in UTF-8 bytes) whose stored form fits.
    static constexpr int MaxPlainBytes = 161;

    // <application data>/norvan/zezorozavez2/keys/textcipher.key
    static QString defaultKeyFilePath();

    explicit TextCipher(QString keyFilePath = defaultKeyFilePath());

    // Enciphers the text. Throws TextCipherError when the text is too long for
    // the stored form or the installation key cannot be read or created.
    QString encrypt(QStringView plain, QStringView passphrase) const;
    // The plain text, or nullopt when the text was not enciphered by this
    // installation with this passphrase (or was altered). Throws
    // TextCipherError only when the installation key is unusable.
    std::optional<QString> decrypt(QStringView cipherText, QStringView passphrase) const;

    const QString& keyFilePath() const { return m_keyFile; }

private:
    QString m_keyFile;
};

} // namespace platform
