/*
 * Shows and stores the communication ID and password of a data set and, for process types 5 and 6,
 * a cloud-share area as well. SetOptions or the Cloud_Set entries fix the process type,
 * ShowDisplay picks the title and help page, and SetPrepare reads the values before the modal loop
 * starts. Closing with OK runs the value checks, the questions and the save inside done(), and a
 * failure in any of them keeps the form open. The database is opened separately for each read and
 * write, so no transaction is held while the user types. The Cloud_Set callers get the outcome
 * through bCanselB, iSentakugyou and FCLOUD_LINE, which the key and button handlers share.
 */
#include "communication/z5TusinSettei.h"

#include "communication/TusinLog.h"
#include "communication/TusinTransport.h"
#include "communication/z5DataTusin.h"

#include "common/uAccDbError.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Process.h"
#include "ui/SDIData.h"
#include "ui/z5HtmlHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kIdMessage = QStringLiteral("通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。(-を含めると14桁)");
const QString kPasswordMessage = QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。");
const QString kAreaNone = QStringLiteral("領域選択：　　 No. --");
const QString kCloudUse = QStringLiteral("クラウドシェアを利用する");
const QString kCloudNotUse = QStringLiteral("クラウドシェアを利用しない");
// SaveSettings writes the setting under this group and key and LoadSettings reads it back under
// the same pair, so a changed text loses the stored values.
const QString kCloudGroup = QStringLiteral("通信設定");
const QString kCloudKey = QStringLiteral("クラウド区分");

// Tests ASCII ranges on purpose: QChar's own letter and digit tests would also accept full-width
// characters.
bool isAlnum(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// True for a key press the ID and password edits drop: a typed character
// other than a letter or a digit (Ctrl+C and Ctrl+V pass; keys without text,
// Backspace and Enter pass).
bool dropsKey(const QKeyEvent* e)
{
    // Must come before the modifier test's siblings below as pasted text is not looked at here; a
    // pasted password is checked in done().
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste))
        return false;
    // These keys carry a control character as their text, which the loop below would take for a
    // forbidden character and drop.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return false;
    const QString t = e->text();
    // Keys without text (arrows, function keys) and Ctrl or Alt combinations are commands, not
    // typed characters, so they go through.
    if (t.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    for (QChar c : t)
        if (!fnTusinKeyAllowed(c))
            return true;
    return false;
}

} // namespace

// --- Rules ---------------------------------------------------------------------------

QString fnTusinIdDisplay(const QString& stored)
{
    QString id = stored;
    // Blanks are removed before the length is tested. "abcd12345678" becomes "abcd-1234-5678"; any
    // length other than 12 gives an empty string, and that includes an ID stored with its hyphens
    // (14 characters).
    id.remove(u' ');
    if (id.size() != 12)
        return QString();
    return id.mid(0, 4) + u'-' + id.mid(4, 4) + u'-' + id.mid(8, 4);
}

// Reduces the edit text to the stored form by keeping only letters and digits. "abcd-1234-5678"
// gives "abcd12345678", and a half-filled "abcd-12" gives "abcd12". Comparisons of two IDs go
// through this function so that hyphens do not count as a change.
QString fnTusinIdFromEdit(const QString& editText)
{
    QString id;
    for (QChar c : editText)
        if (isAlnum(c))
            id += c;
    return id;
}

// Counts the characters left after the hyphens are gone: "abcd-1234-567" has 11 and is incomplete.
bool fnTusinIdComplete(const QString& editText)
{
    return fnTusinIdFromEdit(editText).size() == 12;
}

bool fnTusinKeyAllowed(QChar c)
{
    return isAlnum(c);
}

// An empty password passes, since only the length limit and the character kinds are tested. A
// caller that needs a password has to test for empty itself, as btnKyouyuClick does.
bool fnTusinPasswordValid(const QString& password)
{
    if (password.size() > 6)
        return false;
    for (QChar c : password)
        if (!isAlnum(c))
            return false;
    return true;
}

