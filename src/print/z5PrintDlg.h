#pragma once
// The print choices of one report (TDefaultPrintRec) as the print-options
// dialogs fill them, with the rules those dialogs apply to them: the defaults,
// the per-operator key of the stored choices and the other settings ("Sonota",
// name=value lines).

#include "uAccRecord.h"

#include <QString>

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
