// The maintenance keys of the data-selection dialog offscreen on a real office:
// new data through the module started by name, deleting data sets with the
// checks that guard them, adding distributed children, unassigning a shared
// row, adding areas on a client/server installation, and the list update. Every test looks at
// the catalogue rows, the folders and the information files afterwards.

#include "database/ValidateResult.h"
#include "datasets/selection/z5DataSentaku.h"

#include "../commands/CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/uAccClasses.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "platform/db/IBServices.h"
#include "TempDatabase.h"
#include "ui/uAccInterface.h"
#include "ui/xAnimeProgressDialog.h"
#include "ui/xCheckBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/z5InputDlg.h"
#include "ui/z5MessageDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using nvtest::TempDatabase;

namespace {

// The stand-in for the new-data module, which is a program part of its own:
// it answers as the script says and, when it "creates", puts a real data set
// into the folder it was given and names the catalogue row it was given.
struct KihonWizScript {
    // 1 means created and 2 cancelled. A script nobody touched cancels, so a test that forgets to
    // set it creates nothing.
    int Result = 2;
    QStringList Options;
    QString Shougou;
    QString LockSeen;  // DATALOCK of the row while the module runs
};
// The module object is made from its registered name, so a test never holds a pointer to it;
// script and findings pass through this one instance. SetUp assigns a fresh script before each
// fixture test.
KihonWizScript& kihonWiz()
{
    static KihonWizScript s;
    return s;
}

// Builds the data set in a temporary database and copies the finished file into the folder. The
// folder may exist already, but it must not hold a database file yet, because QFile::copy does not
// overwrite. kind is the consolidation kind and children the number of distributed children, both
// kept as text in ACCREG. A failed ASSERT leaves only this helper, not the calling test.
void makeDataSet(const QString& folder, const QString& shougou, int kind = 0, int children = 0)
{
    TempDatabase ds(platform::DbKind::DataSet, DataFileName);
    // One transaction for the rows (each statement joins it): one write to the disk, not four.
    ds.Transaction().StartTransaction();
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S, NENDO=2024, DATATYPE=2, CODETYPE=1, SITEN=0, "
                           "KISHU='2024-01-01', KIMATU='2024-12-31'"),
            {{QStringLiteral("S"), shougou}});
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), QString()}, {QStringLiteral("SNAME"), QStringLiteral("本社")}});
    ds.Insert(QStringLiteral("ACCREG"), {{QStringLiteral("AGROUP"), QStringLiteral("基本設定")},
                                         {QStringLiteral("ACODE"), QStringLiteral("合算データ区分")},
                                         {QStringLiteral("ATYPE"), QStringLiteral("整数")},
                                         {QStringLiteral("ATEXT"), QString::number(kind)}});
    ds.Insert(QStringLiteral("ACCREG"), {{QStringLiteral("AGROUP"), QStringLiteral("基本設定")},
                                         {QStringLiteral("ACODE"), QStringLiteral("合算データ数")},
                                         {QStringLiteral("ATYPE"), QStringLiteral("整数")},
                                         {QStringLiteral("ATEXT"), QString::number(children)}});
    ds.Transaction().Commit();
    // The connection is closed before the copy, so that the file is complete and no longer held
    // open by the engine.
    ds.Disconnect();
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(ds.Path(), QDir(folder).filePath(DataFileName)));
}

// The dialog hands over its options first and then calls ShowDisplay, whose return value tells it
// whether data was created. The owner becomes the QObject parent, which deletes the module with
// it.
class TestKihonWiz : public QObject, public IProcShow {
public:
    explicit TestKihonWiz(QWidget* owner) : QObject(owner) {}
    void SetOptions(const QStringList& value) override { kihonWiz().Options = value; }
    int ShowDisplay(TIShowType) override
    {
        QString folder;
        int rec = 0;
        // The folder and the row number arrive as option lines. 9 and 12 are the lengths of
        // "DataPath=" and "DataListRec=", so "DataListRec=2" gives row 2.
        for (const QString& l : kihonWiz().Options) {
            if (l.startsWith(QLatin1String("DataPath=")))
                folder = l.mid(9);
            if (l.startsWith(QLatin1String("DataListRec=")))
                rec = l.mid(12).toInt();
        }
        {
            // A transaction begun at this moment reads the lock as committed while the module
            // runs, and it ends before anything is created.
            TIBTransaction tr(&DM->IBDatabaseDEF);
            tr.StartTransaction();
            TIBSQL q(&DM->IBDatabaseDEF, &tr);
            q.SQL.SetText(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=:R AND GROUPID=1"));
            q.ParamByName(QStringLiteral("R")).SetAsInteger(rec);
            q.ExecQuery();
            // A missing row gives an empty text, which differs from the "0" of a row that is there
            // but not locked.
            kihonWiz().LockSeen = q.Eof() ? QString() : q.Fields(0).AsString();
            q.Close();
            tr.Commit();
        }
        // Creating means both halves: the database file in the folder and the name in the
        // catalogue row. The dialog reads the row again afterwards, so the row must be committed
        // before this returns.
        if (kihonWiz().Result == 1) {
            makeDataSet(folder, kihonWiz().Shougou);
            TIBTransaction tr(&DM->IBDatabaseDEF);
            tr.StartTransaction();
            TIBSQL q(&DM->IBDatabaseDEF, &tr);
            q.SQL.SetText(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:N, SHOUGOU=:N, NENDO=1, VER_MAJOR=17 "
                                         "WHERE REC=:R AND GROUPID=1"));
            q.ParamByName(QStringLiteral("N")).SetAsString(kihonWiz().Shougou);
            q.ParamByName(QStringLiteral("R")).SetAsInteger(rec);
            q.ExecQuery();
            tr.Commit();
        }
        return kihonWiz().Result;
    }
};

