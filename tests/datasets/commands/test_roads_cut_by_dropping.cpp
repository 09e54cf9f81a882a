// Roads of a client whose network to the database server dies the way most
// do in an office: every packet dropped between the two computers, both
// links up, nothing coming back (no reset, no unreachable). Each road runs in
// a child process on a computer of its own, started from the program's main
// loop with the program's real end request; the child drops the network
// itself at a named step of the road, from the thread that reaches it. The
// connections' silence limit is 4 s here (NV_SERVER_SILENCE_SECONDS; the
// product's 90 s), the server's keepalive as the README sets it, shortened.

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "TwoComputers.h"
#include "WaitUntil.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataCommands.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/core/DataMarks.h"
#include "datasets/uAccBackupRestore.h"
#include "maintenance/dbupdate/z5DbUpdate.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using nvtest::TempDatabase;
using platform::DbKind;

const QString kLost = QStringLiteral("何らかの原因でネットワークが物理的に切断されている");

// --- The child: a client on the other computer ------------------------------

QString gRouter;
std::string gDropAt;
std::atomic<bool> gDropped{false};
QElapsedTimer gSinceCut;

void dropTheNetwork()
{
    if (gDropped.exchange(true))
        return;
    EXPECT_TRUE(testsupport::TwoComputers::DropFrom(gRouter));
    gSinceCut.start();
    std::printf("network cut by dropping\n");
    std::fflush(stdout);
}

void dropAtTheStep(const char* name)
{
    if (!gDropAt.empty() && gDropAt == name)
        dropTheNetwork();
}

// The office as the child's operator reaches it through the server.
struct Client {
    QString Dir;
    QString First() const { return Dir + QStringLiteral("/DATA/0001"); }
    TDataSentakuListCtl Catalogue;
    TDataCommandCtl Commands;

    Client()
    {
        Dir = nvtest::crashArg(QStringLiteral("DIR"));
        AppType = nvatCS;
        FbPort = nvtest::crashArg(QStringLiteral("PORT")).toInt();
        SystemDef = TSystemDef{};
        SystemDef.SERVERNAME = testsupport::TwoComputers::ServerAddress();
        SystemDef.IBPATHDEF = Dir;
        SystemDef.IBPATHDAT = First();
        SystemDef.IBUSER = testsupport::FbServer::user();
        SystemDef.PASWORD = nvtest::crashArg(QStringLiteral("PASSWORD"));
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.SERVER_TEMP = Dir + QStringLiteral("/temp");
        SystemDef.TEMP = Dir + QStringLiteral("/exchange");
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("APPTEMP"));
        QDir().mkpath(SystemDef.TEMP);
        QDir().mkpath(SystemDef.APPTEMP);
        Catalogue.FAppType = nvatCS;
        Commands.Catalogue = &Catalogue;
        Commands.Hooks.Kengen = [](const QString&) { return true; };
        gRouter = nvtest::crashArg(QStringLiteral("ROUTER"));
    }

    TDataCmdTarget Row() const
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = 1;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = First();
        t.Entry.Data.Shougou = QStringLiteral("佐藤商店");
        t.Folder = First();
        return t;
    }
};

// What the child saw: every message, when the lost-connection message came
// and when the road came back (ms after the cut), and how the main loop ended.
struct Outcome {
    QStringList shown;
    qint64 lostAt = -1;
    qint64 backAt = -1;
    int terminates = 0;
    int loop = -1;
    std::string said() const { return shown.join(QStringLiteral("\n---\n")).toStdString(); }
    int count(const QString& text) const { return static_cast<int>(shown.filter(text).size()); }
};

