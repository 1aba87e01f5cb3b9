#include "wheelguard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QWheelEvent>

namespace {

// Drop-downs and spin boxes, which Qt lets the wheel change.
bool IsWheelEditor(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

class TWheelGuard : public QObject
{
public:
    explicit TWheelGuard(QObject *Parent) : QObject(Parent) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const QEvent::Type type = Event->type();
        if ((type != QEvent::Polish && type != QEvent::Wheel) || !Watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(Watched);
        if (!IsWheelEditor(w))
            return false;
        if (type == QEvent::Polish) {
            if (w->focusPolicy() == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (w->hasFocus())
            return false;
        // To the page under the control: up its parents until one takes the wheel (a scroll area's
        // viewport scrolls), as the wheel goes up from a control that ignores it. A wheel sent by the
        // program goes to its receiver alone, so each parent is given it in turn.
        const auto *wheel = static_cast<QWheelEvent *>(Event);
        QPointF at = wheel->position();
        for (QWidget *from = w, *parent = w->parentWidget(); parent && !from->isWindow();
             from = parent, parent = parent->parentWidget()) {
            at = from->mapTo(parent, at);
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                               wheel->source());
            QApplication::sendEvent(parent, &passed);
            if (passed.isAccepted())
                break;
        }
        return true;
    }
};

} // namespace

void InstallWheelGuard()
{
    static QPointer<TWheelGuard> guard;
    if (guard || !qApp)
        return;
    guard = new TWheelGuard(qApp);
    qApp->installEventFilter(guard);
}
