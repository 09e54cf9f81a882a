// The data-selection dialog offscreen on a real catalogue: the wizard's mode,
// selection and its refusals, keys, incremental search, sorting, cancel,
// the lock column and the rendering.

#include "SelectionFixture.h"

#include "common/uAccEndRequest.h"
#include "datasets/selection/z5DataSentaku.h"

#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

using seltest::Row;
using seltest::SelectionOffice;

namespace {

const QStringList kWizardLines{"SyoriType=3", "JyokenSet=1", "DataType=2", "CodeType=0", "DataVerMajor=17", "FormStyle=2"};

class SelectionDialog : public SelectionOffice {
protected:
    void SetUp() override
    {
        SelectionOffice::SetUp();
        add({1, "K001", "佐藤商店", 1, 1});
        add({2, "I001", "山田 太郎", 2, 1});
        add({3, "I002", "山田 不動産", 2, 2});
        add({4, "N-01.5", "青木農園", 2, 4});
        add({5, "", "", 0, 0, 0, 0, false});
        add({6, "I003", "旧データ", 2, 1, 16, 9});
        add({7, "I004", "破損データ", 2, 1, 17, 0, true, 1});
    }
    static QStringList column(TDataSentakuBox& box, int col)
    {
        QStringList out;
        for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
            out << box.cxGridView1->data(box.cxGridView1->index(r, col)).toString();
        return out;
    }
    static int rowOf(TDataSentakuBox& box, const QString& code)
    {
        return static_cast<int>(column(box, dscol::Code).indexOf(code));
    }
};

} // namespace

TEST_F(SelectionDialog, WizardModeShowsIndividualDataOfVersion17AndSelectsTheChosenRow)
{
    auto box = open(kWizardLines);
    EXPECT_EQ(box->ProcType(), dsptSorvelCall);
    EXPECT_EQ(column(*box, dscol::Code), (QStringList{"I001", "I002", "N-01.5", "I004"}));
    EXPECT_EQ(column(*box, dscol::Folder).first(), QStringLiteral("~/0002"));
    EXPECT_EQ(column(*box, dscol::Nendo).first(), QStringLiteral("1 期"));
    // Mode 3: maintenance keys bare, search disabled, F12 and Esc live.
    QStringList caps;
    for (QPushButton* b : box->FuncButtons)
        caps << b->text();
    EXPECT_EQ(caps.join(u' '), QStringLiteral("ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択"));
    EXPECT_FALSE(box->btnSearch->isEnabled());
    EXPECT_FALSE(box->btnSearchCancel->isEnabled());
    // The hidden working columns are not shown; the lock column is a
    // client/server column.
    EXPECT_TRUE(box->cxGrid1->isColumnHidden(dscol::Rec));
    EXPECT_TRUE(box->cxGrid1->isColumnHidden(dscol::Lock));
    EXPECT_FALSE(box->cxGrid1->isColumnHidden(dscol::Kyoyu));

    box->FocusRow(rowOf(*box, QStringLiteral("I002")));
    QTest::keyClick(box->cxGrid1, Qt::Key_Return);
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(SystemDef.IBPATHDAT, folder(3));
    EXPECT_EQ(SystemDef.IBPATHDAT_Kyoyu, folder(3));
    EXPECT_EQ(messages.count(), 0);
    // The forced conditions never replace the operator's saved row.
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT JYOKENUSE FROM KENSAKUJYOKEN WHERE OPCODE=10 AND LISTTYPE=0")), 0);
}

TEST_F(SelectionDialog, EachRowShowsItsOwnYearAndVersion)
{
    // Neighbouring rows with other years and versions, a year beyond two
    // digits and a version that comes back after another one.
    sys.Exec(QStringLiteral("UPDATE DATALIST SET NENDO=150, VER_MINOR2=3 WHERE REC=2"));
    sys.Exec(QStringLiteral("UPDATE DATALIST SET NENDO=2 WHERE REC=3"));
    sys.Exec(QStringLiteral("UPDATE DATALIST SET NENDO=-1 WHERE REC=4"));
    auto box = open({"SyoriType=0"});
    const std::pair<const char*, std::pair<const char*, const char*>> want[] = {
        {"K001", {"1 期", "17.0.0"}},  {"I001", {"150 期", "17.0.3"}}, {"I002", {"2 期", "17.0.0"}},
        {"N-01.5", {"-1 期", "17.0.0"}}, {"I003", {"1 期", "16.9.0"}},  {"I004", {"1 期", "17.0.0"}},
    };
    for (const auto& [code, texts] : want) {
        const int row = rowOf(*box, QString::fromUtf8(code));
        ASSERT_GE(row, 0) << code;
        EXPECT_EQ(box->cxGridView1->textValue(row, dscol::Nendo), QString::fromUtf8(texts.first)) << code;
        EXPECT_EQ(box->cxGridView1->textValue(row, dscol::DataVer), QString::fromUtf8(texts.second)) << code;
    }
}

