/*
 * Lays out the sample office below a data folder and creates the pieces that are missing: the
 * connection file, the statement databases, the system database with its operator and catalogue,
 * and two INI files. fnSampleOfficePaths computes the paths without touching the disk;
 * pcCreateSampleOffice then takes them in turn and tests each for existence. The server settings
 * and the progress sink are process-wide state, so they have to be set before the creation starts.
 * A blank host means the embedded engine; otherwise fnSampleAttachName leads both the creating and
 * the opening of a database to the server.
 */
#include "SampleOffice.h"
#include "SampleOfficeData.h"
#include "SampleOfficeStock.h"

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "platform/core/TDateTime.h"
#include "platform/db/DbCreate.h"
#include "platform/db/FbServerAddress.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

// The application record may carry Windows separators: a home folder a\b has to become two nested
// folders here, not one folder with a backslash in its name.
QString native(QString s)
{
    s.replace(u'\\', u'/');
    return s;
}

// The default is decoded as UTF-8 because one of the defaults used below, the product title, is
// Japanese.
QString orDefault(const QString& v, const char* d)
{
    return v.isEmpty() ? QString::fromUtf8(d) : v;
}

// The path passes through fnSampleAttachName, so with a server set the server creates the file at
// this same path. User and password are those of SampleServer().
void createDb(const QString& path, platform::DbKind kind, const QString& sqlRoot)
{
    platform::DbCreateOptions o;
    o.databaseName = fnSampleAttachName(path);
    o.kind = kind;
    o.sqlRoot = sqlRoot;
    o.userName = SampleServer().User;
    o.password = SampleServer().Password;
    platform::CreateDatabaseFromScripts(o);
}

// A database is built under "<file>.creating-<pid>-<n>" beside its name and
// moved there when complete; a run killed meanwhile leaves that file. Such
// files of a process that no longer runs are removed below the office's
// folder (a live process may be building one now: its file stays).
void removeAbandonedBuilds(const QString& folder)
{
    // The first group is the process id and the number after it is not needed:
    // x.fdb.creating-4711-2 yields 4711.
    static const QRegularExpression build(QStringLiteral("^.+\\.fdb\\.creating-(\\d+)-\\d+$"));
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QRegularExpressionMatch m = build.match(it.fileName());
        bool ok = false;
        // A name that does not match, or digits too large for the type, leave ok false and the
        // file is passed over. Zero is refused as well, since kill with process id 0 addresses the
        // caller's own process group.
        const qlonglong pid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0)
            continue;
        // Signal 0 delivers nothing and only tests for the process. The error has to be ESRCH:
        // EPERM would mean that the process lives under another user, and its file must stay.
        const bool gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (gone)
            QFile::remove(path);
    }
}

// The one copy of the settings, made at first use. Outside this file it is read through the const
// SampleServer() and changed through pcSetSampleServer.
TSampleServer& sampleServer()
{
    static TSampleServer s;
    return s;
}

} // namespace

void pcSetSampleServer(const TSampleServer& server)
{
    sampleServer() = server;
    // A blank user falls back to SYSDBA after the copy; the host may stay blank, which selects the
    // embedded engine.
    if (sampleServer().User.trimmed().isEmpty())
        sampleServer().User = QStringLiteral("SYSDBA");
}

const TSampleServer& SampleServer()
{
    return sampleServer();
}

