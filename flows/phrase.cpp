/*
 * Models recorded phrases and the slots of flow objects that play them. A phrase item holds the
 * file's data and a lazily read list of its users, moves the file to and from the IVR, and saves
 * itself through batch calls. A slot points to such an item without owning it, keeps the item's
 * user list in step when the item is swapped, and claims its timers on first use. Saving a slot
 * first sees to its item, then queues its own call, its timers and a last marker whose handler
 * settles the slot's state. The slot list hands out and shifts slot numbers.
 */
#include "phrase.h"

#include "dialogflow.h"
#include "flowobject.h"

#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString PhraseGetProc = QStringLiteral("RQGetPhraseDirectory_2");
const QString PhraseGetFileMethod = QStringLiteral("AXkqGetPhraseFile_3");
const QString PhraseSendFileMethod = QStringLiteral("AXkqSendPhraseFile_3");

int PhraseIndexOfText(const QStringList &Texts, const QString &Text)
{
    // The position found is cast to an enum by the callers, so their lists of texts must keep the
    // order of the enum's values; -1 means no match.
    for (int i = 0; i < Texts.size(); ++i) {
        if (Texts[i].compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TPhraseFormat PhraseFormatFromText(const QString &Text)
{
    // Case does not matter, so "WAV" and "wav" give the same format; an unknown text falls back to
    // vox.
    const int i = PhraseIndexOfText({QStringLiteral("vox"), QStringLiteral("wav"), QStringLiteral("mp3")}, Text);
    return i < 0 ? pffVox : TPhraseFormat(i);
}

QString PhraseFormatText(TPhraseFormat Format)
{
    switch (Format) {
    case pffWav:
        return QStringLiteral("wav");
    case pffMp3:
        return QStringLiteral("mp3");
    default:
        return QStringLiteral("vox");
    }
}

QString PhraseFormatExtension(TPhraseFormat Format)
{
    return QLatin1Char('.') + PhraseFormatText(Format);
}

TPhraseSource PhraseSourceFromText(const QString &Text)
{
    const int i = PhraseIndexOfText(
        {QStringLiteral("unknown"), QStringLiteral("upload"), QStringLiteral("ivr"), QStringLiteral("tts")}, Text);
    // An unknown text becomes pfsUnknown, so a new source kind on the server does not fail the
    // read.
    return i < 0 ? pfsUnknown : TPhraseSource(i);
}

QString UploadFormatOfFile(const QString &FileName)
{
    // Judged by the name alone, not the content: "hello.WAV" gives "wav", while "hello.ogg" and
    // "hello" both give "vox".
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QLatin1String("wav") || suffix == QLatin1String("mp3"))
        return suffix;
    return QStringLiteral("vox");
}

QString ReplaceFileExtension(const QString &FileName, const QString &Extension)
{
    const QFileInfo info(FileName);
    const QString name = info.fileName();
    // The folder is cut from the text as given, so its separators stay as they were and a dot in a
    // folder name is not taken for an extension.
    const QString folder = FileName.left(FileName.size() - name.size());
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "greeting.old.vox" with ".wav" becomes "greeting.old.wav". A
    // leading dot does not count, so ".hidden" becomes ".hidden.wav", and "greeting" simply gains
    // the extension.
    return folder + (dot > 0 ? name.left(dot) : name) + Extension;
}

QString ToLatin1Text(const QString &Text)
{
    QString out;
    // Works on whole code points, so a character outside the 16-bit range gives one "?" and not
    // two; "é" (0xE9) is kept and "€" (0x20AC) becomes "?".
    for (const char32_t c : Text.toUcs4())
        out += c <= 0xFF ? QChar(char16_t(c)) : QLatin1Char('?');
    return out;
}

// ---- TDFlowObject ----------------------------------------------------------------------------------------

TDFlowObject::TDFlowObject(int ObjectId, int SubId, const QString &FlowName, int FlowId, const QString &TypeName,
                           int TypeId, const QString &ObjectName)
    : TXKQObject(QString(), QString::number(ObjectId), ObjectName), FSubId(SubId), FFlowName(FlowName),
      FFlowId(FlowId), FTypeName(TypeName), FTypeId(TypeId)
{
    SetSaved();
}

QString TDFlowObject::GetAddress() const
{
    // Object 1005 of flow 12 reads "12.1005", and with sub id 3 "12.1005:3".
    if (FSubId == 0)
        return QStringLiteral("%1.%2").arg(FFlowId).arg(DBName());
    return QStringLiteral("%1.%2:%3").arg(FFlowId).arg(DBName()).arg(FSubId);
}

QString TDFlowObject::GetTypeName() const
{
    // The type table goes first; the name passed to the constructor serves only for an id the
    // table lacks, so rows from the server can leave it empty.
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(FTypeId);
    return info ? QString::fromLatin1(info->LongName) : FTypeName;
}

// ---- TIvrItem ---------------------------------------------------------------------------------------------

TIvrItem::TIvrItem(int Id, const QString &Name, TIvrItemList *List)
    : TXKQObject(QString(), QString::number(Id), Name), FList(List)
{
}

TIvrItem::~TIvrItem()
{
    TRQObjectList::FreeAll(FReferences);
}

void TIvrItem::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

void TIvrItem::SetSourcePhraseFile(const QString &Text)
{
    SetStringField(Text, FSourcePhraseFile);
}

void TIvrItem::SetRead(const QString &TargetPhraseFile, TPhraseFormat Format, TPhraseSource Source,
                       bool AllowIvrRecording, const QString &Manuscript, const QString &ChangedBy,
                       TPhraseChangedBy ChangedByKind, const QDateTime &ChangedTime, int TtsTemplateId,
                       int RefCount)
{
    // Plain assignments without SetChanged, so filling an item from the server does not count as
    // an edit. A RefCount of -1 means not known and makes GetRefCount ask the server.
    FTargetPhraseFile = TargetPhraseFile;
    FFormat = Format;
    FSource = Source;
    FAllowIvrRecording = AllowIvrRecording;
    FManuscript = Manuscript;
    FChangedBy = ChangedBy;
    FChangedByKind = ChangedByKind;
    FChangedTime = ChangedTime;
    FTtsTemplateId = TtsTemplateId;
    FRefCount = RefCount;
}

int TIvrItem::GetRefCount()
{
    if (FRefCount == -1)
        GetReferences();
    return FRefCount;
}

TRQObjectList *TIvrItem::GetReferences()
{
    // Phrase id 0 is no phrase (the slots without one hold it): an item not stored yet has no users.
    if (Id() <= 0 && !FReferences)
        FRefCount = 0;
    // The count decides: 0 needs no read, while -1 (not known) or a positive count without a list
    // does. The list then replaces the count, so a count of 3 becomes 2 when the reply has two
    // rows.
    if (FRefCount != 0 && !FReferences) {
        FReferences = new TRQObjectList();
        FReferences->SetSorted(false);
        // Zero until the reply is in. A read that fails ends with count 0 and an empty list, and
        // the server is not asked again until ClearReferences.
        FRefCount = 0;
        try {
            // With no caller's batch given it makes its own and runs it below, so the captured
            // item and FReferences are still there when the handler runs.
            TCallerOrOwnBatch batch(nullptr, ClassName(), QStringLiteral("GetReferences"));
            batch->AddCall(QStringLiteral("RQGetPhraseReferences_2"), {QStringLiteral("PhraseId"), Id()},
                           QString(), 0, [this](IBatchCall &Call) { ReadReferences(Call); }, nullptr, {},
                           {DBParam::FaultMessage});
            batch->Execute(bmBatch, true);
        } catch (const std::exception &) {
            // A failed read leaves the empty list.
        }
        FRefCount = FReferences->Count();
    }
    // No users gives null even though an empty list may be kept in FReferences; that list belongs
    // to the item and must not be freed by the caller.
    return FRefCount == 0 ? nullptr : FReferences;
}

void TIvrItem::ReadReferences(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!Call.Succeeded() || !rows.HasRows())
        return;
    const int flowId = rows.Column(QStringLiteral("dialog_flow_id"));
    const int flowName = rows.Column(QStringLiteral("dialog_flow_name"));
    const int objectId = rows.Column(QStringLiteral("dialog_object_id"));
    const int objectName = rows.Column(QStringLiteral("dialog_object_name"));
    const int typeId = rows.Column(QStringLiteral("dialog_object_type_id"));
    const int subId = rows.Column(QStringLiteral("object_sub_id"));
    for (int r = 0; r < rows.RowCount(); ++r)
        FReferences->Add(new TDFlowObject(int(rows.Int(r, objectId)), int(rows.Int(r, subId)),
                                          rows.Str(r, flowName), int(rows.Int(r, flowId)), QString(),
                                          int(rows.Int(r, typeId)), rows.Str(r, objectName)));
}

void TIvrItem::ClearReferences()
{
    // Frees the rows too, so pointers from GetReferences or FindReference end here. The count goes
    // back to -1, and the next question reads the list afresh.
    TRQObjectList::FreeAll(FReferences);
    FReferences = nullptr;
    FRefCount = -1;
}

TDFlowObject *TIvrItem::FindReference(int FlowId, int TypeId, int SubId, int ObjectId) const
{
    // Searches only what is already loaded and never asks the server; null can therefore also mean
    // that the list was not read.
    if (!FReferences)
        return nullptr;
    for (int i = 0; i < FReferences->Count(); ++i) {
        auto *row = static_cast<TDFlowObject *>(FReferences->GetRQObject(i));
        if (row->FlowId() == FlowId && row->TypeId() == TypeId && row->SubId() == SubId &&
            row->ObjectId() == ObjectId)
            return row;
    }
    return nullptr;
}

void TIvrItem::AddReference(TFlowObject *Object)
{
    if (!Object)
        return;
    if (!FReferences) {
        // GetReferences skips the read when the count is 0, so the reset to -1 forces it and the
        // new user joins those the server knows. An item with id 0 still comes back without a
        // list.
        FRefCount = -1;
        GetReferences();
    }
    if (!FReferences) { // the server knows no use: start the list
        FReferences = new TRQObjectList();
        FReferences->SetSorted(false);
    }
    // An object is listed once, so adding it again changes nothing. Sub id 0 is part of the key,
    // which means rows the server sent with another sub id do not match.
    if (!FindReference(Object->FlowId(), Object->TypeId(), 0, Object->Id())) {
        const TDialogFlow *flow = Object->Flow();
        FReferences->Add(new TDFlowObject(Object->Id(), 0, flow ? flow->GuiName() : QString(), Object->FlowId(),
                                          Object->TypeName(), Object->TypeId(), Object->GuiName()));
    }
    FRefCount = FReferences->Count();
}

void TIvrItem::RemoveReference(TFlowObject *Object)
{
    if (!Object)
        return;
    if (FReferences) {
        if (TDFlowObject *row = FindReference(Object->FlowId(), Object->TypeId(), 0, Object->Id())) {
            // Taken out of the list before it is freed, so the list never holds a dead pointer.
            FReferences->Remove(row);
            delete row;
        }
        FRefCount = FReferences->Count();
    } else if (FRefCount > 0) {
        // Without a list only the number can be kept in step. The test above leaves 0 and -1
        // alone, since counting down from 0 would turn "no users" into "not known".
        --FRefCount;
    }
}

void TIvrItem::Reload()
{
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(
        PhraseGetProc, {QStringLiteral("PhraseId"), Id(), QStringLiteral("ManuscriptAsBinary"), 1},
        {DBParam::FaultMessage}, reply);
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    if (code == 0 && rows.HasRows()) {
        const int name = rows.Column(QStringLiteral("phrase_name"));
        const int source = rows.Column(QStringLiteral("source_phrase_file"));
        const int description = rows.Column(QStringLiteral("description"));
        // A negative index means that the reply has no such column; the field then keeps its
        // value. Only name, source file and description are refreshed here, not the target file,
        // format or change data.
        if (name >= 0)
            SetGuiName(rows.Str(0, name));
        if (source >= 0)
            FSourcePhraseFile = rows.Str(0, source).trimmed();
        if (description >= 0)
            FDescription = rows.Str(0, description).trimmed();
    }
    ClearReferences();
    SetSaved();
}

void TIvrItem::RaiseTransferFault(int Code, int ErrorNumber, const QString &Fault, const QString &Operation,
                                  const QString &Method, const QString &ParamText)
{
    // Fault "Not found" with error 7 and code 12 reads "Not found [7] [12]"; a code of 0 or less
    // is left out. The method always throws, and the transfers rely on it not returning.
    QString message = QStringLiteral("%1 [%2]").arg(Fault).arg(ErrorNumber);
    if (Code > 0)
        message += QStringLiteral(" [%1]").arg(Code);
    throw ERQDatabaseException::CreateWithText(Code, message, ClassName(), Operation, Method, ParamText, this);
}

void TIvrItem::LoadFromIvr(QString &FileName)
{
    const QString operation = QStringLiteral("LoadFromIvr");
    // The arguments go by position and by reference, and the reply is read from the same slots: 1
    // error number, 2 fault text, 3 byte count, 5 format, 6 data. Changing the order breaks the
    // reads below.
    TAppSrvArgs args{TAppSrvArg::Ref(FTargetPhraseFile), TAppSrvArg::Ref(0),         TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(0),                 TAppSrvArg::Ref(0),         TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(QVariant())};
    int result = 0;
    try {
        result = ModelSession().ServiceNodeInvoke(PhraseGetFileMethod, args);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), operation, PhraseGetFileMethod,
                                                        FTargetPhraseFile, this);
    }
    // Only the last five digits decide: 200000 gives 0 and counts as success, 200012 gives 12 and
    // is raised.
    const int code = result % 100000;
    if (code != 0)
        RaiseTransferFault(code, args[1].Value.toInt(), args[2].Value.toString(), operation, PhraseGetFileMethod,
                           FTargetPhraseFile);
    const qint64 count = args[3].Value.toLongLong();
    const QVariant &data = args[6].Value;
    const bool bytes = data.typeId() == QMetaType::QByteArray;
    // The byte count must be covered by the data: 500 with 400 bytes, or with something other than
    // a byte array, is refused. A count of 0 needs no data and writes an empty file.
    if (count < 0 || (count >= 1 && (!bytes || count > data.toByteArray().size())))
        throw ERQException(ClassName(), operation, QStringLiteral("Invalid data in phrase file transfer."), this);
    FFormat = PhraseFormatFromText(args[5].Value.toString());
    // The caller's name is changed to fit the format received: "greeting.vox" with a reply of
    // "mp3" is written as "greeting.mp3". The format therefore has to be set first.
    FileName = ReplaceFileExtension(FileName, PhraseFormatExtension(FFormat));
    // Bytes beyond the stated count are cut off.
    const QByteArray content = count > 0 ? data.toByteArray().left(count) : QByteArray();
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw ERQException(ClassName(), operation,
                           QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()), this);
}

