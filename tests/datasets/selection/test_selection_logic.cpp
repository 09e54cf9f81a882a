// The window-free rules of the data-selection dialog: option lines, the merge
// of saved and forced conditions, the filter, the function keys and the
// incremental search.

#include "datasets/selection/z5DataSentakuLogic.h"

#include "common/uAccRecord.h"

#include <gtest/gtest.h>

namespace {

// The start mode goes in before the parser runs, so a test can tell a mode that was left alone
// from one a line has set. A parse error is not caught here and reaches the caller.
TDataSentakuOptions parse(const QStringList& lines, TdsProcType start = dsptStartCall)
{
    TDataSentakuOptions o;
    o.ProcType = start;
    fnParseDataSentakuOptions(lines, o);
    return o;
}

// The texts go through fromUtf8 because names hold Japanese. Revision and person stay 0 unless
// given, so a case on either picks out just the entries that name it.
TDataSentakuRec entry(int rec, const char* code, const char* name, int kind, int codeKind, int maj, int min, int rev = 0,
                      int tanto = 0)
{
    TDataSentakuRec e;
    e.Data.Rec = rec;
    e.Data.DataCode = QString::fromUtf8(code);
    e.Data.DataListName = QString::fromUtf8(name);
    e.Data.DataKbn = kind;
    e.Data.CodeKbn = codeKind;
    e.Data.VerMajor = maj;
    e.Data.VerMinor = min;
    e.Data.VerRevision = rev;
    e.Data.Tanto = tanto;
    return e;
}

} // namespace

TEST(SelectionOptions, WizardLinesAndTheirEdges)
{
    // The parser takes the operator from this global, not from a line, so it must be set before
    // the call; it comes back in the search record below.
    SystemDef.OPCODE = 10010;
    const TDataSentakuOptions w = parse({"SyoriType=3", "JyokenSet=1", "DataType=2", "CodeType=0", "DataVerMajor=17", "FormStyle=2"});
    EXPECT_EQ(w.ProcType, dsptSorvelCall);
    EXPECT_EQ(w.FormStyle, 2);
    EXPECT_EQ(w.OutDataKensakuRec.JyokenUse, 1);
    EXPECT_EQ(w.OutDataKensakuRec.DataType, 2);
    EXPECT_EQ(w.OutDataKensakuRec.CodeType, 0);
    // DataVerMajor gives the text "17" together with comparison kind 1. The filter reads the two
    // as a pair: kind 1 compares the major number alone.
    EXPECT_EQ(w.OutDataKensakuRec.DataVer, QStringLiteral("17"));
    EXPECT_EQ(w.OutDataKensakuRec.DataVerKbn, 1);
    EXPECT_EQ(w.OutDataKensakuRec.OPCODE, 10010);

    // -1 and a text leave the mode; names without regard to case.
    EXPECT_EQ(parse({"SyoriType=-1"}, dsptMainCall).ProcType, dsptMainCall);
    EXPECT_EQ(parse({"syoritype=abc"}, dsptMainCall).ProcType, dsptMainCall);
    EXPECT_EQ(parse({"SYORITYPE=2"}).ProcType, dsptNendoKosinCall);
    // A number past the last mode is an error, while -1 is passed over: 5 is accepted further
    // down, 6 throws.
    EXPECT_THROW(parse({"SyoriType=6"}), EDataSentakuOptionError);
    // The last version line present wins, in the fixed order.
    const TDataSentakuOptions v = parse({"JyokenSet=1", "DataVerMajor=16", "DataVer=17.0"});
    // DataVer=17.0 stands last in the list and still loses to 16, so the position of a line among
    // the others does not decide.
    EXPECT_EQ(v.OutDataKensakuRec.DataVer, QStringLiteral("16"));
    EXPECT_EQ(v.OutDataKensakuRec.DataVerKbn, 1);
    // Conditions without JyokenSet are ignored.
    const TDataSentakuOptions n = parse({"DataType=2", "DataVerMore=17"});
    EXPECT_EQ(n.OutDataKensakuRec.JyokenUse, 0);
    EXPECT_EQ(n.OutDataKensakuRec.DataType, 0);
    EXPECT_TRUE(n.OutDataKensakuRec.DataVer.isEmpty());
    // Mode-5 lines count only in mode 5.
    EXPECT_EQ(parse({"OnlySA_Syori=Restore"}).OnlySA_Syori, 0);
    EXPECT_EQ(parse({"SyoriType=5", "OnlySA_Syori=Restore", "OnlySA_BackupPath=/m/b"}).OnlySA_Syori, 1);
    // Option names ignore case but this value does not: "Restore" gives 1, "restore" leaves 0.
    EXPECT_EQ(parse({"SyoriType=5", "OnlySA_Syori=restore"}).OnlySA_Syori, 0);
    // The path must come back letter for letter, since a change of case could name another folder.
    EXPECT_EQ(parse({"SyoriType=5", "OnlySA_BackupPath=/media/USB/Data"}).OnlySA_BackupPath, QStringLiteral("/media/USB/Data"));
    // The settings are shared by the whole process; without this the next test would start with
    // operator 10010.
    SystemDef = TSystemDef{};
}

