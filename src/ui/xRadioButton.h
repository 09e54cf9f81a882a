#pragma once
// Radio button that moves the focus with Enter and the arrow keys of its KeyStyles.

#include "ui/FenmorEditLib.h"

#include <QRadioButton>

class TxRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TxRadioButton(QWidget* parent = nullptr) : QRadioButton(parent) {}
    TxRadioButton(const QString& text, QWidget* parent = nullptr) : QRadioButton(text, parent) {}

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles s) { m_keyStyles = TKeyStyles::fromBits(s.bits()); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TKeyStyles m_keyStyles{ksEnter, ksUp};
};
