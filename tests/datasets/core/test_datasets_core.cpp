/*
 * Exercises text splitting, the information file in a data set's folder, and the catalogue rows
 * that list data sets. File tests work in temporary folders; database tests build a temporary
 * database and lend its connection to the tested code through a TAccDbLinkScope. Records pass
 * between the two sides: information is written to or read from a file or database, then turned
 * into a catalogue row, which is stored and read back by SQL. SystemDef, AppType and DataInfoHooks
 * are shared by the whole process, so each must be set before the call that depends on it.
 */
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"

#include "common/uAccDbLink.h"
#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Copies the items out by index so that a failed comparison prints the whole list, including the
// empty items that decide several cases.
QStringList items(const TMojiBunkatu& m)
{
    QStringList out;
    for (int i = 0; i < m.ItemCount(); ++i)
        out << m.Items(i);
    return out;
}

} // namespace

TEST(MojiBunkatu, DelimitedSplit)
{
    struct Case {
        QChar delimiter;
        QString text;
        QStringList expected;
    };
    // The cases fix these rules: a delimiter inside quotes is text, a doubled quote gives one
    // quote, and spaces are kept. A trailing delimiter adds an empty item, so "x;y;" gives three,
    // and empty text still gives one empty item. Text after a closing quote joins the item ("ab"cd
    // becomes abcd), and a quote left open runs to the end.
    const Case cases[] = {
        {u',', QStringLiteral("a,\"b,c\",,\"d\"\"e\""), {QStringLiteral("a"), QStringLiteral("b,c"), QString(), QStringLiteral("d\"e")}},
        {u';', QStringLiteral("x;y;"), {QStringLiteral("x"), QStringLiteral("y"), QString()}},
        {u',', QString(), {QString()}},
        {u',', QStringLiteral(" a , b "), {QStringLiteral(" a "), QStringLiteral(" b ")}},
        {u',', QStringLiteral("\"ab\"cd,e"), {QStringLiteral("abcd"), QStringLiteral("e")}},
        {u',', QStringLiteral(",,"), {QString(), QString(), QString()}},
        {u'.', QStringLiteral("17.0.3"), {QStringLiteral("17"), QStringLiteral("0"), QStringLiteral("3")}},
        {u',', QStringLiteral("\"open,end"), {QStringLiteral("open,end")}},
    };
    for (const Case& c : cases) {
        TMojiBunkatu m;
        m.SetDelimiter(c.delimiter);
        m.Execute(c.text);
        EXPECT_EQ(items(m), c.expected) << c.text.toStdString();
    }
    // No delimiter is set on this object, so the comma must be the default.
    TMojiBunkatu m;
    m.Execute(QStringLiteral("a,b"));
    // An index past the end or below zero gives an empty string, the same as an empty item does.
    // Callers need ItemCount to tell the two apart.
    EXPECT_EQ(m.Items(2), QString());
    EXPECT_EQ(m.Items(-1), QString());
    // The second list must follow the same quoting and trailing-delimiter rules as the first.
    m.SetUseStringList2(true);
    m.Execute(QStringLiteral("p,\"q,r\","));
    EXPECT_EQ(items(m), (QStringList{QStringLiteral("p"), QStringLiteral("q,r"), QString()}));
}

TEST(MojiBunkatu, FixedWidthNeverCutsAPair)
{
    TMojiBunkatu m;
    m.Execute(QStringLiteral("abcde"), 2);
    EXPECT_EQ(items(m), (QStringList{QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("e")}));
    // This character lies outside the basic plane, so it takes two UTF-16 units.
    const QString pair = QString::fromUtf16(u"\U00020BB7");
    // Width counts UTF-16 units. After "ab", a plain cut would take "c" with the first half of the
    // pair; instead "c" is closed one unit short, the pair fills the next item alone, and "d" is
    // left over.
    m.Execute(QStringLiteral("ab") + QLatin1Char('c') + pair + QStringLiteral("d"), 2);
    EXPECT_EQ(items(m), (QStringList{QStringLiteral("ab"), QStringLiteral("c"), pair, QStringLiteral("d")}));
    m.Execute(QString(), 3);
    EXPECT_EQ(m.ItemCount(), 1);
    EXPECT_EQ(m.Items(0), QString());
}

