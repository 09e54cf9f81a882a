// "ｸﾗｳﾄﾞ" of the data-selection dialog on a stand-alone office: the rows it
// refuses (old data version, consolidated data, a shared row still on the
// share, a damaged data set, an operator without the settings menu), then the
// whole road on loopback: the settings form takes an empty area chosen from
// the relay's area list, the data set is sent to the FTP server at once, and
// the catalogue row and the information file say it is on the cloud share; a
// cancelled settings form changes nothing; a shared data set taken to this
// machine goes back to the share with its area and stays taken.

#include "datasets/commands/z5DataSentakuCommands.h"

#include "CommandsFixture.h"
#include "CommFixture.h"
#include "communication/z5CloudSentaku.h"
#include "communication/z5TusinAreaList.h"
#include "communication/z5TusinSettei.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "FtpPeer.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "RelayPeer.h"
#include "SampleOffice.h"
#include "TempDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using nvtest::TempDatabase;

namespace {

const QString kId = QStringLiteral("abcd12345678");

// Runs `act` on the first modal window of type T once it shows; a window
// still open afterwards is cancelled, so a test never hangs.
template <class T>
void whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
        if (w->isVisible())
            w->done(QDialog::Rejected);
    });
    timer->start();
}

class CloudCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->filePath(QStringLiteral("office")), nvtest::SqlRoot());
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override
    {
        savedAcc = AccInf;
        AppKind = 0;
        cmdtest::standAloneAdministrator(sys, root);
        SystemDef.OPNAME = QStringLiteral("佐藤");
        SystemDef.LOG = root.path();
        SystemDef.TEMP = root.filePath(QStringLiteral("temp"));
        QDir().mkpath(SystemDef.TEMP);
        QDir().mkpath(SystemDef.APPTEMP);
        ASSERT_TRUE(commtest::connectRelayToFtp(relay, ftp, {"/04"}));
        TDataPathMap map;
        map.NetDrive[QStringLiteral("S")] = root.filePath(QStringLiteral("nas"));
        mapScope = std::make_unique<TDataPathMapScope>(map);

        // Row 1, the sample office's data set with its communication ID; rows
        // 2 to 5 and 7 with its member are refused before the settings open.
        ASSERT_TRUE(commtest::copySampleData(s_office.DataFolder, slot(1)));
        cmdtest::exec(QDir(slot(1)).filePath(DataFileName),
                      QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='abcd12345678', PASWORD='ABC123', CLOUD_LINE=0, "
                                     "ENTTEXT='山田商店 令和6年分' WHERE REC=1"));
        QDir().mkpath(slot(5));
        {
            QFile broken(QDir(slot(5)).filePath(DataFileName));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(8192, 'x'));
        }
        const QString share = root.filePath(QStringLiteral("nas/") + ShareDirName + QStringLiteral("/sv0001"));
        QDir().mkpath(share);
        struct CatalogueRow {
            int rec;
            QString path;
            const char* name;
            int major, minor, gassan, netDrive;
        };
        const CatalogueRow rows[] = {
            {1, slot(1), "山田商店", 17, 0, 0, 0},
            {2, slot(2), "古い商店", 11, 0, 0, 0},
            {3, slot(3), "合算商店", 17, 0, 1, 0},
            {4, QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0001"), "共有商店", 17, 0, 0, 1},
            {5, slot(5), "壊れた商店", 17, 0, 0, 0},
            {7, slot(7), "分散商店", 17, 0, 2, 0},
        };
        for (const CatalogueRow& r : rows)
            sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), r.rec},
                                                    {QStringLiteral("GROUPID"), 1},
                                                    {QStringLiteral("PASNAME"), r.path},
                                                    {QStringLiteral("ENTTEXT"), QString::fromUtf8(r.name)},
                                                    {QStringLiteral("SHOUGOU"), QString::fromUtf8(r.name)},
                                                    {QStringLiteral("DATATYPE"), 2},
                                                    {QStringLiteral("CODETYPE"), 1},
                                                    {QStringLiteral("NENDO"), 1},
                                                    {QStringLiteral("VER_MAJOR"), r.major},
                                                    {QStringLiteral("VER_MINOR1"), r.minor},
                                                    {QStringLiteral("VER_TEXT"), QStringLiteral("%1.%2").arg(r.major).arg(r.minor)},
                                                    {QStringLiteral("GASSAN"), r.gassan},
                                                    {QStringLiteral("NETDRIVE"), r.netDrive}});
        // The distributed data set of row 7 has one member.
        sys.Insert(QStringLiteral("CHILD_DATALIST"), {{QStringLiteral("REC"), 7},
                                                      {QStringLiteral("ROWNO"), 1},
                                                      {QStringLiteral("GROUPID"), 1},
                                                      {QStringLiteral("PASNAME"), QDir(slot(7)).filePath(QStringLiteral("001"))},
                                                      {QStringLiteral("ENTTEXT"), QStringLiteral("分散の支店")},
                                                      {QStringLiteral("SHOUGOU"), QStringLiteral("分散の支店")},
                                                      {QStringLiteral("DATATYPE"), 2},
                                                      {QStringLiteral("CODETYPE"), 1},
                                                      {QStringLiteral("NENDO"), 1},
                                                      {QStringLiteral("VER_MAJOR"), 17},
                                                      {QStringLiteral("VER_TEXT"), QStringLiteral("17.0")},
                                                      {QStringLiteral("GASSAN"), 10}});
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected()) << (messages.count() ? messages.last().Text.toStdString() : "");
        pcInstallDataSentakuCommands();
        pcInstallServerSentaku();
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ASSERT_FALSE(box->btnCloudShare->isHidden());
    }
    void TearDown() override
    {
        box.reset();
        DataBaseValidateProc = nullptr;
        DataSentakuCommands() = TDataSentakuCommands{};
        KyoyuAreaChooser() = nullptr;
        DataCloudHooks() = TDataCloudHooks{};
        dm.reset();
        mapScope.reset();
        pcResetRelayConfig();
        SystemDef = TSystemDef{};
        AccInf = savedAcc;
        AppKind = 0;
    }
    QString slot(int n) const { return QDir(sys.Folder()).filePath(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))); }
    int rowOf(int rec) const
    {
        for (int r = 0; r < box->cxGridView1->rowCount(); ++r)
            if (box->cxGridView1->intValue(r, dscol::Rec) == rec)
                return r;
        return -1;
    }
    void focus(int rec)
    {
        box->FocusRow(rowOf(rec));
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
    }
    QString system(const QString& sql)
    {
        platform::OwnTransaction own(dm->IBTransactionDEF);
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        q.SQL.Add(sql);
        q.ExecQuery();
        const QString out = sql.startsWith(QLatin1String("SELECT")) && !q.Eof() ? q.Fields(0).AsString() : QString();
        q.Close();
        own.Commit();
        return out;
    }
    // What says that row 1 is on the cloud share: the catalogue, the grid,
    // the information file and the data set's area.
    QString cloudState()
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(slot(1), rec);
        return QStringLiteral("catalogue %1, grid %2, info %3, area %4")
            .arg(system(QStringLiteral("SELECT CLOUD FROM DATALIST WHERE GROUPID=1 AND REC=1")))
            .arg(box->cxGridView1->intValue(rowOf(1), dscol::Cloud))
            .arg(rec.CloudShare == nvcsUse ? 1 : 0)
            .arg(cmdtest::firstText(QDir(slot(1)).filePath(DataFileName), QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")));
    }
    // The relay's replies for choosing area 4 and sending into it, and the
    // settings form driven to choose it; true when the area list showed and
    // closed on the choice.
    void scriptAreaFourAndSend(bool& chosen)
    {
        pushAreaFourReplies(true);
        whenModal<TfrmTusinSettei>([&chosen](TfrmTusinSettei* form) { chooseAreaFour(form, chosen); });
    }
    // The relay's replies for choosing area 4 and for the send's first
    // request, which the relay refuses unless the send is to go through.
    void pushAreaFourReplies(bool sendGoesThrough)
    {
        relay.Push(RelayPeer::Reply(commtest::areaInfo(QString(), "0000/00/00 00:00:00", "0")));
        const QString dataName = QStringLiteral("山田商店 令和6年分");
        relay.Push(RelayPeer::Reply(commtest::areaInfo(dataName, "2026/01/05 08:00:00", "2")));
        relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:00:00", sendGoesThrough ? "RESULT    000" : "RESULT    999"}));
        if (!sendGoesThrough)
            return;
        relay.Push(RelayPeer::Reply(commtest::areaInfo(dataName, "2026/12/12 10:00:00", "2")));
        relay.Push(RelayPeer::Reply({"STAMP= 20261212100105", "RESULT    000"}));
    }
    // Drives the settings form to choose area 4 from the relay's area list;
    // `chosen` tells whether the list showed and closed on the choice.
    static void chooseAreaFour(TfrmTusinSettei* form, bool& chosen)
    {
        whenModal<TCloudSentakuDlg>([&chosen](TCloudSentakuDlg* dlg) {
            dlg->List->SetFocusedRow(3);
            QTest::keyClick(dlg, Qt::Key_F12);
            chosen = !dlg->isVisible();
        });
        form->rbCloudUse->setChecked(true);
        form->btnKyouyu->click();
    }
    bool settingsMade() const { return box->findChild<QWidget*>(QStringLiteral("FCloudShareSettei")) != nullptr; }

    static std::unique_ptr<QTemporaryDir> s_root;
    static TSampleOffice s_office;
    // The FTP server's process starts before any database of the test is
    // open, so that it holds none of their files.
    RelayPeer relay;
    FtpPeer ftp{kId};
    QTemporaryDir root;
    TempDatabase sys{platform::DbKind::System};
    std::unique_ptr<TDataPathMapScope> mapScope;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
    MessageRecorder messages;
    TACCINF savedAcc;
};

