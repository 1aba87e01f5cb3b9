#include "emailaccount.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"

#include <QHash>

namespace {

const QString EmailModule = QStringLiteral("EmailAccounts");
const QString SecretMask = QStringLiteral("*****");

// The parameter text of a call: name=value pairs, the secrets masked.
QString EmailParamText(QVariantList Pairs)
{
    for (qsizetype i = 0; i + 1 < Pairs.size(); i += 2) {
        const QString name = Pairs.at(i).toString();
        if (name == QLatin1String("pwd") || name == QLatin1String("smtp_pwd") ||
            name == QLatin1String("param_list"))
            Pairs[i + 1] = SecretMask;
    }
    return ArgsToText(Pairs);
}

// A late-bound method of the application server; WithUser puts the active user first. A failed call or a
// result other than 0 raises ERQDatabaseException.
void EmailInvoke(TRQObject *Obj, const QString &Method, const QString &Operation, bool WithUser, TAppSrvArgs &Args,
                 const QVariantList &Pairs)
{
    const QString module = Obj ? Obj->ClassName() : EmailModule;
    int code = 0;
    try {
        code = WithUser ? ModelSession().AppServerInvoke(Method, Args)
                        : ModelSession().AppServerInvokeWithoutUser(Method, Args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, module, Operation, Method, EmailParamText(Pairs), Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, module, Operation, Method, EmailParamText(Pairs), Obj);
}

QString AreaName(const TRQObject *Area)
{
    return Area ? Area->DBName() : QString();
}

QString LogOperationOf(const TRQObject *Obj)
{
    if (Obj->IsNew())
        return QStringLiteral("new");
    if (Obj->IsDeleted())
        return QStringLiteral("delete");
    return QStringLiteral("modify");
}

// Every pending change of the list in one transaction of the application server; the log entries queued
// meanwhile go with the commit. Nothing is marked before the commit, so after a failure the same save can
// be repeated.
void SaveListInTransaction(TRQObjectList &List, bool MarkAsSaved)
{
    ModelSession().BeginTransaction();
    try {
        List.SaveAll2DB(false);
        ModelSession().CommitTransaction();
    } catch (...) {
        try {
            ModelSession().RollbackTransaction();
        } catch (const std::exception &e) {
            LogError(List.ClassName(), QStringLiteral("SaveAll"),
                     QStringLiteral("Rollback failed: %1").arg(GetExceptionMessage(e)));
        }
        throw;
    }
    if (!MarkAsSaved)
        return;
    for (int i = 0; i < List.Count(); ++i) {
        TRQObject *obj = List.GetRQObject(i);
        if (!obj)
            continue;
        if (obj->IsDeleted())
            obj->MarkRemoved(); // gone on the server: the caller takes it out
        else
            obj->SetSaved();
    }
}

void AddUnique(QStringList &List, const QString &Value)
{
    if (!List.contains(Value))
        List << Value;
}

} // namespace

QString JoinEscapedList(const QStringList &Items)
{
    TCharSet tilde;
    tilde.Add('~');
    QStringList escaped;
    escaped.reserve(Items.size());
    for (const QString &item : Items)
        escaped << EscapeChars(item, tilde, u'\\');
    return escaped.join(u'~');
}

// ---- TSmtpServer ------------------------------------------------------------------------------------------

TSmtpServer::TSmtpServer(const QString &Name) : TRQObject(QString(), Name, nullptr, Name, true)
{
}

void TSmtpServer::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

QString TSmtpServer::MethodText() const
{
    return FMethod >= 0 ? SmtpMethodText(FMethod) : FMethodText;
}

void TSmtpServer::SetPort(int Value)
{
    if (Value != FPort) {
        FPort = Value;
        SetChanged();
    }
}

void TSmtpServer::SetAuth(bool Value)
{
    if (Value != FAuth) {
        FAuth = Value;
        SetChanged();
    }
}

void TSmtpServer::SetUserId(const QString &Value)
{
    SetStringField(Value, FUserId);
}

void TSmtpServer::SetPassword(const QString &Value)
{
    SetStringField(Value, FPassword);
}

void TSmtpServer::SetMethod(int Value)
{
    if (SmtpMethodText(Value).isEmpty() || Value == FMethod)
        return;
    FMethod = Value;
    FMethodText.clear();
    SetChanged();
}

void TSmtpServer::ReadMethodText(const QString &Text)
{
    FMethod = SmtpMethodOf(Text);
    FMethodText = FMethod < 0 ? Text : QString();
}

void TSmtpServer::Send(const QString &Method, const QString &Operation)
{
    const QString port = QString::number(FPort);
    const int auth = FAuth ? 1 : 0;
    TAppSrvArgs args{DBName(), port, auth, FUserId, FPassword, MethodText()};
    EmailInvoke(this, Method, Operation, false, args,
                {QStringLiteral("smtp_name"), DBName(), QStringLiteral("smtp_port"), port,
                 QStringLiteral("smtp_auth"), auth, QStringLiteral("smtp_user_id"), FUserId,
                 QStringLiteral("smtp_pwd"), FPassword, QStringLiteral("smtp_method"), MethodText()});
}

void TSmtpServer::AddToDB()
{
    Send(QStringLiteral("AEmailAddSmtpServer"), QStringLiteral("AddToDB"));
}

void TSmtpServer::ChangeInDB()
{
    Send(QStringLiteral("AEmailChangeSmtpServer"), QStringLiteral("ChangeInDB"));
}

void TSmtpServer::DelInDB()
{
    TAppSrvArgs args{DBName()};
    EmailInvoke(this, QStringLiteral("AEmailDelSmtpServer"), QStringLiteral("DelInDB"), false, args,
                {QStringLiteral("smtp_name"), DBName()});
}

TSmtpServerList::TSmtpServerList()
{
    SetShowMode(smDB);
    SetDuplicates(dupAccept);
}

void TSmtpServerList::UpdateFromDB()
{
    FreeObjects();
    ReadProviderRows(QStringLiteral("cdsEmailGetSmtpServer"), TCdsCaller(ClassName()), QStringLiteral("UpdateFromDB"),
                     QString(), {QStringLiteral("active_user"), ModelSession().ActiveUser()},
                     [this](IProviderDataSet &Row) {
                         auto *server = new TSmtpServer(FieldStrDef(Row, QStringLiteral("smtp_name"), QString()));
                         server->SetPort(FieldIntDef(Row, QStringLiteral("smtp_port"), 25));
                         server->SetAuth(FieldIntDef(Row, QStringLiteral("smtp_auth"), 0) > 0);
                         server->SetUserId(FieldStrDef(Row, QStringLiteral("smtp_user_id"), QString()));
                         server->SetPassword(FieldStrDef(Row, QStringLiteral("smtp_pwd"), QString()));
                         server->ReadMethodText(FieldStrDef(Row, QStringLiteral("smtp_method"), QString()));
                         Add(server);
                     });
    SetAllSaved();
}

void TSmtpServerList::SaveAll(bool MarkAsSaved)
{
    SaveListInTransaction(*this, MarkAsSaved);
}

// ---- Server nodes -------------------------------------------------------------------------------------------

TEmailServer::TEmailServer(const QString &Name, int ServerType)
    : TRQObject(QString(), Name, nullptr, Name, true), FServerType(ServerType)
{
}

void TEmailServer::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

void TEmailServer::SetServerType(int Value)
{
    if (Value != FServerType) {
        FServerType = Value;
        SetChanged();
    }
}

void TEmailServer::AddToDB()
{
    const QString method = QStringLiteral("AEmailAddEmailSrvNodeName2");
    if (DBName().isEmpty())
        throw ERQDatabaseException::CreateByCode(1, ClassName(), QStringLiteral("AddToDB"), method,
                                                 QStringLiteral("empty dbname"), this);
    const QString type = EmailServerTypeText(FServerType);
    TAppSrvArgs args{DBName(), type};
    EmailInvoke(this, method, QStringLiteral("AddToDB"), false, args,
                {QStringLiteral("email_server_node_name"), DBName(), QStringLiteral("email_server_type"), type});
}

void TEmailServer::DelInDB()
{
    TAppSrvArgs args{DBName()};
    EmailInvoke(this, QStringLiteral("AEmailDelEmailSrvNodeName"), QStringLiteral("DelInDB"), false, args,
                {QStringLiteral("email_server_node_name"), DBName()});
}

TEmailServerList::TEmailServerList()
{
    SetShowMode(smDB);
    SetDuplicates(dupAccept);
}

void TEmailServerList::UpdateFromDB(int Kind)
{
    FreeObjects();
    const QString wanted = EmailServerTypeText(Kind);
    ReadProviderRows(QStringLiteral("cdsEmailGetAllEmailSrvNodeNames"), TCdsCaller(ClassName()),
                     QStringLiteral("UpdateFromDB"), QString(), {}, [&](IProviderDataSet &Row) {
                         const QString type = FieldStrDef(Row, QStringLiteral("email_server_type"), QString());
                         if (Kind != seAll && type != wanted)
                             return;
                         Add(new TEmailServer(FieldStrDef(Row, QStringLiteral("email_server_node_name"), QString()),
                                              EmailServerTypeOf(type)));
                     });
    SetAllSaved();
}

void TEmailServerList::SaveAll(bool MarkAsSaved)
{
    SaveListInTransaction(*this, MarkAsSaved);
}

TAccountServer::TAccountServer() : TRQObject(QString(), QString(), nullptr, QString(), false)
{
}

void TAccountServer::SetEmailServerNodeName(const QString &Value)
{
    SetStringField(Value, FEmailServerNodeName);
}

void TAccountServer::ReadNodeNames()
{
    TAppSrvArgs args{TAppSrvArg::Ref(QString()), TAppSrvArg::Ref(QString())};
    EmailInvoke(this, QStringLiteral("AEmailGetSrvNodeNames"), QStringLiteral("ReadNodeNames"), false, args, {});
    FEmailServerNodeName = args.at(0).Value.toString();
    TRQObject::SetDBName(args.at(1).Value.toString());
    SetGuiName(DBName());
    SetSaved();
}

void TAccountServer::ChangeInDB()
{
    TAppSrvArgs args{FEmailServerNodeName, DBName()};
    EmailInvoke(this, QStringLiteral("AEmailChangeSrvNodeNames"), QStringLiteral("ChangeInDB"), false, args,
                {QStringLiteral("email_server_node_name"), FEmailServerNodeName,
                 QStringLiteral("account_server_node_name"), DBName()});
}

// ---- Relations ------------------------------------------------------------------------------------------------

TAccountSrvRel::TAccountSrvRel(const TRQObject &Node, TAccount *Account)
    : TRQObject(Node.Value(), Node.DBName(), Account ? Account->OrgArea() : nullptr, Node.GuiName(), false)
{
    SetOwner(Account);
}

void TAccountSrvRel::SetRelationExists(bool Value)
{
    if (Value != FRelationExists) {
        FRelationExists = Value;
        SetChanged();
    }
}

void TAccountSrvRel::Assign(const TRQObject &Template)
{
    const auto *other = dynamic_cast<const TAccountSrvRel *>(&Template);
    FRelationExists = other ? other->FRelationExists : false;
}

void TAccountSrvRel::ChangeInDB()
{
    const QString account = SafeDBName(Owner());
    const int exists = FRelationExists ? 1 : 0;
    TAppSrvArgs args{account, DBName(), exists};
    EmailInvoke(this, QStringLiteral("AEmailSetSrvAccountRelation"), QStringLiteral("ChangeInDB"), false, args,
                {QStringLiteral("account"), account, QStringLiteral("email_server_node_name"), DBName(),
                 QStringLiteral("relation_exists"), exists});
}

// ---- TAccount ---------------------------------------------------------------------------------------------------

TAccount::TAccount(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name)
    : TRQObject(QString(), Name, Area, Name, true)
{
    FRelations.SetSorted(false);
    if (Nodes) {
        for (TRQObject *node : *Nodes) {
            if (node)
                FRelations.Add(new TAccountSrvRel(*node, this));
        }
    }
    FRelations.SetOwner(this);
    FRelations.SetAllSaved();
}

TAccount::~TAccount()
{
    for (int i = FRelations.Count() - 1; i >= 0; --i) {
        TRQObject *rel = FRelations[i];
        rel->SetOwner(nullptr);
        delete rel;
    }
    FRelations.Clear();
}

void TAccount::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

void TAccount::SetSaved()
{
    TRQObject::SetSaved();
    FRelations.SetAllSaved();
}

TAccountSrvRel *TAccount::RelationOf(const QString &NodeName) const
{
    for (TRQObject *rel : FRelations) {
        if (rel->DBName() == NodeName)
            return static_cast<TAccountSrvRel *>(rel);
    }
    return nullptr;
}

void TAccount::SetRelation(const QString &NodeName, bool Exists)
{
    if (TAccountSrvRel *rel = RelationOf(NodeName))
        rel->SetRelationExists(Exists);
}

void TAccount::SaveRelations()
{
    // Marked saved with the account, after the transaction's commit.
    for (TRQObject *rel : FRelations) {
        if (!rel->IsSaved())
            rel->SaveToDB(false);
    }
}

void TAccount::DelInDB()
{
    const QString user = ModelSession().ActiveUser();
    TAppSrvArgs args{DBName()};
    EmailInvoke(this, QStringLiteral("AEmailDelAccount"), QStringLiteral("DelInDB"), true, args,
                {QStringLiteral("active_user"), user, QStringLiteral("account"), DBName()});
    ModelSession().LogObjectChange(this, QString());
}

void TAccount::SetAccount(const QString &UserId, const QString &Password, const QString &PopName, int PopPort,
                          const QString &SmtpName, const QString &Type, const QString &ReturnAddress,
                          const QString &AddressList, const QString &WorkItemType, const QString &ParamList)
{
    const QString area = OrgName();
    const QString port = QString::number(PopPort);
    TAppSrvArgs args{area,     DBName(),      UserId,      Password,     PopName,     port,
                     SmtpName, Type,          ReturnAddress, AddressList, WorkItemType, ParamList};
    EmailInvoke(this, QStringLiteral("AEmailSetAccount3"), QStringLiteral("AddToDB"), true, args,
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"), area,
                 QStringLiteral("account"), DBName(), QStringLiteral("user_id"), UserId, QStringLiteral("pwd"),
                 Password, QStringLiteral("pop_name"), PopName, QStringLiteral("pop_port"), port,
                 QStringLiteral("smtp_name"), SmtpName, QStringLiteral("email_server_type"), Type,
                 QStringLiteral("return_address"), ReturnAddress, QStringLiteral("public_address_list"), AddressList,
                 QStringLiteral("workitem_type"), WorkItemType, QStringLiteral("param_list"), ParamList});
}