// Runs the road from the program's main loop as the program does: the
// program's own end request ends the loop after the current event; every box
// is answered as the user would (OK).
Outcome runRoad(const char* dropAt, const std::function<void()>& road)
{
    Outcome out;
    MessageRecorder messages;
    const TMessageHandler recorder = fnSetMessageHandler({});
    fnSetMessageHandler([&](const TMessageRequest& m) {
        if (m.Text.contains(kLost) && out.lostAt < 0)
            out.lostAt = gSinceCut.isValid() ? gSinceCut.elapsed() : 0;
        return recorder(m);
    });
    fnSetTerminateHandler([&out] {
        ++out.terminates;
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    gDropAt = dropAt;
    platform::setCrashPointHook(dropAtTheStep);
    QTimer::singleShot(0, [&] {
        road();
        out.backAt = gSinceCut.isValid() ? gSinceCut.elapsed() : -1;
        if (out.terminates == 0)
            QCoreApplication::exit(3);
    });
    out.loop = QApplication::exec();
    platform::setCrashPointHook(nullptr);
    fnSetMessageHandler(recorder);
    for (const MessageRecorder::Entry& m : messages.messages())
        out.shown << fnMessageTextToLines(m.Text);
    std::printf("messages:\n%s\nthe lost connection told %lld ms after the cut, the road back %lld ms after it\n",
                out.said().c_str(), static_cast<long long>(out.lostAt), static_cast<long long>(out.backAt));
    std::fflush(stdout);
    return out;
}

// The road told the lost connection once, in its words, and the program
// ends as they say: the road came back within seconds of the OK.
void endsAsTheLostConnectionSays(const Outcome& o)
{
    EXPECT_TRUE(gDropped.load()) << "the network was not cut at " << gDropAt;
    EXPECT_EQ(o.count(kLost), 1) << o.said();
    EXPECT_GE(o.terminates, 1) << o.said();
    EXPECT_EQ(o.loop, 0) << o.said();
    EXPECT_TRUE(DBErrorAbort);
    EXPECT_GE(o.lostAt, 0) << o.said();
    EXPECT_GE(o.backAt, 0) << o.said();
    // The silence limit is 4 s here: the words come with it, the road's end a
    // few seconds after them (a loaded machine included), never minutes.
    EXPECT_LT(o.backAt - o.lostAt, 15000) << o.said();
}

// --- The parent: the server's computer -------------------------------------



// Two computers, the server on the first with its keepalive as the README
// sets it (shortened), and the office on it: catalogue row 1 names the data
// set "佐藤商店" in DATA/0001, the office's backup of it beside it.
struct Office {
    const nvtest::ScopedEnv silence{"NV_SERVER_SILENCE_SECONDS", QByteArray("4")};
    testsupport::TwoComputers network;
    std::unique_ptr<testsupport::FbServer> server;
    QTemporaryDir apptemp;
    QString first;

    void Make()
    {
        ASSERT_TRUE(network.ok()) << network.error().toStdString();
        ASSERT_TRUE(network.SetServerKeepalive(3, 1, 2)) << network.error().toStdString();
        server = std::make_unique<testsupport::FbServer>(testsupport::FbServer::AllAddresses{});
        first = server->dataDir() + QStringLiteral("/DATA/0001");
        TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
        office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                   "VALUES(1,1,:P,'佐藤商店','佐藤商店',2,1,2024,17)"),
                    {{QStringLiteral("P"), first}});
        office.Disconnect();
        ASSERT_TRUE(QFile::copy(office.Path(), server->dataDir() + QLatin1Char('/') + DataDefFileName));
        const QString data = QDir(first).filePath(DataFileName);
        nvtest::CopyPreparedDataSet(data, cmdtest::satoShoten());
        TBackupRestoreThread w;
        w.ProcType = 0;
        w.ToolType = nvttIBComp;
        w.DataBaseName = data;
        w.FileName = QDir(first).filePath(DataBackupFileName);
        w.Execute();
        ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
    }
    QString Remote() const { return server->remoteName(QStringLiteral("DATA/0001/") + DataFileName); }
    QString Accounts() const { return cmdtest::firstText(Remote(), cmdtest::kAccounts, server->params()); }

    // Runs the calling test's child on the other computer; a child that never
    // comes back fails at the guard instead of hanging the suite.
    nvtest::CrashOutcome RunClient(QMap<QString, QString> more = {})
    {
        nvtest::CrashPlan plan;
        plan.timeoutMs = nvtest::kHangGuardMs;
        plan.networkNamespace = network.otherComputer();
        plan.args = {{QStringLiteral("DIR"), server->dataDir()},
                     {QStringLiteral("PORT"), QString::number(server->port())},
                     {QStringLiteral("PASSWORD"), server->password()},
                     {QStringLiteral("ROUTER"), network.router()},
                     {QStringLiteral("APPTEMP"), apptemp.filePath(QStringLiteral("apptemp"))}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            plan.args.insert(it.key(), it.value());
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        // The measured times, for the record.
        for (const QString& line : r.output.split(u'\n'))
            if (line.contains(QStringLiteral("ms after the cut")))
                std::printf("%s\n", qPrintable(line));
        EXPECT_TRUE(r.output.contains(QStringLiteral("network cut by dropping"))) << r.describe().toStdString();
        EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
        return r;
    }

    // The server gives the cut-off client up (its keepalive): none of its
    // attachments is left on the data set.
    bool ClientGivenUp() const
    {
        return nvtest::waitUntil([this] {
            try {
                return cmdtest::firstText(Remote(), QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                                                   "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"),
                                          server->params())
                       == QStringLiteral("0");
            } catch (const std::exception&) {
                return false;  // still held shut by the cut-off client
            }
        });
    }
};

} // namespace

