#include "wizard/WizardForm.h"
#include "database/InUseMarks.h"
#include "common/uAccEndRequest.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccMessageDefault.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "communication/TusinEscapeGuard.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinDialogs.h"
#include "database/DataModule.h"
#include "database/DataPasswordCheck.h"
#include "database/dialogs/Logon.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/uAccBackupRestore.h"
#include "ui/uAccInterface.h"
#include "ui/xAnimeProgressDialog.h"
#include "ui/xBackgroundWork.h"
#include "ui/xKikanPanel16.h"
#include "ui/xWizard.h"
#include "ui/z5MessageDlg2.h"
#include "wizard/ComDataExp.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardHooks.h"
#include "wizard/WizardPages.h"
#include "wizard/WizardParentLink.h"
#include "wizard/WizardSignals.h"
#include "wizard/WizardStartup.h"

#include "platform/db/ConnectionLoss.h"
#include "platform/db/IBError.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"
#include "platform/os/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWizardForm, "nv.wizard.form")

namespace {

const QString kSelectionModule = QStringLiteral("NvDataSenkaku");
const QString kAgain = QStringLiteral("データ選択画面を開き、別のデータを選択しますか？");
const QString kConnectFailed = QStringLiteral("データの接続に失敗しました。");

QPlainTextEdit* memo(QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    return m;
}

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TForm1::TForm1(const TWizardCommandLine& cmd, const QString& programFile, QWidget* parent)
    : QWidget(parent), FCmd(cmd), FProgramFile(programFile)
{
    buildForm();
    FormCreate();
}

void TForm1::buildForm()
{
    resize(640, 460);
    auto* root = new QVBoxLayout(this);
    Wizard1 = new TxWizard(this);
    root->addWidget(Wizard1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBack = new QPushButton(Wizard1->BackButtonCap, this);
    btnNext = new QPushButton(Wizard1->NextButtonCap, this);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    btnNext->setDefault(true);
    btnBack->hide();

    auto page = [this](const char* name) {
        auto* w = new QWidget(Wizard1);
        w->setObjectName(QString::fromLatin1(name));
        Wizard1->addWidget(w);
        return w;
    };
    // page1: introduction
    QWidget* p1 = page("page1");
    auto* l1 = new QVBoxLayout(p1);
    Memo1a = memo(p1);
    Memo1b = memo(p1);
    l1->addWidget(Memo1a, 1);
    l1->addWidget(Memo1b, 2);
    // page2: data set
    QWidget* p2 = page("page2");
    auto* l2 = new QVBoxLayout(p2);
    Label2a = label(QString(), p2);
    btnDataSentaku = new QPushButton(QStringLiteral("データ選択を開く"), p2);
    listDataInfo = new QTableWidget(0, 2, p2);
    listDataInfo->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("内容")});
    listDataInfo->horizontalHeader()->setStretchLastSection(true);
    listDataInfo->verticalHeader()->hide();
    listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Label2c = label(QStringLiteral("対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。"), p2);
    l2->addWidget(Label2a);
    l2->addWidget(btnDataSentaku, 0, Qt::AlignLeft);
    l2->addWidget(listDataInfo, 1);
    l2->addWidget(Label2c);
    // page3: calculation conditions
    QWidget* p3 = page("page3");
    auto* l3 = new QVBoxLayout(p3);
    Label3a = label(QStringLiteral("計算条件を指定してください。"), p3);
    GroupBox3a = new QGroupBox(QStringLiteral("計算対象期間"), p3);
    auto* g3a = new QVBoxLayout(GroupBox3a);
    xKikanPanel3a = new TxKikanPanel16(GroupBox3a);
    lblKikanComment =
        label(QStringLiteral("期首月～６ヶ月目までを選ぶと上期、７ヶ月目以降を選ぶと通期として処理します。"), GroupBox3a);
    lblKikanComment->hide();
    g3a->addWidget(xKikanPanel3a);
    g3a->addWidget(lblKikanComment);
    GroupBox3c = new QGroupBox(QStringLiteral("所得種類（一般）"), p3);
    auto* g3c = new QHBoxLayout(GroupBox3c);
    RadioButton3c = new QRadioButton(QStringLiteral("営業所得用"), GroupBox3c);
    RadioButton3d = new QRadioButton(QStringLiteral("その他所得用"), GroupBox3c);
    g3c->addWidget(RadioButton3c);
    g3c->addWidget(RadioButton3d);
    GroupBox3c->hide();
    GroupBox3b = new QGroupBox(QStringLiteral("消費税計算区分"), p3);
    auto* g3b = new QHBoxLayout(GroupBox3b);
    RadioButton3a = new QRadioButton(QStringLiteral("税込み"), GroupBox3b);
    RadioButton3b = new QRadioButton(QStringLiteral("税抜き"), GroupBox3b);
    RadioButton3a->setChecked(true);
    g3b->addWidget(RadioButton3a);
    g3b->addWidget(RadioButton3b);
    GroupSyotokuRendo = new QGroupBox(QStringLiteral("連動対象項目"), p3);
    auto* g3s = new QVBoxLayout(GroupSyotokuRendo);
    checkSinkokuUtiwake = new QCheckBox(GroupSyotokuRendo);
    g3s->addWidget(checkSinkokuUtiwake);
    GroupSyotokuRendo->hide();
    Label3b = label(QStringLiteral("計算条件が正しく指定されているか確認し、[次へ]をクリックしてください。"), p3);
    l3->addWidget(Label3a);
    l3->addWidget(GroupBox3a);
    l3->addWidget(GroupBox3c);
    l3->addWidget(GroupSyotokuRendo);
    l3->addWidget(GroupBox3b);
    l3->addStretch();
    l3->addWidget(Label3b);
    // page10: form of the corporate business outline
    QWidget* p10 = page("page10");
    auto* l10 = new QVBoxLayout(p10);
    rbtn10a = new QRadioButton(QStringLiteral("旧様式"), p10);
    rbtn10b = new QRadioButton(QStringLiteral("新様式"), p10);
    rbtn10b->setChecked(true);
    l10->addWidget(rbtn10a);
    l10->addWidget(rbtn10b);
    l10->addStretch();
    // page9: statement of changes in equity (corporate targets)
    Page9 = new TCorpRendoPage(Wizard1);
    Page9->setObjectName(QStringLiteral("page9"));
    Wizard1->addWidget(Page9);
    // page4: intermediate file
    QWidget* p4 = page("page4");
    auto* l4 = new QVBoxLayout(p4);
    Label4a = label(QString(), p4);
    auto* g4 = new QGroupBox(QStringLiteral("中間ﾌｧｲﾙ"), p4);
    auto* g4l = new QHBoxLayout(g4);
    Edit4a = new QLineEdit(g4);
    BitBtn4a = new QPushButton(QStringLiteral("参照"), g4);
    g4l->addWidget(Edit4a, 1);
    g4l->addWidget(BitBtn4a);
    Label4b = label(QStringLiteral("中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。"), p4);
    l4->addWidget(Label4a);
    l4->addWidget(g4);
    l4->addStretch();
    l4->addWidget(Label4b);
    // page5: summary
    QWidget* p5 = page("page5");
    auto* l5 = new QVBoxLayout(p5);
    l5->addWidget(label(QStringLiteral("以上で設定が完了しました。\n内容を確認し、よろしければ[完了]をクリックしてください。"), p5));
    Memo5b = memo(p5);
    Memo5b->setFrameShape(QFrame::StyledPanel);
    // The summary lines up its colons with spaces, counting a full-width
    // character as two half-width ones: a fixed-pitch font that draws them so.
    QFont mono = Memo5b->font();
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    Memo5b->setFont(mono);
    l5->addWidget(Memo5b, 1);