// Each test works on a system database and an office folder of its own. The usual course is to add
// rows, open the dialog, arm an answer for the coming modal box and then press a key; the key
// press returns only after the box has closed.
class SelectionMaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are process-wide, so each test starts from fresh ones. Client/server
        // tests change AppType after this and before they open the dialog.
        AppType = nvatSA;
        AppKind = 0;
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10;
        SystemDef.OPNAME = QStringLiteral("サンプル担当");
        // With 1 the operator's rights stand in no test's way; two tests set it to 0 to be
        // refused.
        SystemDef.DataSeigenNasi = 1;
        // No server named: the client/server cases reach the office's files
        // through this process's embedded engine and the file routines of its
        // system database (below NV_UDR_DATA_ROOT), standing in for a server.
        SystemDef.SERVERNAME.clear();
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.APPDATA = office.path();
        DataFileName = QStringLiteral("fmacc2.fdb");
        // Made after the settings above, because it connects with the user and the folder they
        // name.
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        pcClearRegisteredModules();
        kihonWiz() = KihonWizScript{};
    }
    void TearDown() override
    {
        // The order matters: first the timers that could still reach into a dialog, then the
        // dialog, and only then the data module whose connection the dialog works on.
        watch.reset();
        box.reset();
        pcClearRegisteredModules();
        ModuleRunProc = nullptr;
        DataBaseValidateProc = nullptr;
        dm.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
    // Four digits with leading zeros: row 1 lives in DATA/0001, row 121 in DATA/0121.
    QString folder(int rec) const { return office.filePath(QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'))); }

    // A catalogue row; with a name, a real data set and its information file.
    void add(int rec, const QString& name, const QString& path, int kind = 0, int status = 0, int netDrive = 0,
             int kyoyuLock = 0)
    {
        // An empty row or a shared one gets its catalogue entry alone. A test that needs files for
        // such a row makes them itself, at the share or at the local path.
        if (!name.isEmpty() && netDrive == 0) {
            makeDataSet(path, name, kind);
            TDataInfomation info;
            TDataInfomationRec r;
            r.Status = nvdsNone;
            r.DataListName = r.Shougou = name;
            r.Code = QStringLiteral("C%1").arg(rec);
            r.VerMajor = 17;
            r.GassanDataKbn = static_cast<uint8_t>(kind);
            info.WriteIniFile(path, QString(), r);
        }
        // A row without a name also has no code, year or version, as an empty area does; with a
        // name, row 1 gets code C1, year 1 and version 17.0. The kind goes into the catalogue as
        // well as the data set, so that the two agree.
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), rec},
                                                {QStringLiteral("GROUPID"), 1},
                                                {QStringLiteral("PASNAME"), path},
                                                {QStringLiteral("ENTTEXT"), name},
                                                {QStringLiteral("SHOUGOU"), name},
                                                {QStringLiteral("DATACODE"), name.isEmpty() ? QString() : QStringLiteral("C%1").arg(rec)},
                                                {QStringLiteral("NENDO"), name.isEmpty() ? 0 : 1},
                                                {QStringLiteral("VER_MAJOR"), name.isEmpty() ? 0 : 17},
                                                {QStringLiteral("VER_TEXT"), name.isEmpty() ? QString() : QStringLiteral("17.0")},
                                                {QStringLiteral("GASSAN"), kind},
                                                {QStringLiteral("NETDRIVE"), netDrive},
                                                {QStringLiteral("KYOYULOCK"), kyoyuLock},
                                                {QStringLiteral("DATA_STATUS"), status}});
    }
    // The list is loaded here, so the catalogue rows must be in place before. A row added later
    // would not show until the list is read again.
    void open()
    {
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        focus(0);
    }
    // The captions depend on the current row and on the grid having the focus, so SetFuncKeys
    // comes last. Called earlier, it would leave the captions of the row before.
    void focus(int row)
    {
        box->FocusRow(row);
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
    }
    // Gives the grid position, not REC, or -1 when no row has the name. Tests use it to follow a
    // row without counting on the order of the list.
    int rowOf(const QString& name) const
    {
        for (int r = 0; r < box->cxGridView1->rowCount(); ++r)
            if (box->cxGridView1->textValue(r, dscol::Name) == name)
                return r;
        return -1;
    }
    QString key(TFuncKey k) const { return box->FuncButtons[static_cast<size_t>(k)]->text(); }
    // Presses a key through its button, as a click on it does.
    void press(TFuncKey k) { box->FKeyClick(k); }

    // Acts on the next modal dialog of type T when it shows; a dialog of the
    // type that shows unasked is cancelled and counted.
    template <class T>
    void onModal(std::function<void(T*)> act)
    {
        // The timers belong to this object, so watch.reset() drops an answer whose dialog never
        // came. Left armed, it would answer the next dialog of the same type.
        if (!watch)
            watch = std::make_unique<QObject>();
        auto* t = new QTimer(watch.get());
        t->setInterval(5);
        // A modal dialog blocks the caller, so the answer has to come from a timer running in the
        // dialog's own event loop. The timer and the action are captured by value because this
        // function has long returned by then.
        QObject::connect(t, &QTimer::timeout, t, [t, act] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before the action runs, so that one call answers one dialog even if the
                // action lets more events through. It is deleted later because its own signal is
                // still being handled.
                t->stop();
                t->deleteLater();
                act(d);
            }
        });
        t->start();
    }
    // The list box: records it, ticks the agreement when asked, then OK or Cancel.
    void answerListBox(bool ok, bool tick = true)
    {
        // Must be armed before the key is pressed. The caption is recorded first, so an empty
        // shownBoxes proves that no box of this type was answered.
        onModal<TMessageBox>([this, ok, tick](TMessageBox* b) {
            shownBoxes << b->MainCaption;
            // Read before the tick, to show whether the agreement is what enables OK.
            okEnabledBeforeTick = b->OKButton()->isEnabled();
            // Boxes without an agreement hide the check box; those are answered directly.
            if (tick && b->AgreeBox()->isVisible())
                b->AgreeBox()->setChecked(true);
            if (ok)
                b->OKButton()->Click();
            else
                b->CancelButton()->Click();
        });
    }
    QString cell(const QString& sql, int rec)
    {
        return sys.ScalarText(sql, {{QStringLiteral("R"), rec}});
    }

    // Members are destroyed in reverse order, so the database and the office folder outlive the
    // dialog and the data module that use them.
    TempDatabase sys{platform::DbKind::System};
    QTemporaryDir office;
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
    std::unique_ptr<QObject> watch;
    QStringList shownBoxes;
    // Starts as true, so a test that expects false also proves that the box was shown.
    bool okEnabledBeforeTick = true;
};

} // namespace

TEST_F(SelectionMaint, NewDataStartsTheModuleByNameAndTakesTheRowItCreated)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    // Three empty rows for three outcomes: row 2 is created, row 3 is cancelled without a folder,
    // row 4 is cancelled with one.
    add(2, QString(), folder(2));
    add(3, QString(), folder(3));
    add(4, QString(), folder(4));
    // A folder that already holds the backup of an earlier data set.
    QDir().mkpath(folder(4));
    QFile backup(QDir(folder(4)).filePath(QStringLiteral("fmacc2.fbk")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("saved");
    backup.close();
    open();

    // Without the module nothing is prepared.
    focus(1);
    ASSERT_EQ(key(fkF3), QStringLiteral("F3:新規作成"));
    // The key is offered whether or not the module is there; the check comes at the press, before
    // the folder is made.
    press(fkF3);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データの新規作成はこの環境では利用できません。"));
    EXPECT_FALSE(QFileInfo::exists(folder(2)));

    // Both are needed: the class under the name the dialog asks for, and the procedure that looks
    // the name up and runs it.
    RegisterModuleClass<TestKihonWiz>(QStringLiteral("NvKihonWiz"));
    ModuleRunProc = RunRegisteredModule;
    kihonWiz().Result = 1;
    kihonWiz().Shougou = QStringLiteral("新規商店");
    // Grid rows count from 0, so position 1 is REC 2, the number the module must receive.
    focus(1);
    press(fkF3);
    EXPECT_TRUE(kihonWiz().Options.contains(QStringLiteral("DataPath=") + folder(2)));
    EXPECT_TRUE(kihonWiz().Options.contains(QStringLiteral("DataListRec=2")));
    EXPECT_TRUE(QFile::exists(QDir(folder(2)).filePath(DataFileName)));
    TDataInfomation info;
    TDataInfomationRec state;
    info.ReadIniFile(folder(2), state);
    // The information file must not keep a working status once the module has returned, or the new
    // data set would look busy.
    EXPECT_EQ(state.Status, nvdsNone);
    // Looked at twice, in the grid and in the database, because the dialog has to reload the row
    // the module changed on its own.
    EXPECT_EQ(box->cxGridView1->textValue(1, dscol::Name), QStringLiteral("新規商店"));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 2), QStringLiteral("新規商店"));

    // Cancelled: the folder made for it goes again ...
    kihonWiz().Result = 2;
    focus(2);
    press(fkF3);
    EXPECT_FALSE(QFileInfo::exists(folder(3)));
    // ... but a folder that was there before keeps what it held.
    focus(3);
    press(fkF3);
    EXPECT_TRUE(QFile::exists(QDir(folder(4)).filePath(QStringLiteral("fmacc2.fbk"))));
    // The folder held no information file before, so the one needed while the module ran must go,
    // though the folder stays.
    EXPECT_FALSE(QFile::exists(fnDataInfoIniFileName(folder(4))));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 4), QString());
}

