/*
 * Loads the account list (TKamokuList) and the subsidiary accounts of one account (THojoList) from
 * the same view. In both classes the caller sets the options, then Execute clears the old content,
 * queries with bound parameters, fills records and display strings that share one index, adds
 * extra texts through the second statement, and sets the item count last. An account has an
 * internal code, KCODE, and a code shown to the user, USERCODE; several methods take one or the
 * other, and TKamokuList translates between them from its loaded rows.
 */
#include "masters/uKamokuList.h"

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "masters/MasterListCommon.h"

#include <optional>
#include <stdexcept>

using masters::NoDoubleQuotes;
using masters::Quoted;
using masters::RunSql;

namespace {

// Tax code of the top row on both sides, and the answer of the tax accessors for an index outside
// the list.
constexpr int32_t NoTaxCode = 910;

TIBDatabase& dataDatabase()
{
    // Throws because the function returns a reference and so has no way to answer "no database".
    if (!DM)
        throw std::logic_error("the account lists need the data module");
    return DM->IBDatabaseDAT;
}

// The filter-combo form has three tab-separated fields like the account rows, with the last two
// empty: "All", "", "". The plain form is the bare text.
QString topItemString(const QString& top, bool filterCombo)
{
    return filterCombo ? Quoted(top) + QStringLiteral("\t\"\"\t\"\"") : top;
}

} // namespace

// ---------------------------------------------------------------------------
// TKamokuList
// ---------------------------------------------------------------------------

TKamokuList::TKamokuList()
    : FIBSQL1(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT)),
      FIBSQL2(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT))
{
}

TKamokuList::~TKamokuList() = default;

// Both statements must move together: Execute takes its transaction from the first one and reads
// the extra fields through the second inside the same scope.
void TKamokuList::SetTransaction(TIBTransaction* AIBTransaction)
{
    FIBSQL1->SetTransaction(AIBTransaction);
    FIBSQL2->SetTransaction(AIBTransaction);
}

// The options stay for the next reading. With FSCODE empty, IsHojoBumon looks at the account in
// all branches.
void TKamokuList::Clear()
{
    FKamokuListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FSCODE.clear();
}

// Builds the WHERE lines and adds to AParams a value for every placeholder it writes, so both must
// go to the same statement. For branch 01, "B" and groups 1 and 2 the lines are WHERE
// (SCODE=:SCODE), AND (BPFLG=:BPFLG), AND ((GROUPM0=:GROUP0) OR(GROUPM0=:GROUP1)). With nothing to
// filter by, the result is empty and the whole view is read.
QStringList TKamokuList::WhereLines(const QString& ASCODE, const QString& ASelectBP, const QStringList& AGroups,
                                    const QStringList& AKinsi, platform::SqlValues& AParams)
{
    QStringList filters;
    // Any other value, the empty one included, sets no filter on BPFLG.
    if (ASelectBP == QLatin1String("B") || ASelectBP == QLatin1String("P")) {
        filters << QStringLiteral("BPFLG=:BPFLG");
        AParams.emplace_back(QStringLiteral("BPFLG"), ASelectBP);
    }
    // Several conditions are joined as "(...) OR(...)" / "(...) AND(...)".
    auto joined = [&AParams](const QStringList& codes, const QString& column, const QString& op, const QString& join,
                             const QString& prefix) {
        QString text;
        for (int i = 0; i < codes.size(); ++i) {
            // The number makes the name unique within one list and the prefix keeps the two lists
            // apart: GROUP0, GROUP1, KINSI0.
            const QString name = prefix + QString::number(i);
            text += QLatin1Char('(') + column + op + QLatin1Char(':') + name + QLatin1Char(')');
            if (i + 1 < codes.size())
                text += QLatin1Char(' ') + join;
            AParams.emplace_back(name, codes[i]);
        }
        return text;
    };
    // Groups are joined with OR, because a row has one group and may match any of those chosen.
    // Excluded codes need AND: with OR, two different codes would exclude nothing, as every code
    // differs from at least one of them.
    if (!AGroups.isEmpty())
        filters << joined(AGroups, QStringLiteral("GROUPM0"), QStringLiteral("="), QStringLiteral("OR"), QStringLiteral("GROUP"));
    if (!AKinsi.isEmpty())
        filters << joined(AKinsi, QStringLiteral("KCODE"), QStringLiteral("<>"), QStringLiteral("AND"), QStringLiteral("KINSI"));

    QStringList lines;
    if (!ASCODE.isEmpty()) {
        lines << QStringLiteral("WHERE (SCODE=:SCODE)");
        AParams.emplace_back(QStringLiteral("SCODE"), ASCODE);
        // The brackets around the filter matter: without them AND would bind tighter than the OR
        // between the groups, and rows of other branches would come through.
        for (const QString& f : filters)
            lines << QStringLiteral("AND (%1)").arg(f);
    } else {
        // Without a branch condition the first filter has to bring the WHERE itself; the others
        // follow with AND.
        for (int i = 0; i < filters.size(); ++i)
            lines << QStringLiteral("%1 (%2)").arg(i == 0 ? QStringLiteral("WHERE") : QStringLiteral("AND"), filters[i]);
    }
    return lines;
}

