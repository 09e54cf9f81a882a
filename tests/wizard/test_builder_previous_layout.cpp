// A data set of the previous layout (the data-set scripts before the full
// layout) with the sample office's general-business books, brought to the
// current layout by the structure-update box, then opened through the data
// module and exported: the DATA node is the one of a data set made in the
// current layout, byte for byte.

#include "test_builder_export.h"

#include "maintenance/dbupdate/z5DbUpdate.h"

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/DbCreate.h"
#include "TempDatabase.h"
#include "ui/xCheckBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace {

// An embedded connection to the data set file, not yet opened.
void pointAt(TIBDatabase& db, const QString& path)
{
    db.DatabaseName = path;
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
}


bool previousLayout(const QString& script) { return script < QLatin1String("100"); }

} // namespace

TEST(PreviousLayoutExport, UpdatingADataSetOfThePreviousLayoutLeavesItsExportAsItWas)
{
    struct Saved {
        TACCINF accInf = AccInf;
        TSystemDef sys = SystemDef;
        TNvAppType type = AppType;
        ~Saved()
        {
            AccInf = accInf;
            SystemDef = sys;
            AppType = type;
        }
    } saved;
    QTemporaryDir data;
    QTemporaryDir temp;
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBPATHDAT = data.path();
    SystemDef.APPTEMP = temp.path();
    SystemDef.TEMP = temp.path();
    SystemDef.LOG = temp.path();
    SystemDef.ROOT = temp.path();
    SystemDef.KessansyoTegataSosai = 0;
    SystemDef.KingakuPlus = 0;

    const QString path = QDir(data.path()).filePath(DataFileName);
    {
        TIBDatabase db;
        pointAt(db, path);
        db.CreateDatabase(8192);
        nvtest::ApplyDataSetScripts(db, previousLayout);
        TIBTransaction tr(&db);
        TSampleDataWriter w(db, tr);
        pcSampleLines(w, fnIppanSampleBook());
        pcIppanSampleTables(w);
        w.Commit();
        db.Close();
    }

    TDM dm;
    {
        MessageRecorder messages;
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), data.path(), false));
        TDbUpdateBox box;
        box.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        TDbUpdateListRec step;
        step.Major = 17;
        step.Minor = 0;
        step.Rev = 1;
        step.DbHenko = 1;
        step.Comment1 = QStringLiteral("17.0.1 の更新");
        step.UpdateFunc = [&] {
            TIBDatabase db;
            pointAt(db, path);
            db.Open();
            nvtest::ApplyDataSetScripts(db, [](const QString& name) { return !previousLayout(name); });
            db.Close();
            return 1;
        };
        box.UserDbUpdateList().push_back(step);
        box.DbUpdateInit(1);
        ASSERT_TRUE(box.DataUpdateJikkoFlg());
        box.cboxAgree()->click();
        box.btnOkClick();
        ASSERT_EQ(box.result(), QDialog::Accepted);
    }
    ASSERT_TRUE(DM->IBDatabaseDAT.Connected());
    {
        // The full layout's views and tables are there: the export reads them.
        TIBTransaction tr(&DM->IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&DM->IBDatabaseDAT, &tr);
        q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UTIWAKE01'"));
        q.ExecQuery();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        q.Close();
        tr.Commit();
    }

    // The settings the golden file was exported with (the data module and
    // the box read their own).
    AccInf = TACCINF{};
    AccInf.DATATYPE = 2;
    AccInf.CODETYPE = 1;
    AccInf.KAISINO = 1;
    AccInf.SIME = 99;
    AccInf.KISHU = TDateTime::encodeDate(2024, 1, 1);
    AccInf.KIMATU = TDateTime::encodeDate(2024, 12, 31);
    AccInf.KISHU_A[0] = AccInf.KISHU;
    AccInf.KIMATU_A[0] = AccInf.KIMATU;
    AccInf.SHOUGOU = QStringLiteral("山田商店");
    AccInf.AO_KANYU = QStringLiteral("青色申告会");
    AccInf.SEIZOGENKA_USE = 0;
    SetGengoTable();
    pcKGroupTable_Init(false);
    MessageRecorder messages;
    TSyotokuzeiDataExport e(QString(), QString(), 1);
    e.DataKUB2 = 1;
    e.SYOTOKUSYURUI = 1;
    e.TaxUH = 0;
    e.UtiwakeOutFlg = true;
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    e.SetDataNode(doc);
    EXPECT_EQ(messages.count(), 0);
    buildertest::expectGolden(doc.fnXmlSaveToBytes(), "ippan_data.xml");
}
