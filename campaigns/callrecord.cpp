#include "callrecord.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "model/valueset.h"

namespace {

const QString CallRecordModule = QStringLiteral("TCallRecordList");

// The keys of a callback record in their order, with whether the record window may edit them.
struct TCallRecordKeyRow
{
    const char *Key;
    bool Editable;
};

const TCallRecordKeyRow CallRecordTemplateKeys[] = {
    {"recordId", false},           {"recordStatus", false},         {"Errand", true},
    {"prio", true},                {"outgoingAddress", true},       {"dateTimeStart", true},
    {"dateTimeStop", true},        {"predefTargetDomain", true},    {"predefTargetAgentName", true},
    {"Entrance", true},            {"Menuchoice", true},            {"campaignName", false},
    {"contactSourceType", false},  {"media", false},                {"infoSource", false},
    {"storeTime", false},          {"Cid", true},                   {"customerName", true},
    {"Ani", true},                 {"Dnis", true},                  {"latestFeedback", false},
    {"latestCallTime", false},     {"comment", true},               {"latestAgentName", false},
    {"outcome", false},            {"taskNumber", true},            {"customerSpecific1", true},
    {"customerSpecific2", true},   {"customerSpecific3", true},     {"customerSpecific4", true},
    {"customerSpecific5", true},   {"nrOfBusy", false},             {"nrOfCalledInAdvance", false},
    {"nrOfWrongNumber", false},    {"nrOfNumberChanged", false},    {"nrOfFaxOrModemTone", false},
    {"nrOfNoAnswer", false},       {"nrOfAnsweringMachine", false}, {"nrOfReestablishLater", false},
    {"nrOfCallRefusals", false},   {"nrOfTelephonyError", false},   {"nrOfClientTerminated", false},
    {"origOutgoingAddress", false}, {"origDateTimeStart", false},   {"origDateTimeStop", false},
    {"surveyId", false},           {"surveyServiceName", false},    {"surveyOutgoingAddress", false},
    {"surveyFilter", false},       {"surveySpecific1", false},      {"surveySpecific2", false},
    {"appointmentScheduleName", false},
};

// Column names that take a fixed capitalisation as keys.
QString CallRecordKeyOfColumn(const QString &Column)
{
    static const QStringList fixed{QStringLiteral("Errand"), QStringLiteral("Entrance"),
                                   QStringLiteral("Menuchoice"), QStringLiteral("Cid"),
                                   QStringLiteral("Ani"), QStringLiteral("Dnis")};
    for (const QString &f : fixed) {
        if (Column.compare(f, Qt::CaseInsensitive) == 0)
            return f;
    }
    return Column;
}

QString CallRecordCellText(const QVariant &Value)
{
    return Value.isNull() ? QString() : Value.toString();
}

} // namespace

const QStringList &RecordStatusNames()
{
    static const QStringList names{QStringLiteral("open"), QStringLiteral("closed"),
                                   QStringLiteral("closing"), QStringLiteral("active"),
                                   QStringLiteral("paused")};
    return names;
}

// ---- TCallRecord ---------------------------------------------------------------------------------------

TCallRecord::TCallRecord(TUdataList *UdataList, TRQObject *OrgArea)
    : TRQObject(QString(), QString(), OrgArea, QString(), true), FFields(std::make_unique<TRQObjectList>()),
      FUdataList(UdataList)
{
    FFields->SetSorted(false);
}

TCallRecord::~TCallRecord()
{
    FFields->FreeObjects();
}

TUdata *TCallRecord::Field(const QString &Key) const
{
    for (int i = 0; i < FFields->Count(); ++i) {
        if (FFields->GetRQObject(i)->DBName() == Key)
            return static_cast<TUdata *>(FFields->GetRQObject(i));
    }
    return nullptr;
}

QString TCallRecord::FieldValue(const QString &Key) const
{
    const TUdata *f = Field(Key);
    return f ? f->Value() : QString();
}

int TCallRecord::GetId() const
{
    bool ok = false;
    const int id = DBName().toInt(&ok);
    return ok ? id : 0;
}

QString TCallRecord::GetStatusText() const
{
    return FieldValue(GetStatusKey());
}

