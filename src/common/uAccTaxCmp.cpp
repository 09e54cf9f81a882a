/*
 * Works out the consumption tax of journal entries and checks tax codes against accounts, under
 * the settings in AccInf. Two shared tables are filled on first use: the tax-code master through
 * TaxMstLoadProc, the rates by SetZeirituTable from the data version. fnCalcSwkTax handles a whole
 * entry: it runs fnCalcSwkSideTax on LK and then RK, which looks up code, rate and deduction
 * share, and then reconciles the two. AccInf has to be filled first, since a rate table once built
 * stays until SetZeirituTable is called again.
 */
#include "common/uAccTaxCmp.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction2Text.h"

#include <exception>

TTaxKbnList TaxKbnList;
TZeiRituList ZeirituList;
TZeiRituList ZeirituUseList;
int32_t ZeirituKbnLow = 0;
int32_t ZeirituKbnHigh = 0;
TTaxMstLoadProc TaxMstLoadProc;

namespace {

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

Currency units(int64_t n) { return Currency::fromInt(n); }

TZeiRituRec rate(const char* name, int ritu, int rateKbn, int sinkoku, const char* start, int vMajor,
                 int vMinor, bool genkou, bool hyoujun, int idx)
{
    TZeiRituRec r;
    r.Name = QString::fromUtf8(name);
    r.Ritu = units(ritu);
    r.RateKbn = rateKbn;
    r.SinkokuKbn = sinkoku;
    r.StartDate = QLatin1String(start);
    r.VerMajor = vMajor;
    r.VerMinor = vMinor;
    r.GenkouKbn = genkou;
    r.HyoujunKbn = hyoujun;
    r.ZeirituIdx = idx;
    r.UseKbn = true;
    return r;
}

bool ensureTaxMst()
{
    if (!TaxKbnList.empty())
        return true;
    // While the list is empty each lookup tries the load again; with no loader installed the
    // answer is false, as calling an empty std::function would throw.
    return TaxMstLoadProc && TaxMstLoadProc(TaxKbnList);
}

void ensureRates()
{
    if (ZeirituList.empty())
        SetZeirituTable(TDateTime());
}

// Searches by RateKbn, which is not the row position: kind 4 is the second row of the long table.
// Null for a kind the table lacks, such as 3 in the short one.
const TZeiRituRec* findRate(int32_t kbn)
{
    for (const TZeiRituRec& r : ZeirituList)
        if (r.RateKbn == kbn)
            return &r;
    return nullptr;
}

} // namespace

void pcTaxKbnListClear()
{
    TaxKbnList.clear();
}

// Changes the caller's variable as well as returning it. With TAXJIGYOU 3 the simplified method
// turns 110 into 113 but leaves 112 alone; the other branch turns 113 back into 110.
int32_t fnConvTaxCode(int32_t& ATaxCode)
{
    if (AccInf.TAXKANNI == 1) {
        if (ATaxCode == 110 || ATaxCode == 310 || ATaxCode == 610 || ATaxCode == 630)
            ATaxCode += AccInf.TAXJIGYOU;
    } else {
        for (int32_t base : {110, 310, 610, 630})
            if (inRange(ATaxCode, base + 1, base + 6))
                ATaxCode = base;
    }
    return ATaxCode;
}

bool fnGetTaxKbn(int32_t ATaxCode, QString& AGName, QString& ATName, int32_t& ASinkokuKbn,
                 int32_t& AKariukeKaribaraiKbn, int32_t& ATaishakuKbn, int32_t& AClassKbn)
{
    ensureTaxMst();
    // Set before the search, so an unknown code or an unread master does not leave the caller's
    // earlier values in the outputs.
    AGName = QStringLiteral("Error");
    ATName.clear();
    ASinkokuKbn = 9;
    AKariukeKaribaraiKbn = 0;
    ATaishakuKbn = 0;
    AClassKbn = 0;
    for (const TTaxKbnRec& r : TaxKbnList) {
        if (r.TCODE != ATaxCode)
            continue;
        AGName = r.GNAME;
        ATName = r.TNAME;
        ASinkokuKbn = r.SinkokuKbn;
        AKariukeKaribaraiKbn = r.KariukeKaribaraiKbn;
        ATaishakuKbn = r.TaishakuKbn;
        AClassKbn = r.ClassKbn;
        return true;
    }
    return false;
}

