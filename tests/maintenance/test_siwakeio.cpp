// Journal import and export on real data sets and real files: the main road,
// renumbering and normalisation, encodings, bad files refused with nothing
// written, re-import, cancel, the three export formats, a failed export that
// keeps the old file, and the round trip export -> import into an empty data
// set.

#include "CrashHarness.h"
#include "WaitUntil.h"
#include "FbServer.h"
#include "FullFileSystem.h"
#include "PipeWatchdog.h"
#include "JournalFixture.h"
#include "maintenance/z5SiwakeIO.h"
#include "database/SchemaIndexes.h"
#include "maintenance/z5SiwakeMessages.h"
#include "maintenance/z5SiwakeWrite.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using journaltest::JournalTest;

// A format 0 line: a cash sale of 11,000 yen on 2026/04/01, voucher 1.
QString Line(std::initializer_list<std::pair<int, QString>> changes = {})
{
    QStringList f{"2026/04/01", "0", "1", "0", "", "1110", "111", " ", " ", "0", "4110", "411", " ", " ", "0",
                  "11000", "0", "0", "1", "0", "0", "\"店頭売上\"", "\"\"", "0", "0", "\"\"", "\"\"", "\"0\"", "",
                  "2026/04/01"};
    for (const auto& [i, v] : changes)
        f[i] = v;
    return f.join(QLatin1Char('\t'));
}

QByteArray FileOf(const QStringList& lines, const QString& shougou = QStringLiteral("山田商店"))
{
    return (QStringList{shougou} + lines).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

class SiwakeIOTest : public JournalTest {
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        io.SetIBTransaction(&dm.IBTransactionDAT);
    }
    bool Import(const QString& path)
    {
        const bool r = io.fnSiwakeInput(path, QStringLiteral("\t"));
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        return r;
    }
    qint64 Entries() { return Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")); }
    // Nothing of any import is in the data set.
    void ExpectEmptyJournal()
    {
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 0);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE2")), 0);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS")), 0);
    }
    QStringList Export(const QString& path, uint8_t format, bool gassan = false,
                       const QString& where = QStringLiteral("DELFLG=0"))
    {
        TSiwakeTextIO out;
        out.SetIBTransaction(&dm.IBTransactionDAT);
        out.SetFileFormat(format);
        out.GassanIO = gassan;
        EXPECT_TRUE(out.fnSiwakeOutput(path, QStringLiteral(","),
                                       {QStringLiteral("SELECT * FROM SIWAKE_VIEW"),
                                        QStringLiteral("WHERE TAISHAKU=1 AND ") + where,
                                        QStringLiteral("ORDER BY HIZUKE,SDAYNUM,SWKREC")}));
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        const QByteArray bytes = ReadFile(path);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QString text = QString::fromUtf8(bytes.mid(3));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    // Exports the journal in format 0 (plain or the consolidation variant),
    // imports the file into a fresh data set of the same masters, runs
    // `check` there on the import, and opens the test's own data set again.
    template <typename F>
    void ExportIntoAnEmptyDataSet(bool gassan, F&& check)
    {
        const QString out = QDir(dir.path()).filePath(QStringLiteral("export.txt"));
        Export(out, 0, gassan);
        nvtest::TempDatabase empty{platform::DbKind::DataSet};
        journaltest::FillMasters(empty);
        OpenDataSet(empty);
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        in.GassanIO = gassan;
        const bool ok = in.fnSiwakeInput(out, QStringLiteral("\t"));
        EXPECT_TRUE(ok) << "gassan " << gassan << " " << in.FileError().toStdString();
        if (ok)
            check(in);
        OpenDataSet(ds);
    }
    TSiwakeTextIO io;
};

TEST_F(SiwakeIOTest, ImportRenumbersNormalisesAndLocks)
{
    const QString sixty = QString(60, QChar(u'あ'));
    const QString path = WriteFile(QStringLiteral("siwake.txt"),
        FileOf({Line({{2, "5"}, {27, "\"入:3\""}}),
                Line({{2, "5"}, {27, "\"入:3\""}, {15, "1234.00"}, {1, "5"}, {23, "4"}, {19, "3"}, {18, "2"}}),
                QStringLiteral("// 注釈の行は数えない"),
                Line({{2, "6"}, {21, "\"" + sixty + "\""}, {7, "2"}, {6, "131"}, {5, "1130"}}),
                Line({{2, "0"}, {6, "651"}, {8, "01"}, {9, "310"}, {11, "111"}, {14, "910"}, {25, "\"領収書'あり'\""}})}));
    io.SetLogTxtWrite(true);
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_EQ(io.OKCount(), 4);
    EXPECT_EQ(io.ErrCount(), 0);
    EXPECT_TRUE(io.FileError().isEmpty());
    EXPECT_EQ(io.MessageText(), QStringLiteral("\"1\"件をｲﾝﾎﾟｰﾄ中です…"));
    EXPECT_EQ(Entries(), 4);
    // Voucher numbers 5, 5, 6, 0 become 1, 1, 2, 0; link 入:3 becomes kind 13 number 1 on both lines.
    EXPECT_EQ(Rows(QStringLiteral("SELECT DNUM,LINKKUB,LINKREC FROM SIWAKE_VIEW WHERE TAISHAKU=1 ORDER BY SWKREC")),
              (QStringList{"DNUM=1\tLINKKUB=13\tLINKREC=1", "DNUM=1\tLINKKUB=13\tLINKREC=1",
                           "DNUM=2\tLINKKUB=0\tLINKREC=0", "DNUM=0\tLINKKUB=0\tLINKREC=0"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT KINGAKU,KESSAN,FUSEN1,TAXCALCU,AUTCALCU FROM SIWAKE "
                                  "WHERE TAISHAKU=1 AND SWKREC=(SELECT MIN(SWKREC)+1 FROM SIWAKE)")),
              QStringList{"KINGAKU=1234\tKESSAN=0\tFUSEN1=0\tTAXCALCU=0\tAUTCALCU=1"});
    EXPECT_EQ(Text(QStringLiteral("SELECT TEKTEXT FROM SIWAKE WHERE TAISHAKU=1 AND HCODE='2'")), QString(50, QChar(u'あ')));
    EXPECT_EQ(Text(QStringLiteral("SELECT HNAME FROM SIWAKE WHERE TAISHAKU=1 AND HCODE='2'")), QStringLiteral("南北信金"));
    EXPECT_EQ(Text(QStringLiteral("SELECT BNAME||'/'||COMMENT FROM SIWAKE WHERE TAISHAKU=1 AND BCODE='01'")),
              QStringLiteral("営業部/領収書\"あり\""));
    // The file is marked; the log file was opened but holds no line.
    EXPECT_TRUE(ReadFile(path).endsWith(".Lock\r\n"));
    EXPECT_TRUE(QFileInfo::exists(io.LogTxtPath()));
    EXPECT_TRUE(QFileInfo(io.LogTxtPath()).fileName().startsWith(QStringLiteral("importlog")));

    // A marked file is refused while WriteLock is set; without it the file is
    // imported again and gets no second mark.
    EXPECT_FALSE(Import(path));
    EXPECT_TRUE(io.Locked());
    EXPECT_EQ(Entries(), 4);
    io.WriteLock = false;
    ASSERT_TRUE(Import(path));
    EXPECT_EQ(Entries(), 8);
    EXPECT_EQ(ReadFile(path).count(".Lock"), 1);
    // The second run's vouchers are new numbers again.
    EXPECT_EQ(Int(QStringLiteral("SELECT MAX(DNUM) FROM SIWAKE")), 4);
}

// A tax typed by hand below its amount is taken as typed, also where the
// computed tax would differ by a few yen.
TEST_F(SiwakeIOTest, APlausibleTypedTaxIsTakenAsTyped)
{
    const QString path = WriteFile(QStringLiteral("tax.txt"),
                                   FileOf({Line({{15, "892000"}, {16, "81097"}, {18, "0"}})}));
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_EQ(io.OKCount(), 1);
    EXPECT_EQ(Text(QStringLiteral("SELECT ZEIGAKU FROM SIWAKE WHERE TAISHAKU=1")), QStringLiteral("81097"));
    EXPECT_EQ(Text(QStringLiteral("SELECT SUM(KAS_NUK)||'/'||SUM(KAS_TAX) FROM KAMOKU_MS WHERE KCODE='K003'")),
              QStringLiteral("810903.0000/81097.0000"));
}

TEST_F(SiwakeIOTest, EveryEncodingAndLineEndImportsTheSame)
{
    const QString text = (QStringList{QStringLiteral("山田商店"), Line({{21, "\"髙橋様　①番\""}})}).join(QStringLiteral("\r\n"));
    QByteArray lf = text.toUtf8();
    lf.replace("\r\n", "\n");
    const std::pair<const char*, QByteArray> files[] = {
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF") + text.toUtf8() + "\r\n"},
        {"utf8.txt", text.toUtf8()},  // last line without a line break
        {"lf.txt", lf + "\n"},
        {"sjis.txt", platform::encodeText(text + QStringLiteral("\r\n"), platform::TextEncoding::ShiftJis)},
        // UTF-8 whose first letters look like Shift_JIS ("×" is C3 97).
        {"utf8times.txt", QStringLiteral("// ×印は数量\r\n").toUtf8() + text.toUtf8() + "\r\n"},
        // Shift_JIS whose first Japanese letters stand after a head of plain
        // ASCII longer than the sample the encoding is first guessed from.
        {"sjisasciihead.txt", QByteArray("// date,voucher,debit,credit,amount\r\n").repeated(16) +
                                  platform::encodeText(text + QStringLiteral("\r\n"), platform::TextEncoding::ShiftJis)},
        // Shift_JIS as Windows writes it, its first Japanese letter an IBM
        // extension (ⅰ FA 40); UTF-8 without a mark, its first letter one of
        // four bytes. Both first look like EUC-JP.
        {"sjisibmhead.txt", QByteArray("// \xFA\x40\r\n") +
                                platform::encodeText(text + QStringLiteral("\r\n"), platform::TextEncoding::ShiftJis)},
        {"utf8astralhead.txt", QStringLiteral("// 𠮷\r\n").toUtf8() + text.toUtf8() + "\r\n"},
    };
    // The same entry in every file: each is taken on purpose (the data set
    // knows the lines once imported, whatever their encoding).
    io.WriteLock = false;
    int n = 0;
    for (const auto& [name, bytes] : files) {
        const QString path = WriteFile(QString::fromLatin1(name), bytes);
        ASSERT_TRUE(Import(path)) << name << " " << io.FileError().toStdString();
        EXPECT_EQ(io.OKCount(), 1) << name;
        EXPECT_EQ(Entries(), ++n) << name;
        // The lock line is never glued to a last line without a break.
        const QByteArray after = ReadFile(path);
        EXPECT_TRUE(after.endsWith("\r\n.Lock\r\n") || after.endsWith("\n.Lock\r\n")) << name;
        EXPECT_TRUE(io.IsLockedFile(path, QStringLiteral("\t"))) << name;
    }
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND TEKTEXT='髙橋様　①番'")), 8);
}

