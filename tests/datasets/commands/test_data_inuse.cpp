// The copy, paste, save and restore of the data-set commands while a second
// program (nv_db_holder, a process of its own) has a data set open or keeps
// writing in it: on a stand-alone office the other program opens the file
// with an engine of its own; on a client/server office it works through the
// test's own Firebird server. A road refused for that says so in one box,
// before anything else opens, compares or copies the data set; a copy of a
// data set being written is never torn.

#include "datasets/commands/z5DataCommands.h"

#include "CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "datasets/uAccBackupRestore.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "CrashHarness.h"
#include "MessageRecorder.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBServices.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"
#include "ui/z5MessageDlg2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using nvtest::HeldDatabase;
using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString Hint = QStringLiteral("他のユーザーまたは他のプログラムがこのデータを開いています。");

class InUseRoads : public ::testing::Test {
protected:
    void SetUp() override { savedPort = FbPort; }
    void TearDown() override
    {
        cmd.EndCopy();
        dm.reset();
        server.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }

    // Data set A ("佐藤商店", 12 accounts) in slot 1 and B ("鈴木商店", 3
    // accounts) in slot 2 of an office on this computer or on the server,
    // each with its catalogue row, and the office's operator (the
    // administrator unless `limited`).
    void makeOffice(bool onServer, bool limited = false)
    {
        SystemDef = TSystemDef{};
        if (onServer) {
            server = std::make_unique<testsupport::FbServer>();
            ASSERT_NO_FATAL_FAILURE(cmdtest::serverOffice(*server));
            dataRoot = server->dataDir();
            SystemDef.SERVER_TEMP = dataRoot + QStringLiteral("/temp");
            QDir().mkpath(SystemDef.SERVER_TEMP);
        } else {
            cmdtest::standAloneAdministrator(sys, root);
            sys.Disconnect();
            dataRoot = root.filePath(QStringLiteral("office%1").arg(++offices));
        }
        SystemDef.OPCODE = 10007;
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.OPLevel = limited ? 1 : 9;
        SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
        QDir().mkpath(SystemDef.APPTEMP);
        makeDataSet(slot(1), QStringLiteral("佐藤商店"), 12);
        makeDataSet(slot(2), QStringLiteral("鈴木商店"), 3);
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        catalogue.FAppType = AppType;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.MessageBox = [this](TMessage2InfoRec& rec) {
            QStringList lines;
            for (const auto& c : rec.Caption)
                if (!c.Text.isNull())
                    lines << c.Text;
            boxes << lines.join(QLatin1Char('|'));
            return boxAnswers.empty() ? mrCancel : boxAnswers.takeFirst();
        };
        src = row(1, slot(1), QStringLiteral("佐藤商店"));
        dst = row(2, slot(2), QStringLiteral("鈴木商店"));
    }
    QString slot(int n) const { return dataRoot + QStringLiteral("/DATA/%1").arg(n, 4, 10, QLatin1Char('0')); }
    static QString file(const QString& folder) { return QDir(folder).filePath(DataFileName); }
    void makeDataSet(const QString& folder, const QString& shougou, int accounts)
    {
        QStringList statements{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                              "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")
                                   .arg(shougou)};
        for (int i = 0; i < accounts; ++i)
            statements << QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','%2科目%3')").arg(1100 + i).arg(shougou).arg(i);
        QDir().mkpath(folder);
        nvtest::CopyPreparedDataSet(file(folder), statements);
    }
    // The name a second program opens the data set of `folder` by.
    QString attachName(const QString& folder) const
    {
        return server ? server->remoteName(QDir(dataRoot).relativeFilePath(file(folder))) : file(folder);
    }
    std::unique_ptr<HeldDatabase> otherProgram(const QString& folder, HeldDatabase::Mode mode = HeldDatabase::Mode::Hold)
    {
        if (server)
            return std::make_unique<HeldDatabase>(attachName(folder), testsupport::FbServer::user(), server->password(), mode);
        return std::make_unique<HeldDatabase>(attachName(folder), QString(), QString(), mode);
    }
    QStringList params() const { return server ? server->params() : QStringList(); }
    TDataCmdTarget row(int rec, const QString& folder, const QString& name)
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = folder;
        t.Entry.Data.LocalPath = server ? QString() : folder;
        t.Entry.Data.DataListName = name;
        t.Entry.Data.Shougou = name;
        t.Folder = folder;
        const QString catalogueFile = server ? server->remoteName(DataDefFileName) : sys.Path();
        cmdtest::exec(catalogueFile,
                      QStringLiteral("UPDATE OR INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU) "
                                     "VALUES(%1,1,'%2','%3','%3') MATCHING(GROUPID,REC)")
                          .arg(rec)
                          .arg(folder, name),
                      params());
        return t;
    }
    // The working mark of a data folder ("1": none).
    static QString mark(const QString& folder)
    {
        const platform::IniReader ini(fnDataInfoIniFileName(folder));
        return ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QStringLiteral("1"));
    }
    // The validation the program runs on a data set (1: sound).
    int32_t validated(const QString& folder)
    {
        return server ? dm->ValidateFDB(0, SystemDef.SERVERNAME, file(folder)) : dm->ValidateFDB(3, QString(), file(folder));
    }
    // The writer's rows in a data set: their count, lowest and highest number.
    QString writerRows(const QString& folder)
    {
        return cmdtest::firstText(attachName(folder),
                                  QStringLiteral("SELECT COUNT(*) || ' ' || COALESCE(MIN(REC),0) || ' ' || COALESCE(MAX(REC),0) "
                                                 "FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"),
                                  params());
    }
    // Everything the user was shown, in order: messages, then boxes.
    std::string shown() const
    {
        QStringList all;
        for (const auto& m : messages.messages())
            all << m.Text;
        all << boxes;
        return all.join(QStringLiteral(" / ")).toStdString();
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System, QString(), nvtest::PageWrites::Cached};
    std::unique_ptr<testsupport::FbServer> server;
    QString dataRoot;
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
    TDataSentakuListCtl catalogue;
    TDataCommandCtl cmd;
    TDataCmdTarget src, dst;
    QStringList boxes;
    QList<int> boxAnswers;
    int savedPort = 0;
    int offices = 0;
};

} // namespace

