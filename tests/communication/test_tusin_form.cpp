// The communication form's dispatcher on loopback: a relay peer (TLS) and an
// FTP server, a real data set of the sample office open in the data module.
// Per process type it writes the exact server-information request with the
// identity of the type and takes the type's road (receive of an empty folder,
// the refusals before a send, the look at the server); the master send runs
// end to end and its completion is shown only when the server accepted it;
// the master send over a cash-book folder empties it first (request 1752).

#include "CommFixture.h"
#include "communication/TusinTransport.h"
#include "communication/z5TusinAreaList.h"
#include "communication/z5TusinForm.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "SampleOffice.h"
#include "SampleOfficeData.h"
#include "TempDatabase.h"
#include "ui/uAccInterface.h"
#include "ui/xBackgroundWork.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

const QString kDataId = QStringLiteral("abcd12345678");
const QString kCashId = QStringLiteral("cash00001111");

using commtest::exec;

// Every row of every table as text, sorted; the operation history (which
// each window writes when it opens and closes) left out.
std::map<QString, QStringList> snapshot(const QString& folder)
{
    return commtest::tableSnapshot(folder, {QStringLiteral("OPINF"), QStringLiteral("OPINF_LOG")});
}

// One relay folder of a server-information reply (nine lines).
struct Folder {
    QString Name;  // data name; empty: the folder holds nothing
    QByteArray Start = "2025/01/01 00:00";
    QByteArray Password = "CB1";
};

QList<QByteArray> relayInfo(const std::array<Folder, 3>& folders)
{
    QList<QByteArray> l = {"RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=" + FtpPeer::Password().toUtf8(), "x"};
    for (int i = 0; i < 10; ++i) {
        const Folder f = i < 3 ? folders[static_cast<size_t>(i)] : Folder{};
        l << "FOLDERNAME = folder" << "DATANAME= " + f.Name.toUtf8().toBase64() << "KNENDO  = 8"
          << "KSTART   = " + f.Start << "KEND     = 2025/12/31 00:00" << "UPDAY   = 2026/12/01 09:00:00"
          << "PASSWD  = " + f.Password << "DATAVER   = 1700" << "DNDAY   = 0000/00/00 00:00:00";
    }
    return l;
}

// The operation history of a data set: "name|state" of every closed row
// (OPINF_LOG, in order) and "name|open" of every row still open (OPINF).
QStringList historyRows(const QString& folder)
{
    TIBDatabase db;
    TIBTransaction tr(&db);
    db.DatabaseName = QDir(folder).filePath(DataFileName);
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    tr.StartTransaction();
    QStringList rows;
    for (const char* sql : {"SELECT JOBNAME, STATE FROM OPINF_LOG ORDER BY REC", "SELECT JOBNAME, 'open' FROM OPINF"}) {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QString::fromLatin1(sql));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            rows << q.Fields(0).AsString().trimmed() + u'|' + q.Fields(1).AsString().trimmed();
    }
    tr.Rollback();
    return rows;
}

class TusinFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->filePath(QStringLiteral("office")), nvtest::SqlRoot());
        pcRegisterDataTusin();
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override
    {
        savedSys = SystemDef;
        savedAcc = AccInf;
        savedType = AppType;
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.OPCODE = 10;
        SystemDef.OPLevel = 9;
        SystemDef.OPNAME = QStringLiteral("佐藤");
        SystemDef.LOG = tmp.path();
        SystemDef.TEMP = tmp.filePath(QStringLiteral("temp"));
        SystemDef.APPTEMP = tmp.filePath(QStringLiteral("apptemp"));
        QDir().mkpath(SystemDef.TEMP);
        QDir().mkpath(SystemDef.APPTEMP);
        ASSERT_TRUE(ftp.Started());
        TRelayConfig c = relay.Config();
        c.FtpPort = ftp.Port();
        pcSetRelayConfig(c);
        folder = tmp.filePath(QStringLiteral("0001"));
        ASSERT_TRUE(commtest::copySampleData(s_office.DataFolder, folder));
        exec(folder, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='abcd12345678', PASWORD='ABC123', CLOUD_LINE=0 WHERE REC=1"));
        SystemDef.IBPATHDAT = folder;
        dm = std::make_unique<TDM>();
        // The office's catalogue: the lists are filled for the operator's group.
        SystemDef.GROUPID = 10000;
        dm->IBDatabaseDEF.DatabaseName = s_office.SystemDb;
        dm->IBDatabaseDEF.Params = TDM::fnConnectParams();
        dm->IBDatabaseDEF.Open();
        ASSERT_TRUE(dm->fnAccDatConnected(QString(), folder, false));
        ASSERT_TRUE(dm->fnGetAccInfo());
        AccInf.WEB_HOLDER2[1] = kCashId;
        AccInf.PASWORD2[1] = QStringLiteral("CB1");
        kishu = AccInf.KISHU.toQDateTime().date().toString(QStringLiteral("yyyy/MM/dd")).toUtf8() + " 00:00";
    }
    void TearDown() override
    {
        dm.reset();
        pcResetRelayConfig();
        SystemDef = savedSys;
        AccInf = savedAcc;
        AppType = savedType;
    }

    // The server-information request of a relay type, byte for byte.
    QByteArray infoRequest(const QString& id) const
    {
        // The sample office's data sets carry their installation's serial.
        return fnRequestBytes(fnServerInfoRequest(false, QString::fromLatin1(kSampleSerial), id, 0, false),
                              relay.Config().Host);
    }

    int run(int type, std::function<void(TfmDataTusinForm*)> whileShown = {})
    {
        auto* form = dynamic_cast<TfmDataTusinForm*>(CreateRegisteredModule(QStringLiteral("NvDataTusin")));
        EXPECT_NE(form, nullptr);
        if (!form)
            return -99;
        form->ManualFree = true;
        std::unique_ptr<TfmDataTusinForm> owner(form);
        form->SetOptions({QStringLiteral("SyoriType=%1").arg(type), QStringLiteral("FormStyle=2")});
        // Acts once the window runs its own modal loop (the long steps before
        // it run their own local loops).
        auto* poll = new QTimer(form);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, form, [form, whileShown, poll] {
            if (QApplication::activeModalWidget() != form || form->FInitRunning
                || (form->syokisw && form->ProcType() <= 2)
                || fnBackgroundWorkRunning())
                return;
            poll->stop();
            if (whileShown)
                whileShown(form);
            if (form->isVisible())
                form->done(mrCancel);
        });
        poll->start();
        return form->ShowDisplay(istShowModal);
    }

    static std::unique_ptr<QTemporaryDir> s_root;
    static TSampleOffice s_office;
    QTemporaryDir tmp;
    RelayPeer relay;
    FtpPeer ftp{kCashId};
    std::unique_ptr<TDM> dm;
    QString folder;
    QByteArray kishu;
    TSystemDef savedSys;
    TACCINF savedAcc;
    TNvAppType savedType = nvatSA;
};

std::unique_ptr<QTemporaryDir> TusinFormTest::s_root;
TSampleOffice TusinFormTest::s_office;

} // namespace

TEST(TusinFormRules, FolderDifferencesAndTheirLines)
{
    TAreaTable a;
    a.Data_Name[1] = QStringLiteral("山田商店");
    a.Sta_Kikan[1] = QStringLiteral("2025/01/01 00:00");
    a.End_Kikan[1] = QStringLiteral("2025/12/31 00:00");
    a.Pas_Word[1] = QStringLiteral("CB1");
    const TDateTime s = TDateTime::fromQDateTime(QDateTime(QDate(2026, 1, 1), QTime()));
    const TDateTime e = TDateTime::fromQDateTime(QDateTime(QDate(2026, 12, 31), QTime()));
    struct Case {
        QString password, shougou, kishu;
        bool p, c, k;
    };
    for (const Case& c : {Case{"CB1", "山田商店", "2025/01/01", false, false, false},
                          Case{"XX", "山田商店", "2025/01/01", true, false, false},
                          Case{"CB1", "鈴木商店", "2026/01/01", false, true, true}}) {
        const TTusinFolderDiff d = fnTusinFolderDiff(a, 1, c.password, c.shougou, c.kishu);
        EXPECT_EQ(d.Password, c.p);
        EXPECT_EQ(d.Company, c.c);
        EXPECT_EQ(d.Period, c.k);
    }
    const TTusinFolderDiff d = fnTusinFolderDiff(a, 1, QStringLiteral("XX"), QStringLiteral("鈴木商店"), QStringLiteral("2026/01/01"));
    EXPECT_EQ(fnTusinDiffLines(d, a, 1, QStringLiteral("鈴木商店"), s, e, false),
              (QStringList{QStringLiteral("パスワードが違います。"), QStringLiteral("商号が違います。"),
                           QStringLiteral("会計期間が違います。"), QStringLiteral("現在利用中の商号　：　鈴木商店"),
                           QStringLiteral("中継サーバーの商号：　山田商店"),
                           QStringLiteral("現在利用中の会計期間　：　2026/01/01 ～ 2026/12/31"),
                           QStringLiteral("中継サーバーの会計期間：　2025/01/01 ～ 2025/12/31")}));
    EXPECT_EQ(fnTusinSyorimei(0), QStringLiteral("データ通信"));
    EXPECT_EQ(fnTusinSyorimei(1), QStringLiteral("データ送受信"));
}

