/*
 * Supplies the start values of the process-wide run settings and defines the one record that holds
 * them.
 */
#include "print/Quendrix_Edit.h"

TPQdrDEF PrintDefDefaults()
{
    // Fields not set below keep their member initialisers: 0, false or an empty text.
    TPQdrDEF d;
    d.PRINTERNUM = -1;
    d.PaperSize = 9;
    d.OutPutPaper = 0;
    d.PaperName = QStringLiteral("A4");
    d.BINNUM = 7;
    d.NETCOLOR1 = 12632256;
    d.NETCOLOR2 = 12632256;
    d.OcrGreen = 2932224;
    d.OcrBlue = 11298335;
    d.OcrBrown = 2302797;
    d.OcrPink = 8323824;
    d.OcrOrange = 4305918;
    d.OcrViolet = 9452887;
    d.OcrPurple = 7608962;
    d.FORMPRINT = true;
    d.ShowDLG = true;
    d.Zoom = 10;
    d.CurrentPage = true;
    d.ModeSw = true;
    d.PaperLength = 2970;
    d.PaperWidth = 2100;
    d.Scale = 100;
    d.Copies = 1;
    d.PrintQuality = -4;
    d.Duplex = 1;
    d.V_RATIO = 1000;
    d.H_RATIO = 1000;
    d.Permit = true;
    d.PageBango.Alignment = 2;
    d.PageBango.Format = QStringLiteral("(%d/%d)");
    d.PageBango.FontName = QStringLiteral("ＭＳ 明朝");
    d.PageBango.FontSize = 10;
    return d;
}

// Filled by a call during start-up, so static initialisers in other source files must not rely on
// it.
TPQdrDEF PrintDef = PrintDefDefaults();
