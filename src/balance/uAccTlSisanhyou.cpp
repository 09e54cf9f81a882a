// The trial-balance engine for medical-corporation data and its row readers.

#include "balance/uAccTlSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTlGokei.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"

#include <array>
#include <memory>
#include <stdexcept>

namespace {

// Key of a sort entry that is not to be shown; jigyouKeys counts entries as shown by comparing
// with it.
const QString Hidden = QSortEmptyKey;

// The side decides the sign of the balance, not how it enters a summary row: DAC 4 counts KAR
// minus KAS here, yet pcTlGokei_Kasan subtracts it.
bool isDebitSide(int32_t dac) { return dac == 1 || dac == 4; }
// Pads to two digits, 3 giving "03". This matches column names such as KAR03, and it makes line
// numbers in sort keys order as text the way they do as numbers.
QString two(int32_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

TBALANCE& rowOf(std::vector<TBALANCE>& bal, int32_t r)
{
    if (r < 0)
        throw std::out_of_range("balance row below 0");
    return bal.at(static_cast<size_t>(r));
}
TQSORT& sortOf(std::vector<TQSORT>& sort, int32_t r)
{
    if (r < 0)
        throw std::out_of_range("sort entry below 0");
    return sort.at(static_cast<size_t>(r));
}

// Adds one record to a row or sub-account entry, then derives the balances again from the
// accumulated totals, which is what lets several departments share a row. With DAC 1, opening 100,
// KAR01 30 and KAS01 10, slot 1 moves by 20 to 120; a second record with opening 50 and KAR01 5
// makes the opening 150, the movement 25 and the balance 175. The first record needs a zeroed
// target.
template <typename R>
void addAmounts(R& r, TIBQuery& q, int32_t dac)
{
    r.KAISIZAN += q.FieldByName(QStringLiteral("KAISIZAN")).AsCurrency();
    r.TOUKI_KISHU = r.KAISIZAN;
    r.KAISIZAN_A[0] = r.KAISIZAN;
    for (int i = 1; i <= 16; ++i) {
        r.KARSUM[i] += q.FieldByName(QStringLiteral("KAR") + two(i)).AsCurrency();
        r.KASSUM[i] += q.FieldByName(QStringLiteral("KAS") + two(i)).AsCurrency();
    }
    r.EZANDAKA[0] = r.KAISIZAN;
    r.TZANDAKA[0] = r.KAISIZAN;
    for (int i = 1; i <= 16; ++i) {
        r.EZANDAKA[i] = isDebitSide(dac) ? r.KARSUM[i] - r.KASSUM[i] : r.KASSUM[i] - r.KARSUM[i];
        // Each balance carries the one before it, so slot 0 must be set first and the slots taken
        // in ascending order.
        r.TZANDAKA[i] = r.TZANDAKA[i - 1] + r.EZANDAKA[i];
    }
}

// The sub-account records that follow an account record (plain layout): the
// first run sizes the breakdown to the records read, each entry from zero; a
// later department adds into the entry of the same code or a new one.
void readSubAccounts(TIBQuery& q, TBALANCE& b, int32_t announced)
{
    // With nothing announced the cursor stays put, and the caller reads the current record as the
    // next account.
    if (announced <= 0)
        return;
    int32_t expect = announced;
    // A leading record with a blank HCODE is not part of the announced count; with 3 announced, up
    // to 4 records are read.
    if (!q.Eof() && fnTrimSpace(q.FieldByName(QStringLiteral("HCODE")).AsString()).isEmpty()
        && q.FieldByName(QStringLiteral("KCODE")).AsString() == b.KAMOKU.KCODE)
        ++expect;
    const bool first = b.HOJONUM == 0;
    if (first)
        b.HOJOUTIWAKE.clear();
    for (int32_t read = 0; read < expect; ++read) {
        // Stopping at another KCODE leaves the cursor on that account's record for the caller,
        // even if fewer sub-accounts came than were announced.
        if (q.Eof() || q.FieldByName(QStringLiteral("KCODE")).AsString() != b.KAMOKU.KCODE)
            break;
        const QString hcode = q.FieldByName(QStringLiteral("HCODE")).AsString();
        THOJOUTIWAKE* e = nullptr;
        // The first run does not search, so each of its records gets an entry of its own.
        if (!first)
            for (int32_t i = 0; i < b.HOJONUM; ++i)
                if (b.HOJOUTIWAKE[static_cast<size_t>(i)].HCODE == hcode)
                    e = &b.HOJOUTIWAKE[static_cast<size_t>(i)];
        if (!e) {
            // Trimming to HOJONUM puts the new entry right behind the counted ones. The pointer is
            // taken after the push, because growing the vector can move its elements.
            b.HOJOUTIWAKE.resize(static_cast<size_t>(b.HOJONUM));
            b.HOJOUTIWAKE.push_back(THOJOUTIWAKE{});
            e = &b.HOJOUTIWAKE.back();
            b.HOJONUM = static_cast<int32_t>(b.HOJOUTIWAKE.size());
        }
        e->HCODE = hcode;
        e->HNAME = q.FieldByName(QStringLiteral("HNAME")).AsString();
        // Sub-accounts take their sign from the DAC of the parent account.
        addAmounts(*e, q, b.KAMOKU.DAC);
        q.Next();
    }
    b.HOJONUM = static_cast<int32_t>(b.HOJOUTIWAKE.size());
}

void runQuery(TIBQuery& q)
{
    if (!q.Prepared())
        q.Prepare();
    q.Open();
}

// Closes the query before replacing its text, so one query object can serve several statements;
// parameters have to be bound after this call.
void setSql(TIBQuery& q, const QString& text)
{
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(text);
}

// Closes the query after reading, leaving it ready for the next setSql. An empty result counts as
// 0.
int countOf(TIBQuery& q)
{
    runQuery(q);
    const int n = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return n;
}

// Keeps the key when at least one facility has exactly this TL_JIGYOU, otherwise hides the entry.
// The test is equality, unlike the bit mask used on ACCTOTALNAME.
QString jigyouKey(TIBQuery& q, int32_t bit, const QString& key)
{
    setSql(q, QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE TL_JIGYOU=:BIT"));
    q.ParamByName(QStringLiteral("BIT")).SetAsInteger(bit);
    return countOf(q) > 0 ? key : Hidden;
}

// Same test as jigyouKey, limited to the facilities listed in group gcode.
QString groupJigyouKey(TIBQuery& q, int32_t bit, const QString& gcode, const QString& key)
{
    setSql(q, QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE TL_JIGYOU=:BIT AND (SCODE IN ( SELECT G.SCODE FROM "
                             "SISETUGROUPLIST G WHERE G.GCODE=:GCODE ))"));
    q.ParamByName(QStringLiteral("BIT")).SetAsInteger(bit);
    q.ParamByName(QStringLiteral("GCODE")).SetAsString(gcode);
    return countOf(q) > 0 ? key : Hidden;
}

// Looks up the category of one facility. An unknown facility gives 0, which pcTlSisanhyoGokei_Read
// treats as the whole corporation.
int32_t sisetuJigyou(const QString& scode)
{
    auto q = fnCreateQuery(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcTlSisanhyo_Read"), QStringLiteral("the data set is not connected"));
    q->SQL.Add(QStringLiteral("SELECT TL_JIGYOU FROM SISETUMST WHERE SCODE=:SCODE"));
    q->ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
    runQuery(*q);
    const int32_t v = q->Eof() ? 0 : q->FieldByName(QStringLiteral("TL_JIGYOU")).AsInteger();
    q->Close();
    return v;
}

// Swallows its own failure so that the caller can rethrow the commit error that led here.
void rollbackQuietly(TIBTransaction& tr)
{
    try {
        if (tr.Active())
            tr.Rollback();
    } catch (...) {
    }
}

} // namespace

// Gives the summary rows their codes, names and sort entries from ACCTOTALNAME; amounts are not
// touched. It has to run before the accounts are added up, since pcTlGokei_Kasan takes its ranges
// from these codes.
void pcTlSisanhyoGokei_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, int32_t Kind, int32_t Form,
                            bool Bumon)
{
    auto q = fnCreateQuery(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcTlSisanhyoGokei_Read"), QStringLiteral("the data set is not connected"));
    // TL_JIGYOU is a mask here: a line with 18 (16 + 2) is read for Kind 2 and also for Kind 0,
    // which falls back to bit 16.
    const int32_t bit = (Kind == 1 || Kind == 2 || Kind == 4 || Kind == 8) ? Kind : 16;
    q->SQL.Add(QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE BIN_AND(TL_JIGYOU, :BIT)=:BIT2 ORDER BY KGROUP"));
    q->ParamByName(QStringLiteral("BIT")).SetAsInteger(bit);
    q->ParamByName(QStringLiteral("BIT2")).SetAsInteger(bit);
    const bool whole = Kind == 0 || Kind == 255;
    bool profileRead = false;
    bool zaidan = false, kikin = false;
    for (runQuery(*q); !q->Eof(); q->Next()) {
        const int32_t i = q->FieldByName(QStringLiteral("ARRAYNUM")).AsInteger();
        const QString kgroup = q->FieldByName(QStringLiteral("KGROUP")).AsString();
        TBALANCE& b = rowOf(Bal, i);
        // All four codes start out equal, so both chart kinds see the same limits until the fixed
        // codes below the loop change some of them.
        b.KAMOKU.GROUPM1 = b.KAMOKU.GROUPM2 = b.KAMOKU.GROUPR1 = b.KAMOKU.GROUPR2 = kgroup;
        b.KAMOKU.KCODE.clear();
        b.KAMOKU.KNAME = q->FieldByName(QStringLiteral("PLUSNAME")).AsString();
        const int32_t kes = q->FieldByName(QStringLiteral("KESKUBUN")).AsInteger();
        // KESKUBUN 0 fits each form, another value just its own. A line that does not fit still
        // gets its codes and a name, so it takes part in the sums, but no sort entry is set for
        // it.
        if (kes == 0 || kes == Form) {
            b.KAMOKU.BPFLG = kgroup < QStringLiteral("4000") ? QStringLiteral("B") : QStringLiteral("P");
            sortOf(Sort, i).Key = kgroup;
            sortOf(Sort, i).Rec = i;
            if (whole && kgroup != u"4180") {
                b.KAMOKU.KNAME.replace(QStringLiteral("医業"), QStringLiteral("事業"));
                b.KAMOKU.KNAME.replace(QStringLiteral("臨時"), QStringLiteral("特別"));
                if (kgroup == u"4480")
                    b.KAMOKU.KNAME = QStringLiteral("その他事業収益合計");
            }
        }
        if (kgroup == u"3180") {
            if (!profileRead) {
                zaidan = fnIsZaidanSyakaiTokutei();
                kikin = fnIsKikinAri();
                profileRead = true;
            }
            b.KAMOKU.KNAME = zaidan ? QStringLiteral("出資金合計") : kikin ? QStringLiteral("基金合計") : QStringLiteral("出資金合計");
        } else if (kgroup == u"3800") {
            b.KAMOKU.KNAME = QStringLiteral("純資産の部合計");
        } else if (kgroup == u"3900") {
            b.KAMOKU.KNAME = QStringLiteral("負債純資産の部合計");
        } else if (kgroup == u"1108") {
            b.KAMOKU.KNAME = QStringLiteral("現金及び預金");
        }
    }
    q->Close();
    if (Form == 2)
        sortOf(Sort, 1).Key = Hidden;
    // These codes override the table after the loop, while the sort keys keep the table's KGROUP.
    // They move the ranges in pcTlGokei_Kasan: GROUPM1 also sets where the next summary row
    // starts. Row 39 changes GROUPM1 alone, so under chart kind 2 its upper limit stays the
    // table's.
    rowOf(Bal, 18).KAMOKU.GROUPM1 = rowOf(Bal, 18).KAMOKU.GROUPR1 = QStringLiteral("3460");
    rowOf(Bal, 32).KAMOKU.GROUPM1 = rowOf(Bal, 32).KAMOKU.GROUPR1 = QStringLiteral("4800");
    rowOf(Bal, 39).KAMOKU.GROUPM1 = QStringLiteral("6780");
    // Without GROUPM1, pcTlGokei_Kasan skips rows 46..53, and the hidden keys take their lines out
    // of the display.
    if (Bumon)
        for (int32_t r = 46; r <= 53; ++r) {
            sortOf(Sort, r).Key = Hidden;
            rowOf(Bal, r).KAMOKU.GROUPM1.clear();
            rowOf(Bal, r).KAMOKU.GROUPM2.clear();
            rowOf(Bal, r).KAMOKU.KNAME.clear();
        }
}

// Reads the result of q into the account rows and returns the last row in use, which is 60 when
// nothing was read in a fresh run. The SQL and parameters of q must be set beforehand. With
// AddToRows, records are merged into the rows of earlier runs and LastRow must be the value the
// previous run returned.
int32_t fnTlSisanhyoKamoku_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, TIBQuery& q,
                                int32_t PaperKbn, int32_t JigyoKbn, bool AddToRows, int32_t LastRow)
{
    runQuery(q);
    const bool zaidan = fnIsZaidanSyakaiTokutei();
    const bool kikin = fnIsKikinAri();
    // Starts one below the first account row, as the row number is raised before use. A LastRow of
    // 0 is lifted to 60, so the first new row is 61.
    int32_t top = AddToRows ? std::max(LastRow, TlKamokuRowStart - 1) : TlKamokuRowStart - 1;
    // Layouts 1..4 identify a row by GROUPM2 and SUBREC, the others by KCODE.
    const bool lines = PaperKbn >= 1 && PaperKbn <= 4;
    while (!q.Eof()) {
        QString g1, g2, r1, r2;
        // GROUPM and GROUPR receive the same value in each case, so pcTlGokei_Kasan finds the
        // chosen code under either chart kind. A category outside these lists leaves the codes
        // empty.
        if (PaperKbn == 3 || PaperKbn == 4) {
            g1 = g2 = r1 = r2 = q.FieldByName(QStringLiteral("GROUPM3")).AsString();
        } else if (JigyoKbn == 0 || JigyoKbn == 1 || JigyoKbn == 8 || JigyoKbn == 16 || JigyoKbn == 255) {
            g1 = r1 = q.FieldByName(QStringLiteral("GROUPM1")).AsString();
            g2 = r2 = q.FieldByName(QStringLiteral("GROUPM2")).AsString();
        } else if (JigyoKbn == 2 || JigyoKbn == 4) {
            g1 = r1 = q.FieldByName(QStringLiteral("GROUPR1")).AsString();
            g2 = r2 = q.FieldByName(QStringLiteral("GROUPR2")).AsString();
        }
        const QString kcode = q.FieldByName(QStringLiteral("KCODE")).AsString();
        const int32_t subrec = lines ? q.FieldByName(QStringLiteral("SUBREC")).AsInteger() : 0;
        int32_t row = -1;
        // Only a merging run searches, and it also sees rows it has added itself; a fresh run
        // gives each record a new row.
        if (AddToRows)
            for (int32_t r = TlKamokuRowStart; r <= top && row < 0; ++r) {
                const TBALANCE& x = rowOf(Bal, r);
                if (lines ? (x.KAMOKU.GROUPM2 == g2 && x.WSUBREC == subrec) : x.KAMOKU.KCODE == kcode)
                    row = r;
            }
        const bool added = row >= 0;
        if (!added)
            row = ++top;
        TBALANCE& b = rowOf(Bal, row);
        // Saved before KCODE is overwritten, to tell whether a printed line now mixes accounts.
        // Such a line shows "-" in place of a code.
        const QString earlierCode = b.KAMOKU.KCODE;
        b.KAMOKU.GROUPM1 = g1;
        b.KAMOKU.GROUPM2 = g2;
        b.KAMOKU.GROUPR1 = r1;
        b.KAMOKU.GROUPR2 = r2;
        b.KAMOKU.USERCODE = q.FieldByName(QStringLiteral("USERCODE")).AsString();
        b.KAMOKU.KCODE = kcode;
        if (added && lines && earlierCode != kcode)
            b.KAMOKU.USERCODE = b.KAMOKU.KCODE = QStringLiteral("-");
        b.KAMOKU.KNAME = q.FieldByName(QStringLiteral("KNAME")).AsString();
        b.KAMOKU.BPFLG = q.FieldByName(QStringLiteral("BSPL")).AsString();
        // Must be set before addAmounts, which recalculates the whole row with this side; on a
        // merged row the latest record decides.
        b.KAMOKU.DAC = q.FieldByName(QStringLiteral("TAISHAKU")).AsInteger();
        if (b.KAMOKU.GROUPM1 == u"3110" && !zaidan && b.KAMOKU.KNAME == u"資本金")
            b.KAMOKU.KNAME = kikin ? QStringLiteral("基金") : QStringLiteral("出資金");
        int32_t cnt = 0;
        if (PaperKbn == 0) {
            cnt = q.FieldByName(QStringLiteral("HOJCNT")).AsInteger();
        } else if (lines) {
            b.WMSTREC = q.FieldByName(QStringLiteral("MSTREC")).AsInteger();
            b.WSUBREC = subrec;
        }
        addAmounts(b, q, b.KAMOKU.DAC);
        TQSORT& s = sortOf(Sort, row);
        s.Rec = row;
        if (PaperKbn == 0)
            s.Key = b.KAMOKU.GROUPM1 + fnLeftStr(b.KAMOKU.USERCODE, 4, false);
        else if (lines)
            s.Key = b.KAMOKU.GROUPM2 + two(b.WSUBREC);
        else
            s.Key = Hidden;
        // Moves past the account record first, because its sub-accounts are the records that
        // follow; HOJCNT had to be read before this.
        q.Next();
        if (PaperKbn == 0)
            readSubAccounts(q, b, cnt);
    }
    q.Close();
    return top;
}

// Departments of group GCODE that also belong to facility SCODE. An empty list makes
// pcTlSisanhyo_Read run no statement for the group.
QStringList fnGroupBumonList_Read(const QString& SCODE, const QString& GCODE)
{
    auto q = fnCreateQuery(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("fnGroupBumonList_Read"), QStringLiteral("the data set is not connected"));
    q->SQL.Add(QStringLiteral(
        "SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE AND ( BCODE IN (SELECT BCODE FROM SISETUBUM WHERE SCODE=:SCODE))"));
    q->ParamByName(QStringLiteral("GCODE")).SetAsString(GCODE);
    q->ParamByName(QStringLiteral("SCODE")).SetAsString(SCODE);
    QStringList out;
    for (runQuery(*q); !q->Eof(); q->Next())
        out << q->FieldByName(QStringLiteral("BCODE")).AsString();
    q->Close();
    return out;
}

namespace {

// The statement of a scope and layout; empty when none runs.
QString tlStatement(int32_t paper, int32_t type, bool bcodeBlank)
{
    // The layout picks the outer case and the scope the inner one. The placeholders in the
    // returned text tell bindTl what to bind, so a new parameter name needs a line there too.
    switch (paper) {
    case 0:
        switch (type) {
        case 0: return bcodeBlank ? QStringLiteral("SELECT * FROM SP_SISANHYO('', :TAX, 0)")
                                  : QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI(:TAX, :BCODE, 0)");
        case 1: return bcodeBlank ? QStringLiteral("SELECT * FROM SP_SISANHYO('', :TAX, :JIGYOU)")
                                  : QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI(:TAX, :BCODE, :JIGYOU)");
        case 2: return QStringLiteral("SELECT * FROM SP_SISANHYO_SISETU(:SCODE, :TAX)");
        // Scope 4 shares the single-department statement; pcTlSisanhyo_Read runs it once for each
        // department of the group.
        case 3:
        case 4: return QStringLiteral("SELECT * FROM SP_SISANHYO_BUMON(:SCODE, :BCODE, :TAX, :HAIBUN)");
        case 5: return QStringLiteral("SELECT * FROM SP_SISANHYO_GROUP(:GCODE, :TAX)");
        default: return {};
        }
    case 1:
    case 2: {
        const QString sfx = paper == 1 ? QStringLiteral("_A4") : QStringLiteral("_A3");
        switch (type) {
        case 1: return bcodeBlank ? QStringLiteral("SELECT * FROM SP_SISANHYO%1('', :TAX, :JIGYOU)").arg(sfx)
                                  : QStringLiteral("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON%1(:TAX, :BCODE, :JIGYOU)").arg(sfx);
        case 2: return QStringLiteral("SELECT * FROM SP_SISANHYO%1(:SCODE, :TAX, 0)").arg(sfx);
        case 3:
        case 4: return QStringLiteral("SELECT * FROM SP_SISANHYO_BUMON%1(:SCODE, :BCODE, :TAX, :HAIBUN)").arg(sfx);
        default: return {};
        }
    }
    case 3:
        switch (type) {
        case 0: return bcodeBlank ? QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', '', :TAX, 0, 0)")
                                  : QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI_KS(:TAX, :BCODE)");
        case 1: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', '', :TAX, :JIGYOU, 0)");
        case 2: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO(:SCODE, '', :TAX, 0, 0)");
        // GCODE here and SCODE in layout 4 end up with the same value, since bindTl fills both
        // from scode.
        case 5: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', :GCODE, :TAX, 0, 0)");
        default: return {};
        }
    case 4:
        switch (type) {
        case 0: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', '', :TAX, 0, 0)");
        // The facility-comparison statements of a category and of a facility
        // group pass SCODE in the group position.
        case 1: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', :SCODE, :TAX, :JIGYOU, 1)");
        case 2: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO(:SCODE, '', :TAX, 0, 1)");
        case 5: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', :SCODE, :TAX, 0, 1)");
        default: return {};
        }
    default:
        return {};
    }
}

// Binds just the parameters whose names occur in the text, as the statements differ in which they
// take.
void bindTl(TIBQuery& q, const QString& text, int32_t tax, int32_t jigyou, const QString& scode, const QString& bcode,
            int32_t haibun)
{
    if (text.contains(QStringLiteral(":TAX")))
        q.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
    if (text.contains(QStringLiteral(":JIGYOU")))
        q.ParamByName(QStringLiteral("JIGYOU")).SetAsInteger(jigyou);
    if (text.contains(QStringLiteral(":SCODE")))
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
    if (text.contains(QStringLiteral(":BCODE")))
        q.ParamByName(QStringLiteral("BCODE")).SetAsString(bcode);
    if (text.contains(QStringLiteral(":HAIBUN")))
        q.ParamByName(QStringLiteral("HAIBUN")).SetAsInteger(haibun);
    // For a facility group the caller passes the group code in SCODE.
    if (text.contains(QStringLiteral(":GCODE")))
        q.ParamByName(QStringLiteral("GCODE")).SetAsString(scode);
}

} // namespace

// Loads the trial balance in a fixed order: clear, summary lines, account rows, then sorting.
// SCODE holds a facility, or a facility group for BalanceType 5; BCODE holds a department, or a
// department group for BalanceType 4. Database errors are reported here and come out as
// ESisanhyoReadError; by then the arrays may be cleared or partly filled.
void pcTlSisanhyo_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                       const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                       int32_t YousikiKbn, int32_t Haifu, int32_t JigyoKbn)
{
    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("pcTlSisanhyo_Read"), QStringLiteral("the data set is not connected"));
    std::unique_ptr<TIBQuery> q = fnCreateQuery(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcTlSisanhyo_Read"), QStringLiteral("the data set is not connected"));
    try {
        // Needed before reading, since addAmounts adds to what a row holds.
        pcBalanceArray_Clear(Bal, Sort);
        if (tr->Active()) {
            // A snapshot another user of this transaction left open is ended
            // here; one that cannot be committed is rolled back, as before.
            try {
                tr->Commit();
            } catch (...) {
                rollbackQuietly(*tr);
                throw;
            }
        }
        // The summary lines, counts and accounts below are read through this transaction, which
        // has to start after the leftover one has ended.
        platform::OwnTransaction own(*tr);

        const bool bcodeBlank = fnTrimSpace(BCODE).isEmpty();
        // Hides the revenue lines of categories that have no facility. It relies on entry number
        // still being equal to row number, so it runs after the summary lines are read and before
        // the sort.
        auto jigyouKeys = [&](bool group) {
            static const std::array<std::pair<int32_t, int32_t>, 4> kinds{{{26, 8}, {28, 4}, {30, 2}, {31, 1}}};
            for (const auto& [entry, bit] : kinds) {
                TQSORT& s = sortOf(Sort, entry);
                s.Key = group ? groupJigyouKey(*q, bit, SCODE, s.Key) : jigyouKey(*q, bit, s.Key);
            }
            int shown = 0;
            for (const auto& [entry, bit] : kinds)
                if (sortOf(Sort, entry).Key != Hidden)
                    ++shown;
            // Row 32 totals rows 26, 28, 30 and 31. If only category 2 has facilities, entry 30
            // alone remains and the total would merely repeat it.
            if (shown < 2)
                sortOf(Sort, 32).Key = Hidden;
        };
        // These scopes cover the corporation or a facility group, so the lines are read with Kind
        // 0 and Form 2, whatever YousikiKbn says.
        if (PaperKbn == 3 || (PaperKbn == 0 && (BalanceType == 0 || BalanceType == 5 || BalanceType == 6))) {
            const bool bumon = PaperKbn == 0 && (BalanceType == 6 || (BalanceType == 0 && !bcodeBlank));
            pcTlSisanhyoGokei_Read(Bal, Sort, 0, 2, bumon);
            jigyouKeys(BalanceType == 5);
        } else if (PaperKbn == 4) {
            pcTlSisanhyoGokei_Read(Bal, Sort, 0, 2, false);
            jigyouKeys(false);
        } else {
            // The resolved category replaces the argument from here on: it also selects the
            // account codes and fills the JIGYOU parameter.
            if (JigyoKbn == 0)
                JigyoKbn = sisetuJigyou(SCODE);
            pcTlSisanhyoGokei_Read(Bal, Sort, JigyoKbn, YousikiKbn, BalanceType == 3 || BalanceType == 4);
        }

        int32_t last = 0;
        // BalanceType 6 is handed over as a settings record; its result serves as the last row for
        // the checks and sort below, like the other branches.
        if (BalanceType == 6) {
            TCalcSisanhyoSettingRec s;
            s.BCODE = BCODE;
            s.BalanceType = 6;
            s.ZeiKbn = ZeiKbn;
            s.BumonHaifu = Haifu;
            s.LayoutKbn = PaperKbn;
            s.YousikiKbn = YousikiKbn;
            s.ZenkiZeiAtukai = -1;
            s.JigyoKbn = 0;
            last = fnSettingSisanhyo_Calcu(Bal, Sort, s);
        } else {
            const QString text = tlStatement(PaperKbn, BalanceType, bcodeBlank);
            if (!text.isEmpty()) {
                if (BalanceType == 4) {
                    const QStringList departments = fnGroupBumonList_Read(SCODE, BCODE);
                    // The first department fills fresh rows and later ones merge into them, with
                    // last carried along. If the first has no accounts, last is 60 and the second
                    // starts at row 61.
                    for (qsizetype i = 0; i < departments.size(); ++i) {
                        setSql(*q, text);
                        bindTl(*q, text, ZeiKbn, JigyoKbn, SCODE, departments[i], Haifu);
                        last = fnTlSisanhyoKamoku_Read(Bal, Sort, *q, PaperKbn, JigyoKbn, i > 0, last);
                    }
                } else {
                    setSql(*q, text);
                    bindTl(*q, text, ZeiKbn, JigyoKbn, SCODE, BCODE, Haifu);
                    last = fnTlSisanhyoKamoku_Read(Bal, Sort, *q, PaperKbn, JigyoKbn);
                }
            }
        }
        // Layout 4 gets its totals here, slot by slot; the codes of summary and account rows must
        // be complete by now. Slot 16 also fills KAISIZAN_A of the summary rows.
        if (PaperKbn == 4)
            for (int32_t slot = 0; slot <= 16; ++slot)
                pcTlTukiGokei_Calcu(Bal, slot, JigyoKbn);
        if (PaperKbn != 1 && PaperKbn != 2)
            sortOf(Sort, 17).Key = Hidden;
        // Checked before sorting, because the sort receives plain index limits.
        if (last >= static_cast<int32_t>(Sort.size()))
            throw std::out_of_range("sort index shorter than the rows filled");
        // Sorts summary and account entries together by key, so each line falls among its
        // accounts. From here on an entry number no longer equals a row number, and Rec leads to
        // the row; changes to keys by entry number belong above this point.
        if (last >= 2)
            QuickSortQSORT(Sort, 1, last);
        q->Close();
        own.Commit();
    } catch (const EIBClientError& e) {
        pcMessageDlgComma(QStringLiteral("試算表読込,") + e.Message(), mtError);
        throw ESisanhyoReadError(e.Message());
    } catch (const EIBError& e) {
        pcFbError(e, QStringLiteral("試算表読込"));
        throw ESisanhyoReadError(e.Message());
    }
}
