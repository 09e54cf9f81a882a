// The rights of the files the program makes: under the usual umask 022, and
// without the program's own narrowing of its umask at its start (a host
// program may start the library with its own), a file made new has no rights
// for others and a file replaced keeps its own; on a file system that keeps
// no rights (FAT through a user-space driver) nothing fails for that.

#include "FatFileSystem.h"

#include "platform/core/FileAccess.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/SaveFile.h"
#include "platform/os/FileOps.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void makeFile(const QString& path, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct UmaskScope {
    explicit UmaskScope(mode_t m) : saved(::umask(m)) {}
    ~UmaskScope() { ::umask(saved); }
    mode_t saved;
};

// Each way the program writes a file: `write(path)` makes or replaces the
// file at `path` and says whether it worked.
struct Road {
    const char* name;
    std::function<bool(const QString&)> write;
};

const std::vector<Road>& roads()
{
    static const std::vector<Road> all = {
        {"whole-file save", [](const QString& p) { return platform::SaveFileWhole(p, "new"); }},
        {"INI file",
         [](const QString& p) {
             platform::IniFile ini(p, platform::TextEncoding::Utf16LE);
             ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("新"));
             ini.UpdateFile();
             return true;
         }},
        {"opened for writing",
         [](const QString& p) {
             QFile f(p);
             return platform::OpenForWriting(f, QIODevice::Truncate) && f.write("new") == 3;
         }},
        {"opened to append",
         [](const QString& p) {
             QFile f(p);
             return platform::OpenForWriting(f, QIODevice::Append) && f.write("new") == 3;
         }},
        {"written whole through a save file",
         [](const QString& p) {
             QSaveFile f(p);
             return platform::OpenForWriting(f) && f.write("new") == 3 && f.commit();
         }},
        {"copied over by the guarded file copy",
         [](const QString& p) {
             const QString source = p + QStringLiteral(".source");
             QFile f(source);
             if (!f.open(QIODevice::WriteOnly) || f.write("new") != 3)
                 return false;
             f.close();
             const bool ok = platform::fileops::copyPath(source, p, true);
             QFile::remove(source);
             return ok;
         }},
        {"put in place",
         [](const QString& p) {
             const QString temp = p + QStringLiteral(".part");
             QFile f(temp);
             return f.open(QIODevice::WriteOnly) && f.write("new") == 3 && (f.close(), platform::PlaceOver(temp, p));
         }},
    };
    return all;
}

TEST(FileRights, ANewFileIsNobodyElsesAndAReplacedOneKeepsItsRightsWhateverTheUmask)
{
    const UmaskScope umask(022);
    QTemporaryDir dir;
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        const QString made = dir.filePath(QStringLiteral("made-%1").arg(QString::fromLatin1(road.name)));
        ASSERT_TRUE(road.write(made));
        EXPECT_EQ(modeOf(made), 0640u) << std::oct << modeOf(made);
        // A file shared with everyone before stays so for them.
        const QString shared = dir.filePath(QStringLiteral("shared-%1").arg(QString::fromLatin1(road.name)));
        makeFile(shared, 0664);
        ASSERT_TRUE(road.write(shared));
        EXPECT_EQ(modeOf(shared), 0664u) << std::oct << modeOf(shared);
    }
    // A copy does not hand on the rights its source gives others; one that
    // replaces a file of the office's group keeps that file's rights, in a
    // folder copied over as well, and the copy holds the source's bytes.
    const QString source = dir.filePath(QStringLiteral("source"));
    makeFile(source, 0644);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(platform::fileops::copyPath(source, copy, false));
    EXPECT_EQ(modeOf(copy), 0640u) << std::oct << modeOf(copy);
    const QString group = dir.filePath(QStringLiteral("group"));
    makeFile(group, 0660);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("from the source");
    }
    ASSERT_TRUE(platform::fileops::copyPath(source, group, true));
    EXPECT_EQ(modeOf(group), 0660u) << std::oct << modeOf(group);
    EXPECT_EQ(readAll(group), QByteArray("from the source"));
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/in")));
    ASSERT_TRUE(QFile::copy(source, tree + QStringLiteral("/in/source")));
    const QString copiedTree = dir.filePath(QStringLiteral("copied-tree"));
    ASSERT_TRUE(QDir().mkpath(copiedTree + QStringLiteral("/in")));
    makeFile(copiedTree + QStringLiteral("/in/source"), 0660);
    ASSERT_TRUE(platform::fileops::copyPath(tree, copiedTree, true));
    EXPECT_EQ(modeOf(copiedTree + QStringLiteral("/in/source")), 0660u);
    EXPECT_EQ(readAll(copiedTree + QStringLiteral("/in/source")), QByteArray("from the source"));
    // Nothing of the copy's work is left beside what it replaced.
    EXPECT_EQ(QDir(copiedTree + QStringLiteral("/in")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("source")});
}

TEST(FileRights, OnAFileSystemThatKeepsNoRightsEveryFileIsStillSaved)
{
    const UmaskScope umask(022);
    nvtest::FatFileSystem fat;
    {
        // The file system refuses every change of mode.
        const QString probe = fat.filePath(QStringLiteral("probe"));
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_NE(::chmod(QFile::encodeName(probe).constData(), 0640), 0);
    }
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        const QString file = fat.filePath(QStringLiteral("f%1").arg(&road - roads().data()));
        ASSERT_TRUE(road.write(file));   // made new
        ASSERT_TRUE(road.write(file));   // replaced
        if (road.name == std::string("INI file"))
            EXPECT_EQ(platform::IniFile(file).ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
                      QStringLiteral("新"));
        else
            EXPECT_TRUE(readAll(file).endsWith("new")) << readAll(file).toStdString();
    }
    // A file holding a password: the owner's alone where the file system
    // keeps rights, saved all the same where it keeps none.
    const QString conn = fat.filePath(QStringLiteral("conn.ini"));
    QString error;
    EXPECT_TRUE(platform::SaveFileWhole(conn, "secret", &error, platform::SaveAccess::OwnerOnly)) << error.toStdString();
    EXPECT_EQ(readAll(conn), QByteArray("secret"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

} // namespace
