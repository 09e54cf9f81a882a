#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::IniError;
using platform::IniFile;
using platform::TextEncoding;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray utf16(const QString& s)
{
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("t.ini")) const { return dir.filePath(name); }
};

} // namespace

TEST_F(IniFileTest, WindowsProfileLookupRules)
{
    // Case-insensitive names, trimmed values, first of duplicate keys wins,
    // quotes and escapes kept verbatim, lines before any section ignored for reads.
    IniFile ini(path());
    ini.SetText(QStringLiteral("orphan=1\r\n"
                               "[Local]\r\n"
                               "  HostName =  server01  \r\n"
                               "Path=C:\\data\\x;y=z\r\n"
                               "Quoted=\"a b\"\r\n"
                               "HostName=second\r\n"
                               "; a comment\r\n"
                               "Empty=\r\n"
                               "[Other]\nKey=other\n"));
    EXPECT_EQ(ini.ReadString("LOCAL", "hostname", "d"), "server01");
    EXPECT_EQ(ini.ReadString("local", "PATH", "d"), "C:\\data\\x;y=z");
    EXPECT_EQ(ini.ReadString("Local", "Quoted", "d"), "\"a b\"");
    EXPECT_EQ(ini.ReadString("Local", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("Local", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Nope", "HostName", "d"), "d");
    EXPECT_EQ(ini.ReadString("", "orphan", "d"), "d");
    EXPECT_EQ(ini.ReadString("Other", "key", "d"), "other");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_TRUE(ini.ValueExists("local", "empty"));
    EXPECT_FALSE(ini.ValueExists("local", "a comment"));
    EXPECT_EQ(ini.ReadSection("Local"), (QStringList{"HostName", "Path", "Quoted", "HostName", "Empty"}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Local", "Other"}));
}

TEST_F(IniFileTest, EveryLineEndAndTheFileFound)
{
    // CR alone, LF alone and CR LF all end a line; a last line without an end
    // counts; ideographic spaces around names and values are trimmed too.
    IniFile ini(path());
    EXPECT_FALSE(ini.Found());
    ini.SetText(QStringLiteral("[A]\rk1=1\r\r[B]\nk2=2\r\n\u3000k3\u3000=\u3000三\u3000\n[C]\r\nlast=x"));
    EXPECT_EQ(ini.ReadString("A", "k1", "d"), "1");
    EXPECT_EQ(ini.ReadString("B", "k2", "d"), "2");
    EXPECT_EQ(ini.ReadString("B", "K3", "d"), QStringLiteral("三"));
    EXPECT_EQ(ini.ReadString("C", "last", "d"), "x");
    EXPECT_EQ(ini.ReadString("A", "k12", "d"), "d");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "B", "C"}));

    writeAll(path(), utf16(QStringLiteral("[S]\r\nkey=値\r\n")));
    const IniFile found(path());
    EXPECT_TRUE(found.Found());
    EXPECT_EQ(found.ReadString("s", "KEY", "d"), QStringLiteral("値"));
}

TEST_F(IniFileTest, TheReadOnlyReaderLooksUpAsTheFileDoes)
{
    // Duplicate sections and keys, comments, stray and bracket-like lines, an
    // unnamed section, typed values: every lookup gives what IniFile gives.
    const QString text = QStringLiteral(
        "orphan=1\r\n[DataSts]\r\nSTATUS = 3 \r\n;STATUS=9\r\nstatus=4\r\n[abc=5\r\nstray line\r\n"
        "OPCODE=$1F\r\nNEG=-0x10\r\nBIG=99999999999\r\nTEXT=\u3000山田\u3000\r\n[datasts]\r\nLATE=1\r\n"
        "[]\r\nnameless=7\r\n[Info]\rNAME=a=b\rEMPTY=\r");
    writeAll(path(), utf16(text));
    const IniFile file(path());
    const platform::IniReader reader(path());
    EXPECT_TRUE(reader.Found());
    const std::pair<const char*, const char*> lookups[] = {
        {"DATASTS", "status"}, {"datasts", "OPCODE"}, {"DataSts", "NEG"}, {"DataSts", "BIG"}, {"DataSts", "TEXT"},
        {"DataSts", "[abc"}, {"DataSts", "LATE"}, {"DataSts", "stray line"}, {"", "nameless"}, {"", "orphan"},
        {"Info", "NAME"}, {"Info", "EMPTY"}, {"Info", "missing"}, {"None", "STATUS"}, {"DataSts", ";STATUS"},
    };
    for (const auto& [section, key] : lookups) {
        const QString s = QString::fromLatin1(section), k = QString::fromLatin1(key);
        EXPECT_EQ(reader.ReadString(s, k, QStringLiteral("d")), file.ReadString(s, k, QStringLiteral("d"))) << section << "/" << key;
        EXPECT_EQ(reader.ReadInteger(s, k, -7), file.ReadInteger(s, k, -7)) << section << "/" << key;
    }
    EXPECT_EQ(reader.ReadInteger("datasts", "STATUS", 0), 3);
    EXPECT_EQ(reader.ReadInteger("datasts", "OPCODE", 0), 31);
    EXPECT_EQ(reader.ReadString("Info", "NAME", "d"), "a=b");
    EXPECT_FALSE(platform::IniReader(path(QStringLiteral("none.ini"))).Found());
}

TEST_F(IniFileTest, TypedReads)
{
    struct Case { const char* value; int intDef; int asInt; bool boolDef; bool asBool; };
    const Case cases[] = {
        {"0", 7, 0, true, false},
        {"1", 7, 1, false, true},
        {"-5", 7, -5, false, true},
        {"2", 7, 2, false, true},
        {"$1F", 7, 31, false, true},
        {"0x10", 7, 16, false, true},
        {"TRUE", 7, 7, false, false},   // not an integer: the default
        {"true", 7, 7, true, true},
        {"", 7, 7, true, true},
        {"12abc", 7, 7, false, false},
        {"99999999999", 7, 7, true, true}, // out of range
    };
    IniFile ini(path());
    for (const Case& c : cases) {
        ini.WriteString("S", "K", QString::fromLatin1(c.value));
        EXPECT_EQ(ini.ReadInteger("S", "K", c.intDef), c.asInt) << c.value;
        EXPECT_EQ(ini.ReadBool("S", "K", c.boolDef), c.asBool) << c.value;
    }
    EXPECT_EQ(ini.ReadInteger("S", "missing", -3), -3);
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));
    ini.WriteBool("S", "B", true);
    ini.WriteInteger("S", "I", -42);
    EXPECT_EQ(ini.ReadString("S", "B", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "I", ""), "-42");
}

