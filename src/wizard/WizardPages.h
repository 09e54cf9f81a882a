#pragma once
// The rules of the wizard's pages, apart from the widgets: which pages a
// target keeps, the income kind of a data set, the period dates of the
// calculation range, the check of the intermediate file's path and the text
// of the summary page.

#include "TDateTime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class TComDataExport;

// 1 for the quarter and settlement cells (3, 7, 11, 15); the month of each
// cell is PeriodMonthOfCell of the financial-data loader's unit.
extern const std::array<int32_t, 16> QuarterCellFlags;

// The pages removed at creation: "page6", "page7", "page8" always, "page4"
// when a parent program gave the path, then by target ID.
QStringList fnRemovedWizardPages(const QString& rendoSakiId, bool hasParent);

// Income kind of a data set: 0 unless an individual's data (DATATYPE 2): then
// 1, 3 for real estate (CODETYPE 2), 4 for agriculture (CODETYPE 4).
int32_t fnSyotokuSyurui(int32_t dataType, int32_t codeType);

// "START": the closing date of the range's first month; "END": of its last
// month (the cell before the end cell when the panel's last selectable cell is
// not 15 and equals the end cell); anything else 0.
TDateTime fnGetPeriodDate(const QString& kind, int32_t kikanFrom, int32_t kikanTo, int32_t lastNo, int32_t sime,
                          TDateTime fiscalStart);

// The page-4 check of the intermediate file's path text: an empty message
// when it may be used; otherwise the warning to show. A path that names no
// file, and a file directly in the root folder "/" (the system drive of this
// platform), are refused.
QString fnCheckExportFilePath(const QString& text);

// Where a path of page 4 is saved and shown: an absolute path as it is; a bare
// file name or a relative path below the Documents folder myDoc.
QString fnResolveExportFilePath(const QString& text, const QString& myDoc);

// What the summary page reads from the controls of pages 3 and 4.
struct TSummaryInput {
    bool IncomeGroupVisible = false;   // GroupBox3c
    bool RadioEigyou = false;          // RadioButton3c
    bool RadioSonota = false;          // RadioButton3d
    bool Utiwake = false;              // checkSinkokuUtiwake
    int32_t PanelStno = 0;
    int32_t PanelEdno = 0;
    int32_t PanelLastNo = 15;
    bool TaxIncluded = true;           // RadioButton3a
    bool HasParent = false;
    QString Edit4a;
    QString MyDoc;
    int32_t StartMNum = 0;
    int32_t EndMNum = 0;
};

// Copies the choices into the export object (income kind, breakdown flag,
// range, tax mode and, without a parent, the file path resolved against the
// Documents folder) and returns the summary lines.
QStringList fnBuildSummary(TComDataExport& exp, const TSummaryInput& in);