TEST_F(SelectionMaint, NewDataOnClientServerLocksTheRowWhileTheModuleRuns)
{
    AppType = nvatCS;
    // Lets the server-side file routines reach the office folder. The variable belongs to the
    // process, so it is removed at the end for the tests that follow.
    qputenv("NV_UDR_DATA_ROOT", office.path().toUtf8());
    add(1, QString(), folder(1));
    RegisterModuleClass<TestKihonWiz>(QStringLiteral("NvKihonWiz"));
    ModuleRunProc = RunRegisteredModule;
    kihonWiz().Result = 2;
    open();
    ASSERT_EQ(key(fkF3), QStringLiteral("F3:新規作成"));
    press(fkF3);
    // The operator's number within the group, and free again afterwards.
    EXPECT_EQ(kihonWiz().LockSeen, QStringLiteral("10"));
    // Read from the catalogue after the module has closed: the lock must go on a cancel too, or
    // the row would stay shut to the others.
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), 0);
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_EQ(messages.count(), 0);
    qunsetenv("NV_UDR_DATA_ROOT");
}

TEST_F(SelectionMaint, NewDataOnATakenSharedAreaKeepsTheAreaTakenByThisMachine)
{
    const QString share = office.filePath(QStringLiteral("share/sv0001"));
    QDir().mkpath(share);
    // A shared row (NETDRIVE 1) already taken by this machine (KYOYULOCK 1) but without data; its
    // placeholder name still lets F3 offer new data.
    add(1, AkiRyouiki, share, 0, 0, 1, 1);
    RegisterModuleClass<TestKihonWiz>(QStringLiteral("NvKihonWiz"));
    ModuleRunProc = RunRegisteredModule;
    kihonWiz().Result = 2;
    open();
    ASSERT_EQ(key(fkF3), QStringLiteral("F3:新規作成"));
    press(fkF3);
    // For a shared row this is the local working folder, not the share, and that is where the
    // module is sent.
    const QString local = box->GetRowDataPath(0);
    EXPECT_TRUE(kihonWiz().Options.contains(QStringLiteral("DataPath=") + local));
    // A cancelled shared area keeps its working folder and stays taken here,
    // on this machine and on the share.
    EXPECT_TRUE(QFileInfo::exists(local));
    TDataInfomation info;
    EXPECT_EQ(info.GetKyouyuState(share), nvksExec);
    TDataInfomationRec here;
    info.ReadIniFile(local, here);
    EXPECT_EQ(here.KyoyuStatus, nvksExec);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=1")), 1);
}

TEST_F(SelectionMaint, TakingASharedRowAgainLeavesAShareAnotherMachineTookInBetween)
{
    const QString share = office.filePath(QStringLiteral("share/sv0001"));
    QDir().mkpath(share);
    add(1, AkiRyouiki, share, 0, 0, 1, 0);
    open();
    TDataListRec r;
    // The local path follows from the record, so it is given the same number, share flag and share
    // path as the catalogue row; the folder is then the one the dialog uses.
    r.Rec = 1;
    r.NetDrive = 1;
    r.DataPath = share;
    const QString local = fnDataListLocalPath(r);
    QDir().mkpath(local);
    TDataInfomation info;
    info.SetAppType(nvatSA);

    // Another machine's operator took the share after this one gave it back.
    SystemDef.OPCODE = 20;
    ASSERT_EQ(info.SetKyouyuState(share, nvksExec), 1);
    SystemDef.OPCODE = 10;
    // A refusal must leave all three places alone: the list in memory, the catalogue row and the
    // local information file. The share still names operator 20.
    EXPECT_FALSE(box->SetKyoyuTaken(box->FDataList[0]));
    EXPECT_EQ(box->FDataList[0].Data.KyoyuLock, 0);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=1")), 0);
    TDataInfomationRec here;
    info.ReadIniFile(local, here);
    EXPECT_NE(here.KyoyuStatus, nvksExec);
    TDataInfomationRec there;
    info.ReadIniFile(share, there);
    EXPECT_EQ(there.KyoyuOpCode, 20);

    // A free share is taken: the share, the catalogue row and the working copy.
    ASSERT_EQ(info.SetKyouyuState(share, nvksNone), 1);
    EXPECT_TRUE(box->SetKyoyuTaken(box->FDataList[0]));
    EXPECT_EQ(info.GetKyouyuState(share), nvksExec);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=1")), 1);
    info.ReadIniFile(local, here);
    EXPECT_EQ(here.KyoyuStatus, nvksExec);
}

