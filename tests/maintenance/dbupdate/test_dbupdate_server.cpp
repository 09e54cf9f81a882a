// The structure update of a data set on a server, where other clients can
// write while the run works: a run cut off and run again never puts its copy
// back over what another client wrote during the run; restoring the copy
// from the folder the refusal names lets the next run proceed.

#include "maintenance/dbupdate/z5DbUpdate.h"

#include "CrashHarness.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "common/uAccEndRequest.h"
#include "database/DataModule.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "ui/xCheckBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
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
