// The long-text message box with agreement check.

#include "DialogTestUtil.h"
#include "ui/xCheckBox.h"
#include "ui/xPlButton.h"
#include "ui/z5MessageDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(MessageBoxAgree, ButtonsByProcType)
{
    {
        TMessageBox box;
        box.ManualFree = true;
        box.ProcType = 1;
        box.SetMessageCaption({QStringLiteral("第一条　本規約は…")});
        // SetPrepare lays the box out from the values set so far, so it comes after them and
        // before the show.
        box.SetPrepare(true);
        box.show();
        // Type 1 has a single button: the cancel button takes the caption OK and also answers
        // mrOk.
        EXPECT_FALSE(box.OKButton()->isVisible());
        EXPECT_EQ(box.CancelButton()->CaptionA().Caption(), QStringLiteral("OK"));
        EXPECT_FALSE(box.AgreeBox()->isVisible());
        box.CancelButton()->Click();
        EXPECT_EQ(box.result(), mrOk);
    }
    {
        TMessageBox box;
        box.ManualFree = true;
        box.ProcType = 2;
        // The box starts ticked, so the first click below takes the agreement back and the second
        // gives it again.
        box.SetAgreeCheck(true);
        box.SetPrepare(true);
        box.show();
        EXPECT_TRUE(box.AgreeBox()->isVisible());
        EXPECT_TRUE(box.OKButton()->isEnabled());  // follows the ticked box
        box.AgreeBox()->click();
        EXPECT_FALSE(box.OKButton()->isEnabled());
        box.AgreeBox()->click();
        EXPECT_TRUE(box.OKButton()->isEnabled());
    }
    {
        TMessageBox box;
        box.ManualFree = true;
        box.ProcType = 3;
        box.SetMessageCaption({QStringLiteral("行")});
        box.SetPrepare(true);
        // The height with text is kept to compare with the box prepared again without text, which
        // hides the message area and is 156 lower.
        const int withText = box.height();
        EXPECT_TRUE(box.OKButton()->isEnabled());
        box.SetMessageCaption({});
        box.SetPrepare(true);
        box.show();
        EXPECT_FALSE(box.MessageArea()->isVisible());
        EXPECT_EQ(box.height(), withText - 156);
        EXPECT_TRUE(box.AgreeBox()->isVisible());
    }
}

TEST(MessageBoxAgree, ShowMessageBoxFromRecord)
{
    TMessageInfoRec rec;
    InitMessageBoxRec(rec);
    rec.MessageType = 2;
    rec.WindowTitle = QStringLiteral("利用規約");
    rec.MainCaption = QStringLiteral("以下の内容をお読みください。");
    rec.MessageCaption = {QStringLiteral("第一条　本ソフトウェアの利用について"), QStringLiteral("第二条　免責事項")};
    rec.AgreeCaption = QStringLiteral("同意する");
    QString title;
    // Starts as true so that the final check fails if the callback never ran.
    bool okAtStart = true;
    // The callback runs inside ShowMessageBox, so what the test needs from the box is copied out
    // before it closes.
    onModal([&](QWidget* w) {
        auto* box = qobject_cast<TMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        savePicture(box, QStringLiteral("messagebox-agree"));
        title = box->windowTitle();
        okAtStart = box->OKButton()->isEnabled();
        EXPECT_TRUE(box->MainLabel()->styleSheet().contains(QStringLiteral("#ff0000")));
        // The tick must come first, because OK is disabled until then and its click would do
        // nothing.
        box->AgreeBox()->click();
        box->OKButton()->Click();
    });
    EXPECT_EQ(ShowMessageBox(rec), mrOk);
    EXPECT_EQ(title, QStringLiteral("利用規約"));
    EXPECT_FALSE(okAtStart);
}
