// System INI records, relay accounts, extra fields, the era table, key
// values, the operator check, the deferred-action timers, journal statistics
// and presence tests, the checks on the open data set, the cache warm-up and
// the server reachability check of the data module.

#include "database/DataModule.h"

#include "common/uAccDateCmp.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "ClosedPort.h"
#include "SilentPort.h"
#include "TempDatabase.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Exercises the data module's service calls on a temporary system database and data set, and its
// server check on local ports. Tests set the globals the module reads, add rows, let open()
// connect the module, and compare results, stored text and recorded messages. open() attaches the
// test to both databases again, so rows can be added or checked while the module is connected.
// Before a table is dropped, the module's connection to that database is closed. TearDown puts
// back the globals that SetUp or a test has changed.
class DmServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.OPCODE = 10011;
        AccInf = TACCINF{};
    }
    // Restores more than SetUp fills, because single tests also change the port, the era table and
    // the module start hook, and these would carry over into the next test.
    void TearDown() override
    {
        AccInf = TACCINF{};
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        FbPort = 3051;
        // The deferred-start test installs a function that refers to its local variables, so it
        // must not stay installed once that test has ended.
        ModuleRunProc = nullptr;
        // The era table is global, and the era test replaces it with a made-up era.
        SetGengoTable();
    }
    // Returns void because of the ASSERT macros. The module connects while the test is detached
    // from both databases; afterwards the test has its own attachments, which see what the module
    // has committed.
    void open()
    {
        sys.Disconnect();
        ds.Disconnect();
        ASSERT_TRUE(dm.fnAccDefConnected());
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
        ds.Connect();
        sys.Connect();
    }
    // Takes the table name so that the same row shape serves the current journal and a past-year
    // one. SWKREC equals REC here, unlike a real entry that spans several rows.
    void journal(const char* table, int rec, const char* scode, int delflg, const char* kcode, int mnum = 1,
                 const char* rk = "")
    {
        ds.Insert(QString::fromUtf8(table),
                  {{QStringLiteral("REC"), rec}, {QStringLiteral("SWKREC"), rec}, {QStringLiteral("SCODE"), scode},
                   {QStringLiteral("DELFLG"), delflg}, {QStringLiteral("KCODE"), kcode}, {QStringLiteral("MNUM"), mnum},
                   {QStringLiteral("R_KCODE"), rk}});
    }

    // dm is declared after the databases and the recorder and is therefore destroyed before them,
    // while its connections still have something to detach from.
    TempDatabase sys{DbKind::System};
    TempDatabase ds{DbKind::DataSet};
    MessageRecorder messages;
    TDM dm;
};

TEST_F(DmServices, SystemIniRecords)
{
    open();
    TSystemIniRec r;
    // The record starts with leftovers, so the read below has to clear them: with no row 7 in the
    // table, Info1 must drop from 9 to 0 while the key Rec stays 7.
    r.Rec = 7;
    r.Info1 = 9;
    r.InfoText = QStringLiteral("old");
    EXPECT_TRUE(dm.GetSysIni(r));  // no row: zeros and empty text
    EXPECT_EQ(r.Rec, 7);
    EXPECT_EQ(r.Info1, 0);
    EXPECT_TRUE(r.InfoText.isEmpty());
    // Row 0 is an ordinary key, not a sign for "no row". The text carries a line break and
    // half-width kana, to check that both survive storage.
    r = TSystemIniRec{0, 1, 2, 3, 4, 5, QStringLiteral("A=1\r\nB=ｶﾅ")};  // row 0 as well
    EXPECT_TRUE(dm.SetSysIni(r));
    r.Info5 = -5;
    EXPECT_TRUE(dm.SetSysIni(r));
    // The second save found row 0 and updated it; a plain insert for both would have failed or
    // left two rows.
    EXPECT_EQ(sys.Count(QStringLiteral("SYSTEMINI")), 1);
    TSystemIniRec back;
    EXPECT_TRUE(dm.GetSysIni(back));
    EXPECT_EQ(back.Info2, 2);
    EXPECT_EQ(back.Info5, -5);
    EXPECT_EQ(back.InfoText, r.InfoText);

    // Failure: shown and false without a caller's transaction; raised with one.
    dm.IBDatabaseDEF.Close();
    sys.Exec(QStringLiteral("DROP TABLE SYSTEMINI"));
    ASSERT_TRUE(dm.fnAccDefConnected());
    EXPECT_FALSE(dm.GetSysIni(back));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。")));
    EXPECT_FALSE(dm.SetSysIni(back));
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム情報の書き込みに失敗しました。")));
    // Who holds the transaction decides how a failure is told. With one open, the module raises
    // the error and leaves the transaction active, so that the caller can roll back its whole
    // piece of work.
    dm.IBTransactionDEF.StartTransaction();
    EXPECT_THROW(dm.GetSysIni(back), EIBError);
    EXPECT_TRUE(dm.IBTransactionDEF.Active());
    dm.IBTransactionDEF.Rollback();
    // Still the two messages from before: the raised error was not shown as well.
    EXPECT_EQ(messages.count(), 2);
}

