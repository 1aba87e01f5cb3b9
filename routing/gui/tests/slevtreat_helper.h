#pragma once

// What the tests of the template-queue, service-level and treatment windows share: the administrator's
// rights and areas on the test servers, and running a window opened by its main-window action.

#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "testserver/sphost.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <functional>

// The administrator's rights of the three windows (and the queues), with the whole of North and South.
inline void GrantSlevTreatRights(TSpHost &Host, const QString &Level = QStringLiteral("own"))
{
    Host.Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                             "object_class_name, object_class_gui_description) SELECT 'admin', :level, :level, "
                             "column1, column1 FROM (VALUES ('domain'), ('dynamicDomain'), ('sLevOrgArea'), "
                             "('feedback'))"),
              {{QStringLiteral("level"), Level}});
}

inline void GrantWholeAreas(TSpHost &Host)
{
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', "
              "'nor', 'North'), ('admin', 'sou', 'South')");
}

// The administrator picks an organisation area or a sub area of the filter by its text.
inline void ChooseArea(TAreaFilterFrame *Filter, const QString &Text)
{
    const int index = Filter->cbOrgArea->findText(Text);
    Filter->cbOrgArea->setCurrentIndex(index);
    Filter->ChooseOrgIndex(index);
}

inline void ChooseSubArea(TAreaFilterFrame *Filter, const QString &Text)
{
    const int index = Filter->cbSubArea->findText(Text);
    Filter->cbSubArea->setCurrentIndex(index);
    Filter->ChooseSubIndex(index);
}

// Triggers the main window's action and runs Inside on the modal window it opened (closed afterwards
// by Escape when still open); false when no such window opened.
template <class TForm>
bool RunInActionWindow(TMainFrm &Main, const QString &ActionName, const std::function<void(TForm &)> &Inside)
{
    bool opened = false;
    QTimer::singleShot(0, &Main, [&] {
        auto *form = qobject_cast<TForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        opened = true;
        Inside(*form);
        if (form->isVisible())
            form->reject();
        if (form->isVisible()) // a close the window refused: leave it without saving
            form->TStandardForm::done(2);
    });
    QAction *action = Main.Action(ActionName);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return opened;
}
