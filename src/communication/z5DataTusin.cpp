/*
 * Carries out the form's relay requests and its short jobs on the data set's own database. A
 * request method opens a fresh connection, sends one request, checks the status line and turns a
 * failure into a message and a return value. A database method opens its own connection and
 * transaction with openOwn, commits, and closes again with closeOwn, so nothing stays open between
 * calls. FProcType steers both halves: from 20 upward the cloud form of the request and the folder
 * in HIBPATHDAT apply. CloudUseStart and the two Cloud_Kousin methods join the halves, with the
 * server on one side and the local cloud columns on the other.
 */
#include "communication/z5DataTusin.h"

#include "communication/TusinLog.h"
#include "communication/TusinTransport.h"

#include "common/uAccDbError.h"
#include "common/uAccGassanMark.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QSysInfo>

namespace {

// Shown for any exception during a request, a broken reply as well as a failed connect; the actual
// reason goes only to the log.
const QString kNoServer = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");

void errorBox(const QString& text)
{
    fnMessageDlg(text, mtError, mbOK);
}

// The communication ID and password the requests of this call carry.
QString commId()
{
    return AccInf.WEB_HOLDER.trimmed();
}

} // namespace

TfmDataTusin::TfmDataTusin(QWidget* owner) : FOwner(owner) {}

TfmDataTusin::~TfmDataTusin()
{
    // Failures while closing are caught and logged in there, so they do not escape from the
    // destructor.
    closeOwn();
}

// The callback is optional; without one this does nothing.
void TfmDataTusin::hideProgress()
{
    if (OnHideProgress)
        OnHideProgress();
}

void TfmDataTusin::GetOpeAndPcName()
{
    fOpCode.clear();
    fOpNameM.clear();
    fPcNameM.clear();
    // Pads on the left with blanks to four characters: 12 becomes two blanks and "12", while 12345
    // keeps its five digits.
    fOpCode = QStringLiteral("%1").arg(SystemDef.OPCODE, 4, 10, QLatin1Char(' '));
    fOpNameM = fnOpNameM(SystemDef.OPCODE, SystemDef.OPNAME);
    fPcNameM = fnPcNameM(QSysInfo::machineHostName());
}

// The first serial that is not blank wins: the form's own, then the data set's, then the system's.
// Values are trimmed before the test, so one of blanks alone is passed over; if all are blank the
// result is empty.
QString TfmDataTusin::RelaySerial() const
{
    if (!Sserial.trimmed().isEmpty())
        return Sserial.trimmed();
    const QString own = AccInf.SERIAL.trimmed();
    return own.isEmpty() ? SystemDef.SERIAL.trimmed() : own;
}

// Returns 1 with Area replaced, or 0 after a message has been shown.
int32_t TfmDataTusin::GetServerInfo()
{
    const bool cloud = FProcType >= 20;
    // Relay types other than the data send and receive (1, 2) go with the
    // cash-book pair of the data set.
    const QString id = cloud || FProcType == 1 || FProcType == 2 ? commId() : AccInf.WEB_HOLDER2[1].trimmed();
    const TRelayRequest req = fnServerInfoRequest(cloud, RelaySerial(), id, OemKind, bRendou);
    try {
        TRelayConnection conn(fnRelayConfig());
        TReplyReader reply = conn.Send(req);
        const QString status = fnReplyStatus(reply.Line(5));
        if (status != QLatin1String("000")) {
            qCWarning(lcTusin) << "server information refused, status" << status;
            errorBox(fnStatusMessage(status, OemKind, false));
            return 0;
        }
        // Read into a local table first, so that a reply that breaks off midway leaves the
        // previous Area untouched.
        TAreaTable table;
        pcReadServerInfo(reply, cloud, SystemDef.NengoSwitch == 1, table);
        Area = table;
        return 1;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "server information failed:" << e.what();
        errorBox(kNoServer);
        // Called only when the request itself failed, not when the server answered with a refusing
        // status.
        if (OnFunctionKeys)
            OnFunctionKeys(false);
        return 0;
    }
}

