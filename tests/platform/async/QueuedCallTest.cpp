/*
 * Tests queuedCall: the callable runs on a later event-loop turn, not inside queuedCall itself,
 * and is skipped if its context QObject is destroyed first.
 */
#include "platform/async/QueuedCall.h"

#include "TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>

#include <memory>

using namespace async;

TEST(QueuedCall, RunsOnALaterTurnEvenOnTheSameThread)
{
    QObject context;
    int calls = 0;
    queuedCall(&context, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(waitUntil([&] { return calls == 1; }, 1000));
}

TEST(QueuedCall, SkipsACallWhoseContextDied)
{
    int calls = 0;
    auto context = std::make_unique<QObject>();
    queuedCall(context.get(), [&] { ++calls; });
    context.reset();
    // Once the marker's call has run, the first call's turn is taken to have passed, so calls
    // still at 0 means it was skipped.
    QObject marker;
    bool later = false;
    queuedCall(&marker, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }, 1000));
    EXPECT_EQ(calls, 0);
}
