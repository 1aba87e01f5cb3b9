#include "guide.h"

#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"

namespace {

const QString GuideListModule = QStringLiteral("TGuideList");
constexpr int GuideMaxCategories = 5;

} // namespace

// ---- TCategory --------------------------------------------------------------------------------------

TCategory::TCategory(const TUdata &Key, TRQObject *OrgArea) : TUdata(QString(), Key.DBName(), Key.GuiName(), false)
{
    Assign(Key);
    SetOrgArea(OrgArea);
}

TCategory::TCategory(const QString &Name, TRQObject *OrgArea) : TUdata(QString(), Name, Name, true)
{
    SetOrgArea(OrgArea);
}

// ---- TGuide -----------------------------------------------------------------------------------------

TGuide::TGuide(int Id, const QString &Name, TRQObject *OrgArea, bool Enabled)
    : TRQObject(QString(), Id > 0 ? QString::number(Id) : QString(), OrgArea, Name, Id <= 0), FEnabled(Enabled)
{
    FCategories.SetSorted(false);
    FCategories.SetOwnsObjects(false);
}

TGuide::~TGuide()
{
    FCategories.FreeObjects();
}

void TGuide::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    SetChanged();
}

void TGuide::AddCategory(const TUdata &Key)
{
    AddCategory(new TCategory(Key, OrgArea()));
}

void TGuide::AddCategory(TCategory *Category)
{
    if (FCategories.Count() >= GuideMaxCategories) {
        delete Category;
        return;
    }
    FCategories.Add(Category);
}

// ---- TGuideList -------------------------------------------------------------------------------------

TGuideList::TGuideList() : FKeys(TUdataList::CreateFromDB())
{
}

TGuideList::~TGuideList()
{
    FreeObjects();
    TRQObjectList::FreeAll(FKeys);
}

TGuide *TGuideList::FindId(const QString &Id) const
{
    for (TRQObject *o : *this)
        if (o->DBName() == Id)
            return static_cast<TGuide *>(o);
    return nullptr;
}

void TGuideList::FillFromDB(TRQObject *OrgArea, bool All)
{
    FreeObjects();
    if (FKeys)
        FKeys->LoadValueSets(OrgArea);
    QList<TGuide *> read;
    try {
        ReadProviderRows(
            QStringLiteral("cdsGuideGet"), TCdsCaller(GuideListModule), QStringLiteral("FillFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             TRQObject::SafeDBName(OrgArea)},
            [this, OrgArea, &read](IProviderDataSet &Row) {
                auto *guide = new TGuide(Row.FieldValue(QStringLiteral("guide_id")).toInt(),
                                         Row.FieldValue(QStringLiteral("gui_description")).toString(), OrgArea,
                                         Row.FieldValue(QStringLiteral("enabled")).toInt() == 1);
                read << guide;
                for (int i = 1; i <= GuideMaxCategories; ++i) {
                    const QString key = Row.FieldValue(QStringLiteral("udata_key_%1").arg(i)).toString();
                    if (key.isEmpty())
                        break;
                    if (const TUdata *u = FKeys ? FKeys->FindKey(key) : nullptr)
                        guide->AddCategory(*u);
                    else
                        guide->AddCategory(new TCategory(key, OrgArea));
                }
                guide->SetSaved();
            });
    } catch (...) {
        qDeleteAll(read);
        throw;
    }
    for (TGuide *guide : read) {
        if (All || guide->Enabled())
            Add(guide);
        else
            delete guide;
    }
}
