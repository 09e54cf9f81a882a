/*
 * Loads departments, and on request groups, into records and display strings that share one index,
 * and answers questions about them. The caller sets the options first, then Execute or Execute2
 * passes through read, which clears the old content, queries, and sets the item count last; the
 * Item accessors check their index against that count. The temporary group methods do not touch
 * the loaded rows, but they run on the same first statement as the reading, each in a transaction
 * scope of its own.
 */
#include "masters/uBumonList.h"

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "masters/MasterListCommon.h"

#include <QRegularExpression>

#include <optional>
#include <stdexcept>

using masters::NoDoubleQuotes;
using masters::Quoted;
using masters::RunSql;

namespace {

TIBDatabase& dataDatabase()
{
    if (!DM)
        throw std::logic_error("the department list needs the data module");
    return DM->IBDatabaseDAT;
}

// White space counts as empty, so the blank code " " is not filled.
bool filled(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

TBumonList::TBumonList()
    : FIBSQL1(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT)),
      FIBSQL2(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT))
{
}

TBumonList::~TBumonList() = default;

// Both statements must move together: read takes its transaction from the first one, and the extra
// fields are read through the second inside the same scope.
void TBumonList::SetTransaction(TIBTransaction* AIBTransaction)
{
    FIBSQL1->SetTransaction(AIBTransaction);
    FIBSQL2->SetTransaction(AIBTransaction);
}

// The options (TopItem, GroupAdd and the like) stay, so the list can be read again with the same
// settings. The emptied FSCODE also counts as "no branch" in BLTypeChosei.
void TBumonList::Clear()
{
    FBumonListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FSCODE.clear();
}

void TBumonList::SetRemoveGenka(bool value)
{
    // The data type is looked at when the option is set, not when the list is read, so AccInf must
    // be filled before this call.
    FRemoveGenka = AccInf.ZaimuDataType == nvztBasic ? false : value;
}

void TBumonList::Execute(const QString& ASCODE)
{
    read(ASCODE, false);
}

void TBumonList::Execute2(const QString& ASCODE)
{
    read(ASCODE, true);
}

