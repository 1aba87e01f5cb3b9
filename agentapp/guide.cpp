/*
 * Reads and changes guides, their records and the keys of those records through the application
 * server. Lists are filled from provider rows, while each change is a named server call made by
 * GuideInvoke, which turns every failure into a database exception. A record goes through states
 * held in FState: the server call comes first, and the new state is derived from its result.
 * Changes to a record that take several calls run inside GuideInTransaction, so a record and its
 * keys are written together or not at all. Guides hold at most five categories, whose order links
 * them to the numbered server parameters.
 */
#include "guide.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "base/providerdataset.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"

namespace {

// TGuideList names this module as the caller when it reads.
const QString GuideListModule = QStringLiteral("TGuideList");
// The server parameters and row fields are numbered 1 to 5 to match; every loop over them uses
// this limit.
constexpr int GuideMaxCategories = 5;

// A late-bound call of a guide or record: Pairs are the arguments after the active user as name, value
// pairs, those named in ByRef by reference; Params the failure's parameter text (the pairs by default).
// Returns the arguments with the server's values; a failure raises the database exception.
TAppSrvArgs GuideInvoke(TRQObject *Obj, const QString &Method, const QString &Operation, const QVariantList &Pairs,
                        const QStringList &ByRef = {}, const QString &Params = QString(),
                        const std::function<void(int Code)> &BeforeRaise = {})
{
    TAppSrvArgs args;
    // Names only serve to find the by-reference arguments and to build the failure text; the
    // server gets the values by position. The results follow the same positions: for the pairs a,
    // 1, b, 2 the value of b is at index 1. A name without a value at the end is dropped.
    for (qsizetype i = 0; i + 1 < Pairs.size(); i += 2) {
        if (ByRef.contains(Pairs.at(i).toString()))
            args << TAppSrvArg::Ref(Pairs.at(i + 1));
        else
            args << TAppSrvArg(Pairs.at(i + 1));
    }
    // Built before the call, so it shows the values sent and not those the server wrote back.
    const QString params = Params.isEmpty()
                               ? ArgsToText(QVariantList{QStringLiteral("active_user"), ModelSession().ActiveUser()} + Pairs)
                               : Params;
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, args);
    } catch (const ERQDatabaseException &e) {
        // The code and message of a database exception are kept, and the object, operation, method
        // and parameters are added. Other standard exceptions are converted in the next branch.
        throw ERQDatabaseException::CreateWithText(e.ErrorCode(), e.Message(), Obj->ClassName(), Operation, Method,
                                                   params, Obj);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Obj->ClassName(), Operation, Method, params, Obj);
    }
    // A non-zero return code is a failure too. BeforeRaise runs only here, not for exceptions
    // thrown by the call, and lets the caller adjust its object before the exception leaves.
    if (code != 0) {
        if (BeforeRaise)
            BeforeRaise(code);
        throw ERQDatabaseException::CreateByCode(code, Obj->ClassName(), Operation, Method, params, Obj);
    }
    return args;
}

// Runs Body inside an application-server transaction: committed, or rolled back and raised again.
void GuideInTransaction(const std::function<void()> &Body)
{
    ModelSession().BeginTransaction();
    try {
        Body();
        // The commit is inside the try block, so a failing commit is also followed by a rollback.
        // The exception is rethrown unchanged for the caller to show.
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
}

const QStringList &GuideStateTexts()
{
    // A state's number is its position in this list: 1 is "new", 3 is "deployed". The order must
    // therefore agree with the grs constants, and a new text can't be put in the middle without
    // shifting the others.
    static const QStringList texts = {QString(),
                                      QStringLiteral("new"),
                                      QStringLiteral("updated"),
                                      QStringLiteral("deployed"),
                                      QStringLiteral("deleted"),
                                      QStringLiteral("destroyed")};
    return texts;
}

} // namespace

QString GuideStateText(int State)
{
    // A number outside the list gives an empty text, as does state 0.
    return State >= 0 && State < GuideStateTexts().size() ? GuideStateTexts().at(State) : QString();
}

int GuideStateFromRow(const QString &Text)
{
    // Row texts are compared without surrounding spaces and without regard to case, so " New "
    // gives 1. An empty text matches the first entry and gives 0; only a text that isn't in the
    // list gives grsUnknown.
    const QString t = Text.trimmed();
    for (int i = 0; i < GuideStateTexts().size(); ++i)
        if (GuideStateTexts().at(i).compare(t, Qt::CaseInsensitive) == 0)
            return i;
    return grsUnknown;
}