QVariantList TAccount::GetAccount()
{
    TAppSrvArgs args{DBName()};
    for (int i = 0; i < 7; ++i)
        args << TAppSrvArg::Ref(QVariant());
    EmailInvoke(this, QStringLiteral("AEmailGetAccount3"), QStringLiteral("FillFromDB"), false, args,
                {QStringLiteral("account"), DBName()});
    QVariantList values;
    for (qsizetype i = 1; i < args.size(); ++i)
        values << args.at(i).Value;
    return values;
}

// ---- TAccountEmail ------------------------------------------------------------------------------------------------

TAccountEmail::TAccountEmail(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name)
    : TAccount(Area, Nodes, Name)
{
}

TAccountEmail *TAccountEmail::Create(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name)
{
    return new TAccountEmail(Area, Nodes, Name);
}

TAccountEmail *TAccountEmail::CreateFromDataSet(TRQObject *Area, const TRQObjectList *Nodes,
                                                const IProviderDataSet &Row)
{
    TAccountEmail *account = Create(Area, Nodes, FieldStrDef(Row, QStringLiteral("account"), QString()));
    account->SetLoaded(false);
    return account;
}

QString TAccountEmail::PublicAddressText() const
{
    return FPublicAddresses.join(u';');
}

void TAccountEmail::SetUserId(const QString &Value)
{
    if (IsNew())
        SetStringField(Value, FUserId);
}

