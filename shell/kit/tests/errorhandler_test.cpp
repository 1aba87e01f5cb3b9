#include "errorhandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

[[gnu::noinline]] void Boom()
{
    throw std::runtime_error("boom");
}

[[gnu::noinline]] void ThrowPastNoexcept() noexcept
{
    Boom();
}

[[gnu::noinline]] void RaiseFault()
{
    std::raise(SIGFPE);
}

TEST(FatalErrorHandlers, TerminateWritesTheExceptionAndItsTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallFatalErrorHandlers();
            ThrowPastNoexcept();
        },
        "Fatal error: Unhandled exception! std::runtime_error: boom\r\nStack "
        "trace:\r\n[^\r]*Boom.*ThrowPastNoexcept");
}

TEST(FatalErrorHandlers, SignalWritesItsTraceAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallFatalErrorHandlers();
            RaiseFault();
        },
        ::testing::KilledBySignal(SIGFPE), "Fatal error: signal 8 .*Stack trace:\r\n.*RaiseFault");
}

} // namespace
