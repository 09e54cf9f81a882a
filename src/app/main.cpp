// rendo-wizard: the linkage wizard ("連動ﾃﾞｰﾀの作成").
//
//   rendo-wizard                          started alone
//   rendo-wizard "window,message,function,path"   started by the tax program
//
// The exit code is the end state: 0 the file was written, 1 cancelled or
// closed, 2 failed or not started.

#include "communication/CkTusinWrap.h"
#include "communication/z5TusinForm.h"
#include "communication/z5TusinSettei.h"
#include "database/dialogs/AppIniCreate.h"
#include "database/dialogs/DataPasswordPrompt.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "datasets/z5MyNumberPrompt.h"
#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "print/datalist/z5DataListPrint.h"
#include "print/datalist/z5DataSentakuPrintDlg.h"
#include "ui/xQtJapanese.h"
#include "ui/z5MessageDlg2.h"
#include "wizard/st14.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardStartup.h"
#include "platform/os/PrivateFiles.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Nothing written from here on is readable by other users.
    platform::restrictNewFilesToOwnerAndGroup();
    QApplication app(argc, argv);
    fnLoadQtJapanese();
    pcInstallMessageDialog();
    // Data sets travel only in AES-encrypted archives: a ZIP library without
    // AES ends the program here, before anything is sent or received.
    if (!fnStartupZipAesCheck())
        return 2;
    pcInstallDataPasswordPrompt();
    pcInstallMyNumberPasswordPrompt();
    pcRegisterSyotokuzeiDataExport();
    pcRegisterDataSentaku();
    pcRegisterTusinSettei();
    pcRegisterDataTusin();
    pcInstallDataSentakuCommands([](const TConvertFb30Rec& rec) { return ConvertOldDataSet(rec); });
    pcInstallServerSentaku();
    // F8 of the data-selection dialog prints the list it shows, in its order.
    DataSentakuCommands().Print = [](TDataSentakuBox& box) {
        std::vector<TDataListPrintEntry> list;
        list.reserve(box.FDataList.size());
        for (const TDataSentakuRec& r : box.FDataList)
            list.push_back(TDataListPrintEntry{r.Data, r.ChildData});
        DataListPrint(&box, 0, list, std::vector<int>(box.FOutputDataList.begin(), box.FOutputDataList.end()));
    };
    // A missing local connection file gets the connection-settings dialog's
    // initial settings.
    DefaultLocalIniWriter = [] {
        TAppIniCreateBox box;
        return box.MakeLocalIniFile(1);
    };
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return fnWizardMain(args);
}
