#include "screenguard.h"

#include "gridframe.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// How often, and how long, a window just shown is looked at until the window manager framed it.
constexpr int kLookInterval = 50;
constexpr int kLooks = 40;

// The windows the guard looks after: top-level windows with a frame of their own (no menus, tips, the
// splash screen or frameless windows).
bool IsFramedWindow(const QWidget *W)
{
    if (!W->isWindow())
        return false;
    const Qt::WindowType type = W->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !W->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Moves the window down so that its frame's top is on the screen's free area; false while its frame is
// not known yet (the window manager has not framed it).
bool KeepTitleBarOnScreen(QWidget *W)
{
    const QRect frame = W->frameGeometry();
    const QRect client = W->geometry();
    if (frame == client)
        return false;
    const QScreen *screen = W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return true;
    const QRect area = screen->availableGeometry();
    // Framed larger than the screen's free area (the frame came out larger than guessed): as large as it.
    const int wider = frame.width() - area.width(), taller = frame.height() - area.height();
    if ((wider > 0 || taller > 0) && !W->isMaximized() && !W->isFullScreen())
        W->resize(client.width() - std::max(0, wider), client.height() - std::max(0, taller));
    if (frame.top() < area.top())
        W->move(frame.left(), area.top());
    return true;
}

void Watch(QWidget *W)
{
    auto *timer = new QTimer(W);
    timer->setInterval(kLookInterval);
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, W, [timer, looks, w = QPointer<QWidget>(W)] {
        if (!w || !w->isVisible() || KeepTitleBarOnScreen(w) || ++*looks >= kLooks) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// A window about to be shown larger than the room the screen gives it is made as large as the room.
void KeepWithinScreen(QWidget *W)
{
    if (W->isMaximized() || W->isFullScreen())
        return;
    const QSize room = RoomOnScreen(W);
    if (W->width() > room.width() || W->height() > room.height())
        W->resize(std::min(W->width(), room.width()), std::min(W->height(), room.height()));
}

class TScreenGuard : public QObject
{
public:
    explicit TScreenGuard(QObject *Parent) : QObject(Parent) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(Watched);
            if (IsFramedWindow(w) && QGuiApplication::platformName() != QLatin1String("offscreen")) {
                KeepWithinScreen(w);
                Watch(w);
            }
        }
        return false;
    }
};

} // namespace

void InstallScreenGuard()
{
    static QPointer<TScreenGuard> guard;
    if (guard || !qApp)
        return;
    guard = new TScreenGuard(qApp);
    qApp->installEventFilter(guard);
}

QSize RoomOnScreen(const QWidget *Window)
{
    const QScreen *s = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize room = s->availableGeometry().size();
    for (const QWidget *w = Window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        const QRect frame = w->frameGeometry(), client = w->geometry();
        if (w->isVisible() && frame != client) {
            room -= frame.size() - client.size();
            break;
        }
    }
    return room;
}

void GrowWindowForText(QWidget *Window, int Width)
{
    if (Width <= Window->width())
        return;
    if (!Window->property(kGrownFromWidthProperty).isValid())
        Window->setProperty(kGrownFromWidthProperty, Window->width());
    Window->setProperty(kGrownToSizeProperty, QSize(Width, Window->height()));
    Window->resize(Width, Window->height());
    Window->setProperty(kGrownToSizeProperty, Window->size());
    if (QLayout *l = Window->layout())
        l->activate();
}
