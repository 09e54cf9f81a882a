// F8 of the shared-data list: the list print of the print library, shared-list type.

#include "datasets/shared/z5ServerSentaku.h"

#include "print/datalist/z5DataListPrint.h"
#include "print/datalist/z5DataSentakuPrintDlg.h"

bool fnKyoyuListPrint(QWidget* AOwner, const TDataSentakuRecArray& AList, const std::vector<int32_t>& AOutput)
{
    std::vector<TDataListPrintEntry> list;
    list.reserve(AList.size());
    for (const TDataSentakuRec& e : AList)
        list.push_back(TDataListPrintEntry{e.Data, e.ChildData});
    return DataListPrint(AOwner, 1, list, std::vector<int>(AOutput.begin(), AOutput.end()));
}
