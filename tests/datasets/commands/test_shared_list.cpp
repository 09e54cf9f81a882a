// The shared-data list over a share folder of real information files and the
// share-server catalogue in a real system database: drives, the list with its
// children, sorting, the choice, areas added and deleted, copy and paste.

#include "datasets/shared/z5ServerSentaku.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "datasets/selection/z5DataSentakuLogic.h"
#include "datasets/shared/z5DriveMapDlg.h"
#include "LayoutCheck.h"
#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "MessageRecorder.h"
#include "platform/core/CrashPoint.h"
#include "platform/os/PrivateFiles.h"
#include "ReadOnlyMount.h"
#include "print/datalist/z5DataSentakuPrintDlg.h"
#include "TempDatabase.h"
#include "ui/xPlButton.h"
#include "ui/z5HtmlHelp.h"
#include "ui/z5MessageDlg2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using nvtest::TempDatabase;
using platform::DbKind;

TEST(SharedListRules, FilterBySearchConditions)
{
    TDataSentakuRecArray list(5);
    auto set = [&list](int i, const char* code, const char* name, int d, int c, int tanto, int major, int kind) {
        TDataListRec& r = list[static_cast<size_t>(i)].Data;
        r.DataCode = QString::fromUtf8(code);
        r.DataListName = QString::fromUtf8(name);
        r.DataKbn = d;
        r.CodeKbn = c;
        r.Tanto = tanto;
        r.VerMajor = major;
        r.GassanDataKbn = static_cast<uint8_t>(kind);
    };
    set(0, "K001", "佐藤商店", 2, 1, 3, 17, 0);
    set(1, "K0012", "ＡＢＣ工業", 1, 1, 4, 17, 0);
    set(2, "N01", "青木グループ", 2, 4, 3, 16, 1);
    set(3, "K001", "子データ", 2, 1, 3, 17, 10);
    set(4, "k0", "abc商会", 2, 1, 5, 17, 0);
    struct Case {
        TKyoyuFilter f;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{}, {0, 1, 2, 4}},
        {{2, 1, {}, {}, 0, {}}, {0, 4}},
        {{0, 0, QStringLiteral("k001"), {}, 0, {}}, {0, 1}},
        {{0, 0, QStringLiteral("K0012 "), {}, 0, {}}, {1}},
        {{0, 0, {}, QStringLiteral("abc"), 0, {}}, {1, 4}},
        {{0, 0, {}, {}, 3, {}}, {0, 2}},
        {{0, 0, {}, {}, 0, QStringLiteral("16.0")}, {2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnKyoyuDataListFilter(list, c.f), c.expected);
    EXPECT_EQ(fnKyoyuSortField(14), nvsfName);
    EXPECT_EQ(fnKyoyuSortField(13), nvsfRec);
}

// The name search folds width, case and spaces the same way in the shared list
// and in the selection dialog: each search finds the same rows in both.
TEST(SharedListRules, NameSearchFoldsAsTheSelectionDialog)
{
    const char* names[] = {"ｻﾄｳ商店", "ABC 商会", "ａｂｃ　商会", "サトウ工業", "さとう農園", "Abc-1"};
    TDataSentakuRecArray list(std::size(names));
    for (size_t i = 0; i < list.size(); ++i)
        list[i].Data.DataListName = QString::fromUtf8(names[i]);
    struct Case {
        const char* search;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"サトウ", {0, 3}},          // narrow kana meet wide kana, hiragana stays apart
        {"ｻﾄｳ", {0, 3}},
        {"ABC　商会", {1, 2}},       // wide space meets a narrow one
        {"abc 商会", {1, 2}},
        {"ＡＢＣ", {1, 2, 5}},
        {"c-1", {5}},
        {"さとう", {4}},
        {"商店 ", {}},
    };
    for (const Case& c : cases) {
        TKyoyuFilter f;
        f.DataName = QString::fromUtf8(c.search);
        TDataKensakuRec k;
        k.DataName = f.DataName;
        EXPECT_EQ(fnKyoyuDataListFilter(list, f), c.expected) << c.search;
        EXPECT_EQ(fnFilterDataList(list, k), c.expected) << c.search;
    }
}

namespace {

// An area `name` of the share folder `share`: a stand-in database file that
// holds the company's name, and the information file.
void makeArea(const QString& share, const QString& name, const QString& shougou, const QString& code, int kind)
{
    const QString folder = share + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(DataFileName));
    f.open(QIODevice::WriteOnly);
    f.write(shougou.toUtf8());
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.Shougou = shougou;
    rec.DataListName = shougou;
    rec.Code = code;
    rec.DataKbn = 2;
    rec.CodeKbn = 1;
    rec.Nendo = 2024;
    rec.Kishu = QStringLiteral("2024/01/01");
    rec.Kimatu = QStringLiteral("2024/12/31");
    rec.GassanDataKbn = static_cast<uint8_t>(kind);
    info.WriteIniFile(folder, QString(), rec);
}

class SharedList : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10007;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.IBPATHDEF = root.filePath(QStringLiteral("local"));
        tr.SetDefaultDatabase(&sys.Database());
        TAccDbLink link;
        link.IBDatabaseDEF = &sys.Database();
        link.IBTransactionDEF = &tr;
        scope = std::make_unique<TAccDbLinkScope>(link);
        TDataPathMap map;
        map.NetDrive[QStringLiteral("S")] = root.filePath(QStringLiteral("nas"));
        map.NetDrive[QStringLiteral("T")] = root.filePath(QStringLiteral("empty"));
        mapScope = std::make_unique<TDataPathMapScope>(map);
        area(QStringLiteral("sv0001"), QStringLiteral("佐藤商店"), QStringLiteral("K001"), 0);
        QDir().mkpath(share() + QStringLiteral("/sv0002"));
        area(QStringLiteral("sv0003"), QStringLiteral("青木グループ"), QStringLiteral("N01"), 1);
        area(QStringLiteral("sv0003/001"), QStringLiteral("青木本店"), QStringLiteral("N01"), 10);
        box = std::make_unique<TServerSentakuBox>();
        box->ManualFree = true;
        box->DriveCandidates = [] { return QStringList{QStringLiteral("T"), QStringLiteral("S")}; };
    }
    void TearDown() override
    {
        box.reset();
        mapScope.reset();
        scope.reset();
        SystemDef = TSystemDef{};
    }
    QString share() const { return root.filePath(QStringLiteral("nas/") + ShareDirName); }
    void area(const QString& name, const QString& shougou, const QString& code, int kind)
    {
        makeArea(share(), name, shougou, code, kind);
    }
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 0; r < box->Grid()->rowCount(); ++r)
            out << box->Grid()->item(r, c)->text();
        return out;
    }
    int rowOfPath(const QString& suffix)
    {
        const QStringList paths = column(kycol::Path);
        for (int r = 0; r < paths.size(); ++r)
            if (paths[r].endsWith(suffix))
                return r;
        return -1;
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::unique_ptr<TDataPathMapScope> mapScope;
    std::unique_ptr<TServerSentakuBox> box;
    MessageRecorder messages;
};

} // namespace

