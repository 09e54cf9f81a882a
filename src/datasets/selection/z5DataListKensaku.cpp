/*
 * Stores one set of search conditions per operator and list, and lets the operator edit it in a
 * dialog. The table class reads and writes the KENSAKUJYOKEN row through its own transaction on
 * the system database, while the dialog only moves values between a record and its controls. Its
 * caller fills DataKensakuRec, calls SetPrepar to show it, and after OK finds the new conditions
 * in the same record, still unsaved. Kinds and sort columns are translated between stored values
 * and positions by the free functions, which work in pairs and must be changed together.
 */
#include "datasets/selection/z5DataListKensaku.h"
#include "common/uAccErrDatabase.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/core/uAccClasses.h"
#include "masters/uUserList.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// One offered kind with the pair of stored values it stands for. Iryo marks the rows left out when
// the blind option is on. A row's place in the table decides its combo position, so moving a row
// changes what an index means.
struct TKindRow {
    const char* Text;
    int32_t DataType;
    int32_t CodeType;
    bool Iryo;
};
// The kinds in combo order after "選択なし".
const TKindRow kKinds[] = {
    {"法人", 1, 1, false},          {"個人(一般)", 2, 1, false},  {"個人(不動産)", 2, 2, false},
    {"医療法人", 3, 1, true},       {"個人(クリニック)", 2, 3, true}, {"個人(農業)", 2, 4, false},
};

// Labels and both conversions all build on this filtered sequence, which keeps their indexes in
// step. The pointers lead into the constant table and stay valid.
std::vector<const TKindRow*> offeredKinds(bool blind)
{
    std::vector<const TKindRow*> out;
    for (const TKindRow& k : kKinds)
        if (!blind || !k.Iryo)
            out.push_back(&k);
    return out;
}

const QString kSelectFailed = QStringLiteral("検索条件レコードの参照に失敗しました。");
const QString kUpdateFailed = QStringLiteral("検索条件レコードの更新に失敗しました。");

// Runs one unit of work in the table's transaction: started here when it is
// not active, committed here when started here, rolled back and reported on
// failure. A failure inside the caller's transaction goes on to the caller.
// A start that fails here (a server lost) is reported the same way.
template <class F>
bool runGuarded(TIBTransaction& tr, const QString& tag, const QString& message, F&& work)
{
    // Kept outside the try block so the handlers can look at it. If the start itself throws, it
    // stays empty: there is then nothing to roll back or hand on, and the error is simply
    // reported.
    std::optional<platform::OwnTransaction> own;
    try {
        own.emplace(tr);
        work();
        own->Commit();
        return true;
    } catch (const EIBError& e) {
        // Not started here means the caller owns the transaction. Reporting and returning false
        // would hide from the caller that its own work has to be undone, so the exception travels
        // on.
        if (own && !own->Started())
            throw;
        if (own)
            own->Rollback();
        // The rollback comes first, so the transaction is not left open while a message waits for
        // the user.
        pcSentakuErrFbAccess(e, tag, message);
    } catch (const std::exception& e) {
        if (own && !own->Started())
            throw;
        if (own)
            own->Rollback();
        pcMessageDlgError(message, e, mtError);
    }
    return false;
}

} // namespace

// Only search conditions are emptied. The operator and list key, the JyokenUse mark and the sort
// settings keep their values.
void fnClearKensakuConditions(TDataKensakuRec& ARec)
{
    ARec.DataType = 0;
    ARec.CodeType = 0;
    ARec.DataCode.clear();
    ARec.DataName.clear();
    ARec.Tanto = 0;
    ARec.DataVer.clear();
    ARec.Seihin.clear();
}

// Stored numbers are independent of the grid's column numbers: 0 stands for column 11, 2 for
// column 15. A number outside 0 to 6 gives 0.
int32_t ConvReadSortCol(int32_t AStored)
{
    switch (AStored) {
    case 0: return 11;
    case 1: return 14;
    case 2: return 15;
    case 3: return 16;
    case 4: return 17;
    case 5: return 18;
    case 6: return 12;
    default: return 0;
    }
}

// Reverse of ConvReadSortCol: column 15 is stored as 2 and read back as 15. Column 11 has no case
// of its own because the default already gives its number 0; any unlisted column is therefore read
// back as 11 too.
int32_t ConvWriteSortCol(int32_t AGridCol)
{
    switch (AGridCol) {
    case 14: return 1;
    case 15: return 2;
    case 16: return 3;
    case 17: return 4;
    case 18: return 5;
    case 12: return 6;
    default: return 0;
    }
}

