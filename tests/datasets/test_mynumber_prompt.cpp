// The management-password prompt of the personal-number check: the system's
// input box, masked, filled in and confirmed by the test.

#include "datasets/z5MyNumberPrompt.h"

#include "datasets/core/z5ComMyNumber.h"
#include "MessageRecorder.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/z5InputDlg.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the password check against its real modal box while timers play the user. answerPrompts
// queues one action per expected box and has to be called before fnMyNumberPasswordCheck, because
// its timers fire only once an event loop runs. Each box is recorded in a Seen before its action
// touches it, so the test can compare what was shown after the check has returned. The fixture
// installs the prompt for a test, then clears it and SystemDef, which are globals.
struct Seen {
    QString title;
    QString caption;
    QColor captionColor;
    QString textAtStart;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    int maxLength = 0;
};

// Answers every prompt that opens with the next action, noting what it showed.
void answerPrompts(std::vector<Seen>& seen, std::vector<std::function<void(TInputDlgBox&)>> actions)
{
    // Held by shared pointers because the timers fire after this function has returned; seen is
    // only referenced, so the caller's vector must outlive the prompts.
    auto step = std::make_shared<std::function<void()>>();
    auto left = std::make_shared<std::vector<std::function<void(TInputDlgBox&)>>>(std::move(actions));
    *step = [&seen, left, step] {
        auto* box = qobject_cast<TInputDlgBox*>(QApplication::activeModalWidget());
        // No visible input box yet means another look in 10 ms; an empty action list ends the
        // polling.
        if (!box || !box->isVisible() || left->empty()) {
            if (!left->empty())
                QTimer::singleShot(10, *step);
            return;
        }
        Seen s;
        s.title = box->windowTitle();
        s.caption = box->lblMain()->text();
        s.captionColor = box->lblMain()->palette().color(QPalette::WindowText);
        s.textAtStart = box->txtInput()->text();
        s.echo = box->txtInput()->echoMode();
        s.maxLength = box->txtInput()->maxLength();
        seen.push_back(s);
        // Copied out first, since the erase destroys the stored action.
        const auto act = left->front();
        left->erase(left->begin());
        act(*box);
        if (!left->empty())
            QTimer::singleShot(10, *step);
    };
    QTimer::singleShot(0, *step);
}

std::function<void(TInputDlgBox&)> type(const QString& text)
{
    return [text](TInputDlgBox& box) {
        // insert adds to unselected text already there: with a limit of 8, a leftover "wrong1"
        // would turn "pass1234" into "wrong1pa".
        box.txtInput()->insert(text);
        box.btnOK()->Click();
    };
}

class MyNumberPrompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemDef.OPMyNumberAdm = true;
        pcInstallMyNumberPasswordPrompt();
    }
    void TearDown() override
    {
        MyNumberPasswordPrompt = {};
        SystemDef = TSystemDef{};
    }
    MessageRecorder messages;
};

} // namespace

TEST_F(MyNumberPrompt, ThreeMaskedTriesThenTheCallerDecides)
{
    std::vector<Seen> seen;
    answerPrompts(seen, {type(QStringLiteral("wrong1")), type(QStringLiteral("pass1234"))});
    EXPECT_TRUE(fnMyNumberPasswordCheck(QStringLiteral("pass1234")));
    // Stops here on a wrong count, because seen[0] and seen[1] are indexed below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, QStringLiteral("マイナンバー管理パスワードの確認"));
    EXPECT_EQ(seen[0].caption, QStringLiteral("マイナンバー管理パスワードを入力して下さい。"));
    EXPECT_NE(seen[0].captionColor, QColor(Qt::red));
    EXPECT_EQ(seen[0].echo, QLineEdit::Password);
    EXPECT_EQ(seen[0].maxLength, 8);
    EXPECT_EQ(seen[1].caption, QStringLiteral("正しいパスワードを入力して下さい。"));
    EXPECT_EQ(seen[1].captionColor, QColor(Qt::red));
    EXPECT_TRUE(seen[1].textAtStart.isEmpty()) << "the wrong try is not shown again";

    // Three wrong ones (letter case counts), or a cancel, refuse.
    seen.clear();
    answerPrompts(seen, {type(QStringLiteral("a")), type(QStringLiteral("PASS1234")), type(QStringLiteral("b"))});
    EXPECT_FALSE(fnMyNumberPasswordCheck(QStringLiteral("pass1234")));
    EXPECT_EQ(seen.size(), 3u);
    seen.clear();
    answerPrompts(seen, {[](TInputDlgBox& box) { box.btnCancel()->Click(); }});
    EXPECT_FALSE(fnMyNumberPasswordCheck(QStringLiteral("pass1234")));
    EXPECT_EQ(seen.size(), 1u);
    // Refusals are silent too: the caller learns of them only through the false result.
    EXPECT_EQ(messages.count(), 0);
}
