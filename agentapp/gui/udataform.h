// The system's contact-data keys: one row per key with its short name, its name, whether its values are
// kept as historic/interaction data, whether agents may edit it and whether it is the customer's own.
// A blank last row takes a new key; permanent keys and keys a call flow uses cannot be deleted. OK saves
// without asking, Cancel closes without saving.
#pragma once

#include "shell/kit/standardform.h"

#include <QStringList>

class QLineEdit;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TUdata;
class TUdataList;

enum TUdataColumn { udcDBName, udcGuiName, udcStatMode, udcEditable, udcCustomer };

class TUdataFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TUdataFrm(QWidget *Owner = nullptr);
    ~TUdataFrm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TUdataList *List() const { return FList; }
    TListEditor *Binding() const { return FBinding; }
    // Saves every pending change; true when the window may close. Keys whose delete went through leave
    // the grid and the list whether the save succeeded or not.
    bool SaveChanges();
    // The hint of a cell ("Missing value for ...", "Duplicate ...", the call-flow sentence).
    QString CellHint(int ACol, int ARow);
    // The short-name and name rules: the key rule and no other key with that text.
    QString DBNameMessage(const TRQObject &Obj, const QString &Name) const;
    QString GuiNameMessage(const TRQObject &Obj, const QString &Name) const;
    // The collected names as one comma text, a name with a blank, comma or double quote quoted.
    static QString CommaText(const QStringList &Names);

    TRQGridFrame *cggKeys;
    QLineEdit *edtDBName;
    QLineEdit *edtGuiName;

private:
    void SetUpGrid();
    void LoadKeys();
    bool OtherKeyHas(const TRQObject &Obj, const QString &Text, bool DBName) const;
    void DropDeletedKeys(const QList<TUdata *> &Deleted);

    TUdataList *FList = nullptr;
    TListEditor *FBinding = nullptr;
};