void TIvrItem::SendToIvr(const QString &FileName)
{
    const QString operation = QStringLiteral("SendToIvr");
    QFile file(FileName);
    // False for a folder as well as for a missing path.
    if (!QFileInfo(FileName).isFile())
        throw ERQException(ClassName(), operation, QStringLiteral("Could not find file: ") + FileName, this);
    // Checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > MaxPhraseFileSize)
        throw ERQException(ClassName(), operation,
                           QStringLiteral("The file is too large (%1 bytes) - max allowed size is %2 bytes.")
                               .arg(file.size())
                               .arg(MaxPhraseFileSize),
                           this);
    if (!file.open(QIODevice::ReadOnly))
        throw ERQException(ClassName(), operation,
                           QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()), this);
    QByteArray data;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1024);
        // A read that yields nothing before the end would otherwise keep the loop running for
        // ever.
        if (block.isEmpty())
            break;
        data += block;
    }
    file.close();
    const QString format = UploadFormatOfFile(FileName);
    const int size = int(data.size());
    // Text for error messages only: it names the arguments but puts "..." in place of the file's
    // bytes.
    const QString paramText =
        ArgsToText({QStringLiteral("IVR-Name"), FTargetPhraseFile, QStringLiteral("PhraseFormat"), format,
                    QStringLiteral("PhraseSize"), size, QStringLiteral("Checksum"), 0, QStringLiteral("Data"),
                    QStringLiteral("...")});
    // Slots 5 and 6 come back with the error number and the fault text; the format sent is the one
    // taken from the file's extension.
    TAppSrvArgs args{TAppSrvArg::Ref(FTargetPhraseFile), TAppSrvArg::Ref(format), TAppSrvArg::Ref(size),
                     TAppSrvArg::Ref(0),                 TAppSrvArg::Ref(data),   TAppSrvArg::Ref(0),
                     TAppSrvArg::Ref(QString())};
    int result = 0;
    try {
        result = ModelSession().ServiceNodeInvoke(PhraseSendFileMethod, args);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), operation, PhraseSendFileMethod,
                                                        paramText, this);
    }
    const int code = result % 100000;
    if (code != 0)
        RaiseTransferFault(code, args[5].Value.toInt(), args[6].Value.toString(), operation, PhraseSendFileMethod,
                           paramText);
    // The IVR now holds the uploaded file in its format.
    FFormat = PhraseFormatFromText(format);
    // Reached only after the IVR has accepted the file, so a failed transfer leaves format, source
    // and file name untouched.
    FSource = pfsUpload;
    // The name without its folder, with characters beyond Latin-1 turned into "?".
    SetSourcePhraseFile(ToLatin1Text(QFileInfo(FileName).fileName()));
    // The database follows the transfer: if this save raises, the IVR already holds the new file.
    SaveToDB();
}

