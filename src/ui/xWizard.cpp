/*
 * Drives the page stack from two external buttons whose clicks are routed to NextClick and
 * BackClick. Those two change the page, then refresh the labels through showLines and adjust
 * captions and the Back button, and finally call the form's handler. Buttons and labels are held
 * as QPointer, so one destroyed earlier reads as null and is skipped.
 */
#include "ui/xWizard.h"

#include <QAbstractButton>
#include <QLabel>

TxWizard::TxWizard(QWidget* parent) : QStackedWidget(parent) {}

void TxWizard::SetNextButton(QAbstractButton* button)
{
    if (m_next)
        disconnect(m_next, nullptr, this, nullptr);
    m_next = button;
    if (!button)
        return;
    // The caption below depends on the page count at this moment, so pages added later do not
    // alter it until a click.
    connect(button, &QAbstractButton::clicked, this, [this, button] { NextClick(button); });
    button->setText(count() == 1 ? NextButtonFinCap : NextButtonCap);
}

void TxWizard::SetBackButton(QAbstractButton* button)
{
    if (m_back)
        disconnect(m_back, nullptr, this, nullptr);
    m_back = button;
    if (!button)
        return;
    connect(button, &QAbstractButton::clicked, this, [this, button] { BackClick(button); });
    // Back stays hidden until NextClick leaves a page.
    button->hide();
    button->setText(BackButtonCap);
}

void TxWizard::SetLblHeader(QLabel* label)
{
    m_lblHeader = label;
    if (label && currentIndex() >= 0 && currentIndex() < m_header.size())
        label->setText(m_header[currentIndex()]);
}

void TxWizard::SetLblInfo(QLabel* label)
{
    m_lblInfo = label;
    if (label && currentIndex() >= 0 && currentIndex() < m_info.size())
        label->setText(m_info[currentIndex()]);
}

int TxWizard::PageByName(const QString& name) const
{
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->objectName() == name)
            return i;
    }
    return -1;
}

bool TxWizard::RemovePage(const QString& name)
{
    const int i = PageByName(name);
    if (i < 0)
        return false;
    QWidget* page = widget(i);
    // removeWidget only takes the page out of the stack; deleteLater then frees it from the event
    // loop, so a handler running on that page can finish.
    removeWidget(page);
    page->deleteLater();
    return true;
}

// A page with no entry in a list leaves that label's text as it is.
void TxWizard::showLines()
{
    const int i = currentIndex();
    if (m_lblHeader && i >= 0 && i < m_header.size())
        m_lblHeader->setText(m_header[i]);
    if (m_lblInfo && i >= 0 && i < m_info.size())
        m_lblInfo->setText(m_info[i]);
}

// With three pages, a click on index 1 moves to index 2, sets the final caption and reports false;
// the next click stays there and reports true. A veto returns before anything changes, and
// OnNextClick is not called.
void TxWizard::NextClick(QObject* sender)
{
    const bool last = count() == currentIndex() + 1;
    bool finalState = false;
    bool allowChange = true;
    if (OnNextClicking)
        OnNextClicking(sender, finalState, allowChange);
    if (!allowChange)
        return;
    if (count() == 1 || last) {
        finalState = true;
    } else {
        setCurrentIndex(currentIndex() + 1);
        showLines();
        if (m_back)
            m_back->show();
    }
    if (count() == currentIndex() + 1 && m_next)
        m_next->setText(NextButtonFinCap);
    if (OnNextClick)
        OnNextClick(sender, finalState);
}

void TxWizard::BackClick(QObject* sender)
{
    if (count() == 1 || currentIndex() == 0) {
        if (m_back)
            m_back->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        showLines();
        if (m_next)
            m_next->setText(NextButtonCap);
        if (currentIndex() == 0 && count() > 1 && m_back)
            m_back->hide();
    }
    if (OnBackClick)
        OnBackClick(sender);
}
