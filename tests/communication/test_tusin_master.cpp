// The master send on loopback: a real data set backed up with its
// information block, packed with the archive password, uploaded by FTP under
// the cash-book communication ID into the fixed relay folder of the process
// type, and the completion request 1810 with the cash-book ID and password.

#include "CommFixture.h"
#include "communication/TusinTransport.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinAreaList.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "communication/CkTusinWrap.h"
#include "datasets/uAccBackupRestore.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kCashId = QStringLiteral("cash00000001");

class MasterSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSys = SystemDef;
        savedAcc = AccInf;
        savedType = AppType;
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.LOG = tmp.path();
        SystemDef.TEMP = tmp.filePath(QStringLiteral("temp"));
        SystemDef.APPTEMP = tmp.filePath(QStringLiteral("apptemp"));
        QDir().mkpath(SystemDef.TEMP);
        // The data set is a copy in a folder of its own, as an office holds it.
        data.Disconnect();
        SystemDef.IBPATHDAT = tmp.filePath(QStringLiteral("0001"));
        QDir().mkpath(SystemDef.IBPATHDAT);
        ASSERT_TRUE(QFile::copy(data.Path(), QDir(SystemDef.IBPATHDAT).filePath(DataFileName)));
        AccInf = TACCINF{};
        AccInf.SHOUGOU = QStringLiteral("山田商店");
        AccInf.ENTTEXT = QStringLiteral("山田商店 令和7年分");
        AccInf.NENDO = 8;
        AccInf.KISHU = TDateTime::fromQDateTime(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        AccInf.KIMATU = TDateTime::fromQDateTime(QDateTime(QDate(2025, 12, 31), QTime(0, 0)));
        AccInf.PASWORD = QStringLiteral("ABC123");
        AccInf.WEB_HOLDER = QStringLiteral("abcd12345678");
        AccInf.WEB_HOLDER2[1] = kCashId;
        AccInf.PASWORD2[1] = QStringLiteral("CB9999");
        AccInf.DataVerMajor = 17;
        AccInf.DataVerMinor = 0;
        ASSERT_TRUE(commtest::connectRelayToFtp(relay, ftp, {"/01", "/02", "/03"}));
    }
    void TearDown() override
    {
        pcResetRelayConfig();
        SystemDef = savedSys;
        AccInf = savedAcc;
        AppType = savedType;
    }
    void prepare(TfmDataTusin& form, int type)
    {
        form.FProcType = type;
        form.Sserial = QStringLiteral("S1");
        form._DataBackupFile_2 = QStringLiteral("fmacc2.fbk");
        form.Area.Ftp_Add = QStringLiteral("127.0.0.1");
        form.Area.Ftp_Pass = FtpPeer::Password();
    }

    QTemporaryDir tmp;
    nvtest::TempDatabase data{nvtest::DataSetVariant::Standard, DataFileName};
    RelayPeer relay;
    FtpPeer ftp{kCashId};
    TSystemDef savedSys;
    TACCINF savedAcc;
    TNvAppType savedType = nvatSA;
};

} // namespace

TEST_F(MasterSendTest, UploadsIntoFolderOneAndReportsWithTheCashBookIdentity)
{
    MessageRecorder rec;
    TfmDataTusin form;
    prepare(form, 9);
    QStringList steps;
    form.OnStep = [&](int32_t n, int32_t state, const QString& caption) {
        steps << QStringLiteral("%1/%2 %3").arg(n).arg(state).arg(caption);
    };
    relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
    ASSERT_TRUE(form.MasterSousin()) << (rec.count() ? rec.last().Text.toStdString() : "");
    EXPECT_EQ(rec.count(), 0);
    EXPECT_EQ(form.Area.Up_Day[0], QStringLiteral("20261212100105"));

    const std::vector<QByteArray> sent = relay.Requests();
    ASSERT_EQ(sent.size(), 1u);
    const QByteArray expected = "GET /request.php?Scode=1810&sSno=S1&sFName=cash00000001&fSname=01&fSg="
                                + fnBase64QueryText(QStringLiteral("山田商店")).toUtf8()
                                + "&fNe=8&fKis=202501010000&fKie=202512310000&fPa=CB9999&fYobi=1700 HTTP/1.0\r\n";
    EXPECT_TRUE(sent[0].startsWith(expected)) << sent[0].toStdString();
    EXPECT_TRUE(sent[0].endsWith("\r\n\r\n\r\n"));
    // The data set's own communication password stays out of the request.
    EXPECT_FALSE(sent[0].contains("ABC123"));

    // The upload is the data set's backup in an archive locked with
    // "QT5817" and the data set's password, its information block included.
    ASSERT_TRUE(ftp.Exists(QStringLiteral("/01/fmacc.wen3")));
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("fmacc.lzh"));
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ftp.Get(QStringLiteral("/01/fmacc.wen3")));
    }
    ASSERT_TRUE(UnzipWithPassword(archive, out.path() + QLatin1Char('/'), QStringLiteral("QT5817ABC123")));
    TBackupRestoreThread reader;
    ASSERT_EQ(reader.GetZaimuInfFromBackupFile(out.filePath(QStringLiteral("fmacc2.fbk")), false), 1);
    EXPECT_EQ(reader.Inf_Shougou, QStringLiteral("山田商店"));
    EXPECT_EQ(reader.Inf_Kishu, QStringLiteral("2025/01/01"));
    EXPECT_EQ(reader.Inf_DataVersion, QStringLiteral("17.0.0"));

    // The four steps ran in order and the work files are gone.
    EXPECT_EQ(steps.first(), QStringLiteral("1/1 送信用データ保存　実行中"));
    EXPECT_EQ(steps.last(), QStringLiteral("4/2 中継サーバーへデータ送信　終了"));
    // Inside the run's own folder, which holds nothing else.
    const QStringList runs = QDir(SystemDef.TEMP).entryList({QStringLiteral("rendo-tusin-*")}, QDir::Dirs);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(QDir(SystemDef.TEMP + u'/' + runs[0] + QStringLiteral("/ComS")).entryList(QDir::Files).isEmpty());
}

