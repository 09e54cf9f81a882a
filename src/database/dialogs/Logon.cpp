/*
 * Logs an operator on: it settles stand-alone or server operation, loads the settings of that
 * connection into SystemDef, attaches the system database and has the password tested there. The
 * outcome is left in the globals SystemDef and AppType. The dialog ends with 1 for success and 2
 * for a cancel or a failure, and FFailed tells these two apart. OK and F12 take one of three
 * roads: operator logon, password only, or connection only. On each road the settings are read
 * first, then the connection is made, then the operator fields are filled, because each step uses
 * what the one before it left behind.
 */
#include "database/dialogs/Logon.h"
#include "platform/core/CrashPoint.h"
#include "ui/SDI.h"
#include "ui/xKeyOwner.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/ConnectDiagnosis.h"
#include "ui/xBackgroundWork.h"
#include "database/DataModule.h"
#include "database/dialogs/AppIniCreate.h"
#include "database/dialogs/z5UpPassword.h"
#include "platform/db/IBError.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogon, "nv.database.logon")

namespace {

const QString WrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
const QString IniFailure = QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。");

void error(const QString& text)
{
    fnMessageDlg(text, mtError, mbOK);
}

// The integer value of a digits field; 0 when it is none.
int64_t digitsValue(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // An empty field gives 0 as well, which OKBtnClick turns down as an operator code.
    return ok ? v : 0;
}

// The validator belongs to the edit, which deletes it as its parent. A digits field still accepts
// an empty text.
TxEdit* makeEdit(QWidget* parent, int maxLength, bool masked, bool digits)
{
    auto* e = new TxEdit(parent);
    e->setMaxLength(maxLength);
    e->setImeMode(imDisable);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    if (digits)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

} // namespace

QStringList fnLogonDiagnosisLines(const EIBError& AError, int32_t AProcType)
{
    return fnConnectErrorLines(AError, SystemDef.SERVERNAME, QStringLiteral("attaching the system database"), AProcType);
}

// Builds the controls for all modes and then hides those the current AppKind and AppType do not
// need. The settings dialog is created before that choice because the saved connection type is
// read through it.
TLogonBox::TLogonBox(QWidget* parent)
    : QDialog(parent)
{
    pcSetDialogFrame(this);
    pcWatchKeyPresses();
    setWindowTitle(QStringLiteral("ログイン"));
    setObjectName(QStringLiteral("LogonBox"));
    auto* top = new QVBoxLayout(this);
    auto* panel1 = new QWidget(this);
    panel1->setAutoFillBackground(true);
    panel1->setBackgroundRole(QPalette::Base);
    auto* p1 = new QVBoxLayout(panel1);
    Label1 = new QLabel(panel1);
    Label2 = new QLabel(panel1);
    Label3 = new QLabel(panel1);
    p1->addWidget(Label1);
    p1->addWidget(Label2);
    p1->addWidget(Label3);
    top->addWidget(panel1);

    GroupBox1 = new QGroupBox(this);
    auto* g1 = new QGridLayout(GroupBox1);
    Label4 = new QLabel(QStringLiteral("グループ:"), GroupBox1);
    txtGroupID = makeEdit(GroupBox1, 16, true, true);
    txtGroupID->setObjectName(QStringLiteral("txtGroupID"));
    Label5 = new QLabel(QStringLiteral("コード:"), GroupBox1);
    // Nine digits at most, so the largest code, 999999999, still fits the int32_t it is cast to in
    // OKBtnClick.
    txtOpCode = makeEdit(GroupBox1, 9, false, true);
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    Label6 = new QLabel(QStringLiteral("パスワード:"), GroupBox1);
    txtPassword = makeEdit(GroupBox1, 16, true, false);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    // The loop at the end installs the same filter again. Qt keeps one entry per filter object, so
    // the keys are not seen twice.
    txtPassword->installEventFilter(this);
    g1->addWidget(Label4, 0, 0);
    g1->addWidget(txtGroupID, 0, 1);
    g1->addWidget(Label5, 1, 0);
    g1->addWidget(txtOpCode, 1, 1);
    g1->addWidget(Label6, 2, 0);
    g1->addWidget(txtPassword, 2, 1);
    top->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(this);
    auto* g2 = new QHBoxLayout(GroupBox2);
    btnSA = new TxRadioButton(GroupBox2);
    btnSA->setText(QStringLiteral("スタンドアロン"));
    btnSA->setObjectName(QStringLiteral("btnSA"));
    btnCS = new TxRadioButton(GroupBox2);
    btnCS->setText(QStringLiteral("クライアント(C/S)"));
    btnCS->setObjectName(QStringLiteral("btnCS"));
    btnServerSettei = new TxPlButton(GroupBox2);
    btnServerSettei->CaptionA().setCaption(QStringLiteral("サーバー設定"));
    btnServerSettei->setModalResult(0);
    btnServerSettei->setMinimumWidth(fnScaleDPI(96, logicalDpiX(), 96));
    g2->addWidget(btnSA);
    g2->addWidget(btnCS);
    g2->addStretch();
    g2->addWidget(btnServerSettei);
    top->addWidget(GroupBox2);

    auto* buttons = new QHBoxLayout;
    btnUpPassword = new TxPlButton(this);
    btnUpPassword->CaptionA().setCaption(QStringLiteral("パスワードを変更 "));
    btnUpPassword->setModalResult(0);
    btnUpPassword->setMinimumWidth(fnScaleDPI(120, logicalDpiX(), 96));
    btnUpPassword->hide();
    OKBtn = new TxPlButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->CaptionA().setCaption(QStringLiteral("OK"));
    // Result 0 leaves the closing to the three logon methods; after a wrong password the dialog
    // stays open for another try.
    OKBtn->setModalResult(0);
    CancelBtn = new TxPlButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->CaptionA().setCaption(QStringLiteral("キャンセル"));
    CancelBtn->setCancel(true);
    CancelBtn->setModalResult(2);
    buttons->addWidget(btnUpPassword);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    connect(OKBtn, &TxPlButton::clicked, this, [this] { runOK(); });
    connect(btnSA, &QRadioButton::clicked, this, [this] { btnSAClick(); });
    connect(btnCS, &QRadioButton::clicked, this, [this] { btnSAClick(); });
    connect(btnServerSettei, &TxPlButton::clicked, this, [this] { btnServerSetteiClick(); });
    connect(btnUpPassword, &TxPlButton::clicked, this, [this] { btnUpPasswordClick(); });

    // The box has this dialog as its Qt parent and a unique_ptr as its owner. The member is
    // destroyed before the QObject base deletes its children, so the box is deleted just once.
    FAppIniCreateBox = std::make_unique<TAppIniCreateBox>(this);
    const QString label1 = QStringLiteral("%1 を利用するには").arg(SystemDef.AppName);
    if (AppKind == 0) {
        // Taken now and kept, because GetDataBaseInfoIniFile sets SystemDef.GROUP to false when it
        // loads a connection.
        FGroup = AppType == nvatSBC && SystemDef.GROUP;
        Label1->setText(label1);
        if (FGroup) {
            Label2->setText(QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。"));
        } else {
            Label2->setText(QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
            Label4->hide();
            txtGroupID->hide();
        }
        if (FAppIniCreateBox->GetConStateIniFile() == 0)
            btnSA->setChecked(true);
        else
            btnCS->setChecked(true);
        // There is no choice to offer in these two cases. For nvatSBC the checked button has no
        // effect, since GetConType and btnSAClick test AppType first.
        if (AppType == nvatSBC || OemKind == 2) {
            GroupBox2->hide();
            btnSA->setChecked(true);
        }
        // The saved choice is the mode from the start, not only after a click.
        btnSAClick();
    } else {
        // These kinds have no operator code to type; the password is tested against a fixed login
        // code, 2 for kind 3 and 1 for the others.
        FSystemLoginCode = AppKind == 3 ? 2 : 1;
        setWindowTitle(QStringLiteral("パスワードの確認"));
        Label1->setText(label1);
        Label2->setText(QStringLiteral("パスワードを入力して下さい。"));
        for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(txtGroupID), static_cast<QWidget*>(Label5),
                           static_cast<QWidget*>(txtOpCode), static_cast<QWidget*>(GroupBox2)})
            w->hide();
        btnUpPassword->setVisible(AppKind == 2 || AppKind == 3);
        btnSA->setChecked(true);
        // Loaded already here because showEvent checks the data folder, and may read the stored
        // password, before the user can press anything.
        FAppIniCreateBox->GetDataBaseInfo(0);
    }
    setTabOrder(txtGroupID, txtOpCode);
    setTabOrder(txtOpCode, txtPassword);
    setTabOrder(txtPassword, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    resize(fnScaleDPI(400, logicalDpiX(), 96), sizeHint().height());
    // The form sees the keys before its controls (F12 on release).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    FInitFlg = true;
}

// Defined in this file because a unique_ptr needs the complete type of its dialog where it is
// destroyed.
TLogonBox::~TLogonBox() = default;

// Type 2 only makes a connection, so the code and password fields are hidden. The connection
// choice is shown even where the constructor hid it. Setting the value already held changes
// nothing, so the constructor's layout then stays.
void TLogonBox::SetProcType(int32_t value)
{
    if (value == FProcType)
        return;
    FProcType = value;
    GroupBox1->setVisible(value != 2);
    GroupBox2->setVisible(true);
    adjustSize();
}

// Locks the choice to stand-alone for 0 and to the server for other values.
void TLogonBox::FixAppType(int32_t AAppType)
{
    btnSA->setEnabled(AAppType == 0);
    btnCS->setEnabled(AAppType != 0);
    btnServerSettei->setEnabled(AAppType != 0);
    (AAppType != 0 ? btnCS : btnSA)->setChecked(true);
    // setChecked does not emit clicked, so AppType would keep its old value without this call.
    btnSAClick();
}

// The buttons count only for the stand-alone and client types. nvatSBC gives 2, and types above it
// give 0, whatever is checked.
int32_t TLogonBox::GetConType() const
{
    if (AppType == nvatSBC)
        return 2;
    if (AppType > nvatSBC)
        return 0;
    return btnCS->isChecked() ? 1 : 0;
}

void TLogonBox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The preparation below runs at the first showing only; without the flag a later one could ask
    // for a new password again.
    if (FShown)
        return;
    FShown = true;
    if (AppKind == 2 || AppKind == 3) {
        // Without a data folder there is nothing to connect to, so cancel is left as the only way
        // on.
        if (SystemDef.IBPATHDEF.isEmpty()) {
            error(QStringLiteral("設定ファイルからデータベース情報の取得に失敗しました。"));
            OKBtn->setEnabled(false);
            btnUpPassword->setEnabled(false);
            CancelBtn->setFocus();
            return;
        }
        // False when no password is stored yet or when it could not be read. OK then stays locked
        // until btnUpPasswordClick has stored one.
        FPasswordEntry = GetEntryPassword(FSystemLoginCode, FNowPassword);
        OKBtn->setEnabled(FPasswordEntry);
        if (!FPasswordEntry)
            QMetaObject::invokeMethod(this, [this] { btnUpPasswordClick(); }, Qt::QueuedConnection);
    }
    btnServerSettei->setEnabled(btnCS->isChecked());
    if (FProcType == 2)
        OKBtn->setFocus();
    else if (AppKind != 0)
        txtPassword->setFocus();
    else if (FGroup)
        txtGroupID->setFocus();
    else
        txtOpCode->setFocus();
}

// The connection-only type is tested first, so it takes precedence over AppKind.
void TLogonBox::runOK()
{
    if (FProcType == 2)
        ConnectOKBtnClick();
    else if (AppKind == 0)
        OKBtnClick();
    else
        PasswordOKBtnClick();
}

// Tests the values in SystemDef, so the settings must have been loaded before. A stand-alone
// installation needs no server and passes. The hint names the place where the user of each type
// can correct the settings.
bool TLogonBox::checkServerSettings()
{
    if (AppType != nvatCS && AppType != nvatSBC)
        return true;
    const QString hint = AppType == nvatCS ? QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。")
                                           : QStringLiteral("[データサーバーの設定]を起動し正しい情報を入力して下さい。");
    if (SystemDef.SERVERNAME.isEmpty()) {
        error(QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r") + hint);
        return false;
    }
    if (SystemDef.IBPATHDEF.isEmpty()) {
        error(QStringLiteral("データサーバー上のデータパスが設定されていません。\r") + hint);
        return false;
    }
    return true;
}

// Attaches the system database behind a progress window. Faults and exceptions are reported here,
// so the callers simply return on false and the user can try again. A cancel also gives false, but
// without a message.
bool TLogonBox::ConnectSystemDataBase()
{
    try {
        // Drops an attachment left from an earlier try, which may belong to other settings.
        DM->IBDatabaseDEF.Close();
        // Off the UI thread: the dialog stays drawn while a server is slow to
        // answer (the attachment gives up after a few seconds).
        TProgressOptions o;
        o.Caption = QStringLiteral("接続中");
        o.Text = QStringLiteral("データサーバーに接続中です…");
        // Through a server, its port is asked first: the wait for it can be
        // cancelled, and a refusal is told apart from silence.
        const bool server = fnThroughServer(AppType, SystemDef.SERVERNAME);
        o.CancelButton = server;
        // Starts as accepted, so a connection that does not go through a server skips the probe
        // and goes straight to the attachment.
        TDM::TPortAnswer answer = TDM::TPortAnswer::Accepted;
        bool cancelled = false;
        // Two flags are needed: pressed records the click on the button itself, while cancelled is
        // set by the attach routine when it notices the cancel. Either one is enough to give up
        // below.
        bool pressed = false;
        o.CancelPressed = &pressed;
        const auto attach = [server, &answer, &cancelled] {
            if (server)
                answer = DM->ProbeServerPort([] { return fnProgressCancelled(); });
            if (answer != TDM::TPortAnswer::Accepted)
                return false;
            // The attachment itself cannot be interrupted: [キャンセル] pressed
            // while it waits is honoured when it ends, whatever its outcome, and
            // the operator is back at the logon without a failure box.
            try {
                // Asked before attaching as well, so a cancel given during the port probe does not
                // start a wait that cannot be interrupted.
                const bool attached = !fnProgressCancelled() && DM->fnAccDefConnected(SystemDef.SERVERNAME, false);
                if (fnProgressCancelled()) {
                    cancelled = true;
                    DM->IBDatabaseDEF.Close();
                    return false;
                }
                return attached;
            } catch (const std::exception&) {
                // A genuine failure goes on to the handlers at the end; only one that follows a
                // cancel is swallowed.
                if (!fnProgressCancelled())
                    throw;
                cancelled = true;
                return false;
            }
        };
        // A cancel pressed is a cancel, whatever ended the wait first: an
        // attachment that failed, or succeeded, at the moment of the click.
        bool connected = false;
        try {
            connected = fnRunWithProgress(this, o, attach);
        } catch (const std::exception& e) {
            if (!pressed)
                throw;
            qCInfo(lcLogon) << "the connect wait was cancelled as it ended with:" << e.what();
        }
        if (cancelled || pressed) {
            DM->IBDatabaseDEF.Close();
            return false;
        }
        // The attach routine returned false without an exception here, so the fault is put into
        // words from the port's answer. A cancelled probe is no fault and is left out.
        if (answer != TDM::TPortAnswer::Accepted && answer != TDM::TPortAnswer::Cancelled)
            fnMessageDlg(fnConnectFaultLines(TDM::PortAnswerFault(answer), SystemDef.SERVERNAME).join(QLatin1Char('\r')),
                         mtInformation, mbOK);
        return connected;
    } catch (const EIBError& e) {
        // EIBError is also a std::exception, so its handler has to come first; otherwise the
        // general one would catch it and the diagnosis would be lost.
        fnMessageDlg(fnLogonDiagnosisLines(e, FProcType).join(QLatin1Char('\r')), mtInformation, mbOK);
    } catch (const std::exception& e) {
        fnMessageDlg(QStringList{QStringLiteral("財務システムデータベースの接続処理に失敗しました。"),
                                 QStringLiteral("[例外内容]"), fnUserErrorText(e)}
                         .join(QLatin1Char('\r')),
                     mtInformation, mbOK);
    }
    return false;
}

// The outputs are cleared first, so after a failed reading the caller gets an empty name and 0
// instead of leftovers. Only a lost connection is passed on.
void TLogonBox::GetOperatorInfo(int32_t ALoginCode, QString& AOpName, int32_t& AJimusho)
{
    AOpName.clear();
    AJimusho = 0;
    try {
        DM->fnReadOperatorInfo(SystemDef.GROUPID, ALoginCode, AOpName, AJimusho);
    } catch (const EIBError& e) {
        // A lost connection ends the logon in its own words.
        if (e.ConnectionLost())
            throw;
    } catch (const std::exception&) {
        // The name and office switch are a courtesy; the login stands without them.
    }
}

void TLogonBox::GetOperatorRights(int32_t ALoginCode)
{
    // Switched off before the reading so that the rights of an earlier operator cannot carry over
    // to this one.
    SystemDef.OPMyNumberAdm = false;
    SystemDef.OPSyouninsya = false;
    try {
        // Read into locals and copied afterwards, so a reading that throws halfway does not grant
        // one of the two rights.
        bool myNumberAdm = false;
        bool shonin = false;
        DM->fnReadOperatorRights(SystemDef.GROUPID, ALoginCode, myNumberAdm, shonin);
        SystemDef.OPMyNumberAdm = myNumberAdm;
        SystemDef.OPSyouninsya = shonin;
    } catch (const EIBError& e) {
        if (e.ConnectionLost())
            throw;
    } catch (const std::exception&) {
        // Without the reading both rights stay off.
    }
}

// Completes a logon that has succeeded. It must run after OPLevel and OPAccount have been set,
// because it overrides both when OemKind is 2.
void TLogonBox::finishConnection(int32_t AConType)
{
    SystemDef.SERVER_TEMP.clear();
    // The temporary folder shares the root of the data folder: with a data folder "\office\data",
    // a stored "/srv/office/data" gives the root "/srv", and ServerTempDir is joined to that.
    if (AppType == nvatCS || AppType == nvatSBC)
        SystemDef.SERVER_TEMP = fnServerFolder(fnServerRootOf(SystemDef.IBPATHDEF, ServerDirName), AppInfo.ServerTempDir);
    if (OemKind == 2) {
        SystemDef.OPLevel = 0;
        SystemDef.OPAccount = false;
    }
    // Stored only now, so a failed try does not change the connection type offered at the next
    // start.
    FAppIniCreateBox->SetConStateIniFile(AConType);
}

// The operator road. Input that can be judged without the database is checked before connecting,
// so a missing code does not cost a wait for the server. Wrong input leaves the dialog open, while
// an exception after the connection closes it as failed.
void TLogonBox::OKBtnClick()
{
    const int32_t t = GetConType();
    if (FAppIniCreateBox->GetDataBaseInfoIniFile(t) == 0) {
        error(IniFailure);
        return;
    }
    if (FGroup) {
        const int64_t g = digitsValue(txtGroupID->text());
        // The field takes 16 digits, more than an int32_t holds, so the value is limited before
        // the cast: 99999 stays and 100000 becomes 0.
        SystemDef.GROUPID = g > 99999 ? 0 : static_cast<int32_t>(g);
    }
    const int64_t code = digitsValue(txtOpCode->text());
    // Codes 0 to 9 are refused, and with them an empty field. The message is the same as for a
    // wrong password, so it does not tell which of the two was wrong.
    if (code < 10) {
        error(WrongCode);
        txtOpCode->setFocus();
        return;
    }
    if (!checkServerSettings())
        return;
    if (!ConnectSystemDataBase())
        return;
    // Copied after connecting, so putting it back undoes the operator fields but keeps the
    // connection settings just loaded.
    const TSystemDef before = SystemDef;
    try {
        // Stays 0 until the test has passed, so the early returns below leave no operator logged
        // on.
        SystemDef.OPCODE = 0;
        const TDM::TLogonTest test =
            DM->fnLogonUserTest(SystemDef.GROUPID, static_cast<int32_t>(code), 2, txtPassword->text());
        const int32_t num = test.Num;
        const int32_t loginCode = test.LoginCode;
        const int32_t jobLevel = test.JobLevel;
        if (num == -3) {
            error(QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));
            return;
        }
        if (num == -1) {
            error(WrongCode);
            txtOpCode->setFocus();
            return;
        }
        // Only 0 and 1 continue to the logon; another result leaves the dialog open.
        if (num != 0 && num != 1)
            return;
        platform::crashPoint("logon.tested");
        // SystemDef is changed step by step from here on. If a later step throws, the handler
        // restores the copy taken above.
        SystemDef.OPCODE = fnMakeOpCode(SystemDef.GROUPID, loginCode);
        QString name;
        int32_t jimusho = 0;
        GetOperatorInfo(loginCode, name, jimusho);
        SystemDef.OPNAME = name;
        SystemDef.OPLevel = jobLevel;
        SystemDef.OPAccount = jimusho == 1;
        SystemDef.OPCODE2 = loginCode;
        GetOperatorRights(loginCode);
        // Last before closing: it may lower the level set above, and it writes the chosen
        // connection type to the INI file.
        finishConnection(t);
        done(1);
    } catch (const std::exception& e) {
        const QString msg = QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SystemDef.AppName);
        // No operator is left half logged on in the settings record.
        SystemDef = before;
        // The copy may still hold the code of an earlier logon, so it is cleared separately.
        SystemDef.OPCODE = 0;
        if (const auto* ib = dynamic_cast<const EIBError*>(&e)) {
            pcErrFbAccess(*ib, QStringLiteral("TLogonBox.OKBtnClick"), msg, true);
        } else {
            pcMessageDlgError(msg, e);
        }
        FFailed = true;  // the login failed: not a cancel
        done(2);
    }
}