void TKamokuList::Execute(const QString& ASCODE)
{
    Clear();
    FSCODE = ASCODE;
    // The sundry account is left out of a profit-and-loss reading; the
    // caller's excluded list itself stays as it was given.
    QStringList kinsi = FKinsiKamoku;
    // The contains check avoids a second condition and parameter for a code that the caller has
    // already excluded.
    if (FSelectBP == QLatin1String("P") && !AccInf.SHOKUTI.isEmpty() && !kinsi.contains(AccInf.SHOKUTI))
        kinsi << AccInf.SHOKUTI;

    TIBTransaction* tr = FIBSQL1->Transaction();
    // Taken before own is made, since afterwards the transaction may be active because of this
    // call. It decides in the handler whether the error is shown here; it is raised again in
    // either case.
    const bool started = tr && !tr->Active();
    // Lives outside the try block so that the handler can close the statements first and finish
    // the scope after them. It stays empty when the statement has no transaction.
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        platform::SqlValues params;
        const QStringList where = WhereLines(ASCODE, FSelectBP, FSelectGroups, kinsi, params);

        if (!TopItem.isEmpty()) {
            TKamokuListRec top;
            // The top row has a name but no codes, so GetListIndex and GetListIndex2 find it when
            // asked for an empty code.
            top.NAME = TopItem;
            top.LTCODE = NoTaxCode;
            top.RTCODE = NoTaxCode;
            FKamokuListRec.push_back(top);
            FItemString << topItemString(TopItem, FUseFilterCombo);
        }
        // The view also carries subsidiary accounts, so one account can fill several rows.
        // DISTINCT over account columns alone folds them into one; adding a subsidiary column here
        // would bring the repeats back.
        QStringList lines{QStringLiteral(
            "SELECT DISTINCT GROUPM0,KCODE,USERCODE,KNAME,BPFLG,KKANA,KTAX_LCODE,KTAX_RCODE,KZEIRITUKBN FROM KAMOKU_VIEW2")};
        lines << where << QStringLiteral("ORDER BY GROUPM0,USERCODE");
        RunSql(*FIBSQL1, lines, params);
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            TKamokuListRec r;
            r.GCODE = FIBSQL1->FieldByName(QStringLiteral("GROUPM0")).AsString();
            r.CODE = FIBSQL1->FieldByName(QStringLiteral("KCODE")).AsString();
            r.USERCODE = FIBSQL1->FieldByName(QStringLiteral("USERCODE")).AsString();
            r.NAME = FIBSQL1->FieldByName(QStringLiteral("KNAME")).AsString();
            r.BPFLG = FIBSQL1->FieldByName(QStringLiteral("BPFLG")).AsString();
            r.KANA = FIBSQL1->FieldByName(QStringLiteral("KKANA")).AsString();
            r.LTCODE = FIBSQL1->FieldByName(QStringLiteral("KTAX_LCODE")).AsInteger();
            r.RTCODE = FIBSQL1->FieldByName(QStringLiteral("KTAX_RCODE")).AsInteger();
            r.ZeirituKbn = FIBSQL1->FieldByName(QStringLiteral("KZEIRITUKBN")).AsInteger();
            // The filter-combo form carries the kana reading in the middle field, as "100",
            // "kana", "name"; the plain form is 100:name. Double quotes inside the texts are
            // replaced because they enclose the fields.
            FItemString << (FUseFilterCombo ? Quoted(r.USERCODE) + QLatin1Char('\t') + Quoted(NoDoubleQuotes(r.KANA)) +
                                                  QLatin1Char('\t') + Quoted(NoDoubleQuotes(r.NAME))
                                            : r.USERCODE + QLatin1Char(':') + r.NAME);
            FKamokuListRec.push_back(std::move(r));
        }
        FIBSQL1->Close();

        // Reads the texts of the whole master, whatever filters the list has, and picks them by
        // KCODE. Accounts outside the list are simply not looked up, and the top row is passed
        // over for want of a code.
        if (ExFieldSansyoFlg) {
            const auto ex = masters::ReadExFields(
                *FIBSQL2, {QStringLiteral("SELECT GROUPM0,KCODE,USERCODE,XSTR FROM KAMOKUMST"), QStringLiteral("ORDER BY GROUPM0,USERCODE")},
                QStringLiteral("KCODE"));
            for (TKamokuListRec& r : FKamokuListRec) {
                if (!r.CODE.isEmpty())
                    r.ExField = ex.value(r.CODE);
            }
        }
        // Set once both lists are complete; before that row refuses any index.
        FItemCount = static_cast<int32_t>(FItemString.size());
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        // Back to 0, so the Item accessors answer as for an empty list even though some rows may
        // already have been read.
        FItemCount = 0;
        FIBSQL1->Close();
        FIBSQL2->Close();
        if (own)
            own->Finish();
        if (started) {
            masters::ReportListError(e, QStringLiteral("TKamokuList.Execute"), QStringLiteral("科目リストの取得に失敗しました。"));
        }
        throw;
    }
}