// Sends fOpNameM and fPcNameM as they stand, so GetOpeAndPcName has to run first, as the
// Cloud_Kousin methods do.
bool TfmDataTusin::SetCloudShareStatus(int32_t area, int32_t share)
{
    // A transport failure is reported here and never escapes: callers use
    // this in their clean-up, where an escaping error would replace their result.
    try {
        TRelayConnection conn(fnRelayConfig());
        TReplyReader reply =
            conn.Send(fnCloudStatusRequest(RelaySerial(), commId(), area, share, fOpNameM, fPcNameM));
        const QString status = fnReplyStatus(reply.Line(5));
        if (status != QLatin1String("000")) {
            qCWarning(lcTusin) << "in-use state refused, status" << status;
            errorBox(fnStatusMessage(status, OemKind, true));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "in-use state failed:" << e.what();
        errorBox(kNoServer);
        return false;
    }
}

// Needs FCloudLine and the operator and machine names set beforehand. Connecting has its own try
// block because its message differs from that of a failure once the connection stands.
bool TfmDataTusin::CloudUseStart()
{
    std::unique_ptr<TRelayConnection> conn;
    try {
        conn = std::make_unique<TRelayConnection>(fnRelayConfig());
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "use start: no connection:" << e.what();
        errorBox(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "));
        return false;
    }
    try {
        TReplyReader reply = conn->Send(fnUseStartRequest(RelaySerial(), commId(), FCloudLine, fOpNameM, fPcNameM, false));
        const TReplyStamp stamp = fnSeparatedStamp(reply.Line(5));
        const QString status = fnReplyStatus(reply.Line(6));
        // Closes the connection before a message box or the database work can hold it open. The
        // stamp and status are already copied, and the reader must not be used after this.
        conn.reset();
        if (status != QLatin1String("000")) {
            hideProgress();
            errorBox(QStringLiteral("　\r\n完了処理サーバーエラー(") + status + QStringLiteral(")\r\n "));
            return false;
        }
        sHizuke = stamp.Raw;
        sWHizuke = stamp.Joined;
        tHizuke = TDateTime::fromQDateTime(stamp.Time);
        // A failure here is shown but the result stays true, because the server has already
        // accepted the start.
        if (!UpdateCloudTime(tHizuke))
            errorBox(QStringLiteral("ローカルデータの最終更新日付更新エラー"));
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "use start failed:" << e.what();
        hideProgress();
        errorBox(QStringLiteral("　\r\n受信完了処理エラー\r\n "));
        return false;
    }
}

// Returns 0 only when the server accepted state 1 for the data set's area. An empty path, an
// unreadable data set, no area and a refused request all give 1.
int32_t TfmDataTusin::Cloud_Kousin(const QString& SdataPath)
{
    FProcType = 23;
    GetOpeAndPcName();
    if (SdataPath.isEmpty())
        return 1;
    HIBPATHDAT = SdataPath;
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    // The area comes from the data set of the folder given, not from whatever
    // data set was loaded last, so the right area is marked or released.
    const int32_t line = ReadCloudLine(SdataPath);
    // A negative value means that the read failed and was already reported, so no second message
    // follows and FCloudLine keeps its value. Zero is a successful read without an area.
    if (line < 0)
        return 1;
    FCloudLine = line;
    if (line == 0) {
        fnMessageDlg(QStringLiteral("クラウドシェア領域が設定されていません。"), mtWarning, mbOK);
        return 1;
    }
    return SetCloudShareStatus(line, 1) ? 0 : 1;
}

// Follows the same steps as Cloud_Kousin but sends state 2 instead of 1, so a change to the checks
// in one probably belongs in the other.
int32_t TfmDataTusin::Cloud_Kousin2(const QString& SdataPath)
{
    FProcType = 23;
    GetOpeAndPcName();
    if (SdataPath.isEmpty())
        return 1;
    HIBPATHDAT = SdataPath;
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    const int32_t line = ReadCloudLine(SdataPath);
    if (line < 0)
        return 1;
    FCloudLine = line;
    if (line == 0) {
        fnMessageDlg(QStringLiteral("クラウドシェア領域が設定されていません。"), mtWarning, mbOK);
        return 1;
    }
    return SetCloudShareStatus(line, 2) ? 0 : 1;
}

// --- Own connection -------------------------------------------------------------

namespace {

const QString kOwnConnectFailed = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
                                                 "使用中の可能性がありますので接続パスを確認して下さい。");

// A failure of work on the own connection: a database error goes to the
// database error handler, any other error is shown with the message and,
// below it, what went wrong.
void reportOwnError(const std::exception& e, const QString& tag, const QString& message, bool reconnect)
{
    if (const auto* ib = dynamic_cast<const EIBError*>(&e)) {
        pcErrFbAccess(*ib, tag, message, reconnect);
        return;
    }
    qCWarning(lcTusin) << tag << ":" << e.what();
    pcMessageDlgError(message, e);
}

} // namespace

// Type 23, for example, takes HIBPATHDAT, while type 1 takes the system's folder. A caller that
// wants a certain data set must set both FProcType and HIBPATHDAT before openOwn.
QString TfmDataTusin::ownFolder() const
{
    return FProcType < 20 ? SystemDef.IBPATHDAT : HIBPATHDAT;
}

// On true, FDb, FTr and FOwn are ready and the caller must commit and call closeOwn. On false the
// error has been shown and everything is closed again.
bool TfmDataTusin::openOwn(const QString& tag)
{
    // Drops whatever an earlier call left open. The members hold one connection only, so a method
    // that has opened it must not call another that does the same until it is finished.
    closeOwn();
    FDb = std::make_unique<TIBDatabase>();
    FTr = std::make_unique<TIBTransaction>(FDb.get());
    // Reads see the latest committed version of a row, and a conflict with another user's lock
    // fails at once instead of waiting.
    FTr->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    // A name in FOwnDatabase overrides the one built from server and folder, and FProcType then no
    // longer matters for the choice.
    FDb->DatabaseName = !FOwnDatabase.isEmpty() ? FOwnDatabase
                                                : TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, ownFolder(), DataFileName);
    FDb->Params = TDM::fnConnectParams();
    try {
        FDb->Open();
        FOwn = std::make_unique<platform::OwnTransaction>(*FTr);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << tag << ": connecting the data set failed";
        reportOwnError(e, QStringLiteral("Bunsan DatConnected"), kOwnConnectFailed, false);
    }
    closeOwn();
    return false;
}

