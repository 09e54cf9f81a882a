#pragma once
// The rules of the wizard's pages, apart from the widgets: which pages a
// target keeps, the income kind of a data set, the period dates of the
// calculation range, the check of the intermediate file's path and the text
// of the summary page.

#include "platform/core/TDateTime.h"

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

// A range of the period panel after one of its rules, and the information
// message to show with it (empty: none).
struct TKikanRange {
    int32_t Stno = 0;
    int32_t Edno = 0;
    QString Message;
    bool operator==(const TKikanRange&) const = default;
};

// The corporate targets ("HJ", "RC", "GC") tell the user when a data set that
// starts within the year is calculated over the whole year: one wording when
// page 3 is left, another when the panel is clicked.
extern const QString kKikanTukiNextMessage;
extern const QString kKikanTukiClickMessage;

// After a click on the period panel (stno..edno as the click left it; lastNo
// the panel's last selectable cell). Without range moving the start is the data
// set's first cell startMNum. "HJ", "RC", "GC": the start is startMNum; with
// kaisiNo 1 the end becomes 7 (first half) up to cell 7, else 15 (whole year);
// with kaisiNo 2 or more the range is the whole year, with the click message
// when the end was not already there. "SY": a start on a quarter cell moves
// back one cell. "UG_G": nothing. Any other target: an end just before the
// last selectable cell moves onto 15, an end just before a quarter cell onto
// that cell.
TKikanRange fnKikanPanelMouseUpRule(const QString& rendoSakiId, bool kikanMove, int32_t startMNum, int32_t kaisiNo,
                                    int32_t stno, int32_t edno, int32_t lastNo);

// When page 3 is left: "HJ", "RC", "GC" as after a click, with the message of
// this step; "SY": a start on a quarter cell moves back one cell; any other
// target keeps the range.
TKikanRange fnKikanPage3NextRule(const QString& rendoSakiId, int32_t startMNum, int32_t kaisiNo, int32_t stno,
                                 int32_t edno, int32_t lastNo);

// The consumption-tax prefixes with a first period they can carry: "SY31" from
// 2019-10-01, "SY35" from 2023-10-01. Empty when the period end may be used;
// otherwise the refusal's two lines ("\r" between them).
QString fnSyKikanRefusal(const QString& gyoumuPrefix, TDateTime periodEnd);

// The page-4 check of the intermediate file's path text: an empty message
// when it may be used; otherwise the warning to show. A path that names no
// file, and a file directly in the root folder "/", are refused. A bare name
// is looked at where it is saved: in the Documents folder myDoc.
QString fnCheckExportFilePath(const QString& text, const QString& myDoc = QString());

// The page-4 check of the folder the file goes to (path as
// fnResolveExportFilePath gives it): an empty message when a file can be
// created there; otherwise the warning to show (the folder does not exist, is
// not a folder, or a file cannot be created in it, tried for real). The
// Documents folder myDoc a bare name goes to may be missing (a new account):
// the export makes it, so the folder it is made in is checked instead.
QString fnCheckExportFolder(const QString& path, const QString& myDoc = QString());

// Where a path of page 4 is saved and shown: an absolute path as it is; a bare
// file name or a relative path below the Documents folder myDoc.
QString fnResolveExportFilePath(const QString& text, const QString& myDoc);

// Whose export an existing intermediate file holds, as its own header says:
// KOMONSAKINAME and the fiscal start and end of BASIC ("yyyymmdd", empty
// when the file's header has none). Known is false for a file that does not
// exist or is no intermediate file (no REPORT with a BASIC naming a client).
struct TExportFileOwner {
    bool Known = false;
    QString Name;
    QString From;
    QString To;
    int32_t Kind = 0;  // the income kind (SYOTOKUSYURUI 1-4); 0 when the header has none
};
TExportFileOwner fnReadExportFileOwner(const QString& path);

// The question asked before the file at `path` is replaced by the export of
// `exp`: empty when there is no such file or it holds the same data set's
// export (the same client name and, where the header has them, the same
// fiscal start and end and the same kind of data set: business, real estate
// or agriculture); otherwise the question naming the file, and for
// another data set's export both data sets. It is asked with いいえ as the
// default: the file is kept unless the user says otherwise.
QString fnOtherDataSetFileQuestion(const TComDataExport& exp, const QString& path);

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
