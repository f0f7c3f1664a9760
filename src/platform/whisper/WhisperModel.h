#pragma once

#include "WhisperVocabulary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct WhisperHyperParameters {
    int32_t nVocab = 0;
    int32_t nAudioCtx = 0;
    int32_t nAudioState = 0;
    int32_t nAudioHead = 0;
    int32_t nAudioLayer = 0;
    int32_t nTextCtx = 0;
    int32_t nTextState = 0;
    int32_t nTextHead = 0;
    int32_t nTextLayer = 0;
    int32_t nMels = 0;
    int32_t ftype = 0;  // 0: f32 matrices, 1: f16 matrices
};

// A Whisper model read from a ggml model file. Matrices stay in the file's precision, f16 or
// f32, and are widened as products read them. Each is held in the order its product reads it:
// the encoder's, and the decoder's cross-attention keys and values (products over a window's
// 1500 rows), and the decoder's attention outputs and second MLP layer (products it splits
// over their inputs) as Wᵀ; the decoder's other matrices, read a row at a time, as W. Vectors
// are f32. The object is immutable after parse(): one instance serves any number of
// concurrent transcriptions.
class WhisperModel {
public:
    // y = x·Wᵀ + b, W [out × in] (bias may be absent).
    struct Linear {
        const float* weight = nullptr;  // W in f32, or null when the file holds it in f16
        const float* bias = nullptr;
        int in = 0;
        int out = 0;
        const uint16_t* weightF16 = nullptr;  // W as stored in an f16 file (else null)
        // Stored as Wᵀ, [in × out] row-major, instead of W [out × in] row-major.
        bool inputMajor = false;
        float weightAt(size_t i) const;  // W[i / in][i % in], whichever way it is held
    };
    struct Norm {
        const float* weight = nullptr;
        const float* bias = nullptr;
    };
    struct Attention {
        Linear query, key, value, out;  // key has no bias
    };
    struct Block {
        Norm attnLn;
        Attention attn;
        Norm crossAttnLn;  // decoder only
        Attention crossAttn;  // decoder only
        Norm mlpLn;
        Linear mlp0, mlp2;
    };
    struct Encoder {
        Linear conv1;  // [state × (mels·3)], column = channel·3 + tap
        Linear conv2;  // [state × (state·3)]
        const float* positionalEmbedding = nullptr;  // [audio ctx × state]
        std::vector<Block> blocks;
        Norm lnPost;
    };
    struct Decoder {
        // [vocab × state], also the output projection: f32 (tokenEmbedding) or, when the file
        // holds it in f16, as stored (tokenEmbeddingF16); the other pointer is null.
        const float* tokenEmbedding = nullptr;
        const uint16_t* tokenEmbeddingF16 = nullptr;
        float embeddingAt(size_t i) const;
        const float* positionalEmbedding = nullptr;  // [text ctx × state]
        std::vector<Block> blocks;
        Norm ln;
    };

    static constexpr int32_t kMagic = 0x67676d6c;
    static constexpr int kFftBins = 201;  // 400-point FFT
    static constexpr int kAudioCtx = 1500;  // 30 s of 10 ms frames after the stride-2 stem

    // Reads a model from the bytes of a model file; throws WhisperError(InvalidModel) with a
    // description of the first problem. Never reads outside [data, data + size).
    static std::shared_ptr<const WhisperModel> parse(const uint8_t* data, size_t size);
    // parse() of a file, mapped rather than read, each tensor's pages released once copied:
    // loading needs little more memory than the model itself. Throws WhisperError (Io when
    // the file cannot be read).
    static std::shared_ptr<const WhisperModel> load(const std::string& path);

    // The tensors a model with these dimensions consists of: name and shape in PyTorch order
    // (outermost first), in file order.
    static std::vector<std::pair<std::string, std::vector<int64_t>>> tensorLayout(const WhisperHyperParameters& hp);

    const WhisperHyperParameters& hyperParameters() const { return m_hp; }
    const std::vector<float>& melFilters() const { return m_melFilters; }  // [mels × 201]
    const WhisperVocabulary& vocabulary() const { return *m_vocabulary; }
    // False for an English-only (".en") model, which has no language tokens in its prompt and
    // always transcribes English.
    bool isMultilingual() const { return m_vocabulary->isMultilingual(); }
    const Encoder& encoder() const { return m_encoder; }
    const Decoder& decoder() const { return m_decoder; }
    // Total number of weights, for logs.
    size_t parameterCount() const;

private:
    WhisperModel() = default;
    static std::shared_ptr<const WhisperModel> parse(const uint8_t* data, size_t size, bool releaseAsRead);
    void bindWeights();

    WhisperHyperParameters m_hp;
    std::vector<float> m_melFilters;
    std::unique_ptr<WhisperVocabulary> m_vocabulary;
    std::vector<std::pair<std::string, std::vector<float>>> m_tensors;
    std::vector<std::pair<std::string, std::vector<uint16_t>>> m_halfTensors;  // decoder matrices
    Encoder m_encoder;
    Decoder m_decoder;
};
