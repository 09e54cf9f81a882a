#include "database/DataModule.h"
#include "database/InUseMarks.h"
#include "database/SchemaProcedures.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "datasets/core/uAccClasses.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"
#include "HeldDatabase.h"
#include "TempDatabase.h"
#include "WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

TDateTime date(int y, int m, int d)
{
    return TDateTime::encodeDate(y, m, d);
}

// An individual's (or a medical corporation's) data set with its system
// accounts, tax master and a few settings.
void fillDataSet(TempDatabase& ds, int dataType, int codeType)
{
    ds.Exec(QStringLiteral(
                "UPDATE ACCDEF1 SET GROUPID=3, ENTTEXT='青色申告', SERIAL='S-1', TANTOU=2, GYOUSHU=5, DATATYPE=:DT, "
                "CODETYPE=:CT, SCODE1='K001', SKANA='ﾔﾏﾀﾞ', SHOUGOU='山田商店', AO_SIMEI='山田太郎', NENDO=6, "
                "KISHU='2024-04-01', KIMATU='2025-03-31', KAISI='2024-04-01', SIME=99, KAISINO=4, "
                "OLD_TAX_RATE1=3.0000, NEW_TAX_RATE5=10.0000, CHG_DAYS2='2019-10-01', KANSA_FIXDATE='2024-12-31', "
                "TAXU_HASUU=1, TAXH_HASUU=2, TAXDEFUH=1, TAXKANNI=0, SITEN=0, BUMON=1, FUMEI_KCODE='9990', "
                "GENKA_HWORD1='製造原価', GENKA_HWORD6='外注', PASWORD='Secret', WEB_HOLDER='web1', "
                "KURIKOSI2=4, CLOUD_LINE=2, SDAI_HASUU3=1, READ_ONLY=0"),
            {{QStringLiteral("DT"), dataType}, {QStringLiteral("CT"), codeType}});
    const std::pair<const char*, const char*> accounts[] = {
        {"1110", "現金"}, {"1910", "仮払消費税"}, {"2910", "仮受消費税"}, {"3110", "繰越利益剰余金"},
        {"9999", "諸口"}, {"3310", "事業主貸"}, {"3320", "事業主借"}, {"3330", "元入金"},
        {"8110", "給料"}, {"3120", "前期繰越利益"}, {"9990", "不明"}};
    for (const auto& [code, name] : accounts) {
        ds.Insert(QStringLiteral("ACCDEF2"), {{QStringLiteral("KCODE"), code}, {QStringLiteral("KNAME"), QString::fromUtf8(name)}});
        ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), code},
                                                {QStringLiteral("USERCODE"), QStringLiteral("U") + QLatin1String(code)},
                                                {QStringLiteral("KNAME"), QString::fromUtf8(name)}});
    }
    ds.Insert(QStringLiteral("ACCTOTALNAME"), {{QStringLiteral("KGROUP"), "5580"}, {QStringLiteral("PLUSNAME"), "材料費計"}});
    ds.Insert(QStringLiteral("BUMONMST"), {{QStringLiteral("BCODE"), "01"}});
    ds.Insert(QStringLiteral("BUMONMST"), {{QStringLiteral("BCODE"), ""}});
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "00"}, {QStringLiteral("TL_JIGYOU"), 16},
                                            {QStringLiteral("XSTR"), "RENDOCODE=12"}, {QStringLiteral("SIWAKECOUNT"), 4}});
    for (int code : {110, 610, 714, 800, 99})
        ds.Insert(QStringLiteral("TAXMST"), {{QStringLiteral("TAX_CODE"), code}, {QStringLiteral("TAX_NAME"), QStringLiteral("T%1").arg(code)},
                                             {QStringLiteral("TAX_UH"), code == 610 ? 1 : code == 714 ? 2 : 0}});
    auto reg = [&ds](const char* key, const char* type, const char* value) {
        ds.Insert(QStringLiteral("ACCREG"), {{QStringLiteral("AGROUP"), "基本設定"}, {QStringLiteral("ACODE"), QString::fromUtf8(key)},
                                             {QStringLiteral("ATYPE"), QString::fromUtf8(type)}, {QStringLiteral("ATEXT"), QString::fromUtf8(value)}});
    };
    reg("合算データ数", "整数", "2");
    reg("科目コード桁数", "整数", "2");
    reg("データパスワード", "文字", "　pass ");
    reg("使用税率3%", "論理", "TRUE");
}

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("MixedCase");
        SystemDef.OPCODE = 10001;
        SystemDef.OPNAME = QStringLiteral("担当者");
        SystemDef.GROUPID = 1;
        SystemDef.IBPATHDEF = sys.Folder();
        sys.Disconnect();
    }
    void TearDown() override
    {
        AccInf = TACCINF{};
        SystemDef = TSystemDef{};
        FbPort = 3051;
        AppType = nvatSA;
    }

    TempDatabase sys{DbKind::System};
    MessageRecorder messages;
};

// Drops the routines and views that use a column (and whatever uses those),
// so the column can go as in an old layout.

} // namespace

TEST(DataModuleNames, DatabaseNameAndParameters)
{
    struct Case {
        TNvAppType type;
        const char* host;
        const char* folder;
        bool force;
        const char* expected;
    };
    FbPort = 3051;
    for (const Case& c : {Case{nvatSA, "srv", "/data/0001/", false, "/data/0001/fmacc2.fdb"},
                          Case{nvatCS, "srv", "/data/0001", false, "srv/3051:/data/0001/fmacc2.fdb"},
                          Case{nvatCS, "srv", "C:\\DATA\\0001\\", false, "srv/3051:C:\\DATA\\0001\\fmacc2.fdb"},
                          // the server's own computer goes through the server like any other
                          Case{nvatCS, "127.0.0.1", "/data/0001", false, "127.0.0.1/3051:/data/0001/fmacc2.fdb"},
                          Case{nvatCS, "localhost", "/data/0001", false, "localhost/3051:/data/0001/fmacc2.fdb"},
                          Case{nvatCS, "", "/data/0001", false, "/data/0001/fmacc2.fdb"},
                          Case{nvatSA, "127.0.0.1", "/data/0001", false, "/data/0001/fmacc2.fdb"},
                          Case{nvatSA, "127.0.0.1", "/data/0001", true, "/data/0001/fmacc2.fdb"},
                          Case{nvatSBC, "h", "/d", false, "h/3051:/d/fmacc2.fdb"}})
        EXPECT_EQ(TDM::fnDatabaseName(c.type, QLatin1String(c.host), QLatin1String(c.folder), QStringLiteral("fmacc2.fdb"), c.force),
                  QLatin1String(c.expected));
    SystemDef.IBUSER = QStringLiteral("FENMOR");
    SystemDef.PASWORD = QStringLiteral("PaSs");
    EXPECT_EQ(TDM::fnConnectParams(), (QStringList{QStringLiteral("user_name=FENMOR"), QStringLiteral("password=PaSs"),
                                                   QStringLiteral("lc_ctype=UTF8"), QStringLiteral("connect_timeout=8")}));
    SystemDef = TSystemDef{};
}

