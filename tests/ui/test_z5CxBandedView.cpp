#include "ui/z5CxBandedView.h"

#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records of five fields shown in two band rows:
//   band row 0: code | name (2 columns)   | amount (reaches over both rows)
//   band row 1: date | memo (2 columns)   |
const QVector<TcxBandColumn> kLayout = {
    {0, 0, 0, 1, 1}, {1, 0, 1, 2, 1}, {4, 0, 3, 1, 2}, {2, 1, 0, 1, 1}, {3, 1, 1, 2, 1},
};

std::unique_ptr<QStandardItemModel> records(int n)
{
    auto m = std::make_unique<QStandardItemModel>(n, 5);
    const char* headers[] = {"コード", "科目名", "日付", "摘要", "金額"};
    for (int c = 0; c < 5; ++c)
        m->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(headers[c]));
    m->setHeaderData(4, Qt::Horizontal, QStringLiteral("Currency"), kCxValueTypeRole);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 5; ++c)
            m->setData(m->index(r, c), QStringLiteral("%1-%2").arg(r).arg(c));
    return m;
}

} // namespace

TEST(z5CxBandedView, RecordsBecomeBandRows)
{
    auto source = records(3);
    TcxBandedRecordModel m;
    m.setSourceModel(source.get());
    m.setBandLayout(kLayout, 2);
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(m.columnCount(), 4);
    EXPECT_EQ(m.index(3, 1).data().toString(), "1-3");        // record 1, band row 1: memo
    EXPECT_EQ(m.index(3, 1).data(kCxBandRowRole).toInt(), 1);
    EXPECT_EQ(m.index(3, 1).data(kCxRecordRole).toInt(), 1);
    EXPECT_EQ(m.index(3, 1).data(kCxFieldRole).toInt(), 3);
    EXPECT_EQ(m.index(4, 3).data(kCxValueTypeRole).toString(), "Currency");
    EXPECT_FALSE(m.index(3, 3).data().isValid());              // covered by the amount above
    EXPECT_EQ(m.mapFromSource(source->index(2, 2)), m.index(5, 0));
    EXPECT_EQ(m.mapToSource(m.index(4, 1)), source->index(2, 1));

    // Editing goes to the record; changes of the record reach the banded rows.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m.setData(m.index(2, 3), QStringLiteral("-1,000")));
    EXPECT_EQ(source->index(1, 4).data().toString(), "-1,000");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), m.index(2, 3));
    source->insertRow(0);
    EXPECT_EQ(m.rowCount(), 8);
    EXPECT_EQ(m.index(2, 0).data().toString(), "0-0");

    m.setRecordColors(QColor(Qt::white), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(m.index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(m.index(3, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(m.index(4, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    // Fields outside the band rows are left out rather than placed anywhere.
    m.setBandLayout({{0, 0, 0, 1, 1}, {1, 5, 1, 1, 1}}, 1);
    EXPECT_EQ(m.columnCount(), 1);
}

TEST(z5CxBandedView, ViewSpansSelectsAndFramesWholeRecords)
{
    auto source = records(4);
    TcxBandedTableView view;
    view.setRecordModel(source.get(), kLayout, 2);
    view.initStyle(false, true);
    for (int c = 0; c < 4; ++c)
        view.setColumnWidth(c, 60);
    const QColor frame(Qt::red);
    view.setItemDelegate(new TcxCustomDrawDelegate(&view, false, [&](const QModelIndex&, TcxDrawCellInfo& info) {
        info.MeisaiCnt = 2;
        info.BackColor = Qt::white;
        info.FrameColor = frame;
        info.ColIndexLeft = {0, 2, -1};     // field indexes: code above, date below
        info.ColIndexRight = {4, 4, -1};    // the amount closes both rows
    }));
    view.resize(300, 260);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(view.rowSpan(0, 3), 2);
    EXPECT_EQ(view.columnSpan(1, 1), 2);
    EXPECT_EQ(view.bandHeader()->height(), 2 * view.bandRowHeight());
    EXPECT_EQ(view.bandHeader()->captionRect(2).height(), 2 * view.bandRowHeight());
    source->appendRow(QList<QStandardItem*>{new QStandardItem("4-0")});
    EXPECT_EQ(view.rowSpan(8, 3), 2);                // spans follow new records

    view.setCurrentRecord(1);
    EXPECT_EQ(view.currentRecord(), 1);
    EXPECT_TRUE(view.selectionModel()->isSelected(view.bandedModel()->index(3, 1)));
    EXPECT_FALSE(view.selectionModel()->isSelected(view.bandedModel()->index(1, 1)));

    const QImage shot = view.viewport()->grab().toImage();
    if (const char* f = std::getenv("NV_BANDED_PNG")) {
        EXPECT_TRUE(view.grab().save(QString::fromLocal8Bit(f)));
    }
    auto at = [&](int row, int col, int dx, int dy) {
        const QRect r = view.visualRect(view.bandedModel()->index(row, col));
        return shot.pixelColor(r.left() + dx, r.top() + dy);
    };
    // The focused cell (2, 0) holds the open editor; the frame shows around it.
    EXPECT_EQ(at(2, 1, 30, 1), frame);               // top of the focused record
    EXPECT_EQ(at(3, 0, 1, 12), frame);               // and of its second band row
    EXPECT_EQ(at(3, 1, 30, 22), frame);              // bottom of the record
    EXPECT_NE(at(3, 1, 30, 12), frame);
    EXPECT_NE(at(0, 0, 1, 12), frame);               // another record has no frame
    const QRect amount = view.visualRect(view.bandedModel()->index(2, 3));
    EXPECT_GE(amount.height(), 2 * view.bandRowHeight() - 1);
    EXPECT_EQ(shot.pixelColor(amount.right() - 1, amount.center().y()), frame);
    EXPECT_EQ(shot.pixelColor(amount.center().x(), amount.bottom() - 1), frame);
}
