// The details dialog over real information files, and the rebuild of real
// data sets: in place, of a share's copy, a failing one, and the row lock of
// a client/server catalogue.

#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5DataCommands.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/os/PrivateFiles.h"

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "common/uAccDbLink.h"
#include "common/uAccFunction2.h"
#include "database/DataModule.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBSQL.h"
#include "platform/db/IBServices.h"
#include "TempDatabase.h"
#include "ui/xBackgroundWork.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "WaitUntil.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

QByteArray digest(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

class Details : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.OPCODE = 10007;
        SystemDef.GROUPID = 1;
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    void TearDown() override
    {
        dm.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
    QString makeDataSet(const QString& folder)
    {
        TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='高橋医院', NENDO=12, DATATYPE=2, CODETYPE=3, "
                               "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"));
        for (int i = 0; i < 20; ++i)
            ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("%1").arg(2000 + i)},
                                                    {QStringLiteral("KNAME"), QStringLiteral("科目%1").arg(i)}});
        ds.Disconnect();
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(DataFileName);
        QFile::copy(ds.Path(), file);
        return file;
    }
    // A data-set file no engine reads as a database; empty when not written.
    QString makeDamagedDataSet(const QString& folder)
    {
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(DataFileName);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(64 * 1024, 'z')) != 64 * 1024)
            return QString();
        return file;
    }
    QString accounts(const QString& file)
    {
        TIBDatabase db;
        db.DatabaseName = file;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        TIBTransaction tr;
        tr.SetDefaultDatabase(&db);
        db.Open();
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT LIST(KCODE || KNAME, ',') FROM (SELECT KCODE, KNAME FROM KAMOKUMST ORDER BY KCODE)"));
        q.ExecQuery();
        const QString out = q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        db.Close();
        return out;
    }
    QStringList leftovers(const QString& folder)
    {
        QStringList out;
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (f.endsWith(QStringLiteral(".fd_")) || f.endsWith(QStringLiteral(".fb_")) || f.contains(QStringLiteral(".nv")) ||
                f.endsWith(QStringLiteral(".restoring")))
                out << f;
        return out;
    }
    void writeInfo(const QString& folder, TNvDataStatus status, const QString& version, int opcode)
    {
        QDir().mkpath(folder);
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.Shougou = QStringLiteral("高橋医院");
        rec.DataKbn = 2;
        rec.CodeKbn = 3;
        rec.Nendo = 12;
        rec.Kishu = QStringLiteral("2024/01/01");
        rec.Kimatu = QStringLiteral("2024/12/31");
        rec.Siwake = 321;
        const QStringList v = version.split(QLatin1Char('.'));
        rec.VerMajor = v[0].toInt();
        rec.VerMinor = v[1].toInt();
        rec.VerRevision = v[2].toInt();
        info.WriteIniFile(folder, QString(), rec);
        const int32_t keep = SystemDef.OPCODE;
        SystemDef.OPCODE = opcode;
        info.WriteIniFileDataStatus(folder, status);
        SystemDef.OPCODE = keep;
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
};

} // namespace

TEST_F(Details, RebuildInPlaceAndOfAShareCopyKeepTheData)
{
    for (int proc : {0, 1}) {
        const QString folder = root.filePath(QStringLiteral("DATA/000%1").arg(proc + 1));
        const QString file = makeDataSet(folder);
        const QString before = accounts(file);
        TSaikotikuArgs a;
        a.ProcType = proc;
        a.Folder = folder;
        ASSERT_TRUE(fnDataSaikotiku(a)) << proc << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(accounts(file), before);
        EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(',').toStdString();
        EXPECT_TRUE(QDir(SystemDef.APPTEMP).entryList(QDir::Files).isEmpty()) << proc;
    }
}

TEST_F(Details, AFailedRebuildLeavesTheDatabaseAsItWas)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0003"));
    const QString file = makeDamagedDataSet(folder);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray before = digest(file);
    TSaikotikuArgs a;
    a.Folder = folder;
    EXPECT_FALSE(fnDataSaikotiku(a));
    EXPECT_EQ(digest(file), before);
    EXPECT_TRUE(leftovers(folder).isEmpty());
    ASSERT_GE(messages.count(), 1);
    // The user reads Japanese, never an empty box, an engine's English or an
    // unfilled placeholder; the reason is in the log.
    for (int i = 0; i < messages.count(); ++i) {
        const QString t = messages.messages()[static_cast<size_t>(i)].Text;
        EXPECT_FALSE(t.trimmed().isEmpty()) << i;
        EXPECT_FALSE(t.contains(QStringLiteral("<string>"))) << t.toStdString();
        EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << t.toStdString();
    }
    // The failure names its cause after the rebuild's words.
    const QString failed = QStringLiteral("データ再構築の処理に失敗しました。\r");
    EXPECT_TRUE(messages.last().Text.startsWith(failed)) << messages.last().Text.toStdString();
    EXPECT_GT(messages.last().Text.size(), failed.size()) << "no cause named";
    // Nothing to copy: the rebuild stops before touching anything.
    TSaikotikuArgs missing;
    missing.Folder = root.filePath(QStringLiteral("DATA/0004"));
    EXPECT_FALSE(fnDataSaikotiku(missing));
    EXPECT_EQ(messages.last().Text, QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"));
}

