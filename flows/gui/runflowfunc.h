// Running an administrator procedure and showing its result rows in a grid.
#pragma once

class TFlowFunc;
class TRQGridFrame;

// One call of the procedure with its arguments' values; the reply fills Grid (one column per result
// column, at least one; the first data row current). Truncated: the procedure gave more rows than it
// returned (reported as 0); Empty: no rows. Returns the server's result code. A protected procedure
// without elevated access and a value holding "~" raise ERQException before any call.
int RunFlowFunc(TFlowFunc &Func, TRQGridFrame &Grid, bool &Truncated, bool &Empty);
