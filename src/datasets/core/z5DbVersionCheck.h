#pragma once
// The database version check: which version a system or data-set database
// has, whether structure-update steps are pending for it, and whether this
// program may use a data set of that version.
//
// The check is a plain class; the structure-update dialog that lists and runs
// the pending steps derives from it, so the selection list and the dialog
// judge a version by the same rules. A version is given as text
// ("major.minor.revision") or read from the database's version table (VERSION
// of the system database, ACCVERSION of the open data set).
//
// The check fails closed: a version that cannot be read, or a text that is not
// three whole numbers, leaves VersionKnown false, DataConnectFlg 0 (not
// usable) and nothing marked as pending, so a data set of unknown version is
// neither opened nor updated on a guess.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The routine of one update step: 1 done, 18 a file it needs is missing,
// anything else failed.
using TDbUpdateFunc = std::function<int32_t()>;

struct TDbUpdateListRec {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Rev = 0;
    TDbUpdateFunc UpdateFunc;
    int32_t DbHenko = 0;   // backup weight of the step
    QString Comment1;      // short description
    QString Comment2;      // long description
};
using TArrayDbUpdateListRec = std::vector<TDbUpdateListRec>;

class TDbVersionCheck {
public:
    // The last version a data set can have when no step is listed.
    static constexpr int32_t kLastMajor = 17;
    static constexpr int32_t kLastMinor = 0;
    static constexpr int32_t kLastRev = 0;

    // Database types.
    static constexpr uint8_t kSystemDb = 0;
    static constexpr uint8_t kDataSetDb = 1;

    // The step lists (ascending versions); empty in this program.
    TArrayDbUpdateListRec FDefDbUpdateList;
    TArrayDbUpdateListRec FUserDbUpdateList;

    virtual ~TDbVersionCheck() = default;

    // Runs the check for a database of the type. A non-empty version text is
    // used in place of reading the database.
    void DbUpdateInit(uint8_t ADbType, const QString& AVersionText = QString());

    // Reads the version of the database of the current type (the system
    // database or the open data set through the data module's link). A read
    // failure is reported (logged and shown) and leaves the version unknown.
    void SetDbVersion();
    // Sets the version from "major.minor.revision"; anything else leaves it unknown.
    void SetDbVersionText(const QString& AText);

    uint8_t DbType() const { return FDbType; }
    bool DataUpdateJikkoFlg() const { return FDataUpdateJikkoFlg; }
    bool DataUpdateKekkaFlg() const { return FDataUpdateKekkaFlg; }
    // 1 usable (not newer than the last version), 2 newer by its revision
    // only, 0 newer major or minor, or the version is unknown.
    int32_t DataConnectFlg() const { return FDataConnectFlg; }
    bool VersionKnown() const { return FVersionKnown; }
    int32_t DbMajor() const { return FDbMajor; }
    int32_t DbMinor() const { return FDbMinor; }
    int32_t DbRev() const { return FDbRev; }
    QString DBVersion() const;
    int32_t StartIndex() const { return FStartIndex; }
    int32_t EndIndex() const { return FEndIndex; }
    int32_t BackupJikkou() const { return FBackupJikkou; }
    int32_t MaxMajor() const { return FMaxUpdateDbMajor; }
    int32_t MaxMinor() const { return FMaxUpdateDbMinor; }
    int32_t MaxRev() const { return FMaxUpdateDbRev; }
    // The list of the current type.
    const TArrayDbUpdateListRec& UpdateList() const
    {
        return FDbType == kSystemDb ? FDefDbUpdateList : FUserDbUpdateList;
    }

protected:
    // After the pending steps ran (or were abandoned): nothing is pending any
    // more; when every step succeeded the database now has the last version.
    void FinishSteps(bool AAllDone);
    void SetDataUpdateKekkaFlg(bool value) { FDataUpdateKekkaFlg = value; }

private:
    uint8_t FDbType = kDataSetDb;
    bool FDataUpdateJikkoFlg = false;
    bool FDataUpdateKekkaFlg = false;
    int32_t FDataConnectFlg = 0;
    bool FVersionKnown = false;
    int32_t FDbMajor = 0, FDbMinor = 0, FDbRev = 0;
    int32_t FMaxUpdateDbMajor = kLastMajor, FMaxUpdateDbMinor = kLastMinor, FMaxUpdateDbRev = kLastRev;
    int32_t FStartIndex = -1, FEndIndex = -1;
    int32_t FBackupJikkou = 0;
};

// Compares two versions (major, minor, revision): -1, 0 or 1.
int fnCompareVersion(int32_t aMajor, int32_t aMinor, int32_t aRev, int32_t bMajor, int32_t bMinor, int32_t bRev);

// The words a user reads when a data set's version is newer than this
// program knows (DataConnectFlg 0): which program wrote it, and that this one
// must be updated to use it.
QString fnNewerDataVersionText(const TDbVersionCheck& check);
