// Every road that brings a data set back after a cut or a damage, one row
// each: the structure update cut between its steps or inside one and run
// again (on its own computer, or on another once the first is gone), the
// restore and the paste over a data set the engine no longer opens (its
// owner and the administrator, stand-alone and through a server), the
// rebuild killed before, while and after its file is placed, a restore or
// a paste killed half way, the migration of an old data set into an empty
// row killed at its moments (run again; through a server after the state
// recovery), and the cloud receive killed while it checked or restored what
// it received (the next look). Each row prepares a small office, cuts or
// damages it as the row says (a cut is a child process killed at a named
// step), takes the road back through the entry the program calls, with the
// boxes answered as a user would, and ends with one verdict: the data set
// opens, holds every row it should, its users still write, and no row of the
// catalogue is left locked nor any run's file left behind.

#include "CloudReceive.h"
#include "CommandsFixture.h"
#include "ConvertFixture.h"
#include "CrashHarness.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "WaitUntil.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataCommands.h"
#include "datasets/commands/z5DataConvert.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5DataTakeOut.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/uAccBackupRestore.h"
#include "maintenance/dbupdate/z5ConvertPump.h"
#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "maintenance/dbupdate/z5DbUpdate.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/DatabaseHold.h"
#include "ui/xCheckBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString kOwner = QStringLiteral("NVOWNER");
const QString kOwnerPassword = QStringLiteral("0wner");
const QString kClerk = QStringLiteral("NVCLERK");
const QString kClerkPassword = QStringLiteral("c1erk");
const QString kAccounts = QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)");

// Who writes a data set: the database user and his password (empty: the
// embedded engine's SYSDBA).
struct Writer {
    QString user;
    QString password;
};

// One office for one row: its catalogue with two data sets, 佐藤商店 (row 1,
// DATA/0001) and 鈴木商店 (row 2, DATA/0002), a few accounts each, and the
// operator of the office (the administrator) set up to use them; through the
// suite's server, or stand-alone on this computer. Through the server the
// clerk, another database user, wrote an account into each data set before
// anything happened to it.
struct Office {
    testsupport::FbServer* server = nullptr;  // null: stand-alone
    QString root;                             // the catalogue's folder
    QString first, second;                    // the data sets' folders
    QString work;                             // this computer's work folders
    QString save;                             // a save of 佐藤商店
    std::unique_ptr<TDM> dm;

    bool onServer() const { return server != nullptr; }
    QString nameOf(const QString& file) const
    {
        return onServer() ? server->remoteName(QDir(server->dataDir()).relativeFilePath(file)) : file;
    }
    QString catalogue() const { return nameOf(QDir(root).filePath(DataDefFileName)); }
    QString file(const QString& folder) const { return QDir(folder).filePath(DataFileName); }
    QString dataSet(const QString& folder) const { return nameOf(file(folder)); }
    QStringList params(const Writer& w = {}) const
    {
        if (w.user.isEmpty())
            return onServer() ? server->params() : QStringList{};
        QStringList p{QStringLiteral("user_name=") + w.user, QStringLiteral("lc_ctype=UTF8")};
        if (onServer())
            p << QStringLiteral("password=") + w.password;
        return p;
    }
    QString text(const QString& db, const QString& sql, const Writer& w = {}) const { return cmdtest::firstText(db, sql, params(w)); }
    void exec(const QString& db, const QString& sql, const Writer& w = {}) const { cmdtest::exec(db, sql, params(w)); }
    QString accounts(const QString& folder) const { return text(dataSet(folder), kAccounts); }

    // The administrator of the office, its catalogue in `root`.
    void useAsOperator() const
    {
        SystemDef = TSystemDef{};
        if (onServer()) {
            cmdtest::connectToServer(*server);
        } else {
            AppType = nvatSA;
            SystemDef.IBUSER = QStringLiteral("SYSDBA");
        }
        administrator();
    }
    // The administrator's own settings, however the office is reached.
    void administrator() const
    {
        SystemDef.IBPATHDEF = root;
        if (AppType != nvatSA)
            SystemDef.SERVER_TEMP = QDir(root).filePath(QStringLiteral("temp"));
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.APPDATA = work;
        SystemDef.APPTEMP = QDir(work).filePath(QStringLiteral("apptemp"));
        SystemDef.TEMP = QDir(work).filePath(QStringLiteral("temp"));
        SystemDef.USER = QDir(work).filePath(QStringLiteral("user"));
        SystemDef.EXEPATH = work;
        QDir().mkpath(SystemDef.APPTEMP);
        QDir().mkpath(SystemDef.TEMP);
    }