QString TIvrItem::GetCategory() const
{
    return QStringLiteral("Phrase file");
}

void TIvrItem::BatchAdd(IBatchCallList *Batch)
{
    // Sends only name and description. The id and the target file name are given by the server and
    // come back as output parameters, which BatchAddDone picks up.
    Batch->AddCall(QStringLiteral("RQInsPhraseDirectory_2"),
                   {QStringLiteral("PhraseName"), GuiName(), QStringLiteral("Description"), FDescription},
                   QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{QStringLiteral("PhraseId"), QStringLiteral("INT")},
                    TDBParamDef{QStringLiteral("TargetPhraseFile"), QStringLiteral("string")}});
}

void TIvrItem::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    QString target;
    // Success alone is not enough: without an id and a target file name the item could not be
    // transferred or referred to, so it is not settled and keeps its old state.
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("PhraseId"), id) ||
        !Call.GetOutParamStr(QStringLiteral("TargetPhraseFile"), target) || target.isEmpty())
        return;
    SetId(int(id));
    FTargetPhraseFile = target;
    // A phrase just made has no users yet.
    if (!FReferences)
        FRefCount = 0;
    // Comes last, so the base finds the item under its new id.
    TXKQObject::BatchAddDone(Call);
}

void TIvrItem::BatchMod(IBatchCallList *Batch)
{
    // The target file, the format and the source kind are not sent; of the file data only the
    // source file name goes along.
    Batch->AddCall(QStringLiteral("RQUpdPhraseDirectory_2"),
                   {QStringLiteral("PhraseId"), Id(), QStringLiteral("PhraseName"), GuiName(),
                    QStringLiteral("Description"), FDescription, QStringLiteral("SourcePhraseFile"),
                    FSourcePhraseFile},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TIvrItem::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelPhraseDirectory_2"), {QStringLiteral("PhraseId"), Id()}, QString(), 0,
                   nullptr, this, {140341}, {DBParam::FaultMessage});
}

