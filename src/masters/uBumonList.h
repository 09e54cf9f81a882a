#pragma once
// TBumonList: the departments of the open data set, all of them or those of
// one branch, optionally preceded by the department groups; the level a
// department choice stands for; temporary department groups for comparisons.
//
// Department " " (blank) is never listed; "00" is the common department
// (RemoveCommon), "80".."99" the cost departments of medical data
// (RemoveGenka).

#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct TBumonListRec {
    QString CODE;
    QString NAME;
    int32_t BType = 0;   // 0 group row, 1 department row and top row
    QString ExField;
    QString KensakuKey;
};

class TBumonList {
public:
    TBumonList();
    ~TBumonList();
    TBumonList(const TBumonList&) = delete;
    TBumonList& operator=(const TBumonList&) = delete;

    void SetTransaction(TIBTransaction* AIBTransaction);
    void Clear();
    // All departments / the departments of branch ASCODE. Without Zentai the
    // list stays empty unless branch ASCODE manages departments. A failed
    // reading is reported ("部門リストの取得に失敗しました。") when it started
    // the transaction, and raised again.
    void Execute(const QString& ASCODE);
    void Execute2(const QString& ASCODE);

    QString SCODE() const { return FSCODE; }
    bool Zentai = false;
    bool GroupAdd = false;
    QString TopItem;
    bool RemoveCommon = false;
    bool RemoveGenka() const { return FRemoveGenka; }
    // Standard data always stores False.
    void SetRemoveGenka(bool value);
    void SetUseFilterCombo(bool value) { FUseFilterCombo = value; }
    bool ExFieldSansyoFlg = false;

    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const { return FItemString.join(QStringLiteral("\r\n")); }
    QString Item(int AIndex) const;
    QString ItemCode(int AIndex) const;
    QString ItemName(int AIndex) const;
    QString ItemExField(int AIndex) const;
    QString ItemKensakuKey(int AIndex) const;
    int32_t ItemType(int AIndex) const;

    int GetListIndex(const QString& ABCODE, int32_t ABumonType) const;
    static int32_t BumonTypeChosei(int32_t ABumonType);
    int32_t BLTypeChosei(int32_t ABLType, const QString& ASCODE, const QString& ABCODE, int32_t ABumonType) const;
    static bool IsBumonListSakusei(int32_t ABLType);

    // Errors pass to the caller (after rolling back what it started).
    void UpdateExField(const QString& ABCODE, const QString& AExField);
    // Group AGCODE made anew with the departments listed one per line. On any
    // error nothing of the call stays (what it started is rolled back) and
    // the result is False.
    bool InsertTempBumonGroup(const QString& AGCODE, const QString& ABumonList);
    // Deletes the group and its members; False (rolled back) on an error.
    bool DeleteTempBumonGroup(const QString& AGCODE);
    // The department codes of the group, each followed by a carriage return.
    QString GetBumonKosei(const QString& AGCODE);

private:
    void read(const QString& ASCODE, bool ofBranch);
    void deleteGroup(const QString& AGCODE);
    const TBumonListRec* row(int AIndex) const;

    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL2;
    std::vector<TBumonListRec> FBumonListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
    QString FSCODE;
    bool FRemoveGenka = false;
    bool FUseFilterCombo = false;
};