bool fnGetTaxInfo(int32_t ATaxCode, QString& AGName, QString& ATName, int32_t& ASinkokuKbn,
                  int32_t& AKariukeKaribaraiKbn, int32_t& ATaishakuKbn)
{
    int32_t classKbn = 0;
    return fnGetTaxKbn(ATaxCode, AGName, ATName, ASinkokuKbn, AKariukeKaribaraiKbn, ATaishakuKbn, classKbn);
}

bool fnGetTaxKbnRec(int32_t ATaxCode, TTaxKbnRec& ARec)
{
    ARec.TCODE = ATaxCode;
    return fnGetTaxKbn(ATaxCode, ARec.GNAME, ARec.TNAME, ARec.SinkokuKbn, ARec.KariukeKaribaraiKbn,
                       ARec.TaishakuKbn, ARec.ClassKbn);
}

int32_t fnGetKariukeKaribaraiKbn(int32_t ATaxCode)
{
    TTaxKbnRec r;
    fnGetTaxKbnRec(ATaxCode, r);
    return r.KariukeKaribaraiKbn;
}

// With AByName the group name wins over the number; a name other than these two, "Error" included,
// falls back to KariukeKaribaraiKbn.
int32_t fnGetKariukeKaribaraiKbn2(int32_t ATaxCode, bool AByName)
{
    TTaxKbnRec r;
    fnGetTaxKbnRec(ATaxCode, r);
    if (AByName) {
        if (r.GNAME == QStringLiteral("仮受"))
            return 1;
        if (r.GNAME == QStringLiteral("仮払"))
            return 2;
    }
    return r.KariukeKaribaraiKbn;
}

// True can still come with a message: on the UC_KARIUKEZ account 613 passes with a notice when
// TAXKANNI is 0, and 610 does when it is 1. Only the return value tells a refusal.
bool fnCheckTaxCode(QString& AMsg, const QString& AKCode, int32_t ATaxCode)
{
    if (AKCode == AccInf.UC_KARIHARAIZ) {
        const bool ok = inRange(ATaxCode, 711, 716) || inRange(ATaxCode, 721, 726) || inRange(ATaxCode, 731, 733)
                        || inRange(ATaxCode, 761, 766) || inRange(ATaxCode, 771, 776) || ATaxCode == 810
                        || ATaxCode == 910;
        if (!ok) {
            AMsg = QStringLiteral("仮払消費税の税コードは[700番台,810,910]を使用してください。");
            return false;
        }
        AMsg.clear();
    } else if (inRange(ATaxCode, 700, 799)) {
        AMsg = QStringLiteral("税コードが[700番台]は、科目に仮払消費税を使用してください。");
        return false;
    }

    if (AKCode == AccInf.UC_KARIUKEZ) {
        const QString error = QStringLiteral("仮受消費税の税コードは[600番台,810,910]を使用してください。");
        if (AccInf.TAXKANNI == 0) {
            if (ATaxCode == 610 || ATaxCode == 620 || ATaxCode == 630 || ATaxCode == 640 || ATaxCode == 810
                || ATaxCode == 910) {
                AMsg.clear();
            } else if (inRange(ATaxCode, 611, 616) || inRange(ATaxCode, 631, 636)) {
                AMsg = QStringLiteral("注意：原則課税が選択されています。");
            } else {
                AMsg = error;
                return false;
            }
        } else if (AccInf.TAXKANNI == 1) {
            if (inRange(ATaxCode, 611, 616) || ATaxCode == 620 || inRange(ATaxCode, 631, 636) || ATaxCode == 640
                || ATaxCode == 810 || ATaxCode == 910) {
                AMsg.clear();
            } else if (ATaxCode == 610 || ATaxCode == 630) {
                AMsg = QStringLiteral("注意：簡易課税が選択されています。");
            } else {
                AMsg = error;
                return false;
            }
        }
    } else if (inRange(ATaxCode, 600, 699)) {
        AMsg = QStringLiteral("税コードが[600番台]は、科目に仮受消費税を使用してください。");
        return false;
    }
    return true;
}

bool fnCheckAiteTaxCode(QString& AMsg, const QString& AKCode, int32_t& AAiteTaxCode)
{
    if ((AKCode == AccInf.UC_KARIUKEZ || AKCode == AccInf.UC_KARIHARAIZ) && AAiteTaxCode != 810
        && AAiteTaxCode != 910) {
        AMsg = QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。");
        // The refused code is replaced in the caller's variable, so repeating the check passes.
        AAiteTaxCode = 810;
        return false;
    }
    return true;
}

