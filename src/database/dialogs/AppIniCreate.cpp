/*
 * Moves the data server's connection settings between the global SystemDef record, an INI file and
 * a dialog. Reading goes from a file section to SystemDef and on to the edits. OK goes the other
 * way: the edits are checked, copied to SystemDef and written out by MakeLocalIniFile. The
 * caller's connection type picks the section that is read, while AppType picks the one that OK
 * writes. The path helpers split a stored folder into the root the user types and the fixed part
 * below it, and join them again. SystemDef.APPINI has to be set before the file is touched.
 */
#include "database/dialogs/AppIniCreate.h"
#include "ui/SDI.h"
#include "ui/xKeyOwner.h"

#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Codec.h"
#include "ui/xComputerChooser.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>


namespace {

const QString SecApplication = QStringLiteral("APPLICATION");

// A type other than 1 or 2 falls to LOCAL instead of failing. MakeLocalIniFile passes AppType here
// and the readers pass a connection type, so both have to use the same numbering.
QString sectionOf(int32_t conType)
{
    return conType == 1 ? QStringLiteral("SERVER") : conType == 2 ? QStringLiteral("SBC") : QStringLiteral("LOCAL");
}

// The reader compares with exactly "YES", so another spelling in the file counts as false.
QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// The file holds the database password: only its owner may read it.
platform::IniFile openIni()
{
    // Readers and writers both open the file through here, so they cannot disagree on its name or
    // encoding.
    platform::IniFile ini(SystemDef.APPINI, platform::TextEncoding::Utf16LE);
    ini.SetOwnerOnly(true);
    return ini;
}

// User and password come from SystemDef and not from the arguments, so they must be set there
// before the call. Even a section written with a blank host and folder receives them.
void writeConnection(platform::IniFile& ini, const QString& section, const QString& host, bool goGlobal, bool group,
                     const QString& sysDir)
{
    ini.WriteString(section, QStringLiteral("HOSTNAME"), host);
    ini.WriteString(section, QStringLiteral("GOGLOBAL"), yesNo(goGlobal));
    ini.WriteString(section, QStringLiteral("GROUP"), yesNo(group));
    ini.WriteString(section, QStringLiteral("SYSDIR"), sysDir);
    ini.WriteString(section, QStringLiteral("USER"), SystemDef.IBUSER);
    ini.WriteString(section, QStringLiteral("PASSWORD"), SystemDef.PASWORD);
}

// "c:" of "c:\folder"; empty for a path without a drive.
QString driveOf(const QString& path)
{
    // The length is tested first because path[1] must exist. "D:\office" gives "D:", while "/srv"
    // gives an empty string.
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() ? path.left(2) : QString();
}

// Exactly two characters are required, so "D:" is a drive root and "D:\" is not.
bool isDrive(const QString& root)
{
    return root.size() == 2 && !driveOf(root).isEmpty();
}

} // namespace

QString fnServerFolder(const QString& root, const QString& dir)
{
    // The folder is appended unchanged, so it must bring its own leading backslash: "D:" and
    // "\office\data" give "D:\office\data".
    if (isDrive(root))
        return root + dir;
    QString base = root;
    // Trailing slashes are cut so that the join does not double them: "/srv//" becomes "/srv". The
    // size test leaves a lone "/" standing.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString tail = dir;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    // Root "/" adds nothing to the tail, which already starts with a slash; joining them would
    // give "//office/data".
    return base == QLatin1String("/") ? tail : base + tail;
}

// Compares slash forms of both arguments, so a path stored with backslashes is recognised too. The
// root itself is cut from the original text and keeps its own style.
QString fnServerRootOf(const QString& path, const QString& dir)
{
    QString tail = dir;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    QString unix = path;
    unix.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Replacing one character by one keeps the lengths equal, so the size of the tail also fits
    // the original path: "/srv/office/data" less the 12 characters of "/office/data" leaves
    // "/srv".
    if (unix.endsWith(tail) && unix.size() > tail.size()) {
        const QString root = path.left(path.size() - tail.size());
        // What remains must be a root the dialog can accept. "C:\x\office\data" leaves "C:\x",
        // which is neither a drive nor an absolute folder, so the result falls back to "C:" below.
        if (isDrive(root) || root.startsWith(QLatin1Char('/')))
            return root;
    }
    // The path is the data folder itself. "/" is the root from which fnServerFolder builds the
    // same path again.
    if (unix == tail)
        return QStringLiteral("/");
    return driveOf(path);
}

