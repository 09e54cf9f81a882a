/*
 * Builds the office's shared data area step by step, testing each piece for existence so that a
 * repeated run fills in only what is absent. An area at the old location is moved first, then come
 * the folder, the drive map, the database, the information file and finally the catalogue rows.
 * The order matters: the move needs the new folder to be absent, and the journal counts are taken
 * from the finished database. Failures to move or create a folder are thrown as runtime errors.
 */
#include "SampleOffice.h"
#include "SampleOfficeShared.h"
#include "SampleOfficeStock.h"

#include "SampleOfficeData.h"

#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

void pcCreateSampleOfficeSharedDataSet(const TSampleOffice& office, const QString& sqlRoot)
{
    // Drive S is the office's share; its areas lie in the share folder at the
    // root of the drive, where the shared-data list looks for them.
    const QString shareRoot = office.AppData + QStringLiteral("/share");
    const QString folder = shareRoot + QLatin1Char('/') + ShareDirName + QStringLiteral("/sv0001");
    // The same folder as seen through drive S, which the drive map points at shareRoot. This exact
    // string is the key by which the catalogue row is found below, so it must change together with
    // the folder path.
    const QString stored = QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0001");
    const QString dataSet = folder + QStringLiteral("/fmacc2.fdb");
    // An office made before kept the area at the root of the drive: it moves
    // into the share folder with its data set, and its rows follow it.
    const QString oldFolder = shareRoot + QStringLiteral("/sv0001");
    const QString oldStored = QStringLiteral("S:\\sv0001");
    if (QFileInfo::exists(oldFolder + QStringLiteral("/fmacc2.fdb")) && !QFileInfo::exists(folder)) {
        // Only the parent is created, because the rename itself has to bring the new folder into
        // being.
        if (!QDir().mkpath(QFileInfo(folder).path()) || !QDir().rename(oldFolder, folder))
            throw std::runtime_error("cannot move " + oldFolder.toStdString() + " to " + folder.toStdString());
        TSampleSession sys(office.SystemDb);
        for (const char* table : {"DATALIST", "SERVERDATALIST"}) {
            // With the stored path rewritten in both tables, the count further down finds the
            // moved area and adds no second row.
            TIBSQL& q = sys.sql(QStringLiteral("UPDATE %1 SET PASNAME=:NEW WHERE GROUPID=10000 AND PASNAME=:OLD")
                                    .arg(QString::fromLatin1(table)));
            q.ParamByName(QStringLiteral("NEW")).SetAsString(stored);
            q.ParamByName(QStringLiteral("OLD")).SetAsString(oldStored);
            q.ExecQuery();
        }
        sys.commit();
    }
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());

    const QString mapFile = office.AppData + QStringLiteral("/data/drivemap.ini");
    // An existing map is left as it is, even if it sends S elsewhere.
    if (!QFileInfo::exists(mapFile)) {
        platform::IniFile map(mapFile, platform::TextEncoding::Utf16LE);
        map.WriteString(QStringLiteral("NETDRIVE"), QStringLiteral("S"), shareRoot);
        map.UpdateFile();
    }

    // A copy of the first sample definition: the folder, name and code are replaced, and
    // everything else stays as in that data set.
    TSampleDataSetDef def = fnSampleDataSetDefs().front();
    def.Folder = QStringLiteral("sv0001");
    def.Shougou = QStringLiteral("共有 佐々木商会");
    def.Code = QStringLiteral("K-0001");
    if (!QFileInfo::exists(dataSet)) {
        pcSampleProgress(QStringLiteral("shared data set: %1").arg(dataSet));
        // The callback must work on the path it is given, not on dataSet: with a stock in use, it
        // builds a temporary file there that is later copied to the target.
        pcPlaceSampleDatabase(sqlRoot, QStringLiteral("shared"), dataSet, [&](const QString& path) {
            platform::DbCreateOptions o;
            o.kind = platform::DbKind::DataSet;
            o.sqlRoot = sqlRoot;
            o.databaseName = fnSampleAttachName(path);
            o.userName = SampleServer().User;
            o.password = SampleServer().Password;
            platform::CreateDatabaseFromScripts(o);
            try {
                TIBDatabase db;
                db.DatabaseName = fnSampleAttachName(path);
                db.Params = fnSampleConnectParams();
                db.Open();
                pcFillSampleDataSet(db, def);
                db.Close();
            } catch (...) {
                // Without a stock the path is the target itself, so a half-filled file left here
                // would pass the existence test on the next run and never be completed.
                QFile::remove(path);
                throw;
            }
        });
    }
    // Tested apart from the database, so a lost information file is rewritten without rebuilding
    // the data. Its period, type and version repeat values in the SQL below and must be kept in
    // step with them.
    if (!QFileInfo::exists(folder + QStringLiteral("/fmacc2.ini"))) {
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.DataListName = def.Shougou;
        rec.Shougou = def.Shougou;
        rec.Code = def.Code;
        rec.DataKbn = 2;
        rec.CodeKbn = def.CodeType;
        rec.Nendo = 1;
        rec.Kishu = QStringLiteral("2024/01/01");
        rec.Kimatu = QStringLiteral("2024/12/31");
        rec.VerMajor = 17;
        pcSampleJournalCounts(dataSet, rec.Siwake, rec.TotalSiwake);
        info.WriteIniFile(folder, QString(), rec);
    }

    TSampleSession sys(office.SystemDb);
    if (sys.scalar(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE GROUPID=10000 AND PASNAME=:PASNAME"),
                   QStringLiteral("PASNAME"), stored)
        == 0) {
        // The catalogue row and the shared-data list's row of the area.
        const auto bindRow = [&](TIBSQL& q) {
            q.ParamByName(QStringLiteral("PASNAME")).SetAsString(stored);
            q.ParamByName(QStringLiteral("NAME")).SetAsString(def.Shougou);
            q.ParamByName(QStringLiteral("CODE")).SetAsString(def.Code);
            q.ParamByName(QStringLiteral("CODETYPE")).SetAsInteger(def.CodeType);
            q.ParamByName(QStringLiteral("KISHU")).SetAsDateTime(TDateTime::encodeDate(2024, 1, 1));
            q.ParamByName(QStringLiteral("KIMATU")).SetAsDateTime(TDateTime::encodeDate(2024, 12, 31));
            q.ExecQuery();
        };
        // MAX over an empty group gives null, so the first row gets REC 1; if the highest is 7,
        // the new row gets 8.
        bindRow(sys.sql(QStringLiteral(
            "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATACODE, NETDRIVE, DATATYPE, CODETYPE, NENDO, KISHU,"
            " KIMATU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT) SELECT COALESCE(MAX(REC), 0) + 1, 10000, :PASNAME, :NAME,"
            " :NAME, :CODE, 1,"
            " 2, :CODETYPE, 1, :KISHU, :KIMATU, 17, 0, 0, '17.0' FROM DATALIST WHERE GROUPID=10000")));
        // REC is fixed at 1 here, so a row already holding that place for drive S is overwritten
        // rather than duplicated.
        bindRow(sys.sql(QStringLiteral(
            "UPDATE OR INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, ENTTEXT, SHOUGOU, DATACODE, PASNAME, DATATYPE,"
            " CODETYPE, NENDO, KISHU, KIMATU, VER_MAJOR, VER_TEXT) VALUES (10000, 'S', 1, :NAME, :NAME, :CODE, :PASNAME, 2, :CODETYPE, 1,"
            " :KISHU, :KIMATU, 17, '17.0') MATCHING (GROUPID, DRIVELETTER, REC)")));
    }
    sys.commit();
}
