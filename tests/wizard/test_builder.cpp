// The income-tax data builder without a data set: the value formats, the
// period rules of the financial-data loader, the mapping of every statement
// row onto its element, and the refusal of builds it cannot do.

#include "wizard/st14.h"

#include "common/uAccDateCmp.h"
#include "ScopedRestore.h"
#include "wizard/ComRendo.h"
#include "wizard/WizardExport.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <map>
#include <ostream>
#include <utility>

// GoogleTest finds this printer through the namespace of QString, which is the global one, so it
// must stay outside the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

Currency Y(int64_t yen) { return Currency::fromInt(yen); }
// Raw units are ten-thousandths: R(5000) is 0.5 and Y(1) equals R(10000).
Currency R(int64_t raw) { return Currency::fromRaw(raw); }

// ---------------------------------------------------------------------------
// Formats

TEST(BuilderFormats, ValueFormats)
{
    // Amounts are rounded half away from zero and a zero result is left empty: 12345678.5 gives
    // 12345679. Areas keep two decimals, padded on the left to six characters, and show zero.
    // Titles lose control characters and outer blanks and are cut to 20 characters; the cut comes
    // before the last trimming, so a blank that lands in place 20 disappears too. The choice codes
    // map 0, 1 and 2 to 3, 2 and 1, with 0 for other values.
    struct Case {
        QString got, expected;
    } cases[] = {
        {fnKingakuStr(Y(0)), ""},
        {fnKingakuStr(Y(1234567)), "1234567"},
        {fnKingakuStr(Y(-1234567)), "-1234567"},
        {fnKingakuStr(R(4999)), ""},          // 0.4999 rounds to zero: empty
        {fnKingakuStr(R(5000)), "1"},         // 0.5 away from zero
        {fnKingakuStr(R(-5000)), "-1"},
        {fnKingakuStr(R(-4999)), ""},
        {fnKingakuStr(R(123456785000)), "12345679"},
        {fnSuuchiStr(0), ""},
        {fnSuuchiStr(12), "12"},
        {fnSuuchiStr(-3), "-3"},
        {fnNengetuStr(TDateTime()), ""},
        {fnNengetuStr(TDateTime(-5)), ""},
        {fnNengetuStr(TDateTime::encodeDate(2024, 4, 30)), "202404"},
        {fnNengetuStr(TDateTime::encodeDate(1899, 12, 31)), "189912"},
        {fnNengetuStr(TDateTime::encodeDate(1899, 12, 29)), ""},  // before day 0
        {fnMensekiStr(R(55000)), "  5.50"},
        {fnMensekiStr(Y(0)), "  0.00"},
        {fnMensekiStr(R(1234567891)), "123456.79"},
        {fnMensekiStr(R(-12345)), " -1.23"},
        {fnMensekiStr(R(12350)), "  1.24"},  // half away from zero at the third decimal
        {fnKamokuStr(QStringLiteral("  雑費  ")), "雑費"},
        {fnKamokuStr(QStringLiteral("　")), "　"},  // the ideographic space is no blank here
        {fnKamokuStr(QStringLiteral("12345678901234567890X")), "12345678901234567890"},
        {fnKamokuStr(QStringLiteral("1234567890123456789 X")), "1234567890123456789"},
        {fnKamokuStr(QStringLiteral("\t\x01" "A\r\n")), "A"},
        {fnKamokuStr(QStringLiteral("   ")), ""},
        // A surrogate pair counts once and is never cut.
        {fnKamokuStr(QStringLiteral("𠮷") + QString(19, u'x') + QStringLiteral("yz")),
         QStringLiteral("𠮷") + QString(19, u'x')},
        {fnGyouStr(QString(50, u'あ'), 40), QString(40, u'あ')},
        {fnGyouStr(QString(50, u'あ'), 56), QString(50, u'あ')},
        {fnGyouStr(QStringLiteral(" a b "), 40), "a b"},
        {fnKuriireRituKbn(1), "2"},
        {fnKuriireRituKbn(0), "1"},
        {fnKuriireRituKbn(2), "1"},
        {fnKuriireRituKbn(-1), "1"},
        {fnKoujoSentakuKbn(0), "3"},
        {fnKoujoSentakuKbn(1), "2"},
        {fnKoujoSentakuKbn(2), "1"},
        {fnKoujoSentakuKbn(3), "0"},
        {fnKoujoSentakuKbn(-1), "0"},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << "case " << i++;
}

TEST(BuilderFormats, EraDates)
{
    // The era table has to be filled before the first conversion.
    SetGengoTable();
    const nvtest::ScopedRestore accInf(AccInf);
    // The year is set to show that the sign decides and not the fiscal year: H30 is 1988 + 30 =
    // 2018 and S64 is 1925 + 64 = 1989, while R05 is 2018 + 5 = 2023.
    AccInf.KISHU = TDateTime::encodeDate(2024, 1, 1);  // a fiscal year in Reiwa
    // A part that is blank, not a number or out of range, or a day the month does not have, gives
    // an empty string and no exception.
    struct Case {
        const char *yy, *mm, *dd, *expected;
    } cases[] = {
        {"R05", "4", "1", "20230401"},
        {"R05", "04", "01", "20230401"},
        // An older era keeps its own years, though the fiscal year is Reiwa.
        {"H30", "4", "1", "20180401"},
        {"S64", "1", "7", "19890107"},
        {"R05", "", "1", ""},
        {"", "4", "1", ""},
        {"R05", "4", "", ""},
        {"Rxx", "4", "1", ""},
        {"R05", "a", "1", ""},
        {"R05", "70000", "1", ""},
        {"R05", "2", "30", ""},
        {"Q05", "4", "1", ""},  // no era has that sign
        {"R00", "4", "1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnWarekiNengappiStr(QString::fromUtf8(c.yy), QString::fromUtf8(c.mm), QString::fromUtf8(c.dd)),
                  QString::fromUtf8(c.expected))
            << c.yy << " " << c.mm << " " << c.dd;
}

// ---------------------------------------------------------------------------
// Financial-data loader

struct LoaderCalls {
    // One line for each engine call, in call order, so that one vector comparison checks the
    // choice of engine, the order and the arguments.
    std::vector<std::string> log;
    // The callbacks hold a pointer to this recorder, so it must outlive the loader that receives
    // them.
    TZaimuBalanceCalls calls()
    {
        TZaimuBalanceCalls c;
        c.pcSisanhyo_Calcu = [this](std::vector<TBALANCE>& bal, std::vector<TQSORT>&, const QString& s,
                                    const QString& b, int32_t zei, int32_t type, int32_t paper, int32_t yousiki,
                                    int32_t haifu, int32_t jigyo, int32_t zenki) {
            // The two codes are passed in one arg call, so a percent sign inside the first cannot
            // be taken for the marker of the second. QString reads %10 as marker ten and not as %1
            // followed by a zero.
            log.push_back(QStringLiteral("sisanhyo %1 '%2' '%3' %4 %5 %6 %7 %8 %9 %10")
                              .arg(bal.size()).arg(s, b).arg(zei).arg(type).arg(paper).arg(yousiki).arg(haifu)
                              .arg(jigyo).arg(zenki).toStdString());
        };
        c.pcKikanZandaka_Calcu = [this](std::vector<TBALANCE>&, int32_t syuukei, int32_t kikan, int32_t start,
                                        int32_t end, int32_t jigyo) {
            log.push_back(QStringLiteral("kikan %1 %2 %3 %4 %5").arg(syuukei).arg(kikan).arg(start).arg(end).arg(jigyo)
                              .toStdString());
        };
        // Records the sizes of both vectors, which shows that the loader had prepared them before
        // it called the engine.
        c.pcKessanSisanhyo_Calcu = [this](std::vector<TBALANCE>& bal, std::vector<TQSORT>& sort, int32_t kind,
                                          int32_t zei, int32_t jigyo, int32_t zenki) {
            log.push_back(QStringLiteral("kessan %1 %2 %3 %4 %5 %6").arg(bal.size()).arg(sort.size()).arg(kind)
                              .arg(zei).arg(jigyo).arg(zenki).toStdString());
        };
        c.pcTukiZandaka_Calcu = [this](std::vector<TBALANCE>&, std::vector<TQSORT>&, const QString&, const QString&,
                                       int32_t zei, int32_t type, int32_t paper, int32_t haifu, int32_t jigyo,
                                       int32_t a, int32_t b, int32_t c3) {
            log.push_back(QStringLiteral("tuki %1 %2 %3 %4 %5 %6 %7 %8").arg(zei).arg(type).arg(paper).arg(haifu)
                              .arg(jigyo).arg(a).arg(b).arg(c3).toStdString());
        };
        return c;
    }
};

TEST(BuilderLoader, PeriodRulesOfBothLoaders)
{
    // Starts from an empty AccInf and restores the real one on leaving, so the cases depend on
    // KAISINO alone.
    const nvtest::ScopedRestore accInf(AccInf, TACCINF{});
    AccInf.KAISINO = 1;
    // In ReadSisanhyo the indexes are zero-based and the engine's periods one-based: start 2 and
    // end 10 become 3 and 11. An end equal to the last period becomes 16, so 2 to 11 with last 11
    // gives 3 to 16. With tegata set to 1, one "tuki" call replaces the two usual ones.
    struct Case {
        bool kessan;
        int32_t start, end, last, tegata, kaisino;
        int32_t selEnd12;
        std::vector<std::string> log;
    } cases[] = {
        // Defaults: the settlement trial balance, then Kikan 7 over 1..16.
        {true, 0, 15, 15, 0, 1, 12, {"kessan 500 500 1 3 2 0", "kikan 0 7 1 16 2"}},
        {true, 3, 10, 15, 0, 1, 9, {"kessan 500 500 1 3 2 0", "kikan 0 7 1 8 2"}},
        // The data set's last period stands for the year end.
        {true, 3, 11, 11, 0, 1, 9, {"kessan 500 500 1 3 2 0", "kikan 0 7 4 16 2"}},
        {true, 3, 15, 15, 0, 2, 12, {"kessan 500 500 1 3 2 0", "kikan 0 7 1 16 2"}},
        {false, 2, 11, 11, 0, 1, 9, {"sisanhyo 500 'S' 'B' 3 5 6 2 1 2 0", "kikan 4 0 3 16 2"}},
        {false, 2, 10, 15, 0, 1, 9, {"sisanhyo 500 'S' 'B' 3 5 6 2 1 2 0", "kikan 4 0 3 11 2"}},
        {false, 2, 11, 11, 1, 1, 9, {"tuki 3 5 6 1 2 1 2 0"}},
    };
    for (const Case& c : cases) {
        // Names the failing case by its last expected call.
        SCOPED_TRACE(c.log.back());
        AccInf.KAISINO = c.kaisino;
        LoaderCalls rec;
        TZaimuDataLoad load(rec.calls());
        load.FSCODE = QStringLiteral("S");
        load.FBCODE = QStringLiteral("B");
        // These six fields get six different values, so an argument passed from the wrong one of
        // them shows in the log. ReadKessansyo is expected to pass 0 and 7 in its "kikan" call
        // although FSyuukeiKbn is 4.
        load.FZeiKbn = 3;
        load.FJigyoKbn = 2;
        load.FBalanceType = 5;
        load.FPaperKbn = 6;
        load.FHaifu = 1;
        load.FSyuukeiKbn = 4;
        load.FStartMNum = c.start;
        load.FEndMNum = c.end;
        load.FLastMNum = c.last;
        load.FTegataSosaiKbn = c.tegata;
        if (c.kessan)
            load.ReadKessansyo();
        else
            load.ReadSisanhyo();
        EXPECT_EQ(rec.log, c.log);
        // The period is also converted to a twelve-month number: end indexes 10 and 11 both give
        // 9, and 15 gives 12.
        EXPECT_EQ(load.FSelEndNum12, c.selEnd12);
        EXPECT_EQ(load.FRecMax, 500);
        ASSERT_EQ(load.FBalanceSortRec.size(), 500u);
        // The recording callbacks leave the sort records alone, so what is seen here is the
        // loader's own preparation: an empty key and the record's own index.
        EXPECT_EQ(load.FBalanceSortRec[499].Key, QSortEmptyKey);
        EXPECT_EQ(load.FBalanceSortRec[499].Rec, 499);
    }
    // A period index outside 0..15 is refused before any computation.
    LoaderCalls rec;
    TZaimuDataLoad bad(rec.calls());
    // Valid indexes end at 15. The empty log afterwards shows that the range is checked before the
    // first engine call.
    bad.FEndMNum = 16;
    EXPECT_THROW(bad.ReadKessansyo(), std::out_of_range);
    EXPECT_TRUE(rec.log.empty());
}

TEST(BuilderLoader, EnginesThisBuildLacksFailLoudly)
{
    // Built without callbacks. Asking for the monthly computation must then raise an error and not
    // return balances that were never computed.
    TZaimuDataLoad load;
    load.FTegataSosaiKbn = 1;
    EXPECT_THROW(load.ReadSisanhyo(), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Element mapping

// Every leaf of the document as "path=text", in document order; a row group
// is written with its COUNT ("GROUP[2]").
void flatten(xmlNode* node, const QString& path, std::vector<std::pair<QString, QString>>& out)
{
    // Walks the siblings in document order, which is what lets the callers check the order of
    // elements and not just their presence.
    for (xmlNode* n = node->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        QString name = QString::fromUtf8(reinterpret_cast<const char*>(n->name));
        // Rows of one group share an element name, so the COUNT value is put into the path to keep
        // them apart. Without it, rows would overwrite one another in the map that build fills.
        if (xmlChar* count = xmlGetProp(n, reinterpret_cast<const xmlChar*>("COUNT"))) {
            name += QStringLiteral("[%1]").arg(QString::fromUtf8(reinterpret_cast<const char*>(count)));
            xmlFree(count);
        }
        const QString p = path.isEmpty() ? name : path + u'/' + name;
        // Text children do not count here. An element with no element inside is a leaf, even when
        // it is empty, and is then listed with an empty text.
        bool hasElement = false;
        for (xmlNode* c = n->children; c; c = c->next)
            hasElement = hasElement || c->type == XML_ELEMENT_NODE;
        if (hasElement) {
            // The texts are reported at the leaves, so a group passes on its path and adds no
            // entry of its own.
            flatten(n, p, out);
        } else {
            xmlChar* text = xmlNodeGetContent(n);
            // The text is copied into a QString before libxml2's buffer is freed.
            out.emplace_back(p, QString::fromUtf8(reinterpret_cast<const char*>(text)));
            xmlFree(text);
        }
    }
}

// The list keeps the order and any duplicates; the map serves lookups by path and keeps the last
// text for a repeated path.
struct Built {
    std::vector<std::pair<QString, QString>> leaves;
    std::map<QString, QString> byPath;
};

// Runs the whole builder on one record: the reader gets the record, the builder takes over the
// reader, and the finished tree is flattened. The leaves are copies, so the result stays valid
// after the document is gone.
Built build(const TKojinKessansyoRec& rec, int32_t kind, bool utiwake)
{
    TSyotokuZeiDataMake make;
    auto io = std::make_unique<TIppanKessansyoIO>();
    io->SetKessansyoRec(rec);
    // Ownership moves to the builder, so the record has to be set on the reader beforehand.
    make.SetIppanKessansyoIO(std::move(io));
    make.UtiwakeOutFlg = utiwake;
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    // The builder hangs its DATA element on an existing root, so the root comes first.
    doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    EXPECT_EQ(make.fnSyotokuzeiZaimuXmlDataNodeSakusei(doc, kind, 0), 1);
    Built b;
    // flatten names the children of the node it is given, so the root's own name is passed in as
    // the start of each path.
    flatten(xmlDocGetRootElement(doc.xmlDoc()), QStringLiteral("REPORT"), b.leaves);
    for (const auto& [p, t] : b.leaves)
        b.byPath[p] = t;
    return b;
}

// A record whose every exported amount is distinct and tells its source.
TKojinKessansyoRec distinctRecord()
{
    TKojinKessansyoRec r;
    // The amount gives its row away: 1025 can only have come from row 25 of this table. The other
    // tables use other thousands for the same reason.
    for (int i = 1; i <= 45; ++i) {
        r.PL[i].Kingaku = Y(1000 + i);
        r.PL[i].Kamoku = QStringLiteral("PL%1").arg(i);
    }
    // The rows after the twelve months carry extra figures: rows 13 and 14 turn up as separate
    // elements of the monthly section.
    for (int m = 1; m <= 15; ++m) {
        r.Tukibetu[m].Uriage = Y(2000 + m);
        r.Tukibetu[m].Siire = Y(2100 + m);
    }
    r.Tukibetu_UtiK8 = {Y(2200), Y(2201)};
    r.Tukibetu_UtiK8_Kisai = 1;
    for (int i = 1; i <= 25; ++i) {
        // The last digit tells opening from closing: asset row 24 holds 30241 and 30242, and the
        // liabilities follow the same pattern from 40000.
        r.BS_Sisan[i] = {i, QStringLiteral("S%1").arg(i), Y(30000 + 10 * i + 1), Y(30000 + 10 * i + 2)};
        r.BS_Fusai[i] = {i, QStringLiteral("F%1").arg(i), Y(40000 + 10 * i + 1), Y(40000 + 10 * i + 2)};
    }
    for (int i = 1; i <= 26; ++i)
        r.Seizo[i] = {i, QStringLiteral("Z%1").arg(i), Y(5000 + i)};
    r.AO_KANYU = QStringLiteral("青色申告会");
    return r;
}

TEST(BuilderMapping, EveryStatementAmountReachesItsElement)
{
    const Built b = build(distinctRecord(), 1, false);
    const QString k = QStringLiteral("REPORT/DATA/EIGYOUSYOTOKU/");
    // Profit and loss: element and source row, in document order.
    const std::pair<const char*, int> pl[] = {
        {"URIAGEKINGAKU", 1},     {"KISYUSYOHINTANAOROSIDAKA", 2}, {"SIIREKINGAKU", 3},
        {"KIMATUSYOHINTANAOROSIDAKA", 5}, {"SOZEIKOUKA", 8}, {"NIZUKURIUNTIN", 9}, {"SUIDOUKOUNETUHI", 10},
        {"RYOHIKOUTUUHI", 11},    {"TUUSINHI", 12},       {"KOUKOKUSENDENHI", 13}, {"SETTAIKOUSAIHI", 14},
        {"SONGAIHOKENRYOU", 15},  {"SYUUZENHI", 16},      {"SYOUMOUHINHI", 17},   {"GENKASHOUKYAKUHI", 18},
        {"FUKURIKOUSEIHI", 19},   {"KYUURYOUTINGIN", 20}, {"GAICHUUKOUTIN", 21},  {"RISIWARIBIKIRYOU", 22},
        {"TIDAIYATIN", 23},       {"KASIDAOREKIN", 24},   {"KEIHI_YOBI1", 25},    {"KEIHI_YOBI2", 26},
        {"KEIHI_YOBI3", 27},      {"KEIHI_YOBI4", 28},    {"KEIHI_YOBI5", 29},    {"KEIHI_YOBI6", 30},
        {"ZAPPI", 31},            {"KURIMODOSI_KASIDAOREHIKIATEKIN", 34}, {"KURIMODOSI_YOBI1", 35},
        {"KURIMODOSI_YOBI2", 36}, {"SENJYUUSYAKYUUYO", 38}, {"KURIIRE_KASIDAOREHIKIATEKIN", 39},
        {"KURIIRE_YOBI1", 40},    {"KURIIRE_YOBI2", 41}};
    // Runs on through both tables, so the account titles must follow directly after the 35 amounts
    // and do not stand beside the amounts they belong to.
    size_t at = 0;
    for (const auto& [name, row] : pl) {
        ASSERT_LT(at, b.leaves.size());
        EXPECT_EQ(b.leaves[at].first, k + "SONEKIKEISANSYO/" + name);
        EXPECT_EQ(b.leaves[at].second, QString::number(1000 + row)) << name;
        ++at;
    }
    const std::pair<const char*, int> plTitles[] = {{"KEIHI_YOBI1_KAMOKU", 25}, {"KEIHI_YOBI2_KAMOKU", 26},
                                                    {"KEIHI_YOBI3_KAMOKU", 27}, {"KEIHI_YOBI4_KAMOKU", 28},
                                                    {"KEIHI_YOBI5_KAMOKU", 29}, {"KEIHI_YOBI6_KAMOKU", 30},
                                                    {"KURIMODOSI_YOBI1_KAMOKU", 35}, {"KURIMODOSI_YOBI2_KAMOKU", 36},
                                                    {"KURIIRE_YOBI1_KAMOKU", 40}, {"KURIIRE_YOBI2_KAMOKU", 41}};
    for (const auto& [name, row] : plTitles) {
        EXPECT_EQ(b.leaves[at].first, k + "SONEKIKEISANSYO/" + name);
        EXPECT_EQ(b.leaves[at].second, QStringLiteral("PL%1").arg(row));
        ++at;
    }
    // Monthly sales and purchases.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(b.byPath.at(k + QStringLiteral("TUKIBETUURIAGESHIIRE/URIAGEKINGAKU%1").arg(m)),
                  QString::number(2000 + m));
    // These two come from rows 13 and 14 of the monthly table, after the twelve numbered months.
    EXPECT_EQ(b.byPath.at(k + "TUKIBETUURIAGESHIIRE/KAJISYOUHI"), "2013");
    EXPECT_EQ(b.byPath.at(k + "TUKIBETUURIAGESHIIRE/ZATUSYUNYU"), "2014");
    EXPECT_EQ(b.byPath.at(k + "TUKIBETUURIAGESHIIRE/URIAGE_UTI_KEIGENZEIRITU"), "2200");
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(b.byPath.at(k + QStringLiteral("TUKIBETUURIAGESHIIRE/SIIREKINGAKU%1").arg(m)),
                  QString::number(2100 + m));
    EXPECT_EQ(b.byPath.at(k + "TUKIBETUURIAGESHIIRE/SIIRE_UTI_KEIGENZEIRITU"), "2201");
    // Balance sheet: opening and closing of each row by its name.
    const char* assets[] = {"GENKIN", "TOUZAYOKIN", "TEIKIYOKIN", "SONOTANOYOKIN", "UKETORITEGATA", "URIKAKEKIN",
                            "YUUKASYOUKEN", "TANAOROSISISAN", "MAEBARAIKIN", "KASITUKEKIN", "TATEMONO",
                            "TATEMONOFUZOKUSETUBI", "KIKAISOUTI", "SYARYOUUNPANGU", "KOUGUKIGUBIHIN", "TOTI"};
    // Assets give 23 pairs and one single amount, 47 in all, and liabilities 21 pairs and four
    // single amounts, 46 in all. Together they are the 93 amounts in the total at the end.
    const QString bs = k + QStringLiteral("TAISYAKUTAISYOUHYO/");
    for (int i = 1; i <= 23; ++i) {
        // Rows 1 to 16 have fixed names and rows 17 to 23 are the free ones, numbered from 1: row
        // 17 is SISAN_YOBI1 and row 23 is SISAN_YOBI7.
        const QString n = i <= 16 ? QString::fromLatin1(assets[i - 1]) : QStringLiteral("SISAN_YOBI%1").arg(i - 16);
        EXPECT_EQ(b.byPath.at(bs + n + "_KISYU"), QString::number(30000 + 10 * i + 1)) << n.toStdString();
        EXPECT_EQ(b.byPath.at(bs + n + "_KIMATU"), QString::number(30000 + 10 * i + 2)) << n.toStdString();
    }
    // Row 24 is exported with its closing amount, 30000 + 240 + 2.
    EXPECT_EQ(b.byPath.at(bs + "JIGYOUNUSIKASI_KIMATU"), "30242");
    const char* liabilities[] = {"SIHARAITEGATA", "KAIKAKEKIN", "SYUKUNYUUKIN", "MIBARAIKIN", "MAIUKEKIN", "AZUKARIKIN"};
    for (int i = 1; i <= 21; ++i) {
        // The fixed row 14 interrupts the free ones, which is why the offset changes: rows 7 to 13
        // are numbers 1 to 7, and rows 15 to 21 are numbers 8 to 14.
        const QString n = i <= 6 ? QString::fromLatin1(liabilities[i - 1])
                          : i <= 13 ? QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 6)
                          : i == 14 ? QStringLiteral("KASIDAOREHIKIATEKIN")
                                    : QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 7);
        EXPECT_EQ(b.byPath.at(bs + n + "_KISYU"), QString::number(40000 + 10 * i + 1)) << n.toStdString();
        EXPECT_EQ(b.byPath.at(bs + n + "_KIMATU"), QString::number(40000 + 10 * i + 2)) << n.toStdString();
        // Titles are written for the 14 free rows; the fixed rows are known by their element
        // names.
        if (i >= 7 && i != 14) {
            EXPECT_EQ(b.byPath.at(bs + n + "_KAMOKU"), QStringLiteral("F%1").arg(i));
        }
    }
    EXPECT_EQ(b.byPath.at(bs + "JIGYOUNUSIKARI_KIMATU"), "40222");
    EXPECT_EQ(b.byPath.at(bs + "MOTOIREKIN_KISYU"), "40231");
    EXPECT_EQ(b.byPath.at(bs + "MOTOIREKIN_KIMATU"), "40232");
    EXPECT_EQ(b.byPath.at(bs + "KOUJYOMAESYOTOKUKINNGAKU_KIMATU"), "40242");
    EXPECT_EQ(b.byPath.at(bs + "TAISYAKUTAISYOUHYO_KISAIHOUHOU"), "0");
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(b.byPath.at(bs + QStringLiteral("SISAN_YOBI%1_KAMOKU").arg(i)), QStringLiteral("S%1").arg(16 + i));
    // Manufacturing cost.
    const std::pair<const char*, int> seizo[] = {
        {"KISYUGENZAIRYOUTANAOROSIDAKA", 1}, {"GENZAIRYOUSIIREDAKA", 2}, {"KIMATUGENZAIRYOUTANAOROSIDAKA", 4},
        {"ROUMUHI", 6}, {"GAICHUUKOUTIN", 7}, {"DENNRYOKUHI", 8}, {"SUIDOUKOUNETUHI", 9}, {"SYUZENHI", 10},
        {"GENKASYOUKYAKUHI", 11}, {"ZAPPI", 20}, {"KISYUHANSEIHIN", 23}, {"KIMATUHANSEIHIN", 25}};
    // The source rows have gaps, so a mapping that merely counted upwards would fail here.
    for (const auto& [name, row] : seizo)
        EXPECT_EQ(b.byPath.at(k + "SEIZOUGENKA/" + name), QString::number(5000 + row)) << name;
    // The eight free cost rows are source rows 12 to 19: number 1 has the amount 5012 and the
    // title Z12, and number 8 has 5019 and Z19.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(b.byPath.at(k + QStringLiteral("SEIZOUGENKA/SEIZOUKEIHI_YOBI%1").arg(i)), QString::number(5011 + i));
        EXPECT_EQ(b.byPath.at(k + QStringLiteral("SEIZOUGENKA/SEIZOUKEIHI_YOBI%1_KAMOKU").arg(i)),
                  QStringLiteral("Z%1").arg(11 + i));
    }
    // Counts: 35 + 10, 28, 1 + 93 + 21, 20 + 8 leaves, then OTHER last.
    EXPECT_EQ(b.leaves.size(), 45u + 28u + 115u + 28u + 1u);
    // This leaf has to stay last, because the optional breakdowns are placed in front of it.
    EXPECT_EQ(b.leaves.back().first, k + "OTHER/KANYUUDANTAIMEI");
    EXPECT_EQ(b.leaves.back().second, QStringLiteral("青色申告会"));
}