// Looks for a usable default route in the kernel's routing tables and sends nothing over the
// network. True therefore means that a way out is configured, not that a server answers. An empty
// list selects the system's two tables; other paths can be passed instead.
bool fnInternetConnected(const QStringList& tables)
{
    const QStringList files = tables.isEmpty() ? QStringList{QStringLiteral("/proc/net/route"),
                                                             QStringLiteral("/proc/net/ipv6_route")}
                                               : tables;
    constexpr quint32 kUp = 0x0001;      // RTF_UP
    constexpr quint32 kReject = 0x0200;  // RTF_REJECT
    for (const QString& path : files) {
        QFile f(path);
        // A table that cannot be opened is skipped, so a system without IPv6 is still judged by
        // its IPv4 routes.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            // The columns are separated by tabs or padded with blanks; simplified() turns each run
            // into one blank so that the column numbers below hold.
            const QList<QByteArray> c = raw.simplified().split(' ');
            QString iface;
            bool isDefault = false;
            quint32 flags = 0;
            // Stays false for a line that fits neither format, such as the IPv4 heading or the
            // empty last line, and such a line is then ignored.
            bool ok = false;
            // The 8-digit second column tells an IPv4 route from the heading, whose "Destination"
            // has 11 letters, and from an IPv6 line, whose second column is a 2-digit prefix
            // length.
            if (c.size() >= 8 && c[1].size() == 8) {
                // IPv4: interface, destination, gateway, flags, ..., mask.
                iface = QString::fromLatin1(c[0]);
                flags = c[3].toUInt(&ok, 16);
                // A default route has both destination and mask zero. For "eth0 00000000 0102A8C0
                // 0003 0 0 100 00000000" both are 0 and the flags 0x0003 contain the up bit, so
                // the line counts as a connection.
                isDefault = c[1].toUInt(nullptr, 16) == 0 && c[7].toUInt(nullptr, 16) == 0;
            } else if (c.size() >= 10 && c[0].size() == 32) {
                // IPv6: destination, prefix length, ..., flags, interface.
                iface = QString::fromLatin1(c[9]);
                flags = c[8].toUInt(&ok, 16);
                // Prefix length 0 matches every address, so the destination column need not be
                // read.
                isDefault = c[1].toUInt(nullptr, 16) == 0;
            }
            // A reject route refuses its packets and the loopback interface does not leave the
            // computer, so neither counts even when it is a default route.
            if (ok && isDefault && (flags & kUp) && !(flags & kReject) && iface != QLatin1String("lo"))
                return true;
        }
    }
    return false;
}

void pcRegisterTusinSettei()
{
    RegisterModuleClass<TfrmTusinSettei>(QStringLiteral("NvTusinSettei"));
}

// --- TxMaskEdit --------------------------------------------------------------------------

