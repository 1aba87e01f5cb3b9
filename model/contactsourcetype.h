// Where a contact comes from (an IVR call, an external inbound call, an
// e-mail...), with the media and direction of its service. The per-type
// objects of the contact-data, routing and escalation editors are copies of
// the types of these lists.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

class TContactSourceType : public TRQObject
{
public:
    // A new type; media and direction from the table of types (0 and 0 for a key outside it).
    TContactSourceType(const QString &Key = QString(), const QString &DisplayText = QString());
    int Media() const { return FMedia; }
    int Direction() const { return FDirection; }
    // Whether the type's contacts carry a task type (they come through entrances, queues or campaigns).
    bool HasTaskType() const { return FHasTaskType; }
    QString GetMediaName() const;
    QString GetDirectionName() const;
    // Also copies media and direction from another contact source type.
    void Assign(const TRQObject &Template) override;

private:
    int FMedia = 0;
    int FDirection = 0;
    bool FHasTaskType = false;
};

class TContactTypeList : public TRQObjectList
{
public:
    // The ten types, sorted by display text, duplicates refused; owning.
    TContactTypeList();
    ~TContactTypeList() override;
    TContactTypeList(const TContactTypeList &) = delete;
    TContactTypeList &operator=(const TContactTypeList &) = delete;
    // The four types routing, search order and escalation handle: ivr, chat, emailserver, callback (in
    // that order, not sorted).
    static TContactTypeList *CreateRouted();

    TContactSourceType *GetItem(int Index) const
    {
        return static_cast<TContactSourceType *>(GetRQObject(Index));
    }
    // The first type with both numbers; null when none.
    using TRQObjectList::Find;
    TContactSourceType *Find(int Media, int Direction) const;
    TContactSourceType *FindByNames(const QString &MediaName, const QString &DirectionName) const;

private:
    explicit TContactTypeList(bool Routed);
};
