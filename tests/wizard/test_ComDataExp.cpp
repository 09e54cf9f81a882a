/*
 * Exercises the export base class and its free helpers: splitting text, comparing versions,
 * looking up the product in the registry, and remembering client name, data set and export path in
 * an ini file. The constructor reads that ini and the destructor writes it back, so tests of the
 * write-back build the object in an inner block and look at the file after the block closes. The
 * fixture tests share the global AppInfo and HomeDirName and one ini path under the common
 * application data folder, which is why SetUp removes the file first.
 */
#include "wizard/ComDataExp.h"

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"
#include "platform/text/Codec.h"
#include "ScopedRestore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using ComDataExp::TMojiBunkatu;

namespace {

// The override adds no nodes, so these tests see only what construction and destruction of the
// base class do.
class TestExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void SetDataNode(TXmlSaveDoc&) override {}
};

// Comparing whole lists also checks the item count. That matters because Item() gives an empty
// string for an index out of range, so a missing item and an empty one look alike one by one.
QStringList items(const TMojiBunkatu& m)
{
    QStringList list;
    for (int i = 0; i < m.ItemCount(); ++i)
        list << m.Item(i);
    return list;
}

// Creates the parent folders first, because the ini's folder need not exist yet. A failed open is
// recorded as a failure but ends only this helper, not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A registry stand-in file for the test's lifetime.
class RegistryFile {
public:
    // The file is written before the variable points to it. Members are destroyed in reverse
    // order, so m_env goes before the folder that holds the file.
    explicit RegistryFile(const QString& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("registry.ini"));
        writeBytes(path, platform::encodeText(text, platform::TextEncoding::ShiftJis));
        m_env.Set(path.toLocal8Bit());
    }

private:
    QTemporaryDir m_dir;
    // Starts out with the value the variable already has; the constructor body then sets the path.
    nvtest::ScopedEnv m_env{"RENDO_REGISTRY_INI", qgetenv("RENDO_REGISTRY_INI")};
};

class ComDataExpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppInfoDefault(AppInfo);
        HomeDirName = QStringLiteral("norvan/zezorozavez2");
        // Repeats the folder given in HomeDirName above, so the two must change together.
        iniPath = platform::folders::commonAppData() + QStringLiteral("/norvan/zezorozavez2/ini/Sorvel.ini");
        // An ini left by an earlier test would otherwise supply remembered values to this one.
        QFile::remove(iniPath);
    }
    QString iniPath;
};

} // namespace

TEST(ComDataExpSplit, CommaTextRules)
{
    // With '.' the splitter serves version strings, with ',' it reads comma text with quotes.
    // Empty text still gives one empty item, not none, and a doubled quote inside quotes stands
    // for one quote.
    const struct {
        QChar delimiter;
        QString text;
        QStringList expected;
    } cases[] = {
        {u'.', QStringLiteral("17.0.0"), {"17", "0", "0"}},
        {u'.', QString(), {""}},
        {u',', QStringLiteral("a,b"), {"a", "b"}},
        {u',', QStringLiteral("a b,c"), {"a", "b", "c"}},          // a blank separates outside quotes
        {u',', QStringLiteral("\"a b\",c"), {"a b", "c"}},         // but not inside
        {u',', QStringLiteral("\"say \"\"hi\"\"\""), {"say \"hi\""}},
        {u',', QStringLiteral("a,"), {"a", ""}},                   // a trailing delimiter adds an empty item
        {u',', QStringLiteral("a,,b"), {"a", "", "b"}},
        {u',', QStringLiteral("  a\t,\tb  "), {"a", "b"}},
        {u',', QStringLiteral("所得　税,x"), {"所得　税", "x"}},      // an ideographic space is text
        {u'.', QStringLiteral("9.100"), {"9", "100"}},
    };
    for (const auto& c : cases) {
        TMojiBunkatu m;
        m.SetDelimiter(c.delimiter);
        m.Execute(c.text);
        EXPECT_EQ(items(m), c.expected) << c.text.toStdString();
    }
    TMojiBunkatu m;
    m.SetDelimiter(u'.');
    m.Execute(QStringLiteral("17.0.0"));
    // "17.0.0" fills the indexes 0 to 2, so 3 is the first one past the end. An index outside the
    // range on either side gives an empty string instead of failing.
    EXPECT_EQ(m.Item(3), QString());
    EXPECT_EQ(m.Item(-1), QString());
    m.Clear();
    EXPECT_EQ(m.ItemCount(), 0);
}

