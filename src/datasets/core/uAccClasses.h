#pragma once
// The data-set information record with its information file, and the text
// splitter shared by the dialogs and the catalogue.
//
// This library sits below the data module: it reaches the open connections
// through the shared link (uAccDbLink) and the few data-module services it
// needs through DataInfoHooks, which the data module fills when it is created
// and clears when it is destroyed.

#include "common/uAccRecord.h"
#include "platform/ini/IniFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

// Working state of a data set (ordinal stored in the information file).
enum TNvDataStatus : uint8_t {
    nvdsError, nvdsNone, nvdsExec, nvdsLock, nvdsBack, nvdsRest, nvdsCopy, nvdsPaste, nvdsDelete, nvdsInit, nvdsHason
};
// Shared-use state of a copy kept on the share server.
enum TNvKyoyuStatus : uint8_t { nvksError, nvksNone, nvksExec };

struct TDataInfomationRec {
    TNvDataStatus Status = nvdsNone;
    int32_t OpCode = 0;
    QString OpName;
    // The catalogue's lock (Status nvdsLock) as a road that locks its row for
    // its run wrote it (fnIsRoadDataLock: the road and the operator); 0 for
    // any other lock (a take-out's, the lock column's).
    int32_t RoadLock = 0;
    TNvKyoyuStatus KyoyuStatus = nvksNone;
    int32_t KyoyuOpCode = 0;
    QString KyoyuOpName;
    int32_t UpdateLock = 0;
    int32_t ReadOnly = 0;
    QString DataListName;
    QString Code;
    int32_t DataKbn = 0;
    int32_t CodeKbn = 0;
    QString Shougou;
    QString Kana;
    int32_t Nendo = 0;
    QString Kishu;   // "yyyy/mm/dd"
    QString Kimatu;  // "yyyy/mm/dd"
    int32_t Tanto = 0;
    int32_t SitenKanri = 0;
    int32_t SitenCnt = 0;
    int32_t BumonKanri = 0;
    int32_t BumonCnt = 0;
    int32_t Siwake = 0;
    int32_t TotalSiwake = 0;
    int32_t VerMajor = 0;
    int32_t VerMinor = 0;
    int32_t VerRevision = 0;
    QString VerText;
    uint8_t GassanDataKbn = 0;
    int32_t UseMyNumberKbn = 0;
    TNvCloudShare CloudShare = nvcsUnUse;

    bool operator==(const TDataInfomationRec&) const = default;
};

// Data-module services the information record reads through. An unassigned
// service leaves its field at the cleared value.
struct TDataInfoHooks {
    // Valid journal entries of a branch (blank: all branches).
    std::function<int32_t(const QString& scode)> YukouSiwakeCount;
    // All journal entries (valid plus updated and deleted) of a branch.
    std::function<int32_t(const QString& scode)> SiwakeCount;
    // The installation uses the cloud share.
    std::function<bool(bool startControl)> IsCloudShare;
    // The product edition of a data version.
    std::function<QString(int32_t major, int32_t minor)> SeihinText;
    // Connects the data set of a folder on a host (with marking: the
    // information file is rewritten as in use) / disconnects it (with marking:
    // rewritten as idle). Without a data module nothing connects.
    std::function<bool(const QString& host, const QString& folder, bool iniWrite)> Connect;
    std::function<void(const QString& folder, bool iniWrite)> Disconnect;
    // The data database file exists (as the installation type reaches it).
    std::function<bool(const QString& filePath, TNvAppType appType)> AccFileExists;
    // Removes a file (as the installation type reaches it).
    std::function<bool(const QString& filePath, TNvAppType appType)> AccDeleteFile;
    // Another client has the database of the folder attached.
    std::function<bool(uint8_t dbKind, const QString& host, const QString& folder, bool keepOwn)> AccDatInConnection;
};
extern TDataInfoHooks DataInfoHooks;

// The catalogue lock (DATALOCK) a road writes into its row while it runs
// (a rebuild, a restore, a paste ...): the operator number and the road, as
// -(road * 10000 + operator). A take-out and the lock column write the
// operator number itself, and so did every road of earlier builds. Every
// reader, older ones included, takes any value but 0 as locked; the sign tells
// a road's lock (running, or stopped before it could take its lock off) from
// the others, the ten-thousands which road, and the operator's number (below
// 10000) is the remainder either way. A rebuild's is the operator number
// negated, as earlier builds wrote it; an earlier build takes every road's
// lock for a rebuild's, whose way out (the rebuild) takes any of them off.
enum class TDataLockRoad : int32_t { Rebuild = 0, Restore = 1, Paste = 2, CloudReceive = 3, Create = 4, Convert = 5 };
inline constexpr int32_t DataLockRoadStep = 10000;
inline int32_t fnRoadDataLock(TDataLockRoad ARoad, int32_t AOperator)
{
    return -(static_cast<int32_t>(ARoad) * DataLockRoadStep + AOperator);
}
inline int32_t fnRebuildDataLock(int32_t AOperator) { return fnRoadDataLock(TDataLockRoad::Rebuild, AOperator); }
inline bool fnIsRoadDataLock(int32_t ADataLock) { return ADataLock < 0; }
inline TDataLockRoad fnDataLockRoad(int32_t ADataLock)
{
    return static_cast<TDataLockRoad>(ADataLock < 0 ? -ADataLock / DataLockRoadStep : 0);
}
inline bool fnIsRebuildDataLock(int32_t ADataLock)
{
    return fnIsRoadDataLock(ADataLock) && fnDataLockRoad(ADataLock) == TDataLockRoad::Rebuild;
}
inline int32_t fnDataLockOperator(int32_t ADataLock) { return ADataLock < 0 ? -ADataLock % DataLockRoadStep : ADataLock; }