TEST(DataModuleHandlers, PathsAndGridValidation)
{
    TDM dm;
    QString host, path;
    EXPECT_TRUE(dm.GetConectionTcp(QStringLiteral("\\\\srv\\share\\a\\b"), host, path));
    EXPECT_EQ(host, QStringLiteral("srv"));
    EXPECT_EQ(path, QStringLiteral("c:\\pelmora\\sharedata\\a\\b"));
    dm.ServerShareDataFolder = QStringLiteral("/srv/fenmor/share");
    EXPECT_TRUE(dm.GetConectionTcp(QStringLiteral("\\\\srv\\share\\a"), host, path));
    EXPECT_EQ(path, QStringLiteral("/srv/fenmor/share\\a"));
    EXPECT_FALSE(dm.GetConectionTcp(QStringLiteral("C:\\data"), host, path));
    EXPECT_TRUE(host.isEmpty());
    EXPECT_TRUE(path.isEmpty());

    struct Case {
        void (*handler)(QVariant&, QString&, bool&);
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{&TDM::cxEditRepo_Text_Hizuke6PropertiesValidate, " 1/ 2/ 3", "01/02/03"},
                          Case{&TDM::cxEditRepo_Text_Hizuke6PropertiesValidate, "  /  /  ", "00/00/00"},
                          Case{&TDM::cxEditRepo_Text_Hizuke6PropertiesValidate, "12/31", "12/31"},
                          Case{&TDM::cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate, "100.5", "100"},
                          Case{&TDM::cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate, "-3", "0"},
                          Case{&TDM::cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate, "100", "100"},
                          Case{&TDM::cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate, "abc", "0"}}) {
        QVariant value = QString::fromLatin1(c.in);
        QString errorText = QStringLiteral("kept");
        bool error = true;
        c.handler(value, errorText, error);
        EXPECT_EQ(value.toString(), QLatin1String(c.out)) << c.in;
        const bool changed = qstrcmp(c.in, c.out) != 0;
        EXPECT_EQ(error, !changed) << c.in;
    }
    QVariant minus = QStringLiteral("-");
    QString text = QStringLiteral("x");
    bool error = true;
    TDM::cxEditRepo_Curr_Kingaku11PropertiesValidate(minus, text, error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(text.isEmpty());
}

TEST(DataModuleKinds, NamesAndVersionGate)
{
    EXPECT_EQ(TDM::fnGetCodeTypeName(2, 3, true), QStringLiteral("個人／クリニック"));
    EXPECT_EQ(TDM::fnGetCodeTypeName(1, 1, true), QStringLiteral("法人"));
    EXPECT_EQ(TDM::fnGetCodeTypeName(3, 1, false), QString());
    EXPECT_THROW(TDM::fnGetCodeTypeName(1, 2, false), std::runtime_error);
    EXPECT_THROW(TDM::fnGetDataTypeName(4), std::runtime_error);
    try {
        TDM::fnGetCodeTypeName(2, 9, false);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=9)"));
    }
    TDM dm;
    MessageRecorder messages;
    SystemDef.AppVerMajor = 5;
    EXPECT_FALSE(dm.IsConnectDataType(2, 4, true));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_TRUE(dm.IsConnectDataType(2, 3, true));
    SystemDef.AppVerMajor = 17;
    EXPECT_TRUE(dm.IsConnectDataType(2, 4, true));
    EXPECT_FALSE(dm.IsConnectDataType(4, 1, false));
    SystemDef.AppVerMajor = 2;
    EXPECT_TRUE(dm.IsConnectDataType(4, 9, false));
    SystemDef = TSystemDef{};
}

TEST_F(DataModuleTest, LinkAndHooksFollowTheModule)
{
    {
        TDM dm;
        EXPECT_EQ(DM, &dm);
        EXPECT_EQ(AccDbLink().IBDatabaseDAT, &dm.IBDatabaseDAT);
        EXPECT_EQ(AccDbLink().IBTransactionDATSS, &dm.IBTransactionDATSS);
        EXPECT_TRUE(static_cast<bool>(TaxMstLoadProc));
    }
    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(AccDbLink().IBDatabaseDAT, nullptr);
    EXPECT_FALSE(static_cast<bool>(TaxMstLoadProc));
    EXPECT_FALSE(static_cast<bool>(DataInfoHooks.SiwakeCount));
}

