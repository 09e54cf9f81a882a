// The search conditions: the table KENSAKUJYOKEN on a real system database,
// the stored sort codes, the kind combo and the dialog's confirmation.

#include "SelectionFixture.h"

#include "datasets/selection/z5DataListKensaku.h"

#include "common/z5AppInfo.h"
#include "database/DataModule.h"

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using seltest::SelectionOffice;

namespace {
class SearchConditions : public SelectionOffice {};
} // namespace

TEST(SearchConditionCodes, SortColumnsAndKinds)
{
    const std::pair<int, int> sort[] = {{0, 11}, {1, 14}, {2, 15}, {3, 16}, {4, 17}, {5, 18}, {6, 12}, {7, 0}, {-1, 0}};
    for (const auto& [stored, col] : sort)
        EXPECT_EQ(ConvReadSortCol(stored), col) << stored;
    // Catalogue order and the No column are both stored as 0.
    for (const auto& [col, stored] : std::vector<std::pair<int, int>>{{0, 0}, {11, 0}, {14, 1}, {12, 6}, {18, 5}, {13, 0}})
        EXPECT_EQ(ConvWriteSortCol(col), stored) << col;

    struct Kind {
        int type, code;
        bool blind;
        int index;
    };
    const Kind kinds[] = {{1, 9, false, 1}, {2, 1, false, 2}, {2, 2, false, 3}, {3, 2, false, 4}, {2, 3, false, 5},
                          {2, 4, false, 6}, {2, 4, true, 4},  {2, 5, false, 0}, {0, 0, false, 0}, {3, 1, true, 0}};
    for (const Kind& k : kinds)
        EXPECT_EQ(TypeToDataKbn(k.type, k.code, k.blind), k.index) << k.type << "/" << k.code << "/" << k.blind;
    EXPECT_EQ(fnDataKbnItems(true).size(), 5);
    EXPECT_EQ(fnDataKbnItems(false).size(), 7);
    int32_t t = 0, c = 0;
    EXPECT_TRUE(DataKbnToType(4, true, t, c));
    EXPECT_EQ(std::make_pair(t, c), std::make_pair(2, 4));
    EXPECT_TRUE(DataKbnToType(4, false, t, c));
    EXPECT_EQ(std::make_pair(t, c), std::make_pair(3, 1));
    EXPECT_FALSE(DataKbnToType(0, false, t, c));
}

TEST_F(SearchConditions, FirstReadCreatesTheRowAndUpdatesKeepOneRow)
{
    TDataKensakuTable table(0);
    TDataKensakuRec r;
    ASSERT_TRUE(table.SelectRecord(r));
    EXPECT_EQ(r.OPCODE, 10);
    EXPECT_EQ(r.SortCol, 0);  // the reset record
    EXPECT_EQ(sys.Count(QStringLiteral("KENSAKUJYOKEN")), 1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT JYOKENUSE FROM KENSAKUJYOKEN")), 0);
    TDataKensakuRec again;
    ASSERT_TRUE(table.SelectRecord(again));
    EXPECT_EQ(again.SortCol, 11);  // stored 0 comes back as the No column

    r.JyokenUse = 1;
    r.DataType = 2;
    r.CodeType = 2;
    r.DataCode = QStringLiteral("I0");
    r.DataName = QStringLiteral("山田");
    r.DataVer = QStringLiteral("17.0");
    r.Seihin = QStringLiteral("Ver17.0");
    r.SortCol = 14;
    r.SortType = 1;
    ASSERT_TRUE(table.UpdateRecord(r));
    TDataKensakuRec back;
    ASSERT_TRUE(table.SelectRecord(back));
    EXPECT_EQ(back, r);
    EXPECT_EQ(sys.Count(QStringLiteral("KENSAKUJYOKEN")), 1);

    r.SortCol = 12;
    r.SortType = 0;
    r.DataName = QStringLiteral("not stored");
    ASSERT_TRUE(table.UpdateRecordSortField(r));
    ASSERT_TRUE(table.SelectRecord(back));
    EXPECT_EQ(back.SortCol, 12);
    EXPECT_EQ(back.DataName, QStringLiteral("山田"));

    // A confirmed search is stored even when its row went missing.
    sys.Exec(QStringLiteral("DELETE FROM KENSAKUJYOKEN"));
    ASSERT_TRUE(table.UpdateRecord(r));
    EXPECT_EQ(sys.Count(QStringLiteral("KENSAKUJYOKEN")), 1);
    // The two lists keep their own rows.
    TDataKensakuTable shared(1);
    ASSERT_TRUE(shared.SelectRecord(back));
    EXPECT_EQ(back.ListType, 1);
    EXPECT_EQ(sys.Count(QStringLiteral("KENSAKUJYOKEN")), 2);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(SearchConditions, AFailedReadIsReportedAndLeavesTheResetRecord)
{
    sys.Exec(QStringLiteral("DROP TABLE KENSAKUJYOKEN"));
    TDataKensakuTable table(0);
    TDataKensakuRec r;
    r.DataName = QStringLiteral("stale");
    EXPECT_FALSE(table.SelectRecord(r));
    EXPECT_TRUE(r.DataName.isEmpty());
    EXPECT_EQ(r.OPCODE, 10);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("検索条件レコードの参照に失敗しました。")));
    EXPECT_FALSE(tr.Active());
}