// The password-only road for an AppKind other than 0. The password is tested under
// FSystemLoginCode, but the session is recorded under PasswordOnlyLoginCode.
void TLogonBox::PasswordOKBtnClick()
{
    // The field is hidden in this mode; the login below takes the code from FSystemLoginCode and
    // not from this text.
    txtOpCode->setText(QString::number(FSystemLoginCode));
    if (FAppIniCreateBox->GetDataBaseInfo(0) == 0) {
        error(IniFailure);
        return;
    }
    if (!ConnectSystemDataBase())
        return;
    try {
        SystemDef.OPCODE = 0;
        const TDM::TLogonTest test =
            DM->fnLogonUserTest(SystemDef.GROUPID, FSystemLoginCode, SystemDef.AppVerMajor, txtPassword->text());
        const int32_t num = test.Num;
        const int32_t loginCode = test.LoginCode;
        const int32_t jobLevel = test.JobLevel;
        if (num == -3) {
            error(QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));
            return;
        }
        if (num == -1) {
            error(QStringLiteral("パスワードが違います。\r正しいパスワードを入力して下さい。"));
            txtPassword->setFocus();
            return;
        }
        if (num != 0 && num != 1)
            return;
        SystemDef.OPCODE = fnMakeOpCode(SystemDef.GROUPID, PasswordOnlyLoginCode);
        QString name;
        int32_t jimusho = 0;
        GetOperatorInfo(loginCode, name, jimusho);
        // For kind 2 the switch follows FAO_User and the value just read is dropped. It has to
        // happen before OPAccount is derived from it.
        if (AppKind == 2)
            jimusho = FAO_User ? 1 : 0;
        SystemDef.OPLevel = jobLevel;
        SystemDef.OPAccount = jimusho == 1;
        SystemDef.OPCODE2 = PasswordOnlyLoginCode;
        SystemDef.OPMyNumberAdm = true;
        SystemDef.OPSyouninsya = false;
        // Kinds 1 and 2 have a fixed name. Kind 3 gets its own just below, where the right
        // switched on above is also taken back.
        SystemDef.OPNAME = AppKind == 1 ? QStringLiteral("電子帳簿") : AppKind == 2 ? QStringLiteral("経営Corvik") : name;
        if (AppKind == 3) {
            SystemDef.OPNAME = QStringLiteral("現金出納帳");
            SystemDef.OPMyNumberAdm = false;
        }
        done(1);
    } catch (const std::exception& e) {
        SystemDef.OPCODE = 0;
        const QString msg = QStringLiteral("パスワードの確認処理に失敗しました。\r%1を終了します。").arg(SystemDef.AppName);
        if (const auto* ib = dynamic_cast<const EIBError*>(&e))
            pcErrFbAccess(*ib, QStringLiteral("TLogonBox.OKBtnClick"), msg, true);
        else
            pcMessageDlgError(msg, e);
        FFailed = true;  // the login failed: not a cancel
        done(2);
    }
}