// The information file of a data folder: the data file's name with ".ini".
QString fnDataInfoIniFileName(const QString& ADataPath);
// That file, read and to be written as UTF-16LE: made new, it takes the
// rights and group of the folder's data file, so that every user who may
// open the data set may also write its information file.
platform::IniFile fnDataInfoIniFile(const QString& ADataPath);
// A data-set list name as its columns hold it: the first 40 characters, trimmed.
QString fnFitDataListName(const QString& name);
// A folder of the share (an area, or a child of a consolidated area) that is
// a link, or that holds a link where a data set's file must be, could lead
// anywhere (out of the share, into another data set): true when it is one,
// the road `ARoad` ("共有データの取得") then refused in words. Nothing is
// read through a folder that is a link, not even its list of files.
bool fnShareFolderRefusedForLink(const QString& AKyoyuPath, const QString& ARoad);

// The known product editions of data versions: the running program's own
// majors from 17 up and the editions of the product family that the registry
// stand-in lists under ComRegKey.
struct TDataVersionRec {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Rev = 0;
    QString Memo;
};

class TSeihinVersionList {
public:
    TSeihinVersionList();

    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString& value) { FTopItem = value; }
    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    QString Items(int32_t AIndex) const { return ItemGetter(AIndex); }

    void Clear();
    void Execute(TNvSortType ASortType);
    QString ItemGetter(int32_t AIndex) const;
    QString ItemGetterVersion(int32_t AIndex) const;
    QString ItemGetterSeihin(int32_t AIndex) const;
    int32_t GetListIndex(const QString& ASeihin) const;

private:
    QString FProductName;
    QString FTopItem;
    std::vector<TDataVersionRec> FSeihinListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
};

class TDataInfomation {
public:
    TDataInfomation();

    TNvAppType AppType() const { return FAppType; }
    void SetAppType(TNvAppType value) { FAppType = value; }
    const TDataInfomationRec& DataInfoRec() const { return FDataInfoRec; }
    void SetDataInfoRec(const TDataInfomationRec& rec) { FDataInfoRec = rec; }

    void InitRecord(TDataInfomationRec& ADataInfoRec) const;
    // Fills the summary from the data set open on the data connection:
    // 1 when read, 0 when no data set is open or after a reported failure. A
    // dynamic SQL error (335544569) goes on to the caller unreported.
    int32_t GetDataInfoRec(TDataInfomationRec& ADataInfoRec);

