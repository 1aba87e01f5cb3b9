// The operating system for the log header and the session, the running program's product name and file
// version, and the machine's identifier.
#pragma once

#include <QByteArray>
#include <QString>

// One line naming the operating system, its kernel and the processor architecture, e.g.
// "Debian GNU/Linux 12 (bookworm) (linux 6.1.0-18-amd64, x86_64)".
QString GetOSVersionText();
// The name the log header and session use for the operating-system text.
inline QString GetWindowsVersionText()
{
    return GetOSVersionText();
}

// The program's "FileVersion" text, "0.0.0.0" when it has none.
QString GetExeFileVersion();
// The program's "ProductName" text, "ProductName" when it has none.
QString GetExeProductName();

// The machine's identifier (machine-id of the system), empty when it cannot be read.
QString GetMachineGuid();

// A secret handed over in the process's environment (a password for a supervised start): its value,
// read once. The bytes are overwritten in the environment block before the variable is removed, so
// the process's environment as the system shows it to others (/proc/<pid>/environ) no longer holds
// them. Copies the C library or Qt made before the call are not reached.
QByteArray TakeSecretFromEnvironment(const char *name);
