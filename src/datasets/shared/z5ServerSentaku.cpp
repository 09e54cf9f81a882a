/*
 * Runs the dialog in which an operator picks, searches, copies, pastes, adds and deletes data
 * areas in a shared folder on a mapped drive. A catalogue kept for the share and the information
 * file in each area's folder feed FDataList; a filter turns that into row indexes, and the grid is
 * drawn from both, with hidden cells leading from a row back to its record. DataListRead replaces
 * the list, so DataListDisplay must follow it, and record pointers and row numbers taken earlier
 * are void. SetFuncCaption decides which function keys are offered, and several handlers test
 * those captions before they act. A copy takes two presses of F2, with the source marked on the
 * share in between until the paste, ESC or closing releases it.
 */
#include "datasets/shared/z5ServerSentaku.h"

#include "common/uAccDataFileCopy.h"
#include "common/uAccDbError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "database/DataSetOwner.h"
#include "datasets/commands/z5DataCommands.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/core/DataPath.h"
#include "datasets/shared/z5DriveMapDlg.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/IBError.h"
#include "platform/os/FileOps.h"
#include "ui/xBackgroundWork.h"
#include "ui/xPlButton.h"
#include "ui/z5InputDlg.h"
#include "ui/z5MessageDlg2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcShared, "nv.datasets.shared")

namespace {

// The share catalogue is read and written while the list mode says so.
class KyoyuMode {
public:
    // The old mode is saved first and restored by the destructor, so an early return or an
    // exception cannot leave the global mode switched. Nested scopes unwind in the right order
    // because each restores what it found.
    KyoyuMode() : m_old(DataListMode) { DataListMode = nvdlKyoyuList; }
    ~KyoyuMode() { DataListMode = m_old; }

private:
    TNvDataListMode m_old;
};

// A blank name and the two placeholder names all count as an area without data. The name is
// trimmed first, so a placeholder padded with spaces still matches.
bool isEmptyName(const QString& n)
{
    const QString t = fnTrimSpace(n);
    return t.isEmpty() || t == AkiRyouiki || t == AtarasiiRyouiki;
}

// Paths in the list have the stored form, a drive letter, a colon and a backslash before the
// folder. They are converted here before QDir or QFileInfo is asked about them.
QString local(const QString& stored) { return fnDataPathToLocal(stored); }

// The local folder of a row of the list: an area directly in the share folder
// (a child area one below it), never a place outside the share nor one
// reached through a link out of it, whatever the list's row names. Empty
// (refused and logged) otherwise.
QString areaFolder(const QString& share, const QString& stored)
{
    // Both paths lose their trailing delimiter and any "." or ".." steps, so the prefix test that
    // follows compares like with like.
    const QString root = QDir::cleanPath(local(fnExcludeDelim(share)));
    const QString path = QDir::cleanPath(local(fnExcludeDelim(stored)));
    // The slash after the root keeps a sibling such as "share2" from passing as part of "share". A
    // row naming the share folder itself also fails the test and leaves relative empty, which is
    // refused below.
    const QString relative = path.startsWith(root + u'/') ? path.mid(root.size() + 1) : QString();
    // Counts the folder levels below the share: "a" gives 1, "a/b" gives 2 and "a/b/c" gives 3,
    // which is too deep. An empty relative path gives 1 as well, hence the separate emptiness
    // test.
    const qsizetype depth = relative.count(u'/') + 1;
    QString why;
    // The link check is made on the path relative to the root. When the depth or prefix test has
    // already refused the row, pathInside is not called and why stays empty in the log.
    const QString inside = relative.isEmpty() || depth > 2 ? QString() : platform::fileops::pathInside(root, relative, &why);
    if (inside.isEmpty())
        qCWarning(lcShared).noquote() << "refused: a row names what is not an area of the share" << root << ":" << stored << why;
    return inside;
}

// True when the folder of a row, or a folder on its way from the share, is a
// symbolic link (or the row is not below the share at all): the list's rescan
// reads and writes no information file there, whatever the link leads to.
bool reachedThroughLink(const QString& share, const QString& stored)
{
    const QString root = QDir::cleanPath(local(fnExcludeDelim(share)));
    const QString path = QDir::cleanPath(local(fnExcludeDelim(stored)));
    if (!path.startsWith(root + u'/'))
        return true;
    // The walk starts below the share, so a share folder that is itself a link is not counted. For
    // "a/b" it tests root/a and then root/a/b, because a link at either level would lead
    // elsewhere.
    QString at = root;
    for (const QString& part : path.mid(root.size() + 1).split(u'/')) {
        at += u'/' + part;
        if (QFileInfo(at).isSymLink())
            return true;
    }
    return false;
}

// True means refused, and the operator has then been told; callers return on true. The last
// argument is the name of the operation, put into the message.
bool refusedOutsideShare(const QString& share, const QString& stored, const QString& what)
{
    if (!areaFolder(share, stored).isEmpty())
        return false;
    fnMessageDlg(QStringLiteral("データフォルダが共有フォルダの中にないため、%1は行えません。\r%2").arg(what, stored), mtError, mbOK);
    return true;
}

QString fullUpper(const QString& s)
{
    // Full width (letters, digits, spaces and narrow kana) and upper case, as
    // the selection dialog's search folds names: "ｻﾄｳ" meets "サトウ", "a" meets "Ａ".
    return fnZenkakuUpper(fnLCMapString(LCMAP_FULLWIDTH, s));
}

// Each hint has two parts split by "|", a short one and a long one. SetFuncCaption shows the long
// part in the hint area; a hint that begins with "|" has no short part.
const QString GridHint = QStringLiteral(
    "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
    "［共有］欄にｱｲｺﾝが付いているﾃﾞｰﾀは他のｵﾍﾟﾚｰﾀが使用しているため取得できません。\r\n"
    "［F4］で新規にﾃﾞｰﾀ領域を作成できます。\r\n"
    "行を選択すると［ﾃﾞｰﾀ選択］に戻ります。「新しい領域」行への新規ﾃﾞｰﾀ作成や、共有ﾃﾞｰﾀのﾌﾗｯｼｭﾒﾓﾘなどへの保存は［ﾃﾞｰﾀ選択］で行います。");
const QString NoDriveHint = QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。");
const QString NoAreaHint = QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。");
const QString PasteHint = QStringLiteral(
    "貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");

// With no data module the cloud functions count as unavailable, so callers need no null test of
// their own.
bool cloudUsable() { return DM && DM->IsCloudShare(false); }

} // namespace

// Takes over just the fields that narrow the list. JyokenUse is not carried along, so a search
// that is switched off must have its conditions cleared in the record itself, as SetPrepare and
// releaseSearch do.
TKyoyuFilter fnKyoyuFilterOf(const TDataKensakuRec& k)
{
    TKyoyuFilter f;
    f.DataType = k.DataType;
    f.CodeType = k.CodeType;
    f.DataCode = k.DataCode;
    f.DataName = k.DataName;
    f.Tanto = k.Tanto;
    f.DataVer = k.DataVer;
    return f;
}

