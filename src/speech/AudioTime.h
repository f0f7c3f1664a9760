#pragma once

#include <cstdint>

// A start time of a buffer: a sample position at a sample rate.
struct AudioTime {
    std::int64_t sampleTime = 0;
    double sampleRate = 0.0;

    double seconds() const { return sampleRate > 0.0 ? double(sampleTime) / sampleRate : 0.0; }
};
