#pragma once
// TBSDI: the base form of every dialog of the system.
//
// Set-up runs in two phases: the TBSDI constructor does the base set-up
// (FormCreate), then the dialog's own constructor changes the defaults and
// sets InitFlg when its own set-up succeeded. The first show runs the one-time
// set-up (history start, zoom, remembered size); a close saves the size and
// ends the history. Keys: Esc cancels a dialog-style form, F12 clicks its OK
// button (or closes a sizeable form). Modal results keep their numbers (OK 1,
// Cancel 2, Yes 6, No 7...); Esc and the close box give Cancel.
//
// A form frees itself after it closes (deleteLater) unless ManualFree is set;
// a dialog on the stack must set ManualFree.
//
// Database services (form sizes, operation history, typed settings, remembered
// input values) are in SDIData.h; the base form calls them through the
// connections of the data module link.

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "ui/GamenKeyValue.h"
#include "ui/uAccInterface.h"
#include "ui/z5CxCtrlsHelper.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QAbstractButton;
class QWidget;
class TIBTransaction;
class TxPlButton;

// The border kinds the base form tells apart.
enum TFormBorderStyle : std::uint8_t { bsSizeable, bsDialog };

// ---------------------------------------------------------------------------
// Rules of the base form, free of windows
// ---------------------------------------------------------------------------

// Inputs of the placement of a form before it is shown.
struct TDaialogPlaceInput {
    bool FirstTime = true;
    QRect Form;                // current position and size (Left, Top, Width, Height)
    QRect WorkArea;            // the desktop work area
    bool MainFormShowing = false;
    QRect MainForm;            // the main form's frame rectangle
    int FlameHeight = 0, TittleHeight = 0, MenuBarHeight = 0, ControlBarHeight = 0;
    int ALeft = 0, ATop = 0, AWidth = 0, AHeight = 0;
    TsdiDaialogShowPlace Place = dsScreenCenter;
    bool Dialog = false;       // border style bsDialog
};
struct TDaialogPlace {
    bool Keep = false;          // the form stays where it is
    bool ScreenCenter = false;  // the platform centres the form when shown
    int Left = 0;
    int Top = 0;
};
// Where the form goes. A form whose top-left corner would leave the work area
// is clamped to it for every border style, so its title bar stays reachable.
TDaialogPlace fnDaialogShowPlace(const TDaialogPlaceInput& in);

// The key filter of numeric fields: backspace, return and digits pass; mode 1
// rejects everything else (character 0), 2 lets "-" pass, 3 "-" and one ".",
// 4 "/", any other mode returns the key unchanged.
QChar fnKeyRestrict(int mode, QChar key, const QString& buff);
// What the hint panel shows for a hint "short|long": the long part, or the
// whole text without a bar.
QString fnHintLongPart(const QString& hint);
// The cell of the 16-cell period panel for a starting month number (1-3 -> 0-2,
// 4-6 -> 4-6, 7-9 -> 8-10, 10-12 -> 12-14, other 0).
int fnKikanPanel16Cell(int kaisino);

// A dialog's window frame: title and close button only, no minimise or
// maximise (a window manager left to itself gives a dialog all of them).
void pcSetDialogFrame(QWidget* dialog);
// Codes 11..47 give 1..37, 99 gives 38, any other 0.
int fnGetFinNo(int code);
// The text an edit holding `text` would hold after `add` is typed over its
// selection (start, length) or at its caret: only the selection is replaced;
// then fitted to maxLength code points (0 = no limit) and trimmed of half- and
// full-width blanks.
QString fnCaretPosAddText(const QString& text, int selStart, int selLength, const QString& add, int maxLength);

// Zoom: the operator's font against the system's default font.
// Scale in percent (sizes in points); 100 when the default size is 0.
int fnZoomScale(int nowPointSize, int defaultPointSize, int screenPpi);
// Pixels per inch for a scale, rounded half away from zero.
int fnZoomPpi(int scale, int basePpi);
// |now height| / |default height| rounded down to `decimals` decimals; 1 when
// the default height is 0.
double fnZoomRaito(int nowHeight, int defaultHeight, int decimals);

