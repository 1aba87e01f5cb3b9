// The Web SDK editor: per organisation area (or for the system without areas) the web API
// switch and the allowed origins, usable only where a company name for URLs is set. Saves the settings
// in one transaction on OK, and before moving to another area or closing otherwise when asked.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class TAreaFilterFrame;
class TNamedParamList;
class TOriginsOkRule;
class TRQGridFrame;
class TRQObject;
class TURLOverrideList;
class TWebSDKOrigins;

class TWebSDKForm : public TStandardForm
{
    Q_OBJECT
public:
    // Multitenant: the system has organisation areas (the area filter is shown).
    explicit TWebSDKForm(QWidget *Owner = nullptr, bool Multitenant = false);
    ~TWebSDKForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

    TWebSDKOrigins *Origins() const { return FOrigins.get(); }
    QString CompanyName() const { return FCompanyName; }
    // Saves unsaved settings, after "Do you want to save changes?" when Ask; false: stay.
    bool SaveIfChanged(bool Ask);
    // The OK rule now, and after the current event (what WM_USER+1 stands for).
    void UpdateOK();
    void QueueUpdateOK();
    QStringList OriginsExportHeader() const;
    QString OriginsExportFileName() const;

    TAreaFilterFrame *AreaFilter;
    QLabel *lblCompany;
    QLabel *imgWarning;
    QCheckBox *chWebAPI;
    TRQGridFrame *rqgOrigins;
    QLineEdit *edtOrigin;

private:
    TRQObject *FilterArea() const;
    void SetUpOrigins();
    void ShowSettings();
    void ShowCompanyName();
    void OriginEdited(int ARow, const QString &OldVal, const QString &NewVal);
    void OriginsExport();

    bool FMultitenant;
    std::unique_ptr<TWebSDKOrigins> FOrigins;
    std::unique_ptr<TURLOverrideList> FURLList;
    std::unique_ptr<TNamedParamList> FParams;
    QString FCompanyName;
    std::unique_ptr<TOriginsOkRule> FOkRule;
};
