// "Agent Interface - JSAPI": the script API's settings for one organisation area (multi-tenant) or for
// the system: the allowed origins, whether a missing origin is allowed and the script's address. OK saves
// without asking; any other close and an area change ask first when something changed.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class TAreaFilterFrame;
class TJSAPIOrigins;
class TOriginsOkRule;
class TRQGridFrame;
class TRQObject;

class TJSAPIForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TJSAPIForm(QWidget *Owner = nullptr, bool Multitenant = false);
    ~TJSAPIForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

    TJSAPIOrigins *Origins() const { return FOrigins.get(); }
    // Saves unsaved settings, after "Do you want to save changes?" when Ask; false: stay.
    bool SaveIfChanged(bool Ask);
    // The OK rule now, and once after the current event.
    void UpdateOK();
    void QueueUpdateOK();
    QStringList ExportHeader() const;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *cggItems;
    QLineEdit *edtOrigin;
    QCheckBox *chNoOriginOK;
    QLabel *lblScript;
    QLineEdit *edtScript;

private:
    TRQObject *FilterArea() const;
    void SetUpOrigins();
    void ShowSettings();
    void OriginEdited(int ARow, const QString &OldVal, const QString &NewVal);
    void Export();

    bool FMultitenant;
    std::unique_ptr<TJSAPIOrigins> FOrigins;
    std::unique_ptr<TOriginsOkRule> FOkRule;
};
