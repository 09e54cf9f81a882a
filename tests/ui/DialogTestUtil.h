#pragma once
// Helpers of the dialog tests: act on the modal dialog that a call is about to
// run, from inside its event loop, so no test waits for a person.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdlib>
#include <functional>

// Runs act with the active modal dialog once the modal loop has started.
inline void onModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] { act(QApplication::activeModalWidget()); });
}

// With NV_DIALOGS_PNG set to a folder, saves a picture of the widget there.
inline void savePicture(QWidget* w, const QString& name)
{
    const char* dir = std::getenv("NV_DIALOGS_PNG");
    if (!dir || !*dir)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().toImage().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Receives the addresses the desktop services are asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};