    void Make(const QString& rootFolder, const QString& workFolder, bool ownersDataSet)
    {
        root = rootFolder;
        work = workFolder;
        first = QDir(root).filePath(QStringLiteral("DATA/0001"));
        second = QDir(root).filePath(QStringLiteral("DATA/0002"));
        ASSERT_TRUE(QDir().mkpath(root));
        {
            TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
            int rec = 0;
            for (const auto& [folder, name] : {std::pair{first, QStringLiteral("佐藤商店")}, std::pair{second, QStringLiteral("鈴木商店")}})
                office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                           "VALUES(%1,1,:P,:N,:N,2,1,2024,17)")
                                .arg(++rec),
                            {{QStringLiteral("P"), folder}, {QStringLiteral("N"), name}});
            office.Disconnect();
            ASSERT_TRUE(QFile::copy(office.Path(), QDir(root).filePath(DataDefFileName)));
        }
        int base = 1100;
        for (const auto& [folder, name] : {std::pair{first, QStringLiteral("佐藤商店")}, std::pair{second, QStringLiteral("鈴木商店")}}) {
            QStringList s{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                         "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")
                              .arg(name)};
            s << QStringLiteral("UPDATE ACCVERSION SET MAJOR = 17, MINOR1 = 0, MINOR2 = 0 WHERE REC = 1");
            for (int i = 0; i < 4; ++i)
                s << QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','科目%2')").arg(base + i).arg(i);
            for (const char* code : {"合算データ区分", "合算データ数"})
                s << QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','%1','整数','0')")
                         .arg(QString::fromUtf8(code));
            // The clerk may read and write every table and run every procedure.
            s << QStringLiteral("EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN "
                                "FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO "
                                "EXECUTE STATEMENT 'GRANT ALL ON \"' || N || '\" TO USER %1'; "
                                "FOR SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO "
                                "EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE \"' || N || '\" TO USER %1'; END")
                     .arg(kClerk);
            nvtest::CopyPreparedDataSet(file(folder), s);
            base += 100;
        }
        if (ownersDataSet) {
            // 佐藤商店 as its owner's own restore of a save leaves it.
            ASSERT_EQ(cmdtest::restoreAsOwner(file(first), kOwner), QString());
        }
        useAsOperator();
        if (onServer()) {
            const QString definitions = catalogue();
            for (const char* routine : {"FILEOPERATION", "DIRECTORYTEST"})
                exec(definitions, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO USER %2").arg(QLatin1String(routine), kOwner));
            const QStringList tables = text(definitions, QStringLiteral("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS "
                                                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"))
                                           .split(QLatin1Char(','));
            for (const QString& t : tables)
                exec(definitions, QStringLiteral("GRANT ALL ON \"%1\" TO USER %2").arg(t, kOwner));
            // The clerk's accounts, written through the server.
            for (const QString& folder : {first, second})
                exec(dataSet(folder), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','事務')").arg(folder == first ? 1500 : 1600),
                     Writer{kClerk, kClerkPassword});
        }
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }

    TDataCmdTarget row(int rec) const
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = rec;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = rec == 1 ? first : second;
        t.Entry.Data.LocalPath = t.Entry.Data.DataPath;
        t.Entry.Data.Shougou = rec == 1 ? QStringLiteral("佐藤商店") : QStringLiteral("鈴木商店");
        t.Entry.Data.DataListName = t.Entry.Data.Shougou;
        t.Folder = t.Entry.Data.DataPath;
        return t;
    }

    // A command of the data-set menu run by `who` (empty: the administrator),
    // his boxes of comparison answered OK.
    void asUser(const Writer& who, const std::function<void(TDataCommandCtl&)>& run)
    {
        const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
        if (!who.user.isEmpty()) {
            SystemDef.IBUSER = who.user;
            SystemDef.PASWORD = who.password;
        }
        dm.reset();
        {
            TDM own;
            ASSERT_TRUE(own.fnAccDefConnected());
            TDataSentakuListCtl list;
            list.FAppType = AppType;
            TDataCommandCtl commands;
            commands.Catalogue = &list;
            commands.Hooks.Kengen = [](const QString&) { return true; };
            commands.Hooks.MessageBox = [](TMessage2InfoRec&) { return int(mrOk); };
            run(commands);
        }
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }

    // The crash child's arguments: where the office is and how to reach it.
    QMap<QString, QString> childArgs() const
    {
        QMap<QString, QString> args{{QStringLiteral("ROOT"), root}, {QStringLiteral("WORK"), work}};
        if (onServer()) {
            args.insert(QStringLiteral("PORT"), QString::number(server->port()));
            args.insert(QStringLiteral("PASSWORD"), server->password());
        }
        return args;
    }
    // In the crash child: the same office, reached through the parent's
    // server, or stand-alone on this computer as the parent's is.
    void enterParentsOffice()
    {
        root = nvtest::crashArg(QStringLiteral("ROOT"));
        work = nvtest::crashArg(QStringLiteral("WORK"));
        first = QDir(root).filePath(QStringLiteral("DATA/0001"));
        second = QDir(root).filePath(QStringLiteral("DATA/0002"));
        SystemDef = TSystemDef{};
        if (nvtest::crashArg(QStringLiteral("PORT")).isEmpty()) {
            AppType = nvatSA;
            SystemDef.IBUSER = QStringLiteral("SYSDBA");
        } else {
            cmdtest::connectToParentsServer();
        }
        administrator();
    }
};

// --- The roads' steps ---------------------------------------------------------

