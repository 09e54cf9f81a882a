#pragma once
// Records of the operator's session that the data module keeps: the grid
// styles the operator's font and colours are applied to, and the request the
// data-password prompt is shown with.

#include "common/uAccRecord.h"

#include <QFont>
#include <QString>

#include <functional>

// One grid style of the data module: its font and background colour
// (a BGR colour value as stored in the settings).
struct TDMGridStyle {
    QFont Font;
    TColor Color = 0;
};

// The grid styles every grid of the system takes by default. fnGetSYSDEF
// gives them the operator's font and colours.
struct TDMGridStyles {
    TDMGridStyle cxStyleTitle;
    TDMGridStyle cxStyleTitleTop;
    TDMGridStyle cxStyleTitleEnd;
    TDMGridStyle cxStyleTitleRow;
    TDMGridStyle cxStyleMeisai;
    TDMGridStyle cxStyleMeisaiOdd;
    TDMGridStyle cxStyleMeisaiEven;
    TDMGridStyle cxStyleGokei;
    TDMGridStyle cxStyleSelect;
    TDMGridStyle cxStyleInactive;
};

// What the data-password prompt shows and what it gives back (InputText).
struct TDataPasswordPromptRec {
    QString WindowTitle;
    QString MainCaption;
    TColor MainCaptionColor = 0;  // BGR; 0 the window-text colour, 255 red
    QString InputText;
    int InputMaxLength = 0;
    QString InputHint;
    int Attempt = 1;  // 1..3
};

// Shows the prompt modally and returns the modal result (1 = OK). The dialog
// layer installs the real prompt; tests install their own.
using TDataPasswordPromptProc = std::function<int(TDataPasswordPromptRec&)>;
extern TDataPasswordPromptProc DataPasswordPromptProc;