TEST_F(DataModuleTest, OpensAStandardDataSetAndReadsItsDefinition)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 2, 1);
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), true));
    ASSERT_TRUE(dm.fnGetAccInfo()) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());

    const TACCINF& a = AccInf;
    EXPECT_EQ(a.GROUPID, 3);
    EXPECT_EQ(a.ENTTEXT, QStringLiteral("青色申告"));
    EXPECT_EQ(a.SERIAL, QStringLiteral("S-1"));
    EXPECT_EQ(a.DATATYPE, 2);
    EXPECT_EQ(a.DATATYPENAME, QStringLiteral("個人"));
    EXPECT_EQ(a.CODETYPENAME, QStringLiteral("一般"));
    EXPECT_EQ(a.SKANA, QStringLiteral("ﾔﾏﾀﾞ"));
    EXPECT_EQ(a.SHOUGOU, QStringLiteral("山田商店"));
    EXPECT_EQ(a.AO_SIMEI, QStringLiteral("山田太郎"));
    EXPECT_EQ(a.KISHU, date(2024, 4, 1));
    EXPECT_EQ(a.KIMATU, date(2025, 3, 31));
    EXPECT_EQ(a.OLD_TAX_RATE[1], Currency::fromInt(3));
    EXPECT_EQ(a.NEW_TAX_RATE[5], Currency::fromInt(10));
    EXPECT_EQ(a.CHG_DAYS[2], date(2019, 10, 1));
    EXPECT_EQ(a.TAXU_HASUU, 1);
    EXPECT_EQ(a.TAXH_HASUU, 2);
    EXPECT_EQ(a.SDAI_HASUU3, 1);
    EXPECT_EQ(a.BUMON_KANRI, 1);
    EXPECT_EQ(a.SEIZOGENKA_TITLE, QStringLiteral("製造原価"));
    EXPECT_EQ(a.SEIZOGENKA_GAICHUHI, QStringLiteral("外注"));
    EXPECT_EQ(a.SEIZOGENKA_ZAIRYOHI_SUM, QStringLiteral("材料費計"));
    EXPECT_EQ(a.PASWORD, QStringLiteral("Secret"));
    EXPECT_EQ(a.PASWORD2[0], QStringLiteral("Secret"));
    EXPECT_EQ(a.WEB_HOLDER2[0], QStringLiteral("web1"));
    EXPECT_EQ(a.CLOUD_LINE, 2);
    EXPECT_EQ(a.TAXDEFUH_A[0], 1);
    EXPECT_EQ(a.TAXDEFUH_A[1], 0);
    EXPECT_EQ(a.TAXDEFUH_A[2], 4);
    EXPECT_EQ(a.SWKNO_KIRIKAE, 1);
    EXPECT_EQ(a.ZaimuDataType, nvztBasic);
    EXPECT_EQ(a.SITEN_HonbuUse, 0);
    EXPECT_EQ(a.StartMNum, fnTukiToKikanIdx(4));
    EXPECT_EQ(a.EndMNum12, 11);
    EXPECT_EQ(a.GENKIN, QStringLiteral("1110"));
    EXPECT_EQ(a.UC_GENKIN, QStringLiteral("U1110"));
    EXPECT_EQ(a.UC_KARIUKEZ, QStringLiteral("U2910"));
    EXPECT_EQ(a.MOTOIREKIN, QStringLiteral("3330"));
    EXPECT_TRUE(a.KYUYO.isEmpty());
    EXPECT_TRUE(a.UKETORI_TEGATA.isEmpty());
    EXPECT_EQ(a.UC_FUMEI_KCODE, QStringLiteral("U9990"));
    EXPECT_EQ(a.KISHU_A[1], date(2023, 4, 1));
    EXPECT_EQ(a.KIMATU_A[1], date(2024, 3, 31));
    EXPECT_EQ(a.KISHU_A[2], date(2022, 4, 1));
    EXPECT_EQ(a.KIMATU_A[2], date(2023, 3, 31));
    for (int y = 0; y <= 2; ++y)
        EXPECT_EQ(a.KikanTsukisu[y], 12);
    EXPECT_EQ(a.GassanChildCnt, 2);
    EXPECT_EQ(a.KCodeLenMode, nvkcLen3);
    EXPECT_EQ(a.KobetuGenkaAlias, QStringLiteral("個別原価"));
    EXPECT_EQ(a.BUMCNT, 1);
    EXPECT_TRUE(a.UseFenmorClub_RendoCD);
    EXPECT_EQ(a.DataVerMajor, 17);
    EXPECT_EQ(a.DataPassword, QString());  // version 17 reads only the scrambled key, absent here
    EXPECT_EQ(a.OutputSwkRecKbn, 1);
    EXPECT_TRUE(a.UseZeiritu[0]);
    EXPECT_FALSE(a.UseZeiritu[1]);
    EXPECT_TRUE(a.UseZeiritu[2]);
    EXPECT_EQ(ZeirituList.size(), 5u);
    EXPECT_EQ(a.KessanHizuke[0], date(2024, 6, 30));
    EXPECT_EQ(a.KessanHizuke[1], date(2024, 9, 30));
    EXPECT_EQ(a.KessanHizuke[2], date(2024, 12, 31));
    EXPECT_EQ(a.KessanHizuke[3], date(2025, 3, 31));
    EXPECT_TRUE(a.KANSA_FIXKessanSiwake);
    EXPECT_EQ(dm.cxEditRepo_Text_KCODE.MaxLength, 4);

    // The tax master of this data set.
    TTaxKbnRec tax;
    ASSERT_TRUE(fnGetTaxKbnRec(714, tax));
    EXPECT_EQ(tax.KariukeKaribaraiKbn, 2);
    EXPECT_EQ(tax.ClassKbn, 2);
    struct ClassCase {
        int code, cls;
    };
    for (const ClassCase& c : {ClassCase{99, 0}, ClassCase{800, 0}, ClassCase{110, 1}, ClassCase{610, 1}}) {
        ASSERT_TRUE(fnGetTaxKbnRec(c.code, tax));
        EXPECT_EQ(tax.ClassKbn, c.cls) << c.code;
    }

    // In use: marked in the information file.
    const platform::IniFile ini(QDir(ds.Folder()).filePath(QStringLiteral("fmacc2.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1), nvdsExec);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), -1), 10001);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QString()), QStringLiteral("山田商店"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATAINFO"), QStringLiteral("SIWAKE"), -1), 4);

    // The reading runs in a read-only transaction of its own: afterwards the
    // data set's transaction writes as before. A transaction the caller has
    // running is used as it is and stays open.
    const QStringList params = dm.IBTransactionDAT.Params;
    ASSERT_TRUE(dm.fnGetAccInfo());
    EXPECT_EQ(dm.IBTransactionDAT.Params, params);
    EXPECT_TRUE(dm.fnPutAccTotalName(KGroupCodeTbl[60], QStringLiteral("PLUSNAME"), QStringLiteral("材料")));
    dm.IBTransactionDAT.StartTransaction();
    ASSERT_TRUE(dm.fnGetAccInfo());
    ASSERT_TRUE(dm.IBTransactionDAT.Active());
    EXPECT_TRUE(dm.fnPutAccTotalName(KGroupCodeTbl[60], QStringLiteral("PLUSNAME"), QStringLiteral("材料費")));
    dm.IBTransactionDAT.Commit();
    EXPECT_EQ(dm.fnGetAccTotalName(KGroupCodeTbl[60], QStringLiteral("PLUSNAME")), QStringLiteral("材料費"));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DataModuleTest, MedicalDataSetSetsTheMedicalLayoutAndAccounts)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 3, 1);
    ds.Exec(QStringLiteral("UPDATE ACCVERSION SET MAJOR=6, MINOR1=1"));
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    EXPECT_EQ(AccInf.ZaimuDataType, nvztTolvane);
    EXPECT_EQ(AccInf.DATATYPENAME, QStringLiteral("医療法人"));
    EXPECT_EQ(AccInf.SITEN_HonbuUse, 1);
    EXPECT_EQ(AccInf.KYUYO, QStringLiteral("8110"));
    EXPECT_EQ(AccInf.ZENKIKURIKOSI, QStringLiteral("3120"));
    EXPECT_TRUE(AccInf.MOTOIREKIN.isEmpty());
    EXPECT_EQ(AccInf.DataPassword, QStringLiteral("pass"));  // version 6: the plain key, trimmed
    EXPECT_EQ(ZeirituList.size(), 3u);
    EXPECT_EQ(KGroupCodeTbl[72], QStringLiteral("6950"));
    EXPECT_EQ(fnBalanceRecMax(), 700);
}

TEST_F(DataModuleTest, OldLayoutWithoutOptionalColumnsReadsDefaults)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 2, 1);
    ds.DropColumns(QStringLiteral("ACCDEF1"),
                   {QStringLiteral("KESSAN_KIKAN"), QStringLiteral("CASHFLOW_KIKAN1"), QStringLiteral("CASHFLOW_KIKAN2"),
                    QStringLiteral("SDAI_HASUU3"), QStringLiteral("GENKA_HWORD6"), QStringLiteral("WEB_HOLDER"),
                    QStringLiteral("CLOUD_LINE"), QStringLiteral("CLOUD_TIME"), QStringLiteral("READ_ONLY"),
                    QStringLiteral("KURIKOSI1"), QStringLiteral("KURIKOSI2")});
    ds.Disconnect();
    AccInf.KESSAN_KIKAN = 9;  // an optional column without default keeps its value
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    // Opened as the wizard opens it: the information file is written too.
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), true));
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
    EXPECT_EQ(platform::IniFile(QDir(ds.Folder()).filePath(QStringLiteral("fmacc2.ini")))
                  .ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1),
              nvdsExec);
    AccInf.KESSAN_KIKAN = 9;
    ASSERT_TRUE(dm.fnGetAccInfo()) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(AccInf.KESSAN_KIKAN, 9);
    EXPECT_EQ(AccInf.SDAI_HASUU3, 0);
    EXPECT_TRUE(AccInf.WEB_HOLDER.isEmpty());
    EXPECT_EQ(AccInf.CLOUD_LINE, 0);
    EXPECT_EQ(AccInf.Read_Only, 0);
    EXPECT_EQ(AccInf.TAXDEFUH_A[1], AccInf.TAXDEFUH);
    EXPECT_EQ(AccInf.TAXDEFUH_A[2], AccInf.TAXDEFUH);
    EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("山田商店"));
}