// "/" and "D:" pass; an empty text, "srv", "D:\" and "/srv\x" do not.
bool fnIsServerRoot(const QString& root)
{
    return isDrive(root) || (root.startsWith(QLatin1Char('/')) && !root.contains(QLatin1Char('\\')));
}

// The edits are first filled from SystemDef as it stands, and showEvent loads them again from the
// file on each showing. The event filter goes on last because findChildren sees only widgets that
// exist by then. FInitFlg turns true at the very end, and the logon dialog asks for it before it
// shows this one.
TAppIniCreateBox::TAppIniCreateBox(QWidget* parent)
    : QDialog(parent)
{
    pcSetDialogFrame(this);
    pcWatchKeyPresses();
    setWindowTitle(QStringLiteral("データサーバーの設定"));
    setObjectName(QStringLiteral("AppIniCreateBox"));
    auto* top = new QVBoxLayout(this);
    auto* pnlTop = new QWidget(this);
    auto* pnlTopLayout = new QVBoxLayout(pnlTop);
    Label1 = new QLabel(QStringLiteral("データサーバーを利用するための設定を行います。"), pnlTop);
    Label2 = new QLabel(QStringLiteral("データサーバーの情報を入力して下さい。"), pnlTop);
    pnlTopLayout->addWidget(Label1);
    pnlTopLayout->addWidget(Label2);
    pnlTop->setAutoFillBackground(true);
    pnlTop->setBackgroundRole(QPalette::Base);
    top->addWidget(pnlTop);

    auto* group = new QGroupBox(QStringLiteral("データサーバー"), this);
    auto* grid = new QGridLayout(group);
    txtHostName = new TxEdit(group);
    txtHostName->setObjectName(QStringLiteral("txtHostName"));
    txtHostName->setToolTip(QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    txtHostName->setImeMode(imDisable);
    btnCompShow = new TxPlButton(group);
    btnCompShow->CaptionA().setCaption(QStringLiteral("参照"));
    txtServerRoot = new TxEdit(group);
    txtServerRoot->setObjectName(QStringLiteral("txtServerRoot"));
    txtServerRoot->setToolTip(QStringLiteral("データを置くサーバーのフォルダを入力して下さい。（例：/srv）"));
    txtServerRoot->setImeMode(imDisable);
    txtDataPath = new TxEdit(group);
    // Shows the part of the folder the user cannot choose; only the root beside it is typed.
    txtDataPath->setReadOnly(true);
    txtUserName = new TxEdit(group);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtUserName->setToolTip(QStringLiteral("データサーバーに接続するデータベースのユーザー名を入力して下さい。"));
    txtUserName->setImeMode(imDisable);
    txtPassWord = new TxEdit(group);
    txtPassWord->setObjectName(QStringLiteral("txtPassWord"));
    txtPassWord->setToolTip(QStringLiteral("データベースのユーザーのパスワードを入力して下さい。"));
    txtPassWord->setImeMode(imDisable);
    txtPassWord->setEchoMode(QLineEdit::Password);
    auto* lblHost = new QLabel(QStringLiteral("コンピュータ名:"), group);
    auto* lblPath = new QLabel(QStringLiteral("データの場所:"), group);
    lblUser = new QLabel(QStringLiteral("データベースのユーザー:"), group);
    lblPass = new QLabel(QStringLiteral("データベースのパスワード:"), group);
    grid->addWidget(lblHost, 0, 0);
    grid->addWidget(txtHostName, 0, 1, 1, 2);
    grid->addWidget(btnCompShow, 0, 3);
    grid->addWidget(lblPath, 1, 0);
    grid->addWidget(txtServerRoot, 1, 1);
    grid->addWidget(txtDataPath, 1, 2, 1, 2);
    grid->addWidget(lblUser, 2, 0);
    grid->addWidget(txtUserName, 2, 1, 1, 3);
    grid->addWidget(lblPass, 3, 0);
    grid->addWidget(txtPassWord, 3, 1, 1, 3);
    // The database user and its password are what the server checks: they
    // are entered here for a server (the password masked) and hidden for a
    // stand-alone installation, whose embedded engine checks none.
    grid->setColumnStretch(2, 1);
    top->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    // Result 0 leaves the closing to OKBtnClick, which calls done(1) after its checks and the
    // write have succeeded.
    btnOK->setModalResult(0);
    btnCancel = new TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(2);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    connect(btnOK, &TxPlButton::clicked, this, [this] { OKBtnClick(); });
    connect(btnCancel, &TxPlButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnCompShow, &TxPlButton::clicked, this, [this] { btnCompShowClick(); });
    resize(fnScaleDPI(430, logicalDpiY(), 96), sizeHint().height());

    txtDataPath->setEnabled(false);
    // Joined with "/", the fixed folder appears alone with a leading slash and reads on from the
    // root in the edit to its left.
    txtDataPath->setText(fnServerFolder(QStringLiteral("/"), ServerDirName));
    txtUserName->setText(SystemDef.IBUSER);
    txtPassWord->setText(SystemDef.PASWORD);
    // The form sees the keys before its controls (F12 and Esc on release).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    FInitFlg = true;
}

// Passes the release of F12 or Esc to the dialog whichever child has the focus. Returning true
// ends the event there; otherwise it could travel up from the child and be handled a second time.
bool TAppIniCreateBox::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F12 || k->key() == Qt::Key_Escape) {
            keyReleaseEvent(k);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Values other than 1 are just stored. Value 1 also sets the globals for running the dialog on its
// own: AppType and AppKind, the data folder, the INI path and the default database user. It has to
// be called before the dialog is shown, since showEvent relies on those paths.
void TAppIniCreateBox::SetSyoriType(int32_t value)
{
    FSyoriType = value;
    if (value != 1)
        return;
    AppType = nvatSBC;
    AppKind = 0;
    QString dir = fnGetAppDataDir(true);
    // The slashes are cut because one is added in front of HomeDirName below.
    while (dir.endsWith(QLatin1Char('/')) && dir.size() > 1)
        dir.chop(1);
    // An empty directory leaves APPDATA empty and APPINI as it was. showEvent takes the empty
    // APPDATA as the sign of failure, reports it and closes the dialog.
    SystemDef.APPDATA = dir;
    if (!dir.isEmpty()) {
        SystemDef.APPDATA = dir + QLatin1Char('/') + HomeDirName;
        SystemDef.APPINI = SystemDef.APPDATA + QLatin1Char('/') + AppDirName + QStringLiteral(".ini");
    }
    // No password is built in: a server's comes from the connection settings.
    SystemDef.IBUSER = QStringLiteral("FENMOR");
    SystemDef.PASWORD.clear();
}

// With AInit 1 the file is completed as a whole; with another value only the section of the
// current AppType is written. In both cases the connection values come from SystemDef, so the
// caller fills that record first.
bool TAppIniCreateBox::MakeLocalIniFile(int32_t AInit)
{
    platform::IniFile ini = openIni();
    if (AInit == 1) {
        if (AppType == nvatSA)
            SystemDef.SERVERNAME.clear();
        // The start-up initialises a file that is missing or whose LOCAL
        // section is blank. What the file already holds stays: the window
        // place, the last connection type and a server's settings are the
        // user's, and losing them would silently turn a client of a server
        // into a stand-alone installation. LOCAL is written; every other
        // value only where the file has none.
        if (!ini.SectionExists(SecApplication)) {
            // Only a file without APPLICATION loses these two sections. The loop below then
            // creates APPLICATION, so a later initialisation leaves them alone.
            ini.EraseSection(QStringLiteral("DATABASE"));
            ini.EraseSection(QStringLiteral("MAINFORM"));
        }
        // Each key is tested by itself: a file that has just TOP keeps it and gains the other
        // four.
        for (const auto& [key, value] : {std::pair{"TOP", "0"}, {"LEFT", "0"}, {"WIDTH", "1024"}, {"HEIGHT", "738"},
                                         {"CONNECT", "0"}}) {
            if (!ini.ValueExists(SecApplication, QLatin1String(key)))
                ini.WriteString(SecApplication, QLatin1String(key), QLatin1String(value));
        }
        // LOCAL is overwritten even when it exists, unlike the values around it.
        writeConnection(ini, QStringLiteral("LOCAL"), SystemDef.SERVERNAME, SystemDef.GOGLOBAL, SystemDef.GROUP,
                        SystemDef.IBPATHDEF);
        // The new section has an empty host and folder, which the logon turns down until the user
        // has entered the server's settings.
        if (!ini.SectionExists(QStringLiteral("SERVER")))
            writeConnection(ini, QStringLiteral("SERVER"), QString(), false, false, QString());
    } else if (AppType <= nvatSBC) {
        // Larger application types have no section of their own. Without the test above, sectionOf
        // would map them to LOCAL and its settings would be overwritten.
        writeConnection(ini, sectionOf(AppType), SystemDef.SERVERNAME, SystemDef.GOGLOBAL, SystemDef.GROUP,
                        SystemDef.IBPATHDEF);
    }
    ini.UpdateFile();
    return true;
}

// A value outside 0 to 2, or an AppKind other than 0, is ignored without a message, so the last
// stored choice stays.
void TAppIniCreateBox::SetConStateIniFile(int32_t AValue)
{
    if (AValue < 0 || AValue > 2 || AppKind != 0)
        return;
    platform::IniFile ini = openIni();
    ini.WriteString(SecApplication, QStringLiteral("CONNECT"), QString::number(AValue));
    ini.UpdateFile();
}

// Gives 0, the stand-alone type, when the key is missing or is not a number. A number outside 0 to
// 2 is returned as it stands, so callers should compare with 0 rather than index by it.
int32_t TAppIniCreateBox::GetConStateIniFile()
{
    if (AppKind != 0)
        return 0;
    const platform::IniFile ini = openIni();
    bool ok = false;
    const int value = ini.ReadString(SecApplication, QStringLiteral("CONNECT"), QStringLiteral("0")).toInt(&ok);
    return ok ? value : 0;
}

// Overwrites the connection fields of SystemDef. A missing section is no error: the defaults then
// give an empty host and folder, and the result is still 1. Callers that need a server must
// therefore test those fields themselves. GROUP is switched off here too, so a caller that needs
// its earlier value reads it before.
int32_t TAppIniCreateBox::GetDataBaseInfoIniFile(int32_t AConType)
{
    const platform::IniFile ini = openIni();
    const QString s = sectionOf(AConType);
    SystemDef.SERVERNAME = ini.ReadString(s, QStringLiteral("HOSTNAME"), QString());
    SystemDef.GOGLOBAL = ini.ReadString(s, QStringLiteral("GOGLOBAL"), QStringLiteral("NO")) == QLatin1String("YES");
    SystemDef.IBPATHDEF = ini.ReadString(s, QStringLiteral("SYSDIR"), QString());
    // Upper case as in OKBtnClick, so a name typed into the file by hand gives the same user as
    // one entered in the dialog.
    SystemDef.IBUSER = ini.ReadString(s, QStringLiteral("USER"), QStringLiteral("FENMOR")).toUpper();
    SystemDef.PASWORD = ini.ReadString(s, QStringLiteral("PASSWORD"), QString());
    SystemDef.GROUP = false;
    SystemDef.ANONYMOUS = false;
    SystemDef.PLURALDB = false;
    return 1;
}

// Kinds 0 and 2 read the file. Kinds 1 and 3 work on a fixed local folder and ignore AConType.
// Another kind returns 0 and leaves SystemDef untouched.
int32_t TAppIniCreateBox::GetDataBaseInfo(int32_t AConType)
{
    switch (AppKind) {
    case 0:
    case 2:
        return GetDataBaseInfoIniFile(AConType);
    case 1:
    case 3:
        SystemDef.SERVERNAME.clear();
        SystemDef.GOGLOBAL = false;
        SystemDef.IBPATHDEF = AppKind == 1 ? SystemDef.EVIEW_DATA + QStringLiteral("/data")
                                           : SystemDef.APPDATA + QStringLiteral("/cb_data");
        SystemDef.IBUSER = QStringLiteral("FENMOR");
        SystemDef.PASWORD.clear();  // the embedded engine checks none
        SystemDef.GROUP = SystemDef.ANONYMOUS = SystemDef.PLURALDB = false;
        return 1;
    default:
        return 0;
    }
}

// Reads the root from the edit and not from SystemDef, so it already reflects what the user has
// typed but not yet accepted.
QString TAppIniCreateBox::DataLocation() const
{
    if (AppType == nvatSA)
        return SystemDef.APPDATA + QStringLiteral("/data");
    return fnServerFolder(txtServerRoot->text().trimmed(), ServerDirName);
}

// Loads the file again on each showing, so edits left from a cancelled round disappear. The
// section is that of FConType, which must be set before exec. The reading also replaces the
// connection fields in SystemDef, even if the user then cancels.
void TAppIniCreateBox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (FSyoriType == 1) {
        if (SystemDef.APPDATA.isEmpty()) {
            FErrorMessage = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。")
                                .arg(SystemDef.AppName);
            // An exception cannot leave an event handler; the message is shown
            // and the dialog closes as cancelled.
            fnMessageDlg(FErrorMessage, mtError, mbOK);
            // Queued so that the dialog closes after this show event has ended and not in the
            // middle of it.
            QMetaObject::invokeMethod(this, [this] { done(2); }, Qt::QueuedConnection);
            return;
        }
        // A missing file is created from SystemDef first, so the reading below finds the section
        // of the current type.
        if (!QFile::exists(SystemDef.APPINI))
            MakeLocalIniFile(0);
    }
    GetDataBaseInfoIniFile(FConType);
    txtHostName->setText(SystemDef.SERVERNAME);
    const bool local = AppType == nvatSA;
    txtServerRoot->setEnabled(!local);
    if (local) {
        txtServerRoot->clear();
        txtDataPath->setText(DataLocation());
    } else {
        // Splits the stored folder for display: "/srv/office/data" puts "/srv" into the edit, and
        // the fixed part stands beside it.
        const QString root = fnServerRootOf(SystemDef.IBPATHDEF, ServerDirName);
        // A folder without a recognisable root, such as the empty one of a new section, gets
        // "/srv" as a suggestion.
        txtServerRoot->setText(root.isEmpty() ? QStringLiteral("/srv") : root);
        txtDataPath->setText(fnServerFolder(QStringLiteral("/"), ServerDirName));
    }
    txtUserName->setText(SystemDef.IBUSER);
    txtPassWord->setText(SystemDef.PASWORD);
    for (QWidget* w : {static_cast<QWidget*>(lblUser), static_cast<QWidget*>(txtUserName),
                       static_cast<QWidget*>(lblPass), static_cast<QWidget*>(txtPassWord)})
        w->setVisible(!local);
}