// The result holds positions in AList, in list order, and not copies of the records. They fit that
// one list: after FDataList is replaced the filter has to run again. Children are not tested, they
// are shown with their parent.
std::vector<int32_t> fnKyoyuDataListFilter(const TDataSentakuRecArray& AList, const TKyoyuFilter& f)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < AList.size(); ++i) {
        const TDataListRec& d = AList[i].Data;
        // Kinds 0, 1 and 2 can stand as rows of their own; a record of another kind, such as 10
        // for a child, is left out here.
        if (d.GassanDataKbn != 0 && d.GassanDataKbn != 1 && d.GassanDataKbn != 2)
            continue;
        // The two codes narrow the list together or not at all: if either is 0 the test is
        // skipped. Type 1 with code type 2 is compared as the text "12".
        if (f.DataType != 0 && f.CodeType != 0 &&
            QStringLiteral("%1%2").arg(f.DataType).arg(f.CodeType) != QStringLiteral("%1%2").arg(d.DataKbn).arg(d.CodeKbn))
            continue;
        // The name matches anywhere in the text, with both sides folded by fullUpper so that width
        // and case make no difference.
        if (!f.DataName.isEmpty() && !fullUpper(d.DataListName).contains(fullUpper(f.DataName)))
            continue;
        if (f.Tanto != 0 && f.Tanto != d.Tanto)
            continue;
        // The revision plays no part: "3.1" keeps 3.1.0 and 3.1.7. The text must be equal as a
        // whole, so 3.10 is dropped.
        if (!f.DataVer.isEmpty() && f.DataVer != QStringLiteral("%1.%2").arg(d.VerMajor).arg(d.VerMinor))
            continue;
        // The code matches from its start, without regard to case: a filter of "12" keeps "1201"
        // and drops "3120". Spaces around the typed code are removed first, and a blank one
        // filters nothing.
        const QString code = fnTrimSpace(f.DataCode);
        if (!code.isEmpty() && code.toUpper() != fnLeftStr(d.DataCode, static_cast<int32_t>(code.size()), false).toUpper())
            continue;
        out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

// Columns without a sort field of their own fall back to the record number. That includes the
// starting case in which no sortable column has been chosen.
TNvSortField fnKyoyuSortField(int32_t ACol)
{
    switch (ACol) {
    case kycol::Code: return nvsfDataCode;
    case kycol::Name: return nvsfName;
    case kycol::Nendo: return nvsfNendo;
    case kycol::Kikan: return nvsfKikan;
    case kycol::Path: return nvsfPath;
    case kycol::VerText: return nvsfDataVer;
    default: return nvsfRec;
    }
}

// With AEmpty the whole record is reset and d is ignored. Otherwise just the fields that come from
// the information file are set, and Rec, DataPath and Data_Status keep their values, which callers
// rely on.
void fnKyoyuSetDataListRec(TDataListRec& r, const TDataInfomationRec& d, bool AEmpty)
{
    if (AEmpty) {
        // The reset also wipes Rec and DataPath. A caller that still needs them must save them
        // before the call and put them back after it, as CheckDataArea does.
        r = TDataListRec{};
        r.Group = SystemDef.GROUPID;
        r.DataListName = AkiRyouiki;
        r.Display_DataListName = AkiRyouiki;
        r.Kikan = QStringLiteral("～");
        r.NetDrive = 1;
        r.CloudShare = nvcsUnUse;
        return;
    }
    r.Group = SystemDef.GROUPID;
    r.DataCode = d.Code;
    r.DataListName = d.DataListName;
    r.Shougou = d.Shougou;
    // An area without data shows no company name. A blank name becomes the vacant-area
    // placeholder, while the new-area placeholder is left as it is.
    if (isEmptyName(r.DataListName)) {
        if (fnTrimSpace(r.DataListName).isEmpty())
            r.DataListName = AkiRyouiki;
        r.Shougou.clear();
    }
    r.Nendo = d.Nendo;
    r.Kikan = QStringLiteral("%1 ～ %2").arg(d.Kishu, d.Kimatu);
    r.Kishu = fnStrToDateAcc(d.Kishu);
    r.Kimatu = fnStrToDateAcc(d.Kimatu);
    r.DataKbn = d.DataKbn;
    r.CodeKbn = d.CodeKbn;
    r.Tanto = d.Tanto;
    // The lock shows when an operator code stands beside the lock status. A lock status with
    // operator code 0 gives 0.
    r.DataLock = d.Status == nvdsLock && d.OpCode != 0 ? 1 : 0;
    r.VerMajor = d.VerMajor;
    r.VerMinor = d.VerMinor;
    r.VerRevision = d.VerRevision;
    r.VerText = d.VerText;
    r.UpdateLock = d.UpdateLock;
    r.GassanDataKbn = d.GassanDataKbn;
    // Taken after the blank name has been replaced, so the displayed name carries the placeholder
    // too.
    r.Display_DataListName = r.DataListName;
    r.CloudShare = d.CloudShare;
    r.ReadOnly = d.ReadOnly;
}

// Copies the database file alone. The other files of the child folder, its information file among
// them, are not touched by this call.
bool fnKyoyuPasteChildData(const QString& ASourceFolder, const QString& AChildFolder, QString* AError)
{
    return fnCopyFile(QDir(ASourceFolder).filePath(DataFileName), QDir(AChildFolder).filePath(DataFileName), AError);
}

// ---------------------------------------------------------------------------

TServerSentakuBox::TServerSentakuBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("ServerSentakuBox"));
    setWindowTitle(QStringLiteral("共有データの選択"));
    HelpFile = QStringLiteral("kyoyudata.html");
    // The application type is handed to the catalogue and to the information-file reader before
    // either is used.
    FDataSentakuList.FAppType = AppType;
    FDataInfomation.SetAppType(AppType);
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnMount = new QPushButton(QStringLiteral("共有割当"), this);
    btnMount->setObjectName(QStringLiteral("btnMount"));
    bar->addWidget(btnMount);
    m_drive = new QComboBox(this);
    m_drive->setObjectName(QStringLiteral("cmbDrive"));
    m_drive->setMinimumWidth(160);
    bar->addWidget(m_drive);
    cboxDataListUpdate = new QCheckBox(QStringLiteral("データリストを自動更新する"), this);
    cboxDataListUpdate->setObjectName(QStringLiteral("cboxDataListUpdate"));
    bar->addWidget(cboxDataListUpdate);
    bar->addStretch(1);
    btnSearchCancel = new QPushButton(QStringLiteral("検索解除"), this);
    btnSearchCancel->setObjectName(QStringLiteral("btnSearchCancel"));
    btnSearch = new QPushButton(QStringLiteral("検索"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnDataInfo = new QPushButton(QStringLiteral("情報"), this);
    btnDataInfo->setObjectName(QStringLiteral("btnDataInfo"));
    btnListUpdate = new QPushButton(QStringLiteral("更新"), this);
    btnListUpdate->setObjectName(QStringLiteral("btnListUpdate"));
    for (QPushButton* b : {btnSearchCancel, btnSearch, btnDataInfo, btnListUpdate})
        bar->addWidget(b);
    // Enter belongs to the grid (the choice); it never clicks a side button.
    for (QPushButton* b : {btnMount, btnSearchCancel, btnSearch, btnDataInfo, btnListUpdate})
        b->setAutoDefault(false);
    // Apart from offering the button, its enabled state records that a search is in force:
    // btnListUpdateClick reads it to decide whether the search must be released.
    btnSearchCancel->setEnabled(false);
    top->addLayout(bar);
    // The labels are given by position, so their order has to follow the kycol constants; a new
    // column needs a constant, a label and a value in putRow.
    m_grid = new QTableWidget(0, kycol::Count, this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    m_grid->setHorizontalHeaderLabels({"Rec", "合算区分", "親インデックス", "子インデックス", "データバージョン", "共有取得保管",
                                       "データロック中ユーザー", "更新禁止区分", "データステータス", "参照専用区分", "名称空白区分",
                                       "No", "コード", "ｸﾗｳﾄﾞ", "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン",
                                       "共有", "鍵"});
    // The hidden cells are working data. GetRowDataRec, GetParentRowIndex and SetFuncCaption read
    // kind, parent index, child index and in-use mark back from them, so their text must stay
    // parseable.
    for (int c = 0; c <= kycol::Blank; ++c)
        m_grid->setColumnHidden(c, true);
    m_grid->setColumnHidden(kycol::Lock, true);
    const std::pair<int, int> widths[] = {{kycol::No, 40},   {kycol::Code, 65},  {kycol::Cloud, 50},   {kycol::Name, 200},
                                          {kycol::Nendo, 75}, {kycol::Kikan, 180}, {kycol::Path, 210}, {kycol::VerText, 80},
                                          {kycol::KyoyuIcon, 40}};
    for (const auto& [c, w] : widths)
        m_grid->setColumnWidth(c, w);
    // Without cloud sharing its column is hidden and its 50 pixels go to the name column, 200 + 50
    // = 250.
    if (!(DM && DM->IsCloudShare(false))) {
        m_grid->setColumnHidden(kycol::Cloud, true);
        m_grid->setColumnWidth(kycol::Name, 250);
    }
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // The form's grid styles; records of odd index in the prior-year colour, those
    // of even index in the operator's colour of odd rows.
    m_grid->setAlternatingRowColors(true);
    SetGridViewStyles(m_grid, 1);
    if (const TcxViewStyleSlots* st = fnCxViewStyles(m_grid)) {
        // A copy of the grid's current styles is changed and set again, so the slots not named
        // here keep what SetGridViewStyles gave them.
        TcxViewStyleSlots records = *st;
        records.ContentOdd = &cxStyleRepoDef.cxStyleMeisaiZenki;
        records.ContentEven = &cxStyleRepoDef.cxStyleMeisaiOdd;
        pcCxSetViewStyles(m_grid, records);
    }
    top->addWidget(m_grid, 1);
    auto* keys = new QHBoxLayout;
    // Position in this list is the button index used throughout: 0 is ESC, 1 to 8 are F1 to F8 and
    // 9 is F12. Dropping the colon gives the object name, "F12:" becoming "F12".
    const QStringList bare{"ESC:", "F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:"};
    for (int i = 0; i < 10; ++i) {
        m_keys[i] = new TxPlButton(this);
        m_keys[i]->setObjectName(bare[i].chopped(1));
        m_keys[i]->CaptionA().setCaption(bare[i]);
        m_keys[i]->setMinimumSize(60, 26);
        keys->addWidget(m_keys[i]);
    }
    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("pnlBottom"));
    m_bottom->setLayout(keys);
    top->addWidget(m_bottom);
    m_hint = new QPlainTextEdit(this);
    m_hint->setObjectName(QStringLiteral("HintArea"));
    m_hint->setReadOnly(true);
    // Room for the five lines of the longest hint without a scroll bar.
    m_hint->setFixedHeight(m_hint->fontMetrics().lineSpacing() * 5 + 2 * (m_hint->frameWidth() + 4) +
                           static_cast<int>(2 * m_hint->document()->documentMargin()));
    top->addWidget(m_hint);
    HintObject = m_hint;
    // The key typed for the incremental search, shown in a callout over the
    // grid that never takes the focus from it.
    m_callout = new QWidget(this, Qt::ToolTip | Qt::FramelessWindowHint);
    // Keeping the focus in the grid matters because the following characters of the search arrive
    // through the grid's event filter.
    m_callout->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* calloutLayout = new QHBoxLayout(m_callout);
    calloutLayout->setContentsMargins(2, 2, 2, 2);
    txtIncSerch = new QLabel(m_callout);
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    txtIncSerch->setStyleSheet(QStringLiteral("QLabel { background: palette(highlight); color: white; font-weight: bold; padding: 2px; }"));
    calloutLayout->addWidget(txtIncSerch);
    m_incTimer = new QTimer(this);
    m_incTimer->setSingleShot(true);
    // An interval of 0 means that no search is under way. IncSearchKey raises it with the keys
    // typed, and IncSerchTimerTimer sets it back.
    m_incTimer->setInterval(0);
    connect(m_incTimer, &QTimer::timeout, this, [this] { IncSerchTimerTimer(); });
    // Every handler reports its failure: no exception leaves a slot.
    auto guarded = [this](auto fn) {
        // The handler is captured by value, since the returned slot outlives this constructor.
        // Database errors have a catch of their own ahead of the general one, so that they reach
        // the report made for them.
        return [this, fn] {
            try {
                fn();
            } catch (const EIBError& e) {
                pcErrFbAccess(e, QStringLiteral("TServerSentakuBox"), QStringLiteral("処理に失敗しました。"));
            } catch (const std::exception& e) {
                pcMessageDlgError(QStringLiteral("処理に失敗しました。"), e, mtError);
            }
        };
    };
    // The buttons at 3, 6 and 7 (F3, F6 and F7) have no handler. SetFuncCaption gives them bare
    // captions, which keeps them disabled.
    connect(m_keys[0], &TxPlButton::clicked, this, guarded([this] { ESCClick(); }));
    connect(m_keys[1], &TxPlButton::clicked, this, guarded([this] { F1Click(); }));
    connect(m_keys[2], &TxPlButton::clicked, this, guarded([this] { F2Click(); }));
    connect(m_keys[4], &TxPlButton::clicked, this, guarded([this] { DataAreaAdd(); }));
    connect(m_keys[5], &TxPlButton::clicked, this, guarded([this] { DataDelete(true); }));
    connect(m_keys[8], &TxPlButton::clicked, this, guarded([this] { DataListPrint(); }));
    connect(m_keys[9], &TxPlButton::clicked, this, guarded([this] { F12Click(); }));
    connect(btnMount, &QPushButton::clicked, this, guarded([this] { btnMountClick(); }));
    connect(btnSearchCancel, &QPushButton::clicked, this, guarded([this] { btnSearchClick(true); }));
    connect(btnSearch, &QPushButton::clicked, this, guarded([this] { btnSearchClick(false); }));
    connect(btnDataInfo, &QPushButton::clicked, this, guarded([this] { btnDataInfoClick(); }));
    connect(btnListUpdate, &QPushButton::clicked, this, guarded([this] { btnListUpdateClick(); }));
    connect(cboxDataListUpdate, &QCheckBox::clicked, this, guarded([this] { cboxDataListUpdateClick(); }));
    // What the keys may do depends on the focused row, so the captions are worked out again at
    // each change of the current cell. DataListDisplay blocks this signal while it rebuilds.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { SetFuncCaption(); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, guarded([this] { F12Click(); }));
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, guarded](int c) { guarded([this, c] { ColumnHeaderClick(c); })(); });
    // The activated signal comes from a choice by the operator and not from setCurrentIndex, so
    // MakeDriveList can set the box without starting a read.
    connect(m_drive, qOverload<int>(&QComboBox::activated), this, [this, guarded](int i) {
        guarded([this, i] {
            const QString letter = m_drive->itemData(i).toString();
            // Choosing the same drive again reads nothing. An empty letter belongs to the "not
            // found" entry, which stands for no drive.
            if (letter != FDrive && !letter.isEmpty()) {
                FDrive = letter;
                FKyoyuDataPath = FDrive + QStringLiteral(":\\") + ShareDirName;
                DataListRead(nvrmDataBase);
                DataListDisplay();
                // The catalogue is read first because it is quick. The folders are scanned when
                // automatic update is on, or when nothing came up to show, as on a share whose
                // catalogue is still empty.
                if (SystemDef.KyoyuListKousin == 1 || m_grid->rowCount() == 0)
                    DataListRefresh();
            }
            SetFuncCaption();
        })();
    });
    // The filter sees the grid's key presses before the table does, which is needed for Enter and
    // for the incremental search.
    m_grid->installEventFilter(this);
    resize(900, 520);
    InitFlg = true;
}

