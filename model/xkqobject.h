// Objects of the second (IVR configuration) database, reached only through
// stored procedures: an integer identifier held as the key name, their own
// name rules, saving through a "v1/batch" of their own and one
// administration-log entry for every change the server accepted.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class TXKQObject : public TRQObject
{
public:
    TXKQObject(const QString &Value = QString(), const QString &IdText = QString(),
               const QString &GuiName = QString());
    virtual ~TXKQObject() override = default;
    static TXKQObject *CreateById(const QString &Value, int Id, const QString &GuiName);

    int GetId() const override { return FId; }
    // Marks the object changed when the identifier differs; always rewrites the key name.
    void SetId(int Id) override;
    void SetDBName(const QString &Value) override;
    QString GetLogClassName() const override;

    // Saves this object alone in a "v1/batch"; the completions settle it (Reset is not used).
    using TRQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;

    virtual bool LogsChanges() const { return true; }
    virtual bool RequiresTicket() const { return false; }
    // One entry; empty texts come from the object (no entry for a saved or only child-changed one).
    void AddAdminLog(const QString &Operation = QString(), const QString &GuiDescription = QString(),
                     const QString &Name = QString(), const QString &ClassName = QString(),
                     const QString &Category = QString());

    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    static bool CheckIdentifier(const QString &Name, TSyntaxErrorInfo &Err, int MaxLen);
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }
    static QString DBNameChars();
    static QString GuiNameChars();

private:
    int FId = 0;
};

// The identifier of an object; 0 for none.
int GetIdOrZero(const TRQObject *Object);

class TXKQObjectList : public TRQObjectList
{
public:
    TXKQObjectList() = default;
    TXKQObject *GetXKQObject(int Index) const;
    // From the last entry to the first; -1.
    int IndexOfId(int Id) const;
    TXKQObject *GetById(int Id) const;
    // Takes the object out without freeing it; null when absent.
    TXKQObject *ExtractById(int Id);
    // By identifier ascending (key texts without case for other objects), whatever the show mode.
    void Sort() override;
    // In key-name show mode the texts compare as integers (0 when not a number): "9" before "10",
    // "007" equal to "7"; otherwise the list's ordinary comparison.
    int CompareStrings(const QString &S1, const QString &S2) const;
    // The first entry whose key text compares equal to S; -1.
    int IndexOfKey(const QString &S) const;
};
