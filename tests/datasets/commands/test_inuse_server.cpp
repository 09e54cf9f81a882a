// Work on a data set that a second program holds: a second process
// (nv_db_holder) keeps office A's data set attached, through a Firebird
// server of the test's own on a client/server installation, or with an
// engine of its own on a stand-alone one. The communication form, the
// cloud-share area setting and choice and the details dialog's rebuild each
// say the data set is in use and go no further: no relay request, no rebuild.

#include "CommFixture.h"
#include "CommandsFixture.h"

#include "common/uAccRecord.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinForm.h"
#include "communication/z5TusinSettei.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "CrashHarness.h"
#include "MessageRecorder.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "TwoComputers.h"
#include "ui/uAccInterface.h"
#include "ui/xBackgroundWork.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace commtest;

const QString kInUse = QStringLiteral("このデータは他のオペレータが使用中です。 ");
// What a client is told of a data set another client's run holds on the server.
const QString kHeld = QStringLiteral("現在、他のユーザーがこのデータの再構築などの処理を行っています。"
                                     "\r処理が終わってから、もう一度行って下さい。"
                                     "\r処理中のコンピュータが停止したり、ネットワークから切り離されたりした場合も、"
                                     "数分で自動的に解除されます。しばらく待ってから、もう一度行って下さい。"
                                     "\r長く解除されない場合は、システム管理者に連絡して下さい。");

// What a client's rebuild whose hold the server gave up says.
const QString kHoldLost = QStringLiteral("データ再構築の処理中にサーバーとの接続が切断されたため、再構築を中止しました。"
                                         "\r再構築したデータは反映せず、データは再構築前の状態のままです（失われたデータはありません）。"
                                         "\rもう一度データの再構築を行って下さい。");

class InUse : public CloudPairTest {
protected:
    void SetUp() override
    {
        savedPort = FbPort;
        CloudPairTest::SetUp();
        pcRegisterDataTusin();
    }
    void TearDown() override
    {
        cmdtest::resetSelectionHooks();
        other.reset();
        dm.reset();
        server.reset();
        CloudPairTest::TearDown();
        FbPort = savedPort;
    }

    // Office A's data set on a server of its own (DATA/0001, the office's
    // system database beside it), the operator a client/server one whose
    // data module holds the catalogue.
    void startServer(bool allAddresses = false)
    {
        server = allAddresses ? std::make_unique<testsupport::FbServer>(testsupport::FbServer::AllAddresses{})
                              : std::make_unique<testsupport::FbServer>();
        folder = server->dataDir() + QStringLiteral("/DATA/0001");
        ASSERT_TRUE(copyFolder(a, folder));
        ASSERT_NO_FATAL_FAILURE(cmdtest::serverOffice(*server));
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.OPLevel = 9;  // the office's administrator may use every data set
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    // The data set chosen in the data module, as while the program works on
    // it, and a second process attached to it through the server.
    void holdOnServer()
    {
        ASSERT_NO_FATAL_FAILURE(startServer());
        SystemDef.IBPATHDAT = folder;
        ASSERT_TRUE(dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false));
        ASSERT_TRUE(dm->fnGetAccInfo());
        other = std::make_unique<nvtest::HeldDatabase>(server->remoteName(QStringLiteral("DATA/0001/") + DataFileName),
                                                       testsupport::FbServer::user(), server->password());
    }
    // Office A's data set on this computer, held by another program.
    void holdLocally()
    {
        folder = a;
        dm = std::make_unique<TDM>();
        other = std::make_unique<nvtest::HeldDatabase>(QDir(folder).filePath(DataFileName));
    }

    // The communication form of `type` started by name, as the menu starts
    // it; `whileShown` runs once a shown form waits for the user.
    int runForm(int type, const std::function<void(TfmDataTusinForm*)>& whileShown = {})
    {
        auto* form = dynamic_cast<TfmDataTusinForm*>(CreateRegisteredModule(QStringLiteral("NvDataTusin")));
        EXPECT_NE(form, nullptr);
        if (!form)
            return -99;
        form->ManualFree = true;
        std::unique_ptr<TfmDataTusinForm> owner(form);
        form->SetOptions({QStringLiteral("SyoriType=%1").arg(type), QStringLiteral("FormStyle=2")});
        auto* poll = new QTimer(form);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, form, [form, whileShown, poll] {
            if (QApplication::activeModalWidget() != form || form->FInitRunning || form->syokisw
                || fnBackgroundWorkRunning())
                return;
            poll->stop();
            if (whileShown)
                whileShown(form);
            if (form->isVisible())
                form->done(mrCancel);
        });
        poll->start();
        return form->ShowDisplay(istShowModal);
    }

    std::unique_ptr<testsupport::FbServer> server;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<nvtest::HeldDatabase> other;
    QString folder;
    int savedPort = 0;
};

// Closes any window that waits for the user while it lives, so that a check
// that lets the work go on fails the test instead of hanging it.
class CloseModals {
public:
    CloseModals()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->done(mrCancel);
        });
        m_timer.start(50);
    }

private:
    QTimer m_timer;
};

