// What the screenshot programs of the schedule windows share: running code on the next modal window
// and saving a window's picture into QUOR_SCREENSHOT_DIR.
#pragma once

#include "shell/kit/standardform.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs Inside on the next modal window of class T, then closes it without saving.
template <class T> void ScheduleShotOnNextModal(QObject *Context, const std::function<void(T &)> &Inside)
{
    QTimer::singleShot(0, Context, [Inside] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w)
            return;
        QCoreApplication::processEvents();
        Inside(*w);
        if (w->isVisible())
            w->reject();
        if (w->isVisible())
            w->TStandardForm::done(ModalResultCancel);
    });
}

inline bool ScheduleShotSave(QWidget &W, const QString &Name)
{
    const QImage image = W.grab().toImage();
    return !image.isNull() && image.save(QDir(qEnvironmentVariable("QUOR_SCREENSHOT_DIR")).filePath(Name), "PNG");
}
