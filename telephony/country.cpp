/*
 * Loads the countries with their dialling data and gives some of them a name in their own
 * language. LoadFromDB builds a TCountry from each row, and its constructor passes the
 * emergency-style number text to TPhoneList for splitting. The own-language name is then looked up
 * by country code and set as display name. Keys are held in upper case, which lookups by key have
 * to respect.
 */
#include "country.h"

#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/appsrvwrite.h"

namespace {

struct TOwnName
{
    int Code;
    const char *Name; // UTF-8
};

// The literal for 298 is split because a hex escape takes every hex digit that follows: the "e" of
// "erne" would otherwise become part of the escape.
const TOwnName OwnNames[] = {
    {45, "Danmark"},   {46, "Sverige"},  {47, "Norge"},   {48, "Polska"},      {49, "Deutschland"},
    {90, "T\xc3\xbcrkiye"}, {298, "F\xc3\xa6r\xc3\xb8" "erne"}, {354, "\xc3\x8dsland"}, {358, "Suomi"},
    {370, "Lietuva"},  {371, "Latvija"}, {387, "Bosna i Hercegovina"},
};

QString FieldText(const IProviderDataSet &Row, const QString &Name)
{
    const QVariant v = Row.FieldValue(Name);
    return v.isNull() ? QString() : v.toString();
}

// Null or non-numeric fields become 0, which for uses_area_code means no.
int FieldInt(const IProviderDataSet &Row, const QString &Name)
{
    bool ok = false;
    const int n = Row.FieldValue(Name).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// ---- TPhoneList -----------------------------------------------------------------------------------------

TPhoneNumber *TPhoneList::GetByIndex(int Index) const
{
    // The list keeps ownership of the returned entry; an index out of range gives null.
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

void TPhoneList::Add(const QString &Number, const QString &Description)
{
    FItems.push_back(std::make_unique<TPhoneNumber>(Number, Description));
}

// Replaces the entries with those of a text that alternates number and description, separated by
// "~". "110~Police~112" gives 110 with "Police", then 112 with an empty description. An empty
// description in the middle still needs its separator, as in "110~~112".
void TPhoneList::SetText(const QString &Text)
{
    Clear();
    QString rest = Text;
    while (!rest.isEmpty()) {
        qsizetype sep = rest.indexOf(QLatin1Char('~'));
        const QString number = sep < 0 ? rest : rest.left(sep);
        rest = sep < 0 ? QString() : rest.mid(sep + 1);
        sep = rest.indexOf(QLatin1Char('~'));
        const QString description = sep < 0 ? rest : rest.left(sep);
        rest = sep < 0 ? QString() : rest.mid(sep + 1);
        Add(number, description);
    }
}

// Meant for reading, not for SetText: descriptions follow a dash instead of "~", and empty ones
// are dropped together with their dash.
QString TPhoneList::GetText(const QString &Separator, bool WithDescriptions) const
{
    QStringList items;
    for (const auto &p : FItems) {
        QString item = p->Number;
        if (WithDescriptions && !p->Description.isEmpty())
            item += QStringLiteral(" \u2014 ") + p->Description;
        items << item;
    }
    return items.join(Separator);
}

// ---- TCountry -------------------------------------------------------------------------------------------

TCountry::TCountry(const IProviderDataSet &Row)
{
    SetDBName(FieldText(Row, QStringLiteral("country_name")));
    FCountryCode = FieldInt(Row, QStringLiteral("country_code"));
    FTrunkPrefix = FieldText(Row, QStringLiteral("trunk_prefix"));
    FInternationalPrefix = FieldText(Row, QStringLiteral("international_prefix"));
    FUsesAreaCode = FieldInt(Row, QStringLiteral("uses_area_code")) > 0;
    FPhoneNumbers.SetText(FieldText(Row, QStringLiteral("country_specific_phone_numbers")));
}

void TCountry::SetDBName(const QString &Value)
{
    // Compared after conversion, so the same name in other letter case does not reach the base
    // setter.
    const QString upper = Value.toUpper();
    if (upper != DBName())
        TRQObject::SetDBName(upper);
}

QString TCountry::GetDisplayText() const
{
    return QStringLiteral("%1 (%2)").arg(DBName(), GuiName());
}

QString TCountry::OwnLanguageName(int CountryCode)
{
    for (const TOwnName &n : OwnNames) {
        if (n.Code == CountryCode)
            return QString::fromUtf8(n.Name);
    }
    return QString();
}

// ---- TCountryList ---------------------------------------------------------------------------------------

TCountryList::TCountryList() : TCountryList(true) {}

TCountryList::TCountryList(bool Load)
{
    SetOwnsObjects(true);
    SetShowMode(smDB);
    if (Load)
        LoadFromDB();
}

TCountryList::~TCountryList() = default;

void TCountryList::LoadFromDB()
{
    // A reload replaces the old entries instead of adding to them.
    Clear();
    try {
        ReadProviderRows(QStringLiteral("cdsCountrySpecificGet"), TCdsCaller(QStringLiteral("TCountryList")),
                         QStringLiteral("LoadFromDB"), QString(), {}, [this](IProviderDataSet &Row) {
                             auto *c = new TCountry(Row);
                             const QString name = TCountry::OwnLanguageName(c->CountryCode());
                             // Set before SetSaved, so that the name from the table belongs to the
                             // saved state. Countries outside the table get no display name here.
                             if (!name.isEmpty())
                                 c->SetGuiName(name);
                             c->SetSaved();
                             Add(c);
                         });
    } catch (...) {
        // Rows read before the failure are dropped, so the caller gets the exception and an empty
        // list, not a partial one.
        Clear();
        throw;
    }
}

// The comparison is exact and keys are in upper case: "DENMARK" can match, "Denmark" cannot. Null
// when no entry matches.
TCountry *TCountryList::GetCountry(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    }
    return nullptr;
}
