#include "maintenance/dbupdate/z5DbUpdate.h"

#include "common/uAccDbError.h"
#include "common/uAccEndRequest.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "database/ConnectDiagnosis.h"
#include "database/DataModule.h"
#include "database/DataModuleBackup.h"
#include "database/DataSetOwner.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/FileAccess.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBError.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/db/IBServices.h"
#include "platform/os/Folders.h"
#include "ui/xBackgroundWork.h"
#include "ui/xCheckBox.h"
#include "ui/xPlButton.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

Q_LOGGING_CATEGORY(lcDbUpdate, "nv.dbupdate")

namespace {

// What othersCommittedSince answers for a database it cannot read.
const QString UnreadableDatabase = QStringLiteral("unreadable");

const QString Title2 = QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。");
const QString Title3 = QStringLiteral("必ずバックアップを取得後に実行することを強く推奨します。");

// The refusal when another user or program has the database open.
QString InUseText(uint8_t dbType)
{
    if (dbType == 0)
        return QStringLiteral("現在、他のオペレータがシステムを利用中です。\r"
                              "データベースの更新を行うにはシステムを終了するようにご連絡して下さい。");
    return QStringLiteral("現在、他のオペレータが会計データを利用中です。\r"
                          "データベースの更新を行うには会計データの利用を停止するようにご連絡して下さい。\r"
                          "このコンピューターの他のプログラムが会計データを開いている場合は、そのプログラムを終了して下さい。");
}

QString joinPath(const QString& folder, const QString& file)
{
    if (folder.isEmpty())
        return file;
    return QDir(folder).filePath(file);
}

// A small square in a colour: the pictures of the two database kinds and of
// the two step outcomes.
QPixmap square(const QColor& c, int size)
{
    QPixmap p(size, size);
    p.fill(c);
    return p;
}

} // namespace

