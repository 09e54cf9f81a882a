// The details dialog's rebuild as a client of a Firebird server over TCP:
// the rebuild of a share's copy (the work-folder mode), whose copies the
// server makes, and what a rebuild, a restore or a paste killed on a client
// leaves for the others who open its row. Every road that replaces a data
// set, run by another database user than its owner, and the owner without
// the right to create databases.

#include "datasets/commands/z5DataCommands.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5DataTakeOut.h"
#include "datasets/core/DataMarks.h"

#include "CommandsFixture.h"
#include "common/uAccDbLink.h"
#include "communication/z5DataTusin.h"
#include "datasets/core/DataPath.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "maintenance/dbupdate/z5DbUpdate.h"
#include "datasets/selection/z5DataSentaku.h"
#include "CrashHarness.h"
#include "database/DataModule.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "datasets/uAccBackupRestore.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "ui/xPlButton.h"
#include "WaitUntil.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/DbCreate.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <functional>
#include <memory>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString kRebuilt = QStringLiteral("データの再構築は適正に行われました。");

class RebuildOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPort = FbPort;
        if (nvtest::isCrashChild())
            return;
        server = std::make_unique<testsupport::FbServer>();
        folder = server->dataDir() + QStringLiteral("/DATA/0001");
        {
            TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
            office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                       "VALUES(1,1,:P,'佐藤商店','佐藤商店',2,1,1,17)"),
                        {{QStringLiteral("P"), folder}});
            office.Disconnect();
            ASSERT_TRUE(QFile::copy(office.Path(), server->dataDir() + QLatin1Char('/') + DataDefFileName));
            TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
            ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=1, DATATYPE=2, CODETYPE=1, "
                                   "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"));
            for (int i = 0; i < 20; ++i)
                ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("%1").arg(2000 + i)},
                                                        {QStringLiteral("KNAME"), QStringLiteral("科目%1").arg(i)}});
            ds.Disconnect();
            QDir().mkpath(folder);
            ASSERT_TRUE(QFile::copy(ds.Path(), QDir(folder).filePath(DataFileName)));
        }
        cmdtest::serverOperator(*server);
        SystemDef.OPCODE = 10007;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
        SystemDef.SERVER_TEMP = server->dataDir() + QStringLiteral("/temp");
        remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    void TearDown() override
    {
        dm.reset();
        server.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }
    QString accounts() const
    {
        return cmdtest::firstText(remote, QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)"),
                                  server->params());
    }
    // The office's save of the data set, beside it on the server.
    void saveBeside() const
    {
        TBackupRestoreThread save;
        save.ProcType = 0;
        save.ToolType = nvttIBComp;
        save.ServerName = SystemDef.SERVERNAME;
        save.DataBaseName = QDir(folder).filePath(DataFileName);
        save.FileName = QDir(folder).filePath(DataBackupFileName);
        save.Execute();
        ASSERT_TRUE(save.Result()) << save.ErrInfomation().ErrMessage1.toStdString();
    }
    // What a crash child needs to be a client of this server (CrashPlan::args).
    QMap<QString, QString> childArgs() const
    {
        return {{QStringLiteral("PORT"), QString::number(server->port())},
                {QStringLiteral("PASSWORD"), server->password()},
                {QStringLiteral("ROOT"), server->dataDir()},
                {QStringLiteral("DIR"), folder},
                {QStringLiteral("APPTEMP"), SystemDef.APPTEMP},
                {QStringLiteral("SERVER_TEMP"), SystemDef.SERVER_TEMP}};
    }
    // The crash child: operator 7 of the office, a client of the parent's
    // server with the parent's work folders.
    static void operatorSevenInTheChild()
    {
        cmdtest::connectToParentsServer();
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("APPTEMP"));
        SystemDef.SERVER_TEMP = nvtest::crashArg(QStringLiteral("SERVER_TEMP"));
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
    }
    // Files a run leaves beside the data set or in the work folder.
    QStringList leftovers() const
    {
        QStringList out = QDir(SystemDef.APPTEMP).entryList(QDir::Files);
        // The hold's mark beside the data set stays for the next hold.
        const QString mark = DataFileName + QStringLiteral(".nvmark");
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (f != DataFileName && f != DataIniFileName && f != mark)
                out << f;
        return out;
    }

    QTemporaryDir root;
    std::unique_ptr<testsupport::FbServer> server;
    std::unique_ptr<TDM> dm;
    QString folder;
    QString remote;
    int savedPort = 0;
};

} // namespace

// The rebuild of a share's copy goes through a copy that the server's file
// routine makes: on a client it lies beside the data set on the server (the
// routine cannot write into this computer's work folder), is rebuilt there
// and put in place, and nothing of it is left.
TEST_F(RebuildOnServer, AShareCopysRebuildOnAClientWorks)
{
    const QString before = accounts();
    ASSERT_FALSE(before.isEmpty());
    MessageRecorder messages;
    cmdtest::DetailsOfRow of(folder, QStringLiteral("佐藤商店"), 1);
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        messages.clear();
        messages.answer(mrOk);
        details.F7Click();
        ASSERT_GE(messages.count(), 2);
        EXPECT_EQ(messages.last().Text, kRebuilt);
        EXPECT_TRUE(details.SaikotikuZumi);
        EXPECT_EQ(accounts(), before);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// The data set moved to a long folder (Japanese names, about 140 and 200
// bytes) is rebuilt through the server as in a short one. One whose file
// path is longer than the engine keeps is refused in words that name the
// folder before anything starts: the file is as it was and nothing is left
// beside it, nor is the row left locked.
TEST_F(RebuildOnServer, ARebuildInALongFolderWorksAndOneTooLongForTheEngineIsRefusedBeforeItStarts)
{
    const QString systemDb = server->remoteName(DataDefFileName);
    const auto moveTo = [&](int bytes) {
        QString to = server->dataDir() + QStringLiteral("/DATA/%1").arg(bytes);
        while ((to + QStringLiteral("/会計データ/") + DataFileName).toUtf8().size() <= bytes)
            to += QStringLiteral("/会計データ");
        EXPECT_TRUE(QDir().mkpath(to));
        EXPECT_TRUE(QFile::copy(QDir(folder).filePath(DataFileName), QDir(to).filePath(DataFileName)));
        cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET PASNAME='%1' WHERE REC=1").arg(to), server->params());
        return to;
    };
    const QString before = accounts();
    MessageRecorder messages;
    for (int bytes : {140, 200}) {
        SCOPED_TRACE(bytes);
        const QString to = moveTo(bytes);
        cmdtest::DetailsOfRow of(to, QStringLiteral("佐藤商店"), 1);
        messages.clear();
        messages.answer(mrOk);
        of.box.F7Click();
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, kRebuilt);
        EXPECT_EQ(cmdtest::firstText(server->remoteName(QDir(server->dataDir()).relativeFilePath(QDir(to).filePath(DataFileName))),
                                     QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)"),
                                     server->params()),
                  before);
    }
    const QString to = moveTo(300);
    QFile file(QDir(to).filePath(DataFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = file.readAll();
    file.close();
    cmdtest::DetailsOfRow of(to, QStringLiteral("佐藤商店"), 1);
    messages.clear();
    messages.answer(mrOk);
    of.box.F7Click();
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("フォルダ「%1」のパスが長すぎる").arg(to))) << messages.last().Text.toStdString();
    EXPECT_FALSE(of.box.SaikotikuZumi);
    EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden), QStringList{DataFileName});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytesBefore);
    EXPECT_EQ(cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1"), server->params()).toInt(), 0);
}

namespace {

const QString kTakenOut = QStringLiteral("持ち出し中のデータです。持ち出したコンピュータで持ち帰って下さい。");
// On a client a rebuild's lock also says that the hold of a client that went
// away is freed by itself, as the README's server steps promise.
const QString kRebuildLock = QStringLiteral("再構築中のデータです。再構築が終わってから、もう一度行って下さい。\r"
                                            "再構築中のコンピュータが停止したり、ネットワークから切り離されたりした場合は、"
                                            "数分でサーバーがそのコンピュータとの接続を解除します。"
                                            "その後このデータを表示したときに、ロックは自動的に解除されます"
                                            "（再構築したデータを反映する途中で終了した場合を除きます）。\r"
                                            "ロックが解除されない場合は、［情報］を押して［F7:再構築］でもう一度再構築を行うと、"
                                            "データの状態が回復します。");

} // namespace

// A client's rebuild killed while it places its rebuilt file (the server may
// place it still) leaves its catalogue row locked, as
// every reader takes it (any lock but 0), with a lock that is the rebuild's:
// whoever opens the row in the selection dialog is told a rebuild's words and
// its way out, never a take-out's (a take-out's own lock keeps its words).
// That way out, the details dialog's rebuild, completes and takes the lock
// off, and the row opens.
TEST_F(RebuildOnServer, ARebuildKilledOnAClientLeavesItsLockToldAsARebuildsWithItsWayOut)
{
    if (nvtest::isCrashChild()) {
        operatorSevenInTheChild();
        TDM child;
        ASSERT_TRUE(child.fnAccDefConnected());
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatCS;
        TSaikotikuArgs args;
        args.Folder = nvtest::crashArg(QStringLiteral("DIR"));
        args.Row.Rec = 1;
        args.Row.Group = 1;
        args.Row.DataPath = args.Folder;
        args.Catalogue = &catalogue;
        EXPECT_TRUE(fnDataSaikotiku(args));
        return;
    }
    const QString before = accounts();
    const QString systemDb = server->remoteName(DataDefFileName);
    const auto lockOfRow = [&] {
        return cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"), server->params());
    };
    nvtest::CrashPlan plan;
    plan.args = childArgs();
    plan.atPoint = QStringLiteral("restore.before-place");
    const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
    ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
    ASSERT_NE(lockOfRow().toInt(), 0) << "the killed rebuild left no lock";

    // Another operator of the office opens the row.
    SystemDef.OPCODE = 10012;
    pcInstallDataSentakuCommands();
    MessageRecorder messages;
    TDataSentakuBox box;
    box.ManualFree = true;
    box.SetOptions({QStringLiteral("SyoriType=1")});
    box.SetPrepare(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_EQ(box.cxGridView1->rowCount(), 1);
    const auto open = [&] {
        messages.clear();
        box.FocusRow(0);
        box.cxGrid1->setFocus();
        box.SetFuncKeys();
        QTest::keyClick(box.cxGrid1, Qt::Key_Return);
    };
    const QString rebuildLock = lockOfRow();
    const struct {
        const char* lock;
        QString value;
        QString said;
        QString notSaid;
    } cases[] = {
        {"the killed rebuild's", rebuildLock, kRebuildLock, kTakenOut},
        {"a take-out's", QStringLiteral("7"), kTakenOut, kRebuildLock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=1").arg(c.value), server->params());
        open();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.contains(c.said)) << messages.last().Text.toStdString();
        EXPECT_FALSE(messages.last().Text.contains(c.notSaid)) << messages.last().Text.toStdString();
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("【オペレータ】\r　7"))) << messages.last().Text.toStdString();
        EXPECT_TRUE(box.isVisible());
    }
    cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=1").arg(rebuildLock), server->params());
    box.DataListRefresh(0);

    // Neither the lock column nor a take-out takes a rebuild's lock over, not
    // even the operator who ran the rebuild: they say the rebuild's words.
    SystemDef.OPCODE = 10007;
    SystemDef.OPCODE2 = 7;
    messages.clear();
    box.LockCellClick(0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(kRebuildLock)) << messages.last().Text.toStdString();
    EXPECT_EQ(lockOfRow(), rebuildLock);
    {
        TDataTakeOutCmd takeOut;
        takeOut.Catalogue = &box.FDataSentakuList;
        takeOut.AskDirection = [](int32_t, int32_t& syori) {
            syori = 0;
            return true;
        };
        TDataCmdTarget t;
        t.Entry.Data.Rec = 1;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = folder;
        t.Entry.Data.DataLock = rebuildLock.toInt();
        t.Folder = folder;
        messages.clear();
        EXPECT_FALSE(takeOut.DataMochidashi(t));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, kRebuildLock);
        EXPECT_EQ(lockOfRow(), rebuildLock);
    }

    // The way out the words give: [情報], then F7 in the details dialog,
    // which then shows the data set's state as it is now.
    int detailsShown = 0;
    QTimer driver;
    const auto shownState = [](TDataSyosaiInfoBox& d) {
        return QStringList{d.lblStatus()->text(), d.cboxStatusClear()->isVisibleTo(&d) ? d.cboxStatusClear()->text() : QString(),
                           d.btnOK()->isVisibleTo(&d) ? QStringLiteral("OK") : QString()};
    };
    QStringList stateBefore, stateAfter;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
        if (!d || d->property("driven").toBool())
            return;
        d->setProperty("driven", true);
        ++detailsShown;
        EXPECT_EQ(d->FuncCaption(7), QStringLiteral("F7:再構築"));
        stateBefore = shownState(*d);
        messages.answer(mrOk);
        d->F7Click();
        stateAfter = shownState(*d);
        d->done(mrCancel);
    });
    driver.start(20);
    messages.clear();
    box.FocusRow(0);
    ASSERT_TRUE(DataSentakuCommands().DataInfo);
    DataSentakuCommands().DataInfo(box);
    driver.stop();
    EXPECT_EQ(detailsShown, 1);
    EXPECT_EQ(stateBefore, (QStringList{QStringLiteral("データロック中"), QStringLiteral("データの状態を回復する"), QStringLiteral("OK")}));
    EXPECT_EQ(stateAfter, (QStringList{QStringLiteral("－"), QString(), QStringLiteral("OK")}));
    bool rebuilt = false;
    for (const auto& m : messages.messages())
        rebuilt = rebuilt || m.Text == kRebuilt;
    EXPECT_TRUE(rebuilt) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(lockOfRow(), QStringLiteral("0"));
    EXPECT_EQ(accounts(), before);
    open();
    for (const auto& m : messages.messages())
        EXPECT_FALSE(m.Text.contains(kRebuildLock)) << m.Text.toStdString();
    cmdtest::resetSelectionHooks();
}

