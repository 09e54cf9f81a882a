#pragma once
// The structure-update box: two ordered lists of update steps (system
// database, data-set databases), the version check that finds the pending
// steps of one database, and the dialog that lists them, asks for consent and
// runs them with a backup first and a restore after a failed step.
//
// The version rules are those of TDbVersionCheck, which the box extends with
// the step list on screen and the run: a version that cannot be read leaves
// the database unusable and nothing pending.
//
// Callers: DbUpdateInit(type[, version text]), then, when DataUpdateJikkoFlg()
// is true, exec() the box; afterwards DataUpdateKekkaFlg() and the result
// (QDialog::Accepted = mrOk, mrRetry, mrCancel) tell the outcome and
// DBVersion() the new version. The step lists of this system are empty; steps
// are registered through DefDbUpdateList() / UserDbUpdateList().

#include "common/uAccRecord.h"
#include "datasets/core/z5DbVersionCheck.h"
#include "ui/z5MessageDlg.h"
#include "ui/z5MessageDlg2.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
struct TDataSetReach;
class TIBDatabase;
class TIBTransaction;
class QProgressBar;
class QTextEdit;
class QTreeWidget;
class QWidget;
class TxCheckBox;
class TxPlButton;

// Modal results beyond QDialog's Accepted (1, mrOk) and Rejected.
inline constexpr int DbUpdate_mrCancel = 2;
inline constexpr int DbUpdate_mrRetry = 4;

class TDbUpdateBox : public QDialog, public TDbVersionCheck {
    Q_OBJECT
public:
    explicit TDbUpdateBox(QWidget* parent = nullptr);
    ~TDbUpdateBox() override;

    // Prepares the box for a database type (0 system, 1 data set) and checks
    // the version: the text when it is not empty, else the database's own;
    // the pending steps fill the list.
    void DbUpdateInit(uint8_t ADbType, const QString& AVersionText = QString());
    QString GetDBVersion() const { return DBVersion(); }

    // Runs the pending steps: 1 all succeeded; 0 a step failed and the backup
    // (when one was needed) was restored; -1 nothing ran, or the restore failed.
    int32_t DbUpdateJikkou(uint8_t ADbType);
    int32_t DbSilentUpdateJikkou(uint8_t ADbType);
    // Operators logged on to the system other than the current one, one line each.
    void GetLoginUserListText(QString& AText);

    const TErrInfomation& BackupRestoreErrInfo() const { return FBackupRestoreErrInfo; }

    TArrayDbUpdateListRec& DefDbUpdateList() { return FDefDbUpdateList; }
    TArrayDbUpdateListRec& UserDbUpdateList() { return FUserDbUpdateList; }

    // The backup (procType 0) and restore (1) of the database of the run; the
    // default runs the services worker with the progress window. Returns the
    // outcome and fills the error lines.
    std::function<bool(int32_t procType, const QString& database, const QString& file, TErrInfomation& err)>
        BackupRestoreRunner;
    // The two boxes of the run (in-use of the system database; failure).
    std::function<int(TMessageInfoRec&)> OnShowMessageBox;
    std::function<int(TMessage2InfoRec&)> OnShowMessageBox2;
    // The in-use question for the database file (kind 0 system, 1 data set).
    std::function<bool(uint8_t kind)> InConnection;
    // The name of this computer in the record a run on a server's database
    // leaves while its steps may be cut off (the program's computer name).
    std::function<QString()> ComputerName;

    // Widgets, for the owner and tests.
    QTreeWidget* ListView1() const { return m_list; }
    QTextEdit* RichEdit1() const { return m_rich; }
    TxCheckBox* cboxAgree() const { return m_agree; }
    TxPlButton* btnOk() const { return m_ok; }
    TxPlButton* btnCancel() const { return m_cancel; }
    QProgressBar* ProgressBar1() const { return m_progress; }
    QLabel* lblTitle1() const { return m_title1; }