TEST(ComDataExpSplit, FixedLengthPiecesNeverCutAPairAndAlwaysAdvance)
{
    // One character outside the basic plane takes two UTF-16 units, and the length counts units.
    // In "a" + pair + "b" with length 2, the first piece would end between the halves of the pair,
    // so it stops after "a"; the pair and "b" follow as pieces of their own.
    const QString pair = QStringLiteral("𠮷");
    const struct {
        QString text;
        int length;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("abcde"), 2, {"ab", "cd", "e"}},
        {QString(), 3, {""}},
        {QStringLiteral("a") + pair + QStringLiteral("b"), 2, {"a", pair, "b"}},
        {pair + pair, 1, {pair, pair}},  // length 1 still advances by the whole pair
        {QStringLiteral("ab") + pair, 3, {"ab", pair}},
    };
    for (const auto& c : cases) {
        TMojiBunkatu m;
        m.Execute(c.text, c.length);
        EXPECT_EQ(items(m), c.expected) << c.text.toStdString() << " / " << c.length;
    }
}

TEST(ComDataExpVersion, ComparesComponentByComponent)
{
    // Components compare as numbers: 17.10.0 is above 17.9.0, although as text it would sort
    // below. The first difference decides, so 17.1 beats 17.0.5. An empty version, 0.0.0 and a
    // version of four components fail whatever the minimum here, even 0.0.0 against itself, while
    // a component that is not a number does not reject the version.
    const struct {
        const char* version;
        const char* min;
        bool atLeast;
    } cases[] = {
        {"17.0.0", "17.0.0", true},   {"17.10.0", "17.9.0", true}, {"17.9.0", "17.10.0", false},
        {"9.100.0", "17.0.0", false}, {"18", "17.0.0", true},      {"17.1", "17.0.5", true},
        {"", "17.0.0", false},        {"0.0.0", "0.0.0", false},   {"17.0.0.1", "1.0.0", false},
        {"17.x.0", "17.0.0", true},   {"16.99.99", "17.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVersionAtLeast(QString::fromLatin1(c.version), QString::fromLatin1(c.min)), c.atLeast)
            << c.version << " vs " << c.min;
}

TEST(ComDataExpRegistry, LastMatchingSubKeyAsTheRegistryListsThemWins)
{
    SetAppInfoDefault(AppInfo);
    // The SP key stands first in the file yet wins for 17, because the sub-keys are taken in name
    // order: FENMORZAIMU17 lists before FenmorZaimu17SP. The capitals also check that matching
    // ignores case.
    RegistryFile reg(QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FenmorZaimu17SP]\r\nProduct=Fenmor財務 SP\r\nVersion=17.10.0\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU17]\r\nProduct=Fenmor財務\r\nVersion=17.2.0\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FenmorZaimu18]\r\nProduct=新版\r\nVersion=18.0.0\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\Other17]\r\nVersion=1.0.0\r\n"));
    QString value;
    ReadProductRegistry(17, QStringLiteral("Product"), value);
    EXPECT_EQ(value, QStringLiteral("Fenmor財務 SP"));
    // Must come from the same sub-key as the product name above: 17.10.0 from the SP key, not
    // 17.2.0.
    ReadProductRegistry(17, QStringLiteral("Version"), value);
    EXPECT_EQ(value, QStringLiteral("17.10.0"));
    ReadProductRegistry(18, QStringLiteral("Version"), value);
    EXPECT_EQ(value, QStringLiteral("18.0.0"));
    // The chosen sub-key lacks the value: empty, no fall-back to another key.
    value = QStringLiteral("stale");
    ReadProductRegistry(18, QStringLiteral("Product2"), value);
    EXPECT_EQ(value, QString());
    ReadProductRegistry(16, QStringLiteral("Version"), value);
    EXPECT_EQ(value, QString());
}