// A client's rebuild killed once the server has put its rebuilt file in
// place leaves the data set rebuilt and its row locked. The next look at it
// (the list, or the state check of its row) tells from the database in place
// that the rebuild got that far, and takes the lock off as the rebuild would
// have: no second rebuild (the database in place keeps its creation stamp),
// the copies gone, the data set opens and takes a write. Killed before it
// noted any placing (its copies made, or its rebuilt file restored beside the
// data set), the data set is the original, whole, and the look takes the
// lock off as well, without a rebuild. Killed after it noted its placing but
// before the server placed anything (the server may place it still), its row
// keeps the rebuild's lock with its way out, at every look.
TEST_F(RebuildOnServer, ARebuildKilledOnceItsFileIsInPlaceIsSettledByTheNextLookWithoutRebuildingAgain)
{
    if (nvtest::isCrashChild()) {
        operatorSevenInTheChild();
        TDM child;
        ASSERT_TRUE(child.fnAccDefConnected());
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatCS;
        TSaikotikuArgs args;
        args.Folder = nvtest::crashArg(QStringLiteral("DIR"));
        args.Row.Rec = 1;
        args.Row.Group = 1;
        args.Row.DataPath = args.Folder;
        args.Catalogue = &catalogue;
        fnDataSaikotiku(args);
        ADD_FAILURE() << "the rebuild ran to its end";
        return;
    }
    const QString before = accounts();
    const QString systemDb = server->remoteName(DataDefFileName);
    const auto lockOfRow = [&] {
        return cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"), server->params())
            .toInt();
    };
    const auto stamp = [&] { return platform::CreationStampOf(remote, server->params()); };
    MessageRecorder messages;
    const struct {
        const char* killedAt;
        const char* look;
        bool placed;
        bool freed;
    } cases[] = {
        {"restore.placed", "list", true, true},
        {"restore.placed", "state check", true, true},
        {"rebuild.copied", "list", false, true},
        {"copy.restored", "state check", false, true},
        {"restore.before-place", "list", false, false},
        {"restore.before-place", "state check", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.killedAt) + " / " + c.look);
        cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"), server->params());
        const QString original = stamp();
        nvtest::CrashPlan plan;
        plan.args = childArgs();
        plan.atPoint = QString::fromLatin1(c.killedAt);
        const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
        ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
        const int32_t left = lockOfRow();
        ASSERT_TRUE(fnIsRebuildDataLock(left)) << left;
        // Killed before the placing the data set is held (shut) until the
        // look: it is then the original file.
        const QString inPlace = c.placed ? stamp() : original;
        ASSERT_NE(inPlace == original, c.placed) << "the kill did not come where the case says";

        // The next look, by another operator.
        SystemDef.OPCODE = 10012;
        messages.clear();
        const auto look = [&] {
            if (std::string(c.look) == "list") {
                TDataSentakuListCtl catalogue;
                catalogue.FAppType = nvatCS;
                catalogue.Execute(0, nvsfRec, nvstAsc, QString());
                return catalogue.ItemCount() == 1 && catalogue.Item(0).Data.DataLock == 0;
            }
            return TDataCommandCtl().CheckDataStatus(folder, true, false) == nvdsNone;
        };
        if (c.freed) {
            EXPECT_TRUE(nvtest::waitUntil(look)) << "the look left the data set locked";
            EXPECT_EQ(lockOfRow(), 0);
        } else {
            // Once the server has let the killed client go (its run's mark
            // free), the look removes its copies and leaves the lock.
            EXPECT_TRUE(nvtest::waitUntil([&] {
                look();
                return leftovers().isEmpty();
            }));
            EXPECT_FALSE(look());
            EXPECT_EQ(lockOfRow(), left);
        }
        EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
        EXPECT_EQ(leftovers(), QStringList());
        // The data set opens (one the killed run left held comes online) and
        // takes a write: the rebuilt file, not rebuilt again, or the original.
        ASSERT_TRUE(dm->fnAccDatConnected(QString(), folder, false));
        dm->fnAccDatDisConnected(folder, false);
        EXPECT_EQ(stamp(), inPlace) << "the look rebuilt the data set again";
        EXPECT_EQ(accounts(), before);
        cmdtest::exec(remote, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('3000', '追加')"), server->params());
        cmdtest::exec(remote, QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE = '3000'"), server->params());
        SystemDef.OPCODE = 10007;
    }
}

// Another client's rebuild that still runs (slowly: its rebuilt file made,
// not yet placed) marks the data set: the looks of others (the settling of a
// stopped rebuild, the list) leave its row's lock and its files alone, and
// the rebuild completes and takes its lock off itself.
TEST_F(RebuildOnServer, ARebuildThatStillRunsKeepsItsLockAtTheLooksOfOthers)
{
    const QString before = accounts();
    const QString systemDb = server->remoteName(DataDefFileName);
    const auto lockOfRow = [&] {
        return cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"), server->params())
            .toInt();
    };
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    TSaikotikuArgs args;
    args.Folder = folder;
    args.Row.Rec = 1;
    args.Row.Group = 1;
    args.Row.DataPath = folder;
    args.Catalogue = &catalogue;
    int32_t during = 0;
    int32_t afterLooks = 0;
    bool settled = true;
    QStringList filesDuring, filesAfterLooks;
    MessageRecorder messages;
    {
        const nvtest::OnceAtPoint whileItRuns("copy.restored", [&] {
            during = lockOfRow();
            filesDuring = leftovers();
            settled = fnSettleStoppedRebuild(folder);
            TDataSentakuListCtl list;
            list.FAppType = nvatCS;
            list.Execute(0, nvsfRec, nvstAsc, QString());
            afterLooks = lockOfRow();
            filesAfterLooks = leftovers();
        });
        EXPECT_TRUE(fnDataSaikotiku(args)) << (messages.count() ? messages.last().Text.toStdString() : "");
    }
    EXPECT_TRUE(fnIsRebuildDataLock(during)) << during;
    EXPECT_FALSE(settled);
    EXPECT_EQ(afterLooks, during);
    EXPECT_FALSE(filesDuring.isEmpty());
    EXPECT_EQ(filesAfterLooks, filesDuring);
    EXPECT_EQ(lockOfRow(), 0);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(accounts(), before);
}

// A restore or a paste killed on a client once its worker has restored the
// new database into the scratch file beside its target (made by the server,
// which keeps it) leaves its catalogue row locked, as every reader takes it,
// with the road's own lock: whoever opens the row is told which road it is
// and its way out, never a take-out's words, and neither the lock column nor
// a take-out takes it over. The way out the words give (the operator who ran
// it: [情報], the state recovery, OK) takes the lock off and the scratch file
// away, and the row is free again.
TEST_F(RebuildOnServer, ARestoreOrAPasteKilledOnAClientLeavesItsLockToldAsItsOwnAndItsScratchToTheNextLook)
{
    const auto rowOf = [](int32_t rec, const QString& path) {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = path;
        t.Folder = path;
        return t;
    };
    if (nvtest::isCrashChild()) {
        operatorSevenInTheChild();
        TDM child;
        ASSERT_TRUE(child.fnAccDefConnected());
        MessageRecorder said;
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatCS;
        TDataCommandCtl commands;
        commands.Catalogue = &catalogue;
        commands.Hooks.Kengen = [](const QString&) { return true; };
        TDataCmdTarget source = rowOf(1, nvtest::crashArg(QStringLiteral("DIR")));
        source.Entry.Data.Shougou = QStringLiteral("佐藤商店");
        TDataCmdTarget target = rowOf(2, nvtest::crashArg(QStringLiteral("EMPTY")));
        if (nvtest::crashArg(QStringLiteral("ROAD")).startsWith(QStringLiteral("restore"))) {
            commands.DataRestore(source, source.Folder, false, true);
        } else {
            ASSERT_TRUE(commands.DataCopy(source));
            commands.DataPaste(target);
        }
        ADD_FAILURE() << "the road ran to its end: "
                      << (said.count() ? said.last().Text.toStdString() : std::string("no message"));
        return;
    }
    const QString systemDb = server->remoteName(DataDefFileName);
    const auto lockOfRow = [&](int32_t rec) {
        return cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=%1 AND GROUPID=1").arg(rec),
                                  server->params());
    };
    // The office's second row, an empty area (the paste's target), and the
    // backup the office keeps beside the data set (the restore's source).
    const QString empty = server->dataDir() + QStringLiteral("/DATA/0002");
    ASSERT_TRUE(QDir().mkpath(empty));
    cmdtest::exec(systemDb,
                  QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                 "VALUES(2,1,'%1','','',0,1,1,17)")
                      .arg(empty),
                  server->params());
    ASSERT_NO_FATAL_FAILURE(saveBeside());
    const QString before = accounts();
    pcInstallDataSentakuCommands();
    MessageRecorder messages;
    const QString wayOut = QStringLiteral("途中で終了した場合は、処理したオペレータが［情報］を押して［データの状態を回復する］にチェックを付けて"
                                          "［OK］を押すと、データの状態が回復します。");
    const struct {
        const char* road;
        const char* killedAt;
        int hit;  // the restore reads the backup's company from a first restore into the work folder
        int32_t rec;
        QString target;
        QString said;
        // The lock as an earlier build wrote it: the operator number alone,
        // as a take-out writes it. Nothing through the server tells the two
        // apart, so it keeps a take-out's words; the look still takes the
        // stopped run's scratch file, and the state recovery the lock.
        bool earlierBuild = false;
    } roads[] = {
        {"restore", "restore.restored", 2, 1, folder, QStringLiteral("復元中のデータです。復元が終わってから、もう一度行って下さい。\r復元が")},
        {"restore locked by an earlier build", "restore.restored", 2, 1, folder, kTakenOut, true},
        {"paste", "copy.restored", 1, 2, empty, QStringLiteral("貼り付け中のデータです。貼り付けが終わってから、もう一度行って下さい。\r貼り付けが")},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        nvtest::CrashPlan plan;
        plan.args = childArgs();
        plan.args.insert(QStringLiteral("EMPTY"), empty);
        plan.args.insert(QStringLiteral("ROAD"), QString::fromLatin1(r.road));
        plan.atPoint = QString::fromLatin1(r.killedAt);
        plan.pointHit = r.hit;
        const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
        ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
        int32_t lock = lockOfRow(r.rec).toInt();
        ASSERT_NE(lock, 0) << "the killed road left no lock";
        if (r.earlierBuild) {
            lock = fnDataLockOperator(lock);
            cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=%2").arg(lock).arg(r.rec), server->params());
        }
        const QString scratch = TBackupRestoreThread::ScratchOf(QDir(r.target).filePath(DataFileName));
        ASSERT_TRUE(QFile::exists(scratch));
        // The server drops the killed client's attachments (its run's mark).
        const QString markDb = server->remoteName(QDir(server->dataDir()).relativeFilePath(r.target) + QLatin1Char('/') + DataFileName
                                                  + QStringLiteral(".nvmark"));
        ASSERT_TRUE(QFile::exists(QDir(r.target).filePath(DataFileName) + QStringLiteral(".nvmark")))
            << "the killed road did not mark its run";
        ASSERT_TRUE(nvtest::waitUntil([&] {
                return cmdtest::firstText(markDb, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                                                 "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"),
                                          server->params())
                   == QStringLiteral("0");
        }));
        const QString targetDb = server->remoteName(QDir(server->dataDir()).relativeFilePath(r.target) + QLatin1Char('/') + DataFileName);
        {
            // While a run of another client makes its scratch file there, a
            // look leaves it.
            platform::RunMark live;
            ASSERT_EQ(live.Take(targetDb, server->params()), platform::RunMark::Outcome::Marked);
            TDataSentakuBox looks;
            looks.ManualFree = true;
            looks.SetOptions({QStringLiteral("SyoriType=1")});
            looks.SetPrepare(true);
            EXPECT_TRUE(QFile::exists(scratch)) << "a look removed a live run's scratch file";
        }

        // Another operator of the office looks at the row: the stopped
        // road's scratch file goes, its lock stays with its way out.
        SystemDef.OPCODE = 10012;
        SystemDef.OPCODE2 = 12;
        TDataSentakuBox box;
        box.ManualFree = true;
        box.SetOptions({QStringLiteral("SyoriType=1")});
        box.SetPrepare(true);
        EXPECT_FALSE(QFile::exists(scratch)) << "the next look left the stopped road's scratch file";
        EXPECT_EQ(lockOfRow(r.rec).toInt(), lock);
        int row = -1;
        for (int g = 0; g < box.cxGridView1->rowCount() && row < 0; ++g) {
            int32_t e = -1, c = -1;
            const TDataListRec* d = box.FindRowDataRec(g, e, c);
            if (d && d->Rec == r.rec)
                row = g;
        }
        ASSERT_GE(row, 0);
        messages.clear();
        EXPECT_EQ(box.CheckDataStatus(r.target, true, true), nvdsLock);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.contains(r.earlierBuild ? r.said : r.said + wayOut)) << messages.last().Text.toStdString();
        if (!r.earlierBuild) {
            EXPECT_FALSE(messages.last().Text.contains(kTakenOut)) << messages.last().Text.toStdString();
        }
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("【オペレータ】\r　7"))) << messages.last().Text.toStdString();

        // Neither the lock column nor a take-out takes it over, not even for
        // the operator who ran the road: they say the road's words.
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        if (!r.earlierBuild) {
            messages.clear();
            box.LockCellClick(row);
            ASSERT_EQ(messages.count(), 1);
            EXPECT_TRUE(messages.last().Text.contains(r.said + wayOut)) << messages.last().Text.toStdString();
            TDataTakeOutCmd takeOut;
            takeOut.Catalogue = &box.FDataSentakuList;
            takeOut.AskDirection = [](int32_t, int32_t& syori) {
                syori = 0;
                return true;
            };
            TDataCmdTarget t = rowOf(r.rec, r.target);
            t.Entry.Data.DataLock = lock;
            messages.clear();
            EXPECT_FALSE(takeOut.DataMochidashi(t));
            ASSERT_EQ(messages.count(), 1);
            EXPECT_TRUE(messages.last().Text.contains(r.said + wayOut)) << messages.last().Text.toStdString();
            EXPECT_EQ(lockOfRow(r.rec).toInt(), lock);
        }

        // The way out the words give.
        bool recovered = false;
        QTimer::singleShot(0, &box, [&recovered] {
            auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(d->StatusClearShown());
            d->cboxStatusClear()->setChecked(true);
            d->btnOKClick();
            recovered = true;
        });
        box.FocusRow(row);
        DataSentakuCommands().DataInfo(box);
        EXPECT_TRUE(recovered);
        EXPECT_EQ(lockOfRow(r.rec), QStringLiteral("0"));
        EXPECT_FALSE(QFile::exists(scratch));
        messages.clear();
        EXPECT_NE(box.CheckDataStatus(r.target, false, true), nvdsLock);
        for (const auto& m : messages.messages())
            EXPECT_FALSE(m.Text.contains(r.said)) << m.Text.toStdString();
        EXPECT_EQ(accounts(), before);
    }
    cmdtest::resetSelectionHooks();
}