TEST_F(SelectionMaint, DeleteAsksForAgreementThenRemovesTheFolderAndEmptiesTheRow)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    add(2, QStringLiteral("山田商店"), folder(2));
    open();
    focus(rowOf(QStringLiteral("佐藤商店")));
    ASSERT_EQ(key(fkF5), QStringLiteral("F5:ﾃﾞｰﾀ削除"));
    ASSERT_TRUE(box->FuncButtons[fkF5]->isEnabled());

    // Cancelled first, on the same row, to show that the box alone changes nothing.
    answerListBox(false);
    press(fkF5);
    ASSERT_EQ(shownBoxes, QStringList{QStringLiteral("選択したデータを削除します。")});
    EXPECT_FALSE(okEnabledBeforeTick);
    EXPECT_TRUE(QFile::exists(QDir(folder(1)).filePath(DataFileName)));

    answerListBox(true);
    press(fkF5);
    // The row itself stays in the catalogue and only loses its contents, which makes it an empty
    // area again; the neighbouring row keeps its name and file.
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 1), QString());
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 2), QStringLiteral("山田商店"));
    EXPECT_EQ(rowOf(QStringLiteral("佐藤商店")), -1);
    EXPECT_TRUE(QFile::exists(QDir(folder(2)).filePath(DataFileName)));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(SelectionMaint, DeleteRefusalsLeaveTheDataSetAndItsRow)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    const QString share = office.filePath(QStringLiteral("share/sv0002"));
    add(2, QStringLiteral("共有商店"), share, 0, 0, 1, 1);
    // The shared row gets a real local working copy, so that it is refused for being shared and
    // not for lack of a file. The lambda fills the record in place, since only its path is wanted.
    makeDataSet(fnDataListLocalPath([&] {
                    TDataListRec r;
                    r.Rec = 2;
                    r.NetDrive = 1;
                    r.DataPath = share;
                    return r;
                }()),
                QStringLiteral("共有商店"));
    open();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString row;
        QString message;
        std::function<void()> undo;
    };
    // Declared before the cases because their lambdas hold it by reference.
    TDataInfomation info;
    // Each case sets up one obstacle and takes it away again, so the next one meets only its own.
    // The first path carries a trailing slash, which must not keep it from matching the row's
    // folder; the busy case expects the other operator's name in the message.
    const Case cases[] = {
        {"the data set chosen before", [&] { SystemDef.IBPATHDAT = folder(1) + QLatin1Char('/'); }, QStringLiteral("佐藤商店"),
         QStringLiteral("このデータは前回起動データのため削除は行えません。"), [] { SystemDef.IBPATHDAT.clear(); }},
        {"another operator's work",
         [&] {
             TDataInfomationRec busy;
             busy.Status = nvdsBack;
             busy.OpCode = 10020;
             busy.OpName = QStringLiteral("鈴木");
             info.WriteIniFile(folder(1), QStringLiteral("DATASTS"), busy);
         },
         QStringLiteral("佐藤商店"), QStringLiteral("【オペレータ名】\r　鈴木"), [&] { info.WriteIniFileDataStatus(folder(1), nvdsNone); }},
        {"no rights", [] { SystemDef.DataSeigenNasi = 0; }, QStringLiteral("佐藤商店"),
         QStringLiteral("このデータを扱う権限がありません"), [] { SystemDef.DataSeigenNasi = 1; }},
        {"a shared row", [] {}, QStringLiteral("共有商店"), QStringLiteral("共有データの削除は行えません。"), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        messages.clear();
        // Armed although no box should come: if a refusal failed, the box would be agreed to and
        // the checks on shownBoxes and on the files would show it.
        answerListBox(true);
        ASSERT_GE(rowOf(c.row), 0);
        focus(rowOf(c.row));
        // True does not mean that something was deleted. A refusal also returns true; false is
        // what a deletion that was tried and failed returns.
        EXPECT_TRUE(box->DataDelete(true));
        ASSERT_GE(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.contains(c.message)) << messages.last().Text.toStdString();
        EXPECT_TRUE(shownBoxes.isEmpty());
        watch.reset();
        c.undo();
    }
    EXPECT_TRUE(QFile::exists(QDir(folder(1)).filePath(DataFileName)));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 1), QStringLiteral("佐藤商店"));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 2), QStringLiteral("共有商店"));
}

TEST_F(SelectionMaint, ADamagedRowIsNotValidatedButKeepsItsChecks)
{
    add(1, QStringLiteral("破損商店"), folder(1), 0, 1);
    // The database file is damaged beyond opening.
    QFile db(QDir(folder(1)).filePath(DataFileName));
    // add() has put a good database there, since the row has a name; this overwrites it, while
    // status 1 in the catalogue already says damaged.
    ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
    db.write("not a database");
    db.close();
    int validations = 0;
    SystemDef.DataHasonCheck = 1;
    // Counts the calls and would report damage. The count must still be 0 at the end, because a
    // row already known as damaged is not validated again.
    DataBaseValidateProc = [&validations](const QString&, const QString&, int32_t, QVariant& r) {
        ++validations;
        r = 0;
    };
    open();
    const int row = rowOf(QStringLiteral("破損商店"));
    ASSERT_GE(row, 0);
    focus(row);
    ASSERT_EQ(key(fkF5), QStringLiteral("F5:ﾃﾞｰﾀ削除"));

    // The data set in use here is refused, damaged or not.
    SystemDef.IBPATHDAT = folder(1);
    press(fkF5);
    EXPECT_EQ(messages.last().Text, QStringLiteral("このデータは前回起動データのため削除は行えません。"));
    SystemDef.IBPATHDAT.clear();
    // Rights that cannot be read from a damaged data set are not assumed.
    SystemDef.DataSeigenNasi = 0;
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_TRUE(shownBoxes.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder(1)));
    watch.reset();

    // With the obstacles gone the delete goes through without ever opening the database, and
    // exactly one box has been shown by then.
    SystemDef.DataSeigenNasi = 1;
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_EQ(shownBoxes.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 1), QString());
    EXPECT_EQ(validations, 0);
}

TEST_F(SelectionMaint, AFailedValidationMarksTheRowDamagedAndDeletesNothing)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    SystemDef.DataHasonCheck = 1;
    // 0 is the answer for damaged pages. It is asked for only because DataHasonCheck is 1.
    DataBaseValidateProc = [](const QString&, const QString&, int32_t, QVariant& r) { r = 0; };
    open();
    focus(0);
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_TRUE(shownBoxes.isEmpty());
    // The finding must reach the grid cell and the record behind it, since the function keys go by
    // the record.
    EXPECT_EQ(box->cxGridView1->intValue(0, dscol::Status), 1);
    EXPECT_EQ(box->GetRowDataRec(0)->Data_Status, nvdbHason);
    EXPECT_TRUE(QFile::exists(QDir(folder(1)).filePath(DataFileName)));
}

TEST_F(SelectionMaint, AShutDownDataSetIsNeitherMarkedDamagedNorDeleted)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    SystemDef.DataHasonCheck = 1;
    // A data set that is shut down could not be looked at, which is a different answer from
    // damage; taking it for 0 would mark a good data set as damaged.
    DataBaseValidateProc = [](const QString&, const QString&, int32_t, QVariant& r) { r = ValidateShutDown; };
    open();
    focus(0);
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_NE(box->GetRowDataRec(0)->Data_Status, nvdbHason);
    EXPECT_NE(box->cxGridView1->intValue(0, dscol::Status), 1);
    EXPECT_TRUE(QFile::exists(QDir(folder(1)).filePath(DataFileName)));
}

// A validation that could not run (a lost server, a refused login) says
// nothing of the pages: the delete stops in words, marks nothing damaged and
// leaves the data set.
TEST_F(SelectionMaint, AValidationThatCouldNotRunMarksNothingAndDeletesNothing)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    SystemDef.DataHasonCheck = 1;
    // Neither good nor damaged: the delete must not go on as if the pages had passed, nor record a
    // fault nobody has seen.
    DataBaseValidateProc = [](const QString&, const QString&, int32_t, QVariant& r) { r = TDM::ValidateNotChecked; };
    open();
    focus(0);
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データの状態を確認できなかったため、データの削除を中止しました。"));
    EXPECT_NE(box->GetRowDataRec(0)->Data_Status, nvdbHason);
    EXPECT_NE(box->cxGridView1->intValue(0, dscol::Status), 1);
    EXPECT_TRUE(QFile::exists(QDir(folder(1)).filePath(DataFileName)));
}

