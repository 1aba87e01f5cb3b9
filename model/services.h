// Services (media, direction, distribution), the name tables of the three
// parts, the service icon number and the contact-type tables.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <functional>

class IProviderDataSet;

QString MediaName(int Number);
QString DirectionName(int Number);
QString DistributionName(int Number);
// The first number of that name (case-sensitive); 0 for the empty name, -1 when unknown.
int MediaFromName(const QString &Name);
int DirectionFromName(const QString &Name);
int DistributionFromName(const QString &Name);
// The three names joined with ",".
QString ServiceKeyText(int Media, int Direction, int Distribution);
// The picture of a service in the shared service image list, -1 for none.
int ServiceIconIndex(int Media, int Direction, int Distribution);
// How many pictures the service image list holds (indexes 0 .. count-1): five distributions for each
// of call, e-mail and chat in each of the three directions.
constexpr int ServiceIconCount = 45;

// Contact types, indexed 0 to 4.
const QStringList &ContactTypeKeys();
const QStringList &ContactTypeNames();

// Where a service's icon comes from: the shared image lists install a lookup (media, direction,
// distribution) -> icon number in their list, -1 for none. Until then services have no icon.
using TServiceIconLookup = std::function<int(int Media, int Direction, int Distribution)>;
void SetServiceIconLookup(TServiceIconLookup Lookup);

class TService : public TRQObject
{
public:
    TService(int Media = 0, const QString &GuiName = QString(), int Distribution = 0, int Direction = 0);
    static TService *CreateFromNames(const QString &Media, const QString &Direction,
                                     const QString &Distribution, const QString &GuiName);
    static TService *CreateFromDataSet(const IProviderDataSet &DataSet);

    int Media() const { return FMedia; }
    int Direction() const { return FDirection; }
    int Distribution() const { return FDistribution; }
    // The icon number in the shared image list; -1 before the image lists exist.
    int Icon() const { return FIcon; }
    void SetDistribution(int Number);
    QString GetMediaName() const { return MediaName(FMedia); }
    QString GetDirectionName() const { return DirectionName(FDirection); }
    QString GetDistributionName() const { return DistributionName(FDistribution); }
    bool IsCampaign() const { return FDirection == 3; }
    bool IsDialer() const { return FDistribution == 4; }
    bool IsInquiry() const { return FDistribution == 3; }

    void UpdateKey();
    void UpdateIcon();
    void Assign(const TRQObject &Template) override;

private:
    int FMedia = 0;
    int FDirection = 0;
    int FDistribution = 0;
    int FIcon = -1;
};

class TServicesList : public TRQObjectList
{
public:
    TServicesList() = default;
    // AServiceGetAll through the provider dataset; inquiry services only with IncludeInquiry.
    static TServicesList *CreateFromDB(IProviderDataSet &DataSet, bool IncludeInquiry);
    void ReadFromDataSet(IProviderDataSet &DataSet, bool IncludeInquiry);
    TService *GetItem(int Index) const;
    using TRQObjectList::Find;
    TService *Find(int Media, int Direction, int Distribution) const;
    TService *FindByNames(const QString &Media, const QString &Direction, const QString &Distribution) const;
    // Removes and frees every extension service.
    void RemoveExtension();
};
