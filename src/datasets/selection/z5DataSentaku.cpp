/*
 * Runs the dialog in which the operator picks a data set. DataListLoad fills FDataList from the
 * catalogue, FilterDataList reduces it to indexes in FOutputDataList, and DataListDisplay turns
 * these into grid rows whose Parent and Child cells lead back to the entry. A choice goes through
 * F12Click, which checks the data set's state and version, puts its path into SystemDef and ends
 * in done, where CanCloseQuery may still refuse the close. SetFuncKeys has to run after a change
 * of row, focus or mode, since it decides which keys and buttons act. Work such as copy, backup or
 * restore comes from outside through DataSentakuCommands.
 */
#include "datasets/selection/z5DataSentaku.h"

#include "common/uAccDbError.h"
#include "datasets/selection/z5DataListKensaku.h"
#include "common/uAccEndRequest.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "database/SchemaProcedures.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "masters/z5GassanSyori.h"
#include "platform/db/IBError.h"
#include "platform/db/ServerSilence.h"
#include "ui/xAnimeProgressDialog.h"
#include "ui/xBackgroundWork.h"
#include "ui/z5InputDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>

Q_LOGGING_CATEGORY(lcSentaku, "nv.datasets.selection")

bool DataConvertBusy = false;

namespace {

const QString kBadPath = QStringLiteral("データフォルダパスが不正です。\r処理を中止します。");
const QString kDamagedData = QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r"
                                            "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                            "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
// Hint texts have the form "short|long". SetHintTexts puts this one on the grid in place of the
// usual hint while the focused row is damaged.
const QString kDamagedHint = QStringLiteral("このﾃﾞｰﾀは破損しているため選択できません。|このﾃﾞｰﾀは破損しているため選択できません。\r\n"
                                            "［情報］の［F7:再構築］でﾃﾞｰﾀを再構築するか、保存したﾃﾞｰﾀを復元してください。");
const QString kNoData = QStringLiteral("このフォルダには財務データがありません。");

int32_t lockValue(int32_t opcode)
{
    // The operator number within the group; a group of 0 counts as 1 so the
    // division is always defined.
    const int32_t group = std::max<int32_t>(SystemDef.GROUPID, 1);
    // Group 2 divides by 20000, so opcode 20015 gives 15. Group 0 is taken as 1 and divides by
    // 10000, so opcode 15 stays 15. The same form is stored in DataLock and shown in the lock
    // messages, so both must keep using this function.
    return opcode % (group * 10000);
}

// "major.minor.revision" in one allocation.
QString versionText(int32_t major, int32_t minor, int32_t revision)
{
    // An int32_t needs at most 11 characters ("-2147483648"); three of them and two dots make 35.
    // to_chars therefore cannot run out of room, and its error code is not looked at. No
    // terminator is written, as the length is passed on explicitly.
    char buf[3 * 11 + 2];
    char* const end = buf + sizeof buf;
    char* p = std::to_chars(buf, end, major).ptr;
    *p++ = '.';
    p = std::to_chars(p, end, minor).ptr;
    *p++ = '.';
    p = std::to_chars(p, end, revision).ptr;
    return QString::fromLatin1(buf, p - buf);
}

// The fiscal year as shown, "<n> 期", in one allocation.
QString nendoText(int32_t nendo)
{
    // Eleven characters hold the longest int32_t. The two units reserved on top are the blank and
    // the one character after it, so the appends below need no second allocation.
    char buf[11];
    const char* const p = std::to_chars(buf, buf + sizeof buf, nendo).ptr;
    QString out;
    out.reserve((p - buf) + 2);
    out.append(QLatin1StringView(buf, p - buf));
    out.append(u" 期");
    return out;
}

// The file whose presence decides whether a folder counts as holding a data set. The share checks
// and ReloadChildData build the same name by hand from a folder already in local form.
QString dataFileOf(const QString& folder)
{
    return fnDataPathToLocal(folder) + QLatin1Char('/') + DataFileName;
}

void info(const QString& text)
{
    fnMessageDlg(text, mtInformation, mbOK);
}

// Runs a handler's work so that no exception leaves the event handler: a
// failure is reported and the dialog stays.
template <class F>
void guarded(F&& work)
{
    // The database handler reports through pcSentakuErrFbAccess, which names the database in the
    // log; other standard exceptions get the plain error message. Neither rethrows, so the code
    // after a guarded call runs after a failure too.
    try {
        work();
    } catch (const EIBError& e) {
        pcSentakuErrFbAccess(e, QStringLiteral("TDataSentakuBox"), QStringLiteral("処理に失敗しました。"));
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("処理に失敗しました。"), e, mtError);
    }
}

bool isCloudShare()
{
    // Without a data module the cloud share counts as not available, and FormCreate then hides its
    // button and its column.
    return DM && DM->IsCloudShare(false);
}

bool serverFileExists(const QString& file)
{
    // Without a data module the answer is false, so callers treat the file as not there.
    return DM && DM->ServerFileOperation(QStringLiteral("FExist"), file, QString());
}

// False only when the validation ran and found the database unusable.
bool validateData(const QString& folder)
{
    // With no data module to ask, the data set counts as usable. The caller turns false into the
    // damaged result -3, so an unanswered question must not end up as false.
    return !DM || DM->ValidateFbDataBase(SystemDef.SERVERNAME, folder, 1, 0) != 0;
}

// The version of a data set whose catalogue row carries none, read from its
// database; empty when it cannot be read (the check then fails closed).
QString readDataVersionText(const QString& folder)
{
    if (!DM)
        return QString();
    // Remembers whether the data database was already connected, so that the function closes only
    // a connection it opened itself and leaves the program's current one alone.
    const bool wasOpen = DM->IBDatabaseDAT.Connected();
    if (!DM->fnAccDatConnected(SystemDef.SERVERNAME, folder, false))
        return QString();
    // DbUpdateInit gets no version text here and takes the version from the connected database, so
    // it has to run before the disconnect below. The text is copied out of the check afterwards,
    // when the connection is no longer needed.
    TDbVersionCheck check;
    check.DbUpdateInit(TDbVersionCheck::kDataSetDb);
    if (!wasOpen)
        DM->fnAccDatDisConnected(folder, false);
    return check.VersionKnown() ? check.DBVersion() : QString();
}

// What the dialog asks of the server (the list it shows, what a choice asks
// of the data set). Through a server it is asked off the user-interface
// thread: the window stays drawn, the wait is shown, and it can be left:
// [キャンセル] ends at once the connections whose server gives no answer, and
// the program says the connection was lost as it would at the silence limit;
// a server that answers is waited for. On this computer it is asked at once.
template <class F>
auto askedOfTheServer(QWidget* parent, const QString& caption, const QString& text, F&& work)
{
    // Both branches return what the work returns, and the deduced return type forces the two to
    // agree. Callers use it directly: DataListPrepare gets its entry count this way and F12Click
    // the result of its check.
    if (AppType == nvatSA)
        return std::forward<F>(work)();
    TProgressOptions o;
    o.Caption = caption;
    o.Text = text;
    o.CancelButton = true;
    o.OnCancel = [] { platform::EndSilentServerConnections(); };
    return fnRunWithProgress(parent, o, std::forward<F>(work));
}

// What a choice asks of the data set before it is taken (its state, its file,
// its version).
template <class F>
auto askedOfTheDataSet(QWidget* parent, F&& work)
{
    return askedOfTheServer(parent, QStringLiteral("データの確認"), QStringLiteral("データの状態を確認中です…"),
                            std::forward<F>(work));
}

} // namespace

TDataSentakuCommands& DataSentakuCommands()
{
    // One table for the whole program, created at the first call. A slot left empty is the normal
    // sign for a command the program does not provide: SetFuncKeys disables its key or button, and
    // runCommand returns at once on it.
    static TDataSentakuCommands commands;
    return commands;
}

void pcRegisterDataSentaku()
{
    // The string is the name under which the class is registered and differs from the class name.
    // Code that asks for the dialog by name depends on exactly this spelling.
    RegisterModuleClass<TDataSentakuBox>(QStringLiteral("NvDataSenkaku"));
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TDataSentakuBox::TDataSentakuBox(QWidget* parent) : TBSDI(parent, bsSizeable)
{
    FormCreate();
}

// Defined here, where TDataListKensakuBox is a complete type, because the smart pointer that owns
// the search dialog needs the full type to delete it.
TDataSentakuBox::~TDataSentakuBox() = default;

void TDataSentakuBox::FormCreate()
{
    // Builds the controls, connects their signals and then hides what the application type does
    // not use. The list is not read here: that waits for SetPrepare, when the process type and the
    // options are known.
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    // Working copies of the current data place. Choosing another place changes these members, and
    // FormClose writes the number back to SystemDef, except for dsptOnlySACall.
    FDataPlaceRec = SystemDef.DataPlaceRec;
    FDataPlacePath = SystemDef.IBPATHDEF;
    FDataSentakuList.FAppType = AppType;
    FDataInfomation.SetAppType(AppType);
    FDataInfomation.FAppType = AppType;

    setWindowTitle(AppType == nvatCS ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
    resize(980, 560);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnKyoyuDataDown = new QPushButton(QStringLiteral("共有取得"), this);
    btnKyoyuDataUp = new QPushButton(QStringLiteral("共有保管"), this);
    cboxKyoyuDataAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), this);
    btnCloudShare = new QPushButton(QStringLiteral("ｸﾗｳﾄﾞ"), this);
    btnDataConvert = new QPushButton(QStringLiteral("ﾃﾞｰﾀ移行"), this);
    btnSearch = new QPushButton(QStringLiteral("検索"), this);
    btnSearchCancel = new QPushButton(QStringLiteral("検索解除"), this);
    btnDataInfo = new QPushButton(QStringLiteral("情報"), this);
    btnListUpdate = new QPushButton(QStringLiteral("更新"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{btnKyoyuDataDown, btnKyoyuDataUp, cboxKyoyuDataAuto, btnCloudShare,
                                                        btnDataConvert})
        top->addWidget(w);
    top->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{btnSearch, btnSearchCancel, btnDataInfo, btnListUpdate})
        top->addWidget(w);
    root->addLayout(top);

    pnlDataMan = new QWidget(this);
    auto* place = new QHBoxLayout(pnlDataMan);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(new QLabel(QStringLiteral("データの場所:"), pnlDataMan));
    cmbDataMan = new QComboBox(pnlDataMan);
    cmbDataMan->setMaxVisibleItems(10);
    btnDataMan = new QPushButton(QStringLiteral("設定"), pnlDataMan);
    place->addWidget(cmbDataMan, 1);
    place->addWidget(btnDataMan);
    root->addWidget(pnlDataMan);
    // Enter belongs to the grid (the selection); it never clicks a side button.
    for (QPushButton* b : {btnKyoyuDataDown, btnKyoyuDataUp, btnCloudShare, btnDataConvert, btnSearch, btnSearchCancel,
                           btnDataInfo, btnListUpdate, btnDataMan})
        b->setAutoDefault(false);

    cxGridView1 = new TDataSentakuModel(this);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The column header stays hidden until the columns are hidden and sized
    // (applyColumnLayout), so the view does not measure all 21 captions for a
    // header height no one sees.
    cxGrid1->horizontalHeader()->hide();
    cxGrid1->setModel(cxGridView1);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->verticalHeader()->setDefaultSectionSize(22);
    cxGrid1->setWordWrap(false);
    cxGrid1->horizontalHeader()->setHighlightSections(false);
    cxGrid1->horizontalHeader()->setSectionsClickable(true);
    // A view does not take ownership of a column delegate, so the grid is made its parent and
    // deletes it. One delegate serves the three icon columns.
    auto* icons = new TDataSentakuIconDelegate(cxGrid1);
    for (int c : {dscol::Cloud, dscol::Kyoyu, dscol::Lock})
        cxGrid1->setItemDelegateForColumn(c, icons);
    // The grid's keys, focus and clicks reach eventFilter through the base
    // form's filter of the application; watching the grid as well would hand
    // each of them over twice.
    // Tab leaves the grid for the dialog's buttons; the arrows move in it.
    cxGrid1->setTabKeyNavigation(false);
    root->addWidget(cxGrid1, 1);

    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setMaximumHeight(72);
    HintArea->setFocusPolicy(Qt::NoFocus);
    root->addWidget(HintArea);
    HintObject = HintArea;

    pnlBottom = new QWidget(this);
    auto* keys = new QHBoxLayout(pnlBottom);
    keys->setContentsMargins(0, 0, 0, 0);
    // Each button is stored at its TFuncKey number, which is how FKeyClick and SetFuncKeys find
    // it. The buttons take no focus, so a click on one leaves the grid focused, a state that
    // SetFuncKeys reads. The stretch before F12 moves it to the right edge.
    for (int k = 0; k < fkCount; ++k) {
        auto* b = new QPushButton(fnFuncKeyBare(static_cast<TFuncKey>(k)), pnlBottom);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        FuncButtons[static_cast<size_t>(k)] = b;
        if (k == fkF12)
            keys->addStretch();
        keys->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, k] { FKeyClick(static_cast<TFuncKey>(k)); });
    }
    root->addWidget(pnlBottom);

    // The incremental-search callout is made by the first typed character.
    IncSerchTimer = new QTimer(this);
    // The timer repeats because IncSerchTimerTimer does nothing while the grid lacks the focus and
    // has to be asked again at the next tick; hideIncSearch stops it after a search. The interval
    // 0 is the start value from which IncSearchKey counts up.
    IncSerchTimer->setSingleShot(false);
    IncSerchTimer->setInterval(0);
    DataConvertBusy = false;
    connect(IncSerchTimer, &QTimer::timeout, this, [this] { IncSerchTimerTimer(); });

    connect(cxGrid1, &QTableView::doubleClicked, this, [this] { F12Click(); });
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { ColumnHeaderClick(c); });
    // The selection model is the one the view made when setModel was called above. Setting another
    // model later would replace it, and this connection would no longer report row changes.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { SetFuncKeys(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(false); });
    connect(btnSearchCancel, &QPushButton::clicked, this, [this] { btnSearchClick(true); });
    connect(btnListUpdate, &QPushButton::clicked, this, [this] { btnListUpdateClick(); });
    // clicked reports the operator's click but not setChecked, so loading the box in
    // DataListPrepare does not write back to SystemDef. The focus returns to the grid before
    // SetFuncKeys reads it.
    connect(cboxKyoyuDataAuto, &QCheckBox::clicked, this, [this](bool on) {
        SystemDef.KyoyuDataAutoCopy = on ? 1 : 0;
        cxGrid1->setFocus();
        SetFuncKeys();
    });
    // The member pointer is resolved at the click, not here, so a command put into the table after
    // the dialog was created is still found.
    auto wire = [this](QPushButton* b, TDataSentakuCommands::Command TDataSentakuCommands::*member) {
        connect(b, &QPushButton::clicked, this, [this, member] { runCommand(DataSentakuCommands().*member); });
    };
    wire(btnKyoyuDataDown, &TDataSentakuCommands::KyoyuDataDown);
    wire(btnKyoyuDataUp, &TDataSentakuCommands::KyoyuDataUp);
    connect(btnDataInfo, &QPushButton::clicked, this, [this] {
        runCommand(DataSentakuCommands().DataInfo);
        // The command may have changed the data set, so the row's update mark is checked again.
        // runCommand reports its own failures and returns, so this step runs after a failed
        // command as well.
        guarded([this] { CheckDbUpdate(FocusedRow(), true); });
    });
    connect(btnDataConvert, &QPushButton::clicked, this, [this] {
        // Input to the dialog is ignored while the conversion runs.
        DataConvertBusy = true;
        // runCommand catches database errors and standard exceptions, so the flag is taken back
        // below after a failed conversion too. While it stands, eventFilter swallows key presses
        // and mouse buttons meant for this window.
        runCommand(DataSentakuCommands().DataConvert);
        DataConvertBusy = false;
    });
    connect(btnDataMan, &QPushButton::clicked, this, [this] {
        runCommand(DataSentakuCommands().DataPlaceSettings);
        guarded([this] { DataPlaceListReload(); });
    });
    // activated comes from the operator's choice, also when the same place is picked again, and
    // setCurrentIndex does not raise it. The new list is not loaded here but when the focus leaves
    // the box.
    connect(cmbDataMan, &QComboBox::activated, this, [this] { guarded([this] { cmbDataManChange(); }); });
    connect(btnCloudShare, &QPushButton::clicked, this, [this] {
        guarded([this] { btnCloudShareClick(); });
        SetFuncKeys();
    });

    applyColumnLayout();
    cxGrid1->horizontalHeader()->show();
    btnKyoyuDataDown->setEnabled(false);
    btnKyoyuDataUp->setEnabled(false);
    // The choice of a data place exists for the server types, the buttons that fetch and store
    // shared data for the stand-alone type, so one of the two groups is hidden.
    const bool sa = AppType == nvatSA;
    pnlDataMan->setVisible(!sa);
    if (!sa) {
        btnKyoyuDataDown->hide();
        btnKyoyuDataUp->hide();
        cboxKyoyuDataAuto->hide();
    }
    if (!isCloudShare()) {
        btnCloudShare->hide();
        cxGrid1->setColumnHidden(dscol::Cloud, true);
        // The name column takes over the 45 that applyColumnLayout gave the hidden cloud column,
        // 245 instead of 200, so the columns keep their total width.
        cxGrid1->setColumnWidth(dscol::Name, 200 + 45);
    }
    HelpFile = QStringLiteral("file01.html");

    // The search-conditions dialog is made when the operator first opens it;
    // the saved conditions are read and stored without it.
    FKensakuTable.SetListType(0);
    InitFlg = true;
}

