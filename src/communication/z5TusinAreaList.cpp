/*
 * Shows the ten relay folders or cloud areas of a TfmDataTusin form as a table and turns its
 * function keys into release, delete and choose actions. Free functions derive captions, columns,
 * cell texts and key states from the process type and the form's Area table; the model calls them
 * on demand. Process types from 20 up count as cloud, those below as relay. Until SetGridData has
 * succeeded, the rows show only their numbers. A change of focus passes through focusChanged,
 * which writes the row back to the form and re-reads the keys. The form must outlive the list,
 * which keeps a reference to it and hooks its callback.
 */
#include "communication/z5TusinAreaList.h"

#include "communication/TusinLog.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinDialogs.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "platform/db/IBError.h"
#include "ui/xBackgroundWork.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

const QString kUnused = QStringLiteral("未使用");
// Both shown in the state column and compared by F4Release, so cell text and test must keep using
// this one constant.
const QString kInUse = QStringLiteral("使用中");

// Colours of the list (the stored values are 0xBBGGRR).
const QColor kOddRelaySend(0xFF, 0xF0, 0xE1);     // $E1F0FF
// Byte order example: $FFD9BB holds blue FF, green D9, red BB, so QColor takes BB, D9, FF.
const QColor kOddRelayReceive(0xBB, 0xD9, 0xFF);  // $FFD9BB
// Serves twice: as the text colour of the focused row and as its frame colour for process types
// other than 2.
const QColor kFocusText(0xFF, 0x80, 0x00);        // $0080FF
const QColor kFrameReceive(0x00, 0x40, 0x80);     // $804000


// Paints the focused row's frame: its outer edges run along the row, from
// the first column's left edge to the last column's right edge.
class TAreaDelegate : public QStyledItemDelegate {
public:
    // The list is passed as QObject parent and so deletes the delegate; both references stay valid
    // as long as the list and its form do.
    TAreaDelegate(TTusinAreaList* list, const TfmDataTusin& form) : QStyledItemDelegate(list), FList(list), FForm(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        // Without these flags the style would draw its own selection highlight and focus rectangle
        // over the row colours the model supplies.
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, o, index);
        if (index.row() != FList->FocusedRow())
            return;
        // The view uses the same painter for the following cells, so the pen must not leak out of
        // this call.
        painter->save();
        painter->setPen(QPen(FForm.FProcType == 2 ? kFrameReceive : kFocusText, 2));
        // One pixel inside the top and bottom edge, so that the two-pixel pen stays within the row
        // and the neighbouring rows do not paint over it.
        const QRect r = option.rect.adjusted(0, 1, 0, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        // Each cell draws only its own part of the frame: top and bottom everywhere, the left side
        // in column 0 and the right side in column 7.
        if (index.column() == 0)
            painter->drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == 7)
            painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }

private:
    TTusinAreaList* FList;
    const TfmDataTusin& FForm;
};

} // namespace

// --- Pure parts -------------------------------------------------------------------------

