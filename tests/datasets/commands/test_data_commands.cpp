// Save, restore, copy and paste of data sets on a stand-alone office: real
// data sets through the embedded engine's services, the catalogue in a real
// system database, the information files in real folders.

#include "datasets/commands/z5DataCommands.h"

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "common/uAccFunction2.h"
#include "database/DataModule.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/z5ComMyNumber.h"
#include "datasets/uAccBackupRestore.h"
#include "FullFileSystem.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "platform/db/IBServices.h"
#include "platform/ini/IniFile.h"
#include "platform/os/PrivateFiles.h"
#include "TempDatabase.h"
#include "ui/z5MessageDlg2.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

using cmdtest::exec;
using cmdtest::tableSums;

// Every file below a folder with a digest of its bytes: two folders compare
// equal exactly when they hold the same files with the same content. A
// database is digested by its rows: a copy taken under the engine's backup
// lock holds the same rows in pages marked by that lock.
QStringList folderDigest(const QString& dir)
{
    QStringList out;
    for (const QString& f : nvtest::filesUnder(dir)) {
        QFile file(QDir(dir).filePath(f));
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        if (bytes.size() >= 20 && bytes[0] == 1 && static_cast<unsigned char>(bytes[19]) == 0x80)
            bytes = QByteArray::fromStdString(tableSums(QDir(dir).filePath(f)));
        out << f + QLatin1Char(' ') +
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The operator of a stand-alone office whose catalogue lies in `catalogue`,
// with work folders below `work`.
void standAloneOperator(const QString& catalogue, const QTemporaryDir& work)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.OPCODE = 10007;
    SystemDef.OPCODE2 = 7;
    SystemDef.OPNAME = QStringLiteral("山田");
    SystemDef.GROUPID = 1;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.IBPATHDEF = catalogue;
    SystemDef.APPTEMP = work.filePath(QStringLiteral("apptemp"));
    SystemDef.TEMP = work.filePath(QStringLiteral("temp"));
    SystemDef.USER = work.filePath(QStringLiteral("user"));
    QDir().mkpath(SystemDef.APPTEMP);
}

class DataCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        standAloneOperator(sys.Folder(), root);
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        catalogue.FAppType = nvatSA;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.Kengen = [](const QString&) { return true; };
        cmd.Hooks.MessageBox = [this](TMessage2InfoRec& rec) {
            QStringList lines;
            for (const auto& c : rec.Caption)
                if (!c.Text.isNull())
                    lines << c.Text;
            boxes << lines;
            return boxAnswers.empty() ? mrCancel : boxAnswers.takeFirst();
        };
    }
    void TearDown() override
    {
        dm.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
    QString slot(int n) const { return office.filePath(QStringLiteral("DATA/%1").arg(n, 4, 10, QLatin1Char('0'))); }
    // A data set of a client in a folder, with a few accounts and settings.
    void makeDataSet(const QString& folder, const QString& shougou, int kind = 0, int accounts = 12)
    {
        QStringList statements{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                              "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")
                                   .arg(shougou)};
        for (int i = 0; i < accounts; ++i)
            statements << QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','%2科目%3')").arg(1100 + i).arg(shougou).arg(i);
        statements << QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','合算データ区分','整数','%1')")
                          .arg(kind);
        nvtest::CopyPreparedDataSet(db(folder), statements);
    }
    TDataCmdTarget row(int rec, const QString& folder, const QString& name, uint8_t kind = 0)
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = folder;
        t.Entry.Data.LocalPath = folder;
        t.Entry.Data.DataListName = name;
        t.Entry.Data.Shougou = name;
        t.Entry.Data.GassanDataKbn = kind;
        t.Folder = folder;
        exec(sys.Path(), QStringLiteral("UPDATE OR INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,GASSAN) "
                                        "VALUES(%1,1,'%2','%3','%3',%4) MATCHING(GROUPID,REC)")
                             .arg(rec)
                             .arg(folder, name)
                             .arg(kind));
        return t;
    }
    QString db(const QString& folder) const { return QDir(folder).filePath(DataFileName); }
    TNvDataStatus state(const QString& folder)
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(folder, rec);
        return rec.Status;
    }
    QString catalogueText(const QString& sql) { return QString::fromStdString(sqlText(sql)); }
    std::string sqlText(const QString& sql)
    {
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        q.SQL.Add(sql);
        q.ExecQuery();
        const std::string out = q.Eof() ? std::string() : q.Fields(0).AsString().toStdString();
        q.Close();
        dm->IBTransactionDEF.Commit();
        return out;
    }

    QTemporaryDir root;
    QTemporaryDir office;
    TempDatabase sys{DbKind::System, QString(), nvtest::PageWrites::Cached};
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
    TDataSentakuListCtl catalogue;
    TDataCommandCtl cmd;
    QList<QStringList> boxes;
    QList<int> boxAnswers;
};

} // namespace

