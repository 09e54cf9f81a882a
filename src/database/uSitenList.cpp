/*
 * Loads the entries a user may choose from (the whole entity, groups or business kinds, branches,
 * and branches with BUMEX=1) and answers look-ups on them. Execute picks ExecuteBasic or
 * ExecuteTolvane by the data type; both clear the list, settle the operator code, run the queries
 * for the levels in FReadType and set FItemCount at the end. Each entry is a record plus a display
 * string, kept at the same index in two lists. The look-ups trust FItemCount, so after a failed
 * load the list appears empty. An operator code of -1 means no restriction by OPLICENSE.
 */
#include "database/uSitenList.h"

#include "common/uAccDbError.h"
#include "database/DataModule.h"
#include "platform/db/IBError.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

const QString FailMessage = QStringLiteral("支店リストの取得に失敗しました。");
// Returned by ItemColor when an entry has no colour of its own, that is, when its Color is 0.
constexpr TColor DefaultColor = 0xFFAF80;

// Names of the whole entity by data kind (1 corporation, 2 individual,
// 3 medical corporation) when the data set manages branches.
QString zentaiName(int32_t dataType)
{
    // Other values throw. The loaders call this inside their try block, so the throw ends as a
    // failed load.
    switch (dataType) {
    case 1: return QStringLiteral("法人全体");
    case 2: return QStringLiteral("総体");
    case 3: return QStringLiteral("法人全体");
    default: throw std::out_of_range("data kind outside 1..3: " + std::to_string(dataType));
    }
}

// Business-kind rows of medical data: kind value and name.
struct TKind {
    int32_t Kind;
    const char* Name;
};
// The order here is the order of the entries in the list; addKinds uses the same index for its
// counters.
constexpr TKind Kinds[] = {{8, "病院・診療所"}, {4, "老人保健施設"}, {2, "指定訪問看護"}, {1, "その他の事業"}};

QString q(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Swaps double quotes for single ones, because q() adds quotes without escaping: 5" becomes 5' and
// cannot end the quoted field early.
QString noQuotes(QString text)
{
    return text.replace(QLatin1Char('"'), QLatin1Char('\''));
}

TIBDatabase& dataDatabase()
{
    if (!DM)
        throw std::logic_error("the branch list needs the data module");
    return DM->IBDatabaseDAT;
}

} // namespace

TSitenList::TSitenList()
    : FIBSQL1(std::make_unique<TIBSQL>(&dataDatabase(), &DM->IBTransactionDAT))
{
}

TSitenList::~TSitenList() = default;

void TSitenList::SetTransaction(TIBTransaction* AIBTransaction)
{
    // The loaders ask FIBSQL1 for its transaction at the start, so a change made here counts from
    // the next Execute.
    FIBSQL1->SetTransaction(AIBTransaction);
}

void TSitenList::Clear()
{
    FSitenListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    // The operator code is reset too, which is why the loaders save it before calling Clear.
    FOPCODE = 0;
}

void TSitenList::Execute(int32_t AOPCODE)
{
    if (AccInf.ZaimuDataType == nvztBasic) {
        FUseEntryGroup = true;
        FOPCODE = AOPCODE;
        ExecuteBasic();
    } else {
        FOPCODE = AOPCODE;
        // FUseEntryGroup keeps its earlier value on this path, so the setting of a previous call
        // still decides whether addGroups runs.
        ExecuteTolvane();
    }
}

void TSitenList::Execute(int32_t AOPCODE, bool AUseEntryGroup)
{
    FOPCODE = AOPCODE;
    if (AccInf.ZaimuDataType == nvztBasic) {
        // AUseEntryGroup is ignored here: ExecuteBasic adds the groups without looking at the
        // flag.
        ExecuteBasic();
    } else {
        FUseEntryGroup = AUseEntryGroup;
        ExecuteTolvane();
    }
}

QString TSitenList::wholeName() const
{
    // With branch management the entity gets a generic name by its data kind; without it, its own
    // name from SHOUGOU is shown.
    return AccInf.SITEN_KANRI != 0 ? zentaiName(AccInf.DATATYPE) : AccInf.SHOUGOU;
}