TxMaskEdit::TxMaskEdit(QWidget* parent) : QLineEdit(parent)
{
    // The "n" positions may stay blank, so a partly filled ID can be left and is judged later by
    // fnTusinIdComplete. The mask itself accepts letters of any script; the key filter in
    // keyPressEvent narrows typing to ASCII.
    setInputMask(QStringLiteral("nnnn-nnnn-nnnn;_"));
    setMaxLength(14);
    // Input-method text does not arrive as ordinary key presses and would get past the key filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Handles a key in three stages: focus movement where the matching KeyStyles bit is set, then the
// character filter, then normal editing by QLineEdit. An arrow whose bit is off falls through and
// moves the text cursor as usual.
void TxMaskEdit::keyPressEvent(QKeyEvent* e)
{
    // Arrows with a modifier are left to the edit, so Shift+Left still selects text. Enter does
    // not look at this flag.
    const bool noShift = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    auto move = [this, e](bool next) {
        // The focus moves first and the event is accepted after it, so the parent window does not
        // handle the same key again.
        focusNextPrevChild(next);
        e->accept();
    };
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (KeyStyles & ksEnter)
            return move(true);
        break;
    case Qt::Key_Left:
        if (noShift && (KeyStyles & ksLeft))
            return move(false);
        break;
    case Qt::Key_Up:
        if (noShift && (KeyStyles & ksUp))
            return move(false);
        break;
    case Qt::Key_Right:
        if (noShift && (KeyStyles & ksRight))
            return move(true);
        break;
    case Qt::Key_Down:
        if (noShift && (KeyStyles & ksDown))
            return move(true);
        break;
    default:
        break;
    }
    // Accepting without calling the base class makes the character disappear: it reaches neither
    // the edit nor the parent.
    if (dropsKey(e)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// --- The form ------------------------------------------------------------------------------

TfrmTusinSettei::TfrmTusinSettei(QWidget* parent) : TBSDI(parent, bsDialog)
{
    FormCreate();
}

TfrmTusinSettei::~TfrmTusinSettei()
{
    closeSettingsDb();
}

// Builds every widget once, whatever the process type. The rows that belong to certain types start
// hidden, and LoadSettings shows them when the type is known.
void TfrmTusinSettei::FormCreate()
{
    HistAdd = true;
    MenuMin = true;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    AccDefRead = true;
    setWindowTitle(QStringLiteral("通信設定"));

    auto* root = new QVBoxLayout(this);
    lblCashBook = new QLabel(QStringLiteral("現金出納帳用"), this);
    lblCashBook->hide();
    root->addWidget(lblCashBook);

    auto* cloud = new QHBoxLayout;
    rbCloudUse = new QRadioButton(kCloudUse, this);
    rbCloudNotUse = new QRadioButton(kCloudNotUse, this);
    rbCloudNotUse->setChecked(true);
    Label5 = new QLabel(kAreaNone, this);
    btnKyouyu = new QPushButton(QStringLiteral("クラウドシェア領域を選択"), this);
    // Push buttons in a Qt dialog are auto-default, so Enter in an edit could otherwise press one
    // of them. The other buttons of the form get the same setting.
    btnKyouyu->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{rbCloudUse, rbCloudNotUse, Label5, btnKyouyu}) {
        cloud->addWidget(w);
        w->hide();
    }
    cloud->addStretch();
    root->addLayout(cloud);

    auto* grid = new QGridLayout;
    txtConID = new TxMaskEdit(this);
    txtConID->setObjectName(QStringLiteral("txtConID"));
    txtConID->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック")));
    txtConPasswd = new QLineEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    // Also cuts pasted text to 6 characters; the kind of the characters is checked in done().
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setEchoMode(QLineEdit::Password);
    txtConPasswd->setAttribute(Qt::WA_InputMethodEnabled, false);
    grid->addWidget(new QLabel(QStringLiteral("通信 ＩＤ:"), this), 0, 0);
    grid->addWidget(txtConID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("例： abcd-1234-5678"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("（英数半角１２桁）"), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("パスワード:"), this), 1, 0);
    grid->addWidget(txtConPasswd, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("例： ABC123"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("（英数半角６桁以内）"), this), 1, 3);
    root->addLayout(grid);

    CheckBox1 = new QCheckBox(this);
    CheckBox1->hide();
    root->addWidget(CheckBox1);
    xURLButton = new QPushButton(QStringLiteral("ログイン画面を表示"), this);
    xURLButton->setObjectName(QStringLiteral("xURLButton"));
    xURLButton->setAutoDefault(false);
    xURLButton->hide();
    root->addWidget(xURLButton, 0, Qt::AlignLeft);

    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setMaximumHeight(60);
    root->addWidget(HintArea);
    HintObject = HintArea;

    auto* keys = new QHBoxLayout;
    btnEsc = new QPushButton(QStringLiteral("ESC:ｷｬﾝｾﾙ"), this);
    btnHelp = new QPushButton(QStringLiteral("F1:ヘルプ"), this);
    btnClose = new QPushButton(QStringLiteral("F12:閉じる"), this);
    for (QPushButton* b : {btnEsc, btnHelp, btnClose}) {
        // Without focus on a click, the edit being filled does not lose it. F12Click therefore
        // compares the ID itself instead of relying on the focus-out check.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    keys->addWidget(btnEsc);
    keys->addWidget(btnHelp);
    keys->addStretch();
    keys->addWidget(btnClose);
    root->addLayout(keys);

    connect(btnEsc, &QPushButton::clicked, this, [this] { ESCClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowHtmlHelp(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { F12Click(); });
    connect(btnKyouyu, &QPushButton::clicked, this, [this] { btnKyouyuClick(); });
    connect(xURLButton, &QPushButton::clicked, this, [this] { xURLButtonClick(); });
    InitFlg = true;
}

// Reads "name=value" lines, ignoring the case of the name. "SyoriType=2" sets FProcType to 2; a
// missing line, a negative number or a value that is no number leaves the type as it was.
void TfrmTusinSettei::SetOptions(const QStringList& value)
{
    FOptions = value;
    bool ok = false;
    // Takes the first SyoriType line. toInt gives 0 for text that is no number, so ok is needed to
    // tell that from a real 0.
    const int32_t type = [&] {
        for (const QString& line : value)
            if (line.section(u'=', 0, 0).trimmed().compare(QLatin1String("SyoriType"), Qt::CaseInsensitive) == 0)
                return line.section(u'=', 1).trimmed().toInt(&ok);
        return -1;
    }();
    if (ok && type >= 0)
        FProcType = type;
    for (const QString& line : value) {
        if (line.section(u'=', 0, 0).trimmed().compare(QLatin1String("FormStyle"), Qt::CaseInsensitive) != 0)
            continue;
        const int style = line.section(u'=', 1).trimmed().toInt();
        // 0 (MDI child), 1 (MDI frame) and 2 (normal) are plain windows here;
        // any other number keeps the form on top.
        if (style >= 3)
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
}

int TfrmTusinSettei::ShowDisplay(TIShowType showType)
{
    CheckBox1->hide();
    xURLButton->hide();
    // This only informs the user. LoadSettings disables the two edits under the same condition, so
    // both places have to change together.
    if (FProcType == 1 && AccInf.CLOUD_LINE != 0 && AppType != nvatSBC)
        fnMessageDlg(QStringLiteral("クラウドシェアデータでは、通信ID及びパスワードは変更できません。"), mtInformation, mbOK);
    if (FProcType == 2) {
        setWindowTitle(QStringLiteral("現金出納帳通信設定"));
        HelpFile = QStringLiteral("tsusin08.html");
        // Checked before anything is shown: with approved journals in the data set, the cash-book
        // settings cannot be opened and the caller gets -1.
        if (fnSyouninKakunin()) {
            fnMessageDlg(QStringLiteral("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"),
                         mtWarning, mbOK);
            return -1;
        }
        HintArea->setPlainText(QStringLiteral("現金出納帳用の通信ＩＤとパスワードをセットします。\r\n"
                                              "この設定は、現在利用中のデータのみ有効となります。"));
    } else if (AppType == nvatSBC) {
        setWindowTitle(QStringLiteral("通信設定"));
        HelpFile = QStringLiteral("tsusin05.html");
    } else if (FProcType == 5 || FProcType == 6) {
        setWindowTitle(QStringLiteral("クラウドシェア設定"));
        HelpFile = QStringLiteral("cloudshare.html");
    } else {
        setWindowTitle(QStringLiteral("通信設定"));
        HelpFile = QStringLiteral("tsusin05.html");
    }
    if (showType == istShow) {
        show();
        return 1;
    }
    const int c = CheckShowForm(showType);
    if (c != 1)
        return -1;
    SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
    // The values are loaded and the window is sized before exec() starts the modal loop. The
    // return value is then the code that done() passed on.
    SetPrepare(true);
    return exec();
}

// False only stores the flag. True reads the settings again and overwrites what the edits hold.
void TfrmTusinSettei::SetPrepare(bool value)
{
    FPrepare = value;
    if (!value)
        return;
    LoadSettings();
    FirstTimeFlg = false;
}

// --- Own database use ------------------------------------------------------------------

bool TfrmTusinSettei::openSettingsDb()
{
    // Starts with nothing open, so a new transaction cannot meet a leftover connection. On success
    // the caller works with FTr and has to call closeSettingsDb; on failure a message has already
    // been shown.
    closeSettingsDb();
    TIBDatabase* db = nullptr;
    // Type 6 edits the data set at HIBPATHDAT, which may differ from the open one, so it gets a
    // connection of its own. The other types borrow the data module's connection, which must
    // already be open.
    if (FProcType == 6) {
        FOwnDb = std::make_unique<TIBDatabase>();
        FOwnDb->DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, HIBPATHDAT, DataFileName);
        FOwnDb->Params = TDM::fnConnectParams();
        try {
            FOwnDb->Open();
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("Bunsan DatConnected"),
                          QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
                                         "使用中の可能性がありますので接続パスを確認して下さい。"),
                          false);
            // A connection that failed to open is dropped at once, so a non-null FOwnDb stands for
            // an opened database.
            FOwnDb.reset();
            return false;
        }
        db = FOwnDb.get();
    } else {
        if (!DM || !DM->IBDatabaseDAT.Connected()) {
            fnMessageDlg(QStringLiteral("データに接続できません。"), mtWarning, mbOK);
            return false;
        }
        db = &DM->IBDatabaseDAT;
    }
    FTr = std::make_unique<TIBTransaction>(db);
    // With these Firebird options a read sees the latest committed row, and a row locked by
    // someone else raises an error at once instead of blocking the window.
    FTr->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    return true;
}

void TfrmTusinSettei::closeSettingsDb()
{
    try {
        // The transaction has to go before the connection it runs on. Only the form's own
        // connection is closed; the data module's stays open.
        FTr.reset();
        if (FOwnDb && FOwnDb->Connected())
            FOwnDb->Close();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "closing the settings connection failed:" << e.what();
    }
    // Runs after an exception too, so both pointers are null on return and a repeated call does
    // nothing.
    FTr.reset();
    FOwnDb.reset();
}

void TfrmTusinSettei::LoadSettings()
{
    // Cleared before the read, so that after a failed read, or when there is no row, ESCClick puts
    // back empty fields and not values of an earlier call.
    FLoadedId.clear();
    FLoadedPassword.clear();
    if (openSettingsDb()) {
        try {
            platform::OwnTransaction own(*FTr);
            TIBSQL q(FTr->DefaultDatabase(), FTr.get());
            // The cash-book settings (type 2) have their own table, and all other types use
            // ACCDEF1. The same split, including the column names HOLDER and WEB_HOLDER, is
            // repeated in SaveSettings.
            q.SQL.SetText(FProcType == 2 ? QStringLiteral("SELECT PASWORD,HOLDER FROM TUSIN_ID  WHERE REC=:REC ")
                                         : QStringLiteral("SELECT PASWORD,WEB_HOLDER FROM ACCDEF1  WHERE REC=:REC "));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
            q.ExecQuery();
            if (!q.Eof()) {
                FLoadedPassword = q.FieldByName(QStringLiteral("PASWORD")).AsString();
                FLoadedId = fnTusinIdDisplay(
                    q.FieldByName(FProcType == 2 ? QStringLiteral("HOLDER") : QStringLiteral("WEB_HOLDER")).AsString());
                txtConPasswd->setText(FLoadedPassword);
                txtConID->setText(FLoadedId);
                // Keeps the ID the current area belongs to. F12Click and eventFilter compare the
                // edit with it and drop the area when the ID has changed.
                sHTusinID = FLoadedId;
            }
            q.Close();
            if (FProcType >= 1 && FProcType <= 4) {
                // A missing entry reads as "0", and only the value 1 ticks the box.
                const QString v = fnReadAccRegText(*FTr, kCloudGroup, kCloudKey, QStringLiteral("整数"), QStringLiteral("0"));
                CheckBox1->setChecked(v.trimmed().toInt() == 1);
            }
            own.Commit();
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TUSIN_ID"), QStringLiteral("通信設定"), true);
        } catch (const std::exception& e) {
            pcMessageDlgError(QStringLiteral("通信設定"), e);
        }
        // Closed before the layout work, so the data set is not occupied by this form while the
        // user edits. Saving opens it again.
        closeSettingsDb();
    }

    // Layout by process type. The login button stays hidden in every layout.
    xURLButton->hide();
    // Type 2 must be tested first because it also lies within the range 1 to 4 of the next branch.
    if (FProcType == 2) {
        lblCashBook->show();
    } else if (FProcType >= 1 && FProcType <= 4) {
        CheckBox1->setText(QStringLiteral("Marquel") + QStringLiteral("経営Corvik（クラウド）へ送信する"));
        if (FProcType == 1 && AccInf.CLOUD_LINE != 0 && AppType != nvatSBC) {
            txtConID->setEnabled(false);
            txtConPasswd->setEnabled(false);
        }
    } else if (FProcType == 5 || FProcType == 6) {
        for (QWidget* w : std::initializer_list<QWidget*>{rbCloudUse, rbCloudNotUse, Label5, btnKyouyu})
            w->show();
        // hSentakugyou is the area held when the form was opened. Type 6 starts on "use" even
        // without one, since it is there to choose an area.
        if (hSentakugyou > 0 || FProcType == 6) {
            rbCloudUse->setChecked(true);
            rbCloudUse->setFocus();
        } else {
            rbCloudNotUse->setChecked(true);
        }
        if (hSentakugyou > 0)
            setAreaLabel(hSentakugyou);
        else
            resetAreaLabel();
        HintArea->setPlainText(QStringLiteral("クラウドシェアを利用する場合は「利用する」を選び、通信IDとパスワードを設定して"
                                              "クラウドシェア領域を選択します。"));
    }
    // The rows shown depend on the process type: the window takes their
    // height (no empty bands) and at least their width, so that the area
    // button keeps the layout's margin to the right edge.
    if (layout()) {
        // Showing or hiding rows leaves the layout out of date; activating it makes sizeHint count
        // the rows of this type. The width only grows: with a hint of 620x260, a window 480 wide
        // becomes 620x260 and one 700 wide becomes 700x260.
        layout()->activate();
        const QSize hint = sizeHint();
        resize(std::max(width(), hint.width()), hint.height());
    }
}

// Changes the text only. The area that gets saved is iSentakugyou, which the caller sets beside
// it; the same goes for resetAreaLabel.
void TfrmTusinSettei::setAreaLabel(int32_t area)
{
    Label5->setText(QStringLiteral("領域選択：　　 No. ") + QString::number(area));
}

void TfrmTusinSettei::resetAreaLabel()
{
    Label5->setText(kAreaNone);
}

// Writes the edits to the row REC=1 in one transaction and returns true only after the commit.
// done() relies on that to keep the form open when the save failed.
bool TfrmTusinSettei::SaveSettings()
{
    const QString id = fnTusinIdFromEdit(txtConID->text());
    const QString password = txtConPasswd->text();
    if (!openSettingsDb())
        return false;
    bool ok = false;
    try {
        platform::OwnTransaction own(*FTr);
        TIBSQL u(FTr->DefaultDatabase(), FTr.get());
        if (FProcType == 2) {
            u.SQL.SetText(QStringLiteral("UPDATE TUSIN_ID SET PASWORD=:PASWORD,HOLDER=:HOLDER WHERE REC=:REC "));
            u.ParamByName(QStringLiteral("HOLDER")).SetAsString(id.trimmed());
        } else if (FProcType == 5) {
            // Choosing "not use" releases the area: the statement below then stores CLOUD_LINE 0
            // whatever had been chosen before.
            if (!rbCloudUse->isChecked()) {
                iSentakugyou = 0;
                FCLOUD_LINE = 0;
                FKara = true;
            }
            // Only type 5 stores the area together with the ID. Type 6 takes the last branch and
            // leaves the CLOUD_LINE column as it is.
            u.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER,CLOUD_LINE=:CLOUD_LINE "
                                         "WHERE REC=:REC "));
            u.ParamByName(QStringLiteral("WEB_HOLDER")).SetAsString(id);
            u.ParamByName(QStringLiteral("CLOUD_LINE")).SetAsInteger(iSentakugyou);
        } else {
            u.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC "));
            u.ParamByName(QStringLiteral("WEB_HOLDER")).SetAsString(id);
        }
        u.ParamByName(QStringLiteral("PASWORD")).SetAsString(password);
        u.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
        u.ExecQuery();
        if (FProcType == 2 && u.RowsAffected() == 0) {
            // A data set without its cash-book row gets one, so the settings
            // the user confirmed are not dropped silently.
            TIBSQL i(FTr->DefaultDatabase(), FTr.get());
            i.SQL.SetText(QStringLiteral("INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (:REC, :HOLDER, :PASWORD)"));
            i.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
            i.ParamByName(QStringLiteral("HOLDER")).SetAsString(id.trimmed());
            i.ParamByName(QStringLiteral("PASWORD")).SetAsString(password);
            i.ExecQuery();
        }
        if (FProcType == 1 && OemKind != 1)
            pcWriteAccRegValue(*FTr, kCloudGroup, kCloudKey, QStringLiteral("整数"), CheckBox1->isChecked() ? 1 : 0);
        // The copies in AccInf are changed after the commit, so a failed write cannot leave the
        // program working with values the data set does not hold.
        own.Commit();
        // The open data set's record follows (the data set the form wrote).
        if (FProcType == 2) {
            AccInf.PASWORD2[1] = password;
            AccInf.WEB_HOLDER2[1] = id.trimmed();
        } else if (FProcType != 6) {
            // Type 6 is left out because it wrote through its own connection to a data set that
            // need not be the one AccInf describes.
            AccInf.PASWORD = password;
            AccInf.WEB_HOLDER = id;
        }
        ok = true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TUSIN_ID"), QStringLiteral("クラウドシェア通信設定"), true);
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("クラウドシェア通信設定"), e);
    }
    // Reached after success and after a reported error alike, so the connection is released in
    // both cases.
    closeSettingsDb();
    return ok;
}

