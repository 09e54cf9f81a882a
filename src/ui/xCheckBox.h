#pragma once
// Check box that moves the focus with Enter and the arrow keys of its KeyStyles.

#include "ui/FenmorEditLib.h"

#include <QCheckBox>

class TxCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TxCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
    TxCheckBox(const QString& text, QWidget* parent = nullptr) : QCheckBox(text, parent) {}

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles s) { m_keyStyles = TKeyStyles::fromBits(s.bits()); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TKeyStyles m_keyStyles{ksEnter, ksUp};
};

// The key handling shared by the check box and the radio button: moves the focus
// for a navigation key in styles and returns true when it consumed the key.
bool fnButtonNavigationKey(QWidget* w, QKeyEvent* e, TKeyStyles styles);
