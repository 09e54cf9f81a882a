// The real-estate statements IO class.

#include "statements/z5ComKojinKessansyoFudosan.h"

#include "statements/z5ComKojinKessansyoCommon.h"

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <algorithm>

using namespace KessansyoSql;

namespace {

const QString SelectTag = QStringLiteral("TKojinKessansyoIO.SelectFudosan");
const QString UpdateTag = QStringLiteral("TKojinKessansyoIO.UpdateFudosan");

// The location is printed in pieces of 22 characters, the tenant in pieces of
// 24; a third piece has no place on the statement.
void splitText(TMojiBunkatu& splitter, const QString& text, int32_t length, QString& first, QString& second)
{
    splitter.Execute(text, length);
    first = splitter.Items(0).trimmed();
    second = splitter.ItemCount() >= 2 ? splitter.Items(1).trimmed() : QString();
}

// Day 1 of the era month, with year and month taken back from the date; false
// (nothing changed) when the era date does not exist.
bool setKeiyakuHizuke(int32_t& yy, int32_t& mm, TDateTime& hizuke, TWarekiRec w)
{
    w.ee = static_cast<uint16_t>(yy);
    w.mm = static_cast<uint16_t>(mm);
    w.dd = 1;
    const TDateTime date = WarekiToDate(w);
    if (date.isNull())
        return false;
    const TWarekiRec back = DateToWareki(date);
    hizuke = date;
    yy = back.ee;
    mm = back.mm;
    return true;
}

bool keiyakuTukiOnly(int32_t yy, int32_t mm, const TDateTime& hizuke)
{
    return hizuke.isNull() && yy > 0 && mm > 0 && mm <= 12 && yy <= 999;
}

// The era row of the table that holds `date`: its index (the table runs from
// the newest era down), or the oldest row when no row matches.
int32_t eraIndexOf(TDateTime date)
{
    const TWarekiRec w = DateToWareki(date);
    for (int32_t i = 0; i < static_cast<int32_t>(GengoTable.size()); ++i) {
        const TGengoRec& era = GengoTable[i];
        if ((!w.Gengo.isEmpty() && era.Name == w.Gengo) || (!w.GengoSign.isEmpty() && era.Sign == w.GengoSign))
            return i;
    }
    return static_cast<int32_t>(GengoTable.size()) - 1;
}

} // namespace

void pcKeiyakuShuuryouHizuke(int32_t& yy, int32_t& mm, TDateTime& hizuke, TDateTime start, TDateTime fiscalEnd)
{
    if (!keiyakuTukiOnly(yy, mm, hizuke))
        return;
    if (start.isNull()) {
        // Nothing to measure the end against: the era of the fiscal end.
        const TWarekiRec w = DateToWareki(fiscalEnd.isNull() ? TDateTime::today() : fiscalEnd);
        if (w.Gengo.isEmpty() && w.GengoSign.isEmpty())
            return;
        setKeiyakuHizuke(yy, mm, hizuke, w);
        return;
    }
    // A lease does not end before it starts: the end is read in the era of
    // the start, or else in the first later era that puts it no earlier than
    // the start's month.
    const QDate first = start.toQDate();
    const int32_t startMonth = first.year() * 12 + first.month();
    for (int32_t i = eraIndexOf(start); i >= 0; --i) {
        const TGengoRec& era = GengoTable[i];
        if (era.Name.isEmpty() && era.Sign.isEmpty())
            continue;
        const int32_t year = era.YearOffSet + yy - 1;
        if (year * 12 + mm < startMonth)
            continue;
        TWarekiRec w;
        w.Gengo = era.Name;
        w.GengoSign = era.Sign;
        if (setKeiyakuHizuke(yy, mm, hizuke, w))
            return;
    }
}

void pcKeiyakuKaisiHizuke(int32_t& yy, int32_t& mm, TDateTime& hizuke, TDateTime latest)
{
    if (!keiyakuTukiOnly(yy, mm, hizuke))
        return;
    const QDate last = (latest.isNull() ? TDateTime::today() : latest).toQDate();
    // The era table runs from the newest era down: the first era in which
    // the month is not after the last month allowed is the one meant.
    for (const TGengoRec& era : GengoTable) {
        if (era.Name.isEmpty() && era.Sign.isEmpty())
            continue;
        const int32_t year = era.YearOffSet + yy - 1;
        if (year > last.year() || (year == last.year() && mm > last.month()))
            continue;
        TWarekiRec w;
        w.Gengo = era.Name;
        w.GengoSign = era.Sign;
        if (setKeiyakuHizuke(yy, mm, hizuke, w))
            return;
    }
}

// ---------------------------------------------------------------------------
// Loading

TFudosanKessansyoIO::TFudosanKessansyoIO() = default;

