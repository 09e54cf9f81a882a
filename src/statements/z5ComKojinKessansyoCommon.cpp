// Helpers shared by the real-estate and agricultural statements.

#include "z5ComKojinKessansyoCommon.h"

#include "uAccQuery.h"
#include "uAccSisanhyou.h"

#include "IBError.h"
#include "IBSQL.h"

#include <QVariant>

namespace KessansyoSql {

void Open(TIBSQL& sql, const QStringList& lines)
{
    sql.Close();
    sql.SQL.Clear();
    for (const QString& line : lines)
        sql.SQL.Add(line);
    sql.ExecQuery();
}

void Prepare(TIBSQL& sql, const QStringList& lines)
{
    sql.Close();
    sql.SQL.Clear();
    for (const QString& line : lines)
        sql.SQL.Add(line);
    sql.Prepare();
}

TIBXSQLVAR& F(TIBSQL& sql, const char* name) { return sql.FieldByName(QString::fromLatin1(name)); }
TIBXSQLVAR& P(TIBSQL& sql, const char* name) { return sql.ParamByName(QString::fromLatin1(name)); }

void SetDate(TIBXSQLVAR& param, TDateTime date)
{
    if (date.isNull())
        param.Clear();
    else
        param.SetAsDate(date);
}

int32_t TableRow(const char* table, int32_t value, int32_t lo, int32_t hi)
{
    if (value < lo || value > hi)
        throw std::out_of_range(QStringLiteral("%1: 行番号%2は%3～%4の範囲外です。")
                                    .arg(QString::fromLatin1(table))
                                    .arg(value)
                                    .arg(lo)
                                    .arg(hi)
                                    .toStdString());
    return value;
}

int32_t NextRow(const char* table, int32_t& count, int32_t capacity)
{
    if (count >= capacity)
        throw std::out_of_range(QStringLiteral("%1: 行数が%2行を超えています。")
                                    .arg(QString::fromLatin1(table))
                                    .arg(capacity)
                                    .toStdString());
    return ++count;
}

} // namespace KessansyoSql

using namespace KessansyoSql;

QString fnKessansyoExceptionText(const std::exception& e)
{
    if (const auto* line = dynamic_cast<const EKessansyoLineError*>(&e))
        return line->Message();
    return QString::fromUtf8(e.what());
}

void pcKessansyoSelectBalance(TKojinKessansyoIO& io, const QString& message)
{
    try {
        io.SelectBalance();
    } catch (const ESisanhyoReadError& e) {
        throw EKessansyoIOError(message, e.Message(), true);
    } catch (const EIBError& e) {
        throw EKessansyoIOError(message, e.Message(), true);
    } catch (const std::exception& e) {
        throw EKessansyoIOError(message, fnKessansyoExceptionText(e), false);
    }
}

// ---------------------------------------------------------------------------
// Depreciation

void pcSelectSyokyakuList(TIBSQL& q, bool copyTeiritu, TSyokyakuList& list)
{
    list = TSyokyakuList{};

    TGenkaSyokyakuSisanCalc calc;
    calc.SetTransaction(q.Transaction());
    calc.SetAccInfRec(AccInf);

    Open(q, {QStringLiteral("SELECT REC,MEISYOU,SURYO,TEKIYO,SYUTODATE FROM KS_SISAN"),
             QStringLiteral("ORDER BY KANRI,REC")});
    for (; !q.Eof(); q.Next()) {
        TKoteiSisanCalcRec c;
        calc.GetSyokyakuSisan(F(q, "REC").AsInteger(), c);

        TGenkaSyokyakuRec r;
        r.Seido = static_cast<int32_t>(c.Seido);
        r.Meisyo = F(q, "MEISYOU").AsString();
        r.Suryo = F(q, "SURYO").AsDouble();
        r.SyutokuHizuke = c.SyutokuHizuke;
        r.Syutokugaku = c.SyutokuKingaku;
        r.SyokyakuHosyougaku = c.SyokyakuHosyougaku;
        r.KisoKingaku = c.KisoKingaku;
        r.SyokyakuHouhou = c.SyokyakuHouhou;
        r.Nensu = c.TaiyoNensu;
        r.SyokyakuRitu = c.SyokyakuRitu.toDouble();
        r.SyokyakuKikan = c.SyoukyakuKikanEndMnum - c.SyoukyakuKikanStartMnum + 1;
        r.FutuSyokyakuhi = c.FutuuSyokyakugaku;
        r.WarimasiSyokyakuhi = c.WarimasiSyokyakugaku;
        r.SyokyakuhiGokei = c.SyokyakugakuGokei;
        r.SenyuWariai = c.JigyouWariai.toDouble();
        r.KeihiSannyugaku = c.KeihiSannyugaku;
        r.Kimatumisyokyakugaku = c.Kimatumisyoukyakugaku;
        r.Tekiyo = F(q, "TEKIYO").AsString();
        r.Kisyumisyokyakugaku = c.Kishumisyokyakugaku;
        r.KaiteiSyutokukagaku = c.KaiteiSyutokuKagaku;
        r.KaiteiSyokyakuRitu = c.KaiteiSyokyakuRitu.toCurrency();
        r.SyogakuTotalRow = 0;
        if (copyTeiritu) {
            r.Teiritu250 = c.Teiritu250;
            r.Teiritu200 = c.Teiritu200;
            r.SyutokukagakuChosei = c.SyutokukagakuChosei;
        }

        if (c.SyokyakuHouhou != SyokyakuSyogaku) {
            list.Full.push_back(std::move(r));
            continue;
        }
        // A small-amount asset belongs to the statement when the register's
        // own acquisition date lies in the fiscal year (the calculator moves
        // an earlier date to the fiscal start); others are left out.
        const TDateTime acquired = F(q, "SYUTODATE").AsDateTime();
        if (c.KonkiFlg && !acquired.isNull() && AccInf.KISHU <= acquired && acquired <= AccInf.KIMATU) {
            list.SyogakuSyutokugaku += r.Syutokugaku;
            list.SyogakuKeihiSannyugaku += r.KeihiSannyugaku;
            list.Syogaku.push_back(std::move(r));
        }
    }
    q.Close();
}

