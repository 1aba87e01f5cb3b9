/*
 * Loads, edits, copies and saves the chat entrances of an organisation area together with their
 * phrases and messages. TChatList reads the engines first, then on LoadFromDB the entrances and
 * two configuration lists, which hold the text items known to the server. An entrance makes its
 * own text lists on first use by copying the configuration and reading its stored texts over the
 * copies. Saving goes the other way: SaveAll collects the calls of every unsaved entrance and its
 * texts in one batch and marks the entrances once it has succeeded.
 */
#include "chatentrance.h"

#include "chatengine.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/udatasubset.h"

namespace {

const QString CeModule = QStringLiteral("TChatList");
const QString CeEntranceParam = QStringLiteral("entrance_desc");
const QString CeAreaParam = QStringLiteral("orgarea_name");

} // namespace

// The position of a text is its TChatAgentAlg value: reading turns the index into the enum and
// FieldParams turns the enum back into the text, so the order must match the enum.
const QStringList &ChatAgentAlgTexts()
{
    static const QStringList texts{QStringLiteral("fullName"), QStringLiteral("shortName"),
                                   QStringLiteral("givenName"), QStringLiteral("genericName")};
    return texts;
}

// FieldParams indexes these texts by enum value, and OnEntrancesLoaded compares with the first
// one, so their order matters.
const QStringList &ChatCustomerAlgTexts()
{
    static const QStringList texts{QStringLiteral("udataKeyName"), QStringLiteral("genericName")};
    return texts;
}

const QStringList &ChatSenderTexts()
{
    static const QStringList texts{QStringLiteral("agent"), QStringLiteral("system")};
    return texts;
}

// OnEntrancesLoaded addresses the cells by position in this list, c[0] to c[14]. Inserting or
// moving a name shifts the fields after it unless the indices there are changed as well.
const QStringList &ChatEntranceColumns()
{
    static const QStringList columns{
        QStringLiteral("entrance_desc"),
        QStringLiteral("agent_display_alg_chatentry"),
        QStringLiteral("agent_display_name_chatentry"),
        QStringLiteral("agent_display_alg_infomsg"),
        QStringLiteral("agent_display_name_infomsg"),
        QStringLiteral("customer_display_alg"),
        QStringLiteral("customer_display_name"),
        QStringLiteral("customer_display_udata_key"),
        QStringLiteral("chat_panel_title_udata_key"),
        QStringLiteral("chat_panel_subject_udata_key"),
        QStringLiteral("email_request_enabled"),
        QStringLiteral("email_from_address"),
        QStringLiteral("email_subject"),
        QStringLiteral("is_active"),
        QStringLiteral("chat_engine_name")};
    return columns;
}

// ---- Texts -------------------------------------------------------------------------------------------

TChatText::TChatText(const QString &Name, const QString &Description)
    : TRQObject(QString(), Name, nullptr, Description, true)
{
}

void TChatText::Assign(const TRQObject &Template)
{
    // A template of another class leaves these fields as they are.
    if (const auto *t = dynamic_cast<const TChatText *>(&Template)) {
        FMandatory = t->FMandatory;
        FPosition = t->FPosition;
    }
}

TChatEntrance *TChatText::Entrance() const
{
    return dynamic_cast<TChatEntrance *>(Owner());
}

bool TChatText::ValidValue(const QString &NewValue)
{
    TSyntaxErrorInfo err;
    return ValidValue(NewValue, err);
}

bool TChatText::ValidValue(const QString &NewValue, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(NewValue, err);
    Err = err.Msg;
    return ok;
}

bool TChatText::ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err)
{
    // The set takes in tab, line feed, carriage return, printable ASCII and Latin-1 from the
    // no-break space (160) upwards, so a text may run over several lines.
    static const TCharSet chars({{9, 10}, {13, 13}, {32, 126}, {160, 255}});
    return ValidateText(NewValue, Err, 0, CodePageDefault, chars, false, 0);
}

QString TChatPhrase::SenderText() const
{
    return FUnknownSender.isEmpty() ? ChatSenderTexts().at(int(FSender)) : FUnknownSender;
}

void TChatPhrase::SetSenderText(const QString &Text)
{
    // The match is case-sensitive. "system" gives index 1, while "System" gives -1: the sender
    // then reads as csAgent, but SenderText still returns "System".
    const int index = ChatSenderTexts().indexOf(Text);
    FSender = index >= 0 ? TChatSender(index) : csAgent;
    FUnknownSender = index >= 0 ? QString() : Text;
}