int32_t TFudosanKessansyoIO::SelectRecord(int32_t AKaikeiRendo)
{
    InitRecord(&FKessansyoRec);
    FRisiGakuHeld = Currency();
    return LoadStatement(SelectTag, [&] {
        SelectFudosan(AKaikeiRendo);
        GokeiKeisan();
    });
}

void TFudosanKessansyoIO::SelectFudosan(int32_t AKaikeiRendo)
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    selectHead();
    pcSetStatementPeriod(R, 1);
    SelectSyotokuSyunyu();
    selectKyuyo();
    SelectGenkaSyokyaku();
    selectPayees();
    SetBalanceLines();
    pcClearOpeningOnlyLines(R.BS_Sisan, R.BS_Fusai);
    selectLines(AKaikeiRendo);
}

void TFudosanKessansyoIO::selectHead()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcSelectSinkokuHead(q, R, false, [&] {
        R.TokubetuKoujyoGakuSentaku = F(q, "KOUJOKUBUN").AsInteger();
        R.RisiGaku = F(q, "FUSAIRISI").AsCurrency();
    });
}

void TFudosanKessansyoIO::SelectSyotokuSyunyu()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    FSyotokuSyunyuRecA.clear();
    TMojiBunkatu splitter;
    TIBSQL& q = *FIBSQL1;
    Open(q, {QStringLiteral("SELECT REC,NUMBER,KUBUN,YOUTO,SHOZAITI,TINSYAKU,KAISI_YY,KAISI_MM,SHUURYOU_YY,SHUURYOU_MM,"
                            "MENSEKI,GETUGAKU,NENGAKU,REIKIN,KENRIKIN,KOUSINRYOU,MEIGIRYOU,SIKIKIN"),
             QStringLiteral(",FTINSYAKU_KAISI,FTINSYAKU_SHUURYOU"), QStringLiteral("FROM AO_FUDOUSAN"),
             QStringLiteral("ORDER BY NUMBER")});
    for (; !q.Eof(); q.Next()) {
        TFudosanSyotokuRec s;
        s.Rec = F(q, "REC").AsInteger();
        s.Number = F(q, "NUMBER").AsInteger();
        s.Syubetu = F(q, "KUBUN").AsString();
        s.Youto = F(q, "YOUTO").AsString();
        splitText(splitter, F(q, "SHOZAITI").AsString(), 22, s.Add1, s.Add2);
        splitText(splitter, F(q, "TINSYAKU").AsString(), 24, s.ChinsyakuAdd, s.ChinsyakuSimei);
        s.KeiyakuYY1 = F(q, "KAISI_YY").AsInteger();
        s.KeiyakuMM1 = F(q, "KAISI_MM").AsInteger();
        s.KeiyakuYY2 = F(q, "SHUURYOU_YY").AsInteger();
        s.KeiyakuMM2 = F(q, "SHUURYOU_MM").AsInteger();
        s.KeiyakuHizuke1 = F(q, "FTINSYAKU_KAISI").AsDateTime();
        s.KeiyakuHizuke2 = F(q, "FTINSYAKU_SHUURYOU").AsDateTime();
        s.Menseki = F(q, "MENSEKI").AsCurrency();
        s.ChintaiTukigaku = F(q, "GETUGAKU").AsCurrency();
        s.ChintaiNengaku = F(q, "NENGAKU").AsCurrency();
        s.Reikin = F(q, "REIKIN").AsCurrency();
        s.Kenrikin = F(q, "KENRIKIN").AsCurrency();
        s.Kousinryo = F(q, "KOUSINRYOU").AsCurrency();
        s.Kakikaeryo = F(q, "MEIGIRYOU").AsCurrency();
        s.Hosyokin = F(q, "SIKIKIN").AsCurrency();
        // A contract month kept only as era year and month: a start cannot lie
        // after the fiscal year, so it is read in the newest era that puts it
        // no later than the fiscal end; an end may lie ahead but not before
        // its start, and is read from the start's era on.
        pcKeiyakuKaisiHizuke(s.KeiyakuYY1, s.KeiyakuMM1, s.KeiyakuHizuke1, AccInf.KIMATU);
        pcKeiyakuShuuryouHizuke(s.KeiyakuYY2, s.KeiyakuMM2, s.KeiyakuHizuke2, s.KeiyakuHizuke1, AccInf.KIMATU);
        FSyotokuSyunyuRecA.push_back(std::move(s));
    }
    q.Close();
    R.SyotokuBessi = 0;
    fillSyotokuRows();
}

void TFudosanKessansyoIO::fillSyotokuRows()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    for (int32_t i = 1; i <= 16; ++i)
        R.Syotoku[i] = TFudosanSyotokuRec{};
    if (FSyotokuSyunyuRecA.size() > 15) {
        R.SyotokuBessi = 1;
        R.Syotoku[1].Add1 = SyokyakuBessiMeisyo;
        return;
    }
    R.SyotokuBessi = 0;
    int32_t row = 0;
    for (const TFudosanSyotokuRec& s : FSyotokuSyunyuRecA)
        R.Syotoku[++row] = s;
}

