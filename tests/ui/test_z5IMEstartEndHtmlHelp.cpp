// Input-method notifications (listener list, events from the input method) and
// the help pages of the manual.

#include "common/uAccRecord.h"
#include "ScopedRestore.h"
#include "ui/SDI.h"
#include "ui/z5HtmlHelp.h"
#include "ui/z5IMEstartEnd.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One notification as a listener received it; who tells the listeners apart.
struct Call {
    int who;
    QObject* window;
    bool start;
};

} // namespace

TEST(IMEStartEnd, ListenersAreKeptOnceInOrder)
{
    QObject a, b, c;
    std::vector<Call> calls;
    // The listener list is shared by the whole process and may already hold entries, so the counts
    // are checked relative to this one.
    const int base = fnIMEStartEndNotifyCount();
    pcAddIMEStartEndNotify(&a, 0, [&](QObject* w, bool s) { calls.push_back({1, w, s}); });
    // The same object and number are already listed, so this callback is dropped and the first one
    // stays; a 99 in the order below would show that it had replaced it or been added.
    pcAddIMEStartEndNotify(&a, 0, [&](QObject* w, bool s) { calls.push_back({99, w, s}); });
    pcAddIMEStartEndNotify(&b, 0, [&](QObject* w, bool s) {
        calls.push_back({2, w, s});
        // Added during the walk: called in the same walk.
        pcAddIMEStartEndNotify(&c, 0, [&](QObject* w2, bool s2) { calls.push_back({3, w2, s2}); });
    });
    EXPECT_EQ(fnIMEStartEndNotifyCount(), base + 2);
    pcDoIMEStartEndNotify(&c, true);
    std::vector<int> order;
    for (const Call& x : calls)
        if (x.window == &c)
            order.push_back(x.who);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // An entry is found by object and number together, so &b with 7 does not match &b with 0. The
    // count is now base + 3 because the walk added &c.
    pcRemoveIMEStartEndNotify(&b, 7);  // never added: nothing changes
    EXPECT_EQ(fnIMEStartEndNotifyCount(), base + 3);
    // The callbacks refer to local variables and must be out of the list before the test returns.
    pcRemoveIMEStartEndNotify(&a, 0);
    pcRemoveIMEStartEndNotify(&b, 0);
    pcRemoveIMEStartEndNotify(&c, 0);
    EXPECT_EQ(fnIMEStartEndNotifyCount(), base);
}

TEST(IMEStartEnd, CompositionInOneDialogReachesEveryDialog)
{
    TBSDI one(nullptr, bsDialog);
    // Never shown and without a field of its own, yet its ImeOnFlg has to follow the composition
    // in the first dialog.
    TBSDI two(nullptr, bsDialog);
    one.ManualFree = two.ManualFree = true;
    auto* edit = new QLineEdit(&one);
    std::vector<Call> calls;
    QObject listener;
    pcAddIMEStartEndNotify(&listener, 0, [&](QObject* w, bool s) { calls.push_back({0, w, s}); });
    one.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&one));

    // Preedit text without a commit string is an open composition. Sending the event straight to
    // the field needs no real input method.
    QInputMethodEvent pre(QStringLiteral("けいり"), {});
    QApplication::sendEvent(edit, &pre);
    QInputMethodEvent update(QStringLiteral("経理"), {});
    QApplication::sendEvent(edit, &update);
    EXPECT_TRUE(one.ImeOnFlg);
    EXPECT_TRUE(two.ImeOnFlg);
    // A commit string with empty preedit text ends the composition.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("経理"));
    QApplication::sendEvent(edit, &commit);
    EXPECT_FALSE(one.ImeOnFlg);
    EXPECT_FALSE(two.ImeOnFlg);
    pcRemoveIMEStartEndNotify(&listener, 0);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].start);
    EXPECT_TRUE(calls[1].start);  // an update notifies again without an end between
    EXPECT_FALSE(calls[2].start);
    // The notification names the dialog, not the field that received the event.
    EXPECT_EQ(calls[0].window, &one);
    EXPECT_EQ(edit->text(), QStringLiteral("経理"));
}

TEST(HtmlHelp, PagesOpenFromTheHelpFolder)
{
    QStringList opened;
    // Setting the opener returns the previous one, which the lambda keeps and puts back at the
    // end. opened is declared first so that it outlives the opener writing to it.
    const nvtest::ScopedUndo opener(
        [previous = fnSetHtmlHelpOpener([&](const QString& p) { opened << p; })] { fnSetHtmlHelpOpener(previous); });
    const nvtest::ScopedRestore help(SystemDef.HELP, QStringLiteral("/opt/nv/HELP"));
    // No new value is given here because the loop sets AppKind for each case.
    const nvtest::ScopedRestore kind(AppKind);
    struct Case {
        int kind;
        QString page;
        QString path;
    };
    // olm.html lies in the help folder itself, other pages in olm.files below it. Kind 3 opens
    // olm.html but not a.htm; kind 4 does not even open olm.html, and an empty page name opens
    // nothing.
    const Case cases[] = {
        {0, QStringLiteral("olm.html"), QStringLiteral("/opt/nv/HELP/olm.html")},
        {0, QStringLiteral("Kaikei_Kessan.htm"), QStringLiteral("/opt/nv/HELP/olm.files/Kaikei_Kessan.htm")},
        {2, QStringLiteral("a.htm"), QStringLiteral("/opt/nv/HELP/olm.files/a.htm")},
        {3, QStringLiteral("olm.html"), QStringLiteral("/opt/nv/HELP/olm.html")},
        {3, QStringLiteral("a.htm"), QString()},
        {4, QStringLiteral("olm.html"), QString()},
        {0, QString(), QString()},
    };
    for (const Case& c : cases) {
        AppKind = c.kind;
        opened.clear();
        // The result is 0 whether or not a page was opened, so the recorded paths are what tells
        // the cases apart.
        EXPECT_EQ(fnShowHtmlHelpFile(c.page), 0);
        EXPECT_EQ(opened, c.path.isEmpty() ? QStringList{} : QStringList{c.path}) << c.kind << " " << c.page.toStdString();
    }
}
