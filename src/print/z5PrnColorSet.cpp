/*
 * Lets the operator choose the four colours of a printed report and keeps the picker's custom
 * colours from one use to the next. FColors holds the values the caller reads, while each panel
 * carries the colour on show in its "Color" property: a pick changes only the panel, and OK copies
 * the panels into FColors. ProcType and the colours have to be set before SetPrepare, which paints
 * the panels, decides on the link label and loads the custom colours. The picker is reached
 * through a replaceable function, so the dialog's logic does not depend on the platform window.
 */
#include "print/z5PrnColorSet.h"

#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "print/QuendrixServices.h"
#include "print/z5PrintDlg.h"
#include "ui/xPlButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>

#include <utility>

namespace {

constexpr int kClientWidth = 333;
constexpr int kClientHeight = 231;
const QString kCustomColorKey = QStringLiteral("Pallet_CustomColor");

// A stored colour value (0x00BBGGRR; negative values are system colours).
QColor toQColor(TColor c)
{
    // A negative value names a system colour, so its bytes are not red, green and blue and must
    // not be split.
    if (c < 0)
        return QdrToQColor(c);
    // Red sits in the lowest byte: 0x0000FF gives pure red and 0xFF0000 pure blue.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The result is never negative, so a system colour that has passed through QColor comes back as
// fixed channel values.
TColor fromQColor(const QColor& c)
{
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The picker of the platform, with the operator's custom colours.
bool platformPick(QColor& colour, QStringList& customColors)
{
    std::array<QColor, 16> custom = CustomColorsFromList(customColors.join(QStringLiteral("\r\n")));
    // QColorDialog keeps its custom colours for the whole application, so all sixteen slots are
    // set before the call and read back after it.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, custom[size_t(i)]);
    const QColor chosen = QColorDialog::getColor(colour, QApplication::activeWindow(), QStringLiteral("色の設定"));
    for (int i = 0; i < 16; ++i)
        custom[size_t(i)] = QColorDialog::customColor(i);
    // Taken over before the result is checked, so custom colours defined in a cancelled picker are
    // kept too.
    customColors = CustomColorsToList(custom).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

TColorPickProc& pickProc()
{
    static TColorPickProc proc = platformPick;
    return proc;
}

} // namespace

// Returns the previous picker so that a caller can put it back; an empty function restores the
// platform's picker.
TColorPickProc SetColorPickProc(TColorPickProc proc)
{
    return std::exchange(pickProc(), proc ? std::move(proc) : TColorPickProc(platformPick));
}

std::array<QColor, 16> CustomColorsFromList(const QString& text)
{
    std::array<QColor, 16> colours;
    colours.fill(QColor(Qt::white));
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString t = line.trimmed();
        // The shortest entry is "ColorA=" and one hex digit, eight characters, so this length test
        // also keeps the accesses at 5 and 6 inside the text.
        if (t.size() < 8 || !t.startsWith(QStringLiteral("Color"), Qt::CaseInsensitive) || t.at(6) != u'=')
            continue;
        const int index = t.at(5).toUpper().unicode() - u'A';
        bool ok = false;
        const uint value = t.mid(7).toUInt(&ok, 16);
        // A rejected entry leaves its slot white. The upper limit also keeps the value from
        // turning negative as a TColor. When a letter occurs twice, the later line wins.
        if (index < 0 || index >= 16 || !ok || value > 0xFFFFFF)
            continue;
        colours[size_t(index)] = toQColor(TColor(value));
    }
    return colours;
}

QString CustomColorsToList(const std::array<QColor, 16>& colours)
{
    QString text;
    // Values are padded to six upper-case digits: pure red in the first slot becomes
    // "ColorA=0000FF".
    for (int i = 0; i < 16; ++i)
        text += QStringLiteral("Color%1=%2\r\n")
                    .arg(QChar(u'A' + i))
                    .arg(QStringLiteral("%1").arg(uint(fromQColor(colours[size_t(i)])), 6, 16, QLatin1Char('0')).toUpper());
    return text;
}

QString DefaultCustomColorList()
{
    QString text;
    for (int i = 0; i < 16; ++i)
        text += QStringLiteral("Color%1=FFFFFF\r").arg(QChar(u'A' + i));
    return text;
}

TPrnColorSetBox::TPrnColorSetBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("PrnColorSetBox"));
    setWindowTitle(QStringLiteral("帳票色の選択"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    const QString captions[4] = {QStringLiteral("枠線:"), QStringLiteral("縦横線:"), QStringLiteral("見出し行:"),
                                 QStringLiteral("合計行:")};
    for (int i = 0; i < 4; ++i) {
        const int y = 16 + i * 36;
        auto* label = new QLabel(captions[i], this);
        label->setGeometry(24, y + 4, 80, 22);
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("pnlColor%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAutoFillBackground(true);
        panel->setGeometry(110, y, 100, 28);
        Panels[size_t(i)] = panel;
        auto* change = new TxPlButton(this);
        change->setObjectName(QStringLiteral("btnLineColor%1").arg(i + 1));
        change->CaptionA().setCaption(QStringLiteral("変更"));
        change->setGeometry(222, y + 1, 88, 26);
        change->setProperty("Tag", i);
        // The index is captured by value, as each button must keep its own panel number after the
        // loop has ended.
        connect(change, &TxPlButton::clicked, this, [this, i] { btnLineColorClick(i); });
        ChangeButtons[size_t(i)] = change;
    }
    lblKankyoColor = new QLabel(QStringLiteral("環境設定の色に戻す"), this);
    lblKankyoColor->setObjectName(QStringLiteral("lblKankyoColor"));
    lblKankyoColor->setGeometry(24, 162, 200, 22);
    lblKankyoColor->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal of its own, so eventFilter watches for the mouse release.
    lblKankyoColor->installEventFilter(this);
    btnOK = new TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnOK->setGeometry(130, 194, 88, 26);
    btnOK->setModalResult(mrOk);
    btnCancel = new TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setGeometry(226, 194, 88, 26);
    btnCancel->setModalResult(mrCancel);
    connect(btnOK, &TxPlButton::clicked, this, [this] { btnOKClick(); });
    setFixedSize(kClientWidth, kClientHeight);

    Child_OKButton = btnOK;
    // The environment colours are the starting point; the setters replace them when one report's
    // own colours are edited.
    FColors = {SystemDef.LineColor1, SystemDef.LineColor2, SystemDef.NetColor1, SystemDef.NetColor2};
    for (int i = 0; i < 4; ++i)
        paintPanel(i, FColors[size_t(i)]);
    InitFlg = true;
}

TPrnColorSetBox::~TPrnColorSetBox() = default;

void TPrnColorSetBox::setColor(int index, TColor c)
{
    FColors[size_t(index)] = c;
    paintPanel(index, c);
}

void TPrnColorSetBox::paintPanel(int index, TColor c)
{
    QFrame* panel = Panels[size_t(index)];
    // The exact value is kept beside the palette, because a system colour cannot be recovered from
    // the QColor it is drawn with.
    panel->setProperty("Color", c);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    panel->setPalette(pal);
}

TColor TPrnColorSetBox::PanelColor(int index) const
{
    return Panels[size_t(index)]->property("Color").toInt();
}

void TPrnColorSetBox::SetPrepare(bool value)
{
    // The steps below run for either value; the flag matters in FormClose, which stores the custom
    // colours only when it is true.
    FPrepare = value;
    for (int i = 0; i < 4; ++i)
        paintPanel(i, FColors[size_t(i)]);
    QPalette pal = lblKankyoColor->palette();
    pal.setColor(QPalette::WindowText, QColor(Qt::blue));
    lblKankyoColor->setPalette(pal);
    QFont f = lblKankyoColor->font();
    f.setUnderline(true);
    lblKankyoColor->setFont(f);
    // SetProcType has to be called before this point, or the link does not match the mode.
    lblKankyoColor->setVisible(FProcType == 1);
    FCustomColorList = DM ? DM->ZenkaiKeyValue(SystemDef.OPCODE, kCustomColorKey) : QString();
    if (FCustomColorList.isEmpty())
        FCustomColorList = DefaultCustomColorList();
    FirstTimeFlg = false;
}

void TPrnColorSetBox::btnLineColorClick(int tag)
{
    if (tag < 0 || tag > 3)
        return;
    QColor colour = toQColor(PanelColor(tag));
    QStringList custom = FCustomColorList.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    const bool chosen = pickProc()(colour, custom);
    // Done whether or not a colour was chosen, so FormClose stores the changed custom colours. Any
    // line ends from the stored text become CR LF here.
    FCustomColorList = custom.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (chosen && colour.isValid())
        paintPanel(tag, fromQColor(colour));
}

void TPrnColorSetBox::lblKankyoColorClick()
{
    if (fnMessageDlg(QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？"), mtConfirmation, mbYesNo)
        != mrYes)
        return;
    QPalette pal = lblKankyoColor->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 128));
    lblKankyoColor->setPalette(pal);
    setColor(0, SystemDef.LineColor1);
    setColor(1, SystemDef.LineColor2);
    setColor(2, SystemDef.NetColor1);
    setColor(3, SystemDef.NetColor2);
}

void TPrnColorSetBox::btnOKClick()
{
    for (int i = 0; i < 4; ++i)
        FColors[size_t(i)] = PanelColor(i);
    // With another ProcType the environment settings stay untouched, and the caller fetches the
    // result through the colour getters.
    if (FProcType == 0) {
        SystemDef.LineColor1 = FColors[0];
        SystemDef.LineColor2 = FColors[1];
        SystemDef.NetColor1 = FColors[2];
        SystemDef.NetColor2 = FColors[3];
        if (DM)
            DM->fnPutSysdef();
    }
    setProperty("ModalResult", mrOk);
}

bool TPrnColorSetBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lblKankyoColor && e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        lblKankyoColorClick();
        return true;
    }
    return TBSDI::eventFilter(watched, e);
}

void TPrnColorSetBox::FormShow()
{
    TBSDI::FormShow();
    if (!InitFlg) {
        fnMessageDlg(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), mtError, {mbYes});
        ScheduleClose();
    }
}

void TPrnColorSetBox::FormClose()
{
    TBSDI::FormClose();
    hide();
    // This runs after Cancel as well as after OK, as the custom colours do not belong to the
    // choice being confirmed.
    if (DM && FPrepare)
        DM->KeyValueHozon(SystemDef.OPCODE, kCustomColorKey, FCustomColorList);
}
