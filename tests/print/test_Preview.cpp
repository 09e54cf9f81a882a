// The preview window driven offscreen, the margin dialog and its edit control.

#include "PrintTestUtil.h"

#include "MessageRecorder.h"
#include "print/Quendrix_Imagedsp.h"
#include "print/Quendrix_Imagesave.h"
#include "print/Quendrix_PrintIng.h"
#include "print/Quendrix_Vdb.h"
#include "print/Quendrix_yohaku.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace printtest;

namespace {

void onModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] { act(QApplication::activeModalWidget()); });
}

class PreviewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MessageRecorder messages;
    TPQdrDEF def(const QString& data)
    {
        TPQdrDEF d = PrintDefDefaults();
        d.DataFile = data;
        d.Title = QStringLiteral("プレビュー試験");
        return d;
    }
    QString doc()
    {
        return writeDoc(dir.filePath(QStringLiteral("v.tmp")), [](TQuendrix& q) {
            for (int i = 1; i <= 3; ++i) {
                if (i == 2)
                    q.PrintLandscape();
                q.NText(1050, 150, QStringLiteral("TITLE-%1").arg(i), QStringLiteral("ＭＳ ゴシック"), 16, QString(),
                        QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("CENTER"), 0);
                q.Line(100, 500, 1100, 500, 5, 0, QStringLiteral("黒"));
                q.Box(200, 700, 600, 900, 3, 0, QStringLiteral("黒"), QStringLiteral("白"), 1);
                q.Ejectpage();
            }
        });
    }
    // Runs the preview, acting on its window once it is up; returns the close value.
    int preview(TPQdrDEF& d, std::function<void(TImageDispForm*)> act)
    {
        onModal([act](QWidget* w) {
            auto* f = dynamic_cast<TImageDispForm*>(w);
            ASSERT_NE(f, nullptr);
            act(f);
        });
        return ShowPreview(d);
    }
};

TEST_F(PreviewTest, CloseValuesFollowTheReportButtons)
{
    const QString data = doc();
    TPQdrDEF d = def(data);
    EXPECT_EQ(preview(d, [](TImageDispForm* f) { f->close(); }), 1);
    d = def(data);
    EXPECT_EQ(preview(d, [](TImageDispForm* f) { f->CloseButton->click(); }), 0);
    d = def(data);
    d.NextPaperButton = true;
    EXPECT_EQ(preview(d, [](TImageDispForm* f) {
        EXPECT_TRUE(f->PrevPaper->isVisible());
        EXPECT_FALSE(f->PrevPaper->isEnabled());
        f->close();
    }), 0);
    d = def(data);
    d.PrevPaperButton = d.NextPaperButton = true;
    EXPECT_EQ(preview(d, [](TImageDispForm* f) { f->NextPaper->click(); }), 1);
    d = def(data);
    d.PrevPaperButton = d.NextPaperButton = true;
    EXPECT_EQ(preview(d, [](TImageDispForm* f) { f->PrevPaper->click(); }), -1);
    // A missing data file stops the preview before the window opens.
    d = def(dir.filePath(QStringLiteral("gone.tmp")));
    EXPECT_EQ(ShowPreview(d), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("<") + d.DataFile + QStringLiteral("> が見つかりません。"));
}

TEST_F(PreviewTest, ZoomNavigationAndOrientation)
{
    TPQdrDEF d = def(doc());
    d.Zoom = 25;
    auto prevInput = SetPreviewInputProc({});
    preview(d, [&](TImageDispForm* f) {
        // The zoom of the record is out of range: the fit picks the largest step that shows the page.
        const QSize avail = f->ImagePaintScrollBox->viewport()->size();
        const QSize page = f->PageImage().size();
        EXPECT_LE(page.width() + 15, avail.width());
        EXPECT_LE(page.height() + 15, avail.height());
        if (f->Zoom() < 20) {
            f->SetZoom(f->Zoom() + 1);
            const QSize bigger = f->PageImage().size();
            EXPECT_TRUE(bigger.width() + 15 > avail.width() || bigger.height() + 15 > avail.height());
        }
        f->SpeedButton3->click();
        EXPECT_EQ(f->Zoom(), 10);
        EXPECT_EQ(f->DispZoom->text(), QStringLiteral("100%"));
        for (int i = 0; i < 15; ++i)
            f->ZoomInButton->click();
        EXPECT_EQ(f->Zoom(), 20);
        for (int i = 0; i < 20; ++i)
            f->ZoomOutButton->click();
        EXPECT_EQ(f->Zoom(), 5);
        f->SpeedButton3->click();

        EXPECT_EQ(f->WherePage->text(), QStringLiteral("1/3"));
        EXPECT_EQ(f->PrinterOrientation(), 0);
        f->NextPage->click();
        EXPECT_EQ(f->PrinterOrientation(), 1);   // page 2 is landscape
        EXPECT_GT(f->PageImage().width(), f->PageImage().height());
        f->NextPage->click();
        EXPECT_EQ(f->PrinterOrientation(), 0);
        f->NextPage->click();
        EXPECT_EQ(f->PreviewPage(), 3);
        const int renders = f->RenderCount();
        f->TopPage->click();
        f->LastPage->click();
        EXPECT_EQ(f->RenderCount(), renders);    // drawn pages come from the cache

        for (auto [answer, page] : {std::pair{QStringLiteral("2"), 2}, {QStringLiteral("0"), 2}, {QStringLiteral("9"), 2},
                                    {QStringLiteral("abc"), 1}}) {
            SetPreviewInputProc([answer](const QString& caption, const QString& prompt, const QString& value) {
                EXPECT_EQ(caption, QStringLiteral("ページ指定"));
                EXPECT_EQ(prompt, QStringLiteral("表示したいページ番号を入力してください"));
                EXPECT_EQ(value, QStringLiteral("1"));
                return std::optional<QString>(answer);
            });
            f->PgJump->click();
            EXPECT_EQ(f->PreviewPage(), page) << answer.toStdString();
        }
        f->CloseButton->click();
    });
    SetPreviewInputProc(prevInput);
}

