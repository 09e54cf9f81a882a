// Use rights and the data password of a data set, through the data module
// on real embedded databases.

#include "datasets/core/uAccClasses.h"

#include "database/DataModule.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

class Rights : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10012;
        SystemDef.OPLevel = 1;
        SystemDef.IBPATHDEF = sys.Folder();
        sys.Disconnect();
        ASSERT_TRUE(dm.fnAccDefConnected());
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店', SITEN=1"));
        for (const char* code : {"01", "02", "03", "04"})
            ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), code}, {QStringLiteral("SNAME"), code}});
        ds.Insert(QStringLiteral("OPDEFSISETU"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), "01"}});
        for (const char* code : {"01", "02", "03"})
            ds.Insert(QStringLiteral("OPLICENSE"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), code}});
    }
    void TearDown() override
    {
        DataPasswordPromptProc = nullptr;
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
    }

    TempDatabase sys{DbKind::System};
    TempDatabase ds{DbKind::DataSet};
    MessageRecorder messages;
    TDM dm;
};

} // namespace

TEST_F(Rights, OperatorMustReachEveryBranch)
{
    ds.Disconnect();
    TDataInfomation info;
    EXPECT_FALSE(info.IsDataSiyouKengen(ds.Folder()));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。\r")));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());

    ds.Connect();
    ds.Insert(QStringLiteral("OPLICENSE"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("SCODE"), "04"}});
    ds.Disconnect();
    EXPECT_TRUE(info.IsDataSiyouKengen(ds.Folder()));
    EXPECT_EQ(messages.count(), 1);

    // A folder without a database passes both checks; an empty one neither.
    QTemporaryDir empty;
    EXPECT_TRUE(info.IsDataSiyouKengen(empty.path()));
    EXPECT_TRUE(info.IsDataPasswordAuth(0, empty.path()));
    EXPECT_FALSE(info.IsDataSiyouKengen(QString()));
    EXPECT_FALSE(info.IsDataPasswordAuth(0, QString()));
}

TEST_F(Rights, DataPasswordIsAskedThroughTheDataModule)
{
    ds.Disconnect();
    TDataInfomation info;
    EXPECT_TRUE(info.IsDataPasswordAuth(0, ds.Folder()));
    EXPECT_EQ(messages.count(), 0);
}
