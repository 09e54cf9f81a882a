#pragma once
// The print choices of one report (TDefaultPrintRec) as the print-options
// dialogs fill them, with the rules those dialogs apply to them: the defaults,
// the per-operator key of the stored choices and the other settings ("Sonota",
// name=value lines); and the print-options dialog TPrintDlgBox, the base of the
// reports' own print dialogs.

#include "common/uAccRecord.h"
#include "ui/SDI.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TDefaultPrintRec {
    QString PrintName;
    int32_t ColorKbn = 0;       // 0 mono, 1 colour
    int32_t StartPage = 1;
    bool Both = false;
    int32_t PrintFontType = 0;
    int32_t TitleFontSize = 16;
    int32_t HeaderFontSize = 9;
    int32_t DetailFontSize = 10;
    int32_t LineColor1 = 0, LineColor2 = 0, NetColor1 = 0, NetColor2 = 0;
    QString Sonota;
};

// Defaults of a report's choices; the colours are the operator's environment colours.
void InitDefRecord(TDefaultPrintRec& rec);
// The stored key of a report: "020-" + name, upper case, cut to 40 characters, trimmed.
QString StyleColorKey(const QString& printName);
// The value of a name in name=value lines (CR LF, LF or CR); empty when absent.
QString SonotaValue(const QString& sonota, const QString& name);

class TIBDatabase;
class TIBTransaction;

// The dialog's switches that decide which stored choices apply.
struct TPrintDlgAreas {
    bool ColorArea = false;
    bool StartPageArea = false;
    bool BothArea = false;
};

// "Hozon": the base keys of the choices into Sonota ("C010=1" for colour, "C020=1"
// for the two-sided margin, each only with its area shown; other keys are dropped).
// "Fukugen": the stored keys back into the record. Any other mode does nothing.
void SaveRestoreSonota(const QString& mode, TDefaultPrintRec& rec, const TPrintDlgAreas& areas);
// The start page typed by the user: no number gives 1, 0 gives 1, a negative number is kept.
int StartPageFromText(const QString& text);

// The operator's stored choices of a report (STYLECOLOR on the system database):
// a stored colour of -1 keeps the record's (environment) colour; SSTR replaces Sonota.
// Nothing happens without per-operator colours or without a report name. A database
// error is reported and the record is left as it was.
void GetStyleColorRec(TIBDatabase& db, TIBTransaction& tr, int opCode, bool userColorUse, TDefaultPrintRec& rec);
// Stores the choices: a colour equal to the operator's environment colour is stored
// as -1, so it follows later changes of the environment. One row per operator and
// key (UPDATE OR INSERT on the table's key). False after an error (rolled back).
bool PutStyleColorRec(TIBDatabase& db, TIBTransaction& tr, int opCode, bool userColorUse, const TDefaultPrintRec& rec);

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class TxCheckBox;
class TxEdit;
class TxPlButton;
class TxRadioButton;

// The print-options dialog: mono or colour, the number of the first page, the
// margin for two-sided printing, and print, preview or copy. The caller fills a
// record (InitDefRecord, PrintName), hands it over with SetDefaultPrintRec, sets
// the texts, the area and button switches and UserColorUse, calls
// SetPrepare(true) and exec(); with result 1 it reads PrintResult and the record.
// With UserColorUse the report's choices are kept per operator in STYLECOLOR:
// read when the dialog is laid out, written whenever it closes (also on Cancel).
// The dialog only hides when it closes; the caller frees it.
class TPrintDlgBox : public TBSDI {
    Q_OBJECT
public:
    explicit TPrintDlgBox(QWidget* parent = nullptr);
    ~TPrintDlgBox() override;

    int ProcType = 0;
    bool UserColorUse = false;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor;
    QString MainHint;
    bool ColorArea = false;
    bool StartPageArea = false;
    bool BothArea = false;
    bool PreviewButton = false;
    bool CopyButton = false;

    TDefaultPrintRec* DefaultPrintRec() const { return FpDefaultPrintRec; }
    void SetDefaultPrintRec(TDefaultPrintRec* rec) { FpDefaultPrintRec = rec; }
    TNvPrintModalResult PrintResult() const { return FPrintResult; }
    // The STYLECOLOR key of the record's report (set when the row is read or written).
    QString RecordID() const { return FRecordID; }
    const QStringList& SonotaList() const { return FSonotaList; }

    // Lays the dialog out for the properties (hints, then display).
    virtual void SetPrepare(bool value);
    bool Prepare() const { return FPrepare; }
    void SetOKButtonToF12();

    // The report's stored choices of the logged-on operator (needs the data module).
    void GetStyleColorRec();
    bool PutStyleColorRec();

    QLabel* lblMain = nullptr;
    QLabel* lblColor = nullptr;
    QGroupBox* grpColor = nullptr;
    TxRadioButton* btnMono = nullptr;
    TxRadioButton* btnColor = nullptr;
    TxPlButton* btnColorSelect = nullptr;
    QLabel* lblStartPage = nullptr;
    TxEdit* txtStartPage = nullptr;
    TxCheckBox* chkBoth = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    TxPlButton* btnPreview = nullptr;
    TxPlButton* btnCopy = nullptr;
    TxPlButton* btnOK = nullptr;
    TxPlButton* btnCancel = nullptr;

protected:
    virtual void SetDisplay();
    virtual void SetHintText();
    // "Hozon" packs the choices into Sonota, "Fukugen" restores them (see the free function).
    virtual void SaveRestoreSonota(const QString& mode);
    virtual void btnOKClick(TxPlButton* sender);
    void btnCancelClick();
    void btnColorSelectClick();
    // Moves the hint area and the buttons to the bottom of a client of this height.
    void SetClientHeight(int height);

    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;

    QStringList FSonotaList;
    TDefaultPrintRec* FpDefaultPrintRec = nullptr;
    TNvPrintModalResult FPrintResult = nvprNone;
    QString FPrefixID;
    QString FRecordID;
    QWidget* pnlBottom = nullptr;

private:
    TPrintDlgAreas areas() const { return {ColorArea, StartPageArea, BothArea}; }
    bool FPrepare = false;
};

// Sets a control's hint ("short|long"; the long part is shown in the hint area).
void SetControlHint(QWidget* w, const QString& hint);
void SetControlHint(TxPlButton* w, const QString& hint);