void TSitenList::add(const TSitenListRec& rec, const QString& item)
{
    // Both lists must grow together, since Item() uses the index checked against the records to
    // read the string.
    FSitenListRec.push_back(rec);
    FItemString.append(item);
}

void TSitenList::run(const QStringList& lines)
{
    // Closes the previous query, sets the new text and leaves the result open on its first row;
    // the caller reads it and closes it.
    FIBSQL1->Close();
    FIBSQL1->SQL.SetText(lines.join(QLatin1Char('\n')));
    const QString text = FIBSQL1->SQL.Text();
    // Parameters are bound only if the text names them: the callers leave out :OPCODE for operator
    // -1 and :TL_JIGYOU when SelectJigyoKbn is not above 0.
    if (text.contains(QLatin1String(":OPCODE")))
        FIBSQL1->ParamByName(QStringLiteral("OPCODE")).SetAsInteger(FOPCODE);
    if (text.contains(QLatin1String(":TL_JIGYOU")))
        FIBSQL1->ParamByName(QStringLiteral("TL_JIGYOU")).SetAsInteger(SelectJigyoKbn);
    FIBSQL1->ExecQuery();
}

void TSitenList::addWhole(const QString& name, int32_t jigyo, int32_t bumonKanri, bool runS1, bool iryo)
{
    TSitenListRec rec;
    // A single space, not an empty string, is the code of a whole entry; look-ups by code must
    // pass exactly that.
    rec.CODE = QStringLiteral(" ");
    rec.NAME = name;
    rec.BLType = 0;
    rec.JigyoType = jigyo;
    rec.BumonKanri = bumonKanri;
    if (runS1) {
        // The row with the empty SCODE holds the extra values of the entity itself. If it does not
        // exist, RendoCode and KikanCode stay empty.
        run({QStringLiteral("SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S"), QStringLiteral("WHERE (S.SCODE='')"),
             QStringLiteral("ORDER BY S.SCODE")});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            const QString xstr = FIBSQL1->FieldByName(QStringLiteral("XSTR")).AsString();
            rec.RendoCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("RENDOCODE")).toString();
            if (iryo)
                rec.KikanCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("KIKANCODE")).toString();
        }
        FIBSQL1->Close();
    }
    // The filter combo takes three quoted fields separated by tabs; a whole entry fills only the
    // first.
    add(rec, FUseFilterCombo ? q(name) + QStringLiteral("\t\"\"\t\"\"") : name);
}

QString TSitenList::branchItem(const QString& code, const QString& name) const
{
    // For code 01 and name Main the filter combo gets "01", "" and "Main" separated by tabs, and a
    // plain list gets 01:Main.
    if (FUseFilterCombo)
        return q(code) + QStringLiteral("\t\"\"\t") + q(noQuotes(name));
    return code + QLatin1Char(':') + name;
}

void TSitenList::readWhole(bool iryo)
{
    const int32_t jigyo = iryo ? 0 : 1;
    // Nothing needs checking for an unrestricted operator or for an entity without branches, so
    // the entry is added at once.
    if (FOPCODE == -1 || AccInf.SITEN_KANRI == 0) {
        addWhole(wholeName(), jigyo, 0, true, iryo);
        return;
    }
    // MIN gives 1 only if the operator is licensed for each branch. With three branches and two
    // licences it is MIN(1,1,0)=0 and the whole entity is not offered. With no branches MIN is
    // NULL, the comparison is not true and PERMIT is again 0.
    run({QStringLiteral("SELECT"),
         QStringLiteral("CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1"),
         QStringLiteral("ELSE 0"), QStringLiteral("END)=1 THEN 1"), QStringLiteral("ELSE 0 END AS PERMIT"),
         QStringLiteral("FROM SISETUMST S"), QStringLiteral("WHERE S.SCODE <> ''")});
    const bool permit = !FIBSQL1->Eof() && FIBSQL1->FieldByName(QStringLiteral("PERMIT")).AsInteger() == 1;
    FIBSQL1->Close();
    if (permit)
        addWhole(wholeName(), jigyo, 0, false, iryo);
}

