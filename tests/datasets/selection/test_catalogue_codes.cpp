// What the catalogue holds of a data set (client code, list name, company
// name, version) survives everything that rewrites a catalogue row from the
// data set: the list's refresh, the refusal of a locked data set and the
// wizard's export, on the grown sample office. A data set whose definition
// row holds no code (a code typed only into the catalogue) keeps it as well,
// in the system database and in the data folder's information file.

#include "SampleOffice.h"
#include "SampleOfficeData.h"
#include "SampleOfficeGrowth.h"

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/selection/z5DataSentaku.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"

#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

class GrownCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        office = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
        pcGrowSampleOffice(office, nvtest::SqlRoot());
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.GROUPID = 10000;
        SystemDef.OPCODE = 10000 * 10000 + kSampleOperatorCode;
        SystemDef.OPNAME = QStringLiteral("サンプル担当");
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        SystemDef.IBPATHDEF = office.AppData + QStringLiteral("/data");
        SystemDef.APPDATA = office.AppData;
        DataFileName = QFileInfo(office.DataSet).fileName();
        DataDefFileName = QFileInfo(office.SystemDb).fileName();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    void TearDown() override
    {
        dm.reset();
        SystemDef = TSystemDef{};
    }

    QString folder(int rec) const { return office.AppData + QStringLiteral("/data/%1").arg(rec, 4, 10, QLatin1Char('0')); }

    // Every catalogue row: what it says of its data set.
    std::map<int, QString> catalogue()
    {
        TIBTransaction tr(&dm->IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("SELECT REC, PASNAME, DATACODE, ENTTEXT, SHOUGOU, VER_MAJOR, VER_MINOR1, VER_MINOR2,"
                                     " VER_TEXT FROM DATALIST WHERE GROUPID=10000 ORDER BY REC"));
        std::map<int, QString> rows;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 1; i < q.FieldCount(); ++i)
                cols << q.Fields(i).AsString();
            rows[q.Fields(0).AsInteger()] = cols.join(u'|');
        }
        q.Close();
        tr.Commit();
        return rows;
    }
    // The code and names of the information file of each data folder that has one.
    std::map<QString, QString> infoFiles()
    {
        std::map<QString, QString> files;
        for (const auto& [rec, row] : catalogue()) {
            const QString ini = fnDataInfoIniFileName(row.section(u'|', 0, 0));
            if (!QFileInfo::exists(ini))
                continue;
            platform::IniFile f(ini, platform::TextEncoding::Utf16LE);
            const QString s = QStringLiteral("DATAINFO");
            files[ini] = QStringList{f.ReadString(s, QStringLiteral("CODE"), QString()),
                                     f.ReadString(s, QStringLiteral("DATALISTNAME"), QString()),
                                     f.ReadString(s, QStringLiteral("SHOUGOU"), QString())}
                             .join(u'|');
        }
        return files;
    }
    // Runs a statement on the data set of a catalogue row; the first field
    // of a query's first row.
    QString onDataSet(int rec, const QString& sql, bool query = true)
    {
        TSampleSession session(folder(rec) + u'/' + DataFileName);
        TIBSQL& q = session.sql(sql);
        q.ExecQuery();
        const QString first = query && !q.Eof() ? q.Fields(0).AsString() : QString();
        q.Close();
        session.commit();
        return first;
    }
    QString definitionCode(int rec) { return onDataSet(rec, QStringLiteral("SELECT SCODE1 FROM ACCDEF1 WHERE REC=1")); }
    void blankDefinition(int rec)
    {
        onDataSet(rec, QStringLiteral("UPDATE ACCDEF1 SET SCODE1='', ENTTEXT='', SHOUGOU='' WHERE REC=1"), false);
    }

    // The three rewrites: 更新 answered はい, the locked row chosen, and every
    // readable data set opened and closed as the export does.
    void refreshLockAndExport()
    {
        {
            TDataSentakuBox box;
            box.ManualFree = true;
            box.SetOptions({QStringLiteral("SyoriType=0")});
            box.SetPrepare(true);
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            messages.answer(mrYes);
            box.btnListUpdateClick();
            int locked = -1;
            for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
                if (box.GetRowDataPath(r) == folder(31))
                    locked = r;
            ASSERT_GE(locked, 0);
            box.FocusRow(locked);
            box.SetFuncKeys();
            box.F12Click();
            EXPECT_NE(box.result(), 1);
            box.ESCClick();
        }
        for (int rec = 11; rec <= 34; ++rec) {
            if (rec == 30 || rec == 31)
                continue;  // the damaged one never opens; the locked one is refused
            SystemDef.IBPATHDAT = folder(rec);
            ASSERT_TRUE(dm->fnAccDatConnected(QString(), folder(rec), true)) << rec;
            dm->fnAccDatDisConnected(QString(), true, true, false);
        }
    }

    QTemporaryDir root;
    TSampleOffice office;
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
};

} // namespace

