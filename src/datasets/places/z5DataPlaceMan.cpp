/*
 * Holds the table of data folders as a list in memory, writes changes back to the system database
 * and offers a dialog to edit them. ReadList fills the one list that lookups, marks and moves work
 * on; a change is first marked in RecKbn and reaches the database with UpdateList. The dialog
 * mirrors the list in a grid, finds entries again by the REC kept in a hidden column, and saves
 * after each accepted command. ReadList has to come before any index lookup, and it discards marks
 * that were not yet written.
 */
#include "datasets/places/z5DataPlaceMan.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/text/TextMetrics.h"
#include "ui/xPlButton.h"
#include "ui/z5InputDlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The link is asked on each call, so a database exchanged there is picked up by the next
// statement. A missing one raises here, which spares callers a null check but means they must
// expect the exception.
TIBDatabase& sysDb()
{
    TIBDatabase* db = AccDbLink().IBDatabaseDEF;
    if (!db)
        throw ENotConnectedError(QStringLiteral("sysDb"), QStringLiteral("no system database"));
    return *db;
}

TIBTransaction& sysTr()
{
    TIBTransaction* tr = AccDbLink().IBTransactionDEF;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("sysTr"), QStringLiteral("no system transaction"));
    return *tr;
}

// Runs in the transaction of sysTr, which the caller has to have started. The name condition is
// the one ReadList uses for its rows, so change both together. A NULL name is not counted either,
// since comparing with NULL is not true in SQL.
qint64 countPlaces(bool namedOnly)
{
    TIBSQL q(&sysDb(), &sysTr());
    q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN"));
    if (namedOnly)
        q.SQL.Add(QStringLiteral("WHERE NAME<>''"));
    q.ExecQuery();
    return q.Eof() ? 0 : q.Fields(0).AsInt64();
}

} // namespace

// "D:\data\" becomes "D:/data", whereas "D:\" ends as "D:/" because the ":/" test spares a drive
// root, and a lone "/" is spared by the size test. The result serves comparison in PathToIndex;
// the stored paths are not rewritten.
QString fnNormalisedPlacePath(const QString& path)
{
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1String(":/")))
        p.chop(1);
    return p;
}

// An installed hook takes the place of the data module altogether. With neither at hand this
// throws instead of answering false, so that IsDataExists can tell an absent folder from one that
// could not be looked up.
bool TDataPlaceCtl::dirExists(const QString& folder) const
{
    if (Hooks.DirectoryExists)
        return Hooks.DirectoryExists(folder);
    if (!DM)
        throw ENotConnectedError(QStringLiteral("TDataPlaceCtl.dirExists"), QStringLiteral("no data module"));
    return DM->AccDirectoryExists(folder, AppType);
}