QStringList fnDataKbnItems(bool AOptionBlind)
{
    QStringList items{QStringLiteral("選択なし")};
    for (const TKindRow* k : offeredKinds(AOptionBlind))
        items << QString::fromUtf8(k->Text);
    return items;
}

// The result is a combo index in which 0 means no choice. Type 2 with code 4 is index 6 in the
// full list but 4 when the two Iryo rows are left out, so an index is only valid together with the
// option it was made with. A pair that is not offered gives 0.
int32_t TypeToDataKbn(int32_t ADataType, int32_t ACodeType, bool AOptionBlind)
{
    const auto kinds = offeredKinds(AOptionBlind);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const TKindRow* k = kinds[i];
        // Corporations (1) and medical corporations (3) match whatever their code kind.
        const bool match = k->DataType == ADataType && (ADataType != 2 ? true : k->CodeType == ACodeType);
        if (match)
            return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// Index 0 and indexes past the end return false and leave both outputs as they were, so callers
// set them beforehand. Index 1 gives type 1 and code 1, whatever code a matching record had
// before.
bool DataKbnToType(int32_t AIndex, bool AOptionBlind, int32_t& ADataType, int32_t& ACodeType)
{
    const auto kinds = offeredKinds(AOptionBlind);
    if (AIndex < 1 || AIndex > static_cast<int32_t>(kinds.size()))
        return false;
    ADataType = kinds[static_cast<size_t>(AIndex - 1)]->DataType;
    ACodeType = kinds[static_cast<size_t>(AIndex - 1)]->CodeType;
    return true;
}

// ---------------------------------------------------------------------------

TDataKensakuTable::TDataKensakuTable(int32_t AListType) : FListType(AListType) {}
TDataKensakuTable::~TDataKensakuTable() = default;

// The transaction is made on first use and made anew when the link points to another database
// object. Do not keep the reference across calls, since a later call may replace the object behind
// it.
TIBTransaction& TDataKensakuTable::transaction()
{
    TIBDatabase* db = AccDbLink().IBDatabaseDEF;
    if (!db)
        throw ENotConnectedError(QStringLiteral("TDataKensakuTable.transaction"), QStringLiteral("system database not connected"));
    if (!FTransaction || FTransaction->DefaultDatabase() != db) {
        FTransaction = std::make_unique<TIBTransaction>(db);
        // Reads take the last committed version of a row even while another session is changing
        // it. With nowait a write that meets a lock fails at once, so the program does not hang on
        // another user's transaction.
        FTransaction->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    }
    return *FTransaction;
}

// Everything returns to the defaults except the operator and list type, which together are the key
// of the row.
void TDataKensakuTable::InitRecord(TDataKensakuRec& ARec) const
{
    ARec = TDataKensakuRec{};
    ARec.OPCODE = SystemDef.OPCODE;
    ARec.ListType = FListType;
}

// Loads the row of the current operator and this list, and creates an empty one when there is
// none. Callers get a usable record in each case: stored values, defaults for a new row, or
// defaults with false after a failure.
bool TDataKensakuTable::SelectRecord(TDataKensakuRec& ARec)
{
    InitRecord(ARec);
    // Kept because a failure can strike after some fields are already filled; the record is then
    // put back as a whole.
    const TDataKensakuRec reset = ARec;
    TIBTransaction* tr = nullptr;
    // The connection is checked apart from runGuarded, which needs an existing transaction to work
    // on. Otherwise a missing database would reach the caller as an exception.
    try {
        tr = &transaction();
    } catch (const std::exception& e) {
        pcMessageDlgError(kSelectFailed, e, mtError);
        return false;
    }
    const bool ok = runGuarded(*tr, QStringLiteral("TDataListKensakuBox.SelectRecord"), kSelectFailed, [&] {
        TIBSQL q(tr->DefaultDatabase(), tr);
        q.SQL.Add(QStringLiteral("SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN"));
        q.SQL.Add(QStringLiteral("WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(ARec.OPCODE);
        q.ParamByName(QStringLiteral("LISTTYPE")).SetAsInteger(ARec.ListType);
        q.ExecQuery();
        bool found = false;
        // One row per operator and list (primary key).
        if (!q.Eof()) {
            found = true;
            ARec.JyokenUse = q.FieldByName(QStringLiteral("JYOKENUSE")).AsInteger();
            ARec.DataType = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            ARec.CodeType = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            ARec.DataCode = q.FieldByName(QStringLiteral("DATACODE")).AsString();
            ARec.DataName = q.FieldByName(QStringLiteral("DATANAME")).AsString();
            ARec.Tanto = q.FieldByName(QStringLiteral("TANTO")).AsInteger();
            ARec.DataVer = q.FieldByName(QStringLiteral("DATAVER")).AsString();
            ARec.Seihin = q.FieldByName(QStringLiteral("SEIHINNAME")).AsString();
            ARec.SortCol = ConvReadSortCol(q.FieldByName(QStringLiteral("SORTCOL")).AsInteger());
            ARec.SortType = q.FieldByName(QStringLiteral("SORTTYPE")).AsInteger();
        }
        q.Close();
        // Leaves only the lambda; runGuarded still commits if it started the transaction.
        if (found)
            return;
        TIBSQL ins(tr->DefaultDatabase(), tr);
        // Matching on the key turns the insert into an update if another session has committed the
        // same row meanwhile, where a plain insert would break the primary key.
        ins.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE)"));
        ins.SQL.Add(QStringLiteral("VALUES(:OPCODE,:LISTTYPE,0,0,0,'','',0,'','',0,0) MATCHING (OPCODE,LISTTYPE)"));
        ins.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(ARec.OPCODE);
        ins.ParamByName(QStringLiteral("LISTTYPE")).SetAsInteger(ARec.ListType);
        ins.ExecQuery();
        ins.Close();
    });
    if (!ok)
        ARec = reset;
    return ok;
}

// Writes the complete record, sort settings included, under the key found in ARec and not under
// the current operator. Take the record from SelectRecord or InitRecord so that the key is set.
bool TDataKensakuTable::UpdateRecord(const TDataKensakuRec& ARec)
{
    TIBTransaction* tr = nullptr;
    try {
        tr = &transaction();
    } catch (const std::exception& e) {
        pcMessageDlgError(kUpdateFailed, e, mtError);
        return false;
    }
    // The row may be missing (another program removed it): it is created, so
    // a confirmed search is never lost.
    return runGuarded(*tr, QStringLiteral("TDataListKensakuBox.UpdateRecord"), kUpdateFailed, [&] {
        TIBSQL q(tr->DefaultDatabase(), tr);
        q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE)"));
        q.SQL.Add(QStringLiteral("VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,:TANTO,:DATAVER,:SEIHINNAME,:SORTCOL,:SORTTYPE)"));
        q.SQL.Add(QStringLiteral("MATCHING (OPCODE,LISTTYPE)"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(ARec.OPCODE);
        q.ParamByName(QStringLiteral("LISTTYPE")).SetAsInteger(ARec.ListType);
        q.ParamByName(QStringLiteral("JYOKENUSE")).SetAsInteger(ARec.JyokenUse);
        q.ParamByName(QStringLiteral("DATATYPE")).SetAsInteger(ARec.DataType);
        q.ParamByName(QStringLiteral("CODETYPE")).SetAsInteger(ARec.CodeType);
        q.ParamByName(QStringLiteral("DATACODE")).SetAsString(ARec.DataCode);
        q.ParamByName(QStringLiteral("DATANAME")).SetAsString(ARec.DataName);
        q.ParamByName(QStringLiteral("TANTO")).SetAsInteger(ARec.Tanto);
        q.ParamByName(QStringLiteral("DATAVER")).SetAsString(ARec.DataVer);
        q.ParamByName(QStringLiteral("SEIHINNAME")).SetAsString(ARec.Seihin);
        // The record holds a grid column and the table a stored number; SelectRecord converts back
        // on reading.
        q.ParamByName(QStringLiteral("SORTCOL")).SetAsInteger(ConvWriteSortCol(ARec.SortCol));
        q.ParamByName(QStringLiteral("SORTTYPE")).SetAsInteger(ARec.SortType);
        q.ExecQuery();
        q.Close();
    });
}

// Saves a changed sort order and nothing else, so conditions altered in ARec but not confirmed
// stay out of the table. If the row is missing nothing is written, and the result is still true.
bool TDataKensakuTable::UpdateRecordSortField(const TDataKensakuRec& ARec)
{
    TIBTransaction* tr = nullptr;
    try {
        tr = &transaction();
    } catch (const std::exception& e) {
        pcMessageDlgError(kUpdateFailed, e, mtError);
        return false;
    }
    return runGuarded(*tr, QStringLiteral("TDataListKensakuBox.UpdateRecordSortField"), kUpdateFailed, [&] {
        TIBSQL q(tr->DefaultDatabase(), tr);
        q.SQL.Add(QStringLiteral("UPDATE KENSAKUJYOKEN"));
        q.SQL.Add(QStringLiteral("SET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE"));
        q.SQL.Add(QStringLiteral("WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        q.ParamByName(QStringLiteral("SORTCOL")).SetAsInteger(ConvWriteSortCol(ARec.SortCol));
        q.ParamByName(QStringLiteral("SORTTYPE")).SetAsInteger(ARec.SortType);
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(ARec.OPCODE);
        q.ParamByName(QStringLiteral("LISTTYPE")).SetAsInteger(ARec.ListType);
        q.ExecQuery();
        q.Close();
    });
}

// ---------------------------------------------------------------------------

TDataListKensakuBox::TDataListKensakuBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    ManualFree = true;
    setWindowTitle(QStringLiteral("検索条件の設定"));

    auto* root = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    txtCode = new QLineEdit(group);
    txtCode->setMaxLength(8);
    txtCode->setInputMethodHints(Qt::ImhPreferLatin);
    cmbDataKbn = new QComboBox(group);
    txtListName = new QLineEdit(group);
    txtListName->setMaxLength(40);
    cmbTanto = new QComboBox(group);
    cmbDataVer = new QComboBox(group);
    form->addRow(QStringLiteral("コード:"), txtCode);
    form->addRow(QStringLiteral("データ区分:"), cmbDataKbn);
    form->addRow(QStringLiteral("データリスト名:"), txtListName);
    form->addRow(QStringLiteral("担当者:"), cmbTanto);
    form->addRow(QStringLiteral("データバージョン:"), cmbDataVer);
    root->addWidget(group);
    cboxYukou = new QCheckBox(QStringLiteral("この検索条件を毎回有効にする"), this);
    root->addWidget(cboxYukou);
    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setMaximumHeight(60);
    root->addWidget(HintArea);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    HintObject = HintArea;
    Child_OKButton = btnOK;
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // Has to be set before the combo is filled. The same flag is used later in DisplaySet and
    // btnOKClick, because the combo indexes depend on it.
    FOptionBlind = AppInfo.OptionBlind == 1;
    cmbDataKbn->addItems(fnDataKbnItems(FOptionBlind));
    FSeihinList = std::make_unique<TSeihinVersionList>();
    try {
        readOperators();
        FSeihinList->SetTopItem(QStringLiteral("選択なし"));
        FSeihinList->Execute(nvstDesc);
        for (int32_t i = 0; i < FSeihinList->ItemCount(); ++i)
            cmbDataVer->addItem(FSeihinList->Items(i));
        // Set only when operators and versions were both read; after a failure the window exists
        // but this flag is not set here.
        InitFlg = true;
    } catch (const EIBError& e) {
        pcSentakuErrFbAccess(e, QStringLiteral("TDataListKensakuBox.FormCreate"), QStringLiteral("担当者の取得に失敗しました。"));
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("担当者の取得に失敗しました。"), e, mtError);
    }
}

TDataListKensakuBox::~TDataListKensakuBox() = default;

void TDataListKensakuBox::readOperators()
{
    // The operator list of the group, as every operator choice shows it
    // ("code:name", codes from 10); a failed reading is reported by the list
    // and leaves "選択なし" alone. Without the system database (no data
    // module) there is nobody to choose.
    cmbTanto->clear();
    // Position i in FUserCodes belongs to entry i of cmbTanto, so the two are emptied and filled
    // together.
    FUserCodes.clear();
    if (DM && DM->IBDatabaseDEF.Connected()) {
        TUserList list;
        list.SetGroupID(SystemDef.GROUPID);
        list.TopItem = QStringLiteral("選択なし");
        list.Execute();
        for (int i = 0; i < list.ItemCount(); ++i) {
            cmbTanto->addItem(list.Item(i));
            FUserCodes.push_back(list.ItemCode(i));
        }
    }
    // Guarantees one entry in both lists, so index 0 can be selected even without a database or
    // any operator.
    if (FUserCodes.empty()) {
        cmbTanto->addItem(QStringLiteral("選択なし"));
        FUserCodes.push_back(0);
    }
}

void TDataListKensakuBox::SetHintTexts()
{
    auto hint = [](QWidget* w, const char* text) { w->setProperty("Hint", QString::fromUtf8(text)); };
    hint(cmbDataKbn, "選択した区分に該当するデータを抽出して表示します。|選択した区分に該当するデータを抽出して表示します。");
    hint(txtCode, "入力したコードを前方一致（先頭一致）で抽出して表示します。|入力したコード前方一致（先頭一致）で抽出して表示します。");
    hint(txtListName, "入力した文字を含むデータを抽出して表示します。|入力した文字を含むデータを抽出して表示します。");
    hint(cmbTanto, "選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。|選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。");
    hint(cmbDataVer, "選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。| 選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。");
    hint(cboxYukou, "ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。| ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。");
    hint(btnOK, "設定した条件に該当するデータを表示します。| 設定した条件に該当するデータを表示します。");
    hint(btnCancel, "データの検索を中止します。| データの検索を中止します。");
}

// Fills the controls from DataKensakuRec. A stored value that is no longer offered shows as entry
// 0, and pressing OK then saves it as not chosen.
void TDataListKensakuBox::DisplaySet()
{
    SetHintTexts();
    cmbDataKbn->setCurrentIndex(TypeToDataKbn(DataKensakuRec.DataType, DataKensakuRec.CodeType, FOptionBlind));
    txtCode->setText(DataKensakuRec.DataCode);
    txtListName->setText(DataKensakuRec.DataName);
    int tanto = 0;
    // Starts at 1 because entry 0 is the empty choice, and does not run at all for Tanto 0. With
    // codes 0, 10 and 12, a stored 12 selects index 2; an unknown code stays at 0.
    for (size_t i = 1; i < FUserCodes.size() && DataKensakuRec.Tanto != 0; ++i) {
        if (FUserCodes[i] == DataKensakuRec.Tanto) {
            tanto = static_cast<int>(i);
            break;
        }
    }
    cmbTanto->setCurrentIndex(tanto);
    const int v = FSeihinList->GetListIndex(DataKensakuRec.Seihin);
    // A negative index means the product was not found and falls back to the first entry.
    cmbDataVer->setCurrentIndex(v < 0 ? 0 : v);
    cboxYukou->setChecked(DataKensakuRec.JyokenUse != 0);
}

// DataKensakuRec must be filled before this is called with true; false does nothing at all.
void TDataListKensakuBox::SetPrepar(bool value)
{
    if (!value)
        return;
    DisplaySet();
    FirstTimeFlg = false;
}

// Carries the controls back into DataKensakuRec and closes. Nothing is stored here: the caller
// sees mrOk and decides about UpdateRecord. On cancel the record keeps its former values.
void TDataListKensakuBox::btnOKClick()
{
    TDataKensakuRec& r = DataKensakuRec;
    // Zeroed first because DataKbnToType leaves both values alone for index 0, and the former kind
    // would otherwise survive choosing none.
    r.DataType = 0;
    r.CodeType = 0;
    DataKbnToType(cmbDataKbn->currentIndex(), FOptionBlind, r.DataType, r.CodeType);
    r.DataCode = txtCode->text();
    r.DataName = txtListName->text();
    const int t = cmbTanto->currentIndex();
    // Index 0 and the -1 of an empty combo both mean no operator and are stored as 0.
    r.Tanto = t > 0 && t < static_cast<int>(FUserCodes.size()) ? FUserCodes[static_cast<size_t>(t)] : 0;
    // A combo without a selection reports -1, which is turned into entry 0 before the version list
    // is asked.
    const int v = cmbDataVer->currentIndex() < 0 ? 0 : cmbDataVer->currentIndex();
    r.DataVer = FSeihinList->ItemGetterVersion(v);
    r.DataVer2.clear();
    r.DataVerKbn = 0;
    r.Seihin = FSeihinList->ItemGetterSeihin(v);
    r.JyokenUse = cboxYukou->isChecked() ? 1 : 0;
    done(mrOk);
}

// Passes the error straight on while the data database is connected. Otherwise, as when choosing a
// data set before one is open, the report is made with the system database's name in scope.
void pcSentakuErrFbAccess(const EIBError& error, const QString& tag, const QString& message)
{
    const TIBDatabase* data = AccDbLink().IBDatabaseDAT;
    const TIBDatabase* system = AccDbLink().IBDatabaseDEF;
    if (data && data->Connected()) {
        pcErrFbAccess(error, tag, message);
        return;
    }
    // Has to be a named variable: a temporary would be destroyed at the end of this statement,
    // before the report below is made.
    const TErrDatabaseScope logged(system ? system->DatabaseName : QString());
    pcErrFbAccess(error, tag, message);
}