void TFudosanKessansyoIO::SetSyotokuSyunyuRec(const TFudosanSyotokuRecArray& list)
{
    FSyotokuSyunyuRecA = list;
    fillSyotokuRows();
}

void TFudosanKessansyoIO::selectKyuyo()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcOpenChingin(q);
    // Row 3 is the total of rows 1 and 2, computed again: a stored employee 3
    // is compared with that total. A number beyond it fails the load, as its
    // amounts would be lost. The write-back stores employees 1 and 2 only.
    for (; !q.Eof(); q.Next()) {
        const int32_t number = TableRow("AO_KYUUYO", F(q, "NUMBER").AsInteger(), 1, 3);
        TKyuyoChinginRec stored;
        TKyuyoChinginRec& c = number == 3 ? stored : R.Chingin[number];
        pcReadKyuyoRow(q, c);
        if (number == 3)
            AddStoredTotal(fnChinginStoredTotal(stored, R.Chingin[3], 3));
    }
    pcSelectSenjyusya(q, fnFormRows(R.Senjyusya, 1));
    q.Close();
}

void TFudosanKessansyoIO::selectPayees()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcSelectRisi(q, fnFormRows(R.Risi, 3));
    pcSelectJidaiYachin(q, fnFormRows(R.Jidai, 2));
    pcSelectZeirisi(q, fnFormRows(R.Zeirisi, 2));
    pcSelectNotes(q, fnFormRows(R.TokusyuJiko, 30));
    q.Close();
}

void TFudosanKessansyoIO::SetBalanceLines()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    TKessansyoLineSlots filled;
    ForEachBalanceLine([&](const TBALANCE& b) {
        const QString& G = b.KAMOKU.GROUPM1;
        const int32_t L = b.WSUBREC;
        auto sign = [&](Currency v) { return fnTaisyakuKingaku(0, b.KAMOKU.DAC, v); };
        auto setPL = [&](int32_t i) {
            filled.Claim(&R.PL[i], G, L);
            R.PL[i].Kamoku = b.KAMOKU.KNAME;
            R.PL[i].Kingaku = sign(b.WNUM4);
        };
        if (pcSetBalanceSheetLine(b, filled, R.BS_Sisan, R.BS_Fusai)) {
            // A balance-sheet line.
        } else if (G == u"4100") {
            setPL(fnKessansyoLineIndex(G, L, 3, 0));
        } else if (G == u"6100") {
            setPL(fnKessansyoLineIndex(G, L, 13, 4));
        } else if (G == u"7200") {
            // Line 1 is the deduction before line 21; line 3 stands on line
            // 22, which keeps it for a deduction kind without a limit. Lines
            // 2 and 4 would fall on the totals 21 and 23.
            if (L != 1 && L != 3)
                throw EKessansyoLineError(G, L);
            setPL(L + 19);
        }
    });
}

void TFudosanKessansyoIO::selectLines(int32_t AKaikeiRendo)
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    const bool hand = AKaikeiRendo == 0 && R.Tegaki == 1;
    pcSelectExterksLines(q, [&](const TExterksLine& l) {
        // The arrays refuse a line outside them; a line that names a total
        // only gets its Rec (its amount is computed again).
        if (pcSetExterksBalanceSheetLine(R.BS_Sisan, R.BS_Fusai, l, hand))
            return;
        if (l.Group == u"4100")
            pcSetExterksLine(R.PL[l.Sub], l, hand);
        else if (l.Group == u"6100")
            pcSetExterksLine(R.PL[l.Sub + 4], l, hand);
        else if (l.Group == u"7200")
            pcSetExterksLine(R.PL[l.Sub + 19], l, hand);
    });
}

void TFudosanKessansyoIO::SelectGenkaSyokyaku()
{
    TFudosanKessansyoRec& R = FKessansyoRec;
    TSyokyakuList list;
    pcSelectSyokyakuList(*FIBSQL1, TSyokyakuTeiritu::None, false, list);
    pcSetSyokyakuSchedule(R.Syokyaku, 12, list, R.SyokyakuBessi, R.SyogakuSisanUtiwake);
    FGenkaSyokyakuRecA = std::move(list.Full);
    FSyogakuSisanRecA = std::move(list.Syogaku);
}

// ---------------------------------------------------------------------------
// Totals

