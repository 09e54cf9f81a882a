// The data module's checks and display helpers on the open data set:
// cost-accounting departments, account-use texts, printing of the office
// name, year-end tax-exclusion journals and the tax kind of the output,
// department codes in daily-report link keys, OEM default codes, the voucher
// column's title, the audit lock and a few journal tests.

#include "database/DataModule.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "platform/db/IBError.h"

#include <QLoggingCategory>

#include <exception>
#include <stdexcept>

// Answers questions about the open data set from two sources: settings already held in memory
// (AccInf, SystemDef, OemKind) and short SQL reads on IBDatabaseDAT. Simple existence tests build
// their statement lines and pass them to countAboveZero; the other database methods run their own
// query in the same pattern: own transaction, read, close, commit. A database failure is caught,
// logged through logFailure and returned as false, so a caller cannot tell "no" from "could not be
// read". UpdateSiwakeNippouLinkKey is the one method here that writes.
Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

// A read that answers false on failure still leaves the failure in the
// error log (a database error) or the program's log.
void logFailure(const std::exception& e, const QString& tag)
{
    // The cast is done on a pointer so that an exception of another type gives null and falls
    // through to the program's log instead of throwing.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, tag, QString(), true);
    else
        qCWarning(lcDataModule).noquote() << tag << "failed:" << e.what();
}

// Count > 0 of a statement without parameters other than those given.
bool countAboveZero(TIBDatabase& db, TIBTransaction& tr, const QStringList& lines,
                    std::initializer_list<std::pair<QString, int32_t>> params, const QString& tag)
{
    // Everything from the transaction to the commit lies inside the try, so a failure at any step
    // ends in the log and the false below. The answer is copied into a local before the query is
    // closed, and the commit comes last.
    try {
        platform::OwnTransaction own(tr);
        TIBQuery q(&db, &tr);
        for (const QString& line : lines)
            q.SQL.Add(line);
        for (const auto& [name, value] : params)
            q.ParamByName(name).SetAsInteger(value);
        q.Open();
        // The end-of-data test comes first, so the field is read only when there is a row.
        const bool result = !q.Eof() && q.Fields(0).AsInteger() > 0;
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        logFailure(e, tag);
    }
    return false;
}

} // namespace

bool TDM::IsGenkaKeisanBCODE(const QString& ABCODE)
{
    bool ok = false;
    // The number is turned back into text and compared, so the spelling counts as well as the
    // value: "80" passes, while "080" also parses to 80 but fails on its length.
    const int n = ABCODE.toInt(&ok);
    // Exactly the two-digit texts "80" .. "99".
    return ok && ABCODE.size() == 2 && ABCODE == QString::number(n) && n >= 80 && n <= 99;
}

QString TDM::GetKamokuUseKbnHyoukimei(int32_t AValue)
{
    if (AccInf.ZaimuDataType == nvztBasic)
        return AValue == 1 ? QStringLiteral("○") : QString();
    if (AccInf.ZaimuDataType == nvztTolvane) {
        // Each bit keeps its own position and a clear bit shows as a dash, so the text has four
        // places whatever the value. For example, 10 is 8 + 2 and gives "病－訪－".
        const std::pair<int32_t, const char16_t*> marks[] = {{8, u"病"}, {4, u"老"}, {2, u"訪"}, {1, u"他"}};
        QString text;
        for (const auto& [bit, mark] : marks)
            text += (AValue & bit) ? QString::fromUtf16(mark) : QStringLiteral("－");
        return text;
    }
    return QString();
}

bool TDM::IsJimushoNamePrintItem(int32_t AValue)
{
    if (SystemDef.JimushoPrint != 1)
        return false;
    // The items are spread over two settings: up to 8 they are looked up in the first, and from 9
    // on they are renumbered from 1 in the second, so item 10 is asked for as 2.
    if (AValue <= 8)
        return fnGetBit(SystemDef.JimushoPrintItem, AValue) == 1;
    return fnGetBit(SystemDef.JimushoPrintItem02, AValue - 8) == 1;
}

