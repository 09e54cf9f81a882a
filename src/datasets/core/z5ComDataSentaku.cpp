/*
 * Keeps the catalogue of data sets in the system database: it lists, reads, writes, locks and
 * renumbers rows, mirrors them into the share server's tables, and drives the fetch and send-back
 * of shared copies through TDataInfomation. Rows travel as TDataListRec, filled by readRow and
 * bound by bindRow or bindShareRow, so the column lists and these functions have to change
 * together. Work runs on the linked system transaction under a platform::OwnTransaction guard. The
 * installation type, the data place and GassanDataKbn (10 for a child row) decide which table is
 * addressed. The cloud line at the end lives in the data set's own database instead.
 */
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/core/DataMarks.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"

#include "common/uAccMessage.h"
#include "datasets/core/DataPath.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcDataList, "nv.datasets.catalogue")

namespace {

// The common tail of the select lists. It ends without a comma because gatedColumns, which is put
// straight after it, brings its own leading comma.
const QString VersionLine = QStringLiteral(
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");

// A path that trims to nothing counts as no path. The writing methods return false for it before
// they start a transaction.
bool isBlank(const QString& path)
{
    return fnTrimSpace(path).isEmpty();
}

// Takes off trailing separators of either kind but leaves the last character, so "/" stays "/"
// while "S:\area\\" becomes "S:\area". Paths have to pass through here before they are compared or
// split, or a trailing separator would make equal folders differ.
QString withoutTrailingDelim(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))))
        path.chop(1);
    return path;
}

// Both separators are looked for, since a path may be in drive form or in this machine's form:
// "S:\area\sv0003\" gives "sv0003" and "/data/0007" gives "0007". A text without a separator comes
// back whole.
QString lastFolderName(const QString& path)
{
    const QString p = withoutTrailingDelim(path);
    const qsizetype i = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    return i < 0 ? p : p.mid(i + 1);
}

// Throws when either the database or its transaction is not linked, so one call vouches for both
// pointers. Called inside a guarded block, the error is reported like a failed statement; called
// outside one, it goes on to the caller.
TIBDatabase& defDatabase()
{
    TIBDatabase* db = AccDbLink().IBDatabaseDEF;
    if (!db || !AccDbLink().IBTransactionDEF)
        throw std::logic_error("the system database is not linked");
    return *db;
}

TIBTransaction& defTransaction()
{
    // Called for its check: it throws before a missing transaction could be dereferenced below.
    defDatabase();
    return *AccDbLink().IBTransactionDEF;
}

// Reads each column by name, so a statement has to deliver every one of them; where a table has no
// such column the select list supplies a constant under that name (0 AS ROWNO, 1 AS NETDRIVE, 0 AS
// CLOUD). The group comes from the login and not from the row, which holds because the statements
// read here filter on that group.
void readRow(TIBSQL& q, TDataListRec& d)
{
    d.Rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
    d.RowNo = q.FieldByName(QStringLiteral("ROWNO")).AsInteger();
    d.Group = SystemDef.GROUPID;
    d.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
    d.Shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
    d.DataPath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
    d.NetDrive = q.FieldByName(QStringLiteral("NETDRIVE")).AsInteger();
    d.DataKbn = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
    d.CodeKbn = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
    d.Nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
    d.Kishu = q.FieldByName(QStringLiteral("KISHU")).AsDateTime();
    d.Kimatu = q.FieldByName(QStringLiteral("KIMATU")).AsDateTime();
    d.DataLock = q.FieldByName(QStringLiteral("DATALOCK")).AsInteger();
    d.KyoyuLock = q.FieldByName(QStringLiteral("KYOYULOCK")).AsInteger();
    d.Tanto = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
    d.VerMajor = q.FieldByName(QStringLiteral("VER_MAJOR")).AsInteger();
    d.VerMinor = q.FieldByName(QStringLiteral("VER_MINOR1")).AsInteger();
    d.VerRevision = q.FieldByName(QStringLiteral("VER_MINOR2")).AsInteger();
    d.VerText = q.FieldByName(QStringLiteral("VER_TEXT")).AsString();
    d.UpdateLock = q.FieldByName(QStringLiteral("UPDATE_LOCK")).AsInteger();
    d.GassanDataKbn = static_cast<uint8_t>(q.FieldByName(QStringLiteral("GASSAN")).AsInteger());
    d.DataCode = q.FieldByName(QStringLiteral("DATACODE")).AsString();
    // The value 1 alone means damaged; any other number reads as sound.
    d.Data_Status = q.FieldByName(QStringLiteral("DATA_STATUS")).AsInteger() == 1 ? nvdbHason : nvdbOK;
    d.Yobi1 = q.FieldByName(QStringLiteral("YOBI1")).AsString();
    d.Yobi2 = q.FieldByName(QStringLiteral("YOBI2")).AsString();
    d.Yobi3 = q.FieldByName(QStringLiteral("YOBI3")).AsString();
    // A positive number means in use, so the constant 0 selected for a database without the column
    // reads as not in use.
    d.CloudShare = q.FieldByName(QStringLiteral("CLOUD")).AsInteger() > 0 ? nvcsUse : nvcsUnUse;
    d.ReadOnly = q.FieldByName(QStringLiteral("READ_ONLY")).AsInteger();
    // The derived fields come last: the period text needs both dates, and the local path needs the
    // number, the share flag, the stored path and GassanDataKbn read above.
    d.Kikan = fnGetKikanText(d.Kishu, d.Kimatu);
    d.Display_DataListName = d.DataListName;
    d.LocalPath = fnDataListLocalPath(d);
}

// A null date has to reach the column as SQL NULL, since an emptied row is recognised by its
// missing dates.
void setDate(TIBXSQLVAR& p, TDateTime d)
{
    if (d.isNull())
        p.SetIsNull(true);
    else
        p.SetAsDateTime(d);
}

// Binds what setLines and the two insert statements of the catalogue name. The flags must be those
// the statement text was built with, because CLOUD and READ_ONLY are parameters only in a text
// that contains them. ROWNO and DATAPLACEREC are left to the caller, as just some of the
// statements have them. The group is the login's, whatever the record says.
void bindRow(TIBSQL& q, const TDataListRec& d, bool cloud, bool readOnly)
{
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(d.Rec);
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
    q.ParamByName(QStringLiteral("PASNAME")).SetAsString(d.DataPath);
    q.ParamByName(QStringLiteral("ENTTEXT")).SetAsString(d.DataListName);
    q.ParamByName(QStringLiteral("SHOUGOU")).SetAsString(d.Shougou);
    q.ParamByName(QStringLiteral("NETDRIVE")).SetAsInteger(d.NetDrive);
    q.ParamByName(QStringLiteral("DATATYPE")).SetAsInteger(d.DataKbn);
    q.ParamByName(QStringLiteral("CODETYPE")).SetAsInteger(d.CodeKbn);
    q.ParamByName(QStringLiteral("NENDO")).SetAsInteger(d.Nendo);
    setDate(q.ParamByName(QStringLiteral("KISHU")), d.Kishu);
    setDate(q.ParamByName(QStringLiteral("KIMATU")), d.Kimatu);
    q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(d.DataLock);
    q.ParamByName(QStringLiteral("KYOYULOCK")).SetAsInteger(d.KyoyuLock);
    q.ParamByName(QStringLiteral("TANTOU")).SetAsInteger(d.Tanto);
    q.ParamByName(QStringLiteral("VER_MAJOR")).SetAsInteger(d.VerMajor);
    q.ParamByName(QStringLiteral("VER_MINOR1")).SetAsInteger(d.VerMinor);
    q.ParamByName(QStringLiteral("VER_MINOR2")).SetAsInteger(d.VerRevision);
    q.ParamByName(QStringLiteral("VER_TEXT")).SetAsString(d.VerText);
    q.ParamByName(QStringLiteral("UPDATE_LOCK")).SetAsInteger(d.UpdateLock);
    q.ParamByName(QStringLiteral("GASSAN")).SetAsInteger(d.GassanDataKbn);
    q.ParamByName(QStringLiteral("DATACODE")).SetAsString(d.DataCode);
    q.ParamByName(QStringLiteral("DATA_STATUS")).SetAsInteger(d.Data_Status);
    q.ParamByName(QStringLiteral("YOBI1")).SetAsString(d.Yobi1);
    q.ParamByName(QStringLiteral("YOBI2")).SetAsString(d.Yobi2);
    q.ParamByName(QStringLiteral("YOBI3")).SetAsString(d.Yobi3);
    if (cloud)
        q.ParamByName(QStringLiteral("CLOUD")).SetAsInteger(d.CloudShare);
    if (readOnly)
        q.ParamByName(QStringLiteral("READ_ONLY")).SetAsInteger(d.ReadOnly);
}

// The SET part shared by the updates of DATALIST, DATALIST_EX and CHILD_DATALIST. REC and GROUPID
// are missing on purpose: they are the key in the WHERE part the caller adds. The optional columns
// go last, each with its own comma, so either may be absent.
QString setLines(bool cloud, bool readOnly)
{
    QString s = QStringLiteral(
        "SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,\n"
        "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,\n"
        "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,\n"
        "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,\n"
        "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3");
    if (cloud)
        s += QStringLiteral(",CLOUD=:CLOUD");
    if (readOnly)
        s += QStringLiteral(",READ_ONLY=:READ_ONLY");
    return s;
}

// Returns false when it has reported, so a caller can hand the result on as its own. It works by
// throwing the current exception again, which means a call with no exception in flight would end
// the program. Something thrown that is neither EIBError nor a std::exception leaves this function
// even when trapping.
bool report(bool trap, const char* tag, const QString& message)
{
    // Called inside a catch block: reports the exception being handled when
    // trapping, else passes it on.
    if (!trap)
        throw;
    try {
        // Throwing again inside a try block recovers the exception's type here, so each caller
        // gets by with a single catch-all.
        throw;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QString::fromLatin1(tag), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e, mtError);
    }
    return false;
}

} // namespace

// The index is the ordinal of TNvDataStatus, so the table must keep the order of that enumeration:
// 2 is nvdsExec, 10 is nvdsHason. A state added there needs a name here and a higher bound in the
// test below, otherwise it shows as unknown.
QString DataStatusName(int32_t AIndex)
{
    static const char16_t* const names[] = {u"－", u"－", u"使用中", u"データロック中", u"保存中", u"復元中",
                                            u"コピー中", u"貼り付け中", u"削除中", u"新規作成中", u"破損"};
    if (AIndex < 0 || AIndex > 10)
        return QStringLiteral("状態不明");
    return QString::fromUtf16(names[AIndex]);
}

// Where the files of a row lie on this machine. A row that is not on the share is worked on where
// it is stored. A share row has its working copy in a slot folder named by its number in four
// digits: with IBPATHDEF "/data" and number 7 that is "/data/0007", and for a child stored as
// "S:\area\sv0003\K01" it is "/data/0007/K01".
QString fnDataListLocalPath(const TDataListRec& AData)
{
    const QString path = withoutTrailingDelim(AData.DataPath);
    // A share row without a stored path has no working copy either, so the empty path goes back
    // and no slot folder is made up for it.
    if (AData.NetDrive != 1 || AData.DataPath.isEmpty())
        return path;
    QString local = withoutTrailingDelim(SystemDef.IBPATHDEF) + QLatin1Char('/')
                    + QStringLiteral("%1").arg(AData.Rec, 4, 10, QLatin1Char('0'));
    // Values 1 and 2 mark a consolidated parent, which owns the slot folder itself; a child (10)
    // lies one level below it under its own folder name.
    if (AData.GassanDataKbn > 2)
        local += QLatin1Char('/') + lastFolderName(path);
    return local;
}

TDataSentakuListCtl::TDataSentakuListCtl()
{
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(SystemDef.SystemDBVerMajor)
                                .arg(SystemDef.SystemDBVerMinor)
                                .arg(SystemDef.SystemDBVerRev);
    FUseCloud = fnIsVersionSameOrNewer(version, QStringLiteral("11.0.1"));
    FUseReadOnly = fnIsVersionSameOrNewer(version, QStringLiteral("12.0.0"));
    SetDataPlaceRec(0);
}

// A data place counts only on nvatCS and nvatSBC; elsewhere the value is dropped and DATALIST is
// used. With place 3 on nvatCS the table becomes DATALIST_EX, and the statements must then also
// name DATAPLACEREC. The installation type is looked at during this call, so it has to be set
// beforehand.
void TDataSentakuListCtl::SetDataPlaceRec(int32_t value)
{
    FDataPlaceRec = ((FAppType == nvatCS || FAppType == nvatSBC) && value != 0) ? value : 0;
    FDataListTableNM = FDataPlaceRec > 0 ? QStringLiteral("DATALIST_EX") : QStringLiteral("DATALIST");
}

// A column the database does not have is selected as the constant 0 under the same name. That way
// readRow finds both names whatever the version, and the statement does not fail on an unknown
// column.
QString TDataSentakuListCtl::gatedColumns() const
{
    return QString(cloudGate() ? QStringLiteral(",CLOUD") : QStringLiteral(",0 AS CLOUD"))
           + (readOnlyGate() ? QStringLiteral(",READ_ONLY") : QStringLiteral(",0 AS READ_ONLY"));
}

// Resets the whole record, number and share flag included, and works out the local path from that
// fresh state. A caller that sets NetDrive, Rec or GassanDataKbn afterwards has to work out the
// local path again.
void TDataSentakuListCtl::InitDataListRecord(TDataListRec& AData, const QString& ADataPath) const
{
    AData = TDataListRec{};
    AData.Group = SystemDef.GROUPID;
    AData.Nendo = 1;
    AData.DataPath = ADataPath;
    AData.LocalPath = fnDataListLocalPath(AData);
}

