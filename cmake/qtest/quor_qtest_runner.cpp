// main() of a test folder's Qt Test runner: one program for all the folder's
// *_qtest.cpp files, each of which adds its test class (quor_qtest_runner.h).
//
//   <runner> <file>_qtest [Qt Test options and functions]   runs one file's class
//   <runner>                                                runs every class, each in a process of its own
//   <runner> --list                                         names the files
//
// ctest runs one file per test, under the name the file's own program had.
// The test sees argv[0] as that program's path too, so the application name
// stays what it was.
#include "quor_qtest_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef QUOR_QTEST_PREFIX
#define QUOR_QTEST_PREFIX ""
#endif

namespace {

struct Entry
{
    std::string name;
    quor::qtest::Main main;
};

std::vector<Entry> &Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

const Entry *Find(const std::string &name)
{
    for (const Entry &e : Entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

// Runs the entry with argv[0] named as the file's own program was.
int Run(const Entry &e, int argc, char **argv)
{
    std::string self = argv[0];
    const std::size_t slash = self.rfind('/');
    std::string program =
        (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + QUOR_QTEST_PREFIX + e.name;
    std::vector<char *> args(argv, argv + argc);
    args[0] = program.data();
    args.push_back(nullptr);
    return e.main(argc, args.data());
}

} // namespace

bool quor::qtest::Add(const char *file, Main main)
{
    std::string name = file;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    if (Find(name)) {
        std::fprintf(stderr, "two Qt Tests from files named %s\n", name.c_str());
        std::abort();
    }
    Entries().push_back({name, main});
    std::sort(Entries().begin(), Entries().end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return true;
}

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Entry &e : Entries())
            std::printf("%s\n", e.name.c_str());
        return 0;
    }
    if (argc >= 2 && argv[1][0] != '-') {
        const Entry *e = Find(argv[1]);
        if (!e) {
            std::fprintf(stderr, "%s: no Qt Test %s (--list names them)\n", argv[0], argv[1]);
            return 2;
        }
        argv[1] = argv[0];
        return Run(*e, argc - 1, argv + 1);
    }
    // Every class in turn, each in a fresh process, as ctest runs them.
    std::vector<std::string> failed;
    for (const Entry &e : Entries()) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 2;
        }
        if (pid == 0)
            _exit(Run(e, argc, argv));
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed.push_back(e.name);
    }
    for (const std::string &name : failed)
        std::fprintf(stderr, "FAILED: %s\n", name.c_str());
    std::printf("%zu of %zu Qt Tests passed\n", Entries().size() - failed.size(), Entries().size());
    return failed.empty() ? 0 : 1;
}
