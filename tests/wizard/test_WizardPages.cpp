// Rules of the wizard's pages: page sets, income kind, period dates, the
// intermediate file's path and the summary text.

#include "wizard/WizardExport.h"
#include "wizard/WizardPages.h"
#include "wizard/XMLSaveDoc.h"

#include "common/uAccRecord.h"

#include <QFile>
#include <functional>
#include <memory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WizardPages, PageSetByTarget)
{
    const QStringList always{QStringLiteral("page6"), QStringLiteral("page7"), QStringLiteral("page8")};
    EXPECT_EQ(fnRemovedWizardPages(QStringLiteral("ST"), false), (always + QStringList{"page9", "page10"}));
    EXPECT_EQ(fnRemovedWizardPages(QStringLiteral("ST"), true), (always + QStringList{"page4", "page9", "page10"}));
    EXPECT_EQ(fnRemovedWizardPages(QStringLiteral("HJ"), false), (always + QStringList{"page10"}));
    EXPECT_EQ(fnRemovedWizardPages(QStringLiteral("ST_G"), false), (always + QStringList{"page3", "page9", "page10"}));
    EXPECT_EQ(fnRemovedWizardPages(QStringLiteral("UG_G"), false), (always + QStringList{"page9"}));
}

TEST(WizardPages, IncomeKindAndPeriodDates)
{
    EXPECT_EQ(fnSyotokuSyurui(1, 1), 0);
    EXPECT_EQ(fnSyotokuSyurui(3, 2), 0);
    EXPECT_EQ(fnSyotokuSyurui(2, 1), 1);
    EXPECT_EQ(fnSyotokuSyurui(2, 2), 3);
    EXPECT_EQ(fnSyotokuSyurui(2, 4), 4);
    EXPECT_EQ(fnSyotokuSyurui(2, 3), 1);

    const TDateTime start = TDateTime::encodeDate(2024, 4, 1);
    // Cells 0..15 of an April year, month-end closing.
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("START"), 0, 15, 15, 99, start), TDateTime::encodeDate(2024, 4, 30));
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("START"), 4, 15, 15, 99, start), TDateTime::encodeDate(2024, 7, 31));
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("END"), 0, 15, 15, 99, start), TDateTime::encodeDate(2025, 3, 31));
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("END"), 0, 6, 15, 99, start), TDateTime::encodeDate(2024, 9, 30));
    // The last selectable cell equal to the end cell takes the cell before it.
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("END"), 0, 8, 8, 99, start), TDateTime::encodeDate(2024, 9, 30));
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("END"), 0, 8, 15, 20, start), TDateTime::encodeDate(2024, 10, 20));
    EXPECT_EQ(fnGetPeriodDate(QStringLiteral("MID"), 0, 8, 15, 99, start), TDateTime());
}

TEST(WizardPages, ExportFilePathCheck)
{
    const QString none = QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r");
    const QString root = QStringLiteral("ﾙｰﾄﾌｫﾙﾀﾞ(/)直下にﾌｧｲﾙは指定できません。\r別のﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r");
    EXPECT_EQ(fnCheckExportFilePath(QString()), none);
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("  ")), none);
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("/home/u/")), none);
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("/tmp")), none);  // an existing folder
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("/out.xml")), root);
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("//out.xml")), root);
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("/home/u/out.xml")), QString());
    EXPECT_EQ(fnCheckExportFilePath(QStringLiteral("out.xml")), QString());

    EXPECT_EQ(fnResolveExportFilePath(QStringLiteral("out.xml"), QStringLiteral("/home/u/Documents")),
              QStringLiteral("/home/u/Documents/out.xml"));
    EXPECT_EQ(fnResolveExportFilePath(QStringLiteral("sub/out.xml"), QStringLiteral("/home/u/Documents")),
              QStringLiteral("/home/u/Documents/sub/out.xml"));
    EXPECT_EQ(fnResolveExportFilePath(QStringLiteral("/srv/a,b.xml"), QStringLiteral("/home/u/Documents")),
              QStringLiteral("/srv/a,b.xml"));
}