TDbUpdateBox::TDbUpdateBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("データベースの更新"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(472, 520);

    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    m_imageRed = new QLabel(this);
    m_imageRed->setPixmap(square(QColor(200, 40, 40), 33));
    m_imageGrn = new QLabel(this);
    m_imageGrn->setPixmap(square(QColor(40, 160, 60), 33));
    m_title1 = new QLabel(QStringLiteral("データの更新を行います。"), this);
    head->addWidget(m_imageRed);
    head->addWidget(m_imageGrn);
    head->addWidget(m_title1, 1);
    root->addLayout(head);

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    root->addWidget(m_list, 3);

    m_pnlProgress = new QWidget(this);
    auto* pl = new QVBoxLayout(m_pnlProgress);
    pl->addWidget(new QLabel(QStringLiteral("データの更新中です…"), m_pnlProgress));
    m_progress = new QProgressBar(m_pnlProgress);
    pl->addWidget(m_progress);
    m_pnlProgress->hide();
    root->addWidget(m_pnlProgress);

    m_rich = new QTextEdit(this);
    m_rich->setReadOnly(true);
    m_rich->setFocusPolicy(Qt::NoFocus);
    root->addWidget(m_rich, 2);

    m_agree = new TxCheckBox(QStringLiteral("データの更新に同意します。"), this);
    root->addWidget(m_agree);
    m_title2 = new QLabel(Title2, this);
    m_title3 = new QLabel(Title3, this);
    root->addWidget(m_title2);
    root->addWidget(m_title3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new TxPlButton(this);
    m_ok->CaptionA().setCaption(QStringLiteral("OK"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel = new TxPlButton(this);
    m_cancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    root->addLayout(buttons);

    connect(m_agree, &QCheckBox::clicked, this, [this] { cboxAgreeClick(); });
    connect(m_ok, &TxPlButton::clicked, this, [this] { btnOkClick(); });
    connect(m_cancel, &TxPlButton::clicked, this, [this] { btnCancelClick(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        selectRow(item ? m_list->indexOfTopLevelItem(item) : -1);
    });

    OnShowMessageBox = [](TMessageInfoRec& rec) { return ShowMessageBox(rec); };
    OnShowMessageBox2 = [](TMessage2InfoRec& rec) { return ShowMessageBox2(rec); };
    ComputerName = [] { return fnGetPCName(); };
    InConnection = [](uint8_t kind) {
        const QString folder = kind == 0 ? SystemDef.IBPATHDEF : SystemDef.IBPATHDAT;
        return DM->AccDatInConnection(kind, SystemDef.SERVERNAME, folder, false);
    };
}

TDbUpdateBox::~TDbUpdateBox() = default;

// ---- version check -----------------------------------------------------------

void TDbUpdateBox::DbUpdateInit(uint8_t ADbType, const QString& AVersionText)
{
    TDbVersionCheck::DbUpdateInit(ADbType, AVersionText);
    prepareView();
    if (DataUpdateJikkoFlg())
        fillRows();
}

// ---- presentation ------------------------------------------------------------

void TDbUpdateBox::prepareView()
{
    m_list->clear();
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Ver."), QStringLiteral("説明"), QStringLiteral("状況")});
    const int ppi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    m_list->setColumnWidth(0, fnScaleDPI(60, ppi, 96));
    m_list->setColumnWidth(1, fnScaleDPI(280, ppi, 96));
    m_list->setColumnWidth(2, fnScaleDPI(80, ppi, 96));
    m_rich->clear();

    const bool dataSet = DbType() != 0;
    m_cancel->setVisible(dataSet);
    m_imageRed->setVisible(!dataSet);
    m_imageGrn->setVisible(dataSet);
    m_title1->setText(dataSet ? QStringLiteral("会計データの更新を行います。")
                              : QStringLiteral("システムデータの更新を行います。"));
    m_title2->setText(dataSet ? Title2 : QString());
    m_title3->setText(dataSet ? Title3 : QString());
    m_title2->setStyleSheet(QStringLiteral("color: #ff0000"));
    m_title3->setStyleSheet(QStringLiteral("color: #ff0000"));
    m_agree->setVisible(dataSet);
    cboxAgreeClick();
}

void TDbUpdateBox::fillRows()
{
    m_list->clear();
    const TArrayDbUpdateListRec& list = UpdateList();
    for (int32_t i = StartIndex(); i <= EndIndex(); ++i) {
        const TDbUpdateListRec& s = list[static_cast<size_t>(i)];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QStringLiteral("%1.%2.%3").arg(s.Major).arg(s.Minor).arg(s.Rev));
        item->setText(1, s.Comment1);
        item->setText(2, QString());
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void TDbUpdateBox::selectRow(int row)
{
    m_rich->clear();
    if (row < 0 || StartIndex() < 0)
        return;
    const size_t index = static_cast<size_t>(StartIndex() + row);
    if (index < UpdateList().size())
        m_rich->setPlainText(UpdateList()[index].Comment2);
}

void TDbUpdateBox::cboxAgreeClick()
{
    // isVisibleTo: the consent rule holds before the form is shown as well.
    if (m_agree->isVisibleTo(this))
        m_ok->setEnabled(m_agree->isChecked());
    else
        m_ok->setEnabled(true);
}

void TDbUpdateBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        btnCancelClick();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F12) {
        if (m_ok->isEnabled())
            btnOkClick();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TDbUpdateBox::showEvent(QShowEvent* e)
{
    QApplication::restoreOverrideCursor();
    QDialog::showEvent(e);
    repaint();
}

void TDbUpdateBox::btnCancelClick()
{
    if (!m_running)
        done(DbUpdate_mrCancel);
}

// ---- the run -----------------------------------------------------------------

void TDbUpdateBox::btnOkClick()
{
    if (m_running)
        return;
    m_running = true;
    int result = DbUpdate_mrRetry;
    // Open before the run: after a refusal only that is given back (a
    // database another program holds cannot be opened, and trying would show
    // the engine's own error after the refusal).
    const bool wasOpen = DbType() == 0 ? DM->IBDatabaseDEF.Connected() : DM->IBDatabaseDAT.Connected();
    bool inUse = false;
    try {
        if (DbType() == 0) {
            if (DM->IBDatabaseDEF.Connected())
                DM->IBDatabaseDEF.Close();
            if (InConnection(0)) {
                inUse = true;
                TMessageInfoRec rec;
                InitMessageBoxRec(rec);
                rec.MessageType = 1;
                rec.WindowTitle = QStringLiteral("情報");
                rec.MainCaption = InUseText(0);
                QString users;
                GetLoginUserListText(users);
                rec.MessageCaption = QStringList{QStringLiteral("利用中のオペレータ (異常終了時のオペレータ含む)"),
                                                 QString(), users};
                OnShowMessageBox(rec);
            }
        } else {
            if (DM->IBDatabaseDAT.Connected())
                DM->fnAccDatDisConnected(QString(), false, false, false);
            if (InConnection(1)) {
                inUse = true;
                const QString recorded = recordedRunInUseText();
                fnMessageDlg(recorded.isEmpty() ? InUseText(1) : recorded, mtInformation, mbYes);
            } else {
                // The pre-update copy, put back after a failed or cut-off
                // run, remakes the data set as this database user's: its
                // owner must keep it. Refused before anything is changed.
                // The copy an earlier run left is judged by what it holds;
                // this run's own copy is the data set as it is now.
                TDataSetReach copy;
                const QString what = QStringLiteral("データの更新");
                if (!(leftCopyReach(copy) ? fnDataSetOwnerKept(SystemDef.IBPATHDAT, what, copy, false, false)
                                          : fnDataSetOwnerKept(SystemDef.IBPATHDAT, what, QString(), false, false)))
                    inUse = true;
            }
        }
        if (!inUse) {
            const bool pending = DataUpdateJikkoFlg();
            // The run removes the pre-update copy itself once the database is
            // in a known state again; a copy it keeps is the only good one.
            DbUpdateJikkou(DbType());
            if (DataUpdateKekkaFlg()) {
                result = QDialog::Accepted;
            } else {
                // Pressing OK with nothing pending ran nothing: say so rather
                // than report a failure.
                InitMessageBox2Rec(pending ? 1 : 2, FMessageInfoRec);
                if (!pending)
                    FMessageInfoRec.Caption[0].Text = QStringLiteral("更新が必要な処理はありません。");
                else
                    FMessageInfoRec.Caption[0].Text = DbType() == 0 ? QStringLiteral("システムデータの更新に失敗しました。")
                                                                   : QStringLiteral("会計データの更新に失敗しました。");
                if (pending && !FBackupRestoreErrInfo.ErrMessage1.isEmpty()) {
                    FMessageInfoRec.Caption[1].Text = QStringLiteral("[エラー内容]");
                    FMessageInfoRec.Caption[2].Text = FBackupRestoreErrInfo.ErrMessage1;
                    FMessageInfoRec.Caption[3].Text = FBackupRestoreErrInfo.ErrMessage2;
                }
                OnShowMessageBox2(FMessageInfoRec);
            }
        }
        // A run that lost its server ends the program as every lost
        // connection does; nothing more is asked of that server.
        if (m_databaseLost) {
            if (const auto loss = platform::LastConnectionLoss())
                pcErrFbAccess(*loss, QStringLiteral("TDbUpdateBox.btnOkClick"), QString());
            m_running = false;
            done(result);
            return;
        }
    } catch (...) {
        if (!inUse || wasOpen)
            reconnect();
        m_running = false;
        throw;
    }
    if (!inUse || wasOpen)
        reconnect();
    m_running = false;
    done(result);
}

void TDbUpdateBox::reconnect()
{
    try {
        if (DbType() == 0) {
            if (!DM->IBDatabaseDEF.Connected())
                DM->fnAccDefConnected(SystemDef.SERVERNAME, true);
            return;
        }
        if (!DM->IBDatabaseDAT.Connected())
            DM->fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false);
        DM->fnAccDatDisConnected(QString(), true, true, false);
        DM->fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false);
        if (DM->IBDatabaseDAT.Connected())
            DM->fnGetAccInfo();
    } catch (const std::exception& e) {
        qCWarning(lcDbUpdate) << "reconnecting after the update:" << e.what();
    }
}

QString TDbUpdateBox::databasePath() const
{
    return DbType() == 0 ? joinPath(SystemDef.IBPATHDEF, DataDefFileName) : joinPath(SystemDef.IBPATHDAT, DataFileName);
}

bool TDbUpdateBox::runWorker(int32_t procType, const QString& file)
{
    const QString database = databasePath();
    if (BackupRestoreRunner)
        return BackupRestoreRunner(procType, database, file, FBackupRestoreErrInfo);

    TBackupRestoreThread worker;
    worker.ProcType = procType;
    worker.ToolType = AppType == nvatCS || AppType == nvatSBC ? nvttGBak : nvttIBComp;
    worker.DataBaseType = DbType();
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = database;
    worker.FileName = file;
    worker.RestoreIndex = true;
    worker.MyNumberKakunin = false;
    if (procType == 1)
        worker.Inf_UseMyNumberKbn = AccInf.UseMyNumberKbn;
    TProgressOptions options;
    options.Caption = procType == 0 ? QStringLiteral("データ更新の準備中") : QStringLiteral("更新前データの復元中");
    options.Text = procType == 0 ? QStringLiteral("準備中、しばらくお待ちください…")
                                 : QStringLiteral("復元中、しばらくお待ちください…");
    options.AviFile = joinPath(SystemDef.EXEPATH, QStringLiteral("progress.avi"));
    bool ok = false;
    if (worker.Prepare()) {
        fnRunWithProgress(this, options, [&worker] { worker.Work(); });
        worker.Finish();
    }
    ok = worker.Result();
    FBackupRestoreErrInfo = worker.ErrInfomation();
    return ok;
}

// The pre-update copy of a run is "dataup/fmacc2.fbk" in the work folder
// (the backup file name the restore command opens in a folder the user
// chooses, so the user can put it back by hand); beside it ".db" says what
// it is a copy of, one "key=value" line each: the database, the
// version that database recorded when the copy was taken, the version the
// run was to reach, the moment, and whether a step has begun since. The copy
// is made as "fmacc2.fbk.part" and renamed once whole, after the description
// is written, so that a copy under the final name is always complete and
// described.
//
// A run killed before it removed its copy leaves both behind. The next run
// of the same database compares the description with the version the
// database records now:
// - the same version and no step begun: the database is as the copy has it;
//   the copy is dropped and a new one taken (what was entered since stays);
// - the same version and a step begun: a step was cut off before it recorded
//   its version, so the database may be half changed. The copy is put back
//   first and the steps run on it, but only when nobody but the run changed
//   a row: no row version from after the copy was taken ("since=") may come
//   from a transaction other than the run's own ("own=", each noted before
//   it commits), and the rows' digest now must be the one noted after the
//   run's last commit ("data=") or the one noted inside the transaction it
//   was committing when it was cut off ("pending="). On a stand-alone
//   installation the run's attachment keeps every other program out; on a
//   server other clients may write during the run, and their row versions
//   carry their own transaction numbers. Anything else means someone wrote
//   since: putting the copy back would lose that, so nothing runs and the
//   user is told where the copy lies and how to restore it;
// - the same version and a step begun, but a database file made since the
//   run was cut off ("created="): a restore replaced the database the run
//   changed (the user's, from the folder named, or the run's own put-back
//   killed after the restored file was in place). The copy is dropped and
//   the update starts afresh on what is there;
// - a later version: the earlier run recorded steps after its copy (it may
//   have finished and only missed the drop); the copy is older than the data
//   and is never put back: it is dropped and a new one taken;
// - an earlier version, a version that cannot be read on either side, or a
//   copy of another database: nothing runs and the user is told where the
//   copy lies.
//
// Through a server the copy in the work folder lies on the computer of the
// run, which no other computer of the office reaches. Before its first step
// the run therefore takes a second copy on the server, beside the database
// ("<database>.nvupcopy", a name made from the database's own), and records
// on the server (platform::WriteStepRunRecord) its computer, its users, when,
// the versions, and the description above, rewritten there whenever the
// local one is. The record and that copy go once the database is whole again
// (all steps done, or the copy put back). A run of any computer that finds
// the record of another (or finds its own copy gone) judges the server's copy
// by the same rules: put back and the update run anew, dropped with its
// record for a later version or a database made since, kept (nothing runs)
// when someone wrote since. A record of an earlier build, which kept no copy
// there, refuses the run in words that name the computer holding the copy;
// a record whose copy is gone refuses it as well (a copy of the half-updated
// database would never give back what was there before the update).
namespace {

struct PreUpdateCopyInfo {
    QString database;
    bool versionKnown = false;
    int32_t version[3] = {0, 0, 0};
    QString target;
    QString taken;
    bool stepsBegun = false;
    QString data;     // the database's row digest after the last change of the run
    QString pending;  // the digest the commit the run was making when noted leaves
    // The engine's marks: the moment the database file was made (a restore
    // makes it anew and numbers its transactions from the start again), a
    // transaction number every row version written since the copy was taken
    // carries at least (-1: unknown), and the run's own writing transactions.
    QString created;
    qint64 since = -1;
    QStringList own;
    // Someone else's commit seen during the run (before a commit of the run
    // could write over their rows): what was seen, empty when nothing.
    QString others;
    // Through a server: the copy kept on the server beside the data set is
    // whole (an earlier build kept none there).
    bool serverCopy = false;
    // Whom the copy gives the data set to: each table's owner and the users
    // granted all its rights, read when the copy was taken (the copy holds
    // exactly those); unknown in a description of an earlier build.
    bool reachKnown = false;
    TDataSetReach reach;
};

bool parseVersion(const QString& text, int32_t out[3])
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        out[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

QString versionText(const int32_t v[3])
{
    return QStringLiteral("%1.%2.%3").arg(v[0]).arg(v[1]).arg(v[2]);
}

// A name in a list of the description: percent-encoded, so that no name
// breaks the list.
QString encodedName(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString decodedName(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

PreUpdateCopyInfo copyInfoFromText(const QString& text)
{
    PreUpdateCopyInfo info;
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("database="))) {
        // A description of an earlier form: the database's path alone.
        info.database = lines.isEmpty() ? QString() : lines.first().trimmed();
        return info;
    }
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("database"))
            info.database = value;
        else if (key == QLatin1String("version"))
            info.versionKnown = parseVersion(value, info.version);
        else if (key == QLatin1String("target"))
            info.target = value;
        else if (key == QLatin1String("taken"))
            info.taken = value;
        else if (key == QLatin1String("steps"))
            info.stepsBegun = value == QLatin1String("begun");
        else if (key == QLatin1String("data"))
            info.data = value;
        else if (key == QLatin1String("pending"))
            info.pending = value;
        else if (key == QLatin1String("created"))
            info.created = value;
        else if (key == QLatin1String("since")) {
            bool ok = false;
            info.since = value.toLongLong(&ok);
            if (!ok)
                info.since = -1;
        } else if (key == QLatin1String("own"))
            info.own = value.split(u',', Qt::SkipEmptyParts);
        else if (key == QLatin1String("others"))
            info.others = value;
        else if (key == QLatin1String("servercopy"))
            info.serverCopy = value == QLatin1String("whole");
        else if (key == QLatin1String("reachowner")) {
            info.reachKnown = true;
            info.reach.Owner = decodedName(value);
        } else if (key == QLatin1String("reachtable")) {
            // "owner:granted,granted"
            const QStringList parts = value.split(u':');
            TDataSetReach::Table table;
            table.Owner = decodedName(parts.value(0));
            for (const QString& g : parts.value(1).split(u',', Qt::SkipEmptyParts))
                table.Granted << decodedName(g);
            info.reach.Tables << table;
        }
    }
    return info;
}

PreUpdateCopyInfo readCopyInfo(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return PreUpdateCopyInfo{};
    return copyInfoFromText(QString::fromUtf8(f.readAll()));
}

QString copyInfoText(const PreUpdateCopyInfo& info)
{
    QString text = QStringLiteral("database=%1\nversion=%2\ntarget=%3\ntaken=%4\nsteps=%5\ndata=%6\npending=%7\n"
                                  "created=%8\nsince=%9\nown=%10\nothers=%11\n")
                       .arg(info.database, versionText(info.version), info.target, info.taken,
                            info.stepsBegun ? QStringLiteral("begun") : QStringLiteral("none"), info.data, info.pending,
                            info.created, QString::number(info.since), info.own.join(u','), info.others);
    if (info.serverCopy)
        text += QStringLiteral("servercopy=whole\n");
    if (info.reachKnown) {
        text += QStringLiteral("reachowner=%1\n").arg(encodedName(info.reach.Owner));
        for (const TDataSetReach::Table& t : info.reach.Tables) {
            QStringList granted;
            for (const QString& g : t.Granted)
                granted << encodedName(g);
            text += QStringLiteral("reachtable=%1:%2\n").arg(encodedName(t.Owner), granted.join(u','));
        }
    }
    return text;
}

bool writeCopyInfoText(const QString& file, const QString& text)
{
    QSaveFile out(file);
    return platform::OpenForWriting(out) && out.write(text.toUtf8()) >= 0 && out.commit();
}

// The rows' digest of the database as `tr` sees it: every table's row count
// and the highest transaction that wrote one of its rows (reading changes
// neither). Raises EIBError when it cannot be read.
QStringList userTablesIn(TIBDatabase& db, TIBTransaction& tr)
{
    QStringList tables;
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS"));
    q.SQL.Add(QStringLiteral("WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"));
    q.SQL.Add(QStringLiteral("ORDER BY 1"));
    for (q.ExecQuery(); !q.Eof(); q.Next())
        tables << q.Fields(0).AsString();
    q.Close();
    return tables;
}

QString dataStampIn(TIBDatabase& db, TIBTransaction& tr)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QStringList tables = userTablesIn(db, tr);
    for (const QString& table : tables) {
        // A row written or deleted changes the count or carries a newer
        // transaction; a column added leaves both as they were.
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*), MAX(RDB$RECORD_VERSION) FROM \"%1\"").arg(table));
        q.ExecQuery();
        digest.addData(QStringLiteral("%1:%2:%3\n")
                           .arg(table, q.Fields(0).AsString(), q.Fields(1).IsNull() ? QString() : q.Fields(1).AsString())
                           .toUtf8());
        q.Close();
    }
    return QString::fromLatin1(digest.result().toHex());
}

