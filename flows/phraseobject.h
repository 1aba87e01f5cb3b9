// The phrase object: plays one recorded phrase, or reads a call parameter's
// value out in an output format, then goes on through its single outlet. Its
// one phrase slot (id 0) carries the enabled flag, the phrase item and the
// slot's timers; the slot's fields travel with the object's own update.
#pragma once

#include "flowobject.h"

#include <QString>

class TCallParameter;
class TPhrase;

// The output format codes by position (1-12); position 0 and any other give an empty text.
QString PhraseOutputFormatCode(int Index);
// The position of a code (exact comparison); 0 when it is not one of them.
int PhraseOutputFormatIndex(const QString &Code);
constexpr int PhraseOutputFormatCount = 12;

// What a phrase object plays.
enum TPhraseObjectKind { pokRecordedPhrase = 1, pokCallParameter = 2 };

class TPhraseObject : public TFlowObject
{
public:
    TPhraseObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    ~TPhraseObject() override;
    QString ClassName() const override { return QStringLiteral("TPhraseObject"); }

    TCallParameter *GetCallParameter() const override { return FCallParameter; }
    void SetCallParameter(TCallParameter *Param);
    int PhraseObjectType() const { return FKind; }
    void SetPhraseObjectType(int Value);
    bool IsRecordedPhrase() const { return FKind == pokRecordedPhrase; }
    int OutputFormat() const { return FOutputFormatIndex; }
    void SetOutputFormat(int Index);
    QString OutputFormatText() const { return FOutputFormat; }
    void SetOutputFormatText(const QString &Code);
    // The single slot (id 0), replaced by every detail read.
    TPhrase *Phrase() const { return FPhrase; }

    bool HasTimers() const override;
    bool IsFullyLoaded() const override;
    bool ChildrenSaved() const override;
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetPhraseObjects_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;
    // Saved, but a slot that is not stays pending: the object stays child-changed.
    void SetSaved() override;

private:
    void NewSlot();
    TCallParameter *FCallParameter = nullptr;
    int FOutputFormatIndex = 0;
    QString FOutputFormat;
    TPhrase *FPhrase = nullptr;
    int FKind = pokRecordedPhrase;
};

// Makes type 8 a TPhraseObject (unless a class is registered for it already).
void RegisterPhraseObjectClass();