// The size and place stored for a form at close.
struct TFormSizeStoreInput {
    QRect Form;              // position and size
    bool Maximized = false;
    QSize MainClient;        // client size of the main form (invalid when there is none)
    int ControlBarHeight = 0;
    int FlameHeight = 0;
};
QRect fnFormSizeToStore(const TFormSizeStoreInput& in);

// ---------------------------------------------------------------------------
// Hooks of the base form into the data module
// ---------------------------------------------------------------------------

// Re-reads the open data set's definition (the data module's fnGetAccInfo);
// installed by the host's main form, called at the first show when AccDefRead.
extern std::function<bool()> AccDefReadProc;

// ---------------------------------------------------------------------------

class TBSDI : public QDialog {
    Q_OBJECT
public:
    explicit TBSDI(QWidget* parent = nullptr, TFormBorderStyle border = bsSizeable);
    ~TBSDI() override;

    TFormBorderStyle BorderStyle() const { return m_border; }

    // Properties of the base form.
    WId ParentHandle() const { return m_parentHandle; }
    void SetParentHandle(WId value);
    QString ParentTitle;
    int DataType = 0;
    bool MenuMin = false;
    bool HistAdd = false;
    bool MultiShow = false;
    bool FormSize = false;
    bool AccDefRead = false;
    bool Zoom = false;
    // Tool tips of the form (the operator's setting at creation); each control
    // takes the setting again at the first show.
    bool ShowHint = false;
    int ZoomRank = 0;
    bool CreateCancelFlg = false;
    bool InitFlg = false;
    bool ShoweEventExecFlg = false;
    bool FirstTimeFlg = true;
    bool BtnExecFlg = false;
    bool ImeOnFlg = false;
    QPointer<QWidget> HintObject;
    bool ManualFree = false;
    bool LockMode = false;
    bool GridReSize = false;
    bool UpdateSiten = false, UpdateKamoku = false, UpdateHojo = false, UpdateBumon = false,
         UpdateKobetuGenka = false;
    QString GamenValue;
    int GamenMode = 0;
    bool MouseRButtonEnable = false;
    bool DeactivateFlg = false;
    int CBOX_DEFNUM = 0;
    int KikanPanelStno = 0;
    int ZoomDpi = 96;
    double ZoomRaito = 0;
    int Scale = 100;
    int InitScale = 100;
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    int KeepSize = 0;
    quint16 LastKey() const { return m_lastKey; }

    // Work areas for descendants.
    TBALANCE CKMKREC;
    TSWKREC CSWKREC;
    std::vector<TQSORT> QSDIM;
    std::vector<TBALANCE> KMKDIM;

    // The descendant's OK button, clicked by F12.
    QPointer<QWidget> Child_OKButton;
    bool Child_OKButton_FocusMove = true;

    // Public operations.
    void SetDaialogShowPlace(int ALeft, int ATop, int AWidth, int AHeight, TsdiDaialogShowPlace AShowPlace);
    void SetHint(QWidget* activeObject, QWidget* hintObject);
    // Sets up every date edit of the form that is not yet set up from the
    // settings: era entry and era display by SystemDef.NengoSwitch, the era table,
    // the colours of disabled parts. The first show does it for the date edits
    // left; a dialog that changes these settings calls it first.
    void InitDateEdits();
    void ZoomActive();
    bool fnChangePermission() const { return false; }
    QChar fnKeyRestrict(int mode, QChar key, const QString& buff) const { return ::fnKeyRestrict(mode, key, buff); }
    int ShowHtmlHelp();
    // The help page of the form (HelpFile of the form).
    QString HelpFile;

    // The form's own grid styles: design values until the first show gives them the
    // operator's colours (InitFormProperty); views bound by SetGridViewStyles follow.
    TcxGridStyles cxStyleRepoDef;
    // Gives a view the form's styles: content, odd and even records (swapped when the
    // view alternates and rowCount is odd), header, selection and inactive selection.
    void SetGridViewStyles(QTableView* view, int rowCount);

    // Size memory (the form's own size and its controls' design sizes).
    void SetFSizeParUIControl();
    void InitFormProperty();
    void GetFormSize();
    void PutFormSize();
    void FreeControlSize();
    void ResetSizeContainer();
    void ResetFSizeParGridUIControl();
    void ResetSizeGridUIControl(QObject* sender, int defValueChange);
    void SetInitFormSize(int ATop, int ALeft, int AWidth, int AHeight, bool AReSet);