// The restore command cut at its check (the network drops everything as the
// restore takes its row lock): the lock's failure is told as the lost
// connection, not as other users, and the road ends with it - no run mark,
// no backup tool, no failure of its own after the program said it ends. The
// data set stays as it was.
TEST(RoadsCutByDropping, ARestoreCutAtItsCheckSaysTheLostConnectionAndEndsWithIt)
{
    if (nvtest::isCrashChild()) {
        Client client;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        const Outcome o = runRoad("restore.checked", [&client] {
            TDataCmdTarget row = client.Row();
            client.Commands.DataRestore(row, client.First(), false, true);
        });
        endsAsTheLostConnectionSays(o);
        EXPECT_EQ(o.count(QStringLiteral("データのロックを設定できませんでした")), 0) << o.said();
        EXPECT_EQ(o.count(QStringLiteral("データベースの復元に失敗しました")), 0) << o.said();
        return;
    }
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    const QString before = office.Accounts();
    office.RunClient();
    ASSERT_TRUE(office.ClientGivenUp());
    EXPECT_EQ(office.Accounts(), before);
    EXPECT_FALSE(QFile::exists(QDir(office.first).filePath(DataFileName) + QStringLiteral(".restoring")));
}

// The restore of a backup on the client's computer runs the engine's backup
// tool against the server, whose connection carries none of the program's
// limits: the network drops everything as the tool starts. The program's
// watch of the server stops the tool within the silence limit, the run says
// the lost connection and the program ends with it, instead of the tool
// waiting on its connection for minutes.
TEST(RoadsCutByDropping, TheBackupToolOfARestoreIsStoppedWhenTheServerFallsSilent)
{
    if (nvtest::isCrashChild()) {
        Client client;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        const QString saved = nvtest::crashArg(QStringLiteral("SAVED"));
        const Outcome o = runRoad("gbak.server-watched", [&client, &saved] {
            TDataCmdTarget row = client.Row();
            client.Commands.DataRestore(row, saved, false, false);
        });
        endsAsTheLostConnectionSays(o);
        // From the cut: the watch's next question and the silence limit.
        EXPECT_LT(o.backAt, 30000) << o.said();
        EXPECT_EQ(o.count(QStringLiteral("データベースの復元に失敗しました")), 0) << o.said();
        return;
    }
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    const QString before = office.Accounts();
    // The backup the user restores lies on the client's computer, with the
    // information block a save writes.
    QTemporaryDir saved;
    {
        TBackupRestoreThread w;
        w.ProcType = 0;
        w.ToolType = nvttIBComp;
        w.DataBaseName = QDir(office.first).filePath(DataFileName);
        w.FileName = saved.filePath(DataBackupFileName);
        w.AddZaimuInf = true;
        w.Inf_Shougou = QStringLiteral("佐藤商店");
        w.Inf_Kishu = QStringLiteral("2024/01/01");
        w.Inf_Kimatu = QStringLiteral("2024/12/31");
        w.Inf_DataVersion = QStringLiteral("17.0.0");
        w.Execute();
        ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
    }
    office.RunClient({{QStringLiteral("SAVED"), saved.path()}});
    ASSERT_TRUE(office.ClientGivenUp());
    EXPECT_EQ(office.Accounts(), before);
}

