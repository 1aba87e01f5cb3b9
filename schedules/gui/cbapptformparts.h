#pragma once

// What the callback appointment window's files share: the day the window takes as today.

#include "base/datetime.h"

inline TDateTime CBApptToday()
{
    return DateOf(Now());
}
