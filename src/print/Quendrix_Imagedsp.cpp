/*
 * Shows a print-data file, with an optional form drawn beneath it, in a modal window and starts
 * printing from there. ShowPreview() loads the settings into PrintDef, checks the files, prepares
 * the shared printer and runs the window, whose first show reads the document. A page change sets
 * PreviewPage, then the orientation, then calls layoutPage(), which takes the page image from the
 * cache or has it drawn. Pages are counted in slices on a timer, and late pictures are painted
 * into the page already shown. m_busy keeps these paths from drawing inside one another.
 */
#include "print/Quendrix_Imagedsp.h"

#include "print/QuendrixMetafile.h"

#include "print/Quendrix_Imagesave.h"
#include "print/Quendrix_PrintIng.h"
#include "print/Quendrix_Vdb.h"
#include "print/Quendrix_yohaku.h"
#include "print/QuendrixServices.h"

#include "common/uAccMessage.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The replacement lives in a function-local static, so it exists on first use, whatever the
// start-up order. While it is empty, the real dialog is used.
TQdrInputProc& inputProc()
{
    static TQdrInputProc p;
    return p;
}

TQdrSetupProc& setupProc()
{
    static TQdrSetupProc p;
    return p;
}

TQdrFileProc& fileProc()
{
    static TQdrFileProc p;
    return p;
}

// Returns the chosen path, or an empty text when the user cancels. A replacement set with
// SetPreviewFileProc() answers instead of both dialogs.
QString askFile(QWidget* parent, bool save, const QString& folder, const QString& suggested)
{
    if (fileProc())
        return fileProc()(save, folder, suggested);
    const QString filter = QStringLiteral("印刷（プレビュー）ファイルの保存 (*.qdr)");
    if (save) {
        QFileDialog dlg(parent, QString(), QDir(folder).filePath(suggested), filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets this one.
        dlg.setDefaultSuffix(QStringLiteral("qdr"));
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    }
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("*.qdr"));
}

// The folder of the print log: the Documents folder, else the home folder.
QString documentsFolder()
{
    return QFileInfo(PrintErrorLogPath()).absolutePath();
}

void logTag(const char* tag, const std::exception& e)
{
    WritePrintErrorLog(QStringLiteral("%1:%2").arg(QString::fromUtf8(tag), QString::fromUtf8(e.what())));
}

} // namespace

// Hands back the previous replacement so that a caller can restore it. Setting an empty one brings
// the real dialog back.
TQdrFileProc SetPreviewFileProc(TQdrFileProc p)
{
    TQdrFileProc old = std::move(fileProc());
    fileProc() = std::move(p);
    return old;
}

TQdrInputProc SetPreviewInputProc(TQdrInputProc p)
{
    TQdrInputProc old = std::move(inputProc());
    inputProc() = std::move(p);
    return old;
}

TQdrSetupProc SetPreviewSetupProc(TQdrSetupProc p)
{
    TQdrSetupProc old = std::move(setupProc());
    setupProc() = std::move(p);
    return old;
}

