// The cloud roads of the data-selection dialog and the shared-data list on a
// client/server installation, through the hooks the shared-data list
// installs: the data set lives on a Firebird server of the test's own, the
// send saves it there through the server, the selection dialog's fetch
// restores the area's copy over the server's data set, and the shared list's
// fetch receives it into this computer's receive folder. A server that goes
// away under the fetch's first disconnect is said, not passed over.

#include "CommFixture.h"
#include "CommandsFixture.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "FbServer.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "SampleOffice.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

using namespace commtest;

class CloudServer : public CloudPairTest {
protected:
    void SetUp() override
    {
        savedPort = FbPort;
        CloudPairTest::SetUp();
        if (HasFatalFailure())
            return;
        pcInstallServerSentaku();
    }
    void TearDown() override
    {
        cmdtest::resetSelectionHooks();
        dm.reset();
        server.reset();
        CloudPairTest::TearDown();
        FbPort = savedPort;
    }

    // A server of its own holding both offices' data sets (office A's in
    // DATA/0001, office B's in DATA/0002) and the office's system database;
    // the operator works on it as a client/server installation does.
    void startServer()
    {
        dm.reset();
        server = std::make_unique<testsupport::FbServer>();
        a = server->dataDir() + QStringLiteral("/DATA/0001");
        b = server->dataDir() + QStringLiteral("/DATA/0002");
        ASSERT_TRUE(copyFolder(tmp.filePath(QStringLiteral("a/0001")), a));
        ASSERT_TRUE(copyFolder(tmp.filePath(QStringLiteral("b/0001")), b));
        ASSERT_NO_FATAL_FAILURE(cmdtest::serverOffice(*server));
        dm = std::make_unique<TDM>();
    }
    std::map<QString, QStringList> snapshotOnServer(const QString& folder) const
    {
        return tableSnapshotOf(server->remoteName(folder.mid(server->dataDir().size() + 1) + u'/' + DataFileName),
                               server->params(), {QStringLiteral("ACCDEF1.CLOUD_TIME")});
    }
    QString cloudTimeOnServer(const QString& folder) const
    {
        return scalarOnServer(folder, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1"));
    }
    QString scalarOnServer(const QString& folder, const QString& sql) const
    {
        TIBDatabase db;
        TIBTransaction tr(&db);
        db.DatabaseName = server->remoteName(folder.mid(server->dataDir().size() + 1) + u'/' + DataFileName);
        db.Params = server->params();
        db.Open();
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(sql);
        q.ExecQuery();
        const QString v = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        db.Close();
        return v;
    }

    std::unique_ptr<testsupport::FbServer> server;
    std::unique_ptr<TDM> dm;
    int savedPort = 0;
};

// The tables whose rows differ between two snapshots, each with the rows only
// one side holds (for a failure that says what differs).
QStringList differences(const std::map<QString, QStringList>& x, const std::map<QString, QStringList>& y)
{
    QStringList out;
    std::set<QString> names;
    for (const auto& [t, rows] : x)
        names.insert(t);
    for (const auto& [t, rows] : y)
        names.insert(t);
    for (const QString& t : names) {
        const QStringList rx = x.count(t) ? x.at(t) : QStringList();
        const QStringList ry = y.count(t) ? y.at(t) : QStringList();
        if (rx == ry)
            continue;
        QStringList onlyX, onlyY;
        for (const QString& r : rx)
            if (!ry.contains(r))
                onlyX << r;
        for (const QString& r : ry)
            if (!rx.contains(r))
                onlyY << r;
        out << t + QStringLiteral(": ") + onlyX.join(u' ') + QStringLiteral(" / ") + onlyY.join(u' ');
    }
    return out;
}

QString firstText(const MessageRecorder& m)
{
    return m.count() ? m.messages().front().Text : QString();
}

} // namespace