// Another program of this computer (its own engine) has a data set open: the
// delete refuses in words before anything opens the file, marks nothing
// damaged and leaves folder and row; also when the program comes on the data
// set while the agreement box is open, and when it holds a distributed child
// of the consolidated data set being deleted. Once it has gone, the delete runs.
TEST_F(SelectionMaint, ADataSetAnotherProgramHoldsIsNotDeleted)
{
    const QString refusal = QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"
                                           "\r他のユーザーまたは他のプログラムがこのデータを開いています。"
                                           "データを閉じてから、もう一度行って下さい。");
    add(1, QStringLiteral("佐藤商店"), folder(1));
    add(2, QStringLiteral("合算本社"), folder(2), 1);
    // The validation cannot attach to a file another engine holds.
    int validations = 0;
    SystemDef.DataHasonCheck = 1;
    // Would end the delete with the message for a validation that could not run. The expected
    // refusal is another text, so the check for other programs has to come first.
    DataBaseValidateProc = [&validations](const QString&, const QString&, int32_t, QVariant& r) {
        ++validations;
        r = TDM::ValidateNotChecked;
    };
    open();
    const QString file = QDir(folder(1)).filePath(DataFileName);
    // Checks one refused attempt: one message, the given number of boxes, file and row unchanged,
    // nothing marked damaged. It then clears what was recorded and drops an unused answer, so each
    // stage starts from nothing.
    auto refused = [&](const char* what, int expectedBoxes) {
        SCOPED_TRACE(what);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, refusal);
        EXPECT_EQ(shownBoxes.size(), expectedBoxes);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 1), QStringLiteral("佐藤商店"));
        const int row = rowOf(QStringLiteral("佐藤商店"));
        ASSERT_GE(row, 0);
        EXPECT_NE(box->GetRowDataRec(row)->Data_Status, nvdbHason);
        EXPECT_NE(box->cxGridView1->intValue(row, dscol::Status), 1);
        messages.clear();
        shownBoxes.clear();
        watch.reset();
    };

    {
        // The hold lasts for this block; the destructor lets go of the file before the next stage.
        nvtest::HeldDatabase other(file);
        focus(rowOf(QStringLiteral("佐藤商店")));
        answerListBox(true);
        EXPECT_TRUE(box->DataDelete(true));
        refused("held before the delete", 0);
        EXPECT_EQ(validations, 0);
    }

    // The program comes on the data set while the agreement box is open.
    DataBaseValidateProc = [](const QString&, const QString&, int32_t, QVariant& r) { r = 1; };
    std::unique_ptr<nvtest::HeldDatabase> late;
    // The file is taken after the first check and before OK, so only a second check after the box
    // can notice it. That is why one box is expected here and none before.
    onModal<TMessageBox>([&](TMessageBox* b) {
        shownBoxes << b->MainCaption;
        late = std::make_unique<nvtest::HeldDatabase>(file);
        b->AgreeBox()->setChecked(true);
        b->OKButton()->Click();
    });
    focus(rowOf(QStringLiteral("佐藤商店")));
    EXPECT_TRUE(box->DataDelete(true));
    refused("held while the agreement box was open", 1);
    late.reset();

    // A distributed child held by the program keeps its consolidated parent.
    focus(rowOf(QStringLiteral("合算本社")));
    // Yes to the question of F3, which creates child 001 inside the parent's folder.
    messages.answer(mrYes);
    press(fkF3);
    const QString child = QDir(folder(2)).filePath(QStringLiteral("001"));
    ASSERT_TRUE(QFile::exists(QDir(child).filePath(DataFileName)));
    messages.clear();
    {
        // Only the child's file is held and the parent's is free. The parent's folder contains the
        // child, so the delete has to look at each data set below it.
        nvtest::HeldDatabase other(QDir(child).filePath(DataFileName));
        focus(rowOf(QStringLiteral("合算本社")));
        answerListBox(true);
        EXPECT_TRUE(box->DataDelete(true));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, refusal);
        EXPECT_TRUE(shownBoxes.isEmpty());
        EXPECT_TRUE(QFile::exists(QDir(child).filePath(DataFileName)));
        EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 2), QStringLiteral("合算本社"));
        watch.reset();
    }

    // Nobody on it any more: the delete runs.
    messages.clear();
    // The same row that was refused twice, now with nothing holding it: nothing of the earlier
    // refusals may linger.
    focus(rowOf(QStringLiteral("佐藤商店")));
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_EQ(shownBoxes.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_EQ(messages.count(), 0);
}

// A data set shut down with no hold of this program behind it (by hand, a
// copy of a shut file) is not refused as one in use: the delete asks whether
// it is brought back to normal use. No leaves it shut and deletes nothing;
// Yes brings it online and the delete goes on to its agreement box.
TEST_F(SelectionMaint, ADataSetShutDownWithoutAHoldIsOfferedBackBeforeItsDelete)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    const QString file = QDir(folder(1)).filePath(DataFileName);
    platform::ServiceConnection conn;
    // Shuts the file down from outside the dialog, so the program has no record of a process of
    // its own that did it.
    platform::ShutdownDatabaseFull(conn, file);
    const QString question = QStringLiteral(
        "このデータは停止（シャットダウン）された状態のままになっています。\r"
        "処理が途中で終了したか、手作業で停止された可能性があります。このプログラムによるデータの再構築などの処理は、現在行われていません。\r"
        "他のツールでデータを処理している場合は［いいえ］を押して、その処理が終わるまでお待ち下さい。\r"
        "データの停止を解除して、通常どおり使用できる状態に戻しますか？");
    open();
    focus(rowOf(QStringLiteral("佐藤商店")));
    messages.clear();
    messages.answer(mrNo);
    // Stays unused after No. The empty shownBoxes shows that the question comes before the
    // agreement box and ends the delete there.
    answerListBox(true);
    EXPECT_TRUE(box->DataDelete(true));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, question);
    EXPECT_TRUE(shownBoxes.isEmpty());
    EXPECT_TRUE(QFile::exists(file));
    // Opening fails on a database that is shut down, so the exception proves that No has not
    // brought it online.
    EXPECT_THROW(nvtest::HeldDatabase other(file), std::runtime_error) << "left shut down";
    watch.reset();

    messages.clear();
    messages.answer(mrYes);
    answerListBox(true);
    focus(rowOf(QStringLiteral("佐藤商店")));
    EXPECT_TRUE(box->DataDelete(true));
    // One question and one box: after Yes the same call goes on, without the user having to start
    // the delete again.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, question);
    EXPECT_EQ(shownBoxes.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 1), QString());
}

TEST_F(SelectionMaint, AFolderThatCannotBeDeletedKeepsItsCatalogueRow)
{
    // The guarded file operations never remove the home folder itself.
    const QString home = QDir::homePath();
    add(1, QStringLiteral("佐藤商店"), home);
    open();
    focus(0);
    answerListBox(true);
    // False, because the deletion was agreed to and tried and then failed, unlike a refusal, which
    // returns true.
    EXPECT_FALSE(box->DataDelete(true));
    EXPECT_EQ(shownBoxes.size(), 1);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データフォルダの削除に失敗しました。")));
    // The row may be emptied only once the folder is gone; the other way round, the data would be
    // left on disk with no entry leading to it.
    EXPECT_EQ(cell(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), 1), QStringLiteral("佐藤商店"));
    EXPECT_EQ(rowOf(QStringLiteral("佐藤商店")), 0);
    EXPECT_TRUE(QFile::exists(QDir(home).filePath(DataFileName)));
}