TEST_F(SiwakeIOTest, BadFilesWriteNothingAndReportEveryLine)
{
    struct Case {
        const char* name;
        QStringList bad;   // lines after one good line
        int lineNo;        // of the first rejection
        QChar kind;
        int32_t number;
        QString reason;
        std::function<void()> setup;
        bool plain = true;  // also in the plain variant (else the consolidation's only)
    };
    const QString truncated = Line().left(Line().indexOf(QStringLiteral("\t11000")));
    const Case cases[] = {
        {"truncated", {Line(), truncated}, 3, u'W', 1, SiwakeMsg::TooFewFields, nullptr},
        {"too many fields", {Line() + QStringLiteral("\tx")}, 2, u'W', 1, SiwakeMsg::TooManyFields, nullptr},
        {"unknown account", {Line({{6, "199"}})}, 2, u'E', 11, QStringLiteral("借方の科目コードの設定が不正です。"), nullptr},
        {"unknown branch", {Line({{4, "01"}})}, 2, u'W', 3, SiwakeMsg::UnknownBranch, nullptr},
        {"outside the year", {Line({{0, "2027/01/05"}})}, 2, u'E', 1,
         QStringLiteral("日付が会計期間外または、決算区分の設定が不正です。"), nullptr},
        {"locked period", {Line({{0, "2026/03/31"}})}, 2, u'E', 3, QStringLiteral("日付に監査済みの日付が設定されました。"),
         [] {
             AccInf.KANSA_LOCK = 1;
             AccInf.KANSA_DATE = TDateTime::encodeDate(2026, 4, 10);
             AccInf.KANSA_FIXDATE = TDateTime::encodeDate(2026, 3, 31);
             SystemDef.OPLevel = 1;
         }},
        {"amount too large", {Line({{15, "10000000000"}})}, 2, u'E', 31,
         QStringLiteral("金額の設定が不正です。（桁数オーバー）"), nullptr},
        {"amount beyond the money type", {Line({{15, "99999999999999999999"}})}, 2, u'E', 31,
         QStringLiteral("金額の設定が不正です。（桁数オーバー）"), nullptr},
        {"negative amount", {Line({{15, "-500"}})}, 2, u'E', 31, QStringLiteral("金額にマイナス値が設定されました。"),
         nullptr},
        {"fraction of a yen", {Line({{15, "1234.55"}})}, 2, u'E', 31, SiwakeMsg::AmountFraction, nullptr},
        // Decimal text only: grouped digits or words are no amount, not an amount of 0.
        {"amount with thousands separators", {Line({{15, "892,000"}})}, 2, u'E', 31, SiwakeMsg::AmountNotNumber,
         nullptr},
        {"amount in words", {Line({{15, "千円"}})}, 2, u'E', 31, SiwakeMsg::AmountNotNumber, nullptr},
        {"empty amount", {Line({{15, ""}})}, 2, u'E', 31, QStringLiteral("金額の設定が不正です。（０円 または null）"),
         nullptr},
        {"fraction of a yen in the tax", {Line({{16, "100.5"}})}, 2, u'E', 31, SiwakeMsg::TaxFraction, nullptr},
        // A tax typed by hand that would otherwise be entered as 0, or with more digits than an amount takes.
        {"tax with a thousands separator", {Line({{16, "1,000"}, {18, "0"}})}, 2, u'E', 31, SiwakeMsg::TaxNotNumber,
         nullptr},
        {"negative tax", {Line({{16, "-100"}, {18, "0"}})}, 2, u'E', 31, SiwakeMsg::TaxNegative, nullptr},
        {"tax beyond the amount's digits", {Line({{16, "10000000000"}, {18, "0"}})}, 2, u'E', 31,
         SiwakeMsg::TaxTooLarge, nullptr},
        // A date typed into the branch column: refused with its line, no engine error.
        {"branch code of four characters", {Line({{4, "2026"}})}, 2, u'W', 3, SiwakeMsg::UnknownBranch, nullptr},
        // An entry without a date keeps its empty first field and is refused for the date.
        {"no date", {Line({{0, ""}})}, 2, u'E', 1, QStringLiteral("日付が会計期間外または、決算区分の設定が不正です。"),
         nullptr},
        // Codes no account of the data set has, or longer than a code column.
        {"unknown credit account", {Line({{11, "998"}})}, 2, u'E', 21, QStringLiteral("貸方の科目コードの設定が不正です。"),
         nullptr},
        // A sub-account or department the data set does not keep for the account.
        {"sub-account the data set lacks", {Line({{7, "77"}})}, 2, u'E', 11,
         QStringLiteral("借方の科目コードの設定が不正です。"), nullptr},
        {"department the data set lacks", {Line({{13, "99"}})}, 2, u'E', 21,
         QStringLiteral("貸方の科目コードの設定が不正です。"), nullptr},
        {"account code of eleven characters", {Line({{6, "12345678901"}})}, 2, u'E', 11,
         QStringLiteral("借方の科目コードの設定が不正です。"), nullptr},
        {"sub-account code of eleven characters", {Line({{7, "12345678901"}})}, 2, u'E', 11,
         QStringLiteral("借方の科目コードの設定が不正です。"), nullptr},
        {"department code of eleven characters", {Line({{13, "12345678901"}})}, 2, u'E', 21,
         QStringLiteral("貸方の科目コードの設定が不正です。"), nullptr},
        // The plain import takes the group from the account; the consolidation writes the file's.
        {"account group of eleven characters", {Line({{10, "12345678901"}})}, 2, u'E', 21,
         QStringLiteral("貸方の科目コードの設定が不正です。"), nullptr, false},
        // A typed tax as large as the amount it is part of, or larger: the
        // net amount would be zero or negative.
        {"typed tax three times the amount", {Line({{15, "892000"}, {16, "2676000"}, {18, "0"}})}, 2, u'E', 31,
         SiwakeMsg::TaxNotBelowAmount, nullptr},
        {"typed tax equal to the amount", {Line({{15, "892000"}, {16, "892000"}, {18, "0"}})}, 2, u'E', 31,
         SiwakeMsg::TaxNotBelowAmount, nullptr},
        {"typed tax beyond an amount without it", {Line({{15, "1000"}, {16, "1500"}, {18, "0"}, {19, "1"}})}, 2, u'E',
         31, SiwakeMsg::TaxNotBelowAmount, nullptr},
        // A code or switch of the figures that is no number is not read as 0
        // (another rate, tax code, computation or period).
        {"rate kind in full-width digits", {Line({{20, "８"}})}, 2, u'E', 31,
         SiwakeMsg::CodeNotNumber.arg(QStringLiteral("税率区分")), nullptr},
        {"debit tax code with a letter", {Line({{9, "31O"}})}, 2, u'E', 31,
         SiwakeMsg::CodeNotNumber.arg(QStringLiteral("借方消費税コード")), nullptr},
        {"credit tax code with a point", {Line({{14, "110.0"}})}, 2, u'E', 31,
         SiwakeMsg::CodeNotNumber.arg(QStringLiteral("貸方消費税コード")), nullptr},
        {"settlement switch in words", {Line({{1, "決算"}})}, 2, u'E', 31,
         SiwakeMsg::CodeNotNumber.arg(QStringLiteral("決算区分")), nullptr},
        {"tax computation switch in words", {Line({{18, "自動"}})}, 2, u'E', 31,
         SiwakeMsg::CodeNotNumber.arg(QStringLiteral("税額自動区分")), nullptr},
    };
    // The consolidation variant reads the same lines with its eleven fields more.
    const QString tail = QStringLiteral("\t\"\"\t\"\"\t\"\"\t0\t\"\"\t\"\"\t\"\"\t0\t\"\"\t\"\"\t\"\"");
    for (const bool gassan : {false, true})
    for (const Case& c : cases) {
        if (!gassan && !c.plain)
            continue;
        SCOPED_TRACE(gassan ? "consolidation" : "plain");
        journaltest::SetUpSettings();
        if (c.setup)
            c.setup();
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        in.SetLogTxtWrite(true);
        in.GassanIO = gassan;
        QStringList lines = QStringList{Line()} + c.bad;
        if (gassan)
            for (QString& l : lines)
                if (l.count(QLatin1Char('\t')) >= 29)
                    l += tail;
        const QString path = WriteFile(QStringLiteral("bad.txt"), FileOf(lines));
        QFile::remove(in.LogTxtPath());
        EXPECT_TRUE(in.fnSiwakeInput(path, QStringLiteral("\t"))) << c.name;
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        ExpectEmptyJournal();
        EXPECT_EQ(in.OKCount(), 0) << c.name;
        EXPECT_EQ(in.FileError(), SiwakeMsg::ImportRolledBack) << c.name;
        EXPECT_FALSE(ReadFile(path).contains(".Lock")) << c.name;
        if (in.RejectedLines().empty()) {
            ADD_FAILURE() << c.name << ": nothing rejected";
            continue;
        }
        const TSiwakeRejectedLine& r = in.RejectedLines().front();
        EXPECT_EQ(r.LineNo, c.lineNo) << c.name;
        EXPECT_EQ(r.Kind, c.kind) << c.name;
        EXPECT_EQ(r.Number, c.number) << c.name;
        EXPECT_EQ(r.Reason, c.reason) << c.name;
        EXPECT_EQ(in.LogList().at(0), QStringLiteral("// ") + c.reason) << c.name;
        const QString log = QString::fromUtf8(ReadFile(in.LogTxtPath()));
        EXPECT_TRUE(log.contains(QStringLiteral(" %1行目 %2-%3:%4").arg(c.lineNo).arg(c.kind).arg(c.number).arg(c.reason)))
            << c.name << log.toStdString();
        QFile::remove(in.LogTxtPath());
    }
}

// A Shift_JIS file whose only Japanese is half-width kana in pairs that also
// form UTF-8 ("ﾄｱﾃｽ" is C4 B1 C3 BD, "ıý" as UTF-8) is read as Shift_JIS: its
// company name matches and its texts arrive as written.
TEST_F(SiwakeIOTest, HalfWidthKanaThatAlsoReadsAsUtf8IsShiftJis)
{
    const QString kana = QStringLiteral("ﾄｱﾃｽ");
    AccInf.SHOUGOU = kana;
    const QString text = (QStringList{kana, Line({{21, QStringLiteral("\"ﾃｽﾄｱ\"")}})}).join(QStringLiteral("\r\n")) +
                         QStringLiteral("\r\n");
    const QByteArray bytes = platform::encodeText(text, platform::TextEncoding::ShiftJis);
    ASSERT_TRUE(bytes.startsWith("\xC4\xB1\xC3\xBD"));
    const QString path = WriteFile(QStringLiteral("kana.txt"), bytes);
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_TRUE(io.ShougouOK());
    EXPECT_EQ(io.OKCount(), 1);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND TEKTEXT=:T"), {{"T", QStringLiteral("ﾃｽﾄｱ")}}), 1);
}

// The import log beside the file is written only in the file's folder: a
// log of today's name that is a link to a file beside the folder refuses the
// import in words before anything is entered, and the file it names is kept.
TEST_F(SiwakeIOTest, TheImportLogNeverReachesOutsideTheFilesFolder)
{
    QTemporaryDir beside;
    const QString victim = QDir(beside.path()).filePath(QStringLiteral("keep.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep\n");
    }
    const QString log = fnImportLogPath(dir.path(), TDateTime::today());
    ASSERT_TRUE(QFile::link(victim, log));
    // A line the import refuses, which goes to the log.
    const QString path = WriteFile(QStringLiteral("bad.txt"), FileOf({Line({{6, "199"}})}));
    io.SetLogTxtWrite(true);
    EXPECT_FALSE(Import(path));
    EXPECT_EQ(io.FileError(), SiwakeMsg::LogOutside.arg(QDir::toNativeSeparators(log)));
    EXPECT_EQ(ReadFile(victim), QByteArray("keep\n"));
    EXPECT_FALSE(ReadFile(path).contains(".Lock"));
    ExpectEmptyJournal();
}