// Opening and reading a data set leaves it as it was: settings it does not
// hold read as their defaults, and no row is added.
TEST_F(DataModuleTest, OpeningWritesNothingIntoTheDataSet)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 2, 1);
    ds.Exec(QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワード'"));
    const QString rows = QStringLiteral("SELECT LIST(AGROUP || '/' || ACODE || '=' || COALESCE(ATEXT, '-'), '|') FROM ACCREG");
    const QString before = ds.ScalarText(rows);
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), true));
    ASSERT_TRUE(dm.fnGetAccInfo());
    ASSERT_EQ(AccInf.DataVerMajor, 17);
    EXPECT_TRUE(dm.IsDataPassword(0));
    EXPECT_TRUE(AccInf.KANSA_FIXKessanSiwake);  // a missing setting still reads as its default
    EXPECT_TRUE(dm.fnAccDatDisConnected(ds.Folder(), true, false, false));
    EXPECT_EQ(messages.count(), 0);
    ds.Connect();
    EXPECT_EQ(ds.ScalarText(rows), before);
    EXPECT_EQ(ds.Count(QStringLiteral("ACCREG"), QStringLiteral("WHERE ACODE STARTING WITH 'データパスワード'")), 0);
}

// The in-use mark in the data folder cannot be written: the data set is open
// all the same, and the user reads exactly that.
TEST_F(DataModuleTest, UnwritableInUseMarkConnectsAndSaysSo)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 2, 1);
    ds.Disconnect();
    ASSERT_TRUE(QDir(ds.Folder()).mkdir(QStringLiteral("fmacc2.ini")));  // a folder where the file belongs
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    EXPECT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), true));
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtWarning);
    EXPECT_TRUE(messages.last().Text.startsWith(
        QStringLiteral("データに接続しましたが、使用中であることをデータフォルダの情報ファイルに記録できませんでした。")))
        << messages.last().Text.toStdString();
    EXPECT_FALSE(messages.last().Text.contains(QStringLiteral("接続処理に失敗しました")));
}

// A company name with a line break: the information file gets it on one line,
// the catalogue and the data set keep it whole.
TEST_F(DataModuleTest, LineBreakInTheCompanyNameOpensTheDataSet)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 2, 1);
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S"), {{QStringLiteral("S"), QStringLiteral("山田\r\n商店")}});
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), true));
    ASSERT_TRUE(dm.fnGetAccInfo());
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
    EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("山田\r\n商店"));
    const platform::IniFile ini(QDir(ds.Folder()).filePath(QStringLiteral("fmacc2.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1), nvdsExec);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QString()), QStringLiteral("山田 商店"));
}

TEST_F(DataModuleTest, MissingDefinitionRowIsReportedAndCallerTransactionKept)
{
    TempDatabase ds(DbKind::DataSet);
    ds.Exec(QStringLiteral("DELETE FROM ACCDEF1"));
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    dm.IBTransactionDAT.StartTransaction();
    EXPECT_FALSE(dm.fnGetAccInfo());
    EXPECT_TRUE(dm.IBTransactionDAT.Active());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。")));
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("基本情報の取得に失敗しました。")));
    dm.IBTransactionDAT.Rollback();
}

TEST_F(DataModuleTest, MissingFileIsSilentAndKeepsTheOpenDataSet)
{
    TempDatabase ds(DbKind::DataSet);
    ds.Disconnect();
    QTemporaryDir empty;
    TDM dm;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_FALSE(dm.fnAccDatConnected(QString(), empty.path(), false));
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(dm.fnAccDatZenkiConnected(QString(), QString()));
    EXPECT_TRUE(dm.fnAccDatZenkiConnected(QString(), ds.Folder()));
    EXPECT_TRUE(dm.fnAccDatZenkiDisConnected());
    EXPECT_FALSE(dm.IBDatabaseZEN.Connected());
}

TEST_F(DataModuleTest, ReconnectRollsBackOpenWorkAndClearsTheDefinition)
{
    TempDatabase first(DbKind::DataSet);
    fillDataSet(first, 2, 1);
    first.Disconnect();
    TempDatabase second(DbKind::DataSet);
    fillDataSet(second, 2, 1);
    second.Exec(QStringLiteral("DELETE FROM TAXMST WHERE TAX_CODE=714"));
    second.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), first.Folder(), false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    TTaxKbnRec tax;
    ASSERT_TRUE(fnGetTaxKbnRec(714, tax));
    dm.IBTransactionDAT.StartTransaction();
    TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
    q.SQL.Add(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='未確定'"));
    q.ExecQuery();

    ASSERT_TRUE(dm.fnAccDatConnected(QString(), second.Folder(), false));
    EXPECT_FALSE(fnAccInfLoaded());
    EXPECT_FALSE(fnGetTaxKbnRec(714, tax));  // the second data set's master
    first.Connect();
    EXPECT_EQ(first.ScalarText(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringLiteral("山田商店"));
}

TEST_F(DataModuleTest, DisconnectMarksFreeUpdatesTheCatalogueAndClearsAccInf)
{
    TempDatabase ds(DbKind::DataSet);
    fillDataSet(ds, 2, 1);
    ds.Disconnect();
    sys.Connect();
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 1}, {QStringLiteral("GROUPID"), 1},
                                            {QStringLiteral("PASNAME"), ds.Folder()}, {QStringLiteral("ENTTEXT"), "旧名"},
                                            {QStringLiteral("VER_TEXT"), "17.0.0"}});
    sys.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), true));
    ASSERT_TRUE(dm.fnGetAccInfo());
    EXPECT_TRUE(dm.fnAccDatDisConnected(ds.Folder(), true, true, true));
    EXPECT_EQ(messages.count(), 0) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    EXPECT_FALSE(fnAccInfLoaded());
    EXPECT_TRUE(AccInf.SHOUGOU.isEmpty());

    const platform::IniFile ini(QDir(ds.Folder()).filePath(QStringLiteral("fmacc2.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1), nvdsNone);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));

    sys.Connect();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=1")), QStringLiteral("山田商店"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")), QStringLiteral("青色申告"));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT VER_MAJOR FROM DATALIST WHERE REC=1")), 17);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT EXTRACT(MONTH FROM KISHU) FROM DATALIST WHERE REC=1")), 4);
    // The edition text is computed from the data set's version (17.0, no named
    // edition installed here) and replaces the stored text; never an empty one.
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT VER_TEXT FROM DATALIST WHERE REC=1")), QStringLiteral("17.0"));
}