TEST_F(SelectionMaint, DistributedChildrenAreAddedAndDeletedWithTheParentsCount)
{
    add(1, QStringLiteral("合算本社"), folder(1), 1);
    open();
    focus(rowOf(QStringLiteral("合算本社")));
    ASSERT_EQ(key(fkF3), QStringLiteral("F3:分散追加"));

    // No is answered first, to show that the folder is not made before the question.
    messages.answer(mrNo);
    press(fkF3);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder(1)).filePath(QStringLiteral("001"))));

    messages.answer(mrYes);
    press(fkF3);
    const QString child = QDir(folder(1)).filePath(QStringLiteral("001"));
    EXPECT_TRUE(QFile::exists(QDir(child).filePath(DataFileName)));
    // A child is kept in three places that must agree: its own catalogue table, the count in the
    // list record and the count inside the parent's database.
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), 1);
    EXPECT_EQ(box->FDataList[0].ChildDataCnt, 1);
    ASSERT_EQ(box->cxGridView1->rowCount(), 2);
    // 10 in this column marks a child row, where the parent has 1. The child stands directly below
    // its parent.
    EXPECT_EQ(box->cxGridView1->intValue(1, dscol::Gassan), 10);
    // Reads the count from the parent's own file over a separate connection. It is closed again
    // each time, because an open connection would make the next delete find the data set in use.
    auto parentCount = [this] {
        TIBDatabase db;
        db.DatabaseName = QDir(folder(1)).filePath(DataFileName);
        db.Params = TDM::fnConnectParams();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ数'"));
        q.ExecQuery();
        const QString v = q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        db.Close();
        return v;
    };
    EXPECT_EQ(parentCount(), QStringLiteral("1"));

    // The child goes with its folder; the parent counts one child less.
    focus(1);
    ASSERT_EQ(key(fkF5), QStringLiteral("F5:ﾃﾞｰﾀ削除"));
    answerListBox(true);
    press(fkF5);
    EXPECT_FALSE(QFileInfo::exists(child));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), 0);
    EXPECT_EQ(parentCount(), QStringLiteral("0"));
    EXPECT_EQ(box->cxGridView1->rowCount(), 1);

    // An entry holds at most 99 children.
    messages.clear();
    // Set in the record only, which reaches the limit without making 99 folders. The message must
    // come before the question, as no answer is prepared.
    box->FDataList[0].ChildDataCnt = 99;
    focus(0);
    press(fkF3);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("これ以上の分散データの追加は行えません。(最大99件)"));
    EXPECT_FALSE(QFileInfo::exists(child));
}

TEST_F(SelectionMaint, UnassigningASharedRowRemovesTheLocalCopyAndFreesTheShare)
{
    const QString share = office.filePath(QStringLiteral("share/sv0001"));
    QDir().mkpath(share);
    TDataInfomation info;
    // The share is marked as taken to match the KYOYULOCK of the row below, as after a normal
    // take.
    ASSERT_EQ(info.SetKyouyuState(share, nvksExec), 1);
    add(1, AkiRyouiki, share, 0, 0, 1, 1);
    TDataListRec r;
    r.Rec = 1;
    r.NetDrive = 1;
    r.DataPath = share;
    const QString local = fnDataListLocalPath(r);
    QDir().mkpath(local);
    // A file in the working folder shows that the folder goes with its contents and not only when
    // empty.
    QFile keep(QDir(local).filePath(QStringLiteral("work.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    open();
    focus(0);
    ASSERT_EQ(key(fkF4), QStringLiteral("F4:割当解除"));

    answerListBox(false);
    press(fkF4);
    ASSERT_EQ(shownBoxes.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(local));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT NETDRIVE FROM DATALIST WHERE REC=1")), 1);

    // The local working copy open in another program is not removed.
    makeDataSet(local, QStringLiteral("佐藤商店"));
    {
        nvtest::HeldDatabase other(QDir(local).filePath(DataFileName));
        messages.clear();
        shownBoxes.clear();
        answerListBox(true);
        press(fkF4);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text,
                  QStringLiteral("このデータは他のオペレータが使用中のため共有データの割当解除は行えません。"
                                 "\r他のユーザーまたは他のプログラムがこのデータを開いています。"
                                 "データを閉じてから、もう一度行って下さい。"));
        EXPECT_TRUE(QFileInfo::exists(QDir(local).filePath(DataFileName)));
        EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT NETDRIVE FROM DATALIST WHERE REC=1")), 1);
        // The refusal has to come before the first step. If the share were freed and the local
        // copy kept, another machine could take it while work here is still open.
        EXPECT_EQ(info.GetKyouyuState(share), nvksExec);
        // The box never came, so its answer is still armed and would otherwise compete with the
        // next one.
        watch.reset();
    }

    messages.clear();
    answerListBox(true);
    press(fkF4);
    EXPECT_FALSE(QFileInfo::exists(local));
    // The row stays as an ordinary local area: share flag 0 and the local path in place of the
    // share. The share is marked free, but its folder is left alone.
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT NETDRIVE FROM DATALIST WHERE REC=1")), 0);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=1")), local);
    EXPECT_EQ(info.GetKyouyuState(share), nvksNone);
    EXPECT_TRUE(QFileInfo::exists(share));
}

TEST_F(SelectionMaint, AreasAreAddedOnClientServerUnderANewFolderName)
{
    AppType = nvatCS;
    const QString place = office.filePath(QStringLiteral("place"));
    // A folder on disk with no catalogue row, so that the disk check can be told from the
    // catalogue check below.
    QDir().mkpath(place + QStringLiteral("/ondisk"));
    qputenv("NV_UDR_DATA_ROOT", office.path().toUtf8());
    add(1, QString(), QDir(place).filePath(QStringLiteral("0001")));
    add(2, QString(), QDir(place).filePath(QStringLiteral("0002")));
    open();
    box->FDataPlacePath = place;
    focus(0);
    ASSERT_EQ(key(fkF4), QStringLiteral("F4:領域追加"));

    QString offered;
    // Answers the prompt with the given name and keeps the name it proposed. The answer is armed
    // first, because press() returns only when the prompt has closed.
    auto enter = [&](const QString& name) {
        onModal<TInputDlgBox>([&offered, name](TInputDlgBox* d) {
            offered = d->txtInput()->text();
            d->txtInput()->setText(name);
            d->btnOK()->Click();
        });
        press(fkF4);
        watch.reset();
    };
    enter(QStringLiteral("0003"));
    // Folders 0001 and 0002 are in the list, so the next free number is proposed.
    EXPECT_EQ(offered, QStringLiteral("0003"));
    const QString added = QDir(place).filePath(QStringLiteral("0003"));
    // The new row takes the next number after 2 and the cursor moves onto it, so the operator can
    // go on with it at once.
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT REC FROM DATALIST WHERE PASNAME=:P"), {{QStringLiteral("P"), added}}), 3);
    EXPECT_EQ(box->cxGridView1->rowCount(), 3);
    EXPECT_EQ(box->GetRowDataRec(box->FocusedRow())->DataPath, added);

    // A name the catalogue or the disk already has changes nothing.
    messages.clear();
    enter(QStringLiteral("0003"));
    EXPECT_EQ(messages.last().Text, QStringLiteral("\"%1\"は既にデータリスト上に作成されています。").arg(added));
    enter(QStringLiteral("ondisk"));
    EXPECT_EQ(messages.last().Text,
              QStringLiteral("\"%1\"に会計データが作成されています。").arg(QDir(place).filePath(QStringLiteral("ondisk"))));
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST")), 3);

    // The list holds at most 2000 entries.
    box->FDataList.resize(2000);
    messages.clear();
    press(fkF4);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("これ以上の領域追加は行えません。(最大2000件)"));
    qunsetenv("NV_UDR_DATA_ROOT");
}