// Releases in the reverse order of creation: FOwn refers to FTr, and FTr was built on FDb. A
// second call finds everything empty and does nothing.
void TfmDataTusin::closeOwn()
{
    FOwn.reset();
    try {
        if (FDb && FDb->Connected())
            FDb->Close();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "closing the data set failed:" << e.what();
    }
    FTr.reset();
    FDb.reset();
}

// Needs the connection from openOwn and overwrites the three itDataVer fields as a side effect,
// which is why its callers save them first. Without a version row it returns false and leaves them
// alone.
bool TfmDataTusin::versionAllowsCloud()
{
    TIBSQL q(FDb.get(), FTr.get());
    q.SQL.SetText(QStringLiteral("SELECT * FROM ACCVERSION WHERE REC=:REC"));
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
    q.ExecQuery();
    if (q.Eof())
        return false;
    itDataVerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
    itDataVerMinor1 = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
    itDataVerMinor2 = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
    q.Close();
    // True from 11.0.1 upward: 11.0.0 and 10.9.9 fail, while 11.0.1, 11.1.0 and 12.0.0 pass.
    return itDataVerMajor >= 12 || (itDataVerMajor == 11 && (itDataVerMinor1 > 0 || itDataVerMinor2 > 0));
}

// Flag 0 sets the stored area to 0, flag 1 only fetches the version. True means that no error
// occurred, not that a row changed: a version without cloud support is left as it is and still
// gives true.
bool TfmDataTusin::ClearCloudLine(int32_t flag)
{
    if (!openOwn(QStringLiteral("Cloud_Crear")))
        return false;
    try {
        const int32_t major = itDataVerMajor, minor1 = itDataVerMinor1, minor2 = itDataVerMinor2;
        const bool allows = versionAllowsCloud();
        if (flag != 1) {
            // Only flag 1 hands the version to the caller.
            itDataVerMajor = major;
            itDataVerMinor1 = minor1;
            itDataVerMinor2 = minor2;
        }
        if (flag == 0 && allows) {
            TIBSQL u(FDb.get(), FTr.get());
            // The comparison keeps a row that already holds 0 from being written again; a null
            // does not match it either.
            u.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE WHERE (REC=:REC) and "
                                         "(CLOUD_LINE<>:CLOUD_LINE) "));
            u.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
            u.ParamByName(QStringLiteral("CLOUD_LINE")).SetAsInteger(0);
            u.ExecQuery();
        }
        FOwn->Commit();
        closeOwn();
        return true;
    } catch (const std::exception& e) {
        reportOwnError(e, QStringLiteral("Cloud_Crear"), QStringLiteral("クラウドシェア"), true);
    }
    closeOwn();
    return false;
}