TEST_F(PreviewTest, RealSizeAtZoomTenAndTheSamePageAsThePrintout)
{
    const QString data = doc();
    TPQdrDEF d = def(data);
    QImage shown;
    double ppm = 0;
    preview(d, [&](TImageDispForm* f) {
        f->SetZoom(10);
        shown = f->PageImage();
        ppm = f->PixelsPerMM();
        f->CloseButton->click();
    });
    ASSERT_FALSE(shown.isNull());
    const double dpi = ppm * 25.4;
    EXPECT_EQ(shown.width(), QdrRound(210 * ppm));
    const QRect rule = blackBox(shown, QRect(0, QdrRound(45 * ppm), shown.width(), QdrRound(10 * ppm)));
    EXPECT_NEAR(rule.width(), 100 * ppm, 3);   // round caps of a 0.5 mm pen

    // The same page through the printer path, rendered back at the screen's resolution.
    TPQdrDEF s = PrintDefDefaults();
    s.DataFile = data;
    s.ShowDLG = false;
    s.PdfFileName = dir.filePath(QStringLiteral("same.pdf"));
    ASSERT_EQ(RunPrint(s), -1);
    const QImage printed = pdfPageImage(s.PdfFileName, 1, QdrRound(dpi), dir.path());
    ASSERT_FALSE(printed.isNull());
    for (const QRect& region : {QRect(0, 0, shown.width(), QdrRound(30 * ppm)),          // the title
                                QRect(0, QdrRound(45 * ppm), shown.width(), QdrRound(10 * ppm)),   // the rule
                                QRect(0, QdrRound(65 * ppm), shown.width(), QdrRound(30 * ppm))}) {   // the box
        const QRect a = blackBox(shown, region), b = blackBox(printed, region);
        EXPECT_NEAR(a.left(), b.left(), 2);
        EXPECT_NEAR(a.right(), b.right(), 2);
        EXPECT_NEAR(a.top(), b.top(), 2);
        EXPECT_NEAR(a.bottom(), b.bottom(), 2);
    }
}

