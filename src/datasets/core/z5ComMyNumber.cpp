/*
 * Checks and formats the 12- and 13-digit numbers, keeps the MYNUMBER_LOG table, and moves the
 * number, its password and the use flag in and out of ACCREG. The plain methods work on the
 * object's own connection or the linked data set; the overloads with a host and path run the same
 * methods through onDataSet, which may swap in a temporary connection. Results stay in the object
 * between calls, so order matters: ExecuteLog fills what MergeLog writes elsewhere, and
 * GetMyNumberInfo fills what PasteMyNumber, DeleteMyNumber and the password functions use.
 * Database methods report their failures to the user and return false.
 */
#include "datasets/core/z5ComMyNumber.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/db/FbServerAddress.h"

#include <QFileInfo>
#include <QDebug>

#include <algorithm>
#include <exception>
#include <stdexcept>

// Has to be set before fnMyNumberPasswordCheck can ask anything; while it is empty, a check that
// needs the prompt returns false.
TMyNumberPasswordPrompt MyNumberPasswordPrompt;

namespace {

// Group and the three keys are the stored AGROUP and ACODE values, including the full-width ＃.
// Changing one would leave the rows of existing data sets unfound.
const QString Group = QStringLiteral("基本設定");
const QString KeyUse = QStringLiteral("＃USE");
const QString KeyPassword = QStringLiteral("＃KEY");
const QString KeyValue = QStringLiteral("＃VALUE");
const QString TypeInt = QStringLiteral("整数");
const QString TypeText = QStringLiteral("文字");
constexpr int NoDup = 335544349;
constexpr int LogAttempts = 4;

// Indexed directly by TNvLogState, so the order must follow the enum and there must be a word for
// each state from 0 to 10. InitLogRecord puts the word between a fixed start and end: entry 1
// gives マイナンバー情報が登録されました。
const char16_t* const StateWords[] = {u"**", u"が登録", u"が変更", u"が削除", u"が参照", u"が印刷",
                                      u"を含むデータが保存", u"を含むデータが復元", u"を含めずにデータが保存",
                                      u"が既定値に設定", u"が変更"};

// Either code counts as a duplicate. AddLog answers it with a new time stamp, MergeLog by treating
// the row as already there.
bool duplicateKey(const EIBError& e)
{
    return e.HasGDSCode(platform::fbcode::UniqueKeyViolation) || e.HasGDSCode(NoDup);
}

// One millisecond in days.
constexpr double Millisecond = 1.0 / 86400000.0;

// A database error goes to the database error report, which takes the EIBError itself; other
// exceptions, such as the logic_error of db() and tr(), go to the general error dialog.
void showFailure(const QString& message, const std::exception& e)
{
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, QStringLiteral("TMyNumberIO"), message, true);
    else
        pcMessageDlgError(message, e, mtError);
}

} // namespace

TMyNumberIO::TMyNumberIO() = default;

// Only the addresses are kept, so both objects must outlive this one or at least its last database
// call.
TMyNumberIO::TMyNumberIO(TIBDatabase& ADatabase, TIBTransaction& ATransaction)
    : FDatabase(&ADatabase), FTransaction(&ATransaction)
{
}

// Looked up again on every call, so an object built without a connection follows whatever data set
// is linked at that moment, and onDataSet can redirect the methods by changing FDatabase. Throws
// when there is neither.
TIBDatabase& TMyNumberIO::db() const
{
    TIBDatabase* d = FDatabase ? FDatabase : AccDbLink().IBDatabaseDAT;
    if (!d)
        throw std::logic_error("no data set is linked");
    return *d;
}

// Must resolve to the transaction that belongs to the database db() gives; the constructor and
// onDataSet therefore set both pointers together.
TIBTransaction& TMyNumberIO::tr() const
{
    TIBTransaction* t = FTransaction ? FTransaction : AccDbLink().IBTransactionDAT;
    if (!t)
        throw std::logic_error("no data set is linked");
    return *t;
}