TEST(DataInfoFile, WritesBothSectionsInUtf16AndEachAlone)
{
    QTemporaryDir dir;
    // The status-only write near the end of the test is handed no operator, and by then the file
    // holds none, so the 10003 expected there has to match this setting.
    SystemDef.OPCODE = 10003;
    SystemDef.OPNAME = QStringLiteral("山田");
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.Status = nvdsExec;
    rec.OpCode = 10003;
    rec.OpName = QStringLiteral("山田");
    rec.DataListName = QStringLiteral("ｶﾌﾞｼｷ商店");
    rec.Kishu = QStringLiteral("2024/01/01");
    // Only major and revision are set; the untouched middle part shows as 0 in the expected
    // "17.0.3".
    rec.VerMajor = 17;
    rec.VerRevision = 3;
    // An empty section name writes both sections.
    info.WriteIniFile(dir.path(), QString(), rec);

    const QString file = dir.filePath(QStringLiteral("fmacc2.ini"));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // This has to be fatal, because the next lines index the first two bytes.
    ASSERT_GE(bytes.size(), 2);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);

    const platform::IniFile ini(file);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DATASTS")),
              (QStringList{QStringLiteral("STATUS"), QStringLiteral("OPCODE"), QStringLiteral("OPERATOR"),
                           QStringLiteral("SHARE_STATUS"), QStringLiteral("UPDATE_LOCK"), QStringLiteral("READ_ONLY")}));
    // The default of -1 cannot be mistaken for a stored state, so a missing key would show.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1), 2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR"), QString()), QStringLiteral("山田"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), QString()), QStringLiteral("ｶﾌﾞｼｷ商店"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("VERSION1"), QString()), QStringLiteral("17.0.3"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DATAINFO")).size(), 21);

    // The state section alone: DATAINFO stays, no operator for OpCode 0.
    TDataInfomationRec idle;
    info.WriteIniFile(dir.path(), QStringLiteral("DATASTS"), idle);
    const platform::IniFile after(file);
    // The earlier write stored 10003 here. The key has to be removed, not left over, or an idle
    // data set would still appear to have an operator.
    EXPECT_FALSE(after.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
    EXPECT_EQ(after.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1), 1);
    // The default "x" separates a key stored empty, which reads as empty, from a missing key,
    // which would read as "x".
    EXPECT_EQ(after.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("x")), QString());
    EXPECT_TRUE(after.ValueExists(QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME")));

    info.WriteIniFileDataStatus(dir.path(), nvdsHason);
    EXPECT_EQ(info.ReadIniValue(dir.path(), QStringLiteral("DATASTS"), QStringLiteral("STATUS")), QStringLiteral("10"));
    EXPECT_EQ(info.ReadIniValue(dir.path(), QStringLiteral("DATASTS"), QStringLiteral("OPCODE")), QStringLiteral("10003"));
    // Going back to the idle state must also clear the operator that the previous call wrote.
    info.WriteIniFileDataStatus(dir.path(), nvdsNone);
    EXPECT_EQ(info.ReadIniValue(dir.path(), QStringLiteral("DATASTS"), QStringLiteral("OPCODE")), QString());
    EXPECT_EQ(info.ReadIniValue(dir.path(), QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")), QString());

    // Client/server installations never write the file.
    QTemporaryDir other;
    info.SetAppType(nvatCS);
    info.WriteIniFile(other.path(), QString(), rec);
    info.WriteIniFileDataStatus(other.path(), nvdsExec);
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("fmacc2.ini"))));
}