QString lastText(const MessageRecorder& m)
{
    return m.count() ? m.last().Text : QString();
}

} // namespace

// The cloud-share area setting and the area choice, on both installations.
TEST_F(InUse, TheCloudAreaSettingAndChoiceRefuseAHeldDataSet)
{
    for (const bool onServer : {false, true}) {
        SCOPED_TRACE(onServer ? "server" : "stand-alone");
        if (onServer)
            ASSERT_NO_FATAL_FAILURE(holdOnServer());
        else
            ASSERT_NO_FATAL_FAILURE(holdLocally());
        CloseModals closing;
        {
            MessageRecorder messages;
            TfrmTusinSettei form;
            EXPECT_EQ(form.Cloud_Set2(folder), 9);
            ASSERT_EQ(messages.count(), 1) << lastText(messages).toStdString();
            EXPECT_EQ(messages.last().Text.toStdString(), kInUse.toStdString()) << "area setting";
        }
        {
            MessageRecorder messages;
            TfmDataTusin form;
            EXPECT_EQ(form.Cloud_Sentaku(folder), 0);
            ASSERT_EQ(messages.count(), 1) << lastText(messages).toStdString();
            EXPECT_EQ(messages.last().Text.toStdString(), kInUse.toStdString()) << "area choice";
            EXPECT_EQ(messages.last().DlgType, mtWarning);
            EXPECT_FALSE(form.FSentaku);
        }
        EXPECT_TRUE(relay.Requests().empty());
        other.reset();
        dm.reset();
    }
}

// On a client/server installation the communication form asks before it
// starts on a data set another operator has open (No: nothing is sent or
// asked), and the details dialog rebuilds nothing while anyone is on it.
TEST_F(InUse, OnAServerTheCommunicationFormAndTheRebuildStopForAHeldDataSet)
{
    ASSERT_NO_FATAL_FAILURE(holdOnServer());
    AccInf.WEB_HOLDER2[1] = QStringLiteral("cash00001111");
    AccInf.PASWORD2[1] = QStringLiteral("CB1");
    const QString asked = QStringLiteral("　\r\nこのデータは他のオペレータが使用中です。");
    const QString start = QStringLiteral("を開始しますか？\r\n ");
    {
        // A cash-book receive: the question comes before the relay is asked.
        relay.Clear();
        MessageRecorder messages;
        messages.answer(mrNo);
        EXPECT_EQ(runForm(4), -1);
        ASSERT_EQ(messages.count(), 1) << lastText(messages).toStdString();
        EXPECT_TRUE(messages.last().Text.startsWith(asked) && messages.last().Text.endsWith(start))
            << "cash-book receive: " << messages.last().Text.toStdString();
        EXPECT_EQ(messages.last().DlgType, mtConfirmation);
        EXPECT_TRUE(relay.Requests().empty()) << "cash-book receive";
    }
    {
        // The data communication window opens, asks, and with No offers no
        // send (F5) or receive (F12) and asks the relay nothing.
        relay.Clear();
        MessageRecorder messages;
        messages.answer(mrNo);
        bool f5 = true, f12 = true;
        runForm(1, [&](TfmDataTusinForm* form) {
            f5 = form->FuncButtons[5]->isEnabled();
            f12 = form->FuncButtons[9]->isEnabled();
        });
        ASSERT_EQ(messages.count(), 1) << lastText(messages).toStdString();
        EXPECT_TRUE(messages.last().Text.startsWith(asked) && messages.last().Text.endsWith(start))
            << "data communication: " << messages.last().Text.toStdString();
        EXPECT_FALSE(f5);
        EXPECT_FALSE(f12);
        EXPECT_TRUE(relay.Requests().empty()) << "data communication";
    }
    {
        // The rebuild of the details dialog.
        MessageRecorder messages;
        cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
        TDataSyosaiInfoBox& details = of.box;
        ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
        details.F7Click();
        ASSERT_EQ(messages.count(), 1) << lastText(messages).toStdString();
        EXPECT_EQ(messages.last().Text, QStringLiteral("現在、他のユーザーがデータに接続中です。"
                                                       "他のユーザーがデータに接続している間はデータの再構築は行えません。"))
            << "rebuild";
        EXPECT_FALSE(details.SaikotikuZumi);

        // Once the other program is gone the rebuild is offered (and declined here).
        other.reset();
        messages.clear();
        messages.answer(mrCancel);
        details.F7Click();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データの再構築を行いますか？"))) << messages.last().Text.toStdString();
    }
}

