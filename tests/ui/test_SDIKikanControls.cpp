// The base form's set-up of period panels and date edits at the first show.

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "ui/FenmorExDateEdit.h"
#include "ui/SDI.h"
#include "ui/xKikanPanel12.h"
#include "ui/xKikanPanel16.h"
#include "ui/xKikanPanel4.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TDateTime d(int y, int m, int day) { return TDateTime::encodeDate(y, m, day); }

class PanelDialog : public TBSDI {
public:
    // p2 is a second TxKikanPanel4 that differs from p4 in object name and place, so the checks on
    // both show that the set-up reaches each of them.
    PanelDialog() : TBSDI(nullptr, bsDialog)
    {
        // The tests keep this dialog on the stack, so it must not free itself at close.
        ManualFree = true;
        p16 = new TxKikanPanel16(this);
        p16->setObjectName(QStringLiteral("KikanPanel16"));
        p16->setGeometry(0, 0, 500, 40);
        p12 = new TxKikanPanel12(this);
        p12->setObjectName(QStringLiteral("KikanPanel12"));
        p12->setGeometry(0, 50, 500, 40);
        p4 = new TxKikanPanel4(this);
        p4->setObjectName(QStringLiteral("KikanPanel4"));
        p4->setGeometry(0, 100, 300, 40);
        p2 = new TxKikanPanel4(this);
        p2->setObjectName(QStringLiteral("KikanPanel2"));
        p2->setGeometry(0, 150, 300, 40);
        date = new TFenmorExDateEdit(this);
        date->setGeometry(0, 200, 220, 26);
        own = new TFenmorExDateEdit(this);
        own->setGeometry(0, 230, 220, 26);
        // A dialog that sets its date edit up itself: the base set-up first.
        InitDateEdits();
        // rsBoth differs from the rsWareki and rsSeireki that the base set-up gives, so a second
        // set-up at show that overwrote it would be noticed.
        own->setGengo(rsBoth);
        InitFlg = true;
    }
    TxKikanPanel16* p16;
    TxKikanPanel12* p12;
    TxKikanPanel4* p4;
    TxKikanPanel4* p2;
    TFenmorExDateEdit* date;
    TFenmorExDateEdit* own;
};

struct KikanControls : ::testing::Test {
    // The fixture is built anew for each test, so these copies hold the globals as they were
    // before SetUp changes them.
    TSystemDef savedSys = SystemDef;
    TACCINF savedAcc = AccInf;
    void SetUp() override
    {
        // The table stays filled after the test, because TearDown puts back only SystemDef and
        // AccInf.
        if (GengoTable.isEmpty())
            SetGengoTable();
        // The year runs from April 2024 to March 2025 and the books open on June 1, its third
        // month, which is why KAISINO is 3.
        AccInf.KISHU = d(2024, 4, 1);
        AccInf.KIMATU = d(2025, 3, 31);
        AccInf.KAISI = d(2024, 6, 1);
        AccInf.SIME = 99;
        AccInf.KAISINO = 3;
    }
    void TearDown() override
    {
        SystemDef = savedSys;
        AccInf = savedAcc;
    }
};

} // namespace

TEST_F(KikanControls, PanelsStartAtTheOpenPeriod)
{
    SystemDef.ACCTIME = 0;
    SystemDef.NengoSwitch = 1;
    PanelDialog dlg;
    // With the move off, the panel's range ends where it starts, here 2 to 2.
    dlg.p12->setKikanMove(false);
    dlg.show();
    // Panel positions count from 0, so KAISINO 3 gives start 2, and KAISINO 1 in the next test
    // gives 0.
    EXPECT_EQ(dlg.p16->Stno(), 2);
    EXPECT_EQ(dlg.p16->Edno(), 15);
    EXPECT_EQ(dlg.KikanPanelStno, 2);
    EXPECT_EQ(dlg.p12->Stno(), 2);
    EXPECT_EQ(dlg.p12->Edno(), 2);
    EXPECT_TRUE(dlg.p4->isEnabled());
    EXPECT_TRUE(dlg.p2->isEnabled());

    EXPECT_TRUE(dlg.date->EditGengo());
    EXPECT_EQ(dlg.date->Gengo(), rsWareki);
    EXPECT_TRUE(dlg.date->UseWarekiTable());
    EXPECT_EQ(dlg.date->DisableColor(), QColor(0x6D, 0x6D, 0x6D));
    EXPECT_EQ(dlg.date->DisableFontColor(), QColor(Qt::white));
    // The dialog's own setting made after the base set-up stays.
    EXPECT_EQ(dlg.own->Gengo(), rsBoth);
}

TEST_F(KikanControls, FirstPeriodsOnlyWithAccountingTime)
{
    // The settings come before the dialog is built, because its constructor already runs
    // InitDateEdits.
    SystemDef.ACCTIME = 1;
    SystemDef.NengoSwitch = 0;
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KAISINO = 1;
    PanelDialog dlg;
    dlg.show();
    EXPECT_EQ(dlg.p12->Stno(), 0);
    // This test leaves the move setting as the panel has it, so the expected end is 2 when it is
    // on and the start, 0, when it is off.
    EXPECT_EQ(dlg.p12->Edno(), dlg.p12->KikanMove() ? 2 : 0);
    EXPECT_FALSE(dlg.p4->isEnabled());
    EXPECT_FALSE(dlg.p2->isEnabled());
    EXPECT_EQ(dlg.p4->Stno(), 0);
    EXPECT_EQ(dlg.p4->Edno(), 0);
    EXPECT_FALSE(dlg.date->EditGengo());
    EXPECT_EQ(dlg.date->Gengo(), rsSeireki);
}
