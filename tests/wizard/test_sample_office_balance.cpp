// The debit/credit balance test on real books: every data set of the sample
// office (individuals, the grown office's corporations and the medical
// corporation) balances after the trial balance and the period balances of
// the year, and a copy with a yen more on one side of one account's period
// total does not, with the ten explanation lines.

#include "SampleOffice.h"
#include "SampleOfficeData.h"
#include "SampleOfficeGrowth.h"
#include "SampleOfficeMedical.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "platform/db/IBSQL.h"
#include "statements/z5ComKojinKessansyo.h"
#include "wizard/ComRendo.h"

#include "MessageRecorder.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SampleOfficeBalanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetAppInfoDefault(AppInfo);
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->path(), nvtest::SqlRoot());
        pcGrowSampleOffice(s_office, nvtest::SqlRoot());
        s_medical = pcCreateSampleMedicalDataSet(s_office, nvtest::SqlRoot());
    }
    static void TearDownTestSuite() { s_root.reset(); }

    SampleOfficeBalanceTest()
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.LOG = out.path();
        SystemDef.ROOT = out.path();
    }

    // Every data set of the office that holds books, by its database file.
    static QStringList dataSets()
    {
        QStringList sets;
        for (const TSampleOfficeDataSet& s : s_office.DataSets)
            sets << s.DataSet;
        const QString file = QFileInfo(s_office.DataSet).fileName();
        for (int rec = 11; rec <= 34; ++rec)
            if (rec != 30)
                sets << s_office.AppData + QStringLiteral("/data/%1/").arg(rec, 4, 10, QLatin1Char('0')) + file;
        sets << s_medical;
        return sets;
    }

    // A copy of the data set in a folder of its own, whose first period's
    // debit total of one balance-sheet account is a yen higher than its
    // journal: the balance sheet no longer meets the profit and loss.
    QString unbalancedCopy(const QString& set, int n)
    {
        const QString folder = out.path() + QStringLiteral("/copy%1").arg(n);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString copy = folder + u'/' + QFileInfo(set).fileName();
        EXPECT_TRUE(QFile::copy(set, copy));
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        TSampleSession session(copy);
        session.sql(QStringLiteral(
            "UPDATE KAMOKU_MS SET KAR_NUK=KAR_NUK+1 WHERE KCODE=(SELECT MIN(M.KCODE) FROM KAMOKU_MS M"
            " JOIN KAMOKUMST K ON (K.KCODE=M.KCODE) WHERE K.BPFLG='B' AND K.DAC=1 AND M.MNUM=1) AND MNUM=1 ROWS 1")).ExecQuery();
        session.commit();
        return copy;
    }

    // Opens the data set as the wizard does, computes the year's balances on
    // the layout of the statements and runs the test.
    bool balanceTest(const QString& set, TStringArry& msgs, int32_t& dataType)
    {
        TDM dm;
        const QString folder = QFileInfo(set).path();
        SystemDef.IBPATHDAT = folder;
        EXPECT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
        EXPECT_TRUE(dm.fnGetAccInfo());
        dataType = AccInf.DATATYPE;
        const TZaimuBalanceCalls calls = fnZaimuBalanceCalls();
        std::vector<TBALANCE> bal(static_cast<size_t>(fnBalanceRecMax()));
        std::vector<TQSORT> sort(bal.size());
        calls.pcKessanSisanhyo_Calcu(bal, sort, 1, 0, 0, 0);
        calls.pcKikanZandaka_Calcu(bal, 0, -1, 1, 16, 0);
        const bool result = fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs);
        dm.IBDatabaseDAT.Close();
        return result;
    }

    static std::unique_ptr<QTemporaryDir> s_root;
    static TSampleOffice s_office;
    static QString s_medical;
    QTemporaryDir out;
    MessageRecorder messages;
    nvtest::ScopedRestore<TACCINF> restoreAcc{AccInf};
    nvtest::ScopedRestore<TSystemDef> restoreSys{SystemDef};
    nvtest::ScopedRestore<TNvAppType> restoreType{AppType};
};
std::unique_ptr<QTemporaryDir> SampleOfficeBalanceTest::s_root;
TSampleOffice SampleOfficeBalanceTest::s_office;
QString SampleOfficeBalanceTest::s_medical;

} // namespace

TEST_F(SampleOfficeBalanceTest, EveryDataSetBalancesAndAYenOffOnOneSideDoesNot)
{
    QSet<int32_t> kinds;
    int n = 0;
    for (const QString& set : dataSets()) {
        SCOPED_TRACE(set.toStdString());
        TStringArry msgs{QStringLiteral("left over")};
        int32_t dataType = 0;
        EXPECT_TRUE(balanceTest(set, msgs, dataType));
        EXPECT_TRUE(msgs.empty());
        kinds.insert(dataType);

        // A corporation's test weighs the balance-sheet difference row of the
        // corporate layout, which the statements layout used here does not
        // fill; the unit tests of the balance test cover that kind.
        if (dataType == 1)
            continue;
        const QString copy = unbalancedCopy(set, ++n);
        EXPECT_FALSE(balanceTest(copy, msgs, dataType));
        ASSERT_EQ(msgs.size(), 10u);
        EXPECT_EQ(msgs.front(), QStringLiteral("貸借バランスが合っていません。"));
        EXPECT_EQ(msgs[7], QStringLiteral(" "));
        EXPECT_EQ(msgs.back(), QStringLiteral("［拡張機能－仕訳残高修復］を行ってください。"));
    }
    // Individuals, corporations and the medical corporation were all tested.
    EXPECT_EQ(kinds, (QSet<int32_t>{1, 2, 3}));
    EXPECT_EQ(messages.count(), 0);
}