// The transaction numbers that wrote a row `tr` sees, from `since` on, that
// are not in `own`: the writes of anyone but the run since its copy was
// taken (a row's newest version carries the number of the transaction that
// wrote it). Raises EIBError when it cannot be read.
QStringList foreignWritersIn(TIBDatabase& db, TIBTransaction& tr, qint64 since, const QStringList& own)
{
    QStringList found;
    for (const QString& table : userTablesIn(db, tr)) {
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT DISTINCT RDB$RECORD_VERSION FROM \"%1\" WHERE RDB$RECORD_VERSION >= :SINCE").arg(table));
        q.ParamByName(QStringLiteral("SINCE")).SetAsInt64(since);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            const QString writer = QString::number(q.Fields(0).AsInt64());
            if (!own.contains(writer))
                found << QStringLiteral("%1:%2").arg(table, writer);
        }
        q.Close();
    }
    return found;
}

// A database name as a path: a server's "host[/port]:" goes.
QString databaseFileOf(const QString& name)
{
    QString path = name;
    if (TIBDatabase::IsRemoteName(path))
        path = path.mid(path.indexOf(u':') + 1);
    return QDir::cleanPath(path);
}

} // namespace

// Notes the rows' digest beside the pre-update copy around every commit the
// run makes on its database: inside the committing transaction ("pending"),
// then, once committed, as the run's last change ("data"). A run cut off at
// any moment thus leaves a digest of the database as it left it.
class TDbUpdateBox::CommitNotes : public platform::CommitWatch {
public:
    CommitNotes(TDbUpdateBox& box, const QString& database) : m_box(box), m_file(databaseFileOf(database))
    {
        platform::SetCommitWatch(this);
    }
    ~CommitNotes() override { platform::SetCommitWatch(nullptr); }

    void BeforeCommit(TIBTransaction& tr) override
    {
        TIBDatabase* db = tr.DefaultDatabase();
        if (!db || databaseFileOf(db->DatabaseName) != m_file)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.clear();
        PreUpdateCopyInfo info = readCopyInfo(m_box.preUpdateSourceFile());
        // The transaction's number goes down before it commits: every row
        // version it leaves is the run's own, whenever the run is cut off.
        try {
            TIBSQL q(db, &tr);
            q.SQL.Add(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
            q.ExecQuery();
            const QString number = QString::number(q.Fields(0).AsInt64());
            q.Close();
            if (!info.own.contains(number))
                info.own << number;
        } catch (const std::exception& e) {
            // Unnoted, its rows count as someone else's: the next run then
            // keeps the copy rather than put it back over them.
            qCWarning(lcDbUpdate) << "the number of a transaction of the update:" << e.what();
        }
        // A reader of its own sees only what was committed: with nobody else
        // at work that is what the run's last commit left, and no row version
        // from after the copy is anyone else's. Anything else is another
        // client's commit, noted now, before this commit may write over
        // their rows (a step that fills a new column in every row leaves no
        // version of theirs behind). The copy is then never put back.
        if (info.stepsBegun && info.others.isEmpty()) {
            info.others = m_box.othersCommittedSince(info.since, info.own, info.data);
            if (!info.others.isEmpty())
                qCWarning(lcDbUpdate) << "another client committed during the update:" << info.others;
        }
        try {
            m_pending = dataStampIn(*db, tr);
        } catch (const std::exception& e) {
            // A table made in this transaction cannot be read before its
            // commit: the digest after the commit is noted alone.
            qCInfo(lcDbUpdate) << "the rows' digest inside a commit of the update:" << e.what();
        }
        info.pending = m_pending;
        if (!m_box.saveCopyInfo(copyInfoText(info)))
            qCWarning(lcDbUpdate) << "the rows' digest of a commit of the update could not be noted";
    }
    void AfterCommit(TIBTransaction& tr) override
    {
        TIBDatabase* db = tr.DefaultDatabase();
        if (!db || databaseFileOf(db->DatabaseName) != m_file)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        PreUpdateCopyInfo info = readCopyInfo(m_box.preUpdateSourceFile());
        info.data = m_pending.isEmpty() ? m_box.readDataStamp() : m_pending;
        m_pending.clear();
        if (info.data.isEmpty() || !m_box.saveCopyInfo(copyInfoText(info)))
            qCWarning(lcDbUpdate) << "the rows' digest after a commit of the update could not be noted";
    }

private:
    TDbUpdateBox& m_box;
    QString m_file;
    std::mutex m_mutex;
    QString m_pending;
};

QString TDbUpdateBox::preUpdateCopyPath() const
{
    return QDir(joinPath(SystemDef.APPTEMP, QStringLiteral("dataup"))).filePath(DataBackupFileName);
}

QString TDbUpdateBox::preUpdateSourceFile() const
{
    return FBackupFilePath + QStringLiteral(".db");
}

bool TDbUpdateBox::saveCopyInfo(const QString& text)
{
    if (!writeCopyInfoText(preUpdateSourceFile(), text))
        return false;
    // Rewritten on the server as well, where any computer of the office
    // judges the copy kept there. Unwritten, the server keeps the last one:
    // a digest or a transaction missing from it makes that judgement keep
    // the copy rather than put it back.
    if (m_recorded) {
        try {
            platform::WriteStepRunDescription(holdName(), TDM::fnConnectParams(), text);
        } catch (const EIBError& e) {
            qCWarning(lcDbUpdate) << "the description of the pre-update copy cannot be rewritten on the server:" << e.Message();
        }
    }
    return true;
}

void TDbUpdateBox::dropPreUpdateCopy()
{
    for (const QString& f : {FBackupFilePath, preUpdateSourceFile(), FBackupFilePath + QStringLiteral(".part")})
        if (QFileInfo::exists(f) && !QFile::remove(f))
            qCWarning(lcDbUpdate) << "the pre-update copy could not be removed:" << f;
}

bool TDbUpdateBox::readDatabase(const char* what, const std::function<void(TIBDatabase&, TIBTransaction&)>& read) const
{
    const bool system = DbType() == 0;
    try {
        TIBDatabase db;
        db.DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, system ? SystemDef.IBPATHDEF : SystemDef.IBPATHDAT,
                                              system ? DataDefFileName : DataFileName);
        db.Params = TDM::fnConnectParams();
        db.Open();
        {
            TIBTransaction tr(&db);
            tr.Params = QStringList{QStringLiteral("read"), QStringLiteral("concurrency"), QStringLiteral("nowait")};
            platform::OwnTransaction own(tr);
            read(db, tr);
            own.Commit();
        }
        db.Close();
        return true;
    } catch (const EIBError& e) {
        qCWarning(lcDbUpdate) << what << e.what();
        m_readLostServer = e.NetworkLost();
        return false;
    } catch (const std::exception& e) {
        qCWarning(lcDbUpdate) << what << e.what();
        return false;
    }
}

