#include "OperationGate.h"

OperationGate::OperationGate()
    : m_self(std::make_shared<OperationGate*>(this))
{
}

OperationGate::~OperationGate()
{
    *m_self = nullptr;
}

OperationGate::Turn& OperationGate::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_gate = std::move(other.m_gate);
    }
    return *this;
}

void OperationGate::Turn::release()
{
    if (!m_gate)
        return;
    if (OperationGate* gate = *m_gate)
        gate->leave();
    m_gate.reset();
}

bool OperationGate::EnterAwaiter::await_ready()
{
    OperationGate* gate = *m_gate;
    if (!gate || gate->m_busy)
        return !gate;
    gate->m_busy = true;
    return true;
}

void OperationGate::EnterAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    (*m_gate)->m_waiting.push_back(async::Wakeup::create(handle));
}

// A gate destroyed meanwhile gives an empty turn; the caller checks its own owner anyway.
OperationGate::Turn OperationGate::EnterAwaiter::await_resume()
{
    return Turn(m_gate);
}

void OperationGate::leave()
{
    // The gate passes straight to the next waiter, so nobody can slip in between.
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    auto next = std::move(m_waiting.front());
    m_waiting.pop_front();
    next->wake();
}
