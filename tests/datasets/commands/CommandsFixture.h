// Shared set-up of the data-set command tests: statements and table digests
// on a database by its path (embedded, or on the test server with its
// parameters), the operator of an office on this machine or on the test
// server, and the two catalogue rows of the selection-dialog tests.
#pragma once

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/selection/z5DataSentaku.h"
#include "CrashHarness.h"
#include "FbServer.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

namespace cmdtest {

// Runs `sql` on the database at `path` in a transaction of its own (the
// embedded SYSDBA connection unless `params` are given). With `read`, the
// first column of the first row (empty without a row).
inline QString runSql(const QString& path, const QString& sql, const QStringList& params = {}, bool read = false)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = params.isEmpty() ? QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")} : params;
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    db.Open();
    tr.StartTransaction();
    QString out;
    {
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        q.ExecQuery();
        if (read)
            out = q.Eof() ? QString() : q.Fields(0).AsString();
    }
    tr.Commit();
    db.Close();
    return out;
}

// Runs a program of this machine; false, with its output in `output`, when it
// does not end well.
inline bool runProgram(const QString& program, const QStringList& args, QString& output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    output = program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return ok;
}

// Makes the data set `file` (not open anywhere) the database user `owner`'s
// as that user's own restore of a backup leaves it: the database is the
// owner's, its tables keep theirs (SYSDBA). Empty when done, else the output
// of the step that failed.
inline QString restoreAsOwner(const QString& file, const QString& owner)
{
    const QString fbk = file + QStringLiteral(".owner.fbk");
    const QString gbak = QStringLiteral("/usr/bin/gbak");
    QString output;
    if (!runProgram(gbak, {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file, fbk}, output))
        return output;
    QFile::remove(file);
    const bool restored = runProgram(gbak, {QStringLiteral("-c"), QStringLiteral("-user"), owner, fbk, file}, output);
    QFile::remove(fbk);
    return restored ? QString() : output;
}

// Damages a data set's file as a failing disk or a careless tool may: bytes
// overwritten from 8 KB on (its page inventory and the pages after it), so
// that the engine no longer opens it ("database file appears corrupt").
// A few bytes there damage only the page inventory: the engine still opens
// the file and reads its tables.
inline bool damageDataSet(const QString& file, int bytes = 56 * 1024)
{
    QFile f(file);
    const QByteArray garbage(bytes, char(0x5A));
    return f.open(QIODevice::ReadWrite) && f.seek(8192) && f.write(garbage) == garbage.size();
}

// The question of a restore (`what` "復元") or a paste ("貼り付け") over damaged data.
inline QString damagedQuestion(const QString& what)
{
    return QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに%1を行います。\rよろしいですか？").arg(what);
}

inline void exec(const QString& path, const QString& sql, const QStringList& params = {})
{
    runSql(path, sql, params);
}

inline QString firstText(const QString& path, const QString& sql, const QStringList& params = {})
{
    return runSql(path, sql, params, true);
}

// Every user table with its row count and a digest of its rows.
inline std::string tableSums(const QString& path, const QStringList& params = {})
{
    std::string out;
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = params.isEmpty() ? QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")} : params;
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    db.Open();
    tr.StartTransaction();
    QStringList tables;
    {
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 AND RDB$VIEW_BLR IS NULL"));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            tables << q.Fields(0).AsString();
    }
    tables.sort();
    for (const QString& t : tables) {
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        QStringList rows;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
            rows << cells.join(QChar(0x1F));
        }
        rows.sort();
        out += QStringLiteral("%1:%2:%3\n")
                   .arg(t)
                   .arg(rows.size())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(rows.join(QChar(0x1E)).toUtf8(), QCryptographicHash::Sha256)
                                                .toHex()
                                                .left(16)))
                   .toStdString();
    }
    tr.Commit();
    db.Close();
    return out;
}

// Connects the operator's settings to the test server as a client/server
// operator of group 1 whose office's catalogue and data lie there; the other
// settings stay as the caller set them.
inline void connectToServer(const testsupport::FbServer& server)
{
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = server.dataDir();
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();
    SystemDef.GROUPID = 1;
}

// In a crash child: the operator's settings reach the parent's test server
// as connectToServer's do, from the child's arguments PORT, ROOT (the
// server's data folder) and PASSWORD; the other settings stay as they are.
inline void connectToParentsServer()
{
    AppType = nvatCS;
    FbPort = nvtest::crashArg(QStringLiteral("PORT")).toInt();
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = nvtest::crashArg(QStringLiteral("ROOT"));
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = nvtest::crashArg(QStringLiteral("PASSWORD"));
}

// A client/server operator as above with nothing else set; the caller adds
// the operator's code and work folders.
inline void serverOperator(const testsupport::FbServer& server)
{
    SystemDef = TSystemDef{};
    connectToServer(server);
}

