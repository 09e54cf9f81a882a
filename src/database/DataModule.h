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

#include "IBDatabase.h"
#include "IBQuery.h"
#include "IBSQL.h"
#include "uAccRecord.h"
#include "uAccTaxCmp.h"

#include <QString>
#include <QVariant>

#include <cstdint>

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
    // when the installation is not stand-alone (or forceRemote) and the host
    // is not "127.0.0.1", else the local path "folder/file". The separator of
    // a remote name follows the folder's own form ("\" for a folder written
    // with backslashes, else "/").
    static QString fnDatabaseName(TNvAppType appType, const QString& host, const QString& folder,
                                  const QString& fileName, bool forceRemote = false);
    // "user_name=", "password=", "lc_ctype=" from SystemDef and FbCharSet.
    static QStringList fnConnectParams();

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

private:
    bool connect(TIBDatabase& db, const QString& name);
    void endOpenWork(TIBDatabase& db, const char* what);
    void readAccDef1(TIBQuery& q);
};

// The data module of the running program (nullptr while none exists).
extern TDM* DM;