void TChatPhrase::Assign(const TRQObject &Template)
{
    TChatText::Assign(Template);
    // The unknown text is copied along with the enum; otherwise the copy would report "agent" for
    // a sender it does not know.
    if (const auto *t = dynamic_cast<const TChatPhrase *>(&Template)) {
        FSender = t->FSender;
        FUnknownSender = t->FUnknownSender;
    }
}

void TChatPhrase::BatchMod(IBatchCallList *Batch)
{
    // Only the text itself is sent, found by entrance and phrase name. Sender, position and the
    // mandatory flag come from the configuration and are not written back.
    Batch->AddCall(QStringLiteral("ChatEntranceChangePhrase2"),
                   {CeEntranceParam, SafeDBName(Entrance()), QStringLiteral("phrase_name"), DBName(),
                    QStringLiteral("phrase_text"), Value()},
                   QString(), 0, nullptr, this);
}

void TChatMsg::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("ChatEntranceChangeMessage2"),
                   {CeEntranceParam, SafeDBName(Entrance()), QStringLiteral("message_name"), DBName(),
                    QStringLiteral("message_text"), Value()},
                   QString(), 0, nullptr, this);
}

TChatTextList::TChatTextList(bool Phrases) : FPhrases(Phrases)
{
    // The items stay in the order they are added, which is the row order of the configuration
    // call.
    SetSorted(false);
}

TChatTextList::~TChatTextList()
{
    // The owner is detached first, as the list dies with its entrance and freeing the items must
    // not reach back to it.
    SetOwner(nullptr);
    FreeObjects();
}

TChatText *TChatTextList::NewItem() const
{
    // The item class follows FPhrases, and OnConfigLoaded relies on that for its cast to
    // TChatPhrase.
    if (FPhrases)
        return new TChatPhrase;
    return new TChatMsg;
}

TChatText *TChatTextList::ByName(const QString &Name) const
{
    // The comparison is exact, including case, and the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Name)
            return GetItem(i);
    return nullptr;
}

void TChatTextList::LoadConfig(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadConfig"));
    // The configuration call has to be queued before the texts, since OnTextsLoaded only fills
    // items that already exist by name.
    batch->AddCall(FPhrases ? QStringLiteral("ChatPhraseConfigGet2") : QStringLiteral("ChatMessageConfigGet2"), {},
                   QString(), 0, [this](IBatchCall &Call) { OnConfigLoaded(Call); }, nullptr);
    // LoadTexts gets this batch and therefore only adds its call; the batch is run once, below, if
    // it was made here.
    LoadTexts(batch.Get());
    if (batch.Owned())
        batch.Get()->Execute(bmBatch, true);
}

void TChatTextList::OnConfigLoaded(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QStringList names{FPhrases ? QStringLiteral("phrase_name") : QStringLiteral("message_name"),
                      FPhrases ? QStringLiteral("phrase_gui_description") : QStringLiteral("message_gui_description"),
                      QStringLiteral("mandatory"), QStringLiteral("position")};
    // Only phrases have a sender, so cols[4] exists for them alone.
    if (FPhrases)
        names << QStringLiteral("sender");
    QList<int> cols;
    for (const QString &n : names) {
        cols << rows.Column(n);
        if (cols.last() < 0)
            return;
    }
    // The old items are freed only after the call has succeeded and every column was found, so a
    // failed reload leaves the list as it was.
    FreeObjects();
    for (int r = 0; r < rows.RowCount(); ++r) {
        TChatText *item = NewItem();
        item->SetDBName(rows.Str(r, cols[0]));
        item->SetGuiName(rows.Str(r, cols[1]));
        item->SetMandatory(JSONValueToBool(rows.Cell(r, cols[2])));
        item->SetPosition(int(JSONValueToInt(rows.Cell(r, cols[3]))));
        if (FPhrases)
            static_cast<TChatPhrase *>(item)->SetSenderText(rows.Str(r, cols[4]));
        // The setters above ran on a fresh item; what was read from the server must not wait for a
        // save.
        item->SetSaved();
        Add(item);
    }
}

