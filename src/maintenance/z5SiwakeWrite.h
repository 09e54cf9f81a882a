#pragma once
// TSiwakeWrite: writes journal entries to the data set and reads them back
// through the data set's journal procedures (SP_SIWAKE_INS, SP_SIWAKE_UPD,
// SP_SIWAKE_DEL), deletes and restores entries, sets sticky notes and memos,
// hands out the next voucher and link numbers, validates an entry
// (TestSiwake) and keeps the account and cost-unit lists of one branch.
//
// In this class the side fields LK.KCODE and RK.KCODE hold the account's user
// code (KAMOKUMST.USERCODE), never the internal code: codes differ between
// data sets, user codes are what people and files exchange.
//
// Transaction convention (TransStart): when true an operation starts the
// transaction when it is not active and, when it ends normally, commits it and
// sets TransStart false (on failure it rolls back). When false the caller owns
// the transaction and nothing is started or ended.

#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <exception>
#include <memory>
#include <QHash>
#include <vector>
#include <utility>

class TIBTransaction;
class EIBError;

enum TWriteType : uint8_t { wtInput, wtKousin };

// Which checks TestSiwake applies. Hizuke is not consulted: the period check
// always runs.
struct TSiwakeTestItem {
    bool Hizuke = true;
    bool Kamoku = true;
    bool TaxKbn = true;
    bool Kingaku = true;
    bool Tekiyo = true;
    bool KobetuGenka = true;
    bool Syounin = true;
};

struct TSiwakeChushutuWorkRec {
    int32_t RecType = 0;
    int32_t OPCODE = 0;
    int32_t SwkRec = 0;
    QString Memo;
};

enum TNeedItem : uint8_t { niNone, niHojo, niBumon, niHojoBumon };

// Firebird's lock-conflict status code.
inline constexpr int FbErrLockConflict = 335544345;
// Amounts an entry may carry (validation error 31 above it).
inline const Currency SiwakeMaxKingaku = Currency::fromInt(9999999999LL);

class TSiwakeWrite {
public:
    TSiwakeWrite();
    ~TSiwakeWrite();
    TSiwakeWrite(const TSiwakeWrite&) = delete;
    TSiwakeWrite& operator=(const TSiwakeWrite&) = delete;

    TWriteType WriteType = wtInput;
    bool TransStart = false;
    TSiwakeTestItem SiwakeTestItem;
    int32_t Nendo = 0;
    // Lock-conflict retries of PutSiwake before the conflict is reported, and
    // the pause before the first retry (doubled each time).
    int LockRetryCount = 10;
    int LockRetryWaitMs = 50;

    void SetIBTransaction(TIBTransaction* transaction);
    TIBTransaction* IBTransaction() const { return FIBTransaction; }
    QString SCODE() const { return FSCODE; }
    void SetSCODE(const QString& value) { FSCODE = value; }

    static void InitSiwakeTestItem(TSiwakeTestItem& items) { items = TSiwakeTestItem{}; }
    void InitSiwakeRec(TSWKREC& ASWKREC, int32_t AKessan, TDateTime ADt);