// A structure update of two steps (a column added, then rows written) cut as
// its second step starts: the failure names the lost connection and what the
// user does, never another user's commits; the pre-update copy stays noted as
// the run's, and the next run, once the network is back, puts it back and
// completes the update: the data set ends as after the update, every row kept.
TEST(RoadsCutByDropping, AStructureUpdateCutBetweenItsStepsIsToldAsTheLostConnectionAndTheNextRunCompletesIt)
{
    const auto steps = [](TDbUpdateBox& box, const std::function<void()>& beforeTheSecond) {
        const QString name = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, DataFileName);
        TDbUpdateListRec column;
        column.Major = 17;
        column.Minor = 1;
        column.DbHenko = 1;
        column.UpdateFunc = [name] {
            cmdtest::exec(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"), TDM::fnConnectParams());
            return 1;
        };
        TDbUpdateListRec rows = column;
        rows.Minor = 2;
        rows.UpdateFunc = [name, beforeTheSecond] {
            TIBDatabase db;
            db.DatabaseName = name;
            db.Params = TDM::fnConnectParams();
            db.Open();
            beforeTheSecond();
            TIBTransaction tr(&db);
            tr.StartTransaction();
            TIBSQL q(&db, &tr);
            q.SQL.Add(QStringLiteral("UPDATE KAMOKUMST SET NEWCOL1 = 1"));
            q.ExecQuery();
            q.SQL.Clear();
            q.SQL.Add(QStringLiteral("UPDATE ACCVERSION SET MAJOR=17, MINOR1=2, MINOR2=0 WHERE REC=1"));
            q.ExecQuery();
            tr.Commit();
            db.Close();
            return 1;
        };
        box.UserDbUpdateList() = {column, rows};
    };
    if (nvtest::isCrashChild()) {
        Client client;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        TDbUpdateBox box;
        TMessage2InfoRec told;
        box.OnShowMessageBox2 = [&told](TMessage2InfoRec& m) {
            told = m;
            return 1;
        };
        steps(box, dropTheNetwork);
        box.DbUpdateInit(1, QStringLiteral("17.0.0"));
        ASSERT_TRUE(box.DataUpdateJikkoFlg());
        const Outcome o = runRoad("", [&box] { box.btnOkClick(); });
        QStringList lines;
        for (const auto& c : told.Caption)
            lines << c.Text;
        const std::string failure = lines.join(u'\n').toStdString();
        std::printf("the update's box:\n%s\n", failure.c_str());
        EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("サーバーとの接続が切断された"))) << failure;
        // The copy is kept on the server too: any computer of the office finishes the update.
        EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("fmacc2.fdb.nvupcopy）とこのコンピューター"))) << failure;
        EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("このコンピューターまたは他のコンピューターで、もう一度このデータを選択して"
                                                              "更新を実行して下さい。")))
            << failure;
        EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("他のユーザーがデータを変更した"))) << failure;
        endsAsTheLostConnectionSays(o);
        EXPECT_TRUE(QFile::exists(SystemDef.APPTEMP + QStringLiteral("/dataup/") + DataBackupFileName));
        return;
    }
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    const QString before = office.Accounts();
    office.RunClient();
    ASSERT_TRUE(office.network.Reconnect()) << office.network.error().toStdString();
    ASSERT_TRUE(office.ClientGivenUp());
    // Half updated: step 1's column, not yet step 2's rows.
    EXPECT_EQ(cmdtest::firstText(office.Remote(), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE NEWCOL1 IS NOT NULL"),
                                 office.server->params()),
              QStringLiteral("0"));

    // The next run of the same operator (the client's work folder), the
    // network back.
    const nvtest::ScopedRestore<TNvAppType> appType(AppType);
    const nvtest::ScopedRestore<int32_t> port(FbPort);
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    cmdtest::connectToServer(*office.server);
    SystemDef.IBPATHDAT = office.first;
    SystemDef.APPTEMP = office.apptemp.filePath(QStringLiteral("apptemp"));
    SystemDef.OPLevel = 9;
    SystemDef.SystemDBVerMajor = 17;
    MessageRecorder messages;
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    TDbUpdateBox box;
    box.OnShowMessageBox2 = [](TMessage2InfoRec& m) {
        ADD_FAILURE() << m.Caption[0].Text.toStdString() << " " << m.Caption[2].Text.toStdString() << " "
                      << m.Caption[3].Text.toStdString();
        return 1;
    };
    steps(box, [] {});
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    ASSERT_TRUE(box.DataUpdateJikkoFlg());
    box.btnOkClick();
    EXPECT_TRUE(box.DataUpdateKekkaFlg());
    EXPECT_EQ(cmdtest::firstText(office.Remote(), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE NEWCOL1 IS NULL"),
                                 office.server->params()),
              QStringLiteral("0"));
    EXPECT_EQ(cmdtest::firstText(office.Remote(), QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"),
                                 office.server->params()),
              QStringLiteral("17.2.0"));
    EXPECT_EQ(office.Accounts(), before);
    EXPECT_FALSE(QFile::exists(SystemDef.APPTEMP + QStringLiteral("/dataup/") + DataBackupFileName));
}

