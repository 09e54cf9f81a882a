// Data places: the table's seeding, named-only reading, writing each kind of
// change with the catalogue slots of the stored procedure, the data check on
// real folders, the lookups, and the settings dialog driven offscreen.

#include "datasets/places/z5DataPlaceMan.h"

#include "common/uAccDbLink.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "platform/text/TextMetrics.h"
#include "TempDatabase.h"
#include "ui/xPlButton.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

class DataPlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatCS;
        SystemDef.GROUPID = 2;
        SystemDef.IBPATHDEF = root.path() + QStringLiteral("/data");
        tr.SetDefaultDatabase(&sys.Database());
        TAccDbLink link;
        link.IBDatabaseDEF = &sys.Database();
        link.IBTransactionDEF = &tr;
        scope = std::make_unique<TAccDbLinkScope>(link);
        ctl.Hooks.DirectoryExists = [](const QString& f) { return QFileInfo(f).isDir(); };
        ctl.Hooks.MakeDirectory = [](const QString& f) { return QDir().mkpath(f); };
    }
    void TearDown() override
    {
        scope.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }

    // The main place's name: its folder, clipped to what a name holds (the
    // temporary folder may be long).
    static QString mainName() { return platform::leftCodePoints(SystemDef.IBPATHDEF, DataPlaceNameLength); }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    std::unique_ptr<TAccDbLinkScope> scope;
    TDataPlaceCtl ctl;
    MessageRecorder messages;
};

} // namespace

TEST_F(DataPlaces, FirstReadSeedsOneHundredPlacesOnce)
{
    ASSERT_TRUE(ctl.ReadList(false));
    ASSERT_EQ(ctl.List().size(), 100u);
    const TDataPlaceRec& main = ctl.List()[0];
    EXPECT_EQ(main.Rec, 0);
    EXPECT_EQ(main.Order, 1);
    EXPECT_EQ(main.Name, mainName());
    EXPECT_EQ(main.DataPath, SystemDef.IBPATHDEF);
    EXPECT_EQ(ctl.List()[1].DataPath, SystemDef.IBPATHDEF + QStringLiteral("01"));
    EXPECT_EQ(ctl.List()[99].DataPath, SystemDef.IBPATHDEF + QStringLiteral("99"));
    EXPECT_EQ(ctl.List()[99].Order, 100);
    EXPECT_TRUE(ctl.List()[99].Name.isEmpty());
    EXPECT_FALSE(tr.Active());
    ASSERT_TRUE(ctl.ReadList(false));
    EXPECT_EQ(sys.Count(QStringLiteral("DATAPLACEMAN")), 100);
    // Only the main place is named until the operator names one.
    EXPECT_EQ(ctl.GetItemList(), mainName() + QStringLiteral("\r"));
}

// The main place is named after its folder, clipped to what a name holds;
// its folder stays whole, however long.
TEST_F(DataPlaces, ALongMainFolderIsNamedByItsFirstFortyCharacters)
{
    const QString named = QStringLiteral("/srv/") + QString(34, QChar(u'長')) + QStringLiteral("𠮷");  // 40 code points
    SystemDef.IBPATHDEF = named + QStringLiteral("/データ 置き場");
    ASSERT_TRUE(ctl.ReadList(false));
    ASSERT_EQ(ctl.List().size(), 100u);
    EXPECT_EQ(ctl.List()[0].Name, named);
    EXPECT_EQ(ctl.List()[0].DataPath, SystemDef.IBPATHDEF);
    EXPECT_EQ(ctl.List()[1].DataPath, SystemDef.IBPATHDEF + QStringLiteral("01"));
    EXPECT_EQ(ctl.GetItemList(), named + QStringLiteral("\r"));
}