TEST_F(DmServices, RelayAccountsExtraTextAndCapital)
{
    ds.Insert(QStringLiteral("TUSIN_ID"), {{QStringLiteral("REC"), 0}, {QStringLiteral("HOLDER"), "h0"}, {QStringLiteral("PASWORD"), "Pw0"}});
    // For year 6, account 3330 holds 1000.25 and 10 in branch 01 and 1 in branch 02. The 500 of
    // year 5 must not be added.
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KISHU) VALUES (6, '01', '10', '3330', 1000.25)"));
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KISHU) VALUES (6, '01', '20', '3330', 10)"));
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KISHU) VALUES (6, '02', '10', '3330', 1)"));
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KISHU) VALUES (5, '01', '10', '3330', 500)"));
    open();
    AccInf.WEB_HOLDER2[2] = QStringLiteral("stale");
    // The first argument is the REC of the row, the second the slot of the AccInf arrays, so row 0
    // lands in slot 2.
    dm.SetRelayServerInfo(0, 2);
    EXPECT_EQ(AccInf.WEB_HOLDER2[2], QStringLiteral("h0"));
    EXPECT_EQ(AccInf.PASWORD2[2], QStringLiteral("Pw0"));
    dm.SetRelayServerInfo(4, 1);  // no row: the slot is emptied
    EXPECT_TRUE(AccInf.WEB_HOLDER2[1].isEmpty());
    // Slots run from 0 to 5. An index outside is refused with an exception on reading and on
    // writing, before an array is touched.
    EXPECT_THROW(dm.SetRelayServerInfo(0, 6), std::out_of_range);
    EXPECT_THROW(dm.UpdateRelayServerInfo(0, -1), std::out_of_range);
    // Row 0 exists: it is updated, not inserted a second time.
    AccInf.WEB_HOLDER2[2] = QStringLiteral("新");
    AccInf.PASWORD2[2] = QStringLiteral("MiXed");
    dm.UpdateRelayServerInfo(0, 2);
    // This overload takes the texts directly and not from a slot. Row 3 does not exist yet and is
    // inserted, as the list "0新MiXed,3h3p3" shows.
    dm.UpdateRelayServerInfo(3, QStringLiteral("h3"), QStringLiteral("p3"));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LIST(REC || HOLDER || PASWORD, ',') FROM (SELECT * FROM TUSIN_ID ORDER BY REC)")),
              QStringLiteral("0新MiXed,3h3p3"));

    QString x;
    dm.SetAccInfoXStrField(QStringLiteral("RENDOCODE=12\r\nX=ｱ"));
    dm.GetAccInfoXStrField(x);
    EXPECT_EQ(x, QStringLiteral("RENDOCODE=12\r\nX=ｱ"));

    // The opening capital is looked up for DATATYPE 2 on the account named in MOTOIREKIN. With
    // DATATYPE 1 the same call answers zero, as checked further down.
    AccInf.DATATYPE = 2;
    AccInf.MOTOIREKIN = QStringLiteral("3330");
    // 1000.25 + 10 + 1 = 1011.25, which is raw 10112500 at four decimals. Narrowed to branch 01 it
    // is 1010.25, and to department 20 just 10.
    EXPECT_EQ(dm.GetMotoirekinKaisizan(6, QString(), QString()), Currency::fromRaw(10112500));
    EXPECT_EQ(dm.GetMotoirekinKaisizan(6, QStringLiteral("01"), QString()), Currency::fromRaw(10102500));
    EXPECT_EQ(dm.GetMotoirekinKaisizan(6, QStringLiteral("01"), QStringLiteral("20")), Currency::fromInt(10));
    EXPECT_EQ(dm.GetMotoirekinKaisizan(6, QStringLiteral("0'"), QString()), Currency());  // bound, not pasted
    EXPECT_EQ(dm.GetMotoirekinKaisizan(9, QString(), QString()), Currency());
    AccInf.DATATYPE = 1;
    EXPECT_EQ(dm.GetMotoirekinKaisizan(6, QString(), QString()), Currency());

    // A data set without TUSIN_ID: the slot stays empty and no table is read.
    dm.fnAccDatDisConnected(ds.Folder());
    ds.Disconnect();  // this attachment has read the table too
    ds.Connect();
    ds.Exec(QStringLiteral("DROP TABLE TUSIN_ID"));
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    AccInf.WEB_HOLDER2[0] = QStringLiteral("stale");
    dm.SetRelayServerInfo(0, 0);
    EXPECT_TRUE(AccInf.WEB_HOLDER2[0].isEmpty());
    EXPECT_EQ(messages.count(), 0);
    // A failure is not read as a zero balance.
    dm.fnAccDatDisConnected(ds.Folder());
    // Set back to 2 because with 1 the call would answer zero without a query, and the missing
    // connection would go unnoticed.
    AccInf.DATATYPE = 2;
    EXPECT_THROW(dm.GetMotoirekinKaisizan(6, QString(), QString()), EIBError);
}

