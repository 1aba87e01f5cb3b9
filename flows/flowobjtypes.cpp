/*
 * Answers lookups on object types and start categories from the type table, fixed category ids and
 * an object's runtime class, keeping no state.
 */
#include "flowobjtypes.h"

#include "flowobject.h"
#include "jumpobjects.h"
#include "startobject.h"

QString FlowObjectTypeText(int Type)
{
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(Type);
    return info ? QString::fromLatin1(info->ShortName) : QString();
}

bool IsLocalOnlyJumpCategory(int CategoryId)
{
    return CategoryId == sciHiddenFromOtherFlows;
}

int GosubEntryCategoryId()
{
    return sciGosub;
}

TStartCategory *JumpCategoryOf(const TFlowObject *Object)
{
    // A null Object also fails the cast and gives null.
    const auto *jump = dynamic_cast<const TJumpObjectBase *>(Object);
    return jump ? jump->Category() : nullptr;
}
