// The data-set list print: the lines it writes for the catalogue rows, and the
// print from its own entry point through the print driver to PDF.

#include "PrintTestUtil.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "FullFileSystem.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "print/datalist/z5DataListPrint.h"
#include "print/datalist/z5DataSentakuPrintDlg.h"
#include "print/Quendrix_Imagedsp.h"
#include "print/Quendrix_PrintIng.h"
#include "TempDatabase.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace printtest;
using nvtest::TempDatabase;
using platform::DbKind;
using printtest::whenModal;

namespace {

// Command lines of a written list, split into pages.
std::vector<QStringList> pagesOf(const QString& file)
{
    // Starts with one open page, so pages.back() is valid from the first line and the result is
    // never empty. An "E;" closes a page by opening the next one, so a file ending in "E;" would
    // give an extra empty page that the page counts of the tests would catch.
    std::vector<QStringList> pages(1);
    // Skips the first 26 lines, which come before the page content: a list without entries is
    // written as just these 26 lines, as the empty-list test checks. If the header grows or
    // shrinks, this number has to change with it.
    for (const QString& l : readLines(file).mid(26)) {
        if (l == u"E;")
            pages.emplace_back();
        else
            pages.back() << l;
    }
    return pages;
}

// Returns the split fields of the first TEXT line at (x, y), so value(3) is the printed text:
// "TEXT;170;405;101;..." gives "101". Without a match the list is empty, and value(n) on it is a
// null string that compares equal to QString().
QStringList fieldsAt(const QStringList& page, int x, int y)
{
    for (const QString& l : page) {
        const QStringList f = l.split(u';');
        if (f.value(1).toInt() == x && f.value(2).toInt() == y && (f[0] == u"TEXT"))
            return f;
    }
    return {};
}

// Builds a catalogue row whose other values follow from rec: 101 gives the code "C101" and a
// folder ending in "0101", padded to four digits. The tests can thus tell from a printed value
// which entry it came from.
TDataListRec row(int rec, const QString& name, int nendo = 5)
{
    TDataListRec r;
    r.Rec = rec;
    r.DataCode = QStringLiteral("C%1").arg(rec);
    r.DataListName = name;
    r.Display_DataListName = name;
    r.Nendo = nendo;
    r.Kikan = QStringLiteral("R07/04/01-R08/03/31");
    r.DataPath = QStringLiteral("/home/office/.local/share/norvan/data/%1").arg(rec, 4, 10, QChar(u'0'));
    return r;
}

class DataListPrintTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        // SystemDef is shared by the whole program. The list's temporary file goes to
        // SystemDef.TEMP, so pointing it at the fixture's folder lets the files go away with it.
        SystemDef.TEMP = dir.path();
        // Written as "/HOME" on purpose against the "/home" of row(): the portrait test expects
        // the folder shortened to "~/norvan/data/0101", which needs a prefix match that ignores
        // case.
        SystemDef.APPDATA = QStringLiteral("/HOME/office/.local/share");
    }
    // Puts the default settings back, so that the folder, group, operator and database values of
    // one test don't leak into the next.
    void TearDown() override { SystemDef = TSystemDef{}; }
    // Entries are numbered from 101, and the third one gets two child rows. A list of three or
    // more entries therefore prints entries + 2 rows, which the row and page counts below build
    // on.
    TPrDataList list(int entries, int orientation, int type = 0)
    {
        TPrDataList l;
        InitDefRecord(l.FDefaultPrintRec);
        l.FPrintType = type;
        l.FYousiHoukou = orientation;
        for (int i = 0; i < entries; ++i) {
            TDataListPrintEntry e;
            e.Data = row(101 + i, QStringLiteral("株式会社サンプル商事%1").arg(i + 1));
            if (i == 2) {
                e.Child.push_back(row(101 + i, QStringLiteral("本店")));
                e.Child.push_back(row(101 + i, QStringLiteral("支店")));
            }
            l.FDataList.push_back(e);
            // Holds indexes into FDataList, not copies of rows. Here they are 0, 1, 2 and so on,
            // so the entries print in the order they were added.
            l.FOutputDataList.push_back(i);
        }
        return l;
    }
};

