/*
 * Reads the catalogue rows of the operator's group into FAllSentakuListRec and writes a single one
 * of them back. GetDataListRecord fills the list, and UpdateDataListRecord takes an index into it,
 * so the list must be loaded and the record brought up to date before that call. Which table and
 * key the update uses depends on the installation: the stored path for client/server, the
 * catalogue number for stand-alone, and a row looked up beforehand for a distributed child. The
 * database work of both runs through inSystemTransaction, which joins an active transaction or
 * starts and commits its own.
 */
#include "communication/z5TusinDataList.h"

#include "common/uAccError.h"
#include "communication/TusinLog.h"
#include "communication/z5DataTusin.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QDate>
#include <QDateTime>

#include <stdexcept>

namespace {

// Returns a changed copy. The folder tests below look for the backslash alone, so a path written
// with "/" would show them no separators.
QString backslashed(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p;
}

// Runs `body` on the system database in its transaction, started here (and
// ended here) only when none is active. A database error is reported under
// `where` and passed on; on any error what was started here is rolled back.
template <class Body>
void inSystemTransaction(const QString& where, Body&& body)
{
    // This check stands before the try block, so a missing connection reaches the caller as an
    // exception without a pcErrFbAccess report.
    const TAccDbLink& link = AccDbLink();
    if (!link.IBDatabaseDEF || !link.IBTransactionDEF || !link.IBDatabaseDEF->Connected())
        throw ENotConnectedError(QStringLiteral("TfmDataTusin system transaction"), QStringLiteral("the system database is not connected"));
    try {
        // `own` lives inside the try block. When the handler below reports an error, a transaction
        // started here has therefore already been rolled back, while one the caller started is
        // left for the caller to end.
        platform::OwnTransaction own(*link.IBTransactionDEF);
        body(link.IBDatabaseDEF, link.IBTransactionDEF);
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, where, QString());
        throw;
    }
}

// Shared by the three UPDATE statements of UpdateDataListRecord. The spaces at both ends separate
// it from the table name and the WHERE. bindSet fills these ten parameters by name, so a column
// added here needs its binding there.
const QString kSetList = QStringLiteral(
    " SET ENTTEXT=:ENTTEXT, NENDO=:NENDO, KISHU=:KISHU, KIMATU=:KIMATU, VER_MAJOR=:VER_MAJOR, "
    "VER_MINOR1=:VER_MINOR1, VER_MINOR2=:VER_MINOR2, VER_TEXT=:VER_TEXT, UPDATE_LOCK=:UPDATE_LOCK, "
    "READ_ONLY=:READ_ONLY ");

// Call this after the statement text is set, because the parameters come from that text. The key
// parameters of the WHERE are bound by the caller.
void bindSet(TIBSQL& q, const TDataListRec& d)
{
    q.ParamByName(QStringLiteral("ENTTEXT")).SetAsString(d.DataListName);
    q.ParamByName(QStringLiteral("NENDO")).SetAsInteger(d.Nendo);
    // A null date is written as SQL NULL, so an unset start or end of the period does not turn
    // into a real date in the catalogue.
    if (d.Kishu.isNull())
        q.ParamByName(QStringLiteral("KISHU")).SetIsNull(true);
    else
        q.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(d.Kishu);
    if (d.Kimatu.isNull())
        q.ParamByName(QStringLiteral("KIMATU")).SetIsNull(true);
    else
        q.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(d.Kimatu);
    q.ParamByName(QStringLiteral("VER_MAJOR")).SetAsInteger(d.VerMajor);
    q.ParamByName(QStringLiteral("VER_MINOR1")).SetAsInteger(d.VerMinor);
    q.ParamByName(QStringLiteral("VER_MINOR2")).SetAsInteger(d.VerRevision);
    q.ParamByName(QStringLiteral("VER_TEXT")).SetAsString(d.VerText);
    q.ParamByName(QStringLiteral("UPDATE_LOCK")).SetAsInteger(d.UpdateLock);
    q.ParamByName(QStringLiteral("READ_ONLY")).SetAsInteger(d.ReadOnly);
}

