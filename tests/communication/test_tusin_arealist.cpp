// The folder and area list and the cloud-area choice: the cells of a row by
// state, the keys that act on a row, and the choice window driven offscreen
// against the relay peer (choose, release an in-use mark, delete an area).

#include "CommFixture.h"
#include "communication/TusinTransport.h"
#include "communication/z5CloudSentaku.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinAreaList.h"
#include "RelayPeer.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "LayoutCheck.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a table whose first three rows differ only in name and share code (1, 2 and 9). The other
// rows keep their default values, so row 5 can stand for a blank area in the cases below.
TAreaTable sampleTable()
{
    TAreaTable t;
    // Takes the table by reference, so each call fills one row in place. The dates are the same in
    // each filled row, which means any difference between the expected cells comes from the share
    // code or the cloud flag.
    auto set = [&t](int row, const QString& name, const QString& share) {
        const size_t i = static_cast<size_t>(row);
        t.Data_Name[i] = name;
        t.Kaikei_Nend[i] = QStringLiteral("8");
        t.Sta_Kikan2[i] = QStringLiteral("2025/01/01 00:00");
        t.End_Kikan2[i] = QStringLiteral("2025/12/31 00:00");
        t.Up_Day2[i] = QStringLiteral("2026/12/01 09:30");
        t.Dn_Day2[i] = QStringLiteral("2026/12/02 08:00");
        t.Data_Ver[i] = QStringLiteral("1700");
        t.Data_Share[i] = share;
    };
    set(0, QStringLiteral("未使用の領域"), QStringLiteral("1"));
    set(1, QStringLiteral("使用中の領域"), QStringLiteral("2"));
    set(2, QStringLiteral("状態不明"), QStringLiteral("9"));
    return t;
}

} // namespace

TEST(TusinAreaList, RowCellsByState)
{
    const TAreaTable t = sampleTable();
    using Row = std::array<QString, 8>;
    // The table holds times with these dates ("2025/01/01 00:00"), while the period cell is
    // expected to show the dates alone.
    const QString period = QStringLiteral("2025/01/01 ～ 2025/12/31");
    struct Case {
        int row;
        bool cloud;
        Row cells;
    };
    // The cloud flag changes how the two timestamps are used. Row 0 without it shows upload 09:30
    // and download 08:00 and leaves the state empty. With it, an unused row shows "-" and then the
    // upload time, and an in-use row shows the download time and then "-". An unknown code such as
    // 9 leaves just the number and the name, and a blank row just the number, which is the row
    // index plus one.
    const Case cases[] = {
        {0, false, {"1", "", "未使用の領域", "8期", period, "2026/12/01 09:30", "2026/12/02 08:00", "25版"}},
        {0, true, {"1", "未使用", "未使用の領域", "8期", period, "-", "2026/12/01 09:30", "25版"}},
        {1, true, {"2", "使用中", "使用中の領域", "8期", period, "2026/12/02 08:00", "-", "25版"}},
        {2, true, {"3", "", "状態不明", "", "", "", "", ""}},
        {5, true, {"6", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnTusinAreaRow(t, c.row, c.cloud), c.cells) << c.row << c.cloud;

    struct KeyCase {
        int row;
        bool cloud, f4, f5;
    };
    // In cloud mode the two keys exclude each other: F4 needs share code 2 and F5 needs share code
    // 1, so an unknown or blank row enables neither. Without the cloud flag even blank row 5 keeps
    // both keys.
    const KeyCase keys[] = {
        {0, true, false, true}, {1, true, true, false}, {2, true, false, false}, {5, true, false, false},
        {5, false, true, true},
    };
    for (const KeyCase& k : keys) {
        const TTusinAreaKeys got = fnTusinAreaKeys(t, k.row, k.cloud);
        EXPECT_EQ(got.F4, k.f4) << k.row << k.cloud;
        EXPECT_EQ(got.F5, k.f5) << k.row << k.cloud;
    }

    EXPECT_EQ(fnTusinFuncCaptions(1).F5, QStringLiteral("F5:ﾃﾞｰﾀ削除"));
    EXPECT_TRUE(fnTusinKeyIdle(fnTusinFuncCaptions(1).F4));
    EXPECT_EQ(fnTusinFuncCaptions(25).F4, QStringLiteral("F4: 解除"));
    EXPECT_EQ(fnTusinFuncCaptions(26).F12, QStringLiteral("F12: 選択"));
    EXPECT_FALSE(fnTusinAreaTitle(8).F12Visible);
    EXPECT_EQ(fnTusinAreaColumns(true)[5].Caption, QStringLiteral("使用開始日時"));
    EXPECT_FALSE(fnTusinAreaColumns(false)[1].Visible);
}

namespace {

// A cloud server-information reply: area 3 holds the data set (in use by
// operator 10 on PC-SATO), area 5 another data set with another password.
PeerReply cloudInfo()
{
    // Four header lines come first, then twelve lines for each of the ten areas, 124 in all. Blank
    // areas are sent too, so an area is identified by its position in the reply.
    QList<QByteArray> l = {"RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=ftp-secret", "x"};
    for (int i = 0; i < 10; ++i) {
        // These defaults describe a blank area: no name, password or operator, but still share
        // code 1.
        QByteArray name, share = "1", pw, op, pc;
        // Index 2 is area 3, matching the CLOUD_LINE of 3 and the password ABC123 that the fixture
        // sets.
        if (i == 2) {
            name = QStringLiteral("山田商店 令和7年分").toUtf8().toBase64();
            share = "2";
            pw = "ABC123";
            // The operator number is padded to four characters and the name follows directly, all
            // inside one Base64 value.
            op = QStringLiteral("  10佐藤").toUtf8().toBase64();
            pc = QByteArray("PC-SATO").toBase64();
        } else if (i == 4) {
            name = QStringLiteral("鈴木商店").toUtf8().toBase64();
            pw = "ZZZ999";
        }
        l << "FOLDERNAME = area" << "DATANAME= " + name << "KNENDO  = 8" << "KSTART   = 2025/01/01 00:00"
          << "KEND     = 2025/12/31 00:00" << "UPDAY   = 2026/12/01 09:30:00" << "PASSWD  = " + pw
          << "DATAVER   = 1700" << "DNDAY   = 2026/12/02 08:00:00" << "DATASHARE  = " + share << "OPNAME      = " + op
          << "PCNAME      = " + pc;
    }
    return RelayPeer::Reply(l);
}

// Runs `act` on the choice window once it is shown; a window still open
// afterwards is cancelled, so a test never hangs.
void driveChoice(const std::function<void(TCloudSentakuDlg*)>& act)
{
    // Call this before the function that opens the window: that call blocks in the modal loop, and
    // the timer fires from inside it. The timer lives on the heap and holds its own copy of `act`,
    // because this function returns before the window exists. Whatever `act` captures by reference
    // must outlive the window.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dlg = qobject_cast<TCloudSentakuDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // Stopped before `act` runs, since simulated keys may process events and another tick
        // would run `act` a second time.
        timer->stop();
        act(dlg);
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);
        timer->deleteLater();
    });
    timer->start();
}