TGenkaSyokyakuRec fnSyogakuTotalRow(const TSyokyakuList& list)
{
    TGenkaSyokyakuRec row;
    row.Meisyo = list.Syogaku.empty() ? QString() : list.Syogaku.front().Meisyo;
    row.SyutokuHizuke = AccInf.KIMATU;
    row.Syutokugaku = list.SyogakuSyutokugaku;
    row.SyokyakuHouhou = SyokyakuSyogaku;
    row.KeihiSannyugaku = list.SyogakuKeihiSannyugaku;
    row.Tekiyo = SyogakuTotalRowTekiyo;
    row.SyogakuTotalRow = 1;
    return row;
}

void pcSyokyakuTotalRow(TGenkaSyokyakuRec& t, const TGenkaSyokyakuRecArray& full,
                        const TGenkaSyokyakuRecArray& syogaku)
{
    t.FutuSyokyakuhi = t.WarimasiSyokyakuhi = t.SyokyakuhiGokei = t.KeihiSannyugaku = t.Kimatumisyokyakugaku =
        Currency();
    for (const TGenkaSyokyakuRec& r : full) {
        if (r.SyokyakuHouhou == SyokyakuSyogaku)
            continue;
        t.FutuSyokyakuhi += r.FutuSyokyakuhi;
        t.WarimasiSyokyakuhi += r.WarimasiSyokyakuhi;
        t.SyokyakuhiGokei += r.SyokyakuhiGokei;
        t.KeihiSannyugaku += r.KeihiSannyugaku;
        t.Kimatumisyokyakugaku += r.Kimatumisyokyakugaku;
    }
    for (const TGenkaSyokyakuRec& r : syogaku)
        t.KeihiSannyugaku += r.KeihiSannyugaku;
}

// ---------------------------------------------------------------------------
// Print period

TPrintKikan fnPrintKikan(TDateTime kishu, TDateTime kimatu)
{
    TPrintKikan p;
    if (kishu != AccInf.KISHU || kimatu != AccInf.KIMATU) {
        p.Use = (OemKind == 1 || OemKind == 2) ? 2 : 1;
        p.Kishu = kishu;
        p.Kimatu = kimatu;
    }
    return p;
}

void pcPutPrintKikan(const TPrintKikan& p)
{
    const QString group = QStringLiteral("基本設定");
    PutAccRegValue(group, QStringLiteral("印刷用期間使用区分"), QStringLiteral("整数"), QVariant(p.Use));
    PutAccRegValue(group, QStringLiteral("印刷用期間（期首）"), QStringLiteral("日付"), QVariant::fromValue(p.Kishu));
    PutAccRegValue(group, QStringLiteral("印刷用期間（期末）"), QStringLiteral("日付"), QVariant::fromValue(p.Kimatu));
}

void pcSetPrintKikan(const TPrintKikan& p)
{
    AccInf.PrintKikanUse = p.Use;
    AccInf.PrintKISHU = p.Kishu;
    AccInf.PrintKIMATU = p.Kimatu;
}
