#include "ui/xPlButton.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(xPlButton, CaptionTops)
{
    struct Case { bool a, b, centre; int stored; int topA, topB, captionTop; };
    // Height 26, text height 15, line space 4.
    const Case cases[] = {
        {true, false, true, 0, 6, 25, 6},     // one line sits one pixel below the middle
        {true, true, true, 0, -4, 15, -4},    // the pair is centred with the space between
        {false, true, true, 0, -4, 5, 5},     // only the second line: centred, stored
        {true, true, false, 3, 3, 22, 3},
        {false, true, false, 3, 3, 3, 3},
    };
    for (const auto& c : cases) {
        int stored = c.stored, topA = 0, topB = 0;
        fnPlBtnCaptionTops(26, 15, 15, c.a, c.b, 4, c.centre, stored, topA, topB);
        EXPECT_EQ(topA, c.topA);
        EXPECT_EQ(topB, c.topB);
        EXPECT_EQ(stored, c.captionTop);
    }
}

TEST(xPlButton, EvenSpreadFillsTheWidth)
{
    // Five characters ("キャンセル") of 12 pixels on a 100-pixel button, margins 5 and 7.
    const QVector<int> xs = fnPlBtnEvenPositions({12, 12, 12, 12, 12}, 5, 7, 100);
    ASSERT_EQ(xs.size(), 5);
    EXPECT_EQ(xs.front(), 7);
    EXPECT_EQ(xs.back() + 12, 100 - 7 - 2);
    // A text wider than the room squeezes by the negative remainder.
    const QVector<int> tight = fnPlBtnEvenPositions({30, 30, 30}, 0, 0, 80);
    EXPECT_EQ(tight.back() + 30, 80 - 2);
}

TEST(xPlButton, GradientRows)
{
    const QColor b(255, 255, 255), e(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(fnPlBtnGradientColor(b, e, 0, 26), b);
    EXPECT_EQ(fnPlBtnGradientColor(b, e, 25, 26), e);
    EXPECT_EQ(fnPlBtnGradientColor(b, e, 10, 26).red(), 255 + 10 * (0xC0 - 255) / 25);
    EXPECT_EQ(fnPlBtnGradientColor(b, e, 0, 1), b);
}

TEST(xPlButton, ClickGivesTheModalResultOnceAndHandlersMayCancel)
{
    QDialog dlg;
    auto* edit = new QLineEdit(&dlg);
    auto* ok = new TxPlButton(&dlg);
    ok->CaptionA().setCaption(QStringLiteral("OK"));
    ok->setModalResult(1);
    ok->move(0, 40);
    int clicks = 0;
    bool refuse = true;
    QObject::connect(ok, &TxPlButton::clicked, [&] {
        ++clicks;
        if (refuse)
            dlg.setProperty("ModalResult", 0);
    });
    dlg.show();
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(dlg.isVisible());            // the handler kept the dialog open
    refuse = false;
    QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 1);
    (void)edit;
}

TEST(xPlButton, EscapeClicksTheCancelButtonOnlyWithHasFocus)
{
    QDialog dlg;
    auto* edit = new QLineEdit(&dlg);
    auto* cancel = new TxPlButton(&dlg);
    cancel->setCancel(true);
    cancel->setModalResult(2);
    int clicks = 0;
    QObject::connect(cancel, &TxPlButton::clicked, [&] { ++clicks; });
    cancel->setHasFocus(false);
    EXPECT_EQ(cancel->focusPolicy(), Qt::NoFocus);
    dlg.show();
    edit->setFocus();
    // Without HasFocus the key goes on to the dialog, which rejects.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks, 0);
    dlg.show();
    cancel->setHasFocus(true);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dlg.result(), 2);
}

TEST(xPlButton, RoundStyleClipsAndNormalStyleDoesNot)
{
    TxPlButton b;
    b.resize(75, 26);
    b.setButtonStyle(bsRoundRect);
    EXPECT_FALSE(b.mask().isEmpty());
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b.mask().contains(QPoint(37, 13)));
    b.setButtonStyle(bsNormal);
    EXPECT_TRUE(b.mask().isEmpty());
}
