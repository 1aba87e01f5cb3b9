// Runs the action that opens an object editor and the test's steps on the editor once it is the active
// modal window (the flow editor lets pending events run before the editor shows).
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs Open, which opens a modal window of type T at some point, and Inside on that window; a window still
// open after Inside is rejected. False when no such window opened.
template <class T>
bool RunInEditor(const std::function<void()> &Open, const std::function<void(T &)> &Inside)
{
    bool opened = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, qApp, [&] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        watch.stop();
        opened = true;
        Inside(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    watch.start();
    Open();
    watch.stop();
    return opened;
}

// Runs Inside once on the next modal window of type T other than Except that shows (a window still open
// after Inside is rejected); for windows that open after the current one closes.
template <class T> void WhenShown(const std::function<void(T &)> &Inside, QWidget *Except = nullptr)
{
    auto *watch = new QTimer(qApp);
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, qApp, [watch, Inside, Except] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || dialog == Except || !dialog->isVisible())
            return;
        watch->stop();
        watch->deleteLater();
        Inside(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    watch->start();
}
