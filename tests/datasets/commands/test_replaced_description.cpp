// A data set restored or pasted over another client's: the catalogue row and
// (on a stand-alone office) the information file describe the new data set
// alone. Client A ("佐藤商店", code A-01, list name "佐藤さん") is replaced by
// client B ("鈴木商店"), whose data set holds no client code and no list
// name; nothing of A may stay beside B's company name. On this computer and
// through a Firebird server.

#include "datasets/commands/z5DataCommands.h"

#include "CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/uAccBackupRestore.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"
#include "ui/z5MessageDlg2.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Runs each test twice: with false the data sets and catalogue are local files, with true they are
// reached through a Firebird server. SetUp builds two data sets and their catalogue rows, a for
// the client to be replaced and b for its replacement. The tests bring b's data set onto a with
// one command object, by backup and restore or by copy and paste. They then read catalogue row 1
// back and, in the local run, A's information file. Caption texts from the message hook collect in
// boxes, so a test can check what the user was shown.
class ReplacedDescription : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The port is a global that outlives the test, so its value is kept here for TearDown to
        // put back.
        savedPort = FbPort;
        SystemDef = TSystemDef{};
        if (onServer()) {
            server = std::make_unique<testsupport::FbServer>();
            // A fatal failure inside a helper only returns from that helper; this wrapper makes
            // SetUp stop as well.
            ASSERT_NO_FATAL_FAILURE(cmdtest::serverOffice(*server));
            dataRoot = server->dataDir();
            SystemDef.SERVER_TEMP = dataRoot + QStringLiteral("/temp");
            QDir().mkpath(SystemDef.SERVER_TEMP);
        } else {
            cmdtest::standAloneAdministrator(sys, root);
            sys.Disconnect();
            dataRoot = root.filePath(QStringLiteral("office"));
        }
        SystemDef.OPCODE = 10007;
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.OPLevel = 9;
        SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
        QDir().mkpath(SystemDef.APPTEMP);
        // slot() builds on dataRoot, so both data sets can be made only after the branch above has
        // set it.
        makeDataSet(slot(1), QStringLiteral("佐藤商店"), QStringLiteral("A-01"), QStringLiteral("佐藤さん"));
        makeDataSet(slot(2), QStringLiteral("鈴木商店"), QString(), QString());
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        catalogue.FAppType = AppType;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.Kengen = [](const QString&) { return true; };
        // The comparison of the two clients is agreed to.
        cmd.Hooks.MessageBox = [this](TMessage2InfoRec& rec) {
            // Caption lines with null text are skipped, while an empty but non-null text would be
            // kept. The list is not cleared between commands, so it covers the whole test.
            for (const auto& c : rec.Caption)
                if (!c.Text.isNull())
                    boxes << c.Text;
            return mrOk;
        };
        a = row(1, slot(1), QStringLiteral("A-01"), QStringLiteral("佐藤さん"), QStringLiteral("佐藤商店"));
        // B's row carries the company name as its list name, although the list name inside its
        // data set is empty. Row and data set differ on purpose here.
        b = row(2, slot(2), QString(), QStringLiteral("鈴木商店"), QStringLiteral("鈴木商店"));
        if (!onServer()) {
            // A's information file, as the office's last work left it.
            TDataInfomation info;
            TDataInfomationRec r;
            r.Code = QStringLiteral("A-01");
            r.DataListName = QStringLiteral("佐藤さん");
            r.Shougou = QStringLiteral("佐藤商店");
            r.Kishu = QStringLiteral("2024/01/01");
            r.Kimatu = QStringLiteral("2024/12/31");
            // A's values have to be in the file beforehand, otherwise a command that left old keys
            // standing would go unnoticed.
            info.WriteIniFile(slot(1), QString(), r);
        }
    }
    void TearDown() override
    {
        // The copy is ended while the data module and the server still exist; the module then goes
        // before the server it works through, and the globals are reset last.
        cmd.EndCopy();
        dm.reset();
        server.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }
    bool onServer() const { return GetParam(); }
    // The number is padded to four digits, so slot(1) is <dataRoot>/DATA/0001.
    QString slot(int n) const { return dataRoot + QStringLiteral("/DATA/%1").arg(n, 4, 10, QLatin1Char('0')); }
    static QString file(const QString& folder) { return QDir(folder).filePath(DataFileName); }
    static void makeDataSet(const QString& folder, const QString& shougou, const QString& code, const QString& listName)
    {
        QDir().mkpath(folder);
        // The three values are filled in as plain SQL text, so they must hold no single quote. An
        // empty QString becomes '', which is how B gets its empty code and list name. The account
        // name carries the company name, for example 佐藤商店の現金, so the two data sets differ in their
        // rows too.
        nvtest::CopyPreparedDataSet(file(folder),
                                    {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1', SCODE1='%2', ENTTEXT='%3', NENDO=2024, "
                                                    "DATATYPE=2, CODETYPE=1, KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")
                                         .arg(shougou, code, listName),
                                     QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1110','%1の現金')").arg(shougou)});
    }
    QStringList params() const { return server ? server->params() : QStringList(); }
    QString catalogueFile() const { return server ? server->remoteName(DataDefFileName) : sys.Path(); }
    TDataCmdTarget row(int rec, const QString& folder, const QString& code, const QString& name, const QString& shougou)
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = folder;
        t.Entry.Data.LocalPath = server ? QString() : folder;
        t.Entry.Data.DataCode = code;
        t.Entry.Data.DataListName = name;
        t.Entry.Data.Shougou = shougou;
        t.Entry.Data.Nendo = 1;
        t.Entry.Data.DataKbn = 2;
        t.Entry.Data.CodeKbn = 1;
        t.Entry.Data.VerMajor = 17;
        t.Folder = folder;
        // Matching on GROUPID and REC overwrites a row that is already there instead of adding a
        // second one. The first arg() fills %1 with the record number, and the four-value arg()
        // then fills %2 to %5 in a single pass.
        cmdtest::exec(catalogueFile(),
                      QStringLiteral("UPDATE OR INSERT INTO DATALIST(REC,GROUPID,PASNAME,DATACODE,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,"
                                     "NENDO,KISHU,KIMATU,VER_MAJOR) VALUES(%1,1,'%2','%3','%4','%5',2,1,1,'2024-01-01','2024-12-31',17)"
                                     " MATCHING(GROUPID,REC)")
                          .arg(rec)
                          .arg(folder, code, name, shougou),
                      params());
        return t;
    }
    // Code, list name and company name of catalogue row 1.
    QString rowOne() const
    {
        // In SQL a NULL part makes the whole joined text NULL, so a result such as |鈴木商店|鈴木商店 also
        // shows that the code is an empty text and not NULL.
        return cmdtest::firstText(catalogueFile(),
                                  QStringLiteral("SELECT DATACODE||'|'||ENTTEXT||'|'||SHOUGOU FROM DATALIST WHERE REC=1 AND GROUPID=1"),
                                  params());
    }
    // The same of A's folder's information file.
    QString iniOne() const
    {
        const platform::IniReader ini(fnDataInfoIniFileName(slot(1)));
        const QString s = QStringLiteral("DATAINFO");
        // The default ? stands for a key that is not there. A result of ||鈴木商店 therefore needs the
        // code and list name to be present and empty, not just absent.
        return ini.ReadString(s, QStringLiteral("CODE"), QStringLiteral("?")) + QLatin1Char('|')
               + ini.ReadString(s, QStringLiteral("DATALISTNAME"), QStringLiteral("?")) + QLatin1Char('|')
               + ini.ReadString(s, QStringLiteral("SHOUGOU"), QStringLiteral("?"));
    }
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
    // cmd keeps the address of this object, so it is declared first and destroyed after cmd.
    TDataSentakuListCtl catalogue;
    TDataCommandCtl cmd;
    TDataCmdTarget a, b;
    QStringList boxes;
    int savedPort = 0;
};

} // namespace

TEST_P(ReplacedDescription, ARestoredDataSetKeepsNothingOfTheClientItReplaced)
{
    // Shows that A's texts really are in the row before the restore; without this the later check
    // could pass for the wrong reason.
    ASSERT_EQ(rowOne(), QStringLiteral("A-01|佐藤さん|佐藤商店"));
    QString source;
    if (onServer()) {
        // B's backup in A's data folder on the server (the program's default
        // location), read there.
        TBackupRestoreThread w;
        w.ProcType = 0;
        w.ToolType = nvttIBComp;
        w.DataBaseName = file(slot(2));
        w.FileName = QDir(slot(1)).filePath(DataBackupFileName);
        // Execute is called directly rather than started as a thread, so the backup is finished
        // when Result is read.
        w.Execute();
        ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
        source = slot(1);
    } else {
        source = root.filePath(QStringLiteral("backup"));
        ASSERT_EQ(cmd.DataBackup(b, source), 1) << shown();
    }
    // The last flag is true only in the server run, where source is A's own folder on the server.
    ASSERT_EQ(cmd.DataRestore(a, source, false, onServer()), 1) << shown();
    ASSERT_TRUE(boxes.contains(QStringLiteral("会社名に違いがありました。"))) << shown();
    // B has no code and no list name of its own: the row shows B's company
    // name as its name, and no code.
    EXPECT_EQ(rowOne(), QStringLiteral("|鈴木商店|鈴木商店"));
    // The restore also updates the target passed in, so the caller's entry must match the new row.
    EXPECT_EQ(a.Entry.Data.DataCode, QString());
    EXPECT_EQ(a.Entry.Data.Shougou, QStringLiteral("鈴木商店"));
    if (!onServer()) {
        EXPECT_EQ(iniOne(), QStringLiteral("||鈴木商店"));
    }
}

