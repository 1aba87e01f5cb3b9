// The display number a queue shows to the called party, packed in one
// integer: a stored number's identifier (type 4), or minus the type.
#pragma once

// Id when Type is 4, else -Type.
inline int DisplayNumberSetting(int Type, int Id)
{
    return Type == 4 ? Id : -Type;
}

// A setting above 0 is type 4 with that identifier; otherwise type -Setting and identifier 0.
inline void SplitDisplayNumberSetting(int Setting, int &Type, int &Id)
{
    if (Setting > 0) {
        Type = 4;
        Id = Setting;
    } else {
        Type = -Setting;
        Id = 0;
    }
}