TEST_F(SiwakeIOTest, WrongEncodingAndForeignFileAreRefused)
{
    const QString text = (QStringList{QStringLiteral("山田商店"), Line()}).join(QStringLiteral("\r\n"));
    const QString euc = WriteFile(QStringLiteral("euc.txt"), platform::encodeText(text, platform::TextEncoding::EucJp));
    EXPECT_FALSE(Import(euc));
    EXPECT_EQ(io.FileError(), SiwakeMsg::WrongEncoding);
    const QString foreign = WriteFile(QStringLiteral("foreign.txt"), FileOf({Line()}, QStringLiteral("鈴木商店")));
    EXPECT_FALSE(Import(foreign));
    EXPECT_FALSE(io.ShougouOK());
    // A folder or a pipe given as the file: refused at once. Opening a pipe
    // would wait for a writer; the watchdog stands in for one after a while,
    // so that a wait fails the test instead of hanging it.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = QDir(dir.path()).filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        const nvtest::PipeWatchdog watchdog(fifo);
        for (const QString& path : {folder, fifo}) {
            EXPECT_FALSE(Import(path)) << path.toStdString();
            EXPECT_EQ(io.FileError(), SiwakeMsg::FileRefFailed) << path.toStdString();
        }
        const int shown = messages.count();
        EXPECT_FALSE(io.IsLockedFile(fifo, QStringLiteral("\t")));
        EXPECT_EQ(messages.count(), shown + 1);  // "the file cannot be read", not a wait
    }
    const QString onlyName = WriteFile(QStringLiteral("name.txt"), FileOf({}));
    EXPECT_TRUE(Import(onlyName));
    EXPECT_EQ(io.OKCount() + io.ErrCount(), 0);
    EXPECT_FALSE(ReadFile(onlyName).contains(".Lock"));
    ExpectEmptyJournal();
}

TEST_F(SiwakeIOTest, ReimportAfterFailureNeverDuplicates)
{
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << Line({{2, QString::number(i)}, {15, QString::number(1000 + i)}});
    lines[99] = Line({{6, "199"}});  // line 100: unknown account
    const QString path = WriteFile(QStringLiteral("month.txt"), FileOf(lines));
    io.SetLogFormatType(1);
    EXPECT_TRUE(Import(path));
    EXPECT_EQ(io.ErrCount(), 1);
    EXPECT_EQ(io.RejectedLines().front().LineNo, 100);
    EXPECT_TRUE(io.LogList().last().startsWith(QStringLiteral("(日付:2026/04/01 科目:199/411 摘要:店頭売上 金額:11000) ")));
    ExpectEmptyJournal();
    // Corrected and imported again: every entry once.
    lines[99] = Line({{2, "100"}, {15, "1100"}});
    WriteFile(QStringLiteral("month.txt"), FileOf(lines));
    ASSERT_TRUE(Import(path));
    EXPECT_EQ(io.OKCount(), 120);
    EXPECT_EQ(Entries(), 120);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(DISTINCT DNUM) FROM SIWAKE")), 120);
}

TEST_F(SiwakeIOTest, TheMarkFollowsTheCommitAndAMarkThatCannotBeWrittenIsReported)
{
    // A file on a disk with no room left: the entries are committed first,
    // then the lock line cannot be written. The user is told both, and the
    // file does not claim to be imported.
    nvtest::FullFileSystem fs;
    QByteArray bytes = FileOf({Line(), Line({{15, "500"}})});
    // A comment line makes the file fill its last page exactly, so that the
    // lock line needs room the disk does not have.
    const qsizetype pad = (4096 - (bytes.size() + 4) % 4096) % 4096;
    bytes += "//" + QByteArray(pad, 'x') + "\r\n";
    ASSERT_EQ(bytes.size() % 4096, 0);
    const QString path = fs.filePath(QStringLiteral("full.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    fs.fill(0);
    ASSERT_TRUE(Import(path));
    EXPECT_EQ(io.OKCount(), 2);
    EXPECT_EQ(io.FileError(), SiwakeMsg::MarkFailed);
    EXPECT_EQ(Entries(), 2);
    EXPECT_FALSE(ReadFile(path).contains(".Lock"));
}

TEST_F(SiwakeIOTest, AnImportLogThatCannotBeWrittenEntersNothing)
{
    // Today's log is there already and fills its last page; the disk is
    // full. The line of another branch must go to the log, which fails: the
    // run then enters nothing, and says so.
    AddBranches();
    nvtest::FullFileSystem fs;
    const QString path = fs.filePath(QStringLiteral("branch.txt"));
    const QByteArray text = FileOf({Line({{4, "01"}}), Line({{4, "02"}})});
    auto write = [](const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write(path, text);
    const QString log = fnImportLogPath(fs.path(), TDateTime::today());
    write(log, "//" + QByteArray(4092, 'x') + "\r\n");
    fs.fill(0);
    io.SetSCODE(QStringLiteral("01"));
    io.SetLogTxtWrite(true);
    EXPECT_ANY_THROW(io.fnSiwakeInput(path, QStringLiteral("\t")));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(io.OKCount(), 0);
    EXPECT_FALSE(ReadFile(path).contains(".Lock"));
    // With room again the same file goes in once, its log line written.
    fs.makeRoom();
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_EQ(Entries(), 1);
    EXPECT_TRUE(ReadFile(path).endsWith(".Lock\r\n"));
    EXPECT_TRUE(QString::fromUtf8(ReadFile(log)).contains(QStringLiteral(" 2行目 W-2:") + SiwakeMsg::OtherBranch));
}

TEST_F(SiwakeIOTest, KilledAtAnyMomentTheFileIsMarkedOnlyWhenItsEntriesAreIn)
{
    if (nvtest::isCrashChild()) {
        dm.IBDatabaseDAT.Close();
        dm.IBDatabaseDAT.DatabaseName = nvtest::crashArg(QStringLiteral("DB"));
        dm.IBDatabaseDAT.Open();
        io.SetLogTxtWrite(true);
        io.fnSiwakeInput(nvtest::crashArg(QStringLiteral("FILE")), QStringLiteral("\t"));
        return;
    }
    const QByteArray text = FileOf({Line(), Line({{2, "2"}}), Line({{2, "3"}, {15, "700"}})});
    const QString file = WriteFile(QStringLiteral("crash.txt"), text);
    const QString db = ds.Path();
    const QString pristine = QDir(dir.path()).filePath(QStringLiteral("pristine.fdb"));
    dm.IBDatabaseDAT.Close();  // the embedded engine opens a file for one process
    ASSERT_TRUE(QFile::copy(db, pristine));
    const QString before = nvtest::tableSnapshot(db);
    auto restore = [&] {
        QFile::remove(db);
        QFile::copy(pristine, db);
        WriteFile(QStringLiteral("crash.txt"), text);
    };
    nvtest::CrashPlan plan;
    plan.args[QStringLiteral("DB")] = db;
    plan.args[QStringLiteral("FILE")] = file;
    const QStringList points = nvtest::crashPointsReached(plan);
    EXPECT_EQ(points, (QStringList{"journal.before-transaction", "journal.entry-written", "journal.lines-read",
                                   "journal.before-commit", "journal.after-commit", "journal.marked"}));
    for (const QString& point : points) {
        restore();
        plan.atPoint = point;
        plan.pointHit = point == QStringLiteral("journal.entry-written") ? 2 : 1;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << point.toStdString() << " " << r.describe().toStdString();
        const bool marked = ReadFile(file).contains(".Lock");
        const bool entered = nvtest::tableSnapshot(db) != before;
        // Never "already imported" with nothing imported.
        EXPECT_TRUE(entered || !marked) << point.toStdString();
        const bool committed = point == QStringLiteral("journal.after-commit") || point == QStringLiteral("journal.marked");
        EXPECT_EQ(entered, committed) << point.toStdString();
        EXPECT_EQ(marked, point == QStringLiteral("journal.marked")) << point.toStdString();
        // A re-run completes, or refuses a file whose entries are in (and
        // gives it the lock line it lacks): every entry once, the file marked.
        dm.IBDatabaseDAT.Open();
        io.SetLogTxtWrite(true);
        EXPECT_EQ(Import(file), !entered) << point.toStdString();
        if (entered && !marked) {
            EXPECT_TRUE(io.FileError().startsWith(SiwakeMsg::ImportedBefore.left(8))) << io.FileError().toStdString();
        }
        EXPECT_EQ(Entries(), 3) << point.toStdString();
        EXPECT_EQ(Int(QStringLiteral("SELECT SUM(KAR_NUK+KAR_TAX) FROM KAMOKU_MS")), 11000 + 11000 + 700) << point.toStdString();
        EXPECT_TRUE(ReadFile(file).endsWith(".Lock\r\n")) << point.toStdString();
        EXPECT_EQ(ReadFile(file).count(".Lock"), 1) << point.toStdString();
        // Without its lock line the file is still known.
        WriteFile(QStringLiteral("crash.txt"), text);
        EXPECT_FALSE(Import(file)) << point.toStdString();
        EXPECT_EQ(Entries(), 3) << point.toStdString();
        dm.IBDatabaseDAT.Close();
    }
}

// What the engine's statistics (the services' database statistics, as
// gstat -r -i shows them) count in the journal table SIWAKE: its rows, their
// older versions and the entries of each of its indexes.
struct JournalCounts {
    qint64 records = -1;
    qint64 versions = -1;
    QMap<QString, qint64> indexEntries;
};

JournalCounts CountJournal(const QStringList& service, const QString& database)
{
    QProcess p;
    // The statistics only read the file. The engine's tool itself now and
    // then dies of a signal on a file a killed program left (seen once in
    // three runs on two busy cores); it is asked again, a few times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        p.start(QStringLiteral("fbsvcmgr"), service + QStringList{QStringLiteral("action_db_stats"), QStringLiteral("dbname"),
                                                                  database, QStringLiteral("sts_record_versions"),
                                                                  QStringLiteral("sts_idx_pages")});
        EXPECT_TRUE(p.waitForFinished(nvtest::kHangGuardMs));
        if (p.exitStatus() == QProcess::NormalExit)
            break;
        std::printf("fbsvcmgr died of signal %d; asked again\n", p.exitCode());
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    JournalCounts counts;
    const QRegularExpression table(QStringLiteral("^(\\S+) \\(\\d+\\)"));
    const QRegularExpression index(QStringLiteral("^\\s+Index (\\S+) \\(\\d+\\)"));
    const QRegularExpression number(QStringLiteral("(total records|total versions|nodes): (\\d+)"));
    QString current;
    QString currentIndex;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (const auto m = table.match(line); m.hasMatch()) {
            current = m.captured(1);
            continue;
        }
        if (current != QStringLiteral("SIWAKE"))
            continue;
        if (const auto m = index.match(line); m.hasMatch()) {
            currentIndex = m.captured(1);
            continue;
        }
        for (auto it = number.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            const qint64 n = m.captured(2).toLongLong();
            if (m.captured(1) == QStringLiteral("total records"))
                counts.records = n;
            else if (m.captured(1) == QStringLiteral("total versions"))
                counts.versions = n;
            else if (!currentIndex.isEmpty())
                counts.indexEntries[currentIndex] = n;
        }
    }
    return counts;
}

