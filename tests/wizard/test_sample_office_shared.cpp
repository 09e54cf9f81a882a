// The sample office's shared data set: listed as a shared row of the
// catalogue, its share folder reached through the office's drive map, found
// by the shared-data list as the selection dialog opens it, and fetched into
// its local working folder and sent back.

#include "SampleOffice.h"
#include "SampleOfficeShared.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"
#include "ScopedRestore.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QTimer>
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
    const QString stored = QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0001");
    EXPECT_EQ(shared.Data.DataPath, stored);
    EXPECT_EQ(shared.Data.NetDrive, 1);
    EXPECT_TRUE(fnIsNetworkPath(shared.Data.DataPath));
    EXPECT_TRUE(fnFolderHoldsDataSet(shared.Data.DataPath));

    // 共有取得 on an empty row opens the list through its entry: the drive of
    // the office's share is offered and its area listed, and choosing it
    // hands its folder back.
    pcInstallServerSentaku();
    TDataSentakuBox owner;
    owner.ManualFree = true;
    QStringList drives, names;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* list = qobject_cast<TServerSentakuBox*>(QApplication::activeModalWidget());
        if (!list)
            return;
        pick.stop();
        for (int i = 0; i < list->DriveCombo()->count(); ++i)
            drives << list->DriveCombo()->itemText(i);
        for (int r = 0; r < list->Grid()->rowCount(); ++r) {
            names << list->Grid()->item(r, kycol::Name)->text();
            if (list->Grid()->item(r, kycol::Path)->text().endsWith(QStringLiteral("sv0001"))) {
                list->Grid()->setCurrentCell(r, kycol::No);
                list->F12Click();
            }
        }
        if (list->isVisible())
            list->reject();
    });
    pick.start(10);
    TKyoyuAreaChoice choice;
    const bool chosen = KyoyuAreaChooser()(owner, choice);
    pick.stop();
    EXPECT_EQ(drives, QStringList{QStringLiteral("S:")});
    EXPECT_EQ(names, QStringList{QStringLiteral("共有 佐々木商会")});
    ASSERT_TRUE(chosen) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_EQ(choice.Drive, QStringLiteral("S"));
    EXPECT_EQ(choice.DataPath, stored);

    ASSERT_EQ(ctl.DataDownLoad(shared, 1), 1);
    EXPECT_TRUE(QFileInfo::exists(shared.Data.LocalPath + QStringLiteral("/fmacc2.fdb")));
    TDataInfomation info;
    EXPECT_EQ(info.GetKyouyuState(shared.Data.DataPath), nvksExec);
    ASSERT_EQ(ctl.DataUpLoad(shared, 1), 1);
    EXPECT_EQ(info.GetKyouyuState(shared.Data.DataPath), nvksNone);
    EXPECT_EQ(messages.count(), 0);

    // An office made while the area lay at the root of the drive: the next
    // run moves it into the share folder, its rows with it.
    const QString share = office.AppData + QStringLiteral("/share");
    ASSERT_TRUE(QDir().rename(share + QLatin1Char('/') + ShareDirName + QStringLiteral("/sv0001"), share + QStringLiteral("/sv0001")));
    for (const char* table : {"DATALIST", "SERVERDATALIST"}) {
        TIBSQL q(&sys, &tr);
        tr.StartTransaction();
        q.SQL.Add(QStringLiteral("UPDATE %1 SET PASNAME='S:\\sv0001' WHERE GROUPID=10000 AND PASNAME=:P").arg(QString::fromLatin1(table)));
        q.ParamByName(QStringLiteral("P")).SetAsString(stored);
        q.ExecQuery();
        tr.Commit();
    }
    sys.Close();
    pcCreateSampleOfficeSharedDataSet(office, nvtest::SqlRoot());
    EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/sv0001")));
    sys.Open();
    TDataSentakuListCtl again;
    again.Execute(0, nvsfRec, nvstAsc, QString());
    ASSERT_EQ(again.ItemCount(), 4);
    EXPECT_EQ(again.Item(3).Data.DataPath, stored);
    EXPECT_TRUE(fnFolderHoldsDataSet(stored));
}
