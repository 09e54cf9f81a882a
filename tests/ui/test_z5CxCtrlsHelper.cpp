/*
 * Exercises the drawing and focus helpers for table grids, first as plain functions (request
 * defaults, frame sides, text colour, odd/even swap) and then on a live view. The live tests share
 * a fixture whose model describes its columns through header roles: a value type, a tag and, where
 * needed, an editor kind. Each of them starts without records and appends its own. The painting
 * tests render a cell or header into an image and compare pixels, while the focus tests process
 * events before they look at the focused widget.
 */
#include "ui/z5CxCtrlsHelper.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Builds a request with just the frame fields set. m is the number of band rows per record; l and
// r give, for each band row, the column that carries the left and the right side, -1 for none. So
// frame(2, {0, 0, -1}, {3, 2, -1}) frames a record whose upper row runs from column 0 to 3 and
// whose lower row ends at column 2.
TcxDrawCellInfo frame(int m, std::array<int, 3> l, std::array<int, 3> r)
{
    TcxDrawCellInfo info;
    info.MeisaiCnt = m;
    info.ColIndexLeft = l;
    info.ColIndexRight = r;
    return info;
}

} // namespace

TEST(z5CxCtrlsHelper, DefaultsOfTheRequest)
{
    QObject form;
    TcxDrawCellInfo info;
    // Text and ColIndexLeft are filled beforehand so that the checks below show the call clearing
    // old values, not merely leaving a fresh struct as it was.
    info.Text = QStringLiteral("x");
    info.ColIndexLeft = {1, 2, 3};
    pcInitDrawCellInfo(&form, info);
    EXPECT_EQ(info.SenderForm, &form);
    EXPECT_TRUE(info.IsCallBaseEvent);
    EXPECT_EQ(info.MeisaiCnt, 1);
    EXPECT_TRUE(info.IsInactive);
    EXPECT_TRUE(info.Text.isEmpty());
    EXPECT_EQ(info.ColIndexLeft, (std::array<int, 3>{-1, -1, -1}));
    EXPECT_EQ(info.BackColor, QColor(Qt::black));
}

TEST(z5CxCtrlsHelper, FrameSidesTable)
{
    // spans says that the cell reaches down to the record's last row. For column 1 of band 0 in
    // the two-row frame it adds the bottom side: top alone without it, top and bottom with it.
    struct Case { const char* name; TcxDrawCellInfo info; int column, band; bool spans; int sides; };
    const int LTB = fsLeft | fsTop | fsBottom, TRB = fsTop | fsRight | fsBottom, TB = fsTop | fsBottom;
    // With left 1 and right 4, column 1 closes the left, column 4 the right, and column 2 between
    // them gets top and bottom. Equal indexes give all four sides to one cell, and a left index of
    // -1 switches the frame off although the right index is set. Indexes are taken per band row:
    // in {0, 1, 0} the middle row has its left side at column 1.
    const Case cases[] = {
        {"one row, left end", frame(1, {1, -1, -1}, {4, -1, -1}), 1, 0, false, LTB},
        {"one row, right end", frame(1, {1, -1, -1}, {4, -1, -1}), 4, 0, false, TRB},
        {"one row, middle", frame(1, {1, -1, -1}, {4, -1, -1}), 2, 0, false, TB},
        {"one row, single column", frame(1, {2, -1, -1}, {2, -1, -1}), 2, 0, false, fsAll},
        {"no left index: no frame", frame(1, {-1, -1, -1}, {4, -1, -1}), 2, 0, false, 0},
        {"two rows, top left", frame(2, {0, 0, -1}, {3, 2, -1}), 0, 0, false, fsLeft | fsTop | fsBottom},
        {"two rows, top right", frame(2, {0, 0, -1}, {3, 2, -1}), 3, 0, false, fsTop | fsRight},
        {"two rows, top middle", frame(2, {0, 0, -1}, {3, 2, -1}), 1, 0, false, fsTop},
        {"two rows, top spanning", frame(2, {0, 0, -1}, {3, 2, -1}), 1, 0, true, TB},
        {"two rows, bottom left", frame(2, {0, 0, -1}, {3, 2, -1}), 0, 1, false, fsLeft | fsBottom},
        {"two rows, bottom right", frame(2, {0, 0, -1}, {3, 2, -1}), 2, 1, false, fsRight | fsBottom},
        {"two rows, bottom middle", frame(2, {0, 0, -1}, {3, 2, -1}), 1, 1, false, fsBottom},
        {"three rows, middle left", frame(3, {0, 1, 0}, {5, 4, 5}), 1, 1, false, fsLeft},
        {"three rows, middle right", frame(3, {0, 1, 0}, {5, 4, 5}), 4, 1, false, fsRight},
        {"three rows, middle other", frame(3, {0, 1, 0}, {5, 4, 5}), 2, 1, false, 0},
    };
    // The fixed flags mean no cell select, not the focused cell, but the focused record. The case
    // name is printed so that a failure can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(fnCxFrameSides(c.info, false, false, true, c.column, c.band, c.spans), c.sides) << c.name;
    const TcxDrawCellInfo one = frame(1, {1, -1, -1}, {4, -1, -1});
    EXPECT_EQ(fnCxFrameSides(one, false, false, false, 1, 0, false), 0);    // not the focused record
    // With cell select the column indexes no longer matter: column 7 lies outside 1 to 4 and still
    // gets all sides as the focused cell, while column 1, the left end of the record frame, gets
    // none when it is not focused.
    EXPECT_EQ(fnCxFrameSides(one, true, true, true, 7, 0, false), fsAll);   // cell select: the focused cell
    EXPECT_EQ(fnCxFrameSides(one, true, false, true, 1, 0, false), 0);
}

