// E-mail pattern matching: specifications (ordered parts, each a character or another specification,
// repeated between a minimum and a maximum, joined by "and" or "or") and patterns (a prefix, a start and
// an end delimiter, a specification and the contact-data key the matched value is stored under), kept on
// the application server. One store (TEmailPatternComm) reads both on first use, tracks the references
// between them and saves every pending change in one transaction.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QString>

#include <memory>

class TEmailPatternComm;
class TMailSpec;
class TSpecPart;
class TUdata;
class TUdataSubsetList;

class TMailPattern : public TRQObject
{
public:
    // Added to the store's patterns and to its specification's users.
    TMailPattern(TEmailPatternComm *Store, const QString &Key, const QString &StartDelimiter,
                 const QString &EndDelimiter, TMailSpec *Spec, TUdata *UdataKey, bool AsNew);
    ~TMailPattern() override;
    QString ClassName() const override { return QStringLiteral("TMailPattern"); }

    TEmailPatternComm *Store() const { return FStore; }
    QString StartDelimiter() const { return FStart; }
    QString EndDelimiter() const { return FEnd; }
    TMailSpec *Spec() const { return FSpec; }
    TUdata *UdataKey() const { return FUdataKey; }
    // Each marks the pattern changed when the value differs; the specification moves between users.
    void SetStartDelimiter(const QString &Value);
    void SetEndDelimiter(const QString &Value);
    void SetSpec(TMailSpec *Value);
    void SetUdataKey(TUdata *Value);

    void AddToDB() override { ChangeInDB(); }
    // AEmailSetPattern under the display name; a renamed pattern is then deleted under its old name.
    void ChangeInDB() override;
    // AEmailDelPattern; 2 (gone already) counts as success.
    void DelInDB() override;

private:
    friend class TEmailPatternComm;
    TEmailPatternComm *FStore;
    QString FStart;
    QString FEnd;
    TMailSpec *FSpec = nullptr;
    TUdata *FUdataKey = nullptr;
};

// The parts of a specification in their order (owning).
class TPartList : public TRQObjectList
{
public:
    TPartList();
    QString ClassName() const override { return QStringLiteral("TPartList"); }
    TSpecPart *GetItem(int Index) const;
};

class TMailSpec : public TRQObject
{
public:
    // Added to the store's specifications.
    TMailSpec(TEmailPatternComm *Store, const QString &Name, bool IsAnd, bool Predefined, bool AsNew);
    // Leaves the users of its parts' sub-specifications and the store's list.
    ~TMailSpec() override;
    QString ClassName() const override { return QStringLiteral("TMailSpec"); }

    TEmailPatternComm *Store() const { return FStore; }
    bool IsAnd() const { return FAnd; }
    void SetAnd(bool Value);
    bool Predefined() const { return FPredefined; }
    // Both names are the specification's name.
    void SetDBName(const QString &Value) override;
    void SetGuiName(const QString &Value) override;

    // Read from the server the first time for a saved specification; empty for a new or changed one.
    TPartList &GetParts();
    bool PartsRead() const { return bool(FParts); }
    // ADelAllSubSpecsBySpec.
    void CleanPartsFromDB();
    // Predefined, or the specification of a pattern or a part of a specification not marked deleted.
    bool IsInUse() const;
    // Every specification that holds this one as a part, directly or through others (depth first).
    void CollectUsers(QList<TMailSpec *> &Users) const;
    const QList<TMailSpec *> &SpecUsers() const { return FSpecUsers; }
    const QList<TMailPattern *> &PatternUsers() const { return FPatternUsers; }
    void AddSpecUser(TMailSpec *Spec);
    void RemoveSpecUser(TMailSpec *Spec);
    void AddPatternUser(TMailPattern *Pattern);
    void RemovePatternUser(TMailPattern *Pattern);

    void AddToDB() override { ChangeInDB(); }
    // In one transaction: AEmailSetSpec when new or itself changed, then the parts when read and pending.
    // Outside a store's SaveAll the specification and its parts are settled after the commit.
    void ChangeInDB() override;
    // AEmailDelSpec; 3 (gone already) counts as success.
    void DelInDB() override;
    // After the outermost commit: deleted parts freed, the others saved at their places, the
    // specification saved.
    void Settle();

    // One character of 32-126 or 161-255 that the program's code page holds, not trimmed.
    static bool ValidValue(const QString &Value, QString &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

private:
    TEmailPatternComm *FStore;
    bool FAnd = false;
    bool FPredefined = false;
    std::unique_ptr<TPartList> FParts;
    QList<TMailSpec *> FSpecUsers;
    QList<TMailPattern *> FPatternUsers;
};

class TSpecPart : public TRQObject
{
public:
    // Appended to the specification's parts; its position is that index.
    TSpecPart(TMailSpec *Spec, bool AsNew);
    ~TSpecPart() override;
    QString ClassName() const override { return QStringLiteral("TSpecPart"); }

    TMailSpec *Spec() const { return FSpec; }
    int Position() const { return FPosition; }
    void SetPosition(int Value) { FPosition = Value; }
    int Minimum() const { return FMin; }
    int Maximum() const { return FMax; }
    bool Stored() const { return FStored; }
    TMailSpec *SubSpec() const { return FSubSpec; }
    // Each marks the part changed when the value differs. A sub-specification clears the value and makes
    // the owner one of its users; a non-empty value clears the sub-specification.
    void SetMinimum(int Value);
    void SetMaximum(int Value);
    void SetStored(bool Value);
    void SetSubSpec(TMailSpec *Value);
    void SetValue(const QString &Value) override;

    // AEmailAddSubSpec.
    void AddToDB() override;

private:
    TMailSpec *FSpec;
    int FPosition = 0;
    int FMax = 0;
    int FMin = 0;
    bool FStored = false;
    TMailSpec *FSubSpec = nullptr;
};

class TEmailPatternComm
{
public:
    // Reads the e-mail contact type's keys; nothing else until asked.
    TEmailPatternComm();
    ~TEmailPatternComm();
    TEmailPatternComm(const TEmailPatternComm &) = delete;
    TEmailPatternComm &operator=(const TEmailPatternComm &) = delete;

    TUdataSubsetList &Keys() const { return *FKeys; }
    TRQObjectList &UnknownKeys() { return FUnknownKeys; }
    TRQObjectList &GetSpecifications();
    TRQObjectList &GetPatterns();
    bool SpecificationsRead() const { return FSpecsRead; }
    bool PatternsRead() const { return FPatternsRead; }
    TMailSpec *FindSpec(const QString &Name);
    // Empties List and adds every specification that is neither new nor predefined.
    void GetSelectableSpecs(TRQObjectList &List);
    // Every pending change in one transaction; the first failure raises after the rollback.
    void SaveAll();
    // Inside SaveAll: specifications leave their settling to its commit.
    bool Saving() const { return FSaving; }
    // The store is being freed: references between its objects are no longer kept.
    bool Closing() const { return FClosing; }

    // The name of the server's internal specification that is never read.
    static const QString ChosenCharacter;

private:
    friend class TMailSpec;
    friend class TMailPattern;
    void ReadSpecifications();
    void ReadPatterns();

    TUdataSubsetList *FKeys = nullptr;
    TRQObjectList FSpecs;
    TRQObjectList FPatterns;
    TRQObjectList FUnknownKeys;
    bool FSpecsRead = false;
    bool FPatternsRead = false;
    bool FSaving = false;
    bool FClosing = false;
};
