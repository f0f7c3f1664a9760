#include "WhisperDecoder.h"

#include "WhisperError.h"
#include "WhisperKernels.h"

#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <cmath>

WhisperDecoder::WhisperDecoder(const WhisperModel& model)
    : m_model(model)
{
    const auto& hp = model.hyperParameters();
    const size_t S = size_t(hp.nTextState), L = size_t(hp.nTextLayer);
    m_selfKeys.resize(L * size_t(hp.nTextCtx) * S);
    m_selfValues.resize(m_selfKeys.size());
    m_crossKeys.resize(L * WhisperModel::kAudioCtx * S);
    m_crossValues.resize(m_crossKeys.size());
    for (auto* buffer : {&m_x, &m_h, &m_q, &m_k, &m_v, &m_attn})
        buffer->resize(S);
    m_mlp.resize(4 * S);
}

void WhisperDecoder::setAudio(const float* encoded)
{
    const auto& hp = m_model.hyperParameters();
    const size_t S = size_t(hp.nTextState);
    const size_t layerSize = WhisperModel::kAudioCtx * S;
    // Matrices held in f16 are widened one at a time for the product over the window.
    std::vector<float> widened;
    auto project = [&](const WhisperModel::Linear& layer, float* out) {
        WhisperModel::Linear f32 = layer;
        if (!f32.weight) {
            widened.resize(size_t(layer.in) * size_t(layer.out));
            for (size_t i = 0; i < widened.size(); ++i)
                widened[i] = WhisperKernels::halfToFloat(layer.weightF16[i]);
            f32.weight = widened.data();
        }
        WhisperKernels::linear(encoded, WhisperModel::kAudioCtx, f32, out);
    };
    for (int l = 0; l < hp.nTextLayer; ++l) {
        const auto& block = m_model.decoder().blocks[size_t(l)];
        project(block.crossAttn.key, m_crossKeys.data() + l * layerSize);
        project(block.crossAttn.value, m_crossValues.data() + l * layerSize);
    }
    m_position = 0;
}

namespace {

WhisperKernels::GemvJob job(const WhisperModel::Linear& layer, const float* x, float* y)
{
    WhisperKernels::GemvJob j;
    j.w16 = layer.weightF16;
    j.w32 = layer.weightF16 ? nullptr : layer.weight;
    j.rows = layer.out;
    j.cols = layer.in;
    j.x = x;
    j.bias = layer.bias;
    j.y = y;
    return j;
}

// Dot product with independent lanes (vectorises without reassociation).
float dot(const float* a, const float* b, int n)
{
    constexpr int kLanes = 8;
    float acc[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] += a[i + l] * b[i + l];
    float sum = 0.0f;
    for (int l = 0; l < kLanes; ++l)
        sum += acc[l];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

}  // namespace

void WhisperDecoder::attend(const float* q, const float* keys, const float* values, int count, float* out)
{
    // Plain loops rather than BLAS: the products are a few thousand short rows, where a
    // library call (and its threading) costs more than the arithmetic. The positions are cut
    // into fixed blocks, each (head, block) a task giving its own maximum, sum of exponentials
    // and weighted sum; the blocks are then merged in order. The blocks depend on the count
    // alone, so the result is the same on any number of threads, and the 1500 audio positions
    // of the cross-attention keep every core busy.
    const auto& hp = m_model.hyperParameters();
    const int S = hp.nTextState, H = hp.nTextHead, D = S / H;
    const float scale = 1.0f / std::sqrt(float(D));
    const int blocks = (count + kAttentionBlock - 1) / kAttentionBlock;
    const size_t tasks = size_t(H) * size_t(blocks);
    const size_t partSize = size_t(D) + 2;  // max, sum, D weighted values
    if (m_parts.size() < tasks * partSize)
        m_parts.resize(tasks * partSize);
    auto runTask = [&](size_t task, float* scores) {
        const int head = int(task / size_t(blocks)), block = int(task % size_t(blocks));
        const size_t off = size_t(head) * size_t(D);
        const int j0 = block * kAttentionBlock, j1 = std::min(count, j0 + kAttentionBlock);
        float maxv = -INFINITY;
        for (int j = j0; j < j1; ++j) {
            scores[j - j0] = scale * dot(keys + size_t(j) * S + off, q + off, D);
            maxv = std::max(maxv, scores[j - j0]);
        }
        float* part = m_parts.data() + task * partSize;
        float* o = part + 2;
        std::fill(o, o + D, 0.0f);
        float sum = 0.0f;
        for (int j = j0; j < j1; ++j) {
            const float w = WhisperKernels::fastExp(scores[j - j0] - maxv);
            sum += w;
            const float* v = values + size_t(j) * S + off;
            for (int d = 0; d < D; ++d)
                o[d] += w * v[d];
        }
        part[0] = maxv;
        part[1] = sum;
    };
    // A few short rows are not worth waking the workers for.
    if (size_t(count) * size_t(S) < 64 * 1024) {
        float scores[kAttentionBlock];
        for (size_t t = 0; t < tasks; ++t)
            runTask(t, scores);
    } else {
        WhisperKernels::parallelTasks(tasks, [&](size_t t) {
            float scores[kAttentionBlock];
            runTask(t, scores);
        });
    }
    for (int head = 0; head < H; ++head) {
        const float* first = m_parts.data() + size_t(head) * size_t(blocks) * partSize;
        float maxv = -INFINITY;
        for (int b = 0; b < blocks; ++b)
            maxv = std::max(maxv, first[size_t(b) * partSize]);
        float* o = out + size_t(head) * size_t(D);
        std::fill(o, o + D, 0.0f);
        float total = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            const float* part = first + size_t(b) * partSize;
            const float f = WhisperKernels::fastExp(part[0] - maxv);
            total += f * part[1];
            for (int d = 0; d < D; ++d)
                o[d] += f * part[2 + d];
        }
        const float inv = 1.0f / total;
        for (int d = 0; d < D; ++d)
            o[d] *= inv;
    }
}