TEST_F(DataPlaces, NamingRenamingFreeingAndMovingAreWritten)
{
    ASSERT_TRUE(ctl.ReadList(false));
    ctl.SetName(5, 1, QStringLiteral("東京支所"));
    ctl.SetName(3, 1, QStringLiteral("大阪支所"));
    ctl.UpdateList();
    // A named place gets its catalogue slots for the group, below its folder.
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST_EX"), QStringLiteral("WHERE DATAPLACEREC=5 AND GROUPID=2")),
              DataListMaxCnt());
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC=5 AND REC=7")),
              SystemDef.IBPATHDEF + QStringLiteral("05/0007"));
    // Naming again keeps the slots as they are.
    sys.Exec(QStringLiteral("UPDATE DATALIST_EX SET ENTTEXT='残す' WHERE DATAPLACEREC=5 AND REC=1"));
    ctl.SetName(5, 1, QStringLiteral("東京支所"));
    ctl.UpdateList();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST_EX WHERE DATAPLACEREC=5 AND REC=1")),
              QStringLiteral("残す"));

    // Named only, in ORDERKBN then REC order.
    ASSERT_TRUE(ctl.ReadList(true));
    ASSERT_EQ(ctl.List().size(), 3u);
    EXPECT_EQ(ctl.SelectName(1), QStringLiteral("大阪支所"));
    // Moving swaps the orders of two neighbours and writes only those two.
    ASSERT_TRUE(ctl.ReadList(false));
    EXPECT_FALSE(ctl.Move(0, -1));
    EXPECT_FALSE(ctl.Move(99, 1));
    ASSERT_TRUE(ctl.Move(5, -1));
    ASSERT_TRUE(ctl.Move(4, -1));
    EXPECT_EQ(ctl.SelectRec(3), 5);
    ctl.UpdateList();
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=5")), 4);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=3")), 5);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=4")), 6);
    EXPECT_EQ(ctl.GetItemList(), mainName() + QStringLiteral("\r東京支所\r大阪支所\r"));

    ctl.SetName(3, 2, QStringLiteral("大阪営業所"));
    ctl.SetName(5, 9, QString());
    ctl.UpdateList();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=3")), QStringLiteral("大阪営業所"));
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST_EX"), QStringLiteral("WHERE DATAPLACEREC=5")), 0);
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST_EX"), QStringLiteral("WHERE DATAPLACEREC=3")), DataListMaxCnt());
    for (const TDataPlaceRec& r : ctl.List())
        EXPECT_EQ(r.RecKbn, 0);
}

TEST_F(DataPlaces, AFailedWriteRollsBackAndRaises)
{
    ASSERT_TRUE(ctl.ReadList(false));
    ctl.SetName(4, 2, QStringLiteral("名前"));
    ctl.SetName(6, 2, QString(41, QChar(u'長')));  // longer than the column
    EXPECT_THROW(ctl.UpdateList(), std::exception);
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=4")), QString());
}

TEST_F(DataPlaces, DataExistsOnlyWhenACatalogueFolderExists)
{
    ASSERT_TRUE(ctl.ReadList(false));
    ctl.SetName(7, 1, QStringLiteral("福岡"));
    ctl.UpdateList();
    EXPECT_FALSE(ctl.IsDataExists(7));
    ASSERT_TRUE(QDir().mkpath(SystemDef.IBPATHDEF + QStringLiteral("07/0003")));
    EXPECT_TRUE(ctl.IsDataExists(7));
    // When the folders cannot be examined the place counts as holding data.
    ctl.Hooks.DirectoryExists = [](const QString&) -> bool { throw std::runtime_error("server gone"); };
    EXPECT_FALSE(ctl.IsDataExists(8));  // no folder listed: nothing to examine
    EXPECT_TRUE(ctl.IsDataExists(7));
}

// A transaction the caller has open is used as it is: reading, writing and
// the data check leave it open with the caller's work undecided, so the
// caller's rollback takes back its own work and the places' writes alike.
TEST_F(DataPlaces, ACallersTransactionIsLeftToTheCaller)
{
    ASSERT_TRUE(ctl.ReadList(false));
    tr.StartTransaction();
    {
        TIBSQL own(&sys.Database(), &tr);
        own.SQL.Add(QStringLiteral("UPDATE DATAPLACEMAN SET NAME='呼び出し側' WHERE REC=9"));
        own.ExecQuery();
    }
    ASSERT_TRUE(ctl.ReadList(false));
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(ctl.List()[9].Name, QStringLiteral("呼び出し側"));  // the caller's own work is seen
    ctl.SetName(4, 1, QStringLiteral("名古屋"));
    ctl.UpdateList();
    EXPECT_TRUE(tr.Active());
    EXPECT_FALSE(ctl.IsDataExists(4));
    EXPECT_TRUE(tr.Active());
    tr.Rollback();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=9")), QString());
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=4")), QString());
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST_EX"), QStringLiteral("WHERE DATAPLACEREC=4")), 0);
}

// A list that cannot be read is said to have failed, once, instead of
// passing for an empty one.
TEST_F(DataPlaces, AFailedReadIsSaidOnce)
{
    sys.Exec(QStringLiteral("DROP TABLE DATAPLACEMAN"));
    EXPECT_FALSE(ctl.ReadList(false));
    EXPECT_TRUE(ctl.List().empty());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データ管理フォルダの読み込みに失敗しました。")))
        << messages.last().Text.toStdString();
    EXPECT_FALSE(tr.Active());
}

