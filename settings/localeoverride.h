// The user-interface language of a program: a text value named by the program's full file path,
// kept under a locale-override key that exists under a current and an older name. At start each
// program copies the machine-wide choice to the user when the user has none.
#pragma once

#include <QString>

// The locale-override keys, in both hives.
inline const QString LocaleOverrideKey = QStringLiteral("Software\\Quor\\Locales");
inline const QString FormerLocaleOverrideKey = QStringLiteral("Software\\Quor\\LocaleOverrides");

// The check for the running program (its file path is the value name).
bool CopyLocaleOverride();
// The check for the program whose full file path is programFilePath. True when nothing had to
// change; false when a machine-wide choice was copied to the user, so that the language in use
// differs from the one of the next start (the caller asks for a restart and ends the program).
bool CopyLocaleOverride(const QString &programFilePath);
