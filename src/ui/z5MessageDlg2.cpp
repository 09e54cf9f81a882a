/*
 * Turns a message, given as a record, a catalogue code or a request, into a modal box sized to its
 * text, and returns the modal result of the button pressed. A request is first made into a record;
 * ShowMessageBox2 then hands the record to a new box, prepares it, runs it and reads the check box
 * back. Inside the box m_rec is the one source for layout, links and clipboard text, and a known
 * catalogue code overwrites it before anything is laid out. The free functions work out buttons,
 * positions and line tops without needing a window.
 */
#include "ui/z5MessageDlg2.h"

#include "common/uAccMessageDefault.h"
#include "ui/xKeyOwner.h"

#include "ui/xBackgroundWork.h"

#include "common/uAccFunction2.h"
#include "ui/FenmorEditLib.h"
#include "platform/os/Process.h"
#include "ui/xCheckBox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

struct TeikeiLine {
    const char* text;
    TColor color;
};

struct TeikeiEntry {
    int code;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* title;
    // At most fifteen lines, since fnTeikeiMessage2 copies them by index into the fixed Caption
    // array of the record.
    std::vector<TeikeiLine> lines;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Codes must be unique and not 0: the search takes the first match, and 0 stands for
// the caller's own text.
const std::vector<TeikeiEntry>& catalogue()
{
    static const std::vector<TeikeiEntry> list = {
        {0x1010, mtConfirmation, mbOKCancel, "確認",
         {{"このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています。", 0},
          {"データを使用するにはプログラムのバージョンアップが必要となります。", 0},
          {"続行してもよろしいですか？", 0},
          {"（ウィルス対策ソフトをご利用中の場合は、該当ソフトを終了してください。）", 0}}},
        {0x1011, mtInformation, mbOK, "情報",
         {{"このデータは「データの更新」処理を行うことが禁止されています。", 0},
          {"データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", 0},
          {"[データの更新: 禁止する]項目のチェックを外してください。", 0},
          {"または、過去バージョンのプログラムを起動し選択してください。", 0}}},
        {0x1012, mtInformation, mbOK, "情報",
         {{"このデータは「仕訳の入力」が禁止されています。", 0},
          {"仕訳を入力するには、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", 0},
          {"[仕訳の入力: 禁止する]項目のチェックを外してください。", 0}}},
        {0x1020, mtInformation, mbOK, "情報",
         {{"このデータは現金出納帳システムと通信しています。マスター情報の変更は、事前に現金出納帳システムから", 0},
          {"送られた最新のデータを受信し、現金出納帳システム側の処理をストップさせてから行ってください。", 0},
          {"マスター情報の変更後には必ず「現金出納帳マスター送信」を実行してください。", 0}}},
        {0x1030, mtConfirmation, mbOK, "エラー",
         {{"データ使用後検証の結果、このデータは破損している恐れがあります。", 0},
          {"データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。", 0},
          {"ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。", 0}}},
        {0x2014, mtInformation, mbOK, "情報",
         {{"過年度明細の取り込みが行われていません。", 0},
          {"このデータに対して過年度明細を取り込むには以下の方法があります。", 0},
          {"１）「過年度残高登録」の[仕訳取込]より過年度明細を取り込みます。", 0},
          {"２）「繰越残高調整」で過年度明細を繰り越します。（前期のみ）", 0}}},
        {0x10001010, mtInformation, mbOK, "情報",
         {{"振替形式で作成された仕訳のため、訂正・削除を行うことはできません。", 0}}},
        {0x10001011, mtInformation, mbOK, "情報",
         {{"この仕訳は他処理で作成された自動仕訳のため、自科目訂正を行うことはできません。", 0}}},
        {0x10001012, mtInformation, mbOK, "情報",
         {{"振替形式で作成された仕訳が含まれているため、訂正・削除を行うことはできません。", 0}}},
        {0x10002010, mtConfirmation, mbOKCancel, "確認",
         {{"会計データと連動する項目を「上書き入力」に切り替えます。", 0}, {"よろしいですか？", 0}}},
        {0x10002011, mtConfirmation, mbOKCancel, "確認",
         {{"会計データと連動する項目を「自動取得」に切り替えます。", 0},
          {"よろしいですか？", 0},
          {"注意）上書き入力した項目は、会計データの集計値により書き換えられます。", 255}}},
        {0x10003010, mtConfirmation, mbOKCancel, "内訳書の削除",
         {{"選択行の内訳を削除します。よろしいですか？", 0}}},
        {0x10003011, mtConfirmation, mbOKCancel, "内訳書の削除",
         {{"選択行の内訳を削除します。よろしいですか？", 0},
          {"注意）削除を行うと、内訳に記述してある名称などの情報は科目情報を取り込んでも記述されません。", 255},
          {"一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを", 255},
          {"入れてください。", 255}}},
        {0x10003020, mtConfirmation, mbOKCancel, "付属明細表の削除",
         {{"選択行の明細を削除します。よろしいですか？", 0}}},
        {0x10004010, mtInformation, mbOK, "情報",
         {{"「基本設定」の「消費税＞一括税抜処理区分」に[処理する]が選択されているため、消費税処理区分を[税込]へは変更出来ません。",
           0}}},
    };
    return list;
}

// Design sizes for 96 dpi, to be passed through scaled() before use. The icon covers 24 to 65
// across, so text starting at 80 leaves a gap of 15.
constexpr int kLabelLeft = 80;
constexpr int kBottomHeight = 38;
constexpr int kAgreeHeight = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

} // namespace

