// The contact-data keys passed to a screen pop, per organisation area and contact type: a type at a time
// in the two-list picker ("createTime" and "contactId" always selected). All types of the area stay in
// memory and are saved together on OK; changing the area asks first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class TAreaFilterFrame;
class TScreenPopCST;
class TScreenPopCSTList;
class TSelListFrame;

class TScreenPopUDataForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TScreenPopUDataForm(QWidget *Owner = nullptr);
    ~TScreenPopUDataForm() override;

    TScreenPopCSTList *List() const { return FList.get(); }
    TScreenPopCST *Current() const;
    // Loads the chosen area and shows the chosen type.
    void LoadArea();
    void ShowType();
    bool Modified() const;
    bool Save(QString &Error);

    QLabel *lblContactSourceType = nullptr;
    QComboBox *cbContactSourceType = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TSelListFrame *slfKeys = nullptr;

private:
    void FollowMoves();
    bool AskSave();

    std::unique_ptr<TScreenPopCSTList> FList;
};