// A rebuild's failure is logged with the data set that was rebuilt, not with
// the data set the program had open before.
TEST_F(Details, AFailedRebuildIsLoggedWithTheRebuiltDataSet)
{
    QTemporaryDir logs;
    SystemDef.LOG = logs.path();
    const QString opened = makeDataSet(root.filePath(QStringLiteral("DATA/0011")));
    dm->IBDatabaseDAT.DatabaseName = opened;
    dm->IBDatabaseDAT.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    dm->IBDatabaseDAT.Open();
    const QString folder = root.filePath(QStringLiteral("DATA/0012"));
    const QString damaged = makeDamagedDataSet(folder);
    ASSERT_FALSE(damaged.isEmpty());
    TSaikotikuArgs a;
    a.Folder = folder;
    EXPECT_FALSE(fnDataSaikotiku(a));
    dm->IBDatabaseDAT.Close();
    QFile log(logs.filePath(QStringLiteral("ErrFbAccess.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(",DBName=") + damaged + QStringLiteral(","))) << text.toStdString();
    EXPECT_FALSE(text.contains(opened)) << text.toStdString();
}

// The rebuild runs off the interface thread: its progress window is shown
// and the interface keeps handling events meanwhile.
TEST_F(Details, TheRebuildRunsUnderItsProgressWindow)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0005"));
    makeDataSet(folder);
    QString caption, line;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("xProgressForm") && w->isVisible()) {
                caption = w->windowTitle();
                for (QLabel* l : w->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        line = l->text();
            }
    });
    probe.start(5);
    TSaikotikuArgs a;
    a.Folder = folder;
    ASSERT_TRUE(fnDataSaikotiku(a)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(caption, QStringLiteral("再構築中"));
    EXPECT_EQ(line, QStringLiteral("再構築中、しばらくお待ちください…"));

    // Every step is under the window, the copy before the rebuild as well:
    // its failure is told while the window is up.
    bool windowUp = false;
    const TMessageHandler recorder = fnSetMessageHandler({});
    fnSetMessageHandler([&](const TMessageRequest& req) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("xProgressForm") && w->isVisible() && w->windowTitle() == QStringLiteral("再構築中"))
                windowUp = true;
        return recorder(req);
    });
    TSaikotikuArgs missing;
    missing.Folder = root.filePath(QStringLiteral("DATA/0006"));
    EXPECT_FALSE(fnDataSaikotiku(missing));
    fnSetMessageHandler(recorder);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"));
    EXPECT_TRUE(windowUp);
}

TEST_F(Details, RowLockHitsOnlyTheRowOfTheGroupAndPlace)
{
    AppType = nvatCS;
    TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
    dm->IBTransactionDEF.StartTransaction();
    q.SQL.Add(QStringLiteral("INSERT INTO DATALIST_EX(DATAPLACEREC,REC,GROUPID,PASNAME) VALUES(:P,3,:G,'x')"));
    for (int place : {1, 2})
        for (int group : {1, 2}) {
            q.ParamByName(QStringLiteral("P")).SetAsInteger(place);
            q.ParamByName(QStringLiteral("G")).SetAsInteger(group);
            q.ExecQuery();
        }
    dm->IBTransactionDEF.Commit();
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatCS;
    catalogue.SetDataPlaceRec(2);
    TDataListRec row;
    row.Rec = 3;
    fnSetDataLock(catalogue, row, true, TDataLockRoad::Restore);
    auto locks = [this] {
        TIBSQL r(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        r.SQL.Add(QStringLiteral("SELECT LIST(DATAPLACEREC || '/' || GROUPID || '=' || DATALOCK, ',') FROM "
                                 "(SELECT * FROM DATALIST_EX ORDER BY DATAPLACEREC, GROUPID)"));
        r.ExecQuery();
        const QString out = r.Fields(0).AsString();
        r.Close();
        dm->IBTransactionDEF.Commit();
        return out;
    };
    // The road's own lock: the operator's number with the road, negated.
    EXPECT_EQ(locks(), QStringLiteral("1/1=0,1/2=0,2/1=-10007,2/2=0"));
    fnSetDataLock(catalogue, row, false, TDataLockRoad::Restore);
    EXPECT_EQ(locks(), QStringLiteral("1/1=0,1/2=0,2/1=0,2/2=0"));
    // A row locked already (taken out) keeps its lock.
    row.DataLock = 5;
    fnSetDataLock(catalogue, row, true, TDataLockRoad::Restore);
    EXPECT_EQ(locks(), QStringLiteral("1/1=0,1/2=0,2/1=0,2/2=0"));

    // A lock the catalogue refuses to take is told, setting and clearing it.
    for (const char* ddl : {"CREATE EXCEPTION NV_NO_LOCK 'refused'",
                            "CREATE TRIGGER NV_NO_LOCK FOR DATALIST_EX BEFORE UPDATE AS BEGIN EXCEPTION NV_NO_LOCK; END"}) {
        TIBSQL d(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        d.SQL.Add(QString::fromUtf8(ddl));
        d.ExecQuery();
        dm->IBTransactionDEF.Commit();
    }
    row.DataLock = 0;
    messages.clear();
    fnSetDataLock(catalogue, row, true, TDataLockRoad::Restore);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtWarning);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データのロックを設定できませんでした。"))) << messages.last().Text.toStdString();
    fnSetDataLock(catalogue, row, false, TDataLockRoad::Restore);
    ASSERT_EQ(messages.count(), 2);
    // The lock left is told with the road's way out.
    EXPECT_EQ(messages.last().Text, QStringLiteral("データのロックを解除できませんでした。\rデータ選択画面で、")
                                        + fnRoadLockWayOut(fnRoadDataLock(TDataLockRoad::Restore, 7)));
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("［データの状態を回復する］"))) << messages.last().Text.toStdString();
    EXPECT_EQ(locks(), QStringLiteral("1/1=0,1/2=0,2/1=0,2/2=0"));
}