// Everything is reset first, so nothing from an earlier use of the record survives. A kind outside
// 0 to 3 keeps the bare defaults: mtCustom, a Yes button and no title; fnMessageRequestToRec
// passes 4 for this.
void InitMessageBox2Rec(int kind, TMessage2InfoRec& rec)
{
    rec = TMessage2InfoRec{};
    switch (kind) {
    case 0: rec.DlgType = mtWarning; rec.DlgButtons = mbYes; rec.Title = QStringLiteral("警告"); break;
    case 1: rec.DlgType = mtError; rec.DlgButtons = mbYes; rec.Title = QStringLiteral("エラー"); break;
    case 2: rec.DlgType = mtInformation; rec.DlgButtons = mbYes; rec.Title = QStringLiteral("情報"); break;
    case 3: rec.DlgType = mtConfirmation; rec.DlgButtons = mbOKCancel; rec.Title = QStringLiteral("確認"); break;
    default: break;
    }
}

bool fnTeikeiMessage2(int code, TMessage2InfoRec& rec)
{
    if (code == 0)
        return false;
    for (const TeikeiEntry& e : catalogue()) {
        if (e.code != code)
            continue;
        // A match wipes the whole record, so the caller's links, button captions, focus index and
        // agreement settings go too. The reset waits for a match, which is what leaves the record
        // untouched for an unknown code.
        InitMessageBox2Rec(2, rec);
        rec.MessageType = code;
        rec.DlgType = e.type;
        rec.DlgButtons = e.buttons;
        rec.Title = QString::fromUtf8(e.title);
        for (size_t i = 0; i < e.lines.size(); ++i) {
            rec.Caption[i].Text = QString::fromUtf8(e.lines[i].text);
            rec.Caption[i].Color = e.lines[i].color;
        }
        return true;
    }
    return false;
}

QString fnMessageBox2ButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("はい(&Y)");
    case mbNo: return QStringLiteral("いいえ(&N)");
    case mbOK: return QStringLiteral("OK(&O)");
    case mbCancel: return QStringLiteral("ｷｬﾝｾﾙ(&C)");
    case mbAbort: return QStringLiteral("中断(&A)");
    case mbRetry: return QStringLiteral("再試行(&R)");
    case mbIgnore: return QStringLiteral("無視(&I)");
    case mbAll: return QStringLiteral("すべて(&A)");
    case mbNoToAll: return QStringLiteral("すべていいえ");
    case mbYesToAll: return QStringLiteral("すべてはい");
    case mbHelp: return QStringLiteral("ヘルプ(&H)");
    case mbClose: return QStringLiteral("閉じる(&S)");
    }
    return QString();
}

