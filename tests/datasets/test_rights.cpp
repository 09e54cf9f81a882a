// Use rights and the data password of a data set, through the data module
// on real embedded databases.

#include "datasets/core/uAccClasses.h"

#include "common/uAccFunction2Text.h"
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

namespace {

// The stored form of a data password (the reverse of its reader's unscrambling).
QString scramble(const QString& plain)
{
    const QString& sy = EasyEncodeSymbols;
    qint64 sum = 0;
    qsizetype k = 0;
    QString out;
    for (QChar c : plain) {
        sum += quandel.at(k).unicode();
        k = (k + 1) % quandel.size();
        out += sy.at((sy.indexOf(c) + sum) % sy.size());
    }
    return out;
}

} // namespace

// The check the data-selection dialog runs before it works on a data set: a
// data set without a password opens, one with a password asks for it, and
// one whose stored password cannot be read stays closed without a prompt and
// says why.
TEST_F(Rights, DataPasswordIsAskedThroughTheDataModule)
{
    struct Case {
        const char* what;
        QString stored;
        bool opens;
        int prompts;
        QString message;
    };
    // One character of the stored form outside the de-scrambler's symbols.
    QString broken = scramble(QStringLiteral("Kaikei24"));
    broken[3] = QLatin1Char('!');
    const Case cases[] = {
        {"no password", QString(), true, 0, QString()},
        {"a password", scramble(QStringLiteral("Kaikei24")), true, 1, QString()},
        {"an unreadable password", broken, false, 0,
         QStringLiteral("このデータに設定されている「パスワード」を読み取ることができませんでした。\r"
                        "パスワードの記録が壊れているため、このデータを開くことはできません。\r"
                        "バックアップから復元するか、パスワードを設定した方にご相談下さい。\r他のデータを選択して下さい。")},
    };
    int prompts = 0;
    DataPasswordPromptProc = [&prompts](TDataPasswordPromptRec& rec) {
        ++prompts;
        rec.InputText = QStringLiteral("Kaikei24");
        return 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts = 0;
        messages.clear();
        ds.Connect();
        ds.Exec(QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"));
        if (!c.stored.isNull())
            ds.Exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                                   "('基本設定', 'データパスワードV2', '文字', '%1')")
                        .arg(c.stored));
        ds.Disconnect();
        TDataInfomation info;
        EXPECT_EQ(info.IsDataPasswordAuth(0, ds.Folder()), c.opens);
        EXPECT_EQ(prompts, c.prompts);
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.count(), 0);
        } else {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().Text, c.message);
        }
        EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    }
}
