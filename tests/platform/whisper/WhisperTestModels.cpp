#include "WhisperTestModels.h"
#include "WhisperVocabulary.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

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

namespace {

// The values std::uniform_real_distribution<float> draws from a 32-bit generator, without the
// two logarithms it takes per draw (most of the time of writing a model).
float uniform(std::mt19937& rng, float low, float high)
{
    float r = float(rng()) / 4294967296.0f;
    if (r >= 1.0f)
        r = std::nextafter(1.0f, 0.0f);
    return r * (high - low) + low;
}

}  // namespace

WhisperModelWriter::Fill randomWeights(uint32_t seed, float scale)
{
    return [seed, scale](const std::string& name, std::span<float> values) {
        std::mt19937 rng(seed + uint32_t(std::hash<std::string>{}(name)));
        const bool gain = name.find("ln") != std::string::npos && name.ends_with(".weight");
        for (float& v : values)
            v = gain ? 1.0f + uniform(rng, -scale, scale) : uniform(rng, -scale, scale);
    };
}

std::vector<uint8_t> randomModel(const WhisperHyperParameters& hp, uint32_t seed)
{
    return WhisperModelWriter::write(hp, melFilters(hp.nMels), pieces(), randomWeights(seed));
}

std::vector<uint8_t> languageModel(int winner, int ftype)
{
    auto hp = tinyHyperParameters(ftype, 16, 1, 32);
    hp.nVocab = kMultilingualVocab;
    const auto random = randomWeights(7);
    auto fill = [&](const std::string& name, std::span<float> v) {
        random(name, v);
        if (name == "decoder.ln.bias")
            v[0] = 2.5f;
        if (name == "decoder.token_embedding.weight") {
            v[size_t(kFirstLanguage + winner) * 16] = 3.0f;
            v[size_t(1) * 16] = 4.0f;  // " Hello"
        }
    };
    return WhisperModelWriter::write(hp, melFilters(hp.nMels), pieces(), fill);
}

// A model whose output is known by construction. Every block's weights are zero, so the state
// after position p is token embedding + positional embedding, and the positional embedding
// (10 × larger) points along axis p: the logits after position p favour the tokens whose
// embedding lies along axis p, in the order of their lengths. The decoy tokens along the same
// axes are stronger but forbidden by the rules at that step. With a perturbation, every other
// weight is small and random: the text stays, but the log-probabilities then follow the audio.
std::vector<uint8_t> scriptedModel(float perturbation)
{
    constexpr int TS = kTimestampBegin;
    auto hp = tinyHyperParameters(0, 16, 1, 16);
    struct Pick {
        int token;
        int axis;
        float strength;
    };
    const Pick picks[] = {
        {TS + 20, 2, 1.0f}, {TS + 250, 2, 1.2f}, {4, 2, 1.3f},  // first: <|0.40|>; too late; text
        {1, 3, 1.0f},  // " Hello"
        {2, 4, 1.0f},  // " world"
        {TS + 60, 5, 1.0f}, {TS + 10, 5, 1.2f},  // <|1.20|>; decreasing
        {TS + 70, 6, 1.0f}, {5, 6, 1.2f},  // <|1.40|>; text where a timestamp must come
        {3, 7, 1.0f}, {TS + 150, 7, 1.2f},  // " again"; a third timestamp in a row
        {TS + 100, 8, 1.0f},  // <|2.00|>
        {kEot, 9, 1.0f},
    };
    const auto random = randomWeights(5, perturbation);
    auto fill = [&](const std::string& name, std::span<float> v) {
        const bool scripted = name == "decoder.positional_embedding" || name == "decoder.token_embedding.weight";
        if (perturbation > 0.0f && !scripted) {
            random(name, v);
            return;
        }
        std::fill(v.begin(), v.end(), 0.0f);
        if (name.ends_with("ln.weight") || name.ends_with("ln_post.weight"))
            std::fill(v.begin(), v.end(), 1.0f);
        if (name == "decoder.positional_embedding")
            for (int p = 0; p < 16; ++p)
                v[size_t(p) * 16 + size_t(p)] = 80.0f;
        if (name == "decoder.token_embedding.weight")
            for (const Pick& pick : picks)
                v[size_t(pick.token) * 16 + size_t(pick.axis)] = 8.0f * pick.strength;
    };
    return WhisperModelWriter::write(hp, melFilters(hp.nMels), pieces(), fill);
}

std::vector<uint8_t> englishOnlyModel()
{
    auto hp = tinyHyperParameters(0, 8, 1, 16);
    hp.nVocab = WhisperVocabulary::kEnglishOnlyVocabSize;
    std::vector<std::string> all = pieces();
    for (int i = int(all.size()); i < 50256; ++i)
        all.push_back("t" + std::to_string(i));
    return WhisperModelWriter::write(hp, melFilters(hp.nMels), all, randomWeights(3));
}

std::shared_ptr<WhisperRecognizer> recognizerFor(const std::vector<uint8_t>& bytes)
{
    return std::make_shared<WhisperRecognizer>(WhisperModel::parse(bytes.data(), bytes.size()));
}

std::vector<float> noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, 0.1f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

}  // namespace WhisperTestModels
