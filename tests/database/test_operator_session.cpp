// Operator settings (SYSDEF, SYSREG, SYSTEMINI), rights, the branch list and
// the data-password prompt on real embedded databases.

#include "database/DataModule.h"
#include "database/uSitenList.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Runs TDM's operator functions and TSitenList against two real temporary databases: `sys`, the
// catalogue behind dm.IBDatabaseDEF, and `ds`, the data set that openDataSet puts behind
// dm.IBDatabaseDAT. The code under test takes its operator and data set from the globals SystemDef
// and AccInf, so the tests steer it by assigning to them, while MessageRecorder catches the
// messages it raises. Rows go in through a TempDatabase while dm is not connected to that file;
// then the TempDatabase disconnects and dm opens it.
class OperatorSessionTest : public ::testing::Test {
protected:
    // The globals outlive a test, so each one starts from fresh values. IBPATHDEF has to name the
    // folder of `sys`, and the helper's own connection has to be closed, before fnAccDefConnected
    // opens the catalogue.
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10012;
        SystemDef.IBPATHDEF = sys.Folder();
        sys.Disconnect();
        ASSERT_TRUE(dm.fnAccDefConnected());
    }
    // The prompt handler is dropped here as well because DataPasswordPrompt installs a lambda that
    // refers to its own local variables; after a failed ASSERT it would otherwise outlive them.
    void TearDown() override
    {
        DataPasswordPromptProc = nullptr;
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
    }
    // Call this after the test's rows are in `ds`: it closes the helper's connection and hands the
    // file to dm. The connection parameters come from SystemDef, which SetUp has filled by then.
    void openDataSet()
    {
        ds.Disconnect();
        dm.IBDatabaseDAT.DatabaseName = ds.Path();
        dm.IBDatabaseDAT.Params = TDM::fnConnectParams();
        dm.IBDatabaseDAT.Open();
    }
    // Reads the first column of the first row as a number, over dm's own catalogue connection and
    // in a transaction that is committed before returning. There is no check for an empty result,
    // so the query must yield a row, as a COUNT(*) does.
    qint64 sysInt(const QString& sql, const nvtest::SqlParams& p = {})
    {
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        platform::OwnTransaction own(dm.IBTransactionDEF);
        q.SQL.Add(sql);
        nvtest::BindParams(q, p);
        q.ExecQuery();
        const qint64 v = q.Fields(0).AsInt64();
        q.Close();
        own.Commit();
        return v;
    }

    // The order of these members matters: they are destroyed in reverse, so dm goes first, while
    // the recorder and both database objects still exist.
    TempDatabase sys{DbKind::System};
    TempDatabase ds{DbKind::DataSet};
    MessageRecorder messages;
    TDM dm;
};

