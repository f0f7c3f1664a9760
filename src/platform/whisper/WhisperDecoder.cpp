#include "WhisperDecoder.h"

#include "WhisperError.h"
#include "WhisperKernels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAudioCtx = WhisperModel::kAudioCtx;
constexpr int kMlpSlice = 64;  // hidden units per MLP task
constexpr int kVocabBlock = 256;  // rows of the output projection per task

int tilesFor(int count) { return (count + WhisperKernels::keyTileWidth() - 1) / WhisperKernels::keyTileWidth(); }

}  // namespace

WhisperDecoder::WhisperDecoder(const WhisperModel& model)
    : m_model(model)
    , m_state(model.hyperParameters().nTextState)
    , m_heads(model.hyperParameters().nTextHead)
    , m_headSize(m_state / m_heads)
    , m_layers(model.hyperParameters().nTextLayer)
    , m_textCtx(model.hyperParameters().nTextCtx)
{
    const size_t cache = size_t(m_layers) * size_t(m_textCtx) * size_t(m_state);
    m_selfKeys.reset(new float[cache]);
    m_selfValues.reset(new float[cache]);
    m_crossKeyHead = size_t(tilesFor(kAudioCtx)) * size_t(WhisperKernels::keyTileWidth()) * size_t(m_headSize);
    m_crossKeys.resize(size_t(m_layers) * size_t(m_heads) * m_crossKeyHead);
    m_crossValues.resize(size_t(m_layers) * size_t(kAudioCtx) * size_t(m_state));
    m_x.resize(size_t(m_state));
    m_h.resize(size_t(m_state));
    const int tasks = std::max(m_heads, (4 * m_state + kMlpSlice - 1) / kMlpSlice);
    m_shares.resize(size_t(tasks) * size_t(m_state));
}

WhisperDecoder::~WhisperDecoder() = default;

void WhisperDecoder::setAudio(const float* encoded)
{
    using namespace WhisperKernels;
    const int S = m_state, H = m_heads, D = m_headSize;
    std::vector<float> keys(size_t(kAudioCtx) * size_t(S)), values(keys.size()), scratch;
    for (int l = 0; l < m_layers; ++l) {
        const auto& cross = m_model.decoder().blocks[size_t(l)].crossAttn;
        product(encoded, kAudioCtx, cross.key, nullptr, keys.data(), false, scratch);
        product(encoded, kAudioCtx, cross.value, cross.value.bias, values.data(), false, scratch);
        parallelTasks(size_t(H), [&](size_t head) {
            const size_t lh = size_t(l) * size_t(H) + head;
            packKeyTiles(keys.data() + head * size_t(D), size_t(S), kAudioCtx, D, m_crossKeys.data() + lh * m_crossKeyHead);
            uint16_t* v = m_crossValues.data() + lh * size_t(kAudioCtx) * size_t(D);
            for (int j = 0; j < kAudioCtx; ++j)
                toHalf(values.data() + size_t(j) * size_t(S) + head * size_t(D), size_t(D), v + size_t(j) * size_t(D));
        });
    }
    m_position = 0;
}

template <typename Task>
void WhisperDecoder::addShares(int count, const float* bias, Task task)
{
    const size_t S = size_t(m_state);
    WhisperKernels::parallelTasks(size_t(count), [&](size_t i) {
        float* share = m_shares.data() + i * S;
        std::fill(share, share + S, 0.0f);
        task(int(i), share);
    });
    float* x = m_x.data();
    if (bias) {
        for (size_t c = 0; c < S; ++c)
            x[c] += bias[c];
    }
    for (int i = 0; i < count; ++i) {
        const float* share = m_shares.data() + size_t(i) * S;
        for (size_t c = 0; c < S; ++c)
            x[c] += share[c];
    }
}

void WhisperDecoder::selfAttentionHead(int layer, int head, float* share)
{
    using namespace WhisperKernels;
    const auto& attn = m_model.decoder().blocks[size_t(layer)].attn;
    const int S = m_state, D = m_headSize;
    const size_t rows = size_t(head) * size_t(D);
    const size_t cacheHead = (size_t(layer) * size_t(m_heads) + size_t(head)) * size_t(m_textCtx) * size_t(D);
    float* keys = m_selfKeys.get() + cacheHead;
    float* values = m_selfValues.get() + cacheHead;
    thread_local std::vector<float> scratch;
    if (scratch.size() < size_t(2 * D))
        scratch.resize(size_t(2 * D));
    float* q = scratch.data();
    float* o = q + D;
    auto rowsOf = [&](const WhisperModel::Linear& l, const float* bias, float* y) {
        gemvRows(l.weightF16 ? l.weightF16 + rows * size_t(S) : nullptr, l.weightF16 ? nullptr : l.weight + rows * size_t(S),
                 D, S, m_h.data(), bias ? bias + rows : nullptr, y);
    };
    rowsOf(attn.query, attn.query.bias, q);
    rowsOf(attn.key, nullptr, keys + size_t(m_position) * size_t(D));
    rowsOf(attn.value, attn.value.bias, values + size_t(m_position) * size_t(D));
    // Causal by construction: only positions up to this one are in the cache.
    const int count = m_position + 1;
    thread_local std::vector<float> scores;
    if (scores.size() < size_t(count))
        scores.resize(size_t(count));
    rowScores(q, keys, count, D, 1.0f / std::sqrt(float(D)), scores.data());
    const float inv = 1.0f / softmaxInPlace(scores.data(), count);
    weightedValues(scores.data(), values, count, D, o);
    for (int d = 0; d < D; ++d)
        o[d] *= inv;
    const auto& out = attn.out;
    gemvInputMajor(out.weightF16 ? out.weightF16 + rows * size_t(S) : nullptr, out.weightF16 ? nullptr : out.weight + rows * size_t(S),
                   D, S, o, share);
}

