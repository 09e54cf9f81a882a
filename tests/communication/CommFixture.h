// Shared set-up of the communication tests: data sets copied into folders of
// their own, statements run on a data set's database, the operator of a send
// or receive on loopback, the area information the relay peer answers with,
// and the system catalogue linked in for the catalogue rows.
#pragma once

#include "communication/TusinTransport.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "SampleOffice.h"
#include "TempDatabase.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>

namespace commtest {

// Copies the files of `from` (not its sub-folders) into `to`, made first.
// False when a file could not be copied.
inline bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!QFile::copy(f, QDir(to).filePath(QFileInfo(f).fileName())))
            return false;
    }
    return true;
}

// Copies the files of the sample office's data folder `from` into `to`, the
// data set's pages written without forced writes (as the data sets of the
// templates are): the tests save, send and restore it many times.
[[nodiscard]] inline bool copySampleData(const QString& from, const QString& to)
{
    if (!copyFolder(from, to))
        return false;
    nvtest::SetPageWrites(QDir(to).filePath(DataFileName), nvtest::PageWrites::Cached);
    return true;
}

// Runs `sql` on the data set in `folder` in a transaction of its own. With
// `read`, the first column of the first row, `ifNone` without a row.
inline QString runOnData(const QString& folder, const QString& sql, bool read = false, const QString& ifNone = {})
{
    TIBDatabase db;
    TIBTransaction tr(&db);
    db.DatabaseName = QDir(folder).filePath(DataFileName);
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    q.ExecQuery();
    const QString v = !read ? QString() : q.Eof() ? ifNone : q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    db.Close();
    return v;
}

inline void exec(const QString& folder, const QString& sql)
{
    runOnData(folder, sql);
}

inline QString scalar(const QString& folder, const QString& sql, const QString& ifNone = {})
{
    return runOnData(folder, sql, true, ifNone);
}

// Every row of every table of the data set in `folder`, as text and sorted,
// for comparing two copies: `leftOut` names tables ("OPINF") and columns
// ("ACCDEF1.CLOUD_TIME") that each side writes for itself.
// `database` is a file on this machine (the embedded SYSDBA connection) or,
// with `params`, a database on a server.
inline std::map<QString, QStringList> tableSnapshotOf(const QString& database, const QStringList& params,
                                                      const QStringList& leftOut = {})
{
    std::map<QString, QStringList> out;
    TIBDatabase db;
    TIBTransaction tr(&db);
    db.DatabaseName = database;
    db.Params = !params.isEmpty() ? params : QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    tr.StartTransaction();
    QStringList tables;
    {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            tables << q.Fields(0).AsString();
    }
    for (const QString& t : tables) {
        if (leftOut.contains(t))
            continue;
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT * FROM ") + t);
        QStringList rows;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i) {
                if (leftOut.contains(t + u'.' + q.Fields(i).Name()))
                    continue;
                cells << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : QString::fromLatin1(q.Fields(i).AsBytes().toHex()));
            }
            rows << cells.join(u'|');
        }
        rows.sort();
        out[t] = rows;
    }
    tr.Commit();
    db.Close();
    return out;
}

inline std::map<QString, QStringList> tableSnapshot(const QString& folder, const QStringList& leftOut = {})
{
    return tableSnapshotOf(QDir(folder).filePath(DataFileName), {}, leftOut);
}

// The stand-alone operator of a send or receive, with the log and the work
// folders under `tmp`.
inline void relayOperator(const QTemporaryDir& tmp)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.OPCODE = 10;
    SystemDef.OPNAME = QStringLiteral("佐藤");
    SystemDef.LOG = tmp.path();
    SystemDef.TEMP = tmp.filePath(QStringLiteral("temp"));
    SystemDef.APPTEMP = tmp.filePath(QStringLiteral("apptemp"));
    QDir().mkpath(SystemDef.TEMP);
    QDir().mkpath(SystemDef.APPTEMP);
    SetGengoTable();
}

// Points the relay settings at `relay`, its FTP port at `ftp`, and makes the
// FTP server's `folders` ("/04"). False when the FTP server did not start.
[[nodiscard]] inline bool connectRelayToFtp(const RelayPeer& relay, const FtpPeer& ftp,
                                            std::initializer_list<const char*> folders)
{
    if (!ftp.Started())
        return false;
    for (const char* f : folders)
        QDir().mkpath(ftp.Root() + QLatin1String(f));
    TRelayConfig c = relay.Config();
    c.FtpPort = ftp.Port();
    pcSetRelayConfig(c);
    return true;
}