// Two runs that would make one scratch file beside a data set: the one that
// finds the other's mark stops in words before it makes anything, and the
// data set stays as it was. Once the other run ends, the restore runs.
TEST_F(RebuildOnServer, ARestoreIntoADataSetAnotherRunWorksOnStopsInWords)
{
    const QString data = QDir(folder).filePath(DataFileName);
    ASSERT_NO_FATAL_FAILURE(saveBeside());
    cmdtest::exec(remote, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('9999','後から')"), server->params());
    const QString before = accounts();
    const auto restore = [&] {
        auto w = std::make_unique<TBackupRestoreThread>();
        w->ProcType = 1;
        w->ToolType = nvttIBComp;
        w->DataBaseType = 1;
        w->ServerName = SystemDef.SERVERNAME;
        w->DataBaseName = data;
        w->FileName = QDir(folder).filePath(DataBackupFileName);
        w->Execute();
        return w;
    };
    {
        platform::RunMark other;
        ASSERT_EQ(other.Take(remote, server->params()), platform::RunMark::Outcome::Marked);
        const auto refused = restore();
        EXPECT_FALSE(refused->Result());
        EXPECT_EQ(refused->ErrInfomation().ErrMessage1, QStringLiteral("このデータは他のオペレータが処理中のため復元処理を行うことが出来ません。"));
        EXPECT_FALSE(QFile::exists(TBackupRestoreThread::ScratchOf(data)));
        EXPECT_EQ(accounts(), before);
    }
    const auto done = restore();
    EXPECT_TRUE(done->Result()) << done->ErrInfomation().ErrMessage1.toStdString();
    EXPECT_NE(accounts(), before) << "the restore did not put the saved data set back";
    EXPECT_FALSE(QFile::exists(TBackupRestoreThread::ScratchOf(data)));
}

namespace {

const QString kOwner = QStringLiteral("NVOWNER");
const QString kOwnerPassword = QStringLiteral("0wner");

// SYSDBA's refusal of `what` on NVOWNER's data set.
QString refusal(const QString& what)
{
    return QStringLiteral("このデータはデータベースユーザー「NVOWNER」のデータです。\r"
                          "データベースユーザー「SYSDBA」で%1を行うと、「NVOWNER」はこのデータを読み書きできなくなるため、"
                          "%1は行えません。\r"
                          "%1は「NVOWNER」でログオンして行って下さい。")
        .arg(what);
}

// The office of RebuildOnServer with a second data set, 鈴木商店 (row 2,
// SYSDBA's), and 佐藤商店 (row 1) made the database user NVOWNER's as that
// user's own restore of a save leaves it (its tables SYSDBA's), with the
// office's save beside it. The operator is SYSDBA.
class OwnerRoads : public RebuildOnServer {
protected:
    void SetUp() override
    {
        RebuildOnServer::SetUp();
        if (nvtest::isCrashChild() || HasFatalFailure())
            return;
        other = server->dataDir() + QStringLiteral("/DATA/0002");
        {
            TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
            ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='鈴木商店', NENDO=1, DATATYPE=2, CODETYPE=1, "
                                   "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"));
            ds.Disconnect();
            QDir().mkpath(other);
            ASSERT_TRUE(QFile::copy(ds.Path(), QDir(other).filePath(DataFileName)));
        }
        const QString definitions = server->remoteName(DataDefFileName);
        cmdtest::exec(definitions,
                      QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                     "VALUES(2,1,'%1','鈴木商店','鈴木商店',2,1,1,17)")
                          .arg(other),
                      server->params());
        ASSERT_EQ(cmdtest::restoreAsOwner(QDir(folder).filePath(DataFileName), kOwner), QString());
        cmdtest::exec(definitions, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(kOwner, kOwnerPassword), server->params());
        cmdtest::exec(definitions, QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(kOwner), server->params());
        for (const char* routine : {"FILEOPERATION", "DIRECTORYTEST"})
            cmdtest::exec(definitions, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO USER %2").arg(QLatin1String(routine), kOwner),
                          server->params());
        SystemDef.OPCODE2 = 7;
        SystemDef.TEMP = root.filePath(QStringLiteral("temp"));
        SystemDef.EXEPATH = root.path();
        ASSERT_NO_FATAL_FAILURE(saveBeside());
    }
    QStringList ownerParams() const
    {
        return {QStringLiteral("user_name=") + kOwner, QStringLiteral("password=") + kOwnerPassword, QStringLiteral("lc_ctype=UTF8")};
    }
    QString ownerOf() const
    {
        return cmdtest::firstText(remote, QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"),
                                  server->params());
    }
    // The owner's own write (a new account) and its reading back.
    bool ownerWrites(const QString& code) const
    {
        try {
            cmdtest::exec(remote, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','所有者')").arg(code), ownerParams());
            return cmdtest::firstText(remote, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE='%1'").arg(code), ownerParams())
                   == QStringLiteral("1");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
    }
    // F7 of the details dialog of row 1, its question answered OK: whether it rebuilt.
    bool pressF7(MessageRecorder& messages) const
    {
        cmdtest::DetailsOfRow of(folder, QStringLiteral("佐藤商店"));
        messages.clear();
        messages.answer(mrOk);
        of.box.F7Click();
        return of.box.SaikotikuZumi;
    }
    // The bring-back of row 1 with `commands`, this computer's office in
    // `home`: the copy brought back is the save `save`, put where this
    // computer's step saves it (`stepRan`: that step was reached). Whether
    // it was brought back.
    bool bringBack(TDataCommandCtl& commands, TDataSentakuListCtl& catalogue, const QString& home, const QString& save,
                   bool& stepRan) const
    {
        TDataTakeOutCmd cmd;
        cmd.Commands = &commands;
        cmd.Catalogue = &catalogue;
        cmd.LocalDataFolder = [home] { return home; };
        cmd.AskDirection = [](int32_t, int32_t& syori) {
            syori = 1;
            return true;
        };
        stepRan = false;
        cmd.RunLocalSelection = [&save, &stepRan](const QString& options) -> int32_t {
            stepRan = true;
            return QFile::copy(save, QDir(options.section(QStringLiteral("OnlySA_BackupPath="), 1)).filePath(DataBackupFileName)) ? 1 : 0;
        };
        TDataCmdTarget row = rowOf(1);
        const bool done = cmd.DataMochidashi(row);
        DM = dm.get();
        return done;
    }
    TDataCmdTarget rowOf(int32_t rec) const
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = rec == 1 ? folder : other;
        t.Entry.Data.Shougou = rec == 1 ? QStringLiteral("佐藤商店") : QStringLiteral("鈴木商店");
        t.Entry.Data.GassanDataKbn = 0;
        t.Folder = t.Entry.Data.DataPath;
        return t;
    }
    QString other;
};

} // namespace