TTusinFuncCaptions fnTusinFuncCaptions(int32_t procType)
{
    // A caption that ends in its colon marks a key without a function; fnTusinKeyIdle relies on
    // this, so an unused key must get no text or trailing blank.
    TTusinFuncCaptions c{QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:"),
                         QStringLiteral("F3:"), QStringLiteral("F4:"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
                         QStringLiteral("F6:"), QStringLiteral("F7:"), QStringLiteral("F8:"), QStringLiteral("F12:実  行")};
    // Only the two cloud selection types give F4 a text; for the others it stays "F4:" and
    // F4Release refuses to run.
    if (procType == 25 || procType == 26) {
        c.F4 = QStringLiteral("F4: 解除");
        c.F5 = QStringLiteral("F5: 削除");
        c.F12 = QStringLiteral("F12: 選択");
    }
    return c;
}

// Relay errors are logged with their kind and technical text, while the user gets a fixed sentence
// per kind. Other exceptions, and a relay kind without a case here, fall through to
// fnUserErrorText.
QString fnTusinErrorText(const std::exception& e)
{
    if (const auto* relay = dynamic_cast<const ERelayError*>(&e)) {
        qCWarning(lcTusin).noquote() << relay->KindName() << "error:" << e.what();
        switch (relay->Kind()) {
        case ERelayError::Connect:
            return QStringLiteral("中継サーバーに接続できませんでした。ネットワークの接続と設定を確認して下さい。");
        case ERelayError::Tls:
            return QStringLiteral("中継サーバーとの暗号化通信を開始できませんでした。");
        case ERelayError::Timeout:
            return QStringLiteral("中継サーバーからの応答がありませんでした。しばらくしてから再度実行して下さい。");
        case ERelayError::Closed:
            return QStringLiteral("中継サーバーとの接続が切断されました。");
        case ERelayError::Protocol:
            return QStringLiteral("中継サーバーからの応答が正しくありません。");
        }
    }
    return fnUserErrorText(e);
}

// Tells an unused key by its caption: "F2:" is idle, "F5: 削除" is not.
bool fnTusinKeyIdle(const QString& caption)
{
    return caption.endsWith(QLatin1Char(':'));
}

// A type without a case returns an empty Caption, which SetGridData takes as a sign to keep the
// title it already has.
TTusinAreaTitle fnTusinAreaTitle(int32_t procType)
{
    TTusinAreaTitle t;
    switch (procType) {
    case 1:
        t.Caption = QStringLiteral("データ送信");
        t.Hint = QStringLiteral("［F12］を押すと現在利用中のデータが中継先サーバーの選択したフォルダに送信されます。\r\n\r\n"
                                "［F5］を押すと中継先サーバーのデータが削除されます。");
        break;
    case 2:
        t.Caption = QStringLiteral("データ受信");
        t.Hint = QStringLiteral("［F12］を押すと選択したデータを受信して、現在利用中のデータに上書きします。\r\n\r\n"
                                "［F5］を押すと中継先サーバーのデータが削除されます。");
        break;
    case 8:
        t.Caption = QStringLiteral("サーバー確認");
        t.F12Visible = false;
        t.Hint = QStringLiteral("１行目は現金出納帳から送信されたデータです。　　　２行目はFenmor財務が送信したデータです。\r\n"
                                "３行目はFenmor財務が送信したマスターデータです。\r\n\r\n"
                                "［F5］を押すと中継先サーバーのデータが削除されます。");
        break;
    case 25:
        t.Caption = QStringLiteral("クラウドシェア領域を選択");
        t.Hint = QStringLiteral(
            "どの行でクラウドシェアするかを選んで［F12：選択］を押します。\r\n"
            "これからクラウドシェアを始める場合は空白行を、クラウドシェアがスタートしている場合は該当行を選択します。\r\n"
            "［F4：解除］は誰も使用してない筈なのに「使用中」のままになってしまった場合に使用します。\r\n"
            "［F5：削除］は既にクラウドシェアを止めたデータがリストに残っている場合に使用します。");
        break;
    default:
        break;
    }
    // Set outside the switch so that cloud types without their own case, such as 26, get the help
    // page too.
    if (procType >= 20)
        t.HelpFile = QStringLiteral("cloudshare_sel.html");
    return t;
}

// Both layouts have eight columns with the same meaning per index as the cells of fnTusinAreaRow;
// a column that moves here has to move there as well.
std::array<TTusinAreaColumn, 8> fnTusinAreaColumns(bool cloud)
{
    if (cloud)
        return {{{QStringLiteral("No."), 40, true},
                 {QStringLiteral("状況"), 75, true},
                 {QStringLiteral("データ名"), 266, true},
                 {QStringLiteral("年度"), 53, true},
                 {QStringLiteral("会計期間"), 175, true},
                 {QStringLiteral("使用開始日時"), 128, true},
                 {QStringLiteral("最終更新日時"), 128, true},
                 {QStringLiteral("バージョン"), 85, true}}};
    // The relay layout hides the state column instead of leaving it out, which keeps the indices
    // equal in both layouts; fnTusinAreaRow leaves that cell empty for relay rows.
    return {{{QStringLiteral("No."), 40, true},
             {QStringLiteral("状況"), 75, false},
             {QStringLiteral("データ名"), 300, true},
             {QStringLiteral("会計年度"), 80, true},
             {QStringLiteral("会計期間"), 180, true},
             {QStringLiteral("送信日時"), 134, true},
             {QStringLiteral("受信日時"), 134, true},
             {QStringLiteral("バージョン"), 85, true}}};
}

// Builds the eight cell texts of a zero-based row. A row outside 0 to 9 gives eight empty strings,
// and a row with a blank data name only its number, which is how callers recognise a free area.
std::array<QString, 8> fnTusinAreaRow(const TAreaTable& t, int32_t row, bool cloud)
{
    std::array<QString, 8> c;
    if (row < 0 || row > 9)
        return c;
    const size_t i = static_cast<size_t>(row);
    c[0] = QString::number(row + 1);
    if (t.Data_Name[i].trimmed().isEmpty())
        return c;
    // The first two and last two characters are the major and minor number: "0312" is passed on as
    // 3 and 12. A blank version stays blank instead of turning into 0 and 0.
    const QString version = t.Data_Ver[i].trimmed().isEmpty()
                                ? QString()
                                : DataVerText(t.Data_Ver[i].left(2).toInt(), t.Data_Ver[i].right(2).toInt());
    // Shared by the relay rows and both known cloud states. The period takes the first ten
    // characters of each date, so a longer text does not widen the cell.
    const auto fill = [&] {
        c[2] = t.Data_Name[i];
        c[3] = t.Kaikei_Nend[i] + QStringLiteral("期");
        c[4] = t.Sta_Kikan2[i].left(10) + QStringLiteral(" ～ ") + t.End_Kikan2[i].left(10);
        c[7] = version;
    };
    if (!cloud) {
        fill();
        c[5] = t.Up_Day2[i];
        c[6] = t.Dn_Day2[i];
        return c;
    }
    // State "1" is unused: there is no start of use, so column 5 gets a dash and column 6 the
    // upload time. State "2" is in use and does the reverse, with Dn_Day2 as the start.
    if (t.Data_Share[i] == QLatin1String("1")) {
        c[1] = kUnused;
        fill();
        c[5] = QStringLiteral("-");
        c[6] = t.Up_Day2[i];
    } else if (t.Data_Share[i] == QLatin1String("2")) {
        c[1] = kInUse;
        fill();
        c[5] = t.Dn_Day2[i];
        c[6] = QStringLiteral("-");
    } else {
        // An unknown state: the name shows, the state stays empty.
        c[2] = t.Data_Name[i];
    }
    return c;
}

// Brings the table row in line with what was just sent, from the data set and the completion
// stamp, without reading the catalogue again. A row outside 0 to 9 is ignored. The caller has to
// refresh the view, as this function knows only the table.
void pcTusinMarkSent(TAreaTable& t, int32_t row, const TACCINF& acc, const QString& stamp, bool eraDisplay)
{
    if (row < 0 || row > 9)
        return;
    const size_t i = static_cast<size_t>(row);
    const auto ymd = [](TDateTime d) { return d.isNull() ? QString() : d.toQDateTime().date().toString(QStringLiteral("yyyy/MM/dd")); };
    // The stamp is cut by position: year at 0 to 3, month at 4, day at 6, hour at 8, minute at 10.
    // It therefore needs at least twelve digits; anything after the minute is dropped.
    const QString day = stamp.mid(0, 4) + QLatin1Char('/') + stamp.mid(4, 2) + QLatin1Char('/') + stamp.mid(6, 2);
    const QString time = stamp.mid(8, 2) + QLatin1Char(':') + stamp.mid(10, 2);
    t.Data_Name[i] = acc.ENTTEXT;
    t.Kaikei_Nend[i] = QString::number(acc.NENDO);
    t.Sta_Kikan[i] = ymd(acc.KISHU);
    t.End_Kikan[i] = ymd(acc.KIMATU);
    if (eraDisplay) {
        t.Up_Day2[i] = fnDateToStr(QStringLiteral("yy/mm/dd"), 2, fnStrToDateTimeDef(day)) + QLatin1Char(' ') + time;
    } else {
        t.Sta_Kikan2[i] = t.Sta_Kikan[i];
        t.End_Kikan2[i] = t.End_Kikan[i];
        t.Up_Day2[i] = day + QLatin1Char(' ') + time;
    }
    // The new data has not been received by anyone yet, and an earlier receive time would belong
    // to the data it replaced.
    t.Dn_Day[i] = QStringLiteral("-");
    t.Dn_Day2[i] = QStringLiteral("-");
    // The data set's own version, as the completion request carried it.
    t.Data_Ver[i] = fnVersionKey(acc.DataVerMajor, acc.DataVerMinor);
    t.Pas_Word[i] = acc.PASWORD;
}

// The result holds F4 first, then F5. In the cloud, share state "2" allows only the release and
// "1" only the deletion, so an area in use must be released before it can be deleted; an unknown
// state allows neither.
TTusinAreaKeys fnTusinAreaKeys(const TAreaTable& t, int32_t row, bool cloud)
{
    // Relay rows have no share state to test. F4 still does nothing there, because F4Release
    // checks the process type and caption itself.
    if (!cloud)
        return {true, true};
    if (row < 0 || row > 9 || t.Data_Name[static_cast<size_t>(row)].trimmed().isEmpty())
        return {false, false};
    const QString& share = t.Data_Share[static_cast<size_t>(row)];
    return {share == QLatin1String("2"), share == QLatin1String("1")};
}

// --- Model ------------------------------------------------------------------------------

TTusinAreaModel::TTusinAreaModel(QObject* parent) : QAbstractTableModel(parent) {}

void TTusinAreaModel::SetForm(TfmDataTusin* form)
{
    beginResetModel();
    FForm = form;
    endResetModel();
}

// Read from the form at each call, so a changed process type takes effect without telling the
// model; with no form the relay layout applies.
bool TTusinAreaModel::cloud() const
{
    return FForm && FForm->FProcType >= 20;
}

// The reset makes the view drop its current index, so SetGridData calls this before it sets the
// focus.
void TTusinAreaModel::SetFilled(bool filled)
{
    beginResetModel();
    FFilled = filled;
    endResetModel();
}

// Both rows are redrawn: the old one has to lose its text colour and frame, the new one to gain
// them. RefreshRow ignores a row outside the table.
void TTusinAreaModel::SetFocusedRow(int32_t row)
{
    const int32_t old = FFocused;
    FFocused = row;
    RefreshRow(old);
    RefreshRow(row);
}

void TTusinAreaModel::RefreshRow(int32_t row)
{
    if (row >= 0 && row < 10)
        emit dataChanged(index(row, 0), index(row, 7));
}

void TTusinAreaModel::RefreshAll()
{
    emit dataChanged(index(0, 0), index(9, 7));
}

// A valid parent means a cell, and cells of a flat table have no children; the same holds for
// columnCount.
int TTusinAreaModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

int TTusinAreaModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 8;
}

