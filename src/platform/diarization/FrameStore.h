#pragma once

#include "FrameAnalyzer.h"

#include <memory>
#include <vector>

// The features and level of every analysed frame of a recording, in fixed blocks: growing by an
// hour of frames never copies what is already stored, and clear() gives the memory back.
// The features with the finer cepstra are kept for a recording's first frames only (see
// keepFineFeatures): they serve its first minutes, and an hour of them would cost tens of MB.
class FrameStore {
public:
    // The features, the level, the telephone band's features, and the energy above that band.
    static constexpr std::size_t kStride = 2 * FrameAnalyzer::kFeatureDim + 2;
    static constexpr std::size_t kBlockFrames = 6000;                       // one minute
    // The features followed by the whole band's finer cepstra: the first kFeatureDim values are
    // the features themselves.
    static constexpr int kFineDim = FrameAnalyzer::kFeatureDim + FrameAnalyzer::kFineCepstra;

    std::size_t size() const { return m_count; }

    // Fine features are stored while the recording has at most this many frames; the frame after
    // gives them all back.
    void keepFineFeatures(std::size_t frames) { m_fineLimit = frames; }
    // Whether every frame stored has its fine features.
    bool hasFineFeatures() const { return m_count <= m_fineLimit; }

    void push(const FrameAnalyzer::Result& r)
    {
        constexpr std::size_t D = FrameAnalyzer::kFeatureDim;
        if (m_count % kBlockFrames == 0)
            m_blocks.push_back(std::make_unique<float[]>(kBlockFrames * kStride));
        float* slot = at(m_count);
        std::copy(r.features.begin(), r.features.end(), slot);
        slot[D] = r.levelDb;
        std::copy(r.phoneFeatures.begin(), r.phoneFeatures.end(), slot + D + 1);
        slot[2 * D + 1] = r.highBandDb;
        if (m_count < m_fineLimit) {
            if (m_count % kBlockFrames == 0)
                m_fineBlocks.push_back(std::make_unique<float[]>(kBlockFrames * kFineDim));
            float* fine = m_fineBlocks[m_count / kBlockFrames].get() + (m_count % kBlockFrames) * kFineDim;
            std::copy(r.features.begin(), r.features.end(), fine);
            std::copy(r.fineCepstra.begin(), r.fineCepstra.end(), fine + D);
        } else if (!m_fineBlocks.empty()) {
            std::vector<std::unique_ptr<float[]>>().swap(m_fineBlocks);
        }
        ++m_count;
    }

    const float* features(std::size_t frame) const { return at(frame); }
    float level(std::size_t frame) const { return at(frame)[FrameAnalyzer::kFeatureDim]; }
    const float* phoneFeatures(std::size_t frame) const { return at(frame) + FrameAnalyzer::kFeatureDim + 1; }
    float highBandDb(std::size_t frame) const { return at(frame)[2 * FrameAnalyzer::kFeatureDim + 1]; }
    // Only while hasFineFeatures().
    const float* fineFeatures(std::size_t frame) const { return m_fineBlocks[frame / kBlockFrames].get() + (frame % kBlockFrames) * kFineDim; }

    std::vector<float> levels() const
    {
        std::vector<float> out(m_count);
        for (std::size_t i = 0; i < m_count; ++i)
            out[i] = level(i);
        return out;
    }

    void clear()
    {
        std::vector<std::unique_ptr<float[]>>().swap(m_blocks);
        std::vector<std::unique_ptr<float[]>>().swap(m_fineBlocks);
        m_count = 0;
    }

private:
    float* at(std::size_t frame) const { return m_blocks[frame / kBlockFrames].get() + (frame % kBlockFrames) * kStride; }

    std::vector<std::unique_ptr<float[]>> m_blocks;
    std::vector<std::unique_ptr<float[]>> m_fineBlocks;
    std::size_t m_fineLimit = 0;
    std::size_t m_count = 0;
};