// With no SYSDEF row for operator 10012, fnGetSYSDEF has to create the row and its SYSREG entries
// and then load them into SystemDef in the same call. The test therefore checks both sides: first
// the stored rows, then the fields.
TEST_F(OperatorSessionTest, NewOperatorGetsDefaultsEntriesAndOfficeData)
{
    sys.Disconnect();
    dm.IBDatabaseDEF.Close();
    sys.Connect();
    // The 3 in RESERVE3 comes back as JimushoPrintItem02, and the NAME and TEL lines of SSTR as
    // Jimusho and JimushoTel.
    sys.Insert(QStringLiteral("SYSTEMINI"), {{QStringLiteral("REC"), 10}, {QStringLiteral("RESERVE1"), 1},
                                             {QStringLiteral("RESERVE3"), 3},
                                             {QStringLiteral("SSTR"), "NAME=山田会計事務所\r\nJYUSHO=東京都\r\nTEL=03-1234"}});
    sys.Insert(QStringLiteral("SYSTEMINI"), {{QStringLiteral("REC"), 20}, {QStringLiteral("RESERVE1"), 1}});
    sys.Disconnect();
    ASSERT_TRUE(dm.fnAccDefConnected());

    // The recorder's last message is added to a failure only when there is one, since last() needs
    // a recorded message.
    ASSERT_TRUE(dm.fnGetSYSDEF()) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT SANKAKUPLUS FROM SYSDEF WHERE OPCODE=10012")), 1);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT NETCOLOR1 FROM SYSDEF WHERE OPCODE=10012")), 0xD7FFD7);
    // The character between the percent signs is the full-width ＿, which LIKE takes literally. An
    // ASCII underscore would stand for any single character and count entries without one too.
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE OPCODE=10012 AND SCODE LIKE '%＿%'")), 8);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=10012 AND SCODE='摘要＿自動開く区分'")), 1);
    // The group's system operator holds the damage-check entry.
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE OPCODE=19999")), 1);
    EXPECT_EQ(SystemDef.SankakuPlus, 1);
    // A new operator's gradient and client colours are those of GridColors, unlike the fixed
    // colours that a stored row with zeros gets in the next test.
    EXPECT_EQ(SystemDef.ColHeaderGradColor2, GridColors.ColHeaderGradColor2);
    EXPECT_EQ(SystemDef.ClientColor2, GridColors.ClientColor2);
    EXPECT_EQ(SystemDef.DicTekAuto, 1);
    EXPECT_EQ(SystemDef.ImpCtrl_JisyoAuto[0], 1);
    EXPECT_EQ(SystemDef.SiwakechoTCodeOut, 1);
    EXPECT_EQ(SystemDef.SwkHizukeFocus, nvsfDD);
    EXPECT_EQ(SystemDef.SisanhyoTitle, QStringLiteral("試　算　表"));
    EXPECT_EQ(SystemDef.SisanhyoSubTitle_Hanbai[1], QStringLiteral("販売費・一般管理費"));
    // Only the second subtitle has a default text; the first one stays empty.
    EXPECT_TRUE(SystemDef.SisanhyoSubTitle_Hanbai[0].isEmpty());
    EXPECT_EQ(SystemDef.DataHasonCheck, 1);
    EXPECT_EQ(SystemDef.Jimusho, QStringLiteral("山田会計事務所"));
    EXPECT_EQ(SystemDef.JimushoTel, QStringLiteral("03-1234"));
    EXPECT_EQ(SystemDef.JimushoPrint, 1);
    EXPECT_EQ(SystemDef.JimushoPrintItem02, 3);
    EXPECT_EQ(SystemDef.DataSeigenNasi, 1);
    EXPECT_EQ(SystemDef.SystemDBVerMajor, 17);
    // Loading the settings also passes the colours on to dm's style repository, so a change to how
    // TotalColor is read reaches the grids' total style as well.
    EXPECT_EQ(dm.cxStyleRepository1.cxStyleGokei.Color, SystemDef.TotalColor);
}

