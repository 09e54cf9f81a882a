// The print command of the data-set lists: the print dialog, then the list print.

#include "common/uAccMessage.h"
#include "print/Quendrix_Class.h"
#include "print/datalist/z5DataListPrint.h"
#include "print/datalist/z5DataSentakuPrintDlg.h"

// False covers a refused empty list, a cancelled dialog and a failed write alike, so a caller
// cannot tell them apart by the result.
bool DataListPrint(QWidget* owner, int PrintType, const std::vector<TDataListPrintEntry>& list,
                   const std::vector<int>& output)
{
    // The test is on `output`, not `list`: a filter can leave entries in `list` with no index to
    // print. Returning here keeps the dialog from opening at all.
    if (output.empty()) {
        if (PrintType == 1)
            fnMessageDlg(QStringLiteral("共有データリストが表示されていません。"), mtInformation, {mbYes});
        else
            fnMessageDlg(QStringLiteral("データリストが絞り込みにより表示されていません。"), mtInformation, mbOK);
        return false;
    }
    TDefaultPrintRec rec;
    InitDefRecord(rec);
    rec.PrintName = QStringLiteral("DataSentakuList");
    TDataSentakuPrintDlg dlg(owner);
    dlg.ProcType = 0;
    dlg.UserColorUse = false;
    // The dialog keeps working on this record through the pointer, so `rec` has to outlive `dlg`.
    dlg.SetDefaultPrintRec(&rec);
    dlg.WindowTitle = PrintType == 1 ? QStringLiteral("共有データリストの印刷") : QStringLiteral("データリストの印刷");
    dlg.MainCaption = PrintType == 1 ? QStringLiteral("共有データリストを印刷します。") : QStringLiteral("データリストを印刷します。");
    dlg.MainCaptionColor = dlg.palette().color(QPalette::WindowText);
    dlg.MainHint = QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。|"
                                  "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");
    dlg.PreviewButton = true;
    dlg.CopyButton = false;
    dlg.SetPrepare(true);
    if (dlg.exec() != mrOk)
        return false;
    if (dlg.PrintResult() != nvprPrint && dlg.PrintResult() != nvprPreview)
        return false;
    TPrDataList printer;
    // Copied only after exec(), because the dialog writes its stored choices into `rec.Sonota`
    // when OK is handled.
    printer.FDefaultPrintRec = rec;
    printer.FPrintType = PrintType;
    printer.FDataList = list;
    // These are positions in FDataList, so both vectors must come from the same call.
    printer.FOutputDataList = output;
    printer.FYousiHoukou = dlg.FYousiHoukou;
    try {
        return printer.PrintOut(dlg.PrintResult() == nvprPrint ? 1 : 0, 1, 1);
    } catch (const EQuendrixIOError& e) {
        // The print-data file could not be written (the reason is in the print
        // error log, the cut file is gone).
        fnMessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}

bool DataListPrintFromCatalogue(QWidget* owner)
{
    const std::vector<TDataListPrintEntry> list = ReadDataListForPrint();
    std::vector<int> output;
    // Builds the identity order: three rows give 0, 1, 2. An empty catalogue gives an empty
    // `output`, which DataListPrint answers with its message for type 0.
    for (int i = 0; i < int(list.size()); ++i)
        output.push_back(i);
    return DataListPrint(owner, 0, list, output);
}
