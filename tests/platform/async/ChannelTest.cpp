/*
 * Tests Channel<T> as a single-consumer async queue. send() buffers values in order until next()
 * takes them; after finish(), next() gives an empty result once the buffer is drained, and later
 * sends are dropped. Copies of a channel share one state, so a copy passed to a consumer sees the
 * producer's sends. The collect coroutine has the shape of a real consumer loop. The tests check
 * that consumers resume on a later event-loop turn, that cancelling a waiting next() ends only
 * that consumer, that a second concurrent consumer is ended at once, and that move-only values
 * pass through.
 */
#include "platform/async/CancellationSource.h"
#include "platform/async/Channel.h"

#include "TestSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

using namespace async;

namespace {

struct Collected {
    QStringList values;
    bool ended = false;
};

// The consumer shape of a segment-collection task.
QCoro::Task<> collect(Channel<QString> channel, std::shared_ptr<Collected> out, CancellationToken token)
{
    // An empty result ends the loop; it comes after finish or when the token is cancelled.
    while (auto value = co_await channel.next(token))
        out->values << *value;
    out->ended = true;
}

QCoro::Task<> sumInto(Channel<std::unique_ptr<int>> channel, std::shared_ptr<int> into)
{
    while (auto value = co_await channel.next())
        *into += **value;
}

// Pumps the event loop for ms milliseconds by waiting on a condition that never holds; the result
// is ignored.
void spin(int ms)
{
    waitUntil([] { return false; }, ms);
}

}  // namespace

TEST(Channel, BuffersValuesSentBeforeTheConsumerAndKeepsOrder)
{
    Channel<QString> channel;
    for (int i = 0; i < 1000; ++i)
        channel.send(QString::number(i));
    channel.finish();
    channel.send("after finish");  // dropped silently
    // The send after finish was dropped, so the count stays at exactly 1000.
    EXPECT_EQ(channel.bufferedCount(), 1000u);

    auto out = std::make_shared<Collected>();
    collect(channel, out, {});
    ASSERT_TRUE(waitUntil([&] { return out->ended; }, 2000));
    ASSERT_EQ(out->values.size(), 1000);
    EXPECT_EQ(out->values.first(), "0");
    EXPECT_EQ(out->values.last(), "999");
}

TEST(Channel, WaitingConsumerGetsLaterSendsThenSeesTheEnd)
{
    Channel<QString> channel;
    auto out = std::make_shared<Collected>();
    // The consumer gets a copy, yet later sends on the original reach it, so the copies share the
    // buffer.
    collect(channel, out, {});
    spin(10);
    EXPECT_TRUE(out->values.isEmpty());

    channel.send("a");
    EXPECT_TRUE(out->values.isEmpty()) << "the consumer runs on a later turn, not inside send()";
    channel.send("b");
    ASSERT_TRUE(waitUntil([&] { return out->values.size() == 2; }, 2000));
    channel.send("c");
    ASSERT_TRUE(waitUntil([&] { return out->values.size() == 3; }, 2000));
    EXPECT_FALSE(out->ended);

    channel.finish();
    ASSERT_TRUE(waitUntil([&] { return out->ended; }, 2000));
    EXPECT_EQ(out->values, (QStringList{"a", "b", "c"}));
}

TEST(Channel, FinishWhileTheConsumerWaitsEndsTheStream)
{
    Channel<QString> channel;
    auto out = std::make_shared<Collected>();
    collect(channel, out, {});
    spin(10);
    channel.finish();
    ASSERT_TRUE(waitUntil([&] { return out->ended; }, 2000));
    EXPECT_TRUE(out->values.isEmpty());
}

TEST(Channel, CancellingTheWaitingConsumerResumesItWithTheEnd)
{
    Channel<QString> channel;
    CancellationSource source;
    auto out = std::make_shared<Collected>();
    collect(channel, out, source.token());
    channel.send("kept");
    ASSERT_TRUE(waitUntil([&] { return out->values.size() == 1; }, 2000));

    source.cancel();
    ASSERT_TRUE(waitUntil([&] { return out->ended; }, 2000));
    // Later sends stay buffered and never reach the cancelled consumer.
    channel.send("late");
    spin(10);
    EXPECT_EQ(out->values, QStringList{"kept"});
    // The late value waits in the buffer with no consumer (count 1) until the next consumer takes
    // it.
    EXPECT_EQ(channel.bufferedCount(), 1u);

    // The channel itself is unharmed: a new consumer takes over.
    auto next = std::make_shared<Collected>();
    collect(channel, next, {});
    channel.finish();
    ASSERT_TRUE(waitUntil([&] { return next->ended; }, 2000));
    EXPECT_EQ(next->values, QStringList{"late"});
}

TEST(Channel, ASecondConcurrentConsumerIsTurnedAwayWithoutStealing)
{
    Channel<QString> channel;
    auto first = std::make_shared<Collected>();
    auto second = std::make_shared<Collected>();
    collect(channel, first, {});
    collect(channel, second, {});
    // The second consumer ends with nothing before any send, and the first stays waiting for "x".
    ASSERT_TRUE(waitUntil([&] { return second->ended; }, 2000));
    channel.send("x");
    channel.finish();
    ASSERT_TRUE(waitUntil([&] { return first->ended; }, 2000));
    EXPECT_EQ(first->values, QStringList{"x"});
    EXPECT_TRUE(second->values.isEmpty());
}

TEST(Channel, MoveOnlyValues)
{
    Channel<std::unique_ptr<int>> channel;
    channel.send(std::make_unique<int>(5));
    channel.finish();
    auto got = std::make_shared<int>(0);
    // sumInto dereferences twice: once for next()'s result and once for the unique_ptr inside it.
    sumInto(channel, got);
    EXPECT_TRUE(waitUntil([&] { return *got == 5; }, 2000));
}
