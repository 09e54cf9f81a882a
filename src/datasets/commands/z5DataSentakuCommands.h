#pragma once
// Fills the command hooks of the data-selection dialog with the data-set
// commands: copy and paste, take-out, save and restore (with their folder
// dialogs), details, data conversion, the data-place settings and the save
// and restore of the mode that only chooses a target folder.

class TDataSentakuBox;
struct TDataCmdTarget;

// Installs the hooks (program start-up).
void pcInstallDataSentakuCommands();

// The focused row of the dialog as the commands take it (false: no row).
bool fnFocusedTarget(TDataSentakuBox& ABox, TDataCmdTarget& ATarget, int& ARow);