// Here the operator already has a row, so its values are read instead of defaults, and what
// fnPutSysdef writes must come back unchanged. RESERVE4 packs several settings as bits: it starts
// as 0x34 and ends as 0x14.
TEST_F(OperatorSessionTest, StoredRowFlagsAndRoundTrip)
{
    dm.IBDatabaseDEF.Close();
    sys.Connect();
    // Bits 5 and 6 both set, gradient colours 0, a stored document kind.
    sys.Insert(QStringLiteral("SYSDEF"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("RESERVE4"), 0x30 | 0x4},
                                          {QStringLiteral("SHOUHYOU"), 7}, {QStringLiteral("FONTNAME"), "NoSuchFont"},
                                          {QStringLiteral("SSTR"), "お知らせ"}});
    sys.Insert(QStringLiteral("SYSREG"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), "消費税コード印刷区分"},
                                          {QStringLiteral("STYPE"), "整数"}, {QStringLiteral("STEXT"), "0"}});
    sys.Disconnect();
    ASSERT_TRUE(dm.fnAccDefConnected());
    // Remembered so that the unknown font name can be shown to leave NowFont as it was.
    const QFont before = SystemDef.NowFont;
    ASSERT_TRUE(dm.fnGetSYSDEF());
    // Zero in the stored gradient columns is not taken as black: it is replaced by white and by
    // 0xBBBBBB.
    EXPECT_EQ(SystemDef.ColHeaderGradColor1, 0xFFFFFF);
    EXPECT_EQ(SystemDef.ColHeaderGradColor2, 0xBBBBBB);
    EXPECT_EQ(SystemDef.BunsekiOutputGyoChosei, 1);
    EXPECT_EQ(SystemDef.SyohyoKirikae, 1);
    EXPECT_EQ(SystemDef.SiwakechoTCodeOut, 1);  // forced outside the OEM editions
    EXPECT_EQ(SystemDef.NowFont, before);       // the font is not installed
    EXPECT_EQ(dm.fnGetMessage(), QStringLiteral("お知らせ"));

    SystemDef.AppWidth = 1111;
    SystemDef.SisanhyoTitle = QStringLiteral("残高試算表");
    SystemDef.KessansyoSotowaku = 2;  // not exactly 1: written as a clear bit
    ASSERT_TRUE(dm.fnPutSysdef());
    EXPECT_EQ(sysInt(QStringLiteral("SELECT MFWIDTH FROM SYSDEF WHERE OPCODE=10012")), 1111);
    // From 0x34 only 0x20 is gone, because KessansyoSotowaku is 2 and not 1. The bits 0x10 and 0x4
    // must survive the write.
    EXPECT_EQ(sysInt(QStringLiteral("SELECT RESERVE4 FROM SYSDEF WHERE OPCODE=10012")), 0x10 | 0x4);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT RESERVE2 FROM SYSDEF WHERE OPCODE=10012")), 0);
    // The stored document kind 7 has to survive a write that was made for other settings.
    EXPECT_EQ(sysInt(QStringLiteral("SELECT SHOUHYOU FROM SYSDEF WHERE OPCODE=10012")), 7);
    // Emptied first, so that the title found after the next fnGetSYSDEF can only have come from
    // the database.
    SystemDef.SisanhyoTitle.clear();
    ASSERT_TRUE(dm.fnGetSYSDEF());
    EXPECT_EQ(SystemDef.SisanhyoTitle, QStringLiteral("残高試算表"));
    EXPECT_EQ(SystemDef.AppWidth, 1111);
    EXPECT_EQ(messages.count(), 0);
}

// With the catalogue closed, the reading, the writing and the deletion each have to fail with a
// message of their own. OPNAME serves as a marker: a failed fnGetSYSDEF must not have replaced any
// of it.
TEST_F(OperatorSessionTest, FailuresReportAndLeaveSettingsAndDatabaseAlone)
{
    SystemDef.OPNAME = QStringLiteral("before");
    dm.IBDatabaseDEF.Close();
    EXPECT_FALSE(dm.fnGetSYSDEF());
    // An ASSERT, because the next line takes the last message and needs one to exist.
    ASSERT_GE(messages.count(), 1);
    // Only the fixed beginning is compared, so whatever text follows it may differ.
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。")));
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("before"));
    messages.clear();
    EXPECT_FALSE(dm.fnPutSysdef());
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。")));
    // This call's result shows only in the recorded message, so that is what is checked.
    dm.DeleteLogonInfo();
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ログイン情報の削除に失敗しました。")));
}

// Operators 10012 and 10013 get one row each in both tables, and SystemDef.OPCODE is 10012. After
// the deletions each table must be down from two rows to one; for FORMRSIZE the remaining row is
// also shown to be that of 10013.
TEST_F(OperatorSessionTest, DeletesOnlyTheOperatorsRows)
{
    dm.IBDatabaseDEF.Close();
    sys.Connect();
    for (int op : {10012, 10013}) {
        sys.Insert(QStringLiteral("LOGONUSERLIST"), {{QStringLiteral("OPCODE"), op}});
        sys.Insert(QStringLiteral("FORMRSIZE"), {{QStringLiteral("OPCODE"), op}, {QStringLiteral("FMNAME"), "F"}});
    }
    sys.Disconnect();
    ASSERT_TRUE(dm.fnAccDefConnected());
    dm.DeleteLogonInfo();
    dm.DeleteFormSizeInfo();
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 1);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM FORMRSIZE WHERE OPCODE=10013")), 1);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM FORMRSIZE")), 1);
}