// SYSDBA, a client of the server, on the owner's data set: each road says
// the owner's words as its first message, asks nothing, runs nothing, and
// the owner writes afterwards.
TEST_F(OwnerRoads, EveryRoadThatReplacesTheDataSetRefusesAnotherDatabaseUserBeforeItsQuestion)
{
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    TDataCommandCtl commands;
    commands.Catalogue = &catalogue;
    commands.Hooks.Kengen = [](const QString&) { return true; };
    int boxes = 0;
    commands.Hooks.MessageBox = [&boxes](TMessage2InfoRec&) {
        ++boxes;
        return int(mrOk);
    };
    TempDatabase home(DbKind::System, QString(), nvtest::PageWrites::Cached);
    home.Disconnect();
    bool localStepRan = false;

    const struct {
        const char* road;
        QString what;
        std::function<void(MessageRecorder&)> run;
    } roads[] = {
        {"rebuild (F7 of the details dialog)", QStringLiteral("データの再構築"),
         [&](MessageRecorder& m) { EXPECT_FALSE(pressF7(m)); }},
        {"restore", QStringLiteral("データの復元"),
         [&](MessageRecorder&) {
             TDataCmdTarget row = rowOf(1);
             // Refused by the check of the backup, once it is read.
             EXPECT_EQ(commands.DataRestore(row, folder, false, true), -1);
         }},
        {"copy and paste", QStringLiteral("データの貼り付け"),
         [&](MessageRecorder&) {
             ASSERT_TRUE(commands.DataCopy(rowOf(2)));
             TDataCmdTarget row = rowOf(1);
             EXPECT_EQ(commands.DataPaste(row), 0);
         }},
        {"bring-back", QStringLiteral("データの持ち帰り"),
         [&](MessageRecorder&) {
             EXPECT_FALSE(bringBack(commands, catalogue, home.Folder(), QString(), localStepRan));
             EXPECT_FALSE(localStepRan) << "the copy brought back was saved before the refusal";
         }},
        {"receive from the relay", QStringLiteral("データの受信"),
         [&](MessageRecorder& m) {
             m.answer(mrNo);  // (the question to go on, should it come)
             nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
             SystemDef.IBPATHDAT = folder;
             TfmDataTusin form;
             form.FProcType = 2;
             form._DataBackupFile_2 = DataBackupFileName;
             form.FFocusedRow = 0;
             form.Area.Data_Name[0] = QStringLiteral("佐藤商店");
             form.FWorkRoot = root.filePath(QStringLiteral("receive"));
             EXPECT_EQ(form.DataJyusin(), 1);
             // Said before the download: nothing else was said, nothing
             // was made to receive into.
             EXPECT_EQ(m.count(), 1);
             EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("receive/ComR"))));
         }},
        {"receive from the cloud share into the row", QStringLiteral("データの受信"),
         [&](MessageRecorder& m) {
             // The cloud's copy restored over the row's own data set (the
             // data-selection dialog's fetch), unlike the shared-data
             // list's fetch into the receive folder.
             m.answer(mrNo);
             TfmDataTusin form;
             form.FProcType = 21;
             form.HIBPATHDAT = folder;
             form._DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
             form.FCloudLine = 1;
             form.Area.Data_Name[0] = QStringLiteral("佐藤商店");
             form.FWorkRoot = root.filePath(QStringLiteral("cloud"));
             EXPECT_EQ(form.DataJyusin(), 1);
             EXPECT_EQ(m.count(), 1);
             EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("cloud/ComR"))));
         }},
        {"structure update (its copy put back)", QStringLiteral("データの更新"),
         [&](MessageRecorder&) {
             nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
             SystemDef.IBPATHDAT = folder;
             TDbUpdateBox box;
             box.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
             TDbUpdateListRec step;
             step.Major = 17;
             step.Minor = 1;
             step.DbHenko = 1;
             step.UpdateFunc = [] { return 0; };  // the step fails: the copy is put back
             box.UserDbUpdateList() = {step};
             box.DbUpdateInit(1, QStringLiteral("17.0.0"));
             box.btnOkClick();
             DM = dm.get();
         }},
    };
    int code = 4000;
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        ASSERT_EQ(ownerOf(), kOwner);
        MessageRecorder messages;
        boxes = 0;
        r.run(messages);
        EXPECT_EQ(messages.count() ? messages.messages().front().Text : QString(), refusal(r.what));
        EXPECT_EQ(boxes, 0) << "a comparison box was shown before the refusal";
        EXPECT_EQ(ownerOf(), kOwner);
        EXPECT_TRUE(ownerWrites(QString::number(++code)));
    }
}

