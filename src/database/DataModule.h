#pragma once
// The data module: the one owner of the process's database connections (the
// system database, the open data set, the prior-year data set and the
// file-manager database), their transactions and reusable statements, and the
// operations that connect, open and describe a data set.
//
// One instance, DM, lives from start-up to the end of the program. Creating
// it fills the shared link through which the common code reaches the
// connections (uAccDbLink), the tax-master loader of uAccTaxCmp and the
// data-module services of the data-set information record; destroying it
// clears them again.
//
// Credentials: every connection logs in with SystemDef.IBUSER and
// SystemDef.PASWORD exactly as configured (the password keeps its case). On a
// stand-alone installation the embedded engine opens the files and checks no
// password; for a database server the local connection settings supply a
// user that owns the databases (the in-use check reads the server's
// monitoring tables, which show other users' attachments only to the owner
// or an administrator). No password is built into the program.
//
// Errors of the operations are reported through the one database error
// handler (pcErrFbAccess) or the detail dialog, and the operation returns its
// failure value; none raises unless stated.

#include "common/uAccRecord.h"
#include "common/uAccTaxCmp.h"
#include "database/ConnectDiagnosis.h"
#include "database/DataModuleOperator.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBSQL.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class TAccRegGroup;

// The maximum length of a grid edit item whose length follows the data set.
struct TDMEditItem {
    int32_t MaxLength = 0;
};

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Connections (declared first: they outlive the transactions and
    // statements below them).
    TIBDatabase IBDatabaseDEF;
    TIBDatabase IBDatabaseDAT;
    TIBDatabase IBDatabaseZEN;
    TIBDatabase IBFileMan;

    TIBTransaction IBTransactionDEF;
    TIBTransaction IBTransactionDAT;
    TIBTransaction IBTransactionDATSS;
    TIBTransaction IBTransactionDATStable;
    TIBTransaction IBTransactionZEN;
    TIBTransaction IBTransactionZENStable;
    TIBTransaction IBTransactionDAT_Thread;
    TIBTransaction IBTransFileMan;

    TIBQuery IBQSysDefGet;
    TIBQuery IBQSysDefPut;
    TIBQuery IBQACC1;
    TIBQuery QueryDef;
    TIBQuery IBQACC2;
    TIBSQL IBSQL1;
    TIBSQL IBSQLDEF;
    TIBQuery IBQACC3;
    TIBQuery IBQueryFileMan;
    TIBSQL IBSQLFileMan;
    TIBStoredProc IBStoredProcPUTEVENT;

    // Edit items whose length fnGetAccInfo sets for the open data set.
    TDMEditItem cxEditRepo_Text_SCODE{2};
    TDMEditItem cxEditRepo_Text_BCODE{4};
    TDMEditItem cxEditRepo_Text_KCODE{4};
    TDMEditItem cxEditRepo_Text_HCODE{4};
    TDMEditItem cxEditRepo_Text_Syohyo{6};

    // The folder on the database server that GetConectionTcp puts in place of
    // a shared folder's host and share ("c:\pelmora\sharedata" unless the
    // installation configures another).
    QString ServerShareDataFolder = QStringLiteral("c:\\pelmora\\sharedata");

    // --- Connections -------------------------------------------------------

    // The database name of a connection: remote "host/port:folder<sep>file"
    // when the connection goes through the server (fnThroughServer: every
    // host of an installation that is not stand-alone, "127.0.0.1" too; with
    // forceRemote also an empty one), else the local path "folder/file". The separator of
    // a remote name follows the folder's own form ("\" for a folder written
    // with backslashes, else "/").
    static QString fnDatabaseName(TNvAppType appType, const QString& host, const QString& folder,
                                  const QString& fileName, bool forceRemote = false);
    // "user_name=", "password=", "lc_ctype=" from SystemDef and FbCharSet.
    static QStringList fnConnectParams();
    // The words a user reads when a run that replaces the data set's file
    // (a rebuild, a structure update) holds it: this computer's program or,
    // through a server, another user's, whose hold ends by itself within
    // minutes when that computer went away.
    static QString fnHeldDataSetText();

    bool fnAccDefConnected(const QString& AHostName = QString(), bool AExceptOn = true);
    bool fnAccFileManConnected(const QString& AHostName = QString());
    // Connecting while another data set is open first rolls back the open
    // work of the old connection's transactions (logged), then disconnects it.
    bool fnAccDatConnected(const QString& AHostName = QString(), const QString& AIBPathDat = QString(),
                           bool AIniWrite = false);
    // Always true. Empties AccInf and the tax-code master.
    bool fnAccDatDisConnected(const QString& AIBPathDat = QString(), bool AIniWrite = false,
                              bool ADataListUpdate = false, bool AReplace_AccDef1_ListName = false);
    bool fnAccDatZenkiConnected(const QString& AHostName, const QString& AIBPathDat);
    bool fnAccDatZenkiDisConnected(const QString& AIBPathDat = QString());
    // True when another attachment to the database file exists (kind 0 the
    // system database, 1 a data set). Asks the server's monitoring table on a
    // connection to that file: the open connection of this process when it
    // is attached to that file (counted itself only with AKeepOwnConnection),
    // else a short connection of its own that is not counted.
    bool AccDatInConnection(uint8_t ADBKind, const QString& AHostName, const QString& ADataPath,
                            bool AKeepOwnConnection);
    // Before a road that opens, replaces or deletes the data set in the
    // folder: one found shut down with no live hold (shut by hand, a copy of
    // a shut file) is offered back to normal use in a question, and brought
    // online on Yes. False when it stays shut on the user's word (or could
    // not be brought back, said in words): the road stops. A live hold, or
    // anything else that keeps it, is left to the road's own look.
    bool fnOfferShutDataSetBack(const QString& AHostName, const QString& AIBPathDat);
    bool AccDatDropDatabase(const QString& AHostName, const QString& AIBPathDat);
    int32_t ValidateFbDataBase(const QString& AHostName, const QString& ADataName, int32_t ASilent,
                               int32_t AKyoseiCheck);
    bool GetConectionTcp(const QString& AUncPath, QString& ARemoteHostName, QString& ARemotePath) const;
    void SETEVENT(int32_t EVENTNO, int32_t OPCODE, const QString& TXT);

    // Validation handlers of the grid edit items: each may replace the value
    // (then ErrorText is emptied and Error set false).
    static void cxEditRepo_Curr_Kingaku11PropertiesValidate(QVariant& DisplayValue, QString& ErrorText, bool& Error);
    static void cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(QVariant& DisplayValue, QString& ErrorText, bool& Error);
    static void cxEditRepo_Text_Hizuke6PropertiesValidate(QVariant& DisplayValue, QString& ErrorText, bool& Error);

    // --- The data set's definition --------------------------------------------

    bool fnGetAccInfo();
    bool fnGetTaxMst(TTaxKbnList& ATaxKbnList);
    // AField must be a plain column name (letters, digits, "_"); any other
    // name is refused as an error.
    QString fnGetAccTotalName(const QString& AKGroup, const QString& AField);
    bool fnPutAccTotalName(const QString& AKGroup, const QString& AField, const QString& AValue);
    TNvZaimuDataType GetZaimuDataType();
    TNvZaimuDataType GetZaimuDataType(int32_t ADataType, int32_t ACodeType);
    // Raise std::runtime_error for a kind they do not know.
    static QString fnGetDataTypeName(int32_t ADataType);
    static QString fnGetCodeTypeName(int32_t ADataType, int32_t ACodeType, bool AMerge);
    bool IsConnectDataType(int32_t ADataType, int32_t ACodeType, bool AMessageOut);

    // --- Services the opening of a data set relies on ---------------------------

    bool AccFileExists(const QString& AFilePath, TNvAppType AAppType);
    bool ServerFileOperation(const QString& AMode, const QString& AFilePath1, const QString& AFilePath2);
    void SetSystemCode(const QString& AName, QString& AKCODE, QString& AUSERCODE);
    QString KCodeToUserKcode(const QString& AKCode);
    int32_t fnGetJigyoukubun(const QString& pSCODE);
    int32_t GetYukouSiwakeCount(const QString& ASCODE);
    int32_t GetUpDelSiwakeCount(const QString& ASCODE);
    int32_t GetSiwakeCount(const QString& ASCODE);
    bool IsCloudShare(bool ACorvik_StartControl) const;

    // --- Database backup, restore, install folder and validation ------------
    // (DataModuleBackup.cpp) AProtocl is the service protocol (0 TCP, 1 SPX,
    // 2 named pipe, 3 local): 3, or an empty server name, runs the service in
    // this process's embedded engine; otherwise it goes to AServerName at
    // FbPort. ADataBaseName is the database file as the server sees it, AFile
    // the backup file. Credentials are SystemDef.IBUSER / SystemDef.PASWORD;
    // gbak receives them in its environment (ISC_USER, ISC_PASSWORD), never on
    // its command line.
    //
    // A restore never writes over the live database: the backup is restored
    // into a new file beside it (the name with RestoreTempSuffix), that file
    // is validated, and only a sound copy replaces the database, and only
    // while nobody is attached to it. A failed restore leaves the old database
    // as it was. Every restore ends with the data set closed.

    static inline const QString RestoreTempSuffix = QStringLiteral(".restoring");
    // ValidateFDB's answer when the check could not run (the file cannot be
    // attached, the service failed): never reported as sound.
    static constexpr int32_t ValidateNotChecked = -1;

    bool BackupFDB(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName, const QString& AFile,
                   bool ADirect);
    bool RestoreFDB(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName, const QString& AFile,
                    bool ARestoreIndex);
    // Raise std::runtime_error when gbak cannot be started or reports an
    // error (log containing "ERROR", or a non-zero exit code).
    bool BackupFDB_GBak(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName,
                        const QString& AFile, bool ADirect);
    bool RestoreFDB_GBak(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName,
                         const QString& AFile, bool ARestoreIndex);
    // The server's installation folder; empty on failure.
    QString InstallFDB(int32_t AProtocl, const QString& AServerName);
    // 1 sound, 0 damaged (the service reported a non-blank line),
    // ValidateNotChecked when validation could not run. An open data set is
    // closed for the check and opened again afterwards in every case.
    int32_t ValidateFDB(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName);
    // Copy the data set's file to / from a folder (the data set is closed first).
    bool BackupAccFDB(const QString& ADestPath);
    bool RestoreAccFDB(const QString& ASourcePath);
    // gbak in the program folder (SystemDef.EXEPATH) when present there,
    // else the system's /usr/bin/gbak.
    static QString fnGBakPath();

    // --- Local and server-side file services -------------------------------
    // (DataModuleFiles.cpp; AccFileExists and ServerFileOperation above
    // belong here too.) Stand-alone acts on the local file system, client/
    // server and server-based installs through the system database's routines
    // FILEOPERATION / DIRECTORYTEST; any other mode value gives false.
    // Deletes and moves refuse root and system folders.

    QString ServerLongToShortFileName(const QString& AFilePath1);
    bool AccDirectoryExists(const QString& AFilePath, TNvAppType AAppType);
    bool AccMakeDirectory(const QString& AFilePath, TNvAppType AAppType);
    bool AccDeleteDirectory(const QString& AFilePath, TNvAppType AAppType, bool AGomiBako);
    // Files only: a folder is never removed through this call.
    bool AccDeleteFile(const QString& AFilePath, TNvAppType AAppType, bool AGomiBako);
    // Stand-alone: fails when the destination exists. Client/server: copy,
    // then delete the source; the result is that of the delete.
    bool AccMoveFile(const QString& AMotoFilePath, const QString& ASakiFilePath, TNvAppType AAppType);
    bool AccCopyFile(const QString& AMotoFilePath, const QString& ASakiFilePath, TNvAppType AAppType);
    // Always the path itself.
    static QString AccLongToShortFileName(const QString& AFilePath, TNvAppType AAppType);

    // --- Data-set lookups, journal purge and metadata tests -----------------
    // (DataModuleLookups.cpp) Each read starts IBTransactionDAT only when it
    // is not active and ends only what it started; a caller's open work is
    // never committed or rolled back here.

    // Accounts in use by the operator's branch (SystemDef.OPSCODE); -1 when not read.
    int32_t fnGetKamokuCount();
    // Journal counts by mode (1 changed, 2 deleted, 3 current entries, 4
    // current rows of periods above 16 / the branch's highest entry number,
    // 5 current rows of an account and sub-account, else the highest entry
    // number); -1 when not read.
    int32_t fnGetSiwakeCount(int32_t Mode, const QString& Scode, const QString& KCODE, const QString& HCODE);
    // Purges changed and deleted journal rows (DELFLG <> 0 only). Without an
    // account code only modes 1 and 2 delete anything; any other mode deletes
    // nothing and returns false. True when the statement ran.
    bool pcSiwakeDEL(int32_t Mode, const QString& Scode, const QString& KCODE, const QString& HCODE);
    // Name of the branch; a code that is not there (or the company row while
    // branch management is on) falls back to the operator's default branch,
    // which also becomes SystemDef.OPSCODE. Empty when nothing is found or on
    // error (reported).
    QString fnGetSisetumei(const QString& pSCODE);
    // BUMEX of the branch; 1 when the branch is missing. Errors go to the caller.
    int32_t fnGetBumEX(const QString& pSCODE);
    // "major.minor.revision" of ACCVERSION row 1; "0.0.0" when absent or on error.
    QString fnGetDataBaseVer();
    // True unless the operator's level holds both menus 201 and 211. Errors go to the caller.
    bool fnJobRestrict();
    // Past-year balances of the branch's department rows in the period slots
    // before the start month (AccInf.KAISINO); 0 when the year starts with
    // its first month. A start month outside 1..13 is reported and gives 0.
    Currency fnKanendZan(const QString& pSCODE);
    bool fnSisetuKmk_KanendZan(const QString& pSCODE, const QString& pKCODE);
    // Period slots that lie before the start month (KAISINO 2..13); -1 for other values.
    static int32_t fnKanendSlotCount(int32_t AKaisiNo);
    // The branch of the operator keeps departments (BUMEX = 1).
    bool fnBumonTest();
    // Existence tests on the server's system tables (names as stored, upper case).
    bool fnExistence_Table(const QString& __TableName);
    bool fnExistence_Field(const QString& __TableName, const QString& __FieldName);
    bool fnExistence_VIEW(const QString& __VIEWName);
    bool fnExistence_Procedure(const QString& __ProcName);
    bool fnExistence_Trigger(const QString& __TriggerName);

    // --- Typed registry tables (SYSREG, SISETREG) ---------------------------
    // (DataModuleRegistry.cpp) Values are stored as text under a type name:
    // "文字", "論理", "日付", "整数", "金額" and, in SISETREG only, "日時". A read
    // of a missing key stores the default and returns it. Failures are shown
    // and never reach the caller; a read then gives an invalid QVariant.

    QVariant funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val, int32_t AOPCODE);
    QVariant funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val);
    void funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val, int32_t AOPCODE);
    void funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val);
    QVariant fnGetSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                             const QString& _Type, const QVariant& _Val);
    // Changes an existing item only; an item never read is not stored.
    void pcPutSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                         const QString& _Type, const QVariant& _Val);

    // --- Transaction helpers, account codes, operators, generators ----------
    // (DataModuleRegistry.cpp) None shows a dialog; errors reach the caller.

    void SendCommit(TIBTransaction& AIBTransaction);
    void SendRollBack(TIBTransaction& AIBTransaction);
    QString UserKcodeToKCode(const QString& AUKCode);
    // Operators of the group (codes below 10 never listed): AOperatorList gets
    // the codes, the result the display lines "%-2s:%s", each ended by CR LF;
    // a non-empty ATopItem comes first with an empty code.
    QString GetOperatorList(QStringList& AOperatorList, int32_t AGroup, const QString& ATopItem);
    // The generator name must be a plain identifier (letters, digits, "_",
    // "$"); any other name raises std::invalid_argument before the database
    // is asked.
    void SetGeneratorValue(const QString& AGenName, int32_t AValue);
    int32_t GetGeneratorValue(const QString& AGenName);

    // --- System INI table, relay-server accounts, extra data-set fields -----
    // (DataModuleSysIni.cpp)

    // True when the read ran (also when the row is absent: zeros and empty text).
    bool GetSysIni(TSystemIniRec& ASysIni);
    bool SetSysIni(const TSystemIniRec& ASysIni);
    // AIndex outside 0..5 raises std::out_of_range before anything changes.
    void SetRelayServerInfo(int32_t ARec, int32_t AIndex);
    void UpdateRelayServerInfo(int32_t ARec, int32_t AIndex);
    void UpdateRelayServerInfo(int32_t ARec, const QString& AWeb_Holder, const QString& APassword);
    void GetAccInfoXStrField(QString& AValue);
    void SetAccInfoXStrField(const QString& AValue);
    // Opening balance of the owner's capital account (individual data sets;
    // 0 for others). A database error is logged and passed on, never read as 0.
    Currency GetMotoirekinKaisizan(int32_t ANendo, const QString& ASCODE, const QString& ABCODE);

    // --- Era table, versions, timers and other services ---------------------
    // (DataModuleServices.cpp)

    // The era signs of the era combo box, newest first.
    QStringList cxEditRepo_Combo_Gengo;
    void SetGengoRecord();
    void SetSystemDBVersion();
    QString ZenkaiKeyValue(int32_t AOPCODE, const QString& AKey);
    void KeyValueHozon(int32_t AOPCODE, const QString& AKey, const QString& AValue);
    // A composed code below 10000 (group 0) is the operator number itself.
    bool IsOpCode(int32_t AOPCODE, int32_t APassword);
    TDateTime GetDBServerNow();

    // Deferred actions on 100 ms single-shot timers. The close timer closes
    // the form it was given (queued close(), nothing when the form is gone);
    // the start timer runs ModuleRunProc with the stored module, style and
    // option lines. One pending action each; a second request replaces the first.
    void SetTimerFormClose(QObject* AForm);
    void TimerFormCloseTimer();
    void SetTimerSyoriKidou(const QString& AID, int32_t AFormStyle, const QString& AOption);
    void TimerSyoriKidouTimer();
    QTimer& TimerFormClose() { return *FTimerFormClose; }
    QTimer& TimerSyoriKidou() { return *FTimerSyoriKidou; }

    // key=value lines (CR, LF or CR LF; written back with CR LF).
    static QString GetExField_Value(const QString& AExField, const QString& AKey);
    static void SetExField_Value(QString& AExField, const QString& AKey, const QString& AValue);
    static void DeleteExField_Key(QString& AExField, const QString& AKey);

    bool IsCloudShare(const TACCINF& AACCINF, bool ACorvik_StartControl) const;
    int32_t GetDataAccessKbn() const;
    bool IsOpenLimitDialog_ConnectData(int32_t AType);
    // Errors reach the caller; true when the rows were deleted.
    bool DeleteOpInf();
    // The data folder and child folder names of a path below the office's
    // data folder (fnDataFolderNames); on a stand-alone installation they are
    // the catalogue slot and the child row number.
    static void LocalPathToDataDirName(const QString& ALocalPath, QString& ADirName, QString& AChildDirName);
    void LocalPathToDataListRecNo(const QString& ALocalPath, int32_t& ARec, int32_t& AChildRec);

    // --- Journal statistics, data-presence tests, master snapshot -----------
    // (DataModuleStatistics.cpp) Database errors are logged through the error
    // handler and passed on to the caller: a failure is never read as "no data".

    int32_t GetSiwakeCount(const QString& ASCODE, int32_t& AYukouSiwake, int32_t& AUpDelSiwake);
    // Journal rows of year table ANendo (0 this year, 1 and 2 the past years); 0 for other values.
    int32_t GetSiwakeCount(int32_t ANendo, const QString& ASCODE);
    // ANendo outside 0..2 raises std::out_of_range.
    bool GetSiwakeEntry(int32_t ANendo, const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                        const QString& ABCODE);
    bool GetTounendoSiwakeEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetTounendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetKanendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetKaisiZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetGenkaSyokyakuEntry(const QString& ASCODE, const QString& AKCODE);
    bool GetJigyobetuTounendoSiwakeEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuTounendoZanEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuKanendoZanEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuKaisiZanEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuGenkaSyokyakuEntry(int32_t AJigyo, const QString& AKCODE);
    int32_t GetNowMasterInfo(TSavedMasterInfoRec& ASavedMasterInfoRec);
    // 0 unchanged, 1 only the journal counts differ, 2 masters or opening balances differ.
    static int32_t MasterInfoHikaku(const TSavedMasterInfoRec& AMasterInfoRecA, const TSavedMasterInfoRec& AMasterInfoRecB);

    // --- Checks and helpers on the open data set ----------------------------
    // (DataModuleChecks.cpp)

    static bool IsGenkaKeisanBCODE(const QString& ABCODE);
    static QString GetKamokuUseKbnHyoukimei(int32_t AValue);
    static bool IsJimushoNamePrintItem(int32_t AValue);
    // False when no such journal exists; a database error is logged and gives false.
    bool IsKimatuZeinukiSeiseiZumi(int32_t AType, int32_t ASiwakeTable);
    static int32_t GetSyuukeiZeikbn(int32_t AZeikbn, int32_t AType, int32_t ASiwakeTable);
    static int32_t GetOutputZeikbn(int32_t AZeikbn, int32_t AType, int32_t ASiwakeTable);
    int32_t GetOutputZeikbn_TaxSinkokusyo(int32_t AZeikbn, int32_t AType, int32_t ASiwakeTable);
    bool UpdateSiwakeNippouLinkKey(const QString& AOLDBCODE, const QString& ANEWBCODE);
    static QString UlvaronDefaultHCode();
    static QString UlvaronDefaultBCode();
    // SystemDef.SyohyoKirikae above 2 raises std::out_of_range.
    static QString GetShouhyouTitle(int32_t AOutKbn);
    bool IsSyokuchiHojoAri();
    bool IsFurikaeSiwake();
    static bool IsKansaZumiHizuke(TDateTime AHizuke, int32_t AKessan);
    // AJyoken is a condition written by internal callers (never user input);
    // it is inserted into the statement as it is.
    bool IsSyouninZumiSiwake(const QString& AJyoken);
    static int32_t GetIryoHojin_JigyoKbn(const QString& AJigyomei);

    // --- Cache warm-up and server reachability ------------------------------
    // (DataModuleServer.cpp)

    // Milliseconds the reachability check waits for the server's port.
    int32_t FbPortTimeoutMs = 3000;
    // True when stand-alone or when SERVERNAME:FbPort accepts a connection;
    // otherwise the reasons are shown and the result is false.
    bool IsFirebirdRunning();
    // How SERVERNAME:FbPort answers one connection attempt of at most
    // FbPortTimeoutMs: accepted, refused, silent, name unknown, or given up
    // because `cancelled` (asked every tenth of a second) said so. Shows nothing;
    // may run on a worker thread.
    enum class TPortAnswer { Accepted, Refused, Silent, HostNotFound, Cancelled };
    TPortAnswer ProbeServerPort(const std::function<bool()>& cancelled = {}) const;
    // The fault a port answer other than Accepted and Cancelled stands for.
    static TFbConnectFault PortAnswerFault(TPortAnswer answer);
    // -1 clears the operator's input histories; otherwise reads the account
    // tables (and with 1 the past-balance table) once per process. Never raises.
    void GetZandakaCash(int32_t AValue);

    // --- Operator session: settings, rights, data password ------------------
    // (DataModuleOperator.cpp) The operator's SYSDEF row and SYSREG entries,
    // the menu and branch rights, and the data-password prompt. Reads and
    // writes start IBTransactionDEF / IBTransactionDAT only when not active and
    // end only what they started; a failed write rolls back what it started.

    // The grid styles the operator's font and colours are applied to.
    TDMGridStyles cxStyleRepository1;
    bool fnGetSYSDEF();
    bool fnPutSysdef();
    bool fnPutSysdefJisyoField();
    QString fnGetMessage();
    void DeleteLogonInfo();
    void DeleteFormSizeInfo();
    bool IsDataAccessSeigenNasi() const;
    bool IsUseMenu(const QString& AMenuID, const QString& AOption);
    bool fnGetExistsOpeDefSisetu();
    QString GetOpeDefSisetu();
    // A failed branch reading (reported by the list) denies the right.
    bool IsAuthSitenZentai(int32_t AOPCODE);
    static QVariant GetSitenExInfoValue(const QString& AKeyValueList, const QString& AKey);
    // Asks through DataPasswordPromptProc; without a prompt a password cannot
    // be confirmed, so the result is false.
    bool IsDataPassword(int32_t AHandle);

    // --- Logging on (DataModuleOperator.cpp) ---------------------------------
    // The statements the login dialog needs, each in a transaction of the
    // system database that it starts only when none is active and ends only
    // when it started it. They throw on a database error.
    struct TLogonTest {
        int32_t Num = -1;  // -1 wrong code or password, -3 logged on elsewhere, 0/1 accepted
        int32_t LoginCode = 0;
        int32_t JobLevel = 0;
    };
    TLogonTest fnLogonUserTest(int32_t AGroupId, int32_t AOpCode, int32_t AAppVersion, const QString& APassword);
    // False when the operator has no row (the outputs stay empty / 0 / false).
    bool fnReadOperatorInfo(int32_t AGroupId, int32_t AOpCode, QString& AOpName, int32_t& AJimusho);
    bool fnReadOperatorRights(int32_t AGroupId, int32_t AOpCode, bool& AMyNumberAdm, bool& AShonin);
    // The operator's password; empty when there is no row.
    QString fnReadOperatorPassword(int32_t AGroupId, int32_t AOpCode);
    // Sets the password, creating the system user's row when it has none.
    void pcWriteOperatorPassword(int32_t AGroupId, int32_t AOpCode, const QString& APassword);

