// Walking a window as an administrator looks through it: every page of its tab widgets and the first
// organisation areas of its area filter, so that a table over the registered windows reaches the
// controls shown only there.
#pragma once

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

// Runs Look on the window as it is, then on each other page of its tab widgets, for the window's area and
// then each of the first Areas organisation areas of its area filter. A question on leaving a page or an
// area is answered No; a dialog a control opens by itself while it is looked at is closed unused.
inline void OnEveryPageAndArea(QDialog &W, const std::function<void()> &Look, int Areas = 4)
{
    QTimer others;
    others.setInterval(10);
    QObject::connect(&others, &QTimer::timeout, &W, [&W] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d != &W && d->isVisible())
            d->reject();
    });
    others.start();
    const auto pages = [&] {
        Look();
        for (QTabWidget *tabs : W.findChildren<QTabWidget *>()) {
            if (!tabs->isVisibleTo(&W))
                continue;
            const int current = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == current || !tabs->isTabEnabled(i))
                    continue;
                MessageBoxHook::SetNextAnswers({QMessageBox::No});
                tabs->setCurrentIndex(i);
                SettleEvents();
                Look();
            }
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            tabs->setCurrentIndex(current);
            SettleEvents();
        }
    };
    pages();
    auto *filter = W.findChild<TAreaFilterFrame *>();
    if (!filter || !filter->isVisibleTo(&W))
        return;
    const int areas = std::min<int>(int(filter->cbOrgArea->count()), Areas);
    for (int i = 0; i < areas; ++i) {
        if (i == filter->cbOrgArea->currentIndex())
            continue;
        MessageBoxHook::SetNextAnswers({QMessageBox::No});
        filter->cbOrgArea->setCurrentIndex(i);
        filter->ChooseOrgIndex(i);
        SettleEvents();
        pages();
    }
}