TEST_F(Details, DisplayRules)
{
    struct Case {
        TNvDataStatus status;
        const char* version;
        int opcode;
        bool unrestricted;
        const char* shougou;
        bool clearShown, okShown, readOnlyEnabled, listEditable;
        const char* rebuild;
    };
    const Case cases[] = {
        {nvdsNone, "17.0.0", 0, false, "高橋医院", false, true, true, true, "F7:再構築"},
        {nvdsNone, "11.9.9", 0, false, "高橋医院", false, true, false, true, "F7:再構築"},
        {nvdsNone, "17.0.0", 0, false, "", false, false, false, false, "F7:"},
        {nvdsExec, "17.0.0", 10007, false, "高橋医院", true, true, false, false, "F7:再構築"},
        {nvdsExec, "17.0.0", 10008, false, "高橋医院", false, true, true, true, "F7:再構築"},
        {nvdsExec, "17.0.0", 10008, true, "高橋医院", true, true, false, false, "F7:再構築"},
        {nvdsHason, "17.0.0", 10007, false, "高橋医院", false, false, false, false, "F7:再構築"},
    };
    // A row the catalogue marks damaged while its information file was not
    // marked: named damaged, no OK, the second caution of the rebuild.
    {
        const QString folder = root.filePath(QStringLiteral("DATA/0008"));
        writeInfo(folder, nvdsNone, QStringLiteral("17.0.0"), 0);
        TDataListRec row;
        row.Shougou = QStringLiteral("高橋医院");
        row.Data_Status = nvdbHason;
        TDataSyosaiInfoBox box;
        box.ManualFree = true;
        box.DataListRec = &row;
        box.DataPath = folder;
        box.SetPrepar(true);
        EXPECT_EQ(box.lblStatus()->text(), QStringLiteral("破損"));
        EXPECT_TRUE(box.btnOK()->isHidden());
        messages.answer(mrCancel);
        box.F7Click();
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("注意２）破損データの場合は")));
        // Every control the user reaches explains itself in the hint area.
        for (QWidget* w : std::initializer_list<QWidget*>{box.txtDataPath(), box.cboxStatusClear(), box.cboxDataUpdateLock(),
                                                          box.cboxDataReadOnly(), box.txtListName(), box.btnOK(), box.btnCancel()})
            EXPECT_TRUE(w->toolTip().contains(QLatin1Char('|'))) << w->objectName().toStdString();
        EXPECT_TRUE(box.txtDataPath()->toolTip().endsWith(QStringLiteral("\"です。")));
    }
    for (const Case& c : cases) {
        const QString folder = root.filePath(QStringLiteral("DATA/0009"));
        writeInfo(folder, c.status, QString::fromUtf8(c.version), c.opcode);
        TDataListRec row;
        row.Shougou = QString::fromUtf8(c.shougou);
        TDataSyosaiInfoBox box;
        box.ManualFree = true;
        box.DataListRec = &row;
        box.DataPath = folder;
        box.SeigenNasi = [&c] { return c.unrestricted; };
        box.SetPrepar(true);
        const std::string what = std::string(c.version) + " " + std::to_string(int(c.status)) + " " + std::to_string(c.opcode);
        EXPECT_EQ(box.StatusClearShown() && !box.cboxStatusClear()->isHidden(), c.clearShown) << what;
        EXPECT_EQ(!box.btnOK()->isHidden(), c.okShown) << what;
        EXPECT_EQ(box.cboxDataReadOnly()->isEnabled(), c.readOnlyEnabled) << what;
        EXPECT_EQ(!box.txtListName()->isReadOnly(), c.listEditable) << what;
        EXPECT_EQ(box.FuncCaption(7), QString::fromUtf8(c.rebuild)) << what;
        EXPECT_EQ(box.lblDataKbn()->text(), QStringLiteral("個人(クリニック)"));
        EXPECT_EQ(box.lblSiwakeKensu()->text(), QStringLiteral("321件"));
    }
}

// A consolidated parent left between the clear and the last child is named
// as such in its status, with the facility; once finished, its own status.
TEST_F(Details, AParentLeftMidConsolidationIsNamedInItsStatus)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0010"));
    const QString file = makeDataSet(folder);
    writeInfo(folder, nvdsNone, QStringLiteral("17.0.0"), 0);
    const auto exec = [&file](const QString& text) {
        TIBDatabase db;
        db.DatabaseName = file;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(text);
        q.ExecQuery();
        tr.Commit();
        db.Close();
    };
    const auto status = [&folder](QString* tip = nullptr) {
        TDataListRec row;
        row.Shougou = QStringLiteral("高橋医院");
        TDataSyosaiInfoBox box;
        box.ManualFree = true;
        box.DataListRec = &row;
        box.DataPath = folder;
        box.SetPrepar(true);
        if (tip)
            *tip = box.lblStatus()->toolTip();
        return box.lblStatus()->text();
    };
    const QString idle = status();
    EXPECT_NE(idle, QStringLiteral("合算処理中"));
    exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算処理中', '文字', 'S03')"));
    QString tip;
    EXPECT_EQ(status(&tip), QStringLiteral("合算処理中"));
    EXPECT_TRUE(tip.contains(QStringLiteral("施設[S03]の合算処理が完了していません。"))) << tip.toStdString();
    exec(QStringLiteral("DELETE FROM ACCREG WHERE ACODE='合算処理中'"));
    EXPECT_EQ(status(), idle);
}