// Stores just the ID and password before the area choice opens; the area follows in SaveSettings.
// Cancelling the form later does not undo this write. The tag and message are used only for error
// reports.
bool TfrmTusinSettei::saveIdAndPassword(const QString& tag, const QString& message)
{
    const QString id = fnTusinIdFromEdit(txtConID->text());
    const QString password = txtConPasswd->text();
    if (!openSettingsDb())
        return false;
    bool ok = false;
    try {
        platform::OwnTransaction own(*FTr);
        TIBSQL u(FTr->DefaultDatabase(), FTr.get());
        u.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC "));
        u.ParamByName(QStringLiteral("PASWORD")).SetAsString(password);
        u.ParamByName(QStringLiteral("WEB_HOLDER")).SetAsString(id);
        u.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
        u.ExecQuery();
        own.Commit();
        AccInf.PASWORD = password;
        AccInf.WEB_HOLDER = id;
        ok = true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, tag, message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    closeSettingsDb();
    return ok;
}

// --- Keys and buttons --------------------------------------------------------------------

void TfrmTusinSettei::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    // The key codes are 27 for Escape, 123 for F12 and 112 for F1. Setting key to 0 marks the key
    // as used up; with a modifier held it goes to the base class instead.
    if (!(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        if (key == 27) {
            ESCClick();
            key = 0;
            return;
        }
        if (key == 123) {
            F12Click();
            key = 0;
            return;
        }
        if (key == 112) {
            ShowHtmlHelp();
            key = 0;
            return;
        }
    }
    TBSDI::FormKeyUp(key, shift);
}

void TfrmTusinSettei::ESCClick()
{
    bCanselB = true;
    // Puts the loaded values back before closing. The ID then equals sHTusinID again, so a focus
    // loss during the close does not reset the area.
    txtConPasswd->setText(FLoadedPassword);
    txtConID->setText(FLoadedId);
    done(mrCancel);
}

// Settles the area first and then closes through done(mrOk). That call may return with the form
// still open when a check, a question or the save stops it.
void TfrmTusinSettei::F12Click()
{
    if (FProcType > 4)
        bCanselB = false;
    // Asks only when an area was held at the start and is now being given up. On "no" nothing has
    // been changed yet and the user stays in the form.
    if (hSentakugyou > 0 && rbCloudNotUse->isChecked() && (FProcType == 5 || FProcType == 6)) {
        if (fnMessageDlg(QStringLiteral("クラウドシェアを解除します。よろしいですか？"), mtConfirmation, mbYesNo) != mrYes) {
            rbCloudNotUse->setFocus();
            return;
        }
        iSentakugyou = 0;
        FCLOUD_LINE = 0;
    }
    // An area belongs to the ID it was chosen under. If the form opened with area 3 and the ID was
    // edited without a new choice, iSentakugyou becomes 0 and type 5 saves CLOUD_LINE 0.
    if (!FAreaChosen && fnTusinIdFromEdit(txtConID->text()) != fnTusinIdFromEdit(sHTusinID)) {
        resetAreaLabel();
        iSentakugyou = 0;
    }
    done(mrOk);
}

bool TfrmTusinSettei::closeChecks()
{
    // Cloud_Set2 starts iSentakugyou at 0, so this question comes whenever no area was chosen.
    // Both questions can be answered with yes, which means an incomplete ID can be saved.
    if (FProcType == 6 && iSentakugyou == 0
        && fnMessageDlg(QStringLiteral("クラウドシェア領域を選択してください。\r\n選択せずに、画面を閉じますか？"), mtConfirmation,
                        mbYesNo) != mrYes)
        return false;
    if (!fnTusinIdComplete(txtConID->text())
        && fnMessageDlg(kIdMessage + QStringLiteral("\r\n通信ＩＤが設定されていないため中継サーバーを使ったデータの送受信は"
                                                    "できません。\r\n通信設定を終了しますか？"),
                        mtConfirmation, mbYesNo) != mrYes)
        return false;
    return true;
}

void TfrmTusinSettei::done(int r)
{
    if (r == mrOk) {
        // Confirmed: the values are checked first (a pasted character of any
        // other kind would break the relay request), then the close questions,
        // then the save; a failed save keeps the form open.
        if (!fnTusinPasswordValid(txtConPasswd->text())) {
            fnMessageDlg(kPasswordMessage, mtInformation, mbYes);
            txtConPasswd->setFocus();
            return;
        }
        // The questions come before the save, so answering "no" leaves the data set untouched.
        if (!closeChecks())
            return;
        if (!SaveSettings())
            return;
        // Cleared only after a successful save; the Cloud_Set entries turn this flag into their
        // return code.
        bCanselB = false;
    } else if (FProcType > 4) {
        bCanselB = true;
    }
    if (FProcType == 5 || FProcType == 6) {
        // The entry's caller reads the fields after the form is hidden.
        ManualFree = true;
    }
    TBSDI::done(r);
}

bool TfrmTusinSettei::eventFilter(QObject* watched, QEvent* e)
{
    // The password field is a plain QLineEdit, so it gets the key filter here that TxMaskEdit
    // applies to itself.
    if (watched == txtConPasswd && e->type() == QEvent::KeyPress) {
        if (dropsKey(static_cast<QKeyEvent*>(e)))
            return true;
    } else if (e->type() == QEvent::FocusOut && isVisible()) {
        if (watched == txtConID && !FAreaChosen
            && fnTusinIdFromEdit(txtConID->text()) != fnTusinIdFromEdit(sHTusinID)) {
            // Shows at once that a changed ID has lost its area; F12Click makes the same
            // comparison for the case that the focus never left the field.
            resetAreaLabel();
            iSentakugyou = 0;
        } else if (watched == txtConPasswd && txtConPasswd->text().contains(u' ')) {
            // Only blanks are reported on leaving the field. The full check of length and
            // characters waits until the form is confirmed.
            fnMessageDlg(kPasswordMessage, mtInformation, mbYes);
            txtConPasswd->setFocus();
        }
    }
    return TBSDI::eventFilter(watched, e);
}

void TfrmTusinSettei::xURLButtonClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool connected = fnInternetConnected(RouteTables);
    if (connected) {
        const QString url = fnRelayConfig().LoginUrl;
        // A page that cannot be opened is only logged; the message box below is for a missing
        // connection.
        if (url.isEmpty() || !platform::openExternally(QUrl(url)))
            qCWarning(lcTusin) << "the login page could not be opened:" << url;
    }
    // Restored before the message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!connected)
        fnMessageDlg(QStringLiteral("インターネットに接続されていません。"), mtWarning, mbOK);
}