// Merges the description into a row that still belongs to the same data set: a blank text leaves
// the row's own value alone. The version is taken as a triple once the major is known, so a zero
// minor also gets across; 12.0.0 over 11.3.2 gives 12.0.0 and not 12.3.2.
void pcTakeDataSetDescription(const TDataInfomationRec& AInfoRec, TDataListRec& AData)
{
    if (!AInfoRec.Code.trimmed().isEmpty())
        AData.DataCode = AInfoRec.Code;
    if (!AInfoRec.Shougou.trimmed().isEmpty())
        AData.Shougou = AInfoRec.Shougou;
    if (AInfoRec.VerMajor != 0) {
        AData.VerMajor = AInfoRec.VerMajor;
        AData.VerMinor = AInfoRec.VerMinor;
        AData.VerRevision = AInfoRec.VerRevision;
    }
    if (!AInfoRec.VerText.trimmed().isEmpty())
        AData.VerText = AInfoRec.VerText;
}

// For a folder whose data set was replaced: empty values are taken too, since what the row said
// before described another data set. A list name left empty here is filled from the company name
// later in DataInfoRecToDataListRec.
void pcTakeReplacedDataSetDescription(const TDataInfomationRec& AInfoRec, TDataListRec& AData)
{
    AData.DataCode = AInfoRec.Code;
    AData.DataListName = AInfoRec.DataListName;
    AData.Shougou = AInfoRec.Shougou;
    AData.VerMajor = AInfoRec.VerMajor;
    AData.VerMinor = AInfoRec.VerMinor;
    AData.VerRevision = AInfoRec.VerRevision;
    AData.VerText = AInfoRec.VerText;
}

// Carries an information record into a row. DataPath, Rec, RowNo and NetDrive are not set here but
// are used, for the child mark, the fallback name and the local path, so the caller has to set
// them first. AReplaced chooses whether blank descriptions keep or clear the row's own; the
// remaining fields are taken over either way.
void TDataSentakuListCtl::DataInfoRecToDataListRec(const TDataInfomationRec& AInfoRec, TDataListRec& AData,
                                                   bool AReplaced) const
{
    AData.Group = SystemDef.GROUPID;
    if (AReplaced) {
        pcTakeReplacedDataSetDescription(AInfoRec, AData);
    } else {
        if (!AInfoRec.DataListName.isEmpty())
            AData.DataListName = AInfoRec.DataListName;
        pcTakeDataSetDescription(AInfoRec, AData);
    }
    AData.Nendo = AInfoRec.Nendo;
    AData.DataKbn = AInfoRec.DataKbn;
    AData.CodeKbn = AInfoRec.CodeKbn;
    AData.Tanto = AInfoRec.Tanto;
    AData.UpdateLock = AInfoRec.UpdateLock;
    AData.CloudShare = AInfoRec.CloudShare;
    AData.ReadOnly = AInfoRec.ReadOnly;
    AData.Kishu = fnStrToDateAcc(AInfoRec.Kishu);
    AData.Kimatu = fnStrToDateAcc(AInfoRec.Kimatu);
    AData.Kikan = fnGetKikanText(AData.Kishu, AData.Kimatu);
    // Cleared first, so that a data set which is no longer locked loses the lock the row still
    // carried.
    AData.DataLock = 0;
    // The operator number is the operator code reduced by the group; a group
    // below 1 counts as 1 so that the reduction never divides by zero.
    if (AInfoRec.Status == nvdsLock && AInfoRec.OpCode != 0) {
        // A road's lock is kept as written, sign and road included. Otherwise the operator number
        // is worked out: in group 2 the code 20015 modulo 20000 gives 15.
        AData.DataLock = AInfoRec.RoadLock != 0 ? AInfoRec.RoadLock : AInfoRec.OpCode % (std::max(SystemDef.GROUPID, 1) * 10000);
    }
    // A row number marks a child of a consolidated area, and 10 is the value that sends later
    // calls to the child tables. The information record's own GassanDataKbn is not taken over
    // here, so a caller that wants a parent's 1 or 2 sets it itself.
    if (AData.RowNo > 0)
        AData.GassanDataKbn = 10;
    // The share mark is set only when the logged-in operator holds it. It is not cleared in the
    // other case, so a caller that needs it off does that afterwards, as the fetch does.
    if (AInfoRec.KyoyuStatus == nvksExec && AInfoRec.KyoyuOpCode == SystemDef.OPCODE)
        AData.KyoyuLock = 1;
    // A name taken from the company name (up to 100 characters) is cut to
    // what the list's name column holds, or the row could not be written.
    if (AData.NetDrive == 0) {
        if (AData.DataListName.isEmpty())
            AData.DataListName = fnFitDataListName(AData.Shougou);
    } else if (AData.DataListName.isEmpty() || AData.DataListName == QStringLiteral("空き領域")
               || AData.DataListName == QStringLiteral("新しい領域")) {
        // On a share row the two placeholder names for a free and a new area count as no name, so
        // an area that now holds a data set gets that company's name.
        AData.DataListName = fnFitDataListName(AData.Shougou);
    }
    AData.Display_DataListName = AData.DataListName;
    // Worked out again at the end because GassanDataKbn may just have become 10, which moves the
    // local path one folder down.
    AData.LocalPath = fnDataListLocalPath(AData);
}

