#pragma once

// The user-account window opened in Admin by its action, and the dialogs its buttons open, for the
// tests of the many-users dialogs (copy profile, import, messages).

#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"
#include "users/gui/agentfrm.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <functional>

// Chooses the organisation area (and sub area) as the filter's lists do.
inline void ChooseFilterArea(TAreaFilterFrame *Filter, const QString &Area, const QString &Sub = QStringLiteral("[All]"))
{
    const int org = Filter->cbOrgArea->findText(Area);
    if (Filter->cbOrgArea->currentIndex() != org) {
        Filter->cbOrgArea->setCurrentIndex(org);
        Filter->ChooseOrgIndex(org);
    }
    if (Filter->OnlyOrg())
        return;
    const int sub = Filter->cbSubArea->findText(Sub);
    Filter->cbSubArea->setCurrentIndex(sub);
    Filter->ChooseSubIndex(sub);
}

inline TAgent *GridAgent(TRQGridFrame *Grid, const QString &Key)
{
    const int r = GridRowOfKey(Grid, Key);
    return r > 0 ? dynamic_cast<TAgent *>(Grid->RQObjects(r)) : nullptr;
}

// The keys of the grid's objects, in row order.
inline QStringList GridKeys(TRQGridFrame *Grid)
{
    QStringList keys;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r))
            keys << o->DBName();
    return keys;
}

// The bed's servers started with the demo rows, message boxes answered by the hook; the reason when not.
inline QString BeginWithDemoData(TAdminStartBed &Bed)
{
    if (!Bed.Begin())
        return QStringLiteral("the test servers did not start");
    QString error;
    if (!Bed.Servers->LoadDemoData(&error))
        return error;
    MessageBoxHook::Activate();
    return QString();
}