// The owner's own F7 rebuilds the data set, and the owner reads and writes it
// after. Once the owner holds every right on the tables, SYSDBA's F7
// rebuilds it and the owner still reads and writes it.
TEST_F(OwnerRoads, TheOwnersOwnRebuildAndAnotherUsersOnceEveryRightIsGrantedKeepTheDataSetItsOwners)
{
    ASSERT_EQ(ownerOf(), kOwner);
    MessageRecorder messages;
    {
        nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
        SystemDef.IBUSER = kOwner;
        SystemDef.PASWORD = kOwnerPassword;
        {
            TDM own;
            ASSERT_TRUE(own.fnAccDefConnected());
            // (The catalogue's lock look afterwards is not this user's to read here.)
            EXPECT_TRUE(pressF7(messages)) << (messages.count() ? messages.last().Text.toStdString() : "");
            EXPECT_TRUE(std::any_of(messages.messages().begin(), messages.messages().end(),
                                    [](const auto& m) { return m.Text == kRebuilt; }));
        }
        DM = dm.get();
    }
    EXPECT_EQ(ownerOf(), kOwner);
    EXPECT_TRUE(ownerWrites(QStringLiteral("3003")));

    const QStringList tables = cmdtest::firstText(remote, QStringLiteral("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS "
                                                                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                                                  server->params())
                                   .split(QLatin1Char(','));
    for (const QString& t : tables)
        cmdtest::exec(remote, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON \"%1\" TO USER %2").arg(t, kOwner), server->params());
    EXPECT_TRUE(pressF7(messages)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(messages.count() ? messages.last().Text : QString(), kRebuilt);
    EXPECT_EQ(ownerOf(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(ownerWrites(QStringLiteral("3004")));
}

// The owner may not create databases: his own F7 cannot remake the data set,
// and nobody else's may without leaving him out. Both F7s say the one way
// out first (the administrator's right for him), and nothing is rebuilt.
TEST_F(OwnerRoads, AnOwnerWhoMayNotCreateDatabasesIsSentToTheAdministratorByEveryF7)
{
    cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("REVOKE CREATE DATABASE FROM USER %1").arg(kOwner),
                  server->params());
    const QString wayOut = QStringLiteral("データの再構築を行うには、システム管理者に、データベースユーザー「NVOWNER」に"
                                          "データベースを作成する権限を設定するよう依頼して下さい。");
    MessageRecorder messages;
    const auto firstSaid = [&] {
        EXPECT_FALSE(pressF7(messages));
        return messages.count() ? messages.messages().front().Text : QString();
    };
    // SYSDBA's.
    const QString toSysdba = firstSaid();
    EXPECT_TRUE(toSysdba.startsWith(wayOut + QStringLiteral("権限の設定後、「NVOWNER」でログオンしてデータの再構築を行って下さい。\r")))
        << toSysdba.toStdString();
    EXPECT_TRUE(toSysdba.contains(QStringLiteral("このデータはデータベースユーザー「NVOWNER」のデータです。"))) << toSysdba.toStdString();
    EXPECT_EQ(messages.count(), 1);
    // The owner's own.
    {
        nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
        SystemDef.IBUSER = kOwner;
        SystemDef.PASWORD = kOwnerPassword;
        TDM own;
        ASSERT_TRUE(own.fnAccDefConnected());
        const QString toOwner = firstSaid();
        EXPECT_TRUE(toOwner.startsWith(wayOut + QLatin1Char('\r'))) << toOwner.toStdString();
        EXPECT_FALSE(toOwner.contains(QStringLiteral("SYSDBAなど"))) << toOwner.toStdString();
        EXPECT_EQ(messages.count(), 1);
    }
    DM = dm.get();
    EXPECT_EQ(ownerOf(), kOwner);
    EXPECT_TRUE(ownerWrites(QStringLiteral("4101")));
}

// NVOWNER, who has no right on the tables of 鈴木商店 (SYSDBA's), opens its
// details from the list and restores it: each road says once, in Japanese,
// that this user may not read the data set, whose it is and the way out,
// and the details' own reads say nothing of the engine's refusal.
TEST_F(OwnerRoads, AUserWhoMayNotReadTheDataSetIsToldSoOnceByEachRoad)
{
    const QString definitions = server->remoteName(DataDefFileName);
    // The office's catalogue is his to read, its operators' list aside.
    const QStringList officeTables = cmdtest::firstText(definitions, QStringLiteral("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS "
                                                                                   "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                                                        server->params())
                                         .split(QLatin1Char(','));
    for (const QString& t : officeTables)
        if (t != QStringLiteral("OPERATOR"))
            cmdtest::exec(definitions, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON \"%1\" TO USER %2").arg(t, kOwner),
                          server->params());
    const auto refusal = [](const QString& what) {
        return QStringLiteral("データベースユーザー「NVOWNER」には、このデータを読み書きする権限がないため、%1は行えません。\r"
                              "このデータはデータベースユーザー「SYSDBA」のデータです。"
                              "%1は「SYSDBA」でログオンして行うか、システム管理者に「NVOWNER」への権限の設定を依頼して下さい。")
            .arg(what);
    };
    pcInstallDataSentakuCommands();
    nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    SystemDef.IBUSER = kOwner;
    SystemDef.PASWORD = kOwnerPassword;
    const auto back = qScopeGuard([this] { DM = dm.get(); });
    TDM own;
    ASSERT_TRUE(own.fnAccDefConnected());
    MessageRecorder messages;
    const struct {
        const char* road;
        QString said;  // empty: nothing
        std::function<void()> run;
    } roads[] = {
        {"the details dialog's own reads", QString(), [&] { cmdtest::DetailsOfRow of(other, QStringLiteral("鈴木商店")); }},
        {"the details from the list", refusal(kDetailsWhat),
         [&] {
             TDataSentakuBox box;
             box.ManualFree = true;
             box.SetOptions({QStringLiteral("SyoriType=1")});
             box.SetPrepare(true);
             messages.clear();
             int shown = 0;
             QTimer closer;
             QObject::connect(&closer, &QTimer::timeout, [&shown] {
                 if (auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget())) {
                     ++shown;
                     d->done(mrCancel);
                 }
             });
             closer.start(20);
             for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
                 if (box.GetRowDataRec(r) && box.GetRowDataRec(r)->Shougou == QStringLiteral("鈴木商店"))
                     box.FocusRow(r);
             DataSentakuCommands().DataInfo(box);
             EXPECT_EQ(shown, 0) << "the details were shown after the refusal";
         }},
        {"the restore", refusal(QStringLiteral("データの復元")),
         [&] {
             TDataCommandCtl commands;
             commands.Hooks.Kengen = [](const QString&) { return true; };
             TDataCmdTarget row = rowOf(2);
             EXPECT_EQ(commands.DataRestore(row, folder, false, true), 0);
         }},
        {"the paste", refusal(QStringLiteral("データの貼り付け")),
         [&] {
             TDataCommandCtl commands;
             commands.Hooks.Kengen = [](const QString&) { return true; };
             ASSERT_TRUE(commands.DataCopy(rowOf(1)));
             TDataCmdTarget row = rowOf(2);
             EXPECT_EQ(commands.DataPaste(row), 0);
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        messages.clear();
        r.run();
        QStringList said;
        for (const auto& m : messages.messages())
            said << m.Text;
        EXPECT_EQ(said, r.said.isEmpty() ? QStringList{} : QStringList{r.said});
    }
    // The operators' list closed to him, his look still reads the row's lock
    // (without its holder's name), and says nothing.
    cmdtest::exec(definitions, QStringLiteral("UPDATE DATALIST SET DATALOCK=12 WHERE REC=2"), server->params());
    TDM again;
    ASSERT_TRUE(again.fnAccDefConnected());
    TDataInfomation info;
    info.SetAppType(AppType);
    TDataInfomationRec rec;
    messages.clear();
    info.ReadIniFile(other, rec);
    EXPECT_EQ(static_cast<int>(rec.Status), static_cast<int>(nvdsLock));
    EXPECT_EQ(messages.count(), 0);
}

namespace {

// How the database user NVOWNER holds the data set of row 1.
enum class Holding {
    AdminTables,    // his database, the administrator's tables (his own restore of the office's save)
    OwnTables,      // his database and tables (made by him through the server)
    OwnTablesAdminDb,  // his tables under the administrator's database (after an administrator's rebuild)
};

const char* holdingName(Holding h)
{
    switch (h) {
    case Holding::AdminTables: return "his database, the administrator's tables";
    case Holding::OwnTables: return "his database and tables";
    case Holding::OwnTablesAdminDb: return "his tables under the administrator's database";
    }
    return "";
}

// The three holdings as database files in `dir`, made once: `owned` (his
// database, the administrator's tables) copied, one made by him, and that
// one remade by the administrator. Empty when one could not be made.
struct OwnersLayouts {
    QString adminTables, ownTables, ownTablesAdminDb;
    const QString& of(Holding h) const
    {
        return h == Holding::AdminTables ? adminTables : h == Holding::OwnTables ? ownTables : ownTablesAdminDb;
    }
};

OwnersLayouts ownersLayouts(const QString& owned, const QDir& dir)
{
    OwnersLayouts l{dir.filePath(QStringLiteral("admin-tables.fdb")), dir.filePath(QStringLiteral("own-tables.fdb")),
                    dir.filePath(QStringLiteral("own-tables-admin-db.fdb"))};
    if (!QFile::copy(owned, l.adminTables))
        return {};
    platform::DbCreateOptions made;
    made.databaseName = l.ownTables;
    made.kind = DbKind::DataSet;
    made.userName = kOwner;
    platform::CreateDatabaseFromScripts(made);
    cmdtest::exec(l.ownTables,
                  QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=1, DATATYPE=2, CODETYPE=1, "
                                 "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"),
                  {QStringLiteral("user_name=") + kOwner, QStringLiteral("lc_ctype=UTF8")});
    nvtest::SetPageWrites(l.ownTables, nvtest::PageWrites::Cached);
    if (!QFile::copy(l.ownTables, l.ownTablesAdminDb) || !cmdtest::restoreAsOwner(l.ownTablesAdminDb, QStringLiteral("SYSDBA")).isEmpty())
        return {};
    return l;
}

// Puts a copy of `from` in place of the database file `file`, as private as
// the program makes its files.
void putInPlace(const QString& from, const QString& file)
{
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(from, file));
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// Every road that replaces the data set, run by SYSDBA with a copy whose
// tables are the administrator's (row 2's data set, or its save), and the
// restore of the data set's own save, on each way NVOWNER may hold it: the
// road is refused before its question in words naming him when the copy
// would leave him out, and runs when it keeps him; either way he writes
// afterwards.
class OwnerRoadsOnEachHolding : public OwnerRoads {
protected:
    // Runs the table's cases from `first` up to `last` (not included).
    void runRoads(size_t first, size_t last);
};

void OwnerRoadsOnEachHolding::runRoads(size_t first, size_t last)
{
    const QString file = QDir(folder).filePath(DataFileName);
    const OwnersLayouts layouts = ownersLayouts(file, QDir(root.path()));
    ASSERT_FALSE(layouts.ownTablesAdminDb.isEmpty());
    const auto layOut = [&](Holding h) { putInPlace(layouts.of(h), file); };
    // The administrator's save of row 2, in its folder.
    {
        TBackupRestoreThread save;
        save.ProcType = 0;
        save.ToolType = nvttIBComp;
        save.ServerName = SystemDef.SERVERNAME;
        save.DataBaseName = QDir(other).filePath(DataFileName);
        save.FileName = QDir(other).filePath(DataBackupFileName);
        save.Execute();
        ASSERT_TRUE(save.Result()) << save.ErrInfomation().ErrMessage1.toStdString();
    }

    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    TDataCommandCtl commands;
    commands.Catalogue = &catalogue;
    commands.Hooks.Kengen = [](const QString&) { return true; };
    int boxes = 0;
    commands.Hooks.MessageBox = [&boxes](TMessage2InfoRec&) {
        ++boxes;
        return int(mrOk);
    };
    TempDatabase home(DbKind::System, QString(), nvtest::PageWrites::Cached);
    home.Disconnect();
    enum class Road { RestoreAdminsSave, RestoreOwnSave, PasteAdminsData, Rebuild, ReceiveAdminsSave, BringBackAdminsCopy, BringBackOwnCopy,
                      UpdatePutBack };
    const struct {
        Holding holding;
        Road road;
        const char* roadName;
        QString what;
        bool refused;
    } cases[] = {
        {Holding::AdminTables, Road::RestoreAdminsSave, "restore of the administrator's save", QStringLiteral("データの復元"), true},
        {Holding::AdminTables, Road::PasteAdminsData, "paste of the administrator's data set", QStringLiteral("データの貼り付け"), true},
        {Holding::OwnTables, Road::ReceiveAdminsSave, "restore after receiving the administrator's save", QStringLiteral("データの受信"), true},
        {Holding::OwnTablesAdminDb, Road::ReceiveAdminsSave, "restore after receiving the administrator's save", QStringLiteral("データの受信"), true},
        {Holding::OwnTables, Road::RestoreAdminsSave, "restore of the administrator's save", QStringLiteral("データの復元"), true},
        {Holding::OwnTables, Road::RestoreOwnSave, "restore of its own save", QStringLiteral("データの復元"), false},
        {Holding::OwnTables, Road::PasteAdminsData, "paste of the administrator's data set", QStringLiteral("データの貼り付け"), true},
        {Holding::OwnTables, Road::Rebuild, "rebuild", QStringLiteral("データの再構築"), false},
        {Holding::OwnTablesAdminDb, Road::RestoreAdminsSave, "restore of the administrator's save", QStringLiteral("データの復元"), true},
        {Holding::OwnTablesAdminDb, Road::RestoreOwnSave, "restore of its own save", QStringLiteral("データの復元"), false},
        {Holding::OwnTablesAdminDb, Road::PasteAdminsData, "paste of the administrator's data set", QStringLiteral("データの貼り付け"), true},
        {Holding::OwnTablesAdminDb, Road::Rebuild, "rebuild", QStringLiteral("データの再構築"), false},
        {Holding::AdminTables, Road::BringBackAdminsCopy, "bring-back of the administrator's copy", QStringLiteral("データの持ち帰り"), true},
        {Holding::OwnTables, Road::BringBackAdminsCopy, "bring-back of the administrator's copy", QStringLiteral("データの持ち帰り"), true},
        {Holding::OwnTables, Road::BringBackOwnCopy, "bring-back of its own copy", QStringLiteral("データの持ち帰り"), false},
        {Holding::OwnTablesAdminDb, Road::BringBackAdminsCopy, "bring-back of the administrator's copy", QStringLiteral("データの持ち帰り"), true},
        {Holding::OwnTablesAdminDb, Road::BringBackOwnCopy, "bring-back of its own copy", QStringLiteral("データの持ち帰り"), false},
        {Holding::AdminTables, Road::UpdatePutBack, "structure update, its copy put back", QStringLiteral("データの更新"), true},
        {Holding::OwnTables, Road::UpdatePutBack, "structure update, its copy put back", QStringLiteral("データの更新"), false},
        {Holding::OwnTablesAdminDb, Road::UpdatePutBack, "structure update, its copy put back", QStringLiteral("データの更新"), false},
    };
    int code = 6000;
    for (size_t i = first; i < std::min(last, std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(holdingName(c.holding)) + ", " + c.roadName);
        ASSERT_NO_FATAL_FAILURE(layOut(c.holding));
        ASSERT_TRUE(ownerWrites(QString::number(++code)));
        if (c.road == Road::RestoreOwnSave || c.road == Road::BringBackOwnCopy) {
            ASSERT_NO_FATAL_FAILURE(saveBeside());
        }
        const QString rowsBefore = accounts();
        MessageRecorder messages;
        messages.answer(mrOk);
        boxes = 0;
        bool done = false;
        switch (c.road) {
        case Road::RestoreAdminsSave:
        case Road::RestoreOwnSave: {
            TDataCmdTarget row = rowOf(1);
            done = commands.DataRestore(row, c.road == Road::RestoreOwnSave ? folder : other, false, true) == 1;
            break;
        }
        case Road::PasteAdminsData: {
            ASSERT_TRUE(commands.DataCopy(rowOf(2)));
            TDataCmdTarget row = rowOf(1);
            done = commands.DataPaste(row) == 1;
            commands.EndCopy();
            break;
        }
        case Road::Rebuild:
            done = pressF7(messages);
            break;
        case Road::ReceiveAdminsSave: {
            // The save as the receive leaves it, unpacked, in its work folder.
            nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
            SystemDef.IBPATHDAT = folder;
            QTemporaryDir received;
            TfmDataTusin form;
            form.FProcType = 2;
            form.FWorkRoot = received.path();
            form._DataBackupFile_2 = DataBackupFileName;
            form.OnAgree = [&boxes](const QString&, const QStringList&, const QString&) {
                ++boxes;
                return true;
            };
            ASSERT_TRUE(QDir().mkpath(received.filePath(QStringLiteral("ComR"))));
            ASSERT_TRUE(QFile::copy(QDir(other).filePath(DataBackupFileName), received.filePath(QStringLiteral("ComR/")) + DataBackupFileName));
            done = form.RestoreRecvData(true);
            DM = dm.get();
            break;
        }
        case Road::BringBackAdminsCopy:
        case Road::BringBackOwnCopy: {
            // The copy brought back, saved on this computer: the
            // administrator's data set, or the data set's own save.
            const QString save = QDir(c.road == Road::BringBackOwnCopy ? folder : other).filePath(DataBackupFileName);
            bool saved = false;
            done = bringBack(commands, catalogue, home.Folder(), save, saved);
            // Refused before this computer's copy was saved where the data
            // set alone decides (his database, the administrator's tables).
            EXPECT_EQ(saved, c.holding != Holding::AdminTables);
            break;
        }
        case Road::UpdatePutBack: {
            // A step that changes the structure fails: the copy taken
            // before it is put back.
            nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
            SystemDef.IBPATHDAT = folder;
            TDbUpdateBox box;
            box.OnShowMessageBox2 = [&done](TMessage2InfoRec& m) {
                done = m.Caption[0].Text == QStringLiteral("会計データの更新に失敗しました。");
                return 1;
            };
            TDbUpdateListRec step;
            step.Major = 17;
            step.Minor = 1;
            step.DbHenko = 1;
            step.UpdateFunc = [] { return 0; };
            box.UserDbUpdateList() = {step};
            box.DbUpdateInit(1, QStringLiteral("17.0.0"));
            box.btnOkClick();
            DM = dm.get();
            break;
        }
        }
        const bool bringBack = c.road == Road::BringBackAdminsCopy || c.road == Road::BringBackOwnCopy;
        // A bring-back says where the copy brought back is chosen before it
        // can read it: its refusal is its last word.
        const QString first = messages.count() ? bringBack ? messages.last().Text : messages.messages().front().Text : QString();
        if (c.refused) {
            EXPECT_FALSE(done);
            EXPECT_EQ(first, refusal(c.what));
            EXPECT_EQ(boxes, 0) << "a comparison box was shown before the refusal";
            // Nothing of the copy was placed, however far the road went to
            // read it (the receive's copy restored in its work folder is gone).
            EXPECT_EQ(accounts(), rowsBefore);
            EXPECT_TRUE(QDir(QDir(SystemDef.APPTEMP).filePath(QStringLiteral("TusinRestore"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        } else {
            EXPECT_TRUE(done) << (messages.count() ? messages.last().Text.toStdString() : "");
            EXPECT_FALSE(first.contains(QStringLiteral("NVOWNER"))) << first.toStdString();
        }
        EXPECT_TRUE(ownerWrites(QString::number(++code)));
    }
}

TEST_F(OwnerRoadsOnEachHolding, EveryRoadKeepsTheUserWhoReadsAndWritesTheDataSetWhateverTheCopyHolds)
{
    runRoads(0, 12);
}

// The same for the bring-back (a copy brought back with the
// administrator's tables, and the data set's own) and the structure update
// whose step fails, its copy put back.
TEST_F(OwnerRoadsOnEachHolding, TheBringBackAndTheStructureUpdatesCopyPutBackKeepHimToo)
{
    runRoads(12, 20);
}

// A user who no longer reads the data set's tables (the database and the
// tables another user's): his F7 says why and who may, before its question,
// and nothing is rebuilt.
TEST_F(OwnerRoads, TheF7OfAUserWhoMayNotReadTheDataSetSaysWhyAndWhoMay)
{
    const QString file = QDir(folder).filePath(DataFileName);
    ASSERT_EQ(cmdtest::restoreAsOwner(file, QStringLiteral("SYSDBA")), QString());
    const QString before = accounts();
    nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    SystemDef.IBUSER = kOwner;
    SystemDef.PASWORD = kOwnerPassword;
    MessageRecorder messages;
    {
        TDM own;
        ASSERT_TRUE(own.fnAccDefConnected());
        EXPECT_FALSE(pressF7(messages));
    }
    DM = dm.get();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text,
              QStringLiteral("データベースユーザー「NVOWNER」には、このデータを読み書きする権限がないため、データの再構築は行えません。\r"
                             "このデータはデータベースユーザー「SYSDBA」のデータです。"
                             "データの再構築は「SYSDBA」でログオンして行うか、システム管理者に「NVOWNER」への権限の設定を依頼して下さい。"));
    EXPECT_EQ(accounts(), before);
}

namespace {

// A share of the shared-data list with two data sets: 佐藤商店 in sv0001, the
// database user NVOWNER's as that user's own restore of a save leaves it (its
// tables SYSDBA's), and SYSDBA's 鈴木商店 in sv0002. The owned database file
// is returned (empty when the share could not be made).
QString ownersShare(const QString& share)
{
    for (const auto& [name, shougou] : {std::pair{QStringLiteral("sv0001"), QStringLiteral("佐藤商店")},
                                        std::pair{QStringLiteral("sv0002"), QStringLiteral("鈴木商店")}}) {
        const QString f = share + QLatin1Char('/') + name;
        QDir().mkpath(f);
        TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S, NENDO=1, DATATYPE=2, CODETYPE=1, "
                               "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"),
                {{QStringLiteral("S"), shougou}});
        ds.Disconnect();
        if (!QFile::copy(ds.Path(), QDir(f).filePath(DataFileName)))
            return QString();
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.Shougou = shougou;
        rec.DataListName = shougou;
        rec.DataKbn = 2;
        rec.CodeKbn = 1;
        rec.Nendo = 2024;
        rec.Kishu = QStringLiteral("2024/01/01");
        rec.Kimatu = QStringLiteral("2024/12/31");
        info.WriteIniFile(f, QString(), rec);
    }
    const QString owned = share + QStringLiteral("/sv0001/") + DataFileName;
    const QString failed = cmdtest::restoreAsOwner(owned, kOwner);
    EXPECT_EQ(failed, QString());
    return failed.isEmpty() ? owned : QString();
}

// The owner's own write into the owned data set of ownersShare.
bool shareOwnerWrites(const QString& owned, const QString& code)
{
    try {
        cmdtest::exec(owned, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','所有者')").arg(code),
                      {QStringLiteral("user_name=") + kOwner, QStringLiteral("lc_ctype=UTF8")});
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
}

// The refusal of SYSDBA's paste of a copy whose database comes whole onto
// NVOWNER's data set: nobody's own paste would keep him, so the way out is
// another copy.
QString byteCopyRefusal()
{
    return QStringLiteral("このデータはデータベースユーザー「NVOWNER」のデータです。\r"
                          "データの貼り付けではコピー元のデータベースがそのまま使われるため、データの貼り付けを行うと、"
                          "「NVOWNER」はこのデータを読み書きできなくなります。このため、データの貼り付けは行えません。\r"
                          "コピー元には、「NVOWNER」が読み書きできるデータを選んで下さい。");
}

// The shared-data list over drive S, its boxes counted and agreed to.
struct ListOnS {
    TServerSentakuBox box;
    int boxes = 0;
    ListOnS()
    {
        box.ManualFree = true;
        box.DriveCandidates = [] { return QStringList{QStringLiteral("S")}; };
        box.MessageBox = [this](TMessage2InfoRec&) {
            ++boxes;
            return int(mrOk);
        };
        box.SetPrepare(true);
    }
    // The list read and shown.
    bool shown()
    {
        box.DataListRefresh();
        box.show();
        return QTest::qWaitForWindowExposed(&box);
    }
    // Focuses the row whose path ends in `suffix`: its record (null: none).
    TDataListRec* focus(const QString& suffix)
    {
        for (int r = 0; r < box.Grid()->rowCount(); ++r)
            if (box.Grid()->item(r, kycol::Path)->text().endsWith(suffix)) {
                box.Grid()->setCurrentCell(r, kycol::No);
                box.Grid()->setFocus();
                return box.GetRowDataRec(r);
            }
        return nullptr;
    }
};

} // namespace

// The shared-data list keeps its data sets on a share and copies a paste's
// files whole: the database keeps the owner recorded in it. The owner's data
// set there, 佐藤商店, and SYSDBA's copy of 鈴木商店 pasted onto it: refused
// before the comparison box, and the owner writes afterwards.
TEST(OwnerRoadsOnAShare, ThePasteOfAnotherUsersCopyOntoTheOwnersDataSetIsRefusedBeforeItsQuestion)
{
    const nvtest::ScopedRestore restoreSys(SystemDef);
    const nvtest::ScopedRestore restoreType(AppType);
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10007;
    SystemDef.SystemDBVerMajor = 17;
    QTemporaryDir root;
    SystemDef.IBPATHDEF = root.filePath(QStringLiteral("local"));
    TempDatabase sys(DbKind::System);
    TIBTransaction tr;
    tr.SetDefaultDatabase(&sys.Database());
    TAccDbLink link;
    link.IBDatabaseDEF = &sys.Database();
    link.IBTransactionDEF = &tr;
    TAccDbLinkScope scope(link);
    TDataPathMap map;
    map.NetDrive[QStringLiteral("S")] = root.filePath(QStringLiteral("nas"));
    TDataPathMapScope mapScope(map);
    const QString share = root.filePath(QStringLiteral("nas/") + ShareDirName);
    const QString owned = ownersShare(share);
    ASSERT_FALSE(owned.isEmpty());
    ASSERT_TRUE(shareOwnerWrites(owned, QStringLiteral("5001")));

    MessageRecorder messages;
    ListOnS list;
    ASSERT_NE(list.focus(QStringLiteral("sv0002")), nullptr);
    list.box.F2Click();
    ASSERT_TRUE(list.box.FCopy);
    ASSERT_NE(list.focus(QStringLiteral("sv0001")), nullptr);
    messages.clear();
    list.box.F2Click();
    ASSERT_GE(messages.count(), 1);
    // The copy's database comes whole: nobody's own paste would keep him, so
    // the way out is another copy.
    EXPECT_EQ(messages.messages().front().Text, byteCopyRefusal());
    EXPECT_EQ(list.boxes, 0);
    EXPECT_TRUE(shareOwnerWrites(owned, QStringLiteral("5002")));
}

namespace {

// A stand-alone office of the administrator SYSDBA with the share of
// ownersShare on drive S, its area `name` in the cloud share and registered
// by the office's row 1 as `shougou` (the cloud's copy of it is fetched for
// the row's own local folder). The cloud's hooks are none again at the end.
struct CloudShareOffice {
    nvtest::ScopedRestore<TSystemDef> restoreSys{SystemDef};
    nvtest::ScopedRestore<TNvAppType> restoreType{AppType};
    nvtest::ScopedRestore<uint8_t> restoreKind{AppKind, uint8_t(0)};
    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    std::unique_ptr<TDM> dm;
    TDataPathMap map;
    std::unique_ptr<TDataPathMapScope> mapScope;
    QString share;
    QString owned;  // the owner's database file (empty: the share could not be made)
    QString area;
    CloudShareOffice(const QString& name, const QString& shougou)
    {
        cmdtest::standAloneAdministrator(sys, root);
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 1},
                                                {QStringLiteral("GROUPID"), 1},
                                                {QStringLiteral("NETDRIVE"), 1},
                                                {QStringLiteral("PASNAME"), QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\") + name},
                                                {QStringLiteral("ENTTEXT"), shougou},
                                                {QStringLiteral("SHOUGOU"), shougou}});
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        EXPECT_TRUE(dm->fnAccDefConnected());
        map.NetDrive[QStringLiteral("S")] = root.filePath(QStringLiteral("nas"));
        mapScope = std::make_unique<TDataPathMapScope>(map);
        share = root.filePath(QStringLiteral("nas/") + ShareDirName);
        owned = ownersShare(share);
        area = share + QLatin1Char('/') + name;
        TDataInfomation().WriteIniValue(area, QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"), QStringLiteral("1"), false);
    }
    ~CloudShareOffice() { cmdtest::resetSelectionHooks(); }
};

} // namespace

// The shared-data list fetches a cloud-share row's current copy before it
// copies the row (F2), into the program's receive folder: nothing of the
// row's data set is replaced. SYSDBA's F2 on the owner's data set fetches
// the cloud's copy and begins the copy without a word about the owner (the
// paste that would put a copy in his data set's place is judged by that copy
// fetched); the data set keeps its rows and its owner, who writes after. The
// owner's own F2 does the same.
TEST(OwnerRoadsOnAShare, AnotherUsersCloudFetchOfTheOwnersDataSetReplacesNothingAndIsNotRefused)
{
    CloudShareOffice office(QStringLiteral("sv0001"), QStringLiteral("佐藤商店"));
    const QString& owned = office.owned;
    ASSERT_FALSE(owned.isEmpty());
    QStringList cloud;
    DataCloudHooks().Jyusin2 = [&cloud](const QString&, int32_t, QString&) {
        cloud << QStringLiteral("Jyusin2");
        return 0;
    };
    DataCloudHooks().Kousin = [&cloud](const QString&) {
        cloud << QStringLiteral("Kousin");
        return 0;
    };

    MessageRecorder messages;
    ListOnS list;
    TServerSentakuBox& box = list.box;
    ASSERT_TRUE(list.shown());
    for (const QString& user : {QStringLiteral("SYSDBA"), kOwner}) {
        SCOPED_TRACE(user.toStdString());
        SystemDef.IBUSER = user;
        const TDataListRec* row = list.focus(QStringLiteral("sv0001"));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->CloudShare, nvcsUse);
        ASSERT_EQ(box.FuncCaption(113), QStringLiteral("F2:コピー"));
        ASSERT_TRUE(shareOwnerWrites(owned, user == kOwner ? QStringLiteral("5103") : QStringLiteral("5101")));
        const std::string rows = cmdtest::tableSums(owned);

        messages.clear();
        cloud.clear();
        QTest::keyClick(box.Grid(), Qt::Key_F2);
        EXPECT_EQ(cloud, (QStringList{QStringLiteral("Jyusin2"), QStringLiteral("Kousin")}));
        EXPECT_TRUE(box.FCopy) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(messages.count(), 0) << messages.messages().front().Text.toStdString();
        EXPECT_EQ(list.boxes, 0);
        if (box.FCopy)
            box.ESCClick();
        EXPECT_EQ(cmdtest::tableSums(owned), rows);
        EXPECT_EQ(cmdtest::firstText(owned, QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'")),
                  kOwner);
        EXPECT_TRUE(shareOwnerWrites(owned, user == kOwner ? QStringLiteral("5104") : QStringLiteral("5102")));
    }
}

// The state recovery of the details dialog through a server asks the same
// question the next look asks before it removes anything: while a run of
// another client marks the data set (a restore making its scratch file
// beside it), the recovery says so and leaves the run's file and its row's
// lock; once no run marks it, the recovery takes the lock off and removes
// every file a stopped road left (the scratch file, a rebuild's copies).
TEST_F(RebuildOnServer, TheStateRecoveryLeavesALiveRunsFilesAndRemovesAStoppedOnes)
{
    const QString systemDb = server->remoteName(DataDefFileName);
    const auto lockOfRow = [&] {
        return cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"), server->params())
            .toInt();
    };
    const int32_t lock = fnRoadDataLock(TDataLockRoad::Restore, SystemDef.OPCODE % 10000);
    cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=1").arg(lock), server->params());
    const QStringList files = QStringList{TBackupRestoreThread::ScratchOf(QDir(folder).filePath(DataFileName))} + fnRebuildWorkFiles(folder);
    for (const QString& f : files) {
        QFile made(f);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly)) << f.toStdString();
        made.write("work");
    }
    pcInstallDataSentakuCommands();
    MessageRecorder messages;
    const auto recover = [&] {
        TDataSentakuBox box;
        box.ManualFree = true;
        box.SetOptions({QStringLiteral("SyoriType=1")});
        box.SetPrepare(true);
        bool asked = false;
        QTimer::singleShot(0, &box, [&asked] {
            auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // A dialog without the recovery is closed all the same.
            asked = d->StatusClearShown();
            if (!asked) {
                d->done(mrCancel);
                return;
            }
            d->cboxStatusClear()->setChecked(true);
            d->btnOKClick();
        });
        box.FocusRow(0);
        DataSentakuCommands().DataInfo(box);
        EXPECT_TRUE(asked);
    };
    {
        platform::RunMark live;
        ASSERT_EQ(live.Take(remote, server->params()), platform::RunMark::Outcome::Marked);
        messages.clear();
        recover();
        for (const QString& f : files)
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString() << ": removed under a live run";
        EXPECT_EQ(lockOfRow(), lock);
        EXPECT_TRUE(std::any_of(messages.messages().begin(), messages.messages().end(), [](const auto& m) {
            return m.Text == QStringLiteral("このデータは他のオペレータが処理中のため、データの状態は回復できません。");
        })) << (messages.count() ? messages.last().Text.toStdString() : "");
    }
    recover();
    for (const QString& f : files)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    EXPECT_EQ(lockOfRow(), 0);
    cmdtest::resetSelectionHooks();
}

// A data set a later program updated on the server is refused, in words,
// when it is chosen (Enter in the selection dialog). Escape then falls back
// to the data set chosen before, here that same one: it is not usable, and
// the refusal is not said a second time. The wizard's mode closes; the
// running program's mode stays open for a usable choice.
TEST_F(RebuildOnServer, EscapeAfterALaterDataVersionsRefusalDoesNotSayItAgain)
{
    cmdtest::exec(remote, QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (100, 17, 1, 0)"), server->params());
    const QString refused = QStringLiteral("このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています");
    pcInstallDataSentakuCommands();
    MessageRecorder messages;
    const struct {
        QStringList lines;
        bool staysOpen;
    } modes[] = {
        {{QStringLiteral("SyoriType=1")}, true},
        {{QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataType=2"), QStringLiteral("CodeType=0"),
          QStringLiteral("DataVerMajor=17")},
         false},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.lines.first().toStdString());
        SystemDef.IBPATHDAT = folder;
        TDataSentakuBox box;
        box.ManualFree = true;
        box.SetOptions(m.lines);
        box.SetPrepare(true);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        ASSERT_EQ(box.cxGridView1->rowCount(), 1);
        messages.clear();
        box.FocusRow(0);
        box.cxGrid1->setFocus();
        box.SetFuncKeys();
        QTest::keyClick(box.cxGrid1, Qt::Key_Return);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.contains(refused)) << messages.last().Text.toStdString();
        ASSERT_TRUE(box.isVisible());
        QTest::keyClick(box.cxGrid1, Qt::Key_Escape);
        EXPECT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
        EXPECT_EQ(box.isVisible(), m.staysOpen);
    }
    cmdtest::resetSelectionHooks();
}

// The choice of a data set (F12 in the selection dialog) asks the server
// for the data set's state, its file and its version. While the server gives
// no answer (its process stopped: the connection stays up and nothing comes
// back) the dialog's thread goes on handling events: the window is drawn,
// the wait is shown, and once the server answers the choice completes.
TEST_F(RebuildOnServer, TheChoiceOfADataSetKeepsTheWindowDrawnWhileTheServerGivesNoAnswer)
{
    pcInstallDataSentakuCommands();
    MessageRecorder messages;
    TDataSentakuBox box;
    box.ManualFree = true;
    box.SetOptions({QStringLiteral("SyoriType=1")});
    box.SetPrepare(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_EQ(box.cxGridView1->rowCount(), 1);
    box.FocusRow(0);
    box.cxGrid1->setFocus();
    box.SetFuncKeys();

    const qint64 pid = server->pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    // Whatever happens, the server goes on again: at once when the test has
    // seen what it waits for, else after a while from a thread of its own.
    std::atomic<bool> resumed{false};
    const auto resume = [&] {
        if (!resumed.exchange(true))
            ::kill(static_cast<pid_t>(pid), SIGCONT);
    };
    std::thread guard([&] {
        for (int i = 0; i < 100 && !resumed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        resume();
    });
    int ticksWhileStopped = 0;
    bool waitShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (resumed)
            return;
        ++ticksWhileStopped;
        for (QWidget* w : QApplication::topLevelWidgets())
            waitShown = waitShown || (w->isVisible() && w->windowTitle() == QStringLiteral("データの確認"));
        if (waitShown && ticksWhileStopped >= 10)
            resume();
    });
    watch.start(20);
    QTest::keyClick(&box, Qt::Key_F12);
    watch.stop();
    resume();
    guard.join();
    EXPECT_TRUE(waitShown) << "no wait was shown";
    EXPECT_GE(ticksWhileStopped, 10) << "the dialog's thread stood still while the server gave no answer";
    EXPECT_EQ(box.result(), QDialog::Accepted) << (messages.count() ? messages.last().Text.toStdString() : "");
    cmdtest::resetSelectionHooks();
}

// A cloud-share area of the shared-data list is copied from the cloud's
// current copy, fetched into the program's receive folder at the copy step;
// the paste puts that copy, whole, in the target's place. On each way the
// database user NVOWNER may hold the target, SYSDBA's paste of a fetched copy
// whose tables are the administrator's is refused before the comparison in
// words naming him, and the paste of one that keeps him runs, whatever the
// source area itself holds (here always the other of the two): he writes
// afterwards either way.
TEST(OwnerRoadsOnAShare, ThePasteOfACloudSourceIsJudgedByTheCopyFetchedNotByTheArea)
{
    CloudShareOffice office(QStringLiteral("sv0002"), QStringLiteral("鈴木商店"));
    const QString& owned = office.owned;
    ASSERT_FALSE(owned.isEmpty());
    QTemporaryDir& root = office.root;
    const QString sourceFile = QDir(office.area).filePath(DataFileName);
    // The two copies: the administrator's (SYSDBA's database and tables) and
    // his (his database and tables).
    const QString admins = root.filePath(QStringLiteral("admins.fdb"));
    ASSERT_TRUE(QFile::copy(sourceFile, admins));
    const OwnersLayouts layouts = ownersLayouts(owned, QDir(root.path()));
    ASSERT_FALSE(layouts.ownTablesAdminDb.isEmpty());
    const QString& ownTables = layouts.ownTables;

    // The cloud's copy, as the fetch leaves it in its receive folder.
    const QString received = root.filePath(QStringLiteral("apptemp/receive"));
    ASSERT_TRUE(QDir().mkpath(received));
    ASSERT_TRUE(QFile::copy(QDir(office.area).filePath(DataIniFileName), QDir(received).filePath(DataIniFileName)));
    int fetches = 0;
    DataCloudHooks().Jyusin2 = [&](const QString&, int32_t, QString& receiveFolder) {
        ++fetches;
        receiveFolder = received;
        return 0;
    };
    DataCloudHooks().Kousin = [](const QString&) { return 0; };

    MessageRecorder messages;
    ListOnS list;
    TServerSentakuBox& box = list.box;
    ASSERT_TRUE(list.shown());
    const struct {
        Holding holding;
        bool fetchedIsHis;  // the fetched copy his (the area the administrator's), or the other way round
    } cases[] = {
        {Holding::AdminTables, false},      {Holding::OwnTables, false}, {Holding::OwnTablesAdminDb, false},
        {Holding::AdminTables, true},       {Holding::OwnTables, true},  {Holding::OwnTablesAdminDb, true},
    };
    int code = 5200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(holdingName(c.holding)) + (c.fetchedIsHis ? ", his copy fetched" : ", the administrator's copy fetched"));
        ASSERT_NO_FATAL_FAILURE(putInPlace(layouts.of(c.holding), owned));
        ASSERT_NO_FATAL_FAILURE(putInPlace(c.fetchedIsHis ? admins : ownTables, sourceFile));
        ASSERT_NO_FATAL_FAILURE(putInPlace(c.fetchedIsHis ? ownTables : admins, QDir(received).filePath(DataFileName)));
        ASSERT_TRUE(shareOwnerWrites(owned, QString::number(++code)));
        const std::string rows = cmdtest::tableSums(owned);

        // The copy step fetches the cloud's copy.
        messages.clear();
        fetches = 0;
        box.DataListRefresh();
        ASSERT_NE(list.focus(QStringLiteral("sv0002")), nullptr);
        QTest::keyClick(box.Grid(), Qt::Key_F2);
        ASSERT_EQ(fetches, 1);
        ASSERT_TRUE(box.FCopy) << (messages.count() ? messages.last().Text.toStdString() : "");
        // The paste onto his area.
        list.boxes = 0;
        ASSERT_NE(list.focus(QStringLiteral("sv0001")), nullptr);
        QTest::keyClick(box.Grid(), Qt::Key_F2);
        EXPECT_FALSE(box.FCopy);
        if (!c.fetchedIsHis) {
            ASSERT_GE(messages.count(), 1);
            EXPECT_EQ(messages.last().Text, byteCopyRefusal());
            EXPECT_EQ(list.boxes, 0) << "the comparison was asked before the refusal";
            EXPECT_EQ(cmdtest::tableSums(owned), rows);
        } else {
            for (const auto& m : messages.messages())
                EXPECT_FALSE(m.Text.contains(QStringLiteral("NVOWNER"))) << m.Text.toStdString();
            EXPECT_EQ(cmdtest::firstText(owned, QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS "
                                                               "WHERE RDB$RELATION_NAME = 'RDB$DATABASE'")),
                      kOwner);
        }
        EXPECT_TRUE(shareOwnerWrites(owned, QString::number(++code)));
    }
    box.ESCClick();
}