// Writes the time to the data set that FProcType and HIBPATHDAT select at the moment. On a version
// without cloud support nothing is written and the result is still true, so CloudUseStart shows no
// error for it.
bool TfmDataTusin::UpdateCloudTime(TDateTime time)
{
    if (!openOwn(QStringLiteral("Cloud_Time")))
        return false;
    try {
        // Kept because versionAllowsCloud overwrites these fields, and this method must not change
        // them for its caller.
        const int32_t major = itDataVerMajor, minor1 = itDataVerMinor1, minor2 = itDataVerMinor2;
        const bool allows = versionAllowsCloud();
        itDataVerMajor = major;
        itDataVerMinor1 = minor1;
        itDataVerMinor2 = minor2;
        if (allows) {
            TIBSQL u(FDb.get(), FTr.get());
            u.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME=:CLOUD_TIME WHERE REC=:REC "));
            u.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
            u.ParamByName(QStringLiteral("CLOUD_TIME")).SetAsDateTime(time);
            u.ExecQuery();
        }
        FOwn->Commit();
        closeOwn();
        return true;
    } catch (const std::exception& e) {
        reportOwnError(e, QStringLiteral("Cloud_Time"), QStringLiteral("クラウドシェア"), true);
    }
    closeOwn();
    return false;
}

