/*
 * Assigns contact-data keys to one contact type at a time by moving them between an available and
 * a selected list. The keys are read on first show, and each change of type splits them anew by
 * the subset of that type. After a move the subset is brought in line with the two lists, so the
 * subset is what gets saved. Unsaved changes are written on OK, or after a question when another
 * type is chosen. FShownIndex remembers the type on display, because the combo box already holds
 * the new one when the question is asked.
 */
#include "udatasubsetform.h"

#include "agentapp/gui/savechanges.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/contactsourcetype.h"
#include "model/udata.h"
#include "shell/core/modalresult.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>

namespace {

} // namespace

TUdataSubsetFrm::TUdataSubsetFrm(QWidget *Owner)
    : TStandardForm(Owner), FTypes(std::make_unique<TContactTypeList>()), FAvailable(std::make_unique<TRQObjectList>()),
      FSelected(std::make_unique<TRQObjectList>())
{
    setObjectName(QStringLiteral("UdataSubsetFrm"));
    setWindowTitle(QStringLiteral("Contact data, per contact &type").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    auto *row = new QHBoxLayout;
    lblContactSourceType = new QLabel(QStringLiteral("Contact type"), pnlMain);
    lblContactSourceType->setObjectName(QStringLiteral("lblContactSourceType"));
    cbContactSourceType = new QComboBox(pnlMain);
    cbContactSourceType->setObjectName(QStringLiteral("cbContactSourceType"));
    lblContactSourceType->setBuddy(cbContactSourceType);
    row->addWidget(lblContactSourceType);
    row->addWidget(cbContactSourceType, 1);
    layout->addLayout(row);
    slSubset = new TSelectionListFrame(pnlMain);
    slSubset->setObjectName(QStringLiteral("slSubset"));
    slSubset->SetNoTracking(true);
    slSubset->lblAvailable->setText(QStringLiteral("Available"));
    slSubset->lblSelected->setText(QStringLiteral("Selected"));
    slSubset->lblValue->setEnabled(false);
    slSubset->sedtValue->setEnabled(false);
    slSubset->SetAvailableList(FAvailable.get());
    slSubset->SetSelectedList(FSelected.get());
    layout->addWidget(slSubset, 1);

    for (int i = 0; i < FTypes->Count(); ++i)
        cbContactSourceType->addItem(FTypes->GetRQObject(i)->GetDisplayText());
    // Set before the signal is connected, so TypeChosen does not run during construction. If the
    // text is not found, the index is -1 and no type is selected.
    cbContactSourceType->setCurrentIndex(cbContactSourceType->findText(QStringLiteral("IVR calls")));
    connect(cbContactSourceType, &QComboBox::currentIndexChanged, this, [this](int Index) { TypeChosen(Index); });
    // The frame moves first (its own connections come first), then the subset follows.
    connect(slSubset->btnSelect, &QPushButton::clicked, this, [this] { FollowMoves(); });
    connect(slSubset->btnDeselect, &QPushButton::clicked, this, [this] { FollowMoves(); });

    // A false result means the save failed and its message was shown; modal result 0 then keeps
    // the window open.
    SetClickHandler(btnOK, [this] {
        try {
            if (!SaveSubset())
                SetModalResult(0);
        } catch (const std::exception &) {
            // Not one of the program's own: the window closes.
            TStandardForm::done(ModalResultCancel);
        }
    });
    resize(560, 420);
}

// The two lists borrow their keys from FKeys. The frame drops the lists and the lists drop the
// keys before the keys are freed.
TUdataSubsetFrm::~TUdataSubsetFrm()
{
    slSubset->SetAvailableList(nullptr);
    slSubset->SetSelectedList(nullptr);
    FAvailable->Clear();
    FSelected->Clear();
    TRQObjectList::FreeAll(FKeys);
}

void TUdataSubsetFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // FKeys doubles as the mark for the first show; showing the window again keeps the keys and
    // any unsaved moves.
    if (!FKeys) {
        FKeys = TUdataList::CreateFromDB();
        ShowSubset();
    }
}

