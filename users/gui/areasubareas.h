// The sub areas of the administrator's areas as the server has them: an area the administrator holds
// as a whole gets every sub area of it that the session did not list (the log-in lists only the sub
// areas of limited areas).
#pragma once

class TRQObjectList;

// AreaSubareaGet, one call for all areas.
void LoadAreaSubAreas(TRQObjectList &Areas);
