// Objects that play their phrase slots and collect keys from the caller: the
// shared base of the input and menu objects (DTMF timing and keys, the error
// limits with their retry and limit phrases, the call parameter that receives
// the input, the ordered phrase slots) and the input object, which collects
// digits or a voice recording into its call parameter.
#pragma once

#include "flowobject.h"

#include <QString>

class TCallParameter;
class TIvrItem;
class TPhraseList;

// Where an error phrase is used.
enum TErrorPhraseKind { epkInvalidRetry = 0, epkInvalidMax = 1, epkTimeoutRetry = 2, epkTimeoutMax = 3 };
constexpr int ErrorPhraseKindCount = 4;

class TInputObjectBase : public TFlowObject
{
public:
    TInputObjectBase(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId);
    ~TInputObjectBase() override;

    TCallParameter *GetCallParameter() const override { return FCallParameter; }
    // Replacing a parameter the object owns frees it.
    void SetCallParameter(TCallParameter *Param);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool FlushDtmf() const { return FFlushDtmf; }
    void SetFlushDtmf(bool Value);
    int MaxNoOfChars() const { return FMaxNoOfChars; }
    void SetMaxNoOfChars(int Value);
    int MaxTimeBetweenChars() const { return FMaxTimeBetweenChars; }
    void SetMaxTimeBetweenChars(int Value);
    // Seconds to the first key; for a voice input the longest recording.
    int MaxTimeFirstChar() const { return FMaxTimeFirstChar; }
    void SetMaxTimeFirstChar(int Value);
    int InvalidMaxError() const { return FInvalidMaxError; }
    void SetInvalidMaxError(int Value);
    int TimeoutMaxError() const { return FTimeoutMaxError; }
    void SetTimeoutMaxError(int Value);
    QString RepetitionChar() const { return FRepetitionChar; }
    void SetRepetitionChar(const QString &Value);
    QString StopChar() const { return FStopChar; }
    void SetStopChar(const QString &Value);

    // --- Error phrases: the item of an id, looked up in the phrase directory on first use ---
    int ErrorPhraseId(TErrorPhraseKind Kind) const { return FErrorPhraseIds[Kind]; }
    TIvrItem *GetErrorPhrase(TErrorPhraseKind Kind);
    void SetErrorPhrase(TErrorPhraseKind Kind, TIvrItem *Item);
    TIvrItem *GetInvalidRetryPhrase() { return GetErrorPhrase(epkInvalidRetry); }
    TIvrItem *GetInvalidMaxPhrase() { return GetErrorPhrase(epkInvalidMax); }
    TIvrItem *GetTimeoutRetryPhrase() { return GetErrorPhrase(epkTimeoutRetry); }
    TIvrItem *GetTimeoutMaxPhrase() { return GetErrorPhrase(epkTimeoutMax); }
    void SetInvalidRetryPhrase(TIvrItem *Item) { SetErrorPhrase(epkInvalidRetry, Item); }
    void SetInvalidMaxPhrase(TIvrItem *Item) { SetErrorPhrase(epkInvalidMax, Item); }
    void SetTimeoutRetryPhrase(TIvrItem *Item) { SetErrorPhrase(epkTimeoutRetry, Item); }
    void SetTimeoutMaxPhrase(TIvrItem *Item) { SetErrorPhrase(epkTimeoutMax, Item); }

    // --- Phrase slots ---
    // The slots: a new object starts an empty list, a stored one reads them at once.
    TPhraseList *GetPhrases();
    TPhraseList *Phrases() const { return FPhrases; }
    bool PhrasesLoaded() const { return FPhrases != nullptr; }
    void CreatePhraseList();
    // The next use reads them again.
    void FreePhrases();
    // Adds the read of the slots; without a batch one of its own runs at once.
    virtual void LoadPhrases(IBatchCallList *Batch);
    virtual void LoadPhrasesOK(IBatchCall &Call);
    // The slots' pending inserts and changes in list order, then the deletes from the end; a batch that
    // inserted or deleted one frees the list afterwards (the server renumbers the slots). Without a batch
    // one of its own runs at once.
    virtual void SavePhrases(IBatchCallList *Batch);

    bool HasTimers() const override;
    bool ChildrenSaved() const override;
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;
    // Saved, but pending slots keep the object child-changed.
    void SetSaved() override;

protected:
    // The slot read: procedure and the id and name columns of its rows.
    virtual QString GetPhrasesProcName() const = 0;
    virtual QString PhraseIdColumn() const = 0;
    virtual QString PhraseNameColumn() const = 0;
    // The type's own update of the object's fields.
    virtual void AddUpdateCall(IBatchCallList *Batch) = 0;
    // The call parameter of a detail row: looked up in the store's full list.
    TCallParameter *FindCallParameter(int Id) const;
    QVariantList ErrorParams() const;
    // The enabled flag as a detail row has it (no change mark).
    void SetEnabledAsRead(bool Value) { FEnabled = Value; }
    // Every slot (with its timers) is saved; true without a list.
    bool SlotsSaved() const;

private:
    TCallParameter *FCallParameter = nullptr;
    bool FEnabled = true;
    bool FFlushDtmf = true;
    int FMaxNoOfChars = 1;
    int FMaxTimeBetweenChars = 5;
    int FInvalidMaxError = 0;
    int FTimeoutMaxError = 0;
    int FMaxTimeFirstChar = 5;
    TPhraseList *FPhrases = nullptr;
    QString FRepetitionChar;
    QString FStopChar = QStringLiteral("#");
    int FErrorPhraseIds[ErrorPhraseKindCount] = {0, 0, 0, 0};
    TIvrItem *FErrorPhrases[ErrorPhraseKindCount] = {nullptr, nullptr, nullptr, nullptr};
};

// What an input object collects.
enum TInputType { itDtmf = 1, itVoice = 2 };
// How a voice phrase is spread over the IVR machines.
enum TPhraseDistribution { pdDirect = 1, pdOrdered = 2 };

class TInputObject : public TInputObjectBase
{
public:
    TInputObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TInputObject"); }

    QString InvalidDefaultValue() const { return FInvalidDefaultValue; }
    void SetInvalidDefaultValue(const QString &Value);
    QString TimeoutDefaultValue() const { return FTimeoutDefaultValue; }
    void SetTimeoutDefaultValue(const QString &Value);
    int PhraseDistribution() const { return FPhraseDistribution; }
    void SetPhraseDistribution(int Value);
    int InputType() const { return FInputType; }
    void SetInputType(int Value);
    QString ConditionDescription() const { return FConditionDescription; }
    void SetConditionDescription(const QString &Value);
    // Stored and sent back as read.
    bool GenerateCryptoString() const { return FGenerateCryptoString; }
    bool UseSecretCrypto() const { return FUseSecretCrypto; }

    QString GetDetailsProcName() const override { return QStringLiteral("RQGetInputObjects_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;

protected:
    QString GetPhrasesProcName() const override { return QStringLiteral("RQGetInputPhrases"); }
    QString PhraseIdColumn() const override { return QStringLiteral("input_phrase_id"); }
    QString PhraseNameColumn() const override { return QStringLiteral("input_phrase_name"); }
    void AddUpdateCall(IBatchCallList *Batch) override;

private:
    QString FInvalidDefaultValue;
    QString FTimeoutDefaultValue;
    int FPhraseDistribution = pdDirect;
    int FInputType = itDtmf;
    QString FConditionDescription;
    bool FGenerateCryptoString = false;
    bool FUseSecretCrypto = false;
};

// Makes type 10 a TInputObject (unless a class is registered for it already).
void RegisterInputObjectClass();
