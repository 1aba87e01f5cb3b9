/*
 * Reads and changes the mail categorisation methods held by the application server, with their
 * categories, keywords and parameters. Failures are reported in two ways: the method objects and
 * their list raise an exception, while the free functions hand back the server's code, and those
 * that change something also show it. Changes are late-bound calls made without the active user;
 * lists come from named requests walked once and closed. Nothing read is cached here, so asking
 * again means another call to the server.
 */
#include "emailalgorithm.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/textchecks.h"

#include <array>

namespace {

const QString AlgorithmModule = QStringLiteral("EmailAlgorithmCommU");

// A row's index is its kind, so reordering the rows changes what MailAlgorithmKindOf returns. With
// fewer rows than MailAlgorithmKindCount the remaining ones would hold null pointers, and an empty
// name would match the first of them.
struct TKnownAlgorithm
{
    // The text exchanged with the server, matched exactly; the caption is for display and may
    // differ, as the hyphen in the first row shows.
    const char *Name;
    const char *Caption;
};
constexpr std::array<TKnownAlgorithm, MailAlgorithmKindCount> KnownAlgorithms{{
    {"Patternmatching only", "Pattern-matching only"},
    {"Tallyra AI", "AI categorisation"},
    {"Tallyra Keyword", "Keyword categorisation"},
}};

// A method without the active user, raising for a failed call or a code other than 0.
void InvokeOrRaise(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                   const QString &ParamText)
{
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(Method, Args);
    } catch (const ERQDatabaseException &) {
        // Passed on unchanged, so that an error which already is a database exception is not
        // wrapped a second time by the handler below.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, AlgorithmModule, Operation, Method, ParamText, Obj);
    }
    // Tested outside the try block, so the exception built from the code does not run into the
    // handlers above.
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, AlgorithmModule, Operation, Method, ParamText, Obj);
}

// A method without the active user; the texts of Args as its arguments; the code, shown when not 0
// unless it is Silent. Failures of the connection itself pass through.
int InvokeAndShow(const QString &Method, const QStringList &Args, const QStringList &Shown, int Silent = 0)
{
    TAppSrvArgs args;
    for (const QString &a : Args)
        args << a;
    const int code = ModelSession().AppServerInvokeWithoutUser(Method, args);
    // Silent 0 means that no code is exempt. With Silent 3, a result of 3 is only returned, 5 is
    // shown, and 0 reaches the check, which ignores it.
    if (Silent == 0 || code != Silent)
        CheckAlgorithmCallResult(code, Method, Shown);
    return code;
}

// Reads the named request with one parameter; Row for each row unless the code is not 0.
int ReadRows(const QString &DataSetName, const QString &Operation, const QString &Param, const QString &Value,
             const std::function<void(IProviderDataSet &)> &Row)
{
    IProviderDataSet &ds = ModelSession().DataSet(DataSetName);
    QString fault;
    const int code = OpenCdsResult(ds, TCdsCaller(AlgorithmModule), Operation, QString(), fault, {Param, Value});
    if (code == 0) {
        for (; !ds.Eof(); ds.Next())
            Row(ds);
    }
    // The data set belongs to the session and is only borrowed by reference, so it is closed after
    // a failing code too.
    ds.Close();
    return code;
}

} // namespace

QString MailAlgorithmName(int Kind)
{
    return Kind >= 0 && Kind < MailAlgorithmKindCount ? QString::fromLatin1(KnownAlgorithms[Kind].Name) : QString();
}

QString MailAlgorithmCaption(int Kind)
{
    return Kind >= 0 && Kind < MailAlgorithmKindCount ? QString::fromLatin1(KnownAlgorithms[Kind].Caption)
                                                      : QString();
}

// Case matters here, unlike in GetActive: "tallyra ai" yields makUnknown.
int MailAlgorithmKindOf(const QString &Name)
{
    for (int i = 0; i < MailAlgorithmKindCount; ++i) {
        if (Name == QLatin1String(KnownAlgorithms[i].Name))
            return i;
    }
    return makUnknown;
}

// ---- Methods ------------------------------------------------------------------------------------------

TMailAlgorithm::TMailAlgorithm(const QString &Name)
    : TRQObject(QString(), Name, nullptr, QString(), false), FKind(MailAlgorithmKindOf(Name))
{
    // A name outside the table has no caption and is displayed as it stands, whereas "Tallyra AI"
    // appears as "AI categorisation".
    const QString caption = MailAlgorithmCaption(FKind);
    SetGuiName(caption.isEmpty() ? Name : caption);
    // Comes last, after the display name is set, so that a method just read does not count as a
    // pending change.
    SetSaved();
}

TMailAlgorithm *TMailAlgorithm::CreateFromDataSet(const IProviderDataSet &Row)
{
    return new TMailAlgorithm(FieldStrDef(Row, QStringLiteral("algorithm_name"), QString()));
}

// Sends the server's name, never the caption. No local flag records the choice; GetActive asks the
// server for it.
void TMailAlgorithm::SetActive()
{
    TAppSrvArgs args{DBName()};
    InvokeOrRaise(this, QStringLiteral("AEmailSetActiveAlgorithm"), QStringLiteral("SetActive"), args,
                  QStringLiteral("algorithm_name=\"%1\"").arg(DBName()));
}

TMailAlgorithmList::TMailAlgorithmList()
{
    SetShowMode(smGui);
    SetDuplicates(dupAccept);
}

