/*
 * Gives a user the machine-wide language choice of a program when the user has no choice yet.
 * CopyLocaleOverride decides which keys to compare, ValuePresent tests for a value, and
 * CopyFromMachine does the copying between the hives. A failed copy counts as no change, so the
 * caller is not asked to restart for it.
 */
#include "localeoverride.h"

#include "registry.h"

#include "base/logger.h"

#include <QCoreApplication>

namespace {

// The key exists, opens for reading and holds the value.
bool ValuePresent(TRootKey root, const QString &key, const QString &name)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    return reg.KeyExists(key) && reg.OpenKeyReadOnly(key) && reg.ValueExists(name);
}

// Copies the machine-wide text to the user's key (created when missing); false when it did not happen.
bool CopyFromMachine(const QString &machineKey, const QString &userKey, const QString &name)
{
    if (!ValuePresent(HKEY_LOCAL_MACHINE, machineKey, name))
        return false;
    TRegistry machine(KEY_READ);
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    // The value may be there with another type than text; TryReadString then fails and nothing is
    // copied.
    QString language;
    if (!machine.OpenKeyReadOnly(machineKey) || !machine.TryReadString(name, language))
        return false;
    TRegistry user(KEY_WRITE);
    user.SetRootKey(HKEY_CURRENT_USER);
    if (!user.OpenKey(userKey, true))
        return false;
    try {
        user.WriteString(name, language);
    } catch (const ERegistryException &e) {
        LogError(QStringLiteral("LocaleOverride"), QStringLiteral("CopyLocaleOverride"), e.Message());
        return false;
    }
    return true;
}

} // namespace

bool CopyLocaleOverride()
{
    return CopyLocaleOverride(QCoreApplication::applicationFilePath());
}

bool CopyLocaleOverride(const QString &programFilePath)
{
    TRegistry user(KEY_READ);
    user.SetRootKey(HKEY_CURRENT_USER);
    // A user without the current key is handled wholly under the former name, and the current key
    // is not created.
    if (!user.KeyExists(LocaleOverrideKey)) {
        bool copied = false;
        if (!ValuePresent(HKEY_CURRENT_USER, FormerLocaleOverrideKey, programFilePath))
            copied = CopyFromMachine(FormerLocaleOverrideKey, FormerLocaleOverrideKey, programFilePath);
        return !copied;
    }
    if (ValuePresent(HKEY_CURRENT_USER, LocaleOverrideKey, programFilePath))
        return true;
    // The machine's current key wins over its former one; either way the text lands under the
    // user's current key.
    bool copied = CopyFromMachine(LocaleOverrideKey, LocaleOverrideKey, programFilePath);
    if (!copied)
        copied = CopyFromMachine(FormerLocaleOverrideKey, LocaleOverrideKey, programFilePath);
    return !copied;
}