// A run of the journal import killed halfway leaves what it wrote in the
// data set: record versions of a transaction that never committed and (when
// the embedded engine's cache had written them out) index entries whose rows
// never reached the disk. The next import of the same file clears them away
// before its own transaction starts, on a local data set and on a server.
class SiwakeIOKilledRun : public SiwakeIOTest {
protected:
    static constexpr int EntriesInFile = 1200;
    static QByteArray ManyEntries()
    {
        QStringList lines;
        for (int i = 0; i < EntriesInFile; ++i)
            lines << Line({{0, QStringLiteral("2026/04/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                           {2, QString::number(1 + i / 28)},
                           {15, QString::number(1000 + i)}});
        return FileOf(lines);
    }

    // The child's part: the import of the file into the data set, killed by
    // the parent at a crash point; on a server the child kills the server
    // itself when the progress line reaches KILL_AT entries.
    void RunChild()
    {
        dm.IBDatabaseDAT.Close();
        dm.IBDatabaseDAT.DatabaseName = nvtest::crashArg(QStringLiteral("DB"));
        dm.IBDatabaseDAT.Params = nvtest::crashArg(QStringLiteral("PARAMS")).split(QLatin1Char('\n'));
        dm.IBDatabaseDAT.Open();
        const pid_t serverPid = static_cast<pid_t>(nvtest::crashArg(QStringLiteral("SERVER_PID")).toLongLong());
        const QString killAt = QStringLiteral("\"%1\"").arg(nvtest::crashArg(QStringLiteral("KILL_AT")));
        // What the progress window would show, line by line, as it is shown.
        QFile shown(nvtest::crashArg(QStringLiteral("SHOWN")));
        if (!shown.fileName().isEmpty())
            shown.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        io.SetProgressProc([&](const QString& text) {
            if (shown.isOpen())
                shown.write(text.toUtf8() + '\n');
            if (serverPid > 0 && text.startsWith(killAt))
                ::kill(serverPid, SIGKILL);
        });
        try {
            io.fnSiwakeInput(nvtest::crashArg(QStringLiteral("FILE")), QStringLiteral("\t"));
        } catch (const std::exception&) {
        }
    }

    // An import of the file killed at three quarters, on a local data set
    // (the program killed) or on a server (the server killed, the data set
    // then served by another one). Leaves the data module closed. Counting
    // what the run left starts a transaction on the data set; with look
    // false it is left out, so nothing has started there since the kill.
    void KillAnImport(bool onServer, bool look = true)
    {
        dm.IBDatabaseDAT.Close();
        ds.Disconnect();
        file = ds.Path();
        name = file;
        params = dm.IBDatabaseDAT.Params;
        service = QStringList{QStringLiteral("service_mgr"), QStringLiteral("user"), QStringLiteral("SYSDBA")};
        if (onServer) {
            server = std::make_unique<testsupport::FbServer>();
            file = server->dataDir() + QStringLiteral("/journal.fdb");
            ASSERT_TRUE(QFile::copy(ds.Path(), file));
            name = server->remoteName(QStringLiteral("journal.fdb"));
        }
        // A small page cache: the killed run's index pages reach the disk long
        // before its end, as they do with a large file and the usual cache.
        ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                             QStringLiteral("-buffers"), QStringLiteral("50"), file}),
                  0);
        path = WriteFile(QStringLiteral("many.txt"), ManyEntries());
        plan.args[QStringLiteral("FILE")] = path;
        if (!onServer) {
            setPlanTarget();
            plan.atPoint = QStringLiteral("journal.entry-written");
            plan.pointHit = EntriesInFile * 3 / 4;
            const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
            ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
        } else {
            // A server undoes the run of a client that went away; one that
            // stopped itself (a power cut) leaves the run as the embedded
            // engine does. The data set then goes on with another server.
            params = server->params();
            setPlanTarget();
            plan.args[QStringLiteral("SERVER_PID")] = QString::number(server->pid());
            plan.args[QStringLiteral("KILL_AT")] = QString::number(EntriesInFile * 3 / 4);
            const nvtest::CrashOutcome run = nvtest::runCrashChild(plan);
            ASSERT_EQ(run.exitCode, 0) << run.describe().toStdString();
            server->kill();  // gone already: this takes its end
            auto next = std::make_unique<testsupport::FbServer>();
            const QString moved = next->dataDir() + QStringLiteral("/journal.fdb");
            ASSERT_TRUE(QFile::copy(file, moved));
            file = moved;
            name = next->remoteName(QStringLiteral("journal.fdb"));
            params = next->params();
            service = QStringList{QStringLiteral("127.0.0.1/%1:service_mgr").arg(next->port()), QStringLiteral("user"),
                                  QStringLiteral("SYSDBA"), QStringLiteral("password"), next->password()};
            server = std::move(next);
            plan.args.remove(QStringLiteral("SERVER_PID"));
            setPlanTarget();
        }
        if (!look)
            return;
        const JournalCounts killedCounts = CountJournal(service, file);
        qint64 left = killedCounts.records + killedCounts.versions;
        for (const qint64 n : killedCounts.indexEntries)
            left += n;
        ASSERT_GT(left, 0) << "the killed run left nothing to clear";
    }

    void setPlanTarget()
    {
        plan.args[QStringLiteral("DB")] = name;
        plan.args[QStringLiteral("PARAMS")] = params.join(QLatin1Char('\n'));
    }

    void OpenDataModule()
    {
        dm.IBDatabaseDAT.DatabaseName = name;
        dm.IBDatabaseDAT.Params = params;
        dm.IBDatabaseDAT.Open();
    }

    // Every entry of the file once, the totals right.
    void ExpectTheFileImportedOnce()
    {
        EXPECT_EQ(io.OKCount(), EntriesInFile);
        EXPECT_EQ(Entries(), EntriesInFile);
        const qint64 sum = static_cast<qint64>(EntriesInFile) * 1000 +
                           static_cast<qint64>(EntriesInFile) * (EntriesInFile - 1) / 2;
        EXPECT_EQ(Int(QStringLiteral("SELECT SUM(KAS_NUK+KAS_TAX) FROM KAMOKU_MS WHERE KCODE='K003'")), sum);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(DISTINCT HIZUKE||'/'||SDAYNUM) FROM SIWAKE WHERE TAISHAKU=1")),
                  EntriesInFile);
    }

    std::unique_ptr<testsupport::FbServer> server;
    QString file;      // the data set's file on this machine
    QString name;      // as the program opens it
    QStringList params;
    QStringList service;  // fbsvcmgr's arguments for the services that hold it
    QString path;      // the journal file
    nvtest::CrashPlan plan;
};

class SiwakeIOKilledRunTest : public SiwakeIOKilledRun, public ::testing::WithParamInterface<bool> {};

TEST_P(SiwakeIOKilledRunTest, TheNextImportClearsAKilledRunsTracesBeforeItStarts)
{
    if (nvtest::isCrashChild()) {
        RunChild();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(KillAnImport(GetParam()));

    // The next run, stopped just before its transaction starts: the dead
    // run's versions and index entries are gone.
    plan.atPoint = QStringLiteral("journal.before-transaction");
    plan.pointHit = 1;
    plan.args[QStringLiteral("SHOWN")] = QDir(dir.path()).filePath(QStringLiteral("shown.txt"));
    const nvtest::CrashOutcome stopped = nvtest::runCrashChild(plan);
    ASSERT_TRUE(stopped.killed) << stopped.describe().toStdString();
    // The user saw what the wait was for.
    const QStringList shown = QString::fromUtf8(ReadFile(plan.args[QStringLiteral("SHOWN")])).split(u'\n');
    EXPECT_TRUE(shown.contains(SiwakeMsg::ClearingCutOffRun)) << shown.join(u'|').toStdString();
    const JournalCounts cleared = CountJournal(service, file);
    EXPECT_EQ(cleared.records, 0);
    EXPECT_EQ(cleared.versions, 0);
    ASSERT_FALSE(cleared.indexEntries.isEmpty());
    for (auto it = cleared.indexEntries.cbegin(); it != cleared.indexEntries.cend(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString();

    // The import itself, and the data set no longer carries an uncommitted
    // run (the next import has nothing to clear).
    OpenDataModule();
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    ExpectTheFileImportedOnce();
    const TIBDatabase::TransactionMarks marks = dm.IBDatabaseDAT.GetTransactionMarks();
    EXPECT_GE(marks.OldestInteresting, marks.OldestActive - 1);
    dm.IBDatabaseDAT.Close();
}

// Another user works in the data set (a statement on the journal open in a
// transaction of theirs) when the import finds a killed run: the clearing
// does not wait for them, and the file goes in whole.
TEST_F(SiwakeIOKilledRun, AnotherUserOnTheServerDoesNotHoldTheImportBack)
{
    if (nvtest::isCrashChild()) {
        RunChild();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(KillAnImport(true));
    TIBDatabase otherDb;
    otherDb.DatabaseName = name;
    otherDb.Params = params;
    otherDb.Open();
    TIBTransaction otherTr(&otherDb);
    otherTr.StartTransaction();
    TIBSQL other(&otherDb, &otherTr);
    other.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE HIZUKE >= '2026-04-01'"));
    other.ExecQuery();
    EXPECT_EQ(other.Fields(0).AsInteger(), 0);

    OpenDataModule();
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_LT(took.elapsed(), 60000);
    ExpectTheFileImportedOnce();
    other.Close();
    otherTr.Commit();
    otherDb.Close();
    dm.IBDatabaseDAT.Close();
}

// An import that does not look the file up among the imported ones (the
// consolidation's, WriteLock off) starts no transaction before it looks for a
// killed run: when nothing else has run on the data set since the kill, its
// check is the first transaction the data set sees. The killed run is found
// and cleared all the same, and every entry of the file goes in once.
TEST_F(SiwakeIOKilledRun, AnImportOpeningTheFirstTransactionAfterAKillClearsTheKilledRun)
{
    if (nvtest::isCrashChild()) {
        RunChild();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(KillAnImport(false, false));
    OpenDataModule();
    ASSERT_FALSE(dm.IBTransactionDAT.Active());
    io.WriteLock = false;
    QStringList shown;
    io.SetProgressProc([&shown](const QString& text) { shown << text; });
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_TRUE(shown.contains(SiwakeMsg::ClearingCutOffRun)) << shown.mid(0, 5).join(u'|').toStdString();
    ExpectTheFileImportedOnce();
    // Nothing of the killed run is left for the next one to walk.
    const TIBDatabase::TransactionMarks marks = dm.IBDatabaseDAT.GetTransactionMarks();
    EXPECT_GE(marks.OldestInteresting, marks.OldestActive - 1);
    dm.IBDatabaseDAT.Close();
    const JournalCounts after = CountJournal(service, file);
    EXPECT_EQ(after.versions, 0);
    ASSERT_FALSE(after.indexEntries.isEmpty());
    for (auto it = after.indexEntries.cbegin(); it != after.indexEntries.cend(); ++it)
        EXPECT_EQ(it.value(), after.records) << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(LocalAndServer, SiwakeIOKilledRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Local"; });

// The clearing itself killed, with the indexes no constraint needs switched
// off for the sweep, before the sweep and after it (the dead run then gone
// from the marks): the next import switches every index on again and the
// file goes in once.
class SiwakeIOKilledClearingTest : public SiwakeIOKilledRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(SiwakeIOKilledClearingTest, LeavesNoIndexSwitchedOffAfterTheNextImport)
{
    if (nvtest::isCrashChild()) {
        RunChild();
        return;
    }
    const QString inactive = QStringLiteral(
        "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME IN ('SIWAKE', 'SIWAKE2', 'KAMOKU_MS', "
        "'KAMOKU_TAX', 'SIWAKE_TORIKOMI') AND RDB$INDEX_INACTIVE = 1");
    ASSERT_NO_FATAL_FAILURE(KillAnImport(false));
    plan.atPoint = QString::fromLatin1(GetParam());
    plan.pointHit = 1;
    const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
    ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
    OpenDataModule();
    EXPECT_GT(Int(inactive), 0);
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    ExpectTheFileImportedOnce();
    EXPECT_EQ(Int(inactive), 0);
    dm.IBDatabaseDAT.Close();
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterTheSweep, SiwakeIOKilledClearingTest,
                         ::testing::Values("journal.clearing-indexes-off", "journal.clearing-swept"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "BeforeTheSweep" : "AfterTheSweep");
                         });

// The clearing killed with the indexes switched off, and no import after it:
// the next open of the data set switches every index of the schema on again
// (an index of the user's own that is switched off stays so), and the
// journal's figures read through them are those read without them.
TEST_F(SiwakeIOKilledRun, TheNextOpenSwitchesTheSchemasIndexesOnAgain)
{
    if (nvtest::isCrashChild()) {
        RunChild();
        return;
    }
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("march.txt"), FileOf({Line({{0, "2026/03/10"}, {15, "11000"}}),
                                                                     Line({{0, "2026/03/20"}, {2, "2"}, {15, "500"}}),
                                                                     Line({{0, "2026/03/20"}, {2, "3"}, {15, "730"}})}))))
        << io.FileError().toStdString();
    ASSERT_NO_FATAL_FAILURE(KillAnImport(false));
    plan.atPoint = QStringLiteral("journal.clearing-indexes-off");
    plan.pointHit = 1;
    const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
    ASSERT_TRUE(killed.killed) << killed.describe().toStdString();

    const QString inactive = QStringLiteral("SELECT LIST(TRIM(RDB$INDEX_NAME), ',') FROM "
                                            "(SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1 ORDER BY 1)");
    const QStringList figures{
        QStringLiteral("SELECT HIZUKE, COUNT(*), SUM(KINGAKU) FROM SIWAKE WHERE HIZUKE BETWEEN '2026-03-01' AND '2026-03-31' "
                       "AND TAISHAKU = 1 AND DELFLG = 0 GROUP BY HIZUKE ORDER BY HIZUKE"),
        QStringLiteral("SELECT KCODE, MNUM, SUM(KAR_NUK + KAR_TAX), SUM(KAS_NUK + KAS_TAX) FROM KAMOKU_MS "
                       "WHERE KAR_NUK <> 0 OR KAS_NUK <> 0 GROUP BY KCODE, MNUM ORDER BY KCODE, MNUM")};
    const auto read = [&] {
        QStringList rows;
        for (const QString& sql : figures)
            rows << Rows(sql);
        return rows;
    };
    // As the kill left it: the journal's indexes off, and one of the user's
    // own switched off on purpose.
    OpenDataModule();
    ASSERT_FALSE(Text(inactive).isEmpty());
    for (const char* sql : {"CREATE INDEX USER_SIWAKE_TEKTEXT ON SIWAKE (TEKTEXT)", "ALTER INDEX USER_SIWAKE_TEKTEXT INACTIVE"}) {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(QString::fromUtf8(sql));
        q.ExecQuery();
        tr.Commit();
    }
    const QStringList before = read();
    ASSERT_EQ(before.size(), 4) << before.join(u'\n').toStdString();
    EXPECT_TRUE(before.at(0).contains(QStringLiteral("11000"))) << before.at(0).toStdString();
    dm.IBDatabaseDAT.Close();

    const QString folder = QFileInfo(file).path();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
    EXPECT_EQ(Text(inactive), QStringLiteral("USER_SIWAKE_TEKTEXT"));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$INDEX_INACTIVE, 0) = 0 AND TRIM(RDB$INDEX_NAME) IN ('%1')")
                      .arg(fnSchemaIndexNames().join(QStringLiteral("','")))),
              fnSchemaIndexNames().size());
    EXPECT_EQ(read(), before);
    dm.fnAccDatDisConnected(folder, false, false, false);
}

