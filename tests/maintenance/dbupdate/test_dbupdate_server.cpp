// The structure update of a data set on a server, where other clients can
// write while the run works: a run cut off and run again never puts its copy
// back over what another client wrote during the run; restoring the copy
// from the folder the refusal names lets the next run proceed. A run cut off
// inside a step is finished from any computer of the office, from the copy
// kept on the server beside the data set.

#include "maintenance/dbupdate/z5DbUpdate.h"

#include "CrashHarness.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "WaitUntil.h"
#include "common/uAccEndRequest.h"
#include "common/uAccFunction.h"
#include "database/DataModule.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Folders.h"
#include "ui/xCheckBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One statement in a transaction of its own, on an attachment of its own.
void execOn(const QString& database, const QString& text)
{
    TIBDatabase db;
    db.DatabaseName = database;
    db.Params = TDM::fnConnectParams();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL sql(&db, &tr);
    sql.SQL.Add(text);
    sql.ExecQuery();
    tr.Commit();
    db.Close();
}

QString textOn(const QString& database, const QString& query)
{
    TIBDatabase db;
    db.DatabaseName = database;
    db.Params = TDM::fnConnectParams();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL sql(&db, &tr);
    sql.SQL.Add(query);
    sql.ExecQuery();
    const QString v = sql.Eof() ? QString() : sql.Fields(0).AsString();
    sql.Close();
    tr.Commit();
    db.Close();
    return v;
}

bool waitForFile(const QString& path, int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (QFileInfo::exists(path))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The system database lies in `root` (the server's file routines go through
// it), the data set in `data`.
void useServer(int port, const QString& password, const QString& root, const QString& data, const QString& temp)
{
    AppType = nvatCS;
    SystemDef = TSystemDef{};
    FbPort = port;
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = password;
    SystemDef.APPTEMP = temp;
    SystemDef.TEMP = temp;
    SystemDef.EXEPATH = temp;
    SystemDef.IBPATHDEF = root;
    SystemDef.IBPATHDAT = data;
}

QString dataSetName()
{
    return TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, DataFileName);
}

// A server with the system database and one data set (an account "1110"),
// used in client/server mode; a crash child of the test uses the same.
struct ServerOffice {
    testsupport::FbServer server;
    QTemporaryDir temp;
    QTemporaryDir signalDir;
    QString data = server.dataDir() + QStringLiteral("/DATA/0001");

    void Make()
    {
        ASSERT_TRUE(QDir().mkpath(data));
        nvtest::TempDatabase sys(platform::DbKind::System, DataDefFileName);
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
        nvtest::TempDatabase ds(platform::DbKind::DataSet, DataFileName);
        ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "1110"}, {QStringLiteral("KNAME"), "現金"}});
        ds.Disconnect();
        ASSERT_TRUE(QFile::copy(ds.Path(), data + QLatin1Char('/') + DataFileName));
        useServer(server.port(), server.password(), server.dataDir(), data, temp.path());
    }
    QMap<QString, QString> ChildArgs() const
    {
        return {{QStringLiteral("PORT"), QString::number(server.port())},
                {QStringLiteral("PASSWORD"), server.password()},
                {QStringLiteral("ROOT"), server.dataDir()},
                {QStringLiteral("DATA"), data},
                {QStringLiteral("TEMP"), temp.path()},
                {QStringLiteral("SIGNALS"), signalDir.path()}};
    }
    static void UseInChild()
    {
        useServer(nvtest::crashArg(QStringLiteral("PORT")).toInt(), nvtest::crashArg(QStringLiteral("PASSWORD")),
                  nvtest::crashArg(QStringLiteral("ROOT")), nvtest::crashArg(QStringLiteral("DATA")),
                  nvtest::crashArg(QStringLiteral("TEMP")));
    }
};

