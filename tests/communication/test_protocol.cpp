// The relay request protocol as pure functions: the exact request bytes of
// every code, the escaping, the reply's line counting and columns, the server
// information of relay folders and cloud areas, status messages, time stamps
// and the cloud-fetch decision.

#include "communication/TusinProtocol.h"

#include "common/uAccRecord.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

const QString kHost = QStringLiteral("relay.example.test");

// A reply source over fixed lines; the end of the lines is a closed connection.
TReplyReader readerOver(const QList<QByteArray>& lines)
{
    // The lambda is not mutable and may be copied along with the reader's source, so the position
    // lives behind a shared pointer: copies then advance one common position instead of each
    // restarting at the first line.
    auto pos = std::make_shared<int>(0);
    return TReplyReader([lines, pos]() -> QByteArray {
        if (*pos >= lines.size())
            throw ERelayError(ERelayError::Closed, "closed");
        return lines.at((*pos)++);
    });
}

// The text becomes UTF-8 before Base64, so the Japanese names used below survive the trip through
// an ASCII reply line.
QByteArray b64(const QString& s)
{
    return s.toUtf8().toBase64();
}

// One entry of a server-information reply with the prefixes its columns need.
QList<QByteArray> entry(bool cloud, const QString& folder, const QString& name, const QByteArray& nendo,
                        const QByteArray& sta, const QByteArray& end, const QByteArray& up, const QByteArray& pw,
                        const QByteArray& ver, const QByteArray& dn, const QByteArray& share = "1",
                        const QString& op = {}, const QString& pc = {})
{
    // The blanks before each "=" belong to the fixture: values are taken by column, so a changed
    // prefix width would shift the value. An entry has nine lines here, in the order the reader
    // expects them.
    QList<QByteArray> l = {
        "FOLDERNAME = " + folder.toUtf8(),  // 13 characters before the value
        "DATANAME= " + b64(name),           // 10
        "KNENDO  = " + nendo,
        "KSTART   = " + sta,                // 11
        "KEND     = " + end,
        "UPDAY   = " + up,
        "PASSWD  = " + pw,
        "DATAVER   = " + ver,               // 12
        "DNDAY   = " + dn,
    };
    // Three more lines make a cloud entry 12 lines long against 9 for a relay folder. The line
    // totals checked in the server information tests rest on these two lengths.
    if (cloud) {
        l << "DATASHARE   = " + share << "OPNAME        = " + b64(op) << "PCNAME        = " + b64(pc);
    }
    return l;
}

// An unused slot still sends all its prefixed lines, with nothing after the prefix. The share
// value is passed as empty on purpose, since the default would be "1".
QList<QByteArray> emptyEntry(bool cloud)
{
    return entry(cloud, QString(), QString(), "", "", "", "", "", "", "", "");
}

} // namespace

