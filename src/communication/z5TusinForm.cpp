/*
 * Runs the data communication of one process type, from the entry checks to the relay server
 * exchange. SetOptions picks the type, ShowDisplay calls dispatch(), and dispatch() either
 * finishes the job itself with message boxes and step lists, or answers -2 so that ShowDisplay
 * opens the list window. There InitProcess reads the server state once and F12Transfer starts a
 * send or receive. The work goes through the engine FTusin, whose Area table of relay folders is
 * the state shared by the checks, the list and the transfers. It must be filled by serverInfo()
 * before a folder is judged. done() reconnects the data set on closing.
 */
#include "communication/z5TusinForm.h"

#include "communication/TusinEscapeGuard.h"
#include "communication/TusinLog.h"
#include "communication/TusinTransport.h"
#include "communication/z5TusinAreaList.h"
#include "communication/z5TusinDialogs.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "ui/SDIData.h"
#include "ui/xBackgroundWork.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kNoId = QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ");
const QString kNoPassword = QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ");
const QString kApproved = QStringLiteral("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。");
const QString kNoData = QStringLiteral("　\r\n受信データがありません。\r\n ");
const QString kWrongPassword = QStringLiteral("　\r\nパスワードが違います。\r\n ");

// The hourglass for a scope: pushed once, popped once, so the cursor of a
// caller is never taken away.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take away one that a caller had pushed.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The pause between the steps of the step list (0.48 s).
void stepPause()
{
    QThread::msleep(480);
}

// Gives an empty text for a null date, otherwise a fixed ten-character text such as 2024/04/01.
// The folder checks compare this text with the first ten characters of Sta_Kikan, so the format
// must stay as it is.
QString ymd(TDateTime d)
{
    return d.isNull() ? QString() : d.toQDateTime().date().toString(QStringLiteral("yyyy/MM/dd"));
}

QString shownDate(TDateTime d, bool era)
{
    return era ? fnDateToStr(QStringLiteral("yy/mm/dd"), 2, d) : ymd(d);
}

// The stored text may carry more than the date, so only its first ten characters are used:
// "2024/04/01 10:20" is shown as "2024/04/01" when era is false.
QString shownDate(const QString& stored, bool era)
{
    return era ? fnDateToStr(QStringLiteral("yy/mm/dd"), 2, fnStrToDateTimeDef(stored.left(10))) : stored.left(10);
}

// A folder counts as filled when its data name is not blank. An index outside 0 to 9 answers false
// instead of reading past the table, and CashBookClear makes this answer false for a folder by
// clearing its columns.
bool holds(const TAreaTable& area, int32_t index)
{
    return index >= 0 && index < 10 && !area.Data_Name[static_cast<size_t>(index)].trimmed().isEmpty();
}

// The Japanese explanation shown to the user; the error's class and its own
// text go to the log.
QString exceptionText(const std::exception& e)
{
    return fnTusinErrorText(e);
}

// Caption and help page of the process types that have their own.
struct TTypeTitle {
    int32_t Type;
    const char* Caption;
    const char* Help;
};
// A type that is not listed here, for example 6, 7 or 10, keeps the caption and help page it
// already has, because setCaptionAndHelp changes them only on a match.
const TTypeTitle kTitles[] = {
    {1, "データ送信", "tsusin01.html"},    {2, "データ受信", "tsusin02.html"},   {3, "現金出納帳送信", "tsusin06.html"},
    {4, "現金出納帳受信", "tsusin07.html"}, {5, "マスター送信", "tsusin10.html"}, {8, "サーバー確認", "tsusin09.html"},
};

} // namespace

QString fnTusinSyorimei(int32_t oemKind)
{
    return oemKind == 1 || oemKind == 2 ? QStringLiteral("データ送受信") : QStringLiteral("データ通信");
}

// Compares one relay folder with the open data set, field by field and exactly. The caller passes
// kishu as yyyy/MM/dd, since only the first ten characters of the folder's start date are
// compared. An index outside 0 to 9 reports no difference at all, so callers test holds() first.
TTusinFolderDiff fnTusinFolderDiff(const TAreaTable& area, int32_t index, const QString& password,
                                   const QString& shougou, const QString& kishu)
{
    TTusinFolderDiff d;
    if (index < 0 || index >= 10)
        return d;
    const auto i = static_cast<size_t>(index);
    d.Password = area.Pas_Word[i] != password;
    d.Company = area.Data_Name[i] != shougou;
    d.Period = area.Sta_Kikan[i].left(10) != kishu;
    return d;
}

// Builds the texts in a fixed order: first one line for each item that differs, then the pair of
// company lines, then the pair of period lines. SabunCheck finds the detail lines by position, so
// a line added or moved here must be matched there.
QStringList fnTusinDiffLines(const TTusinFolderDiff& diff, const TAreaTable& area, int32_t index,
                             const QString& shougou, TDateTime kishu, TDateTime kimatu, bool eraDisplay)
{
    QStringList lines;
    // The index is forced into 0 to 9 so that the table reads below stay in range, even for a
    // caller that did not check it.
    const auto i = static_cast<size_t>(std::clamp(index, 0, 9));
    if (diff.Password)
        lines << QStringLiteral("パスワードが違います。");
    if (diff.Company)
        lines << QStringLiteral("商号が違います。");
    if (diff.Period)
        lines << QStringLiteral("会計期間が違います。");
    if (diff.Company) {
        lines << QStringLiteral("現在利用中の商号　：　") + shougou;
        lines << QStringLiteral("中継サーバーの商号：　") + area.Data_Name[i];
    }
    if (diff.Period) {
        lines << QStringLiteral("現在利用中の会計期間　：　") + shownDate(kishu, eraDisplay) + QStringLiteral(" ～ ")
                     + shownDate(kimatu, eraDisplay);
        lines << QStringLiteral("中継サーバーの会計期間：　") + shownDate(area.Sta_Kikan[i], eraDisplay)
                     + QStringLiteral(" ～ ") + shownDate(area.End_Kikan[i], eraDisplay);
    }
    return lines;
}

