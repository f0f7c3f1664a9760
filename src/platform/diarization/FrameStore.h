#pragma once

#include "FrameAnalyzer.h"

#include <memory>
#include <vector>

// The features and level of every analysed frame of a recording, in fixed blocks: growing by an
// hour of frames never copies what is already stored, and clear() gives the memory back.
class FrameStore {
public:
    // The features, the level, the telephone band's features, and the energy above that band.
    static constexpr std::size_t kStride = 2 * FrameAnalyzer::kFeatureDim + 2;
    static constexpr std::size_t kBlockFrames = 6000;                       // one minute

    std::size_t size() const { return m_count; }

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
        ++m_count;
    }

    const float* features(std::size_t frame) const { return at(frame); }
    float level(std::size_t frame) const { return at(frame)[FrameAnalyzer::kFeatureDim]; }
    const float* phoneFeatures(std::size_t frame) const { return at(frame) + FrameAnalyzer::kFeatureDim + 1; }
    float highBandDb(std::size_t frame) const { return at(frame)[2 * FrameAnalyzer::kFeatureDim + 1]; }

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
        m_count = 0;
    }

private:
    float* at(std::size_t frame) const { return m_blocks[frame / kBlockFrames].get() + (frame % kBlockFrames) * kStride; }

    std::vector<std::unique_ptr<float[]>> m_blocks;
    std::size_t m_count = 0;
};