TEST_F(SharedList, DrivesListAndChoice)
{
    box->SetPrepare(true);
    ASSERT_EQ(box->DriveCombo()->count(), 1);
    EXPECT_EQ(box->FDrive, QStringLiteral("S"));
    EXPECT_EQ(box->FKyoyuDataPath, QStringLiteral("S:\\") + ShareDirName);
    // The empty list is rebuilt from the folders: parents, children below them.
    EXPECT_EQ(column(kycol::Name).mid(0, 3), (QStringList{QStringLiteral("佐藤商店"), AkiRyouiki, QStringLiteral("青木グループ")}));
    EXPECT_TRUE(column(kycol::Name).value(3).endsWith(QStringLiteral("青木本店")));
    EXPECT_EQ(column(kycol::No), (QStringList{"1", "2", "3", ""}));
    EXPECT_EQ(column(kycol::Kikan).value(1), QStringLiteral("～"));
    EXPECT_EQ(column(kycol::Nendo).value(1), QString());
    EXPECT_EQ(sys.Count(QStringLiteral("SERVERDATALIST"), QStringLiteral("WHERE DRIVELETTER='S'")), 3);

    // Sorting by name twice reverses it; the header shows the direction.
    box->ColumnHeaderClick(kycol::Name);
    EXPECT_TRUE(box->Grid()->horizontalHeaderItem(kycol::Name)->text().endsWith(QStringLiteral("▲")));
    const QStringList asc = column(kycol::Name);
    box->ColumnHeaderClick(kycol::Name);
    EXPECT_TRUE(box->Grid()->horizontalHeaderItem(kycol::Name)->text().endsWith(QStringLiteral("▼")));
    EXPECT_NE(column(kycol::Name), asc);

    // A child row cannot be chosen; a named area can.
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("001")), kycol::No);
    EXPECT_EQ(box->FuncCaption(123), QStringLiteral("F12:"));
    box->F12Click();
    EXPECT_TRUE(box->FDataPath.isEmpty());
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    box->F12Click();
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(box->FDataName, QStringLiteral("佐藤商店"));
    // An empty area someone is creating data in is refused.
    ASSERT_TRUE(box->SetKyouyuStatus(QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0002"), nvksExec));
    EXPECT_FALSE(box->SetKyouyuStatus(QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0002"), nvksExec));
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0002")), kycol::No);
    box->setResult(0);
    box->F12Click();
    EXPECT_EQ(box->result(), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"));
}

TEST_F(SharedList, AreasAddedCopiedPastedAndDeleted)
{
    box->SetPrepare(true);
    box->AskAreaName = [](QString& name) {
        EXPECT_EQ(name, QStringLiteral("sv0004"));
        name = QStringLiteral(" SV0009 ");
        return true;
    };
    box->DataAreaAdd();
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/sv0009")).isDir());
    const int added = rowOfPath(QStringLiteral("sv0009"));
    ASSERT_GE(added, 0);
    EXPECT_EQ(box->Grid()->item(added, kycol::Name)->text(), AtarasiiRyouiki);

    // Copy the named area, paste onto the new one.
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    box->F2Click();
    ASSERT_TRUE(box->FCopy);
    EXPECT_EQ(box->FuncCaption(113), QStringLiteral("F2:貼り付け"));
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0009")), kycol::No);
    box->F2Click();
    EXPECT_FALSE(box->FCopy);
    EXPECT_TRUE(QFile::exists(share() + QStringLiteral("/sv0009/") + DataFileName));
    TDataInfomation info;
    TDataInfomationRec pasted, source;
    info.ReadIniFile(share() + QStringLiteral("/sv0009"), pasted);
    info.ReadIniFile(share() + QStringLiteral("/sv0001"), source);
    EXPECT_EQ(pasted.DataListName, QStringLiteral("佐藤商店～コピー"));
    EXPECT_EQ(pasted.Status, nvdsNone);
    EXPECT_EQ(source.Status, nvdsNone);

    // A child's name goes into the child folder's own information file.
    TDataListRec child;
    child.NetDrive = 1;
    child.GassanDataKbn = 10;
    child.Rec = 3;
    child.RowNo = 1;
    child.DataPath = QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0003\\001");
    child.DataListName = QStringLiteral("青木本店（改）");
    child.UpdateLock = 1;
    box->UpdateSereverDataListRecord(child);
    TDataInfomationRec c;
    info.ReadIniFile(share() + QStringLiteral("/sv0003/001"), c);
    EXPECT_EQ(c.DataListName, QStringLiteral("青木本店（改）"));
    EXPECT_EQ(c.UpdateLock, 1);

    // Deleting asks for agreement first and removes the area's folder.
    QList<int> answers{mrCancel, mrOk};
    box->MessageBox = [&answers](TMessage2InfoRec& rec) {
        EXPECT_EQ(rec.Title, QStringLiteral("データの削除"));
        EXPECT_EQ(rec.AgreeCaption, QStringLiteral("データの削除に同意します"));
        return answers.takeFirst();
    };
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0009")), kycol::No);
    EXPECT_FALSE(box->DataDelete(true));
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/sv0009")).isDir());
    EXPECT_EQ(box->FMessageList.value(3), QStringLiteral("　佐藤商店～コピー"));
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_FALSE(QFileInfo(share() + QStringLiteral("/sv0009")).exists());
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/sv0001")).isDir());
}

// A row of the shared list names the folder a delete removes and a paste
// replaces. A row that names a place outside the share (its catalogue row
// rewritten) is refused in words, and an area's child folder that is a link
// out of the share is not taken away with the area's old children: what lies
// beside the share is kept.
TEST_F(SharedList, RowsReachNothingOutsideTheShare)
{
    const QString victims = root.filePath(QStringLiteral("nas/victims"));
    const auto writeVictim = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("beside the share");
    };
    writeVictim(victims + QStringLiteral("/memo.txt"));
    writeVictim(victims + QStringLiteral("/sub/keep.txt"));
    box->SetPrepare(true);
    const QString outside = QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\..\\victims");
    const auto rowOutside = [&] {
        ASSERT_EQ(sys.Exec(QStringLiteral("UPDATE SERVERDATALIST SET PASNAME=:P WHERE PASNAME LIKE '%sv0002'"),
                           {{QStringLiteral("P"), outside}}),
                  1);
        box->DataListRead(nvrmDataBase);
        box->DataListDisplay();
        box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("victims")), kycol::No);
    };
    const QString refusal = QStringLiteral("データフォルダが共有フォルダの中にないため、%1は行えません。\r") + outside;

    // Deleted: refused before any question.
    rowOutside();
    box->MessageBox = [](TMessage2InfoRec&) {
        ADD_FAILURE() << "the agreement was asked";
        return int(mrOk);
    };
    messages.clear();
    EXPECT_FALSE(box->DataDelete(true));
    EXPECT_EQ(messages.count() ? messages.last().Text : QString(), refusal.arg(QStringLiteral("削除処理")));
    EXPECT_TRUE(QFile::exists(victims + QStringLiteral("/sub/keep.txt")));
    EXPECT_TRUE(QFile::exists(victims + QStringLiteral("/memo.txt")));

    // Pasted onto: refused, the copy source idle again.
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    box->F2Click();
    ASSERT_TRUE(box->FCopy);
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("victims")), kycol::No);
    messages.clear();
    box->F2Click();
    EXPECT_EQ(messages.count() ? messages.last().Text : QString(), refusal.arg(QStringLiteral("貼り付け処理")));
    EXPECT_FALSE(QFile::exists(victims + u'/' + DataFileName));
    EXPECT_EQ(QDir(victims).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("memo.txt"), QStringLiteral("sub")}));
    TDataInfomationRec source;
    TDataInfomation().ReadIniFile(share() + QStringLiteral("/sv0001"), source);
    EXPECT_EQ(source.Status, nvdsNone);
}

