/*
 * Offers key presses to fnButtonNavigationKey first; QRadioButton handles those it declines.
 */
#include "ui/xRadioButton.h"

#include "ui/xCheckBox.h"

#include <QKeyEvent>

void TxRadioButton::keyPressEvent(QKeyEvent* e)
{
    if (!fnButtonNavigationKey(this, e, m_keyStyles))
        QRadioButton::keyPressEvent(e);
}
