// What a user sees of the small communication windows: every caption fits its
// control and no two controls lie on top of each other.

#include "communication/z5CloudSentaku.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinDialogs.h"

#include "communication/z5TusinAreaList.h"

#include "LayoutCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The widget is left visible on return, which the Enter check on the compare box relies on. A
// failed ASSERT here leaves only this helper, so the caller carries on with its next window.
void expectLooksRight(QWidget* w, const QString& name)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    // The picture is saved before the layout check, so a failing layout still leaves a shot to
    // look at.
    nvtest::saveShot(w, name);
    EXPECT_EQ(nvtest::layoutProblems(w), QStringList()) << name.toStdString();
}

} // namespace

TEST(TusinLook, SmallWindowsShowTheirWholeCaptions)
{
    {
        TfmTusinSettiPas box;
        expectLooksRight(&box, QStringLiteral("tusin-password-delete"));
    }
    {
        TfmTusinSettiPas box;
        box.SetTexts(QStringLiteral("解除"), QStringLiteral("解除処理を実行します"),
                     QStringLiteral("「解除処理を実行します」をチェックして、パスワードを入力します。"));
        expectLooksRight(&box, QStringLiteral("tusin-password-release"));
    }
    {
        TfmWaitMess box;
        // The second argument is the step's state: 2 goes with a finished step (終了), 1 with a
        // running one (実行中).
        box.SetLine(1, 2, QStringLiteral("送信用データ保存　終了"));
        box.SetLine(2, 1, QStringLiteral("送信用データ圧縮　実行中"));
        expectLooksRight(&box, QStringLiteral("tusin-steps"));
    }
    {
        TfmWaitMess2 box;
        box.SetLine(1, 1, QStringLiteral("クラウドシェア認証チェック　実行中"));
        expectLooksRight(&box, QStringLiteral("tusin-steps-auth"));
    }
    {
        TfmHikakuMess2 box;
        expectLooksRight(&box, QStringLiteral("tusin-compare"));
        // A stray Enter answers no.
        box.activateWindow();
        // Activation arrives through the event loop; until it is handled there may be no focus
        // widget, and the key then goes to the box itself.
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, Qt::Key_Return);
        // Answer() is also false for a box that ignored the key, so the closed window is what
        // proves Enter was taken.
        EXPECT_FALSE(box.isVisible());
        EXPECT_FALSE(box.Answer());
    }
    {
        // The dialog is built on the form, so the form is declared first and destroyed last.
        TfmDataTusin form;
        TCloudSentakuDlg dlg(form);
        expectLooksRight(&dlg, QStringLiteral("tusin-cloud-choice"));
    }
}

TEST(TusinLook, FailuresAreExplainedInJapaneseWithoutTheInternalText)
{
    const ERelayError relay[] = {
        {ERelayError::Connect, "the relay host name cannot be resolved"},
        {ERelayError::Tls, "TLS handshake failed: bad certificate"},
        {ERelayError::Timeout, "connecting to the relay server timed out"},
        {ERelayError::Closed, "reply ended"},
        {ERelayError::Protocol, "unexpected reply line"},
    };
    for (const ERelayError& e : relay) {
        const QString text = fnTusinErrorText(e);
        // Each kind must give a text that names the relay server, with the what() string kept out
        // of it.
        EXPECT_TRUE(text.startsWith(QStringLiteral("中継サーバー"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(e.what()))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("error"))) << text.toStdString();
    }
    const std::runtime_error other("socket write failed");
    EXPECT_FALSE(fnTusinErrorText(other).contains(QStringLiteral("socket")));
    // A message already in Japanese passes through unchanged, unlike the English socket text
    // above.
    const std::runtime_error own("中継サーバーのフォルダが見つかりません。");
    EXPECT_EQ(fnTusinErrorText(own), QStringLiteral("中継サーバーのフォルダが見つかりません。"));
}