// Connects without asking for a code or password and takes the group administrator's operator
// code. The level is fixed at 9 and both special rights are off.
void TLogonBox::ConnectOKBtnClick()
{
    const int32_t t = GetConType();
    if (FAppIniCreateBox->GetDataBaseInfoIniFile(t) == 0) {
        error(IniFailure);
        return;
    }
    if (!checkServerSettings())
        return;
    if (!ConnectSystemDataBase())
        return;
    try {
        SystemDef.OPCODE = fnGroupAdminOpCode(SystemDef.GROUPID);
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SystemDef.AppName), e);
        FFailed = true;  // the login failed: not a cancel
        done(2);
        return;
    }
    QString name;
    int32_t jimusho = 0;
    GetOperatorInfo(PasswordOnlyLoginCode, name, jimusho);
    SystemDef.OPNAME = name;
    SystemDef.OPLevel = 9;
    SystemDef.OPAccount = jimusho == 1;
    SystemDef.OPCODE2 = PasswordOnlyLoginCode;
    SystemDef.OPMyNumberAdm = false;
    SystemDef.OPSyouninsya = false;
    // Follows the level set above, so with OemKind 2 the 9 becomes 0.
    finishConnection(t);
    done(1);
}

// Opens the system database just for this reading and closes it again; the logon makes its own
// connection later. False stands for a missing code, a failed connection or reading, and also for
// an empty password, so the caller asks for a new one in each case. Kinds without a stored entry
// password return true and leave APassword alone.
bool TLogonBox::GetEntryPassword(int32_t ACode, QString& APassword)
{
    if (AppKind != 2 && AppKind != 3)
        return true;
    if (ACode == 0)
        return false;
    DM->IBDatabaseDEF.Close();
    if (!DM->fnAccDefConnected(SystemDef.SERVERNAME, true)) {
        error(QStringLiteral("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。"));
        return false;
    }
    try {
        APassword = DM->fnReadOperatorPassword(SystemDef.GROUPID, ACode);
        DM->IBDatabaseDEF.Close();
        return !APassword.isEmpty();
    } catch (const std::exception& e) {
        if (const auto* ib = dynamic_cast<const EIBError*>(&e))
            pcErrFbAccess(*ib, QStringLiteral("TLogonBox.GetEntryPassword"), QStringLiteral("パスワードの確認処理に失敗しました。"), true);
        error(QStringLiteral("パスワードの確認処理に失敗しました。"));
    }
    return false;
}