// The check digit is the last digit of a 12-digit number but the first of a 13-digit one.
// Separators are not accepted, so a number with hyphens has to go through FormatMyNumber with an
// empty format first.
bool TMyNumberIO::CheckMyNumberDigit(TNvMyNumber AType, const QString& AMyNumber)
{
    const int length = AType == nvmnKojin ? 12 : 13;
    if (AMyNumber.size() != length)
        return false;
    // Compares with ASCII 0 to 9 because the arithmetic below subtracts u'0'; full-width digits
    // would give wrong values and are refused here.
    for (const QChar c : AMyNumber) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    auto digit = [&](int i) { return AMyNumber[i].unicode() - u'0'; };
    if (AType == nvmnKojin) {
        int sum = 0;
        for (int n = 1; n <= 11; ++n) {
            const int p = digit(11 - n);  // P1 is the digit left of the check digit
            // Counted leftwards from the check digit, the weights run 2 to 7 for n = 1 to 6 and
            // then 2 to 6 for n = 7 to 11.
            const int q = n <= 6 ? n + 1 : n - 5;
            sum += p * q;
        }
        const int r = sum % 11;
        // Remainders 0 and 1 both give 0, since 11 - r would otherwise be 11 or 10, which is not
        // one digit. For 123456789018 the sum is 212, the remainder 3 and the expected digit 8,
        // which matches the last one.
        const int expected = r <= 1 ? 0 : 11 - r;
        return digit(11) == expected;
    }
    int sum = 0;
    for (int n = 1; n <= 12; ++n) {
        const int p = digit(13 - n);
        // Weights alternate 1, 2, 1, 2 from the rightmost digit. For 7123456789012 the sum is 74,
        // 74 % 9 is 2, and 9 - 2 gives the leading 7.
        sum += p * (n % 2 == 1 ? 1 : 2);
    }
    // The result lies between 1 and 9, so a 13-digit number starting with 0 never passes.
    return digit(0) == 9 - sum % 9;
}

// "-" groups the digits, an empty format strips the hyphens again, "*" masks, and an unknown
// format returns the value as it is. Nothing is validated here.
QString TMyNumberIO::FormatMyNumber(const QString& AValue, const QString& AFormatType)
{
    if (AValue.isEmpty())
        return AValue;
    if (AFormatType == QStringLiteral("-")) {
        // Grouping depends on length alone: 12 characters become 4-4-4 and 13 become 1-4-4-4.
        // Other lengths come back unchanged, among them a value that already has its hyphens (14
        // or 16 characters).
        if (AValue.size() == 12)
            return AValue.mid(0, 4) + u'-' + AValue.mid(4, 4) + u'-' + AValue.mid(8, 4);
        if (AValue.size() == 13)
            return AValue.mid(0, 1) + u'-' + AValue.mid(1, 4) + u'-' + AValue.mid(5, 4) + u'-' + AValue.mid(9, 4);
        return AValue;
    }
    if (AFormatType.isEmpty()) {
        QString v = AValue;
        v.remove(QLatin1Char('-'));
        return v;
    }
    if (AFormatType == QStringLiteral("*")) {
        // The masked text keeps the length of the value, but at most 20 positions are stars: 12
        // characters give 12 stars, 25 give 20 stars and 5 spaces.
        const qsizetype stars = std::min<qsizetype>(AValue.size(), 20);
        return QString(stars, QLatin1Char('*')) + QString(AValue.size() - stars, QLatin1Char(' '));
    }
    return AValue;
}