TEST_F(Details, AnEmptyListNameAsksAndKeepsTheDialogOpen)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0010"));
    writeInfo(folder, nvdsNone, QStringLiteral("17.0.0"), 0);
    TDataListRec row;
    row.Shougou = QStringLiteral("高橋医院");
    TDataSyosaiInfoBox box;
    box.ManualFree = true;
    box.DataListRec = &row;
    box.DataPath = folder;
    box.ListName = QStringLiteral("高橋");
    box.Data_ReadOnly = 1;
    box.SetPrepar(true);
    EXPECT_TRUE(box.cboxDataReadOnly()->isChecked());
    QTimer::singleShot(0, &box, [&] {
        box.txtListName()->setText(QStringLiteral("　 "));
        messages.answer(mrCancel);
        box.btnOKClick();
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.txtListName()->text(), QStringLiteral("　 "));
        messages.answer(mrOk);
        box.btnOKClick();
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.txtListName()->text(), QStringLiteral("高橋医院"));
        box.cboxDataUpdateLock()->setChecked(true);
        box.btnOKClick();
    });
    EXPECT_EQ(box.exec(), mrOk);
    EXPECT_EQ(box.ListName, QStringLiteral("高橋医院"));
    EXPECT_EQ(box.Data_UpdateLock, 1);
    EXPECT_EQ(box.Data_ReadOnly, 1);
    EXPECT_FALSE(box.StatusClear);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？"));
}

// On a stand-alone office the rebuild of a data set another program holds
// is refused in words before any question (the rebuild could not start
// while the other program's engine keeps the file); once the other program
// is gone, the question comes.
TEST_F(Details, TheRebuildOfADataSetAnotherProgramHoldsIsRefusedBeforeItsQuestion)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0021"));
    const QString file = makeDataSet(folder);
    cmdtest::DetailsOfRow of(folder, QStringLiteral("高橋医院"));
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    {
        nvtest::HeldDatabase other(file);
        messages.clear();
        messages.answer(mrOk);
        details.F7Click();
        ASSERT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
        EXPECT_EQ(messages.last().Text, QStringLiteral("現在、他のプログラムがデータを使用中です。他のプログラムがデータを使用している間はデータの再構築は行えません。"
                                                       "\rデータを使用しているプログラムを終了してから、もう一度行って下さい。"));
        EXPECT_EQ(messages.last().DlgType, mtInformation);
        EXPECT_FALSE(details.SaikotikuZumi);
    }
    EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(',').toStdString();
    messages.clear();
    messages.answer(mrCancel);
    details.F7Click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データの再構築を行いますか？"))) << messages.last().Text.toStdString();
}

namespace {

const QString RebuildDone = QStringLiteral("データの再構築は適正に行われました。");
const QString RebuildRefused = QStringLiteral("現在、他のプログラムがデータを使用中です。他のプログラムがデータを使用している間はデータの再構築は行えません。"
                                              "\rデータを使用しているプログラムを終了してから、もう一度行って下さい。");

// The writer's rows (KCODE "W1" ...) in a data set: their count and highest number.
std::pair<int, int> writerRows(const QString& file)
{
    TIBDatabase db;
    db.DatabaseName = file;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    db.Open();
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT COUNT(*), MAX(CAST(SUBSTRING(KCODE FROM 2) AS INTEGER)) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"));
    q.ExecQuery();
    const std::pair<int, int> out{q.Fields(0).AsInteger(), q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInteger()};
    q.Close();
    tr.Commit();
    db.Close();
    return out;
}

} // namespace

// Another program comes now and then (attaches, commits a few rows, leaves,
// pauses) while rebuilds run one after another, in place and through the
// work folder: every row it committed is in the data set afterwards; a
// rebuild either completes or is refused in its own words with nothing
// replaced, and none leaves a work file or the data set held.
TEST_F(Details, EveryRowAnotherProgramCommitsWhileRebuildsRunIsKept)
{
    for (int proc : {0, 1}) {
        SCOPED_TRACE(proc);
        const QString folder = root.filePath(QStringLiteral("DATA/004%1").arg(proc));
        const QString file = makeDataSet(folder);
        writeInfo(folder, nvdsNone, QStringLiteral("17.0.0"), 0);
        cmdtest::DetailsOfRow of(folder, QStringLiteral("高橋医院"), proc);
        TDataSyosaiInfoBox& details = of.box;
        ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
        nvtest::HeldDatabase visitor(file, QString(), QString(), nvtest::HeldDatabase::Mode::Visit);
        int done = 0;
        int refused = 0;
        QElapsedTimer clock;
        clock.start();
        // F7 again and again, as a user would after a refusal, until a
        // rebuild went through (it takes seconds, the program visits every
        // few tenths of a second).
        for (int round = 0; done < 1 && clock.elapsed() < nvtest::kHangGuardMs; ++round) {
            messages.clear();
            messages.answer(mrOk);
            details.F7Click();
            const QString last = messages.count() ? messages.last().Text : QString();
            if (last == RebuildDone) {
                ++done;
                continue;
            }
            EXPECT_EQ(last, RebuildRefused) << "round " << round;
            ++refused;
            QThread::msleep(20);
        }
        visitor.release();
        const int committed = visitor.committed();
        ASSERT_GT(committed, 0);
        EXPECT_GE(done, 1) << refused << " refused";
        EXPECT_EQ(writerRows(file), std::make_pair(committed, committed)) << done << " rebuilt, " << refused << " refused";
        EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(',').toStdString();
        EXPECT_TRUE(QDir(SystemDef.APPTEMP).entryList(QDir::Files).isEmpty());
    }
}