std::unique_ptr<QTemporaryDir> CloudCommand::s_root;
TSampleOffice CloudCommand::s_office;

} // namespace

TEST_F(CloudCommand, RowsThatCannotBeSharedAreRefusedBeforeTheSettings)
{
    const struct {
        int rec;
        QString message;
    } cases[] = {
        {2, QStringLiteral("データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。\r"
                           "クラウドシェアを利用するには、データを選択しデータ更新をおこなってください。")},
        {3, QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。")},
        {7, QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。")},
        {4, QStringLiteral("共有保管データはクラウドシェアの設定はおこなえません。\r"
                           "[共有取得]ボタンを押してデータを取得してください。\r"
                           "※[共有データの取得と保管を自動化する]にチェックがある場合は、チェックを外すと[共有取得]ボタンが有効になります。")},
    };
    for (const auto& c : cases) {
        messages.clear();
        focus(c.rec);
        box->btnCloudShareClick();
        QStringList texts;
        for (const MessageRecorder::Entry& m : messages.messages())
            texts << m.Text;
        ASSERT_EQ(messages.count(), 1) << c.rec << "\n" << texts.join(u'\n').toStdString();
        EXPECT_EQ(messages.last().Text, c.message) << c.rec;
    }
    // The member of the distributed data set.
    int member = -1;
    for (int r = 0; r < box->cxGridView1->rowCount(); ++r) {
        if (box->cxGridView1->intValue(r, dscol::Gassan) == 10)
            member = r;
    }
    ASSERT_GE(member, 0);
    messages.clear();
    box->FocusRow(member);
    box->SetFuncKeys();
    box->btnCloudShareClick();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。"));
    // A data set the engine's validation finds damaged is marked so.
    SystemDef.DataHasonCheck = 1;
    DataBaseValidateProc = [](const QString&, const QString& folder, int32_t, QVariant& result) {
        result = DM->ValidateFDB(3, QString(), QDir(folder).filePath(DataFileName));
    };
    messages.clear();
    focus(5);
    box->btnCloudShareClick();
    EXPECT_EQ(box->cxGridView1->intValue(rowOf(5), dscol::Status), 1);
    EXPECT_EQ(box->GetRowDataRec(rowOf(5))->Data_Status, nvdbHason);
    EXPECT_FALSE(settingsMade());

    // An operator whose level does not allow the communication settings.
    system(QStringLiteral("INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID, PROC_OPTION) VALUES (9, 'NvDataSenkaku', '')"));
    messages.clear();
    focus(1);
    box->btnCloudShareClick();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("ログインしたオペレータの処理レベルでは起動が認められていません。\r"
                                                   "一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、\r"
                                                   "当該レベルの「通信設定」メニューの起動を許可してください。"));
    EXPECT_FALSE(settingsMade());
    EXPECT_TRUE(relay.Requests().empty());
    EXPECT_EQ(cloudState(), QStringLiteral("catalogue 0, grid 0, info 0, area 0"));
}

TEST_F(CloudCommand, AnEmptyAreaChosenInTheSettingsIsFilledAtOnceAndMarked)
{
    focus(1);
    ASSERT_TRUE(box->btnCloudShare->isEnabled());
    bool chosen = false;
    scriptAreaFourAndSend(chosen);
    box->btnCloudShare->click();
    EXPECT_TRUE(chosen);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("お手元のデータをアップロードしてクラウドシェアを開始します。"));
    EXPECT_TRUE(ftp.Exists("/04/cpacc.wen3"));
    EXPECT_EQ(relay.Requests().size(), 5u);
    EXPECT_EQ(cloudState(), QStringLiteral("catalogue 1, grid 1, info 1, area 4"));
    EXPECT_TRUE(settingsMade());
    EXPECT_TRUE(box->cxGrid1->isEnabled());
    EXPECT_TRUE(box->pnlBottom->isEnabled());
    EXPECT_EQ(box->FocusedRow(), rowOf(1));

    // Cancelled settings change nothing and send nothing.
    messages.clear();
    whenModal<TfrmTusinSettei>([](TfrmTusinSettei* form) { QTest::keyRelease(form->txtConID, Qt::Key_Escape); });
    box->btnCloudShare->click();
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
    EXPECT_EQ(relay.Requests().size(), 5u);
    EXPECT_EQ(cloudState(), QStringLiteral("catalogue 1, grid 1, info 1, area 4"));
}

