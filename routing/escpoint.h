// Escalation points: a point hands contacts of one media and direction from
// its organisation area to a receiving area; the server makes the receiving
// area's routing row whose only key is "sourceEscPoint" when a point is added.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/contactsourcetype.h"

#include <memory>

class IProviderDataSet;

class TEscalationPoint : public TRQObject
{
public:
    TEscalationPoint() = default;
    // A new point.
    TEscalationPoint(const QString &Name, TRQObject *OriginArea, TRQObject *ReceivingArea,
                     TContactSourceType *SourceType);
    // A saved point from the current row (esc_point_name; the areas orgarea_name_from and orgarea_name_to
    // looked up among the session's areas, null when the session does not hold them).
    static TEscalationPoint *CreateFromDataSet(const IProviderDataSet &Row, TContactSourceType *SourceType);
    QString ClassName() const override { return QStringLiteral("TEscalationPoint"); }

    TRQObject *OriginArea() const { return FOrigin; }
    TRQObject *ReceivingArea() const { return FReceiving; }
    TContactSourceType *SourceType() const { return FSourceType; }
    QString OriginName() const { return FOriginName; }
    QString ReceivingName() const { return FReceivingName; }

    // ARoutingEscPointSet (adding and changing alike), ARoutingEscPointDel; each logged.
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    QString GetLogClassName() const override { return QStringLiteral("escPoint"); }
    QString GetLogGuiDescription() const override { return QString(); }

    // 1 to 30 characters of 0-9, A-Z, _ and a-z.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    static constexpr int NameMaxLength = 30;

private:
    TRQObject *FOrigin = nullptr;
    TRQObject *FReceiving = nullptr;
    QString FOriginName;
    QString FReceivingName;
    TContactSourceType *FSourceType = nullptr;
};

// The points of every area the session holds; owns them and the routed contact source types.
class TEscPointList : public TRQObjectList
{
public:
    TEscPointList();
    ~TEscPointList() override;
    TEscPointList(const TEscPointList &) = delete;
    TEscPointList &operator=(const TEscPointList &) = delete;
    QString ClassName() const override { return QStringLiteral("TEscPointList"); }
    // The session's areas read again, then every point of a routed contact source type
    // (ARoutingEscPointGetProvider); rows of other types are left out.
    [[nodiscard]] static TEscPointList *CreateFromDB();

    TEscalationPoint *GetItem(int Index) const { return static_cast<TEscalationPoint *>(GetRQObject(Index)); }
    TContactTypeList *SourceTypes() const { return FTypes.get(); }

private:
    std::unique_ptr<TContactTypeList> FTypes;
};
