// The Web SDK settings of one organisation area (or of the system without areas): the
// origins a page using Quor Web SDK may come from and the switch of the web API, saved together in one
// application-server transaction.
#pragma once

#include "channels/origins.h"

class TWebSDKOrigins : public TOrigins
{
public:
    QString ClassName() const override { return QStringLiteral("TWebSDKOrigins"); }

    bool EnableWebApi() const { return FEnableWebApi; }
    // Marks the settings changed when the value differs.
    void SetEnableWebApi(bool Value);

    // A failed call leaves the object new; otherwise enable_webapi (true or a non-zero number), then saved.
    void OrgAreaParamLoaded(IBatchCall &Call) override;
    // Settings whose switch could not be read (still new): the switch is written too, so the save
    // leaves the server with what the form shows.
    void BatchAdd(IBatchCallList *Batch) override;
    // The BatchMod calls in one "v2/transaction"; a failure raises ERQDatabaseException. No log entry.
    void ChangeInDB() override;

protected:
    friend class TOrigins;
    TWebSDKOrigins(TRQObject *Area, TRQObject *Owner) : TOrigins(Area, Owner) {}

    void AddGetOriginsCall(IBatchCallList *Batch) override;
    void AddGetOrgAreaParamCall(IBatchCallList *Batch) override;
    void AddChangeOriginsCall(IBatchCallList *Batch) override;
    void AddChangeOrgAreaParamCall(IBatchCallList *Batch) override;

private:
    bool FEnableWebApi = false;
};
