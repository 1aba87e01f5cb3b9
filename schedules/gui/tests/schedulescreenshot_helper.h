// What the screenshot programs of the schedule windows share: their start on the demo's rows, running code
// on the next modal window and saving a window's picture into QUOR_SCREENSHOT_DIR.
#pragma once

#include "base/datetime.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/standardform.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

// The pictures' start: the folder Dir made, the clock at Thursday 17 December 2026 10:00, Admin started on
// the demo's rows with the colours of the program's start-up (system colours from the palette, then the grid
// tables) and the holidays of the third country. What went wrong, or nothing.
inline QString ScheduleShotStart(TAdminStartBed &Bed, const QString &Dir)
{
    if (!QDir(Dir).mkpath(QStringLiteral(".")))
        return QStringLiteral("the folder %1 could not be made").arg(Dir);
    SetDateTimeClock([] { return QDateTime(QDate(2026, 12, 17), QTime(10, 0)); });
    const QString started = Bed.StartOnDemoData();
    if (!started.isEmpty())
        return started;
    GetHolidayFetchSettings().SetCountry(3);
    return {};
}
// The clock and the holiday settings as they were before the start.
inline void ScheduleShotEnd()
{
    SetDateTimeClock(nullptr);
    FreeHolidayFetchSettings();
}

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