bool TDbUpdateBox::readStoredVersion(int32_t version[3]) const
{
    const bool system = DbType() == 0;
    bool found = false;
    const bool read = readDatabase("reading the recorded version before the update:", [&](TIBDatabase& db, TIBTransaction& tr) {
        TIBSQL q(&db, &tr);
        q.SQL.Add(system ? QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM VERSION")
                         : QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION"));
        q.SQL.Add(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.ExecQuery();
        if (!q.Eof()) {
            for (int i = 0; i < 3; ++i)
                version[i] = q.Fields(i).AsInteger();
            found = true;
        }
        q.Close();
    });
    return read && found;
}

QString TDbUpdateBox::readDataStamp() const
{
    QString stamp;
    const bool read = readDatabase("reading the rows' digest of the database:",
                                   [&](TIBDatabase& db, TIBTransaction& tr) { stamp = dataStampIn(db, tr); });
    return read ? stamp : QString();
}

bool TDbUpdateBox::readEngineMarks(QString& created, qint64& oldestActive) const
{
    return readDatabase("reading the engine's marks of the database:", [&](TIBDatabase& db, TIBTransaction& tr) {
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT CAST(MON$CREATION_DATE AS VARCHAR(32)), MON$OLDEST_ACTIVE FROM MON$DATABASE"));
        q.ExecQuery();
        created = q.Fields(0).AsString().trimmed();
        oldestActive = q.Fields(1).AsInt64();
        q.Close();
    });
}

QString TDbUpdateBox::othersCommittedSince(qint64 since, const QStringList& own, const QString& data) const
{
    // A database that cannot be read now (its server lost) tells nothing
    // about others: said as such, never as their commits.
    const QString seen = readDataStamp();
    QStringList found;
    if (seen.isEmpty() || (since >= 0 && !readForeignWriters(since, own, found)))
        return UnreadableDatabase;
    if (since < 0)
        return QStringLiteral("unknown");
    if (!data.isEmpty() && seen != data)
        return QStringLiteral("rows");
    return found.join(u' ');
}

bool TDbUpdateBox::onlyTheRunWroteSince(const QString& data, const QString& pending, qint64 since, const QStringList& own,
                                        const QString& others) const
{
    const QString now = readDataStamp();
    bool onlyTheRun = !now.isEmpty() && ((!data.isEmpty() && now == data) || (!pending.isEmpty() && now == pending));
    // On a server other clients may write while the run works: any row
    // version from after the copy that none of the run's own transactions
    // wrote is theirs.
    QStringList foreign;
    if (onlyTheRun && (since < 0 || !readForeignWriters(since, own, foreign) || !foreign.isEmpty())) {
        qCWarning(lcDbUpdate) << "rows written by others since the copy (or that cannot be told):" << foreign;
        onlyTheRun = false;
    }
    // Another client committed while the run worked (its rows may have been
    // written over by a later step since).
    if (onlyTheRun && !others.isEmpty()) {
        qCWarning(lcDbUpdate) << "another client committed during the cut-off run:" << others;
        onlyTheRun = false;
    }
    return onlyTheRun;
}

bool TDbUpdateBox::readForeignWriters(qint64 since, const QStringList& own, QStringList& found) const
{
    return readDatabase("reading who wrote the database since its copy:", [&](TIBDatabase& db, TIBTransaction& tr) {
        found = foreignWritersIn(db, tr, since, own);
    });
}

void TDbUpdateBox::notePreUpdateDataStamp()
{
    PreUpdateCopyInfo info = readCopyInfo(preUpdateSourceFile());
    info.data = readDataStamp();
    info.pending.clear();
    // Without a digest the next run cannot tell the run's changes from
    // anyone else's and does not put the copy back on its own.
    if (info.data.isEmpty() || !saveCopyInfo(copyInfoText(info)))
        qCWarning(lcDbUpdate) << "the rows' digest beside the pre-update copy could not be noted";
}

bool TDbUpdateBox::putPreUpdateCopyBack()
{
    // The restore needs the database to itself; the hold comes back after.
    const bool held = static_cast<bool>(m_hold);
    releaseHold();
    bool ok = false;
    try {
        if (DM->IBDatabaseDAT.Connected() && DbType() == 1)
            DM->fnAccDatDisConnected(QString(), false, false, false);
        if (DbType() == 0 && DM->IBDatabaseDEF.Connected())
            DM->IBDatabaseDEF.Close();
        ok = runWorker(1, FBackupFilePath);
    } catch (const std::exception& e) {
        qCWarning(lcDbUpdate) << "putting the pre-update copy back:" << e.what();
    }
    pcForceForeground(this);
    if (ok && held && !holdDatabase())
        return false;
    return ok;
}

QString TDbUpdateBox::holdName() const
{
    const bool system = DbType() == 0;
    return TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, system ? SystemDef.IBPATHDEF : SystemDef.IBPATHDAT,
                               system ? DataDefFileName : DataFileName);
}

bool TDbUpdateBox::holdDatabase()
{
    if (m_hold)
        return true;
    auto db = std::make_unique<TIBDatabase>();
    db->DatabaseName = holdName();
    db->Params = TDM::fnConnectParams();
    try {
        db->Open();
    } catch (const EIBError& e) {
        qCWarning(lcDbUpdate) << "holding the database for the update:" << e.Message();
        FBackupRestoreErrInfo.ErrMessage1 = fnConnectFault(e) == TFbConnectFault::FileHeldByServer
                                                ? QStringLiteral("他のオペレータまたは他のプログラムがデータベースを使用中です。")
                                                : QStringLiteral("データベースに接続できませんでした。");
        FBackupRestoreErrInfo.ErrMessage2 = QDir::toNativeSeparators(databasePath());
        return false;
    }
    m_hold = std::move(db);
    return true;
}

void TDbUpdateBox::releaseHold()
{
    if (!m_hold)
        return;
    try {
        m_hold->Close();
    } catch (const std::exception& e) {
        qCWarning(lcDbUpdate) << "releasing the database after the update:" << e.what();
    }
    m_hold.reset();
}

bool TDbUpdateBox::throughServer() const
{
    return TIBDatabase::IsRemoteName(holdName());
}

QString TDbUpdateBox::serverCopyPath() const
{
    // The database's own path on the server with a suffix: a name made
    // here, never read from the record or anywhere else.
    QString database;
    (void)platform::ServiceConnectionOf(holdName(), TDM::fnConnectParams(), database);
    return database + QStringLiteral(".nvupcopy");
}

namespace {

// A file on the server, removed when it is there; false when it stays.
bool removeServerFile(const QString& path)
{
    try {
        return !DM->AccFileExists(path, AppType) || DM->AccDeleteFile(path, AppType, false);
    } catch (const std::exception& e) {
        qCWarning(lcDbUpdate) << "a file on the server cannot be removed:" << path << e.what();
        return false;
    }
}

} // namespace

bool TDbUpdateBox::takeServerCopy()
{
    QString database;
    const platform::ServiceConnection services = platform::ServiceConnectionOf(holdName(), TDM::fnConnectParams(), database);
    const QString copy = serverCopyPath();
    const QString part = copy + QStringLiteral(".part");
    bool ok = false;
    // Written under a name of its own and copied over the copy's name once
    // whole (the server's copy renames over it): a copy under its name is
    // always whole.
    if (removeServerFile(part)) {
        try {
            fnFdbBackupFile(TFdbRoad{services, false, {}}, database, part);
            ok = DM->ServerFileOperation(QStringLiteral("FCOPY"), part, copy);
        } catch (const std::exception& e) {
            qCWarning(lcDbUpdate) << "the pre-update copy on the server cannot be taken:" << e.what();
        }
    }
    removeServerFile(part);
    if (!ok) {
        FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("サーバーに更新前データを保存できなかったため、更新を中止しました。何も変更していません。");
        FBackupRestoreErrInfo.ErrMessage2 =
            QStringLiteral("更新前データはサーバーのデータのフォルダ（%1）に保存します。サーバーの空き容量、ネットワークとサーバーの状態を"
                           "確認してから、もう一度更新を実行して下さい。")
                .arg(QDir::toNativeSeparators(QFileInfo(copy).path()));
    }
    return ok;
}

void TDbUpdateBox::dropServerCopy()
{
    if (!removeServerFile(serverCopyPath()))
        qCWarning(lcDbUpdate) << "the pre-update copy on the server could not be removed:" << serverCopyPath();
}

bool TDbUpdateBox::putServerCopyBack()
{
    QString database;
    const platform::ServiceConnection services = platform::ServiceConnectionOf(holdName(), TDM::fnConnectParams(), database);
    // Restored beside the database and checked whole, then copied over it
    // by the server (beside it and renamed): the database stays as it is
    // until the copy is whole in its place.
    const QString scratch = database + TDM::RestoreTempSuffix;
    bool ok = false;
    if (removeServerFile(scratch)) {
        try {
            fnFdbRestoreFile(TFdbRoad{services, false, {}}, serverCopyPath(), scratch, true);
            // Nobody may be attached while the file is replaced.
            ok = !InConnection(DbType()) && DM->ServerFileOperation(QStringLiteral("FCOPY"), scratch, database);
        } catch (const std::exception& e) {
            qCWarning(lcDbUpdate) << "the pre-update copy on the server cannot be put back:" << e.what();
        }
    }
    removeServerFile(scratch);
    return ok;
}

void TDbUpdateBox::dropRecordAndServerCopy()
{
    try {
        platform::ClearStepRunRecord(holdName(), TDM::fnConnectParams());
    } catch (const EIBError& e) {
        // Left, the record is judged again by the next run.
        qCWarning(lcDbUpdate) << "the record of an earlier update cannot be removed:" << e.Message();
        return;
    }
    dropServerCopy();
}

namespace {

// Who began the recorded run, as the words name it.
QString recordedRunner(const platform::StepRunRecord& run)
{
    return run.osUser.isEmpty() ? QStringLiteral("コンピューター「%1」").arg(run.computer)
                                : QStringLiteral("コンピューター「%1」（ユーザー「%2」）").arg(run.computer, run.osUser);
}

} // namespace

bool TDbUpdateBox::unfinishedElsewhere()
{
    const QString name = holdName();
    if (!TIBDatabase::IsRemoteName(name))
        return false;
    platform::StepRunRecord run;
    try {
        if (!platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run))
            return false;
    } catch (const EIBError& e) {
        qCWarning(lcDbUpdate) << "the record of an earlier update on the server cannot be read:" << e.Message();
        FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("サーバーで更新の状況を確認できませんでした。何も変更していません。");
        FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("ネットワークとサーバーの状態を確認してから、もう一度更新を実行して下さい。");
        return true;
    }
    // This computer's own run whose copy lies in its user's work folder:
    // that copy is judged and put back as ever.
    const bool ownRun = run.computer.compare(ComputerName(), Qt::CaseInsensitive) == 0
                        && QDir::cleanPath(run.copy) == QDir::cleanPath(FBackupFilePath);
    if (ownRun && QFileInfo::exists(FBackupFilePath))
        return false;
    // A database file made since the record was written (restored from a
    // backup) is no longer the one that run left half updated.
    QString created;
    qint64 oldestActive = -1;
    if (!run.created.isEmpty() && readEngineMarks(created, oldestActive) && !created.isEmpty() && created != run.created) {
        qCWarning(lcDbUpdate) << "the update begun on" << run.computer << "at" << run.began
                              << "was cut off, and the database was made anew since: its record and copy go";
        dropRecordAndServerCopy();
        return false;
    }
    const QString data = DbType() == 0 ? QStringLiteral("システムデータ") : QStringLiteral("会計データ");
    const QString cut = QStringLiteral("この%1は、%2で %3 に始まった更新（バージョン %4 から %5）が途中で中断されたままです。")
                            .arg(data, recordedRunner(run), run.began, run.from, run.to);
    const QString restoreBackup = QStringLiteral("データ選択画面の［復元］で更新前に取得したバックアップを復元してから、"
                                                 "もう一度更新を実行して下さい。");
    const PreUpdateCopyInfo left = copyInfoFromText(run.description);
    const QString serverCopy = serverCopyPath();
    bool serverCopyThere = false;
    if (left.serverCopy) {
        try {
            serverCopyThere = DM->AccFileExists(serverCopy, AppType);
        } catch (const std::exception& e) {
            qCWarning(lcDbUpdate) << "the pre-update copy on the server cannot be looked for:" << e.what();
            FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("サーバーで更新の状況を確認できませんでした。何も変更していません。");
            FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("ネットワークとサーバーの状態を確認してから、もう一度更新を実行して下さい。");
            return true;
        }
    }
    if (left.serverCopy && serverCopyThere) {
        // The copy kept on the server is judged here as the computer of the
        // run judges its own.
        int32_t current[3] = {0, 0, 0};
        const bool currentKnown = readStoredVersion(current);
        const int order = left.versionKnown && currentKnown
                              ? fnCompareVersion(current[0], current[1], current[2], left.version[0], left.version[1], left.version[2])
                              : -2;
        const QString where = QDir::toNativeSeparators(serverCopy);
        if (order > 0 || (order == 0 && !left.stepsBegun)) {
            // The run recorded steps after its copy (it may have finished and
            // only missed the drop): the copy is older than the data.
            qCWarning(lcDbUpdate) << "the copy on the server of the update begun on" << run.computer << "at" << run.began
                                  << "is of version" << versionText(left.version) << "and not needed: it goes with its record";
            dropRecordAndServerCopy();
            return false;
        }
        if (order == 0) {
            if (!onlyTheRunWroteSince(left.data, left.pending, left.since, left.own, left.others)) {
                qCWarning(lcDbUpdate) << "the update begun on" << run.computer << "at" << run.began
                                      << "was cut off and the data set was changed since: the copy on the server is kept";
                FBackupRestoreErrInfo.ErrMessage1 = cut;
                FBackupRestoreErrInfo.ErrMessage2 =
                    QStringLiteral("更新が中断された後にデータが変更されているため、変更した内容が失われないよう、"
                                   "サーバーの更新前データ（%1、%2 取得）は戻さずに残しています。このコンピューターでは何も変更していません。"
                                   "更新前に戻す場合は、このファイルを任意のフォルダに「%3」という名前でコピーし、"
                                   "データ選択画面の［復元］でそのフォルダを指定して復元してから、もう一度更新を実行して下さい。"
                                   "戻さない場合は、データの内容を確認して下さい。")
                        .arg(where, left.taken, DataBackupFileName);
                return true;
            }
            qCWarning(lcDbUpdate) << "the update begun on" << run.computer << "at" << run.began
                                  << "was cut off: its copy on the server is put back here and the update runs again";
            if (!putServerCopyBack()) {
                FBackupRestoreErrInfo.ErrMessage1 = cut;
                FBackupRestoreErrInfo.ErrMessage2 =
                    QStringLiteral("サーバーの更新前データ（%1）を戻せなかったため、何も変更していません。"
                                   "ネットワークとサーバーの状態を確認してから、もう一度更新を実行して下さい。")
                        .arg(where);
                return true;
            }
            // Whole again, as before that update: its record and copy go,
            // and this run takes copies of its own.
            dropRecordAndServerCopy();
            return false;
        }
        FBackupRestoreErrInfo.ErrMessage1 = cut;
        FBackupRestoreErrInfo.ErrMessage2 =
            QStringLiteral("サーバーの更新前データ（%1、%2 取得、バージョン %3）と現在のデータのバージョンを照合できないため、"
                           "何も変更していません。%4")
                .arg(where, left.taken, versionText(left.version), restoreBackup);
        return true;
    }
    if (left.serverCopy || ownRun) {
        // The copy that run would be finished with is gone (removed by hand):
        // the data set is half updated, and a copy taken of it now could
        // never give back what was there before.
        qCWarning(lcDbUpdate) << "the update begun on" << run.computer << "at" << run.began
                              << "was cut off and its pre-update copy is gone: nothing is run";
        FBackupRestoreErrInfo.ErrMessage1 = cut;
        FBackupRestoreErrInfo.ErrMessage2 =
            QStringLiteral("データは更新の途中の状態ですが、更新前データ（%1）が見つからないため、更新を完了できません。"
                           "このコンピューターでは何も変更していません。%2")
                .arg(QDir::toNativeSeparators(left.serverCopy ? serverCopy : run.copy), restoreBackup);
        return true;
    }
    // A run of an earlier build kept its copy on its computer alone.
    qCWarning(lcDbUpdate) << "the update begun on" << run.computer << "by" << run.osUser << "at" << run.began
                          << "is unfinished; its copy lies there:" << run.copy << "- nothing is run here";
    FBackupRestoreErrInfo.ErrMessage1 = cut;
    FBackupRestoreErrInfo.ErrMessage2 =
        QStringLiteral("データは更新の途中の状態で、更新前データ（%1）はコンピューター「%2」にあります。"
                       "このコンピューターでは何も変更していません。"
                       "コンピューター「%2」で、もう一度このデータを選択して更新を実行して下さい。"
                       "更新前の状態に戻してから、更新を完了します。"
                       "コンピューター「%2」が使えなくなった場合は、%3")
            .arg(QDir::toNativeSeparators(run.copy), run.computer, restoreBackup);
    return true;
}

