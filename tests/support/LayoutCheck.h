#pragma once
// Checks of what a user sees in a shown window: a caption cut off by a control
// that is narrower than its text, and visible controls that lie on top of
// each other. With NV_DIALOGS_PNG set to a folder, a picture of the window is
// saved there as well.

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

namespace nvtest {

inline void saveShot(QWidget* w, const QString& name)
{
    const char* dir = std::getenv("NV_DIALOGS_PNG");
    if (!dir || !*dir || !w)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().toImage().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QString describe(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(40));
}

// The captions of buttons, check boxes and one-line labels that do not fit the
// control, and visible controls of one parent that overlap. Empty when the
// window looks right.
inline QStringList layoutProblems(QWidget* window)
{
    QStringList out;
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
        auto* label = qobject_cast<QLabel*>(w);
        const bool plainLabel = label && !label->wordWrap() && label->pixmap().isNull() && !label->text().isEmpty();
        if (button || plainLabel) {
            const QSize hint = w->sizeHint();
            if (w->width() < hint.width() || w->height() < w->minimumSizeHint().height())
                out << QStringLiteral("clipped: %1 %2x%3 needs %4x%5")
                           .arg(describe(w))
                           .arg(w->width())
                           .arg(w->height())
                           .arg(hint.width())
                           .arg(w->minimumSizeHint().height());
        }
        if (button || plainLabel || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
            controls << w;
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->parentWidget() != b->parentWidget())
                continue;
            if (a->geometry().intersects(b->geometry()))
                out << QStringLiteral("overlap: %1 / %2").arg(describe(a), describe(b));
        }
    return out;
}

} // namespace nvtest
