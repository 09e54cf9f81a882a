// The wizard with a data set kept on a share folder of a stand-alone office:
// a second folder of this machine stands for the share (drive S). Choosing
// the local working folder fetches the share's copy first, closing stores it
// back; a share that cannot be reached, a copy never taken with the automatic
// copy off and a damaged member at the store are refused with their messages.

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "database/dialogs/Logon.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Folders.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ui/xEdit.h"
#include "wizard/WizardForm.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kRec = 50;
const QString kStored = QStringLiteral("S:\\sv0050");
const QString kNotReached = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。");

class WizardShared : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        office = pcCreateSampleOffice(platform::folders::commonAppData(), nvtest::SqlRoot());
        qputenv("RENDO_REGISTRY_INI", office.RegistryIni.toUtf8());
        QFile f(prog.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Application]\nOEM=-\n");
        f.close();
        program = prog.filePath(QStringLiteral("rendo-wizard"));
        TDataPathMap map;
        map.NetDrive[QStringLiteral("S")] = nas.path();
        mapScope = std::make_unique<TDataPathMapScope>(map);
        sysExec(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, NETDRIVE, DATATYPE, CODETYPE, NENDO,"
                               " KISHU, KIMATU, VER_MAJOR, VER_TEXT) VALUES (:REC, 10000, :P, '共有商店', '共有商店', 1, 2, 1, 1,"
                               " '2024-01-01', '2024-12-31', 17, '17.0')"));
    }
    void TearDown() override
    {
        sysExec(QStringLiteral("DELETE FROM CHILD_DATALIST WHERE GROUPID=10000 AND REC=:REC"));
        sysExec(QStringLiteral("DELETE FROM DATALIST WHERE GROUPID=10000 AND REC=:REC"));
        if (!local.isEmpty())
            QDir(local).removeRecursively();
        mapScope.reset();
        qunsetenv("RENDO_REGISTRY_INI");
        SystemDef = TSystemDef{};
    }
    void sysExec(const QString& sql)
    {
        TIBDatabase db;
        db.DatabaseName = office.SystemDb;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        if (sql.contains(QStringLiteral(":REC")))
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(kRec);
        if (sql.contains(QStringLiteral(":P")))
            q.ParamByName(QStringLiteral("P")).SetAsString(kStored);
        q.ExecQuery();
        tr.Commit();
    }
    int kyoyuLock()
    {
        TIBDatabase db;
        db.DatabaseName = office.SystemDb;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=10000 AND REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(kRec);
        q.ExecQuery();
        const int v = q.Eof() ? -1 : q.Fields(0).AsInteger();
        q.Close();
        tr.Commit();
        return v;
    }
    // A copy of the office's general-business data set under a name of its own.
    static void placeDataSet(const QString& folder, const QString& shougou, const QString& source)
    {
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(DataFileName);
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(source, file));
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        setShougou(folder, shougou);
    }
    // The consolidation kind the data set gives itself (1 parent, 10 child).
    static void setGassan(const QString& folder, int kind)
    {
        TIBDatabase db;
        db.DatabaseName = QDir(folder).filePath(DataFileName);
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', :K)"
                                 " MATCHING (AGROUP, ACODE)"));
        q.ParamByName(QStringLiteral("K")).SetAsString(QString::number(kind));
        q.ExecQuery();
        tr.Commit();
    }
    static void setShougou(const QString& folder, const QString& shougou)
    {
        TIBDatabase db;
        db.DatabaseName = QDir(folder).filePath(DataFileName);
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S"));
        q.ParamByName(QStringLiteral("S")).SetAsString(shougou);
        q.ExecQuery();
        tr.Commit();
    }
    static QString shougou(const QString& folder)
    {
        TIBDatabase db;
        db.DatabaseName = QDir(folder).filePath(DataFileName);
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1"));
        q.ExecQuery();
        const QString s = q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        return s;
    }
    // The share's master copy (a consolidated one with children when asked).
    void makeShare(const QStringList& children = {})
    {
        const QString area = nas.filePath(QStringLiteral("sv0050"));
        placeDataSet(area, QStringLiteral("共有の最新"), office.DataSet);
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.DataListName = QStringLiteral("共有商店");
        rec.Shougou = QStringLiteral("共有の最新");
        rec.DataKbn = 2;
        rec.CodeKbn = 1;
        rec.Nendo = 1;
        rec.Kishu = QStringLiteral("2024/01/01");
        rec.Kimatu = QStringLiteral("2024/12/31");
        rec.VerMajor = 17;
        rec.GassanDataKbn = children.isEmpty() ? 0 : 1;
        info.WriteIniFile(kStored, QString(), rec);
        if (!children.isEmpty())
            setGassan(area, 1);
        for (const QString& child : children) {
            placeDataSet(QDir(area).filePath(child), QStringLiteral("分散") + child, office.DataSet);
            setGassan(QDir(area).filePath(child), 10);
            TDataInfomationRec c = rec;
            c.GassanDataKbn = 10;
            c.DataListName = QStringLiteral("分散") + child;
            info.WriteIniFile(fnDataPathJoin(kStored, child), QString(), c);
        }
    }
    void start(TForm1& form)
    {
        ASSERT_TRUE(form.Created()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        form.AutoLogon = false;
        ASSERT_TRUE(form.InitForm());
        TLogonBox logon(&form);
        ASSERT_TRUE(logon.InitFlg());
        logon.txtOpCode->setText(QString::number(kSampleOperatorCode));
        logon.txtPassword->setText(QString::fromLatin1(kSampleOperatorPassword));
        logon.OKBtnClick();
        ASSERT_EQ(logon.result(), 1);
        ASSERT_TRUE(form.AfterLogon());
        form.show();
        TDataListRec row;
        row.Rec = kRec;
        row.NetDrive = 1;
        row.DataPath = kStored;
        local = fnDataListLocalPath(row);
        form.btnNext->click();
    }
    // The data set of the local working folder, chosen on page 2.
    void choose(TForm1& form)
    {
        messages.clear();
        SystemDef.IBPATHDAT = local;
        form.btnDataSentaku->click();
    }
    QString shownName(TForm1& form)
    {
        for (int r = 0; r < form.listDataInfo->rowCount(); ++r)
            if (form.listDataInfo->item(r, 0)->text() == QStringLiteral("データ名"))
                return form.listDataInfo->item(r, 1)->text();
        return QString();
    }
    TNvKyoyuStatus shareMark()
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(kStored, rec);
        return rec.KyoyuStatus;
    }

    TSampleOffice office;
    QTemporaryDir prog;
    QTemporaryDir nas;
    QString program;
    QString local;
    std::unique_ptr<TDataPathMapScope> mapScope;
    MessageRecorder messages;
};

} // namespace

