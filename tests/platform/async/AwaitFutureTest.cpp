/*
 * Tests awaitFuture from coroutines. awaitInto starts a QCoro task that records the value, the
 * text of any std::exception and its completion in a shared FutureOutcome, and each test pumps
 * events with waitUntil until the outcome is done. The cases are a QtConcurrent result, a
 * cancelled promise and a stored exception.
 */
#include "platform/async/AwaitFuture.h"

#include "TestSupport.h"

#include <QPromise>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace async;

namespace {

struct FutureOutcome {
    bool done = false;
    std::optional<int> value;
    QString error;
};

// The returned task is discarded and runs on by itself, so shared ownership keeps the outcome
// alive for the task's whole run.
QCoro::Task<> awaitInto(QFuture<int> future, std::shared_ptr<FutureOutcome> out)
{
    try {
        out->value = co_await awaitFuture(future);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

}  // namespace

TEST(AwaitFuture, GivesTheWorkersResult)
{
    auto out = std::make_shared<FutureOutcome>();
    awaitInto(QtConcurrent::run([] { return 6 * 7; }), out);
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 5000));
    EXPECT_EQ(out->value, 42);
    EXPECT_TRUE(out->error.isEmpty());
}

TEST(AwaitFuture, CancelledFutureGivesNothingInsteadOfCrashing)
{
    QPromise<int> promise;
    auto out = std::make_shared<FutureOutcome>();
    promise.start();
    awaitInto(promise.future(), out);
    // The promise has only started, so the coroutine is still suspended inside awaitFuture.
    EXPECT_FALSE(out->done);
    promise.future().cancel();
    promise.finish();
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 5000));
    // Cancellation is expected to end the await with an empty value and no exception.
    EXPECT_FALSE(out->value.has_value());
    EXPECT_TRUE(out->error.isEmpty());
}

TEST(AwaitFuture, StoredExceptionIsRethrown)
{
    QPromise<int> promise;
    auto out = std::make_shared<FutureOutcome>();
    promise.start();
    awaitInto(promise.future(), out);
    promise.setException(std::make_exception_ptr(std::runtime_error("worker failed")));
    promise.finish();
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 5000));
    EXPECT_FALSE(out->value.has_value());
    EXPECT_EQ(out->error, "worker failed");
}
