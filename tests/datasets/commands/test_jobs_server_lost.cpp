// The database server lost while a background job of a client runs (the
// server killed, or the client's network cut without a word reaching it): the
// worker meets the lost connection (its message asks the program to end) and
// goes on to report its own failure, or the job fails in its own words; the
// job comes back all the same, and where the lost-connection message was
// shown the program's main loop ends as it says. Each job runs in a child
// process under a time limit (a job that never comes back fails instead of
// hanging the suite); the child loses the server itself at a chosen step of
// the job, from the thread that reaches it.

#include "BuildCache.h"
#include "CommandsFixture.h"
#include "common/z5AppInfo.h"
#include "communication/TusinTransport.h"
#include "communication/z5TusinAreaList.h"
#include "communication/z5TusinForm.h"
#include "CrashHarness.h"
#include "database/DataModule.h"
#include "database/dialogs/AppIniCreate.h"
#include "database/dialogs/Logon.h"
#include "ui/xEdit.h"
#include "datasets/commands/z5DataCommands.h"
#include "datasets/commands/z5DataConvert.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5DataTakeOut.h"
#include "datasets/core/DataMarks.h"
#include "datasets/uAccBackupRestore.h"
#include "FbServer.h"
#include "FtpPeer.h"
#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "maintenance/dbupdate/z5DbUpdate.h"
#include "maintenance/z5SiwakeCommand.h"
#include "maintenance/z5SiwakeIO.h"
#include "masters/z5GassanCommand.h"
#include "masters/z5GassanSyori.h"
#include "MessageRecorder.h"
#include "NetworkCut.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/AttachObserver.h"
#include "RelayPeer.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "TwoComputers.h"
#include "WaitUntil.h"
#include "ui/uAccInterface.h"
#include "ui/xBackgroundWork.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardSignals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using nvtest::TempDatabase;
using platform::DbKind;

const QString kLost = QStringLiteral("何らかの原因でネットワークが物理的に切断されている");

// The server the child stops, and when: at the first step whose name starts
// with gStopAt, or (gStopAt "attach") right after the first attachment a
// worker makes, for a job whose named steps come after its last word with
// the server; with gStopAt empty the job stops it itself. With gCut the
// child runs on a computer of its own and the router between it and the
// server drops every packet both ways instead: the server goes on, the
// client's link stays up, and nothing (no reset, no unreachable) tells it.
pid_t gServerPid = 0;
std::string gStopAt;
// The job is cut in its middle (its row's `middle` step) rather than at its first step.
bool gMiddle = false;
std::atomic<bool> gStopped{false};
bool gCut = false;

// The user is being told something (before the answer).
void noteWords()
{
    testsupport::NoteWords();
}

// The user has answered.
void noteAnswer()
{
    testsupport::NoteAnswer();
}

// Kills the server and waits until it is gone (an unreaped process of the
// parent has closed its port already), or cuts the network.
void stopServer()
{
    if (gStopped.exchange(true))
        return;
    if (gCut) {
        EXPECT_TRUE(testsupport::CutTheNetwork());
        return;
    }
    ::kill(gServerPid, SIGKILL);
    for (int i = 0; i < 500; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(gServerPid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        if (close < 0 || s.mid(close + 2, 1) == "Z")
            return;
        QThread::msleep(10);
    }
}

void stopAtTheFirstStep(const char* name)
{
    if (!gStopAt.empty() && gStopAt != "attach" && std::string(name).rfind(gStopAt, 0) == 0)
        stopServer();
}

void stopAtAWorkersAttachment()
{
    if (gStopAt == "attach" && QThread::currentThread() != QCoreApplication::instance()->thread())
        stopServer();
}


TDataCmdTarget rowOf(int32_t rec, const QString& folder)
{
    TDataCmdTarget t;
    t.Entry.Data.Rec = rec;
    t.Entry.Data.Group = 1;
    t.Entry.Data.DataPath = folder;
    t.Entry.Data.Shougou = rec == 1 ? QStringLiteral("佐藤商店") : QString();
    t.Folder = folder;
    return t;
}

// What a job of the child works with: the office on the server (row 1 the
// data set in DATA/0001 with its backup beside it, row 2 an empty area
// DATA/0002), the catalogue and the commands of the selection dialog.
struct Office {
    QString Dir;  // the server's data folder
    QString First() const { return Dir + QStringLiteral("/DATA/0001"); }
    QString Second() const { return Dir + QStringLiteral("/DATA/0002"); }
    QStringList Params;  // a connection to the server's databases
    TDataSentakuListCtl Catalogue;
    TDataCommandCtl Commands;
};

// The relay server's information: ten folders, the second holding the data
// set "佐藤商店" when `held`.
PeerReply relayFolders(bool held)
{
    QList<QByteArray> l = {"RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=" + FtpPeer::Password().toUtf8(), "x"};
    for (int i = 0; i < 10; ++i) {
        const bool here = held && i == 1;
        l << "FOLDERNAME = folder" << "DATANAME= " + (here ? QStringLiteral("佐藤商店").toUtf8().toBase64() : QByteArray())
          << "KNENDO  = 8" << "KSTART   = " + QByteArray(here ? "2024/01/01 00:00" : "2025/01/01 00:00")
          << "KEND     = 2025/12/31 00:00" << "UPDAY   = 2026/12/01 09:00:00"
          << "PASSWD  = " + QByteArray(here ? "ABC123" : "CB1") << "DATAVER   = 1700" << "DNDAY   = 0000/00/00 00:00:00";
    }
    return RelayPeer::Reply(l);
}

// The data communication window of the open data set (its type 1, the send,
// or 2, the receive): F12 on the second folder once the window waits for it.
// With `stopAtTheQuestion` the server goes once the user has answered the
// question that starts the transfer.
void transfer(int type, bool stopAtTheQuestion)
{
    auto* form = dynamic_cast<TfmDataTusinForm*>(CreateRegisteredModule(QStringLiteral("NvDataTusin")));
    ASSERT_NE(form, nullptr);
    form->ManualFree = true;
    std::unique_ptr<TfmDataTusinForm> owner(form);
    form->SetOptions({QStringLiteral("SyoriType=%1").arg(type), QStringLiteral("FormStyle=2")});
    auto* poll = new QTimer(form);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, form, [form, poll] {
        if (QApplication::activeModalWidget() != form || form->FInitRunning || form->syokisw || fnBackgroundWorkRunning())
            return;
        poll->stop();
        form->AreaList()->SetFocusedRow(1);
        QTest::keyRelease(form->AreaList(), Qt::Key_F12);
        if (form->isVisible())
            form->done(mrCancel);
    });
    poll->start();
    const TMessageHandler shown = fnSetMessageHandler({});
    fnSetMessageHandler([shown, stopAtTheQuestion](const TMessageRequest& m) {
        const int answer = shown(m);
        if (stopAtTheQuestion && m.DlgType == mtConfirmation)
            stopServer();
        return answer;
    });
    form->ShowDisplay(istShowModal);
    fnSetMessageHandler(shown);
}