// Seeding, counting and reading share one transaction. The old list is dropped before anything is
// read, so indexes taken from it are void even when the reading fails.
bool TDataPlaceCtl::ReadList(bool ANamedOnly)
{
    FDataPlaceList.clear();
    try {
        // Declared ahead of the statements so that they are destroyed before it. On an exception
        // all of them are gone before a handler below runs.
        platform::OwnTransaction guard(sysTr());
        // Counts all rows whatever ANamedOnly says: a filled table without a single name would
        // otherwise be seeded again over REC values it already has.
        if (countPlaces(false) == 0) {
            TIBSQL ins(&sysDb(), &sysTr());
            ins.SQL.Add(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH)"));
            ins.SQL.Add(QStringLiteral("VALUES(:REC,:ORDERKBN,:NAME,:PATH)"));
            ins.Prepare();
            const QString main = SystemDef.IBPATHDEF;
            // The main place is named after its folder; a name holds at most
            // the column's characters (the operator can rename it), while the
            // folder itself is kept whole.
            const QString mainName = platform::leftCodePoints(main, DataPlaceNameLength);
            // REC 0 gets order 1 and the main path itself; REC 7 gets order 8 and the main path
            // with "07" appended; REC 99 gets order 100 and "99". Orders thus start without gaps,
            // which Move relies on.
            for (int32_t rec = 0; rec < DataPlaceCount; ++rec) {
                ins.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
                ins.ParamByName(QStringLiteral("ORDERKBN")).SetAsInteger(rec + 1);
                // The numbered folders sit beside the main folder's name: the
                // main path followed by the two digits, as the data server
                // has always named them.
                ins.ParamByName(QStringLiteral("NAME")).SetAsString(rec == 0 ? mainName : QString());
                // The number is formatted into "%1" alone and joined afterwards, so a percent sign
                // inside the main path is not mistaken for a placeholder.
                ins.ParamByName(QStringLiteral("PATH"))
                    .SetAsString(rec == 0 ? main : main + QStringLiteral("%1").arg(rec, 2, 10, QLatin1Char('0')));
                ins.ExecQuery();
            }
        }
        const qint64 count = countPlaces(ANamedOnly);
        // Only saves reallocations; the loop below ends at Eof and does not depend on the count.
        FDataPlaceList.reserve(static_cast<size_t>(count));
        TIBSQL q(&sysDb(), &sysTr());
        q.SQL.Add(QStringLiteral("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN"));
        if (ANamedOnly)
            q.SQL.Add(QStringLiteral("WHERE NAME<>''"));
        // REC breaks ties, so places with an equal ORDERKBN still come out in a fixed sequence.
        q.SQL.Add(QStringLiteral("ORDER BY ORDERKBN,REC"));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TDataPlaceRec r;
            r.Rec = q.Fields(0).AsInteger();
            r.Order = q.Fields(1).AsInteger();
            r.Name = q.Fields(2).AsString();
            r.DataPath = q.Fields(3).AsString();
            FDataPlaceList.push_back(r);
        }
        q.Close();
        guard.Commit();
        return true;
    } catch (const EIBError& e) {
        // An empty list would pass for a system without places: the failure
        // is said (once, here) and the list stays empty.
        FDataPlaceList.clear();
        pcErrFbAccess(e, QStringLiteral("TDataPlaceCtl.ReadList"), QStringLiteral("データ管理フォルダの読み込みに失敗しました。"));
        return false;
    } catch (const std::exception&) {
        // Failures other than database errors give the same empty list and false, but no message.
        FDataPlaceList.clear();
        return false;
    }
}

// Every marked entry has its order and name written; marks 1 and 9 then add their catalogue step.
// One transaction covers the whole list, so a failure at the third entry also undoes the first
// two.
void TDataPlaceCtl::UpdateList()
{
    platform::OwnTransaction guard(sysTr());
    TIBSQL upd(&sysDb(), &sysTr());
    upd.SQL.Add(QStringLiteral("UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME"));
    upd.SQL.Add(QStringLiteral("WHERE REC=:REC"));
    TIBSQL fill(&sysDb(), &sysTr());
    // The group goes with the call: the catalogue fill belong to a group.
    fill.SQL.Add(QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT,:GROUPID)"));
    TIBSQL del(&sysDb(), &sysTr());
    del.SQL.Add(QStringLiteral("DELETE FROM DATALIST_EX"));
    del.SQL.Add(QStringLiteral("WHERE DATAPLACEREC=:REC"));
    for (const TDataPlaceRec& r : FDataPlaceList) {
        if (r.RecKbn <= 0)
            continue;
        upd.ParamByName(QStringLiteral("ORDERKBN")).SetAsInteger(r.Order);
        upd.ParamByName(QStringLiteral("NAME")).SetAsString(r.Name);
        upd.ParamByName(QStringLiteral("REC")).SetAsInteger(r.Rec);
        upd.ExecQuery();
        if (r.RecKbn == 1) {
            fill.ParamByName(QStringLiteral("REC")).SetAsInteger(r.Rec);
            fill.ParamByName(QStringLiteral("PATH")).SetAsString(r.DataPath);
            fill.ParamByName(QStringLiteral("MAXCNT")).SetAsInteger(DataListMaxCnt());
            fill.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            // The rows are of no interest, but they have to be fetched: Firebird runs a procedure
            // called through SELECT only as far as its rows are read, so leaving early could cut
            // its inserts short.
            for (fill.ExecQuery(); !fill.Eof(); fill.Next()) {
            }
            fill.Close();
        } else if (r.RecKbn == 9) {
            // Only the catalogue rows go. The DATAPLACEMAN row stays with its path and the name
            // set by the caller, so the place can be named again later.
            del.ParamByName(QStringLiteral("REC")).SetAsInteger(r.Rec);
            del.ExecQuery();
        }
    }
    guard.Commit();
    // Marks are cleared only after the commit. If a statement or the commit throws, they are still
    // set and the entries still count as unwritten.
    for (TDataPlaceRec& r : FDataPlaceList)
        r.RecKbn = 0;
}

