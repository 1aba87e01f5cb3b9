// What the tests of the schedule windows share: a right of the fixture's administrator on the
// application server (before Start).
#pragma once

#include "shell/admin/tests/adminstart_helper.h"

#include <QString>

inline void IvrGrantRight(TAdminStartBed &Bed, const QString &Function, const QString &Level)
{
    Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, "
                                            "right_gui_description, object_class_name, "
                                            "object_class_gui_description) VALUES ('admin', '%1', '%1', '%2', '%2')")
                                 .arg(Level, Function));
}