bool TDbUpdateBox::recordStepRun()
{
    m_recorded = false;
    const QString name = holdName();
    if (!TIBDatabase::IsRemoteName(name))
        return true;
    platform::StepRunRecord run;
    run.computer = ComputerName();
    run.osUser = platform::folders::userName();
    run.dbUser = SystemDef.IBUSER;
    run.began = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    PreUpdateCopyInfo info = readCopyInfo(preUpdateSourceFile());
    run.from = versionText(info.version);
    run.to = QStringLiteral("%1.%2.%3").arg(MaxMajor()).arg(MaxMinor()).arg(MaxRev());
    run.copy = FBackupFilePath;
    qint64 oldestActive = -1;
    if (!readEngineMarks(run.created, oldestActive))
        run.created.clear();
    // A copy on the server as well, with the description of the copy in the
    // record, so that any computer of the office finishes a run cut off
    // here. Nothing has run since the copy of this computer was taken: the
    // notes of that copy hold for it too (any row written by others between
    // the two is taken for a write since, and the copy is then kept).
    if (!takeServerCopy())
        return false;
    info.serverCopy = true;
    run.description = copyInfoText(info);
    if (!saveCopyInfo(run.description)) {
        dropServerCopy();
        FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("更新前データを保存できませんでした。");
        FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("一時フォルダの書き込み権限と空き容量を確認して下さい。");
        return false;
    }
    try {
        platform::WriteStepRunRecord(name, TDM::fnConnectParams(), run);
    } catch (const EIBError& e) {
        dropServerCopy();
        qCWarning(lcDbUpdate) << "the update cannot be recorded on the server:" << e.Message();
        FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("サーバーに更新の記録を保存できなかったため、更新を中止しました。何も変更していません。");
        FBackupRestoreErrInfo.ErrMessage2 =
            platform::IsMarkRightError(e)
                ? QStringLiteral("更新の記録はサーバーのデータベース（%1）に保存しますが、現在のデータベースユーザー（%2）には"
                                 "データベースを作成する権限がありません。データベースを作成する権限のあるユーザーで更新を行うか、"
                                 "システム管理者に権限の設定を依頼して下さい。")
                      .arg(QDir::toNativeSeparators(databaseFileOf(name)) + QStringLiteral(".nvmark"), SystemDef.IBUSER)
                : QStringLiteral("ネットワークとサーバーの状態を確認してから、もう一度更新を実行して下さい。");
        return false;
    }
    m_recorded = true;
    return true;
}

