// The encoder and decoder against a direct, loop-by-loop double-precision transcription of the
// network (convolutions, pre-LN blocks, attention with its scaling, causal self-attention,
// cross-attention, tied output projection) on a small random model.
#include "WhisperCoreTypes.h"
#include "WhisperDecoder.h"
#include "WhisperKernels.h"

#include <cstring>
#include "WhisperError.h"
#include "WhisperEncoder.h"
#include "WhisperTestModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

namespace {

using Mat = std::vector<std::vector<double>>;

Mat zeros(size_t r, size_t c) { return Mat(r, std::vector<double>(c, 0.0)); }

// The exact erf form of GELU, x·Φ(x): at x = 1 it gives 0.5·1·(1 + erf(0.7071)) ≈ 0.841.
double gelu(double x) { return 0.5 * x * (1 + std::erf(x / std::sqrt(2.0))); }

// Weights are read row-major as out × in through weightAt, so with in = 2 the weight from input 0
// to output 1 sits at index 2. A null bias counts as zero.
Mat linear(const Mat& x, const WhisperModel::Linear& l)
{
    Mat y = zeros(x.size(), size_t(l.out));
    for (size_t r = 0; r < x.size(); ++r) {
        for (int o = 0; o < l.out; ++o) {
            double s = l.bias ? l.bias[o] : 0.0;
            for (int i = 0; i < l.in; ++i)
                s += x[r][size_t(i)] * l.weightAt(size_t(o) * size_t(l.in) + size_t(i));
            y[r][size_t(o)] = s;
        }
    }
    return y;
}

// Normalises each row on its own, using the population variance (dividing by n, not n − 1) and an
// epsilon of 1e-5 inside the square root, then applies the per-column weight and bias.
Mat layerNorm(const Mat& x, const WhisperModel::Norm& n)
{
    Mat y = x;
    for (auto& row : y) {
        double mean = 0, var = 0;
        for (double v : row)
            mean += v / double(row.size());
        for (double v : row)
            var += (v - mean) * (v - mean) / double(row.size());
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = (row[i] - mean) / std::sqrt(var + 1e-5) * n.weight[i] + n.bias[i];
    }
    return y;
}

// Multi-head attention of queries over keys/values; causal limits each query i to keys ≤ i + offset.
Mat attention(const Mat& q, const Mat& k, const Mat& v, int heads, bool causal, size_t offset = 0)
{
    // Each head owns a contiguous slice of D columns, so heads is expected to divide the state
    // width S.
    const size_t S = q[0].size(), D = S / size_t(heads);
    // Scaling both sides gives the dot product a total factor of 1/√D. For D = 20 each side is
    // scaled by about 0.473 and the product by about 0.224.
    const double scale = std::pow(double(D), -0.25);  // on q and on k, as the reference does
    Mat out = zeros(q.size(), S);
    for (int h = 0; h < heads; ++h) {
        for (size_t i = 0; i < q.size(); ++i) {
            // With causal set and offset 0, query 2 sees keys 0..2, which is 3 keys. A positive
            // offset lets a query see that many later keys as well, capped at k.size().
            const size_t count = causal ? std::min(k.size(), i + offset + 1) : k.size();
            std::vector<double> w(count);
            // The largest score is subtracted before exponentiating, so every exp is at most 1 and
            // cannot overflow.
            double top = -1e300;
            for (size_t j = 0; j < count; ++j) {
                double s = 0;
                for (size_t d = 0; d < D; ++d)
                    s += (q[i][h * D + d] * scale) * (k[j][h * D + d] * scale);
                w[j] = s;
                top = std::max(top, s);
            }
            double z = 0;
            // Each score in w is replaced by its exponential while z accumulates their sum, so
            // w[j] / z below is the softmax weight.
            for (double& x : w)
                z += (x = std::exp(x - top));
            for (size_t j = 0; j < count; ++j)
                for (size_t d = 0; d < D; ++d)
                    out[i][h * D + d] += w[j] / z * v[j][h * D + d];
        }
    }
    return out;
}

// The cross-attention keys and values are held in half precision, as the reference holds them.
Mat toHalf(Mat m)
{
    // Rounding each value to half and widening it back makes this reference see the same rounding
    // errors as the decoder's half-precision cross-attention cache.
    for (auto& row : m)
        for (double& v : row)
            v = WhisperKernels::halfToFloat(WhisperKernels::floatToHalf(float(v)));
    return m;
}

// Adds the residual in place. y must have at least as many rows and columns as x.
void addInto(Mat& x, const Mat& y)
{
    for (size_t r = 0; r < x.size(); ++r)
        for (size_t c = 0; c < x[r].size(); ++c)
            x[r][c] += y[r][c];
}

// The mel input is channel-major (channel c, frame t at c·3000 + t) and is transposed into 3000
// time-major rows. Conv1 (stride 1) keeps 3000 frames and conv2 (stride 2) halves them to 1500.
// Each output row then gets its positional embedding and passes through the pre-LN blocks and
// lnPost.
Mat referenceEncoder(const WhisperModel& m, const std::vector<float>& mel)
{
    const auto& hp = m.hyperParameters();
    const auto& e = m.encoder();
    const int S = hp.nAudioState, M = hp.nMels;
    auto conv = [&](const Mat& in, int channels, const WhisperModel::Linear& w, int stride, int outLen) {
        Mat out = zeros(size_t(outLen), size_t(S));
        for (int t = 0; t < outLen; ++t)
            for (int o = 0; o < S; ++o) {
                // Unlike linear, the convolution bias is read without a null check, so conv1 and
                // conv2 must have a bias.
                double s = w.bias[o];
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < 3; ++k) {
                        // Width-3 kernel with one frame of zero padding: for t = 0, k = 0 the
                        // source is −1 and is skipped. For conv2 at t = 1499 it reads frames
                        // 2997..2999.
                        const int src = stride * t + k - 1;
                        if (src >= 0 && src < int(in.size()))
                            s += w.weightAt((size_t(o) * channels + size_t(c)) * 3 + size_t(k)) * in[size_t(src)][size_t(c)];
                    }
                out[size_t(t)][size_t(o)] = gelu(s);
            }
        return out;
    };
    Mat input = zeros(3000, size_t(M));
    for (int t = 0; t < 3000; ++t)
        for (int c = 0; c < M; ++c)
            input[size_t(t)][size_t(c)] = mel[size_t(c) * 3000 + size_t(t)];
    Mat x = conv(conv(input, M, e.conv1, 1, 3000), S, e.conv2, 2, 1500);
    for (size_t t = 0; t < 1500; ++t)
        for (size_t c = 0; c < size_t(S); ++c)
            x[t][c] += e.positionalEmbedding[t * size_t(S) + c];
    // Each block is pre-LN: norm, self-attention, residual add; then norm, GELU MLP, residual add.
    for (const auto& b : e.blocks) {
        Mat h = layerNorm(x, b.attnLn);
        addInto(x, linear(attention(linear(h, b.attn.query), linear(h, b.attn.key), linear(h, b.attn.value), hp.nAudioHead, false),
                          b.attn.out));
        h = layerNorm(x, b.mlpLn);
        Mat mid = linear(h, b.mlp0);
        for (auto& row : mid)
            for (double& v : row)
                v = gelu(v);
        addInto(x, linear(mid, b.mlp2));
    }
    return layerNorm(x, e.lnPost);
}