// A structure update of two steps of 佐藤商店, the data set chosen: the first adds a column (the named point
// inside it comes once the column is there, before the step records its
// version), the second fills it in every row.
void updateSteps(TDbUpdateBox& b, const Office& o)
{
    SystemDef.IBPATHDAT = o.first;
    const QString name = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, DataFileName);
    TDbUpdateListRec column;
    column.Major = 17;
    column.Minor = 1;
    column.DbHenko = 1;
    column.Comment1 = QStringLiteral("科目マスタに項目を追加");
    column.UpdateFunc = [name] {
        cmdtest::exec(name, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER"), TDM::fnConnectParams());
        platform::crashPoint("test.inside-step");
        cmdtest::exec(name, QStringLiteral("UPDATE ACCVERSION SET MAJOR = 17, MINOR1 = 1, MINOR2 = 0 WHERE REC = 1"), TDM::fnConnectParams());
        return 1;
    };
    TDbUpdateListRec fill = column;
    fill.Minor = 2;
    fill.Comment1 = QStringLiteral("追加した項目の設定");
    fill.UpdateFunc = [name] {
        cmdtest::exec(name, QStringLiteral("UPDATE KAMOKUMST SET NEWCOL1 = 1"), TDM::fnConnectParams());
        cmdtest::exec(name, QStringLiteral("UPDATE ACCVERSION SET MAJOR = 17, MINOR1 = 2, MINOR2 = 0 WHERE REC = 1"), TDM::fnConnectParams());
        return 1;
    };
    b.UserDbUpdateList() = {column, fill};
    // The version as the selection dialog reads it from the data set.
    b.DbUpdateInit(1, cmdtest::firstText(name, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"),
                                         TDM::fnConnectParams()));
}

// The update as the user runs it: the agreement ticked, then OK. Every box
// it shows is recorded in `shown`.
bool runUpdate(TDbUpdateBox& b, const Office& o, QStringList& shown)
{
    b.OnShowMessageBox2 = [&shown](TMessage2InfoRec& m) {
        QStringList lines;
        for (const auto& c : m.Caption)
            if (!c.Text.isEmpty())
                lines << c.Text;
        shown << lines.join(u'\n');
        return 1;
    };
    updateSteps(b, o);
    b.cboxAgree()->click();
    b.btnOkClick();
    if (!b.DataUpdateKekkaFlg())
        shown << b.BackupRestoreErrInfo().ErrMessage1 + u' ' + b.BackupRestoreErrInfo().ErrMessage2;
    return b.DataUpdateKekkaFlg();
}

// The details dialog's rebuild of row 1, as F7 runs it.
void rebuildFirst(Office& o)
{
    TDataSentakuListCtl list;
    list.FAppType = AppType;
    TSaikotikuArgs args;
    args.Folder = o.first;
    args.Row.Rec = 1;
    args.Row.Group = 1;
    args.Row.DataPath = o.first;
    args.Catalogue = &list;
    fnDataSaikotiku(args);
}

// The next look at the office's list, by another operator.
void lookAtTheList()
{
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    SystemDef.OPCODE = 10012;
    SystemDef.OPCODE2 = 12;
    TDataSentakuListCtl list;
    list.FAppType = AppType;
    list.Execute(0, nvsfRec, nvstAsc, QString());
}

// The files a stopped run may leave beside the data sets.
QStringList runFilesLeft(const Office& o)
{
    QStringList left;
    for (const QString& folder : {o.first, o.second}) {
        QStringList candidates = fnRebuildWorkFiles(folder) + fnDataMarkScratchFiles(folder);
        candidates << TBackupRestoreThread::ScratchOf(o.file(folder)) << platform::DatabaseHold::LockFileOf(o.file(folder))
                   << QDir(folder).filePath(DataMarkLockName);
        for (const QString& f : candidates)
            if (QFile::exists(f))
                left << f;
    }
    return left;
}

// The catalogue rows any lock is left on (normal, share, update), with it.
QString lockedRows(const Office& o)
{
    return o.text(o.catalogue(), QStringLiteral("SELECT LIST(R) FROM (SELECT 'DATALIST ' || REC || ': ' || DATALOCK || '/' || KYOYULOCK || '/' "
                                                "|| UPDATE_LOCK AS R FROM DATALIST WHERE DATALOCK <> 0 OR KYOYULOCK <> 0 OR UPDATE_LOCK <> 0 "
                                                "UNION ALL SELECT 'DATALIST_EX ' || REC || ': ' || DATALOCK || '/' || KYOYULOCK || '/' "
                                                "|| UPDATE_LOCK FROM DATALIST_EX WHERE DATALOCK <> 0 OR KYOYULOCK <> 0 OR UPDATE_LOCK <> 0)"));
}

// --- The table ---------------------------------------------------------------

enum class Where { Server, StandAlone };

struct Road {
    const char* name;
    Where where;
    bool ownersDataSet = false;  // 佐藤商店 is NVOWNER's
    const char* killAt = nullptr;  // the cut: the child is killed at this point
    int killHit = 1;               // ... reached for the n-th time
    // In the crash child: the road's run that is cut.
    std::function<void(Office&)> cutRun = {};
    // In the parent: a cut or a damage made without a child, once the office
    // stands; returns the accounts the data set must hold afterwards (empty:
    // those of before the cut).
    std::function<QString(Office&)> damage = {};
    // The road back, through the program's entry.
    std::function<void(Office&)> back = {};
    // The data set the verdict looks at: 2 for 鈴木商店, else 佐藤商店.
    int target = 1;
    // Afterwards the data set is NVOWNER's (else SYSDBA's).
    bool ownerAfter = false;
    // The road makes the data set anew: nobody but its maker wrote in it
    // before (the clerk's rights are the old data set's).
    bool newDataSet = false;
    // A check of the road's own, after the verdict.
    std::function<void(Office&)> also = {};
};