void pcRegisterDataTusin()
{
    RegisterModuleClass<TfmDataTusinForm>(QStringLiteral("NvDataTusin"));
}

// --- Creation --------------------------------------------------------------------------------

TfmDataTusinForm::TfmDataTusinForm(QWidget* parent) : TBSDI(parent, bsDialog), FTusin(this)
{
    FormCreate();
}

TfmDataTusinForm::~TfmDataTusinForm() = default;

// Builds the window in an order that matters: the list and all ten buttons must exist before
// SetFuncCaptions runs, because it asks the list for its captions and writes to every button.
// InitFlg is set last, when everything is in place.
void TfmDataTusinForm::FormCreate()
{
    DisConectyoyaku = false;
    HistAdd = true;
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    setWindowTitle(QStringLiteral("データ通信"));
    resize(760, 420);

    auto* root = new QVBoxLayout(this);
    cxGrid1 = new TTusinAreaList(FTusin, this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->SetLayout(false);
    root->addWidget(cxGrid1, 1);
    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setMaximumHeight(64);
    root->addWidget(HintArea);
    HintObject = HintArea;

    auto* keys = new QHBoxLayout;
    // Button 0 is Esc, 1 to 8 are F1 to F8 and 9 is F12. The same numbers are used by funcKey,
    // FormKeyUp and the caption array in SetFuncCaptions.
    for (int k = 0; k < 10; ++k) {
        auto* b = new QPushButton(this);
        b->setFocusPolicy(Qt::NoFocus);
        // Without this a dialog could treat the button as its default one and press it on Enter.
        b->setAutoDefault(false);
        // The stretch goes in before the last button, which pushes F12 to the right end of the
        // row.
        if (k == 9)
            keys->addStretch();
        keys->addWidget(b);
        FuncButtons[static_cast<size_t>(k)] = b;
        connect(b, &QPushButton::clicked, this, [this, k] { funcKey(k); });
    }
    root->addLayout(keys);
    connect(cxGrid1, &TTusinAreaList::FocusedRowChanged, this, [this](int) { SetFuncCaptions(); });
    connect(cxGrid1, &TTusinAreaList::KeysChanged, this, [this](bool, bool) { SetFuncCaptions(); });

    // The engine's reports reach widgets only on the UI thread.
    FTusin.OnAgree = fnTusinAgreementBox;
    FTusin.OnFunctionKeys = [this](bool enabled) {
        fnRunOnUiThread([this, enabled] {
            FuncButtons[5]->setEnabled(enabled);  // F5
            FuncButtons[9]->setEnabled(enabled);  // F12
        });
    };
    FTusin.RestoreSW = false;
    SetFuncCaptions();
    InitFlg = true;
}

// Brings the key row into line with the list's present row and captions. It is called after each
// event that can change them: a row change, a key change, a filled list or a handled function key.
void TfmDataTusinForm::SetFuncCaptions()
{
    const TTusinFuncCaptions c = cxGrid1->Captions();
    const std::array<QString, 10> texts = {c.Esc, c.F1, c.F2, c.F3, c.F4, c.F5, c.F6, c.F7, c.F8, c.F12};
    for (size_t k = 0; k < texts.size(); ++k) {
        FuncButtons[k]->setText(texts[k]);
        // A key with an idle caption is hidden, except Esc, which stays visible whatever its
        // caption is.
        FuncButtons[k]->setVisible(!fnTusinKeyIdle(texts[k]) || k == 0);
    }
    const TTusinAreaKeys keys = cxGrid1->Keys();
    FuncButtons[4]->setEnabled(keys.F4);
    // The present state is part of the condition, so this call never switches F5 back on by
    // itself. InitProcess needs that: it disables F5 when the user declines to work on a data set
    // in use, and then calls this method.
    FuncButtons[5]->setEnabled(keys.F5 && FuncButtons[5]->isEnabled());
    // F12 was already handled by the loop, but it also depends on the list's title. Only its
    // visibility is set here; its enabled state is left to the engine's reports, InitProcess and
    // F12Transfer.
    FuncButtons[9]->setVisible(cxGrid1->Title().F12Visible && !fnTusinKeyIdle(texts[9]));
}

// --- Options and show ------------------------------------------------------------------------

void TfmDataTusinForm::SetOptions(const QStringList& value)
{
    FOptions = value;
    // Looks up a "name=value" line without regard to case and takes the first match. The value is
    // everything after the first equals sign, trimmed. The found flag separates a missing option
    // from one that is present but empty.
    auto option = [&value](const char* name, bool& found) {
        found = false;
        for (const QString& line : value)
            if (line.section(u'=', 0, 0).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                found = true;
                return line.section(u'=', 1).trimmed();
            }
        return QString();
    };
    bool found = false;
    bool number = false;
    const int32_t type = option("SyoriType", found).toInt(&number);
    // The type changes only for a number of zero or more. "SyoriType=4" selects type 4, while
    // "SyoriType=abc", "SyoriType=-1" or no such line leaves FProcType as it was.
    if (found && number && type >= 0)
        FProcType = type;
    const QString style = option("FormStyle", found);
    // Missing, 0 (MDI child), 1 (MDI frame) and 2 (normal) are plain windows
    // here; any other number keeps the window on top. A text that is no
    // number counts as 0.
    if (found && style.toInt() >= 3)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TfmDataTusinForm::SetPrepare(bool value)
{
    FPrepare = value;
    if (FProcType == 2) {
        MenuMin = false;
        SystemDef.OneTimeDataPath.clear();
    }
    // Types 1, 2 and 25 are left out because their list is filled at the end of InitProcess, once
    // the server state has been asked for.
    if (FProcType != 1 && FProcType != 2 && FProcType != 25)
        cxGrid1->SetGridData();
    SetFuncCaptions();
    FirstTimeFlg = false;
}

void TfmDataTusinForm::setCaptionAndHelp()
{
    for (const TTypeTitle& t : kTitles)
        if (t.Type == FProcType) {
            setWindowTitle(QString::fromUtf8(t.Caption));
            HelpFile = QString::fromUtf8(t.Help);
        }
}

// Types 1 and 2 use one pair of ID and password, the other types the second pair. identityPassword
// makes the same choice, and the two must stay in step so that an ID is never combined with the
// password of the other pair.
QString TfmDataTusinForm::identityId() const
{
    return (FProcType == 1 || FProcType == 2 ? AccInf.WEB_HOLDER : AccInf.WEB_HOLDER2[1]).trimmed();
}

QString TfmDataTusinForm::identityPassword() const
{
    return (FProcType == 1 || FProcType == 2 ? AccInf.PASWORD : AccInf.PASWORD2[1]).trimmed();
}

// Runs the work under a progress display titled with the present window caption and hands back
// what the work returned, so callers can use it for a status text as well as a number or a flag.
template <class F>
auto TfmDataTusinForm::runLong(const QString& text, F&& work)
{
    TProgressOptions o;
    o.Caption = windowTitle();
    o.Text = text;
    return fnRunWithProgress(this, o, std::forward<F>(work));
}

void TfmDataTusinForm::openSteps(const QString& line3)
{
    closeSteps();
    FSteps = new TfmWaitMess(this);
    FSteps->resize(435, 194);
    FSteps->SetLine(2, 1, QStringLiteral("認証チェック　実行中"));
    FSteps->SetLine(3, 0, line3);
    FSteps->show();
    // The callers go on to stepPause, which blocks this thread. Handling the pending events here
    // lets the new window be painted before that.
    QApplication::processEvents();
}

// Does nothing when no list is open, so it can be called on every way out. The pointer is cleared
// at once although the deletion is deferred, and the code that sets lines tests it first.
void TfmDataTusinForm::closeSteps()
{
    if (FSteps) {
        FSteps->close();
        FSteps->deleteLater();
        FSteps = nullptr;
    }
}

// Only an engine answer of 1 counts as success. Callers may read FTusin.Area as the server's state
// after that.
bool TfmDataTusinForm::serverInfo()
{
    return runLong(QStringLiteral("中継サーバー情報確認　実行中"), [this] { return FTusin.GetServerInfo(); }) == 1;
}

// Returns the dispatcher's result unless that is -2. With -2 a plain show returns 0 at once. The
// modal case returns after closing: -1 for type 8, otherwise 1 or 0 depending on whether the
// engine has set RestoreSW.
int TfmDataTusinForm::ShowDisplay(TIShowType showType)
{
    int32_t result = -1;
    FSavedCaption = windowTitle();
    FSavedHelp = HelpFile;
    {
        // A queued Escape never closes the window mid-run. The guard ends with
        // the dispatcher: the window shown below closes on Escape as any other.
        TTusinEscapeGuard escape;
        try {
            result = dispatch();
        } catch (const std::exception& e) {
            // Nothing escapes the dispatcher: the failure is shown and the result stands.
            qCWarning(lcTusin) << "communication dispatcher failed:" << e.what();
            pcMessageDlgError(QStringLiteral("データ通信処理中にエラーになりました。"), e);
        }
    }
    closeSteps();
    if (result != -2)
        return result;
    // Types 1, 2 and 8 show the window.
    if (showType == istShow) {
        show();
        return 0;
    }
    if (CheckShowForm(showType) != 1)
        return -1;
    SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
    SetPrepare(true);
    setCaptionAndHelp();
    // The zero timer fires once exec() is handling events, so the server is asked with the window
    // already open. FormActivate may have started InitProcess earlier, which is why syokisw is
    // tested when the timer fires and not when it is set.
    if (FProcType == 1 || FProcType == 2)
        QTimer::singleShot(0, this, [this] {
            if (syokisw)
                InitProcess();
        });
    ManualFree = true;
    exec();
    if (FProcType == 8)
        return -1;
    return FTusin.RestoreSW ? 1 : 0;
}

// The dispatcher: -2 means "show the window" (types 1, 2 and 8).
int32_t TfmDataTusinForm::dispatch()
{
    // The checks below run from local to remote, and each failing one returns before the server is
    // contacted. Results are -1 for refused or cancelled, 0 for nothing done or failed, and above
    // 0 for done; -2 asks ShowDisplay for the window.
    clsousin = 0;
    FTusin.FProcType = FProcType;
    FTusin.GetOpeAndPcName();
    if (AppType != nvatSBC && AccInf.CLOUD_LINE != 0 && FProcType == 2) {
        fnMessageDlg(QStringLiteral("クラウドシェアデータでデータ受信は実行できません。"), mtInformation, mbOK);
        return -1;
    }
    if (DM && DM->IBDatabaseDAT.Connected()) {
        TIBTransaction tr(&DM->IBDatabaseDAT);
        platform::OwnTransaction own(tr);
        // The setting is stored as text with "0" as its default. Text that is not a number also
        // becomes 0, as toInt answers 0 for it.
        clsousin = fnReadAccRegText(tr, QStringLiteral("通信設定"), QStringLiteral("クラウド区分"), QStringLiteral("整数"),
                                    QStringLiteral("0"))
                       .trimmed()
                       .toInt();
        own.Commit();
    }
    // The backup file name depends on the type: type 25 takes cpacc.fbk3, type 3 takes
    // DataBackupFileName when one is set and fmacc2.fbk otherwise. InitProcess makes the same
    // choice again, so a change belongs in both places.
    FTusin._DataBackupFile_2 = FProcType > 20 ? QStringLiteral("cpacc.fbk3")
                               : !DataBackupFileName.isEmpty() ? DataBackupFileName
                                                               : QStringLiteral("fmacc2.fbk");
    // Arms InitProcess for one run. It clears the flag itself, so the timer and FormActivate
    // cannot both start it.
    syokisw = true;
    syorimei = fnTusinSyorimei(OemKind);
    if (FProcType == 1 || FProcType == 2) {
        if (AccInf.WEB_HOLDER.trimmed().isEmpty()) {
            fnMessageDlg(kNoId, mtWarning, mbOK);
            return -1;
        }
        if (AccInf.PASWORD.trimmed().isEmpty()) {
            fnMessageDlg(kNoPassword, mtWarning, mbOK);
            return -1;
        }
    }
    // Types 1 and 2 are exempt here because InitProcess makes this check for them once their
    // window is open. Type 7 is exempt in both places.
    if (FProcType != 1 && FProcType != 2 && FProcType != 7 && MenuControlProc && MenuControlProc(10, QString()) > 0) {
        fnMessageDlg(QStringLiteral("　\r\n現在メニュー以外の画面を表示中なので、") + syorimei + QStringLiteral("処理は行えません。\r\n "),
                     mtWarning, mbOK);
        return -1;
    }
    // Types 1 and 2 have already been checked above, so this matters for the others, which use the
    // second ID and password. Type 6 answers 0 where the others answer -1.
    if (identityId().isEmpty() || identityPassword().isEmpty()) {
        fnMessageDlg(identityId().isEmpty() ? kNoId : kNoPassword, mtWarning, mbOK);
        return FProcType == 6 ? 0 : -1;
    }
    if (FProcType == 1 || FProcType == 2)
        return -2;

    const TWaitCursor wait;  // the hourglass until the dispatcher returns
    if ((FProcType == 3 || FProcType == 4 || FProcType == 5 || FProcType == 8) && FTusin.HasApprovedJournals()) {
        fnMessageDlg(kApproved, mtWarning, mbOK);
        return -1;
    }
    // Type 5 counts as a send for the questions below, but it is run by masterRun, not by sendRun.
    const bool send = FProcType == 3 || FProcType == 5 || FProcType == 7 || FProcType == 9;
    if (send) {
        if ((FProcType == 3 || FProcType == 5) && (AccInf.GassanDataKbn == 1 || AccInf.GassanDataKbn == 2)) {
            fnMessageDlg(QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n "), mtWarning, mbOK);
            return -1;
        }
        // The cash-book version-up window of the other product never runs on
        // this platform, so the send is not held back for it.
        if (fnMessageDlg(QStringLiteral("  \r\n中継サーバーにデータを送信します。\r\n "), mtConfirmation, mbYesNo) != mrYes)
            return -1;
    }
    if (FProcType == 4 && (AccInf.GassanDataKbn == 1 || AccInf.GassanDataKbn == 2)) {
        fnMessageDlg(QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n "), mtWarning, mbOK);
        return -1;
    }
    openSteps(QStringLiteral("中継サーバー情報確認"));
    stepPause();
    setCaptionAndHelp();
    // The cash-book and master types keep an operation-history row of their
    // own: it is closed under the name it was opened with (the caption is put
    // back before), on every way out of the steps below.
    const bool history = FProcType == 3 || FProcType == 4 || FProcType == 5;
    if (history)
        PutProcRirekiInfo(0);
    // The name is kept now because the saved caption is put back near the end of this method,
    // before historyEnd is destroyed and closes the row.
    const QString historyName = windowTitle();
    struct HistoryEnd {
        TfmDataTusinForm* form;
        bool active;
        QString name;
        ~HistoryEnd()
        {
            if (!active)
                return;
            // The destructor must not let an exception out, since that would end the program. A
            // failed history entry is therefore only logged.
            try {
                form->putHistoryEnd(name);
            } catch (const std::exception& e) {
                qCWarning(lcTusin) << "operation history end not written:" << e.what();
            }
        }
    } historyEnd{this, history, historyName};
    if (FProcType == 8)
        resize(863, height());
    // The question appears only when another connection to the data set is found. Answering
    // anything but yes returns -1, and historyEnd still closes the history row on this way out.
    if (DM && AppType != nvatSA && DM->AccDatInConnection(1, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false)
        && fnMessageDlg(QStringLiteral("　\r\nこのデータは他のオペレータが使用中です。") + windowTitle()
                            + QStringLiteral("を開始しますか？\r\n "),
                        mtConfirmation, mbYesNo)
               != mrYes)
        return -1;
    if (FSteps) {
        FSteps->SetLine(2, 2, QStringLiteral("認証チェック　終了"));
        FSteps->SetLine(3, 1, QStringLiteral("中継サーバー情報確認　実行中"));
    }
    stepPause();
    int32_t result = -1;
    if (!serverInfo()) {
        // A failed server query gives 0, which ShowDisplay passes on as the final result. No
        // folder is judged in that case, because the area table may not reflect the server.
        result = 0;
    } else {
        closeSteps();
        zendatasw = false;
        if (send && FProcType != 5)
            result = sendRun();
        else if (FProcType == 5)
            result = masterRun();
        else if (FProcType == 4 || FProcType == 6 || FProcType == 10)
            result = receiveRun();
        else if (FProcType == 8)
            result = -2;
    }
    closeSteps();
    // With -2 the new caption and help page stay, as the window is about to be shown under them.
    // Otherwise the values saved by ShowDisplay return.
    if (result != -2) {
        setWindowTitle(FSavedCaption);
        HelpFile = FSavedHelp;
    }
    return result;
}

void TfmDataTusinForm::putHistoryEnd(const QString& name)
{
    const QString caption = windowTitle();
    setWindowTitle(name);
    // The caption returns through a destructor, so it is put back even when writing the history
    // row throws.
    struct Restore {
        TfmDataTusinForm* form;
        QString caption;
        ~Restore() { form->setWindowTitle(caption); }
    } restore{this, caption};
    PutProcRirekiInfo(1);
}

// Sends the data set to the relay server off the UI thread, its steps shown;
// a failure is shown and counts as not sent.
bool TfmDataTusinForm::sendMasterData()
{
    try {
        // The binder lives inside the try block, so on an exception it is destroyed, and its step
        // windows are put back, before the error message is shown.
        TTusinWaitBinder steps(FTusin, this);
        return runLong(QStringLiteral("中継サーバーへデータ送信"), [this] { return FTusin.MasterSousin(); });
    } catch (const std::exception& e) {
        fnMessageDlg(QStringLiteral("送信処理中にエラーになりました。\r\n") + exceptionText(e), mtError, mbOK);
        return false;
    }
}

// Folder index 2 is checked first: full data of the same start period that has not been received
// blocks the send. Then the target folder, 0 for types 7 and 9 and 1 for type 3, is compared when
// it is filled. Returns -1 for refused, 1 for sent and 0 for a failed send.
int32_t TfmDataTusinForm::sendRun()
{
    const TAreaTable& a = FTusin.Area;
    const QString kishu = ymd(AccInf.KISHU);
    if (holds(a, 2) && a.Sta_Kikan[2].left(10) == kishu) {
        fnMessageDlg(QStringLiteral("　\r\n中継サーバーに未受信の全データが存在しますので送信できません。\r\n "), mtWarning, mbOK);
        return -1;
    }
    const int32_t folder = FProcType == 7 || FProcType == 9 ? 0 : 1;
    if (holds(a, folder) && SabunCheck(folder) == -1)
        return -1;
    const bool sent = sendMasterData();
    // The completion is shown only for a send that went through.
    if (sent && FProcType != 7)
        fnMessageDlg(QStringLiteral("　\r\n送信処理が終了しました。\r\n　"), mtInformation, mbOK);
    return sent ? 1 : 0;
}

// Checks the three folders in turn before sending. A filled folder 0 must be received first,
// folder 2 with another start period needs the user's yes, and folder 1 is deleted after a
// question. If that deletion fails, nothing is sent.
int32_t TfmDataTusinForm::masterRun()
{
    const TAreaTable& a = FTusin.Area;
    if (holds(a, 0)) {
        fnMessageDlg(QStringLiteral("　\r\n受信処理を行ってから、マスター送信して下さい。\r\n "), mtWarning, mbOK);
        return -1;
    }
    // The start period is known to differ here, so SabunCheck cannot answer 2 for "no difference".
    // Only 1, an explicit yes, lets the send go on.
    if (holds(a, 2) && a.Sta_Kikan[2].left(10) != ymd(AccInf.KISHU) && SabunCheck(2) != 1)
        return -1;
    if (holds(a, 1)) {
        if (fnMessageDlg(QStringLiteral("中継サーバーに現金出納帳データが存在します。\r\nこのままマスター送信をすると、削除されます。続行しますか？"),
                         mtConfirmation, mbYesNo)
            != mrYes)
            return -1;
        if (!CashBookClear(1))
            return -1;
    }
    const bool sent = sendMasterData();
    if (sent)
        fnMessageDlg(QStringLiteral("　\r\n送信処理が終了しました。\r\n "), mtInformation, mbOK);
    return sent ? 1 : 0;
}

// Type 4 reads folder 0; the others prefer folder 2 and fall back to folder 1. For example, type
// 10 with only folder 1 filled uses index 1. An empty folder returns 0, without a message for type
// 6.
int32_t TfmDataTusinForm::receiveRun()
{
    const TAreaTable& a = FTusin.Area;
    int32_t index = 0;
    if (FProcType == 4) {
        index = 0;
    } else {
        index = holds(a, 2) ? 2 : 1;
    }
    if (!holds(a, index)) {
        if (FProcType != 6)
            fnMessageDlg(kNoData, mtInformation, mbOK);
        return 0;
    }
    zendatasw = index == 2;
    SyoriG = index;
    int32_t result = -1;
    const QString kishu = ymd(AccInf.KISHU);
    const TTusinFolderDiff diff = fnTusinFolderDiff(a, index, identityPassword(), AccInf.SHOUGOU, kishu);
    auto compareBox = [&](const TTusinFolderDiff& d) {
        QStringList lines = {QStringLiteral("中継サーバーのデータと下記相違点があるため受信出来ません。")};
        TTusinFolderDiff shown = d;
        // The password line is left out because a wrong password has its own message and returns
        // before this box is used.
        shown.Password = false;
        lines << fnTusinDiffLines(shown, a, index, AccInf.SHOUGOU, AccInf.KISHU, AccInf.KIMATU, SystemDef.NengoSwitch == 1);
        lines << QStringLiteral("データを切り換えて実行して下さい。");
        fnMessageDlg(lines.join(QStringLiteral("\r\n")), mtWarning, mbOK);
    };
    if (zendatasw) {
        if (FProcType != 4) {
            if (diff.Password) {
                fnMessageDlg(kWrongPassword, mtWarning, mbOK);
                return -1;
            }
            if (diff.Period) {
                // Only the period is passed on, so a company that differs as well is not listed.
                // For full data a different company is a question to the user, not a ground for
                // refusal.
                compareBox(TTusinFolderDiff{false, false, true});
                return -1;
            }
            if (diff.Company) {
                const QString ask = QStringLiteral("商号が違いますが、受信を続行しますか？\r\n現在利用中の商号　：　") + AccInf.SHOUGOU
                                    + QStringLiteral("\r\n中継サーバーの商号：　") + a.Data_Name[2];
                if (fnMessageDlg(ask, mtConfirmation, mbYesNo) != mrYes)
                    return -1;
                result = 1;
            }
        }
    } else {
        if (diff.Password) {
            fnMessageDlg(kWrongPassword, mtWarning, mbOK);
            return -1;
        }
        // Outside the full-data folder a different company or period always stops the receive;
        // there is no question that lets it continue.
        if (diff.Company || diff.Period) {
            compareBox(diff);
            return -1;
        }
    }
    if ((FProcType == 4 || FProcType == 10)
        && fnMessageDlg(QStringLiteral("　\r\nこれよりデータを受信します。\r\n "), mtConfirmation, mbYesNo) != mrYes)
        return 0;
    LoaderError = false;
    bool received = false;
    try {
        received = CashBookReceive(index);
    } catch (const std::exception& e) {
        fnMessageDlg(QStringLiteral("受信処理中にエラーになりました。\r\n") + exceptionText(e), mtError, mbOK);
        return FProcType == 6 ? 0 : result;
    }
    if (received) {
        CashBookClear(index);
        return index == 2 ? 2 : 1;
    }
    // LoaderError tells that the receive step has already shown its own message, so a second one
    // is held back.
    if (!LoaderError)
        fnMessageDlg(QStringLiteral("　\r\n受信処理が正常に終了していません。\r\n "), mtError, mbOK);
    return FProcType == 6 ? 0 : result == 1 ? 0 : result;
}

// --- Difference check --------------------------------------------------------------------------

int32_t TfmDataTusinForm::SabunCheck(int32_t index)
{
    const TAreaTable& a = FTusin.Area;
    const TTusinFolderDiff d = fnTusinFolderDiff(a, index, AccInf.PASWORD2[1].trimmed(), AccInf.SHOUGOU, ymd(AccInf.KISHU));
    // The result is 2 for no difference, 1 when the user agrees to overwrite and -1 when not.
    // sendRun stops only on -1, so both 1 and 2 let it continue.
    if (!d.Password && !d.Company && !d.Period)
        return 2;
    // A differing password alone needs no detail lines, so a plain question replaces the
    // comparison box.
    if (d.Password && !d.Company && !d.Period)
        return fnMessageDlg(QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。このまま送信して上書きしてもいいですか？"
                                           "\r\n\r\nパスワードが違います。"),
                            mtConfirmation, mbYesNo)
                       == mrYes
                   ? 1
                   : -1;
    const QStringList lines = fnTusinDiffLines(d, a, index, AccInf.SHOUGOU, AccInf.KISHU, AccInf.KIMATU, SystemDef.NengoSwitch == 1);
    TfmHikakuMess2 box(this);
    const std::array<QLabel*, 7> labels = {box.Label3, box.Label4, box.Label5, box.Label6, box.Label7, box.Label8, box.Label9};
    for (QLabel* l : labels)
        l->hide();
    // The lines in the order the box lays them out: items, then companies, then periods.
    box.Label3->setVisible(d.Password);
    box.Label4->setVisible(d.Company);
    box.Label7->setVisible(d.Period);
    int next = (d.Password ? 1 : 0) + (d.Company ? 1 : 0) + (d.Period ? 1 : 0);
    if (d.Company) {
        box.Label5->setText(lines.value(next++));
        box.Label6->setText(lines.value(next++));
        box.Label5->show();
        box.Label6->show();
    }
    if (d.Period) {
        box.Label8->setText(lines.value(next++));
        box.Label9->setText(lines.value(next++));
        box.Label8->show();
        box.Label9->show();
    }
    box.adjustSize();
    box.exec();
    return box.Answer() ? 1 : -1;
}

// --- Folder receive and clear ------------------------------------------------------------------

bool TfmDataTusinForm::CashBookReceive(int32_t index)
{
    // The folders of the cash-book product hold its own data, whose format this
    // system does not know; nothing is taken in and the folder stays on the
    // server, so the data can still be received where that product runs.
    Q_UNUSED(index);
    fnMessageDlg(QStringLiteral("　\r\n現金出納帳データの受信は、このシステムでは行えません。\r\n "), mtWarning, mbOK);
    LoaderError = true;
    return false;
}

// Deletes one folder on the relay server and answers true only when the server confirms it. Each
// failure has already been shown when false comes back, so a caller such as masterRun can simply
// stop.
bool TfmDataTusinForm::CashBookClear(int32_t index)
{
    // The table counts folders from 0 while the request counts from 1: index 1 is sent as folder
    // 2.
    const TRelayRequest req = fnDeleteRequest(false, FTusin.RelaySerial(), identityId(), index + 1);
    try {
        const QString status = runLong(QStringLiteral("データ削除中…"), [&req] {
            TRelayConnection conn(fnRelayConfig());
            TReplyReader reply = conn.Send(req);
            return fnReplyStatus(reply.Line(5));
        });
        // Only the status "000" is a success. Any other text is shown to the user, and the local
        // table stays as it was.
        if (status != QLatin1String("000")) {
            fnMessageDlg(QStringLiteral("　\r\nサーバーエラー(") + status + QStringLiteral(")\r\n "), mtError, mbOK);
            return false;
        }
        if (index >= 0 && index < 10) {
            const auto i = static_cast<size_t>(index);
            TAreaTable& a = FTusin.Area;
            // The local columns are emptied only after the server has confirmed, so that holds()
            // and the list agree with the server without another query.
            for (auto* col : {&a.Fol_Name, &a.Data_Name, &a.Kaikei_Nend, &a.Sta_Kikan, &a.Sta_Kikan2, &a.End_Kikan,
                              &a.End_Kikan2, &a.Up_Day, &a.Up_Day2, &a.Pas_Word, &a.Data_Ver, &a.Dn_Day, &a.Dn_Day2})
                (*col)[i].clear();
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "clearing the relay folder failed:" << e.what();
        fnMessageDlg(QStringLiteral("　\r\nサーバーに接続出来ません。\r\n "), mtError, mbOK);
        return false;
    }
}

// --- The list types ------------------------------------------------------------------------------

int32_t TfmDataTusinForm::InitProcess()
{
    int32_t result = -1;
    // Cleared before anything that can open a window or handle events, since an activation in
    // between would otherwise start this method a second time.
    syokisw = false;
    FInitRunning = true;
    // FInitRunning is reset by this guard on every way out, including the early return below and
    // an exception.
    struct Running {
        bool& Flag;
        ~Running() { Flag = false; }
    } running{FInitRunning};
    FTusin._DataBackupFile_2 = FProcType > 20 ? QStringLiteral("cpacc.fbk3")
                               : !DataBackupFileName.isEmpty() ? DataBackupFileName
                                                               : QStringLiteral("fmacc2.fbk");
    if (FProcType != 7 && MenuControlProc && MenuControlProc(10, QString()) > 0) {
        fnMessageDlg(QStringLiteral("　\r\n現在メニュー以外の画面を表示中なので、") + syorimei + QStringLiteral("処理は行えません。\r\n "),
                     mtWarning, mbOK);
        return result;
    }
    TTusinEscapeGuard escape;
    const TWaitCursor wait;
    const QString line3 = FProcType > 24 ? QStringLiteral("クラウドシェア情報確認") : QStringLiteral("中継サーバー情報確認");
    openSteps(line3);
    stepPause();
    setCaptionAndHelp();
    bool go = true;
    // Types above 20 check the folder HIBPATHDAT held by the engine, the others the open data
    // set's folder. For types above 20 use by another operator ends the check; for the others the
    // user may go on.
    const QString folder = FProcType > 20 ? FTusin.HIBPATHDAT : SystemDef.IBPATHDAT;
    if (DM && AppType != nvatSA && DM->AccDatInConnection(1, SystemDef.SERVERNAME, folder, false)) {
        if (FProcType > 20) {
            fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中です。 "), mtWarning, mbOK);
            go = false;
        } else if (fnMessageDlg(QStringLiteral("　\r\nこのデータは他のオペレータが使用中です。") + windowTitle()
                                    + QStringLiteral("を開始しますか？\r\n "),
                                mtConfirmation, mbYesNo)
                   != mrYes) {
            // After a no the window stays open, but deleting with F5 and transferring with F12 are
            // switched off.
            FuncButtons[5]->setEnabled(false);
            FuncButtons[9]->setEnabled(false);
            go = false;
        }
    }
    if (go) {
        if (FSteps) {
            FSteps->SetLine(2, 2, QStringLiteral("認証チェック　終了"));
            FSteps->SetLine(3, 1, line3 + QStringLiteral("　実行中"));
        }
        stepPause();
        if (!serverInfo())
            result = 0;
    }
    closeSteps();
    // The list is filled even when the check was declined or the server query failed, so the
    // window shows what the table holds at that point.
    cxGrid1->SetGridData();
    SetFuncCaptions();
    return result;
}

// Works only for types 1 and 2 with a filled list. True tells funcKey to close the window: after a
// transfer that returned 0, and also after an exception. Any other engine result keeps the window
// open for another try.
bool TfmDataTusinForm::F12Transfer()
{
    if ((FProcType != 1 && FProcType != 2) || !cxGrid1->Model()->Filled())
        return false;
    const int32_t row = cxGrid1->FocusedRow();
    // The engine learns the chosen folder from this field, so it must be set before the run
    // starts.
    FTusin.FFocusedRow = row;
    TTusinEscapeGuard escape;
    TTusinWaitBinder steps(FTusin, this);
    uint8_t result = 1;
    try {
        // The send or receive runs off the UI thread; its questions and
        // messages come back to it.
        result = runLong(FProcType == 1 ? QStringLiteral("中継サーバーへデータ送信") : QStringLiteral("中継サーバーからデータ受信"),
                         [this] { return FProcType == 1 ? FTusin.DataSousin() : FTusin.DataJyusin(); });
    } catch (const std::exception& e) {
        // The failure is shown and the window closes, as after a transfer.
        qCWarning(lcTusin) << "transfer from the list failed:" << e.what();
        setEnabled(true);
        FuncButtons[5]->setEnabled(true);
        FuncButtons[9]->setEnabled(true);
        fnMessageDlg((FProcType == 1 ? QStringLiteral("送信処理中にエラーになりました。\r\n")
                                     : QStringLiteral("受信処理中にエラーになりました。\r\n"))
                         + exceptionText(e),
                     mtError, mbOK);
        return true;
    }
    // A folder that took the data set shows it at once.
    if (result == 0 && FProcType == 1)
        pcTusinMarkSent(FTusin.Area, row, AccInf, FTusin.Area.Up_Day[static_cast<size_t>(row)], SystemDef.NengoSwitch == 1);
    FuncButtons[5]->setEnabled(true);
    FuncButtons[9]->setEnabled(true);
    cxGrid1->Model()->RefreshRow(row);
    cxGrid1->SetFocusedRow(row);
    return result == 0;
}

// For a window opened with a plain show this is what starts InitProcess, because only the modal
// way sets a timer. Later activations do nothing, as syokisw is false by then.
void TfmDataTusinForm::FormActivate()
{
    TBSDI::FormActivate();
    if ((FProcType == 1 || FProcType == 2 || FProcType == 25) && syokisw)
        InitProcess();
}

// Common end of button clicks and key presses. Exceptions are caught here because they must not
// pass into Qt's event handling. Numbers without a case of their own do nothing except refresh the
// captions.
void TfmDataTusinForm::funcKey(int index)
{
    try {
        switch (index) {
        case 0:
            done(mrCancel);
            break;
        case 1:
            ShowHtmlHelp();
            break;
        case 4:
            // A key press arrives here without passing through the button, so a disabled or hidden
            // button alone would not stop it. The conditions for F4, F5 and F12 are therefore
            // tested again.
            if (cxGrid1->Keys().F4)
                cxGrid1->F4Release();
            break;
        case 5:
            if (cxGrid1->Keys().F5 && FuncButtons[5]->isEnabled())
                cxGrid1->F5Delete();
            break;
        case 9:
            if (FuncButtons[9]->isVisible() && FuncButtons[9]->isEnabled() && F12Transfer())
                done(mrOk);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "function key failed:" << e.what();
        pcMessageDlgError(QStringLiteral("データ通信処理中にエラーになりました。"), e);
    }
    SetFuncCaptions();
}

// Turns key codes into button numbers: 27 gives 0, 112 to 119 give 1 to 8 and 123 gives 9. For
// example, 116 - 111 is 5, which is F5. With Shift, Ctrl or Alt held, or for any other key such as
// F9, the base class handles the key.
void TfmDataTusinForm::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    if (!(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        int index = -1;
        if (key == 27)
            index = 0;
        else if (key >= 112 && key <= 119)
            index = key - 111;  // F1..F8
        else if (key == 123)
            index = 9;
        if (index >= 0) {
            // Set to zero before the action runs, so that the caller sees the key as used.
            key = 0;
            funcKey(index);
            return;
        }
    }
    TBSDI::FormKeyUp(key, shift);
}

// Opens the data set again if it was closed. True means it is connected or there is no data
// module. On failure IBPATHDAT is cleared after a message, and false is returned.
bool TfmDataTusinForm::reconnect()
{
    if (!DM || DM->IBDatabaseDAT.Connected())
        return true;
    bool ok = false;
    try {
        const QString folder = FProcType < 20 ? SystemDef.IBPATHDAT : FTusin.HIBPATHDAT;
        FDatConnected = DM->fnAccDatConnected(SystemDef.SERVERNAME, folder, false);
        // The company data is read only after a successful connection, and both must succeed. The
        // host's caption below is built from AccInf, so it has to come after this.
        ok = FDatConnected && DM->fnGetAccInfo();
        if (!ok) {
            fnMessageDlg(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), mtWarning, mbOK);
            SystemDef.IBPATHDAT.clear();
        } else if (!DM->fnGetExistsOpeDefSisetu()) {
            // The connection itself worked, so the result stays true. The flag asks done() to
            // disconnect the data set again, and the host hooks are not called.
            DisConectyoyaku = true;
        } else {
            // The host learns that the data set changed, through its hooks when installed.
            if (HostDataChangedProc)
                HostDataChangedProc(0);
            if (HostCaptionProc) {
                HostCaptionProc(0, AccInf.SHOUGOU + QStringLiteral("  ")
                                       + QStringLiteral("%1 ～ %2").arg(ymd(AccInf.KISHU), ymd(AccInf.KIMATU)),
                                0, QString());
                HostCaptionProc(1, DM->GetOpeDefSisetu(), 0, QString());
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "reconnecting the data set failed:" << e.what();
        fnMessageDlg(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), mtWarning, mbOK);
        SystemDef.IBPATHDAT.clear();
    }
    // Kept in a try block of its own, so a failed commit is logged without changing the result of
    // the reconnection.
    try {
        if (DM->IBTransactionDEF.Active())
            DM->IBTransactionDEF.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "ending the system transaction failed:" << e.what();
    }
    return ok;
}

void TfmDataTusinForm::done(int r)
{
    // A receive leaves the data module's data set closed: it is opened again
    // before the window goes, so the host finds its data set as before.
    reconnect();
    // Must follow reconnect(), which may set the flag. A failed disconnect is only logged, so the
    // window closes in any case.
    if (DisConectyoyaku && DM) {
        try {
            DM->fnAccDatDisConnected(SystemDef.IBPATHDAT, false);
        } catch (const std::exception& e) {
            qCWarning(lcTusin) << "disconnecting the data set failed:" << e.what();
        }
    }
    TBSDI::done(r);
}
