// The server's own computer as a client of the office: named "127.0.0.1"
// (the server's port written as every connection's), its connections, the
// in-use question, the file routines and the rebuild's hold go through the
// server like those of a client naming the server "localhost", and the two
// clients see each other.

#include "database/DataModule.h"

#include "FbServer.h"
#include "MessageRecorder.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

class ServersOwnClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const auto& [kind, file] : {std::pair{DbKind::System, systemFile}, std::pair{DbKind::DataSet, dataFile}}) {
            TempDatabase built(kind);
            built.Disconnect();
            ASSERT_TRUE(QFile::copy(built.Path(), file));
        }
        AppType = nvatCS;
        FbPort = server.port();
        SystemDef = TSystemDef{};
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        SystemDef.IBPATHDEF = server.dataDir();
        SystemDef.IBUSER = testsupport::FbServer::user();
        SystemDef.PASWORD = server.password();
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
        FbPort = 3051;
        AppType = nvatSA;
    }
    // A file of the server as the other client names it.
    QString viaLocalhost(const QString& file) const { return QStringLiteral("localhost/%1:%2").arg(server.port()).arg(file); }
    // The other client's attachment.
    std::unique_ptr<TIBDatabase> otherClientOn(const QString& file) const
    {
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = viaLocalhost(file);
        db->Params = server.params();
        db->Open();
        return db;
    }

    testsupport::FbServer server;
    const QString folder = server.dataDir() + QStringLiteral("/DATA/0001");
    const QString systemFile = server.dataDir() + QLatin1Char('/') + DataDefFileName;
    const QString dataFile = folder + QLatin1Char('/') + DataFileName;
    MessageRecorder messages;
};

} // namespace

// Both clients log on and open the same data set while the other is on it;
// each is seen by the other's in-use question, and nobody once it left.
TEST_F(ServersOwnClient, LogsOnAndOpensTheDataSetBesideALocalhostClientAndEachSeesTheOther)
{
    const auto otherOnSystem = otherClientOn(systemFile);
    auto otherOnData = otherClientOn(dataFile);
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_EQ(dm.IBDatabaseDEF.DatabaseName, QStringLiteral("127.0.0.1/%1:%2").arg(server.port()).arg(systemFile));
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false))
        << (messages.count() ? messages.last().Text.toStdString() : std::string());
    EXPECT_EQ(dm.IBDatabaseDEF.DatabaseName.section(u':', 0, 0), dm.IBDatabaseDAT.DatabaseName.section(u':', 0, 0));
    // The file routines ask the server too.
    EXPECT_TRUE(dm.AccFileExists(dataFile, AppType));
    EXPECT_TRUE(dm.AccDatInConnection(1, QString(), folder, false));
    otherOnData.reset();
    EXPECT_FALSE(dm.AccDatInConnection(1, QString(), folder, false));
    // This client is seen by the other one's question (through the server's
    // monitoring tables, as every client asks).
    dm.fnAccDatDisConnected(folder);
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
    {
        const auto probe = otherClientOn(dataFile);
        TIBTransaction tr(probe.get());
        tr.StartTransaction();
        TIBSQL q(probe.get(), &tr);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        q.ExecQuery();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        q.Close();
        tr.Commit();
    }
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
}

// A rebuild's hold taken by one client is seen by the other, either way: the
// data set is not opened beside it and the look does not end it.
TEST_F(ServersOwnClient, ARebuildsHoldTakenByOneClientIsSeenByTheOther)
{
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    {
        // The localhost client rebuilds.
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(viaLocalhost(dataFile), server.params()),
                  platform::DatabaseHold::Outcome::Held);
        EXPECT_FALSE(dm.fnAccDatConnected(QString(), folder, false));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, TDM::fnHeldDataSetText());
        EXPECT_TRUE(dm.AccDatInConnection(1, QString(), folder, false));
        EXPECT_TRUE(hold.Held());
    }
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
    dm.fnAccDatDisConnected(folder);
    {
        // This client rebuilds, its hold marked through the server.
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName), TDM::fnConnectParams()),
                  platform::DatabaseHold::Outcome::Held);
        TIBDatabase other;
        other.DatabaseName = viaLocalhost(dataFile);
        other.Params = server.params();
        try {
            other.Open();
            ADD_FAILURE() << "the other client opened the held data set";
        } catch (const EIBError& e) {
            EXPECT_TRUE(platform::IsDatabaseShutdownError(e)) << e.what();
        }
        EXPECT_FALSE(platform::ReleaseAbandonedHold(viaLocalhost(dataFile), server.params()));
        EXPECT_TRUE(hold.Held());
    }
    const auto other = otherClientOn(dataFile);
    EXPECT_TRUE(other->Connected());
}