TEST(SelectionOptions, ForcedConditionsReplaceSavedButKeepTheSortOrder)
{
    TDataKensakuRec saved;
    // With the flag at 0 the saved conditions count as switched off: kind 1 and the name are
    // dropped, sort column 14 stays.
    saved.JyokenUse = 0;
    saved.DataType = 1;
    saved.DataName = QStringLiteral("佐藤");
    saved.SortCol = 14;
    saved.SortType = 1;
    const TDataKensakuRec notForced = fnMergeKensakuConditions(saved, TDataKensakuRec{});
    EXPECT_EQ(notForced.DataType, 0);
    EXPECT_TRUE(notForced.DataName.isEmpty());
    EXPECT_EQ(notForced.SortCol, 14);

    saved.JyokenUse = 1;
    EXPECT_EQ(fnMergeKensakuConditions(saved, TDataKensakuRec{}).DataName, QStringLiteral("佐藤"));

    // The forced record has no name and no sort order. The merged one takes its conditions whole,
    // so the saved name does not narrow them further, and takes only the sorting from the saved
    // record.
    TDataKensakuRec forced;
    forced.JyokenUse = 1;
    forced.DataType = 2;
    forced.DataVer = QStringLiteral("17");
    forced.DataVerKbn = 1;
    const TDataKensakuRec w = fnMergeKensakuConditions(saved, forced);
    EXPECT_EQ(w.DataType, 2);
    EXPECT_TRUE(w.DataName.isEmpty());
    EXPECT_EQ(w.SortCol, 14);
    EXPECT_EQ(w.SortType, 1);
}

