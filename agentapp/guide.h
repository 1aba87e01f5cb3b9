// The information guides of an organisation area: a guide with up to five search keys (categories),
// and the area's guide list.
#pragma once

#include "base/rqobjectlist.h"
#include "model/udata.h"

#include <memory>

class IProviderDataSet;

// One search key of a guide: a copy of the contact-data key of that name (its display name and its
// value set in the guide's area), or a plain key of that name without value set. Never saved.
class TCategory : public TUdata
{
public:
    TCategory() = default;
    // A copy of Key, of the guide's area.
    TCategory(const TUdata &Key, TRQObject *OrgArea);
    // A plain key: the name as key and display name.
    TCategory(const QString &Name, TRQObject *OrgArea);
    QString ClassName() const override { return QStringLiteral("TCategory"); }
};

class TGuide : public TRQObject
{
public:
    // Key name the id as decimal text.
    TGuide(int Id, const QString &Name, TRQObject *OrgArea, bool Enabled);
    ~TGuide() override;
    QString ClassName() const override { return QStringLiteral("TGuide"); }
    QString GetLogClassName() const override { return QStringLiteral("guide"); }

    bool Enabled() const { return FEnabled; }
    // Marks the guide changed when it differs.
    void SetEnabled(bool Value);
    // The categories in server order (owned).
    TRQObjectList &Categories() { return FCategories; }
    const TRQObjectList &Categories() const { return FCategories; }
    TCategory *Category(int Index) const { return static_cast<TCategory *>(FCategories.GetRQObject(Index)); }
    // Appends a copy of the key; nothing beyond five.
    void AddCategory(const TUdata &Key);
    void AddCategory(TCategory *Category);

private:
    bool FEnabled = true;
    TRQObjectList FCategories;
};

// An area's guides, sorted by name; owns the contact-data keys it reads at its creation (their shared
// objects are never marked: the guides hold copies).
class TGuideList : public TRQObjectList
{
public:
    TGuideList();
    ~TGuideList() override;
    QString ClassName() const override { return QStringLiteral("TGuideList"); }
    TGuide *GetItem(int Index) const { return static_cast<TGuide *>(GetRQObject(Index)); }
    TGuide *FindId(const QString &Id) const;
    TUdataList *Keys() const { return FKeys; }

    // Frees the guides, loads the area's value sets, reads the area's guides (AGuideGetProvider) and
    // keeps the disabled ones only when All.
    void FillFromDB(TRQObject *OrgArea, bool All);

private:
    TUdataList *FKeys = nullptr;
};