void WhisperDecoder::feed(int token, std::span<float> logits)
{
    using namespace WhisperKernels;
    const auto& hp = m_model.hyperParameters();
    const auto& dec = m_model.decoder();
    const int S = hp.nTextState;
    if (m_position >= hp.nTextCtx)
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper decoder text context is full");
    if (token < 0 || token >= hp.nVocab)
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper token out of range");

    const float* pos = dec.positionalEmbedding + size_t(m_position) * S;
    for (int i = 0; i < S; ++i)
        m_x[size_t(i)] = dec.embeddingAt(size_t(token) * S + size_t(i)) + pos[i];

    const size_t selfLayer = size_t(hp.nTextCtx) * S;
    const size_t crossLayer = WhisperModel::kAudioCtx * size_t(S);
    for (int l = 0; l < hp.nTextLayer; ++l) {
        const auto& block = dec.blocks[size_t(l)];
        float* keys = m_selfKeys.data() + l * selfLayer;
        float* values = m_selfValues.data() + l * selfLayer;

        layerNorm(m_x.data(), 1, S, block.attnLn, m_h.data());
        // The three projections of one input in one pass over the workers.
        const GemvJob qkv[3] = {job(block.attn.query, m_h.data(), m_q.data()),
                                job(block.attn.key, m_h.data(), keys + size_t(m_position) * S),
                                job(block.attn.value, m_h.data(), values + size_t(m_position) * S)};
        gemvBatch(qkv);
        // Causal by construction: only positions up to this one are in the cache.
        attend(m_q.data(), keys, values, m_position + 1, m_attn.data());
        linear(m_attn.data(), 1, block.attn.out, m_x.data(), true);

        layerNorm(m_x.data(), 1, S, block.crossAttnLn, m_h.data());
        linear(m_h.data(), 1, block.crossAttn.query, m_q.data());
        attend(m_q.data(), m_crossKeys.data() + l * crossLayer, m_crossValues.data() + l * crossLayer,
               WhisperModel::kAudioCtx, m_attn.data());
        linear(m_attn.data(), 1, block.crossAttn.out, m_x.data(), true);

        layerNorm(m_x.data(), 1, S, block.mlpLn, m_h.data());
        linear(m_h.data(), 1, block.mlp0, m_mlp.data());
        gelu(m_mlp.data(), m_mlp.size());
        linear(m_mlp.data(), 1, block.mlp2, m_x.data(), true);
    }
    ++m_position;

    if (!logits.empty()) {
        if (logits.size() != size_t(hp.nVocab))
            throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper logits buffer has the wrong size");
        layerNorm(m_x.data(), 1, S, dec.ln, m_h.data());
        GemvJob vocab;
        vocab.w16 = dec.tokenEmbeddingF16;
        vocab.w32 = dec.tokenEmbeddingF16 ? nullptr : dec.tokenEmbedding;
        vocab.rows = hp.nVocab;
        vocab.cols = S;
        vocab.x = m_h.data();
        vocab.y = logits.data();
        gemvBatch(std::span<const GemvJob>(&vocab, 1));
    }
}