TEST_F(MasterSendTest, EachRunWorksInAFolderOfItsOwn)
{
    // Another user's work file where a shared folder name would be: a run
    // neither writes into it nor fails on it, and leaves nothing behind.
    QFile other(SystemDef.TEMP + QStringLiteral("/ComS"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another user's work");
    other.close();
    // A killed run's folder (its process gone) goes with the next run.
    const QString killed = SystemDef.TEMP + QStringLiteral("/rendo-tusin-2147483646-AbCdEf");
    ASSERT_TRUE(QDir().mkpath(killed + QStringLiteral("/ComS")));
    relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
    relay.Push(RelayPeer::Reply({"STAMP= 20261212100106", "RESULT    000"}));
    {
        MessageRecorder rec;
        TfmDataTusin first, second;
        prepare(first, 9);
        prepare(second, 9);
        EXPECT_TRUE(first.MasterSousin()) << (rec.count() ? rec.last().Text.toStdString() : "");
        EXPECT_TRUE(second.MasterSousin()) << (rec.count() ? rec.last().Text.toStdString() : "");
        const QStringList runs = QDir(SystemDef.TEMP).entryList({QStringLiteral("rendo-tusin-*")}, QDir::Dirs);
        ASSERT_EQ(runs.size(), 2);
        const QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther;
        for (const QString& r : runs)
            EXPECT_EQ(QFileInfo(SystemDef.TEMP + u'/' + r).permissions() & kOthers, QFile::Permissions()) << r.toStdString();
    }
    EXPECT_TRUE(QDir(SystemDef.TEMP).entryList({QStringLiteral("rendo-tusin-*")}, QDir::Dirs).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(killed));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("another user's work"));
}

TEST_F(MasterSendTest, FolderByTypeAndUnconfirmedCompletionsFail)
{
    PeerReply closed = RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"});
    closed.How = PeerReply::CloseAfter;
    closed.Count = 5;  // the stamp arrives, the status never does
    struct Case {
        int type;
        const char* folder;
        PeerReply reply;
        bool ok;
        QString message;
    };
    const std::vector<Case> cases = {
        {7, "/01", RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}), true, QString()},
        {3, "/02", RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    931"}), false,
         QStringLiteral("　\r\nサーバーエラー(931)\r\n ")},
        {5, "/03", closed, false, QStringLiteral("　\r\n送信エラー\r\n ")},
    };
    for (const Case& c : cases) {
        relay.Clear();
        relay.Push(c.reply);
        MessageRecorder rec;
        TfmDataTusin form;
        prepare(form, c.type);
        EXPECT_EQ(form.MasterSousin(), c.ok) << c.type;
        EXPECT_TRUE(ftp.Exists(QLatin1String(c.folder) + QStringLiteral("/fmacc.wen3"))) << c.type;
        if (c.ok) {
            EXPECT_EQ(rec.count(), 0) << c.type;
        } else {
            ASSERT_EQ(rec.count(), 1) << c.type;
            EXPECT_EQ(rec.last().Text, c.message) << c.type;
        }
    }
    // Every run's work folder went with its engine.
    EXPECT_TRUE(QDir(SystemDef.TEMP).entryList({QStringLiteral("rendo-tusin-*")}, QDir::Dirs).isEmpty());

    // A type without a master folder sends nothing.
    MessageRecorder rec;
    TfmDataTusin form;
    prepare(form, 4);
    const size_t before = relay.Requests().size();
    EXPECT_FALSE(form.MasterSousin());
    EXPECT_EQ(relay.Requests().size(), before);
}

TEST_F(MasterSendTest, AreaListFillsTheFoldersOfTheSendType)
{
    // A system database with the operator's catalogue rows, so the list fills.
    nvtest::TempDatabase sys{platform::DbKind::System};
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 1}, {QStringLiteral("GROUPID"), 0},
                                           {QStringLiteral("PASNAME"), SystemDef.IBPATHDAT}});
    TAccDbLink link;
    link.IBDatabaseDEF = &sys.Database();
    link.IBTransactionDEF = &sys.Transaction();
    TAccDbLinkScope scope(link);
    AccInf.WEB_HOLDER = kCashId;  // the FTP store's user is the data set's ID here

    QList<QByteArray> info = {"RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=" + FtpPeer::Password().toUtf8(), "x"};
    for (int i = 0; i < 10; ++i)
        info << "FOLDERNAME = folder" << "DATANAME= " << "KNENDO  = " << "KSTART   = " << "KEND     = "
             << "UPDAY   = " << "PASSWD  = " << "DATAVER   = " << "DNDAY   = ";
    MessageRecorder rec;
    TfmDataTusin form;
    form.FProcType = 1;
    form._DataBackupFile_2 = QStringLiteral("fmacc2.fbk");
    relay.Push(RelayPeer::Reply(info));  // the list's server information
    ASSERT_EQ(form.GetServerInfo(), 1);
    TTusinAreaList list(form);
    ASSERT_TRUE(list.SetGridData());
    EXPECT_EQ(list.Title().Caption, QStringLiteral("データ送信"));
    // Empty folders: numbered rows, nothing else (the send through the list
    // is tested on the communication form, the road the user takes).
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ(list.Model()->index(1, c).data().toString(), QString()) << c;
    EXPECT_EQ(list.Model()->index(1, 0).data().toString(), QStringLiteral("2"));
}
