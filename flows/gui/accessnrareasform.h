// The dialog "Organisation areas" of one access number: the areas in which the number is selectable in the
// agent tool, chosen among those the administrator may work in and written to the server at once on OK.
#pragma once

#include "shell/kit/standardform.h"

class TAccessNumber;
class TRQObject;
class TSelListFrame;

class TAccessNrAreasForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TAccessNrAreasForm(QWidget *Owner = nullptr);

    TSelListFrame *slfAreas;

    // Fills the frame, shows the dialog; on OK the number's areas are replaced and saved (a number without
    // an id keeps them for its insert). The modal result.
    int Execute(TAccessNumber *Number);
    // An area may leave the selection: one the administrator may access that is not the locked one.
    bool CanDeselect(TRQObject *Item) const;
    // The area of the entrance of a dedicated number's first "Entrance" assignment; null.
    TRQObject *LockedArea() const { return FLocked; }

private:
    void FindLockedArea(TAccessNumber *Number);

    TRQObject *FLocked = nullptr;
};
