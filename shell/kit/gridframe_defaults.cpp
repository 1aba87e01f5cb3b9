// The plain behaviour of the grid frame's find bar until its own file takes it
// over: the section below moves, as a whole, into the file named in its heading.
#include "gridframe.h"

#include "accessiblegrid.h"
#include "rqobject.h"