void TAppIniCreateBox::OKBtnClick()
{
    setResult(0);
    // The values are checked first and applied only when accepted, so a
    // refused OK followed by Cancel leaves the settings as they were.
    const QString host = AppType == nvatSA ? QString() : txtHostName->text().toLower();
    const QString user = txtUserName->text().toUpper();
    const QString password = txtPassWord->text();
    if (AppType == nvatCS && host.trimmed().isEmpty()) {
        fnMessageDlg(QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"), mtError, mbYes);
        return;
    }
    if (AppType == nvatSBC && host.trimmed().isEmpty()) {
        fnMessageDlg(QStringLiteral("コンピュータ名が指定されていません。\r"), mtError, mbYes);
        return;
    }
    // The root is tested with the same trimming that DataLocation applies, so the text that is
    // checked is the text that is stored.
    if (AppType != nvatSA && !fnIsServerRoot(txtServerRoot->text().trimmed())) {
        fnMessageDlg(QStringLiteral("データの場所が正しくありません。\rサーバーのフォルダを「/」で始まる形で入力してください。"), mtError, mbYes);
        return;
    }
    if (AppType == nvatSA) {
        // Nothing to check: the embedded engine takes no password.
    } else if (user.trimmed().isEmpty()) {
        txtUserName->setFocus();
        fnMessageDlg(QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"), mtError, mbYes);
        return;
    } else if (password.isEmpty()) {
        txtPassWord->setFocus();
        fnMessageDlg(QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"), mtError, mbYes);
        return;
    }
    // The whole record is copied so that a failed write can put it back; memory and file then
    // still agree. The exception goes on to the caller, and done(1) is not reached.
    const TSystemDef saved = SystemDef;
    SystemDef.SERVERNAME = host;
    // Runs after the checks because DataLocation joins whatever root the edit holds without
    // testing it.
    SystemDef.IBPATHDEF = DataLocation();
    SystemDef.IBUSER = user;
    SystemDef.PASWORD = password;
    SystemDef.GOGLOBAL = AppType == nvatSBC;
    SystemDef.GROUP = SystemDef.ANONYMOUS = SystemDef.PLURALDB = false;
    try {
        // AInit 0 writes the section of the current AppType and leaves the other connections in
        // the file alone.
        MakeLocalIniFile(0);
    } catch (...) {
        SystemDef = saved;
        throw;
    }
    done(1);
}

void TAppIniCreateBox::btnCancelClick()
{
    if (FSyoriType == 1)
        close();
}

// The name goes in as the current host and comes back as the chosen one; without a choice the edit
// keeps its text.
void TAppIniCreateBox::btnCompShowClick()
{
    QString name = txtHostName->text().trimmed();
    if (fnChooseComputer(QStringLiteral("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。"),
                         name))
        txtHostName->setText(name);
}

// QDialog's own reject would end with 0. Closing the window also arrives here, so it gives the
// same result 2 as Esc and the cancel button.
void TAppIniCreateBox::reject()
{
    done(2);
}

void TAppIniCreateBox::keyReleaseEvent(QKeyEvent* e)
{
    // The release of a key pressed in another window (a message box closed
    // by it) is not this dialog's.
    if (!fnKeyReleaseIsOwn(this, e)) {
        QDialog::keyReleaseEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        done(2);
        return;
    }
    if (e->key() == Qt::Key_F12) {
        e->accept();
        // F12 does not get past an OK button that is disabled.
        if (btnOK->isEnabled())
            OKBtnClick();
        return;
    }
    QDialog::keyReleaseEvent(e);
}