// Office A sends its data set from the selection dialog; the shared list
// fetches the area's copy into the receive folder, and the selection
// dialog's fetch puts it over office B's data set on the server.
TEST_F(CloudServer, TheDialogsSendAndFetchThroughTheServer)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(DataSentakuCommands().CloudSend && DataCloudHooks().Jyusin && DataCloudHooks().Jyusin2);
    {
        pushSendReplies(relay, dataName);
        MessageRecorder messages;
        TDataSentakuBox box;
        ASSERT_EQ(DataSentakuCommands().CloudSend(box, a), 0) << firstText(messages).toStdString();
        EXPECT_EQ(messages.count(), 0) << firstText(messages).toStdString();
        EXPECT_TRUE(ftp.Exists("/04/cpacc.wen3"));
        EXPECT_EQ(cloudTimeOnServer(a), QStringLiteral("2026-12-12 10:01:05.0000"));
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    }
    const auto sent = snapshotOnServer(a);
    const auto before = snapshotOnServer(b);
    ASSERT_NE(before, sent);
    {
        relay.Clear();
        pushReceiveReplies(relay, dataName);
        MessageRecorder messages;
        QString received;
        ASSERT_EQ(DataCloudHooks().Jyusin2(b, 0, received), 0) << firstText(messages).toStdString();
        ASSERT_FALSE(received.isEmpty());
        // The copy is on this computer; office B's data set on the server is as it was.
        EXPECT_EQ(differences(tableSnapshot(received, {QStringLiteral("ACCDEF1.CLOUD_TIME")}), sent).join(u'\n').toStdString(), "");
        EXPECT_EQ(differences(snapshotOnServer(b), before).join(u'\n').toStdString(), "");
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    }
    {
        relay.Clear();
        pushReceiveReplies(relay, dataName);
        MessageRecorder messages;
        ASSERT_EQ(DataCloudHooks().Jyusin(b, 0, 2), 0) << firstText(messages).toStdString();
        EXPECT_EQ(messages.count(), 0) << firstText(messages).toStdString();
        // The server's copy is the one sent, marked as no consolidated data
        // set (a server installation keeps none).
        const auto row = [](const QStringList& cells) {
            QStringList hex;
            for (const QString& c : cells)
                hex << QString::fromLatin1(c.toUtf8().toHex());
            return hex.join(u'|');
        };
        const QString setting = QStringLiteral("基本設定"), integer = QStringLiteral("整数");
        EXPECT_EQ(differences(snapshotOnServer(b), sent).join(u'\n').toStdString(),
                  (QStringLiteral("ACCREG: ") + row({setting, QStringLiteral("合算データ区分"), integer, QStringLiteral("0")}) + u' '
                   + row({setting, QStringLiteral("合算データ数"), integer, QStringLiteral("0")}) + QStringLiteral(" / "))
                      .toStdString());
        EXPECT_EQ(cloudTimeOnServer(b), QStringLiteral("2026-12-12 10:05:00.0000"));
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    }
}

// The fetch first closes what the data module holds, committing the
// catalogue's open work; when the server is gone by then, the fetch says it
// cannot go on and asks the relay nothing.
TEST_F(CloudServer, AFetchWhoseDisconnectFailsSaysSo)
{
    const struct {
        const char* road;
        std::function<int32_t(const QString&)> fetch;
    } roads[] = {
        {"selection dialog", [](const QString& folder) { return DataCloudHooks().Jyusin(folder, 0, 2); }},
        {"shared-data list", [](const QString& folder) {
             QString received;
             return DataCloudHooks().Jyusin2(folder, 0, received);
         }},
    };
    for (const auto& road : roads) {
        ASSERT_NO_FATAL_FAILURE(startServer());
        ASSERT_TRUE(dm->fnAccDefConnected()) << road.road;
        ASSERT_TRUE(dm->fnAccDatConnected(SystemDef.SERVERNAME, b, false)) << road.road;
        dm->IBTransactionDEF.StartTransaction();
        server->kill();
        relay.Clear();
        MessageRecorder messages;
        EXPECT_EQ(road.fetch(b), 1) << road.road;
        ASSERT_GE(messages.count(), 1) << road.road;
        EXPECT_EQ(messages.last().Text, QStringLiteral("DBの切断に失敗したので、クラウドシェアの受信ができません。")) << road.road;
        EXPECT_TRUE(relay.Requests().empty()) << road.road;
    }
}

// The dialog's cloud settings on a data set another program works in (a
// second process attached through the server, or with an engine of its own
// on a stand-alone installation) refuse before anything opens, in words.
TEST_F(CloudServer, TheCloudSettingsRefuseADataSetAnotherProgramHolds)
{
    ASSERT_TRUE(DataSentakuCommands().CloudSettings);
    for (const bool onServer : {false, true}) {
        SCOPED_TRACE(onServer ? "server" : "stand-alone");
        std::unique_ptr<nvtest::HeldDatabase> other;
        if (onServer) {
            ASSERT_NO_FATAL_FAILURE(startServer());
            other = std::make_unique<nvtest::HeldDatabase>(server->remoteName(QStringLiteral("DATA/0002/") + DataFileName),
                                                           testsupport::FbServer::user(), server->password());
        } else {
            dm = std::make_unique<TDM>();
            other = std::make_unique<nvtest::HeldDatabase>(QDir(b).filePath(DataFileName));
        }
        MessageRecorder messages;
        TDataSentakuBox box;
        int32_t line = -1;
        bool emptyArea = true;
        EXPECT_EQ(DataSentakuCommands().CloudSettings(box, b, line, emptyArea), 9);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text.toStdString(), "このデータは他のオペレータが使用中です。 ");
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
        EXPECT_TRUE(relay.Requests().empty());
    }
}