TEST_F(SelectionDialog, RefusedChoicesLeaveNoPathBehind)
{
    auto box = open({"SyoriType=0"});
    SystemDef.IBPATHDAT = QStringLiteral("/before");
    // A damaged row cannot be chosen: F12 is bare.
    box->FocusRow(rowOf(*box, QStringLiteral("I004")));
    box->SetFuncKeys();
    EXPECT_EQ(box->FuncButtons[fkF12]->text(), QStringLiteral("F12:"));
    EXPECT_EQ(box->cxGridView1->data(box->cxGridView1->index(rowOf(*box, QStringLiteral("I004")), dscol::Name),
                                     Qt::BackgroundRole).value<QColor>(), QColor(255, 128, 128));
    // F12, Enter and a double-click name it as damaged; its hint does not invite a choice.
    const int damaged = rowOf(*box, QStringLiteral("I004"));
    const std::function<void()> choices[] = {
        [&] { box->F12Click(); },
        [&] { QTest::keyClick(box->cxGrid1, Qt::Key_Return); },
        [&] { emit box->cxGrid1->doubleClicked(box->cxGridView1->index(damaged, dscol::Name)); },
    };
    for (const auto& choose : choices) {
        messages.clear();
        choose();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。")));
        EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("/before"));
    }
    EXPECT_TRUE(box->cxGrid1->property("Hint").toString().startsWith(QStringLiteral("このﾃﾞｰﾀは破損しているため選択できません。")));
    box->FocusRow(rowOf(*box, QStringLiteral("K001")));
    box->SetFuncKeys();
    EXPECT_TRUE(box->cxGrid1->property("Hint").toString().startsWith(QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。")));
    messages.clear();

    // A data set whose information file says another operator has it.
    TDataInfomation info;
    TDataInfomationRec busy;
    busy.Status = nvdsBack;
    busy.OpCode = 10020;
    busy.OpName = QStringLiteral("鈴木");
    info.WriteIniFile(folder(1), QStringLiteral("DATASTS"), busy);
    box->FocusRow(rowOf(*box, QStringLiteral("K001")));
    box->SetFuncKeys();
    box->F12Click();
    EXPECT_EQ(box->result(), 0);
    EXPECT_TRUE(box->FDataPath.isEmpty());
    EXPECT_TRUE(box->FKyoyuDataPath.isEmpty());
    EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("/before"));
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("【オペレータ名】\r　鈴木")));

    // A row whose data file went away: the message, then the row is an empty area.
    QFile::remove(folder(2) + QStringLiteral("/fmacc2.fdb"));
    box->FocusRow(rowOf(*box, QStringLiteral("I001")));
    box->SetFuncKeys();
    box->F12Click();
    EXPECT_EQ(messages.last().Text, QStringLiteral("このフォルダには財務データがありません。"));
    EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("/before"));
    EXPECT_EQ(rowOf(*box, QStringLiteral("I001")), -1);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), QString());
    EXPECT_FALSE(QFile::exists(folder(2) + QStringLiteral("/fmacc2.ini")));
}

// Tab leaves the grid for the dialog's buttons (情報, 更新 ...).
TEST_F(SelectionDialog, TabReachesTheButtonsFromTheGrid)
{
    auto box = open({"SyoriType=0"});
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->activateWindow();
    box->cxGrid1->setFocus();
    QApplication::processEvents();
    QStringList reached;
    for (int i = 0; i < 12 && box->focusWidget(); ++i) {
        QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        if (auto* b = qobject_cast<QPushButton*>(box->focusWidget()))
            reached << b->text();
        else if (box->focusWidget())
            reached << box->focusWidget()->metaObject()->className();
    }
    for (QPushButton* b : {box->btnDataInfo, box->btnListUpdate})
        if (b->isEnabled()) {
            EXPECT_TRUE(reached.contains(b->text())) << reached.join(u',').toStdString();
        }
    EXPECT_TRUE(reached.contains(QStringLiteral("更新"))) << reached.join(u',').toStdString();
}