// Checks the inputs from the top of the form down, stores the ID and password, lets the user pick
// an area and then confirms the form by itself. Each failed check stops before anything is
// written.
void TfrmTusinSettei::btnKyouyuClick()
{
    if (!rbCloudUse->isChecked()) {
        fnMessageDlg(QStringLiteral("「クラウドシェアを利用する」を選択してください。"), mtInformation, mbOK);
        return;
    }
    if (!fnTusinIdComplete(txtConID->text())) {
        fnMessageDlg(kIdMessage, mtInformation, mbOK);
        return;
    }
    // Tested separately because fnTusinPasswordValid accepts an empty password.
    if (txtConPasswd->text().trimmed().isEmpty()) {
        fnMessageDlg(QStringLiteral("「パスワード」が入力されていません。"), mtInformation, mbOK);
        return;
    }
    if (!fnTusinPasswordValid(txtConPasswd->text())) {
        fnMessageDlg(kPasswordMessage, mtInformation, mbYes);
        return;
    }
    if (!saveIdAndPassword(QStringLiteral("TUSIN_ID"), QStringLiteral("クラウドシェア通信ID")))
        return;
    // Set as soon as the ID and password are stored, so it stays true even if no area is chosen or
    // the form is cancelled afterwards.
    bSettei = true;
    // The area choice of the communication form (types 25 and 26).
    TfmDataTusin form(this);
    if (FProcType == 6)
        form.Cloud_Sentaku2(HIBPATHDAT);
    else
        form.Cloud_Sentaku(HIBPATHDAT);
    FKara = form.FShogou.trimmed().isEmpty();
    if (form.FSentaku) {
        iSentakugyou = form.FiLine;
        FCLOUD_LINE = form.FiLine;
        // Must be set before F12Click, which otherwise resets the area when the ID was changed.
        // With a new ID and area 3 chosen, iSentakugyou stays 3 and type 5 saves CLOUD_LINE 3.
        FAreaChosen = true;
        setAreaLabel(iSentakugyou);
        F12Click();
    }
}

