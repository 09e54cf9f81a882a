/*
 * Runs the operating-system layer against the real file system, real child processes and real
 * descriptors instead of mocks. Tests that need files build them in a QTemporaryDir, and the lock
 * and registry code is pointed there through environment variables set with nvtest::ScopedEnv. The
 * environment and the current folder belong to the whole process, so a test that changes them has
 * to put them back before the next one runs. Expected results are read back independently where
 * possible, by flock(1), stat, a shell or a link check, rather than through the code being tested.
 */
#include "platform/os/FileOps.h"
#include "platform/os/Folders.h"
#include "platform/os/NamedLock.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace fileops = platform::fileops;
namespace folders = platform::folders;

namespace {

// An ASSERT in a void helper leaves the helper alone, so the calling test goes on after a failed
// open. The bytes reach the file at the latest when f is destroyed on return, which is why callers
// can read it or start a program on it straight away.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The marker text keeps a file that cannot be opened apart from an empty one, and it shows up in
// the failure output of the comparison.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Folders, MapToTheTestHomeAndStayClean)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(folders::commonAppData(), home + "/.local/share");
    EXPECT_EQ(folders::userAppData(), home + "/.config");
    EXPECT_TRUE(folders::documents().startsWith(home));
    // The expected side goes through cleanPath too, because TMPDIR may end in a slash or hold
    // doubled ones.
    EXPECT_EQ(folders::temp(), QDir::cleanPath(QDir::tempPath()));
    EXPECT_EQ(folders::program(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    // The parent relation is checked by joining it again: for a program folder /x/y/bin,
    // programFiles() has to be /x/y, and adding "/" and "bin" gives the program folder back.
    EXPECT_EQ(folders::programFiles() + "/" + QDir(folders::program()).dirName(), folders::program());
    EXPECT_EQ(folders::system(), "/usr/lib");
    EXPECT_FALSE(folders::userName().isEmpty());
    EXPECT_FALSE(folders::computerName().isEmpty());
    EXPECT_GT(folders::osMajorVersion(), 0);
}

TEST(NamedLock, ExcludesOthersUntilReleased)
{
    QTemporaryDir dir;
    // Sends the lock files to a fresh folder, so a lock held by a running program or another test
    // run cannot disturb the results.
    const nvtest::ScopedEnv lockDir("RENDO_LOCK_DIR", dir.path().toUtf8());
    {
        platform::NamedLock a(QStringLiteral("PELMORA000"));
        platform::NamedLock b(QStringLiteral("PELMORA000"));
        platform::NamedLock other(QStringLiteral("SORVEL_RENDO"));
        EXPECT_TRUE(a.tryLock());
        // Both objects live in this process, so the lock has to belong to the object that took it
        // and not to the process. A scheme that lets one process lock the same file twice would
        // fail here.
        EXPECT_FALSE(b.tryLock());
        // A different name means a different file, so it stays free while a holds its own.
        EXPECT_TRUE(other.tryLock());
        EXPECT_EQ(a.filePath(), dir.path() + "/PELMORA000.lock");

        // Another process sees the lock as taken.
        QProcess flock;
        // With -n, flock gives up at once instead of waiting for the lock. Exit code 0 would mean
        // that it got the lock and ran "true", so the check below wants anything else.
        flock.start("flock", {"-n", a.filePath(), "true"});
        ASSERT_TRUE(flock.waitForFinished(10000));
        EXPECT_NE(flock.exitCode(), 0);

        a.unlock();
        // The same object that was refused above succeeds now, so a failed try leaves b usable.
        EXPECT_TRUE(b.tryLock());
    }
    // Released with the objects.
    platform::NamedLock c(QStringLiteral("PELMORA000"));
    // b still held this name when the block ended, so the try succeeds only if the destructor lets
    // go without an explicit unlock().
    EXPECT_TRUE(c.tryLock());
    c.unlock();

    // A lock held by a process that is killed is free again at once. The
    // holder says "locked" only after flock(1) has exited, so killing it
    // leaves no other process holding the file open.
    QProcess holder;
    // The path arrives as $0, the first argument after the script, so it needs no quoting inside
    // the script text. Descriptor 9 stays open in the shell and carries the lock on after flock
    // exits. The final exec turns the shell itself into sleep, so the process that QProcess kills
    // is the one holding the descriptor.
    holder.start("sh", {"-c", "exec 9>\"$0\" && flock -n 9 && echo locked && exec sleep 30",
                        dir.path() + "/PELMORA2_TOOLS.lock"});
    ASSERT_TRUE(holder.waitForStarted(10000));
    // The lock must be in place before the refusal below means anything. Each wait is limited to
    // 10 seconds, and a holder that ends without reporting makes the ASSERT stop the test.
    while (!holder.readAllStandardOutput().contains("locked"))
        ASSERT_TRUE(holder.waitForReadyRead(10000));
    platform::NamedLock tools(QStringLiteral("PELMORA2_TOOLS"));
    EXPECT_FALSE(tools.tryLock());
    holder.kill();
    // Waits until the process is really gone, because its descriptor closes at its end and not at
    // the moment the signal is sent.
    holder.waitForFinished(10000);
    EXPECT_TRUE(tools.tryLock());
}

// The lock folder is the user's alone: another user's folder or a link is
// refused, an own folder open to others is closed, and a lock file that is a
// link is never followed. Each failure says so; it is not "held by another".
TEST(NamedLock, FolderAndFileAreNeverSharedOrFollowed)
{
    // The lambdas below capture dir and victim by reference, so both have to outlive the case
    // table.
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    writeFile(victim, "keep");
    struct Case {
        const char* what;
        // Called inside the loop, so each folder comes into being just before its own case and a
        // failure there is reported under that case's trace.
        std::function<QString()> make;  // the lock folder
        platform::NamedLock::State expected;
        // An empty text is contained in any string, so the case that expects Held puts no demand
        // on errorString().
        const char* errorPart;
    };
    const Case cases[] = {
        {"another user's folder",
         [&] {
             const QString d = dir.filePath("foreign");
             QDir().mkpath(d);
             // Giving a folder to another user needs privileges that an ordinary account lacks;
             // without them this expectation fails and the folder stays the user's own. The mode
             // is set to 0700 afterwards, so the owner is the one thing left to object to.
             EXPECT_EQ(::chown(QFile::encodeName(d).constData(), 65534, 65534), 0);
             ::chmod(QFile::encodeName(d).constData(), 0700);
             return d;
         },
         platform::NamedLock::State::Failed, "belongs to user 65534"},
        {"a link in place of the folder",
         [&] {
             QDir().mkpath(dir.filePath("real"));
             // The link's target is a proper folder of the same user, so the refusal has to come
             // from looking at the link itself and not at what it leads to.
             QFile::link(dir.filePath("real"), dir.filePath("linked"));
             return dir.filePath("linked");
         },
         platform::NamedLock::State::Failed, "not a folder"},
        {"a lock file that is a link",
         [&] {
             const QString d = dir.filePath("own-with-link");
             QDir().mkpath(d);
             // The file name has to match the lock name used in the loop, or the lock would create
             // a new file beside the link and be granted.
             QFile::link(victim, d + "/PELMORA000.lock");
             return d;
         },
         platform::NamedLock::State::Failed, "cannot be opened"},
        {"an own folder open to everyone",
         [&] {
             const QString d = dir.filePath("open");
             QDir().mkpath(d);
             ::chmod(QFile::encodeName(d).constData(), 0777);
             return d;
         },
         platform::NamedLock::State::Held, ""},
    };
    nvtest::ScopedEnv lockDir("RENDO_LOCK_DIR", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = c.make();
        // Set before the lock object is made, so the folder applies whether it is looked up at
        // construction or at the first try.
        lockDir.Set(folder.toUtf8());
        platform::NamedLock lock(QStringLiteral("PELMORA000"));
        // tryAcquire() tells Failed from Held, a difference that the bool of tryLock() in the test
        // above cannot show.
        EXPECT_EQ(lock.tryAcquire(), c.expected);
        EXPECT_TRUE(lock.errorString().contains(QLatin1String(c.errorPart))) << lock.errorString().toStdString();
        struct stat st {};
        if (c.expected == platform::NamedLock::State::Held) {
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
            // The mask drops the file type bits that stat reports along with the permissions. The
            // folder was made with 0777, so 0700 here shows that taking the lock closed it to
            // others.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    // Opening the linked lock file for truncation or writing into it would have changed this text.
    EXPECT_EQ(readFile(victim), "keep");
    // The refusal has to come before anything is created in the other user's folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("foreign/PELMORA000.lock")));
    // Takes the override away, so that lockFolder() falls back to its default for the rest of the
    // test.
    lockDir.Set(std::nullopt);

    // Otherwise one private folder of the user, whatever the session's
    // runtime and temporary folders say.
    const QString expected = QStringLiteral("/tmp/rendo-locks-%1").arg(::geteuid());
    // Two different pairs and one with neither variable must give the same folder. Two programs of
    // one user started from different sessions would otherwise lock different files and both
    // believe they hold the lock. Both names of a pair are null together, so testing runtimeDir
    // covers tempDir.
    for (const auto& [runtimeDir, tempDir] : {std::pair<const char*, const char*>{"run1", "tmp1"}, {"run2", "tmp2"}, {nullptr, nullptr}}) {
        // These stay empty in the last round, which stands for a session without the two
        // variables.
        std::optional<QByteArray> runtimeValue, tempValue;
        if (runtimeDir) {
            QDir().mkpath(dir.filePath(runtimeDir));
            QDir().mkpath(dir.filePath(tempDir));
            runtimeValue = dir.filePath(runtimeDir).toUtf8();
            tempValue = dir.filePath(tempDir).toUtf8();
        }
        const nvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeValue);
        const nvtest::ScopedEnv tmp("TMPDIR", tempValue);
        EXPECT_EQ(platform::NamedLock::lockFolder(), expected) << (runtimeDir ? runtimeDir : "none");
    }
    struct stat st {};
    // No lock is taken in the default folder in this test, so asking for its name must be enough
    // for it to exist with mode 0700.
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Registry, ReadsTheStandInFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.ini");
    // Uses the layout of an exported registry file: full key names in brackets, CRLF line ends and
    // dword values in hexadecimal. The last value is malformed on purpose.
    writeFile(file, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\r\n"
                    "EnableLUA=dword:00000001\r\n"
                    "[HKEY_CURRENT_USER\\Software\\NORVAN\\FENMORZAIMU]\r\n"
                    "InstallDir=/opt/x\r\nBig=dword:ffffffff\r\nBad=dword:zz\r\n");
    nvtest::ScopedEnv registryFile("RENDO_REGISTRY_INI", file.toUtf8());
    EXPECT_EQ(platform::registry::filePath(), file);
    using platform::registry::readValue;
    // The root and the subkey are passed separately and joined for the lookup; a leading backslash
    // on the subkey does not matter.
    EXPECT_EQ(readValue("HKEY_LOCAL_MACHINE",
                        "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "EnableLUA"),
              QVariant(1));
    // Root, subkey and value name all differ in case from the file, and the subkey also has a
    // backslash at each end. Lookups ignore both.
    EXPECT_EQ(readValue("hkey_current_user", "\\software\\norvan\\fenmorzaimu\\", "installdir"),
              QVariant(QStringLiteral("/opt/x")));
    // A dword is handed out as a signed 32-bit integer, so ffffffff becomes -1 and not 4294967295.
    EXPECT_EQ(readValue("HKEY_CURRENT_USER", "Software\\NORVAN\\FENMORZAIMU", "Big"), QVariant(-1));
    // "zz" is no hexadecimal number, so the value comes back as its raw text with the prefix
    // instead of as 0 or as missing.
    EXPECT_EQ(readValue("HKEY_CURRENT_USER", "Software\\NORVAN\\FENMORZAIMU", "Bad"),
              QVariant(QStringLiteral("dword:zz")));
    // A missing value is an invalid QVariant, which a caller can tell from an empty text or a
    // zero.
    EXPECT_FALSE(readValue("HKEY_CURRENT_USER", "Software\\NORVAN\\FENMORZAIMU", "none").isValid());
    // The subkey exists under the other root, so the root has to take part in the match.
    EXPECT_FALSE(readValue("HKEY_LOCAL_MACHINE", "Software\\NORVAN\\FENMORZAIMU", "InstallDir").isValid());
    EXPECT_TRUE(platform::registry::keyExists("HKEY_CURRENT_USER", "Software\\Norvan\\FenmorZaimu"));

    // The file is switched in the middle of the test, so values read from the earlier file must
    // not be served from a cache once the path changes.
    registryFile.Set(dir.filePath("missing.ini").toUtf8());
    EXPECT_FALSE(readValue("HKEY_CURRENT_USER", "Software\\NORVAN\\FENMORZAIMU", "InstallDir").isValid());
    registryFile.Set(std::nullopt);
    EXPECT_EQ(platform::registry::filePath(), "/etc/rendo-wizard/registry.ini");
}

TEST(Process, ExitCodeOutputTimeoutAndMissingProgram)
{
    // The braces hold the program, its arguments, the working folder and the time limit in
    // milliseconds. An empty folder asks for no particular one.
    platform::ProcessResult r = platform::runProcess({"sh", {"-c", "echo out; echo err >&2; exit 3"}, {}, 10000});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.standardOutput, "out\n");
    EXPECT_EQ(r.standardError, "err\n");
    // The program started and ended in time, yet exit code 3 is enough to make it count as not
    // succeeded.
    EXPECT_FALSE(r.succeeded());

    QTemporaryDir dir;
    r = platform::runProcess({"sh", {"-c", "pwd"}, dir.path(), 10000});
    EXPECT_TRUE(r.succeeded());
    // The shell's output ends with a newline, hence trimmed(). The canonical path is compared
    // because the temporary folder may itself be reached through a link.
    EXPECT_EQ(QString::fromLocal8Bit(r.standardOutput).trimmed(), QDir(dir.path()).canonicalPath());

    // The limit of 200 ms ends a wait that would take 20 seconds. started stays true, so a caller
    // can tell a slow program from one that is missing.
    r = platform::runProcess({"sleep", {"20"}, {}, 200});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.succeeded());

    r = platform::runProcess({"/nonexistent/program", {}, {}, 2000});
    // Here the exit code says nothing, since no program ran; started and errorText carry the
    // result.
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.errorText.isEmpty());
}

TEST(FileOps, DangerousPaths)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("to-usr");
    ASSERT_TRUE(QFile::link("/usr/share", link));
    const QString linkToHome = dir.filePath("to-home");
    ASSERT_TRUE(QFile::link(QDir::homePath(), linkToHome));
    // ".." as often as the temporary folder lies below the root, wherever TMPDIR is.
    QString toRoot = "..";
    // The loop starts at 1 because toRoot already holds one step. For /tmp/abc there are two
    // slashes, so one more step is added and "../.." leads from the folder to the root.
    for (int i = 1; i < QDir::cleanPath(dir.path()).count(u'/'); ++i)
        toRoot += "/..";
    struct Case { QString path; bool dangerous; };
    // A system folder such as /usr is refused with everything listed below it, while /tmp, /home,
    // /var, /srv and the program folder are refused themselves but allow places beneath them.
    // Links are judged by where they lead, even when the last part does not exist yet, as in link
    // + "/new-file". The folder "a" in "a/../" is missing too, so ".." has to work without it. The
    // last row shows that a match must end at a slash: /usrlocal-lookalike merely begins like
    // /usr.
    const Case cases[] = {
        {"/", true}, {"//", true}, {"/usr", true}, {"/usr/share/doc", true}, {"/etc/", true},
        {"/lib64", true}, {"/libexec/a", true}, {"/proc/1", true}, {"/dev/shm/x", true}, {"/boot/efi", true},
        {"/tmp", true}, {"/home", true}, {"/var", true}, {"/srv", true},
        // Places where people keep data.
        {"/var/tmp/restore", false}, {"/srv/office/data", false}, {"/opt/app/data", false},
        {"/run/media/usb/backup", false}, {"/mnt/nas/office", false},
        {folders::program(), true}, {folders::program() + "/data", false},
        {dir.path() + "/" + toRoot, true},
        {QDir::homePath(), true}, {QDir::homePath() + "/", true}, {linkToHome, true},
        {link, true}, {link + "/new-file", true},
        {dir.filePath("a/../" + toRoot), true},
        {"", true},
        {dir.path(), false}, {dir.filePath("not/yet/there"), false},
        {QDir::homePath() + "/Documents", false}, {"/usrlocal-lookalike/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileops::isDangerousPath(c.path), c.dangerous) << c.path.toStdString();

    // A relative path is judged by the base given, never by the current folder.
    struct RelCase { QString path, base; bool dangerous; };
    // Without an absolute base a relative path cannot be placed, so it counts as dangerous.
    // Otherwise the joined path is judged: ".." from /usr/share gives /usr and is refused,
    // "../office" from /srv/x gives /srv/office and is allowed.
    const RelCase relative[] = {
        {"data", "", true}, {"data", "relative/base", true},
        {"data", dir.path(), false}, {toRoot, dir.path(), true}, {"..", "/usr/share", true},
        {"../office", "/srv/x", false},
    };
    for (const RelCase& c : relative)
        EXPECT_EQ(fileops::isDangerousPath(c.path, c.base), c.dangerous) << c.path.toStdString() << " @ " << c.base.toStdString();
    const QString cwd = QDir::currentPath();
    // From here "to-usr" would name the link made above if the current folder were consulted.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QString err;
    EXPECT_FALSE(fileops::removePath("to-usr", &err));  // a relative name, even inside a harmless folder
    // isSymLink() looks at the entry itself, so it shows that the link survived and not just that
    // its target exists.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The current folder is shared by the whole process and dir is deleted at the end of this
    // test, so later tests must not be left standing in it.
    QDir::setCurrent(cwd);
}

// Names read from a file or a peer stay inside the folder they are taken in.
TEST(FileOps, NamesStayInsideTheirFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("victim")));
    // Two links prepare opposite cases: "out" leads to a folder beside data, "in" to a folder
    // within it.
    ASSERT_TRUE(QFile::link(dir.filePath("victim"), folder + "/out"));
    ASSERT_TRUE(QFile::link(folder + "/sub", folder + "/in"));
    // pathInside() builds its answer on the canonical folder, so the expected texts have to start
    // from the same form.
    const QString root = QFileInfo(folder).canonicalFilePath();