TEST_F(DataPlaces, LookupsAndPathsKeepLetterCase)
{
    sys.Exec(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(0,1,'本社','/srv/Fenmor/Data')"));
    sys.Exec(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(4,2,'支店','C:\\Fenmor\\Data04\\')"));
    sys.Exec(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(9,3,'','/srv/free')"));
    ASSERT_TRUE(ctl.ReadList(true));
    struct Case {
        const char* path;
        int index;
    };
    for (const Case& c : {Case{"/srv/Fenmor/Data", 0}, Case{"/srv/Fenmor/Data/", 0}, Case{"/SRV/FENMOR/DATA", -1},
                          Case{"C:\\Fenmor\\Data04", 1}, Case{"C:/Fenmor/Data04", 1}, Case{"/srv/free", -1}})
        EXPECT_EQ(ctl.PathToIndex(QString::fromUtf8(c.path)), c.index) << c.path;
    EXPECT_EQ(ctl.PathToRec(QStringLiteral("C:\\Fenmor\\Data04")), 4);
    EXPECT_EQ(ctl.SelectRec(-1), -1);
    EXPECT_EQ(ctl.SelectRec(2), -1);
    EXPECT_EQ(ctl.SelectRec(1), 4);
    EXPECT_EQ(ctl.SelectPath(5), QString());
    EXPECT_EQ(ctl.RecToIndex(9), -1);
    EXPECT_EQ(ctl.RecToPath(0), QStringLiteral("/srv/Fenmor/Data"));
}

TEST_F(DataPlaces, DialogCaptionsAndCommands)
{
    TDataPlaceBox box;
    box.Ctl().Hooks = ctl.Hooks;
    QStringList answers{QStringLiteral("　札幌　"), QString()};
    box.AskName = [&answers](const QString&, const QString&, const QString&, QString& text) {
        text = answers.takeFirst();
        return true;
    };
    box.SetPrepare(true);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("データの場所の設定"));
    ASSERT_EQ(box.Grid()->rowCount(), 100);
    // Place 0: named, never freed.
    EXPECT_EQ(box.btnF5()->CaptionA().Caption(), QStringLiteral("F5:"));
    EXPECT_EQ(box.btnF3()->CaptionA().Caption(), QStringLiteral("F3:名称変更"));
    EXPECT_EQ(box.btnF2()->CaptionA().Caption(), QStringLiteral("F2:"));
    EXPECT_FALSE(box.btnUp()->isEnabled());
    box.Grid()->setCurrentCell(2, 2);
    EXPECT_EQ(box.btnF2()->CaptionA().Caption(), QStringLiteral("F2:新規作成"));
    EXPECT_EQ(box.btnF5()->CaptionA().Caption(), QStringLiteral("F5:"));
    box.F2Click();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=2")), QStringLiteral("札幌"));
    EXPECT_TRUE(QFileInfo(SystemDef.IBPATHDEF + QStringLiteral("02")).isDir());
    EXPECT_EQ(box.btnF5()->CaptionA().Caption(), QStringLiteral("F5:削除"));
    // An empty rename is refused with a message and changes nothing.
    box.F3Click();
    EXPECT_EQ(messages.last().Text, QStringLiteral("名称が入力されていません。"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=2")), QStringLiteral("札幌"));
    // Moving up swaps the rows and renumbers the order by position.
    box.F6Click();
    EXPECT_EQ(box.Grid()->currentRow(), 1);
    EXPECT_EQ(box.Grid()->item(1, 3)->text(), QStringLiteral("札幌"));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=2")), 2);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=1")), 3);
    // Freeing asks first; with data below it is refused.
    ASSERT_TRUE(QDir().mkpath(SystemDef.IBPATHDEF + QStringLiteral("02/0001")));
    box.F5Click();
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("このフォルダ配下には会計データが存在している")));
    QDir(SystemDef.IBPATHDEF + QStringLiteral("02/0001")).removeRecursively();
    messages.answer(mrOk);
    box.F5Click();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=2")), QString());
    EXPECT_EQ(sys.Count(QStringLiteral("DATALIST_EX"), QStringLiteral("WHERE DATAPLACEREC=2")), 0);
}

// The places list takes the operator's grid colours at its first show.
TEST_F(DataPlaces, ListTakesTheOperatorsGridColours)
{
    SystemDef.ColHeaderGradColor1 = 0xFFFFFF;  // the operator's settings were read
    SystemDef.ClientColor1 = 0x00FF00;         // colour values hold blue, green, red
    SystemDef.ClientColor2 = 0xFF0000;
    SystemDef.ColHeaderColor = 0x0000FF;
    TDataPlaceBox box;
    box.Ctl().Hooks = ctl.Hooks;
    box.SetPrepare(true);
    box.show();
    QApplication::processEvents();
    const QPalette pal = box.Grid()->palette();
    EXPECT_EQ(pal.color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(pal.color(QPalette::AlternateBase), QColor(0, 0, 255));
    EXPECT_TRUE(box.Grid()->horizontalHeader()->styleSheet().contains(QStringLiteral("#ff0000")));
}
