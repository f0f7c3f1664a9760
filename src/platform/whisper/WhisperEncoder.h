#pragma once

#include "WhisperModel.h"

#include <vector>

// The audio encoder: two convolutions with GELU (the second with stride 2), the positional
// embedding, the pre-LayerNorm transformer blocks and the final LayerNorm. Stateless: every
// call uses its own buffers, so one encoder serves several threads.
class WhisperEncoder {
public:
    explicit WhisperEncoder(const WhisperModel& model);

    // mel: one window, [nMels × 3000] with the given row stride (frames per row of the
    // caller's buffer). Returns [1500 × state] row-major.
    std::vector<float> encode(const float* mel, int melStride) const;

private:
    const WhisperModel& m_model;
};