// Logits after each token of the sequence, computed on the whole sequence at once.
Mat referenceDecoder(const WhisperModel& m, const Mat& audio, const std::vector<int>& tokens)
{
    // Runs the whole token sequence in one pass. The causal mask makes row p depend only on tokens
    // 0..p, so row p is what an incremental decoder should give after feeding token p.
    const auto& hp = m.hyperParameters();
    const auto& d = m.decoder();
    const size_t S = size_t(hp.nTextState);
    Mat x = zeros(tokens.size(), S);
    for (size_t p = 0; p < tokens.size(); ++p)
        for (size_t c = 0; c < S; ++c)
            x[p][c] = d.embeddingAt(size_t(tokens[p]) * S + c) + d.positionalEmbedding[p * S + c];
    for (const auto& b : d.blocks) {
        Mat h = layerNorm(x, b.attnLn);
        addInto(x, linear(attention(linear(h, b.attn.query), linear(h, b.attn.key), linear(h, b.attn.value), hp.nTextHead, true),
                          b.attn.out));
        h = layerNorm(x, b.crossAttnLn);
        // Queries come from the text; keys and values come from all 1500 encoder rows and are
        // rounded to half precision.
        addInto(x, linear(attention(linear(h, b.crossAttn.query), toHalf(linear(audio, b.crossAttn.key)),
                                    toHalf(linear(audio, b.crossAttn.value)), hp.nTextHead, false),
                          b.crossAttn.out));
        h = layerNorm(x, b.mlpLn);
        Mat mid = linear(h, b.mlp0);
        for (auto& row : mid)
            for (double& v : row)
                v = gelu(v);
        addInto(x, linear(mid, b.mlp2));
    }
    x = layerNorm(x, d.ln);
    // The output projection reuses the token embedding table with no bias: logit v is the dot
    // product of the final row with embedding row v.
    Mat logits = zeros(tokens.size(), size_t(hp.nVocab));
    for (size_t p = 0; p < tokens.size(); ++p)
        for (size_t v = 0; v < size_t(hp.nVocab); ++v) {
            double s = 0;
            for (size_t c = 0; c < S; ++c)
                s += x[p][c] * d.embeddingAt(v * S + c);
            logits[p][v] = s;
        }
    return logits;
}

}  // namespace