// Someone who arrives while the rebuild's question is open (another program
// attaching, another run holding the data set) is named in the rebuild's own
// words after it, and nothing of the data set is touched.
TEST_F(Details, SomeoneArrivingDuringTheQuestionIsNamedInTheRebuildsWords)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0071"));
    const QString file = makeDataSet(folder);
    const QString before = accounts(file);
    cmdtest::DetailsOfRow of(folder, QStringLiteral("高橋医院"));
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    const struct {
        const char* who;
        std::function<std::shared_ptr<void>()> arrive;
    } arrivals[] = {
        {"another program attaches", [&] { return std::make_shared<nvtest::HeldDatabase>(file); }},
        {"another run holds it",
         [&] {
             auto hold = std::make_shared<platform::DatabaseHold>();
             EXPECT_EQ(hold->Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
             return hold;
         }},
    };
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.who);
        messages.clear();
        cmdtest::rebuildWithArrivalAtTheQuestion(details, a.arrive);
        ASSERT_EQ(messages.count(), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(messages.last().Text, RebuildRefused);
        EXPECT_FALSE(details.SaikotikuZumi);
        EXPECT_EQ(accounts(file), before);
        EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(',').toStdString();
        EXPECT_TRUE(QDir(SystemDef.APPTEMP).entryList(QDir::Files).isEmpty());
    }
}

// While a data set is held for a run that replaces its file, nobody attaches:
// another program's engine is refused, this program says in words that a run
// is at work (never the engine's error, never ending the program), and asks
// after users see it in use. Once released it opens again. A hold its run
// left when it was killed (its lock file unheld) is ended at the next open.
TEST_F(Details, AHeldDataSetKeepsEveryoneOutInWordsAndAnAbandonedHoldEnds)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0051"));
    const QString file = makeDataSet(folder);
    {
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
        EXPECT_THROW(nvtest::HeldDatabase other(file), std::runtime_error);
        platform::DatabaseHold second;
        EXPECT_EQ(second.Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::InUse);
        messages.clear();
        EXPECT_FALSE(dm->fnAccDatConnected(QString(), folder, false));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, QStringLiteral("現在、他のプログラムがこのデータの再構築などの処理を行っています。"
                                                       "\r処理が終わってから、もう一度行って下さい。"));
        EXPECT_FALSE(DBErrorAbort);
        EXPECT_TRUE(dm->AccDatInConnection(1, QString(), folder, false));
    }
    EXPECT_FALSE(QFile::exists(platform::DatabaseHold::LockFileOf(file)));
    EXPECT_EQ(accounts(file).isEmpty(), false);
    {
        // Someone on it: no hold, nothing changed.
        nvtest::HeldDatabase other(file);
        platform::DatabaseHold hold;
        EXPECT_EQ(hold.Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::InUse);
    }
    // A killed run's hold: the database stays shut, its lock file unheld.
    {
        platform::ServiceConnection conn;
        platform::ShutdownDatabaseFull(conn, file);
        QFile lock(platform::DatabaseHold::LockFileOf(file));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    messages.clear();
    EXPECT_TRUE(dm->fnAccDatConnected(QString(), folder, false)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(messages.count(), 0);
    dm->IBDatabaseDAT.Close();
    EXPECT_FALSE(QFile::exists(platform::DatabaseHold::LockFileOf(file)));
}

// A rebuild killed at any of its points (in place: after its safety copy
// beside the data set, while its rebuilt file waits beside it; through the
// work folder: between the copy of its rebuilt file beside the data set and
// the rename over it among them) leaves the data set whole: the state check
// that follows finds it there, online, with every row, and nothing of the
// run beside it (no safety copy, no scratch file, no lock file); the next
// rebuild completes.
TEST_F(Details, ARebuildKilledAtAnyPointLeavesTheDataSetWhole)
{
    if (nvtest::isCrashChild()) {
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("APPTEMP"));
        TSaikotikuArgs a;
        a.ProcType = nvtest::crashArg(QStringLiteral("PROC")).toInt();
        a.Folder = nvtest::crashArg(QStringLiteral("DIR"));
        EXPECT_TRUE(fnDataSaikotiku(a));
        return;
    }
    const QString pristine = makeDataSet(root.filePath(QStringLiteral("pristine")));
    const QString before = accounts(pristine);
    for (const int proc : {1, 0}) {
        SCOPED_TRACE(proc);
        const QString folder = root.filePath(QStringLiteral("DATA/006%1").arg(proc));
        const QString file = QDir(folder).filePath(DataFileName);
        const auto fresh = [&] {
            QDir(folder).removeRecursively();
            QDir(SystemDef.APPTEMP).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(pristine, file));
            writeInfo(folder, nvdsNone, QStringLiteral("17.0.0"), 0);
        };
        nvtest::CrashPlan plan;
        plan.args = {{QStringLiteral("DIR"), folder}, {QStringLiteral("APPTEMP"), SystemDef.APPTEMP},
                     {QStringLiteral("PROC"), QString::number(proc)}};
        fresh();
        const QStringList points =
            nvtest::crashPointsReached(plan).filter(QRegularExpression(QStringLiteral("^(rebuild|restore)\\.")));
        ASSERT_TRUE(points.contains(proc == 1 ? QStringLiteral("rebuild.before-place") : QStringLiteral("restore.before-place")))
            << points.join(',').toStdString();
        for (const QString& point : points) {
            SCOPED_TRACE(point.toStdString());
            fresh();
            plan.atPoint = point;
            const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
            ASSERT_TRUE(r.killed) << r.describe().toStdString();

            // The state check of the next look.
            messages.clear();
            TDataCommandCtl cmd;
            EXPECT_EQ(cmd.CheckDataStatus(folder, true, false), nvdsNone);
            EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
            EXPECT_TRUE(QFile::exists(file));
            EXPECT_EQ(leftovers(folder), QStringList());
            EXPECT_EQ(accounts(file), before);

            // The next rebuild (once: it starts from the same whole data set).
            if (point != points.last())
                continue;
            TSaikotikuArgs a;
            a.ProcType = proc;
            a.Folder = folder;
            EXPECT_TRUE(fnDataSaikotiku(a)) << (messages.count() ? messages.last().Text.toStdString() : "");
            EXPECT_EQ(accounts(file), before);
            EXPECT_EQ(leftovers(folder), QStringList());
        }
    }
}