TEST_F(DataListPrintTest, PortraitPagesHoldFiftyFiveRowsNumberedByCatalogueNumber)
{
    TPrDataList l = list(54, 0);   // 54 entries and 2 child rows: 56 rows
    const QString file = l.WriteDataFile();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("~QD")));
    const auto pages = pagesOf(file);
    ASSERT_EQ(pages.size(), 2u);   // the last page is left open, as the caller writes it
    const QStringList& p1 = pages[0];
    EXPECT_EQ(fieldsAt(p1, 1000, 150).value(3), QStringLiteral("データリスト"));
    EXPECT_EQ(fieldsAt(p1, 1000, 150).value(9), QStringLiteral("CENTER"));
    EXPECT_EQ(fieldsAt(p1, 2000, 250).value(3), QStringLiteral("PAGE    1"));
    EXPECT_EQ(fieldsAt(pages[1], 2000, 250).value(3), QStringLiteral("PAGE    2"));
    EXPECT_EQ(fieldsAt(p1, 180, 325).value(3), QStringLiteral("No"));
    EXPECT_EQ(fieldsAt(p1, 250, 325).value(3), QStringLiteral("データリスト名"));
    // Row n at 405 + (n - 1) * 44: number, name (condensed into 70 mm), year, period, folder.
    EXPECT_EQ(fieldsAt(p1, 170, 405).value(3), QStringLiteral("101"));
    const QStringList name = fieldsAt(p1, 250, 405);
    EXPECT_EQ(name.value(3), QStringLiteral("株式会社サンプル商事1"));
    // The name field is 70 mm wide and is given as 700, since positions and widths in the command
    // lines are in tenths of a millimetre.
    EXPECT_EQ(name.value(6), QStringLiteral("C"));
    EXPECT_EQ(name.value(10), QStringLiteral("700"));
    EXPECT_EQ(fieldsAt(p1, 1050, 405).value(3), QStringLiteral("5 期"));
    EXPECT_EQ(fieldsAt(p1, 1350, 405).value(3), QStringLiteral("R07/04/01-R08/03/31"));
    EXPECT_EQ(fieldsAt(p1, 1600, 405).value(3), QStringLiteral("~/norvan/data/0101"));
    // The child rows follow their entry without a number.
    EXPECT_TRUE(fieldsAt(p1, 170, 405 + 3 * 44).isEmpty());
    EXPECT_EQ(fieldsAt(p1, 250, 405 + 3 * 44).value(3), QStringLiteral("本店"));
    // Entries 101 to 103 take rows 1 to 3 and the two children rows 4 and 5, so entry 104 is on
    // row 6, at 405 + 5 * 44 = 625.
    EXPECT_EQ(fieldsAt(p1, 170, 405 + 5 * 44).value(3), QStringLiteral("104"));
    // Row 55 is the last of the page, with no dotted line under it; row 56 opens page 2.
    EXPECT_FALSE(fieldsAt(p1, 250, 405 + 54 * 44).isEmpty());
    // The dotted line lies 34 below the top of its row: under row 54 that is 405 + 53 * 44 + 34 =
    // 2771. Under row 55 it would be 2815, right above the closing line at 2820, and is left out.
    EXPECT_TRUE(p1.contains(QStringLiteral("LINE;150;%1;2000;%1;0;2;0;").arg(405 + 53 * 44 + 34)));
    EXPECT_FALSE(p1.contains(QStringLiteral("LINE;150;%1;2000;%1;0;2;0;").arg(405 + 54 * 44 + 34)));
    EXPECT_TRUE(p1.contains(QStringLiteral("LINE;150;2820;2000;2820;4;0;0;")));
    // Row 56 minus the two child rows is the 54th entry, and 100 + 54 gives 154.
    EXPECT_EQ(fieldsAt(pages[1], 170, 405).value(3), QStringLiteral("154"));
    // Portrait: no code column.
    for (const QString& line : p1)
        EXPECT_FALSE(line.contains(QStringLiteral(";C101;")));
}