void TBumonList::read(const QString& ASCODE, bool ofBranch)
{
    Clear();
    FSCODE = ASCODE;
    TIBTransaction* tr = FIBSQL1->Transaction();
    // Taken before own is made, since afterwards the transaction may be active because of this
    // call. The handler uses it to decide whether to show the error here or leave that to the
    // caller who had the transaction open.
    const bool started = tr && !tr->Active();
    // Declared outside the try block so that it still exists in the handler, where the statements
    // are closed before it is finished. It stays empty when the statement has no transaction.
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        // With Zentai the branch is not asked and the list is filled. Otherwise the value starts
        // at 0, so a branch without a row in SISETUMST leaves the list empty, without even the top
        // item.
        int32_t bumex = 1;
        if (!Zentai) {
            bumex = 0;
            RunSql(*FIBSQL1, {QStringLiteral("SELECT BUMEX FROM SISETUMST"), QStringLiteral("WHERE SCODE=:SCODE")},
                   {{QStringLiteral("SCODE"), ASCODE}});
            for (; !FIBSQL1->Eof(); FIBSQL1->Next())
                bumex = FIBSQL1->FieldByName(QStringLiteral("BUMEX")).AsInteger();
            FIBSQL1->Close();
        }
        if (bumex != 0) {
            if (!TopItem.isEmpty()) {
                TBumonListRec top;
                top.NAME = TopItem;
                // The top row counts as a department row with an empty code; GetListIndex finds it
                // by a blank code and type 1.
                top.BType = 1;
                FBumonListRec.push_back(top);
                // A filter-combo item has three quoted fields parted by tabs, and the top item
                // fills the first one. Group A1 gives "(A1)", "A1", "name" and department 10 gives
                // "10", "", "name"; the plain forms are (A1):name and 10:name.
                FItemString << (FUseFilterCombo ? Quoted(TopItem) + QStringLiteral("\t\"\"\t\"\"") : TopItem);
            }
            if (GroupAdd) {
                // For a branch, a group is listed when at least one of its departments belongs to
                // that branch. DISTINCT is needed because a group with three such departments
                // would otherwise come out three times.
                if (ofBranch)
                    RunSql(*FIBSQL1,
                           {QStringLiteral("SELECT DISTINCT GM.GCODE,GM.GNAME FROM GROUPMST GM"),
                            QStringLiteral("INNER JOIN GROUPLIST GL ON (GL.GCODE=GM.GCODE)"),
                            QStringLiteral("INNER JOIN SISETUBUM SB ON (SB.BCODE=GL.BCODE)"), QStringLiteral("WHERE SB.SCODE=:SCODE"),
                            QStringLiteral("ORDER BY GM.GCODE")},
                           {{QStringLiteral("SCODE"), ASCODE}});
                else
                    RunSql(*FIBSQL1, {QStringLiteral("SELECT GCODE,GNAME FROM GROUPMST"), QStringLiteral("WHERE GCODE NOT LIKE '^%'"),
                                      QStringLiteral("ORDER BY GCODE")});
                for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
                    TBumonListRec r;
                    r.CODE = FIBSQL1->FieldByName(QStringLiteral("GCODE")).AsString();
                    r.NAME = FIBSQL1->FieldByName(QStringLiteral("GNAME")).AsString();
                    r.BType = 0;
                    FItemString << (FUseFilterCombo ? Quoted(QLatin1Char('(') + r.CODE + QLatin1Char(')')) + QLatin1Char('\t') +
                                                          Quoted(r.CODE) + QLatin1Char('\t') + Quoted(NoDoubleQuotes(r.NAME))
                                                    : QLatin1Char('(') + r.CODE + QStringLiteral("):") + r.NAME);
                    FBumonListRec.push_back(std::move(r));
                }
                FIBSQL1->Close();
            }
            // Codes left out, each a bound parameter.
            QStringList excluded{QStringLiteral(" ")};
            // The blank code is in the list from the start, so NOT IN has at least one entry and
            // stays valid SQL when neither option is set. With both options there are 1 + 1 + 20 =
            // 22 codes.
            if (RemoveCommon)
                excluded << QStringLiteral("00");
            if (FRemoveGenka)
                for (int n = 80; n <= 99; ++n)
                    excluded << QString::number(n);
            platform::SqlValues params;
            QStringList marks;
            // Placeholder and value are added in the same pass, so they cannot get out of step:
            // two codes give ":EX0,:EX1" with EX0 and EX1 bound. Values from here go in as
            // parameters, not as SQL text.
            for (int i = 0; i < excluded.size(); ++i) {
                const QString name = QStringLiteral("EX%1").arg(i);
                marks << QLatin1Char(':') + name;
                params.emplace_back(name, excluded[i]);
            }
            const QString inList = marks.join(QLatin1Char(','));
            if (ofBranch) {
                params.emplace_back(QStringLiteral("SCODE"), ASCODE);
                RunSql(*FIBSQL1,
                       {QStringLiteral("SELECT S.BCODE,B.BNAME FROM SISETUBUM S"), QStringLiteral("INNER JOIN BUMONMST B ON (B.BCODE=S.BCODE)"),
                        QStringLiteral("WHERE (S.SCODE=:SCODE)"), QStringLiteral("AND   (B.BCODE NOT IN(%1))").arg(inList),
                        QStringLiteral("ORDER BY S.BCODE")},
                       params);
            } else {
                RunSql(*FIBSQL1,
                       {QStringLiteral("SELECT BCODE,BNAME FROM BUMONMST"), QStringLiteral("WHERE BCODE NOT IN(%1)").arg(inList),
                        QStringLiteral("ORDER BY BCODE")},
                       params);
            }
            for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
                TBumonListRec r;
                r.CODE = FIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString();
                r.NAME = FIBSQL1->FieldByName(QStringLiteral("BNAME")).AsString();
                r.BType = 1;
                FItemString << (FUseFilterCombo ? Quoted(r.CODE) + QStringLiteral("\t\"\"\t") + Quoted(NoDoubleQuotes(r.NAME))
                                                : r.CODE + QLatin1Char(':') + r.NAME);
                FBumonListRec.push_back(std::move(r));
            }
            FIBSQL1->Close();
            // The whole master is read once and matched by code, instead of one query for each
            // row. The top row has no code and keeps an empty text.
            if (ExFieldSansyoFlg) {
                const auto ex = masters::ReadExFields(
                    *FIBSQL2, {QStringLiteral("SELECT BCODE,XSTR FROM BUMONMST"), QStringLiteral("ORDER BY BCODE")}, QStringLiteral("BCODE"));
                for (TBumonListRec& r : FBumonListRec) {
                    if (!r.CODE.isEmpty())
                        r.ExField = ex.value(r.CODE);
                }
            }
        }
        // Set once both lists are complete; until then the count is 0 from Clear and row refuses
        // any index.
        FItemCount = static_cast<int32_t>(FItemString.size());
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        // The count goes back to 0 so that the Item accessors do not show a half-read list. The
        // cursors are closed before the transaction scope is finished.
        FItemCount = 0;
        FIBSQL1->Close();
        FIBSQL2->Close();
        if (own)
            own->Finish();
        if (started) {
            masters::ReportListError(e, QStringLiteral("TBumonList.Execute"), QStringLiteral("部門リストの取得に失敗しました。"));
        }
        throw;
    }
}