std::vector<TMsgDlgBtn> fnMessageBox2Buttons(TMsgDlgButtons buttons)
{
    std::vector<TMsgDlgBtn> shown;
    // The walk follows the numeric order of the enumerators and stops at three, the number of
    // buttons the box has. A fourth member of the set is dropped, so SetMessageRec can index
    // m_buttons by position in this list without a further check.
    for (int b = mbYes; b <= mbClose && shown.size() < 3; ++b) {
        if (buttons.contains(static_cast<TMsgDlgBtn>(b)))
            shown.push_back(static_cast<TMsgDlgBtn>(b));
    }
    return shown;
}

// The gap is 20 between two buttons and 10 between three. For a form of 530 and buttons of 75, one
// stands at 227, two at 180 and 275, three at 142, 227 and 312. With three, the middle one is
// centred and the outer ones are placed from its edges.
std::vector<int> fnMessageBox2ButtonLefts(int formWidth, const std::vector<int>& widths)
{
    std::vector<int> lefts;
    if (widths.size() == 1) {
        lefts.push_back((formWidth - widths[0]) / 2);
    } else if (widths.size() == 2) {
        const int h = formWidth / 2;
        lefts.push_back(h - (10 + widths[0]));
        lefts.push_back(h + 10);
    } else if (widths.size() >= 3) {
        const int second = (formWidth - widths[1]) / 2;
        lefts.push_back(second - (10 + widths[0]));
        lefts.push_back(second);
        lefts.push_back(second + widths[1] + 10);
    }
    return lefts;
}

int fnMessageBox2LastLine(const TMessage2InfoRec& rec)
{
    for (int i = 14; i >= 0; --i) {
        if (!rec.Caption[static_cast<size_t>(i)].Text.isEmpty())
            return i;
    }
    return -1;
}

QString fnMessageBox2ClipboardText(const TMessage2InfoRec& rec)
{
    const QString dashes(27, QLatin1Char('-'));
    const QString crlf = QStringLiteral("\r\n");
    QString s = dashes + crlf + rec.Title + crlf + dashes + crlf;
    for (const TMessage2CaptionRec& line : rec.Caption)
        s += line.Text + crlf;
    return s;
}

// Lines are 24 apart except for one wider step: index 11 lies at 288 and index 12 at 320. Index
// 14, the last, gives 368.
int fnMessageBox2LabelTop(int index)
{
    return index < 12 ? 24 + 24 * index : 320 + 24 * (index - 12);
}

// ---------------------------------------------------------------------------

TMessageBox2::TMessageBox2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageBox2"));
    // Above its owner window (the window system keeps a dialog over the window
    // it belongs to), not above the windows of other programs.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(QApplication::font("QMessageBox"));

    m_pnlClient = new QWidget(this);
    m_pnlClient->setObjectName(QStringLiteral("pnlClient"));
    m_image = new QLabel(m_pnlClient);
    m_image->setObjectName(QStringLiteral("Image1"));
    for (int i = 0; i < 15; ++i) {
        auto* l = new QLabel(m_pnlClient);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        l->setProperty("Tag", i);
        l->setTextFormat(Qt::PlainText);
        // A plain QLabel has no clicked signal, so eventFilter watches the labels for mouse
        // releases and finds the line through Tag.
        l->installEventFilter(this);
        m_labels[static_cast<size_t>(i)] = l;
    }
    m_pnlAgree = new QWidget(this);
    m_pnlAgree->setObjectName(QStringLiteral("pnlAgree"));
    m_agree = new TxCheckBox(QStringLiteral("同意する"), m_pnlAgree);
    m_agree->setObjectName(QStringLiteral("btnAgree"));
    connect(m_agree, &QCheckBox::toggled, this, [this](bool on) {
        if (m_agreeType == 1)
            m_buttons[0]->setEnabled(on);
    });
    m_pnlBottom = new QWidget(this);
    m_pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(m_pnlBottom);
        b->setObjectName(QStringLiteral("btnButton%1").arg(i + 1));
        // Enter presses the focused button (or the default one when the focus
        // is on the agreement box).
        b->setAutoDefault(true);
        b->setProperty("ModalResult", i == 0 ? mrOk : mrCancel);
        // The result is read from the property at the click, so SetMessageRec can give a button
        // another kind without connecting it again.
        connect(b, &QPushButton::clicked, this, [this, b] { done(b->property("ModalResult").toInt()); });
        m_buttons[static_cast<size_t>(i)] = b;
    }
    m_buttons[0]->setText(QStringLiteral("はい(&Y)"));
    m_buttons[2]->setText(QStringLiteral("ｷｬﾝｾﾙ(&C)"));
    resize(500, 467);
}