TEST(RelayProtocol, RequestBytesOfEveryCode)
{
    TSendDoneValues v;
    v.sSno = QStringLiteral("S01");
    v.sFName = QStringLiteral("abcd12345678");
    v.Area = 3;
    // Chosen so that its Base64 form, 5Lya56S+772/Pw==, holds "+", "/" and "=" together. In the
    // expected query "+" turns into %2b and "=" into %3d, while "/" stays as it is.
    v.DataName = QStringLiteral("会社ｿ?");
    v.Nendo = 8;
    v.Kishu = TDateTime::encodeDate(2025, 4, 1);
    v.Kimatu = TDateTime::encodeDate(2026, 3, 31);
    v.Password = QStringLiteral("ABC123");
    v.Version = fnVersionKey(17, 0);
    v.OpNameM = QStringLiteral("12山田");
    v.PcNameM = QStringLiteral("PC01");
    const QString id = QStringLiteral("&sSno=S01&sFName=abcd12345678");
    // The values above as they must appear: area 3 as "03", the dates as year, month, day and four
    // zeros (202504010000), and version 17.0 as "1700" under fYobi.
    const QString done = id + QStringLiteral("&fSname=03&fSg=5Lya56S%2b772/Pw%3d%3d&fNe=8&fKis=202504010000"
                                             "&fKie=202603310000&fPa=ABC123&fYobi=1700");
    // The operator half is built with EscapeQueryText itself; the computer half is spelled out,
    // PC01 giving UEMwMQ==, and so pins the escaping independently.
    const QString ident = QStringLiteral("&fOpName=") + EscapeQueryText(QString::fromLatin1(b64("12山田")))
                          + QStringLiteral("&fPcName=UEMwMQ%3d%3d");
    // extraLine marks the requests that end with one more CRLF after the blank line that closes
    // the headers.
    struct Case {
        const char* what;
        TRelayRequest request;
        QString query;
        bool extraLine;
    };
    // A nonzero maker argument adds sTRKubn=10 and, for 1726, takes the place of sRendou even when
    // the linked flag is true. The two 1834 requests have the same query and differ only in the
    // extra line, which is why the flag is part of the comparison.
    const std::vector<Case> cases = {
        {"1721 maker", fnServerInfoRequest(false, v.sSno, v.sFName, 0, true), "1721" + id, false},
        {"1721 oem", fnServerInfoRequest(false, v.sSno, v.sFName, 1, false), "1721" + id + "&sTRKubn=10", false},
        {"1726 linked", fnServerInfoRequest(true, v.sSno, v.sFName, 0, true), "1726" + id + "&sRendou=1", false},
        {"1726 not linked", fnServerInfoRequest(true, v.sSno, v.sFName, 0, false), "1726" + id + "&sRendou=0", false},
        {"1726 oem", fnServerInfoRequest(true, v.sSno, v.sFName, 2, true), "1726" + id + "&sTRKubn=10", false},
        {"1731 release", fnCloudStatusRequest(v.sSno, v.sFName, 3, 1, v.OpNameM, v.PcNameM),
         "1731" + id + "&fSname=03&fShare=1" + ident, false},
        {"1731 in use", fnCloudStatusRequest(v.sSno, v.sFName, 10, 2, v.OpNameM, v.PcNameM),
         "1731" + id + "&fSname=10&fShare=2" + ident, false},
        {"1752", fnDeleteRequest(false, v.sSno, v.sFName, 2), "1752" + id + "&fSname=02", false},
        {"1754", fnDeleteRequest(true, v.sSno, v.sFName, 7), "1754" + id + "&fSname=07", false},
        {"1810", fnSendDoneRequest(rcMasterSendDone, v), "1810" + done, true},
        {"1821", fnSendDoneRequest(rcRelaySendDone, v), "1821" + done, true},
        {"1824", fnSendDoneRequest(rcCloudSendDone, v), "1824" + done + ident, true},
        {"1831", fnRelayRecvDoneRequest(v.sSno, v.sFName, 1), "1831" + id + "&fSname=01", true},
        {"1834 send", fnUseStartRequest(v.sSno, v.sFName, 3, v.OpNameM, v.PcNameM, true),
         "1834" + id + "&fSname=03" + ident, true},
        {"1834 use start", fnUseStartRequest(v.sSno, v.sFName, 3, v.OpNameM, v.PcNameM, false),
         "1834" + id + "&fSname=03" + ident, false},
    };
    for (const Case& c : cases) {
        QByteArray expected = "GET /request.php?Scode=" + c.query.toLatin1()
                              + " HTTP/1.0\r\nHost: relay.example.test\r\nUser-Agent: Pelmora\r\n"
                                "Connection: Close\r\n\r\n";
        if (c.extraLine)
            expected += "\r\n";
        EXPECT_EQ(fnRequestBytes(c.request, kHost), expected) << c.what;
    }
    // The password never reaches a logged request line.
    const QString logged = fnRequestLineForLog(fnSendDoneRequest(rcRelaySendDone, v));
    // The same request carries ABC123 in its real bytes, as the 1821 case shows. The log form must
    // replace the value alone: the "&" after *** proves that the following field is still there.
    EXPECT_FALSE(logged.contains(QStringLiteral("ABC123")));
    EXPECT_TRUE(logged.contains(QStringLiteral("&fPa=***&")));
}