// A shared data set taken to this machine is stored back on the share with
// its new area, and stays taken here.
TEST_F(CloudCommand, ATakenSharedDataSetGoesBackToTheShareWithItsArea)
{
    const QString share = root.filePath(QStringLiteral("nas/") + ShareDirName + QStringLiteral("/sv0002"));
    const QString local = slot(6);
    ASSERT_TRUE(commtest::copyFolder(slot(1), share));
    ASSERT_TRUE(commtest::copyFolder(slot(1), local));
    TDataInfomation info;
    info.SetAppType(nvatSA);
    ASSERT_EQ(info.SetKyouyuState(share, nvksExec), 1);
    info.WriteIniFileKyoyuDataStatus(local, nvksExec);
    system(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, NENDO, "
                          "VER_MAJOR, VER_TEXT, NETDRIVE, KYOYULOCK) VALUES (6, 1, 'S:\\%1\\sv0002', '共有山田', "
                          "'共有山田', 2, 1, 1, 17, '17.0', 1, 1)").arg(ShareDirName));
    box->DataListRelocate(0, TDataListRec{});
    ASSERT_GE(rowOf(6), 0);
    ASSERT_EQ(box->GetRowDataPath(rowOf(6)), local);
    focus(6);
    bool chosen = false;
    scriptAreaFourAndSend(chosen);
    box->btnCloudShare->click();
    EXPECT_TRUE(chosen);
    ASSERT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
    EXPECT_TRUE(ftp.Exists("/04/cpacc.wen3"));
    const QString shareData = QDir(share).filePath(DataFileName);
    EXPECT_EQ(cmdtest::firstText(shareData, QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")), QStringLiteral("4"));
    EXPECT_EQ(info.GetKyouyuState(share), nvksExec);
    EXPECT_EQ(system(QStringLiteral("SELECT KYOYULOCK || '/' || CLOUD FROM DATALIST WHERE GROUPID=1 AND REC=6")), QStringLiteral("1/1"));
    // The data set of row 1 is not touched.
    EXPECT_EQ(cloudState(), QStringLiteral("catalogue 0, grid 0, info 0, area 0"));
}

// A send that fails says so and opens the settings again; cancelled there,
// nothing more is sent (the area the first settings saved stays).
TEST_F(CloudCommand, AFailedSendOpensTheSettingsAgain)
{
    focus(1);
    pushAreaFourReplies(false);
    // The settings form each time it shows: the first time area 4 is chosen,
    // the second time the form is cancelled.
    int shown = 0;
    bool chosen = false;
    QTimer watch;
    watch.setInterval(20);
    TfrmTusinSettei* last = nullptr;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TfrmTusinSettei*>(QApplication::activeModalWidget());
        if (!form || form == last)
            return;
        // The same form shows again after a failed send.
        last = form;
        QObject::connect(form, &QDialog::finished, form, [&last] { last = nullptr; });
        if (++shown == 1)
            chooseAreaFour(form, chosen);
        else
            form->done(QDialog::Rejected);
    });
    watch.start();
    box->btnCloudShare->click();
    watch.stop();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(shown, 2);
    QStringList texts;
    for (const MessageRecorder::Entry& m : messages.messages())
        texts << m.Text;
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。"))
        << texts.join(u'\n').toStdString();
    EXPECT_EQ(relay.Requests().size(), 3u);
    EXPECT_FALSE(ftp.Exists("/04/cpacc.wen3"));
    EXPECT_TRUE(cloudState().endsWith(QStringLiteral("area 4"))) << cloudState().toStdString();
    EXPECT_TRUE(box->cxGrid1->isEnabled());
    EXPECT_TRUE(box->pnlBottom->isEnabled());
}