int TMessageBox2::scaled(int v) const
{
    return fnScaleDPI(v, logicalDpiX(), 96);
}

// The code is stored, so the second pass through SetMessageRec, started by setDisplay, applies the
// same entry again. It also sticks for later records: to show a caller's own text in the same box
// afterwards, call setProcType(0) first.
void TMessageBox2::applyCatalogue(int code)
{
    m_procType = code;
    if (code == 0)
        return;
    // An unknown code keeps the caller's own text: showing a blank box in its
    // place would lose the message.
    fnTeikeiMessage2(code, m_rec);
}

// Lays out everything but the agreement panel, which setDisplay adds. rec may be m_rec itself, as
// it is when setDisplay calls, so the code after the first assignment reads m_rec, by then
// possibly replaced by a catalogue message.
void TMessageBox2::SetMessageRec(const TMessage2InfoRec& rec)
{
    m_rec = rec;
    applyCatalogue(m_procType != 0 ? m_procType : m_rec.MessageType);

    // The labels are reused on each call. Without this reset a shorter message would still show
    // old lines, and a plain line could stay clickable through its old Link property.
    for (QLabel* l : m_labels) {
        l->clear();
        l->setCursor(Qt::ArrowCursor);
        l->setStyleSheet(QString());
        l->setProperty("Link", false);
        l->hide();
    }

    setWindowTitle(m_rec.Title);
    const int iconSize = scaled(41);
    m_image->setGeometry(scaled(24), scaled(16), iconSize, iconSize);
    // SP_CustomBase serves as the mark for no icon; mtCustom keeps it and the image is cleared.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (m_rec.DlgType) {
    case mtWarning: icon = QStyle::SP_MessageBoxWarning; break;
    case mtError: icon = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: icon = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    case mtCustom: break;
    }
    if (icon == QStyle::SP_CustomBase)
        m_image->clear();
    else
        m_image->setPixmap(style()->standardIcon(icon).pixmap(iconSize, iconSize));

    int width = scaled(500);
    for (int i = 0; i < 15; ++i) {
        const TMessage2CaptionRec& line = m_rec.Caption[static_cast<size_t>(i)];
        QLabel* l = m_labels[static_cast<size_t>(i)];
        if (line.Text.isEmpty())
            continue;
        l->setText(line.Text);
        QString css = QStringLiteral("color: %1;").arg(fnTColorToQColor(line.Color).name());
        if (!line.LinkURL.isEmpty()) {
            l->setProperty("Link", true);
            l->setCursor(Qt::PointingHandCursor);
            css = QStringLiteral("color: #0000ff; text-decoration: underline;");
        }
        l->setStyleSheet(css);
        // The size must follow the text and the style, because the label's width can decide the
        // width of the form.
        l->adjustSize();
        l->move(scaled(kLabelLeft), scaled(fnMessageBox2LabelTop(i)));
        l->show();
        width = std::max(width, l->x() + l->width());
    }

    // In design units the form is at least 530 wide. A label 600 wide ends at 680 and makes it
    // 710.
    const int clientWidth = width + scaled(30);
    // The height follows the last line shown, so a gap between lines never
    // cuts off the lines after it.
    const int last = std::max(0, fnMessageBox2LastLine(m_rec));
    const int clientHeight = scaled(fnMessageBox2LabelTop(last)) + scaled(36);

    std::vector<TMsgDlgBtn> kinds = fnMessageBox2Buttons(m_rec.DlgButtons);
    std::vector<int> widths;
    for (QPushButton* b : m_buttons)
        b->hide();
    for (size_t i = 0; i < kinds.size(); ++i) {
        QPushButton* b = m_buttons[i];
        QString caption = fnMessageBox2ButtonCaption(kinds[i]);
        int w = scaled(kButtonWidth);
        // DlgButtonCaption goes by position among the buttons shown, not by kind: entry 1 belongs
        // to the second button, whatever it is. A caller's caption can widen its button but not
        // make it narrower than the standard width.
        if (!m_rec.DlgButtonCaption[i].isEmpty()) {
            caption = m_rec.DlgButtonCaption[i];
            w = std::max(w, fnGetTextWidth(caption, font(), 1.3));
        }
        b->setText(caption);
        b->setProperty("ModalResult", fnModalResultOf(kinds[i]));
        b->resize(w, scaled(kButtonHeight));
        b->show();
        widths.push_back(w);
    }
    const std::vector<int> lefts = fnMessageBox2ButtonLefts(clientWidth, widths);
    for (size_t i = 0; i < lefts.size(); ++i)
        m_buttons[i]->move(lefts[i], (scaled(kBottomHeight) - m_buttons[i]->height()) / 2);

    m_pnlClient->setGeometry(0, 0, clientWidth, clientHeight);
    m_pnlBottom->setGeometry(0, clientHeight, clientWidth, scaled(kBottomHeight));
    setFixedSize(clientWidth, clientHeight + scaled(kBottomHeight));

    // Working copies: setDisplay may drop m_agreeType to 0 while the record keeps what the caller
    // asked for.
    m_agreeType = m_rec.Agree;
    m_agreeCaption = m_rec.AgreeCaption;
    m_agreeCheck = m_rec.AgreeCheck;
}

