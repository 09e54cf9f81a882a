// A data folder left with a stale working mark is put right at the next look
// at it. What it holds (the information file's work list, a stopped paste's
// aside folder and its names file) names what goes; a name that is not one
// entry of the folder itself is refused and logged, and nothing outside the
// folder is touched. A stopped road's own leftovers still go.

#include "datasets/core/DataMarks.h"
#include "datasets/core/uAccClasses.h"

#include "common/uAccFunction.h"
#include "platform/ini/IniFile.h"
#include "ScopedRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The warnings the repair logs, collected while a test runs.
QStringList* g_warnings = nullptr;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_warnings && type == QtWarningMsg)
        *g_warnings << text;
    if (g_previous)
        g_previous(type, context, text);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StaleMarkNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("data/0001"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QDir().mkpath(SystemDef.APPTEMP);
        // Beside the data folder: a file, and a folder with a sub-folder.
        victimFile = root.filePath(QStringLiteral("data/victim.txt"));
        victimDir = root.filePath(QStringLiteral("data/victims"));
        writeFile(victimFile, "beside the folder");
        writeFile(victimDir + QStringLiteral("/sub/keep.txt"), "in a sub-folder beside it");
        g_warnings = &warnings;
        g_previous = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(g_previous);
        g_warnings = nullptr;
        fnReleaseDataMark(folder);
    }

    // The folder as a road stopped in it leaves it: its working state
    // written, its mark's lock file left with nobody holding it.
    void leaveStaleMark(TNvDataStatus status, const std::function<void(platform::IniFile&)>& extra = {})
    {
        info.WriteIniFileDataStatus(folder, status);
        if (extra) {
            platform::IniFile ini = fnDataInfoIniFile(folder);
            extra(ini);
            ini.UpdateFile();
        }
        fnReleaseDataMark(folder, true);
        ASSERT_EQ(fnDataMarkHolder(folder), TDataMarkHolder::Gone);
    }

    // The look the program makes at a data set.
    TNvDataStatus look()
    {
        TDataInfomationRec rec;
        info.ReadIniFile(folder, rec);
        return rec.Status;
    }

    void expectVictimsKept()
    {
        EXPECT_EQ(readFile(victimFile), QByteArray("beside the folder"));
        EXPECT_EQ(readFile(victimDir + QStringLiteral("/sub/keep.txt")), QByteArray("in a sub-folder beside it"));
    }

    bool refusalLogged() const { return !warnings.filter(QStringLiteral("refused")).isEmpty(); }

    QTemporaryDir root;
    nvtest::ScopedRestore<TNvAppType> appType{AppType, nvatSA};
    nvtest::ScopedRestore<QString> appTemp{SystemDef.APPTEMP, root.filePath(QStringLiteral("apptemp"))};
    TDataInfomation info;
    QString folder, victimFile, victimDir;
    QStringList warnings;
};

// The work list of the information file names only entries of the folder:
// a path leading out of it, an absolute one, or one through a link out is
// refused and logged; the mark is put right all the same.
TEST_F(StaleMarkNames, TheWorkListRemovesNothingOutsideTheFolder)
{
    ASSERT_TRUE(QFile::link(victimDir, QDir(folder).filePath(QStringLiteral("out"))));
    const QStringList named = {QStringLiteral("../victim.txt"), victimFile, QStringLiteral("out/sub/keep.txt"),
                               QStringLiteral("../victims/sub/keep.txt")};
    for (const QString& name : named) {
        SCOPED_TRACE(name.toStdString());
        warnings.clear();
        leaveStaleMark(nvdsBack, [&](platform::IniFile& ini) {
            ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("WORK"), name);
        });
        EXPECT_EQ(look(), nvdsNone);
        expectVictimsKept();
        EXPECT_TRUE(refusalLogged()) << warnings.join(u'\n').toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("out"))).isSymLink());
}