TEST_F(IniFileTest, WritesKeepOrderAndEraseSectionRewrites)
{
    IniFile ini(path(), TextEncoding::Utf16LE);
    ini.SetText(QStringLiteral("[B]\r\nz=1\r\na=2\r\n[A]\r\nk=v\r\n"));
    ini.WriteString("b", "A", "20");      // updates in place, keeps the stored key's spelling
    ini.WriteString("B", "m", "3");       // appended at the end of its section
    ini.WriteString("C", "new", "x");     // new section at the end
    ini.EraseSection("a");
    ini.WriteString("A", "k2", "v2");     // re-created after C
    ini.DeleteKey("B", "Z");
    EXPECT_EQ(ini.ToText(), QStringLiteral("[B]\r\na=20\r\nm=3\r\n\r\n[C]\r\nnew=x\r\n\r\n[A]\r\nk2=v2\r\n"));
    EXPECT_EQ(ini.ReadSectionValues("B"), (QStringList{"a=20", "m=3"}));
    EXPECT_THROW(ini.WriteString("B", "bad=key", "x"), IniError);
    EXPECT_THROW(ini.WriteString("B", "k", "two\r\nlines"), IniError);
}

TEST_F(IniFileTest, ReadsEveryEncodingAndKeepsItOnWrite)
{
    const QString text = QStringLiteral("[LOCAL]\r\nNAME=山田ﾀﾛｳ\r\n");
    struct Case { const char* name; QByteArray bytes; TextEncoding enc; };
    const Case cases[] = {
        {"u16.ini", utf16(text), TextEncoding::Utf16LE},
        {"u8.ini", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TextEncoding::Utf8},
        {"sjis.ini", platform::encodeText(text, TextEncoding::ShiftJis), TextEncoding::ShiftJis},
    };
    for (const Case& c : cases) {
        const QString p = path(QString::fromLatin1(c.name));
        writeAll(p, c.bytes);
        IniFile ini(p);
        EXPECT_EQ(ini.LoadedEncoding(), c.enc) << c.name;
        EXPECT_EQ(ini.ReadString("local", "name", ""), QStringLiteral("山田ﾀﾛｳ")) << c.name;
        ini.UpdateFile();
        EXPECT_EQ(readAll(p), c.bytes) << c.name;
    }
}

TEST_F(IniFileTest, NewUtf16FileHasBomAndCrLf)
{
    IniFile ini(path(), TextEncoding::Utf16LE);
    ini.WriteString("LOCAL", "HOSTNAME", "srv");
    ini.UpdateFile();
    EXPECT_EQ(readAll(path()), utf16(QStringLiteral("[LOCAL]\r\nHOSTNAME=srv\r\n")));
    IniFile again(path());
    EXPECT_EQ(again.ReadString("Local", "HostName", ""), "srv");
}