void TSitenList::addGroups(int32_t blType, int32_t jigyo)
{
    QStringList lines;
    // Operator -1 gets a constant PERMIT of 1, so the loop below needs no separate case.
    if (FOPCODE == -1) {
        lines << QStringLiteral("SELECT G.GCODE,G.GNAME, 1 AS PERMIT");
    } else {
        lines << QStringLiteral("SELECT G.GCODE,G.GNAME,")
              << QStringLiteral("CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1")
              << QStringLiteral("ELSE 0") << QStringLiteral("END)=1 THEN 1") << QStringLiteral("ELSE 0")
              << QStringLiteral("END AS PERMIT");
    }
    // The inner join starts from the membership list, so a group without member branches does not
    // appear.
    lines << QStringLiteral("FROM SISETUGROUPLIST S") << QStringLiteral("INNER JOIN SISETUGROUP G ON (S.GCODE=G.GCODE)")
          << QStringLiteral("WHERE S.SCODE <> ''") << QStringLiteral("GROUP BY G.GCODE,G.GNAME")
          << QStringLiteral("ORDER BY G.GCODE");
    run(lines);
    for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
        if (FIBSQL1->FieldByName(QStringLiteral("PERMIT")).AsInteger() != 1)
            continue;
        TSitenListRec rec;
        rec.CODE = FIBSQL1->FieldByName(QStringLiteral("GCODE")).AsString();
        rec.NAME = FIBSQL1->FieldByName(QStringLiteral("GNAME")).AsString();
        rec.BLType = blType;
        rec.JigyoType = jigyo;
        const QString item = FUseFilterCombo
            ? q(QLatin1Char('(') + rec.CODE + QLatin1Char(')')) + QLatin1Char('\t') + q(rec.CODE) + QLatin1Char('\t') + q(noQuotes(rec.NAME))
            : QLatin1Char('(') + rec.CODE + QStringLiteral("):") + rec.NAME;
        add(rec, item);
    }
    FIBSQL1->Close();
}

// Adds the branches the operator may use, as level 2, or with bumon only those with BUMEX=1, as
// level 3. If both levels are requested, such a branch is in the list twice, told apart by BLType.
void TSitenList::addBranches(bool bumon, bool iryo)
{
    const bool all = FOPCODE == -1;
    QStringList lines;
    // The column list varies with bumon and iryo, and the reads in the loop follow the same
    // conditions; a column added to one must be added to the other.
    QString select = bumon ? QStringLiteral("SELECT S.SCODE,S.SNAME,S.XSTR FROM SISETUMST S")
                           : QStringLiteral("SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S");
    if (iryo)
        select = bumon ? QStringLiteral("SELECT S.SCODE,S.SNAME,S.TL_JIGYOU,S.XSTR FROM SISETUMST S")
                       : QStringLiteral("SELECT S.SCODE,S.SNAME,S.TL_JIGYOU,S.BUMEX,S.XSTR FROM SISETUMST S");
    lines << select;
    const QString cond = bumon ? QStringLiteral("(S.SCODE<>'') AND (S.BUMEX=1)") : QStringLiteral("(S.SCODE<>'')");
    if (all) {
        lines << QStringLiteral("WHERE ") + cond;
    } else {
        // The join yields one row per matching licence, so a branch without one for this operator
        // drops out.
        lines << QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)")
              << QStringLiteral("WHERE ") + cond + QStringLiteral(" AND (O.OPCODE=:OPCODE)");
    }
    if (iryo && SelectJigyoKbn > 0)
        lines << QStringLiteral("AND (S.TL_JIGYOU=:TL_JIGYOU)");
    lines << QStringLiteral("ORDER BY S.SCODE");
    run(lines);
    for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
        const QString scode = FIBSQL1->FieldByName(QStringLiteral("SCODE")).AsString();
        // A blank code would look like the single space used for whole entries.
        if (scode.trimmed().isEmpty())
            continue;
        // Code 00 is listed in medical data only if UseHonbu is set; addKinds leaves it out of its
        // counts in any case.
        if (iryo && !UseHonbu && scode == QLatin1String("00"))
            continue;
        TSitenListRec rec;
        rec.CODE = scode;
        rec.NAME = FIBSQL1->FieldByName(QStringLiteral("SNAME")).AsString();
        rec.BLType = bumon ? 3 : 2;
        rec.JigyoType = iryo ? FIBSQL1->FieldByName(QStringLiteral("TL_JIGYOU")).AsInteger() : 1;
        // The bumon query does not select BUMEX, but its condition already guarantees the value 1.
        rec.BumonKanri = bumon ? 1 : FIBSQL1->FieldByName(QStringLiteral("BUMEX")).AsInteger();
        const QString xstr = FIBSQL1->FieldByName(QStringLiteral("XSTR")).AsString();
        // A missing or non-numeric COLOR becomes 0, which ItemColor replaces with the default.
        rec.Color = TDM::GetSitenExInfoValue(xstr, QStringLiteral("COLOR")).toInt();
        rec.RendoCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("RENDOCODE")).toString();
        if (iryo)
            rec.KikanCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("KIKANCODE")).toString();
        add(rec, branchItem(rec.CODE, rec.NAME));
    }
    FIBSQL1->Close();
}