QString ymd(TDateTime d)
{
    return d.isNull() ? QString() : d.toQDateTime().date().toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

// Skips the two characters of the drive and compares as many as the standard path has. For
// "C:/ZEZOROZAVEZ2/DATA/0012" these are the 18 characters "\ZEZOROZAVEZ2\DATA", which gives
// DATALIST. An empty or too short folder yields a shorter piece, cannot match and gives
// DATALIST_EX.
QString fnTusinCatalogueTable(const QString& folder, int32_t oemKind)
{
    const QString standard = oemKind == 1 || oemKind == 2 ? QStringLiteral("\\duderedaziza2\\DATA")
                                                          : QStringLiteral("\\ZEZOROZAVEZ2\\DATA");
    const QString part = backslashed(folder).mid(2, standard.size());
    return part.compare(standard, Qt::CaseInsensitive) == 0 ? QStringLiteral("DATALIST") : QStringLiteral("DATALIST_EX");
}

bool fnTusinChildFolder(const QString& folder, int32_t& parentRec, QString& childName)
{
    // Both outputs are reset first, so after a false result the caller finds 0 and an empty name
    // instead of values from an earlier call.
    parentRec = 0;
    childName.clear();
    QString f = backslashed(folder);
    // The positions below are counted from the end of the path, so trailing separators would shift
    // them.
    while (f.endsWith(QLatin1Char('\\')))
        f.chop(1);
    int childLength = 0;
    // Seven characters are the least that "0012\01" needs and eight the least for "0012\101". The
    // size tests also keep the index into the string within range.
    if (f.size() >= 7 && f.at(f.size() - 3) == QLatin1Char('\\'))
        childLength = 2;
    else if (f.size() >= 8 && f.at(f.size() - 4) == QLatin1Char('\\'))
        childLength = 3;
    else
        return false;
    // The parent's four digits and one separator stand before the child name. In
    // "D:\DATA\0012\101" (16 characters, child length 3) the piece starts at 16 - 3 - 5 = 8 and
    // reads "0012", so the parent number is 12 and the name "101".
    const QString parentText = f.mid(f.size() - childLength - 5, 4);
    bool numeric = false;
    const int32_t rec = parentText.toInt(&numeric);
    if (!numeric)
        return false;
    parentRec = rec;
    childName = f.right(childLength);
    return true;
}

// Returns the number of rows read. The list is emptied before the query, so a database error
// leaves it with the rows read up to then, and the exception goes on to the caller. Row indexes
// taken before the call no longer hold afterwards.
int32_t TfmDataTusin::GetDataListRecord()
{
    FAllSentakuListRec.clear();
    inSystemTransaction(QStringLiteral("TDataSentakuBox.GetDataListRecord"), [this](TIBDatabase* db, TIBTransaction* tr) {
        TIBSQL q(db, tr);
        // Descending order applies when the sort row is 0 and the sort type is not nvstAsc; other
        // combinations read ascending by REC. The same data set can therefore have a different
        // index after a reload.
        q.SQL.SetText(QStringLiteral("SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                     "DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT FROM DATALIST "
                                     "WHERE (GROUPID=:GROUPID) ")
                      + (FSortRow == 0 && FSortType != nvstAsc ? QStringLiteral("ORDER BY REC DESC")
                                                               : QStringLiteral("ORDER BY REC")));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        // Rows are taken as they come: a row another client adds meanwhile
        // only makes the list longer.
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TDataSentakuRec e;
            TDataListRec& d = e.Data;
            d.Rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
            d.Group = SystemDef.GROUPID;
            d.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
            d.Shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
            d.Nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
            d.Kishu = q.FieldByName(QStringLiteral("KISHU")).AsDateTime();
            d.Kimatu = q.FieldByName(QStringLiteral("KIMATU")).AsDateTime();
            // A null date becomes an empty text, so a period with an open end still shows the
            // separator.
            d.Kikan = QStringLiteral("%1 ～ %2").arg(ymd(d.Kishu), ymd(d.Kimatu));
            d.NetDrive = q.FieldByName(QStringLiteral("NETDRIVE")).AsInteger();
            // The folder as the catalogue stores it (the server's own form).
            d.DataPath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
            d.Tanto = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
            d.DataKbn = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            d.CodeKbn = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            d.DataLock = q.FieldByName(QStringLiteral("DATALOCK")).AsInteger();
            d.KyoyuLock = q.FieldByName(QStringLiteral("KYOYULOCK")).AsInteger();
            d.VerMajor = q.FieldByName(QStringLiteral("VER_MAJOR")).AsInteger();
            d.VerMinor = q.FieldByName(QStringLiteral("VER_MINOR1")).AsInteger();
            d.VerRevision = q.FieldByName(QStringLiteral("VER_MINOR2")).AsInteger();
            d.VerText = q.FieldByName(QStringLiteral("VER_TEXT")).AsString();
            FAllSentakuListRec.push_back(std::move(e));
        }
        q.Close();
    });
    return static_cast<int32_t>(FAllSentakuListRec.size());
}