// With the automatic copy on, the share's copy replaces an older local one
// before the connection, and closing stores the work back and frees the share.
TEST_F(WizardShared, SharedCopyIsFetchedBeforeUseAndStoredBackAtClose)
{
    makeShare();
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        SystemDef.KyoyuDataAutoCopy = 1;
        placeDataSet(local, QStringLiteral("古い写し"), office.DataSet);
        choose(form);
        ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        EXPECT_EQ(shownName(form), QStringLiteral("共有の最新"));
        EXPECT_EQ(kyoyuLock(), 1);
        EXPECT_EQ(shareMark(), nvksExec);
        EXPECT_EQ(messages.count(), 0);
        // Work done on this computer while the wizard holds the data set.
        setShougou(local, QStringLiteral("作業後"));
        messages.answer(mrYes);
        form.btnCancel->click();
    }
    EXPECT_EQ(shougou(nas.filePath(QStringLiteral("sv0050"))), QStringLiteral("作業後"));
    EXPECT_EQ(kyoyuLock(), 0);
    EXPECT_EQ(shareMark(), nvksNone);
}

// A folder never taken from the share: with the automatic copy on it is
// fetched (there is no local copy to look at first); with it off the folder
// is refused and nothing is connected.
TEST_F(WizardShared, FolderNotTakenIsFetchedOrRefusedByTheSetting)
{
    makeShare();
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    SystemDef.KyoyuDataAutoCopy = 0;
    placeDataSet(local, QStringLiteral("古い写し"), office.DataSet);
    choose(form);
    EXPECT_FALSE(form.IsDatConnected());
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.messages()[0].Text, QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"));
    EXPECT_EQ(form.listDataInfo->rowCount(), 0);
    EXPECT_EQ(shareMark(), nvksNone);

    QDir(local).removeRecursively();
    SystemDef.KyoyuDataAutoCopy = 1;
    choose(form);
    ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_EQ(shownName(form), QStringLiteral("共有の最新"));
    EXPECT_EQ(kyoyuLock(), 1);
}

