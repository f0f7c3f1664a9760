#pragma once

#include "platform/async/OnWorker.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

// Holds the next piece of work handed to a worker thread (async::onWorker) until released, so
// that a test acts at a chosen point while it runs, with no race. Only that one piece waits; any
// other work the code under test hands to a worker must have ended before the gate is made.
class WorkerGate {
public:
    WorkerGate()
    {
        async::setWorkerObserver([state = m_state] {
            if (!state->armed.exchange(false))
                return;
            state->offMainThread = QThread::currentThread() != state->mainThread;
            state->entered = true;
            state->open.acquire();
        });
    }
    ~WorkerGate()
    {
        release();
        async::setWorkerObserver({});
    }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    // The held work has started, and waits.
    bool entered() const { return m_state->entered; }
    bool ranOffTheMainThread() const { return m_state->offMainThread; }
    void release()
    {
        if (!m_state->released.exchange(true))
            m_state->open.release();
    }

private:
    // Shared with the worker, which may still be leaving the wait when the gate goes.
    struct State {
        QThread* mainThread = QThread::currentThread();
        std::atomic<bool> armed{true};
        std::atomic<bool> entered{false};
        std::atomic<bool> offMainThread{false};
        std::atomic<bool> released{false};
        QSemaphore open;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