// The selection dialog's copy (as its save) of a row in the cloud share on a
// client/server installation: the cloud copy is fetched first, only when the
// server has the data set, and with the row locked in the catalogue while it
// comes.
TEST_F(InUse, OnAServerTheCopysCloudFetchChecksTheDataSetAndLocksItsRow)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    AppKind = 0;
    const QString catalogue = server->remoteName(DataDefFileName);
    cmdtest::exec(catalogue,
                  QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR,CLOUD) "
                                 "VALUES(1,1,:P,:E,'山田商店',2,1,8,17,1)")
                      .replace(QStringLiteral(":P"), u'\'' + folder + u'\'')
                      .replace(QStringLiteral(":E"), u'\'' + dataName + u'\''),
                  server->params());
    // The data set's information file says it is shared, as the cloud
    // command leaves it.
    TDataInfomation info;
    info.SetAppType(nvatCS);
    info.WriteIniValue(folder, QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"), QStringLiteral("1"), false);
    const QString lockSql = QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=1");
    pcInstallDataSentakuCommands();
    pcInstallServerSentaku();
    MessageRecorder messages;
    TDataSentakuBox box;
    box.ManualFree = true;
    box.SetOptions({QStringLiteral("SyoriType=1")});
    box.SetPrepare(true);
    int row = -1;
    int32_t entry = -1, child = -1;
    for (int r = 0; r < box.cxGridView1->rowCount() && row < 0; ++r) {
        const TDataListRec* d = box.FindRowDataRec(r, entry, child);
        if (d && d->Rec == 1) {
            row = r;
            ASSERT_EQ(d->CloudShare, nvcsUse);
        }
    }
    ASSERT_GE(row, 0);
    box.FocusRow(row);

    // The data file is not on the server: no fetch.
    const QString file = QDir(folder).filePath(DataFileName);
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    messages.clear();
    DataSentakuCommands().Copy(box);
    EXPECT_TRUE(relay.Requests().empty()) << "fetched without the data set on the server";
    EXPECT_FALSE(box.FCopy);
    EXPECT_EQ(lastText(messages), QStringLiteral("このフォルダには財務データがありません。"));
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    box.DataListRefresh(row);

    CloseModals closing;
    // The area is in another operator's use: the fetch says so, while the
    // row is locked for this operator; the lock is gone afterwards.
    ASSERT_EQ(box.FindRowDataRec(row, entry, child)->CloudShare, nvcsUse);
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "2", QStringLiteral("  12鈴木"), QStringLiteral("PC-2"))));
    QString lockWhileFetching = QStringLiteral("(not asked)");
    TMessageHandler recorder;
    recorder = fnSetMessageHandler([&](const TMessageRequest& m) {
        if (m.Text.startsWith(QStringLiteral("現在使用中のため選択できません。")))
            lockWhileFetching = cmdtest::firstText(catalogue, lockSql, server->params());
        return recorder(m);
    });
    messages.clear();
    DataSentakuCommands().Copy(box);
    fnSetMessageHandler(recorder);
    EXPECT_FALSE(box.FCopy);
    EXPECT_FALSE(relay.Requests().empty());
    // The cloud receive's own lock, told as its own should it be left.
    EXPECT_EQ(lockWhileFetching, QString::number(fnRoadDataLock(TDataLockRoad::CloudReceive, 10))) << lastText(messages).toStdString();
    EXPECT_EQ(cmdtest::firstText(catalogue, lockSql, server->params()), QStringLiteral("0"));
}

// Through a server another client comes now and then (attaches, commits a
// few rows, leaves, pauses) while the details dialog's rebuilds run one
// after another: every row it committed is in the data set afterwards; each
// rebuild either completes or is refused in the rebuild's words.
TEST_F(InUse, OnAServerEveryRowAnotherClientCommitsWhileRebuildsRunIsKept)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    const QString refused = QStringLiteral("現在、他のユーザーがデータに接続中です。"
                                           "他のユーザーがデータに接続している間はデータの再構築は行えません。");
    nvtest::HeldDatabase visitor(remote, testsupport::FbServer::user(), server->password(), nvtest::HeldDatabase::Mode::Visit);
    MessageRecorder messages;
    int done = 0;
    int refusals = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; done < 1 && clock.elapsed() < nvtest::kHangGuardMs; ++round) {
        messages.clear();
        messages.answer(mrOk);
        details.F7Click();
        const QString last = lastText(messages);
        if (last == QStringLiteral("データの再構築は適正に行われました。")) {
            ++done;
            continue;
        }
        EXPECT_EQ(last, refused) << "round " << round;
        ++refusals;
        QThread::msleep(20);
    }
    visitor.release();
    const int committed = visitor.committed();
    ASSERT_GT(committed, 0);
    EXPECT_GE(done, 1) << refusals << " refused";
    TIBDatabase db;
    db.DatabaseName = remote;
    db.Params = TDM::fnConnectParams();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT COUNT(*), MAX(CAST(SUBSTRING(KCODE FROM 2) AS INTEGER)) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), committed) << done << " rebuilt, " << refusals << " refused";
    EXPECT_EQ(q.Fields(1).AsInteger(), committed);
    q.Close();
    tr.Commit();
    db.Close();
}