// Only a regular information file of a sensible size is read. A pipe of its
// name (that would wait for a writer), a folder of its name and a file far
// larger than any information file are not read: the state reads as an error
// at once, and nothing runs on the data set.
TEST(DataInfoFile, OnlyARegularFileWithinItsSizeIsRead)
{
    QTemporaryDir dir;
    TDataInfomation info;
    info.SetAppType(nvatSA);
    struct Case {
        const char* what;
        // Puts the obstacle at the exact path where the reader looks. An ASSERT inside one of
        // these lambdas leaves only the lambda, not the test.
        std::function<void(const QString& file)> make;
    };
    const std::vector<Case> cases = {
        {"pipe", [](const QString& file) { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }},
        {"folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"128 MB", [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The length is given because the text contains zero bytes, which would end a plain C
             // string early. The file starts like a real one, so its size is what has to get it
             // refused.
             f.write("\xFF\xFE[\0D\0A\0T\0A\0S\0T\0S\0]\0\r\0\n\0", 22);
             ASSERT_TRUE(f.resize(qint64(128) << 20));  // sparse: no disk taken
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder (set1, set2, set3), since the obstacle stays in place
        // after its case.
        const QString folder = dir.filePath(QStringLiteral("set%1").arg(++n));
        QDir().mkpath(folder);
        const QString file = fnDataInfoIniFileName(folder);
        c.make(file);
        TDataInfomationRec rec;
        // The read runs on another thread so that a blocking open can be timed. The lambda uses
        // folder and rec by reference, so it must finish before they go out of scope.
        auto reading = std::async(std::launch::async, [&] { return info.ReadIniFile(folder, rec); });
        if (reading.wait_for(std::chrono::milliseconds(nvtest::kHangGuardMs)) != std::future_status::ready) {
            // A reader waiting on the pipe is let go before the test fails.
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            reading.wait();
            FAIL() << "the information file was waited on";
        }
        // The return value is 1 even though nothing usable was read, so callers have to look at
        // Status.
        EXPECT_EQ(reading.get(), 1);
        EXPECT_EQ(rec.Status, nvdsError);
        EXPECT_EQ(info.ReadIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("STATUS")), QString());
    }
}

TEST(DataInfoRecord, ReadsTheOpenDataSet)
{
    TempDatabase ds(DbKind::DataSet);
    ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='一覧名', SCODE1='C01', DATATYPE=2, CODETYPE=1, SHOUGOU='商号', "
                           "SKANA='ｼｮｳｺﾞｳ', NENDO=6, KISHU='2024-01-01', KIMATU='2024-12-31', TANTOU=4, BUMON=1, "
                           "DATALOCK=2, READ_ONLY=1"));
    // These two rows are what BumonCnt is expected to count.
    ds.Insert(QStringLiteral("BUMONMST"), {{QStringLiteral("BCODE"), "01"}});
    ds.Insert(QStringLiteral("BUMONMST"), {{QStringLiteral("BCODE"), "02"}});
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), ""}, {QStringLiteral("SIWAKECOUNT"), 7}});
    ds.Exec(QStringLiteral("UPDATE ACCVERSION SET MAJOR=12"));
    TAccDbLink link;
    TIBTransaction tr(&ds.Database());
    // With nowait, a lock conflict fails at once instead of hanging the test.
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    link.IBDatabaseDAT = &ds.Database();
    link.IBTransactionDAT = &tr;
    // The link is filled before the scope is made. Being declared last, the scope also ends first,
    // while the transaction and database still exist.
    TAccDbLinkScope scope(link);
    DataInfoHooks.YukouSiwakeCount = [](const QString&) { return 7; };

    TDataInfomation info;
    TDataInfomationRec rec;
    ASSERT_EQ(info.GetDataInfoRec(rec), 1);
    // The hook is global, so it is removed as soon as the reading is done.
    DataInfoHooks.YukouSiwakeCount = nullptr;
    EXPECT_EQ(rec.DataListName, QStringLiteral("一覧名"));
    EXPECT_EQ(rec.Code, QStringLiteral("C01"));
    EXPECT_EQ(rec.Kana, QStringLiteral("ｼｮｳｺﾞｳ"));
    // The table holds the dates with dashes; the record carries them with slashes, the form the
    // information file uses too.
    EXPECT_EQ(rec.Kishu, QStringLiteral("2024/01/01"));
    EXPECT_EQ(rec.Kimatu, QStringLiteral("2024/12/31"));
    EXPECT_EQ(rec.Nendo, 6);
    EXPECT_EQ(rec.Tanto, 4);
    EXPECT_EQ(rec.BumonCnt, 2);
    EXPECT_EQ(rec.UpdateLock, 2);
    EXPECT_EQ(rec.VerMajor, 12);
    EXPECT_EQ(rec.ReadOnly, 1);  // 12.0.0 reads READ_ONLY
    EXPECT_EQ(rec.Siwake, 7);
    EXPECT_EQ(rec.Status, nvdsNone);
    // The reading must end the transaction it used, leaving none open on the shared link.
    EXPECT_FALSE(tr.Active());
    // Reading writes nothing: the settings it reads are not created.
    EXPECT_EQ(ds.Count(QStringLiteral("ACCREG")), 0);
}