// The parameter is the file's weight type: 0 for f32, 1 for f16.
class WhisperNetworkTest : public ::testing::TestWithParam<int> {};

// f32 and f16 files (the latter take the half-precision output projection).
INSTANTIATE_TEST_SUITE_P(WeightTypes, WhisperNetworkTest, ::testing::Values(0, 1));

// On every kernel path the processor runs: each within 1e-4 of the double-precision network
// (about 4e-6 here), and the paths against one another (the same next token after each of the
// sequence's tokens).
TEST_P(WhisperNetworkTest, EncoderAndDecoderMatchADirectComputation)
{
    using namespace WhisperTestModels;
    // A state of 40 takes the vector path of the half-precision projection and its tail.
    const auto bytes = randomModel(tinyHyperParameters(GetParam(), 40, 2), 3);
    const auto model = WhisperModel::parse(bytes.data(), bytes.size());
    // Fixed seeds make the mel input, and so the expected values, the same on every run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.5f, 1.5f);
    // Sized for 8 mel channels of 3000 frames, in the channel-major layout referenceEncoder reads.
    std::vector<float> mel(8 * 3000);
    for (float& v : mel)
        v = dist(rng);
    // Only the f16 file carries a half-precision token embedding.
    EXPECT_EQ(model->decoder().tokenEmbeddingF16 != nullptr, GetParam() == 1);
    const Mat wantEncoded = referenceEncoder(*model, mel);
    const std::vector<int> tokens{kSot, kEnglish, kTranscribe, kTimestampBegin, 1, 2};
    const Mat want = referenceDecoder(*model, wantEncoded, tokens);
    // std::max_element returns the first maximum, so ties pick the lowest token id.
    auto argmax = [](const std::vector<float>& v) { return int(std::max_element(v.begin(), v.end()) - v.begin()); };

    // Filled on the portable path; the other paths' next tokens are compared with it.
    std::vector<int> portableNext;
    forEachInstructionSet([&](WhisperKernels::InstructionSet set) {
        WhisperEncoder encoder(*model);
        // 3000 frames in give 1500 rows of the 40-wide state out.
        const std::span<const float> encoded = encoder.run(mel.data(), 3000);
        ASSERT_EQ(encoded.size(), 1500u * 40u);
        double worst = 0;
        for (size_t t = 0; t < 1500; ++t)
            for (size_t c = 0; c < 40; ++c)
                worst = std::max(worst, std::abs(encoded[t * 40 + c] - wantEncoded[t][c]));
        EXPECT_LT(worst, 1e-4);

        WhisperDecoder decoder(*model);
        // Tokens are fed one at a time, and the logits after token p are compared with row p of
        // the whole-sequence reference.
        decoder.setAudio(encoded.data());
        std::vector<float> logits(kVocab);
        std::vector<int> next;
        for (size_t p = 0; p < tokens.size(); ++p) {
            decoder.feed(tokens[p], logits);
            double diff = 0;
            for (size_t v = 0; v < size_t(kVocab); ++v)
                diff = std::max(diff, std::abs(logits[v] - want[p][v]));
            EXPECT_LT(diff, 1e-4) << "position " << p;
            next.push_back(argmax(logits));
        }
        // The position counts the six tokens fed since setAudio.
        EXPECT_EQ(decoder.position(), 6);
        if (set == WhisperKernels::InstructionSet::Portable)
            portableNext = next;
        else
            EXPECT_EQ(next, portableNext);

        // A new window starts again at position 0 with the same results.
        decoder.setAudio(encoded.data());
        // After setAudio the first feed must again match reference row 0; entry 7 is checked as a
        // sample.
        decoder.feed(tokens[0], logits);
        EXPECT_NEAR(logits[7], want[0][7], 1e-4);
    });
}