TEST_F(DataListPrintTest, LandscapeSharedListAndEmptyList)
{
    TPrDataList l = list(36, 1, 1);
    const auto pages = pagesOf(l.WriteDataFile());
    // 36 entries and 2 child rows make 38 rows, so 35 go on the first page and 3 on the second.
    ASSERT_EQ(pages.size(), 2u);   // 38 rows at 35 a page
    const QStringList& p1 = pages[0];
    EXPECT_EQ(fieldsAt(p1, 1410, 150).value(3), QStringLiteral("共有データリスト"));
    EXPECT_EQ(fieldsAt(p1, 250, 325).value(3), QStringLiteral("コード"));
    // List type 1 prints the place in the list, padded to three characters, where type 0 printed
    // the catalogue number 101 for the same entry.
    EXPECT_EQ(fieldsAt(p1, 170, 405).value(3), QStringLiteral("  1"));     // numbered by position
    EXPECT_EQ(fieldsAt(p1, 250, 405).value(3), QStringLiteral("C101"));
    EXPECT_EQ(fieldsAt(p1, 450, 405).value(3), QStringLiteral("株式会社サンプル商事1"));
    EXPECT_EQ(fieldsAt(p1, 1250, 405).value(3), QStringLiteral("5 期"));
    EXPECT_TRUE(p1.contains(QStringLiteral("LINE;150;1945;2820;1945;4;0;0;")));
    EXPECT_FALSE(fieldsAt(p1, 450, 405 + 34 * 44).isEmpty());
    // Row 36 would start at 405 + 35 * 44 = 1945, exactly where the closing line of the landscape
    // page is drawn.
    EXPECT_TRUE(fieldsAt(p1, 450, 405 + 35 * 44).isEmpty());

    // An entry without a name or year prints no year and no period.
    TPrDataList e = list(1, 0);
    e.FDataList[0].Data.Nendo = 0;
    const QStringList only = pagesOf(e.WriteDataFile())[0];
    // Holds both when no text is written at this place and when an empty one is, since fieldsAt
    // gives a null string in the first case and QString compares null and empty as equal.
    EXPECT_EQ(fieldsAt(only, 1050, 405).value(3), QString());
    EXPECT_EQ(fieldsAt(only, 1350, 405).value(3), QString());

    TPrDataList none = list(0, 0);
    EXPECT_EQ(readLines(none.WriteDataFile()).size(), 26);
}

TEST_F(DataListPrintTest, PrintsTheCatalogueRowsFromItsOwnEntryPoint)
{
    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    tr.SetDefaultDatabase(&sys.Database());
    TAccDbLink link;
    link.IBDatabaseDEF = &sys.Database();
    link.IBTransactionDEF = &tr;
    // Declared after the link, the transaction and the database, so it is destroyed before them.
    TAccDbLinkScope scope(link);
    SystemDef.GROUPID = 10000;
    SystemDef.SystemDBVerMajor = 17;
    MessageRecorder messages;
    struct Row { int rec; const char* name; const char* code; int group; };
    // Inserted out of order and with one row of another group: the read must return 1 before 3,
    // and must drop 2 because its group is not SystemDef.GROUPID.
    const Row rows[] = {{3, "山田商店", "0003", 10000}, {1, "佐藤工務店", "0001", 10000}, {2, "他グループの会社", "0002", 20000}};
    for (const Row& r : rows)
        sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), r.rec}, {QStringLiteral("GROUPID"), r.group},
                                                {QStringLiteral("PASNAME"), QStringLiteral("/srv/data/%1").arg(r.rec)},
                                                {QStringLiteral("ENTTEXT"), QString::fromUtf8(r.name)},
                                                {QStringLiteral("DATACODE"), QString::fromUtf8(r.code)},
                                                {QStringLiteral("NENDO"), 7},
                                                {QStringLiteral("KISHU"), platform::TDateTime::encodeDate(2025, 4, 1)},
                                                {QStringLiteral("KIMATU"), platform::TDateTime::encodeDate(2026, 3, 31)}});
    // Belongs to REC 3, which is read back second, so the child is expected under entries[1].
    sys.Insert(QStringLiteral("CHILD_DATALIST"), {{QStringLiteral("REC"), 3}, {QStringLiteral("ROWNO"), 1},
                                                  {QStringLiteral("GROUPID"), 10000}, {QStringLiteral("PASNAME"), "/srv/data/3/1"},
                                                  {QStringLiteral("ENTTEXT"), QStringLiteral("山田商店 駅前店")}});
    const auto entries = ReadDataListForPrint();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Data.DataListName, QStringLiteral("佐藤工務店"));
    ASSERT_EQ(entries[1].Child.size(), 1u);

    // Printing goes through the driver; the output is a PDF file here.
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QString dataFile;
    // Stands in for the print entry: it notes the data file's name while the file still exists,
    // turns the output to a PDF without the printer dialog, and then runs the real driver on the
    // same settings.
    auto prev = TQuendrix::SetPrintEntry([&](TPQdrDEF& d) {
        dataFile = d.DataFile;
        d.PdfFileName = pdf;
        d.ShowDLG = false;
        return RunPrint(d);
    });
    // Through the print command: the print dialog, landscape chosen, OK.
    whenModal<TDataSentakuPrintDlg>([](TDataSentakuPrintDlg& d) {
        d.findChild<QRadioButton*>(QStringLiteral("btnYousiYoko"))->setChecked(true);
        QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    EXPECT_TRUE(DataListPrintFromCatalogue(nullptr));
    TQuendrix::SetPrintEntry(prev);
    EXPECT_FALSE(QFileInfo::exists(dataFile));   // the temporary file is gone
    EXPECT_EQ(QFileInfo(dataFile).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    ASSERT_EQ(pdfPages(pdf), 1);
    // A4 in points with the long side across, which shows that the choice made in the dialog
    // reached the printed page.
    EXPECT_EQ(pdfPageSizes(pdf, 1), QStringList{QStringLiteral("842x595")});
    const QString text = pdfText(pdf);
    // The list pads the page number with spaces, as in "PAGE    1". The pattern takes one space or
    // more, because the text read back from a PDF need not keep their number.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("PAGE +1")).match(text).hasMatch());
    for (const char* expected : {"データリスト", "佐藤工務店", "山田商店", "駅前店", "0001", "7 期", "2025/04/01"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("他グループ")));

    // The preview of the same list opens on its one page.
    QString where;
    // Queued before the call because PrintDataSetList blocks while the preview is open; the timer
    // fires inside its event loop. If another window is active, the cast gives null, "where" stays
    // empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget())) {
            where = f->WherePage->text();
            f->CloseButton->click();
        }
    });
    EXPECT_FALSE(PrintDataSetList(0, 0));   // closed with the close button: 0
    EXPECT_EQ(where, QStringLiteral("1/1"));
}

