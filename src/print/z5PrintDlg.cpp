/*
 * Lets the user choose how a report is printed and keeps each user's colours and options for that
 * report in the STYLECOLOR table. The free functions work on a TDefaultPrintRec and a database,
 * and the dialog methods of the same name call them after checking that a record and a data module
 * exist. SetPrepare must run before the dialog is shown, because it sets hints and layout and then
 * loads the stored row into the record and the widgets. Pressing preview, copy or OK copies the
 * widgets back into the record, and closing the form writes the record to the table. The dialog
 * edits the record behind FpDefaultPrintRec in place, so the caller sees the choices there.
 */
#include "print/z5PrintDlg.h"

#include "common/uAccDbError.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "print/z5PrnColorSet.h"
#include "ui/xCheckBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"
#include "ui/z5InputDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>

// Clears the whole record, then takes the four colours from the system settings. These are the
// values that stay in force when a stored row holds -1 for a colour.
void InitDefRecord(TDefaultPrintRec& rec)
{
    rec = TDefaultPrintRec();
    rec.LineColor1 = SystemDef.LineColor1;
    rec.LineColor2 = SystemDef.LineColor2;
    rec.NetColor1 = SystemDef.NetColor1;
    rec.NetColor2 = SystemDef.NetColor2;
}

// Builds the STYLENAME key: "Invoice" becomes "020-INVOICE". Upper-casing makes the key
// case-insensitive, and the cut to 40 characters leaves 36 for the name, so names that agree in
// their first 36 characters share one row. Trimming comes last because the cut can leave a
// trailing space. Reading and writing must both use this function or saved rows are not found.
QString StyleColorKey(const QString& printName)
{
    return (QStringLiteral("020-") + printName).toUpper().left(40).trimmed();
}

// Looks up one "name=value" line, so "C010=1" gives "1" for C010. The first match wins, the name
// is compared without case, and the value is returned untrimmed. A missing name gives a null
// string, which callers see as different from "1".
QString SonotaValue(const QString& sonota, const QString& name)
{
    for (const QString& line : sonota.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const int eq = int(line.indexOf(u'='));
        // Requiring a position above 0 skips lines without "=" as well as lines with nothing
        // before it.
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// Converts between option fields and their text form. The mode is matched without case: Hozon
// writes fields to text, Fukugen reads text into fields, and other words do nothing.
void SaveRestoreSonota(const QString& mode, TDefaultPrintRec& rec, const TPrintDlgAreas& areas)
{
    const QString m = mode.toUpper();
    if (m == u"HOZON") {
        // The text is rebuilt from nothing, with a line for an option only when its area is in use
        // and it is switched on. Colour and duplex both on give "C010=1\r\nC020=1\r\n"; neither
        // gives an empty text.
        QStringList lines;
        if (areas.ColorArea && rec.ColorKbn == 1)
            lines << QStringLiteral("C010=1");
        if (areas.BothArea && rec.Both)
            lines << QStringLiteral("C020=1");
        rec.Sonota = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    } else if (m == u"FUKUGEN") {
        // Restoring only switches options on. An absent line leaves the field as the caller set
        // it.
        if (areas.ColorArea && SonotaValue(rec.Sonota, QStringLiteral("C010")) == u"1")
            rec.ColorKbn = 1;
        if (areas.BothArea && SonotaValue(rec.Sonota, QStringLiteral("C020")) == u"1")
            rec.Both = true;
    }
}

// Turns the typed page number into an int: " 12 " gives 12, while empty text, letters, a number
// too large for int and 0 all give 1. Negative numbers pass through unchanged.
int StartPageFromText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v == 0)
        return 1;
    return v;
}