TEST_F(DmServices, EraTableVersionKeyValuesAndOperators)
{
    // The password is kept as text with leading zeros; the check below passes the number 42 and
    // has to match "0042".
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 10000}, {QStringLiteral("OPCODE"), 12},
                                            {QStringLiteral("JOBLEVEL"), 5}, {QStringLiteral("PASWORD"), "0042"},
                                            {QStringLiteral("JIMUSHO"), 1}, {QStringLiteral("OPNAME"), "佐藤"}});
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 0}, {QStringLiteral("OPCODE"), 25},
                                            {QStringLiteral("PASWORD"), "abc"}, {QStringLiteral("OPNAME"), "無所属"}});
    sys.Insert(QStringLiteral("VERSION"), {{QStringLiteral("MAJOR"), 17}, {QStringLiteral("MINOR1"), 2}, {QStringLiteral("MINOR2"), 1}});
    open();
    dm.SetGengoRecord();
    ASSERT_EQ(GengoTable.size(), 5);
    // The eras come with the newest first, and the combo list takes its signs in the same order.
    EXPECT_EQ(GengoTable[0].Name, QStringLiteral("令和"));
    EXPECT_EQ(GengoTable[4].YearOffSet, 1868);
    EXPECT_EQ(dm.cxEditRepo_Combo_Gengo, (QStringList{"R", "H", "S", "T", "M"}));
    sys.Exec(QStringLiteral("DELETE FROM GENGO"));
    sys.Insert(QStringLiteral("GENGO"), {{QStringLiteral("GNAME"), "新元"}, {QStringLiteral("GSIGN"), "N"},
                                         {QStringLiteral("STARTDATE"), TDateTime::encodeDate(2040, 1, 1)}, {QStringLiteral("YEAROFFSET"), 2040}});
    dm.SetGengoRecord();
    ASSERT_EQ(GengoTable.size(), 1);
    // One row in GENGO gives one era, so the table's rows replace the built-in eras and are not
    // added to them.
    EXPECT_EQ(dm.cxEditRepo_Combo_Gengo, QStringList{"N"});
    sys.Exec(QStringLiteral("DELETE FROM GENGO"));
    dm.SetGengoRecord();  // empty: the built-in eras
    EXPECT_EQ(GengoTable.size(), 5);
    EXPECT_EQ(dm.cxEditRepo_Combo_Gengo.value(0), QStringLiteral("R"));

    dm.SetSystemDBVersion();
    EXPECT_EQ(SystemDef.SystemDBVerMajor, 17);
    EXPECT_EQ(SystemDef.SystemDBVerMinor, 2);
    EXPECT_EQ(SystemDef.SystemDBVerRev, 1);

    EXPECT_EQ(dm.ZenkaiKeyValue(5, QStringLiteral("前回")), QString());
    dm.KeyValueHozon(5, QStringLiteral("前回"), QStringLiteral("a"));
    // Saving under the same operator and name again must overwrite: the count of 1 below shows
    // that no second row was added.
    dm.KeyValueHozon(5, QStringLiteral("前回"), QStringLiteral("b"));
    EXPECT_EQ(dm.ZenkaiKeyValue(5, QStringLiteral("前回")), QStringLiteral("b"));
    EXPECT_EQ(sys.Count(QStringLiteral("STYLECOLOR"), QStringLiteral("WHERE OPCODE=5 AND LINECOLOR3=-1")), 1);

    // The code joins group and operator as group * 10000 + operator: 10000 * 10000 + 12 =
    // 100000012 stands for operator 12 of group 10000. Success also copies number, level, account
    // right and name into SystemDef.
    EXPECT_TRUE(dm.IsOpCode(10000 * 10000 + 12, 42));
    EXPECT_EQ(SystemDef.OPCODE2, 12);
    EXPECT_EQ(SystemDef.OPLevel, 5);
    EXPECT_TRUE(SystemDef.OPAccount);
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("佐藤"));
    EXPECT_FALSE(dm.IsOpCode(10000 * 10000 + 12, 41));
    // A failed check empties the level and the name left by the successful one, so the earlier
    // operator's rights do not stay in force.
    EXPECT_EQ(SystemDef.OPLevel, 0);
    EXPECT_TRUE(SystemDef.OPNAME.isEmpty());
    EXPECT_FALSE(dm.IsOpCode(10000 * 10000 + 9999, 0));
    EXPECT_TRUE(dm.IsOpCode(25, 0));   // group 0: the code is the operator number
    EXPECT_FALSE(dm.IsOpCode(25, 7));  // a password that is no number never matches
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmServices, ExtraFieldsPathsCloudShareAndOperationInfo)
{
    QString ex = QStringLiteral("A=1\r\nB=2\r\n");
    dm.SetExField_Value(ex, QStringLiteral("A"), QStringLiteral("3"));
    // The changed key is removed and appended at the end, which is why B now comes before A.
    EXPECT_EQ(ex, QStringLiteral("B=2\r\nA=3\r\n"));
    // CR and LF each end an entry, the first KEY wins over the later one, and the value runs from
    // the first '=' to the end of the entry: "a=b".
    EXPECT_EQ(TDM::GetExField_Value(QStringLiteral("X=1\nKEY=a=b\rKEY=c"), QStringLiteral("KEY")), QStringLiteral("a=b"));
    EXPECT_EQ(TDM::GetExField_Value(ex, QStringLiteral("C")), QString());
    TDM::DeleteExField_Key(ex, QStringLiteral("B"));
    EXPECT_EQ(ex, QStringLiteral("A=3\r\n"));

    // dir and child are the two levels expected below the data folder, and both are empty when no
    // such folder is found. These paths lie outside the fixture's own office folder, so the folder
    // name has to decide.
    struct PathCase {
        const char* path;
        const char* dir;
        const char* child;
    } paths[] = {{"C:\\zezorozavez2\\data\\0003\\0001", "0003", "0001"},
                 {"C:\\x\\data", "", ""},
                 {"/home/u/Ｄ a t a/CB_DATA/0012", "0012", ""},
                 {"/srv/nv/Data/0004/0002/", "0004", "0002"},
                 {"/srv/other/0004", "", ""}};
    for (const PathCase& c : paths) {
        QString dir, child;
        TDM::LocalPathToDataDirName(QString::fromUtf8(c.path), dir, child);
        EXPECT_EQ(dir, QString::fromUtf8(c.dir)) << c.path;
        EXPECT_EQ(child, QString::fromUtf8(c.child)) << c.path;
    }
    int rec = -1, child = -1;
    dm.LocalPathToDataListRecNo(QStringLiteral("/srv/nv/data/0004/0002"), rec, child);
    // Stand-alone, the record numbers are the folder names read as numbers: "0004" gives 4 and
    // "0002" gives 2.
    EXPECT_EQ(rec, 4);
    EXPECT_EQ(child, 2);

    TACCINF a;
    // Sharing needs CLOUD_LINE set. The following steps each add one condition that switches it
    // off and take it back before the next, so that a failure points to a single cause.
    a.CLOUD_LINE = 1;
    EXPECT_TRUE(dm.IsCloudShare(a, false));
    a.GassanDataKbn = 1;
    EXPECT_FALSE(dm.IsCloudShare(a, false));
    a.GassanDataKbn = 0;
    a.CLOUD_LINE = 0;
    EXPECT_FALSE(dm.IsCloudShare(a, false));
    a.CLOUD_LINE = 1;
    OemKind = 1;
    EXPECT_FALSE(dm.IsCloudShare(a, false));
    OemKind = 0;
    AppKind = 2;
    EXPECT_FALSE(dm.IsCloudShare(a, true));
    EXPECT_EQ(dm.GetDataAccessKbn(), 1);
    AppKind = 0;
    EXPECT_EQ(dm.GetDataAccessKbn(), 0);
    // Read_Only alone is enough for access kind 1, even with AppKind back at 0, where the result
    // was 0 a moment ago.
    AccInf.Read_Only = 1;
    EXPECT_EQ(dm.GetDataAccessKbn(), 1);

    // Operator 10011 is the one in SystemDef.OPCODE, so this running job counts as the caller's
    // own and must not block it.
    ds.Insert(QStringLiteral("OPINF"), {{QStringLiteral("OPCODE"), 10011}, {QStringLiteral("JOBNAME"), "翌年度更新"}});
    open();
    AppType = nvatCS;
    EXPECT_TRUE(dm.IsOpenLimitDialog_ConnectData(1));  // only this operator runs the job
    ds.Insert(QStringLiteral("OPINF"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("JOBNAME"), "繰越残高調整"}});
    // A job of operator 10012 blocks in mode 1 but not in mode 0. In stand-alone mode the same
    // rows do not block mode 1 either.
    EXPECT_FALSE(dm.IsOpenLimitDialog_ConnectData(1));
    EXPECT_TRUE(dm.IsOpenLimitDialog_ConnectData(0));
    AppType = nvatSA;
    EXPECT_TRUE(dm.IsOpenLimitDialog_ConnectData(1));
    EXPECT_TRUE(dm.DeleteOpInf());
    // Both rows are gone, including the one of operator 10012.
    EXPECT_EQ(ds.Count(QStringLiteral("OPINF")), 0);

    // Client/server: the data-list row of the group whose path matches in any case.
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 121}, {QStringLiteral("GROUPID"), 3}, {QStringLiteral("PASNAME"), "/srv/Data/0121"}});
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 7}, {QStringLiteral("GROUPID"), 4}, {QStringLiteral("PASNAME"), "/srv/Data/0121"}});
    AppType = nvatCS;
    SystemDef.GROUPID = 3;
    dm.LocalPathToDataListRecNo(QStringLiteral("/SRV/data/0121"), rec, child);
    EXPECT_EQ(rec, 121);
    EXPECT_EQ(child, 0);
    // The server's clock in client/server mode; a second either way of the local clock.
    const TDateTime now = dm.GetDBServerNow();
    // A TDateTime counts in days, so 5.0 / 86400 allows five seconds between the two clocks.
    EXPECT_LT(std::abs(now.value() - TDateTime::now().value()), 5.0 / 86400);
}