// A rebuild of a data set marked damaged, killed once its rebuilt file has
// taken the data set's name (in place, and through the work folder), leaves
// the data set rebuilt: the state check that follows tells from the file in
// place that the rebuild got there and writes the state the rebuild would
// have (no longer damaged), without rebuilding it again (its creation stamp
// stays), nothing of the run is left, and the data set opens and takes a
// write. Killed after it noted its file but before the rename, the data set
// is its original file and stays marked damaged.
TEST_F(Details, ARebuildKilledOnceItsFileIsInPlaceIsSettledByTheNextLook)
{
    if (nvtest::isCrashChild()) {
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("APPTEMP"));
        TSaikotikuArgs a;
        a.ProcType = nvtest::crashArg(QStringLiteral("PROC")).toInt();
        a.Folder = nvtest::crashArg(QStringLiteral("DIR"));
        fnDataSaikotiku(a);
        ADD_FAILURE() << "the rebuild ran to its end";
        return;
    }
    const QString pristine = makeDataSet(root.filePath(QStringLiteral("pristine")));
    const QString before = accounts(pristine);
    const struct {
        int proc;
        const char* killedAt;
        bool placed;
    } cases[] = {
        {0, "restore.placed", true},
        {0, "restore.before-place", false},
        {1, "rebuild.placed", true},
        {1, "rebuild.before-place", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.proc) + " " + c.killedAt);
        const QString folder = root.filePath(QStringLiteral("DATA/0071"));
        const QString file = QDir(folder).filePath(DataFileName);
        QDir(folder).removeRecursively();
        QDir(SystemDef.APPTEMP).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(pristine, file));
        writeInfo(folder, nvdsHason, QStringLiteral("17.0.0"), 0);
        const auto stamp = [&] { return platform::CreationStampOf(file, TDM::fnConnectParams()); };
        const QString original = stamp();
        nvtest::CrashPlan plan;
        plan.args = {{QStringLiteral("DIR"), folder}, {QStringLiteral("APPTEMP"), SystemDef.APPTEMP},
                     {QStringLiteral("PROC"), QString::number(c.proc)}};
        plan.atPoint = QString::fromLatin1(c.killedAt);
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_TRUE(QFile::exists(platform::DatabaseHold::LockFileOf(file)));
        // Killed before the rename the data set is held (shut) until the
        // look: it is then the original file.
        const QString inPlace = c.placed ? stamp() : original;
        ASSERT_NE(inPlace == original, c.placed) << "the kill did not come where the case says";

        messages.clear();
        EXPECT_EQ(TDataCommandCtl().CheckDataStatus(folder, true, false), c.placed ? nvdsNone : nvdsHason);
        EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
        EXPECT_EQ(stamp(), inPlace) << "the look rebuilt the data set again";
        EXPECT_EQ(leftovers(folder), QStringList());
        EXPECT_EQ(accounts(file), before);
        if (c.placed) {
            ASSERT_TRUE(dm->fnAccDatConnected(QString(), folder, false));
            dm->fnAccDatDisConnected(folder, false);
            TIBDatabase db;
            db.DatabaseName = file;
            db.Params = TDM::fnConnectParams();
            db.Open();
            TIBTransaction tr(&db);
            tr.StartTransaction();
            TIBSQL q(&db, &tr);
            q.SQL.Add(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('3000', '追加')"));
            EXPECT_NO_THROW(q.ExecQuery());
            tr.Commit();
            db.Close();
            EXPECT_EQ(accounts(file), before + QStringLiteral(",3000追加"));
        }
    }
}