TEST_F(GrownCatalogue, RefreshLockRefusalAndExportKeepEveryRowsCodeNameAndVersion)
{
    const std::map<int, QString> before = catalogue();
    const std::map<QString, QString> filesBefore = infoFiles();
    ASSERT_GE(before.size(), 28u);
    // The codes live where a real data set keeps them: its definition row.
    EXPECT_EQ(definitionCode(12), QStringLiteral("1001"));
    EXPECT_EQ(definitionCode(19), QStringLiteral("F-2001"));
    EXPECT_EQ(definitionCode(1), QStringLiteral("S-0001"));
    for (const auto& [rec, row] : before)
        if (rec <= 34 && rec != 30) {
            EXPECT_FALSE(row.section(u'|', 1, 1).isEmpty()) << rec << " has no code: " << row.toStdString();
        }

    refreshLockAndExport();

    const std::map<int, QString> after = catalogue();
    for (const auto& [rec, row] : before)
        EXPECT_EQ(after.at(rec), row) << "catalogue row " << rec;
    const std::map<QString, QString> filesAfter = infoFiles();
    for (const auto& [file, values] : filesBefore)
        EXPECT_EQ(filesAfter.at(file), values) << file.toStdString();
}

TEST_F(GrownCatalogue, ACodeTypedOnlyIntoTheCatalogueIsNeverBlanked)
{
    // A data set whose definition row holds neither code nor names.
    blankDefinition(13);
    blankDefinition(20);
    const std::map<int, QString> before = catalogue();
    const std::map<QString, QString> filesBefore = infoFiles();
    ASSERT_TRUE(before.at(13).contains(QStringLiteral("|1002|")));

    refreshLockAndExport();

    const std::map<int, QString> after = catalogue();
    for (int rec : {13, 20})
        EXPECT_EQ(after.at(rec), before.at(rec)) << "catalogue row " << rec;
    const std::map<QString, QString> filesAfter = infoFiles();
    for (int rec : {13, 20}) {
        const QString ini = fnDataInfoIniFileName(folder(rec));
        EXPECT_EQ(filesAfter.at(ini), filesBefore.at(ini)) << rec;
    }
}

// A list name changed inside the data set (its definition row) reaches the
// catalogue at the next refresh; the rows whose data set kept its name stay.
TEST_F(GrownCatalogue, AListNameChangedInsideTheDataSetIsTakenByTheRefresh)
{
    onDataSet(12, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='新しい一覧名' WHERE REC=1"), false);
    const std::map<int, QString> before = catalogue();
    ASSERT_FALSE(before.at(12).contains(QStringLiteral("新しい一覧名")));
    {
        TDataSentakuBox box;
        box.ManualFree = true;
        box.SetOptions({QStringLiteral("SyoriType=0")});
        box.SetPrepare(true);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        messages.answer(mrYes);
        box.btnListUpdateClick();
        box.ESCClick();
    }
    const std::map<int, QString> after = catalogue();
    EXPECT_EQ(after.at(12).section(u'|', 2, 2), QStringLiteral("新しい一覧名")) << after.at(12).toStdString();
    for (int rec : {11, 13, 19})
        EXPECT_EQ(after.at(rec), before.at(rec)) << "catalogue row " << rec;
}