namespace {

// The accounts of a server's data set, as text; empty when it cannot be read.
QString serverAccounts(const QString& remote)
{
    try {
        return cmdtest::firstText(remote, QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)"),
                                  TDM::fnConnectParams());
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

// Through a server a run holds the data set with the server's own shutdown,
// marked by an attachment the server shows while the run lives. While a run
// holds it, nobody ends the hold: opening it says so in words, a rebuild is
// refused. A rebuild killed at any point while it holds the data set (its
// connections gone with it) leaves it shut: the next open brings it online
// and opens it with every row, and the next rebuild through the details
// dialog completes.
TEST_F(InUse, ARebuildKilledOnAServerWhileItHoldsTheDataSetIsEndedByTheNextLook)
{
    if (nvtest::isCrashChild()) {
        cmdtest::connectToParentsServer();
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("APPTEMP"));
        TDM child;
        ASSERT_TRUE(child.fnAccDefConnected());
        TSaikotikuArgs args;
        args.Folder = nvtest::crashArg(QStringLiteral("DIR"));
        EXPECT_TRUE(fnDataSaikotiku(args));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());
    MessageRecorder messages;
    const QString held = kHeld;

    // A live hold (another run's) stays: opening says so, asking finds it in use.
    {
        platform::DatabaseHold live;
        ASSERT_EQ(live.Take(remote, TDM::fnConnectParams()),
                  platform::DatabaseHold::Outcome::Held);
        for (int look = 0; look < 2; ++look) {
            messages.clear();
            EXPECT_FALSE(dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false));
            EXPECT_EQ(lastText(messages), held);
            EXPECT_TRUE(dm->AccDatInConnection(1, SystemDef.SERVERNAME, folder, false));
        }
        platform::DatabaseHold second;
        EXPECT_EQ(second.Take(remote, TDM::fnConnectParams()),
                  platform::DatabaseHold::Outcome::InUse);
        EXPECT_TRUE(serverAccounts(remote).isEmpty()) << "the held data set was brought online under its run";
    }
    EXPECT_EQ(serverAccounts(remote), before);

    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("PORT"), QString::number(server->port())},
                 {QStringLiteral("PASSWORD"), server->password()},
                 {QStringLiteral("ROOT"), server->dataDir()},
                 {QStringLiteral("DIR"), folder},
                 {QStringLiteral("APPTEMP"), SystemDef.APPTEMP}};
    const QStringList points = nvtest::crashPointsReached(plan).filter(QRegularExpression(QStringLiteral("^rebuild\\.")));
    ASSERT_TRUE(points.contains(QStringLiteral("rebuild.copied"))) << points.join(',').toStdString();
    for (const QString& point : points) {
        SCOPED_TRACE(point.toStdString());
        plan.atPoint = point;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_TRUE(serverAccounts(remote).isEmpty()) << "the killed run's data set is not held";

        // The next open ends the killed run's hold and opens the data set.
        messages.clear();
        EXPECT_TRUE(dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false)) << lastText(messages).toStdString();
        EXPECT_EQ(messages.count(), 0) << lastText(messages).toStdString();
        dm->IBDatabaseDAT.Close();
        EXPECT_EQ(serverAccounts(remote), before);
    }
    // Killed again, the details dialog's rebuild is the next look.
    plan.atPoint = points.first();
    ASSERT_TRUE(nvtest::runCrashChild(plan).killed);
    cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    messages.clear();
    messages.answer(mrOk);
    details.F7Click();
    EXPECT_EQ(lastText(messages), QStringLiteral("データの再構築は適正に行われました。"));
    EXPECT_EQ(serverAccounts(remote), before);
}

// Through a server, someone who arrives while the rebuild's question is open
// (another client attaching, another run holding the data set) is named in
// the rebuild's own words after it, and nothing of the data set is touched.
TEST_F(InUse, OnAServerSomeoneArrivingDuringTheQuestionIsNamedInTheRebuildsWords)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());
    cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    const struct {
        const char* who;
        std::function<std::shared_ptr<void>()> arrive;
    } arrivals[] = {
        {"another client attaches",
         [&] { return std::make_shared<nvtest::HeldDatabase>(remote, testsupport::FbServer::user(), server->password()); }},
        {"another run holds it",
         [&] {
             auto hold = std::make_shared<platform::DatabaseHold>();
             EXPECT_EQ(hold->Take(remote, TDM::fnConnectParams()),
                       platform::DatabaseHold::Outcome::Held);
             return hold;
         }},
    };
    MessageRecorder messages;
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.who);
        messages.clear();
        cmdtest::rebuildWithArrivalAtTheQuestion(details, a.arrive);
        ASSERT_EQ(messages.count(), 1) << lastText(messages).toStdString();
        EXPECT_EQ(lastText(messages), QStringLiteral("現在、他のユーザーがデータに接続中です。"
                                                     "他のユーザーがデータに接続している間はデータの再構築は行えません。"));
        EXPECT_FALSE(details.SaikotikuZumi);
        EXPECT_EQ(serverAccounts(remote), before);
    }
}

