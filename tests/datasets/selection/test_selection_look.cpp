// What a user sees of the data-selection dialog in its maintenance mode: the
// captions of the function keys and side buttons fit, no controls overlap,
// and the windows its keys open look right too.

#include "SelectionFixture.h"

#include "datasets/selection/z5DataListKensaku.h"
#include "datasets/selection/z5DataSentaku.h"

#include "LayoutCheck.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using seltest::Row;
using seltest::SelectionOffice;

namespace {

class SelectionLook : public SelectionOffice {};

void expectLooksRight(QWidget* w, const QString& name)
{
    QApplication::processEvents();
    nvtest::saveShot(w, name);
    EXPECT_EQ(nvtest::layoutProblems(w), QStringList()) << name.toStdString();
}

} // namespace

TEST_F(SelectionLook, MaintenanceModeShowsWholeCaptions)
{
    add({1, "K001", "佐藤商店", 1, 1});
    add({2, "I001", "山田 太郎", 2, 1});
    add({3, "", "", 0, 0, 0, 0, false});
    auto box = std::make_unique<TDataSentakuBox>();
    box->ManualFree = true;
    box->SetOptions({"SyoriType=0"});
    box->SetPrepare(true);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->cxGrid1->setFocus();
    box->FocusRow(1);
    box->SetFuncKeys();
    EXPECT_EQ(box->FuncButtons[fkF5]->text(), QStringLiteral("F5:ﾃﾞｰﾀ削除"));
    // A key with only its bare label does nothing and looks disabled.
    for (const TFuncKey k : {fkF3, fkF4, fkF5, fkF12}) {
        QPushButton* b = box->FuncButtons[static_cast<size_t>(k)];
        EXPECT_EQ(b->isEnabled(), b->text() != fnFuncKeyBare(k)) << b->text().toStdString();
    }
    expectLooksRight(box.get(), QStringLiteral("selection-mode0-row"));
    // Enter selects through the grid; no side button takes it.
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->window() == box.get()) {
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
        }

    // The delete list box of F5 (cancelled).
    QString deleteProblems = QStringLiteral("not shown");
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        nvtest::saveShot(w, QStringLiteral("selection-delete-box"));
        deleteProblems = nvtest::layoutProblems(w).join(QLatin1Char('\n'));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    box->DataDelete(true);
    EXPECT_EQ(deleteProblems, QString());

    // The folder-name prompt of the area command (cancelled).
    QString promptProblems = QStringLiteral("not shown");
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        nvtest::saveShot(w, QStringLiteral("selection-area-prompt"));
        promptProblems = nvtest::layoutProblems(w).join(QLatin1Char('\n'));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    box->DataAreaAdd(1);
    EXPECT_EQ(promptProblems, QString());

    // An empty row: F3 new data.
    box->FocusRow(2);
    box->SetFuncKeys();
    expectLooksRight(box.get(), QStringLiteral("selection-mode0-empty"));
}

// The list takes the operator's grid colours: the header its header colour, the
// records of even index its colour of odd rows; those of odd index the fixed colour
// of a stand-alone installation or the prior-year colour on a server.
TEST_F(SelectionLook, ListTakesTheOperatorsGridColours)
{
    add({1, "K001", "佐藤商店", 1, 1});
    add({2, "K002", "鈴木商店", 1, 1});
    add({3, "K003", "田中商店", 1, 1});
    const TSystemDef saved = SystemDef;
    const TNvAppType savedType = AppType;
    SystemDef.ColHeaderGradColor1 = 0xFFFFFF;  // the operator's settings were read
    SystemDef.ColHeaderColor = 0x0000FF;       // colour values hold blue, green, red
    SystemDef.ClientColor1 = 0x00FF00;
    SystemDef.ActiveColor = 0x00FFFF;
    struct Case {
        TNvAppType type;
        QColor oddIndex;
    } cases[] = {{nvatSA, QColor(255, 240, 225)}, {nvatCS, QColor(225, 240, 255)}};
    for (const Case& c : cases) {
        AppType = c.type;
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({"SyoriType=0"});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QTableView* grid = box->cxGrid1;
        grid->clearSelection();
        grid->setCurrentIndex(QModelIndex());
        QApplication::processEvents();
        ASSERT_GE(grid->model()->rowCount(), 3);
        const QImage img = grid->grab().toImage();
        const int x = grid->columnViewportPosition(dscol::Name) + grid->columnWidth(dscol::Name) - 6;
        const int top = grid->horizontalHeader()->height();
        auto rowPixel = [&](int row) { return img.pixelColor(x, top + grid->rowViewportPosition(row) + 2); };
        EXPECT_EQ(rowPixel(0), QColor(0, 255, 0)) << int(c.type);
        EXPECT_EQ(rowPixel(1), c.oddIndex) << int(c.type);
        EXPECT_EQ(rowPixel(2), QColor(0, 255, 0)) << int(c.type);
        EXPECT_EQ(img.pixelColor(x, top / 2), QColor(255, 0, 0)) << int(c.type);
        EXPECT_EQ(grid->palette().color(QPalette::Active, QPalette::Highlight), QColor(255, 255, 0));
    }
    AppType = savedType;
    SystemDef = saved;
}
