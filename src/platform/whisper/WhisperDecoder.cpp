#include "WhisperDecoder.h"

#include "WhisperError.h"
#include "WhisperKernels.h"

#include <cblas.h>

#include <algorithm>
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
    m_scores.resize(size_t(hp.nTextHead) * std::max<size_t>(WhisperModel::kAudioCtx, size_t(hp.nTextCtx)));
}

void WhisperDecoder::setAudio(const float* encoded)
{
    const auto& hp = m_model.hyperParameters();
    const size_t S = size_t(hp.nTextState);
    const size_t layerSize = WhisperModel::kAudioCtx * S;
    for (int l = 0; l < hp.nTextLayer; ++l) {
        const auto& block = m_model.decoder().blocks[size_t(l)];
        WhisperKernels::linear(encoded, WhisperModel::kAudioCtx, block.crossAttn.key, m_crossKeys.data() + l * layerSize);
        WhisperKernels::linear(encoded, WhisperModel::kAudioCtx, block.crossAttn.value, m_crossValues.data() + l * layerSize);
    }
    m_position = 0;
}

namespace {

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
    // library call (and its threading) costs more than the arithmetic. Heads are independent;
    // over the 1500 audio positions they are worth spreading over the workers.
    const auto& hp = m_model.hyperParameters();
    const int S = hp.nTextState, D = S / hp.nTextHead;
    const float scale = 1.0f / std::sqrt(float(D));
    const size_t stride = m_scores.size() / size_t(hp.nTextHead);
    auto heads = [&](size_t begin, size_t end) {
        for (size_t head = begin; head < end; ++head) {
            float* scores = m_scores.data() + head * stride;
            const size_t off = head * size_t(D);
            for (int j = 0; j < count; ++j)
                scores[j] = scale * dot(keys + size_t(j) * S + off, q + off, D);
            WhisperKernels::softmaxRows(scores, 1, count);
            float* o = out + off;
            std::fill(o, o + D, 0.0f);
            for (int j = 0; j < count; ++j) {
                const float w = scores[j];
                const float* v = values + size_t(j) * S + off;
                for (int d = 0; d < D; ++d)
                    o[d] += w * v[d];
            }
        }
    };
    if (count >= 512)
        WhisperKernels::parallelFor(size_t(hp.nTextHead), 1, heads);
    else
        heads(0, size_t(hp.nTextHead));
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

    const float* emb = dec.tokenEmbedding + size_t(token) * S;
    const float* pos = dec.positionalEmbedding + size_t(m_position) * S;
    for (int i = 0; i < S; ++i)
        m_x[size_t(i)] = emb[i] + pos[i];

    const size_t selfLayer = size_t(hp.nTextCtx) * S;
    const size_t crossLayer = WhisperModel::kAudioCtx * size_t(S);
    for (int l = 0; l < hp.nTextLayer; ++l) {
        const auto& block = dec.blocks[size_t(l)];
        float* keys = m_selfKeys.data() + l * selfLayer;
        float* values = m_selfValues.data() + l * selfLayer;

        layerNorm(m_x.data(), 1, S, block.attnLn, m_h.data());
        linear(m_h.data(), 1, block.attn.query, m_q.data());
        linear(m_h.data(), 1, block.attn.key, keys + size_t(m_position) * S);
        linear(m_h.data(), 1, block.attn.value, values + size_t(m_position) * S);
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
        if (dec.tokenEmbeddingF16)
            gemvHalf(dec.tokenEmbeddingF16, hp.nVocab, S, m_h.data(), logits.data());
        else
            cblas_sgemv(CblasRowMajor, CblasNoTrans, hp.nVocab, S, 1.0f, dec.tokenEmbedding, S, m_h.data(), 1, 0.0f,
                        logits.data(), 1);
    }
}