int TCallRecord::GetStatusIndex() const
{
    return int(RecordStatusNames().indexOf(GetStatusText()));
}

void TCallRecord::SetStatusText(const QString &Status)
{
    if (GetStatusText() == Status)
        return;
    SetFieldValue(GetStatusKey(), Status);
    SetChanged();
}

void TCallRecord::SetFieldValue(const QString &Key, const QString &Value)
{
    if (TUdata *f = Field(Key)) {
        f->SetValue(Value);
    } else {
        TUdata *added = nullptr;
        if (const TUdata *key = FUdataList ? FUdataList->FindKey(Key) : nullptr) {
            added = TRQObject::CreateCopy(*key);
            added->SetValue(Value);
        } else if (!Value.isEmpty()) {
            added = new TUdata(Value, Key, Key);
        }
        if (added) {
            added->SetEditable(false);
            added->SetNew();
            FFields->Add(added);
        }
    }
    if (!Key.isEmpty() && Key == GetIdKey())
        SetDBName(Value);
}

TUdata *TCallRecord::AddField(const TUdata &Key)
{
    if (TUdata *old = Field(Key.DBName())) {
        FFields->Remove(old);
        delete old;
    }
    TUdata *copy = TRQObject::CreateCopy(Key);
    FFields->Add(copy);
    return copy;
}

void TCallRecord::SetFieldEditable(const QString &Key, bool Editable)
{
    if (TUdata *f = Field(Key))
        f->SetEditable(Editable);
}

void TCallRecord::SetFieldRequired(const QString &Key)
{
    if (TUdata *f = Field(Key))
        f->SetOptional(false);
}

void TCallRecord::LoadFromDataSet(const IProviderDataSet &DataSet, bool KeyValueCells)
{
    const QStringList columns = DataSet.FieldNames();
    for (int i = 0; i < columns.size(); ++i) {
        const QString text = CallRecordCellText(DataSet.FieldValue(columns.at(i)));
        if (!KeyValueCells) {
            SetFieldValue(CallRecordKeyOfColumn(columns.at(i)), text);
            continue;
        }
        if (text.isEmpty())
            continue;
        const qsizetype sep = text.indexOf(u'~');
        QString key = sep < 0 ? text : text.left(sep);
        const QString value = sep < 0 ? QString() : text.mid(sep + 1);
        if (i == 5)
            key = QStringLiteral("Errand");
        else if (i == 36)
            key = QStringLiteral("Cid");
        SetFieldValue(key, value);
    }
    if (TUdata *errand = Field(QStringLiteral("Errand")))
        errand->SetEditable(FieldValue(QStringLiteral("latestFeedback")).isEmpty());
    FFields->SetAllSaved();
    SetSaved();
}

void TCallRecord::Assign(const TRQObject &Template)
{
    const auto *t = dynamic_cast<const TCallRecord *>(&Template);
    if (!t)
        return;
    FFields->FreeObjects();
    for (int i = 0; i < t->FFields->Count(); ++i) {
        TUdata *copy = TRQObject::CreateCopy(*static_cast<const TUdata *>(t->FFields->GetRQObject(i)));
        copy->SetSaved();
        FFields->Add(copy);
    }
    FErased = false;
    FUdataList = t->FUdataList;
    if (TUdata *id = Field(GetIdKey()))
        id->SetValue(QString());
    SetDBName(QString());
    SetNew();
}

void TCallRecord::SetSaved()
{
    TRQObject::SetSaved();
    SetFieldEditable(GetStatusKey(), false);
    FFields->SetAllSaved();
}

// ---- TCallRecordList -----------------------------------------------------------------------------------

TCallRecordList::TCallRecordList(TOrgArea *OrgArea, TUdataList *UdataList)
    : FOrgArea(OrgArea), FUdataList(UdataList)
{
    // The newest record first: records are inserted at the front.
    SetSorted(false);
    FFieldList.SetSorted(false);
    FFieldList.SetShowMode(smGui);
    if (FUdataList) {
        FUdataList->LoadValueSets(FOrgArea);
        LoadStatusValueSet();
    }
    BuildFieldList();
}

TCallRecordList::~TCallRecordList()
{
    FreeObjects();
}