int GuideStateFromCall(const QString &Text)
{
    // Stricter than GuideStateFromRow: the text must match exactly, and an unmatched one gives
    // grsNone instead of grsUnknown.
    const int i = int(GuideStateTexts().indexOf(Text));
    return i < 0 ? grsNone : i;
}

// ---- TGuideRecordKey, TGuideRecordKeyList ------------------------------------------------------------

TGuideRecordKey::TGuideRecordKey(const QString &Key, const QString &DisplayKey, const QString &Value,
                                 const QString &DisplayValue, int State)
    : TRQObject(QString(), Key, nullptr, Value), FKey(Key), FDisplayKey(DisplayKey), FValue(Value),
      FDisplayValue(DisplayValue), FState(State)
{
}

TGuideRecordKeyList::TGuideRecordKeyList()
{
    // The keys stay in the order in which they are added.
    SetSorted(false);
}

TGuideRecordKeyList::~TGuideRecordKeyList()
{
    FreeObjects();
}

void TGuideRecordKeyList::FillFromDB(TRQObject *OrgArea, int RecordId)
{
    // The old keys go first, so a failed read leaves none of them behind.
    FreeObjects();
    ReadProviderRows(QStringLiteral("cdsGuideRecordCategorisationGet"), TCdsCaller(ClassName()),
                     QStringLiteral("FillFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("gui_record_id"),
                      RecordId},
                     [this](IProviderDataSet &Row) {
                         const QString key = Row.FieldValue(QStringLiteral("udata_key")).toString();
                         const QString value = Row.FieldValue(QStringLiteral("udata_value")).toString();
                         const QString status = Row.FieldValue(QStringLiteral("status")).toString();
                         // The status is matched exactly here, with no trimming or change of case.
                         // The key and value serve as their own display texts.
                         const int i = int(GuideStateTexts().indexOf(status));
                         Add(new TGuideRecordKey(key, key, value, value, i < 0 ? int(grsUnknown) : i));
                     });
    (void)OrgArea;
}

// ---- TGuideRecord -----------------------------------------------------------------------------------

TGuideRecord::TGuideRecord(int Id, int GuideId, const QString &Title, const QString &Text, int State,
                           TRQObject *OrgArea)
    : TRQObject(QString(), Id > 0 ? QString::number(Id) : QString(), OrgArea, Title, Id <= 0), FGuideId(GuideId),
      FText(Text), FState(State)
{
}

void TGuideRecord::AddToDB()
{
    // The record and its keys are separate server calls; the transaction keeps a record from being
    // stored without its keys.
    GuideInTransaction([this] {
        const TAppSrvArgs out =
            GuideInvoke(this, QStringLiteral("AGuideRecordAdd"), QStringLiteral("AddToDB"),
                        {QStringLiteral("guide_id"), FGuideId, QStringLiteral("title"), GuiName(),
                         QStringLiteral("text"), FText, QStringLiteral("gui_record_id"), 0},
                        {QStringLiteral("gui_record_id")});
        // Index 3 is gui_record_id, the fourth value sent and the only one returned by reference.
        // The number is set before SaveKeys, whose calls identify the record by Id().
        SetDBName(QString::number(out.at(3).Value.toInt()));
        SaveKeys();
    });
}

void TGuideRecord::ChangeInDB()
{
    GuideInTransaction([this] {
        // FAction decides which server call a change means, and must be set before the record is
        // saved. Only an update rewrites the keys; commit and rollback leave them to the server.
        // Any other action makes no call.
        switch (FAction) {
        case graUpdate:
            UpdateInDB();
            SaveKeys();
            break;
        case graCommit:
            CommitInDB();
            break;
        case graRollback:
            RollbackInDB();
            break;
        default:
            break;
        }
    });
}

