// The converter run with a stand-in program: the command lines it gets, what
// each exit code does, and the clean-up when the conversion does not finish.

#include "datasets/commands/z5DataConvert.h"

#include "common/z5AppInfo.h"
#include "MessageRecorder.h"

#include "ui/xBackgroundWork.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The caption and the line of the progress window on the screen (empty when none).
std::pair<QString, QString> progressWindow()
{
    std::pair<QString, QString> shown;
    // Widgets may be touched only on the interface thread, while the import callback that calls
    // this helper runs on another. The lambda fills a local by reference, so the helper depends on
    // the call having finished before it returns.
    fnRunOnUiThread([&shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Hidden forms are skipped. If several were visible, the last one in the list would
            // win.
            if (w->objectName() != QLatin1String("xProgressForm") || !w->isVisible())
                continue;
            const auto* l = w->findChild<QLabel*>(QStringLiteral("InfoLabel"));
            shown = {w->windowTitle(), l ? l->text() : QString()};
        }
    });
    return shown;
}

// Fixture that points the program's global settings at a temporary folder and replaces the
// converter with a shell script. The script and the test talk through two files there: "codes"
// holds the exit codes still to be used, "args" collects the command lines.
class DataConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef.ROOT = root.path();
        SystemDef.USER = root.filePath(QStringLiteral("user"));
        // Only the folder is made here. The converter itself appears when a test calls
        // installConverter, so a test can first see it missing.
        QDir().mkpath(root.filePath(QStringLiteral("bin_convert")));
        ConvertFb15OpCode = 0;
        ConvertFb15AppType = -1;
        registryIni = root.filePath(QStringLiteral("registry.ini"));
        qputenv("RENDO_REGISTRY_INI", registryIni.toUtf8());
        AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\NORVAN");
        AppInfo.RegKey = QStringLiteral("FENMORZAIMU");
        writeRegistry(QStringLiteral("24.3.0"));
    }
    void writeRegistry(const QString& version)
    {
        QFile reg(registryIni);
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        // The key is ComRegKey and RegKey from SetUp with 160 appended. Opening for writing
        // truncates, so each call replaces the version registered before.
        reg.write(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU160]\r\nVersion=%1\r\n").arg(version).toUtf8());
    }
    void TearDown() override
    {
        // The variable belongs to the process, so it would otherwise name a deleted file in later
        // tests.
        qunsetenv("RENDO_REGISTRY_INI");
        SystemDef = TSystemDef{};
        ConvertFb15OpCode = 0;
        ConvertFb15AppType = -1;
    }
    // A stand-in converter: appends its arguments (one run a line) and exits
    // with the codes given, one per run.
    void installConverter(const QList<int>& codes)
    {
        QFile codesFile(root.filePath(QStringLiteral("codes")));
        ASSERT_TRUE(codesFile.open(QIODevice::WriteOnly));
        for (int c : codes)
            codesFile.write(QByteArray::number(c) + "\n");
        codesFile.close();
        QFile f(fnConverterProgram());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each argument is written followed by a bar, each run ends with a newline, and the first
        // code is taken off the list. With codes {1, 2} the first run exits with 1 and the second
        // with 2; "-no" "12" is logged as "-no|12|".
        f.write(QStringLiteral("#!/bin/sh\n"
                               "printf '%s|' \"$@\" >> '%1'\n"
                               "echo >> '%1'\n"
                               "code=$(head -n1 '%2')\n"
                               "sed -i 1d '%2'\n"
                               "exit $code\n")
                    .arg(root.filePath(QStringLiteral("args")), root.filePath(QStringLiteral("codes")))
                    .toUtf8());
        // Closing writes out the buffer, and Linux refuses to execute a file still open for
        // writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList runs()
    {
        QFile f(root.filePath(QStringLiteral("args")));
        // No file means that the converter has not run since the log was last removed.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    TDataCmdTarget row(const QString& folder)
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = 12;
        t.Entry.Data.DataPath = folder;
        t.Folder = folder;
        return t;
    }

    QTemporaryDir root;
    QString registryIni;
    MessageRecorder messages;
};

} // namespace

