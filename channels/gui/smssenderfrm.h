// The SMS sender addresses editor: per organisation area one row per sender with the
// exclusive "Default" check box, the address (typed only while new) and the description. OK saves
// every change in one bundle; the area change asks first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QLineEdit;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TSmsSender;
class TSmsSenderList;

enum TSmsSenderColumn { sscDefault, sscAddress, sscDesc };

class TSmsSenderForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSmsSenderForm(QWidget *Owner = nullptr);
    ~TSmsSenderForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TSmsSenderList *List() const { return FList.get(); }
    TListEditor *Binding() const { return FBinding; }
    // The senders of the filter's area, the rows rebuilt.
    void LoadArea();
    // Saves every unsaved sender in one bundle; true when every sender ends up saved.
    bool SaveChanges();
    // OK is enabled unless an unsaved sender has a cell failing its checks.
    void UpdateOK();
    // The message of the address rule for Obj (empty: valid).
    QString AddressMessage(const TRQObject &Obj, const QString &Address) const;
    QString DescriptionMessage(const TRQObject &Obj, const QString &Description) const;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *rqgSenders;
    QLineEdit *edtAddr;
    QLineEdit *edtDescr;

private:
    void SetUpGrid();
    void FreeSender(TRQObject *Obj);

    std::unique_ptr<TSmsSenderList> FList;
    TListEditor *FBinding = nullptr;
};