// The only rights row gives level 3 the menu M1 with the options "xAy". A level without any rows
// is not restricted at all, while a level that has rows may use only the menus listed for it.
TEST_F(OperatorSessionTest, MenuRightsByLevel)
{
    dm.IBDatabaseDEF.Close();
    sys.Connect();
    sys.Insert(QStringLiteral("JOBCONTROL2"), {{QStringLiteral("LEVELNO"), 3}, {QStringLiteral("PROC_ID"), "M1"},
                                               {QStringLiteral("PROC_OPTION"), "xAy"}});
    sys.Disconnect();
    ASSERT_TRUE(dm.fnAccDefConnected());
    // Level 5 has no rows, so any menu passes. At level 3, M2 has no row and is refused; option A
    // occurs within "xAy" and passes, B does not, and an option of blanks counts as none.
    struct Case {
        int level;
        const char* menu;
        const char* option;
        bool expected;
    } cases[] = {{5, "ANY", "", true}, {3, "M1", "", true}, {3, "M2", "", false},
                 {3, "M1", "A", true}, {3, "M1", "B", false}, {3, "M1", "  ", true}};
    for (const Case& c : cases) {
        SystemDef.OPLevel = c.level;
        EXPECT_EQ(dm.IsUseMenu(QString::fromLatin1(c.menu), QString::fromLatin1(c.option)), c.expected)
            << c.level << " " << c.menu << " '" << c.option << "'";
    }
    // For this kind of data the level looked up is 1000 higher, so level 3 becomes 1003. The row
    // of level 3 no longer applies and M2, refused above, is allowed.
    AccInf.ZaimuDataType = nvztTolvane;  // level 1003 has no rows
    SystemDef.OPLevel = 3;
    EXPECT_TRUE(dm.IsUseMenu(QStringLiteral("M2"), QString()));
    EXPECT_EQ(messages.count(), 0);
}

// The text holds KEY=value lines and the key is found regardless of case. COLOR gives a number,
// and a negative, non-numeric or absent one gives 16756608, which is 0xFFAF80; RENDOCODE comes
// back as text.
TEST_F(OperatorSessionTest, SitenExInfoValues)
{
    const struct {
        const char* text;
        const char* key;
        QVariant expected;
    } cases[] = {{"COLOR=255", "color", 255}, {"COLOR=-5", "COLOR", 16756608}, {"COLOR=abc", "COLOR", 16756608},
                 {"", "COLOR", 16756608}, {"RENDOCODE=12\r\nCOLOR=1", "RENDOCODE", QStringLiteral("12")}};
    for (const auto& c : cases)
        EXPECT_EQ(TDM::GetSitenExInfoValue(QString::fromLatin1(c.text), QString::fromLatin1(c.key)), c.expected) << c.text;
}