// The logon of operator 12 through the server, as the user presses OK.
void logOnAsOperator12(Office& o)
{
    cmdtest::exec(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, o.Dir, DataDefFileName),
                  QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,PASWORD) VALUES(1,12,'Tcp1')"), o.Params);
    DM->IBDatabaseDEF.Close();
    SystemDef.AppName = QStringLiteral("財務連動");
    SystemDef.APPDATA = QDir::tempPath() + QStringLiteral("/appdata");
    SystemDef.APPINI = SystemDef.APPDATA + QStringLiteral("/zezorozavez2.ini");
    SystemDef.PCNAME = QStringLiteral("pc1");
    ASSERT_TRUE(QDir().mkpath(SystemDef.APPDATA));
    {
        TAppIniCreateBox box;
        ASSERT_TRUE(box.MakeLocalIniFile(0));
        box.SetConStateIniFile(1);
    }
    TLogonBox logon;
    logon.show();
    logon.txtOpCode->setText(QStringLiteral("12"));
    logon.txtPassword->setText(QStringLiteral("Tcp1"));
    logon.OKBtnClick();
    // Never an operator logged on through a server that is gone.
    EXPECT_NE(logon.result(), 1);
}

// The data set of row 1 opened by the data module, as the program works on it.
void openTheFirstDataSet(Office& o)
{
    SystemDef.IBPATHDAT = o.First();
    EXPECT_TRUE(DM->fnAccDatConnected(SystemDef.SERVERNAME, o.First(), false));
    EXPECT_TRUE(DM->fnGetAccInfo());
}

// The data set of row 1 open for the communication with the relay server
// (a relay peer and an FTP peer of its own).
struct RelayOffice {
    explicit RelayOffice(Office& o)
    {
        cmdtest::exec(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, o.First(), DataFileName),
                      QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='%1', PASWORD='ABC123', CLOUD_LINE=0 WHERE REC=1").arg(kId),
                      o.Params);
        EXPECT_TRUE(ftp.Started());
        TRelayConfig c = relay.Config();
        c.FtpPort = ftp.Port();
        pcSetRelayConfig(c);
        openTheFirstDataSet(o);
        pcRegisterDataTusin();
    }
    ~RelayOffice() { pcResetRelayConfig(); }
    static inline const QString kId = QStringLiteral("cash00001111");
    RelayPeer relay;
    FtpPeer ftp{kId};
};

struct Job {
    const char* name;
    const char* stopAt;  // the first step whose name starts so, or "attach" (see gStopAt)
    bool lostMessage;    // the job's worker reports the lost connection itself
    std::function<void(Office&)> run;
    // What the office's folder holds once the server is gone (checked on the
    // files by the parent); nothing when empty.
    std::function<void(const QString& dir)> left = {};
    // A second step to stop at, in the middle of the job's work (as stopAt);
    // nothing for a job cut only at its first step.
    const char* middle = nullptr;
};

// The office's accounts, one line.

// The data set of row 1 opens and is the office's.
void theDataSetStands(const QString& dir)
{
    EXPECT_EQ(cmdtest::firstText(dir + QStringLiteral("/DATA/0001/") + DataFileName, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")),
              QStringLiteral("佐藤商店"));
}

// The consolidation's office: the data set of row 1 a consolidated parent
// that still holds the figures of an earlier run (an opening balance of 5),
// its two children in its folders 01 and 02 on the server's disk (opened
// there by this computer's engine, as the controller opens a child), with
// opening balances of 1000 and 20000 on the same account.
const QString kOpeningSum = QStringLiteral("SELECT CAST(COALESCE(SUM(KISHU_KOMI),0) AS INTEGER) FROM KAMOKU_SZ");
const QString kTakenChildren =
    QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='%1'").arg(TGassanDataCtl::TakenChildGroup);
const QString kUnfinishedMark = QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE ACODE='合算処理中'");

QStringList consolidatedBooks(int amount)
{
    return {QStringLiteral("UPDATE KAMOKUMST SET USERCODE=KCODE, USE=1"),
            QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME) SELECT KCODE,' ','' FROM KAMOKUMST"),
            QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) SELECT ' ',KCODE,' ',' ' FROM KAMOKUMST"),
            QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=%1, KISHU_NUKI=%1 WHERE KCODE='1100'").arg(amount)};
}

QString childFolder(const Office& o, int n)
{
    return o.First() + QStringLiteral("/0%1").arg(n);
}