// True means the caller may go on. For kind 1 that holds without writing, as nothing is stored for
// it here.
bool TLogonBox::UpdatePassword(int32_t ACode, const QString& APassword)
{
    if (AppKind == 1)
        return true;
    if (ACode == 0)
        return false;
    // Only kind 0 lets the user switch the connection in this dialog, so its settings are read
    // again for the type now chosen. The other kinds use those loaded in the constructor.
    if (AppKind == 0 && FAppIniCreateBox->GetDataBaseInfoIniFile(GetConType()) == 0) {
        error(IniFailure);
        return false;
    }
    DM->IBDatabaseDEF.Close();
    if (!DM->fnAccDefConnected(SystemDef.SERVERNAME, true)) {
        error(QStringLiteral("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。"));
        return false;
    }
    try {
        DM->pcWriteOperatorPassword(SystemDef.GROUPID, ACode, APassword);
        DM->IBDatabaseDEF.Close();
        return true;
    } catch (const std::exception& e) {
        if (const auto* ib = dynamic_cast<const EIBError*>(&e))
            pcErrFbAccess(*ib, QStringLiteral("TLogonBox.UpdatePassword"), QStringLiteral("パスワードの更新処理に失敗しました。"), true);
        error(QStringLiteral("パスワードの更新処理に失敗しました。"));
    }
    return false;
}

