#pragma once
// TSitenList: the branches (facilities) of the open data set as far as one
// operator may use them, with the whole-entity row, the branch groups and,
// for medical-corporation data, the business kinds.
//
// Create it, optionally bind another transaction, set ReadType and the other
// properties, Execute, then read the items. Every Execute starts from an empty
// list. A failed reading is reported ("支店リストの取得に失敗しました。") and
// raised again; only a transaction the reading started is ended, and the
// database's connection parameters are never shown.

#include "common/uAccRecord.h"
#include "platform/db/IBSQL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct TSitenListRec {
    QString CODE;
    QString NAME;
    int32_t BLType = 0;      // 0 whole entity, 1 group / business kind, 2 branch, 3 department branch, 5 medical entry group
    int32_t JigyoType = 0;
    int32_t BumonKanri = 0;
    QString ExField;         // never filled by this list
    QString KensakuKey;      // never filled by this list
    TColor Color = 0;
    QString RendoCode;
    QString KikanCode;
};

class TSitenList {
public:
    TSitenList();
    ~TSitenList();
    TSitenList(const TSitenList&) = delete;
    TSitenList& operator=(const TSitenList&) = delete;

    void SetTransaction(TIBTransaction* AIBTransaction);
    void Clear();
    void Execute(int32_t AOPCODE);
    void Execute(int32_t AOPCODE, bool AUseEntryGroup);

    int32_t ItemCount() const { return FItemCount; }
    QString ItemStrings() const { return FItemString.join(QStringLiteral("\r\n")); }
    void SetReadType(TNvSitenListSet value) { FReadType = value; }
    bool GroupAdd = false;
    int32_t OPCODE() const { return FOPCODE; }
    int32_t SelectJigyoKbn = 0;
    void SetUseFilterCombo(bool value) { FUseFilterCombo = value; }
    bool UseHonbu = true;
    bool ExFieldSansyoFlg = false;

    QString Item(int AIndex) const;
    QString ItemCode(int AIndex) const;
    QString ItemName(int AIndex) const;
    int32_t ItemBLType(int AIndex) const;
    int32_t ItemJigyoType(int AIndex) const;
    int32_t ItemBumonKanri(int AIndex) const;
    QString ItemExField(int AIndex) const;
    QString ItemKensakuKey(int AIndex) const;
    TColor ItemColor(int AIndex) const;
    QString ItemRendoCode(int AIndex) const;
    QString ItemKikanCode(int AIndex) const;

    int GetListIndex(const QString& ASCODE, int32_t ABLType) const;
    int GetListIndex2(const QString& ASCODE) const;
    QString GetSitenName(const QString& ASCODE, int32_t ABLType) const;
    int32_t GetBumonKanri(const QString& ASCODE, int32_t ABLType) const;
    int GetListIndex_Jigyokbn(int32_t AJigyoKbn, int32_t ABLType) const;
    QString GetRendoCode(const QString& ASCODE) const;
    QString GetKikanCode(const QString& ASCODE) const;

    // The rows read (the array may hold rows of a failed reading; items are
    // read through ItemCount only).
    const std::vector<TSitenListRec>& Rows() const { return FSitenListRec; }

private:
    void ExecuteBasic();
    void ExecuteTolvane();
    void readWhole(bool iryo);
    void addWhole(const QString& name, int32_t jigyo, int32_t bumonKanri, bool runS1, bool iryo);
    void addGroups(int32_t blType, int32_t jigyo);
    void addBranches(bool bumon, bool iryo);
    void addKinds();
    void add(const TSitenListRec& rec, const QString& item);
    QString wholeName() const;
    QString branchItem(const QString& code, const QString& name) const;
    void run(const QStringList& lines);
    const TSitenListRec* row(int AIndex) const;

    std::unique_ptr<TIBSQL> FIBSQL1;
    std::vector<TSitenListRec> FSitenListRec;
    QStringList FItemString;
    int32_t FItemCount = 0;
    TNvSitenListSet FReadType;
    int32_t FOPCODE = 0;
    bool FUseEntryGroup = true;
    bool FUseFilterCombo = false;
};
