/*
 * Runs the Whisper text decoder one token at a time over cross-attention keys and values prepared
 * per window. setAudio must come first: it projects the encoded window through every layer's cross
 * key and value weights, packs the keys into tiles and the values into f16, and resets the
 * position; feed throws until then. Each feed adds the positional embedding to the token's
 * embedding and runs every layer as three addShares passes, where workers write private rows of
 * m_shares that are then summed serially into m_x. Each pass also appends this position's
 * self-attention key and value to the cache, and with logits the normalised state is projected
 * onto the vocabulary.
 */
#include "WhisperDecoder.h"

#include "WhisperError.h"
#include "WhisperKernels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAudioCtx = WhisperModel::kAudioCtx;
// With state 512 the MLP has 4·512 = 2048 hidden units, giving 32 tasks of 64.
constexpr int kMlpSlice = 64;  // hidden units per MLP task
constexpr int kVocabBlock = 256;  // rows of the output projection per task

// Rounds up to whole key tiles: if the width were 16, 1500 positions would take 94 tiles, or 1504
// slots.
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
    // The self cache covers the full text context of every layer; new[] without an initialiser
    // leaves the floats unwritten.
    const size_t cache = size_t(m_layers) * size_t(m_textCtx) * size_t(m_state);
    m_selfKeys.reset(new float[cache]);
    m_selfValues.reset(new float[cache]);
    m_x.resize(size_t(m_state));
    m_h.resize(size_t(m_state));
    // m_shares needs one S-wide row per task in the widest pass, for example S=384 with 6 heads
    // giving max(6, 1536/64 = 24) = 24 rows.
    const int tasks = std::max(m_heads, (4 * m_state + kMlpSlice - 1) / kMlpSlice);
    m_shares.resize(size_t(tasks) * size_t(m_state));
}

WhisperDecoder::~WhisperDecoder() = default;

void WhisperDecoder::setAudio(const float* encoded)
{
    using namespace WhisperKernels;
    const int S = m_state, H = m_heads, D = m_headSize;
    // Every element of these is written below (the key tiles' padding with zeros).
    m_crossKeyHead = size_t(tilesFor(kAudioCtx)) * size_t(keyTileWidth()) * size_t(D);
    uint16_t* crossKeys = m_crossKeys.atLeast(size_t(m_layers) * size_t(H) * m_crossKeyHead);
    uint16_t* crossValues = m_crossValues.atLeast(size_t(m_layers) * size_t(kAudioCtx) * size_t(S));
    float* keys = m_audioKeys.atLeast(size_t(kAudioCtx) * size_t(S));
    float* values = m_audioValues.atLeast(size_t(kAudioCtx) * size_t(S));
    for (int l = 0; l < m_layers; ++l) {
        const auto& cross = m_model.decoder().blocks[size_t(l)].crossAttn;
        // Keys are projected without a bias, values with theirs, into float scratch that is reused
        // for every layer.
        product(encoded, kAudioCtx, cross.key, nullptr, keys, false, m_weights);
        product(encoded, kAudioCtx, cross.value, cross.value.bias, values, false, m_weights);
        // Heads are independent: each packs its D columns (row stride S) of the keys into tiles
        // and converts its value columns to f16 row by row into its own region.
        parallelTasks(size_t(H), [&](size_t head) {
            const size_t lh = size_t(l) * size_t(H) + head;
            packKeyTiles(keys + head * size_t(D), size_t(S), kAudioCtx, D, crossKeys + lh * m_crossKeyHead);
            uint16_t* v = crossValues + lh * size_t(kAudioCtx) * size_t(D);
            for (int j = 0; j < kAudioCtx; ++j)
                toHalf(values + size_t(j) * size_t(S) + head * size_t(D), size_t(D), v + size_t(j) * size_t(D));
        });
    }
    // A new window invalidates the self cache, so decoding restarts at position 0.
    m_position = 0;
}

template <typename Task>
void WhisperDecoder::addShares(int count, const float* bias, Task task)
{
    const size_t S = size_t(m_state);
    // Each task zeroes its own row first because inputsOf adds into the share rather than
    // assigning it.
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
    // The shares are summed serially in task order after every task has finished, so the
    // floating-point order of additions never depends on scheduling.
    for (int i = 0; i < count; ++i) {
        const float* share = m_shares.data() + size_t(i) * S;
        for (size_t c = 0; c < S; ++c)
            x[c] += share[c];
    }
}