// Offers a business kind only if the operator may use all its branches. It counts the branches per
// kind twice, in total and with the operator's licences, and compares the two: 5 of kind 8 with 5
// licences gives an entry, 5 with 4 gives none.
void TSitenList::addKinds()
{
    auto count = [this](bool restricted) {
        QStringList lines{QStringLiteral("SELECT S.TL_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S")};
        if (restricted)
            lines << QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)")
                  << QStringLiteral("WHERE (S.SCODE NOT IN ('','00')) AND (O.OPCODE=:OPCODE)");
        else
            lines << QStringLiteral("WHERE (S.SCODE NOT IN ('','00'))");
        if (SelectJigyoKbn > 0)
            lines << QStringLiteral("AND (S.TL_JIGYOU=:TL_JIGYOU)");
        lines << QStringLiteral("GROUP BY S.TL_JIGYOU") << QStringLiteral("ORDER BY S.TL_JIGYOU DESC");
        run(lines);
        // Starts at zero, so a kind without rows stays 0 and is skipped later; a kind in the data
        // that is not in Kinds is ignored.
        std::array<int, 4> n{};
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            const int kind = FIBSQL1->FieldByName(QStringLiteral("TL_JIGYOU")).AsInteger();
            for (size_t i = 0; i < 4; ++i) {
                if (Kinds[i].Kind == kind)
                    n[i] = FIBSQL1->FieldByName(QStringLiteral("RECCNT")).AsInteger();
            }
        }
        FIBSQL1->Close();
        return n;
    };
    const std::array<int, 4> all = count(false);
    // Without a restriction the totals serve for both sides and the second query is saved.
    const std::array<int, 4> op = FOPCODE == -1 ? all : count(true);
    for (size_t i = 0; i < 4; ++i) {
        if (all[i] <= 0 || all[i] != op[i])
            continue;
        TSitenListRec rec;
        // The kinds share this code with the whole entity, so they are told apart by BLType 1 and
        // JigyoType; GetListIndex_Jigyokbn finds them.
        rec.CODE = QStringLiteral(" ");
        rec.NAME = QString::fromUtf8(Kinds[i].Name);
        rec.BLType = 1;
        rec.JigyoType = Kinds[i].Kind;
        add(rec, FUseFilterCombo ? q(rec.NAME) + QStringLiteral("\t\"\"\t\"\"") : rec.NAME);
    }
}

