// Syntax of e-mail addresses: dot-atoms, quoted local parts and domain
// literals after RFC 5322, restricted to Latin-1. Pure functions: none of
// them raises or touches a server.
#pragma once

#include "base/textutils.h"

#include <QString>

// The whole address: split at the first "@" that is neither quoted nor escaped.
bool IsValidEmailAddress(const QString &Text);
// The part before the "@": 1 to 64 characters, no leading dot, quoted or a dot-atom.
bool IsValidLocalPart(const QString &Text);
// The part after the "@": fewer than 256 characters, a dot-atom or a domain literal.
bool IsValidDomain(const QString &Text);
// name@domain where both parts are non-empty and hold only - 0-9 A-Z _ a-z (no dots).
bool IsSimpleEmailAddress(const QString &Text);

// A double-quoted text whose only unescaped quote after the first is its last character.
bool IsQuotedLocalPart(const QString &Text);
// atext characters in dot-separated non-empty runs.
bool IsDotAtom(const QString &Text);
// "[...]" with optional white space around, no "[" "]" or character above 126 inside unless escaped.
bool IsDomainLiteral(const QString &Text);
// Only - 0-9 A-Z _ a-z (an empty text passes).
bool IsSimpleAddressPart(const QString &Text);
// Every character is in the set (an empty text passes).
bool AllCharsInSet(const QString &Text, const TCharSet &Set);
