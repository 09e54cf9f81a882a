#pragma once
// The details of one data set: its summary from the information file, its
// list name, update lock and read-only switches, the clearing of a stale
// working state, and the rebuild of its database.
//
// The rebuild (fnDataSaikotiku) is free of windows: a safety copy of the
// database first, then the backup worker's rebuild (a backup restored into a
// scratch file that replaces the database only when complete and valid). A
// rebuild of a share's copy works on a copy in the work folder and puts it
// back under a temporary name renamed over the share's database only when
// complete and nobody is attached to it (asked again just before: someone
// may have come on while the rebuild ran; then the work copy is dropped and
// the data set stays as it was); on a failed copy back the work copy is kept.

#include "database/DataSetOwner.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "ui/SDI.h"

#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class TxEdit;
class TxPlButton;

// The label of a data kind ("設定なし" for an unknown pair).
QString fnDataKindLabel(int32_t ADataKbn, int32_t ACodeKbn);

// What the details dialog's open does, in the words that refuse it.
inline const QString kDetailsWhat = QStringLiteral("データ情報の表示");

// Locks or unlocks the catalogue row for the run of a road (a rebuild, a
// restore, a paste ...) with the road's own lock (fnRoadDataLock), so that a
// road stopped before it could take its lock off leaves it told as its own
// with its way out (client/server and SBC only, and only when the row holds
// no lock of a take-out or the lock column: a road's lock the row holds is
// one a stopped road left): the table in use, with its group and data place.
// False when the row may keep the lock it had (a failure, said here; the
// server lost).
bool fnSetDataLock(const TDataSentakuListCtl& ACatalogue, const TDataListRec& ARow, bool ALock, TDataLockRoad ARoad);

struct TSaikotikuArgs {
    int32_t ProcType = 0;  // 0 the data set itself, 1 a share's copy
    QString Folder;        // the data folder
    TDataListRec Row;      // for the row lock
    const TDataSentakuListCtl* Catalogue = nullptr;
    QWidget* Parent = nullptr;  // the owner of the progress window
};
// True when the rebuild succeeded. Failures are reported here or by the worker.
bool fnDataSaikotiku(const TSaikotikuArgs& AArgs);

class TDataSyosaiInfoBox : public TBSDI {
    Q_OBJECT
public:
    explicit TDataSyosaiInfoBox(QWidget* parent = nullptr);
    ~TDataSyosaiInfoBox() override;

    void SetPrepar(bool value);
    int32_t ProcType = 0;
    QString DataPath;
    bool FormEnabled = true;
    QString ListName;
    bool StatusClear = false;
    int32_t Data_UpdateLock = 0;
    int32_t Data_ReadOnly = 0;
    bool SaikotikuZumi = false;
    TDataListRec* DataListRec = nullptr;
    const TDataSentakuListCtl* Catalogue = nullptr;
    // Whether data access is not restricted per operator (the data module's answer by default).
    std::function<bool()> SeigenNasi;

    bool StatusClearShown() const { return FStatusClearShow; }
    bool SaikotikuOffered() const { return FSaikotikuFlg; }
    QString FuncCaption(int n) const;

    TxEdit* txtListName() const { return m_txtListName; }
    QPlainTextEdit* txtDataPath() const { return m_txtDataPath; }
    QCheckBox* cboxStatusClear() const { return m_cboxStatusClear; }
    QCheckBox* cboxDataUpdateLock() const { return m_cboxUpdateLock; }
    QCheckBox* cboxDataReadOnly() const { return m_cboxReadOnly; }
    QLabel* lblStatus() const { return m_lblStatus; }
    QLabel* lblDataKbn() const { return m_lblDataKbn; }
    QLabel* lblKikan() const { return m_lblKikan; }
    QLabel* lblSiwakeKensu() const { return m_lblSiwake; }
    TxPlButton* btnOK() const { return m_btnOK; }
    TxPlButton* btnCancel() const { return m_btnCancel; }

    void btnOKClick();
    void F7Click();

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;

private:
    void SetDisplay();
    void SetHintTexts();
    void SetFuncKeys();

    TDataInfomation FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    bool FPrepare = false;
    bool FFormEnabledGiven = true;  // FormEnabled as the caller set it: each display starts from it
    bool FStatusClearShow = false;
    bool FSaikotikuFlg = false;
    // Rebuilt by this dialog: the damage the caller's row copy still carries
    // was the old database's.
    bool FRebuilt = false;
    bool m_composing = false;
    QPlainTextEdit* m_txtDataPath;
    QLabel* m_lblStatus;
    QCheckBox* m_cboxStatusClear;
    QCheckBox* m_cboxUpdateLock;
    QCheckBox* m_cboxReadOnly;
    QLabel* m_lblSeigen;
    QLabel* m_lblCode;
    QLabel* m_lblDataKbn;
    QLabel* m_lblName;
    QLabel* m_lblKana;
    TxEdit* m_txtListName;
    QLabel* m_lblNendo;
    QLabel* m_lblKikan;
    QLabel* m_lblTanto;
    QLabel* m_lblBumon;
    QLabel* m_lblSiten;
    QLabel* m_lblSiwake;
    TxPlButton* m_btnOK;
    TxPlButton* m_btnCancel;
    TxPlButton* m_btnF[7];
    QPlainTextEdit* m_hint;
};