// The update completed: the version recorded and the new column filled in
// every row, the copy from before it gone.
void updateCompleted(Office& o)
{
    EXPECT_EQ(o.text(o.dataSet(o.first), QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION")),
              QStringLiteral("17.2.0"));
    EXPECT_EQ(o.text(o.dataSet(o.first), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE NEWCOL1 IS DISTINCT FROM 1")),
              QStringLiteral("0"));
}

void updateAgain(Office& o)
{
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    MessageRecorder messages;
    TDbUpdateBox again;
    QStringList shown;
    EXPECT_TRUE(runUpdate(again, o, shown)) << shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(SystemDef.APPTEMP).filePath(QStringLiteral("dataup/") + DataBackupFileName)));
}

void updateFromAnotherComputer(Office& o)
{
    // The first computer is gone for good, its work folder with it.
    ASSERT_TRUE(QDir(QDir(o.work).filePath(QStringLiteral("apptemp"))).removeRecursively());
    QTemporaryDir elsewhere;
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    SystemDef.APPTEMP = elsewhere.filePath(QStringLiteral("apptemp"));
    SystemDef.TEMP = elsewhere.filePath(QStringLiteral("temp"));
    QDir().mkpath(SystemDef.APPTEMP);
    MessageRecorder messages;
    TDbUpdateBox other;
    other.ComputerName = [] { return QStringLiteral("KEIRI-PC2"); };
    QStringList shown;
    EXPECT_TRUE(runUpdate(other, o, shown)) << shown.join(QStringLiteral("\n---\n")).toStdString();
}

// The restore of the office's save over a damaged 佐藤商店 by `who`.
std::function<void(Office&)> restoreOverDamaged(const Writer& who)
{
    return [who](Office& o) {
        MessageRecorder messages;
        messages.answer(mrOk);
        o.asUser(who, [&](TDataCommandCtl& c) {
            TDataCmdTarget target = o.row(1);
            target.Entry.Data.Data_Status = nvdbHason;
            EXPECT_EQ(c.DataRestore(target, o.save), 1);
        });
        QStringList said;
        for (const auto& m : messages.messages())
            said << m.Text;
        EXPECT_EQ(said, QStringList{cmdtest::damagedQuestion(QStringLiteral("復元"))}) << said.join(u'\n').toStdString();
    };
}

// The administrator's paste of 鈴木商店 over a damaged 佐藤商店.
void pasteOverDamaged(Office& o)
{
    MessageRecorder messages;
    messages.answer(mrOk);
    o.asUser({}, [&](TDataCommandCtl& c) {
        ASSERT_TRUE(c.DataCopy(o.row(2)));
        TDataCmdTarget target = o.row(1);
        EXPECT_EQ(c.DataPaste(target), 1);
    });
    QStringList said;
    for (const auto& m : messages.messages())
        said << m.Text;
    EXPECT_EQ(said, QStringList{cmdtest::damagedQuestion(QStringLiteral("貼り付け"))}) << said.join(u'\n').toStdString();
}

// 佐藤商店 damaged as a failing disk damages it, the catalogue open again.
void damageFirst(Office& o)
{
    o.dm.reset();
    EXPECT_TRUE(cmdtest::damageDataSet(o.file(o.first)));
    o.dm = std::make_unique<TDM>();
    EXPECT_TRUE(o.dm->fnAccDefConnected());
}

// 佐藤商店 damaged, to be pasted over by 鈴木商店: the accounts it gets.
QString damagedForThePaste(Office& o)
{
    const QString copied = o.accounts(o.second);
    damageFirst(o);
    return copied;
}