TEST_P(ReplacedDescription, APastedDataSetKeepsNothingOfTheClientItReplaced)
{
    // The copy is remembered inside cmd; DataPaste is given only the target and takes the source
    // from there.
    ASSERT_TRUE(cmd.DataCopy(b)) << shown();
    ASSERT_EQ(cmd.DataPaste(a), 1) << shown();
    ASSERT_TRUE(boxes.contains(QStringLiteral("会社名に違いがありました。"))) << shown();
    // The paste adds ～コピー to the list name only; the company name stays as it is in B's data set.
    EXPECT_EQ(rowOne(), QStringLiteral("|鈴木商店～コピー|鈴木商店"));
    EXPECT_EQ(a.Entry.Data.DataCode, QString());
    if (!onServer()) {
        EXPECT_EQ(iniOne(), QStringLiteral("|鈴木商店～コピー|鈴木商店"));
    }
}

// A target whose data set has no company name, but its period, is no broken
// one: the difference is shown and, agreed to, the paste goes on.
TEST_P(ReplacedDescription, APasteOntoADataSetWithoutACompanyNameShowsTheDifference)
{
    // Both branches name the same data set, A's: by its remote name on the server, by its path on
    // this computer.
    const QString target = server ? server->remoteName(QStringLiteral("DATA/0001/") + DataFileName) : file(slot(1));
    // Only the company name is emptied. The period from makeDataSet, 2024-01-01 to 2024-12-31,
    // stays, and it is what keeps this data set from counting as broken.
    cmdtest::exec(target, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='' WHERE REC=1"), params());
    ASSERT_TRUE(cmd.DataCopy(b)) << shown();
    ASSERT_EQ(cmd.DataPaste(a), 1) << shown();
    EXPECT_TRUE(boxes.contains(QStringLiteral("会社名に違いがありました。"))) << shown();
    EXPECT_TRUE(boxes.contains(QStringLiteral("　【貼り付け先】："))) << shown();
}

// The generator turns the flag into a readable suffix, so a run is listed as OnThisComputer or
// OnAServer instead of by index.
INSTANTIATE_TEST_SUITE_P(Office, ReplacedDescription, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OnAServer" : "OnThisComputer"; });