// Two steps: the first writes rows, each in a transaction of its own, and
// between them lets another client write (it waits for the client's word);
// the second adds a column.
int runUpdate(TDbUpdateBox& b, const QString& signals_)
{
    const QString name = dataSetName();
    TDbUpdateListRec rows;
    rows.Major = 17;
    rows.Minor = 1;
    rows.DbHenko = 1;
    rows.UpdateFunc = [name, signals_] {
        execOn(name, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('2001', '科目1')"));
        if (!signals_.isEmpty()) {
            QFile go(signals_ + QStringLiteral("/go"));
            if (!go.open(QIODevice::WriteOnly) || !waitForFile(signals_ + QStringLiteral("/done"), 30000))
                return 0;
        }
        execOn(name, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('2002', '科目2')"));
        platform::crashPoint("test.rows-written");
        return 1;
    };
    TDbUpdateListRec column = rows;
    column.Minor = 2;
    column.UpdateFunc = [name] {
        execOn(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"));
        return 1;
    };
    b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
    b.UserDbUpdateList() = {rows, column};
    b.DbUpdateInit(1, QStringLiteral("17.0.0"));
    return b.DbUpdateJikkou(1);
}

} // namespace

TEST(DbUpdateThroughServer, AnotherClientsWritesDuringACutOffRunAreKeptAndTheNamedRestoreLetsTheNextRunProceed)
{
    const int savedPort = FbPort;
    if (nvtest::isCrashChild()) {
        ServerOffice::UseInChild();
        TDM dm;
        TDbUpdateBox b;
        EXPECT_EQ(runUpdate(b, nvtest::crashArg(QStringLiteral("SIGNALS"))), 1);
        return;
    }
    ServerOffice office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    QTemporaryDir& temp = office.temp;
    QTemporaryDir& signalDir = office.signalDir;
    const QString& data = office.data;
    TDM dm;
    MessageRecorder messages;
    const QString name = dataSetName();
    const QString copy = QDir(temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName);
    const auto count = [&name](const char* where) {
        return textOn(name, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE %1").arg(QLatin1String(where))).toInt();
    };

    // Another client of the server: once the run has written its first row
    // it adds an account and renames one that was there before the run.
    std::atomic<bool> otherWrote{false};
    std::thread other([&] {
        if (!waitForFile(signalDir.path() + QStringLiteral("/go"), 60000))
            return;
        try {
            execOn(name, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('1120', '普通預金')"));
            execOn(name, QStringLiteral("UPDATE KAMOKUMST SET KNAME = '小口現金' WHERE KCODE = '1110'"));
            otherWrote = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the other client could not write: " << e.what();
        }
        QFile done(signalDir.path() + QStringLiteral("/done"));
        (void)done.open(QIODevice::WriteOnly);
    });
    nvtest::CrashPlan plan;
    plan.args = office.ChildArgs();
    plan.atPoint = QStringLiteral("test.rows-written");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    other.join();
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_TRUE(otherWrote);
    ASSERT_TRUE(QFileInfo::exists(copy));
    ASSERT_EQ(count("KCODE STARTING WITH '2'"), 2);

    // Run again: the copy would take the other client's rows away, so it
    // stays where it is and nothing runs.
    {
        TDbUpdateBox again;
        EXPECT_EQ(runUpdate(again, QString()), -1);
        EXPECT_EQ(again.BackupRestoreErrInfo().ErrMessage1,
                  QStringLiteral("前回の更新が途中で中断された後に、データが変更されています。"));
        EXPECT_TRUE(again.BackupRestoreErrInfo().ErrMessage2.contains(
            QStringLiteral("フォルダ「%1」").arg(QDir::toNativeSeparators(QFileInfo(copy).absolutePath()))))
            << again.BackupRestoreErrInfo().ErrMessage2.toStdString();
        EXPECT_EQ(textOn(name, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE = '1120'")), QStringLiteral("普通預金"));
        EXPECT_EQ(textOn(name, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE = '1110'")), QStringLiteral("小口現金"));
        EXPECT_EQ(count("KCODE STARTING WITH '2'"), 2);
        EXPECT_TRUE(QFileInfo::exists(copy));
    }

    // The user restores the copy from that folder, as the refusal says: the
    // next run takes the restored data for what the user chose and completes.
    {
        TBackupRestoreThread restore;
        restore.ProcType = 1;
        restore.ToolType = nvttGBak;
        restore.DataBaseType = 1;
        restore.ServerName = SystemDef.SERVERNAME;
        restore.DataBaseName = data + QLatin1Char('/') + DataFileName;
        restore.FileName = copy;
        restore.RestoreIndex = true;
        ASSERT_TRUE(restore.Prepare());
        restore.Work();
        restore.Finish();
        ASSERT_TRUE(restore.Result()) << restore.ErrInfomation().ErrMessage1.toStdString();
    }
    ASSERT_EQ(count("KCODE STARTING WITH '2'"), 0);
    {
        TDbUpdateBox next;
        EXPECT_EQ(runUpdate(next, QString()), 1) << next.BackupRestoreErrInfo().ErrMessage1.toStdString() << " "
                                                 << next.BackupRestoreErrInfo().ErrMessage2.toStdString();
        EXPECT_EQ(count("KCODE STARTING WITH '2'"), 2);
        EXPECT_EQ(textOn(name, QStringLiteral("SELECT COUNT(NEWCOL1) FROM KAMOKUMST")), QStringLiteral("0"));
        EXPECT_TRUE(nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")).isEmpty())
            << nvtest::filesUnder(temp.path()).join(u' ').toStdString();
    }
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    FbPort = savedPort;
}

namespace {

// Three steps: the first writes a row and then lets another client come and
// go (it waits for the client's word), the second adds a column, the third
// fills it in every row, each row rewritten by the run.
int runFillingUpdate(TDbUpdateBox& b, const QString& signals_, std::vector<TMessage2InfoRec>* shown = nullptr)
{
    const QString name = dataSetName();
    TDbUpdateListRec rows;
    rows.Major = 17;
    rows.Minor = 1;
    rows.DbHenko = 1;
    rows.UpdateFunc = [name, signals_] {
        execOn(name, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('2001', '科目1')"));
        if (!signals_.isEmpty()) {
            QFile go(signals_ + QStringLiteral("/go"));
            if (!go.open(QIODevice::WriteOnly) || !waitForFile(signals_ + QStringLiteral("/done"), 30000))
                return 0;
        }
        return 1;
    };
    TDbUpdateListRec column = rows;
    column.Minor = 2;
    column.UpdateFunc = [name] {
        execOn(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"));
        return 1;
    };
    TDbUpdateListRec fill = rows;
    fill.Minor = 3;
    fill.UpdateFunc = [name] {
        execOn(name, QStringLiteral("UPDATE KAMOKUMST SET NEWCOL1 = 1"));
        platform::crashPoint("test.column-filled");
        return 1;
    };
    b.OnShowMessageBox2 = [shown](TMessage2InfoRec& rec) {
        if (shown)
            shown->push_back(rec);
        return 1;
    };
    b.UserDbUpdateList() = {rows, column, fill};
    b.DbUpdateInit(1, QStringLiteral("17.0.0"));
    // As the user starts it: the agreement ticked, then OK.
    b.cboxAgree()->click();
    b.btnOkClick();
    return b.DataUpdateKekkaFlg() ? 1 : -1;
}

} // namespace

// Another client comes and goes (attaches, commits rows, leaves) while the
// run works; a later step of the run fills a new column in every row, theirs
// included, and the run is cut off then. Run again, the copy is not put back
// (their rows would go with it) and the refusal names the folder; every row
// they committed is there.
TEST(DbUpdateThroughServer, AnotherClientsRowsAStepRewroteAreNeverUndoneByTheCopy)
{
    const int savedPort = FbPort;
    if (nvtest::isCrashChild()) {
        ServerOffice::UseInChild();
        TDM dm;
        TDbUpdateBox b;
        EXPECT_EQ(runFillingUpdate(b, nvtest::crashArg(QStringLiteral("SIGNALS"))), 1);
        return;
    }
    ServerOffice office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    testsupport::FbServer& server = office.server;
    QTemporaryDir& temp = office.temp;
    QTemporaryDir& signalDir = office.signalDir;
    TDM dm;
    MessageRecorder messages;
    const QString name = dataSetName();
    const QString copy = QDir(temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName);

    // The other client visits while the run's first step waits, then stops.
    int committed = -1;
    std::thread other([&] {
        if (!waitForFile(signalDir.path() + QStringLiteral("/go"), 60000))
            return;
        try {
            nvtest::HeldDatabase visitor(name, testsupport::FbServer::user(), server.password(), nvtest::HeldDatabase::Mode::Visit);
            QThread::msleep(600);
            visitor.release();
            committed = visitor.committed();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the other client could not write: " << e.what();
        }
        QFile done(signalDir.path() + QStringLiteral("/done"));
        (void)done.open(QIODevice::WriteOnly);
    });
    nvtest::CrashPlan plan;
    plan.args = office.ChildArgs();
    plan.atPoint = QStringLiteral("test.column-filled");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    other.join();
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_GT(committed, 0);
    ASSERT_TRUE(QFileInfo::exists(copy));
    const auto writerRows = [&] {
        return textOn(name, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'")).toInt();
    };
    ASSERT_EQ(writerRows(), committed);

    TDbUpdateBox again;
    std::vector<TMessage2InfoRec> shown;
    EXPECT_EQ(runFillingUpdate(again, QString(), &shown), -1);
    // The box the user reads names the change and the folder to restore from.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption[0].Text, QStringLiteral("会計データの更新に失敗しました。"));
    EXPECT_EQ(shown[0].Caption[2].Text, QStringLiteral("前回の更新が途中で中断された後に、データが変更されています。"));
    EXPECT_TRUE(shown[0].Caption[3].Text.contains(
        QStringLiteral("フォルダ「%1」").arg(QDir::toNativeSeparators(QFileInfo(copy).absolutePath()))))
        << shown[0].Caption[3].Text.toStdString();
    EXPECT_EQ(writerRows(), committed);
    EXPECT_TRUE(QFileInfo::exists(copy));
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    FbPort = savedPort;
}

// A step that leaves the database unopenable while the server answers (here:
// shut down) is told as that step's failure with the copy to restore, not as
// a lost server, and the program goes on.
TEST(DbUpdateThroughServer, AStepThatLeavesTheDatabaseUnopenableIsNotToldAsALostServer)
{
    const int savedPort = FbPort;
    ServerOffice office;
    ASSERT_NO_FATAL_FAILURE(office.Make());
    TDM dm;
    MessageRecorder messages;
    const QString name = dataSetName();
    const QString copy = QDir(office.temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName);

    TDbUpdateListRec step;
    step.Major = 17;
    step.Minor = 1;
    step.DbHenko = 1;
    step.Comment1 = QStringLiteral("科目マスタの変更");
    // The step shuts the database down by force (the run's own attachments
    // with it), as a step that breaks the database would leave it.
    const auto gfix = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("gfix"), args + QStringList{QStringLiteral("-user"), testsupport::FbServer::user(),
                                                           QStringLiteral("-password"), office.server.password(), name});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    step.UpdateFunc = [name, gfix] {
        execOn(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"));
        return gfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")}) ? 0 : -7;
    };
    TDbUpdateBox b;
    b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
    b.UserDbUpdateList() = {step};
    b.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_EQ(b.DbUpdateJikkou(1), -1);

    EXPECT_EQ(b.BackupRestoreErrInfo().ErrMessage1,
              QStringLiteral("更新処理（17.1.0 科目マスタの変更）に失敗し、会計データを開けない状態になりました。"));
    EXPECT_TRUE(b.BackupRestoreErrInfo().ErrMessage2.contains(
        QStringLiteral("［復元］でフォルダ「%1」").arg(QDir::toNativeSeparators(QFileInfo(copy).absolutePath()))))
        << b.BackupRestoreErrInfo().ErrMessage2.toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(fnProgramEnding());
    EXPECT_EQ(messages.terminateRequests(), 0);
    for (const auto& m : messages.messages())
        EXPECT_FALSE(m.Text.contains(QStringLiteral("接続が切断"))) << m.Text.toStdString();

    EXPECT_TRUE(gfix({QStringLiteral("-online")}));
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    FbPort = savedPort;
}

namespace {

// Two steps as a structure update has them, each recording the version it
// reaches: the first adds a column (and may wait inside, once its column is
// committed, for the test's word), the second fills it.
void columnSteps(TDbUpdateBox& b, std::vector<TMessage2InfoRec>* shown, const QString& signals_ = QString())
{
    const QString name = dataSetName();
    TDbUpdateListRec column;
    column.Major = 17;
    column.Minor = 1;
    column.DbHenko = 1;
    column.Comment1 = QStringLiteral("科目マスタに項目を追加");
    column.UpdateFunc = [name, signals_] {
        execOn(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"));
        if (!signals_.isEmpty()) {
            QFile go(signals_ + QStringLiteral("/go"));
            if (!go.open(QIODevice::WriteOnly) || !waitForFile(signals_ + QStringLiteral("/done"), 60000))
                return 0;
        }
        platform::crashPoint("test.column-added");
        execOn(name, QStringLiteral("UPDATE ACCVERSION SET MAJOR = 17, MINOR1 = 1, MINOR2 = 0 WHERE REC = 1"));
        return 1;
    };
    TDbUpdateListRec fill = column;
    fill.Minor = 2;
    fill.Comment1 = QStringLiteral("追加した項目の設定");
    fill.UpdateFunc = [name] {
        execOn(name, QStringLiteral("UPDATE KAMOKUMST SET NEWCOL1 = 1"));
        execOn(name, QStringLiteral("UPDATE ACCVERSION SET MAJOR = 17, MINOR1 = 2, MINOR2 = 0 WHERE REC = 1"));
        return 1;
    };
    b.OnShowMessageBox2 = [shown](TMessage2InfoRec& rec) {
        if (shown)
            shown->push_back(rec);
        return 1;
    };
    b.UserDbUpdateList() = {column, fill};
    b.DbUpdateInit(1, QStringLiteral("17.0.0"));
}

// As the user starts it: the agreement ticked, then OK.
bool runAsTheUser(TDbUpdateBox& b)
{
    b.cboxAgree()->click();
    b.btnOkClick();
    return b.DataUpdateKekkaFlg();
}

// What a run may not change: the recorded version, the columns of the
// changed table, the moment the database file was made, the files beside it
// on the server and the files of the first computer's work folder with their
// sizes and times.
QString stateOf(const QString& name, const QString& serverFolder, const QString& workFolder)
{
    QStringList s;
    s << textOn(name, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"));
    s << textOn(name, QStringLiteral("SELECT LIST(TRIM(RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                     "WHERE RDB$RELATION_NAME = 'KAMOKUMST' ORDER BY RDB$FIELD_NAME)"));
    s << textOn(name, QStringLiteral("SELECT CAST(MON$CREATION_DATE AS VARCHAR(32)) FROM MON$DATABASE"));
    s << nvtest::filesUnder(serverFolder);
    for (const QString& f : nvtest::filesUnder(workFolder)) {
        const QFileInfo fi(QDir(workFolder).filePath(f));
        s << QStringLiteral("%1 %2 %3").arg(f).arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
    }
    return s.join(u'\n');
}

bool nobodyElseAttached()
{
    return nvtest::waitUntil([] { return !DM->AccDatInConnection(1, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false); });
}

} // namespace

namespace {

QString versionOf(const QString& name)
{
    return textOn(name, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"));
}

// The first computer's run of columnSteps cut inside its first step: the
// data set half updated (the step's column is there, its version is not).
void cutInsideTheFirstStep(ServerOffice& office)
{
    nvtest::CrashPlan plan;
    plan.args = office.ChildArgs();
    plan.atPoint = QStringLiteral("test.column-added");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_EQ(textOn(dataSetName(), QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'KAMOKUMST' "
                                                   "AND RDB$FIELD_NAME = 'NEWCOL1'")),
              QStringLiteral("1"));
    ASSERT_EQ(versionOf(dataSetName()), QStringLiteral("17.0.0"));
    ASSERT_TRUE(nobodyElseAttached());
}

// The copy a run through the server keeps beside the data set.
QString serverCopyOf(const ServerOffice& office)
{
    return office.data + QLatin1Char('/') + DataFileName + QStringLiteral(".nvupcopy");
}

// Another computer of the office, with a work folder of its own.
struct OtherComputer {
    QTemporaryDir folder;
    nvtest::ScopedRestore<TSystemDef> settings{SystemDef};
    OtherComputer()
    {
        SystemDef.APPTEMP = folder.path();
        SystemDef.TEMP = folder.path();
    }
    bool Run(std::vector<TMessage2InfoRec>& shown)
    {
        TDbUpdateBox box;
        box.ComputerName = [] { return QStringLiteral("KEIRI-PC2"); };
        columnSteps(box, &shown);
        return runAsTheUser(box);
    }
};

// The words a refused run begins with: the cut-off update, who began it and when.
QString cutWords(const platform::StepRunRecord& run)
{
    return QStringLiteral("この会計データは、コンピューター「%1」（ユーザー「%2」）で %3 に始まった更新（バージョン 17.0.0 から 17.2.0）"
                          "が途中で中断されたままです。")
        .arg(run.computer, run.osUser, run.began);
}

// The first computer's run of columnSteps cut on the server, and what the
// parent of the cut child has: the office on its server, its catalogue
// open, the boxes recorded, the data set's name. The settings go back to
// stand-alone afterwards.
class CutRunThroughServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPort = FbPort;
        if (nvtest::isCrashChild())
            return;
        office = std::make_unique<ServerOffice>();
        ASSERT_NO_FATAL_FAILURE(office->Make());
        dm = std::make_unique<TDM>();
        messages = std::make_unique<MessageRecorder>();
        name = dataSetName();
    }
    void TearDown() override
    {
        messages.reset();
        dm.reset();
        office.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }
    // In the crash child: the run (waiting for the word in `signals_` when
    // given), and true; in the parent false.
    static bool RunInChild(const QString& signals_ = QString())
    {
        if (!nvtest::isCrashChild())
            return false;
        ServerOffice::UseInChild();
        TDM dm;
        TDbUpdateBox b;
        columnSteps(b, nullptr, signals_);
        EXPECT_TRUE(runAsTheUser(b));
        return true;
    }
    int savedPort = 0;
    std::unique_ptr<ServerOffice> office;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<MessageRecorder> messages;
    QString name;
};

} // namespace

// A run cut off inside a step leaves the data set half updated, its copy in
// its own computer's work folder, and on the server a copy beside the data
// set with the record of the run and the copy's description. Another
// computer of the office puts that copy back and completes the update; the
// record and the server's copy go. The first computer's later run finds the
// data set at a later version than its own leftover copy: that copy is
// dropped, never put back, and what was written since stays.
TEST_F(CutRunThroughServer, ARunCutInsideAStepIsFinishedByAnotherComputerAndTheFirstOnesLaterRunPutsNothingBack)
{
    if (RunInChild())
        return;
    const QString copy = QDir(office->temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName);
    const QString firstComputer = fnGetPCName();
    ASSERT_NO_FATAL_FAILURE(cutInsideTheFirstStep(*office));
    ASSERT_TRUE(QFileInfo::exists(copy));
    ASSERT_TRUE(QFileInfo::exists(serverCopyOf(*office)));

    // What the server keeps of the cut run, where every client reads it.
    platform::StepRunRecord run;
    ASSERT_TRUE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
    EXPECT_EQ(run.computer, firstComputer);
    EXPECT_EQ(run.osUser, platform::folders::userName());
    EXPECT_EQ(run.dbUser, SystemDef.IBUSER);
    EXPECT_EQ(run.from, QStringLiteral("17.0.0"));
    EXPECT_EQ(run.to, QStringLiteral("17.2.0"));
    EXPECT_EQ(QDir::cleanPath(run.copy), QDir::cleanPath(copy));
    EXPECT_FALSE(run.began.isEmpty());
    EXPECT_TRUE(run.description.contains(QStringLiteral("steps=begun\n"))) << run.description.toStdString();
    EXPECT_TRUE(run.description.contains(QStringLiteral("servercopy=whole\n"))) << run.description.toStdString();

    {
        OtherComputer other;
        std::vector<TMessage2InfoRec> shown;
        EXPECT_TRUE(other.Run(shown));
        for (const auto& m : shown)
            ADD_FAILURE() << m.Caption[2].Text.toStdString() << " " << m.Caption[3].Text.toStdString();
        EXPECT_TRUE(nvtest::filesUnder(other.folder.path()).filter(QStringLiteral("dataup")).isEmpty())
            << nvtest::filesUnder(other.folder.path()).join(u' ').toStdString();
    }
    EXPECT_EQ(versionOf(name), QStringLiteral("17.2.0"));
    EXPECT_EQ(textOn(name, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE NEWCOL1 IS DISTINCT FROM 1")), QStringLiteral("0"));
    EXPECT_EQ(textOn(name, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE = '1110'")), QStringLiteral("現金"));
    EXPECT_FALSE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
    EXPECT_FALSE(QFileInfo::exists(serverCopyOf(*office)));
    EXPECT_TRUE(QFileInfo::exists(copy));
    ASSERT_TRUE(nobodyElseAttached());

    // Its users write; then the first computer runs a later update.
    execOn(name, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME, NEWCOL1) VALUES ('3001', '完了後の科目', 1)"));
    TDbUpdateBox later;
    std::vector<TMessage2InfoRec> shown;
    columnSteps(later, &shown);
    TDbUpdateListRec next = later.UserDbUpdateList().back();
    next.Minor = 3;
    next.UpdateFunc = [name = name] {
        execOn(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL2 INTEGER"));
        execOn(name, QStringLiteral("UPDATE ACCVERSION SET MAJOR = 17, MINOR1 = 3, MINOR2 = 0 WHERE REC = 1"));
        return 1;
    };
    later.UserDbUpdateList().push_back(next);
    later.DbUpdateInit(1, QStringLiteral("17.2.0"));
    EXPECT_TRUE(runAsTheUser(later));
    for (const auto& m : shown)
        ADD_FAILURE() << m.Caption[2].Text.toStdString() << " " << m.Caption[3].Text.toStdString();
    EXPECT_EQ(versionOf(name), QStringLiteral("17.3.0"));
    EXPECT_EQ(textOn(name, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE = '3001'")), QStringLiteral("完了後の科目"));
    EXPECT_EQ(textOn(name, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE NEWCOL1 IS DISTINCT FROM 1")), QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(serverCopyOf(*office)));
    EXPECT_FALSE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
}

// A run that may not finish the cut update from the copy kept on the server
// runs nothing, takes no copy of the half-updated data set, keeps every copy
// there is, and says why and where the update is finished.
TEST_F(CutRunThroughServer, ARunThatMayNotFinishACutUpdateFromTheServersCopyChangesNothingAndSaysWhy)
{
    if (RunInChild())
        return;
    const QString copy = QDir(office->temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName);
    const QString serverCopy = serverCopyOf(*office);
    ASSERT_NO_FATAL_FAILURE(cutInsideTheFirstStep(*office));
    platform::StepRunRecord run;
    ASSERT_TRUE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
    // The copies aside, to be put back after a case that removes them.
    QTemporaryDir aside;
    ASSERT_TRUE(QFile::copy(serverCopy, aside.filePath(QStringLiteral("server"))));
    ASSERT_TRUE(QFile::copy(copy, aside.filePath(QStringLiteral("local"))));
    const auto putBack = [&] {
        for (const auto& [from, to] : {std::pair{QStringLiteral("server"), serverCopy}, std::pair{QStringLiteral("local"), copy}})
            if (!QFileInfo::exists(to)) {
                ASSERT_TRUE(QFile::copy(aside.filePath(from), to));
            }
    };

    struct Case {
        const char* what;
        std::function<void()> change, undo;
        bool firstComputer;  // the run of the computer whose run was cut, else of another one
        QStringList said;    // in the second line ({copy}: the server's copy, {computer}: the first one, {save}: the save's name)
        bool serverCopyKept;
    };
    const Case cases[] = {
        {"the record of an earlier build", [&] { platform::WriteStepRunDescription(name, TDM::fnConnectParams(), QString()); },
         [&] { platform::WriteStepRunDescription(name, TDM::fnConnectParams(), run.description); }, false,
         {QStringLiteral("コンピューター「{computer}」で、もう一度このデータを選択して更新を実行して下さい。"),
          QStringLiteral("コンピューター「{computer}」が使えなくなった場合は、データ選択画面の［復元］で更新前に取得したバックアップを復元してから")},
         true},
        {"the server's copy removed by hand", [&] { ASSERT_TRUE(QFile::remove(serverCopy)); }, putBack, false,
         {QStringLiteral("更新前データ（{copy}）が見つからないため、更新を完了できません。このコンピューターでは何も変更していません。"),
          QStringLiteral("データ選択画面の［復元］で更新前に取得したバックアップを復元してから、もう一度更新を実行して下さい。")},
         false},
        {"both copies removed by hand, on the first computer",
         [&] {
             ASSERT_TRUE(QFile::remove(serverCopy));
             ASSERT_TRUE(QFile::remove(copy));
         },
         putBack, true, {QStringLiteral("更新前データ（{copy}）が見つからないため、更新を完了できません。")}, false},
        {"someone wrote since",
         [&] { execOn(name, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('1120', '普通預金')")); }, {}, false,
         {QStringLiteral("サーバーの更新前データ（{copy}、"), QStringLiteral("は戻さずに残しています。このコンピューターでは何も変更していません。"),
          QStringLiteral("「{save}」という名前でコピーし、データ選択画面の［復元］でそのフォルダを指定して復元してから")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.change());
        const QString before = stateOf(name, office->data, office->temp.path());
        std::vector<TMessage2InfoRec> shown;
        if (c.firstComputer) {
            TDbUpdateBox again;
            columnSteps(again, &shown);
            EXPECT_FALSE(runAsTheUser(again));
        } else {
            OtherComputer other;
            EXPECT_FALSE(other.Run(shown));
            EXPECT_TRUE(nvtest::filesUnder(other.folder.path()).isEmpty()) << nvtest::filesUnder(other.folder.path()).join(u' ').toStdString();
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Caption[0].Text, QStringLiteral("会計データの更新に失敗しました。"));
        EXPECT_EQ(shown[0].Caption[2].Text, cutWords(run));
        for (const QString& words : c.said) {
            const QString expected = QString(words)
                                         .replace(QStringLiteral("{copy}"), QDir::toNativeSeparators(serverCopy))
                                         .replace(QStringLiteral("{computer}"), run.computer)
                                         .replace(QStringLiteral("{save}"), DataBackupFileName);
            EXPECT_TRUE(shown[0].Caption[3].Text.contains(expected)) << shown[0].Caption[3].Text.toStdString() << "\n" << expected.toStdString();
        }
        EXPECT_EQ(stateOf(name, office->data, office->temp.path()), before);
        EXPECT_EQ(QFileInfo::exists(serverCopy), c.serverCopyKept);
        platform::StepRunRecord still;
        EXPECT_TRUE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), still));
        if (c.undo) {
            ASSERT_NO_FATAL_FAILURE(c.undo());
        }
        ASSERT_TRUE(nobodyElseAttached());
    }
}

// The copy a cut run left remakes the data set with the tables' owners and
// rights it holds: a user granted the data set after the copy was taken
// would lose it, so the run that would put the copy back is refused before
// anything changes, however the data set reaches him now.
TEST_F(CutRunThroughServer, TheCopyOfACutRunIsJudgedForItsOwnersByWhatItHolds)
{
    if (RunInChild())
        return;
    ASSERT_NO_FATAL_FAILURE(cutInsideTheFirstStep(*office));
    // Granted every table of the data set after the copy was taken.
    execOn(name, QStringLiteral("CREATE USER NVKEIRI PASSWORD 'keiri'"));
    {
        TIBDatabase db;
        db.DatabaseName = name;
        db.Params = TDM::fnConnectParams();
        db.Open();
        QStringList tables;
        {
            TIBTransaction tr(&db);
            tr.StartTransaction();
            TIBSQL q(&db, &tr);
            q.SQL.Add(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
            for (q.ExecQuery(); !q.Eof(); q.Next())
                tables << q.Fields(0).AsString();
            q.Close();
            tr.Commit();
        }
        db.Close();
        for (const QString& table : tables)
            execOn(name, QStringLiteral("GRANT ALL ON \"%1\" TO USER NVKEIRI").arg(table));
    }
    const QString before = stateOf(name, office->data, office->temp.path());
    {
        OtherComputer other;
        std::vector<TMessage2InfoRec> shown;
        EXPECT_FALSE(other.Run(shown));
        EXPECT_TRUE(shown.empty());
        ASSERT_EQ(messages->count(), 1);
        EXPECT_TRUE(messages->last().Text.contains(QStringLiteral("「NVKEIRI」"))) << messages->last().Text.toStdString();
    }
    EXPECT_EQ(stateOf(name, office->data, office->temp.path()), before);
    EXPECT_EQ(versionOf(name), QStringLiteral("17.0.0"));
    platform::StepRunRecord run;
    EXPECT_TRUE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
    EXPECT_TRUE(QFileInfo::exists(serverCopyOf(*office)));
}

// While the server still holds the connections of a run that began its
// steps, another computer's OK is refused in words that name the computer of
// that run, not "another operator"; an attachment of anyone else beside it
// gives the plain words.
TEST_F(CutRunThroughServer, TheInUseRefusalNamesTheComputerWhoseUpdateStillHoldsTheDataSet)
{
    if (RunInChild(nvtest::crashArg(QStringLiteral("SIGNALS"))))
        return;
    const QString firstComputer = fnGetPCName();
    nvtest::CrashPlan plan;
    plan.args = office->ChildArgs();
    plan.atPoint = QStringLiteral("test.column-added");
    nvtest::CrashOutcome r;
    std::thread first([&] { r = nvtest::runCrashChild(plan); });
    const QString signals_ = office->signalDir.path();
    const bool waiting = nvtest::waitUntil([&] { return QFileInfo::exists(signals_ + QStringLiteral("/go")); }, 60000);

    QStringList said;
    if (waiting) {
        QTemporaryDir elsewhere;
        const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
        SystemDef.APPTEMP = elsewhere.path();
        const auto okElsewhere = [&] {
            MessageRecorder messages;
            TDbUpdateBox other;
            other.ComputerName = [] { return QStringLiteral("KEIRI-PC2"); };
            columnSteps(other, nullptr);
            EXPECT_FALSE(runAsTheUser(other));
            return messages.count() == 1 ? messages.last().Text : QStringLiteral("%1 messages").arg(messages.count());
        };
        said << okElsewhere();
        // Someone else attached as well: the plain words.
        TIBDatabase visitor;
        visitor.DatabaseName = name;
        visitor.Params = TDM::fnConnectParams();
        visitor.Open();
        said << okElsewhere();
        visitor.Close();
    }
    QFile done(signals_ + QStringLiteral("/done"));
    (void)done.open(QIODevice::WriteOnly);
    first.join();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(r.killed) << r.describe().toStdString();
    platform::StepRunRecord run;
    ASSERT_TRUE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], QStringLiteral("現在、コンピューター「%1」（ユーザー「%2」）で %3 に始まった会計データの更新の接続がサーバーに残っていて、"
                                      "会計データを利用中です。\r"
                                      "更新中の場合は、終わるまでお待ち下さい。\r"
                                      "ネットワークの切断などで更新が中断された場合は、サーバーがその接続を切るまで数分待ってから、"
                                      "このコンピューターまたはコンピューター「%1」で、もう一度このデータを選択して更新を実行して下さい。"
                                      "更新前の状態に戻してから、更新を完了します。")
                           .arg(firstComputer, platform::folders::userName(), run.began));
    EXPECT_TRUE(said[1].startsWith(QStringLiteral("現在、他のオペレータが会計データを利用中です。"))) << said[1].toStdString();
}

namespace {

// The engine's backup or restore between the data set on the server and a
// file of this computer, as the user's own backup and restore do.
bool serverBackupRestore(int32_t procType, const QString& file)
{
    TBackupRestoreThread w;
    w.ProcType = procType;
    w.ToolType = nvttGBak;
    w.DataBaseType = 1;
    w.ServerName = SystemDef.SERVERNAME;
    w.DataBaseName = SystemDef.IBPATHDAT + QLatin1Char('/') + DataFileName;
    w.FileName = file;
    w.RestoreIndex = true;
    if (!w.Prepare())
        return false;
    w.Work();
    w.Finish();
    EXPECT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString() << " " << w.ErrInfomation().ErrMessage2.toStdString();
    return w.Result();
}

} // namespace

// The way out the refusal gives when the first computer is gone for good:
// the backup the user took before the update is restored, and the update
// then runs from any computer; the first computer's copy is left where it is.
TEST_F(CutRunThroughServer, ARestoredBackupLetsAnotherComputerUpdateADataSetWhoseUpdateWasCutElsewhere)
{
    if (RunInChild())
        return;
    const QString copy = QDir(office->temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName);
    QTemporaryDir saved;
    const QString backup = saved.filePath(DataBackupFileName);
    ASSERT_TRUE(serverBackupRestore(0, backup));

    nvtest::CrashPlan plan;
    plan.args = office->ChildArgs();
    plan.atPoint = QStringLiteral("test.column-added");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_TRUE(nobodyElseAttached());
    ASSERT_TRUE(serverBackupRestore(1, backup));

    QTemporaryDir elsewhere;
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    SystemDef.APPTEMP = elsewhere.path();
    TDbUpdateBox other;
    other.ComputerName = [] { return QStringLiteral("KEIRI-PC2"); };
    std::vector<TMessage2InfoRec> shown;
    columnSteps(other, &shown);
    EXPECT_TRUE(runAsTheUser(other));
    for (const auto& m : shown)
        ADD_FAILURE() << m.Caption[2].Text.toStdString() << " " << m.Caption[3].Text.toStdString();
    EXPECT_EQ(textOn(name, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION")), QStringLiteral("17.2.0"));
    EXPECT_EQ(textOn(name, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE NEWCOL1 IS DISTINCT FROM 1")), QStringLiteral("0"));
    platform::StepRunRecord run;
    EXPECT_FALSE(platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run));
    EXPECT_TRUE(QFileInfo::exists(copy));
}