    // Insert (REC 0): the new REC. Update: 0, or -1 / -2 as the procedure says.
    int32_t PutSiwake(TSWKREC& ASWKREC);
    // A run of many inserts in one transaction (an import) may leave the
    // period and tax totals of its entries to PutTotalsLater, which adds them
    // all at once after the last; the data set must keep the procedures for
    // it (TotalsLaterKept). Every entry the run inserted is named to
    // PutTotalsLater, in the transaction that wrote them, before it ends;
    // a run that does not end in a commit needs no call.
    bool TotalsLater = false;
    // With TotalsLater, an insert keeps the entry's RTIME as its edit time
    // (a consolidation carries the child's); else the insert stamps its own.
    bool KeepEditTime = false;
    bool TotalsLaterKept();
    void PutTotalsLater(const std::vector<int32_t>& AEntries);
    int32_t DeleteSiwake(int32_t ASwkRec);
    int32_t RestoreSiwake(int32_t ASwkRec);
    void GetSiwake(TSWKREC& ASWKREC, int32_t ARec, int32_t AReadSiwakeView);
    int32_t GetSiwakeLinkKubun(int32_t ARec);
    int32_t IsYuukouSiwake(int32_t ARec);
    int32_t PutSiwakeFusenInfo(int32_t ASwkRec, int32_t ALinkKbn, int32_t ALinkRec, const QString& ALinkKey,
                               int32_t AKbn, int32_t AFusen);
    int32_t PutSiwakeMemoInfo(int32_t ASwkRec, int32_t ALinkKbn, int32_t ALinkRec, const QString& ALinkKey,
                              int32_t AKbn, const QString& AMemo);
    static QString GetLinkKeyOfKeyName(const QString& ALinkKey, const QString& AKeyName);
    static QString GetLinkKeyOfValue(const QString& ALinkKey, const QString& AKeyName);
    int32_t GetNextGroupNumber();
    int32_t GetNextDenpyouNumber(int32_t ADataLinkKbn);
    int32_t AddSiwakeChushutuWork(const TSiwakeChushutuWorkRec* AWKRec);
    int32_t DeleteSiwakeChushutuWork(const TSiwakeChushutuWorkRec* AWKRec);

    // Validation: true when every check passed (AErrNo 0, AErrMsg empty);
    // false with the first failure. The record is completed on the way.
    bool TestSiwake(TSWKREC& ASWKREC, int32_t& AErrNo, QString& AErrMsg);
    // The message of an error number for the writer's WriteType; `part`
    // chooses among the texts of 11/21 (0 account, 1 sub-account, 2
    // department) and 31 (0 missing, 1 negative, 2 too large).
    QString ErrorMessage(int32_t AErrNo, int part = 0) const;

    // Account list of one branch.
    void ExecuteKamokuList(const QString& ASCODE);
    bool GetKamokuArray(const QString& ASCODE);
    int32_t KamokuCount() const { return static_cast<int32_t>(FKAMOKUREC.size()); }
    int32_t KamokuIndex() const { return FKamokuIndex; }
    // A copy of element AIndex; throws std::out_of_range outside the list.
    TKamokuRec KAMOKUREC(int32_t AIndex) const;
    QString KCodeToUserCode(const QString& AKCODE) const;
    bool FindKCODE(const QString& AUC_KCODE);
    bool FindKamokuHCODE(const QString& AUC_KCODE, const QString& AHCODE);
    bool FindKamokuBCODE(const QString& AUC_KCODE, const QString& ABCODE);
    bool FindKamoku(const QString& AUC_KCODE, const QString& AHCODE, const QString& ABCODE);
    TNeedItem NeedItem(const QString& AUC_KCODE) const;
    // One KAMOKU_SZ row of the branch into KMKREC. Answered from the loaded
    // list when it is the branch's (the same rows), else from the database.
    bool GetKamokuRec(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE, const QString& AHCODE);
    const TBALANCE& KMKREC() const { return FKMKREC; }
    TNeedItem GetStatusHojoOrBumon(const QString& ASCODE, const QString& AUC_KCODE);
    // Further conditions of IsHojo: each column of the account view must equal
    // its value (bound as a parameter). Only the view's own columns are taken;
    // any other name raises std::invalid_argument before the database is asked.
    using TKamokuViewWhere = std::vector<std::pair<QString, QString>>;
    bool IsHojo(const QString& ASCODE, const QString& AUC_KCODE, const QString& AHCODE,
                const TKamokuViewWhere& AWhere = {});
    bool IsBumon(const QString& ASCODE, const QString& AUC_KCODE, const QString& ABCODE);

