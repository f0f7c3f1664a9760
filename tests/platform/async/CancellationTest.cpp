/*
 * Tests CancellationSource and CancellationToken. Copies of a token share their source's state,
 * and cancel() runs each live registration once. A registration stops when it is dropped or reset,
 * and a context-bound callback is skipped once its QObject is gone. A source built from a parent
 * token follows the parent's cancellation but doesn't pass its own upward. Several cases probe
 * lifetimes: callbacks that drop registrations or destroy the source mid-cancel, and registrations
 * or children that outlive the other side.
 */
#include "platform/async/CancellationSource.h"
#include "platform/async/CancelledError.h"

#include <QObject>
#include <gtest/gtest.h>

#include <memory>

using namespace async;

TEST(Cancellation, DefaultTokenIsNeverCancelledAndThrowsNothing)
{
    CancellationToken token;
    EXPECT_FALSE(token.canBeCancelled());
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());
    int calls = 0;
    // A default token has no source, so nothing can ever run this callback.
    auto registration = token.onCancelled([&] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Cancellation, CancelReachesEveryCopyOnceAndThrowsCancelledError)
{
    CancellationSource source;
    const CancellationToken token = source.token();
    const CancellationToken copy = token;
    int calls = 0;
    auto registration = copy.onCancelled([&] { ++calls; });

    EXPECT_NO_THROW(token.throwIfCancelled());
    source.cancel();
    // The second cancel changes nothing, which is why calls stays at 1.
    source.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_TRUE(source.isCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(copy.throwIfCancelled(), CancelledError);
}

TEST(Cancellation, DroppedRegistrationIsNeverCalledAndLateRegistrationRunsAtOnce)
{
    CancellationSource source;
    int dropped = 0;
    {
        auto registration = source.token().onCancelled([&] { ++dropped; });
    }
    int reset = 0;
    auto resetRegistration = source.token().onCancelled([&] { ++reset; });
    // reset() unregisters just as the destructor does for the dropped registration above.
    resetRegistration.reset();
    source.cancel();
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(reset, 0);

    int late = 0;
    // A registration made after cancellation runs its callback at once, inside onCancelled.
    auto lateRegistration = source.token().onCancelled([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(Cancellation, CallbackMayDropAnotherRegistrationDuringCancel)
{
    CancellationSource source;
    int second = 0;
    CancellationToken::Registration secondRegistration;
    // The expected 0 holds only if callbacks run in registration order and a reset made during
    // cancel stops callbacks that haven't run yet.
    auto first = source.token().onCancelled([&] { secondRegistration.reset(); });
    secondRegistration = source.token().onCancelled([&] { ++second; });
    source.cancel();
    EXPECT_EQ(second, 0);
}

TEST(Cancellation, RegistrationOutlivingItsSourceIsHarmless)
{
    CancellationToken::Registration registration;
    {
        CancellationSource source;
        registration = source.token().onCancelled([] {});
    }
    registration.reset();  // the state is gone; nothing to touch
    SUCCEED();
}

TEST(Cancellation, ContextBoundCallbackSkipsDeadContext)
{
    CancellationSource source;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    auto registration = source.token().onCancelled(context.get(), [&] { ++calls; });
    context.reset();
    source.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(Cancellation, ChildFollowsParentButNotTheOtherWay)
{
    CancellationSource parent;
    CancellationSource child(parent.token());
    CancellationSource sibling(parent.token());
    child.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(sibling.isCancelled());

    parent.cancel();
    EXPECT_TRUE(sibling.isCancelled());

    // A source made from an already cancelled parent starts out cancelled.
    CancellationSource lateChild(parent.token());
    EXPECT_TRUE(lateChild.isCancelled());
}

TEST(Cancellation, ParentOutlivesDroppedChild)
{
    CancellationSource parent;
    {
        CancellationSource child(parent.token());
    }
    parent.cancel();  // the dropped child's link must not be called into freed memory
    EXPECT_TRUE(parent.isCancelled());
}

TEST(Cancellation, CallbackMayDestroyTheSourceThatIsCancelling)
{
    auto source = std::make_unique<CancellationSource>();
    int later = 0;
    // The source is captured by reference, so this callback destroys it while its cancel() is
    // still running.
    auto first = source->token().onCancelled([&] { source.reset(); });
    auto second = source->token().onCancelled([&] { ++later; });
    source->cancel();
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(later, 1) << "the tokens still share the request, so every callback runs";
}