TEST_F(IniFileTest, AnsiFileHoldingCharacterOutsideCp932BecomesUtf16)
{
    IniFile ini(path());   // new file: ANSI
    ini.WriteString("S", "name", QStringLiteral("髙𠮷"));  // U+20BB7 is not in CP932
    ini.UpdateFile();
    const QByteArray bytes = readAll(path());
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(IniFile(path()).ReadString("S", "name", ""), QStringLiteral("髙𠮷"));
}

TEST_F(IniFileTest, FailedWriteThrowsAndLeavesNothingBehind)
{
    // The target name is taken by a folder: the rename fails, the folder keeps
    // its contents and no temporary file is left.
    const QString p = path("busy.ini");
    IniFile onFolder(p);
    onFolder.WriteString("S", "k", "new");
    ASSERT_TRUE(QDir().mkpath(p));
    writeAll(p + "/keep.txt", "keep");
    EXPECT_THROW(onFolder.UpdateFile(), IniError);
    EXPECT_EQ(readAll(p + "/keep.txt"), "keep");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A missing folder is an error, not a silent no-op.
    IniFile lost(dir.filePath("no/such/dir/x.ini"));
    lost.WriteString("S", "k", "v");
    EXPECT_THROW(lost.UpdateFile(), IniError);
}

// What the program writes is never readable by other users: the umask the
// program sets at its start, and the whole-file writer, which also takes the
// rights of others away from a file it replaces; a file holding a password is
// its owner's alone.
#include "platform/ini/SaveFile.h"
#include "platform/os/PrivateFiles.h"

#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(PrivateFiles, NothingMadeIsReadableByOthersAndAReplacedFileKeepsItsRights)
{
    const mode_t saved = ::umask(022);  // the usual umask
    platform::restrictNewFilesToOwnerAndGroup();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(modeOf(folder), 0750u);  // the group bits the umask keeps, none for others
    const QString plain = folder + QStringLiteral("/plain.txt");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    EXPECT_EQ(modeOf(plain), 0640u);

    // A file replaced keeps the rights it had, others' included (the users
    // of a folder shared with everyone go on reading it), whatever the umask.
    const QString shared = folder + QStringLiteral("/info.ini");
    {
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const mode_t mode : {mode_t(0666), mode_t(0640)}) {
        ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), mode), 0);
        ASSERT_TRUE(platform::SaveFileWhole(shared, "[DATASTS]\r\n"));
        EXPECT_EQ(modeOf(shared), mode);
    }

    // A file made new beside a data set takes the data set's sharing, its
    // rights and (where its maker may give it) its group: every user of the
    // data set writes it too.
    const QString dataSet = folder + QStringLiteral("/fmacc2.fdb");
    {
        QFile f(dataSet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const gid_t officeGroup = ::geteuid() == 0 ? 40100 : ::getegid();
    ASSERT_EQ(::chown(QFile::encodeName(dataSet).constData(), static_cast<uid_t>(-1), officeGroup), 0);
    for (const mode_t mode : {mode_t(0666), mode_t(0660)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(dataSet).constData(), mode), 0);
        const QString beside = folder + QStringLiteral("/fmacc2-%1.ini").arg(mode, 0, 8);
        platform::IniFile ini(beside, platform::TextEncoding::Utf16LE);
        ini.SetBelongsTo(dataSet);
        ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QStringLiteral("0"));
        ini.UpdateFile();
        EXPECT_EQ(modeOf(beside), mode);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(beside).constData(), &st), 0);
        EXPECT_EQ(st.st_gid, officeGroup);
    }

    // The connection file with its password: the owner's alone, and so when
    // it replaces a world-readable file of the same format.
    const QString conn = folder + QStringLiteral("/conn.ini");
    ASSERT_TRUE(platform::SaveFileWhole(conn, "x", nullptr, platform::SaveAccess::OwnerOnly));
    EXPECT_EQ(modeOf(conn), 0600u);
    ASSERT_EQ(::chmod(conn.toLocal8Bit().constData(), 0644), 0);
    {
        platform::IniFile ini(conn, platform::TextEncoding::Utf16LE);
        ini.SetOwnerOnly(true);
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("PASSWORD"), QStringLiteral("secret"));
        ini.UpdateFile();
    }
    EXPECT_EQ(modeOf(conn), 0600u);
    EXPECT_EQ(platform::IniFile(conn).ReadString(QStringLiteral("SERVER"), QStringLiteral("PASSWORD"), QString()),
              QStringLiteral("secret"));
    ::umask(saved);
}

} // namespace