// A consolidated area pasted over lets go of its own old children only: a
// child folder that is a link out of the share is not taken away with them.
TEST_F(SharedList, APasteOverAnAreaKeepsWhatItsLinkedChildLeadsTo)
{
    const auto writeVictim = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("beside the share");
    };
    box->SetPrepare(true);
    box->MessageBox = [](TMessage2InfoRec&) { return int(mrOk); };
    area(QStringLiteral("sv0005"), QStringLiteral("青木グループ"), QStringLiteral("N01"), 1);
    area(QStringLiteral("sv0005/002"), QStringLiteral("青木支店"), QStringLiteral("N01"), 10);
    const QString linked = root.filePath(QStringLiteral("nas/linked"));
    makeArea(root.filePath(QStringLiteral("nas")), QStringLiteral("linked"), QStringLiteral("青木支店"), QStringLiteral("N01"), 10);
    writeVictim(linked + QStringLiteral("/sub/keep.txt"));
    ASSERT_TRUE(QFile::link(linked, share() + QStringLiteral("/sv0005/003")));
    box->DataListRefresh();
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0003")), kycol::No);
    box->F2Click();
    ASSERT_TRUE(box->FCopy);
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0005")), kycol::No);
    box->F2Click();
    EXPECT_TRUE(QFile::exists(share() + QStringLiteral("/sv0005/001/") + DataFileName));
    EXPECT_FALSE(QFileInfo::exists(share() + QStringLiteral("/sv0005/002")));
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/sv0005/003")).isSymLink());
    EXPECT_TRUE(QFile::exists(linked + QStringLiteral("/sub/keep.txt")));
    EXPECT_TRUE(QFile::exists(linked + u'/' + DataFileName));
}

namespace {

// Every file below `folder` (hidden ones too) with its bytes, by relative path.
std::map<QString, QByteArray> contentsOf(const QString& folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out[QDir(folder).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return out;
}

} // namespace

// The list's rescan writes information files into the share's own folders
// only. A child folder that is a link to a data set beside the share (one a
// stopped paste left marked) is listed as the scan found it; nothing in that
// data set changes, not even the mark a rescan puts right in its own folders.
TEST_F(SharedList, ARescanWritesNothingThroughAChildFolderThatIsALink)
{
    const QString victim = root.filePath(QStringLiteral("nas/victim"));
    makeArea(root.filePath(QStringLiteral("nas")), QStringLiteral("victim"), QStringLiteral("他社"), QStringLiteral("V01"), 10);
    TDataInfomation().WriteIniValue(victim, QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString::number(nvdsPaste), false);
    {
        QFile lock(QDir(victim).filePath(DataMarkLockName));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    const auto before = contentsOf(victim);
    ASSERT_TRUE(before.count(DataMarkLockName));
    ASSERT_TRUE(QFile::link(victim, share() + QStringLiteral("/sv0003/002")));
    box->SetPrepare(true);
    box->DataListRefresh();
    EXPECT_EQ(contentsOf(victim), before);
    EXPECT_GE(rowOfPath(QStringLiteral("sv0003\\002")), 0);
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/sv0003/002")).isSymLink());
}

namespace {

// Runs `act` on the first visible top-level window of type W once it shows
// (a modal dialog the code under test opens), polling the event loop.
template <class W>
void whenShown(std::function<void(W&)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(*d);
                return;
            }
    });
    timer->start(20);
}

} // namespace

TEST_F(SharedList, SearchConditionsKeepTheirOwnListType)
{
    sys.Insert(QStringLiteral("KENSAKUJYOKEN"), {{QStringLiteral("OPCODE"), 10007}, {QStringLiteral("LISTTYPE"), 0},
                                                 {QStringLiteral("JYOKENUSE"), 1}, {QStringLiteral("DATANAME"), QStringLiteral("青木")}});
    sys.Insert(QStringLiteral("KENSAKUJYOKEN"), {{QStringLiteral("OPCODE"), 10007}, {QStringLiteral("LISTTYPE"), 1},
                                                 {QStringLiteral("JYOKENUSE"), 1}, {QStringLiteral("DATANAME"), QStringLiteral("佐藤")}});
    box->SetPrepare(true);
    // The shared list's own saved conditions apply (not the selection dialog's).
    EXPECT_EQ(column(kycol::Name), QStringList{QStringLiteral("佐藤商店")});
    EXPECT_TRUE(box->btnSearchCancel->isEnabled());
    box->btnSearchClick(true);
    EXPECT_EQ(column(kycol::Name).size(), 4);
    EXPECT_FALSE(box->btnSearchCancel->isEnabled());
    // Closing stores this list's sort under its own list type only.
    box->ColumnHeaderClick(kycol::Name);
    box->ColumnHeaderClick(kycol::Name);
    box->done(2);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT SORTCOL*10+SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE=10007 AND LISTTYPE=1")), 11);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT SORTCOL*10+SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE=10007 AND LISTTYPE=0")), 0);
    // The next opening reads list type 1 again; "検索" stores new conditions there.
    box->SetPrepare(true);
    EXPECT_EQ(column(kycol::Name), QStringList{QStringLiteral("佐藤商店")});
    whenShown<TDataListKensakuBox>([](TDataListKensakuBox& d) {
        d.txtListName->setText(QStringLiteral("青木"));
        d.btnOKClick();
    });
    box->btnSearchClick(false);
    EXPECT_EQ(column(kycol::Name).value(0), QStringLiteral("青木グループ"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT DATANAME FROM KENSAKUJYOKEN WHERE OPCODE=10007 AND LISTTYPE=1")), QStringLiteral("青木"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT DATANAME FROM KENSAKUJYOKEN WHERE OPCODE=10007 AND LISTTYPE=0")), QStringLiteral("青木"));
    EXPECT_TRUE(box->btnSearchCancel->isEnabled());
}