TEST_F(DataCommands, SaveThenRestoreKeepsEveryTableAndCleansUp)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    const QString backups = root.filePath(QStringLiteral("user/backup"));
    const std::string before = tableSums(db(slot(1)));

    ASSERT_EQ(cmd.DataBackup(r1, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    const QString file = QDir(backups).filePath(DataBackupFileName);
    TBackupRestoreThread probe;
    EXPECT_EQ(probe.GetZaimuInfFromBackupFile(file), 1);
    EXPECT_EQ(probe.Inf_Shougou, QStringLiteral("佐藤商店"));
    EXPECT_EQ(probe.Inf_Kishu, QStringLiteral("2024/01/01"));
    EXPECT_EQ(state(slot(1)), nvdsNone);

    // Work goes on after the save, then the saved state comes back.
    exec(db(slot(1)), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('9999','後から')"));
    ASSERT_NE(tableSums(db(slot(1))), before);
    ASSERT_EQ(cmd.DataRestore(r1, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(tableSums(db(slot(1))), before);
    EXPECT_TRUE(boxes.isEmpty());  // same company, period and journal: no question
    EXPECT_EQ(state(slot(1)), nvdsNone);
    // The work copy (it may hold personal numbers) is gone; the saved file stays.
    EXPECT_TRUE(QDir(SystemDef.APPTEMP).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(file));

    // Into an empty row: no checks, the row takes the restored data set.
    TDataCmdTarget r2 = row(2, slot(2), QString());
    ASSERT_EQ(cmd.DataRestore(r2, backups), 1);
    EXPECT_EQ(tableSums(db(slot(2))), before);
    EXPECT_EQ(r2.Entry.Data.Shougou, QStringLiteral("佐藤商店"));
    EXPECT_EQ(catalogueText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=2 AND GROUPID=1")), QStringLiteral("佐藤商店"));
    EXPECT_EQ(state(slot(2)), nvdsNone);
}

// A data set the engine no longer opens for its damage, its row marked
// damaged or not: the restore of its save and the paste of another data set
// over it ask their question for damaged data and put the data set back. It
// opens with the save's or the copy's rows and takes writes, its row is
// sound again, and its file keeps the rights the damaged one had.
TEST_F(DataCommands, ADataSetTheEngineCannotOpenIsRestoredAndPastedOverAsDamagedData)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    makeDataSet(slot(2), QStringLiteral("鈴木商店"), 0, 3);
    const QString backups = root.filePath(QStringLiteral("user/backup"));
    ASSERT_EQ(cmd.DataBackup(row(1, slot(1), QStringLiteral("佐藤商店")), backups), 1);
    const std::string saved = tableSums(db(slot(1)));
    const std::string other = tableSums(db(slot(2)));
    // The program's own rights check, of the office's administrator.
    cmd.Hooks.Kengen = nullptr;
    SystemDef.OPLevel = 9;
    const struct {
        bool paste;
        bool marked;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    int code = 7000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paste ? "paste" : "restore") + (c.marked ? ", row marked damaged" : ", row not marked"));
        ASSERT_TRUE(cmdtest::damageDataSet(db(slot(1))));
        ASSERT_EQ(::chmod(QFile::encodeName(db(slot(1))).constData(), 0640), 0);
        TDataCmdTarget target = row(1, slot(1), QStringLiteral("佐藤商店"));
        if (c.marked) {
            exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1 AND GROUPID=1"));
            target.Entry.Data.Data_Status = nvdbHason;
        }
        messages.clear();
        messages.answer(mrOk);
        if (c.paste) {
            ASSERT_TRUE(cmd.DataCopy(row(2, slot(2), QStringLiteral("鈴木商店"))));
            EXPECT_EQ(cmd.DataPaste(target), 1);
        } else {
            EXPECT_EQ(cmd.DataRestore(target, backups), 1);
        }
        QStringList said;
        for (const auto& m : messages.messages())
            said << m.Text;
        EXPECT_EQ(said, QStringList{cmdtest::damagedQuestion(c.paste ? QStringLiteral("貼り付け") : QStringLiteral("復元"))});
        // (A paste gives the definition row the copy's list name.)
        const auto rows = [](std::string sums) {
            const size_t at = sums.find("ACCDEF1:");
            return at == std::string::npos ? sums : sums.erase(at, sums.find('\n', at) - at + 1);
        };
        EXPECT_EQ(rows(tableSums(db(slot(1)))), rows(c.paste ? other : saved));
        EXPECT_NO_THROW(exec(db(slot(1)), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','後から')").arg(++code)));
        EXPECT_EQ(catalogueText(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=1 AND GROUPID=1")), QStringLiteral("0"));
        EXPECT_EQ(target.Entry.Data.Data_Status, nvdbOK);
        EXPECT_EQ(state(slot(1)), nvdsNone);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(db(slot(1))).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// Two OS users of one computer keep their saves in a folder shared with
// everyone; a save is its maker's alone. The other user's restore of it says
// that this user may not read it, whose it is and the way out, instead of
// "no backup here" or "the work copy failed"; so too when the save lies in a
// folder of its maker's that others may not look into. The data set stays.
// (The restoring user is an ordinary account, run through setpriv.)
TEST_F(DataCommands, ARestoreOfAnotherUsersSaveSaysItCannotBeReadAndTheWayOut)
{
    constexpr uid_t kMaker = 54341;
    constexpr uid_t kRestorer = 54342;
    const QString expected = QStringLiteral(
        "バックアップファイル(fmacc2.fbk)はユーザー「54341」のファイルのため、このユーザーには読み取る権限がなく、"
        "復元できません（保存したファイルは、保存したユーザーだけが読み取れます）。\r"
        "ユーザー「54341」でログインして復元するか、ユーザー「54341」にこのファイルの読み取りを許可してもらってから、"
        "もう一度復元して下さい。");
    if (const QString shared = qEnvironmentVariable("NV_OTHERS_SAVE"); !shared.isEmpty()) {
        // The restoring user's part.
        ASSERT_EQ(::geteuid(), kRestorer);
        makeDataSet(slot(1), QStringLiteral("佐藤商店"));
        TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
        const std::string before = tableSums(db(slot(1)));
        for (const char* where : {"open", "closed"}) {
            SCOPED_TRACE(where);
            messages.clear();
            EXPECT_LE(cmd.DataRestore(r1, shared + QLatin1Char('/') + QLatin1String(where)), 0);
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().Text, expected);
            EXPECT_EQ(tableSums(db(slot(1))), before);
            EXPECT_EQ(state(slot(1)), nvdsNone);
        }
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second OS user needs root";
    // The maker's save, in a folder open to everyone and in one of his own.
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    const QString made = root.filePath(QStringLiteral("made"));
    ASSERT_EQ(cmd.DataBackup(r1, made), 1);
    QTemporaryDir shared(QStringLiteral("/tmp/nv-shared-saves-XXXXXX"));
    QTemporaryDir restorerTmp(QStringLiteral("/tmp/nv-restorer-XXXXXX"));
    ASSERT_TRUE(shared.isValid() && restorerTmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(restorerTmp.path()).constData(), kRestorer, kRestorer), 0);
    for (const auto& [where, folderMode] : {std::pair{"open", 0777}, std::pair{"closed", 0700}}) {
        const QString folder = shared.filePath(QLatin1String(where));
        const QString save = QDir(folder).filePath(DataBackupFileName);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QDir(made).filePath(DataBackupFileName), save));
        ASSERT_EQ(::chown(QFile::encodeName(save).constData(), kMaker, kMaker), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(save).constData(), 0600), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kMaker, kMaker), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(folderMode)), 0);
    }
    // The build's database templates are root's: the restoring user reads
    // them for the run (its own office is made from them), then no more.
    std::vector<std::pair<QByteArray, mode_t>> templates;
    for (const QFileInfo& t : QDir(QStringLiteral(NV_BINARY_DIR "/fbtemplates")).entryInfoList({QStringLiteral("*.fdb")}, QDir::Files)) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(t.absoluteFilePath());
        if (::stat(name.constData(), &st) == 0 && ::chmod(name.constData(), (st.st_mode & 07777) | 0004) == 0)
            templates.emplace_back(name, st.st_mode & 07777);
    }
    const auto closeTemplates = qScopeGuard([&] {
        for (const auto& [name, mode] : templates)
            ::chmod(name.constData(), mode);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("GTEST_")) || name == QLatin1String("HOME")
            || name == QLatin1String("RENDO_LOCK_DIR") || name == QLatin1String("FIREBIRD_LOCK"))
            env.remove(name);
    env.insert(QStringLiteral("NV_OTHERS_SAVE"), shared.path());
    env.insert(QStringLiteral("TMPDIR"), restorerTmp.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(restorerTmp.path());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(kRestorer), QStringLiteral("--regid=%1").arg(kRestorer),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                             QString::fromLatin1(test->name()))});
    ASSERT_TRUE(child.waitForFinished(170000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(child.exitCode() == 0 && out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
}

// A data set holding personal numbers enciphered where this system cannot
// read them: the save that should include them is refused with the reason and
// the way to save without them, and that way works.
TEST_F(DataCommands, ASaveWithUnreadablePersonalNumbersSaysWhyAndHowToSaveWithoutThem)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    for (const auto& [key, type, value] : {std::tuple{"＃USE", "整数", "1"},
                                           {"＃KEY", "文字", "QkxBQ0tCT1gtS0VZLTAx"},
                                           {"＃VALUE", "文字", "QkxBQ0tCT1gtVkFMVUUtMDE="}})
        exec(db(slot(1)), QStringLiteral("UPDATE OR INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) "
                                         "VALUES('基本設定','%1','%2','%3') MATCHING (AGROUP,ACODE)")
                              .arg(QString::fromUtf8(key), QString::fromUtf8(type), QString::fromUtf8(value)));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    const QString backups = root.filePath(QStringLiteral("user/backup"));
    const QString file = QDir(backups).filePath(DataBackupFileName);
    SystemDef.OPMyNumberAdm = true;
    int prompts = 0;
    MyNumberPasswordPrompt = [&prompts](const QString&, bool) {
        ++prompts;
        return std::optional<QString>();
    };

    messages.answer(mrYes);  // include the personal numbers
    EXPECT_NE(cmd.DataBackup(r1, backups), 1);
    EXPECT_EQ(prompts, 0);
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.messages()[0].Text, QStringLiteral("保存データにマイナンバー情報を含めますか？"));
    EXPECT_EQ(messages.last().Text,
              QStringLiteral("データベースの保存処理を中止しました。\r"
                             "このデータのマイナンバー情報は、このシステムでは読み取ることができない形で記録されているため、"
                             "マイナンバー情報を含めて保存することはできません。\r"
                             "マイナンバー情報を含めずに保存する場合は、もう一度保存をおこない、"
                             "「保存データにマイナンバー情報を含めますか？」に[いいえ]で答えて下さい。"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(state(slot(1)), nvdsNone);

    // The way the refusal names: the save without them.
    messages.clear();
    messages.answer(mrNo);
    ASSERT_EQ(cmd.DataBackup(r1, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    TBackupRestoreThread probe;
    ASSERT_EQ(probe.GetZaimuInfFromBackupFile(file), 1);
    EXPECT_EQ(probe.Inf_UseMyNumberKbn, 0);
    MyNumberPasswordPrompt = nullptr;
}

// Save, restore (its check of the saved file, then the restore) and paste each
// run under a progress window that names the step and asks the user to wait.
TEST_F(DataCommands, EachStepShowsItsOwnProgressWindow)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    const QString backups = root.filePath(QStringLiteral("backup"));
    QSet<QString> seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("xProgressForm") && w->isVisible())
                for (QLabel* l : w->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        seen.insert(w->windowTitle() + u'|' + l->text());
    });
    probe.start(2);
    struct Step {
        const char* what;
        std::function<bool()> run;
        QStringList shown;
    };
    TDataCmdTarget dst = row(2, slot(2), QString());
    const Step steps[] = {
        {"save", [&] { return cmd.DataBackup(r1, backups) == 1; }, {QStringLiteral("保存中|保存中、しばらくお待ちください…")}},
        // A saved file without its information block (one cut off) is restored
        // into the work folder first and compared with the data set it replaces.
        {"restore",
         [&] {
             TBackupRestoreThread cut;
             return cut.GetZaimuInfFromBackupFile(QDir(backups).filePath(DataBackupFileName), true) == 1
                    && cmd.DataRestore(r1, backups) == 1;
         },
         {QStringLiteral("復元中|照合チェック中、しばらくお待ちください…"), QStringLiteral("復元中|復元中、しばらくお待ちください…")}},
        {"paste", [&] { return cmd.DataCopy(r1) && cmd.DataPaste(dst) == 1; }, {QStringLiteral("コピー中|データのコピー中…")}},
    };
    for (const Step& step : steps) {
        seen.clear();
        ASSERT_TRUE(step.run()) << step.what << (messages.count() ? messages.last().Text.toStdString() : "");
        for (const QString& text : step.shown)
            EXPECT_TRUE(seen.contains(text)) << step.what << ": " << text.toStdString() << " not among "
                                             << QStringList(seen.values()).join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(DataCommands, RefusedRestoresLeaveTheTargetAsItWas)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    makeDataSet(slot(3), QStringLiteral("青木グループ"), 1);
    ASSERT_TRUE(QDir().mkpath(slot(3) + QStringLiteral("/001")));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    TDataCmdTarget r3 = row(3, slot(3), QStringLiteral("青木グループ"), 1);
    const QString backups = root.filePath(QStringLiteral("backup"));
    ASSERT_EQ(cmd.DataBackup(r1, backups), 1);
    const std::string before3 = tableSums(db(slot(3)));

    // An ordinary data set over a consolidated one: pattern ①.
    EXPECT_EQ(cmd.DataRestore(r3, backups), -1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value(0), QStringLiteral("復元先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。"));
    EXPECT_EQ(boxes[0].value(2), QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"));
    EXPECT_EQ(tableSums(db(slot(3))), before3);
    EXPECT_TRUE(QFileInfo(slot(3) + QStringLiteral("/001")).isDir());
    EXPECT_EQ(state(slot(3)), nvdsNone);

    // Another company over an ordinary data set: listed, and declined.
    makeDataSet(slot(4), QStringLiteral("鈴木工務店"));
    TDataCmdTarget r4 = row(4, slot(4), QStringLiteral("鈴木工務店"));
    const std::string before4 = tableSums(db(slot(4)));
    boxes.clear();
    boxAnswers = {mrCancel};
    EXPECT_EQ(cmd.DataRestore(r4, backups), -1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("　【復元元】：佐藤商店")));
    EXPECT_EQ(tableSums(db(slot(4))), before4);

    // Nothing to restore, or the work folder as source.
    EXPECT_EQ(cmd.DataRestore(r4, root.filePath(QStringLiteral("empty"))), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(DataBackupFileName));
    EXPECT_EQ(cmd.DataRestore(r4, SystemDef.APPTEMP), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"));
    EXPECT_EQ(cmd.DataBackup(r4, SystemDef.APPTEMP + QStringLiteral("/")), 0);
    EXPECT_EQ(tableSums(db(slot(4))), before4);
}

TEST_F(DataCommands, AFailedRestoreKeepsTheChildrenAndTheData)
{
    makeDataSet(slot(5), QStringLiteral("青木グループ"), 1);
    ASSERT_TRUE(QDir().mkpath(slot(5) + QStringLiteral("/001")));
    exec(sys.Path(), QStringLiteral("INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,PASNAME,ENTTEXT) VALUES(5,1,1,'%1/001','本店')")
                         .arg(slot(5)));
    TDataCmdTarget r5 = row(5, slot(5), QStringLiteral("青木グループ"), 1);
    const std::string before = tableSums(db(slot(5)));
    // A backup whose information block names another consolidated data set
    // but whose body is not a backup: the checks pass, the restore fails.
    const QString backups = root.filePath(QStringLiteral("broken"));
    QDir().mkpath(backups);
    {
        QFile f(QDir(backups).filePath(DataBackupFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'x'));
    }
    TBackupRestoreThread w;
    w.Inf_Shougou = QStringLiteral("別会社");
    w.Inf_Kishu = QStringLiteral("2024/01/01");
    w.Inf_Kimatu = QStringLiteral("2024/12/31");
    w.Inf_DataVersion = QStringLiteral("17.0.0");
    w.Inf_GassanKbn = 1;
    w.AddZaimuInfToBackupFile(QDir(backups).filePath(DataBackupFileName));
    boxAnswers = {mrOk};
    EXPECT_EQ(cmd.DataRestore(r5, backups), -1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("　注）復元を続行した場合は配下の分散データは削除されます。")));
    EXPECT_EQ(tableSums(db(slot(5))), before);
    EXPECT_TRUE(QFileInfo(slot(5) + QStringLiteral("/001")).isDir());
    EXPECT_EQ(catalogueText(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=5")), QStringLiteral("1"));
    EXPECT_EQ(state(slot(5)), nvdsNone);
}

TEST_F(DataCommands, PasteOfAConsolidatedDataSetBringsItsChildren)
{
    makeDataSet(slot(6), QStringLiteral("青木グループ"), 1);
    makeDataSet(slot(6) + QStringLiteral("/001"), QStringLiteral("青木本店"), 10, 3);
    TDataCmdTarget src = row(6, slot(6), QStringLiteral("青木グループ"), 1);
    TDataListRec child;
    child.Rec = 6;
    child.RowNo = 1;
    child.GassanDataKbn = 10;
    child.DataPath = slot(6) + QStringLiteral("/001");
    child.DataListName = QStringLiteral("青木本店");
    src.Entry.ChildData = {child};
    src.Entry.ChildDataCnt = 1;
    TDataCmdTarget dst = row(8, slot(8), QString());

    ASSERT_TRUE(cmd.DataCopy(src));
    EXPECT_EQ(state(slot(6)), nvdsCopy);
    // Pasting onto its own row only ends the pending copy.
    TDataCmdTarget self = src;
    EXPECT_EQ(cmd.DataPaste(self), 0);
    EXPECT_FALSE(cmd.Copying());
    EXPECT_EQ(state(slot(6)), nvdsNone);

    ASSERT_TRUE(cmd.DataCopy(src));
    ASSERT_EQ(cmd.DataPaste(dst), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    auto accounts = [](const std::string& sums) { return sums.substr(sums.find("KAMOKUMST:"), 40); };
    EXPECT_EQ(accounts(tableSums(db(slot(8)))), accounts(tableSums(db(slot(6)))));
    EXPECT_TRUE(QFile::exists(db(slot(8) + QStringLiteral("/001"))));
    EXPECT_EQ(dst.Entry.Data.DataListName, QStringLiteral("青木グループ～コピー"));
    EXPECT_EQ(dst.Entry.Data.GassanDataKbn, 1);
    ASSERT_EQ(dst.Entry.ChildDataCnt, 1);
    EXPECT_EQ(dst.Entry.ChildData[0].DataPath, slot(8) + QStringLiteral("/001"));
    EXPECT_EQ(catalogueText(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=8 AND ROWNO=1")),
              slot(8) + QStringLiteral("/001"));
    EXPECT_EQ(catalogueText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=8")), QStringLiteral("青木グループ～コピー"));
    EXPECT_EQ(state(slot(6)), nvdsNone);
    EXPECT_EQ(state(slot(8)), nvdsNone);
    EXPECT_FALSE(cmd.Copying());
    // No staging folder is left behind.
    EXPECT_EQ(QDir(slot(8)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("001")});

    // Onto a consolidated row: the pasted data set counts the children it brings.
    makeDataSet(slot(9), QStringLiteral("青木グループ"), 1, 5);
    TDataCmdTarget consolidated = row(9, slot(9), QStringLiteral("青木グループ"), 1);
    ASSERT_TRUE(cmd.DataCopy(src));
    ASSERT_EQ(cmd.DataPaste(consolidated), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(consolidated.Entry.ChildDataCnt, 1);
    EXPECT_EQ(cmdtest::firstText(db(slot(9)), QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'")),
              QStringLiteral("1"));
}

// The old children of a consolidated target go when a paste or a restore of
// another company's data set replaces it, and only they: a child folder that
// is a link out of the target (to a folder beside it) is refused, and what it
// leads to is kept.
TEST_F(DataCommands, APasteOrRestoreTakesAwayOnlyTheTargetsOwnChildFolders)
{
    makeDataSet(slot(6), QStringLiteral("青木グループ"), 1);
    makeDataSet(slot(6) + QStringLiteral("/001"), QStringLiteral("青木本店"), 10, 3);
    TDataCmdTarget src = row(6, slot(6), QStringLiteral("青木グループ"), 1);
    const QString backups = root.filePath(QStringLiteral("user/backup"));
    ASSERT_EQ(cmd.DataBackup(src, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    const QString victims = office.filePath(QStringLiteral("DATA/victims"));
    writeFile(victims + QStringLiteral("/memo.txt"), "not a child of the target");
    writeFile(victims + QStringLiteral("/sub/keep.txt"), "kept");

    for (const char* road : {"paste", "restore"}) {
        SCOPED_TRACE(road);
        const QString target = slot(9);
        QDir(target).removeRecursively();
        // The restore replaces another company's data set; the paste one of
        // the same company (no question asked).
        const QString held = road == std::string("paste") ? QStringLiteral("青木グループ") : QStringLiteral("鈴木グループ");
        makeDataSet(target, held, 1, 5);
        makeDataSet(target + QStringLiteral("/002"), QStringLiteral("鈴木支店"), 10, 3);
        ASSERT_TRUE(QFile::link(victims, target + QStringLiteral("/003")));
        TDataCmdTarget dst = row(9, target, held, 1);
        boxAnswers = {mrOk};
        if (road == std::string("paste")) {
            ASSERT_TRUE(cmd.DataCopy(src));
            ASSERT_EQ(cmd.DataPaste(dst), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
            EXPECT_TRUE(QFile::exists(db(target + QStringLiteral("/001"))));
        } else {
            ASSERT_EQ(cmd.DataRestore(dst, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
        }
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/002")));
        EXPECT_TRUE(QFileInfo(target + QStringLiteral("/003")).isSymLink());
        EXPECT_TRUE(QFile::exists(victims + QStringLiteral("/memo.txt")));
        EXPECT_TRUE(QFile::exists(victims + QStringLiteral("/sub/keep.txt")));
    }
}

TEST_F(DataCommands, AFailedPasteChangesNothingInTheTarget)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"), 0, 400);
    TDataCmdTarget src = row(1, slot(1), QStringLiteral("佐藤商店"));
    nvtest::FullFileSystem full;
    const QString target = full.filePath(QStringLiteral("0009"));
    ASSERT_TRUE(QDir().mkpath(target));
    TDataCmdTarget dst = row(9, target, QString());
    full.fill();
    ASSERT_TRUE(cmd.DataCopy(src));
    EXPECT_EQ(cmd.DataPaste(dst), 0);
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(catalogueText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=9")), QString());
    EXPECT_EQ(state(slot(1)), nvdsNone);
    EXPECT_FALSE(cmd.Copying());
}

TEST_F(DataCommands, AskedSaveFolderAndTheDesktop)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    // The folder is asked only after the checks; the work folder is refused
    // and asked again; cancelling saves nothing.
    QStringList offered{SystemDef.APPTEMP, QString()};
    int asked = 0;
    auto ask = [&](QString& folder) {
        ++asked;
        if (offered.isEmpty())
            return false;
        folder = offered.takeFirst();
        return true;
    };
    EXPECT_EQ(cmd.DataBackup(r1, QString(), ask), 0);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(messages.messages().front().Text, QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"));

    // A save onto the desktop renews the desktop folder a second later, so a
    // desktop showing it reads it again.
    const QString desktop = fnGetSpecialDir(QStringLiteral("desktop"));
    ASSERT_TRUE(QDir().mkpath(desktop));
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(desktop).constData(), old, 0), 0);
    offered = {desktop};
    EXPECT_EQ(cmd.DataBackup(r1, QString(), ask), 1);
    EXPECT_TRUE(QFile::exists(QDir(desktop).filePath(DataBackupFileName)));
    EXPECT_GT(QFileInfo(desktop).lastModified().toSecsSinceEpoch(), 946684800 + 86400);
    // An existing backup is overwritten only when the user agrees.
    messages.answer(mrCancel);
    offered = {desktop};
    EXPECT_EQ(cmd.DataBackup(r1, QString(), ask), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？"));
    QFile::remove(QDir(desktop).filePath(DataBackupFileName));
}

// The restore's refusals of its target come before it asks where the backup
// is: a row in the cloud share, a data set in another working state, one the
// operator may not use and a damaged one the operator may not use are each
// refused with the question never shown; a target that passes is asked once.
TEST_F(DataCommands, TheRestoreRefusesItsTargetBeforeAskingForTheBackup)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    const QString backups = root.filePath(QStringLiteral("backup"));
    TDataCmdTarget r1 = row(1, slot(1), QStringLiteral("佐藤商店"));
    ASSERT_EQ(cmd.DataBackup(r1, backups), 1);
    int asked = 0;
    auto ask = [&](QString& folder, bool& onServer) {
        ++asked;
        folder = backups;
        onServer = false;
        return true;
    };
    struct Case {
        const char* what;
        std::function<void(TDataCmdTarget&)> prepare;
        QString said;  // the refusal in words (empty: none of its own)
        int boxes;     // boxes of the state check
    };
    bool allowed = true;
    cmd.Hooks.Kengen = [&allowed](const QString&) { return allowed; };
    const std::vector<Case> cases = {
        {"cloud share", [](TDataCmdTarget& t) { t.Entry.Data.CloudShare = nvcsUse; },
         QStringLiteral("クラウドシェアデータのため復元処理は行えません。"), 0},
        {"being saved elsewhere",
         [this](TDataCmdTarget&) {
             TDataInfomation info;
             info.SetAppType(nvatSA);
             info.WriteIniFileDataStatus(slot(1), nvdsBack);
         },
         QString(), 1},
        {"no rights", [&allowed](TDataCmdTarget&) { allowed = false; }, QString(), 0},
        {"damaged, no rights",
         [&allowed](TDataCmdTarget& t) {
             allowed = false;
             t.Entry.Data.Data_Status = nvdbHason;
         },
         QString(), 0},
    };
    const std::string before = tableSums(db(slot(1)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDataCmdTarget t = row(1, slot(1), QStringLiteral("佐藤商店"));
        allowed = true;
        c.prepare(t);
        messages.clear();
        boxes.clear();
        asked = 0;
        EXPECT_EQ(cmd.DataRestore(t, QString(), false, false, 0, ask), 0);
        EXPECT_EQ(asked, 0) << "the backup's place was asked before the refusal";
        if (!c.said.isEmpty()) {
            ASSERT_GE(messages.count(), 1);
            EXPECT_EQ(messages.last().Text, c.said);
        }
        EXPECT_EQ(boxes.size(), c.boxes);
        TDataInfomation info;
        info.SetAppType(nvatSA);
        info.WriteIniFileDataStatus(slot(1), nvdsNone);
    }
    EXPECT_EQ(tableSums(db(slot(1))), before);

    // A target that passes: asked once, then restored from the place given.
    allowed = true;
    TDataCmdTarget t = row(1, slot(1), QStringLiteral("佐藤商店"));
    EXPECT_EQ(cmd.DataRestore(t, QString(), false, false, 0, ask), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(asked, 1);
}

// A consolidated data set pasted over another whose second child folder
// cannot be moved (something is mounted there): the paste stops, and the
// target keeps its own database and every child as they were.
TEST_F(DataCommands, APasteStoppedPartWayPutsTheTargetBack)
{
    makeDataSet(slot(6), QStringLiteral("青木グループ"), 1);
    makeDataSet(slot(6) + QStringLiteral("/001"), QStringLiteral("青木本店"), 10, 3);
    makeDataSet(slot(6) + QStringLiteral("/002"), QStringLiteral("青木支店"), 10, 3);
    makeDataSet(slot(7), QStringLiteral("青木グループ"), 1, 5);
    makeDataSet(slot(7) + QStringLiteral("/001"), QStringLiteral("青木本店"), 10, 7);
    const QString busy = slot(7) + QStringLiteral("/002");
    ASSERT_TRUE(QDir().mkpath(busy));
    if (::mount("tmpfs", QFile::encodeName(busy).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "a folder cannot be mounted here (root is needed)";
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{busy};
    writeFile(busy + QStringLiteral("/memo.txt"), "支店のメモ");
    TDataCmdTarget src = row(6, slot(6), QStringLiteral("青木グループ"), 1);
    TDataCmdTarget dst = row(7, slot(7), QStringLiteral("青木グループ"), 1);
    const std::string before = tableSums(db(slot(7)));
    const std::string before001 = tableSums(db(slot(7) + QStringLiteral("/001")));

    ASSERT_TRUE(cmd.DataCopy(src));
    EXPECT_EQ(cmd.DataPaste(dst), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更していません。"));
    EXPECT_EQ(tableSums(db(slot(7))), before);
    EXPECT_EQ(tableSums(db(slot(7) + QStringLiteral("/001"))), before001);
    QFile memo(busy + QStringLiteral("/memo.txt"));
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(memo.readAll()), QStringLiteral("支店のメモ"));
    EXPECT_EQ(QDir(slot(7)).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_EQ(state(slot(7)), nvdsNone);
    EXPECT_EQ(state(slot(6)), nvdsNone);
}

// A paste killed at any moment leaves the target's old content, or the new
// content whole once every entry is in place; what is left behind is put
// right before the target is used again, and a paste again completes. The
// leftovers of an earlier killed paste in the source are not carried along.
TEST_F(DataCommands, AKilledPasteLeavesTheOldOrTheNewWhole)
{
    if (nvtest::isCrashChild()) {
        QString error;
        ASSERT_TRUE(fnCopyFolderContent(nvtest::crashArg(QStringLiteral("SRC")), nvtest::crashArg(QStringLiteral("DST")), &error))
            << error.toStdString();
        return;
    }
    const QString source = slot(6);
    const QString target = slot(7);
    makeDataSet(source, QStringLiteral("青木グループ"), 1);
    makeDataSet(source + QStringLiteral("/001"), QStringLiteral("青木本店"), 10, 3);
    makeDataSet(source + QStringLiteral("/002"), QStringLiteral("青木支店"), 10, 3);
    writeFile(source + QStringLiteral("/.nvpaste-0000/fmacc2.fdb"), "an unfinished paste into the source");
    const QString old = root.filePath(QStringLiteral("old"));
    makeDataSet(old, QStringLiteral("青木グループ"), 1, 5);
    makeDataSet(old + QStringLiteral("/001"), QStringLiteral("青木本店"), 10, 7);
    writeFile(old + QStringLiteral("/memo.txt"), "前のメモ");
    const auto freshTarget = [&] {
        QDir(target).removeRecursively();
        ASSERT_TRUE(fnCopyFolderContent(old, target));
    };
    freshTarget();
    const QStringList oldDigest = folderDigest(target);
    QStringList newDigest = folderDigest(source).filter(QRegularExpression(QStringLiteral("^(?!\\.nvpaste)")));
    newDigest << oldDigest.filter(QStringLiteral("memo.txt"));
    newDigest.sort();

    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("SRC"), source}, {QStringLiteral("DST"), target}};
    const nvtest::CrashOutcome whole = nvtest::runCrashChild(plan);
    ASSERT_EQ(whole.exitCode, 0) << whole.describe().toStdString();
    ASSERT_EQ(folderDigest(target), newDigest);
    ASSERT_FALSE(whole.points.isEmpty());
    for (int hit = 1; hit <= whole.points.size(); ++hit) {
        SCOPED_TRACE(QStringLiteral("killed at %1 (%2)").arg(whole.points[hit - 1]).arg(hit).toStdString());
        freshTarget();
        // A staging folder of a paste killed earlier still lies there.
        writeFile(target + QStringLiteral("/.nvpaste-1111/fmacc2.fdb"), "an earlier staging copy");
        plan.atHit = hit;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_TRUE(fnRecoverPasteLeftovers(target));
        const QStringList after = folderDigest(target);
        EXPECT_TRUE(after == oldDigest || after == newDigest) << after.join(QLatin1Char('\n')).toStdString();
        if (whole.points[hit - 1] != QLatin1String("paste.committed")) {
            EXPECT_EQ(after, oldDigest);
        }
        ASSERT_TRUE(fnCopyFolderContent(source, target));
        EXPECT_EQ(folderDigest(target), newDigest);
    }
}

// A data set someone is connected to (a connection the catalogue's state does
// not show) is not replaced under that connection: the paste and the restore
// refuse, say why, and leave it as it was.
TEST_F(DataCommands, ADataSetInUseIsNotReplaced)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    makeDataSet(slot(2), QStringLiteral("佐藤商店"), 0, 3);
    TDataCmdTarget src = row(1, slot(1), QStringLiteral("佐藤商店"));
    TDataCmdTarget dst = row(2, slot(2), QStringLiteral("佐藤商店"));
    const QString backups = root.filePath(QStringLiteral("backup"));
    ASSERT_EQ(cmd.DataBackup(src, backups), 1);
    const std::string before = tableSums(db(slot(2)));
    const QString inUse = QStringLiteral("このデータは他のオペレータが使用中のため");
    struct Step {
        const char* what;
        std::function<int32_t()> run;
    };
    const Step steps[] = {
        {"paste", [&] { return cmd.DataCopy(src) ? cmd.DataPaste(dst) : -9; }},
        {"restore", [&] { return cmd.DataRestore(dst, backups); }},
    };
    // The other user works through this process's engine (a server's own
    // attachments) or is another program of this machine with its own.
    for (const bool anotherProcess : {false, true}) {
        SCOPED_TRACE(anotherProcess ? "another process" : "another connection");
        TIBDatabase other;
        std::optional<nvtest::HeldDatabase> held;
        if (anotherProcess) {
            held.emplace(db(slot(2)));
        } else {
            other.DatabaseName = db(slot(2));
            other.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
            other.Open();
        }
        for (const Step& step : steps) {
            messages.clear();
            EXPECT_LT(step.run(), 1) << step.what;
            ASSERT_GE(messages.count(), 1) << step.what;
            EXPECT_TRUE(messages.last().Text.startsWith(inUse)) << step.what << ": " << messages.last().Text.toStdString();
            EXPECT_EQ(state(slot(2)), nvdsNone) << step.what;
            EXPECT_EQ(state(slot(1)), nvdsNone) << step.what;
        }
        if (other.Connected())
            other.Close();
        held.reset();
        EXPECT_EQ(tableSums(db(slot(2))), before);
    }
    EXPECT_EQ(QDir(slot(2)).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// The copied data set went away before the paste (its folder, or only its
// database): the paste fails and says so, and neither the target nor its
// catalogue row changes.
TEST_F(DataCommands, APasteWhoseSourceVanishedChangesNothing)
{
    const struct {
        const char* what;
        bool wholeFolder;
    } cases[] = {{"the folder", true}, {"the database", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeDataSet(slot(1), QStringLiteral("佐藤商店"));
        makeDataSet(slot(2), QStringLiteral("佐藤商店"), 0, 3);
        TDataCmdTarget src = row(1, slot(1), QStringLiteral("佐藤商店"));
        TDataCmdTarget dst = row(2, slot(2), QStringLiteral("佐藤商店"));
        const std::string before = tableSums(db(slot(2)));
        ASSERT_TRUE(cmd.DataCopy(src));
        if (c.wholeFolder)
            ASSERT_TRUE(QDir(slot(1)).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(db(slot(1))));
        messages.clear();
        EXPECT_EQ(cmd.DataPaste(dst), 0);
        ASSERT_GE(messages.count(), 1);
        if (!c.wholeFolder) {
            EXPECT_EQ(messages.last().Text, QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更していません。"));
        }
        EXPECT_EQ(tableSums(db(slot(2))), before);
        EXPECT_EQ(catalogueText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), QStringLiteral("佐藤商店"));
        EXPECT_EQ(state(slot(2)), nvdsNone);
        QDir(slot(1)).removeRecursively();
        QDir(slot(2)).removeRecursively();
    }
}

// A paste into a distributed child killed just before the copied database
// takes the child's place leaves the child's own database whole, and a paste
// again completes.
TEST_F(DataCommands, AKilledPasteIntoADistributedChildKeepsItsDatabase)
{
    const auto paste = [this](const QString& source, const QString& child) {
        TDataCmdTarget src = row(1, source, QStringLiteral("佐藤商店"));
        TDataCmdTarget dst = row(5, child, QStringLiteral("佐藤商店"), 10);
        return cmd.DataCopy(src) && cmd.DataPaste(dst) == 1;
    };
    if (nvtest::isCrashChild()) {
        EXPECT_TRUE(paste(nvtest::crashArg(QStringLiteral("SRC")), nvtest::crashArg(QStringLiteral("DST"))));
        return;
    }
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    const QString child = slot(5) + QStringLiteral("/001");
    makeDataSet(child, QStringLiteral("佐藤商店"), 10, 3);
    const std::string before = tableSums(db(child));
    nvtest::CrashPlan plan;
    plan.atPoint = QStringLiteral("paste.child-staged");
    plan.args = {{QStringLiteral("SRC"), slot(1)}, {QStringLiteral("DST"), child}};
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_TRUE(QFile::exists(db(child)));
    EXPECT_EQ(tableSums(db(child)), before);
    // The next look puts both marks and the child's staging folder right.
    EXPECT_EQ(state(slot(1)), nvdsNone);
    EXPECT_EQ(state(child), nvdsNone);
    EXPECT_EQ(QDir(child).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());

    ASSERT_TRUE(paste(slot(1), child)) << (messages.count() ? messages.last().Text.toStdString() : "");
    auto accounts = [](const std::string& sums) { return sums.substr(sums.find("KAMOKUMST:"), 40); };
    EXPECT_EQ(accounts(tableSums(db(child))), accounts(tableSums(db(slot(1)))));
    EXPECT_EQ(QDir(child).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// A paste killed once the old data set was moved aside: the target's state
// check puts the old data set back first and finds it, instead of saying the
// folder holds none.
TEST_F(DataCommands, TheStateCheckOfAHalfPastedTargetPutsItRightFirst)
{
    if (nvtest::isCrashChild()) {
        TDataCmdTarget src = row(1, nvtest::crashArg(QStringLiteral("SRC")), QStringLiteral("佐藤商店"));
        TDataCmdTarget dst = row(2, nvtest::crashArg(QStringLiteral("DST")), QStringLiteral("佐藤商店"));
        EXPECT_TRUE(cmd.DataCopy(src) && cmd.DataPaste(dst) == 1);
        return;
    }
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    makeDataSet(slot(2), QStringLiteral("佐藤商店"), 0, 3);
    const std::string before = tableSums(db(slot(2)));
    nvtest::CrashPlan plan;
    plan.atPoint = QStringLiteral("paste.moved-aside");
    plan.args = {{QStringLiteral("SRC"), slot(1)}, {QStringLiteral("DST"), slot(2)}};
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_FALSE(QFile::exists(db(slot(2))));

    messages.clear();
    boxes.clear();
    EXPECT_EQ(cmd.CheckDataStatus(slot(2), true, true), nvdsNone);
    EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_TRUE(QFile::exists(db(slot(2))));
    EXPECT_EQ(tableSums(db(slot(2))), before);
    EXPECT_EQ(QDir(slot(2)).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// A consolidated data set whose distributed child someone is connected to is
// not restored over: the restore would take that child away under them.
TEST_F(DataCommands, ARestoreDoesNotTakeAwayAChildInUse)
{
    makeDataSet(slot(1), QStringLiteral("別グループ"), 1);
    TDataCmdTarget src = row(1, slot(1), QStringLiteral("別グループ"), 1);
    const QString backups = root.filePath(QStringLiteral("backup"));
    ASSERT_EQ(cmd.DataBackup(src, backups), 1);
    makeDataSet(slot(5), QStringLiteral("青木グループ"), 1);
    const QString child = slot(5) + QStringLiteral("/001");
    makeDataSet(child, QStringLiteral("青木本店"), 10, 3);
    TDataCmdTarget r5 = row(5, slot(5), QStringLiteral("青木グループ"), 1);
    const std::string before = tableSums(db(slot(5)));
    const std::string beforeChild = tableSums(db(child));
    TIBDatabase other;
    other.DatabaseName = db(child);
    other.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    other.Open();
    boxAnswers = {mrOk};
    EXPECT_LT(cmd.DataRestore(r5, backups), 1);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。\r")))
        << messages.last().Text.toStdString();
    other.Close();
    EXPECT_EQ(tableSums(db(slot(5))), before);
    EXPECT_EQ(tableSums(db(child)), beforeChild);
    EXPECT_EQ(state(slot(5)), nvdsNone);
}

// Save, restore and copy-and-paste, each killed at every point it passes: the
// next look at the data sets finds no stuck mark and no work file of the road
// (beside the data, beside the backup, in the work folder). The target is
// whole, the old data set or (once its files stood) the new one, and the
// catalogue row names the one it holds: the old client keeps the code typed
// only into the catalogue, the other company's data set carries none of it.
// The road then runs again.
class KilledRoads : public DataCommands, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledRoads, KilledAtEachOfItsPointsLeavesNothingStuck)
{
    const auto runRoad = [this](const QString& road, const QString& src, const QString& dst, const QString& backups) {
        TDataCmdTarget s = row(1, src, QStringLiteral("佐藤商店"));
        TDataCmdTarget t = row(2, dst, QStringLiteral("鈴木商店"));
        boxAnswers = {mrOk, mrOk};  // the compare check's differences are agreed to
        if (road == QLatin1String("save"))
            return cmd.DataBackup(s, backups) == 1;
        if (road == QLatin1String("restore"))
            return cmd.DataRestore(t, backups) == 1;
        return cmd.DataCopy(s) && cmd.DataPaste(t) == 1;
    };
    if (nvtest::isCrashChild()) {
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("APPTEMP"));
        EXPECT_TRUE(runRoad(nvtest::crashArg(QStringLiteral("ROAD")), nvtest::crashArg(QStringLiteral("SRC")),
                            nvtest::crashArg(QStringLiteral("DST")), nvtest::crashArg(QStringLiteral("BACKUP"))));
        return;
    }
    const QString source = slot(1);
    const QString target = slot(2);
    const QString backups = root.filePath(QStringLiteral("backup"));
    // Both data sets and the backup are made once; each run starts from copies.
    const QString pristine = root.filePath(QStringLiteral("pristine"));
    makeDataSet(pristine + QStringLiteral("/source"), QStringLiteral("佐藤商店"));
    makeDataSet(pristine + QStringLiteral("/target"), QStringLiteral("鈴木商店"), 0, 5);
    const std::string oldTarget = tableSums(db(pristine + QStringLiteral("/target")));
    const std::string newTarget = tableSums(db(pristine + QStringLiteral("/source")));
    const QString backupFile = QDir(backups).filePath(DataBackupFileName);
    const auto backupBytes = [&] {
        QFile f(backupFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    QByteArray pristineBackup;
    const auto fresh = [&] {
        for (const auto& [folder, from] : {std::pair{source, QStringLiteral("/source")}, std::pair{target, QStringLiteral("/target")}}) {
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(db(pristine + from), db(folder)));
        }
        row(1, source, QStringLiteral("佐藤商店"));
        row(2, target, QStringLiteral("鈴木商店"));
        if (pristineBackup.isEmpty()) {
            ASSERT_EQ(cmd.DataBackup(row(1, source, QStringLiteral("佐藤商店")), backups), 1);
            pristineBackup = backupBytes();
        }
        QFile f(backupFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(pristineBackup), pristineBackup.size());
    };
    fresh();
    const QRegularExpression workFile(QStringLiteral("\\.(part|restoring)$|^\\.nvpaste"));
    const auto leftovers = [&](const QString& dir) {
        QStringList out;
        for (const QString& f : nvtest::filesUnder(dir))
            if (f.contains(workFile) || f.contains(QStringLiteral("/.nvpaste")))
                out << f;
        return out;
    };

    for (const QString& road : {QString::fromLatin1(GetParam())}) {
        nvtest::CrashPlan plan;
        plan.args = {{QStringLiteral("ROAD"), road}, {QStringLiteral("SRC"), source}, {QStringLiteral("DST"), target},
                     {QStringLiteral("BACKUP"), backups}, {QStringLiteral("APPTEMP"), SystemDef.APPTEMP}};
        fresh();
        const QStringList points = nvtest::crashPointsReached(plan);
        ASSERT_FALSE(points.isEmpty()) << road.toStdString();
        for (const QString& point : points) {
            SCOPED_TRACE((road + QStringLiteral(" killed at ") + point).toStdString());
            fresh();
            exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET DATACODE='S-02' WHERE REC=2 AND GROUPID=1"));
            const QByteArray backupBefore = backupBytes();
            plan.atPoint = point;
            const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
            ASSERT_TRUE(r.killed) << r.describe().toStdString();

            // The next look: both marks are put right.
            EXPECT_EQ(state(source), nvdsNone);
            EXPECT_EQ(state(target), nvdsNone);
            EXPECT_EQ(leftovers(source), QStringList());
            EXPECT_EQ(leftovers(target), QStringList());
            EXPECT_EQ(leftovers(backups), QStringList());
            EXPECT_EQ(QDir(SystemDef.APPTEMP).entryList(QDir::Files), QStringList());
            // A save killed at any moment leaves a whole backup (the older or
            // the new one); the other roads leave it as it was.
            TBackupRestoreThread probe;
            EXPECT_EQ(probe.GetZaimuInfFromBackupFile(backupFile), 1);
            if (road != QLatin1String("save")) {
                EXPECT_EQ(backupBytes(), backupBefore);
            }
            EXPECT_EQ(tableSums(db(source)), newTarget);
            const std::string now = tableSums(db(target));
            EXPECT_TRUE(now == oldTarget || now == newTarget);
            EXPECT_EQ(catalogueText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=2 AND GROUPID=1")),
                      now == newTarget ? QStringLiteral("佐藤商店") : QStringLiteral("鈴木商店"));
            EXPECT_EQ(catalogueText(QStringLiteral("SELECT DATACODE FROM DATALIST WHERE REC=2 AND GROUPID=1")),
                      now == newTarget ? QString() : QStringLiteral("S-02"));
            if (now == newTarget) {
                // The list name a finished road gives: the copy's for a
                // paste, the restored data set's own for a restore.
                const QString name = road == QLatin1String("paste") ? QStringLiteral("佐藤商店～コピー") : QStringLiteral("佐藤商店");
                EXPECT_EQ(catalogueText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2 AND GROUPID=1")), name);
                TDataInfomation info;
                TDataInfomationRec held;
                info.ReadIniFile(target, held);
                EXPECT_EQ(held.Shougou, QStringLiteral("佐藤商店"));
                EXPECT_EQ(held.Code, QString());
                EXPECT_EQ(held.DataListName, name);
            }

            // The road runs again and completes.
            messages.clear();
            EXPECT_TRUE(runRoad(road, source, target, backups)) << (messages.count() ? messages.last().Text.toStdString() : "");
            EXPECT_EQ(state(source), nvdsNone);
            EXPECT_EQ(state(target), nvdsNone);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataCommands, KilledRoads, ::testing::Values("save", "restore", "paste"));

// A working mark is judged by its holder: one this program holds is refused
// without a word about recovery; one whose holder cannot be told is refused
// with the way out (the details' state recovery); in use always names it.
TEST_F(DataCommands, ARefusedWorkingMarkNamesTheWayOutUnlessItsRoadRuns)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    TDataInfomation info;
    const QString hint = QStringLiteral("前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。");
    const struct {
        TNvDataStatus status;
        bool lockOfItsOwn;  // false: the mark's lock file cannot be opened (a link)
        bool hinted;
    } cases[] = {{nvdsBack, true, false}, {nvdsRest, false, true}, {nvdsExec, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(DataStatusName(c.status).toStdString());
        QFile::remove(QDir(slot(1)).filePath(DataMarkLockName));
        info.WriteIniFileDataStatus(slot(1), nvdsNone);
        if (!c.lockOfItsOwn) {
            ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), QDir(slot(1)).filePath(DataMarkLockName)));
        }
        info.WriteIniFileDataStatus(slot(1), c.status);
        boxes.clear();
        EXPECT_EQ(cmd.CheckDataStatus(slot(1), true, true), c.status);
        ASSERT_EQ(boxes.size(), 1);
        const QString caption = boxes[0].value(0);
        EXPECT_TRUE(caption.startsWith(QStringLiteral("このデータは%1のため処理が行えません。").arg(DataStatusName(c.status))));
        EXPECT_EQ(caption.contains(hint), c.hinted) << caption.toStdString();
    }
    QFile::remove(QDir(slot(1)).filePath(DataMarkLockName));
    info.WriteIniFileDataStatus(slot(1), nvdsNone);
}

// A restore's end state cannot be written on a full disk: the mark it leaves
// has no holder any more and is put right at the first look once there is room.
TEST_F(DataCommands, AnEndStateThatCouldNotBeWrittenIsPutRightOnceThereIsRoom)
{
    nvtest::FullFileSystem disk;
    const QString folder = disk.filePath(QStringLiteral("0001"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TDataInfomation info;
    info.WriteIniFileDataStatus(folder, nvdsRest);
    disk.fill(0);
    EXPECT_THROW(info.WriteIniFileDataStatus(folder, nvdsNone), std::exception);
    {
        const platform::IniReader ini(fnDataInfoIniFileName(folder));
        ASSERT_EQ(ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString()), QStringLiteral("5"));
    }
    disk.makeRoom();
    EXPECT_EQ(state(folder), nvdsNone);
    EXPECT_EQ(cmd.CheckDataStatus(folder, false, true), nvdsNone);
}

// An in-use mark whose program ended without taking it off stays while
// another program still works in the data set, and goes once nobody does.
TEST_F(DataCommands, AStaleInUseMarkStaysWhileAnotherProgramWorksInTheDataSet)
{
    makeDataSet(slot(1), QStringLiteral("佐藤商店"));
    TDataInfomation info;
    info.WriteIniFileDataStatus(slot(1), nvdsExec);
    fnReleaseDataMark(slot(1), true);  // its program ended; the lock file stays
    {
        nvtest::HeldDatabase other(db(slot(1)));
        EXPECT_EQ(fnRecoverStaleDataMark(slot(1)), TDataMarkRecovery::Running);
    }
    {
        const platform::IniReader ini(fnDataInfoIniFileName(slot(1)));
        EXPECT_EQ(ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString()),
                  QString::number(int(nvdsExec)));
    }
    EXPECT_EQ(fnRecoverStaleDataMark(slot(1)), TDataMarkRecovery::Recovered);
    EXPECT_EQ(state(slot(1)), nvdsNone);
}

// A working mark without this program's lock file was set by another program
// (the accounting application, an older build): it is never cleared here, and
// a refusal names the way out.
TEST_F(DataCommands, AMarkOfAnotherProgramStays)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("0001"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TDataInfomation info;
    info.WriteIniFileDataStatus(folder, nvdsBack);
    fnReleaseDataMark(folder);  // as though another program had written the mark
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".nvbusy.lock"))));
    EXPECT_EQ(fnRecoverStaleDataMark(folder), TDataMarkRecovery::NotNeeded);
    EXPECT_EQ(state(folder), nvdsBack);
    EXPECT_FALSE(fnDataMarkHint(folder, nvdsBack).isEmpty());
}

namespace {

// What another OS user's program needs of the office: a copy of the
// catalogue `sys` of its own (the user's, in a folder of the user's), the
// folder returned.
QString catalogueFor(const TempDatabase& sys, const QString& base, const QString& name, int user, int group)
{
    const QString folder = QDir(base).filePath(name);
    const QString file = QDir(folder).filePath(QFileInfo(sys.Path()).fileName());
    if (!QDir().mkpath(folder) || !QFile::copy(sys.Path(), file))
        return QString();
    for (const QString& path : {folder, file})
        if (::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(user), static_cast<gid_t>(group)) != 0)
            return QString();
    return folder;
}

} // namespace

// Users of this computer share an office's data folder, with everyone or
// through the office's group, each program with its own umask. The data set
// is user A's and has no information file yet. User B rebuilds it (F7 of
// its details), restores a save onto it or pastes a copy onto it: the
// information file B's road makes new beside it takes the data set's rights
// and group. A then writes in the data set and rebuilds it: done, and said so.
// An information file A cannot write does not turn A's placed rebuild into a
// failure: the rebuild is told as done, the state left unwritten as such.
TEST(FilesAcrossUsers, FilesMadeBesideASharedDataSetStayItsUsersAndARebuildSaysWhatItDid)
{
    if (nvtest::isCrashChild()) {
        ::umask(007);
        platform::restrictNewFilesToOwnerAndGroup();
        const QString catalogueFolder = nvtest::crashArg(QStringLiteral("SYS"));
        QTemporaryDir own;
        standAloneOperator(catalogueFolder, own);
        MessageRecorder messages;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatSA;
        TDataCommandCtl cmd;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.Kengen = [](const QString&) { return true; };
        cmd.Hooks.MessageBox = [](TMessage2InfoRec&) { return int(mrOk); };
        const QString catalogueFile = QDir(catalogueFolder).filePath(QFileInfo(DataDefFileName).fileName());
        const auto row = [&catalogueFile](int rec, const QString& folder) {
            TDataCmdTarget t;
            t.Entry.Data.Rec = rec;
            t.Entry.Data.Group = 1;
            t.Entry.Data.DataPath = t.Entry.Data.LocalPath = t.Folder = folder;
            t.Entry.Data.DataListName = t.Entry.Data.Shougou = QStringLiteral("佐藤商店");
            exec(catalogueFile, QStringLiteral("UPDATE OR INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,GASSAN) "
                                               "VALUES(%1,1,'%2','佐藤商店','佐藤商店',0) MATCHING(GROUPID,REC)")
                                    .arg(rec)
                                    .arg(folder));
            return t;
        };
        const QString folder = nvtest::crashArg(QStringLiteral("DIR"));
        const QString road = nvtest::crashArg(QStringLiteral("ROAD"));
        const QString file = QDir(folder).filePath(DataFileName);
        TDataCmdTarget target = row(1, folder);
        const auto said = [&messages] {
            std::string out;
            for (const MessageRecorder::Entry& m : messages.messages())
                out += m.Text.toStdString() + " / ";
            return out;
        };
        if (road == QLatin1String("restore")) {
            EXPECT_EQ(cmd.DataRestore(target, nvtest::crashArg(QStringLiteral("FROM"))), 1) << said();
        } else if (road == QLatin1String("paste")) {
            TDataCmdTarget source = row(2, nvtest::crashArg(QStringLiteral("FROM")));
            ASSERT_TRUE(cmd.DataCopy(source)) << said();
            EXPECT_EQ(cmd.DataPaste(target), 1) << said();
        } else {
            // The rebuild, by B or afterwards by A (who writes first).
            if (road != QLatin1String("rebuild")) {
                for (int i = 0; i < 50; ++i)
                    exec(file, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('A%1','後から')").arg(i));
            }
            cmdtest::DetailsOfRow of(folder, QStringLiteral("佐藤商店"));
            ASSERT_EQ(of.box.FuncCaption(7), QStringLiteral("F7:再構築")) << said();
            messages.clear();
            messages.answer(mrOk);
            of.box.F7Click();
            EXPECT_TRUE(of.box.SaikotikuZumi) << said();
            ASSERT_GT(messages.count(), 0);
            EXPECT_EQ(messages.last().Text, QStringLiteral("データの再構築は適正に行われました。")) << said();
            for (const MessageRecorder::Entry& m : messages.messages())
                EXPECT_FALSE(m.Text.contains(QStringLiteral("データ再構築の処理に失敗"))) << said();
            if (road == QLatin1String("unwritable")) {
                ASSERT_GE(messages.count(), 2) << said();
                EXPECT_TRUE(messages.messages()[messages.messages().size() - 2].Text.startsWith(
                    QStringLiteral("データの再構築は完了しましたが、データの状態を書き込めませんでした。\r設定ファイルの読み書きに失敗しました。")))
                    << said();
            }
            if (road != QLatin1String("rebuild")) {
                EXPECT_EQ(cmdtest::firstText(file, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE STARTING WITH 'A'")),
                          QStringLiteral("50"));
            }
        }
        SystemDef = TSystemDef{};
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root acts as two other users";
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    const cmdtest::SharedFolder shares[] = {
        {"with everyone", 0777, 0666, 0, 40101, 40101, -1, 40102, 40102, -1},
        {"through the office's group", 0770, 0660, 40100, 40101, 40101, 40100, 40102, 40102, 40100},
    };
    const char* const roads[] = {"rebuild", "restore", "paste"};
    TempDatabase sys(DbKind::System, QString(), nvtest::PageWrites::Cached);
    sys.Disconnect();
    QTemporaryDir base;
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString source = QDir(base.path()).filePath(QStringLiteral("source"));
    const QString sourceFile = QDir(source).filePath(DataFileName);
    nvtest::CopyPreparedDataSet(sourceFile, {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                                            "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")});
    const QString saves = QDir(base.path()).filePath(QStringLiteral("saves"));
    ASSERT_TRUE(QDir().mkpath(saves));
    {
        platform::BackupOptions b;
        b.database = sourceFile;
        b.backupFile = QDir(saves).filePath(DataBackupFileName);
        platform::BackupDatabase(platform::ServiceConnection{}, b);
    }
    const auto give = [](const QString& path, int user, int group, mode_t mode) {
        return ::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0
               && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    ASSERT_TRUE(give(QDir(saves).filePath(DataBackupFileName), 0, 0, 0644) && give(saves, 0, 0, 0755));
    int n = 0;
    // A data set of user A in the shared layout, without an information file.
    const auto sharedDataSet = [&](const cmdtest::SharedFolder& share) {
        const QString office = QDir(base.path()).filePath(QStringLiteral("office%1").arg(++n));
        const QString folder = QDir(office).filePath(QStringLiteral("DATA/0001"));
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(sourceFile, QDir(folder).filePath(DataFileName)));
        for (const auto& [path, mode] : {std::pair{office, mode_t(0755)}, std::pair{QDir(office).filePath(QStringLiteral("DATA")), mode_t(0755)},
                                         std::pair{folder, share.folderMode}, std::pair{QDir(folder).filePath(DataFileName), share.fileMode}})
            EXPECT_TRUE(give(path, share.userA, share.group, mode)) << path.toStdString();
        return folder;
    };
    // A child of `plan` as the one user or the other, with a catalogue of its own.
    const auto run = [&](nvtest::CrashPlan& plan, int user, int group, int extra) {
        plan.args[QStringLiteral("SYS")] = catalogueFor(sys, base.path(), QStringLiteral("sys%1-%2").arg(n).arg(user), user, group);
        cmdtest::runAs(plan, user, group, extra);
        return nvtest::runCrashChild(plan);
    };
    for (const cmdtest::SharedFolder& share : shares) {
        for (const char* road : roads) {
            SCOPED_TRACE(std::string(share.how) + ", " + road);
            const QString folder = sharedDataSet(share);
            nvtest::CrashPlan plan;
            plan.args = {{QStringLiteral("DIR"), folder}, {QStringLiteral("ROAD"), QString::fromLatin1(road)}, {QStringLiteral("FROM"), saves}};
            if (std::string(road) == "paste") {
                // B's own copy of the data set, which B marks while copying.
                const QString copy = QDir(base.path()).filePath(QStringLiteral("copy%1").arg(n));
                ASSERT_TRUE(QDir().mkpath(copy));
                ASSERT_TRUE(QFile::copy(sourceFile, QDir(copy).filePath(DataFileName)));
                ASSERT_TRUE(give(copy, share.userB, share.groupB, 0700) && give(QDir(copy).filePath(DataFileName), share.userB, share.groupB, 0600));
                plan.args[QStringLiteral("FROM")] = copy;
            }
            const nvtest::CrashOutcome replaced = run(plan, share.userB, share.groupB, share.extraB);
            ASSERT_EQ(replaced.exitCode, 0) << replaced.describe().toStdString();
            struct stat st {};
            const QString ini = fnDataInfoIniFileName(folder);
            ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0) << ini.toStdString();
            EXPECT_EQ(st.st_mode & 0777, share.fileMode);
            if (share.extraB == share.group) {
                EXPECT_EQ(st.st_gid, static_cast<gid_t>(share.group));
            }
            plan.args[QStringLiteral("ROAD")] = QStringLiteral("after");
            const nvtest::CrashOutcome used = run(plan, share.userA, share.groupA, share.extraA);
            EXPECT_EQ(used.exitCode, 0) << used.describe().toStdString();
        }
    }
    // An information file A reads but cannot replace (it lies, through a
    // link, in a folder A may not write).
    SCOPED_TRACE("an information file A cannot write");
    const QString folder = sharedDataSet(shares[0]);
    const QString elsewhere = QDir(base.path()).filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    TDataInfomation().WriteIniFileDataStatus(elsewhere, nvdsNone);
    ASSERT_TRUE(give(fnDataInfoIniFileName(elsewhere), 0, 0, 0644) && give(elsewhere, 0, 0, 0755));
    ASSERT_TRUE(QFile::link(fnDataInfoIniFileName(elsewhere), fnDataInfoIniFileName(folder)));
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DIR"), folder}, {QStringLiteral("ROAD"), QStringLiteral("unwritable")}};
    const nvtest::CrashOutcome used = run(plan, shares[0].userA, shares[0].groupA, shares[0].extraA);
    EXPECT_EQ(used.exitCode, 0) << used.describe().toStdString();
    SystemDef = TSystemDef{};
}