TEST(WizardPages, SummaryOfAnIncomeTaxRun)
{
    SystemDef.NengoSwitch = 0;
    auto x = fnCreateSyotokuzeiDataExport(QString(), QString(), 0);
    x->KOMONSAKI = QStringLiteral("山田 太郎");
    x->KAIKEINENDO = 0;
    x->JIGYONENDOFROM = TDateTime::encodeDate(2024, 1, 1);
    x->JIGYONENDOTO = TDateTime::encodeDate(2024, 12, 31);
    x->SIME = 99;
    x->SYOTOKUSYURUI = 1;
    TSummaryInput in;
    in.IncomeGroupVisible = true;
    in.RadioSonota = true;
    in.Utiwake = true;
    in.PanelStno = 0;
    in.PanelEdno = 15;
    in.PanelLastNo = 15;
    in.TaxIncluded = false;
    in.Edit4a = QStringLiteral("st.xml");
    in.MyDoc = QStringLiteral("/home/u/Documents");
    const QStringList lines = fnBuildSummary(*x, in);
    const QStringList expected{
        QStringLiteral("【連動元情報】"),
        QStringLiteral(" 会社名        : 山田 太郎"),
        QStringLiteral(" 会計年度      : - 期"),
        QStringLiteral(" 会計期間      : 2024年 1月 1日 ～ 2024年12月31日"),
        QString(),
        QStringLiteral("【データ区分】"),
        QStringLiteral(" 所得種類      : その他所得用"),
        QString(),
        QStringLiteral("【計算条件】"),
        QStringLiteral(" 計算対象期間  : 2024年 1月 ～ 2024年12月"),
        QString(),
        QStringLiteral("【中間ファイル】"),
        QStringLiteral(" /home/u/Documents/st.xml"),
    };
    EXPECT_EQ(lines, expected) << lines.join(u'\n').toStdString();
    // The choices went into the export object; the bare name is saved where it is shown.
    EXPECT_EQ(x->SYOTOKUSYURUI, 2);
    EXPECT_TRUE(x->UtiwakeOutFlg);
    EXPECT_EQ(x->TaxUH, 1);
    EXPECT_EQ(x->KikanTo, 15);
    EXPECT_EQ(x->ExpFilePath, QStringLiteral("/home/u/Documents/st.xml"));

    // Started by a parent: no file block, the parent's path kept; kind 3 is
    // not changed by the radio buttons; one cell gives one month.
    auto y = fnCreateSyotokuzeiDataExport(QString(), QStringLiteral("/p/x.xml"), 1);
    y->JIGYONENDOFROM = TDateTime::encodeDate(2024, 1, 1);
    y->SIME = 99;
    y->SYOTOKUSYURUI = 3;
    y->KAIKEINENDO = 5;
    in.HasParent = true;
    in.IncomeGroupVisible = false;
    in.PanelStno = 4;
    in.PanelEdno = 4;
    const QStringList p = fnBuildSummary(*y, in);
    EXPECT_EQ(p.at(2), QStringLiteral(" 会計年度      : 5 期"));
    EXPECT_EQ(p.at(6), QStringLiteral(" 所得種類      : 不動産所得用"));
    EXPECT_EQ(p.last(), QStringLiteral(" 計算対象期間  : 2024年 4月"));
    EXPECT_EQ(y->ExpFilePath, QStringLiteral("/p/x.xml"));
}