// A hold lets go of its lock file while a look (the open, the state check)
// has that file open and has not locked it yet, and a new hold begins: the
// look then locks a file no hold uses any more. It must take the new hold
// for live: the data set stays shut, the new hold keeps its lock file, and
// the open is refused in words.
TEST_F(Details, ALookThatLocksAReleasedLockFileLeavesANewHoldAlone)
{
    const QString folder = root.filePath(QStringLiteral("DATA/0081"));
    const QString file = makeDataSet(folder);
    writeInfo(folder, nvdsNone, QStringLiteral("17.0.0"), 0);
    const QString lock = platform::DatabaseHold::LockFileOf(file);
    const struct {
        const char* look;
        std::function<void()> run;
    } looks[] = {
        {"open", [&] { EXPECT_FALSE(dm->fnAccDatConnected(QString(), folder, false)); }},
        {"state check", [&] { TDataCommandCtl().CheckDataStatus(folder, true, false); }},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.look);
        auto first = std::make_unique<platform::DatabaseHold>();
        ASSERT_EQ(first->Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
        platform::DatabaseHold second;
        bool switched = false;
        platform::SetLockFileOpenedHook([&] {
            if (switched)
                return;
            switched = true;
            first->Release();
            EXPECT_EQ(second.Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::Held);
        });
        messages.clear();
        look.run();
        platform::SetLockFileOpenedHook({});
        ASSERT_TRUE(switched);
        EXPECT_TRUE(second.Held());
        EXPECT_TRUE(QFile::exists(lock));
        bool shut = false;
        try {
            TIBDatabase probe;
            probe.DatabaseName = file;
            probe.Params = TDM::fnConnectParams();
            probe.Open();
            probe.Close();
        } catch (const EIBError& e) {
            shut = platform::IsDatabaseShutdownError(e);
        }
        EXPECT_TRUE(shut) << "the new hold was ended";
        if (dm->IBDatabaseDAT.Connected())
            dm->IBDatabaseDAT.Close();
        platform::DatabaseHold third;
        EXPECT_EQ(third.Take(file, TDM::fnConnectParams()), platform::DatabaseHold::Outcome::InUse);
        if (std::string(look.look) == "open") {
            EXPECT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.count() ? messages.last().Text : QString(), QStringLiteral("現在、他のプログラムがこのデータの再構築などの処理を行っています。"
                                                           "\r処理が終わってから、もう一度行って下さい。"));
        }
        second.Release();
        EXPECT_FALSE(QFile::exists(lock));
        EXPECT_FALSE(accounts(file).isEmpty());
    }
}

using Share = cmdtest::SharedFolder;

// A rebuild killed under one user of this computer leaves its data set held
// in a folder the office shares (with everyone, or through its group);
// another user's open ends that dead hold: the data set opens without a
// word, and neither the lock file nor the rebuild's safety copy is left.
TEST(HoldAcrossUsers, AnotherUserOfASharedFolderEndsADeadHold)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    if (nvtest::isCrashChild()) {
        const QString folder = nvtest::crashArg(QStringLiteral("DIR"));
        if (nvtest::crashArg(QStringLiteral("ROLE")) == QStringLiteral("rebuild")) {
            SystemDef.APPTEMP = QDir::temp().filePath(QStringLiteral("apptemp"));
            TSaikotikuArgs a;
            a.Folder = folder;
            EXPECT_TRUE(fnDataSaikotiku(a));
            return;
        }
        MessageRecorder messages;
        TDM dm;
        EXPECT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
        EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : "");
        dm.fnAccDatDisConnected(folder, false);
        SystemDef = TSystemDef{};
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root acts as two other users";
    // A rebuilds and is killed, B opens next.
    const Share shares[] = {
        {"with everyone", 0777, 0666, 0, 40101, 40101, -1, 40102, 40102, -1},
        {"through the office's group", 02770, 0660, 40100, 40101, 40100, -1, 40102, 40102, 40100},
    };
    TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
    ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("2000")}, {QStringLiteral("KNAME"), QStringLiteral("現金")}});
    ds.Disconnect();
    QTemporaryDir base;
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    int n = 0;
    for (const Share& share : shares) {
        SCOPED_TRACE(share.how);
        const QString office = QDir(base.path()).filePath(QStringLiteral("office%1").arg(++n));
        const QString folder = QDir(office).filePath(QStringLiteral("DATA/0001"));
        const QString file = QDir(folder).filePath(DataFileName);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(ds.Path(), file));
        for (const auto& [path, mode] : {std::pair{office, mode_t(0755)}, std::pair{QDir(office).filePath(QStringLiteral("DATA")), mode_t(0755)},
                                         std::pair{folder, share.folderMode}, std::pair{file, share.fileMode}}) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, static_cast<gid_t>(share.group)), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        }
        nvtest::CrashPlan plan;
        plan.args = {{QStringLiteral("DIR"), folder}, {QStringLiteral("ROLE"), QStringLiteral("rebuild")}};
        plan.atPoint = QStringLiteral("rebuild.copied");
        plan.userId = share.userA;
        plan.groupId = share.groupA;
        const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
        ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
        const QString lock = platform::DatabaseHold::LockFileOf(file);
        ASSERT_TRUE(QFile::exists(lock));
        ASSERT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("fmacc2.fd_"))));

        plan.args[QStringLiteral("ROLE")] = QStringLiteral("open");
        plan.atPoint.clear();
        plan.userId = share.userB;
        plan.groupId = share.groupB;
        plan.groups = share.extraB >= 0 ? QList<int>{share.extraB} : QList<int>{};
        const nvtest::CrashOutcome opened = nvtest::runCrashChild(plan);
        EXPECT_EQ(opened.exitCode, 0) << opened.describe().toStdString();
        EXPECT_FALSE(QFile::exists(lock));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{DataFileName});
        TIBDatabase db;
        db.DatabaseName = file;
        db.Params = TDM::fnConnectParams();
        EXPECT_NO_THROW(db.Open());
        db.Close();
    }
}