// The relay's server-information reply: the FTP address and password, then
// ten areas, the fourth holding `dataName` (with its in-use names).
inline QList<QByteArray> areaInfo(const QString& dataName, const QByteArray& wpDay, const QByteArray& share,
                                  const QString& opName = {}, const QString& pcName = {},
                                  const QByteArray& password = "ABC123")
{
    QList<QByteArray> l = {"RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=" + FtpPeer::Password().toUtf8(), "x"};
    for (int i = 0; i < 10; ++i) {
        const bool ours = i == 3;
        l << "FOLDERNAME = area" << "DATANAME= " + (ours ? dataName.toUtf8().toBase64() : QByteArray())
          << "KNENDO  = 8" << "KSTART   = 2025/01/01 00:00" << "KEND     = 2025/12/31 00:00"
          << "UPDAY   = " + wpDay << "PASSWD  = " + password << "DATAVER   = 1700"
          << "DNDAY   = 0000/00/00 00:00:00" << "DATASHARE   = " + share
          << "OPNAME        = " + (ours ? opName.toUtf8().toBase64() : QByteArray())
          << "PCNAME        = " + (ours ? pcName.toUtf8().toBase64() : QByteArray());
    }
    return l;
}

// Two offices sharing one data set through cloud area 4: office A's copy of
// the data set in `sample` (a data folder) goes into folder `a`, office B's
// older copy into `b`; office A worked on after the copy. `dataName` is the
// data name both carry.
inline void makeCloudPair(const QString& sample, const QString& a, const QString& b, QString& dataName)
{
    ASSERT_TRUE(copySampleData(sample, a));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, WEB_HOLDER='abcd12345678', SERIAL=' NV260042 ', "
                           "ENTTEXT='山田商店 令和6年分', PASWORD='ABC123', CLOUD_TIME='2026-01-05 08:00:00' WHERE REC=1"));
    ASSERT_TRUE(copyFolder(a, b));
    exec(a, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                           "VALUES ('通信設定', 'テスト', '文字', '事務所Aで更新') MATCHING (AGROUP, ACODE)"));
    dataName = scalar(a, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
}

// The relay's answers to office A's send of area 4: the area as the copy
// left it, the take at 10:00:00, the area after it, and the stamp of the
// release (10:01:05).
inline void pushSendReplies(RelayPeer& relay, const QString& dataName)
{
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/01/05 08:00:00", "2")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:00:00", "RESULT    000"}));
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:00:00", "2")));
    relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
}

// The relay's answers to a receive of area 4 after that send: the area, the
// use start at 10:05:00 and the completion.
inline void pushReceiveReplies(RelayPeer& relay, const QString& dataName)
{
    relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
    relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
    relay.Push(RelayPeer::Reply({"RESULT    000"}));
}

// A cloud test of two offices on loopback: the sample office made once per
// suite, office A's and office B's copies of its data set (makeCloudPair) in
// `a` and `b`, the relay and FTP peers, and the stand-alone operator. The
// settings records the test changes are put back after it.
class CloudPairTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->filePath(QStringLiteral("office-a")), nvtest::SqlRoot());
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override
    {
        savedSys = SystemDef;
        savedAcc = AccInf;
        savedType = AppType;
        savedAbort = DBErrorAbort;
        relayOperator(tmp);
        ASSERT_TRUE(connectRelayToFtp(relay, ftp, {"/04"}));
        a = tmp.filePath(QStringLiteral("a/0001"));
        b = tmp.filePath(QStringLiteral("b/0001"));
        makeCloudPair(s_office.DataFolder, a, b, dataName);
    }
    void TearDown() override
    {
        pcResetRelayConfig();
        SystemDef = savedSys;
        AccInf = savedAcc;
        AppType = savedType;
        // A test that stops its server under an open connection raises the
        // process's lost-connection latch (the program ends there); the next
        // test of the process starts without it, or every database error
        // after it would go unlogged and unsaid.
        DBErrorAbort = savedAbort;
        platform::ClearConnectionLoss();
    }

    static inline std::unique_ptr<QTemporaryDir> s_root;
    static inline TSampleOffice s_office;
    QTemporaryDir tmp;
    RelayPeer relay;
    FtpPeer ftp{QStringLiteral("abcd12345678")};
    QString a, b, dataName;
    TSystemDef savedSys;
    TACCINF savedAcc;
    TNvAppType savedType = nvatSA;
    bool savedAbort = false;
};

// A test on an empty system catalogue linked in as the operator's group's.
class SystemCatalogueTest : public ::testing::Test {
protected:
    void linkCatalogue(int32_t group)
    {
        savedSys = SystemDef;
        SystemDef.GROUPID = group;
        SystemDef.LOG = sys.Folder();
        link.IBDatabaseDEF = &sys.Database();
        link.IBTransactionDEF = &sys.Transaction();
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    void TearDown() override
    {
        scope.reset();
        SystemDef = savedSys;
    }

    nvtest::TempDatabase sys{platform::DbKind::System};
    TAccDbLink link;
    std::unique_ptr<TAccDbLinkScope> scope;
    TSystemDef savedSys;
};

} // namespace commtest