// The pointer goes into the vector and is valid until the next Clear or Execute; null for an index
// outside the list.
const TKamokuListRec* TKamokuList::row(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount || AIndex >= static_cast<int>(FKamokuListRec.size()))
        return nullptr;
    return &FKamokuListRec[static_cast<size_t>(AIndex)];
}

QString TKamokuList::Item(int AIndex) const { return row(AIndex) ? FItemString[AIndex] : QString(); }
QString TKamokuList::ItemGCODE(int AIndex) const { const auto* r = row(AIndex); return r ? r->GCODE : QString(); }
QString TKamokuList::ItemCode(int AIndex) const { const auto* r = row(AIndex); return r ? r->CODE : QString(); }
QString TKamokuList::ItemUserCode(int AIndex) const { const auto* r = row(AIndex); return r ? r->USERCODE : QString(); }
QString TKamokuList::ItemName(int AIndex) const { const auto* r = row(AIndex); return r ? r->NAME : QString(); }
QString TKamokuList::ItemBPFlg(int AIndex) const { const auto* r = row(AIndex); return r ? r->BPFLG : QString(); }
QString TKamokuList::ItemExField(int AIndex) const { const auto* r = row(AIndex); return r ? r->ExField : QString(); }
QString TKamokuList::ItemKensakuKey(int AIndex) const { const auto* r = row(AIndex); return r ? r->KensakuKey : QString(); }
// The tax accessors answer NoTaxCode instead of 0 outside the list, the same value as the top row
// has.
int32_t TKamokuList::ItemLTCODE(int AIndex) const { const auto* r = row(AIndex); return r ? r->LTCODE : NoTaxCode; }
int32_t TKamokuList::ItemRTCODE(int AIndex) const { const auto* r = row(AIndex); return r ? r->RTCODE : NoTaxCode; }
int32_t TKamokuList::ItemZeirituKbn(int AIndex) const { const auto* r = row(AIndex); return r ? r->ZeirituKbn : 0; }

