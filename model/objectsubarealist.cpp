// Saving the sub-areas of one object.
#include "objectsubarealist.h"
#include "base/exceptions.h"
#include "modelsession.h"
#include "orgarea.h"
#include "services.h"

// Only new and deleted entries lead to a call, and without an owner nothing happens. The log entry
// comes after the commit, so it is made only when the calls went through.
void TObjectSubAreaList::SaveAll2DB(bool MarkSaved)
{
    if (!FOwner)
        return;
    // Read before the loop, because dropping entries there can change the answer.
    const bool changed = !FEntries.IsSaved();
    ModelSession().BeginTransaction();
    try {
        // A copy, so that Drop may shorten FEntries while the loop runs.
        const QList<TRelationEntry> entries = FEntries.Entries();
        for (const TRelationEntry &e : entries) {
            if (!e.IsNew() && !e.IsDeleted())
                continue;
            auto *sub = static_cast<TSubArea *>(e.Object);
            try {
                if (e.IsNew())
                    TSubArea::ConnectObjectOfClass(sub, FOwner, FObjectClassName, nullptr);
                else
                    TSubArea::DisconnectObjectOfClass(sub, FOwner, FObjectClassName, nullptr);
            } catch (const ERQDatabaseException &ex) {
                // Code 2 drops the entry whether it was new or deleted. Code 5 leaves it in the
                // list for the steps after the commit.
                if (ex.ErrorCode() == 2)
                    FEntries.Drop(sub);
                else if (ex.ErrorCode() != 5)
                    throw;
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    if (changed) {
        // An owner without a service is logged with an empty category.
        const auto *owner = dynamic_cast<const IServiceOwner *>(FOwner);
        const TService *service = owner ? owner->Service() : nullptr;
        ModelSession().AddAdminLog(FOwner, FOwner->OrgName(), false, FOwner->GetLogName(),
                                   FOwner->GetLogGuiDescription(), QStringLiteral("modify"),
                                   service ? service->DBName() : QString(), FObjectClassName);
    }
    for (const TRelationEntry &e : FEntries.Entries())
        if (e.IsDeleted())
            FEntries.Drop(e.Object);
    if (MarkSaved)
        FEntries.SettleAll();
}