// Replaces the whole record, including its time stamp, so the caller sets Hizuke afterwards or
// leaves it null for AddLog to fill in. AState must be a valid index into StateWords.
void TMyNumberIO::InitLogRecord(TMyNumberLogRec& ARec, TNvLogState AState, const QString& AProcName) const
{
    ARec = TMyNumberLogRec{};
    ARec.SerialNo = SystemDef.SERIAL;
    ARec.OpCode = QString::number(SystemDef.OPCODE2);
    ARec.OpName = SystemDef.OPNAME;
    ARec.HostName = fnTrimSpace(fnLeftStr(SystemDef.PCNAME, 60, false));
    ARec.State = AState;
    ARec.ProcName = fnTrimSpace(fnLeftStr(AProcName, 40, false));
    QString comment = QStringLiteral("マイナンバー情報") + QString::fromUtf16(StateWords[AState]) + QStringLiteral("されました。");
    // Sending and receiving have no states of their own: they are logged as save and restore, and
    // only the procedure name tells them apart. The test looks at the shortened ProcName, so a
    // word cut off there no longer counts.
    if (AState == nvlsHozon && ARec.ProcName.contains(QStringLiteral("送信")))
        comment = QStringLiteral("マイナンバー情報を含むデータが送信されました。");
    else if (AState == nvlsFukugen && ARec.ProcName.contains(QStringLiteral("受信")))
        comment = QStringLiteral("マイナンバー情報を含むデータが受信されました。");
    else if (AState == nvlsHozonDelMyNumber && ARec.ProcName.contains(QStringLiteral("送信")))
        comment = QStringLiteral("マイナンバー情報を含めずにデータが送信されました。");
    else if (AState == nvlsInitPassword)
        comment = QStringLiteral("マイナンバー管理パスワードを既定値に設定しました。");
    else if (AState == nvlsUpdatePassword)
        comment = QStringLiteral("マイナンバー管理パスワードを変更しました。");
    ARec.Comment = fnTrimSpace(fnLeftStr(comment, 100, false));
}

// Neither commits nor catches: the caller owns the transaction and decides what a duplicate key
// means. This lets GetMyNumberInfo put the entry in the same transaction as the removal it
// records.
bool TMyNumberIO::insertLog(const TMyNumberLogRec& ARec)
{
    TIBQuery q(&db(), &tr());
    q.SQL.Add(QStringLiteral("INSERT INTO MYNUMBER_LOG(FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT)"));
    q.SQL.Add(QStringLiteral("VALUES(:FHIZUKE,:FSERIAL,:FOPCODE,:FOPNAME,:FHOST,:FSTATE,:FPROCNAME,:FCOMMENT)"));
    q.ParamByName(QStringLiteral("FHIZUKE")).SetAsDateTime(ARec.Hizuke);
    q.ParamByName(QStringLiteral("FSERIAL")).SetAsString(ARec.SerialNo);
    q.ParamByName(QStringLiteral("FOPCODE")).SetAsString(ARec.OpCode);
    q.ParamByName(QStringLiteral("FOPNAME")).SetAsString(ARec.OpName);
    q.ParamByName(QStringLiteral("FHOST")).SetAsString(ARec.HostName);
    q.ParamByName(QStringLiteral("FSTATE")).SetAsInteger(ARec.State);
    q.ParamByName(QStringLiteral("FPROCNAME")).SetAsString(ARec.ProcName);
    q.ParamByName(QStringLiteral("FCOMMENT")).SetAsString(ARec.Comment);
    q.ExecSQL();
    return true;
}

// Writes one entry in its own transaction bracket. ARec is changed: on success Hizuke holds the
// stamp actually stored, which may be later than the one passed in, and DeleteLog would need
// exactly that value to find the row.
bool TMyNumberIO::AddLog(TMyNumberLogRec& ARec)
{
    const QString message = QStringLiteral("管理ログリストの追加に失敗しました。");
    platform::OwnTransaction own(tr());
    try {
        if (ARec.Hizuke.isNull())
            ARec.Hizuke = TDateTime::now();
        // At most four inserts are tried. With a clock that stands still at T, the stamps are T,
        // T+1 ms, T+2 ms and T+3 ms; a fourth duplicate, or an error of another kind, is thrown on
        // to the handler below.
        for (int attempt = 1;; ++attempt) {
            try {
                insertLog(ARec);
                break;
            } catch (const EIBError& e) {
                if (!duplicateKey(e) || attempt >= LogAttempts)
                    throw;
                // The failed insert is undone by the database; the next stamp
                // is later than the one taken, also when the clock has not moved.
                ARec.Hizuke = TDateTime(std::max(TDateTime::now().value(), ARec.Hizuke.value() + Millisecond));
            }
        }
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(message, e);
        return false;
    }
}