// Period panel after a click: rows are target, range moving, the data set's
// first cell and start month number, the range the click left, the panel's last
// selectable cell, and the range the rule leaves.
TEST(WizardPages, PeriodPanelClickRules)
{
    struct Case {
        const char* id;
        bool move;
        int32_t startMNum, kaisiNo, st, ed, last;
        int32_t wantSt, wantEd;
        bool message;
    };
    const Case cases[] = {
        // Corporate targets: the first half up to cell 7, else the whole year.
        {"HJ", false, 0, 1, 3, 3, 15, 0, 7, false},
        {"HJ", false, 0, 1, 7, 7, 15, 0, 7, false},
        {"RC", false, 0, 1, 8, 8, 15, 0, 15, false},
        {"GC", false, 0, 1, 15, 15, 15, 0, 15, false},
        // A data set that starts within the year is always the whole year.
        {"HJ", false, 4, 4, 5, 5, 15, 4, 15, true},
        {"GC", false, 4, 4, 15, 15, 15, 4, 15, false},
        {"RC", false, 4, 4, 9, 9, 9, 4, 15, false},  // a short year's last cell is its whole year
        {"HJ", false, 0, 0, 5, 5, 15, 0, 5, false},
        // Consumption tax: a start on a quarter cell moves back one cell.
        {"SY", true, 0, 1, 3, 5, 15, 2, 5, false},
        {"SY", true, 0, 1, 15, 15, 15, 14, 15, false},
        {"SY", true, 0, 1, 4, 6, 15, 4, 6, false},
        {"UG_G", true, 0, 1, 2, 2, 15, 2, 2, false},
        // Other targets: an end before the settlement cell or a quarter cell moves onto it.
        {"ST", true, 0, 1, 0, 14, 15, 0, 15, false},
        {"ST", true, 0, 1, 0, 2, 15, 0, 3, false},
        {"ST", true, 0, 1, 0, 10, 15, 0, 11, false},
        {"ST", true, 0, 1, 0, 3, 15, 0, 3, false},
        {"ST", true, 0, 1, 0, 13, 15, 0, 13, false},
        {"ST", true, 0, 1, 0, 15, 15, 0, 15, false},
        {"HJ_G", true, 0, 1, 2, 8, 9, 2, 15, false},
        // Without range moving the start is the data set's first cell.
        {"ST", false, 0, 1, 5, 5, 15, 0, 5, false},
        {"SY", false, 4, 4, 7, 7, 15, 4, 7, false},
    };
    for (const Case& c : cases) {
        const TKikanRange r = fnKikanPanelMouseUpRule(QString::fromLatin1(c.id), c.move, c.startMNum, c.kaisiNo, c.st,
                                                      c.ed, c.last);
        const QString msg = c.message ? kKikanTukiClickMessage : QString();
        EXPECT_EQ(r, (TKikanRange{c.wantSt, c.wantEd, msg}))
            << c.id << " " << c.st << ".." << c.ed << " -> " << r.Stno << ".." << r.Edno;
    }
    EXPECT_EQ(kKikanTukiClickMessage, QStringLiteral("期中開始のため、計算対象期間は「通期」を設定します。\r"));
}

TEST(WizardPages, PeriodRulesWhenPage3IsLeft)
{
    struct Case {
        const char* id;
        int32_t startMNum, kaisiNo, st, ed, last;
        int32_t wantSt, wantEd;
        bool message;
    };
    const Case cases[] = {
        {"HJ", 0, 1, 2, 6, 15, 0, 7, false},
        {"RC", 0, 1, 0, 9, 15, 0, 15, false},
        {"GC", 4, 4, 4, 7, 15, 4, 15, true},
        {"HJ", 4, 4, 6, 15, 15, 4, 15, false},
        {"SY", 0, 1, 7, 9, 15, 6, 9, false},
        {"SY", 0, 1, 0, 15, 15, 0, 15, false},
        {"ST", 0, 1, 3, 4, 15, 3, 4, false},
        {"UG_G", 4, 4, 11, 11, 15, 11, 11, false},
    };
    for (const Case& c : cases) {
        const TKikanRange r =
            fnKikanPage3NextRule(QString::fromLatin1(c.id), c.startMNum, c.kaisiNo, c.st, c.ed, c.last);
        const QString msg = c.message ? kKikanTukiNextMessage : QString();
        EXPECT_EQ(r, (TKikanRange{c.wantSt, c.wantEd, msg})) << c.id << " " << c.st << ".." << c.ed;
    }
    EXPECT_EQ(kKikanTukiNextMessage, QStringLiteral("期中開始のため、計算対象期間は通期に設定します。\r"));

    // The consumption-tax prefixes refuse a period that ends before their first one.
    const QString head = QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。\r");
    const QString r1 = head + QStringLiteral("※本連動コンポーネントは令和元年度以降の申告書に対応しています");
    const QString r5 = head + QStringLiteral("※本連動コンポーネントは令和5年10月改正の申告書に対応しています");
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("SY31"), TDateTime::encodeDate(2019, 9, 30)), r1);
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("SY31"), TDateTime()), r1);
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("SY31"), TDateTime::encodeDate(2019, 10, 1)), QString());
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("SY35"), TDateTime::encodeDate(2023, 9, 30)), r5);
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("SY35"), TDateTime::encodeDate(2023, 10, 31)), QString());
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("SY26"), TDateTime::encodeDate(2010, 3, 31)), QString());
    EXPECT_EQ(fnSyKikanRefusal(QStringLiteral("ST14"), TDateTime::encodeDate(2010, 3, 31)), QString());
}

