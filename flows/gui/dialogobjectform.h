// The editor of every flow-object type without a form of its own: the base form's header and the object's
// exits.
#pragma once

#include "dlgobjbaseform.h"

class TDlgExitsFrame;

class TfrmDialogObject : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDialogObject(QWidget *Owner = nullptr);

    TDlgExitsFrame *fmeExits;

    // Reads the object again, binds the exits frame when it has outlets (hidden otherwise) and shows it.
    int SetObject(TBrowseList *List) override;

protected:
    // The "Drop", "Routing" and "Goto" pictures for types 2, 11 and 14; the base form's picture otherwise.
    QPixmap SymbolPicture() const override;
};

// Registers the generic editor for every type without a form of its own (type 0 of the editor table) and the
// start object editor for type 1, the phrase object editor for type 8 and the menu and input editors (9, 10),
// unless a form is registered already.
void RegisterStandardObjectEditors();