// Returns the window's close value: -1 for the previous report, 1 for the next one, 0 for a plain
// close. 0 also stands for a preview that could not be shown, so a caller cannot tell the two
// apart.
int ShowPreview(TPQdrDEF& def)
{
    // Widgets need a QApplication; under a plain QCoreApplication the cast gives null and no
    // window is tried.
    if (!PrinterReady() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    try {
        // A caller may pass PrintDef itself, which then needs no copy.
        if (&def != &PrintDef) {
            // The page-number overlay already in PrintDef survives unless the incoming settings
            // switch on their own.
            const TPAGEBANGO keep = PrintDef.PageBango;
            PrintDef = def;
            PrintDef.PageBango = def.PageBango.Switch ? def.PageBango : keep;
        }
        // From here on the corrections go into PrintDef; a separate record passed by the caller
        // stays as it was.
        TPQdrDEF& d = PrintDef;
        if (!QFileInfo::exists(d.DataFile)) {
            fnMessageDlg(QStringLiteral("<") + d.DataFile + QStringLiteral("> が見つかりません。"), mtError, mbOK);
            return 0;
        }
        if (!d.FormFile.trimmed().isEmpty() && !QFileInfo::exists(d.FormFile.trimmed())) {
            fnMessageDlg(QStringLiteral("<") + d.FormFile.trimmed() + QStringLiteral("> が見つかりません。"), mtError, mbOK);
            return 0;
        }
        TVDBPrint& vdb = TVDBPrint::Instance();
        vdb.SelectPrinter(d.PRINTERNUM);
        // Out-of-range values are replaced, not clamped: 100 copies become 1, not 99.
        if (d.Copies < 1 || d.Copies > 99)
            d.Copies = 1;
        // Zoom counts in steps of 10 %, so 5 to 20 means 50 % to 200 %, and 10 is full size.
        if (d.Zoom < 5 || d.Zoom > 20)
            d.Zoom = 10;
        // PaperSize 0 means the paper is described by name and dimensions. The number must be
        // found before the next step, which may fall back on it.
        if (d.PaperSize == 0)
            d.PaperSize = vdb.GetPaperNumber(d.PaperName, d.PaperLength, d.PaperWidth, 9);
        vdb.SetPaperSize(d.OutPutPaper != 0 ? d.OutPutPaper : d.PaperSize);
        vdb.Printer().setPageOrientation(d.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
        vdb.SetDevMode(d);
        TImageDispForm form(d, QApplication::activeWindow());
        form.exec();
        return form.FCloseBool;
    } catch (const std::exception& e) {
        logTag("PREVIEW.開始", e);
        return 0;
    }
}

// Builds and wires the widgets but reads no document; that waits for the first showEvent().
TImageDispForm::TImageDispForm(TPQdrDEF& def, QWidget* parent) : QDialog(parent), m_def(def)
{
    setWindowTitle(def.Title.isEmpty() ? QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ") : def.Title);
    setWindowState(windowState() | Qt::WindowMaximized);
    m_formPath = def.FormFile.trimmed();
    m_dataPath = def.DataFile;
    m_interp.Def = def;
    m_interp.DrawPageNo = 1;
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_dpi = s->logicalDotsPerInchX();

    auto* lay = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    auto button = [&](QPushButton*& b, const QString& text, const QString& hint, const char* name) {
        b = new QPushButton(text, this);
        b->setToolTip(hint);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so without this the Enter key would press
        // one of them.
        b->setAutoDefault(false);
        bar->addWidget(b);
    };
    button(CloseButton, QStringLiteral("閉じる"), QStringLiteral("プレビューを中止する。"), "CloseButton");
    button(PrintButton, QStringLiteral("印刷"), QStringLiteral("印刷"), "PrintButton");
    button(PrintSetupButton, QStringLiteral("ﾌﾟﾘﾝﾀ設定"), QStringLiteral("ﾌﾟﾘﾝﾀ設定"), "PrintSetupButton");
    button(SB_MARGIN, QStringLiteral("余白"), QStringLiteral("上余白・左余白を設定します"), "SB_MARGIN");
    button(ZoomJustButton, QStringLiteral("全体"), QStringLiteral("全体を表示する"), "ZoomJustButton");
    button(SpeedButton3, QStringLiteral("100%"), QStringLiteral("１００％表示"), "SpeedButton3");
    button(ZoomInButton, QStringLiteral("拡大"), QStringLiteral("拡大"), "ZoomInButton");
    button(ZoomOutButton, QStringLiteral("縮小"), QStringLiteral("縮小"), "ZoomOutButton");
    DispZoom = new QLabel(QStringLiteral("100%"), this);
    bar->addWidget(DispZoom);
    button(PgJump, QStringLiteral("Jmp"), QStringLiteral("ﾍﾟｰｼﾞ指定"), "PgJump");
    PgJump->setStyleSheet(QStringLiteral("color: red"));
    button(TopPage, QStringLiteral("|<"), QStringLiteral("先頭ﾍﾟｰｼﾞ"), "TopPage");
    button(PrevPage, QStringLiteral("<"), QStringLiteral("前ﾍﾟｰｼﾞ"), "PrevPage");
    button(NextPage, QStringLiteral(">"), QStringLiteral("次ﾍﾟｰｼﾞ"), "NextPage");
    button(LastPage, QStringLiteral(">|"), QStringLiteral("最終ﾍﾟｰｼﾞ"), "LastPage");
    WherePage = new QLabel(this);
    bar->addWidget(WherePage);
    button(CurrentPageButton, QStringLiteral("現在頁印刷"), QStringLiteral("現在のページを印刷"), "CurrentPage");
    button(ImageOut, QStringLiteral("ファイルに保存"), QString(), "ImageOut");
    button(ImageOpen, QStringLiteral("ファイルの読込"), QString(), "ImageOpen");
    button(ImageOpenCancel, QStringLiteral("ファイルの読込を取り消す"), QString(), "ImageOpenCancel");
    for (QPushButton* b : {ImageOut, ImageOpen, ImageOpenCancel}) {
        b->setVisible(false);
        b->setEnabled(false);
    }
    button(PrevPaper, QStringLiteral("前の帳票"), QString(), "PrevPaper");
    button(NextPaper, QStringLiteral("次の帳票"), QString(), "NextPaper");
    bar->addStretch();
    lay->addLayout(bar);

    ImagePaintScrollBox = new QScrollArea(this);
    ImagePaintScrollBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    PaperPanel = new QLabel();
    PaperPanel->setToolTip(QStringLiteral("印刷可能範囲"));
    PaperPanel->setFrameShape(QFrame::Box);
    // Mouse events on the paper go through eventFilter(), which turns a drag into scrolling.
    PaperPanel->installEventFilter(this);
    // The scroll area takes ownership of the panel, which is why it was created without a parent.
    // The area does not resize it, so layoutPage() sets its size.
    ImagePaintScrollBox->setWidget(PaperPanel);
    lay->addWidget(ImagePaintScrollBox, 1);

    // Report buttons and print permission.
    const bool reports = def.PrevPaperButton || def.NextPaperButton;
    // Both report buttons appear as soon as one direction exists; the missing direction is shown
    // disabled.
    PrevPaper->setVisible(reports);
    NextPaper->setVisible(reports);
    PrevPaper->setEnabled(def.PrevPaperButton);
    NextPaper->setEnabled(def.NextPaperButton);
    PrintButton->setEnabled(def.Permit);
    PrintSetupButton->setEnabled(def.Permit);
    CurrentPageButton->setEnabled(def.Permit);
    CurrentPageButton->setVisible(def.CurrentPage);

    // The close value is set before done(), because ShowPreview() reads it once exec() has
    // returned.
    connect(CloseButton, &QPushButton::clicked, this, [this] { FCloseBool = 0; done(0); });
    connect(PrevPaper, &QPushButton::clicked, this, [this] { FCloseBool = -1; done(0); });
    connect(NextPaper, &QPushButton::clicked, this, [this] { FCloseBool = 1; done(0); });
    connect(ZoomInButton, &QPushButton::clicked, this, [this] { ZoomIn(); });
    connect(ZoomOutButton, &QPushButton::clicked, this, [this] { ZoomOut(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SetZoom(10); });
    connect(ZoomJustButton, &QPushButton::clicked, this, [this] { ZoomJust(); });
    connect(TopPage, &QPushButton::clicked, this, [this] { GoToPage(1); });
    // Asking for the last page forces the full count if it has not finished yet.
    connect(LastPage, &QPushButton::clicked, this, [this] { GoToPage(PreviewPageCount()); });
    connect(PrevPage, &QPushButton::clicked, this, [this] {
        if (m_interp.PreviewPage > 1)
            GoToPage(m_interp.PreviewPage - 1);
    });
    // Tests the target through reachPage() rather than against the page count, so paging forward
    // works before the count is complete.
    connect(NextPage, &QPushButton::clicked, this, [this] {
        if (reachPage(m_interp.PreviewPage + 1))
            GoToPage(m_interp.PreviewPage + 1);
    });
    connect(PgJump, &QPushButton::clicked, this, [this] { PgJumpClick(); });
    connect(SB_MARGIN, &QPushButton::clicked, this, [this] { MarginClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(CurrentPageButton, &QPushButton::clicked, this, [this] { CurrentPageClick(); });
    connect(PrintSetupButton, &QPushButton::clicked, this, [this] { PrintSetupClick(); });
    connect(ImageOut, &QPushButton::clicked, this, [this] { ImageOutClick(); });
    connect(ImageOpen, &QPushButton::clicked, this, [this] { ImageOpenClick(); });
    connect(ImageOpenCancel, &QPushButton::clicked, this, [this] { ImageOpenCancelClick(); });
    m_indexTimer = new QTimer(this);
    // A zero interval fires whenever the event loop has nothing else waiting, so indexing goes on
    // without blocking the user.
    m_indexTimer->setInterval(0);
    connect(m_indexTimer, &QTimer::timeout, this, [this] { indexSlice(); });
    m_pictureListener = QdrAddMetafileListener([this] { picturesReady(); });
    resize(1000, 800);
}

TImageDispForm::~TImageDispForm()
{
    // The listener captures this; left registered, it would call into a destroyed window.
    QdrRemoveMetafileListener(m_pictureListener);
}

// Called when pictures have become available. Cached pages drawn without them are dropped, so
// PageImage() draws them afresh when next shown, while the page on screen is patched in place if
// it still matches the current settings.
void TImageDispForm::picturesReady()
{
    // The shown page is drawn again only where its pictures lie (drawing the
    // whole page again would cost the window as much as the zoom itself);
    // other pages are drawn when shown.
    const bool patch = m_activated && !m_busy && m_shownKey == cacheKey();
    bool dropped = false;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->PicturesPending && !(patch && it.key() == m_shownKey)) {
            it = m_cache.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    const auto shown = m_cache.find(m_shownKey);
    // A patch is possible when the current key is the one on screen and no drawing is running.
    // Otherwise, if stale pages were dropped, the current page is laid out again.
    if (patch && shown != m_cache.end() && shown->PicturesPending)
        redrawPictures(*shown);
    else if (dropped && m_activated && !m_busy)
        layoutPage();
}

// Repaints a cached page where its pictures were missing, then puts it back on the panel.
void TImageDispForm::redrawPictures(TCachedPage& page)
{
    QRegion region;
    for (const QRect& r : std::as_const(page.PendingRects))
        region += r.adjusted(-2, -2, 2, 2);   // the edge pixels a smooth scale touches
    // The shown pixmap shares the page's pixels: let go of it first, so that
    // the page is drawn on in place rather than copied whole.
    PaperPanel->setPixmap(QPixmap());
    m_busy = true;
    try {
        // The painter lives inside the try block, so it has finished with the image before the
        // pixmap is made from it.
        QPainter p(&page.Image);
        // drawPage() whitens and redraws the whole page; the clip confines that to the picture
        // areas.
        p.setClipRegion(region);
        drawPage(p, TVDBPrint::Instance().PaperSizeMMNow(), PixelsPerMM());
    } catch (const std::exception& e) {
        logTag("PREVIEW.ImageBoxPaint", e);
    }
    m_busy = false;
    // drawPage() has counted the missing pictures anew, so a page with some still loading stays
    // marked for the next call.
    page.PicturesPending = m_interp.PendingPictures > 0;
    page.PendingRects = m_interp.PendingPictureRects;
    PaperPanel->setPixmap(QPixmap::fromImage(page.Image));
}

int TImageDispForm::PrinterOrientation() const
{
    // Uses the same coding as the Orientation setting: 1 landscape, 0 portrait.
    return TVDBPrint::Instance().Printer().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

void TImageDispForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_activated) {
        m_activated = true;   // set-up runs once, not again after the dialogs the preview opens
        // Set-up happens on show because fitZoom() measures the viewport, which has no useful size
        // in the constructor.
        activate();
    }
}

void TImageDispForm::activate()
{
    try {
        // This is the value kept when the window is closed by its frame: 0 when there are report
        // buttons, otherwise 1.
        FCloseBool = PrevPaper->isVisible() || (m_def.PrevPaperButton || m_def.NextPaperButton) ? 0 : 1;
        // This zoom lasts only if fitZoom() below finds no step at which the whole page fits.
        m_zoom = (m_def.Zoom >= 5 && m_def.Zoom <= 20) ? m_def.Zoom : 10;
        DispZoom->setText(QStringLiteral("%1%").arg(m_zoom * 10));
        m_interp.Def = m_def;
        m_interp.Def.FormFile = m_formPath;
        m_interp.Def.DataFile = m_dataPath;
        readDocument();
        if (!m_formPath.isEmpty())
            m_interp.HensuuYomikomi(m_formPath, 0, 0);
        m_interp.UpdatePaperRatio(TVDBPrint::Instance().PaperSize());
        fitZoom();
        if (!m_yohaku)
            m_yohaku = new Tfmyohaku(this);
        applyOrientation();
        layoutPage();
        if (m_dataText.IndexComplete())
            countPages();   // a short report was indexed whole on the way to its first page
        showPageInfo();
    } catch (const std::exception& e) {
        logTag("PREVIEW.FormCreate", e);
    }
}

// Picks the largest zoom step at which the whole page fits the viewport, trying 200 % down to 50
// %. At 96 dpi an A4 portrait page at step 9 needs 1010 + 15 pixels in height and at step 8 needs
// 898 + 15, so a viewport 950 high and wide enough gets 80 %. If not even 50 % fits, it returns
// false and leaves the zoom alone.
bool TImageDispForm::fitZoom()
{
    const QSizeF mm = TVDBPrint::Instance().PaperSizeMMNow();
    const QSize avail = ImagePaintScrollBox->viewport()->size();
    for (int n = 20; n >= 5; --n) {
        const int w = QdrRound(m_dpi * mm.width() / 25.4 * n / 10.0) + 15;
        const int h = QdrRound(m_dpi * mm.height() / 25.4 * n / 10.0) + 15;
        if (w <= avail.width() && h <= avail.height()) {
            m_zoom = n;
            DispZoom->setText(QStringLiteral("%1%").arg(m_zoom * 10));
            return true;
        }
    }
    return false;
}

// Turns the printer to the orientation of the current page, or to the document's when the page
// names none. It must run before layoutPage(), because the paper size, and with it the image size,
// is read from the printer.
void TImageDispForm::applyOrientation()
{
    TQdrPrintText::TPageInfo info;
    if (!m_dataText.PageInfo(m_interp.PreviewPage, info))
        return;
    const int o = info.Orientation == TQdrPrintText::kDefaultOrientation ? m_def.Orientation : info.Orientation;
    if (o != PrinterOrientation())
        TVDBPrint::Instance().Printer().setPageOrientation(o == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Holds the settings that can change while one document stays open. A new setting that alters the
// drawn page must be added here, or an outdated image would be shown. The document's path is not
// part of the key, so reloadDocument() clears the cache.
QString TImageDispForm::cacheKey() const
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(m_interp.PreviewPage)
        .arg(m_zoom)
        .arg(m_def.TMARGIN)
        .arg(m_def.LMARGIN)
        .arg(m_interp.VRatio)
        .arg(m_interp.HRatio)
        .arg(PrinterOrientation())
        .arg(TVDBPrint::Instance().PaperSize());
}

// Reports on the page last requested; a page not in the cache counts as not pending.
bool TImageDispForm::PicturesPending() const
{
    const auto it = m_cache.constFind(m_shownKey);
    return it != m_cache.constEnd() && it->PicturesPending;
}

// Returns the current page from the cache, or draws it and stores it together with the areas of
// pictures still loading.
QImage TImageDispForm::PageImage()
{
    TVDBPrint& vdb = TVDBPrint::Instance();
    const QSizeF mm = vdb.PaperSizeMMNow();
    const QString key = cacheKey();
    // Recorded before the cache lookup, so that picturesReady() can find the page on a hit as
    // well.
    m_shownKey = key;
    const auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return it->Image;
    // A request arriving while another page is being drawn gets a null image instead of a nested
    // drawing.
    if (m_busy)
        return QImage();
    m_busy = true;
    const double ppm = PixelsPerMM();
    // At least one pixel each way, since a painter cannot open on an empty image.
    QImage img(std::max(1, QdrRound(mm.width() * ppm)), std::max(1, QdrRound(mm.height() * ppm)), QImage::Format_RGB32);
    // QImage wants dots per metre: 96 dpi is 96 / 0.0254, about 3780. The zoom is not included.
    img.setDotsPerMeterX(QdrRound(m_dpi / 0.0254));
    img.setDotsPerMeterY(QdrRound(m_dpi / 0.0254));
    try {
        QPainter p(&img);
        drawPage(p, mm, ppm);
    } catch (const std::exception& e) {
        logTag("PREVIEW.ImageBoxPaint", e);
    }
    // Cleared after a failure too; otherwise no further page could be drawn.
    m_busy = false;
    ++m_renders;
    m_cache.insert(key, TCachedPage{m_interp.PreviewPage, img, m_interp.PendingPictures > 0, m_interp.PendingPictureRects});
    trimCache();
    return img;
}

// Draws the current page: white paper, the printable-area frame, the form, then the data on top of
// the form. Both PageImage() and redrawPictures() use it, the latter with a clip set.
void TImageDispForm::drawPage(QPainter& p, const QSizeF& mm, double ppm)
{
    TVDBPrint& vdb = TVDBPrint::Instance();
    // A new QImage has undefined pixels and a patched one still shows the old page, so the paper
    // is painted first.
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(p.device()->width(), p.device()->height())), Qt::white);
    // The printable area of the printer, as a dotted blue frame.
    const QRectF pa = vdb.PrintableAreaTenths();
    QPen frame(Qt::blue);
    frame.setStyle(Qt::DotLine);
    // Width 0 makes a cosmetic pen, one pixel wide at any scale.
    frame.setWidth(0);
    p.setPen(frame);
    // Turns tenths of a millimetre into pixels: at 4 pixels per millimetre k is 0.4, so an edge at
    // 50 tenths (5 mm) lands on pixel 20.
    const double k = ppm / 10.0;
    p.drawRect(QRectF(pa.left() * k, pa.top() * k, pa.width() * k, pa.height() * k));
    p.setPen(Qt::black);
    TQdrCanvas cv;
    cv.Painter = &p;
    cv.IsPrinter = false;
    cv.DPI = QdrRound(m_dpi);
    // Pixels per tenth of a millimetre at 100 %, as an inch has 254 tenths; the zoom is passed
    // separately.
    cv.XScale = cv.YScale = m_dpi / 254.0;
    cv.Zoom = m_zoom;
    cv.PaperLengthMM = QdrRound(mm.height());
    // The screen does not wait for pictures. Missing ones are noted as pending and painted later
    // through picturesReady().
    cv.WaitForPictures = false;
    // The pending state is kept per drawing, so what an earlier page left must go first.
    m_interp.PendingPictures = 0;
    m_interp.PendingPictureRects.clear();
    // Copied at each drawing because the margin dialog and a loaded preview change m_def.
    m_interp.Def = m_def;
    m_interp.Def.FormFile = m_formPath;
    m_interp.Def.DataFile = m_dataPath;
    m_interp.LeftOffset = m_def.LMARGIN;
    m_interp.TopOffset = m_def.TMARGIN;
    m_interp.EvenPageOffset = m_def.ELMARGIN;
    const int page = m_interp.PreviewPage;
    const bool even = page % 2 == 0;
    // The form groups repeat over the pages. With FormGroupCount 2 the pages 1, 2, 3, 4 give g =
    // 1, 2, 3, 1, and the data pass receives 0, 1, 2, 0. With 0 every page gives g = 1.
    int g = page % (m_interp.FormGroupCount + 1);
    if (g == 0)
        g = m_interp.FormGroupCount + 1;
    if (!m_formPath.isEmpty() && m_formRead) {
        // Drawing reads forward through the text, so each pass starts again at the top before
        // skipping to its page.
        m_formText.Reset();
        if (m_interp.SkipToPage(m_formText, page, true))
            m_interp.ImageOut(QStringLiteral("FOM"), m_formText, cv, even, 0, 0, 0);
    }
    if (m_dataPath.isEmpty()) {
        fnMessageDlg(QStringLiteral("印刷ファイルの指定がありません。"), mtError, mbOK);
    } else if (!m_dataRead) {
        fnMessageDlg(QStringLiteral("\"") + m_dataPath + QStringLiteral("\"が見つかりません。"), mtError, mbOK);
    } else {
        m_dataText.Reset();
        if (m_interp.SkipToPage(m_dataText, page, false)) {
            TQdrPrintText::TPageInfo info;
            // While the full count is still running, the number list may not reach this page yet;
            // the pages indexed so far are numbered then.
            if (m_interp.PageNumberList.size() < page && m_dataText.PageInfo(page, info))
                m_interp.NumberIndexedPages(m_dataText);
            m_interp.DrawPageNo = page;
            m_interp.ImageOut(QStringLiteral("DAT"), m_dataText, cv, even, g - 1, 0, 0);
        }
    }
}

void TImageDispForm::trimCache()
{
    // Only the pages near the shown one stay; of those, at most one image per
    // page and setting beyond a small number (zoom changes add more).
    const int shown = m_interp.PreviewPage;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (std::abs(it->Page - shown) > kCachedPagesAround)
            it = m_cache.erase(it);
        else
            ++it;
    }
    // The limit allows four images per page in the window: with kCachedPagesAround at 2 it would
    // be 4 * 5 = 20.
    const int most = 4 * (2 * kCachedPagesAround + 1);
    while (m_cache.size() > most) {
        // Far pages go first.
        auto far = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (std::abs(it->Page - shown) > std::abs(far->Page - shown))
                far = it;
        m_cache.erase(far);
    }
}

// Opens the data and form texts and resets the page state to page 1 of an uncounted document. A
// failed open is only noted in a flag; drawPage() tells the user about missing data.
void TImageDispForm::readDocument()
{
    m_dataRead = !m_dataPath.isEmpty() && m_dataText.Open(m_dataPath);
    m_formRead = !m_formPath.isEmpty() && m_formText.Open(m_formPath);
    // Replaces whatever the text object held with an empty document, so that the paging calls do
    // not work on the previous one.
    if (!m_dataRead)
        m_dataText.SetText(QString(), m_dataPath);
    m_interp.PageNumberList.clear();
    m_interp.NumberedPageCount = 0;
    m_interp.PreviewPage = 1;
    m_interp.PreviewPageCount = 1;
    m_counted = false;
    // A page-number format that shows the total needs the whole count before
    // the first page is drawn; otherwise the count goes on between events.
    if (m_def.PageBango.Switch && m_def.PageBango.ParamCount == 2)
        countPages();
    else
        m_indexTimer->start();
}

// Indexes up to 1 MiB per timer tick, so the window stays responsive on long reports; the tick
// that completes the index also finishes the count.
void TImageDispForm::indexSlice()
{
    if (m_dataText.IndexMore(1024 * 1024))
        countPages();
}

// Finishes the count at once, whether the timer, a jump or the page-number format asked for it,
// and stops the background indexing.
void TImageDispForm::countPages()
{
    m_indexTimer->stop();
    const int shown = m_interp.PreviewPage;
    m_interp.TotalPreviewPages(m_dataText, m_formPath.isEmpty() ? nullptr : &m_formText);
    // The shown page is kept across the count and limited to the real range. std::clamp needs the
    // count to be at least 1 here.
    m_interp.PreviewPage = std::clamp(shown, 1, m_interp.PreviewPageCount);
    m_counted = true;
    showPageInfo();
}

// Tells whether a page exists while doing as little counting as possible. A page already found in
// an unfinished index is accepted at once; otherwise the count is completed. Asking for page 500
// of a 3-page report counts to 3 and returns false.
bool TImageDispForm::reachPage(int page)
{
    if (page < 1)
        return false;
    if (!m_counted) {
        TQdrPrintText::TPageInfo info;
        const bool found = m_dataText.PageInfo(page, info);
        if (found && !m_dataText.IndexComplete())
            return true;
        countPages();
    }
    return page <= m_interp.PreviewPageCount;
}

int TImageDispForm::PreviewPageCount()
{
    if (!m_counted)
        countPages();
    return m_interp.PreviewPageCount;
}

// Puts the current page on the panel, from the cache where possible; it is the common last step
// after a change of page, zoom, margins or paper.
void TImageDispForm::layoutPage()
{
    try {
        const QImage img = PageImage();
        PaperPanel->setPixmap(QPixmap::fromImage(img));
        // The two extra pixels leave room for the one-pixel frame on each side.
        PaperPanel->resize(img.size() + QSize(2, 2));
    } catch (const std::exception& e) {
        logTag("PREVIEW.FormResize", e);
    }
}

void TImageDispForm::showPageInfo()
{
    // Until the count is finished the total is shown as an ellipsis.
    WherePage->setText(m_counted ? QStringLiteral("%1/%2").arg(m_interp.PreviewPage).arg(m_interp.PreviewPageCount)
                                 : QStringLiteral("%1/…").arg(m_interp.PreviewPage));
    DispZoom->setText(QStringLiteral("%1%").arg(m_zoom * 10));
}

// Ignores a step outside 5 to 20 and the step already in use, which saves a needless layout.
void TImageDispForm::SetZoom(int step)
{
    if (step < 5 || step > 20 || step == m_zoom)
        return;
    m_zoom = step;
    layoutPage();
    showPageInfo();
}

void TImageDispForm::ZoomIn()
{
    if (m_zoom < 20)
        SetZoom(m_zoom + 1);
}

void TImageDispForm::ZoomOut()
{
    if (m_zoom > 5)
        SetZoom(m_zoom - 1);
}

void TImageDispForm::ZoomJust()
{
    // When no step fits, the view stays as it is.
    if (fitZoom()) {
        layoutPage();
        showPageInfo();
    }
}

// Shows the given page; one outside the document leaves the view unchanged. PreviewPage has to be
// set first, because applyOrientation() and the cache key both read it.
void TImageDispForm::GoToPage(int page)
{
    if (!reachPage(page))
        return;
    m_interp.PreviewPage = page;
    m_interp.DrawPageNo = page;
    applyOrientation();
    layoutPage();
    showPageInfo();
}

// Cancelling changes nothing and an answer that is not a number goes to page 1. "0" is a number,
// so it reaches GoToPage() and is refused there.
void TImageDispForm::PgJumpClick()
{
    try {
        std::optional<QString> answer;
        const QString caption = QStringLiteral("ページ指定");
        const QString prompt = QStringLiteral("表示したいページ番号を入力してください");
        if (inputProc()) {
            answer = inputProc()(caption, prompt, QStringLiteral("1"));
        } else {
            bool ok = false;
            const QString t = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, QStringLiteral("1"), &ok);
            if (ok)
                answer = t;
        }
        if (!answer)
            return;
        bool ok = false;
        int n = answer->trimmed().toInt(&ok);
        if (!ok)
            n = 1;
        GoToPage(n);
    } catch (const std::exception& e) {
        logTag("ImageDispForm.PgJumpClick", e);
    }
}

void TImageDispForm::MarginClick()
{
    try {
        m_yohaku->SetTOPMargin(m_def.TMARGIN);
        m_yohaku->SetLEFTMargin(m_def.LMARGIN);
        // The ratios belong to the document's own paper, so they are offered and stored only while
        // the printer is set to that paper.
        const bool samePaper = TVDBPrint::Instance().PaperSize() == m_def.PaperSize;
        m_yohaku->SetSpacingVisible(samePaper);
        if (samePaper) {
            m_yohaku->SetTATEHOSEI(m_def.V_RATIO);
            m_yohaku->SetYOKOHOSEI(m_def.H_RATIO);
        }
        if (m_yohaku->exec() == QDialog::Accepted) {
            m_def.TMARGIN = m_yohaku->FTOPMargin;
            m_def.LMARGIN = m_yohaku->FLEFTMargin;
            if (samePaper) {
                // A ratio of 0 is taken as 1000, the default of both ratios.
                m_def.V_RATIO = m_yohaku->FVRATIO == 0 ? 1000 : m_yohaku->FVRATIO;
                m_def.H_RATIO = m_yohaku->FHRATIO == 0 ? 1000 : m_yohaku->FHRATIO;
            }
        }
        // Runs after a cancel as well; margins and ratios are then unchanged, so the cache key can
        // match and the page need not be drawn again.
        m_interp.Def = m_def;
        m_interp.UpdatePaperRatio(TVDBPrint::Instance().PaperSize());
        layoutPage();
    } catch (const std::exception& e) {
        logTag("PREVIEW.余白設定", e);
    }
}

// Prints the whole document from a copy of the settings, with the print dialog on and zoom 10,
// then puts the preview back to the page and orientation it had.
void TImageDispForm::PrintClick()
{
    // The button is disabled without permission; this also stops a direct call.
    if (!m_def.Permit)
        return;
    const int keepPage = m_interp.PreviewPage;
    const int keepOrientation = PrinterOrientation();
    const bool keepDlg = m_def.ShowDLG;
    const int keepZoom = m_def.Zoom;
    TPQdrDEF run = m_def;
    run.FormFile = m_formPath;
    run.DataFile = m_dataPath;
    run.ShowDLG = true;
    run.Zoom = 10;
    run.PRINTERNUM = TVDBPrint::Instance().CurrentPrinterIndex();
    run.PaperSize = m_def.PaperSize;
    RunPrint(run);
    m_def.ShowDLG = keepDlg;
    m_def.Zoom = keepZoom;
    // The preview and the print work on the same printer object, so the orientation is put back
    // before the page size is read again.
    TVDBPrint::Instance().Printer().setPageOrientation(keepOrientation == 1 ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    m_interp.PreviewPage = m_interp.DrawPageNo = keepPage;
    layoutPage();
    showPageInfo();
}

// Prints the shown page in the orientation shown. Unlike PrintClick() it leaves ShowDLG as the
// document set it.
void TImageDispForm::CurrentPageClick()
{
    if (!m_def.Permit)
        return;
    TPQdrDEF run = m_def;
    run.FormFile = m_formPath;
    run.DataFile = m_dataPath;
    run.Zoom = 10;
    run.PRINTERNUM = TVDBPrint::Instance().CurrentPrinterIndex();
    PrintCurrentPage(run, m_interp.PreviewPage, PrinterOrientation());
    m_interp.DrawPageNo = m_interp.PreviewPage;
    layoutPage();
}

void TImageDispForm::PrintSetupClick()
{
    if (setupProc()) {
        setupProc()(this);
    } else {
        QPageSetupDialog dlg(&TVDBPrint::Instance().Printer(), this);
        dlg.exec();
    }
    // The dialog may have changed paper or orientation. Both are in the cache key, so a change
    // leads to a new drawing.
    m_interp.UpdatePaperRatio(TVDBPrint::Instance().PaperSize());
    layoutPage();
}

// The Escape key ends here as well as the window frame.
void TImageDispForm::reject()
{
    // Closing by the window frame keeps the value set at activation.
    done(0);
}

// Scrolls the view by dragging the paper with the left button. Each event is still passed on to
// the base class.
bool TImageDispForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == PaperPanel) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Starts a drag only when no other button is held down.
            if (m->button() == Qt::LeftButton && m->buttons() == Qt::LeftButton) {
                m_drag = m->globalPosition().toPoint();
                m_dragging = true;
                PaperPanel->setCursor(Qt::SizeAllCursor);
            }
        } else if (e->type() == QEvent::MouseMove && m_dragging) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Global positions are used because the panel itself moves while scrolling, which
            // would distort positions relative to it. Moving the mouse 10 pixels right gives -10,
            // so the paper follows the pointer.
            const QPoint d = m_drag - m->globalPosition().toPoint();
            QScrollBar* h = ImagePaintScrollBox->horizontalScrollBar();
            QScrollBar* v = ImagePaintScrollBox->verticalScrollBar();
            h->setValue(std::max(0, h->value() + d.x()));
            v->setValue(std::max(0, v->value() + d.y()));
            // The start point moves along, so the next event adds only its own distance.
            m_drag = m->globalPosition().toPoint();
        } else if (e->type() == QEvent::MouseButtonRelease && m_dragging) {
            m_dragging = false;
            PaperPanel->unsetCursor();
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---- saved previews ----

bool TImageDispForm::ImageOutClick()
{
    try {
        // Takes the part of the title after the last slash and before the last dot:
        // "report.v2.txt" suggests "report.v2".
        QString suggested = QFileInfo(m_def.Title).completeBaseName();
        suggested.replace(u'/', u'_');
        if (suggested.isEmpty())
            suggested = QStringLiteral("preview");
        const QString path = askFile(this, true, documentsFolder(), suggested + QStringLiteral(".qdr"));
        if (path.isEmpty())
            return false;
        // Holds back page drawing while the file is written; the catch block clears it too, or the
        // preview would stay blocked.
        m_busy = true;
        QString error;
        const bool ok = SaveQdrPreview(m_dataPath, m_formPath, path, &error);
        m_busy = false;
        // A failed save goes to the log and into the return value; no message is shown here.
        if (!ok)
            WritePrintErrorLog(QStringLiteral("PREVIEW.Text作成:%1").arg(error));
        return ok;
    } catch (const std::exception& e) {
        m_busy = false;
        logTag("PREVIEW.Text作成", e);
        return false;
    }
}

bool TImageDispForm::ImageOpenClick()
{
    try {
        const QString path = askFile(this, false, documentsFolder(), QString());
        if (path.isEmpty())
            return false;
        TQdrSavedHeader h;
        // The header and the form file are checked before anything is changed, so a refused file
        // leaves the current preview intact.
        if (!ReadQdrHeader(path, h)) {
            fnMessageDlg(QStringLiteral("[QUENDRIX]印刷ファイルではありません。"), mtError, mbOK);
            return false;
        }
        if (!h.FormFile.isEmpty() && !QFileInfo::exists(h.FormFile)) {
            fnMessageDlg(QStringLiteral("<") + h.FormFile + QStringLiteral("> が見つかりません。"), mtError, mbOK);
            return false;
        }
        // Kept only on the first load. Opening a second saved file must not replace the original
        // document that the cancel button returns to.
        if (!m_kept)
            m_kept = TKeptDocument{m_dataPath,     m_formPath,       m_def.PaperSize,  m_def.OutPutPaper,
                                   m_def.Orientation, m_def.TMARGIN, m_def.LMARGIN,    m_def.NETCOLOR1,
                                   m_def.NETCOLOR2,   m_def.UserColor1, m_def.UserColor2, m_def.FORMPRINT};
        // The saved file itself becomes the data file, while the form is the one its header names.
        m_dataPath = path;
        m_formPath = h.FormFile;
        m_def.PaperSize = h.PaperSize;
        m_def.OutPutPaper = h.OutPutPaper;
        m_def.Orientation = h.Orientation;
        m_def.TMARGIN = h.TopMargin;
        m_def.LMARGIN = h.LeftMargin;
        m_def.NETCOLOR1 = h.NetColor1;
        m_def.NETCOLOR2 = h.NetColor2;
        m_def.UserColor1 = h.UserColor1;
        m_def.UserColor2 = h.UserColor2;
        m_def.FORMPRINT = h.FormPrint;
        reloadDocument();
        ImageOpenCancel->setEnabled(true);
        return true;
    } catch (const std::exception& e) {
        logTag("PREVIEW.Text読込", e);
        return false;
    }
}

// Returns to the document that was open before the first load; without one it does nothing.
void TImageDispForm::ImageOpenCancelClick()
{
    try {
        if (!m_kept)
            return;
        const TKeptDocument k = *m_kept;
        // Emptied so that a later load records the document again.
        m_kept.reset();
        m_dataPath = k.DataPath;
        m_formPath = k.FormPath;
        m_def.PaperSize = k.PaperSize;
        m_def.OutPutPaper = k.OutPutPaper;
        m_def.Orientation = k.Orientation;
        m_def.TMARGIN = k.TMARGIN;
        m_def.LMARGIN = k.LMARGIN;
        m_def.NETCOLOR1 = k.NETCOLOR1;
        m_def.NETCOLOR2 = k.NETCOLOR2;
        m_def.UserColor1 = k.UserColor1;
        m_def.UserColor2 = k.UserColor2;
        m_def.FORMPRINT = k.FORMPRINT;
        reloadDocument();
        ImageOpenCancel->setEnabled(false);
    } catch (const std::exception& e) {
        logTag("PREVIEW.読込取消", e);
    }
}

// Starts over with the current paths and settings, after a load or its cancellation; the caller
// must have set them before.
void TImageDispForm::reloadDocument()
{
    TVDBPrint& vdb = TVDBPrint::Instance();
    // The printer is set first, as the paper ratio and the page layout below are taken from it.
    vdb.SetPaperSize(m_def.OutPutPaper != 0 ? m_def.OutPutPaper : m_def.PaperSize);
    vdb.Printer().setPageOrientation(m_def.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A new interpreter drops the state gathered from the previous document, so its settings and
    // paths are filled in again.
    m_interp = TQdrInterpreter();
    m_interp.Def = m_def;
    m_interp.Def.FormFile = m_formPath;
    m_interp.Def.DataFile = m_dataPath;
    m_interp.DrawPageNo = 1;
    readDocument();
    if (!m_formPath.isEmpty())
        m_interp.HensuuYomikomi(m_formPath, 0, 0);
    m_interp.UpdatePaperRatio(vdb.PaperSize());
    // The key does not name the document, so without this page 1 of the old one could be shown for
    // the new.
    m_cache.clear();
    m_interp.PreviewPage = 1;
    applyOrientation();
    layoutPage();
    // readDocument() may already have counted the pages for a page-number format with a total, so
    // a second count is avoided.
    if (m_dataText.IndexComplete() && !m_counted)
        countPages();
    showPageInfo();
}