TEST(BuilderMapping, ReducedRatePartOnlyWhenStatedAndOtherIncomeSameContent)
{
    TKojinKessansyoRec r = distinctRecord();
    // The record still holds 2200 and 2201 as the reduced-rate parts. With a 2 here both elements
    // must exist but be empty; with the 1 of distinctRecord they show the amounts.
    r.Tukibetu_UtiK8_Kisai = 2;
    const Built one = build(r, 1, true);
    const Built two = build(r, 2, true);
    const QString t = QStringLiteral("REPORT/DATA/EIGYOUSYOTOKU/TUKIBETUURIAGESHIIRE/");
    EXPECT_EQ(one.byPath.at(t + "URIAGE_UTI_KEIGENZEIRITU"), "");
    EXPECT_EQ(one.byPath.at(t + "SIIRE_UTI_KEIGENZEIRITU"), "");
    // Fatal, because the loop indexes both lists with the same counter.
    ASSERT_EQ(one.leaves.size(), two.leaves.size());
    for (size_t i = 0; i < one.leaves.size(); ++i) {
        QString p = one.leaves[i].first;
        // The two kinds may differ in this one path component. Once it is exchanged, the paths,
        // their order and the texts must all agree.
        p.replace(QStringLiteral("/EIGYOUSYOTOKU/"), QStringLiteral("/SONOTASYOTOKU/"));
        EXPECT_EQ(two.leaves[i].first, p);
        EXPECT_EQ(two.leaves[i].second, one.leaves[i].second);
    }
}