QVariant TTusinAreaModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        // Before the catalogue is read, Area may not describe the server, so nothing but the row
        // number is shown.
        if (!FForm || !FFilled)
            return index.column() == 0 ? QVariant(QString::number(row + 1)) : QVariant(QString());
        return fnTusinAreaRow(FForm->Area, row, cloud())[static_cast<size_t>(index.column())];
    }
    case Qt::TextAlignmentRole:
        return index.column() == 2 ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(Qt::AlignCenter));
    case Qt::BackgroundRole: {
        // The index is zero-based, so the tinted rows are those numbered 2, 4, 6, 8 and 10, and
        // only for process types 1 and 2.
        if (row % 2 == 0 || !FForm)
            return QColor(Qt::white);
        return FForm->FProcType == 1 ? kOddRelaySend : FForm->FProcType == 2 ? kOddRelayReceive : QColor(Qt::white);
    }
    case Qt::ForegroundRole:
        return row == FFocused ? kFocusText : QColor(Qt::black);
    default:
        return {};
    }
}

QVariant TTusinAreaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 7)
        return QAbstractTableModel::headerData(section, orientation, role);
    return fnTusinAreaColumns(cloud())[static_cast<size_t>(section)].Caption;
}

Qt::ItemFlags TTusinAreaModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// --- List -------------------------------------------------------------------------------

