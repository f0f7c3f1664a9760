#include "WhisperEncoder.h"

#include "WhisperKernels.h"
#include "WhisperMelFrontEnd.h"

#include <cblas.h>

#include <cmath>

WhisperEncoder::WhisperEncoder(const WhisperModel& model)
    : m_model(model)
{
}

std::vector<float> WhisperEncoder::encode(const float* mel, int melStride) const
{
    using namespace WhisperKernels;
    const auto& hp = m_model.hyperParameters();
    const auto& enc = m_model.encoder();
    const int nMels = hp.nMels, S = hp.nAudioState, H = hp.nAudioHead, D = S / H;
    constexpr int T1 = WhisperMelFrontEnd::kWindowFrames;
    const int T = WhisperModel::kAudioCtx;

    // conv1 (kernel 3, padding 1) as a product over unfolded columns: col[c·3 + k] = mel[c][t + k − 1].
    std::vector<float> cols(size_t(T1) * size_t(nMels) * 3);
    for (int t = 0; t < T1; ++t) {
        float* row = cols.data() + size_t(t) * nMels * 3;
        for (int c = 0; c < nMels; ++c) {
            const float* m = mel + size_t(c) * size_t(melStride);
            row[c * 3 + 0] = t > 0 ? m[t - 1] : 0.0f;
            row[c * 3 + 1] = m[t];
            row[c * 3 + 2] = t + 1 < T1 ? m[t + 1] : 0.0f;
        }
    }
    std::vector<float> h1(size_t(T1) * S);
    linear(cols.data(), T1, enc.conv1, h1.data());
    gelu(h1.data(), h1.size());

    // conv2 (kernel 3, stride 2, padding 1): col[c·3 + k] = h1[2t + k − 1][c].
    cols.assign(size_t(T) * S * 3, 0.0f);
    for (int t = 0; t < T; ++t) {
        float* row = cols.data() + size_t(t) * S * 3;
        for (int k = 0; k < 3; ++k) {
            const int src = 2 * t + k - 1;
            if (src < 0 || src >= T1)
                continue;
            const float* in = h1.data() + size_t(src) * S;
            for (int c = 0; c < S; ++c)
                row[c * 3 + k] = in[c];
        }
    }
    std::vector<float> x(size_t(T) * S);
    linear(cols.data(), T, enc.conv2, x.data());
    gelu(x.data(), x.size());
    cols = {};
    h1 = {};
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += enc.positionalEmbedding[i];

    std::vector<float> h(size_t(T) * S), q(h.size()), k(h.size()), v(h.size()), attn(h.size());
    std::vector<float> scores(size_t(T) * T);
    std::vector<float> mlp(size_t(T) * 4 * S);
    const float scale = 1.0f / std::sqrt(float(D));
    for (const WhisperModel::Block& block : enc.blocks) {
        layerNorm(x.data(), T, S, block.attnLn, h.data());
        linear(h.data(), T, block.attn.query, q.data());
        linear(h.data(), T, block.attn.key, k.data());
        linear(h.data(), T, block.attn.value, v.data());
        for (int head = 0; head < H; ++head) {
            const size_t off = size_t(head) * D;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, T, D, scale, q.data() + off, S, k.data() + off, S,
                        0.0f, scores.data(), T);
            softmaxRows(scores.data(), T, T);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, T, D, T, 1.0f, scores.data(), T, v.data() + off, S,
                        0.0f, attn.data() + off, S);
        }
        linear(attn.data(), T, block.attn.out, x.data(), true);

        layerNorm(x.data(), T, S, block.mlpLn, h.data());
        linear(h.data(), T, block.mlp0, mlp.data());
        gelu(mlp.data(), mlp.size());
        linear(mlp.data(), T, block.mlp2, x.data(), true);
    }
    layerNorm(x.data(), T, S, enc.lnPost, x.data());
    return x;
}
