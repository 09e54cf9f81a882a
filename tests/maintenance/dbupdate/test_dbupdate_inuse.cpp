// The structure update of the system database while another program of this
// machine (a second process with an engine of its own) holds it: the update
// says the system is in use and runs no step.

#include "maintenance/dbupdate/z5DbUpdate.h"

#include "database/DataModule.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

TEST(DbUpdateInUse, TheSystemDatabaseAnotherProgramHoldsIsNotTouched)
{
    QTemporaryDir temp;
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.APPTEMP = temp.path();
    SystemDef.TEMP = temp.path();
    SystemDef.EXEPATH = temp.path();
    nvtest::TempDatabase sys(platform::DbKind::System, DataDefFileName);
    SystemDef.IBPATHDEF = sys.Folder();
    sys.Disconnect();
    {
        TDM dm;
        TDbUpdateBox box;
        int runs = 0;
        TDbUpdateListRec step;
        step.Major = 17;
        step.Minor = 1;
        step.DbHenko = 1;
        step.UpdateFunc = [&runs] { return ++runs; };
        step.Comment1 = QStringLiteral("17.1.0 の更新");
        box.DefDbUpdateList() = {step};
        std::vector<QString> shown;
        box.OnShowMessageBox = [&shown](TMessageInfoRec& rec) {
            shown.push_back(rec.MainCaption);
            return 1;
        };
        int failures = 0;
        box.OnShowMessageBox2 = [&failures](TMessage2InfoRec&) { return ++failures, 1; };
        box.DbUpdateInit(0, QStringLiteral("17.0.0"));
        ASSERT_TRUE(box.DataUpdateJikkoFlg());
        MessageRecorder messages;  // the reconnect while the other program still holds the file
        {
            nvtest::HeldDatabase other(sys.Path());
            box.btnOkClick();
        }
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(box.result(), DbUpdate_mrRetry);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], QStringLiteral("現在、他のオペレータがシステムを利用中です。\r"
                                           "データベースの更新を行うにはシステムを終了するようにご連絡して下さい。"));
    }
    SystemDef = TSystemDef{};
}
