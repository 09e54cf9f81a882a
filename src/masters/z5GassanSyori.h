#pragma once
// TGassanDataCtl: consolidated data sets (a parent) and their distributed
// child data sets (one per facility of a branch-managed parent, numbered
// "001".."999" otherwise, each an immediate sub-folder of the parent's folder
// holding its own database file).
//
// The controller reads the parent's consolidation settings, keeps the
// children that should exist and those that do, makes a child as a copy of
// the parent reset for distributed input, deletes children, aligns the
// existing children with the expected ones, registers every child in the
// child catalogue (CHILD_DATALIST) and adds the children's figures into the
// parent (DataGassanClear / DataGassan).
//
// A child database is made from the parent through the database server's
// backup and restore services (a consistent copy while the parent is in
// use); an existing child database is never overwritten. Existing children
// are recognised by their real folder names.

#include "common/uAccGassanMark.h"
#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TGassanDataRec {
    int32_t RecNo = 0;
    int32_t RowNo = 0;
    QString DataPath;
    int32_t SitenKanri = 0;
    int32_t SitenCount = 0;
};

struct TGassanChildDataRec {
    int32_t RecNo = 0;
    int32_t RowNo = 0;
    QString SCODE;
    QString DataPath;
};
using TGassanChildDataArray = std::vector<TGassanChildDataRec>;

// Kind of a consolidation run.
enum TNvGassanKbn : uint8_t { nvgkDataCheck = 0, nvgkDataGassan = 1, nvgkDataGassanTouki = 2 };

// Consolidation kinds of a data set.
constexpr uint8_t GassanKbnNormal = 0;
constexpr uint8_t GassanKbnParent = 1;
constexpr uint8_t GassanKbnParentSiten = 2;
constexpr uint8_t GassanKbnChild = 10;
inline bool IsGassanParentKbn(int kind) { return kind == GassanKbnParent || kind == GassanKbnParentSiten; }

class TGassanDataCtl {
public:
    TGassanDataCtl();
    ~TGassanDataCtl();
    TGassanDataCtl(const TGassanDataCtl&) = delete;
    TGassanDataCtl& operator=(const TGassanDataCtl&) = delete;

    void SetTransaction(TIBTransaction* AIBTransaction);

    bool Prepare() const { return FPrepare; }
    // True reads the parent's settings and both child lists (every time).
    void SetPrepare(bool value);
    QString ParentAccDataPath() const { return FParentAccDataPath; }
    void SetParentAccDataPath(const QString& value);
    int32_t ParentDataRec() const { return FParentDataRec; }
    void SetParentDataRec(int32_t value);
    const TGassanDataRec& GassanData() const { return FGassanData; }
    TGassanChildDataArray& GassanChildData() { return FGassanChildData; }
    TGassanChildDataArray& GassanChildMaster() { return FGassanChildMaster; }

    // Step texts of the operations (the progress window's info label).
    std::function<void(const QString&)> ProgressText;

    // The catalogue rows of the children of the data set in ALocalPath.
    bool GetChildDataList(const QString& ALocalPath, TDataListArray& AChildData);
    // Writes the parent's consolidation kind and child count (kind 0 and 10
    // store the count 0).
    void SetGassanDataKbn(uint8_t AKbn, int32_t ACount);
    // Resets the data set in the child folder of the running operation for
    // distributed input. Raises after reporting and rolling back.
    void AccDataSyokika();
    // The child is restored and reset in a work folder inside its folder and
    // reaches its own file name by one rename once the reset is committed;
    // its catalogue row follows. What an add stopped half-way left behind is
    // settled first (see settleUnfinishedChildren); an add whose child a
    // stopped add had placed whole registers that child and is done.
    bool AddChildData(const QString& AFolder);
    // A child someone else is attached to (another operator, another
    // program) is not deleted: the refusal names it and the result is false.
    // The alignment and the deletion of all children ask about every child
    // they would delete before they change anything, and change nothing
    // when one of them is in use.
    bool DeleteChildData(const QString& AFolder);
    // True when every child that was added or deleted succeeded.
    bool ChildDataSaisakusei();
    bool ChildDataZenSakujyo();

    // The name of the next ("AInc" 1) or highest ("AInc" 0) numbered child
    // folder of AParentPath; empty when the folder does not exist. Raises
    // std::runtime_error beyond 999.
    static QString GetChildFolderName(const QString& AParentPath, int32_t AInc);