    // Every handler of a user action runs guarded: a database error never
    // leaves the event loop (see guarded()).
    Wizard1->OnNextClicking = [this](QObject*, bool finalState, bool& allow) {
        allow = false;
        guarded("TForm1.Wizard1NextClicking", [&] {
            allow = true;
            Wizard1NextClicking(finalState, allow);
        });
        if (DBErrorAbort)
            allow = false;
    };
    Wizard1->OnNextClick = [this](QObject*, bool finalState) {
        guarded("TForm1.Wizard1NextClick", [&] {
            Wizard1PageChanged();
            Wizard1NextClick(finalState);
        });
    };
    Wizard1->OnBackClick = [this](QObject*) { guarded("TForm1.Wizard1BackClick", [this] { Wizard1PageChanged(); }); };
    // The page control drives the two buttons (set once all pages exist).
    Wizard1->SetBackButton(btnBack);
    Wizard1->SetNextButton(btnNext);
    connect(btnCancel, &QPushButton::clicked, this, [this] { guarded("TForm1.btnCancelClick", [this] { btnCancelClick(); }); });
    connect(btnDataSentaku, &QPushButton::clicked, this,
            [this] { guarded("TForm1.btnDataSentakuClick", [this] { btnDataSentakuClick(); }); });
    connect(xKikanPanel3a, &TxKikanPanelBase::mouseUp, this,
            [this] { guarded("TForm1.xKikanPanel3aMouseUp", [this] { xKikanPanel3aMouseUp(); }); });
    connect(BitBtn4a, &QPushButton::clicked, this, [this] { guarded("TForm1.BitBtn4aClick", [this] { BitBtn4aClick(); }); });
    // Enter presses the focused button, as in a dialog.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(true);
    // The keyboard goes through the shown page's fields, then 戻る, 次へ and
    // キャンセル (made before the pages), so Tab and Shift+Tab reach every
    // field; Tab leaves the read-only texts instead of being kept by them.
    for (QPlainTextEdit* m : {Memo1a, Memo1b, Memo5b})
        m->setTabChangesFocus(true);
    setTabOrder(Memo5b, btnBack);
    setTabOrder(btnBack, btnNext);
    setTabOrder(btnNext, btnCancel);
}

void TForm1::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!enter || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    // A focused push button took the key itself (auto-default); anything else
    // that lets Enter through (an edit, a list, a radio button) means Next.
    if (btnNext->isVisible() && btnNext->isEnabled()) {
        e->accept();
        btnNext->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TForm1::failCreate(const QString& message)
{
    fnMessageDlg(message, mtError, mbOK);
    FCreated = false;
}

void TForm1::FormCreate()
{
    // 1. Hooks.
    pcInstallWizardHooks();
    // 3.
    FEndState = kEndFailed;
    Wizard1->SetPageIndex(0);
    // 4. The command line.
    if (!FCmd.Valid) {
        // The tokens were never read: nothing is told to any window.
        failCreate(fnInvalidArgumentsMessage());
        return;
    }
    if (FCmd.PHandle != 0)
        FParentLink = std::make_unique<TParentLink>(FCmd.PHandle);
    // 5. The application-information file.
    const int32_t info = fnReadAppInfo(FProgramFile, AppInfo);
    if (info != 1) {
        const QString what = info == 0    ? QStringLiteral("が見つかりませんでした。")
                             : info == -1 ? QStringLiteral("の値を参照できませんでした。")
                                          : QStringLiteral("を参照できませんでした。");
        failCreate(QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)") + what
                   + QStringLiteral("\rアプリケーションを強制終了します。"));
        return;
    }
    // 6., 7.
    if (AppInfo.OEM == QLatin1String("UlvaronData"))
        OemKind = 1;
    ApplyAppInfo();
    // 8. The export settings object. It reads the installed product from the
    // registry stand-in: a file there that cannot be read (no right to read
    // it, not a file, too large) is said as such, not taken for a missing or
    // too old product.
    try {
        FDataExpInfo = fnCreateSyotokuzeiDataExport(FProgramFile, FCmd.ExpFilePath, FCmd.FunctionID);
    } catch (const platform::IniError& e) {
        qCWarning(lcWizardForm) << "the registry stand-in could not be read:" << e.what();
        failCreate(QStringLiteral("「") + AppInfo.AppTitle + QStringLiteral("」の製品情報のファイル（")
                   + platform::registry::filePath()
                   + QStringLiteral("）を読み込めませんでした。\rファイルの種類と大きさ、読み取りの権限を確認して下さい。\r\r"
                                    "アプリケーションを強制終了します。"));
        return;
    }
    if (FDataExpInfo->RENDOSAKIAPP.isEmpty()) {
        failCreate(QStringLiteral("起動情報の初期化に失敗しました。アプリケーションを強制終了します。"));
        return;
    }
    // 9. The installed product's version.
    if (!IsVersionAtLeast(FDataExpInfo->PGVER, FDataExpInfo->FMZPERMITVER)) {
        failCreate(QStringLiteral("このアプリケーションはインストールされている「") + AppInfo.AppTitle
                   + QStringLiteral("」のバージョンに対応していません。") + u'\r' + QStringLiteral("バージョン:")
                   + FDataExpInfo->FMZPERMITVER + QStringLiteral("以降をインストールしてください。") + u'\r' + u'\r'
                   + QStringLiteral("アプリケーションを強制終了します。"));
        return;
    }
    // 10.
    FMyDoc = platform::folders::documents();
    FZenkaiDataPath.clear();
    FDataSentakuFlg = false;
    setWindowTitle(FDataExpInfo->RENDOCAPTION);
    // 11., 12., 13.
    pageTexts();
    for (const QString& name : fnRemovedWizardPages(FDataExpInfo->RENDOSAKIID, FCmd.PHandle != 0))
        Wizard1->RemovePage(name);
    if (FCmd.PHandle != 0) {
        Label4a = nullptr;
        Edit4a = nullptr;
        BitBtn4a = nullptr;
        Label4b = nullptr;
    }
    if (Wizard1->PageByName(QStringLiteral("page10")) < 0) {
        rbtn10a = nullptr;
        rbtn10b = nullptr;
    }
    const QString& id = FDataExpInfo->RENDOSAKIID;
    if (id == QLatin1String("ST")) {
        GroupSyotokuRendo->setVisible(true);
        checkSinkokuUtiwake->setChecked(false);
    } else if (id == QLatin1String("SY")) {
        xKikanPanel3a->setKikanMove(true);
        GroupBox3b->hide();
    }
    if (Wizard1->PageByName(QStringLiteral("page9")) < 0)
        Page9 = nullptr;  // removed: freed later by the event loop
    if (fnIsCorpRendoTarget(id)) {
        // The corporate range is the first half or the whole year, chosen by
        // one click (xKikanPanel3aMouseUp): no range is dragged. Disabling and
        // enabling again repaints the cells in the enabled look.
        xKikanPanel3a->setEnabled(false);
        xKikanPanel3a->setEnabled(true);
        xKikanPanel3a->setKikanMove(false);
        Page9->SakuseiCheck9->setChecked(true);
        Page9->cboxMotochoSakusei->setChecked(true);
        SakuseiCheck9Click();
    }
    FSavedExpFilePath = FDataExpInfo->ExpFilePath;
    if (Edit4a)
        Edit4a->setText(FDataExpInfo->ExpFilePath);
    FCreated = true;
}