// Reads the log into FItemList, newest first when AHizukeOrder is 1 and oldest first otherwise.
// The code of the data set is read along with it because MergeLog accepts the list only for a data
// set with the same code.
bool TMyNumberIO::ExecuteLog(int32_t AHizukeOrder)
{
    FItemList.clear();
    platform::OwnTransaction own(tr());
    try {
        TIBQuery q(&db(), &tr());
        q.SQL.SetText(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1\nWHERE REC=1"));
        q.Open();
        // Stays empty when ACCDEF1 has no row 1, which makes a later MergeLog do nothing.
        FShougo_Hikaku = q.Eof() ? QString() : q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
        q.Close();
        q.SQL.SetText(QStringLiteral("SELECT FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT\nFROM MYNUMBER_LOG\n")
                      + (AHizukeOrder == 1 ? QStringLiteral("ORDER BY FHIZUKE DESC,FSERIAL,FOPCODE")
                                           : QStringLiteral("ORDER BY FHIZUKE,FSERIAL,FOPCODE")));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TMyNumberLogRec r;
            r.Hizuke = q.FieldByName(QStringLiteral("FHIZUKE")).AsDateTime();
            r.SerialNo = q.FieldByName(QStringLiteral("FSERIAL")).AsString();
            r.OpCode = q.FieldByName(QStringLiteral("FOPCODE")).AsString();
            r.OpName = q.FieldByName(QStringLiteral("FOPNAME")).AsString();
            r.HostName = q.FieldByName(QStringLiteral("FHOST")).AsString();
            // A stored state outside 0 to 10 is pulled to the nearer end, so the value can be used
            // as an index into StateWords; 12 would be read as 10.
            r.State = static_cast<TNvLogState>(std::clamp(q.FieldByName(QStringLiteral("FSTATE")).AsInteger(), 0, 10));
            r.ProcName = q.FieldByName(QStringLiteral("FPROCNAME")).AsString();
            r.Comment = q.FieldByName(QStringLiteral("FCOMMENT")).AsString();
            FItemList.push_back(r);
        }
        q.Close();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("管理ログリストの取得に失敗しました。"), e);
        return false;
    }
}

// Runs work with db() and tr() pointing at the named data set. The list, the code and the held
// number texts are not swapped, so what is read from one data set can be written to another by the
// next call. A missing file or a failed attach returns false without a dialog.
bool TMyNumberIO::onDataSet(const QString& AHostName, const QString& ADataPath, const std::function<bool()>& work)
{
    // Stand-alone, or a file of this computer named with no host: the file
    // is reached directly. Otherwise through the server on the host.
    const bool local = !fnThroughServer(AppType, AHostName);
    // A remote name carries the server address as well as the path; this full form is also what
    // the comparison with the open connection uses.
    const QString name = local ? ADataPath : platform::FbServerAddress::parse(AHostName, FbPort).attachName(ADataPath);
    TIBDatabase* linked = FDatabase ? FDatabase : AccDbLink().IBDatabaseDAT;
    // If the current connection already has this data set open, the work runs there and no second
    // attachment is made.
    if (linked && linked->Connected() && linked->DatabaseName == name)
        return work();
    if (ADataPath.isEmpty())
        return false;
    // A local file is tested directly, a remote one only when the AccFileExists hook is set.
    // Without the hook, the attach below decides.
    if (local ? !QFileInfo(ADataPath).isFile()
              : (DataInfoHooks.AccFileExists && !DataInfoHooks.AccFileExists(ADataPath, AppType)))
        return false;
    TIBDatabase own;
    own.DatabaseName = name;
    own.Params << QStringLiteral("user_name=") + (SystemDef.IBUSER.isEmpty() ? QStringLiteral("SYSDBA") : SystemDef.IBUSER)
               << QStringLiteral("password=") + SystemDef.PASWORD << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction ownTr;
    ownTr.SetDefaultDatabase(&own);
    // With nowait a lock held by another client makes the statement fail at once instead of
    // blocking the program.
    ownTr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    try {
        own.Open();
    } catch (const EIBError& e) {
        qWarning().noquote() << "personal-number log: cannot attach" << name << ":" << e.Message();
        return false;
    }
    // The object's connection is set aside for the call and put back after it.
    struct Swap {
        // Declared after own and ownTr, so it is destroyed before them: the old pointers are back
        // before the temporary objects go, also when work throws.
        TMyNumberIO& io;
        TIBDatabase* db;
        TIBTransaction* tr;
        ~Swap()
        {
            io.FDatabase = db;
            io.FTransaction = tr;
        }
    } swap{*this, FDatabase, FTransaction};
    FDatabase = &own;
    FTransaction = &ownTr;
    // The methods passed in commit their own changes, so a transaction still active after this
    // point is leftover and is rolled back. Trouble while closing is only logged and does not
    // alter the result of the work.
    const bool result = work();
    try {
        if (ownTr.Active())
            ownTr.Rollback();
        own.Close();
    } catch (const EIBError& e) {
        qWarning().noquote() << "personal-number log: closing" << name << "failed:" << e.Message();
    }
    return result;
}

