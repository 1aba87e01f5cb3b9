/*
 * Holds the automatic e-mail answer settings in memory and exchanges them with the application
 * server. Answers and conditions are read on first use, and Init resolves the names in the
 * settings row to pointers into the answer list. Conditions point into that list too and keep a
 * usage count on their answer, so they have to be freed before the answers. Settings and
 * conditions are written back by separate calls, each with its own changed state, while an answer
 * writes itself through its DB methods. Every write goes through one helper that turns failures
 * into database exceptions.
 */
#include "autoanswer.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/udatasubset.h"

namespace {

const QString AutoAnswerModule = QStringLiteral("EmailAutoAnswerU");
// Two characters, a backslash and an "n", not a real line break.
const QString LineEnd = QStringLiteral("\\n");

// A method without the active user; a failed call or a code other than 0 raises.
void AutoAnswerInvoke(TRQObject *Obj, const QString &Method, const QString &Operation, const QVariantList &Pairs)
{
    // Pairs alternates name and value, and only the values at odd positions are sent:
    // "answer_name", "A", "answer_text", "T" sends "A", "T". The server call therefore depends on
    // the order of the pairs, while the names serve only the error text.
    TAppSrvArgs args;
    for (qsizetype i = 1; i < Pairs.size(); i += 2)
        args << Pairs.at(i);
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(Method, args);
    } catch (const ERQDatabaseException &) {
        // Already a database exception, so it passes on without being wrapped a second time.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, AutoAnswerModule, Operation, Method, ArgsToText(Pairs), Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, AutoAnswerModule, Operation, Method, ArgsToText(Pairs), Obj);
}

// No object gives an empty key, which is how an unset answer is sent.
QString KeyOf(const TRQObject *Obj)
{
    return Obj ? Obj->DBName() : QString();
}

} // namespace

// ---- Answers --------------------------------------------------------------------------------------------

TAnswer::TAnswer(const QString &Name) : TRQObject(QString(), Name, nullptr, Name, true)
{
}

void TAnswer::SetLines(const QStringList &Lines)
{
    FLines = Lines;
    SetChanged();
}

// Lines "a" and "b" give a\nb\n. The mark after the last line too lets ReadText tell a single
// empty line from no lines at all.
QString TAnswer::Text() const
{
    QString text;
    for (const QString &line : FLines)
        text += line + LineEnd;
    return text;
}