// An unrestricted operator gets the company's name from ACCDEF1, even with a default branch stored
// in OPDEFSISETU; a restricted one gets that branch. GetOpeDefSisetu also sets DEFOPSCODE and
// OPSitenColor, so each step checks the globals along with the returned name.
TEST_F(OperatorSessionTest, DefaultBranchAndUnrestrictedOperators)
{
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店'"));
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "01"}, {QStringLiteral("SNAME"), "本店"},
                                            {QStringLiteral("XSTR"), "COLOR=123"}});
    ds.Insert(QStringLiteral("OPDEFSISETU"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), "01"}});
    openDataSet();
    AccInf.SITEN_KANRI = 0;
    SystemDef.OPLevel = 9;  // level 9 alone makes the operator unrestricted
    EXPECT_TRUE(dm.IsDataAccessSeigenNasi());
    EXPECT_TRUE(dm.fnGetExistsOpeDefSisetu());
    EXPECT_EQ(dm.GetOpeDefSisetu(), QStringLiteral("山田商店"));
    // The code for the whole company is a single blank, not an empty text.
    EXPECT_EQ(SystemDef.DEFOPSCODE, QStringLiteral(" "));
    EXPECT_EQ(SystemDef.ACCCLAS, 1);
    EXPECT_EQ(SystemDef.OPSitenColor, 16756608);

    // The same rows read as a level 1 operator: the name, the code 01 and the colour 123 now come
    // from the SISETUMST row of the branch.
    SystemDef.OPLevel = 1;
    EXPECT_FALSE(dm.IsDataAccessSeigenNasi());
    EXPECT_FALSE(dm.fnGetExistsOpeDefSisetu());  // no licence row
    EXPECT_EQ(dm.GetOpeDefSisetu(), QStringLiteral("本店"));
    EXPECT_EQ(SystemDef.DEFOPSCODE, QStringLiteral("01"));
    EXPECT_EQ(SystemDef.OPSitenColor, 123);

    SystemDef.OPCODE = 10099;  // no default-branch row: settings stay
    EXPECT_TRUE(dm.GetOpeDefSisetu().isEmpty());
    EXPECT_EQ(SystemDef.DEFOPSCODE, QStringLiteral("01"));

    // With this data type and level 9 the reading fails on this data set. The message has to
    // appear, and the transaction the method used must not be left open.
    AccInf.ZaimuDataType = nvztTolvane;
    SystemDef.OPLevel = 9;
    dm.GetOpeDefSisetu();
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。")));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

// Checks which rows TSitenList offers with branch management on, first without an operator (-1)
// and then for one who lacks a licence. The whole company and a group are offered only to an
// operator licensed for every branch in them.
TEST_F(OperatorSessionTest, BranchListRightsAndGroups)
{
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店'"));
    // The names contain a double quote for the filter-combo check further down. Only branch 02
    // gets BUMEX 1, which makes it the single row of the nvslBumon list.
    for (const char* code : {"01", "02", "03"})
        ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), code},
                                                {QStringLiteral("SNAME"), QStringLiteral("支\"店") + QLatin1String(code)},
                                                {QStringLiteral("BUMEX"), QByteArray(code) == "02" ? 1 : 0},
                                                {QStringLiteral("XSTR"), "RENDOCODE=R" + QString::fromLatin1(code)}});
    // The RENDOCODE of this row is the one the whole-company item returns.
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), ""}, {QStringLiteral("XSTR"), "RENDOCODE=ALL"}});
    ds.Insert(QStringLiteral("SISETUGROUP"), {{QStringLiteral("GCODE"), "G1"}, {QStringLiteral("GNAME"), "東"}});
    ds.Insert(QStringLiteral("SISETUGROUP"), {{QStringLiteral("GCODE"), "G2"}, {QStringLiteral("GNAME"), "西"}});
    // G1 holds 01 alone, while G2 holds 01 and 03. The licences below cover 01 and 02, so they
    // complete G1 but not G2.
    ds.Insert(QStringLiteral("SISETUGROUPLIST"), {{QStringLiteral("GCODE"), "G1"}, {QStringLiteral("SCODE"), "01"}});
    ds.Insert(QStringLiteral("SISETUGROUPLIST"), {{QStringLiteral("GCODE"), "G2"}, {QStringLiteral("SCODE"), "01"}});
    ds.Insert(QStringLiteral("SISETUGROUPLIST"), {{QStringLiteral("GCODE"), "G2"}, {QStringLiteral("SCODE"), "03"}});
    for (const char* code : {"01", "02"})
        ds.Insert(QStringLiteral("OPLICENSE"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), code}});
    openDataSet();
    AccInf.SITEN_KANRI = 1;
    AccInf.DATATYPE = 2;
    SystemDef.OPLevel = 1;

    TSitenList list;
    list.SetReadType({nvslHoujin, nvslGroup, nvslSiten});
    list.Execute(-1);
    // One row for the whole company, two groups and three branches, in that order: the groups are
    // items 1 and 2, and the first branch is item 3.
    ASSERT_EQ(list.ItemCount(), 6);
    EXPECT_EQ(list.Item(0), QStringLiteral("総体"));
    EXPECT_EQ(list.ItemRendoCode(0), QStringLiteral("ALL"));
    EXPECT_EQ(list.ItemColor(0), 0xFFAF80);
    EXPECT_EQ(list.Item(1), QStringLiteral("(G1):東"));
    EXPECT_EQ(list.Item(3), QStringLiteral("01:支\"店01"));
    // An index just past the end gives -1 instead of reading outside the list.
    EXPECT_EQ(list.ItemBLType(list.ItemCount()), -1);
    EXPECT_EQ(list.GetRendoCode(QStringLiteral("03")), QStringLiteral("R03"));

    list.Execute(10012);  // missing the licence of 03
    EXPECT_EQ(list.OPCODE(), 10012);
    // What remains is G1, 01 and 02. The whole company and G2 both need 03, so they drop out
    // together with that branch.
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.ItemCode(0), QStringLiteral("G1"));
    EXPECT_EQ(list.ItemCode(2), QStringLiteral("02"));

    list.SetUseFilterCombo(true);
    list.SetReadType({nvslSiten});
    list.Execute(-1);
    // For a filter combo the item is code, an empty column and name, each in double quotes and
    // separated by tabs. A double quote inside the name would end its column early, so it becomes
    // an apostrophe here, while ItemName still returns the name as stored.
    EXPECT_EQ(list.Item(0), QStringLiteral("\"01\"\t\"\"\t\"支'店01\""));
    EXPECT_EQ(list.ItemName(0), QStringLiteral("支\"店01"));
    list.SetReadType({nvslBumon});
    list.Execute(-1);
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("02"), 2), 0);  // read as level 3

    // Operator 10012 has no licence for 03 and so not for the whole; -1 names no operator and is
    // not restricted. Level 9 lifts the restriction without any further licence row.
    EXPECT_FALSE(dm.IsAuthSitenZentai(10012));
    EXPECT_TRUE(dm.IsAuthSitenZentai(-1));
    SystemDef.OPLevel = 9;
    EXPECT_TRUE(dm.IsAuthSitenZentai(10012));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_EQ(messages.count(), 0);
}

