// The menu object: plays its phrase slots and waits for the caller to key a
// choice. Every choice is an outlet of its own (ids 1-999) that names the key
// sequence, can be switched off and can set call parameters on the way out;
// the fixed outlets 1001 "Invalid", 1002 "Timeout" and 1003 "Disabled" handle
// the errors and a disabled menu.
#pragma once

#include "branchobjects.h"
#include "inputobject.h"

#include <QString>

class TAssignmentList;

// The fixed outlet that must lead somewhere when a menu has it.
constexpr int MenuCheckedOutletId = 1004;

class TMenuOutlet : public TValueOutlet
{
public:
    TMenuOutlet(int Id, const QString &Name);
    ~TMenuOutlet() override;
    QString ClassName() const override { return QStringLiteral("TMenuOutlet"); }

    QString Choice() const { return FChoice; }
    void SetChoice(const QString &Value);
    bool ChoiceEnabled() const { return FChoiceEnabled; }
    void SetChoiceEnabled(bool Value);
    // The call parameters the outlet sets (owned).
    TAssignmentList *Assignments() const { return FAssignments; }
    // A choice outlet (1-999): its name and description may be edited, it may be deleted.
    bool IsChoice() const { return Id() > 0 && Id() < 1000; }
    // False for an outlet 1004 that leads nowhere (no target or the placeholder).
    bool IsConnectionValid() const;
    // After a batch: deleted assignments freed (those saved stay).
    void AssignmentsSaved();

    bool CanBeDeleted() const override { return IsChoice(); }
    // Any length; the common text check and at least one visible character.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }

protected:
    void AddValueCall(IBatchCallList *Batch) override;
    void BatchModTimers(IBatchCallList *Batch) override;
    void Settle() override;

private:
    QString FChoice;
    bool FChoiceEnabled = true;
    TAssignmentList *FAssignments = nullptr;
};

class TMenuObject : public TInputObjectBase
{
public:
    TMenuObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TMenuObject"); }

    bool MenuDetailsRead() const { return FMenuDetailsRead; }
    // Some slot (the slots read on first use) plays a phrase.
    bool HasAssignedPhrases();
    // The outlet of an id that is a menu outlet; null.
    TMenuOutlet *FindMenuOutlet(int Id) const;

    // Adds the read of every outlet's assignments (after that of the outlets when they were not read);
    // without a batch one of its own runs at once (and raises the read's error).
    void LoadAssignments(IBatchCallList *Batch);
    void LoadAssignmentsOK(IBatchCall &Call);
    // The message of an unknown parameter met by the last read (kept so the batch runs to its end).
    QString LoadError() const { return FLoadError; }
    // Raises the last read's error as ERQException (and forgets it); nothing without one.
    void RaiseLoadError();
    // HasAssignments: some outlet sets a call parameter.
    void UpdateAssignmentFlag();

    void CreateDefaultOutlets(bool WithDefaults) override;
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetMenuObjects_4"); }
    QString GetOutletsProcName() const override { return QStringLiteral("RQGetMenuOutlets_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void LoadOutletsOK(IBatchCall &Call) override;
    bool HasTimers() const override;
    bool IsFullyLoaded() const override;
    void UpdateFlags() override;
    // Details, outlets and assignments read again; an edited phrase list is dropped, an unedited one kept.
    void ReloadDetails(IBatchCallList *Batch) override;

protected:
    QString GetPhrasesProcName() const override { return QStringLiteral("RQGetMenuPhrases_4"); }
    QString PhraseIdColumn() const override { return QStringLiteral("menu_phrase_id"); }
    QString PhraseNameColumn() const override { return QStringLiteral("menu_phrase_name"); }
    void AddUpdateCall(IBatchCallList *Batch) override;

private:
    bool FMenuDetailsRead = false;
    QString FLoadError;
};

// Makes types 9 and 10 their classes (unless a class is registered for a type already).
void RegisterMenuInputObjectClasses();
