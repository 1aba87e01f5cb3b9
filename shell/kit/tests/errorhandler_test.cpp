/*
 * Checks the fatal error handlers in child processes that are meant to die, with the parent
 * matching what they wrote to stderr, and checks trace capture in this process, from several
 * threads and at its limits. The handlers are installed inside the death statements, so they take
 * effect in the child alone.
 */
#include "errorhandler.h"

#include <gtest/gtest.h>

#include "stacktrace.h"

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Out of line, like the other throwing functions here, because the tests look for its name in the
// trace.
[[gnu::noinline]] void Boom()
{
    throw std::runtime_error("boom");
}

[[gnu::noinline]] void ThrowPastNoexcept() noexcept
{
    // An exception that leaves a noexcept function ends in std::terminate.
    Boom();
}

[[gnu::noinline]] void RaiseFault()
{
    std::raise(SIGFPE);
}

TEST(FatalErrorHandlers, TerminateWritesTheExceptionAndItsTrace)
{
    // The child starts the test program anew instead of going on from a fork, which is sounder
    // when threads exist.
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

[[gnu::noinline]] void ThrowOnWorker(int n)
{
    throw std::runtime_error(std::to_string(n));
}

// Threads that throw at once each get the trace of their own throw: the
// walks and look-ups share one lock, the records are per thread.
TEST(StackTraces, ThreadsThrowingAtOnceGetTheirOwnTraces)
{
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&good, t] {
            for (int i = 0; i < 20; ++i) {
                try {
                    // Each throw has its own number: thread 2, round 5 throws "205".
                    ThrowOnWorker(t * 100 + i);
                } catch (const std::exception &e) {
                    const QString trace = TStackTraceHlp::ExceptionStackTrace(e);
                    const QStringList lines = trace.split(QStringLiteral("\r\n"));
                    if (!lines.isEmpty() && lines.first().contains(QStringLiteral("ThrowOnWorker(int)")) &&
                        lines.size() <= StackTraceMaxFrames)
                        ++good;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // Four threads with twenty throws each.
    EXPECT_EQ(good.load(), 80);
}

TEST(StackTraces, CaptureKeepsToTheLimit)
{
    void *addresses[StackTraceMaxFrames];
    // The limit is the highest index, not the count: limit 1 fills two entries. An array of
    // StackTraceMaxFrames therefore goes with StackTraceMaxFrames - 1, as below.
    EXPECT_EQ(TStackTraceHlp::CaptureStackTrace(0, addresses, 1), 2);
    EXPECT_EQ(TStackTraceHlp::CaptureStackTrace(0, addresses, -1), 0);
    EXPECT_EQ(TStackTraceHlp::CaptureStackTrace(0, nullptr, 5), 0);
    EXPECT_LE(TStackTraceHlp::CaptureStackTrace(0, addresses, StackTraceMaxFrames - 1), StackTraceMaxFrames);
    EXPECT_EQ(TStackTraceHlp::FormatStackTrace(addresses, 0), QString());
}

} // namespace