TEST(z5CxCtrlsHelper, TextColourAndOddEvenSwap)
{
    TcxDrawCellInfo info;
    info.TextColor = QColor(Qt::blue);
    // Red needs a numeric column type as well as a negative value. The amount arrives as text with
    // a thousands separator and is still read as negative; "-1" in a String column is just text
    // and keeps the request's colour.
    EXPECT_EQ(fnCxTextColor(info, QStringLiteral("Currency"), QStringLiteral("-1,200")), QColor(Qt::red));
    EXPECT_EQ(fnCxTextColor(info, QStringLiteral("Integer"), 5), QColor(Qt::blue));
    EXPECT_EQ(fnCxTextColor(info, QStringLiteral("String"), QStringLiteral("-1")), QColor(Qt::blue));
    info.IsEnabled = false;
    // Disabled comes before negative: -3 in a Currency column is grey, not red.
    EXPECT_EQ(fnCxTextColor(info, QStringLiteral("Currency"), -3), QColor(0x6D, 0x6D, 0x6D));
    EXPECT_FALSE(fnCxOddEvenSwapped(true, 2, false));
    EXPECT_TRUE(fnCxOddEvenSwapped(true, 3, false));
    EXPECT_FALSE(fnCxOddEvenSwapped(false, 3, false));
    // -1 is odd as a number but is not judged by that: here the third argument gives the answer,
    // false in this line and true in the next.
    EXPECT_FALSE(fnCxOddEvenSwapped(true, -1, false));
    EXPECT_TRUE(fnCxOddEvenSwapped(true, -1, true));
}

// A view on an empty model with four columns. gtest builds a new fixture for each test, so records
// and the current index do not carry over from one to the next.
struct GridFixture : ::testing::Test {
    QTableView view;
    QStandardItemModel model{0, 4};

    void SetUp() override
    {
        const char* types[] = {"Integer", "String", "Boolean", "Variant"};
        for (int c = 0; c < 4; ++c) {
            // The tags 0, 10, 20 and 30 differ from the column indexes from the second column on,
            // so a lookup by tag cannot be mistaken for one by index.
            model.setHeaderData(c, Qt::Horizontal, QString::fromLatin1(types[c]), kCxValueTypeRole);
            model.setHeaderData(c, Qt::Horizontal, c * 10, kCxColumnTagRole);
        }
        view.setModel(&model);
        pcInitCxGridView(&view, false, 1, true);
        // 24 * 4 + 24 + 4 = 124 pixels, reckoned as four rows, a header and the borders. Ten
        // records must not fit, or the scroll positions in the focus test could not be reached.
        view.resize(300, 24 * 4 + 24 + 4);
        view.show();
    }
};