// Finds the stored path behind a folder of this machine. On a stand-alone installation a working
// copy such as "/data/0007" need not be registered under that path, because row 7 stores the share
// folder; the folder name then serves as the row number. DataPath is set to the given path first
// and stays so when nothing better is found. False means a blank path or a reported database
// error.
bool TDataSentakuListCtl::GetLocalPathToData(const QString& ALocalPath, TDataListRec& AData)
{
    if (DataListMode == nvdlKyoyuList)
        return true;
    AData.DataPath = ALocalPath;
    if (isBlank(ALocalPath))
        return false;
    if (FAppType != nvatSA)
        return true;
    TIBTransaction& tr = defTransaction();
    // The one reading that rolls back on failure.
    platform::OwnTransaction own(tr);
    try {
        const bool child = AData.GassanDataKbn == 10;
        TIBQuery q(&defDatabase(), &tr);
        // Both sides are compared in upper case, so a path that differs only in case finds its
        // row.
        q.SQL.Add(child ? QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST")
                        : QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST"));
        q.SQL.Add(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(ALocalPath.toUpper());
        q.Open();
        const int registered = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // A registered path is already the stored one, and a network path cannot be a slot folder
        // of this machine. What remains may be the working copy of a share row.
        if (registered == 0 && !fnIsNetworkPath(ALocalPath)) {
            const QString last = lastFolderName(ALocalPath);
            if (!child) {
                bool ok = false;
                const int slot = last.toInt(&ok);
                q.SQL.SetText(QStringLiteral("SELECT PASNAME FROM DATALIST\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
                // A folder name that is not a number asks for row 0, the value the catalogue uses
                // for no row.
                q.ParamByName(QStringLiteral("REC")).SetAsInteger(ok ? slot : 0);
                q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
                q.Open();
                for (; !q.Eof(); q.Next()) {
                    AData.DataPath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                    AData.LocalPath = fnDataListLocalPath(AData);
                }
            } else {
                // The slot is one level up for a child: from "/data/0007/K01" the last name "K01"
                // is cut off, leaving "/data/0007/", whose last folder "0007" gives slot 7.
                const QString parentPath = withoutTrailingDelim(ALocalPath);
                const QString parent = lastFolderName(parentPath.left(parentPath.size() - last.size()));
                bool ok = false;
                const int slot = parent.toInt(&ok);
                q.SQL.SetText(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
                q.ParamByName(QStringLiteral("REC")).SetAsInteger(ok ? slot : 0);
                q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
                q.Open();
                for (; !q.Eof(); q.Next()) {
                    const QString stored = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                    // The children of one parent share its REC, so the number alone finds all of
                    // them. The folder name, which the working copy and the share folder have in
                    // common, picks the right one.
                    if (lastFolderName(stored) == last) {
                        AData.DataPath = stored;
                        AData.LocalPath = fnDataListLocalPath(AData);
                    }
                }
            }
            q.Close();
        }
        own.Commit();
        return true;
    } catch (const EIBError& e) {
        // The transaction is ended before the error is reported, so it is not held open while the
        // operator reads the message.
        own.Finish();
        pcErrFbAccess(e, QStringLiteral("TDataSentakuListCtl.GetLocalPathToData"), QString(), true);
        return false;
    }
}

// Fills the record from its row, found by path or by number. When no row matches, the fields stay
// as the caller left them, apart from DataPath, which the path lookup may have replaced; a blank
// path resets the whole record. With AErrorTrap false a database error in the reading itself is
// thrown on to the caller.
void TDataSentakuListCtl::GetDataListRecord(TNvReadKey AReadKey, TDataListRec& AData, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList)
        return;
    QString asked;
    if (AReadKey == nvrkPath) {
        // Kept aside because the lookup below may replace DataPath with the share folder, while
        // the loop at the end still needs the path that was asked for.
        asked = AData.DataPath;
        if (!GetLocalPathToData(asked, AData)) {
            InitDataListRecord(AData, QString());
            return;
        }
    }
    try {
        TIBTransaction& tr = defTransaction();
        platform::OwnTransaction guard(tr, platform::TransactionEnd::Commit);
        // Taken before the reading, since readRow overwrites GassanDataKbn. The caller has to set
        // it to 10 for a child row, otherwise the parent table is searched.
        const bool child = AData.GassanDataKbn == 10;
        TIBQuery q(&defDatabase(), &tr);
        if (!child) {
            q.SQL.Add(QStringLiteral("SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"));
            q.SQL.Add(VersionLine + gatedColumns());
            q.SQL.Add(QStringLiteral("FROM ") + FDataListTableNM);
            q.SQL.Add(AReadKey == nvrkRec ? QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)")
                                          : QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
            // The place number exists for the parent list alone; the child table is queried
            // without it.
            if (FDataPlaceRec > 0)
                q.SQL.Add(QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)"));
        } else {
            q.SQL.Add(QStringLiteral("SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"));
            q.SQL.Add(VersionLine + gatedColumns());
            q.SQL.Add(QStringLiteral("FROM CHILD_DATALIST"));
            q.SQL.Add(AReadKey == nvrkRec ? QStringLiteral("WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)")
                                          : QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        }
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        if (AReadKey == nvrkRec) {
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(AData.Rec);
            if (child)
                q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
        } else {
            q.ParamByName(QStringLiteral("PASNAME")).SetAsString(AData.DataPath.toUpper());
        }
        if (!child && FDataPlaceRec > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            readRow(q, AData);
            // More than one row can store the same folder, and each reading overwrites the record.
            // The loop stops at the row whose working copy is the folder asked for; when none
            // fits, the row read last remains.
            if (AData.LocalPath == withoutTrailingDelim(asked))
                break;
        }
    } catch (...) {
        report(AErrorTrap, "TDataSentakuListCtl.GetDataListRecord", QStringLiteral("データリストの取得に失敗しました。"));
    }
}

// Writes an existing row; it never inserts a parent row. Within one guard it checks the row's
// owner, writes the row, drops the children of an emptied row and carries a share row over to the
// share table. True is also returned when the number now belongs to another folder and nothing was
// written. A record without a number or a path gives false.
bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList)
        return true;
    if (AData.Rec == 0 || isBlank(AData.DataPath))
        return false;
    if (AData.GassanDataKbn == 10)
        return UpdateDataListChildRecord(AData, AKyoyuDataNameUpdate, AErrorTrap);
    const TDataListRec row = AData;
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        // A stand-alone list has fixed slots and no other client, so the ownership check is
        // skipped there.
        if (FAppType != nvatSA) {
            // Another client may have given the number to another folder.
            q.SQL.Add(QStringLiteral("SELECT PASNAME FROM ") + FDataListTableNM);
            q.SQL.Add(QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
            if (FDataPlaceRec > 0)
                q.SQL.Add(QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(row.Rec);
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            if (FDataPlaceRec > 0)
                q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
            q.Open();
            // A row that has gone counts as changed too. The case of the path is ignored, as in
            // the lookups by path.
            const bool same = !q.Eof()
                              && q.FieldByName(QStringLiteral("PASNAME")).AsString().compare(row.DataPath, Qt::CaseInsensitive) == 0;
            q.Close();
            if (!same) {
                guard.CommitIncludingCallersWork();
                return true;
            }
        }
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("UPDATE ") + FDataListTableNM);
        q.SQL.Add(setLines(cloudGate(), readOnlyGate()));
        q.SQL.Add(QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
        if (FDataPlaceRec > 0)
            q.SQL.Add(QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)"));
        bindRow(q, row, cloudGate(), readOnlyGate());
        if (FDataPlaceRec > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
        q.ExecSQL();
        // No company name and no dates means the slot was emptied, so child rows still hanging on
        // its number would belong to nothing.
        if (row.Shougou.isEmpty() && row.Kishu.isNull() && row.Kimatu.isNull()) {
            q.SQL.SetText(QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(row.Rec);
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ExecSQL();
        }
        if (row.NetDrive == 1) {
            // A copy is passed because the share table has its own numbering and the call replaces
            // Rec with the number found there. Its errors are not trapped, so a failure arrives in
            // the catch below and keeps the guard from committing the catalogue row alone.
            TDataListRec share = row;
            UpdateServerDataListRecord(share, AKyoyuDataNameUpdate, false);
        }
        guard.CommitIncludingCallersWork();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.UpdateDataListRecord", QStringLiteral("データリストの更新に失敗しました。"));
    }
}

// Takes or releases the lock in a single UPDATE, so no other client can slip in between the test
// and the write. Taking succeeds when the row is free or already holds AOperator; releasing
// succeeds only when it holds exactly AOperator. The value is compared as stored, so a restore
// lock of operator 23, stored as -10023, comes off only when -10023 is passed.
TDataSentakuListCtl::TDataLockWrite TDataSentakuListCtl::UpdateDataLock(const TDataListRec& AData, int32_t ADataLock,
                                                                         int32_t AOperator, bool AErrorTrap)
{
    if (isBlank(AData.DataPath))
        return dlwNoRow;
    const bool child = AData.GassanDataKbn == 10;
    const QString table = child ? QStringLiteral("CHILD_DATALIST") : FDataListTableNM;
    // Child rows are not split by data place, so the condition and its parameter apply to the
    // parent list alone.
    const bool place = !child && FDataPlaceRec > 0;
    // The update and the count that may follow use the same condition, so the count answers for
    // exactly the rows the update looked at, the lock test aside.
    const QString where = QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)")
                          + (place ? QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)") : QString());
    const auto bindWhere = [&](TIBQuery& q) {
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(AData.DataPath.toUpper());
        if (place)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
    };
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.SetText(QStringLiteral("UPDATE ") + table + QStringLiteral("\nSET DATALOCK=:DATALOCK\n") + where
                      + (ADataLock != 0 ? QStringLiteral(" AND (DATALOCK IN (0,:OPERATOR))")
                                        : QStringLiteral(" AND (DATALOCK=:OPERATOR)")));
        bindWhere(q);
        q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(ADataLock);
        q.ParamByName(QStringLiteral("OPERATOR")).SetAsInteger(AOperator);
        q.ExecSQL();
        TDataLockWrite result = dlwWritten;
        // Nothing was changed: either the folder has no row or its lock is held by someone else.
        // The count tells these apart, so the caller can treat a missing row differently from a
        // busy data set.
        if (q.RowsAffected() == 0) {
            q.SQL.SetText(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM ") + table + QLatin1Char('\n') + where);
            bindWhere(q);
            q.Open();
            const bool registered = !q.Eof() && q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
            q.Close();
            result = registered ? dlwOtherLock : dlwNoRow;
        }
        guard.Commit();
        return result;
    } catch (...) {
        report(AErrorTrap, "TDataSentakuListCtl.UpdateDataLock", QStringLiteral("データリストの更新に失敗しました。"));
        // Reached only when the error was trapped; otherwise report has thrown it on and no result
        // is returned.
        return dlwFailed;
    }
}

// Updates the child row or inserts it when REC, ROWNO and the group find none, so the caller does
// not need to know whether the child is registered. Child rows are kept on stand-alone
// installations only; elsewhere, and in share-list mode, the call reports success without touching
// anything.
bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& AData, int32_t, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList || FAppType != nvatSA)
        return true;
    if (isBlank(AData.DataPath))
        return false;
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST"));
        q.SQL.Add(QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(AData.Rec);
        q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.Open();
        const bool found = !q.Eof() && q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
        q.Close();
        q.SQL.Clear();
        if (found) {
            q.SQL.Add(QStringLiteral("UPDATE CHILD_DATALIST"));
            q.SQL.Add(setLines(cloudGate(), readOnlyGate()));
            q.SQL.Add(QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"));
        } else {
            q.SQL.Add(QStringLiteral("INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,"));
            q.SQL.Add(QStringLiteral("KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3")
                      + QString(cloudGate() ? QStringLiteral(",CLOUD") : QString())
                      + QString(readOnlyGate() ? QStringLiteral(",READ_ONLY") : QString()) + QStringLiteral(")"));
            q.SQL.Add(QStringLiteral("VALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,"));
            q.SQL.Add(QStringLiteral(":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:KYOYULOCK,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3")
                      + QString(cloudGate() ? QStringLiteral(",:CLOUD") : QString())
                      + QString(readOnlyGate() ? QStringLiteral(",:READ_ONLY") : QString()) + QStringLiteral(")"));
        }
        bindRow(q, AData, cloudGate(), readOnlyGate());
        // bindRow leaves this one out because parent rows have no row number; both statements
        // above name it.
        q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
        q.ExecSQL();
        if (AData.NetDrive == 1) {
            TDataListRec share = AData;
            // The child's name and company name are carried to the share in any case, hence the
            // fixed 1. The copy protects the caller's number, which the call replaces with the
            // share table's.
            UpdateServerDataListChildRecord(share, 1, false);
        }
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.UpdateDataListChildRecord",
                      QStringLiteral("(子)データリストの更新に失敗しました。"));
    }
}

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

namespace {

// Parent rows have no row number of their own, so 0 stands in for it and tells them apart from
// children, which count from 1. This list and the ones below end in a comma because VersionLine
// follows.
const QString ListColumns = QStringLiteral(
    "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,");
const QString ChildColumns = QStringLiteral(
    "SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,");
// The share tables hold neither the share flag nor the share mark, so constants supply them: such
// a row is on the share by nature (1), and the mark is a matter of the local list (0).
const QString ShareColumns = QStringLiteral(
    "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,1 AS NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,0 AS KYOYULOCK,TANTOU,");
const QString ShareChildColumns = QStringLiteral(
    "SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,1 AS NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,0 AS KYOYULOCK,TANTOU,");

// Engine error codes that numberTaken looks for, next to the ones platform::fbcode already names.
constexpr int NoDup = 335544349;
constexpr int Deadlock = 335544336;
constexpr int UpdateConflict = 335544451;

// A number another client took meanwhile: the insert is undone by the
// database and may be tried again with the next number.
bool numberTaken(const EIBError& e)
{
    // Lock conflicts and deadlocks count as well as key violations: while another client's insert
    // of the same number is not yet committed, the collision can show up as a conflict.
    return e.HasGDSCode(platform::fbcode::UniqueKeyViolation) || e.HasGDSCode(NoDup)
           || e.HasGDSCode(platform::fbcode::LockConflict) || e.HasGDSCode(Deadlock) || e.HasGDSCode(UpdateConflict);
}

// The wait grows by 10 ms with each attempt, so 19 waits add up to 1.9 seconds before the
// twentieth failure is passed on.
constexpr int NumberAttempts = 20;

// Builds the whole ORDER BY clause. REC as the last key puts rows with equal values in a fixed
// order. For name and data code the newest year comes first in both directions, so one company's
// years read from new to old. A custom text is put in as it stands and therefore has to be a
// complete clause.
QString orderLine(TNvSortField field, TNvSortType type, const QString& custom)
{
    const bool desc = type == nvstDesc;
    switch (field) {
    case nvsfCustom:
        return custom;
    case nvsfRec:
        return desc ? QStringLiteral("ORDER BY REC DESC") : QStringLiteral("ORDER BY REC");
    case nvsfName:
        return desc ? QStringLiteral("ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC") : QStringLiteral("ORDER BY ENTTEXT,NENDO DESC,REC");
    case nvsfNendo:
        return desc ? QStringLiteral("ORDER BY NENDO DESC,REC DESC") : QStringLiteral("ORDER BY NENDO,REC");
    case nvsfKikan:
        return desc ? QStringLiteral("ORDER BY KISHU DESC,REC DESC") : QStringLiteral("ORDER BY KISHU,REC");
    case nvsfPath:
        return desc ? QStringLiteral("ORDER BY UPPER(PASNAME) DESC,REC DESC") : QStringLiteral("ORDER BY UPPER(PASNAME),REC");
    case nvsfDataVer:
        return desc ? QStringLiteral("ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC")
                    : QStringLiteral("ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC");
    case nvsfDataCode:
        return desc ? QStringLiteral("ORDER BY DATACODE DESC,NENDO DESC,REC DESC") : QStringLiteral("ORDER BY DATACODE,NENDO DESC,REC");
    }
    return QString();
}

// As orderLine, but for the share tables, where the folder path mostly breaks ties. Sorting by
// number or by a custom text is not offered there and falls back to the path.
QString shareOrderLine(TNvSortField field, TNvSortType type)
{
    const bool desc = type == nvstDesc;
    switch (field) {
    case nvsfName:
        return desc ? QStringLiteral("ORDER BY ENTTEXT DESC,PASNAME DESC") : QStringLiteral("ORDER BY ENTTEXT,PASNAME");
    case nvsfNendo:
        return desc ? QStringLiteral("ORDER BY NENDO DESC,PASNAME DESC") : QStringLiteral("ORDER BY NENDO,PASNAME");
    case nvsfKikan:
        return desc ? QStringLiteral("ORDER BY KISHU DESC,PASNAME DESC") : QStringLiteral("ORDER BY KISHU,PASNAME");
    case nvsfPath:
        return desc ? QStringLiteral("ORDER BY PASNAME DESC") : QStringLiteral("ORDER BY PASNAME");
    case nvsfDataVer:
        return desc ? QStringLiteral("ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC")
                    : QStringLiteral("ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC");
    case nvsfDataCode:
        return desc ? QStringLiteral("ORDER BY DATACODE DESC,REC DESC") : QStringLiteral("ORDER BY DATACODE,REC");
    case nvsfCustom:
    case nvsfRec:
        break;
    }
    return QStringLiteral("ORDER BY PASNAME");
}

// True for the sort fields from nvsfName to nvsfDataCode, which relies on their order in the
// enumeration. With such a key the empty slots would all gather at one end, so the callers read
// named rows and empty slots separately.
bool keyedSort(TNvSortField f)
{
    return f >= nvsfName && f <= nvsfDataCode;
}

// Folders with these names on the share hold backups and must not appear as data areas. Case is
// ignored because the share may return the names in either.
bool isBackupFolder(const QString& name)
{
    return name.compare(QStringLiteral("FENMORZAIMU_BACKUP"), Qt::CaseInsensitive) == 0
           || name.compare(QStringLiteral("MARQUELZAIMU_BACKUP"), Qt::CaseInsensitive) == 0;
}

// The first character of the stored path, "S" for "S:\area\sv0003". The share tables keep their
// rows apart by it, so it has to be derived the same way for reading and writing.
QString driveLetter(const QString& path)
{
    return fnLeftStr(path, 1, false);
}

// Binds what a statement names: the group always, and the listed values.
void bindAll(TIBSQL& q, const std::vector<std::pair<QString, int32_t>>& ints,
             const std::vector<std::pair<QString, QString>>& texts)
{
    for (const auto& [name, value] : ints)
        q.ParamByName(name).SetAsInteger(value);
    for (const auto& [name, value] : texts)
        q.ParamByName(name).SetAsString(value);
}

// For statements with a single value: no row gives 0, which the callers take as not found. The
// query is closed again, so it can be given its next statement straight away.
int32_t scalarInt(TIBQuery& q, const QString& field)
{
    q.Open();
    const int32_t v = q.Eof() ? 0 : q.FieldByName(field).AsInteger();
    q.Close();
    return v;
}

} // namespace

// The number of fixed slots, 120 unless set otherwise. Numbers above it belong to rows that were
// added, and only those are deleted or renumbered.
int32_t DataListMaxCnt()
{
    return DataListCnt > 0 ? DataListCnt : 120;
}

void TDataSentakuListCtl::Clear()
{
    FItemList.clear();
    FItemChildList.clear();
}

// Returns a copy; an index outside the list gives an empty record, so a caller may ask with the -1
// of a list without a selection.
TDataSentakuRec TDataSentakuListCtl::Item(int32_t AIndex) const
{
    return AIndex >= 0 && AIndex < ItemCount() ? FItemList[static_cast<std::size_t>(AIndex)] : TDataSentakuRec{};
}

TDataListRec TDataSentakuListCtl::ItemChild(int32_t AIndex) const
{
    return AIndex >= 0 && AIndex < ItemChildCount() ? FItemChildList[static_cast<std::size_t>(AIndex)] : TDataListRec{};
}

// Counts in the flat child list and not through the parent, so it also works for a number whose
// parent row was filtered out of the list.
int32_t TDataSentakuListCtl::GetGassanChildCount(int32_t ARec) const
{
    return static_cast<int32_t>(std::count_if(FItemChildList.begin(), FItemChildList.end(),
                                               [ARec](const TDataListRec& r) { return r.Rec == ARec; }));
}

// Empty without a data place. A caller that adds this line has to bind DATAPLACEREC under the same
// condition, FDataPlaceRec > 0.
QString TDataSentakuListCtl::dataPlaceLine() const
{
    return FDataPlaceRec > 0 ? QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)") : QString();
}

// Appends to the list without clearing it, which is how two calls place the empty slots behind the
// named rows. The caller has to have the transaction running.
void TDataSentakuListCtl::readListRows(const QString& sql, const std::vector<std::pair<QString, int32_t>>& ints,
                                       const std::vector<std::pair<QString, QString>>& texts, bool share)
{
    // Rows are taken as they are fetched, without buffering the result first.
    TIBSQL q(&defDatabase(), &defTransaction());
    q.SQL.SetText(sql);
    bindAll(q, ints, texts);
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        TDataSentakuRec e;
        readRow(q, e.Data);
        // The path is brought into its stored form before the local path is derived and compared
        // with it; otherwise two spellings of one folder would count as different.
        e.Data.DataPath = fnDataPathStoredForm(e.Data.DataPath);
        e.Data.LocalPath = fnDataListLocalPath(e.Data);
        // A row flagged as shared whose stored path is its own working folder, for example row 7
        // stored as "/data/0007" under "/data", is not on the share, so the flag is taken off for
        // the list. Rows of the share tables keep theirs.
        if (!share && e.Data.DataPath == e.Data.LocalPath)
            e.Data.NetDrive = 0;
        FItemList.push_back(std::move(e));
    }
    q.Close();
}

// Hangs each child on the parent with the same REC and also puts it into the flat list, even when
// its parent is not listed. emplace keeps the first entry, so if a number occurs twice the
// children go to the first row and are not doubled. The parents must have been read before.
void TDataSentakuListCtl::attachChildren(const TDataListArray& children)
{
    std::map<int32_t, std::size_t> first;
    for (std::size_t i = 0; i < FItemList.size(); ++i)
        first.emplace(FItemList[i].Data.Rec, i);
    for (const TDataListRec& c : children) {
        FItemChildList.push_back(c);
        const auto it = first.find(c.Rec);
        if (it != first.end()) {
            TDataSentakuRec& parent = FItemList[it->second];
            parent.ChildData.push_back(c);
            parent.ChildDataCnt = static_cast<int32_t>(parent.ChildData.size());
        }
    }
}

// Reads the catalogue into the list: named rows, then empty slots where the sort calls for it,
// then all children. Afterwards it settles what stopped programs left behind, and reads once more
// if that changed a row. A failed read is reported and ends the call before this settling. In
// share-list mode the list just stays empty.
void TDataSentakuListCtl::Execute(int32_t AKyoyuNozoku, TNvSortField ASortField, TNvSortType ASortType,
                                  const QString& AOrderText)
{
    Clear();
    if (DataListMode == nvdlKyoyuList)
        return;
    // Leaving out rows fetched from the share makes sense on stand-alone installations only, as
    // only they keep working copies.
    if (FAppType != nvatSA)
        AKyoyuNozoku = 0;
    QStringList filters;
    // Filters and values grow together: both list statements use the same filter text and bind the
    // same lists, so a condition with a parameter must add its value here too.
    std::vector<std::pair<QString, int32_t>> ints{{QStringLiteral("GROUPID"), SystemDef.GROUPID}};
    std::vector<std::pair<QString, QString>> texts;
    if (AKyoyuNozoku == 1)
        filters << QStringLiteral("AND (KYOYULOCK<>1)");
    if (SelectNendo > 0) {
        filters << QStringLiteral("AND (NENDO=:NENDO)");
        ints.emplace_back(QStringLiteral("NENDO"), SelectNendo);
    }
    if (!SelectShogo.isEmpty()) {
        filters << QStringLiteral("AND (SHOUGOU=:SHOUGOU)");
        texts.emplace_back(QStringLiteral("SHOUGOU"), SelectShogo);
    }
    if (FDataPlaceRec > 0) {
        filters << QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)");
        ints.emplace_back(QStringLiteral("DATAPLACEREC"), FDataPlaceRec);
    }
    const QString filterText = filters.join(QLatin1Char('\n'));
    TIBTransaction& tr = defTransaction();
    // The transaction's start is inside the guard: a server that went away
    // since the last look is reported as every failed read is.
    std::optional<platform::OwnTransaction> own;
    try {
        own.emplace(tr, platform::TransactionEnd::Commit);
        const QString columns = ListColumns + QLatin1Char('\n') + VersionLine + gatedColumns() + QLatin1Char('\n');
        if (SelectType == nvstAll || SelectType == nvstData) {
            QString sql = columns + QStringLiteral("FROM ") + FDataListTableNM + QStringLiteral("\nWHERE (GROUPID=:GROUPID)\n");
            // When the empty slots are read separately below, or not wanted at all, they have to
            // be left out here, or they would appear twice.
            if (SelectType == nvstData || keyedSort(ASortField))
                sql += QStringLiteral("AND (ENTTEXT<>'')\n");
            sql += filterText + QLatin1Char('\n') + orderLine(ASortField, ASortType, AOrderText);
            readListRows(sql, ints, texts, false);
        }
        // The empty slots follow the named rows; when only empty slots are
        // asked for they are read whatever the sort key.
        if ((SelectType == nvstAll && keyedSort(ASortField)) || SelectType == nvstNonData) {
            const bool desc = ASortType == nvstDesc;
            // Empty slots have no name, year or version to sort by, so their number orders them;
            // only a sort by path carries over.
            const QString order = ASortField == nvsfPath
                                      ? (desc ? QStringLiteral("ORDER BY PASNAME DESC,REC DESC") : QStringLiteral("ORDER BY PASNAME,REC"))
                                      : (desc ? QStringLiteral("ORDER BY REC DESC") : QStringLiteral("ORDER BY REC"));
            const QString sql = columns + QStringLiteral("FROM ") + FDataListTableNM
                                + QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (ENTTEXT='')\n") + filterText + QLatin1Char('\n') + order;
            readListRows(sql, ints, texts, false);
        }
        // The children of the whole group are read in one go, without the filters of the parent
        // rows. The flat list can therefore hold children whose parent was left out.
        TDataListArray children;
        TIBSQL q(&defDatabase(), &tr);
        q.SQL.SetText(ChildColumns + QLatin1Char('\n') + VersionLine + gatedColumns()
                      + QStringLiteral("\nFROM CHILD_DATALIST\nWHERE (GROUPID=:GROUPID)\nORDER BY REC,PASNAME"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            TDataListRec c;
            readRow(q, c);
            c.DataPath = fnDataPathStoredForm(c.DataPath);
            c.LocalPath = fnDataListLocalPath(c);
            children.push_back(std::move(c));
        }
        q.Close();
        attachChildren(children);
        own->Commit();
    } catch (...) {
        // The guard is empty when the transaction could not even be started. Otherwise it is ended
        // before the error is reported.
        if (own)
            own->Finish();
        report(true, "TDataSentakuListCtl.Execute", QStringLiteral("データリストの取得に失敗しました。"));
        return;
    }
    // Marks left by a program that was stopped are put right as the list is
    // read (the first look after a start); a row a stopped paste or restore
    // changed is read again.
    static bool sweeping = false;
    // One flag serves every list of the program and is set around the repeated reading, so the
    // inner call leaves this work out and cannot start a third reading.
    if (FAppType != nvatSA && !sweeping) {
        // Through a server: the scratch files beside data sets whose rows a
        // stopped road (a restore, a paste ...) left locked. A lock of the
        // operator number alone is looked at too: earlier builds locked
        // their roads that way, as a take-out does.
        // A rebuild stopped once its rebuilt file was in place has its lock
        // taken off, and the list is read again.
        QStringList locked;
        bool unlocked = false;
        const auto look = [&locked, &unlocked](const TDataListRec& r) {
            if (r.DataLock == 0)
                return;
            // Only a rebuild's lock may be settled this way, hence the test in front of the call.
            // A rebuild that could not be settled joins the other locked folders.
            if (fnIsRebuildDataLock(r.DataLock) && fnSettleStoppedRebuild(r.LocalPath))
                unlocked = true;
            else
                locked << r.LocalPath;
        };
        for (const TDataSentakuRec& e : FItemList) {
            look(e.Data);
            for (const TDataListRec& c : e.ChildData)
                look(c);
        }
        fnSettleStoppedServerRoads(locked);
        if (unlocked) {
            sweeping = true;
            Execute(AKyoyuNozoku, ASortField, ASortType, AOrderText);
            sweeping = false;
            return;
        }
    }
    if (FAppType != nvatSA || sweeping)
        return;
    // Parents and children are looked at alike, since each folder holds a data set with marks of
    // its own.
    QStringList folders;
    for (const TDataSentakuRec& e : FItemList) {
        folders << e.Data.LocalPath;
        for (const TDataListRec& c : e.ChildData)
            folders << c.LocalPath;
    }
    // Set before the sweep, not just before the reading, so that a list read while the marks are
    // being put right does not start another sweep.
    sweeping = true;
    const bool changed = fnRecoverStaleDataMarks(folders);
    if (changed)
        Execute(AKyoyuNozoku, ASortField, ASortType, AOrderText);
    sweeping = false;
}

// Keeps the sorted order of the folders, because the row numbers of the children are counted from
// it.
QStringList TDataSentakuListCtl::GetKyoyuDirList(const QString& APath)
{
    QStringList out;
    for (const QString& name : fnSortedSubFolders(APath)) {
        if (!isBackupFolder(name))
            out << name;
    }
    return out;
}

// In nvrmDataBase mode the share tables are read. In any other mode the rows of this drive and
// group are deleted and the list is built from the folders found on the share; those entries exist
// in memory only and carry the free-area name until their information is filled in. The custom
// order text is not used.
void TDataSentakuListCtl::ServerExecute(TNvKyoyuReadMode AReadMode, const QString& AKyoyuPath, TNvSortField ASortField,
                                        TNvSortType ASortType, const QString&)
{
    Clear();
    if (DataListMode == nvdlDataList)
        return;
    const QString drive = driveLetter(AKyoyuPath);
    const std::vector<std::pair<QString, int32_t>> ints{{QStringLiteral("GROUPID"), SystemDef.GROUPID}};
    const std::vector<std::pair<QString, QString>> texts{{QStringLiteral("DRIVELETTER"), drive}};
    TIBTransaction& tr = defTransaction();
    platform::OwnTransaction own(tr, platform::TransactionEnd::Commit);
    try {
        const QString where = QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)");
        const QString columns = ShareColumns + QLatin1Char('\n') + VersionLine + gatedColumns() + QLatin1Char('\n');
        if (AReadMode == nvrmDataBase) {
            // A sort by path does not need the split, because every share row has a path, the free
            // areas included.
            const bool keyed = keyedSort(ASortField) && ASortField != nvsfPath;
            QString sql = columns + QStringLiteral("FROM SERVERDATALIST\n") + where + QLatin1Char('\n');
            // On the share a free or new area carries a placeholder name, so those names count as
            // empty just like a blank one. The second reading below asks for exactly the rows left
            // out here.
            if (keyed)
                sql += QStringLiteral("AND (ENTTEXT<>'' AND ENTTEXT<>'%1' AND ENTTEXT<>'%2')\n").arg(AkiRyouiki, AtarasiiRyouiki);
            sql += shareOrderLine(ASortField, ASortType);
            readListRows(sql, ints, texts, true);
            if (keyed) {
                readListRows(columns + QStringLiteral("FROM SERVERDATALIST\n")
                                 + QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID) AND (ENTTEXT='' OR ENTTEXT='%1' OR ENTTEXT='%2')\n")
                                       .arg(AkiRyouiki, AtarasiiRyouiki)
                                 + QStringLiteral("ORDER BY PASNAME"),
                             ints, texts, true);
            }
            TDataListArray children;
            TIBQuery q(&defDatabase(), &tr);
            q.SQL.SetText(ShareChildColumns + QLatin1Char('\n') + VersionLine + gatedColumns()
                          + QStringLiteral("\nFROM CHILD_SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)\nORDER BY REC,PASNAME"));
            bindAll(q, ints, texts);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                TDataListRec c;
                readRow(q, c);
                c.DataPath = fnDataPathStoredForm(c.DataPath);
                c.LocalPath = fnDataListLocalPath(c);
                children.push_back(std::move(c));
            }
            q.Close();
            attachChildren(children);
        } else {
            TIBQuery q(&defDatabase(), &tr);
            // Both tables are emptied for this drive and group before the folders are listed, so
            // no row of a folder that has vanished survives. A failure while listing keeps the
            // commit below from being reached.
            for (const char* table : {"SERVERDATALIST", "CHILD_SERVERDATALIST"}) {
                q.SQL.SetText(QStringLiteral("DELETE FROM %1\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)")
                                  .arg(QString::fromLatin1(table)));
                bindAll(q, ints, texts);
                q.ExecSQL();
            }
            // An entry for a folder of which only the path is known. It is a share row without a
            // slot on this machine, so its local path is emptied instead of being derived from a
            // number it does not have.
            auto blank = [this](const QString& path) {
                TDataListRec r;
                InitDataListRecord(r, QString());
                r.DataListName = AkiRyouiki;
                r.Display_DataListName = AkiRyouiki;
                r.Nendo = 0;
                r.Kikan = QStringLiteral("～");
                r.NetDrive = 1;
                r.DataPath = path;
                r.LocalPath.clear();
                return r;
            };
            for (const QString& name : GetKyoyuDirList(AKyoyuPath)) {
                TDataSentakuRec e;
                e.Data = blank(fnDataPathJoin(AKyoyuPath, name));
                const QStringList sub = GetKyoyuDirList(e.Data.DataPath);
                for (int j = 0; j < sub.size(); ++j) {
                    TDataListRec c = blank(fnDataPathJoin(e.Data.DataPath, sub[j]));
                    // Counted from 1 in sorted order, because 0 means not a child: the folders K01
                    // and K02 become rows 1 and 2.
                    c.RowNo = j + 1;
                    c.GassanDataKbn = 10;
                    e.ChildData.push_back(c);
                    FItemChildList.push_back(c);
                }
                e.ChildDataCnt = static_cast<int32_t>(e.ChildData.size());
                FItemList.push_back(std::move(e));
            }
        }
        own.Commit();
    } catch (...) {
        own.Finish();
        report(true, "TDataSentakuListCtl.ServerExecute", QStringLiteral("共有データリストの取得に失敗しました。"));
    }
}