// A share that cannot be reached is said with its path, and the older local
// copy is not used in its place.
TEST_F(WizardShared, UnreachableShareIsReportedAndTheLocalCopyNotUsed)
{
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    SystemDef.KyoyuDataAutoCopy = 1;
    placeDataSet(local, QStringLiteral("古い写し"), office.DataSet);
    choose(form);
    EXPECT_FALSE(form.IsDatConnected());
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.messages()[0].Text, kNotReached + QStringLiteral("\r共有データパス: ") + kStored);
    EXPECT_EQ(form.listDataInfo->rowCount(), 0);
    EXPECT_EQ(kyoyuLock(), 0);
}

// A consolidated data set goes back only with every member sound: a damaged
// child keeps the share's copies as they were and the row taken.
TEST_F(WizardShared, DamagedChildIsNotStoredBack)
{
    makeShare({QStringLiteral("001"), QStringLiteral("002")});
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        SystemDef.KyoyuDataAutoCopy = 1;
        choose(form);
        ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        ASSERT_TRUE(QFileInfo::exists(QDir(local).filePath(QStringLiteral("002/") + DataFileName)));
        setShougou(local, QStringLiteral("作業後"));
        QFile damaged(QDir(local).filePath(QStringLiteral("002/") + DataFileName));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(32768, 'x'));
        damaged.close();
        messages.clear();
        messages.answer(mrYes);
        form.btnCancel->click();
        ASSERT_GE(messages.count(), 2);
        EXPECT_EQ(messages.last().Text, QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。\r"
                                                       "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"));
    }
    EXPECT_EQ(shougou(nas.filePath(QStringLiteral("sv0050"))), QStringLiteral("共有の最新"));
    EXPECT_EQ(shougou(nas.filePath(QStringLiteral("sv0050/002"))), QStringLiteral("分散002"));
    EXPECT_EQ(kyoyuLock(), 1);
    EXPECT_EQ(shareMark(), nvksExec);
}


namespace {

// Where the user's data folder lies: a home below a folder named "data", or
// XDG_DATA_HOME named "data" (paths below a temporary folder).
struct DataHome {
    const char* home;     // HOME
    const char* xdgData;  // XDG_DATA_HOME; null: HOME/.local/share
};

class WizardSharedInDataHome : public WizardShared, public ::testing::WithParamInterface<DataHome> {
protected:
    void SetUp() override
    {
        savedHome = qgetenv("HOME");
        savedData = qgetenv("XDG_DATA_HOME");
        const QString home = QDir(homes.path()).filePath(QString::fromUtf8(GetParam().home));
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (GetParam().xdgData ? QDir(homes.path()).filePath(QString::fromUtf8(GetParam().xdgData))
                                                     : home + QStringLiteral("/.local/share"))
                                     .toUtf8());
        WizardShared::SetUp();
    }
    void TearDown() override
    {
        WizardShared::TearDown();
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedData);
    }

    QTemporaryDir homes;
    QByteArray savedHome;
    QByteArray savedData;
};

} // namespace

// The office in such a home: its shared row's working folder is still read as
// that row's slot, so the share's copy is fetched before use (not the older
// local one taken for a local data set) and stored back at close.
TEST_P(WizardSharedInDataHome, SharedCopyIsFetchedAndStoredBack)
{
    ASSERT_TRUE(office.AppData.contains(QStringLiteral("/data/"))) << office.AppData.toStdString();
    makeShare();
    {
        TForm1 form(TWizardCommandLine{}, program);
        start(form);
        ASSERT_TRUE(local.startsWith(office.AppData)) << local.toStdString();
        SystemDef.KyoyuDataAutoCopy = 1;
        placeDataSet(local, QStringLiteral("古い写し"), office.DataSet);
        choose(form);
        ASSERT_TRUE(form.IsDatConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        EXPECT_EQ(shownName(form), QStringLiteral("共有の最新"));
        EXPECT_EQ(kyoyuLock(), 1);
        EXPECT_EQ(shareMark(), nvksExec);
        setShougou(local, QStringLiteral("作業後"));
        messages.answer(mrYes);
        form.btnCancel->click();
    }
    EXPECT_EQ(shougou(nas.filePath(QStringLiteral("sv0050"))), QStringLiteral("作業後"));
    EXPECT_EQ(kyoyuLock(), 0);
    EXPECT_EQ(shareMark(), nvksNone);
}

INSTANTIATE_TEST_SUITE_P(Homes, WizardSharedInDataHome,
                         ::testing::Values(DataHome{"data/alice", nullptr}, DataHome{"home", "home/data"}));
