#pragma once

// Every window of the program opens with its title bar on the screen: a window shown where its frame
// would stand above the top of the screen's free area (a place stored before, a place asked for while
// the window manager had not yet told the frame's size, a window centred on its owner and taller than
// the room above the owner's centre) is moved down until its frame's top is on the screen, once the
// window manager has framed it. One guard for every window of the program, installed once (again:
// nothing more happens).
void InstallScreenGuard();
