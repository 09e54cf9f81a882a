#include "z5ComDataSentaku.h"

#include "IBError.h"
#include "IBQuery.h"
#include "uAccDbError.h"
#include "uAccDbLink.h"
#include "uAccFunction.h"
#include "uAccFunction2.h"
#include "uAccFunction2Text.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

const QString VersionLine = QStringLiteral(
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");

bool isBlank(const QString& path)
{
    return fnTrimSpace(path).isEmpty();
}

QString withoutTrailingDelim(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))))
        path.chop(1);
    return path;
}

QString lastFolderName(const QString& path)
{
    const QString p = withoutTrailingDelim(path);
    const qsizetype i = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    return i < 0 ? p : p.mid(i + 1);
}

TIBDatabase& defDatabase()
{
    TIBDatabase* db = AccDbLink().IBDatabaseDEF;
    if (!db || !AccDbLink().IBTransactionDEF)
        throw std::logic_error("the system database is not linked");
    return *db;
}

TIBTransaction& defTransaction()
{
    defDatabase();
    return *AccDbLink().IBTransactionDEF;
}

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
    d.Data_Status = q.FieldByName(QStringLiteral("DATA_STATUS")).AsInteger() == 1 ? nvdbHason : nvdbOK;
    d.Yobi1 = q.FieldByName(QStringLiteral("YOBI1")).AsString();
    d.Yobi2 = q.FieldByName(QStringLiteral("YOBI2")).AsString();
    d.Yobi3 = q.FieldByName(QStringLiteral("YOBI3")).AsString();
    d.CloudShare = q.FieldByName(QStringLiteral("CLOUD")).AsInteger() > 0 ? nvcsUse : nvcsUnUse;
    d.ReadOnly = q.FieldByName(QStringLiteral("READ_ONLY")).AsInteger();
    d.Kikan = fnGetKikanText(d.Kishu, d.Kimatu);
    d.Display_DataListName = d.DataListName;
    d.LocalPath = fnDataListLocalPath(d);
}

void setDate(TIBXSQLVAR& p, TDateTime d)
{
    if (d.isNull())
        p.SetIsNull(true);
    else
        p.SetAsDateTime(d);
}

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

// Ends a writer's transaction: commit what it started, commit with retaining
// a caller's; on failure roll back only what it started.
class WriterTransaction {
public:
    explicit WriterTransaction(TIBTransaction& tr) : m_tr(tr), m_started(!tr.Active())
    {
        if (m_started)
            m_tr.StartTransaction();
    }
    ~WriterTransaction()
    {
        if (!m_done && m_started && m_tr.Active()) {
            try {
                m_tr.Rollback();
            } catch (...) {
            }
        }
    }
    void Commit()
    {
        if (m_started)
            m_tr.Commit();
        else
            m_tr.CommitRetaining();
        m_done = true;
    }
    void Rollback()
    {
        if (m_started && m_tr.Active())
            m_tr.Rollback();
        m_done = true;
    }

private:
    TIBTransaction& m_tr;
    bool m_started;
    bool m_done = false;
};

// A reading ends a transaction it started with a commit, also on failure.
class ReaderTransaction {
public:
    explicit ReaderTransaction(TIBTransaction& tr) : m_tr(tr), m_started(!tr.Active())
    {
        if (m_started)
            m_tr.StartTransaction();
    }
    ~ReaderTransaction()
    {
        if (m_started && m_tr.Active()) {
            try {
                m_tr.Commit();
            } catch (...) {
            }
        }
    }

private:
    TIBTransaction& m_tr;
    bool m_started;
};

bool report(bool trap, const char* tag, const QString& message)
{
    // Called inside a catch block: reports the exception being handled when
    // trapping, else passes it on.
    if (!trap)
        throw;
    try {
        throw;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QString::fromLatin1(tag), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgDetail(message, QString::fromLocal8Bit(e.what()), mtError);
    }
    return false;
}

} // namespace

