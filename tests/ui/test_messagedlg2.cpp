// The message box with caption lines: records, catalogue, layout rules and the
// dialog itself offscreen (buttons, agreement check, links, copy).

#include "common/uAccMessageDefault.h"
#include "DialogTestUtil.h"
#include "ScopedRestore.h"
#include "ui/xCheckBox.h"
#include "ui/z5MessageDlg2.h"

#include <QClipboard>
#include "platform/os/Process.h"
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Hidden buttons are passed over, since the box keeps buttons it does not show. The text must
// match in full, including the mnemonic such as (&N); nullptr means no such button is visible.
QPushButton* buttonCaptioned(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->isVisible() && b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

TEST(MessageBox2Rules, RecordsAndCatalogue)
{
    TMessage2InfoRec rec;
    // The kind number picks title, type and buttons. Across these tests 0 is titled as a warning,
    // 1 as an error, 2 as information and 3 as a confirmation, while 7 gives mtCustom without a
    // title. The same record is reused to show that each call replaces the earlier values.
    InitMessageBox2Rec(3, rec);
    EXPECT_EQ(rec.DlgType, mtConfirmation);
    EXPECT_EQ(rec.DlgButtons, mbOKCancel);
    EXPECT_EQ(rec.Title, QStringLiteral("確認"));
    InitMessageBox2Rec(1, rec);
    EXPECT_EQ(rec.Title, QStringLiteral("エラー"));
    EXPECT_EQ(rec.DlgButtons, TMsgDlgButtons(mbYes));
    InitMessageBox2Rec(7, rec);
    EXPECT_EQ(rec.DlgType, mtCustom);
    EXPECT_TRUE(rec.Title.isEmpty());

    rec.Agree = 1;
    rec.AgreeCaption = QStringLiteral("同意する");
    ASSERT_TRUE(fnTeikeiMessage2(0x10002011, rec));
    // The code itself is stored as the type: 0x10002011 is 268435456 + 8209 = 268443665.
    EXPECT_EQ(rec.MessageType, 268443665);
    // Colour values hold red in the lowest byte, so 255 is pure red.
    EXPECT_EQ(rec.Caption[2].Color, 255);
    EXPECT_EQ(rec.Caption[1].Text, QStringLiteral("よろしいですか？"));
    EXPECT_EQ(rec.Agree, 0);  // a catalogue message has no check box
    ASSERT_TRUE(fnTeikeiMessage2(4144, rec));
    // Title and type are separate in the catalogue: this message is titled as an error but has the
    // type of a confirmation.
    EXPECT_EQ(rec.Title, QStringLiteral("エラー"));
    EXPECT_EQ(rec.DlgType, mtConfirmation);

    // An unknown code keeps the caller's own message.
    InitMessageBox2Rec(0, rec);
    rec.Caption[0].Text = QStringLiteral("自分の文");
    EXPECT_FALSE(fnTeikeiMessage2(12345, rec));
    EXPECT_EQ(rec.Caption[0].Text, QStringLiteral("自分の文"));
    EXPECT_EQ(rec.Title, QStringLiteral("警告"));
}

TEST(MessageBox2Rules, ButtonsAndPlaces)
{
    // The box has room for three buttons, so the fourth of the set, mbCancel, is dropped.
    const auto shown = fnMessageBox2Buttons({mbYes, mbNo, mbOK, mbCancel});
    EXPECT_EQ(shown, (std::vector<TMsgDlgBtn>{mbYes, mbNo, mbOK}));
    // One button is centred: (530 - 75) / 2 = 227.5, cut to 227. Two stand 10 on either side of
    // the middle, 265: the first starts at 265 - 10 - 75 = 180, the second at 275. With three, the
    // middle one is centred at (530 - 100) / 2 = 215 and the others keep a gap of 20 - 10...
    EXPECT_EQ(fnMessageBox2ButtonLefts(530, {75}), std::vector<int>{227});
    EXPECT_EQ(fnMessageBox2ButtonLefts(530, {75, 75}), (std::vector<int>{265 - 85, 275}));
    EXPECT_EQ(fnMessageBox2ButtonLefts(530, {75, 100, 75}), (std::vector<int>{215 - 85, 215, 325}));
    EXPECT_EQ(fnMessageBox2LabelTop(0), 24);
    EXPECT_EQ(fnMessageBox2LabelTop(11), 288);
    EXPECT_EQ(fnMessageBox2LabelTop(14), 368);
}

TEST(MessageBox2Dialog, LayoutWithGapsAndButtons)
{
    TMessage2InfoRec rec;
    InitMessageBox2Rec(3, rec);
    rec.Caption[0].Text = QStringLiteral("一行目");
    rec.Caption[4].Text = QStringLiteral("五行目はすき間の後");
    rec.DlgButtonCaption[1] = QStringLiteral("とても長い取消ボタンの表示名");
    TMessageBox2 box;
    box.setProcType(0);
    box.SetMessageRec(rec);
    box.SetPrepare(true);
    box.show();
    // The last line is inside the box even after a gap.
    EXPECT_GE(box.height(), box.Label(4)->geometry().bottom());
    EXPECT_TRUE(box.Label(4)->isVisible());
    EXPECT_EQ(box.Button(0)->text(), QStringLiteral("OK(&O)"));
    EXPECT_EQ(box.Button(0)->property("ModalResult").toInt(), mrOk);
    EXPECT_EQ(box.Button(1)->property("ModalResult").toInt(), mrCancel);
    EXPECT_GT(box.Button(1)->width(), box.Button(0)->width());  // only the long caption widens
    EXPECT_FALSE(box.Button(2)->isVisible());
    EXPECT_EQ(box.Button(0)->geometry().right() + 1, box.width() / 2 - 10);
    EXPECT_EQ(box.Button(1)->x(), box.width() / 2 + 10);
    EXPECT_FALSE(box.AgreePanel()->isVisible());
    savePicture(&box, QStringLiteral("messagebox2-confirm"));
}

TEST(MessageBox2Dialog, AgreementGatesFirstButton)
{
    TMessage2InfoRec rec;
    InitMessageBox2Rec(0, rec);
    rec.DlgButtons = mbYesNo;
    rec.Caption[0].Text = QStringLiteral("利用規約に同意してください。");
    rec.Caption[1] = {QStringLiteral("規約を読む"), 0, QStringLiteral("https://example.invalid/kiyaku")};
    rec.Caption[2] = {QStringLiteral("赤い注意書き"), 255, QString()};
    rec.Agree = 1;
    rec.AgreeCaption = QStringLiteral("同意する");
    bool enabledAtStart = true;
    onModal([&](QWidget* w) {
        auto* box = qobject_cast<TMessageBox2*>(w);
        ASSERT_NE(box, nullptr);
        savePicture(box, QStringLiteral("messagebox2-agree"));
        enabledAtStart = box->Button(0)->isEnabled();
        box->AgreeBox()->click();
        box->Button(0)->click();
    });
    EXPECT_EQ(ShowMessageBox2(rec), mrYes);
    EXPECT_FALSE(enabledAtStart);
    EXPECT_TRUE(rec.AgreeCheck);
}

TEST(MessageBox2Dialog, LinkAndCopy)
{
    UrlCatcher catcher;
    const platform::UrlOpener before = platform::setUrlOpener([&](const QUrl& url) {
        catcher.open(url);
        return true;
    });
    TMessage2InfoRec rec;
    InitMessageBox2Rec(2, rec);
    rec.Caption[0].Text = QStringLiteral("詳しくは");
    rec.Caption[1] = {QStringLiteral("こちら"), 0, QStringLiteral("https://example.invalid/help")};
    TMessageBox2 box;
    box.SetMessageRec(rec);
    box.SetPrepare(true);
    box.show();
    EXPECT_TRUE(box.Label(1)->styleSheet().contains(QStringLiteral("#0000ff")));
    QTest::mouseClick(box.Label(1), Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("https://example.invalid/help"));
    EXPECT_TRUE(box.Label(1)->styleSheet().contains(QStringLiteral("#800080")));
    QTest::mouseClick(box.Label(0), Qt::LeftButton);  // a plain line opens nothing
    EXPECT_EQ(catcher.urls.size(), 1);
    platform::setUrlOpener(before);

    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    const QString dashes(27, QLatin1Char('-'));
    QString expected = dashes + "\r\n情報\r\n" + dashes + "\r\n詳しくは\r\nこちら\r\n";
    for (int i = 2; i < 15; ++i)
        expected += QStringLiteral("\r\n");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    QApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);  // the keypad's 3 counts as C
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    QApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_3, Qt::ControlModifier);  // the row's 3 does not
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), mrCancel);
}