// ---------------------------------------------------------------------------
// Record maintenance
// ---------------------------------------------------------------------------

bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec& AData, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList)
        return true;
    if (isBlank(AData.DataPath))
        return false;
    // A stand-alone list consists of fixed slots that are updated and never added, so there is
    // nothing to insert.
    if (FAppType == nvatSA)
        return true;
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        const bool place = FDataPlaceRec > 0;
        // Columns and values are built from the same two flags, so the optional entries stand at
        // the same place in both lists.
        const QString gatedCols = QString(cloudGate() ? QStringLiteral(",CLOUD") : QString())
                                  + (readOnlyGate() ? QStringLiteral(",READ_ONLY") : QString());
        const QString gatedVals = QString(cloudGate() ? QStringLiteral(",:CLOUD") : QString())
                                  + (readOnlyGate() ? QStringLiteral(",:READ_ONLY") : QString());
        QString sql = QStringLiteral("INSERT INTO ") + FDataListTableNM
                      + (place ? QStringLiteral("(DATAPLACEREC,REC,") : QStringLiteral("(REC,"))
                      + QStringLiteral("GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,\n"
                                       "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,UPDATE_LOCK")
                      + gatedCols + QStringLiteral(")\n")
                      + (place ? QStringLiteral("VALUES(:DATAPLACEREC,:REC,") : QStringLiteral("VALUES(:REC,"))
                      + QStringLiteral(":GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,:KISHU,:KIMATU,:DATALOCK,\n"
                                       ":KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3,:UPDATE_LOCK")
                      + gatedVals + QStringLiteral(")");
        int32_t candidate = 0;
        for (int attempt = 1;; ++attempt) {
            // The highest number cannot include one that another client has inserted but not
            // committed, so after a collision it may come back unchanged. Stepping on from the
            // last try avoids asking for the same number again: 131 taken, then 132.
            candidate = std::max(candidate + 1, GetRecMax(1));
            TDataListRec row = AData;
            row.Rec = candidate;
            try {
                q.SQL.SetText(sql);
                bindRow(q, row, cloudGate(), readOnlyGate());
                if (place)
                    q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
                q.ExecSQL();
                // The caller's record gets its number only once the row is in; after a failure it
                // still holds the old one.
                AData.Rec = candidate;
                break;
            } catch (const EIBError& e) {
                // Only a collision of numbers is worth another try; other errors, and the
                // twentieth collision, go to the outer handler.
                if (!numberTaken(e) || attempt >= NumberAttempts)
                    throw;
                fnWaitMs(10 * attempt);
            }
        }
        guard.CommitIncludingCallersWork();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.InsertDataListRecord", QStringLiteral("データリストの追加に失敗しました。"));
    }
}