// Overlays the user's stored row on a record that already holds defaults. With no row the record
// stays as it was, and a failure is reported to the user here rather than passed to the caller.
void GetStyleColorRec(TIBDatabase& db, TIBTransaction& tr, int opCode, bool userColorUse, TDefaultPrintRec& rec)
{
    if (!userColorUse || rec.PrintName.isEmpty())
        return;
    try {
        platform::OwnTransaction guard(tr, platform::TransactionEnd::Commit);
        TIBQuery q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT LINECOLOR1,LINECOLOR2,NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR"));
        q.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opCode);
        q.ParamByName(QStringLiteral("STYLENAME")).SetAsString(StyleColorKey(rec.PrintName));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            // A stored -1 means "follow the environment", so the target keeps the colour it
            // already has.
            auto take = [&](const char* column, int32_t& target) {
                const int v = q.FieldByName(QString::fromLatin1(column)).AsInteger();
                if (v != -1)
                    target = v;
            };
            take("LINECOLOR1", rec.LineColor1);
            take("LINECOLOR2", rec.LineColor2);
            take("NETCOLOR1", rec.NetColor1);
            take("NETCOLOR2", rec.NetColor2);
            rec.Sonota = q.FieldByName(QStringLiteral("SSTR")).AsString();
        }
        q.Close();
        guard.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TPrintDlgBox.GetStyleColorRec"), QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。"));
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。"), e, mtError);
    }
}

// Inserts or updates the row for this user and report. Returns true when there is nothing to save,
// so false means a database failure that has already been shown to the user.
bool PutStyleColorRec(TIBDatabase& db, TIBTransaction& tr, int opCode, bool userColorUse, const TDefaultPrintRec& rec)
{
    if (!userColorUse || rec.PrintName.isEmpty())
        return true;
    try {
        platform::OwnTransaction guard(tr);
        TIBQuery q(&db, &tr);
        q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                                 "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)"));
        q.SQL.Add(QStringLiteral("VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,:LINECOLOR5,"
                                 ":NETCOLOR1,:NETCOLOR2,:SSTR)"));
        // OPCODE and STYLENAME together decide whether an existing row is updated or a new one
        // added, so repeated saves don't pile up rows.
        q.SQL.Add(QStringLiteral("MATCHING (OPCODE,STYLENAME)"));
        // A colour equal to the environment's is stored as -1. If the environment colour is 255, a
        // choice of 255 is saved as -1 and will follow later changes to the environment, while 128
        // is saved as 128.
        auto colour = [](int32_t value, int32_t environment) { return value == environment ? -1 : value; };
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opCode);
        q.ParamByName(QStringLiteral("STYLENAME")).SetAsString(StyleColorKey(rec.PrintName));
        q.ParamByName(QStringLiteral("LINECOLOR1")).SetAsInteger(colour(rec.LineColor1, SystemDef.LineColor1));
        q.ParamByName(QStringLiteral("LINECOLOR2")).SetAsInteger(colour(rec.LineColor2, SystemDef.LineColor2));
        q.ParamByName(QStringLiteral("LINECOLOR3")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("LINECOLOR4")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("LINECOLOR5")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("NETCOLOR1")).SetAsInteger(colour(rec.NetColor1, SystemDef.NetColor1));
        q.ParamByName(QStringLiteral("NETCOLOR2")).SetAsInteger(colour(rec.NetColor2, SystemDef.NetColor2));
        q.ParamByName(QStringLiteral("SSTR")).SetAsString(rec.Sonota);
        q.ExecSQL();
        // Success is returned after the commit, so an exception from the commit itself also ends
        // in false.
        guard.Commit();
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TPrintDlgBox.PutStyleColorRec"), QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。"));
        return false;
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。"), e, mtError);
        return false;
    }
}

// ---------------------------------------------------------------------------
// The print-options dialog
// ---------------------------------------------------------------------------

namespace {

// The base height fits the message and the button panel with no optional area; SetDisplay raises
// it when areas are turned on.
constexpr int kClientWidth = 457;
constexpr int kClientHeight = 181;
constexpr int kBottomHeight = 112;

TxPlButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int modalResult)
{
    auto* b = new TxPlButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->CaptionA().setCaption(caption);
    b->setGeometry(x, y, 88, 26);
    b->setModalResult(modalResult);
    return b;
}

} // namespace

// A hint has the form "short|long". The full text is kept in the "Hint" property and the part
// before the bar becomes the tooltip; without a bar the whole text is used for both.
void SetControlHint(QWidget* w, const QString& hint)
{
    w->setProperty("Hint", hint);
    const qsizetype bar = hint.indexOf(u'|');
    w->setToolTip(bar < 0 ? hint : hint.left(bar));
}