TEST(MessageBox2Dialog, IsTheMessageFunctionsDialog)
{
    QStringList seen;
    onModal([&](QWidget* w) {
        auto* box = qobject_cast<TMessageBox2*>(w);
        ASSERT_NE(box, nullptr);
        seen << box->windowTitle() << box->Label(0)->text() << box->Label(1)->text();
        QPushButton* no = buttonCaptioned(box, QStringLiteral("いいえ(&N)"));
        ASSERT_NE(no, nullptr);
        EXPECT_TRUE(buttonCaptioned(box, QStringLiteral("はい(&Y)"))->hasFocus() || !box->isActiveWindow());
        no->click();
    });
    int r = 0;
    {
        const nvtest::ScopedUndo handler(
            [previous = fnSetMessageHandler(fnMessageDlgBox2)] { fnSetMessageHandler(previous); });
        r = fnMessageDlg(QStringLiteral("保存しますか？\r変更は失われます。"), mtConfirmation, mbYesNo);
    }
    EXPECT_EQ(r, mrNo);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("確認"), QStringLiteral("保存しますか？"), QStringLiteral("変更は失われます。")}));

    TMessageRequest req;
    req.Text = QStringLiteral("a\rb");
    req.DlgType = mtError;
    req.Buttons = mbOKCancel;
    const TMessage2InfoRec rec = fnMessageRequestToRec(req);
    EXPECT_EQ(rec.Title, QStringLiteral("エラー"));
    EXPECT_EQ(rec.DlgButtonFocusIdx, 0);
    EXPECT_EQ(rec.Caption[1].Text, QStringLiteral("b"));
    // A caller's caption replaces the kind's.
    req.Title = QStringLiteral("日付時刻入力");
    EXPECT_EQ(fnMessageRequestToRec(req).Title, QStringLiteral("日付時刻入力"));
}

