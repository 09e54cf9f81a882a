#pragma once
// The print dialog of the data-set lists: the base print options with the paper
// orientation ("縦" portrait, "横" landscape; the code column is printed only in
// landscape). The orientation chosen is kept per operator as "P010=0|1" in the
// report's stored choices. DataListPrint is the print command of both lists.

#include "print/z5PrintDlg.h"

#include <vector>

class QGroupBox;
class QLabel;
class TxRadioButton;
struct TDataListPrintEntry;

class TDataSentakuPrintDlg : public TPrintDlgBox {
    Q_OBJECT
public:
    explicit TDataSentakuPrintDlg(QWidget* parent = nullptr);

    int FYousiHoukou = 0;   // 0 portrait, 1 landscape

    void SetPrepare(bool value) override;

    QLabel* lblYousi = nullptr;
    QGroupBox* grpYousi = nullptr;
    TxRadioButton* btnYousiTate = nullptr;
    TxRadioButton* btnYousiYoko = nullptr;

protected:
    void SetDisplay() override;
    void SetHintText() override;
    void btnOKClick(TxPlButton* sender) override;
    void SaveRestoreYousiHoukou(const QString& mode);
};

// The print command of a data-set list (PrintType 0 the data-selection list,
// 1 the shared-data list): refuses an empty list, asks for the print options
// and the orientation, then previews or prints the entries of `output` (indexes
// into `list`). True when something was printed or previewed.
bool DataListPrint(QWidget* owner, int PrintType, const std::vector<TDataListPrintEntry>& list,
                   const std::vector<int>& output);
// The same for the catalogue rows of the operator's group, all of them in order
// (the entry point until the data-selection dialog calls DataListPrint itself).
bool DataListPrintFromCatalogue(QWidget* owner);
