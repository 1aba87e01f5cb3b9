// The billing line's fixture (demo_ivr_branchedit) for the object editors' tests: Admin started on it with
// a right on dialogue flows, its editors opened by object name, and the writes sent since a mark.
#pragma once

#include "objecteditor_helper.h"

// Grants Right on dialogue flows, loads the billing line and starts Admin (with elevated access when asked).
inline bool StartOnBillingLine(TAdminStartBed &Bed, const QString &Right, bool Elevated = false)
{
    GrantDialogueFlows(Bed, Right);
    QString error;
    if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_branchedit.json"), &error))
        return false;
    Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
    return Bed.Start();
}

// Opens the billing line's object Name in its editor (of type T) and runs Inside on it.
template <class T> bool InBilling(TDialogueFrm &Form, const char *Name, const std::function<void(T &)> &Inside)
{
    return OpenObjectEditor<T>(Form, QStringLiteral("Billing line"), QString::fromLatin1(Name), Inside);
}

// The modes of the gateway's requests from index Mark on that carried a write.
inline QStringList WriteRequestsSince(const TAdminStartBed &Bed, int Mark)
{
    QStringList modes;
    const QList<TGatewayRequest> all = Bed.Servers->Gateway().Requests();
    for (int i = Mark; i < all.size(); ++i)
        for (const QString &p : all.at(i).Procedures)
            if (p.startsWith(QLatin1String("RQUpd")) || p.startsWith(QLatin1String("RQIns")) ||
                p.startsWith(QLatin1String("RQDel"))) {
                modes << all.at(i).Mode;
                break;
            }
    return modes;
}