void WhisperDecoder::crossAttentionHead(int layer, int head, float* share)
{
    using namespace WhisperKernels;
    const auto& cross = m_model.decoder().blocks[size_t(layer)].crossAttn;
    const int S = m_state, D = m_headSize;
    const size_t rows = size_t(head) * size_t(D);
    const size_t lh = size_t(layer) * size_t(m_heads) + size_t(head);
    thread_local std::vector<float> scratch;
    if (scratch.size() < size_t(2 * D))
        scratch.resize(size_t(2 * D));
    float* q = scratch.data();
    float* o = q + D;
    const auto& query = cross.query;
    gemvRows(query.weightF16 ? query.weightF16 + rows * size_t(S) : nullptr,
             query.weightF16 ? nullptr : query.weight + rows * size_t(S), D, S, m_h.data(), query.bias + rows, q);
    thread_local std::vector<float> scores;
    const size_t padded = size_t(tilesFor(kAudioCtx)) * size_t(keyTileWidth());
    if (scores.size() < padded)
        scores.resize(padded);
    tileScores(q, m_crossKeys.data() + lh * m_crossKeyHead, kAudioCtx, D, 1.0f / std::sqrt(float(D)), scores.data());
    const float inv = 1.0f / softmaxInPlace(scores.data(), kAudioCtx);
    weightedValues(scores.data(), m_crossValues.data() + lh * size_t(kAudioCtx) * size_t(D), kAudioCtx, D, o);
    for (int d = 0; d < D; ++d)
        o[d] *= inv;
    const auto& out = cross.out;
    gemvInputMajor(out.weightF16 ? out.weightF16 + rows * size_t(S) : nullptr, out.weightF16 ? nullptr : out.weight + rows * size_t(S),
                   D, S, o, share);
}

void WhisperDecoder::mlpSlice(int layer, int slice, float* share)
{
    using namespace WhisperKernels;
    const auto& block = m_model.decoder().blocks[size_t(layer)];
    const int S = m_state;
    const int first = slice * kMlpSlice, n = std::min(kMlpSlice, 4 * S - first);
    const size_t off = size_t(first) * size_t(S);
    float m[kMlpSlice];
    const auto& up = block.mlp0;
    gemvRows(up.weightF16 ? up.weightF16 + off : nullptr, up.weightF16 ? nullptr : up.weight + off, n, S, m_h.data(),
             up.bias + first, m);
    for (int i = 0; i < n; ++i)
        m[i] = 0.5f * m[i] * (1.0f + fastErf(m[i] * 0.70710678118654752f));
    const auto& down = block.mlp2;
    gemvInputMajor(down.weightF16 ? down.weightF16 + off : nullptr, down.weightF16 ? nullptr : down.weight + off, n, S, m,
                   share);
}

void WhisperDecoder::feed(int token, std::span<float> logits)
{
    using namespace WhisperKernels;
    const auto& hp = m_model.hyperParameters();
    const auto& dec = m_model.decoder();
    const int S = m_state;
    if (m_position >= m_textCtx)
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper decoder text context is full");
    if (token < 0 || token >= hp.nVocab)
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper token out of range");
    if (!logits.empty() && logits.size() != size_t(hp.nVocab))
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper logits buffer has the wrong size");

    const float* pos = dec.positionalEmbedding + size_t(m_position) * size_t(S);
    for (int i = 0; i < S; ++i)
        m_x[size_t(i)] = dec.embeddingAt(size_t(token) * size_t(S) + size_t(i)) + pos[i];

    for (int l = 0; l < m_layers; ++l) {
        const auto& block = dec.blocks[size_t(l)];
        layerNorm(m_x.data(), 1, S, block.attnLn, m_h.data());
        addShares(m_heads, block.attn.out.bias, [&](int head, float* share) { selfAttentionHead(l, head, share); });
        layerNorm(m_x.data(), 1, S, block.crossAttnLn, m_h.data());
        addShares(m_heads, block.crossAttn.out.bias, [&](int head, float* share) { crossAttentionHead(l, head, share); });
        layerNorm(m_x.data(), 1, S, block.mlpLn, m_h.data());
        addShares((4 * S + kMlpSlice - 1) / kMlpSlice, block.mlp2.bias,
                  [&](int slice, float* share) { mlpSlice(l, slice, share); });
    }
    ++m_position;

    if (!logits.empty()) {
        layerNorm(m_x.data(), 1, S, dec.ln, m_h.data());
        const int blocks = (hp.nVocab + kVocabBlock - 1) / kVocabBlock;
        parallelTasks(size_t(blocks), [&](size_t b) {
            const int r0 = int(b) * kVocabBlock, n = std::min(kVocabBlock, hp.nVocab - r0);
            const size_t off = size_t(r0) * size_t(S);
            gemvRows(dec.tokenEmbeddingF16 ? dec.tokenEmbeddingF16 + off : nullptr,
                     dec.tokenEmbeddingF16 ? nullptr : dec.tokenEmbedding + off, n, S, m_h.data(), nullptr,
                     logits.data() + r0);
        });
    }
}
