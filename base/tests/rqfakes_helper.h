// Small stand-ins for the batch road and a test object class that saves
// through it, shared by the object and list tests.
#pragma once

#include "batchcall.h"
#include "exceptions.h"
#include "rqobject.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Plain record of one queued call. FakeBatchCallList fills it in AddCall and writes code, success
// and fault text in Execute; the fields are public so that a test's Answer function can read them
// directly.
class FakeBatchCall : public IBatchCall
{
public:
    QString FName;
    QVariantList FParams;
    IBatchCallList *FBatch = nullptr;
    TRQObject *FOwner = nullptr;
    TBatchCallHandler FHandler;
    bool FSucceeded = false;
    // Nonzero, so IsOk() is false until Execute stores an answer, unless the caller listed this
    // very value in the ok codes.
    qint32 FResultCode = -2147483647;
    QString FErrorText;
    QList<qint32> FOkCodes;

    QString Name() const override { return FName; }
    IBatchCallList *Batch() const override { return FBatch; }
    TRQObject *OwnerObject() const override { return FOwner; }
    bool HasCompletionHandler() const override { return bool(FHandler); }
    void SetCompletionHandler(TBatchCallHandler handler) override { FHandler = std::move(handler); }
    bool Succeeded() const override { return FSucceeded; }
    qint32 ResultCode() const override { return FResultCode; }
    QString ErrorText() const override { return FErrorText; }
    QList<qint32> OkCodes() const override { return FOkCodes; }
    // A nonzero code still counts as success when the caller listed it: code 5 with ok codes {5}
    // is ok, code 5 with an empty list is not. Execute derives FSucceeded from this.
    bool IsOk() const override { return FResultCode == 0 || FOkCodes.contains(FResultCode); }
    // Output parameters are not modelled: both getters report "not found" and leave the caller's
    // variable untouched.
    bool GetOutParamInt(const QString &, qint64 &) const override { return false; }
    bool GetOutParamStr(const QString &, QString &) const override { return false; }
};

// What the server answers for one call: code 0 succeeds.
struct FakeAnswer
{
    qint32 Code = 0;
    QString Fault;
};

class FakeBatchCallList : public IBatchCallList
{
public:
    // Answers by call name; names not listed succeed.
    std::function<FakeAnswer(const FakeBatchCall &)> Answer = [](const FakeBatchCall &) {
        return FakeAnswer();
    };
    std::vector<std::unique_ptr<FakeBatchCall>> FCalls;
    QList<TBatchMode> ExecutedModes;

    // The counter sits in a function-local static, so the header needs no separate definition and
    // the including sources share one count. Tests compare it to see that a batch was freed.
    static int &Alive()
    {
        static int n = 0;
        return n;
    }
    // Called when the list is freed (to read it after the code under test dropped it).
    std::function<void(const FakeBatchCallList &)> OnFree;

    FakeBatchCallList() { ++Alive(); }
    ~FakeBatchCallList() override
    {
        // Runs in the destructor body, while FCalls and ExecutedModes still exist. The receiver
        // must copy what it needs, because the members go right after.
        if (OnFree)
            OnFree(*this);
        --Alive();
    }

    // Stores the call and returns its index. The unnamed arguments are dropped, so a test cannot
    // check them through this fake.
    int AddCall(const QString &spName, const QVariantList &inParams, const QString &, quint8,
                TBatchCallHandler handler, TRQObject *owner, const QList<qint32> &okCodes = {},
                const QList<TDBParamDef> & = {}) override
    {
        auto call = std::make_unique<FakeBatchCall>();
        call->FName = spName;
        call->FParams = inParams;
        call->FBatch = this;
        call->FOwner = owner;
        call->FHandler = std::move(handler);
        call->FOkCodes = okCodes;
        // The list owns its calls through unique_ptr, so pointers handed out by GetItem and Call
        // stay valid when a later AddCall makes the vector grow.
        FCalls.push_back(std::move(call));
        return int(FCalls.size()) - 1;
    }
    int Count() const override { return int(FCalls.size()); }
    IBatchCall *GetItem(int index) const override { return FCalls.at(size_t(index)).get(); }
    FakeBatchCall *Call(int index) const { return FCalls.at(size_t(index)).get(); }
    // Calls with an empty name do not count, so a list holding nothing else is treated as empty by
    // Execute.
    bool HasCalls() const override
    {
        for (const auto &c : FCalls)
            if (!c->FName.isEmpty())
                return true;
        return false;
    }
    bool HasReply() const override { return !ExecutedModes.isEmpty(); }
    QStringList Names() const
    {
        QStringList names;
        for (const auto &c : FCalls)
            names << c->FName;
        return names;
    }