TTusinAreaList::TTusinAreaList(TfmDataTusin& form, QWidget* parent) : QTableView(parent), FForm(form)
{
    setObjectName(QStringLiteral("cxgDt1"));
    FModel = new TTusinAreaModel(this);
    FModel->SetForm(&form);
    setModel(FModel);
    setItemDelegate(new TAreaDelegate(this, form));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setVisible(false);
    // The data name column keeps a small indent.
    setStyleSheet(QStringLiteral("QTableView::item { padding-left: 4px; }"));
    // setModel installs a new selection model, so this connection has to come after it. It covers
    // moves by mouse and keyboard, which do not go through SetFocusedRow.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                if (!now.isValid())
                    return;
                FModel->SetFocusedRow(now.row());
                focusChanged();
            });
    // A row the form changed (deleted, released) is redrawn and its keys re-read.
    form.OnAreaRowChanged = [this](int32_t row) {
        FModel->RefreshRow(row);
        if (row == FocusedRow())
            focusChanged();
    };
    SetLayout(form.FProcType >= 20);
    SetFocusedRow(0);
}

// The callback captures this list; left in place, the form would call into a destroyed object at
// the next deletion.
TTusinAreaList::~TTusinAreaList()
{
    FForm.OnAreaRowChanged = nullptr;
}