// The consolidation of both children into the open parent as the program's
// background job runner runs it (the clear, each child, the finish); the
// caller tells the controller's failure from its log.
void consolidate(Office& o, bool cutFirst)
{
    const QString parent = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, o.First(), DataFileName);
    for (const QString& sql : consolidatedBooks(5))
        cmdtest::exec(parent, sql, o.Params);
    for (int n : {1, 2}) {
        QStringList lines = cmdtest::satoShoten();
        lines << consolidatedBooks(n == 1 ? 1000 : 20000);
        nvtest::CopyPreparedDataSet(childFolder(o, n) + QLatin1Char('/') + DataFileName, lines);
    }
    openTheFirstDataSet(o);
    TGassanDataCtl ctl;
    ctl.SetParentAccDataPath(o.First());
    if (cutFirst)
        stopServer();
    const bool done = fnGassanCommand(nullptr, ctl, QStringLiteral("データ合算"), [&] {
        return ctl.DataGassanClear(QString(), nvgkDataGassan) &&
               ctl.DataGassan(QString(), QStringLiteral("新宿店"), childFolder(o, 1), nvgkDataGassan) &&
               ctl.DataGassan(QString(), QStringLiteral("渋谷店"), childFolder(o, 2), nvgkDataGassan) && ctl.DataGassanFinish();
    });
    if (!done && !DBErrorAbort && !ctl.GassanLog().empty())
        fnMessageDlg(ctl.GassanLog().back().Text, mtError, mbOK);
}

// What a cut consolidation leaves in the parent: its figures as before the
// run (`children` 0) or the cleared parent with the first child in, marked as
// unfinished, the child recorded as taken; and the way out the mark names: a
// run from the clear takes each child once and completes.
void theConsolidationCanBeRunAgain(const QString& dir, int children)
{
    const QString first = dir + QStringLiteral("/DATA/0001");
    const QString parent = first + QLatin1Char('/') + DataFileName;
    EXPECT_EQ(cmdtest::firstText(parent, kOpeningSum), children == 0 ? QStringLiteral("5") : QStringLiteral("1000"));
    EXPECT_EQ(cmdtest::firstText(parent, kTakenChildren), QString::number(children));
    EXPECT_EQ(cmdtest::firstText(parent, kUnfinishedMark), children == 0 ? QStringLiteral("0") : QStringLiteral("1"));

    const nvtest::ScopedRestore<TNvAppType> appType(AppType);
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    const nvtest::ScopedRestore<TACCINF> books(AccInf);
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBPATHDEF = dir;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("x");
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10007;
    SystemDef.OPLevel = 9;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.TEMP = dir + QStringLiteral("/exchange");
    MessageRecorder messages;
    {
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), first, false));
        ASSERT_TRUE(dm.fnGetAccInfo());
        TGassanDataCtl again;
        again.SetParentAccDataPath(first);
        const bool done = again.DataGassanClear(QString(), nvgkDataGassan) &&
                          again.DataGassan(QString(), QStringLiteral("新宿店"), first + QStringLiteral("/01"), nvgkDataGassan) &&
                          again.DataGassan(QString(), QStringLiteral("渋谷店"), first + QStringLiteral("/02"), nvgkDataGassan) &&
                          again.DataGassanFinish();
        EXPECT_TRUE(done) << (again.GassanLog().empty() ? std::string() : again.GassanLog().back().Text.toStdString());
        dm.fnAccDatDisConnected(first, false, false, false);
        dm.IBDatabaseDEF.Close();
    }
    EXPECT_EQ(cmdtest::firstText(parent, kOpeningSum), QStringLiteral("21000"));
    EXPECT_EQ(cmdtest::firstText(parent, kTakenChildren), QStringLiteral("2"));
    EXPECT_EQ(cmdtest::firstText(parent, kUnfinishedMark), QStringLiteral("0"));
}