// Works in two steps: the folder names are collected and the transaction is ended, then the
// folders are looked up. The lookups on the data server therefore do not hold a transaction open.
bool TDataPlaceCtl::IsDataExists(int32_t ARec)
{
    try {
        QStringList folders;
        {
            platform::OwnTransaction guard(sysTr());
            TIBSQL q(&sysDb(), &sysTr());
            q.SQL.Add(QStringLiteral("SELECT PASNAME FROM DATALIST_EX"));
            q.SQL.Add(QStringLiteral("WHERE (DATAPLACEREC=:REC)"));
            q.SQL.Add(QStringLiteral("ORDER BY REC"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
            for (q.ExecQuery(); !q.Eof(); q.Next())
                folders << q.Fields(0).AsString();
            q.Close();
            guard.Commit();
        }
        // Catalogue rows with a blank folder name are passed over, and the first folder found
        // settles the answer.
        for (const QString& f : folders)
            if (!f.trimmed().isEmpty() && dirExists(f))
                return true;
        return false;
    } catch (const std::exception&) {
        // A failed query and a missing data module both arrive here; the answer makes F5Click
        // refuse the deletion.
        return true;
    }
}

// Replaces the list by the named places, so a position in the returned text is the index
// SelectRec, SelectName and SelectPath expect. After a failed reading the result is empty.
QString TDataPlaceCtl::GetItemList()
{
    ReadList(true);
    QString out;
    for (const TDataPlaceRec& r : FDataPlaceList)
        out += r.Name + QLatin1Char('\r');
    return out;
}

// An index outside the list, such as -1 for no selection, gives -1. REC 0 is a real place, so test
// for a negative result and not for zero.
int32_t TDataPlaceCtl::SelectRec(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FDataPlaceList.size()))
        return -1;
    return FDataPlaceList[static_cast<size_t>(AIndex)].Rec;
}

QString TDataPlaceCtl::SelectName(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FDataPlaceList.size()))
        return {};
    return FDataPlaceList[static_cast<size_t>(AIndex)].Name;
}

QString TDataPlaceCtl::SelectPath(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FDataPlaceList.size()))
        return {};
    return FDataPlaceList[static_cast<size_t>(AIndex)].DataPath;
}

int32_t TDataPlaceCtl::RecToIndex(int32_t ARec) const
{
    for (size_t i = 0; i < FDataPlaceList.size(); ++i)
        if (FDataPlaceList[i].Rec == ARec)
            return static_cast<int32_t>(i);
    return -1;
}

// An unknown REC passes through as index -1, for which SelectPath returns an empty string.
QString TDataPlaceCtl::RecToPath(int32_t ARec) const { return SelectPath(RecToIndex(ARec)); }