// Four feeds succeed and the fifth throws, so with these hyperparameters the decoder holds four
// positions.
TEST(WhisperDecoderTest, DecoderRefusesToRunPastItsContext)
{
    using namespace WhisperTestModels;
    const auto bytes = randomModel(tinyHyperParameters(0, 8, 1, 4), 3);
    const auto model = WhisperModel::parse(bytes.data(), bytes.size());
    // Constant audio of 1500 rows by the model's state of 8.
    std::vector<float> audio(1500 * 8, 0.1f);
    WhisperDecoder decoder(*model);
    decoder.setAudio(audio.data());
    for (int i = 0; i < 4; ++i)
        decoder.feed(kSot);
    EXPECT_THROW(decoder.feed(kSot), WhisperError);
    // reset clears the position. A token id equal to kVocab is out of range and throws, and that
    // failed feed leaves room for a valid one.
    decoder.reset();
    EXPECT_THROW(decoder.feed(kVocab), WhisperError);
    EXPECT_NO_THROW(decoder.feed(kSot));
}

TEST(WhisperDecoderTest, LogitsAreBitIdenticalOnAnyNumberOfThreads)
{
    using namespace WhisperTestModels;
    // On every kernel path, under every OpenBLAS core type (its own on the default path alone),
    // with either product kernel for the cross-attention's keys and values. A state of 384 (the
    // tiny model's) makes every product big enough to be split.
    const WhisperKernels::InstructionSet best = WhisperKernels::instructionSet();
    // Each OpenBLAS core type is tried; when openBlasOnly is set, only the best instruction set
    // runs.
    forEachOpenBlasCoreType([best](bool openBlasOnly) {
        forEachInstructionSet([&](WhisperKernels::InstructionSet set) {
            if (openBlasOnly && set != best)
                return;
            // One fixed random encoder output serves both weight types and both kernels on this
            // path.
            std::mt19937 rng(9);
            std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
            std::vector<float> encoded(1500 * 384);
            for (float& v : encoded)
                v = dist(rng);
            for (int ftype : {0, 1}) {
                const auto bytes = randomModel(tinyHyperParameters(ftype, 384, 1, 16), 4);
                const auto model = WhisperModel::parse(bytes.data(), bytes.size());
                for (const auto kernel : {WhisperKernels::ProductKernel::Blas, WhisperKernels::ProductKernel::Tiled}) {
                    // OpenBLAS's products are the same on every path (but for the widening of halves,
                    // checked exactly on each): on the default path alone.
                    if ((openBlasOnly && kernel != WhisperKernels::ProductKernel::Blas)
                        || (kernel == WhisperKernels::ProductKernel::Blas && set != best))
                        continue;
                    WhisperKernels::setProductKernel(kernel);
                    const std::vector<int> tokens{kSot, kEnglish, kTranscribe, kTimestampBegin, 1, 2, 3};
                    // A fresh decoder per thread count; all holds 7 × kVocab logits, in feed
                    // order.
                    auto run = [&](int threads) {
                        WhisperKernels::setThreadCount(threads);
                        WhisperDecoder decoder(*model);
                        decoder.setAudio(encoded.data());
                        std::vector<float> all;
                        std::vector<float> logits(kVocab);
                        for (int t : tokens) {
                            decoder.feed(t, logits);
                            all.insert(all.end(), logits.begin(), logits.end());
                        }
                        return all;
                    };
                    const auto one = run(1);
                    for (int threads : {2, 3, 8}) {
                        const auto many = run(threads);
                        ASSERT_EQ(many.size(), one.size());
                        // memcmp demands identical bits, which is stricter than float equality: it
                        // separates −0 from +0.
                        EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0)
                            << "kernel " << int(kernel) << ", ftype " << ftype << ", " << threads << " threads";
                    }
                }
            }
            // The product kernel and thread count are process-wide settings, reset here so later
            // tests don't inherit this loop's last values.
            WhisperKernels::setProductKernel(WhisperKernels::ProductKernel::Automatic);
            WhisperKernels::setThreadCount(0);
        });
    });
}
