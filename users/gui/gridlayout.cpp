/*
 * Makes the warning label, asks the discard question and steps a tab bar by keyboard. The three
 * functions share no state and can be called in any order.
 */
#include "gridlayout.h"

#include "base/gui/messagedialogs.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTabBar>

QLabel *NewHiddenChangesWarning(QWidget *Parent)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QStringLiteral("imgWarning"));
    label->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    label->setToolTip(QStringLiteral("The filter is hiding new, modified or deleted rows.\r\n\"Apply\" only saves "
                                     "visible rows, while OK also saves hidden changes."));
    label->hide();
    return label;
}

bool DiscardHiddenChanges()
{
    // Any answer but Yes, No being the default, counts as a refusal and keeps the window open.
    return RunMessageBox(QMessageBox::Question,
                         QStringLiteral("There are \"hidden\" changes, are sure you want to discard them?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool CycleTabBarByKey(QTabBar *Tabs, const QKeyEvent *Event)
{
    const bool ctrl = Event->modifiers().testFlag(Qt::ControlModifier);
    const bool tab = Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab;
    if (!ctrl || !tab || !Tabs || Tabs->count() < 2 || !Tabs->isEnabled())
        return false;
    const bool back = Event->key() == Qt::Key_Backtab || Event->modifiers().testFlag(Qt::ShiftModifier);
    const int n = Tabs->count();
    // Stepping back adds n - 1 rather than subtracting 1, which keeps the sum from going negative:
    // with 3 tabs, back from tab 0 gives (0 + 2) % 3 = 2.
    Tabs->setCurrentIndex((Tabs->currentIndex() + (back ? n - 1 : 1)) % n);
    return true;
}