namespace {

// OwnerRoads with the database user NVOWNER allowed to work on the office's
// catalogue (a client operator logged on as him), and his save of his data
// set 佐藤商店 made through the program into a folder of this computer.
class DamagedOnServer : public OwnerRoads {
protected:
    void SetUp() override
    {
        OwnerRoads::SetUp();
        if (nvtest::isCrashChild() || HasFatalFailure())
            return;
        const QString definitions = server->remoteName(DataDefFileName);
        const QStringList tables = cmdtest::firstText(definitions, QStringLiteral("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS "
                                                                                  "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"),
                                                      server->params())
                                       .split(QLatin1Char(','));
        for (const QString& t : tables)
            cmdtest::exec(definitions, QStringLiteral("GRANT ALL ON \"%1\" TO USER %2").arg(t, kOwner), server->params());
        save = root.filePath(QStringLiteral("save"));
        asOwner([this](TDataCommandCtl& c) { ASSERT_EQ(c.DataBackup(rowOf(1), save), 1); });
    }
    // A command run by NVOWNER, a client of the server; the operator is
    // SYSDBA again afterwards.
    void asOwner(const std::function<void(TDataCommandCtl&)>& run)
    {
        {
            nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
            SystemDef.IBUSER = kOwner;
            SystemDef.PASWORD = kOwnerPassword;
            dm.reset();
            TDM own;
            ASSERT_TRUE(own.fnAccDefConnected());
            TDataSentakuListCtl catalogue;
            catalogue.FAppType = nvatCS;
            TDataCommandCtl commands;
            commands.Catalogue = &catalogue;
            commands.Hooks.Kengen = [](const QString&) { return true; };
            run(commands);
        }
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    QString dataStatus() const
    {
        return cmdtest::firstText(server->remoteName(DataDefFileName), QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=1"),
                                  server->params());
    }
    QString shougou() const { return cmdtest::firstText(remote, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1"), server->params()); }
    QString save;
};

} // namespace

// Through the server a data set the engine no longer opens for its damage,
// its row marked damaged or not: the owner's restore of his save and
// SYSDBA's paste of another data set over it ask their question for damaged
// data and put the data set back. It opens with the save's or the copy's
// rows, its owner writes, its row is sound again.
TEST_F(DamagedOnServer, ADataSetTheEngineCannotOpenIsRestoredAndPastedOver)
{
    const QString saved = accounts();
    const QString otherRemote = server->remoteName(QStringLiteral("DATA/0002/") + DataFileName);
    const QString others = cmdtest::firstText(otherRemote, QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)"),
                                              server->params());
    ASSERT_NE(saved, others);
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    TDataCommandCtl commands;
    commands.Catalogue = &catalogue;
    commands.Hooks.Kengen = [](const QString&) { return true; };
    const struct {
        bool paste;
        bool marked;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    int code = 8000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paste ? "SYSDBA's paste" : "the owner's restore") + (c.marked ? ", row marked damaged" : ", row not marked"));
        ASSERT_TRUE(cmdtest::damageDataSet(QDir(folder).filePath(DataFileName)));
        TDataCmdTarget target = rowOf(1);
        if (c.marked) {
            cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1"), server->params());
            target.Entry.Data.Data_Status = nvdbHason;
        }
        MessageRecorder messages;
        messages.answer(mrOk);
        if (c.paste) {
            ASSERT_TRUE(commands.DataCopy(rowOf(2)));
            EXPECT_EQ(commands.DataPaste(target), 1);
        } else {
            asOwner([&](TDataCommandCtl& own) { EXPECT_EQ(own.DataRestore(target, save), 1); });
        }
        QStringList said;
        for (const auto& m : messages.messages())
            said << m.Text;
        EXPECT_EQ(said, QStringList{cmdtest::damagedQuestion(c.paste ? QStringLiteral("貼り付け") : QStringLiteral("復元"))});
        EXPECT_EQ(accounts(), c.paste ? others : saved);
        EXPECT_EQ(shougou(), c.paste ? QStringLiteral("鈴木商店") : QStringLiteral("佐藤商店"));
        EXPECT_EQ(dataStatus(), QStringLiteral("0"));
        EXPECT_TRUE(dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false));
        dm->fnAccDatDisConnected(folder, false);
        // Its owner writes: NVOWNER his restored data set, SYSDBA the copy he made.
        if (c.paste) {
            EXPECT_EQ(ownerOf(), QStringLiteral("SYSDBA"));
            EXPECT_NO_THROW(cmdtest::exec(remote, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','後から')").arg(++code),
                                          server->params()));
        } else {
            EXPECT_EQ(ownerOf(), kOwner);
            EXPECT_TRUE(ownerWrites(QString::number(++code)));
        }
    }
}

