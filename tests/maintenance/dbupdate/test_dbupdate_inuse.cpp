// The structure update while another program holds the database: the
// system database held by a second process of this machine with an engine of
// its own, and a data set held by a second process through a server while
// the program has it open. The update says in one box that the database is
// in use and runs no step.

#include "maintenance/dbupdate/z5DbUpdate.h"

#include "database/DataModule.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "ui/xCheckBox.h"

#include <QDir>
#include <QFile>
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

TEST(DbUpdateInUse, ADataSetAnotherProgramHoldsThroughTheServerIsNotTouched)
{
    QTemporaryDir temp;
    const int savedPort = FbPort;
    testsupport::FbServer server;
    AppType = nvatCS;
    SystemDef = TSystemDef{};
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();
    SystemDef.APPTEMP = temp.path();
    SystemDef.TEMP = temp.path();
    SystemDef.EXEPATH = temp.path();
    SystemDef.IBPATHDEF = server.dataDir();
    const QString folder = server.dataDir() + QStringLiteral("/DATA/0001");
    {
        nvtest::TempDatabase sys(platform::DbKind::System, DataDefFileName);
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
        nvtest::TempDatabase ds(platform::DbKind::DataSet, DataFileName);
        ds.Disconnect();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(ds.Path(), folder + QLatin1Char('/') + DataFileName));
    }
    SystemDef.IBPATHDAT = folder;
    {
        TDM dm;
        MessageRecorder messages;
        // The program has the data set open, as while it works on it.
        ASSERT_TRUE(dm.fnAccDefConnected());
        ASSERT_TRUE(dm.fnAccDatConnected(SystemDef.SERVERNAME, folder, false)) << messages.last().Text.toStdString();
        TDbUpdateBox box;
        int runs = 0;
        TDbUpdateListRec step;
        step.Major = 17;
        step.Minor = 1;
        step.DbHenko = 1;
        step.UpdateFunc = [&runs] { return ++runs; };
        box.UserDbUpdateList() = {step};
        int failures = 0;
        box.OnShowMessageBox2 = [&failures](TMessage2InfoRec&) { return ++failures, 1; };
        box.DbUpdateInit(1, QStringLiteral("17.0.0"));
        ASSERT_TRUE(box.DataUpdateJikkoFlg());
        {
            nvtest::HeldDatabase other(server.remoteName(QStringLiteral("DATA/0001/") + DataFileName),
                                       testsupport::FbServer::user(), server.password());
            box.cboxAgree()->click();
            box.btnOkClick();
        }
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(box.result(), DbUpdate_mrRetry);
        ASSERT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("現在、他のオペレータが会計データを利用中です。\r")));
        EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("他のプログラム")));
        // The data set the program had open is open again.
        EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    }
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    FbPort = savedPort;
}
