#include "WhisperEncoder.h"

#include "WhisperKernels.h"
#include "WhisperMelFrontEnd.h"

#include <cblas.h>

#include <cmath>

WhisperEncoder::WhisperEncoder(const WhisperModel& model)
    : m_model(model)
{
}

namespace {

// Scratch buffers of the calling thread, kept between windows: allocating (and faulting in)
// some 40 MB per window would cost more than the attention softmax.
struct Workspace {
    std::vector<float> cols, h1, h, q, k, v, attn, scores, mlp;
};

float* sized(std::vector<float>& buffer, size_t n)
{
    if (buffer.size() < n)
        buffer.resize(n);
    return buffer.data();
}

}  // namespace

std::vector<float> WhisperEncoder::encode(const float* mel, int melStride) const
{
    using namespace WhisperKernels;
    const auto& hp = m_model.hyperParameters();
    const auto& enc = m_model.encoder();
    const int nMels = hp.nMels, S = hp.nAudioState, H = hp.nAudioHead, D = S / H;
    constexpr int T1 = WhisperMelFrontEnd::kWindowFrames;
    const int T = WhisperModel::kAudioCtx;
    thread_local Workspace ws;

    // conv1 (kernel 3, padding 1) as a product over unfolded columns: col[c·3 + k] = mel[c][t + k − 1].
    float* cols = sized(ws.cols, std::max(size_t(T1) * size_t(nMels) * 3, size_t(T) * size_t(S) * 3));
    parallelFor(T1, 256, [&](size_t begin, size_t end) {
        for (size_t t = begin; t < end; ++t) {
            float* row = cols + t * size_t(nMels) * 3;
            for (int c = 0; c < nMels; ++c) {
                const float* m = mel + size_t(c) * size_t(melStride);
                row[c * 3 + 0] = t > 0 ? m[t - 1] : 0.0f;
                row[c * 3 + 1] = m[t];
                row[c * 3 + 2] = t + 1 < size_t(T1) ? m[t + 1] : 0.0f;
            }
        }
    });
    float* h1 = sized(ws.h1, size_t(T1) * S);
    linear(cols, T1, enc.conv1, h1);
    gelu(h1, size_t(T1) * S);

    // conv2 (kernel 3, stride 2, padding 1): col[c·3 + k] = h1[2t + k − 1][c].
    parallelFor(T, 128, [&](size_t begin, size_t end) {
        for (size_t t = begin; t < end; ++t) {
            float* row = cols + t * size_t(S) * 3;
            for (int k = 0; k < 3; ++k) {
                const long src = long(2 * t) + k - 1;
                if (src < 0 || src >= T1) {
                    for (int c = 0; c < S; ++c)
                        row[c * 3 + k] = 0.0f;
                    continue;
                }
                const float* in = h1 + size_t(src) * S;
                for (int c = 0; c < S; ++c)
                    row[c * 3 + k] = in[c];
            }
        }
    });
    std::vector<float> x(size_t(T) * S);
    linear(cols, T, enc.conv2, x.data());
    gelu(x.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += enc.positionalEmbedding[i];

    const size_t TS = size_t(T) * S;
    float* h = sized(ws.h, TS);
    float* q = sized(ws.q, TS);
    float* k = sized(ws.k, TS);
    float* v = sized(ws.v, TS);
    float* attn = sized(ws.attn, TS);
    float* scores = sized(ws.scores, size_t(T) * T);
    float* mlp = sized(ws.mlp, TS * 4);
    const float scale = 1.0f / std::sqrt(float(D));
    for (const WhisperModel::Block& block : enc.blocks) {
        layerNorm(x.data(), T, S, block.attnLn, h);
        linear(h, T, block.attn.query, q);
        linear(h, T, block.attn.key, k);
        linear(h, T, block.attn.value, v);
        for (int head = 0; head < H; ++head) {
            const size_t off = size_t(head) * D;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, T, D, scale, q + off, S, k + off, S, 0.0f, scores, T);
            softmaxRows(scores, T, T);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, T, D, T, 1.0f, scores, T, v + off, S, 0.0f,
                        attn + off, S);
        }
        linear(attn, T, block.attn.out, x.data(), true);

        layerNorm(x.data(), T, S, block.mlpLn, h);
        linear(h, T, block.mlp0, mlp);
        gelu(mlp, TS * 4);
        linear(mlp, T, block.mlp2, x.data(), true);
    }
    layerNorm(x.data(), T, S, enc.lnPost, x.data());
    return x;
}