// --- Data connection -----------------------------------------------------------------------

bool TfrmTusinSettei::DataConnect()
{
    FDatConnected = false;
    // Refuses to replace a data set that is already connected. FDatConnected is false at this
    // point, so Cloud_Set does not disconnect a connection this form did not make.
    if (!DM || DM->IBDatabaseDAT.Connected())
        return false;
    bool ok = false;
    try {
        FDatConnected = DM->fnAccDatConnected(SystemDef.SERVERNAME, HIBPATHDAT, false);
        // Connecting and reading the account information must both succeed. If only the second
        // fails, FDatConnected stays true and tells Cloud_Set that there is a connection to undo.
        ok = FDatConnected && DM->fnGetAccInfo();
        if (!ok) {
            fnMessageDlg(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), mtWarning, mbOK);
            SystemDef.IBPATHDAT.clear();
        } else if (!DM->fnGetExistsOpeDefSisetu()) {
            // The data set opened but fnGetExistsOpeDefSisetu returned false: a disconnect is
            // noted in DisConectyoyaku and the call counts as failed, without a message from here.
            DisConectyoyaku = true;
            ok = false;
        }
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "connecting the data set failed:" << e.what();
        fnMessageDlg(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), mtWarning, mbOK);
        SystemDef.IBPATHDAT.clear();
        ok = false;
    }
    try {
        // Ends the system transaction whether the connect succeeded or not. An error here is
        // logged and does not change the result.
        if (DM->IBTransactionDEF.Active())
            DM->IBTransactionDEF.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "ending the system transaction failed:" << e.what();
    }
    return ok;
}

