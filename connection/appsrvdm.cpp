/*
 * Carries provider queries and connection calls to the application server over a road, the
 * transport interface. A data set collects its parameters, fetches the complete result in one call
 * when opened, and then serves sorting, stepping and field reads from its own copy in memory. A
 * data module owns the road and takes one lock around connect, disconnect, state query and ping;
 * failed pings leave it as a signal. The administration module builds its data sets from a fixed
 * list of provider names and finds them by derived name, while the service-node module adds a
 * reconnect through a hook. The usual order for a data set is FetchParams, SetParam, Open, read,
 * Close.
 */
#include "appsrvdm.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// Holds the hook in a function-local static, so it is constructed at first use and does not depend
// on the initialisation order of other globals. It returns a reference because SetAppSrvBusyCursor
// assigns through it.
TAppSrvBusyCursor &AppSrvBusyCursor()
{
    static TAppSrvBusyCursor cursor;
    return cursor;
}

// The hour-glass while it lives.
class TBusy
{
public:
    // The hook is optional; with none set, the object does nothing.
    TBusy()
    {
        if (AppSrvBusyCursor())
            AppSrvBusyCursor()(true);
    }
    // Runs on an exception too, so a Connect that throws still ends the busy display. There is no
    // nesting count: with two objects alive, the first to be destroyed already reports false.
    ~TBusy()
    {
        if (AppSrvBusyCursor())
            AppSrvBusyCursor()(false);
    }
    // A copy would report false a second time from its own destructor, so copying is forbidden.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

// Tells the names whose values come back from the call. Open uses it to avoid sending them as
// nulls or as inputs taken from the provider's name list.
bool IsOutputParam(const QString &name)
{
    return name.compare(QLatin1String("RETURN_VALUE"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("@FaultMessage"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Replaces the hook for the whole process; an empty function switches the display off. The hook is
// called while the module's FLock is held.
void SetAppSrvBusyCursor(TAppSrvBusyCursor cursor)
{
    AppSrvBusyCursor() = std::move(cursor);
}

// ---- TAppSrvDataSet -----------------------------------------------------------------------------------

TAppSrvDataSet::TAppSrvDataSet(const QString &name, const QString &provider, IAppSrvRoad &road)
    : FName(name), FProvider(provider), FRoad(road)
{
}

// Drops rows, columns and output values but keeps FParamNames, FInputs and the sort fields. A
// following Open therefore repeats the query with the same parameters unless FetchParams or
// SetParam comes in between.
void TAppSrvDataSet::Close()
{
    FOpen = false;
    FRows = TAppSrvRows();
    FRow = 0;
}

// Call this before SetParam, because it discards the inputs set so far. On an open data set it
// changes nothing, so starting a fresh set of parameters needs Close first.
void TAppSrvDataSet::FetchParams()
{
    if (FOpen)
        return; // the output values came with the reply
    // The names come with the reply of the next open, so fetching them costs no turn.
    FParamNames.clear();
    // Values from an earlier query must not travel with the next one.
    FInputs.clear();
    FAsked.clear();
}

// The answer is provisional until the names are known. HasParam("@Id") straight after FetchParams
// returns true and only notes "@id"; after an Open has delivered the names, the same call really
// looks it up, ignoring case. FAsked therefore changes even in this const method.
bool TAppSrvDataSet::HasParam(const QString &name) const
{
    if (FParamNames.isEmpty()) {
        // Not known before the open: the open refuses a name that is none of them.
        FAsked.insert(name.toLower());
        return true;
    }
    return std::any_of(FParamNames.begin(), FParamNames.end(),
                       [&name](const QString &p) { return p.compare(name, Qt::CaseInsensitive) == 0; });
}

// Keys are lower-cased, so "@Id" and "@ID" are one parameter and the later value wins. The name is
// not checked here, and the value has no effect on rows already fetched.
void TAppSrvDataSet::SetParam(const QString &name, const QVariant &value)
{
    FInputs.insert(name.toLower(), value);
}

// While the data set is open, an output value from the reply takes precedence over an input of the
// same name. Otherwise the input that was set is returned, or an invalid QVariant when there is
// none.
QVariant TAppSrvDataSet::ParamValue(const QString &name) const
{
    if (FOpen) {
        // The reply keeps its own spelling of the names, so a keyed lookup could miss on case;
        // hence the walk.
        for (auto it = FRows.OutParams.begin(); it != FRows.OutParams.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        }
    }
    return FInputs.value(name.toLower());
}

// Sorts at once when rows are present, otherwise Open does it. FRow keeps its index, so after a
// sort in mid-read the current row may be a different record. Empty names leave the rows in their
// present order, not in the order they arrived.
void TAppSrvDataSet::SetIndexFieldNames(const QString &names)
{
    FIndexFieldNames = names;
    if (FOpen)
        Sort();
}

// Takes one of two ways: without known parameter names it sends the inputs by name and learns the
// names from the same call; with known names it builds the parameters from that list. Exceptions
// reach the caller and leave the data set closed and empty.
void TAppSrvDataSet::Open()
{
    // Clearing first ensures that a failed call cannot leave the rows of the previous query
    // readable.
    Close();
    if (FParamNames.isEmpty()) {
        // The names asked for and not set go as null, so that a name none of the provider's is refused.
        QVariantMap inputs = FInputs;
        // Example: HasParam was asked for "@a" and "@b", but only "@a" was set to 5. The call then
        // carries "@a" = 5 and "@b" = null, which makes an unknown "@b" show up although nobody
        // gave it a value.
        for (const QString &name : std::as_const(FAsked))
            if (!IsOutputParam(name) && !inputs.contains(name))
                inputs.insert(name, QVariant());
        try {
            // FParamNames is filled by the call itself, which the handler below relies on: it can
            // be non-empty even though the call threw.
            FRows = FRoad.OpenProviderNamed(FProvider, inputs, FParamNames);
        } catch (const EAppSrvCallError &) {
            // Turns a general call error into the more precise parameter error when the provider's
            // names arrived and one of the inputs is not among them. HasParam does a real lookup
            // here, because the list is checked for being non-empty first. Without names the
            // original error goes on unchanged.
            for (auto it = inputs.begin(); it != inputs.end(); ++it)
                if (!FParamNames.isEmpty() && !HasParam(it.key()))
                    throw EProviderParamError(QStringLiteral("Parameter '%1' not found").arg(it.key()));
            throw;
        }
    } else {
        QVariantMap params;
        // Every input name on the provider's list is sent, in the provider's spelling; one that
        // was not set goes as an invalid QVariant.
        for (const QString &name : FParamNames) {
            if (IsOutputParam(name))
                continue;
            params.insert(name, FInputs.value(name.toLower()));
        }
        FRows = FRoad.OpenProvider(FProvider, params);
    }
    // Set only after the call succeeded, since ParamValue and FetchParams take FOpen as proof that
    // a reply is there.
    FOpen = true;
    Sort();
    FRow = 0;
}

// Stops one past the last row: with 3 rows FRow runs 0, 1, 2, 3 and stays at 3, where FieldValue
// gives an invalid QVariant.
void TAppSrvDataSet::Next()
{
    if (FRow < FRows.Rows.size())
        ++FRow;
}

// Ignores case; when a column name occurs twice, the first one is found. The result is -1 when
// there is no such column.
int TAppSrvDataSet::ColumnOf(const QString &fieldName) const
{
    for (qsizetype i = 0; i < FRows.Columns.size(); ++i) {
        if (FRows.Columns[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// The columns come with the reply, so this is false for every name until Open has succeeded.
bool TAppSrvDataSet::HasField(const QString &fieldName) const
{
    return ColumnOf(fieldName) >= 0;
}

// An unknown column, an empty result and a position past the end all give an invalid QVariant
// instead of an error. Use HasField to tell a missing column from a null value.
QVariant TAppSrvDataSet::FieldValue(const QString &fieldName) const
{
    const int col = ColumnOf(fieldName);
    if (col < 0 || FRow >= FRows.Rows.size())
        return QVariant();
    // value() rather than an index, so a row shorter than the column list also yields an invalid
    // QVariant.
    return FRows.Rows[FRow].value(col);
}

// Orders the rows ascending by the fields in FIndexFieldNames, which are separated by semicolons.
// With "ou; cn" the rows go by ou first and by cn where ou is equal; the space is trimmed. Names
// that match no column are skipped.
void TAppSrvDataSet::Sort()
{
    QList<int> cols;
    for (const QString &f : FIndexFieldNames.split(u';', Qt::SkipEmptyParts)) {
        const int c = ColumnOf(f.trimmed());
        if (c >= 0)
            cols << c;
    }
    // With no usable field the order of the rows is left alone.
    if (cols.isEmpty())
        return;
    // The sort is stable, so rows equal in all the fields keep their previous relative order.
    std::stable_sort(FRows.Rows.begin(), FRows.Rows.end(),
                     [&cols](const QVariantList &a, const QVariantList &b) {
                         for (int c : cols) {
                             const QVariant va = a.value(c);
                             const QVariant vb = b.value(c);
                             // Null sorts before any value. This must be settled before the
                             // compare, which is then reached only when both are null or neither
                             // is.
                             if (va.isNull() != vb.isNull())
                                 return va.isNull();
                             const QPartialOrdering order = QVariant::compare(va, vb);
                             if (order == QPartialOrdering::Less)
                                 return true;
                             if (order == QPartialOrdering::Greater)
                                 return false;
                         }
                         // Equal or not comparable in each field: neither row goes first, as a
                         // strict ordering requires for equal elements.
                         return false;
                     });
}

// ---- TAppSrvDataModule --------------------------------------------------------------------------------

TAppSrvDataModule::TAppSrvDataModule(std::unique_ptr<IAppSrvRoad> road, const QString &logName,
                                     const QString &pingFailText, QObject *parent)
    : QObject(parent), FRoad(std::move(road)), FLogName(logName), FPingFailText(pingFailText)
{
}

// The handler is removed before the disconnect, so that closing the road cannot call back into an
// object that is being destroyed. FRoad is used without a check and must not be null; both derived
// modules put a TCP road in place of a null one.
TAppSrvDataModule::~TAppSrvDataModule()
{
    FRoad->SetDropHandler({});
    FRoad->Disconnect();
}

// Returns true when connected; exceptions of the road pass to the caller, unlike in Disconnect.
bool TAppSrvDataModule::Connect(const QString &host, quint16 port)
{
    QMutexLocker lock(&FLock);
    // Declared after the lock, so the busy display starts only once the lock is held and ends
    // before it is released.
    TBusy busy;
    FRoad->Connect(host, port);
    return FRoad->IsConnected();
}

// The result is the connection state afterwards, so false means the disconnect worked. An
// exception is logged and not passed on; the caller sees only whether the road still reports a
// connection.
bool TAppSrvDataModule::Disconnect()
{
    QMutexLocker lock(&FLock);
    TBusy busy;
    try {
        FRoad->Disconnect();
        LogDebug(FLogName, QStringLiteral("Disconnect"),
                 QStringLiteral("Connection to the Quor Application Server was disconnected."));
    } catch (const std::exception &e) {
        LogError(
            FLogName, QStringLiteral("Disconnect"),
            QStringLiteral("Exception when disconnecting from AppSrv: \"%1\"").arg(GetExceptionMessage(e)));
    }
    return FRoad->IsConnected();
}

bool TAppSrvDataModule::IsConnected() const
{
    QMutexLocker lock(&FLock);
    return FRoad->IsConnected();
}

// Waits for FLock like the other calls, so it does not overlap a connect or disconnect of this
// module. It shows no busy cursor, as it runs periodically in the background.
void TAppSrvDataModule::Ping()
{
    QMutexLocker lock(&FLock);
    // A module that is not connected is skipped silently: no PingFailed is emitted for it.
    if (!FRoad->IsConnected())
        return;
    try {
        TAppSrvArgs none;
        FRoad->Invoke(QStringLiteral("APing"), none);
    } catch (const std::exception &e) {
        LogDebug(FLogName, QStringLiteral("Ping"), FPingFailText, {GetExceptionMessage(e)});
        // FLock is still held here, so a directly connected slot runs inside the lock.
        emit PingFailed();
    }
}

// ---- TAdminDM -----------------------------------------------------------------------------------------

const QStringList &TAdminDM::ProviderNames()
{
    // The order here is the order in which data sets are created and listed by DataSetNames. Names
    // must stay distinct after DataSetNameOf and without regard to case: "AGuideGetProvider" and
    // "GuideGetProvider" would both become "cdsGuideGet", and the later one would hide the earlier
    // in the lookup.
    static const QStringList names{QStringLiteral("ASkillGetProvider"),
                                   QStringLiteral("AAgentGroupGetProvider"),
                                   QStringLiteral("AAgentSkillGetProvider"),
                                   QStringLiteral("AAgentSubareaGetProvider"),
                                   QStringLiteral("ARoutingEscPointGetProvider"),
                                   QStringLiteral("AGetWeekdayMenuForMenuProvider"),
                                   QStringLiteral("AGetWeekdayEntranceForEntranceProvider"),
                                   QStringLiteral("AGetExceptionDateMenuForMenuProvider"),
                                   QStringLiteral("AGetExceptionDateEntranceForEntProvider"),
                                   QStringLiteral("AGetDateEntranceProvider"),
                                   QStringLiteral("AGetDateMenuProvider"),
                                   QStringLiteral("AEntranceGetAllProvider"),
                                   QStringLiteral("AMenuGetAllProvider"),
                                   QStringLiteral("APreviewGetSearchResultProvider"),
                                   QStringLiteral("AGetAllTypeDistributionProvider"),
                                   QStringLiteral("AGetAllTypeDirectionProvider"),
                                   QStringLiteral("AGetAllTypeMediaProvider"),
                                   QStringLiteral("ARoutingGetAllDestProvider"),
                                   QStringLiteral("ARoutingGetAllKeysProvider"),
                                   QStringLiteral("AEmailGetAllAutoAnswerProviders"),
                                   QStringLiteral("AAgentGetBySkillCombProvider"),
                                   QStringLiteral("ADomainGetByAgentProvider"),
                                   QStringLiteral("ADomainGetProvider"),
                                   QStringLiteral("AServiceGetAllProvider"),
                                   QStringLiteral("AGetAllTypeAgentAlgProvider"),
                                   QStringLiteral("AGetAllTypeSortAlgProvider"),
                                   QStringLiteral("AEmailGetSrvAccountRelationsProvider"),
                                   QStringLiteral("AEmailGetAllAccountNamesProvider"),
                                   QStringLiteral("AEmailGetAllEmailSrvNodeNamesProvider"),
                                   QStringLiteral("AEmailGetAutoAnswerConditionsProvider"),
                                   QStringLiteral("AEmailGetAutoAnswerPropertiesProvider"),
                                   QStringLiteral("AEmailGetAlgorithmParamsProvider"),
                                   QStringLiteral("AEmailGetAllAlgorithmsProvider"),
                                   QStringLiteral("AEmailGetAlgorithmCatsProvider"),
                                   QStringLiteral("AEmailGetSubSpecsBySpecProvider"),
                                   QStringLiteral("AEmailGetAllSubSpecsProvider"),
                                   QStringLiteral("AEmailGetAllSpecsProvider"),
                                   QStringLiteral("AEmailGetAllPatternsProvider"),
                                   QStringLiteral("AParamGetByAppCurrentProvider"),
                                   QStringLiteral("AClientSettingsGetAllDefaultProvider"),
                                   QStringLiteral("AGetAllIVRInfoGUIDescProvider"),
                                   QStringLiteral("AGetAllIvrChannelsProvider"),
                                   QStringLiteral("AGetAllErrandsProvider"),
                                   QStringLiteral("ARoutingGetAllProvider"),
                                   QStringLiteral("AProductVersionGetCurrentProvider"),
                                   QStringLiteral("AProductVersionGetHistoryProvider"),
                                   QStringLiteral("APhonebookGetEntryProvider"),
                                   QStringLiteral("APhonebookGetByScopeProvider"),
                                   QStringLiteral("APhonebookGetFolderContentProvider"),
                                   QStringLiteral("APhonebookSearchEntriesProvider"),
                                   QStringLiteral("ADomainGetDynamicProvider"),
                                   QStringLiteral("APhonebookGetByCurrentProvider"),
                                   QStringLiteral("AEmailGetCatKeywordsProvider"),
                                   QStringLiteral("AUdataGetProvider"),
                                   QStringLiteral("AUdataGetSubsetProvider"),
                                   QStringLiteral("AUdataGetGuiExceptionProvider"),
                                   QStringLiteral("AUdataGetSubsetByOrgProvider"),
                                   QStringLiteral("AUdataGetRQACurrentFieldProvider"),
                                   QStringLiteral("AUdataGetRQACurrentKeyProvider"),
                                   QStringLiteral("AUdataGetRQAUdataProvider"),
                                   QStringLiteral("AConnectionPointGetProvider"),
                                   QStringLiteral("AClientConfigWrapupGetProvider"),
                                   QStringLiteral("AValueSetGetForUdataProvider"),
                                   QStringLiteral("AUdataGetRQAWLProvider"),
                                   QStringLiteral("AUdataGetRQAWLByWLProvider"),
                                   QStringLiteral("AUdataGetRQAWLExceptionProvider"),
                                   QStringLiteral("AGuideGetProvider"),
                                   QStringLiteral("AGuideRecordGetAdminProvider"),
                                   QStringLiteral("GuideRecordGetRecordAdminProvider"),
                                   QStringLiteral("GuideRecordCategorisationGetProvider"),
                                   QStringLiteral("ARoutingEscConBaseGetAllProvider"),
                                   QStringLiteral("ARoutingEscConBaseGetAllParamsProvider"),
                                   QStringLiteral("ARoutingEscConGetAllProvider"),
                                   QStringLiteral("ARoutingEscConGetAllParamValuesProvider"),
                                   QStringLiteral("ACustomWorklevelGetAllProvider"),
                                   QStringLiteral("ACustomWorklevelServiceGetAllProvider"),
                                   QStringLiteral("ARoutingSearchOrderGetAllProvider"),
                                   QStringLiteral("ARoutingSearchOrderGetAllKeysProvider"),
                                   QStringLiteral("AAgentCountGetBySkillCombProvider"),
                                   QStringLiteral("AIVSearchableContactDataGetProvider"),
                                   QStringLiteral("AIVAutoSearchConfigGetProvider"),
                                   QStringLiteral("AIVUdataConfigGetProvider"),
                                   QStringLiteral("AIVFormatTypeConfigGetProvider"),
                                   QStringLiteral("APresenceTypeGetProvider"),
                                   QStringLiteral("APresenceConfigGetProvider"),
                                   QStringLiteral("AUdataGetRQAUdataEntryExceptionProvider"),
                                   QStringLiteral("AValueSetGetLimitationForUdataProvider"),
                                   QStringLiteral("AEmailGetSmtpServerProvider"),
                                   QStringLiteral("AAgentCasUserIdGetProvider"),
                                   QStringLiteral("ACountrySpecificGetProvider"),
                                   QStringLiteral("AEscFromPredefAgentGetProvider"),
                                   QStringLiteral("AProActiveRuleGetProvider"),
                                   QStringLiteral("AProActiveRuleGetUrlProvider"),
                                   QStringLiteral("AEmailGetAccountPublicAddressProvider"),
                                   QStringLiteral("AUcDirectoryEntranceGetProvider"),
                                   QStringLiteral("AUcDirectoryGetProvider"),
                                   QStringLiteral("ACasTypeGetAllProvider"),
                                   QStringLiteral("AProActiveQualificationTypeGetProvider"),
                                   QStringLiteral("AProActiveEvaluationConstraintGetProvider"),
                                   QStringLiteral("AProActiveOfferCombinationGetProvider"),
                                   QStringLiteral("AProActiveRuleGetOfferFormProvider"),
                                   QStringLiteral("ACallbackFeedbackTreatmentGetProvider"),
                                   QStringLiteral("ACallbackRuleTreatmentGetProvider"),
                                   QStringLiteral("AADSyncNameGetByCurrentProvider"),
                                   QStringLiteral("AApptScheduleGetProvider"),
                                   QStringLiteral("AApptScheduleGetWeekProvider"),
                                   QStringLiteral("AApptScheduleGetWeekIntervalProvider"),
                                   QStringLiteral("AApptScheduleGetExceptionDateProvider"),
                                   QStringLiteral("AApptScheduleGetExceptionDateIntervalProvider"),
                                   QStringLiteral("APellorUrlCompanyNameGetByCurrentProvider"),
                                   QStringLiteral("AErrandEvalGetRowsProvider"),
                                   QStringLiteral("AErrandEvalGetColumnsProvider"),
                                   QStringLiteral("AErrandEvalGetCellsProvider"),
                                   QStringLiteral("AEmailGetAccount3Provider"),
                                   QStringLiteral("AEmailGetAccountParamsProvider"),
                                   QStringLiteral("AParamGetValueSetProvider"),
                                   QStringLiteral("AApptGetSlotsForBookableDayProvider"),
                                   QStringLiteral("ALanguageGetProvider"),
                                   QStringLiteral("APresenceTypeGuiDescGetProvider"),
                                   QStringLiteral("AOpenTokCredentialsGetByCurrentProvider"),
                                   QStringLiteral("AJSApiGetAllowedOriginProvider"),
                                   QStringLiteral("ATenantLogGetProvider"),
                                   QStringLiteral("AWebSDKGetAllowedOriginProvider"),
                                   QStringLiteral("ACustomWorklevelDomainGetAllProvider"),
                                   QStringLiteral("AUcDirectoryFieldsGetVisibleProvider"),
                                   QStringLiteral("AUcDirectoryFieldsGetSearchableProvider")};
    return names;
}

// Derives the lookup name: "ASkillGetProvider" gives "cdsSkillGet" and
// "AEmailGetAllAutoAnswerProviders" gives "cdsEmailGetAllAutoAnswer". Changing the rule renames
// the data sets that callers ask Cds for.
QString TAdminDM::DataSetNameOf(const QString &provider)
{
    QString core = provider;
    // Only one leading A goes, and only before another capital: "AADSyncNameGetByCurrentProvider"
    // keeps its second A and gives "cdsADSyncNameGetByCurrent", while
    // "GuideRecordGetRecordAdminProvider" loses nothing in front.
    if (core.startsWith(u'A') && core.size() > 1 && core[1].isUpper())
        core.remove(0, 1);
    if (core.endsWith(QLatin1String("Providers")))
        core.chop(9);
    else if (core.endsWith(QLatin1String("Provider")))
        core.chop(8);
    return QStringLiteral("cds") + core;
}

TAdminDM::TAdminDM(std::unique_ptr<IAppSrvRoad> road, QObject *parent)
    : TAppSrvDataModule(road ? std::move(road) : std::make_unique<TAppSrvTcpRoad>(AdminRDMName, AdminRDMGuid),
                        QStringLiteral("AdminDataModule"),
                        QStringLiteral("Unsuccessful ping for Quor Application Server."), parent)
{
    // FOwned holds the data sets and FDataSets only points to them. Each is allocated separately,
    // so the pointers stay valid as FOwned grows. All data sets share the module's one road.
    auto add = [this](const QString &name, const QString &provider) {
        FOwned.push_back(std::make_unique<TAppSrvDataSet>(name, provider, Road()));
        FDataSets.insert(name.toLower(), FOwned.back().get());
    };
    for (const QString &provider : ProviderNames()) {
        add(DataSetNameOf(provider), provider);
        // This provider gets a second data set, "cdsUdataGetRQAUdata2", with its own parameters,
        // rows and position, so two results of the same query can be open side by side.
        if (provider == QLatin1String("AUdataGetRQAUdataProvider"))
            add(DataSetNameOf(provider) + QLatin1Char('2'), provider);
    }
}

TAdminDM::~TAdminDM() = default;

// The lookup ignores case, and an unknown name raises ERQException, so the reference returned is
// always valid. The module keeps ownership; use HasCds to ask without an exception.
TAppSrvDataSet &TAdminDM::Cds(const QString &name)
{
    TAppSrvDataSet *ds = FDataSets.value(name.toLower());
    if (!ds)
        throw ERQException(QStringLiteral("TAdminDM"), QStringLiteral("Cds"),
                           QStringLiteral("Unknown dataset %1").arg(name));
    return *ds;
}

bool TAdminDM::HasCds(const QString &name) const
{
    return FDataSets.contains(name.toLower());
}

// Gives the names in creation order and original spelling, taken from FOwned because the keys of
// FDataSets are lower-cased.
QStringList TAdminDM::DataSetNames() const
{
    QStringList names;
    for (const auto &ds : FOwned)
        names << ds->Name();
    return names;
}

// ---- TSN_DM -------------------------------------------------------------------------------------------

TSN_DM::TSN_DM(std::unique_ptr<IAppSrvRoad> road, QObject *parent)
    : TAppSrvDataModule(road ? std::move(road)
                             : std::make_unique<TAppSrvTcpRoad>(ServiceNodeRDMName, ServiceNodeRDMGuid),
                        QStringLiteral("SNDataModule"), QStringLiteral("SN_DB-ping failed"), parent)
{
}

// The actual work is done by the FReconnect hook, which runs with FLock held. Its exceptions are
// logged and swallowed, so the result rests on the road's state alone; without a hook the method
// just reports that state.
bool TSN_DM::Reconnect()
{
    QMutexLocker lock(&FLock);
    if (FReconnect) {
        try {
            FReconnect();
        } catch (const std::exception &e) {
            LogDebug(LogName(), QStringLiteral("Reconnect"), GetExceptionMessage(e));
        }
    }
    const bool connected = Road().IsConnected();
    // Written after the attempt, whether it succeeded or not, so host and port are those the road
    // holds by then.
    LogDebug(LogName(), QStringLiteral("Reconnect"),
             QStringLiteral("Reconnecting to %1::%2...").arg(Road().Host(), QString::number(Road().Port())));
    return connected;
}