// An office on the test server with an empty system catalogue, and the
// operator's settings connected to it (connectToServer).
inline void serverOffice(const testsupport::FbServer& server)
{
    {
        nvtest::TempDatabase sys(platform::DbKind::System);
        sys.Disconnect();
        ASSERT_TRUE(QFile::copy(sys.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
    }
    connectToServer(server);
}

// The office's administrator on a stand-alone machine: the catalogue in
// `sys`, the application folders under `root`.
inline void standAloneAdministrator(const nvtest::TempDatabase& sys, const QTemporaryDir& root)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.OPCODE = 10007;
    SystemDef.OPLevel = 9;  // the office's administrator may use every data set
    SystemDef.GROUPID = 1;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.IBPATHDEF = sys.Folder();
    SystemDef.APPDATA = root.path();
    SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
    SystemDef.USER = root.filePath(QStringLiteral("user"));
}

// Catalogue rows 1 and 2 of group 1: "中村商店" in `first`, an empty area
// in `second`.
inline void addNakamuraAndAnEmptyArea(nvtest::TempDatabase& sys, const QString& first, const QString& second)
{
    for (int rec : {1, 2})
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), rec},
                                                {QStringLiteral("GROUPID"), 1},
                                                {QStringLiteral("PASNAME"), rec == 1 ? first : second},
                                                {QStringLiteral("ENTTEXT"), rec == 1 ? QStringLiteral("中村商店") : QString()},
                                                {QStringLiteral("SHOUGOU"), rec == 1 ? QStringLiteral("中村商店") : QString()},
                                                {QStringLiteral("DATATYPE"), rec == 1 ? 2 : 0},
                                                {QStringLiteral("CODETYPE"), rec == 1 ? 1 : 0},
                                                {QStringLiteral("NENDO"), rec == 1 ? 1 : 0},
                                                {QStringLiteral("VER_MAJOR"), rec == 1 ? 17 : 0}});
}

// Takes back the selection dialog's commands and the shared list's hooks a
// test installed, so the next test starts without them.
inline void resetSelectionHooks()
{
    DataSentakuCommands() = TDataSentakuCommands{};
    KyoyuAreaChooser() = nullptr;
    DataCloudHooks() = TDataCloudHooks{};
}

// A data folder users of this computer share (with everyone, or through the
// office's group), and two of its users.
struct SharedFolder {
    const char* how;
    mode_t folderMode, fileMode;
    int group;                  // of the folder and the data set
    int userA, groupA, extraA;  // the one user (and a group more, -1: none)
    int userB, groupB, extraB;  // the other
};

// The crash child of `plan` runs as `user` of `group`, with `extra` as a
// group more (-1: none).
inline void runAs(nvtest::CrashPlan& plan, int user, int group, int extra)
{
    plan.userId = user;
    plan.groupId = group;
    plan.groups = extra >= 0 ? QList<int>{extra} : QList<int>{};
}

// The details dialog of catalogue row 1 of group 1 (`shougou`, in `folder`),
// prepared as the selection dialog shows it.
struct DetailsOfRow {
    TDataListRec row;
    TDataSyosaiInfoBox box;
    DetailsOfRow(const QString& folder, const QString& shougou, int32_t procType = 0)
    {
        row.Rec = 1;
        row.Group = 1;
        row.Shougou = shougou;
        row.DataPath = folder;
        box.ManualFree = true;
        box.ProcType = procType;
        box.DataPath = folder;
        box.DataListRec = &row;
        box.SetPrepar(true);
    }
};

// F7 of the details dialog with someone arriving while its question is open
// (`arrive` is called then and what it returns is kept until F7 returns); the
// question is answered OK and every message goes on to the handler underneath
// (a MessageRecorder).
inline void rebuildWithArrivalAtTheQuestion(TDataSyosaiInfoBox& details, const std::function<std::shared_ptr<void>()>& arrive)
{
    std::shared_ptr<void> arrived;
    TMessageHandler underneath;
    underneath = fnSetMessageHandler([&](const TMessageRequest& m) {
        if (m.Text.startsWith(QStringLiteral("データの再構築を行いますか？"))) {
            arrived = arrive();
            return int(mrOk);
        }
        return underneath(m);
    });
    details.F7Click();
    fnSetMessageHandler(underneath);
}

// A client's data set (佐藤商店, 20 accounts) the network-cut roads work on,
// and the query that lists its accounts.
inline QStringList satoShoten()
{
    QStringList s{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                 "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")};
    for (int i = 0; i < 20; ++i)
        s << QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','科目%2')").arg(1100 + i).arg(i);
    for (const char* code : {"合算データ区分", "合算データ数"})
        s << QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','%1','整数','0')")
                 .arg(QString::fromUtf8(code));
    return s;
}
inline const QString kAccounts = QStringLiteral("SELECT LIST(KCODE || KNAME, ',') FROM (SELECT KCODE, KNAME FROM KAMOKUMST ORDER BY KCODE)");

} // namespace cmdtest