void TAccountEmail::SetPassword(const QString &Value)
{
    SetStringField(Value, FPassword);
}

void TAccountEmail::SetPopPort(int Value)
{
    if (Value != FPopPort) {
        FPopPort = Value;
        SetChanged();
    }
}

void TAccountEmail::SetPopName(const QString &Value)
{
    if (IsNew())
        SetStringField(Value, FPopName);
}

void TAccountEmail::SetSmtpName(const QString &Value)
{
    SetStringField(Value, FSmtpName);
}

void TAccountEmail::SetReturnAddress(const QString &Value)
{
    SetStringField(Value, FReturnAddress);
}

void TAccountEmail::SetPublicAddresses(const QStringList &Value)
{
    QStringList list;
    for (const QString &a : Value)
        AddUnique(list, a);
    if (list != FPublicAddresses) {
        FPublicAddresses = list;
        SetChanged();
    }
}

void TAccountEmail::SetPublicAddressText(const QString &Value)
{
    SetPublicAddresses(Value.isEmpty() ? QStringList() : Value.split(u';'));
}

void TAccountEmail::AddPublicAddress(const QString &Value)
{
    if (FPublicAddresses.contains(Value))
        return;
    FPublicAddresses << Value;
    SetChanged();
}

void TAccountEmail::FillFromDB()
{
    const QVariantList v = GetAccount();
    FUserId = v.value(0).toString();
    FPassword = v.value(1).toString();
    FPopName = v.value(2).toString();
    FPopPort = v.value(3).toInt();
    FSmtpName = v.value(4).toString();
    FReturnAddress = v.value(5).toString();
    SetLoaded(true);
    if (v.value(6).toString() != WorkItemTypeText(wiFacebook))
        FPublicAddresses.clear();
    ReadProviderRows(QStringLiteral("cdsEmailGetAccountPublicAddress"), TCdsCaller(this), QStringLiteral("FillFromDB"),
                     QString(), {QStringLiteral("account"), DBName()}, [this](IProviderDataSet &Row) {
                         AddUnique(FPublicAddresses, FieldStrDef(Row, QStringLiteral("public_address"), QString()));
                     });
    SetSaved();
}

