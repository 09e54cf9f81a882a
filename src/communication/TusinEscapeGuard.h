#pragma once
// Swallows the Escape key for the whole of a transfer: an application event
// filter installed for the guard's lifetime, so a queued Escape cannot close
// the window that started the transfer. Does nothing without a QApplication.

#include <QObject>

class TTusinEscapeGuard : public QObject {
public:
    TTusinEscapeGuard();
    ~TTusinEscapeGuard() override;
    TTusinEscapeGuard(const TTusinEscapeGuard&) = delete;
    TTusinEscapeGuard& operator=(const TTusinEscapeGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FInstalled = false;
};
