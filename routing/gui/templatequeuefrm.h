// The editor of the template queues and waiting lists: system-wide queue settings per service from which
// the servers create queues on demand. Every change is written as soon as its editor is left; the window
// has no area filter, no add or delete and no Apply.
#pragma once

#include "shell/kit/standardform.h"

#include <QStringList>

#include <memory>

class QComboBox;
class QLineEdit;
class TDomainIconGrid;
class TDynamicDomain;
class TDynamicDomainList;
class TListEditor;
class TSpinEdit;

enum TTemplateQueueColumn {
    tqcService,
    tqcTemplate,
    tqcGuiName,
    tqcSortAlg,
    tqcAnnounce,
    tqcPrio,
    tqcWeight,
    tqcShortName
};

class TDynDomainFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDynDomainFrm(QWidget *Owner = nullptr);
    ~TDynDomainFrm() override;

    // The template's change at once; a failure is shown and the change kept for the close-time save.
    void SaveTemplate(TDynamicDomain *Template);
    // The texts of the Template column.
    static QString TemplateKindText(const QString &DynamicDomain);
    TDynamicDomainList *List() const { return FList.get(); }
    void done(int Result) override;

    TDomainIconGrid *rqgDn = nullptr;
    TListEditor *Binding = nullptr;
    QLineEdit *edtGuiDesc = nullptr;
    QComboBox *cbSortAlg = nullptr;
    QComboBox *cbAnnounce = nullptr;
    TSpinEdit *sedPrio = nullptr;
    TSpinEdit *sedWeight = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    // Enter or Escape in the prio and weight edits puts the focus back on the grid, ending the edit.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LoadTemplates();
    std::unique_ptr<TDynamicDomainList> FList;
    QStringList FSortAlgs;
    bool FLoaded = false;
};
