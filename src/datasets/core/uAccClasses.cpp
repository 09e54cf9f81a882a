/*
 * Keeps a data set's description and working state in an information file beside its database, and
 * reads or changes the same facts in the database and the office catalogue. The installation kind
 * picks the source: with nvatSA it is the information file, otherwise the catalogue's lock first
 * and then the database. Database access goes through DataInfoHooks, so a connect must succeed
 * before the queries run and a disconnect follows them. Shared copies pass between a share folder
 * and a local one under marks in the share's information file, changed while a lock file is held.
 * FDataInfoRec holds the record last written or examined by several of these methods.
 */
#include "datasets/core/uAccClasses.h"

#include "common/uAccDataFileCopy.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccEndRequest.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccQuery.h"
#include "common/z5StringList2.h"
#include "platform/core/FileAccess.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/ini/IniFile.h"

#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "common/z5AppInfo.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "platform/os/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAccClasses, "nv.datasets.core.info")

TDataInfoHooks DataInfoHooks;

namespace {

// DATASTS holds the changing state: working status, share status and who holds them. DATAINFO
// holds the description. They are separate sections so that one can be erased and rewritten
// without touching the other.
const QString SecDataSts = QStringLiteral("DATASTS");
const QString SecDataInfo = QStringLiteral("DATAINFO");
constexpr int DynamicSqlError = 335544569;
constexpr int NoPermission = 335544352;  // no permission for ... access

// A null date becomes an empty string, so a missing date is stored as blank. 1 April 2024 gives
// "2024/04/01".
QString dateText(TDateTime d)
{
    return d.isNull() ? QString() : d.toQDate().toString(QStringLiteral("yyyy/MM/dd"));
}

// Trailing separators of either kind go first, so "/srv/a//" and "x.ini" give "/srv/a/x.ini". The
// loop stops at one character, which keeps a root from being emptied into a relative path.
QString joinLocal(const QString& folder, const QString& file)
{
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    return f + QLatin1Char('/') + file;
}

// The section is erased before it is filled, so a key not written here, such as WORK or an earlier
// operator, is gone afterwards. WriteIniFileDataStatus is the gentler way, changing single keys.
// The caller still has to call UpdateFile.
void writeDataSts(platform::IniFile& ini, const TDataInfomationRec& r)
{
    ini.EraseSection(SecDataSts);
    ini.WriteInteger(SecDataSts, QStringLiteral("STATUS"), r.Status);
    // An operator is written only with a non-zero number. Since the section was just erased, a
    // zero leaves both keys absent, and readSections then reads them back as 0 and an empty name.
    if (r.OpCode != 0) {
        ini.WriteInteger(SecDataSts, QStringLiteral("OPCODE"), r.OpCode);
        ini.WriteString(SecDataSts, QStringLiteral("OPERATOR"), r.OpName);
    }
    ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_STATUS"), r.KyoyuStatus);
    if (r.KyoyuOpCode != 0) {
        ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_OPCODE"), r.KyoyuOpCode);
        ini.WriteString(SecDataSts, QStringLiteral("SHARE_OPERATOR"), r.KyoyuOpName);
    }
    ini.WriteInteger(SecDataSts, QStringLiteral("UPDATE_LOCK"), r.UpdateLock);
    ini.WriteInteger(SecDataSts, QStringLiteral("READ_ONLY"), r.ReadOnly);
}

// Erases the section too, so a key that is to survive must be written here, and readSections must
// read it under the same name. Values to be kept from the file have to be fetched into the record
// beforehand, as keepHeldDescription does.
void writeDataInfo(platform::IniFile& ini, const TDataInfomationRec& r)
{
    const QString& s = SecDataInfo;
    ini.EraseSection(s);
    ini.WriteString(s, QStringLiteral("DATALISTNAME"), r.DataListName);
    ini.WriteString(s, QStringLiteral("CODE"), r.Code);
    ini.WriteInteger(s, QStringLiteral("DATAKBN"), r.DataKbn);
    ini.WriteInteger(s, QStringLiteral("CODEKBN"), r.CodeKbn);
    ini.WriteString(s, QStringLiteral("SHOUGOU"), r.Shougou);
    ini.WriteString(s, QStringLiteral("KANA"), r.Kana);
    ini.WriteInteger(s, QStringLiteral("NENDO"), r.Nendo);
    ini.WriteString(s, QStringLiteral("KISHU"), r.Kishu);
    ini.WriteString(s, QStringLiteral("KIMATU"), r.Kimatu);
    ini.WriteInteger(s, QStringLiteral("TANTO"), r.Tanto);
    ini.WriteInteger(s, QStringLiteral("SITEN"), r.SitenKanri);
    ini.WriteInteger(s, QStringLiteral("SITENCNT"), r.SitenCnt);
    ini.WriteInteger(s, QStringLiteral("BUMON"), r.BumonKanri);
    ini.WriteInteger(s, QStringLiteral("BUMONCNT"), r.BumonCnt);
    ini.WriteInteger(s, QStringLiteral("SIWAKE"), r.Siwake);
    ini.WriteInteger(s, QStringLiteral("TOTALSIWAKE"), r.TotalSiwake);
    // The three numbers are joined by dots, for example 12, 0 and 3 as "12.0.3". Both readers of
    // this key split it at the dots again.
    ini.WriteString(s, QStringLiteral("VERSION1"),
                    QStringLiteral("%1.%2.%3").arg(r.VerMajor).arg(r.VerMinor).arg(r.VerRevision));
    ini.WriteString(s, QStringLiteral("VERSION2"), r.VerText);
    ini.WriteInteger(s, QStringLiteral("GASSANKBN"), r.GassanDataKbn);
    ini.WriteInteger(s, QStringLiteral("USEMYNUMBER"), r.UseMyNumberKbn);
    ini.WriteInteger(s, QStringLiteral("CLOUD_SHARE"), r.CloudShare);
}

// A data set whose definition row holds no client code, list name or company
// name (or whose version could not be read) leaves the file's own values in
// place: the file is not emptied of what was typed into the catalogue.
void keepHeldDescription(const platform::IniFile& ini, TDataInfomationRec& r)
{
    const QString& s = SecDataInfo;
    // A field of nothing but blanks counts as empty. The field itself is passed as the default, so
    // a key missing from the file leaves it as it was.
    auto keep = [&](QString& field, const char* key) {
        if (field.trimmed().isEmpty())
            field = ini.ReadString(s, QLatin1String(key), field);
    };
    keep(r.Code, "CODE");
    keep(r.DataListName, "DATALISTNAME");
    keep(r.Shougou, "SHOUGOU");
    // A major number of 0 stands for a version that was not read. The file's version is taken over
    // as a whole or not at all: "12.0.3" fills all three numbers, while "12.0" or "0.1.2" leaves
    // the record alone.
    if (r.VerMajor == 0) {
        const QStringList v = ini.ReadString(s, QStringLiteral("VERSION1"), QString()).split(u'.');
        if (v.size() == 3 && v[0].toInt() != 0) {
            r.VerMajor = v[0].toInt();
            r.VerMinor = v[1].toInt();
            r.VerRevision = v[2].toInt();
        }
    }
    keep(r.VerText, "VERSION2");
}

// The working mark's lock goes with the state written: held before a working
// state is written (the mark never stands without its holder), released after
// the idle state was written or tried (a state that could not be written,
// on a full disk say, is then put right at the next look).
class MarkHolding {
public:
    // Without a status the object does nothing, which is how a write of the description alone
    // leaves the lock untouched. The count of exceptions in flight is noted here so that the
    // destructor can tell whether one was thrown during the object's life.
    MarkHolding(const QString& folder, std::optional<TNvDataStatus> status)
        : FFolder(folder), FStatus(status), FExceptions(std::uncaught_exceptions())
    {
        if (FStatus && fnIsWorkingStatus(*FStatus))
            fnHoldDataMark(FFolder);
    }
    // The two counts are compared, rather than tested for zero, because the object may itself be
    // created while another exception is unwinding. With 0 at construction, a count of 1 here
    // means the write threw. After a working state nothing is released: the hold outlives this
    // object until an idle state is written.
    ~MarkHolding()
    {
        // An idle state that could not be written (the write threw) leaves the
        // lock file, so the mark is known as ours at the next look.
        if (FStatus && !fnIsWorkingStatus(*FStatus))
            fnReleaseDataMark(FFolder, std::uncaught_exceptions() > FExceptions);
    }
    // A copy would release the same mark a second time, so copying is ruled out.
    MarkHolding(const MarkHolding&) = delete;
    MarkHolding& operator=(const MarkHolding&) = delete;

private:
    QString FFolder;
    std::optional<TNvDataStatus> FStatus;
    int FExceptions;
};

} // namespace

// The cut comes before the trim, so a blank that ends up last because of the cut is removed as
// well. The names written to ENTTEXT pass through here.
QString fnFitDataListName(const QString& name)
{
    return fnTrimSpace(fnLeftStr(name, 40, false));
}