TEST_F(DataModuleTest, InUseCountsOtherAttachmentsOnly)
{
    TempDatabase ds(DbKind::DataSet);
    ds.Disconnect();
    TDM dm;
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), QStringLiteral("  "), false));
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    EXPECT_TRUE(dm.AccDatInConnection(1, QString(), ds.Folder(), true));
    ds.Connect();  // another user
    EXPECT_TRUE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    dm.fnAccDatDisConnected(ds.Folder());
    EXPECT_TRUE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    ds.Disconnect();
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    // Another program of this machine working in it, through an engine of its
    // own: the file cannot be opened here, and that is someone on it.
    {
        nvtest::HeldDatabase other(ds.Path());
        EXPECT_TRUE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    }
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), ds.Folder(), false));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DataModuleTest, DropDeletesTheFileAndFailuresGoThroughTheHandler)
{
    TempDatabase ds(DbKind::DataSet);
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.AccDatDropDatabase(QString(), ds.Folder()));
    EXPECT_FALSE(QFile::exists(ds.Path()));
    EXPECT_FALSE(dm.AccDatDropDatabase(QString(), ds.Folder()));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ユーザーデータベースの削除処理に失敗しました。")));
}

TEST_F(DataModuleTest, DamagedFileIsReportedAndCheckedThroughTheHook)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("fmacc2.fdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    int checks = 0;
    DataBaseValidateProc = [&checks](const QString&, const QString&, int32_t silent, QVariant& result) {
        ++checks;
        EXPECT_EQ(silent, 1);
        result = 0;
    };
    SystemDef.DataHasonCheck = 1;
    TDM dm;
    EXPECT_FALSE(dm.fnAccDatConnected(QString(), dir.path(), false));
    DataBaseValidateProc = nullptr;
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。")));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(dm.ValidateFbDataBase(QString(), dir.path(), 1, 1), 1);  // no hook: usable
    SystemDef.DataHasonCheck = 0;
    EXPECT_EQ(dm.ValidateFbDataBase(QString(), dir.path(), 1, 0), 1);
}

// Work on a database other than the open data set (dropping one, opening a
// prior year, asking who is on one) logs its errors with that database.
TEST_F(DataModuleTest, ErrorsOnAnotherDatabaseAreLoggedWithThatDatabase)
{
    QTemporaryDir logs;
    SystemDef.LOG = logs.path();
    TempDatabase open(DbKind::DataSet);
    open.Disconnect();
    QTemporaryDir dir;
    const QString damaged = dir.filePath(DataFileName);
    QFile junk(damaged);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), open.Folder(), false));
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"drop", [&] { dm.AccDatDropDatabase(QString(), dir.path()); }},
        {"prior year", [&] { dm.fnAccDatZenkiConnected(QString(), dir.path()); }},
        {"in use", [&] { dm.AccDatInConnection(1, QString(), dir.path(), false); }},
    };
    for (const auto& [road, run] : roads) {
        QFile::remove(logs.filePath(QStringLiteral("ErrFbAccess.log")));
        run();
        QFile log(logs.filePath(QStringLiteral("ErrFbAccess.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << road;
        const QString text = QString::fromLocal8Bit(log.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral(",DBName=") + damaged + QStringLiteral(","))) << road << text.toStdString();
        EXPECT_FALSE(text.contains(open.Folder())) << road << text.toStdString();
    }
    dm.fnAccDatDisConnected();
}

TEST_F(DataModuleTest, EventsAreRecordedInTheSystemDatabase)
{
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    dm.IBTransactionDEF.StartTransaction();
    dm.SETEVENT(5, 10001, QStringLiteral("データを開きました"));
    EXPECT_TRUE(dm.IBTransactionDEF.Active());  // the caller's transaction stays open
    dm.IBTransactionDEF.Commit();
    sys.Connect();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT TXT FROM EVENTLOG WHERE EVENTNO=5")), QStringLiteral("データを開きました"));
}

TEST_F(DataModuleTest, OverTcpWithTheServer)
{
    testsupport::FbServer server;
    // The system database and a data set, built here and placed in the
    // server's folder.
    for (auto [kind, file] : {std::pair{DbKind::System, QStringLiteral("fmaccdef2.fdb")},
                              std::pair{DbKind::DataSet, QStringLiteral("fmacc2.fdb")}}) {
        TempDatabase built(kind, file);
        built.Disconnect();
        ASSERT_TRUE(QFile::copy(built.Path(), server.dataDir() + QLatin1Char('/') + file));
    }
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = server.dataDir();
    SystemDef.PASWORD = server.password();

    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    EXPECT_TRUE(TIBDatabase::IsRemoteName(dm.IBDatabaseDEF.DatabaseName));
    // The data file's existence is asked of the server's own file routine
    // (the UDR module, confined to the server's data folder).
    EXPECT_TRUE(dm.AccFileExists(server.dataDir() + QStringLiteral("/fmacc2.fdb"), AppType));
    EXPECT_FALSE(dm.AccFileExists(server.dataDir() + QStringLiteral("/none.fdb"), AppType));
    EXPECT_FALSE(dm.ServerFileOperation(QStringLiteral("FExist"), QStringLiteral("/etc/passwd"), QString()));
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), server.dataDir(), true));
    EXPECT_TRUE(TIBDatabase::IsRemoteName(dm.IBDatabaseDAT.DatabaseName));
    EXPECT_FALSE(QFile::exists(server.dataDir() + QStringLiteral("/fmacc2.ini")));  // client/server writes no file
    ASSERT_TRUE(dm.fnGetAccInfo()) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(AccInf.DataVerMajor, 17);
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), server.dataDir(), false));
    EXPECT_TRUE(dm.fnAccDatDisConnected(server.dataDir()));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    dm.IBDatabaseDEF.Close();

    // The password keeps its case: the upper-cased one is refused.
    SystemDef.PASWORD = server.password().toUpper() == server.password() ? server.password().toLower()
                                                                         : server.password().toUpper();
    EXPECT_FALSE(dm.fnAccDefConnected());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
    EXPECT_THROW(dm.fnAccDefConnected(QString(), false), EIBError);
    SystemDef.SERVERNAME.clear();
    EXPECT_FALSE(dm.fnAccDefConnected());
    EXPECT_EQ(messages.count(), 1);
}

// The trial balance's procedure as this program's scripts give it, and the
// bodies an earlier program (before each branch allocated its own common
// department) and a later one (one line more) wrote.
struct MovesBodies {
    QString current, earlier, later;
};