// The grid's hint names a function key only while the key acts: without the
// save and restore commands (a program that does not provide them) F6 and F7
// are greyed and the hint does not send the operator to them.
TEST_F(SelectionDialog, TheGridHintNamesOnlyTheKeysThatAct)
{
    const TDataSentakuCommands saved = DataSentakuCommands();
    bool sawGreyed = false;
    for (const bool provided : {false, true}) {
        DataSentakuCommands().Backup = provided ? TDataSentakuCommands::Command([](TDataSentakuBox&) {})
                                                : TDataSentakuCommands::Command();
        DataSentakuCommands().Restore = DataSentakuCommands().Backup;
        for (const TNvAppType type : {nvatSA, nvatSBC}) {
            AppType = type;
            auto box = open({"SyoriType=0"});
            box->FocusRow(0);
            box->cxGrid1->setFocus();
            box->SetFuncKeys();
            const QString hint = box->cxGrid1->property("Hint").toString();
            const std::pair<TFuncKey, const char*> keys[] = {{fkF3, "［F3］"}, {fkF5, "［F5］"}, {fkF6, "［F6］"}, {fkF7, "［F7］"}};
            for (const auto& [key, name] : keys) {
                const bool acts = box->FuncButtons[key]->isEnabled();
                sawGreyed = sawGreyed || !acts;
                EXPECT_EQ(hint.contains(QString::fromUtf8(name)), acts)
                    << name << " provided=" << provided << " type=" << int(type) << "\n" << hint.toStdString();
            }
            EXPECT_TRUE(hint.contains(QStringLiteral("空白行は選択できません。"))) << hint.toStdString();
        }
    }
    DataSentakuCommands() = saved;
    // Without the save and restore commands F6 and F7 are greyed.
    EXPECT_TRUE(sawGreyed);
}

// The migration tool's edition (AppKind 2) gives the list update and the grid
// hints of its own, whatever the mode.
TEST_F(SelectionDialog, TheMigrationEditionHasItsOwnHints)
{
    AppKind = 2;
    auto box = open({"SyoriType=0"});
    box->FocusRow(0);
    box->SetFuncKeys();
    EXPECT_TRUE(box->btnListUpdate->property("Hint").toString().startsWith(
        QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|")));
    // The grid's own sentences: delete with F5 (the focused row is filled, so
    // F3 is greyed and not named), never the save or the restore.
    const QString grid = box->cxGrid1->property("Hint").toString();
    EXPECT_TRUE(grid.endsWith(QStringLiteral("空白行は選択できません。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を押します。")))
        << grid.toStdString();
    EXPECT_FALSE(grid.contains(QStringLiteral("［F6］")) || grid.contains(QStringLiteral("［F7］"))) << grid.toStdString();
    AppKind = 0;
}

TEST_F(SelectionDialog, IncrementalSearchTakesTheTypedTextOfNumpadKeys)
{
    auto box = open({"SyoriType=0"});
    box->FocusRow(0);
    QTest::keyClick(box->cxGrid1, Qt::Key_N);
    QTest::keyClick(box->cxGrid1, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(box->cxGrid1, Qt::Key_0, Qt::KeypadModifier);
    EXPECT_EQ(box->FKensakuKey, QStringLiteral("n-0"));
    EXPECT_TRUE(box->IncSerchTimer->isActive());
    ASSERT_TRUE(nvtest::waitUntil([&box] { return !box->IncSerchTimer->isActive(); }));
    EXPECT_EQ(box->FocusedRow(), rowOf(*box, QStringLiteral("N-01.5")));
    EXPECT_TRUE(box->FKensakuKey.isEmpty());
    // A key that matches nothing leaves the focus.
    const int before = box->FocusedRow();
    QTest::keyClicks(box->cxGrid1, QStringLiteral("zz"));
    ASSERT_TRUE(nvtest::waitUntil([&box] { return !box->IncSerchTimer->isActive(); }));
    EXPECT_EQ(box->FocusedRow(), before);
}

// Enter pressed while a typed code still waits for its search chooses the row
// of that code, not the row focused before the typing.
TEST_F(SelectionDialog, EnterRightAfterTypingChoosesTheTypedCode)
{
    auto box = open({"SyoriType=0"});
    box->FocusRow(rowOf(*box, QStringLiteral("I001")));
    QTest::keyClicks(box->cxGrid1, QStringLiteral("i002"));
    ASSERT_TRUE(box->IncSerchTimer->isActive());
    QTest::keyClick(box->cxGrid1, Qt::Key_Return);
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(SystemDef.IBPATHDAT, folder(3));
    EXPECT_TRUE(box->FKensakuKey.isEmpty());
}

TEST_F(SelectionDialog, HeaderClicksToggleTheOrderKeepTheFolderAndAreStoredOnClose)
{
    auto box = open({"SyoriType=0"});
    box->FocusRow(rowOf(*box, QStringLiteral("I002")));
    box->ColumnHeaderClick(dscol::Code);
    EXPECT_EQ(box->FSortType, nvstAsc);
    EXPECT_EQ(column(*box, dscol::Code).first(), QStringLiteral("I001"));
    EXPECT_EQ(column(*box, dscol::Code).last(), QString());  // empty areas after the data sets
    EXPECT_EQ(box->cxGridView1->headerData(dscol::Code, Qt::Horizontal).toString(), QStringLiteral("コード▲"));
    EXPECT_EQ(box->FocusedRow(), rowOf(*box, QStringLiteral("I002")));
    box->ColumnHeaderClick(dscol::Code);
    EXPECT_EQ(box->FSortType, nvstDesc);
    EXPECT_EQ(column(*box, dscol::Code).first(), QStringLiteral("N-01.5"));
    EXPECT_EQ(box->FocusedRow(), rowOf(*box, QStringLiteral("I002")));
    box->ColumnHeaderClick(dscol::Code);
    EXPECT_EQ(box->FSortType, nvstAsc);
    box->ColumnHeaderClick(dscol::Code);
    box->ESCClick();
    EXPECT_EQ(box->result(), 2);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT SORTCOL FROM KENSAKUJYOKEN WHERE OPCODE=10 AND LISTTYPE=0")), 6);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE=10 AND LISTTYPE=0")), 1);
    // The next dialog opens in that order.
    auto again = open({"SyoriType=0"});
    EXPECT_EQ(again->FSortCol, dscol::Code);
    EXPECT_EQ(again->FSortType, nvstDesc);
    EXPECT_EQ(column(*again, dscol::Code).first(), QStringLiteral("N-01.5"));
}

