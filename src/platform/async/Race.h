#pragma once

#include "platform/async/RaceResult.h"
#include "platform/async/Wakeup.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace async {

namespace detail {

// What `co_await a` yields inside a QCoro coroutine, with void mapped to std::monostate.
template<typename A>
using RawAwaitValueT = typename QCoro::detail::awaitable_return_type<std::remove_cvref_t<
    decltype(std::declval<QCoro::detail::TaskPromiseBase&>().await_transform(std::declval<A&>()))>>::type;

template<typename A>
using RaceValueT = std::conditional_t<std::is_void_v<RawAwaitValueT<A>>, std::monostate, RawAwaitValueT<A>>;

template<typename A, typename B>
struct RaceState {
    std::optional<RaceResult<RaceValueT<A>, RaceValueT<B>>> result;
    std::exception_ptr error;
    bool decided = false;
    std::shared_ptr<Wakeup> waiter;

    void decide()
    {
        decided = true;
        if (waiter)
            waiter->wake();
    }
};

// Owns one racer for as long as it runs, so a loser that finishes after the race was decided
// writes into the shared state (and is ignored) instead of into a frame that has gone.
template<std::size_t Index, typename Awaitable, typename State>
QCoro::Task<void> raceDriver(Awaitable awaitable, std::shared_ptr<State> state)
{
    try {
        if constexpr (std::is_void_v<RawAwaitValueT<Awaitable>>) {
            co_await awaitable;
            if (!state->decided) {
                state->result.emplace(std::in_place_index<Index>, std::monostate{});
                state->decide();
            }
        } else {
            auto value = co_await awaitable;
            if (!state->decided) {
                state->result.emplace(std::in_place_index<Index>, std::move(value));
                state->decide();
            }
        }
    } catch (...) {
        if (!state->decided) {
            state->error = std::current_exception();
            state->decide();
        }
    }
}

template<typename State>
struct RaceDecidedAwaiter {
    std::shared_ptr<State> state;
    bool await_ready() const { return state->decided; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = Wakeup::create(handle); }
    void await_resume() const {}
};

}  // namespace detail

// Resumes with whichever of two awaitables finishes first, and its value (an exception of the
// first to finish is rethrown). The loser is abandoned, not stopped: it runs on in its own frame
// and its late result is dropped; a loser that never finishes stays suspended for good. So race
// a wait that can be stopped, and stop it afterwards:
//
//     CancellationSource timeout(token);
//     auto waiting = race(resultTask.waitFinished(), sleepFor(2s, timeout.token()));
//     auto result = co_await waiting;
//     timeout.cancel();
//
// When the first awaitable finishes without suspending, the second is not started at all.
// The awaitables are moved into the race; anything QCoro can co_await works.
template<typename A, typename B>
QCoro::Task<RaceResult<detail::RaceValueT<A>, detail::RaceValueT<B>>> race(A first, B second)
{
    using State = detail::RaceState<A, B>;
    auto state = std::make_shared<State>();
    auto firstDriver = detail::raceDriver<0>(std::move(first), state);
    std::optional<QCoro::Task<void>> secondDriver;
    if (!state->decided)
        secondDriver.emplace(detail::raceDriver<1>(std::move(second), state));
    co_await detail::RaceDecidedAwaiter<State>{state};
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->result);
}

}  // namespace async