// The data set refuses a file again (its lock line gone) only while it holds
// entries of it: the refusal names how many are left; once the journal's own
// delete took every one of them out the file goes in again, and an entry
// restored after that counts again. A file recorded without its entries
// named stays refused whole.
TEST_F(SiwakeIOTest, AFileIsRefusedAgainOnlyWhileItsEntriesRemain)
{
    const QByteArray text = FileOf({Line(), Line({{2, "2"}, {15, "500"}}), Line({{2, "3"}, {15, "700"}})});
    const QString path = WriteFile(QStringLiteral("again.txt"), text);
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    // The refusal begins with the day of the import.
    const QString refused = QStringLiteral("このファイルの仕訳は ") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    auto rec = [&](const char* sql) { return static_cast<int32_t>(Int(QString::fromUtf8(sql))); };
    const int32_t recs[] = {rec("SELECT MIN(SWKREC) FROM SIWAKE"), rec("SELECT MAX(SWKREC) FROM SIWAKE"),
                            rec("SELECT SWKREC FROM SIWAKE WHERE TAISHAKU=1 AND KINGAKU=500")};
    TSiwakeWrite w;
    w.SetIBTransaction(&dm.IBTransactionDAT);
    auto refusedWith = [&](int left) {
        WriteFile(QStringLiteral("again.txt"), text);
        EXPECT_FALSE(Import(path));
        EXPECT_TRUE(io.Locked());
        EXPECT_TRUE(io.FileError().startsWith(refused)) << io.FileError().toStdString();
        EXPECT_TRUE(io.FileError().contains(QStringLiteral("そのうち %1 件が削除されずに残っています。").arg(left)))
            << io.FileError().toStdString();
        EXPECT_TRUE(ReadFile(path).endsWith(".Lock\r\n"));
    };
    refusedWith(3);
    // One entry deleted: the other two would be doubled.
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(recs[0]), 1);
    refusedWith(2);
    for (const int32_t r : {recs[1], recs[2]}) {
        w.TransStart = true;
        ASSERT_EQ(w.DeleteSiwake(r), 1);
    }
    // All three deleted, one brought back: held again.
    w.TransStart = true;
    ASSERT_EQ(w.RestoreSiwake(recs[1]), 1);
    refusedWith(1);
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(recs[1]), 1);
    // None left: the file goes in again, once, and is refused again after.
    WriteFile(QStringLiteral("again.txt"), text);
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_EQ(io.OKCount(), 3);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")), 3);
    EXPECT_EQ(Int(QStringLiteral("SELECT SUM(KAR_NUK+KAR_TAX) FROM KAMOKU_MS")), 11000 + 500 + 700);
    refusedWith(3);

    // A file recorded before its entries were named: refused as a whole.
    const QString other = WriteFile(QStringLiteral("other.txt"), FileOf({Line({{15, "900"}})}));
    ASSERT_TRUE(Import(other));
    ds.Connect();
    ds.Exec(QStringLiteral("DELETE FROM SIWAKE_TORIKOMI WHERE SWKREC=(SELECT MAX(SWKREC) FROM SIWAKE)"));
    ds.Disconnect();
    WriteFile(QStringLiteral("other.txt"), FileOf({Line({{15, "900"}})}));
    EXPECT_FALSE(Import(other));
    EXPECT_TRUE(io.FileError().startsWith(refused)) << io.FileError().toStdString();
    EXPECT_TRUE(io.FileError().contains(QStringLiteral(" に取り込み済みです。"))) << io.FileError().toStdString();
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")), 4);
}

TEST_F(SiwakeIOTest, CancelLeavesTheDataSetAsItWas)
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << Line();
    const QString path = WriteFile(QStringLiteral("c.txt"), FileOf(lines));
    int asked = 0;
    io.SetCancelProc([&] { return ++asked > 5; });
    QStringList progress;
    io.SetProgressProc([&](const QString& t) { progress << t; });
    EXPECT_FALSE(Import(path));
    EXPECT_TRUE(io.WasCancelled());
    EXPECT_EQ(io.FileError(), SiwakeMsg::ImportCancelled);
    EXPECT_EQ(io.OKCount(), 0);
    ExpectEmptyJournal();
    EXPECT_FALSE(ReadFile(path).contains(".Lock"));
    EXPECT_FALSE(progress.isEmpty());
}

TEST_F(SiwakeIOTest, ACallersOpenTransactionKeepsItsOwnWork)
{
    dm.IBTransactionDAT.StartTransaction();
    {
        TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
        q.SQL.SetText(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('03', '製造部')"));
        q.ExecQuery();
    }
    const QString path = WriteFile(QStringLiteral("s.txt"), FileOf({Line(), Line({{6, "199"}})}));
    EXPECT_TRUE(io.fnSiwakeInput(path, QStringLiteral("\t")));
    ASSERT_TRUE(dm.IBTransactionDAT.Active());
    dm.IBTransactionDAT.Commit();
    ExpectEmptyJournal();
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM BUMONMST WHERE BCODE='03'")), 1);
}

TEST_F(SiwakeIOTest, BranchesAndTheListingTreatment)
{
    AddBranches();
    // Lines of another branch are the filter of a file of several branches:
    // logged and left out, the rest of the file is imported.
    const QString other = Line({{4, "02"}});
    const QString path = WriteFile(QStringLiteral("b.txt"), FileOf({Line({{4, "01"}}), other, Line({{4, "01"}, {15, "500"}})}));
    io.SetSCODE(QStringLiteral("01"));
    io.SetLogTxtWrite(true);
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    EXPECT_EQ(io.OKCount(), 2);
    EXPECT_EQ(io.ErrCount(), 0);
    EXPECT_EQ(io.SkipCount(), 1);
    EXPECT_TRUE(io.RejectedLines().empty());
    EXPECT_TRUE(io.FileError().isEmpty());
    EXPECT_EQ(io.LogList(), (QStringList{QStringLiteral("// ") + SiwakeMsg::OtherBranch, other}));
    EXPECT_TRUE(QString::fromUtf8(ReadFile(io.LogTxtPath())).contains(QStringLiteral(" 2行目 W-2:") + SiwakeMsg::OtherBranch));
    EXPECT_EQ(Rows(QStringLiteral("SELECT SCODE,KINGAKU FROM SIWAKE WHERE TAISHAKU=1 ORDER BY SWKREC")),
              (QStringList{"SCODE=01\tKINGAKU=11000", "SCODE=01\tKINGAKU=500"}));
    EXPECT_TRUE(ReadFile(path).endsWith(".Lock\r\n"));

    // A real failure besides a left-out line still keeps the whole file out.
    const QString bad = WriteFile(QStringLiteral("b2.txt"), FileOf({Line({{4, "01"}}), other, Line({{4, "01"}, {6, "199"}})}));
    EXPECT_TRUE(Import(bad));
    EXPECT_EQ(io.ErrCount(), 1);
    EXPECT_EQ(io.SkipCount(), 1);
    ASSERT_EQ(io.RejectedLines().size(), 1u);
    EXPECT_EQ(io.RejectedLines().front().LineNo, 3);
    EXPECT_EQ(io.FileError(), SiwakeMsg::ImportRolledBack);
    EXPECT_EQ(Entries(), 2);
    EXPECT_FALSE(ReadFile(bad).contains(".Lock"));

    // Every branch the operator may use, when other branches are taken.
    io.HokaSitenGet = true;
    const QString both = WriteFile(QStringLiteral("b3.txt"), FileOf({Line({{4, "01"}}), other}));
    ASSERT_TRUE(Import(both)) << io.FileError().toStdString();
    EXPECT_EQ(io.SkipCount(), 0);
    EXPECT_EQ(Rows(QStringLiteral("SELECT SCODE FROM SIWAKE WHERE TAISHAKU=1 ORDER BY SWKREC")),
              (QStringList{"SCODE=01", "SCODE=01", "SCODE=01", "SCODE=02"}));

    // The listing treatment: sticky note 3, the evidence number as link key, kind 15.
    AccInf.SITEN_KANRI = 0;
    io.HokaSitenGet = false;
    io.SetSCODE(QString());
    io.SetFileFormat(2);
    const QString listing = WriteFile(QStringLiteral("l.txt"), FileOf({Line({{3, " 12 "}, {8, "01"}})}));
    ASSERT_TRUE(Import(listing)) << io.FileError().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT FUSEN3,LINKKEY,LINKKUB,LINKREC,BCODE FROM SIWAKE_VIEW "
                                  "WHERE TAISHAKU=1 AND SCODE=''")),
              QStringList{"FUSEN3=1\tLINKKEY=SNO=12,\tLINKKUB=15\tLINKREC=0\tBCODE="});
}