TEST_F(SelectionDialog, CancelFallsBackToThePreviousDataSet)
{
    {
        // Mode 3 without a previous data set: closes with 2, no message.
        auto box = open(kWizardLines);
        box->ESCClick();
        EXPECT_EQ(box->result(), 2);
        EXPECT_TRUE(SystemDef.IBPATHDAT.isEmpty());
        EXPECT_EQ(messages.count(), 0);
    }
    {
        SystemDef.IBPATHDAT = folder(3);
        auto box = open(kWizardLines);
        EXPECT_EQ(box->FocusedRow(), rowOf(*box, QStringLiteral("I002")));  // the previous row is focused
        box->ESCClick();
        EXPECT_EQ(box->result(), 2);
        EXPECT_EQ(SystemDef.IBPATHDAT, folder(3));
        EXPECT_TRUE(SystemDef.IBPATHDAT_Kyoyu.isEmpty());
    }
    {
        // Mode 1, the window's close button: the end question; cancel keeps it open.
        SystemDef.AppName = QStringLiteral("Fenmor財務");
        auto box = open({"SyoriType=1"});
        messages.answer(mrCancel);
        box->close();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(messages.last().Text, QStringLiteral("Fenmor財務を終了します。よろしいですか？"));
        messages.answer(mrOk);
        box->close();
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(box->result(), 3);
    }
    {
        // Mode 1 after the system asked the program to end (the program
        // cancels the dialog that waits): nobody is there to answer the end
        // question, and the dialog closes without it.
        auto box = open({"SyoriType=1"});
        pcSetEndRequested();
        const auto ended = qScopeGuard([] { pcSetEndRequested(false); });
        box->reject();
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(box->result(), 3);
    }
}