void TChatTextList::LoadTexts(IBatchCallList *Batch)
{
    // A configuration list has no owner and so asks with an empty entrance name, which yields the
    // texts given for no entrance.
    const TRQObject *entrance = Owner();
    const QString name = entrance && entrance->IsSaved() ? entrance->DBName() : QString();
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadTexts"));
    batch->AddCall(FPhrases ? QStringLiteral("ChatEntranceGetPhrase2") : QStringLiteral("ChatEntranceGetMessage2"),
                   {CeEntranceParam, name}, QString(), 0, [this](IBatchCall &Call) { OnTextsLoaded(Call); }, nullptr);
    if (batch.Owned())
        batch.Get()->Execute(bmBatch, true);
}

void TChatTextList::OnTextsLoaded(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    const int name = rows.Column(FPhrases ? QStringLiteral("phrase_name") : QStringLiteral("message_name"));
    const int text = rows.Column(FPhrases ? QStringLiteral("phrase_text") : QStringLiteral("message_text"));
    if (name < 0 || text < 0)
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // Texts whose name is not in the list are skipped, and items without a row keep the value
        // they have.
        TChatText *item = ByName(rows.Str(r, name));
        if (!item)
            continue;
        // The text read is no change.
        const TStatus before = item->Status();
        // SetValue may mark the item. An item that carried no mark before is set back to saved,
        // and one that already had a mark keeps it.
        item->SetValue(rows.Str(r, text));
        if (before == TStatus())
            item->SetSaved();
    }
}

// ---- TChatEntrance -----------------------------------------------------------------------------------

TChatEntrance::TChatEntrance(TRQObject *Area, TChatList *List, const QString &Name)
    : TRQObject(QString(), Name, Area, Name, true), FList(List)
{
}

TChatEntrance::~TChatEntrance() = default;

void TChatEntrance::SetDBName(const QString &Value)
{
    // An entrance has a single name, kept in both places. The base setter must be called by its
    // qualified name here: this class's SetGuiName calls SetDBName, and the two would call each
    // other without end.
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

void TChatEntrance::SetGuiName(const QString &Value)
{
    SetDBName(Value);
}

bool TChatEntrance::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TChatEntrance::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TChatEntrance::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // Unlike the texts, a name may hold neither tabs nor line breaks, and the set starts at 161,
    // which leaves out the no-break space that would look like an ordinary one.
    static const TCharSet chars({{32, 126}, {161, 255}});
    return ValidateText(Name, Err, 1, CodePageLatin1, chars, false, 80);
}

void TChatEntrance::SetAgentNameChat(const QString &Value)
{
    SetStringField(Value, FAgentNameChat);
}

void TChatEntrance::SetAgentNameInfo(const QString &Value)
{
    SetStringField(Value, FAgentNameInfo);
}

void TChatEntrance::SetAgentAlgChat(TChatAgentAlg Value)
{
    // An equal value must not mark the entrance, as BatchMod sends all fields as soon as the
    // entrance itself counts as changed.
    if (Value == FAgentAlgChat)
        return;
    FAgentAlgChat = Value;
    SetChanged();
}

void TChatEntrance::SetAgentAlgInfo(TChatAgentAlg Value)
{
    if (Value == FAgentAlgInfo)
        return;
    FAgentAlgInfo = Value;
    SetChanged();
}

void TChatEntrance::SetChatPanelTitleKey(const QString &Value)
{
    SetStringField(Value, FChatPanelTitleKey);
}

void TChatEntrance::SetChatPanelSubjectKey(const QString &Value)
{
    SetStringField(Value, FChatPanelSubjectKey);
}

void TChatEntrance::SetCustomerName(const QString &Value)
{
    SetStringField(Value, FCustomerName);
}

void TChatEntrance::SetCustomerKey(const QString &Value)
{
    SetStringField(Value, FCustomerKey);
}

void TChatEntrance::SetCustomerAlg(TChatCustomerAlg Value)
{
    if (Value == FCustomerAlg)
        return;
    FCustomerAlg = Value;
    SetChanged();
}

void TChatEntrance::SetEmailRequest(bool Value)
{
    if (Value == FEmailRequest)
        return;
    FEmailRequest = Value;
    SetChanged();
}

void TChatEntrance::SetEmailFrom(const QString &Value)
{
    SetStringField(Value, FEmailFrom);
}

void TChatEntrance::SetEmailSubject(const QString &Value)
{
    SetStringField(Value, FEmailSubject);
}

void TChatEntrance::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    SetChanged();
}

void TChatEntrance::SetEngine(TChatEngine *Value)
{
    SetObjectField(Value, FEngine);
}