    // Settings of the open data set (ACCREG, SISETREG, ACCDEF2) and history.
    QString RegGroup() const { return m_regGroup; }
    void SetRegGroup(const QString& value);
    QVariant fnGetAccReg(const QString& group, const QString& field, const QString& type, const QString& val);
    void pcPutAccReg(const QString& group, const QString& field, const QString& type, const QVariant& val);
    QVariant fnGetSisetuItem(const QString& scode, const QString& group, const QString& field, const QString& type,
                             const QVariant& val);
    void pcPutSisetuItem(const QString& scode, const QString& group, const QString& field, const QString& type,
                         const QVariant& val);
    QString fnGetSysKCODE(const QString& par);
    QString fnGetSysKNAME(const QString& par);
    int fnGetFinNo(int code) const { return ::fnGetFinNo(code); }
    void PutProcRirekiInfo(int mode);
    void ZenkaiGamenValueFukugen();
    void GamenValueHozon();
    QString CaretPosAddText(QObject* sender, const QString& text) const;
    // 1 when the date lies in the audited (locked) range of the open data
    // set, else 0. With AShowMessage 1 a refused date is explained by the
    // kind of operation (0 entry, 1 change, 2 delete, 3 undelete, 4 transfer,
    // 5 delete by date, 6 creation; other kinds show nothing).
    int IsKansaZumiHizuke(int AProcType, TDateTime AHizuke, int AKessan, int AShowMessage);
    TGamenKeyValue& GamenKeyValue() { return *m_gamenKeyValue; }
    QStringList REGLIST1, REGLIST2, REGLIST3;

    // The form's transaction on the open data set (nullptr without one).
    TIBTransaction* IBTransactionDAT() const { return m_trDat.get(); }

    void done(int r) override;
    void reject() override;

protected:
    // The show check every descendant's show routine calls first: 1 when the
    // form may be shown, -1 when not (its close is then scheduled).
    int CheckShowForm(TIShowType showType);
    // Closes the form once the current event has been handled.
    void ScheduleClose();

    // Hooks in the life cycle, each calling the base behaviour first when overridden.
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormClose();
    virtual void FormKeyUp(int& key, Qt::KeyboardModifiers shift);

    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    // Listener of the input-method notifications.
    void IMEStartEndNotify(QObject* window, bool start);

private:
    // The operator's colours into the form's grid styles, and the bound views redrawn.
    void ApplyOperatorGridColors();
    void EditContextPopup(QWidget* edit);
    void FormCreate();
    void InitKikanControls();
    void focusChanged(QWidget* now);
    TIBTransaction* datTransaction();

    struct TControlSize {
        QPointer<QWidget> Widget;
        QRect Bounds;
        int Tag = 0;
        int ItemHeight = 0;
        double RowHeight = 0;
        int HeaderHeight = 0;
        std::vector<int> ColWidth;
        bool Grid = false;
    };

    TFormBorderStyle m_border;
    WId m_parentHandle = 0;
    quint16 m_lastKey = 0;
    QString m_regGroup;
    std::unique_ptr<TGamenKeyValue> m_gamenKeyValue;
    std::unique_ptr<TIBTransaction> m_trDat;
    std::vector<TControlSize> m_sizes;
    int m_resizeFlg = 0;
    int m_baseWidth = 0, m_baseHeight = 0, m_fontHeight = 0;
    bool m_closing = false;
    QFont m_sizeFont;
    // The form sees the program's events through a filter of the application
    // (TApplicationFilter); the delivery it is handing over now. A form may
    // also be installed on one of its own controls: the application then
    // shows it the same event at the same control twice in one step, and
    // only the step marked here acts on a key.
    class TApplicationFilter;
    std::unique_ptr<TApplicationFilter> m_appFilter;
    const QEvent* m_appEvent = nullptr;
    const QObject* m_appWatched = nullptr;
    const QEvent* m_keyEvent = nullptr;
    QPointer<QWidget> m_keyWidget;
    int m_keyCode = 0;
    quint64 m_keyTime = 0;
    // The application's focus notification; cut in the destructor, before the
    // form's children are torn down and move the focus.
    QMetaObject::Connection m_focusConnection;
};
