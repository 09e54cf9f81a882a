// The selection grid's drawing: every cell must come out pixel for pixel as
// the style's own item drawing makes it (background stripes, selection,
// damaged and locked rows, alignment, elision, the style-drawn special cases),
// and its scroll bars as plain scroll bars, also when drawn from the cache.

#include "datasets/selection/z5DataSentakuModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct CellRow {
    int No;
    const char* Code;
    const char* Name;
    const char* Nendo;
    const char* Kikan;
    int Status = 0;
    int UpdateKinsi = 0;
};

// A grid set up as the dialog sets its grid up, on the given rows.
struct Grid {
    TDataSentakuModel model;
    QTableView view;

    explicit Grid(const std::vector<CellRow>& rows, QAbstractItemDelegate* delegate)
    {
        std::vector<TDataSentakuGridRow> all;
        for (const CellRow& r : rows) {
            TDataSentakuGridRow g;
            g.setInt(dscol::No, r.No);
            g.setText(dscol::Code, QString::fromUtf8(r.Code));
            g.setText(dscol::Name, QString::fromUtf8(r.Name));
            g.setText(dscol::Nendo, QString::fromUtf8(r.Nendo));
            g.setText(dscol::Kikan, QString::fromUtf8(r.Kikan));
            g.setText(dscol::Version, QStringLiteral("17.0"));
            g.setInt(dscol::Status, r.Status);
            g.setInt(dscol::UpdateKinsi, r.UpdateKinsi);
            all.push_back(std::move(g));
        }
        model.setRows(std::move(all));
        view.setModel(&model);
        delegate->setParent(&view);
        view.setItemDelegate(delegate);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(22);
        view.setWordWrap(false);
        for (int c = 0; c < dscol::FirstVisible; ++c)
            view.setColumnHidden(c, true);
        for (int c : {dscol::Folder, dscol::Cloud, dscol::Kyoyu, dscol::Lock})
            view.setColumnHidden(c, true);
        // Narrow enough that the long names and periods are elided.
        const std::pair<int, int> widths[] = {{dscol::No, 40}, {dscol::Code, 65}, {dscol::Name, 90},
                                              {dscol::Nendo, 75}, {dscol::Kikan, 120}, {dscol::Version, 80}};
        for (const auto& [c, w] : widths)
            view.setColumnWidth(c, w);
        view.resize(520, 200);
    }

    QImage shot()
    {
        QApplication::processEvents();
        return view.grab().toImage();
    }
};

const std::vector<CellRow> kRows = {
    {1, "K001", "佐藤商店", "3 期", "2024/01/01 ～ 2024/12/31"},
    {2, "I001", "山田 太郎 不動産管理 株式会社 東日本支店", "12 期", "2024/04/01 ～ 2025/03/31"},
    {3, "", "", "", "～"},
    {4, "I003", "破損データ", "1 期", "2023/01/01 ～ 2023/12/31", 1},
    {5, "I004", "更新禁止の古いデータ名称", "7 期", "2022/01/01 ～ 2022/12/31", 0, 1},
    {123456, "N-01.5", "two\nlines", "99 期", "x"},
    {0, "Latin only name", "abcdefghijklmnopqrstuvwxyz", "1 期", "short"},
};

void expectSameImage(const QImage& a, const QImage& b, const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << what << ": first difference at " << first.x() << "," << first.y();
}

// Renders the same rows with the style's own drawing and with the grid's
// delegate, prepared alike by `prepare`, and compares them.
void expectSameLook(const std::function<void(Grid&)>& prepare, const char* what)
{
    // Each is shot right after its preparation: a shown grid may take the
    // active window from the other.
    Grid styled(kRows, new QStyledItemDelegate);
    prepare(styled);
    const QImage a = styled.shot();
    Grid ours(kRows, new TDataSentakuCellDelegate);
    prepare(ours);
    const QImage b = ours.shot();
    expectSameImage(a, b, what);
}

} // namespace