void TGuideRecord::UpdateInDB()
{
    const TAppSrvArgs out = GuideInvoke(
        this, QStringLiteral("AGuideRecordChange"), QStringLiteral("UpdateInDB"),
        {QStringLiteral("gui_record_id"), Id(), QStringLiteral("title"), GuiName(), QStringLiteral("text"), FText,
         QStringLiteral("status"), QString()},
        {QStringLiteral("status")}, QString(), [this](int Code) {
            // Code 2 marks the record as deleted although the update fails, so the object shows
            // that state once the exception is reported.
            if (Code == 2)
                FState = grsDeleted;
        });
    // Index 3 is the status argument, sent empty and filled by the server. The state after an
    // update thus comes from the server and isn't worked out here.
    FState = GuideStateFromCall(out.at(3).Value.toString());
}

void TGuideRecord::CommitInDB()
{
    GuideInvoke(this, QStringLiteral("AGuideRecordCommit"), QStringLiteral("CommitInDB"),
                {QStringLiteral("gui_record_id"), Id()});
    // Committing a deletion ends the record; committing anything else deploys it. The state
    // changes only if the call didn't raise.
    FState = FState == grsDeleted ? grsDestroyed : grsDeployed;
}

void TGuideRecord::RollbackInDB()
{
    GuideInvoke(this, QStringLiteral("AGuideRecordRollback"), QStringLiteral("RollbackInDB"),
                {QStringLiteral("gui_record_id"), Id()});
    // The mirror of CommitInDB: rolling back a record that was never deployed ends it, while an
    // updated or deleted one returns to deployed.
    FState = FState == grsNew ? grsDestroyed : grsDeployed;
}

void TGuideRecord::DelInDB()
{
    // A single call, so no transaction is opened. Code 3 sets the state to updated before the
    // failure is raised.
    GuideInvoke(this, QStringLiteral("AGuideRecordDel"), QStringLiteral("DelInDB"),
                {QStringLiteral("gui_record_id"), Id()}, {}, QString(), [this](int Code) {
                    if (Code == 3)
                        FState = grsUpdated;
                });
    // A new record disappears at once. A deployed one is only marked as deleted, and CommitInDB
    // later turns that into destroyed. In other states FState is left as it is.
    if (FState == grsNew)
        FState = grsDestroyed;
    else if (FState == grsDeployed)
        FState = grsDeleted;
    SetSaved();
}

void TGuideRecord::SaveKeys()
{
    // The keys are replaced as a whole: all are removed, then the current ones are added one by
    // one. The callers run this inside a transaction, so a failure halfway brings the old keys
    // back.
    DelKeys();
    for (int i = 0; i < FKeys.Count(); ++i)
        AddKeys(FKeys.GetItem(i)->Key(), FKeys.GetItem(i)->KeyValue());
}

void TGuideRecord::DelKeys()
{
    GuideInvoke(this, QStringLiteral("AGuideCategorisationDelAll"), QStringLiteral("DelKeys"),
                {QStringLiteral("gui_record_id"), Id()});
}

void TGuideRecord::AddKeys(const QString &Key, const QString &Value)
{
    GuideInvoke(this, QStringLiteral("AGuideRecordCategorisationAdd"), QStringLiteral("AddKeys"),
                {QStringLiteral("gui_record_id"), Id(), QStringLiteral("udata_key"), Key,
                 QStringLiteral("udata_value"), Value});
}

// ---- TGuideRecordList -------------------------------------------------------------------------------

TGuideRecordList::TGuideRecordList(int GuideId, int RecordId) : FGuideId(GuideId), FRecordId(RecordId)
{
    SetSorted(false);
}

TGuideRecordList::~TGuideRecordList() = default;

void TGuideRecordList::FillFromDB(TRQObject *OrgArea)
{
    FreeObjects();
    ReadProviderRows(QStringLiteral("cdsGuideRecordGetRecordAdmin"), TCdsCaller(ClassName()),
                     QStringLiteral("FillFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("gui_record_id"),
                      FRecordId},
                     [this, OrgArea](IProviderDataSet &Row) {
                         // The number comes from FRecordId, which was also the query parameter,
                         // and not from the row. SetSaved follows because a record just read has
                         // nothing to write.
                         auto *r = new TGuideRecord(FRecordId, FGuideId,
                                                    Row.FieldValue(QStringLiteral("title")).toString(),
                                                    Row.FieldValue(QStringLiteral("text")).toString(),
                                                    GuideStateFromRow(Row.FieldValue(QStringLiteral("status")).toString()),
                                                    OrgArea);
                         r->SetSaved();
                         Add(r);
                     });
}