// The pointer goes into the vector and is valid until the next Clear or Execute. For an index
// outside the list it is null, which the accessors turn into an empty text, or -1 for the type.
const TBumonListRec* TBumonList::row(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount || AIndex >= static_cast<int>(FBumonListRec.size()))
        return nullptr;
    return &FBumonListRec[static_cast<size_t>(AIndex)];
}

QString TBumonList::Item(int AIndex) const { return row(AIndex) ? FItemString[AIndex] : QString(); }
QString TBumonList::ItemCode(int AIndex) const { const auto* r = row(AIndex); return r ? r->CODE : QString(); }
QString TBumonList::ItemName(int AIndex) const { const auto* r = row(AIndex); return r ? r->NAME : QString(); }
QString TBumonList::ItemExField(int AIndex) const { const auto* r = row(AIndex); return r ? r->ExField : QString(); }
QString TBumonList::ItemKensakuKey(int AIndex) const { const auto* r = row(AIndex); return r ? r->KensakuKey : QString(); }
int32_t TBumonList::ItemType(int AIndex) const { const auto* r = row(AIndex); return r ? r->BType : -1; }

// The type is part of the search because a group and a department may have the same code. The
// given code is trimmed, so " " matches the empty code of the top row and gives index 0 when there
// is one. Answers -1 when nothing fits.
int TBumonList::GetListIndex(const QString& ABCODE, int32_t ABumonType) const
{
    const QString code = ABCODE.trimmed();
    for (int i = 0; i < static_cast<int>(FBumonListRec.size()); ++i) {
        const TBumonListRec& r = FBumonListRec[static_cast<size_t>(i)];
        if (r.CODE == code && r.BType == ABumonType)
            return i;
    }
    return -1;
}

// Any value other than 0 (group) counts as a department: 5 becomes 1.
int32_t TBumonList::BumonTypeChosei(int32_t ABumonType)
{
    return ABumonType == 0 || ABumonType == 1 ? ABumonType : 1;
}

// Turns the given level into the one that the branch and department choice stands for. Without
// branch management, department 10 gives 3 and a group gives 4. With SITEN_KANRI 1 and no branch
// in either ASCODE or the loaded list, the same choices give 0 and 6. A blank ABCODE leaves the
// level as it was.
int32_t TBumonList::BLTypeChosei(int32_t ABLType, const QString& ASCODE, const QString& ABCODE, int32_t ABumonType) const
{
    const int32_t t = BumonTypeChosei(ABumonType);
    // Tested first, so for this data type level 1 stands whatever department was passed.
    if (AccInf.DATATYPE == 3 && ABLType == 1)
        return 1;
    // This branch looks at the ASCODE argument, the next one at FSCODE, the branch of the last
    // reading. When ASCODE is blank but the list was read for a branch, neither applies and
    // ABLType comes back unchanged.
    if (AccInf.SITEN_KANRI == 0 || (AccInf.SITEN_KANRI == 1 && filled(ASCODE))) {
        if (t == 0 && filled(ABCODE))
            return 4;
        if (t == 1 && filled(ABCODE))
            return 3;
    } else if (AccInf.SITEN_KANRI == 1 && !filled(FSCODE)) {
        if (t == 0 && filled(ABCODE))
            return 6;
        if (t == 1 && filled(ABCODE))
            return 0;
    }
    return ABLType;
}