MovesBodies movesBodies()
{
    MovesBodies b;
    QFile f(QDir(nvtest::SqlRoot()).filePath(QStringLiteral("dataset/041_balance_procedures.sql")));
    if (!f.open(QIODevice::ReadOnly))
        return b;
    for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(f.readAll())))
        if (st.text.startsWith(QStringLiteral("CREATE OR ALTER PROCEDURE SP_SISANHYO_MOVES ")))
            b.current = st.text;
    b.earlier = b.current;
    const qsizetype from = b.earlier.indexOf(QStringLiteral("    -- Each branch keeps its own ratios"));
    const QString passEnd = QStringLiteral("      EXIT;\n    END\n");
    const qsizetype to = b.earlier.indexOf(passEnd, from);
    if (from <= 0 || to <= from)
        return MovesBodies{};
    b.earlier.remove(from, to + passEnd.size() - from);
    b.earlier.remove(QStringLiteral("  DECLARE VARIABLE BRANCH VARCHAR(10);\n"));
    b.later = b.current;
    b.later.replace(QStringLiteral("  DECLARE VARIABLE BRANCH VARCHAR(10);\n"),
                    QStringLiteral("  DECLARE VARIABLE BRANCH VARCHAR(10);\n  DECLARE VARIABLE LATER INTEGER = 0;\n"));
    return b;
}

void setBody(TIBDatabase& db, const QString& statement)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.ParamCheck = false;
    q.SQL.SetText(statement);
    q.ExecQuery();
    tr.Commit();
}

QString storedBody(TIBDatabase& db)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SP_SISANHYO_MOVES'"));
    q.ExecQuery();
    const QString text = q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    return text;
}

bool holdsBody(TIBDatabase& db, const QString& statement)
{
    const QString stored = storedBody(db);
    return !stored.isEmpty() && statement.endsWith(stored);
}

// Department 01's cash opening over every branch as the trial balance reads
// it (allocation of "00" on), through `db`.
qint64 dept01CashOpening(TIBDatabase& db)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    // A scope of several branches comes one row a branch.
    q.SQL.SetText(QStringLiteral("SELECT CAST(SUM(D) AS BIGINT) FROM SP_SISANHYO_MOVES(0, 1, 0, '', '', 0, 1, '01', '1110', NULL) "
                                 "WHERE MNUM = 0"));
    q.ExecQuery();
    const qint64 v = q.Eof() || q.Fields(0).IsNull() ? -1 : q.Fields(0).AsInt64();
    q.Close();
    tr.Commit();
    return v;
}

// Two branches that keep departments at different ratios, with cash openings
// in "00" and "01"; returns department 01's opening over both as the
// allocation rule gives it: each branch its own 01 and its own ratio of its 00.
qint64 postBranchOpenings(TempDatabase& ds)
{
    struct Place {
        const char* branch;
        const char* dept;
        qint64 opening;
        int ratio;
    };
    const Place places[] = {{"01", "00", 1000, 20}, {"01", "01", 300, 80}, {"02", "00", 2000, 50}, {"02", "01", 500, 50}};
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SITEN=1, BUMON=2 WHERE REC=1"));
    for (const char* s : {"01", "02"})
        ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), s}, {QStringLiteral("BUMEX"), 1}});
    ds.Insert(QStringLiteral("BUMONMST"), {{QStringLiteral("BCODE"), "00"}});
    qint64 expected = 0;
    for (const Place& p : places) {
        ds.Insert(QStringLiteral("SISETUBUM"), {{QStringLiteral("SCODE"), p.branch}, {QStringLiteral("BCODE"), p.dept}});
        nvtest::SqlParams row{{QStringLiteral("SCODE"), p.branch}, {QStringLiteral("BCODE"), p.dept},
                              {QStringLiteral("KCODE"), "1110"},   {QStringLiteral("HCODE"), " "},
                              {QStringLiteral("KISHU_KOMI"), Currency::fromInt(p.opening)},
                              {QStringLiteral("KISHU_NUKI"), Currency::fromInt(p.opening)}};
        for (int m = 1; m <= 16; ++m)
            row.emplace_back(QStringLiteral("HAIBUN%1").arg(m, 2, 10, QLatin1Char('0')), Currency::fromInt(p.ratio));
        ds.Insert(QStringLiteral("KAMOKU_SZ"), row);
    }
    for (const Place& p : places) {
        if (QLatin1String(p.dept) != QLatin1String("01"))
            continue;
        expected += p.opening;
        for (const Place& common : places)
            if (QLatin1String(common.branch) == QLatin1String(p.branch) && QLatin1String(common.dept) == QLatin1String("00"))
                expected += common.opening * p.ratio / 100;
    }
    return expected;
}

// A data set with the two branches' openings whose trial balance's
// procedure has `body` (the scripts where the installed program finds them);
// returns department 01's opening the posted rows give.
qint64 branchDataSet(TempDatabase& ds, const QString& body)
{
    qputenv("NV_SQL_DIR", nvtest::SqlRoot().toLocal8Bit());
    fillDataSet(ds, 2, 1);
    const qint64 expected = postBranchOpenings(ds);
    setBody(ds.Database(), body);
    return expected;
}

const QString kOlderLead = QStringLiteral("このデータの残高集計の手続きは、お使いのプログラムより古いプログラムのもののままです。"
                                          "\r試算表や月次の残高などの数字は、古いプログラムの計算によるものになります。");
// The line that names the data set the words are about.
QString folderLine(const QString& folder)
{
    return QStringLiteral("\r【データフォルダ】\r　") + folder;
}

// A data set made by an earlier program keeps that program's body of the
// trial balance's procedure: the open puts this program's in its place, but
// not while another attachment has it in use; that open still succeeds, says
// in words that the figures are the earlier program's and when that ends, and
// the next open renews it. A program that writes no stamp putting its body
// back is seen by the changed routines and undone at the next open.
TEST_F(DataModuleTest, OpenGivesAnEarlierDataSetThisProgramsProcedures)
{
    const MovesBodies bodies = movesBodies();
    ASSERT_FALSE(bodies.current.isEmpty()) << "the branch-by-branch pass is not where it was";
    TempDatabase ds(DbKind::DataSet);
    const qint64 expected = branchDataSet(ds, bodies.current);
    ASSERT_EQ(dept01CashOpening(ds.Database()), expected);
    setBody(ds.Database(), bodies.earlier);
    ASSERT_NE(dept01CashOpening(ds.Database()), expected) << "the earlier body gives this program's figures";

    // Another attachment is running the procedure: the open leaves it.
    TIBDatabase user;
    user.DatabaseName = ds.Path();
    user.Params = ds.Database().Params;
    ds.Disconnect();
    user.Open();
    TIBTransaction userTr(&user);
    userTr.StartTransaction();
    TIBSQL running(&user, &userTr);
    running.SQL.SetText(QStringLiteral("SELECT * FROM SP_SISANHYO_MOVES(0, 1, 0, '', '', 0, 1, '01', '111', NULL)"));
    running.ExecQuery();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtWarning);
    EXPECT_EQ(messages.last().Text.toStdString(),
              (kOlderLead + QStringLiteral("\r他のコンピュータまたはプログラムがこのデータを開いて手続きを使用中のため、更新できません。"
                                           "\r使用中のコンピュータやプログラムがこのデータを閉じた後、次にこのデータを開いたときに更新されます。")
               + folderLine(ds.Folder()))
                  .toStdString());
    EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.earlier)) << "a procedure in use was replaced";
    dm.fnAccDatDisConnected(ds.Folder());
    // Told once: opened again while it is still held, nothing more is said.
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    dm.fnAccDatDisConnected(ds.Folder());
    EXPECT_EQ(messages.count(), 1);
    running.Close();
    userTr.Commit();
    user.Close();

    // The next open renews it, and says nothing.
    messages.clear();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.current)) << "the earlier text was kept";
    EXPECT_EQ(dept01CashOpening(dm.IBDatabaseDAT), expected);
    dm.fnAccDatDisConnected(ds.Folder());
    EXPECT_EQ(messages.count(), 0);

    // A program that writes no stamp puts its body back: the next open sees
    // the routines changed since the stamp and renews it.
    ds.Connect();
    setBody(ds.Database(), bodies.earlier);
    ds.Disconnect();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.current)) << "a body put back without a stamp was kept";
    EXPECT_EQ(dept01CashOpening(dm.IBDatabaseDAT), expected);
    dm.fnAccDatDisConnected(ds.Folder());
    EXPECT_EQ(messages.count(), 0);
}