// F7 of the details dialog (the rebuild) cut once its copies lie beside the
// data set on the server: the safety copy and the backup, full copies with
// the personal numbers. The next look at the list, once the server has given
// the cut-off client up (no run marks the data set), removes every file the
// stopped rebuild left, not only the scratch file.
TEST(RoadsCutByDropping, TheNextLookRemovesEveryWorkFileOfARebuildCutByDropping)
{
    if (nvtest::isCrashChild()) {
        Client client;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        const Outcome o = runRoad("copy.restored", [&client] {
            cmdtest::DetailsOfRow of(client.First(), QStringLiteral("佐藤商店"));
            of.box.Catalogue = &client.Catalogue;
            of.box.F7Click();
        });
        EXPECT_TRUE(gDropped.load());
        EXPECT_GE(o.backAt, 0) << o.said();
        return;
    }
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    office.RunClient();
    const QStringList left = fnRebuildWorkFiles(office.first);
    ASSERT_EQ(left.size(), 2);
    for (const QString& f : left)
        ASSERT_TRUE(QFile::exists(f)) << f.toStdString() << ": the cut did not leave the rebuild's copies";
    ASSERT_TRUE(office.network.Reconnect()) << office.network.error().toStdString();

    // The next look: the list of the office as another client reads it.
    const nvtest::ScopedRestore<TNvAppType> appType(AppType);
    const nvtest::ScopedRestore<int32_t> port(FbPort);
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    cmdtest::connectToServer(*office.server);
    SystemDef.OPCODE = 10012;
    SystemDef.OPLevel = 9;
    SystemDef.SystemDBVerMajor = 17;
    MessageRecorder messages;
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    const auto nothingLeft = [&] {
        for (const QString& f : left + fnDataMarkScratchFiles(office.first))
            if (QFile::exists(f))
                return false;
        return true;
    };
    EXPECT_TRUE(nvtest::waitUntil([&] {
        catalogue.Execute(0, nvsfRec, nvstAsc, QString());
        return nothingLeft();
    })) << "the next look left the stopped rebuild's copies";
}