// A transaction that cannot start (the server is gone) is reported like any
// other failure of the read or the update; nothing reaches the caller.
TEST_F(SearchConditions, AStartThatFailsIsReportedNotThrown)
{
    sys.Database().Close();
    TDataKensakuTable table(0);
    TDataKensakuRec r;
    bool ok = true;
    EXPECT_NO_THROW(ok = table.SelectRecord(r));
    EXPECT_FALSE(ok);
    EXPECT_NO_THROW(ok = table.UpdateRecord(r));
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.count(), 2);
    EXPECT_TRUE(messages.messages()[0].Text.contains(QStringLiteral("検索条件レコードの参照に失敗しました。")));
    EXPECT_TRUE(messages.messages()[1].Text.contains(QStringLiteral("検索条件レコードの更新に失敗しました。")));
    sys.Database().Open();
}

// The person-in-charge choice is the group's operator list as the data
// module reads it for every operator choice: codes from 10, "code:name".
TEST_F(SearchConditions, DialogShowsAndReturnsTheConditions)
{
    for (const auto& [group, code, name] : {std::tuple{1, 12, "鈴木"}, {1, 3, "保守用"}, {1, 11, "田中"}, {2, 13, "他の事務所"}})
        sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), group}, {QStringLiteral("OPCODE"), code},
                                               {QStringLiteral("JOBLEVEL"), 5}, {QStringLiteral("OPNAME"), QString::fromUtf8(name)}});
    const QString folders = SystemDef.IBPATHDEF;
    SystemDef.IBPATHDEF = sys.Folder();
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    SystemDef.IBPATHDEF = folders;
    TDataListKensakuBox box;
    ASSERT_TRUE(box.InitFlg);
    QStringList tanto;
    for (int i = 0; i < box.cmbTanto->count(); ++i)
        tanto << box.cmbTanto->itemText(i);
    EXPECT_EQ(tanto, (QStringList{QStringLiteral("選択なし"), QStringLiteral("11:田中"), QStringLiteral("12:鈴木")}));
    // Without an edition setting every kind is offered.
    EXPECT_EQ(box.cmbDataKbn->count(), 7);
    box.DataKensakuRec.OPCODE = 10;
    box.DataKensakuRec.DataType = 2;
    box.DataKensakuRec.CodeType = 4;
    box.DataKensakuRec.Tanto = 12;
    box.DataKensakuRec.JyokenUse = 1;
    box.DataKensakuRec.SortCol = 15;
    box.SetPrepar(true);
    EXPECT_EQ(box.cmbDataKbn->currentText(), QStringLiteral("個人(農業)"));
    EXPECT_EQ(box.cmbTanto->currentText(), QStringLiteral("12:鈴木"));
    EXPECT_TRUE(box.cboxYukou->isChecked());

    // "選択なし" everywhere.
    box.cmbDataKbn->setCurrentIndex(0);
    box.cmbTanto->setCurrentIndex(0);
    box.cmbDataVer->setCurrentIndex(0);
    box.txtCode->setText(QStringLiteral("I0"));
    box.cboxYukou->setChecked(false);
    box.btnOKClick();
    EXPECT_EQ(box.result(), 1);
    const TDataKensakuRec& r = box.DataKensakuRec;
    EXPECT_EQ(r.DataType, 0);
    EXPECT_EQ(r.CodeType, 0);
    EXPECT_EQ(r.Tanto, 0);
    EXPECT_TRUE(r.DataVer.isEmpty());
    EXPECT_EQ(r.Seihin, QStringLiteral("選択なし"));
    EXPECT_EQ(r.DataCode, QStringLiteral("I0"));
    EXPECT_EQ(r.JyokenUse, 0);
    EXPECT_EQ(r.SortCol, 15);  // the sort stays

    // An operator no longer in the list shows "選択なし".
    box.DataKensakuRec.Tanto = 77;
    box.SetPrepar(true);
    EXPECT_EQ(box.cmbTanto->currentIndex(), 0);
    // The chosen operator comes back as its code.
    box.cmbTanto->setCurrentIndex(1);
    box.btnOKClick();
    EXPECT_EQ(box.DataKensakuRec.Tanto, 11);
}

// An edition without the medical charts (OptionBlind=1 in the application
// information) offers five kinds; agriculture is then entry 4.
TEST_F(SearchConditions, TheEditionsOptionHidesTheMedicalKinds)
{
    const TAppInfoRec saved = AppInfo;
    for (const auto& [blind, count, entry] : {std::tuple{1, 5, 4}, {0, 7, 6}}) {
        AppInfo.OptionBlind = blind;
        TDataListKensakuBox box;
        ASSERT_TRUE(box.InitFlg);
        EXPECT_EQ(box.cmbDataKbn->count(), count) << blind;
        box.DataKensakuRec.DataType = 2;
        box.DataKensakuRec.CodeType = 4;
        box.SetPrepar(true);
        EXPECT_EQ(box.cmbDataKbn->currentIndex(), entry) << blind;
        EXPECT_EQ(box.cmbDataKbn->currentText(), QStringLiteral("個人(農業)"));
        box.btnOKClick();
        EXPECT_EQ(std::make_pair(box.DataKensakuRec.DataType, box.DataKensakuRec.CodeType), std::make_pair(2, 4));
    }
    AppInfo = saved;
}
