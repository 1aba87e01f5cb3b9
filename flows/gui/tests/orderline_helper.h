// The order line's fixture (demo_ivr_menuinput) for the menu and input editors' tests: Admin started on it
// with a right on dialogue flows, its editors opened by object name, and small readers of their grids.
#pragma once

#include "billingline_helper.h"

#include "flows/gui/inputbaseform.h"

#include <QLineEdit>

// Grants Right on dialogue flows, loads the order line and starts Admin (with elevated access when asked).
inline bool StartOnOrderLine(TAdminStartBed &Bed, const QString &Right, bool Elevated = false)
{
    GrantDialogueFlows(Bed, Right);
    QString error;
    if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_menuinput.json"), &error)) {
        qWarning() << error;
        return false;
    }
    Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
    return Bed.Start();
}

// Opens the order line's object Name in its editor (of type T) and runs Inside on it.
template <class T> bool InOrderLine(TDialogueFrm &Form, const char *Name, const std::function<void(T &)> &Inside)
{
    return OpenObjectEditor<T>(Form, QStringLiteral("Order line"), QString::fromLatin1(Name), Inside);
}

// Leaves the editor of a cell with Text typed into it (the cell opened first).
inline void TypeIntoCell(TRQGridFrame &Grid, int Col, int Row, const QString &Text)
{
    Grid.GoToCell(Col, Row);
    Grid.Edit(Col, Row);
    auto *edit = qobject_cast<QLineEdit *>(Grid.CurrentEditor());
    QVERIFY2(edit, qPrintable(QStringLiteral("no line edit in %1,%2").arg(Col).arg(Row)));
    edit->setText(Text);
    Grid.CommitEditor();
}

// The ids of the order line's phrase slots of an object as the server holds them, "id:name".
inline QStringList StoredSlots(const TAdminStartBed &Bed, const char *Table, int Object)
{
    const QString prefix = QString::fromLatin1(Table);
    return Bed.Column(QStringLiteral("SELECT %1_phrase_id || ':' || %1_phrase_name FROM %1_phrase WHERE dialog_flow_id = 48 "
                                     "AND dialog_object_id = %2 ORDER BY %1_phrase_id")
                          .arg(prefix)
                          .arg(Object));
}

// Runs the events the editor queued (the phrase timers page follows the current slot that way).
inline void RunQueued(QWidget &Editor)
{
    QCoreApplication::sendPostedEvents(&Editor, QEvent::MetaCall);
}