void TDataSentakuBox::applyColumnLayout()
{
    // Hiding concerns the view alone. The model still holds these cells, and code such as
    // FindRowDataRec reads the row's links from the model, so they must be filled although the
    // operator does not see them.
    for (int c = 0; c < dscol::FirstVisible; ++c)
        cxGrid1->setColumnHidden(c, true);
    const std::pair<int, int> widths[] = {{11, 40}, {12, 65}, {13, 45}, {14, 200}, {15, 75},
                                          {16, 180}, {17, 215}, {18, 80}, {19, 40}, {20, 40}};
    for (const auto& [c, w] : widths)
        cxGrid1->setColumnWidth(c, w);
    // The form's grid styles (header, selection), then the records' own colours:
    // records of odd index fixed (stand-alone) or in the prior-year colour, those of
    // even index in the operator's colour of odd rows.
    SetGridViewStyles(cxGrid1, 1);
    // A stand-alone list shows the shared mark and no lock column, a server list the reverse.
    // eventFilter accordingly handles clicks on the lock cell for types other than nvatSA.
    if (AppType == nvatSA) {
        cxGrid1->setColumnHidden(dscol::Lock, true);
        cxGridView1->OddIndexStyle = &cxStylemeisaiEvenDef;
    } else {
        cxGrid1->setColumnHidden(dscol::Kyoyu, true);
        cxGridView1->OddIndexStyle = &cxStyleRepoDef.cxStyleMeisaiZenki;
    }
    cxGridView1->EvenIndexStyle = &cxStyleRepoDef.cxStyleMeisaiOdd;
}

// ---------------------------------------------------------------------------
// Options, preparation, showing
// ---------------------------------------------------------------------------

void TDataSentakuBox::SetProcType(int value)
{
    // Values above 5 are refused with an exception, negative ones are ignored: -1 keeps the type
    // set before, 6 throws.
    if (value > 5)
        throw EDataSentakuOptionError(QStringLiteral("処理タイプに範囲外の値が設定されました。"));
    if (value >= 0)
        FProcType = static_cast<TdsProcType>(value);
}