// ---- TCategory --------------------------------------------------------------------------------------

TCategory::TCategory(const TUdata &Key, TRQObject *OrgArea) : TUdata(QString(), Key.DBName(), Key.GuiName(), false)
{
    // The area is set after Assign, so the category ends up with the one passed in, whatever the
    // copied key carried.
    Assign(Key);
    SetOrgArea(OrgArea);
}

TCategory::TCategory(const QString &Name, TRQObject *OrgArea) : TUdata(QString(), Name, Name, true)
{
    SetOrgArea(OrgArea);
}

// ---- TGuide -----------------------------------------------------------------------------------------

TGuide::TGuide(int Id, const QString &Name, TRQObject *OrgArea, bool Enabled)
    : TRQObject(QString(), Id > 0 ? QString::number(Id) : QString(), OrgArea, Name, Id <= 0), FEnabled(Enabled),
      FRecords(std::make_unique<TGuideRecordList>(Id, 0))
{
    // Position matters: category 0 goes with udata_key_1 and udata_value_1, category 1 with the
    // next pair. Sorting would send values to the wrong key.
    FCategories.SetSorted(false);
    FCategories.SetOwnsObjects(false);
}

TGuide::~TGuide()
{
    // FCategories is told not to own its objects, so the guide frees them itself.
    FCategories.FreeObjects();
    FRecords->FreeObjects();
}

void TGuide::FillRecordsFromDB(int Maximum, const QString &Mode, const QString &FreeText, const QStringList &Values)
{
    FRecords->FreeObjects();
    QVariantList params{QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("guide_id"), Id(),
                        QStringLiteral("max_record"), Maximum, QStringLiteral("search_mode"), Mode};
    // All five value parameters are sent, whatever the guide uses. With two categories and Values
    // holding just "a", the server gets "a" and four empty texts: value() gives an empty string
    // past the end, and values beyond the last category are ignored.
    for (int i = 0; i < GuideMaxCategories; ++i)
        params << QStringLiteral("udata_value_%1").arg(i + 1)
               << (i < FCategories.Count() ? Values.value(i) : QString());
    params << QStringLiteral("free_text") << FreeText;
    ReadProviderRows(QStringLiteral("cdsGuideRecordGetAdmin"), TCdsCaller(this), QStringLiteral("FillRecordsFromDB"),
                     QString(), params, [this](IProviderDataSet &Row) {
                         // The text is taken from text_part, whereas TGuideRecordList::FillFromDB
                         // reads the text field for a single record.
                         auto *r = new TGuideRecord(Row.FieldValue(QStringLiteral("gui_record_id")).toInt(), Id(),
                                                    Row.FieldValue(QStringLiteral("title")).toString(),
                                                    Row.FieldValue(QStringLiteral("text_part")).toString(),
                                                    GuideStateFromRow(Row.FieldValue(QStringLiteral("status")).toString()),
                                                    OrgArea());
                         r->SetSaved();
                         FRecords->Add(r);
                     });
}

void TGuide::AddToDB()
{
    // Padded with empty names up to five, so the call has the same number of arguments for each
    // guide.
    QStringList keys;
    for (int i = 0; i < GuideMaxCategories; ++i)
        keys << (i < FCategories.Count() ? FCategories.GetRQObject(i)->DBName() : QString());
    // GuideInvoke is given its own failure text here instead of the one it would build from the
    // pairs. In it the keys are written as key0 to key4, while the server arguments below are
    // numbered from 1.
    QString params = ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                                 QStringLiteral("gui_description"), GuiName(), QStringLiteral("orgarea_name"),
                                 OrgName()}) +
                     QStringLiteral(",");
    for (int i = 0; i < GuideMaxCategories; ++i)
        params += QStringLiteral("key%1=%2,").arg(i).arg(keys.at(i));
    params += QStringLiteral("guide_id=%1").arg(0);
    QVariantList pairs{QStringLiteral("gui_description"), GuiName(), QStringLiteral("orgarea_name"), OrgName()};
    for (int i = 0; i < GuideMaxCategories; ++i)
        pairs << QStringLiteral("udata_key_%1").arg(i + 1) << keys.at(i);
    // guide_id has to stay the last pair, because the new number is read with out.last().
    pairs << QStringLiteral("guide_id") << 0;
    const TAppSrvArgs out = GuideInvoke(this, QStringLiteral("AGuideAdd"), QStringLiteral("AddToDB"), pairs,
                                        {QStringLiteral("guide_id")}, params);
    SetDBName(QString::number(out.last().Value.toInt()));
}