TEST_F(SharedList, DetailsClearAStaleWorkingState)
{
    const QString folder = share() + QStringLiteral("/sv0001");
    TDataInfomation info;
    info.SetAppType(nvatSA);
    info.WriteIniFileDataStatus(folder, nvdsExec);
    box->SetPrepare(true);
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    bool offered = false;
    whenShown<TDataSyosaiInfoBox>([&offered](TDataSyosaiInfoBox& d) {
        offered = d.StatusClearShown();
        d.cboxStatusClear()->setChecked(true);
        d.btnOKClick();
    });
    box->btnDataInfoClick();
    EXPECT_TRUE(offered);
    TDataInfomationRec rec;
    info.ReadIniFile(folder, rec);
    EXPECT_EQ(rec.Status, nvdsNone);
}

TEST_F(SharedList, DriveMappingWritesTheOfficeMapAndListsTheDrive)
{
    mapScope.reset();
    QDir().mkpath(SystemDef.IBPATHDEF);
    box->DriveCandidates = nullptr;
    box->SetPrepare(true);
    EXPECT_TRUE(box->FDrive.isEmpty());
    EXPECT_EQ(box->DriveCombo()->itemText(0), QStringLiteral("[%1]が見つかりません").arg(ShareDirName));
    // Cancelling the dialog changes nothing and says nothing.
    whenShown<TDriveMapBox>([](TDriveMapBox& d) { d.btnCancel->click(); });
    box->btnMountClick();
    EXPECT_TRUE(box->FDrive.isEmpty());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(QFile::exists(fnDataPathMapFile(SystemDef.IBPATHDEF)));
    whenShown<TDriveMapBox>([this](TDriveMapBox& d) {
        d.cmbLetter->setCurrentIndex(d.cmbLetter->findData(QStringLiteral("S")));
        d.txtFolder->setText(root.filePath(QStringLiteral("nas")));
        d.btnOKClick();
    });
    box->btnMountClick();
    EXPECT_EQ(box->FDrive, QStringLiteral("S"));
    EXPECT_EQ(fnLoadDataPathMap(fnDataPathMapFile(SystemDef.IBPATHDEF)).NetDrive.at(QStringLiteral("S")),
              root.filePath(QStringLiteral("nas")));
    EXPECT_TRUE(column(kycol::Name).contains(QStringLiteral("佐藤商店")));
    pcReloadDataPathMap();
}

TEST_F(SharedList, PrintCallOutAndAutomaticUpdate)
{
    box->DriveCandidates = [] { return QStringList{QStringLiteral("T")}; };
    box->SetPrepare(true);
    box->DataListPrint();
    EXPECT_EQ(messages.last().Text, QStringLiteral("共有データリストが表示されていません。"));
    box->DriveCandidates = [] { return QStringList{QStringLiteral("S")}; };
    box->SetPrepare(true);
    QString title;
    whenShown<TDataSentakuPrintDlg>([&title](TDataSentakuPrintDlg& d) {
        title = d.windowTitle();
        d.reject();
    });
    const int before = messages.count();
    box->DataListPrint();
    EXPECT_EQ(title, QStringLiteral("共有データリストの印刷"));
    EXPECT_EQ(messages.count(), before);

    // Typed keys show in the callout and find the code when the timer fires.
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    EXPECT_TRUE(box->IncSearchKey(QStringLiteral("n")));
    EXPECT_TRUE(box->IncSearchKey(QStringLiteral("0")));
    EXPECT_EQ(box->txtIncSerch->text(), QStringLiteral("n0"));
    box->IncSerchTimerTimer();
    EXPECT_EQ(box->Grid()->item(box->Grid()->currentRow(), kycol::Code)->text(), QStringLiteral("N01"));
    EXPECT_TRUE(box->txtIncSerch->text().isEmpty());

    SystemDef.KyoyuListKousin = 0;
    box->cboxDataListUpdate->click();
    EXPECT_EQ(SystemDef.KyoyuListKousin, 1);
}

TEST_F(SharedList, BusyAndDamagedAreasAreExplained)
{
    QList<TMessage2InfoRec> shown;
    box->MessageBox = [&shown](TMessage2InfoRec& rec) {
        shown << rec;
        return int(mrOk);
    };
    TDataInfomation info;
    info.SetAppType(nvatSA);
    // A consolidated entry with a damaged child is not chosen.
    info.WriteIniFileDataStatus(share() + QStringLiteral("/sv0003/001"), nvdsHason);
    box->SetPrepare(true);
    box->DataListRefresh();
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0003")), kycol::No);
    box->setResult(0);
    box->F12Click();
    EXPECT_NE(box->result(), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Title, QStringLiteral("選択データの状態"));
    EXPECT_TRUE(shown[0].Caption[2].Text.endsWith(QStringLiteral("001")));
    // A data set in use elsewhere is not copied; the box names the operator.
    TDataInfomationRec rec;
    info.ReadIniFile(share() + QStringLiteral("/sv0001"), rec);
    info.WriteIniValue(share() + QStringLiteral("/sv0001"), QStringLiteral("DATASTS"), QStringLiteral("STATUS"),
                       QString::number(int(nvdsExec)), false);
    info.WriteIniValue(share() + QStringLiteral("/sv0001"), QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), QStringLiteral("10012"), false);
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    box->F2Click();
    EXPECT_FALSE(box->FCopy);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].Caption[0].Text.startsWith(QStringLiteral("このデータは")));
    EXPECT_EQ(shown[1].Caption[5].Text, QStringLiteral("　12"));
}