void TForm1::pageTexts()
{
    const QString pg = FDataExpInfo->PGNAME;
    const QString app = FDataExpInfo->RENDOSAKIAPP;
    Memo1a->clear();
    if (FCmd.PHandle != 0)
        Memo1a->appendPlainText(QStringLiteral("『%1』から『%2』へデータの連動を行います。").arg(pg, app));
    else
        Memo1a->appendPlainText(QStringLiteral("『%1』から『%2』へデータを連動させるための中間ファイルを作成します。").arg(pg, app));
    Memo1b->clear();
    QStringList b{QStringLiteral("『%1』が起動している場合は終了してください。").arg(pg)};
    for (int i = 0; i < 5; ++i)
        b << QString();
    b << QStringLiteral("作成を始めるには[次へ]をクリックしてください。");
    Memo1b->setPlainText(b.join(u'\n'));
    Label2a->setText(QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。"));
    if (FCmd.PHandle == 0)
        Label4a->setText(QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(app));
}

bool TForm1::InitForm()
{
    FErrorMessage = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。").arg(QString());
    try {
        InitSystemSettings(font());
        QApplication::setApplicationDisplayName(FDataExpInfo->RENDOCAPTION);
        setWindowTitle(FDataExpInfo->RENDOCAPTION);
        if (!DM) {
            DM = new TDM();
            FDmCreated = true;
        }
        if (FParentLink)
            FParentLink->MakeModalOver(this);
        return true;
    } catch (const EInitSystemSettings& e) {
        FErrorMessage = e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcWizardForm) << "initialisation failed:" << e.what();
    }
    fnMessageDlg(FErrorMessage, mtError, mbOK);
    return false;
}

bool TForm1::RunLogonDialog()
{
    TLogonBox box(this);
    if (!box.InitFlg())
        return false;
    // Over the wizard, wherever the window system put a new window.
    box.adjustSize();
    QPoint at;
    if (isVisible() && fnAnimeProgressOverParent(frameGeometry(), box.frameGeometry().size(), at))
        box.move(at);
    const bool logged = box.exec() == QDialog::Accepted;
    FLogonCancelled = !logged && box.Cancelled();
    return logged;
}

bool TForm1::AfterLogon()
{
    // The first attachment loaded the database engine, which takes over the
    // end signals: they end this program through its close instead.
    TTermSignalWatch::Reclaim();
    FLogOn = true;
    FDefConnected = true;
    // A failed attempt before this logon is no lost connection of this session.
    platform::ClearConnectionLoss();
    if (DM->fnGetSYSDEF()) {
        DM->SetGengoRecord();
        return true;
    }
    DM->DeleteLogonInfo();
    return false;
}

void TForm1::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (FShownOnce || !AutoLogon)
        return;
    FShownOnce = true;
    QTimer::singleShot(0, this, [this] { guarded("TForm1.FormShow", [this] { logOnAtStart(); }); });
}

void TForm1::logOnAtStart()
{
    repaint();
    SystemDef.AppName = WizardAppName;
    FLogOn = RunLogonDialog();
    FDefConnected = FLogOn;
    if (!FLogOn) {
        if (DM)
            DM->IBDatabaseDEF.Close();
        // The user's own cancel of the login ends as cancelled, a login that
        // could not be made as failed.
        FEndState = FLogonCancelled ? kEndCancelled : kEndFailed;
        FConnectionsClosed = true;
        pcApplicationTerminate();
        return;
    }
    if (!AfterLogon()) {
        FDefConnected = false;
        if (DM)
            DM->IBDatabaseDEF.Close();
        FConnectionsClosed = true;
        pcApplicationTerminate();
        return;
    }
    Wizard1PageChanged();
}

