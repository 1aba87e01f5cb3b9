/*
 * Lets the user pick the type and number of a flow object and keeps OK disabled while the number
 * is taken. Execute loads the types, proposes an id and runs the dialog; after that the changes of
 * the spin edit go through sedIDChange, which compares the value with the last one seen and hands
 * the verdict to SetIdValid. The key filter tells that check whether a digit or a paste came
 * before the change. done has the last word and can keep the dialog open.
 */
#include "selectflowobjtypeform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/flowobjtypes.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int SelectTypeMaxId = 9999;

} // namespace

TSelectFlowObjTypeForm::TSelectFlowObjTypeForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("SelectFlowObjTypeForm"));
    setWindowTitle(QStringLiteral("Select object type"));

    auto *layout = new QGridLayout(pnlMain);
    lblObjType = new QLabel(QStringLiteral("Object type"), pnlMain);
    cbObjType = new QComboBox(pnlMain);
    cbObjType->setObjectName(QStringLiteral("cbObjType"));
    cbObjType->setMinimumWidth(160);
    lblObjType->setBuddy(cbObjType);
    lblID = new QLabel(QStringLiteral("ID"), pnlMain);
    sedID = new TSpinEdit(pnlMain);
    sedID->setObjectName(QStringLiteral("sedID"));
    sedID->setMaxLength(4);
    sedID->SetMinValue(1);
    sedID->SetMaxValue(SelectTypeMaxId);
    sedID->SetValue(1);
    sedID->setMaximumWidth(70);
    lblID->setBuddy(sedID);
    layout->addWidget(lblObjType, 0, 0);
    layout->addWidget(cbObjType, 1, 0);
    layout->addWidget(lblID, 1, 1, Qt::AlignRight);
    layout->addWidget(sedID, 1, 2);
    layout->setColumnStretch(0, 1);

    btnOK->setDefault(true);
    sedID->installEventFilter(this);
    connect(sedID, &TSpinEdit::OnChange, this, [this] { sedIDChange(); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TSelectFlowObjTypeForm::Execute(quint32 TypeSet, TDialogFlow *Flow, TOutlet *Outlet)
{
    FillTypes(TypeSet);
    FFlow = Flow;
    FOutlet = Outlet;
    // Without a flow there is nothing to collide with: the proposal is 1 and IdTaken answers
    // false.
    const int first = Flow ? Flow->NextFreeObjectId(nullptr) : 1;
    // FChecking marks changes made by the code itself, so that sedIDChange does not judge them as
    // steps of the user.
    FChecking = true;
    sedID->SetValue(first);
    FChecking = false;
    FLastId = sedID->Value();
    FTyped = false;
    // Above the highest id the field would show a taken one: it starts invalid instead.
    SetIdValid(first <= SelectTypeMaxId && !IdTaken(FLastId));
    return exec();
}

void TSelectFlowObjTypeForm::FillTypes(quint32 TypeSet)
{
    // Read before clear, which drops the entries. A type chosen earlier stays chosen if the new
    // set still has it; otherwise the first entry is taken, or none in an empty list.
    const int before = GetObjectType();
    cbObjType->clear();
    for (int type = 1; type <= FlowObjectTypeCount; ++type)
        if (TypeSet & (1u << type))
            cbObjType->addItem(FlowObjectTypeText(type), type);
    const int kept = cbObjType->findData(before);
    cbObjType->setCurrentIndex(kept >= 0 ? kept : (cbObjType->count() > 0 ? 0 : -1));
    const bool choice = cbObjType->count() > 1;
    cbObjType->setEnabled(choice);
    setWindowTitle(choice ? QStringLiteral("Select object type") : QStringLiteral("Select object ID"));
}

int TSelectFlowObjTypeForm::GetObjectType() const
{
    return cbObjType->currentIndex() >= 0 ? cbObjType->currentData().toInt() : 0;
}

int TSelectFlowObjTypeForm::GetObjectId() const
{
    return sedID->Value();
}

bool TSelectFlowObjTypeForm::IdTaken(int Id) const
{
    if (!FFlow)
        return false;
    const TFlowObjectList *objects = FFlow->GetObjects();
    for (int i = 0; i < objects->Count(); ++i)
        if (objects->GetItem(i)->Id() == Id)
            return true;
    return false;
}

void TSelectFlowObjTypeForm::sedIDChange()
{
    if (FChecking || !sedID->hasFocus() || sedID->text().isEmpty() || sedID->Value() == FLastId)
        return;
    const int previous = FLastId;
    const int value = sedID->Value();
    FLastId = value;
    bool valid = !IdTaken(value);
    // A difference of exactly 1 without typing counts as an arrow step. With 5 and 6 taken, a step
    // from 4 to 5 moves on to 7, and a step from 7 to 6 goes back to 4. If the search leaves the
    // range 1 to 9999, the taken id stays shown and is marked invalid.
    if (!valid && !FTyped && (value - previous == 1 || previous - value == 1)) {
        // Stepped onto a taken id: on in the same direction to the next free one.
        const int step = value - previous;
        int next = value;
        while (next > 0 && next <= SelectTypeMaxId && IdTaken(next))
            next += step;
        if (next > 0 && next <= SelectTypeMaxId) {
            FChecking = true;
            sedID->SetValue(next);
            FChecking = false;
            FLastId = next;
            valid = true;
        }
    }
    FTyped = false;
    SetIdValid(valid);
}

void TSelectFlowObjTypeForm::SetIdValid(bool Valid)
{
    if (!Valid)
        Beep();
    FIdValid = Valid;
    SetErrorColor(sedID, !Valid);
    btnOK->setEnabled(Valid);
}

bool TSelectFlowObjTypeForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == sedID && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString text = key->text();
        if ((text.size() == 1 && text.at(0).isDigit()) || key->matches(QKeySequence::Paste))
            FTyped = true;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TSelectFlowObjTypeForm::done(int Result)
{
    if (IsOkResult(Result)) {
        // Returning without the base call keeps the dialog open, even for an OK result that
        // arrives while the button is disabled.
        if (!FIdValid)
            return;
        TFlowObject *target = FOutlet ? FOutlet->Target() : nullptr;
        // A placeholder target or an outlet without a target leaves nothing to be orphaned, so the
        // question is skipped.
        if (GetObjectType() == fotDrop && target && target->TypeId() != fotPlaceholder &&
            !AskOkCancelFmt(QStringLiteral("The selected object type has no exit,\r\nso the flow object #%1 \"%2\" "
                                           "might become \"orphan\" (not reachable).\r\nAre you sure you want to "
                                           "do this?"),
                            target->Id(), target->GuiName()))
            return;
    }
    TStandardForm::done(Result);
}
