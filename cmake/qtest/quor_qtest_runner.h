// Read before every Qt Test file of a test folder's runner (-include): the
// test file's QTEST_MAIN(Class) (and QTEST_GUILESS_MAIN, QTEST_APPLESS_MAIN,
// QTEST_MAIN_WRAPPER) then adds the class to the runner under the file's
// name instead of defining main(). The runner's main() runs the file named
// on its command line, or every file in turn.
#pragma once

#include <QtTest/qtest.h>

namespace quor::qtest {
using Main = int (*)(int argc, char **argv);
// Adds the test of the file (its path, as __FILE__ gives it) to the runner.
bool Add(const char *file, Main main);
} // namespace quor::qtest

// Qt's own body of main(), in a function of the file's test class.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                                  \
    static int quor_qtest_main_##TestObject(int argc, char *argv[])                                          \
    {                                                                                                        \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        __VA_ARGS__                                                                                          \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }                                                                                                        \
    [[maybe_unused]] static const bool quor_qtest_added_##TestObject =                                       \
        ::quor::qtest::Add(__FILE__, quor_qtest_main_##TestObject);
