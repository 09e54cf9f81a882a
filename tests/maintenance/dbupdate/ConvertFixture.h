// The old data sets the migration starts from, shared by the tests of the
// migration and by the table of the roads back: the initial images built
// from this project's scripts, and a data set of the older layout with an
// individual's books, saved by the services. Both are made once for the build
// tree and copied for each test.
#pragma once

#include "maintenance/dbupdate/z5Convert_Fb30.h"

#include "BuildCache.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/db/IBServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace convtest {

// The images are built from this project's scripts once per script version
// and kept in the build folder (tests run as separate processes).
inline QString imageFolder()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    nvtest::HashConvertScripts(hash);
    const QString root = QStringLiteral(NV_BINARY_DIR "/fbtemplates/convert-%1").arg(QString::fromLatin1(hash.result().toHex().left(12)));
    const QString folder = root + QStringLiteral("/bin_convert/init");
    for (const char* name : {"init_acc21.fbK", "init_acc31.fbK"}) {
        const QString target = folder + QLatin1Char('/') + QString::fromLatin1(name);
        if (QFileInfo::exists(target))
            continue;
        QTemporaryDir building;
        pcMakeConvertImage(nvtest::SqlRoot(), building.path(), QString::fromLatin1(name));
        QDir().mkpath(folder);
        // Another test process may have put it there meanwhile: that copy is as good.
        QFile::rename(building.filePath(QString::fromLatin1(name)), target);
    }
    return root;
}

// The books of the older data set.
inline const QStringList& oldRows()
{
    static const QStringList rows = {
        "UPDATE ACCDEF1 SET DATATYPE = 2, CODETYPE = 1, SHOUGOU = '山田商店', SITEN = 0, CLOUD_LINE = 2 WHERE REC = 1",
        "UPDATE ACCVERSION SET MAJOR = 16, MINOR1 = 5, MINOR2 = 0",
        "INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (0, '対象外')",
        "INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (110, '課税売上')",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('1110', '111', '現金', '1000')",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, TAX_RCODE) VALUES ('4110', '411', '売上高', '4000', 110)",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1110', '', '')",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('4110', '', '')",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('4110', '001', 'ＡＢＣ商事')",
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('', '')",
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', '本店')",
        "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '山田商店')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAKOZAN) VALUES ('', '1110', '', '', 120000)",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', '4110', '001', '01')",
        "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, R_KCODE, R_HCODE, R_BCODE, "
        "KINGAKU, TEKTEXT) VALUES (1, 1, 1, 1, '2024-03-31', 12, '', '1110', '', '', '4110', '001', '01', 55000, "
        "'売上(3月分);' || ASCII_CHAR(13) || ASCII_CHAR(10) || '現金回収 %CL%')",
        "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, R_KCODE, R_HCODE, R_BCODE, "
        "KINGAKU) VALUES (2, 1, 1, 2, '2024-03-31', 12, '', '4110', '001', '01', '1110', '', '', 55000)",
        "INSERT INTO SIWAKE2 (SWKREC, REC, LINKKEY) VALUES (1, 1, 'ROW=1')",
        "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK) VALUES ('', '1110', '', '', 12, 55000)",
        "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAS_NUK) VALUES ('', '4110', '001', '01', 12, 55000)",
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '10')",
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ数', '整数', '0')",
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('通信設定', 'クラウド区分', '整数', '1')",
        "INSERT INTO TUSIN_ID (REC, HOLDER) VALUES (1, 'ID-1')",
        "INSERT INTO TUSIN_ID (REC, HOLDER) VALUES (2, 'ID-2')",
        "INSERT INTO AO_FUDOUSAN (REC, KUBUN, YOUTO, SHOZAITI, TINSYAKU) VALUES (1, ' 貸家 ', '住宅　', '東京都港区', '山田一郎')",
    };
    return rows;
}

// A data set of the older layout: this project's scripts before the full
// layout was added (001 .. 090), with an individual's books.
inline QString makeOldDataSet(const QString& folder)
{
    QTemporaryDir sql;
    QDir().mkpath(sql.filePath(QStringLiteral("dataset")));
    for (const QString& f : platform::SqlScriptFiles(nvtest::SqlRoot() + QStringLiteral("/dataset"))) {
        const QString name = QFileInfo(f).fileName();
        if (name < QLatin1String("100"))
            QFile::copy(f, sql.filePath(QStringLiteral("dataset/") + name));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("old.fdb"));
    platform::DbCreateOptions o;
    o.databaseName = path;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = sql.path();
    platform::CreateDatabaseFromScripts(o);

    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.ParamCheck = false;
    for (const QString& r : oldRows()) {
        q.SQL.SetText(r);
        q.ExecQuery();
        q.Close();
    }
    tr.Commit();
    db.Close();
    return path;
}

inline QString saveBackup(const QString& database, const QString& file)
{
    platform::ServiceConnection conn;
    platform::BackupOptions b;
    b.database = database;
    b.backupFile = file;
    platform::BackupDatabase(conn, b);
    return file;
}

// The older data set saved by the services, made once for the build tree
// (keyed by its scripts and rows) and copied into `folder` for each test.
inline QString oldBackupIn(const QString& folder)
{
    QCryptographicHash key(QCryptographicHash::Sha1);
    nvtest::HashDataSetScripts(key, [](const QString& name) { return name < QLatin1String("100"); });
    for (const QString& r : oldRows())
        key.addData(r.toUtf8() + '\n');
    const QString cached = nvtest::CachedBuild(QStringLiteral("convert-old"), key.result(), QStringLiteral("fbk"), [](const QString& building) {
        QTemporaryDir made;
        saveBackup(makeOldDataSet(made.path()), building);
    });
    return nvtest::CopyWritable(cached, QDir(folder).filePath(QStringLiteral("old.fbk")));
}

} // namespace convtest
