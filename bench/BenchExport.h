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

#include <QFileInfo>
#include <QString>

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

} // namespace bench