void SetControlHint(TxPlButton* w, const QString& hint)
{
    // The cast selects the QWidget overload; without it this function would call itself endlessly.
    SetControlHint(static_cast<QWidget*>(w), hint);
}

TPrintDlgBox::TPrintDlgBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("PrintDlgBox"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    lblMain = new QLabel(QStringLiteral("メッセージ"), this);
    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setWordWrap(true);
    lblMain->setGeometry(16, 10, 425, 40);

    lblColor = new QLabel(QStringLiteral("色指定:"), this);
    lblColor->setObjectName(QStringLiteral("lblColor"));
    lblColor->setGeometry(24, 64, 80, 22);
    grpColor = new QGroupBox(this);
    grpColor->setObjectName(QStringLiteral("grpColor"));
    grpColor->setGeometry(110, 56, 220, 36);
    btnMono = new TxRadioButton(grpColor);
    btnMono->setObjectName(QStringLiteral("btnMono"));
    btnMono->setText(QStringLiteral("白黒印刷"));
    btnMono->setGeometry(8, 8, 100, 22);
    btnMono->setChecked(true);
    btnColor = new TxRadioButton(grpColor);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setText(QStringLiteral("カラー印刷"));
    btnColor->setGeometry(112, 8, 104, 22);
    btnColorSelect = makeButton(this, "btnColorSelect", QStringLiteral("色選択"), 345, 62, 0);

    lblStartPage = new QLabel(QStringLiteral("開始ﾍﾟｰｼﾞ:"), this);
    lblStartPage->setObjectName(QStringLiteral("lblStartPage"));
    lblStartPage->setGeometry(24, 104, 80, 22);
    txtStartPage = new TxEdit(this);
    txtStartPage->setObjectName(QStringLiteral("txtStartPage"));
    txtStartPage->setAlignment(taRightJustify);
    txtStartPage->setImeMode(imDisable);
    txtStartPage->setText(QStringLiteral("1"));
    txtStartPage->setGeometry(110, 102, 60, 24);

    chkBoth = new TxCheckBox(this);
    chkBoth->setObjectName(QStringLiteral("chkBoth"));
    chkBoth->setText(QStringLiteral("両面印刷用に余白を調整する"));
    chkBoth->setGeometry(24, 140, 300, 22);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    HintArea = new QPlainTextEdit(pnlBottom);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setGeometry(16, 4, 425, 58);
    btnPreview = makeButton(pnlBottom, "btnPreview", QStringLiteral("プレビュー"), 65, 74, mrOk);
    btnCopy = makeButton(pnlBottom, "btnCopy", QStringLiteral("コピー"), 161, 74, mrOk);
    btnOK = makeButton(pnlBottom, "btnOK", QStringLiteral("OK"), 257, 74, mrOk);
    btnCancel = makeButton(pnlBottom, "btnCancel", QStringLiteral("キャンセル"), 353, 74, mrCancel);
    // Positions pnlBottom, so the panel has to exist by this point.
    SetClientHeight(kClientHeight);

    // One handler serves three buttons. Capturing b by value lets btnOKClick tell which was
    // pressed after the loop variable is gone.
    for (TxPlButton* b : {btnPreview, btnCopy, btnOK})
        connect(b, &TxPlButton::clicked, this, [this, b] { btnOKClick(b); });
    connect(btnCancel, &TxPlButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnColorSelect, &TxPlButton::clicked, this, [this] { btnColorSelectClick(); });

    HintObject = HintArea;
    MainCaptionColor = palette().color(QPalette::WindowText);
    ColorArea = StartPageArea = BothArea = PreviewButton = CopyButton = false;
    FPrefixID = QStringLiteral("020-");
    // Set last, once everything is built; FormShow reports an error and schedules a close when it
    // is false.
    InitFlg = true;
}

TPrintDlgBox::~TPrintDlgBox() = default;

// Fixes the window size and pins the button panel to the bottom edge. A height of 300 puts the
// panel at y = 188, below the duplex box that ends at 162.
void TPrintDlgBox::SetClientHeight(int height)
{
    setFixedSize(kClientWidth, height);
    pnlBottom->setGeometry(0, height - kBottomHeight, kClientWidth, kBottomHeight);
}