void TMessageBox2::setDisplay()
{
    // A catalogue code replaces the caller's record, agreement settings included.
    SetMessageRec(m_rec);

    m_pnlAgree->hide();
    if (m_agreeCaption.trimmed().isEmpty())
        m_agreeType = 0;
    const int clientWidth = m_pnlClient->width();
    int height = m_pnlClient->height();
    if (m_agreeType != 0) {
        m_agree->setText(m_agreeCaption);
        m_agree->setChecked(m_agreeCheck);
        m_pnlAgree->setGeometry(0, height, clientWidth, scaled(kAgreeHeight));
        m_agree->setGeometry(scaled(kLabelLeft), 0, clientWidth - scaled(kLabelLeft), scaled(kAgreeHeight));
        m_pnlAgree->show();
        height += scaled(kAgreeHeight);
        // setChecked emits toggled only when the state changes. A check box that is unchecked and
        // stays so would leave the first button enabled, so its starting state is set here
        // directly.
        if (m_agreeType == 1)
            m_buttons[0]->setEnabled(m_agreeCheck);
    }
    // The agreement panel goes between text and buttons. In design units, one line of text takes
    // 60, the panel then reaches to 92 and the buttons to 130.
    m_pnlBottom->move(0, height);
    setFixedSize(clientWidth, height + scaled(kBottomHeight));
    setResult(0);
}

void TMessageBox2::SetPrepare(bool value)
{
    m_prepare = value;
    setDisplay();
}

bool TMessageBox2::GetAgreeCheck()
{
    m_agreeCheck = m_agree->isChecked();
    return m_agreeCheck;
}

void TMessageBox2::LinkLabelClick(int index)
{
    if (index < 0 || index > 14)
        return;
    const QString url = m_rec.Caption[static_cast<size_t>(index)].LinkURL;
    if (url.isEmpty())
        return;
    platform::openExternally(QUrl::fromUserInput(url));
    m_labels[static_cast<size_t>(index)]->setStyleSheet(QStringLiteral("color: #800080; text-decoration: underline;"));
}

// With agreement type 1 the check box gets the focus, as the first button may still be disabled.
// The button of the focus index becomes the default even then, so Enter can reach it from the
// check box. An index outside 0 to 2 sets no default here.
void TMessageBox2::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_agreeType == 1)
        m_agree->setFocus();
    const int idx = m_rec.DlgButtonFocusIdx;
    if (idx >= 0 && idx < 3) {
        QPushButton* b = m_buttons[static_cast<size_t>(idx)];
        b->setDefault(true);
        if (m_agreeType != 1 && !b->isHidden() && b->isEnabled())
            b->setFocus();
    }
}

