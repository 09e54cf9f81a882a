// The data conversion of a client of a database server, pressed in the
// selection dialog: the row's folder lives on the server, which this computer
// cannot see. The converter is a stand-in program that notes where the folder
// is while it runs; the import is a stand-in that places the data set.

#include "datasets/commands/z5DataConvert.h"
#include "datasets/commands/z5DataSentakuCommands.h"

#include "CommandsFixture.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/selection/z5DataSentaku.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Fixture around two paths for one folder. farFolder() is the path written in the catalogue row,
// and serverFolder() is where the same folder lies on disk for the test to look at. Code that took
// the catalogue's path for a local one would leave something under farSideDir(), which the tests
// expect to stay empty.
class ConvertOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPort = FbPort;
        {
            TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
            office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(2,1,:P)"), {{QStringLiteral("P"), farFolder()}});
            // Disconnected before the copy below, so that the copied catalogue file holds the
            // inserted row and is not in use.
            office.Disconnect();
            ASSERT_TRUE(QFile::copy(office.Path(), srv.dataDir() + QLatin1Char('/') + DataDefFileName));
        }
        AppKind = 0;
        cmdtest::serverOperator(srv);
        SystemDef.IBPATHDEF = srv.farSideDir();
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.ROOT = root.filePath(QStringLiteral("program"));
        SystemDef.USER = root.filePath(QStringLiteral("user"));
        SystemDef.INI = root.filePath(QStringLiteral("ini"));
        DataFileName = QStringLiteral("fmacc2.fdb");

        // The old generation is installed on this computer.
        QFile reg(root.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU160]\r\nVersion=24.3.0\r\n");
        reg.close();
        // The variable belongs to the whole process, so TearDown unsets it again for the tests
        // that follow.
        qputenv("RENDO_REGISTRY_INI", root.filePath(QStringLiteral("registry.ini")).toUtf8());
        AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\NORVAN");
        AppInfo.RegKey = QStringLiteral("FENMORZAIMU");
    }
    void TearDown() override
    {
        // The box goes before the data module, the reverse of the order in which pressConvert()
        // makes them.
        box.reset();
        dm.reset();
        cmdtest::resetSelectionHooks();
        qunsetenv("RENDO_REGISTRY_INI");
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }
    // The row's folder as the server names it, and where it lies for the test.
    QString farFolder() const { return srv.farSideDir() + QStringLiteral("/DATA/0002"); }
    QString serverFolder() const { return srv.dataDir() + QStringLiteral("/DATA/0002"); }

    // The converter exits with `first`, then 1; each run notes where the
    // row's folder is to be seen: on the server, on this computer.
    void installConverter(int first)
    {
        const QString program = fnConverterProgram();
        QDir().mkpath(QFileInfo(program).path());
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each run appends one line to the log. With the folder on the server alone the line is
        // "server ", and with it in both places "server here ". A call with -finalize exits with 1
        // whatever `first` is. The four-argument arg() fills all places in one pass, so a percent
        // sign inside a path is not taken for a place of its own.
        f.write(QStringLiteral("#!/bin/sh\n"
                               "where=''\n"
                               "[ -d '%1' ] && where=\"${where}server \"\n"
                               "[ -d '%2' ] && where=\"${where}here \"\n"
                               "echo \"$where\" >> '%3'\n"
                               "case \"$*\" in *-finalize*) exit 1;; esac\n"
                               "exit %4\n")
                    .arg(serverFolder(), farFolder(), log(), QString::number(first))
                    .toUtf8());
        f.close();
        // Made executable only after the close, because Linux refuses to run a program that is
        // still open for writing.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString log() const { return root.filePath(QStringLiteral("converter.log")); }
    // The converter's notes, one entry per run in the order of the runs, without the trailing
    // space the script leaves. The list is empty when the converter never ran.
    QStringList seen() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& l : lines)
            l = l.trimmed();
        return lines;
    }

    // Opens the dialog on the catalogue's single row and presses the conversion button. A failed
    // ASSERT here leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void pressConvert()
    {
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ASSERT_EQ(box->cxGridView1->rowCount(), 1);
        box->FocusRow(0);
        box->cxGrid1->setFocus();
        // Called after the row has the focus and before the button is looked at, because a click()
        // on a disabled button does nothing.
        box->SetFuncKeys();
        ASSERT_TRUE(box->btnDataConvert->isEnabled());
        // The tests read the messages, the log and the folders as soon as this click returns.
        box->btnDataConvert->click();
    }
    // Reads the row's DATALOCK through the server with the server's own parameters, not through
    // the dialog's data module.
    int rowLock()
    {
        return cmdtest::firstText(srv.remoteName(DataDefFileName), QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2 AND GROUPID=1"),
                                  srv.params())
            .toInt();
    }

    // Declared first and so destroyed last, after the dialog and the data module that work on it.
    testsupport::FbServer srv{testsupport::FbServer::FarSide{}};
    QTemporaryDir root;
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
    int savedPort = 0;
};

} // namespace

