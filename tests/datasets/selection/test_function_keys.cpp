// The function keys of the data-selection dialog against its buttons: a key
// runs the command of its button exactly when the button is offered, in the
// ordinary modes and in the wizard's mode, on a named, an empty, a damaged and
// an update-locked row, with and without a copy pending. The keys are typed on
// the grid as the operator types them.

#include "SelectionFixture.h"

#include "datasets/selection/z5DataSentaku.h"
#include "datasets/selection/z5DataSentakuLogic.h"
#include "ui/z5HtmlHelp.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <tuple>

using seltest::Row;
using seltest::SelectionOffice;

namespace {

class SelectionKeys : public SelectionOffice {
protected:
    void SetUp() override
    {
        SelectionOffice::SetUp();
        add({1, "K001", "佐藤商店", 1, 1});
        add({2, "I001", "山田 太郎", 2, 1});
        add({5, "", "", 0, 0, 0, 0, false});
        add({7, "I004", "破損データ", 2, 1, 17, 0, true, 1});
        add({8, "K008", "更新ロック", 1, 1, 17, 0, true, 0, 1});
        saved = DataSentakuCommands();
        // The commands the host program provides, as counters.
        TDataSentakuCommands& c = DataSentakuCommands();
        c.Copy = [this](TDataSentakuBox&) { ++ran; };
        c.Paste = c.Copy;
        c.Mochidashi = c.Copy;
        c.Backup = c.Copy;
        c.Restore = c.Copy;
        c.Print = c.Copy;
        previousHelp = fnSetHtmlHelpOpener([this](const QString&) { ++ran; });
    }
    void TearDown() override
    {
        fnSetHtmlHelpOpener(previousHelp);
        DataSentakuCommands() = saved;
        SelectionOffice::TearDown();
    }
    static int rowOf(TDataSentakuBox& box, const QString& code)
    {
        for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
            if (box.cxGridView1->data(box.cxGridView1->index(r, dscol::Code)).toString() == code)
                return r;
        return -1;
    }

    TDataSentakuCommands saved;
    THtmlHelpOpener previousHelp;
    int ran = 0;
};

} // namespace

TEST_F(SelectionKeys, EachKeyRunsItsButtonsCommandOnlyWhileTheButtonIsOffered)
{
    // Any other window a key opens (an agreement box) is counted and closed;
    // a selection dialog being opened for the next state is left alone.
    int windows = 0;
    std::unique_ptr<TDataSentakuBox> box;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&windows] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && !qobject_cast<TDataSentakuBox*>(d) && d->isVisible()) {
                ++windows;
                d->reject();
            }
    });
    closer.start(10);
    const std::pair<TFuncKey, Qt::Key> keys[] = {{fkEsc, Qt::Key_Escape}, {fkF1, Qt::Key_F1}, {fkF2, Qt::Key_F2},
                                                 {fkF3, Qt::Key_F3},      {fkF4, Qt::Key_F4}, {fkF5, Qt::Key_F5},
                                                 {fkF6, Qt::Key_F6},      {fkF7, Qt::Key_F7}, {fkF8, Qt::Key_F8},
                                                 {fkF12, Qt::Key_F12}};
    struct State {
        QStringList lines;
        const char* code;
        bool copy = false;      // a copy of K001 is pending
    };
    const QStringList wizard{"SyoriType=3", "JyokenSet=1", "DataType=2", "CodeType=0", "DataVerMajor=17", "FormStyle=2"};
    const State states[] = {{{"SyoriType=0"}, "K001"},       {{"SyoriType=0"}, ""},           {{"SyoriType=0"}, "I004"},
                            {{"SyoriType=0"}, "K008"},       {{"SyoriType=0"}, "", true},     {{"SyoriType=0"}, "I004", true},
                            {{"SyoriType=0"}, "K008", true}, {{"SyoriType=1"}, "I001"},       {wizard, "I001"},
                            {wizard, "I004"}};
    int offered = 0, refused = 0;
    for (const State& st : states) {
        for (const auto& [k, key] : keys) {
            const std::string where = st.lines.first().toStdString() + " row '" + st.code + "'" + (st.copy ? " (copy) " : " ") + fnFuncKeyBare(k).toStdString();
            if (!box || !box->isVisible())
                box = open(st.lines);
            if (box->FCopy != st.copy) {
                if (st.copy) {
                    box->FocusRow(rowOf(*box, QStringLiteral("K001")));
                    box->cxGrid1->setFocus();
                    box->SetFuncKeys();
                    box->FKeyClick(fkF2);
                } else {
                    box->ESCClick();
                }
            }
            ASSERT_EQ(box->FCopy, st.copy) << where;
            box->setResult(0);
            const int row = rowOf(*box, QString::fromUtf8(st.code));
            ASSERT_GE(row, 0) << where;
            box->FocusRow(row);
            box->cxGrid1->setFocus();
            box->SetFuncKeys();
            const bool enabled = box->FuncButtons[k]->isVisible() && box->FuncButtons[k]->isEnabled();
            EXPECT_EQ(enabled, box->FuncButtons[k]->text() != fnFuncKeyBare(k)) << where;
            (enabled ? offered : refused)++;
            const auto before = std::make_tuple(ran, windows, messages.count());
            QTest::keyClick(box->cxGrid1, key);
            QApplication::processEvents();
            const bool chosen = !box->isVisible() || box->result() != 0 || box->FCopy != st.copy;
            const bool acted = before != std::make_tuple(ran, windows, messages.count());
            if (k == fkF12 && QByteArray(st.code) == "I004") {
                // The damaged row is never chosen: its button is bare (offered
                // only while a copy is pending), and the key names the damage
                // as Enter and a double click do.
                EXPECT_EQ(enabled, st.copy) << where;
                EXPECT_FALSE(chosen) << where;
                EXPECT_TRUE(messages.count() > std::get<2>(before)
                            && messages.last().Text.startsWith(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。")))
                    << where;
                continue;
            }
            EXPECT_EQ(acted || chosen, enabled) << where;
        }
        box.reset();
    }
    closer.stop();
    EXPECT_GT(offered, 10);
    EXPECT_GT(refused, 10);
}