void TGuide::ChangeInDB()
{
    GuideInvoke(this, QStringLiteral("AGuideChange"), QStringLiteral("ChangeInDB"),
                {QStringLiteral("guide_id"), Id(), QStringLiteral("gui_description"), GuiName(),
                 QStringLiteral("enabled"), FEnabled ? 1 : 0});
}

void TGuide::DelInDB()
{
    GuideInvoke(this, QStringLiteral("AGuideDel"), QStringLiteral("DelInDB"), {QStringLiteral("guide_id"), Id()});
}

void TGuide::CommitAll()
{
    // Works on the server only: records already loaded keep their FState until FillRecordsFromDB
    // reads them again.
    GuideInvoke(this, QStringLiteral("AGuideRecordCommitAll"), QStringLiteral("CommitAll"),
                {QStringLiteral("guide_id"), Id()});
}

void TGuide::SetEnabled(bool Value)
{
    // Setting the same value doesn't mark the guide as changed, so it causes no needless save.
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    SetChanged();
}

void TGuide::AddCategory(const TUdata &Key)
{
    AddCategory(new TCategory(Key, OrgArea()));
}

void TGuide::AddCategory(TCategory *Category)
{
    // The guide takes over the category in any case. A sixth one is deleted without a message, so
    // the caller mustn't use the pointer after this call.
    if (FCategories.Count() >= GuideMaxCategories) {
        delete Category;
        return;
    }
    FCategories.Add(Category);
}

// ---- TGuideList -------------------------------------------------------------------------------------

TGuideList::TGuideList() : FKeys(TUdataList::CreateFromDB())
{
}

TGuideList::~TGuideList()
{
    FreeObjects();
    TRQObjectList::FreeAll(FKeys);
}

TGuide *TGuideList::FindId(const QString &Id) const
{
    // The identifier is compared as text. The cast relies on the list holding nothing but guides.
    for (TRQObject *o : *this)
        if (o->DBName() == Id)
            return static_cast<TGuide *>(o);
    return nullptr;
}

void TGuideList::FillFromDB(TRQObject *OrgArea, bool All)
{
    FreeObjects();
    // The value sets of the area are loaded before the rows are read, since the categories are
    // built from the entries of FKeys.
    if (FKeys)
        FKeys->LoadValueSets(OrgArea);
    // Guides are gathered here first and reach the list only when every row has been read. If a
    // row fails, those built so far are deleted and the list stays empty.
    QList<TGuide *> read;
    try {
        ReadProviderRows(
            QStringLiteral("cdsGuideGet"), TCdsCaller(GuideListModule), QStringLiteral("FillFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             TRQObject::SafeDBName(OrgArea)},
            [this, OrgArea, &read](IProviderDataSet &Row) {
                auto *guide = new TGuide(Row.FieldValue(QStringLiteral("guide_id")).toInt(),
                                         Row.FieldValue(QStringLiteral("gui_description")).toString(), OrgArea,
                                         Row.FieldValue(QStringLiteral("enabled")).toInt() == 1);
                // Noted at once, so the guide is freed even if reading its categories raises.
                read << guide;
                for (int i = 1; i <= GuideMaxCategories; ++i) {
                    const QString key = Row.FieldValue(QStringLiteral("udata_key_%1").arg(i)).toString();
                    // The key fields count as filled from the front: "a", empty, "b" gives just
                    // the category a.
                    if (key.isEmpty())
                        break;
                    // A key that isn't in FKeys, or any key when FKeys is null, still becomes a
                    // category, with its name also used as the display text.
                    if (const TUdata *u = FKeys ? FKeys->FindKey(key) : nullptr)
                        guide->AddCategory(*u);
                    else
                        guide->AddCategory(new TCategory(key, OrgArea));
                }
                guide->SetSaved();
            });
    } catch (...) {
        qDeleteAll(read);
        throw;
    }
    for (TGuide *guide : read) {
        // Disabled guides are kept only when All is set. The others are deleted here, as no list
        // has taken them over.
        if (All || guide->Enabled())
            Add(guide);
        else
            delete guide;
    }
}
