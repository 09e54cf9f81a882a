#pragma once
// The push button of every dialog: paints itself (gradient or plain colour, up to
// two caption lines, one picture, a frame by style, a pressed look and a focus
// mark), gives its modal result to the dialog on a click and answers Enter (when
// focused) and Escape (when Cancel is on).
//
// Modal result: a click stores ModalResult in the window's "ModalResult" property,
// emits clicked(), and then, when the window is a QDialog and the property is still
// not 0, ends the dialog with it. A click handler cancels the close by setting the
// property to 0, as handlers of the platform's buttons reset the form's result.

#include "ui/FenmorEditLib.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class TxPlButton;

enum class TxPlBtnAlignment : std::uint8_t { taCenter, taLeft, taRight, taEven };
enum TxPlButtonStyle : std::uint8_t { bsNormal, bsFlat, bsFlatNoFrame, bsRoundRect, bsRoundRectNoFrame };
enum TxPlBtnFrameType : std::uint8_t { bffFlat, bffEtched, bffBump };

class TxPlBtnCaption {
public:
    explicit TxPlBtnCaption(TxPlButton* owner) : m_owner(owner) {}
    QString Caption() const { return m_caption; }
    void setCaption(const QString& s);
    TxPlBtnAlignment Alignment() const { return m_alignment; }
    void setAlignment(TxPlBtnAlignment a);
    int Left() const { return m_left; }
    void setLeft(int v);
    int Right() const { return m_right; }
    void setRight(int v);
    void Assign(const TxPlBtnCaption& other);

private:
    void changed();
    TxPlButton* m_owner;
    QString m_caption;
    TxPlBtnAlignment m_alignment = TxPlBtnAlignment::taCenter;
    int m_left = 0;
    int m_right = 0;
};

class TxPlBtnImage {
public:
    explicit TxPlBtnImage(TxPlButton* owner) : m_owner(owner) {}
    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap& p);
    int Left() const { return m_left; }
    void setLeft(int v);
    int Top() const { return m_top; }
    void setTop(int v);
    bool TransParent() const { return m_transparent; }
    void setTransParent(bool on);
    bool Visible() const { return m_visible; }
    void setVisible(bool on);
    bool VertCenter() const { return m_vertCenter; }
    void setVertCenter(bool on);
    bool HorzCenter() const { return m_horzCenter; }
    void setHorzCenter(bool on);
    void Assign(const TxPlBtnImage& other);

private:
    friend class TxPlButton;
    void changed();
    TxPlButton* m_owner;
    QPixmap m_picture;
    int m_left = 10;
    int m_top = 0;
    bool m_transparent = false;
    bool m_visible = true;
    bool m_vertCenter = true;
    bool m_horzCenter = false;
};

// Layout rules of the button, free of painting.
// Tops of the two caption lines; captionTop is the stored top used without
// vertical centring and receives the computed one with it.
void fnPlBtnCaptionTops(int height, int hA, int hB, bool hasA, bool hasB, int lineSpace, bool vertCenter,
                        int& captionTop, int& topA, int& topB);
// x of each character of an evenly spread line (taEven) of the given character widths.
QVector<int> fnPlBtnEvenPositions(const QVector<int>& charWidths, int left, int right, int buttonWidth);
// Colour of gradient row y of a button height rows high.
QColor fnPlBtnGradientColor(const QColor& begin, const QColor& end, int y, int height);

class TxPlButton : public QWidget {
    Q_OBJECT
public:
    explicit TxPlButton(QWidget* parent = nullptr);
    ~TxPlButton() override;

    TxPlButtonStyle ButtonStyle() const { return m_style; }
    void setButtonStyle(TxPlButtonStyle s);
    bool Cancel() const { return m_cancel; }
    void setCancel(bool on) { m_cancel = on; }
    TxPlBtnCaption& CaptionA() { return m_captionA; }
    TxPlBtnCaption& CaptionB() { return m_captionB; }
    void setCaptionA(const TxPlBtnCaption& c) { m_captionA.Assign(c); }
    void setCaptionB(const TxPlBtnCaption& c) { m_captionB.Assign(c); }
    int CaptionLineSpace() const { return m_lineSpace; }
    void setCaptionLineSpace(int v) { m_lineSpace = v; update(); }
    int CaptionTop() const { return m_captionTop; }
    void setCaptionTop(int v);
    bool CaptionVertCenter() const { return m_captionVertCenter; }
    void setCaptionVertCenter(bool on) { m_captionVertCenter = on; update(); }
    TxPlBtnFrameType FlatFrameType() const { return m_frameType; }
    void setFlatFrameType(TxPlBtnFrameType t) { m_frameType = t; update(); }
    bool Gradation() const { return m_gradation; }
    void setGradation(bool on) { m_gradation = on; update(); }
    QColor GradBeginColor() const { return m_gradBegin; }
    void setGradBeginColor(const QColor& c) { m_gradBegin = c; update(); }
    QColor GradEndColor() const { return m_gradEnd; }
    void setGradEndColor(const QColor& c) { m_gradEnd = c; update(); }
    QColor Color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; update(); }
    bool HasFocus() const { return m_hasFocus; }
    void setHasFocus(bool on);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int r) { m_modalResult = r; }
    TxPlBtnImage& Image() { return m_image; }
    void setImage(const TxPlBtnImage& i) { m_image.Assign(i); }
    int RoundDiameter() const { return m_roundDiameter; }
    void setRoundDiameter(int d);
    bool Pressed() const { return m_pressed; }

    // The click: modal result to the window, clicked(), repaint.
    void Click();

    QSize sizeHint() const override { return {75, 26}; }

signals:
    void clicked();
    void mouseEnter();
    void mouseLeave();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyRegion();
    void watchWindow();
    void drawCaption(class QPainter& p, const TxPlBtnCaption& c, int top, int offset);

    TxPlButtonStyle m_style = bsNormal;
    bool m_cancel = false;
    TxPlBtnCaption m_captionA{this};
    TxPlBtnCaption m_captionB{this};
    int m_lineSpace = 4;
    int m_captionTop = 0;
    bool m_captionVertCenter = true;
    TxPlBtnFrameType m_frameType = bffFlat;
    bool m_gradation = true;
    QColor m_gradBegin{255, 255, 255};
    QColor m_gradEnd{0xC0, 0xC0, 0xC0};
    QColor m_color{0xF0, 0xF0, 0xF0};
    bool m_hasFocus = true;
    int m_modalResult = 0;
    TxPlBtnImage m_image{this};
    int m_roundDiameter = 10;
    bool m_pressed = false;
    QPointer<QWidget> m_watched;
};
