// Linked into every test program: the program's per-user folders (XDG data, configuration, cache and
// state) are a temporary folder of its own, made before main and removed at exit, so a test run
// writes nothing into the user's folders (log files, settings, caches). Child processes the tests
// start inherit it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

class TTestHome
{
public:
    TTestHome()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quor-test-home-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        FRoot = pattern;
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const std::string dir = FRoot + "/" + name;
            std::filesystem::create_directory(dir);
            ::setenv(name, dir.c_str(), 1);
        }
    }
    ~TTestHome()
    {
        // Only the process that made it removes it (a forked child exits through _exit or exec).
        if (!FRoot.empty() && ::getpid() == FOwner) {
            std::error_code ignored;
            std::filesystem::remove_all(FRoot, ignored);
        }
    }
    TTestHome(const TTestHome &) = delete;
    TTestHome &operator=(const TTestHome &) = delete;

private:
    std::string FRoot;
    pid_t FOwner = ::getpid();
};

const TTestHome GTestHome;

} // namespace
