/*
 * Gives buttons without text a name for screen readers. An event filter on the application object
 * sees buttons as they are polished or shown and, where one has neither text nor accessible name,
 * stores the name looked up from its action or hint. A name once stored is not looked up again,
 * even if the action changes later.
 */
#include "accessiblenames.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QToolButton>

namespace {

QString Plain(QString Text)
{
    // The hot-key ampersand is not read ("&&" stands for one ampersand).
    Text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Real ampersands are parked as \x01 by now, so only hot-key marks go: "R&&D &List" becomes
    // "R\x01D List", then "R&D List".
    Text.remove(QLatin1Char('&'));
    Text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return Text.trimmed();
}

void NameButton(QAbstractButton *Button)
{
    if (!Button->accessibleName().isEmpty() || !Plain(Button->text()).isEmpty())
        return;
    const QString name = AccessibleButtonName(Button);
    if (!name.isEmpty())
        Button->setAccessibleName(name);
}

class TButtonNamer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show is watched besides Polish so that a button whose action or hint came after
        // polishing gets another try.
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
            if (auto *b = qobject_cast<QAbstractButton *>(watched))
                NameButton(b);
        return false;
    }
};

} // namespace

QString AccessibleButtonName(const QAbstractButton *Button)
{
    if (const auto *tb = qobject_cast<const QToolButton *>(Button)) {
        if (const QAction *a = tb->defaultAction()) {
            if (!Plain(a->text()).isEmpty())
                return Plain(a->text());
            if (!Plain(a->toolTip()).isEmpty())
                return Plain(a->toolTip());
        }
        // The tool bar's own button for the buttons that do not fit.
        if (tb->objectName() == QLatin1String("qt_toolbar_ext_button"))
            return QApplication::translate("QToolBar", "More");
    }
    return Plain(Button->toolTip());
}

void InstallAccessibleButtonNames()
{
    static TButtonNamer *namer = nullptr;
    // Without an application the pointer stays null, so a later call can still install the filter.
    if (namer || !qApp)
        return;
    namer = new TButtonNamer(qApp);
    qApp->installEventFilter(namer);
}