// Both sides are normalised, so "D:\data01\" finds a stored "D:/data01". Case has to match, and
// the first hit in list order wins.
int32_t TDataPlaceCtl::PathToIndex(const QString& APath) const
{
    const QString wanted = fnNormalisedPlacePath(APath);
    for (size_t i = 0; i < FDataPlaceList.size(); ++i)
        if (fnNormalisedPlacePath(FDataPlaceList[i].DataPath) == wanted)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TDataPlaceCtl::PathToRec(const QString& APath) const { return SelectRec(PathToIndex(APath)); }

// Changes the list only; nothing is stored until UpdateList runs. The mark replaces an earlier one
// and is not checked here, so the caller must pass 1, 2 or 9.
bool TDataPlaceCtl::SetName(int32_t ARec, int32_t ARecKbn, const QString& AName)
{
    const int32_t i = RecToIndex(ARec);
    if (i < 0)
        return false;
    FDataPlaceList[static_cast<size_t>(i)].RecKbn = ARecKbn;
    FDataPlaceList[static_cast<size_t>(i)].Name = AName;
    return true;
}

// Both the Order values and the list positions are exchanged, keeping the list sorted without a
// new reading. Mark 2 replaces whatever mark the two entries had, so a pending 1 or 9 has to be
// written first, as the dialog does by saving after each command.
bool TDataPlaceCtl::Move(int32_t AIndex, int32_t ADirection)
{
    const int32_t n = static_cast<int32_t>(FDataPlaceList.size());
    const int32_t other = AIndex + ADirection;
    if (n < 2 || AIndex < 0 || AIndex >= n || other < 0 || other >= n || (ADirection != 1 && ADirection != -1))
        return false;
    TDataPlaceRec& a = FDataPlaceList[static_cast<size_t>(AIndex)];
    TDataPlaceRec& b = FDataPlaceList[static_cast<size_t>(other)];
    // Moving Order 3 down past Order 4 gives 3+1=4 and 4-1=3. This is an exchange only while
    // neighbours differ by exactly one, as they do in the fully read, seeded list.
    a.Order += ADirection;
    b.Order -= ADirection;
    a.RecKbn = 2;
    b.RecKbn = 2;
    std::swap(a, b);
    return true;
}

// ---------------------------------------------------------------------------

namespace {

// The values are the grid's column numbers and must follow the header labels. The first two
// columns are hidden and carry the key and order of each row.
enum Col { cRec, cOrder, cNo, cName, cPath };

QString gridHint()
{
    const QString standard = QStringLiteral("\\zezorozavez2\\data");
    QString main = QStringLiteral("ﾄﾞﾗｲﾌﾞ:") + standard;
    // The default folder in the text gives way to the configured server folder in capitals;
    // without a configured one the default is shown.
    if (!ServerDirName.isEmpty())
        main.replace(standard, ServerDirName.toUpper(), Qt::CaseInsensitive);
    return QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：\"") +
           main + QStringLiteral("\"行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。");
}

} // namespace

TDataPlaceBox::TDataPlaceBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("DataPlaceBox"));
    setWindowTitle(QStringLiteral("データの場所の設定"));
    Zoom = false;
    FormSize = false;
    MenuMin = false;
    MultiShow = false;
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_grid = new QTableWidget(0, 5, this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("REC"), QStringLiteral("オーダー"), QStringLiteral("No"),
                                       QStringLiteral("名称"), QStringLiteral("データフォルダ")});
    m_grid->setColumnHidden(cRec, true);
    m_grid->setColumnHidden(cOrder, true);
    m_grid->setColumnWidth(cNo, 40);
    m_grid->setColumnWidth(cName, 230);
    m_grid->setColumnWidth(cPath, 230);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    SetGridViewStyles(m_grid, 1);
    body->addWidget(m_grid, 1);
    auto* side = new QVBoxLayout;
    auto button = [this](const QString& name, const QString& caption) {
        auto* b = new TxPlButton(this);
        b->setObjectName(name);
        b->CaptionA().setCaption(caption);
        b->setMinimumSize(96, 28);
        return b;
    };
    m_btnF2 = button(QStringLiteral("F2"), QStringLiteral("F2:新規作成"));
    m_btnF3 = button(QStringLiteral("F3"), QStringLiteral("F3:名称変更"));
    m_btnF5 = button(QStringLiteral("F5"), QStringLiteral("F5:削除"));
    m_btnUp = button(QStringLiteral("btnUp"), QStringLiteral("上へ"));
    m_btnDown = button(QStringLiteral("btnDown"), QStringLiteral("下へ"));
    for (TxPlButton* b : {m_btnF2, m_btnF3, m_btnF5, m_btnUp, m_btnDown})
        side->addWidget(b);
    side->addStretch();
    body->addLayout(side);
    top->addLayout(body, 1);
    auto* bottom = new QHBoxLayout;
    m_hint = new QPlainTextEdit(this);
    m_hint->setObjectName(QStringLiteral("HintArea"));
    m_hint->setReadOnly(true);
    m_hint->setMaximumHeight(60);
    bottom->addWidget(m_hint, 1);
    m_btnClose = button(QStringLiteral("btnOK"), QStringLiteral("閉じる"));
    bottom->addWidget(m_btnClose);
    top->addLayout(bottom);
    HintObject = m_hint;
    Child_OKButton = m_btnClose;
    m_input = new TInputDlgBox(this);
    m_input->ManualFree = true;
    connect(m_btnF2, &TxPlButton::clicked, this, [this] { F2Click(); });
    connect(m_btnF3, &TxPlButton::clicked, this, [this] { F3Click(); });
    connect(m_btnF5, &TxPlButton::clicked, this, [this] { F5Click(); });
    connect(m_btnUp, &TxPlButton::clicked, this, [this] { F6Click(); });
    connect(m_btnDown, &TxPlButton::clicked, this, [this] { F7Click(); });
    connect(m_btnClose, &TxPlButton::clicked, this, [this] { done(1); });
    // Every change of the current cell sets the captions anew, and the click handlers read those
    // captions to decide whether a command applies.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { SetFuncCaption(); });
    resize(620, 420);
    InitFlg = true;
}