const std::vector<Job>& jobs()
{
    static const std::vector<Job> list{
        {"rebuild (F7 of the details dialog)", "rebuild.", true,
         [](Office& o) {
             cmdtest::DetailsOfRow of(o.First(), QStringLiteral("佐藤商店"));
             of.box.Catalogue = &o.Catalogue;
             of.box.F7Click();
         }, {}, "rebuild.placing"},
        // The server goes before the rebuild has taken its hold.
        // A server that is gone refuses the hold in its own words; a server
        // lost on the way (the cut) is the lost connection, said as such and
        // ended as later in the run.
        {"rebuild, before its hold", "rebuild-hold.taking", false,
         [](Office& o) {
             cmdtest::DetailsOfRow of(o.First(), QStringLiteral("佐藤商店"));
             of.box.Catalogue = &o.Catalogue;
             of.box.F7Click();
             if (gCut) {
                 EXPECT_TRUE(DBErrorAbort) << "the lost connection before the hold was not told as such";
             }
         }},
        {"save", "attach", false, [](Office& o) { o.Commands.DataBackup(rowOf(1, o.First()), o.Dir + QStringLiteral("/saved")); }, {}, "gbak.server-watched"},
        {"restore", "attach", false,
         [](Office& o) {
             TDataCmdTarget row = rowOf(1, o.First());
             o.Commands.DataRestore(row, o.First(), false, true);
         }, {}, "restore.restored"},
        {"copy and paste", "attach", false,
         [](Office& o) {
             ASSERT_TRUE(o.Commands.DataCopy(rowOf(1, o.First())));
             TDataCmdTarget target = rowOf(2, o.Second());
             o.Commands.DataPaste(target);
         }, {}, "copy.restored"},
        // The server goes right before the save, the restore or the paste:
        // their first step with the server meets the lost connection, says it
        // and ends the road there.
        {"save, the server gone before it", "", true,
         [](Office& o) {
             stopServer();
             o.Commands.DataBackup(rowOf(1, o.First()), o.Dir + QStringLiteral("/saved"));
         },
         theDataSetStands},
        {"restore, the server gone before it", "", true,
         [](Office& o) {
             TDataCmdTarget row = rowOf(1, o.First());
             stopServer();
             o.Commands.DataRestore(row, o.First(), false, true);
         },
         theDataSetStands},
        {"paste, the server gone before it", "", true,
         [](Office& o) {
             ASSERT_TRUE(o.Commands.DataCopy(rowOf(1, o.First())));
             TDataCmdTarget target = rowOf(2, o.Second());
             stopServer();
             o.Commands.DataPaste(target);
         },
         [](const QString& dir) {
             theDataSetStands(dir);
             EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/DATA/0002/") + DataFileName));
         }},
        // The server goes while the data set is being restored on this
        // computer: the way back to the server's catalogue fails.
        {"take-out", "", false,
         [](Office& o) {
             TempDatabase home(DbKind::System, QString(), nvtest::PageWrites::Cached);
             home.Disconnect();
             TDataTakeOutCmd cmd;
             cmd.Commands = &o.Commands;
             cmd.Catalogue = &o.Catalogue;
             cmd.LocalDataFolder = [&home] { return home.Folder(); };
             cmd.AskDirection = [](int32_t, int32_t& syori) {
                 syori = 0;
                 return true;
             };
             cmd.RunLocalSelection = [](const QString&) -> int32_t {
                 stopServer();
                 return 1;
             };
             TDataCmdTarget row = rowOf(1, o.First());
             cmd.DataMochidashi(row);
         }, {}, "takeout.locked"},
        // The copy brought back is saved on this computer; the server goes
        // as its restore over the office's copy begins.
        {"bring-back", "restore.", false,
         [](Office& o) {
             cmdtest::exec(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, o.Dir, DataDefFileName),
                           QStringLiteral("UPDATE DATALIST SET DATALOCK=7 WHERE REC=1"), o.Params);
             TempDatabase home(DbKind::System, QString(), nvtest::PageWrites::Cached);
             home.Disconnect();
             const QString local = QDir::tempPath() + QStringLiteral("/local/") + DataFileName;
             nvtest::CopyPreparedDataSet(local, cmdtest::satoShoten());
             TDataTakeOutCmd cmd;
             cmd.Commands = &o.Commands;
             cmd.Catalogue = &o.Catalogue;
             cmd.LocalDataFolder = [&home] { return home.Folder(); };
             cmd.AskDirection = [](int32_t, int32_t& syori) {
                 syori = 1;
                 return true;
             };
             cmd.RunLocalSelection = [&local](const QString& options) -> int32_t {
                 TBackupRestoreThread w;
                 w.ProcType = 0;
                 w.ToolType = nvttIBComp;
                 w.DataBaseName = local;
                 w.FileName = QDir(options.section(QStringLiteral("OnlySA_BackupPath="), 1)).filePath(DataBackupFileName);
                 w.Execute();
                 return w.Result() ? 1 : 0;
             };
             TDataCmdTarget row = rowOf(1, o.First());
             row.Entry.Data.DataLock = 7;
             cmd.DataMochidashi(row);
         }, {}, "restore.restored"},
        // One step that changes the structure, after the safety copy, run by
        // the dialog's OK.
        {"structure update", "dbupdate.", false,
         [](Office& o) {
             SystemDef.IBPATHDAT = o.First();
             const QString name = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, o.First(), DataFileName);
             TDbUpdateListRec step;
             step.Major = 17;
             step.Minor = 1;
             step.DbHenko = 1;
             step.UpdateFunc = [name] {
                 cmdtest::exec(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"), TDM::fnConnectParams());
                 return 1;
             };
             TDbUpdateBox box;
             box.OnShowMessageBox2 = [](TMessage2InfoRec&) {
                 noteWords();
                 noteAnswer();
                 return 1;
             };
             box.UserDbUpdateList() = {step};
             box.DbUpdateInit(1, QStringLiteral("17.0.0"));
             box.btnOkClick();
         }, {}, "dbupdate.after-step"},
        // The migration into the empty area: the old books exported (the
        // outside converter, a stand-in here, answers "exported"); the server
        // goes as the new data set is being restored on it from the image.
        {"migration", "attach", true,
         [](Office& o) {
             SystemDef.ROOT = QDir::tempPath() + QStringLiteral("/root");
             SystemDef.USER = QDir::tempPath() + QStringLiteral("/user");
             const QString init = SystemDef.ROOT + QStringLiteral("/bin_convert/init");
             ASSERT_TRUE(QDir().mkpath(init));
             ASSERT_TRUE(QFile::link(nvtest::crashArg(QStringLiteral("IMAGE")), init + QStringLiteral("/init_acc21.fbK")));
             QFile converter(fnConverterProgram());
             ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
             converter.write("#!/bin/sh\nexit 1\n");
             converter.close();
             converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             const QString pump = SystemDef.USER + QStringLiteral("/convert_fb15");
             ASSERT_TRUE(QDir().mkpath(pump));
             QFile info(pump + QStringLiteral("/convert_info.txt"));
             ASSERT_TRUE(info.open(QIODevice::WriteOnly));
             info.write("OpCode=7\r\nAppType=1\r\nDataType=2\r\nCodeType=1\r\nSqlCount=0\r\n");
             info.close();
             // The older version is installed on this computer.
             const QString registry = QDir::tempPath() + QStringLiteral("/registry.ini");
             QFile reg(registry);
             ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
             reg.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU160]\r\nVersion=24.3.0\r\n");
             reg.close();
             qputenv("RENDO_REGISTRY_INI", registry.toUtf8());
             AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\NORVAN");
             AppInfo.RegKey = QStringLiteral("FENMORZAIMU");
             TDataConvertCmd cmd;
             cmd.Catalogue = &o.Catalogue;
             cmd.Commands = &o.Commands;
             cmd.ConvertOldDataSet = [](const TConvertFb30Rec& rec, const TConvertTextSink& text) { return ConvertOldDataSet(rec, text); };
             TDataCmdTarget row = rowOf(2, o.Second());
             cmd.Execute(row);
         },
         // No half-made data set under the real name.
         [](const QString& dir) { EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/DATA/0002/") + DataFileName)); },
         "convert.loaded"},
        // The send of the data set to the relay server: the server goes once
        // the user has said yes to it.
        {"data send", "", false,
         [](Office& o) {
             RelayOffice office(o);
             for (int i = 0; i < 2; ++i)
                 office.relay.Push(relayFolders(false));
             transfer(1, !gMiddle);
         },
         theDataSetStands, "gbak.server-watched"},
        // The data set sent, then received over itself: the server goes as
        // the received copy has been restored beside the data set.
        {"data receive", "restore.restored", true,
         [](Office& o) {
             RelayOffice office(o);
             QDir().mkpath(office.ftp.Root() + QStringLiteral("/02"));
             office.relay.Push(relayFolders(false));
             office.relay.Push(relayFolders(false));
             office.relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
             transfer(1, false);
             ASSERT_TRUE(office.ftp.Exists(QStringLiteral("/02/fmacc.wen3")));
             office.relay.Push(relayFolders(true));
             office.relay.Push(relayFolders(true));
             office.relay.Push(RelayPeer::Reply({"STAMP= 20261212100205", "RESULT    000"}));
             transfer(2, false);
         },
         theDataSetStands, "restore.placed"},
        // A journal file of the shop imported into the open data set: the
        // server goes once the file has been checked, as the import begins
        // its work in the data set.
        {"journal import", "journal.before-transaction", true,
         [](Office& o) {
             openTheFirstDataSet(o);
             const QString path = SystemDef.TEMP + QStringLiteral("/journal.txt");
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QStringLiteral("佐藤商店\r\n2024/04/01\t0\t1\t0\t\t1100\t1100\t \t \t0\t1101\t1101\t \t \t0\t"
                                       "11000\t0\t0\t1\t0\t0\t\"店頭売上\"\t\"\"\t0\t0\t\"\"\t\"\"\t\"0\"\t\t2024/04/01\r\n")
                            .toUtf8());
             file.close();
             TSiwakeTextIO io;
             io.SetIBTransaction(&DM->IBTransactionDAT);
             fnSiwakeInputCommand(nullptr, io, path, QStringLiteral("\t"));
         },
         // Nothing entered.
         [](const QString& dir) {
             theDataSetStands(dir);
             EXPECT_EQ(cmdtest::firstText(dir + QStringLiteral("/DATA/0001/") + DataFileName,
                                          QStringLiteral("SELECT COUNT(*) FROM SIWAKE")),
                       QStringLiteral("0"));
         }, "journal.lines-read"},
        // The journal written out of the open data set: the server goes once
        // the file to write has been made, before the rows are read.
        {"journal export", "journal.export-file-made", true,
         [](Office& o) {
             openTheFirstDataSet(o);
             TSiwakeTextIO io;
             io.SetIBTransaction(&DM->IBTransactionDAT);
             fnSiwakeOutputCommand(nullptr, io, SystemDef.TEMP + QStringLiteral("/journal-out.txt"), QStringLiteral("\t"),
                                   {QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE TAISHAKU=1 ORDER BY SWKREC")});
         },
         // No file, whole or half-made.
         [](const QString& dir) {
             theDataSetStands(dir);
             const QStringList left = QDir(dir + QStringLiteral("/exchange")).entryList(QDir::Files | QDir::Hidden);
             EXPECT_TRUE(left.filter(QStringLiteral("journal-out")).isEmpty()) << left.join(u' ').toStdString();
         }, "journal.export-opened"},
        // The logon of an operator through the server: the server goes once
        // the logon's worker has reached the office's definition.
        {"logon", "attach", true, logOnAsOperator12},
        // The server goes once the operator's code and password were
        // accepted, before the operator's name and rights are read.
        {"logon after its test", "logon.tested", true, logOnAsOperator12},
        // A save comes back; the server goes before the next look at the
        // catalogue, whose first step is its transaction's start.
        {"the catalogue's list after a save", "", true,
         [](Office& o) {
             o.Commands.DataBackup(rowOf(1, o.First()), o.Dir + QStringLiteral("/saved"));
             stopServer();
             o.Catalogue.Execute(0, nvsfRec, nvstAsc, QString());
         },
         theDataSetStands},
        // The server goes before the data module opens the data set.
        {"the data set's open", "", false,
         [](Office& o) {
             SystemDef.IBPATHDAT = o.First();
             stopServer();
             EXPECT_FALSE(DM->fnAccDatConnected(SystemDef.SERVERNAME, o.First(), false));
         },
         theDataSetStands},
        // The data set open, the program idle; the server goes, and the
        // user's next step reads the open data set.
        {"an idle program touched after the cut", "", true,
         [](Office& o) {
             openTheFirstDataSet(o);
             stopServer();
             DM->fnGetAccInfo();
         },
         theDataSetStands},
        // The save's validation (the check the program installs) meets the
        // server gone: a check that could not run is no damage. The save
        // stops in words and comes back, and the catalogue row is not
        // marked damaged.
        {"save, the server gone at its check", "", false,
         [](Office& o) {
             SystemDef.DataHasonCheck = 1;
             DataBaseValidateProc = [](const QString& host, const QString& folder, int32_t, QVariant& result) {
                 stopServer();
                 result = DM->ValidateFDB(0, host, folder + QLatin1Char('/') + DataFileName);
             };
             o.Commands.DataBackup(rowOf(1, o.First()), o.Dir + QStringLiteral("/saved"));
             DataBaseValidateProc = nullptr;
         },
         [](const QString& dir) {
             theDataSetStands(dir);
             EXPECT_EQ(cmdtest::firstText(dir + QLatin1Char('/') + DataDefFileName,
                                          QStringLiteral("SELECT COALESCE(DATA_STATUS,0) FROM DATALIST WHERE REC=1")),
                       QStringLiteral("0"));
         }},
        // The consolidation of two children into the open parent: the
        // network goes before the run's first step (the clear), or between
        // the children, once the first one's figures are committed.
        {"consolidation", "", true, [](Office& o) { consolidate(o, true); },
         [](const QString& dir) { theConsolidationCanBeRunAgain(dir, 0); }},
        {"consolidation, between its children", "gassan.child-committed", true, [](Office& o) { consolidate(o, false); },
         [](const QString& dir) { theConsolidationCanBeRunAgain(dir, 1); }},
    };
    return list;
}