TEST_F(SharedList, AConsolidatedCopyBringsItsChildrenAfterAReload)
{
    box->SetPrepare(true);
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0003")), kycol::No);
    box->F2Click();
    ASSERT_TRUE(box->FCopy);
    // The list is read again (another order) while the copy is pending.
    box->ColumnHeaderClick(kycol::Name);
    box->ColumnHeaderClick(kycol::Name);
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0002")), kycol::No);
    box->F2Click();
    EXPECT_FALSE(box->FCopy);
    EXPECT_TRUE(QFile::exists(share() + QStringLiteral("/sv0002/001/") + DataFileName));
    const QString child = QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0002\\001");
    EXPECT_EQ(sys.Count(QStringLiteral("CHILD_SERVERDATALIST"), QStringLiteral("WHERE PASNAME=:P"), {{QStringLiteral("P"), child}}), 1);
    // The copy keeps the source's children; the source keeps its own.
    EXPECT_EQ(sys.Count(QStringLiteral("CHILD_SERVERDATALIST"), QStringLiteral("WHERE PASNAME LIKE '%sv0003%'")), 1);
    const int row = rowOfPath(QStringLiteral("sv0002"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(box->Grid()->item(row, kycol::Name)->text(), QStringLiteral("青木グループ～コピー"));
    EXPECT_TRUE(box->Grid()->item(row + 1, kycol::Path)->text().endsWith(QStringLiteral("sv0002\\001")));
}

TEST_F(SharedList, WindowsShowWholeCaptions)
{
    QStringList problems;
    const auto look = [&problems](QWidget& w, const QString& name) {
        QApplication::processEvents();
        nvtest::saveShot(&w, name);
        for (const QString& p : nvtest::layoutProblems(&w))
            problems << name + QStringLiteral(": ") + p;
    };
    box->SetPrepare(true);
    box->show();
    box->Grid()->setCurrentCell(rowOfPath(QStringLiteral("sv0001")), kycol::No);
    look(*box, QStringLiteral("shared-list"));
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->window() == box.get()) {
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
        }
    // A key with only its bare label does nothing and looks disabled.
    for (const char* name : {"F2", "F3", "F4", "F5", "F6", "F7", "F12"}) {
        auto* key = box->findChild<TxPlButton*>(QString::fromLatin1(name));
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(key->isEnabled(), key->CaptionA().Caption() != QString::fromLatin1(name) + QLatin1Char(':')) << name;
    }
    // The long hint of the list is read whole, without scrolling.
    auto* hint = box->findChild<QPlainTextEdit*>(QStringLiteral("HintArea"));
    ASSERT_NE(hint, nullptr);
    box->resize(900, 520);
    QApplication::processEvents();
    EXPECT_EQ(hint->verticalScrollBar()->maximum(), 0);
    whenShown<TDataListKensakuBox>([&look](TDataListKensakuBox& d) {
        look(d, QStringLiteral("shared-search"));
        d.reject();
    });
    box->btnSearchClick(false);
    whenShown<TDataSyosaiInfoBox>([&look](TDataSyosaiInfoBox& d) {
        look(d, QStringLiteral("shared-details"));
        for (int i = 1; i <= 7; ++i) {
            auto* key = d.findChild<TxPlButton*>(QStringLiteral("F%1").arg(i));
            ASSERT_NE(key, nullptr) << i;
            EXPECT_EQ(key->isEnabled(), key->CaptionA().Caption() != QStringLiteral("F%1:").arg(i)) << i;
        }
        d.reject();
    });
    box->btnDataInfoClick();
    whenShown<TDriveMapBox>([&look](TDriveMapBox& d) {
        look(d, QStringLiteral("shared-drive-map"));
        // Enter in the folder edit confirms; it does not open the folder browser.
        EXPECT_TRUE(d.btnOK->isDefault());
        EXPECT_FALSE(d.btnBrowse->isDefault() || d.btnBrowse->autoDefault());
        d.btnCancel->click();
    });
    box->btnMountClick();
    whenShown<TDataSentakuPrintDlg>([&look](TDataSentakuPrintDlg& d) {
        look(d, QStringLiteral("shared-print"));
        d.reject();
    });
    box->DataListPrint();
    EXPECT_EQ(problems, QStringList());
}

// The list takes the operator's grid colours at its first show: records of even
// index the colour of odd rows, the others the prior-year colour, the selection the
// operator's active colour.
TEST_F(SharedList, ListTakesTheOperatorsGridColours)
{
    SystemDef.ColHeaderGradColor1 = 0xFFFFFF;  // the operator's settings were read
    SystemDef.ClientColor1 = 0x00FF00;         // colour values hold blue, green, red
    SystemDef.ActiveColor = 0x00FFFF;
    box->SetPrepare(true);
    box->show();
    QApplication::processEvents();
    const QPalette pal = box->Grid()->palette();
    EXPECT_EQ(pal.color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(pal.color(QPalette::AlternateBase), QColor(225, 240, 255));
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Highlight), QColor(255, 255, 0));
    EXPECT_TRUE(box->Grid()->alternatingRowColors());
}

namespace {

// The shared list shown, its keys typed on the grid as the operator types
// them, and another computer that takes areas of the same share.
class SharedListKeys : public SharedList {
protected:
    void SetUp() override
    {
        SharedList::SetUp();
        area(QStringLiteral("sv0004"), QStringLiteral("山田商事"), QStringLiteral("Y01"), 0);
        box->MessageBox = [this](TMessage2InfoRec& rec) {
            boxes << rec.Title;
            return boxAnswer ? boxAnswer(rec) : int(mrCancel);
        };
        box->AskAreaName = [this](QString&) {
            ++areaNames;
            return false;
        };
    }
    void show()
    {
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }
    QString stored(const QString& name) const { return QStringLiteral("S:\\") + ShareDirName + QLatin1Char('\\') + name; }
    // Another computer takes the area as its selection dialog does: its
    // operator's fetch marks the share and copies the data set home.
    void takenElsewhere(const QString& name)
    {
        const TSystemDef mine = SystemDef;
        SystemDef.OPCODE = 10012;
        SystemDef.OPNAME = QStringLiteral("他の担当");
        TDataInfomation other;
        other.SetAppType(nvatSA);
        const int32_t taken = other.DataDownLoad(stored(name), root.filePath(QStringLiteral("other/") + name), 1);
        SystemDef = mine;
        ASSERT_EQ(taken, 1);
    }
    TDataInfomationRec info(const QString& name)
    {
        TDataInfomation i;
        TDataInfomationRec r;
        i.ReadIniFile(share() + QLatin1Char('/') + name, r);
        return r;
    }
    void focus(const QString& suffix)
    {
        const int row = rowOfPath(suffix);
        ASSERT_GE(row, 0) << suffix.toStdString();
        box->Grid()->setCurrentCell(row, kycol::No);
        box->Grid()->setFocus();
    }
    TxPlButton* button(const char* name) { return box->findChild<TxPlButton*>(QString::fromLatin1(name)); }
    // Area sv0005 ("鈴木商会") made, the list shown, sv0001 copied by F2 and
    // the new area focused for the paste.
    void copySv0001ForSv0005()
    {
        area(QStringLiteral("sv0005"), QStringLiteral("鈴木商会"), QStringLiteral("S05"), 0);
        box->SetPrepare(true);
        box->DataListRefresh();
        show();
        focus(QStringLiteral("sv0001"));
        QTest::keyClick(box->Grid(), Qt::Key_F2);
        ASSERT_TRUE(box->FCopy);
        focus(QStringLiteral("sv0005"));
    }