// F7 of the details dialog cut by dropping at three steps of its placing:
// before the rebuilt file is sent to its place, while the server puts it
// there (the answer lost with the network), and once the server has said it
// is there. The user reads, after the lost connection's words, what was
// done: nothing (the data set as it was), perhaps placed, or rebuilt, and
// whether the row's lock left goes by itself. Once the server has given the
// cut-off client up, the next look at the list takes the lock off the
// rebuilt data set without rebuilding it again (its creation stamp is the
// one the cut run put there), and off the data set the cut left untouched
// (its original file in place, no placing begun); it opens and takes a
// write. The data set whose placing was under way keeps its original file
// and the rebuild's lock with its way out.
TEST(RoadsCutByDropping, ARebuildCutAroundItsPlacingSaysWhatWasDoneAndTheNextLookSettlesARebuiltOne)
{
    const QString rebuilt = QStringLiteral("データの再構築は完了し、再構築したデータは反映されています。");
    const QString byItself = QStringLiteral("次にデータ選択画面でこのデータを表示したときに、データのロックは自動的に解除されます。");
    const QString asBefore = QStringLiteral("再構築したデータは反映せず、データは再構築前の状態のままです");
    const QString unanswered = QStringLiteral("反映されたかどうかを確認できませんでした。");
    const struct {
        const char* at;
        bool placed;
        bool freed;  // the next look takes the lock off
        QStringList said;
        QStringList notSaid;
    } cases[] = {
        {"rebuild.placing", false, true, {asBefore, byItself}, {rebuilt, unanswered}},
        {"restore.before-place", false, false, {unanswered, byItself}, {rebuilt, asBefore}},
        {"restore.placed", true, true, {rebuilt, byItself}, {asBefore, unanswered, QStringLiteral("データの再構築は適正に行われました。")}},
    };
    if (nvtest::isCrashChild()) {
        Client client;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        const std::string at = nvtest::crashArg(QStringLiteral("AT")).toStdString();
        const Outcome o = runRoad(at.c_str(), [&client] {
            cmdtest::DetailsOfRow of(client.First(), QStringLiteral("佐藤商店"));
            of.box.Catalogue = &client.Catalogue;
            of.box.F7Click();
        });
        endsAsTheLostConnectionSays(o);
        for (const auto& c : cases) {
            if (at != c.at)
                continue;
            const QString all = o.shown.join(u'\n');
            for (const QString& words : c.said)
                EXPECT_TRUE(all.contains(words)) << words.toStdString() << "\n" << o.said();
            for (const QString& words : c.notSaid)
                EXPECT_FALSE(all.contains(words)) << words.toStdString() << "\n" << o.said();
        }
        return;
    }
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    const QString before = office.Accounts();
    const QString systemDb = office.server->remoteName(DataDefFileName);
    const auto lockOfRow = [&] {
        return cmdtest::firstText(systemDb, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1"), office.server->params()).toInt();
    };
    const auto stamp = [&] { return platform::CreationStampOf(office.Remote(), office.server->params()); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        cmdtest::exec(systemDb, QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"), office.server->params());
        const QString original = stamp();
        office.RunClient({{QStringLiteral("AT"), QString::fromLatin1(c.at)}});
        ASSERT_TRUE(office.network.Reconnect()) << office.network.error().toStdString();
        const int32_t left = lockOfRow();
        ASSERT_TRUE(fnIsRebuildDataLock(left)) << left;
        // Cut before the placing the data set stays held (shut) until the
        // look: it is then the original file.
        const QString inPlace = c.placed ? stamp() : original;
        ASSERT_NE(inPlace == original, c.placed);

        // The next look: the list of the office as another client reads it,
        // again until the server has given the cut-off client's run up (its
        // copies go then).
        const nvtest::ScopedRestore<TNvAppType> appType(AppType);
        const nvtest::ScopedRestore<int32_t> port(FbPort);
        const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
        cmdtest::connectToServer(*office.server);
        SystemDef.OPCODE = 10012;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        MessageRecorder messages;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatCS;
        const auto lookedAt = [&] {
            catalogue.Execute(0, nvsfRec, nvstAsc, QString());
            bool copiesLeft = false;
            for (const QString& f : fnRebuildWorkFiles(office.first) + fnDataMarkScratchFiles(office.first))
                copiesLeft = copiesLeft || QFile::exists(f);
            return !copiesLeft && (!c.freed || catalogue.Item(0).Data.DataLock == 0);
        };
        EXPECT_TRUE(nvtest::waitUntil(lookedAt)) << "the next look left the cut rebuild's lock or copies";
        EXPECT_EQ(lockOfRow(), c.freed ? 0 : left);
        EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
        // The data set opens (one the cut run left held comes online) and
        // takes a write: the rebuilt file, not rebuilt again, or the original.
        EXPECT_TRUE(dm.fnAccDatConnected(QString(), office.first, false));
        dm.fnAccDatDisConnected(office.first, false);
        EXPECT_EQ(stamp(), inPlace) << "the look rebuilt the data set again";
        EXPECT_EQ(office.Accounts(), before);
        cmdtest::exec(office.Remote(), QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('3000', '追加')"),
                      office.server->params());
        EXPECT_EQ(cmdtest::firstText(office.Remote(), QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE = '3000'"),
                                     office.server->params()),
                  QStringLiteral("追加"));
        cmdtest::exec(office.Remote(), QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE = '3000'"), office.server->params());
    }
}
