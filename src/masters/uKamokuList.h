#pragma once
// TKamokuList: the accounts of the open data set as one branch sees them,
// filtered by side (balance sheet "B" / profit and loss "P"), classification
// groups and excluded accounts. THojoList: the sub-accounts of one account.
// Both read the account view KAMOKU_VIEW2 (one row per branch, account,
// sub-account and department, hence DISTINCT) and can read and write the
// extra-field texts of the masters.
//
// Every value reaches the server as a bound parameter; the rows are kept
// exactly as read (no empty rows at the end).

#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct TKamokuListRec {
    QString GCODE;
    QString CODE;
    QString USERCODE;
    QString NAME;
    QString BPFLG;
    int32_t Work1 = 0;
    QString KANA;
    QString ExField;
    QString KensakuKey;
    int32_t LTCODE = 0;
    int32_t RTCODE = 0;
    int32_t ZeirituKbn = 0;
};

class TKamokuList {
public:
    TKamokuList();
    virtual ~TKamokuList();
    TKamokuList(const TKamokuList&) = delete;
    TKamokuList& operator=(const TKamokuList&) = delete;

    void SetTransaction(TIBTransaction* AIBTransaction);
    void Clear();
    // Reads the accounts of branch ASCODE (all branches when empty). A failed
    // reading is reported ("科目リストの取得に失敗しました。") when it started
    // the transaction, and raised again.
    virtual void Execute(const QString& ASCODE);

    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const { return FItemString.join(QStringLiteral("\r\n")); }
    QString TopItem;
    QString SCODE() const { return FSCODE; }
    // "B", "P" or anything else for both sides. "P" leaves out the data set's
    // sundry account too, for that reading only.
    void SetSelectBP(const QString& value) { FSelectBP = value; }
    void SetSelectGroups(const QStringList& value) { FSelectGroups = value; }
    void SetKinsiKamoku(const QStringList& value) { FKinsiKamoku = value; }
    void SetUseFilterCombo(bool value) { FUseFilterCombo = value; }
    bool ExFieldSansyoFlg = false;

    QString Item(int AIndex) const;
    QString ItemGCODE(int AIndex) const;
    QString ItemCode(int AIndex) const;
    QString ItemUserCode(int AIndex) const;
    QString ItemName(int AIndex) const;
    QString ItemBPFlg(int AIndex) const;
    QString ItemExField(int AIndex) const;
    QString ItemKensakuKey(int AIndex) const;
    int32_t ItemLTCODE(int AIndex) const;
    int32_t ItemRTCODE(int AIndex) const;
    int32_t ItemZeirituKbn(int AIndex) const;

    int GetListIndex(const QString& AUSERCODE) const;
    int GetListIndex2(const QString& AKCODE) const;
    QString KCODEtoUC_KCODE(const QString& AKCODE) const;
    QString UC_KCODEtoKCODE(const QString& AUC_KCODE) const;
    // Errors pass to the caller (after rolling back what it started).
    void UpdateExField(const QString& AUKCODE, const QString& AExField);
    // Bit 1: the account has a sub-account, bit 2: a department, in the
    // list's branch (all branches when SCODE is empty). 0 on any error.
    int32_t IsHojoBumon(const QString& AUC_KCODE);

    const std::vector<TKamokuListRec>& Rows() const { return FKamokuListRec; }

    // The WHERE lines and their parameters for a reading of branch ASCODE
    // with the given filters (exposed for tests).
    static QStringList WhereLines(const QString& ASCODE, const QString& ASelectBP, const QStringList& AGroups,
                                  const QStringList& AKinsi, platform::SqlValues& AParams);

private:
    const TKamokuListRec* row(int AIndex) const;

    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL2;
    std::vector<TKamokuListRec> FKamokuListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
    QString FSCODE;
    QString FSelectBP;
    QStringList FSelectGroups;
    QStringList FKinsiKamoku;
    bool FUseFilterCombo = false;
};

struct THojoListRec {
    QString CODE;
    QString NAME;
    QString KANA;
    QString ExField;
    QString KensakuKey;
    int32_t LTCODE = 0;
    int32_t RTCODE = 0;
    int32_t ZeirituKbn = 0;
};

class THojoList {
public:
    THojoList();
    virtual ~THojoList();
    THojoList(const THojoList&) = delete;
    THojoList& operator=(const THojoList&) = delete;

    void SetTransaction(TIBTransaction* AIBTransaction);
    void Clear();
    virtual void Execute(const QString& ASCODE, const QString& AUSERCODE);

    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const { return FItemString.join(QStringLiteral("\r\n")); }
    QString TopItem;
    QString SCODE() const { return FSCODE; }
    QString USERCODE() const { return FUSERCODE; }
    void SetUseFilterCombo(bool value) { FUseFilterCombo = value; }
    bool ExFieldSansyoFlg = false;

    QString Item(int AIndex) const;
    QString ItemCode(int AIndex) const;
    QString ItemName(int AIndex) const;
    QString ItemExField(int AIndex) const;
    QString ItemKensakuKey(int AIndex) const;
    int32_t ItemLTCODE(int AIndex) const;
    int32_t ItemRTCODE(int AIndex) const;
    int32_t ItemZeirituKbn(int AIndex) const;

    int GetListIndex(const QString& AHCODE) const;
    void UpdateExField(const QString& AKCODE, const QString& AHCODE, const QString& AExField);

private:
    const THojoListRec* row(int AIndex) const;

    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL2;
    std::vector<THojoListRec> FHojoListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
    QString FSCODE;
    QString FUSERCODE;
    bool FUseFilterCombo = false;
};
