#pragma once

// Model files with the dimensions of the published tiny and base models and random f16
// weights, for the Whisper benchmarks (the real models are downloads; what is timed depends on
// the dimensions, not on the values).
#include "WhisperModel.h"
#include "WhisperModelWriter.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace WhisperBenchModels {

struct Dimensions {
    const char* name;  // "tiny", "base"
    int state, heads, layers;
};

inline constexpr Dimensions kTiny{"tiny", 384, 6, 4};
inline constexpr Dimensions kBase{"base", 512, 8, 6};

inline WhisperHyperParameters hyperParameters(const Dimensions& d)
{
    WhisperHyperParameters hp;
    hp.nVocab = 51865;
    hp.nAudioCtx = 1500;
    hp.nAudioState = d.state;
    hp.nAudioHead = d.heads;
    hp.nAudioLayer = d.layers;
    hp.nTextCtx = 448;
    hp.nTextState = d.state;
    hp.nTextHead = d.heads;
    hp.nTextLayer = d.layers;
    hp.nMels = 80;
    hp.ftype = 1;
    return hp;
}

inline std::vector<uint8_t> modelFile(const WhisperHyperParameters& hp)
{
    std::vector<float> filters(80 * 201);
    for (int m = 0; m < 80; ++m)
        for (int k = 0; k < 201; ++k)
            filters[size_t(m) * 201 + size_t(k)] = std::abs(k - 2.5 * m) < 3 ? 0.02f : 0.0f;
    std::vector<std::string> pieces;
    for (int i = 0; i < 50257; ++i)
        pieces.push_back(i == 220 ? std::string(" ") : "p" + std::to_string(i));
    // Uniform values with the spread of N(0, 0.05), from a cheap generator: the base model has
    // 74 million of them.
    std::mt19937 rng(42);
    auto fill = [&](const std::string& name, std::span<float> v) {
        const bool gain = name.find("ln") != std::string::npos && name.ends_with(".weight");
        for (float& x : v) {
            const float u = (float(rng() >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f) * 0.0866f;
            x = gain ? 1.0f + u : u;
        }
    };
    return WhisperModelWriter::write(hp, filters, pieces, fill);
}

}  // namespace WhisperBenchModels
