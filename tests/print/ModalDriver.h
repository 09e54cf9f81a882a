#pragma once
// Drives modal windows in offscreen tests: acts on the first modal window of a
// type once it is shown, nested modal loops included.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace printtest {

// Runs `act` on the modal window of type T once it is visible; gives up after
// about five seconds (the test then fails on what it expected the window to do).
template <class T>
void whenModal(std::function<void(T&)> act, int triesLeft = 500)
{
    QTimer::singleShot(10, [act = std::move(act), triesLeft] {
        if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible())
            act(*w);
        else if (triesLeft > 0)
            whenModal<T>(act, triesLeft - 1);
    });
}

} // namespace printtest