void TDbUpdateBox::clearStepRunRecord()
{
    if (!m_recorded)
        return;
    m_recorded = false;
    try {
        platform::ClearStepRunRecord(holdName(), TDM::fnConnectParams());
    } catch (const EIBError& e) {
        // Left with its copy on the server, it is judged by the next run of
        // any computer (the data set at a later version: both go).
        qCWarning(lcDbUpdate) << "the record of the finished update cannot be removed from the server:" << e.Message();
        return;
    }
    dropServerCopy();
}

QString TDbUpdateBox::recordedRunInUseText() const
{
    const QString name = holdName();
    if (!TIBDatabase::IsRemoteName(name))
        return QString();
    platform::StepRunRecord run;
    try {
        if (!platform::ReadStepRunRecord(name, TDM::fnConnectParams(), run)
            || !platform::OnlyRecordedRunAttached(name, TDM::fnConnectParams(), run))
            return QString();
    } catch (const EIBError& e) {
        qCWarning(lcDbUpdate) << "the record of an update on the server cannot be read:" << e.Message();
        return QString();
    }
    // With its copy kept on the server, any computer finishes that update.
    const QString where = copyInfoFromText(run.description).serverCopy
                              ? QStringLiteral("このコンピューターまたはコンピューター「%1」").arg(run.computer)
                              : QStringLiteral("コンピューター「%1」").arg(run.computer);
    return QStringLiteral("現在、%1で %2 に始まった会計データの更新の接続がサーバーに残っていて、会計データを利用中です。\r"
                          "更新中の場合は、終わるまでお待ち下さい。\r"
                          "ネットワークの切断などで更新が中断された場合は、サーバーがその接続を切るまで数分待ってから、"
                          "%3で、もう一度このデータを選択して更新を実行して下さい。"
                          "更新前の状態に戻してから、更新を完了します。")
        .arg(recordedRunner(run), run.began, where);
}

bool TDbUpdateBox::leftCopyReach(TDataSetReach& reach)
{
    const QString local = preUpdateCopyPath();
    PreUpdateCopyInfo left;
    if (QFileInfo::exists(local)) {
        left = readCopyInfo(local + QStringLiteral(".db"));
        if (left.database != databasePath())
            return false;
    }
    platform::StepRunRecord run;
    if (!QFileInfo::exists(local) && throughServer()) {
        // A copy kept on the server by a run of any computer.
        try {
            if (platform::ReadStepRunRecord(holdName(), TDM::fnConnectParams(), run))
                left = copyInfoFromText(run.description);
        } catch (const EIBError& e) {
            qCWarning(lcDbUpdate) << "the record of an earlier update on the server cannot be read:" << e.Message();
        }
    }
    int32_t current[3] = {0, 0, 0};
    if (!left.reachKnown || !left.stepsBegun || !left.versionKnown || !readStoredVersion(current)
        || fnCompareVersion(current[0], current[1], current[2], left.version[0], left.version[1], left.version[2]) != 0)
        return false;
    reach = left.reach;
    return true;
}

bool TDbUpdateBox::preparePreUpdateFolder()
{
    const QString folder = QFileInfo(FBackupFilePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("更新前データを保存できませんでした。");
        FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("一時フォルダの書き込み権限と空き容量を確認して下さい。");
        return false;
    }
    // A copy an earlier version of the program left under its former name
    // ("dataup.fbk" in the work folder) is judged like one of its own.
    const QString former = joinPath(SystemDef.APPTEMP, QStringLiteral("dataup.fbk"));
    if (QFileInfo::exists(former) && !QFileInfo::exists(FBackupFilePath)) {
        QFile::remove(preUpdateSourceFile());
        if (!QFile::rename(former, FBackupFilePath)
            || (QFileInfo::exists(former + QStringLiteral(".db")) && !QFile::rename(former + QStringLiteral(".db"), preUpdateSourceFile()))) {
            FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("前回の更新で作成された更新前データが残っています。");
            FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("更新前データ（%1）を確認して下さい。").arg(QDir::toNativeSeparators(former));
            return false;
        }
    }
    return true;
}

bool TDbUpdateBox::markPreUpdateCopyInUse(bool putBack)
{
    // Noted again when the copy of a run cut off was put back: the restore
    // wrote every row anew, in a database file made anew whose transactions
    // are numbered from the start again.
    PreUpdateCopyInfo info = readCopyInfo(preUpdateSourceFile());
    info.stepsBegun = true;
    info.data = readDataStamp();
    info.pending.clear();
    QString created;
    qint64 oldestActive = -1;
    if (readEngineMarks(created, oldestActive)) {
        info.created = created;
        if (putBack) {
            info.since = oldestActive;
            info.own.clear();
            info.others.clear();
        }
    } else {
        // Unknown marks make the next run keep the copy rather than judge.
        info.created.clear();
        info.since = -1;
    }
    if (saveCopyInfo(copyInfoText(info)))
        return true;
    FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("更新前データを保存できませんでした。");
    FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("一時フォルダの書き込み権限と空き容量を確認して下さい。");
    return false;
}