// Users of this computer share a data folder (with everyone, or through the
// office's group); one of them works on a data set, another replaces its
// files (a rebuild in place or of a share's copy, a restore, a paste) under
// a umask that keeps others out. The data set's database and information
// file keep the rights and group the old ones had, and the first user opens,
// writes and reads the data set as before.
TEST(FilesAcrossUsers, ADataSetReplacedByAnotherUserStaysOpenToItsUsers)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    if (nvtest::isCrashChild()) {
        ::umask(022);
        platform::restrictNewFilesToOwnerAndGroup();
        SystemDef.APPTEMP = QDir::temp().filePath(QStringLiteral("apptemp"));
        const QString folder = nvtest::crashArg(QStringLiteral("DIR"));
        const QString file = QDir(folder).filePath(DataFileName);
        const QString road = nvtest::crashArg(QStringLiteral("ROAD"));
        MessageRecorder messages;
        if (road == QLatin1String("rebuild") || road == QLatin1String("rebuild of a share's copy")) {
            TSaikotikuArgs a;
            a.Folder = folder;
            a.ProcType = road == QLatin1String("rebuild") ? 0 : 1;
            EXPECT_TRUE(fnDataSaikotiku(a)) << (messages.count() ? messages.last().Text.toStdString() : "");
        } else if (road == QLatin1String("restore")) {
            TBackupRestoreThread w;
            w.ProcType = 1;
            w.DataBaseName = file;
            w.FileName = nvtest::crashArg(QStringLiteral("FROM"));
            w.Execute();
            EXPECT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
        } else if (road == QLatin1String("paste")) {
            QString error;
            EXPECT_TRUE(fnCopyFolderContent(nvtest::crashArg(QStringLiteral("FROM")), folder, &error)) << error.toStdString();
        } else {
            // The user who worked on it before opens, writes and reads it.
            TDM dm;
            EXPECT_TRUE(dm.fnAccDatConnected(QString(), folder, false))
                << (messages.count() ? messages.last().Text.toStdString() : "");
            dm.fnAccDatDisConnected(folder, false);
            EXPECT_NO_THROW(cmdtest::exec(file, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','後から')").arg(road)));
            TDataInfomationRec rec;
            TDataInfomation().ReadIniFile(folder, rec);
            EXPECT_EQ(rec.Shougou, QStringLiteral("高橋医院"));
        }
        SystemDef = TSystemDef{};
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root acts as two other users";
    // A works on the data set, B replaces its files.
    const Share shares[] = {
        {"with everyone", 0777, 0666, 0, 40101, 40101, -1, 40102, 40102, -1},
        // No set-group-ID bit on the folder: the group comes from the file replaced.
        {"through the office's group", 0770, 0660, 40100, 40101, 40101, 40100, 40102, 40102, 40100},
    };
    const char* const roads[] = {"rebuild", "rebuild of a share's copy", "restore", "paste"};
    TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='高橋医院' WHERE REC=1"));
    ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("2000")}, {QStringLiteral("KNAME"), QStringLiteral("現金")}});
    ds.Disconnect();
    QTemporaryDir base;
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    // What a restore and a paste bring, readable by every user.
    const QString source = QDir(base.path()).filePath(QStringLiteral("source"));
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(QFile::copy(ds.Path(), QDir(source).filePath(DataFileName)));
    TDataInfomationRec rec;
    rec.Shougou = QStringLiteral("高橋医院");
    TDataInfomation().WriteIniFile(source, QString(), rec);
    const QString backup = QDir(base.path()).filePath(DataBackupFileName);
    {
        platform::BackupOptions b;
        b.database = ds.Path();
        b.backupFile = backup;
        platform::BackupDatabase(platform::ServiceConnection{}, b);
    }
    for (const QString& f : {QDir(source).filePath(DataFileName), QDir(source).filePath(DataIniFileName), backup})
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    int n = 0;
    for (const Share& share : shares) {
        for (const char* road : roads) {
            SCOPED_TRACE(std::string(share.how) + ", " + road);
            const QString office = QDir(base.path()).filePath(QStringLiteral("office%1").arg(++n));
            const QString folder = QDir(office).filePath(QStringLiteral("DATA/0001"));
            const QString file = QDir(folder).filePath(DataFileName);
            const QString ini = QDir(folder).filePath(DataIniFileName);
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(ds.Path(), file));
            TDataInfomation().WriteIniFile(folder, QString(), rec);
            for (const auto& [path, mode] : {std::pair{office, mode_t(0755)}, std::pair{QDir(office).filePath(QStringLiteral("DATA")), mode_t(0755)},
                                             std::pair{folder, share.folderMode}, std::pair{file, share.fileMode},
                                             std::pair{ini, share.fileMode}}) {
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(share.userA), static_cast<gid_t>(share.group)), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
            }
            nvtest::CrashPlan plan;
            plan.args = {{QStringLiteral("DIR"), folder}, {QStringLiteral("ROAD"), QString::fromLatin1(road)},
                         {QStringLiteral("FROM"), std::string(road) == "paste" ? source : backup}};
            plan.userId = share.userB;
            plan.groupId = share.groupB;
            plan.groups = share.extraB >= 0 ? QList<int>{share.extraB} : QList<int>{};
            const nvtest::CrashOutcome replaced = nvtest::runCrashChild(plan);
            ASSERT_EQ(replaced.exitCode, 0) << replaced.describe().toStdString();
            for (const QString& f : {file, ini}) {
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
                if (f == file) {
                    EXPECT_EQ(st.st_uid, static_cast<uid_t>(share.userB)) << "not replaced: " << f.toStdString();
                }
                EXPECT_EQ(st.st_mode & 0777, share.fileMode) << f.toStdString();
                // The group is kept where the user who replaced it belongs to it.
                if (share.extraB == share.group) {
                    EXPECT_EQ(st.st_gid, static_cast<gid_t>(share.group)) << f.toStdString();
                }
            }
            plan.args[QStringLiteral("ROAD")] = QStringLiteral("9%1").arg(n, 3, 10, QLatin1Char('0'));
            plan.userId = share.userA;
            plan.groupId = share.groupA;
            plan.groups = share.extraA >= 0 ? QList<int>{share.extraA} : QList<int>{};
            const nvtest::CrashOutcome used = nvtest::runCrashChild(plan);
            EXPECT_EQ(used.exitCode, 0) << used.describe().toStdString();
        }
    }
}