    struct Case { QString name; bool plain; QString inside; };
    // The two answers are independent. "sub/a.fdb" is no plain name but stays inside, while "out"
    // is plain as text and still refused, because the link of that name leads elsewhere.
    // "in/a.fdb" is allowed and keeps the link's name in the result instead of the link's target.
    // A backslash is refused although Linux treats it as an ordinary character, and so is a zero
    // character, at which system calls would end the path.
    const Case cases[] = {
        {"a.fdb", true, root + "/a.fdb"},
        {"sub/a.fdb", false, root + "/sub/a.fdb"},
        {"in/a.fdb", false, root + "/in/a.fdb"},
        {"", false, ""},
        {".", false, ""},
        {"..", false, ""},
        {"../victim", false, ""},
        {"sub/../../victim", false, ""},
        {"/etc/passwd", false, ""},
        {"/", false, ""},
        {"sub//a", false, ""},
        {"a\\..\\b", false, ""},
        {QString("a") + QChar(0) + "b", false, ""},
        {"out", true, ""},
        {"out/file", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileops::isPlainEntryName(c.name), c.plain) << c.name.toStdString();
        QString err;
        EXPECT_EQ(fileops::pathInside(folder, c.name, &err), c.inside) << c.name.toStdString();
        // The error text and the returned path exclude each other: a refusal explains itself, and
        // a success leaves err empty.
        EXPECT_EQ(err.isEmpty(), !c.inside.isEmpty()) << c.name.toStdString();
    }
    // The folder has to be absolute as well; an empty or relative one gives no path even for a
    // harmless name.
    EXPECT_TRUE(fileops::pathInside(QString(), "a").isEmpty());
    EXPECT_TRUE(fileops::pathInside("relative/folder", "a").isEmpty());
}