void TLogonBox::btnUpPasswordClick()
{
    if (!FUpPasswordBox)
        FUpPasswordBox = std::make_unique<TUpPasswordBox>(this);
    // The box is created once and used again, so the current password is handed over before each
    // showing.
    FUpPasswordBox->SetNowPassword(FNowPassword);
    if (FUpPasswordBox->exec() != 1)
        return;
    FPasswordEntry = UpdatePassword(FSystemLoginCode, FUpPasswordBox->NewPassword());
    if (FPasswordEntry) {
        // Kept in step with the database, so the next change starts from the password just stored.
        // OK is unlocked only after the write has succeeded.
        FNowPassword = FUpPasswordBox->NewPassword();
        OKBtn->setEnabled(true);
    }
}

// Serves both radio buttons and carries the choice into the global AppType, which the settings
// dialog and checkServerSettings go by. Type nvatSBC is fixed and must not be overwritten by a
// button.
void TLogonBox::btnSAClick()
{
    if (AppType == nvatSBC)
        return;
    AppType = btnCS->isChecked() ? nvatCS : nvatSA;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick()
{
    if (FAppIniCreateBox->InitFlg()) {
        // Must come before exec, because the box loads the section of this type when it is shown.
        // Its result needs no check: OK reads the settings from the file again.
        FAppIniCreateBox->SetConType(GetConType());
        FAppIniCreateBox->exec();
    }
}

// Gives closing the window the same result 2 as the cancel button, in place of QDialog's 0.
void TLogonBox::reject()
{
    done(2);
}

// The settings dialog already exists when the constructor installs the filter on all descendants,
// so its widgets report here too. Without the window test below, F12 in that dialog would start
// the logon.
bool TLogonBox::eventFilter(QObject* watched, QEvent* e)
{
    // The dialogs the logon opens (connection settings, password change) are
    // its children: their keys are their own.
    if (const auto* w = qobject_cast<QWidget*>(watched); w && w->window() != this)
        return QDialog::eventFilter(watched, e);
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F12) {
        keyReleaseEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    // Enter in the password field moves on to OK.
    if (watched == txtPassword && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Returning true consumes the key press, so the dialog does not act on the same Enter
            // as well.
            OKBtn->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TLogonBox::keyReleaseEvent(QKeyEvent* e)
{
    // The release of a key pressed in another window (a message box closed
    // by it) is not this dialog's.
    if (!fnKeyReleaseIsOwn(this, e)) {
        QDialog::keyReleaseEvent(e);
        return;
    }
    if (e->key() == Qt::Key_F12) {
        e->accept();
        // showEvent disables OK when the data folder or the entry password is missing, and F12
        // must not get round that.
        if (OKBtn->isEnabled())
            runOK();
        return;
    }
    QDialog::keyReleaseEvent(e);
}
