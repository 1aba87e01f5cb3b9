// Phrases: the phrase directory of the IVR (TIvrItem, one recorded prompt
// each, with the bookkeeping of who uses it), the phrase slots of menu, input
// and phrase objects that point at directory entries, the rows that name a
// flow object using something, and the transfer of a phrase's audio between
// the administrator's disk and the IVR through the service-node module.
#pragma once

#include "cron.h"

#include "model/xkqobject.h"

#include <QDateTime>
#include <QString>

class TFlowObject;
class TIvrItemList;
class TPhraseList;

// Audio formats of the directory, in their server order.
enum TPhraseFormat { pffVox = 0, pffWav = 1, pffMp3 = 2 };
// Where the audio came from.
enum TPhraseSource { pfsUnknown = 0, pfsUpload = 1, pfsIvr = 2, pfsTts = 3 };
// Who changed the audio last.
enum TPhraseChangedBy { pcbNone = 0, pcbAgent = 1, pcbIvr = 2 };

// The format of a format text ("vox", "wav", "mp3", without case; anything else is vox), its text and
// the file extension of a format (".vox", ...).
TPhraseFormat PhraseFormatFromText(const QString &Text);
QString PhraseFormatText(TPhraseFormat Format);
QString PhraseFormatExtension(TPhraseFormat Format);
// The source of a source text ("unknown", "upload", "ivr", "tts", without case; else unknown).
TPhraseSource PhraseSourceFromText(const QString &Text);
// The format an upload announces for a file: by its extension, without case; vox for any other.
QString UploadFormatOfFile(const QString &FileName);
// The file name with its extension (if any) replaced; the folder stays as given.
QString ReplaceFileExtension(const QString &FileName, const QString &Extension);
// The text passed through ISO-8859-1: every character outside it becomes "?".
QString ToLatin1Text(const QString &Text);

// Largest audio file an upload sends.
constexpr qint64 MaxPhraseFileSize = 1048576;

// One flow object that uses something (a phrase item here): saved from the start.
class TDFlowObject : public TXKQObject
{
public:
    TDFlowObject(int ObjectId, int SubId, const QString &FlowName, int FlowId, const QString &TypeName,
                 int TypeId, const QString &ObjectName);

    int ObjectId() const { return Id(); }
    int SubId() const { return FSubId; }
    int FlowId() const { return FFlowId; }
    QString FlowName() const { return FFlowName; }
    int TypeId() const { return FTypeId; }
    QString ObjectName() const { return GuiName(); }
    // "flow.object", or "flow.object:sub" for a sub-object.
    QString GetAddress() const;
    // The long type name for the known types, else the stored one.
    QString GetTypeName() const;

private:
    int FSubId;
    QString FFlowName;
    int FFlowId;
    QString FTypeName;
    int FTypeId;
};

class TIvrItem : public TXKQObject
{
public:
    explicit TIvrItem(int Id = 0, const QString &Name = QString(), TIvrItemList *List = nullptr);
    ~TIvrItem() override;