// The folder is mapped to its local form first, and the file takes the base name of DataFileName.
// With S mapped to /mnt/fenmor-share and a base name of "fmacc2", the folder "S:\sv0001" gives
// "/mnt/fenmor-share/sv0001/fmacc2.ini".
QString fnDataInfoIniFileName(const QString& ADataPath)
{
    const QFileInfo data(DataFileName);
    return joinLocal(fnDataPathToLocal(ADataPath), data.completeBaseName() + QStringLiteral(".ini"));
}

// Opens the file for changing, written as UTF-16LE. Callers make their changes on the returned
// object and finish with UpdateFile; the plain looks use an IniReader instead.
platform::IniFile fnDataInfoIniFile(const QString& ADataPath)
{
    platform::IniFile ini(fnDataInfoIniFileName(ADataPath), platform::TextEncoding::Utf16LE);
    ini.SetBelongsTo(joinLocal(fnDataPathToLocal(ADataPath), DataFileName));
    return ini;
}

// ---------------------------------------------------------------------------
// TDataInfomation
// ---------------------------------------------------------------------------

TDataInfomation::TDataInfomation()
{
    // The product list is built once here, and GetSeihinText searches it for the text of a version
    // number.
    FSeihinVerList.Execute(nvstAsc);
    InitRecord(FDataInfoRec);
}

void TDataInfomation::InitRecord(TDataInfomationRec& ADataInfoRec) const
{
    ADataInfoRec = TDataInfomationRec{};
}

// Reads the record from the data database that is connected at the moment; connecting and
// disconnecting are the caller's part. Returns 1 when the whole read went through and 0 when there
// is no connection or a read failed. After a failure the record may be partly filled, so the
// result has to be looked at before the fields are trusted.
int32_t TDataInfomation::GetDataInfoRec(TDataInfomationRec& ADataInfoRec)
{
    InitRecord(ADataInfoRec);
    const TAccDbLink& link = AccDbLink();
    // No connection is an ordinary outcome: the record stays blank and no message is shown.
    if (!link.IBDatabaseDAT || !link.IBTransactionDAT || !link.IBDatabaseDAT->Connected())
        return 0;
    const QString message = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
    try {
        platform::OwnTransaction own(*link.IBTransactionDAT, platform::TransactionEnd::Commit);
        TIBQuery q(link.IBDatabaseDAT, link.IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,DATALOCK"));
        q.SQL.Add(QStringLiteral("FROM ACCDEF1"));
        q.SQL.Add(QStringLiteral("WHERE REC=1"));
        q.Open();
        // A definition table without its row is not an error. The fields keep their initial values
        // and the reading goes on with the version.
        if (!q.Eof()) {
            ADataInfoRec.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
            ADataInfoRec.Code = q.FieldByName(QStringLiteral("SCODE1")).AsString();
            ADataInfoRec.DataKbn = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            ADataInfoRec.CodeKbn = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            ADataInfoRec.Shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
            ADataInfoRec.Kana = q.FieldByName(QStringLiteral("SKANA")).AsString();
            ADataInfoRec.Nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
            ADataInfoRec.Kishu = dateText(q.FieldByName(QStringLiteral("KISHU")).AsDateTime());
            ADataInfoRec.Kimatu = dateText(q.FieldByName(QStringLiteral("KIMATU")).AsDateTime());
            ADataInfoRec.Tanto = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
            ADataInfoRec.SitenKanri = q.FieldByName(QStringLiteral("SITEN")).AsInteger();
            ADataInfoRec.BumonKanri = q.FieldByName(QStringLiteral("BUMON")).AsInteger();
            ADataInfoRec.UpdateLock = q.FieldByName(QStringLiteral("DATALOCK")).AsInteger();
        }
        q.Close();

        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION"));
        q.SQL.Add(QStringLiteral("WHERE REC=1"));
        q.SQL.Add(QStringLiteral("ORDER BY MAJOR,MINOR1,MINOR2"));
        q.Open();
        if (!q.Eof()) {
            ADataInfoRec.VerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            ADataInfoRec.VerMinor = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
            ADataInfoRec.VerRevision = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
            // An installed hook supplies the product text in place of the list built in the
            // constructor.
            ADataInfoRec.VerText = DataInfoHooks.SeihinText
                                       ? DataInfoHooks.SeihinText(ADataInfoRec.VerMajor, ADataInfoRec.VerMinor)
                                       : GetSeihinText(ADataInfoRec.VerMajor, ADataInfoRec.VerMinor);
        }
        q.Close();

        // Runs one counting statement on the shared query object. SetText replaces the earlier
        // statement, and the query is closed again before the count is returned, so the next
        // statement can use it.
        auto count = [&q](const QString& sql) {
            q.SQL.SetText(sql);
            q.Open();
            const int32_t n = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
            q.Close();
            return n;
        };
        // The masters are counted only when the data set's own flag is above 0. Otherwise the
        // count keeps the value InitRecord gave it.
        if (ADataInfoRec.SitenKanri > 0)
            ADataInfoRec.SitenCnt = count(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\nWHERE SCODE <> ''"));
        if (ADataInfoRec.BumonKanri > 0)
            ADataInfoRec.BumonCnt = count(QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE <> ''"));

        if (DataInfoHooks.YukouSiwakeCount)
            ADataInfoRec.Siwake = DataInfoHooks.YukouSiwakeCount(QString());
        if (DataInfoHooks.SiwakeCount)
            ADataInfoRec.TotalSiwake = DataInfoHooks.SiwakeCount(QString());

        // A failed read of the consolidation kind fails the whole record (reported
        // below): read as 0 it would list a consolidated data set as an ordinary one.
        ADataInfoRec.GassanDataKbn = static_cast<uint8_t>(fnVarToIntDef(
            ReadAccRegValue(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), QStringLiteral("整数"),
                           QStringLiteral("0")),
            0));
        ADataInfoRec.UseMyNumberKbn = fnVarToIntDef(
            ReadAccRegValue(QStringLiteral("基本設定"), QStringLiteral("＃USE"), QStringLiteral("整数"), QStringLiteral("0")), 0);

        const QString version = QStringLiteral("%1.%2.%3")
                                    .arg(ADataInfoRec.VerMajor)
                                    .arg(ADataInfoRec.VerMinor)
                                    .arg(ADataInfoRec.VerRevision);
        // CLOUD_LINE and READ_ONLY are optional columns: a data set without
        // them reads as not shared and not read-only.
        const bool cloud = DataInfoHooks.IsCloudShare && DataInfoHooks.IsCloudShare(false)
                           && fnIsVersionNewer(version, QStringLiteral("11.0.0"));
        // The two limits differ at their edge: READ_ONLY is looked for from 12.0.0 itself,
        // CLOUD_LINE only above 11.0.0. So 11.0.0 asks for neither, 11.5.0 for CLOUD_LINE alone
        // when the hook reports sharing, and 12.0.0 can ask for both.
        const bool readOnly = fnIsVersionSameOrNewer(version, QStringLiteral("12.0.0"));
        if (cloud || readOnly) {
            // All columns are selected because naming one that the table lacks would fail the
            // statement. FieldIndex then tells whether the column is there before it is read.
            q.SQL.SetText(QStringLiteral("SELECT *\nFROM ACCDEF1\nWHERE REC=1"));
            q.Open();
            if (!q.Eof()) {
                if (cloud && q.FieldIndex(QStringLiteral("CLOUD_LINE")) >= 0
                    && q.FieldByName(QStringLiteral("CLOUD_LINE")).AsInteger() > 0)
                    ADataInfoRec.CloudShare = nvcsUse;
                if (readOnly && q.FieldIndex(QStringLiteral("READ_ONLY")) >= 0)
                    ADataInfoRec.ReadOnly = q.FieldByName(QStringLiteral("READ_ONLY")).AsInteger();
            }
            q.Close();
        }
        own.Commit();
        return 1;
    } catch (const EIBError& e) {
        // This error is passed on to the caller without a message, so whoever connected must
        // disconnect before it travels further. The overload that takes a folder does that.
        if (e.IBErrorCode() == DynamicSqlError)
            throw;
        // A user without the right to read the data set is told why by the
        // road that reads it, not by the engine's words here.
        if (e.HasGDSCode(NoPermission)) {
            qCWarning(lcAccClasses) << "the data set's information may not be read:" << e.what();
            return 0;
        }
        pcErrFbAccess(e, QStringLiteral("TDataInfomation.GetDataInfoRec"), message, true);
        return 0;
    } catch (const std::exception& e) {
        pcMessageDlgDetail(message, QString(), mtError);
        (void)e;
        return 0;
    }
}

// An empty ASection writes both sections, and a section's name writes that one. The record is
// copied into FDataInfoRec first, and values kept from the file go into that copy, so the caller's
// record is not changed.
void TDataInfomation::WriteIniFile(const QString& ADataPath, const QString& ASection, const TDataInfomationRec& ARec)
{
    // Information files are written only under nvatSA. For another installation kind or a blank
    // path the call ends quietly, and the other writing methods below start with the same test.
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    FDataInfoRec = ARec;
    // The mark's lock follows the state, so it is touched only when DATASTS is written. A call for
    // DATAINFO alone passes no status and leaves a running road's hold in place.
    const bool stateWritten = ASection.isEmpty() || ASection == SecDataSts;
    // Declared before the file object, so it is destroyed after it: the hold is taken before the
    // working state reaches the disk and given up after the idle state did.
    MarkHolding holding(ADataPath, stateWritten ? std::optional<TNvDataStatus>(ARec.Status) : std::nullopt);
    platform::IniFile ini = fnDataInfoIniFile(ADataPath);
    if (stateWritten)
        writeDataSts(ini, FDataInfoRec);
    if (ASection.isEmpty() || ASection == SecDataInfo) {
        // Has to run before writeDataInfo, which erases the very section these values are read
        // from.
        keepHeldDescription(ini, FDataInfoRec);
        writeDataInfo(ini, FDataInfoRec);
    }
    ini.UpdateFile();
}

// Writes the description exactly as given, so a blank field blanks the file's value, unlike
// WriteIniFile. The state section and the mark's lock are left alone.
void TDataInfomation::WriteIniFileReplaced(const QString& ADataPath, const TDataInfomationRec& ARec)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    FDataInfoRec = ARec;
    platform::IniFile ini = fnDataInfoIniFile(ADataPath);
    writeDataInfo(ini, FDataInfoRec);
    ini.UpdateFile();
}

// Changes the working status and its holder and leaves the share marks, the locks and the
// description as they are. A status other than nvdsNone is signed with the current operator;
// nvdsNone removes the signature.
void TDataInfomation::WriteIniFileDataStatus(const QString& ADataPath, TNvDataStatus AStatus)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    MarkHolding holding(ADataPath, AStatus);
    platform::IniFile ini = fnDataInfoIniFile(ADataPath);
    ini.WriteString(SecDataSts, QStringLiteral("STATUS"), QString::number(AStatus));
    if (AStatus == nvdsNone) {
        ini.DeleteKey(SecDataSts, QStringLiteral("OPCODE"));
        ini.DeleteKey(SecDataSts, QStringLiteral("OPERATOR"));
        // The work files noted for the mark are done with.
        ini.DeleteKey(SecDataSts, QStringLiteral("WORK"));
    } else {
        ini.WriteString(SecDataSts, QStringLiteral("OPCODE"), QString::number(SystemDef.OPCODE));
        ini.WriteString(SecDataSts, QStringLiteral("OPERATOR"), SystemDef.OPNAME);
    }
    // The file is written before the notes in the work folder are forgotten. When the write
    // throws, the notes are still there together with the mark they belong to.
    ini.UpdateFile();
    // Those kept outside the folder were noted in the program's work folder.
    if (AStatus == nvdsNone)
        fnForgetDataMarkWork(ADataPath);
}