TIvrItemList::TIvrItemList()
{
    SetSorted(false);
    SetShowMode(smDB);
}

// ---- TPhrase ----------------------------------------------------------------------------------------------

TPhrase::TPhrase(int Id, TFlowObject *Owner, const QString &Name)
    : TXKQObject(QString(), QString::number(Id), Name), FFixed(Id < 0 || Id >= 1000), FObject(Owner)
{
    // The id at creation fixes the slot's kind: below 0 or from 1000 up it is fixed, so 999 is an
    // ordinary slot and 1000 a fixed one. InsertPhrase neither moves nor counts fixed slots.
    SetSaved();
    if (Owner)
        SetOwner(Owner);
}

TPhrase::~TPhrase()
{
    TRQObjectList::FreeAll(FTimers);
}

void TPhrase::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

void TPhrase::SetEnabled(bool Value)
{
    // Setting the same value again does not mark the slot changed, so it causes no call.
    if (Value != FEnabled) {
        FEnabled = Value;
        SetChanged();
    }
}

void TPhrase::SetRepeat(bool Value)
{
    if (Value != FRepeat) {
        FRepeat = Value;
        SetChanged();
    }
}

void TPhrase::SetIvrItem(TIvrItem *Item)
{
    if (Item == FIvrItem)
        return;
    // The users are kept per flow object, so a slot without one changes only its pointer. The old
    // item must be released before FIvrItem is overwritten, and neither item is freed here.
    if (FObject) {
        if (FIvrItem)
            FIvrItem->RemoveReference(FObject);
        if (Item)
            Item->AddReference(FObject);
    }
    FIvrItem = Item;
    SetChanged();
}