// A full temporary folder while the list is written: a Japanese message, no
// cut file left, nothing handed to the printer; with room again it prints.
TEST_F(DataListPrintTest, AFullTemporaryFolderIsToldAndLeavesNoCutFile)
{
    nvtest::FullFileSystem fs;
    // Replaces the folder set by SetUp, so that the list is written to the small file system.
    SystemDef.TEMP = fs.path();
    fs.fill(8192);
    MessageRecorder messages;
    const TPrDataList source = list(60, 0);   // about 30 KiB: more than is left, less than the room
    int printed = 0;
    // Counts the call and, through the comma operator, returns -1, the result that stands for a
    // finished print.
    auto prev = TQuendrix::SetPrintEntry([&](TPQdrDEF&) { return ++printed, -1; });
    whenModal<TDataSentakuPrintDlg>([](TDataSentakuPrintDlg& d) {
        QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    EXPECT_FALSE(DataListPrint(nullptr, 0, source.FDataList, source.FOutputDataList));
    EXPECT_EQ(printed, 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtError);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^印刷データのファイル<.*~QD.*\\.tmp>を書き込めませんでした。"
                                                  "一時フォルダの空き容量と書き込みの権限を確認してください。$"))
                    .match(messages.last().Text)
                    .hasMatch())
        << messages.last().Text.toStdString();
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files), QStringList());

    fs.makeRoom();
    whenModal<TDataSentakuPrintDlg>([](TDataSentakuPrintDlg& d) {
        QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    EXPECT_TRUE(DataListPrint(nullptr, 0, source.FDataList, source.FOutputDataList));
    // One call in total: the attempt on the full folder never got as far as the printer.
    EXPECT_EQ(printed, 1);
    TQuendrix::SetPrintEntry(prev);
}

// The print command of the lists: the print dialog with the orientation, kept
// per operator, then the preview or the print of the list in that orientation.
TEST_F(DataListPrintTest, PrintDialogOffersTheOrientationChosenLast)
{
    TempDatabase sys{DbKind::System};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("x");
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10012;
    SystemDef.IBPATHDEF = sys.Folder();
    sys.Disconnect();
    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected());
    MessageRecorder messages;

    // No whenModal is set up for these two calls, because an empty list has to be refused before a
    // dialog opens.
    EXPECT_FALSE(DataListPrint(nullptr, 0, {}, {}));
    EXPECT_EQ(messages.last().Text, QStringLiteral("データリストが絞り込みにより表示されていません。"));
    EXPECT_FALSE(DataListPrint(nullptr, 1, {}, {}));
    EXPECT_EQ(messages.last().Text, QStringLiteral("共有データリストが表示されていません。"));

    const TPrDataList source = list(3, 0);
    std::vector<std::pair<QString, QStringList>> runs;   // "preview"/"print" and the written lines
    auto keep = [&runs](const char* how) {
        return [&runs, how](TPQdrDEF& d) {
            runs.emplace_back(QString::fromLatin1(how), readLines(d.DataFile));
            return -1;
        };
    };
    auto prevPreview = TQuendrix::SetPreviewEntry(keep("preview"));
    auto prevPrint = TQuendrix::SetPrintEntry(keep("print"));
    auto click = [](QWidget& dlg, const char* name) {
        QWidget* w = dlg.findChild<QWidget*>(QString::fromLatin1(name));
        // ASSERT_NE needs a function returning void and leaves just this lambda when it fails, not
        // the test around it.
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton);
    };

    // First print: portrait is offered; landscape is chosen and previewed.
    QString title;
    bool tateOffered = false;
    whenModal<TDataSentakuPrintDlg>([&](TDataSentakuPrintDlg& d) {
        title = d.windowTitle();
        tateOffered = d.findChild<QRadioButton*>(QStringLiteral("btnYousiTate"))->isChecked();
        d.findChild<QRadioButton*>(QStringLiteral("btnYousiYoko"))->setChecked(true);
        click(d, "btnPreview");
    });
    EXPECT_TRUE(DataListPrint(nullptr, 0, source.FDataList, source.FOutputDataList));
    EXPECT_EQ(title, QStringLiteral("データリストの印刷"));
    EXPECT_TRUE(tateOffered);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, QStringLiteral("preview"));
    const QString landscapeDoc = dir.filePath(QStringLiteral("landscape.txt"));
    {
        // pagesOf takes a file name, so the kept lines are written out again. The inner block
        // closes the file, and so flushes it, before it is read.
        QFile f(landscapeDoc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((runs[0].second.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    const auto pages = pagesOf(landscapeDoc);
    EXPECT_EQ(fieldsAt(pages[0], 250, 325).value(3), QStringLiteral("コード"));   // code column: landscape only
    // The landscape choice is stored under the operator's number, 10012, as "1", the same value
    // list() passes as orientation for landscape. The shared list below offers landscape from this
    // stored value.
    EXPECT_TRUE(SonotaValue(dm.ZenkaiKeyValue(10012, QStringLiteral("020-DATASENTAKULIST")), QStringLiteral("P010")) == u"1");

    // The shared list of the same operator offers landscape again and prints.
    bool yokoOffered = false;
    whenModal<TDataSentakuPrintDlg>([&](TDataSentakuPrintDlg& d) {
        title = d.windowTitle();
        yokoOffered = d.findChild<QRadioButton*>(QStringLiteral("btnYousiYoko"))->isChecked();
        click(d, "btnOK");
    });
    EXPECT_TRUE(DataListPrint(nullptr, 1, source.FDataList, source.FOutputDataList));
    EXPECT_EQ(title, QStringLiteral("共有データリストの印刷"));
    EXPECT_TRUE(yokoOffered);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].first, QStringLiteral("print"));
    EXPECT_TRUE(runs[1].second.join(u'\n').contains(QStringLiteral("共有データリスト")));

    // Cancel prints nothing.
    whenModal<TDataSentakuPrintDlg>([&](TDataSentakuPrintDlg& d) { click(d, "btnCancel"); });
    EXPECT_FALSE(DataListPrint(nullptr, 0, source.FDataList, source.FOutputDataList));
    EXPECT_EQ(runs.size(), 2u);

    TQuendrix::SetPreviewEntry(prevPreview);
    TQuendrix::SetPrintEntry(prevPrint);
    // Still the two refusals of the empty lists: the preview, the print and the cancelled dialog
    // added no message.
    EXPECT_EQ(messages.count(), 2);
    dm.IBDatabaseDEF.Close();
}

} // namespace
