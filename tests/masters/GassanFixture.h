#pragma once
// An office with a consolidated parent data set in its catalogue folder
// "0001" (a chain of three shops, see MastersFixture.h) and the system
// database the child catalogue lives in.

#include "masters/z5GassanSyori.h"
#include "MastersFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace masterstest {

// A query on a data-set file of its own connection.
class FileDb {
public:
    explicit FileDb(const QString& folder)
    {
        db.DatabaseName = folder + QLatin1Char('/') + DataFileName;
        db.Params = TDM::fnConnectParams();
        db.Open();
    }
    ~FileDb() { db.Close(); }
    QStringList Rows(const QString& sql, const nvtest::SqlParams& p = {})
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(sql);
        nvtest::BindParams(q, p);
        q.ExecQuery();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
            rows << cols.join(QLatin1Char('|'));
        }
        q.Close();
        tr.Commit();
        return rows;
    }
    QString Text(const QString& sql, const nvtest::SqlParams& p = {})
    {
        const QStringList r = Rows(sql, p);
        return r.isEmpty() ? QString() : r.first();
    }
    void Exec(const QString& sql, const nvtest::SqlParams& p = {})
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(sql);
        nvtest::BindParams(q, p);
        q.ExecQuery();
        q.Close();
        tr.Commit();
    }
    TIBDatabase db;
};

class GassanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpSettings();
        AccInf = TACCINF{};
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.TEMP = root.path();
        sys.Disconnect();
        ASSERT_TRUE(dm.fnAccDefConnected());
        parent = root.path() + QStringLiteral("/DATA/0001");
        QDir().mkpath(parent);
    }
    void TearDown() override
    {
        if (dm.IBTransactionDAT.Active())
            dm.IBTransactionDAT.Rollback();
        dm.IBDatabaseDAT.Close();
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
    }
    // Places a filled data set into `folder` (the template file is not in use).
    void MakeDataSet(nvtest::TempDatabase& db, const QString& folder)
    {
        db.Disconnect();
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(db.Path(), folder + QLatin1Char('/') + DataFileName));
    }
    // A parent data set of `count` numbered children (no branches) in `folder`.
    void MakeNumberedParent(const QString& folder, int count)
    {
        nvtest::TempDatabase p{platform::DbKind::DataSet, QString(), nvtest::PageWrites::Cached};
        p.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店', SITEN=0"));
        p.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "本社"}});
        SetKind(p, 1, count);
        MakeDataSet(p, folder);
    }
    // The parent's catalogue row (row 1) with its stored path.
    void AddParentRow(const QString& path)
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME) VALUES (1, 1, :P)"));
        q.ParamByName(QStringLiteral("P")).SetAsString(path);
        q.ExecQuery();
        tr.Commit();
    }
    // The catalogue rows of the parent's children (parent row 1).
    int catalogueRows()
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"));
        q.ExecQuery();
        const int n = q.Fields(0).AsInteger();
        q.Close();
        tr.Commit();
        return n;
    }
    static void SetKind(nvtest::TempDatabase& db, int kind, int count)
    {
        db.Insert("ACCREG", {{"AGROUP", "基本設定"}, {"ACODE", "合算データ区分"}, {"ATYPE", "整数"}, {"ATEXT", QString::number(kind)}});
        db.Insert("ACCREG", {{"AGROUP", "基本設定"}, {"ACODE", "合算データ数"}, {"ATYPE", "整数"}, {"ATEXT", QString::number(count)}});
    }

    QTemporaryDir root;
    QString parent;
    // The databases of these tests are saved, restored and copied over and
    // over: their pages are written without waiting for the disk.
    nvtest::TempDatabase sys{platform::DbKind::System, QString(), nvtest::PageWrites::Cached};
    MessageRecorder messages;
    TDM dm;
};

} // namespace masterstest