void TPhrase::SetRead(const QString &Description, bool Enabled, bool Repeat, TIvrItem *Item)
{
    // Unlike SetIvrItem this touches neither the item's user list nor the changed mark: what was
    // read from the server is already counted there.
    FDescription = Description;
    FEnabled = Enabled;
    FRepeat = Repeat;
    FIvrItem = Item;
}

TCronList *TPhrase::GetTimers()
{
    // The timers are collected once and the same list is returned from then on; a slot without an
    // object has none and gives null.
    if (FTimers || !FObject)
        return FTimers;
    FTimers = new TCronList();
    // Slots of input objects take the menu slot's action type too; only a phrase object has its
    // own.
    const int actionType = FObject->TypeId() == fotPhrase ? catPhraseSlot : catMenuPhraseSlot;
    FObject->CollectTimers(this, actionType, FTimers);
    // Collecting is no edit, so the timers start out saved and are not sent again without a
    // change.
    for (int i = 0; i < FTimers->Count(); ++i)
        FTimers->GetItem(i)->SetSaved();
    FTimers->SetOwner(this);
    FObject->SetHasCron(false);
    return FTimers;
}

void TPhrase::Renumber(int Id)
{
    // The state is put back after SetId, so a new slot stays new and a saved one saved, whatever
    // the new number did to it.
    const TStatus before = Status();
    SetId(Id);
    SetState(before);
    if (FTimers) {
        for (int i = 0; i < FTimers->Count(); ++i) {
            // The owner is given again after the number has changed, so that whatever the timers
            // take from their slot is up to date.
            FTimers->GetItem(i)->SetOwner(this);
        }
    }
}