namespace {

class HeaderOnlyExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void SetDataNode(TXmlSaveDoc& doc) override { doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString()); }
};

} // namespace

// Whose export a file on page 4 holds, read from the file's own header as the
// writer saves it: another client, the same client's other fiscal year and a
// file that is no intermediate file are asked about; the same data set's file
// and a missing file are not.
TEST(WizardPages, AnotherDataSetsFileIsToldFromItsHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    const auto make = [](const QString& name, int year, int functionId, int kind = 1) {
        auto x = std::make_unique<HeaderOnlyExport>(QString(), QString(), functionId);
        x->KOMONSAKI = name;
        x->JIGYONENDOFROM = TDateTime::encodeDate(year, 1, 1);
        x->JIGYONENDOTO = TDateTime::encodeDate(year, 12, 31);
        x->SYOTOKUSYURUI = kind;
        return x;
    };
    const auto save = [&path](TComDataExport& x) {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        x.SetSystemNode(doc);
        x.SetBasicNode(doc);
        x.SetDataNode(doc);
        doc.pcXmlSaveToFile(path);
    };
    const auto raw = [&path](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A name the code page cannot hold is written as a character reference.
    const QString rare = QStringLiteral("𠮷野 <花> & 子");
    const QString taro = QStringLiteral("山田 太郎");

    struct Case {
        const char* what;
        std::function<void()> file;
        QString name;
        int year;
        bool asked;
    };
    const Case cases[] = {
        {"no file", [&] { QFile::remove(path); }, taro, 2024, false},
        {"same data set", [&] { save(*make(taro, 2024, 1)); }, taro, 2024, false},
        {"same data set, name written as references", [&] { save(*make(rare, 2024, 1)); }, rare, 2024, false},
        {"same data set, parent's header", [&] { save(*make(taro, 2024, 2)); }, taro, 2024, false},
        {"another client", [&] { save(*make(taro, 2024, 1)); }, QStringLiteral("山田 一郎"), 2024, true},
        {"same client, another year", [&] { save(*make(taro, 2023, 1)); }, taro, 2024, true},
        // One person's real-estate and agricultural data sets, beside the business one.
        {"same client and year, real estate", [&] { save(*make(taro, 2024, 1, 3)); }, taro, 2024, true},
        {"same client and year, agriculture", [&] { save(*make(taro, 2024, 1, 4)); }, taro, 2024, true},
        // The same business data set exported under the other income choice.
        {"same data set, the other income choice", [&] { save(*make(taro, 2024, 1, 2)); }, taro, 2024, false},
        // A file that holds no export is the user's own: replacing it loses it.
        {"not an intermediate file", [&] { raw("name,amount\n山田 太郎,1\n"); }, taro, 2024, true},
        {"an empty file", [&] { raw(""); }, taro, 2024, true},
        {"a REPORT cut before its BASIC",
         [&] { raw("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<REPORT><SYSTEM><GYOUMUPREFIX>ST"); }, taro, 2024,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.file();
        auto x = make(c.name, c.year, 1);
        const QString q = fnOtherDataSetFileQuestion(*x, path);
        EXPECT_EQ(!q.isEmpty(), c.asked) << q.toStdString();
    }
    // The question names the file's client and this run's, each with its year.
    save(*make(rare, 2023, 1));
    EXPECT_EQ(fnReadExportFileOwner(path).Name, rare);
    const QString q = fnOtherDataSetFileQuestion(*make(taro, 2024, 1), path);
    EXPECT_TRUE(q.contains(QStringLiteral("ﾌｧｲﾙのデータ : 𠮷野 <花> & 子（2023年1月1日～2023年12月31日）\r"))) << q.toStdString();
    EXPECT_TRUE(q.contains(QStringLiteral("今回のデータ : 山田 太郎（2024年1月1日～2024年12月31日）\r"))) << q.toStdString();
    // Where only the kinds differ, the lines name them.
    save(*make(taro, 2024, 1, 3));
    const QString kinds = fnOtherDataSetFileQuestion(*make(taro, 2024, 1), path);
    EXPECT_TRUE(kinds.contains(QStringLiteral("ﾌｧｲﾙのデータ : 山田 太郎　不動産所得用（2024年1月1日～2024年12月31日）\r")))
        << kinds.toStdString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("今回のデータ : 山田 太郎　営業所得用（2024年1月1日～2024年12月31日）\r")))
        << kinds.toStdString();
}