// Removes an added row together with its children. Rows within the fixed slots are not deleted by
// this statement, as their number is at most DataListMaxCnt(), though their children are. On a
// stand-alone installation a child record is handed straight to the child deletion.
bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec& AData, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList)
        return true;
    if (isBlank(AData.DataPath))
        return false;
    if (FAppType == nvatSA && AData.GassanDataKbn == 10)
        return DeleteDataListChildRecord(AData, AErrorTrap);
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.Add(QStringLiteral("DELETE FROM ") + FDataListTableNM);
        q.SQL.Add(QStringLiteral("WHERE (PASNAME=:PASNAME) AND (REC>:REC) AND (GROUPID=:GROUPID)"));
        if (FDataPlaceRec > 0)
            q.SQL.Add(dataPlaceLine());
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(AData.DataPath);
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(DataListMaxCnt());
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        if (FDataPlaceRec > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
        q.ExecSQL();
        // A refusal comes back as false and not as an exception, so it is turned into one;
        // otherwise the parent's deletion would be committed without that of its children.
        if (!DeleteDataListChildRecord(AData, false))
            throw EAccError(QStringLiteral("TDataSentakuListCtl.DeleteDataListRecord"), QStringLiteral("child rows not deleted"));
        guard.CommitIncludingCallersWork();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.DeleteDataListRecord", QStringLiteral("データリストの削除に失敗しました。"));
    }
}

// Copies the description of one row to another while the target keeps its own number, path and
// share flag. AKyoyu becomes the target's share mark and also decides, with 1, whether the names
// on the share are rewritten. Both rows are looked up by path, and a target without a row gives
// false.
bool TDataSentakuListCtl::CopyDataListRecord(const QString& ACopyMotoPath, const QString& ACopySakiPath, int32_t AKyoyu)
{
    if (FAppType != nvatSA)
        AKyoyu = 0;
    TIBTransaction& tr = defTransaction();
    // Remembered so that the error handler rolls back only a transaction begun in here, never one
    // the caller already had open.
    const bool wasActive = tr.Active();
    try {
        TDataListRec moto, saki;
        InitDataListRecord(moto, ACopyMotoPath);
        InitDataListRecord(saki, ACopySakiPath);
        GetDataListRecord(nvrkPath, moto, true);
        GetDataListRecord(nvrkPath, saki, true);
        saki.Group = moto.Group;
        saki.DataCode = moto.DataCode;
        saki.DataListName = moto.DataListName;
        saki.Shougou = moto.Shougou;
        saki.Nendo = moto.Nendo;
        saki.Kikan = moto.Kikan;
        saki.Kishu = moto.Kishu;
        saki.Kimatu = moto.Kimatu;
        saki.DataKbn = moto.DataKbn;
        saki.CodeKbn = moto.CodeKbn;
        saki.DataLock = moto.DataLock;
        saki.Tanto = moto.Tanto;
        saki.VerMajor = moto.VerMajor;
        saki.VerMinor = moto.VerMinor;
        saki.VerRevision = moto.VerRevision;
        saki.VerText = moto.VerText;
        saki.Data_Status = moto.Data_Status;
        saki.Yobi1 = moto.Yobi1;
        saki.Yobi2 = moto.Yobi2;
        saki.Yobi3 = moto.Yobi3;
        saki.Display_DataListName = moto.Display_DataListName;
        saki.KyoyuLock = AKyoyu;
        saki.LocalPath = fnDataListLocalPath(saki);
        // Errors come as exceptions from this call, so false means that the target has no row
        // number or no path.
        if (!UpdateDataListRecord(saki, AKyoyu, false))
            return false;
        return true;
    } catch (...) {
        if (!wasActive && tr.Active()) {
            // A failing rollback is swallowed so that the error which led here is the one
            // reported.
            try {
                tr.Rollback();
            } catch (...) {
            }
        }
        return report(true, "TDataSentakuListCtl.CopyDataListRecord", QStringLiteral("データリストのコピーに失敗しました。"));
    }
}

// The highest number in use plus AInc, so GetRecMax(1) is the next free one as far as committed
// and own rows show. It reserves nothing, which is why the insert has to be ready to try again. A
// reported failure gives 0.
int32_t TDataSentakuListCtl::GetRecMax(int32_t AInc)
{
    if (DataListMode == nvdlKyoyuList)
        return 0;
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.Add(QStringLiteral("SELECT MAX(REC) AS RECMAX FROM ") + FDataListTableNM);
        q.SQL.Add(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        if (FDataPlaceRec > 0)
            q.SQL.Add(dataPlaceLine());
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        if (FDataPlaceRec > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
        return scalarInt(q, QStringLiteral("RECMAX")) + AInc;
    } catch (...) {
        report(true, "TDataSentakuListCtl.GetDataFolderName", QStringLiteral("最大のレコー番号の取得に失敗しました。"));
        return 0;
    }
}

// Closes the gaps that deletions leave above the fixed slots: with 120 slots the rows 122 and 125
// become 121 and 122. It reports nothing itself; an error goes to the caller and the renumbering
// is not committed.
void TDataSentakuListCtl::RestoreDataRecNo()
{
    if (DataListMode == nvdlKyoyuList || FAppType == nvatSA)
        return;
    platform::OwnTransaction guard(defTransaction());
    TIBQuery list(&defDatabase(), &defTransaction());
    list.SQL.Add(QStringLiteral("SELECT REC FROM ") + FDataListTableNM);
    list.SQL.Add(QStringLiteral("WHERE (REC>:REC) AND (GROUPID=:GROUPID)"));
    if (FDataPlaceRec > 0)
        list.SQL.Add(dataPlaceLine());
    list.SQL.Add(QStringLiteral("ORDER BY REC"));
    list.ParamByName(QStringLiteral("REC")).SetAsInteger(DataListMaxCnt());
    list.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
    if (FDataPlaceRec > 0)
        list.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
    // The numbers are collected and the query closed before the first update, so the renumbering
    // does not disturb the reading it depends on.
    std::vector<int32_t> recs;
    list.Open();
    for (; !list.Eof(); list.Next())
        recs.push_back(list.FieldByName(QStringLiteral("REC")).AsInteger());
    list.Close();
    TIBQuery upd(&defDatabase(), &defTransaction());
    upd.SQL.Add(QStringLiteral("UPDATE ") + FDataListTableNM + QStringLiteral(" SET REC=:NEWREC"));
    upd.SQL.Add(QStringLiteral("WHERE (REC=:OLDREC) AND (GROUPID=:GROUPID)"));
    if (FDataPlaceRec > 0)
        upd.SQL.Add(dataPlaceLine());
    // In ascending order the new number is never above the old one, and every lower number has
    // already been moved away, so no update runs into a number still in use.
    int32_t expected = DataListMaxCnt() + 1;
    for (const int32_t rec : recs) {
        if (rec != expected) {
            upd.ParamByName(QStringLiteral("NEWREC")).SetAsInteger(expected);
            upd.ParamByName(QStringLiteral("OLDREC")).SetAsInteger(rec);
            upd.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            if (FDataPlaceRec > 0)
                upd.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
            upd.ExecSQL();
        }
        ++expected;
    }
    guard.Commit();
}

// Compares without regard to case. A failed check is reported and also gives false, so false alone
// does not prove that the folder is free. In share-list mode the answer is true without a look.
bool TDataSentakuListCtl::IsExistDataPath(const QString& APath)
{
    if (DataListMode == nvdlKyoyuList)
        return true;
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + FDataListTableNM);
        q.SQL.Add(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        if (FDataPlaceRec > 0)
            q.SQL.Add(dataPlaceLine());
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(APath.toUpper());
        if (FDataPlaceRec > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
        return scalarInt(q, QStringLiteral("RECCNT")) > 0;
    } catch (...) {
        report(true, "TDataSentakuListCtl.IsDataPathToroku", QStringLiteral("データリストの登録チェックに失敗しました。"));
        return false;
    }
}

// Unlike IsExistDataPath this compares the path exactly as stored. With several rows the lowest
// number wins; 0 stands for no row and for a failed query alike, and nothing is reported.
int32_t TDataSentakuListCtl::GetRecNo(const QString& ADataPath)
{
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.Add(QStringLiteral("SELECT REC FROM ") + FDataListTableNM);
        q.SQL.Add(QStringLiteral("WHERE (PASNAME=:PASNAME) AND (GROUPID=:GROUPID)"));
        if (FDataPlaceRec > 0)
            q.SQL.Add(dataPlaceLine());
        q.SQL.Add(QStringLiteral("ORDER BY REC"));
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(ADataPath);
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        if (FDataPlaceRec > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(FDataPlaceRec);
        return scalarInt(q, QStringLiteral("REC"));
    } catch (...) {
        return 0;
    }
}

// True when no row of the group has both a list name and a company name, meaning nothing has been
// registered yet. All data places are counted together. A failure gives false without a message.
bool TDataSentakuListCtl::IsDataListNameMitouroku()
{
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + FDataListTableNM);
        q.SQL.Add(QStringLiteral("WHERE (ENTTEXT<>'') AND (SHOUGOU<>'') AND (GROUPID=:GROUPID)"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        return scalarInt(q, QStringLiteral("RECCNT")) == 0;
    } catch (...) {
        return false;
    }
}

// Reads the children of one consolidated entry (GassanDataKbn 1 or 2). For another kind the child
// list is just emptied, so children of an earlier content do not stay behind.
void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec& ASelData, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList || FAppType != nvatSA)
        return;
    ASelData.ChildData.clear();
    ASelData.ChildDataCnt = 0;
    if (ASelData.Data.GassanDataKbn != 1 && ASelData.Data.GassanDataKbn != 2)
        return;
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.SetText(ChildColumns + QLatin1Char('\n') + VersionLine + gatedColumns()
                      + QStringLiteral("\nFROM CHILD_DATALIST\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)\nORDER BY PASNAME"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ASelData.Data.Rec);
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TDataListRec c;
            readRow(q, c);
            ASelData.ChildData.push_back(std::move(c));
        }
        q.Close();
        ASelData.ChildDataCnt = static_cast<int32_t>(ASelData.ChildData.size());
    } catch (...) {
        // Children read before the failure stay in the list, so the count has to match them. It is
        // set before the report, which may throw.
        ASelData.ChildDataCnt = static_cast<int32_t>(ASelData.ChildData.size());
        report(AErrorTrap, "TDataSentakuListCtl.GetDataListChildRecord", QStringLiteral("(子)データリストの取得に失敗しました。"));
    }
}