void TAccountEmail::SaveAccount()
{
    // The list is tidied in place without marking the account: trimmed, the empty entries and the return
    // address dropped.
    QStringList kept;
    for (const QString &a : std::as_const(FPublicAddresses)) {
        const QString trimmed = a.trimmed();
        if (!trimmed.isEmpty() && trimmed != FReturnAddress)
            AddUnique(kept, trimmed);
    }
    FPublicAddresses = kept;
    SetAccount(FUserId, FPassword, FPopName, FPopPort, FSmtpName, EmailServerTypeText(seEmail), FReturnAddress,
               kept.join(u'~'), QString(), QString());
}

void TAccountEmail::AddToDB()
{
    SaveAccount();
    SaveRelations();
    ModelSession().LogObjectChange(this, QString());
}

void TAccountEmail::ChangeInDB()
{
    if (IsSelfChanged())
        SaveAccount();
    SaveRelations();
    ModelSession().LogObjectChange(this, QString());
}

// ---- TAccountWorkItem ------------------------------------------------------------------------------------------------

TAccountWorkItem::TAccountWorkItem(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name)
    : TAccount(Area, Nodes, Name)
{
}

TAccountWorkItem::~TAccountWorkItem()
{
    for (auto &slot : FWIData) {
        if (slot)
            slot->SetOwner(nullptr);
        slot.reset();
    }
}

