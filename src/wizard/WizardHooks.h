#pragma once
// The wizard's answers to the library's host hooks (MenuControlProc,
// ModuleRunProc, DataBaseValidateProc) and the dialog base's AccDefReadProc.
// The main form installs them when it is created and clears them when it is
// destroyed; the other host hooks stay unassigned.
//
// ModuleRunProc is the dialog layer's launcher of dialogs started by name
// (RunRegisteredModule of uAccInterface), which builds the option lines,
// shows the dialog and frees a modal one after it returns.

#include <QString>
#include <QVariant>

#include <cstdint>

// The wizard has no host menu window: every command is answered with 0.
int32_t MenuControlHook(int32_t command, const QString& text);

// The damage check of a data set after a failed connection: validates the
// data file in dataPath (through the server on hostName when the connection
// goes through the server, fnThroughServer, else locally) and answers 1 (sound) or 0 (damaged) in result.
// Damaged: SystemDef.DataHasonFlg becomes 1, the user is told unless silent,
// and the data set is marked damaged in the catalogue (DATA_STATUS = 1 in the row of the
// operator's group) and in
// its folder's information file; a failure of that marking is logged and the
// result still answered. When the check could not run at all the result is
// TDM::ValidateNotChecked (-1): the data set is neither reported sound nor
// marked damaged. A data set an administrator shut down answers
// ValidateShutDown (-2, database/ValidateResult.h): nothing is marked, and unless silent the user is
// told that it is shut down, not damaged.
void DataValidatedHook(const QString& hostName, const QString& dataPath, int32_t silent, QVariant& result);

// The dialogs' re-read of the open data set's definition at their first show
// (AccDefReadProc of the dialog base): false, with the definition in memory as
// it was, when no data set is open or the read fails (logged).
bool AccDefReadHook();

// Installs / clears the hooks.
void pcInstallWizardHooks();
void pcClearWizardHooks();