// The document of every command: each page in the preview and in the PDF of
// the printer path, rendered back at the preview's resolution, puts its marks
// at the same places (band by band down the page).
TEST_F(PreviewTest, EveryCommandShowsAsItPrints)
{
    const QString data = writeEveryCommandDoc(dir.path());
    TPQdrDEF d = def(data);
    std::vector<QImage> shown;
    double ppm = 0;
    preview(d, [&](TImageDispForm* f) {
        f->SetZoom(10);
        ppm = f->PixelsPerMM();
        for (int page = 1; page <= f->PreviewPageCount(); ++page) {
            f->GoToPage(page);
            shown.push_back(f->PageImage());
        }
        f->CloseButton->click();
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_GT(shown[1].width(), shown[1].height());   // the second page is landscape

    TPQdrDEF s = PrintDefDefaults();
    s.DataFile = data;
    s.ShowDLG = false;
    s.PdfFileName = dir.filePath(QStringLiteral("every.pdf"));
    ASSERT_EQ(RunPrint(s), -1);
    for (int page = 1; page <= 3; ++page) {
        const QImage& a = shown[size_t(page - 1)];
        const QImage b = pdfPageImage(s.PdfFileName, page, QdrRound(ppm * 25.4), dir.path());
        ASSERT_FALSE(b.isNull());
        EXPECT_NEAR(a.width(), b.width(), 2) << page;
        EXPECT_NEAR(a.height(), b.height(), 2) << page;
        const int band = QdrRound(20 * ppm);
        int marked = 0;
        for (int top = 0; top + band <= std::min(a.height(), b.height()); top += band) {
            const QRect region(0, top, std::min(a.width(), b.width()), band);
            const QRect x = blackBox(a, region), y = blackBox(b, region);
            EXPECT_EQ(x.isNull(), y.isNull()) << "page " << page << " band at " << top;
            if (x.isNull() || y.isNull())
                continue;
            ++marked;
            EXPECT_NEAR(x.left(), y.left(), 3) << "page " << page << " band at " << top;
            EXPECT_NEAR(x.right(), y.right(), 3) << "page " << page << " band at " << top;
        }
        EXPECT_GE(marked, 2) << page;
    }
}

// A long report: the file is read once when the preview opens, each page is
// drawn from it at its own place, and only the images of the pages around the
// shown one are kept.
TEST_F(PreviewTest, ALongReportIsReadOnceAndKeepsOnlyThePagesAroundTheShownOne)
{
    const int pages = 30;
    // Page k has a box whose top is 5 mm lower than on page k - 1; the form's
    // two pages alternate a mark at the left or the right.
    auto report = [&](int shift) {
        return writeDoc(dir.filePath(QStringLiteral("long.tmp")), [&](TQuendrix& q) {
            for (int k = 1; k <= pages; ++k) {
                q.Box(500, 200 + (k + shift) * 50, 900, 230 + (k + shift) * 50, 3, 0, QStringLiteral("黒"),
                      QStringLiteral("黒"), 0);
                q.Ejectpage();
            }
        });
    };
    const QString data = report(0);
    const QString form = dir.filePath(QStringLiteral("two.fom"));
    writeBytes(form, "BOX;100;2700;200;2800;3;0;黒;黒;0;\r\nE;\r\nBOX;1800;2700;1900;2800;3;0;黒;黒;0;\r\n");
    TPQdrDEF d = def(data);
    d.FormFile = form;
    d.FORMPRINT = true;
    preview(d, [&](TImageDispForm* f) {
        f->SetZoom(5);
        ASSERT_EQ(f->PreviewPageCount(), pages);
        // The file is replaced on disk: the preview shows what it opened.
        ASSERT_TRUE(QFile::remove(data));
        report(7);
        const double ppm = f->PixelsPerMM();
        const int rendersBefore = f->RenderCount();
        for (int k = 1; k <= pages; ++k) {
            f->GoToPage(k);
            const QImage img = f->PageImage();
            const QRect box = blackBox(img, QRect(QdrRound(45 * ppm), 0, QdrRound(50 * ppm), QdrRound(250 * ppm)));
            ASSERT_FALSE(box.isNull()) << k;
            EXPECT_NEAR(box.top(), (20 + 5 * k) * ppm, 2) << k;
            const bool left = !blackBox(img, QRect(0, QdrRound(265 * ppm), QdrRound(30 * ppm), QdrRound(20 * ppm))).isNull();
            const bool right = !blackBox(img, QRect(QdrRound(175 * ppm), QdrRound(265 * ppm), QdrRound(30 * ppm), QdrRound(20 * ppm))).isNull();
            EXPECT_EQ(left, k % 2 == 1) << k;
            EXPECT_EQ(right, k % 2 == 0) << k;
            EXPECT_LE(f->CacheSize(), 2 * TImageDispForm::kCachedPagesAround + 1) << k;
        }
        EXPECT_EQ(f->RenderCount() - rendersBefore, pages - 1);   // page 1 was drawn at this zoom already
        int renders = f->RenderCount();
        f->GoToPage(pages - 2);   // near: kept
        EXPECT_EQ(f->RenderCount(), renders);
        f->GoToPage(1);           // far: drawn again
        EXPECT_EQ(f->RenderCount(), renders + 1);
        f->CloseButton->click();
    });
}

// A long report shows its first page before its pages are counted; the count
// goes on between the window's events, and pages beyond it can be reached
// meanwhile. A page-number format that shows the total counts first.
TEST_F(PreviewTest, ALongReportShowsItsFirstPageBeforeItIsCounted)
{
    const int pages = 3000;
    const QString data = writeDoc(dir.filePath(QStringLiteral("ledger.tmp")), [&](TQuendrix& q) {
        for (int k = 1; k <= pages; ++k) {
            q.Box(500, 200 + (k % 40) * 50, 900, 230 + (k % 40) * 50, 3, 0, QStringLiteral("黒"), QStringLiteral("黒"), 0);
            for (int r = 0; r < 8; ++r)
                q.NText(200, 2400 + r * 40, QStringLiteral("明細行 %1-%2").arg(k).arg(r), QStringLiteral("ＭＳ ゴシック"),
                        9, QString(), QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
            q.Ejectpage();
        }
    });
    auto boxTop = [](TImageDispForm* f) {
        const double ppm = f->PixelsPerMM();
        const QImage img = f->PageImage();
        return blackBox(img, QRect(QdrRound(45 * ppm), 0, QdrRound(50 * ppm), QdrRound(230 * ppm))).top() / ppm;
    };
    TPQdrDEF d = def(data);
    preview(d, [&](TImageDispForm* f) {
        EXPECT_FALSE(f->PagesCounted());
        EXPECT_EQ(f->WherePage->text(), QStringLiteral("1/…"));
        EXPECT_EQ(f->RenderCount(), 1);
        EXPECT_NEAR(boxTop(f), 20 + 5 * 1, 1);
        f->NextPage->click();
        EXPECT_EQ(f->PreviewPage(), 2);
        f->GoToPage(2500);
        EXPECT_EQ(f->PreviewPage(), 2500);
        EXPECT_NEAR(boxTop(f), 20 + 5 * (2500 % 40), 1);
        QElapsedTimer t;
        t.start();
        while (!f->PagesCounted() && t.elapsed() < nvtest::kHangGuardMs)
            QApplication::processEvents();
        EXPECT_TRUE(f->PagesCounted());
        EXPECT_EQ(f->WherePage->text(), QStringLiteral("2500/3000"));
        f->LastPage->click();
        EXPECT_EQ(f->PreviewPage(), pages);
        f->CloseButton->click();
    });
    d = def(data);
    d.PageBango.Switch = true;
    d.PageBango.ParamCount = 2;
    d.PageBango.Format = QStringLiteral("(%d/%d)");
    preview(d, [&](TImageDispForm* f) {
        EXPECT_TRUE(f->PagesCounted());
        EXPECT_EQ(f->WherePage->text(), QStringLiteral("1/3000"));
        f->CloseButton->click();
    });
}

TEST_F(PreviewTest, MarginDialogRoundTripKeepsThePreviewState)
{
    TPQdrDEF d = def(doc());
    preview(d, [&](TImageDispForm* f) {
        f->SetZoom(7);
        f->NextPage->click();
        onModal([](QWidget* w) {
            auto* m = dynamic_cast<Tfmyohaku*>(w);
            ASSERT_NE(m, nullptr);
            EXPECT_FALSE(m->SpacingGroup->isHidden());
            m->ED_TOP->setText(QStringLiteral("150"));
            m->ED_LEFT->setText(QStringLiteral("-30"));
            m->ED_ROW->setText(QStringLiteral("-5"));
            m->ED_COL->setText(QStringLiteral("0"));
            m->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        const QImage before = f->PageImage();
        f->SB_MARGIN->click();
        EXPECT_EQ(f->Zoom(), 7);
        EXPECT_EQ(f->PreviewPage(), 2);
        EXPECT_EQ(f->MarginDialog()->FTOPMargin, 100);
        const QImage after = f->PageImage();
        const QRect a = blackBox(before, before.rect()), b = blackBox(after, after.rect());
        EXPECT_NEAR(b.top() - a.top(), QdrRound(10 * f->PixelsPerMM() * 0.995), 3);
        f->CloseButton->click();
    });
    EXPECT_EQ(PrintDef.TMARGIN, 100);
    EXPECT_EQ(PrintDef.LMARGIN, -30);
    EXPECT_EQ(PrintDef.V_RATIO, 995);
    EXPECT_EQ(PrintDef.H_RATIO, 1000);
}

// The margin fields take at most three typed characters, so a long run of
// nines is cut to "999" and clamped when the field is left, never read as 0;
// a text the program sets ("-100" from a step button) is shown whole.
TEST_F(PreviewTest, MarginFieldsTakeThreeTypedCharacters)
{
    TPQdrDEF d = def(doc());
    QStringList typed;
    preview(d, [&](TImageDispForm* f) {
        onModal([&](QWidget* w) {
            auto* m = dynamic_cast<Tfmyohaku*>(w);
            ASSERT_NE(m, nullptr);
            m->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m));
            m->ED_TOP->setFocus();   // entering a field selects its text
            const QString keys[] = {QStringLiteral("99999999999999999999"), QStringLiteral("-99999"),
                                    QStringLiteral("12345"), QStringLiteral("-7777")};
            for (const QString& k : keys) {
                auto* ed = dynamic_cast<TEditQdr*>(QApplication::focusWidget());
                ASSERT_NE(ed, nullptr) << k.toStdString();
                QTest::keyClicks(ed, k);
                typed << ed->text();
                QTest::keyClick(ed, Qt::Key_Return);   // to the next field, clamping this one
            }
            typed << m->ED_TOP->text() << m->ED_LEFT->text() << m->ED_ROW->text() << m->ED_COL->text();
            m->UpDown1->DownButton->click();
            typed << m->ED_LEFT->text();
            m->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        f->SB_MARGIN->click();
        f->CloseButton->click();
    });
    EXPECT_EQ(typed, (QStringList{QStringLiteral("999"), QStringLiteral("-99"), QStringLiteral("123"), QStringLiteral("-77"),
                                  QStringLiteral("100"), QStringLiteral("-99"), QStringLiteral("50"), QStringLiteral("-50"),
                                  QStringLiteral("-100")}));
    EXPECT_EQ(PrintDef.TMARGIN, 100);
    EXPECT_EQ(PrintDef.LMARGIN, -100);
    EXPECT_EQ(PrintDef.V_RATIO, 1050);
    EXPECT_EQ(PrintDef.H_RATIO, 950);
}

TEST(MarginDialog, KeyFilterTable)
{
    struct Case { QString text; QChar c; int mode; bool whole; bool kept; };
    const Case cases[] = {
        {QString(), u'-', 3, false, true},  {QStringLiteral("5"), u'-', 3, false, false},
        {QStringLiteral("0"), u'0', 3, false, false}, {QStringLiteral("0"), u'0', 3, true, true},
        {QStringLiteral("-"), u'0', 3, false, false}, {QStringLiteral("5"), u'a', 3, false, false},
        {QStringLiteral("1"), QChar(8), 3, false, true}, {QStringLiteral("1"), QChar(8), 0, false, false},
        {QStringLiteral("0"), u'0', 0, false, false}, {QString(), u'0', 0, false, true},
        {QString(), u'.', 2, false, false}, {QStringLiteral("1."), u'.', 2, false, false},
        {QStringLiteral("1"), u'.', 2, false, true}, {QStringLiteral("."), u'0', 2, false, false},
        {QStringLiteral("-"), u'.', 4, false, true}, {QStringLiteral("1"), u'-', 4, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!QdrKeyFilter(c.text, c.c, c.mode, c.whole).isNull(), c.kept)
            << c.text.toStdString() << " " << int(c.c.unicode()) << " mode " << c.mode;
}

TEST(MarginDialog, SettersClampsAndEditControl)
{
    Tfmyohaku m;
    m.SetTATEHOSEI(1030);
    EXPECT_EQ(m.ED_ROW->text(), QStringLiteral("30"));
    m.SetTATEHOSEI(1200);
    EXPECT_EQ(m.ED_ROW->text(), QStringLiteral("0"));
    m.SetTOPMargin(-100);
    EXPECT_EQ(m.ED_TOP->text(), QStringLiteral("-100"));   // four characters fit
    m.show();
    m.ED_TOP->setFocus();
    m.ED_TOP->setText(QStringLiteral("150"));
    m.FieldExit(m.ED_TOP);
    EXPECT_EQ(m.ED_TOP->text(), QStringLiteral("100"));
    m.ED_ROW->setText(QStringLiteral("-70"));
    m.FieldExit(m.ED_ROW);
    EXPECT_EQ(m.ED_ROW->text(), QStringLiteral("-50"));
    // The step buttons: ten tenths of a millimetre for the margins, one for the
    // spacing, from the number in the field, held within the field's range.
    struct Step { TQdrUpDown* ud; TEditQdr* ed; QString from; bool up; int presses; QString to; };
    const Step steps[] = {
        {m.UpDown2, m.ED_TOP, QStringLiteral("35"), true, 1, QStringLiteral("45")},
        {m.UpDown2, m.ED_TOP, QStringLiteral("95"), true, 1, QStringLiteral("100")},
        {m.UpDown1, m.ED_LEFT, QStringLiteral("0"), false, 3, QStringLiteral("-30")},
        {m.UpDown1, m.ED_LEFT, QStringLiteral("-95"), false, 2, QStringLiteral("-100")},
        {m.UpDown1, m.ED_LEFT, QStringLiteral("abc"), true, 1, QStringLiteral("10")},
        {m.UpDown3, m.ED_ROW, QStringLiteral("-5"), true, 2, QStringLiteral("-3")},
        {m.UpDown4, m.ED_COL, QStringLiteral("49"), true, 3, QStringLiteral("50")},
        {m.UpDown4, m.ED_COL, QStringLiteral("0"), false, 1, QStringLiteral("-1")},
    };
    for (const Step& st : steps) {
        st.ed->setText(st.from);
        for (int i = 0; i < st.presses; ++i)
            (st.up ? st.ud->UpButton : st.ud->DownButton)->click();
        EXPECT_EQ(st.ed->text(), st.to) << st.from.toStdString() << (st.up ? " up " : " down ") << st.presses;
    }
    m.SetTOPMargin(40);
    m.UpDown2->UpButton->click();
    m.ED_ROW->setText(QStringLiteral("-5"));
    m.ED_COL->setText(QStringLiteral("0"));
    m.ED_LEFT->setText(QStringLiteral("0"));
    m.Button1Click();
    EXPECT_EQ(m.FTOPMargin, 50);
    EXPECT_EQ(m.FLEFTMargin, 0);
    EXPECT_EQ(m.FVRATIO, 995);
    EXPECT_EQ(m.FHRATIO, 1000);

    TEditQdr e;
    e.FilterMode = 3;
    e.show();
    e.setText(QStringLiteral("5"));
    e.setCursorPosition(1);
    QTest::keyClicks(&e, QStringLiteral("-x7"));
    EXPECT_EQ(e.text(), QStringLiteral("57"));
    QApplication::clipboard()->setText(QStringLiteral("999"));
    QTest::keySequence(&e, QKeySequence::Paste);
    EXPECT_EQ(e.text(), QStringLiteral("57"));
    EXPECT_EQ(e.Long(), 57);
    e.setText(QStringLiteral("abc"));
    EXPECT_EQ(e.Long(), 0);
}

// The edit control's amount keeps every decimal, and with KanaSw it collects
// the reading typed or composed since the field was entered.
TEST(MarginDialog, EditControlAmountAndReading)
{
    TEditQdr e;
    e.setText(QStringLiteral("1,234.56"));
    EXPECT_EQ(e.Curr(), Currency::fromRaw(12345600));
    e.setText(QStringLiteral("abc"));
    EXPECT_TRUE(e.Curr().isZero());
    e.SetCurr(Currency::fromRaw(125000));
    EXPECT_EQ(e.text(), QStringLiteral("12.5"));
    e.SetCurr(Currency());
    EXPECT_EQ(e.text(), QStringLiteral("12.5"));

    QWidget form;
    auto* other = new QLineEdit(&form);
    auto* k = new TEditQdr(&form);
    k->KanaSw = true;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    k->setFocus();
    QInputMethodEvent pre(QStringLiteral("やまだ"), {});
    QApplication::sendEvent(k, &pre);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("山田"));
    QApplication::sendEvent(k, &commit);
    QTest::keyClicks(k, QStringLiteral("1"));
    EXPECT_EQ(k->kana(), QStringLiteral("ﾔﾏﾀﾞ1"));
    // Entering the field again starts a new reading.
    other->setFocus();
    k->setFocus();
    EXPECT_EQ(k->kana(), QString());
    k->SetKana(QStringLiteral("すずき"));
    k->SetKana(QString());
    EXPECT_EQ(k->kana(), QStringLiteral("ｽｽﾞｷ"));
    // Without KanaSw nothing is collected.
    k->KanaSw = false;
    other->setFocus();
    k->setFocus();
    QApplication::sendEvent(k, &commit);
    EXPECT_EQ(k->kana(), QString());
}

// A saved preview carries copies of its form, sub-form and picture, so it opens
// and draws the same after the originals are gone; cancelling the opening goes
// back to the document of the preview.
TEST_F(PreviewTest, SavedPreviewIsSelfContainedAndOpensAgain)
{
    QTemporaryDir source, saved;
    const QString form = source.filePath(QStringLiteral("kihon.fom"));
    writeBytes(form, QStringLiteral("TEXT;100;2700;FORM-KIHON;ＭＳ ゴシック;12;;黒;OFF;LEFT;0;0;\r\n").toUtf8());
    const QString sub = source.filePath(QStringLiteral("waku.fom"));
    writeBytes(sub, QStringLiteral("BOX;150;1600;1900;2000;4;0;黒;白;1;\r\n").toUtf8());
    const QString bmp = source.filePath(QStringLiteral("inkan.bmp"));
    QImage stamp(40, 40, QImage::Format_RGB32);
    stamp.fill(Qt::black);
    ASSERT_TRUE(stamp.save(bmp, "BMP"));
    const QString data = writeDoc(source.filePath(QStringLiteral("doc.tmp")), [&](TQuendrix& q) {
        q.NText(1050, 150, QStringLiteral("決算書 控え"), QStringLiteral("ＭＳ ゴシック"), 16, QString(),
                QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("CENTER"), 0);
        q.FormatFileName(sub, false, false, 0, 0);
        q.Image(1500, 300, 1800, 600, bmp, 0);
        q.Ejectpage();
    }, [&](TQuendrix& q) { q.FormFile = form; });
    TPQdrDEF d = def(data);
    d.FormFile = form;
    d.FORMPRINT = true;

    const QString qdr = saved.filePath(QStringLiteral("決算書控え.qdr"));
    QString askedFolder, suggested;
    auto prevFile = SetPreviewFileProc([&](bool save, const QString& folder, const QString& name) {
        EXPECT_TRUE(save);
        askedFolder = folder;
        suggested = name;
        return qdr;
    });
    QImage original;
    preview(d, [&](TImageDispForm* f) {
        EXPECT_FALSE(f->ImageOut->isVisible() || f->ImageOut->isEnabled());
        EXPECT_FALSE(f->ImageOpen->isVisible() || f->ImageOpen->isEnabled());
        f->SetZoom(10);
        original = f->PageImage();
        EXPECT_TRUE(f->ImageOutClick());
        f->CloseButton->click();
    });
    EXPECT_EQ(suggested, QStringLiteral("プレビュー試験.qdr"));
    EXPECT_EQ(askedFolder, QFileInfo(PrintErrorLogPath()).absolutePath());
    const QStringList lines = readLines(qdr);
    ASSERT_GT(lines.size(), 26);
    EXPECT_EQ(lines[6], QStringLiteral("*FORMFILE=") + saved.filePath(QStringLiteral("決算書控え.qdf")));
    EXPECT_TRUE(lines.contains(QStringLiteral("FORM;%1;FALSE;0;0;").arg(saved.filePath(QStringLiteral("決算書控え_FORMAT-1.qdf")))))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("IMAGE;1500;300;1800;600;%1;0;").arg(saved.filePath(QStringLiteral("決算書控え_inkan.bmp")))))
        << lines.join(u'\n').toStdString();
    source.remove();

    // Opened from another preview, the saved one draws as the original did.
    const QString other = writeDoc(dir.filePath(QStringLiteral("other.tmp")), [](TQuendrix& q) {
        for (int i = 1; i <= 2; ++i) {
            q.NText(100, 100, QStringLiteral("OTHER-%1").arg(i), QStringLiteral("ＭＳ 明朝"), 10, QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
            q.Ejectpage();
        }
    });
    const QString notPrint = dir.filePath(QStringLiteral("memo.qdr"));
    writeBytes(notPrint, "just a memo\r\n");
    QString pick = notPrint;
    SetPreviewFileProc([&](bool save, const QString&, const QString&) {
        EXPECT_FALSE(save);
        return pick;
    });
    TPQdrDEF o = def(other);
    preview(o, [&](TImageDispForm* f) {
        f->SetZoom(10);
        EXPECT_FALSE(f->ImageOpenClick());
        EXPECT_EQ(messages.last().Text, QStringLiteral("[QUENDRIX]印刷ファイルではありません。"));
        EXPECT_EQ(f->ShownDataFile(), other);
        pick = qdr;
        ASSERT_TRUE(f->ImageOpenClick());
        EXPECT_EQ(f->ShownDataFile(), qdr);
        EXPECT_EQ(f->PreviewPageCount(), 1);
        EXPECT_TRUE(f->ImageOpenCancel->isEnabled());
        const QImage reopened = f->PageImage();
        ASSERT_EQ(reopened.size(), original.size());
        int differ = 0;
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x)
                differ += isDark(original.pixel(x, y)) != isDark(reopened.pixel(x, y));
        EXPECT_EQ(differ, 0);
        // The picture, the sub-form's frame and the form's text are there.
        const double k = f->PixelsPerMM();
        auto mm = [k](double x, double y, double w, double h) { return QRect(int(x * k), int(y * k), int(w * k), int(h * k)); };
        EXPECT_GT(darkIn(reopened, mm(152, 32, 26, 26)), int(26 * k * 26 * k * 0.9));
        EXPECT_GT(darkIn(reopened, mm(14, 159, 2, 42)), 0);
        EXPECT_GT(darkIn(reopened, mm(10, 270, 60, 6)), 0);
        f->ImageOpenCancelClick();
        EXPECT_EQ(f->ShownDataFile(), other);
        EXPECT_EQ(f->PreviewPageCount(), 2);
        f->CloseButton->click();
    });
    SetPreviewFileProc(prevFile);
}

} // namespace

// A metafile picture does not hold the preview: the first page shows at once
// without it while it is converted and is drawn again with it when it is
// ready; the result is kept, so other zooms and pages showing it again do not
// convert it again.
TEST_F(PreviewTest, PagesShowAtOnceWhileTheirPicturesAreConverted)
{
    const QString svg = dir.filePath(QStringLiteral("blue.svg"));
    writeBytes(svg, blueSvg());
    // Each run leaves an empty file (the converter may write no bytes to files)
    // and gives its picture once the test has seen the page without it.
    const QString slow = standInConverter(
        dir.path(), QStringLiteral("slow"),
        QStringLiteral("cat > /dev/null; touch '%1/run.'$$; while [ ! -e '%1/go' ]; do sleep 0.05; done; cat '%2'").arg(dir.path(), svg));
    const QString keep = QdrSetMetafileConverter(slow);
    QdrForgetMetafiles();
    const QString wmf = dir.filePath(QStringLiteral("logo.wmf"));
    writeBytes(wmf, "bytes the stand-in does not read");
    const QString data = writeDoc(dir.filePath(QStringLiteral("pic.tmp")), [&](TQuendrix& q) {
        for (int i = 1; i <= 2; ++i) {
            q.NText(150, 150, QStringLiteral("PAGE-%1").arg(i), QStringLiteral("ＭＳ ゴシック"), 12, QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
            q.Image(200, 400, 1200, 1400, wmf, 0);
            q.Ejectpage();
        }
    });
    TPQdrDEF d = def(data);
    preview(d, [&](TImageDispForm* f) {
        // Shown while the picture is still being converted: its place is blank.
        auto centre = [&] {
            const QImage img = f->PageImage();
            const double k = f->PixelsPerMM();
            return img.pixel(QdrRound(70 * k), QdrRound(90 * k));
        };
        EXPECT_EQ(centre(), qRgb(255, 255, 255));
        writeBytes(dir.filePath(QStringLiteral("go")), "");
        EXPECT_TRUE(nvtest::waitUntil([&] { return isBlue(centre()); }));
        const int renders = f->RenderCount();
        f->SetZoom(f->Zoom() == 10 ? 12 : 10);
        EXPECT_TRUE(isBlue(centre()));
        f->GoToPage(2);
        EXPECT_TRUE(isBlue(centre()));
        EXPECT_EQ(f->RenderCount(), renders + 2);
        f->close();
    });
    QdrSetMetafileConverter(keep);
    QdrForgetMetafiles();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("run.*")}).size(), 1)
        << readBytes(PrintErrorLogPath()).toStdString();
}