TEST(Catalogue, StatusNamesAndLocalFolders)
{
    // Both values lie just outside the known range, whose last state is 10.
    EXPECT_EQ(DataStatusName(-1), QStringLiteral("状態不明"));
    EXPECT_EQ(DataStatusName(11), QStringLiteral("状態不明"));
    EXPECT_EQ(DataStatusName(1), QString(QChar(0xFF0D)));
    EXPECT_EQ(DataStatusName(10), QStringLiteral("破損"));

    SystemDef.IBPATHDEF = QStringLiteral("/srv/x/DATA");
    TDataListRec row;
    row.Rec = 12;
    row.NetDrive = 1;
    // With NetDrive 1 the share path is not used locally. The folder comes from IBPATHDEF and Rec
    // padded to four digits, so 12 gives 0012 and the 0003 in the share is ignored.
    row.DataPath = QStringLiteral("\\\\server\\share\\0003\\");
    EXPECT_EQ(fnDataListLocalPath(row), QStringLiteral("/srv/x/DATA/0012"));
    // For this kind the last part of the share path is kept below the padded folder: 0012, then
    // 002.
    row.GassanDataKbn = 10;
    row.DataPath = QStringLiteral("\\\\server\\share\\0003\\002");
    EXPECT_EQ(fnDataListLocalPath(row), QStringLiteral("/srv/x/DATA/0012/002"));
    // With NetDrive 0 the row's own path is used, less its trailing slash, and neither Rec nor the
    // kind changes it.
    row.NetDrive = 0;
    row.DataPath = QStringLiteral("/home/a/DATA/0003/");
    EXPECT_EQ(fnDataListLocalPath(row), QStringLiteral("/home/a/DATA/0003"));
}