TEST(SelectionCells, TheFixtureElidesTexts)
{
    // The comparisons below only cover elision when some text is wider than
    // its column.
    Grid g(kRows, new TDataSentakuCellDelegate);
    const QFontMetrics fm(g.view.font());
    EXPECT_GT(fm.horizontalAdvance(QString::fromUtf8(kRows[1].Name)), g.view.columnWidth(dscol::Name));
    EXPECT_GT(fm.horizontalAdvance(QString::fromUtf8(kRows[0].Kikan)), g.view.columnWidth(dscol::Kikan));
}

TEST(SelectionCells, DrawnAsTheStyleDrawsThem)
{
    const std::pair<const char*, std::function<void(Grid&)>> cases[] = {
        {"plain", [](Grid&) {}},
        {"selected row", [](Grid& g) { g.view.selectRow(1); }},
        {"selected damaged row", [](Grid& g) { g.view.selectRow(3); }},
        {"focused grid with a current cell",
         [](Grid& g) {
             g.view.show();
             g.view.activateWindow();
             g.view.setFocus();
             g.view.setCurrentIndex(g.model.index(4, dscol::Name));
         }},
        {"disabled grid",
         [](Grid& g) {
             g.view.selectRow(0);
             g.view.setEnabled(false);
         }},
        {"elided in the middle",
         [](Grid& g) { g.view.setTextElideMode(Qt::ElideMiddle); }},
        {"right to left", [](Grid& g) { g.view.setLayoutDirection(Qt::RightToLeft); }},
        {"larger font",
         [](Grid& g) {
             QFont f = g.view.font();
             f.setPointSize(f.pointSize() + 5);
             g.view.setFont(f);
         }},
    };
    for (const auto& [what, prepare] : cases)
        expectSameLook(prepare, what);
}

TEST(SelectionCells, ScrollBarsLookLikePlainOnesWhenDrawnAgain)
{
    struct Look {
        Qt::Orientation orientation;
        QSize size;
        int maximum;
        int pageStep;
        int value;
        bool enabled = true;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    const Look looks[] = {
        {Qt::Horizontal, {840, 16}, 100, 840, 0},
        {Qt::Horizontal, {840, 16}, 100, 840, 100},
        {Qt::Vertical, {16, 400}, 1983, 17, 0},
        {Qt::Vertical, {16, 400}, 1983, 17, 1000},
        {Qt::Vertical, {16, 300}, 1983, 17, 1000},
        {Qt::Vertical, {16, 400}, 50, 17, 0},
        {Qt::Horizontal, {500, 16}, 300, 500, 0},
        {Qt::Horizontal, {500, 16}, 300, 500, 0, false},
        {Qt::Horizontal, {500, 16}, 300, 500, 0, true, Qt::RightToLeft},
    };
    // Every look twice: drawn by the style, then taken from the cache; a
    // look that differs in one setting only must not be taken for another.
    for (int pass = 0; pass < 2; ++pass)
        for (const Look& l : looks) {
            QScrollBar plain(l.orientation);
            TDataSentakuScrollBar ours(l.orientation);
            for (QScrollBar* b : {&plain, static_cast<QScrollBar*>(&ours)}) {
                b->setRange(0, l.maximum);
                b->setPageStep(l.pageStep);
                b->setValue(l.value);
                b->setEnabled(l.enabled);
                b->setLayoutDirection(l.direction);
                b->resize(l.size);
            }
            expectSameImage(plain.grab().toImage(), ours.grab().toImage(),
                            "pass " + std::to_string(pass) + ", value " + std::to_string(l.value) + " of "
                                + std::to_string(l.maximum) + ", height " + std::to_string(l.size.height()));
        }

    // One bar moved after it was drawn shows its new place.
    QScrollBar plain(Qt::Vertical);
    TDataSentakuScrollBar ours(Qt::Vertical);
    for (QScrollBar* b : {&plain, static_cast<QScrollBar*>(&ours)}) {
        b->setRange(0, 1983);
        b->setPageStep(17);
        b->resize(16, 400);
    }
    (void)ours.grab();
    plain.setValue(1500);
    ours.setValue(1500);
    expectSameImage(plain.grab().toImage(), ours.grab().toImage(), "moved");
}