namespace {

// y = rows [first, first + count) of W times x (+ bias of those rows).
void rowsOf(const WhisperModel::Linear& l, size_t first, int count, const float* x, const float* bias, float* y)
{
    // Row-major W: row r starts at r·in. Only the pointer matching the layer's stored weights is
    // passed, the other one null.
    const size_t off = first * size_t(l.in);
    WhisperKernels::gemvRows(l.weightF16 ? l.weightF16 + off : nullptr, l.weightF16 ? nullptr : l.weight + off, count,
                             l.in, x, bias ? bias + first : nullptr, y);
}

// y += the share of inputs [first, first + count) of an input-major W, given those inputs a.
void inputsOf(const WhisperModel::Linear& l, size_t first, int count, const float* a, float* y)
{
    // Input-major W: input i's weights start at i·out, so this slice covers inputs [first,
    // first+count) and adds to all out outputs.
    const size_t off = first * size_t(l.out);
    WhisperKernels::gemvInputMajor(l.weightF16 ? l.weightF16 + off : nullptr, l.weightF16 ? nullptr : l.weight + off,
                                   count, l.out, a, y);
}

// A head's query and output vectors, per thread.
float* headScratch(int D)
{
    // thread_local so concurrent head tasks never share it; it only grows, with the query in the
    // first D floats and the head output at q + D.
    thread_local std::vector<float> scratch;
    if (scratch.size() < size_t(2 * D))
        scratch.resize(size_t(2 * D));
    return scratch.data();
}

float* scoreScratch(size_t n)
{
    // Grows per thread to the largest count seen; cross-attention asks for the tile-padded length.
    thread_local std::vector<float> scores;
    if (scores.size() < n)
        scores.resize(n);
    return scores.data();
}

// The rest of one head once its scores are in: softmax, the weighted values, and the head's
// share of the output projection (its D inputs, from row `first` of the input-major matrix).
template <typename V>
void headOutput(float* scores, const V* values, int count, int D, const WhisperModel::Linear& out, size_t first,
                float* o, float* share)
{
    // The weighted sum is scaled by the reciprocal of softmaxInPlace's result once it is complete,
    // D multiplications rather than one per score.
    const float inv = 1.0f / WhisperKernels::softmaxInPlace(scores, count);
    WhisperKernels::weightedValues(scores, values, count, D, o);
    for (int d = 0; d < D; ++d)
        o[d] *= inv;
    inputsOf(out, first, D, o, share);
}

}  // namespace

void WhisperDecoder::selfAttentionHead(int layer, int head, float* share)
{
    const auto& attn = m_model.decoder().blocks[size_t(layer)].attn;
    const int D = m_headSize;
    const size_t first = size_t(head) * size_t(D);
    // Cache layout is [layer][head][textCtx][D]; with 6 heads, layer 1 and head 2 start at
    // (1·6+2)·textCtx·D.
    const size_t cacheHead = (size_t(layer) * size_t(m_heads) + size_t(head)) * size_t(m_textCtx) * size_t(D);
    float* keys = m_selfKeys.get() + cacheHead;
    float* values = m_selfValues.get() + cacheHead;
    float* q = headScratch(D);
    rowsOf(attn.query, first, D, m_h.data(), attn.query.bias, q);
    // This position's key (no bias) and value are stored before scoring, so count includes the
    // token itself.
    rowsOf(attn.key, first, D, m_h.data(), nullptr, keys + size_t(m_position) * size_t(D));
    rowsOf(attn.value, first, D, m_h.data(), attn.value.bias, values + size_t(m_position) * size_t(D));
    // Causal by construction: only positions up to this one are in the cache.
    const int count = m_position + 1;
    float* scores = scoreScratch(size_t(count));
    WhisperKernels::rowScores(q, keys, count, D, 1.0f / std::sqrt(float(D)), scores);
    headOutput(scores, values, count, D, attn.out, first, q + D, share);
}