// Searches by the user's code. The comparison is exact, without trimming, and the first match
// counts; -1 when there is none.
int TKamokuList::GetListIndex(const QString& AUSERCODE) const
{
    for (int i = 0; i < static_cast<int>(FKamokuListRec.size()); ++i)
        if (FKamokuListRec[static_cast<size_t>(i)].USERCODE == AUSERCODE)
            return i;
    return -1;
}

// The same search by the internal code KCODE.
int TKamokuList::GetListIndex2(const QString& AKCODE) const
{
    for (int i = 0; i < static_cast<int>(FKamokuListRec.size()); ++i)
        if (FKamokuListRec[static_cast<size_t>(i)].CODE == AKCODE)
            return i;
    return -1;
}

// Works on the loaded rows, not on the database: an account that the filters left out gives an
// empty text although it exists in the master.
QString TKamokuList::KCODEtoUC_KCODE(const QString& AKCODE) const
{
    const int i = GetListIndex2(AKCODE);
    return i < 0 ? QString() : FKamokuListRec[static_cast<size_t>(i)].USERCODE;
}

QString TKamokuList::UC_KCODEtoKCODE(const QString& AUC_KCODE) const
{
    const int i = GetListIndex(AUC_KCODE);
    return i < 0 ? QString() : FKamokuListRec[static_cast<size_t>(i)].CODE;
}

// The account is named by its user code here, while the reading matches texts by KCODE. Loaded
// rows keep their old ExField until the next Execute.
void TKamokuList::UpdateExField(const QString& AUKCODE, const QString& AExField)
{
    platform::OwnTransaction own(*FIBSQL1->Transaction());
    RunSql(*FIBSQL1, {QStringLiteral("UPDATE KAMOKUMST SET XSTR=:XSTR"), QStringLiteral("WHERE USERCODE=:USERCODE")},
           {{QStringLiteral("XSTR"), AExField}, {QStringLiteral("USERCODE"), AUKCODE}});
    FIBSQL1->Close();
    own.Commit();
}

// Answers two flags added together: 1 when some row of the account has a subsidiary code, 2 when
// some row has a department code. One row with only a subsidiary and another with only a
// department give 1 | 2 = 3. The first statement is used, so a result still open on it is closed.
int32_t TKamokuList::IsHojoBumon(const QString& AUC_KCODE)
{
    int32_t result = 0;
    try {
        platform::OwnTransaction own(*FIBSQL1->Transaction());
        platform::SqlValues params{{QStringLiteral("USERCODE"), AUC_KCODE}};
        QStringList lines{QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW")};
        // The branch is the one of the last Execute; when that was empty, rows of every branch
        // count.
        if (FSCODE.isEmpty()) {
            lines << QStringLiteral("WHERE USERCODE=:USERCODE");
        } else {
            lines << QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE");
            params.emplace_back(QStringLiteral("SCODE"), FSCODE);
        }
        RunSql(*FIBSQL1, lines, params);
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            if (!FIBSQL1->FieldByName(QStringLiteral("HCODE")).AsString().trimmed().isEmpty())
                result |= 1;
            if (!FIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString().trimmed().isEmpty())
                result |= 2;
        }
        FIBSQL1->Close();
        own.Commit();
    } catch (const std::exception&) {
        // An error gives 0, the same answer as for an account without either, and flags already
        // found are dropped.
        FIBSQL1->Close();
        return 0;
    }
    return result;
}