TEST_F(GridFixture, RecordsAreBlankedByTypeAndCleared)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fnCxAppendRecord(&view, true), i);
    model.setData(model.index(3, 0), 42);
    model.setData(model.index(3, 1), QStringLiteral("x"));
    model.setData(model.index(3, 2), true);
    model.setData(model.index(3, 3), QStringLiteral("kept"));
    // Blanking goes by the value type in the header: Integer becomes 0, String empty and Boolean
    // false, while the Variant column keeps its value.
    EXPECT_EQ(fnCxInitRecord(&view, 3, true), 3);
    EXPECT_EQ(model.index(3, 0).data().toInt(), 0);
    EXPECT_EQ(model.index(3, 1).data().toString(), QString());
    EXPECT_EQ(model.index(3, 2).data().toBool(), false);
    EXPECT_EQ(model.index(3, 3).data().toString(), QStringLiteral("kept"));
    pcCxClearRecords(&view, true);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(view.currentIndex().isValid());
}

TEST_F(GridFixture, FocusRecordClampsAndScrolls)
{
    for (int i = 0; i < 10; ++i)
        fnCxAppendRecord(&view, true);
    // Record 100 is clamped to the last one, 9. The third argument is a column tag, so 20 selects
    // column 2.
    pcCxSetFocusRecord(&view, 100, 20, -1);
    EXPECT_EQ(view.currentIndex().row(), 9);
    EXPECT_EQ(view.currentIndex().column(), 2);
    // The last argument is the number of records to keep above the focused one: 0 puts record 5 at
    // the top, unless the scroll range ends earlier. The bar counts rows here, so its value is the
    // first visible record.
    pcCxSetFocusRecord(&view, 5, -1, 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 5 > view.verticalScrollBar()->maximum() ? view.verticalScrollBar()->maximum() : 5);
    // 4 - 2 = 2, so record 2 becomes the first visible one.
    pcCxSetFocusRecord(&view, 4, -1, 2);
    EXPECT_EQ(view.verticalScrollBar()->value(), 2);
    pcCxSetFocusRecord(&view, 3, -1, 20);      // an offset beyond the records puts it at the top
    EXPECT_EQ(view.verticalScrollBar()->value(), 3);
    view.setColumnHidden(1, true);
    pcCxSetFocusRecord(&view, 0, 10, -1);       // a hidden tagged column is not focused
    // Column 2 is still the one chosen by tag 20 in the first call; the calls with -1 left the
    // column alone.
    EXPECT_EQ(view.currentIndex().column(), 2);
}

