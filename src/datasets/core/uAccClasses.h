#pragma once
// The data-set information record with its information file, and the text
// splitter shared by the dialogs and the catalogue.
//
// This library sits below the data module: it reaches the open connections
// through the shared link (uAccDbLink) and the few data-module services it
// needs through DataInfoHooks, which the data module fills when it is created
// and clears when it is destroyed.

#include "uAccRecord.h"

#include <QString>

#include <cstdint>
#include <functional>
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
};
extern TDataInfoHooks DataInfoHooks;

// The information file of a data folder: the data file's name with ".ini".
QString fnDataInfoIniFileName(const QString& ADataPath);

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
    void WriteIniFile(const QString& ADataPath, const QString& ASection, const TDataInfomationRec& ARec);
    // STATUS of section DATASTS; nvdsNone deletes OPCODE and OPERATOR, any
    // other state writes the logged-in operator.
    void WriteIniFileDataStatus(const QString& ADataPath, TNvDataStatus AStatus);
    void WriteIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey,
                       const QString& AValue, bool ADelete);
    // The key's text; empty when absent, the folder is empty or not stand-alone.
    QString ReadIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey) const;

    TNvAppType FAppType = nvatSA;

private:
    TDataInfomationRec FDataInfoRec;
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