TServerSentakuBox::~TServerSentakuBox() = default;

// Must run at each opening, before the dialog is shown. It drops what the last opening left
// behind, loads the search conditions, settles the drive and then fills the grid, in that order,
// because the read depends on both conditions and drive.
void TServerSentakuBox::SetPrepare(bool value)
{
    FPrepare = value;
    SetHints();
    FDataPath.clear();
    FDataName.clear();
    // Releases the source of a copy that was still pending, so that its folder does not stay
    // marked as being copied.
    endCopy();
    FKyoyuDataPath.clear();
    // The saved conditions of this list (list type 1, at every opening).
    TDataListKensakuBox* search = DataListKensakuBox();
    search->SetProcType(1);
    search->SelectRecord(FDataKensakuRec[0]);
    // Element 0 holds the stored conditions and element 1 those in force. When the search is
    // switched off just element 1 is cleared, so the search dialog can still offer the stored
    // ones.
    FDataKensakuRec[1] = FDataKensakuRec[0];
    TDataKensakuRec& work = FDataKensakuRec[1];
    if (work.JyokenUse == 0)
        fnClearKensakuConditions(work);
    btnSearchCancel->setEnabled(work.JyokenUse == 1);
    // The dialog keeps its own sort from the last opening.
    work.SortCol = FSortCol;
    work.SortType = FSortType;
    // Sets FDrive and FKyoyuDataPath, which DataListRead needs; a drive used before is kept if its
    // share is still there.
    MakeDriveList();
    cboxDataListUpdate->setChecked(SystemDef.KyoyuListKousin != 0);
    if (!FDrive.isEmpty()) {
        DataListRead(nvrmDataBase);
        DataListDisplay();
        if (SystemDef.KyoyuListKousin == 1 || m_grid->rowCount() == 0)
            DataListRefresh();
    } else {
        // Without a drive both lists are emptied together, because the output indexes would
        // otherwise point into a list that is gone. The display then clears the old rows.
        FDataList.clear();
        FOutputDataList.clear();
        DataListDisplay();
    }
    m_grid->setFocus();
    SetFuncCaption();
    FirstTimeFlg = false;
}

// The box is created at the first call and then kept, so FormClose can test the pointer to see
// whether there is one to store the sort with.
TDataListKensakuBox* TServerSentakuBox::DataListKensakuBox()
{
    if (!FDataListKensakuBox) {
        FDataListKensakuBox = std::make_unique<TDataListKensakuBox>(this);
        FDataListKensakuBox->ManualFree = true;
        FDataListKensakuBox->SetProcType(1);
    }
    return FDataListKensakuBox.get();
}