TEST_F(DataConvert, ExitCodesAndCommandLines)
{
    enum Import { Refused, Done, Throws };
    struct Case {
        QList<int> codes;
        Import import;
        int result;
        int converterRuns;
        // Null means that no message may appear at all.
        const char* message;
        bool folderWasThere = false;  // the empty row's folder, holding a backup the user saved there
    };
    // A first exit code of 1 leads on to the import, and only a successful import to the second
    // run. Code 9 is a failure that is told, 3 ends without a word, and a second run ending in 2
    // fails with its own message although the import succeeded.
    const Case cases[] = {
        {{1, 1}, Done, 1, 2, "データ移行をおこないました。"},
        {{9}, Done, 0, 1, "データ移行が失敗しました。"},
        {{3}, Done, 0, 1, nullptr},
        {{1}, Refused, 0, 1, "データ移行が失敗しました。"},
        {{1}, Throws, 0, 1, "データ移行が失敗しました。"},
        {{1, 2}, Done, 0, 2, "データ移行（データリスト更新）が失敗しました。"},
        {{9}, Done, 0, 1, "データ移行が失敗しました。", true},
        {{3}, Refused, 0, 1, nullptr, true},
    };
    for (const Case& c : cases) {
        // The script appends, so the previous case's lines would be counted again.
        QFile::remove(root.filePath(QStringLiteral("args")));
        installConverter(c.codes);
        messages.clear();
        const QString folder = root.filePath(QStringLiteral("DATA/0012"));
        QDir(folder).removeRecursively();
        if (c.folderWasThere) {
            QDir().mkpath(folder);
            QFile saved(QDir(folder).filePath(QStringLiteral("fmacc2.fbk")));
            ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
            saved.write("a backup the user saved here");
        }
        TDataCmdTarget t = row(folder);
        TDataConvertCmd cmd;
        cmd.WindowHandle = 4711;
        cmd.ConvertOldDataSet = [&](const TConvertFb30Rec& rec, const TConvertTextSink&) {
            EXPECT_EQ(rec.SelDataNo, 12);
            EXPECT_EQ(rec.Fb15InfoFile, SystemDef.USER + QStringLiteral("/convert_fb15/convert_info.txt"));
            // Execute has to turn the exception into the same result and message as a refusal.
            if (c.import == Throws)
                throw std::runtime_error("the engine failed");
            if (c.import == Refused)
                return false;
            // The import brings the data set and reads the old-format values.
            QFile(QDir(folder).filePath(DataFileName)).open(QIODevice::WriteOnly);
            // These values must reappear in the second command line. An application type of 0 is a
            // real value there; -1 stands for none.
            ConvertFb15OpCode = 3;
            ConvertFb15AppType = 0;
            return true;
        };
        EXPECT_EQ(cmd.Execute(t), c.result);
        EXPECT_FALSE(cmd.Busy());
        const QStringList r = runs();
        // Stops here on a wrong count, since the lines below index into the list.
        ASSERT_EQ(r.size(), c.converterRuns);
        EXPECT_EQ(r[0], QStringLiteral("-dummy|-kaikeidb|-handle|4711|-no|12|-path|%1|-apptype|0|-fb15_path|%2|")
                            .arg(folder, SystemDef.USER + QStringLiteral("/convert_fb15")));
        if (c.converterRuns == 2) {
            EXPECT_EQ(r[1], QStringLiteral("-dummy|-finalize|-handle|4711|-apptype|0|-fb15_opcode|3|-fb15_apptype|0|"));
        }
        if (c.message) {
            EXPECT_EQ(messages.last().Text, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(messages.count(), 0);
        }
        // Nothing half-made stays: a failed conversion removes the folder it
        // made, and leaves a folder that was there as it was.
        if (c.folderWasThere) {
            // Hidden entries are listed too, so a leftover dot file would also fail the check.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("fmacc2.fbk")});
        } else {
            // In the case {1, 2} the import has already put its file there, yet the folder must go
            // because the second run failed.
            EXPECT_EQ(QFileInfo(folder).isDir(), c.result == 1);
        }
        // The import stub changed these globals, and the next case must start without them.
        ConvertFb15OpCode = 0;
        ConvertFb15AppType = -1;
    }
}

TEST_F(DataConvert, MissingConverterOrOldGenerationIsSaidAndNothingMade)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0012"));
    TDataCmdTarget t = row(folder);
    TDataConvertCmd cmd;
    EXPECT_EQ(cmd.Execute(t), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("「データ移行」に必要なファイルが見つかりません。"));
    // With the converter in place, the refusals below can come only from the registry.
    installConverter({1, 1});
    // The old generation absent or registered as "0": refused alike.
    for (const QString& version : {QStringLiteral("0"), QStringLiteral("-")}) {
        if (version == QStringLiteral("-"))
            QFile::remove(registryIni);
        else
            writeRegistry(version);
        EXPECT_EQ(cmd.Execute(t), 0);
        EXPECT_EQ(messages.last().Text,
                  QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(runs().isEmpty());
    // A later run after an import passes the kept old-format values.
    ConvertFb15OpCode = 5;
    TConvertFb30Rec rec;
    EXPECT_TRUE(fnConverterArgs(false, rec, 1).contains(QStringLiteral("-fb15_opcode")));
    EXPECT_FALSE(fnConverterArgs(false, rec, 1).contains(QStringLiteral("-fb15_apptype")));
}

// The import runs off the interface thread under the window "データ移行",
// which starts with "準備中…" and then shows the import's own lines.
TEST_F(DataConvert, ImportShowsItsProgressLines)
{
    installConverter({1, 1});
    const QString folder = root.filePath(QStringLiteral("DATA/0012"));
    TDataCmdTarget t = row(folder);
    TDataConvertCmd cmd;
    bool offUiThread = false;
    std::pair<QString, QString> atStart, afterLine;
    cmd.ConvertOldDataSet = [&](const TConvertFb30Rec&, const TConvertTextSink& text) {
        offUiThread = QThread::currentThread() != qApp->thread();
        // This waits for the interface thread, so Execute must keep that thread handling calls
        // during the import or the test would hang.
        atStart = progressWindow();
        if (text)
            text(QStringLiteral("データベースの作成中…"));
        // Read straight after the sink returns: the new line must be on the window by then.
        afterLine = progressWindow();
        QFile(QDir(folder).filePath(DataFileName)).open(QIODevice::WriteOnly);
        return true;
    };
    EXPECT_EQ(cmd.Execute(t), 1);
    EXPECT_TRUE(offUiThread);
    EXPECT_EQ(atStart, std::make_pair(QStringLiteral("データ移行"), QStringLiteral("準備中…")));
    EXPECT_EQ(afterLine, std::make_pair(QStringLiteral("データ移行"), QStringLiteral("データベースの作成中…")));
    EXPECT_EQ(messages.last().Text, QStringLiteral("データ移行をおこないました。"));
}
