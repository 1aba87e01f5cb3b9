// Runs the action that opens an object editor and the test's steps on the editor once it is the active
// modal window (the flow editor lets pending events run before the editor shows).
#pragma once

#include "flowwindow_helper.h"

#include "flows/flowobject.h"
#include "flows/gui/dialogobjectform.h"
#include "flows/gui/dlgobjbaseform.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "shell/kit/accessiblegrid.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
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

// Registers the generic object editor for the types (before the flow editor registers the types' own).
inline void UseGenericEditorFor(std::initializer_list<int> Types)
{
    for (int type : Types)
        RegisterFlowObjectEditor(type, [](QWidget *Owner) { return new TfrmDialogObject(Owner); });
}

// Selects the named flow and object in the flow editor and opens the object's editor with Enter, running
// Inside on it (an editor of type T); false when the object is not listed or no such editor opened.
template <class T>
bool OpenObjectEditor(TDialogueFrm &Form, const QString &Flow, const QString &Name, const std::function<void(T &)> &Inside)
{
    Form.rqgFlowsGrid->GoToCell(1, GridRowOf(*Form.rqgFlowsGrid, 1, Flow));
    if (Form.tmrSelDelay->isActive())
        Form.tmrSelDelayTimer();
    const int row = GridRowOf(*Form.rqgObjects, 1, Name);
    if (row <= 0)
        return false;
    Form.rqgObjects->GoToCell(1, row);
    return RunInEditor<T>([&] { QTest::keyClick(Form.rqgObjects->Grid(), Qt::Key_Return); }, Inside);
}

// The objects grid's Add with the chosen type, Inside run on the new object's editor (of type T); false
// when the type could not be chosen or no such editor opened.
template <class T> bool AddNewObject(TDialogueFrm &Form, int Type, const std::function<void(T &)> &Inside)
{
    TRQGridFrame &grid = *Form.rqgObjects;
    bool shown = false, chosen = false;
    const bool chooser = RunInEditor<TSelectFlowObjTypeForm>(
        [&] {
            TAddAction action = aaInsert;
            grid.OnAdd()(&grid, grid.Row(), false, action);
        },
        [&](TSelectFlowObjTypeForm &Chooser) {
            const int index = Chooser.cbObjType->findData(Type);
            if (index < 0)
                return;
            chosen = true;
            Chooser.cbObjType->setCurrentIndex(index);
            WhenShown<T>([&](T &Editor) {
                shown = true;
                Inside(Editor);
            });
            Chooser.btnOK->click();
        });
    return chooser && chosen && shown;
}