TEST_F(TusinFormTest, EachTypeAsksForItsServerInformationAndTakesItsRoad)
{
    const QString shougou = AccInf.SHOUGOU;
    struct Case {
        int type;
        std::array<Folder, 3> folders;
        std::vector<int> answers;  // to the questions, in order
        int result;
        QString lastMessage;  // empty: none
    };
    const QString noData = QStringLiteral("　\r\n受信データがありません。\r\n ");
    const std::vector<Case> cases = {
        {4, {Folder{}, Folder{shougou}, Folder{}}, {}, 0, noData},
        {6, {Folder{}, Folder{}, Folder{}}, {}, 0, QString()},
        {10, {Folder{shougou}, Folder{}, Folder{}}, {}, 0, noData},
        {3, {Folder{}, Folder{}, Folder{shougou, kishu}}, {mrYes}, -1,
         QStringLiteral("　\r\n中継サーバーに未受信の全データが存在しますので送信できません。\r\n ")},
        {5, {Folder{shougou}, Folder{}, Folder{}}, {mrYes}, -1, QStringLiteral("　\r\n受信処理を行ってから、マスター送信して下さい。\r\n ")},
        {8, {Folder{}, Folder{}, Folder{}}, {}, -1, QString()},
        {10, {Folder{}, Folder{shougou, kishu, "ZZ9"}, Folder{}}, {}, -1, QStringLiteral("　\r\nパスワードが違います。\r\n ")},
    };
    for (const Case& c : cases) {
        relay.Clear();
        const size_t before = relay.Requests().size();
        relay.Push(RelayPeer::Reply(relayInfo(c.folders)));
        MessageRecorder rec;
        for (int a : c.answers)
            rec.answer(a);
        bool shown = false;
        EXPECT_EQ(run(c.type, [&](TfmDataTusinForm* f) { shown = f->isVisible(); }), c.result) << c.type;
        EXPECT_EQ(shown, c.type == 8) << c.type;
        if (c.lastMessage.isEmpty()) {
            EXPECT_EQ(rec.count(), 0) << c.type << (rec.count() ? rec.last().Text.toStdString() : "");
        } else {
            EXPECT_GE(rec.count(), 1) << c.type;
            if (rec.count() >= 1) {
                EXPECT_EQ(rec.last().Text, c.lastMessage) << c.type;
            }
        }
        const std::vector<QByteArray> sent = relay.Requests();
        ASSERT_EQ(sent.size(), before + 1) << c.type;
        EXPECT_EQ(sent.back(), infoRequest(kCashId)) << c.type;
    }
    // The data send and receive need the data set's own pair first.
    MessageRecorder rec;
    AccInf.PASWORD.clear();
    const size_t before = relay.Requests().size();
    EXPECT_EQ(run(2), -1);
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n "));
    EXPECT_EQ(relay.Requests().size(), before);
}