QString TPhrase::GetCategory() const
{
    return QStringLiteral("Phrase");
}

QString TPhrase::GetLogName() const
{
    if (!FObject)
        return TXKQObject::GetLogName();
    // Both texts go into a single arg call, which replaces the places in one pass; a "%2" inside
    // the object's name is not mistaken for a place.
    return QStringLiteral("%1.%2").arg(FObject->GetLogName(), TXKQObject::GetLogName());
}

QString TPhrase::GetLogGuiDescription() const
{
    if (!FObject)
        return TXKQObject::GetLogGuiDescription();
    return QStringLiteral("%1.%2").arg(FObject->GetLogGuiDescription(), TXKQObject::GetLogGuiDescription());
}

int TPhrase::OwnerTypeId() const
{
    return FObject ? FObject->TypeId() : 0;
}

QVariantList TPhrase::SlotParams(IBatchCallList *Batch)
{
    // Building the parameters also takes care of the item, so this may run a save or add a call to
    // the batch before the slot's own.
    if (FIvrItem && !FIvrItem->IsSaved()) {
        if (FIvrItem->IsNew()) {
            FIvrItem->SaveToDB(); // its id must be known for the slot's row
        } else {
            bool queued = false;
            // Several slots can share one changed item. The first queues its call, the next finds
            // a call owned by that item and adds no second one.
            for (int i = 0; i < Batch->Count() && !queued; ++i)
                queued = Batch->GetItem(i)->OwnerObject() == FIvrItem;
            if (!queued)
                FIvrItem->BatchSaveToDB(Batch);
        }
    }
    // Input names serve every type but menu.
    const bool menu = OwnerTypeId() == fotMenu;
    return {QStringLiteral("DialogFlowId"),
            FObject ? FObject->FlowId() : 0,
            QStringLiteral("DialogObjectId"),
            GetIdOrZero(FObject),
            menu ? QStringLiteral("MenuPhraseId") : QStringLiteral("InputPhraseId"),
            Id(),
            menu ? QStringLiteral("MenuPhraseName") : QStringLiteral("InputPhraseName"),
            GuiName(),
            QStringLiteral("Description"),
            FDescription,
            QStringLiteral("PhraseEnabled"),
            FEnabled ? 1 : 0,
            QStringLiteral("PhraseId"),
            GetIdOrZero(FIvrItem),
            QStringLiteral("SourcePhraseFile"),
            FIvrItem ? FIvrItem->SourcePhraseFile() : QString(),
            QStringLiteral("RepeatPhrase"),
            FRepeat ? 1 : 0};
}