void TChatEntrance::Load(const TRow &Row)
{
    // The fields are written directly and not through the setters, so loading marks nothing.
    FAgentAlgChat = Row.AgentAlgChat;
    FAgentAlgInfo = Row.AgentAlgInfo;
    FAgentNameChat = Row.AgentNameChat;
    FAgentNameInfo = Row.AgentNameInfo;
    FCustomerAlg = Row.CustomerAlg;
    FCustomerName = Row.CustomerName;
    FCustomerKey = Row.CustomerKey;
    FChatPanelTitleKey = Row.TitleKey;
    FChatPanelSubjectKey = Row.SubjectKey;
    FEmailRequest = Row.EmailRequest;
    FEmailFrom = Row.EmailFrom;
    FEmailSubject = Row.EmailSubject;
    FActive = Row.Active;
    // The engine is only referred to; it belongs to the list's FEngines.
    FEngine = Row.Engine;
}

void TChatEntrance::FillOwnList(TChatTextList &Own, const TChatTextList &Config)
{
    // A copy of the configuration: a new entrance starts with the texts given for no entrance.
    for (int i = 0; i < Config.Count(); ++i) {
        // The configuration items are shared by all entrances of the list, so each entrance needs
        // copies it can edit on its own.
        const TChatText *item = Config.GetItem(i);
        TChatText *copy = nullptr;
        if (const auto *p = dynamic_cast<const TChatPhrase *>(item))
            copy = TRQObject::CreateCopy(*p);
        else
            copy = TRQObject::CreateCopy(*static_cast<const TChatMsg *>(item));
        Own.Add(copy);
    }
    // The owner is set after the copies were added but before LoadTexts, which takes the
    // entrance's name from it.
    Own.SetOwner(this);
    if (!IsNew())
        Own.LoadTexts(nullptr);
    // The items get their owner only now, after the texts were read into them, so that filling
    // them does not mark the entrance.
    Own.SetAllOwner(this);
}

TChatMsgList *TChatEntrance::GetMessages()
{
    // Made on first use, so entrances nobody looks into cost no call. Without FList the new list
    // stays empty, and later calls return that same empty list.
    if (!FMessages) {
        FMessages = std::make_unique<TChatMsgList>();
        if (FList)
            FillOwnList(*FMessages, FList->MessageConfig());
    }
    return FMessages.get();
}

TChatPhraseList *TChatEntrance::GetPhrases()
{
    if (!FPhrases) {
        FPhrases = std::make_unique<TChatPhraseList>();
        if (FList)
            FillOwnList(*FPhrases, FList->PhraseConfig());
    }
    return FPhrases.get();
}

QVariantList TChatEntrance::FieldParams() const
{
    // Flags go out as 1 or 0 and the algorithms as their server texts. The list holds every field,
    // so a change of one field sends them all.
    return {CeEntranceParam,
            DBName(),
            QStringLiteral("agent_display_alg_chatentry"),
            ChatAgentAlgTexts().at(int(FAgentAlgChat)),
            QStringLiteral("agent_display_name_chatentry"),
            FAgentNameChat,
            QStringLiteral("agent_display_alg_infomsg"),
            ChatAgentAlgTexts().at(int(FAgentAlgInfo)),
            QStringLiteral("agent_display_name_infomsg"),
            FAgentNameInfo,
            QStringLiteral("customer_display_alg"),
            ChatCustomerAlgTexts().at(int(FCustomerAlg)),
            QStringLiteral("customer_display_udata_key"),
            FCustomerKey,
            QStringLiteral("customer_display_name"),
            FCustomerName,
            QStringLiteral("chat_panel_title_udata_key"),
            FChatPanelTitleKey,
            QStringLiteral("chat_panel_subject_udata_key"),
            FChatPanelSubjectKey,
            QStringLiteral("email_request_enabled"),
            FEmailRequest ? 1 : 0,
            QStringLiteral("email_from_address"),
            FEmailFrom,
            QStringLiteral("email_subject"),
            FEmailSubject,
            QStringLiteral("chat_engine_name"),
            SafeDBName(FEngine),
            QStringLiteral("is_active"),
            ActiveParam()};
}

void TChatEntrance::BatchChildren(IBatchCallList *Batch)
{
    // The phrases, then the messages; lists never made have nothing to save.
    if (FPhrases)
        FPhrases->BatchSaveToDB(Batch);
    if (FMessages)
        FMessages->BatchSaveToDB(Batch);
}