TDataPlaceBox::~TDataPlaceBox() = default;

void TDataPlaceBox::SetPrepare(bool value)
{
    FPrepare = value;
    DisplayList();
    FirstTimeFlg = false;
}

void TDataPlaceBox::SetHints()
{
    m_grid->setToolTip(gridHint());
    m_btnClose->setToolTip(QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    m_hint->setPlainText(fnHintLongPart(gridHint()));
}

// Reads all places, unnamed ones included, because F2Click needs the free rows. Anything in the
// grid or the list that was not saved is lost, and the focus returns to the first row.
void TDataPlaceBox::DisplayList()
{
    SetHints();
    FCtl.ReadList(false);
    // Without the block a change of the current cell could run SetFuncCaption while rows still
    // lack their items, and it reads those items without a null check. The block also silences
    // focusRow, hence the explicit call at the end.
    const QSignalBlocker block(m_grid);
    m_grid->setRowCount(0);
    const auto& list = FCtl.List();
    m_grid->setRowCount(static_cast<int>(list.size()));
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const TDataPlaceRec& r = list[static_cast<size_t>(i)];
        m_grid->setItem(i, cRec, new QTableWidgetItem(QString::number(r.Rec)));
        m_grid->setItem(i, cOrder, new QTableWidgetItem(QString::number(r.Order)));
        m_grid->setItem(i, cNo, new QTableWidgetItem(QString::number(i + 1)));
        m_grid->setItem(i, cName, new QTableWidgetItem(r.Name));
        m_grid->setItem(i, cPath, new QTableWidgetItem(r.DataPath));
    }
    focusRow(0);
    SetFuncCaption();
}

int32_t TDataPlaceBox::focusedRow() const { return m_grid->currentRow(); }

void TDataPlaceBox::focusRow(int32_t row)
{
    if (row >= 0 && row < m_grid->rowCount())
        m_grid->setCurrentCell(row, cNo);
}

// A bare "F2:", "F3:" or "F5:" means the command is off, and the handlers compare with exactly
// these texts. Change a caption here and in its handler together.
void TDataPlaceBox::SetFuncCaption()
{
    QString f2 = QStringLiteral("F2:"), f3 = QStringLiteral("F3:"), f5 = QStringLiteral("F5:");
    const int32_t row = focusedRow();
    const int32_t n = m_grid->rowCount();
    if (n == 0 || row < 0) {
        m_btnUp->setEnabled(false);
        m_btnDown->setEnabled(false);
    } else {
        const int32_t rec = m_grid->item(row, cRec)->text().toInt();
        // REC 0 is the main folder and keeps the bare F5 caption, named or not.
        if (rec != 0)
            f5 = QStringLiteral("F5:削除");
        if (!fnTrimSpace(m_grid->item(row, cName)->text()).isEmpty()) {
            f3 = QStringLiteral("F3:名称変更");
        } else {
            // A free row can only be named: F2 comes on, and the F5 caption set just above is
            // taken back.
            f2 = QStringLiteral("F2:新規作成");
            f5 = QStringLiteral("F5:");
        }
        m_btnUp->setEnabled(row > 0);
        m_btnDown->setEnabled(row < n - 1);
    }
    m_btnF2->CaptionA().setCaption(f2);
    m_btnF3->CaptionA().setCaption(f3);
    m_btnF5->CaptionA().setCaption(f5);
}

