#pragma once
// Fills the command hooks of the data-selection dialog with the data-set
// commands: copy and paste, take-out, save and restore (with their folder
// dialogs), details, data conversion, the data-place settings and the save
// and restore of the mode that only chooses a target folder.

#include <QString>

#include <cstdint>
#include <functional>

class TDataSentakuBox;
struct TDataCmdTarget;
struct TConvertFb30Rec;
using TConvertOldDataSetProc = std::function<bool(const TConvertFb30Rec&, const std::function<void(const QString&)>&)>;

// Installs the hooks (program start-up). `AConvertOldDataSet` imports the old
// data the converter exported into the row's folder (the data-set
// maintenance's migration, given a sink for its progress lines); without it a
// conversion reports failure.
void pcInstallDataSentakuCommands(TConvertOldDataSetProc AConvertOldDataSet = {});

// The focused row of the dialog as the commands take it (false: no row).
bool fnFocusedTarget(TDataSentakuBox& ABox, TDataCmdTarget& ATarget, int& ARow);

// --- Shared copies of a stand-alone office (the share server's areas) -----
// Fetches the focused row's shared data set to this PC (1 fetched, 0 not
// fetched or declined, -1 damaged or in use elsewhere); ASilent 1 asks nothing.
int32_t fnKyoyuDataGet(TDataSentakuBox& ABox, int32_t ASilent);
// Stores the focused row's taken data set back on the share (1 stored, 0 not).
int32_t fnKyoyuDataPut(TDataSentakuBox& ABox, int32_t ASilent);
// Makes a focused shared row that is still on the share current before it is
// used (fetched and stored back); false when a needed step failed.
bool fnKyoyuDataSync(TDataSentakuBox& ABox);

// The share area chosen for an empty local row through "共有取得".
struct TKyoyuAreaChoice {
    QString Drive;     // letter of the share drive (no colon)
    QString DataPath;  // folder of the chosen area
    QString DataName;  // list name of the chosen area
};
// Shows the shared-data list for the dialog and returns the choice (true) or
// nothing (false). Filled by the shared-data list's library; while empty,
// "共有取得" on an empty row says the list is not available.
std::function<bool(TDataSentakuBox&, TKyoyuAreaChoice&)>& KyoyuAreaChooser();

// The cloud-share transfers the commands need, filled by the library that
// holds the communication form (results as its entries: 0 done, 1 to 9 failed).
struct TDataCloudHooks {
    // Receives the cloud copy of the folder (Cloud_Jyusin).
    std::function<int32_t(const QString& folder, int32_t ninsyou, int32_t copy)> Jyusin;
    // Reports the area's in-use state (Cloud_Kousin).
    std::function<int32_t(const QString& folder)> Kousin;
    // Receives the cloud copy of a share's data set into the receive folder,
    // which it names (Cloud_Jyusin2 and the form's receive folder).
    std::function<int32_t(const QString& folder, int32_t ninsyou, QString& receiveFolder)> Jyusin2;
};
TDataCloudHooks& DataCloudHooks();