// The owner's data set damaged in its page inventory only, its row marked
// damaged: the engine still reads who reads and writes its tables, so
// SYSDBA's restore of the owner's save (whose tables would leave him out)
// says the owner's words before its question for damaged data, and nothing
// changes.
TEST_F(DamagedOnServer, SysdbasRestoreOverADamagedDataSetWhoseUsersCanBeReadKeepsItsOwner)
{
    ASSERT_TRUE(cmdtest::damageDataSet(QDir(folder).filePath(DataFileName), 64));
    cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1"), server->params());
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    TDataCommandCtl commands;
    commands.Catalogue = &catalogue;
    commands.Hooks.Kengen = [](const QString&) { return true; };
    TDataCmdTarget target = rowOf(1);
    target.Entry.Data.Data_Status = nvdbHason;
    MessageRecorder messages;
    messages.answer(mrOk);
    EXPECT_EQ(commands.DataRestore(target, save), -1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, refusal(QStringLiteral("データの復元")));
    EXPECT_EQ(ownerOf(), kOwner);
}

// A damaged mark says nothing of who is on the data set: a sound data set
// another client has open, its row marked damaged, is neither restored nor
// pasted over. The refusal comes first, nothing is asked, nothing changes.
TEST_F(DamagedOnServer, ARowMarkedDamagedWhoseDataSetIsInUseIsStillRefused)
{
    const QString before = accounts();
    cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1"), server->params());
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    TDataCommandCtl commands;
    commands.Catalogue = &catalogue;
    commands.Hooks.Kengen = [](const QString&) { return true; };
    nvtest::HeldDatabase other(remote, testsupport::FbServer::user(), server->password());
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "paste" : "restore");
        TDataCmdTarget target = rowOf(1);
        target.Entry.Data.Data_Status = nvdbHason;
        MessageRecorder messages;
        messages.answer(mrOk);
        if (paste) {
            ASSERT_TRUE(commands.DataCopy(rowOf(2)));
            EXPECT_EQ(commands.DataPaste(target), 0);
        } else {
            EXPECT_EQ(commands.DataRestore(target, save), 0);
        }
        ASSERT_GE(messages.count(), 1);
        EXPECT_TRUE(messages.messages().front().Text.startsWith(paste ? QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。")
                                                                      : QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。")))
            << messages.messages().front().Text.toStdString();
        for (const auto& m : messages.messages())
            EXPECT_FALSE(m.Text.contains(QStringLiteral("破損データ"))) << m.Text.toStdString();
        EXPECT_EQ(accounts(), before);
    }
}

