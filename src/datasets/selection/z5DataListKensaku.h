#pragma once
// The search conditions of a data-set list: the record, its table
// KENSAKUJYOKEN (one row per operator and list type), and the dialog
// "検索条件の設定" in which the operator edits them.
//
// The record operations are a class of their own (TDataKensakuTable) so that
// the lists read and store the conditions without creating the dialog. They
// run in their own read-committed transaction on the system database of the
// data module's link; they start it only when it is not active and end only
// what they started.

#include "ui/SDI.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TIBTransaction;
class TSeihinVersionList;

struct TDataKensakuRec {
    int32_t OPCODE = 0;
    int32_t ListType = 0;
    int32_t JyokenUse = 0;
    int32_t DataType = 0;
    int32_t CodeType = 0;
    QString DataCode;
    QString DataName;
    int32_t Tanto = 0;
    QString DataVer;
    QString DataVer2;
    int32_t DataVerKbn = 0;
    QString Seihin;
    int32_t SortCol = 0;
    int32_t SortType = 0;
    QString DataTypeList;
    QString TantoList;

    bool operator==(const TDataKensakuRec&) const = default;
};

// Empties the conditions a search narrows the list by; the switch, the sort
// and the record's keys stay.
void fnClearKensakuConditions(TDataKensakuRec& ARec);

// Stored sort code <-> grid column of the list.
int32_t ConvReadSortCol(int32_t AStored);
int32_t ConvWriteSortCol(int32_t AGridCol);

// The data kinds of the kind combo: index <-> (DataType, CodeType). With
// OptionBlind 1 the two medical kinds are not offered.
QStringList fnDataKbnItems(bool AOptionBlind);
int32_t TypeToDataKbn(int32_t ADataType, int32_t ACodeType, bool AOptionBlind);
// Index 0 leaves the kind unset (false).
bool DataKbnToType(int32_t AIndex, bool AOptionBlind, int32_t& ADataType, int32_t& ACodeType);

class TDataKensakuTable {
public:
    explicit TDataKensakuTable(int32_t AListType = 0);
    ~TDataKensakuTable();

    int32_t ListType() const { return FListType; }
    void SetListType(int32_t value) { FListType = value; }

    // OPCODE of the logged-in operator, this list type, everything else cleared.
    void InitRecord(TDataKensakuRec& ARec) const;
    // Reads the operator's saved row (the row is created with the reset
    // record when missing). False after a reported failure (ARec then reset).
    bool SelectRecord(TDataKensakuRec& ARec);
    // Stores every condition and the sort order (the row is created when missing).
    bool UpdateRecord(const TDataKensakuRec& ARec);
    // Stores only the sort order.
    bool UpdateRecordSortField(const TDataKensakuRec& ARec);

private:
    TIBTransaction& transaction();
    int32_t FListType = 0;
    std::unique_ptr<TIBTransaction> FTransaction;
};

class TDataListKensakuBox : public TBSDI {
    Q_OBJECT
public:
    explicit TDataListKensakuBox(QWidget* parent = nullptr);
    ~TDataListKensakuBox() override;

    int32_t ProcType() const { return FTable.ListType(); }
    void SetProcType(int32_t value) { FTable.SetListType(value); }
    TDataKensakuRec DataKensakuRec;
    // Fills the controls from DataKensakuRec.
    void SetPrepar(bool value);

    TDataKensakuTable& Table() { return FTable; }
    void InitRecord(TDataKensakuRec& ARec) const { FTable.InitRecord(ARec); }
    bool SelectRecord(TDataKensakuRec& ARec) { return FTable.SelectRecord(ARec); }
    bool UpdateRecord(const TDataKensakuRec& ARec) { return FTable.UpdateRecord(ARec); }
    bool UpdateRecordSortField(const TDataKensakuRec& ARec) { return FTable.UpdateRecordSortField(ARec); }

    QLineEdit* txtCode = nullptr;
    QComboBox* cmbDataKbn = nullptr;
    QLineEdit* txtListName = nullptr;
    QComboBox* cmbTanto = nullptr;
    QComboBox* cmbDataVer = nullptr;
    QCheckBox* cboxYukou = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Confirms the dialog: the controls into DataKensakuRec, modal result 1.
    void btnOKClick();

private:
    void SetHintTexts();
    void DisplaySet();
    void readOperators();

    TDataKensakuTable FTable;
    // The codes of the person-in-charge rows, 0 for "選択なし" first: the
    // operator list of the group, read once at creation (the list itself is
    // not kept, so the dialog holds nothing of the data module).
    std::vector<int32_t> FUserCodes;
    std::unique_ptr<TSeihinVersionList> FSeihinList;
    // The edition's choice (AppInfo.OptionBlind 1): no medical kinds.
    bool FOptionBlind = false;
};

class EIBError;
// Logs and shows a database error of the selection dialogs. Their work is on
// the catalogue in the system database: while no data set is open the log
// names that database (with its path), not the server alone.
void pcSentakuErrFbAccess(const EIBError& error, const QString& tag, const QString& message);
