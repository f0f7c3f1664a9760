#pragma once

#include "WhisperModel.h"

#include <memory>
#include <span>
#include <vector>

// The audio encoder: two convolutions with GELU (the second with stride 2), the positional
// embedding, the pre-LayerNorm transformer blocks and the final LayerNorm. One instance per
// transcription (or thread): its buffers, some 40 MB for the tiny model, are kept from one
// window to the next (and, held by a recogniser, from one transcription to the next) and given
// back when the encoder goes.
class WhisperEncoder {
public:
    explicit WhisperEncoder(const WhisperModel& model);
    ~WhisperEncoder();

    // mel: one window, [nMels × 3000] with the given row stride (frames per row of the
    // caller's buffer). Returns [1500 × state] row-major, held by the encoder until its next
    // window.
    std::span<const float> run(const float* mel, int melStride);
    // run(), the result copied out.
    std::vector<float> encode(const float* mel, int melStride);

private:
    struct Workspace;

    const WhisperModel& m_model;
    std::unique_ptr<Workspace> m_workspace;
};