TAccountWorkItem *TAccountWorkItem::Create(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name)
{
    return new TAccountWorkItem(Area, Nodes, Name);
}

TAccountWorkItem *TAccountWorkItem::CreateFromDataSet(TRQObject *Area, const TRQObjectList *Nodes,
                                                      const IProviderDataSet &Row)
{
    std::unique_ptr<TAccountWorkItem> account(
        Create(Area, Nodes, FieldStrDef(Row, QStringLiteral("account"), QString())));
    account->SetLoaded(false);
    account->FillFromDB();
    return account.release();
}

void TAccountWorkItem::SetSaved()
{
    TAccount::SetSaved();
    for (auto &slot : FWIData) {
        if (slot)
            slot->SetSaved();
    }
}

void TAccountWorkItem::SetWorkItemType(int Value)
{
    if (Value < 0 || Value >= WorkItemTypeTexts().size())
        return;
    if (Value == FWorkItemType && FUnknownType.isEmpty())
        return;
    FWorkItemType = Value;
    FUnknownType.clear();
    SetChanged();
}

TWIData *TAccountWorkItem::GetWIData()
{
    if (FWorkItemType <= wiNone || FWorkItemType >= int(FWIData.size()))
        return nullptr;
    std::unique_ptr<TWIData> &slot = FWIData[size_t(FWorkItemType)];
    if (!slot) {
        auto data = std::make_unique<TFacebookWIData>(this);
        if (!IsNew()) {
            ReadProviderRows(QStringLiteral("cdsEmailGetAccountParams"), TCdsCaller(this),
                             QStringLiteral("FillFromDB"), QString(), {QStringLiteral("account"), DBName()},
                             [&data](IProviderDataSet &Row) {
                                 data->SetParam(FieldStrDef(Row, QStringLiteral("param_name"), QString()),
                                                FieldStrDef(Row, QStringLiteral("param_value"), QString()));
                             });
            data->SetSaved();
        }
        slot = std::move(data);
    }
    return slot.get();
}

