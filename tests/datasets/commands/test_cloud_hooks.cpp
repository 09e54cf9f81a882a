// The cloud roads of the data-selection dialog and the shared-data list
// through the hooks the shared-data list installs, as a user meets them on
// loopback (relay peer, FTP server): a receive whose list name differs from
// the area's asks the user's agreement in the real agreement box (and goes
// on or stops by the answer), the authentication list shows meanwhile, and
// an operator without the right to every branch of the data set is refused
// before anything is asked of the server.

#include "CommFixture.h"
#include "CommandsFixture.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccRecord.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinDialogs.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "MessageRecorder.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ui/xCheckBox.h"
#include "ui/xPlButton.h"
#include "ui/z5MessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace commtest;

const QString kOtherName = QStringLiteral("山田商店 令和6年分（事務所B）");

// What the user saw in the agreement box, and the authentication list then.
struct AgreementSeen {
    QString title;
    QString text;
    QStringList authLines;
};

// Answers the first agreement box that shows: ticks it and presses OK when
// `agree`, else presses Cancel. Records what the box and the authentication
// list said.
void answerAgreement(bool agree, AgreementSeen& seen)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, agree, &seen] {
        auto* box = qobject_cast<TMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        seen.title = box->windowTitle();
        seen.text = box->MessageArea()->toPlainText();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* auth = qobject_cast<TfmWaitMess2*>(w); auth && auth->isVisible())
                seen.authLines << auth->Line(1)->text();
        if (agree) {
            box->AgreeBox()->click();
            box->OKButton()->Click();
        } else {
            box->CancelButton()->Click();
        }
    });
    timer->start();
}

class CloudHooks : public CloudPairTest {
protected:
    void SetUp() override
    {
        CloudPairTest::SetUp();
        if (HasFatalFailure())
            return;
        // Office B renamed its copy in its list.
        exec(b, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='%1' WHERE REC=1").arg(kOtherName));
        dm = std::make_unique<TDM>();
        pcInstallServerSentaku();
    }
    void TearDown() override
    {
        cmdtest::resetSelectionHooks();
        dm.reset();
        CloudPairTest::TearDown();
    }

    // Office A's data set put into area 4, as its close of the linkage does.
    void sendOfficeA()
    {
        commtest::pushSendReplies(relay, dataName);
        MessageRecorder quiet;
        TfmDataTusin form;
        ASSERT_EQ(form.Cloud_Sousin(a, QString(), 1), 0) << (quiet.count() ? quiet.last().Text.toStdString() : "");
        ASSERT_TRUE(ftp.Exists("/04/cpacc.wen3"));
        relay.Clear();
    }
    void pushReceiveReplies() { commtest::pushReceiveReplies(relay, dataName); }
    static std::map<QString, QStringList> snapshot(const QString& folder)
    {
        return tableSnapshot(folder, {QStringLiteral("ACCDEF1.CLOUD_TIME")});
    }

    std::unique_ptr<TDM> dm;
};

const QString kAgreementText = QStringLiteral("データリスト名に違いがありました。\n\n【受信先データのデータ名】：%1\n"
                                              "【クラウドシェアデータ名】：山田商店 令和6年分");

} // namespace

// The selection dialog's save or copy of a cloud row first fetches the
// area's copy (Cloud_Jyusin from the data folder, iCopy 2).
TEST_F(CloudHooks, TheSelectionDialogsFetchAsksTheUserAndGoesOnOnlyWhenAgreed)
{
    sendOfficeA();
    const auto before = snapshot(b);
    ASSERT_TRUE(DataCloudHooks().Jyusin);
    for (const bool agree : {false, true}) {
        relay.Clear();
        pushReceiveReplies();
        MessageRecorder messages;
        AgreementSeen seen;
        answerAgreement(agree, seen);
        const int32_t r = DataCloudHooks().Jyusin(b, 0, 2);
        EXPECT_EQ(seen.title, QStringLiteral("受信データチェックの結果")) << agree;
        EXPECT_EQ(seen.text.trimmed(), kAgreementText.arg(kOtherName)) << agree;
        EXPECT_EQ(seen.authLines, QStringList{QStringLiteral("クラウドシェア認証チェック　終了")}) << agree;
        if (agree) {
            EXPECT_EQ(r, 0) << (messages.count() ? messages.last().Text.toStdString() : "");
            EXPECT_EQ(snapshot(b), snapshot(a));
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(snapshot(b), before);
        }
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    }
}