void TDataSentakuBox::SetOptions(const QStringList& value)
{
    FOptions = value;
    // The parser starts from the type already set, so options that name no type keep it.
    FOpts.ProcType = FProcType;
    try {
        fnParseDataSentakuOptions(value, FOpts);
    } catch (const EDataSentakuOptionError& e) {
        // After a parse error the type read so far is still taken over, but the steps below,
        // ManualFree and the window style, are left out.
        FProcType = FOpts.ProcType;
        fnMessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    FProcType = FOpts.ProcType;
    // An option can switch ManualFree on but not off again once the creator has set it.
    ManualFree = ManualFree || FOpts.ManualFree;
    // Styles 0 and 1 (a child of a multi-document main form, such a main form)
    // have no counterpart here and show a normal window, as 2 does; any other
    // number keeps the window on top.
    if (FOpts.FormStyle < 0 || FOpts.FormStyle > 2)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int TDataSentakuBox::ShowDisplay(TIShowType showType)
{
    // A result other than 1 means the window is not to be shown here, and it goes back to the
    // caller unchanged.
    const int c = CheckShowForm(showType);
    if (c != 1)
        return c;
    // The modal way prepares the list first and returns the dialog's result. The other way just
    // shows the window and returns 1, without loading the list in this method.
    if (showType == istShowModal) {
        SetPrepare(true);
        SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
        return exec();
    }
    show();
    return 1;
}

void TDataSentakuBox::SetPrepare(bool value)
{
    FPrepare = value;
    if (!value)
        return;
    // These settings must be in place before DataListPrepare below, which copies the
    // automatic-transfer setting into its check box and computes the keys from the type.
    switch (FProcType) {
    case dsptNendoKosinCall:
        // F12Click puts the renewal's choice into OneTimeDataPath. It is emptied first so that a
        // cancelled dialog does not leave the result of an earlier one behind.
        SystemDef.OneTimeDataPath.clear();
        MenuMin = false;
        btnCloudShare->hide();
        btnDataConvert->hide();
        if (AppType == nvatSA) {
            // The renewal works with the automatic transfer switched off. The operator's own
            // setting is kept here, and FormClose puts it back.
            FBackup_KyoyuDataAutoCopy = SystemDef.KyoyuDataAutoCopy;
            SystemDef.KyoyuDataAutoCopy = 0;
        }
        break;
    case dsptSorvelCall:
    case dsptConvertCall:
        btnCloudShare->hide();
        btnDataConvert->hide();
        break;
    case dsptOnlySACall:
        SystemDef.OneTimeDataPath.clear();
        MenuMin = false;
        break;
    default:
        break;
    }
    DataListPrepare();
    FirstTimeFlg = false;
}

void TDataSentakuBox::DataListPrepare()
{
    SetHintTexts();
    // What is read from the server (the places, the operator's search
    // conditions, the list) is read first, off the window's thread on a
    // client; the controls take it afterwards.
    const bool places = AppType == nvatCS || AppType == nvatSBC;
    // Both are filled inside the work below and put into the combo box after it. An index of -1
    // leaves the box without a selection.
    QStringList placeNames;
    int32_t placeIndex = -1;
    const int32_t n = askedOfTheServer(this, QStringLiteral("データ選択"), QStringLiteral("データリストを読み込み中です…"), [&] {
        if (places)
            placeIndex = readDataPlaces(placeNames);
        TDataKensakuRec saved;
        FKensakuTable.SelectRecord(saved);
        // Element 0 holds the conditions as saved, element 1 those in force: the saved ones merged
        // with what the caller's options ask for. The search dialog edits element 0, the list is
        // filtered by element 1, and cancelling a search clears element 1 alone.
        FDataKensakuRec[0] = saved;
        FDataKensakuRec[1] = fnMergeKensakuConditions(saved, FOpts.OutDataKensakuRec);
        const TDataKensakuRec& w = FDataKensakuRec[1];
        // DataListLoad at the end of this block reads the sort members and the conditions in
        // force, so both have to be set before it.
        FSortCol = w.SortCol;
        FSortType = w.SortType != 0 ? nvstDesc : nvstAsc;
        // Ascending by number is the list's natural order and is kept as column 0. DataListDisplay
        // then draws no arrow in the header, and ColumnHeaderClick turns the 0 back into the
        // number column.
        if (FSortCol == dscol::No && FSortType == nvstAsc)
            FSortCol = 0;
        return DataListLoad();
    });
    if (places) {
        const QSignalBlocker block(cmbDataMan);
        listDataPlaceNames(placeNames);
        cmbDataMan->setCurrentIndex(placeIndex);
    }
    // SetFuncKeys may switch this button off but does not switch it on, so it is enabled here and
    // wherever the conditions in force change.
    btnSearchCancel->setEnabled(FDataKensakuRec[1].JyokenUse == 1);
    // The count is that of the loaded entries before the filter. With 10 entries and a filter that
    // matches none, DataListDisplay still runs, sets the headers and leaves the grid empty.
    if (n > 0) {
        DataListDisplay(-1);
        // On the start of a stand-alone program a list without registered names is refreshed row
        // by row, which reads the names from the data sets themselves.
        if (AppType == nvatSA && FProcType == dsptStartCall && listNamesUnregistered())
            DataListRefresh(-1);
    } else {
        // Nothing to show: no rows of an earlier list may stay behind.
        cxGridView1->clearRows();
    }
    {
        const QSignalBlocker block(cboxKyoyuDataAuto);
        cboxKyoyuDataAuto->setChecked(SystemDef.KyoyuDataAutoCopy == 1);
    }
    // The data set in use when the dialog was prepared. CanCloseQuery goes back to it when the
    // operator leaves without choosing.
    FZenkaiDataPath = SystemDef.IBPATHDAT;
    FEscCloseFlg = false;
    SetFuncKeys();
}

void TDataSentakuBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    ZenkaiDataLocate();
    cxGrid1->setFocus();
    SetFuncKeys();
}

void TDataSentakuBox::ZenkaiDataLocate()
{
    // While the flag is clear, the call moves no focus and only sets the flag again, so whoever
    // cleared it keeps the focused row for one showing.
    if (FZenkaiDataLocateFlg) {
        FZenkaiDataPath = SystemDef.IBPATHDAT;
        // Row 0 is the fallback when there was no earlier data set or its folder is not listed.
        // The loop goes on after a match, so of several rows with the same folder the last one is
        // focused.
        int found = 0;
        const QString want = fnDataPathExcludeDelim(FZenkaiDataPath);
        for (int r = 0; r < cxGridView1->rowCount(); ++r)
            if (!want.isEmpty() && GetRowDataPath(r).compare(want, Qt::CaseInsensitive) == 0)
                found = r;
        if (cxGridView1->rowCount() > 0)
            FocusRow(found);
    }
    FZenkaiDataLocateFlg = true;
}

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

int32_t TDataSentakuBox::DataListLoad()
{
    // Loads and filters the entries. The new FDataList makes the Parent numbers of the rows
    // already in the grid meaningless, so a caller has to follow with DataListDisplay(-1) or clear
    // the rows. Sort columns without a case here, 0 among them, sort by record number.
    TNvSortField f = nvsfRec;
    switch (FSortCol) {
    case 12: f = nvsfDataCode; break;
    case 14: f = nvsfName; break;
    case 15: f = nvsfNendo; break;
    case 16: f = nvsfKikan; break;
    case 17: f = nvsfPath; break;
    case 18: f = nvsfDataVer; break;
    default: f = nvsfRec; break;
    }
    FDataSentakuList.FAppType = AppType;
    FDataSentakuList.SetDataPlaceRec(FDataPlaceRec);
    FDataSentakuList.Execute(0, f, FSortType, QString());
    // The dialog keeps the entries; the control is only asked again.
    FDataList = FDataSentakuList.TakeItemList();
    FilterDataList();
    return static_cast<int32_t>(FDataList.size());
}

void TDataSentakuBox::FilterDataList()
{
    // The result holds indexes into FDataList in display order, not records. If entries 1 and 3 of
    // five match, it is {1, 3}, and DataListDisplay(1) shows entry 3. The entries left out stay
    // loaded.
    FOutputDataList = fnFilterDataList(FDataList, FDataKensakuRec[1]);
}

TDataSentakuGridRow TDataSentakuBox::ComposeGridRow(const TDataListRec& r, int32_t AParent)
{
    // Every text is made in one allocation; the shared texts of the record
    // are only referenced.
    TDataSentakuGridRow row;
    // AParent is the entry's index in FDataList and becomes the row's way back to its record.
    // Child starts at 0 and No at the record number; for a child row DataListDisplay overwrites
    // both.
    row.setInt(dscol::Rec, r.Rec);
    row.setInt(dscol::Gassan, r.GassanDataKbn);
    row.setInt(dscol::Parent, AParent);
    row.setInt(dscol::Child, 0);
    // The text of the last version is kept, since neighbouring rows often share a version. Such
    // rows then reference one string instead of making their own.
    if (FLastVersion != std::array<int32_t, 3>{r.VerMajor, r.VerMinor, r.VerRevision}) {
        FLastVersion = {r.VerMajor, r.VerMinor, r.VerRevision};
        FLastVersionText = versionText(r.VerMajor, r.VerMinor, r.VerRevision);
    }
    QString version = FLastVersionText;
    row.setInt(dscol::KyoyuLock, r.KyoyuLock);
    row.setInt(dscol::LockUser, fnDataLockOperator(r.DataLock));
    row.setInt(dscol::UpdateKinsi, r.UpdateLock);
    row.setInt(dscol::Status, r.Data_Status == nvdbHason ? 1 : 0);
    row.setInt(dscol::ReadOnly, r.ReadOnly);
    row.setInt(dscol::NameBlank, fnTrimSpace(r.Display_DataListName).isEmpty() ? 1 : 0);
    row.setInt(dscol::No, r.Rec);
    row.setText(dscol::Code, r.DataCode);
    row.setInt(dscol::Cloud, r.CloudShare == nvcsUse ? 1 : 0);
    row.setText(dscol::Name, r.Display_DataListName);
    row.setText(dscol::Folder, fnDisplayDataPath(r.DataPath, SystemDef.APPDATA));
    row.setText(dscol::Version, r.VerText);
    row.setInt(dscol::Kyoyu, r.NetDrive == 0 ? 1 : r.KyoyuLock);
    row.setInt(dscol::Lock, r.DataLock != 0 ? 1 : 0);
    const QString name = fnTrimSpace(r.DataListName);
    // A blank name and the two names for unused areas mean that no data set stands behind the row,
    // so no fiscal year is shown and the period is just the wave dash.
    if (name.isEmpty() || name == AkiRyouiki || name == AtarasiiRyouiki) {
        row.setText(dscol::Nendo, QString());
        row.setText(dscol::Kikan, QStringLiteral("～"));
    } else {
        // Year texts are cached at their own number and made on first use; a null string marks a
        // place not yet filled. A negative year, or one beyond the array, is composed each time.
        if (r.Nendo >= 0 && r.Nendo < static_cast<int32_t>(FNendoTexts.size())) {
            QString& t = FNendoTexts[static_cast<size_t>(r.Nendo)];
            if (t.isNull())
                t = nendoText(r.Nendo);
            row.setText(dscol::Nendo, t);
        } else {
            row.setText(dscol::Nendo, nendoText(r.Nendo));
        }
        row.setText(dscol::Kikan, r.Kikan);
    }
    // The catalogue's update ban matters just where the data set needs an update. The mark is
    // therefore kept only if the version check says so, and F12Click does not refuse a data set
    // that is already up to date. The check needs the text before it is moved into the row below.
    if (r.UpdateLock == 1 && !r.VerText.isEmpty()) {
        FDbUpdateBox.DbUpdateInit(TDbVersionCheck::kDataSetDb, version);
        row.setInt(dscol::UpdateKinsi, FDbUpdateBox.DataUpdateJikkoFlg() ? 1 : 0);
    }
    row.setText(dscol::DataVer, std::move(version));
    // A row on a share shows the shared mark while the share is not taken here.
    const uint8_t ks = fnKyoyuState(r);
    // State 1 and state 2 override the shared mark set above from NetDrive and KyoyuLock; with
    // another state that value stays.
    if (ks == 1)
        row.setInt(dscol::Kyoyu, 0);
    else if (ks == 2)
        row.setInt(dscol::Kyoyu, 1);
    return row;
}

void TDataSentakuBox::DeleteChildGridRecords(int32_t AEntry)
{
    TDataSentakuModel& m = *cxGridView1;
    bool deleted = false;
    // Runs from the bottom up to just below the entry's row, so a removal does not shift rows
    // still to be looked at. The children of an entry lie together, so after the first removal a
    // row of another entry ends the search.
    for (int r = m.rowCount() - 1; r > FSelRow; --r) {
        if (deleted && m.intValue(r, dscol::Parent) != AEntry)
            break;
        if (m.intValue(r, dscol::Gassan) == 10 && m.intValue(r, dscol::Parent) == AEntry && m.intValue(r, dscol::Child) >= 0) {
            m.removeRowAt(r);
            deleted = true;
        }
    }
    // The names of the children are set in the entry at this point because DataListDisplay
    // composes the new child rows from it directly afterwards.
    SetChildDisplayName(FSelRow);
}

void TDataSentakuBox::DataListDisplay(int32_t AOutIndex)
{
    // A negative index rebuilds the headers and the whole grid, calling this method again for each
    // shown entry. An index from 0 writes that one entry of FOutputDataList into row FSelRow and
    // its children below it, so FSelRow must point at the entry's row first. Afterwards it stands
    // on the last child written.
    TDataSentakuModel& m = *cxGridView1;
    if (AOutIndex < 0) {
        const std::pair<int, const char*> caps[] = {{11, "No"},        {12, "コード"},         {14, "データ名  "}, {15, "会計年度"},
                                                    {16, "会計期間"}, {17, "データフォルダ"}, {18, "バージョン"}};
        for (const auto& [c, t] : caps)
            m.setHeaderCaption(c, QString::fromUtf8(t));
        // The plain captions were just written again, which removed the arrow of the column sorted
        // before, so one column at a time carries an arrow.
        if (FSortCol > 0)
            m.setHeaderCaption(FSortCol, m.headerData(FSortCol, Qt::Horizontal).toString()
                                             + (FSortType == nvstAsc ? QStringLiteral("▲") : QStringLiteral("▼")));
        cxGrid1->setUpdatesEnabled(false);
        m.beginBatch();
        m.clearRows();
        m.reserveRows(static_cast<int>(FOutputDataList.size()));
        for (size_t k = 0; k < FOutputDataList.size(); ++k) {
            const size_t x = static_cast<size_t>(FOutputDataList[k]);
            const uint8_t g = FDataList[x].Data.GassanDataKbn;
            // Entries of other kinds get no grid row.
            if (g != 0 && g != 1 && g != 2)
                continue;
            // The new row is filled whole, its number included.
            FSelRow = m.appendRow();
            // The position in FOutputDataList is passed, not the entry's index x. The nested call
            // looks up x again and fills the row just appended.
            DataListDisplay(static_cast<int32_t>(k));
        }
        m.endBatch();
        cxGrid1->setUpdatesEnabled(true);
        if (m.rowCount() > 0)
            FocusRow(0);
        return;
    }
    if (AOutIndex >= static_cast<int32_t>(FOutputDataList.size()))
        return;
    // Guards against an output list that no longer fits the entries: an index outside FDataList
    // leaves the row as it is.
    const int32_t x = FOutputDataList[static_cast<size_t>(AOutIndex)];
    if (x < 0 || x >= static_cast<int32_t>(FDataList.size()))
        return;
    TDataSentakuRec& e = FDataList[static_cast<size_t>(x)];
    const uint8_t g = e.Data.GassanDataKbn;
    if (g != 0 && g != 1 && g != 2)
        return;
    // Each row is composed apart and stored at once: one change for the view.
    m.setRowValues(FSelRow, ComposeGridRow(e.Data, x));
    if (g == 1 || g == 2)
        DeleteChildGridRecords(x);
    for (int32_t j = 0; j < static_cast<int32_t>(e.ChildData.size()); ++j) {
        // Children go directly below the row written last. An entry in row 4 with three children
        // gets rows 5, 6 and 7, and the entries after it move down. At the end of the grid the row
        // is appended instead.
        int r = FSelRow + 1;
        if (r <= m.rowCount() - 1)
            m.insertRowAt(r);
        else
            r = m.appendRow();
        FSelRow = r;
        TDataSentakuGridRow child = ComposeGridRow(e.ChildData[static_cast<size_t>(j)], x);
        // A child shows no number of its own. Parent together with j in Child is what
        // FindRowDataRec needs to find the record again.
        child.setInt(dscol::No, 0);
        child.setInt(dscol::Child, j);
        m.setRowValues(r, std::move(child));
    }
}

TDataListRec* TDataSentakuBox::FindRowDataRec(int32_t ARow, int32_t& AEntry, int32_t& AChild)
{
    // The pointer returned leads into FDataList or into an entry's child list. It holds until the
    // list is loaded again or the children change, so code that does either must look the row up
    // anew. AEntry is -1 if the row leads to no entry.
    AEntry = -1;
    AChild = 0;
    if (ARow < 0 || ARow >= cxGridView1->rowCount())
        return nullptr;
    const int32_t p = cxGridView1->intValue(ARow, dscol::Parent);
    const int32_t c = cxGridView1->intValue(ARow, dscol::Child);
    const int32_t g = cxGridView1->intValue(ARow, dscol::Gassan);
    if (p < 0 || p >= static_cast<int32_t>(FDataList.size()))
        return nullptr;
    AEntry = p;
    TDataSentakuRec& e = FDataList[static_cast<size_t>(p)];
    // Rows of kinds 0, 1 and 2 stand for the entry itself and their Child cell is not used. For
    // another kind Child is the index in the entry's child list, and an index outside it gives no
    // record.
    if (g == 0 || g == 1 || g == 2)
        return &e.Data;
    if (c < 0 || c >= static_cast<int32_t>(e.ChildData.size()))
        return nullptr;
    AChild = c;
    return &e.ChildData[static_cast<size_t>(c)];
}

TDataListRec* TDataSentakuBox::GetRowDataRec(int32_t ARow)
{
    int32_t p = 0, c = 0;
    return FindRowDataRec(ARow, p, c);
}

QString TDataSentakuBox::GetRowDataPath(int32_t ARow)
{
    const TDataListRec* r = GetRowDataRec(ARow);
    if (!r)
        return QString();
    // For a row on a share the path is that of the local working copy, not the registered share
    // folder. F12Click keeps both: this one in FDataPath, the registered one in FKyoyuDataPath.
    if (r->NetDrive == 1)
        return fnDataListLocalPath(*r);
    return fnDataPathExcludeDelim(r->DataPath);
}

int32_t TDataSentakuBox::GetParentRow(int32_t ARow) const
{
    const TDataSentakuModel& m = *cxGridView1;
    const int g = m.intValue(ARow, dscol::Gassan);
    if (g == 0 || g == 1 || g == 2)
        return ARow;
    // Looks from the top for the entry row with the same Parent. If none is found the row itself
    // is returned, so the caller still gets a row that exists.
    const int p = m.intValue(ARow, dscol::Parent);
    for (int r = 0; r < m.rowCount(); ++r) {
        const int rg = m.intValue(r, dscol::Gassan);
        if ((rg == 0 || rg == 1 || rg == 2) && m.intValue(r, dscol::Parent) == p && m.intValue(r, dscol::Child) == 0)
            return r;
    }
    return ARow;
}

int32_t TDataSentakuBox::GetOutputIndex(int32_t ARow) const
{
    // The reverse of the lookup in DataListDisplay: with FOutputDataList {1, 3}, a row whose
    // Parent is 3 gives 1.
    const int32_t i = cxGridView1->intValue(ARow, dscol::Parent);
    for (size_t k = 0; k < FOutputDataList.size(); ++k)
        if (FOutputDataList[k] == i)
            return static_cast<int32_t>(k);
    // Not shown: -1, so nothing is redisplayed in its place.
    return -1;
}

int32_t TDataSentakuBox::FocusedRow() const
{
    const QModelIndex i = cxGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TDataSentakuBox::FocusRow(int32_t ARow, int ACol)
{
    if (ARow < 0 || ARow >= cxGridView1->rowCount())
        return;
    const QModelIndex i = cxGridView1->index(ARow, ACol);
    cxGrid1->setCurrentIndex(i);
    cxGrid1->scrollTo(i);
}

void TDataSentakuBox::DataInfoToListRec(TDataListRec& r, int32_t AKind)
{
    // Kind 1 empties the record because its data set is gone. Otherwise the record is filled from
    // FDataInfomationRec, which the caller must have read for this very data set just before.
    if (AKind == 1) {
        // Rec, DataPath and NetDrive are left out on purpose: the row stays registered on its
        // folder and can be filled again later.
        r.RowNo = 0;
        r.Group = SystemDef.GROUPID;
        r.DataCode.clear();
        r.DataListName.clear();
        r.Shougou.clear();
        r.Kikan.clear();
        r.VerText.clear();
        r.Nendo = 1;
        r.Kishu = TDateTime();
        r.Kimatu = TDateTime();
        r.DataKbn = r.CodeKbn = r.Tanto = r.DataLock = r.KyoyuLock = 0;
        r.VerMajor = r.VerMinor = r.VerRevision = 0;
        r.UpdateLock = 0;
        r.GassanDataKbn = 0;
        r.CloudShare = nvcsUnUse;
        r.ReadOnly = 0;
        // An emptied shared row gets the name of a free area and KyoyuLock 1, so a later refresh
        // no longer looks for its data set on the share as it does for rows with KyoyuLock 0.
        if (r.NetDrive == 1) {
            r.DataListName = AkiRyouiki;
            r.KyoyuLock = 1;
        }
        r.Display_DataListName = r.DataListName;
        return;
    }
    const TDataInfomationRec& i = FDataInfomationRec;
    r.Group = SystemDef.GROUPID;
    // The same data set read again: a list name changed inside it is taken,
    // an empty one keeps the row's (as the code and the company name do).
    if (!fnTrimSpace(i.DataListName).isEmpty())
        r.DataListName = i.DataListName;
    pcTakeDataSetDescription(i, r);
    r.Nendo = i.Nendo;
    r.DataKbn = i.DataKbn;
    r.CodeKbn = i.CodeKbn;
    r.Tanto = i.Tanto;
    r.UpdateLock = i.UpdateLock;
    r.GassanDataKbn = i.GassanDataKbn;
    r.CloudShare = i.CloudShare;
    r.ReadOnly = i.ReadOnly;
    // Text such as 2024/04/01 becomes a date. Empty or invalid text gives a default TDateTime
    // instead of an error.
    auto toDate = [](const QString& t) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
        return d.isValid() ? TDateTime::fromQDate(d) : TDateTime();
    };
    r.Kishu = toDate(i.Kishu);
    r.Kimatu = toDate(i.Kimatu);
    // A period that cannot be put into words leaves the text empty; the rest of the description is
    // still taken.
    try {
        r.Kikan = fnGetKikanText(r.Kishu, r.Kimatu);
    } catch (...) {
        r.Kikan.clear();
    }
    // The lock is rebuilt from the information file. A RoadLock goes first; otherwise the holder's
    // number is stored, so with group 2 a lock held by opcode 20015 gives 15. Any other state
    // leaves the row unlocked.
    r.DataLock = 0;
    if (i.Status == nvdsLock && i.OpCode != 0)
        r.DataLock = i.RoadLock != 0 ? i.RoadLock : lockValue(i.OpCode);
    // Sets the mark when the logged-in operator is the one who holds the shared data set. It is
    // not taken back here, so a value of 1 set before stays.
    if (i.KyoyuStatus == nvksExec && i.KyoyuOpCode == SystemDef.OPCODE)
        r.KyoyuLock = 1;
    // Without a name, or with one of the placeholder names on a shared row, the row shows Shougou.
    // The display name below is copied after this step so that it follows.
    if (r.DataListName.isEmpty() || (r.NetDrive != 0 && (r.DataListName == AkiRyouiki || r.DataListName == AtarasiiRyouiki)))
        r.DataListName = r.Shougou;
    r.Display_DataListName = r.DataListName;
}

void TDataSentakuBox::SaveDataListRecord(const TDataListRec& AData)
{
    // A record without a folder could not be assigned to a data set and is refused before the
    // catalogue is written. The exception reaches DataListRefresh, which reports it.
    if (fnTrimSpace(AData.DataPath).isEmpty())
        throw EUserMessageError(QStringLiteral("TDataSentakuBox.SaveDataListRecord"), kBadPath);
    FDataSentakuList.UpdateDataListRecord(AData, 0, true);
}

void TDataSentakuBox::refreshOne(int32_t a)
{
    // Brings one row up to date: read the description, store it in the catalogue, redraw the
    // entry. Errors are thrown, and DataListRefresh turns them into messages. The record is used
    // through this pointer, so branches that remove a child return right after it.
    TDataListRec* r = GetRowDataRec(a);
    if (!r)
        return;
    TDataSentakuModel& m = *cxGridView1;
    // A record known to be damaged is not read again; just its status cell is set, which leaves
    // the rest of the row as last known.
    if (r->Data_Status == nvdbHason) {
        m.setValue(a, dscol::Status, 1);
        return;
    }
    const int32_t x = m.intValue(a, dscol::Parent);
    const QString d = GetRowDataPath(a);
    const int g = m.intValue(a, dscol::Gassan);
    // DataListDisplay writes whole entries starting at FSelRow. For a child the row of its entry
    // is therefore taken, and the entry is redrawn with its children.
    if (g == 0 || g == 1 || g == 2)
        FSelRow = a;
    else if (g == 10)
        FSelRow = GetParentRow(a);
    else
        return;
    FSelOutIndex = GetOutputIndex(FSelRow);
    // GetOutputIndex gives -1 for an entry that the filter hides. Passed on, it would make
    // DataListDisplay rebuild the whole grid, so such an entry is not redrawn.
    auto redisplay = [this] {
        if (FSelOutIndex >= 0)
            DataListDisplay(FSelOutIndex);
    };
    TDataSentakuRec& entry = FDataList[static_cast<size_t>(x)];
    if (AppType != nvatSA) {
        // A shared row whose copy is not taken has its data set in its share
        // folder, not in the working folder: only the share can tell that the
        // data set is gone, and a share the server cannot be asked about
        // changes nothing.
        int32_t shared = -2;
        if (r->NetDrive == 1 && r->KyoyuLock == 0) {
            shared = describeFromServerShare(*r);
            if (shared < 0)
                return;
            if (shared == 1) {
                redisplay();
                return;
            }
        }
        // Here shared is -2 if the share was not asked and 0 if it has no data set. With 0 the
        // working folder is not looked at, and the row goes to the branch that empties it.
        if (shared != 0 && serverFileExists(dataFileOf(d))) {
            FDataInfomation.ReadIniFile(d, FDataInfomationRec);
            DataInfoToListRec(*r, 0);
            SaveDataListRecord(*r);
            // A row that already shows no name is left alone, which spares the catalogue a write
            // that changes nothing.
            redisplay();
        } else if (!m.textValue(a, dscol::Name).isEmpty()) {
            // A distributed child without its data set leaves its parent's
            // list; a blank child row would stand for the parent's folder.
            if (g == 10) {
                // The record that r points to lies in the child list changed here, so r must not
                // be used after this call; the branch redraws and returns.
                TDataSentakuListCtl::DeleteChildData(entry, m.intValue(a, dscol::Child));
                redisplay();
                return;
            }
            DataInfoToListRec(entry.Data, 1);
            SaveDataListRecord(entry.Data);
            redisplay();
        }
        return;
    }
    if (r->NetDrive == 1 && r->KyoyuLock == 0) {
        // A shared row that is not fetched has no local working copy to judge
        // it by: the share folder describes it. An unreachable share changes
        // nothing; only a share folder without its data set empties the row.
        const int32_t k = describeFromShare(*r);
        if (k < 0)
            return;
        if (k == 1) {
            redisplay();
            // DataInfoToListRec may just have set KyoyuLock to 1, which it does if this operator
            // holds the shared data set. The share's own list is then brought into line.
            if (r->KyoyuLock == 1)
                UpdateServerDataList(*r);
            return;
        }
    }
    if (r->NetDrive == 1 && r->KyoyuLock == 0) {
        // The share holds no data set in the folder any more.
        if (!m.textValue(a, dscol::Name).isEmpty()) {
            if (g == 10) {
                TDataSentakuListCtl::DeleteChildData(entry, m.intValue(a, dscol::Child));
                redisplay();
                return;
            }
            DataInfoToListRec(entry.Data, 1);
            // The children belonged to the data set that is gone, so they are dropped with it
            // before the entry is stored and redrawn.
            entry.ChildDataCnt = 0;
            entry.ChildData.clear();
            SaveDataListRecord(entry.Data);
            redisplay();
        }
        // Emptying a shared entry sets its KyoyuLock to 1, so the condition holds after the block
        // above and the share's list learns of the empty row.
        if (entry.Data.NetDrive == 1 && entry.Data.KyoyuLock == 1)
            UpdateServerDataList(entry.Data);
        return;
    }
    if (QFileInfo::exists(dataFileOf(d))) {
        FDataInfomation.ReadIniFile(d, FDataInfomationRec);
        // Cleared before the database is read, so that a 1 found in the other branch below belongs
        // to this read and not to an earlier one.
        SystemDef.DataHasonFlg = 0;
        TDataInfomationRec dbInfo = FDataInfomationRec;
        if (FDataInfomation.GetDataInfoRec(d, dbInfo) == 1) {
            // Two sources are joined: the lock and the share state come from the information file,
            // the description from the database. Without these lines the database record would
            // replace the states just read from the file. The joined record is then written back
            // to the file.
            dbInfo.Status = FDataInfomationRec.Status;
            dbInfo.OpCode = FDataInfomationRec.OpCode;
            dbInfo.OpName = FDataInfomationRec.OpName;
            dbInfo.KyoyuStatus = FDataInfomationRec.KyoyuStatus;
            dbInfo.KyoyuOpCode = FDataInfomationRec.KyoyuOpCode;
            FDataInfomationRec = dbInfo;
            FDataInfomation.WriteIniValue(d, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QString::number(dbInfo.UpdateLock), false);
            FDataInfomation.WriteIniValue(d, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), QString::number(dbInfo.ReadOnly), false);
            FDataInfomation.WriteIniFile(d, QStringLiteral("DATAINFO"), dbInfo);
            DataInfoToListRec(*r, 0);
            SaveDataListRecord(*r);
            // Comes after the entry was filled, since its kind decides whether it has children.
            // For a child row the call returns without doing anything.
            ReloadChildData(a);
        } else if (SystemDef.DataHasonFlg == 1) {
            r->Data_Status = nvdbHason;
        }
        redisplay();
        if (r->NetDrive == 1 && r->KyoyuLock == 1)
            UpdateServerDataList(*r);
    } else {
        // The folder has no data file, so a leftover information file would describe a data set
        // that does not exist. It is removed for local rows; a failure is told to the operator and
        // the row is still emptied.
        if (r->NetDrive == 0) {
            const QString ini = fnDataInfoIniFileName(d);
            if (QFileInfo::exists(ini) && !QFile::remove(ini))
                info(QStringLiteral("%1 の削除に失敗しました。").arg(ini));
        }
        if (!m.textValue(a, dscol::Name).isEmpty()) {
            if (g == 10) {
                TDataSentakuListCtl::DeleteChildData(entry, m.intValue(a, dscol::Child));
                redisplay();
                return;
            }
            DataInfoToListRec(entry.Data, 1);
            entry.ChildDataCnt = 0;
            entry.ChildData.clear();
            SaveDataListRecord(entry.Data);
            redisplay();
        }
        if (r->NetDrive == 1 && r->KyoyuLock == 1)
            UpdateServerDataList(*r);
    }
}