// The background work of the pictures belongs to the picture store: stopping
// it (as the application's end does) ends a conversion's program at once
// instead of waiting for it, joins its thread, and the picture is converted
// again when next shown.
TEST_F(PreviewTest, StoppingThePictureWorkEndsAConversionAndItIsMadeAgain)
{
    const QString svg = dir.filePath(QStringLiteral("blue.svg"));
    writeBytes(svg, blueSvg());
    // The first run hangs (it would take a minute); the runs after it answer.
    const QString slow = standInConverter(
        dir.path(), QStringLiteral("hang"),
        QStringLiteral("cat > /dev/null; if [ ! -e '%1/hung' ]; then touch '%1/hung'; sleep 60; fi; cat '%2'").arg(dir.path(), svg));
    const QString keep = QdrSetMetafileConverter(slow);
    QdrForgetMetafiles();
    const QString wmf = dir.filePath(QStringLiteral("logo.wmf"));
    writeBytes(wmf, "bytes the stand-in does not read");
    const QString data = writeDoc(dir.filePath(QStringLiteral("pic.tmp")), [&](TQuendrix& q) {
        q.Image(200, 400, 1200, 1400, wmf, 0);
        q.Ejectpage();
    });
    auto centre = [](TImageDispForm* f) {
        const double k = f->PixelsPerMM();
        return f->PageImage().pixel(QdrRound(70 * k), QdrRound(90 * k));
    };
    TPQdrDEF d = def(data);
    preview(d, [&](TImageDispForm* f) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.filePath(QStringLiteral("hung"))); }, 10000));
        EXPECT_TRUE(f->PicturesPending());
        QElapsedTimer clock;
        clock.start();
        QdrStopMetafileWork();
        EXPECT_LT(clock.elapsed(), 5000);   // not the conversion's time bound (15 s), nor its minute
        f->close();
    });
    TPQdrDEF again = def(data);
    preview(again, [&](TImageDispForm* f) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return isBlue(centre(f)); }, 15000));
        f->close();
    });
    QdrSetMetafileConverter(keep);
    QdrForgetMetafiles();
}