void TMessageBox2::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+C copies the message; the key code of "c" is also that of the keypad's 3.
    const bool keypad3 = e->key() == Qt::Key_3 && (e->modifiers() & Qt::KeypadModifier)
                         && (e->modifiers() & Qt::ControlModifier);
    if (e->matches(QKeySequence::Copy) || keypad3) {
        QApplication::clipboard()->setText(fnMessageBox2ClipboardText(m_rec));
        e->accept();
        return;
    }
    // The base class would answer Esc with reject(), which yields 0; callers get mrCancel instead,
    // even when no cancel button is shown. The keypad flag is ignored, while Esc with Shift, Ctrl
    // or Alt goes on to the base class.
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TMessageBox2::eventFilter(QObject* watched, QEvent* e)
{
    // A release of whichever mouse button on a link label opens the link and is consumed. The Link
    // property is set by SetMessageRec, so it follows the message now shown.
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* l = qobject_cast<QLabel*>(watched);
        if (l && l->property("Link").toBool()) {
            LinkLabelClick(l->property("Tag").toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------

int ShowMessageBox2(TMessage2InfoRec& rec)
{
    QWidget* owner = QApplication::activeWindow();
    auto box = std::make_unique<TMessageBox2>(owner);
    box->setProcType(rec.MessageType);
    box->SetMessageRec(rec);
    box->SetPrepare(true);
    const int result = box->exec();
    rec.AgreeCheck = box->GetAgreeCheck();
    return result;
}

TMessage2InfoRec fnMessageRequestToRec(const TMessageRequest& req)
{
    TMessage2InfoRec rec;
    int kind = 4;
    switch (req.DlgType) {
    case mtWarning: kind = 0; break;
    case mtError: kind = 1; break;
    case mtInformation: kind = 2; break;
    case mtConfirmation: kind = 3; break;
    case mtCustom: kind = 4; break;
    }
    InitMessageBox2Rec(kind, rec);
    if (!req.Title.isEmpty())
        rec.Title = req.Title;
    // Replaces the buttons chosen by the kind, so a warning without buttons gets OK, not the Yes
    // set for its kind.
    rec.DlgButtons = req.Buttons.isEmpty() ? TMsgDlgButtons(mbOK) : req.Buttons;
    QString text = req.Text;
    // CR LF goes first. Were single LFs replaced before it, each CR LF would become two CRs and
    // add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (int i = 0; i < lines.size(); ++i) {
        // Lines beyond the fifteenth go on the last one rather than being lost.
        const size_t slot = static_cast<size_t>(std::min(i, 14));
        QString& target = rec.Caption[slot].Text;
        target = (i > 14) ? target + QLatin1Char(' ') + lines[i] : lines[i];
    }
    // A single space counts as a filled line, so a request without text still gets one label.
    if (fnMessageBox2LastLine(rec) < 0)
        rec.Caption[0].Text = QStringLiteral(" ");
    TMsgDlgBtn def;
    if (fnRequestDefaultButton(req, def) && rec.DlgButtons.contains(def)) {
        const std::vector<TMsgDlgBtn> shown = fnMessageBox2Buttons(rec.DlgButtons);
        const auto it = std::find(shown.begin(), shown.end(), def);
        // The focus index is a position among the buttons shown: with Yes and No shown and No as
        // default it is 1. A default cut off by the limit of three falls back to the first button.
        rec.DlgButtonFocusIdx = it == shown.end() ? 0 : static_cast<int>(it - shown.begin());
    }
    return rec;
}

int fnMessageDlgBox2(const TMessageRequest& req)
{
    TMessage2InfoRec rec = fnMessageRequestToRec(req);
    // A message from work on a worker thread is shown on the UI thread.
    int result = mrNone;
    // The lambda writes to this function's local variables, so the call has to have finished
    // before result is returned.
    fnRunOnUiThread([&] { result = ShowMessageBox2(rec); });
    return result;
}

void pcInstallMessageDialog()
{
    // A box closed by the press of Esc leaves the release to the window below.
    pcWatchKeyPresses();
    fnSetMessageHandler(fnMessageDlgBox2);
}