void TDataSentakuBox::DataListRefresh(int32_t ARow)
{
    if (ARow >= 0) {
        // A single row is refreshed without touching its neighbours. Failures end in a message
        // here, so callers such as F12Click can go on.
        try {
            refreshOne(ARow);
        } catch (const EIBError& e) {
            pcSentakuErrFbAccess(e, QStringLiteral("TDataSentakuBox.DataListRefresh"), QStringLiteral("データリストの更新に失敗しました。"));
        } catch (const std::exception& e) {
            pcMessageDlgError(QStringLiteral("データリストの更新に失敗しました。"), e, mtError);
        }
        return;
    }
    auto progressText = [this](const QString& text) {
        if (FListProgress)
            FListProgress->SetInfoLabel(text);
    };
    // The cancel button is read between rows; the progress window lets only
    // its own input through meanwhile. An end request stops the refresh: the
    // program then closes the dialog once this loop is over.
    const QPointer<TDataSentakuBox> self(this);
    auto cancelled = [this, &self] {
        if (fnEndRequested())
            return true;
        if (!FListProgress)
            return false;
        // Lets a click on the cancel button through. The dialog may be destroyed meanwhile, so
        // self is tested before a member is touched again.
        QCoreApplication::processEvents();
        return !self || fnEndRequested() || FListProgress->Cancel();
    };
    if (AppType == nvatCS || AppType == nvatSBC) {
        // The catalogue closes the gaps among its added areas; the list is
        // then loaded again at the entry of the first row. A failure is
        // reported and the row-by-row refresh still runs.
        try {
            progressText(QStringLiteral("データリストの更新中…"));
            FDataSentakuList.RestoreDataRecNo();
            // A copy of the first row's record is taken because DataListRelocate loads a new
            // FDataList, which would invalidate a pointer into the old one. With an empty grid the
            // record stays at its defaults and the focus falls back to the first row.
            TDataListRec top;
            if (cxGridView1->rowCount() > 0) {
                const int32_t x = cxGridView1->intValue(0, dscol::Parent);
                if (x >= 0 && x < static_cast<int32_t>(FDataList.size()))
                    top = FDataList[static_cast<size_t>(x)].Data;
            }
            DataListRelocate(0, top);
        } catch (const EIBError& e) {
            pcSentakuErrFbAccess(e, QStringLiteral("TDataSentakuBox.DataListRefresh"), QStringLiteral("データリストの更新に失敗しました。"));
        } catch (const std::exception& e) {
            pcMessageDlgDetail(QStringLiteral("データリストの更新に失敗しました。"), QString::fromUtf8(e.what()), mtError);
        }
    }
    const int n = cxGridView1->rowCount();
    // Painting is switched off for the whole run, and the exits below switch it on again. Where
    // self is gone there is no grid left to switch on, so that exit returns directly.
    cxGrid1->setUpdatesEnabled(false);
    try {
        // refreshOne can remove child rows, so the current row count is tested as well as the
        // count from the start: with 10 rows and one removed the loop ends after 9.
        for (int i = 0; i < n && i < cxGridView1->rowCount(); ++i) {
            if (cancelled()) {
                if (!self)
                    return;
                break;
            }
            // The text changes with each fifth row: i = 4 reports row 5, i = 9 row 10.
            if ((i + 1) % 5 == 0)
                progressText(QStringLiteral("データリスト（%1行目）の更新中…").arg(i + 1));
            refreshOne(i);
        }
    } catch (const EIBError& e) {
        cxGrid1->setUpdatesEnabled(true);
        pcSentakuErrFbAccess(e, QStringLiteral("TDataSentakuBox.DataListRefresh"), QStringLiteral("データリストの更新に失敗しました。"));
        return;
    } catch (const std::exception& e) {
        cxGrid1->setUpdatesEnabled(true);
        pcMessageDlgError(QStringLiteral("データリストの更新に失敗しました。"), e, mtError);
        return;
    }
    cxGrid1->setUpdatesEnabled(true);
}

void TDataSentakuBox::DataListRelocate(int32_t ATopRow, const TDataListRec& AData)
{
    DataListLoad();
    DataListDisplay(-1);
    if (cxGridView1->rowCount() == 0)
        return;
    ATopRow = std::max(ATopRow, 0);
    // Compared in the form the folder column shows and without regard to case. The record number
    // alone decides if the record has no path; otherwise both must match.
    const QString want = fnDisplayDataPath(AData.DataPath, SystemDef.APPDATA).toUpper();
    for (int r = 0; r < cxGridView1->rowCount(); ++r) {
        if (cxGridView1->intValue(r, dscol::Rec) != AData.Rec)
            continue;
        if (!AData.DataPath.isEmpty() && cxGridView1->textValue(r, dscol::Folder).toUpper() != want)
            continue;
        FocusRow(r, dscol::Code);
        return;
    }
    // Not found: a top row of 0 focuses the first row, a larger one the last. ATopRow 5 in a list
    // of 3 rows therefore gives row 2.
    FocusRow(ATopRow == 0 ? 0 : cxGridView1->rowCount() - 1, dscol::Code);
}

uint8_t TDataSentakuBox::GetKyoyuState(uint8_t ASource, int32_t AIndex)
{
    // The meaning of AIndex depends on the source: a grid row for 0, an index in FDataList for 1.
    // An unknown source or an index without a record gives state 0.
    if (ASource == 0) {
        const TDataListRec* r = GetRowDataRec(AIndex);
        return r ? fnKyoyuState(*r) : 0;
    }
    if (ASource == 1 && AIndex >= 0 && AIndex < static_cast<int32_t>(FDataList.size()))
        return fnKyoyuState(FDataList[static_cast<size_t>(AIndex)].Data);
    return 0;
}

// ---------------------------------------------------------------------------
// Keys, hints, selection
// ---------------------------------------------------------------------------

