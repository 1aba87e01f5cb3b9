// The billing line's fixture (demo_ivr_branchedit) for the object editors' tests: Admin started on it with
// a right on dialogue flows, its editors opened by object name, and the writes sent since a mark.
#pragma once

#include "objecteditor_helper.h"

#include "flows/gui/selectflowobjtypeform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Grants Right on dialogue flows, loads the billing line and starts Admin (with elevated access when asked).
inline bool StartOnBillingLine(TAdminStartBed &Bed, const QString &Right, bool Elevated = false)
{
    GrantDialogueFlows(Bed, Right);
    QString error;
    if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_branchedit.json"), &error))
        return false;
    Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
    return Bed.Start();
}

// Opens the billing line's object Name in its editor (of type T) and runs Inside on it.
template <class T> bool InBilling(TDialogueFrm &Form, const char *Name, const std::function<void(T &)> &Inside)
{
    return OpenObjectEditor<T>(Form, QStringLiteral("Billing line"), QString::fromLatin1(Name), Inside);
}

// Adds an object of the type to the flow as the administrator does (the flow editor's chooser) and runs
// Inside on the new object's editor (of type T); false when the chooser or the editor did not show.
template <class T>
bool InNewFlowObject(TDialogueFrm &Form, const QString &Flow, int TypeId, const std::function<void(T &)> &Inside)
{
    Form.rqgFlowsGrid->GoToCell(1, GridRowOf(*Form.rqgFlowsGrid, 1, Flow));
    if (Form.tmrSelDelay->isActive())
        Form.tmrSelDelayTimer();
    TRQGridFrame &grid = *Form.rqgObjects;
    bool shown = false;
    const bool chosen = RunInEditor<TSelectFlowObjTypeForm>(
        [&] {
            TAddAction action = aaInsert;
            grid.OnAdd()(&grid, grid.Row(), false, action);
        },
        [&](TSelectFlowObjTypeForm &Chooser) {
            Chooser.cbObjType->setCurrentIndex(Chooser.cbObjType->findData(TypeId));
            WhenShown<T>([&](T &Dlg) {
                shown = true;
                Inside(Dlg);
            });
            Chooser.btnOK->click();
        });
    return chosen && shown;
}

template <class T> bool InNewBillingObject(TDialogueFrm &Form, int TypeId, const std::function<void(T &)> &Inside)
{
    return InNewFlowObject<T>(Form, QStringLiteral("Billing line"), TypeId, Inside);
}

// The modes of the gateway's requests from index Mark on that carried a write.
inline QStringList WriteRequestsSince(const TAdminStartBed &Bed, int Mark)
{
    QStringList modes;
    const QList<TGatewayRequest> all = Bed.Servers->Gateway().Requests();
    for (int i = Mark; i < all.size(); ++i)
        for (const QString &p : all.at(i).Procedures)
            if (p.startsWith(QLatin1String("RQUpd")) || p.startsWith(QLatin1String("RQIns")) ||
                p.startsWith(QLatin1String("RQDel"))) {
                modes << all.at(i).Mode;
                break;
            }
    return modes;
}

// Types Text into the cell's editor (a line edit, a spin edit too) and leaves it.
inline void TypeInCell(TRQGridFrame &Grid, int ACol, int ARow, const QString &Text)
{
    Grid.Edit(ACol, ARow);
    auto *edit = qobject_cast<QLineEdit *>(Grid.CurrentEditor());
    QVERIFY(edit);
    edit->setText(Text);
    Grid.CommitEditor();
}

// The bed of the billing line's editor tests: the servers per test, Admin started with a right on dialogue
// flows, and the batches written since a mark. A test class derives from QObject and this, and its slots
// initTestCase, init and cleanup call InitCase, Init and Cleanup.
class TBillingLineBed
{
public:
    TDialogueBed Bed;

    void InitCase() { Bed.UseTemporaryHives(); }
    bool Init() { return Bed.Begin(); }
    // No malformed call was made; the servers stop.
    void Cleanup()
    {
        MessageBoxHook::Reset();
        QStringList malformed;
        if (Bed.Servers)
            for (const TSpMalformedCall &c : Bed.Servers->Host().MalformedCalls())
                malformed << c.Procedure + QLatin1Char(' ') + c.Parameter + QLatin1Char(' ') + c.Problem;
        Bed.End();
        QVERIFY2(malformed.isEmpty(), qPrintable(malformed.join(QLatin1Char('\n'))));
    }
    bool StartAs(const QString &Right, bool Elevated = false) { return StartOnBillingLine(Bed, Right, Elevated); }
    void Mark() { FMark = Bed.Servers->Gateway().RequestCount(); }
    QStringList WriteRequests() const { return WriteRequestsSince(Bed, FMark); }

private:
    int FMark = 0;
};