// Another program writes in data set A while it is copied and pasted over B.
// On this computer the copy and the paste refuse in words and copy nothing;
// through a server the copy is the engine's backup, and the pasted B is a
// sound data set with a whole prefix of the writer's rows.
TEST_F(InUseRoads, ACopyIsNeverTakenFromADataSetAnotherProgramWrites)
{
    for (const bool onServer : {false, true}) {
        SCOPED_TRACE(onServer ? "server" : "stand-alone");
        ASSERT_NO_FATAL_FAILURE(makeOffice(onServer));
        const std::string before = cmdtest::tableSums(attachName(slot(2)), params());
        auto writer = otherProgram(slot(1), HeldDatabase::Mode::Write);
        messages.clear();
        boxes.clear();
        if (!onServer) {
            EXPECT_FALSE(cmd.DataCopy(src));
            ASSERT_EQ(messages.count(), 1) << shown();
            EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("このデータは他のオペレータが使用中のためコピーは行えません。")))
                << shown();
            EXPECT_TRUE(messages.last().Text.contains(Hint)) << shown();
            EXPECT_TRUE(boxes.isEmpty()) << shown();
            EXPECT_EQ(mark(slot(1)), QStringLiteral("1"));

            // The other program starts writing after the copy was chosen:
            // the paste refuses before anything is copied.
            writer.reset();
            ASSERT_TRUE(cmd.DataCopy(src)) << shown();
            writer = otherProgram(slot(1), HeldDatabase::Mode::Write);
            messages.clear();
            boxAnswers = {mrOk};  // a comparison box, were one shown, is agreed
            EXPECT_EQ(cmd.DataPaste(dst), 0);
            ASSERT_EQ(messages.count(), 1) << shown();
            EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("コピー元のデータは他のオペレータが使用中のため貼り付けは行えません。")))
                << shown();
            EXPECT_TRUE(boxes.isEmpty()) << shown();
            writer.reset();
            EXPECT_EQ(cmdtest::tableSums(attachName(slot(2)), params()), before);
            EXPECT_EQ(QDir(slot(2)).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
        } else {
            ASSERT_TRUE(cmd.DataCopy(src)) << shown();
            boxAnswers = {mrOk};  // the company names differ: agreed
            EXPECT_EQ(cmd.DataPaste(dst), 1) << shown();
            writer.reset();
            const QStringList rows = writerRows(slot(2)).split(QLatin1Char(' '));
            ASSERT_EQ(rows.size(), 3);
            EXPECT_GE(rows[0].toInt(), 1);
            EXPECT_EQ(rows[1], QStringLiteral("1"));
            EXPECT_EQ(rows[2], rows[0]) << "the writer's rows 1 to n, none missing";
            EXPECT_EQ(cmdtest::firstText(attachName(slot(2)), QStringLiteral("SELECT TRIM(SHOUGOU) FROM ACCDEF1 WHERE REC=1"), params()),
                      QStringLiteral("佐藤商店"));
        }
        EXPECT_EQ(validated(slot(2)), 1);
        EXPECT_EQ(validated(slot(1)), 1);
        EXPECT_EQ(mark(slot(1)), QStringLiteral("1"));
        EXPECT_EQ(mark(slot(2)), QStringLiteral("1"));
        cmd.EndCopy();
        dm.reset();
        server.reset();
    }
}