void TSitenList::ExecuteBasic()
{
    // Saved because Clear sets FOPCODE to 0.
    const int32_t requested = FOPCODE;
    Clear();
    // From here on FOPCODE is the effective code that run() binds and the query builders test
    // against -1.
    FOPCODE = DM->IsDataAccessSeigenNasi() ? -1 : requested;
    TIBTransaction* tr = FIBSQL1->Transaction();
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        if (FReadType.contains(nvslHoujin))
            readWhole(false);
        if (FReadType.contains(nvslGroup) && AccInf.SITEN_KANRI == 1)
            addGroups(1, 1);
        if (FReadType.contains(nvslSiten)) {
            // Without branch management the entity stands in for its only branch, but not if
            // readWhole has already added it above.
            if (AccInf.SITEN_KANRI == 0 && !FReadType.contains(nvslHoujin))
                addWhole(wholeName(), 1, AccInf.BUMON_KANRI, true, false);
            else if (AccInf.SITEN_KANRI == 1)
                addBranches(false, false);
        }
        if (FReadType.contains(nvslBumon)) {
            // As for the branches: the entity stands in for them unless it is already listed.
            if (AccInf.SITEN_KANRI == 0 && !FReadType.contains(nvslHoujin))
                addWhole(wholeName(), 1, 0, false, false);
            else if (AccInf.SITEN_KANRI == 1)
                addBranches(true, false);
        }
        // Set only after the last query; until then the look-ups see no entries.
        FItemCount = static_cast<int32_t>(FItemString.size());
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        // Hides entries added before the failure. The records themselves stay until the next
        // Clear, so readers must go by FItemCount and not by the size of the lists.
        FItemCount = 0;
        FIBSQL1->Close();
        if (own)
            own->Finish();
        // Database errors go to the reporter that takes an EIBError, others to the general one; in
        // both cases the caller gets the exception as well.
        if (const auto* ib = dynamic_cast<const EIBError*>(&e))
            pcErrFbAccess(*ib, QStringLiteral("TSitenList.Execute"), FailMessage, true);
        else
            pcMessageDlgError(FailMessage, e);
        throw;
    }
}

void TSitenList::ExecuteTolvane()
{
    const int32_t requested = FOPCODE;
    Clear();
    FOPCODE = DM->IsDataAccessSeigenNasi() ? -1 : requested;
    TIBTransaction* tr = FIBSQL1->Transaction();
    // Must be read before OwnTransaction is created below, as it records whether the transaction
    // was idle when the load began.
    const bool started = tr && !tr->Active();
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        if (FReadType.contains(nvslHoujin))
            readWhole(true);
        if (FReadType.contains(nvslGroup) && AccInf.SITEN_KANRI == 1) {
            addKinds();
            // Level 5 rather than the 1 of ExecuteBasic, because addKinds already uses level 1
            // here.
            if (FUseEntryGroup)
                addGroups(5, 0);
        }
        if (FReadType.contains(nvslSiten)) {
            if (AccInf.SITEN_KANRI == 0 && !FReadType.contains(nvslHoujin))
                addWhole(wholeName(), 0, 0, true, true);
            else if (AccInf.SITEN_KANRI == 1)
                addBranches(false, true);
        }
        if (FReadType.contains(nvslBumon)) {
            if (AccInf.SITEN_KANRI == 0 && !FReadType.contains(nvslHoujin))
                addWhole(wholeName(), 0, 0, false, true);
            else if (AccInf.SITEN_KANRI == 1)
                addBranches(true, true);
        }
        FItemCount = static_cast<int32_t>(FItemString.size());
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        FItemCount = 0;
        FIBSQL1->Close();
        if (own)
            own->Finish();
        // The message is shown only if the transaction was idle at the start. If it was already
        // active, or there is none, the caller just gets the rethrown exception.
        if (started) {
            if (const auto* ib = dynamic_cast<const EIBError*>(&e))
                pcErrFbAccess(*ib, QStringLiteral("TSitenList.Execute"), FailMessage, true);
            else
                pcMessageDlgError(FailMessage, e);
        }
        throw;
    }
}

// ---------------------------------------------------------------------------
// Items and look-ups
// ---------------------------------------------------------------------------

const TSitenListRec* TSitenList::row(int AIndex) const
{
    // Common range check of the Item functions; outside it they return an empty string, -1 or the
    // default colour. The pointer is valid only until the next load or Clear.
    if (AIndex < 0 || AIndex >= FItemCount || AIndex >= static_cast<int>(FSitenListRec.size()))
        return nullptr;
    return &FSitenListRec[static_cast<size_t>(AIndex)];
}