// For a child record it deletes that one row, for a parent all of its children. The matching share
// rows go in the same guard, so both lists change together or not at all. Outside stand-alone
// installations there are no child rows and the call simply succeeds.
bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec& AData, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList || FAppType != nvatSA)
        return true;
    if (isBlank(AData.DataPath))
        return false;
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        const bool child = AData.GassanDataKbn == 10;
        q.SQL.SetText(child ? QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID")
                            : QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(AData.Rec);
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        if (child)
            q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
        q.ExecSQL();
        // The share table numbers its areas independently, so the catalogue's REC means nothing
        // there and the rows are found by their path.
        if (AData.NetDrive == 1) {
            // A prefix test, so "_" and "%" in a folder name are plain letters.
            q.SQL.SetText(child ? QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND PASNAME=:PASNAME")
                                : QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND PASNAME STARTING WITH :PASNAME"));
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(driveLetter(AData.DataPath));
            q.ParamByName(QStringLiteral("PASNAME")).SetAsString(child ? AData.DataPath : fnDataPathJoin(AData.DataPath, QString()));
            q.ExecSQL();
        }
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.DeleteDataListChildRecord", QStringLiteral("(子)データリストの削除に失敗しました。"));
    }
}

// Puts the position in front of the name, so the first child shows as "01 " followed by its list
// name. The number is the place in this list, not RowNo, so it has to be set again after a child
// is removed.
void TDataSentakuListCtl::SetChildData_DisplayDataListName(TDataSentakuRec& AData)
{
    for (std::size_t i = 0; i < AData.ChildData.size(); ++i) {
        TDataListRec& c = AData.ChildData[i];
        c.Display_DataListName = QStringLiteral("%1 ").arg(static_cast<int>(i + 1), 2, 10, QLatin1Char('0')) + c.DataListName;
    }
}

// Removes the child from the entry in memory only; the table row stays. The later children move up
// by one, which shifts their indexes.
void TDataSentakuListCtl::DeleteChildData(TDataSentakuRec& AData, int32_t ACIndex)
{
    if (ACIndex < 0 || ACIndex >= static_cast<int32_t>(AData.ChildData.size()))
        return;
    AData.ChildData.erase(AData.ChildData.begin() + ACIndex);
    AData.ChildDataCnt = static_cast<int32_t>(AData.ChildData.size());
}

// ---------------------------------------------------------------------------
// Share-server list
// ---------------------------------------------------------------------------

namespace {

// The share tables' counterpart of setLines. Without names the list name and company name on the
// share stay as they are, so a routine update of state and version does not overwrite them.
QString shareSetLines(bool names, bool cloud, bool readOnly)
{
    QString s = QStringLiteral(
        "SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,\n"
        "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,\n"
        "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,\n"
        "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3");
    if (names)
        s += QStringLiteral(",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU");
    if (cloud)
        s += QStringLiteral(",CLOUD=:CLOUD");
    if (readOnly)
        s += QStringLiteral(",READ_ONLY=:READ_ONLY");
    return s;
}

// Column list and value list must stay in the same order, the child's ROWNO directly after REC in
// both. The names are part of the statement, so the row has to be bound with names switched on.
QString shareInsert(const QString& table, bool child, bool cloud, bool readOnly)
{
    const QString gc = QString(cloud ? QStringLiteral(",CLOUD") : QString()) + (readOnly ? QStringLiteral(",READ_ONLY") : QString());
    const QString gv = QString(cloud ? QStringLiteral(",:CLOUD") : QString()) + (readOnly ? QStringLiteral(",:READ_ONLY") : QString());
    return QStringLiteral("INSERT INTO ") + table
           + (child ? QStringLiteral("(GROUPID,DRIVELETTER,REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,\n")
                    : QStringLiteral("(GROUPID,DRIVELETTER,REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,\n"))
           + QStringLiteral("NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3")
           + gc + QStringLiteral(")\n")
           + (child ? QStringLiteral("VALUES(:GROUPID,:DRIVELETTER,:REC,:ROWNO,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,\n")
                    : QStringLiteral("VALUES(:GROUPID,:DRIVELETTER,:REC,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,\n"))
           + QStringLiteral(":NENDO,:KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3")
           + gv + QStringLiteral(")");
}

// Serves both the updates and the inserts of the share tables. The three flags have to match the
// statement's text, and ROWNO is bound by the caller for child rows. REC is taken from the record,
// which must by then hold the share table's number.
void bindShareRow(TIBQuery& q, const TDataListRec& d, const QString& drive, bool names, bool cloud, bool readOnly)
{
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
    q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(drive);
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(d.Rec);
    q.ParamByName(QStringLiteral("PASNAME")).SetAsString(d.DataPath);
    q.ParamByName(QStringLiteral("DATATYPE")).SetAsInteger(d.DataKbn);
    q.ParamByName(QStringLiteral("CODETYPE")).SetAsInteger(d.CodeKbn);
    q.ParamByName(QStringLiteral("NENDO")).SetAsInteger(d.Nendo);
    setDate(q.ParamByName(QStringLiteral("KISHU")), d.Kishu);
    setDate(q.ParamByName(QStringLiteral("KIMATU")), d.Kimatu);
    q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(d.DataLock);
    q.ParamByName(QStringLiteral("TANTOU")).SetAsInteger(d.Tanto);
    q.ParamByName(QStringLiteral("VER_MAJOR")).SetAsInteger(d.VerMajor);
    q.ParamByName(QStringLiteral("VER_MINOR1")).SetAsInteger(d.VerMinor);
    q.ParamByName(QStringLiteral("VER_MINOR2")).SetAsInteger(d.VerRevision);
    q.ParamByName(QStringLiteral("VER_TEXT")).SetAsString(d.VerText);
    q.ParamByName(QStringLiteral("UPDATE_LOCK")).SetAsInteger(d.UpdateLock);
    q.ParamByName(QStringLiteral("GASSAN")).SetAsInteger(d.GassanDataKbn);
    q.ParamByName(QStringLiteral("DATACODE")).SetAsString(d.DataCode);
    q.ParamByName(QStringLiteral("DATA_STATUS")).SetAsInteger(d.Data_Status);
    q.ParamByName(QStringLiteral("YOBI1")).SetAsString(d.Yobi1);
    q.ParamByName(QStringLiteral("YOBI2")).SetAsString(d.Yobi2);
    q.ParamByName(QStringLiteral("YOBI3")).SetAsString(d.Yobi3);
    if (names) {
        q.ParamByName(QStringLiteral("ENTTEXT")).SetAsString(d.DataListName);
        q.ParamByName(QStringLiteral("SHOUGOU")).SetAsString(d.Shougou);
    }
    if (cloud)
        q.ParamByName(QStringLiteral("CLOUD")).SetAsInteger(d.CloudShare);
    if (readOnly)
        q.ParamByName(QStringLiteral("READ_ONLY")).SetAsInteger(d.ReadOnly);
}

// The one row of a share folder in a share table: its REC, 0 when there is
// none (several rows of one folder are deleted so that one new row replaces them).
int32_t findShareRow(TIBQuery& q, const QString& table, const QString& drive, const QString& path)
{
    const QString where = QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)");
    auto bind = [&] {
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(drive);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(path);
    };
    q.SQL.SetText(QStringLiteral("SELECT REC FROM ") + table + QLatin1Char('\n') + where);
    bind();
    std::vector<int32_t> recs;
    q.Open();
    for (; !q.Eof(); q.Next())
        recs.push_back(q.FieldByName(QStringLiteral("REC")).AsInteger());
    q.Close();
    if (recs.size() == 1)
        return recs.front();
    if (recs.size() > 1) {
        q.SQL.SetText(QStringLiteral("DELETE FROM ") + table + QLatin1Char('\n') + where);
        bind();
        q.ExecSQL();
    }
    return 0;
}

// The stored path is mapped to this machine first. A share that is not reachable looks the same as
// a folder that was removed.
bool folderExists(const QString& stored)
{
    return QFileInfo(fnDataPathToLocal(stored)).isDir();
}

} // namespace

// Brings the share table in line with one area: it finds the row by path, updates or inserts it,
// removes a row that describes nothing, and passes the lock on to the catalogue. Rec in the
// caller's record is replaced by the share table's number, so a caller that still needs its own
// passes a copy. A row that is not on the share needs no work.
bool TDataSentakuListCtl::UpdateServerDataListRecord(TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap)
{
    if (AData.NetDrive == 0)
        return true;
    if (AData.GassanDataKbn == 10)
        return UpdateServerDataListChildRecord(AData, AKyoyuDataNameUpdate, AErrorTrap);
    const QString drive = driveLetter(AData.DataPath);
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        AData.Rec = findShareRow(q, QStringLiteral("SERVERDATALIST"), drive, AData.DataPath);
        // Without the folder no row is written, but the steps below still run, so the lock is
        // passed on regardless.
        if (folderExists(AData.DataPath)) {
            if (AData.Rec != 0) {
                const bool names = AKyoyuDataNameUpdate == 1;
                q.SQL.SetText(QStringLiteral("UPDATE SERVERDATALIST\n") + shareSetLines(names, cloudGate(), readOnlyGate())
                              + QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                bindShareRow(q, AData, drive, names, cloudGate(), readOnlyGate());
                q.ExecSQL();
            } else {
                const QString insert = shareInsert(QStringLiteral("SERVERDATALIST"), false, cloudGate(), readOnlyGate());
                int32_t candidate = 0;
                for (int attempt = 1;; ++attempt) {
                    q.SQL.SetText(QStringLiteral("SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
                    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
                    q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(drive);
                    // As with the catalogue's insert, the number moves on even when the highest
                    // number does not show the colliding row yet. Numbers are counted per group
                    // and drive.
                    candidate = std::max(candidate + 1, scalarInt(q, QStringLiteral("RECMAX")) + 1);
                    AData.Rec = candidate;
                    try {
                        q.SQL.SetText(insert);
                        // A new row gets its names whatever the caller asked for, since the insert
                        // names both columns.
                        bindShareRow(q, AData, drive, true, cloudGate(), readOnlyGate());
                        q.ExecSQL();
                        break;
                    } catch (const EIBError& e) {
                        if (!numberTaken(e) || attempt >= NumberAttempts)
                            throw;
                        fnWaitMs(10 * attempt);
                    }
                }
            }
        }
        // Without dates there is no data set behind the row, so it is dropped. Areas named as free
        // or new are spared, since they have no dates by nature and must stay in the list.
        if (AData.DataListName != AkiRyouiki && AData.DataListName != AtarasiiRyouiki && AData.Kishu.isNull()
            && AData.Kimatu.isNull()) {
            q.SQL.SetText(QStringLiteral("DELETE FROM SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(drive);
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(AData.Rec);
            q.ExecSQL();
        }
        // The lock belongs to the share folder: every group's row that
        // registers it carries it (another group's operators work on the
        // same shared data set).
        q.SQL.SetText(QStringLiteral("UPDATE DATALIST\nSET DATALOCK=:DATALOCK\nWHERE PASNAME=:PASNAME"));
        q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(AData.DataLock);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(AData.DataPath);
        q.ExecSQL();
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.UpdateServerDataListRecord", QStringLiteral("共有データリストの更新に失敗しました。"));
    }
}

// The child's version of the update above. A new child takes the REC of its parent area, so the
// parent must already be in SERVERDATALIST; if it is not, no share row is written, though the lock
// still reaches the child rows of the catalogue.
bool TDataSentakuListCtl::UpdateServerDataListChildRecord(TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap)
{
    if (AData.NetDrive == 0)
        return true;
    const QString drive = driveLetter(AData.DataPath);
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        AData.Rec = findShareRow(q, QStringLiteral("CHILD_SERVERDATALIST"), drive, AData.DataPath);
        bool names = AKyoyuDataNameUpdate == 1;
        if (AData.Rec != 0) {
            q.SQL.SetText(QStringLiteral("UPDATE CHILD_SERVERDATALIST\n") + shareSetLines(names, cloudGate(), readOnlyGate())
                          + QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) AND (ROWNO=:ROWNO)"));
        } else {
            q.SQL.SetText(QStringLiteral("SELECT REC FROM SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)"));
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(drive);
            // From "S:\area\sv0003\K01" this looks up "S:\area\sv0003", whose number the child is
            // to share.
            q.ParamByName(QStringLiteral("PASNAME")).SetAsString(fnDataPathParent(AData.DataPath));
            AData.Rec = scalarInt(q, QStringLiteral("REC"));
            names = true;
            q.SQL.SetText(shareInsert(QStringLiteral("CHILD_SERVERDATALIST"), true, cloudGate(), readOnlyGate()));
        }
        if (AData.Rec > 0) {
            bindShareRow(q, AData, drive, names, cloudGate(), readOnlyGate());
            q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
            q.ExecSQL();
        }
        // The lock belongs to the share folder: every group's row that
        // registers it carries it (another group's operators work on the
        // same shared data set).
        q.SQL.SetText(QStringLiteral("UPDATE CHILD_DATALIST\nSET DATALOCK=:DATALOCK\nWHERE PASNAME=:PASNAME"));
        q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(AData.DataLock);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(AData.DataPath);
        q.ExecSQL();
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.UpdateServerDataListChildRecord",
                      QStringLiteral("共有(子)データリストの更新に失敗しました。"));
    }
}

// Finds the rows by number, so the record must carry the share table's REC and not the
// catalogue's. With GassanDataKbn 10 one child goes, otherwise all children of the area.
bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec& AData, bool AErrorTrap)
{
    if (AData.NetDrive == 0)
        return true;
    if (isBlank(AData.DataPath))
        return false;
    try {
        platform::OwnTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
        const bool child = AData.GassanDataKbn == 10;
        q.SQL.SetText(child ? QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC AND ROWNO=:ROWNO")
                            : QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(driveLetter(AData.DataPath));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(AData.Rec);
        if (child)
            q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
        q.ExecSQL();
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.DeleteServerDataListChildRecord",
                      QStringLiteral("共有(子)データリストの削除に失敗しました。"));
    }
}

// Proposes the next free area name under a share folder, without creating anything. If the highest
// registered path ends in "sv0012" the search starts at "sv0013". The maximum is taken over texts,
// which gives the right order because the number is padded to four digits. An empty result means a
// database error or no free number up to 9999, both reported.
QString TDataSentakuListCtl::GetServerMaxDirName(const QString& APath, int32_t AInc)
{
    int32_t number = 0;
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.SetText(QStringLiteral("SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST\n"
                                     "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME STARTING WITH :PASNAME)"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("DRIVELETTER")).SetAsString(driveLetter(APath));
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(fnDataPathJoin(APath, QStringLiteral("sv")));
        q.Open();
        if (!q.Eof()) {
            bool ok = false;
            // The last four characters are the number; when they are not digits the count starts
            // from 0 and the folder test below sorts out the names in use.
            const int32_t n = fnRightStr(q.FieldByName(QStringLiteral("MAXPATH")).AsString(), 4, false).toInt(&ok);
            number = ok ? n : 0;
        }
        q.Close();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDataSentakuListCtl.GetServerMaxDirName"),
                      QStringLiteral("共有データ領域の名前を決められませんでした。"), true);
        return QString();
    }
    // The list may lag behind the share: a name whose folder exists is never given.
    for (int32_t n = number + std::max(AInc, 1); n <= 9999; ++n) {
        const QString name = QStringLiteral("sv%1").arg(n, 4, 10, QLatin1Char('0'));
        // A plain file of that name blocks it too, not just a folder.
        if (!QFileInfo::exists(fnDataPathToLocal(fnDataPathJoin(APath, name))))
            return name;
    }
    fnMessageDlg(QStringLiteral("共有データ領域の名前を決められませんでした。"), mtError, mbOK);
    return QString();
}

