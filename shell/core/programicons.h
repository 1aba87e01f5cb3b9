// The icons of the two programs, painted at any size: the window icon each program sets at start,
// and the pictures the desktop menu shows (written at the icon theme's sizes when the programs are
// installed).
#pragma once

#include <QImage>
#include <QList>
#include <QString>

enum class TProgramIcon { Admin, Kelvane };

// The icon at size × size pixels (transparent background).
QImage PaintProgramIcon(TProgramIcon Which, int Size);

// The icon's name in the icon theme ("quor-admin", "quor-kelvane").
QString ProgramIconName(TProgramIcon Which);

// The sizes of the hicolor theme the icons are installed at.
QList<int> ProgramIconSizes();