// Medical data: a row for each business kind whose facilities (the head
// office "00" not counted) the operator may all use, then the facilities; the
// head office only with its switch on; a chosen kind filters both.
TEST_F(OperatorSessionTest, MedicalBranchListKindsHeadOfficeAndKindFilter)
{
    // The kind goes into TL_JIGYOU, which both the kind rows and the SelectJigyoKbn filter work
    // on.
    struct Facility {
        const char* code;
        const char* name;
        int kind;
    };
    // Kinds 8 and 4 have one facility each and kind 2 has two, so a licence for 03 alone covers
    // kind 2 only in part.
    const Facility facilities[] = {{"00", "本部", 1},          {"01", "中央病院", 8},       {"02", "老健さくら", 4},
                                   {"03", "訪問看護東", 2},    {"04", "訪問看護西", 2}};
    for (const Facility& f : facilities)
        ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), f.code}, {QStringLiteral("SNAME"), f.name},
                                                {QStringLiteral("TL_JIGYOU"), f.kind}, {QStringLiteral("BUMEX"), 1},
                                                {QStringLiteral("XSTR"), "KIKANCODE=K" + QString::fromLatin1(f.code)}});
    for (const char* code : {"01", "03"})
        ds.Insert(QStringLiteral("OPLICENSE"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), code}});
    openDataSet();
    AccInf.SITEN_KANRI = 1;
    AccInf.DATATYPE = 3;
    AccInf.ZaimuDataType = nvztTolvane;
    SystemDef.OPLevel = 1;

    // Writes each row as item/level/kind, so that one comparison covers the content and the order
    // of the whole list. Level 1 marks a kind row and level 2 a facility.
    auto items = [](const TSitenList& l) {
        QStringList out;
        for (int i = 0; i < l.ItemCount(); ++i)
            out << QStringLiteral("%1/%2/%3").arg(l.Item(i)).arg(l.ItemBLType(i)).arg(l.ItemJigyoType(i));
        return out.join(QLatin1Char('|'));
    };
    TSitenList list;
    list.SetReadType({nvslGroup, nvslSiten});
    list.Execute(-1, false);
    // No facility but the head office is of kind 1: no row "その他の事業".
    EXPECT_EQ(items(list), QStringLiteral("病院・診療所/1/8|老人保健施設/1/4|指定訪問看護/1/2|00:本部/2/1|01:中央病院/2/8|"
                                          "02:老健さくら/2/4|03:訪問看護東/2/2|04:訪問看護西/2/2"));
    EXPECT_EQ(list.GetKikanCode(QStringLiteral("03")), QStringLiteral("K03"));

    // The switch takes effect at the next Execute. Without 00 the eight rows become seven: three
    // kinds and four facilities. It stays off for the rest of the test.
    list.UseHonbu = false;
    list.Execute(-1, false);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("00"), 2), -1);
    EXPECT_EQ(list.ItemCount(), 7);

    list.SelectJigyoKbn = 2;
    list.Execute(-1, false);
    EXPECT_EQ(items(list), QStringLiteral("指定訪問看護/1/2|03:訪問看護東/2/2|04:訪問看護西/2/2"));

    // The operator may use 01 and 03: the hospital kind whole, the nursing
    // kind only in part (no kind row), the facilities of the licence.
    list.SelectJigyoKbn = 0;
    list.Execute(10012, false);
    EXPECT_EQ(items(list), QStringLiteral("病院・診療所/1/8|01:中央病院/2/8|03:訪問看護東/2/2"));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_EQ(messages.count(), 0);
}

