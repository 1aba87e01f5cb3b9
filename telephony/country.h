// The countries an extension location refers to, read from the application
// server (cdsCountrySpecificGet), each with its dialling codes and its list
// of special telephone numbers.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <memory>
#include <vector>

class IProviderDataSet;

// A special number of a country and what it is for.
class TPhoneNumber
{
public:
    TPhoneNumber() = default;
    TPhoneNumber(const QString &Number, const QString &Description) : Number(Number), Description(Description) {}
    QString Number;
    QString Description;
};

// The special numbers of a country; owns its items. The text form alternates numbers and descriptions,
// joined by "~".
class TPhoneList
{
public:
    int Count() const { return int(FItems.size()); }
    TPhoneNumber *GetByIndex(int Index) const;
    void Add(const QString &Number, const QString &Description);
    void Clear() { FItems.clear(); }
    // Replaces the items by the pairs of a "~"-joined text (a last number without a description has an
    // empty one).
    void SetText(const QString &Text);
    // The items joined by Separator; with descriptions, each non-empty one follows its number after " — ".
    QString GetText(const QString &Separator, bool WithDescriptions) const;

private:
    std::vector<std::unique_ptr<TPhoneNumber>> FItems;
};

// A country: the key (an upper-case code such as "SE") as key name, its name in its own language for the
// dialling codes that have one, the national trunk prefix as value.
class TCountry : public TRQObject
{
public:
    TCountry() = default;
    // From a row of cdsCountrySpecificGet (country_name, country_code, trunk_prefix,
    // international_prefix, uses_area_code, country_specific_phone_numbers).
    explicit TCountry(const IProviderDataSet &Row);

    // Stores the text upper-cased, only when it differs.
    void SetDBName(const QString &Value) override;
    // The trunk prefix; stored without a change mark.
    QString GetValue() const override { return FTrunkPrefix; }
    void SetValue(const QString &Value) override { FTrunkPrefix = Value; }
    // "SE (Sverige)"; a country without an own-language name shows "GB ()".
    QString GetDisplayText() const override;

    // The index of the country's flag in the shared country pictures; -1 none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value) { FImageIndex = Value; }
    int CountryCode() const { return FCountryCode; }
    void SetCountryCode(int Value) { FCountryCode = Value; }
    QString InternationalPrefix() const { return FInternationalPrefix; }
    void SetInternationalPrefix(const QString &Value) { FInternationalPrefix = Value; }
    bool UsesAreaCode() const { return FUsesAreaCode; }
    void SetUsesAreaCode(bool Value) { FUsesAreaCode = Value; }
    TPhoneList &PhoneNumbers() { return FPhoneNumbers; }
    const TPhoneList &PhoneNumbers() const { return FPhoneNumbers; }

    // The name in the country's own language for a dialling code (45 "Danmark", 46 "Sverige", ...); empty.
    static QString OwnLanguageName(int CountryCode);

private:
    QString FTrunkPrefix;
    int FImageIndex = -1;
    int FCountryCode = 0;
    QString FInternationalPrefix;
    bool FUsesAreaCode = false;
    TPhoneList FPhoneNumbers;
};

// All countries, keyed by their keys; owns them.
class TCountryList : public TRQObjectList
{
public:
    // Reads the countries at once (LoadFromDB).
    TCountryList();
    // With Load false: an empty list.
    explicit TCountryList(bool Load);
    ~TCountryList() override;

    // Frees the countries and reads them again; a failed request raises ERQDatabaseException naming the
    // operation "LoadFromDB" and leaves the list empty.
    void LoadFromDB();
    TCountry *GetItem(int Index) const { return static_cast<TCountry *>(GetRQObject(Index)); }
    // The country with exactly that key; null.
    TCountry *GetCountry(const QString &Key) const;
};