bool TfrmTusinSettei::DataDisconnect()
{
    // Returns false only when a step throws; with nothing connected it returns true. The data set
    // is disconnected before the system transaction is committed.
    try {
        if (DM && DM->IBDatabaseDAT.Connected())
            DM->fnAccDatDisConnected(HIBPATHDAT, false, false);
        if (DM && DM->IBTransactionDEF.Active())
            DM->IBTransactionDEF.Commit();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "disconnecting the data set failed:" << e.what();
        return false;
    }
}

bool TfrmTusinSettei::fnSyouninKakunin()
{
    TfmDataTusin tusin(this);
    tusin.FProcType = 1;  // the open data set's folder
    return tusin.HasApprovedJournals();
}

// --- Cloud-share entries ------------------------------------------------------------------

int32_t TfrmTusinSettei::Cloud_Set(const QString& SdataPath)
{
    // Returns 1 for an empty path, 9 when the data set could not be used or the form was
    // cancelled, and 0 when the settings were saved.
    if (SdataPath.isEmpty())
        return 1;
    ManualFree = true;
    // Starts as cancelled, so a form that ShowDisplay refuses to open also ends in 9; a successful
    // done() clears it.
    bCanselB = true;
    bSettei = false;
    HIBPATHDAT = SdataPath;
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    // Another program on the data set (through the server, or with an engine
    // of its own on this computer) is named as such, not as a failed connect.
    if (DM && DM->AccDatInConnection(1, SystemDef.SERVERNAME, SdataPath, false)) {
        fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中です。 "), mtInformation, mbOK);
        return 9;
    }
    if (!DataConnect()) {
        // A connection made before the failing step is not left open.
        if (FDatConnected)
            DataDisconnect();
        fnMessageDlg(QStringLiteral("データに接続できません。"), mtWarning, mbOK);
        return 9;
    }
    // AccInf holds this data set's area only after DataConnect has read it. hSentakugyou keeps the
    // starting area for comparison, iSentakugyou follows the user's choice, and FCLOUD_LINE is
    // what the caller reads.
    hSentakugyou = iSentakugyou = FCLOUD_LINE = AccInf.CLOUD_LINE;
    FProcType = 5;
    FKara = false;
    ShowDisplay(istShowModal);
    // Covers the case where the area was dropped because the ID changed: F12Click then zeroes
    // iSentakugyou alone. With start area 3 and a new choice of 5, the caller reads 5 and gets 0
    // back.
    FCLOUD_LINE = iSentakugyou;
    DataDisconnect();
    return bCanselB ? 9 : 0;
}