void TForm1::guarded(const char* where, const std::function<void()>& action)
{
    const QString place = QString::fromLatin1(where);
    // An end request waits for the action to come back (see CloseOnRequest).
    struct Busy {
        int& depth;
        explicit Busy(int& d) : depth(d) { ++depth; }
        ~Busy() { --depth; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    } busy(FActionDepth);
    try {
        action();
        return;
    } catch (const EIBError& e) {
        if (e.ConnectionLost() || DBErrorAbort) {
            ConnectionLost(e, place);
            return;
        }
        qCWarning(lcWizardForm).noquote() << place << "database error" << e.IBErrorCode() << e.Message();
        fnMessageDlg(QStringLiteral("データベースの処理でエラーが発生しました。\r") + fnUserErrorText(e), mtError, mbOK);
    } catch (const std::exception& e) {
        // A layer may have turned a lost connection into its own error.
        if (const auto loss = platform::LastConnectionLoss(); loss || DBErrorAbort) {
            qCWarning(lcWizardForm).noquote() << place << "failed after the connection was lost:" << e.what();
            ConnectionLost(loss ? *loss : EIBError(QString::fromUtf8(e.what()), 0, platform::fbcode::NetworkError), place);
            return;
        }
        qCWarning(lcWizardForm).noquote() << place << "failed:" << e.what();
        fnMessageDlg(fnUserErrorText(e), mtError, mbOK);
    }
}

void TForm1::ConnectionLost(const EIBError& e, const QString& where)
{
    FEndState = kEndFailed;
    if (DBErrorAbort) {
        // The lost-connection message was shown where the error was met and
        // the end is already under way.
        qCWarning(lcWizardForm).noquote() << where << "after the connection was lost:" << e.Message();
        return;
    }
    // One message, the lost connection's; the engine's text goes to the log.
    pcErrFbAccess(e, where, QString());
    if (!DBErrorAbort) {
        // Not an error the handler counts as lost (a connection that never
        // came back): the end is the same.
        DBErrorAbort = true;
        fnMessageDlg(QStringLiteral("データサーバーとの接続が切断されました。\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。\r"
                                    "アプリケーションが終了しましたら再起動して下さい。"),
                     mtError, mbOK);
        pcApplicationTerminate();
    }
}

QString TForm1::currentPageName() const
{
    QWidget* w = Wizard1->currentWidget();
    return w ? w->objectName() : QString();
}

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

void TForm1::Wizard1NextClicking(bool finalState, bool& allowChange)
{
    if (finalState)
        return;
    allowChange = false;
    const QString page = currentPageName();
    const QString& id = FDataExpInfo->RENDOSAKIID;
    if (page == QLatin1String("page2")) {
        if (!CheckDataSelection())
            return;
        const int32_t kind = FDataExpInfo->SYOTOKUSYURUI;
        if (id == QLatin1String("ST")) {
            Label3a->setText(QStringLiteral("連動情報を指定してください。"));
            GroupBox3a->hide();
            GroupBox3b->setEnabled(false);
            RadioButton3c->setChecked(true);
            Label3b->setText(QStringLiteral("正しく指定されているか確認し、[次へ]をｸﾘｯｸしてください。"));
            if (kind == 1 || kind == 2) {
                GroupBox3c->show();
                placePage3Groups(false);
                checkSinkokuUtiwake->setText(QStringLiteral("「給料賃金の内訳」を始めとした情報を含める"));
            } else {
                GroupBox3c->hide();
                placePage3Groups(true);
                checkSinkokuUtiwake->setText(kind == 4 ? QStringLiteral("「収入金額の内訳」を始めとした情報を含める")
                                                       : QStringLiteral("「給料賃金の内訳」を始めとした情報を含める"));
            }
        } else if (id == QLatin1String("ST_G")) {
            FDataExpInfo->GENKA_HASUU1 = AccInf.SDAI_HASUU1;
        } else if (id == QLatin1String("HJ") || id == QLatin1String("RC") || id == QLatin1String("GC")) {
            lblKikanComment->show();
            ApplyMedicalCorpLayout();
        }
        if (FCmd.PHandle != 0 && (id == QLatin1String("HJ_G") || id == QLatin1String("ST_G")
                                  || id == QLatin1String("RC_G") || id == QLatin1String("GC_G")))
            BuildSummary();
        allowChange = true;
    } else if (page == QLatin1String("page3")) {
        const TKikanRange r = fnKikanPage3NextRule(id, AccInf.StartMNum, AccInf.KAISINO, xKikanPanel3a->Stno(),
                                                   xKikanPanel3a->Edno(), xKikanPanel3a->LastNo());
        setKikanRange(r.Stno, r.Edno);
        if (!r.Message.isEmpty())
            fnMessageDlg(r.Message, mtInformation, mbOK);
        if (id == QLatin1String("SY")) {
            const TDateTime end = fnGetPeriodDate(QStringLiteral("END"), FDataExpInfo->KikanFrom, xKikanPanel3a->Edno(),
                                                  xKikanPanel3a->LastNo(), FDataExpInfo->SIME,
                                                  FDataExpInfo->JIGYONENDOFROM);
            const QString refusal = fnSyKikanRefusal(FDataExpInfo->GYOUMUPREFIX, end);
            if (!refusal.isEmpty()) {
                // The reason stands on a red second line below the refusal.
                TMessage2InfoRec rec;
                InitMessageBox2Rec(2, rec);
                const QStringList lines = refusal.split(u'\r');
                for (qsizetype i = 0; i < lines.size() && i < qsizetype(rec.Caption.size()); ++i)
                    rec.Caption[size_t(i)].Text = lines[i];
                rec.Caption[1].Color = 0x0000FF;
                ShowMessageBox2(rec);
                return;
            }
        }
        if (FCmd.PHandle != 0)
            BuildSummary();
        allowChange = true;
    } else if (page == QLatin1String("page4")) {
        QString warning = fnCheckExportFilePath(Edit4a->text(), FMyDoc);
        if (warning.isEmpty())
            warning = fnCheckExportFolder(fnResolveExportFilePath(Edit4a->text(), FMyDoc), FMyDoc);
        if (!warning.isEmpty()) {
            fnMessageDlg(warning, mtWarning, mbOK);
            btnNext->setText(Wizard1->NextButtonCap);
            return;
        }
        BuildSummary();
        allowChange = true;
    } else {
        allowChange = true;
    }
}

bool TForm1::CheckDataSelection()
{
    if (SystemDef.IBPATHDAT.isEmpty() || listDataInfo->rowCount() == 0) {
        fnMessageDlg(QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。"),
                     mtWarning, mbOK);
        btnDataSentaku->setFocus();
        return false;
    }
    if (Wizard1->PageByName(QStringLiteral("page3")) >= 0) {
        xKikanPanel3a->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
        xKikanPanel3a->setStno(AccInf.StartMNum);
        xKikanPanel3a->setEdno(AccInf.EndMNum);
        if (TDM::GetOutputZeikbn(AccInf.TAXDEFUH, 0, 0) == 0)
            RadioButton3a->setChecked(true);
        else
            RadioButton3b->setChecked(true);
    }
    TComDataExport& x = *FDataExpInfo;
    x.DataFilePath = SystemDef.IBPATHDAT;
    x.KOMONSAKI = AccInf.SHOUGOU;
    x.KAIKEINENDO = AccInf.NENDO;
    x.JIGYONENDOFROM = AccInf.KISHU;
    x.JIGYONENDOTO = AccInf.KIMATU;
    x.SIME = AccInf.SIME;
    x.KikanFrom = AccInf.StartMNum;
    x.KikanTo = AccInf.EndMNum;
    x.LastNo = AccInf.EndMNum;
    x.TaxUH = AccInf.TAXDEFUH;
    x.TaxKAZEI = AccInf.TAXKANNI;
    x.TaxJIGYOU = AccInf.TAXJIGYOU;
    x.TaxKEISAN = 0;
    x.Tax2wariTokurei = false;
    x.DataKUB1 = AccInf.DATATYPE;
    x.DataKUB2 = AccInf.CODETYPE;
    x.SYOTOKUSYURUI = fnSyotokuSyurui(AccInf.DATATYPE, AccInf.CODETYPE);
    if ((x.RENDOSAKIID == QLatin1String("ST") || x.RENDOSAKIID == QLatin1String("ST_G")) && AccInf.DATATYPE != 2) {
        fnMessageDlg(QStringLiteral("指定された会計データは個人データではありません。\rもう一度、選びなおしてください。\r"),
                     mtWarning, mbOK);
        return false;
    }
    return true;
}

void TForm1::xKikanPanel3aMouseUp()
{
    const TKikanRange r =
        fnKikanPanelMouseUpRule(FDataExpInfo->RENDOSAKIID, xKikanPanel3a->KikanMove(), AccInf.StartMNum,
                                AccInf.KAISINO, xKikanPanel3a->Stno(), xKikanPanel3a->Edno(), xKikanPanel3a->LastNo());
    setKikanRange(r.Stno, r.Edno);
    if (!r.Message.isEmpty())
        fnMessageDlg(r.Message, mtInformation, mbOK);
}

void TForm1::setKikanRange(int32_t stno, int32_t edno)
{
    if (stno == xKikanPanel3a->Stno() && edno == xKikanPanel3a->Edno())
        return;
    // The panel keeps start <= end on each write: move the side that does not
    // cross the other first. It also keeps both inside its selectable cells.
    if (stno <= xKikanPanel3a->Edno()) {
        xKikanPanel3a->setStno(stno);
        xKikanPanel3a->setEdno(edno);
    } else {
        xKikanPanel3a->setEdno(edno);
        xKikanPanel3a->setStno(stno);
    }
}

void TForm1::placePage3Groups(bool taxGroupFirst)
{
    auto* l = qobject_cast<QBoxLayout*>(GroupBox3b->parentWidget()->layout());
    if (!l)
        return;
    l->removeWidget(GroupSyotokuRendo);
    l->removeWidget(GroupBox3b);
    const int at = l->indexOf(GroupBox3c) + 1;
    l->insertWidget(at, taxGroupFirst ? GroupBox3b : GroupSyotokuRendo);
    l->insertWidget(at + 1, taxGroupFirst ? GroupSyotokuRendo : GroupBox3b);
}

void TForm1::Wizard1PageChanged()
{
    if (currentPageName() == QLatin1String("page2") && listDataInfo->rowCount() == 0)
        btnDataSentaku->setFocus();
}

void TForm1::BitBtn4aClick()
{
    QString folder = FMyDoc;
    QString file;
    const QFileInfo cur(fnResolveExportFilePath(Edit4a->text(), FMyDoc));
    if (!Edit4a->text().trimmed().isEmpty() && cur.dir().exists())
        folder = cur.absolutePath();
    if (cur.exists())
        file = cur.fileName();
    // A new account may have no Documents folder yet: the dialog opens in
    // the home folder above it rather than somewhere of its own choosing.
    if (!QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    QFileDialog dlg(this, QStringLiteral("中間ﾌｧｲﾙの指定"), folder);
    dlg.setNameFilters({QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML)"), QStringLiteral("すべてのﾌｧｲﾙ(*)")});
    dlg.setDefaultSuffix(QStringLiteral("xml"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        dlg.selectFile(file);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // The dialog does not ask before an existing file is chosen: the same
    // question as the finish's, with the file kept unless the user says so.
    const QString chosen = dlg.selectedFiles().first();
    const QString question = fnOtherDataSetFileQuestion(*FDataExpInfo, chosen);
    if (!question.isEmpty()) {
        if (fnMessageDlgDefault(question, mtConfirmation, mbYesNo, mbNo) != mrYes)
            return;
        FReplaceAgreedPath = QFileInfo(chosen).absoluteFilePath();
    }
    Edit4a->setText(chosen);
}

void TForm1::BuildSummary()
{
    TSummaryInput in;
    in.IncomeGroupVisible = !GroupBox3c->isHidden();
    in.RadioEigyou = RadioButton3c->isChecked();
    in.RadioSonota = RadioButton3d->isChecked();
    in.Utiwake = checkSinkokuUtiwake->isChecked();
    in.PanelStno = xKikanPanel3a->Stno();
    in.PanelEdno = xKikanPanel3a->Edno();
    in.PanelLastNo = xKikanPanel3a->LastNo();
    in.TaxIncluded = RadioButton3a->isChecked();
    in.HasParent = FCmd.PHandle != 0;
    in.Edit4a = Edit4a ? Edit4a->text() : QString();
    in.MyDoc = FMyDoc;
    in.StartMNum = AccInf.StartMNum;
    in.EndMNum = AccInf.EndMNum;
    Memo5b->setPlainText(fnBuildSummary(*FDataExpInfo, in).join(u'\n'));
}

int TForm1::RunExport()
{
    // The Documents folder a bare name of page 4 goes to is made when missing.
    return fnRunExport(*FDataExpInfo, [] { fnSetProgressAnimation(false); }, FCmd.PHandle == 0 ? FMyDoc : QString());
}

void TForm1::Wizard1NextClick(bool finalState)
{
    if (!finalState)
        return;
    // The file of page 4 may hold another client's export (the path offered
    // is the last one used) or a file of the user's own: it is replaced only
    // when the user says so, here or already in the file dialog.
    if (Edit4a && FCmd.PHandle == 0
        && (FReplaceAgreedPath.isEmpty()
            || QFileInfo(FDataExpInfo->ExpFilePath).absoluteFilePath() != FReplaceAgreedPath)) {
        const QString question = fnOtherDataSetFileQuestion(*FDataExpInfo, FDataExpInfo->ExpFilePath);
        if (!question.isEmpty() && fnMessageDlgDefault(question, mtConfirmation, mbYesNo, mbNo) != mrYes) {
            while (currentPageName() != QLatin1String("page4") && Wizard1->PageIndex() > 0)
                Wizard1->BackClick(btnBack);
            Edit4a->setFocus();
            Edit4a->selectAll();
            return;
        }
    }
    struct TRun {
        int Result = kExportFailed;
        QString Failure;
        QString MemoFailure;
    };
    TProgressOptions o;
    o.Caption = QStringLiteral("連動データの作成中");
    o.Text = QStringLiteral("連動データの作成中です…");
    o.AviFile = SystemDef.EXEPATH + QStringLiteral("/progress.avi");
    // Balances, statements and the file are made off the UI thread; the
    // export's own messages are shown over the progress window.
    // A lost connection met during this run is told apart from the export's
    // own failures.
    platform::ClearConnectionLoss();
    const TRun run = fnRunWithProgress(this, o, [this] {
        TRun r;
        try {
            r.Result = RunExport();
        } catch (const std::exception& e) {
            if (platform::LastConnectionLoss()) {
                qCWarning(lcWizardForm) << "export stopped by a lost connection:" << e.what();
                r.Result = kExportConnectionLost;
                return r;
            }
            // A failure outside the export's own errors (the file could not be
            // written): reported once, with the failure message below.
            r.Failure = fnUserErrorText(e);
            qCWarning(lcWizardForm) << "export failed:" << e.what();
            r.Result = kExportFailed;
        }
        if (r.Result == kExportConnectionLost)
            return r;
        // The corporate edition keeps the settings the run used with the data
        // set. Its failure is reported on its own: it does not undo the file.
        if (r.Failure.isEmpty()) {
            try {
                SaveRendoMemo();
            } catch (const std::exception& e) {
                r.MemoFailure = fnUserErrorText(e);
                qCWarning(lcWizardForm) << "the linkage settings could not be saved:" << e.what();
            }
        }
        return r;
    });
    if (run.Result == kExportConnectionLost || (run.Result != kExportWritten && platform::LastConnectionLoss())) {
        // The lost connection's message first and alone; the details are in the log.
        FDataExpInfo->ExpFilePath = FSavedExpFilePath;
        const auto loss = platform::LastConnectionLoss();
        ConnectionLost(loss ? *loss : EIBError(QStringLiteral("connection lost"), 0, platform::fbcode::NetworkError),
                       QStringLiteral("TForm1.Wizard1NextClick"));
        return;
    }
    const int result = run.Result;
    const QString& failure = run.Failure;
    const QString& memoFailure = run.MemoFailure;
    if (!memoFailure.isEmpty())
        fnMessageDlg(QStringLiteral("連動設定情報の保存に失敗しました。\r") + memoFailure, mtError, mbOK);
    switch (result) {
    case kExportWritten:
        if (FCmd.PHandle == 0)
            fnMessageDlg(QStringLiteral("中間ファイルが作成されました。\r"), mtInformation, mbOK);
        closeByCode(kEndWritten);
        break;
    case kExportStoppedInfo:
        FEndState = kEndCancelled;
        break;
    default:
        // The path remembered for the next run stays the one that last worked.
        FDataExpInfo->ExpFilePath = FSavedExpFilePath;
        fnMessageDlg(failure.isEmpty() ? QStringLiteral("中間ファイルの作成に失敗しました。\r")
                                       : QStringLiteral("中間ファイルの作成に失敗しました。\r") + failure,
                     mtError, mbOK);
        closeByCode(kEndFailed);
        break;
    }
}

// ---------------------------------------------------------------------------
// Data selection
// ---------------------------------------------------------------------------

void TForm1::btnDataSentakuClick()
{
    // Without the selection dialog the folder last used is taken once as it is.
    const int32_t showSelect = fnRegisteredModuleIndex(kSelectionModule) >= 0 ? 1 : 0;
    const bool ok = SelectAndConnectData(3, showSelect);
    bool memoFailed = false;
    if (ok) {
        listDataInfo->setRowCount(0);
        auto add = [this](const QString& key, const QString& value) {
            const int r = listDataInfo->rowCount();
            listDataInfo->insertRow(r);
            listDataInfo->setItem(r, 0, new QTableWidgetItem(key));
            listDataInfo->setItem(r, 1, new QTableWidgetItem(value));
        };
        add(QStringLiteral("データ区分"), AccInf.CODETYPENAME.isEmpty()
                                              ? AccInf.DATATYPENAME
                                              : AccInf.DATATYPENAME + QStringLiteral("／") + AccInf.CODETYPENAME);
        add(AccInf.DATATYPE == 1 || AccInf.DATATYPE == 3 ? QStringLiteral("会社名") : QStringLiteral("データ名"),
            AccInf.SHOUGOU);
        add(QStringLiteral("会計年度"), QStringLiteral("%1期").arg(AccInf.NENDO));
        add(QStringLiteral("会計期間"), fnGetKikanText(AccInf.KISHU, AccInf.KIMATU));
        // The corporate edition's settings memo of this data set goes to the
        // temporary file the export reads; without it the data set is not used.
        try {
            LoadRendoMemo();
        } catch (const std::exception& e) {
            qCWarning(lcWizardForm) << "the linkage settings could not be prepared:" << e.what();
            fnMessageDlg(QStringLiteral("連動設定情報の準備に失敗しました。\r") + fnUserErrorText(e), mtError, mbOK);
            memoFailed = true;
        }
    }
    if (memoFailed || !(FDatConnected && !SystemDef.IBPATHDAT.isEmpty())) {
        listDataInfo->setRowCount(0);
        if (DM && DM->IBDatabaseDAT.Connected())
            DM->fnAccDatDisConnected(SystemDef.IBPATHDAT, true, false, false);
        FDatConnected = false;
        return;
    }
    // A data set is chosen: the next step is the user's next move.
    if (listDataInfo->rowCount() > 0 && btnNext->isVisible() && btnNext->isEnabled()) {
        btnNext->setFocus();
        // The closed selection dialog hands the focus back to the button that
        // opened it through events still queued; 次へ takes it after them.
        QTimer::singleShot(0, btnNext, [b = btnNext] {
            if (b->isVisible() && b->isEnabled())
                b->setFocus();
        });
    }
}

int32_t TForm1::runSelectionDialog(int32_t syoriType)
{
    if (DBErrorAbort)
        return -1;
    if (fnRegisteredModuleIndex(kSelectionModule) < 0) {
        // The selection dialog is not part of this program yet: say so, and
        // answer as a cancelled dialog (the earlier data set stays).
        fnMessageDlg(QStringLiteral("データ選択画面が組み込まれていないため、別のデータを選択することはできません。\r"
                                    "前回使用したデータで処理します。"),
                     mtInformation, mbOK);
        return -1;
    }
    QStringList lines;
    switch (FDataExpInfo->KENSAKU_DATATYPE) {
    case 2:
    case 1:
        lines << QStringLiteral("SyoriType=%1").arg(syoriType) << QStringLiteral("JyokenSet=1")
              << QStringLiteral("DataType=%1").arg(FDataExpInfo->KENSAKU_DATATYPE == 2 ? 2 : -13)
              << QStringLiteral("CodeType=%1").arg(0)
              << QStringLiteral("DataVerMajor=%1").arg(FDataExpInfo->KENSAKU_VERSION_MAJOR);
        break;
    default:
        lines << QStringLiteral("SyoriType=%1").arg(syoriType) << QStringLiteral("JyokenSet=1")
              << QStringLiteral("DataVerMajor=%1").arg(FDataExpInfo->KENSAKU_VERSION_MAJOR);
        break;
    }
    if (!ModuleRunProc)
        return -1;
    return ModuleRunProc(kSelectionModule, 1, lines.join(u'\r'));
}

bool TForm1::confirmAgain(const QStringList& lines)
{
    // After a lost connection nothing is asked: the program is ending.
    if (DBErrorAbort)
        return false;
    // Through the one message function (the lines as "\r"-separated text),
    // so the answer is the user's, or a test's recorder's.
    return fnMessageDlg(lines.join(u'\r'), mtConfirmation, mbOKCancel) == mrOk;
}

void TForm1::disconnectData(bool dataListUpdate)
{
    if (DM && DM->IBDatabaseDAT.Connected())
        DM->fnAccDatDisConnected(SystemDef.IBPATHDAT, true, dataListUpdate, false);
    FDatConnected = false;
}

TProgressOptions TForm1::connectProgress() const
{
    TProgressOptions o;
    o.Caption = QStringLiteral("接続中");
    o.Text = QStringLiteral("会計データに接続中です…");
    o.AviFile = SystemDef.EXEPATH + QStringLiteral("/progress.avi");
    return o;
}

TForm1::TConnectStep TForm1::connectAndCheck()
{
    if (!DM->fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, true))
        return TConnectStep::ConnectFailed;
    if (!DM->fnGetAccInfo())
        return TConnectStep::InfoFailed;
    SystemDef.DataVersion = DM->fnGetDataBaseVer();
    if (!IsVersionAtLeast(SystemDef.DataVersion, FDataExpInfo->FMZPERMITVER))
        return TConnectStep::VersionTooOld;
    if (!DM->IsDataPassword(0))
        return TConnectStep::WrongPassword;
    if (!DM->fnGetExistsOpeDefSisetu())
        return TConnectStep::NoRight;
    if (!DM->IsAuthSitenZentai(SystemDef.OPCODE))
        return TConnectStep::NoBranchRight;
    return TConnectStep::Connected;
}

bool TForm1::SelectAndConnectData(int32_t syoriType, int32_t showSelect)
{
    if (SystemDef.IBPATHDAT.isEmpty())
        showSelect = 1;
    SystemDef.DataVersion.clear();
    SystemDef.DataUpFlg = false;
    bool connected = false;
    bool chosen = false;
    // Every failure asks the user; a loop that could not end without the
    // selection dialog is bounded by the dialog's absence (it answers -1).
    while (!connected) {
        if (AppKind == 0 && FDataSentakuFlg) {
            disconnectData(false);
            SendDataBack();
        }
        bool leave = false;
        for (;;) {
            int32_t res;
            if (showSelect == 1) {
                res = runSelectionDialog(syoriType);
            } else {
                showSelect = 1;
                res = 1;
            }
            if (fnEndRequested()) {
                // The program is ending: nothing is opened again.
                chosen = false;
                leave = true;
                break;
            }
            if (res == 1) {
                chosen = true;
            } else if (FDataSentakuFlg && !FZenkaiDataPath.isEmpty()) {
                chosen = true;
                SystemDef.IBPATHDAT = FZenkaiDataPath;
            } else {
                chosen = false;
                FZenkaiDataPath.clear();
                SystemDef.IBPATHDAT.clear();
            }
            if (SystemDef.IBPATHDAT.isEmpty()) {
                leave = true;
                break;
            }
            // The working folder of a shared data set never taken to this
            // computer holds no copy yet: the fetch below brings it (and a
            // folder that is no shared one fails at the connection after it).
            const bool noLocalCopy = AppType == nvatSA && AppKind == 0
                                     && !QFileInfo::exists(fnDataPathToLocal(fnDataPathJoin(SystemDef.IBPATHDAT, DataFileName)));
            const bool probed = !noLocalCopy && fnRunWithProgress(this, connectProgress(), [this] {
                FDatConnected = DM->fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, true);
                return FDatConnected && DM->fnGetAccInfo();
            });
            FDataCloudLine = probed ? AccInf.CLOUD_LINE : 0;
            if (!probed && !noLocalCopy) {
                if (confirmAgain({kConnectFailed, kAgain}))
                    continue;
                chosen = false;
                leave = true;
                break;
            }
            if (ReceiveData() >= 1)
                break;
            // The copy could not be fetched (or must not be used): back to
            // the data set used before, and the dialog opens again.
            chosen = false;
            SystemDef.IBPATHDAT = FZenkaiDataPath;
            // Without the selection dialog nothing else can be chosen.
            if (fnRegisteredModuleIndex(kSelectionModule) < 0) {
                leave = true;
                break;
            }
        }
        if (leave)
            break;
        if (fnEndRequested()) {
            chosen = false;
            break;
        }
        FDataSentakuFlg = true;
        // The connection and its checks run off the UI thread under "接続中";
        // the data password is asked for over that window. The questions
        // after a failure come once the window is gone.
        const TConnectStep step = fnRunWithProgress(this, connectProgress(), [this] { return connectAndCheck(); });
        TTermSignalWatch::Reclaim();
        FDatConnected = step != TConnectStep::ConnectFailed;
        if (step == TConnectStep::ConnectFailed) {
            connected = false;
            if (!confirmAgain({kConnectFailed, kAgain})) {
                chosen = false;
                break;
            }
            continue;
        }
        if (step == TConnectStep::InfoFailed) {
            connected = false;
            FZenkaiDataPath = SystemDef.IBPATHDAT;
            if (!confirmAgain({kConnectFailed, kAgain})) {
                chosen = false;
                break;
            }
            continue;
        }
        connected = true;
        QStringList refusal;
        switch (step) {
        case TConnectStep::VersionTooOld:
            refusal = {QStringLiteral("このプログラムで処理できるデータバージョンに達していません。"),
                       QStringLiteral("データバージョン:") + FDataExpInfo->FMZPERMITVER
                           + QStringLiteral("以降のデータを選択して下さい。"),
                       kAgain};
            break;
        case TConnectStep::WrongPassword:
            refusal = {fnDataPasswordRefusal(), kAgain};
            break;
        case TConnectStep::NoRight:
            refusal = {QStringLiteral("このデータを扱う権限がありません。"), kAgain};
            break;
        case TConnectStep::NoBranchRight:
            refusal = {QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）"), kAgain};
            break;
        default:
            break;
        }
        bool stop = false;
        if (!refusal.isEmpty()) {
            const bool again = confirmAgain(refusal);
            disconnectData(false);
            connected = false;
            if (!again) {
                chosen = false;
                stop = true;
            }
        }
        FZenkaiDataPath = SystemDef.IBPATHDAT;
        if (stop)
            break;
    }
    if (AppKind == 0 && !chosen && FDataSentakuFlg && !DBErrorAbort)
        SendDataBack();
    return chosen;
}

int32_t TForm1::SendDataBack()
{
    int32_t result = -901;
    if (FDatConnected)
        disconnectData(false);
    if (CloudShareStep(1, QString()) < 1)
        result = -921;
    else if (KyoyuDataSousin(SystemDef.KyoyuDataAutoCopy) < 1)
        result = -911;
    else
        result = 1;
    if (FDatConnected || (DM && DM->IBDatabaseDAT.Connected()))
        disconnectData(false);
    QThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return result;
}

int32_t TForm1::ReceiveData()
{
    int32_t result = -901;
    if (FDatConnected || (DM && DM->IBDatabaseDAT.Connected()))
        disconnectData(false);
    if (KyoyuDataJyusin(SystemDef.KyoyuDataAutoCopy) < 1)
        result = -912;
    else if (CloudShareStep(0, QString()) < 1)
        result = -922;
    else
        result = 1;
    if (FDatConnected || (DM && DM->IBDatabaseDAT.Connected()))
        disconnectData(false);
    QThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return result;
}

TDataSentakuListCtl& TForm1::dataSentakuList()
{
    if (!FDataSentakuList)
        FDataSentakuList = std::make_unique<TDataSentakuListCtl>();
    FDataSentakuList->FAppType = AppType;
    return *FDataSentakuList;
}

int32_t TForm1::KyoyuDataJyusin(int32_t AKyoyuAuto)
{
    // Only a stand-alone installation keeps local copies of shared data sets.
    if (AppKind != 0 || AppType != nvatSA || SystemDef.IBPATHDAT.isEmpty())
        return 1;
    TDataSentakuListCtl& list = dataSentakuList();
    QString sharePath;
    int32_t netDrive = 0;
    int32_t kyoyuLock = 0;
    if (!list.ConvLocalPathToSharePath(SystemDef.IBPATHDAT, sharePath, netDrive, kyoyuLock)) {
        fnMessageDlg(QStringLiteral("共有データパスの変換に失敗しました。データ選択画面を開きます。"), mtInformation, mbOK);
        return 0;
    }
    // A local data set, or a shared one this computer has taken already.
    if (netDrive != 1 || kyoyuLock != 0)
        return 1;
    if (AKyoyuAuto == 0) {
        // The local folder is no current copy: it is not used.
        fnMessageDlg(QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"), mtInformation, mbOK);
        return 0;
    }
    const QString folder = SystemDef.IBPATHDAT;
    int32_t result = 0;
    try {
        result = fnRunWithProgress(this, fnDataProgress(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…")),
                                   [&list, &folder] {
                                       TDataSentakuRec entry;
                                       list.GetLocalPathToDataListRec(folder, entry);
                                       return list.DataDownLoad(entry, 1);
                                   });
    } catch (const std::exception& e) {
        qCWarning(lcWizardForm) << "the shared copy could not be fetched:" << e.what();
        fnMessageDlg(fnUserErrorText(e), mtWarning, mbOK);
        return 0;
    }
    if (result == 0
        || (result == 1 && !QFileInfo::exists(fnDataPathToLocal(fnDataPathJoin(folder, DataFileName))))) {
        fnMessageDlg(QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。")
                         + u'\r' + QStringLiteral("共有データパス: ") + sharePath,
                     mtInformation, mbOK);
        return 0;
    }
    if (result == 1) {
        // The fetched copy must open and describe itself before it is used.
        bool readable = false;
        if (DM->fnAccDatConnected(SystemDef.SERVERNAME, folder, false)) {
            readable = DM->fnGetAccInfo();
            if (readable)
                FDataCloudLine = AccInf.CLOUD_LINE;
        }
        if (DM->IBDatabaseDAT.Connected())
            DM->fnAccDatDisConnected(folder, false, false, false);
        FDatConnected = false;
        if (!readable) {
            fnMessageDlg(QStringLiteral("このデータは破損している可能性があり、基本情報が取得できませんでした。"), mtInformation, mbOK);
            return 0;
        }
    }
    return result;
}

int32_t TForm1::KyoyuDataSousin(int32_t /*AKyoyuAuto*/)
{
    if (AppKind != 0 || AppType != nvatSA || SystemDef.IBPATHDAT.isEmpty())
        return 1;
    // A data set found damaged never replaces the share's copy.
    if (SystemDef.DataHasonFlg == 1)
        return 0;
    // The operator's setting decides, whatever the caller asked.
    if (SystemDef.KyoyuDataAutoCopy == 0)
        return 1;
    TDataSentakuListCtl& list = dataSentakuList();
    QString sharePath;
    int32_t netDrive = 0;
    int32_t kyoyuLock = 0;
    if (!list.ConvLocalPathToSharePath(SystemDef.IBPATHDAT, sharePath, netDrive, kyoyuLock)) {
        fnMessageDlg(QStringLiteral("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。"), mtInformation, mbOK);
        return 0;
    }
    if (netDrive != 1 || kyoyuLock != 1)
        return 1;
    const QString folder = SystemDef.IBPATHDAT;
    constexpr int32_t damaged = -100;
    int32_t result = 0;
    try {
        result = fnRunWithProgress(this, fnDataProgress(QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…")),
                                   [&list, &folder] {
                                       TDataSentakuRec entry;
                                       list.GetLocalPathToDataListRec(folder, entry);
                                       // Every database of the entry, its children's too, must be sound.
                                       QStringList databases{entry.Data.LocalPath.isEmpty() ? folder : entry.Data.LocalPath};
                                       for (const TDataListRec& child : entry.ChildData)
                                           databases << (child.LocalPath.isEmpty() ? fnDataListLocalPath(child) : child.LocalPath);
                                       for (const QString& db : databases)
                                           if (DM->ValidateFbDataBase(SystemDef.SERVERNAME, db, 1, 1) == 0)
                                               return damaged;
                                       return list.DataUpLoad(entry, 1);
                                   });
    } catch (const std::exception& e) {
        qCWarning(lcWizardForm) << "the shared copy could not be stored:" << e.what();
        fnMessageDlg(fnUserErrorText(e), mtWarning, mbOK);
        return 0;
    }
    if (result == damaged) {
        fnMessageDlg(QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。") + u'\r'
                         + QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"),
                     mtInformation, mbOK);
        return 0;
    }
    return result;
}

int32_t TForm1::CloudShareStep(int32_t direction, const QString& /*text*/)
{
    if (OemKind != 0 || AppType == nvatSBC)
        return 1;
    if ((direction == 0 || direction == 1) && AppKind == 0 && FDataCloudLine > 0) {
        // Before connecting, the cloud copy is fetched when it is newer; on
        // close the data set goes back into its area. Results 1 to 9 are failures.
        if (!FCloudForm) {
            FCloudForm = std::make_unique<TfmDataTusin>(this);
            FCloudForm->OnAgree = fnTusinAgreementBox;
        }
        TTusinEscapeGuard escape;
        // The authentication and step lists of the call show over the wizard.
        TTusinWaitBinder steps(*FCloudForm, this);
        const QString path = SystemDef.IBPATHDAT;
        const TProgressOptions progress{QStringLiteral("クラウドシェア"), QStringLiteral("クラウドシェア通信中"), QString()};
        const int32_t result = fnRunWithProgress(this, progress, [this, direction, &path] {
            return direction == 0 ? FCloudForm->Cloud_Jyusin(path, 1, 0) : FCloudForm->Cloud_Sousin(path, QString(), 1);
        });
        return result >= 1 && result <= 9 ? -1 : 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

bool TForm1::askLeave()
{
    return fnMessageDlg(QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r"),
                        mtInformation, mbYesNo)
           == mrYes;
}

void TForm1::btnCancelClick()
{
    if (askLeave())
        closeByCode(kEndCancelled);
}

void TForm1::closeByCode(int32_t endState)
{
    FEndState = endState;
    FClosingByCode = true;
    close();
    FClosingByCode = false;
}

void TForm1::WatchTermSignals(std::unique_ptr<TTermSignalWatch> watch)
{
    FSignals = watch ? std::move(watch) : std::make_unique<TTermSignalWatch>();
    // The start-up's own answer gives way to the window's close.
    QObject::disconnect(FSignals.get(), &TTermSignalWatch::requested, nullptr, nullptr);
    connect(FSignals.get(), &TTermSignalWatch::requested, this, [this] { CloseOnRequest(); });
}

void TForm1::CloseOnRequest()
{
    if (FClosed)
        return;
    // From now on no box waits for an answer and no new step starts.
    pcSetEndRequested();
    // A logout or a service stop waits a few seconds only: whatever holds
    // the close up, the program ends, its in-use marks given back.
    TTermSignalWatch::ArmEndDeadline(kEndDeadlineSeconds, kEndCancelled, [] { pcReleaseInUseMarks(); });
    if (FConnectionsClosed) {
        // The login failed or was cancelled: the program is already ending.
        pcApplicationTerminate();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (fnBackgroundWorkRunning() || fnEventPumpActive() || FActionDepth > 0 || modal) {
        // The step under way ends first (the database is not pulled from
        // under it, no window is closed under a loop that still uses it); a
        // dialog open now is answered with cancel once no such loop runs.
        if (!fnEventPumpActive()) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        }
        QTimer::singleShot(100, this, [this] { CloseOnRequest(); });
        return;
    }
    qCInfo(lcWizardForm) << "closing on an end request";
    close();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // The user closing the window (its title-bar button, Alt+F4) is asked
    // what ｷｬﾝｾﾙ asks; No keeps the wizard where it is. A close of the
    // program's own (a finished export, an end request, a lost connection,
    // a failed login) asks nothing.
    if (e->spontaneous() && !FClosingByCode && !FClosed && !FConnectionsClosed && !DBErrorAbort && !fnEndRequested()
        && !askLeave()) {
        e->ignore();
        return;
    }
    if (!FClosingByCode && !FClosed)
        FEndState = kEndCancelled;  // the title-bar button, Alt+F4, a close request
    if (DBErrorAbort)
        FEndState = kEndFailed;  // ended by a lost connection
    FClosed = true;
    CloseDataConnections();
    e->accept();
    pcApplicationTerminate();
}

void TForm1::CloseDataConnections()
{
    if (FConnectionsClosed || !DM)
        return;
    FConnectionsClosed = true;
    if (DBErrorAbort) {
        // The server is gone: nothing can be written back to it. The handles
        // are let go without a word (the lost connection has been reported).
        FDatConnected = false;
        FDefConnected = false;
        for (TIBDatabase* db : {&DM->IBDatabaseDAT, &DM->IBDatabaseDEF}) {
            try {
                db->Close();
            } catch (const std::exception& ex) {
                qCWarning(lcWizardForm) << "closing after the lost connection:" << ex.what();
            }
        }
        return;
    }
    if (FDatConnected && !SystemDef.IBPATHDAT.trimmed().isEmpty()) {
        const int32_t cloud = AppKind == 0 ? CloudShareStep(1, QStringLiteral("APP_CLOSE")) : 1;
        if (!DM->IBDatabaseDAT.Connected())
            DM->fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false);
        if (DM->IBDatabaseDAT.Connected())
            DM->fnAccDatDisConnected(QString(), true, true, false);
        FDatConnected = false;
        // The shared copy goes back to its share folder (it reports its own failures).
        if (AppKind == 0 && cloud == 1)
            KyoyuDataSousin(SystemDef.KyoyuDataAutoCopy);
    }
    if (FDefConnected) {
        try {
            if (!DM->IBDatabaseDEF.Connected())
                DM->fnAccDefConnected(SystemDef.SERVERNAME, true);
            DM->DeleteLogonInfo();
            DM->IBDatabaseDEF.Close();
        } catch (const std::exception& ex) {
            qCWarning(lcWizardForm) << "the login entry could not be removed:" << ex.what();
        }
        FDefConnected = false;
    }
}

TForm1::~TForm1()
{
    CloseDataConnections();
    // The export object writes the target program's INI file.
    FDataExpInfo.reset();
    pcClearWizardHooks();
    if (FDmCreated && DM) {
        delete DM;
        DM = nullptr;
    }
    // Whatever way the program ends, no data set stays marked in use by it.
    pcReleaseInUseMarks();
    // The parent is told last.
    if (FParentLink)
        FParentLink->PostEndState(FCmd.MessageID, FCmd.FunctionID, FEndState);
    TTermSignalWatch::DisarmEndDeadline();
    pcSetEndRequested(false);
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

std::unique_ptr<TTermSignalWatch> fnWatchStartUpEndSignals()
{
    // Whatever the UI thread waits for, an end request ends the program: a
    // little after the close's own deadline, or at once on a second request.
    // Set before the watch takes a request that may be waiting already.
    TTermSignalWatch::SetEndBackstop(kEndBackstopSeconds, kEndFailed, [] { pcReleaseInUseMarks(); });
    auto watch = std::make_unique<TTermSignalWatch>();
    QObject::connect(watch.get(), &TTermSignalWatch::requested, watch.get(), [](int signalNumber) {
        qCInfo(lcWizardForm) << "end request" << signalNumber << "during the start-up";
        pcSetEndRequested();
        TTermSignalWatch::ArmEndDeadline(kEndDeadlineSeconds, kEndFailed, [] { pcReleaseInUseMarks(); });
        // The box that waits now is answered; the start-up then ends.
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });
    return watch;
}

QString fnWizardUsage()
{
    return QStringLiteral(
        "使い方:\n"
        "  rendo-wizard                                    単独で起動します。\n"
        "  rendo-wizard \"ウィンドウ,メッセージ,機能,出力先\"   連動先のプログラムから起動します\n"
        "      （ウィンドウ: 通知先のウィンドウ番号、メッセージ: 通知のメッセージ番号、\n"
        "        機能: 機能番号、出力先: 連動ファイルのパス）。\n"
        "  rendo-wizard --help                             この説明を表示します。\n"
        "\n"
        "終了コード: 0 連動ファイルを作成した、1 取り消した・閉じた、2 失敗した・起動できなかった。\n");
}

int fnWizardMain(const QStringList& args, std::unique_ptr<TTermSignalWatch> watch)
{
    // Every window carries the program's title, the refusal below as well.
    QApplication::setApplicationDisplayName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
    if (!watch)
        watch = fnWatchStartUpEndSignals();
    TWizardInstance instance;
    const QString refusal = instance.Acquire();
    if (!refusal.isEmpty()) {
        fnMessageDlg(refusal, mtInformation, mbOK);
        return kEndFailed;
    }
    const TWizardCommandLine cmd = fnParseWizardCommandLine(args);
    int32_t endState = kEndFailed;
    {
        TForm1 form(cmd, QCoreApplication::applicationFilePath());
        form.WatchTermSignals(std::move(watch));
        // An end request during the creation: the wizard does not start.
        const bool ending = fnEndRequested();
        if (form.Created() && !ending && form.InitForm()) {
            QApplication::restoreOverrideCursor();
            // In the middle of the screen, so the login dialog opens over it.
            if (const QScreen* screen = form.screen()) {
                const QRect area = screen->availableGeometry();
                form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
            }
            form.show();
            QApplication::exec();
        }
        endState = form.Created() && ending ? kEndCancelled : form.EndState();
    }
    return endState;
}