// The widths are meant for 96 dpi and scaled to the screen. The cloud argument has to agree with
// the form's process type, because the model takes its headers and cells from the latter.
void TTusinAreaList::SetLayout(bool cloud)
{
    const auto columns = fnTusinAreaColumns(cloud);
    for (int c = 0; c < 8; ++c) {
        const auto& col = columns[static_cast<size_t>(c)];
        setColumnHidden(c, !col.Visible);
        setColumnWidth(c, fnScaleDPI(col.Width, logicalDpiX(), 96));
    }
    FModel->RefreshAll();
    // The header texts depend on the process type, a change the view cannot notice by itself.
    emit FModel->headerDataChanged(Qt::Horizontal, 0, 7);
}

// Reads the catalogue into the form's Area and then shows it. On an exception or an empty result
// it returns false before title, layout, filled flag and focus are touched; only the exception
// brings up a message.
bool TTusinAreaList::SetGridData()
{
    int32_t rows = 0;
    try {
        rows = FForm.GetDataListRecord();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the catalogue rows could not be read:" << e.what();
        pcMessageDlgError(QStringLiteral("データリストの取得に失敗しました。"), e);
        return false;
    }
    if (rows <= 0)
        return false;
    const bool cloud = FForm.FProcType >= 20;
    FForm.FZenkaiDataPath = cloud ? FForm.HIBPATHDAT : SystemDef.IBPATHDAT;
    const TTusinAreaTitle title = fnTusinAreaTitle(FForm.FProcType);
    if (!title.Caption.isEmpty())
        FTitle = title;
    // Taken over even when the caption is empty, so type 26 keeps the earlier caption and hint but
    // gets the cloud help page.
    FTitle.HelpFile = title.HelpFile;
    SetLayout(cloud);
    FModel->SetFilled(true);
    if (cloud) {
        const int32_t line = AccInf.CLOUD_LINE;
        FForm.FShogou = line >= 1 && line <= 10 ? FForm.Area.Data_Name[static_cast<size_t>(line - 1)].trimmed() : QString();
        SetFocusedRow(line > 0 && line <= 10 ? line - 1 : 0);
    } else {
        SetFocusedRow(0);
    }
    focusChanged();
    return true;
}

// Falls back to row 0 when there is no current cell, for instance after a model reset, so the
// result can index the Area arrays.
int32_t TTusinAreaList::FocusedRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : 0;
}

void TTusinAreaList::SetFocusedRow(int32_t row)
{
    if (row < 0 || row > 9)
        return;
    setCurrentIndex(FModel->index(row, 0));
    selectRow(row);
    FModel->SetFocusedRow(row);
    // Needed although the selection signal also leads here: that signal does not come when the row
    // was already current, yet the keys may have to change.
    focusChanged();
}

TTusinFuncCaptions TTusinAreaList::Captions() const
{
    return fnTusinFuncCaptions(FForm.FProcType);
}

// Stores the row in the form first, because DataSakujo reads it from there, and then announces the
// row and the newly computed keys.
void TTusinAreaList::focusChanged()
{
    FForm.FFocusedRow = FocusedRow();
    // Keys act only on what the list shows.
    FKeys = FModel->Filled() ? fnTusinAreaKeys(FForm.Area, FocusedRow(), FForm.FProcType >= 20) : TTusinAreaKeys{};
    emit FocusedRowChanged(FocusedRow());
    emit KeysChanged(FKeys.F4, FKeys.F5);
}