TEST_F(SelectionDialog, LockClickNeverTakesOverAnotherOperatorsLock)
{
    auto box = open({"SyoriType=0"});
    const int row = rowOf(*box, QStringLiteral("I001"));
    // Another operator locked it after the grid was filled (the row looks free).
    TDataInfomation info;
    TDataInfomationRec locked;
    locked.Status = nvdsLock;
    locked.OpCode = 10020;
    locked.OpName = QStringLiteral("鈴木");
    info.WriteIniFile(folder(2), QStringLiteral("DATASTS"), locked);
    box->LockCellClick(row);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ロックデータの状態\rこのデータは違うオペレータによりロックされているため解除は行えません。")));
    EXPECT_EQ(box->cxGridView1->intValue(row, dscol::Lock), 0);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), 0);
    EXPECT_EQ(info.ReadIniValue(folder(2), QStringLiteral("DATASTS"), QStringLiteral("OPCODE")), QStringLiteral("10020"));

    // A free row: locked by this operator, then unlocked.
    const int free = rowOf(*box, QStringLiteral("I002"));
    box->LockCellClick(free);
    EXPECT_EQ(box->cxGridView1->intValue(free, dscol::Lock), 1);
    EXPECT_EQ(box->cxGridView1->intValue(free, dscol::LockUser), 10);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=3")), 10);
    box->LockCellClick(free);
    EXPECT_EQ(box->cxGridView1->intValue(free, dscol::Lock), 0);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=3")), 0);
}

// The click writes the lock alone, on the row as the catalogue holds it now:
// what another client changed in the row meanwhile stays. A row gone from the
// catalogue gets no lock, and the user is told.
TEST_F(SelectionDialog, LockClickWritesOnlyTheLockAndSaysWhenNoRowTookIt)
{
    auto box = open({"SyoriType=0"});
    const int row = rowOf(*box, QStringLiteral("I002"));
    sys.Exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='改名後', DATACODE='X-9' WHERE REC=3"));
    box->LockCellClick(row);
    EXPECT_EQ(box->cxGridView1->intValue(row, dscol::Lock), 1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=3")), 10);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT||'|'||DATACODE FROM DATALIST WHERE REC=3")),
              QStringLiteral("改名後|X-9"));
    box->LockCellClick(row);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=3")), 0);

    const int gone = rowOf(*box, QStringLiteral("N-01.5"));
    sys.Exec(QStringLiteral("DELETE FROM DATALIST WHERE REC=4"));
    messages.clear();
    box->LockCellClick(gone);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データリストにこのデータの行が見つからないため、ロックは変更していません。")))
        << messages.last().Text.toStdString();
    EXPECT_EQ(box->cxGridView1->intValue(gone, dscol::Lock), 0);
    TDataInfomation info;
    TDataInfomationRec state;
    info.ReadIniFile(folder(4), state);
    EXPECT_EQ(state.Status, nvdsNone);
}

TEST_F(SelectionDialog, RendersItsRows)
{
    auto box = open({"SyoriType=0"});
    QApplication::processEvents();
    const QImage shot = box->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(box->cxGrid1->horizontalHeader()->isVisible());
    if (const QByteArray d = qgetenv("NV_DIALOGS_PNG"); !d.isEmpty())
        shot.save(QString::fromLocal8Bit(d) + QStringLiteral("/data-selection.png"));
    // The grid area holds more than one colour (text, stripes, the damaged row).
    const QRect grid = box->cxGrid1->geometry();
    QSet<QRgb> colours;
    for (int y = grid.top(); y < grid.bottom(); y += 3)
        for (int x = grid.left(); x < grid.right(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 10);
}

// A database error met by the dialog's work on the catalogue is logged with
// the system database it concerns (its path), not the server alone, while no
// data set is open.
TEST_F(SelectionOffice, DatabaseErrorsAreLoggedWithTheSystemDatabase)
{
    add({1, "K001", "山田商店", 2, 0});
    QTemporaryDir logs;
    SystemDef.LOG = logs.path();
    const TDataSentakuCommands saved = DataSentakuCommands();
    DataSentakuCommands().DataInfo = [this](TDataSentakuBox&) {
        platform::OwnTransaction own(tr);
        TIBSQL q(&sys.Database(), &tr);
        q.SQL.Add(QStringLiteral("SELECT NO_SUCH_COLUMN FROM DATALIST"));
        q.ExecQuery();
    };
    auto box = open({QStringLiteral("SyoriType=0")});
    box->btnDataInfo->click();
    DataSentakuCommands() = saved;
    QFile log(logs.filePath(QStringLiteral("ErrFbAccess.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(",DBName=") + sys.Database().DatabaseName + QStringLiteral(",")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Error=TDataSentakuBox"))) << text.toStdString();
}