TEST(BuilderMapping, BreakdownsHaveFixedRowsAndOnlyWhenAsked)
{
    TKojinKessansyoRec r;
    // Age 0 means not stated and must come out empty, while the 12 months are shown. Row 1 is left
    // blank on purpose, to see that rows are not moved up.
    r.Chingin[2] = {QStringLiteral("山田 太郎"), 0, 12, Y(3000000), Y(500000), Y(3500000), Y(100000)};
    // Row 5 is the summary of the remaining people: its name field holds their number, and it goes
    // to the SONOTA elements and not into a numbered row.
    r.Chingin[5] = {QStringLiteral("3"), 0, 30, Y(900000), Y(0), Y(900000), Y(0)};
    r.Chingin[6].Simei = QStringLiteral("not exported");
    r.HikiatekuriireGendoGyosyu = 1;
    // Different amounts show which entry feeds which element; the business type 1 set above must
    // come out as rate code 2.
    r.Hikiate[1] = Y(11);
    r.Hikiate[2] = Y(22);
    r.Hikiate[3] = Y(33);
    r.Hikiate[4] = Y(44);
    r.Hikiate[5] = Y(55);
    r.TokubetuKoujyo[1].Koujyo6 = Y(123);
    r.TokubetuKoujyo[1].Koujyo7 = Y(456);
    // The stored choice 2 is exported as 1, following the reversed coding checked with the
    // formats.
    r.TokubetuKoujyoGakuSentaku = 2;
    // Fifty characters must be cut to the forty a line holds, and the line of blanks that follows
    // must come out empty.
    r.TokusyuJiko[1] = QString(50, u'特');
    r.TokusyuJiko[2] = QStringLiteral("   ");
    r.TokusyuJiko[11] = QStringLiteral("not exported");
    // Row 5 is the sum of customers not listed singly, and a negative amount must survive. The
    // purchase amount after it is in row 6, which is past the exported rows, so the matching
    // purchase element stays empty.
    r.UriageKingaku[5].Kingaku = Y(-7);
    r.SiireKingaku[6].Kingaku = Y(99);

    // First without the breakdowns: neither the wage rows nor the special remarks may appear.
    const Built without = build(r, 1, false);
    for (const auto& [p, t] : without.leaves)
        EXPECT_FALSE(p.contains(QStringLiteral("KYUURYOUTINGIN/")) || p.contains(QStringLiteral("TOKUSYUJIJOU")))
            << p.toStdString();

    const Built b = build(r, 1, true);
    const QString k = QStringLiteral("REPORT/DATA/EIGYOUSYOTOKU/");
    // at throws when a path is missing, so this shows that an unused row is still written with an
    // empty text.
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[1]/SIMEI"), "");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[2]/SIMEI"), QStringLiteral("山田 太郎"));
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[2]/NENREI"), "");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[2]/JUUJITUKISUU"), "12");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[2]/GENSENZEIGAKU"), "100000");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[4]/KYUURYOU"), "");
    // The absence of a row is checked with count, since at would throw here.
    EXPECT_EQ(b.byPath.count(k + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[5]/SIMEI"), 0u);
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/SONOTA_NINBUN"), "3");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/SONOTA_JUUJITUKISUU"), "30");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/SONOTA_KYUURYOU"), "900000");
    EXPECT_EQ(b.byPath.at(k + "KYUURYOUTINGIN/SONOTA_SYOUYO"), "");
    EXPECT_EQ(b.byPath.at(k + "SENJUUSYA/SENJUUSYA_UTIWAKE[4]/ZOKUGARA"), "");
    EXPECT_EQ(b.byPath.count(k + "SENJUUSYA/SENJUUSYA_UTIWAKE[5]/SIMEI"), 0u);
    EXPECT_EQ(b.byPath.at(k + "KASIDAOREKURIIRE/KOBETU_KURIIREGAKU"), "11");
    EXPECT_EQ(b.byPath.at(k + "KASIDAOREKURIIRE/IKKATU_KURIIREGOUKEIGAKU"), "22");
    EXPECT_EQ(b.byPath.at(k + "KASIDAOREKURIIRE/IKKATU_KURIIRERITU"), "2");
    EXPECT_EQ(b.byPath.at(k + "KASIDAOREKURIIRE/IKKATU_KURIIREGENDOGAKU"), "33");
    EXPECT_EQ(b.byPath.at(k + "KASIDAOREKURIIRE/IKKATU_KURIIREGAKU"), "44");
    EXPECT_EQ(b.byPath.at(k + "AOIROKOUJO/FUDOUSANSYOTOKU"), "123");
    EXPECT_EQ(b.byPath.at(k + "AOIROKOUJO/AOIROKOUJO_SENTAKU"), "1");
    EXPECT_EQ(b.byPath.at(k + "TOKUSYUJIJOU/TOKUSYUJIJOU1"), QString(40, u'特'));
    EXPECT_EQ(b.byPath.at(k + "TOKUSYUJIJOU/TOKUSYUJIJOU2"), "");
    EXPECT_EQ(b.byPath.at(k + "TOKUSYUJIJOU/TOKUSYUJIJOU10"), "");
    EXPECT_EQ(b.byPath.count(k + "TOKUSYUJIJOU/TOKUSYUJIJOU11"), 0u);
    EXPECT_EQ(b.byPath.at(k + "URIAGEMEISAI/JOUKIIGAI_URIAGESAKIKEI"), "-7");
    EXPECT_EQ(b.byPath.at(k + "SIIREMEISAI/JOUKIIGAI_SIIRESAKIKEI"), "");
    EXPECT_EQ(b.byPath.at(k + "SIIREMEISAI/SIIRE_UTIWAKE[4]/SIIREKINGAKU"), "");
    // Everything else is unchanged by the breakdowns, and they stand before OTHER.
    std::vector<std::pair<QString, QString>> rest;
    // Collects the sections that exist in both builds. Comparing whole vectors then shows that the
    // breakdowns changed no text and no order in them.
    for (const auto& leaf : b.leaves)
        if (leaf.first.startsWith(k + "SONEKI") || leaf.first.startsWith(k + "TUKIBETU") ||
            leaf.first.startsWith(k + "TAISYAKU") || leaf.first.startsWith(k + "SEIZOU") ||
            leaf.first.startsWith(k + "OTHER"))
            rest.push_back(leaf);
    EXPECT_EQ(rest, without.leaves);
    // The ten breakdown sections add 144 leaves in all, a fixed number because unused rows are
    // written as well.
    EXPECT_EQ(b.leaves.size(), without.leaves.size() + 29 + 28 + 5 + 2 + 10 + 16 + 10 + 10 + 17 + 17);
    EXPECT_EQ(b.leaves.back().first, k + "OTHER/KANYUUDANTAIMEI");
}