// Every kind of field of a journal line, quoted and holding separators of
// the file's own kind (two and more), commas and quotes: each comes back
// whole, in a TAB file and in a comma file, in the plain and the
// consolidation variant.
TEST_F(SiwakeIOTest, QuotedFieldsKeepTheSeparatorsInside)
{
    int n = 0;
    for (const bool gassan : {false, true}) {
        for (const QString& sep : {QStringLiteral("\t"), QStringLiteral(",")}) {
            SCOPED_TRACE((gassan ? "consolidation, " : "plain, ") + std::string(sep == QLatin1String(",") ? "comma" : "tab"));
            auto text = [&](std::initializer_list<const char*> parts) {
                QStringList p;
                for (const char* x : parts)
                    p << QString::fromUtf8(x);
                return QLatin1Char('"') + p.join(sep) + QLatin1Char('"');
            };
            QStringList f = Line({{2, "7"}, {6, "\"111\""}, {15, "\"11000\""}, {27, "\"入:3\""},
                                  {29, "2026/04/01 08:09:10"}}).split(QLatin1Char('\t'));
            f[21] = text({"東京都", "港区", "芝"});
            f[22] = text({"山本", "商事,本店", "経理部"});
            f[25] = text({"請求書'No.12'", "再発行", "済み"});
            f[26] = text({"確認", "石井", "佐藤"});
            // The consolidation's names are cut to their columns (40 characters).
            const QString longName = QStringLiteral("\"") + QString(45, QChar(u'部')) + QStringLiteral("\"");
            if (gassan)
                f << text({"現金", "小口"}) << "\"\"" << longName << "1" << text({"売上高", "店頭", "通販"}) << "\"\""
                  << "\"\"" << "2" << "\"23\"" << text({"佐藤", "花子"}) << "\"2026/05/01 10:11:12\"";
            const QString path = WriteFile(QStringLiteral("q%1.txt").arg(++n), FileOf({f.join(sep)}));
            TSiwakeTextIO in;
            in.SetIBTransaction(&dm.IBTransactionDAT);
            in.GassanIO = gassan;
            ASSERT_TRUE(in.fnSiwakeInput(path, sep)) << in.FileError().toStdString();
            ASSERT_EQ(in.OKCount(), 1) << (in.LogList().isEmpty() ? std::string() : in.LogList().front().toStdString());
            const QString last = QStringLiteral(" FROM SIWAKE S JOIN SIWAKE2 L ON (L.SWKREC=S.SWKREC) WHERE S.TAISHAKU=1 "
                                                "ORDER BY S.SWKREC DESC ROWS 1");
            // The consolidation's own file keeps an apostrophe; the format's text turns it into a double quote.
            EXPECT_EQ(Text(QStringLiteral("SELECT S.TEKTEXT||'|'||S.TORTEXT||'|'||S.COMMENT||'|'||S.AO_COMMENT") + last),
                      gassan ? QStringLiteral("東京都,港区,芝|山本,商事,本店,経理部|請求書'No.12',再発行,済み|確認,石井,佐藤")
                             : QStringLiteral("東京都,港区,芝|山本,商事,本店,経理部|請求書\"No.12\",再発行,済み|確認,石井,佐藤"));
            EXPECT_EQ(Text(QStringLiteral("SELECT S.KINGAKU||'|'||S.LINKKUB||'|'||S.KNAME||'|'||S.R_KNAME||'|'||L.SHONIN_NAME") + last),
                      gassan ? QStringLiteral("11000.0000|13|現金,小口|売上高,店頭,通販|佐藤,花子")
                             : QStringLiteral("11000.0000|13|現金|売上高|"));
            if (gassan) {
                EXPECT_EQ(Text(QStringLiteral("SELECT S.BNAME") + last), QString(40, QChar(u'部')));
            }
        }
    }
}

TEST_F(SiwakeIOTest, ExportFormats)
{
    const QString src = WriteFile(QStringLiteral("in.txt"),
        FileOf({Line({{27, "\"出:3\""}}),
                Line({{0, "2026/05/02"}, {6, "131"}, {7, "1"}, {21, "\"振込'手数料'\""}})}));
    ASSERT_TRUE(Import(src));
    const QString out = QDir(dir.path()).filePath(QStringLiteral("out.txt"));
    const QStringList f0 = Export(out, 0);
    ASSERT_EQ(f0.size(), 3);
    EXPECT_EQ(f0[0], QStringLiteral("山田商店"));
    const QStringList first = f0[1].split(QLatin1Char('\t'));  // TAB even though "," was passed
    ASSERT_EQ(first.size(), 30);
    EXPECT_EQ(first[0], QStringLiteral("2026/04/01"));
    EXPECT_EQ(first[6], QStringLiteral("111"));
    EXPECT_EQ(first[7], QStringLiteral(" "));
    EXPECT_EQ(first[14], QStringLiteral("110"));
    EXPECT_EQ(first[15], QStringLiteral("11000"));
    EXPECT_EQ(first[16], QStringLiteral("1000"));
    EXPECT_EQ(first[27], QStringLiteral("\"出:1\""));
    EXPECT_EQ(first[28], QString());
    const QStringList second = f0[2].split(QLatin1Char('\t'));
    EXPECT_EQ(second[21], QStringLiteral("\"振込'手数料'\""));  // the stored quotes go out as apostrophes

    const QStringList f1 = Export(out, 1);
    EXPECT_EQ(f1[0], fnSiwakeHeaderLine(1));
    const QStringList row1 = fnSplitQuotedLine(f1[2], QStringLiteral(","));
    ASSERT_EQ(row1.size(), 35);
    EXPECT_EQ(row1[10], QStringLiteral("普通預金"));
    EXPECT_EQ(row1[11], QStringLiteral("東西銀行"));
    EXPECT_EQ(row1[26], QStringLiteral("振込'手数料'"));
    EXPECT_TRUE(f1[2].endsWith(QStringLiteral(",\"\",\"\",\"\"")));  // no approval: three empty fields
    EXPECT_EQ(fnSplitQuotedLine(f1[1], QStringLiteral(","))[25], QStringLiteral("10"));  // the rate text

    AccInf.DATATYPE = 3;
    const QStringList f2 = Export(out, 2);
    EXPECT_EQ(f2[0], fnSiwakeHeaderLine(2));
    const QStringList row2 = fnSplitQuotedLine(f2[2], QStringLiteral(","));
    ASSERT_EQ(row2.size(), 31);
    EXPECT_EQ(row2[5], QStringLiteral("1130"));       // 1130 is not in the map: unchanged
    EXPECT_EQ(row2[27], QStringLiteral("振込\u201D手数料\u201D"));
    EXPECT_EQ(fnSplitQuotedLine(f2[1], QStringLiteral(","))[5], QStringLiteral("1130"));  // 1110 -> 1130

    // A query without rows: only the first line.
    EXPECT_EQ(Export(out, 0, false, QStringLiteral("DELFLG=9")), QStringList{QStringLiteral("山田商店")});
}

TEST_F(SiwakeIOTest, FailedExportKeepsTheOldFile)
{
    const QString out = WriteFile(QStringLiteral("keep.txt"), QByteArray("OLD CONTENT\r\n"));
    TSiwakeTextIO x;
    x.SetIBTransaction(&dm.IBTransactionDAT);
    EXPECT_ANY_THROW(x.fnSiwakeOutput(out, QStringLiteral("\t"), {QStringLiteral("SELECT NOSUCH FROM SIWAKE_VIEW")}));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_EQ(ReadFile(out), QByteArray("OLD CONTENT\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".writing")).size(), 0);
    // A disk that fills up while the rows are written: the old file stays
    // and no half-written file is left behind to hold the space.
    {
        QStringList lines;
        for (int i = 1; i <= 80; ++i)
            lines << Line({{2, QString::number(i)}});
        ASSERT_TRUE(Import(WriteFile(QStringLiteral("many.txt"), FileOf(lines))));
        nvtest::FullFileSystem fs;
        const QString full = fs.filePath(QStringLiteral("full.txt"));
        {
            QFile f(full);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("OLD CONTENT\r\n");
        }
        fs.fill(4096);  // room for the start of the file, not for its rows
        EXPECT_ANY_THROW(x.fnSiwakeOutput(full, QStringLiteral("\t"),
                                          {QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE TAISHAKU=1")}));
        EXPECT_EQ(x.FileError(), SiwakeMsg::DiskFull.arg(QStringLiteral("full.txt")));
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        EXPECT_EQ(ReadFile(full), QByteArray("OLD CONTENT\r\n"));
        EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".writing")), QStringList());
        // No room even for the start of the file: the user is told the disk
        // is full, not that the file is in use.
        fs.fill(0);
        const int before = messages.count();
        EXPECT_FALSE(x.fnSiwakeOutput(full, QStringLiteral("\t"), {QStringLiteral("SELECT * FROM SIWAKE_VIEW")}));
        ASSERT_EQ(messages.count(), before + 1);
        EXPECT_EQ(messages.last().Text, SiwakeMsg::DiskFull.arg(QStringLiteral("full.txt")));
        EXPECT_EQ(ReadFile(full), QByteArray("OLD CONTENT\r\n"));
        EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".writing")), QStringList());
    }
    // A folder that does not exist: what the system said, False, no exception.
    const QString blocked = QDir(dir.path()).filePath(QStringLiteral("no/such/folder/out.txt"));
    EXPECT_FALSE(x.fnSiwakeOutput(blocked, QStringLiteral("\t"), {QStringLiteral("SELECT * FROM SIWAKE_VIEW")}));
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text,
              SiwakeMsg::CreateFailed.arg(QStringLiteral("out.txt"), QString::fromLocal8Bit(std::strerror(ENOENT))));
}

// Every column of the journal, except the numbers and times each data set
// gives its own rows (REC, SWKREC, SWKNO, SITREC, RTIME, OPCODE, PCNAME).
const QString JournalColumns = QStringLiteral(
    "S.TAISHAKU,S.DELFLG,S.HIZUKE,S.MNUM,S.KESSAN,S.SDAYNUM,S.MDAYNUM,S.DNUM,S.SNUM,S.SCODE,S.KGROUP,S.KCODE,S.HCODE,"
    "S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.SIKIN,S.R_KGROUP,S.R_KCODE,"
    "S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,"
    "S.R_SIKIN,S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.ZEIRITUKBN,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKIYO,S.TEKCODE,"
    "S.TEKTEXT,S.TORCODE,S.TORTEXT,S.FUSEN1,S.FUSEN2,S.FUSEN3,S.FUSEN4,S.FUSEN5,S.CTIME,S.COMMENT,S.AO_COMMENT,"
    "S.LINKKEY,S.LINKKUB,S.LINKREC,S.LOCALFLG,S.RESERVE1,S.RESERVE2,"
    "L.LINKKUB AS L_LINKKUB,L.LINKREC AS L_LINKREC,L.LINKKEY AS L_LINKKEY,L.SHONIN_OPCODE,L.SHONIN_NAME,L.SHONIN_HIZUKE");

// The export names the taxpayer on its first line: under the usual umask 022,
// without the program's own narrowing at its start (a host program may start
// the library with its own), a new export is nobody else's; one that
// replaces an earlier export keeps that one's rights.
TEST_F(SiwakeIOTest, AnExportIsNobodyElsesWhateverTheUmask)
{
    const mode_t saved = ::umask(022);
    const auto restore = qScopeGuard([&] { ::umask(saved); });
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    };
    const QString made = dir.filePath(QStringLiteral("new.txt"));
    EXPECT_EQ(Export(made, 0).value(0), QStringLiteral("山田商店"));
    EXPECT_EQ(modeOf(made), 0640u) << std::oct << modeOf(made);
    const QString shared = WriteFile(QStringLiteral("shared.txt"), QByteArray("OLD\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0664), 0);
    EXPECT_EQ(Export(shared, 1).value(0), fnSiwakeHeaderLine(1));
    EXPECT_EQ(modeOf(shared), 0664u) << std::oct << modeOf(shared);
}

// The export's work file beside the target is its own name: a link standing
// there (to a file beside the folder) is not written through.
TEST_F(SiwakeIOTest, AnExportNeverWritesThroughALinkAtItsWorkName)
{
    QTemporaryDir beside;
    const QString victim = beside.filePath(QStringLiteral("victim.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    const QString out = dir.filePath(QStringLiteral("linked.txt"));
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral(".linked.txt.writing"))));
    EXPECT_EQ(Export(out, 0).value(0), QStringLiteral("山田商店"));
    EXPECT_EQ(ReadFile(victim), QByteArray("kept\n"));
    EXPECT_FALSE(QFileInfo(out).isSymLink());
}