    // --- Consolidation run ---------------------------------------------------
    // A run is DataGassanClear, DataGassan once per child, DataGassanFinish.
    // The clear marks the open parent as unfinished in the same commit
    // (ACCREG 基本設定 / UnfinishedMarkCode, the facility cleared as its text,
    // empty for the whole parent); DataGassanFinish takes the mark off once
    // every child since the clear was consolidated. Each child taken is
    // recorded by its identity (ChildIdCode, which a copy or a moved
    // folder keeps; for a child without one, the identity of what it holds)
    // with its figures (TakenChildGroup) until the clear that
    // takes them out again; DataGassan refuses to take a recorded child again
    // before that clear (also after the finish), and, after the clear of one
    // facility, a child for another facility. A copy of a taken child at
    // another moment (one's entries are the other's first entries) is the
    // same branch whatever identity it carries: an earlier one is refused as
    // in the parent already, a later one is refused and leaves the run
    // unfinished (the words say to clear and take it instead); a copy that
    // carries a taken child's identity but went its own way is refused in
    // words that say so, and leaves the run unfinished. A parent left marked by a
    // run that was killed or failed is refused by a clear of another facility
    // and by DataGassan without a clear first; a new clear of what the mark
    // covers runs the consolidation again from the start. A child of another
    // kind of run than the clear's (past balances or not) is refused.
    //
    // A child is consolidated whole or not at all: when a balance, a cost
    // unit or a journal line of it is refused, nothing of its figures stays
    // (the master data its checks added do) and the log says so. A check run
    // changes nothing in the parent, also inside a transaction of the caller.
    bool DataGassanClear(const QString& ASCODE, TNvGassanKbn AGassanKbn);
    bool DataGassan(const QString& ASCODE, const QString& ADataName, const QString& AAccPath, TNvGassanKbn AGassanKbn);
    bool DataGassanFinish();
    // True when the open parent carries the mark of an unfinished run; its
    // facility (empty: the whole parent) in AFacility.
    bool GassanUnfinished(QString* AFacility = nullptr);
    static inline const QString UnfinishedMarkCode = QStringLiteral("合算処理中");
    // The ACCREG group of the children a run has taken since its clear.
    static inline const QString TakenChildGroup = QStringLiteral("合算済分散データ");
    // The ACCREG_BLOB_BINARY group of the entries of the children taken (one
    // row a child, keyed as its TakenChildGroup record): a mark of each of
    // its live entries in posting order, by which a copy of the same branch
    // at another moment is known whatever identity it carries.
    static inline const QString TakenEntriesGroup = QStringLiteral("合算済分散データ仕訳");
    // The ACCREG code (group 基本設定) of a child's identity, given when the
    // child is made: copies of the child carry it too, and are the same child;
    // a child that carries none is known by what it holds (see
    // ChildIdentityCode).
    static inline const QString& ChildIdCode = ChildIdentityCode;
    int32_t GassanStatus() const { return FStatus; }
    const TPelmoraSyoriInfo& GassanInfo() const { return FSyoriInfo; }
    const TPelmoraSyoriLog& GassanLog() const { return FSyoriLog; }
    // The status of a log: the code of its first error entry, 1 when an entry
    // with code 1 comes first, else the code of the last entry (0 when empty).
    static int32_t GetGassanStatus(const TPelmoraSyoriLog& ALog);
    // Business kind of the child's facilities in the last run (16 mixed).
    int32_t GassanJigyoKbn() const { return FGassanJigyoKbn; }
    // The folder of the journal transfer file (SystemDef.TEMP when empty).
    QString WorkFolder;

private:
    void GetGassanData();
    void readChildrenFromCatalogue(int32_t kind);
    void readExistingChildren();
    int GetChildDataIndex(const QString& APath) const;
    int32_t GetNextRowNo(int32_t AInc) const;
    QString childPath(const QString& name) const;
    // The folder names of the children ChildDataSaisakusei would delete.
    QStringList childrenToDelete() const;
    void copyParentDatabase(const QString& childFolder);
    void initChildRow(TDataListRec& row, const QString& name, bool setLock) const;
    // Whether a sub-folder of the parent is named as a child folder is.
    bool isChildFolderName(const QString& name) const;
    // The parent's rows in the child catalogue.
    TDataListArray catalogueChildren();
    // A folder is a child when the catalogue names it or its data set carries
    // the child's kind; a folder a stopped add left (a work folder only, or
    // still the parent's own copy) is neither. Before an add or an alignment
    // such a folder is cleared away unless someone is on it, and a child
    // placed whole but not yet registered gets its catalogue row. The names
    // of the children registered so.
    QStringList settleUnfinishedChildren();
    // Writes the catalogue row of the child in FChildAccDataPath from
    // FSelDataInfo (a new row number when ARowNo is 0).
    void registerChild(const QString& name, int32_t ARowNo);
    void progress(const QString& text) const;

    // Consolidation run (z5GassanSyoriRun.cpp).
    void AddGassanLog(TNvStatusType AType, int32_t ACode, const QString& AText);
    QString runText(QString text) const;
    void connectChild();
    // The words for a child that cannot be written, on read-only storage
    // (AStorage) or its database kept read-only, and what to do.
    static QString readOnlyText(const QString& ADataName, const QString& AShownPath, bool AStorage);
    void disconnectChild();
    bool childIsParent();
    int32_t CheckDataVersion();
    int32_t CheckAccDef();
    int32_t CheckSitenData();
    int32_t CheckBumonData();
    int32_t CheckKamokuData();
    int32_t AddZandakaData();
    void AddIkkatsuData();
    int32_t AddSiwakeData();
    int32_t AddKobetuData();
    bool AddHojoData(TIBSQL& childHojo, const QString& groupM0, const QString& parentKCODE);
    void InsertKamokuSz(const QString& groupM0, const QString& scode, const QString& kcode, const QString& hcode,
                        const QString& bcode);
    QString parentKCODE(const QString& userCode);
    // Adds the child's period amounts the open query reads into the parent's period rows.
    void addToPeriodRows(const QStringList& amounts, const QString& what);
    // Logs an amount of the child that found no row of the parent to go to.
    void logNotTransferred(const QString& what, const QString& userCode, const QString& hcode, const QString& bcode);