// The shared-data list's copy of a cloud row fetches the area's copy into
// the receive folder (Cloud_Jyusin2).
TEST_F(CloudHooks, TheSharedListsFetchAsksTheUserAndReceivesWhenAgreed)
{
    sendOfficeA();
    ASSERT_TRUE(DataCloudHooks().Jyusin2);
    for (const bool agree : {false, true}) {
        relay.Clear();
        pushReceiveReplies();
        MessageRecorder messages;
        AgreementSeen seen;
        answerAgreement(agree, seen);
        QString received;
        const int32_t r = DataCloudHooks().Jyusin2(b, 0, received);
        EXPECT_EQ(seen.title, QStringLiteral("受信データチェックの結果")) << agree;
        EXPECT_EQ(seen.text.trimmed(), kAgreementText.arg(kOtherName)) << agree;
        EXPECT_EQ(seen.authLines, QStringList{QStringLiteral("クラウドシェア認証チェック　終了")}) << agree;
        ASSERT_FALSE(received.isEmpty());
        const QString file = QDir(received).filePath(DataFileName);
        if (agree) {
            EXPECT_EQ(r, 0) << (messages.count() ? messages.last().Text.toStdString() : "");
            ASSERT_TRUE(QFileInfo::exists(file));
            EXPECT_EQ(snapshot(received), snapshot(a));
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}

// An operator who may not work on every branch of the data set is refused
// on both fetches, in words, before the server is asked anything.
TEST_F(CloudHooks, AnOperatorWithoutEveryBranchRightIsRefusedBeforeTheServer)
{
    exec(b, QStringLiteral("UPDATE ACCDEF1 SET SITEN=1 WHERE REC=1"));
    exec(b, QStringLiteral("UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店') MATCHING (SCODE)"));
    exec(b, QStringLiteral("UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店') MATCHING (SCODE)"));
    exec(b, QStringLiteral("DELETE FROM OPLICENSE WHERE OPCODE=10"));
    exec(b, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10, '01')"));
    const auto before = snapshot(b);
    const QString refusal = QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）");
    const QString notReceived = QStringLiteral("受信先データの接続に失敗したので、クラウドシェアの受信ができません。");
    const struct {
        const char* road;
        std::function<int32_t()> fetch;
    } roads[] = {
        {"selection dialog", [this] { return DataCloudHooks().Jyusin(b, 0, 2); }},
        {"shared-data list", [this] {
             QString received;
             return DataCloudHooks().Jyusin2(b, 0, received);
         }},
    };
    for (const auto& road : roads) {
        MessageRecorder messages;
        EXPECT_EQ(road.fetch(), 1) << road.road;
        QStringList texts;
        for (const MessageRecorder::Entry& m : messages.messages())
            texts << m.Text;
        EXPECT_EQ(texts, (QStringList{refusal, notReceived})) << road.road;
        EXPECT_TRUE(relay.Requests().empty()) << road.road;
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected()) << road.road;
    }
    // With the right to every branch the fetch goes as far as the server.
    exec(b, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10, '02')"));
    relay.Push(RelayPeer::Reply(areaInfo(QString(), "0000/00/00 00:00:00", "1")));
    MessageRecorder messages;
    EXPECT_EQ(DataCloudHooks().Jyusin(b, 0, 2), 1);
    EXPECT_EQ(relay.Requests().size(), 1u);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("設定された領域にはデータがありません。 "));
    EXPECT_EQ(snapshot(b).at(QStringLiteral("ACCDEF1")), before.at(QStringLiteral("ACCDEF1")));
}