bool TDbUpdateBox::takePreUpdateCopy(const QString& database, bool& putBack)
{
    putBack = false;
    const QString part = FBackupFilePath + QStringLiteral(".part");
    int32_t current[3] = {0, 0, 0};
    const bool currentKnown = readStoredVersion(current);
    if (!QFileInfo::exists(FBackupFilePath) && QFileInfo::exists(preUpdateSourceFile())) {
        // The description of a copy that is gone (removed by hand, or the
        // drop of a finished run cut between its two files).
        const PreUpdateCopyInfo left = readCopyInfo(preUpdateSourceFile());
        QString createdNow;
        qint64 oldestNow = -1;
        const bool sameFile = left.created.isEmpty() || !readEngineMarks(createdNow, oldestNow) || createdNow == left.created;
        const bool sameVersion = !left.versionKnown || !currentKnown
                                 || fnCompareVersion(current[0], current[1], current[2], left.version[0], left.version[1], left.version[2]) == 0;
        if (left.database == database && left.stepsBegun && sameFile && sameVersion) {
            // Its steps had begun on the database as it is: it may be half
            // updated, and a copy of it now would never give back what was
            // there before the update.
            qCWarning(lcDbUpdate) << "the copy of an earlier run of" << database << "taken at" << left.taken
                                  << "is gone while its steps had begun: nothing runs";
            FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("前回の更新が途中で中断されましたが、更新前データ（%1）が見つかりません。")
                                                    .arg(QDir::toNativeSeparators(FBackupFilePath));
            FBackupRestoreErrInfo.ErrMessage2 =
                QStringLiteral("データは更新の途中の状態のため、このまま更新を行うことはできません。何も変更していません。"
                               "データ選択画面の［復元］で更新前に取得したバックアップを復元してから、もう一度更新を実行して下さい。");
            return false;
        }
        QFile::remove(preUpdateSourceFile());
    }
    if (QFileInfo::exists(FBackupFilePath)) {
        const PreUpdateCopyInfo left = readCopyInfo(preUpdateSourceFile());
        const QString where = QDir::toNativeSeparators(FBackupFilePath);
        const int order = left.versionKnown && currentKnown
                              ? fnCompareVersion(current[0], current[1], current[2], left.version[0], left.version[1], left.version[2])
                              : -2;
        QString createdNow;
        qint64 oldestNow = -1;
        const bool marksKnown = readEngineMarks(createdNow, oldestNow);
        // A database file made since the run was cut off is no longer the
        // one it changed: a restore replaced it (the copy put back by the
        // user from the folder the refusal names, or by the run itself before
        // it was killed). What is there now is data someone chose; the copy
        // must not go over it, and it is no longer needed.
        const bool replaced = left.database == database && order == 0 && left.stepsBegun && marksKnown
                              && !left.created.isEmpty() && createdNow != left.created;
        if (replaced) {
            qCWarning(lcDbUpdate) << "the data set" << database << "was restored after an earlier run was cut off: its copy"
                                  << "taken at" << left.taken << "is dropped and the update starts afresh";
        } else if (left.database == database && order == 0 && left.stepsBegun) {
            if (!onlyTheRunWroteSince(left.data, left.pending, left.since, left.own, left.others)) {
                // Rows were written since the run was cut off (or that cannot
                // be told): the copy would take them away.
                qCWarning(lcDbUpdate) << "an earlier run of" << database
                                      << "was cut off during its steps and the data set was changed since: its copy is kept";
                FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("前回の更新が途中で中断された後に、データが変更されています。");
                FBackupRestoreErrInfo.ErrMessage2 =
                    QStringLiteral("変更した内容が失われるため、更新前データ（%1、%2 取得）は戻さずに残しています。"
                                   "更新前に戻す場合は、データ選択画面の［復元］でフォルダ「%3」を指定して復元し、"
                                   "もう一度更新を実行して下さい。"
                                   "戻さない場合は、データの内容を確認して下さい。")
                        .arg(where, left.taken, QDir::toNativeSeparators(QFileInfo(FBackupFilePath).absolutePath()));
                return false;
            }
            qCWarning(lcDbUpdate) << "an earlier run of" << database << "was cut off during its steps: its copy is put back first";
            if (!putPreUpdateCopyBack())
                return false;
            putBack = true;
            return true;
        }
        if (left.database == database && (replaced || order > 0 || (order == 0 && !left.stepsBegun))) {
            qCWarning(lcDbUpdate) << "the copy of an earlier run of" << database << "taken at" << left.taken << "of version"
                                  << versionText(left.version) << "is older than the data set (" << versionText(current)
                                  << ") or not needed: it is dropped";
            dropPreUpdateCopy();
        } else {
            FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("前回の更新で作成された更新前データが残っています。");
            if (left.database != database)
                FBackupRestoreErrInfo.ErrMessage2 =
                    QStringLiteral("%1 の更新前データ（%2）を確認して下さい。")
                        .arg(left.database.isEmpty() ? QStringLiteral("不明なデータベース") : left.database, where);
            else if (order == -1)
                FBackupRestoreErrInfo.ErrMessage2 =
                    QStringLiteral("更新前データ（%1、%2 取得、バージョン %3）は現在のデータ（バージョン %4）より新しいため、戻せません。"
                                   "更新前データを確認して下さい。")
                        .arg(where, left.taken, versionText(left.version), versionText(current));
            else
                FBackupRestoreErrInfo.ErrMessage2 =
                    QStringLiteral("更新前データ（%1）のバージョンと現在のデータのバージョンを照合できません。更新前データを確認して下さい。")
                        .arg(where);
            return false;
        }
    }
    if (!currentKnown) {
        // Without the version the copy is taken of, a copy left by a killed
        // run could not be judged later.
        FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("データベースバージョンの取得に失敗しました。");
        FBackupRestoreErrInfo.ErrMessage2 = QDir::toNativeSeparators(database);
        return false;
    }
    // Every transaction that can still commit after the backup's view of the
    // database was fixed is at least this old: its rows are not in the copy.
    QString created;
    qint64 since = -1;
    if (!readEngineMarks(created, since))
        since = -1;
    // Whom the copy gives the data set to, should it be put back.
    TDataSetReach reach;
    const bool reachKnown = DbType() == 1 && fnReadDataSetReach(SystemDef.IBPATHDAT, reach);
    QFile::remove(part);
    bool ok = false;
    try {
        if (DbType() == 0 && !DM->IBDatabaseDEF.Connected())
            DM->fnAccDefConnected(SystemDef.SERVERNAME, true);
        // The backup needs the database to itself.
        if (DbType() == 0 && DM->IBDatabaseDEF.Connected())
            DM->IBDatabaseDEF.Close();
        ok = runWorker(0, part);
    } catch (const std::exception& e) {
        qCWarning(lcDbUpdate) << "backup before the update:" << e.what();
        ok = false;
    }
    if (ok) {
        PreUpdateCopyInfo info;
        info.database = database;
        for (int i = 0; i < 3; ++i)
            info.version[i] = current[i];
        info.target = QStringLiteral("%1.%2.%3").arg(MaxMajor()).arg(MaxMinor()).arg(MaxRev());
        info.taken = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        info.since = since;
        info.reachKnown = reachKnown;
        info.reach = reach;
        ok = saveCopyInfo(copyInfoText(info)) && QFile::rename(part, FBackupFilePath);
        if (!ok) {
            FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("更新前データを保存できませんでした。");
            FBackupRestoreErrInfo.ErrMessage2 = QStringLiteral("一時フォルダの書き込み権限と空き容量を確認して下さい。");
        }
    }
    if (!ok) {
        QFile::remove(part);
        if (!QFileInfo::exists(FBackupFilePath))
            QFile::remove(preUpdateSourceFile());
    }
    return ok;
}