int32_t TfrmTusinSettei::Cloud_Set2(const QString& SdataPath)
{
    // Uses the same return codes as Cloud_Set but leaves the shared connection alone: type 6 opens
    // its own connection for each read and write.
    if (SdataPath.isEmpty())
        return 1;
    ManualFree = true;
    bCanselB = true;
    bSettei = false;
    HIBPATHDAT = SdataPath;
    // As in Cloud_Set: another program on the data set is named as such, not
    // as a failed connection of the area read below.
    if (DM && DM->AccDatInConnection(1, SystemDef.SERVERNAME, SdataPath, false)) {
        fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中です。 "), mtInformation, mbOK);
        return 9;
    }
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    // The area the folder's own data set holds (the open data set may be another).
    {
        // The block ends the helper's life before the form opens. A negative result means the area
        // could not be read, and the entry gives up with 9.
        TfmDataTusin tusin(this);
        const int32_t line = tusin.ReadCloudLine(SdataPath);
        if (line < 0)
            return 9;
        hSentakugyou = line;
    }
    FProcType = 6;
    // Starting at 0 makes closeChecks ask for a choice, while hSentakugyou still supplies the old
    // area for the label and the release question.
    iSentakugyou = 0;
    FKara = false;
    ShowDisplay(istShowModal);
    FCLOUD_LINE = iSentakugyou;
    return bCanselB ? 9 : 0;
}
