#include "uAccClasses.h"

#include "IBError.h"
#include "IBQuery.h"
#include "IniFile.h"
#include "uAccDbError.h"
#include "uAccDbLink.h"
#include "uAccFunction2Text.h"
#include "uAccQuery.h"
#include "z5StringList2.h"

#include <QFileInfo>

#include <exception>

TDataInfoHooks DataInfoHooks;

namespace {

const QString SecDataSts = QStringLiteral("DATASTS");
const QString SecDataInfo = QStringLiteral("DATAINFO");
constexpr int DynamicSqlError = 335544569;

QString dateText(TDateTime d)
{
    return d.isNull() ? QString() : d.toQDate().toString(QStringLiteral("yyyy/MM/dd"));
}

QString joinLocal(const QString& folder, const QString& file)
{
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    return f + QLatin1Char('/') + file;
}

void writeDataSts(platform::IniFile& ini, const TDataInfomationRec& r)
{
    ini.EraseSection(SecDataSts);
    ini.WriteInteger(SecDataSts, QStringLiteral("STATUS"), r.Status);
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
    ini.WriteString(s, QStringLiteral("VERSION1"),
                    QStringLiteral("%1.%2.%3").arg(r.VerMajor).arg(r.VerMinor).arg(r.VerRevision));
    ini.WriteString(s, QStringLiteral("VERSION2"), r.VerText);
    ini.WriteInteger(s, QStringLiteral("GASSANKBN"), r.GassanDataKbn);
    ini.WriteInteger(s, QStringLiteral("USEMYNUMBER"), r.UseMyNumberKbn);
    ini.WriteInteger(s, QStringLiteral("CLOUD_SHARE"), r.CloudShare);
}

} // namespace

QString fnDataInfoIniFileName(const QString& ADataPath)
{
    const QFileInfo data(DataFileName);
    return joinLocal(ADataPath, data.completeBaseName() + QStringLiteral(".ini"));
}

// ---------------------------------------------------------------------------
// TDataInfomation
// ---------------------------------------------------------------------------

TDataInfomation::TDataInfomation()
{
    InitRecord(FDataInfoRec);
}

void TDataInfomation::InitRecord(TDataInfomationRec& ADataInfoRec) const
{
    ADataInfoRec = TDataInfomationRec{};
}

int32_t TDataInfomation::GetDataInfoRec(TDataInfomationRec& ADataInfoRec)
{
    InitRecord(ADataInfoRec);
    const TAccDbLink& link = AccDbLink();
    if (!link.IBDatabaseDAT || !link.IBTransactionDAT || !link.IBDatabaseDAT->Connected())
        return 0;
    const QString message = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
    platform::OwnTransaction own(*link.IBTransactionDAT);
    try {
        TIBQuery q(link.IBDatabaseDAT, link.IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,DATALOCK"));
        q.SQL.Add(QStringLiteral("FROM ACCDEF1"));
        q.SQL.Add(QStringLiteral("WHERE REC=1"));
        q.Open();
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
            if (DataInfoHooks.SeihinText)
                ADataInfoRec.VerText = DataInfoHooks.SeihinText(ADataInfoRec.VerMajor, ADataInfoRec.VerMinor);
        }
        q.Close();

        auto count = [&q](const QString& sql) {
            q.SQL.SetText(sql);
            q.Open();
            const int32_t n = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
            q.Close();
            return n;
        };
        if (ADataInfoRec.SitenKanri > 0)
            ADataInfoRec.SitenCnt = count(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\nWHERE SCODE <> ''"));
        if (ADataInfoRec.BumonKanri > 0)
            ADataInfoRec.BumonCnt = count(QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE <> ''"));

        if (DataInfoHooks.YukouSiwakeCount)
            ADataInfoRec.Siwake = DataInfoHooks.YukouSiwakeCount(QString());
        if (DataInfoHooks.SiwakeCount)
            ADataInfoRec.TotalSiwake = DataInfoHooks.SiwakeCount(QString());

        try {
            ADataInfoRec.GassanDataKbn = static_cast<uint8_t>(fnVarToIntDef(
                ReadAccRegValue(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), QStringLiteral("整数"),
                               QStringLiteral("0")),
                0));
        } catch (const std::exception&) {
            ADataInfoRec.GassanDataKbn = 0;
        }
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
        const bool readOnly = fnIsVersionSameOrNewer(version, QStringLiteral("12.0.0"));
        if (cloud || readOnly) {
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
        own.Commit();
        if (e.IBErrorCode() == DynamicSqlError)
            throw;
        pcErrFbAccess(e, QStringLiteral("TDataInfomation.GetDataInfoRec"), message, true);
        return 0;
    } catch (const std::exception& e) {
        own.Commit();
        pcMessageDlgDetail(message, QString(), mtError);
        (void)e;
        return 0;
    }
}

void TDataInfomation::WriteIniFile(const QString& ADataPath, const QString& ASection, const TDataInfomationRec& ARec)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    FDataInfoRec = ARec;
    platform::IniFile ini(fnDataInfoIniFileName(ADataPath), platform::TextEncoding::Utf16LE);
    if (ASection.isEmpty() || ASection == SecDataSts)
        writeDataSts(ini, FDataInfoRec);
    if (ASection.isEmpty() || ASection == SecDataInfo)
        writeDataInfo(ini, FDataInfoRec);
    ini.UpdateFile();
}

void TDataInfomation::WriteIniFileDataStatus(const QString& ADataPath, TNvDataStatus AStatus)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    WriteIniValue(ADataPath, SecDataSts, QStringLiteral("STATUS"), QString::number(AStatus), false);
    const bool free = AStatus == nvdsNone;
    WriteIniValue(ADataPath, SecDataSts, QStringLiteral("OPCODE"), QString::number(SystemDef.OPCODE), free);
    WriteIniValue(ADataPath, SecDataSts, QStringLiteral("OPERATOR"), SystemDef.OPNAME, free);
}

void TDataInfomation::WriteIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey,
                                    const QString& AValue, bool ADelete)
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return;
    platform::IniFile ini(fnDataInfoIniFileName(ADataPath), platform::TextEncoding::Utf16LE);
    if (ADelete)
        ini.DeleteKey(ASection, AKey);
    else
        ini.WriteString(ASection, AKey, AValue);
    ini.UpdateFile();
}

QString TDataInfomation::ReadIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey) const
{
    if (FAppType != nvatSA || ADataPath.trimmed().isEmpty())
        return QString();
    const platform::IniFile ini(fnDataInfoIniFileName(ADataPath));
    return ini.ReadString(ASection, AKey, QString());
}

// ---------------------------------------------------------------------------
// TMojiBunkatu
// ---------------------------------------------------------------------------

void TMojiBunkatu::Clear()
{
    FMojiArray.clear();
    FItemCount = 0;
}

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
            while (p < n && AText[p] != FDelimiter)
                item += AText[p++];
            FMojiArray.push_back(item);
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

void TMojiBunkatu::Execute(const QString& AText, int32_t ALength)
{
    Clear();
    const qsizetype n = AText.size();
    qsizetype pos = 0;
    while (pos < n && ALength > 0) {
        qsizetype len = ALength;
        const qsizetype last = pos + ALength - 1;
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