TEST(Catalogue, InformationBecomesARow)
{
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10007;
    TDataSentakuListCtl ctl;
    TDataInfomationRec info;
    info.Status = nvdsLock;
    // The code carries the group in front: 10025 in group 1 is expected to come out as 25 in the
    // row.
    info.OpCode = 1 * 10000 + 25;
    info.Shougou = QStringLiteral("商号");
    info.Kishu = QStringLiteral("2024/04/01");
    info.Kimatu = QStringLiteral("no date");
    info.KyoyuStatus = nvksExec;
    // Matches SystemDef.OPCODE above; with the share state set as well, KyoyuLock is expected to
    // be 1.
    info.KyoyuOpCode = 10007;
    TDataListRec row;
    ctl.InitDataListRecord(row, QStringLiteral("/d/0001/"));
    EXPECT_EQ(row.Nendo, 1);
    EXPECT_EQ(row.LocalPath, QStringLiteral("/d/0001"));
    ctl.DataInfoRecToDataListRec(info, row);
    EXPECT_EQ(row.DataLock, 25);
    EXPECT_EQ(row.KyoyuLock, 1);
    // No list name was given, so the company name takes its place.
    EXPECT_EQ(row.DataListName, QStringLiteral("商号"));
    EXPECT_EQ(row.Kishu, TDateTime::encodeDate(2024, 4, 1));
    // A text that is no date gives a null date instead of an error.
    EXPECT_TRUE(row.Kimatu.isNull());

    // Operator 0 clears the lock number, although Status still says locked.
    info.OpCode = 0;
    info.DataListName = QStringLiteral("新しい領域");
    // With NetDrive 1 the list name from the information is not taken over; with 0, below, it
    // replaces the one in the row.
    row.NetDrive = 1;
    ctl.DataInfoRecToDataListRec(info, row);
    EXPECT_EQ(row.DataLock, 0);
    EXPECT_EQ(row.DataListName, QStringLiteral("商号"));
    row.NetDrive = 0;
    ctl.DataInfoRecToDataListRec(info, row);
    EXPECT_EQ(row.DataListName, QStringLiteral("新しい領域"));

    // A group of 0 does not divide by zero.
    SystemDef.GROUPID = 0;
    info.OpCode = 25;
    ctl.DataInfoRecToDataListRec(info, row);
    EXPECT_EQ(row.DataLock, 25);
    SystemDef.GROUPID = 0;
}

// Gives each test its own system database, linked for the catalogue code, and a recorder for the
// messages shown. The members are destroyed in reverse order, so the scope goes before the
// transaction and the transaction before the database.
class CatalogueDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemDef.GROUPID = 10000;
        SystemDef.SystemDBVerMajor = 17;
        tr.SetDefaultDatabase(&sys.Database());
        tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDEF = &sys.Database();
        link.IBTransactionDEF = &tr;
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    void TearDown() override
    {
        // The link ends first, while its database and transaction are alive. The globals are then
        // put back so that one test's settings do not reach the next.
        scope.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
    void addRow(int rec, int group, const QString& path, const QString& name)
    {
        // The name goes into both ENTTEXT and SHOUGOU, so a later change to one column can be told
        // from the other.
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), rec},
                                                {QStringLiteral("GROUPID"), group},
                                                {QStringLiteral("PASNAME"), path},
                                                {QStringLiteral("ENTTEXT"), name},
                                                {QStringLiteral("SHOUGOU"), name}});
    }

    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    std::unique_ptr<TAccDbLinkScope> scope;
    MessageRecorder messages;
};