TEST_F(SiwakeIOTest, RoundTripIntoAnEmptyDataSetKeepsEveryColumn)
{
    // A month of a small shop: sales, bank deposits by sub-account, travel by
    // department, a linked receipt voucher, a settlement entry, memo texts.
    const QString src = WriteFile(QStringLiteral("month.txt"), FileOf({
        Line({{2, "10"}, {3, "77"}, {21, "\"4月分 売上\""}, {22, "\"山本商事\""}, {25, "\"請求書\"\"No.12\"\"\""}}),
        Line({{0, "2026/04/03"}, {2, "11"}, {5, "1130"}, {6, "131"}, {7, "2"}, {10, "1110"}, {11, "111"},
              {15, "200000"}, {21, "\"預入\""}, {27, "\"入:8\""}, {26, "\"事務所確認\""}, {24, "1"}}),
        Line({{0, "2026/04/03"}, {2, "11"}, {6, "651"}, {8, "02"}, {11, "111"}, {15, "3520"}, {21, "\"タクシー代\""},
              {27, "\"入:8\""}, {23, "2"}}),
        Line({{0, "2026/04/30"}, {2, "12"}, {6, "611"}, {11, "131"}, {12, "1"}, {15, "8800"}, {18, "0"}, {16, "800"},
              {21, "\"コピー用紙\""}}),
        Line({{0, "2026/12/31"}, {1, "1"}, {2, "13"}, {6, "512"}, {11, "111"}, {15, "55000"}, {21, "\"決算整理\""}}),
        // Every optional field empty: no voucher, no texts, no link.
        Line({{0, "2026/06/15"}, {2, "0"}, {21, "\"\""}, {29, ""}}),
    }));
    ASSERT_TRUE(Import(src)) << io.FileError().toStdString();
    ASSERT_EQ(io.OKCount(), 6);
    // Entries without an edit time (written by older programs) go out with
    // an empty last field.
    ds.Connect();
    ds.Exec(QStringLiteral("UPDATE SIWAKE SET RTIME=NULL WHERE HIZUKE IN ('2026-06-15', '2026-04-30')"));
    ds.Disconnect();
    const QString order = QStringLiteral(" FROM SIWAKE S LEFT JOIN SIWAKE2 L ON (L.SWKREC=S.SWKREC) "
                                         "ORDER BY S.HIZUKE,S.SDAYNUM,S.TAISHAKU");
    const QStringList before = Rows(QStringLiteral("SELECT ") + JournalColumns + order);
    const QStringList totals = Rows(QStringLiteral("SELECT * FROM KAMOKU_MS ORDER BY SCODE,KCODE,HCODE,BCODE,MNUM"));
    ASSERT_EQ(before.size(), 12);

    for (const bool gassan : {false, true}) {
        ExportIntoAnEmptyDataSet(gassan, [&](const TSiwakeTextIO& in) {
            EXPECT_EQ(in.OKCount(), 6);
            EXPECT_EQ(in.ErrCount(), 0);
            EXPECT_EQ(Rows(QStringLiteral("SELECT ") + JournalColumns + order), before) << "gassan " << gassan;
            EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM KAMOKU_MS ORDER BY SCODE,KCODE,HCODE,BCODE,MNUM")), totals);
        });
    }
}

// A data set whose name begins or ends with a blank writes it so as its
// export's first line, and takes that file back.
TEST_F(SiwakeIOTest, ANameWithBlanksAroundItTakesBackItsOwnExport)
{
    const QString name = QStringLiteral(" 山田商店 ");
    AccInf.SHOUGOU = name;
    const QString src = WriteFile(QStringLiteral("blank.txt"), FileOf({Line()}, name));
    ASSERT_TRUE(Import(src)) << io.FileError().toStdString();
    EXPECT_EQ(io.OKCount(), 1);
    EXPECT_EQ(io.ErrCount(), 0);
    const QString out = QDir(dir.path()).filePath(QStringLiteral("export.txt"));
    ASSERT_EQ(Export(out, 0).value(0), name);
    nvtest::TempDatabase empty{platform::DbKind::DataSet};
    journaltest::FillMasters(empty, name);
    OpenDataSet(empty);
    TSiwakeTextIO in;
    in.SetIBTransaction(&dm.IBTransactionDAT);
    ASSERT_TRUE(in.fnSiwakeInput(out, QStringLiteral("\t"))) << in.FileError().toStdString();
    EXPECT_EQ(in.OKCount(), 1);
    EXPECT_EQ(Entries(), 1);
}

// An import adds its entries to the period and tax totals after its last
// line, all at once: the totals come out row for row as those of a data set
// whose procedures add every entry as it is written (one made before), over
// both sides, both tax kinds, typed and computed tax, departments,
// sub-accounts, several entries a period and the settlement period.
TEST_F(SiwakeIOTest, AnImportAddsTheSameTotalsAsEntryByEntryWrites)
{
    const QByteArray file = FileOf({
        Line(),
        Line({{2, "2"}, {15, "5500"}}),
        // Sales taken back: received tax on the debit side.
        Line({{0, "2026/04/20"}, {2, "3"}, {6, "411"}, {9, "110"}, {11, "111"}, {14, "910"}, {15, "2200"}}),
        // Supplies with the tax typed, paid from a bank sub-account.
        Line({{0, "2026/04/30"}, {2, "4"}, {6, "611"}, {9, "310"}, {11, "131"}, {12, "1"}, {14, "910"},
              {15, "8800"}, {18, "0"}, {16, "800"}}),
        Line({{0, "2026/05/07"}, {2, "5"}, {6, "651"}, {8, "01"}, {9, "310"}, {11, "111"}, {15, "3300"}}),
        Line({{0, "2026/05/08"}, {2, "6"}, {6, "651"}, {8, "02"}, {9, "310"}, {11, "111"}, {15, "1100"}}),
        Line({{0, "2026/06/01"}, {2, "7"}, {6, "131"}, {7, "2"}, {11, "111"}, {15, "200000"}}),
        Line({{0, "2026/12/31"}, {1, "1"}, {2, "8"}, {6, "512"}, {9, "310"}, {11, "111"}, {15, "55000"}}),
    });
    const QString path = WriteFile(QStringLiteral("totals.txt"), file);
    const QString again = WriteFile(QStringLiteral("totals-older.txt"), file);
    const QString periods =
        QStringLiteral("SELECT SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX FROM KAMOKU_MS "
                       "ORDER BY SCODE,KCODE,HCODE,BCODE,MNUM");
    const QString taxes = QStringLiteral("SELECT * FROM KAMOKU_TAX ORDER BY KKUBUN,SCODE,BCODE,MNUM");
    auto keepsLaterTotals = [&] {
        TSiwakeWrite probe;
        probe.SetIBTransaction(&dm.IBTransactionDAT);
        probe.TransStart = true;
        return probe.TotalsLaterKept();
    };

    ASSERT_TRUE(keepsLaterTotals());
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    ASSERT_EQ(io.OKCount(), 8);
    const QStringList later = Rows(periods);
    const QStringList laterTax = Rows(taxes);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(DISTINCT KKUBUN) FROM KAMOKU_TAX")), 2);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_TAX WHERE KAR<>0 AND KAS<>0")), 1);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(DISTINCT BCODE) FROM KAMOKU_MS WHERE KCODE='K005'")), 2);

    nvtest::TempDatabase older{platform::DbKind::DataSet};
    journaltest::FillMasters(older);
    older.Exec(QStringLiteral("DROP PROCEDURE SP_SIWAKE_TOTALS_LATER"));
    older.Exec(QStringLiteral("DROP PROCEDURE SP_SIWAKE_INS_LATER"));
    OpenDataSet(older);
    ASSERT_FALSE(keepsLaterTotals());
    TSiwakeTextIO in;
    in.SetIBTransaction(&dm.IBTransactionDAT);
    ASSERT_TRUE(in.fnSiwakeInput(again, QStringLiteral("\t"))) << in.FileError().toStdString();
    ASSERT_EQ(in.OKCount(), 8);
    EXPECT_EQ(Rows(periods), later);
    EXPECT_EQ(Rows(taxes), laterTax);
    OpenDataSet(ds);
}

TEST_F(SiwakeIOTest, ConsolidationCarriesEachEntrysApprovalAndEditTime)
{
    const QString src = WriteFile(QStringLiteral("two.txt"), FileOf({
        Line({{0, "2026/04/03"}, {2, "10"}, {21, "\"承認済み\""}}),
        Line({{0, "2026/04/04"}, {2, "11"}, {21, "\"未承認\""}}),
    }));
    ASSERT_TRUE(Import(src)) << io.FileError().toStdString();
    ds.Connect();
    ds.Exec(QStringLiteral("UPDATE SIWAKE2 SET SHONIN_OPCODE=23, SHONIN_NAME='佐藤 花子', SHONIN_HIZUKE='2026-05-01 10:11:12' "
                           "WHERE SWKREC=(SELECT SWKREC FROM SIWAKE WHERE TAISHAKU=1 AND HIZUKE='2026-04-03')"));
    ds.Exec(QStringLiteral("UPDATE SIWAKE SET RTIME='2026-05-02 08:09:10' WHERE HIZUKE='2026-04-03'"));
    ds.Disconnect();
    const QString approvals = QStringLiteral(
        "SELECT S.HIZUKE,S.TAISHAKU,S.RTIME,L.SHONIN_OPCODE,L.SHONIN_NAME,L.SHONIN_HIZUKE FROM SIWAKE S "
        "JOIN SIWAKE2 L ON (L.SWKREC=S.SWKREC) WHERE S.HIZUKE='2026-04-03' OR L.SHONIN_OPCODE<>0 OR L.SHONIN_NAME<>'' "
        "OR L.SHONIN_HIZUKE IS NOT NULL ORDER BY S.HIZUKE,S.TAISHAKU");
    const QStringList before = Rows(approvals);
    ASSERT_EQ(before.size(), 2);
    ASSERT_TRUE(before.first().contains(QStringLiteral("佐藤 花子")));

    const QString out = QDir(dir.path()).filePath(QStringLiteral("gassan.txt"));
    // A parent of today's procedures takes the edit times with the entries;
    // one made before sets them after each entry.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older parent" : "parent");
        OpenDataSet(ds);
        Export(out, 0, true);
        nvtest::TempDatabase parent{platform::DbKind::DataSet};
        journaltest::FillMasters(parent);
        if (older) {
            parent.Exec(QStringLiteral("DROP PROCEDURE SP_SIWAKE_TOTALS_LATER"));
            parent.Exec(QStringLiteral("DROP PROCEDURE SP_SIWAKE_INS_LATER"));
        }
        OpenDataSet(parent);
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        in.GassanIO = true;
        ASSERT_TRUE(in.fnSiwakeInput(out, QStringLiteral("\t"))) << in.FileError().toStdString();
        EXPECT_EQ(in.OKCount(), 2);
        // The approved entry keeps its approver and times; the other one stays unapproved.
        EXPECT_EQ(Rows(approvals), before);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE2")), 2);
    }
    OpenDataSet(ds);
}

} // namespace