TEST(FileOps, DeleteCopyMove)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    ASSERT_TRUE(QDir().mkpath(a + "/sub"));
    writeFile(a + "/sub/f.txt", "data");
    ASSERT_TRUE(QFile::link("/usr/share", a + "/link"));

    // The target is relative, so it is read from the folder that holds the link. The copy below
    // depends on that.
    ASSERT_TRUE(QFile::link("sub/f.txt", a + "/inner"));

    QString err;
    // Copy a tree; a link that stays inside is copied as a link, one that
    // leads out of the tree is left out and named.
    QStringList skipped;
    ASSERT_TRUE(fileops::copyPath(a, dir.filePath("b"), false, &err, &skipped)) << err.toStdString();
    EXPECT_EQ(readFile(dir.filePath("b/sub/f.txt")), "data");
    // symLinkTarget() returns an absolute path. The copied link has to lead to the file in b; a
    // link rewritten to the source tree would show a/sub/f.txt here.
    EXPECT_EQ(QFile::symLinkTarget(dir.filePath("b/inner")), dir.filePath("b/sub/f.txt"));
    EXPECT_FALSE(QFileInfo(dir.filePath("b/link")).isSymLink());
    // The entry left out is reported by its source path, and leaving it out does not make the copy
    // fail.
    EXPECT_EQ(skipped, QStringList{a + "/link"});
    // No overwrite unless asked.
    writeFile(dir.filePath("c.txt"), "new");
    // The text is checked after the refusal as well, since a copy that truncated the target before
    // failing would also return false.
    EXPECT_FALSE(fileops::copyPath(dir.filePath("c.txt"), dir.filePath("b/sub/f.txt"), false, &err));
    EXPECT_EQ(readFile(dir.filePath("b/sub/f.txt")), "data");
    EXPECT_TRUE(fileops::copyPath(dir.filePath("c.txt"), dir.filePath("b/sub/f.txt"), true, &err));
    EXPECT_EQ(readFile(dir.filePath("b/sub/f.txt")), "new");
    // A tree copied into itself would keep finding its own new entries, so this is refused.
    EXPECT_FALSE(fileops::copyPath(a, a + "/sub/inside", false, &err));
    // Permission to overwrite does not lift the protection of system folders or of the home
    // folder.
    EXPECT_FALSE(fileops::copyPath(dir.filePath("c.txt"), "/usr/local/c.txt", true, &err));
    EXPECT_FALSE(fileops::copyPath(dir.filePath("c.txt"), QDir::homePath(), true, &err));

    // Move a file over another, and a tree to a new name.
    writeFile(dir.filePath("d.txt"), "old");
    // The refused move must leave c.txt in place, because the next line moves it again with
    // overwriting allowed.
    EXPECT_FALSE(fileops::movePath(dir.filePath("c.txt"), dir.filePath("d.txt"), false, &err));
    EXPECT_TRUE(fileops::movePath(dir.filePath("c.txt"), dir.filePath("d.txt"), true, &err));
    EXPECT_EQ(readFile(dir.filePath("d.txt")), "new");
    EXPECT_FALSE(QFile::exists(dir.filePath("c.txt")));
    EXPECT_TRUE(fileops::movePath(dir.filePath("b"), dir.filePath("e"), false, &err));
    // "new" was copied over this file while the tree was still called b, so the move carried the
    // current content along.
    EXPECT_EQ(readFile(dir.filePath("e/sub/f.txt")), "new");
    EXPECT_FALSE(fileops::movePath(dir.filePath("e"), "/usr/local/e", false, &err));
    EXPECT_FALSE(fileops::movePath(dir.filePath("nothing"), dir.filePath("x"), false, &err));

    // Delete a tree without following the link inside it; refuse protected targets.
    EXPECT_TRUE(fileops::removePath(a, &err)) << err.toStdString();
    // The tree still held its link to /usr/share. Inside a tree the link is removed as an entry,
    // and the next check shows that its target was left alone.
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists("/usr/share"));
    // Cleared so that the text found below must come from the refusal that follows and not from an
    // earlier call.
    err.clear();
    ASSERT_TRUE(QFile::link("/usr/share", dir.filePath("e/link")));
    // Unlike a link met inside a tree, a link named directly is judged by its target and refused.
    EXPECT_FALSE(fileops::removePath(dir.filePath("e/link"), &err));  // resolves to /usr/share
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(fileops::removePath("/", &err));
    EXPECT_FALSE(fileops::removePath(QDir::homePath(), &err));
    EXPECT_TRUE(QDir(QDir::homePath()).exists());
    // Removing something that does not exist counts as a failure, so callers have to check first
    // if they do not mind.
    EXPECT_FALSE(fileops::removePath(dir.filePath("missing"), &err));
}

