#pragma once

#include "WhisperModel.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Writes model files in the ggml Whisper layout. The tests, the benchmark and the fuzzer's
// seed corpus make their own models with it (tiny dimensions or the real ones, chosen weights).
class WhisperModelWriter {
public:
    // Fills one tensor's values (PyTorch order, row-major) given its name.
    using Fill = std::function<void(const std::string& name, std::span<float> values)>;

    // Matrices of two or more dimensions are written as f16 when hp.ftype is 1, except the
    // conv biases and positional embeddings, which stay f32 as in the published files.
    static std::vector<uint8_t> write(const WhisperHyperParameters& hp, const std::vector<float>& melFilters,
                                      const std::vector<std::string>& pieces, const Fill& fill);

    // Round-to-nearest-even float → half, as the published converter stores weights.
    static uint16_t floatToHalf(float value);
};
