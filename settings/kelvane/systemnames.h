// What Kelvane asks of the system: whether the user is an administrator of the machine-wide settings,
// and the computer and user names shown in the mode captions. Each answer can be replaced for tests.
#pragma once

#include <QString>

#include <functional>

#include <sys/types.h>

// The rule behind IsUserAdmin: the effective user is root, or the machine-wide settings can be written.
bool IsAdministrator(uid_t effectiveUser, bool machineHiveWritable);

// Whether the current user may edit the machine-wide settings (through the check installed with
// SetUserAdminCheck, else IsAdministrator of the process).
bool IsUserAdmin();
// Replaces the check; an empty function restores the system's.
void SetUserAdminCheck(std::function<bool()> check);

// Longest names kept: the computer name's buffer holds 16 characters and the user name's 255, each
// with its terminating character.
inline constexpr int MaxComputerNameLength = 15;
inline constexpr int MaxUserNameLength = 254;

// The computer's host name, cut to MaxComputerNameLength; empty when it cannot be read.
QString ComputerName();
// The effective user's login name, cut to MaxUserNameLength; empty when it cannot be read.
QString UserName();
// Replace the names (tests); empty functions restore the system's.
void SetSystemNames(std::function<QString()> computerName, std::function<QString()> userName);