void TAnswer::ReadText(const QString &Text)
{
    QString text = Text;
    text.replace(LineEnd, QStringLiteral("\n"));
    // The mark after the last line would otherwise yield an extra empty line: a\nb\n becomes "a"
    // and "b".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // A stored \n is empty after the chop but came from one empty line, so it gives one line; only
    // an empty stored text gives none.
    FLines = text.isEmpty() && Text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool TAnswer::ValidDBName(const QString &Name, QString &Err)
{
    return ValidateTextMsg(Name, Err, 1, CodePageDefault, ::ValueChars(), false, 16);
}

// Serves AddToDB as well: new and changed answers go out by the same call.
void TAnswer::ChangeInDB()
{
    AutoAnswerInvoke(this, QStringLiteral("AEmailSetAutoAnswer"), QStringLiteral("ChangeInDB"),
                     {QStringLiteral("answer_name"), DBName(), QStringLiteral("answer_text"), Text()});
}

void TAnswer::DelInDB()
{
    AutoAnswerInvoke(this, QStringLiteral("AEmailDelAutoAnswer"), QStringLiteral("DelInDB"),
                     {QStringLiteral("answer_name"), DBName()});
}

// ---- Conditions -----------------------------------------------------------------------------------------

TCondition::TCondition(const QString &Key, const QString &DisplayText, const QString &Value, TAnswer *Answer)
    : TRQObject(Value, Key, nullptr, DisplayText, true), FAnswer(Answer)
{
    // Each living condition counts once on its answer; DeleteAnswer relies on this count.
    if (FAnswer)
        FAnswer->Use(1);
}

TCondition::~TCondition()
{
    // Reaches into the answer, which must therefore still exist when the condition is destroyed.
    if (FAnswer)
        FAnswer->Use(-1);
}

void TCondition::SetAnswer(TAnswer *Answer)
{
    if (Answer == FAnswer)
        return;
    if (FAnswer)
        FAnswer->Use(-1);
    FAnswer = Answer;
    if (FAnswer)
        FAnswer->Use(1);
    SetChanged();
}

bool TCondition::ValidValue(const QString &Value, QString &Err)
{
    // The minimum of 0 accepts an empty value, and the last 0 sets no upper length, where an
    // answer name has 16.
    return ValidateTextMsg(Value, Err, 0, CodePageDefault, ::ValueChars(), false, 0);
}

// ---- The settings -----------------------------------------------------------------------------------------

TAutoAnswer::TAutoAnswer()
{
    try {
        FKeys = TUdataSubsetList::CreateFromDB(nullptr, QStringLiteral("emailserver"));
    } catch (const std::exception &e) {
        // Failing to read the keys does not stop construction: an empty list takes their place, so
        // GetConditions can use FKeys without a null check.
        LogError(AutoAnswerModule, QStringLiteral("Create"), GetExceptionMessage(e));
        FKeys = new TUdataSubsetList;
    }
    FAnswers = new TRQObjectList;
    FAnswers->SetShowMode(smDB);
    FConditions = new TRQObjectList;
    FConditions->SetShowMode(smDB);
    FConditions->SetSorted(false);
    // Several conditions may share one key, for example with different values.
    FConditions->SetDuplicates(dupAccept);
}

TAutoAnswer::~TAutoAnswer()
{
    // Uses both lists, so it has to run before they are deleted.
    FreeLists();
    delete FAnswers;
    delete FConditions;
    TRQObjectList::FreeAll(FKeys);
}

void TAutoAnswer::FreeLists()
{
    // Both point into FAnswers and would dangle once its objects are freed.
    FAlways = nullptr;
    FCatchAll = nullptr;
    FConditions->FreeObjects(); // first: they lower their answers' counts
    FAnswers->FreeObjects();
    FAnswersRead = false;
    FConditionsRead = false;
}

void TAutoAnswer::Init()
{
    FreeLists();
    ReadProviderRows(QStringLiteral("cdsEmailGetAutoAnswerProperties"), TCdsCaller(AutoAnswerModule),
                     QStringLiteral("Init"), QString(), {}, [this](IProviderDataSet &Row) {
                         // The current value is the default here, as it is for FPosition below.
                         FChoice = FieldIntDef(Row, QStringLiteral("choice"), FChoice);
                         // The row holds answer names only, so the answers must be loaded before
                         // the names can be turned into pointers.
                         TRQObjectList *answers = GetAnswers();
                         FAlways = static_cast<TAnswer *>(
                             answers->GetByDBName(FieldStrDef(Row, QStringLiteral("always_auto_answer_name"), QString())));
                         FCatchAll = static_cast<TAnswer *>(answers->GetByDBName(
                             FieldStrDef(Row, QStringLiteral("catchall_auto_answer_name"), QString())));
                         FUseCatchAll = FieldIntDef(Row, QStringLiteral("use_catch_all"), 0) == 1;
                         FPosition = FieldIntDef(Row, QStringLiteral("include_original_mail"), FPosition);
                         FPrefix = FieldStrDef(Row, QStringLiteral("line_prefix"), QString());
                     });
    // The callback writes the fields directly, not through SetField; clearing the flag also drops
    // any earlier unsaved change. A read that raises never gets here.
    FSettingsChanged = false;
}

TRQObjectList *TAutoAnswer::GetAnswers()
{
    if (!FAnswersRead) {
        // Set before reading, so a call arriving during the read gets the list as it stands and
        // starts no second read.
        FAnswersRead = true;
        try {
            ReadProviderRows(QStringLiteral("cdsEmailGetAllAutoAnswer"), TCdsCaller(AutoAnswerModule),
                             QStringLiteral("GetAnswers"), QString(), {}, [this](IProviderDataSet &Row) {
                                 auto *answer = new TAnswer(FieldStrDef(Row, QStringLiteral("answer_name"), QString()));
                                 answer->ReadText(FieldStrDef(Row, QStringLiteral("answer_text"), QString()));
                                 FAnswers->Add(answer);
                             });
        } catch (...) {
            // A partly filled list is dropped and the flag taken back, so the next call reads from
            // the beginning.
            FAnswersRead = false;
            FAnswers->FreeObjects();
            throw;
        }
        // Answers are constructed as new. Without this, DeleteAnswer would take those just read
        // for unsent ones and skip the server.
        FAnswers->SetAllSaved();
    }
    return FAnswers;
}

TRQObjectList *TAutoAnswer::GetConditions()
{
    if (!FConditionsRead) {
        // Comes before the flag is set: if reading the answers raises, the conditions still count
        // as unread.
        TRQObjectList *answers = GetAnswers();
        FConditionsRead = true;
        try {
            ReadProviderRows(QStringLiteral("cdsEmailGetAutoAnswerConditions"), TCdsCaller(AutoAnswerModule),
                             QStringLiteral("GetConditions"), QString(), {}, [&](IProviderDataSet &Row) {
                                 const QString key = FieldStrDef(Row, QStringLiteral("udata_key"), QString());
                                 auto *answer = static_cast<TAnswer *>(
                                     answers->GetByDBName(FieldStrDef(Row, QStringLiteral("answer_name"), QString())));
                                 // Constructing the condition also raises the usage count of its
                                 // answer; freeing it after a failed read lowers the count again.
                                 FConditions->Add(new TCondition(key, FKeys->GetGUIName(key),
                                                                 FieldStrDef(Row, QStringLiteral("udata_value"), QString()),
                                                                 answer));
                             });
        } catch (...) {
            FConditionsRead = false;
            FConditions->FreeObjects();
            throw;
        }
        FConditions->SetAllSaved();
    }
    return FConditions;
}

// Adds to the list in memory only; nothing is sent to the server here.
TAnswer *TAutoAnswer::AddAnswer(const QString &Name)
{
    TRQObjectList *answers = GetAnswers();
    if (answers->GetByDBName(Name))
        return nullptr;
    auto *answer = new TAnswer(Name);
    answers->Add(answer);
    return answer;
}

void TAutoAnswer::DeleteAnswer(TAnswer *Answer)
{
    if (!Answer)
        return;
    if (Answer->UsageCount() > 0)
        throw ERQException(AutoAnswerModule, QStringLiteral("DeleteAnswer"),
                           QStringLiteral("\"%1\" exists amongst the constraints in the routing.").arg(Answer->DBName()));
    // These two choices are plain pointers that do not raise the usage count, so they need their
    // own check.
    if (Answer == FAlways || Answer == FCatchAll)
        throw ERQException(AutoAnswerModule, QStringLiteral("DeleteAnswer"),
                           QStringLiteral("\"%1\" is used as an alternative for routing.").arg(Answer->DBName()));
    // Has to be read before SetDeleted, which changes the status.
    const bool stored = !Answer->IsNew();
    Answer->SetDeleted(); // a new answer becomes saved: nothing to send
    if (stored)
        Answer->SaveToDB(false);
    // Reached only when the server call did not raise; otherwise the answer stays in the list.
    FAnswers->Delete(Answer);
}

void TAutoAnswer::SetChoice(int Value)
{
    SetField(FChoice, Value);
}

void TAutoAnswer::SetAlwaysAnswer(TAnswer *Value)
{
    SetField(FAlways, Value);
}

void TAutoAnswer::SetCatchAllAnswer(TAnswer *Value)
{
    SetField(FCatchAll, Value);
}

void TAutoAnswer::SetUseCatchAll(bool Value)
{
    SetField(FUseCatchAll, Value);
}

void TAutoAnswer::SetLinePrefix(const QString &Value)
{
    SetField(FPrefix, Value);
}

void TAutoAnswer::SetIncludeOriginal(bool Value)
{
    // Keeps the position when the original is already included: with opAfter, setting true would
    // otherwise turn it into opFirst.
    if (Value == IncludeOriginal())
        return;
    SetField(FPosition, Value ? int(opFirst) : int(opNotIncluded));
}

void TAutoAnswer::SetOriginalFirst(bool Value)
{
    // Also switches inclusion on: from opNotIncluded, true gives opFirst and false gives opAfter.
    SetField(FPosition, Value ? int(opFirst) : int(opAfter));
}

void TAutoAnswer::SaveSettings()
{
    // All six values go out each time, whichever of them changed. If the call raises, the changed
    // flag stays set.
    AutoAnswerInvoke(nullptr, QStringLiteral("AEmailSetAutoAnswerProperties"), QStringLiteral("SaveSettings"),
                     {QStringLiteral("auto_answer_type"), FChoice, QStringLiteral("always_answer_name"), KeyOf(FAlways),
                      QStringLiteral("use_default_answer"), FUseCatchAll ? 1 : 0,
                      QStringLiteral("default_answer_name"), KeyOf(FCatchAll), QStringLiteral("pos_of_org_text"),
                      FPosition, QStringLiteral("prefix"), FPrefix});
    FSettingsChanged = false;
}

void TAutoAnswer::SaveConditions()
{
    // Unread conditions must not be saved: the list would be empty, and the rewrite would delete
    // every stored condition and add none.
    if (!FConditionsRead || FConditions->IsSaved())
        return;
    // A refused call is as much a failure as a raising one: the transaction is undone and the conditions
    // stay as they were, unsaved.
    ModelSession().BeginTransaction();
    // The transaction begins outside the try, so a failure to begin it causes no rollback.
    try {
        AutoAnswerInvoke(nullptr, QStringLiteral("AEmailDelAllAutoAnswerConditions"), QStringLiteral("SaveConditions"),
                         {});
        for (TRQObject *o : *FConditions) {
            auto *condition = static_cast<TCondition *>(o);
            // The call above has already removed it on the server. With three conditions, one of
            // them marked deleted, that makes one delete call and two add calls.
            if (condition->IsDeleted())
                continue;
            AutoAnswerInvoke(condition, QStringLiteral("AEmailAddAutoAnswerCondition"),
                             QStringLiteral("SaveConditions"),
                             {QStringLiteral("udata_key"), condition->DBName(), QStringLiteral("udata_value"),
                              condition->GetValue(), QStringLiteral("answer_name"), KeyOf(condition->Answer())});
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        // A failing rollback is only logged, so that the caller receives the exception that caused
        // it.
        try {
            ModelSession().RollbackTransaction();
        } catch (const std::exception &e) {
            LogError(AutoAnswerModule, QStringLiteral("SaveConditions"),
                     QStringLiteral("Rollback failed: %1").arg(GetExceptionMessage(e)));
        }
        throw;
    }
    // Runs only after the commit, so a failed save leaves the deleted marks in place. Going
    // backwards keeps the remaining indexes valid while entries are removed.
    for (int i = FConditions->Count() - 1; i >= 0; --i) {
        TRQObject *o = FConditions->GetRQObject(i);
        if (o->IsDeleted())
            FConditions->Delete(o);
    }
    FConditions->SetAllSaved();
}
