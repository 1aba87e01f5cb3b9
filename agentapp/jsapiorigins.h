// The script API (JSAPI) settings of the agent interface for one organisation area (or for the whole
// system without areas): the web origins a page using the API may come from, whether requests without an
// origin header are accepted, and the address of the script. Saved together in one transaction.
#pragma once

#include "channels/origins.h"

class TJSAPIOrigins : public TOrigins
{
public:
    QString ClassName() const override { return QStringLiteral("TJSAPIOrigins"); }

    QString ScriptUrl() const { return FScriptUrl; }
    // Marks the settings changed when the address differs.
    void SetScriptUrl(const QString &Value);

    // The base reads the flag and marks the settings saved; a call that succeeded gives the address.
    void OrgAreaParamLoaded(IBatchCall &Call) override;
    // The calls by status in one "v2/transaction"; a failure raises ERQDatabaseException.
    void ChangeInDB() override;

    // An origin begins with "http://" or "https://", in any case.
    static bool ValidOrigin(const QString &Text, QString &Err);

protected:
    friend class TOrigins;
    TJSAPIOrigins(TRQObject *Area, TRQObject *Owner) : TOrigins(Area, Owner) {}

    // Not while the owner is new.
    void AddGetOriginsCall(IBatchCallList *Batch) override;
    void AddGetOrgAreaParamCall(IBatchCallList *Batch) override;
    void AddChangeOriginsCall(IBatchCallList *Batch) override;
    void AddChangeOrgAreaParamCall(IBatchCallList *Batch) override;

private:
    QString FScriptUrl;
};