TEST_F(CatalogueDb, ReadsARowByPathThroughItsSlotAndWritesItBack)
{
    addRow(4, 10000, QStringLiteral("\\\\nas\\share\\client4"), QStringLiteral("四番"));
    // The same REC in another group: rows are identified by REC and GROUPID together, and this one
    // must stay untouched.
    addRow(4, 20000, QStringLiteral("/other/group"), QStringLiteral("他グループ"));
    SystemDef.IBPATHDEF = QStringLiteral("/data/DATA");
    sys.Exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1 WHERE GROUPID=10000"));

    TDataSentakuListCtl ctl;
    TDataListRec row;
    // This path is stored in no row. The folder 0004 under IBPATHDEF leads to record 4, whose
    // stored path is the share.
    ctl.InitDataListRecord(row, QStringLiteral("/data/DATA/0004"));
    ctl.GetDataListRecord(nvrkPath, row, true);
    EXPECT_EQ(row.Rec, 4);
    // DataPath now holds the stored share path, while LocalPath keeps the folder the search began
    // with.
    EXPECT_EQ(row.DataPath, QStringLiteral("\\\\nas\\share\\client4"));
    EXPECT_EQ(row.LocalPath, QStringLiteral("/data/DATA/0004"));
    EXPECT_EQ(row.DataListName, QStringLiteral("四番"));
    EXPECT_FALSE(tr.Active());

    row.Shougou = QStringLiteral("新商号");
    row.Kishu = TDateTime::encodeDate(2025, 1, 1);
    ASSERT_TRUE(ctl.UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=4 AND GROUPID=10000")), QStringLiteral("新商号"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=4 AND GROUPID=20000")), QStringLiteral("他グループ"));
    EXPECT_EQ(messages.count(), 0);

    // A data set without a list name is listed by its company name, which
    // may be longer than the list's name column: cut to it, the row is written.
    TDataInfomationRec info;
    // 45 characters against a list name limit of 40: the name is cut to 40, while SHOUGOU below
    // keeps all 45.
    info.Shougou = QString(45, QChar(u'株'));
    row.DataListName.clear();
    ctl.DataInfoRecToDataListRec(info, row);
    EXPECT_EQ(row.DataListName, QString(40, QChar(u'株')));
    ASSERT_TRUE(ctl.UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=4 AND GROUPID=10000")), QString(40, QChar(u'株')));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=4 AND GROUPID=10000")), info.Shougou);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(CatalogueDb, ClientServerRewriteChecksTheFolderAndEmptiedRowDropsChildren)
{
    addRow(130, 10000, QStringLiteral("/srv/A"), QStringLiteral("A"));
    sys.Insert(QStringLiteral("CHILD_DATALIST"), {{QStringLiteral("REC"), 130}, {QStringLiteral("ROWNO"), 1},
                                                  {QStringLiteral("GROUPID"), 10000}, {QStringLiteral("PASNAME"), "/srv/A/001"}});
    TDataSentakuListCtl ctl;
    ctl.FAppType = nvatCS;
    TDataListRec row;
    ctl.InitDataListRecord(row, QStringLiteral("/srv/B"));
    row.Rec = 130;
    row.Shougou = QStringLiteral("B");
    // The row stored under 130 belongs to /srv/A, so /srv/B must not overwrite it. The call still
    // returns true, so true does not prove that a row was written.
    EXPECT_TRUE(ctl.UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=130")), QStringLiteral("A"));

    // Differs from the stored folder only in letter case, which counts as the same folder, so this
    // time the row is rewritten.
    row.DataPath = QStringLiteral("/SRV/a");
    // An empty company name marks the row as emptied, and its child rows are deleted along with
    // the rewrite.
    row.Shougou.clear();
    EXPECT_TRUE(ctl.UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=130")), QStringLiteral("/SRV/a"));
    EXPECT_EQ(sys.Count(QStringLiteral("CHILD_DATALIST")), 0);
}

TEST_F(CatalogueDb, DatabaseErrorsAreReportedThroughTheHandler)
{
    // Removing a column the reading needs makes it fail. The reconnect gives the reading a fresh
    // connection that sees the altered table.
    sys.Exec(QStringLiteral("ALTER TABLE DATALIST DROP YOBI3"));
    sys.Disconnect();
    sys.Connect();
    TDataSentakuListCtl ctl;
    TDataListRec row;
    row.Rec = 1;
    // The last argument chooses how a failure surfaces: true shows a message and returns, false
    // lets EIBError reach the caller.
    ctl.GetDataListRecord(nvrkRec, row, true);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データリストの取得に失敗しました。")));
    EXPECT_THROW(ctl.GetDataListRecord(nvrkRec, row, false), EIBError);

    // The readings that always report give their failure value with their own text.
    sys.Exec(QStringLiteral("ALTER TABLE DATALIST DROP PASNAME"));
    sys.Disconnect();
    sys.Connect();
    // Cleared before each failing call, so that a count of 1 belongs to that call alone.
    messages.clear();
    EXPECT_FALSE(ctl.IsExistDataPath(QStringLiteral("/srv/A")));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データリストの登録チェックに失敗しました。")));
    // With no connection at all, the maximum falls back to 0, the same value whatever the cause of
    // the failure.
    sys.Disconnect();
    messages.clear();
    EXPECT_EQ(ctl.GetRecMax(1), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("最大のレコー番号の取得に失敗しました。")));
    sys.Connect();
}
