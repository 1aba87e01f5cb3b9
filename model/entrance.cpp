/*
 * Checks the names of entrances and menu choices and moves both between objects and the
 * application server. Reading goes through LoadList, which empties a list, opens a named data set
 * and turns its rows into saved objects; the list constructors run it at once. Writing goes
 * through Write, which makes the late-bound call, turns a failure into ERQDatabaseException and
 * logs a success. Adding and changing share one server method per class, and the status it hands
 * back replaces the object's own.
 */
#include "entrance.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "connection/appsrvroad.h"
#include "modelsession.h"

namespace {

const TCharSet &NameChars()
{
    static const TCharSet set({{32, 126}, {161, 255}});
    return set;
}

// One late-bound write: an exception of the call becomes ERQDatabaseException, a result other than 0
// raises from the code; success logs the change.
void Write(TRQObject *Obj, const QString &Method, TAppSrvArgs &Args, const QString &Operation,
           const QStringList &ParamNames)
{
    // Built before the call, so an error shows the values as they were sent, even where the call
    // changes a by-reference argument. The active user appears in this text but is not put into
    // Args. Deleting entrance Main as ann gives "active_user=ann, entrance_desc=Main".
    QStringList parts{QStringLiteral("active_user=") + ModelSession().ActiveUser()};
    for (qsizetype i = 0; i < Args.size() && i < ParamNames.size(); ++i)
        parts << ParamNames.at(i) + u'=' + Args.at(i).Value.toString();
    const QString paramText = parts.join(QStringLiteral(", "));
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, Args);
    } catch (const ERQDatabaseException &) {
        // Handlers are tried in order: this one must stay first so that a finished database
        // exception passes on without being wrapped again.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Obj->ClassName(), Operation, Method, paramText,
                                                        Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, Obj->ClassName(), Operation, Method, paramText, Obj);
    ModelSession().LogObjectChange(Obj, QString());
}

QString OrgKey(const TRQObject *Obj)
{
    // An object without an area sends an empty area name.
    return Obj->OrgArea() ? Obj->OrgArea()->DBName() : QString();
}

template <class TList, class TItem>
void LoadList(TList &List, TRQObject *OrgArea, const QString &DataSetName, const QString &Module)
{
    // The old objects go before the request is opened, so an exception while opening leaves the
    // list without them. Pointers taken from the list earlier must not be used after a reload.
    List.FreeObjects();
    IProviderDataSet &ds = ModelSession().DataSet(DataSetName);
    OpenCds(ds, TCdsCaller(Module), QStringLiteral("LoadFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             OrgArea ? OrgArea->DBName() : QString()});
    // There is no move to the first row here: the loop relies on OpenCds leaving the data set
    // there.
    for (; !ds.Eof(); ds.Next())
        List.Add(TItem::CreateFromDataSet(OrgArea, ds));
    List.SetAllSaved();
}

} // namespace

bool EntranceNames::Valid(const QString &Name, TSyntaxErrorInfo &Err)
{
    if (!ValidateText(Name, Err, 1, CodePageLatin1, NameChars(), false, 80))
        return false;
    if (!Name.isEmpty() && Name.at(0).isSpace()) {
        // Counts the whole leading run, so "  Main" gives a Count of 2. The size test ends the
        // loop for a name made of spaces alone.
        qsizetype run = 0;
        while (run < Name.size() && Name.at(run).isSpace())
            ++run;
        Err.Msg = QStringLiteral("Initial spaces are not allowed");
        Err.Index = 1;
        Err.Count = qint32(run);
        return false;
    }
    return true;
}

QString EntranceNames::Chars()
{
    return QStringLiteral("ISO 8859-1 (Latin1)");
}

// ---- TEntrance -------------------------------------------------------------------------------------

TEntrance::TEntrance(TRQObject *OrgArea, const QString &Name, const QString &Status)
    : TRQObject(QString(), Name, OrgArea, Name, true), FStatus(Status)
{
}

TEntrance *TEntrance::CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &DataSet)
{
    const QString name = FieldStrDef(DataSet, QStringLiteral("entrance_desc"), QString());
    // The constructor makes a new object, so SetSaved has to follow; without it a row just read
    // would count as still to be added. The caller receives the pointer and has to see to its
    // release.
    auto *e = new TEntrance(OrgArea, name, FieldStrDef(DataSet, QStringLiteral("status"), QString()));
    e->FEmailEntrance = FieldBoolDef(DataSet, QStringLiteral("email_entrance"), false);
    e->FChatEntrance = FieldBoolDef(DataSet, QStringLiteral("chat_entrance"), false);
    e->SetSaved();
    return e;
}