// Links a catalogue with one DATALIST row, group 1 and path /data/0001, the path the tests pass to
// the choice functions. AccInf is global, so it is saved first and put back last.
class CloudChoiceTest : public commtest::SystemCatalogueTest {
protected:
    void SetUp() override
    {
        savedAcc = AccInf;
        linkCatalogue(1);
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 1}, {QStringLiteral("GROUPID"), 1},
                                               {QStringLiteral("PASNAME"), QStringLiteral("/data/0001")}});
        AccInf.WEB_HOLDER = QStringLiteral("abcd12345678");
        AccInf.PASWORD = QStringLiteral("ABC123");
        AccInf.CLOUD_LINE = 3;
        pcSetRelayConfig(relay.Config());
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after TearDown, so the configuration stops pointing
        // at the peer while the peer still exists.
        pcResetRelayConfig();
        SystemCatalogueTest::TearDown();
        AccInf = savedAcc;
    }
    // Reads the text through the list's model. Column 0 is the row number, 1 the state and 2 the
    // data name.
    static QString cell(TCloudSentakuDlg* dlg, int row, int column)
    {
        return dlg->List->Model()->index(row, column).data().toString();
    }

    RelayPeer relay;
    TACCINF savedAcc;
};

} // namespace

TEST_F(CloudChoiceTest, ReleasesDeletesAndChoosesAnArea)
{
    // Replies are queued up front in the order the window will ask for them, because Cloud_Sentaku
    // does not return until the window closes.
    relay.Push(cloudInfo());
    relay.Push(RelayPeer::Reply({"RESULT    000"}));  // the release
    relay.Push(RelayPeer::Reply({"RESULT    000"}));  // the delete
    MessageRecorder rec;
    TfmDataTusin form;
    int boxes = 0;
    // Stands in for the password prompt and accepts it. The count shows which keys really got as
    // far as asking.
    form.OnPasswordBox = [&](const QString&, const QString&, const QString&, const QString& pw) {
        ++boxes;
        EXPECT_EQ(pw, QStringLiteral("ABC123"));
        return true;
    };
    // Without this flag, a window that never opened would skip all the expectations in the lambda
    // and the test could still pass.
    bool ran = false;
    driveChoice([&](TCloudSentakuDlg* dlg) {
        ran = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("クラウドシェア領域を選択"));
        nvtest::saveShot(dlg, QStringLiteral("tusin-cloud-choice-filled"));
        EXPECT_EQ(nvtest::layoutProblems(dlg), QStringList());
        // The data set's own area has the focus.
        EXPECT_EQ(dlg->List->FocusedRow(), 2);
        EXPECT_EQ(cell(dlg, 2, 1), QStringLiteral("使用中"));
        EXPECT_EQ(cell(dlg, 2, 2), QStringLiteral("山田商店 令和7年分"));
        EXPECT_EQ(cell(dlg, 4, 1), QStringLiteral("未使用"));
        EXPECT_EQ(form.FShogou, QStringLiteral("山田商店 令和7年分"));
        EXPECT_TRUE(dlg->btnF4->isEnabled());
        EXPECT_FALSE(dlg->btnF5->isEnabled());

        // F5 on an area in use does nothing; F4 releases it.
        QTest::keyClick(dlg, Qt::Key_F5);
        EXPECT_EQ(boxes, 0);
        QTest::keyClick(dlg, Qt::Key_F4);
        // The row changes without fetching the list again: only three requests are sent in the
        // whole test.
        EXPECT_EQ(cell(dlg, 2, 1), QStringLiteral("未使用"));
        EXPECT_FALSE(dlg->btnF4->isEnabled());
        EXPECT_TRUE(dlg->btnF5->isEnabled());

        // Now it can be deleted.
        QTest::keyClick(dlg, Qt::Key_F5);
        EXPECT_EQ(cell(dlg, 2, 2), QString());
        EXPECT_FALSE(dlg->btnF5->isEnabled());

        // An area of another password cannot be chosen; a blank one can.
        dlg->List->SetFocusedRow(4);
        QTest::keyClick(dlg, Qt::Key_F12);
        EXPECT_TRUE(dlg->isVisible());
        dlg->List->SetFocusedRow(9);
        QTest::keyClick(dlg, Qt::Key_F12);
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(form.Cloud_Sentaku(QStringLiteral("/data/0001")), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(form.FSentaku);
    // Areas count from one, so focused row 9 gives 10. The request parameter fSname=03 below
    // follows the same rule for row 2.
    EXPECT_EQ(form.FiLine, 10);
    EXPECT_EQ(form.FShogou, QString());
    EXPECT_EQ(form.FProcType, 25);

    const std::vector<QByteArray> sent = relay.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].startsWith("GET /request.php?Scode=1726&sSno=&sFName=abcd12345678&sRendou=0 HTTP/1.0\r\n"));
    EXPECT_TRUE(sent[1].startsWith("GET /request.php?Scode=1731&sSno=&sFName=abcd12345678&fSname=03&fShare=1&"));
    EXPECT_TRUE(sent[2].startsWith("GET /request.php?Scode=1754&sSno=&sFName=abcd12345678&fSname=03 HTTP/1.0\r\n"));
    QStringList texts;
    for (const auto& m : rec.messages())
        texts << m.Text;
    // The order follows the keys pressed: release, delete, refused choice, then the blank area,
    // which announces an upload.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("使用中を解除しました。"),
                                  QStringLiteral("　\r\nクラウドシェアのデータを削除しました。\r\n "),
                                  QStringLiteral("クラウド領域のデータと現在選択中のデータのパスワードが一致しません。"),
                                  QStringLiteral("お手元のデータをアップロードしてクラウドシェアを開始します。")}));
}