// Client/server: the database is dropped on the server, its folder removed
// through the server's file routines and an added area's row deleted; a data
// set another client has open is refused.
TEST(SelectionMaintServer, DeleteDropsTheDatabaseOnTheServerAndRefusesOneInUse)
{
    testsupport::FbServer server;
    {
        TempDatabase built(platform::DbKind::System);
        // Closed before the copy so that the file is complete when the server finds it in its data
        // folder under the system database's name.
        built.Disconnect();
        ASSERT_TRUE(QFile::copy(built.Path(), server.dataDir() + QStringLiteral("/fmaccdef2.fdb")));
    }
    MessageRecorder messages;
    AppKind = 0;
    cmdtest::serverOperator(server);
    SystemDef.OPCODE = 10010;
    SystemDef.DataSeigenNasi = 1;
    DataFileName = QStringLiteral("fmacc2.fdb");
    const QString area = server.dataDir() + QStringLiteral("/DATA/0121");
    makeDataSet(area, QStringLiteral("本店"));
    {
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        // Runs one statement in a transaction of its own and gives the first field, or an empty
        // text if there is no row or no field. The path is bound only when given, since the
        // counting query has no parameter P.
        auto exec = [&dm](const QString& sql, const QString& path) {
            TIBTransaction tr(&dm.IBDatabaseDEF);
            tr.StartTransaction();
            TIBSQL q(&dm.IBDatabaseDEF, &tr);
            q.SQL.SetText(sql);
            if (!path.isEmpty())
                q.ParamByName(QStringLiteral("P")).SetAsString(path);
            q.ExecQuery();
            const QString v = q.Eof() || q.FieldCount() == 0 ? QString() : q.Fields(0).AsString();
            q.Close();
            tr.Commit();
            return v;
        };
        exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NENDO,VER_MAJOR,VER_TEXT) "
                            "VALUES(121,1,:P,'本店','本店',1,17,'17.0')"),
             area);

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
        ASSERT_EQ(box.FuncButtons[fkF5]->text(), QStringLiteral("F5:ﾃﾞｰﾀ削除"));

        // Another client has the data set open.
        {
            // A second connection through the server, as another client would have. It stays open
            // just for this one attempt.
            TIBDatabase other;
            other.DatabaseName = server.remoteName(QStringLiteral("DATA/0121/fmacc2.fdb"));
            other.Params = server.params();
            other.Open();
            // Nothing answers dialogs yet, so the refusal must come before the agreement box,
            // which would otherwise wait for input without end.
            EXPECT_TRUE(box.DataDelete(true));
            other.Close();
        }
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"
                                                       "\r他のユーザーまたは他のプログラムがこのデータを開いています。"
                                                       "データを閉じてから、もう一度行って下さい。"));
        EXPECT_TRUE(QFile::exists(area + QStringLiteral("/fmacc2.fdb")));

        // The fixture's helpers do not exist in a plain TEST, so the box is answered by hand in
        // the same way: stop the timer, agree, press OK.
        QTimer agree;
        agree.setInterval(5);
        QObject::connect(&agree, &QTimer::timeout, [&agree] {
            if (auto* b = qobject_cast<TMessageBox*>(QApplication::activeModalWidget())) {
                agree.stop();
                b->AgreeBox()->setChecked(true);
                b->OKButton()->Click();
            }
        });
        agree.start();
        messages.clear();
        EXPECT_TRUE(box.DataDelete(true));
        EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_FALSE(QFileInfo::exists(area));
        // Row 121 disappears altogether, whereas row 1 in the stand-alone test is only emptied;
        // the grid loses its line with it.
        EXPECT_EQ(exec(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=121"), QString()), QStringLiteral("0"));
        EXPECT_EQ(box.cxGridView1->rowCount(), 0);
        box.close();
    }
    // No TearDown runs for this test, so the settings, the port and the installation type are put
    // back here for the tests that follow.
    SystemDef = TSystemDef{};
    FbPort = 3051;
    AppType = nvatSA;
}

TEST_F(SelectionMaint, ADeleteThatFailsInsideSaysSoOnceAndInJapanese)
{
    add(1, QStringLiteral("佐藤商店"), folder(1));
    open();
    focus(0);
    answerListBox(true);
    dm.reset();  // the deletion step fails with an internal error
    // Counted from here, so that exactly one message must come from the failing delete itself.
    const int before = messages.count();
    EXPECT_FALSE(box->DataDelete(true));
    ASSERT_EQ(messages.count(), before + 1);
    const QString shown = messages.last().Text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("データの削除に失敗しました。"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("データリストの行は残します。")));
    // The internal error names the missing data module in English; the user gets only the Japanese
    // text, which also says that the row stays.
    EXPECT_FALSE(shown.contains(QStringLiteral("data module"))) << shown.toStdString();
    EXPECT_EQ(rowOf(QStringLiteral("佐藤商店")), 0);
    EXPECT_TRUE(QFile::exists(QDir(folder(1)).filePath(DataFileName)));
}

// "更新": asked first, then a progress window with a cancel button that shows
// every fifth row; cancelled, the rows after the one being refreshed stay as
// they were. The data files of these rows are gone, so each refreshed row
// becomes an empty area.
TEST_F(SelectionMaint, ListUpdateShowsItsProgressAndStopsWhereItIsCancelled)
{
    // Inserted directly and not with add(), so there is no folder or file behind the names.
    for (int rec = 1; rec <= 12; ++rec)
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), rec},
                                                {QStringLiteral("GROUPID"), 1},
                                                {QStringLiteral("PASNAME"), folder(rec)},
                                                {QStringLiteral("ENTTEXT"), QStringLiteral("商店%1").arg(rec)},
                                                {QStringLiteral("SHOUGOU"), QStringLiteral("商店%1").arg(rec)},
                                                {QStringLiteral("NENDO"), 1}});
    open();
    QStringList texts;
    QString caption;
    bool cancelShown = false;
    // Watches the progress window from a timer with interval 0, which fires on each pass of the
    // event loop while the update runs. A text is kept only when it changes. cancelRow names the
    // row at which to cancel, 0 for not at all; it is captured by value because poll() returns
    // before the timer fires.
    auto poll = [&](int cancelRow) {
        watch = std::make_unique<QObject>();
        auto* t = new QTimer(watch.get());
        t->setInterval(0);
        QObject::connect(t, &QTimer::timeout, t, [&, cancelRow] {
            TxAnimeProgressDialog* p = box->FListProgress;
            // The pointer is null before the window opens and again after the update, so those
            // ticks do nothing.
            if (!p)
                return;
            caption = p->Caption();
            cancelShown = p->CancelBtnShow() && p->CancelButton() && p->CancelButton()->isVisible();
            if (texts.isEmpty() || texts.last() != p->InfoLabel())
                texts << p->InfoLabel();
            if (cancelRow > 0 && p->InfoLabel() == QStringLiteral("データリスト（%1行目）の更新中…").arg(cancelRow))
                p->CancelButton()->click();
        });
        t->start();
    };
    auto names = [this] {
        QStringList out;
        for (int rec = 1; rec <= 12; ++rec)
            out << sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), {{QStringLiteral("R"), rec}});
        return out;
    };

    // Declined: nothing is refreshed.
    messages.answer(mrNo);
    box->btnListUpdateClick();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データリストの更新を行います。\rよろしいですか？"));
    // A refreshed row would have lost its name, as its files do not exist; no empty name means
    // that no row was touched.
    EXPECT_EQ(names().count(QString()), 0);

    // Cancelled while the fifth row is refreshed: the first five rows only.
    messages.answer(mrYes);
    poll(5);
    box->btnListUpdateClick();
    watch.reset();
    EXPECT_EQ(caption, QStringLiteral("更新中"));
    EXPECT_TRUE(cancelShown);
    // Rows 1 to 4 run under the opening text, and the text changes first at row 5. Nothing after
    // it appears, since the update stops there.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("データリストの更新中…"), QStringLiteral("データリスト（5行目）の更新中…")}));
    QStringList expected;
    for (int rec = 1; rec <= 12; ++rec)
        expected << (rec <= 5 ? QString() : QStringLiteral("商店%1").arg(rec));
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(box->FListProgress, nullptr);
    // Grid position 6 is REC 7, the second row after the stop; it is unchanged on screen too.
    EXPECT_EQ(box->cxGridView1->textValue(6, dscol::Name), QStringLiteral("商店7"));

    // Not cancelled: every row, the text every fifth row.
    texts.clear();
    messages.answer(mrYes);
    poll(0);
    box->btnListUpdateClick();
    watch.reset();
    // With 12 rows the text changes at 5 and 10. Rows 11 and 12 are refreshed under the last one.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("データリストの更新中…"), QStringLiteral("データリスト（5行目）の更新中…"),
                                  QStringLiteral("データリスト（10行目）の更新中…")}));
    EXPECT_EQ(names(), QStringList(12, QString()));
    // Three runs, three questions: neither the cancel nor the completed update adds a message.
    EXPECT_EQ(messages.count(), 3);
}