// The slot and child folder of a data folder are read below the office's own
// data folder (the system database's), whatever the folders above it are
// called: a home below /data or /srv/Data, XDG_DATA_HOME=~/data.
TEST_F(DmServices, DataFoldersAreReadBelowTheOfficesOwnDataFolder)
{
    // office is the folder put into IBPATHDEF, path the data folder to take apart, and dir and
    // child the expected parts. In the first case, stopping at the first folder named data would
    // give "alice" instead of "0003". Other cases vary letter case, slash direction and a trailing
    // slash.
    struct Case {
        const char* office;
        const char* path;
        const char* dir;
        const char* child;
    } cases[] = {
        {"/data/alice/.local/share/norvan/zezorozavez2/data", "/data/alice/.local/share/norvan/zezorozavez2/data/0003/001",
         "0003", "001"},
        {"/home/bob/data/norvan/zezorozavez2/data", "/HOME/bob/Data/norvan/zezorozavez2/DATA/0012/", "0012", ""},
        {"/srv/Data/office/cb_data", "/srv/Data/office/cb_data/0007", "0007", ""},
        {"C:\\data\\norvan\\data", "C:/DATA/norvan/data/0005/002", "0005", "002"},
        // The office's data folder itself names no slot.
        {"/data/alice/office/data", "/data/alice/office/data", "", ""},
        // A folder outside the office: below its last folder named DATA.
        {"/data/alice/office/data", "/mnt/data/usb/Data/0004/0002", "0004", "0002"},
    };
    for (const Case& c : cases) {
        // LocalPathToDataDirName() is static and gets the office folder from this global, so it
        // has to be set before each call.
        SystemDef.IBPATHDEF = QString::fromUtf8(c.office);
        QString dir, child;
        TDM::LocalPathToDataDirName(QString::fromUtf8(c.path), dir, child);
        EXPECT_EQ(dir, QString::fromUtf8(c.dir)) << c.path;
        EXPECT_EQ(child, QString::fromUtf8(c.child)) << c.path;
    }
    SystemDef.IBPATHDEF = QStringLiteral("/data/alice/.local/share/norvan/zezorozavez2/data");
    int rec = -1, child = -1;
    // The path again contains an earlier folder named data, so the numeric form must use the same
    // rule as the text form.
    dm.LocalPathToDataListRecNo(SystemDef.IBPATHDEF + QStringLiteral("/0004/0002"), rec, child);
    EXPECT_EQ(rec, 4);
    EXPECT_EQ(child, 2);
}

TEST_F(DmServices, DeferredCloseAndModuleStart)
{
    std::vector<std::tuple<QString, int, QString>> runs;
    // Stands in for the real module start and records what would have been run. It refers to runs,
    // so it is valid only while this test lasts.
    ModuleRunProc = [&](const QString& id, int32_t style, const QString& params) {
        runs.emplace_back(id, style, params);
        return 0;
    };
    dm.SetTimerSyoriKidou(QStringLiteral("FIRST"), 0, QString());
    dm.SetTimerSyoriKidou(QStringLiteral("MOD"), 1, QStringLiteral("A=1"));  // replaces the first
    // Nothing may run inside the call itself: the start waits for the timer, which needs the event
    // loop that waitUntil() lets run.
    EXPECT_TRUE(runs.empty());
    // Each deferred action is over once its timer has fired and stopped.
    const auto over = [](QTimer& timer) { return nvtest::waitUntil([&timer] { return !timer.isActive(); }); };
    ASSERT_TRUE(over(dm.TimerSyoriKidou()));
    // Exactly one run: the second request took the place of the first and did not queue behind it.
    // Fatal, because runs[0] is read next.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::make_tuple(QStringLiteral("MOD"), 1, QStringLiteral("A=1")));
    // An empty name still starts the timer, but when it fires no module is run and the number of
    // runs stays at 1.
    dm.SetTimerSyoriKidou(QString(), 0, QString());  // nothing to start
    ASSERT_TRUE(over(dm.TimerSyoriKidou()));
    EXPECT_EQ(runs.size(), 1u);

    auto form = std::make_unique<QWidget>();
    form->show();
    dm.SetTimerFormClose(form.get());
    EXPECT_TRUE(nvtest::waitUntil([&form] { return !form->isVisible(); }));
    // A form destroyed before the timer fires is simply gone.
    auto gone = std::make_unique<QWidget>();
    // The form is deleted while its close is pending. The timer must still fire and stop, without
    // touching the deleted widget.
    dm.SetTimerFormClose(gone.get());
    gone.reset();
    EXPECT_TRUE(over(dm.TimerFormClose()));
}

