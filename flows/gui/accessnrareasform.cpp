/*
 * Lets the administrator pick the organisation areas of one access number in a modal dialog.
 * Execute loads the frame with the accessible areas and those of the number, has FindLockedArea
 * work out which area must stay, and then runs the dialog. While it runs, the frame asks
 * CanDeselect before an area leaves the selection.
 */
#include "accessnrareasform.h"

#include "flows/accessnumber.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/core/modalresult.h"
#include "shell/kit/sellistframe.h"

#include <QVBoxLayout>

namespace {

// The call parameter stands for the contact-data key "Entrance".
bool AnaEntranceParameter(TCallParameter *Param)
{
    if (!Param)
        return false;
    const QString entrance = QStringLiteral("Entrance");
    if (Param->ContactKeyShortName().compare(entrance, Qt::CaseInsensitive) == 0)
        return true;
    TUdata *key = Param->GetContactKey();
    return key && (key->GuiName().compare(entrance, Qt::CaseInsensitive) == 0 ||
                   key->DBName().compare(entrance, Qt::CaseInsensitive) == 0);
}

} // namespace

TAccessNrAreasForm::TAccessNrAreasForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("AccessNrAreasForm"));
    setWindowTitle(QStringLiteral("Organisation areas"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    slfAreas = new TSelListFrame(pnlMain);
    slfAreas->setObjectName(QStringLiteral("slfAreas"));
    layout->addWidget(slfAreas);
    slfAreas->SetAutoHide(false);
    slfAreas->SetNoTracking(false);
    slfAreas->SetSortByName(smGui);
    slfAreas->SetOrdered(false);
    slfAreas->SetShowValues(false);
    slfAreas->SetReadOnly(!ModelSession().HasElevatedAccess());
    slfAreas->OnCanUnselect = [this](QObject *, TRQObject *Object, bool &Allow, int) { Allow = CanDeselect(Object); };
    resize(480, 360);
}

bool TAccessNrAreasForm::CanDeselect(TRQObject *Item) const
{
    // Null or an item of another type fails the cast and so stays selected, like the locked area.
    auto *area = dynamic_cast<TOrgArea *>(Item);
    if (!area || area == FLocked)
        return false;
    // The lookup goes by database name, so an area outside the session's accessible ones cannot be
    // taken from the number here.
    return ModelSession().GetAccessibleAreas().GetByDBName(area->DBName()) != nullptr;
}

void TAccessNrAreasForm::FindLockedArea(TAccessNumber *Number)
{
    // Reset first, or the early returns below would leave the area of an earlier call locked.
    FLocked = nullptr;
    if (!dynamic_cast<TBNumber *>(Number) || !Number->StartsInDedicatedFlow())
        return;
    TAssignmentList *assignments = Number->GetAssignments();
    QString entrance;
    // A flag apart from the text, because an assignment with an empty value also ends the search.
    bool found = false;
    for (int i = 0; assignments && i < assignments->Count() && !found; ++i) {
        TParamAssignment *a = assignments->GetAssignment(i);
        if (!a->IsDeleted() && AnaEntranceParameter(a->CallParameter())) {
            entrance = a->GetValue();
            found = true;
        }
    }
    if (!found)
        return;
    TRQObjectList *areas = Number->GetAreas();
    for (int i = 0; i < areas->Count(); ++i) {
        auto *area = dynamic_cast<TOrgArea *>(areas->GetRQObject(i));
        if (!area)
            continue;
        // Entrances are compared by display text, and the first area with a match wins.
        TEntranceList entrances(area);
        for (int k = 0; k < entrances.Count(); ++k)
            if (entrances.GetItem(k)->GetDisplayText() == entrance) {
                FLocked = area;
                return;
            }
    }
}

int TAccessNrAreasForm::Execute(TAccessNumber *Number)
{
    if (!Number)
        return 0;
    slfAreas->Load(&ModelSession().GetAccessibleAreas(), Number->GetAreas());
    FindLockedArea(Number);
    const int result = exec();
    // With a read-only frame OK writes nothing; the caller still gets the dialog's result.
    if (IsOkResult(result) && !slfAreas->ReadOnly()) {
        TRQObjectList *areas = Number->GetAreas();
        areas->Clear();
        for (int i = 0; i < slfAreas->SelectedObjects().Count(); ++i)
            areas->Add(slfAreas->SelectedObjects().GetRQObject(i));
        TAccessNumber::SaveAreas(Number, nullptr);
    }
    return result;
}