namespace {

// Another user of a server saves an entry in the same facility while an
// import runs: until that user's commit the rows of the month's totals are
// theirs. The import starts again after a pause, as the entry writer
// retries its writes, and goes in whole once the other commits; while the
// rows stay held it refuses in words with nothing entered. Both users'
// entries end up in the totals once each.
TEST_F(SiwakeIOTest, AnImportWaitsForAnotherUsersEntryAndOtherwiseRefusesInWords)
{
    testsupport::FbServer server;
    ds.Disconnect();
    ASSERT_TRUE(QFile::copy(ds.Path(), server.dataDir() + QStringLiteral("/journal.fdb")));
    const QString name = server.remoteName(QStringLiteral("journal.fdb"));
    dm.IBDatabaseDAT.Close();
    dm.IBDatabaseDAT.DatabaseName = name;
    dm.IBDatabaseDAT.Params = server.params();
    dm.IBDatabaseDAT.Open();
    // The month's totals rows exist (an earlier entry).
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("first.txt"), FileOf({Line()})))) << io.FileError().toStdString();

    TIBDatabase otherDb;
    otherDb.DatabaseName = name;
    otherDb.Params = server.params();
    otherDb.Open();
    TIBTransaction otherTr(&otherDb);
    otherTr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    // The other user's entry (cash sales of April, as the file's), saved and not yet committed.
    auto saveOthersEntry = [&] {
        otherTr.StartTransaction();
        TSiwakeWrite other;
        other.SetIBTransaction(&otherTr);
        other.TransStart = false;
        other.ExecuteKamokuList(QString());
        TSWKREC r;
        other.InitSiwakeRec(r, 0, TDateTime::encodeDate(2026, 4, 2));
        r.LK.KCODE = QStringLiteral("111");
        r.LK.HCODE = QStringLiteral(" ");
        r.LK.TAXCODE = 910;
        r.RK.KCODE = QStringLiteral("411");
        r.RK.HCODE = QStringLiteral(" ");
        r.RK.TAXCODE = 110;
        r.KINGAKU = Currency::fromInt(2200);
        r.AUTCALCU = 1;
        int32_t no = 0;
        QString msg;
        other.TransStart = false;
        ASSERT_TRUE(other.TestSiwake(r, no, msg)) << msg.toStdString();
        fnCalcSwkTax(r);
        other.TransStart = false;
        ASSERT_GT(other.PutSiwake(r), 0);
    };
    const QByteArray file = FileOf({Line({{0, "2026/04/05"}, {2, "2"}}), Line({{0, "2026/04/06"}, {2, "3"}, {15, "5500"}})});
    const QString sales = QStringLiteral("SELECT SUM(KAS_NUK) FROM KAMOKU_MS WHERE KCODE='K003'");

    // The rows stay held beyond the retries: refused in words, nothing entered.
    ASSERT_NO_FATAL_FAILURE(saveOthersEntry());
    io.LockRetryCount = 2;
    io.LockRetryWaitMs = 20;
    io.SetLogTxtWrite(true);
    const QString held = WriteFile(QStringLiteral("held.txt"), file);
    EXPECT_FALSE(Import(held));
    EXPECT_EQ(io.FileError(), SiwakeMsg::ImportLockConflict);
    EXPECT_EQ(io.OKCount(), 0);
    EXPECT_FALSE(ReadFile(held).endsWith(".Lock\r\n"));
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(Text(sales), QStringLiteral("10000"));
    otherTr.Rollback();

    // The other user commits while the import waits: the import goes in whole.
    ASSERT_NO_FATAL_FAILURE(saveOthersEntry());
    io.LockRetryCount = 10;
    io.LockRetryWaitMs = 50;
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        otherTr.Commit();
    });
    const auto started = std::chrono::steady_clock::now();
    const qsizetype logged = io.LogList().size();
    const bool read = Import(held);
    commit.join();
    ASSERT_TRUE(read) << io.FileError().toStdString();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(io.OKCount(), 2);
    EXPECT_EQ(io.ErrCount(), 0);
    EXPECT_TRUE(io.FileError().isEmpty()) << io.FileError().toStdString();
    EXPECT_EQ(io.LogList().size(), logged) << io.LogList().join('\n').toStdString();
    EXPECT_EQ(Entries(), 4);
    // 10,000 + 2,000 + 10,000 + 5,000 of sales without tax.
    EXPECT_EQ(Text(sales), QStringLiteral("27000"));
    otherDb.Close();
    dm.IBDatabaseDAT.Close();
}

} // namespace

// The tax, net amounts, accounts and period slots an import stores, to the
// yen: tax included and excluded, the reduced rate, the data set's own
// rounding of received tax (up) and of paid tax (down), a settlement entry
// on the fiscal end, sub-accounts and departments on either side; and the
// period and tax totals they add.
TEST_F(SiwakeIOTest, EveryFigureOfAnImportedEntryToTheYen)
{
    AccInf.TAXU_HASUU = 2;
    AccInf.TAXH_HASUU = 0;
    const QString path = WriteFile(QStringLiteral("figures.txt"), FileOf({
        Line({{15, "1234"}}),
        Line({{2, "2"}, {15, "1080"}, {20, "4"}}),
        Line({{2, "3"}, {15, "1000"}, {19, "1"}}),
        Line({{2, "4"}, {6, "611"}, {11, "131"}, {12, "1"}, {15, "1234"}, {19, "1"}}),
        Line({{2, "5"}, {6, "611"}, {11, "111"}, {15, "1234"}, {19, "1"}, {20, "4"}}),
        Line({{0, "2026/12/31"}, {1, "1"}, {2, "6"}, {15, "2000"}}),
        Line({{2, "7"}, {6, "131"}, {7, "2"}, {11, "651"}, {13, "02"}, {15, "4000"}}),
    }));
    ASSERT_TRUE(Import(path)) << io.FileError().toStdString();
    ASSERT_EQ(io.OKCount(), 7);
    auto Lines = [this](const QString& sql) { return Rows(sql).join(QLatin1Char('\n')).toStdString(); };
    // Period, debit account/sub-account/department net+tax, the same for the
    // credit side, the rate, the rate kind.
    EXPECT_EQ(Lines(QStringLiteral(
                  "SELECT MNUM||' '||TRIM(KCODE)||'/'||TRIM(HCODE)||'/'||TRIM(BCODE)||' '||CAST(NUK AS INTEGER)||'+'||"
                  "CAST(ZEI AS INTEGER)||' '||TRIM(R_KCODE)||'/'||TRIM(R_HCODE)||'/'||TRIM(R_BCODE)||' '||"
                  "CAST(R_NUK AS INTEGER)||'+'||CAST(R_ZEI AS INTEGER)||' '||CAST(RIT+R_RIT AS INTEGER)||' '||OLDRATE AS E "
                  "FROM SIWAKE WHERE TAISHAKU=1 ORDER BY SWKREC")),
              "E=5 K001// 1234+0 K003// 1121+113 10 0\n"
              "E=5 K001// 1080+0 K003// 1000+80 8 4\n"
              "E=5 K001// 1100+0 K003// 1000+100 10 0\n"
              "E=5 K004// 1234+123 K002/1/ 1357+0 10 0\n"
              "E=5 K004// 1234+98 K001// 1332+0 8 4\n"
              "E=16 K001// 2000+0 K003// 1818+182 10 0\n"
              "E=5 K002/2/ 4000+0 K005//02 4000+0 0 0");
    EXPECT_EQ(Lines(QStringLiteral("SELECT KCODE||' '||MNUM||' '||CAST(KAR_NUK AS INTEGER)||'+'||CAST(KAR_TAX AS INTEGER)||' '||"
                                  "CAST(KAS_NUK AS INTEGER)||'+'||CAST(KAS_TAX AS INTEGER) AS T FROM KAMOKU_MS "
                                  "WHERE KCODE IN ('K003','K004') ORDER BY KCODE,MNUM")),
              "T=K003 5 0+0 3121+293\nT=K003 16 0+0 1818+182\nT=K004 5 2468+221 0+0");
    EXPECT_EQ(Lines(QStringLiteral("SELECT KKUBUN||' '||MNUM||' '||CAST(KAR AS INTEGER)||' '||CAST(KAS AS INTEGER) AS T "
                                  "FROM KAMOKU_TAX ORDER BY KKUBUN,MNUM")),
              "T=1 5 0 293\nT=1 16 0 182\nT=2 5 221 0");
}

// Texts of entries made elsewhere (the entry screens, older programs) go out
// and come back: the consolidation variant gives back each text as stored;
// the exchange format gives back what its own rules leave (a line break or
// TAB removed, blanks around trimmed, an apostrophe read as a double quote)
// and nothing else; a character the file cannot carry never makes the whole
// file unreadable.
TEST_F(SiwakeIOTest, TextsOfEveryKindComeBackFromTheExport)
{
    struct Case {
        QString stored;
        QString plain;  // what the exchange format gives back
    };
    const Case cases[] = {
        {QStringLiteral("請求書\"No.12\", 3/4"), QStringLiteral("請求書\"No.12\", 3/4")},
        {QStringLiteral("McDonald's"), QStringLiteral("McDonald\"s")},
        {QStringLiteral("  前後の空白  "), QStringLiteral("前後の空白")},
        {QStringLiteral("\u3000字下げ"), QStringLiteral("字下げ")},
        {QStringLiteral("1行目\r\n2行目\t終"), QStringLiteral("1行目2行目終")},
        {QStringLiteral("ｶﾞｿﾘﾝ代 ¥100"), QStringLiteral("ｶﾞｿﾘﾝ代 ¥100")},
        {QStringLiteral("😀𠮷野家〜～"), QStringLiteral("😀𠮷野家〜～")},
        {QStringLiteral("①Ⅱ㈱髙﨑ⅰ"), QStringLiteral("①Ⅱ㈱髙﨑ⅰ")},
        {QStringLiteral("50%\\//.Lock"), QStringLiteral("50%\\//.Lock")},
        {QStringLiteral("x\u000Cy\u001Az\u2028"), QStringLiteral("x\u000Cy\u001Az\u2028")},
        {QStringLiteral("NUL:") + QChar(0) + QStringLiteral(":"), QStringLiteral("NUL::")},
    };
    QStringList lines;
    for (int i = 0; i < int(std::size(cases)); ++i)
        lines << Line({{2, QString::number(i + 1)}});
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("texts.txt"), FileOf(lines)))) << io.FileError().toStdString();
    ASSERT_EQ(io.OKCount(), int(std::size(cases)));
    ds.Connect();
    for (int i = 0; i < int(std::size(cases)); ++i)
        ds.Exec(QStringLiteral("UPDATE SIWAKE SET TEKTEXT=:T, TORTEXT=:T, COMMENT=:T, AO_COMMENT=:T WHERE DNUM=:D"),
                {{"T", cases[i].stored}, {"D", i + 1}});
    ds.Disconnect();
    const QString texts = QStringLiteral("SELECT TEKTEXT, TORTEXT, COMMENT, AO_COMMENT FROM SIWAKE WHERE TAISHAKU=1 "
                                         "ORDER BY DNUM");
    for (const bool gassan : {false, true}) {
        ExportIntoAnEmptyDataSet(gassan, [&](const TSiwakeTextIO&) {
            const QStringList back = Rows(texts);
            ASSERT_EQ(back.size(), int(std::size(cases))) << "gassan " << gassan;
            for (int i = 0; i < int(std::size(cases)); ++i) {
                const QString t = gassan ? cases[i].stored : cases[i].plain;
                EXPECT_EQ(back[i], QStringLiteral("TEKTEXT=%1\tTORTEXT=%1\tCOMMENT=%1\tAO_COMMENT=%1").arg(t))
                    << "gassan " << gassan << " case " << i;
            }
        });
    }
}