// Another program has data set B open. Its restore, a paste over it and (on
// this computer, where the save opens the file with an engine of its own) its
// save each say so in one box, before any connection error of the engine,
// comparison or rights question, and leave B as it was.
TEST_F(InUseRoads, ARefusalForADataSetAnotherProgramHoldsIsOneBoxInWords)
{
    struct Office {
        const char* what;
        bool onServer;
        bool limited;
    };
    for (const Office& office : {Office{"stand-alone administrator", false, false}, Office{"stand-alone operator", false, true},
                                 Office{"server administrator", true, false}, Office{"server operator", true, true}}) {
        SCOPED_TRACE(office.what);
        ASSERT_NO_FATAL_FAILURE(makeOffice(office.onServer, office.limited));
        // A backup of A to restore over B, taken by the administrator.
        const QString backups = root.filePath(QStringLiteral("backup"));
        {
            const int32_t level = SystemDef.OPLevel;
            SystemDef.OPLevel = 9;
            if (office.onServer) {
                TBackupRestoreThread w;
                w.ProcType = 0;
                w.ToolType = nvttIBComp;
                w.ServerName = SystemDef.SERVERNAME;
                w.DataBaseName = file(slot(1));
                w.FileName = QDir(slot(1)).filePath(DataBackupFileName);
                w.Execute();
                ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
            } else {
                ASSERT_EQ(cmd.DataBackup(src, backups), 1) << shown();
            }
            SystemDef.OPLevel = level;
        }
        const std::string before = cmdtest::tableSums(attachName(slot(2)), params());
        struct Step {
            const char* what;
            QString refusal;
            std::function<int32_t()> run;
        };
        std::vector<Step> steps{
            {"restore", QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。"),
             [&] { return office.onServer ? cmd.DataRestore(dst, slot(1), false, true) : cmd.DataRestore(dst, backups); }},
            {"paste", QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。"),
             [&] {
                 // The copy of A is the administrator's; the paste the operator's.
                 const int32_t level = SystemDef.OPLevel;
                 SystemDef.OPLevel = 9;
                 const bool copied = cmd.DataCopy(src);
                 SystemDef.OPLevel = level;
                 return copied ? cmd.DataPaste(dst) : -9;
             }},
        };
        if (!office.onServer)
            steps.push_back({"save", QStringLiteral("このデータは他のオペレータが使用中のため保存は行えません。"),
                             [&] { return cmd.DataBackup(dst, root.filePath(QStringLiteral("backup2"))); }});
        auto other = otherProgram(slot(2));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            messages.clear();
            boxes.clear();
            boxAnswers = {mrOk};  // a comparison box, were one shown, is agreed
            EXPECT_LT(step.run(), 1);
            ASSERT_EQ(messages.count(), 1) << shown();
            EXPECT_TRUE(messages.last().Text.startsWith(step.refusal)) << shown();
            EXPECT_TRUE(messages.last().Text.contains(Hint)) << shown();
            EXPECT_TRUE(boxes.isEmpty()) << shown();
            EXPECT_EQ(mark(slot(2)), QStringLiteral("1"));
            EXPECT_EQ(mark(slot(1)), QStringLiteral("1"));
        }
        EXPECT_FALSE(QFileInfo::exists(QDir(root.filePath(QStringLiteral("backup2"))).filePath(DataBackupFileName)));
        other.reset();
        EXPECT_EQ(cmdtest::tableSums(attachName(slot(2)), params()), before);
        dm.reset();
        server.reset();
        QDir(backups).removeRecursively();
    }
}