void TEntrance::AddToDB()
{
    // The status must stay third, since the answer is picked up below by index 2. If Write throws,
    // that assignment is not reached. The e-mail and chat flags are not sent.
    TAppSrvArgs args{OrgKey(this), DBName(), TAppSrvArg::Ref(FStatus)};
    Write(this, QStringLiteral("AEntranceSet"), args, QStringLiteral("AddToDB"),
          {QStringLiteral("orgarea_name"), QStringLiteral("entrance_desc"), QStringLiteral("status")});
    FStatus = args.at(2).Value.toString();
}

void TEntrance::ChangeInDB()
{
    // Errors during a change therefore carry the operation name AddToDB.
    AddToDB();
}

void TEntrance::DelInDB()
{
    // The name alone identifies the entrance to the server; the area is not sent.
    TAppSrvArgs args{DBName()};
    Write(this, QStringLiteral("AEntranceDel"), args, QStringLiteral("DelInDB"),
          {QStringLiteral("entrance_desc")});
}

// ---- TMenu -----------------------------------------------------------------------------------------

TMenu::TMenu(TRQObject *OrgArea, const QString &Name, const QString &Status)
    : TRQObject(QString(), Name, OrgArea, Name, true), FStatus(Status)
{
}

TMenu *TMenu::CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &DataSet)
{
    auto *m = new TMenu(OrgArea, FieldStrDef(DataSet, QStringLiteral("menu_desc"), QString()),
                        FieldStrDef(DataSet, QStringLiteral("status"), QString()));
    m->SetSaved();
    return m;
}

void TMenu::AddToDB()
{
    // Same order as in TEntrance::AddToDB: index 2 is the by-reference status read back after the
    // call.
    TAppSrvArgs args{OrgKey(this), DBName(), TAppSrvArg::Ref(FStatus)};
    Write(this, QStringLiteral("AMenuSet"), args, QStringLiteral("AddToDB"),
          {QStringLiteral("orgarea_name"), QStringLiteral("menu_desc"), QStringLiteral("status")});
    FStatus = args.at(2).Value.toString();
}

void TMenu::ChangeInDB()
{
    AddToDB();
}

void TMenu::DelInDB()
{
    TAppSrvArgs args{DBName()};
    Write(this, QStringLiteral("AMenuDel"), args, QStringLiteral("DelInDB"), {QStringLiteral("menu_desc")});
}

// ---- Lists -----------------------------------------------------------------------------------------

TEntranceList::TEntranceList(TRQObject *OrgArea)
{
    // Ownership is set before loading, so the list is already responsible for the objects LoadList
    // adds.
    SetOwnsObjects(true);
    LoadFromDB(OrgArea);
}

void TEntranceList::LoadFromDB(TRQObject *OrgArea)
{
    LoadList<TEntranceList, TEntrance>(*this, OrgArea, QStringLiteral("cdsEntranceGetAll"),
                                       QStringLiteral("TEntranceList"));
}

TMenuList::TMenuList(TRQObject *OrgArea)
{
    SetOwnsObjects(true);
    LoadFromDB(OrgArea);
}

void TMenuList::LoadFromDB(TRQObject *OrgArea)
{
    LoadList<TMenuList, TMenu>(*this, OrgArea, QStringLiteral("cdsMenuGetAll"), QStringLiteral("TMenuList"));
}
