#pragma once

// Checks of dotted IPv4 addresses as administrators type them.

#include "base/textutils.h"

#include <QString>

#include <array>

using TIPv4Address = std::array<quint8, 4>;

// Reads up to four dot-separated parts from the text. Returns the 1-based
// position of the first error, 0 on success. A part of four or more characters
// fails at its fourth character; with trimParts a part is trimmed (after that
// length test); an empty part fails at the dot that ends it (or one past the
// end); a non-digit fails at its position and a number above 255 at the part's
// third character. Fewer than four parts fail at length + 1, and anything after
// the fourth part fails at the dot that follows it.
int ParseIPv4(const QString &text, bool trimParts, TIPv4Address &address);

// The same with the message for the user ("Invalid IP address" and a line with
// the detail) in err; Index is the error position.
bool CheckIPAddress(const QString &text, bool trimParts, TIPv4Address &address, TSyntaxErrorInfo &err);