void TPhrase::AddSlotCall(IBatchCallList *Batch, bool Insert)
{
    const int type = OwnerTypeId();
    // Comes before AddCall, so a changed item's call stands ahead of the slot's in the batch. It
    // matters even for a phrase object, where the list itself goes unused but the item still has
    // to be saved.
    const QVariantList params = SlotParams(Batch);
    if (type == fotMenu)
        Batch->AddCall(Insert ? QStringLiteral("RQInsMenuPhrases") : QStringLiteral("RQUpdMenuPhrases_4"), params,
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    else if (type == fotInput)
        Batch->AddCall(Insert ? QStringLiteral("RQInsInputPhrases") : QStringLiteral("RQUpdInputPhrases"), params,
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    // The single slot of a phrase object travels with the object's own call.
    AddTimersAndSettle(Batch);
}

void TPhrase::AddTimersAndSettle(IBatchCallList *Batch)
{
    if (FTimers)
        FTimers->BatchSaveToDB(Batch);
    // A call without a procedure name that carries only a handler. It is added after the slot's
    // and the timers' calls because the handler looks at how those went.
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &Call) {
            // When the slot's own call failed, its state is left alone so the change is not lost.
            if (TFlowObject::HasFailedOwnCall(Call.Batch(), this))
                return;
            // The saved slot may have changed who uses the item, so the list is dropped and read
            // anew when next asked for.
            if (FIvrItem)
                FIvrItem->ClearReferences();
            // If a timer is still unsaved the slot stays marked as having a changed child, which
            // keeps it from passing for saved.
            if (!FTimers || FTimers->AllSaved())
                SetSaved();
            else
                SetState(TStatus(ssChildChanged));
        },
        this);
}