bool TMyNumberIO::AddLog(TMyNumberLogRec& ARec, const QString& AHostName, const QString& ADataPath)
{
    return onDataSet(AHostName, ADataPath, [&] { return AddLog(ARec); });
}

bool TMyNumberIO::ExecuteLog(const QString& AHostName, const QString& ADataPath)
{
    // Order 0 reads oldest first, so a following MergeLog inserts the entries in time order.
    return onDataSet(AHostName, ADataPath, [&] { return ExecuteLog(0); });
}

bool TMyNumberIO::MergeLog(const QString& AHostName, const QString& ADataPath)
{
    return onDataSet(AHostName, ADataPath, [&] { return MergeLog(); });
}

bool TMyNumberIO::GetMyNumberInfo(const QString& AHostName, const QString& ADataPath, const QString& ASenderName,
                                  const QString& AMyNumberInfoClear)
{
    return onDataSet(AHostName, ADataPath, [&] { return GetMyNumberInfo(ASenderName, AMyNumberInfoClear); });
}

bool TMyNumberIO::PasteMyNumber(const QString& AHostName, const QString& ADataPath)
{
    return onDataSet(AHostName, ADataPath, [&] { return PasteMyNumber(); });
}

bool TMyNumberIO::DeleteMyNumber(const QString& AHostName, const QString& ADataPath)
{
    return onDataSet(AHostName, ADataPath, [&] { return DeleteMyNumber(); });
}

// Adds the entries held from the last ExecuteLog to the current data set. It needs that call
// first; with no code held it returns true and changes nothing.
bool TMyNumberIO::MergeLog()
{
    if (FShougo_Hikaku.isEmpty())
        return true;
    platform::OwnTransaction own(tr());
    try {
        TIBQuery q(&db(), &tr());
        q.SQL.SetText(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1\nWHERE REC=1"));
        q.Open();
        const QString shougou = q.Eof() ? QString() : q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
        q.Close();
        // Entries are merged only into a data set with the same code as the one they came from. A
        // different code is not an error: nothing is inserted and the result is true.
        if (shougou == FShougo_Hikaku) {
            for (const TMyNumberLogRec& r : FItemList) {
                q.SQL.SetText(QStringLiteral("SELECT COUNT(FHIZUKE) AS RECCNT FROM MYNUMBER_LOG\n"
                                             "WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE)"));
                q.ParamByName(QStringLiteral("FHIZUKE")).SetAsDateTime(r.Hizuke);
                q.ParamByName(QStringLiteral("FSERIAL")).SetAsString(r.SerialNo);
                q.ParamByName(QStringLiteral("FOPCODE")).SetAsString(r.OpCode);
                q.Open();
                const int n = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
                q.Close();
                // Time, serial number and operator code identify an entry, so merging the same
                // list twice adds nothing the second time.
                if (n > 0)
                    continue;
                try {
                    insertLog(r);
                } catch (const EIBError& e) {
                    // A duplicate key means the entry is already there, so the loop goes on;
                    // another error ends the merge and undoes the entries inserted so far.
                    if (!duplicateKey(e))
                        throw;
                }
            }
        }
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("管理ログリストのマージに失敗しました。"), e);
        return false;
    }
}

bool TMyNumberIO::ClearLog()
{
    // The list in memory is emptied first and stays empty even if the delete fails; ExecuteLog has
    // to be called to see the rows again.
    FItemList.clear();
    platform::OwnTransaction own(tr());
    try {
        TIBQuery q(&db(), &tr());
        q.SQL.SetText(QStringLiteral("DELETE FROM MYNUMBER_LOG"));
        q.ExecSQL();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("ログのクリアに失敗しました。"), e);
        return false;
    }
}