// Empty when no type is selected or the shown text is not in FTypes; Subset then returns null and
// nothing is shown or saved.
QString TUdataSubsetFrm::ContactSourceType() const
{
    const int index = cbContactSourceType->currentIndex();
    if (index < 0 || index >= FTypes->Count())
        return QString();
    // Looked up by the text shown.
    const int found = FTypes->IndexOf(cbContactSourceType->itemText(index));
    return found >= 0 ? FTypes->GetRQObject(found)->DBName() : QString();
}

// Null also before the first show, while the keys are not loaded, so callers have to test the
// result.
TUdataSubset *TUdataSubsetFrm::Subset() const
{
    const QString type = ContactSourceType();
    return type.isEmpty() || !FKeys ? nullptr : FKeys->GetSubset(type);
}

// Rebuilds both lists for the type now selected and records it as the shown one. Each key goes
// into exactly one list; without a subset both stay empty.
void TUdataSubsetFrm::ShowSubset()
{
    FShownIndex = cbContactSourceType->currentIndex();
    FAvailable->Clear();
    FSelected->Clear();
    if (FKeys) {
        FKeys->SetAllSaved();
        if (TUdataSubset *subset = Subset()) {
            for (int i = 0; i < FKeys->Count(); ++i) {
                TRQObject *key = FKeys->GetRQObject(i);
                (subset->Contains(key) ? FSelected : FAvailable)->Add(key);
            }
        }
    }
    slSubset->UpdateLists();
}

// Compares instead of tracking single moves, so calling it twice changes nothing more. If the
// subset holds A and B and the user deselects B, B is now in the available list and is removed,
// while A is left alone.
void TUdataSubsetFrm::FollowMoves()
{
    TUdataSubset *subset = Subset();
    if (!subset)
        return;
    for (int i = 0; i < FSelected->Count(); ++i) {
        auto *key = static_cast<TUdata *>(FSelected->GetRQObject(i));
        if (!subset->Contains(key))
            subset->AddKey(key);
    }
    for (int i = 0; i < FAvailable->Count(); ++i) {
        auto *key = static_cast<TUdata *>(FAvailable->GetRQObject(i));
        if (subset->Contains(key))
            subset->RemoveKey(key);
    }
}

// True also when there is nothing to save. After a failure the message has been shown and false is
// returned.
bool TUdataSubsetFrm::SaveSubset()
{
    TUdataSubset *subset = Subset();
    if (!subset || subset->EntriesSaved())
        return true;
    try {
        FKeys->SaveSubsetToDB(subset->ContactSourceType());
    } catch (const ERQException &e) {
        ShowSaveFailed(e.Message());
        return false;
    }
    return true;
}

void TUdataSubsetFrm::TypeChosen(int Index)
{
    if (Index == FShownIndex)
        return;
    const int previous = FShownIndex;
    // Puts the combo box back on the type still shown. Signals are blocked so that this does not
    // start TypeChosen again.
    const auto back = [this, previous] {
        const QSignalBlocker block(cbContactSourceType);
        cbContactSourceType->setCurrentIndex(previous);
    };
    if (previous >= 0 && previous < FTypes->Count() && FKeys) {
        // The type being left is looked up by its old index. Subset() would not do here, since it
        // follows the combo box, which has already moved on.
        const int found = FTypes->IndexOf(cbContactSourceType->itemText(previous));
        TRQObject *type = found >= 0 ? FTypes->GetRQObject(found) : nullptr;
        TUdataSubset *subset = type ? FKeys->GetSubset(type->DBName()) : nullptr;
        if (subset && !subset->EntriesSaved()) {
            const auto answer =
                RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            if (answer == QMessageBox::Yes) {
                try {
                    FKeys->SaveSubsetToDB(type->DBName());
                } catch (const ERQException &e) {
                    // The change of type is given up as well, so the unsaved selection stays on
                    // display and can be saved again.
                    ShowSaveFailed(e.Message());
                    back();
                    return;
                }
            } else if (answer == QMessageBox::No) {
                // Read again the next time it is shown.
                FKeys->DropSubset(type->DBName());
            } else {
                // Cancel keeps the pending changes; FShownIndex was not touched, so it matches the
                // restored combo box.
                back();
                return;
            }
        }
    }
    // Reached when nothing was pending, after a successful save, or after the changes were
    // dropped.
    ShowSubset();
}