void TServerSentakuBox::SetHints()
{
    auto SetHint = [](QWidget* w, const QString& text) { w->setProperty("Hint", text); };
    QString drive = QStringLiteral(
        "ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。|ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。\r\n"
        "ﾏｲｺﾝﾋﾟｭｰﾀに表示されるﾄﾞﾗｲﾌﾞの中からﾄﾞﾗｲﾌﾞ直下に“zezorozavez2”ﾌｫﾙﾀﾞのあるﾄﾞﾗｲﾌﾞのみを表示しています。");
    // The hint names the folder a drive must contain. For these two kinds the name in the text is
    // replaced, so that it agrees with the folder MakeDriveList looks for.
    if (OemKind == 1 || OemKind == 2)
        drive.replace(QStringLiteral("zezorozavez2"), ShareDirName);
    SetHint(m_drive, drive);
    SetHint(btnMount, QStringLiteral("ネットワーク上の共有フォルダをドライブに割り当てます。|"));
    SetHint(btnSearchCancel, QStringLiteral("検索状態を解除します。|"));
    SetHint(btnSearch, QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    SetHint(btnDataInfo, QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。選択ﾃﾞｰﾀの基本情報を表示します。ﾃﾞｰﾀの表示名を変更できます。|"));
    SetHint(btnListUpdate, QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。ﾌﾟﾛｸﾞﾗﾑの機能を使わずに移行したﾃﾞｰﾀを表示できます。|"));
    SetHint(m_grid, GridHint);
}

void TServerSentakuBox::MakeDriveList()
{
    const QSignalBlocker block(m_drive);
    m_drive->clear();
    QStringList letters;
    // DriveCandidates, when set, supplies the letters in place of the drive map. From the map,
    // keys of one character are taken, which leaves drive letters.
    if (DriveCandidates) {
        letters = DriveCandidates();
    } else {
        for (const auto& [key, folder] : DataPathMap().NetDrive)
            if (key.size() == 1)
                letters << key;
    }
    for (const QString& l : letters) {
        const QString share = local(l + QStringLiteral(":\\") + ShareDirName);
        // A drive is listed if the share folder is directly below its root and can be reached now.
        if (QFileInfo(share).isDir())
            m_drive->addItem(l + QStringLiteral(":"), l);
    }
    if (m_drive->count() > 0) {
        // The drive chosen earlier stays chosen while it is still listed; otherwise the first
        // entry takes its place and FDrive follows it.
        int i = m_drive->findData(FDrive);
        if (i < 0) {
            i = 0;
            FDrive = m_drive->itemData(0).toString();
        }
        m_drive->setCurrentIndex(i);
        FKyoyuDataPath = FDrive + QStringLiteral(":\\") + ShareDirName;
    } else {
        // The box then holds one entry with empty data, so its count is 1 even without a share. An
        // empty FDrive is the sign that there is none.
        m_drive->addItem(QStringLiteral("[%1]が見つかりません").arg(ShareDirName), QString());
        m_drive->setCurrentIndex(0);
        FDrive.clear();
        FKyoyuDataPath.clear();
    }
}

// Besides returning the status it leaves the folder's values in the shared FDataInfomationRec,
// which DataListRead picks up right after the call. ANoData makes a missing database an error with
// a message, and ABusy makes a busy state show a box.
TNvDataStatus TServerSentakuBox::CheckDataStatus(const QString& AFolder, bool ANoData, bool ABusy)
{
    const QString folder = local(fnExcludeDelim(AFolder));
    if (!QFileInfo::exists(QDir(folder).filePath(DataFileName))) {
        // The record still holds the folder read before. Without the reset an area that has no
        // database would be listed with its neighbour's values.
        FDataInfomation.InitRecord(FDataInfomationRec);
        if (!ANoData)
            return nvdsNone;
        fnMessageDlg(QStringLiteral("このフォルダには財務データがありません。\r"), mtWarning, mbYes);
        return nvdsError;
    }
    // A data folder without an information file gets one here, so this check can write to the
    // share. For that reason DataListRead does not call it for folders reached through a link.
    if (!QFileInfo::exists(fnDataInfoIniFileName(folder)))
        FDataInfomation.InitIniFile(folder, QString());
    FDataInfomation.ReadIniFile(folder, FDataInfomationRec);
    const TNvDataStatus s = FDataInfomationRec.Status;
    // A damaged data set comes back without a box even when ABusy is set, because paste and delete
    // accept it and put their own questions.
    if (!ABusy || s == nvdsNone || s == nvdsHason)
        return s;
    // Takes the group part off the operator code: with group 3 the divisor is 30000 and code 30012
    // is shown as 12. A group of 0 counts as 1, so the divisor cannot be 0.
    const int32_t group = std::max(SystemDef.GROUPID, 1) * 10000;
    showBox(QStringLiteral("選択データの状態"),
            {QStringLiteral("このデータは%1のため処理が行えません。").arg(DataStatusName(s)), QStringLiteral("【データフォルダ】"),
             QStringLiteral("　") + AFolder, QString(), QStringLiteral("【オペレータ】"),
             QStringLiteral("　%1").arg(FDataInfomationRec.OpCode % group), QString(), QStringLiteral("【オペレータ名】"),
             QStringLiteral("　") + FDataInfomationRec.OpName},
            QString());
    return s;
}

// Brings the catalogue row in line with the folder. With a database the record is written as it
// stands; without one, a named area is written as vacant; without database and name nothing is
// written.
void TServerSentakuBox::CheckDataArea(TDataListRec& AData)
{
    KyoyuMode mode;
    if (QFileInfo::exists(QDir(local(fnExcludeDelim(AData.DataPath))).filePath(DataFileName))) {
        FDataSentakuList.UpdateServerDataListRecord(AData, 1, true);
    } else if (!AData.DataListName.isEmpty()) {
        // The empty record that follows wipes these three values. They are kept because they
        // identify the area and its name in the catalogue.
        const int32_t rec = AData.Rec;
        const QString name = AData.DataListName;
        const QString path = AData.DataPath;
        fnKyoyuSetDataListRec(AData, TDataInfomationRec{}, true);
        AData.Rec = rec;
        AData.DataListName = name;
        AData.Display_DataListName = name;
        AData.DataPath = path;
        FDataSentakuList.UpdateServerDataListRecord(AData, 1, true);
    }
}

bool TServerSentakuBox::AreaTaken(int32_t ARow, const QString& ARefusal)
{
    // The share's own mark, read now: another computer may have taken the
    // area (or, for a consolidated data set, one of its children, which goes
    // with it) since the list was drawn.
    const TDataListRec* r = GetRowDataRec(ARow);
    if (!r)
        return false;
    // A child row also brings in its parent's folder, and a parent row every folder below it,
    // since a mark on any of them blocks the operation on the whole. A row without a record counts
    // as not taken.
    QStringList folders{r->DataPath};
    if (m_grid->item(ARow, kycol::Gassan)->text().toInt() == 10) {
        if (const TDataListRec* p = GetRowDataRec(GetParentRowIndex(ARow)))
            folders << p->DataPath;
    } else if (fnIsParentKind(r->GassanDataKbn)) {
        for (const QString& name : fnSortedSubFolders(local(fnExcludeDelim(r->DataPath))))
            folders << fnDataPathJoin(r->DataPath, name);
    }
    for (const QString& f : folders) {
        // A folder without an information file carries no mark, so it is passed over.
        if (fnTrimSpace(f).isEmpty() || !QFileInfo::exists(fnDataInfoIniFileName(local(fnExcludeDelim(f)))))
            continue;
        if (GetKyouyuStatus(f) == nvksExec) {
            // The cells are corrected before SetFuncCaption runs, because it reads them to
            // withdraw the delete and paste keys.
            m_grid->item(ARow, kycol::Kyoyu)->setText(QStringLiteral("1"));
            m_grid->item(ARow, kycol::KyoyuIcon)->setText(QStringLiteral("使用中"));
            fnMessageDlg(ARefusal, mtInformation, mbOK);
            SetFuncCaption();
            return true;
        }
    }
    return false;
}

// In nvrmDataBase mode the rows come from the catalogue as stored. In nvrmDir mode each area and
// child found in the share is then checked against its information file and written to the
// catalogue.
void TServerSentakuBox::DataListRead(TNvKyoyuReadMode AReadMode)
{
    {
        KyoyuMode mode;
        FDataSentakuList.ServerExecute(AReadMode, FKyoyuDataPath, fnKyoyuSortField(FSortCol), FSortType, QString());
    }
    // Replaces the whole list. Pointers from GetRowDataRec and the indexes held in the grid's
    // cells must not be used again before DataListDisplay has run.
    FDataList = FDataSentakuList.ItemList();
    if (AReadMode == nvrmDir) {
        // An area or child folder that is a link keeps the row the scan made
        // of it: its information file is neither made nor read through the
        // link (it may lead out of the share, into someone else's folder).
        const auto linked = [this](const TDataListRec& r) {
            if (!reachedThroughLink(FKyoyuDataPath, r.DataPath))
                return false;
            qCWarning(lcShared).noquote() << "a folder of the share that is a link is listed as found, nothing written in it:"
                                          << r.DataPath;
            return true;
        };
        for (TDataSentakuRec& e : FDataList) {
            if (!linked(e.Data)) {
                // The check fills FDataInfomationRec and the next call copies from it, so nothing
                // that reads another information file may come between them. The damaged mark set
                // here survives, since fnKyoyuSetDataListRec leaves Data_Status alone.
                if (CheckDataStatus(e.Data.DataPath, false, false) == nvdsHason)
                    e.Data.Data_Status = nvdbHason;
                fnKyoyuSetDataListRec(e.Data, FDataInfomationRec, false);
            }
            CheckDataArea(e.Data);
            for (size_t k = 0; k < e.ChildData.size(); ++k) {
                TDataListRec& c = e.ChildData[k];
                if (!linked(c)) {
                    if (CheckDataStatus(c.DataPath, false, false) == nvdsHason)
                        c.Data_Status = nvdbHason;
                    fnKyoyuSetDataListRec(c, FDataInfomationRec, false);
                }
                // Set after the record was filled, because filling it takes the kind from the
                // child's own information file. Kind 10 is what the grid recognises as a child;
                // RowNo counts from 1, and Rec ties the child to its parent.
                c.Rec = e.Data.Rec;
                c.RowNo = static_cast<int32_t>(k) + 1;
                c.GassanDataKbn = 10;
                CheckDataArea(c);
            }
        }
    }
    // The indexes belong to the list just replaced, so the filter runs after each read, with the
    // conditions in force.
    FOutputDataList = fnKyoyuDataListFilter(FDataList, fnKyoyuFilterOf(FDataKensakuRec[1]));
}

void TServerSentakuBox::DataListRefresh()
{
    // The scan of the share's folders runs beside the progress window (a
    // share over the network may answer slowly). It reads every area's
    // information file and writes its catalogue row; it has no cancel button:
    // a scan half done would leave the list half rebuilt.
    TProgressOptions o;
    o.Caption = QStringLiteral("更新中");
    o.Text = QStringLiteral("データリストの更新中…");
    o.AviFile = QDir(SystemDef.EXEPATH).filePath(QStringLiteral("progress.avi"));
    fnRunWithProgress(this, o, [this] { DataListRead(nvrmDir); });
    DataListDisplay();
    // The rows written by the scan are read back, so the grid ends up showing what the catalogue
    // holds.
    DataListRead(nvrmDataBase);
    DataListDisplay();
}

// parent is the entry's index in FDataList, not a grid row; child is its index in ChildData, or -1
// for the entry itself. A child row gets kind 10 and no number.
void TServerSentakuBox::putRow(int32_t row, const TDataListRec& r, int32_t parent, int32_t child)
{
    // The table takes ownership of each item and deletes the one it replaces.
    auto set = [this, row](int c, const QString& v) { m_grid->setItem(row, c, new QTableWidgetItem(v)); };
    const bool empty = isEmptyName(r.DataListName);
    // The mark is read from the area's information file for each row drawn, so a display touches
    // the share once per row. It also overwrites FDataInfomationRec.
    const bool inUse = GetKyouyuStatus(r.DataPath) == nvksExec;
    set(kycol::Rec, QString::number(row + 1));
    set(kycol::Gassan, QString::number(child >= 0 ? 10 : r.GassanDataKbn));
    set(kycol::Parent, QString::number(parent));
    set(kycol::Child, QString::number(child >= 0 ? child : 0));
    set(kycol::Version, QStringLiteral("%1.%2.%3").arg(r.VerMajor).arg(r.VerMinor).arg(r.VerRevision));
    set(kycol::Kyoyu, inUse ? QStringLiteral("1") : QStringLiteral("0"));
    set(kycol::LockUser, QStringLiteral("0"));
    set(kycol::UpdateLock, QString::number(r.UpdateLock));
    set(kycol::Status, QString::number(r.Data_Status));
    set(kycol::ReadOnly, QString::number(r.ReadOnly));
    set(kycol::Blank, fnTrimSpace(r.Display_DataListName).isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    set(kycol::No, child >= 0 ? QString() : QString::number(row + 1));
    set(kycol::Code, r.DataCode);
    set(kycol::Cloud, r.CloudShare == nvcsUse ? QStringLiteral("☁") : QString());
    set(kycol::Name, r.Display_DataListName);
    set(kycol::Nendo, empty ? QString() : QStringLiteral("%1 期").arg(r.Nendo));
    set(kycol::Kikan, empty ? QStringLiteral("～") : r.Kikan);
    set(kycol::Path, r.DataPath);
    set(kycol::VerText, r.VerText);
    set(kycol::KyoyuIcon, inUse ? QStringLiteral("使用中") : QString());
    set(kycol::Lock, QStringLiteral("0"));
    // A damaged row in the form's damage style (background and text), else a
    // row under update lock in the text colour of the form's lock style.
    if (r.Data_Status == nvdbHason) {
        const TcxStyle& st = cxStyleRepoDef.cxStyleHason;
        // The items can be used without a null test because each column was given one above. A
        // column added without a set call would break this loop.
        for (int c = 0; c < kycol::Count; ++c) {
            m_grid->item(row, c)->setBackground(st.Color);
            m_grid->item(row, c)->setForeground(st.TextColor);
        }
    } else if (r.UpdateLock == 1) {
        for (int c = 0; c < kycol::Count; ++c)
            m_grid->item(row, c)->setForeground(cxStyleRepoDef.cxStyleKinsi.TextColor);
    }
}

void TServerSentakuBox::DataListDisplay()
{
    const QStringList base{"No", "コード", "ｸﾗｳﾄﾞ", "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン"};
    for (int c = kycol::No; c <= kycol::VerText; ++c) {
        // Built from the plain caption each time, so the arrow of an earlier sort does not stay
        // behind.
        QString caption = base[c - kycol::No];
        if (c == FSortCol)
            caption += FSortType == nvstAsc ? QStringLiteral("▲") : QStringLiteral("▼");
        m_grid->horizontalHeaderItem(c)->setText(caption);
    }
    // Otherwise currentCellChanged would run SetFuncCaption on rows whose cells are not there yet.
    // The block also covers focusRow below, hence the direct call to SetFuncCaption at the end.
    const QSignalBlocker block(m_grid);
    // The whole rebuild is one update of the view.
    m_grid->setUpdatesEnabled(false);
    m_grid->setRowCount(0);
    // The output list gives which entries are shown and in what order, and each index is stored in
    // the row's Parent cell. A parent is followed at once by its children.
    for (int32_t e : FOutputDataList) {
        TDataSentakuRec& entry = FDataList[static_cast<size_t>(e)];
        int32_t row = m_grid->rowCount();
        m_grid->insertRow(row);
        putRow(row, entry.Data, e, -1);
        if (fnIsParentKind(entry.Data.GassanDataKbn)) {
            // Prepares the children's display names, so it has to come before putRow reads them.
            TDataSentakuListCtl::SetChildData_DisplayDataListName(entry);
            for (size_t j = 0; j < entry.ChildData.size(); ++j) {
                row = m_grid->rowCount();
                m_grid->insertRow(row);
                putRow(row, entry.ChildData[j], e, static_cast<int32_t>(j));
            }
        }
    }
    m_grid->setUpdatesEnabled(true);
    // Each rebuild puts the focus on the first row. A caller that wants the old row back looks it
    // up by folder afterwards.
    focusRow(0);
    SetFuncCaption();
}

// Gives -1 when no cell is current, as in an empty grid.
int32_t TServerSentakuBox::focusedRow() const { return m_grid->currentRow(); }

void TServerSentakuBox::focusRow(int32_t row)
{
    // A row outside the grid is ignored, so a display of no rows can still ask for row 0.
    if (row >= 0 && row < m_grid->rowCount())
        m_grid->setCurrentCell(row, kycol::No);
}

// The pointer leads into FDataList itself, so changes made through it change the list. It holds
// until the next DataListRead; null comes back for a row or index out of range.
TDataListRec* TServerSentakuBox::GetRowDataRec(int32_t ARow)
{
    if (ARow < 0 || ARow >= m_grid->rowCount())
        return nullptr;
    const int32_t kind = m_grid->item(ARow, kycol::Gassan)->text().toInt();
    const int32_t e = m_grid->item(ARow, kycol::Parent)->text().toInt();
    if (e < 0 || e >= static_cast<int32_t>(FDataList.size()))
        return nullptr;
    // Kinds 0, 1 and 2 are entries of their own. Another kind is looked up among the children of
    // the entry named in the Parent cell.
    if (kind == 0 || kind == 1 || kind == 2)
        return &FDataList[static_cast<size_t>(e)].Data;
    const int32_t c = m_grid->item(ARow, kycol::Child)->text().toInt();
    auto& children = FDataList[static_cast<size_t>(e)].ChildData;
    return c >= 0 && c < static_cast<int32_t>(children.size()) ? &children[static_cast<size_t>(c)] : nullptr;
}

// An entry's own row is returned unchanged. For a child the grid is searched for the row of an
// entry with the same Parent index; if there is none the given row comes back, so the result is
// not proof of a parent.
int32_t TServerSentakuBox::GetParentRowIndex(int32_t ARow) const
{
    if (ARow < 0 || ARow >= m_grid->rowCount())
        return ARow;
    const int32_t kind = m_grid->item(ARow, kycol::Gassan)->text().toInt();
    if (kind == 0 || kind == 1 || kind == 2)
        return ARow;
    const QString e = m_grid->item(ARow, kycol::Parent)->text();
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const int32_t k = m_grid->item(r, kycol::Gassan)->text().toInt();
        if ((k == 0 || k == 1 || k == 2) && m_grid->item(r, kycol::Parent)->text() == e)
            return r;
    }
    return ARow;
}

void TServerSentakuBox::ColumnHeaderClick(int32_t ACol)
{
    // The row number, the cloud mark and the in-use icon cannot be sorted by, so a click on those
    // headers changes nothing.
    if (ACol != kycol::Code && (ACol < kycol::Name || ACol > kycol::VerText))
        return;
    // A click on the column already sorted upwards turns it downwards; another column, or a
    // further click, gives ascending again. FSortType must be worked out before FSortCol is
    // changed.
    FSortType = ACol == FSortCol && FSortType == nvstAsc ? nvstDesc : nvstAsc;
    FSortCol = ACol;
    // The focused row is found again by its folder, which names one area or
    // child; its number is the row's place and changes with the sort.
    const int32_t row = focusedRow();
    const QString path = row >= 0 ? m_grid->item(row, kycol::Path)->text() : QString();
    // The sort is done by the catalogue read, so the list is read again and not rearranged in
    // memory.
    DataListRead(nvrmDataBase);
    DataListDisplay();
    if (fnTrimSpace(path).isEmpty())
        return;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (m_grid->item(r, kycol::Path)->text().compare(path, Qt::CaseInsensitive) == 0) {
            focusRow(r);
            break;
        }
}

// True means the key was used up and the grid must not see it. Characters are collected in
// FKensakuKey, and the search itself waits for the timer.
bool TServerSentakuBox::IncSearchKey(const QString& text)
{
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    // Letters and digits count up to code 0x7E, so kana and full-width characters are passed on to
    // the grid.
    if (!(c.isLetterOrNumber() || QStringLiteral("-./;:,@[]\\^_").contains(c)) || c.unicode() > 0x7E)
        return false;
    FKensakuKey += c;
    if (FKensakuKey.size() > 8)
        return true;  // the key keeps growing until the timer fires; the callout stays as it is
    showCallout();
    const int interval = m_incTimer->interval();
    // The wait grows with typing: the first key sets 500 ms, the second 1000 ms, and later ones
    // stay at 1000. Each key starts the wait anew.
    if (interval < 2000)
        m_incTimer->setInterval(std::min(interval + 500, 1000));
    m_incTimer->start();
    return true;
}

void TServerSentakuBox::IncSerchTimerTimer()
{
    const int32_t n = m_grid->rowCount();
    const int32_t from = focusedRow();
    // The search begins below the focused row, wraps round and tries the focused row last: with 5
    // rows and row 3 focused the order is 4, 0, 1, 2, 3. With no focus it starts at row 0, and
    // with no rows the loop is not entered, so n is not 0 in the division.
    for (int32_t k = 1; k <= n && !FKensakuKey.isEmpty(); ++k) {
        const int32_t r = (from + k) % n;
        if (m_grid->item(r, kycol::Code)->text().startsWith(FKensakuKey, Qt::CaseInsensitive)) {
            focusRow(r);
            break;
        }
    }
    // Back to 0 so that the next search starts again with the short wait.
    m_incTimer->setInterval(0);
    m_incTimer->stop();
    FKensakuKey.clear();
    hideCallout();
    SetFuncCaption();
}

// Turns a key code into a button index: 27 gives 0, 112 gives 1, 119 gives 8 and 123 gives 9.
// Handlers compare the result with the bare label, so the caption serves as the permission to act.
QString TServerSentakuBox::FuncCaption(int key) const
{
    const int i = key == 27 ? 0 : key == 123 ? 9 : key - 111;
    return i >= 0 && i < 10 ? m_keys[i]->CaptionA().Caption() : QString();
}

// Starts from the full set of captions and takes away what the focused row does not allow. It must
// be called after each change to the row, its cells, the copy state or the enabled state of the
// grid, since handlers rely on the captions.
void TServerSentakuBox::SetFuncCaption()
{
    QStringList cap{"ESC:ｷｬﾝｾﾙ", "F1:ヘルプ", "F2:コピー", "F3:", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F6:", "F7:", "F8:印刷", "F12:選択"};
    bool f12 = true;
    FFuncMode = 0;
    const int32_t row = focusedRow();
    if (m_grid->rowCount() > 0 && row >= 0) {
        // Mode 1 is normal work on a row, 2 a row while a copy waits to be pasted, and 0 no row or
        // a blocked grid.
        FFuncMode = FCopy ? 2 : 1;
        if (FCopy)
            cap[2] = QStringLiteral("F2:貼り付け");
        if (const TDataListRec* r = GetRowDataRec(row)) {
            if (r->CloudShare == nvcsUse) {
                cap[3] = QStringLiteral("F3:");
                cap[4] = QStringLiteral("F4:");
                cap[7] = QStringLiteral("F7:");
            }
            // A child goes with its parent: it cannot be copied, pasted over, deleted or chosen by
            // itself.
            if (m_grid->item(row, kycol::Gassan)->text().toInt() == 10) {
                cap[2] = QStringLiteral("F2:");
                cap[5] = QStringLiteral("F5:");
                cap[9] = QStringLiteral("F12:");
                f12 = false;
            }
            // A vacant area has nothing to copy, but it is a proper target once a copy is pending.
            if (isEmptyName(r->DataListName) && !FCopy)
                cap[2] = QStringLiteral("F2:");
            // An area in use may still be copied from, but not deleted or pasted over.
            if (m_grid->item(row, kycol::Kyoyu)->text() == QLatin1String("1")) {
                cap[5] = QStringLiteral("F5:");
                if (FCopy)
                    cap[2] = QStringLiteral("F2:");
            }
            // A damaged area cannot be chosen or copied. In paste mode F2 stays, because pasting
            // over it is a way to replace it.
            if (r->Data_Status != nvdbOK) {
                cap[9] = QStringLiteral("F12:");
                if (FFuncMode == 1)
                    cap[2] = QStringLiteral("F2:");
            }
        }
    }
    // cloudFetch disables both while it receives, and printing and choosing are withdrawn for that
    // time.
    if (!m_grid->isEnabled() || !m_bottom->isEnabled()) {
        FFuncMode = 0;
        cap[8] = QStringLiteral("F8:");
        cap[9] = QStringLiteral("F12:");
    }
    if (FFuncMode == 0)
        for (int i = 2; i <= 7; ++i)
            cap[i] = QStringLiteral("F%1:").arg(i);
    // Placed after the other rules because it overrides them: an area can be added whenever a
    // share is known, even when the list is empty or the focused row is a cloud share.
    if (!FKyoyuDataPath.isEmpty())
        cap[4] = QStringLiteral("F4:領域追加");
    // A key with only its bare label does nothing and is shown disabled.
    static const QStringList bare{"ESC:", "F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:"};
    for (int i = 0; i < 10; ++i) {
        m_keys[i]->CaptionA().setCaption(cap[i]);
        m_keys[i]->setEnabled(cap[i] != bare[i] && (i != 9 || f12));
    }
    QString hint = GridHint;
    // The most basic obstacle wins: no drive comes before an empty list, and that before a pending
    // copy.
    if (FDrive.isEmpty())
        hint = NoDriveHint;
    else if (FDataList.empty())
        hint = NoAreaHint;
    else if (FCopy)
        hint = PasteHint;
    m_grid->setProperty("Hint", hint);
    m_hint->setPlainText(fnHintLongPart(hint));
}

// Reads into the shared FDataInfomationRec, so whatever CheckDataStatus left there is lost. The
// record is cleared first to keep values of the folder read before from carrying over.
TNvKyoyuStatus TServerSentakuBox::GetKyouyuStatus(const QString& AKyoyuPath)
{
    FDataInfomation.InitRecord(FDataInfomationRec);
    FDataInfomation.ReadIniFile(AKyoyuPath, FDataInfomationRec);
    return FDataInfomationRec.KyoyuStatus;
}

// Accepts just taking an area and releasing it. False means that the state was not set, and a
// caller must then not treat the area as its own.
bool TServerSentakuBox::SetKyouyuStatus(const QString& AKyoyuPath, TNvKyoyuStatus AKyoyuStatus)
{
    if (AKyoyuStatus != nvksExec && AKyoyuStatus != nvksNone)
        return false;
    // One step under the share's lock: two machines never both take an area.
    return FDataInfomation.SetKyouyuState(AKyoyuPath, AKyoyuStatus) == 1;
}

void TServerSentakuBox::UpdateSereverDataListRecord(TDataListRec AData)
{
    KyoyuMode mode;
    // Kind 0 and the parent kinds are stored as entries, the rest as child rows.
    const bool parent = AData.GassanDataKbn == 0 || fnIsParentKind(AData.GassanDataKbn);
    const bool ok = parent ? FDataSentakuList.UpdateServerDataListRecord(AData, 1, true)
                           : FDataSentakuList.UpdateServerDataListChildRecord(AData, 1, true);
    // A child's values go into the information file of the child's own folder.
    if (!ok || !QFileInfo(local(AData.DataPath)).isDir())
        return;
    // The catalogue row is already written at this point. If the file cannot be written this is
    // logged and the row stands.
    try {
        FDataInfomation.WriteIniValue(AData.DataPath, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), AData.DataListName, false);
        FDataInfomation.WriteIniValue(AData.DataPath, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"),
                                      QString::number(AData.UpdateLock), false);
        FDataInfomation.WriteIniValue(AData.DataPath, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"),
                                      QString::number(AData.ReadOnly), false);
    } catch (const std::exception& e) {
        qCWarning(lcShared) << "the information file could not be written:" << e.what();
    }
}

// Takes the copy mark off the source and forgets it. With no copy pending nothing is written, so
// it can be called at opening, on ESC and at closing alike.
void TServerSentakuBox::endCopy()
{
    if (FCopy && !FCopyDataPath.isEmpty())
        FDataInfomation.WriteIniFileDataStatus(local(FCopyDataPath), nvdsNone);
    FCopy = false;
    FCopyDataPath.clear();
}

// An empty agree gives a plain notice with OK. Otherwise the box has OK and Cancel and an
// agreement line, and callers go on when the result is mrOk.
int TServerSentakuBox::showBox(const QString& title, const QStringList& lines, const QString& agree)
{
    TMessage2InfoRec box;
    InitMessageBox2Rec(agree.isEmpty() ? 2 : 3, box);
    box.DlgButtons = agree.isEmpty() ? TMsgDlgButtons{mbOK} : mbOKCancel;
    box.Title = title;
    // Lines beyond the number of caption slots are not shown; FMessageList and the log still get
    // all of them.
    for (int i = 0; i < lines.size() && i < static_cast<int>(box.Caption.size()); ++i)
        box.Caption[static_cast<size_t>(i)].Text = lines[i];
    box.Caption[0].Color = 255;
    if (!agree.isEmpty()) {
        box.Agree = 1;
        box.AgreeCaption = agree;
    }
    FMessageList = lines;
    qCInfo(lcShared).noquote() << title << lines.join(QLatin1Char('|'));
    return MessageBox ? MessageBox(box) : ShowMessageBox2(box);
}

// Each difference adds four lines: a heading, the source value, the target value and a blank. An
// empty result means there is nothing to ask. The two values go in through one arg call, so a "%1"
// inside a company name is not replaced in turn.
QStringList fnKyoyuCompareLines(const QString& AProcName, const TDataInfomationRec& ASource, const TDataInfomationRec& ATarget)
{
    QStringList out;
    const QString moto = QStringLiteral("　【%1元】：%2");
    const QString saki = QStringLiteral("　【%1先】：%2");
    // Text that is not a date is shown as it is stored. The comparisons below use the stored text,
    // not the converted date.
    auto date = [](const QString& text) {
        const TDateTime d = fnStrToDateAcc(text);
        return d.isNull() ? text : fnDateToStr(QStringLiteral("yyyy/mm/dd"), 2, d);
    };
    if (ASource.Shougou != ATarget.Shougou)
        out << QStringLiteral("会社名に違いがありました。") << moto.arg(AProcName, ASource.Shougou)
            << saki.arg(AProcName, ATarget.Shougou) << QString();
    if (ASource.Kishu != ATarget.Kishu)
        out << QStringLiteral("期首に違いがありました。") << moto.arg(AProcName, date(ASource.Kishu))
            << saki.arg(AProcName, date(ATarget.Kishu)) << QString();
    if (ASource.Kimatu != ATarget.Kimatu)
        out << QStringLiteral("期末に違いがありました。") << moto.arg(AProcName, date(ASource.Kimatu))
            << saki.arg(AProcName, date(ATarget.Kimatu)) << QString();
    // Warns when entries would be lost: pasting 100 over 120 is reported, 120 over 100 is not.
    if (ASource.TotalSiwake < ATarget.TotalSiwake)
        out << QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")
            << QStringLiteral("　【%1元】：%2 件").arg(AProcName, fnFormatComma(ASource.TotalSiwake))
            << QStringLiteral("　【%1先】：%2 件").arg(AProcName, fnFormatComma(ATarget.TotalSiwake)) << QString();
    return out;
}

// True means the operation may go on: there is nothing to compare, nothing differs, or the
// operator agreed. Both paths are checked first, since a blank one would name no area.
bool TServerSentakuBox::DataCompareCheck(const QString& AProcName, const QString& ASource, const QString& ATarget)
{
    if (fnTrimSpace(ASource).isEmpty()) {
        fnMessageDlg(QStringLiteral("%1処理元のデータパスが不正です。\r").arg(AProcName), mtWarning, mbYes);
        return false;
    }
    if (fnTrimSpace(ATarget).isEmpty()) {
        fnMessageDlg(QStringLiteral("%1処理先のデータパスが不正です。\r").arg(AProcName), mtWarning, mbYes);
        return false;
    }
    const QString target = local(fnExcludeDelim(ATarget));
    // A missing target folder is created here, and the result of that decides, as there is no data
    // to compare.
    if (!QFileInfo(target).isDir())
        return fnForceDir(target);
    if (!QFileInfo::exists(QDir(target).filePath(DataFileName)))
        return true;
    // Two local records are used, so the comparison leaves FDataInfomationRec alone.
    TDataInfomationRec src, dst;
    FDataInfomation.InitRecord(src);
    FDataInfomation.InitRecord(dst);
    FDataInfomation.ReadIniFile(local(fnExcludeDelim(ASource)), src);
    FDataInfomation.ReadIniFile(target, dst);
    const QStringList lines = fnKyoyuCompareLines(AProcName, src, dst);
    if (lines.isEmpty())
        return true;
    return showBox(QStringLiteral("データ照合チェックの結果"), QStringList{QStringLiteral("以下の項目に違いが検出されました。")} + lines,
                   QStringLiteral("データ%1処理の続行に同意します。").arg(AProcName)) == mrOk;
}

// The first press remembers and marks the source, the second replaces the focused area with it.
// FCopy tells the two apart, and a bare caption for F2 stops both.
void TServerSentakuBox::F2Click()
{
    const int32_t row = focusedRow();
    TDataListRec* r = GetRowDataRec(row);
    if (!r || FuncCaption(113) == QStringLiteral("F2:"))
        return;
    if (!FCopy) {
        // Copy step: the source is marked and remembered by its folder.
        if (!cloudFetch(*r)) {
            FCopy = false;
            SetFuncCaption();
            return;
        }
        const QString source = fnExcludeDelim(r->DataPath);
        // Only an idle source is accepted. A damaged one is turned away too, because its status
        // differs from nvdsNone.
        if (CheckDataStatus(source, true, true) != nvdsNone) {
            FCopy = false;
            SetFuncCaption();
            return;
        }
        FCopy = true;
        FCopyDataPath = source;
        // Copied by value, as the list may be read again, for instance by a new sort, before the
        // paste comes. The copy gets its changed name here.
        FCopyData = *r;
        FCopyData.DataListName = fnCopyDataName(r->DataListName);
        FCopyData.Display_DataListName = FCopyData.DataListName;
        FCopyData.TempKey = m_grid->item(row, kycol::Parent)->text().toInt();
        const int32_t e = FCopyData.TempKey;
        // The whole entry is kept with its children, since CopyChildData needs them after the list
        // may have changed. An index out of range gives an empty entry.
        FCopySource = e >= 0 && e < static_cast<int32_t>(FDataList.size()) ? FDataList[static_cast<size_t>(e)] : TDataSentakuRec{};
        // From here the share shows the source as being copied. The mark must be taken off on each
        // way out, by endCopy or by the End object of the paste step.
        SetDataStatus(source, nvdsCopy);
        SetFuncCaption();
        return;
    }
    // Paste step: every end leaves the source idle and no copy pending.
    QString source = local(FCopyDataPath);
    const QString target = local(fnExcludeDelim(r->DataPath));
    const bool childTarget = m_grid->item(row, kycol::Gassan)->text().toInt() == 10;
    FCopy = false;
    struct End {
        TServerSentakuBox* self;
        QString source;
        ~End()
        {
            // Works on its own copy of the path, taken before pasteCloudSource redirects the local
            // variable, so it is the area in the share that is released. SetDataStatus catches
            // std::exception errors, which matters inside a destructor.
            self->SetDataStatus(source, nvdsNone);
            self->FCopyDataPath.clear();
            self->FCloudRecvPath.clear();
            self->SetFuncCaption();
        }
    } end{this, source};
    // Pasting an area onto itself ends quietly, with the source released.
    if (target.isEmpty() || QDir::cleanPath(source) == QDir::cleanPath(target))
        return;
    // The copy reads and the paste replaces only areas of the share.
    if (refusedOutsideShare(FKyoyuDataPath, FCopyDataPath, QStringLiteral("貼り付け処理"))
        || refusedOutsideShare(FKyoyuDataPath, r->DataPath, QStringLiteral("貼り付け処理")))
        return;
    if (cloudUsable() && r->CloudShare == nvcsUse) {
        fnMessageDlg(QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"), mtInformation, mbOK);
        return;
    }
    // A vacant area reports nvdsNone and is accepted as a target. A damaged one goes on too, but
    // with a question of its own in place of the comparison.
    const TNvDataStatus s = CheckDataStatus(r->DataPath, false, true);
    if (s != nvdsNone && s != nvdsHason)
        return;
    // The copy's files replace the target's whole, its database with the
    // owner recorded in it: the target's owner must keep reading and writing
    // it. The copy is the one pasted (of a cloud-share source, the cloud's
    // copy fetched at the copy step, not the area's). Said before the
    // comparison.
    const QString fetched = fetchedCloudSource();
    if (!fnDataSetOwnerKept(target, QStringLiteral("データの貼り付け"), fetched.isEmpty() ? source : fetched, true))
        return;
    if (s == nvdsHason) {
        if (fnMessageDlg(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。\rよろしいですか？"),
                         mtConfirmation, mbOKCancel) != mrOk)
            return;
    } else if (!DataCompareCheck(QStringLiteral("貼り付け"), FCopyDataPath, r->DataPath)) {
        return;
    }
    // A target below the source would make the folder copy run into itself. The slash added to
    // both sides keeps "/s/ab" from counting as part of "/s/a".
    if (!childTarget && (target + QLatin1Char('/')).startsWith(source + QLatin1Char('/'))) {
        fnMessageDlg(QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"), mtError, mbOK);
        return;
    }
    // Asked right before the copy overwrites the target: an area another
    // computer has taken keeps its data and its mark.
    if (AreaTaken(row, QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。")))
        return;
    // For a cloud source this changes source to the received folder. It comes after the checks and
    // questions, so a paste given up earlier has not touched the received copy.
    pasteCloudSource(source);
    const int32_t targetEntry = m_grid->item(row, kycol::Parent)->text().toInt();
    const bool parentTarget = !childTarget && fnIsParentKind(r->GassanDataKbn);
    // Listed before the copy, because afterwards the old children could not be told from those
    // that arrived with it.
    const QStringList oldChildren = parentTarget ? fnSortedSubFolders(target) : QStringList();
    // Marks the target while its files are being replaced. It is set back once the copy has ended,
    // and to damaged if it was damaged and the copy failed.
    SetDataStatus(target, nvdsPaste);
    bool copied = false;
    QString error;
    {
        TProgressOptions o;
        o.Caption = QStringLiteral("コピー中");
        o.Text = QStringLiteral("データのコピー中…");
        o.AviFile = QDir(SystemDef.EXEPATH).filePath(QStringLiteral("progress.avi"));
        copied = fnRunWithProgress(this, o, [&] {
            return childTarget ? fnKyoyuPasteChildData(source, target, &error) : fnCopyFolderContent(source, target, &error);
        });
    }
    if (copied)
        platform::crashPoint("shared.paste-copied");
    // Why the information file could not be written once the copy stood
    // (empty: written).
    QString unwritten = SetDataStatus(target, s == nvdsHason && !copied ? nvdsHason : nvdsNone);
    if (!copied) {
        // Nothing of the target changed: it is not rewritten as the copy.
        qCWarning(lcShared).noquote() << "paste failed:" << error;
        fnMessageDlg(QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更していません。"), mtWarning, mbYes);
        return;
    }
    if (parentTarget) {
        // The target's old children go once the copy arrived; folders the copy
        // brought along are the new ones and stay.
        ClearChildData(targetEntry, oldChildren, fnSortedSubFolders(source));
    }
    TDataInfomationRec info;
    FDataInfomation.InitRecord(info);
    // The file now in the target came with the copy. The fields set below are replaced by those
    // remembered at the copy step, among them the changed name.
    FDataInfomation.ReadIniFile(target, info);
    info.Shougou = FCopyData.Shougou;
    info.Code = FCopyData.DataCode;
    info.DataListName = FCopyData.DataListName;
    info.UpdateLock = FCopyData.UpdateLock;
    info.GassanDataKbn = FCopyData.GassanDataKbn;
    info.ReadOnly = FCopyData.ReadOnly;
    try {
        FDataInfomation.WriteIniFile(target, QStringLiteral("DATAINFO"), info);
        // The area's share mark is reset, so a mark brought along with the copied files does not
        // leave the target shown as in use.
        FDataInfomation.WriteIniFileKyoyuDataStatus(target, nvksNone);
    } catch (const std::exception& e) {
        qCWarning(lcShared) << "the information file could not be written:" << e.what();
        if (unwritten.isEmpty())
            unwritten = fnUserErrorText(e);
    }
    fnKyoyuSetDataListRec(*r, info, false);
    // fnKyoyuSetDataListRec leaves this field alone, so a target that was damaged has to be marked
    // as sound here, before CheckDataArea writes the row.
    r->Data_Status = nvdbOK;
    CheckDataArea(*r);
    if (!childTarget)
        CopyChildData(targetEntry);
    // Copied out because r points into the list that the next line replaces.
    const QString targetPath = r->DataPath;
    DataListRead(nvrmDataBase);
    DataListDisplay();
    for (int i = 0; i < m_grid->rowCount(); ++i)
        if (m_grid->item(i, kycol::Path)->text().compare(targetPath, Qt::CaseInsensitive) == 0) {
            m_grid->setCurrentCell(i, kycol::Code);
            break;
        }
    // The copy stands: what could not follow is said as such.
    if (!unwritten.isEmpty())
        fnMessageDlg(QStringLiteral("データの貼り付けは完了しましたが、データの情報を書き込めませんでした。\r") + unwritten, mtWarning, mbYes);
}

// Must run while the entry still has the target's old kind, that is before F2Click fills the row
// with the copy's values. Otherwise the old children would not be recognised.
void TServerSentakuBox::ClearChildData(int32_t AEntry, const QStringList& AOldChildren, const QStringList& AKeep)
{
    if (AEntry < 0 || AEntry >= static_cast<int32_t>(FDataList.size()))
        return;
    TDataSentakuRec& e = FDataList[static_cast<size_t>(AEntry)];
    if (fnIsParentKind(e.Data.GassanDataKbn)) {
        KyoyuMode mode;
        FDataSentakuList.DeleteServerDataListChildRecord(e.Data, true);
        const QString folder = local(fnExcludeDelim(e.Data.DataPath));
        // Old {a, b} with {b} in the copy leaves only a to be removed, and that just when it holds
        // a data set. Other folders below the area stay.
        for (const QString& name : AOldChildren)
            if (!AKeep.contains(name) && fnFolderHoldsDataSet(QDir(folder).filePath(name)))
                fnRemoveSubFolder(folder, name);
    }
    e.ChildDataCnt = 0;
    e.ChildData.clear();
}

// Gives the target's entry the children remembered from the source, as catalogue rows and in
// memory. The folders themselves arrived with the copy, so no files are handled here.
void TServerSentakuBox::CopyChildData(int32_t AEntry)
{
    if (AEntry < 0 || AEntry >= static_cast<int32_t>(FDataList.size()))
        return;
    TDataSentakuRec& t = FDataList[static_cast<size_t>(AEntry)];
    t.ChildDataCnt = 0;
    t.ChildData.clear();
    // Unless both the copied row and its entry are of a parent kind there are no children to carry
    // over, and the target's list stays empty.
    if (!fnIsParentKind(FCopyData.GassanDataKbn) || !fnIsParentKind(FCopySource.Data.GassanDataKbn))
        return;
    KyoyuMode mode;
    for (TDataListRec c : FCopySource.ChildData) {
        c.Rec = t.Data.Rec;
        // Moves the child's path from the source area to the target: X:\share\a\c1 becomes
        // X:\share\b\c1 when a is pasted onto b. Case is ignored because the stored paths may
        // differ in it.
        c.DataPath.replace(fnExcludeDelim(FCopySource.Data.DataPath), fnExcludeDelim(t.Data.DataPath), Qt::CaseInsensitive);
        FDataSentakuList.UpdateServerDataListRecord(c, 0, true);
        t.ChildData.push_back(c);
    }
    t.ChildDataCnt = static_cast<int32_t>(t.ChildData.size());
}

void TServerSentakuBox::DataAreaAdd()
{
    if (FKyoyuDataPath.isEmpty() || FuncCaption(115) == QStringLiteral("F4:"))
        return;
    // Counts all areas of the share and not just those a search shows: with 1999 one more can be
    // added, with 2000 none.
    if (FDataList.size() >= 2000) {
        fnMessageDlg(QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(2000), mtWarning, mbYes);
        return;
    }
    QString name;
    {
        KyoyuMode mode;
        name = FDataSentakuList.GetServerMaxDirName(FKyoyuDataPath, 1);
    }
    bool ok = false;
    // AskAreaName, when set, stands in for the input box and may change the proposed name. False
    // from either one ends the operation with nothing created.
    if (AskAreaName) {
        ok = AskAreaName(name);
    } else {
        TInputDlgBox d(this);
        d.ManualFree = true;
        d.ProcType = 0;
        d.WindowTitle = QStringLiteral("データの領域追加");
        d.MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
        d.InputText = name;
        d.InputMaxLength = 10;
        d.InputImeMode = imDisable;
        d.SetInputType(40);
        d.InputHint = QStringLiteral("ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。|ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。");
        d.SetPrepare(true);
        ok = d.exec() == 1;
        name = d.InputText;
    }
    if (!ok)
        return;
    // Names are trimmed and made lower case before the existence test, so the test and the new
    // folder use the same spelling.
    name = fnTrimSpace(name).toLower();
    if (name.isEmpty())
        return;
    const QString folder = fnDataPathJoin(FKyoyuDataPath, name);
    if (QFileInfo::exists(local(folder))) {
        fnMessageDlg(QStringLiteral("\"%1\"は既に作成されています。").arg(folder), mtWarning, mbYes);
        return;
    }
    // The folder comes first, and the catalogue row is written once it exists, so a failure here
    // leaves no row without a folder.
    if (!fnForceDir(local(folder))) {
        fnMessageDlg(QStringLiteral("\"%1\"の作成に失敗しました。").arg(folder), mtWarning, mbYes);
        return;
    }
    TDataSentakuRec e;
    fnKyoyuSetDataListRec(e.Data, TDataInfomationRec{}, true);
    // The name must not be blank: CheckDataArea writes a row for an area without a database only
    // when it has a name.
    e.Data.DataListName = AtarasiiRyouiki;
    e.Data.Display_DataListName = AtarasiiRyouiki;
    e.Data.DataPath = folder;
    CheckDataArea(e.Data);
    DataListRead(nvrmDataBase);
    DataListDisplay();
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (m_grid->item(r, kycol::Path)->text().toLower() == folder.toLower()) {
            focusRow(r);
            break;
        }
}

bool TServerSentakuBox::DataDelete(bool AMessage)
{
    if (FuncCaption(116) == QStringLiteral("F5:"))
        return false;
    const int32_t row = focusedRow();
    TDataListRec* r = GetRowDataRec(row);
    // A child is not deleted alone; it goes with the folder of its parent.
    if (!r || m_grid->item(row, kycol::Gassan)->text().toInt() == 10)
        return false;
    // An area without a folder is never deleted: an empty path would name the share itself.
    if (fnTrimSpace(r->DataPath).isEmpty() || fnExcludeDelim(r->DataPath) == fnExcludeDelim(FKyoyuDataPath))
        return false;
    if (r->CloudShare == nvcsUse) {
        fnMessageDlg(QStringLiteral("クラウドシェアデータのため削除処理は行えません。"), mtInformation, mbOK);
        return false;
    }
    if (refusedOutsideShare(FKyoyuDataPath, r->DataPath, QStringLiteral("削除処理")))
        return false;
    // A vacant area reports nvdsNone and can be deleted, and so can a damaged one. For another
    // state the check has already shown its box.
    const TNvDataStatus s = CheckDataStatus(r->DataPath, false, true);
    if (s != nvdsNone && s != nvdsHason)
        return false;
    const QStringList lines{QStringLiteral("選択中のデータを削除します。"), QString(), QStringLiteral("【データ名】"),
                            QStringLiteral("　") + m_grid->item(row, kycol::Name)->text(), QString(), QStringLiteral("【会計期間】"),
                            QStringLiteral("　") + m_grid->item(row, kycol::Kikan)->text(), QString(),
                            QStringLiteral("【データフォルダ】"), QStringLiteral("　") + m_grid->item(row, kycol::Path)->text()};
    const QString inUse = QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。");
    if (AreaTaken(row, inUse))
        return false;
    if (showBox(QStringLiteral("データの削除"), lines, QStringLiteral("データの削除に同意します")) != mrOk)
        return false;
    // Asked again right before the folder goes: the area may have been taken
    // while the agreement box was open.
    if (AreaTaken(row, inUse))
        return false;
    // Shares have no recycle bin: the folder is removed (a link as a link).
    const QString folder = areaFolder(FKyoyuDataPath, r->DataPath);
    TProgressOptions o;
    o.Caption = QStringLiteral("データの削除");
    o.Text = QStringLiteral("データの削除中、しばらくお待ちください…");
    const bool ok = !folder.isEmpty() && fnRunWithProgress(this, o, [&folder] { return platform::fileops::removePath(folder); });
    // The rescan follows a failure as well, because part of the folder may be gone. It replaces
    // the list, so r must not be used after it.
    DataListRefresh();
    if (!ok && AMessage)
        fnMessageDlg(QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。"), mtError, mbYes);
    return ok;
}

void TServerSentakuBox::F12Click()
{
    // Clears an earlier result, so a refusal below is not taken for a choice.
    setResult(0);
    if (FuncCaption(123) == QStringLiteral("F12:"))
        return;
    const int32_t row = focusedRow();
    if (row < 0 || m_grid->item(row, kycol::Gassan)->text().toInt() == 10)
        return;
    const TDataListRec* r = GetRowDataRec(GetParentRowIndex(row));
    if (!r)
        return;
    // Both are filled before the checks that follow, so they count as the choice only when the
    // dialog closes with 1.
    FDataPath = r->DataPath;
    FDataName = r->DataListName;
    // An area in use that still has a placeholder name is probably being filled by someone else. A
    // named data set is not stopped here for being in use.
    if (GetKyouyuStatus(FDataPath) == nvksExec && (FDataName == AkiRyouiki || FDataName == AtarasiiRyouiki)) {
        fnMessageDlg(QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"), mtInformation, mbOK);
        return;
    }
    // The list comes from the catalogue and can be older than the share, so the folder is looked
    // for before it is handed out.
    if (!QFileInfo(local(FDataPath)).isDir()) {
        fnMessageDlg(QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。\r"
                                    "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。"),
                     mtInformation, mbOK);
        return;
    }
    // One damaged child is enough to refuse the whole consolidated data set. The box names the
    // first one found.
    if (fnIsParentKind(r->GassanDataKbn)) {
        const int32_t e = m_grid->item(row, kycol::Parent)->text().toInt();
        for (const TDataListRec& c : FDataList[static_cast<size_t>(e)].ChildData)
            if (c.Data_Status == nvdbHason) {
                showBox(QStringLiteral("選択データの状態"),
                        {QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                        "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"),
                         QStringLiteral("【データフォルダ】"), QStringLiteral("　") + c.DataPath, QString(),
                         QStringLiteral("【オペレータ】"), QString(), QStringLiteral("【オペレータ名】"), QString()},
                        QString());
                return;
            }
    }
    done(1);
}

void TServerSentakuBox::ESCClick()
{
    if (!m_bottom->isEnabled() || FuncCaption(27) == QStringLiteral("ESC:"))
        return;
    // The first ESC gives up a pending copy and leaves the dialog open; the next one closes it.
    if (FCopy) {
        endCopy();
        SetFuncCaption();
        return;
    }
    // Closes with 2, where a choice closes with 1.
    done(2);
}

void TServerSentakuBox::btnListUpdateClick()
{
    if (FDrive.isEmpty())
        return;
    QString question = QStringLiteral("データリストの更新を行います。");
    if (btnSearchCancel->isEnabled())
        question += QStringLiteral("検索実行中のため検索は解除されます。");
    question += QStringLiteral("\rよろしいですか？");
    if (fnMessageDlg(question, mtConfirmation, mbYesNo) != mrYes)
        return;
    // The search is released before the scan, because DataListRead filters by the conditions in
    // force at that moment.
    if (btnSearchCancel->isEnabled())
        releaseSearch();
    DataListRefresh();
    pcForceForeground(this);
    SetFuncCaption();
}

void TServerSentakuBox::releaseSearch()
{
    TDataKensakuRec& w = FDataKensakuRec[1];
    w.JyokenUse = 0;
    // The conditions have to be cleared as well, since the filter does not look at JyokenUse. The
    // stored conditions in element 0 are left for the next search.
    fnClearKensakuConditions(w);
    btnSearchCancel->setEnabled(false);
}

void TServerSentakuBox::btnSearchClick(bool ACancel)
{
    if (ACancel) {
        releaseSearch();
        DataListRead(nvrmDataBase);
        DataListDisplay();
    } else {
        TDataListKensakuBox* search = DataListKensakuBox();
        search->SetProcType(1);
        // The search box starts from the stored conditions, so they come up again after a search
        // has been released.
        search->DataKensakuRec = FDataKensakuRec[0];
        search->SetPrepar(true);
        if (search->exec() == mrOk) {
            FDataKensakuRec[0] = search->DataKensakuRec;
            search->UpdateRecord(FDataKensakuRec[0]);
            FDataKensakuRec[1] = FDataKensakuRec[0];
            // The stored record may carry another sort, so the one chosen in the grid is put over
            // it. After a cancel neither record is changed.
            FDataKensakuRec[1].SortCol = FSortCol;
            FDataKensakuRec[1].SortType = FSortType;
            DataListRead(nvrmDataBase);
            DataListDisplay();
            btnSearchCancel->setEnabled(true);
        }
    }
    SetFuncCaption();
}

void TServerSentakuBox::btnDataInfoClick()
{
    const int32_t row = focusedRow();
    TDataListRec* r = GetRowDataRec(row);
    if (!r)
        return;
    // A database user who may not read the data set is told so, and who owns
    // it, in place of the details the dialog's reads would fail to get.
    if (!fnDataSetReadable(local(fnExcludeDelim(r->DataPath)), kDetailsWhat))
        return;
    TDataSyosaiInfoBox d(this);
    d.ManualFree = true;
    d.ProcType = 1;
    // The details box works on the live record through this pointer, so the list must not be read
    // again while it is open.
    d.DataListRec = r;
    d.Catalogue = &FDataSentakuList;
    d.DataPath = local(fnExcludeDelim(r->DataPath));
    d.Data_UpdateLock = r->UpdateLock;
    d.Data_ReadOnly = r->ReadOnly;
    d.ListName = r->DataListName;
    d.FormEnabled = false;
    d.SetPrepar(true);
    const int result = d.exec();
    if (result == mrOk) {
        // Clears the lock in the record, in the information file and in the hidden cells, so that
        // the three agree before the row is written to the catalogue.
        if (d.StatusClear) {
            r->DataLock = 0;
            SetDataStatus(r->DataPath, nvdsNone);
            m_grid->item(row, kycol::Lock)->setText(QString::number(r->DataLock));
            m_grid->item(row, kycol::LockUser)->setText(QStringLiteral("0"));
        }
        KyoyuMode mode;
        FDataSentakuList.UpdateServerDataListRecord(*r, 1, true);
    }
    // Tested apart from the result, so a data set rebuilt in the box is recorded even when the box
    // was not closed with OK. The refresh comes last because it makes r invalid.
    if (d.SaikotikuZumi) {
        SetDataStatus(r->DataPath, nvdsNone);
        r->Data_Status = nvdbOK;
        {
            KyoyuMode mode;
            FDataSentakuList.UpdateServerDataListRecord(*r, 1, true);
        }
        DataListRefresh();
    }
    SetFuncCaption();
}

// Returns an empty string when the status was written, otherwise the text of the error. Failures
// are logged and not thrown, so a caller that ignores the result goes on.
QString TServerSentakuBox::SetDataStatus(const QString& AFolder, TNvDataStatus AStatus)
{
    try {
        FDataInfomation.WriteIniFileDataStatus(local(fnExcludeDelim(AFolder)), AStatus);
    } catch (const std::exception& e) {
        qCWarning(lcShared) << "the state of" << AFolder << "could not be written:" << e.what();
        return fnUserErrorText(e);
    }
    return QString();
}

void TServerSentakuBox::btnMountClick()
{
    int result = -1;
    // Has a catch of its own, so a failing call leads to advice to use the system's own function
    // instead of the general error message.
    try {
        result = MountDialog ? MountDialog() : fnDriveMapDialog(this);
    } catch (const std::exception& e) {
        qCWarning(lcShared) << "the drive map could not be offered:" << e.what();
        fnMessageDlg(QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\rOSの機能からネットワークドライブの割り当てを行って下さい。"),
                     mtInformation, mbOK);
        result = -1;
    }
    // A result of 0 means that the drives may have changed, so the drive box is rebuilt before the
    // scan, which needs the drive chosen there.
    if (result == 0) {
        MakeDriveList();
        if (!FDrive.isEmpty())
            DataListRefresh();
    }
    pcForceForeground(this);
    SetFuncCaption();
}

void TServerSentakuBox::cboxDataListUpdateClick()
{
    // Takes effect at the next opening or change of drive. SetPrepare can set the box without
    // coming here, because setChecked does not emit clicked.
    SystemDef.KyoyuListKousin = cboxDataListUpdate->isChecked() ? 1 : 0;
}

void TServerSentakuBox::F1Click()
{
    if (FuncCaption(112) == QStringLiteral("F1:"))
        return;
    ShowHtmlHelp();
    m_grid->setFocus();
    SetFuncCaption();
}

void TServerSentakuBox::DataListPrint()
{
    if (FuncCaption(119) == QStringLiteral("F8:"))
        return;
    if (m_grid->rowCount() == 0) {
        fnMessageDlg(QStringLiteral("共有データリストが表示されていません。"), mtInformation, mbYes);
    } else {
        // The print gets the whole list together with the filtered indexes, the same pair from
        // which the grid is drawn.
        fnKyoyuListPrint(this, FDataList, FOutputDataList);
    }
    m_grid->setFocus();
    SetFuncCaption();
}

void TServerSentakuBox::showCallout()
{
    txtIncSerch->setText(FKensakuKey);
    // The place is worked out when the callout appears, so it does not move while more characters
    // are typed. With the starting widths x is 40 + 58 = 98 pixels into the grid.
    if (!m_callout->isVisible()) {
        const int x = m_grid->columnWidth(kycol::No) + static_cast<int>(0.9 * m_grid->columnWidth(kycol::Code));
        const int y = static_cast<int>(0.6 * std::max(m_grid->verticalHeader()->defaultSectionSize(), 1));
        m_callout->move(m_grid->viewport()->mapToGlobal(QPoint(x, y)));
        m_callout->adjustSize();
        m_callout->show();
    }
}

void TServerSentakuBox::hideCallout()
{
    txtIncSerch->clear();
    m_callout->hide();
}

bool TServerSentakuBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        try {
            // Enter is used up here, so the table does not handle it a second time.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                F12Click();
                return true;
            }
            // Shift and the keypad still produce characters for the search, while combinations
            // with Ctrl or Alt go on to the base class.
            if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::ShiftModifier || k->modifiers() == Qt::KeypadModifier)
                if (IncSearchKey(k->text()))
                    return true;
        } catch (const std::exception& ex) {
            // Qt does not support exceptions leaving an event handler, so the error is shown here
            // and the key counts as handled.
            pcMessageDlgDetail(QStringLiteral("処理に失敗しました。"), QString::fromUtf8(ex.what()), mtError);
            return true;
        }
    }
    return TBSDI::eventFilter(watched, e);
}

// The copy's source lives in the cloud share: its current copy is fetched
// first. False when the fetch failed (the transfer has said why).
bool TServerSentakuBox::cloudFetch(const TDataListRec& r)
{
    // Forgets the folder of an earlier fetch. For a source that is not in the cloud it stays
    // empty, which makes fetchedCloudSource answer that there is none.
    FCloudRecvPath.clear();
    if (!cloudUsable() || r.CloudShare != nvcsUse)
        return true;
    // The cloud's copy is restored into the program's receive folder: no
    // data set anyone reaches is replaced here, so nobody's owner is asked.
    // The paste that puts the fetched copy in a data set's place asks, with
    // that copy (fetchedCloudSource).
    const TDataCloudHooks& cloud = DataCloudHooks();
    if (!cloud.Jyusin2) {
        fnMessageDlg(QStringLiteral("クラウドシェアの受信は利用できないため、コピーを中止します。"), mtInformation, mbOK);
        return false;
    }
    // Blocks the grid and the keys while the transfer runs, so the focused row and the copy state
    // cannot change under it. Both are enabled again after a failure as well.
    m_grid->setEnabled(false);
    m_bottom->setEnabled(false);
    SetFuncCaption();
    // Starts as a failure, so an area for which no local path is found, and hence no transfer
    // made, also stops the copy.
    int32_t result = 1;
    try {
        QString localPath;
        {
            KyoyuMode mode;
            localPath = FDataSentakuList.GetSharePathToLocalPath(r.DataPath, r.GassanDataKbn);
        }
        if (!localPath.isEmpty()) {
            result = cloud.Jyusin2(localPath, 0, FCloudRecvPath);
            // The follow-up call is made only after a transfer that returned 0.
            if (result == 0 && cloud.Kousin)
                cloud.Kousin(localPath);
        }
    } catch (const std::exception& e) {
        qCWarning(lcShared) << "the cloud copy could not be received:" << e.what();
        result = 1;
    }
    m_grid->setEnabled(true);
    m_bottom->setEnabled(true);
    SetFuncCaption();
    // Results 1 to 9 are failures; 0 and values outside that range let the copy go on.
    return !(result >= 1 && result <= 9);
}

// A source fetched from the cloud is pasted from the folder it was received
// into, without its cloud line and with its information file renewed.
QString TServerSentakuBox::fetchedCloudSource() const
{
    // An empty answer means that the area in the share is itself the source. That holds unless the
    // cloud is usable, the copied row is a cloud share and a fetch has left its folder.
    if (!cloudUsable() || FCopyData.CloudShare != nvcsUse || FCloudRecvPath.isEmpty())
        return QString();
    return local(fnExcludeDelim(FCloudRecvPath));
}

void TServerSentakuBox::pasteCloudSource(QString& source)
{
    const QString fetched = fetchedCloudSource();
    if (fetched.isEmpty())
        return;
    // The area in the share is no longer read from this point, so its copy mark is taken off
    // before source is changed.
    SetDataStatus(source, nvdsNone);
    source = fetched;
    TCloudShareIO().ClearCloudShareLine(SystemDef.SERVERNAME, source);
    if (DM) {
        // An open data connection is closed before the received folder is opened. That one is
        // closed again at once, so it is not left open while its files are copied.
        if (DM->IBDatabaseDAT.Connected())
            DM->fnAccDatDisConnected();
        if (DM->fnAccDatConnected(SystemDef.SERVERNAME, source, true))
            DM->fnAccDatDisConnected(source, false);
    }
}

void TServerSentakuBox::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    // A function key is its button: it runs the button's command, and only
    // while the button is offered (a bare caption leaves it disabled).
    const int i = key == 27 ? 0 : key == 123 ? 9 : key >= 112 && key <= 119 ? key - 111 : -1;
    // The key is set to 0 even when its button is disabled, so the base class does not act on a
    // function key that is not offered.
    if (i >= 0) {
        if (m_keys[i]->isEnabled())
            m_keys[i]->Click();
        key = 0;
    }
    TBSDI::FormKeyUp(key, shift);
}

void TServerSentakuBox::FormClose()
{
    // Closing with a copy pending would otherwise leave the source marked on the share for other
    // operators.
    endCopy();
    hideCallout();
    // The sort of this list is stored under its own list type.
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType;
    // Without a search box there is nothing to store the sort with. The list type is set on both
    // the box and the record, so the sort goes to the entry of this list.
    if (FDataListKensakuBox) {
        FDataListKensakuBox->SetProcType(1);
        FDataKensakuRec[1].ListType = 1;
        FDataListKensakuBox->UpdateRecordSortField(FDataKensakuRec[1]);
    }
    TBSDI::FormClose();
}