bool TDM::IsKimatuZeinukiSeiseiZumi(int32_t AType, int32_t ASiwakeTable)
{
    // A view name cannot be a bound parameter, so it is picked from fixed literals; an unknown
    // table number answers false without touching the database.
    QString view;
    switch (ASiwakeTable) {
    case 0: view = QStringLiteral("SIWAKE_VIEW"); break;
    case 1: view = QStringLiteral("KAKOSIWAKE1_VIEW"); break;
    case 2: view = QStringLiteral("KAKOSIWAKE2_VIEW"); break;
    default: return false;
    }
    QStringList lines{QStringLiteral("SELECT COUNT(SWKREC) AS RECCNT FROM ") + view,
                      QStringLiteral("WHERE (DELFLG=0) AND (TAISHAKU=1) AND (LINKKUB=:LINKKUB)")};
    // Type 1 narrows the count to rows with MNUM 16; for other types MNUM is not tested.
    if (AType == 1)
        lines << QStringLiteral("AND (MNUM=16)");
    return countAboveZero(IBDatabaseDAT, IBTransactionDAT, lines, {{QStringLiteral("LINKKUB"), 9}},
                          QStringLiteral("TDM.IsKimatuZeinukiSeiseiZumi"));
}

int32_t TDM::GetSyuukeiZeikbn(int32_t AZeikbn, int32_t, int32_t)
{
    // The kind passes through unchanged; the two unnamed arguments have no effect on the result.
    return AZeikbn;
}

int32_t TDM::GetOutputZeikbn(int32_t AZeikbn, int32_t, int32_t)
{
    return AZeikbn;
}

int32_t TDM::GetOutputZeikbn_TaxSinkokusyo(int32_t AZeikbn, int32_t AType, int32_t ASiwakeTable)
{
    // The database is asked only for kind 0, as the test stops at the first false part. Kind 0
    // becomes 1 when matching journals exist; if the read fails, it stays 0.
    if (AZeikbn == 0 && IsKimatuZeinukiSeiseiZumi(AType, ASiwakeTable))
        return 1;
    return AZeikbn;
}

bool TDM::UpdateSiwakeNippouLinkKey(const QString& AOLDBCODE, const QString& ANEWBCODE)
{
    const QString oldCode = AOLDBCODE.trimmed();
    const QString newCode = ANEWBCODE.trimmed();
    if (oldCode == newCode)
        return true;
    // The semicolon belongs to the search key, so code "10" matches keys starting "10;" but not
    // those starting "100;".
    const QString oldKey = oldCode + QLatin1Char(';');
    const QString newKey = newCode + QLatin1Char(';');
    try {
        // One transaction spans the select and all the updates, and the commit follows the last
        // row, so the new keys are committed together. Finding no rows still counts as success.
        platform::OwnTransaction own(IBTransactionDAT);
        TIBSQL update(&IBDatabaseDAT, &IBTransactionDAT);
        update.SQL.Add(QStringLiteral("UPDATE SIWAKE2 SET LINKKEY=:LINKKEY"));
        update.SQL.Add(QStringLiteral("WHERE (SWKREC=:SWKREC)"));
        // Prepared once before the loop; each row then only sets new parameter values and
        // executes.
        update.Prepare();
        TIBQuery rows(&IBDatabaseDAT, &IBTransactionDAT);
        rows.SQL.Add(QStringLiteral("SELECT SWKREC,LINKKEY FROM SIWAKE_VIEW"));
        // The old code is a bound prefix, so quotes or wildcards in it match
        // only themselves.
        rows.SQL.Add(QStringLiteral("WHERE (TAISHAKU=1) AND (LINKKUB=7) AND (LINKKEY STARTING WITH :OLDKEY)"));
        rows.SQL.Add(QStringLiteral("ORDER BY SWKREC"));
        rows.ParamByName(QStringLiteral("OLDKEY")).SetAsString(oldKey);
        for (rows.Open(); !rows.Eof(); rows.Next()) {
            update.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(rows.Fields(0).AsInteger());
            // The rest of the key is kept: with old code 12 and new code 34, "12;5" becomes
            // "34;5".
            update.ParamByName(QStringLiteral("LINKKEY")).SetAsString(rows.Fields(1).AsString().replace(oldKey, newKey));
            update.ExecQuery();
        }
        rows.Close();
        update.Close();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        logFailure(e, QStringLiteral("TDM.UpdateSiwakeNippouLinkKey"));
    }
    return false;
}

QString TDM::UlvaronDefaultHCode()
{
    // An empty text means there is no default code for this OemKind.
    if (OemKind != 1 && OemKind != 2)
        return QString();
    return AccInf.HCodeLenMode == nvkcLen3 ? QStringLiteral("999") : QStringLiteral("9999");
}

