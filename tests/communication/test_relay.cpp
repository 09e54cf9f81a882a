// Relay requests over TLS against the loopback relay peer: the bytes on the
// wire, replies read by line, every transport failure, and the operations
// that update the data set (cloud time, area, consolidation settings) on a
// real data-set database.

#include "communication/TusinTransport.h"
#include "communication/z5DataTusin.h"
#include "ClosedPort.h"
#include "RelayPeer.h"

#include "common/uAccRecord.h"
#include "platform/db/AttachObserver.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDate>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <new>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString kNoServer = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");

QList<QByteArray> areaLines(int filled)
{
    QList<QByteArray> l = {"FTPADR=127.0.0.1", "FTPPAS=ftp-pass", "x"};
    for (int i = 0; i < 10; ++i) {
        const bool has = i < filled;
        const QByteArray name = has ? QStringLiteral("山田商店%1").arg(i + 1).toUtf8().toBase64() : QByteArray();
        l << "FOLDERNAME = area" << "DATANAME= " + name << "KNENDO  = 8" << "KSTART   = 2025/04/01 00:00"
          << "KEND     = 2026/03/31 00:00" << "UPDAY   = 2026/05/10 09:15:42" << "PASSWD  = ABC123"
          << "DATAVER   = 1700" << "DNDAY   = 2026/05/11 10:00:00" << "DATASHARE   = 1"
          << "OPNAME        = " << "PCNAME        = ";
    }
    return l;
}

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf.WEB_HOLDER = QStringLiteral("abcd12345678");
        AccInf.PASWORD = QStringLiteral("ABC123");
        OemKind = 0;
        SystemDef.OPCODE = 12;
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        AppType = nvatSA;
    }
    void TearDown() override { pcResetRelayConfig(); }
};

} // namespace

TEST_F(RelayTest, ServerInfoOverTlsSendsExactBytesAndReadsTheAreas)
{
    RelayPeer peer;
    pcSetRelayConfig(peer.Config());
    PeerReply reply = RelayPeer::Reply(QList<QByteArray>{"RESULT    000"} + areaLines(3));
    reply.Body.prepend("");  // empty lines before the first one are skipped
    reply.LfOnly = true;
    peer.Push(reply);

    MessageRecorder rec;
    TfmDataTusin form;
    form.FProcType = 21;
    form.Sserial = QStringLiteral("SN01");
    form.bRendou = true;
    ASSERT_EQ(form.GetServerInfo(), 1);
    EXPECT_EQ(rec.count(), 0);
    EXPECT_EQ(form.Area.Ftp_Add, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form.Area.Ftp_Pass, QStringLiteral("ftp-pass"));
    EXPECT_EQ(form.Area.Data_Name[2], QStringLiteral("山田商店3"));
    EXPECT_TRUE(form.Area.Data_Name[3].isEmpty());
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0], QByteArray("GET /request.php?Scode=1726&sSno=SN01&sFName=abcd12345678&sRendou=1 "
                                             "HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Pelmora\r\n"
                                             "Connection: Close\r\n\r\n"));

    // Relay types other than send and receive also write the request line,
    // with the cash-book ID of the data set.
    peer.Push(RelayPeer::Reply({"RESULT    000"}));
    form.FProcType = 5;
    AccInf.WEB_HOLDER2[1] = QStringLiteral("cash00001111");
    EXPECT_EQ(form.GetServerInfo(), 0);  // the reply ends early: reported as no connection
    AccInf.WEB_HOLDER2[1].clear();
    EXPECT_TRUE(peer.Requests()[1].startsWith("GET /request.php?Scode=1721&sSno=SN01&sFName=cash00001111 HTTP/1.0\r\n"));
}

// Writing to a connection the relay server has dropped is a transport error
// the caller reports; it never ends the program through SIGPIPE (the default
// action of the signal is restored first, as a program that never set it has).
TEST_F(RelayTest, WritingAfterTheServerDroppedTheConnectionIsAnError)
{
    std::signal(SIGPIPE, SIG_DFL);
    RelayPeer peer;
    peer.Push(PeerReply{{}, PeerReply::CloseAfter, 0});
    TRelayConnection c(peer.Config());
    c.Write("GET / HTTP/1.0\r\n\r\n\r\n");
    EXPECT_THROW(c.ReadLine(), ERelayError);  // the peer answered nothing and closed
    bool failed = false;
    try {
        // The first write after the close draws the peer's reset; the next
        // ones fail on the socket.
        for (int i = 0; i < 20 && !failed; ++i) {
            c.Write(QByteArray(16384, 'x'));
            QThread::msleep(20);
        }
    } catch (const ERelayError& e) {
        failed = true;
        EXPECT_EQ(e.Kind(), ERelayError::Closed);
    }
    EXPECT_TRUE(failed);
}