TEST_F(DmServices, JournalStatisticsAndPresenceTests)
{
    // Rows 1 and 2 have DELFLG 1 and 2, so they count as updated or deleted; rows 3 to 5 are
    // current.
    journal("SIWAKE", 1, "01", 1, "8110");
    journal("SIWAKE", 2, "02", 2, "8110");
    journal("SIWAKE", 3, "01", 0, "1110", 1, "1110");  // cash to cash, two rows of one entry
    journal("SIWAKE", 4, "01", 0, "1110", 1, "1110");
    journal("SIWAKE", 5, "01", 0, "1110", 2, "8110");
    // The branches' kept counts as given (the data set counts entries written
    // while their branch exists).
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "01"}, {QStringLiteral("SIWAKECOUNT"), 3}, {QStringLiteral("TL_JIGYOU"), 8}});
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "02"}, {QStringLiteral("SIWAKECOUNT"), 4}, {QStringLiteral("TL_JIGYOU"), 4}});
    journal("KAKOSIWAKE2", 1, "02", 0, "8110", 3);
    ds.Exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, KAKOZAN, KISHU_KOMI) VALUES ('01', '3110', 100, 0)"));
    ds.Exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, KAKOZAN, KISHU_NUKI) VALUES ('02', '1110', 0, -5)"));
    ds.Exec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, MNUM, KAR_NUK, KAS_NUK) VALUES ('02', '8110', 3, 0, -7)"));
    ds.Insert(QStringLiteral("KS_SISAN"), {{QStringLiteral("REC"), 1}, {QStringLiteral("SCODE"), "02"}, {QStringLiteral("KCODE"), "1510"}});
    open();
    int32_t yukou = -9, updel = -9;
    // The valid count is the sum of the kept branch counts, 3 + 4 = 7, and not the three current
    // rows. Adding the two superseded rows makes 9.
    EXPECT_EQ(dm.GetSiwakeCount(QString(), yukou, updel), 9);
    EXPECT_EQ(yukou, 7);
    EXPECT_EQ(updel, 2);
    // Past year 2 has its one row in KAKOSIWAKE2. The years 1 and 3 simply count 0 here, while
    // GetSiwakeEntry() refuses year 3 with an exception.
    EXPECT_EQ(dm.GetSiwakeCount(2, QStringLiteral("02")), 1);
    EXPECT_EQ(dm.GetSiwakeCount(1, QString()), 0);
    EXPECT_EQ(dm.GetSiwakeCount(3, QString()), 0);
    AppKind = 3;
    AccInf.GENKIN = QStringLiteral("1110");
    // With AppKind 3 the rows themselves are counted: 3, 4 and 5 are current, and the pair 3 and 4
    // moves cash to cash and counts once, which leaves 2.
    EXPECT_EQ(dm.GetYukouSiwakeCount(QString()), 3 - 1);  // cash to cash counts once
    AppKind = 0;

    EXPECT_TRUE(dm.GetTounendoSiwakeEntry(QStringLiteral("01"), QStringLiteral("1110"), QString(), QString()));
    EXPECT_FALSE(dm.GetTounendoSiwakeEntry(QStringLiteral("02"), QStringLiteral("1110"), QString(), QString()));
    EXPECT_TRUE(dm.GetSiwakeEntry(2, QString(), QStringLiteral("8110"), QString(), QString()));
    EXPECT_THROW(dm.GetSiwakeEntry(3, QString(), QString(), QString(), QString()), std::out_of_range);
    // The stored figure is -7. A balance exists when a figure is not zero, whatever its sign.
    EXPECT_TRUE(dm.GetTounendoZanEntry(QString(), QStringLiteral("8110"), QString(), QString()));
    EXPECT_TRUE(dm.GetKaisiZanEntry(QStringLiteral("02"), QString(), QString(), QString()));
    // Branch 01 does have a KAMOKU_SZ row, but its opening figure is 0, and a row of zeros is no
    // opening balance.
    EXPECT_FALSE(dm.GetKaisiZanEntry(QStringLiteral("01"), QString(), QString(), QString()));
    // A corporation's retained earnings are left out unless asked for.
    AccInf.DATATYPE = 1;
    AccInf.ZENKIKURIKOSI = QStringLiteral("3110");
    // The only past balance of branch 01 is the 100 on account 3110, so leaving out that account
    // makes the answer false. Naming it, or DATATYPE 2, brings it back.
    EXPECT_FALSE(dm.GetKanendoZanEntry(QStringLiteral("01"), QString(), QString(), QString()));
    EXPECT_TRUE(dm.GetKanendoZanEntry(QStringLiteral("01"), QStringLiteral("3110"), QString(), QString()));
    AccInf.DATATYPE = 2;
    EXPECT_TRUE(dm.GetKanendoZanEntry(QStringLiteral("01"), QString(), QString(), QString()));
    EXPECT_TRUE(dm.GetGenkaSyokyakuEntry(QString(), QStringLiteral("1510")));
    EXPECT_TRUE(dm.GetGenkaSyokyakuEntry(QStringLiteral("02"), QStringLiteral("1510")));
    EXPECT_FALSE(dm.GetGenkaSyokyakuEntry(QStringLiteral("01"), QStringLiteral("1510")));
    // The quote is part of the value looked for. A branch of that name has no assets, so the
    // answer is false and no SQL error arises.
    EXPECT_FALSE(dm.GetGenkaSyokyakuEntry(QStringLiteral("0'"), QString()));
    // Business kinds: 8 is branch 01, 4 branch 02, 3 is no single kind (all branches).
    EXPECT_TRUE(dm.GetJigyobetuTounendoSiwakeEntry(8, QStringLiteral("1110"), QString(), QString()));
    EXPECT_FALSE(dm.GetJigyobetuTounendoSiwakeEntry(4, QStringLiteral("1110"), QString(), QString()));
    EXPECT_TRUE(dm.GetJigyobetuTounendoSiwakeEntry(3, QStringLiteral("1110"), QString(), QString()));
    EXPECT_TRUE(dm.GetJigyobetuTounendoZanEntry(4, QStringLiteral("8110"), QString(), QString()));
    EXPECT_FALSE(dm.GetJigyobetuTounendoZanEntry(8, QStringLiteral("8110"), QString(), QString()));
    EXPECT_TRUE(dm.GetJigyobetuKanendoZanEntry(8, QString(), QString(), QString()));
    EXPECT_TRUE(dm.GetJigyobetuKaisiZanEntry(4, QString(), QString(), QString()));
    EXPECT_FALSE(dm.GetJigyobetuKaisiZanEntry(8, QString(), QString(), QString()));
    EXPECT_TRUE(dm.GetJigyobetuGenkaSyokyakuEntry(4, QStringLiteral("1510")));
    EXPECT_FALSE(dm.GetJigyobetuGenkaSyokyakuEntry(8, QStringLiteral("1510")));
    EXPECT_EQ(messages.count(), 0);

    TSavedMasterInfoRec before;
    EXPECT_EQ(dm.GetNowMasterInfo(before), 0);
    EXPECT_EQ(before.NowSiwakeCnt, 9);
    EXPECT_EQ(before.NowUseKamokuCnt, 2);
    // The only opening figure that is not zero is stored as -5 and enters this sum as 5.
    EXPECT_EQ(before.NowKaisizanSum, Currency::fromInt(5));
    TSavedMasterInfoRec b = before;
    EXPECT_EQ(TDM::MasterInfoHikaku(before, b), 0);
    b.NowUpDelSiwakeCnt++;
    // A changed journal count gives 1. A changed FinalHojoDate gives 2 even though the count still
    // differs, so the date takes precedence.
    EXPECT_EQ(TDM::MasterInfoHikaku(before, b), 1);
    b.FinalHojoDate = TDateTime(1.0);
    EXPECT_EQ(TDM::MasterInfoHikaku(before, b), 2);

    // A failure is reported and raised, never answered as "no data".
    dm.fnAccDatDisConnected(ds.Folder());
    // KS_SISAN comes last because the other tables hold details of its assets. DropDependents()
    // clears what still hangs on a table before the table is dropped.
    for (const char* table : {"KS_BUMONHB", "KS_DAICHO", "KS_SETSWK", "KS_TRANSSWK", "KS_SISAN"}) {  // fixed assets with their details
        ds.DropDependents(QLatin1String(table), QString());
        ds.Exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    }
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_THROW(dm.GetGenkaSyokyakuEntry(QString(), QStringLiteral("1510")), EIBError);
    EXPECT_THROW(dm.GetJigyobetuGenkaSyokyakuEntry(4, QString()), EIBError);
    // The raised errors must not leave the transaction that the module started for the query open.
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