bool fnCheckSyokutiTaxCode(QString& AMsg, const QString& AKCode, int32_t& ATaxCode)
{
    if (AKCode == AccInf.UC_SHOKUTI && ATaxCode != 810 && ATaxCode != 910) {
        AMsg = QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。");
        ATaxCode = 810;
        return false;
    }
    return true;
}

Currency fnRoundTax(int32_t AMode, Currency AValue)
{
    return AValue.rounded(platform::roundModeFromCode(AMode), 0);
}

void SetZeirituTable(TDateTime)
{
    // The order matters: newest start first, and 10% ahead of the reduced 8*% of the same day.
    // fnGetZeirituKbn takes the first row that has started, and fnGetZeiritu falls back on the
    // first row.
    ZeirituList = {
        rate("10%", 10, 0, 4, "2019/10/01", 11, 1, true, true, 4),
        rate("8*%", 8, 4, 3, "2019/10/01", 11, 1, true, false, 3),
        rate("8%", 8, 3, 2, "2014/04/01", 6, 1, false, true, 2),
        rate("5%", 5, 2, 1, "1997/04/01", 1, 0, false, true, 1),
        rate("3%", 3, 1, 0, "1989/04/01", 1, 0, false, true, 0),
    };
    ZeirituKbnLow = 0;
    ZeirituKbnHigh = 4;
    const QString version = QStringLiteral("%1.%2.%3").arg(AccInf.DataVerMajor).arg(AccInf.DataVerMinor).arg(AccInf.DataVerRev);
    // Data older than 11.1.0 has 8% as kind 0 and no 10% row, so the same stored kind 0 means
    // another rate there.
    if (!fnIsVersionSameOrNewer(version, QStringLiteral("11.1.0"))) {
        ZeirituList = {
            rate("8%", 8, 0, 2, "2014/04/01", 6, 1, true, true, 2),
            rate("5%", 5, 2, 1, "1997/04/01", 1, 0, false, true, 1),
            rate("3%", 3, 1, 0, "1989/04/01", 1, 0, false, true, 0),
        };
        ZeirituKbnHigh = 2;
    }
    ZeirituUseList = ZeirituList;
    // UseZeiritu is indexed by ZeirituIdx, not by row: the first row of the long table reads
    // element 4. Only this copy is marked; ZeirituList keeps UseKbn true.
    for (TZeiRituRec& r : ZeirituUseList)
        r.UseKbn = AccInf.UseZeiritu[r.ZeirituIdx];
}

Currency fnGetZeiritu(int32_t AKbn, TDateTime)
{
    ensureRates();
    if (const TZeiRituRec* r = findRate(AKbn))
        return r->Ritu;
    // Kind 3 in the short table ends here and gets 8, the same rate it has in the long one.
    return ZeirituList.front().Ritu;
}

// Gives the kind to use on ADate when AKbn is proposed. For 2015/04/01 in the long table the
// standard kind is 3, so 0 (from 2019) becomes 3, while 2 (from 1997) stays, because a rate that
// has started remains usable. A reduced rate is returned without a look at the date.
int32_t fnGetZeirituKbn(int32_t AKbn, TDateTime ADate)
{
    ensureRates();
    const TZeiRituRec* own = findRate(AKbn);
    if (own && !own->HyoujunKbn)
        return AKbn;
    int32_t standard = 0;
    for (const TZeiRituRec& r : ZeirituList) {
        if (fnStrToDateTimeDef(r.StartDate) <= ADate) {
            standard = r.RateKbn;
            break;
        }
    }
    if (AKbn == standard)
        return AKbn;
    if (own && fnStrToDateTimeDef(own->StartDate) <= ADate)
        return AKbn;
    return standard;
}

QString fnGetZeirituName(int32_t AKbn, Currency AValue)
{
    if (AValue.isZero())
        return QString();
    ensureRates();
    if (const TZeiRituRec* r = findRate(AKbn))
        return QString(r->Name).remove(QLatin1Char('%'));
    return QString();
}

bool fnIsTokuteiKazeiSiire(int32_t ATaxCode)
{
    return inRange(ATaxCode, 551, 553) || inRange(ATaxCode, 581, 583);
}

