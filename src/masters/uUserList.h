#pragma once
// TUserList: the operators of one operator group (system database) with
// their rights to the branches of the open data set (data-set database);
// adds, changes and deletes operators with their branch rights, and saves
// and restores the operator records of the system database (level names,
// menu controls, operators, personal settings) as one text file.
// TLoginUserListOnDef: the operators who are logged on.
//
// The list's own work runs in two transactions, one per database, started
// together and committed in order (the data set's branch rights first, then
// the operators), so that an operator is never stored without its rights.
// An edit inside a caller's open transactions is undone to a savepoint when
// it fails: nothing half-done is left for the caller to commit.

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

struct TSystemDef;

using TUseSitenList = std::vector<QString>;

struct TUserListRec {
    int32_t GroupID = 0;
    int32_t CODE = 0;
    QString NAME;
    QString Password;
    int32_t Level = 0;
    QString LevelName;
    bool Accountant = false;
    bool EasyMenu = false;
    bool SitenSettei = false;
    TUseSitenList UseSiten;
    QString DefSiten;
    bool MyNumberAdm = false;
    bool SyouninsyaKbn = false;
};

// One line of the operator-record file split into its fields: commas outside
// double quotes separate, enclosing quotes are removed and a doubled quote
// inside a quoted field stands for one quote.
QStringList SplitRecordLine(const QString& line);
// A text field of the file: enclosed in double quotes, inner quotes doubled.
QString QuoteRecordField(const QString& text);

class TUserList {
public:
    TUserList();
    ~TUserList();
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    // ADBSpace -1: both statements back on the list's own transactions;
    // 0: the system-database statement on AIBTransaction; else the data-set one.
    void SetTransaction(TIBTransaction* AIBTransaction, int32_t ADBSpace);

    QString TopItem;
    void SetGroupID(int32_t value) { FGroupID = value; }
    int32_t GroupID() const { return FGroupID; }
    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const { return FItemString.join(QStringLiteral("\r\n")); }
    bool UseFilterCombo = false;
    bool Syouninsya = false;

    QString Item(int AIndex) const;
    int32_t ItemCode(int AIndex) const;
    int32_t ItemOpCode(int AIndex) const;
    QString ItemName(int AIndex) const;

    void Clear();
    // Reads the operators of GroupID. A failure is reported when the reading
    // started the transaction and leaves the list empty.
    void Execute();
    int GetListIndex(int32_t AOpCode) const;
    void InitUserInfo(TUserListRec& AUserListRec) const;
    TUserListRec GetUserInfo(int32_t AOpCode) const;
    void GetSiyouSiten(int32_t AOpCode);

    // False on failure; what the call wrote is undone in every case.
    bool InsertUser(const TUserListRec& AUserListRec);
    bool UpdateUser(int32_t AOldOpCode, const TUserListRec& AUserListRec);
    bool DeleteUser(int32_t AOpCode);

    // The file holds the passwords as stored: it is written readable by its
    // owner only.
    bool BackupRecored(const QString& AFile);
    // Replaces the group's operator records from the file, keeping operator
    // AOpCode (the one restoring) untouched; lines of other groups are
    // skipped. The restoring operator's saved settings go into the running
    // settings only after the commit. Group 0 is refused before anything is
    // deleted. A file that cannot be read raises before anything changes.
    bool RestoreRecored(const QString& AFile, int32_t AOpCode);

    const std::vector<TUserListRec>& Rows() const { return FUserListRec; }

    // Process identifiers of the menu-control lines that the restore stores
    // under another identifier or leaves out.
    struct TJobControlRules {
        QString YosanRuleProc = QStringLiteral("YOSAN_RULE");
        QString YosanRuleOption = QStringLiteral("SyoriType=1");
        QString HensaiYoteiProc = QStringLiteral("HENSAI_YOTEI");
        QStringList DroppedProcs{QStringLiteral("TL_HOUKOKU1"), QStringLiteral("TL_HOUKOKU2"), QStringLiteral("TL_HOUKOKU3")};
    };
    static TJobControlRules JobControlRules;

private:
    const TUserListRec* row(int AIndex) const;
    int32_t combined(int32_t code) const;
    void deleteSiyouSiten(int32_t opCode);
    void insertSiyouSiten(int32_t opCode, const TUserListRec& rec);
    bool edit(const char* method, const QString& message, const std::function<void()>& work);
    // The steps of RestoreRecored: the deletion, then one member per line kind.
    void execRestore(const QStringList& l, const platform::SqlValues& p);
    void deleteRestoredRecords(int32_t AOpCode, int32_t low, int32_t high, int32_t self);
    void restoreLevelName(const QStringList& f);
    void restoreJobControl(const QStringList& f);
    void restoreJobControl2(const QStringList& f);
    void restoreOperator(const QStringList& f, int32_t AOpCode);
    bool restoreSettings(const QStringList& f, int32_t low, int32_t high, int32_t self, const QStringList& sysdefInsert,
                         TSystemDef& own);

    std::unique_ptr<TIBTransaction> FIBTransaction1;
    std::unique_ptr<TIBTransaction> FIBTransaction1Dat;
    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL1Dat;
    int32_t FGroupID = 0;
    std::vector<TUserListRec> FUserListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
};

struct TLoginUserListRec {
    int32_t CODE = 0;
    QString NAME;
    QString PCNAME;
};

// The base of the logged-on operator lists.
class TLoginUserList {
public:
    TLoginUserList() = default;
    virtual ~TLoginUserList() = default;
    TLoginUserList(const TLoginUserList&) = delete;
    TLoginUserList& operator=(const TLoginUserList&) = delete;

    void Clear();
    int GetListIndex(int32_t AOpCode) const;
    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const { return FItemString.join(QStringLiteral("\r\n")); }
    QString Item(int AIndex) const;
    int32_t ItemCode(int AIndex) const;
    QString ItemName(int AIndex) const;
    QString ItemPCName(int AIndex) const;

protected:
    std::unique_ptr<TIBSQL> FIBSQL1;
    std::vector<TLoginUserListRec> FLoginUserListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
    int32_t FGroupID = 0;
    int32_t FOpCode = 0;
    bool FMySelf = false;
};

class TLoginUserListOnDef : public TLoginUserList {
public:
    TLoginUserListOnDef();
    void SetTransaction(TIBTransaction* AIBTransaction);
    // The logged-on operators of group AGroupID; AMySelf False leaves out the
    // logons of AOpCode (the composed code of the group and operator).
    void Execute(int32_t AGroupID, int32_t AOpCode, bool AMySelf);
};