    // Stand-alone installations and a non-empty folder only; an empty section
    // writes both sections, each erased first; the file is saved at once
    // (UTF-16 with a byte-order mark). A file that cannot be written throws
    // platform::IniError.
    // The description (CODE, DATALISTNAME, SHOUGOU, the version) keeps the
    // file's own values where the record leaves them empty: the folder still
    // holds the data set the file describes.
    void WriteIniFile(const QString& ADataPath, const QString& ASection, const TDataInfomationRec& ARec);
    // The description section (DATAINFO) written from the record alone, for a
    // folder whose data set was just replaced (restored or pasted over): what
    // the file said of the data set before is not kept. Stand-alone only, as
    // WriteIniFile; throws as WriteIniFile.
    void WriteIniFileReplaced(const QString& ADataPath, const TDataInfomationRec& ARec);
    // STATUS of section DATASTS; nvdsNone deletes OPCODE and OPERATOR, any
    // other state writes the logged-in operator.
    void WriteIniFileDataStatus(const QString& ADataPath, TNvDataStatus AStatus);
    void WriteIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey,
                       const QString& AValue, bool ADelete);
    // The key's text; empty when absent, the folder is empty or not stand-alone.
    QString ReadIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey) const;
    void WriteIniFileKyoyuDataStatus(const QString& ADataPath, TNvKyoyuStatus AStatus);

    // Reads the data set of a folder: 0 when its database file is missing or
    // it does not connect.
    int32_t GetDataInfoRec(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    // As above for a folder of this computer (a backup restored here to be
    // read), opened by this computer's own engine whatever the installation.
    int32_t GetLocalDataInfoRec(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    // The state and summary of a folder: 1 read, 0 nothing to read or locked
    // in the catalogue (client/server). A local folder with a database and no
    // information file gets one (through a marked connect and disconnect).
    int32_t ReadIniFile(const QString& AHostName, const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    int32_t ReadIniFile(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    // The state of a server's data set whose database the engine cannot open
    // (damaged): only the catalogue's lock tells it, nobody being on the
    // database. 0 when locked (Status nvdsLock), else 1 with nvdsNone.
    int32_t ReadCatalogueState(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    int32_t CopyIniFile(const QString& AMotoDataPath, const QString& ASakiDataPath, const QString& ASection);
    void InitIniFile(const QString& ADataPath, const QString& ASection);
    // Writes (non-empty AName, fitted to 40 characters) or reads the list name.
    void UpdateDataListName(const QString& AHostName, const QString& ADataPath, QString& AName);
    bool UpdateDataInfomation(const QString& AHostName, const QString& ADataPath, TDataInfomationRec& ADataInfoRec);

    // Shared copies. The share folder is a stored path (drive or share form,
    // mapped by the office's drive map); the local folder is this machine's.
    //
    // Taking the shared-use mark is one step under an exclusive lock of the
    // share folder (a lock file beside the information file), and the
    // information file is replaced whole by rename, so two machines racing for
    // one data set never both get it and nobody reads a half-written file.
    //
    // A fetch copies the data set into a temporary folder inside the local
    // folder first and moves the files into place only when every copy
    // succeeded. It copies nothing while the master copy is marked in use (-1)
    // and, when the copy fails, gives the mark back (0). A send-back keeps the
    // share marked while it copies and clears the mark only after the copy is
    // complete; a failed send-back leaves both marks in use (0).
    int32_t DataDownLoad(const QString& AKyoyuPath, const QString& ALocalPath, int32_t ASilent);
    int32_t DataUpLoad(const QString& AKyoyuPath, const QString& ALocalPath, int32_t ASilent);
    int32_t SetKyouyuState(const QString& AKyoyuPath, TNvKyoyuStatus AKyoyuStatus);
    TNvKyoyuStatus GetKyouyuState(const QString& AKyoyuPath);

    // Use rights and the data password of a data set. They ask the data
    // module, so they are defined in the datasets library above it.
    // True when the operator may use every branch of the data set (a folder
    // without a database passes); otherwise the two-line notice is shown.
    bool IsDataSiyouKengen(const QString& ADataPath);
    // True when the data set has no password or the operator gave it.
    bool IsDataPasswordAuth(int32_t AHandle, const QString& ADataPath);

    // The edition name of a data version ("%d.%d" when no edition is known).
    QString GetSeihinText(int32_t AMajor, int32_t AMinor) const;
    const TSeihinVersionList& SeihinVerList() const { return FSeihinVerList; }

    TNvAppType FAppType = nvatSA;

private:
    bool connectData(const QString& host, const QString& folder, bool iniWrite);
    void disconnectData(const QString& folder, bool iniWrite);
    int32_t readLockFromCatalogue(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    int32_t takeShareMark(const QString& AKyoyuPath);

    TDataInfomationRec FDataInfoRec;
    TSeihinVersionList FSeihinVerList;
};

// Raised by a fetch that is not silent, with the message for the operator.
class EDataKyoyuError : public std::runtime_error {
public:
    explicit EDataKyoyuError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Splits one line at a delimiter (double-quote quoting, strict delimiting) or
// into pieces of a fixed number of characters.
//
// A quoted item runs to its closing quote (two quotes inside stand for one);
// text that follows the closing quote up to the next delimiter is appended to
// the item ("ab"cd,e gives abcd and e). An item whose quote is never closed
// runs to the end of the line.
class TMojiBunkatu {
public:
    TMojiBunkatu() = default;

    void SetDelimiter(QChar value) { FDelimiter = value; }
    bool UseStringList2() const { return FUseStringList2; }
    void SetUseStringList2(bool value) { FUseStringList2 = value; }

    void Execute(const QString& AText);
    // Pieces of ALength UTF-16 units; a surrogate pair is never cut (the piece
    // before it is one unit shorter). ALength must be at least 1 (2 when the
    // text may hold pairs).
    void Execute(const QString& AText, int32_t ALength);
    void Clear();

    int32_t ItemCount() const { return FItemCount; }
    QString Items(int32_t AIndex) const { return ItemGetter(AIndex); }
    QString ItemGetter(int32_t AIndex) const;

private:
    QChar FDelimiter = u',';
    std::vector<QString> FMojiArray;
    int32_t FItemCount = 0;
    bool FUseStringList2 = false;
};