TEST(RelayProtocol, EscapingOfValues)
{
    struct Case {
        QString in;
        QString out;
    };
    const std::vector<Case> base64 = {
        {QStringLiteral("会社ｿ?"), QStringLiteral("5Lya56S%2b772/Pw%3d%3d")},
        {QStringLiteral("　 会社ｿ? 　"), QStringLiteral("5Lya56S%2b772/Pw%3d%3d")},  // blanks of both widths trimmed
        {QStringLiteral("ab"), QStringLiteral("YWI%3d")},
        {QString(), QString()},
    };
    for (const Case& c : base64)
        EXPECT_EQ(fnBase64QueryText(c.in), c.out) << c.in.toStdString();
    // IDs and passwords are letters and digits; anything pasted in is encoded,
    // so it cannot break the request line.
    const std::vector<Case> plain = {
        {QStringLiteral("abcd12345678"), QStringLiteral("abcd12345678")},
        {QStringLiteral("a&b c#d"), QStringLiteral("a%26b%20c%23d")},
        {QStringLiteral("ｱ"), QStringLiteral("%EF%BD%B1")},
    };
    // This path writes its hex digits in upper case (%EF%BD%B1), unlike the lower case %2b and %3d
    // of the Base64 path. The expected strings depend on that difference.
    for (const Case& c : plain)
        EXPECT_EQ(fnQueryValue(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(fnAreaText(1), QStringLiteral("01"));
    EXPECT_EQ(fnAreaText(10), QStringLiteral("10"));
    EXPECT_EQ(fnVersionKey(9, 1), QStringLiteral("0901"));
}

TEST(RelayProtocol, ReplyLinesCountFromTheFirstNonEmptyLine)
{
    // The two leading empty lines are skipped, so the HTTP line is number 1, the empty line after
    // Content-Type's is number 3 and RESULT is number 5.
    TReplyReader r = readerOver({"", "", "HTTP/1.0 200 OK", "Content-Type: text/plain", "", "X", "RESULT    000"});
    EXPECT_EQ(r.Line(5), QStringLiteral("RESULT    000"));
    EXPECT_EQ(fnReplyStatus(r.Line(5)), QStringLiteral("000"));
    EXPECT_EQ(r.Line(3), QString());  // an empty line after the first counts
    // With two lines in the source, the third read throws Closed. Line(5) must let an ERelayError
    // out rather than hand back an empty string, which would look like a genuine empty line.
    TReplyReader shortReply = readerOver({"HTTP/1.0 200 OK", "a"});
    EXPECT_THROW(shortReply.Line(5), ERelayError);
}

TEST(RelayProtocol, ServerInfoOfCloudAreas)
{
    QList<QByteArray> lines = {"HTTP/1.0 200 OK", "Server: relay", "Connection: close", "",
                               "RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=ftp-secret", "ignored"};
    // The reply always gets ten entries, used or not, because the slot number is given by position
    // alone: entry i lands in index i of the table.
    for (int i = 0; i < 10; ++i) {
        if (i == 0)
            lines << entry(true, QStringLiteral("area1"), QStringLiteral("山田商店 令和7年"), "8",
                           "2025/04/01 00:00", "2026/03/31 00:00", "2026/05/10 09:15:42", "ABC123", "1700",
                           "2026/05/11 10:00:00", "2", QStringLiteral("  12山田太郎"), QStringLiteral("PC-YAMADA"));
        else if (i == 1)
            lines << emptyEntry(true);  // an empty area in the middle keeps the next aligned
        else if (i == 2)
            lines << entry(true, QStringLiteral("area3"), QStringLiteral("佐藤医院"), "3", "2025/01/01 00:00",
                           "2025/12/31 00:00", "0000/00/00 00:00:00", "XYZ9", "1501", "0000/00/00 00:00:00", "1",
                           QStringLiteral("ignored"), QStringLiteral("ignored"));
        else
            lines << emptyEntry(true);
    }
    TReplyReader r = readerOver(lines);
    ASSERT_EQ(fnReplyStatus(r.Line(5)), QStringLiteral("000"));
    TAreaTable t;
    pcReadServerInfo(r, true, false, t);
    EXPECT_EQ(t.Ftp_Add, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(t.Ftp_Pass, QStringLiteral("ftp-secret"));
    EXPECT_EQ(t.Data_Name[0], QStringLiteral("山田商店 令和7年"));
    EXPECT_EQ(t.Kaikei_Nend[0], QStringLiteral("8"));
    EXPECT_EQ(t.Sta_Kikan[0], QStringLiteral("2025/04/01 00:00"));
    // The same UPDAY value is kept twice: Up_Day is cut to the minute, while Wp_Day keeps the
    // seconds, the form that the cloud fetch decision takes as its input.
    EXPECT_EQ(t.Up_Day[0], QStringLiteral("2026/05/10 09:15"));
    EXPECT_EQ(t.Wp_Day[0], QStringLiteral("2026/05/10 09:15:42"));
    EXPECT_EQ(t.Pas_Word[0], QStringLiteral("ABC123"));
    EXPECT_EQ(t.Data_Ver[0], QStringLiteral("1700"));
    EXPECT_EQ(t.Data_Share[0], QStringLiteral("2"));
    // The leading blanks survive decoding. fnInUseMessage accepts this padded form as well as the
    // trimmed one.
    EXPECT_EQ(t.Op_Name[0], QStringLiteral("  12山田太郎"));
    EXPECT_EQ(t.Pc_Name[0], QStringLiteral("PC-YAMADA"));
    EXPECT_TRUE(t.Data_Name[1].isEmpty());
    EXPECT_TRUE(t.Pas_Word[1].isEmpty());
    EXPECT_EQ(t.Data_Name[2], QStringLiteral("佐藤医院"));
    EXPECT_EQ(t.Data_Share[2], QStringLiteral("1"));
    // This entry did send "ignored" as both names, but its share value is "1"; the names of the
    // first area were kept because its value is "2".
    EXPECT_TRUE(t.Op_Name[2].isEmpty());  // only an area in use names its user
    EXPECT_EQ(t.Dn_Day2[2], QStringLiteral("-"));
    // Eight lines plus ten entries of twelve make 128. Reading one line too few or too many would
    // put later entries out of step.
    EXPECT_EQ(r.LinesRead(), 8 + 10 * 12);
}

TEST(RelayProtocol, ServerInfoOfRelayFoldersAndEraDisplay)
{
    QList<QByteArray> lines = {"H", "H", "H", "", "RESULT    000", "FTPADR=ftp.example.test", "FTPPAS=pw", "x"};
    lines << entry(false, QStringLiteral("f1"), QStringLiteral("A商店"), "5", "2025/04/01 00:00",
                   "2026/03/31 00:00", "2026/05/10 09:15", "P1", "1700", "2026/05/09 08:00");  // down before up
    lines << entry(false, QStringLiteral("f2"), QStringLiteral("B商店"), "5", "2025/04/01 00:00",
                   "2026/03/31 00:00", "2026/05/10 09:15", "P2", "1700", "2026/05/11 08:00");
    for (int i = 2; i < 10; ++i)
        lines << emptyEntry(false);
    // SystemDef is shared by the whole process, so the switch is set explicitly before the first
    // reading instead of relying on what ran earlier.
    SystemDef.NengoSwitch = 0;
    TReplyReader r = readerOver(lines);
    TAreaTable t;
    // Line(5) is not asked for first here, unlike in the cloud test: the reading finds its place
    // from the start of the reply by itself.
    pcReadServerInfo(r, false, false, t);
    // The download of 05/09 08:00 is older than the upload of 05/10 09:15, so it concerns earlier
    // contents and shows as "-". The second folder was downloaded a day after its upload and keeps
    // its time.
    EXPECT_EQ(t.Dn_Day2[0], QStringLiteral("-"));
    EXPECT_EQ(t.Dn_Day2[1], QStringLiteral("2026/05/11 08:00"));
    EXPECT_EQ(r.LinesRead(), 8 + 10 * 9);

    // The era form is asked for through both the switch and the third argument. Years then count
    // from 2018: 2025 becomes 07 and 2026 becomes 08. The switch goes back to 0 right after the
    // reading, so later tests find it unchanged.
    SystemDef.NengoSwitch = 1;
    TReplyReader era = readerOver(lines);
    pcReadServerInfo(era, false, true, t);
    SystemDef.NengoSwitch = 0;
    EXPECT_TRUE(t.Sta_Kikan2[1].contains(QStringLiteral("07/04/01"))) << t.Sta_Kikan2[1].toStdString();
    EXPECT_TRUE(t.Up_Day2[1].endsWith(QStringLiteral("08/05/10 09:15"))) << t.Up_Day2[1].toStdString();
}

TEST(RelayProtocol, StatusMessages)
{
    struct Case {
        QString status;
        int oem;
        bool inUse;
        QString message;
    };
    // An empty message stands for success. Status 002 has two wordings: the club text appears only
    // when both the maker argument is 0 and the in-use flag is false. A status without a text of
    // its own, such as 999, is quoted in the general server error.
    const std::vector<Case> cases = {
        {"000", 0, false, QString()},
        {"920", 0, false, QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ")},
        {"002", 0, false, QStringLiteral("　\r\nFenmorクラブにご入会ください。\r\n ")},
        {"002", 1, false, QStringLiteral("　\r\nユーザー登録してください。\r\n ")},
        {"002", 0, true, QStringLiteral("　\r\nユーザー登録してください。\r\n ")},
        {"999", 0, false, QStringLiteral("　\r\nサーバーエラー(999)\r\n ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnStatusMessage(c.status, c.oem, c.inUse), c.message) << c.status.toStdString();
}

TEST(RelayProtocol, TimeStampLayouts)
{
    // The value follows the seven characters of "STAMP= ". Joined swaps the dashes for slashes and
    // the "T" for a blank, which gives the same layout as the area times.
    const TReplyStamp sep = fnSeparatedStamp(QStringLiteral("STAMP= 2026-12-12T09:08:07"));
    EXPECT_EQ(sep.Joined, QStringLiteral("2026/12/12 09:08:07"));
    EXPECT_EQ(sep.Time, QDateTime(QDate(2026, 12, 12), QTime(9, 8, 7)));
    const TReplyStamp compact = fnCompactStamp(QStringLiteral("STAMP= 20261212090807"));
    EXPECT_EQ(compact.Raw, QStringLiteral("20261212090807"));
    EXPECT_EQ(compact.Time, QDateTime(QDate(2026, 12, 12), QTime(9, 8, 7)));
    // A line too short to hold a stamp gives an invalid time and no exception, so callers have to
    // test isValid.
    EXPECT_FALSE(fnCompactStamp(QStringLiteral("short")).Time.isValid());
}

TEST(RelayProtocol, DataVersionText)
{
    // With minor 0 or 1 the number shown is major plus 8: 15 gives 23, 17 gives 25. Minor 1 adds
    // the 消改 wording, and minor 2 shows the plain pair, 16.2. Padding is uneven: major 1 gives
    // "09版" but major 0 gives "8版".
    const std::vector<std::tuple<int, int, QString>> cases = {
        {15, 1, QStringLiteral("23消改版")}, {11, 1, QStringLiteral("19消改版")}, {6, 1, QStringLiteral("14消改版")},
        {16, 2, QStringLiteral("16.2")},     {1, 0, QStringLiteral("09版")},      {2, 0, QStringLiteral("10版")},
        {17, 0, QStringLiteral("25版")},     {0, 0, QStringLiteral("8版")},
    };
    for (const auto& [major, minor, text] : cases)
        EXPECT_EQ(DataVerText(major, minor), text) << major << "." << minor;
}

TEST(RelayProtocol, IdentityAndInUseMessage)
{
    EXPECT_EQ(fnOpNameM(12, QStringLiteral("山田")), QStringLiteral("12山田"));
    EXPECT_EQ(fnOpNameM(1234, QStringLiteral("山田 ")), QStringLiteral("1234山田"));
    // The result is the first 15 characters of the name; the rest, "-17.local", is dropped. Own
    // and foreign marks must be cut alike to compare equal.
    EXPECT_EQ(fnPcNameM(QStringLiteral("accounting-desk-17.local")), QStringLiteral("accounting-desk"));
    // Without an operator name the message stays at its first sentence, even though a computer
    // name is given.
    EXPECT_EQ(fnInUseMessage(QString(), QStringLiteral("PC")), QStringLiteral("現在使用中のため選択できません。 "));
    const QString expected = QStringLiteral("現在使用中のため選択できません。\r\nオペレータコード: [ 12 ]\r\n"
                                            "オペレータ名:     [ 山田 ]\r\nコンピュータ名:   [ PC-1 ]");
    EXPECT_EQ(fnInUseMessage(QStringLiteral("12山田"), QStringLiteral("PC-1")), expected);    // trimmed by the sender
    EXPECT_EQ(fnInUseMessage(QStringLiteral("  12山田"), QStringLiteral("PC-1")), expected);  // padded as laid out
    // The code field is filled from digits only. Letters in its place leave the brackets blank
    // instead of showing part of a name as a code.
    EXPECT_TRUE(fnInUseMessage(QStringLiteral("abcd名前"), QStringLiteral("P"))
                    .contains(QStringLiteral("オペレータコード: [  ]")));
}

TEST(RelayProtocol, CloudFetchDecision)
{
    const TDateTime cloud = TDateTime::fromQDateTime(QDateTime(QDate(2026, 5, 10), QTime(9, 15, 42)));
    // A stored time a hair below the second still matches the area's time.
    const TDateTime hair = TDateTime(cloud.value() - 0.4 / 86400.0);
    // The base case is a local copy as new as the area and nobody using it; each case below alters
    // a copy of it, so cases do not affect one another.
    TCloudFetchInput base;
    base.Wp_Day = QStringLiteral("2026/05/10 09:15:42");
    base.CloudTime = cloud;
    base.MyOpNameM = QStringLiteral("12山田");
    base.MyPcNameM = QStringLiteral("PC1");
    struct Case {
        const char* what;
        std::function<void(TCloudFetchInput&)> set;
        TCloudFetch expected;
    };
    // One second decides: 09:15:43 in the area against 09:15:42 locally means Receive, yet 0.4
    // seconds below 42 must still count as 42, so the time cannot simply be truncated. Use by
    // somebody else stops a needed receive. With a current copy, iCopy 2 gives CurrentInUse, and
    // under client/server a mark with one's own computer and operator names allows UseStart, while
    // the same operator on PC2 does not.
    const std::vector<Case> cases = {
        {"current, free", [](TCloudFetchInput&) {}, TCloudFetch::UseStart},
        {"current within the second", [&](TCloudFetchInput& in) { in.CloudTime = hair; }, TCloudFetch::UseStart},
        {"older local copy", [](TCloudFetchInput& in) { in.Wp_Day = "2026/05/10 09:15:43"; }, TCloudFetch::Receive},
        {"older, in use", [](TCloudFetchInput& in) { in.Wp_Day = "2026/05/10 09:15:43"; in.InUse = true; },
         TCloudFetch::InUse},
        {"never updated", [](TCloudFetchInput& in) { in.Wp_Day = "0000/00/00 00:00:00"; }, TCloudFetch::Receive},
        {"never updated, in use", [](TCloudFetchInput& in) { in.Wp_Day = "0000"; in.InUse = true; },
         TCloudFetch::InUse},
        {"current, in use, from the selection", [](TCloudFetchInput& in) { in.InUse = true; in.iCopy = 2; },
         TCloudFetch::CurrentInUse},
        {"current, client/server, other computer",
         [](TCloudFetchInput& in) { in.StandAlone = false; in.InUse = true; in.Pc_Name = "PC2"; in.Op_Name = "12山田"; },
         TCloudFetch::InUse},
        {"current, client/server, own mark",
         [](TCloudFetchInput& in) { in.StandAlone = false; in.InUse = true; in.Pc_Name = "PC1"; in.Op_Name = "12山田"; },
         TCloudFetch::UseStart},
        {"no local cloud time", [](TCloudFetchInput& in) { in.CloudTime = TDateTime(); }, TCloudFetch::Receive},
    };
    for (const Case& c : cases) {
        TCloudFetchInput in = base;
        c.set(in);
        EXPECT_EQ(fnCloudFetchDecision(in), c.expected) << c.what;
    }
}