// The text goes in as the proposal and comes back as the answer. The built-in dialog leaves it
// untouched on cancel; callers trim it and reject an empty one themselves.
bool TDataPlaceBox::askName(const QString& title, const QString& caption, const QString& hint, QString& text)
{
    if (AskName)
        return AskName(title, caption, hint, text);
    m_input->ProcType = 0;
    m_input->WindowTitle = title;
    m_input->MainCaption = caption;
    m_input->InputText = text;
    m_input->InputMaxLength = DataPlaceNameLength;
    m_input->InputImeMode = imHira;
    m_input->InputCheck = true;
    m_input->SetInputType(0);
    m_input->InputHint = hint;
    m_input->SetPrepare(true);
    if (m_input->exec() != 1)
        return false;
    text = m_input->InputText;
    return true;
}

bool TDataPlaceBox::update()
{
    // A failed write is reported here: the places stay as the database has them.
    try {
        FCtl.UpdateList();
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDataPlaceBox.UpdateList"), QStringLiteral("データ管理フォルダの更新に失敗しました。"));
    } catch (const std::exception& e) {
        fnMessageDlg(QStringLiteral("データ管理フォルダの更新に失敗しました。\r") + fnUserErrorText(e), mtError, mbOK);
    }
    // Reading again drops the failed marks and overwrites the cells that the commands had already
    // changed, so grid and list agree with the database.
    DisplayList();
    return false;
}

// Puts a free row into use: ask for the name, make sure the folder exists, then save. The folder
// comes before the database write, so a folder that cannot be made leaves the place unnamed.
void TDataPlaceBox::F2Click()
{
    const int32_t row = focusedRow();
    if (m_btnF2->CaptionA().Caption() == QStringLiteral("F2:") || row < 0)
        return;
    QString name;
    if (!askName(QStringLiteral("新規作成"), QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"),
                 QStringLiteral("新しく作成するデータ管理フォルダの名称を入力します。"), name)) {
        m_grid->setFocus();
        return;
    }
    name = fnTrimSpace(name);
    if (name.isEmpty()) {
        fnMessageDlg(QStringLiteral("名称が入力されていません。"), mtInformation, mbOK);
        m_grid->setFocus();
        return;
    }
    const int32_t rec = m_grid->item(row, cRec)->text().toInt();
    const QString folder = m_grid->item(row, cPath)->text();
    const bool exists = FCtl.Hooks.DirectoryExists ? FCtl.Hooks.DirectoryExists(folder)
                                                   : (DM && DM->AccDirectoryExists(folder, AppType));
    // A folder that is already there is only mentioned, and the naming goes on; it is adopted as
    // it stands.
    if (exists) {
        fnMessageDlg(QStringLiteral("既にデータサーバーにフォルダが作成されています。"), mtInformation, mbOK);
    } else {
        const bool made = FCtl.Hooks.MakeDirectory ? FCtl.Hooks.MakeDirectory(folder)
                                                   : (DM && DM->AccMakeDirectory(folder, AppType));
        if (!made) {
            fnMessageDlg(QStringLiteral("データサーバーへフォルダの作成に失敗しました。"), mtInformation, mbOK);
            m_grid->setFocus();
            return;
        }
    }
    m_grid->item(row, cName)->setText(name);
    // Mark 1 makes UpdateList create the catalogue slots as well as store the name.
    FCtl.SetName(rec, 1, name);
    update();
    m_grid->setFocus();
    SetFuncCaption();
}