// Without branch management the company itself stands in for the branches. The second half checks
// that a failed reading leaves a transaction started by the caller alone.
TEST_F(OperatorSessionTest, BranchListWithoutBranchesAndFailures)
{
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店'"));
    openDataSet();
    AccInf.SITEN_KANRI = 0;
    AccInf.BUMON_KANRI = 1;
    AccInf.SHOUGOU = QStringLiteral("山田商店");
    TSitenList list;
    list.SetReadType({nvslSiten, nvslBumon});
    list.Execute(-1);
    ASSERT_EQ(list.ItemCount(), 2);
    // The name is the one in AccInf.SHOUGOU, and the department row follows it as the second item.
    EXPECT_EQ(list.ItemName(0), QStringLiteral("山田商店"));
    EXPECT_EQ(list.ItemBumonKanri(0), 1);
    // There are no branches to license, so the operator counts as allowed for the whole although
    // no OPLICENSE row exists.
    EXPECT_TRUE(dm.IsAuthSitenZentai(10012));

    // A caller's open work survives a failed reading.
    AccInf.SITEN_KANRI = 1;
    // With this data type the nvslHoujin reading fails. Execute then reports it, empties the list
    // and throws on to the caller.
    AccInf.DATATYPE = 9;
    list.SetReadType({nvslHoujin});
    dm.IBTransactionDAT.StartTransaction();
    EXPECT_THROW(list.Execute(-1), std::exception);
    EXPECT_EQ(list.ItemCount(), 0);
    // The transaction was begun before Execute, so ending it is the caller's business; the test
    // does so with the Rollback below. In the default-branch test no caller had started one, and
    // there it must be closed after a failure.
    EXPECT_TRUE(dm.IBTransactionDAT.Active());
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("支店リストの取得に失敗しました。")));
    dm.IBTransactionDAT.Rollback();
}

