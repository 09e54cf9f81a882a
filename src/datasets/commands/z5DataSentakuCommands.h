#pragma once
// Fills the command hooks of the data-selection dialog with the data-set
// commands: copy and paste, take-out, save and restore (with their folder
// dialogs), details, data conversion, the data-place settings and the save
// and restore of the mode that only chooses a target folder.

#include <functional>

class TDataSentakuBox;
struct TDataCmdTarget;
struct TConvertFb30Rec;

// Installs the hooks (program start-up). `AConvertOldDataSet` imports the old
// data the converter exported into the row's folder (the data-set
// maintenance's migration); without it a conversion reports failure.
void pcInstallDataSentakuCommands(std::function<bool(const TConvertFb30Rec&)> AConvertOldDataSet = {});

// The focused row of the dialog as the commands take it (false: no row).
bool fnFocusedTarget(TDataSentakuBox& ABox, TDataCmdTarget& ATarget, int& ARow);