// Changes one key and writes the file at once, so three calls are three writes. With ADelete the
// value is ignored. The mark's lock is not handled here, so a working status belongs in
// WriteIniFileDataStatus.
void TDataInfomation::WriteIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey,
                                    const QString& AValue, bool ADelete)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    platform::IniFile ini = fnDataInfoIniFile(ADataPath);
    if (ADelete)
        ini.DeleteKey(ASection, AKey);
    else
        ini.WriteString(ASection, AKey, AValue);
    ini.UpdateFile();
}

// A missing key, another installation kind, a blank path and an unreadable file all give the same
// empty string. A caller that must tell them apart cannot use this method.
QString TDataInfomation::ReadIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey) const
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return QString();
    try {
        const platform::IniReader ini(fnDataInfoIniFileName(ADataPath));
        return ini.ReadString(ASection, AKey, QString());
    } catch (const platform::IniError& e) {
        qCWarning(lcAccClasses) << "the information file of" << ADataPath << "is not read:" << e.what();
        return QString();
    }
}

// ---------------------------------------------------------------------------
// TMojiBunkatu
// ---------------------------------------------------------------------------

void TMojiBunkatu::Clear()
{
    FMojiArray.clear();
    FItemCount = 0;
}

// Splits a text at the delimiter, with quoted items. With a comma as delimiter, the text
// "a,""b""",c, gives three items: a,"b" then c then an empty one. FUseStringList2 hands the work
// to TStringList2 instead. The result has at least one item, even for an empty text.
void TMojiBunkatu::Execute(const QString& AText)
{
    Clear();
    if (FUseStringList2) {
        TStringList2 list;
        list.Delimiter = FDelimiter;
        list.QuoteChar = u'"';
        list.setDelimitedText2(AText);
        for (const QString& s : list)
            FMojiArray.push_back(s);
    } else {
        const QChar quote = u'"';
        const qsizetype n = AText.size();
        qsizetype p = 0;
        while (p < n) {
            QString item;
            // A quote opens a quoted item only as its first character; further in it is ordinary
            // text. Inside, a doubled quote stands for one, and delimiters lose their meaning.
            // Without a closing quote the item runs to the end of the text.
            if (AText[p] == quote) {
                ++p;
                while (p < n) {
                    if (AText[p] == quote) {
                        if (p + 1 < n && AText[p + 1] == quote) {
                            item += quote;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    item += AText[p++];
                }
            }
            // Text between a closing quote and the next delimiter is added to the item, so "ab"cd
            // becomes abcd. For an unquoted item this loop reads the whole of it.
            while (p < n && AText[p] != FDelimiter)
                item += AText[p++];
            FMojiArray.push_back(item);
            // A delimiter at the very end is followed by one more, empty item: "a.b." split at the
            // dot gives a, b and an empty string. Without the inner push the loop would end before
            // adding it.
            if (p < n) {  // at a delimiter
                ++p;
                if (p == n)
                    FMojiArray.push_back(QString());
            }
        }
    }
    if (FMojiArray.empty())
        FMojiArray.push_back(QString());
    FItemCount = static_cast<int32_t>(FMojiArray.size());
}

// Cuts the text into pieces of ALength UTF-16 units, the last one possibly shorter. An empty text
// or a length of 0 or less gives one empty item.
void TMojiBunkatu::Execute(const QString& AText, int32_t ALength)
{
    Clear();
    const qsizetype n = AText.size();
    qsizetype pos = 0;
    while (pos < n && ALength > 0) {
        qsizetype len = ALength;
        const qsizetype last = pos + ALength - 1;
        // A piece that would end on the first half of a surrogate pair is made one unit shorter,
        // and the pair opens the next piece. With length 3, a, b, a pair and c become "ab" and
        // then the pair with c. The test for len above 1 keeps a length of 1 from shrinking to 0,
        // which would stop the loop from advancing.
        if (last < n && AText[last].isHighSurrogate() && len > 1)
            --len;
        FMojiArray.push_back(AText.mid(pos, len));
        pos += len;
    }
    if (FMojiArray.empty())
        FMojiArray.push_back(QString());
    FItemCount = static_cast<int32_t>(FMojiArray.size());
}

QString TMojiBunkatu::ItemGetter(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount)
        return QString();
    return FMojiArray[static_cast<std::size_t>(AIndex)];
}

// ---------------------------------------------------------------------------
// TSeihinVersionList
// ---------------------------------------------------------------------------

TSeihinVersionList::TSeihinVersionList()
{
    // The name chosen here is what Execute looks for among the registry keys. Kinds 2 and 3 have
    // names of their own, and the others use RegKey.
    FProductName = AppInfo.RegKey;
    if (AppKind == 2)
        FProductName = AppInfo.CorvikRegKey;
    else if (AppKind == 3)
        FProductName = AppInfo.VezoruduRegKey;
}

void TSeihinVersionList::Clear()
{
    FSeihinListRec.clear();
    FItemString.clear();
    FItemCount = 0;
}

QString TSeihinVersionList::ItemStrings() const
{
    return FItemString.join(QStringLiteral("\r\n"));
}

// Collects the products in a fixed order: the optional top item, the versions known by number,
// then those found in the registry. Sorting comes next and the texts last, so an index means the
// same entry in both lists.
void TSeihinVersionList::Execute(TNvSortType ASortType)
{
    Clear();
    if (!FTopItem.isEmpty())
        FSeihinListRec.push_back({0, 0, 0, FTopItem});
    // The label is the major number plus 8: 17 gives "25版" and 18 gives "26版". With AppVerMajor at
    // 19 three entries are made, and below 17 none.
    for (int32_t j = 17; j <= SystemDef.AppVerMajor; ++j)
        FSeihinListRec.push_back({j, 0, 0, QStringLiteral("%1版").arg(j + 8)});

    const QString root = QStringLiteral("HKEY_LOCAL_MACHINE");
    const QString product = FProductName.toUpper();
    if (!AppInfo.ComRegKey.isEmpty()) {
        for (const QString& sub : platform::registry::subKeys(root, AppInfo.ComRegKey)) {
            // A key belongs to the product when its name contains the product name in any letter
            // case. An empty product name is skipped, because every key contains the empty string.
            if (product.isEmpty() || !sub.toUpper().contains(product))
                continue;
            const QString key = AppInfo.ComRegKey + QLatin1Char('\\') + sub;
            TMojiBunkatu parts;
            parts.SetDelimiter(u'.');
            parts.Execute(platform::registry::readValue(root, key, QStringLiteral("Version")).toString());
            // Only a version of exactly three parts is accepted. "18.2.1" gives major 18 and minor
            // 2; the third part is not kept.
            if (parts.ItemCount() != 3)
                continue;
            bool ok = false;
            TDataVersionRec r;
            r.Major = parts.Items(0).toInt(&ok);
            if (!ok)
                r.Major = 0;
            r.Minor = parts.Items(1).toInt(&ok);
            if (!ok)
                r.Minor = 0;
            r.Memo = platform::registry::readValue(root, key, QStringLiteral("Type")).toString();
            // Entries are the same when major and minor agree. A registry version 18.0 is
            // therefore dropped when the loop above already made 18.0, and the made label stays,
            // while 18.2 is added beside it. Majors up to 16 are left out.
            const bool known = std::any_of(FSeihinListRec.begin(), FSeihinListRec.end(), [&](const TDataVersionRec& e) {
                return e.Major == r.Major && e.Minor == r.Minor;
            });
            if (r.Major > 16 && !known)
                FSeihinListRec.push_back(r);
        }
    }
    // Only nvstDesc sorts; otherwise the entries stay in the order they were collected. For
    // example 17.0, 18.0, 18.2 becomes 18.2, 18.0, 17.0.
    if (ASortType == nvstDesc) {
        // The top item has version 0.0 and would sink to the end, so sorting starts behind it.
        const std::size_t first = FTopItem.isEmpty() ? 0 : 1;
        // Neighbours swap only while out of order, so equal entries keep their order.
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (std::size_t i = first; i + 1 < FSeihinListRec.size(); ++i) {
                const TDataVersionRec& a = FSeihinListRec[i];
                const TDataVersionRec& b = FSeihinListRec[i + 1];
                if (a.Major < b.Major || (a.Major == b.Major && a.Minor < b.Minor)) {
                    std::swap(FSeihinListRec[i], FSeihinListRec[i + 1]);
                    swapped = true;
                }
            }
        }
    }
    // The texts are taken after sorting, so that position i here and in FSeihinListRec is the same
    // product. Filling them earlier would pair names with the wrong versions.
    for (const TDataVersionRec& r : FSeihinListRec)
        FItemString << r.Memo;
    FItemCount = static_cast<int32_t>(FSeihinListRec.size());
}