// A client whose server is another computer receives a save without its
// information block: the save is restored in this computer's work folder and
// read there by this computer's own engine (the server cannot see that
// folder), so the check compares the save's data set with the client's own.
TEST(ReceiveOnAClient, ASaveWithoutItsInformationBlockIsReadOnThisComputer)
{
    testsupport::FbServer srv{testsupport::FbServer::FarSide{}};
    const QString folder = srv.farSideDir() + QStringLiteral("/DATA/0001");
    const QString savedFolder = srv.farSideDir() + QStringLiteral("/DATA/0002");
    {
        TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
        office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                   "VALUES(1,1,:P,'佐藤商店','佐藤商店',2,1,1,17)"),
                    {{QStringLiteral("P"), folder}});
        office.Disconnect();
        ASSERT_TRUE(QFile::copy(office.Path(), srv.dataDir() + QLatin1Char('/') + DataDefFileName));
    }
    for (const auto& [sub, shougou] : {std::pair{QStringLiteral("DATA/0001"), QStringLiteral("佐藤商店")},
                                       std::pair{QStringLiteral("DATA/0002"), QStringLiteral("鈴木商店")}}) {
        TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1', NENDO=1, DATATYPE=2, CODETYPE=1, "
                               "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")
                    .arg(shougou));
        ds.Disconnect();
        const QString here = srv.dataDir() + QLatin1Char('/') + sub;
        ASSERT_TRUE(QDir().mkpath(here));
        ASSERT_TRUE(QFile::copy(ds.Path(), QDir(here).filePath(DataFileName)));
    }
    QTemporaryDir root;
    const int savedPort = FbPort;
    const auto back = qScopeGuard([savedPort] {
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    });
    cmdtest::serverOperator(srv);
    SystemDef.IBPATHDEF = srv.farSideDir();
    SystemDef.IBPATHDAT = folder;
    SystemDef.OPCODE = 10007;
    SystemDef.OPCODE2 = 7;
    SystemDef.OPLevel = 9;
    SystemDef.SystemDBVerMajor = 17;
    // This computer's work folder bears a name the server gives to another
    // folder of its own.
    SystemDef.APPTEMP = srv.farSideDir() + QStringLiteral("/apptemp");
    ASSERT_TRUE(QDir().mkpath(SystemDef.APPTEMP));
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    {
        // The other data set's save, made by the server: no information block.
        TBackupRestoreThread save;
        save.ProcType = 0;
        save.ToolType = nvttIBComp;
        save.ServerName = SystemDef.SERVERNAME;
        save.DataBaseName = QDir(savedFolder).filePath(DataFileName);
        save.FileName = QDir(savedFolder).filePath(DataBackupFileName);
        save.Execute();
        ASSERT_TRUE(save.Result()) << save.ErrInfomation().ErrMessage1.toStdString();
    }
    const QString received = root.filePath(QStringLiteral("received"));
    ASSERT_TRUE(QDir().mkpath(received + QStringLiteral("/ComR")));
    ASSERT_TRUE(QFile::copy(srv.dataDir() + QStringLiteral("/DATA/0002/") + DataBackupFileName,
                            received + QStringLiteral("/ComR/") + DataBackupFileName));

    MessageRecorder messages;
    TfmDataTusin form;
    form.FProcType = 2;
    form.FWorkRoot = received;
    form._DataBackupFile_2 = DataBackupFileName;
    QStringList compared;
    form.OnAgree = [&compared](const QString&, const QStringList& lines, const QString&) {
        compared << lines;
        return false;  // the user declines: nothing is restored
    };
    EXPECT_FALSE(form.RestoreRecvData(true));
    for (const auto& m : messages.messages())
        ADD_FAILURE() << m.Text.toStdString();
    // The check set the save's name beside the client's own.
    EXPECT_TRUE(compared.join(QLatin1Char('\n')).contains(QStringLiteral("鈴木商店"))) << compared.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(compared.join(QLatin1Char('\n')).contains(QStringLiteral("佐藤商店"))) << compared.join(QLatin1Char('\n')).toStdString();
}