    QStringList boxes;
    std::function<int(TMessage2InfoRec&)> boxAnswer;
    int areaNames = 0;
};

} // namespace

// Every function key of the list against its button: the key runs the
// button's command, once, exactly when the button is offered, on a free area, an
// empty one, a child row and an area another computer has taken, with and
// without a copy pending.
TEST_F(SharedListKeys, EachKeyRunsItsButtonsCommandOnlyWhileTheButtonIsOffered)
{
    takenElsewhere(QStringLiteral("sv0004"));
    box->SetPrepare(true);
    show();
    int helps = 0;
    const THtmlHelpOpener previous = fnSetHtmlHelpOpener([&helps](const QString&) { ++helps; });
    // Any other window the key opens (the print dialog) is counted and closed.
    int windows = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [this, &windows] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d != box.get() && d->isVisible()) {
                ++windows;
                d->reject();
            }
    });
    closer.start(10);
    struct Key {
        const char* name;
        Qt::Key key;
    };
    const Key keys[] = {{"ESC", Qt::Key_Escape}, {"F1", Qt::Key_F1}, {"F2", Qt::Key_F2}, {"F3", Qt::Key_F3},
                        {"F4", Qt::Key_F4},      {"F5", Qt::Key_F5}, {"F6", Qt::Key_F6}, {"F7", Qt::Key_F7},
                        {"F8", Qt::Key_F8},      {"F12", Qt::Key_F12}};
    struct State {
        const char* row;
        bool copy;
    };
    const State states[] = {{"sv0001", false}, {"sv0002", false}, {"sv0003\\001", false}, {"sv0004", false},
                            {"sv0004", true},  {"sv0002", true}};
    int offered = 0, refused = 0;
    for (const State& st : states) {
        for (const Key& k : keys) {
            const QString where = QStringLiteral("%1%2 %3").arg(QString::fromLatin1(st.row), st.copy ? QStringLiteral(" (copy)") : QString(),
                                                                QString::fromLatin1(k.name));
            if (!box->isVisible())
                show();
            box->setResult(0);
            if (box->FCopy != st.copy) {
                if (st.copy) {
                    focus(QStringLiteral("sv0001"));
                    box->F2Click();
                } else {
                    box->ESCClick();
                }
            }
            ASSERT_EQ(box->FCopy, st.copy) << where.toStdString();
            focus(QString::fromLatin1(st.row));
            const bool enabled = button(k.name)->isVisible() && button(k.name)->isEnabled();
            (enabled ? offered : refused)++;
            const auto before = std::make_tuple(helps, windows, areaNames, boxes.size(), messages.count());
            QTest::keyClick(box->Grid(), k.key);
            QApplication::processEvents();
            // What the key did: help pages, windows, area names asked, boxes,
            // messages; a copy begun or ended, the list closed.
            const int acts = (helps - std::get<0>(before)) + (windows - std::get<1>(before)) + (areaNames - std::get<2>(before))
                             + int(boxes.size() - std::get<3>(before)) + (messages.count() - std::get<4>(before));
            const bool changed = box->FCopy != st.copy || !box->isVisible();
            // Each offered key runs its command once; a bare one does nothing.
            if (enabled)
                EXPECT_TRUE(acts == 1 || (acts == 0 && changed)) << where.toStdString() << " " << acts;
            else
                EXPECT_TRUE(acts == 0 && !changed) << where.toStdString();
        }
    }
    closer.stop();
    fnSetHtmlHelpOpener(previous);
    EXPECT_GT(offered, 0);
    EXPECT_GT(refused, 0);
    // The area the other computer holds is shown in use and keeps its folder.
    box->setResult(0);
    if (box->FCopy)
        box->ESCClick();
    focus(QStringLiteral("sv0004"));
    EXPECT_FALSE(button("F5")->isEnabled());
    EXPECT_EQ(button("F5")->CaptionA().Caption(), QStringLiteral("F5:"));
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/sv0004")).isDir());
    EXPECT_EQ(info(QStringLiteral("sv0004")).KyoyuStatus, nvksExec);
}

// The list is drawn with the area free; another computer takes it before the
// key or while the agreement box is open. The delete refuses in words right
// before the folder would go, and the area keeps its folder and its mark.
TEST_F(SharedListKeys, DeleteAsksTheSharesMarkRightBeforeTheFolderGoes)
{
    for (const bool whileAsking : {false, true}) {
        SCOPED_TRACE(whileAsking ? "taken while the agreement box is open" : "taken after the list was drawn");
        area(QStringLiteral("sv0005"), QStringLiteral("鈴木商会"), QStringLiteral("S05"), 0);
        box->SetPrepare(true);
        box->DataListRefresh();
        show();
        focus(QStringLiteral("sv0005"));
        ASSERT_TRUE(button("F5")->isEnabled());
        boxAnswer = [&](TMessage2InfoRec&) {
            if (whileAsking)
                takenElsewhere(QStringLiteral("sv0005"));
            return int(mrOk);
        };
        if (!whileAsking)
            takenElsewhere(QStringLiteral("sv0005"));
        messages.clear();
        QTest::keyClick(box->Grid(), Qt::Key_F5);
        EXPECT_TRUE(QFile::exists(share() + QStringLiteral("/sv0005/") + DataFileName));
        EXPECT_EQ(info(QStringLiteral("sv0005")).KyoyuStatus, nvksExec);
        EXPECT_EQ(info(QStringLiteral("sv0005")).KyoyuOpCode, 10012);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"));
        // The row now shows the area in use and no longer offers the delete.
        EXPECT_EQ(box->Grid()->item(rowOfPath(QStringLiteral("sv0005")), kycol::KyoyuIcon)->text(), QStringLiteral("使用中"));
        EXPECT_FALSE(button("F5")->isEnabled());
        box->done(2);
        TDataInfomation().WriteIniFileKyoyuDataStatus(share() + QStringLiteral("/sv0005"), nvksNone);
        QDir(share() + QStringLiteral("/sv0005")).removeRecursively();
    }
}

