#pragma once

#include "platform/async/Wakeup.h"

#include <coroutine>
#include <deque>
#include <memory>

// Lets the meeting operations (start, pause, resume, stop, dismiss) run one at a time: each
// awaits its turn, in call order, and holds the gate until it ends. Main thread only.
//
//     auto turn = co_await gate.enter();   // released when `turn` goes out of scope
class OperationGate {
public:
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<OperationGate*> gate) : m_gate(std::move(gate)) {}
        Turn(Turn&& other) noexcept : m_gate(std::move(other.m_gate)) {}
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }
        void release();

    private:
        std::shared_ptr<OperationGate*> m_gate;
    };

    class EnterAwaiter {
    public:
        explicit EnterAwaiter(std::shared_ptr<OperationGate*> gate) : m_gate(std::move(gate)) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Turn await_resume();

    private:
        std::shared_ptr<OperationGate*> m_gate;
    };

    OperationGate();
    ~OperationGate();
    OperationGate(const OperationGate&) = delete;
    OperationGate& operator=(const OperationGate&) = delete;

    EnterAwaiter enter() { return EnterAwaiter(m_self); }
    bool isBusy() const { return m_busy; }

private:
    void leave();

    bool m_busy = false;
    std::deque<std::shared_ptr<async::Wakeup>> m_waiting;
    // Turns refer to the gate through this cell, which the gate clears when it goes away.
    std::shared_ptr<OperationGate*> m_self;
};