    TIvrItemList *List() const { return FList; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    QString SourcePhraseFile() const { return FSourcePhraseFile; }
    void SetSourcePhraseFile(const QString &Text);
    QString TargetPhraseFile() const { return FTargetPhraseFile; }
    TPhraseFormat Format() const { return FFormat; }
    TPhraseSource Source() const { return FSource; }
    bool AllowIvrRecording() const { return FAllowIvrRecording; }
    QString Manuscript() const { return FManuscript; }
    QString ChangedBy() const { return FChangedBy; }
    TPhraseChangedBy ChangedByKind() const { return FChangedByKind; }
    QDateTime ChangedTime() const { return FChangedTime; }
    int TtsTemplateId() const { return FTtsTemplateId; }

    // What the directory reader fills in (no change marks).
    void SetRead(const QString &TargetPhraseFile, TPhraseFormat Format, TPhraseSource Source,
                 bool AllowIvrRecording, const QString &Manuscript, const QString &ChangedBy,
                 TPhraseChangedBy ChangedByKind, const QDateTime &ChangedTime, int TtsTemplateId,
                 int RefCount);

    // --- References ---
    // The count, read first when unknown.
    int GetRefCount();
    // The rows of the objects that use the item, read on first use; null when the count is 0.
    TRQObjectList *GetReferences();
    bool ReferencesKnown() const { return FRefCount == 0 || FReferences; }
    void ClearReferences();
    void AddReference(TFlowObject *Object);
    void RemoveReference(TFlowObject *Object);
    TDFlowObject *FindReference(int FlowId, int TypeId, int SubId, int ObjectId) const;
    // The raw count (-1: not known).
    int RefCount() const { return FRefCount; }

    // Reads name, source file and description again; the references are dropped.
    void Reload();

    // --- Transfer ---
    // Downloads the target file into FileName, whose extension becomes that of the delivered format.
    void LoadFromIvr(QString &FileName);
    // Uploads the file as the item's target file; the item then keeps the file's name as its source.
    void SendToIvr(const QString &FileName);

    QString GetCategory() const override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    void ReadReferences(IBatchCall &Call);
    [[noreturn]] void RaiseTransferFault(int Code, int ErrorNumber, const QString &Fault,
                                         const QString &Operation, const QString &Method,
                                         const QString &ParamText);

    TIvrItemList *FList;
    QString FDescription;
    QString FSourcePhraseFile;
    QString FTargetPhraseFile;
    TPhraseFormat FFormat = pffVox;
    TPhraseSource FSource = pfsUnknown;
    bool FAllowIvrRecording = false;
    QString FManuscript;
    QString FChangedBy;
    TPhraseChangedBy FChangedByKind = pcbNone;
    QDateTime FChangedTime;
    int FTtsTemplateId = 0;
    int FRefCount = -1;
    TRQObjectList *FReferences = nullptr;
};

class TIvrItemList : public TXKQObjectList
{
public:
    TIvrItemList();
    TIvrItem *GetItem(int Index) const { return static_cast<TIvrItem *>(GetRQObject(Index)); }
    TIvrItem *FindItem(int Id) const { return dynamic_cast<TIvrItem *>(GetById(Id)); }
};

// One phrase slot of a menu, input or phrase object.
class TPhrase : public TXKQObject
{
public:
    TPhrase(int Id = 0, TFlowObject *Owner = nullptr, const QString &Name = QString());
    ~TPhrase() override;

    // Shown with "-" and only switched on and off: ids below 0 and from 1000 on.
    bool IsFixed() const { return FFixed; }
    TFlowObject *Object() const { return FObject; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Repeat() const { return FRepeat; }
    void SetRepeat(bool Value);
    TIvrItem *IvrItem() const { return FIvrItem; }
    // Moves the owner's reference from the old item to the new one.
    void SetIvrItem(TIvrItem *Item);
    // A slot read from the server: the fields without change marks.
    void SetRead(const QString &Description, bool Enabled, bool Repeat, TIvrItem *Item);

    // The slot's timers, taken from the owner's on first use.
    TCronList *GetTimers();
    TCronList *Timers() const { return FTimers; }
    // Another number (renumbering of the list); the timers follow.
    void Renumber(int Id);

    QString GetCategory() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;

private:
    // The slot row's parameters; the item saved first when it is not.
    QVariantList SlotParams(IBatchCallList *Batch);
    void AddSlotCall(IBatchCallList *Batch, bool Insert);
    void AddTimersAndSettle(IBatchCallList *Batch);
    int OwnerTypeId() const;

    bool FFixed = false;
    TFlowObject *FObject = nullptr;
    QString FDescription;
    bool FEnabled = false;
    bool FRepeat = false;
    TIvrItem *FIvrItem = nullptr;
    TCronList *FTimers = nullptr;
};

// The ordered slots of a menu or input object; frees its slots with itself.
class TPhraseList : public TXKQObjectList
{
public:
    explicit TPhraseList(TFlowObject *Object = nullptr);
    ~TPhraseList() override;
    TPhrase *GetItem(int Index) const { return static_cast<TPhrase *>(GetRQObject(Index)); }
    TFlowObject *Object() const { return FObject; }
    // A new slot before Before (which it takes the id of; it and the later ones move up by one), or at
    // the end with the last id plus one (1 in an empty list).
    TPhrase *InsertPhrase(const QString &Name, TPhrase *Before = nullptr);

private:
    TFlowObject *FObject;
};