void TPrintDlgBox::SetOKButtonToF12()
{
    Child_OKButton = btnOK;
}

// Clearing FirstTimeFlg comes after SetDisplay, which reads it to decide on sizing. Later calls
// refresh the contents but keep the height.
void TPrintDlgBox::SetPrepare(bool value)
{
    FPrepare = value;
    SetHintText();
    SetDisplay();
    FirstTimeFlg = false;
}

void TPrintDlgBox::SetDisplay()
{
    // Reset here so that a cancelled dialog still reports nvprNone.
    FPrintResult = nvprNone;
    setWindowTitle(WindowTitle);
    lblMain->setText(MainCaption);
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, MainCaptionColor);
    lblMain->setPalette(pal);

    lblColor->setVisible(ColorArea);
    grpColor->setVisible(ColorArea);
    btnColorSelect->setVisible(ColorArea);
    lblStartPage->setVisible(StartPageArea);
    txtStartPage->setVisible(StartPageArea);
    chkBoth->setVisible(BothArea);
    btnPreview->setVisible(PreviewButton);
    btnCopy->setVisible(CopyButton);

    if (FirstTimeFlg) {
        // Heights replace one another instead of adding up: the colour area alone gives 250, and
        // either of the lower areas gives 300 whatever else is shown.
        int height = kClientHeight;
        if (ColorArea)
            height = 250;
        if (StartPageArea)
            height = 300;
        if (BothArea)
            height = 300;
        SetClientHeight(height);
    }
    // Loading must come first, because the restore step parses the option text that the load puts
    // into the record.
    GetStyleColorRec();
    SaveRestoreSonota(QStringLiteral("Fukugen"));
}

void TPrintDlgBox::SetHintText()
{
    SetControlHint(btnMono, QStringLiteral("白黒で印刷する場合に選択します。|白黒で印刷する場合に選択します。"));
    SetControlHint(btnColor, QStringLiteral("色付きで印刷する場合に選択します。|色付きで印刷する場合に選択します。\r\n"
                                            "「色選択」ﾎﾞﾀﾝを押すと好みの色に変更できます。"));
    SetControlHint(btnColorSelect, QStringLiteral("「色選択」画面を開きます。|「色選択」画面を開きます。\r\n"
                                                  "「ｶﾗｰ印刷」を行う場合の色を指定します。"));
    SetControlHint(txtStartPage,
                   QStringLiteral("1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。|1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。"));
    SetControlHint(chkBoth, QStringLiteral("偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。|偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。\r\n"
                                           "両面への印刷は「印刷」ﾎﾞﾀﾝ押下後に表示する「印刷」画面で「ﾌﾟﾛﾊﾟﾃｨ」ﾎﾞﾀﾝを押して設定します。"));
    SetControlHint(btnPreview,
                   QStringLiteral("帳票の印刷ｲﾒｰｼﾞを画面に表示します。|帳票の印刷ｲﾒｰｼﾞを画面に表示します。"));
    SetControlHint(btnCopy, QStringLiteral("帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。|帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。\r\n"
                                           "ｺﾋﾟｰした情報はﾜｰﾌﾟﾛｿﾌﾄ、表計算ｿﾌﾄで貼り付けられます。"));
    SetControlHint(btnOK, QStringLiteral("帳票を印刷します。|帳票を印刷します。"));
    SetControlHint(btnCancel, QStringLiteral("印刷を取り止めます。|印刷を取り止めます。"));
}

// Runs the free function on the shared record and brings FSonotaList and the widgets in line with
// it. The "::" is needed because the member hides the function of the same name.
void TPrintDlgBox::SaveRestoreSonota(const QString& mode)
{
    if (!FpDefaultPrintRec)
        return;
    TDefaultPrintRec& rec = *FpDefaultPrintRec;
    const QString m = mode.toUpper();
    if (m == u"HOZON") {
        ::SaveRestoreSonota(mode, rec, areas());
        // Split after the save, since saving has just rebuilt the text.
        FSonotaList = fnInputDlgSplitLines(rec.Sonota);
    } else if (m == u"FUKUGEN") {
        FSonotaList = fnInputDlgSplitLines(rec.Sonota);
        ::SaveRestoreSonota(mode, rec, areas());
        // The buttons are only ever switched on here; otherwise they keep their present state,
        // which is monochrome and unchecked after construction.
        if (ColorArea && SonotaValue(rec.Sonota, QStringLiteral("C010")) == u"1")
            btnColor->setChecked(true);
        if (BothArea && SonotaValue(rec.Sonota, QStringLiteral("C020")) == u"1")
            chkBoth->setChecked(true);
    }
}

