// The delete request: the exact request for a relay folder (1752) and a
// cloud area (1754), the confirmation or password box before it, the row
// cleared only when the server deleted it, and every failure reported.

#include "communication/TusinTransport.h"
#include "communication/z5DataTusin.h"
#include "RelayPeer.h"

#include "common/uAccRecord.h"
#include "MessageRecorder.h"

#include <gtest/gtest.h>

namespace {

// Drives the form's DataSakujo through a table of relay and cloud cases, with a RelayPeer playing
// the server and a MessageRecorder answering and collecting the message boxes. For each case the
// peer is loaded with replies, row 2 of the area table is filled or left empty, and the form's two
// callbacks are hooked up before the call. Afterwards the return value, the request sent, the
// table rows, the row notification and the messages are compared with the case. The account record
// and the relay configuration are shared global state, set up before the loop and put back after
// it.
void fillRow(TAreaTable& t, int row)
{
    const size_t i = static_cast<size_t>(row);
    t.Data_Name[i] = QStringLiteral("山田商店");
    t.Kaikei_Nend[i] = QStringLiteral("8");
    t.Pas_Word[i] = QStringLiteral("ABC123");
    t.Up_Day[i] = QStringLiteral("2026/12/12 10:00");
    t.Data_Share[i] = QStringLiteral("1");
}

} // namespace

TEST(TusinSakujo, DeletesOnlyAfterConfirmationAndReportsEveryOutcome)
{
    const TACCINF savedAcc = AccInf;
    AccInf.WEB_HOLDER = QStringLiteral("abcd12345678");
    AccInf.WEB_HOLDER2[1] = QStringLiteral("cash00000001");
    RelayPeer relay;
    pcSetRelayConfig(relay.Config());
    PeerReply silent;
    silent.How = PeerReply::Silent;

    const QString relayDone = QStringLiteral("　\r\n中継サーバーのデータを削除しました。\r\n ");
    const QString cloudDone = QStringLiteral("　\r\nクラウドシェアのデータを削除しました。\r\n ");
    const QString ask = QStringLiteral("　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n ");
    struct Case {
        const char* what;
        // The type picks both the server and the ID: 1, 2 and 8 send code 1752 and ask by message,
        // 25 and 26 send 1754 and ask through the password box. Type 8 sends WEB_HOLDER2[1]
        // instead of WEB_HOLDER.
        int type;
        bool hasData;
        int answer;     // the relay confirmation (0: none asked)
        bool password;  // the cloud password box confirms
        std::vector<PeerReply> replies;
        QByteArray request;  // the request line sent, empty for none
        // Also decides whether row 2 must end up cleared and whether its change must be notified.
        bool deleted;
        QStringList messages;
    };
    // Row 2 counts from zero, so it goes out as fSname=03. Failure cases give only the start of
    // the request, up to the code.
    const std::vector<Case> cases = {
        {"relay, confirmed", 1, true, mrYes, false, {RelayPeer::Reply({"RESULT    000"})},
         "GET /request.php?Scode=1752&sSno=&sFName=abcd12345678&fSname=03 HTTP/1.0\r\n", true, {ask, relayDone}},
        {"relay server look, cash-book ID", 8, true, mrYes, false, {RelayPeer::Reply({"RESULT    000"})},
         "GET /request.php?Scode=1752&sSno=&sFName=cash00000001&fSname=03 HTTP/1.0\r\n", true, {ask, relayDone}},
        {"relay, declined", 2, true, mrNo, false, {}, {}, false, {ask}},
        {"cloud, confirmed", 25, true, 0, true, {RelayPeer::Reply({"RESULT    000"})},
         "GET /request.php?Scode=1754&sSno=&sFName=abcd12345678&fSname=03 HTTP/1.0\r\n", true, {cloudDone}},
        {"cloud, box cancelled", 25, true, 0, false, {}, {}, false, {}},
        {"server refuses", 26, true, 0, true, {RelayPeer::Reply({"RESULT    931"})},
         "GET /request.php?Scode=1754&", false, {QStringLiteral("　\r\nサーバーエラー(931)\r\n ")}},
        {"server silent", 1, true, mrYes, false, {silent}, "GET /request.php?Scode=1752&", false,
         {ask, QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ")}},
        {"reply cut short", 1, true, mrYes, false, {RelayPeer::Reply({})}, "GET /request.php?Scode=1752&", false,
         {ask, QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ")}},
        {"empty folder", 1, false, 0, false, {}, {}, false,
         {QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n ")}},
    };
    for (const Case& c : cases) {
        relay.Clear();
        for (const PeerReply& r : c.replies)
            relay.Push(r);
        const SilenceLimit quick(RelayPeer::HasSilent(c.replies));
        // Requests are judged by how far the list grows from here, so earlier entries do not
        // matter.
        const size_t before = relay.Requests().size();
        MessageRecorder rec;
        if (c.answer)
            rec.answer(c.answer);
        TfmDataTusin form;
        form.FProcType = c.type;
        form.FFocusedRow = 2;
        if (c.hasData)
            fillRow(form.Area, 2);
        // A filled neighbour shows that a delete, or a check for an empty folder, looks at the
        // focused row alone.
        fillRow(form.Area, 3);
        QString expected;
        int boxes = 0;
        form.OnPasswordBox = [&](const QString& caption, const QString& check, const QString&, const QString& pw) {
            ++boxes;
            expected = pw;
            EXPECT_EQ(caption, QStringLiteral("削除"));
            EXPECT_EQ(check, QStringLiteral("削除処理を実行します"));
            return c.password;
        };
        // -1 is no valid row, so it still stands if the callback never ran.
        int changed = -1;
        form.OnAreaRowChanged = [&](int32_t row) { changed = row; };

        EXPECT_EQ(form.DataSakujo(), c.deleted) << c.what;
        const std::vector<QByteArray> sent = relay.Requests();
        if (c.request.isEmpty()) {
            EXPECT_EQ(sent.size(), before) << c.what;
        } else {
            // The size check comes first because back() needs a non-empty list.
            ASSERT_EQ(sent.size(), before + 1) << c.what;
            EXPECT_TRUE(sent.back().startsWith(c.request)) << c.what << ": " << sent.back().toStdString();
        }
        if (c.type >= 20 && c.hasData) {
            EXPECT_EQ(boxes, 1) << c.what;
            EXPECT_EQ(expected, QStringLiteral("ABC123")) << c.what;
        }
        // In the empty folder case the row was blank from the start, so it is expected empty
        // although nothing was deleted.
        EXPECT_EQ(form.Area.Data_Name[2].isEmpty(), c.deleted || !c.hasData) << c.what;
        EXPECT_EQ(form.Area.Pas_Word[2].isEmpty(), c.deleted || !c.hasData) << c.what;
        EXPECT_EQ(changed, c.deleted ? 2 : -1) << c.what;
        EXPECT_EQ(form.Area.Data_Name[3], QStringLiteral("山田商店")) << c.what;  // other rows untouched
        QStringList texts;
        for (const auto& m : rec.messages())
            texts << m.Text;
        // Comparing whole lists also fixes the order, question before result, and catches an extra
        // message.
        EXPECT_EQ(texts, c.messages) << c.what;
    }
    pcResetRelayConfig();
    AccInf = savedAcc;
}