void TDataSentakuBox::SetHintTexts()
{
    // The texts are attached to the controls as the property "Hint"; SetFuncKeys reads the grid's
    // text from there.
    auto hint = [](QWidget* w, const QString& t) { w->setProperty("Hint", t); };
    hint(cboxKyoyuDataAuto, QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合やLANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    hint(btnKyoyuDataUp, QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    hint(btnKyoyuDataDown, QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    hint(btnSearchCancel, QStringLiteral("検索状態を解除します。|"));
    hint(btnSearch, QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    hint(btnDataInfo, QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    hint(btnListUpdate, QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    hint(cmbDataMan, QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。選択された場所のデータリストが表示されます。"));
    hint(btnDataMan, QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
    if (FProcType == dsptOnlySACall)
        return;
    const QString head = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。");
    // The grid's hint names only the keys that act: a key shown greyed (its
    // command not provided by this program) is left out of the sentences.
    auto on = [this](TFuncKey k) { return FuncButtons[static_cast<size_t>(k)]->isEnabled(); };
    // Reads the enabled state of the function keys, so the texts are right only once the keys are
    // set. SetFuncKeys therefore calls this method after enabling them.
    const bool f3 = on(fkF3), f5 = on(fkF5), f6 = on(fkF6), f7 = on(fkF7);
    auto line = [](const QString& text) { return text.isEmpty() ? QString() : QStringLiteral("\r\n") + text; };
    // Empty rows: create with F3 or restore with F7.
    auto blankRow = [&](bool withF7) {
        // F3 and F7 both on gives the sentence naming both, one of them its own sentence, none
        // just the statement that blank rows cannot be chosen.
        const bool r = withF7 && f7;
        return QStringLiteral("空白行は選択できません。")
               + (f3 && r ? QStringLiteral("［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。")
                  : f3    ? QStringLiteral("［F3］で新規にﾃﾞｰﾀを作成してください。")
                  : r     ? QStringLiteral("［F7］で作成済みのﾃﾞｰﾀを復元してください。")
                          : QString());
    };
    const QString restore = f7 ? QStringLiteral("［F7］で作成済みのﾃﾞｰﾀを復元してください。") : QString();
    // Delete with F5, save to a medium with F6 (`joint` is what follows ［F5］ before the F6 part).
    auto deleteSave = [&](const QString& joint, bool withF6) {
        const bool b = withF6 && f6;
        return f5 && b ? QStringLiteral("選択ﾃﾞｰﾀを削除する場合は［F5］") + joint + QStringLiteral("ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。")
               : f5    ? QStringLiteral("選択ﾃﾞｰﾀを削除する場合は［F5］を押します。")
               : b     ? QStringLiteral("ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。")
                       : QString();
    };
    QString g;
    if (FProcType == dsptConvertCall) {
        g = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で空いている行を選択します。\r\n");
    } else if (AppType == nvatSA) {
        g = head + line(FProcType == dsptNendoKosinCall ? restore : blankRow(true))
            + line(deleteSave(QStringLiteral("、"), true))
            + QStringLiteral("\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。");
    } else if (AppType == nvatCS) {
        g = FProcType == dsptNendoKosinCall ? head + QStringLiteral("\r\n") : head + QStringLiteral("\r\n空白行は選択できません。");
    } else {
        g = head + line(FProcType == dsptNendoKosinCall ? restore : blankRow(true))
            + line(deleteSave(QStringLiteral("を、"), true));
    }
    // The cases from here on replace the text built above, and a later one wins: this program
    // kind, then a damaged row, then a running copy. Their order is their rank.
    if (AppKind == 2) {
        hint(btnListUpdate, QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
        g = head + line(blankRow(false)) + line(deleteSave(QString(), false));
    }
    // The focused row of a damaged data set does not invite a choice.
    if (const TDataListRec* r = GetRowDataRec(FocusedRow()); r && r->Data_Status == nvdbHason && !FCopy)
        g = kDamagedHint;
    if (FCopy)
        g = QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
    hint(cxGrid1, g);
}

void TDataSentakuBox::setButtonHook(QPushButton* b, bool available)
{
    if (!available)
        b->setEnabled(false);
}

void TDataSentakuBox::SetFuncKeys()
{
    // The state of the dialog is gathered into a plain structure, fnSetFuncKeys decides from it,
    // and the result is then put on the controls. The rules for the keys thus do not depend on
    // widgets; what is added here is whether the program provides a command.
    TFuncKeyInput in;
    in.AppType = AppType;
    in.AppKind = AppKind;
    in.ProcType = FProcType;
    // focusWidget still names the grid while the window itself is not active, so the keys do not
    // go blank when a message box or another window is in front.
    in.GridFocused = cxGrid1->hasFocus() || focusWidget() == cxGrid1;
    in.RowCount = cxGridView1->rowCount();
    const int32_t a = FocusedRow();
    int32_t p = 0, c = 0;
    const TDataListRec* r = FindRowDataRec(a, p, c);
    in.HasRow = r != nullptr;
    if (r) {
        in.Row = *r;
        in.ParentGassan = FDataList[static_cast<size_t>(p)].Data.GassanDataKbn;
    }
    in.Copy = FCopy;
    in.CloudShareAvailable = isCloudShare();
    in.AutoCheckVisible = !cboxKyoyuDataAuto->isHidden();
    in.AutoChecked = cboxKyoyuDataAuto->isChecked();
    in.KyoyuDataAutoCopy = SystemDef.KyoyuDataAutoCopy;
    in.GridEnabled = cxGrid1->isEnabled();
    in.BottomEnabled = pnlBottom->isEnabled();
    if (in.GridFocused && in.RowCount > 0) {
        // The hint text is laid out again only when it changes.
        const QString hint = fnHintLongPart(cxGrid1->property("Hint").toString());
        // Laying out the text on every arrow key would cost time for nothing, so the long part
        // shown last is remembered and compared.
        if (hint != FShownHint) {
            FShownHint = hint;
            SetHint(cxGrid1, HintArea);
        }
    }
    const TFuncKeyState s = fnSetFuncKeys(in);
    FFuncMode = s.FuncMode;
    // The captions are set before the keys are enabled, because the hook below compares them with
    // the bare label. FKeyClick reads its meaning from them too, so a caption is state and not
    // decoration.
    for (int k = 0; k < fkCount; ++k)
        FuncButtons[static_cast<size_t>(k)]->setText(s.Captions[static_cast<size_t>(k)]);
    const TDataSentakuCommands& cmd = DataSentakuCommands();
    btnKyoyuDataDown->setEnabled(s.KyoyuDownEnabled && bool(cmd.KyoyuDataDown));
    btnKyoyuDataUp->setEnabled(s.KyoyuUpEnabled && bool(cmd.KyoyuDataUp));
    btnCloudShare->setEnabled(s.CloudEnabled);
    btnDataConvert->setEnabled(s.ConvertEnabled && bool(cmd.DataConvert));
    btnDataInfo->setEnabled(bool(cmd.DataInfo));
    btnDataMan->setEnabled(bool(cmd.DataPlaceSettings));
    if (!s.KyoyuControlsVisible) {
        btnKyoyuDataDown->hide();
        btnKyoyuDataUp->hide();
        cboxKyoyuDataAuto->hide();
    }
    // While a data place is being chosen the search waits as the grid does.
    btnSearch->setEnabled(s.SearchEnabled && !FDataPlaceChanging);
    if (!s.SearchEnabled || FDataPlaceChanging)
        btnSearchCancel->setEnabled(false);
    // A key whose command this program does not provide stays inert; a key
    // with only its bare label does nothing and is shown disabled, as such.
    auto hook = [&cmd, this](TFuncKey k) -> bool {
        const QString t = FuncButtons[static_cast<size_t>(k)]->text();
        if (t == fnFuncKeyBare(k))
            return false;
        switch (k) {
        // F2 stands for two commands, and FFuncMode tells which one is due; it was taken from the
        // new state above, before this runs.
        case fkF2: return FFuncMode == 2 ? bool(cmd.Paste) : bool(cmd.Copy);
        // With the carry-out caption F3 needs its own command. Under another caption FKeyClick
        // sends it to runMaintCommand, so it stays enabled.
        case fkF3: return t == QStringLiteral("F3:持ち出し") ? bool(cmd.Mochidashi) : true;
        case fkF4: return true;
        case fkF5: return true;
        case fkF6: return bool(cmd.Backup);
        case fkF7: return bool(cmd.Restore);
        case fkF8: return bool(cmd.Print);
        default: return true;
        }
    };
    for (int k = 0; k < fkCount; ++k)
        FuncButtons[static_cast<size_t>(k)]->setEnabled(hook(static_cast<TFuncKey>(k)));
    // The grid's hint follows the focused row (a damaged one cannot be chosen).
    SetHintTexts();
    if (HintObject && (cxGrid1->hasFocus() || focusWidget() == cxGrid1))
        SetHint(cxGrid1, HintObject);
}

void TDataSentakuBox::runCommand(const TDataSentakuCommands::Command& cmd)
{
    if (!cmd)
        return;
    // No exception may leave an event handler: report it and keep the dialog.
    try {
        // The command gets the dialog itself and may change rows or reload the list. The focus and
        // the keys are set again afterwards, also when it failed.
        cmd(*this);
    } catch (const EIBError& e) {
        pcSentakuErrFbAccess(e, QStringLiteral("TDataSentakuBox"), QStringLiteral("処理に失敗しました。"));
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("処理に失敗しました。"), e, mtError);
    }
    cxGrid1->setFocus();
    SetFuncKeys();
}

void TDataSentakuBox::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    // The numbers are virtual key codes: 27 is Escape, 112 to 119 are F1 to F8, 123 is F12. Code
    // 115 gives fkF1 + 3, which needs the TFuncKey values of F1 to F8 to follow one another.
    // Escape and F12 are passed to the base form as 0, F1 to F8 unchanged.
    if (key == 27) {
        ESCClick();
        key = 0;
    } else if (key >= 112 && key <= 119) {
        FKeyClick(static_cast<TFuncKey>(fkF1 + (key - 112)));
    } else if (key == 123) {
        F12Click();
        key = 0;
    }
    TBSDI::FormKeyUp(key, shift);
}

void TDataSentakuBox::FKeyClick(TFuncKey key)
{
    QPushButton* b = FuncButtons[static_cast<size_t>(key)];
    // A key press and a click on the button both arrive here, so this test stops a key that the
    // bar shows without a function or disabled.
    if (b->text() == fnFuncKeyBare(key) || !b->isEnabled())
        return;
    switch (key) {
    case fkEsc:
        ESCClick();
        return;
    case fkF12:
        F12Click();
        return;
    case fkF1:
        ShowHtmlHelp();
        SetFuncKeys();
        return;
    case fkF2: {
        const TDataSentakuCommands& cmd = DataSentakuCommands();
        // For the paste the copy mode ends before the command runs, while the source path is
        // emptied after it, so the command can still read where the data comes from. The copy sets
        // the mode first, which SetFuncKeys at the end of runCommand then shows.
        if (FFuncMode == 2) {
            FCopy = false;
            runCommand(cmd.Paste);
            FCopyDataPath.clear();
        } else if (FFuncMode == 1) {
            FCopy = true;
            runCommand(cmd.Copy);
        }
        return;
    }
    case fkF3:
        // The caption decides between the two jobs of F3, so a changed caption text has to be
        // changed in SetFuncKeys as well.
        if (b->text() == QStringLiteral("F3:持ち出し"))
            runCommand(DataSentakuCommands().Mochidashi);
        else
            runMaintCommand(b->text());
        return;
    case fkF4:
    case fkF5:
        runMaintCommand(b->text());
        return;
    case fkF6:
        runCommand(DataSentakuCommands().Backup);
        return;
    case fkF7:
        runCommand(DataSentakuCommands().Restore);
        return;
    case fkF8:
        runCommand(DataSentakuCommands().Print);
        return;
    default:
        return;
    }
}

void TDataSentakuBox::ESCClick()
{
    if (!pnlBottom->isEnabled())
        return;
    // While a copy is pending, Escape ends the copy and not the dialog. The state of the source
    // data set is written back to none, and a second Escape then closes.
    if (FCopy) {
        FCopy = false;
        SetFuncKeys();
        WriteDataStatus(FCopyDataPath, nvdsNone);
        FCopyDataPath.clear();
        return;
    }
    // Tells CanCloseQuery that Escape was pressed. Without it a cancel in dsptMainCall counts as
    // closing the window and asks whether to end the program.
    FEscCloseFlg = true;
    done(mrCancel);
}

void TDataSentakuBox::ClearSelectPaths()
{
    FDataPath.clear();
    FKyoyuDataPath.clear();
}

int32_t TDataSentakuBox::KyoyuAutoTransfer(bool upload)
{
    // A result of 1 lets the caller go on, either because there was nothing to transfer or because
    // the transfer worked; 0 stops it. A local row or a switched-off automatic transfer gives 1.
    if (SystemDef.KyoyuDataAutoCopy != 1)
        return 1;
    const TDataListRec* r = GetRowDataRec(FocusedRow());
    if (!r || r->NetDrive != 1)
        return 1;
    const TDataSentakuCommands& cmd = DataSentakuCommands();
    if (upload && r->KyoyuLock == 1) {
        if (!cmd.KyoyuDataUp)
            return 0;
        cmd.KyoyuDataUp(*this);
        // The command may have loaded the list again, so the row is looked up anew instead of
        // using r. Success is read from the row itself: KyoyuLock must be 0 after storing and 1
        // after fetching.
        return GetRowDataRec(FocusedRow()) && GetRowDataRec(FocusedRow())->KyoyuLock == 0 ? 1 : 0;
    }
    if (!upload && r->KyoyuLock == 0) {
        if (!cmd.KyoyuDataDown)
            return 0;
        cmd.KyoyuDataDown(*this);
        return GetRowDataRec(FocusedRow()) && GetRowDataRec(FocusedRow())->KyoyuLock == 1 ? 1 : 0;
    }
    return 1;
}

void TDataSentakuBox::F12Click()
{
    // Takes the focused row as the operator's choice. The renewal and conversion types look for a
    // folder without data and end in the first block; the others check state and version below.
    // The dialog closes with mrOk or stays open with the reason shown.
    int result = mrNone;
    // CheckDataExists reports damage by this flag, so it must start at 0 for the present choice.
    SystemDef.DataHasonFlg = 0;
    // A damaged data set is named as such instead of being silently refused.
    if (const TDataListRec* damaged = GetRowDataRec(FocusedRow()); damaged && damaged->Data_Status == nvdbHason) {
        fnMessageDlg(kDamagedData, mtError, mbOK);
        return;
    }
    if (FuncButtons[fkF12]->text() == fnFuncKeyBare(fkF12))
        return;
    const int32_t i = FocusedRow();
    TDataListRec* r = GetRowDataRec(i);
    if (!r)
        return;
    // Both paths are set before the checks, which work on FDataPath. Most refusals below empty
    // them again through ClearSelectPaths.
    FDataPath = GetRowDataPath(i);
    FKyoyuDataPath = r->DataPath;
    // A copy, because a refresh or a transfer further down may reload the list and leave r
    // pointing nowhere.
    const TDataListRec row = *r;

    if (FProcType == dsptNendoKosinCall || FProcType == dsptConvertCall) {
        if (FDataPath == SystemDef.IBPATHDAT) {
            info(QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"));
            ClearSelectPaths();
            return;
        }
        int32_t e = -1;
        try {
            e = askedOfTheDataSet(this, [this] {
                pcForgetRefusedDataVersion();
                return CheckDataExists(FDataPath);
            });
        } catch (const std::exception& ex) {
            // An exception never leaves the handler: the choice is refused.
            pcMessageDlgDetail(kBadPath, QString::fromUtf8(ex.what()), mtError);
            ClearSelectPaths();
            return;
        }
        if (e == 1) {
            info(QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"));
            ClearSelectPaths();
            return;
        }
        if (e == 0) {
            // The data set being renewed has a separate share path, while the chosen row has the
            // same path twice and so is a local folder. The new year would then no longer be
            // shared, so the operator is asked first.
            if (FProcType == dsptNendoKosinCall && AppType == nvatSA && SystemDef.IBPATHDAT != SystemDef.IBPATHDAT_Kyoyu
                && FDataPath == FKyoyuDataPath) {
                const int a = fnMessageDlg(QStringLiteral("更新前データは共有データ領域で管理されています。\r"
                                                          "今回指定した保存先では他のオペレータとデータが共有できません。\r"
                                                          "共有の必要がなければこのメッセージを[OK]してください。\r"
                                                          "共有する必要がある場合は[キャンセル]し、データ選択画面右上の「共有取得」ボタン\r"
                                                          "より、共有データ領域をお選びください。"),
                                           mtConfirmation, mbOKCancel);
                if (a != mrOk)
                    return;
            }
            // The target goes into OneTimeDataPath as "PATH1=<folder>", a carriage return and
            // "PATH2=<registered folder>". IBPATHDAT is not changed, so the current data set stays
            // the one in use.
            SystemDef.OneTimeDataPath = QStringLiteral("PATH1=%1\rPATH2=%2").arg(FDataPath, FKyoyuDataPath);
            done(mrOk);
            return;
        }
        ClearSelectPaths();
        refreshUnlessRefused(i);
        return;
    }

    // The data set lies on the share and no automatic transfer is switched on to fetch it, so the
    // operator has to fetch it by hand first.
    if (row.NetDrive == 1 && row.KyoyuLock == 0 && SystemDef.KyoyuDataAutoCopy == 0) {
        info(QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。"));
        return;
    }
    const QString version = cxGridView1->textValue(i, dscol::DataVer);
    // A version of 0.0.0 means that the catalogue row carries none; it is then read from the
    // database itself.
    const bool readNow = row.VerMajor == 0 && row.VerMinor == 0 && row.VerRevision == 0;
    // The data set's state and, once it can be chosen, its version (read
    // from its database when its row carries none).
    const bool updateForbidden =
        (FProcType == dsptStartCall || FProcType == dsptMainCall) && cxGridView1->intValue(i, dscol::UpdateKinsi) != 0;
    QString versionRead;
    const int32_t e = askedOfTheDataSet(this, [this, readNow, updateForbidden, &versionRead] {
        // Clears what an earlier open left, so that fnRefusedDataVersion afterwards speaks of this
        // check alone.
        pcForgetRefusedDataVersion();
        int32_t exists = -1;
        try {
            exists = CheckDataExists(FDataPath);
        } catch (const std::exception&) {
            // An exception alone does not prove damage, so the database is validated: -3 marks it
            // as damaged, -1 only as not usable now.
            exists = validateData(FDataPath) ? -1 : -3;
        }
        // The database is opened for its version only if the answer is needed: the data set
        // exists, the row has no version and no update ban ends the choice anyway.
        if (exists == 1 && readNow && !updateForbidden)
            versionRead = readDataVersionText(FDataPath);
        return exists;
    });
    // An open of the check that refused the data set for a later program's
    // version has said so.
    if (!fnRefusedDataVersion().isEmpty())
        FLaterVersionRefused = fnDataPathExcludeDelim(FDataPath);
    if (e == 1) {
        if (updateForbidden) {
            info(QStringLiteral("このデータは「データの更新」処理を行うことが禁止されています。"));
            return;
        }
        // The data set's version decides whether it can be opened as it is.
        FDbUpdateBox.DbUpdateInit(TDbVersionCheck::kDataSetDb, readNow ? versionRead : version);
        // The open that read it has already said why a later program's data
        // set is not opened.
        const bool toldByOpen = readNow && !fnRefusedDataVersion().isEmpty();
        // Three refusals follow in turn: a version not known, one of a later program, and one that
        // needs a structure update. An empty text from readDataVersionText ends in the first, so a
        // data set that could not be read is not opened.
        if (!FDbUpdateBox.VersionKnown() && !toldByOpen) {
            info(QStringLiteral("データバージョンを確認できないため、このデータは選択できません。"));
            ClearSelectPaths();
            return;
        }
        if (toldByOpen || FDbUpdateBox.DataConnectFlg() == 0) {
            if (!toldByOpen)
                info(fnNewerDataVersionText(FDbUpdateBox));
            // Kept for CanCloseQuery, which would otherwise check the same folder again on closing
            // and repeat the message.
            FLaterVersionRefused = fnDataPathExcludeDelim(FDataPath);
            ClearSelectPaths();
            return;
        }
        if (FDbUpdateBox.DataUpdateJikkoFlg()) {
            info(QStringLiteral("このデータはデータベースの構造更新が必要ですが、この環境では構造更新を行えません。\r"
                                "データは開かれません。"));
            ClearSelectPaths();
            return;
        }
        if (FProcType == dsptOnlySACall) {
            if (isCloudShare() && row.CloudShare == nvcsUse) {
                info(QStringLiteral("クラウドシェアデータのため選択できません。他の場所を選んで下さい。"));
                return;
            }
            // The paths are set before the transfer and the command run. A failure further down
            // empties the dialog's own two paths but leaves these.
            SystemDef.IBPATHDAT = FDataPath;
            SystemDef.IBPATHDAT_Kyoyu = FKyoyuDataPath;
            if (KyoyuAutoTransfer(false) < 1) {
                ClearSelectPaths();
                return;
            }
            const TDataSentakuCommands& cmd = DataSentakuCommands();
            if (FOpts.OnlySA_Syori == 0) {
                // A command that is not provided counts as 0 and thus as not done. After a
                // successful backup the shared copy is stored back, and the choice succeeds only
                // if that works too.
                int32_t k = cmd.OnlySABackup ? cmd.OnlySABackup(*this, FOpts.OnlySA_BackupPath) : 0;
                if (k == 1)
                    k = KyoyuAutoTransfer(true);
                if (k >= 1)
                    result = mrOk;
                else
                    ClearSelectPaths();
            } else {
                // Only a restore that restored counts as done.
                const int32_t k = cmd.OnlySARestore ? cmd.OnlySARestore(*this, FOpts.OnlySA_BackupPath) : 0;
                if (k == 1)
                    result = mrOk;
                else
                    ClearSelectPaths();
            }
        } else {
            // The choice is handed over through SystemDef; the data set is not opened for use
            // here.
            SystemDef.IBPATHDAT = FDataPath;
            SystemDef.IBPATHDAT_Kyoyu = FKyoyuDataPath;
            result = mrOk;
        }
    } else if (e == 0) {
        if (FProcType == dsptOnlySACall && FOpts.OnlySA_Syori == 0) {
            info(QStringLiteral("この場所にはデータがありません。他の場所を選んで下さい。"));
            ClearSelectPaths();
        } else if (FProcType == dsptOnlySACall) {
            SystemDef.IBPATHDAT = FDataPath;
            SystemDef.IBPATHDAT_Kyoyu = FKyoyuDataPath;
            const TDataSentakuCommands& cmd = DataSentakuCommands();
            // The restore starts only after a needed fetch of the shared copy has worked. A failed
            // fetch or a command that is not provided gives 0.
            const int32_t k = KyoyuAutoTransfer(false) >= 1 && cmd.OnlySARestore ? cmd.OnlySARestore(*this, FOpts.OnlySA_BackupPath) : 0;
            if (k == 1)
                result = mrOk;
            else
                ClearSelectPaths();
        } else {
            // The new-data wizard is not part of this program: a folder
            // without data cannot be chosen.
            info(QStringLiteral("選択したパスにはデータが存在しません。"));
            ClearSelectPaths();
        }
    } else {
        ClearSelectPaths();
        refreshUnlessRefused(i);
        // The refresh above may have replaced the record, so it is looked up again before it is
        // marked. The second refresh then finds the mark and puts it into the grid, where the next
        // F12 is refused at the top of this method.
        if (e == -3) {
            if (TDataListRec* again = GetRowDataRec(i)) {
                again->Data_Status = nvdbHason;
                DataListRefresh(i);
            }
        }
        if (i < cxGridView1->rowCount())
            FocusRow(i);
    }
    if (result == mrOk)
        done(mrOk);
    else
        SetFuncKeys();
}

void TDataSentakuBox::refreshUnlessRefused(int32_t ARow)
{
    // A later program's data set: the state check's open has said why it is
    // not opened, and a refresh of its row would open it and say it again.
    if (fnRefusedDataVersion().isEmpty())
        DataListRefresh(ARow);
}

TNvDataStatus TDataSentakuBox::CheckDataStatus(const QString& ADataPath, bool AMissingMsg, bool AExplain)
{
    // A road stopped half-way (a paste that moved the old data set aside) is
    // put right before the data file is looked for.
    if (AppType == nvatSA)
        fnRecoverStaleDataMark(ADataPath);
    // A folder without a data file is an error for callers that want to open it. With AMissingMsg
    // false it is a plain nvdsNone, from which CheckDataExists makes its 0 for an empty folder.
    if (AppType == nvatSA && !QFileInfo::exists(dataFileOf(ADataPath))) {
        if (!AMissingMsg)
            return nvdsNone;
        info(kNoData);
        return nvdsError;
    }
    // Besides the result, this fills FDataInfomationRec, and LockCellClick reads the holder of the
    // lock from there after the call.
    FDataInfomation.ReadIniFile(ADataPath, FDataInfomationRec);
    const TNvDataStatus s = FDataInfomationRec.Status;
    // On a server several operators may work in one data set, so a state of nvdsExec does not stop
    // a choice there; on the stand-alone type it does.
    const bool usable = s == nvdsNone || (AppType != nvatSA && s == nvdsExec);
    if (s == nvdsError || s == nvdsHason || usable || !AExplain)
        return s;
    QStringList lines{QStringLiteral("このデータは%1のため処理が行えません。").arg(DataStatusName(s))};
    // A working mark whose road does not run here is named with its way out.
    const QString hint = fnDataMarkHint(ADataPath, s, FDataInfomationRec.RoadLock);
    if (!hint.isEmpty())
        lines << hint;
    lines << QStringLiteral("【データフォルダ】") << (QStringLiteral("　") + ADataPath) << QString()
          << QStringLiteral("【オペレータ】") << (QStringLiteral("　") + QString::number(lockValue(FDataInfomationRec.OpCode)))
          << QString() << QStringLiteral("【オペレータ名】") << (QStringLiteral("　") + FDataInfomationRec.OpName);
    fnMessageDlg(lines.join(u'\r'), mtInformation, mbOK);
    return s;
}

void TDataSentakuBox::WriteDataStatus(const QString& ADataPath, TNvDataStatus AStatus)
{
    // An empty path means that there is no copy source to release, so nothing is written.
    if (ADataPath.trimmed().isEmpty())
        return;
    FDataInfomation.WriteIniFileDataStatus(ADataPath, AStatus);
}

int32_t TDataSentakuBox::CheckDataExists(const QString& ADataPath)
{
    // Results: 1 a usable data set, 0 none in the folder, -1 not usable, -2 no path given for
    // dsptSorvelCall, -3 damaged. For the other types a blank path is an error and throws.
    if (fnTrimSpace(ADataPath).isEmpty()) {
        if (FProcType == dsptSorvelCall)
            return -2;
        throw EUserMessageError(QStringLiteral("TDataSentakuBox.CheckDataExists"), kBadPath);
    }
    const bool selecting = FProcType == dsptStartCall || FProcType == dsptMainCall || FProcType == dsptSorvelCall;
    if (AppType == nvatSA) {
        // The state is skipped for dsptOnlySACall, where just the file counts. The process types
        // that open the data set want both the message for a folder without data and the
        // explanation of a state that forbids it.
        const TNvDataStatus s = FProcType == dsptOnlySACall ? nvdsNone : CheckDataStatus(ADataPath, selecting, selecting);
        if (s == nvdsNone)
            return QFileInfo::exists(dataFileOf(ADataPath)) ? 1 : 0;
        return SystemDef.DataHasonFlg == 1 ? -3 : -1;
    }
    if (AppType == nvatCS || AppType == nvatSBC) {
        const bool exists = serverFileExists(dataFileOf(ADataPath));
        if (selecting) {
            const TNvDataStatus s = CheckDataStatus(ADataPath, true, true);
            if (s == nvdsNone || s == nvdsExec) {
                // For a type that opens the data set a server answers a folder without data with a
                // message and -1, not with 0 as the stand-alone type can.
                if (exists)
                    return 1;
                info(kNoData);
                return -1;
            }
            return SystemDef.DataHasonFlg == 1 ? -3 : -1;
        }
        // Here an empty folder is the wanted result, so it gives 0 without a message. Unlike
        // above, a data set in the state nvdsExec is refused.
        if (FProcType == dsptNendoKosinCall || FProcType == dsptConvertCall) {
            const TNvDataStatus s = CheckDataStatus(ADataPath, false, true);
            if (s == nvdsNone)
                return exists ? 1 : 0;
            return -1;
        }
        // A process type not handled above, such as dsptOnlySACall, has no usable data set on a
        // server.
        return -1;
    }
    info(QStringLiteral("製品タイプ不整合のためデータを起動できませんでした。"));
    return -1;
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

bool TDataSentakuBox::CanCloseQuery(int& r)
{
    bool canClose = true;
    if ((FProcType == dsptMainCall || FProcType == dsptSorvelCall) && r != mrOk) {
        // Closing the window by its frame, not by Escape, means ending the program. The result
        // becomes mrAbort through the reference, so the caller can tell it from a plain cancel,
        // and the operator is asked first.
        if (FProcType == dsptMainCall && r == mrCancel && !FEscCloseFlg) {
            r = mrAbort;
            // After the system asked the program to end, nobody is there to
            // answer: the close goes through.
            if (fnEndRequested())
                return true;
            const int a = fnMessageDlg(SystemDef.AppName + QStringLiteral("を終了します。よろしいですか？"), mtConfirmation, mbOKCancel);
            if (a != mrOk) {
                FEscCloseFlg = false;
                return false;
            }
            return true;
        }
        // Leaving without a choice means going on with the data set used before, so that one is
        // checked. If it is no longer usable, dsptMainCall keeps the dialog open because the
        // program would have nothing to work on.
        FDataPath = fnDataPathExcludeDelim(FZenkaiDataPath);
        FKyoyuDataPath.clear();
        int32_t e = -1;
        if (FDataPath.isEmpty() && FProcType == dsptSorvelCall) {
            e = -2;
        } else if (!FLaterVersionRefused.isEmpty() && FDataPath == FLaterVersionRefused) {
            // The data set chosen before is the one whose choice was just
            // refused for a later program's data version, in words: it is
            // not usable, and that is not said again.
            e = -1;
        } else {
            try {
                e = CheckDataExists(FDataPath);
            } catch (const std::exception&) {
                e = -1;
            }
        }
        if (e == 1) {
            SystemDef.IBPATHDAT = FDataPath;
            SystemDef.IBPATHDAT_Kyoyu.clear();
        } else if (e == 0) {
            info(QStringLiteral("前回選択したデータが削除されています。"));
            FDataPath.clear();
            if (FProcType == dsptMainCall)
                canClose = false;
        } else {
            FDataPath.clear();
            if (FProcType == dsptMainCall)
                canClose = false;
        }
    }
    // A check during the dialog may have closed the connection that the renewal needs. A failure
    // to reconnect is written to the log and does not stop the close.
    if (FProcType == dsptNendoKosinCall && DM && !DM->IBDatabaseDAT.Connected() && !SystemDef.IBPATHDAT.isEmpty()) {
        // The renewal goes on with the data set chosen before.
        try {
            DM->fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false);
        } catch (const std::exception& e) {
            qCWarning(lcSentaku) << "reconnecting the data set chosen before:" << e.what();
        }
    }
    // The dialog stays open, so the flag is taken back; otherwise a later close by the window's
    // frame would still pass for Escape.
    if (!canClose)
        FEscCloseFlg = false;
    return canClose;
}

void TDataSentakuBox::done(int r)
{
    // CanCloseQuery may refuse the close or change r, so it has to come before the base form sees
    // the result. The callout is a window of its own and is hidden separately.
    if (!CanCloseQuery(r))
        return;
    hideIncSearch();
    TBSDI::done(r);
}

void TDataSentakuBox::FormClose()
{
    TBSDI::FormClose();
    // A copy still pending when the dialog closes is given up, and the mark on its source is
    // released; otherwise the data set would stay marked as in use.
    if (FCopy) {
        FCopy = false;
        WriteDataStatus(FCopyDataPath, nvdsNone);
        FCopyDataPath.clear();
    }
    // The order chosen by clicks on the header goes into the conditions in force and is stored
    // alone. Conditions given for this one call by the options are thus not saved.
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType == nvstDesc ? 1 : 0;
    FKensakuTable.UpdateRecordSortField(FDataKensakuRec[1]);
    if (FProcType == dsptOnlySACall)
        return;
    // Place 0 is written for the stand-alone type, which offers no choice of places.
    SystemDef.DataPlaceRec = AppType == nvatSA ? 0 : FDataPlaceRec;
    if (FProcType == dsptNendoKosinCall) {
        // The renewal's choice changes no operator setting.
        MenuMin = false;
        // Puts back the setting that SetPrepare saved when it switched the automatic transfer off.
        if (AppType == nvatSA)
            SystemDef.KyoyuDataAutoCopy = FBackup_KyoyuDataAutoCopy;
        return;
    }
    // Comes last, when SystemDef holds its final values. The earlier returns leave the stored
    // settings as they were.
    if (DM)
        DM->fnPutSysdef();
}

// ---------------------------------------------------------------------------
// Grid events
// ---------------------------------------------------------------------------

bool TDataSentakuBox::eventFilter(QObject* watched, QEvent* e)
{
    // The base form filters the application's events from its creation on.
    if (!cxGrid1 || !cxGridView1)
        return TBSDI::eventFilter(watched, e);
    if (DataConvertBusy && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) {
        auto* w = qobject_cast<QWidget*>(watched);
        const bool button = e->type() == QEvent::KeyPress
                            || static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
                            || static_cast<QMouseEvent*>(e)->button() == Qt::RightButton;
        // The filter sees events of the whole application, so the window is compared: a dialog
        // opened by the conversion still gets its input while this one ignores it.
        if (w && w->window() == this && button)
            return true;
    }
    if (watched == cxGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Shift and the keypad flag are masked out so that the keypad's Enter and shifted
        // characters count. Combinations with Ctrl or Alt go on to the base form.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (mods == Qt::NoModifier) {
            if (cxGridView1->rowCount() > 0 && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
                // A code typed just before Enter is searched first: the choice
                // is the row the user typed, not the one focused before.
                if (IncSerchTimer->isActive() && !FKensakuKey.isEmpty())
                    IncSerchTimerTimer();
                F12Click();
                return true;
            }
            if (cxGridView1->rowCount() > 0 && IncSearchKey(k->text()))
                return true;
        }
    }
    if (watched == cxGrid1 && e->type() == QEvent::FocusIn)
        SetFuncKeys();
    // The list of a new place is loaded when the focus leaves the box, not at each choice, so
    // going through several places costs one load.
    if (watched == cmbDataMan && e->type() == QEvent::FocusOut && FDataPlaceChanging)
        guarded([this] { cmbDataManExit(); });
    // Mouse presses in a table arrive at its viewport, and indexAt expects positions in the
    // viewport's coordinates. The event still goes on to the base form and the view, which selects
    // the row.
    if (watched == cxGrid1->viewport() && e->type() == QEvent::MouseButtonPress && AppType != nvatSA) {
        auto* m = static_cast<QMouseEvent*>(e);
        const QModelIndex i = cxGrid1->indexAt(m->position().toPoint());
        if (i.isValid() && i.column() == dscol::Lock) {
            LockCellClick(i.row());
        }
    }
    return TBSDI::eventFilter(watched, e);
}

bool TDataSentakuBox::IncSearchKey(const QString& text)
{
    const QString ch = fnIncSearchChar(text);
    if (ch.isEmpty())
        return false;
    FKensakuKey += ch;
    // With more than eight characters the callout and the running timer are left as they are, and
    // the key still counts as handled.
    if (FKensakuKey.size() > 8)
        return true;
    makeCallout();
    if (!FCallout->isVisible()) {
        // Places the callout over the code column near the end of the first row. With the widths
        // set at creation x is 40 + 58 = 98, from 0.9 * 65 = 58.5 cut to 58, and y is 13, from 0.6
        // * 22 = 13.2.
        const int x = cxGrid1->columnWidth(dscol::No) + static_cast<int>(0.9 * cxGrid1->columnWidth(dscol::Code));
        const int y = static_cast<int>(0.6 * cxGrid1->verticalHeader()->defaultSectionSize());
        FCallout->move(cxGrid1->viewport()->mapToGlobal(QPoint(x, y)));
        FCallout->show();
    }
    txtIncSerch->setText(FKensakuKey);
    FCallout->adjustSize();
    // The wait grows with typing: the first character makes 500 from 0, the second 1000, and from
    // the third on 1500 is cut back to 1000. start begins the wait anew, so the search runs once
    // the typing pauses.
    int interval = IncSerchTimer->interval();
    if (interval < 2000)
        interval += 500;
    if (interval > 1000)
        interval = 1000;
    IncSerchTimer->setInterval(interval);
    IncSerchTimer->start();
    return true;
}

void TDataSentakuBox::hideIncSearch()
{
    // Puts the search back to its start: the timer stands, the interval is 0 and the typed key is
    // gone. The callout may not exist yet, as it is made by the first character.
    IncSerchTimer->stop();
    IncSerchTimer->setInterval(0);
    FKensakuKey.clear();
    if (FCallout) {
        txtIncSerch->clear();
        FCallout->hide();
    }
}

void TDataSentakuBox::makeCallout()
{
    if (FCallout)
        return;
    // Shown without taking the focus; its label's style sheet costs a style of
    // its own, so an opening without typing does not pay for it.
    FCallout = new QWidget(this, Qt::ToolTip | Qt::FramelessWindowHint);
    FCallout->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* cl = new QHBoxLayout(FCallout);
    cl->setContentsMargins(4, 2, 4, 2);
    txtIncSerch = new QLabel(FCallout);
    txtIncSerch->setStyleSheet(QStringLiteral("background:#3070c0;color:white;font-weight:bold;padding:2px;"));
    cl->addWidget(txtIncSerch);
}

void TDataSentakuBox::IncSerchTimerTimer()
{
    // The search waits while the grid does not have the focus.
    if (!(cxGrid1->hasFocus() || focusWidget() == cxGrid1))
        return;
    // The codes are collected in grid order, child rows included, so the index found is also the
    // row number. Without a match the focused row stays.
    QStringList codes;
    for (int r = 0; r < cxGridView1->rowCount(); ++r)
        codes << cxGridView1->textValue(r, dscol::Code);
    const int found = fnIncSearch(codes, FKensakuKey, FocusedRow());
    if (found >= 0)
        FocusRow(found);
    hideIncSearch();
    SetFuncKeys();
}

void TDataSentakuBox::ColumnHeaderClick(int ACol)
{
    // The icon columns cannot be sorted, so a click on their headers does nothing.
    if (!(ACol == dscol::No || ACol == dscol::Code || (ACol >= dscol::Name && ACol <= dscol::Version)))
        return;
    // Column 0 stands for the natural order by number. Turned into the number column here, a first
    // click on that header gives descending, since the list is already ascending.
    if (FSortCol == 0)
        FSortCol = dscol::No;
    // The same column changes direction, another one starts ascending. This must be worked out
    // before FSortCol takes the new column.
    FSortType = ACol == FSortCol && FSortType == nvstAsc ? nvstDesc : nvstAsc;
    FSortCol = ACol;
    const int a = FocusedRow();
    // The folder of the focused row is noted before the reload, as row numbers change with the
    // order. It is then searched in the new list so that the focus stays on the same data set.
    const QString t = a >= 0 ? cxGridView1->textValue(a, dscol::Folder).toUpper() : QString();
    DataListLoad();
    DataListDisplay(-1);
    for (int r = 0; r < cxGridView1->rowCount(); ++r) {
        const TDataListRec* rec = GetRowDataRec(r);
        if (rec && fnDisplayDataPath(rec->DataPath, SystemDef.APPDATA).toUpper() == t) {
            FocusRow(r);
            break;
        }
    }
    SetFuncKeys();
}

QString fnNoDataSetText()
{
    return kNoData;
}

QString fnOtherOperatorLockText(const QString& AFolder, int32_t AOpCode, const QString& AOpName)
{
    return QStringLiteral("ロックデータの状態\rこのデータは違うオペレータによりロックされているため解除は行えません。\r")
           + QStringList{QStringLiteral("【データフォルダ】"), QStringLiteral("　") + AFolder, QString(),
                         QStringLiteral("【オペレータ】"), QStringLiteral("　") + QString::number(lockValue(AOpCode)), QString(),
                         QStringLiteral("【オペレータ名】"), QStringLiteral("　") + AOpName}
                 .join(u'\r');
}

void TDataSentakuBox::LockCellClick(int32_t a)
{
    TDataListRec* rec = GetRowDataRec(a);
    if (!rec)
        return;
    const QString d = GetRowDataPath(a);
    // Reads the state fresh from the data set and fills FDataInfomationRec, which inf refers to.
    // Explanations are switched off because the messages are made below.
    const TNvDataStatus s = CheckDataStatus(d, true, false);
    if (s == nvdsError)
        return;
    const TDataInfomationRec& inf = FDataInfomationRec;
    const QStringList lines{QStringLiteral("【データフォルダ】"), QStringLiteral("　") + d, QString(),
                            QStringLiteral("【オペレータ】"), QStringLiteral("　") + QString::number(lockValue(inf.OpCode)), QString(),
                            QStringLiteral("【オペレータ名】"), QStringLiteral("　") + inf.OpName};
    // Relies on the order of TNvDataStatus: a state ranked above nvdsLock is not a plain lock and
    // cannot be changed by a click on the cell.
    if (s > nvdsLock) {
        fnMessageDlg(QStringLiteral("選択データの状態\r") + QStringLiteral("このデータは%1のため処理が行えません。").arg(DataStatusName(s))
                         + QLatin1Char('\r') + lines.join(u'\r'),
                     mtInformation, mbOK);
        return;
    }
    // A road's lock (a rebuild's, a restore's ...) is taken off by its road
    // or its way out, not by the lock column.
    if (inf.Status == nvdsLock && inf.RoadLock != 0) {
        fnMessageDlg(QStringLiteral("ロックデータの状態\r") + fnRoadLockText(inf.RoadLock) + QLatin1Char('\r') + lines.join(u'\r'),
                     mtInformation, mbOK);
        return;
    }
    const QString otherLock = fnOtherOperatorLockText(d, inf.OpCode, inf.OpName);
    const int32_t me = lockValue(SystemDef.OPCODE);
    // k and u become the new contents of the lock cell and of its holder, next the state for the
    // information file. A free cell is locked, the operator's own lock is released, another's is
    // refused. A cell shown as locked over a data set that is not locked changes nothing.
    int k = cxGridView1->intValue(a, dscol::Lock);
    int u = cxGridView1->intValue(a, dscol::LockUser);
    TNvDataStatus next = nvdsNone;
    if (k == 0) {
        // A lock another operator holds is never taken over, even when the row is stale.
        if (inf.Status == nvdsLock && inf.OpCode != 0 && inf.OpCode != SystemDef.OPCODE) {
            fnMessageDlg(otherLock, mtInformation, mbOK);
            return;
        }
        next = nvdsLock;
        u = me;
        k = 1;
    } else if (inf.Status == nvdsLock && inf.OpCode == SystemDef.OPCODE) {
        next = nvdsNone;
        k = 0;
        u = 0;
    } else if (inf.Status == nvdsLock) {
        fnMessageDlg(otherLock, mtInformation, mbOK);
        return;
    } else {
        // Nothing the click could change.
        return;
    }
    // Only the lock column is written, on the row that registers the folder
    // now (another client may have renumbered it since the grid was filled);
    // the state and the grid follow only once the catalogue holds the lock.
    switch (FDataSentakuList.UpdateDataLock(*rec, u, me, true)) {
    case TDataSentakuListCtl::dlwWritten:
        break;
    case TDataSentakuListCtl::dlwNoRow:
        fnMessageDlg(TDataSentakuListCtl::DataLockNoRowText + QLatin1Char('\r') + lines.join(u'\r'),
                     mtInformation, mbOK);
        return;
    case TDataSentakuListCtl::dlwOtherLock:
        fnMessageDlg(otherLock, mtInformation, mbOK);
        return;
    case TDataSentakuListCtl::dlwFailed:
        return;
    }
    // The catalogue now holds the new lock, so the information file, the grid and the loaded
    // record are brought to the same value. The list was not reloaded in between, so rec is still
    // the row's record.
    WriteDataStatus(d, next);
    cxGridView1->setValue(a, dscol::Lock, k);
    cxGridView1->setValue(a, dscol::LockUser, u);
    rec->DataLock = u;
}

// ---------------------------------------------------------------------------
// Side buttons
// ---------------------------------------------------------------------------

void TDataSentakuBox::btnSearchClick(bool ACancel)
{
    if (ACancel) {
        // Cancelling a search clears the conditions in force but not the saved ones. They are not
        // stored here, and the dialog offers the earlier conditions again when it is next opened.
        TDataKensakuRec& w = FDataKensakuRec[1];
        w.JyokenUse = 0;
        fnClearKensakuConditions(w);
        DataListLoad();
        DataListDisplay(-1);
        btnSearchCancel->setEnabled(false);
    } else {
        TDataListKensakuBox& box = *DataListKensakuBox();
        box.SetProcType(0);
        // The dialog works on its own copy of the saved conditions, so leaving it without OK
        // changes nothing here.
        box.DataKensakuRec = FDataKensakuRec[0];
        box.SetPrepar(true);
        if (box.exec() == mrOk) {
            // Accepted conditions become the saved ones, go into the table and are then put in
            // force. Those the caller's options had merged in for this call are replaced.
            FDataKensakuRec[0] = box.DataKensakuRec;
            box.UpdateRecord(FDataKensakuRec[0]);
            FDataKensakuRec[1] = FDataKensakuRec[0];
            DataListLoad();
            if (FOutputDataList.empty())
                cxGridView1->clearRows();
            DataListDisplay(-1);
            btnSearchCancel->setEnabled(true);
        }
    }
    SetFuncKeys();
}

void TDataSentakuBox::btnListUpdateClick()
{
    if (!cxGrid1->isEnabled()) {
        info(QStringLiteral("データリストが応答状態ではないので処理は行えません。"));
        return;
    }
    if (fnMessageDlg(QStringLiteral("データリストの更新を行います。\rよろしいですか？"), mtConfirmation, mbYesNo) != mrYes)
        return;
    {
        // The refresh processes events between rows: the dialog must outlive it.
        const TEventPumpScope pump;
        TxAnimeProgressDialog progress;
        progress.SetCaption(QStringLiteral("更新中"));
        progress.SetInfoLabel(QStringLiteral("データリストの更新中…"));
        progress.SetCancelBtnShow(true);
        progress.Execute(this);
        // Points to a local object, so it must be taken back before that object ends. Restore does
        // this: it is declared after progress and is therefore destroyed first, whichever way the
        // block is left.
        FListProgress = &progress;
        // The window closes and the dialog comes back to the front whatever
        // the refresh did.
        struct Restore {
            QPointer<TDataSentakuBox> box;
            TxAnimeProgressDialog& progress;
            ~Restore()
            {
                progress.Hide();
                if (!box)
                    return;
                box->FListProgress = nullptr;
                box->raise();
                box->activateWindow();
                box->show();
            }
        } restore{this, progress};
        DataListRefresh(-1);
        // Events processed during the refresh can have destroyed the dialog, and then no member
        // may be touched any more.
        if (!restore.box)
            return;
    }
    SetFuncKeys();
}

// ---------------------------------------------------------------------------
// Child entries
// ---------------------------------------------------------------------------

void TDataSentakuBox::SetChildDisplayName(int32_t ARow)
{
    if (ARow < 0 || ARow >= cxGridView1->rowCount())
        return;
    const int32_t x = cxGridView1->intValue(ARow, dscol::Parent);
    if (x < 0 || x >= static_cast<int32_t>(FDataList.size()))
        return;
    TDataSentakuListCtl::SetChildData_DisplayDataListName(FDataList[static_cast<size_t>(x)]);
}

void TDataSentakuBox::ReloadChildData(int32_t ARow)
{
    if (AppType != nvatSA)
        return;
    int32_t p = -1, c = 0;
    const TDataListRec* r = FindRowDataRec(ARow, p, c);
    // A row that is itself a child has no children of its own to read.
    if (!r || r->GassanDataKbn == 10)
        return;
    TDataSentakuRec& e = FDataList[static_cast<size_t>(p)];
    if (e.Data.NetDrive != 0 && e.Data.NetDrive != 1)
        return;
    // A shared entry has a working copy here only while it is fetched; without one there are no
    // folders to read the children from.
    if (e.Data.NetDrive == 1 && e.Data.KyoyuLock != 1)
        return;
    // Damaged children stay as they are until they are mended.
    for (const TDataListRec& child : e.ChildData)
        if (child.Data_Status == nvdbHason)
            return;
    // The children are dropped from memory and from the catalogue and then read anew from the
    // folders. An entry that is no longer of a parent kind therefore ends up with none.
    e.ChildDataCnt = 0;
    e.ChildData.clear();
    FDataSentakuList.DeleteDataListChildRecord(e.Data, true);
    if (e.Data.GassanDataKbn != 1 && e.Data.GassanDataKbn != 2)
        return;
    const QString local = fnDataPathToLocal(e.Data.LocalPath.isEmpty() ? fnDataListLocalPath(e.Data) : e.Data.LocalPath);
    FDirList = fnSortedSubFolders(local);
    for (int j = 0; j < FDirList.size(); ++j) {
        // RowNo counts the folder's place in the sorted list, including folders that are skipped.
        // If the second of three folders holds no data set, the children get the numbers 1 and 3.
        const QString& name = FDirList[j];
        const QString l = local + QLatin1Char('/') + name;
        if (!QFileInfo::exists(l + QLatin1Char('/') + DataFileName))
            continue;
        TDataListRec child;
        // The child is registered below the entry's DataPath, while its files are read from the
        // local folder l. For a shared entry these are two different places.
        FDataSentakuList.InitDataListRecord(child, fnDataPathJoin(e.Data.DataPath, name));
        child.Rec = e.Data.Rec;
        child.RowNo = j + 1;
        child.NetDrive = e.Data.NetDrive;
        child.KyoyuLock = e.Data.KyoyuLock;
        child.GassanDataKbn = 10;
        TDataInfomationRec info;
        if (FDataInfomation.GetDataInfoRec(l, info) == 1) {
            FDataSentakuList.DataInfoRecToDataListRec(info, child);
            FDataInfomation.WriteIniValue(l, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QString::number(info.UpdateLock), false);
            FDataInfomation.WriteIniValue(l, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), QString::number(info.ReadOnly), false);
            FDataInfomation.WriteIniFile(l, QStringLiteral("DATAINFO"), info);
        } else {
            // The database cannot be read: the child is listed as damaged,
            // described by its information file or else by its entry.
            FDataInfomation.ReadIniFile(l, info);
            FDataSentakuList.DataInfoRecToDataListRec(info, child);
            if (child.DataListName.isEmpty()) {
                child.DataListName = QStringLiteral("破損データ");
                child.Shougou = e.Data.Shougou;
                child.Nendo = e.Data.Nendo;
                child.Kishu = e.Data.Kishu;
                child.Kimatu = e.Data.Kimatu;
                child.Kikan = e.Data.Kikan;
                child.DataKbn = e.Data.DataKbn;
                child.CodeKbn = e.Data.CodeKbn;
                child.Tanto = e.Data.Tanto;
                child.VerMajor = e.Data.VerMajor;
                child.VerMinor = e.Data.VerMinor;
                child.VerRevision = e.Data.VerRevision;
                child.VerText = e.Data.VerText;
                child.Display_DataListName = child.DataListName;
            }
            // The mark also makes the next ReloadChildData return early, so a damaged child is not
            // dropped from the list by a refresh.
            child.Data_Status = nvdbHason;
        }
        e.ChildData.push_back(child);
        e.ChildDataCnt = static_cast<int32_t>(e.ChildData.size());
        SaveDataListRecord(child);
    }
}

bool TDataSentakuBox::ClearChildData(int32_t ARow, int32_t AAll)
{
    // True means that the caller may go on, also if there was nothing to clear. False is returned
    // when a folder could not be deleted.
    if (ARow < 0 || ARow >= cxGridView1->rowCount())
        return true;
    TDataSentakuModel& m = *cxGridView1;
    const int32_t x = m.intValue(ARow, dscol::Parent);
    const int32_t c = m.intValue(ARow, dscol::Child);
    if (x < 0 || x >= static_cast<int32_t>(FDataList.size()))
        return true;
    TDataSentakuRec& e = FDataList[static_cast<size_t>(x)];
    if (AAll == 0) {
        TDataSentakuListCtl::DeleteChildData(e, c);
        return true;
    }
    const bool parentKind = e.Data.GassanDataKbn == 1 || e.Data.GassanDataKbn == 2;
    if (!parentKind) {
        e.ChildDataCnt = 0;
        e.ChildData.clear();
        return true;
    }
    // Only folders that hold a data set are children; anything else below the
    // entry's folder is not the catalogue's to delete.
    QStringList folders;
    for (const QString& f : FDataSentakuList.DirChildDataList(e))
        if (fnFolderHoldsDataSet(f))
            folders << f;
    // A fetched shared entry has its children twice, on the share and in the local working copy,
    // and both sets of folders have to go.
    if (e.Data.NetDrive == 1 && e.Data.KyoyuLock == 1)
        for (const QString& f : FDataSentakuList.DirChildDataList_Local(e))
            if (fnFolderHoldsDataSet(f))
                folders << f;
    QStringList failed;
    for (const QString& f : std::as_const(folders)) {
        const QString local = fnDataPathToLocal(f);
        // Without a data module only the stand-alone type can delete, directly through the file
        // system; on a server type the folder then counts as not deleted. On the stand-alone type
        // a reported success is checked against the disk.
        const bool ok = DM ? DM->AccDeleteDirectory(local, AppType, false)
                           : AppType == nvatSA && fnShellDelete(local, 3, false, true);
        if (!ok || (AppType == nvatSA && QFileInfo::exists(local)))
            failed << local;
    }
    if (!failed.isEmpty()) {
        // The catalogue keeps the children whose data is still there.
        pcMessageDlgDetail(QStringLiteral("分散データのフォルダを削除できませんでした。"), failed.join(u'\r'), mtError);
        return false;
    }
    // Reached only once the folders are gone, so the catalogue does not lose a child whose data
    // still exists. The grid rows are removed from the bottom up so that the row numbers still to
    // come stay right.
    e.ChildDataCnt = 0;
    e.ChildData.clear();
    FDataSentakuList.DeleteDataListChildRecord(e.Data, true);
    m.beginBatch();
    for (int r = m.rowCount() - 1; r >= ARow; --r)
        if (m.intValue(r, dscol::Gassan) == 10 && m.intValue(r, dscol::Parent) == x && m.intValue(r, dscol::Child) >= 0)
            m.removeRowAt(r);
    m.endBatch();
    return true;
}

// ---------------------------------------------------------------------------
// Shared copies
// ---------------------------------------------------------------------------

void TDataSentakuBox::UpdateServerDataList(const TDataListRec& r)
{
    // The share's list follows the catalogue; a failure there never stops the
    // dialog (the list is brought up to date again by the next change).
    try {
        // DataListMode is a setting shared by the whole program. It is switched for this one call
        // and put back after success and after an exception alike, or later work would go to the
        // share's list.
        const TNvDataListMode old = DataListMode;
        DataListMode = nvdlKyoyuList;
        TDataListRec row = r;
        const bool parent = row.GassanDataKbn != 10;
        bool ok = false;
        try {
            ok = parent ? FDataSentakuList.UpdateServerDataListRecord(row, 1, false)
                        : FDataSentakuList.UpdateServerDataListChildRecord(row, 1, false);
        } catch (...) {
            DataListMode = old;
            throw;
        }
        DataListMode = old;
        const QString share = fnDataPathToLocal(r.DataPath);
        // The information file is written only if the share's list took the row and the share
        // folder is there, so that the two do not drift apart.
        if (!ok || !QFileInfo(share).isDir())
            return;
        FDataInfomation.WriteIniValue(r.DataPath, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), r.DataListName, false);
        FDataInfomation.WriteIniValue(r.DataPath, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QString::number(r.UpdateLock), false);
        FDataInfomation.WriteIniValue(r.DataPath, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), QString::number(r.ReadOnly), false);
    } catch (const std::exception& e) {
        qCWarning(lcSentaku) << "the share's list could not be updated:" << e.what();
    } catch (...) {
        qCWarning(lcSentaku) << "the share's list could not be updated";
    }
}

int32_t TDataSentakuBox::describeFromShare(TDataListRec& r)
{
    const QString share = fnDataPathToLocal(fnDataPathExcludeDelim(r.DataPath));
    // The folder above the share folder is tested. If that is out of reach the answer is -1 and
    // nothing may be concluded; if it is there but the data set is not, the answer is 0 and the
    // caller empties the row. 1 means that the row was described and stored.
    if (share.isEmpty() || !QFileInfo(QFileInfo(share).absolutePath()).isDir())
        return -1;
    if (!QFileInfo::exists(share + QLatin1Char('/') + DataFileName))
        return 0;
    FDataInfomation.ReadIniFile(r.DataPath, FDataInfomationRec);
    DataInfoToListRec(r, 0);
    SaveDataListRecord(r);
    return 1;
}

int32_t TDataSentakuBox::describeFromServerShare(TDataListRec& r)
{
    // The share folder as the database server's machine reaches it: the
    // office's drive map turns the stored drive or share into the server's
    // folder. A drive this machine's map does not know cannot be asked about.
    const QString share = fnDataPathToLocal(fnDataPathExcludeDelim(r.DataPath));
    if (!share.startsWith(QLatin1Char('/')) || !DM)
        return -1;
    // As in describeFromShare the folder above decides between -1, not reachable, and 0, no data
    // set, but here the server is asked.
    if (!DM->AccDirectoryExists(QFileInfo(share).absolutePath(), AppType))
        return -1;
    if (!DM->AccFileExists(share + QLatin1Char('/') + DataFileName, AppType))
        return 0;
    // The row's lock stays as the catalogue holds it: the share folder is not
    // the name the row is registered under.
    const int32_t lock = r.DataLock;
    FDataInfomation.ReadIniFile(share, FDataInfomationRec);
    DataInfoToListRec(r, 0);
    // DataInfoToListRec sets the lock to 0 unless the file read shows one. The value from before
    // is put back in that case, so a lock known to the catalogue is not lost by a refresh.
    if (FDataInfomationRec.Status != nvdsLock)
        r.DataLock = lock;
    SaveDataListRecord(r);
    return 1;
}

bool TDataSentakuBox::CheckDbUpdate(int32_t ARow, bool ARecheck)
{
    TDataSentakuModel& m = *cxGridView1;
    if (ARow < 0 || ARow >= m.rowCount())
        return false;
    const QString v = m.textValue(ARow, dscol::DataVer);
    if (v.isEmpty())
        return false;
    const int b = m.intValue(ARow, dscol::UpdateKinsi);
    // The recheck can take an existing mark away but does not set one: a row without the mark
    // returns here with false.
    if (!ARecheck || b != 1)
        return b == 1;
    FDbUpdateBox.DbUpdateInit(TDbVersionCheck::kDataSetDb, v);
    m.setValue(ARow, dscol::UpdateKinsi, FDbUpdateBox.DataUpdateJikkoFlg() ? 1 : 0);
    return FDbUpdateBox.DataUpdateJikkoFlg();
}

TDataListKensakuBox* TDataSentakuBox::DataListKensakuBox()
{
    if (!FDataListKensakuBox) {
        // Made once and then kept for later searches. The smart pointer owns it although the
        // dialog is also its parent: members are destroyed before the base class deletes child
        // widgets, and a widget destroyed first leaves its parent's list.
        FDataListKensakuBox = std::make_unique<TDataListKensakuBox>(this);
        FDataListKensakuBox->ManualFree = true;
        FDataListKensakuBox->SetProcType(0);
    }
    return FDataListKensakuBox.get();
}

bool TDataSentakuBox::listNamesUnregistered()
{
    // The loaded list holds every catalogue row of the group when nothing
    // narrows the listing; then no second look at the catalogue is needed.
    const TDataSentakuListCtl& c = FDataSentakuList;
    if (c.SelectType != nvstAll || c.SelectNendo > 0 || !c.SelectShogo.isEmpty() || c.DataPlaceRec() > 0)
        return FDataSentakuList.IsDataListNameMitouroku();
    // Trailing blanks do not count, as the catalogue compares names.
    auto named = [](const QString& t) {
        for (QChar ch : t)
            if (ch != QLatin1Char(' '))
                return true;
        return false;
    };
    // One entry with both fields filled is enough to say that names are registered, so the loop
    // mostly ends early. An empty list gives true, but DataListPrepare asks only if entries were
    // loaded.
    for (const TDataSentakuRec& e : FDataList)
        if (named(e.Data.DataListName) && named(e.Data.Shougou))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Data places
// ---------------------------------------------------------------------------

QStringList TDataSentakuBox::dataPlaceNames()
{
    // The places come as one text with a carriage return after each name. "A\rB\r" splits into A,
    // B and an empty end, which is removed; an empty text likewise ends as an empty list.
    QStringList names = FDataPlaceCtl.GetItemList().split(QLatin1Char('\r'));
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    return names;
}

void TDataSentakuBox::listDataPlaceNames(const QStringList& names)
{
    cmbDataMan->clear();
    cmbDataMan->addItems(names);
}

int32_t TDataSentakuBox::readDataPlaces(QStringList& names)
{
    names = dataPlaceNames();
    // The place is remembered by its number, and its position in the list is looked up. A number
    // that no longer exists falls back to place 0. If that is not found either, -1 is returned and
    // the path stays as it was.
    int32_t i = FDataPlaceCtl.RecToIndex(FDataPlaceRec);
    if (i < 0) {
        FDataPlaceRec = 0;
        i = FDataPlaceCtl.RecToIndex(0);
    }
    if (i >= 0) {
        FDataPlaceRec = FDataPlaceCtl.SelectRec(i);
        FDataPlacePath = FDataPlaceCtl.SelectPath(i);
    }
    return i;
}

void TDataSentakuBox::cmbDataManChange()
{
    // From here until the focus leaves the box the grid and the search are switched off, since the
    // list shown still belongs to the old place. The settings button is made focusable, so the
    // focus has somewhere to go, and leaving the box starts cmbDataManExit.
    FDataPlaceChanging = true;
    btnDataMan->setFocusPolicy(Qt::StrongFocus);
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    cxGrid1->setEnabled(false);
    SetFuncKeys();
}

void TDataSentakuBox::cmbDataManExit()
{
    // Taken back first, because SetFuncKeys keeps the search disabled while it is set, and it runs
    // again as soon as the grid gets the focus.
    FDataPlaceChanging = false;
    const int32_t i = cmbDataMan->currentIndex();
    if (i >= 0) {
        FDataPlaceRec = FDataPlaceCtl.SelectRec(i);
        FDataPlacePath = FDataPlaceCtl.SelectPath(i);
    }
    btnDataMan->setFocusPolicy(Qt::NoFocus);
    btnSearch->setEnabled(FProcType != dsptSorvelCall);
    btnSearchCancel->setEnabled(FProcType != dsptSorvelCall && FDataKensakuRec[1].JyokenUse == 1);
    // The grid must be enabled before setFocus below, as a disabled widget does not take the
    // focus. The new place was stored above because DataListLoad reads it.
    cxGrid1->setEnabled(true);
    if (DataListLoad() >= 1) {
        DataListDisplay(-1);
        cxGrid1->setFocus();
    } else {
        // The place holds no entry: no row of the place shown before stays.
        cxGridView1->clearRows();
    }
    SetFuncKeys();
}

void TDataSentakuBox::DataPlaceListReload()
{
    if (AppType != nvatCS && AppType != nvatSBC)
        return;
    const QSignalBlocker block(cmbDataMan);
    listDataPlaceNames(dataPlaceNames());
    // The settings may have moved or removed places, so the place shown is looked up by its number
    // and not by its old position in the box.
    const int32_t i = FDataPlaceCtl.RecToIndex(FDataPlaceRec);
    if (i < 0) {
        // The place shown is gone: place 0 and its list.
        FDataPlaceRec = 0;
        FDataPlacePath = FDataPlaceCtl.RecToPath(0);
        cmbDataMan->setCurrentIndex(FDataPlaceCtl.RecToIndex(0));
        // Loads and shows the list of place 0 just as if the operator had chosen it and left the
        // box.
        cmbDataManExit();
        return;
    }
    cmbDataMan->setCurrentIndex(i);
    SetFuncKeys();
}