QString TSitenList::Item(int AIndex) const
{
    return row(AIndex) ? FItemString[AIndex] : QString();
}
QString TSitenList::ItemCode(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->CODE : QString();
}
QString TSitenList::ItemName(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->NAME : QString();
}
int32_t TSitenList::ItemBLType(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->BLType : -1;
}
int32_t TSitenList::ItemJigyoType(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->JigyoType : -1;
}
int32_t TSitenList::ItemBumonKanri(int AIndex) const
{
    const auto* r = row(AIndex);
    if (!r)
        return -1;
    // Without branch management the entity's own setting decides, reduced to 1: with BUMON_KANRI=2
    // the result is 1, even though readWhole stored 0 in the entry.
    return AccInf.SITEN_KANRI == 0 && AccInf.BUMON_KANRI > 0 ? 1 : r->BumonKanri;
}
QString TSitenList::ItemExField(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->ExField : QString();
}
QString TSitenList::ItemKensakuKey(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->KensakuKey : QString();
}
TColor TSitenList::ItemColor(int AIndex) const
{
    const auto* r = row(AIndex);
    return r && r->Color != 0 ? r->Color : DefaultColor;
}
QString TSitenList::ItemRendoCode(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->RendoCode : QString();
}
QString TSitenList::ItemKikanCode(int AIndex) const
{
    const auto* r = row(AIndex);
    return r ? r->KikanCode : QString();
}

int TSitenList::GetListIndex(const QString& ASCODE, int32_t ABLType) const
{
    // The requested level is overridden in two cases: without branch management the entries are
    // whole ones at level 0, and a list read with nvslBumon alone holds its branches at level 3. A
    // caller asking for level 2 thus still finds its branch there.
    int32_t level = ABLType;
    if (AccInf.SITEN_KANRI == 0)
        level = 0;
    else if (FReadType == TNvSitenListSet{nvslBumon})
        level = 3;
    for (int i = 0; i < FItemCount; ++i) {
        if (FSitenListRec[i].CODE == ASCODE && FSitenListRec[i].BLType == level)
            return i;
    }
    return -1;
}

int TSitenList::GetListIndex2(const QString& ASCODE) const
{
    // Ignores the level and returns the first match, so load order decides: for a branch listed at
    // levels 2 and 3 it is the level 2 entry, and a group with the same code comes before both.
    for (int i = 0; i < FItemCount; ++i) {
        if (FSitenListRec[i].CODE == ASCODE)
            return i;
    }
    return -1;
}

QString TSitenList::GetSitenName(const QString& ASCODE, int32_t ABLType) const
{
    const int i = GetListIndex(ASCODE, ABLType);
    return i < 0 ? QString() : FSitenListRec[i].NAME;
}

int32_t TSitenList::GetBumonKanri(const QString& ASCODE, int32_t ABLType) const
{
    const int i = GetListIndex(ASCODE, ABLType);
    // An unknown code gives 0, unlike ItemBumonKanri, which returns -1 for a bad index.
    return i < 0 ? 0 : FSitenListRec[i].BumonKanri;
}

int TSitenList::GetListIndex_Jigyokbn(int32_t AJigyoKbn, int32_t ABLType) const
{
    // Takes the level as given, without the overrides of GetListIndex; kind 8 with level 1 finds
    // the entry addKinds made for it.
    for (int i = 0; i < FItemCount; ++i) {
        if (FSitenListRec[i].JigyoType == AJigyoKbn && FSitenListRec[i].BLType == ABLType)
            return i;
    }
    return -1;
}

QString TSitenList::GetRendoCode(const QString& ASCODE) const
{
    // Without branch management the first entry answers for whatever code is passed.
    if (AccInf.SITEN_KANRI == 0)
        return FItemCount > 0 ? FSitenListRec[0].RendoCode : QString();
    for (int i = 0; i < FItemCount; ++i) {
        // Only level 2 entries count, so a group with the same code is passed over, and a list
        // read without nvslSiten gives an empty result.
        if (FSitenListRec[i].CODE == ASCODE && FSitenListRec[i].BLType == 2)
            return FSitenListRec[i].RendoCode;
    }
    return QString();
}

QString TSitenList::GetKikanCode(const QString& ASCODE) const
{
    // Works like GetRendoCode. KikanCode is filled only by ExecuteTolvane, so after ExecuteBasic
    // the result is empty.
    if (AccInf.SITEN_KANRI == 0)
        return FItemCount > 0 ? FSitenListRec[0].KikanCode : QString();
    for (int i = 0; i < FItemCount; ++i) {
        if (FSitenListRec[i].CODE == ASCODE && FSitenListRec[i].BLType == 2)
            return FSitenListRec[i].KikanCode;
    }
    return QString();
}