bool TTusinAreaList::F4Release()
{
    const int32_t row = FocusedRow();
    if (FForm.FProcType < 20 || fnTusinKeyIdle(Captions().F4) || !FKeys.F4)
        return false;
    // Checks the row as it is displayed, so only a named area whose state cell reads in use goes
    // on to the password prompt.
    const std::array<QString, 8> cells = fnTusinAreaRow(FForm.Area, row, true);
    if (cells[2].trimmed().isEmpty() || cells[1] != kInUse)
        return false;
    const size_t i = static_cast<size_t>(row);
    const QString caption = QStringLiteral("解除");
    const QString check = QStringLiteral("解除処理を実行します");
    const QString hint = QStringLiteral("「解除処理を実行します」をチェックして、パスワードを入力します。");
    const bool confirmed = FForm.OnPasswordBox ? FForm.OnPasswordBox(caption, check, hint, FForm.Area.Pas_Word[i])
                                               : fnShowTusinPasswordBox(this, caption, check, hint, FForm.Area.Pas_Word[i]);
    if (!confirmed)
        return false;
    const bool released = fnRunWithProgress(this, QStringLiteral("解除"), [this, row] { return FForm.SetCloudShareStatus(row + 1, 1); });
    if (!released)
        return false;
    // Changed only after the server accepted the release. With the state now "1", focusChanged
    // turns F4 off and F5 on.
    FForm.Area.Data_Share[i] = QStringLiteral("1");
    FForm.Area.Op_Name[i].clear();
    FForm.Area.Pc_Name[i].clear();
    FModel->RefreshRow(row);
    focusChanged();
    fnMessageDlg(QStringLiteral("使用中を解除しました。"), mtInformation, mbYes);
    return true;
}

// Confirmation, request and clearing of the row happen in DataSakujo, which reports the changed
// row through OnAreaRowChanged; that callback redraws it and updates the keys.
bool TTusinAreaList::F5Delete()
{
    const int32_t type = FForm.FProcType;
    if (!(type == 1 || type == 2 || type == 25 || type == 26) || !FKeys.F5 || fnTusinKeyIdle(Captions().F5))
        return false;
    FForm.FFocusedRow = FocusedRow();
    return FForm.DataSakujo();
}

bool TTusinAreaList::F12Choose()
{
    const int32_t type = FForm.FProcType;
    // An unfilled list shows no area: choosing a "blank" row there could
    // start sharing over an area that holds someone's data.
    if ((type != 25 && type != 26) || !FModel->Filled())
        return false;
    const int32_t row = FocusedRow();
    const size_t i = static_cast<size_t>(row);
    const std::array<QString, 8> cells = fnTusinAreaRow(FForm.Area, row, true);
    // These three fields are set before the checks and so change even when the choice is refused;
    // FSentaku is set here only for an accepted one.
    FForm.FShogou = cells[2].trimmed();
    FForm.FSKubun = cells[1].trimmed();
    FForm.FiLine = row + 1;
    // A blank row has no password to compare. A named area must carry the password of the current
    // data set, or the two are taken as not belonging together.
    if (!FForm.FShogou.isEmpty() && FForm.Area.Pas_Word[i] != AccInf.PASWORD) {
        fnMessageDlg(QStringLiteral("クラウド領域のデータと現在選択中のデータのパスワードが一致しません。"), mtWarning, mbOK);
        return false;
    }
    // Type 26 accepts only a blank row, so a named area is refused even when its password matches.
    if (type == 26) {
        if (!FForm.FShogou.isEmpty()) {
            fnMessageDlg(QStringLiteral("翌年度更新処理中の場合は、空白行を選択してください。"), mtInformation, mbOK);
            return false;
        }
        FForm.FSentaku = true;
        return true;
    }
    // For type 25 a blank row means sharing starts with an upload, which the user is told; a named
    // row is accepted without a message.
    if (FForm.FShogou.isEmpty())
        fnMessageDlg(QStringLiteral("お手元のデータをアップロードしてクラウドシェアを開始します。"), mtInformation, mbOK);
    FForm.FSentaku = true;
    return true;
}