TEST(BuilderMapping, BuildsItCannotDoAreRefusedBeforeWriting)
{
    // Kinds 0, 3, 4 and 5 are refused although a reader is set; kinds 1 and 2, which can be built,
    // are refused when the reader is missing.
    struct Case {
        int32_t kind;
        bool reader;
    } cases[] = {{0, true}, {3, true}, {4, true}, {5, true}, {1, false}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TSyotokuZeiDataMake make;
        if (c.reader)
            make.SetIppanKessansyoIO(std::make_unique<TIppanKessansyoIO>());
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        // The exception is caught by hand because its code, message and context are checked, not
        // just its type. ADD_FAILURE reports a build that went through.
        try {
            make.fnSyotokuzeiZaimuXmlDataNodeSakusei(doc, c.kind, 0);
            ADD_FAILURE() << "built";
        } catch (const EDataExportError& e) {
            EXPECT_EQ(e.ErrorCode(), kSyotokuzeiKindErrorCode);
            EXPECT_EQ(e.Message(), fnNoReaderMessage(c.kind));
            EXPECT_EQ(e.Context(), SyotokuzeiDataNodeContext);
        }
        // The refusal has to come before the tree is touched, otherwise a caller that saves the
        // document after the error would write a partial DATA element.
        EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
        EXPECT_EQ(make.prErrCode, 3);
    }
}

TEST(BuilderRegistration, TheWizardCreatesTheIncomeTaxExport)
{
    // The wizard creates the export through a registered factory, so registration must come before
    // the create call.
    pcRegisterSyotokuzeiDataExport();
    const std::unique_ptr<TComDataExport> e = fnCreateSyotokuzeiDataExport(QString(), QString(), 1);
    // The factory is process-wide and is cleared before the checks, so it does not stay behind for
    // later tests if one of them fails.
    pcSetSyotokuzeiExportFactory({});
    // The cast gives null for another export class and also when nothing was created, so both
    // count as failures.
    EXPECT_NE(dynamic_cast<TSyotokuzeiDataExport*>(e.get()), nullptr);
    EXPECT_EQ(e->FUNCTIONID, 1);
}

} // namespace