void WhisperDecoder::crossAttentionHead(int layer, int head, float* share)
{
    const auto& cross = m_model.decoder().blocks[size_t(layer)].crossAttn;
    const int D = m_headSize;
    const size_t first = size_t(head) * size_t(D);
    const size_t lh = size_t(layer) * size_t(m_heads) + size_t(head);
    float* q = headScratch(D);
    rowsOf(cross.query, first, D, m_h.data(), cross.query.bias, q);
    // Scratch is sized to whole tiles of keys, but headOutput uses only the first kAudioCtx
    // scores.
    float* scores = scoreScratch(size_t(tilesFor(kAudioCtx)) * size_t(WhisperKernels::keyTileWidth()));
    WhisperKernels::tileScores(q, m_crossKeys.data() + lh * m_crossKeyHead, kAudioCtx, D, 1.0f / std::sqrt(float(D)),
                               scores);
    headOutput(scores, m_crossValues.data() + lh * size_t(kAudioCtx) * size_t(D), kAudioCtx, D, cross.out, first, q + D,
               share);
}

void WhisperDecoder::mlpSlice(int layer, int slice, float* share)
{
    const auto& block = m_model.decoder().blocks[size_t(layer)];
    const size_t first = size_t(slice) * size_t(kMlpSlice);
    // The last slice may be short: n = min(64, 4S − first).
    const int n = std::min(kMlpSlice, 4 * m_state - int(first));
    float m[kMlpSlice];
    rowsOf(block.mlp0, first, n, m_h.data(), block.mlp0.bias, m);
    for (int i = 0; i < n; ++i)
        m[i] = 0.5f * m[i] * (1.0f + WhisperKernels::fastErf(m[i] * 0.70710678118654752f));
    inputsOf(block.mlp2, first, n, m, share);
}

void WhisperDecoder::feed(int token, std::span<float> logits)
{
    using namespace WhisperKernels;
    const auto& hp = m_model.hyperParameters();
    const auto& dec = m_model.decoder();
    const int S = m_state;
    // The cross buffers are unallocated until setAudio, so null data marks a decoder without
    // audio.
    if (!m_crossKeys.data())
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper decoder has no audio");
    // The cache holds m_textCtx rows per head, and this step writes row m_position.
    if (m_position >= m_textCtx)
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper decoder text context is full");
    if (token < 0 || token >= hp.nVocab)
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper token out of range");
    // An empty span only advances the state; a non-empty one must hold exactly nVocab floats.
    if (!logits.empty() && logits.size() != size_t(hp.nVocab))
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper logits buffer has the wrong size");

    const float* pos = dec.positionalEmbedding + size_t(m_position) * size_t(S);
    for (int i = 0; i < S; ++i)
        m_x[size_t(i)] = dec.embeddingAt(size_t(token) * size_t(S) + size_t(i)) + pos[i];

    for (int l = 0; l < m_layers; ++l) {
        const auto& block = dec.blocks[size_t(l)];
        // Each sub-layer reads the normalised m_h while its shares and bias go into the residual
        // m_x.
        layerNorm(m_x.data(), 1, S, block.attnLn, m_h.data());
        addShares(m_heads, block.attn.out.bias, [&](int head, float* share) { selfAttentionHead(l, head, share); });
        layerNorm(m_x.data(), 1, S, block.crossAttnLn, m_h.data());
        addShares(m_heads, block.crossAttn.out.bias, [&](int head, float* share) { crossAttentionHead(l, head, share); });
        layerNorm(m_x.data(), 1, S, block.mlpLn, m_h.data());
        addShares((4 * S + kMlpSlice - 1) / kMlpSlice, block.mlp2.bias,
                  [&](int slice, float* share) { mlpSlice(l, slice, share); });
    }
    // The position advances only after every layer has written its cache row at the old position.
    ++m_position;

    if (!logits.empty()) {
        layerNorm(m_x.data(), 1, S, dec.ln, m_h.data());
        // For example, nVocab 1000 gives 4 blocks, the last holding 1000 − 768 = 232 rows.
        const int blocks = (hp.nVocab + kVocabBlock - 1) / kVocabBlock;
        parallelTasks(size_t(blocks), [&](size_t b) {
            const int r0 = int(b) * kVocabBlock, n = std::min(kVocabBlock, hp.nVocab - r0);
            const size_t off = size_t(r0) * size_t(S);
            // The token embedding doubles as the output matrix, one row per token, read in f16
            // when present.
            gemvRows(dec.tokenEmbeddingF16 ? dec.tokenEmbeddingF16 + off : nullptr,
                     dec.tokenEmbeddingF16 ? nullptr : dec.tokenEmbedding + off, n, S, m_h.data(), nullptr,
                     logits.data() + r0);
        });
    }
}
