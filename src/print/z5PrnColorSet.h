#pragma once
// The report colour dialog ("帳票色の選択"): the four colours of a report (frame
// lines, ruled lines, heading rows, total rows). With ProcType 0 it edits the
// operator's environment colours and saves them with the operator's settings;
// with ProcType 1 it edits one report's colours (the caller stores them) and
// offers the link back to the environment colours. The colour picker's sixteen
// custom colours are kept per operator under "Pallet_CustomColor", as lines
// "ColorA=BBGGRR" .. "ColorP=BBGGRR" (hex of the stored colour value).

#include "common/uAccRecord.h"
#include "ui/SDI.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class TxPlButton;

// The colour picker: starts on `colour`, offers the custom colours (updated in
// place when the user changes them); true with the colour chosen. Tests replace it.
using TColorPickProc = std::function<bool(QColor& colour, QStringList& customColors)>;
TColorPickProc SetColorPickProc(TColorPickProc proc);

// The sixteen custom colours of a stored list ("ColorA=..".."ColorP=.."); a
// missing or unreadable entry is white. Lines may end with CR LF, LF or CR.
std::array<QColor, 16> CustomColorsFromList(const QString& text);
// The list text of sixteen custom colours (CR LF line ends).
QString CustomColorsToList(const std::array<QColor, 16>& colours);
// The list used when the operator has none stored: sixteen white entries, each ended by CR.
QString DefaultCustomColorList();

class TPrnColorSetBox : public TBSDI {
    Q_OBJECT
public:
    explicit TPrnColorSetBox(QWidget* parent = nullptr);
    ~TPrnColorSetBox() override;

    int ProcType() const { return FProcType; }
    void SetProcType(int value) { FProcType = value; }
    TColor LineColor1() const { return FColors[0]; }
    TColor LineColor2() const { return FColors[1]; }
    TColor NetColor1() const { return FColors[2]; }
    TColor NetColor2() const { return FColors[3]; }
    void SetLineColor1(TColor c) { setColor(0, c); }
    void SetLineColor2(TColor c) { setColor(1, c); }
    void SetNetColor1(TColor c) { setColor(2, c); }
    void SetNetColor2(TColor c) { setColor(3, c); }
    // The colour a panel shows (frame, ruled, heading, total).
    TColor PanelColor(int index) const;
    QString CustomColorList() const { return FCustomColorList; }

    void SetPrepare(bool value);

    std::array<QFrame*, 4> Panels{};
    std::array<TxPlButton*, 4> ChangeButtons{};
    QLabel* lblKankyoColor = nullptr;
    TxPlButton* btnOK = nullptr;
    TxPlButton* btnCancel = nullptr;

    void btnLineColorClick(int tag);
    void lblKankyoColorClick();

protected:
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setColor(int index, TColor c);
    void paintPanel(int index, TColor c);
    void btnOKClick();

    bool FPrepare = false;
    int FProcType = 0;
    std::array<TColor, 4> FColors{};
    QString FCustomColorList;
};
