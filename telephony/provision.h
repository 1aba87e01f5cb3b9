// Provisioning a new customer organisation area from a template: one record of the provisioning log
// (started or retried through the application server's numbered steps) and the log of the user.
#pragma once

#include "base/datetime.h"
#include "base/rqobjectlist.h"
#include "model/orgarea.h"

#include <QStringList>

class IProviderDataSet;
struct TSyntaxErrorInfo;

class TProvision : public TOrgArea
{
public:
    // A new record made from the template area: empty texts, step -1, no access numbers.
    explicit TProvision(TOrgArea *Template = nullptr);
    ~TProvision() override;
    static TProvision *Create(TOrgArea *Template) { return new TProvision(Template); }
    // A saved record from a row of the log; a template the user cannot see is made from its name and
    // belongs to the record.
    static TProvision *CreateFromRow(const IProviderDataSet &Row);

    // The key name is the new area's short name, the display name its description.
    void SetDescription(const QString &Value);
    QString CompanyUrlName() const { return FCompanyUrlName; }
    void SetCompanyUrlName(const QString &Value) { SetStringField(Value, FCompanyUrlName); }
    QString CompanyDomain() const { return FCompanyDomain; }
    void SetCompanyDomain(const QString &Value) { SetStringField(Value, FCompanyDomain); }
    QString SwitchCustomerId() const { return FSwitchCustomerId; }
    void SetSwitchCustomerId(const QString &Value) { SetStringField(Value, FSwitchCustomerId); }

    // Access numbers (no change mark): empty past the end; an empty number set drops the trailing
    // empty entries.
    QString GetAccessNum(int Index) const;
    void SetAccessNum(int Index, const QString &Value);
    const QStringList &AccessNumbers() const { return FAccessNumbers; }
    QString AccessNumbersText() const { return FAccessNumbers.join(QLatin1Char('~')); }

    TOrgArea *Template() const { return FTemplate; }
    // Only while the record is new; raises ERQException otherwise (the template kept).
    void SetTemplate(TOrgArea *Value);
    bool OwnsTemplate() const { return FOwnsTemplate; }

    bool Complete() const { return FComplete; }
    int CompletedStep() const { return FCompletedStep; }
    TDateTime LastAttempt() const { return FLastAttempt; }
    QString LastErrorMessage() const { return FLastErrorMessage; }

    // Starts the provisioning (AddToDB) or retries it (ChangeInDB).
    void AddToDB() override;
    void ChangeInDB() override;

    // One or more labels of 1 to 65 letters, digits and "-" between single dots, no label starting or
    // ending with "-".
    static bool ValidDomain(const QString &Text);

private:
    void Provision(bool Retry);

    QStringList FAccessNumbers;
    QString FCompanyDomain;
    bool FComplete = false;
    QString FCompanyUrlName;
    QString FSwitchCustomerId;
    TOrgArea *FTemplate = nullptr;
    bool FOwnsTemplate = false;
    int FCompletedStep = -1;
    TDateTime FLastAttempt = 0;
    QString FLastErrorMessage;
};

class TProvisionList : public TRQObjectList
{
public:
    TProvisionList();
    ~TProvisionList() override;
    TProvision *GetItem(int Index) const { return static_cast<TProvision *>(GetRQObject(Index)); }
    // The log of the logged-in user; the records held before are freed.
    void LoadFromDB();
};