// Through a server, a rebuild whose connections the server gives up while it
// runs (as the server's keepalive does for a computer cut off from the
// network, whose program may go on once its network is back) no longer holds
// the data set: a second client opens it and commits a row. The rebuild then
// never puts its file in place: the row is kept, the user is told why the
// rebuild stopped and that nothing was lost, the rebuild's work files are
// gone, and the next rebuild completes with the row.
TEST_F(InUse, OnAServerARebuildWhoseHoldTheServerGaveUpNeverPutsItsFileInPlace)
{
    if (nvtest::isCrashChild()) {
        // The second client: opens the data set as the program does and commits.
        cmdtest::connectToParentsServer();
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.OPLevel = 9;
        const QString dir = nvtest::crashArg(QStringLiteral("DIR"));
        SystemDef.IBPATHDAT = dir;
        MessageRecorder messages;
        TDM b;
        ASSERT_TRUE(b.fnAccDefConnected());
        ASSERT_TRUE(b.fnAccDatConnected(SystemDef.SERVERNAME, dir, false)) << lastText(messages).toStdString();
        TIBTransaction tr(&b.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&b.IBDatabaseDAT, &tr);
        q.SQL.Add(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('B1', '再構築中の記帳')"));
        q.ExecQuery();
        q.Close();
        tr.Commit();
        b.IBDatabaseDAT.Close();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());
    const auto rowsOfB = [&] {
        return cmdtest::firstText(remote, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE = 'B1'"), TDM::fnConnectParams());
    };
    cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("PORT"), QString::number(server->port())},
                 {QStringLiteral("PASSWORD"), server->password()},
                 {QStringLiteral("ROOT"), server->dataDir()},
                 {QStringLiteral("DIR"), folder}};
    std::optional<nvtest::CrashOutcome> second;
    QString stillShut;
    MessageRecorder messages;
    {
        // Right before the rebuild puts its file in place.
        const nvtest::OnceAtPoint atPlacing("rebuild.placing", [&] {
            // The server drops the rebuild's attachment that marks its hold.
            cmdtest::exec(server->remoteName(QStringLiteral("DATA/0001/") + DataFileName + QStringLiteral(".nvmark")),
                          QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"), server->params());
            stillShut = serverAccounts(remote);
            second = nvtest::runCrashChild(plan);
        });
        messages.answer(mrOk);
        details.F7Click();
    }
    ASSERT_TRUE(second.has_value()) << "the rebuild never came to put its file in place";
    EXPECT_TRUE(stillShut.isEmpty()) << "the data set was online before the second client's look";
    EXPECT_EQ(second->exitCode, 0) << second->describe().toStdString();
    QStringList shown;
    for (const auto& m : messages.messages())
        shown << m.Text;
    EXPECT_FALSE(shown.contains(QStringLiteral("データの再構築は適正に行われました。"))) << shown.join(u'/').toStdString();
    EXPECT_EQ(lastText(messages).toStdString(), kHoldLost.toStdString());
    EXPECT_FALSE(details.SaikotikuZumi);
    EXPECT_EQ(rowsOfB(), QStringLiteral("1")) << "the second client's row was lost under the rebuilt file";
    for (const QString& left : QDir(folder).entryList(QDir::Files))
        EXPECT_FALSE(left.endsWith(QLatin1String(".fd_")) || left.endsWith(QLatin1String(".fb_")) || left.contains(QLatin1String(".restoring")))
            << left.toStdString();

    // Run again, the rebuild completes with the row.
    messages.clear();
    messages.answer(mrOk);
    details.F7Click();
    EXPECT_EQ(lastText(messages), QStringLiteral("データの再構築は適正に行われました。"));
    EXPECT_EQ(rowsOfB(), QStringLiteral("1"));
}

// Through a server a rebuild whose hold the server gave up (it dropped the
// attachment that marks the hold) while another client took the data set, and
// whose work fails, leaves the data set to that client's run: still shut when
// the rebuild is over, a third client told the data set is held; once that run
// ends, every row is there. Two moments: the hold is lost before the work
// fails (the failure is then told as the lost connection: the run asks after
// its hold before it speaks), or while the user reads the failure's box (the
// run's release of its hold must then ask itself, or it would bring the data
// set online under the other client's run).
TEST_F(InUse, OnAServerARebuildWhoseHoldTheServerGaveUpLeavesTheNextHoldAlone)
{
    enum class Lost { BeforeTheFailure, WhileTheFailureIsRead };
    for (const Lost when : {Lost::BeforeTheFailure, Lost::WhileTheFailureIsRead}) {
        SCOPED_TRACE(when == Lost::BeforeTheFailure ? "lost before the work fails" : "lost while the failure is read");
        dm.reset();  // the first round's, before its server goes
        ASSERT_NO_FATAL_FAILURE(startServer());
        const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
        const QString before = serverAccounts(remote);
        ASSERT_FALSE(before.isEmpty());
        cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
        TDataSyosaiInfoBox& details = of.box;
        ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
        std::unique_ptr<platform::DatabaseHold> next;
        std::optional<platform::DatabaseHold::Outcome> taken;
        // The server drops the rebuild's mark and another client holds the data set.
        const auto loseTheHold = [&] {
            cmdtest::exec(server->remoteName(QStringLiteral("DATA/0001/") + DataFileName + QStringLiteral(".nvmark")),
                          QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"), server->params());
            next = std::make_unique<platform::DatabaseHold>();
            taken = next->Take(remote, TDM::fnConnectParams());
        };
        MessageRecorder messages;
        bool copied = false;
        {
            // Once the rebuild has its copy, its work is made to fail (the copy goes).
            const nvtest::OnceAtPoint atCopied("rebuild.copied", [&] {
                copied = true;
                if (when == Lost::BeforeTheFailure)
                    loseTheHold();
                QFile::remove(QDir(folder).filePath(QStringLiteral("fmacc2.fd_")));
            });
            // The first box after that is the failure's.
            if (when == Lost::WhileTheFailureIsRead)
                messages.whileShown([&](const MessageRecorder::Entry&) {
                    if (copied && !taken)
                        loseTheHold();
                });
            messages.answer(mrOk);
            details.F7Click();
        }
        ASSERT_TRUE(taken.has_value()) << "the rebuild never came to its copy or its failure";
        ASSERT_EQ(*taken, platform::DatabaseHold::Outcome::Held);
        EXPECT_TRUE(serverAccounts(remote).isEmpty()) << "the rebuild ended the other client's hold";
        EXPECT_TRUE(next->StillHeld());
        ASSERT_GE(messages.count(), 1);
        if (when == Lost::BeforeTheFailure) {
            EXPECT_EQ(lastText(messages).toStdString(), kHoldLost.toStdString());
        } else {
            EXPECT_NE(lastText(messages), kHoldLost);
            EXPECT_NE(lastText(messages), QStringLiteral("データの再構築は適正に行われました。"));
        }
        EXPECT_FALSE(details.SaikotikuZumi);
        messages.clear();
        EXPECT_FALSE(dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false));
        EXPECT_EQ(lastText(messages).toStdString(), kHeld.toStdString());
        next.reset();
        EXPECT_EQ(serverAccounts(remote), before);
    }
}

// Through a server a hold the server gave up (it dropped the attachment that
// marks the hold) while another client took the data set: the release of the
// first leaves the data set shut under the second's hold, though its run
// never asked after its hold before.
TEST_F(InUse, OnAServerTheReleaseOfAHoldTheServerGaveUpLeavesTheNextHoldAlone)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());
    platform::DatabaseHold first;
    ASSERT_EQ(first.Take(remote, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
    cmdtest::exec(server->remoteName(QStringLiteral("DATA/0001/") + DataFileName + QStringLiteral(".nvmark")),
                  QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"), server->params());
    platform::DatabaseHold next;
    ASSERT_EQ(next.Take(remote, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
    first.Release();
    EXPECT_TRUE(serverAccounts(remote).isEmpty()) << "the first hold's release ended the next one's";
    EXPECT_TRUE(next.StillHeld());
    next.Release();
    EXPECT_EQ(serverAccounts(remote), before);
}

// Through a server a database user without the right to create databases
// cannot make the small database that marks a data set's first hold: the
// rebuild says why it failed and who may rebuild, and the data set is left as
// it was.
TEST_F(InUse, OnAServerAUserWhoMayNotCreateDatabasesIsToldWhoMayRebuild)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString mark = QDir(folder).filePath(DataFileName + QStringLiteral(".nvmark"));
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(QFile::exists(mark));
    cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("CREATE USER NVCLERK PASSWORD 'Cl3rk'"), server->params());
    // The clerk reads and writes every table (a user who may not is told so
    // before the question).
    const QStringList tables = cmdtest::firstText(remote, QStringLiteral("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS "
                                                                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                                                  server->params())
                                   .split(QLatin1Char(','));
    for (const QString& t : tables)
        cmdtest::exec(remote, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON \"%1\" TO USER NVCLERK").arg(t), server->params());
    cmdtest::DetailsOfRow of(folder, QStringLiteral("山田商店"));
    ASSERT_EQ(of.box.FuncCaption(7), QStringLiteral("F7:再構築"));
    nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    SystemDef.IBUSER = QStringLiteral("NVCLERK");
    SystemDef.PASWORD = QStringLiteral("Cl3rk");
    MessageRecorder messages;
    messages.answer(mrOk);
    of.box.F7Click();
    EXPECT_EQ(lastText(messages).toStdString(),
              QStringLiteral("データ再構築の処理に失敗しました。"
                             "\rデータの再構築ではサーバーに新しいデータベースを作成しますが、"
                             "現在のデータベースユーザー（NVCLERK）にはデータベースを作成する権限がありません。"
                             "\rデータベースを作成する権限のあるユーザー（SYSDBAなど）で再構築を行うか、"
                             "システム管理者に権限の設定を依頼して下さい。")
                  .toStdString());
    EXPECT_FALSE(of.box.SaikotikuZumi);
    EXPECT_FALSE(QFile::exists(mark));
    // Read as the server's own user.
    EXPECT_EQ(cmdtest::firstText(remote, QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)"),
                                 server->params()),
              before);
}

// Through a server, a client that looks at a data set another client's run
// holds is refused in words and leaves it shut, whatever database user it
// logs on as (the owner of the data sets, who may bring it online), whatever
// copy of the definition database it names and however it spells the
// folder. Once the run has ended it opens the data set with every row.
TEST_F(InUse, OnAServerALiveHoldIsKeptWhateverUserDefinitionDatabaseOrSpellingTheLookUses)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    // The office's own database user owns the data set (restored as that user
    // before the server opens it) and may use the file routines of both
    // copies of the definition database.
    const QString owner = QStringLiteral("NVOFFICE");
    const QString ownerPassword = QStringLiteral("Of1ce");
    const QString file = QDir(folder).filePath(DataFileName);
    ASSERT_EQ(cmdtest::restoreAsOwner(file, owner), QString());
    const QString copyRoot = server->dataDir() + QStringLiteral("/copy");
    ASSERT_TRUE(QDir().mkpath(copyRoot));
    {
        nvtest::TempDatabase sys(platform::DbKind::System);
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), copyRoot + QLatin1Char('/') + DataDefFileName));
    }
    cmdtest::exec(server->remoteName(DataDefFileName), QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(owner, ownerPassword),
                  server->params());
    for (const QString& definitions : {DataDefFileName, QStringLiteral("copy/") + DataDefFileName})
        for (const char* routine : {"FILEOPERATION", "DIRECTORYTEST"})
            cmdtest::exec(server->remoteName(definitions),
                          QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO USER %2").arg(QLatin1String(routine), owner),
                          server->params());
    ASSERT_EQ(cmdtest::firstText(remote, QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"),
                                 server->params()),
              owner);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());

    struct Look {
        const char* how;
        QString user, password, definitions, folder;
    };
    const Look looks[] = {
        {"another database user", owner, ownerPassword, server->dataDir(), folder},
        {"another copy of the definition database", testsupport::FbServer::user(), server->password(), copyRoot, folder},
        {"the folder with a doubled separator", testsupport::FbServer::user(), server->password(), server->dataDir(),
         server->dataDir() + QStringLiteral("/DATA//0001")},
    };
    auto lookAs = [&](const Look& look, const std::function<void(TDM&)>& what) {
        nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
        SystemDef.IBUSER = look.user;
        SystemDef.PASWORD = look.password;
        SystemDef.IBPATHDEF = look.definitions;
        {
            TDM b;
            ASSERT_TRUE(b.fnAccDefConnected());
            what(b);
        }
        DM = dm.get();
    };
    MessageRecorder messages;
    {
        platform::DatabaseHold live;
        ASSERT_EQ(live.Take(remote, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
        for (const Look& look : looks) {
            SCOPED_TRACE(look.how);
            lookAs(look, [&](TDM& b) {
                messages.clear();
                EXPECT_FALSE(b.fnAccDatConnected(SystemDef.SERVERNAME, look.folder, false)) << "opened under a live hold";
                EXPECT_EQ(lastText(messages).toStdString(), kHeld.toStdString());
                EXPECT_TRUE(b.AccDatInConnection(1, SystemDef.SERVERNAME, look.folder, false));
            });
            EXPECT_TRUE(serverAccounts(remote).isEmpty()) << "the live hold was ended";
        }
    }
    EXPECT_EQ(serverAccounts(remote), before);
    // The hold over, every one of them opens the data set.
    for (const Look& look : looks) {
        SCOPED_TRACE(look.how);
        lookAs(look, [&](TDM& b) {
            messages.clear();
            EXPECT_TRUE(b.fnAccDatConnected(SystemDef.SERVERNAME, look.folder, false)) << lastText(messages).toStdString();
            EXPECT_EQ(messages.count(), 0) << lastText(messages).toStdString();
        });
    }
}

namespace {

// Runs `action` once, when the hold's log says a look is about to bring a
// shut database online (the moment after its look at the mark).
std::function<void()> g_whenBroughtOnline;
QtMessageHandler g_previousHandler = nullptr;

void watchingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_whenBroughtOnline && message.endsWith(QLatin1String("it is brought online"))) {
        const std::function<void()> action = std::move(g_whenBroughtOnline);
        g_whenBroughtOnline = nullptr;
        action();
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// Through a server a look that finds the data set shut by a run that no
// longer runs brings it online while it holds the hold's mark itself: a run
// that begins a hold in that moment is refused, and no live hold is ended.
// Both entries that look: the open and the in-use question.
TEST_F(InUse, OnAServerAHoldBegunWhileALookBringsTheDataSetOnlineIsNeverEnded)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());
    const struct {
        const char* entry;
        std::function<bool()> look;  // true when the data set was found usable
    } entries[] = {
        {"open",
         [&] {
             const bool opened = dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false);
             dm->IBDatabaseDAT.Close();
             return opened;
         }},
        {"in-use question", [&] { return !dm->AccDatInConnection(1, SystemDef.SERVERNAME, folder, false); }},
    };
    g_previousHandler = qInstallMessageHandler(watchingHandler);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        // A run killed while it held the data set: shut down, nobody marking it.
        {
            QString database;
            const platform::ServiceConnection conn = platform::ServiceConnectionOf(remote, TDM::fnConnectParams(), database);
            platform::ShutdownDatabaseFull(conn, database);
        }
        ASSERT_TRUE(serverAccounts(remote).isEmpty());
        auto late = std::make_unique<platform::DatabaseHold>();
        std::optional<platform::DatabaseHold::Outcome> outcome;
        g_whenBroughtOnline = [&] { outcome = late->Take(remote, TDM::fnConnectParams()); };
        MessageRecorder messages;
        EXPECT_TRUE(e.look()) << lastText(messages).toStdString();
        g_whenBroughtOnline = nullptr;
        ASSERT_TRUE(outcome.has_value()) << "the look never brought the data set online";
        EXPECT_EQ(*outcome, platform::DatabaseHold::Outcome::InUse) << "a hold began while the look brought the data set online";
        if (*outcome == platform::DatabaseHold::Outcome::Held) {
            EXPECT_TRUE(serverAccounts(remote).isEmpty()) << "the look ended the hold that began meanwhile";
        }
        late.reset();
        EXPECT_EQ(serverAccounts(remote), before);
    }
    qInstallMessageHandler(g_previousHandler);
}

