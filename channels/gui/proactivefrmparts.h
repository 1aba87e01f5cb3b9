#pragma once

// What the files of the proactive web rules editor share: its rows as rules, and the editors it makes.

#include "channels/proactiveweb.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QLineEdit>

namespace ProactiveParts {

inline TProactiveRule &Rl(TRQObject &Obj)
{
    return static_cast<TProactiveRule &>(Obj);
}

inline const TProactiveRule &Rl(const TRQObject &Obj)
{
    return static_cast<const TProactiveRule &>(Obj);
}

inline bool IsBehaviouralRule(const TRQObject &Obj)
{
    const TQualificationType *type = Rl(Obj).QualificationType();
    return type && type->IsBehavioural();
}

inline bool NotDeleted(const TRQObject &Obj)
{
    return !Obj.IsDeleted();
}

inline TSpinEdit *NewSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *spin = new TSpinEdit(Parent);
    spin->setObjectName(QString::fromLatin1(Name));
    spin->SetMinValue(Min);
    spin->SetMaxValue(Max);
    spin->hide();
    return spin;
}

inline QLineEdit *NewEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
    edit->hide();
    return edit;
}

// Rows are evaluation order: Insert, the "+" button and the menu append a new row after the last one,
// whatever row is current. Called after the binding's SetColumns, which sets the grid's add event.
inline void AddsLast(TRQGridFrame *Grid)
{
    TAddEvent add = Grid->OnAdd();
    Grid->SetOnAdd([add](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        if (Action == aaInsert)
            Action = aaAdd;
        if (add)
            add(Sender, ARow, Query, Action);
    });
}

// The URL grid of the window (proactiveurlsfrm.cpp).
TRQGridFrame *NewUrlGrid(QWidget *Parent);

} // namespace ProactiveParts