    // Cost units.
    void ExecuteKobetuGenkaList() { GetKobetuGenkaList(); }
    bool GetKobetuGenkaList();
    int32_t KobetuGenkaCount() const { return static_cast<int32_t>(FKobetuGenkaList.size()); }
    int32_t KobetuGenkaIndex() const { return FKobetuGenkaIndex; }
    bool IsKobetuGenkaCode(const QString& AKobetuGenkaCode);
    TComListRec_s KobetuGenkaRec(int32_t AIndex) const;
    bool IsYuukoKobetuGenkaSiwake(TSWKREC& ASWKREC) const;

    // Rate kind and rate of one side from the account master.
    void SetMasterZeirituKbn(TSWKREC& ASWKREC, TDateTime ABaseHizuke, int32_t ALRKbn, const QString& ASerchKbn);
    void SetMasterZeirituKbn(TInSWKREC& AInSWKREC, TDateTime ABaseHizuke, int32_t ALRKbn, const QString& ASerchKbn);

    // Whether the data version reads the rate-kind columns (11.1.0 or later).
    static bool fnRateKindColumns(int32_t major, int32_t minor, int32_t rev);

    // The transaction convention of one operation (TransStart): the guard
    // starts the transaction when TransStart is set and it is not active
    // (always with alwaysStart); commit() or rollback() end a transaction it
    // owns and clear TransStart. A guard left without either, by an
    // exception, rolls back: nothing of a failed operation stays for a later
    // commit to make permanent.
    class TTransGuard {
    public:
        explicit TTransGuard(TSiwakeWrite& writer, bool alwaysStart = false) : w(writer), own(writer.TransStart)
        {
            TIBTransaction* tr = w.FIBTransaction;
            if (tr && (own || alwaysStart) && !tr->Active())
                tr->StartTransaction();
        }
        ~TTransGuard()
        {
            try {
                rollback();
            } catch (const std::exception& e) {
                qWarning("journal writer: rollback after an error failed: %s", e.what());
            }
        }
        TTransGuard(const TTransGuard&) = delete;
        TTransGuard& operator=(const TTransGuard&) = delete;
        bool Owns() const { return own; }
        void commit()
        {
            if (own && w.FIBTransaction && w.FIBTransaction->Active())
                w.FIBTransaction->Commit();
            if (own)
                w.TransStart = false;
            own = false;
        }
        void rollback()
        {
            const bool owned = own;
            own = false;
            if (owned)
                w.TransStart = false;
            if (owned && w.FIBTransaction && w.FIBTransaction->Active())
                w.FIBTransaction->Rollback();
        }

    private:
        TSiwakeWrite& w;
        bool own;
    };

private:
    TIBSQL& sql(const QStringList& lines);
    void bindEntry(TIBSQL& q, const TSWKREC& r);
    [[noreturn]] void reportAndThrow(const EIBError& e, const QString& tag);
    bool kamokuRecFromList(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                           const QString& AHCODE);
    int needCountFromList(const QString& AUC_KCODE, bool subAccounts) const;
    // The codes and names of one side of the entry as stored (all empty for a
    // new entry or one no longer stored).
    struct StoredSide {
        QString user, hcode, bcode, kname, hname, bname;
    };
    bool testSide(TSWKREC& r, bool debit, const StoredSide& stored, int32_t& AErrNo, QString& AErrMsg);
    QStringList kamokuColumns(bool renameHojoRec) const;

    TIBTransaction* FIBTransaction = nullptr;
    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FInsSQL;  // the insert, prepared once
    // One statement object per text given to sql(), each prepared once: an
    // entry's statements alternate, and one shared object would prepare them
    // again on every entry.
    std::vector<std::pair<QString, std::unique_ptr<TIBSQL>>> FStatements;
    QString FSCODE;
    TBALANCE FKMKREC;
    std::vector<TKamokuRec> FKAMOKUREC;
    QHash<QString, int32_t> FKamokuIndexList;  // user code -> first element
    QString FListSCODE;    // branch of the loaded list
    QString FListSNAME;
    bool FListLoaded = false;
    int32_t FKamokuIndex = 0;
    std::vector<TComListRec_s> FKobetuGenkaList;
    int32_t FKobetuGenkaIndex = 0;
};
