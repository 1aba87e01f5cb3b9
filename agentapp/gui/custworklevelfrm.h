// "Custom work levels": the custom work levels of one organisation area, the kind of each, the services
// it includes and, per service, which queues count. OK and an area change save; Cancel closes without
// saving. "Effective queues for ..." lists the queues a level ends up with.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TAreaFilterFrame;
class TCustWorkLevel;
class TCustWorkLevelList;
class TDomainList;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSelListFrame;
class TService;

class TCustomWorkLevelFrm : public TStandardForm
{
    Q_OBJECT
public:
    enum { colDBName = 0, colGuiName = 1 };
    enum { scOn = 0, scService = 1, scMode = 2 };

    explicit TCustomWorkLevelFrm(QWidget *Owner = nullptr);
    ~TCustomWorkLevelFrm() override;

    TCustWorkLevelList *Levels() const { return FLevels.get(); }
    TCustWorkLevel *Current() const;
    TService *CurrentService() const;
    TListEditor *Binding() const { return FBinding; }
    // "Custom work level", then with 1, 2, ... until free; "cwl_" the same way for short names.
    QString NewName() const;
    QString NewShortName() const;

    // Saves the pending changes: false keeps the window (or the area).
    bool Save();
    void ShowLevel();
    void ShowQueues();

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *cggCWLs;
    QLineEdit *edtDBName;
    QLineEdit *edtGuiName;
    QGroupBox *gbType;
    QRadioButton *rbPrivate;
    QRadioButton *rbEnquiry;
    QRadioButton *rbDialler;
    QRadioButton *rbQueue;
    QPushButton *btnDomains;
    TRQGridFrame *cggServices;
    QComboBox *cbMode;
    TSelListFrame *slfDomains;
    QPlainTextEdit *memBaseWL;

private:
    void SetUpLevels(QWidget *Parent);
    void SetUpServices(QWidget *Parent);
    void LoadArea();
    void Changed();
    void ChooseKind(int Kind);
    void ShowQueuesFor(int Mode);
    bool Editable() const;
    QString DuplicateMessage(const TRQObject &Obj, const QString &Value, bool ShortName) const;

    std::unique_ptr<TCustWorkLevelList> FLevels;
    std::unique_ptr<TRQObjectList> FServiceRows;
    TListEditor *FBinding = nullptr;
    TListEditor *FServiceBinding = nullptr;
    int FUpdating = 0;
    // The level the services grid shows (compared, never read).
    const TCustWorkLevel *FShownLevel = nullptr;
};

// The queues a level ends up with, service by service.
class TCWLDomainsForm : public TStandardForm
{
    Q_OBJECT
public:
    TCWLDomainsForm(QWidget *Owner, TCustWorkLevel &Level, TDomainList &Queues);
    ~TCWLDomainsForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TRQGridFrame *cggDns;
    TRQObjectList &Rows() { return *FRows; }

private:
    std::unique_ptr<TRQObjectList> FRows;
    TListEditor *FBinding = nullptr;
};
