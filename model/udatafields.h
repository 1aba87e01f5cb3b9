// The contact-data window of the agent application, per organisation area
// and contact source type: an ordered selection of contact-data keys
// (fields), each with its number of lines and its data-entry principle
// (locked, optional, mandatory), which task types (errands) may override.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/contactsourcetype.h"

#include <QString>

class IProviderDataSet;
class TUdataUdata;

// The data-entry principle; the server's texts are "-", "locked", "optional" and "mandatory".
enum TErrandValueMode : quint8 { vmInherited = 0, vmLocked = 1, vmNormal = 2, vmRecommended = 3 };
QString ErrandValueModeText(TErrandValueMode Mode);
// False for a text that is none of the four (matched exactly).
bool ErrandValueModeFromText(const QString &Text, TErrandValueMode &Mode);

// One task type's own principle for a field; key name the task type's id, display name the mode's text.
class TErrandModeObj : public TRQObject
{
public:
    TErrandModeObj(const QString &ErrandId = QString(), TErrandValueMode Mode = vmInherited,
                   TUdataUdata *Field = nullptr);
    QString ClassName() const override { return QStringLiteral("TErrandModeObj"); }
    TErrandValueMode Mode() const { return FMode; }
    // A stored exception: mode 0 marks it deleted, another mode marks it changed (and takes a deletion
    // back). A new one stays new. The field is told.
    void SetMode(TErrandValueMode Mode);
    QString GetContactSourceType() const;
    QString GetUdataKey() const;

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    void Write(const QString &Method, const QString &Operation, bool WithMode);
    TUdataUdata *Field() const;
    TErrandValueMode FMode;
};

// One field of the window.
class TUdataUdata : public TRQObject
{
public:
    TUdataUdata(const QString &Key = QString(), const QString &DisplayName = QString(),
                TRQObject *OrgArea = nullptr, const QString &ContactSourceType = QString());
    ~TUdataUdata() override;
    QString ClassName() const override { return QStringLiteral("TUdataUdata"); }
    // Key "udata_key", display name "gui_description", contact type "contact_source_type", editable when
    // "type" is "write", position "pos" (0), lines "lines" (1), principle "data_entry_principle" (optional
    // when editable, locked otherwise; an unknown text is logged and read as a missing one); saved.
    static TUdataUdata *CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &Row);

    QString ContactSourceType() const { return FContactSourceType; }
    bool Editable() const { return FEditable; }
    int Pos() const { return FPos; }
    void SetPos(int N);
    int Lines() const { return FLines; }
    void SetLines(int N);
    TErrandValueMode DataEntryPrinciple() const { return FPrinciple; }
    void SetDataEntryPrinciple(TErrandValueMode Mode);
    // The task type's own mode, vmInherited when it has none.
    TErrandValueMode GetErrandVMode(const QString &ErrandId) const;
    // Nothing when the mode is the task type's already; a new exception set to vmInherited is dropped.
    void SetErrandVMode(const QString &ErrandId, TErrandValueMode Mode);
    TErrandModeObj *FindException(const QString &ErrandId) const;
    const TRQObjectList &Exceptions() const { return FExceptions; }
    // A stored exception as read (saved).
    void AddLoadedException(const QString &ErrandId, TErrandValueMode Mode);

    QString GetDisplayText() const override;
    // AUdataAddRQAUdata, then the exceptions.
    void AddToDB() override;
    // AUdataChangeRQAUdata when the field's own values changed, then the exceptions.
    void ChangeInDB() override;
    // AUdataDelRQAUdata.
    void DelInDB() override;
    // The field and its exceptions.
    void SetSaved() override;

private:
    friend class TUdataContactType;
    void Write(const QString &Method, const QString &Operation, bool WithValues);
    void SaveExceptions();
    // After the commit of the whole type: the deleted exceptions go and the rest are saved; a field the
    // commit deleted has no exceptions left on the server, so it keeps none.
    void ExceptionsCommitted(bool FieldDeleted);

    QString FContactSourceType;
    bool FEditable = true;
    int FPos = 0;
    int FStoredPos = 0; // the position the server holds
    int FLines = 1;
    TErrandValueMode FPrinciple = vmNormal;
    TRQObjectList FExceptions;
};

// One contact source type with its selected fields (in display order) and its available ones (sorted);
// owns both lists' fields.
class TUdataContactType : public TContactSourceType
{
public:
    TUdataContactType(const QString &Key = QString(), const QString &DisplayText = QString());
    ~TUdataContactType() override;
    QString ClassName() const override { return QStringLiteral("TUdataContactType"); }
    TRQObjectList &Selected() { return FSelected; }
    TRQObjectList &Available() { return FAvailable; }
    TUdataUdata *SelectedField(int Index) const
    {
        return static_cast<TUdataUdata *>(FSelected.GetRQObject(Index));
    }
    TUdataUdata *FindAvailable(const QString &Key) const;

    // Frees the fields; with an area reads the available fields, their task-type modes and the selected
    // ones; everything saved.
    void LoadForOrgArea(TRQObject *OrgArea);
    void GetAvailableFromDB();
    void GetModeExceptionsFromDB();
    void GetSelectedFromDB();
    // Exchanges the selected fields at Index and Index + Delta.
    void MoveField(int Index, int Delta);
    // Position is 1-based. A field taken from the available list becomes new (a deleted one only loses the
    // mark); it replaces the field at Position (which goes back to the available list, deleted) or is
    // appended. Without a field, the field at Position goes back, deleted.
    void SetFieldAt(int Position, TUdataUdata *Field);
    // A saved type with a changed selected field becomes changed.
    void CheckModified();
    // The selected fields numbered 1, 2, 3...; in one application-server transaction the deleted available
    // fields are deleted, then every selected field saves itself; both lists saved.
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }

private:
    void FreeFields();
    TRQObjectList FSelected;
    TRQObjectList FAvailable;
};

// The ten contact source types of one area with their fields (owned).
class TUdataFieldList : public TRQObjectList
{
public:
    TUdataFieldList();
    ~TUdataFieldList() override;
    QString ClassName() const override { return QStringLiteral("TUdataFieldList"); }
    [[nodiscard]] static TUdataFieldList *CreateForOrgArea(TRQObject *OrgArea);
    TUdataContactType *GetItem(int Index) const
    {
        return static_cast<TUdataContactType *>(GetRQObject(Index));
    }
    TUdataContactType *FindType(const QString &Key) const;
    TRQObject *OrgArea() const { return FOrgArea; }
    void LoadForOrgArea(TRQObject *OrgArea);

private:
    TRQObject *FOrgArea = nullptr;
};
