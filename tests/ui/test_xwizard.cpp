// Wizard page control: steps, veto, captions, labels and pages by name.

#include "xWizard.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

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
            p->setObjectName(QStringLiteral("page%1").arg(i));
            wiz->addWidget(p);
        }
        wiz->SetNextButton(next);
        wiz->SetBackButton(back);
        form->show();
    }
};

} // namespace

TEST_F(WizardFixture, SinglePageFinishesAtOnce)
{
    pages(1);
    EXPECT_EQ(next->text(), QStringLiteral("完了(&F)"));
    std::vector<bool> finals;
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
    wiz->OnNextClicking = [&](QObject*, bool f, bool& a) { EXPECT_FALSE(f); a = allow; };
    wiz->OnNextClick = [&](QObject*, bool) { ++nextCalls; };
    next->click();  // vetoed
    EXPECT_EQ(wiz->PageIndex(), 0);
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
    EXPECT_EQ(next->text(), QStringLiteral("次へ(&N) >"));
    back->click();
    EXPECT_EQ(wiz->PageIndex(), 0);
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(nextCalls, 2);

    wiz->SetPageIndex(2);  // direct changes leave the labels alone
    EXPECT_EQ(header->text(), QStringLiteral("データの選択"));
    EXPECT_TRUE(wiz->RemovePage(QStringLiteral("page1")));
    EXPECT_FALSE(wiz->RemovePage(QStringLiteral("page1")));
    EXPECT_EQ(wiz->count(), 2);
    EXPECT_EQ(wiz->PageByName(QStringLiteral("page2")), 1);
}
