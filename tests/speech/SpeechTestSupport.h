#pragma once

#include "TestSpeech.h"
#include "platform/audio/AudioBuffer.h"
#include "speech/SpeechServiceProtocol.h"

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

#include <memory>
#include <vector>

// Collects a segment stream until it ends; `ended` turns true then.
struct StreamCollector {
    std::vector<TranscriptSegment> segments;
    bool ended = false;
};
std::shared_ptr<StreamCollector> collect(TranscriptSegmentStream stream);

// Capture-sized float buffers (16 kHz mono, or 48 kHz stereo by sample repetition).
std::vector<AudioBufferPtr> monoBuffers(const std::vector<std::int16_t>& samples, std::size_t frames = 4096);
std::vector<AudioBufferPtr> stereo48kBuffers(const std::vector<std::int16_t>& samples, std::size_t frames = 4800);

namespace detail {
template <typename T>
struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
}  // namespace detail

// Runs a task to its end on the event loop and rethrows its exception (QCoro::waitFor of 0.8
// never returns when the task throws).
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    detail::runInto(std::move(task), outcome);
    QEventLoop loop;
    while (!outcome->done)
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
