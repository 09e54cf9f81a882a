#pragma once
// The working marks of a data set (the STATE of its information file: in use,
// being saved, restored, copied, pasted ...) and what puts right a mark whose
// work no longer runs.
//
// Whoever writes a working state into a folder's information file holds an
// flock on the folder's ".nvbusy.lock" until it writes the idle state back
// (TDataInfomation does this for every state it writes). The kernel drops the
// lock when the process ends in any way, so a mark whose lock nobody holds
// was left by a program that was killed or lost its power: nothing a dead
// process could keep (a timeout, a process number) decides it.
//
// Such a stale mark is recognised where the information file is read
// (TDataInfomation::ReadIniFile: the list, the state checks, the details)
// and put right there: an unfinished paste is undone, the work files of the
// stopped save, restore or copy go, the catalogue row is rewritten from the
// data set the folder now holds, and the state becomes idle. A mark whose
// holder cannot be told (a share without flock) or whose leftovers cannot be
// undone stays, and the refusal names the way out (the details' state
// recovery).

#include "datasets/core/uAccClasses.h"

#include <QString>
#include <QStringList>

// The lock file of the working mark, in the data folder.
extern const QString DataMarkLockName;

// The states a road sets while it works on the data set (not idle, error,
// the operator's catalogue lock or damage).
bool fnIsWorkingStatus(TNvDataStatus AStatus);

// Takes the mark's lock of a local folder for this process (kept until
// fnReleaseDataMark). False when another process holds it or it cannot be
// taken (the reason goes to the log).
bool fnHoldDataMark(const QString& AFolder);
void fnReleaseDataMark(const QString& AFolder, bool AKeepLockFile = false);
// This process holds the folder's mark.
bool fnDataMarkHeldHere(const QString& AFolder);

enum class TDataMarkHolder { Alive, Gone, Unknown };
// Whether the road that set the folder's mark still runs: Alive while a
// process (this one included) holds the lock, Gone when nobody does (or no
// road ever took it), Unknown when the folder's file system cannot tell.
TDataMarkHolder fnDataMarkHolder(const QString& AFolder);

// A file a road keeps while its mark stands (a save's ".part" file beside the
// backup, a restore's copy of the backup in the work folder), noted so that a
// stopped road's copy is found and removed. A file directly in the data
// folder is noted by its name in the information file; any other in this
// program's own work folder, never in the data folder: a name a data folder's
// files hold is removed only when it is one entry of that folder. The notes
// go with the idle state (fnForgetDataMarkWork).
void fnNoteDataMarkWork(const QString& AFolder, const QString& AFile);
void fnForgetDataMarkWork(const QString& AFolder);

// --- Paste leftovers -------------------------------------------------------
// A paste stages the new entries in ".nvpaste-<id>", moves the old entries it
// replaces into ".nvpaste-old-<id>" (with ".nvpaste-new", the names it adds)
// and renames that folder to ".nvpaste-done-<id>" once every new entry is in
// place.
extern const QString PasteEntryPrefix;
extern const QString PasteAsidePrefix;
extern const QString PasteDonePrefix;
extern const QString PasteNewNamesFile;
// Puts the target back as it was before the paste whose aside folder is given.
// Only entries of the target itself are touched: a name of the names file that
// is not one (a separator, "..", an absolute path, a link leading out) is
// refused and logged; an aside folder that is a link is no paste's (false).
bool fnRollBackPaste(const QString& ATarget, const QString& AAside);
// Undoes what a paste into the folder that was stopped half-way left behind:
// the old entries come back, staging copies go. False when an old entry could
// not be put back (it stays in its hidden folder).
bool fnRecoverPasteLeftovers(const QString& ATarget);

// --- Recovery ----------------------------------------------------------------
enum class TDataMarkRecovery {
    NotNeeded,  // no working mark, or not a local folder of a stand-alone office
    Running,    // its road still runs (or its holder cannot be told)
    Recovered,  // the leftovers went and the state is idle
    Failed      // the leftovers could not be undone, or the state not written
};
// Puts right the folder's working mark when its road no longer runs: the
// state in its information file, or a mark's lock file its holder left (its
// information file may be moved aside by a stopped paste).
TDataMarkRecovery fnRecoverStaleDataMark(const QString& AFolder);
// The same for every folder of a list (the catalogue as it is read). True when
// a stopped paste or restore was put right (its catalogue row was rewritten).
bool fnRecoverStaleDataMarks(const QStringList& AFolders);
// Scratch files the roads make beside the data set (a local folder's or a
// server's): the restore's and copy's "<database>.restoring", the restore's
// cut backup, a save's copy without personal numbers; a paste into a
// distributed child stages its file in a folder of its own.
QStringList fnDataMarkScratchFiles(const QString& AFolder);
// The work files a rebuild through a server makes beside the data set: the
// safety copy ("fmacc2.fd_") and the backup ("fmacc2.fb_"), full copies of
// the data set.
QStringList fnRebuildWorkFiles(const QString& AFolder);
// Removes the scratch and work files beside a server's data set (through the
// data module's file routine).
void fnRemoveServerScratchFiles(const QString& AFolder);
// The next look at server data sets whose catalogue rows a road locked: the
// scratch and work files a road stopped by a lost connection left beside
// each go, only while no run marks the data set (a live run's are left).
void fnSettleStoppedServerRoads(const QStringList& AFolders);
// A rebuild through a server stopped (killed, or cut off from the server)
// after it had put its rebuilt file in place, which it notes on the server
// just before, or before it noted that with the data set it began with
// still in place, whole: while no run marks the data set, the lock it left
// on the folder's catalogue row is taken off and its copies go, as the
// rebuild would have done; nothing is rebuilt again. True when that was done.
bool fnSettleStoppedRebuild(const QString& AFolder);
// The same question for one data set, whatever it holds, and its files
// removed when no run marks it: false while a run marks it or that cannot be
// told (nothing removed).
bool fnSettleStoppedServerRoad(const QString& AFolder);
// The leftovers of any stopped road in the folder (paste, scratch files, noted
// work files), for the details' state recovery, which the operator asks for.
// False when a paste could not be undone.
bool fnRemoveDataMarkLeftovers(const QString& AFolder);
// Whether the company a catalogue row names and the one of the data set its
// folder holds after a recovery are two (a stopped paste or restore placed
// another client's data set there); a name missing on either side tells
// nothing.
bool fnIsAnotherCompany(const QString& ANamed, const QString& AHeld);
// Someone else is connected to the data set in the folder: another operator
// through the server, or another program of this computer with an engine of
// its own. The one check of every road that reads, replaces or removes a
// data set's file; a folder without a data set has nobody on it.
bool fnDataSetInUse(const QString& AFolder);
// What every refusal for a data set in use says after its own first line.
QString fnDataSetInUseReason();
// The recovery hint of a refused working state whose road does not run here
// (empty while it runs); for a take-out's lock, the ways to undo it; for a
// road's lock (ARoadLock, see fnIsRoadDataLock: a rebuild, a restore, a paste
// ...), which road it is and the way out of one a stopped road left.
QString fnDataMarkHint(const QString& AFolder, TNvDataStatus AStatus, int32_t ARoadLock = 0);
// The words of a road's catalogue lock: what it is and its way out.
QString fnRoadLockText(int32_t ARoadLock);
// The way out of a road's catalogue lock a stopped road left.
QString fnRoadLockWayOut(int32_t ARoadLock);