TEST_F(ComDataExpTest, FieldsAfterConstructionAndEmptyVersionWithoutRegistry)
{
    // The key has a product name but no version, so PGNAME is filled while PGVER stays empty.
    RegistryFile reg(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FenmorZaimu17]\r\nProduct=Fenmor財務\r\n"));
    // The first argument does not end up in EXENAME or EXEPATH; both follow the running
    // application. Function 0 is kept in IMPORTTYPE but becomes 1 in FUNCTIONID.
    TestExport e(QStringLiteral("ignored"), QString(), 0);
    EXPECT_EQ(e.EXENAME, QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper());
    EXPECT_EQ(e.EXEPATH, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    EXPECT_EQ(e.ComDocIni(), platform::folders::commonAppData() + QStringLiteral("/norvan/zezorozavez2/ini"));
    EXPECT_TRUE(QFileInfo(e.ComDocIni()).isDir());
    EXPECT_EQ(e.PGNAME, QStringLiteral("Fenmor財務"));
    EXPECT_EQ(e.PGVER, QString());
    // An empty version does not pass the check against the minimum permitted one.
    EXPECT_FALSE(IsVersionAtLeast(e.PGVER, e.FMZPERMITVER));
    EXPECT_EQ(e.RENDOCAPTION, QStringLiteral("所得税のSorvel from Fenmor財務"));
    EXPECT_EQ(e.RENDOSAKIAPP, QStringLiteral("所得税のSorvel"));
    EXPECT_EQ(e.RENDOSAKIID, QStringLiteral("ST"));
    EXPECT_EQ(e.GYOUMUPREFIX, QStringLiteral("ST14"));
    EXPECT_EQ(e.VERSION, 1);
    EXPECT_EQ(e.CONPGVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(e.FMZPERMITVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(e.KENSAKU_DATATYPE, 2);
    EXPECT_EQ(e.KENSAKU_VERSION, QStringLiteral("17.0"));
    EXPECT_EQ(e.KENSAKU_VERSION_MAJOR, QStringLiteral("17"));
    EXPECT_EQ(e.IMPORTTYPE, 0);
    EXPECT_EQ(e.FUNCTIONID, 1);
    EXPECT_EQ(e.SIME, 99);
    EXPECT_EQ(e.SYOTOKUSYURUI, 0);
    EXPECT_EQ(e.JIGYONENDOFROM, TDateTime());
    EXPECT_FALSE(e.UtiwakeOutFlg);
    // Maps a target id to its ini section; an unknown id gives an empty name.
    EXPECT_EQ(fnExportIniSection(QStringLiteral("ST_G")), QStringLiteral("SYOTOKUZEI_G"));
    EXPECT_EQ(fnExportIniSection(QStringLiteral("XX")), QString());
}

TEST_F(ComDataExpTest, StartedAloneReadsAndWritesBackTheExportFileOfAUtf16Ini)
{
    const QString text = QStringLiteral(
        "[HOJINZEI]\r\nDATA=keep\r\n[SYOTOKUZEI]\r\nDATA=/data/old\r\nKOMONSAKI=山田太郎\r\nEXPORTFILE=/x/a.xml\r\n");
    // The byte order mark has to come first, since it is what marks the file as UTF-16.
    writeBytes(iniPath, platform::byteOrderMark(platform::TextEncoding::Utf16LE)
                            + platform::encodeText(text, platform::TextEncoding::Utf16LE));
    {
        // With no path given, the export path comes from the ini and is written back to it.
        TestExport e(QString(), QString(), 0);
        EXPECT_EQ(e.DataFilePathA, QStringLiteral("/data/old"));
        EXPECT_EQ(e.KOMONSAKI, QStringLiteral("山田太郎"));
        EXPECT_EQ(e.ExpFilePath, QStringLiteral("/x/a.xml"));
        e.ExpFilePath = QStringLiteral("/y/所得.xml");
        e.KOMONSAKI = QStringLiteral("鈴木𠮷");
        // Nothing is written before the object goes.
        EXPECT_EQ(platform::IniFile(iniPath).ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("EXPORTFILE"),
                                                        QString()),
                  QStringLiteral("/x/a.xml"));
    }
    // The write-back keeps the file's encoding, the other section and the unchanged DATA value.
    // The new client name holds a character that CP932 lacks, so it survives only because the file
    // stays UTF-16.
    const QByteArray bytes = readBytes(iniPath);
    EXPECT_TRUE(bytes.startsWith(platform::byteOrderMark(platform::TextEncoding::Utf16LE)));
    const platform::IniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("EXPORTFILE"), QString()),
              QStringLiteral("/y/所得.xml"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("KOMONSAKI"), QString()),
              QStringLiteral("鈴木𠮷"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("DATA"), QString()),
              QStringLiteral("/data/old"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("HOJINZEI"), QStringLiteral("DATA"), QString()), QStringLiteral("keep"));
}

// A settings file that is there but cannot be read reads as a missing one,
// and is left as it is.
TEST_F(ComDataExpTest, AnIniThatCannotBeReadGivesEmptyValuesAndIsLeftAlone)
{
    // A folder in the file's place makes opening it fail while the path still exists.
    QFile::remove(iniPath);
    ASSERT_TRUE(QDir().mkpath(iniPath));
    // QFile::remove in SetUp cannot delete a folder, so without this guard the next tests would
    // still find it. It is declared outside the inner block and so runs after the export object
    // has gone.
    struct Remove {
        QString path;
        ~Remove() { QDir(path).removeRecursively(); }
    } remove{iniPath};
    {
        TestExport e(QString(), QString(), 0);
        EXPECT_EQ(e.DataFilePathA, QString());
        EXPECT_EQ(e.KOMONSAKI, QString());
        EXPECT_EQ(e.ExpFilePath, QString());
        // Changes a value so that the destructor has something new to write; the folder must still
        // be there afterwards.
        e.KOMONSAKI = QStringLiteral("山田太郎");
    }
    EXPECT_TRUE(QFileInfo(iniPath).isDir());
}