void TPhrase::BatchAdd(IBatchCallList *Batch)
{
    AddSlotCall(Batch, true);
}

void TPhrase::BatchMod(IBatchCallList *Batch)
{
    AddSlotCall(Batch, false);
}

void TPhrase::BatchDel(IBatchCallList *Batch)
{
    // As in SlotParams, whatever is not a menu uses the input names. A delete bypasses
    // AddSlotCall, so neither the item nor the timers are queued here.
    const bool menu = OwnerTypeId() == fotMenu;
    Batch->AddCall(menu ? QStringLiteral("RQDelMenuPhrases") : QStringLiteral("RQDelInputPhrases"),
                   {QStringLiteral("DialogFlowId"), FObject ? FObject->FlowId() : 0, QStringLiteral("DialogObjectId"),
                    GetIdOrZero(FObject), menu ? QStringLiteral("MenuPhraseId") : QStringLiteral("InputPhraseId"),
                    Id()},
                   QString(), 0, nullptr, this, {140061}, {DBParam::FaultMessage});
}

void TPhrase::BatchAddDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("new"));
    // Not yet saved at this point: the timers' calls are still to be judged, and only the marker
    // may call SetSaved.
    SetState(TStatus(ssChildChanged)); // the marker after the timers settles the rest
}

void TPhrase::BatchModDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    // Tested before the state is overwritten below. A slot that came here only because of its
    // timers has no change of its own and is not logged.
    if (LogsChanges() && IsSelfChanged())
        AddAdminLog(QStringLiteral("modify"));
    SetState(TStatus(ssChildChanged));
}

// ---- TPhraseList ------------------------------------------------------------------------------------------

TPhraseList::TPhraseList(TFlowObject *Object) : FObject(Object)
{
    SetSorted(false);
    SetShowMode(smDB);
    SetOwner(Object);
}

TPhraseList::~TPhraseList()
{
    FreeObjects();
}

TPhrase *TPhraseList::InsertPhrase(const QString &Name, TPhrase *Before)
{
    // Sorted first, so the positions from index on hold the slots that have to move up.
    Sort();
    // With no slot given, or one that is not in this list, the index is -1 and the new slot goes
    // after the last.
    const int index = Before ? IndexOfObject(Before) : -1;
    TPhrase *phrase = nullptr;
    if (index >= 0) {
        // Read before the loop, because Before itself is renumbered there.
        const int id = Before->Id();
        // From the end down, so no two slots share a number on the way: inserting before 2 in 1,
        // 2, 3 turns 3 into 4, then 2 into 3, and the new slot takes 2.
        for (int i = Count() - 1; i >= index; --i) {
            TPhrase *later = GetItem(i);
            if (later->IsFixed())
                continue;
            later->GetTimers(); // claimed under the old number before it moves
            later->Renumber(later->Id() + 1);
        }
        phrase = new TPhrase(id, FObject, Name);
        phrase->SetNew();
        // Takes the place Before had, so the list needs no further sort.
        Insert(index, phrase);
    } else {
        // The highest ordinary number counts and gaps are not filled: 1, 2, 4 and a fixed 1000
        // give 5, and an empty list gives 1.
        int last = 0;
        for (int i = 0; i < Count(); ++i) {
            if (!GetItem(i)->IsFixed())
                last = std::max(last, GetItem(i)->Id());
        }
        phrase = new TPhrase(last + 1, FObject, Name);
        phrase->SetNew();
        Add(phrase);
        // Add may leave the new slot behind the fixed ones, so the order is restored.
        Sort();
    }
    return phrase;
}
