/*
 * Answers who runs the process and on which machine, asking a replacement function first and the
 * operating system otherwise. Each replacement sits in a function-local static handed out by
 * reference, so a setter and its query share one slot. An empty function counts as not installed,
 * which is why each query tests the slot before calling it.
 */
#include "systemnames.h"

#include "settings/registry.h"

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

std::function<bool()> &AdminCheck()
{
    static std::function<bool()> check;
    return check;
}

std::function<QString()> &ComputerNameSource()
{
    static std::function<QString()> source;
    return source;
}

std::function<QString()> &UserNameSource()
{
    static std::function<QString()> source;
    return source;
}

QString SystemComputerName()
{
    // Zeroed, with the last byte kept from the call, so the text stays terminated even if a long
    // name is truncated.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer).left(MaxComputerNameLength);
}

QString SystemUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, hence the fallback size.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    // pw_name points into the local buffer, so the text is converted before returning.
    return QString::fromLocal8Bit(found->pw_name).left(MaxUserNameLength);
}

} // namespace

bool IsAdministrator(uid_t effectiveUser, bool machineHiveWritable)
{
    return effectiveUser == 0 || machineHiveWritable;
}

bool IsUserAdmin()
{
    if (AdminCheck())
        return AdminCheck()();
    TRegistry reg(KEY_WRITE);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return IsAdministrator(::geteuid(), reg.HiveWritable());
}

void SetUserAdminCheck(std::function<bool()> check)
{
    AdminCheck() = std::move(check);
}

QString ComputerName()
{
    return ComputerNameSource() ? ComputerNameSource()() : SystemComputerName();
}

QString UserName()
{
    return UserNameSource() ? UserNameSource()() : SystemUserName();
}

void SetSystemNames(std::function<QString()> computerName, std::function<QString()> userName)
{
    ComputerNameSource() = std::move(computerName);
    UserNameSource() = std::move(userName);
}