TEST_F(DmServices, ChecksOnTheOpenDataSet)
{
    // Accepted are the two-digit codes from 80 to 99. The rejected list covers the neighbour 79,
    // three-digit forms, a leading blank and "8O" with a letter, so the text is checked and not
    // just its numeric value.
    for (const char* code : {"80", "99", "85"})
        EXPECT_TRUE(TDM::IsGenkaKeisanBCODE(QString::fromUtf8(code))) << code;
    for (const char* code : {"79", "100", "080", " 80", "8O", ""})
        EXPECT_FALSE(TDM::IsGenkaKeisanBCODE(QString::fromUtf8(code))) << code;
    AccInf.ZaimuDataType = nvztTolvane;
    EXPECT_EQ(TDM::GetKamokuUseKbnHyoukimei(10), QStringLiteral("病－訪－"));
    AccInf.ZaimuDataType = nvztBasic;
    EXPECT_EQ(TDM::GetKamokuUseKbnHyoukimei(1), QStringLiteral("○"));
    EXPECT_EQ(TDM::GetKamokuUseKbnHyoukimei(2), QString());
    SystemDef.JimushoPrint = 1;
    // The items are bits: 0x80 is bit 7 and stands for item 8. Item 9 continues with bit 0 of
    // JimushoPrintItem02. JimushoPrint is the main switch, and at 0 it hides the items whatever
    // their bits say.
    SystemDef.JimushoPrintItem = 0x80;
    SystemDef.JimushoPrintItem02 = 1;
    EXPECT_TRUE(TDM::IsJimushoNamePrintItem(8));
    EXPECT_FALSE(TDM::IsJimushoNamePrintItem(1));
    EXPECT_TRUE(TDM::IsJimushoNamePrintItem(9));
    SystemDef.JimushoPrint = 0;
    EXPECT_FALSE(TDM::IsJimushoNamePrintItem(8));
    EXPECT_EQ(TDM::GetIryoHojin_JigyoKbn(QStringLiteral("診療所")), 8);
    // A name that is not known gives -1, so a caller must check before using the result as a
    // business kind.
    EXPECT_EQ(TDM::GetIryoHojin_JigyoKbn(QStringLiteral("薬局")), -1);
    OemKind = 1;
    // The default sub-account is as long as the code length in use: three digits give "999". With
    // OemKind 0 it is empty.
    AccInf.HCodeLenMode = nvkcLen3;
    EXPECT_EQ(TDM::UlvaronDefaultHCode(), QStringLiteral("999"));
    EXPECT_EQ(TDM::UlvaronDefaultBCode(), QStringLiteral("00"));
    OemKind = 0;
    EXPECT_EQ(TDM::UlvaronDefaultHCode(), QString());

    AccInf.KobetuGenkaAlias = QStringLiteral("個別原価");
    SystemDef.SyohyoKirikae = 1;
    EXPECT_EQ(TDM::GetShouhyouTitle(0), QStringLiteral("仕訳番号"));
    SystemDef.SyohyoKirikae = 0;
    AccInf.KobetuGenka_Use = 1;
    // Style 2 spaces the title with a full-width blank, styles 3 and 7 leave it closed up. The
    // alias is used only while KobetuGenka_Use is set; otherwise the standard title returns.
    EXPECT_EQ(TDM::GetShouhyouTitle(2), QStringLiteral("個別　原価"));
    EXPECT_EQ(TDM::GetShouhyouTitle(3), QStringLiteral("個別原価"));
    AccInf.KobetuGenka_Use = 0;
    EXPECT_EQ(TDM::GetShouhyouTitle(2), QStringLiteral("証　憑"));
    EXPECT_EQ(TDM::GetShouhyouTitle(7), QStringLiteral("証憑"));
    SystemDef.SyohyoKirikae = 3;
    // The value of SyohyoKirikae is checked, so a setting that was not foreseen raises an error
    // and does not pick a wrong title.
    EXPECT_THROW(TDM::GetShouhyouTitle(0), std::out_of_range);

    // The audit lock.
    AccInf.KANSA_DATE = AccInf.KANSA_FIXDATE = TDateTime::encodeDate(2024, 9, 30);
    AccInf.KANSA_LOCK = 1;
    const TDateTime fix = AccInf.KANSA_FIXDATE;
    EXPECT_TRUE(TDM::IsKansaZumiHizuke(fix.addDays(-1), 1));
    EXPECT_TRUE(TDM::IsKansaZumiHizuke(fix, 0));
    EXPECT_FALSE(TDM::IsKansaZumiHizuke(fix, 1));
    EXPECT_FALSE(TDM::IsKansaZumiHizuke(fix.addDays(1), 0));
    AccInf.KANSA_FIXKessanSiwake = true;
    EXPECT_TRUE(TDM::IsKansaZumiHizuke(fix, 1));
    SystemDef.OPLevel = 9;
    // Operator level 9 is exempt from the lock, but not with AppKind 3, as the next check shows.
    // An empty date is not locked.
    EXPECT_FALSE(TDM::IsKansaZumiHizuke(fix, 1));
    AppKind = 3;
    EXPECT_TRUE(TDM::IsKansaZumiHizuke(fix, 1));
    EXPECT_FALSE(TDM::IsKansaZumiHizuke(TDateTime(), 1));

    // Journal tests on the data set.
    auto line = [&](int rec, int linkkub, const QString& key, int mnum = 1, bool approved = false) {
        ds.Insert(QStringLiteral("SIWAKE"), {{QStringLiteral("REC"), rec}, {QStringLiteral("SWKREC"), rec}, {QStringLiteral("MNUM"), mnum}});
        nvtest::SqlParams p{{QStringLiteral("SWKREC"), rec}, {QStringLiteral("LINKKUB"), linkkub}, {QStringLiteral("LINKKEY"), key}};
        if (approved)
            p.emplace_back(QStringLiteral("SHONIN_HIZUKE"), TDateTime::encodeDate(2024, 5, 1));
        ds.Insert(QStringLiteral("SIWAKE2"), p);
    };
    line(1, 7, QStringLiteral("12;A;12;"));
    line(2, 7, QStringLiteral("1%;B;"));
    line(3, 9, QStringLiteral(""), 16);
    line(4, 12, QStringLiteral(""), 1, true);
    ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "9999"}, {QStringLiteral("HOJOSW"), "○"}});
    open();
    // Blanks around the old code are trimmed, and replacing 12 by 12 succeeds without changing the
    // text.
    EXPECT_TRUE(dm.UpdateSiwakeNippouLinkKey(QStringLiteral(" 12 "), QStringLiteral("12")));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LINKKEY FROM SIWAKE2 WHERE SWKREC=1")), QStringLiteral("12;A;12;"));
    EXPECT_TRUE(dm.UpdateSiwakeNippouLinkKey(QStringLiteral("12"), QStringLiteral("34")));
    // Both occurrences of 12 in the key list are replaced, while the entry A between them stays.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LINKKEY FROM SIWAKE2 WHERE SWKREC=1")), QStringLiteral("34;A;34;"));
    // A wildcard in the old code matches only itself.
    EXPECT_TRUE(dm.UpdateSiwakeNippouLinkKey(QStringLiteral("_%"), QStringLiteral("X")));
    // Used as a LIKE pattern, "1_" would match the "1%" of row 2 and the key would change. It has
    // to be compared as plain text.
    EXPECT_TRUE(dm.UpdateSiwakeNippouLinkKey(QStringLiteral("1_"), QStringLiteral("X")));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LINKKEY FROM SIWAKE2 WHERE SWKREC=2")), QStringLiteral("1%;B;"));
    EXPECT_TRUE(dm.UpdateSiwakeNippouLinkKey(QStringLiteral("1%"), QStringLiteral("56")));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LINKKEY FROM SIWAKE2 WHERE SWKREC=2")), QStringLiteral("56;B;"));

    EXPECT_TRUE(dm.IsKimatuZeinukiSeiseiZumi(1, 0));
    EXPECT_FALSE(dm.IsKimatuZeinukiSeiseiZumi(0, 1));
    EXPECT_FALSE(dm.IsKimatuZeinukiSeiseiZumi(0, 5));
    EXPECT_EQ(dm.GetOutputZeikbn_TaxSinkokusyo(0, 1, 0), 1);
    EXPECT_EQ(dm.GetOutputZeikbn_TaxSinkokusyo(0, 0, 2), 0);
    EXPECT_EQ(dm.GetOutputZeikbn_TaxSinkokusyo(2, 1, 0), 2);
    EXPECT_TRUE(dm.IsFurikaeSiwake());
    EXPECT_TRUE(dm.IsSyouninZumiSiwake(QString()));
    // The argument is an extra SQL condition. The approved row is entry 4 with MNUM 1, so
    // restricting to MNUM=2 finds nothing.
    EXPECT_FALSE(dm.IsSyouninZumiSiwake(QStringLiteral("(MNUM=2)")));
    AccInf.SHOKUTI = QStringLiteral("9999");
    // The account named in SHOKUTI is looked up in KAMOKUMST, where 9999 was given the mark ○ in
    // HOJOSW above.
    EXPECT_TRUE(dm.IsSyokuchiHojoAri());
    AccInf.SHOKUTI = QStringLiteral("1110");
    EXPECT_FALSE(dm.IsSyokuchiHojoAri());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmServices, WarmUpAndInputHistories)
{
    // The input histories are keyed by this operator number, so rows with FKEY 12 are the current
    // operator's and the row with 13 belongs to someone else.
    SystemDef.OPCODE2 = 12;
    auto blob = [&](const char* group, const char* key) {
        ds.Insert(QStringLiteral("ACCREG_BLOB_BINARY"), {{QStringLiteral("FGROUP"), group}, {QStringLiteral("FKEY"), key}});
    };
    blob("仕訳帳＿摘要履歴", "12");
    blob("SorvelⅢ入力＿取引履歴", "12");
    blob("仕訳帳＿摘要履歴", "13");
    open();
    // 0 loads the current year's balances and 1 the past years', and each sets its own flag. The
    // transaction used for the reading is closed again.
    dm.GetZandakaCash(0);
    EXPECT_TRUE(AccInf.CashOn_ToukiZan);
    EXPECT_FALSE(AccInf.CashOn_KakoZan);
    dm.GetZandakaCash(1);
    EXPECT_TRUE(AccInf.CashOn_KakoZan);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    // Both flags are cleared so that the call with -1 has to set them itself.
    AccInf.CashOn_ToukiZan = AccInf.CashOn_KakoZan = false;
    dm.GetZandakaCash(-1);
    EXPECT_TRUE(AccInf.CashOn_ToukiZan && AccInf.CashOn_KakoZan);
    // The two histories of operator 12 are gone, and operator 13 keeps his although its group name
    // is the same as one of theirs.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LIST(FKEY) FROM ACCREG_BLOB_BINARY")), QStringLiteral("13"));
    // Never raises, also without a data set.
    dm.fnAccDatDisConnected(ds.Folder());
    AccInf.CashOn_ToukiZan = false;
    EXPECT_NO_THROW(dm.GetZandakaCash(0));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmServices, ServerReachability)
{
    EXPECT_TRUE(dm.IsFirebirdRunning());  // stand-alone: no check
    AppType = nvatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    {
        // The server lives only in this block. The checks after it work on ports where nothing
        // answers as Firebird.
        testsupport::FbServer server;
        FbPort = server.port();
        EXPECT_TRUE(dm.IsFirebirdRunning());
        EXPECT_EQ(messages.count(), 0);
    }
    // A port nobody listens on: refused at once, explained to the user.
    testsupport::ClosedPort closed;
    // The number is kept because the later steps switch FbPort back to this refusing port after
    // using others.
    const int closedPort = closed.port();
    FbPort = closedPort;
    // Refused at once: with a wait for the port far longer than any run,
    // the answer comes as the refusal, not after the wait.
    dm.FbPortTimeoutMs = nvtest::kHangGuardMs;
    // Started after the timeout is set, so that the elapsed time covers just the check and can be
    // compared with the full wait.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dm.IsFirebirdRunning());
    EXPECT_LT(t.elapsed(), dm.FbPortTimeoutMs);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtInformation);
    // The text names server and port and says that the connection was refused. A silent port gets
    // different wording below, so a user can tell a stopped service from an unreachable computer.
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral(
        "ログイン処理に失敗しました。\rデータサーバー「127.0.0.1」がポート%1への接続を拒否しました(ポートで待ち受けているものがありません)。\r"
        "サーバー上でFirebirdサービスが起動しているか、ポート番号が正しいか確認して下さい。").arg(closedPort)))
        << messages.last().Text.toStdString();
    // The firewall and the settings button are among the causes of a closed or silent port.
    const QString hints = QStringLiteral(
        "\rファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"
        "\rログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。");
    EXPECT_TRUE(messages.last().Text.endsWith(hints)) << messages.last().Text.toStdString();
    // A port that never answers is told apart from a closed one, after the wait.
    {
        testsupport::SilentPort silent;
        FbPort = silent.port();
        // Short enough for a test, yet long enough to measure. The lower bound of 550 leaves a
        // little room for timers that fire slightly early.
        dm.FbPortTimeoutMs = 600;
        t.restart();
        EXPECT_FALSE(dm.IsFirebirdRunning());
        EXPECT_GE(t.elapsed(), 550);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral(
            "ログイン処理に失敗しました。\rデータサーバー「127.0.0.1」のポート%1から、待ち時間内に何の応答もありませんでした。\r"
            "サーバーのコンピュータが起動してネットワークに接続されているか").arg(silent.port())))
            << messages.last().Text.toStdString();
        EXPECT_TRUE(messages.last().Text.endsWith(hints)) << messages.last().Text.toStdString();
        // Asked to give up, it gives up at once (not at the end of its wait)
        // and says nothing.
        messages.clear();
        dm.FbPortTimeoutMs = nvtest::kHangGuardMs;
        t.restart();
        // The function passed in is asked while the probe waits and says yes after 200 ms. The
        // probe must then return Cancelled long before its timeout, and unlike IsFirebirdRunning()
        // it shows no message.
        EXPECT_EQ(dm.ProbeServerPort([&t] { return t.elapsed() > 200; }), TDM::TPortAnswer::Cancelled);
        EXPECT_LT(t.elapsed(), dm.FbPortTimeoutMs);
        EXPECT_EQ(messages.count(), 0);
        dm.FbPortTimeoutMs = 3000;
        // Back to the refusing port, so that the next check fails at once and does not sit out a
        // wait.
        FbPort = closedPort;
    }
    AppType = nvatSBC;
    SbcKind = 2;
    EXPECT_FALSE(dm.IsFirebirdRunning());
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("\rRDSソリューションが正常に動作しているか確認して下さい。\r")));
    EXPECT_FALSE(messages.last().Text.contains(QStringLiteral("Windows")));
    // TearDown does not reset this global, so the test has to do it itself.
    SbcKind = 0;
    // The port written with the computer name is the one tried; the default
    // port is then not asked.
    {
        testsupport::FbServer server;
        AppType = nvatCS;
        // The default port refuses connections, so a positive answer proves that the port written
        // after the server name was used.
        FbPort = closedPort;
        SystemDef.SERVERNAME = QStringLiteral("localhost/%1").arg(server.port());
        messages.clear();
        EXPECT_TRUE(dm.IsFirebirdRunning());
        EXPECT_EQ(messages.count(), 0);
    }
    // A name that does not resolve is said so.
    SystemDef.SERVERNAME = QStringLiteral("nv-no-such-host.invalid");
    EXPECT_FALSE(dm.IsFirebirdRunning());
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("「nv-no-such-host.invalid」が見つかりません。")))
        << messages.last().Text.toStdString();
}

} // namespace