// Another program attaches to the data set after a road asked whether anyone
// is on it and before the road's validation runs (which needs the file to
// itself). The copy, the save and the restore each refuse in words, and the
// data set is not taken for damaged: neither its catalogue row nor its
// information file say so. Once the other program has let go, the road runs.
TEST_F(InUseRoads, AProgramAttachingBeforeTheValidationMarksNothingDamaged)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(false));
    const QString backups = root.filePath(QStringLiteral("backup"));
    ASSERT_EQ(cmd.DataBackup(dst, backups), 1) << shown();
    // The program's validation as the application installs it, and the other
    // program attaching just before it.
    SystemDef.DataHasonCheck = 1;
    std::unique_ptr<HeldDatabase> late;
    bool attachLate = true;
    DataBaseValidateProc = [&](const QString&, const QString& folder, int32_t, QVariant& result) {
        if (attachLate)
            late = otherProgram(folder);
        result = dm->ValidateFDB(3, QString(), file(folder));
    };
    const auto noValidation = qScopeGuard([] { DataBaseValidateProc = nullptr; });
    const QString catalogueFile = sys.Path();
    auto damagedMark = [&](int rec, const QString& folder) {
        return cmdtest::firstText(catalogueFile, QStringLiteral("SELECT COALESCE(DATA_STATUS,0) FROM DATALIST WHERE REC=%1 AND GROUPID=1").arg(rec))
               + QLatin1Char('/') + mark(folder);
    };
    struct Step {
        const char* what;
        QString refusal;
        int rec;
        QString folder;
        std::function<int32_t()> run;
    };
    const std::vector<Step> steps{
        {"copy", QStringLiteral("このデータは他のオペレータが使用中のためコピーは行えません。"), 1, slot(1),
         [&] { return cmd.DataCopy(src) ? 1 : 0; }},
        {"save", QStringLiteral("このデータは他のオペレータが使用中のため保存は行えません。"), 1, slot(1),
         [&] { return cmd.DataBackup(src, root.filePath(QStringLiteral("backup2"))); }},
        {"restore", QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。"), 2, slot(2),
         [&] { return cmd.DataRestore(dst, backups); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        messages.clear();
        boxes.clear();
        attachLate = true;
        EXPECT_LT(step.run(), 1);
        EXPECT_EQ(messages.count(), 1) << shown();
        EXPECT_TRUE(messages.count() > 0 && messages.last().Text.startsWith(step.refusal)) << shown();
        EXPECT_TRUE(boxes.isEmpty()) << shown();
        EXPECT_EQ(damagedMark(step.rec, step.folder), QStringLiteral("0/1"));
        late.reset();

        messages.clear();
        attachLate = false;
        boxAnswers = {mrOk, mrOk, mrOk};
        EXPECT_EQ(step.run(), 1) << shown();
        cmd.EndCopy();
        EXPECT_EQ(damagedMark(step.rec, step.folder), QStringLiteral("0/1"));
    }
}

// On a client/server office the server refuses the validation's own login
// (its services attachment) while the catalogue's connection stays: the check
// could not run, which says nothing of the data set's pages. The copy, the
// save and the restore each stop in words; the catalogue row is not marked
// damaged, and the restore does not offer to replace the data set as a
// damaged one without comparing it with the backup.
TEST_F(InUseRoads, AValidationTheServerRefusedMarksNothingDamagedAndStopsInWords)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(true));
    SystemDef.DataHasonCheck = 1;
    int validations = 0;
    DataBaseValidateProc = [&](const QString& host, const QString& folder, int32_t, QVariant& result) {
        ++validations;
        const QString password = SystemDef.PASWORD;
        SystemDef.PASWORD = QStringLiteral("not-the-password");
        result = dm->ValidateFDB(0, host, file(folder));
        SystemDef.PASWORD = password;
    };
    const auto noValidation = qScopeGuard([] { DataBaseValidateProc = nullptr; });
    const QString catalogueFile = server->remoteName(DataDefFileName);
    const auto damaged = [&](int rec) {
        return cmdtest::firstText(catalogueFile,
                                  QStringLiteral("SELECT COALESCE(DATA_STATUS,0) FROM DATALIST WHERE REC=%1 AND GROUPID=1").arg(rec),
                                  params());
    };
    const std::string before = cmdtest::tableSums(attachName(slot(2)), params());
    struct Step {
        const char* what;
        QString words;
        int rec;
        std::function<int32_t()> run;
    };
    const std::vector<Step> steps{
        {"copy", QStringLiteral("データの状態を確認できなかったため、データのコピーを中止しました。"), 1,
         [&] { return cmd.DataCopy(src) ? 1 : 0; }},
        {"save", QStringLiteral("データの状態を確認できなかったため、データの保存を中止しました。"), 1,
         [&] { return cmd.DataBackup(src, root.filePath(QStringLiteral("backup"))); }},
        {"restore", QStringLiteral("データの状態を確認できなかったため、データの復元を中止しました。"), 2,
         [&] { return cmd.DataRestore(dst, slot(1), false, true); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        messages.clear();
        boxes.clear();
        boxAnswers = {mrOk, mrOk, mrOk};  // a question, were one asked, is agreed
        validations = 0;
        cmdtest::exec(catalogueFile, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=0"), params());
        EXPECT_LT(step.run(), 1) << shown();
        EXPECT_GE(validations, 1);
        EXPECT_EQ(damaged(step.rec), QStringLiteral("0"));
        EXPECT_EQ(mark(slot(step.rec)), QStringLiteral("1"));
        EXPECT_TRUE(boxes.isEmpty()) << shown();
        EXPECT_EQ(messages.count(), 1) << shown();
        EXPECT_TRUE(messages.count() > 0 && messages.last().Text == step.words) << shown();
    }
    cmd.EndCopy();
    EXPECT_FALSE(QFileInfo::exists(QDir(root.filePath(QStringLiteral("backup"))).filePath(DataBackupFileName)));
    EXPECT_EQ(cmdtest::tableSums(attachName(slot(2)), params()), before);
}

// A catalogue row whose folder on the server holds no data set (the file
// removed behind the program's back): the save (F6 in the selection dialog)
// says there is no data set in the folder, not that it could not check the
// data set's state, and writes nothing.
TEST_F(InUseRoads, ASaveOfARowWithoutADataSetSaysThereIsNone)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(true));
    ASSERT_TRUE(QFile::remove(file(slot(1))));
    messages.clear();
    boxes.clear();
    EXPECT_LT(cmd.DataBackup(src, root.filePath(QStringLiteral("backup"))), 1);
    EXPECT_TRUE(boxes.isEmpty()) << shown();
    ASSERT_EQ(messages.count(), 1) << shown();
    EXPECT_EQ(messages.last().Text, QStringLiteral("このフォルダには財務データがありません。"));
    EXPECT_FALSE(QFileInfo::exists(QDir(root.filePath(QStringLiteral("backup"))).filePath(DataBackupFileName)));
}