// The widgets are copied into the record before the Hozon step, which builds its text from those
// fields and not from the widgets.
void TPrintDlgBox::btnOKClick(TxPlButton* sender)
{
    if (FpDefaultPrintRec) {
        TDefaultPrintRec& rec = *FpDefaultPrintRec;
        rec.ColorKbn = btnColor->isChecked() ? 1 : 0;
        rec.StartPage = StartPageFromText(txtStartPage->text());
        rec.Both = chkBoth->isChecked();
    }
    SaveRestoreSonota(QStringLiteral("Hozon"));
    FPrintResult = sender == btnPreview ? nvprPreview : sender == btnCopy ? nvprCopy : nvprPrint;
    setProperty("ModalResult", mrOk);
}

void TPrintDlgBox::btnCancelClick()
{
    setProperty("ModalResult", mrCancel);
}

// Edits the four colours in a second dialog. Accepted colours go into the record and the table at
// once, so cancelling the print dialog afterwards doesn't undo them.
void TPrintDlgBox::btnColorSelectClick()
{
    if (!FpDefaultPrintRec)
        return;
    TDefaultPrintRec& rec = *FpDefaultPrintRec;
    TPrnColorSetBox box(this);
    box.SetProcType(UserColorUse ? 1 : 0);
    box.SetLineColor1(rec.LineColor1);
    box.SetLineColor2(rec.LineColor2);
    box.SetNetColor1(rec.NetColor1);
    box.SetNetColor2(rec.NetColor2);
    box.SetDaialogShowPlace(0, 0, 0, 0, dsOwnerCenter);
    box.SetPrepare(true);
    if (box.exec() == mrOk) {
        rec.LineColor1 = box.LineColor1();
        rec.LineColor2 = box.LineColor2();
        rec.NetColor1 = box.NetColor1();
        rec.NetColor2 = box.NetColor2();
        PutStyleColorRec();
    }
}

void TPrintDlgBox::FormShow()
{
    TBSDI::FormShow();
    if (!InitFlg) {
        fnMessageDlg(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), mtError, {mbYes});
        ScheduleClose();
    }
}

void TPrintDlgBox::FormActivate()
{
    TBSDI::FormActivate();
    if (isVisible())
        btnOK->setFocus();
}

// Saves however the form was closed. After a cancel the widget choices have not been copied into
// the record, so the stored options are those it already held.
void TPrintDlgBox::FormClose()
{
    TBSDI::FormClose();
    hide();
    PutStyleColorRec();
}

// Checks the record and data module before either is dereferenced, and notes the key in FRecordID.
void TPrintDlgBox::GetStyleColorRec()
{
    if (!FpDefaultPrintRec || !UserColorUse || FpDefaultPrintRec->PrintName.isEmpty() || !DM)
        return;
    FRecordID = StyleColorKey(FpDefaultPrintRec->PrintName);
    ::GetStyleColorRec(DM->IBDatabaseDEF, DM->IBTransactionDEF, SystemDef.OPCODE, UserColorUse, *FpDefaultPrintRec);
}

bool TPrintDlgBox::PutStyleColorRec()
{
    // Having nothing to save counts as success, matching the free function.
    if (!FpDefaultPrintRec || !UserColorUse || FpDefaultPrintRec->PrintName.isEmpty() || !DM)
        return true;
    FRecordID = StyleColorKey(FpDefaultPrintRec->PrintName);
    return ::PutStyleColorRec(DM->IBDatabaseDEF, DM->IBTransactionDEF, SystemDef.OPCODE, UserColorUse,
                              *FpDefaultPrintRec);
}