TEST(SelectionFilter, KindNameCodeVersionAndPerson)
{
    // The filter answers with positions in this list, counted from 0, not with Rec: the entry with
    // Rec 4 is expected as 3.
    const TDataSentakuRecArray list = {
        entry(1, "AB01", "佐藤商店", 1, 1, 17, 0),            // 0 corporation
        entry(2, "ab9", "ＡＢＣ不動産", 2, 2, 17, 1),          // 1 real estate
        entry(3, "A1B", "abc農園", 2, 4, 17, 2, 0, 12),       // 2 agriculture
        entry(4, "X", "医療法人", 3, 1, 18, 0),              // 3 medical corporation
        entry(5, "Y-1.2", "ｻﾄｳ", 2, 1, 16, 9),               // 4 general business, old version
    };
    struct Case {
        const char* label;
        TDataKensakuRec c;
        std::vector<int32_t> expected;
    };
    // Starts from an empty record, so a case holds just the conditions it sets.
    auto cond = [](auto&& set) {
        TDataKensakuRec c;
        set(c);
        return c;
    };
    // Kind -13 takes kinds 1 and 3 together. A code is trimmed, ignores case and must begin the
    // entry's code: " ab " finds AB01 and ab9 but not A1B, and AB012 is longer than AB01. Names
    // match across half and full width. Versions compare number by number: from 17.1 on, 17.1,
    // 17.2 and 18.0 pass while 16.9 fails on its major number.
    const Case cases[] = {
        {"none", TDataKensakuRec{}, {0, 1, 2, 3, 4}},
        {"kind -13", cond([](auto& c) { c.DataType = -13; }), {0, 3}},
        {"kind 2 any code", cond([](auto& c) { c.DataType = 2; }), {1, 2, 4}},
        {"kind 2 code 2", cond([](auto& c) { c.DataType = 2; c.CodeType = 2; }), {1}},
        {"code prefix", cond([](auto& c) { c.DataCode = QStringLiteral(" ab "); }), {0, 1}},
        {"code longer", cond([](auto& c) { c.DataCode = QStringLiteral("AB012"); }), {}},
        {"code punct", cond([](auto& c) { c.DataCode = QStringLiteral("y-1."); }), {4}},
        {"name half->full", cond([](auto& c) { c.DataName = QStringLiteral("abc"); }), {1, 2}},
        {"name kana", cond([](auto& c) { c.DataName = QStringLiteral("サトウ"); }), {4}},
        {"person", cond([](auto& c) { c.Tanto = 12; }), {2}},
        {"major 17", cond([](auto& c) { c.DataVer = QStringLiteral("17"); c.DataVerKbn = 1; }), {0, 1, 2}},
        {"17.1 or later", cond([](auto& c) { c.DataVer = QStringLiteral("17.1"); c.DataVerKbn = 2; }), {1, 2, 3}},
        {"exactly 17.0", cond([](auto& c) { c.DataVer = QStringLiteral("17.0"); c.DataVerKbn = 0; }), {0}},
        {"full 17.1.0", cond([](auto& c) { c.DataVer = QStringLiteral("17.1.0"); c.DataVerKbn = 3; }), {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnFilterDataList(list, c.c), c.expected) << c.label;
}

TEST(SelectionFuncKeys, CaptionsByInstallationModeAndRow)
{
    // A stand-alone installation with the grid focused on a row that holds data. Each case changes
    // only the fields it is about.
    auto base = [] {
        TFuncKeyInput in;
        in.GridFocused = true;
        in.RowCount = 3;
        in.HasRow = true;
        in.Row.DataListName = QStringLiteral("佐藤商店");
        in.Row.VerMajor = 17;
        return in;
    };
    // Joins the captions in key order, so one comparison also catches a caption that moved to
    // another key or a key that should be bare.
    auto caps = [](const TFuncKeyInput& in) {
        const TFuncKeyState s = fnSetFuncKeys(in);
        QStringList out;
        for (const QString& c : s.Captions)
            out << c;
        return out.join(u' ');
    };
    struct Case {
        const char* label;
        TFuncKeyInput in;
        const char* captions;
    };
    std::vector<Case> cases;
    cases.push_back({"SA data row", base(), "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択"});
    {
        auto in = base();
        // A row counts as empty by its missing name: copy, delete and save go, new data comes.
        in.Row.DataListName.clear();
        cases.push_back({"SA empty row", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3:新規作成 F4: F5: F6: F7:復元 F8:印刷 F12:選択"});
    }
    {
        auto in = base();
        in.ProcType = dsptSorvelCall;
        cases.push_back({"mode 3", in, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択"});
    }
    {
        auto in = base();
        // A damaged row can still be deleted or restored over, but not copied, saved or selected.
        in.Row.Data_Status = nvdbHason;
        cases.push_back({"damaged", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5:ﾃﾞｰﾀ削除 F6: F7:復元 F8:印刷 F12:"});
    }
    {
        auto in = base();
        in.Row.NetDrive = 1;
        in.Row.KyoyuLock = 0;
        cases.push_back({"shared on share, auto off", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4:割当解除 F5: F6:保存 F7: F8:印刷 F12:"});
        // The case above holds its own copy of the input, so this change reaches only the next
        // one. Automatic copying is what makes an untaken shared row selectable.
        in.KyoyuDataAutoCopy = 1;
        cases.push_back({"shared on share, auto on", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4:割当解除 F5: F6:保存 F7: F8:印刷 F12:選択"});
    }
    {
        auto in = base();
        in.Copy = true;
        cases.push_back({"paste", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:貼り付け F3: F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択"});
    }
    {
        auto in = base();
        in.AppType = nvatCS;
        cases.push_back({"CS data row", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3:持ち出し F4:領域追加 F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択"});
        // A disabled grid takes even print and select away, unlike a grid that has merely lost the
        // focus.
        in.GridEnabled = false;
        cases.push_back({"CS grid disabled", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5: F6: F7: F8: F12:"});
    }
    {
        auto in = base();
        in.Row.GassanDataKbn = 1;
        cases.push_back({"consolidated", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3:分散追加 F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択"});
    }
    {
        auto in = base();
        in.GridFocused = false;
        cases.push_back({"no focus", in, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5: F6: F7: F8:印刷 F12:選択"});
    }
    for (const Case& c : cases)
        EXPECT_EQ(caps(c.in).toStdString(), std::string(c.captions)) << c.label;

    // The shared buttons and the cloud button.
    auto in = base();
    // A shared row that is not taken offers only the way down; once KyoyuLock is 1 the way up
    // opens as well.
    in.Row.NetDrive = 1;
    TFuncKeyState s = fnSetFuncKeys(in);
    EXPECT_TRUE(s.KyoyuDownEnabled);
    EXPECT_FALSE(s.KyoyuUpEnabled);
    in.Row.KyoyuLock = 1;
    s = fnSetFuncKeys(in);
    EXPECT_TRUE(s.KyoyuUpEnabled);
    in.Row.VerMajor = 0;
    EXPECT_FALSE(fnSetFuncKeys(in).CloudEnabled);
    in.ProcType = dsptSorvelCall;
    EXPECT_FALSE(fnSetFuncKeys(in).SearchEnabled);
}

TEST(SelectionIncSearch, TypedTextFindsCodesWithPunctuationAndWraps)
{
    // The key event's own text counts: numpad "-" and "." are themselves.
    EXPECT_EQ(fnIncSearchChar(QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(fnIncSearchChar(QStringLiteral("*")), QStringLiteral("*"));
    EXPECT_TRUE(fnIncSearchChar(QStringLiteral(" ")).isEmpty());
    EXPECT_TRUE(fnIncSearchChar(QString()).isEmpty());
    EXPECT_TRUE(fnIncSearchChar(QStringLiteral("\r")).isEmpty());

    const QStringList codes{"120", "A-01", "12b", "a-02", "99"};
    // The search starts below the given row: "120" in row 0 matches too but is passed over for
    // "12b" in row 2.
    EXPECT_EQ(fnIncSearch(codes, QStringLiteral("12"), 0), 2);
    EXPECT_EQ(fnIncSearch(codes, QStringLiteral("12"), 2), 0);   // wraps to the top
    EXPECT_EQ(fnIncSearch(codes, QStringLiteral("a-0"), 1), 3);  // letters without case
    EXPECT_EQ(fnIncSearch(codes, QStringLiteral("zz"), 1), -1);
    // -1 stands for no current row, so the search begins at the top.
    EXPECT_EQ(fnIncSearch(codes, QStringLiteral("99"), -1), 4);
    EXPECT_EQ(fnDisplayDataPath(QStringLiteral("/Home/u/.Local/share/Fenmor/data/0001"), QStringLiteral("/home/u/.local/share")),
              QStringLiteral("~/Fenmor/data/0001"));
    // The folder as written at the start of a short path, and once more further on.
    EXPECT_EQ(fnDisplayDataPath(QStringLiteral("/x/y/0001"), QStringLiteral("/x/y")), QStringLiteral("~/0001"));
    // Each occurrence of the folder becomes "~", whatever its case: "/x/y" and then "/X/Y" give
    // "~~".
    EXPECT_EQ(fnDisplayDataPath(QStringLiteral("/x/y/X/Y/0001"), QStringLiteral("/x/y")), QStringLiteral("~~/0001"));
    EXPECT_EQ(fnDisplayDataPath(QStringLiteral("/x/y"), QStringLiteral("/x/y")), QStringLiteral("~"));
}