// The migration's initial image of an individual's books, made once for the
// build tree from this project's scripts.
QString migrationImage()
{
    QCryptographicHash key(QCryptographicHash::Sha1);
    nvtest::HashConvertScripts(key);
    return nvtest::CachedBuild(QStringLiteral("convert-init-acc21"), key.result(), QStringLiteral("fbK"), [](const QString& building) {
        QTemporaryDir made;
        pcMakeConvertImage(nvtest::SqlRoot(), made.path(), QStringLiteral("init_acc21.fbK"));
        QFile::rename(made.filePath(QStringLiteral("init_acc21.fbK")), building);
    });
}

// The operator of the child: a client of the server on the loopback port.
void useTheServer(Office& office)
{
    office.Dir = nvtest::crashArg(QStringLiteral("DIR"));
    AppType = nvatCS;
    FbPort = nvtest::crashArg(QStringLiteral("PORT")).toInt();
    SystemDef = TSystemDef{};
    const QString host = nvtest::crashArg(QStringLiteral("HOST"));
    SystemDef.SERVERNAME = host.isEmpty() ? QStringLiteral("localhost") : host;
    SystemDef.IBPATHDEF = office.Dir;
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = nvtest::crashArg(QStringLiteral("PASSWORD"));
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10007;
    SystemDef.OPCODE2 = 7;
    SystemDef.OPLevel = 9;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.SERVER_TEMP = office.Dir + QStringLiteral("/temp");
    SystemDef.TEMP = office.Dir + QStringLiteral("/exchange");
    SystemDef.APPTEMP = QDir::tempPath() + QStringLiteral("/apptemp");
    QDir().mkpath(SystemDef.TEMP);
    office.Params = {QStringLiteral("user_name=") + SystemDef.IBUSER, QStringLiteral("password=") + SystemDef.PASWORD,
                     QStringLiteral("lc_ctype=UTF8")};
    office.Catalogue.FAppType = nvatCS;
    office.Commands.Catalogue = &office.Catalogue;
    office.Commands.Hooks.Kengen = [](const QString&) { return true; };
    gServerPid = static_cast<pid_t>(nvtest::crashArg(QStringLiteral("SERVER")).toLongLong());
    gCut = nvtest::crashArg(QStringLiteral("CUT")) == QStringLiteral("1");
}