// A paste onto an area another computer took after the list was drawn (or
// while the comparison box was open) refuses in words: the area keeps its data
// set and the other computer's mark; the copy source is idle again.
TEST_F(SharedListKeys, PasteAsksTheSharesMarkRightBeforeItOverwrites)
{
    for (const bool whileAsking : {false, true}) {
        SCOPED_TRACE(whileAsking ? "taken while the comparison box is open" : "taken after the list was drawn");
        ASSERT_NO_FATAL_FAILURE(copySv0001ForSv0005());
        ASSERT_EQ(button("F2")->CaptionA().Caption(), QStringLiteral("F2:貼り付け"));
        boxAnswer = [&](TMessage2InfoRec& rec) {
            EXPECT_EQ(rec.Title, QStringLiteral("データ照合チェックの結果"));
            if (whileAsking)
                takenElsewhere(QStringLiteral("sv0005"));
            return int(mrOk);
        };
        if (!whileAsking)
            takenElsewhere(QStringLiteral("sv0005"));
        messages.clear();
        QTest::keyClick(box->Grid(), Qt::Key_F2);
        EXPECT_FALSE(box->FCopy);
        const TDataInfomationRec target = info(QStringLiteral("sv0005"));
        EXPECT_EQ(target.KyoyuStatus, nvksExec);
        EXPECT_EQ(target.KyoyuOpCode, 10012);
        EXPECT_EQ(target.DataListName, QStringLiteral("鈴木商会"));
        QFile data(share() + QStringLiteral("/sv0005/") + DataFileName);
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(data.readAll()), QStringLiteral("鈴木商会"));
        EXPECT_EQ(info(QStringLiteral("sv0001")).Status, nvdsNone);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。"));
        box->done(2);
        TDataInfomation().WriteIniFileKyoyuDataStatus(share() + QStringLiteral("/sv0005"), nvksNone);
        QDir(share() + QStringLiteral("/sv0005")).removeRecursively();
    }
}

// The target area's information file turns read-only once the paste's copy
// stands: the copy is there and the list shows it, and the user reads that
// the paste is done and its information was not written, nothing that says
// it failed.
TEST_F(SharedListKeys, AnInformationFileThatCannotBeWrittenAfterTheCopyIsSaidAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only file needs root to be made";
    ASSERT_NO_FATAL_FAILURE(copySv0001ForSv0005());
    boxAnswer = [](TMessage2InfoRec&) { return int(mrOk); };
    static std::unique_ptr<nvtest::ReadOnlyMount> locked;
    static QString infoFile;
    infoFile = fnDataInfoIniFileName(share() + QStringLiteral("/sv0005"));
    platform::setCrashPointHook([](const char* name) {
        if (QLatin1String(name) == QLatin1String("shared.paste-copied") && !locked)
            locked = std::make_unique<nvtest::ReadOnlyMount>(infoFile, infoFile);
    });
    bool placed = false;
    {
        // The file is writable again however the paste ends.
        const auto unlock = qScopeGuard([&placed] {
            platform::setCrashPointHook(nullptr);
            placed = locked != nullptr;
            locked.reset();
        });
        messages.clear();
        QTest::keyClick(box->Grid(), Qt::Key_F2);
    }
    ASSERT_TRUE(placed) << "the paste never copied";
    EXPECT_FALSE(box->FCopy);
    QFile data(share() + QStringLiteral("/sv0005/") + DataFileName);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(data.readAll()), QStringLiteral("佐藤商店"));
    std::string said;
    for (const auto& m : messages.messages()) {
        said += m.Text.toStdString() + " / ";
        EXPECT_FALSE(m.Text.contains(QStringLiteral("失敗しました。\r"))) << m.Text.toStdString();
    }
    ASSERT_GE(messages.count(), 1) << said;
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データの貼り付けは完了しましたが、データの情報を書き込めませんでした。\r")))
        << said;
    const int row = rowOfPath(QStringLiteral("sv0005"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(box->Grid()->item(row, kycol::Name)->text(), QStringLiteral("佐藤商店～コピー"));
    EXPECT_EQ(info(QStringLiteral("sv0001")).Status, nvdsNone);
}

// With a copy pending, a child row of a consolidated area offers no paste:
// its F2 is bare and disabled, the key does nothing there, the child keeps
// its database and the copy stays pending for another row.
TEST_F(SharedListKeys, AChildRowOffersNoPaste)
{
    box->SetPrepare(true);
    show();
    focus(QStringLiteral("sv0001"));
    QTest::keyClick(box->Grid(), Qt::Key_F2);
    ASSERT_TRUE(box->FCopy);
    focus(QStringLiteral("sv0003\\001"));
    EXPECT_EQ(button("F2")->CaptionA().Caption(), QStringLiteral("F2:"));
    EXPECT_FALSE(button("F2")->isEnabled());
    messages.clear();
    QTest::keyClick(box->Grid(), Qt::Key_F2);
    QApplication::processEvents();
    EXPECT_TRUE(box->FCopy);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(boxes.isEmpty());
    QFile child(share() + QStringLiteral("/sv0003/001/") + DataFileName);
    ASSERT_TRUE(child.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(child.readAll()), QStringLiteral("青木本店"));
    EXPECT_EQ(info(QStringLiteral("sv0003/001")).DataListName, QStringLiteral("青木本店"));
    focus(QStringLiteral("sv0004"));
    EXPECT_EQ(button("F2")->CaptionA().Caption(), QStringLiteral("F2:貼り付け"));
    box->ESCClick();
}

// A header click keeps the focused area focused, wherever the sort puts it.
TEST_F(SharedListKeys, ASortKeepsTheFocusedAreaFocused)
{
    box->SetPrepare(true);
    show();
    QHeaderView* header = box->Grid()->horizontalHeader();
    const auto clickHeader = [header](int col) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2));
    };
    for (const char* suffix : {"sv0001", "sv0004", "sv0003\\001"}) {
        focus(QString::fromLatin1(suffix));
        QStringList places;
        for (const int col : {kycol::Name, kycol::Name, kycol::Code, kycol::Code}) {
            clickHeader(col);
            const int row = box->Grid()->currentRow();
            ASSERT_GE(row, 0);
            EXPECT_TRUE(box->Grid()->item(row, kycol::Path)->text().endsWith(QString::fromLatin1(suffix))) << suffix << " col " << col;
            places << QString::number(row);
        }
        // The sort did move the row for at least one of these clicks.
        if (QString::fromLatin1(suffix) == QStringLiteral("sv0001")) {
            EXPECT_NE(places.first(), places.at(1));
        }
    }
}