// Both tests run, and a refused rate overwrites the message about the date. Kinds 0 and 3 pass the
// rate test.
bool fnCheckTokuteiKazeiSiire(QString& AMsg, int32_t ATaxCode, int32_t AKbn, TDateTime ADate)
{
    if (!fnIsTokuteiKazeiSiire(ATaxCode))
        return true;
    bool result = true;
    const TDateTime start = TDateTime::encodeDate(2015, 10, 1);
    if (ADate < start) {
        AMsg = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[")
               + fnDateToStr(QStringLiteral("yyyy/mm/dd"), 3, start) + QStringLiteral("]より前の取引を登録できません。");
        result = false;
    }
    QString rateName;
    switch (AKbn) {
    case 1: rateName = QStringLiteral("3%"); break;
    case 2: rateName = QStringLiteral("5%"); break;
    case 4: rateName = QStringLiteral("軽減8%"); break;
    default: break;
    }
    if (!rateName.isEmpty()) {
        AMsg = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[") + rateName
               + QStringLiteral("]は使用できません。");
        result = false;
    }
    return result;
}

// The last digit decides within the four families: 712 gives 0 with 100, 715 gives 1 with 80, 718
// gives 2 with 50. For 710 or another family the result is -1, with ARatio still 100.
int32_t fnGetKoujoWariai(int32_t ATaxCode, Currency& ARatio)
{
    ARatio = units(100);
    const int32_t lowDigits = ATaxCode % 100;
    const int32_t family = ATaxCode / 10;  // 51, 56, 71, 76
    if (family != 51 && family != 56 && family != 71 && family != 76)
        return -1;
    const int32_t d = lowDigits % 10;
    if (d >= 1 && d <= 3)
        return 0;
    if (d >= 4 && d <= 6) {
        ARatio = units(80);
        return 1;
    }
    if (d >= 7 && d <= 9) {
        ARatio = units(50);
        return 2;
    }
    return -1;
}

// False only when both codes carry tax and their shares differ, as with input-tax codes 711 (100)
// and 714 (80). Output tax counts as 100.
bool fnIsSameKoujoWariai(int32_t ATaxCodeA, int32_t ATaxCodeB)
{
    auto ratioOf = [](int32_t code) {
        switch (fnGetKariukeKaribaraiKbn(code)) {
        case 1: return units(100);
        case 2: {
            Currency r;
            fnGetKoujoWariai(code, r);
            return r;
        }
        default: return Currency();
        }
    };
    const Currency a = ratioOf(ATaxCodeA);
    const Currency b = ratioOf(ATaxCodeB);
    return !(a > Currency() && b > Currency() && a != b);
}

// Splits KINGAKU into NUK and ZEI for one side. TAXUH and TAXDC are refreshed from the master; an
// unknown code gives TAXUH 0 and so no tax. NUK and ZEI are cleared first, so a failed calculation
// does not leave stale amounts.
bool fnCalcSwkSideTax(TSWKREC& ASwk, TSwkBalance& ASide)
{
    QString gName, tName;
    int32_t sinkoku = 0;
    fnGetTaxInfo(ASide.TAXCODE, gName, tName, sinkoku, ASide.TAXUH, ASide.TAXDC);
    ASide.NUK = Currency();
    ASide.ZEI = Currency();
    ASide.RIT = Currency();
    try {
        const Currency A = ASwk.KINGAKU;
        const Currency Z = ASwk.ZEIGAKU;
        const Currency R = fnGetZeiritu(ASide.ZEIRITUKBN);
        if (ASide.TAXUH != 0)
            ASide.RIT = R;
        const bool taxAccount = ASide.KCODE == AccInf.UC_KARIHARAIZ || ASide.KCODE == AccInf.UC_KARIUKEZ;
        if (ASide.TAXUH == 0 || taxAccount) {
            ASide.NUK = A;
            ASide.ZEI = Currency();
            // Nothing is split off on a tax account, but RIT still records the rate unless the
            // code is 810 or 910.
            ASide.RIT = (taxAccount && ASide.TAXCODE != 810 && ASide.TAXCODE != 910) ? R : Currency();
            return true;
        }
        // With AUTCALCU 0 the entered ZEIGAKU is taken as it stands. TAXCALCU 0 means KINGAKU
        // contains the tax, 1 that it comes on top, and other values give no tax.
        if (ASwk.AUTCALCU == 0) {
            if (ASwk.TAXCALCU == 0) {
                ASide.NUK = A - Z;
                ASide.ZEI = Z;
            } else if (ASwk.TAXCALCU == 1) {
                ASide.NUK = A;
                ASide.ZEI = Z;
            } else {
                ASide.NUK = A;
                ASide.ZEI = Currency();
            }
            return true;
        }
        const int32_t mode = ASide.TAXUH == 1 ? AccInf.TAXU_HASUU : AccInf.TAXH_HASUU;
        const Currency hundred = units(100);
        Currency ratio;
        const int32_t deduction = ASide.TAXUH != 1 ? fnGetKoujoWariai(ASide.TAXCODE, ratio) : -1;
        const bool reduced = deduction == 1 || deduction == 2;
        if (ASwk.TAXCALCU == 0) {
            // 11000 at 10% gives 11000 * 10 / 110 = 1000. With the 80% share ZEI becomes 800 and
            // NUK 10200, so the 200 that cannot be deducted ends up in NUK.
            Currency T = fnRoundTax(mode, A * R / (hundred + R));
            if (reduced)
                T = fnRoundTax(1, T * ratio / hundred);
            ASide.NUK = A - T;
            ASide.ZEI = T;
        } else if (ASwk.TAXCALCU == 1) {
            Currency T = fnRoundTax(mode, A * R / hundred);
            if (reduced) {
                // The base without the non-deductible part of the tax.
                const Currency share = ratio == units(80) ? Currency::fromRaw(2000) : Currency::fromRaw(5000);
                // At 10% and the 80% share, 10200 gives 10200 * 100 / 102 = 10000, then a tax of
                // 1000 of which 800 counts: the same split as 11000 with the tax included.
                const Currency B = fnRoundTax(1, A * hundred / (hundred + share * R));
                T = fnRoundTax(AccInf.TAXU_HASUU, B * R / hundred);
                T = fnRoundTax(1, T * ratio / hundred);
            }
            ASide.NUK = A;
            ASide.ZEI = T;
        } else {
            ASide.NUK = A;
            ASide.ZEI = Currency();
        }
        return true;
    } catch (const std::exception&) {
        pcMessageDlgComma(QStringLiteral("仕訳の消費税額が計算できません。"), mtError);
        return false;
    }
}

bool fnCalcSwkTax(TSWKREC& ASwk)
{
    // One such code on either side switches the tax off for the whole entry. This has to come
    // before the sides are calculated, as they read TAXCALCU.
    if (fnIsTokuteiKazeiSiire(ASwk.LK.TAXCODE) || fnIsTokuteiKazeiSiire(ASwk.RK.TAXCODE))
        ASwk.TAXCALCU = 2;
    ASwk.KINGAKU = fnRoundTax(0, ASwk.KINGAKU);
    ASwk.ZEIGAKU = fnRoundTax(0, ASwk.ZEIGAKU);
    if (!fnCalcSwkSideTax(ASwk, ASwk.LK))
        return false;
    if (!fnCalcSwkSideTax(ASwk, ASwk.RK))
        return false;
    const bool lRate = ASwk.LK.RIT > Currency();
    const bool rRate = ASwk.RK.RIT > Currency();
    // With no rate on either side, or two different kinds, OLDRATE keeps its earlier value.
    if (lRate && !rRate)
        ASwk.OLDRATE = ASwk.LK.ZEIRITUKBN;
    else if (!lRate && rRate)
        ASwk.OLDRATE = ASwk.RK.ZEIRITUKBN;
    else if (lRate && rRate && ASwk.LK.ZEIRITUKBN == ASwk.RK.ZEIRITUKBN)
        ASwk.OLDRATE = ASwk.LK.ZEIRITUKBN;
    // Tax on top can leave the sides unequal: LK 10000 + 1000 against RK 10000 makes RK.NUK 11000.
    // The smaller side takes the other's total as NUK and loses its own ZEI.
    if (ASwk.TAXCALCU == 1) {
        const Currency l = ASwk.LK.NUK + ASwk.LK.ZEI;
        const Currency r = ASwk.RK.NUK + ASwk.RK.ZEI;
        if (l < r) {
            ASwk.LK.NUK = r;
            ASwk.LK.ZEI = Currency();
        } else if (r < l) {
            ASwk.RK.NUK = l;
            ASwk.RK.ZEI = Currency();
        }
    }
    // Written last, because with AUTCALCU 0 both sides read ZEIGAKU as their input.
    ASwk.ZEIGAKU = ASwk.RK.ZEI >= ASwk.LK.ZEI ? ASwk.RK.ZEI : ASwk.LK.ZEI;
    return true;
}