// About 13 s: three full master sends, each with the engine's fixed pauses
// between its steps (0.48 s each), a backup and an FTP upload.
TEST_F(TusinFormTest, MasterSendRunsEndToEndAndReportsOnlyAnAcceptedCompletion)
{
    for (const char* f : {"/01", "/02", "/03"})
        QDir().mkpath(ftp.Root() + QString::fromLatin1(f));
    {
        // Type 3: the cash-book send into folder 2.
        relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{}})));
        relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
        MessageRecorder rec;
        rec.answer(mrYes);
        EXPECT_EQ(run(3), 1);
        ASSERT_EQ(rec.count(), 2) << rec.last().Text.toStdString();
        EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\n送信処理が終了しました。\r\n　"));
        EXPECT_TRUE(ftp.Exists(QStringLiteral("/02/fmacc.wen3")));
        const std::vector<QByteArray> sent = relay.Requests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], infoRequest(kCashId));
        EXPECT_TRUE(sent[1].startsWith("GET /request.php?Scode=1810&sSno=FA17202400123456&sFName=cash00001111&fSname=02&"));
    }
    {
        // The server refuses the completion: no completion message, result 0.
        relay.Clear();
        relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{}})));
        relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    920"}));
        MessageRecorder rec;
        rec.answer(mrYes);
        EXPECT_EQ(run(9), 0);
        for (const MessageRecorder::Entry& m : rec.messages())
            EXPECT_FALSE(m.Text.contains(QStringLiteral("送信処理が終了しました"))) << m.Text.toStdString();
    }
    {
        // Type 5 over cash-book data in folder 2: asked, emptied, then sent to folder 3.
        relay.Clear();
        const size_t before = relay.Requests().size();
        relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{AccInf.SHOUGOU}, Folder{}})));
        relay.Push(RelayPeer::Reply({"RESULT    000"}));
        relay.Push(RelayPeer::Reply({"STAMP= 20261212100205", "RESULT    000"}));
        MessageRecorder rec;
        rec.answer(mrYes);
        rec.answer(mrYes);
        EXPECT_EQ(run(5), 1);
        ASSERT_GE(rec.count(), 3);
        EXPECT_EQ(rec.messages()[1].Text,
                  QStringLiteral("中継サーバーに現金出納帳データが存在します。\r\nこのままマスター送信をすると、削除されます。続行しますか？"));
        EXPECT_TRUE(ftp.Exists(QStringLiteral("/03/fmacc.wen3")));
        const std::vector<QByteArray> sent = relay.Requests();
        ASSERT_EQ(sent.size(), before + 3);
        EXPECT_EQ(sent[before + 1], fnRequestBytes(fnDeleteRequest(false, QString::fromLatin1(kSampleSerial), kCashId, 2),
                                                   relay.Config().Host));
        EXPECT_TRUE(sent[before + 2].startsWith("GET /request.php?Scode=1810&sSno=FA17202400123456&sFName=cash00001111&fSname=03&"));
    }
}