void TAccountWorkItem::FillFromDB()
{
    const QString type = GetAccount().value(6).toString();
    FWorkItemType = type == WorkItemTypeText(wiFacebook) ? wiFacebook : wiNone;
    FUnknownType = WorkItemTypeOf(type) < 0 ? type : QString();
    SetLoaded(true);
    SetSaved();
}

QString TAccountWorkItem::UnknownTypeParamList()
{
    if (!FUnknownParamsRead && !IsNew()) {
        QStringList items;
        ReadProviderRows(QStringLiteral("cdsEmailGetAccountParams"), TCdsCaller(this), QStringLiteral("FillFromDB"),
                         QString(), {QStringLiteral("account"), DBName()}, [&items](IProviderDataSet &Row) {
                             items << FieldStrDef(Row, QStringLiteral("param_name"), QString())
                                   << FieldStrDef(Row, QStringLiteral("param_value"), QString());
                         });
        FUnknownParams = JoinEscapedList(items);
        FUnknownParamsRead = true;
    }
    return FUnknownParams;
}

void TAccountWorkItem::AddToDB()
{
    TWIData *data = GetWIData();
    QString type;
    QString params;
    if (data) {
        type = data->DBName();
        params = data->GetParamList();
    } else if (!FUnknownType.isEmpty()) {
        // A type this program does not know goes back as it was, with its settings.
        type = FUnknownType;
        params = UnknownTypeParamList();
    }
    SetAccount(QString(), QString(), QString(), 0, QString(), EmailServerTypeText(seWorkItem), QString(), QString(),
               type, params);
    SaveRelations();
    const auto *facebook = dynamic_cast<const TFacebookWIData *>(data);
    const bool ticket = facebook && facebook->PageChanged();
    ModelSession().AddAdminLog(this, OrgName(), ticket, GetLogName(), GetLogGuiDescription(), LogOperationOf(this),
                               GetCategory(), GetLogClassName());
    // The settings are marked saved with the account, after the commit.
}

// ---- TAccountList ------------------------------------------------------------------------------------------------

TAccountList::TAccountList()
{
    SetShowMode(smDB);
    SetDuplicates(dupAccept);
}

