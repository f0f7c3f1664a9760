/*
 * Helpers for speech tests. collect starts a coroutine that drains a transcript segment stream
 * into a shared collector, so the caller can poll `ended` while the event loop runs. monoBuffers
 * and stereo48kBuffers convert int16 samples to floats and slice them into capture-sized buffers.
 */
#include "SpeechTestSupport.h"

namespace {

QCoro::Task<> drain(TranscriptSegmentStream stream, std::shared_ptr<StreamCollector> into)
{
    while (auto segment = co_await stream.next())
        into->segments.push_back(*segment);
    into->ended = true;
}

}  // namespace

std::shared_ptr<StreamCollector> collect(TranscriptSegmentStream stream)
{
    auto collector = std::make_shared<StreamCollector>();
    // drain is not awaited here; the shared_ptr it holds keeps the collector alive after collect
    // returns.
    drain(stream, collector);
    return collector;
}

std::vector<AudioBufferPtr> monoBuffers(const std::vector<std::int16_t>& samples, std::size_t frames)
{
    const auto floats = toFloat(samples);
    std::vector<AudioBufferPtr> buffers;
    for (std::size_t offset = 0; offset < floats.size(); offset += frames) {
        // The last buffer takes the remainder: 10000 samples at 4096 frames give buffers of 4096,
        // 4096 and 1808.
        const std::size_t count = std::min(frames, floats.size() - offset);
        buffers.push_back(AudioBuffer::fromMono(16000, std::span<const float>(floats.data() + offset, count)));
    }
    return buffers;
}

std::vector<AudioBufferPtr> stereo48kBuffers(const std::vector<std::int16_t>& samples, std::size_t frames)
{
    const auto floats = toFloat(samples);
    std::vector<float> up(floats.size() * 3);
    // Each 16 kHz sample is repeated three times to reach 48 kHz, so up[3], up[4] and up[5] all
    // come from floats[1].
    for (std::size_t k = 0; k < up.size(); ++k)
        up[k] = floats[k / 3];
    std::vector<AudioBufferPtr> buffers;
    for (std::size_t offset = 0; offset < up.size(); offset += frames) {
        const std::size_t count = std::min(frames, up.size() - offset);
        std::vector<float> left(up.begin() + offset, up.begin() + offset + count);
        std::vector<float> right(count, 0.0f);  // the far end only on one side
        buffers.push_back(AudioBuffer::fromPlanes(48000, {left, right}));
    }
    return buffers;
}