// A stopped save's and restore's own work files still go: one in the folder
// noted there by its name, one outside it noted in the program's work folder.
TEST_F(StaleMarkNames, AStoppedRoadsOwnWorkFilesStillGo)
{
    const QString inside = QDir(folder).filePath(QStringLiteral("fmacc2.fbk.part"));
    const QString outside = root.filePath(QStringLiteral("backups/fmacc2.fbk.part"));
    writeFile(outside, "half a backup");
    info.WriteIniFileDataStatus(folder, nvdsBack);
    fnNoteDataMarkWork(folder, inside);
    fnNoteDataMarkWork(folder, outside);
    writeFile(inside, "half a copy");
    fnReleaseDataMark(folder, true);
    // The information file names no path outside the folder.
    EXPECT_EQ(info.ReadIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("WORK")), QStringLiteral("fmacc2.fbk.part"));

    EXPECT_EQ(look(), nvdsNone);
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("backups"))));
    expectVictimsKept();

    // A road that ends as it should leaves no note behind: a later stale
    // mark removes nothing it noted.
    writeFile(outside, "the finished backup's neighbour");
    info.WriteIniFileDataStatus(folder, nvdsBack);
    fnNoteDataMarkWork(folder, outside);
    info.WriteIniFileDataStatus(folder, nvdsNone);
    leaveStaleMark(nvdsBack);
    EXPECT_EQ(look(), nvdsNone);
    EXPECT_TRUE(QFileInfo::exists(outside));

    // Earlier builds noted a work file in the folder by its full path: it
    // still goes, and a full path beside the folder still does not.
    writeFile(inside, "an earlier build's half copy");
    leaveStaleMark(nvdsBack, [&](platform::IniFile& ini) {
        ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("WORK"), inside + QStringLiteral("|") + victimFile);
    });
    EXPECT_EQ(look(), nvdsNone);
    EXPECT_FALSE(QFileInfo::exists(inside));
    expectVictimsKept();
}

// A stopped paste's leftovers name what it brought in: a name of its names
// file that is not one entry of the folder, and an aside folder that is a
// link, touch nothing outside the folder.
TEST_F(StaleMarkNames, APastesLeftoversRemoveNothingOutsideTheFolder)
{
    const QString aside = QDir(folder).filePath(PasteAsidePrefix + QStringLiteral("0000"));
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"names leading out", [&] {
             writeFile(aside + u'/' + PasteNewNamesFile,
                       (QStringList{QStringLiteral("../victim.txt"), QStringLiteral("../victims"), victimDir,
                                    QStringLiteral("a/../../victims")}
                            .join(u'\n')
                        + u'\n')
                           .toUtf8());
         }},
        {"a name through a link out", [&] {
             ASSERT_TRUE(QFile::link(victimDir, QDir(folder).filePath(QStringLiteral("out"))));
             writeFile(aside + u'/' + PasteNewNamesFile, "out/sub\nout\n");
         }},
        {"an aside folder that is a link out", [&] {
             ASSERT_TRUE(QFile::link(victimDir, aside));
             writeFile(victimDir + u'/' + PasteNewNamesFile, "../victim.txt\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        leaveStaleMark(nvdsPaste);
        c.plant();
        EXPECT_EQ(look(), nvdsNone);
        expectVictimsKept();
        EXPECT_TRUE(refusalLogged()) << warnings.join(u'\n').toStdString();
        // What the folder held of the paste is gone, links as links.
        EXPECT_EQ(QDir(folder).entryList({PasteEntryPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System),
                  QStringList());
        QFile::remove(QDir(folder).filePath(QStringLiteral("out")));
        QFile::remove(victimDir + u'/' + PasteNewNamesFile);
    }
}

// A paste that really stopped half-way is undone: the entry it brought new
// goes (a folder with its content too), the entry it moved aside comes back.
TEST_F(StaleMarkNames, APasteStoppedHalfWayIsStillUndone)
{
    writeFile(QDir(folder).filePath(QStringLiteral("memo.txt")), "the copy's memo");
    writeFile(QDir(folder).filePath(QStringLiteral("brought/sub/new.txt")), "brought by the copy");
    const QString aside = QDir(folder).filePath(PasteAsidePrefix + QStringLiteral("1111"));
    writeFile(aside + QStringLiteral("/memo.txt"), "the old memo");
    writeFile(aside + u'/' + PasteNewNamesFile, "brought\n");
    writeFile(QDir(folder).filePath(PasteEntryPrefix + QStringLiteral("1111/fmacc2.fdb")), "staged");
    leaveStaleMark(nvdsPaste);

    EXPECT_EQ(look(), nvdsNone);
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("memo.txt"))), QByteArray("the old memo"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("brought"))));
    EXPECT_EQ(QDir(folder).entryList({PasteEntryPrefix + u'*'}, QDir::AllEntries | QDir::Hidden), QStringList());
    expectVictimsKept();
    EXPECT_FALSE(refusalLogged()) << warnings.join(u'\n').toStdString();
}

} // namespace