// ---------------------------------------------------------------------------
// THojoList
// ---------------------------------------------------------------------------

THojoList::THojoList()
    : FIBSQL1(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT)),
      FIBSQL2(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT))
{
}

THojoList::~THojoList() = default;

void THojoList::SetTransaction(TIBTransaction* AIBTransaction)
{
    FIBSQL1->SetTransaction(AIBTransaction);
    FIBSQL2->SetTransaction(AIBTransaction);
}

// The account is forgotten along with the branch; the options stay for the next reading.
void THojoList::Clear()
{
    FHojoListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FSCODE.clear();
    FUSERCODE.clear();
}

// Reads the subsidiaries of one account, given by its user code. Unlike the branch, the account is
// not optional: an empty AUSERCODE still goes into the condition and does not widen the list to
// all accounts.
void THojoList::Execute(const QString& ASCODE, const QString& AUSERCODE)
{
    Clear();
    FSCODE = ASCODE;
    FUSERCODE = AUSERCODE;
    TIBTransaction* tr = FIBSQL1->Transaction();
    const bool started = tr && !tr->Active();
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        if (!TopItem.isEmpty()) {
            THojoListRec top;
            top.NAME = TopItem;
            top.LTCODE = NoTaxCode;
            top.RTCODE = NoTaxCode;
            FHojoListRec.push_back(top);
            FItemString << topItemString(TopItem, FUseFilterCombo);
        }
        platform::SqlValues params{{QStringLiteral("USERCODE"), AUSERCODE}};
        QStringList lines{QStringLiteral("SELECT DISTINCT HCODE,HNAME,HKANA,HTAX_LCODE,HTAX_RCODE,HZEIRITUKBN FROM KAMOKU_VIEW2")};
        if (!ASCODE.isEmpty()) {
            // Rows with a blank HCODE carry no subsidiary and would show as empty entries. A NULL
            // code drops out as well, because a comparison with NULL is not true.
            lines << QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE AND HCODE<>' '");
            params.emplace_back(QStringLiteral("SCODE"), ASCODE);
        } else {
            lines << QStringLiteral("WHERE USERCODE=:USERCODE AND HCODE<>' '");
        }
        lines << QStringLiteral("ORDER BY HCODE");
        RunSql(*FIBSQL1, lines, params);
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            THojoListRec r;
            r.CODE = FIBSQL1->FieldByName(QStringLiteral("HCODE")).AsString();
            r.NAME = FIBSQL1->FieldByName(QStringLiteral("HNAME")).AsString();
            r.KANA = FIBSQL1->FieldByName(QStringLiteral("HKANA")).AsString();
            r.LTCODE = FIBSQL1->FieldByName(QStringLiteral("HTAX_LCODE")).AsInteger();
            r.RTCODE = FIBSQL1->FieldByName(QStringLiteral("HTAX_RCODE")).AsInteger();
            r.ZeirituKbn = FIBSQL1->FieldByName(QStringLiteral("HZEIRITUKBN")).AsInteger();
            // Same layout as for accounts, with HCODE in the first field: "01", "kana", "name", or
            // 01:name in the plain form.
            FItemString << (FUseFilterCombo ? Quoted(r.CODE) + QLatin1Char('\t') + Quoted(NoDoubleQuotes(r.KANA)) +
                                                  QLatin1Char('\t') + Quoted(NoDoubleQuotes(r.NAME))
                                            : r.CODE + QLatin1Char(':') + r.NAME);
            FHojoListRec.push_back(std::move(r));
        }
        FIBSQL1->Close();
        if (ExFieldSansyoFlg) {
            // HOJOMST refers to its account by KCODE, so the join is needed to get there from the
            // user code. The condition on the account is essential: subsidiary codes can repeat
            // between accounts, and as the map is keyed by HCODE alone, another account's text
            // could be taken.
            const auto ex = masters::ReadExFields(
                *FIBSQL2,
                {QStringLiteral("SELECT HM.HCODE,HM.XSTR FROM HOJOMST HM"), QStringLiteral("INNER JOIN KAMOKUMST KM ON(KM.KCODE=HM.KCODE)"),
                 QStringLiteral("WHERE KM.USERCODE=:USERCODE AND HM.HCODE<>' '"), QStringLiteral("ORDER BY HM.HCODE")},
                QStringLiteral("HCODE"), {{QStringLiteral("USERCODE"), AUSERCODE}});
            for (THojoListRec& r : FHojoListRec) {
                if (!r.CODE.isEmpty())
                    r.ExField = ex.value(r.CODE);
            }
        }
        // Set last, so that a reading that fails on the way leaves the count at 0.
        FItemCount = static_cast<int32_t>(FItemString.size());
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        // Hides the rows read so far from the Item accessors; then the cursors are closed before
        // the transaction scope is finished.
        FItemCount = 0;
        FIBSQL1->Close();
        FIBSQL2->Close();
        if (own)
            own->Finish();
        if (started) {
            masters::ReportListError(e, QStringLiteral("THojoList.Execute"), QStringLiteral("補助リストの取得に失敗しました。"));
        }
        throw;
    }
}