// A small metafile of dotted lines from far outside its frame is drawn at the
// largest zoom within seconds; while a larger one of them is still being
// drawn, the picture of another page is drawn all the same; and stopping the
// picture work (as the program's end does) does not wait for the drawing.
TEST_F(PreviewTest, DottedLinesFromFarOutsideAPictureAreDrawnWithinBounds)
{
    QdrForgetMetafiles();
    const QString ten = dir.filePath(QStringLiteral("ten.wmf")), hundred = dir.filePath(QStringLiteral("hundred.wmf")),
                  blue = dir.filePath(QStringLiteral("blue.wmf"));
    writeBytes(ten, wmfDottedLines(10));
    writeBytes(hundred, wmfDottedLines(100));
    writeBytes(blue, wmfBlue());
    const QString data = writeDoc(dir.filePath(QStringLiteral("dots.tmp")), [&](TQuendrix& q) {
        for (const QString& wmf : {ten, hundred}) {
            q.PrintLandscape();
            q.Image(0, 0, 2970, 2100, wmf, 0);
            q.Ejectpage();
        }
        q.Image(200, 400, 1200, 1400, blue, 0);
        q.Ejectpage();
    });
    std::atomic<int> drawings{0};
    const TQdrMetafileDrawObserver keep = QdrSetMetafileDrawObserver([&] { ++drawings; });
    TPQdrDEF d = def(data);
    preview(d, [&](TImageDispForm* f) {
        f->SetZoom(20);
        QElapsedTimer clock;
        clock.start();
        // The page is one picture: its middle lies on the lines.
        auto middleInk = [&] {
            const double k = f->PixelsPerMM();
            return darkIn(f->PageImage(), QRect(QdrRound(140 * k), QdrRound(97 * k), QdrRound(17 * k), QdrRound(17 * k)));
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending() && middleInk() > 0; }, 20000));
        EXPECT_LT(clock.elapsed(), 20000);

        f->GoToPage(2);
        const int before = drawings;
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawings > before; }, 10000));   // the hundred lines begin
        f->GoToPage(3);
        auto blueShown = [&] {
            const double k = f->PixelsPerMM();
            return isBlue(f->PageImage().pixel(QdrRound(70 * k), QdrRound(90 * k)));
        };
        EXPECT_TRUE(QTest::qWaitFor(blueShown, 10000));

        f->GoToPage(2);
        (void)f->PageImage();
        clock.restart();
        QdrStopMetafileWork();
        EXPECT_LT(clock.elapsed(), 5000);
        f->close();
    });
    QdrSetMetafileDrawObserver(keep);
    QdrForgetMetafiles();
}