    std::unique_ptr<TIBSQL> FIBSQL_DEF1;
    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL2;
    std::unique_ptr<TIBSQL> FIBSQL3;
    std::unique_ptr<TIBDatabase> FBunsanIBDatabase;
    std::unique_ptr<TIBTransaction> FBunsanIBTransaction;
    std::unique_ptr<TIBSQL> FBunsanIBSQL1;
    std::unique_ptr<TIBSQL> FBunsanIBSQL2;
    std::unique_ptr<TIBSQL> FBunsanIBSQL3;
    bool FPrepare = false;
    QString FParentAccDataPath;
    QString FChildAccDataPath;
    QString FChildSCODE;
    int32_t FKyoyuKbn = 0;
    QString FKyoyuParentAccDataPath;
    int32_t FParentDataRec = 0;
    TGassanDataRec FGassanData;
    TGassanChildDataArray FGassanChildData;
    TGassanChildDataArray FGassanChildMaster;
    TDataSentakuListCtl FDataList;
    TDataInfomation FDataInfomation;
    TDataListRec FSelData;
    TDataInfomationRec FSelDataInfo;
    QString FGassanAccPath;
    QString FGassanSCODE;
    int32_t FStatus = 0;
    TPelmoraSyoriInfo FSyoriInfo;
    TPelmoraSyoriLog FSyoriLog;
    TNvGassanKbn FGassanKbn = nvgkDataCheck;
    int32_t FGassanSitenKbn = 0;
    int32_t FGassanBumonKbn = 0;
    int32_t FGassanJigyoKbn = 0;
    QStringList FGassanSitenList;
    // Parent account codes by user code, read once per run.
    std::vector<std::pair<QString, QString>> FParentKamoku;
    // The run since the last clear: whether this controller cleared the
    // parent, and whether a child of it was not consolidated.
    bool FClearDone = false;
    // The kind of that clear: the past balances are cleared (and taken) by a
    // full consolidation only.
    TNvGassanKbn FClearKbn = nvgkDataCheck;
    bool FChildFailed = false;
    // A run that transfers figures is open (its clear or a child of it ran):
    // only such a run has a mark to take off at the finish.
    bool FTransferRun = false;
    void savepoint(const QString& statement);
    QString takenChildPathKey() const;
    QString childFile() const;
    void readChildMarks();
    void giveChildId();
    // The identity of the child of the running DataGassan: the one it
    // carries (FChildIdCarried), else the one of what it holds (empty when it
    // holds nothing).
    QString FChildId;
    bool FChildIdCarried = false;
    // The identity of what it holds (empty when it holds nothing).
    QString FChildContent;
    // The marks of its live entries in posting order (fnEntryMarks).
    QByteArray FChildEntries;
    struct TTakenChild {
        QString code;     // the record's code: the identity it was taken by
        QString when;
        QString name;
        QString facility;
        QString file;
        QString content;  // the identity of what it held then
    };
    // How the child of the run stands to a child taken before, by their
    // entries: one's entries are the other's first entries (Earlier: the
    // child of the run holds no entry the taken one did not; Later: it holds
    // all the taken one's and more), or they went apart after a common start.
    enum class TEntriesRelation { Unrelated, Earlier, Later, Apart };
    TEntriesRelation entriesRelation(const QByteArray& ATaken) const;
    // The marks of the entries of the taken child recorded under ACode; null
    // when none were recorded (a record of an earlier version).
    QByteArray takenEntries(const QString& ACode);
    // The taken child whose entries the child of the run shares from their
    // first on (Earlier or Later), if any.
    bool childSharesOrigin(TTakenChild& ATaken, TEntriesRelation& ARelation);
    // The refusal of a child found taken, or a copy of one, in words that say
    // which, where it was taken from and what the user may do.
    void refuseTakenChild(const QString& ADataName, const TTakenChild& ATaken, TEntriesRelation ARelation);
    // Whether the child of the run is recorded as taken: when, as what, into
    // which facility, from which file. A record's text is when, name,
    // facility, file and the identity of what the child held, separated by
    // tabs (in a record of an earlier version the fifth field is the file's
    // creation mark).
    bool childTaken(TTakenChild& ATaken);
    void recordTakenChild(const QString& ADataName);
    // Drops the records of the children of a facility (empty: of all).
    void forgetTakenChildren(const QString& AFacility);
};