// A question whose yes loses something opens on いいえ: Enter answers no.
TEST(MessageBox2Dialog, AQuestionOpensOnTheDefaultItNames)
{
    QString focused;
    onModal([&](QWidget* w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(b, nullptr);
        focused = b->text();
        QTest::keyClick(b, Qt::Key_Return);
    });
    int r = 0;
    {
        const nvtest::ScopedUndo handler(
            [previous = fnSetMessageHandler(fnMessageDlgBox2)] { fnSetMessageHandler(previous); });
        r = fnMessageDlgDefault(QStringLiteral("上書きしますか？"), mtConfirmation, mbYesNo, mbNo);
    }
    EXPECT_EQ(focused, QStringLiteral("いいえ(&N)"));
    EXPECT_EQ(r, mrNo);
    // A default that is not among the buttons leaves the set's own; a
    // message shown while the question is open has its own default.
    const nvtest::ScopedUndo handler([previous = fnSetMessageHandler([](const TMessageRequest& req) {
                                          TMessageRequest nested = req;
                                          EXPECT_EQ(fnMessageRequestToRec(req).DlgButtonFocusIdx, 0);
                                          EXPECT_EQ(fnRequestDefaultResult(nested), mrYes);
                                          return fnRequestDefaultResult(req);
                                      })] { fnSetMessageHandler(previous); });
    EXPECT_EQ(fnMessageDlgDefault(QStringLiteral("?"), mtConfirmation, mbYesNo, mbCancel), mrYes);
}

// Enter presses the button that has the focus: the default one at the start,
// another one once the focus moved there (Tab).
TEST(MessageBox2Dialog, EnterPressesTheFocusedButton)
{
    struct Case {
        const char* name;
        TMsgDlgButtons buttons;
        int tabs;
        int expected;
    };
    const Case cases[] = {
        {"default OK", mbOKCancel, 0, mrOk},
        {"Tab to Cancel", mbOKCancel, 1, mrCancel},
        {"default Yes", mbYesNoCancel, 0, mrYes},
        {"Tab twice to Cancel", mbYesNoCancel, 2, mrCancel},
    };
    for (const Case& c : cases) {
        TMessage2InfoRec rec;
        InitMessageBox2Rec(3, rec);
        rec.DlgButtons = c.buttons;
        rec.Caption[0].Text = QStringLiteral("よろしいですか？");
        TMessageBox2 box;
        box.SetMessageRec(rec);
        box.SetPrepare(true);
        box.show();
        // Over its owner only, not over every program's windows.
        EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box)) << c.name;
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(box.isVisible()) << c.name;
        EXPECT_EQ(box.result(), c.expected) << c.name;
    }
}