// Gives null outside the list; otherwise a pointer that the next Clear or Execute makes invalid.
const THojoListRec* THojoList::row(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount || AIndex >= static_cast<int>(FHojoListRec.size()))
        return nullptr;
    return &FHojoListRec[static_cast<size_t>(AIndex)];
}

QString THojoList::Item(int AIndex) const { return row(AIndex) ? FItemString[AIndex] : QString(); }
QString THojoList::ItemCode(int AIndex) const { const auto* r = row(AIndex); return r ? r->CODE : QString(); }
QString THojoList::ItemName(int AIndex) const { const auto* r = row(AIndex); return r ? r->NAME : QString(); }
QString THojoList::ItemExField(int AIndex) const { const auto* r = row(AIndex); return r ? r->ExField : QString(); }
QString THojoList::ItemKensakuKey(int AIndex) const { const auto* r = row(AIndex); return r ? r->KensakuKey : QString(); }
int32_t THojoList::ItemLTCODE(int AIndex) const { const auto* r = row(AIndex); return r ? r->LTCODE : NoTaxCode; }
int32_t THojoList::ItemRTCODE(int AIndex) const { const auto* r = row(AIndex); return r ? r->RTCODE : NoTaxCode; }
int32_t THojoList::ItemZeirituKbn(int AIndex) const { const auto* r = row(AIndex); return r ? r->ZeirituKbn : 0; }

// Exact comparison with the first match taken. An empty code finds the top row, index 0, when
// there is one.
int THojoList::GetListIndex(const QString& AHCODE) const
{
    for (int i = 0; i < static_cast<int>(FHojoListRec.size()); ++i)
        if (FHojoListRec[static_cast<size_t>(i)].CODE == AHCODE)
            return i;
    return -1;
}

// Takes the internal KCODE, not the user code that Execute takes. Both codes are needed to name
// the row, since HCODE alone may occur under several accounts. The loaded list is not changed.
void THojoList::UpdateExField(const QString& AKCODE, const QString& AHCODE, const QString& AExField)
{
    platform::OwnTransaction own(*FIBSQL1->Transaction());
    RunSql(*FIBSQL1, {QStringLiteral("UPDATE HOJOMST SET XSTR=:XSTR"), QStringLiteral("WHERE KCODE=:KCODE AND HCODE=:HCODE")},
           {{QStringLiteral("XSTR"), AExField}, {QStringLiteral("KCODE"), AKCODE}, {QStringLiteral("HCODE"), AHCODE}});
    FIBSQL1->Close();
    own.Commit();
}
