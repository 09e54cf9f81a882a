#include "SampleOffice.h"
#include "SampleOfficeData.h"

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "platform/core/TDateTime.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString native(QString s)
{
    s.replace(u'\\', u'/');
    return s;
}

QString orDefault(const QString& v, const char* d)
{
    return v.isEmpty() ? QString::fromUtf8(d) : v;
}

void createDb(const QString& path, platform::DbKind kind, const QString& sqlRoot)
{
    platform::DbCreateOptions o;
    o.databaseName = path;
    o.kind = kind;
    o.sqlRoot = sqlRoot;
    platform::CreateDatabaseFromScripts(o);
}

} // namespace

TSampleOffice fnSampleOfficePaths(const QString& dataRoot)
{
    TSampleOffice p;
    const QString home = native(orDefault(AppInfo.HomeDir, "norvan\\zezorozavez2"));
    p.AppData = QDir::cleanPath(dataRoot + u'/' + home);
    p.LocalIni = p.AppData + u'/' + orDefault(AppInfo.AppName, "fmzaimu") + QStringLiteral(".ini");
    p.SystemDb = p.AppData + QStringLiteral("/data/") + orDefault(AppInfo.DataDefFile, "fmaccdef2.fdb");
    for (const TSampleDataSetDef& def : fnSampleDataSetDefs()) {
        const QString folder = p.AppData + QStringLiteral("/data/") + def.Folder;
        p.DataSets.push_back({def.Kind, folder, folder + u'/' + orDefault(AppInfo.DataFile, "fmacc2.fdb")});
    }
    p.DataFolder = p.DataSets.front().Folder;
    p.DataSet = p.DataSets.front().DataSet;
    p.RegistryIni = p.AppData + QStringLiteral("/registry.ini");
    p.SorvelIni = p.AppData + QStringLiteral("/ini/Sorvel.ini");
    return p;
}

