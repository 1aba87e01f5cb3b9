// Which contact-data keys belong to each contact type: the keys outside the chosen type's subset stand in
// "Available", its subset in "Selected". Changing the type with pending moves asks; OK saves the shown
// type's subset in one transaction.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class TContactTypeList;
class TRQObjectList;
class TSelectionListFrame;
class TUdataList;
class TUdataSubset;

class TUdataSubsetFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TUdataSubsetFrm(QWidget *Owner = nullptr);
    ~TUdataSubsetFrm() override;

    TUdataList *Keys() const { return FKeys; }
    // The chosen type's subset (null when no type is chosen).
    TUdataSubset *Subset() const;
    QString ContactSourceType() const;
    // Both lists from the chosen type's subset, every key's status cleared.
    void ShowSubset();
    // Saves the shown type's subset; true when saved or nothing was pending.
    bool SaveSubset();

    QLabel *lblContactSourceType;
    QComboBox *cbContactSourceType;
    TSelectionListFrame *slSubset;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void TypeChosen(int Index);
    // The subset follows the two lists after a move.
    void FollowMoves();

    std::unique_ptr<TContactTypeList> FTypes;
    TUdataList *FKeys = nullptr;
    std::unique_ptr<TRQObjectList> FAvailable;
    std::unique_ptr<TRQObjectList> FSelected;
    int FShownIndex = -1;
};