QString TSeihinVersionList::ItemGetter(int32_t AIndex) const
{
    return AIndex < 0 || AIndex >= FItemCount ? QString() : FItemString.value(AIndex);
}

// Gives "major.minor", for example "18.0". An entry numbered 0.0, such as the top item, gives an
// empty string, so it cannot match a version looked for.
QString TSeihinVersionList::ItemGetterVersion(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount)
        return QString();
    const TDataVersionRec& r = FSeihinListRec[static_cast<std::size_t>(AIndex)];
    if (r.Major == 0 && r.Minor == 0)
        return QString();
    return QStringLiteral("%1.%2").arg(r.Major).arg(r.Minor);
}

QString TSeihinVersionList::ItemGetterSeihin(int32_t AIndex) const
{
    return AIndex < 0 || AIndex >= FItemCount ? QString() : FSeihinListRec[static_cast<std::size_t>(AIndex)].Memo;
}

// Compares exactly, letter case included, and gives the first match or -1.
int32_t TSeihinVersionList::GetListIndex(const QString& ASeihin) const
{
    for (int32_t i = 0; i < FItemCount; ++i) {
        if (FSeihinListRec[static_cast<std::size_t>(i)].Memo == ASeihin)
            return i;
    }
    return -1;
}

// The revision plays no part in the lookup. When the list holds 17.0 the answer for 17 and 0 is
// its label "25版"; a version the list lacks, such as 12.3, comes back as the text "12.3".
QString TDataInfomation::GetSeihinText(int32_t AMajor, int32_t AMinor) const
{
    const QString text = QStringLiteral("%1.%2").arg(AMajor).arg(AMinor);
    for (int32_t i = 0; i < FSeihinVerList.ItemCount(); ++i) {
        if (FSeihinVerList.ItemGetterVersion(i) == text)
            return FSeihinVerList.ItemGetter(i);
    }
    return text;
}

// ---------------------------------------------------------------------------
// TDataInfomation: reading a folder's state
// ---------------------------------------------------------------------------