// The folder is made on the server, never here; a conversion that fails
// removes it there and leaves nothing on this computer.
TEST_F(ConvertOnServer, AFailedConversionMakesAndRemovesTheFolderOnTheServer)
{
    // An exit of 9 fails the conversion at the converter, while 1 lets it go on to the import.
    // `imported` is true in the first case, so the failure expected there cannot come from the
    // import's answer.
    struct Case {
        const char* what;
        int first;
        bool imported;
    };
    for (const Case& c : {Case{"converter fails", 9, true}, Case{"import fails", 1, false}}) {
        SCOPED_TRACE(c.what);
        // The script appends, so without this the second case would read the first case's line at
        // seen().value(0).
        QFile::remove(log());
        messages.clear();
        installConverter(c.first);
        bool serverFolderWhileImport = false;
        pcInstallDataSentakuCommands([&](const TConvertFb30Rec& rec, const TConvertTextSink&) {
            EXPECT_EQ(rec.SelDataPath, farFolder());
            serverFolderWhileImport = QFileInfo(serverFolder()).isDir();
            return c.imported;
        });
        ASSERT_NO_FATAL_FAILURE(pressConvert());
        EXPECT_EQ(messages.last().Text, QStringLiteral("データ移行が失敗しました。"));
        EXPECT_EQ(seen().value(0), QStringLiteral("server"));
        // Only the case that gets past the converter is sure to reach the import, so the flag is
        // checked for that one alone.
        if (c.first == 1) {
            EXPECT_TRUE(serverFolderWhileImport);
        }
        EXPECT_FALSE(QFileInfo::exists(serverFolder()));
        EXPECT_TRUE(QDir(srv.farSideDir()).isEmpty()) << "something was made on this computer";
        EXPECT_EQ(rowLock(), 0);
        // Both are closed before the next round, since pressConvert() replaces the data module
        // first and an old box would otherwise outlive the one it was opened with.
        box.reset();
        dm.reset();
    }
}

// A conversion that finishes leaves the data set in the server's folder.
TEST_F(ConvertOnServer, AFinishedConversionKeepsTheServersFolder)
{
    installConverter(1);
    // Puts a prepared data set where the server keeps the row's folder and reports success, as a
    // finished import would.
    pcInstallDataSentakuCommands([&](const TConvertFb30Rec&, const TConvertTextSink&) {
        nvtest::CopyPreparedDataSet(QDir(serverFolder()).filePath(DataFileName),
                                    {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='移行商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                                    "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")});
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(pressConvert());
    // Searched among all messages, so that the test does not depend on this one being the last.
    EXPECT_TRUE(std::any_of(messages.messages().begin(), messages.messages().end(),
                            [](const auto& m) { return m.Text == QStringLiteral("データ移行をおこないました。"); }))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    // Two entries for two runs, the conversion and the one after it. Each saw the folder on the
    // server only; a local folder would have turned an entry into "server here".
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("server"), QStringLiteral("server")}));
    EXPECT_TRUE(QFileInfo::exists(QDir(serverFolder()).filePath(DataFileName)));
    EXPECT_TRUE(QDir(srv.farSideDir()).isEmpty()) << "something was made on this computer";
    EXPECT_EQ(rowLock(), 0);
}
