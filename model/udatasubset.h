// Two views of the contact-data keys per contact source type: the subset of
// keys that belongs to one type (system-wide or for one organisation area),
// and the display texts of a type's keys, where an organisation area may
// replace the system's text of a key by its own.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class IProviderDataSet;
class TUdataList;

// The keys (TUdata) of one contact source type; it owns them only when it made them itself.
class TUdataSubsetList : public TRQObjectList
{
public:
    TUdataSubsetList();
    ~TUdataSubsetList() override;
    QString ClassName() const override { return QStringLiteral("TUdataSubsetList"); }
    // With an area AUdataGetSubsetByOrgProvider, without one AUdataGetSubsetProvider. With a master list
    // its keys are taken (rows of keys it lacks are skipped); without one the list makes its own keys
    // (saved, in its area) and owns them.
    [[nodiscard]] static TUdataSubsetList *CreateFromDB(TRQObject *OrgArea, const QString &ContactSourceType,
                                                        const TUdataList *MasterList = nullptr);
    TRQObject *OrgArea() const { return FOrgArea; }
    QString ContactSourceType() const { return FContactSourceType; }
    bool OwnsKeys() const { return FOwnsKeys; }
    // The key's display name in the subset; for a key outside it the key itself, and
    // "Unknown contact data key" is logged.
    QString GetGUIName(const QString &Key) const;

private:
    TRQObject *FOrgArea = nullptr;
    QString FContactSourceType;
    bool FOwnsKeys = false;
};

// A key's display text in one organisation area: display name the system's text, value the area's own
// (empty when the area has none).
class TUdataGuiException : public TRQObject
{
public:
    TUdataGuiException(const QString &Value, const QString &Key, TRQObject *OrgArea,
                       const QString &DisplayName, const QString &ContactSourceType);
    // Key "udata_key", display name "gui_description", contact type "contact_source_type", editable when
    // "type" is "write"; saved.
    static TUdataGuiException *CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &Row);
    QString ClassName() const override { return QStringLiteral("TUdataGuiException"); }
    QString ContactSourceType() const { return FContactSourceType; }
    bool Editable() const { return FEditable; }
    // The area's text when it has one, else the system's.
    QString GetDisplayText() const override;
    QString GetLogClassName() const override { return QStringLiteral("udata"); }
    // The display-name rule applied to an area's text; true when Message is empty.
    bool ValidateValue(const QString &Text, QString &Message) const;

    // AUdataAddGuiException with the display text; logged when the exception was new.
    void AddToDB() override;
    // The area's text taken away, then added again when the value is not empty; logged.
    void ChangeInDB() override;
    // AUdataDelGuiException; logged when the exception is marked deleted.
    void DelInDB() override;

private:
    void Invoke(const QString &Method, const QString &Operation, bool WithText);

    QString FContactSourceType;
    bool FEditable = false;
};

// The display texts of one contact source type in one organisation area (owned).
class TUdataExceptionList : public TRQObjectList
{
public:
    TUdataExceptionList();
    QString ClassName() const override { return QStringLiteral("TUdataExceptionList"); }
    TUdataGuiException *GetItem(int Index) const
    {
        return static_cast<TUdataGuiException *>(GetRQObject(Index));
    }
    TUdataGuiException *FindKey(const QString &Key) const;
    TRQObject *OrgArea() const { return FOrgArea; }
    QString ContactSourceType() const { return FContactSourceType; }
    // Frees the exceptions, reads the type's keys and the area's texts; everything saved.
    void LoadForOrgArea(TRQObject *OrgArea, const QString &ContactSourceType);
    // One exception per key of the type (AUdataGetSubsetProvider), in the list's area.
    void FillGlobalFromDB();
    // The area's texts (AUdataGetGuiExceptionProvider) as values of the keys' exceptions; rows of unknown
    // keys are skipped.
    void FillExceptionsFromDB();
    // Every exception saves itself in one application-server transaction; all saved after the commit.
    void SaveToDB();

private:
    TRQObject *FOrgArea = nullptr;
    QString FContactSourceType;
};