// Client/server: the list update first closes the gaps among the added
// areas (121, 125, 130 become 121, 122, 123) and loads the list again, then
// refreshes every row: a data set that is there keeps its name and code, an
// area whose data set is gone becomes empty.
// On a data server, a distributed child whose data set is gone from the
// server leaves its parent's list at a refresh of its row, as on a
// stand-alone computer: no blank row is left to stand for the parent's folder,
// and redisplaying the parent adds none.
TEST_F(SelectionMaint, OnClientServerARefreshDropsAChildWhoseDataSetIsGone)
{
    add(1, QStringLiteral("合算本社"), folder(1), 1);
    open();
    focus(rowOf(QStringLiteral("合算本社")));
    // The child is made while the installation is still stand-alone. The dialog is then closed and
    // opened again, so that it loads the same rows as a client/server one.
    messages.answer(mrYes);
    press(fkF3);
    const QString child = QDir(folder(1)).filePath(QStringLiteral("001"));
    ASSERT_TRUE(QFile::exists(QDir(child).filePath(DataFileName)));
    box.reset();

    AppType = nvatCS;
    qputenv("NV_UDR_DATA_ROOT", office.path().toUtf8());
    open();
    ASSERT_EQ(box->cxGridView1->rowCount(), 2);
    ASSERT_EQ(box->cxGridView1->intValue(1, dscol::Gassan), 10);
    // Only the database file goes. The child's folder and its catalogue row remain, so the refresh
    // has to notice the loss by itself.
    ASSERT_TRUE(QFile::remove(QDir(child).filePath(DataFileName)));
    box->DataListRefresh(1);
    // The parent's count in memory must fall together with the grid row, or a later redisplay
    // would make room for a child that no longer exists.
    EXPECT_EQ(box->FDataList[0].ChildDataCnt, 0);
    ASSERT_EQ(box->cxGridView1->rowCount(), 1);
    EXPECT_EQ(box->cxGridView1->textValue(0, dscol::Name), QStringLiteral("合算本社"));
    // Refreshing the parent rebuilds its part of the list, where the lost child could come back as
    // an empty line.
    box->DataListRefresh(0);
    EXPECT_EQ(box->cxGridView1->rowCount(), 1);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")), QStringLiteral("合算本社"));
    qunsetenv("NV_UDR_DATA_ROOT");
}

TEST_F(SelectionMaint, ListUpdateOnClientServerRenumbersTheAddedAreasThenRefreshes)
{
    AppType = nvatCS;
    qputenv("NV_UDR_DATA_ROOT", office.path().toUtf8());
    add(1, QStringLiteral("佐藤商店"), folder(1));
    add(121, QStringLiteral("田中商店"), folder(121));
    add(125, QStringLiteral("鈴木商店"), folder(125));
    // The data sets hold the codes the catalogue shows.
    for (int rec : {1, 121, 125})
        cmdtest::exec(QDir(folder(rec)).filePath(DataFileName),
                      QStringLiteral("UPDATE ACCDEF1 SET SCODE1='C%1' WHERE REC=1").arg(rec));
    // The last area has a name and a code in the catalogue but nothing on disk, so it shows
    // renumbering and emptying on one row.
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 130},
                                            {QStringLiteral("GROUPID"), 1},
                                            {QStringLiteral("PASNAME"), folder(130)},
                                            {QStringLiteral("ENTTEXT"), QStringLiteral("消えた商店")},
                                            {QStringLiteral("DATACODE"), QStringLiteral("C130")},
                                            {QStringLiteral("NENDO"), 1}});
    open();
    ASSERT_EQ(box->cxGridView1->rowCount(), 4);
    messages.answer(mrYes);
    box->btnListUpdateClick();
    // The question is the only message; neither the renumbering nor the missing data set is
    // reported.
    EXPECT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
    // One line per row with number, name and code. Trimming leaves the bare number for an empty
    // area, so REC 130 is expected as "123".
    auto catalogue = [this] {
        QStringList rows;
        TIBSQL q(&sys.Database(), &sys.Transaction());
        sys.Transaction().StartTransaction();
        q.SQL.SetText(QStringLiteral("SELECT REC, ENTTEXT, DATACODE FROM DATALIST WHERE GROUPID=1 ORDER BY REC"));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            rows << QStringLiteral("%1 %2 %3").arg(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()).trimmed();
        q.Close();
        sys.Transaction().Commit();
        return rows;
    };
    // 125 has moved to 122 but keeps code C125, which shows that the refresh read the data set
    // belonging to the row and not one picked by its new number. Row 1 is not renumbered.
    EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("1 佐藤商店 C1"), QStringLiteral("121 田中商店 C121"),
                                        QStringLiteral("122 鈴木商店 C125"), QStringLiteral("123")}));
    // The grid must show the new numbers as well. With the old ones, the next command on a row
    // would address a REC that has moved.
    QStringList shown;
    for (int r = 0; r < box->cxGridView1->rowCount(); ++r)
        shown << QStringLiteral("%1 %2").arg(box->cxGridView1->intValue(r, dscol::Rec)).arg(box->cxGridView1->textValue(r, dscol::Name)).trimmed();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1 佐藤商店"), QStringLiteral("121 田中商店"), QStringLiteral("122 鈴木商店"),
                                  QStringLiteral("123")}));
    qunsetenv("NV_UDR_DATA_ROOT");
}