// A saved preview copies the files its print data names into its own folder,
// and nothing the print data names makes it lose a file or write outside that
// folder: a picture that is, through a link, the copy an earlier save made
// there keeps its bytes; links the folder holds where the
// copies go do not lead them out to the file beside the folder; a form named
// as a pipe is not waited for. What is not copied keeps its line.
TEST_F(PreviewTest, SavedPreviewCopiesStayInItsFolderAndLoseNothing)
{
    QTemporaryDir root;
    const QString saved = root.filePath(QStringLiteral("saved")), pics = root.filePath(QStringLiteral("pics"));
    ASSERT_TRUE(QDir().mkpath(saved) && QDir().mkpath(pics));
    QImage stamp(20, 20, QImage::Format_RGB32);
    stamp.fill(Qt::black);
    ASSERT_TRUE(stamp.save(saved + QStringLiteral("/ka_inkan.bmp"), "BMP"));
    ASSERT_TRUE(stamp.save(pics + QStringLiteral("/logo.bmp"), "BMP"));
    const QByteArray stampBytes = readBytes(saved + QStringLiteral("/ka_inkan.bmp"));
    ASSERT_TRUE(QFile::link(saved + QStringLiteral("/ka_inkan.bmp"), pics + QStringLiteral("/inkan.bmp")));
    const QString victim = root.filePath(QStringLiteral("victim.txt"));
    writeBytes(victim, "kept");
    for (const char* name : {"ka_logo.bmp", "ka_FORMAT-1.qdf", "ka.qdf"})
        ASSERT_TRUE(QFile::link(victim, saved + u'/' + QLatin1String(name)));
    const QString form = pics + QStringLiteral("/waku.fom");
    writeBytes(form, "BOX;150;1600;1900;2000;4;0;黒;白;1;\r\n");
    const QString pipe = root.filePath(QStringLiteral("pipe.fom"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString data = root.filePath(QStringLiteral("doc.tmp"));
    const QStringList lines{QStringLiteral("IMAGE;100;100;500;500;%1/inkan.bmp;0;").arg(pics),
                            QStringLiteral("IMAGE;600;100;900;500;%1/logo.bmp;0;").arg(pics),
                            QStringLiteral("FORM;%1;FALSE;0;0;").arg(form),
                            QStringLiteral("FORM;%1;FALSE;0;0;").arg(pipe), QStringLiteral("E;")};
    writeBytes(data, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    std::atomic<bool> done{false};
    bool ok = false;
    std::thread save([&] {
        ok = SaveQdrPreview(data, form, saved + QStringLiteral("/ka.qdr"));
        done = true;
    });
    EXPECT_TRUE(nvtest::waitUntil([&] { return done.load(); }));
    if (!done) {
        // The pipe's reader is let go, so that the test ends.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    save.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(readBytes(saved + QStringLiteral("/ka_inkan.bmp")), stampBytes);
    EXPECT_EQ(readBytes(victim), QByteArray("kept"));
    const QStringList out = readLines(saved + QStringLiteral("/ka.qdr"));
    EXPECT_EQ(out, (QStringList{QStringLiteral("IMAGE;100;100;500;500;%1/ka_inkan.bmp;0;").arg(saved), lines[1], lines[2],
                                lines[3], lines[4]}))
        << out.join(u'\n').toStdString();
}