void TFudosanKessansyoIO::GokeiKeisan()
{
    TFudosanKessansyoRec& R = FKessansyoRec;

    // Rent income over every property of the list, also those beyond row 15.
    {
        TFudosanSyotokuRec& t = R.Syotoku[16];
        t.ChintaiNengaku = t.Reikin = t.Kenrikin = t.Kousinryo = t.Kakikaeryo = t.Hosyokin = Currency();
        for (const TFudosanSyotokuRec& s : FSyotokuSyunyuRecA) {
            t.ChintaiNengaku += s.ChintaiNengaku;
            t.Reikin += s.Reikin;
            t.Kenrikin += s.Kenrikin;
            t.Kousinryo += s.Kousinryo;
            t.Kakikaeryo += s.Kakikaeryo;
            t.Hosyokin += s.Hosyokin;
        }
    }

    // Wages: row 3 is the total of rows 1 and 2.
    pcKyuyoGokei(R.Chingin, 2);
    R.Senjyusya[1].Gokei = R.Senjyusya[1].Kyuyo + R.Senjyusya[1].Syoyo;

    pcSyokyakuTotalRow(R.Syokyaku[13], FGenkaSyokyakuRecA, FSyogakuSisanRecA);

    auto& PL = R.PL;
    PL[4].Kingaku = PL[1].Kingaku + PL[2].Kingaku + PL[3].Kingaku;
    PL[18].Kingaku = Currency();
    for (int32_t i = 5; i <= 17; ++i)
        PL[18].Kingaku += PL[i].Kingaku;
    PL[19].Kingaku = PL[4].Kingaku - PL[18].Kingaku;
    PL[21].Kingaku = PL[19].Kingaku - PL[20].Kingaku;
    const int32_t kind = R.TokubetuKoujyoGakuSentaku;
    if (kind >= 0 && kind <= 2) {
        const int64_t limit = kind == 0 ? 550000 : kind == 1 ? 100000 : 650000;
        PL[22].Kingaku = std::min(PL[21].Kingaku, Currency::fromInt(limit));
    }
    if (PL[22].Kingaku < Currency())
        PL[22].Kingaku = Currency();
    PL[23].Kingaku = PL[21].Kingaku - PL[22].Kingaku;
    if (PL[23].Kingaku >= Currency()) {
        if (!R.RisiGaku.isZero())
            FRisiGakuHeld = R.RisiGaku;
        R.RisiGaku = Currency();
    }

    R.BS_Fusai[24].Kingaku2 = PL[21].Kingaku;
    pcTaisyakuGokei(R.BS_Sisan, R.BS_Fusai);
}

// ---------------------------------------------------------------------------
// Write-back

int32_t TFudosanKessansyoIO::UpdateRecord()
{
    const TFudosanKessansyoRec& R = FKessansyoRec;
    return StoreStatement(UpdateTag, R, TGyousyuColumn::Syokugyo1, [&] { UpdateFudosan(R.Tegaki); });
}

void TFudosanKessansyoIO::UpdateFudosan(int32_t ATegaki)
{
    const TFudosanKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;

    pcUpdateAccDef1(q, R, TGyousyuColumn::Syokugyo1);

    // The statement head. The real-estate statement has no bad-debt
    // allowance and no deduction amounts of its own.
    TSinkokuHeadValues v;
    v.Koujokubun = R.TokubetuKoujyoGakuSentaku;
    // The interest the totals cleared for a profit is stored as it was.
    v.Fusairisi = R.RisiGaku.isZero() ? FRisiGakuHeld : R.RisiGaku;
    pcUpdateSinkokuHead(q, R, v);

    // Employees 1 and 2 and the family employee; empty rows are written too.
    Open(q, {QStringLiteral("DELETE FROM AO_KYUUYO")});
    pcPrepareKyuyoInsert(q);
    for (int32_t i = 1; i <= 2; ++i) {
        const TKyuyoChinginRec& c = R.Chingin[i];
        pcInsertKyuyo(q, i, i, 0, c.Simei, QString(), c.Age, c.JyujiTuki, c.Kyuyo, c.Syoyo, c.Gensen);
    }
    pcInsertSenjyusya(q, fnFormRows(R.Senjyusya, 1));

    pcUpdateRisi(q, fnFormRows(R.Risi, 3));
    pcUpdateJidaiYachin(q, fnFormRows(R.Jidai, 2));
    pcUpdateZeirisi(q, fnFormRows(R.Zeirisi, 2));
    pcUpdateNotes(q, fnFormRows(R.TokusyuJiko, 30));

    // Hand-entered amounts of the statement lines.
    if (ATegaki == 0) {
        Open(q, {QStringLiteral("UPDATE EXTERKS SET AO_KISHUZAN=0,AO_KIMATUZAN=0")});
    } else if (ATegaki == 1) {
        pcPutTegakiLines(q, fnFormRows(R.BS_Sisan, 25), fnFormRows(R.BS_Fusai, 25), fnFormRows(R.PL, 23));
    }
    q.Close();
}