using testsupport::TwoComputers;

// Through a server set up as the README says, the hold of a client whose
// network goes away while it holds the data set ends by itself: until the
// server gives that client up, every look is told what is happening and what
// to do; then the next open brings the data set online with every row. When
// the client comes back while another run holds the data set, the end of its
// run leaves that hold alone. The
// server's keepalive is shortened for the test (5 s idle, 3 probes 2 s apart,
// where the README sets 60 s and 4 probes 15 s apart).
TEST_F(InUse, OnAServerSetUpAsTheReadmeSaysTheHoldOfAClientCutOffEndsWithinMoments)
{
    if (nvtest::isCrashChild()) {
        // The other computer: takes the hold the rebuild takes and keeps it.
        AppType = nvatCS;
        FbPort = nvtest::crashArg(QStringLiteral("PORT")).toInt();
        SystemDef.SERVERNAME = TwoComputers::ServerAddress();
        SystemDef.IBUSER = testsupport::FbServer::user();
        SystemDef.PASWORD = nvtest::crashArg(QStringLiteral("PASSWORD"));
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, nvtest::crashArg(QStringLiteral("DIR")), DataFileName),
                            TDM::fnConnectParams()),
                  platform::DatabaseHold::Outcome::Held);
        QFile ready(nvtest::crashArg(QStringLiteral("READY")));
        ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
        ready.close();
        // Its run ends once the test says so (its network back).
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(nvtest::crashArg(QStringLiteral("GO"))) && waited.elapsed() < 120000)
            QThread::msleep(50);
        hold.Release();
        return;
    }
    TwoComputers network;
    ASSERT_TRUE(network.ok()) << network.error().toStdString();
    ASSERT_TRUE(network.SetServerKeepalive(5, 2, 3)) << network.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(startServer(true));
    const QString remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString before = serverAccounts(remote);
    ASSERT_FALSE(before.isEmpty());

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString ready = work.filePath(QStringLiteral("ready"));
    const QString go = work.filePath(QStringLiteral("go"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NV_CRASH_CHILD"), QStringLiteral("1"));
    for (const auto& [name, value] : {std::pair{QStringLiteral("PORT"), QString::number(server->port())},
                                      std::pair{QStringLiteral("PASSWORD"), server->password()}, std::pair{QStringLiteral("DIR"), folder},
                                      std::pair{QStringLiteral("READY"), ready}, std::pair{QStringLiteral("GO"), go}})
        env.insert(QStringLiteral("NV_CRASH_ARG_") + name, value);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess other;
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    other.start(QStringLiteral("/usr/sbin/ip"),
                {QStringLiteral("netns"), QStringLiteral("exec"), network.otherComputer(), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(self->test_suite_name()), QLatin1String(self->name()))});
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(ready) && other.state() != QProcess::NotRunning && clock.elapsed() < nvtest::kHangGuardMs)
        other.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(ready)) << other.readAll().toStdString();

    MessageRecorder messages;
    EXPECT_FALSE(dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false));
    EXPECT_EQ(lastText(messages).toStdString(), kHeld.toStdString());
    ASSERT_TRUE(network.CutOff()) << network.error().toStdString();
    clock.restart();
    int toldMeanwhile = 0;
    bool opened = false;
    while (!opened && clock.elapsed() < 45000) {
        messages.clear();
        opened = dm->fnAccDatConnected(SystemDef.SERVERNAME, folder, false);
        if (!opened) {
            EXPECT_EQ(lastText(messages).toStdString(), kHeld.toStdString());
            ++toldMeanwhile;
            QThread::msleep(500);
        }
    }
    const qint64 ended = clock.elapsed();
    ASSERT_TRUE(opened) << "the hold of the computer cut off still stands after " << ended << " ms";
    EXPECT_LT(ended, 30000);
    EXPECT_GE(toldMeanwhile, 1);
    EXPECT_EQ(messages.count(), 0) << lastText(messages).toStdString();
    dm->IBDatabaseDAT.Close();
    EXPECT_EQ(serverAccounts(remote), before);

    // A run of this computer holds the data set; the other computer comes
    // back and its run ends.
    platform::DatabaseHold next;
    ASSERT_EQ(next.Take(remote, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
    ASSERT_TRUE(network.Reconnect()) << network.error().toStdString();
    {
        QFile goFile(go);
        ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(other.waitForFinished(60000)) << "the run of the computer that came back did not end";
    EXPECT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    EXPECT_TRUE(serverAccounts(remote).isEmpty()) << "the computer that came back ended the hold of another run";
    EXPECT_TRUE(next.StillHeld());
    next.Release();
    EXPECT_EQ(serverAccounts(remote), before);
}
