#pragma once
// The export and the fixed-asset register shared by the export benchmarks.

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "SampleOfficeData.h"
#include "statements/z5ComGenkaSyokyaku.h"
#include "wizard/st14.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardPages.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include "BenchUtil.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace bench {

// A register of `count` assets: every depreciation method, acquisitions
// from 1998 to 2024 (old regime, 250 %, 200 %).
inline void addSampleRegister(TSampleDataWriter& w, int count)
{
    const int methods[] = {SyokyakuTeigaku, SyokyakuTeiritu, SyokyakuIkkatu, SyokyakuSyogaku, SyokyakuKintou};
    for (int i = 1; i <= count; ++i) {
        const int method = methods[i % 5];
        const int year = 1998 + i % 27;
        const int life = method == SyokyakuIkkatu ? 3 : (method == SyokyakuSyogaku ? 0 : 2 + i % 38);
        const int64_t cost = 100000 + 10000 * (i % 90);
        const int64_t book = method == SyokyakuSyogaku ? 0 : cost / 2;
        pcSampleAsset(w, i, method, QStringLiteral("資産%1").arg(i), TDateTime::encodeDate(year, i % 12 + 1, 1),
                      cost, life, book, 0);
    }
}

// The export as the wizard runs it after page 4; returns false on failure.
inline bool exportOnce(const QString& folder, const QString& path)
{
    TDM dm;
    SystemDef.IBPATHDAT = folder;
    if (!dm.fnAccDatConnected(QString(), folder, false) || !dm.fnGetAccInfo())
        return false;
    bool ok = false;
    {
        TSyotokuzeiDataExport x(QString(), path, 0);
        x.KOMONSAKI = AccInf.SHOUGOU;
        x.KAIKEINENDO = AccInf.NENDO;
        x.JIGYONENDOFROM = AccInf.KISHU;
        x.JIGYONENDOTO = AccInf.KIMATU;
        x.SIME = AccInf.SIME;
        x.KikanFrom = AccInf.StartMNum;
        x.KikanTo = AccInf.EndMNum;
        x.LastNo = AccInf.EndMNum;
        x.TaxUH = AccInf.TAXDEFUH;
        x.DataKUB1 = AccInf.DATATYPE;
        x.DataKUB2 = AccInf.CODETYPE;
        x.SYOTOKUSYURUI = fnSyotokuSyurui(AccInf.DATATYPE, AccInf.CODETYPE);
        x.UtiwakeOutFlg = true;
        ok = fnRunExport(x, {}) == kExportWritten;
    }
    dm.fnAccDatDisConnected(folder);
    return ok && QFileInfo(path).size() > 0;
}

// The floor of the export: what it reads from the journal and the stored
// totals, by the cheapest honest way, on its own connection in this process.
// The openings by account and sub-account and the period totals by account
// and period (what the trial balance is built from), and the reduced-rate
// aggregate of the journal with the export's own query text. Returns the
// number of rows read (0 means nothing was read: the floor failed).
inline qint64 exportFloorOnce(const QString& file)
{
    TIBDatabase db;
    db.DatabaseName = file;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    qint64 rows = 0;
    Currency total;
    auto readAll = [&] {
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            ++rows;
            for (int i = 0; i < q.FieldCount(); ++i)
                if (q.Fields(i).SQLScale() < 0)
                    total += q.Fields(i).AsCurrency();
        }
        q.Close();
    };
    q.SQL.SetText(QStringLiteral("SELECT KCODE, HCODE, SUM(KISHU_KOMI), SUM(KISHU_NUKI) FROM KAMOKU_SZ GROUP BY KCODE, HCODE"));
    readAll();
    q.SQL.SetText(QStringLiteral("SELECT KCODE, MNUM, SUM(KAR_NUK), SUM(KAR_TAX), SUM(KAS_NUK), SUM(KAS_TAX) FROM KAMOKU_MS"
                                 " GROUP BY KCODE, MNUM"));
    readAll();
    const QString amount = AccInf.TAXDEFUH == 1 ? QStringLiteral("S.NUK") : QStringLiteral("S.NUK+S.ZEI");
    q.SQL.SetText(QStringList{QStringLiteral("SELECT KS.KGROUP,KS.SUBREC,S.TAISHAKU,KM.DAC,SUM(") + amount
                                  + QStringLiteral(") AS KINGAKU FROM SIWAKE S"),
                              QStringLiteral("INNER JOIN KAMOKUMST KM ON (S.KCODE=KM.KCODE)"),
                              QStringLiteral("INNER JOIN EXTERKS KS ON (KM.EXT1_KS=KS.REC)"),
                              QStringLiteral("WHERE S.DELFLG=0 AND S.OLDRATE=:OLDRATE"),
                              QStringLiteral("AND (KS.KGROUP=:SALES OR (KS.KGROUP=:KGROUP1 AND KS.SUBREC=:SUBREC1)"),
                              QStringLiteral(" OR (KS.KGROUP=:KGROUP2 AND KS.SUBREC=:SUBREC2))"),
                              QStringLiteral("GROUP BY KS.KGROUP,KS.SUBREC,S.TAISHAKU,KM.DAC")}
                      .join(QLatin1Char('\n')));
    q.ParamByName(QStringLiteral("OLDRATE")).SetAsInteger(4);
    q.ParamByName(QStringLiteral("SALES")).SetAsString(QStringLiteral("4100"));
    q.ParamByName(QStringLiteral("KGROUP1")).SetAsString(QStringLiteral("5200"));
    q.ParamByName(QStringLiteral("SUBREC1")).SetAsInteger(1);
    q.ParamByName(QStringLiteral("KGROUP2")).SetAsString(QStringLiteral("5520"));
    q.ParamByName(QStringLiteral("SUBREC2")).SetAsInteger(1);
    readAll();
    tr.Commit();
    db.Close();
    keep(total);
    return rows;
}

// Times the export and its floor in turn, best of `rounds`, CPU time.
// Returns false when an export failed.
inline bool timeExportAndFloor(int rounds, const QString& folder, const QString& out, const QString& file,
                               double& exportTime, double& floorTime)
{
    bool ok = true;
    const std::vector<double> t = bestOfInTurn(rounds, {[&] { ok = exportOnce(folder, out) && ok; },
                                                         [&] { keep(exportFloorOnce(file)); }});
    exportTime = t[0];
    floorTime = t[1];
    return ok;
}

} // namespace bench
