#pragma once
// Taking a data set of the database server out to this computer's own
// catalogue and bringing it back. Both directions travel through a backup
// file in the temporary folder and a second data-selection dialog opened over
// the local catalogue; the system database is reconnected at each switch and
// the server's settings always come back, also after an error.
//
// The server row is locked before the local catalogue is opened and released
// again only when the local restore did not happen; a bring-back whose
// restore does not complete puts the previous lock back. When the server
// cannot be reached again, the user is told what happened and where each copy
// stands. The exchange file lies in a folder of its own below the temporary
// folder, readable by this user only, removed after use (it may hold personal
// numbers).

#include "datasets/commands/z5DataCommands.h"

#include <QString>

#include <functional>

// The connection settings a take-out switches.
struct TTakeOutSettings {
    TNvAppType AppType = nvatSA;
    QString SERVERNAME;
    QString IBPATHDEF;
    QString IBPATHDAT;
    int32_t DataSeigenNasi = 0;
    int32_t SystemDBVerMajor = 0;
    int32_t SystemDBVerMinor = 0;
    int32_t SystemDBVerRev = 0;
};

// A take-out writes what it does into its exchange folder ("takeout.row":
// the office, the row, the lock it sets). The restore on this computer that
// reads its backup from that folder notes its target there before it starts,
// so a take-out killed on the way can be told apart: one whose restore never
// placed a data set took nothing out, and its lock may be undone.
void fnNoteTakeOutTarget(const QString& AExchangeFolder, const QString& ATarget);

class TDataTakeOutCmd {
public:
    TDataCommandCtl* Commands = nullptr;       // save and restore on the server side
    TDataSentakuListCtl* Catalogue = nullptr;  // the server's catalogue

    // Which way (0 take out, 1 bring back): the take-out question by default;
    // false when cancelled.
    std::function<bool(int32_t lockKbn, int32_t& syoriKbn)> AskDirection;
    // The data-selection dialog over the local catalogue with its option
    // lines; returns 1 only when the chosen row was restored (or saved).
    // Empty: the registered data-selection dialog, shown modally.
    std::function<int32_t(const QString& options)> RunLocalSelection;
    // The local data folder (the common application-data folder's data).
    std::function<QString()> LocalDataFolder;

    // True after a completed take-out or bring-back, and in SBC installations.
    bool DataMochidashi(TDataCmdTarget& ARow);
    // The lock columns of a row: flag 0 clears, 1 sets (code 0: the operator).
    // False when the catalogue could not be written (after its message).
    bool SetLockColumns(TDataListRec& ARow, int32_t AFlag, int32_t ACode);

    static TTakeOutSettings CurrentSettings();

private:
    // A lock of the row left by a take-out of this computer that was stopped
    // before a data set arrived here: offers to undo it. False when the
    // operator declined (nothing is done then).
    bool undoStrandedTakeOut(TDataListRec& ARow);
    // The row's lock as the catalogue holds it now (ALock: its operator
    // number, 0 none): true, after the lock column's refusal, when another
    // operator holds it.
    bool refusedOtherLock(const TDataCmdTarget& ARow, int32_t& ALock);
    int32_t runLocalSelection(const QString& options);
    bool switchToLocal();
    bool switchBack(const TTakeOutSettings& saved);
    bool reconnect(const QString& host);
};
