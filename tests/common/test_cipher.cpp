// The text cipher: round trips, failures on wrong keys and altered text, the
// stored length limit and the installation key file.

#include "common/TextCipher.h"
#include "common/uAccFunction2Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::TextCipher;
using platform::TextCipherError;

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

TEST(TextCipher, WrappersRoundTripWithTheDefaultKey)
{
    const QString plain = QStringLiteral("123456789012");
    QString enc;
    ASSERT_TRUE(fnEncryptText(plain, QString(), 0, enc));
    EXPECT_TRUE(enc.startsWith(QStringLiteral("v1:")));
    EXPECT_LE(enc.size(), 256);
    EXPECT_FALSE(enc.contains(plain));

    // The stored values are read with the default key and lengths that need
    // not be those used to write them.
    QString dec;
    ASSERT_TRUE(fnDecryptText(enc, quandel, 8, dec));
    EXPECT_EQ(dec, plain);
    EXPECT_EQ(fnDecryptText(enc, quandel, static_cast<int>(enc.size())), plain);
    EXPECT_EQ(fnDecryptText(enc, QString(), 0), plain);

    // A fresh nonce each time: equal texts do not give equal ciphertexts.
    EXPECT_NE(fnEncryptText(plain, QString(), 0), enc);

    const QString jp = QStringLiteral("管理パスワード𠮷　");
    EXPECT_EQ(fnDecryptText(fnEncryptText(jp, QStringLiteral("鍵"), 0), QStringLiteral("鍵"), 0), jp);

    const QString keyFile = TextCipher::defaultKeyFilePath();
    ASSERT_TRUE(QFileInfo::exists(keyFile));
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(keyFile).absolutePath()), 0700u);
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
}

TEST(TextCipher, BlankTextGivesEmptyResult)
{
    QString r = QStringLiteral("stale");
    EXPECT_TRUE(fnEncryptText(QStringLiteral("   "), QString(), 0, r));
    EXPECT_TRUE(r.isEmpty());
    r = QStringLiteral("stale");
    EXPECT_TRUE(fnDecryptText(QString(), QString(), 0, r));
    EXPECT_TRUE(r.isEmpty());
}

TEST(TextCipher, WrongKeyForeignAndAlteredTextsFail)
{
    const QString enc = fnEncryptText(QStringLiteral("secret"), QStringLiteral("alpha"), 0);
    ASSERT_FALSE(enc.isEmpty());
    EXPECT_EQ(fnDecryptText(enc, QStringLiteral("alpha"), 0), QStringLiteral("secret"));
    // Only the first two characters of the key: a different key.
    EXPECT_EQ(fnDecryptText(enc, QStringLiteral("alpha"), 2), QString());

    QString flipped = enc;
    const qsizetype mid = flipped.size() / 2;
    flipped[mid] = flipped[mid] == u'A' ? u'B' : u'A';
    const QString bad[] = {
        flipped,
        enc.left(enc.size() - 4),
        QStringLiteral("v2:") + enc.mid(3),
        enc.mid(3),
        QStringLiteral("v1:!!!!"),
        QStringLiteral("v1:AAAA"),
        QStringLiteral("0123456789"),
        QStringLiteral("v1:") + QString(300, u'A'),
    };
    const QString keys[] = {QStringLiteral("beta"), QString()};
    for (const QString& key : keys) {
        QString r = QStringLiteral("stale");
        EXPECT_FALSE(fnDecryptText(enc, key, 0, r)) << key.toStdString();
        EXPECT_TRUE(r.isEmpty());
    }
    for (const QString& text : bad) {
        QString r = QStringLiteral("stale");
        EXPECT_FALSE(fnDecryptText(text, QStringLiteral("alpha"), 0, r)) << text.toStdString();
        EXPECT_TRUE(r.isEmpty());
    }
}

TEST(TextCipher, LongTextsFailInsteadOfBeingCut)
{
    const QString fits(TextCipher::MaxPlainBytes, u'x');
    const QString enc = fnEncryptText(fits, QString(), 0);
    EXPECT_LE(enc.size(), TextCipher::MaxCipherTextLength);
    EXPECT_EQ(fnDecryptText(enc, QString(), 0), fits);

    QString r;
    EXPECT_THROW(fnEncryptText(fits + u'x', QString(), 0, r), TextCipherError);
    // 54 kanji are 162 bytes of UTF-8.
    EXPECT_THROW(fnEncryptText(QString(54, QChar(0x6F22)), QString(), 0, r), TextCipherError);
    EXPECT_TRUE(r.isEmpty());
}

TEST(TextCipher, InstallationKeyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/keys/a.key");
    const TextCipher a(path);

    // Deciphering never creates the key.
    EXPECT_FALSE(a.decrypt(u"v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", u"k").has_value());
    EXPECT_FALSE(QFileInfo::exists(path));

    const QString enc = a.encrypt(u"text", u"k");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(a.decrypt(enc, u"k").value_or(QString()), QStringLiteral("text"));

    // Another installation (another key file) cannot read it.
    const TextCipher b(dir.path() + QStringLiteral("/keys/b.key"));
    b.encrypt(u"x", u"k");
    EXPECT_FALSE(b.decrypt(enc, u"k").has_value());

    // A key open to others is refused rather than used.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_THROW(a.encrypt(u"text", u"k"), TextCipherError);
    EXPECT_THROW(a.decrypt(enc, u"k"), TextCipherError);

    // A damaged key file is refused too.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    EXPECT_THROW(a.encrypt(u"text", u"k"), TextCipherError);
}

} // namespace