void TfmDataTusin::UpdateDataListRecord(int32_t r)
{
    if (r < 0 || r >= static_cast<int32_t>(FAllSentakuListRec.size()))
        throw std::out_of_range("catalogue row out of range");
    // A reference into the list, not a copy: the list must not be reloaded while this method runs.
    const TDataListRec& d = FAllSentakuListRec[static_cast<size_t>(r)].Data;
    // The path identifies the row in each of the three cases below, so a blank one stops the work
    // before any query.
    if (d.DataPath.trimmed().isEmpty())
        throw EUserMessageError(QStringLiteral("TfmDataTusin.UpdateDataListRecord"),
                                QStringLiteral("データフォルダパスが不正です。\r処理を中止します。"));
    // Used just to choose between DATALIST and DATALIST_EX. It is the installation's data folder,
    // taken from HIBPATHDAT for process types from 20 up, and not the folder of the row itself.
    const QString folder = FProcType >= 20 ? HIBPATHDAT : SystemDef.IBPATHDAT;

    // A distributed child's row is found before anything is written.
    int32_t childRec = 0, childRow = 0, childGroup = 0;
    const bool child = AppType == nvatSA && gassanKb == QLatin1String("10");
    if (child) {
        QString name;
        if (!fnTusinChildFolder(d.DataPath, childRec, name)) {
            // Both lookup failures show a message and return normally, without an exception, so
            // the caller is not told that nothing was written. The number in the message tells an
            // unusable folder (1) from a missing row (2).
            fnMessageDlg(QStringLiteral("C_DATALISTが更新出来ません。(1)"), mtError, mbOK);
            return;
        }
        bool found = false;
        inSystemTransaction(QStringLiteral("TDataSentakuBox.UpdateDataListRecord"), [&](TIBDatabase* db, TIBTransaction* tr) {
            TIBSQL q(db, tr);
            q.SQL.SetText(QStringLiteral("SELECT * FROM Child_DATALIST WHERE (REC=:REC) and (PASNAME LIKE :PASNAME)"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(childRec);
            // LIKE with a leading "%" is a broad first pass over the parent's children; the loop
            // below decides on the exact folder name and stops at the first match.
            q.ParamByName(QStringLiteral("PASNAME")).SetAsString(QStringLiteral("%") + name);
            // Only a folder whose own name is the child's counts ("%01" also
            // matches a child "101").
            for (q.ExecQuery(); !q.Eof() && !found; q.Next()) {
                const QString pas = backslashed(q.FieldByName(QStringLiteral("PASNAME")).AsString());
                if (pas.endsWith(QLatin1Char('\\') + name, Qt::CaseInsensitive)) {
                    childRow = q.FieldByName(QStringLiteral("ROWNO")).AsInteger();
                    childGroup = q.FieldByName(QStringLiteral("GROUPID")).AsInteger();
                    found = true;
                }
            }
            q.Close();
        });
        if (!found) {
            fnMessageDlg(QStringLiteral("C_DATALISTが更新出来ません。(2)"), mtError, mbOK);
            return;
        }
    }

    inSystemTransaction(QStringLiteral("TDataSentakuBox.UpdateDataListRecord"), [&](TIBDatabase* db, TIBTransaction* tr) {
        TIBSQL u(db, tr);
        if (AppType != nvatSA) {
            // The path is bound exactly as GetDataListRecord read it. Normalising its slashes here
            // could keep the equality test from finding the row.
            u.SQL.SetText(QStringLiteral("UPDATE ") + fnTusinCatalogueTable(folder, OemKind) + kSetList
                          + QStringLiteral("WHERE PASNAME=:PASNAME"));
            u.ParamByName(QStringLiteral("PASNAME")).SetAsString(d.DataPath);
        } else if (!child) {
            // Stand-alone data folders are named by their catalogue number;
            // the operator's group keeps another group's row of that number apart.
            bool numeric = false;
            // Takes the last non-empty part of the path, so a trailing separator does no harm, and
            // reads its last four characters: "...\DATA\0012\" gives 12.
            const int32_t rec = backslashed(d.DataPath).section(QLatin1Char('\\'), -1, -1, QString::SectionSkipEmpty)
                                    .right(4)
                                    .toInt(&numeric);
            if (!numeric)
                throw EUserMessageError(QStringLiteral("TfmDataTusin.UpdateDataListRecord"),
                                        QStringLiteral("データフォルダパスが不正です。\r処理を中止します。"));
            u.SQL.SetText(QStringLiteral("UPDATE DATALIST") + kSetList + QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
            u.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
            u.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        } else {
            u.SQL.SetText(QStringLiteral("UPDATE Child_DATALIST") + kSetList
                          + QStringLiteral("WHERE (REC=:REC) and (ROWNO=:ROWNO) and (GROUPID=:GROUPID)"));
            u.ParamByName(QStringLiteral("REC")).SetAsInteger(childRec);
            u.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(childRow);
            // The group comes from the row found above, not from SystemDef.GROUPID, so the update
            // hits that very row.
            u.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(childGroup);
        }
        bindSet(u, d);
        u.ExecQuery();
    });
}