namespace {

std::function<void(const QString&)>& progressSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void pcSetSampleProgress(std::function<void(const QString& step)> sink)
{
    progressSink() = std::move(sink);
}

void pcSampleProgress(const QString& step)
{
    // Calling an empty std::function throws std::bad_function_call, so with no sink set the step
    // is dropped here.
    if (progressSink())
        progressSink()(step);
}

QString fnSampleAttachName(const QString& path)
{
    // Without a host the plain path is the attach name. With one, FbPort goes into the parsing
    // beside the host text, for a host written without a port.
    if (sampleServer().Host.trimmed().isEmpty())
        return path;
    return platform::FbServerAddress::parse(sampleServer().Host, FbPort).attachName(path);
}

QStringList fnSampleConnectParams()
{
    // The password line is left out when there is none, as with the embedded engine. The UTF8
    // character set is needed for the Japanese names written through these connections.
    QStringList params{QStringLiteral("user_name=") + sampleServer().User};
    if (!sampleServer().Password.isEmpty())
        params << QStringLiteral("password=") + sampleServer().Password;
    params << QStringLiteral("lc_ctype=UTF8");
    return params;
}

TSampleOffice fnSampleOfficePaths(const QString& dataRoot)
{
    TSampleOffice p;
    const QString home = native(orDefault(AppInfo.HomeDir, "norvan\\zezorozavez2"));
    p.AppData = QDir::cleanPath(dataRoot + u'/' + home);
    p.LocalIni = p.AppData + u'/' + orDefault(AppInfo.AppName, "fmzaimu") + QStringLiteral(".ini");
    p.SystemDb = p.AppData + QStringLiteral("/data/") + orDefault(AppInfo.DataDefFile, "fmaccdef2.fdb");
    // The data sets are listed in the order of fnSampleDataSetDefs(). pcCreateSampleOffice pairs
    // the two lists by index, so nothing may be skipped or reordered here.
    for (const TSampleDataSetDef& def : fnSampleDataSetDefs()) {
        const QString folder = p.AppData + QStringLiteral("/data/") + def.Folder;
        p.DataSets.push_back({def.Kind, folder, folder + u'/' + orDefault(AppInfo.DataFile, "fmacc2.fdb")});
    }
    // The first definition supplies the default data set, which becomes the operator's last
    // folder; the list must therefore not be empty.
    p.DataFolder = p.DataSets.front().Folder;
    p.DataSet = p.DataSets.front().DataSet;
    p.RegistryIni = p.AppData + QStringLiteral("/registry.ini");
    p.SorvelIni = p.AppData + QStringLiteral("/ini/Sorvel.ini");
    return p;
}

TSampleOffice pcCreateSampleOffice(const QString& dataRoot, const QString& sqlRoot)
{
    const TSampleOffice p = fnSampleOfficePaths(dataRoot);
    if (QFileInfo(p.AppData).isDir())
        removeAbandonedBuilds(p.AppData);
    // mkpath also makes the missing parents, the office folder itself among them, and succeeds
    // when the folder is already there.
    for (const QString& dir : {p.AppData + QStringLiteral("/data"), p.AppData + QStringLiteral("/ini")}) {
        if (!QDir().mkpath(dir))
            throw std::runtime_error("cannot create " + dir.toStdString());
    }
    const TDateTime kishu = TDateTime::encodeDate(2024, 1, 1);
    const TDateTime kimatu = TDateTime::encodeDate(2024, 12, 31);
    // Group times 10000 plus the operator's code, here 100,000,010. SYSDEF is keyed by this
    // combined number, while the OPERATOR row below keeps group and code in separate columns.
    const int opcode = 10000 * 10000 + kSampleOperatorCode;

    // An existing connection file is left as it is, so server settings given on a later run do not
    // change it.
    if (!QFileInfo::exists(p.LocalIni)) {
        platform::IniFile ini(p.LocalIni, platform::TextEncoding::Utf16LE);
        ini.SetOwnerOnly(true);  // it may hold the server's password
        const bool server = !SampleServer().Host.trimmed().isEmpty();
        ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"),
                        server ? QStringLiteral("1") : QStringLiteral("0"));
        auto section = [&](const QString& s, const QString& host, const QString& user, const QString& password) {
            ini.WriteString(s, QStringLiteral("HOSTNAME"), host);
            ini.WriteString(s, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
            ini.WriteString(s, QStringLiteral("GROUP"), QStringLiteral("NO"));
            ini.WriteString(s, QStringLiteral("SYSDIR"), p.AppData + QStringLiteral("/data"));
            ini.WriteString(s, QStringLiteral("USER"), user);
            ini.WriteString(s, QStringLiteral("PASSWORD"), password);
        };
        // The embedded engine: the owner of the databases, no password. The
        // start-up reads this section in any case.
        section(QStringLiteral("LOCAL"), QString(), QStringLiteral("SYSDBA"), QString());
        // A server: its user and password, chosen at the logon from the start.
        if (server)
            section(QStringLiteral("SERVER"), SampleServer().Host.trimmed().toLower(), SampleServer().User.toUpper(),
                    SampleServer().Password);
        ini.UpdateFile();
    }

    // A database receives its final name when it is complete, so finding the name is enough to
    // skip the data set. The index i is also the index of its definition.
    for (std::size_t i = 0; i < p.DataSets.size(); ++i) {
        const TSampleOfficeDataSet& set = p.DataSets[i];
        if (QFileInfo::exists(set.DataSet))
            continue;
        if (!QDir().mkpath(set.Folder))
            throw std::runtime_error("cannot create " + set.Folder.toStdString());
        const TSampleDataSetDef& def = fnSampleDataSetDefs()[i];
        pcSampleProgress(QStringLiteral("data set %1 of %2: %3").arg(i + 1).arg(p.DataSets.size()).arg(set.DataSet));
        // The builder must work on the path it is handed and not on set.DataSet: the file is built
        // under a temporary name first.
        pcPlaceSampleDatabase(sqlRoot, QStringLiteral("dataset-") + def.Folder, set.DataSet, [&](const QString& path) {
            createDb(path, platform::DbKind::DataSet, sqlRoot);
            try {
                TIBDatabase db;
                db.DatabaseName = fnSampleAttachName(path);
                db.Params = fnSampleConnectParams();
                db.Open();
                pcFillSampleDataSet(db, def);
                db.Close();
            } catch (...) {
                // The unwinding has destroyed db before this handler runs, so the half-filled file
                // is removed after its connection object is gone.
                QFile::remove(path);
                throw;
            }
        });
    }

    // Remembered because the file exists from here on, and a failure in the catalogue part may
    // remove only a database made in this run.
    const bool newSystemDb = !QFileInfo::exists(p.SystemDb);
    if (newSystemDb) {
        pcSampleProgress(QStringLiteral("system database: %1").arg(p.SystemDb));
        // The builder makes the bare schema. The operator's rows follow once the file is in place,
        // since the settings row holds the folder of this particular office.
        pcPlaceSampleDatabase(sqlRoot, QStringLiteral("system-empty"), p.SystemDb,
                              [&](const QString& path) { createDb(path, platform::DbKind::System, sqlRoot); });
        try {
            TSampleSession s(p.SystemDb);
            TIBSQL& op = s.sql(QStringLiteral(
                "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, :OPCODE, :OPNAME, 9, :PASWORD)"));
            op.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(kSampleOperatorCode);
            op.ParamByName(QStringLiteral("OPNAME")).SetAsString(QStringLiteral("サンプル担当"));
            op.ParamByName(QStringLiteral("PASWORD")).SetAsString(QString::fromLatin1(kSampleOperatorPassword));
            op.ExecQuery();
            // The operator's settings row as the program makes it at an
            // operator's first logon: the default colours of the lists.
            TIBSQL& def = s.sql(QStringLiteral(
                "INSERT INTO SYSDEF (OPCODE, DataDir, SankakuPlus, ColHeaderColor, ColHeaderGradColor1, ColHeaderGradColor2,"
                " ClientColor, ClientColor1, ClientColor2, TotalColor, ActiveColor, ROWHEADERCOLOR)"
                " VALUES (:OPCODE, :DATADIR, 1, :ColHeaderColor, :ColHeaderGradColor1, :ColHeaderGradColor2,"
                " :ClientColor, :ClientColor1, :ClientColor2, :TotalColor, :ActiveColor, :ROWHEADERCOLOR)"));
            def.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opcode);
            def.ParamByName(QStringLiteral("DATADIR")).SetAsString(p.DataFolder);
            // Nine parameters are fed from eight colours: the row header takes the column header's
            // colour.
            const std::pair<const char*, TColor> colours[] = {
                {"ColHeaderColor", GridColors.ColHeaderColor},   {"ColHeaderGradColor1", GridColors.ColHeaderGradColor1},
                {"ColHeaderGradColor2", GridColors.ColHeaderGradColor2}, {"ClientColor", GridColors.ClientColor},
                {"ClientColor1", GridColors.ClientColor1},       {"ClientColor2", GridColors.ClientColor2},
                {"TotalColor", GridColors.TotalColor},           {"ActiveColor", GridColors.ActiveColor},
                {"ROWHEADERCOLOR", GridColors.ColHeaderColor}};
            for (const auto& [name, colour] : colours)
                def.ParamByName(QString::fromLatin1(name)).SetAsInteger(static_cast<int32_t>(colour));
            def.ExecQuery();
            s.commit();
        } catch (...) {
            // The file already has its final name. Left behind without the operator, it would
            // count as existing on the next run and the operator would not be added.
            QFile::remove(p.SystemDb);
            throw;
        }
    }
    // The catalogue row of each data set it does not list yet.
    try {
        // This runs for an old system database too, which is how an office made earlier gains rows
        // for data sets added since.
        TSampleSession s(p.SystemDb);
        for (std::size_t i = 0; i < p.DataSets.size(); ++i) {
            const TSampleDataSetDef& d = fnSampleDataSetDefs()[i];
            // The full folder path is the key of a catalogue row, so a second run finds its own
            // rows and adds none.
            if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE PASNAME=:PASNAME"), QStringLiteral("PASNAME"),
                         p.DataSets[i].Folder)
                > 0)
                continue;
            // The aggregate gives exactly one row even from an empty table, where COALESCE makes
            // REC 1; three data sets entered into an empty catalogue get 1, 2 and 3.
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
        // Removed when this run made it, so that the next run starts afresh; a system database
        // that was there before is kept with its contents.
        if (newSystemDb)
            QFile::remove(p.SystemDb);
        throw;
    }

    if (!QFileInfo::exists(p.RegistryIni)) {
        platform::IniFile reg(p.RegistryIni, platform::TextEncoding::ShiftJis);
        // The section name is a whole registry path. No separator is put before ComRegKey, so its
        // value must begin with a backslash, and 17 is appended directly to RegKey.
        const QString key = QStringLiteral("HKEY_LOCAL_MACHINE") + orDefault(AppInfo.ComRegKey, "\\SOFTWARE\\NORVAN")
                            + u'\\' + orDefault(AppInfo.RegKey, "FENMORZAIMU") + QStringLiteral("17");
        reg.WriteString(key, QStringLiteral("Product"), orDefault(AppInfo.AppTitle, "Fenmor財務"));
        reg.WriteString(key, QStringLiteral("Version"), QStringLiteral("17.2.0"));
        reg.UpdateFile();
    }

    // The export folder is created together with this file, so that the path written into it has a
    // folder to point into.
    if (!QFileInfo::exists(p.SorvelIni)) {
        platform::IniFile ini(p.SorvelIni, platform::TextEncoding::ShiftJis);
        ini.WriteString(QStringLiteral("SYOTOKUZEI"), QStringLiteral("EXPORTFILE"),
                        p.AppData + QStringLiteral("/export/sample-st14.xml"));
        ini.UpdateFile();
        QDir().mkpath(p.AppData + QStringLiteral("/export"));
    }
    return p;
}
