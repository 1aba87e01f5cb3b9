// The flow editor window opened the way the administrator opens it, and the small readers of its grids
// that the window tests share.
#pragma once

#include "flows/gui/dialoguefrm.h"
#include "flows/gui/flowimages.h"
#include "base/rqobject.h"

#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <functional>

// The administrator's right on the dialogue flows ("view", "modify", "own"), before Start.
inline void GrantDialogueFlows(TAdminStartBed &Bed, const QString &Right)
{
    Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, "
                                            "right_gui_description, object_class_name, "
                                            "object_class_gui_description) VALUES ('admin', '%1', '%1', "
                                            "'dialogueFlow', 'Dialogue flows')")
                                 .arg(Right));
}

// The window's first load (posted to itself when it was shown) runs now.
inline void FinishDialogueLoad(TDialogueFrm &Form)
{
    QCoreApplication::sendPostedEvents(&Form, QEvent::MetaCall);
}

// The bed of the flow editor's tests: the editor opened from the main window as the administrator opens it,
// its first load run before a test looks at it.
class TDialogueBed : public TWindowTestBed<TDialogueFrm>
{
public:
    TDialogueBed() : TWindowTestBed(QStringLiteral("actDialogFlows"), false, FinishDialogueLoad) {}
};

// The same opening on a bed of another window's tests (those that go through every window of Admin).
inline bool RunInDialogueFrm(TAdminStartBed &Bed, const std::function<void(TDialogueFrm &)> &Inside,
                             const std::function<void()> &BeforeClose = {})
{
    return RunInActionWindow<TDialogueFrm>(
        *Bed.Main, QStringLiteral("actDialogFlows"),
        [&](TDialogueFrm &Form) {
            FinishDialogueLoad(Form);
            Inside(Form);
        },
        false, BeforeClose);
}

// The texts of one column of a grid's data rows.
inline QStringList GridColumnTexts(const TRQGridFrame &Grid, int Col)
{
    QStringList texts;
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r)
        if (!Grid.RowIsBlank(r))
            texts << Grid.Cells(Col, r);
    return texts;
}

// The row whose cell in Col reads Text; -1.
inline int GridRowOf(const TRQGridFrame &Grid, int Col, const QString &Text)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r)
        if (Grid.Cells(Col, r) == Text)
            return r;
    return -1;
}

// Writes the window's picture to Dir/File (PNG) once the window is exposed (the screenshot tests).
inline void SaveWindowShot(QWidget &Window, const QString &Dir, const char *File)
{
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCoreApplication::processEvents();
    const QImage image = Window.grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QDir(Dir).filePath(QString::fromLatin1(File)), "PNG"));
}

// The bed of a screenshot test: the program's colours, the servers with the demo's rows, BeforeStart (grants
// and the like), Admin started with Extra arguments; false (with a warning) when a step failed.
inline bool StartDemoBed(TAdminStartBed &Bed, const QString &Dir, const QStringList &Extra = {},
                         const std::function<void()> &BeforeStart = {})
{
    if (!QDir(Dir).mkpath(QStringLiteral(".")))
        return false;
    InstallPaletteColorResolver();
    BuildGridColourTables();
    if (!Bed.Begin())
        return false;
    QString error;
    if (!Bed.Servers->LoadDemoData(&error)) {
        qWarning() << error;
        return false;
    }
    if (BeforeStart)
        BeforeStart();
    Bed.ExtraArguments = Extra;
    return Bed.Start();
}

// The administrator may work in the whole of each of these areas (before Start).
inline void GrantWholeAreas(TAdminStartBed &Bed, const QStringList &Areas)
{
    for (const QString &area : Areas)
        Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, "
                                                "org_gui_description, subarea_name, subarea_gui_description) "
                                                "VALUES ('admin', '%1', '%1', '', '')")
                                     .arg(area));
}
