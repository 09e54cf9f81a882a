// Wizard page control: steps, veto, captions, labels and pages by name.

#include "DialogTestUtil.h"
#include "ui/xWizard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The form is declared first because it is parent and owner of the others. The header stays
// unattached until a test passes it to SetLblHeader.
struct WizardFixture : ::testing::Test {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    TxWizard* wiz = new TxWizard(form.get());
    QPushButton* back = new QPushButton(form.get());
    QPushButton* next = new QPushButton(form.get());
    QLabel* header = new QLabel(form.get());
    void pages(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto* p = new QWidget;
            // The names page0, page1 and so on are what RemovePage and PageByName look for.
            p->setObjectName(QStringLiteral("page%1").arg(i));
            wiz->addWidget(p);
        }
        // The buttons are attached once the pages exist, since the caption of Next depends on
        // whether the current page is the last one.
        wiz->SetNextButton(next);
        wiz->SetBackButton(back);
        // isVisible() is false for every child of a hidden form, so the checks on the Back button
        // mean something only after this.
        form->show();
    }
};

} // namespace

TEST_F(WizardFixture, SinglePageFinishesAtOnce)
{
    pages(1);
    EXPECT_EQ(next->text(), QStringLiteral("完了(&F)"));
    std::vector<bool> finals;
    // The handler receives the button as sender and true for the last page, which a single page is
    // from the start.
    wiz->OnNextClick = [&](QObject* s, bool f) { EXPECT_EQ(s, next); finals.push_back(f); };
    next->click();
    EXPECT_EQ(finals, std::vector<bool>{true});
    EXPECT_FALSE(back->isVisible());
}

TEST_F(WizardFixture, ThreePagesForwardBackAndVeto)
{
    pages(3);
    wiz->SetHeaderCaption({QStringLiteral("データの選択"), QStringLiteral("出力先")});  // fewer lines than pages
    wiz->SetLblHeader(header);
    EXPECT_EQ(header->text(), QStringLiteral("データの選択"));
    EXPECT_EQ(next->text(), QStringLiteral("次へ(&N) >"));
    EXPECT_EQ(back->text(), QStringLiteral("< 戻る(&B)"));
    EXPECT_FALSE(back->isVisible());

    int nextCalls = 0;
    bool allow = false;
    // The flag tells whether the page being left is the last, so it is false for the steps from
    // page 0 and from page 1. allow is captured by reference, which lets the test lift the veto
    // later without a new handler.
    wiz->OnNextClicking = [&](QObject*, bool f, bool& a) { EXPECT_FALSE(f); a = allow; };
    wiz->OnNextClick = [&](QObject*, bool) { ++nextCalls; };
    next->click();  // vetoed
    EXPECT_EQ(wiz->PageIndex(), 0);
    // OnNextClicking is asked before the step, and a refusal also suppresses OnNextClick.
    EXPECT_EQ(nextCalls, 0);
    EXPECT_FALSE(back->isVisible());

    allow = true;
    next->click();
    EXPECT_EQ(wiz->PageIndex(), 1);
    EXPECT_EQ(header->text(), QStringLiteral("出力先"));
    EXPECT_TRUE(back->isVisible());
    next->click();
    EXPECT_EQ(wiz->PageIndex(), 2);
    EXPECT_EQ(header->text(), QStringLiteral("出力先"));  // no line for page 2: kept
    EXPECT_EQ(next->text(), QStringLiteral("完了(&F)"));
    back->click();
    EXPECT_EQ(wiz->PageIndex(), 1);
    // Going back from the last page has to undo the finishing caption too.
    EXPECT_EQ(next->text(), QStringLiteral("次へ(&N) >"));
    back->click();
    EXPECT_EQ(wiz->PageIndex(), 0);
    EXPECT_FALSE(back->isVisible());
    // Two steps were carried out; the refused click and the two Back clicks do not count.
    EXPECT_EQ(nextCalls, 2);

    wiz->SetPageIndex(2);  // direct changes leave the labels alone
    EXPECT_EQ(header->text(), QStringLiteral("データの選択"));
    EXPECT_TRUE(wiz->RemovePage(QStringLiteral("page1")));
    EXPECT_FALSE(wiz->RemovePage(QStringLiteral("page1")));
    EXPECT_EQ(wiz->count(), 2);
    // Removing page1 moves page2 down from index 2 to 1, so indexes kept from before a removal are
    // no longer valid.
    EXPECT_EQ(wiz->PageByName(QStringLiteral("page2")), 1);
}

TEST(WizardLook, JapanesePagesFitTheirButtonsAndLabels)
{
    QWidget form;
    form.resize(560, 360);
    auto* layout = new QVBoxLayout(&form);
    auto* header = new QLabel(&form);
    // The header is set in bold because bold text is usually wider, which makes the width check at
    // the end stricter.
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    auto* info = new QLabel(&form);
    info->setWordWrap(true);
    auto* wiz = new TxWizard(&form);
    const QStringList texts{QStringLiteral("連携するデータを選択して下さい。\n事業所：株式会社サンプル商事　令和6年度"),
                            QStringLiteral("出力先のフォルダを指定して下さい。"),
                            QStringLiteral("申告書作成ソフトへの中間ファイルを書き出します。")};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QLabel(texts[i]);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        wiz->addWidget(page);
    }
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(&form);
    auto* next = new QPushButton(&form);
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    layout->addWidget(header);
    layout->addWidget(info);
    // The stretch factor gives spare height to the pages, so the labels and buttons keep their
    // natural size.
    layout->addWidget(wiz, 1);
    layout->addLayout(buttons);
    wiz->SetHeaderCaption({QStringLiteral("データの選択"), QStringLiteral("出力先の指定"), QStringLiteral("書き出しの確認")});
    wiz->SetInfoCaption({QStringLiteral("決算書のデータを連携します。"), QStringLiteral("フォルダは後から変更できます。"),
                         QStringLiteral("［完了］を押すと書き出しを始めます。")});
    // The labels are attached after their captions are set, so the first lines can be shown at
    // once.
    wiz->SetLblHeader(header);
    wiz->SetLblInfo(info);
    wiz->SetBackButton(back);
    wiz->SetNextButton(next);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    savePicture(&form, QStringLiteral("wizard-page1"));
    // No handlers are set here, so nothing can refuse and two clicks lead from the first page to
    // the third.
    next->click();
    next->click();
    // The new captions change the size hints; the pending layout events have to run before the
    // picture is taken and the widths are compared.
    QApplication::processEvents();
    savePicture(&form, QStringLiteral("wizard-page3"));
    EXPECT_EQ(header->text(), QStringLiteral("書き出しの確認"));
    EXPECT_EQ(next->text(), QStringLiteral("完了(&F)"));
    // No caption is cut off.
    for (QPushButton* b : {back, next})
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    // The header does not wrap, so a width below its size hint would mean that the caption is cut.
    EXPECT_GE(header->width(), header->sizeHint().width());
}