namespace {

const QString MsgShareDown = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている \rまたは 共有サーバー上のデータ領域が削除された可能性があります。\r処理を中止します。");
const QString MsgShareHason = QStringLiteral(
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\rデータのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString MsgShareGone =
    QStringLiteral("共有サーバー上のデータ領域が削除された可能性があります。\r現在の領域設定情報でデータ領域を作成します。");

// The data database file of a folder in the folder's own form.
QString dataFileOf(const QString& folder)
{
    return fnDataPathJoin(folder, DataFileName);
}

// A template because both kinds of file object are read: an IniReader for a plain look, and an
// IniFile that is about to be changed, so that checking and changing work on one opened file.
// Missing keys get the defaults given here. The version numbers alone keep their earlier value
// when VERSION1 is absent.
template <class Ini>
void readSections(const Ini& ini, TDataInfomationRec& r)
{
    const QString& st = SecDataSts;
    const QString& in = SecDataInfo;
    auto integer = [&ini](const QString& s, const char* key, int def) {
        return ini.ReadInteger(s, QString::fromLatin1(key), def);
    };
    // The number comes from a file and may lie outside the enumeration. It is checked before the
    // cast, and a number out of range reads as nvdsNone. The share status is treated the same way.
    const int status = integer(st, "STATUS", 1);
    r.Status = status >= 0 && status <= nvdsHason ? static_cast<TNvDataStatus>(status) : nvdsNone;
    r.OpCode = integer(st, "OPCODE", 0);
    r.OpName = ini.ReadString(st, QStringLiteral("OPERATOR"), QString());
    const int share = integer(st, "SHARE_STATUS", 1);
    r.KyoyuStatus = share >= 0 && share <= nvksExec ? static_cast<TNvKyoyuStatus>(share) : nvksNone;
    r.KyoyuOpCode = integer(st, "SHARE_OPCODE", 0);
    r.KyoyuOpName = ini.ReadString(st, QStringLiteral("SHARE_OPERATOR"), QString());
    r.UpdateLock = integer(st, "UPDATE_LOCK", 0);
    r.ReadOnly = integer(st, "READ_ONLY", 0);

    r.DataListName = ini.ReadString(in, QStringLiteral("DATALISTNAME"), QString());
    r.Code = ini.ReadString(in, QStringLiteral("CODE"), QString());
    r.DataKbn = integer(in, "DATAKBN", 0);
    r.CodeKbn = integer(in, "CODEKBN", 0);
    r.Shougou = ini.ReadString(in, QStringLiteral("SHOUGOU"), QString());
    r.Kana = ini.ReadString(in, QStringLiteral("KANA"), QString());
    r.Nendo = integer(in, "NENDO", 0);
    r.Kishu = ini.ReadString(in, QStringLiteral("KISHU"), QString());
    r.Kimatu = ini.ReadString(in, QStringLiteral("KIMATU"), QString());
    r.Tanto = integer(in, "TANTO", 0);
    r.SitenKanri = integer(in, "SITEN", 0);
    r.SitenCnt = integer(in, "SITENCNT", 0);
    r.BumonKanri = integer(in, "BUMON", 0);
    r.BumonCnt = integer(in, "BUMONCNT", 0);
    r.Siwake = integer(in, "SIWAKE", 0);
    r.TotalSiwake = integer(in, "TOTALSIWAKE", 0);
    const QString version = ini.ReadString(in, QStringLiteral("VERSION1"), QString());
    // Read part by part, more leniently than in keepHeldDescription: a missing or unreadable part
    // becomes 0, so "12.x" gives 12, 0, 0.
    if (!version.isEmpty()) {
        const QStringList parts = version.split(QLatin1Char('.'));
        int32_t* target[] = {&r.VerMajor, &r.VerMinor, &r.VerRevision};
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const int v = parts.value(i).trimmed().toInt(&ok);
            *target[i] = ok ? v : 0;
        }
    }
    r.VerText = ini.ReadString(in, QStringLiteral("VERSION2"), QString());
    r.GassanDataKbn = static_cast<uint8_t>(integer(in, "GASSANKBN", 0));
    r.UseMyNumberKbn = integer(in, "USEMYNUMBER", 0);
    r.CloudShare = integer(in, "CLOUD_SHARE", 0) == 1 ? nvcsUse : nvcsUnUse;
    // A file without a list name shows the fitted SHOUGOU in its place. Only the record is filled;
    // the file is not changed by this.
    if (r.DataListName.isEmpty())
        r.DataListName = fnFitDataListName(r.Shougou);
}

// An exclusive lock of a share folder's marks: an flock()ed hidden file
// beside the information file. The kernel releases it when the process ends,
// so a crash never leaves the share locked.
class ShareMarkLock {
public:
    // Construction may end without the lock, so the user has to ask locked() before touching the
    // marks. The lock file is created when needed and left behind afterwards; its presence alone
    // means nothing.
    explicit ShareMarkLock(const QString& localFolder)
    {
        const QByteArray path = QFile::encodeName(localFolder + QStringLiteral("/.sharemark.lock"));
        // O_CLOEXEC matters because an flock belongs to the open file: a started program that
        // inherited the descriptor would keep the share locked after this one closed it. For the
        // same reason a second ShareMarkLock on the same folder in this process waits for the
        // first, so setShareMarks must not be called while one is held.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return;
        // Wait up to 30 s for a machine that is writing the marks.
        for (int i = 0; i < 1500; ++i) {
            // Asking without blocking keeps the wait bounded: 1500 tries with 20 ms between them
            // make the 30 seconds. A lock held elsewhere and an interrupted call are tried again;
            // another error, which waiting would not cure, ends the loop at once.
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            ::usleep(20000);
        }
    }
    ~ShareMarkLock()
    {
        if (m_fd >= 0) {
            if (m_locked)
                ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    ShareMarkLock(const ShareMarkLock&) = delete;
    ShareMarkLock& operator=(const ShareMarkLock&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// A share fetch or send never goes through a link: a data folder on the share
// that is a link, or a link standing where a data set's file must be, could
// lead anywhere (out of the share, into another data set). The road is
// refused in words before anything is written; `road` names it. The files
// of `srcDir` are listed only once the share folder is known to be no link.
bool refusedForLink(const QString& shareFolder, const QString& srcDir, const QString& road)
{
    // With a trailing "/" the system follows a link before looking at it, so the path is tidied
    // before the test. Otherwise a linked folder could pass as an ordinary one.
    const QString folder = QDir::cleanPath(shareFolder);
    if (QFileInfo(folder).isSymLink()) {
        qCWarning(lcAccClasses).noquote() << "refused: the share folder is a link:" << folder;
        fnMessageDlg(QStringLiteral("共有データのフォルダがリンクのため、%1を中止しました。\r【データフォルダ】\r　%2").arg(road, folder),
                     mtWarning, mbOK);
        return true;
    }
    for (const QString& f : fnDataSetFiles(srcDir)) {
        if (QFileInfo(srcDir + QLatin1Char('/') + f).isSymLink()) {
            qCWarning(lcAccClasses).noquote() << "refused: a data set's file is a link:" << srcDir + QLatin1Char('/') + f;
            fnMessageDlg(QStringLiteral("データのファイル「%1」がリンクのため、%2を中止しました。\r【データフォルダ】\r　%3")
                             .arg(f, road, srcDir),
                         mtWarning, mbOK);
            return true;
        }
    }
    return false;
}

// Copies the named files of srcDir into dstDir: first all into a hidden
// temporary folder inside dstDir, then each moved into place by rename (the
// information file last). Nothing in dstDir changes unless every copy worked.
bool copyDataSetFiles(const QString& srcDir, const QStringList& files, const QString& dstDir)
{
    // A name taken by a folder in the target cannot be replaced: refuse
    // before anything is copied.
    for (const QString& f : files) {
        // Looked at for the whole list before the temporary folder is made, so this refusal leaves
        // no trace in the target.
        if (QFileInfo(dstDir + QLatin1Char('/') + f).isDir())
            return false;
    }
    // The process number tells programs on one machine apart, and the counter tells the calls
    // within one program apart: process 4711 uses ".copy-4711-0", then ".copy-4711-1". The folder
    // lies inside the target so that the later moves stay on one file system, where a rename is
    // possible.
    static std::atomic<int> serial{0};
    const QString temp = dstDir + QStringLiteral("/.copy-%1-%2").arg(::getpid()).arg(serial++);
    QDir tempDir(temp);
    if (!QDir().mkpath(temp))
        return false;
    bool ok = true;
    for (const QString& f : files) {
        if (!fnCopyDataSetFile(srcDir + QLatin1Char('/') + f, temp + QLatin1Char('/') + f)) {
            ok = false;
            break;
        }
    }
    // The information file goes last, so it does not stand in the target before the data it
    // describes: a.ini, a.dat, a.log are moved as a.dat, a.log, a.ini. A move that fails ends the
    // loop, and the files moved before it stay in place.
    if (ok) {
        QStringList order = files;
        std::stable_partition(order.begin(), order.end(),
                              [](const QString& f) { return !f.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive); });
        // A file of another letter case than the source's would stay beside the new one.
        const QStringList existing = QDir(dstDir).entryList(QDir::Files);
        for (const QString& f : order) {
            // For a new "FMACC2.INI" an existing "fmacc2.ini" is removed, while a file of exactly
            // the same name is left for the move to replace.
            for (const QString& e : existing) {
                if (e != f && e.compare(f, Qt::CaseInsensitive) == 0)
                    QFile::remove(dstDir + QLatin1Char('/') + e);
            }
            // A file new in the target takes the sharing of its data set.
            if (!platform::PlaceOver(temp + QLatin1Char('/') + f, dstDir + QLatin1Char('/') + f, dstDir + QLatin1Char('/') + DataFileName)) {
                ok = false;
                break;
            }
        }
    }
    // Runs after success and failure alike, so neither a half-finished copy nor an emptied folder
    // stays in the target.
    tempDir.removeRecursively();
    return ok;
}

} // namespace

bool fnShareFolderRefusedForLink(const QString& AKyoyuPath, const QString& ARoad)
{
    const QString share = fnDataPathToLocal(AKyoyuPath);
    return refusedForLink(share, share, ARoad);
}

// Without an installed hook this counts as a failed connect, so callers take their ordinary
// failure path.
bool TDataInfomation::connectData(const QString& host, const QString& folder, bool iniWrite)
{
    return DataInfoHooks.Connect && DataInfoHooks.Connect(host, folder, iniWrite);
}

void TDataInfomation::disconnectData(const QString& folder, bool iniWrite)
{
    if (DataInfoHooks.Disconnect)
        DataInfoHooks.Disconnect(folder, iniWrite);
}

// Opens the data set of a folder, reads its record and closes it again. Only under nvatSA is the
// path mapped to a local folder; otherwise it is passed on as it is stored. A data set whose
// database file is not found gives 0 without a connection being tried.
int32_t TDataInfomation::GetDataInfoRec(const QString& ADataPath, TDataInfomationRec& ADataInfoRec)
{
    InitRecord(ADataInfoRec);
    const QString folder = FAppType == nvatSA ? fnDataPathToLocal(ADataPath) : ADataPath;
    if (!DataInfoHooks.AccFileExists || !DataInfoHooks.AccFileExists(dataFileOf(folder), FAppType))
        return 0;
    int32_t result = 0;
    if (connectData(SystemDef.SERVERNAME, folder, false)) {
        // The other overload lets one database error through, and the connection must not stay
        // open behind it. The call is closed here first and the error then passed on.
        try {
            result = GetDataInfoRec(ADataInfoRec);
        } catch (...) {
            disconnectData(folder, false);
            throw;
        }
    }
    // Runs after a failed connect as well, as the other callers in this class do it.
    disconnectData(folder, false);
    return result;
}

int32_t TDataInfomation::GetLocalDataInfoRec(const QString& ADataPath, TDataInfomationRec& ADataInfoRec)
{
    // The data module opens a data set as the installation does: for this
    // read the installation is this computer alone.
    const TNvAppType installed = ::AppType;
    const TNvAppType mine = FAppType;
    // The kind is switched both in the object and in the global that the rest of the program
    // reads. The guard puts both back however the read ends, an exception included.
    const auto back = qScopeGuard([this, installed, mine] {
        ::AppType = installed;
        FAppType = mine;
    });
    ::AppType = nvatSA;
    FAppType = nvatSA;
    return GetDataInfoRec(ADataPath, ADataInfoRec);
}

int32_t TDataInfomation::ReadIniFile(const QString& ADataPath, TDataInfomationRec& ADataInfoRec)
{
    return ReadIniFile(SystemDef.SERVERNAME, ADataPath, ADataInfoRec);
}

// Looks for a lock on the folder's catalogue row. Returns 0 when the caller has to stop, with the
// record telling why: nvdsLock with its holder, or nvdsError once the program is ending. Returns 1
// when no lock was found, which includes a catalogue that is not connected.
int32_t TDataInfomation::readLockFromCatalogue(const QString& ADataPath, TDataInfomationRec& r)
{
    const TAccDbLink& link = AccDbLink();
    if (!link.IBDatabaseDEF || !link.IBTransactionDEF || !link.IBDatabaseDEF->Connected())
        return 1;
    // Once the program has told the user the connection was lost it asks the
    // server nothing more: the data set's state is unknown and nothing runs on
    // it.
    if (fnProgramEnding()) {
        r.Status = nvdsError;
        return 0;
    }
    // The column is upper-cased in the statement as well, so letter case does not matter. The path
    // has to be in its stored form, since that is what the catalogue holds.
    const QString upper = ADataPath.toUpper();
    // The folder's row is in the main catalogue (DATALIST) or in a data
    // place's (DATALIST_EX). Which one is not read from the path: a "DATA"
    // folder anywhere above a place's folder (a server's /data/places, say)
    // would send the question to the wrong table and miss a take-out's lock.
    // The main catalogue is asked first, the places' table when the main one
    // has no row of the folder.
    // The transaction starts inside the guard: a server lost before this
    // look fails it as any of its reads would.
    std::optional<platform::OwnTransaction> own;
    bool locked = false;
    // A user who may read the catalogue but not its operator list still
    // reads the lock: asked again without the holder's name.
    bool withNames = true;
    // Runs twice at most: a second round is asked for only while withNames is set, and asking for
    // it clears withNames.
    for (bool retry = true; retry;) {
        retry = false;
        try {
            own.emplace(*link.IBTransactionDEF, platform::TransactionEnd::Commit);
            for (const QString& table : {QStringLiteral("DATALIST"), QStringLiteral("DATALIST_EX")}) {
                TIBQuery q(link.IBDatabaseDEF, link.IBTransactionDEF);
                q.SQL.Add(withNames ? QStringLiteral("SELECT D.DATALOCK,O.OPNAME,") : QStringLiteral("SELECT D.DATALOCK,'' AS OPNAME,"));
                q.SQL.Add(QStringLiteral("D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,D.UPDATE_LOCK,D.VER_TEXT"));
                q.SQL.Add(QStringLiteral(",D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2"));
                q.SQL.Add(QStringLiteral(",D.CLOUD"));
                q.SQL.Add(QStringLiteral(",D.READ_ONLY"));
                q.SQL.Add(QStringLiteral("FROM ") + table + QStringLiteral(" D"));
                // The operator's number is the remainder of the lock's absolute value by
                // DataLockRoadStep, so plain locks and those of a road find the same operator row.
                // The outer join keeps the catalogue row even when no operator matches.
                if (withNames)
                    q.SQL.Add(QStringLiteral("LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND MOD(ABS(D.DATALOCK),%1)=O.OPCODE)").arg(DataLockRoadStep));
                q.SQL.Add(QStringLiteral("WHERE (UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)"));
                q.ParamByName(QStringLiteral("PASNAME")).SetAsString(upper);
                q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
                q.Open();
                // What ends the search is a row, not a lock. An unlocked row in DATALIST is an
                // answer too, and DATALIST_EX is then not asked.
                const bool found = !q.Eof();
                // Several rows may name the same folder. Unlocked ones are passed over, and of
                // several locked ones the last read fills the record.
                for (; !q.Eof(); q.Next()) {
                    const int32_t lock = q.FieldByName(QStringLiteral("DATALOCK")).AsInteger();
                    if (lock == 0)
                        continue;
                    locked = true;
                    r.Status = nvdsLock;
                    // The raw lock value is kept only for a road's lock; ReadIniFile uses it to
                    // recognise a stopped rebuild. The operator code set next carries the group in
                    // front: group 2 and operator 15 give 20015.
                    r.RoadLock = fnIsRoadDataLock(lock) ? lock : 0;
                    // The lock holds the operator's number; the operator list may
                    // not know it (an operator removed since, another office's).
                    r.OpCode = fnDataLockOperator(lock) + SystemDef.GROUPID * 10000;
                    r.OpName = q.FieldByName(QStringLiteral("OPNAME")).AsString();
                    // A row with DATATYPE 0 contributes the lock and its holder only, and the
                    // description fields stay blank.
                    if (q.FieldByName(QStringLiteral("DATATYPE")).AsInteger() != 0) {
                        r.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
                        r.Code = q.FieldByName(QStringLiteral("DATACODE")).AsString();
                        r.DataKbn = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
                        r.CodeKbn = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
                        r.Shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
                        r.Nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
                        r.Kishu = dateText(q.FieldByName(QStringLiteral("KISHU")).AsDateTime());
                        r.Kimatu = dateText(q.FieldByName(QStringLiteral("KIMATU")).AsDateTime());
                        r.Tanto = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
                        r.UpdateLock = q.FieldByName(QStringLiteral("UPDATE_LOCK")).AsInteger();
                        r.VerMajor = q.FieldByName(QStringLiteral("VER_MAJOR")).AsInteger();
                        r.VerMinor = q.FieldByName(QStringLiteral("VER_MINOR1")).AsInteger();
                        r.VerRevision = q.FieldByName(QStringLiteral("VER_MINOR2")).AsInteger();
                        r.VerText = q.FieldByName(QStringLiteral("VER_TEXT")).AsString();
                        r.CloudShare = q.FieldByName(QStringLiteral("CLOUD")).AsInteger() > 0 ? nvcsUse : nvcsUnUse;
                        r.ReadOnly = q.FieldByName(QStringLiteral("READ_ONLY")).AsInteger();
                    }
                }
                q.Close();
                if (found)
                    break;
            }
            own->Commit();
        } catch (const EIBError& e) {
            // The failed transaction is ended before a message is shown or the question is asked
            // again. It can be absent here, when starting it was what failed.
            if (own)
                own->Finish();
            // A refusal on the first round may concern just the operator list, so the catalogue is
            // asked once more without it. The found lock is forgotten because the rows are read
            // anew. A refusal on the second round is only logged.
            if (e.HasGDSCode(NoPermission) && withNames) {
                qCWarning(lcAccClasses) << "the operator list may not be read; the lock is read without its holder's name:" << e.what();
                withNames = false;
                own.reset();
                locked = false;
                retry = true;
                continue;
            }
            if (e.HasGDSCode(NoPermission))
                qCWarning(lcAccClasses) << "the catalogue's lock may not be read:" << e.what();
            else
                pcErrFbAccess(e, QStringLiteral("TDataInfomation.ReadIniFile"), QStringLiteral("ロック情報の取得に失敗しました。"), true);
        } catch (const std::exception&) {
            if (own)
                own->Finish();
        }
    }
    // A lost connection told by this look ends it as above.
    if (fnProgramEnding()) {
        r.Status = nvdsError;
        return 0;
    }
    return locked ? 0 : 1;
}

// The common look at a data set's state. Returns 1 when the record tells the state, nvdsError
// included, and for an empty path with a blank record. Returns 0 when there is no data set in the
// folder or the catalogue holds it locked, so a caller that gets 0 should look at Status to tell
// these apart.
int32_t TDataInfomation::ReadIniFile(const QString& AHostName, const QString& ADataPath, TDataInfomationRec& ADataInfoRec)
{
    InitRecord(ADataInfoRec);
    if (ADataPath.isEmpty())
        return 1;
    if (FAppType == nvatSA) {
        try {
            // A working mark whose road was stopped is put right first, here
            // where every look at the data set passes.
            fnRecoverStaleDataMark(ADataPath);
            // The information file is read when it is there, whether or not the
            // database is; only without it does the database file decide.
            const QString iniName = fnDataInfoIniFileName(ADataPath);
            // Kept in an optional so that the file can be read a second time below, after a
            // connect has created it.
            std::optional<platform::IniReader> ini(std::in_place, iniName);
            if (!ini->Found()) {
                const QString local = fnDataPathToLocal(ADataPath);
                if (!QFileInfo::exists(dataFileOf(local)))
                    return 0;
                // A data set on another machine is not opened merely to create its file. The
                // reader that found nothing is then passed on, and readSections fills the record
                // with its defaults.
                if (!fnIsNetworkPath(ADataPath)) {
                    // The marked connect writes the file; the marked disconnect writes it idle.
                    if (!connectData(AHostName, local, true)) {
                        ADataInfoRec.Status = nvdsError;
                        return 1;
                    }
                    disconnectData(local, true);
                    ini.emplace(iniName);
                }
            }
            readSections(*ini, ADataInfoRec);
            return 1;
        } catch (const platform::IniError& e) {
            // An information file that cannot be read (no regular file, far too
            // large, no rights) tells no state: nothing may run on the data set.
            qCWarning(lcAccClasses) << "the information file of" << ADataPath << "is not read:" << e.what();
            // The reset comes first so that nothing already read remains beside the error state.
            InitRecord(ADataInfoRec);
            ADataInfoRec.Status = nvdsError;
            return 1;
        }
    }
    // A lock ends the look, with one exception: a rebuild's lock that could be settled. The record
    // then still holds that lock's data, so it is cleared and the catalogue asked again, since
    // somebody else may have locked the data set meanwhile.
    if (readLockFromCatalogue(ADataPath, ADataInfoRec) == 0) {
        // The lock of a rebuild stopped once its rebuilt file was in place
        // is taken off here, where every look at the data set passes, and
        // the data set is looked at as it is.
        if (!fnIsRebuildDataLock(ADataInfoRec.RoadLock) || !fnSettleStoppedRebuild(ADataPath))
            return 0;
        InitRecord(ADataInfoRec);
        if (readLockFromCatalogue(ADataPath, ADataInfoRec) == 0)
            return 0;
    }
    if (!DataInfoHooks.AccFileExists || !DataInfoHooks.AccFileExists(dataFileOf(ADataPath), FAppType))
        return 0;
    if (connectData(AHostName, ADataPath, false)) {
        GetDataInfoRec(ADataInfoRec);
        disconnectData(ADataPath, false);
        // Asked after our own disconnect, so that this look's connection is not taken for somebody
        // using the data set. The status is set last because GetDataInfoRec resets the whole
        // record.
        const bool inUse = DataInfoHooks.AccDatInConnection
                           && DataInfoHooks.AccDatInConnection(1, AHostName, ADataPath, false);
        ADataInfoRec.Status = inUse ? nvdsExec : nvdsNone;
    } else {
        ADataInfoRec.Status = nvdsError;
    }
    return 1;
}

// Asks the catalogue alone and does not open the data set, so nvdsNone here means "not locked" and
// says nothing about whether someone is using it. Returns 0 with the holder when locked, else 1.
int32_t TDataInfomation::ReadCatalogueState(const QString& ADataPath, TDataInfomationRec& ADataInfoRec)
{
    InitRecord(ADataInfoRec);
    if (ADataPath.isEmpty())
        return 1;
    if (readLockFromCatalogue(ADataPath, ADataInfoRec) == 0)
        return 0;
    ADataInfoRec.Status = nvdsNone;
    return 1;
}

// Sets the share marks of a folder by three single writes. For nvksNone the operator's keys are
// deleted, otherwise they name the current operator. No ShareMarkLock is taken; DataDownLoad and
// DataUpLoad use this for the local copy, and setShareMarks for the share.
void TDataInfomation::WriteIniFileKyoyuDataStatus(const QString& ADataPath, TNvKyoyuStatus AStatus)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    WriteIniValue(ADataPath, SecDataSts, QStringLiteral("SHARE_STATUS"), QString::number(AStatus), false);
    const bool free = AStatus == nvksNone;
    WriteIniValue(ADataPath, SecDataSts, QStringLiteral("SHARE_OPCODE"), QString::number(SystemDef.OPCODE), free);
    WriteIniValue(ADataPath, SecDataSts, QStringLiteral("SHARE_OPERATOR"), SystemDef.OPNAME, free);
}

// Writes only when the source's state could be told. With an empty ASection the source's status
// and holder are copied along with the description. The write goes through WriteIniFile, so blanks
// in the source do not empty the target's code and names.
int32_t TDataInfomation::CopyIniFile(const QString& AMotoDataPath, const QString& ASakiDataPath, const QString& ASection)
{
    TDataInfomationRec rec;
    const int32_t result = ReadIniFile(AMotoDataPath, rec);
    if (result == 1)
        WriteIniFile(ASakiDataPath, ASection, rec);
    return result;
}

// Without a section the file is made anew by a marked connect and disconnect, on this machine's
// folders only. With a section a fresh record is written: for DATAINFO it is read from the
// database, and for DATASTS it stays blank, which resets the state.
void TDataInfomation::InitIniFile(const QString& ADataPath, const QString& ASection)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    const QString local = fnDataPathToLocal(ADataPath);
    if (ASection.isEmpty()) {
        if (!fnIsNetworkPath(ADataPath) && connectData(SystemDef.SERVERNAME, local, true))
            disconnectData(local, true);
        return;
    }
    TDataInfomationRec rec;
    if (ASection == SecDataInfo && connectData(SystemDef.SERVERNAME, local, false)) {
        GetDataInfoRec(rec);
        disconnectData(local, false);
    }
    // When the database could not be opened for DATAINFO the record is blank here, and
    // WriteIniFile then keeps the code, the names and the version the file already holds.
    WriteIniFile(ADataPath, ASection, rec);
}

// AName works in both directions: a given name is fitted and stored, and an empty one is filled
// from the data set. In either case the caller gets back the fitted form.
void TDataInfomation::UpdateDataListName(const QString& AHostName, const QString& ADataPath, QString& AName)
{
    const QString folder = FAppType == nvatSA ? fnDataPathToLocal(ADataPath) : ADataPath;
    if (!connectData(AHostName, folder, false)) {
        disconnectData(folder, false);
        return;
    }
    const TAccDbLink& link = AccDbLink();
    const QString message = QStringLiteral("データリスト名の更新に失敗しました。");
    try {
        // The transaction lives outside the inner block so that the handlers can roll it back
        // before their message appears. It does not stay open while the user reads.
        platform::OwnTransaction own(*link.IBTransactionDAT);
        try {
            TIBQuery q(link.IBDatabaseDAT, link.IBTransactionDAT);
            if (!AName.isEmpty()) {
                AName = fnFitDataListName(AName);
                q.SQL.Add(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT"));
                q.SQL.Add(QStringLiteral("WHERE REC=1"));
                q.ParamByName(QStringLiteral("ENTTEXT")).SetAsString(AName);
                q.ExecSQL();
            } else {
                q.SQL.Add(QStringLiteral("SELECT ENTTEXT FROM ACCDEF1"));
                q.SQL.Add(QStringLiteral("WHERE REC=1"));
                q.Open();
                if (!q.Eof())
                    AName = fnFitDataListName(q.FieldByName(QStringLiteral("ENTTEXT")).AsString());
                q.Close();
            }
            own.Commit();
        } catch (const EIBError& e) {
            // A failed statement is undone; nothing of the call is kept.
            own.Rollback();
            pcErrFbAccess(e, QStringLiteral("TDM.UpdateDataListName"), message, true);
        } catch (const std::exception& e) {
            own.Rollback();
            pcMessageDlgError(message, e, mtError);
        }
    } catch (...) {
        // Reached when starting the transaction fails or a handler itself throws. The data set is
        // closed before the error goes on.
        disconnectData(folder, false);
        throw;
    }
    disconnectData(folder, false);
}

// Stores the list name, the update lock and, where the version has it, the read-only flag. The
// record is also an output: a blank name is filled from the data set, the name is fitted and the
// version numbers are read anew. True is returned only after the commit.
bool TDataInfomation::UpdateDataInfomation(const QString& AHostName, const QString& ADataPath,
                                           TDataInfomationRec& ADataInfoRec)
{
    const QString folder = FAppType == nvatSA ? fnDataPathToLocal(ADataPath) : ADataPath;
    if (!connectData(AHostName, folder, false)) {
        disconnectData(folder, false);
        return false;
    }
    const TAccDbLink& link = AccDbLink();
    const QString message = QStringLiteral("データ情報の更新に失敗しました。");
    bool result = false;
    {
        try {
            platform::OwnTransaction own(*link.IBTransactionDAT);
            TIBQuery q(link.IBDatabaseDAT, link.IBTransactionDAT);
            if (fnTrimSpace(ADataInfoRec.DataListName).isEmpty()) {
                q.SQL.SetText(QStringLiteral("SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1"));
                q.Open();
                if (!q.Eof())
                    ADataInfoRec.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
                q.Close();
            }
            ADataInfoRec.DataListName = fnFitDataListName(ADataInfoRec.DataListName);
            q.SQL.SetText(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1"));
            q.Open();
            if (!q.Eof()) {
                ADataInfoRec.VerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
                ADataInfoRec.VerMinor = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
                ADataInfoRec.VerRevision = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
            }
            q.Close();
            // The column is named in the update only from 12.0.0 on, as 11.9.0 may lack it and the
            // statement would fail. The version just read decides; when the table has no row, the
            // numbers the caller passed in do.
            const bool readOnly = fnIsVersionSameOrNewer(QStringLiteral("%1.%2.%3")
                                                             .arg(ADataInfoRec.VerMajor)
                                                             .arg(ADataInfoRec.VerMinor)
                                                             .arg(ADataInfoRec.VerRevision),
                                                         QStringLiteral("12.0.0"));
            q.SQL.Clear();
            q.SQL.Add(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK")
                      + (readOnly ? QStringLiteral(",READ_ONLY=:READ_ONLY") : QString()));
            q.SQL.Add(QStringLiteral("WHERE REC=1"));
            q.ParamByName(QStringLiteral("ENTTEXT")).SetAsString(ADataInfoRec.DataListName);
            q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(ADataInfoRec.UpdateLock);
            if (readOnly)
                q.ParamByName(QStringLiteral("READ_ONLY")).SetAsInteger(ADataInfoRec.ReadOnly);
            q.ExecSQL();
            own.Commit();
            result = true;
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TDM.UpdateDataInfomation"), message, true);
        } catch (const std::exception& e) {
            pcMessageDlgError(message, e, mtError);
        }
    }
    // Reached after a database error as well, because the handlers report it and do not pass it
    // on.
    disconnectData(folder, false);
    return result;
}

// ---------------------------------------------------------------------------
// TDataInfomation: shared copies
// ---------------------------------------------------------------------------

int32_t TDataInfomation::takeShareMark(const QString& AKyoyuPath)
{
    const QString share = fnDataPathToLocal(AKyoyuPath);
    // Other installation kinds keep no marks, so the fetch may go ahead without one. The results
    // are 1 for go ahead, 0 for marks that could not be locked and -1 for a share that is damaged
    // or already taken.
    if (FAppType != nvatSA)
        return 1;
    // The check and the write happen under one lock. Otherwise two machines could both find the
    // share free and both take it.
    ShareMarkLock lock(share);
    if (!lock.locked())
        return 0;
    platform::IniFile ini = fnDataInfoIniFile(AKyoyuPath);
    TDataInfomationRec now;
    readSections(ini, now);
    // The state found is left in FDataInfoRec, where DataDownLoad looks to tell a damaged share
    // from one that is taken.
    if (now.Status == nvdsHason || now.KyoyuStatus == nvksExec) {
        FDataInfoRec = now;
        return -1;
    }
    ini.WriteInteger(SecDataSts, QStringLiteral("STATUS"), nvdsPaste);
    ini.WriteInteger(SecDataSts, QStringLiteral("OPCODE"), SystemDef.OPCODE);
    ini.WriteString(SecDataSts, QStringLiteral("OPERATOR"), SystemDef.OPNAME);
    ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_STATUS"), nvksExec);
    ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_OPCODE"), SystemDef.OPCODE);
    ini.WriteString(SecDataSts, QStringLiteral("SHARE_OPERATOR"), SystemDef.OPNAME);
    // The fetch's mark has its holder like every working mark.
    fnHoldDataMark(share);
    // The marks reach the disk while the lock is still held, as it is released only on return.
    // From here on the caller owes a setShareMarks with nvdsNone, which also gives up the hold.
    ini.UpdateFile();
    return 1;
}

namespace {

// Rewrites the marks of a share folder under its lock.
void setShareMarks(const QString& AKyoyuPath, TNvDataStatus status, std::optional<TNvKyoyuStatus> share)
{
    const QString local = fnDataPathToLocal(AKyoyuPath);
    ShareMarkLock lock(local);
    // Failing to lock is an exception here, unlike in takeShareMark: the caller is in the middle
    // of a transfer and must not go on as if the marks were written.
    if (!lock.locked())
        throw platform::IniError("the marks of " + local.toStdString() + " cannot be locked");
    // Declared after the lock and therefore destroyed before it, so the mark's hold is given up
    // while other machines are still kept out.
    MarkHolding holding(local, status);
    platform::IniFile ini = fnDataInfoIniFile(AKyoyuPath);
    ini.WriteInteger(SecDataSts, QStringLiteral("STATUS"), status);
    if (status == nvdsNone) {
        ini.DeleteKey(SecDataSts, QStringLiteral("OPCODE"));
        ini.DeleteKey(SecDataSts, QStringLiteral("OPERATOR"));
    } else {
        ini.WriteInteger(SecDataSts, QStringLiteral("OPCODE"), SystemDef.OPCODE);
        ini.WriteString(SecDataSts, QStringLiteral("OPERATOR"), SystemDef.OPNAME);
    }
    // Without a share value the share status and its holder stay as they are. DataDownLoad relies
    // on this to end its copying while the share remains taken.
    if (share) {
        ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_STATUS"), *share);
        if (*share == nvksNone) {
            ini.DeleteKey(SecDataSts, QStringLiteral("SHARE_OPCODE"));
            ini.DeleteKey(SecDataSts, QStringLiteral("SHARE_OPERATOR"));
        } else {
            ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_OPCODE"), SystemDef.OPCODE);
            ini.WriteString(SecDataSts, QStringLiteral("SHARE_OPERATOR"), SystemDef.OPNAME);
        }
    }
    ini.UpdateFile();
}

} // namespace

// Claims or frees a share without copying. Returns 1 only when this call changed the state, so of
// two callers asking for nvksExec the second gets 0. Other values of the status are refused, and
// the working status is not touched.
int32_t TDataInfomation::SetKyouyuState(const QString& AKyoyuPath, TNvKyoyuStatus AKyoyuStatus)
{
    if (AKyoyuStatus != nvksExec && AKyoyuStatus != nvksNone)
        return 0;
    if (FAppType != nvatSA || AKyoyuPath.trimmed().isEmpty())
        return 0;
    const QString local = fnDataPathToLocal(AKyoyuPath);
    ShareMarkLock lock(local);
    if (!lock.locked())
        return 0;
    platform::IniFile ini = fnDataInfoIniFile(AKyoyuPath);
    // Read under the lock and from the object that is then changed, so the decision rests on the
    // current state.
    readSections(ini, FDataInfoRec);
    if (FDataInfoRec.KyoyuStatus == AKyoyuStatus)
        return 0;
    ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_STATUS"), AKyoyuStatus);
    if (AKyoyuStatus == nvksNone) {
        ini.DeleteKey(SecDataSts, QStringLiteral("SHARE_OPCODE"));
        ini.DeleteKey(SecDataSts, QStringLiteral("SHARE_OPERATOR"));
    } else {
        ini.WriteInteger(SecDataSts, QStringLiteral("SHARE_OPCODE"), SystemDef.OPCODE);
        ini.WriteString(SecDataSts, QStringLiteral("SHARE_OPERATOR"), SystemDef.OPNAME);
    }
    ini.UpdateFile();
    FDataInfoRec.KyoyuStatus = AKyoyuStatus;
    return 1;
}

// The whole record read stays in FDataInfoRec, not just the share status that is returned.
TNvKyoyuStatus TDataInfomation::GetKyouyuState(const QString& AKyoyuPath)
{
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    return FDataInfoRec.KyoyuStatus;
}

// Fetches a shared data set into a local folder and leaves the share taken by this operator until
// DataUpLoad returns it. Returns 1 when fetched, -1 when the share is damaged or already taken,
// and 0 for other failures. Unless ASilent is 1, a damaged or unreachable share is reported by an
// EDataKyoyuError.
int32_t TDataInfomation::DataDownLoad(const QString& AKyoyuPath, const QString& ALocalPath, int32_t ASilent)
{
    if (AKyoyuPath.trimmed().isEmpty() || ALocalPath.trimmed().isEmpty())
        return 0;
    const bool silent = ASilent == 1;
    const QString local = fnDataPathToLocal(ALocalPath);
    if (!fnForceDir(local)) {
        if (!silent)
            fnMessageDlg(QStringLiteral("\"%1\"の作成に失敗しました。").arg(ALocalPath), mtWarning, mbYes);
        return 0;
    }
    const QString share = fnDataPathToLocal(AKyoyuPath);
    if (refusedForLink(share, share, QStringLiteral("共有データの取得")))
        return 0;
    // This look also settles a mark left by a stopped road, which would otherwise make the share
    // seem in use. It decides nothing for good: takeShareMark checks again under the lock, since
    // the state can change in between.
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    if (FDataInfoRec.Status == nvdsHason) {
        if (!silent)
            throw EDataKyoyuError(MsgShareHason);
        return -1;
    }
    if (!QFileInfo(share).isDir()) {
        if (!silent)
            throw EDataKyoyuError(MsgShareDown);
        return 0;
    }
    const int32_t mark = takeShareMark(AKyoyuPath);
    if (mark < 0) {
        // FDataInfoRec now holds what takeShareMark saw. Damage is raised as an error, while a
        // share somebody else has taken is told by the -1 alone.
        if (FDataInfoRec.Status == nvdsHason && !silent)
            throw EDataKyoyuError(MsgShareHason);
        return -1;
    }
    if (mark == 0)
        return 0;
    if (!copyDataSetFiles(share, fnDataSetFiles(share), local)) {
        // Nothing of the master arrived: give the mark back.
        if (FAppType == nvatSA)
            setShareMarks(AKyoyuPath, nvdsNone, nvksNone);
        return 0;
    }
    // The information file came along with the copy and still carries the share's paste mark, so
    // the local status is set to idle. The local copy is then marked as fetched by this operator.
    WriteIniFileDataStatus(ALocalPath, nvdsNone);
    WriteIniFileKyoyuDataStatus(ALocalPath, nvksExec);
    // Ends the paste state on the share but passes no share value, so the claim made by
    // takeShareMark stands and others cannot fetch the data set meanwhile.
    if (FAppType == nvatSA)
        setShareMarks(AKyoyuPath, nvdsNone, std::nullopt);
    FDataInfoRec.KyoyuStatus = nvksExec;
    return 1;
}

// Sends the local data set back and frees the share. Returns 1 when the files were stored, else 0.
// A share folder that no longer exists is created again, so a lost copy can be restored from the
// local one.
int32_t TDataInfomation::DataUpLoad(const QString& AKyoyuPath, const QString& ALocalPath, int32_t ASilent)
{
    if (AKyoyuPath.trimmed().isEmpty() || ALocalPath.trimmed().isEmpty())
        return 0;
    const bool silent = ASilent == 1;
    const QString local = fnDataPathToLocal(ALocalPath);
    const QString share = fnDataPathToLocal(AKyoyuPath);
    if (refusedForLink(share, local, QStringLiteral("共有データの保管")))
        return 0;
    if (!QFileInfo(share).isDir()) {
        if (!silent)
            fnMessageDlg(MsgShareGone, mtInformation, mbOK);
        if (!fnForceDir(share))
            return 0;
    }
    // The share stays marked in use while its files are replaced.
    if (FAppType == nvatSA)
        setShareMarks(AKyoyuPath, nvdsPaste, nvksExec);
    const bool copied = copyDataSetFiles(local, fnDataSetFiles(local), share);
    if (FAppType == nvatSA) {
        // The copy replaced the share's information file with the local one, so the marks set
        // before it are gone and have to be written again. With the files in place both sides
        // become idle and free.
        if (copied) {
            setShareMarks(AKyoyuPath, nvdsNone, nvksNone);
            WriteIniFileDataStatus(ALocalPath, nvdsNone);
            WriteIniFileKyoyuDataStatus(ALocalPath, nvksNone);
        } else {
            // After a failed copy both sides stop being marked as working but keep nvksExec. The
            // share still counts as fetched by this operator, who can send the data set again.
            setShareMarks(AKyoyuPath, nvdsNone, nvksExec);
            WriteIniFileDataStatus(ALocalPath, nvdsNone);
            WriteIniFileKyoyuDataStatus(ALocalPath, nvksExec);
        }
    }
    return copied ? 1 : 0;
}