// A peer that is not a relay server cannot hold the program: a reply line
// without an end is cut off at the protocol's length, and a reply that
// trickles in byte by byte is held to the read time-out as a whole. Both are
// reported like any failed request.
TEST_F(RelayTest, EndlessOrTricklingRepliesAreCutOff)
{
    RelayPeer peer;
    struct Case {
        const char* what;
        qint64 bytes;
        int trickleMs;
        int readTimeoutMs;
    };
    const std::vector<Case> cases = {
        {"a line of 8 MB without a line end", 8 * 1024 * 1024, 0, RelayPeer::HangGuardMs},
        {"a reply trickling in for 8 s", 80, 100, 1000},
    };
    for (const Case& c : cases) {
        PeerReply flood = RelayPeer::Reply({"RESULT    000"});
        flood.Body.removeLast();
        flood.How = PeerReply::Flood;
        flood.FloodBytes = c.bytes;
        flood.TrickleMs = c.trickleMs;
        peer.Push(flood);
        TRelayConfig config = peer.Config();
        config.ReadTimeoutMs = c.readTimeoutMs;
        pcSetRelayConfig(config);
        MessageRecorder rec;
        TfmDataTusin form;
        form.FProcType = 20;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(form.GetServerInfo(), 0) << c.what;
        EXPECT_LT(clock.elapsed(), 5000) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.last().Text, kNoServer) << c.what;
    }
}

TEST_F(RelayTest, FailuresAreReportedAndDisableTheKeys)
{
    RelayPeer peer;
    RelayPeer untrusted(RelayPeer::Untrusted);
    RelayPeer otherName(RelayPeer::OtherName);
    // A port nobody listens on.
    testsupport::ClosedPort closed;
    const int closedPort = closed.port();
    PeerReply silent;
    silent.How = PeerReply::Silent;
    PeerReply truncated = RelayPeer::Reply(QList<QByteArray>{"RESULT    000"} + areaLines(2));
    truncated.How = PeerReply::CloseAfter;
    truncated.Count = 40;

    struct Case {
        const char* what;
        std::function<TRelayConfig()> config;
        std::function<void()> script;
        QString message;
    };
    const std::vector<Case> cases = {
        {"connection refused",
         [&] { TRelayConfig c = peer.Config(); c.Port = closedPort; return c; }, [] {}, kNoServer},
        {"read time-out", [&] { TRelayConfig c = peer.Config(); c.ReadTimeoutMs = RelayPeer::SilenceMs; return c; },
         [&] { peer.Push(silent); }, kNoServer},
        {"truncated reply", [&] { return peer.Config(); }, [&] { peer.Push(truncated); }, kNoServer},
        {"untrusted certificate",
         [&] { TRelayConfig c = untrusted.Config(); c.CAFile = peer.CaFile(); return c; }, [] {}, kNoServer},
        {"certificate for another host", [&] { return otherName.Config(); }, [] {}, kNoServer},
        {"id refused", [&] { return peer.Config(); }, [&] { peer.Push(RelayPeer::Reply({"RESULT    920"})); },
         QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ")},
        {"id not registered", [&] { return peer.Config(); }, [&] { peer.Push(RelayPeer::Reply({"RESULT    002"})); },
         QStringLiteral("　\r\nFenmorクラブにご入会ください。\r\n ")},
        {"server error", [&] { return peer.Config(); }, [&] { peer.Push(RelayPeer::Reply({"RESULT    503"})); },
         QStringLiteral("　\r\nサーバーエラー(503)\r\n ")},
    };
    for (const Case& c : cases) {
        pcSetRelayConfig(c.config());
        c.script();
        MessageRecorder rec;
        TfmDataTusin form;
        form.FProcType = 20;
        bool keys = true;
        form.OnFunctionKeys = [&](bool on) { keys = on; };
        EXPECT_EQ(form.GetServerInfo(), 0) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.last().Text, c.message) << c.what;
        EXPECT_EQ(keys, c.message != kNoServer) << c.what;
    }
}