TSampleOffice pcCreateSampleOffice(const QString& dataRoot, const QString& sqlRoot)
{
    const TSampleOffice p = fnSampleOfficePaths(dataRoot);
    for (const QString& dir : {p.AppData + QStringLiteral("/data"), p.AppData + QStringLiteral("/ini")}) {
        if (!QDir().mkpath(dir))
            throw std::runtime_error("cannot create " + dir.toStdString());
    }
    const TDateTime kishu = TDateTime::encodeDate(2024, 1, 1);
    const TDateTime kimatu = TDateTime::encodeDate(2024, 12, 31);
    const int opcode = 10000 * 10000 + kSampleOperatorCode;

    if (!QFileInfo::exists(p.LocalIni)) {
        platform::IniFile ini(p.LocalIni, platform::TextEncoding::Utf16LE);
        ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QStringLiteral("0"));
        const QString s = QStringLiteral("LOCAL");
        ini.WriteString(s, QStringLiteral("HOSTNAME"), QString());
        ini.WriteString(s, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
        ini.WriteString(s, QStringLiteral("GROUP"), QStringLiteral("NO"));
        ini.WriteString(s, QStringLiteral("SYSDIR"), p.AppData + QStringLiteral("/data"));
        // The embedded engine: the owner of the databases, no password.
        ini.WriteString(s, QStringLiteral("USER"), QStringLiteral("SYSDBA"));
        ini.WriteString(s, QStringLiteral("PASSWORD"), QString());
        ini.UpdateFile();
    }

    for (std::size_t i = 0; i < p.DataSets.size(); ++i) {
        const TSampleOfficeDataSet& set = p.DataSets[i];
        if (QFileInfo::exists(set.DataSet))
            continue;
        if (!QDir().mkpath(set.Folder))
            throw std::runtime_error("cannot create " + set.Folder.toStdString());
        createDb(set.DataSet, platform::DbKind::DataSet, sqlRoot);
        try {
            TIBDatabase db;
            db.DatabaseName = set.DataSet;
            db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
            db.Open();
            pcFillSampleDataSet(db, fnSampleDataSetDefs()[i]);
            db.Close();
        } catch (...) {
            QFile::remove(set.DataSet);
            throw;
        }
    }

    const bool newSystemDb = !QFileInfo::exists(p.SystemDb);
    if (newSystemDb) {
        createDb(p.SystemDb, platform::DbKind::System, sqlRoot);
        try {
            TSampleSession s(p.SystemDb);
            TIBSQL& op = s.sql(QStringLiteral(
                "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, :OPCODE, :OPNAME, 9, :PASWORD)"));
            op.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(kSampleOperatorCode);
            op.ParamByName(QStringLiteral("OPNAME")).SetAsString(QStringLiteral("サンプル担当"));
            op.ParamByName(QStringLiteral("PASWORD")).SetAsString(QString::fromLatin1(kSampleOperatorPassword));
            op.ExecQuery();
            TIBSQL& def = s.sql(QStringLiteral("INSERT INTO SYSDEF (OPCODE, DataDir) VALUES (:OPCODE, :DATADIR)"));
            def.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
            def.ParamByName(QStringLiteral("DATADIR")).SetAsString(p.DataFolder);
            def.ExecQuery();
            s.commit();
        } catch (...) {
            QFile::remove(p.SystemDb);
            throw;
        }
    }
    // The catalogue row of each data set it does not list yet.
    try {
        TSampleSession s(p.SystemDb);
        for (std::size_t i = 0; i < p.DataSets.size(); ++i) {
            const TSampleDataSetDef& d = fnSampleDataSetDefs()[i];
            if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE PASNAME=:PASNAME"), QStringLiteral("PASNAME"),
                         p.DataSets[i].Folder)
                > 0)
                continue;
            TIBSQL& dl = s.sql(QStringLiteral(
                "INSERT INTO DATALIST (REC, GROUPID, PASNAME, SHOUGOU, DATACODE, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU,"
                " VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT) SELECT COALESCE(MAX(REC), 0) + 1, 10000, :PASNAME,"
                " :SHOUGOU, :DATACODE, 2, :CODETYPE, 1, :KISHU, :KIMATU, 17, 0, 0, '17.0' FROM DATALIST"));
            dl.ParamByName(QStringLiteral("PASNAME")).SetAsString(p.DataSets[i].Folder);
            dl.ParamByName(QStringLiteral("SHOUGOU")).SetAsString(d.Shougou);
            dl.ParamByName(QStringLiteral("DATACODE")).SetAsString(d.Code);
            dl.ParamByName(QStringLiteral("CODETYPE")).SetAsInteger(d.CodeType);
            dl.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(kishu);
            dl.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(kimatu);
            dl.ExecQuery();
        }
        s.commit();
    } catch (...) {
        if (newSystemDb)
            QFile::remove(p.SystemDb);
        throw;
    }

    if (!QFileInfo::exists(p.RegistryIni)) {
        platform::IniFile reg(p.RegistryIni, platform::TextEncoding::ShiftJis);
        const QString key = QStringLiteral("HKEY_LOCAL_MACHINE") + orDefault(AppInfo.ComRegKey, "\\SOFTWARE\\NORVAN")
                            + u'\\' + orDefault(AppInfo.RegKey, "FENMORZAIMU") + QStringLiteral("17");
        reg.WriteString(key, QStringLiteral("Product"), orDefault(AppInfo.AppTitle, "Fenmor財務"));
        reg.WriteString(key, QStringLiteral("Version"), QStringLiteral("17.2.0"));
        reg.UpdateFile();
    }

    if (!QFileInfo::exists(p.SorvelIni)) {
        platform::IniFile ini(p.SorvelIni, platform::TextEncoding::ShiftJis);
        ini.WriteString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("EXPORTFILE"),
                        p.AppData + QStringLiteral("/export/sample-st14.xml"));
        ini.UpdateFile();
        QDir().mkpath(p.AppData + QStringLiteral("/export"));
    }
    return p;
}