// A client name with a line break (a company name may hold one) is
// remembered on one line, and the path and data set beside it with it.
TEST_F(ComDataExpTest, AClientNameWithALineBreakIsRememberedOnOneLineBesideThePath)
{
    {
        TestExport e(QString(), QString(), 0);
        // A raw break would end the value in a line-based ini and turn the rest into lines of
        // their own. CR LF counts as one break and becomes one blank, as does the single LF.
        e.KOMONSAKI = QStringLiteral("山田商店\r\n本店\n二号");
        e.DataFilePathA = QStringLiteral("/data/0001");
        e.ExpFilePath = QStringLiteral("/y/b.xml");
    }
    const platform::IniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("KOMONSAKI"), QString()),
              QStringLiteral("山田商店 本店 二号"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("EXPORTFILE"), QString()), QStringLiteral("/y/b.xml"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("DATA"), QString()), QStringLiteral("/data/0001"));
}

TEST_F(ComDataExpTest, APathFromTheParentIsNeverReplacedNorRemembered)
{
    const QString text = QStringLiteral("[SYOTOKUZEI]\r\nEXPORTFILE=/alone/a.xml\r\nKOMONSAKI=顧問先\r\n");
    // Function 0 with a path also counts as called by a parent: the given path decides this, not
    // the function number.
    for (const int function : {2, 0}) {
        // Written anew on each pass, because the previous pass changed the client name in it.
        writeBytes(iniPath, platform::encodeText(text, platform::TextEncoding::ShiftJis));
        {
            TestExport e(QString(), QStringLiteral("/parent/p.xml"), function);
            EXPECT_EQ(e.IMPORTTYPE, function);
            EXPECT_EQ(e.FUNCTIONID, function == 0 ? 1 : function);
            EXPECT_EQ(e.ExpFilePath, QStringLiteral("/parent/p.xml")) << function;
            EXPECT_EQ(e.KOMONSAKI, QStringLiteral("顧問先"));
            e.KOMONSAKI = QStringLiteral("別の顧問先");
        }
        // The client name is still remembered, while EXPORTFILE keeps the path from the last run
        // without a parent.
        const platform::IniFile ini(iniPath);
        EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("EXPORTFILE"), QString()),
                  QStringLiteral("/alone/a.xml"))
            << function;
        EXPECT_EQ(ini.ReadString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("KOMONSAKI"), QString()),
                  QStringLiteral("別の顧問先"));
    }
}

TEST_F(ComDataExpTest, ANewIniIsAnsiUnlessItMustHoldACharacterOutsideCp932)
{
    {
        TestExport e(QString(), QString(), 0);
        EXPECT_EQ(e.ExpFilePath, QString());
        e.KOMONSAKI = QStringLiteral("山田");
        e.ExpFilePath = QStringLiteral("/home/u/out.xml");
    }
    // A new file gets all three keys in this order, DATA too although it is empty, with CR LF line
    // ends and no byte order mark.
    QByteArray expected("[SYOTOKUZEI]\r\nDATA=\r\nKOMONSAKI=");
    // These four bytes are 山田 in CP932: 8E52 and 9363.
    expected += QByteArray::fromHex("8e529363");
    expected += "\r\nEXPORTFILE=/home/u/out.xml\r\n";
    // Compared as hex text, so that a mismatch prints as readable bytes.
    EXPECT_EQ(readBytes(iniPath).toHex(' ').toStdString(), expected.toHex(' ').toStdString());

    {
        TestExport e(QString(), QString(), 0);
        EXPECT_EQ(e.KOMONSAKI, QStringLiteral("山田"));
        // The first character has no CP932 code, so the existing ANSI file must be rewritten as
        // UTF-16 with a byte order mark.
        e.KOMONSAKI = QStringLiteral("𠮷田");
    }
    EXPECT_TRUE(readBytes(iniPath).startsWith(platform::byteOrderMark(platform::TextEncoding::Utf16LE)));
    {
        TestExport e(QString(), QString(), 0);
        EXPECT_EQ(e.KOMONSAKI, QStringLiteral("𠮷田"));
    }
}
