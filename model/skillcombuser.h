// What a holder of a skill combination offers to have its combination
// written: connect and disconnect one group or one skill (an agent does it
// with its own group and skill connections).
#pragma once

class TGroup;
class TSkill;

class ISkillCombUser
{
public:
    virtual ~ISkillCombUser() = default;
    virtual void ConnectGroup(TGroup *Group) = 0;
    virtual void DisconnectGroup(TGroup *Group) = 0;
    // Level: the skill's level in this holder's combination (1 to 9).
    virtual void ConnectSkill(TSkill *Skill, int Level) = 0;
    virtual void DisconnectSkill(TSkill *Skill) = 0;
};