TEST_F(CloudChoiceTest, NextYearChoiceTakesOnlyABlankArea)
{
    // No server information: nothing to choose from.
    relay.Push(RelayPeer::Reply({"RESULT    920"}));
    {
        MessageRecorder rec;
        TfmDataTusin form;
        EXPECT_EQ(form.Cloud_Sentaku2(QStringLiteral("/data/0001")), 1);
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n "));
    }

    relay.Push(cloudInfo());
    relay.Push(cloudInfo());
    MessageRecorder rec;
    TfmDataTusin form;
    driveChoice([&](TCloudSentakuDlg* dlg) {
        // The password matches here, yet F12 is still refused: this choice demands a blank row.
        QTest::keyClick(dlg, Qt::Key_F12);  // the data set's own area holds data
        EXPECT_TRUE(dlg->isVisible());
        dlg->List->SetFocusedRow(0);
        QTest::keyClick(dlg, Qt::Key_F12);
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(form.Cloud_Sentaku2(QStringLiteral("/data/0001")), 0);
    EXPECT_TRUE(form.FSentaku);
    EXPECT_EQ(form.FiLine, 1);
    // The refusal is the only message. Taking the blank row adds none, unlike in Cloud_Sentaku.
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("翌年度更新処理中の場合は、空白行を選択してください。"));
}

TEST_F(CloudChoiceTest, WithoutCatalogueRowsTheListShowsNumbersOnlyAndEscapeChoosesNothing)
{
    // The fixture's catalogue row belongs to group 1, so no row matches group 9 and the names in
    // the reply stay hidden.
    SystemDef.GROUPID = 9;
    relay.Push(cloudInfo());
    MessageRecorder rec;
    TfmDataTusin form;
    driveChoice([&](TCloudSentakuDlg* dlg) {
        EXPECT_EQ(cell(dlg, 2, 0), QStringLiteral("3"));
        EXPECT_EQ(cell(dlg, 2, 2), QString());
        QTest::keyClick(dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
    });
    // Cancelling returns 0 just as a choice does, so a caller has to look at FSentaku to tell them
    // apart.
    EXPECT_EQ(form.Cloud_Sentaku(QStringLiteral("/data/0001")), 0);
    EXPECT_FALSE(form.FSentaku);
    EXPECT_EQ(rec.count(), 0);
}
