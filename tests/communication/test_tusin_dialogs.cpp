// The small windows of the data communication: the password box of a delete
// or release, the step lists of a transfer (fed from a worker thread too) and
// the compare box, whose answer is "no" unless はい was chosen.

#include "communication/z5DataTusin.h"
#include "communication/z5TusinDialogs.h"

#include "MessageRecorder.h"
#include "ui/xBackgroundWork.h"
#include "ui/xEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(TusinDialogs, PasswordBoxCheck)
{
    const QString del = QStringLiteral("削除処理を実行します");
    const QString rel = QStringLiteral("解除処理を実行します");
    struct Case {
        bool ticked;
        QString typed, expected, check, message;
    };
    const Case cases[] = {
        {false, "ABC123", "ABC123", del, QStringLiteral("「削除処理を実行します」をチェックしてください。")},
        {false, "ABC123", "ABC123", rel, QStringLiteral("「解除処理を実行します」をチェックしてください。")},
        {true, "abc123", "ABC123", del, QStringLiteral("パスワードが違います。")},
        {true, "", "ABC123", rel, QStringLiteral("パスワードが違います。")},
        {true, "ABC123", "ABC123", del, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnTusinPasCheck(c.ticked, c.typed, c.expected, c.check), c.message) << c.typed.toStdString();
}

TEST(TusinDialogs, PasswordBoxTakesLettersAndDigitsAndClosesOnlyWhenConfirmed)
{
    MessageRecorder rec;
    TfmTusinSettiPas box;
    box.SetTexts(QStringLiteral("解除"), QStringLiteral("解除処理を実行します"),
                 QStringLiteral("「解除処理を実行します」をチェックして、パスワードを入力します。"));
    box.SetExpected(QStringLiteral("AB12"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("解除"));
    box.show();

    // Typed blanks and signs never reach the edit; at most six characters.
    QTest::keyClicks(box.txtConPasswd, QStringLiteral("A- B1@2x"));
    QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x3000)));
    QApplication::sendEvent(box.txtConPasswd, &wide);
    QTest::keyClicks(box.txtConPasswd, QStringLiteral("yz9"));
    EXPECT_EQ(box.txtConPasswd->text(), QStringLiteral("AB12xy"));

    // A pasted blank is caught when the edit is left.
    box.txtConPasswd->setText(QStringLiteral("AB 12"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box.txtConPasswd, &out);
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。"));

    // OK without the tick, then with a wrong password: the box stays open.
    box.txtConPasswd->setText(QStringLiteral("AB12"));
    box.btnOK->click();
    EXPECT_EQ(rec.last().Text, QStringLiteral("「解除処理を実行します」をチェックしてください。"));
    EXPECT_TRUE(box.isVisible());
    box.CheckBox1->setChecked(true);
    box.txtConPasswd->setText(QStringLiteral("AB13"));
    box.btnOK->click();
    EXPECT_EQ(rec.last().Text, QStringLiteral("パスワードが違います。"));
    EXPECT_TRUE(box.isVisible());
    box.txtConPasswd->setText(QStringLiteral("AB12"));
    box.btnOK->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(rec.count(), 3);
    // The password is never shown in a message.
    for (const auto& m : rec.messages())
        EXPECT_FALSE(m.Text.contains(QStringLiteral("AB12")));
}

TEST(TusinDialogs, StepListsFollowTheEngineFromAWorker)
{
    TfmDataTusin form;
    {
        TTusinWaitBinder binder(form, nullptr);
        fnRunWithProgress(nullptr, QStringLiteral("送信"), [&form] {
            form.OnStep(0, 1, QStringLiteral("クラウドシェア認証チェック　実行中"));
            form.OnStep(1, 2, QStringLiteral("送信用データ保存　終了"));
            form.OnStep(2, 1, QStringLiteral("送信用データ圧縮　実行中"));
            form.OnStep(3, 0, QStringLiteral("送信用データ暗号化"));
        });
        ASSERT_NE(binder.Auth(), nullptr);
        ASSERT_NE(binder.Steps(), nullptr);
        EXPECT_EQ(binder.Auth()->Line(1)->text(), QStringLiteral("クラウドシェア認証チェック　実行中"));
        EXPECT_FALSE(binder.Auth()->isVisible());  // gave way to the steps
        TfmWaitMess* steps = binder.Steps();
        EXPECT_TRUE(steps->isVisible());
        EXPECT_EQ(steps->Line(1)->text(), QStringLiteral("送信用データ保存　終了"));
        EXPECT_TRUE(steps->Line(1)->isChecked());
        EXPECT_EQ(steps->Line(1)->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
        EXPECT_TRUE(steps->Line(2)->isChecked());
        EXPECT_EQ(steps->Line(2)->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_FALSE(steps->Line(3)->isChecked());
        EXPECT_EQ(steps->Line(3)->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(steps->Line(4)->text(), QStringLiteral("中継サーバーへデータ送信"));
        EXPECT_TRUE(steps->Line(5)->isHidden());
    }
    // The binder put the form's report back.
    EXPECT_FALSE(static_cast<bool>(form.OnStep));
}

TEST(TusinDialogs, CompareBoxAnswersYesOnlyForHai)
{
    {
        TfmHikakuMess2 box;
        box.show();
        box.close();  // window close, Alt+F4, Escape
        EXPECT_FALSE(box.Answer());
    }
    {
        TfmHikakuMess2 box;
        box.show();
        box.Button2->click();
        EXPECT_FALSE(box.Answer());
    }
    {
        TfmHikakuMess2 box;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("確認"));
        box.show();
        box.Button1->click();
        EXPECT_TRUE(box.Answer());
        EXPECT_FALSE(box.isVisible());
    }
}