const QString kStampSql = QStringLiteral("SELECT CAST(RDB$DESCRIPTION AS VARCHAR(200)) FROM RDB$DATABASE");

// Stamps the data set as a later program does once it has written its
// bodies: its revision with the routines' record version as they stand.
QString stampAsLater(TempDatabase& ds)
{
    const TSchemaMark now = fnReadSchemaMark(ds.Database());
    const QString stamp = fnSchemaStampText(kSchemaProceduresRevision + 1, now.routines);
    ds.Exec(QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(stamp));
    return stamp;
}

// Bodies a later program wrote, with its stamp, are left as they are, and so
// is the stamp; and a data set of a later data version than this program
// knows is refused in words before anything is written: its procedures, its
// stamp and its in-use mark stay as they were. A later revision alone is
// opened.
TEST_F(DataModuleTest, OpenLeavesALaterProgramsProceduresAndRefusesALaterDataVersion)
{
    const MovesBodies bodies = movesBodies();
    ASSERT_FALSE(bodies.current.isEmpty());
    TempDatabase ds(DbKind::DataSet);
    const qint64 expected = branchDataSet(ds, bodies.later);
    const QString laterStamp = stampAsLater(ds);
    const QString& stampSql = kStampSql;
    ds.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
        EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.later)) << "a later program's body was replaced";
        EXPECT_EQ(dept01CashOpening(dm.IBDatabaseDAT), expected);
        dm.fnAccDatDisConnected(ds.Folder());
    }
    EXPECT_EQ(messages.count(), 0);
    ds.Connect();
    EXPECT_EQ(ds.ScalarText(stampSql), laterStamp);

    // Later data versions, over an earlier body without a stamp that any
    // open would renew.
    setBody(ds.Database(), bodies.earlier);
    ds.Exec(QStringLiteral("COMMENT ON DATABASE IS NULL"));
    struct Case {
        int major, minor, rev;
        bool opens;
    };
    int rec = 100;
    for (const Case c : {Case{17, 1, 0, false}, Case{18, 0, 0, false}, Case{17, 0, 5, true}}) {
        const QString version = QStringLiteral("%1.%2.%3").arg(c.major).arg(c.minor).arg(c.rev);
        SCOPED_TRACE(version.toStdString());
        ds.Exec(QStringLiteral("DELETE FROM ACCVERSION WHERE REC >= 100"));
        ds.Insert(QStringLiteral("ACCVERSION"), {{QStringLiteral("REC"), ++rec}, {QStringLiteral("MAJOR"), c.major},
                                                 {QStringLiteral("MINOR1"), c.minor}, {QStringLiteral("MINOR2"), c.rev}});
        ds.Disconnect();
        messages.clear();
        EXPECT_EQ(dm.fnAccDatConnected(QString(), ds.Folder(), true), c.opens);
        if (!c.opens) {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().Text.toStdString(),
                      QStringLiteral("このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています"
                                     "（データのバージョンは %1、このプログラムのデータバージョンは 17.0.0 です）。"
                                     "\rデータを使用するにはプログラムのバージョンアップが必要となります。データは開かれません。")
                          .arg(version)
                          .toStdString());
            EXPECT_EQ(fnRefusedDataVersion(), version);
            EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
            EXPECT_FALSE(fnInUseMarks().contains(ds.Folder())) << "the refused data set was marked in use";
            ds.Connect();
            EXPECT_TRUE(holdsBody(ds.Database(), bodies.earlier)) << "the refused data set's procedures were written";
            EXPECT_TRUE(ds.ScalarText(stampSql).isEmpty()) << "the refused data set was stamped";
        } else {
            EXPECT_EQ(messages.count(), 0);
            EXPECT_TRUE(fnRefusedDataVersion().isEmpty());
            EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.current));
            dm.fnAccDatDisConnected(ds.Folder(), true);
            ds.Connect();
        }
    }
}

// Three programs in turn on one data set: a later one writes its bodies and
// its stamp, one before the stamps puts its earlier bodies back under that
// stamp, then this one opens it. The stamp no longer vouches for the bodies:
// this program's go in, with its stamp, and the figures are the posted rows'
// at every open; the later program's next bodies and stamp are again kept.
TEST_F(DataModuleTest, ALaterStampOverBodiesAnUnstampedProgramPutBackIsNoStamp)
{
    const MovesBodies bodies = movesBodies();
    ASSERT_FALSE(bodies.current.isEmpty());
    TempDatabase ds(DbKind::DataSet);
    const qint64 expected = branchDataSet(ds, bodies.later);
    const QString laterStamp = stampAsLater(ds);
    setBody(ds.Database(), bodies.earlier);
    ASSERT_EQ(ds.ScalarText(kStampSql), laterStamp);
    ASSERT_NE(dept01CashOpening(ds.Database()), expected) << "the earlier body gives the posted rows' figures";
    ds.Disconnect();

    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
        EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.current)) << "the earlier body under a later stamp was kept";
        EXPECT_EQ(dept01CashOpening(dm.IBDatabaseDAT), expected);
        dm.fnAccDatDisConnected(ds.Folder());
    }
    EXPECT_EQ(messages.count(), 0);
    ds.Connect();
    EXPECT_TRUE(ds.ScalarText(kStampSql).startsWith(QStringLiteral("procedures revision=%1 routines=").arg(kSchemaProceduresRevision)))
        << ds.ScalarText(kStampSql).toStdString();

    // The later program opens it again: its bodies and its stamp are kept.
    setBody(ds.Database(), bodies.later);
    const QString again = stampAsLater(ds);
    ds.Disconnect();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.later)) << "a later program's body under its stamp was replaced";
    EXPECT_EQ(dept01CashOpening(dm.IBDatabaseDAT), expected);
    dm.fnAccDatDisConnected(ds.Folder());
    ds.Connect();
    EXPECT_EQ(ds.ScalarText(kStampSql), again);
}

