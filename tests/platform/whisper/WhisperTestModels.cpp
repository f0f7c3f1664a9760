#include "WhisperTestModels.h"

#include <random>

namespace WhisperTestModels {

std::vector<std::string> pieces()
{
    return {" ", " Hello", " world", " again", " oops", " bad", "(", " (", "\xe2\x99", "\xaa",
            "a", "b", "c", " -", "'", "!", " '", "\xc3", "\xa9", "z"};
}

WhisperHyperParameters tinyHyperParameters(int ftype, int state, int layers, int textCtx)
{
    WhisperHyperParameters hp;
    hp.nVocab = kVocab;
    hp.nAudioCtx = 1500;
    hp.nAudioState = state;
    hp.nAudioHead = 2;
    hp.nAudioLayer = layers;
    hp.nTextCtx = textCtx;
    hp.nTextState = state;
    hp.nTextHead = 2;
    hp.nTextLayer = layers;
    hp.nMels = 8;
    hp.ftype = ftype;
    return hp;
}

std::vector<float> melFilters(int nMels)
{
    std::vector<float> f(size_t(nMels) * 201, 0.0f);
    // Overlapping triangles spread over the bins, like a real filterbank.
    const double width = 201.0 / (nMels + 1);
    for (int m = 0; m < nMels; ++m) {
        for (int k = 0; k < 201; ++k) {
            const double centre = (m + 1) * width;
            const double d = 1.0 - std::abs(k - centre) / width;
            f[size_t(m) * 201 + size_t(k)] = d > 0 ? float(d * 0.01) : 0.0f;
        }
    }
    return f;
}

WhisperModelWriter::Fill randomWeights(uint32_t seed, float scale)
{
    return [seed, scale](const std::string& name, std::span<float> values) {
        std::mt19937 rng(seed + uint32_t(std::hash<std::string>{}(name)));
        std::uniform_real_distribution<float> dist(-scale, scale);
        const bool gain = name.find("ln") != std::string::npos && name.ends_with(".weight");
        for (float& v : values)
            v = gain ? 1.0f + dist(rng) : dist(rng);
    };
}

std::vector<uint8_t> randomModel(const WhisperHyperParameters& hp, uint32_t seed)
{
    return WhisperModelWriter::write(hp, melFilters(hp.nMels), pieces(), randomWeights(seed));
}

}  // namespace WhisperTestModels