namespace {

const QString ShutBackQuestion = QStringLiteral(
    "このデータは停止（シャットダウン）された状態のままになっています。\r"
    "処理が途中で終了したか、手作業で停止された可能性があります。このプログラムによるデータの再構築などの処理は、現在行われていません。\r"
    "他のツールでデータを処理している場合は［いいえ］を押して、その処理が終わるまでお待ち下さい。\r"
    "データの停止を解除して、通常どおり使用できる状態に戻しますか？");

// Whether the engine refuses an attachment to the database because it is
// shut down.
bool shutDown(const QString& file)
{
    try {
        TIBDatabase db;
        db.DatabaseName = file;
        db.Params = TDM::fnConnectParams();
        db.Open();
        db.Close();
        return false;
    } catch (const EIBError& e) {
        return platform::IsDatabaseShutdownError(e);
    }
}

} // namespace

// A data set shut down with no hold of this program behind it (by hand with
// the engine's tool, or a copy of a shut file) on a stand-alone office: the
// open, the restore over it and the rebuild each ask whether it is brought
// back to normal use before anything else. No leaves it shut and stops the
// road without another word; Yes brings it online and the road goes on.
TEST_F(InUseRoads, ADataSetShutDownWithoutAHoldIsOfferedBackOnEachRoad)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(false));
    const QString backups = root.filePath(QStringLiteral("backup"));
    ASSERT_EQ(cmd.DataBackup(src, backups), 1) << shown();
    const QString target = file(slot(2));
    cmdtest::DetailsOfRow details(slot(2), QStringLiteral("鈴木商店"));
    ASSERT_EQ(details.box.FuncCaption(7), QStringLiteral("F7:再構築"));
    struct Road {
        const char* what;
        std::function<bool()> run;  // true when the road went through
        QList<int> answers;         // after Yes to the question
    };
    const std::vector<Road> roads{
        {"open",
         [&] {
             const bool open = dm->fnAccDatConnected(QString(), slot(2), false);
             dm->fnAccDatDisConnected(slot(2), false);
             return open;
         },
         {}},
        {"restore over it", [&] { return cmd.DataRestore(dst, backups) == 1; }, {}},
        {"rebuild",
         [&] {
             details.box.F7Click();
             return messages.count() > 0 && messages.last().Text == QStringLiteral("データの再構築は適正に行われました。");
         },
         {mrOk}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        if (!shutDown(target)) {
            platform::ServiceConnection conn;
            platform::ShutdownDatabaseFull(conn, target);
        }
        ASSERT_TRUE(shutDown(target));

        messages.clear();
        boxes.clear();
        messages.answer(mrNo);
        EXPECT_FALSE(road.run());
        ASSERT_EQ(messages.count(), 1) << shown();
        EXPECT_EQ(messages.last().Text, ShutBackQuestion);
        EXPECT_EQ(messages.last().DlgType, mtConfirmation);
        EXPECT_TRUE(boxes.isEmpty()) << shown();
        EXPECT_TRUE(shutDown(target));
        EXPECT_FALSE(QFile::exists(platform::DatabaseHold::LockFileOf(target)));

        messages.clear();
        messages.answer(mrYes);
        for (int a : road.answers)
            messages.answer(a);
        boxAnswers = {mrOk, mrOk, mrOk};
        EXPECT_TRUE(road.run()) << shown();
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.messages().front().Text, ShutBackQuestion);
        EXPECT_FALSE(shutDown(target));
        EXPECT_FALSE(QFile::exists(platform::DatabaseHold::LockFileOf(target)));
        EXPECT_EQ(mark(slot(2)), QStringLiteral("1"));
    }
}

