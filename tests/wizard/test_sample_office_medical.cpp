// The sample office's medical-corporation data set, opened as the wizard
// opens a data set: its books balance in the monthly view and in the period
// balances that the entry points compute for medical data.

#include "SampleOffice.h"
#include "SampleOfficeMedical.h"
#include "wizard/ComRendo.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"

#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "ScopedRestore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(SampleOfficeMedical, BooksBalanceInTheMonthlyViewAndThePeriods)
{
    QTemporaryDir root, out;
    const TSampleOffice office = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
    pcCreateSampleMedicalDataSet(office, nvtest::SqlRoot());
    // A second run keeps the data set and its one catalogue row.
    pcCreateSampleMedicalDataSet(office, nvtest::SqlRoot());
    const nvtest::ScopedRestore restoreAcc(AccInf);
    const nvtest::ScopedRestore restoreType(AppType, nvatSA);
    const nvtest::ScopedRestore restoreSys(SystemDef, TSystemDef{});
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.LOG = out.path();
    SystemDef.ROOT = out.path();
    SetGengoTable();
    MessageRecorder rec;
    {
        TDM dm;
        const QString folder = office.AppData + QStringLiteral("/data/0101");
        SystemDef.IBPATHDAT = folder;
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
        ASSERT_TRUE(dm.fnGetAccInfo());
        EXPECT_EQ(AccInf.ZaimuDataType, nvztTolvane);
        const TZaimuBalanceCalls calls = fnZaimuBalanceCalls();
        std::vector<TBALANCE> bal(static_cast<size_t>(fnBalanceRecMax()));
        std::vector<TQSORT> sort(bal.size());
        EXPECT_EQ(bal.size(), 700u);

        calls.pcTukiZandaka_Calcu(bal, sort, QString(), QString(), 0, 0, 0, 0, 0, 0, 2, 0);
        // The balancing line of the balance sheet (row 19: assets less
        // payables and capital) is the year's profit of the profit-and-loss
        // side (row 49): the books balance.
        EXPECT_EQ(bal[19].TZANDAKA[16], bal[49].TZANDAKA[16]);
        EXPECT_GT(bal[49].TZANDAKA[16], Currency());
        // Revenue of the year: three facilities, twelve months.
        // Hospital 9,000,000 + m x 10,000; nursing facility 4,500,000 + ...;
        // home-visit nursing 3,000,000 + ...: 12 x 16,500,000 + 3 x 780,000.
        const TBALANCE* revenue = nullptr;
        for (size_t r = 61; r < bal.size(); ++r)
            if (bal[r].KAMOKU.KCODE == u"4110")
                revenue = &bal[r];
        ASSERT_TRUE(revenue);
        EXPECT_EQ(revenue->TZANDAKA[16], Currency::fromInt(12LL * 16500000 + 3 * 780000));
        EXPECT_EQ(revenue->TZANDAKA[0], Currency::fromInt((12LL * 16500000 + 3 * 780000) * 95 / 100));
        EXPECT_GT(revenue->YOSAN[1], Currency());

        calls.pcSisanhyo_Calcu(bal, sort, QString(), QString(), 0, 0, 0, 2, 0, 0, 0);
        calls.pcKikanZandaka_Calcu(bal, 0, -1, 1, 16, 0);
        EXPECT_EQ(bal[11].WNUM4, bal[24].WNUM4);
        // The openings: 61,000,000 and the two earlier years' profits
        // (58,208,400 and 55,144,800) kept in cash.
        EXPECT_EQ(bal[11].WNUM1, Currency::fromInt(61000000LL + 58208400 + 55144800));
        dm.IBDatabaseDAT.Close();
    }
    EXPECT_EQ(rec.count(), 0);
}
