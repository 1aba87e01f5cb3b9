// The short names of the flow-object types, the address of a flow object
// (flow id and object id), and the start categories that rule where a jump
// may lead.
#pragma once

#include <QString>

class TFlowObject;
class TStartCategory;

// The short name of a flow-object type (1 "Start" ... 17 "Customer"); empty for any other number.
QString FlowObjectTypeText(int Type);

// A flow object's place: its flow's id and its own id.
struct TObjectAddress
{
    int FlowId = 0;
    int ObjectId = 0;
};
inline TObjectAddress MakeObjectAddress(int FlowId, int ObjectId)
{
    return TObjectAddress{FlowId, ObjectId};
}
inline bool SameObjectAddress(const TObjectAddress &A, const TObjectAddress &B)
{
    return A.FlowId == B.FlowId && A.ObjectId == B.ObjectId;
}
inline bool DifferentObjectAddress(const TObjectAddress &A, const TObjectAddress &B)
{
    return !SameObjectAddress(A, B);
}

// Jumps whose category has this id take start objects of their own flow only.
bool IsLocalOnlyJumpCategory(int CategoryId);
// The outlet of a Gosub object that leads into the subroutine takes only start objects of this
// category.
int GosubEntryCategoryId();
// The start category of a Gosub or Goto object; null for any other object and for a jump without one.
TStartCategory *JumpCategoryOf(const TFlowObject *Object);