void TDataPlaceBox::F3Click()
{
    const int32_t row = focusedRow();
    if (m_btnF3->CaptionA().Caption() == QStringLiteral("F3:") || row < 0)
        return;
    QString name = m_grid->item(row, cName)->text();
    if (!askName(QStringLiteral("名称の変更"), QStringLiteral("データ管理フォルダの名称を入力して下さい。"),
                 QStringLiteral("データ管理フォルダの管理名称を変更します。"), name)) {
        m_grid->setFocus();
        return;
    }
    name = fnTrimSpace(name);
    if (name.isEmpty()) {
        fnMessageDlg(QStringLiteral("名称が入力されていません。"), mtInformation, mbOK);
        m_grid->setFocus();
        return;
    }
    m_grid->item(row, cName)->setText(name);
    // Mark 2 stores the name and leaves the catalogue alone; mark 1 would run the slot procedure
    // again for a place already in use.
    FCtl.SetName(m_grid->item(row, cRec)->text().toInt(), 2, name);
    update();
    m_grid->setFocus();
    SetFuncCaption();
}

void TDataPlaceBox::F5Click()
{
    const int32_t row = focusedRow();
    if (m_btnF5->CaptionA().Caption() == QStringLiteral("F5:") || row < 0)
        return;
    const int32_t rec = m_grid->item(row, cRec)->text().toInt();
    if (rec == 0)
        return;  // the main data folder is never freed
    // Asked before the confirmation, so the user is not offered a deletion that would be refused
    // afterwards.
    if (FCtl.IsDataExists(rec)) {
        fnMessageDlg(QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。\r"
                                    "どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。"),
                     mtInformation, mbOK);
        m_grid->setFocus();
        return;
    }
    const QString name = m_grid->item(row, cName)->text();
    if (fnMessageDlg(QStringLiteral("[") + name + QStringLiteral("]を削除します。よろしいですか？"), mtConfirmation,
                     mbOKCancel) != mrOk) {
        m_grid->setFocus();
        return;
    }
    m_grid->item(row, cName)->setText(QString());
    // Mark 9 with an empty name frees the row and removes its catalogue entries. The folder on the
    // server is not touched here.
    FCtl.SetName(rec, 9, QString());
    update();
    m_grid->setFocus();
    SetFuncCaption();
}

void TDataPlaceBox::move(int32_t direction)
{
    const int32_t row = focusedRow();
    const int32_t other = row + direction;
    if (m_grid->rowCount() < 2 || row < 0 || other < 0 || other >= m_grid->rowCount())
        return;
    const int32_t rec = m_grid->item(row, cRec)->text().toInt();
    // The list entry is found through the REC and not the row number. Move has to succeed before
    // the grid is changed, or the two would drift apart.
    const int32_t idx = FCtl.RecToIndex(rec);
    if (idx < 0 || !FCtl.Move(idx, direction))
        return;
    // Swap the two grid rows (the "No" numbers move with them), then number
    // the order column by position.
    for (int c : {cRec, cOrder, cNo, cName, cPath}) {
        // Both items are taken out before either is put back, because setItem deletes the item it
        // replaces.
        QTableWidgetItem* a = m_grid->takeItem(row, c);
        QTableWidgetItem* b = m_grid->takeItem(other, c);
        m_grid->setItem(row, c, b);
        m_grid->setItem(other, c, a);
    }
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, cOrder)->setText(QString::number(r + 1));
    // The focus follows the moved place, so repeated clicks carry the same entry further.
    focusRow(other);
    update();
    m_grid->setFocus();
    SetFuncCaption();
}

void TDataPlaceBox::F6Click() { move(-1); }
void TDataPlaceBox::F7Click() { move(1); }

// 112 is F1, and the following numbers count on from it, so 113 is F2 and 116 is F5. Setting key
// to 0 marks it as used before the base class sees it; 117 and 118 are swallowed as well, so
// moving goes through the buttons.
void TDataPlaceBox::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    switch (key) {
    case 112:  // F1: no help page here
        key = 0;
        break;
    case 113:
        F2Click();
        key = 0;
        break;
    case 114:
        F3Click();
        key = 0;
        break;
    case 116:
        F5Click();
        key = 0;
        break;
    case 115:
    case 117:
    case 118:
    case 119:
    case 123:
        key = 0;
        break;
    default:
        break;
    }
    TBSDI::FormKeyUp(key, shift);
}