// The child: the client, the real end request of the program (every event
// loop of the UI thread ends), the job started from the program's main loop.
void runJobInChild()
{
    const QString name = nvtest::crashArg(QStringLiteral("JOB"));
    const Job* job = nullptr;
    for (const Job& j : jobs())
        if (QString::fromUtf8(j.name) == name)
            job = &j;
    ASSERT_NE(job, nullptr);
    Office office;
    useTheServer(office);

    MessageRecorder messages;
    const TMessageHandler recorded = fnSetMessageHandler({});
    fnSetMessageHandler([&](const TMessageRequest& m) {
        noteWords();
        const int answer = recorded(m);
        noteAnswer();
        return answer;
    });
    int terminates = 0;
    // The program's own request: the main loop ends after the current event.
    fnSetTerminateHandler([&terminates] {
        ++terminates;
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    gMiddle = nvtest::crashArg(QStringLiteral("MIDDLE")) == QStringLiteral("1");
    ASSERT_TRUE(!gMiddle || job->middle);
    gStopAt = gMiddle ? job->middle : job->stopAt;
    platform::setCrashPointHook(stopAtTheFirstStep);
    platform::fb::setAttachObserver(stopAtAWorkersAttachment);
    bool returned = false;
    QTimer::singleShot(0, [&] {
        job->run(office);
        returned = true;
        // A job whose failure went without the lost-connection message ends the loop here.
        if (terminates == 0)
            QCoreApplication::exit(3);
    });
    const int loop = QApplication::exec();
    platform::setCrashPointHook(nullptr);
    platform::fb::setAttachObserver(nullptr);
    QStringList shown;
    for (const MessageRecorder::Entry& m : messages.messages())
        shown << fnMessageTextToLines(m.Text);
    const std::string said = shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(gStopped.load()) << "the server was not stopped (" << gStopAt << ")\n" << said;
    EXPECT_TRUE(returned) << said;
    // The lost-connection message (once) asks the program to end, and its
    // main loop ends by that request.
    EXPECT_EQ(shown.filter(kLost).size(), terminates > 0 ? 1 : 0) << said;
    EXPECT_EQ(loop, terminates > 0 ? 0 : 3) << said;
    if (job->lostMessage) {
        EXPECT_GE(terminates, 1) << said;
        EXPECT_TRUE(DBErrorAbort) << said;
    }
    std::printf("%s: %d end requests; messages:\n%s\n", job->name, terminates, said.c_str());
    if (testsupport::NetworkWasCut()) {
        const qint64 ended = testsupport::SinceTheCut();
        const qint64 firstWords = testsupport::FirstWordsAfterTheCut();
        const qint64 lastAnswer = testsupport::LastAnswerAfterTheCut();
        const std::string row = std::string(job->name) + ", cut at " + (gStopAt.empty() ? std::string("its first step") : gStopAt);
        testsupport::PrintTimesSinceTheCut(row.c_str());
        // Told in words within the connections' limits, not the system's,
        // and ended (or back) as the words say within moments of the OK.
        EXPECT_GE(firstWords, 0) << said;
        EXPECT_LT(firstWords, 60000) << said;
        if (lastAnswer >= 0) {
            EXPECT_LT(ended - lastAnswer, 15000) << said;
        }
    }
    fnSetMessageHandler(recorded);
}

QMap<QString, QString> childArgs(const testsupport::FbServer& server)
{
    return {{QStringLiteral("DIR"), server.dataDir()},
            {QStringLiteral("PORT"), QString::number(server.port())},
            {QStringLiteral("PASSWORD"), server.password()},
            {QStringLiteral("SERVER"), QString::number(server.pid())},
            {QStringLiteral("IMAGE"), migrationImage()}};
}

// The office on the server: the catalogue's rows 1 ("佐藤商店" in DATA/0001,
// with the backup the office keeps beside it) and 2 (an empty area DATA/0002).
void prepareOffice(const testsupport::FbServer& server)
{
    const QString first = server.dataDir() + QStringLiteral("/DATA/0001");
    const QString second = server.dataDir() + QStringLiteral("/DATA/0002");
    TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
    for (const auto& [rec, folder] : {std::pair{1, first}, std::pair{2, second}})
        office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                   "VALUES(:R,1,:P,:N,:N,:T,1,2024,17)"),
                    {{QStringLiteral("R"), rec},
                     {QStringLiteral("P"), folder},
                     {QStringLiteral("N"), rec == 1 ? QStringLiteral("佐藤商店") : QString()},
                     {QStringLiteral("T"), rec == 1 ? 2 : 0}});
    office.Disconnect();
    ASSERT_TRUE(QFile::copy(office.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
    const QString data = QDir(first).filePath(DataFileName);
    nvtest::CopyPreparedDataSet(data, cmdtest::satoShoten());
    QDir().mkpath(second);
    // The backup the office keeps beside the data set (the restore's source).
    TBackupRestoreThread w;
    w.ProcType = 0;
    w.ToolType = nvttIBComp;
    w.DataBaseName = data;
    w.FileName = QDir(first).filePath(DataBackupFileName);
    w.Execute();
    ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
}

// The office's first data set through the server, as the next client reaches
// it once the server has given a cut-off client up: the data module's open
// brings it online (a client cut off while it held it left it shut) and it
// holds the rows it held before.
void theDataSetOpensThroughTheServer(const testsupport::FbServer& server, const QString& accounts)
{
    const nvtest::ScopedRestore<TNvAppType> appType(AppType);
    const nvtest::ScopedRestore<int32_t> port(FbPort);
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    cmdtest::connectToServer(server);
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.OPLevel = 9;
    const QString first = server.dataDir() + QStringLiteral("/DATA/0001");
    MessageRecorder messages;
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    QElapsedTimer clock;
    clock.start();
    bool opened = false;
    while (!opened && clock.elapsed() < 60000) {
        opened = dm.fnAccDatConnected(SystemDef.SERVERNAME, first, false);
        if (!opened)
            QThread::msleep(250);
    }
    QStringList shown;
    for (const MessageRecorder::Entry& m : messages.messages())
        shown << fnMessageTextToLines(m.Text);
    ASSERT_TRUE(opened) << shown.join(QStringLiteral("\n---\n")).toStdString();
    dm.IBDatabaseDAT.Close();
    // The next look at the office's list settles what the cut road left: no
    // scratch or work file (a copy of the data set among them) stays beside
    // either data set once no run marks it.
    const QString second = server.dataDir() + QStringLiteral("/DATA/0002");
    const QStringList workFiles =
        fnDataMarkScratchFiles(first) + fnRebuildWorkFiles(first) + fnDataMarkScratchFiles(second) + fnRebuildWorkFiles(second);
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    QStringList left;
    const bool settled = nvtest::waitUntil([&] {
        catalogue.Execute(0, nvsfRec, nvstAsc, QString());
        left.clear();
        for (const QString& f : workFiles)
            if (QFile::exists(f))
                left << f;
        return left.isEmpty();
    });
    EXPECT_TRUE(settled) << "the next look left: " << left.join(QStringLiteral(", ")).toStdString();
    dm.IBDatabaseDEF.Close();
    const QString remote = server.remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    EXPECT_EQ(cmdtest::firstText(remote, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1"), server.params()), QStringLiteral("佐藤商店"));
    EXPECT_EQ(cmdtest::firstText(remote, cmdtest::kAccounts, server.params()), accounts);
}

// For a run by hand: only the rows whose name holds NV_TEST_JOBS (all without it).
bool chosen(const Job& job)
{
    const QString only = qEnvironmentVariable("NV_TEST_JOBS");
    return only.isEmpty() || QString::fromUtf8(job.name).contains(only);
}

// Each job of the table (with `middle`: each that has a middle) run in a
// client computer whose network is cut at the job's first step, or in its
// middle; what the child printed of its times goes to the output.
void cutEveryJob(bool middle)
{
    const nvtest::ScopedEnv silence("NV_SERVER_SILENCE_SECONDS", QByteArray("4"));
    for (const Job& job : jobs()) {
        if (!chosen(job) || (middle && !job.middle))
            continue;
        SCOPED_TRACE(job.name);
        QElapsedTimer rowTime;
        rowTime.start();
        testsupport::TwoComputers network;
        ASSERT_TRUE(network.ok()) << network.error().toStdString();
        ASSERT_TRUE(network.SetServerKeepalive(3, 1, 2)) << network.error().toStdString();
        testsupport::FbServer server{testsupport::FbServer::AllAddresses{}};
        ASSERT_NO_FATAL_FAILURE(prepareOffice(server));
        const QString accounts =
            cmdtest::firstText(server.remoteName(QStringLiteral("DATA/0001/") + DataFileName), cmdtest::kAccounts, server.params());
        nvtest::CrashPlan plan;
        // A guard only: a job that waits for the system's own limit on the
        // cut connection runs into it.
        plan.timeoutMs = 120000;
        plan.networkNamespace = network.otherComputer();
        plan.args = childArgs(server);
        plan.args[QStringLiteral("JOB")] = QString::fromUtf8(job.name);
        plan.args[QStringLiteral("HOST")] = testsupport::TwoComputers::ServerAddress();
        plan.args[QStringLiteral("CUT")] = QStringLiteral("1");
        if (middle)
            plan.args[QStringLiteral("MIDDLE")] = QStringLiteral("1");
        plan.args[QStringLiteral("ROUTER")] = network.router();
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_TRUE(r.output.contains(QStringLiteral("network cut"))) << r.describe().toStdString();
        // What the user was told, and when.
        bool told = false;
        for (const QString& line : r.output.split(u'\n')) {
            if (line.contains(QStringLiteral(" end requests; messages:")))
                told = true;
            if (told && !line.startsWith(QStringLiteral("nv.")))
                std::printf("  %s\n", line.toUtf8().constData());
            if (line.contains(QStringLiteral("] words ")))
                told = false;
        }
        EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
        if (r.timedOut)
            continue;
        EXPECT_NO_FATAL_FAILURE(theDataSetOpensThroughTheServer(server, accounts));
        server.stop();
        if (job.left)
            job.left(server.dataDir());
        std::printf("[%s] the row took %lld ms\n", job.name, static_cast<long long>(rowTime.elapsed()));
    }
}

} // namespace

TEST(JobsWithTheServerLost, EveryJobComesBackAndTheProgramEndsAsItsMessageSays)
{
    if (nvtest::isCrashChild()) {
        runJobInChild();
        return;
    }
    for (const Job& job : jobs()) {
        if (!chosen(job))
            continue;
        SCOPED_TRACE(job.name);
        testsupport::FbServer server;
        ASSERT_NO_FATAL_FAILURE(prepareOffice(server));
        nvtest::CrashPlan plan;
        plan.timeoutMs = 300000;
        plan.args = childArgs(server);
        plan.args[QStringLiteral("JOB")] = QString::fromUtf8(job.name);
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
        if (job.left && !r.timedOut)
            job.left(server.dataDir());
    }
}

// A server that stops answering (its process stopped, not gone) in the middle
// of the rebuild: the worker waits on it for good, and SIGTERM still ends the
// program within the close's deadline, the UI thread serving the request while
// the worker waits. The child stands for the program: its end signals blocked
// from its first moment, the program's watch of them.
TEST(JobsWithTheServerLost, SigtermEndsAClientWhoseJobWaitsOnAServerThatNoLongerAnswers)
{
    if (nvtest::isCrashChild()) {
        Office office;
        useTheServer(office);
        MessageRecorder messages;
        const std::unique_ptr<TTermSignalWatch> watch = fnWatchStartUpEndSignals();
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        platform::setCrashPointHook([](const char* name) {
            if (std::string(name).rfind("rebuild.", 0) == 0 && !gStopped.exchange(true)) {
                ::kill(gServerPid, SIGSTOP);
                std::printf("server stopped\n");
                std::fflush(stdout);
                // The parent sends the end request from here on.
                platform::crashPoint("test.server-stopped");
            }
        });
        QTimer::singleShot(0, [&office] {
            cmdtest::DetailsOfRow of(office.First(), QStringLiteral("佐藤商店"));
            of.box.Catalogue = &office.Catalogue;
            of.box.F7Click();
        });
        QApplication::exec();
        ADD_FAILURE() << "the program went on after the end request";
        return;
    }
    const nvtest::ScopedEnv block("NV_BLOCK_END_SIGNALS", QByteArray("1"));
    testsupport::FbServer server;
    ASSERT_NO_FATAL_FAILURE(prepareOffice(server));
    nvtest::CrashPlan plan;
    plan.args = childArgs(server);
    plan.termAtPoint = QStringLiteral("test.server-stopped");
    plan.timeoutMs = 300000;
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    server.kill();
    EXPECT_TRUE(r.output.contains(QStringLiteral("server stopped"))) << r.describe().toStdString();
    EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
    EXPECT_EQ(r.exitCode, kEndFailed) << r.describe().toStdString();
    // The UI thread served the request: the close's deadline ended the
    // program, not the backstop of a UI thread that never read it.
    EXPECT_FALSE(r.output.contains(QStringLiteral("did not come back"))) << r.describe().toStdString();
}

// The client's network cut at the same step of each job, without a word
// reaching the client (every packet dropped both ways, its link up; the
// server goes on): the user is told in words and the job comes back, and the
// program ends as its message says, within the connections' limits (the
// connect timeout of 8 s for a new connection; the silence limit of an open
// one, 4 s here through NV_SERVER_SILENCE_SECONDS, the product's 90 s), not
// after the system's two minutes of resending a connection request or its
// quarter of an hour of resending a request. Each row prints its times. The server, its
// keepalive set as the README says (shortened here), gives the client up,
// and the data set then opens through it with every row.
TEST(JobsWithTheServerLost, EveryJobComesBackWithinTheSilenceLimitWhenTheClientsNetworkIsCut)
{
    if (nvtest::isCrashChild()) {
        runJobInChild();
        return;
    }
    cutEveryJob(false);
}

// The same, the network cut in the middle of each job's work (between its
// real steps, past its first word with the server): the user is told within
// the same limits, the program ends or comes back as it says, and the data
// set is whole and opens through the server.
TEST(JobsWithTheServerLost, EveryJobComesBackWithinTheSilenceLimitWhenTheClientsNetworkIsCutInItsMiddle)
{
    if (nvtest::isCrashChild()) {
        runJobInChild();
        return;
    }
    cutEveryJob(true);
}