// The save of 佐藤商店 by `who`, then the data set damaged as a failing disk
// damages it; its row marked damaged when `marked`. The save's accounts.
std::function<QString(Office&)> savedThenDamaged(const Writer& who, bool marked)
{
    return [who, marked](Office& o) {
        o.save = QDir(o.work).filePath(QStringLiteral("save"));
        o.asUser(who, [&](TDataCommandCtl& c) { ASSERT_EQ(c.DataBackup(o.row(1), o.save), 1); });
        const QString saved = o.accounts(o.first);
        // Written after the save: gone with the damage.
        o.exec(o.dataSet(o.first), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1900','保存後')"));
        damageFirst(o);
        if (marked)
            o.exec(o.catalogue(), QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1"));
        return saved;
    };
}

// The details dialog of the row the killed run left locked, as [情報] shows
// it: the state recovery ticked, OK.
std::function<void(Office&)> stateRecovery(int rec)
{
    return [rec](Office&) {
        pcInstallDataSentakuCommands();
        MessageRecorder messages;
        TDataSentakuBox box;
        box.ManualFree = true;
        box.SetOptions({QStringLiteral("SyoriType=1")});
        box.SetPrepare(true);
        int row = -1;
        for (int g = 0; g < box.cxGridView1->rowCount() && row < 0; ++g) {
            int32_t e = -1, c = -1;
            const TDataListRec* d = box.FindRowDataRec(g, e, c);
            if (d && d->Rec == rec)
                row = g;
        }
        ASSERT_GE(row, 0);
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
        cmdtest::resetSelectionHooks();
    };
}

// The next look at the list, again until the server has let the killed
// client go and the look has done what it does.
void nextLook(Office& o)
{
    MessageRecorder messages;
    EXPECT_TRUE(nvtest::waitUntil([&] {
        lookAtTheList();
        return lockedRows(o).isEmpty() && runFilesLeft(o).isEmpty();
    })) << "the next look left " << lockedRows(o).toStdString() << " " << runFilesLeft(o).join(u' ').toStdString();
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
}

// The next look (the stopped run's copies go), then F7 of the details dialog
// as the lock's words say.
void nextLookThenF7(Office& o)
{
    MessageRecorder messages;
    EXPECT_TRUE(nvtest::waitUntil([&] {
        lookAtTheList();
        return runFilesLeft(o).isEmpty();
    })) << runFilesLeft(o).join(u' ').toStdString();
    TDataSentakuListCtl list;
    list.FAppType = AppType;
    list.Execute(0, nvsfRec, nvstAsc, QString());
    cmdtest::DetailsOfRow of(o.first, QStringLiteral("佐藤商店"));
    of.box.Catalogue = &list;
    messages.clear();
    messages.answer(mrOk);
    of.box.F7Click();
    EXPECT_TRUE(of.box.SaikotikuZumi) << (messages.count() ? messages.last().Text.toStdString() : std::string());
}

// The bring-back of 佐藤商店, taken out by operator 7: this computer's
// copy, changed while away, is the save in the work folder's "away".
void bringBack(Office& o)
{
    MessageRecorder messages;
    messages.answer(mrOk);
    o.asUser({}, [&](TDataCommandCtl& c) {
        TDataTakeOutCmd cmd;
        cmd.Commands = &c;
        cmd.Catalogue = c.Catalogue;
        const QString home = QDir(o.work).filePath(QStringLiteral("home"));
        cmd.LocalDataFolder = [home] { return home; };
        cmd.AskDirection = [](int32_t, int32_t& syori) {
            syori = 1;
            return true;
        };
        const QString away = QDir(o.work).filePath(QStringLiteral("away/") + DataBackupFileName);
        cmd.RunLocalSelection = [away](const QString& options) -> int32_t {
            return QFile::copy(away, QDir(options.section(QStringLiteral("OnlySA_BackupPath="), 1)).filePath(DataBackupFileName)) ? 1 : 0;
        };
        TDataCmdTarget row = o.row(1);
        row.Entry.Data.DataLock = 7;
        EXPECT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    });
}

// 佐藤商店 taken out by operator 7 and changed while away (an account
// more): the copy to bring back. Its accounts.
QString takenOutAndChangedAway(Office& o)
{
    o.exec(o.dataSet(o.first), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1800','出張先')"));
    const QString changed = o.accounts(o.first);
    o.asUser({}, [&](TDataCommandCtl& c) { ASSERT_EQ(c.DataBackup(o.row(1), QDir(o.work).filePath(QStringLiteral("away"))), 1); });
    o.exec(o.dataSet(o.first), QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE='1800'"));
    {
        TempDatabase home(DbKind::System, QString(), nvtest::PageWrites::Cached);
        home.Disconnect();
        EXPECT_TRUE(QDir().mkpath(QDir(o.work).filePath(QStringLiteral("home"))));
        EXPECT_TRUE(QFile::copy(home.Path(), QDir(o.work).filePath(QStringLiteral("home/")) + DataDefFileName));
    }
    o.exec(o.catalogue(), QStringLiteral("UPDATE DATALIST SET DATALOCK=7 WHERE REC=1"));
    return changed;
}

// --- The migration into a row -------------------------------------------------

// The old data set, of the older layout, pumped into this computer's pump
// folder by the pump program (on this computer's own engine), and the row
// of 佐藤商店 emptied for it. The accounts the migration brings.
QString emptiedAndPumped(Office& o)
{
    o.dm.reset();
    EXPECT_TRUE(QDir(o.first).removeRecursively());
    o.dm = std::make_unique<TDM>();
    EXPECT_TRUE(o.dm->fnAccDefConnected());
    const nvtest::ScopedRestore<TNvAppType> type(AppType);
    AppType = nvatSA;
    QTemporaryDir old;
    fnPumpDataSet(convtest::oldBackupIn(old.path()), QDir(o.work).filePath(QStringLiteral("user/convert_fb15")), 12, 0);
    return QStringLiteral("1110,4110");
}

// The data-set command's migration into row 1, as [データ移行] runs it: the
// old generation installed on this computer, its converter a stand-in that
// answers "done" (the pump wrote the old data set before), the import the
// real one. The command's result.
int32_t migrateIntoTheRow(Office& o)
{
    const nvtest::ScopedRestore<TSystemDef> settings(SystemDef);
    const nvtest::ScopedRestore<TAppInfoRec> app(AppInfo);
    SystemDef.ROOT = QDir(o.work).filePath(QStringLiteral("program"));
    const QString registry = QDir(o.work).filePath(QStringLiteral("registry.ini"));
    if (!QFileInfo::exists(fnConverterProgram())) {
        EXPECT_TRUE(QDir().mkpath(SystemDef.ROOT + QStringLiteral("/bin_convert")));
        EXPECT_TRUE(QFile::link(convtest::imageFolder() + QStringLiteral("/bin_convert/init"),
                                SystemDef.ROOT + QStringLiteral("/bin_convert/init")));
        QFile converter(fnConverterProgram());
        EXPECT_TRUE(converter.open(QIODevice::WriteOnly));
        converter.write("#!/bin/sh\nexit 1\n");
        converter.close();
        converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile reg(registry);
        EXPECT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU160]\r\nVersion=24.3.0\r\n");
    }
    qputenv("RENDO_REGISTRY_INI", registry.toUtf8());
    AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\NORVAN");
    AppInfo.RegKey = QStringLiteral("FENMORZAIMU");
    int32_t result = 0;
    o.asUser({}, [&](TDataCommandCtl& c) {
        TDataConvertCmd cmd;
        cmd.Commands = &c;
        cmd.Catalogue = c.Catalogue;
        cmd.ConvertOldDataSet = [](const TConvertFb30Rec& rec, const TConvertTextSink& text) { return ConvertOldDataSet(rec, text); };
        TDataCmdTarget row = o.row(1);
        result = cmd.Execute(row);
    });
    qunsetenv("RENDO_REGISTRY_INI");
    return result;
}

// The migration run again completes, saying so and nothing else.
void migrateAgain(Office& o)
{
    MessageRecorder messages;
    messages.answer(mrOk);
    EXPECT_EQ(migrateIntoTheRow(o), 1);
    QStringList said;
    for (const auto& m : messages.messages())
        said << m.Text;
    EXPECT_EQ(said, QStringList{QStringLiteral("データ移行をおこないました。")}) << said.join(u'\n').toStdString();
}

// --- The receive of a cloud share --------------------------------------------

const QString kReceivedName = QStringLiteral("佐藤商店 令和6年分 事務所A");

// 佐藤商店 as office B's copy of a cloud share (area 4), and office A's
// upload of its own copy worked on since (an account more, a new name),
// packed in the work folder. The accounts the row must hold afterwards:
// the received ones once the receive `placed` them, else its own.
std::function<QString(Office&)> sharedAndUploaded(bool placed)
{
    return [placed](Office& o) {
        o.exec(o.dataSet(o.first), QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, WEB_HOLDER='abcd12345678', PASWORD='ABC123', "
                                                  "ENTTEXT='佐藤商店 令和6年分', CLOUD_TIME='2026-01-05 08:00:00' WHERE REC=1"));
        const QString a = QDir(o.work).filePath(QStringLiteral("a/0001"));
        EXPECT_TRUE(commtest::copyFolder(o.first, a));
        commtest::exec(a, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1700','事務所A')"));
        commtest::exec(a, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='%1' WHERE REC=1").arg(kReceivedName));
        EXPECT_TRUE(commtest::packUpload(a, QDir(o.work).filePath(QStringLiteral("cpacc.lzh"))));
        return placed ? commtest::scalar(a, kAccounts) : QString();
    };
}

// Office B's cloud receive of office A's upload into 佐藤商店, as the
// communication form runs it.
void receiveTheUpload(Office& o)
{
    SystemDef.LOG = o.work;
    SetGengoTable();
    commtest::receiveFromTheCloud(QDir(o.work).filePath(QStringLiteral("cpacc.lzh")), o.first, kReceivedName, "2026/12/12 10:01:05",
                                  "1", "2026/12/12 10:05:00", false);
    ADD_FAILURE() << "the receive ran to its end";
}

std::vector<Road> roads()
{
    const Writer owner{kOwner, kOwnerPassword};
    const Writer admin{};
    std::vector<Road> r;
    // The structure update.
    const auto update = [](Office& o) {
        TDbUpdateBox b;
        QStringList shown;
        runUpdate(b, o, shown);
        ADD_FAILURE() << "the update ran to its end";
    };
    r.push_back({.name = "UpdateCutBetweenItsStepsRunAgainOnItsComputer", .where = Where::Server, .killAt = "dbupdate.after-step",
                 .cutRun = update, .back = updateAgain, .also = updateCompleted});
    r.push_back({.name = "UpdateCutInsideAStepRunAgainOnItsComputer", .where = Where::Server, .killAt = "test.inside-step",
                 .cutRun = update, .back = updateAgain, .also = updateCompleted});
    r.push_back({.name = "UpdateCutInsideAStepRunOnAnotherComputerTheFirstGoneForGood", .where = Where::Server,
                 .killAt = "test.inside-step", .cutRun = update, .back = updateFromAnotherComputer, .also = updateCompleted});
    // The restore and the paste over a data set the engine no longer opens.
    r.push_back({.name = "OwnersRestoreOverADamagedDataSetThroughTheServer", .where = Where::Server, .ownersDataSet = true,
                 .damage = savedThenDamaged(owner, true), .back = restoreOverDamaged(owner), .ownerAfter = true});
    r.push_back({.name = "AdministratorsRestoreOverADamagedDataSetThroughTheServer", .where = Where::Server,
                 .damage = savedThenDamaged(admin, false), .back = restoreOverDamaged(admin)});
    r.push_back({.name = "AdministratorsPasteOverADamagedDataSetThroughTheServer", .where = Where::Server,
                 .damage = damagedForThePaste, .back = pasteOverDamaged});
    r.push_back({.name = "RestoreOverADamagedDataSetStandAlone", .where = Where::StandAlone, .damage = savedThenDamaged(admin, true),
                 .back = restoreOverDamaged(admin)});
    r.push_back({.name = "RestoreOverADamagedDataSetWithoutItsInformationFileStandAlone", .where = Where::StandAlone,
                 .damage =
                     [admin](Office& o) {
                         const QString saved = savedThenDamaged(admin, false)(o);
                         EXPECT_TRUE(QFile::remove(fnDataInfoIniFileName(o.first)));
                         return saved;
                     },
                 .back = restoreOverDamaged(admin)});
    r.push_back({.name = "PasteOverADamagedDataSetStandAlone", .where = Where::StandAlone,
                 .damage = damagedForThePaste, .back = pasteOverDamaged});
    // The rebuild killed around its placing.
    r.push_back({.name = "RebuildKilledBeforePlacingTheNextLook", .where = Where::Server, .killAt = "rebuild.placing",
                 .cutRun = rebuildFirst, .back = nextLook});
    // Stopped while the server places its file, the rebuild keeps its lock
    // (the server may still be placing on another connection): F7 as its
    // words say.
    r.push_back({.name = "RebuildKilledWhilePlacingTheNextLookThenF7", .where = Where::Server, .killAt = "restore.before-place",
                 .cutRun = rebuildFirst, .back = nextLookThenF7});
    r.push_back({.name = "RebuildKilledAfterPlacingTheNextLook", .where = Where::Server, .killAt = "restore.placed",
                 .cutRun = rebuildFirst, .back = nextLook});
    r.push_back({.name = "RebuildKilledBeforePlacingF7AsItsWordsSay", .where = Where::Server, .killAt = "rebuild.placing",
                 .cutRun = rebuildFirst, .back = nextLookThenF7});
    // The bring-back killed while the server restored the copy brought
    // back, and brought back again.
    r.push_back({.name = "BringBackKilledHalfWayBroughtBackAgain", .where = Where::Server, .killAt = "restore.restored",
                 .cutRun = bringBack, .damage = takenOutAndChangedAway, .back = bringBack});
    // A restore and a paste killed once their worker restored the new data
    // set beside the target: the state recovery of the details dialog.
    r.push_back({.name = "RestoreKilledHalfWayTheStateRecovery", .where = Where::Server, .killAt = "restore.restored",
                 .cutRun =
                     [](Office& o) {
                         o.asUser({}, [&](TDataCommandCtl& c) {
                             TDataCmdTarget target = o.row(1);
                             c.DataRestore(target, nvtest::crashArg(QStringLiteral("SAVE")));
                         });
                         ADD_FAILURE() << "the restore ran to its end";
                     },
                 .damage =
                     [](Office& o) {
                         o.save = QDir(o.work).filePath(QStringLiteral("save"));
                         o.asUser({}, [&](TDataCommandCtl& c) { ASSERT_EQ(c.DataBackup(o.row(1), o.save), 1); });
                         return QString();
                     },
                 .back = stateRecovery(1)});
    r.push_back({.name = "PasteKilledHalfWayTheStateRecovery", .where = Where::Server, .killAt = "copy.restored",
                 .cutRun =
                     [](Office& o) {
                         o.asUser({}, [&](TDataCommandCtl& c) {
                             ASSERT_TRUE(c.DataCopy(o.row(1)));
                             TDataCmdTarget target = o.row(2);
                             c.DataPaste(target);
                         });
                         ADD_FAILURE() << "the paste ran to its end";
                     },
                 .back = stateRecovery(2), .target = 2});
    // The migration into an emptied row killed at its moments and run
    // again: stand-alone the run again puts right what the killed one left;
    // through the server the row keeps the migration's lock until the state
    // recovery its words name, and then the run again completes.
    const auto migrate = [](Office& o) {
        migrateIntoTheRow(o);
        ADD_FAILURE() << "the migration ran to its end";
    };
    const auto recoverThenMigrate = [](Office& o) {
        stateRecovery(1)(o);
        migrateAgain(o);
    };
    const auto migration = [&](const char* name, Where where, const char* point) {
        r.push_back({.name = name, .where = where, .killAt = point, .cutRun = migrate, .damage = emptiedAndPumped,
                     .back = where == Where::Server ? std::function<void(Office&)>(recoverThenMigrate) : migrateAgain,
                     .newDataSet = true});
    };
    migration("MigrationKilledOnceItsImageWasRestoredRunAgain", Where::StandAlone, "convert.restored");
    migration("MigrationKilledOnceItsRowsWereLoadedRunAgain", Where::StandAlone, "convert.loaded");
    migration("MigrationKilledBeforeItsDataSetTookItsNameRunAgain", Where::StandAlone, "convert.children-placed");
    migration("MigrationKilledOnceItsImageWasRestoredThroughTheServerRecoveredAndRunAgain", Where::Server, "convert.restored");
    migration("MigrationKilledOnceItsRowsWereLoadedThroughTheServerRecoveredAndRunAgain", Where::Server, "convert.loaded");
    migration("MigrationKilledBeforeItsDataSetTookItsNameThroughTheServerRecoveredAndRunAgain", Where::Server,
              "convert.children-placed");
    // The cloud receive killed while it checked office A's upload (the
    // clerk's rights make the data set one that others write: the upload is
    // restored in this computer's work folder first and its rights looked
    // at) and while it restored the upload over 佐藤商店; then the next
    // look at the list.
    r.push_back({.name = "ReceiveKilledWhileCheckingItsUploadTheNextLook", .where = Where::StandAlone, .killAt = "restore.placed",
                 .cutRun = receiveTheUpload, .damage = sharedAndUploaded(false), .back = nextLook});
    r.push_back({.name = "ReceiveKilledOnceItsUploadWasRestoredTheNextLook", .where = Where::StandAlone, .killAt = "restore.restored",
                 .killHit = 2, .cutRun = receiveTheUpload, .damage = sharedAndUploaded(false), .back = nextLook});
    r.push_back({.name = "ReceiveKilledBeforePlacingItsUploadTheNextLook", .where = Where::StandAlone, .killAt = "restore.before-place",
                 .killHit = 2, .cutRun = receiveTheUpload, .damage = sharedAndUploaded(false), .back = nextLook});
    r.push_back({.name = "ReceiveKilledOnceItsUploadWasPlacedTheNextLook", .where = Where::StandAlone, .killAt = "restore.placed",
                 .killHit = 2, .cutRun = receiveTheUpload, .damage = sharedAndUploaded(true), .back = nextLook});
    return r;
}

void PrintTo(const Road& r, std::ostream* os)
{
    *os << r.name;
}

// The suite's server, with the database users of every row: NVOWNER, who
// owns a data set and may create databases, and NVCLERK, who writes.
class RecoveryRoads : public ::testing::TestWithParam<Road> {
protected:
    static void SetUpTestSuite()
    {
        if (nvtest::isCrashChild())
            return;
        server = new testsupport::FbServer();
        TempDatabase users(DbKind::System, QString(), nvtest::PageWrites::Cached);
        users.Disconnect();
        const QString file = server->dataDir() + QStringLiteral("/users.fdb");
        ASSERT_TRUE(QFile::copy(users.Path(), file));
        const QString name = server->remoteName(QStringLiteral("users.fdb"));
        cmdtest::exec(name, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(kOwner, kOwnerPassword), server->params());
        cmdtest::exec(name, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(kClerk, kClerkPassword), server->params());
        cmdtest::exec(name, QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(kOwner), server->params());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { savedPort = FbPort; }
    void TearDown() override
    {
        office.dm.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }

    static testsupport::FbServer* server;
    Office office;
    QTemporaryDir standAloneRoot;
    QTemporaryDir work;
    int savedPort = 0;
};
testsupport::FbServer* RecoveryRoads::server = nullptr;

} // namespace

// The row's cut or damage, its road back, and the one verdict.
TEST_P(RecoveryRoads, TheRoadBackLeavesTheDataSetWholeOpeningAndWrittenWithNoRowLocked)
{
    const Road& road = GetParam();
    if (nvtest::isCrashChild()) {
        office.enterParentsOffice();
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        MessageRecorder messages;
        messages.answer(mrOk);
        road.cutRun(office);
        return;
    }
    office.server = road.where == Where::Server ? server : nullptr;
    static int rows = 0;
    const QString root = office.onServer() ? server->dataDir() + QStringLiteral("/office%1").arg(++rows) : standAloneRoot.path();
    ASSERT_NO_FATAL_FAILURE(office.Make(root, work.path(), road.ownersDataSet));
    const QString folder = road.target == 2 ? office.second : office.first;
    QString expected = office.accounts(folder);
    ASSERT_FALSE(expected.isEmpty());

    // The cut or the damage.
    if (road.damage) {
        const QString after = road.damage(office);
        if (!after.isEmpty())
            expected = after;
    }
    if (road.killAt) {
        // Stand-alone only one program at a time opens a database: the
        // catalogue is closed while the child works on the office.
        office.dm.reset();
        nvtest::CrashPlan plan;
        plan.args = office.childArgs();
        plan.args.insert(QStringLiteral("SAVE"), office.save);
        plan.atPoint = QString::fromLatin1(road.killAt);
        plan.pointHit = road.killHit;
        const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
        ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
        office.dm = std::make_unique<TDM>();
        ASSERT_TRUE(office.dm->fnAccDefConnected());
    }

    // The road back.
    ASSERT_NO_FATAL_FAILURE(road.back(office));

    // The verdict: the data set opens as the program opens it, holds the
    // rows it should, its owner and the clerk write, no row is locked and no
    // run's file is left.
    MessageRecorder messages;
    EXPECT_TRUE(office.dm->fnAccDatConnected(office.onServer() ? SystemDef.SERVERNAME : QString(), folder, false))
        << (messages.count() ? messages.last().Text.toStdString() : std::string());
    office.dm->fnAccDatDisConnected(folder, false);
    EXPECT_EQ(office.accounts(folder), expected);
    if (road.also)
        road.also(office);
    const QString db = office.dataSet(folder);
    EXPECT_EQ(office.text(db, QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'")),
              road.ownerAfter ? kOwner : QStringLiteral("SYSDBA"));
    std::vector<Writer> writers{road.ownerAfter ? Writer{kOwner, kOwnerPassword} : Writer{}};
    if (office.onServer() && !road.newDataSet)
        writers.push_back({kClerk, kClerkPassword});
    int code = 3000;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.user.isEmpty() ? std::string("SYSDBA") : w.user.toStdString());
        const QString kcode = QString::number(++code);
        EXPECT_NO_THROW(office.exec(db, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','後から')").arg(kcode), w));
        EXPECT_EQ(office.text(db, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='%1'").arg(kcode), w), QStringLiteral("後から"));
    }
    EXPECT_EQ(lockedRows(office), QString());
    EXPECT_EQ(office.text(office.catalogue(), QStringLiteral("SELECT LIST(REC) FROM DATALIST WHERE DATA_STATUS <> 0")), QString());
    EXPECT_EQ(runFilesLeft(office), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, RecoveryRoads, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });
