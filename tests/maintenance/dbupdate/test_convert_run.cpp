// The migration on real databases: the table loader's statements, commit
// points and percentages; the switches on the initial images; a data set of
// the older layout (made from this project's own scripts of that layout,
// saved by the services) pumped from its backup and converted, with a child;
// and the failures that must leave nothing behind.

#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "maintenance/dbupdate/z5ConvertPump.h"

#include "common/uAccError.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "common/z5AppInfo.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/core/z5DbVersionCheck.h"
#include "BuildCache.h"
#include "ConvertFixture.h"
#include "CrashHarness.h"
#include "FbServer.h"
#include "FullFileSystem.h"
#include "MessageRecorder.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBServices.h"
#include "platform/text/Codec.h"
#include "PipeWatchdog.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using convtest::imageFolder;
using convtest::makeOldDataSet;
using convtest::oldBackupIn;
using convtest::saveBackup;
using nvtest::TempDatabase;

namespace {

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(platform::encodeText(text, platform::TextEncoding::ShiftJis));
}

QString readLog(const QString& folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("convert.log")));
    return f.open(QIODevice::ReadOnly) ? platform::decodeText(f.readAll(), platform::TextEncoding::ShiftJis) : QString();
}

// ---- the loader --------------------------------------------------------------

class ConvertLoad : public ::testing::Test {
protected:
    void SetUp() override { db.Disconnect(); db.Connect(); }
    int64_t load(int expected)
    {
        TIBTransaction& tr = db.Transaction();
        tr.StartTransaction();
        TConvertLoader loader(db.Database(), tr, log, [this](const QString& t) { texts.append(t); }, QString());
        loader.ProcessMessages = {};
        try {
            const int64_t n = loader.RegisterConvertData(pump.path(), expected);
            tr.Commit();
            return n;
        } catch (...) {
            tr.Rollback();
            throw;
        }
    }
    TempDatabase db{platform::DbKind::DataSet};
    QTemporaryDir pump;
    QStringList log;
    QStringList texts;
};

TEST_F(ConvertLoad, StatementsEndWhereTheFirstMarkEndsTheLine)
{
    // Line 2 holds ");" before its end outside any text: it runs together
    // with line 3, which the database refuses as one statement; the refusal
    // names the table, the row and the file in words, and the database's own
    // words go to the log.
    writeText(pump.filePath(QStringLiteral("ACCTOTALNAME.sql")),
              QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('4000', '売上%CL%合計');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP) VALUES ('5000'); INSERT INTO ACCTOTALNAME (KGROUP) VALUES ('5001');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('6000', 'y') ;\r\n"
                             "UPDATE ACCTOTALNAME SET PLUSNAME = 'z' WHERE KGROUP IN ('6000');\r\n"));
    writeText(pump.filePath(QStringLiteral("BUMONMST.sql")), QString());
    try {
        load(4);
        ADD_FAILURE() << "the statement of two lines was run";
    } catch (const EUserMessageError& e) {
        EXPECT_EQ(e.Details(), QStringLiteral("移行元のデータを登録できません（ACCTOTALNAMEテーブルの2件目）。"
                                              "移行元のファイルの文が壊れているか、この表に合わない値があります: %1")
                                   .arg(pump.filePath(QStringLiteral("ACCTOTALNAME.sql"))));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("1件登録"))) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("ACCTOTALNAMEテーブルの2件目の文に対するデータベースの応答: ")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();

    // A text that holds ");" is a value, wherever it stands: in its middle,
    // at its end, at the end of one of its lines; so is a quote doubled in it
    // and a split literal as this program's pump writes it.
    log.clear();
    db.Exec(QStringLiteral("DELETE FROM ACCTOTALNAME"));  // the first statement was committed
    writeText(pump.filePath(QStringLiteral("ACCTOTALNAME.sql")),
              QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('4000', '売上%CL%合計');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME)\r\nVALUES ('5000', 'x)' || ';');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('5100', 'メモ);続き');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('5200', 'x);');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME, PLUSNAME) VALUES ('5300', '一行目);\r\n"
                             "二行目);', 'It''s (a);');\r\n"
                             "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('5400', ');');\r\n"));
    EXPECT_EQ(load(6), 6);
    const std::pair<const char*, QString> stored[] = {
        {"SELECT TOTALNAME FROM ACCTOTALNAME WHERE KGROUP='4000'", QStringLiteral("売上\r\n合計")},
        {"SELECT TOTALNAME FROM ACCTOTALNAME WHERE KGROUP='5000'", QStringLiteral("x);")},
        {"SELECT TOTALNAME FROM ACCTOTALNAME WHERE KGROUP='5100'", QStringLiteral("メモ);続き")},
        {"SELECT TOTALNAME FROM ACCTOTALNAME WHERE KGROUP='5200'", QStringLiteral("x);")},
        {"SELECT TOTALNAME FROM ACCTOTALNAME WHERE KGROUP='5300'", QStringLiteral("一行目);\r\n二行目);")},
        {"SELECT PLUSNAME FROM ACCTOTALNAME WHERE KGROUP='5300'", QStringLiteral("It's (a);")},
        {"SELECT TOTALNAME FROM ACCTOTALNAME WHERE KGROUP='5400'", QStringLiteral(");")},
    };
    for (const auto& [sql, value] : stored)
        EXPECT_EQ(db.ScalarText(QString::fromLatin1(sql)), value) << sql;
    const qsizetype at = log.indexOf(QStringLiteral("ACCTOTALNAMEテーブルのレコード登録要求"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(log.mid(at, 3), (QStringList{QStringLiteral("ACCTOTALNAMEテーブルのレコード登録要求"), QStringLiteral("6件登録"),
                                           QStringLiteral("ACCTOTALNAMEテーブルのレコード登録終了")}));
    // An empty file counts 0; a table without a file gets only its two lines.
    EXPECT_TRUE(log.contains(QStringLiteral("0件登録")));
    const qsizetype k = log.indexOf(QStringLiteral("KAMOKUMSTテーブルのレコード登録要求"));
    EXPECT_EQ(log.value(k + 1), QStringLiteral("KAMOKUMSTテーブルのレコード登録終了"));
}

TEST_F(ConvertLoad, CommitPointsAndPercentages)
{
    QString text;
    for (int i = 0; i < 2500; ++i)
        text += QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP) VALUES ('%1');\r\n").arg(i, 5, 10, QLatin1Char('0'));
    writeText(pump.filePath(QStringLiteral("ACCTOTALNAME.sql")), text);
    EXPECT_EQ(load(2500), 2500);
    // Progress is computed at the 1st and 2001st statements only: 0 % shows nothing.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("データの移行前処理中…"), QStringLiteral("データの移行中( 80％ )…"),
                                  QStringLiteral("データの移行中( 100％ )…")}));
    EXPECT_EQ(db.Count(QStringLiteral("ACCTOTALNAME")), 2500);

    // Without an expected total no percentage is computed along the way.
    db.Exec(QStringLiteral("DELETE FROM ACCTOTALNAME"));
    texts.clear();
    EXPECT_EQ(load(0), 2500);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("データの移行前処理中…"), QStringLiteral("データの移行中( 100％ )…")}));
}

// A table file that cannot be read to its end is refused in words naming
// the table, the row and the file: cut inside a statement, bytes that are no
// character, no regular file (a pipe would hold the run), a link leading out
// of the pump folder to a file beside it. Nothing of such a file is loaded
// without its refusal.
TEST_F(ConvertLoad, AFileThatCannotBeReadToItsEndIsRefusedInWords)
{
    const QString file = pump.filePath(QStringLiteral("ACCTOTALNAME.sql"));
    const QString one = QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP) VALUES ('1');\r\n");
    QTemporaryDir beside;
    const QString victim = QDir(beside.path()).filePath(QStringLiteral("victim.sql"));
    writeText(victim, QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP) VALUES ('9999');\r\n"));
    const struct {
        const char* what;
        std::function<void()> make;
        QString words;
    } cases[] = {
        {"cut inside its last statement",
         [&] { writeText(file, one + QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP)\r\nVALUES ('2'")); },
         QStringLiteral("移行元のファイルが途中で切れています（ACCTOTALNAMEテーブルの2件目、2行目からの文が完結していません）: %1").arg(file)},
        {"cut inside a character",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(platform::encodeText(one, platform::TextEncoding::ShiftJis) +
                     "INSERT INTO ACCTOTALNAME (KGROUP, TOTALNAME) VALUES ('2', '\x94\xc4\x81");
         },
         QStringLiteral("移行元のファイルを読み込めません（ACCTOTALNAMEテーブルの2件目、2行目）。文字として読めないバイトがあります: %1").arg(file)},
        {"a pipe",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
         QStringLiteral("移行元のファイルを読み込めません（ACCTOTALNAMEテーブル、通常のファイルではありません）: %1").arg(file)},
        {"a link to a file beside the pump folder",
         [&] { ASSERT_TRUE(QFile::link(victim, file)); },
         QStringLiteral("移行元のファイルが移行元のフォルダの外を指しています（ACCTOTALNAMEテーブル）: %1").arg(file)},
    };
    // A wait on the pipe fails the test instead of hanging it.
    const nvtest::PipeWatchdog watchdog(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        c.make();
        log.clear();
        try {
            load(2);
            ADD_FAILURE() << "loaded";
        } catch (const EUserMessageError& e) {
            EXPECT_EQ(e.Details(), c.words);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(db.Count(QStringLiteral("ACCTOTALNAME"), QStringLiteral("WHERE KGROUP = '9999'")), 0);
        db.Exec(QStringLiteral("DELETE FROM ACCTOTALNAME"));
    }
    EXPECT_TRUE(readLog(beside.path()).isEmpty());  // nothing written beside the pump folder
    EXPECT_EQ(QDir(beside.path()).entryList(QDir::Files), QStringList{QStringLiteral("victim.sql")});
}

// ---- switches on the images --------------------------------------------------

// The image restored as a database, made once for the build tree (keyed by
// the image) and copied into `into`.
QString restoreImage(const QString& name, const QString& into)
{
    const QString image = QDir(imageFolder()).filePath(QStringLiteral("bin_convert/init/") + name);
    const QString cached = nvtest::CachedBuild(QStringLiteral("convert-image"), image.toUtf8(), QStringLiteral("fdb"), [&image](const QString& building) {
        platform::ServiceConnection conn;
        platform::RestoreOptions o;
        o.backupFile = image;
        o.database = building;
        platform::RestoreDatabase(conn, o);
    });
    return nvtest::CopyWritable(cached, QDir(into).filePath(QStringLiteral("image.fdb")));
}

QString constraintsText(TIBDatabase& db)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral(
        "SELECT LIST(X, '|') FROM (SELECT TRIM(RC.RDB$CONSTRAINT_NAME) || ':' || TRIM(RC.RDB$RELATION_NAME) || ':' || "
        "TRIM(R.RDB$UPDATE_RULE) || ':' || TRIM(R.RDB$DELETE_RULE) || ':' || TRIM(R.RDB$CONST_NAME_UQ) AS X "
        "FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
        "ORDER BY 1)"));
    q.ExecQuery();
    const QString s = q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    return s;
}

// Runs `statements` on the embedded database at `path`, in one transaction.
void runOn(const QString& path, const QStringList& statements)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    for (const QString& sql : statements) {
        q.SQL.SetText(sql);
        q.ExecQuery();
        q.Close();
    }
    tr.Commit();
    db.Close();
}

int countOf(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    q.ExecQuery();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    return n;
}

TEST(ConvertSwitches, EveryKindSwitchesItsOwnListsOffAndOnAgain)
{
    for (const auto& [image, kind, keys, triggers] : {std::tuple{"init_acc21.fbK", 2, 169, 51}, std::tuple{"init_acc31.fbK", 3, 202, 50}}) {
        SCOPED_TRACE(image);
        QTemporaryDir dir;
        TIBDatabase db;
        db.DatabaseName = restoreImage(QString::fromLatin1(image), dir.path());
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        EXPECT_EQ(fnConvertForeignKeyNames(kind).size(), keys);
        EXPECT_EQ(fnConvertTriggerNames(kind).size(), triggers);
        EXPECT_EQ(fnConvertTriggerNames(kind).contains(QStringLiteral("SISETUMST_BEFORE_INSERT")), kind == 3);
        EXPECT_EQ(fnConvertTriggerNames(kind).contains(QStringLiteral("KOBETU_AFTER_INSET")), kind != 3);
        const QString before = constraintsText(db);
        QStringList log;
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TConvertLoader loader(db, tr, log, {}, QString());
        loader.SwitchTriggers(0, kind);
        loader.SwitchForeignKeys(0, kind);
        loader.SwitchIndexes(0);
        tr.Commit();
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS")), 0);
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$TRIGGER_INACTIVE = 0")), 0);
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING 'IDX_' AND RDB$INDEX_INACTIVE = 1")), 13);
        tr.StartTransaction();
        loader.SwitchTriggers(1, kind);
        loader.SwitchForeignKeys(1, kind);
        loader.SwitchIndexes(1);
        tr.Commit();
        EXPECT_EQ(constraintsText(db), before);
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS")), keys);
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$TRIGGER_INACTIVE = 0")),
                  triggers);
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING 'IDX_' AND RDB$INDEX_INACTIVE = 1")), 0);
        db.Close();
    }
}

// ---- the whole migration -----------------------------------------------------

class ConvertRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        saved = SystemDef;
        SystemDef.ROOT = imageFolder();
        SystemDef.OPCODE2 = 7;
        SystemDef.OPNAME = QStringLiteral("鈴木");
        SystemDef.PCNAME = QStringLiteral("PC01");
        if (nvtest::isCrashChild())
            return;  // the child of a crash test works on the parent's files
        oldBackup = oldBackupIn(work.path());
        request.SelDataPath = work.filePath(QStringLiteral("data/0001"));
        request.Fb15Folder = work.filePath(QStringLiteral("pump"));
        request.Fb15InfoFile = work.filePath(QStringLiteral("pump/convert_info.txt"));
    }
    void TearDown() override { SystemDef = saved; }
    TSystemDef saved;
    QTemporaryDir work;
    QString oldBackup;
    TConvertFb30Rec request;
    MessageRecorder messages;
};

TEST_F(ConvertRun, AnOldBackupReachesTheCurrentLayoutWithEveryRow)
{
    const TConvertPumpResult pumped =
        fnPumpDataSet(oldBackup, request.Fb15Folder, 12, 0, {TConvertPumpChild{QStringLiteral("C001"), oldBackup}});
    EXPECT_EQ(pumped.DataType, 2);
    EXPECT_EQ(pumped.Rows.value(QStringLiteral("SIWAKE")), 2);

    QStringList texts;
    ASSERT_TRUE(ConvertOldDataSet(request, [&texts](const QString& t) { texts.append(t); })) << readLog(request.Fb15Folder).toStdString();
    EXPECT_EQ(ConvertResultCode(), 1);
    EXPECT_EQ(Fb15OpCode, 12);
    EXPECT_EQ(Fb15AppType, 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("分散データの移行中( 100％ )…")));

    QStringList identities;
    for (const QString& folder : {request.SelDataPath, request.SelDataPath + QStringLiteral("/C001")}) {
        SCOPED_TRACE(folder.toStdString());
        TIBDatabase db;
        db.DatabaseName = QDir(folder).filePath(DataFileName);
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        // Every pumped row arrived, except the communication identity row 1
        // and the version, which the migration replaces. The old data set is
        // a distributed child: it leaves with its identity.
        for (auto it = pumped.Rows.cbegin(); it != pumped.Rows.cend(); ++it) {
            int expected = static_cast<int>(it.value());
            if (it.key() == QLatin1String("TUSIN_ID"))
                expected -= 1;
            if (it.key() == QLatin1String("ACCREG"))
                expected += -1 + 1;  // クラウド区分 out, 分散データ識別子 in
            EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())), expected) << it.key().toStdString();
        }
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        auto text = [&q](const QString& sql) {
            q.SQL.SetText(sql);
            q.ExecQuery();
            const QString s = q.Fields(0).AsString();
            q.Close();
            return s;
        };
        EXPECT_EQ(text(QStringLiteral("SELECT TEKTEXT FROM SIWAKE WHERE REC = 1")), QStringLiteral("売上(3月分);\r\n現金回収 %CL%"));
        EXPECT_EQ(text(QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION")), QStringLiteral("17.0.0"));
        EXPECT_TRUE(text(QStringLiteral("SELECT MEMO FROM ACCVERSION")).endsWith(QStringLiteral(",7,鈴木,PC01,コンバート")));
        EXPECT_EQ(text(QStringLiteral("SELECT LIST(ACODE, ',') FROM (SELECT ACODE FROM ACCREG ORDER BY ACODE)")),
                  QStringLiteral("分散データ識別子,合算データ区分,合算データ数"));
        // The identity of what it holds: the same old data set migrated twice
        // (here as the parent and as its child) is the same child.
        identities << text(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='分散データ識別子'"));
        EXPECT_EQ(text(QStringLiteral("SELECT KUBUN || '|' || YOUTO || '|' || SHOZAITI || '|' FROM AO_FUDOUSAN")),
                  QStringLiteral("貸家|住宅|東京都港区") + QString(17, QLatin1Char(' ')) + QLatin1Char('|'));
        EXPECT_EQ(text(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1")), QStringLiteral("0"));
        // Sequences continue after the loaded numbers; the constraints hold again.
        EXPECT_EQ(text(QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 0) FROM RDB$DATABASE")), QStringLiteral("2"));
        tr.Commit();
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS")), 169);
        EXPECT_THROW(
            {
                tr.StartTransaction();
                q.SQL.SetText(QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE = '1110'"));
                q.ExecQuery();
            },
            EIBError);
        tr.Rollback();
        db.Close();
    }
    ASSERT_EQ(identities.size(), 2);
    EXPECT_FALSE(identities[0].isEmpty());
    EXPECT_EQ(identities[0], identities[1]);
    const QString log = readLog(request.Fb15Folder);
    for (const char* line : {"コンバート情報ファイルの参照要求", "データ体系: 2,1", "初期化データベースのリストア成功", "トリガーの無効化成功",
                             "制約の有効化成功", "SIWAKEテーブルのレコード登録要求", "ジェネレーター値の更新成功",
                             "分散データのコンバート要求  ※1", "分散データのコンバート成功", "SIWAKE: 2件"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

// Every row of every table of a database as text, its columns' values
// exactly (a double to its last bit, NULL apart from empty), sorted. The
// columns are those the old data set has; `skipped` names tables, or
// table.column, the migration corrects on purpose.
QMap<QString, QStringList> everyRow(const QString& path, const QMap<QString, QStringList>& columns, const QStringList& skipped)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    QMap<QString, QStringList> out;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        if (skipped.contains(it.key()))
            continue;
        QStringList cols;
        for (const QString& c : it.value())
            if (!skipped.contains(it.key() + QLatin1Char('.') + c))
                cols.append(QLatin1Char('"') + c + QLatin1Char('"'));
        q.SQL.SetText(QStringLiteral("SELECT %1 FROM \"%2\"").arg(cols.join(QStringLiteral(", ")), it.key()));
        QStringList rows;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < cols.size(); ++i) {
                const TIBXSQLVAR& v = q.Fields(i);
                const int type = v.SQLType() & ~1;
                if (v.IsNull())
                    values.append(QStringLiteral("<NULL>"));
                else if (type == 480 || type == 482)  // double, float
                    values.append(QString::number(v.AsDouble(), 'g', 17));
                else if (type == 520)  // blob
                    values.append(QString::fromLatin1(v.AsBytes().toHex()));
                else
                    values.append(QLatin1Char('[') + v.AsString() + QLatin1Char(']'));
            }
            rows.append(values.join(QLatin1Char('|')));
        }
        q.Close();
        rows.sort();
        out.insert(it.key(), rows);
    }
    tr.Commit();
    db.Close();
    return out;
}

QMap<QString, QStringList> tableColumns(const QString& path)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral(
        "SELECT TRIM(R.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATIONS R "
        "JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE R.RDB$VIEW_SOURCE IS NULL AND R.RDB$SYSTEM_FLAG = 0 AND F.RDB$COMPUTED_BLR IS NULL "
        "ORDER BY 1, RF.RDB$FIELD_POSITION"));
    QMap<QString, QStringList> out;
    for (q.ExecQuery(); !q.Eof(); q.Next())
        out[q.Fields(0).AsString()].append(q.Fields(1).AsString());
    q.Close();
    tr.Commit();
    db.Close();
    return out;
}

// Every character the Windows Japanese code page has, once each.
QStringList cp932Repertoire()
{
    QString all;
    QSet<QString> seen;
    auto take = [&](const QByteArray& bytes) {
        const QString c = platform::decodeText(bytes, platform::TextEncoding::ShiftJis);
        if (c.isEmpty() || c.contains(QChar(0xFFFD)) || c.at(0).unicode() < 0x20 || c == QStringLiteral("\x7f") || seen.contains(c))
            return;
        seen.insert(c);
        all += c;
    };
    for (int b = 0x20; b <= 0xDF; ++b)
        take(QByteArray(1, static_cast<char>(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                take(QByteArray{1, static_cast<char>(lead)} + QByteArray(1, static_cast<char>(trail)));
    }
    QStringList pieces;
    for (qsizetype i = 0; i < all.size(); i += 150)
        pieces.append(all.mid(i, 150));
    return pieces;
}

// The tables and columns a migration replaces or corrects on purpose (tested
// on their own), with `kindsOwn`, the table the data set's kind corrects.
QStringList correctedOnPurpose(const QString& kindsOwn)
{
    return {QStringLiteral("ACCVERSION"), QStringLiteral("TUSIN_ID"), QStringLiteral("ACCREG"), QStringLiteral("OPMENU"),
            QStringLiteral("UTIWAKE06"), QStringLiteral("UTIWAKE12"), QStringLiteral("UTIWAKE14"), QStringLiteral("UTIWAKE15A"),
            kindsOwn, QStringLiteral("ACCDEF1.CLOUD_LINE"), QStringLiteral("ACCDEF1.CLOUD_TIME")};
}

// An old data set with books that test every figure and text: journal rows
// past the loader's commit batch, amounts at the edges of their columns,
// negative and fractional amounts, quantities to their last bit, and every
// character of the code page with the loader's own markup among them.
TEST_F(ConvertRun, EveryRowOfAnOldDataSetArrivesUnchanged)
{
    QTemporaryDir made;
    const QString old = makeOldDataSet(made.path());
    {
        TIBDatabase db;
        db.DatabaseName = old;
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        const QStringList texts = cp932Repertoire() + QStringList{
            QStringLiteral(" 髙橋①商店　ｶﾌﾞｼｷｶﾞｲｼｬ "), QStringLiteral("a);b'c%CL%d%CR%e%LF%f"), QStringLiteral("\r\n\r\r\n\n\r"),
            QStringLiteral("%%CL%%LF"), QStringLiteral("x);"), QString()};
        const char* const amounts[] = {"0", "1", "-1", "0.0001", "-0.0001", "12345678901234.5678", "-98765432109876.5432",
                                       "922337203685477.5807", "-922337203685477.5808", "100000000", "-0.5", "3.3333"};
        q.SQL.SetText(QStringLiteral(
            "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, R_KCODE, R_HCODE, "
            "R_BCODE, KINGAKU, ZEIGAKU, NUK, TEKIYO, TEKTEXT) VALUES (:REC, :SWKREC, 1, :TAISHAKU, :HIZUKE, 12, '', :KCODE, "
            ":HCODE, :BCODE, '1110', '', '', :KINGAKU, :ZEIGAKU, :NUK, :TEKIYO, :TEKTEXT)"));
        for (int i = 0; i < 2345; ++i) {
            const int rec = 100 + i;
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
            q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(100 + i / 2);
            q.ParamByName(QStringLiteral("TAISHAKU")).SetAsInteger(1 + i % 2);
            q.ParamByName(QStringLiteral("HIZUKE")).SetAsDate(TDateTime::encodeDate(2024, 1 + i % 12, 1 + i % 28));
            q.ParamByName(QStringLiteral("KCODE")).SetAsString(i % 3 ? QStringLiteral("4110") : QStringLiteral("1110"));
            q.ParamByName(QStringLiteral("HCODE")).SetAsString(i % 3 ? QStringLiteral("001") : QString());
            q.ParamByName(QStringLiteral("BCODE")).SetAsString(i % 3 ? QStringLiteral("01") : QString());
            // Amounts as exact decimal text: the server takes them as they are.
            q.ParamByName(QStringLiteral("KINGAKU")).SetAsString(QString::fromLatin1(amounts[i % std::size(amounts)]));
            q.ParamByName(QStringLiteral("ZEIGAKU")).SetAsString(QStringLiteral("%1.%2").arg(i * 7919 % 100000).arg(i % 10000, 4, 10, QLatin1Char('0')));
            q.ParamByName(QStringLiteral("NUK")).SetAsString(QStringLiteral("-%1").arg(i * 104729));
            const QString text = texts.at(i % texts.size());
            if (i % 97 == 5)
                q.ParamByName(QStringLiteral("TEKIYO")).SetIsNull(true);
            else
                q.ParamByName(QStringLiteral("TEKIYO")).SetAsString(text);
            q.ParamByName(QStringLiteral("TEKTEXT")).SetAsString(text.right(100));
            q.ExecQuery();
            q.Close();
        }
        // Quantities of the fixed-asset register are doubles: each must come
        // back to its last bit.
        std::vector<double> quantities{0.1 + 0.2, 123456789.123456789, 1.0 / 3.0, -2.0 / 7.0, 1e-20, 6.02214076e23, 2.5, 0.0};
        uint64_t seed = 12345;
        for (int i = 0; i < 200; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            quantities.push_back(static_cast<double>(static_cast<int64_t>(seed >> 20) - (int64_t(1) << 43)) / (1 + i % 997) / 1000.0);
        }
        q.SQL.SetText(QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, BCODE, SNAME, MEISYOU, SURYO) "
                                     "VALUES (:REC, '', '1110', '', '', :SNAME, :SNAME, :SURYO)"));
        for (int i = 0; i < static_cast<int>(quantities.size()); ++i) {
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(i + 1);
            q.ParamByName(QStringLiteral("SNAME")).SetAsString(QStringLiteral("ｿﾌﾄｳｪｱ№%1").arg(i));
            q.ParamByName(QStringLiteral("SURYO")).SetAsDouble(quantities[i]);
            q.ExecQuery();
            q.Close();
        }
        q.SQL.SetText(QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('4110', '002', :N)"));
        q.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("髙﨑ﾃﾞﾝｷ①㈱～－∥￢"));
        q.ExecQuery();
        q.Close();
        // A picture and a settings memo longer than a literal may be.
        QByteArray picture;
        for (int i = 0; i < 50000; ++i)
            picture.append(static_cast<char>((i * 131 + i / 7) & 0xFF));
        q.SQL.SetText(QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY, FTYPE, FVALUE) VALUES ('画像', 'ロゴ', 'PNG', :V)"));
        q.ParamByName(QStringLiteral("V")).SetAsBytes(picture);
        q.ExecQuery();
        q.Close();
        q.SQL.SetText(QStringLiteral("UPDATE SISETUMST SET XSTR7 = :V WHERE SCODE = ''"));
        q.ParamByName(QStringLiteral("V")).SetAsString(QString(12000, QChar(0x9AD9)) + QStringLiteral("a);b%CL%\r\n"));
        q.ExecQuery();
        q.Close();
        q.SQL.SetText(QStringLiteral("UPDATE KAMOKU_SZ SET KAKOZAN = -123456789012.3456 WHERE KCODE = '1110'"));
        q.ExecQuery();
        q.Close();
        tr.Commit();
        db.Close();
    }
    const QString backup = saveBackup(old, made.filePath(QStringLiteral("old.fbk")));
    const TConvertPumpResult pumped = fnPumpDataSet(backup, request.Fb15Folder, 12, 0);
    ASSERT_EQ(pumped.Rows.value(QStringLiteral("SIWAKE")), 2 + 2345);
    ASSERT_TRUE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
    EXPECT_EQ(messages.count(), 0);

    // What the migration replaces or corrects on purpose is checked above.
    const QStringList corrected = correctedOnPurpose(QStringLiteral("AO_FUDOUSAN"));
    const QMap<QString, QStringList> columns = tableColumns(old);
    const QMap<QString, QStringList> before = everyRow(old, columns, corrected);
    const QMap<QString, QStringList> after = everyRow(QDir(request.SelDataPath).filePath(DataFileName), columns, corrected);
    ASSERT_EQ(before.keys(), after.keys());
    EXPECT_EQ(before.value(QStringLiteral("SIWAKE")).size(), 2 + 2345);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QStringList& a = after.value(it.key());
        EXPECT_EQ(a.size(), it.value().size()) << it.key().toStdString();
        for (qsizetype i = 0; i < std::min(a.size(), it.value().size()); ++i)
            if (a.at(i) != it.value().at(i)) {
                ADD_FAILURE() << it.key().toStdString() << " row " << i << "\n  before: " << it.value().at(i).toStdString()
                              << "\n  after:  " << a.at(i).toStdString();
                break;
            }
    }
}

// A medical corporation's data set takes the medical image and its own
// switches; its addresses are not re-laid, every row arrives as it was.
TEST_F(ConvertRun, AMedicalDataSetArrivesWithEveryRowAsItWas)
{
    QTemporaryDir made;
    const QString old = makeOldDataSet(made.path());
    runOn(old, {QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = 3, CODETYPE = 1")});
    const TConvertPumpResult pumped = fnPumpDataSet(old, request.Fb15Folder, 0, 0);
    ASSERT_EQ(pumped.DataType, 3);
    ASSERT_TRUE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
    EXPECT_TRUE(readLog(request.Fb15Folder).contains(QStringLiteral("init_acc31.fbK")));
    const QStringList corrected = correctedOnPurpose(QStringLiteral("MK_JYUNSHISAN_HENDO"));
    const QMap<QString, QStringList> columns = tableColumns(old);
    const QMap<QString, QStringList> before = everyRow(old, columns, corrected);
    const QMap<QString, QStringList> after = everyRow(QDir(request.SelDataPath).filePath(DataFileName), columns, corrected);
    EXPECT_EQ(before.value(QStringLiteral("AO_FUDOUSAN")).size(), 1);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}

// The pump folder is used again for the next data set: what an earlier pump
// wrote there is no part of it. A pump that is cut off leaves no information
// file, so the migration does not run on a mix of two data sets.
TEST_F(ConvertRun, APumpIntoAUsedFolderLeavesNothingOfTheEarlierDataSet)
{
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0);
    ASSERT_TRUE(QFileInfo::exists(request.Fb15Folder + QStringLiteral("/SIWAKE2.sql")));

    // The next data set has no link rows and one journal row less.
    QTemporaryDir made;
    const QString next = makeOldDataSet(made.path());
    runOn(next, {QStringLiteral("DELETE FROM SIWAKE2"), QStringLiteral("DELETE FROM SIWAKE WHERE REC = 2")});
    const TConvertPumpResult pumped = fnPumpDataSet(next, request.Fb15Folder, 0, 0);
    EXPECT_FALSE(pumped.Rows.contains(QStringLiteral("SIWAKE2")));
    ASSERT_TRUE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
    TIBDatabase db;
    db.DatabaseName = QDir(request.SelDataPath).filePath(DataFileName);
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE2")), 0);
    EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 1);
    db.Close();
    EXPECT_FALSE(readLog(request.Fb15Folder).contains(QStringLiteral("警告")));

    // A pump that stops half-way (its source cannot be read) leaves no
    // information file of the earlier data set behind.
    EXPECT_ANY_THROW(fnPumpDataSet(made.filePath(QStringLiteral("missing.fdb")), request.Fb15Folder, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(request.Fb15InfoFile));
}

// On a database server as on this computer, a slot that already holds a
// data set is refused and its data set kept, while what a cut-off run left
// is cleared by the next run.
TEST_F(ConvertRun, OnAServerASlotHoldingADataSetIsRefusedAndKept)
{
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0);
    testsupport::FbServer server;
    QTemporaryDir temp;
    const QString data = server.dataDir() + QStringLiteral("/DATA/0001");
    ASSERT_TRUE(QDir().mkpath(data));
    {
        TempDatabase sys(platform::DbKind::System, DataDefFileName);
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
        TempDatabase ds(platform::DbKind::DataSet, DataFileName);
        ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "9999"}, {QStringLiteral("KNAME"), "残す科目"}});
        ds.Disconnect();
        ASSERT_TRUE(QFile::copy(ds.Path(), data + QLatin1Char('/') + DataFileName));
    }
    const int savedPort = FbPort;
    const QString images = SystemDef.ROOT;
    AppType = nvatCS;
    SystemDef = TSystemDef{};
    FbPort = server.port();
    SystemDef.ROOT = images;
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();
    SystemDef.APPTEMP = temp.path();
    SystemDef.TEMP = temp.path();
    SystemDef.EXEPATH = temp.path();
    SystemDef.IBPATHDEF = server.dataDir();
    SystemDef.IBPATHDAT = data;
    TDM dm;
    request.SelDataPath = data;
    EXPECT_FALSE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text,
              QStringLiteral("データ移行を中止しました。\rコンバート先のフォルダにはすでに会計データがあります: ") + data);
    {
        TIBDatabase db;
        db.DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, data, DataFileName);
        db.Params = TDM::fnConnectParams();
        db.Open();
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE = '9999'")), 1);
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 0);
        db.Close();
    }
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{DataFileName});

    // What a run cut off after placing its child leaves (the child under its
    // real name, the parent under its scratch name) is cleared by the next
    // run, which completes.
    const QString scratch = DataFileName + QStringLiteral(".converting");
    ASSERT_TRUE(QFile::rename(data + QLatin1Char('/') + DataFileName, data + QLatin1Char('/') + scratch));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/C001")));
    ASSERT_TRUE(QFile::copy(data + QLatin1Char('/') + scratch, data + QStringLiteral("/C001/") + DataFileName));
    AppType = nvatSA;
    FbPort = savedPort;
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0, {TConvertPumpChild{QStringLiteral("C001"), oldBackup}});
    AppType = nvatCS;
    FbPort = server.port();
    messages.clear();
    EXPECT_TRUE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
    EXPECT_EQ(messages.count(), 0);
    for (const QString& folder : {data, data + QStringLiteral("/C001")}) {
        TIBDatabase db;
        db.DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName);
        db.Params = TDM::fnConnectParams();
        db.Open();
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 2) << folder.toStdString();
        EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE = '9999'")), 0);
        db.Close();
    }
    EXPECT_EQ(nvtest::filesUnder(data), (QStringList{QStringLiteral("C001/") + DataFileName, DataFileName}));
    FbPort = savedPort;
    AppType = nvatSA;
}

TEST_F(ConvertRun, FailuresRemoveOnlyWhatTheRunMade)
{
    const TConvertPumpResult pumped = fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0);
    const QString info = request.Fb15InfoFile;
    QFile::copy(info, info + QStringLiteral(".orig"));

    // A target folder with other content is refused and kept.
    QDir().mkpath(request.SelDataPath);
    writeText(request.SelDataPath + QStringLiteral("/keep.txt"), QStringLiteral("残す"));
    EXPECT_FALSE(ConvertOldDataSet(request));
    EXPECT_TRUE(QFile::exists(request.SelDataPath + QStringLiteral("/keep.txt")));
    EXPECT_FALSE(QFile::exists(QDir(request.SelDataPath).filePath(DataFileName)));
    QDir(request.SelDataPath).removeRecursively();

    // An unknown data kind: four log lines, nothing made. The log is Shift_JIS:
    // a character of the file's path it cannot hold is a '?' there.
    writeText(info, QStringLiteral("datatype=2\r\ncodetype=5\r\n"));
    EXPECT_FALSE(ConvertOldDataSet(request));
    EXPECT_EQ(ConvertResultCode(), 101);
    const QString infoInLog = platform::decodeText(platform::encodeText(info, platform::TextEncoding::ShiftJis),
                                                   platform::TextEncoding::ShiftJis);
    EXPECT_EQ(readLog(request.Fb15Folder).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("コンバート情報ファイルの参照要求"), infoInLog, QStringLiteral("データ体系: 2,5"),
                           QStringLiteral("データ体系不明")}));
    EXPECT_FALSE(QDir(request.SelDataPath).exists());

    // A child name that leaves the target is refused before anything is made.
    writeText(info, QStringLiteral("datatype=2\r\ncodetype=1\r\ngassanchildcnt=1\r\ngassanchilddata01=D:\\data\\..\r\n"));
    EXPECT_FALSE(ConvertOldDataSet(request));
    EXPECT_FALSE(QDir(request.SelDataPath).exists());

    // A statement the database refuses: words naming its table, row and
    // file (the database's own in the log), and the new folder goes.
    QFile::remove(info);
    QFile::copy(info + QStringLiteral(".orig"), info);
    QFile bad(request.Fb15Folder + QStringLiteral("/BUMONMST.sql"));
    ASSERT_TRUE(bad.open(QIODevice::Append));
    bad.write("INSERT INTO BUMONMST (NOSUCHCOLUMN) VALUES (1);\r\n");
    bad.close();
    EXPECT_FALSE(ConvertOldDataSet(request));
    EXPECT_FALSE(QDir(request.SelDataPath).exists());
    const QString refused = QStringLiteral("移行元のデータを登録できません（BUMONMSTテーブルの%1件目）。"
                                           "移行元のファイルの文が壊れているか、この表に合わない値があります: %2")
                                .arg(pumped.Rows.value(QStringLiteral("BUMONMST")) + 1)
                                .arg(bad.fileName());
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データ移行を中止しました。\r") + refused);
    const QString log = readLog(request.Fb15Folder);
    EXPECT_TRUE(log.contains(refused)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("例外エラー: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("の文に対するデータベースの応答: "))) << log.toStdString();
}

// A target on a full disk: the run says the disk is full, not that the
// image is at fault, and leaves nothing behind.
TEST_F(ConvertRun, AFullDiskIsNamedAsTheCause)
{
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0);
    nvtest::FullFileSystem disk;
    request.SelDataPath = disk.filePath(QStringLiteral("0001"));
    disk.fill();
    EXPECT_FALSE(ConvertOldDataSet(request));
    EXPECT_EQ(ConvertResultCode(), 202);
    ASSERT_GE(messages.count(), 1);
    const QString said = messages.last().Text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("データ移行を中止しました。\rディスクの空き容量が不足しているため、"))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(request.SelDataPath)) << said.toStdString();
    EXPECT_FALSE(QDir(request.SelDataPath).exists());
    EXPECT_TRUE(readLog(request.Fb15Folder).contains(QStringLiteral("ディスクの空き容量が不足している")));
}

// An information file whose child count cannot be true is refused as damaged
// at once, with its reason, and nothing is made.
TEST_F(ConvertRun, ADamagedInformationFileIsRefusedWithItsReason)
{
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0);
    const struct {
        const char* info;
        const char* reason;
    } cases[] = {
        {"datatype=2\r\ncodetype=1\r\ngassanchildcnt=2000000000\r\n", "分散データ数 2000000000"},
        {"datatype=2\r\ncodetype=1\r\ngassanchildcnt=-3\r\n", "分散データ数 -3"},
        {"datatype=2\r\ncodetype=1\r\ngassanchildcnt=2\r\ngassanchilddata01=C001\r\n", "分散データ 2 の指定がありません"},
        // A count the run cannot read is no missing count: the check of the
        // statements would be off and a file cut short taken whole.
        {"datatype=2\r\ncodetype=1\r\nsqlcount=486x\r\n", "3行目「sqlcount=486x」: 件数が半角の数字ではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        writeText(request.Fb15InfoFile, QString::fromUtf8(c.info));
        messages.clear();
        EXPECT_FALSE(ConvertOldDataSet(request));
        ASSERT_EQ(messages.count(), 1);
        const QString reason =
            QStringLiteral("コンバート情報ファイルが壊れています（%1）: %2").arg(QString::fromUtf8(c.reason), request.Fb15InfoFile);
        EXPECT_EQ(messages.last().Text, QStringLiteral("データ移行を中止しました。\r") + reason);
        EXPECT_FALSE(QDir(request.SelDataPath).exists());
        EXPECT_TRUE(readLog(request.Fb15Folder).contains(reason));
    }
}

// Names the run reads from its information file or builds in its pump
// folder never reach outside it: a child folder of the pump that is a link to
// a folder beside it is refused before anything is read or made, and a log of
// the run's name that is a link to a file beside the pump folder is left as
// it is (the file it names is kept).
TEST_F(ConvertRun, NoNameOfThePumpFolderReachesOutsideIt)
{
    const QString victims = work.filePath(QStringLiteral("beside"));
    ASSERT_TRUE(QDir().mkpath(victims));
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0, {TConvertPumpChild{QStringLiteral("C001"), oldBackup}});
    // The child's own files moved beside the pump folder, a link in their place.
    const QString child = QDir(request.Fb15Folder).filePath(QStringLiteral("C001"));
    const QString outside = QDir(victims).filePath(QStringLiteral("C001"));
    ASSERT_TRUE(QDir().rename(child, outside));
    ASSERT_TRUE(QFile::link(outside, child));
    const QStringList before = QDir(outside).entryList(QDir::Files);
    const QString victimLog = QDir(victims).filePath(QStringLiteral("keep.txt"));
    writeText(victimLog, QStringLiteral("残す"));
    ASSERT_TRUE(QFile::link(victimLog, QDir(request.Fb15Folder).filePath(QStringLiteral("convert.log"))));

    EXPECT_FALSE(ConvertOldDataSet(request));
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データ移行を中止しました。\r分散データのフォルダが移行元または移行先のフォルダの外を指しています: C001"));
    EXPECT_FALSE(QDir(request.SelDataPath).exists());
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), before);
    QFile kept(victimLog);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::decodeText(kept.readAll(), platform::TextEncoding::ShiftJis), QStringLiteral("残す"));
}

// The slot of a run that was killed holds only its scratch databases (the
// real names are given only at the end): a new run clears them and
// completes. Anything else in the slot is refused with the reason shown.
TEST_F(ConvertRun, ARunAfterAKilledOneClearsItsLeftoversAndCompletes)
{
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0, {TConvertPumpChild{QStringLiteral("C001"), oldBackup}});
    const QString parentDb = QDir(request.SelDataPath).filePath(DataFileName);
    const QString childDb = request.SelDataPath + QStringLiteral("/C001/") + DataFileName;
    QDir().mkpath(request.SelDataPath + QStringLiteral("/C001"));
    const QString scratch = DataFileName + QStringLiteral(".converting");
    writeText(request.SelDataPath + QLatin1Char('/') + scratch, QStringLiteral("half made"));
    writeText(request.SelDataPath + QStringLiteral("/C001/") + scratch + QStringLiteral(".tmp"), QStringLiteral("restore work"));
    writeText(childDb, QStringLiteral("placed before the parent"));
    writeText(fnDataInfoIniFileName(request.SelDataPath), QStringLiteral("[DATASTS]\r\nSTATUS=1\r\n"));

    ASSERT_TRUE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
    EXPECT_EQ(messages.count(), 0);
    for (const QString& db : {parentDb, childDb}) {
        TIBDatabase check;
        check.DatabaseName = db;
        check.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        EXPECT_NO_THROW(check.Open()) << db.toStdString();
        check.Close();
    }
    EXPECT_EQ(QDir(request.SelDataPath).entryList(QDir::Files), (QStringList{DataFileName, QFileInfo(fnDataInfoIniFileName(request.SelDataPath)).fileName()}));
    EXPECT_EQ(QDir(request.SelDataPath + QStringLiteral("/C001")).entryList(QDir::Files), QStringList{DataFileName});
    EXPECT_TRUE(QFileInfo::exists(fnDataInfoIniFileName(request.SelDataPath)));

    // A slot that already holds the data set, or a file of somebody else's.
    const struct {
        const char* file;
        const char* reason;
    } refused[] = {{"", "コンバート先のフォルダにはすでに会計データがあります: "},
                   {"/keep.txt", "コンバート先のフォルダが空ではありません: "}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        if (*r.file) {
            QFile::remove(parentDb);
            writeText(request.SelDataPath + QString::fromUtf8(r.file), QStringLiteral("残す"));
        }
        messages.clear();
        EXPECT_FALSE(ConvertOldDataSet(request));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text,
                  QStringLiteral("データ移行を中止しました。\r") + QString::fromUtf8(r.reason) + request.SelDataPath);
        EXPECT_TRUE(QFileInfo::exists(childDb));
    }
    EXPECT_TRUE(QFileInfo::exists(request.SelDataPath + QStringLiteral("/keep.txt")));
}

// A migration killed at any of its moments leaves no data set under the real
// name unless it is complete with its children, and a run again completes.
TEST_F(ConvertRun, AKilledMigrationLeavesNoHalfMadeDataSetAndARunAgainCompletes)
{
    if (nvtest::isCrashChild()) {
        request.SelDataPath = nvtest::crashArg(QStringLiteral("TARGET"));
        request.Fb15Folder = nvtest::crashArg(QStringLiteral("PUMP"));
        request.Fb15InfoFile = request.Fb15Folder + QStringLiteral("/convert_info.txt");
        SystemDef.ROOT = nvtest::crashArg(QStringLiteral("ROOT"));
        ASSERT_TRUE(ConvertOldDataSet(request));
        return;
    }
    fnPumpDataSet(oldBackup, request.Fb15Folder, 0, 0, {TConvertPumpChild{QStringLiteral("C001"), oldBackup}});
    const QString parentDb = QDir(request.SelDataPath).filePath(DataFileName);
    const QString childDb = request.SelDataPath + QStringLiteral("/C001/") + DataFileName;
    const auto version = [](const QString& path) {
        TIBDatabase db;
        db.DatabaseName = path;
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        const int n = countOf(db, QStringLiteral("SELECT COUNT(*) FROM ACCVERSION WHERE MAJOR=17"));
        db.Close();
        return n;
    };
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("TARGET"), request.SelDataPath}, {QStringLiteral("PUMP"), request.Fb15Folder},
                 {QStringLiteral("ROOT"), SystemDef.ROOT}};
    std::vector<std::pair<QString, int>> moments;
    // The migration's own moments (the restore's are those of the services
    // worker, killed in its own tests).
    for (const QString& p : nvtest::crashPointsReached(plan))
        if (p.startsWith(QStringLiteral("convert.")))
            for (int hit = 1; hit <= (p == QLatin1String("convert.children-placed") ? 1 : 2); ++hit)
                moments.emplace_back(p, hit);
    ASSERT_EQ(version(parentDb), 1);
    for (const auto& [point, hit] : moments) {
        SCOPED_TRACE(QStringLiteral("%1 #%2").arg(point).arg(hit).toStdString());
        QDir(request.SelDataPath).removeRecursively();
        plan.atPoint = point;
        plan.pointHit = hit;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        if (!r.killed)
            continue;  // the point is reached once only (one data set restores its image once)
        if (QFileInfo::exists(parentDb)) {
            EXPECT_EQ(version(parentDb), 1) << "a half-made data set under the real name";
            EXPECT_EQ(version(childDb), 1) << "a parent without its child";
            continue;
        }
        messages.clear();
        ASSERT_TRUE(ConvertOldDataSet(request)) << readLog(request.Fb15Folder).toStdString();
        EXPECT_EQ(messages.count(), 0);
        EXPECT_EQ(version(parentDb), 1);
        EXPECT_EQ(version(childDb), 1);
        EXPECT_EQ(nvtest::filesUnder(request.SelDataPath), (QStringList{QStringLiteral("C001/") + DataFileName, DataFileName}));
    }
}

// The data-set command's conversion as the program runs it: the command marks
// the empty row's folder "being created" (the information file and its lock
// file) and the real import brings the old data set in under that mark. The
// converter is an outside program: a stand-in answers "done" to both runs,
// the old data having been exported into the pump folder before by the pump
// (its children as `children` name them), then changed by `damage`.
class ConvertCommand : public ConvertRun {
protected:
    void SetUp() override
    {
        ConvertRun::SetUp();
        images = SystemDef.ROOT;
        SystemDef.ROOT = root.path();
        SystemDef.USER = root.filePath(QStringLiteral("user"));
        SystemDef.OPCODE = 7;
        QDir().mkpath(root.filePath(QStringLiteral("bin_convert")));
        ASSERT_TRUE(QFile::link(images + QStringLiteral("/bin_convert/init"), root.filePath(QStringLiteral("bin_convert/init"))));
        {
            QFile converter(fnConverterProgram());
            ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
            converter.write("#!/bin/sh\nexit 1\n");
            converter.close();
            converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString registry = root.filePath(QStringLiteral("registry.ini"));
        {
            QFile reg(registry);
            ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
            reg.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU160]\r\nVersion=24.3.0\r\n");
        }
        qputenv("RENDO_REGISTRY_INI", registry.toUtf8());
        savedInfo = AppInfo;
        AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\NORVAN");
        AppInfo.RegKey = QStringLiteral("FENMORZAIMU");
        pump = QDir(SystemDef.USER).filePath(QStringLiteral("convert_fb15"));
        folder = work.filePath(QStringLiteral("DATA/0012"));
    }
    void TearDown() override
    {
        qunsetenv("RENDO_REGISTRY_INI");
        AppInfo = savedInfo;
        ConvertRun::TearDown();
    }
    int32_t runCommand(const QList<TConvertPumpChild>& children = {},
                       const std::function<void(const QString& pump)>& damage = {})
    {
        pumped = fnPumpDataSet(oldBackup, pump, 12, 0, children);
        if (damage)
            damage(pump);
        TDataCmdTarget row;
        row.Entry.Data.Rec = 12;
        row.Entry.Data.DataPath = folder;
        row.Folder = folder;
        TDataConvertCmd cmd;
        cmd.ConvertOldDataSet = [](const TConvertFb30Rec& rec, const TConvertTextSink& text) { return ConvertOldDataSet(rec, text); };
        return cmd.Execute(row);
    }
    QTemporaryDir root;
    QString images;
    TAppInfoRec savedInfo;
    QString pump;
    QString folder;
    TConvertPumpResult pumped;
};

TEST_F(ConvertCommand, TheCommandConvertsAnOldDataSetThroughTheImport)
{
    const int32_t result = runCommand();
    ASSERT_EQ(result, 1) << readLog(pump).toStdString();
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データ移行をおこないました。"));
    // A data set of the current version with the old books, idle again.
    TIBDatabase db;
    db.DatabaseName = QDir(folder).filePath(DataFileName);
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM ACCVERSION WHERE MAJOR = %1 AND MINOR1 = %2 AND MINOR2 = %3")
                              .arg(TDbVersionCheck::kLastMajor)
                              .arg(TDbVersionCheck::kLastMinor)
                              .arg(TDbVersionCheck::kLastRev)),
              1);
    EXPECT_EQ(countOf(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 2);
    db.Close();
    TDataInfomation info;
    info.SetAppType(nvatSA);
    TDataInfomationRec state;
    ASSERT_EQ(info.ReadIniFile(folder, state), 1);
    EXPECT_EQ(state.Status, nvdsNone);
}

// Through the program's data module and the list: the migrated data set
// describes itself in its folder's information file, and its row shows its
// company and kind, not the empty description of the run's state.
TEST_F(ConvertCommand, TheMigratedDataSetIsDescribedInItsFolderAndItsRow)
{
    TempDatabase sys{platform::DbKind::System};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.GROUPID = 1;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.IBPATHDEF = sys.Folder();
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 12}, {QStringLiteral("GROUPID"), 1},
                                            {QStringLiteral("PASNAME"), folder}, {QStringLiteral("ENTTEXT"), QString()}});
    sys.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    TDataSentakuListCtl catalogue;
    catalogue.FAppType = nvatSA;
    pumped = fnPumpDataSet(oldBackup, pump, 12, 0, {});
    TDataCmdTarget row;
    row.Entry.Data.Rec = 12;
    row.Entry.Data.DataPath = folder;
    row.Folder = folder;
    TDataConvertCmd cmd;
    cmd.Catalogue = &catalogue;
    cmd.ConvertOldDataSet = [](const TConvertFb30Rec& rec, const TConvertTextSink& text) { return ConvertOldDataSet(rec, text); };
    ASSERT_EQ(cmd.Execute(row), 1) << readLog(pump).toStdString();

    TDataInfomation info;
    info.SetAppType(nvatSA);
    TDataInfomationRec state;
    ASSERT_EQ(info.ReadIniFile(folder, state), 1);
    EXPECT_EQ(state.Status, nvdsNone);
    EXPECT_EQ(state.Shougou, QStringLiteral("山田商店"));
    EXPECT_EQ(state.DataKbn, 2);
    sys.Connect();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=12 AND GROUPID=1")), QStringLiteral("山田商店"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT DATATYPE FROM DATALIST WHERE REC=12 AND GROUPID=1")), QStringLiteral("2"));
}

// Every file below a folder with its bytes' digest, but the run's log.
QStringList filesWithDigests(const QString& dir)
{
    QStringList out;
    for (const QString& f : nvtest::filesUnder(dir)) {
        if (f == QLatin1String("convert.log"))
            continue;
        QFile file(QDir(dir).filePath(f));
        file.open(QIODevice::ReadOnly);
        out << f + QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    return out;
}

// Keeps the first `keep` lines of a table file: cut short where a statement ends.
void cutShort(const QString& path, int keep)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    ASSERT_GT(lines.size() - 1, keep) << path.toStdString();  // the last piece follows the last line end
    QByteArray text;
    for (int i = 0; i < keep; ++i)
        text += lines.at(i) + '\n';
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A pump folder that lost rows on the way (a table file missing, or cut short
// where a line ends, of the data set or of a child) no longer matches the
// counts of its information file: the migration is refused in words, no data
// set is left in the row's folder, and the pump folder stays as it was.
TEST_F(ConvertCommand, APumpFolderThatLostRowsIsRefusedAndLeavesNothing)
{
    const QList<TConvertPumpChild> child{TConvertPumpChild{QStringLiteral("C001"), oldBackup}};
    const struct {
        const char* what;
        bool withChild;
        std::function<void(const QString&)> damage;
    } cases[] = {
        {"the period totals' file missing", false,
         [](const QString& pump) { ASSERT_TRUE(QFile::remove(pump + QStringLiteral("/KAMOKU_MS.sql"))); }},
        {"the journal's file cut after its first row", false,
         [](const QString& pump) { cutShort(pump + QStringLiteral("/SIWAKE.sql"), 1); }},
        {"a child's settings file missing", true,
         [](const QString& pump) { ASSERT_TRUE(QFile::remove(pump + QStringLiteral("/C001/ACCREG.sql"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QStringList pumpBefore;
        const int32_t result = runCommand(c.withChild ? child : QList<TConvertPumpChild>{}, [&](const QString& pump) {
            c.damage(pump);
            pumpBefore = filesWithDigests(pump);
        });
        EXPECT_EQ(result, 0);
        QStringList said;
        for (const auto& m : messages.messages())
            said << m.Text;
        const QString refused = QStringLiteral("データ移行を中止しました。\r移行元のデータの件数がコンバート情報ファイルと一致しません（");
        ASSERT_EQ(said.filter(refused).size(), 1) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(said.filter(refused).first().contains(QStringLiteral("移行元のファイルが欠けているか、途中で切れています")));
        EXPECT_EQ(said.last(), QStringLiteral("データ移行が失敗しました。"));
        EXPECT_FALSE(said.contains(QStringLiteral("データ移行をおこないました。")));
        EXPECT_TRUE(readLog(pump).contains(QStringLiteral("移行元のデータの件数がコンバート情報ファイルと一致しません")));
        // The row's folder did not exist before: nothing of the run is left.
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_EQ(filesWithDigests(pump), pumpBefore);
    }
    // The journal cut after its first row: one statement fewer than counted.
    messages.clear();
    runCommand({}, [](const QString& pump) { cutShort(pump + QStringLiteral("/SIWAKE.sql"), 1); });
    ASSERT_GE(messages.count(), 2);
    EXPECT_EQ(messages.messages().at(static_cast<size_t>(messages.count() - 2)).Text,
              QStringLiteral("データ移行を中止しました。\r移行元のデータの件数がコンバート情報ファイルと一致しません（登録できた件数 %1、"
                             "コンバート情報ファイルの件数 %2）。移行元のファイルが欠けているか、途中で切れています: %3")
                  .arg(pumped.Statements - 1)
                  .arg(pumped.Statements)
                  .arg(pump));
}

// What a migration into folder brought: the names of the departments
// `codes` (in that order; a missing one is left out) and the journal rows.
struct Migrated {
    QStringList names;
    int journalRows = 0;
};
Migrated readMigrated(const QString& folder, const QStringList& codes)
{
    TIBDatabase db;
    db.DatabaseName = QDir(folder).filePath(DataFileName);
    db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    Migrated m;
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT BNAME FROM BUMONMST WHERE BCODE = :B"));
        for (const QString& code : codes) {
            q.ParamByName(QStringLiteral("B")).SetAsString(code);
            q.ExecQuery();
            if (!q.Eof())
                m.names << q.Fields(0).AsString();
            q.Close();
        }
        tr.Commit();
    }
    m.journalRows = countOf(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
    db.Close();
    return m;
}

// Rewrites the information file of a pump folder without the lines `drop`
// names (keys), giving `counts` in their place (key=value lines).
void rewriteInfo(const QString& pump, const QStringList& drop, const QStringList& counts = {})
{
    QFile f(pump + QStringLiteral("/convert_info.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    f.close();
    lines.removeIf([&](const QString& l) { return drop.contains(l.section(QLatin1Char('='), 0, 0)); });
    lines << counts;
    writeText(f.fileName(), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Appends raw bytes to a table file of a pump folder.
void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append)) << path.toStdString();
    f.write(bytes);
}

// A count written with blanks around its "=" is read, and a table file cut
// short then is refused; a count in a form that is no number is refused in
// words naming the file and its line. Neither is ever called migrated.
TEST_F(ConvertCommand, ACountInAnyFormIsCheckedOrRefusedNeverTakenForNone)
{
    const struct {
        const char* what;
        const char* form;  // the count line, %1 the true count
        bool cut;
        QString words;     // the refusal after "データ移行を中止しました。\r"
    } cases[] = {
        {"blanks around the count, the journal cut after its first row", "sqlcount = %1", true,
         QStringLiteral("移行元のデータの件数がコンバート情報ファイルと一致しません（登録できた件数 {loaded}、"
                        "コンバート情報ファイルの件数 {count}）。移行元のファイルが欠けているか、途中で切れています: {pump}")},
        {"letters after the count", "sqlcount=%1x", false,
         QStringLiteral("コンバート情報ファイルが壊れています（{line}行目「sqlcount={count}x」: 件数が半角の数字ではありません）: {pump}/convert_info.txt")},
        {"a negative count", "sqlcount=-%1", false,
         QStringLiteral("コンバート情報ファイルが壊れています（{line}行目「sqlcount=-{count}」: 件数が負の数です）: {pump}/convert_info.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QDir(folder).removeRecursively();
        int line = 0;
        const int32_t result = runCommand({}, [&](const QString& pump) {
            QFile info(pump + QStringLiteral("/convert_info.txt"));
            ASSERT_TRUE(info.open(QIODevice::ReadOnly));
            const QString count = QString::fromLatin1(info.readAll()).section(QStringLiteral("sqlcount="), 1, 1).section(QLatin1Char('\r'), 0, 0);
            info.close();
            rewriteInfo(pump, {QStringLiteral("sqlcount")}, {QString::fromLatin1(c.form).arg(count)});
            ASSERT_TRUE(info.open(QIODevice::ReadOnly));
            line = static_cast<int>(info.readAll().split('\n').size()) - 1;
            if (c.cut)
                cutShort(pump + QStringLiteral("/SIWAKE.sql"), 1);
        });
        EXPECT_EQ(result, 0);
        QStringList said;
        for (const auto& m : messages.messages())
            said << m.Text;
        const QString words = QString(c.words)
                                  .replace(QStringLiteral("{count}"), QString::number(pumped.Statements))
                                  .replace(QStringLiteral("{loaded}"), QString::number(pumped.Statements - 1))
                                  .replace(QStringLiteral("{line}"), QString::number(line))
                                  .replace(QStringLiteral("{pump}"), pump);
        EXPECT_TRUE(said.contains(QStringLiteral("データ移行を中止しました。\r") + words))
            << said.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("データ移行をおこないました。")));
        EXPECT_EQ(said.last(), QStringLiteral("データ移行が失敗しました。"));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

// An outside pump may give no statement count (no key, or the key's default
// 0): every table file is loaded and the log says the count was not
// compared; a count given that differs is refused. Such a pump writes a text over lines as it is: the breaks arrive
// as the file holds them, CR LF as CR LF.
TEST_F(ConvertCommand, WithoutAStatementCountEveryFileIsLoadedAndAGivenCountMustMatch)
{
    const QList<TConvertPumpChild> child{TConvertPumpChild{QStringLiteral("C001"), oldBackup}};
    // Two departments written over two lines each, one with CR LF, one with LF.
    const QByteArray departments = platform::encodeText(
        QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('02', '第二\r\n支店');\r\n"
                       "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('03', '第三\n支店');\r\n"),
        platform::TextEncoding::ShiftJis);
    const struct {
        const char* what;
        bool withChild;
        QStringList drop;
        QStringList zero;  // keys written as 0, the key's default: no count either
        int extra;  // 0: no count given; else the given count less the statements in the files
    } cases[] = {
        {"no count", false, {"sqlcount"}, {}, 0},
        {"no count of the data set or its child", true, {"sqlcount", "gassanchildsqlcount01"}, {}, 0},
        {"a count of 0", false, {"sqlcount"}, {"sqlcount"}, 0},
        {"a count of 0 for the data set and its child", true, {"sqlcount", "gassanchildsqlcount01"},
         {"sqlcount", "gassanchildsqlcount01"}, 0},
        {"the count of the rows before the two added", false, {"sqlcount"}, {}, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QDir(folder).removeRecursively();
        const bool given = c.extra != 0;
        const int32_t result = runCommand(c.withChild ? child : QList<TConvertPumpChild>{}, [&](const QString& pump) {
            appendTo(pump + QStringLiteral("/BUMONMST.sql"), departments);
            QStringList counts;
            if (given)
                counts << QStringLiteral("sqlcount=%1").arg(pumped.Statements + 2 + c.extra);
            for (const QString& key : c.zero)
                counts << key + QStringLiteral("=0");
            rewriteInfo(pump, c.drop, counts);
        });
        const int64_t loaded = pumped.Statements + 2;
        if (given) {
            EXPECT_EQ(result, 0);
            ASSERT_GE(messages.count(), 2);
            EXPECT_EQ(messages.messages().at(static_cast<size_t>(messages.count() - 2)).Text,
                      QStringLiteral("データ移行を中止しました。\r移行元のデータの件数がコンバート情報ファイルと一致しません（登録できた件数 %1、"
                                     "コンバート情報ファイルの件数 %2）。移行元のファイルが欠けているか、途中で切れています: %3")
                          .arg(loaded)
                          .arg(loaded + c.extra)
                          .arg(pump));
            EXPECT_FALSE(QFileInfo::exists(folder));
            continue;
        }
        ASSERT_EQ(result, 1) << readLog(pump).toStdString();
        const QString noCount = QStringLiteral("コンバート情報ファイルに件数の指定がないため、件数を照合せずに登録しました（登録した件数 %1）");
        const QStringList log = readLog(pump).split(QStringLiteral("\r\n"));
        EXPECT_TRUE(log.contains(noCount.arg(loaded))) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.filter(QStringLiteral("件数の指定がない")).size(), c.withChild ? 2 : 1);
        const Migrated migrated = readMigrated(folder, {QStringLiteral("02"), QStringLiteral("03")});
        EXPECT_EQ(migrated.names, (QStringList{QStringLiteral("第二\r\n支店"), QStringLiteral("第三\n支店")}));
        EXPECT_EQ(migrated.journalRows, pumped.Rows.value(QStringLiteral("SIWAKE")));
        if (c.withChild) {
            EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("C001/") + DataFileName)));
        }
    }
}

// A row written twice is refused in words that name its table and the
// statement, not with the database's own text, and nothing of the run stays.
TEST_F(ConvertCommand, ARowWrittenTwiceIsRefusedNamingItsTable)
{
    QStringList pumpBefore;
    const int32_t result = runCommand({}, [&](const QString& pump) {
        QFile f(pump + QStringLiteral("/BUMONMST.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray first = f.readLine();
        f.close();
        appendTo(f.fileName(), first);
        pumpBefore = filesWithDigests(pump);
    });
    EXPECT_EQ(result, 0);
    const QString refused = QStringLiteral("移行元のデータに同じ行が重複しています（BUMONMSTテーブルの%1件目）。"
                                           "移行元のファイルに同じキーの行が二度書かれています: %2")
                                .arg(pumped.Rows.value(QStringLiteral("BUMONMST")) + 1)
                                .arg(QDir(pump).filePath(QStringLiteral("BUMONMST.sql")));
    QStringList said;
    for (const auto& m : messages.messages())
        said << m.Text;
    EXPECT_TRUE(said.contains(QStringLiteral("データ移行を中止しました。\r") + refused)) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said.filter(QStringLiteral("例外エラー")).isEmpty());
    EXPECT_TRUE(readLog(pump).contains(refused));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(filesWithDigests(pump), pumpBefore);
}

// An outside pump writes a memo as it is: one that holds ");", in its middle,
// at its end or at the end of one of its lines, is migrated as it was, and
// the statements are counted as the information file gives them.
TEST_F(ConvertCommand, AMemoHoldingTheStatementMarkArrivesAsItWas)
{
    const std::pair<const char*, QString> memos[] = {
        {"04", QStringLiteral("売上(3月);返品")},
        {"05", QStringLiteral("一行目);\r\n二行目);")},
        {"06", QStringLiteral("It's ');'")},
    };
    QString rows;
    for (const auto& [code, memo] : memos)
        rows += QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('%1', '%2');\r\n")
                    .arg(QString::fromLatin1(code), QString(memo).replace(QLatin1Char('\''), QStringLiteral("''")));
    const int32_t result = runCommand({}, [&](const QString& pump) {
        appendTo(pump + QStringLiteral("/BUMONMST.sql"), platform::encodeText(rows, platform::TextEncoding::ShiftJis));
        rewriteInfo(pump, {QStringLiteral("sqlcount")}, {QStringLiteral("sqlcount=%1").arg(pumped.Statements + 3)});
    });
    ASSERT_EQ(result, 1) << readLog(pump).toStdString();
    QStringList codes, written;
    for (const auto& [code, memo] : memos) {
        codes << QString::fromLatin1(code);
        written << memo;
    }
    const Migrated migrated = readMigrated(folder, codes);
    EXPECT_EQ(migrated.names, written);
    EXPECT_EQ(migrated.journalRows, pumped.Rows.value(QStringLiteral("SIWAKE")));
}

} // namespace