void TCallRecordList::LoadStatusValueSet()
{
    TUdata *key = FUdataList ? FUdataList->FindKey(QStringLiteral("outboundRecordStatus")) : nullptr;
    TValueSetList *sets = FUdataList ? FUdataList->ValueSets() : nullptr;
    if (!key || !sets)
        return;
    TValueSet *set = sets->FindSet(key->DBName());
    if (!set) {
        set = new TValueSet(key->DBName(), FOrgArea, key->GuiName());
        sets->Add(set);
    }
    set->ClearValues();
    set->AddValue(QStringLiteral("open"), QStringLiteral("open"), true);
    set->AddValue(QStringLiteral("paused"), QStringLiteral("paused"), true);
    key->SetValueList(&set->Values());
}

void TCallRecordList::AddTemplateField(const QString &Key, bool Editable)
{
    TUdata *key = FUdataList->FindKey(Key);
    if (!key)
        return;
    TUdataSubset *callback = FUdataList->GetSubset(QStringLiteral("callback"));
    const bool inCallback = callback && callback->IndexOfObject(key) >= 0;
    TUdata *copy = FCallbackTemplate->AddField(*key);
    copy->SetEditable(Editable && inCallback);
    copy->SetOptional(true);
    if (inCallback)
        FFieldList.Add(key);
}

void TCallRecordList::BuildFieldList()
{
    FFieldList.Clear();
    FCallbackTemplate = std::make_unique<TCallbackRecord>(FUdataList, FOrgArea);
    if (FUdataList) {
        TUdataSubset *callback = FUdataList->GetSubset(QStringLiteral("callback"));
        for (const QString &name : {QStringLiteral("recordId"), QStringLiteral("recordStatus")}) {
            if (FUdataList->FindKey(name))
                continue;
            auto *key = new TUdata(QString(), name, name);
            FUdataList->Add(key);
            if (callback)
                callback->AddLoaded(key);
        }
        for (const TCallRecordKeyRow &row : CallRecordTemplateKeys)
            AddTemplateField(QString::fromLatin1(row.Key), row.Editable);
    }
    const TDateTime today = DateOf(Now());
    FCallbackTemplate->SetFieldValue(QStringLiteral("media"), QStringLiteral("call"));
    FCallbackTemplate->SetFieldValue(QStringLiteral("prio"), QStringLiteral("5"));
    FCallbackTemplate->SetFieldValue(QStringLiteral("infoSource"), QStringLiteral("admin"));
    FCallbackTemplate->SetFieldValue(QStringLiteral("dateTimeStart"), DateTimeToDBStr(today));
    FCallbackTemplate->SetFieldValue(QStringLiteral("dateTimeStop"), DateTimeToDBStr(today + 7));
    for (const char *k : {"Errand", "outgoingAddress", "prio", "dateTimeStart", "dateTimeStop"})
        FCallbackTemplate->SetFieldRequired(QString::fromLatin1(k));
}

void TCallRecordList::SetOrgArea(TOrgArea *Area)
{
    if (Area == FOrgArea)
        return;
    FOrgArea = Area;
    FreeObjects();
    if (FUdataList) {
        FUdataList->LoadValueSets(FOrgArea);
        LoadStatusValueSet();
    }
    BuildFieldList();
}

int TCallRecordList::SearchFromDB(const QString &Constraint, int MaxRows)
{
    if (Constraint.size() >= MaxConstraintLength)
        throw ERQException(CallRecordModule, QStringLiteral("SearchFromDB"),
                           QStringLiteral("The resulting search string for the entered search constraint was "
                                          "too long"));
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsPreviewGetSearchResult"));
    OpenCds(ds, TCdsCaller(CallRecordModule), QStringLiteral("SearchFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             FOrgArea ? FOrgArea->DBName() : QString(), QStringLiteral("search_constraint"), Constraint,
             QStringLiteral("max_rows"), MaxRows});
    FreeObjects();
    int rows = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        TCallbackRecord *record = TRQObject::CreateCopy(*FCallbackTemplate);
        record->LoadFromDataSet(ds);
        Insert(0, record);
        ++rows;
    }
    return rows;
}