QString DataStatusName(int32_t AIndex)
{
    static const char16_t* const names[] = {u"－", u"－", u"使用中", u"データロック中", u"保存中", u"復元中",
                                            u"コピー中", u"貼り付け中", u"削除中", u"新規作成中", u"破損"};
    if (AIndex < 0 || AIndex > 10)
        return QStringLiteral("状態不明");
    return QString::fromUtf16(names[AIndex]);
}

QString fnDataListLocalPath(const TDataListRec& AData)
{
    const QString path = withoutTrailingDelim(AData.DataPath);
    if (AData.NetDrive != 1 || AData.DataPath.isEmpty())
        return path;
    QString local = withoutTrailingDelim(SystemDef.IBPATHDEF) + QLatin1Char('/')
                    + QStringLiteral("%1").arg(AData.Rec, 4, 10, QLatin1Char('0'));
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

void TDataSentakuListCtl::SetDataPlaceRec(int32_t value)
{
    FDataPlaceRec = ((FAppType == nvatCS || FAppType == nvatSBC) && value != 0) ? value : 0;
    FDataListTableNM = FDataPlaceRec > 0 ? QStringLiteral("DATALIST_EX") : QStringLiteral("DATALIST");
}

QString TDataSentakuListCtl::gatedColumns() const
{
    return QString(cloudGate() ? QStringLiteral(",CLOUD") : QStringLiteral(",0 AS CLOUD"))
           + (readOnlyGate() ? QStringLiteral(",READ_ONLY") : QStringLiteral(",0 AS READ_ONLY"));
}

void TDataSentakuListCtl::InitDataListRecord(TDataListRec& AData, const QString& ADataPath) const
{
    AData = TDataListRec{};
    AData.Group = SystemDef.GROUPID;
    AData.Nendo = 1;
    AData.DataPath = ADataPath;
    AData.LocalPath = fnDataListLocalPath(AData);
}

void TDataSentakuListCtl::DataInfoRecToDataListRec(const TDataInfomationRec& AInfoRec, TDataListRec& AData) const
{
    AData.Group = SystemDef.GROUPID;
    AData.DataCode = AInfoRec.Code;
    AData.DataListName = AInfoRec.DataListName;
    AData.Shougou = AInfoRec.Shougou;
    AData.Nendo = AInfoRec.Nendo;
    AData.DataKbn = AInfoRec.DataKbn;
    AData.CodeKbn = AInfoRec.CodeKbn;
    AData.Tanto = AInfoRec.Tanto;
    AData.VerMajor = AInfoRec.VerMajor;
    AData.VerMinor = AInfoRec.VerMinor;
    AData.VerRevision = AInfoRec.VerRevision;
    AData.VerText = AInfoRec.VerText;
    AData.UpdateLock = AInfoRec.UpdateLock;
    AData.CloudShare = AInfoRec.CloudShare;
    AData.ReadOnly = AInfoRec.ReadOnly;
    AData.Kishu = fnStrToDateAcc(AInfoRec.Kishu);
    AData.Kimatu = fnStrToDateAcc(AInfoRec.Kimatu);
    AData.Kikan = fnGetKikanText(AData.Kishu, AData.Kimatu);
    AData.DataLock = 0;
    // The operator number is the operator code reduced by the group; a group
    // below 1 counts as 1 so that the reduction never divides by zero.
    if (AInfoRec.Status == nvdsLock && AInfoRec.OpCode != 0)
        AData.DataLock = AInfoRec.OpCode % (std::max(SystemDef.GROUPID, 1) * 10000);
    if (AData.RowNo > 0)
        AData.GassanDataKbn = 10;
    if (AInfoRec.KyoyuStatus == nvksExec && AInfoRec.KyoyuOpCode == SystemDef.OPCODE)
        AData.KyoyuLock = 1;
    if (AData.NetDrive == 0) {
        if (AData.DataListName.isEmpty())
            AData.DataListName = AData.Shougou;
    } else if (AData.DataListName.isEmpty() || AData.DataListName == QStringLiteral("空き領域")
               || AData.DataListName == QStringLiteral("新しい領域")) {
        AData.DataListName = AData.Shougou;
    }
    AData.Display_DataListName = AData.DataListName;
    AData.LocalPath = fnDataListLocalPath(AData);
}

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
    const bool started = !tr.Active();
    if (started)
        tr.StartTransaction();
    try {
        const bool child = AData.GassanDataKbn == 10;
        TIBQuery q(&defDatabase(), &tr);
        q.SQL.Add(child ? QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST")
                        : QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST"));
        q.SQL.Add(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(ALocalPath.toUpper());
        q.Open();
        const int registered = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        if (registered == 0 && fnGetUNCPath(ALocalPath) == ALocalPath) {
            const QString last = lastFolderName(ALocalPath);
            if (!child) {
                bool ok = false;
                const int slot = last.toInt(&ok);
                q.SQL.SetText(QStringLiteral("SELECT PASNAME FROM DATALIST\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
                q.ParamByName(QStringLiteral("REC")).SetAsInteger(ok ? slot : 0);
                q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
                q.Open();
                for (; !q.Eof(); q.Next()) {
                    AData.DataPath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                    AData.LocalPath = fnDataListLocalPath(AData);
                }
            } else {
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
                    if (lastFolderName(stored) == last) {
                        AData.DataPath = stored;
                        AData.LocalPath = fnDataListLocalPath(AData);
                    }
                }
            }
            q.Close();
        }
        if (started)
            tr.Commit();
        return true;
    } catch (const EIBError& e) {
        if (started && tr.Active())
            tr.Rollback();
        pcErrFbAccess(e, QStringLiteral("TDataSentakuListCtl.GetLocalPathToData"), QString(), true);
        return false;
    }
}

void TDataSentakuListCtl::GetDataListRecord(TNvReadKey AReadKey, TDataListRec& AData, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList)
        return;
    QString asked;
    if (AReadKey == nvrkPath) {
        asked = AData.DataPath;
        if (!GetLocalPathToData(asked, AData)) {
            InitDataListRecord(AData, QString());
            return;
        }
    }
    try {
        TIBTransaction& tr = defTransaction();
        ReaderTransaction guard(tr);
        const bool child = AData.GassanDataKbn == 10;
        TIBQuery q(&defDatabase(), &tr);
        if (!child) {
            q.SQL.Add(QStringLiteral("SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"));
            q.SQL.Add(VersionLine + gatedColumns());
            q.SQL.Add(QStringLiteral("FROM ") + FDataListTableNM);
            q.SQL.Add(AReadKey == nvrkRec ? QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)")
                                          : QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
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
            if (AData.LocalPath == withoutTrailingDelim(asked))
                break;
        }
    } catch (...) {
        report(AErrorTrap, "TDataSentakuListCtl.GetDataListRecord", QStringLiteral("データリストの取得に失敗しました。"));
    }
}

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
        WriterTransaction guard(defTransaction());
        TIBQuery q(&defDatabase(), &defTransaction());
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
            const bool same = !q.Eof()
                              && q.FieldByName(QStringLiteral("PASNAME")).AsString().compare(row.DataPath, Qt::CaseInsensitive) == 0;
            q.Close();
            if (!same) {
                guard.Commit();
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
        if (row.Shougou.isEmpty() && row.Kishu.isNull() && row.Kimatu.isNull()) {
            q.SQL.SetText(QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(row.Rec);
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ExecSQL();
        }
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.UpdateDataListRecord", QStringLiteral("データリストの更新に失敗しました。"));
    }
}

bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& AData, int32_t, bool AErrorTrap)
{
    if (DataListMode == nvdlKyoyuList || FAppType != nvatSA)
        return true;
    if (isBlank(AData.DataPath))
        return false;
    try {
        WriterTransaction guard(defTransaction());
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
        q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(AData.RowNo);
        q.ExecSQL();
        guard.Commit();
        return true;
    } catch (...) {
        return report(AErrorTrap, "TDataSentakuListCtl.UpdateDataListChildRecord",
                      QStringLiteral("(子)データリストの更新に失敗しました。"));
    }
}