// The caller owns the returned list and its methods.
TMailAlgorithmList *TMailAlgorithmList::CreateFromDB()
{
    auto *list = new TMailAlgorithmList;
    try {
        ReadProviderRows(QStringLiteral("cdsEmailGetAllAlgorithms"), TCdsCaller(AlgorithmModule),
                         QStringLiteral("CreateFromDB"), QString(), {},
                         [list](IProviderDataSet &Row) { list->Add(TMailAlgorithm::CreateFromDataSet(Row)); });
    } catch (...) {
        // A failure part-way through the rows frees what was read so far before the exception
        // travels on.
        TRQObjectList::FreeAll(list);
        throw;
    }
    return list;
}

int TMailAlgorithmList::GetActive() const
{
    // The argument is passed by reference: the server writes the active name into it, and it is
    // read back from position 0 after the call.
    TAppSrvArgs args{TAppSrvArg::Ref(QString())};
    InvokeOrRaise(nullptr, QStringLiteral("AEmailGetActiveAlgorithm"), QStringLiteral("GetActive"), args, QString());
    const QString active = args.at(0).Value.toString();
    // Stays -1 when no method in the list bears the active name. The loop runs to the end, so
    // among names equal but for case the last one wins.
    int found = -1;
    for (int i = 0; i < Count(); ++i) {
        if (GetRQObject(i)->DBName().compare(active, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

// ---- Categories, keywords, parameters ---------------------------------------------------------------------

QString JoinValues(const QStringList &Values)
{
    // Commas inside a value are not marked, so "a,b" and "c" give "a,b,c"; the result suits
    // messages, not splitting again.
    return Values.join(QLatin1Char(','));
}

void CheckAlgorithmCallResult(int Code, const QString &Method, const QStringList &Args)
{
    if (Code != 0)
        ShowDatabaseError(Code, Method, JoinValues(Args));
}

int EmailAddCat(const QString &Category)
{
    return InvokeAndShow(QStringLiteral("AEmailAddCat"), {Category}, {Category});
}

int EmailDelCat(const QString &Category)
{
    return InvokeAndShow(QStringLiteral("AEmailDelCat"), {Category}, {Category});
}

int EmailAddCatKeyword(const QString &Category, const QString &Keyword)
{
    // Code 3 is returned without a message, so a caller that cares about it must look at the
    // result.
    return InvokeAndShow(QStringLiteral("AEmailAddCatKeyword"), {Category, Keyword}, {Category, Keyword}, 3);
}

int EmailDelAllCatKeywords(const QString &Category)
{
    return InvokeAndShow(QStringLiteral("AEmailDelAllCatKeywords"), {Category}, {Category});
}

int EmailSetAlgorithmCat(const QString &Algorithm, const QString &Category, bool Active)
{
    // Built here rather than through InvokeAndShow, which passes texts only: the server gets the
    // flag as the number 1 or 0, the message shows "true" or "false".
    TAppSrvArgs args{Algorithm, Category, Active ? 1 : 0};
    const QString method = QStringLiteral("AEmailSetAlgorithmCat");
    const int code = ModelSession().AppServerInvokeWithoutUser(method, args);
    CheckAlgorithmCallResult(code, method,
                             {Algorithm, Category, Active ? QStringLiteral("true") : QStringLiteral("false")});
    return code;
}

int EmailChangeAlgorithmParam(const QString &Algorithm, const QString &Name, const QString &Value)
{
    return InvokeAndShow(QStringLiteral("AEmailChangeAlgorithmParam"), {Algorithm, Name, Value},
                         {Algorithm, Name, Value});
}

int EmailGetAlgorithmCats(const QString &Algorithm, QStringList &Categories, QStringList &Active)
{
    // Rows are gathered in local lists first, so a failing code leaves the caller's lists
    // untouched.
    QStringList names, active;
    const int code = ReadRows(QStringLiteral("cdsEmailGetAlgorithmCats"), QStringLiteral("EmailGetAlgorithmCats"),
                              QStringLiteral("algorithm_name"), Algorithm, [&](IProviderDataSet &Row) {
                                  names << FieldStrDef(Row, QStringLiteral("category_name"), QString());
                                  active << FieldStrDef(Row, QStringLiteral("category_active"), QString());
                              });
    if (code == 0) {
        // Appends without clearing, so the caller empties the lists beforehand for a fresh result.
        // Both grow by one entry per row, which keeps equal positions paired if they started at
        // equal length.
        Categories << names;
        Active << active;
    }
    return code;
}

int EmailGetAlgorithmParams(const QString &Algorithm, QStringList &Names, QStringList &Values, QStringList &Types)
{
    // Name, value and type of a parameter share one position across the three lists, under the
    // same append-on-success rule as EmailGetAlgorithmCats.
    QStringList names, values, types;
    const int code = ReadRows(QStringLiteral("cdsEmailGetAlgorithmParams"), QStringLiteral("EmailGetAlgorithmParams"),
                              QStringLiteral("algorithm_name"), Algorithm, [&](IProviderDataSet &Row) {
                                  names << FieldStrDef(Row, QStringLiteral("alg_param_name"), QString());
                                  values << FieldStrDef(Row, QStringLiteral("alg_param_value"), QString());
                                  types << FieldStrDef(Row, QStringLiteral("alg_param_type"), QString());
                              });
    if (code == 0) {
        Names << names;
        Values << values;
        Types << types;
    }
    return code;
}

int EmailGetCatKeywords(const QString &Category, QStringList &Keywords)
{
    QStringList keywords;
    const int code = ReadRows(QStringLiteral("cdsEmailGetCatKeywords"), QStringLiteral("EmailGetCatKeywords"),
                              QStringLiteral("category_name"), Category, [&](IProviderDataSet &Row) {
                                  keywords << FieldStrDef(Row, QStringLiteral("keyword"), QString());
                              });
    // An empty result with code 0 adds nothing, so only the returned code tells it from a failed
    // read.
    if (code == 0)
        Keywords << keywords;
    return code;
}