// Deletes the entry whose time, serial number and operator code are in FLogRec, not one picked
// from FItemList. Finding no such row still counts as success.
bool TMyNumberIO::DeleteLog()
{
    platform::OwnTransaction own(tr());
    try {
        TIBQuery q(&db(), &tr());
        q.SQL.SetText(QStringLiteral("DELETE FROM MYNUMBER_LOG\nWHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE)"));
        q.ParamByName(QStringLiteral("FHIZUKE")).SetAsDateTime(FLogRec.Hizuke);
        q.ParamByName(QStringLiteral("FSERIAL")).SetAsString(FLogRec.SerialNo);
        q.ParamByName(QStringLiteral("FOPCODE")).SetAsString(FLogRec.OpCode);
        q.ExecSQL();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("管理ログリストの削除に失敗しました。"), e);
        return false;
    }
}

// An index out of range, including a negative one, gives an empty record.
TMyNumberLogRec TMyNumberIO::GetItem(int32_t AIndex) const
{
    return AIndex >= 0 && AIndex < ItemCount() ? FItemList[static_cast<std::size_t>(AIndex)] : TMyNumberLogRec{};
}

// The default applies only when the row does not exist; a row with an empty text returns that
// empty text. Runs in the caller's transaction.
QString TMyNumberIO::readReg(const QString& key, const QString& type, const QString& def)
{
    TIBQuery q(&db(), &tr());
    q.SQL.SetText(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(Group);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q.Open();
    const bool found = !q.Eof();
    const QString text = found ? q.FieldByName(QStringLiteral("ATEXT")).AsString() : def;
    q.Close();
    (void)type;
    return text;
}

// MATCHING makes this an update when the group and code exist and an insert otherwise, so callers
// need not know whether deleteReg ran before. Errors go to the caller, which rolls back.
void TMyNumberIO::writeReg(const QString& key, const QString& type, const QString& value)
{
    TIBQuery q(&db(), &tr());
    q.SQL.SetText(QStringLiteral("UPDATE OR INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)\nMATCHING (AGROUP,ACODE)"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(Group);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q.ParamByName(QStringLiteral("ATYPE")).SetAsString(type);
    q.ParamByName(QStringLiteral("ATEXT")).SetAsString(value);
    q.ExecSQL();
}

void TMyNumberIO::deleteReg(const QString& key)
{
    TIBQuery q(&db(), &tr());
    q.SQL.SetText(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(Group);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q.ExecSQL();
}

// Takes the flag, password and number into the object as stored, still encrypted. With
// MYNUMBER_CLEAR, in upper or lower case, it also removes them from the data set and logs the
// removal. PasteMyNumber can undo that as long as this object lives and has not read another data
// set.
bool TMyNumberIO::GetMyNumberInfo(const QString& ASenderName, const QString& AMyNumberInfoClear)
{
    // Emptied before reading, so a failure cannot leave the number of a previously read data set
    // here for PasteMyNumber to write into another one.
    FUseKbn = 0;
    FKeyText.clear();
    FValueText.clear();
    platform::OwnTransaction own(tr());
    try {
        bool ok = false;
        const int use = readReg(KeyUse, TypeInt, QStringLiteral("0")).trimmed().toInt(&ok);
        // A flag text that is not a whole number counts as 0, not in use.
        FUseKbn = ok ? use : 0;
        FKeyText = readReg(KeyPassword, TypeText, QString()).trimmed();
        FValueText = readReg(KeyValue, TypeText, QString()).trimmed();
        // Reading comes before this step because the rows are gone afterwards. Removal and log
        // entry share one transaction, so neither is stored without the other.
        if (AMyNumberInfoClear.toUpper() == QStringLiteral("MYNUMBER_CLEAR")) {
            writeReg(KeyUse, TypeInt, QStringLiteral("0"));
            deleteReg(KeyPassword);
            deleteReg(KeyValue);
            InitLogRecord(FLogRec, nvlsDelete, ASenderName.isEmpty() ? QStringLiteral("アプリケーション") : ASenderName);
            // Kept in FLogRec so that DeleteLog can find this entry again when PasteMyNumber takes
            // the removal back.
            FLogRec.Hizuke = TDateTime::now();
            insertLog(FLogRec);
        }
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("マイナンバー情報の取得に失敗しました。"), e);
        return false;
    }
}

// Counterpart of GetMyNumberInfo with clearing: writes the held values back, then removes the log
// entry of the removal. With nothing held it returns true without touching the database.
bool TMyNumberIO::PasteMyNumber()
{
    // A password or number held while the use flag is 0 is put back too:
    // whatever was taken out comes back.
    if (FUseKbn != 1 && FKeyText.isEmpty() && FValueText.isEmpty())
        return true;
    platform::OwnTransaction own(tr());
    try {
        writeReg(KeyUse, TypeInt, QString::number(FUseKbn));
        // Empty texts are not written, so a key that was absent before the removal does not come
        // back as an empty row.
        if (!FKeyText.isEmpty())
            writeReg(KeyPassword, TypeText, FKeyText);
        if (!FValueText.isEmpty())
            writeReg(KeyValue, TypeText, FValueText);
        own.Commit();
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("マイナンバー情報の取得に失敗しました。"), e);
        return false;
    }
    // Runs after the commit, so the entry goes only once the values are back. A null stamp means
    // no removal was logged. If DeleteLog fails the result is false although the values are
    // already restored.
    return FLogRec.Hizuke.isNull() || DeleteLog();
}

// Relies on the flag held from GetMyNumberInfo, not on the one in the database: unless that call
// read 1, it returns true and removes nothing. The held texts stay in the object, and no log entry
// is written.
bool TMyNumberIO::DeleteMyNumber()
{
    if (FUseKbn != 1)
        return true;
    platform::OwnTransaction own(tr());
    try {
        writeReg(KeyUse, TypeInt, QStringLiteral("0"));
        deleteReg(KeyPassword);
        deleteReg(KeyValue);
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        own.Rollback();
        showFailure(QStringLiteral("マイナンバー情報の取得に失敗しました。"), e);
        return false;
    }
}

// Decrypts the text held since the last GetMyNumberInfo on each call; an empty result means that
// none was held or that decrypting gave nothing.
QString TMyNumberIO::MyNumberPassword() const
{
    return FKeyText.isEmpty() ? QString() : fnDecryptText(FKeyText, QString(), 8);
}

QString TMyNumberIO::MyNumber() const
{
    return FValueText.isEmpty() ? QString() : fnDecryptText(FValueText, QString(), 0);
}

// Returns an empty string when the password can be used, otherwise the message for the user. It
// tells a password that was never recorded from one that is recorded but decrypts to nothing; both
// messages share the same ending.
QString TMyNumberIO::MyNumberPasswordProblem() const
{
    QString why;
    if (FKeyText.trimmed().isEmpty())
        why = QStringLiteral("このデータにはマイナンバー管理パスワードが記録されていないため、");
    else if (MyNumberPassword().isEmpty())
        why = QStringLiteral("このデータのマイナンバー情報は、このシステムでは読み取ることができない形で記録されているため、");
    else
        return QString();
    return why + QStringLiteral("マイナンバー情報を含めて保存することはできません。\r"
                                "マイナンバー情報を含めずに保存する場合は、もう一度保存をおこない、"
                                "「保存データにマイナンバー情報を含めますか？」に[いいえ]で答えて下さい。");
}

// Returns true without asking when OPMyNumberAdm is not set. Otherwise the user has three tries,
// and cancelling the prompt ends the check with false at once.
bool fnMyNumberPasswordCheck(const QString& APassword)
{
    if (!SystemDef.OPMyNumberAdm)
        return true;
    if (APassword.isEmpty() || !MyNumberPasswordPrompt)
        return false;
    for (int i = 0; i < 3; ++i) {
        const QString caption = i == 0 ? QStringLiteral("マイナンバー管理パスワードを入力して下さい。")
                                       : QStringLiteral("正しいパスワードを入力して下さい。");
        // The second argument is true from the second try on, so the prompt can tell a repeat from
        // the first request.
        const std::optional<QString> typed = MyNumberPasswordPrompt(caption, i > 0);
        if (!typed)
            return false;
        // Only the typed text is trimmed, so an APassword with spaces at its ends could not be
        // matched.
        if (typed->trimmed() == APassword)
            return true;
    }
    return false;
}
