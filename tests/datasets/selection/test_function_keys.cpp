// The function keys of the data-selection dialog against its buttons: a key
// runs the command of its button once, exactly when the button is offered, in
// the ordinary modes and in the wizard's mode, on a named, an empty, a damaged
// and an update-locked row, with and without a copy pending. The keys are
// typed on the grid as the operator types them: through the application's
// delivery, its filters included. The dialog as the host program opens it (by
// its registered name, modal) runs each command once as well.

#include "SelectionFixture.h"

#include "datasets/selection/z5DataSentaku.h"
#include "datasets/selection/z5DataSentakuLogic.h"
#include "ui/uAccInterface.h"
#include "ui/z5MessageDlg.h"
#include "ui/z5HtmlHelp.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QSet>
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
    // Counts the windows made while it lives: each window once, however
    // often it is shown.
    class WindowCounter : public QObject {
    public:
        explicit WindowCounter(int& count) : m_count(count) { qApp->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::Polish && qobject_cast<QDialog*>(watched) && !qobject_cast<TDataSentakuBox*>(watched)
                && !m_seen.contains(watched)) {
                ++m_count;
                m_seen.insert(watched);
                connect(watched, &QObject::destroyed, this, [this](QObject* o) { m_seen.remove(o); });
            }
            return false;
        }

    private:
        int& m_count;
        QSet<QObject*> m_seen;
    };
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
    // Any other window a key opens (an agreement box) is counted once when
    // it is made and closed; a selection dialog being opened for the next
    // state is left alone.
    int windows = 0;
    WindowCounter counter(windows);
    std::unique_ptr<TDataSentakuBox> box;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && !qobject_cast<TDataSentakuBox*>(d) && d->isVisible())
                d->reject();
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
            // What the key did: commands run, windows opened, messages said.
            const int acts = (ran - std::get<0>(before)) + (windows - std::get<1>(before))
                             + (messages.count() - std::get<2>(before));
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
            if (!enabled) {
                EXPECT_EQ(acts, 0) << where;
                EXPECT_FALSE(chosen) << where;
            } else if (k == fkEsc || k == fkF12) {
                // A choice or the end of a pending copy, else what stopped it.
                EXPECT_EQ(acts, chosen ? 0 : 1) << where;
            } else {
                EXPECT_EQ(acts, 1) << where;
            }
        }
        box.reset();
    }
    closer.stop();
    EXPECT_GT(offered, 10);
    EXPECT_GT(refused, 10);
}

// The host program opens the dialog by its registered name, modal, with F1 to
// F8 live: each key released on the grid runs its command once, as the key
// reaches the program (through the application's delivery, its filters
// included). A copy started by F2 stays a copy.
TEST_F(SelectionKeys, TheHostsModalDialogRunsEachKeysCommandOnce)
{
    pcRegisterDataSentaku();
    // The host's data set of the last run: the dialog may close on Esc.
    SystemDef.IBPATHDAT = folder(2);
    int copies = 0, pastes = 0, backups = 0, restores = 0, prints = 0;
    // The save, the restore and the print open their box (a form of the same
    // base) as the real commands do; it is answered with cancel.
    const auto withBox = [](int& count) {
        return [&count](TDataSentakuBox& owner) {
            ++count;
            TMessageBox box(&owner);
            box.ManualFree = true;
            box.ProcType = 0;
            box.WindowTitle = QStringLiteral("データの復元");
            box.SetPrepare(true);
            box.exec();
        };
    };
    TDataSentakuCommands& c = DataSentakuCommands();
    c.Copy = [&copies](TDataSentakuBox&) { ++copies; };
    c.Paste = [&pastes](TDataSentakuBox&) { ++pastes; };
    c.Backup = withBox(backups);
    c.Restore = withBox(restores);
    c.Print = withBox(prints);
    int windows = 0;
    WindowCounter counter(windows);
    bool copyPending = false;
    bool typed = false;
    QTimer keys;
    keys.setSingleShot(true);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            keys.start(10);
            return;
        }
        box->FocusRow(rowOf(*box, QStringLiteral("K001")));
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
        for (const Qt::Key k : {Qt::Key_F1, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F5, Qt::Key_F2}) {
            QTest::keyClick(box->cxGrid1, k);
            QApplication::processEvents();
        }
        copyPending = box->FCopy;
        // Esc ends the copy, a second Esc closes the dialog.
        QTest::keyClick(box->cxGrid1, Qt::Key_Escape);
        QTest::keyClick(box->cxGrid1, Qt::Key_Escape);
        typed = true;
    });
    keys.start(0);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && !qobject_cast<TDataSentakuBox*>(d))
            d->reject();
    });
    closer.start(10);
    // Whatever goes wrong, the dialog is closed after a while: the test fails
    // instead of waiting.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->done(mrOk);
    });
    deadline.start(nvtest::kHangGuardMs);
    const int result = RunRegisteredModule(QStringLiteral("NvDataSenkaku"), 1, QStringLiteral("SyoriType=1"));
    closer.stop();
    pcClearRegisteredModules();
    ASSERT_TRUE(typed);
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(ran, 1);  // F1: the help page
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(windows, 4);  // F5's agreement box and the three boxes, each answered with cancel
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(copyPending);
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
}