TEST_F(TusinFormTest, DataSendAndReceiveThroughTheFolderList)
{
    // The data send and receive go with the data set's own pair; the FTP
    // server knows one user, so the pair carries that ID here.
    AccInf.WEB_HOLDER = kCashId;
    QDir().mkpath(ftp.Root() + QStringLiteral("/02"));
    const QString b = tmp.filePath(QStringLiteral("b/0001"));
    QDir().mkpath(b);
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(f), QDir(b).filePath(f)));
    // Work done in this office after the copy.
    exec(folder, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                "VALUES ('通信設定', 'テスト', '文字', '送信元で更新') MATCHING (AGROUP, ACODE)"));
    const QString shougou = AccInf.SHOUGOU;

    // Send into folder 2 (F12 on the second row).
    relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{}})));
    relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{}})));
    relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
    {
        MessageRecorder rec;
        rec.answer(mrYes);
        bool filled = false;
        QStringList cells;
        const int r = run(1, [&](TfmDataTusinForm* f) {
            filled = f->AreaList()->Model()->Filled();
            f->AreaList()->SetFocusedRow(1);
            QTest::keyRelease(f->AreaList(), Qt::Key_F12);
            // The folder that took the data set shows it.
            for (int c = 0; c < 8; ++c)
                cells << f->AreaList()->Model()->index(1, c).data().toString();
        });
        EXPECT_TRUE(filled);
        ASSERT_EQ(cells.size(), 8);
        EXPECT_EQ(cells[2], AccInf.ENTTEXT);
        EXPECT_EQ(cells[6], QStringLiteral("-"));
        EXPECT_FALSE(cells[5].isEmpty());
        EXPECT_EQ(r, 0);  // sent; nothing was restored
        ASSERT_GE(rec.count(), 1);
        EXPECT_EQ(rec.messages().front().Text,
                  QStringLiteral("　\r\n中継サーバーの No.2 フォルダに、現在利用中のデータを送信します。実行しますか？\r\n "));
        EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "));
    }
    EXPECT_TRUE(ftp.Exists(QStringLiteral("/02/fmacc.wen3")));
    std::vector<QByteArray> sent = relay.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], infoRequest(kCashId));
    EXPECT_EQ(sent[1], infoRequest(kCashId));
    EXPECT_TRUE(sent[2].startsWith("GET /request.php?Scode=1821&sSno=FA17202400123456&sFName=cash00001111&fSname=02&"));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());  // the window leaves the data set open

    // Receive it over the older copy of the other office.
    dm->fnAccDatDisConnected(folder, false);
    SystemDef.IBPATHDAT = b;
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), b, false));
    ASSERT_TRUE(dm->fnGetAccInfo());
    AccInf.WEB_HOLDER = kCashId;
    ASSERT_NE(snapshot(folder), snapshot(b));
    Folder held{shougou, kishu, "ABC123"};
    relay.Push(RelayPeer::Reply(relayInfo({Folder{}, held, Folder{}})));
    relay.Push(RelayPeer::Reply(relayInfo({Folder{}, held, Folder{}})));
    relay.Push(RelayPeer::Reply({"STAMP= 20261212100205", "RESULT    000"}));
    {
        MessageRecorder rec;
        rec.answer(mrYes);
        const int r = run(2, [&](TfmDataTusinForm* f) {
            f->AreaList()->SetFocusedRow(1);
            QTest::keyRelease(f->AreaList(), Qt::Key_F12);
        });
        EXPECT_EQ(r, 1);  // restored
        ASSERT_GE(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n ")) << rec.last().Text.toStdString();
    }
    sent = relay.Requests();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_TRUE(sent[5].startsWith("GET /request.php?Scode=1831&sSno=FA17202400123456&sFName=cash00001111&fSname=02"));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());  // opened again for the host
    dm->fnAccDatDisConnected(b, false);
    const auto sa = snapshot(folder), sb = snapshot(b);
    for (const auto& [table, rows] : sa)
        EXPECT_EQ(rows, sb.at(table)) << table.toStdString();
}

TEST_F(TusinFormTest, CashBookTypesCloseTheirHistoryRowUnderTheNameTheyOpenedIt)
{
    const QString shougou = AccInf.SHOUGOU;
    const QStringList before = historyRows(folder);
    {
        // A refusal after the row was opened, and a receive that finds nothing.
        relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{shougou, kishu}})));
        MessageRecorder rec;
        rec.answer(mrYes);
        EXPECT_EQ(run(3), -1);
    }
    {
        relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{}})));
        MessageRecorder rec;
        EXPECT_EQ(run(4), 0);
    }
    {
        // A server that gives no information: the steps end early.
        relay.Push(RelayPeer::Reply({"RESULT    901"}));
        MessageRecorder rec;
        rec.answer(mrYes);
        run(5);
    }
    QStringList added = historyRows(folder);
    for (const QString& r : before)
        added.removeOne(r);
    EXPECT_EQ(added, (QStringList{QStringLiteral("現金出納帳送信|正常終了"), QStringLiteral("現金出納帳受信|正常終了"),
                                  QStringLiteral("マスター送信|正常終了")}));
    // The window takes its own caption back.
    auto* form = dynamic_cast<TfmDataTusinForm*>(CreateRegisteredModule(QStringLiteral("NvDataTusin")));
    ASSERT_NE(form, nullptr);
    std::unique_ptr<TfmDataTusinForm> owner(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("データ通信"));
}

TEST_F(TusinFormTest, EscapeClosesTheShownFolderWindow)
{
    // The look at the server shows the folders; Escape closes the window as
    // on any other (the transfer's Escape guard is over by then).
    relay.Push(RelayPeer::Reply(relayInfo({Folder{}, Folder{}, Folder{}})));
    MessageRecorder rec;
    bool closed = false;
    EXPECT_EQ(run(8,
                  [&](TfmDataTusinForm* f) {
                      QTest::keyClick(f->AreaList(), Qt::Key_Escape);
                      QApplication::processEvents();
                      closed = !f->isVisible();
                  }),
              -1);
    EXPECT_TRUE(closed);
}
