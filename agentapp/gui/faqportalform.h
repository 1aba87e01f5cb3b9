// The knowledge portals of an organisation area: one row per portal with its name, the portal's address
// and the address of its display interface; an empty last row takes a new portal. OK saves every change
// in one bundle; any other close and the area change ask first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QLineEdit;
class TAreaFilterFrame;
class TFAQPortalList;
class TListEditor;
class TRQGridFrame;
class TRQObject;

enum TFAQPortalColumn { fpcName, fpcUrl, fpcGuideUrl };

class TFAQPortalForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TFAQPortalForm(QWidget *Owner = nullptr);
    ~TFAQPortalForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

    TFAQPortalList *List() const { return FList.get(); }
    TListEditor *Binding() const { return FBinding; }
    // The portals of the filter's area, the rows rebuilt.
    void LoadArea();
    // Saves every unsaved portal in one bundle (asking first when Ask). A refused portal keeps its state
    // and the discard question shows why: true when it is discarded, false to keep editing.
    bool SaveChanges(bool Ask);
    // The name rule: the display-name rule and no other portal of exactly that name.
    bool IsDuplicateName(const TRQObject &Obj, const QString &Name) const;
    QString NameMessage(const TRQObject &Obj, const QString &Name) const;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *cggPortals;
    QLineEdit *edtName;
    QLineEdit *edtURL;

private:
    void SetUpGrid();

    std::unique_ptr<TFAQPortalList> FList;
    TListEditor *FBinding = nullptr;
};
