// Recipient lists for the message tests.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QStringList>

#include <list>

// Recipient objects that stay the test's (the messages keep copies).
struct TRecipients
{
    explicit TRecipients(const QStringList &Names)
    {
        List.SetSorted(false);
        for (const QString &name : Names) {
            List.Add(new TRQObject(QString(), name));
        }
    }
    ~TRecipients()
    {
        for (TRQObject *obj : List) {
            delete obj;
        }
    }
    TRecipients(const TRecipients &) = delete;
    TRecipients &operator=(const TRecipients &) = delete;
    TRQObjectList List;
};

// A list of recipients by name that lives until the end of the test program; the messages copy from it.
inline const TRQObjectList &Recipients(const QStringList &Names)
{
    static std::list<TRecipients> keep;
    return keep.emplace_back(Names).List;
}