void TAccountList::UpdateFromDB(int Kind, TRQObject *Area, const TRQObjectList *Nodes)
{
    FreeObjects();
    ReadProviderRows(QStringLiteral("cdsEmailGetAllAccountNames"), TCdsCaller(ClassName()),
                     QStringLiteral("UpdateFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                      AreaName(Area)},
                     [&](IProviderDataSet &Row) {
                         const int type = EmailServerTypeOf(FieldStrDef(Row, QStringLiteral("account_type"), QString()));
                         if (type == seEmail && (Kind == seEmail || Kind == seAll))
                             Add(TAccountEmail::CreateFromDataSet(Area, Nodes, Row));
                         else if (type == seWorkItem && (Kind == seWorkItem || Kind == seAll))
                             Add(TAccountWorkItem::CreateFromDataSet(Area, Nodes, Row));
                     });
    UpdateRelationsFromDb(Area);
}

void TAccountList::UpdateRelationsFromDb(TRQObject *Area)
{
    QHash<QString, TAccount *> byName;
    byName.reserve(Count());
    for (int i = 0; i < Count(); ++i) {
        TAccount *account = Account(i);
        if (account && !byName.contains(account->DBName()))
            byName.insert(account->DBName(), account);
    }
    ReadProviderRows(QStringLiteral("cdsEmailGetSrvAccountRelations"), TCdsCaller(ClassName()),
                     QStringLiteral("UpdateRelationsFromDb"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                      AreaName(Area)},
                     [&byName](IProviderDataSet &Row) {
                         TAccount *account = byName.value(FieldStrDef(Row, QStringLiteral("account"), QString()));
                         if (account)
                             account->SetRelation(FieldStrDef(Row, QStringLiteral("email_server_node_name"), QString()),
                                                  FieldIntDef(Row, QStringLiteral("relation_exists"), 0) > 0);
                     });
    SetAllSaved();
}

void TAccountList::SaveAll(bool MarkAsSaved)
{
    SaveListInTransaction(*this, MarkAsSaved);
}

// ---- Work-item settings ----------------------------------------------------------------------------------------

TWIData::TWIData(TAccountWorkItem *Account, const QString &Name)
    : TRQObject(QString(), Name, Account ? Account->OrgArea() : nullptr, QString(), true)
{
    SetOwner(Account);
}

TFacebookWIData::TFacebookWIData(TAccountWorkItem *Account)
    : TWIData(Account, WorkItemTypeText(wiFacebook))
{
}

void TFacebookWIData::SetSaved()
{
    TWIData::SetSaved();
    FLoadedPage = FPage;
}

void TFacebookWIData::SetPage(const QString &Value)
{
    SetStringField(Value, FPage);
}

void TFacebookWIData::SetToken(const QString &Value)
{
    SetStringField(Value, FToken);
}

void TFacebookWIData::SetNote(const QString &Value)
{
    SetStringField(Value, FNote);
}

void TFacebookWIData::SetSubject(const QString &Value)
{
    SetStringField(Value, FSubject);
}

void TFacebookWIData::SetParam(const QString &Name, const QString &Value)
{
    if (Name == QLatin1String("facebook_page")) {
        FPage = Value;
        FLoadedPage = Value;
    } else if (Name == QLatin1String("facebook_token")) {
        FToken = Value;
    } else if (Name == QLatin1String("facebook_subj")) {
        FSubject = Value;
    } else if (Name == QLatin1String("facebook_note")) {
        FNote = Value;
    }
}

QString TFacebookWIData::GetParamList() const
{
    TCharSet tilde;
    tilde.Add('~');
    auto esc = [&tilde](const QString &v) { return EscapeChars(v, tilde, u'\\'); };
    return QStringList{QStringLiteral("facebook_page"), esc(FPage), QStringLiteral("facebook_token"), esc(FToken),
                       QStringLiteral("facebook_subj"), esc(FSubject), QStringLiteral("facebook_note"), esc(FNote)}
        .join(u'~');
}