// Damaged and update-locked areas are drawn in the form's styles for them,
// as the selection dialog draws its own.
TEST_F(SharedListKeys, DamagedAndLockedAreasTakeTheFormsStyles)
{
    TDataInfomation i;
    i.SetAppType(nvatSA);
    i.WriteIniFileDataStatus(share() + QStringLiteral("/sv0001"), nvdsHason);
    i.WriteIniValue(share() + QStringLiteral("/sv0004"), QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QStringLiteral("1"), false);
    box->SetPrepare(true);
    box->DataListRefresh();
    const int damaged = rowOfPath(QStringLiteral("sv0001"));
    const int locked = rowOfPath(QStringLiteral("sv0004"));
    const int plain = rowOfPath(QStringLiteral("sv0003"));
    ASSERT_GE(damaged, 0);
    ASSERT_GE(locked, 0);
    const TcxGridStyles& st = box->cxStyleRepoDef;
    for (const int c : {kycol::Code, kycol::Name, kycol::Path}) {
        EXPECT_EQ(box->Grid()->item(damaged, c)->background().color(), st.cxStyleHason.Color) << c;
        EXPECT_EQ(box->Grid()->item(damaged, c)->foreground().color(), st.cxStyleHason.TextColor) << c;
        EXPECT_EQ(box->Grid()->item(locked, c)->foreground().color(), st.cxStyleKinsi.TextColor) << c;
        EXPECT_EQ(box->Grid()->item(locked, c)->background().style(), Qt::NoBrush) << c;
        EXPECT_EQ(box->Grid()->item(plain, c)->foreground().style(), Qt::NoBrush) << c;
    }
}

// Users of this computer share the share folder, with everyone or through
// the office's group, each program with its own umask. User B's paste puts
// the database of an area B's program made (B's own file, in B's group, as
// B's umask left it) onto a child of user A's consolidated area: the child's
// database is B's now, with the rights and group the replaced one had, so A
// (and everyone who used it) goes on reading and writing it; nothing of the
// copy stays beside it.
TEST(SharedListAcrossUsers, APasteOntoAChildKeepsTheReplacedFilesRightsForItsUsers)
{
    if (nvtest::isCrashChild()) {
        ::umask(007);
        platform::restrictNewFilesToOwnerAndGroup();
        // What the list's paste does with a child once it is asked and agreed.
        const QString share = nvtest::crashArg(QStringLiteral("SHARE"));
        if (nvtest::crashArg(QStringLiteral("USER")) == QLatin1String("A")) {
            // A's program opens the child's database to read and write it.
            QFile f(share + QStringLiteral("/sv0003/001/") + DataFileName);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << f.errorString().toStdString();
            EXPECT_EQ(f.readAll(), QStringLiteral("佐藤商店").toUtf8());
            return;
        }
        QString error;
        EXPECT_TRUE(fnKyoyuPasteChildData(share + QStringLiteral("/sv0001"), share + QStringLiteral("/sv0003/001"), &error))
            << error.toStdString();
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root acts as two other users";
    const cmdtest::SharedFolder shares[] = {
        {"with everyone", 0777, 0666, 0, 40101, 40101, -1, 40102, 40102, -1},
        {"through the office's group", 0770, 0660, 40100, 40101, 40101, 40100, 40102, 40102, 40100},
    };
    AppType = nvatSA;
    QTemporaryDir root;
    const QString nas = root.filePath(QStringLiteral("nas"));
    const QString share = nas + QLatin1Char('/') + ShareDirName;
    makeArea(share, QStringLiteral("sv0001"), QStringLiteral("佐藤商店"), QStringLiteral("K001"), 0);
    makeArea(share, QStringLiteral("sv0003"), QStringLiteral("青木グループ"), QStringLiteral("N01"), 1);
    const QString childFile = share + QStringLiteral("/sv0003/001/") + DataFileName;
    for (const QString& open : {root.path(), nas, share})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    for (const cmdtest::SharedFolder& s : shares) {
        SCOPED_TRACE(s.how);
        // The child's database as A's program left it.
        QFile::remove(childFile);
        makeArea(share, QStringLiteral("sv0003/001"), QStringLiteral("青木本店"), QStringLiteral("N01"), 10);
        for (const QString& folder : {QStringLiteral("sv0001"), QStringLiteral("sv0003"), QStringLiteral("sv0003/001")}) {
            const QString path = share + QLatin1Char('/') + folder;
            // The copied area's files are B's, as B's program made them.
            const bool bs = folder == QLatin1String("sv0001");
            for (const QString& f : QDir(path).entryList(QDir::Files | QDir::Hidden)) {
                const QByteArray file = QFile::encodeName(QDir(path).filePath(f));
                ASSERT_EQ(::chown(file.constData(), static_cast<uid_t>(bs ? s.userB : s.userA), static_cast<gid_t>(bs ? s.groupB : s.group)), 0);
                ASSERT_EQ(::chmod(file.constData(), bs ? 0660 : s.fileMode), 0);
            }
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(s.userA), static_cast<gid_t>(s.group)), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), s.folderMode), 0);
        }
        nvtest::CrashPlan plan;
        plan.args = {{QStringLiteral("SHARE"), share}, {QStringLiteral("USER"), QStringLiteral("B")}};
        cmdtest::runAs(plan, s.userB, s.groupB, s.extraB);
        const nvtest::CrashOutcome pasted = nvtest::runCrashChild(plan);
        ASSERT_EQ(pasted.exitCode, 0) << pasted.describe().toStdString();
        plan.args[QStringLiteral("USER")] = QStringLiteral("A");
        cmdtest::runAs(plan, s.userA, s.groupA, s.extraA);
        const nvtest::CrashOutcome used = nvtest::runCrashChild(plan);
        EXPECT_EQ(used.exitCode, 0) << used.describe().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(childFile).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, static_cast<uid_t>(s.userB)) << "not replaced";
        EXPECT_EQ(st.st_mode & 0777, s.fileMode);
        if (s.extraB == s.group) {
            EXPECT_EQ(st.st_gid, static_cast<gid_t>(s.group));
        }
        QFile f(childFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QStringLiteral("佐藤商店").toUtf8());
        // Nothing of the copy is left beside it.
        EXPECT_EQ(QDir(share + QStringLiteral("/sv0003/001")).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("fmacc2.fdb")),
                  QStringList{DataFileName});
    }
}
