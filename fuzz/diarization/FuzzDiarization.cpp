// Feeds arbitrary float samples (NaN, infinities, denormals, huge values) to the diarization
// engine, in two passes so that the cached prefix is exercised too. The input is tiled to a few
// seconds so that every stage, clustering included, runs.
#include "platform/diarization/ClassicalDiarizer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::size_t split = data[0];
    data += 1;
    size -= 1;
    std::vector<float> tile(size / sizeof(float));
    if (tile.empty())
        return 0;
    std::memcpy(tile.data(), data, tile.size() * sizeof(float));

    std::vector<float> samples;
    samples.reserve(64000);
    for (std::size_t i = 0; samples.size() < 64000; ++i)
        samples.push_back(tile[i % tile.size()] * float(1 + (i / tile.size()) % 3));

    ClassicalDiarizer engine{ClassicalDiarizer::Parameters()};
    const std::size_t first = samples.size() * split / 256;
    for (std::span<const float> part : {std::span<const float>(samples).first(first), std::span<const float>(samples)}) {
        for (const DiarizationSegment& s : engine.diarize(part)) {
            if (!std::isfinite(s.start) || !std::isfinite(s.end) || s.start >= s.end || s.start < 0)
                std::abort();
        }
    }
    return 0;
}