static QString readReg(TIBDatabase* db, TIBTransaction* tr, const QString& code, bool& found)
{
    TIBSQL q(db, tr);
    q.SQL.SetText(QStringLiteral("SELECT * FROM ACCREG WHERE AGROUP=:AGROUP and ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(QStringLiteral("基本設定"));
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(code);
    q.ExecQuery();
    // Lets the caller tell a missing row from one with empty text, as both give an empty string.
    found = !q.Eof();
    const QString v = found ? q.FieldByName(QStringLiteral("ATEXT")).AsString() : QString();
    q.Close();
    return v;
}

// Both fields are emptied first, so after a failed open they hold nothing instead of another data
// set's values. A missing row also gives an empty string.
bool TfmDataTusin::ReadGassanSetting()
{
    gassanKb.clear();
    gassanSu.clear();
    if (!openOwn(QStringLiteral("ReadGassanSetting")))
        return false;
    try {
        bool found = false;
        gassanKb = readReg(FDb.get(), FTr.get(), QStringLiteral("合算データ区分"), found);
        gassanSu = readReg(FDb.get(), FTr.get(), QStringLiteral("合算データ数"), found);
        FOwn->Commit();
        closeOwn();
        return true;
    } catch (const EIBError& e) {
        // A failed read is reported: the settings would otherwise be lost in
        // the write-back after a restore.
        pcErrFbAccess(e, QStringLiteral("ReadGassanSetting"), QStringLiteral("合算データ区分"), true);
    }
    closeOwn();
    return false;
}

// Writes what gassanKb and gassanSu hold now, so ReadGassanSetting must have filled them before.
// Both rows share one transaction and are committed together.
bool TfmDataTusin::WriteGassanSetting()
{
    if (!openOwn(QStringLiteral("WriteGassanSetting")))
        return false;
    try {
        for (const auto& [code, value] : {std::pair{QStringLiteral("合算データ区分"), gassanKb},
                                           std::pair{QStringLiteral("合算データ数"), gassanSu}}) {
            bool found = false;
            // Called only for its found flag, which picks UPDATE for a row that exists and INSERT
            // for one that does not.
            readReg(FDb.get(), FTr.get(), code, found);
            TIBSQL u(FDb.get(), FTr.get());
            if (found)
                u.SQL.SetText(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
            else
                u.SQL.SetText(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                             "VALUES (:AGROUP, :ACODE, :ATYPE, :ATEXT)"));
            u.ParamByName(QStringLiteral("AGROUP")).SetAsString(QStringLiteral("基本設定"));
            u.ParamByName(QStringLiteral("ACODE")).SetAsString(code);
            u.ParamByName(QStringLiteral("ATEXT")).SetAsString(value);
            // Only the INSERT has this parameter; an existing row keeps its type.
            if (!found)
                u.ParamByName(QStringLiteral("ATYPE")).SetAsString(QStringLiteral("整数"));
            u.ExecQuery();
        }
        FOwn->Commit();
        closeOwn();
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("WriteGassanSetting"), QStringLiteral("合算データ区分"), true);
    }
    closeOwn();
    return false;
}

bool TfmDataTusin::GiveChildIdentity()
{
    if (!openOwn(QStringLiteral("GiveChildIdentity")))
        return false;
    try {
        // Works inside the transaction opened above; the commit that follows makes its changes
        // last.
        fnGiveChildIdentity(*FDb, *FTr);
        FOwn->Commit();
        closeOwn();
        return true;
    } catch (const std::exception& e) {
        reportOwnError(e, QStringLiteral("GiveChildIdentity"), QStringLiteral("分散データ識別子の書き込みに失敗しました。\r"), true);
    }
    closeOwn();
    return false;
}

// False can mean that there are none or that the query failed; in the second case a message has
// been shown.
bool TfmDataTusin::HasApprovedJournals()
{
    if (!openOwn(QStringLiteral("SIWAKE_VIEW")))
        return false;
    try {
        TIBSQL q(FDb.get(), FTr.get());
        q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM SIWAKE_VIEW WHERE (SHONIN_OPCODE <> 0) "));
        q.ExecQuery();
        // A COUNT query returns one row even when nothing matches, so no end-of-data check is
        // needed.
        const bool any = q.Fields(0).AsInteger() > 0;
        q.Close();
        FOwn->Commit();
        closeOwn();
        return any;
    } catch (const std::exception& e) {
        reportOwnError(e, QStringLiteral("SIWAKE_VIEW"), QStringLiteral("基本情報の取得に失敗しました。\r"), true);
    }
    closeOwn();
    return false;
}

// Returns the stored area, 0 when the row is missing, or -1 after a failure that has already been
// reported.
int32_t TfmDataTusin::ReadCloudLine(const QString& folder)
{
    const QString keep = HIBPATHDAT;
    const int32_t keepType = FProcType;
    HIBPATHDAT = folder;
    // Raised so that ownFolder picks HIBPATHDAT, which now holds the given folder. With type 1,
    // for instance, it would otherwise open the system's data set.
    if (FProcType < 20)
        FProcType = 20;
    const bool open = openOwn(QStringLiteral("CLOUD_LINE"));
    // The folder and type matter only while openOwn builds the database name, so they are put back
    // before its result is checked and both outcomes leave the caller's values in place.
    HIBPATHDAT = keep;
    FProcType = keepType;
    if (!open)
        return -1;
    try {
        TIBSQL q(FDb.get(), FTr.get());
        q.SQL.SetText(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
        q.ExecQuery();
        // A missing row counts as "no area", which the Cloud_Kousin methods answer with their
        // warning.
        const int32_t line = q.Eof() ? 0 : q.FieldByName(QStringLiteral("CLOUD_LINE")).AsInteger();
        q.Close();
        FOwn->Commit();
        closeOwn();
        return line;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("CLOUD_LINE"), QStringLiteral("クラウドシェア"), true);
    }
    closeOwn();
    return -1;
}