    // Works in three passes: answer the calls and store the results, raise in transaction mode if
    // one failed, then run the completion handlers.
    int Execute(TBatchMode mode, bool) override
    {
        // Leaves before the mode is recorded, so ExecutedModes stays empty and tests can read that
        // as "nothing sent".
        if (!HasCalls())
            return 0;
        ExecutedModes << mode;
        int failed = -1;
        for (size_t i = 0; i < FCalls.size(); ++i) {
            FakeBatchCall &c = *FCalls[i];
            const FakeAnswer a = c.FName.isEmpty() ? FakeAnswer() : Answer(c);
            c.FResultCode = a.Code;
            // IsOk() reads FResultCode, so the code has to be stored first.
            c.FSucceeded = c.IsOk();
            c.FErrorText = c.FSucceeded ? QString() : a.Fault;
            // Keeps the index of the first failure; later ones do not replace it in the exception.
            if (!c.FSucceeded && failed < 0)
                failed = int(i);
        }
        // Raised before the handler loop, so after a failed transaction no completion runs. In
        // other modes the failure stays in the call for the handler or the caller to read.
        if (mode == bmTransaction && failed >= 0)
            throw ERQDatabaseException::CreateWithText(
                FCalls[size_t(failed)]->FResultCode, FCalls[size_t(failed)]->FErrorText,
                QStringLiteral("VQConn"), QStringLiteral("Execute"), FCalls[size_t(failed)]->FName, QString(),
                FCalls[size_t(failed)]->FOwner);
        // Starts after the results of the whole batch are stored, so the handler of "Mod_o" can
        // already see that "Mod_o_1" failed. Failed calls get their handler too.
        for (auto &c : FCalls)
            if (c->FHandler)
                c->FHandler(*c);
        return 0;
    }
};

// Installs a factory while it lives; records what each batch it made held when it was freed.
class FakeBatchFactory
{
public:
    std::function<FakeAnswer(const FakeBatchCall &)> Answer = [](const FakeBatchCall &) {
        return FakeAnswer();
    };
    int Made = 0;
    int Freed = 0;
    QStringList LastNames;       // call names of the last freed batch
    QList<TBatchMode> LastModes; // how it was executed

    // The factory and the lists it makes keep this pointer, so the object must outlive those
    // lists. Use one at a time: the destructor installs null and does not bring back an earlier
    // factory.
    FakeBatchFactory()
    {
        SetBatchCallListFactory([this]() -> std::unique_ptr<IBatchCallList> {
            auto list = std::make_unique<FakeBatchCallList>();
            // Forwards to the member instead of copying it, so a test may set Answer after
            // construction and batches made later or earlier follow it.
            list->Answer = [this](const FakeBatchCall &c) { return Answer(c); };
            list->OnFree = [this](const FakeBatchCallList &l) {
                ++Freed;
                LastNames = l.Names();
                LastModes = l.ExecutedModes;
            };
            ++Made;
            return list;
        });
    }
    ~FakeBatchFactory() { SetBatchCallListFactory(nullptr); }
};

// A test object that records which server operation ran and adds one call (or Calls calls) per batch
// operation, named "<Op>_<DBName>" and "<Op>_<DBName>_<n>" for the further ones.
class TTestObject : public TRQObject
{
public:
    using TRQObject::TRQObject;

    QStringList Ran;
    int Calls = 1;
    bool Fail = false;     // direct operations raise ERQDatabaseException
    QString DisplaySuffix; // GetDisplayText = GuiName + DisplaySuffix
    QString Extra;         // copied by Assign

    // Sets the bits directly, so a test can start from a combination the normal operations do not
    // produce, such as [ssNew, ssDeleted].
    void ForceStatus(TStatus s) { SetState(s); }

    QString GetDisplayText() const override { return GuiName() + DisplaySuffix; }
    void Assign(const TRQObject &Template) override
    {
        // A template of another class is ignored and leaves Extra as it was.
        if (auto *t = dynamic_cast<const TTestObject *>(&Template))
            Extra = t->Extra;
    }
    void AddToDB() override { Direct(QStringLiteral("Add")); }
    void ChangeInDB() override { Direct(QStringLiteral("Change")); }
    void DelInDB() override { Direct(QStringLiteral("Del")); }
    void BatchAdd(IBatchCallList *b) override { AddCalls(b, QStringLiteral("Add")); }
    void BatchMod(IBatchCallList *b) override { AddCalls(b, QStringLiteral("Mod")); }
    void BatchDel(IBatchCallList *b) override { AddCalls(b, QStringLiteral("Del")); }

private:
    void Direct(const QString &op)
    {
        // Recorded before the possible exception, so Ran also shows an operation that was refused.
        Ran << op;
        if (Fail)
            throw ERQDatabaseException::CreateWithText(7, QStringLiteral("refused"), ClassName(), op,
                                                       QStringLiteral("Test") + op, QString(), this);
    }
    void AddCalls(IBatchCallList *b, const QString &op)
    {
        Ran << QStringLiteral("Batch") + op;
        for (int i = 0; i < Calls; ++i) {
            const QString name = op + u'_' + DBName() + (i ? QStringLiteral("_%1").arg(i) : QString());
            // Passing no handler leaves room for BatchSaveToDB to hook its own completion, and
            // passing this as owner ties the call to the object. With Calls = 2, "Mod" on "o"
            // queues "Mod_o" and "Mod_o_1".
            b->AddCall(name, {QStringLiteral("@name"), DBName()}, QString(), 0, nullptr, this);
        }
    }
};