namespace {

// Whether this process holds `file` open through a descriptor a started
// program would inherit (one without close-on-exec).
bool inheritablyOpen(const QString& file)
{
    // Linux shows each open descriptor here as a link whose name is the number and whose target is
    // the open file.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // The kernel reports the resolved path, so file has to be passed in canonical form or
        // nothing will match.
        if (QFileInfo(fds.filePath(name)).symLinkTarget() != file)
            continue;
        const int flags = ::fcntl(name.toInt(), F_GETFD);
        // fcntl returns -1 for a descriptor that has been closed since the listing, and that must
        // not be read as a set of flags.
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            return true;
    }
    return false;
}

} // namespace

// The engine opens the data set's file without close-on-exec: a program
// started while it is open, waited for or detached, holds no descriptor of it.
TEST(Process, AStartedProgramHoldsNoDescriptorOfAnOpenDataSet)
{
    nvtest::TempDatabase data(nvtest::DataSetVariant::Standard, QString(), nvtest::PageWrites::Cached);
    const QString file = QFileInfo(data.Path()).canonicalFilePath();
    // Makes sure the test can prove something: if no inheritable descriptor were open, the
    // children would have nothing to inherit and the checks below would pass without meaning.
    ASSERT_TRUE(inheritablyOpen(file)) << "the engine holds the data set open";
    // The started shell lists its own descriptors' targets (the listing's
    // own descriptor is gone by the time it is read).
    const QString list = QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; done; true");

    // In the script $$ is the shell's own process number, and the closing "true" gives exit code 0
    // even if the last readlink found its descriptor already gone.
    const platform::ProcessResult r = platform::runProcess({QStringLiteral("sh"), {QStringLiteral("-c"), list}, {}, 10000});
    ASSERT_TRUE(r.succeeded()) << r.errorText.toStdString() << r.standardError.toStdString();
    const QString seen = QString::fromLocal8Bit(r.standardOutput);
    // An empty listing would also not contain the file, so the listing must be shown to have
    // worked first.
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.contains(file)) << seen.toStdString();

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("fds"));
    // The path of the result arrives as $0. The list is written to a ".part" file and then
    // renamed, so the result name appears once the content is complete and the wait below cannot
    // read half of it.
    ASSERT_TRUE(platform::startDetachedProcess(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("{ ") + list + QStringLiteral("; } > \"$0.part\" && mv \"$0.part\" \"$0\""), out}));
    // A detached program has no handle to wait on, so the appearance of its output file serves as
    // the signal.
    ASSERT_TRUE(nvtest::waitUntil([&out] { return QFile::exists(out); }));
    const QString detached = QString::fromLocal8Bit(readFile(out));
    EXPECT_FALSE(detached.isEmpty());
    EXPECT_FALSE(detached.contains(file)) << detached.toStdString();
    // A program that cannot be started is said so.
    EXPECT_FALSE(platform::startDetachedProcess(QStringLiteral("/nonexistent/program"), {}));
    // This path exists but is not a program, so the failure arises when the system tries to run it
    // and still has to reach the caller.
    EXPECT_FALSE(platform::startDetachedProcess(data.Path(), {}));
}
