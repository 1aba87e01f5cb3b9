#pragma once

// What the tests of the template-queue, service-level and treatment windows share: the administrator's
// rights and areas on the test servers, and the bed that opens a window from its main-window action.

#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "testserver/sphost.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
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

// The folder of the documentation's screenshots (QUOR_SCREENSHOT_DIR; empty when not set), with the
// system colours and grid tables the program's start sets up.
inline QString ScreenshotFolder()
{
    const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        InstallPaletteColorResolver();
        BuildGridColourTables();
    }
    return dir;
}

// The row of the object with that key name; -1 when none is shown.
inline int RowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Types Text into the cell's editor (or picks it from a drop-down list) and leaves it, as the
// administrator does.
inline void TypeInCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    Grid->CommitEditor();
}

// The administrator picks a sub area of the filter by its text (ChooseArea, of the Admin test bed,
// picks the organisation area).
inline void ChooseSubArea(TAreaFilterFrame *Filter, const QString &Text)
{
    const int index = Filter->cbSubArea->findText(Text);
    Filter->cbSubArea->setCurrentIndex(index);
    Filter->ChooseSubIndex(index);
}

