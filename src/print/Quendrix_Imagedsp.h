#pragma once
// The print preview: a modal window that shows a print-data file page by page
// with its form underneath, as the printer would print it, with zoom, page
// navigation, margin and spacing adjustment and printing.
//
// The data and form files are read from the files page by page. The first page
// shows as soon as its own lines are found; the rest of the report is indexed
// (pages, numbers, orientations) in slices between the window's events, so a
// long report opens at once and the total appears when counted. Pages are drawn by the page interpreter into an image at the
// screen's resolution (zoom step 10 is the real size); the images of the pages
// around the shown one are kept (per page, zoom, margins, ratios and
// orientation), so moving back and forth does not redraw, while a long report
// never holds more than a few pages in memory. A metafile picture is not
// waited for, nor drawn on the window's thread: the page shows without it
// (or with an image of it at another size) while it is converted and drawn
// at the page's size in the background, and is drawn again once it is ready.

#include "print/Quendrix_Edit.h"
#include "print/QuendrixInterpreter.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPoint>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class Tfmyohaku;

// The preview entry: 1 next report (or closed while the report buttons are
// hidden), -1 previous report, 0 cancelled or not started.
int ShowPreview(TPQdrDEF& def);

// The page-number question of the preview (tests answer it).
using TQdrInputProc = std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                                          const QString& value)>;
TQdrInputProc SetPreviewInputProc(TQdrInputProc p);
// The printer set-up dialog of the preview (tests replace it).
using TQdrSetupProc = std::function<void(QWidget* parent)>;
TQdrSetupProc SetPreviewSetupProc(TQdrSetupProc p);

// The file question of the saved previews: a .qdr to write (save) or to read,
// starting in `folder` with `suggested`; empty when cancelled (tests answer it).
using TQdrFileProc = std::function<QString(bool save, const QString& folder, const QString& suggested)>;
TQdrFileProc SetPreviewFileProc(TQdrFileProc p);

class TImageDispForm : public QDialog {
public:
    explicit TImageDispForm(TPQdrDEF& def, QWidget* parent = nullptr);
    ~TImageDispForm() override;

    int FCloseBool = 0;
    int Zoom() const { return m_zoom; }
    int PreviewPage() const { return m_interp.PreviewPage; }
    // The page count (counts the rest of the report first when that is not done yet).
    int PreviewPageCount();
    // True once the whole report has been indexed.
    bool PagesCounted() const { return m_counted; }
    int PrinterOrientation() const;
    // The image of the shown page (drawn when needed).
    QImage PageImage();
    double PixelsPerMM() const { return m_dpi / 25.4 * m_zoom / 10.0; }
    Tfmyohaku* MarginDialog() const { return m_yohaku; }

    // Actions of the buttons.
    void SetZoom(int step);
    void ZoomIn();
    void ZoomOut();
    void ZoomJust();
    void GoToPage(int page);
    void PgJumpClick();
    void MarginClick();
    void PrintClick();
    void CurrentPageClick();
    void PrintSetupClick();
    // Saved previews (their buttons are hidden and disabled: not offered to users).
    bool ImageOutClick();
    bool ImageOpenClick();
    void ImageOpenCancelClick();
    QString ShownDataFile() const { return m_dataPath; }
    QString ShownFormFile() const { return m_formPath; }
    int CacheSize() const { return int(m_cache.size()); }
    // Pages on either side of the shown one whose images are kept.
    static constexpr int kCachedPagesAround = 2;
    int RenderCount() const { return m_renders; }
    // True while the shown page lacks a metafile picture, or shows it at
    // another size, because it is still being converted or drawn.
    bool PicturesPending() const;

    QPushButton* CloseButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* PrintSetupButton = nullptr;
    QPushButton* SB_MARGIN = nullptr;
    QPushButton* ZoomJustButton = nullptr;
    QPushButton* SpeedButton3 = nullptr;
    QPushButton* ZoomInButton = nullptr;
    QPushButton* ZoomOutButton = nullptr;
    QPushButton* PgJump = nullptr;
    QPushButton* TopPage = nullptr;
    QPushButton* PrevPage = nullptr;
    QPushButton* NextPage = nullptr;
    QPushButton* LastPage = nullptr;
    QPushButton* CurrentPageButton = nullptr;
    QPushButton* PrevPaper = nullptr;
    QPushButton* NextPaper = nullptr;
    QPushButton* ImageOut = nullptr;
    QPushButton* ImageOpen = nullptr;
    QPushButton* ImageOpenCancel = nullptr;
    QLabel* DispZoom = nullptr;
    QLabel* WherePage = nullptr;
    QScrollArea* ImagePaintScrollBox = nullptr;
    QLabel* PaperPanel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void activate();
    void layoutPage();
    void applyOrientation();
    void showPageInfo();
    bool fitZoom();
    void reloadDocument();
    void readDocument();
    // Indexes another slice of the report; stops the timer when done.
    void indexSlice();
    // Completes the index and takes the page count and orientations from it.
    void countPages();
    // Makes page `page` known when the index can reach it; false when the
    // report has fewer pages.
    bool reachPage(int page);
    void trimCache();
    QString cacheKey() const;

    // What opening a saved preview replaced, for its cancel.
    struct TKeptDocument {
        QString DataPath, FormPath;
        int PaperSize = 0, OutPutPaper = 0, Orientation = 0, TMARGIN = 0, LMARGIN = 0;
        TQdrColor NETCOLOR1 = 0, NETCOLOR2 = 0, UserColor1 = 0, UserColor2 = 0;
        bool FORMPRINT = false;
    };
    std::optional<TKeptDocument> m_kept;

    TPQdrDEF& m_def;
    TQdrInterpreter m_interp;
    QString m_formPath, m_dataPath;
    Tfmyohaku* m_yohaku = nullptr;
    int m_zoom = 10;
    double m_dpi = 96;
    bool m_activated = false;
    bool m_busy = false;
    TQdrPrintText m_dataText, m_formText;   // the shown document
    bool m_dataRead = false, m_formRead = false;
    bool m_counted = false;
    QTimer* m_indexTimer = nullptr;
    struct TCachedPage {
        int Page = 0;
        QImage Image;
        bool PicturesPending = false;   // drawn while a picture was being converted or drawn
        QList<QRect> PendingRects;      // where those pictures lie on the image
    };
    // A picture converted or drawn in the background: the shown page is drawn
    // again where its pictures lie; other pages drawn without them are dropped.
    void picturesReady();
    // Draws the page (printable frame, form, data) on `p`, over white.
    void drawPage(QPainter& p, const QSizeF& mm, double ppm);
    // Draws the shown page again within the rectangles of its pictures still left out.
    void redrawPictures(TCachedPage& page);
    int m_pictureListener = 0;
    QHash<QString, TCachedPage> m_cache;
    QString m_shownKey;   // of the page image last asked for
    int m_renders = 0;
    QPoint m_drag;
    bool m_dragging = false;
};
