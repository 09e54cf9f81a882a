// The sample office's shared data set: listed as a shared row of the
// catalogue, its share folder reached through the office's drive map, and
// fetched into its local working folder and sent back.

#include "SampleOffice.h"
#include "SampleOfficeShared.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "TempDatabase.h"
#include "ScopedRestore.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SampleOfficeShared, SharedRowIsListedFetchedAndSentBack)
{
    QTemporaryDir root;
    const TSampleOffice office = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
    pcCreateSampleOfficeSharedDataSet(office, nvtest::SqlRoot());
    pcCreateSampleOfficeSharedDataSet(office, nvtest::SqlRoot());  // a second run adds nothing

    TIBDatabase sys;
    sys.DatabaseName = office.SystemDb;
    sys.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    sys.Open();
    TIBTransaction tr(&sys);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    TAccDbLink link;
    link.IBDatabaseDEF = &sys;
    link.IBTransactionDEF = &tr;
    TAccDbLinkScope scope(link);
    const nvtest::ScopedRestore restoreSys(SystemDef);
    SystemDef.GROUPID = 10000;
    SystemDef.OPCODE = 10000 * 10000 + kSampleOperatorCode;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.IBPATHDEF = QFileInfo(office.SystemDb).path();
    MessageRecorder messages;

    TDataSentakuListCtl ctl;
    ctl.Execute(0, nvsfRec, nvstAsc, QString());
    ASSERT_EQ(ctl.ItemCount(), 4);
    TDataSentakuRec shared = ctl.Item(3);
    EXPECT_EQ(shared.Data.DataPath, QStringLiteral("S:\\sv0001"));
    EXPECT_EQ(shared.Data.NetDrive, 1);
    EXPECT_TRUE(fnIsNetworkPath(shared.Data.DataPath));
    EXPECT_TRUE(fnFolderHoldsDataSet(shared.Data.DataPath));

    ASSERT_EQ(ctl.DataDownLoad(shared, 1), 1);
    EXPECT_TRUE(QFileInfo::exists(shared.Data.LocalPath + QStringLiteral("/fmacc2.fdb")));
    TDataInfomation info;
    EXPECT_EQ(info.GetKyouyuState(shared.Data.DataPath), nvksExec);
    ASSERT_EQ(ctl.DataUpLoad(shared, 1), 1);
    EXPECT_EQ(info.GetKyouyuState(shared.Data.DataPath), nvksNone);
    EXPECT_EQ(messages.count(), 0);
}
