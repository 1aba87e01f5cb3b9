#pragma once

// The wheel over a drop-down or spin box that has no focus leaves its value alone and scrolls the page
// the control is on, as desktop programs do; nor does the wheel give such a control the focus on its
// way. One guard for every window of the program, installed once (again: nothing more happens).
void InstallWheelGuard();
