/*
 * Tests LimitedWorker::run, which runs a callable under a time limit and resolves to a Result
 * holding an optional value and a refused flag. start() launches a detached coroutine that stores
 * the Result in a shared Outcome and marks it done. The single test walks one worker through three
 * calls: one given up at its limit, one refused while the stalled work still runs, and one
 * answered normally once that work has ended.
 */
#include "platform/async/LimitedWorker.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace std::chrono_literals;

namespace {

template <typename R>
struct Outcome {
    bool done = false;
    async::LimitedWorker::Result<R> result;
};

// Outcome is fixed to int because every callable here returns int. The coroutine lambda takes its
// inputs as parameters, so its frame owns copies instead of references into start's stack frame,
// which ends when start returns.
template <typename F>
std::shared_ptr<Outcome<int>> start(async::LimitedWorker& worker, F work, std::chrono::milliseconds limit)
{
    auto out = std::make_shared<Outcome<int>>();
    [](async::LimitedWorker& w, F f, std::chrono::milliseconds l, std::shared_ptr<Outcome<int>> o) -> QCoro::Task<> {
        o->result = co_await w.run(std::move(f), l);
        o->done = true;
    }(worker, std::move(work), limit, out);
    return out;
}

}  // namespace

// A call that outlasts its limit is given up; while it still runs, the next one is refused
// without being started; once it has ended, calls run again and answer.
TEST(LimitedWorker, AStalledCallIsGivenUpAndNoOtherStartsBesideIt)
{
    async::LimitedWorker worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};

    // This callable blocks on released until release.set_value(). With a 50 ms limit, the Result
    // arrives empty and not refused, while isBusy() stays true.
    auto stalled = start(worker, [&calls, released] { ++calls; released.wait(); return 1; }, 50ms);
    ASSERT_TRUE(waitUntil([&] { return stalled->done; }, 10000));
    EXPECT_FALSE(stalled->result.value.has_value());
    EXPECT_FALSE(stalled->result.refused);
    EXPECT_TRUE(worker.isBusy());

    auto refused = start(worker, [&calls] { ++calls; return 2; }, 10s);
    ASSERT_TRUE(waitUntil([&] { return refused->done; }, 10000));
    EXPECT_FALSE(refused->result.value.has_value());
    EXPECT_TRUE(refused->result.refused);
    // calls is still 1, which shows the refused callable was never started.
    EXPECT_EQ(calls.load(), 1);

    release.set_value();
    // isBusy() clears only after the stalled callable has returned, so the test waits for that
    // before the next call.
    ASSERT_TRUE(waitUntil([&] { return !worker.isBusy(); }, 10000));
    auto answered = start(worker, [&calls] { ++calls; return 3; }, 10s);
    ASSERT_TRUE(waitUntil([&] { return answered->done; }, 10000));
    EXPECT_EQ(answered->result.value, 3);
    EXPECT_FALSE(answered->result.refused);
    EXPECT_EQ(calls.load(), 2);
}