TEST_F(GridFixture, DrawsFrameNegativeAmountsAndNoTextOverCheckBoxes)
{
    model.setHeaderData(2, Qt::Horizontal, int(ekCheckBox), kCxEditorKindRole);
    fnCxAppendRecord(&view, true);
    model.setData(model.index(0, 0), QStringLiteral("-5"));
    // The frame belongs to the focused record, so without a current index in row 0 the blue pixels
    // below would be missing.
    view.setCurrentIndex(model.index(0, 0));
    TcxCustomDrawDelegate delegate(&view, false, [](const QModelIndex&, TcxDrawCellInfo& info) {
        info.BackColor = QColor(Qt::white);
        info.TextColor = QColor(Qt::black);
        info.FrameColor = QColor(Qt::blue);
        info.ColIndexLeft[0] = 0;
        info.ColIndexRight[0] = 3;
    });
    // Paints one cell directly through a delegate of its own, independent of the view's painting.
    // An empty text leaves the cell's own value to be drawn, which is how the "-5" of column 0
    // shows up.
    auto render = [&](int column, const QString& text) {
        QImage img(100, 24, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QPainter p(&img);
        QStyleOptionViewItem opt;
        opt.rect = img.rect();
        opt.fontMetrics = view.fontMetrics();
        opt.font = view.font();
        TcxCustomDrawDelegate d(&view, false, [text](const QModelIndex&, TcxDrawCellInfo& info) {
            info.BackColor = QColor(Qt::white);
            info.TextColor = QColor(Qt::black);
            info.FrameColor = QColor(Qt::blue);
            info.ColIndexLeft[0] = 0;
            info.ColIndexRight[0] = 3;
            info.Text = text;
        });
        d.paint(&p, opt, model.index(0, column));
        return img;
    };
    // Counts exact matches only, so glyph edges blended with the background are left out.
    auto count = [](const QImage& img, QRgb c, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixel(x, y) == c;
        return n;
    };
    const QImage first = render(0, QString());
    EXPECT_EQ(first.pixel(1, 12), QColor(Qt::blue).rgb());     // left side of the frame
    EXPECT_EQ(first.pixel(50, 1), QColor(Qt::blue).rgb());     // top
    EXPECT_NE(first.pixel(98, 12), QColor(Qt::blue).rgb());    // no right side on the first column
    // Covers x 4 to 95 and y 4 to 19 of the 100 by 24 image, which keeps the cell's edges out of
    // the counts.
    const QRect inner(4, 4, 92, 16);
    EXPECT_GT(count(first, qRgb(255, 0, 0), inner), 0);        // the negative amount is red
    const QImage check = render(2, QStringLiteral("XXXXXXXX"));
    const QImage plain = render(1, QStringLiteral("XXXXXXXX"));
    // The check box may contain black pixels itself, so the count is compared with the same cell
    // without text instead of with zero. The plain column below proves that this text does leave
    // black pixels where it is drawn.
    EXPECT_EQ(count(check, qRgb(0, 0, 0), inner), 0 + count(render(2, QString()), qRgb(0, 0, 0), inner));
    EXPECT_GT(count(plain, qRgb(0, 0, 0), inner), 0);
    (void)delegate;
}

// Column headers drawn by the request: filled with its background, the text in its
// colour inset by the column's header alignment; a request switched off leaves the
// header to draw itself.
TEST_F(GridFixture, ColumnHeadersAreDrawnByTheRequest)
{
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("WWWW"));
    model.setHeaderData(0, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("WWWW"));
    auto* header = new TcxCustomDrawHeader(&view, [](int column, TcxDrawCellInfo& info) {
        info.IsCallBaseEvent = column != 1;
        info.BackColor = QColor(0, 0, 255);
        info.TextColor = QColor(255, 0, 0);
    });
    // Constructing the header is enough to install it in the view.
    ASSERT_EQ(view.horizontalHeader(), header);
    header->setFixedHeight(24);
    view.setColumnWidth(0, 120);
    view.setColumnWidth(1, 120);
    QApplication::processEvents();
    const QImage img = header->grab().toImage();
    auto redIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                n += img.pixelColor(x, y) == QColor(255, 0, 0);
        return n;
    };
    EXPECT_EQ(img.pixelColor(2, 2), QColor(0, 0, 255));       // background
    EXPECT_EQ(redIn(0, 60), 0);                                 // right-aligned: nothing on the left
    EXPECT_GT(redIn(60, 117), 0);                               // text on the right ...
    // Column 0 ends at x 120, so an inset of 4 stops the text before 116; looking from 117 leaves
    // a pixel to spare.
    EXPECT_EQ(redIn(117, 120), 0);                              // ... inset 4 pixels
    EXPECT_NE(img.pixelColor(122, 2), QColor(0, 0, 255));      // column 1 left to the header itself
    EXPECT_EQ(redIn(120, 240), 0);
}

// The grid holding the focused control: the view itself or an editor in it.
TEST_F(GridFixture, ActiveGridIsTheOneHoldingTheFocus)
{
    QWidget outside;
    auto* edit = new QLineEdit(&outside);
    outside.show();
    fnCxAppendRecord(&view, true);
    view.activateWindow();
    view.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(fnGetActiveCxGrid(), &view);
    view.setCurrentIndex(model.index(0, 1));  // the house style opens the editor at once
    QApplication::processEvents();
    // Without an open editor holding the focus, the next check would merely repeat the one for the
    // view itself.
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    EXPECT_EQ(fnGetActiveCxGrid(), &view);
    outside.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(fnGetActiveCxGrid(), nullptr);
}