// ---------------------------------------------------------------------------
// Paths and shared copies
// ---------------------------------------------------------------------------

void TDataSentakuListCtl::LocalPathToDataListRecNo(const QString& ALocalPath, int32_t& ARec)
{
    ARec = 0;
    if (isBlank(ALocalPath))
        return;
    // A stand-alone slot can be read from the folder name without asking the database. Elsewhere
    // the folder says nothing about the number, so the row is looked up by its path.
    if (FAppType == nvatSA) {
        ARec = fnDataFolderSlot(ALocalPath);
        return;
    }
    TDataListRec r;
    InitDataListRecord(r, ALocalPath);
    GetDataListRecord(nvrkPath, r, true);
    ARec = r.Rec;
}

// Gives the stored path, share flag and share mark for a folder of this machine. The outputs start
// as the local path with 0 and 0, and stay so when the path is itself registered, is a network
// path or has no slot row. For "/data/0007/K01" with row 7 stored as "S:\area\sv0003" the result
// is "S:\area\sv0003\K01". In share-list mode the outputs are not touched.
bool TDataSentakuListCtl::ConvLocalPathToSharePath(const QString& ALocalPath, QString& AKyoyuPath, int32_t& ANetDrive,
                                                   int32_t& AKyoyuLock)
{
    if (DataListMode == nvdlKyoyuList)
        return true;
    AKyoyuPath = ALocalPath;
    ANetDrive = 0;
    AKyoyuLock = 0;
    if (isBlank(ALocalPath))
        return false;
    if (FAppType != nvatSA)
        return true;
    TIBTransaction& tr = defTransaction();
    try {
        platform::OwnTransaction own(tr, platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &tr);
        // UNION ALL keeps both counts; a plain UNION would merge two equal ones into a single row
        // and the sum would be wrong. The parameters are numbered because each half needs its own.
        q.SQL.SetText(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST\n"
                                     "WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1)\n"
                                     "UNION ALL\n"
                                     "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST\n"
                                     "WHERE (GROUPID=:GROUPID2) AND (UPPER(PASNAME)=:PASNAME2)"));
        q.ParamByName(QStringLiteral("GROUPID1")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("GROUPID2")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME1")).SetAsString(ALocalPath.toUpper());
        q.ParamByName(QStringLiteral("PASNAME2")).SetAsString(ALocalPath.toUpper());
        int32_t registered = 0;
        q.Open();
        for (; !q.Eof(); q.Next())
            registered += q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        if (registered == 0 && !fnIsNetworkPath(ALocalPath)) {
            QString dir, child;
            fnDataFolderNames(ALocalPath, dir, child);
            q.SQL.SetText(QStringLiteral("SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(fnDataFolderSlot(ALocalPath));
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.Open();
            if (!q.Eof()) {
                const QString stored = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                // Only the parent's row is read, so a child's path is put together from the
                // parent's stored path and the child's folder name.
                AKyoyuPath = child.isEmpty() ? stored : fnDataPathJoin(stored, child);
                ANetDrive = q.FieldByName(QStringLiteral("NETDRIVE")).AsInteger();
                AKyoyuLock = q.FieldByName(QStringLiteral("KYOYULOCK")).AsInteger();
            }
            q.Close();
        }
        own.Commit();
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDataSentakuListCtl.ConvLocalPathToSharePath"), QString(), true);
        return false;
    }
}

// Builds the full entry, children included, for a folder of this machine. It needs a row number
// first; without one the entry is reset and false returned. Errors while reading the row or its
// children are not trapped and go to the caller.
bool TDataSentakuListCtl::GetLocalPathToDataListRec(const QString& ALocalPath, TDataSentakuRec& ADataList)
{
    ADataList = TDataSentakuRec{};
    InitDataListRecord(ADataList.Data, QString());
    ADataList.Data.LocalPath = ALocalPath;
    ConvLocalPathToSharePath(ALocalPath, ADataList.Data.DataPath, ADataList.Data.NetDrive, ADataList.Data.KyoyuLock);
    int32_t rec = 0;
    if (FAppType == nvatSA) {
        rec = fnDataFolderSlot(ALocalPath);
    } else {
        rec = GetRecNo(ALocalPath);
    }
    // A stand-alone folder whose name gives no slot may still be registered under its full path.
    if (rec == 0)
        rec = GetRecNo(ALocalPath);
    if (rec < 1) {
        ADataList = TDataSentakuRec{};
        InitDataListRecord(ADataList.Data, QString());
        return false;
    }
    ADataList.Data.Rec = rec;
    GetDataListRecord(nvrkRec, ADataList.Data, false);
    // Has to follow the reading of the row, because the GassanDataKbn found there decides whether
    // children are looked for at all.
    GetDataListChildRecord(ADataList, false);
    return true;
}

// Works the path out anew from the row and does not rely on its LocalPath field. A row outside the
// list gives an empty text.
QString TDataSentakuListCtl::GetListItemLocalPath(int32_t ARow) const
{
    if (ARow < 0 || ARow >= ItemCount())
        return QString();
    return fnDataListLocalPath(FItemList[static_cast<std::size_t>(ARow)].Data);
}

// The reverse way: from a share folder to its working copy. A child has no slot of its own, so its
// parent is looked up: "S:\area\sv0003\K01" with the parent in row 7 gives "/data/0007/K01" under
// "/data". An empty text means that the area is not registered or that the query failed.
QString TDataSentakuListCtl::GetSharePathToLocalPath(const QString& AKyoyuPath, uint8_t AGassanDataKbn)
{
    if (isBlank(AKyoyuPath))
        return QString();
    TDataListRec r;
    InitDataListRecord(r, AKyoyuPath);
    const QString lookup = AGassanDataKbn == 10 ? fnDataPathParent(AKyoyuPath) : AKyoyuPath;
    int32_t rec = 0;
    try {
        platform::OwnTransaction guard(defTransaction(), platform::TransactionEnd::Commit);
        TIBQuery q(&defDatabase(), &defTransaction());
        q.SQL.SetText(QStringLiteral("SELECT REC FROM ") + FDataListTableNM
                      + QStringLiteral("\nWHERE (PASNAME=:PASNAME) AND (GROUPID=:GROUPID)\nORDER BY REC"));
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(lookup);
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        rec = scalarInt(q, QStringLiteral("REC"));
    } catch (...) {
        rec = 0;
    }
    if (rec == 0)
        return QString();
    r.Rec = rec;
    // The record is assembled just for the path rule: without the share flag fnDataListLocalPath
    // would return the share folder itself.
    r.NetDrive = 1;
    r.DataPath = AKyoyuPath;
    r.GassanDataKbn = AGassanDataKbn;
    return fnDataListLocalPath(r);
}

// Lists the subfolders of the stored area as full paths. It does not check whether they hold a
// data set, so a caller that needs that tests each one.
QStringList TDataSentakuListCtl::DirChildDataList(const TDataSentakuRec& AData) const
{
    QStringList out;
    for (const QString& name : fnSortedSubFolders(AData.Data.DataPath))
        out << fnDataPathJoin(AData.Data.DataPath, name);
    return out;
}

// The same for the working copy on this machine.
QStringList TDataSentakuListCtl::DirChildDataList_Local(const TDataSentakuRec& AData) const
{
    QStringList out;
    for (const QString& name : fnSortedSubFolders(AData.Data.LocalPath))
        out << fnDataPathJoin(AData.Data.LocalPath, name);
    return out;
}

// Warns with the operator who holds the shared data set. The stored code is reduced to the
// operator number within the group, so 10023 in group 1 shows as 23; a code of 0 leaves the number
// out. The group counts as at least 1, which keeps the divisor from being zero.
void TDataSentakuListCtl::showStateBox(const QString& caption, const QString& sharePath, const TDataInfomationRec& info)
{
    FMessageList.clear();
    FMessageList << caption << QString() << QStringLiteral("【データフォルダ】") << QStringLiteral("　") + sharePath << QString()
                 << QStringLiteral("【オペレータ】");
    if (info.KyoyuOpCode > 0)
        FMessageList << QStringLiteral("　") + QString::number(info.KyoyuOpCode % (std::max(SystemDef.GROUPID, 1) * 10000));
    FMessageList << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + info.KyoyuOpName;
    fnMessageDlg(FMessageList.join(QLatin1Char('\r')), mtWarning, mbOK);
}

// Used when the information of a share folder could not be read, which can mean a stopped server,
// a lost connection or a removed area; the text names all three with the path.
void TDataSentakuListCtl::showShareError(const QString& sharePath)
{
    FMessageList.clear();
    FMessageList << QStringLiteral(
                        "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。")
                 << QString() << QStringLiteral("【共有データパス】") << QStringLiteral("　") + sharePath;
    fnMessageDlg(FMessageList.join(QLatin1Char('\r')), mtWarning, mbOK);
}

// Fetches a shared area, with its children when it is consolidated. The order matters: links and
// damage are refused first, then the rows are written, the area's own files fetched, and the
// children collected in a temporary folder and put in place together. 0 means nothing was fetched,
// -1 that the data set is damaged or in use elsewhere; otherwise the fetch's own result is
// returned.
int32_t TDataSentakuListCtl::DataDownLoad(TDataSentakuRec& AData, int32_t ASilent)
{
    TDataListRec& d = AData.Data;
    if (d.DataPath.isEmpty() || d.LocalPath.isEmpty())
        return 0;
    // Nothing is read through a link: an area that is one is refused before
    // its information file is read.
    const QString road = QStringLiteral("共有データの取得");
    if (fnShareFolderRefusedForLink(d.DataPath, road))
        return 0;
    TDataInfomation info;
    info.SetAppType(FAppType);
    TDataInfomationRec rec;
    int32_t read = info.ReadIniFile(d.DataPath, rec);
    // A free or new area need not have readable information yet, so its placeholder name is enough
    // to go on.
    if (read != 1 && (d.DataListName == AkiRyouiki || d.DataListName == AtarasiiRyouiki))
        read = 1;
    if (read != 1) {
        if (ASilent != 1)
            showShareError(d.DataPath);
        return 0;
    }
    bool hason = rec.Status == nvdsHason;
    TDataInfomationRec last = rec;
    // A damaged share (the entry's copy or one of its children's) is refused
    // before anything is written: the row stays as it was, and an empty row
    // never becomes a shared row whose working copy was never fetched. So is
    // a child folder that is a link, or holds one in place of a data set's
    // file, before anything is read through it (whether it holds a data set
    // cannot be known without reading there): the fetch is whole or nothing.
    if (!hason && (rec.GassanDataKbn == 1 || rec.GassanDataKbn == 2)) {
        for (const QString& sub : fnSortedSubFolders(d.DataPath)) {
            const QString childPath = fnDataPathJoin(d.DataPath, sub);
            if (fnShareFolderRefusedForLink(childPath, road))
                return 0;
            if (!fnFolderHoldsDataSet(childPath))
                continue;
            TDataInfomationRec crec;
            info.ReadIniFile(childPath, crec);
            last = crec;
            hason = hason || crec.Status == nvdsHason;
        }
    }
    if (hason) {
        showStateBox(QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"),
                     d.DataPath, last);
        return -1;
    }
    // Information without a company name or list name does not describe a finished data set, so
    // the row's present name is kept, or the free-area name when there is none.
    if (rec.Shougou.isEmpty() || rec.DataListName.isEmpty())
        rec.DataListName = d.DataListName.isEmpty() ? AkiRyouiki : d.DataListName;
    d.DataListName = rec.DataListName;
    d.Display_DataListName = rec.DataListName;
    d.UpdateLock = rec.UpdateLock;
    d.ReadOnly = rec.ReadOnly;
    // Must be set before the row is written: the conversion below does not carry it over, and it
    // decides both the table and whether children follow.
    d.GassanDataKbn = rec.GassanDataKbn;
    DataInfoRecToDataListRec(rec, d);
    // The conversion sets the mark when the share already names this operator. The row may carry
    // it only after the files have arrived, so it is taken off until then.
    d.KyoyuLock = 0;
    UpdateDataListRecord(d, 0, true);
    // Children of an earlier fetch go first; the folders on the share may have changed since, and
    // leftover rows would point to children that no longer exist.
    DeleteDataListChildRecord(d, true);
    const bool gassan = d.GassanDataKbn == 1 || d.GassanDataKbn == 2;
    if (gassan) {
        AData.ChildData.clear();
        const QStringList subs = fnSortedSubFolders(d.DataPath);
        for (int i = 0; i < subs.size(); ++i) {
            const QString childPath = fnDataPathJoin(d.DataPath, subs[i]);
            if (!fnFolderHoldsDataSet(childPath))
                continue;
            TDataInfomationRec crec;
            info.ReadIniFile(childPath, crec);
            TDataListRec c;
            InitDataListRecord(c, childPath);
            // Number, row number and share flag are set before the conversion, which derives the
            // child mark, the fallback name and the local path from them.
            c.Rec = d.Rec;
            // Counted over all subfolders, so one that holds no data set leaves a gap: with K01,
            // an empty folder and K02 the children get 1 and 3.
            c.RowNo = i + 1;
            c.NetDrive = d.NetDrive;
            c.UpdateLock = d.UpdateLock;
            c.ReadOnly = d.ReadOnly;
            c.GassanDataKbn = 10;
            DataInfoRecToDataListRec(crec, c);
            c.KyoyuLock = 0;
            UpdateDataListRecord(c, 0, true);
            AData.ChildData.push_back(c);
        }
        AData.ChildDataCnt = static_cast<int32_t>(AData.ChildData.size());
    }
    const QString localParent = fnDataPathToLocal(d.LocalPath);
    // Called silently so that the outcome arrives as a return value and is shown here, not raised
    // as an exception.
    const int32_t result = info.DataDownLoad(d.DataPath, d.LocalPath, 1);
    if (result == 0) {
        // The fetch gave the mark back itself; nothing else changes.
        return 0;
    }
    if (result == -1) {
        showStateBox(QStringLiteral("共有データは現在使用されています。"), d.DataPath, info.DataInfoRec());
        return -1;
    }
    // Only now is the working copy there, so only now may the row say that the data set was taken.
    d.KyoyuLock = 1;
    UpdateDataListRecord(d, 0, true);
    if (gassan) {
        // Every child goes to a temporary folder first; the local child
        // folders are replaced only when all of them arrived.
        const QString stage = localParent + QStringLiteral("/.children-%1").arg(::getpid());
        QDir(stage).removeRecursively();
        std::vector<std::pair<TDataListRec*, QString>> fetched;
        QStringList stayed;  // the children that did not arrive, by name
        auto nameOf = [](const TDataListRec& c) {
            const QString folder = fnDataPathLastName(c.DataPath);
            return c.DataListName.isEmpty() ? folder : c.DataListName + QStringLiteral("（") + folder + QStringLiteral("）");
        };
        for (TDataListRec& c : AData.ChildData) {
            if (!fnFolderHoldsDataSet(c.DataPath))
                continue;
            const QString name = fnDataPathLastName(c.DataPath);
            // After the first failure the rest are not fetched any more, as the result is already
            // decided; they are only named for the message.
            if (!stayed.isEmpty()) {
                stayed << nameOf(c);
                continue;
            }
            TDataInfomation ci;
            ci.SetAppType(FAppType);
            const QString target = stage + QLatin1Char('/') + name;
            if (ci.DataDownLoad(c.DataPath, target, 1) != 1) {
                stayed << nameOf(c);
                continue;
            }
            fetched.emplace_back(&c, name);
        }
        // The old local children are deleted only when the complete new set is waiting. If one of
        // them cannot be deleted, the whole fetch counts as failed and all fetched children are
        // listed.
        if (stayed.isEmpty()) {
            for (const QString& sub : fnSortedSubFolders(localParent)) {
                const QString path = localParent + QLatin1Char('/') + sub;
                if (fnFolderHoldsDataSet(path) && !fnShellDelete(path, 3, false, ASilent != 1)) {
                    for (auto& [c, name] : fetched)
                        stayed << nameOf(*c);
                    break;
                }
            }
        }
        if (stayed.isEmpty()) {
            for (auto& [c, name] : fetched) {
                // A child that cannot take its place stays on the share, its
                // staged copy with it, and is not marked as taken.
                if (!QDir().rename(stage + QLatin1Char('/') + name, localParent + QLatin1Char('/') + name)) {
                    qCWarning(lcDataList) << "a fetched child could not be put in place:" << name;
                    stayed << nameOf(*c);
                    continue;
                }
                // Marked and written only after the move succeeded, so a row never claims a child
                // that is not in its folder.
                c->KyoyuLock = d.KyoyuLock;
                c->LocalPath = fnDataListLocalPath(*c);
                UpdateDataListRecord(*c, 0, true);
            }
        }
        // Clears the emptied folder after success and the unused copies after a failure.
        QDir(stage).removeRecursively();
        if (!stayed.isEmpty()) {
            // A consolidated data set is taken whole or not at all: the
            // marks go back, so that the share stays the one current copy
            // and no later send overwrites its children with older ones.
            for (auto& [c, name] : fetched) {
                // Only children that were fetched hold a mark on the share that has to be given
                // back here; one whose fetch failed gave its mark back itself.
                TDataInfomation ci;
                ci.SetAppType(FAppType);
                ci.SetKyouyuState(c->DataPath, nvksNone);
                c->KyoyuLock = 0;
                UpdateDataListRecord(*c, 0, true);
            }
            info.SetKyouyuState(d.DataPath, nvksNone);
            d.KyoyuLock = 0;
            UpdateDataListRecord(d, 0, true);
            qCWarning(lcDataList) << "consolidated fetch stopped; children left on the share:" << stayed;
            fnMessageDlg(QStringLiteral("次の分散データを取得できなかったため、共有データの取得を中止しました。\r"
                                        "これらのデータは共有サーバー上に残っています。\r")
                             + QStringLiteral("　") + stayed.join(QStringLiteral("\r　"))
                             + QStringLiteral("\r他のコンピュータで使用中でないことを確かめてから、もう一度取得してください。"),
                         mtWarning, mbOK);
            return 0;
        }
    }
    return result;
}

// Sends a working copy back to the share, the area's own files first and then its children.
// Nothing about the rows changes when the first step gives 0, so the data set stays marked as
// taken and the operator can try again.
int32_t TDataSentakuListCtl::DataUpLoad(TDataSentakuRec& AData, int32_t ASilent)
{
    TDataListRec& d = AData.Data;
    if (d.DataPath.isEmpty() || d.LocalPath.isEmpty())
        return 0;
    TDataInfomation info;
    info.SetAppType(FAppType);
    const int32_t result = info.DataUpLoad(d.DataPath, d.LocalPath, ASilent);
    if (result == 0)
        return 0;
    d.KyoyuLock = 0;
    UpdateDataListRecord(d, 0, true);
    if (d.GassanDataKbn != 1 && d.GassanDataKbn != 2)
        return result;
    // Each child replaces its share folder's files in place; share folders
    // are removed only when every child was sent back and no local child
    // stands for them any more.
    QStringList sent;
    bool all = true;
    for (TDataListRec& c : AData.ChildData) {
        const QString local = fnDataListLocalPath(c);
        // A child without local data was removed here. It is passed over without counting as a
        // failure, which is how its folder on the share comes to be deleted below.
        if (!fnFolderHoldsDataSet(local))
            continue;
        TDataInfomation ci;
        ci.SetAppType(FAppType);
        // Names are noted in upper case because the share may spell a folder differently; the
        // comparison below does the same.
        if (ci.DataUpLoad(c.DataPath, local, 1) == 1)
            sent << fnDataPathLastName(c.DataPath).toUpper();
        else
            all = false;
        c.KyoyuLock = d.KyoyuLock;
        UpdateDataListRecord(c, 0, true);
    }
    // After a failed child nothing is removed, since the share may hold the only complete copy.
    // Even then only folders that hold a data set and were not just sent are deleted, so other
    // folders of the area are left alone.
    if (all) {
        for (const QString& sub : fnSortedSubFolders(d.DataPath)) {
            const QString path = fnDataPathJoin(d.DataPath, sub);
            if (!sent.contains(sub.toUpper()) && fnFolderHoldsDataSet(path)) {
                fnShellDelete(fnDataPathToLocal(path), 3, false, false);
                fnWaitMs(500);
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// TCloudShareIO
// ---------------------------------------------------------------------------

namespace {

// Connects the data set when it is not connected; disconnects on destruction
// what it connected.
class DataConnection {
public:
    // An open data connection is used as it is and left open afterwards; only a connection made
    // here is closed by the destructor. The false passed to both services keeps the information
    // file from being marked as in use or idle. Without a connect service nothing is connected,
    // which usable() then shows.
    DataConnection(const QString& host, const QString& folder) : m_folder(folder)
    {
        const TAccDbLink& link = AccDbLink();
        const bool was = link.IBDatabaseDAT && link.IBDatabaseDAT->Connected();
        if (!was && DataInfoHooks.Connect)
            m_connected = DataInfoHooks.Connect(host, folder, false);
    }
    ~DataConnection()
    {
        if (m_connected && DataInfoHooks.Disconnect)
            DataInfoHooks.Disconnect(m_folder, false);
    }
    // A copy would disconnect the same data set a second time.
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;
    bool usable() const { return AccDbLink().IBDatabaseDAT && AccDbLink().IBDatabaseDAT->Connected(); }

private:
    QString m_folder;
    bool m_connected = false;
};

// The version as text for the comparisons below. A data set without a version row counts as
// "0.0.0", older than anything asked for, so its cloud columns are not touched.
QString dataVersion(TIBQuery& q)
{
    q.SQL.SetText(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1"));
    q.Open();
    QString v = QStringLiteral("0.0.0");
    if (!q.Eof())
        v = QStringLiteral("%1.%2.%3")
                .arg(q.FieldByName(QStringLiteral("MAJOR")).AsInteger())
                .arg(q.FieldByName(QStringLiteral("MINOR1")).AsInteger())
                .arg(q.FieldByName(QStringLiteral("MINOR2")).AsInteger());
    q.Close();
    return v;
}

} // namespace

bool TCloudShareIO::UpdateCloudShareLine(const QString& AServerName, const QString& AIBPathDat, int32_t ACloud_Line)
{
    // Declared before the transaction, so it is destroyed after it; the other way round the
    // connection would be closed under a live transaction.
    DataConnection conn(AServerName, AIBPathDat);
    if (!conn.usable())
        return false;
    TIBTransaction tr(AccDbLink().IBDatabaseDAT);
    // With nowait a row held by another user fails at once and is reported, so the operator does
    // not sit in front of a waiting program.
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    const QString message = QStringLiteral("クラウドシェアの設定に失敗しました。");
    try {
        platform::OwnTransaction own(tr);
        TIBQuery q(AccDbLink().IBDatabaseDAT, &tr);
        if (!fnIsVersionNewer(dataVersion(q), QStringLiteral("11.0.0"))) {
            own.Commit();
            return false;
        }
        q.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE\nWHERE REC=1"));
        q.ParamByName(QStringLiteral("CLOUD_LINE")).SetAsInteger(ACloud_Line);
        q.ExecSQL();
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TComCloudShare.ClearSetting"), message, true);
        return false;
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e, mtError);
        return false;
    }
    // Follows the commit, so the file never announces a line the database did not accept. The
    // fresh information object needs no installation type set, because its default is nvatSA, the
    // very case tested here.
    if (AppType == nvatSA) {
        TDataInfomation info;
        info.WriteIniValue(AIBPathDat, QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"),
                           ACloud_Line > 0 ? QStringLiteral("1") : QStringLiteral("0"), false);
    }
    return true;
}

// Reads the line back. The result 0 covers no connection, a data version not above 11.0.0, no row
// and a reported error, so it means no cloud line is known and not necessarily that it was
// switched off.
int32_t TCloudShareIO::GetCloudShareLine(const QString& AServerName, const QString& AIBPathDat)
{
    DataConnection conn(AServerName, AIBPathDat);
    if (!conn.usable())
        return 0;
    TIBTransaction tr(AccDbLink().IBDatabaseDAT);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    const QString message = QStringLiteral("クラウドシェアの参照に失敗しました。");
    try {
        platform::OwnTransaction own(tr);
        TIBQuery q(AccDbLink().IBDatabaseDAT, &tr);
        int32_t line = 0;
        // The column is asked for only in versions above 11.0.0; selecting it in an older data set
        // would fail, while the 0 set above already gives the right answer there.
        if (fnIsVersionNewer(dataVersion(q), QStringLiteral("11.0.0"))) {
            q.SQL.SetText(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1\nWHERE REC=1"));
            line = scalarInt(q, QStringLiteral("CLOUD_LINE"));
        }
        own.Commit();
        return line;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TComCloudShare.ClearSetting"), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e, mtError);
    }
    return 0;
}
