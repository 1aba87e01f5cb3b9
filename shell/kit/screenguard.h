#pragma once

#include <QSize>

class QWidget;

// Every window of the program opens with its title bar on the screen: a window shown where its frame
// would stand above the top of the screen's free area (a place stored before, a place asked for while
// the window manager had not yet told the frame's size, a window centred on its owner and taller than
// the room above the owner's centre) is moved down until its frame's top is on the screen, once the
// window manager has framed it. One guard for every window of the program, installed once (again:
// nothing more happens).
// The guard also shows no window larger than the screen's free area gives it (less the frame a window
// manager puts around it).
void InstallScreenGuard();

// The room the screen's free area gives a window's client area: the area less the frame a window manager
// puts around it (as it framed the window, or its owner while the window is not framed yet).
QSize RoomOnScreen(const QWidget *Window);

// Widens a window to Width for a text it shows (the width already within the screen): the width it had
// before is marked as the one the standard form keeps (kGrownFromWidthProperty), unless the window is
// sized otherwise since. A window grown again keeps the first width from before.
void GrowWindowForText(QWidget *Window, int Width);
