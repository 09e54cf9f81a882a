#include "ui/xCheckBox.h"

#include <QKeyEvent>

bool fnButtonNavigationKey(QWidget* w, QKeyEvent* e, TKeyStyles styles)
{
    TKeyStyle style{};
    if (!fnNavigationKey(e, style) || !styles.contains(style))
        return false;
    NextDlgCtl(w, style == ksLeft || style == ksUp);
    e->accept();
    return true;
}

void TxCheckBox::keyPressEvent(QKeyEvent* e)
{
    if (fnButtonNavigationKey(this, e, m_keyStyles))
        return;
    // Arrows outside the key styles do nothing in a check box; the platform's
    // button would move the focus with them.
    switch (e->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        e->ignore();
        return;
    default:
        QCheckBox::keyPressEvent(e);
    }
}