void TChatEntrance::BatchAdd(IBatchCallList *Batch)
{
    // The area is sent only when adding; ChatEntranceChange2 gets the fields alone. The texts are
    // queued afterwards because they refer to the entrance by name.
    Batch->AddCall(QStringLiteral("ChatEntranceAdd2"), QVariantList{CeAreaParam, OrgName()} + FieldParams(), QString(),
                   0, nullptr, this);
    BatchChildren(Batch);
}

void TChatEntrance::BatchMod(IBatchCallList *Batch)
{
    // If only a phrase or message was edited, the entrance's own call is left out and just the
    // text calls are queued.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("ChatEntranceChange2"), FieldParams(), QString(), 0, nullptr, this);
    BatchChildren(Batch);
}

void TChatEntrance::BatchDel(IBatchCallList *Batch)
{
    // Code 2 is passed as an accepted result, as in TChatEngine::BatchDel.
    Batch->AddCall(QStringLiteral("ChatEntranceDel2"), {CeEntranceParam, DBName()}, QString(), 0, nullptr, this, {2});
}

void TChatEntrance::SetSaved()
{
    // The texts are saved in the same batch as the entrance, so their marks are cleared with it.
    // Lists not made yet are left unmade.
    if (FPhrases)
        FPhrases->SetAllSaved();
    if (FMessages)
        FMessages->SetAllSaved();
    TRQObject::SetSaved();
}

TChatEntrance *TChatEntrance::CopyEntrance(const QString &NewName)
{
    // The copy is added to the list by the reading call, so without a list there is nowhere to put
    // it.
    if (!FList)
        return nullptr;
    auto batch = NewOwnBatch(ClassName(), QStringLiteral("CopyEntrance"));
    TRQObject *area = OrgArea();
    TChatList *list = FList;
    // The server makes the copy from what it has stored, so edits not saved yet are not part of
    // it.
    batch->AddCall(QStringLiteral("ChatEntranceCopy2"),
                   {CeAreaParam, OrgName(), QStringLiteral("orig_entrance_desc"), DBName(),
                    QStringLiteral("new_entrance_desc"), NewName},
                   QString(), 0, nullptr, this);
    // The second call reads the new entrance back in the same batch and must follow the copy.
    // Passing false for Full makes the callback add the row and keep the entrances already listed.
    batch->AddCall(QStringLiteral("ChatEntranceGet2"), {CeAreaParam, OrgName(), CeEntranceParam, NewName}, QString(), 0,
                   [list, area](IBatchCall &Call) { list->OnEntrancesLoaded(Call, area, false); }, nullptr);
    batch->SetFailureRaisedByCaller(true);
    const int code = batch->Execute(bmBatch, true);
    // The failure handling was taken over from the batch above, so the result code has to be
    // handed on here.
    RaiseFailedCall(*batch, code, ClassName(), QStringLiteral("CopyEntrance"), this);
    // The lookup gives null if no row with exactly this name came back, and the caller then gets
    // null too.
    TChatEntrance *copy = list->ByName(NewName);
    if (copy)
        copy->GetMessages();
    return copy;
}

// ---- TChatList ---------------------------------------------------------------------------------------

TChatList::TChatList()
    : FPhraseConfig(std::make_unique<TChatPhraseList>()), FMessageConfig(std::make_unique<TChatMsgList>())
{
    SetDuplicates(dupAccept);
    SetShowMode(smDB);
    // The engines have to be there before any entrance is read, because OnEntrancesLoaded turns
    // engine names into pointers to them.
    FEngines = TChatEngineList::CreateFromDB(nullptr);
}

TChatList::~TChatList()
{
    // The entrances go first, as they hold pointers to the engines freed next.
    FreeEntrances();
    TRQObjectList::FreeAll(FEngines);
}

TChatEntrance *TChatList::ByName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Name)
            return GetItem(i);
    return nullptr;
}

void TChatList::FreeEntrances()
{
    for (int i = Count() - 1; i >= 0; --i)
        delete GetRQObject(i);
    // The list still holds the pointers just deleted, so it is cleared before anything else can
    // use it.
    Clear();
}