// A read-only data set cannot be given this program's procedures: it opens,
// and the user reads what the figures are and what ends it.
TEST_F(DataModuleTest, OpenOfAReadOnlyDataSetSaysItsProceduresAreAnEarlierProgramsAndWhy)
{
    const MovesBodies bodies = movesBodies();
    ASSERT_FALSE(bodies.current.isEmpty());
    TempDatabase ds(DbKind::DataSet);
    const qint64 expected = branchDataSet(ds, bodies.earlier);
    ds.Disconnect();
    const auto gfix = [&ds](const QString& mode) {
        QProcess p;
        p.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), mode, QStringLiteral("-user"), QStringLiteral("SYSDBA"), ds.Path()});
        return p.waitForFinished(nvtest::kHangGuardMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(gfix(QStringLiteral("read_only")));
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text.toStdString(),
              (kOlderLead + QStringLiteral("\rこのデータのデータベースは読み取り専用のため、手続きを更新できません。"
                                           "\r読み取り専用を解除してからこのデータを開くと更新されます。")
               + folderLine(ds.Folder()))
                  .toStdString());
    EXPECT_TRUE(holdsBody(dm.IBDatabaseDAT, bodies.earlier));
    dm.fnAccDatDisConnected(ds.Folder());
    ASSERT_TRUE(gfix(QStringLiteral("read_write")));
    messages.clear();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(dept01CashOpening(dm.IBDatabaseDAT), expected);
    dm.fnAccDatDisConnected(ds.Folder());
}

// Through a server, a database user without the right to alter the
// procedures opens a data set with an earlier program's bodies: the open
// says that the figures are the earlier program's and who must open it; once
// the procedures' owner has opened it, the user's figures are the posted ones.
TEST_F(DataModuleTest, OnAServerAUserWithoutTheRightToAlterProceduresIsToldWhoMustOpen)
{
    const MovesBodies bodies = movesBodies();
    ASSERT_FALSE(bodies.current.isEmpty());
    testsupport::FbServer server;
    qint64 expected = 0;
    {
        TempDatabase built(DbKind::System, QStringLiteral("fmaccdef2.fdb"));
        built.Disconnect();
        ASSERT_TRUE(QFile::copy(built.Path(), server.dataDir() + QStringLiteral("/fmaccdef2.fdb")));
    }
    {
        TempDatabase built(DbKind::DataSet, QStringLiteral("fmacc2.fdb"));
        expected = branchDataSet(built, bodies.earlier);
        built.Disconnect();
        ASSERT_TRUE(QFile::copy(built.Path(), server.dataDir() + QStringLiteral("/fmacc2.fdb")));
    }
    const auto asServer = [&server](const QString& file, const QString& sql) {
        TIBDatabase db;
        db.DatabaseName = server.remoteName(file);
        db.Params = server.params();
        db.Open();
        setBody(db, sql);
    };
    asServer(QStringLiteral("fmaccdef2.fdb"), QStringLiteral("CREATE USER NVCLERK PASSWORD 'Cl3rk'"));
    for (const char* routine : {"FILEOPERATION", "DIRECTORYTEST"})
        asServer(QStringLiteral("fmaccdef2.fdb"),
                 QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO USER NVCLERK").arg(QLatin1String(routine)));
    // The clerk may read and write every table and run every routine, as an
    // office's user does; altering them stays with their owner.
    asServer(QStringLiteral("fmacc2.fdb"),
             QStringLiteral("EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN\n"
                            "FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO\n"
                            "  EXECUTE STATEMENT 'GRANT ALL ON \"' || N || '\" TO USER NVCLERK';\n"
                            "FOR SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO\n"
                            "  EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE \"' || N || '\" TO USER NVCLERK';\n"
                            "FOR SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO\n"
                            "  EXECUTE STATEMENT 'GRANT EXECUTE ON FUNCTION \"' || N || '\" TO USER NVCLERK';\n"
                            "END"));
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = server.dataDir();
    const auto openAs = [&](const QString& user, const QString& password, qint64* figure) {
        SystemDef.IBUSER = user;
        SystemDef.PASWORD = password;
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), server.dataDir(), false));
        if (figure)
            *figure = dept01CashOpening(dm.IBDatabaseDAT);
        dm.fnAccDatDisConnected(server.dataDir());
    };
    qint64 figure = 0;
    ASSERT_NO_FATAL_FAILURE(openAs(QStringLiteral("NVCLERK"), QStringLiteral("Cl3rk"), &figure));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text.toStdString(),
              (kOlderLead + QStringLiteral("\r現在のデータベースユーザー（NVCLERK）には手続きを更新する権限がありません。"
                                           "\r権限のあるユーザー（SYSDBAなど）でこのデータを開くと更新されます。"
                                           "権限の設定はシステム管理者に依頼して下さい。")
               + folderLine(server.dataDir()))
                  .toStdString());
    EXPECT_NE(figure, expected) << "the earlier body was replaced by a user without the right";

    messages.clear();
    ASSERT_NO_FATAL_FAILURE(openAs(testsupport::FbServer::user(), server.password(), nullptr));
    ASSERT_NO_FATAL_FAILURE(openAs(QStringLiteral("NVCLERK"), QStringLiteral("Cl3rk"), &figure));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(figure, expected);
}


// The revision the open compares is raised with the bodies: a change of a
// balance procedure's body without a new revision would leave every data set
// an earlier revision of this program stamped with the earlier body. The
// digest below is of the bodies of the revision named; a change of any of
// them fails here until the revision (and the scripts' stamp) is raised and
// the new digest recorded.
TEST(SchemaProcedures, TheRevisionIsRaisedWithTheBodies)
{
    struct Recorded {
        int revision;
        const char* digest;
    };
    const Recorded recorded{2, "88b5c46149e5b9d2f91842e630be345b3835de9fcfd6c51961fd1839aa2f3a38"};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList scripts = fnSchemaProcedureScripts();
    scripts << QStringLiteral("medical/010_trial_balance_procedures.sql") << QStringLiteral("medical/020_monthly_procedures.sql");
    int routines = 0;
    for (const QString& name : scripts) {
        QFile f(QDir(nvtest::SqlRoot()).filePath(QStringLiteral("dataset/") + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(f.readAll())))
            if (st.text.startsWith(QStringLiteral("CREATE OR ALTER "), Qt::CaseInsensitive)) {
                hash.addData(st.text.toUtf8());
                ++routines;
            }
    }
    ASSERT_GT(routines, 10);
    EXPECT_EQ(kSchemaProceduresRevision, recorded.revision);
    EXPECT_EQ(QString::fromLatin1(hash.result().toHex()).toStdString(), recorded.digest)
        << "a balance procedure's body changed: raise kSchemaProceduresRevision and the stamp of "
           "sql/dataset/044_procedures_stamp.sql, and record the new digest here";
    QFile stamp(QDir(nvtest::SqlRoot()).filePath(QStringLiteral("dataset/044_procedures_stamp.sql")));
    ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(stamp.readAll())
                    .contains(QStringLiteral("COMMENT ON DATABASE IS '%1';")
                                  .arg(QStringLiteral("procedures revision=%1").arg(kSchemaProceduresRevision))));
}
