#include "WhisperEncoder.h"

#include "WhisperBuffer.h"
#include "WhisperKernels.h"
#include "WhisperMelFrontEnd.h"

#include <algorithm>
#include <cmath>

// Buffers kept between windows: allocating (and faulting in) them per window would cost more
// than the attention softmax. Each is written before it is read (the transposed keys' padding
// with zeros, every window), so none is cleared when it is made.
// Buffers whose lives do not overlap share memory: the wide buffer holds the unfolded
// convolution inputs, then each block's keys and values, then its MLP activations; the first
// convolution's output spans h and q.
struct WhisperEncoder::Workspace {
    WhisperBuffer<float> hq, kT, wide, x;
    std::vector<float> weights;
};

WhisperEncoder::WhisperEncoder(const WhisperModel& model)
    : m_model(model)
    , m_workspace(std::make_unique<Workspace>())
{
}

WhisperEncoder::~WhisperEncoder() = default;

std::vector<float> WhisperEncoder::encode(const float* mel, int melStride)
{
    const std::span<const float> out = run(mel, melStride);
    return std::vector<float>(out.begin(), out.end());
}

std::span<const float> WhisperEncoder::run(const float* mel, int melStride)
{
    using namespace WhisperKernels;
    const auto& hp = m_model.hyperParameters();
    const auto& enc = m_model.encoder();
    const int nMels = hp.nMels, S = hp.nAudioState, H = hp.nAudioHead, D = S / H;
    constexpr int T1 = WhisperMelFrontEnd::kWindowFrames;
    const int T = WhisperModel::kAudioCtx;
    const size_t TS = size_t(T) * size_t(S);
    const size_t ldk = attentionKeyStride(T);
    Workspace& ws = *m_workspace;
    float* hq = ws.hq.atLeast(2 * TS);
    float* h = hq;
    float* q = hq + TS;
    float* kT = ws.kT.atLeast(size_t(S) * ldk);
    float* wide = ws.wide.atLeast(std::max({4 * TS, size_t(T1) * size_t(nMels) * 3, 3 * TS}));
    float* x = ws.x.atLeast(TS);
    auto product = [&](const float* in, int rows, const WhisperModel::Linear& layer, float* out, const float* bias,
                       bool accumulate) { WhisperKernels::product(in, rows, layer, bias, out, accumulate, ws.weights); };

    // conv1 (kernel 3, padding 1) as a product over unfolded columns: col[c·3 + k] = mel[c][t + k − 1].
    float* cols = wide;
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
    float* h1 = hq;  // [T1 × S] = 2·T·S
    product(cols, T1, enc.conv1, h1, nullptr, false);
    biasGelu(h1, T1, S, enc.conv1.bias);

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
    product(cols, T, enc.conv2, x, nullptr, false);
    biasGelu(x, T, S, enc.conv2.bias, enc.positionalEmbedding);

    float* k = wide;
    float* v = wide + TS;
    float* mlp = wide;
    const float scale = 1.0f / std::sqrt(float(D));
    // Biases that a later pass can add as it reads the data anyway are left out of the products:
    // the query and value biases go into the attention, the residual ones into the next norm.
    const float* pendingBias = nullptr;
    for (const WhisperModel::Block& block : enc.blocks) {
        biasLayerNorm(x, T, S, pendingBias, block.attnLn, h);
        product(h, T, block.attn.query, q, nullptr, false);
        // The keys transposed, the layout the attention reads them in; the columns past T,
        // which it reads and never uses, hold zeros rather than whatever was there.
        product(h, T, block.attn.key, k, block.attn.key.bias, false);
        transpose(k, T, S, kT, ldk);
        for (int c = 0; c < S; ++c)
            std::fill(kT + size_t(c) * ldk + size_t(T), kT + size_t(c + 1) * ldk, 0.0f);
        product(h, T, block.attn.value, v, nullptr, false);
        // Each task reads its rows of q before it writes the same rows: the output can take q's place.
        selfAttention(q, block.attn.query.bias, kT, v, block.attn.value.bias, T, S, H, scale, q);
        product(q, T, block.attn.out, x, nullptr, true);

        biasLayerNorm(x, T, S, block.attn.out.bias, block.mlpLn, h);
        product(h, T, block.mlp0, mlp, nullptr, false);
        biasGelu(mlp, T, 4 * S, block.mlp0.bias);
        product(mlp, T, block.mlp2, x, nullptr, true);
        pendingBias = block.mlp2.bias;
    }
    biasLayerNorm(x, T, S, pendingBias, enc.lnPost, x);
    return std::span<const float>(x, TS);
}