private:
    // Whether the data set's file is in `folder`, looked for where the
    // connection to it goes (fnThroughServer).
    bool dataFileExists(const QString& host, const QString& folder);
    // Opens a data set a restore put in place by the road the restore took
    // (`remote`: through the server; else the file of this computer, whatever
    // the installation) and takes the operators' in-use rows off it.
    bool openRestored(const QString& serverName, const QString& file, bool remote);
    // Timers of the deferred actions (made by DataModuleServices.cpp).
    static std::unique_ptr<QTimer> makeTimer(TDM* dm, void (TDM::*slot)());
    std::unique_ptr<QTimer> FTimerFormClose = makeTimer(this, &TDM::TimerFormCloseTimer);
    std::unique_ptr<QTimer> FTimerSyoriKidou = makeTimer(this, &TDM::TimerSyoriKidouTimer);
    QPointer<QObject> FFormCloseTarget;
    QString FSyoriID;
    int32_t FSyoriFormStyle = 0;
    QString FSyoriOption;
    bool connect(TIBDatabase& db, const QString& name);
    void endOpenWork(TIBDatabase& db, const char* what);
    // The steps of fnGetAccInfo, in its order, inside its read transaction
    // (DataModuleAccInfo.cpp); the password and what follows it are read
    // after the transaction ended.
    void readAccDef1(TIBQuery& q);
    void readCostTotalNames();
    void setAccKindsAndMonths();
    void readSystemAccounts();
    void setAccYears();
    void readAccSettings(const TAccRegGroup& kihon);
    void readAccCountsAndVersion();
    void readDataPassword(const TAccRegGroup& kihon);
    void readTaxRatesAndClosingDates(const TAccRegGroup& kihon);
    void setCodeEditLengths();
    // The steps of fnGetSYSDEF (DataModuleOperator.cpp): each fills the
    // working copy def inside the caller's transaction; the grid styles take
    // SystemDef once it was replaced.
    void readOperatorRow(TSystemDef& def, bool oem);
    void readOfficeSettings(TSystemDef& def);
    void readOperatorSettings(TSystemDef& def, bool oem);
    void applyOperatorFont(TSystemDef& def);
    void ensureUserCodeRows();
    void applyGridStyles();
};

// The data module of the running program (nullptr while none exists).
extern TDM* DM;