int32_t TDbUpdateBox::DbUpdateJikkou(uint8_t /*ADbType*/)
{
    int32_t result = -1;
    FBackupFilePath = preUpdateCopyPath();
    SetDataUpdateKekkaFlg(false);
    FBackupRestoreErrInfo = TErrInfomation{};
    m_databaseLost = false;
    m_recorded = false;
    if (!DataUpdateJikkoFlg())
        return -1;
    if (unfinishedElsewhere()) {
        FinishSteps(false);
        return -1;
    }

    std::unique_ptr<CommitNotes> notes;
    if (BackupJikkou() > 0) {
        if (!preparePreUpdateFolder() || !holdDatabase()) {
            FinishSteps(false);
            return -1;
        }
        bool putBack = false;
        const bool backupOk = takePreUpdateCopy(databasePath(), putBack);
        pcForceForeground(this);
        // The folder of older safety copies ("data before update") is left as
        // it is: nothing here knows what else keeps copies there.
        if (!backupOk) {
            releaseHold();
            FinishSteps(false);
            return -1;
        }
        platform::crashPoint("dbupdate.after-backup");
        // From here on the database may change: a run cut off later leaves a
        // copy that is put back before the next run.
        if (!markPreUpdateCopyInUse(putBack)) {
            releaseHold();
            dropPreUpdateCopy();
            FinishSteps(false);
            return -1;
        }
        // Every computer of the office learns that the steps begin here.
        // Nothing has run yet: the copy is the database as it is.
        if (!recordStepRun()) {
            releaseHold();
            dropPreUpdateCopy();
            FinishSteps(false);
            return -1;
        }
        notes = std::make_unique<CommitNotes>(*this, holdName());
    }

    // A step that fails because the server was lost is told from its own
    // failures by the loss it leaves noted.
    platform::ClearConnectionLoss();
    bool allOk = true;
    m_progress->setMinimum(0);
    const int32_t first = StartIndex();
    const int32_t last = EndIndex();
    m_progress->setMaximum(last - first + 1);
    m_progress->setValue(0);
    m_pnlProgress->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QPixmap done = square(QColor(40, 160, 60), 12);
    const QPixmap failed = square(QColor(200, 40, 40), 12);
    QString failedStep;
    for (int32_t i = first; i <= last; ++i) {
        const TDbUpdateListRec& step = UpdateList()[static_cast<size_t>(i)];
        int stepResult = 0;
        try {
            stepResult = step.UpdateFunc ? step.UpdateFunc() : 0;
        } catch (const std::exception& e) {
            qCWarning(lcDbUpdate) << "update step" << i << "raised:" << e.what();
            stepResult = 0;
        }
        QTreeWidgetItem* row = m_list->topLevelItem(i - first);
        if (stepResult == 1) {
            if (BackupJikkou() > 0)
                notePreUpdateDataStamp();
            platform::crashPoint("dbupdate.after-step");
            if (row) {
                row->setText(2, QStringLiteral("完了"));
                row->setIcon(2, done);
            }
            m_progress->setValue(m_progress->value() + 1);
        } else {
            if (row) {
                row->setText(2, stepResult == 18 ? QStringLiteral("ﾌｧｲﾙ不足") : QStringLiteral("失敗"));
                row->setIcon(2, failed);
            }
            failedStep = QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor).arg(step.Rev);
            if (!step.Comment1.isEmpty())
                failedStep += QStringLiteral(" ") + step.Comment1;
            allOk = false;
            break;
        }
    }
    notes.reset();
    releaseHold();
    fnWaitMs(300);
    m_pnlProgress->hide();
    QApplication::restoreOverrideCursor();

    if (!allOk && BackupJikkou() > 0) {
        // Another client's commit during the run would be undone by the copy.
        const PreUpdateCopyInfo info = readCopyInfo(preUpdateSourceFile());
        // After a lost connection the database is not asked again: it would
        // only make the user wait for the same silence once more.
        // A database shut down or damaged by the step also ends its
        // attachments; only a network failure means the server is gone.
        const auto loss = platform::LastConnectionLoss();
        bool lost = fnProgramEnding() || (loss && loss->NetworkLost());
        m_readLostServer = false;
        const QString others = !info.others.isEmpty() ? info.others
                               : lost                 ? UnreadableDatabase
                                                      : othersCommittedSince(info.since, info.own, info.data);
        lost = lost || m_readLostServer;
        if (others == UnreadableDatabase && !lost) {
            // The server answers but the database no longer opens: the step
            // left it damaged or shut down. Nobody can write it now, and the
            // copy is the data set as it was before the update; it is kept
            // for the user's restore, which the words name.
            qCWarning(lcDbUpdate) << "a step failed and left the database unopenable: the copy is kept for a restore";
            FBackupRestoreErrInfo.ErrMessage1 =
                QStringLiteral("更新処理（%1）に失敗し、会計データを開けない状態になりました。").arg(failedStep);
            FBackupRestoreErrInfo.ErrMessage2 =
                QStringLiteral("更新前データ（%1）は残しています。データ選択画面の［復元］でフォルダ「%2」を指定して"
                               "更新前データを復元してから、もう一度更新を実行して下さい。")
                    .arg(QDir::toNativeSeparators(FBackupFilePath), QDir::toNativeSeparators(QFileInfo(FBackupFilePath).absolutePath()));
            FinishSteps(false);
            return -1;
        }
        if (others == UnreadableDatabase) {
            // The database cannot be reached: the copy can neither be judged
            // nor put back. It stays noted as this run's, so that the next
            // update of the data set judges it once the database answers
            // again: with nothing written by others since, it puts the copy
            // back and runs the update anew; else it keeps it and says so.
            qCWarning(lcDbUpdate) << "a step failed and the database cannot be read: the copy is kept for the next run";
            m_databaseLost = true;
            FBackupRestoreErrInfo.ErrMessage1 =
                AppType != nvatSA ? QStringLiteral("更新中にサーバーとの接続が切断されたため、更新を完了できませんでした。")
                                  : QStringLiteral("更新中にデータベースを読み取れなくなったため、更新を完了できませんでした。");
            // Recorded on the server with a copy kept there, the update is
            // finished from any computer of the office.
            FBackupRestoreErrInfo.ErrMessage2 =
                m_recorded ? QStringLiteral("データは更新の途中の状態です。更新前データはサーバー（%1）とこのコンピューター（%2）に残しています。"
                                            "ネットワークとサーバーの状態を確認してから、このコンピューターまたは他のコンピューターで、"
                                            "もう一度このデータを選択して更新を実行して下さい。"
                                            "更新前の状態に戻してから、更新をやり直します。")
                                 .arg(QDir::toNativeSeparators(serverCopyPath()), QDir::toNativeSeparators(FBackupFilePath))
                           : QStringLiteral("データは更新の途中の状態です。更新前データ（%1）は残しています。"
                                            "%2もう一度このデータを選択して更新を実行して下さい。"
                                            "更新前の状態に戻してから、更新をやり直します。")
                                 .arg(QDir::toNativeSeparators(FBackupFilePath),
                                      AppType != nvatSA ? QStringLiteral("ネットワークとサーバーの状態を確認してから、") : QString());
            FinishSteps(false);
            return -1;
        }
        if (!others.isEmpty()) {
            qCWarning(lcDbUpdate) << "a step failed and another client committed during the run; the copy is kept:" << others;
            FBackupRestoreErrInfo.ErrMessage1 = QStringLiteral("更新中に他のユーザーがデータを変更したため、更新前データは戻していません。");
            FBackupRestoreErrInfo.ErrMessage2 =
                QStringLiteral("変更した内容が失われるため、更新前データ（%1）は戻さずに残しています。"
                               "更新前に戻す場合は、データ選択画面の［復元］でフォルダ「%2」を指定して復元し、"
                               "もう一度更新を実行して下さい。"
                               "戻さない場合は、データの内容を確認して下さい。")
                    .arg(QDir::toNativeSeparators(FBackupFilePath), QDir::toNativeSeparators(QFileInfo(FBackupFilePath).absolutePath()));
            FinishSteps(false);
            return -1;
        }
        if (!putPreUpdateCopyBack()) {
            // The copy stays: it is the database as it was before the update.
            FinishSteps(false);
            return -1;
        }
    }
    if (BackupJikkou() > 0) {
        dropPreUpdateCopy();
        // Done, or put back: the database is whole again.
        clearStepRunRecord();
    }

    FinishSteps(allOk);
    result = allOk ? 1 : 0;
    return result;
}

int32_t TDbUpdateBox::DbSilentUpdateJikkou(uint8_t /*ADbType*/)
{
    if (DbType() == 0) {
        if (!DM->IBDatabaseDEF.Connected())
            DM->fnAccDefConnected(SystemDef.SERVERNAME, true);
        return 1;
    }
    return -1;
}

void TDbUpdateBox::GetLoginUserListText(QString& AText)
{
    AText.clear();
    if (DbType() != 0)
        return;
    try {
        if (!DM->IBDatabaseDEF.Connected())
            DM->fnAccDefConnected(SystemDef.SERVERNAME, true);
        TIBTransaction tr(&DM->IBDatabaseDEF);
        tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TIBSQL sql(&DM->IBDatabaseDEF, &tr);
        sql.SQL.Add(QStringLiteral("SELECT O.OPCODE, O.OPNAME FROM LOGONUSERLIST L"));
        sql.SQL.Add(QStringLiteral("JOIN OPERATOR O ON O.GROUPID = L.GROUPID AND O.GROUPID * 10000 + O.OPCODE = L.OPCODE"));
        sql.SQL.Add(QStringLiteral("WHERE L.GROUPID = :GROUPID AND L.OPCODE <> :OPCODE"));
        sql.SQL.Add(QStringLiteral("ORDER BY O.OPCODE"));
        platform::OwnTransaction own(tr);
        sql.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        sql.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        for (sql.ExecQuery(); !sql.Eof(); sql.Next())
            AText += QStringLiteral("[ %1 ]:  %2\r")
                         .arg(sql.FieldByName(QStringLiteral("OPCODE")).AsInteger(), 4, 10, QLatin1Char('0'))
                         .arg(sql.FieldByName(QStringLiteral("OPNAME")).AsString());
        sql.Close();
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDbUpdateBox.GetLoginUserListText"),
                      QStringLiteral("ログオン中のオペレータの取得に失敗しました。"), false);
    }
    if (DM->IBDatabaseDEF.Connected())
        DM->IBDatabaseDEF.Close();
}