QString TDM::UlvaronDefaultBCode()
{
    return (OemKind == 1 || OemKind == 2) ? QStringLiteral("00") : QString();
}

QString TDM::GetShouhyouTitle(int32_t AOutKbn)
{
    // The index picks one of three titles: voucher, journal number or the alias. Output kinds 0
    // and 2 follow SyohyoKirikae, and the alias replaces only its value 0; kinds 1 and 3 ignore
    // that setting. Kind 2 with SyohyoKirikae 0 and KobetuGenka_Use 1 thus gives index 2.
    int32_t index = 0;
    if (AOutKbn == 0 || AOutKbn == 2) {
        index = SystemDef.SyohyoKirikae;
        if (index == 0 && AccInf.KobetuGenka_Use == 1)
            index = 2;
    } else if (AOutKbn == 1 || AOutKbn == 3) {
        index = AccInf.KobetuGenka_Use == 1 ? 2 : 0;
    }
    // SyohyoKirikae is used as an array index below, so a value outside the three titles must stop
    // here.
    if (index < 0 || index > 2)
        throw std::out_of_range("voucher title index " + std::to_string(index) + " outside 0..2");
    const QString& alias = AccInf.KobetuGenkaAlias;
    if (AOutKbn == 2) {
        const QString titles[] = {QStringLiteral("証　憑"), QStringLiteral("仕訳番号"),
                                  fnTrimSpace(fnMidStr(alias, 1, 2) + QStringLiteral("　") + fnMidStr(alias, 3, 4))};
        return titles[index];
    }
    if (AOutKbn == 3) {
        const QString titles[] = {QStringLiteral("証憑番号"), QStringLiteral("仕訳番号"), alias};
        return titles[index];
    }
    const QString titles[] = {QStringLiteral("証憑"), QStringLiteral("仕訳番号"), fnLeftStr(alias, 4, false)};
    return titles[index];
}

bool TDM::IsSyokuchiHojoAri()
{
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT HOJOSW FROM KAMOKUMST"));
        q.SQL.Add(QStringLiteral("WHERE KCODE=:KCODE"));
        q.ParamByName(QStringLiteral("KCODE")).SetAsString(AccInf.SHOKUTI);
        q.Open();
        // A missing account row and any mark other than the circle both answer false.
        const bool result = !q.Eof() && q.Fields(0).AsString() == QStringLiteral("○");
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        logFailure(e, QStringLiteral("TDM.IsSyokuchiHojoAri"));
    }
    return false;
}

bool TDM::IsFurikaeSiwake()
{
    // The arguments fill the placeholders in order, giving IN (12,13,14). DELFLG is not part of
    // this condition.
    return countAboveZero(IBDatabaseDAT, IBTransactionDAT,
                          {QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE_VIEW"),
                           QStringLiteral("WHERE (LINKKUB IN (%1,%2,%3))").arg(12).arg(13).arg(14)},
                          {}, QStringLiteral("TDM.IsFurikaeSiwake"));
}

bool TDM::IsKansaZumiHizuke(TDateTime AHizuke, int32_t AKessan)
{
    return fnIsKansaZumiHizuke(AHizuke, AKessan);
}

bool TDM::IsSyouninZumiSiwake(const QString& AJyoken)
{
    QStringList lines{QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE_VIEW"), QStringLiteral("WHERE (DELFLG=0)"),
                      QStringLiteral("AND (SHONIN_HIZUKE IS NOT NULL)")};
    // The caller's text is joined with AND as it stands, so it must be a complete SQL condition
    // without parameters, since none are bound here. An empty text adds no further limit.
    if (!AJyoken.isEmpty())
        lines << QStringLiteral("AND ") + AJyoken;
    return countAboveZero(IBDatabaseDAT, IBTransactionDAT, lines, {}, QStringLiteral("TDM.IsSyouninZumiSiwake"));
}

int32_t TDM::GetIryoHojin_JigyoKbn(const QString& AJigyomei)
{
    // The name must match exactly, including case, and the first match wins; -1 tells the caller
    // that the table has no such name.
    for (const TTlSisetuKind& kind : TlSisetuKinds)
        if (kind.Name == AJigyomei)
            return kind.Bit;
    return -1;
}
