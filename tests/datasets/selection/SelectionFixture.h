/*
 * Sets the program's global state for one operator and group, and offers a temporary system
 * database to the code under test through a TAccDbLinkScope. A test describes each data set as a
 * Row and passes it to add, which writes the folder and its DATALIST row; open then returns a
 * dialog ready for key and mouse input. The database, the transaction and the scope must outlive
 * that dialog's use of them, so a test lets go of its dialog before TearDown.
 */
#pragma once
// A small office for the selection dialog: a real system database with the
// catalogue rows, and data folders with their information files. The data
// files of these folders are placeholders (the dialog only checks that they
// exist); the wizard test uses real data sets.

#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/selection/z5DataSentaku.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace seltest {

// Status and UpdateLock go only into the catalogue row. The information file gets nvdsNone
// whatever Status says, so a row can call a data set damaged while its own file does not.
struct Row {
    // Serves as the catalogue key and as the folder's number.
    int Rec;
    const char* Code;
    const char* Name;
    int DataType;
    int CodeType;
    int Major = 17;
    int Minor = 0;
    // When false, the folder stays empty and the row is still written, with NENDO 0 instead of 1.
    bool HasData = true;
    int Status = 0;        // DATA_STATUS (1 damaged)
    int UpdateLock = 0;
};

class SelectionOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        SystemDef = TSystemDef{};
        // Must equal the GROUPID that add writes into each row.
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10;
        SystemDef.OPNAME = QStringLiteral("サンプル担当");
        SystemDef.IBPATHDEF = dir.path();
        SystemDef.APPDATA = dir.path();
        DataFileName = QStringLiteral("fmacc2.fdb");
        tr.SetDefaultDatabase(&sys.Database());
        // With nowait a lock conflict fails at once instead of hanging the test.
        tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDEF = &sys.Database();
        link.IBTransactionDEF = &tr;
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    // A prepared and shown dialog with the given option lines, its grid
    // focused and its function keys set.
    static std::unique_ptr<TDataSentakuBox> open(const QStringList& lines)
    {
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions(lines);
        box->SetPrepare(true);
        box->show();
        // EXPECT and not ASSERT: the latter returns without a value, which a function returning a
        // pointer cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
        return box;
    }
    void TearDown() override
    {
        scope.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
    // Pads the number to four digits: 7 gives "/0007".
    QString folder(int rec) const { return dir.path() + QStringLiteral("/%1").arg(rec, 4, 10, QLatin1Char('0')); }

    // If the placeholder cannot be opened, ASSERT_TRUE leaves here and no catalogue row is
    // written.
    void add(const Row& r)
    {
        const QString path = folder(r.Rec);
        QDir().mkpath(path);
        if (r.HasData) {
            QFile f(path + QStringLiteral("/fmacc2.fdb"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("placeholder");
            TDataInfomation info;
            TDataInfomationRec rec;
            rec.Status = nvdsNone;
            rec.DataListName = QString::fromUtf8(r.Name);
            rec.Shougou = QString::fromUtf8(r.Name);
            rec.Code = QString::fromUtf8(r.Code);
            rec.DataKbn = r.DataType;
            rec.CodeKbn = r.CodeType;
            rec.VerMajor = r.Major;
            rec.VerMinor = r.Minor;
            info.WriteIniFile(path, QString(), rec);
        }
        nvtest::SqlParams p{{QStringLiteral("REC"), r.Rec},
                            {QStringLiteral("GROUPID"), 1},
                            {QStringLiteral("PASNAME"), path},
                            {QStringLiteral("ENTTEXT"), QString::fromUtf8(r.Name)},
                            {QStringLiteral("SHOUGOU"), QString::fromUtf8(r.Name)},
                            {QStringLiteral("DATACODE"), QString::fromUtf8(r.Code)},
                            {QStringLiteral("DATATYPE"), r.DataType},
                            {QStringLiteral("CODETYPE"), r.CodeType},
                            {QStringLiteral("NENDO"), r.HasData ? 1 : 0},
                            {QStringLiteral("VER_MAJOR"), r.Major},
                            {QStringLiteral("VER_MINOR1"), r.Minor},
                            {QStringLiteral("VER_TEXT"), QStringLiteral("%1.%2").arg(r.Major).arg(r.Minor)},
                            {QStringLiteral("DATA_STATUS"), r.Status},
                            {QStringLiteral("UPDATE_LOCK"), r.UpdateLock}};
        sys.Insert(QStringLiteral("DATALIST"), p);
    }

    // Members are destroyed in reverse order, so the scope goes before the transaction and the
    // database it points to.
    QTemporaryDir dir;
    nvtest::TempDatabase sys{platform::DbKind::System};
    TIBTransaction tr;
    std::unique_ptr<TAccDbLinkScope> scope;
    MessageRecorder messages;
};

} // namespace seltest