// Without department management no level qualifies. Level 1 qualifies only when the data is not of
// the basic type.
bool TBumonList::IsBumonListSakusei(int32_t ABLType)
{
    if (AccInf.BUMON_KANRI == 0)
        return false;
    if (AccInf.ZaimuDataType == nvztBasic)
        return ABLType == 0 || ABLType == 2;
    return ABLType == 0 || ABLType == 1 || ABLType == 2;
}

// Changes the master table only; a row already loaded keeps its old ExField until the next
// Execute.
void TBumonList::UpdateExField(const QString& ABCODE, const QString& AExField)
{
    platform::OwnTransaction own(*FIBSQL1->Transaction());
    RunSql(*FIBSQL1, {QStringLiteral("UPDATE BUMONMST SET XSTR=:XSTR"), QStringLiteral("WHERE BCODE=:BCODE")},
           {{QStringLiteral("XSTR"), AExField}, {QStringLiteral("BCODE"), ABCODE}});
    FIBSQL1->Close();
    own.Commit();
}

// Opens no transaction and commits nothing itself: the caller must hold the scope, so that both
// deletions stand or fall with the rest of its work.
void TBumonList::deleteGroup(const QString& AGCODE)
{
    // The members go with the group: none is left to a later group of the
    // same code.
    RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM GROUPLIST"), QStringLiteral("WHERE GCODE=:GCODE")}, {{QStringLiteral("GCODE"), AGCODE}});
    FIBSQL1->Close();
    RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM GROUPMST"), QStringLiteral("WHERE GCODE=:GCODE")}, {{QStringLiteral("GCODE"), AGCODE}});
    FIBSQL1->Close();
}

bool TBumonList::InsertTempBumonGroup(const QString& AGCODE, const QString& ABumonList)
{
    try {
        platform::OwnTransaction own(*FIBSQL1->Transaction());
        // Clearing the code first lets the call be repeated for the same group without old members
        // staying in it.
        deleteGroup(AGCODE);
        RunSql(*FIBSQL1, {QStringLiteral("INSERT INTO GROUPMST(GCODE,GNAME)"), QStringLiteral("VALUES(:GCODE,:GNAME)")},
               {{QStringLiteral("GCODE"), AGCODE}, {QStringLiteral("GNAME"), QStringLiteral("部門比較ワーク")}});
        FIBSQL1->Close();
        // CR LF, CR and LF each end a line, so text from GetBumonKosei can be passed back in:
        // "10\r20\r" splits into "10", "20" and an empty piece, which is skipped.
        for (const QString& line : ABumonList.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            if (line.trimmed().isEmpty())
                continue;
            RunSql(*FIBSQL1, {QStringLiteral("INSERT INTO GROUPLIST(GCODE,BCODE)"), QStringLiteral("VALUES(:GCODE,:BCODE)")},
                   {{QStringLiteral("GCODE"), AGCODE}, {QStringLiteral("BCODE"), line}});
            FIBSQL1->Close();
        }
        own.Commit();
        // Reached only after the commit went through, so True means that the group is stored.
        return true;
    } catch (const std::exception&) {
        FIBSQL1->Close();
        return false;
    }
}

// A group that does not exist also gives True, since a DELETE that matches no row is not an error.
bool TBumonList::DeleteTempBumonGroup(const QString& AGCODE)
{
    try {
        platform::OwnTransaction own(*FIBSQL1->Transaction());
        deleteGroup(AGCODE);
        own.Commit();
        return true;
    } catch (const std::exception&) {
        FIBSQL1->Close();
        return false;
    }
}

// Errors are not raised, so an empty answer can mean a group without members or a failed query.
// The query sets no order, so callers should not count on one.
QString TBumonList::GetBumonKosei(const QString& AGCODE)
{
    QString result;
    try {
        platform::OwnTransaction own(*FIBSQL1->Transaction());
        RunSql(*FIBSQL1, {QStringLiteral("SELECT BCODE FROM GROUPLIST"), QStringLiteral("WHERE GCODE=:GCODE")}, {{QStringLiteral("GCODE"), AGCODE}});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next())
            result += FIBSQL1->FieldByName(QStringLiteral("BCODE")).AsString() + QLatin1Char('\r');
        FIBSQL1->Close();
        own.Commit();
    } catch (const std::exception&) {
        FIBSQL1->Close();
    }
    return result;
}
