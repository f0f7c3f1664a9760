#pragma once

#include "FrameAnalyzer.h"

#include <memory>
#include <vector>

// The features and level of every analysed frame of a recording, in fixed blocks: growing by an
// hour of frames never copies what is already stored, and clear() gives the memory back.
class FrameStore {
public:
    static constexpr std::size_t kStride = FrameAnalyzer::kFeatureDim + 1;  // features, then level
    static constexpr std::size_t kBlockFrames = 6000;                       // one minute

    std::size_t size() const { return m_count; }

    void push(const float* features, float levelDb)
    {
        if (m_count % kBlockFrames == 0)
            m_blocks.push_back(std::make_unique<float[]>(kBlockFrames * kStride));
        float* slot = at(m_count);
        std::copy(features, features + FrameAnalyzer::kFeatureDim, slot);
        slot[FrameAnalyzer::kFeatureDim] = levelDb;
        ++m_count;
    }

    const float* features(std::size_t frame) const { return at(frame); }
    float level(std::size_t frame) const { return at(frame)[FrameAnalyzer::kFeatureDim]; }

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