// IsDataPassword asks through DataPasswordPromptProc, at most three times. The handler here
// answers from `typed` and cancels once that is empty, while `shown` keeps every request for the
// checks.
TEST_F(OperatorSessionTest, DataPasswordPrompt)
{
    AccInf.DataPassword = QStringLiteral("Pass1");
    std::vector<QString> typed;
    std::vector<TDataPasswordPromptRec> shown;
    DataPasswordPromptProc = [&](TDataPasswordPromptRec& rec) {
        // Copied before the answer is filled in, so `shown` holds the request as the operator
        // would see it.
        shown.push_back(rec);
        if (typed.empty())
            return mrCancel;
        rec.InputText = typed.front();
        typed.erase(typed.begin());
        return mrOk;
    };
    // The first answer fails on its lower-case p. The second is accepted because the full-width
    // blank before it and the ordinary one after it are stripped.
    typed = {QStringLiteral("pass1"), QStringLiteral("　Pass1 ")};
    EXPECT_TRUE(dm.IsDataPassword(0));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].MainCaptionColor, 0);
    // From the second attempt on, the caption asks for the correct password and its colour changes
    // from 0 to 255.
    EXPECT_EQ(shown[1].MainCaption, QStringLiteral("正しいパスワードを入力して下さい。"));
    EXPECT_EQ(shown[1].MainCaptionColor, 255);
    EXPECT_EQ(shown[0].InputMaxLength, 8);

    shown.clear();
    typed = {QStringLiteral("x")};  // cancelled at the second attempt
    EXPECT_FALSE(dm.IsDataPassword(0));
    EXPECT_EQ(shown.size(), 2u);
    shown.clear();
    // The correct password would be the fourth answer, but after three wrong ones the prompt is
    // not shown again.
    typed = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Pass1")};
    EXPECT_FALSE(dm.IsDataPassword(0));
    EXPECT_EQ(shown.size(), 3u);
    AccInf.DataPassword.clear();
    EXPECT_TRUE(dm.IsDataPassword(0));
    // Without a handler nobody can be asked, so data with a password stays closed.
    DataPasswordPromptProc = nullptr;
    AccInf.DataPassword = QStringLiteral("Pass1");
    EXPECT_FALSE(dm.IsDataPassword(0));
}

} // namespace

// fnGetSisetumei returns the name of the branch asked for. If it finds none it falls back to the
// operator's branch in OPDEFSISETU and also changes SystemDef.OPSCODE to that branch, so callers
// may find their current branch switched.
TEST_F(OperatorSessionTest, BranchNameFallsBackToTheOperatorsDefaultBranch)
{
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), ""}, {QStringLiteral("SNAME"), "全社"}});
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "01"}, {QStringLiteral("SNAME"), "本店"}});
    // The apostrophe shows that a quote in a name comes back as stored.
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "02"}, {QStringLiteral("SNAME"), "支店'A"}});
    ds.Insert(QStringLiteral("OPDEFSISETU"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), "01"}});
    openDataSet();
    SystemDef.OPLevel = 1;
    SystemDef.OPSCODE = QStringLiteral("02");

    EXPECT_EQ(dm.fnGetSisetumei(QStringLiteral("02")), QStringLiteral("支店'A"));
    EXPECT_EQ(SystemDef.OPSCODE, QStringLiteral("02"));

    // The company row counts only while branch management is off.
    AccInf.SITEN_KANRI = 0;
    EXPECT_EQ(dm.fnGetSisetumei(QString()), QStringLiteral("全社"));
    AccInf.SITEN_KANRI = 1;
    // The same call as before now passes over the company row and ends at the default branch 01,
    // which OPSCODE follows.
    EXPECT_EQ(dm.fnGetSisetumei(QString()), QStringLiteral("本店"));
    EXPECT_EQ(SystemDef.OPSCODE, QStringLiteral("01"));

    // Set back to 02, so that the change to 01 by the next fallback can be seen.
    SystemDef.OPSCODE = QStringLiteral("02");
    EXPECT_EQ(dm.fnGetSisetumei(QStringLiteral("99")), QStringLiteral("本店"));
    EXPECT_EQ(SystemDef.OPSCODE, QStringLiteral("01"));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_EQ(messages.count(), 0);
}
