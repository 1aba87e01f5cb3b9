// Typing filters of the service node's windows.
#pragma once

#include <functional>

class QLineEdit;
class TCharSet;

// From now on typing into the edit keeps the characters of the set (code page 28591) and drops leading
// blanks, each removal with a beep; After runs once the text is settled. Chars must outlive the edit.
void KeepSnTypedChars(QLineEdit *Edit, const TCharSet &Chars, std::function<void()> After = {});
// Characters 32 to 126, 161 to 172 and 174 to 255: names.
const TCharSet &SnNameChars();
// Characters 32 to 126 and 161 to 255: descriptions.
const TCharSet &SnTextChars();
