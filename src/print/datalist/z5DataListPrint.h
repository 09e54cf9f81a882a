#pragma once
// The print of the data-set lists: the data-selection list (numbered by the
// catalogue's row number) and the shared-data list (numbered by position),
// written as a print-data file through the print component and previewed or
// printed.

#include "datasets/core/z5ComDataSentaku.h"
#include "print/Quendrix_Class.h"
#include "print/z5PrintDlg.h"

#include <memory>
#include <vector>

// One entry of a list with the child data sets listed under it.
struct TDataListPrintEntry {
    TDataListRec Data;
    std::vector<TDataListRec> Child;
};

class TPrDataList {
public:
    TPrDataList();

    int FPrintType = 0;                         // 0 data-set list, 1 shared-data list
    TDefaultPrintRec FDefaultPrintRec;
    std::vector<TDataListPrintEntry> FDataList;
    std::vector<int> FOutputDataList;           // indexes of the entries to print, in order
    int FYousiHoukou = 0;                       // 0 portrait, 1 landscape

    // Mode 1 prints, 0 previews. The result is the component's.
    bool PrintOut(int Mode, int PrnDlg, int Copie);
    // Writes the print-data file only and returns its name (the file is kept).
    QString WriteDataFile();
    TQuendrix& Tool() { return *PTool; }

private:
    void writeDocument();
    int PrintPageHeader();
    void writeRow(const TDataListRec& rec, int y, const QString& number);

    std::unique_ptr<TQuendrix> PTool;
    int m_page = 1, m_row = 0;
    int m_rows = 55, m_right = 2000, m_bottom = 2820;
    QString m_font;
};

// The catalogue rows of the operator's group (DATALIST, ordered by number) with
// their children (CHILD_DATALIST), read through the system database link.
std::vector<TDataListPrintEntry> ReadDataListForPrint();

// Prints (Mode 1) or previews (Mode 0) the data-set list of the catalogue in the
// orientation given (0 portrait, 1 landscape); the entry point used until the
// data-selection dialog calls TPrDataList itself.
bool PrintDataSetList(int Mode, int YousiHoukou);
