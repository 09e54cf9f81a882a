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
