/*
 * Checks the account, sub-account and department lists against the rows the test fixture supplies.
 * A test sets the filters and flags on a list object, calls Execute or Execute2 to read the rows,
 * and then looks at them by index. Settings stay on the object between readings, so several tests
 * reuse one list to see what a later reading does with them. The department results also depend on
 * the global AccInf, which some tests change partway, so the order of statements inside a test
 * matters.
 */
#include "masters/uBumonList.h"
#include "masters/uKamokuList.h"
#include "MastersFixture.h"

using namespace masterstest;

namespace {

// Collects the user codes, such as "131", and not the internal ones: for the same row ItemCode
// gives "K120".
QStringList codes(const TKamokuList& l)
{
    QStringList r;
    for (int i = 0; i < l.ItemCount(); ++i)
        r << l.ItemUserCode(i);
    return r;
}

QStringList codes(const TBumonList& l)
{
    QStringList r;
    for (int i = 0; i < l.ItemCount(); ++i)
        r << l.ItemCode(i);
    return r;
}

} // namespace

using ListTest = MastersTest;

TEST_F(ListTest, AccountsOfAllBranchesAreListedOnceAndTheRowsAreExactlyThoseRead)
{
    TKamokuList l;
    l.Execute(QString());
    // Four branch rows per account in the view: every account once, no empty rows.
    EXPECT_EQ(codes(l), (QStringList{"111", "131", "411", "611", "651", "999"}));
    EXPECT_EQ(l.Rows().size(), 6u);
    EXPECT_EQ(l.Item(0), QStringLiteral("111:現金"));
    EXPECT_EQ(l.ItemCode(1), QStringLiteral("K120"));
    EXPECT_EQ(l.UC_KCODEtoKCODE(QStringLiteral("651")), QStringLiteral("K650"));
    EXPECT_EQ(l.KCODEtoUC_KCODE(QStringLiteral("K400")), QStringLiteral("411"));
    // Indexes just outside the list, one past the end and -1, must give the fallback 910 instead
    // of reading beyond the rows.
    EXPECT_EQ(l.ItemLTCODE(l.ItemCount()), 910);
    EXPECT_EQ(l.ItemRTCODE(-1), 910);
    // Execute must not leave a transaction open behind it.
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

TEST_F(ListTest, FiltersBindTheirCodesAndTheSundryAccountIsLeftOutOfOneReadingOnly)
{
    TKamokuList l;
    l.SetSelectBP(QStringLiteral("P"));
    l.Execute(QStringLiteral("01"));
    EXPECT_EQ(codes(l), (QStringList{"411", "611", "651"}));
    // A later balance-sheet reading still sees the sundry account.
    l.SetSelectBP(QStringLiteral("B"));
    // The same object has just read with "P", where 999 was missing; it must come back here, so
    // leaving it out may not stick to the list.
    l.Execute(QStringLiteral("01"));
    EXPECT_EQ(codes(l), (QStringList{"111", "131", "999"}));

    // Groups and excluded accounts, one with a quote in it: bound, never pasted.
    l.SetSelectBP(QString());
    // The codes containing a quote match nothing in the expected result. They are there to show
    // that the statement still runs, with 651 the one account to pass both the groups and the
    // exclusions.
    l.SetSelectGroups({QStringLiteral("1110"), QStringLiteral("6510"), QStringLiteral("x'y")});
    l.SetKinsiKamoku({QStringLiteral("K100"), QStringLiteral("O'Brien")});
    l.Execute(QString());
    EXPECT_EQ(codes(l), (QStringList{"651"}));

    platform::SqlValues params;
    // The empty first argument adds no condition. The first condition used gets WHERE and the
    // later ones AND, while group and exclusion placeholders are each numbered from 0. One flag,
    // two groups and one exclusion make the 4 bound values.
    const QStringList where = TKamokuList::WhereLines(QString(), QStringLiteral("B"), {QStringLiteral("a"), QStringLiteral("b")},
                                                      {QStringLiteral("k")}, params);
    EXPECT_EQ(where, (QStringList{"WHERE (BPFLG=:BPFLG)", "AND ((GROUPM0=:GROUP0) OR(GROUPM0=:GROUP1))", "AND ((KCODE<>:KINSI0))"}));
    EXPECT_EQ(params.size(), 4u);
}

TEST_F(ListTest, ExtraFieldsAndSubAccounts)
{
    TKamokuList k;
    k.ExFieldSansyoFlg = true;
    k.TopItem = QStringLiteral("（すべて）");
    k.Execute(QStringLiteral("02"));
    // Six accounts plus the top row, which takes index 0 and moves account 999 to index 6.
    ASSERT_EQ(k.ItemCount(), 7);
    EXPECT_EQ(k.ItemName(0), QStringLiteral("（すべて）"));
    EXPECT_EQ(k.ItemLTCODE(0), 910);
    EXPECT_EQ(k.ItemExField(0), QString());
    EXPECT_EQ(k.ItemExField(6), QStringLiteral("K=999"));
    k.UpdateExField(QStringLiteral("999"), QStringLiteral("K=\"新\""));
    // Reads again so that the check sees what a new reading returns after the update, with the
    // double quotes intact.
    k.Execute(QStringLiteral("02"));
    EXPECT_EQ(k.ItemExField(6), QStringLiteral("K=\"新\""));

    THojoList h;
    h.ExFieldSansyoFlg = true;
    h.SetUseFilterCombo(true);
    h.Execute(QStringLiteral("01"), QStringLiteral("131"));
    ASSERT_EQ(h.ItemCount(), 2);
    EXPECT_EQ(h.ItemName(1), QStringLiteral("南北\"信金\""));
    // With the filter combo on, Item gives quoted fields separated by tabs. Double quotes inside a
    // name become single ones so they can't end the field early; ItemName still returns the name
    // unchanged.
    EXPECT_EQ(h.Item(1), QStringLiteral("\"2\"\t\"ｷﾞﾝｺｳ\"\t\"南北'信金'\""));
    EXPECT_EQ(h.ItemExField(1), QStringLiteral("H=2"));
    // The sub-accounts exist in branch 01 only; an account without any gives no row.
    h.Execute(QStringLiteral("02"), QStringLiteral("131"));
    EXPECT_EQ(h.ItemCount(), 0);
    h.TopItem = QStringLiteral("（補助なし）");
    h.Execute(QString(), QStringLiteral("111"));
    // The top row appears even though account 111 has no sub-accounts. The department list behaves
    // differently when its branch keeps no departments.
    EXPECT_EQ(h.ItemCount(), 1);

    // Bit 1 sub-accounts, bit 2 departments, within the list's branch.
    k.Execute(QStringLiteral("01"));
    EXPECT_EQ(k.IsHojoBumon(QStringLiteral("131")), 1);
    EXPECT_EQ(k.IsHojoBumon(QStringLiteral("651")), 2);
    k.Execute(QStringLiteral("02"));
    EXPECT_EQ(k.IsHojoBumon(QStringLiteral("131")), 0);
}

TEST_F(ListTest, DepartmentReadings)
{
    struct Case {
        const char* name;
        bool zentai, branch, groupAdd, removeCommon, removeGenka;
        const char* scode;
        QStringList expected;
    };
    const Case cases[] = {
        {"all", true, false, false, false, false, "", {"00", "10", "20", "85"}},
        {"no common", true, false, false, true, false, "", {"10", "20", "85"}},
        {"standard data keeps cost departments", true, false, false, true, true, "", {"10", "20", "85"}},
        {"groups first", true, false, true, true, false, "", {"G1", "10", "20", "85"}},
        {"branch 01", false, true, false, false, false, "01", {"10", "20"}},
        {"branch 01 with groups", false, true, true, false, false, "01", {"G1", "10", "20"}},
        {"branch 03 keeps no departments", false, true, false, false, false, "03", {}},
        {"unknown branch", false, false, false, false, false, "77", {}},
    };
    for (const Case& c : cases) {
        TBumonList l;
        l.Zentai = c.zentai;
        l.GroupAdd = c.groupAdd;
        l.RemoveCommon = c.removeCommon;
        l.SetRemoveGenka(c.removeGenka);
        // The request to remove cost departments is ignored under the fixture's data type, even in
        // the case that passes true, which is why 85 stays in that case's expected codes.
        EXPECT_FALSE(l.RemoveGenka()) << c.name;
        // Both calls take the same branch code; the branch flag picks Execute2 over Execute.
        c.branch ? l.Execute2(QString::fromUtf8(c.scode)) : l.Execute(QString::fromUtf8(c.scode));
        EXPECT_EQ(codes(l), c.expected) << c.name;
    }
    // Medical data removes the cost departments.
    AccInf.ZaimuDataType = nvztTolvane;
    TBumonList m;
    m.Zentai = true;
    m.SetRemoveGenka(true);
    m.Execute(QString());
    // Only 85 drops out. The common department 00 stays because RemoveCommon was not set on this
    // list.
    EXPECT_EQ(codes(m), (QStringList{"00", "10", "20"}));

    // A top row is not added when the branch keeps no departments.
    TBumonList t;
    t.TopItem = QStringLiteral("（全部門）");
    t.Execute(QStringLiteral("03"));
    EXPECT_EQ(t.ItemCount(), 0);
    // Index 0 is out of range on an empty list, and the type is then -1.
    EXPECT_EQ(t.ItemType(0), -1);
}

TEST_F(ListTest, AGroupRowDoesNotStopTheExtraFieldsOfTheDepartmentsAfterIt)
{
    TBumonList l;
    l.Zentai = true;
    l.GroupAdd = true;
    l.ExFieldSansyoFlg = true;
    l.Execute(QString());
    ASSERT_EQ(codes(l), (QStringList{"G1", "00", "10", "20", "85"}));
    EXPECT_EQ(l.ItemExField(0), QString());
    EXPECT_EQ(l.ItemExField(2), QStringLiteral("X=10"));
    EXPECT_EQ(l.ItemExField(4), QStringLiteral("X=85"));
    // The code is trimmed before the search, so " 10 " finds index 2. With 1 as second argument
    // the group row is passed over: G1 stands at index 0 and still gives -1.
    EXPECT_EQ(l.GetListIndex(QStringLiteral(" 10 "), 1), 2);
    EXPECT_EQ(l.GetListIndex(QStringLiteral("G1"), 1), -1);
}

TEST_F(ListTest, LevelOfADepartmentChoice)
{
    // listScode is the branch the list is read for, while scode is the branch passed with the
    // choice. The two can differ: under data type 1, an empty scode with department 10 gives 0 on
    // a list of all branches but 2 on the list of branch 01.
    struct Case {
        int dataType, sitenKanri;
        const char* listScode;
        int blType;
        const char* scode;
        const char* bcode;
        int bumonType;
        int expected;
    };
    // Under data type 2, level 2 with code 10 becomes 3 for bumonType 1 and 4 for bumonType 0. A
    // bumonType of -1 counts as 1 and so gives 3, and a blank code leaves the level at 2.
    const Case cases[] = {
        {3, 1, "", 1, "", "10", 1, 1},    {2, 0, "", 2, "", "10", 1, 3},   {2, 0, "", 2, "", "10", 0, 4},
        {2, 0, "", 2, "", "10", -1, 3},   {2, 0, "", 2, "", " ", 1, 2},    {1, 1, "", 2, "01", "10", 1, 3},
        {1, 1, "", 2, "", "10", 0, 6},    {1, 1, "", 2, "", "10", 1, 0},   {1, 1, "01", 2, "", "10", 1, 2},
    };
    for (const Case& c : cases) {
        AccInf.DATATYPE = c.dataType;
        AccInf.SITEN_KANRI = c.sitenKanri;
        TBumonList l;
        l.Zentai = true;
        l.Execute(QString::fromUtf8(c.listScode));
        EXPECT_EQ(l.BLTypeChosei(c.blType, QString::fromUtf8(c.scode), QString::fromUtf8(c.bcode), c.bumonType), c.expected)
            << c.dataType << "/" << c.sitenKanri << "/" << c.blType << "/" << c.bcode << "/" << c.bumonType;
    }
    EXPECT_EQ(TBumonList::BumonTypeChosei(-1), 1);
    EXPECT_EQ(TBumonList::BumonTypeChosei(0), 0);
    AccInf.BUMON_KANRI = 1;
    AccInf.ZaimuDataType = nvztBasic;
    // For argument 1 the answer depends on the data type: false here, true once the type changes
    // below.
    EXPECT_EQ(TBumonList::IsBumonListSakusei(1), false);
    EXPECT_EQ(TBumonList::IsBumonListSakusei(2), true);
    AccInf.ZaimuDataType = nvztTolvane;
    EXPECT_EQ(TBumonList::IsBumonListSakusei(1), true);
    AccInf.BUMON_KANRI = 0;
    EXPECT_EQ(TBumonList::IsBumonListSakusei(0), false);
}

TEST_F(ListTest, TemporaryGroupsAreAllOrNothingAndTakeTheirMembersAlong)
{
    TBumonList l;
    ASSERT_TRUE(l.InsertTempBumonGroup(QStringLiteral("^T"), QStringLiteral("10\r\n\r\n20\r\n")));
    // Members come back each ended by a carriage return, and the blank line in the input has
    // produced no member.
    EXPECT_EQ(l.GetBumonKosei(QStringLiteral("^T")), QStringLiteral("10\r20\r"));
    // A department code longer than the column fails the whole call: the group
    // as it was before stays.
    EXPECT_FALSE(l.InsertTempBumonGroup(QStringLiteral("^T"), QStringLiteral("00\r\nABCDEFGHIJKLMNOP")));
    EXPECT_EQ(l.GetBumonKosei(QStringLiteral("^T")), QStringLiteral("10\r20\r"));
    // The failed call must also have closed its transaction.
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    // Groups of "^" codes are not listed.
    l.Zentai = true;
    l.GroupAdd = true;
    l.Execute(QString());
    EXPECT_EQ(l.ItemCode(0), QStringLiteral("G1"));
    // The row after G1 is already a department, so the temporary group is not merely sorted
    // further down among the groups.
    EXPECT_EQ(l.ItemType(1), 1);

    ASSERT_TRUE(l.DeleteTempBumonGroup(QStringLiteral("^T")));
    // Counts the rows in both tables directly, because the list hides "^" groups and could not
    // show a leftover.
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM GROUPLIST WHERE GCODE='^T'")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM GROUPMST WHERE GCODE='^T'")), 0);
}