    // Handlers (public so the owner can drive them like the buttons do).
    void cboxAgreeClick();
    void btnOkClick();
    void btnCancelClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void prepareView();
    void fillRows();
    void selectRow(int row);
    bool runWorker(int32_t procType, const QString& file);
    // `putBack`: the copy an earlier run left was put back first.
    bool takePreUpdateCopy(const QString& database, bool& putBack);
    // `putBack`: the copy was just put back, a database made anew.
    bool markPreUpdateCopyInUse(bool putBack);
    bool putPreUpdateCopyBack();
    void dropPreUpdateCopy();
    QString preUpdateSourceFile() const;
    // The version the database itself records (its own attachment), or
    // false when it cannot be read.
    bool readStoredVersion(int32_t version[3]) const;
    // What tells whether anyone changed the database's rows: a digest of
    // every table's row count and the highest transaction that wrote one of
    // its rows (reading changes neither). Empty when it cannot be read.
    QString readDataStamp() const;
    // The moment the database file was made and the oldest transaction still
    // active in it (every row version written later carries at least that
    // number); false when they cannot be read.
    bool readEngineMarks(QString& created, qint64& oldestActive) const;
    // The writes since transaction `since` of transactions not in `own`
    // ("TABLE:number" each); false when they cannot be read.
    bool readForeignWriters(qint64 since, const QStringList& own, QStringList& found) const;
    // What shows that someone else committed since the copy (as its own
    // attachment sees the database now against the run's last commit
    // `data`); empty when nobody did; UnreadableDatabase when the database
    // cannot be read now.
    QString othersCommittedSince(qint64 since, const QStringList& own, const QString& data) const;
    // Notes the database's present digest beside the pre-update copy: the
    // run's own completed steps are the only changes since.
    void notePreUpdateDataStamp();
    // Runs `read` in a read-only transaction of an attachment of its own;
    // false when the database cannot be read (the reason is logged as `what`).
    bool readDatabase(const char* what, const std::function<void(TIBDatabase&, TIBTransaction&)>& read) const;
    QString databasePath() const;
    void reconnect();
    // The database held open while the run may change it, so that no other
    // program of a stand-alone installation can open it meanwhile; the name
    // the run attaches to.
    QString holdName() const;
    bool holdDatabase();
    void releaseHold();
    // Makes the folder of the pre-update copy and takes over a copy left
    // under the former name.
    bool preparePreUpdateFolder();

    // On a server's database: the record of a run of another computer (or
    // user) cut off inside its steps refuses this run before it copies or
    // changes anything, in words that name where to finish it (filled into
    // the error lines). A record of a database made anew since is void and
    // goes.
    bool unfinishedElsewhere();
    // Records on the server that this run begins its steps; false (the
    // error lines filled) when it cannot.
    bool recordStepRun();
    void clearStepRunRecord();
    // The refusal for a server's database still attached by a recorded
    // run (it names the computer); empty when the record does not say so.
    QString recordedRunInUseText() const;
    bool m_recorded = false;  // this run wrote the record on the server

    // Writes the description beside the pre-update copy and, once the run
    // is recorded on the server, in the record there; false when the local
    // one cannot be written.
    bool saveCopyInfo(const QString& text);
    // Through a server: the pre-update copy kept beside the database, where
    // every computer of the office reaches it (its name made from the
    // database's, in its folder).
    bool throughServer() const;
    QString serverCopyPath() const;
    // Takes it (whole or not at all; the error lines filled when not).
    bool takeServerCopy();
    void dropServerCopy();
    // Puts it back in place of the database.
    bool putServerCopyBack();
    // The record of a run cut off and its copy on the server go: the
    // database is whole again, or no longer the one that run changed.
    void dropRecordAndServerCopy();
    // Whether nobody but the run wrote the database since its copy was
    // taken, by the run's notes (its rows' digests, its transactions, the
    // first transaction after the copy and what it saw of others).
    bool onlyTheRunWroteSince(const QString& data, const QString& pending, qint64 since, const QStringList& own,
                              const QString& others) const;
    // The pre-update copy a run of this data set would put back (one an
    // earlier run left, steps begun, of the version the data set records
    // now), read for whom it gives the data set to; false when there is
    // none or its description does not say.
    bool leftCopyReach(TDataSetReach& reach);
    QString preUpdateCopyPath() const;

    class CommitNotes;
    std::unique_ptr<TIBDatabase> m_hold;

    QString FBackupFilePath;
    TErrInfomation FBackupRestoreErrInfo;
    TMessage2InfoRec FMessageInfoRec;
    bool m_running = false;  // the Tag of btnOk
    bool m_databaseLost = false;  // the last run could no longer read its database
    mutable bool m_readLostServer = false;  // the last failed read of the database met a lost server

    QLabel* m_imageRed = nullptr;
    QLabel* m_imageGrn = nullptr;
    QLabel* m_title1 = nullptr;
    QLabel* m_title2 = nullptr;
    QLabel* m_title3 = nullptr;
    QTreeWidget* m_list = nullptr;
    QTextEdit* m_rich = nullptr;
    TxCheckBox* m_agree = nullptr;
    QWidget* m_pnlProgress = nullptr;
    QProgressBar* m_progress = nullptr;
    TxPlButton* m_ok = nullptr;
    TxPlButton* m_cancel = nullptr;
};