TEST_F(RelayTest, InUseStateNeverEscapesAsAnException)
{
    RelayPeer peer;
    pcSetRelayConfig(peer.Config());
    peer.Push(RelayPeer::Reply({"RESULT    000"}));
    peer.Push(RelayPeer::Reply({"RESULT    002"}));
    MessageRecorder rec;
    TfmDataTusin form;
    form.GetOpeAndPcName();
    EXPECT_TRUE(form.SetCloudShareStatus(4, 2));
    EXPECT_FALSE(form.SetCloudShareStatus(4, 1));
    EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\nユーザー登録してください。\r\n "));
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_TRUE(peer.Requests()[0].contains("&fSname=04&fShare=2&fOpName="));
    EXPECT_TRUE(peer.Requests()[1].contains("&fSname=04&fShare=1&fOpName="));

    // The peer is gone: a reported failure, no exception.
    TRelayConfig gone = peer.Config();
    gone.Port = 1;
    pcSetRelayConfig(gone);
    bool result = true;
    EXPECT_NO_THROW(result = form.SetCloudShareStatus(4, 1));
    EXPECT_FALSE(result);
    EXPECT_EQ(rec.last().Text, kNoServer);
}

TEST_F(RelayTest, UseStartStoresTheCloudTimeInTheDataSet)
{
    nvtest::TempDatabase data(nvtest::DataSetVariant::Standard, QStringLiteral("fmacc2.fdb"));
    data.Exec(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=3 WHERE REC=1"));
    RelayPeer peer;
    pcSetRelayConfig(peer.Config());
    peer.Push(RelayPeer::Reply({"STAMP= 2026/12/12 09:08:07", "RESULT    000"}));
    MessageRecorder rec;
    TfmDataTusin form;
    form.FProcType = 21;
    form.HIBPATHDAT = data.Folder();
    form.FCloudLine = 3;
    form.GetOpeAndPcName();
    ASSERT_TRUE(form.CloudUseStart());
    EXPECT_EQ(rec.count(), 0);
    EXPECT_EQ(data.ScalarText(QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1 WHERE REC=1")),
              QStringLiteral("2026-12-12 09:08:07.0000"));
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_TRUE(peer.Requests()[0].startsWith("GET /request.php?Scode=1834&sSno=&sFName=abcd12345678&fSname=03&fOpName="));
    EXPECT_TRUE(peer.Requests()[0].endsWith("Connection: Close\r\n\r\n"));
    EXPECT_FALSE(peer.Requests()[0].endsWith("\r\n\r\n\r\n"));

    peer.Push(RelayPeer::Reply({"STAMP= 2026/12/12 09:08:07", "RESULT    910"}));
    EXPECT_FALSE(form.CloudUseStart());
    EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\n完了処理サーバーエラー(910)\r\n "));
}

TEST_F(RelayTest, CloudColumnsFollowTheDataVersion)
{
    nvtest::TempDatabase data(nvtest::DataSetVariant::Standard, QStringLiteral("fmacc2.fdb"));
    MessageRecorder rec;
    TfmDataTusin form;
    form.FProcType = 20;
    form.HIBPATHDAT = data.Folder();
    struct Case {
        int major, minor1, minor2;
        bool written;
    };
    for (const Case& c : {Case{11, 0, 0, false}, Case{11, 0, 1, true}, Case{12, 0, 0, true}, Case{17, 0, 0, true}}) {
        data.Exec(QStringLiteral("UPDATE ACCVERSION SET MAJOR=:A, MINOR1=:B, MINOR2=:C WHERE REC=1"),
                  {{"A", c.major}, {"B", c.minor1}, {"C", c.minor2}});
        data.Exec(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=5, CLOUD_TIME=NULL WHERE REC=1"));
        EXPECT_TRUE(form.ClearCloudLine(0));
        EXPECT_TRUE(form.UpdateCloudTime(TDateTime::encodeDate(2026, 1, 2)));
        EXPECT_EQ(data.ScalarInt(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1")), c.written ? 0 : 5) << c.major;
        EXPECT_EQ(data.Count(QStringLiteral("ACCDEF1"), QStringLiteral("WHERE CLOUD_TIME IS NOT NULL")),
                  c.written ? 1 : 0) << c.major;
        EXPECT_TRUE(form.ClearCloudLine(1));
        EXPECT_EQ(form.itDataVerMajor, c.major);
        EXPECT_EQ(form.itDataVerMinor2, c.minor2);
    }
    EXPECT_TRUE(form.ClearCloudLine(0));  // nothing left to clear is still done
    EXPECT_EQ(rec.count(), 0);

    // Consolidation settings: missing rows read empty and are written back.
    EXPECT_TRUE(form.ReadGassanSetting());
    EXPECT_TRUE(form.gassanKb.isEmpty());
    form.gassanKb = QStringLiteral("1");
    form.gassanSu = QStringLiteral("3");
    EXPECT_TRUE(form.WriteGassanSetting());
    form.gassanKb.clear();
    EXPECT_TRUE(form.ReadGassanSetting());
    EXPECT_EQ(form.gassanKb, QStringLiteral("1"));
    EXPECT_EQ(form.gassanSu, QStringLiteral("3"));
    EXPECT_FALSE(form.HasApprovedJournals());

    // A folder without a data set: reported, false.
    form.HIBPATHDAT = data.Folder() + QStringLiteral("/missing");
    EXPECT_FALSE(form.UpdateCloudTime(TDateTime::encodeDate(2026, 1, 2)));
    EXPECT_GE(rec.count(), 1);
}

// A failure of the form's own connection is shown with its message and,
// below it, what went wrong: a database error through the database error
// handler, any other error (here the memory running out just as the
// connection is made) with its kind in words.
TEST_F(RelayTest, OwnConnectionFailuresSayWhatWentWrong)
{
    nvtest::TempDatabase data(nvtest::DataSetVariant::Standard, QStringLiteral("fmacc2.fdb"));
    const QString connectFailed = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
                                                 "使用中の可能性がありますので接続パスを確認して下さい。");
    struct Case {
        const char* name;
        platform::fb::AttachObserver observer;
        const char* detail;
    } cases[] = {
        {"database error", nullptr, "IBXエラーコード:"},
        {"other error", [] { throw std::bad_alloc(); }, "メモリが不足しています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder rec;
        TfmDataTusin form;
        form.FProcType = 20;
        form.HIBPATHDAT = data.Folder() + QStringLiteral("/missing");
        platform::fb::setAttachObserver(c.observer);
        const auto reset = qScopeGuard([] { platform::fb::setAttachObserver(nullptr); });
        EXPECT_FALSE(form.UpdateCloudTime(TDateTime::encodeDate(2026, 1, 2)));
        ASSERT_GE(rec.count(), 1);
        const QString text = rec.messages()[0].Text;
        EXPECT_TRUE(text.startsWith(connectFailed)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.detail))) << text.toStdString();
        EXPECT_EQ(rec.messages()[0].DlgType, mtError);
    }
}

TEST_F(RelayTest, InUseReportUsesTheAreaOfTheGivenFolder)
{
    nvtest::TempDatabase data(nvtest::DataSetVariant::Standard, QStringLiteral("fmacc2.fdb"));
    data.Exec(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=7 WHERE REC=1"));
    AccInf.CLOUD_LINE = 2;  // a data set loaded earlier: not the one given
    RelayPeer peer;
    pcSetRelayConfig(peer.Config());
    peer.Push(RelayPeer::Reply({"RESULT    000"}));
    MessageRecorder rec;
    TfmDataTusin form;
    EXPECT_EQ(form.Cloud_Kousin(QString()), 1);
    EXPECT_EQ(form.Cloud_Kousin(data.Folder()), 0);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_TRUE(peer.Requests()[0].contains("&fSname=07&fShare=1&"));

    data.Exec(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0 WHERE REC=1"));
    EXPECT_EQ(form.Cloud_Kousin2(data.Folder()), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("クラウドシェア領域が設定されていません。"));
    EXPECT_EQ(peer.Requests().size(), 1u);
    AccInf.CLOUD_LINE = 0;
}