void TChatList::LoadFromDB(TRQObject *Area, IBatchCallList *Batch)
{
    FArea = Area;
    FUdataKeys.reset(TUdataSubsetList::CreateFromDB(Area, QStringLiteral("chat")));
    TCallerOrOwnBatch batch(Batch, CeModule, QStringLiteral("LoadFromDB"));
    // Without an area no entrances are requested, but the configuration lists are still loaded.
    // The callback keeps this list and the area, so both must outlive a caller's batch.
    if (Area)
        batch->AddCall(QStringLiteral("ChatEntranceGet2"), {CeAreaParam, Area->DBName(), CeEntranceParam, QString()},
                       QString(), 0, [this, Area](IBatchCall &Call) { OnEntrancesLoaded(Call, Area, true); }, nullptr);
    FMessageConfig->LoadConfig(batch.Get());
    FPhraseConfig->LoadConfig(batch.Get());
    if (batch.Owned())
        batch.Get()->Execute(bmBatch, true);
}

void TChatList::OnEntrancesLoaded(IBatchCall &Call, TRQObject *Area, bool Full)
{
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    for (const QString &n : ChatEntranceColumns()) {
        c << rows.Column(n);
        if (c.last() < 0)
            return;
    }
    // The old entrances are replaced only after the call and its columns proved good, so a failed
    // reload keeps them, and pointers to them stay valid.
    if (Full)
        FreeEntrances();
    const auto agentAlg = [](const QString &Text) {
        const int i = ChatAgentAlgTexts().indexOf(Text);
        // An unknown text falls back to caaGenericName, and the text itself is not kept.
        return i >= 0 ? TChatAgentAlg(i) : caaGenericName;
    };
    for (int r = 0; r < rows.RowCount(); ++r) {
        // The entrance gets this list so that GetMessages and GetPhrases can copy its
        // configuration later.
        auto *entrance = new TChatEntrance(Area, this, rows.Str(r, c[0]));
        TChatEntrance::TRow row;
        row.AgentAlgChat = agentAlg(rows.Str(r, c[1]));
        row.AgentNameChat = rows.Str(r, c[2]);
        row.AgentAlgInfo = agentAlg(rows.Str(r, c[3]));
        row.AgentNameInfo = rows.Str(r, c[4]);
        // Only the exact text "udataKeyName" selects the key; anything else counts as the generic
        // name.
        row.CustomerAlg = rows.Str(r, c[5]) == ChatCustomerAlgTexts().at(0) ? ccaUdataKeyName : ccaGenericName;
        row.CustomerName = rows.Str(r, c[6]);
        row.CustomerKey = rows.Str(r, c[7]);
        row.TitleKey = rows.Str(r, c[8]);
        row.SubjectKey = rows.Str(r, c[9]);
        row.EmailRequest = JSONValueToBool(rows.Cell(r, c[10]));
        row.EmailFrom = rows.Str(r, c[11]);
        row.EmailSubject = rows.Str(r, c[12]);
        row.Active = JSONValueToBool(rows.Cell(r, c[13]));
        const QString engine = rows.Str(r, c[14]);
        // The engine is found by exact name. If none matches, row.Engine keeps its initial value.
        for (int i = 0; i < FEngines->Count(); ++i)
            if (FEngines->GetItem(i)->DBName() == engine)
                row.Engine = FEngines->GetItem(i);
        entrance->Load(row);
        // Without this the freshly made entrance would still count as new, and SaveAll would add
        // it again.
        entrance->SetSaved();
        Add(entrance);
    }
}

void TChatList::SaveAll(bool MarkSaved)
{
    auto batch = NewOwnBatch(CeModule, QStringLiteral("SaveAll"));
    // Saved entrances are passed over, so the batch stays empty when nothing was edited and no
    // request is made.
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->IsSaved())
            GetItem(i)->BatchSaveToDB(batch.get());
    if (!batch->HasCalls())
        return;
    // All entrances go out together in transaction mode. On a code other than 0 this method marks
    // none of them.
    const int code = batch->Execute(bmTransaction, true);
    if (code != 0 || !MarkSaved)
        return;
    for (int i = 0; i < Count(); ++i) {
        TChatEntrance *e = GetItem(i);
        // A deleted entrance is gone from the server: marked removed, never revived by SetSaved.
        if (e->IsDeleted() && !e->IsRemoved()) {
            // SetSaved comes before MarkRemoved so that the removal is the last mark set.
            e->SetSaved();
            e->MarkRemoved();
        } else if (!e->IsRemoved()) {
            e->SetSaved();
        }
    }
}