namespace {

// What a rebuild whose hold was ended while it ran says.
const QString HoldLostText = QStringLiteral(
    "データ再構築の処理中に他のプログラムがデータを使用できる状態になったため、再構築を中止しました。"
    "\r再構築したデータは反映せず、データは再構築前の状態のままです（失われたデータはありません）。"
    "\rもう一度データの再構築を行って下さい。");

} // namespace

// On a stand-alone office a rebuild whose hold is ended while it runs (its
// lock file removed by hand, the data set then brought back to use on the
// user's word, as the open offers, and written by another program) never puts
// its file in place, in place or through the work folder: the row is kept,
// the user is told why the rebuild stopped, and no work file is left.
TEST_F(InUseRoads, ARebuildWhoseHoldWasEndedWhileItRanNeverPutsItsFileInPlace)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(false));
    const QString target = file(slot(1));
    const QString lockFile = platform::DatabaseHold::LockFileOf(target);
    const auto rowsOfB = [&] { return cmdtest::firstText(target, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE = 'B1'")); };
    const struct {
        const char* mode;
        int32_t procType;
    } modes[] = {{"in place", 0}, {"through the work folder", 1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        cmdtest::exec(target, QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE = 'B1'"));
        cmdtest::DetailsOfRow details(slot(1), QStringLiteral("佐藤商店"), m.procType);
        ASSERT_EQ(details.box.FuncCaption(7), QStringLiteral("F7:再構築"));
        bool wasShut = false;
        bool broughtBack = false;
        {
            // Right before the rebuild puts its file in place.
            const nvtest::OnceAtPoint atPlacing("rebuild.placing", [&] {
                wasShut = shutDown(target);
                QFile::remove(lockFile);
                broughtBack = platform::BringShutDatabaseOnline(target, TDM::fnConnectParams());
                cmdtest::exec(target, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('B1', '再構築中の記帳')"));
            });
            messages.clear();
            messages.answer(mrOk);
            details.box.F7Click();
        }
        EXPECT_TRUE(wasShut);
        ASSERT_TRUE(broughtBack) << "the rebuild never came to put its file in place";
        EXPECT_EQ(messages.last().Text.toStdString(), HoldLostText.toStdString()) << shown();
        EXPECT_FALSE(details.box.SaikotikuZumi);
        EXPECT_EQ(rowsOfB(), QStringLiteral("1")) << "the other program's row was lost under the rebuilt file";
        EXPECT_FALSE(shutDown(target));
        EXPECT_FALSE(QFile::exists(lockFile));
        EXPECT_EQ(QDir(slot(1)).entryList({QStringLiteral("*.fd_"), QStringLiteral("*.fb_"), QStringLiteral("*.restoring"),
                                           QStringLiteral("*.nvcopy"), QStringLiteral("*.nvhold")},
                                          QDir::Files),
                  QStringList());
        EXPECT_FALSE(QFile::exists(QDir(SystemDef.APPTEMP).filePath(DataFileName)));
    }
}

// On a stand-alone office a rebuild whose hold is ended while it runs (its
// lock file removed, the data set brought back to use on the user's word) and
// taken by another run, and which then fails, leaves the data set to that
// run: it is still shut when the rebuild is over, and the user is told why
// the rebuild stopped. In place and through the work folder.
TEST_F(InUseRoads, ARebuildWhoseHoldWasTakenByAnotherRunLeavesItThatRun)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(false));
    const QString target = file(slot(1));
    const QString lockFile = platform::DatabaseHold::LockFileOf(target);
    const struct {
        const char* mode;
        int32_t procType;
        QString workCopy;  // the copy the rebuild works on
    } modes[] = {{"in place", 0, QDir(slot(1)).filePath(QStringLiteral("fmacc2.fd_"))},
                 {"through the work folder", 1, QDir(SystemDef.APPTEMP).filePath(DataFileName)}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        cmdtest::DetailsOfRow details(slot(1), QStringLiteral("佐藤商店"), m.procType);
        ASSERT_EQ(details.box.FuncCaption(7), QStringLiteral("F7:再構築"));
        std::unique_ptr<platform::DatabaseHold> next;
        std::optional<platform::DatabaseHold::Outcome> taken;
        {
            // Once the rebuild has its copy: its hold ends, another run holds
            // the data set, and the rebuild's work fails (its copy is gone).
            const nvtest::OnceAtPoint atCopied("rebuild.copied", [&] {
                QFile::remove(lockFile);
                if (!platform::BringShutDatabaseOnline(target, TDM::fnConnectParams()))
                    return;
                next = std::make_unique<platform::DatabaseHold>();
                taken = next->Take(target, TDM::fnConnectParams());
                QFile::remove(m.workCopy);
            });
            messages.clear();
            messages.answer(mrOk);
            details.box.F7Click();
        }
        ASSERT_TRUE(taken.has_value()) << "the other run never took the data set";
        ASSERT_EQ(*taken, platform::DatabaseHold::Outcome::Held);
        EXPECT_TRUE(shutDown(target)) << "the rebuild ended the other run's hold";
        EXPECT_TRUE(next->StillHeld());
        EXPECT_EQ(messages.last().Text.toStdString(), HoldLostText.toStdString()) << shown();
        EXPECT_FALSE(details.box.SaikotikuZumi);
        next.reset();
        EXPECT_FALSE(shutDown(target));
        EXPECT_FALSE(QFile::exists(lockFile));
    }
}

// On a stand-alone office an open that finds the data set shut by a run that
// ends the moment after (the run brings it online, then lets go of its lock
// file) opens it without asking whether it is brought back.
TEST_F(InUseRoads, AnOpenThatFindsAHoldEndingOpensWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(makeOffice(false));
    const QString target = file(slot(1));
    auto run = std::make_unique<platform::DatabaseHold>();
    ASSERT_EQ(run->Take(target, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
    bool ended = false;
    {
        const nvtest::OnceAtPoint atShutFound("look.shut-found", [&] {
            run.reset();
            ended = true;
        });
        messages.clear();
        EXPECT_TRUE(dm->fnAccDatConnected(QString(), slot(1), false)) << shown();
    }
    EXPECT_TRUE(ended) << "the open never found the data set shut";
    EXPECT_EQ(messages.count(), 0) << shown();
    dm->fnAccDatDisConnected(slot(1), false);
    EXPECT_FALSE(shutDown(target));
}
