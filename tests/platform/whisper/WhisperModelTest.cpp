/*
 * Checks the model parser against files built by WhisperModelWriter. Hyper-parameters, mel
 * filters, vocabulary and weights must come back with the right values and layout. An f16 file
 * must keep its matrices in half precision while its vectors stay f32, and the half conversion
 * must round and saturate as IEEE half precision does. The helpers read and patch 32-bit fields in
 * place, find a tensor's header by searching for its name, and turn a parse failure into its
 * message, so damaged, duplicated, unknown and truncated inputs can each be checked for a clear
 * InvalidModel error. The last test loads the same bytes from a file on disk and compares the
 * result with the in-memory parse.
 */
#include "WhisperError.h"
#include "WhisperKernels.h"
#include "WhisperModel.h"
#include "WhisperTestModels.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace WhisperTestModels;

namespace {

std::shared_ptr<const WhisperModel> parse(const std::vector<uint8_t>& bytes)
{
    return WhisperModel::parse(bytes.data(), bytes.size());
}

// Reads a 32-bit field in host byte order at any byte offset; memcpy avoids an unaligned load.
int32_t readI32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Overwrites a field in place, leaving the file's size unchanged.
void writeI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// Offset of a tensor's header (its n_dims field) found by its name.
size_t tensorHeader(const std::vector<uint8_t>& b, const std::string& name, int dims)
{
    // Takes the first place the name's bytes occur. A tensor header holds n_dims, the name length,
    // the type and one int per dimension before the name, so stepping back 4 × (3 + dims) bytes
    // lands on n_dims. From there, +8 is the type and +12 the first dimension.
    const auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
    EXPECT_NE(it, b.end());
    return size_t(it - b.begin()) - 4 * size_t(3 + dims);
}

// Expects every failure to be InvalidModel and returns its message. A file that parses yields a
// text that contains none of the expected fragments.
std::string errorOf(const std::vector<uint8_t>& bytes)
{
    try {
        parse(bytes);
    } catch (const WhisperError& e) {
        EXPECT_EQ(e.kind(), WhisperError::Kind::InvalidModel) << e.what();
        return e.what();
    }
    return "(loaded)";
}

}  // namespace

TEST(WhisperModelTest, LoadsHyperParametersVocabularyAndWeights)
{
    const auto hp = tinyHyperParameters();
    // Each value tells where it came from: tensor index (by name length) and element index.
    auto fill = [](const std::string& name, std::span<float> v) {
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(name.size()) + float(i % 1000) * 0.001f;
    };
    const auto bytes = WhisperModelWriter::write(hp, melFilters(hp.nMels), pieces(), fill);
    const auto model = parse(bytes);

    const auto& got = model->hyperParameters();
    EXPECT_EQ(got.nVocab, kVocab);
    EXPECT_EQ(got.nAudioState, 8);
    EXPECT_EQ(got.nTextLayer, 2);
    // The mel filter table is read back value for value.
    EXPECT_EQ(model->melFilters(), melFilters(hp.nMels));
    EXPECT_EQ(model->vocabulary().regularCount(), 20);
    EXPECT_EQ(model->vocabulary().piece(1), " Hello");
    EXPECT_EQ(model->vocabulary().eot(), kEot);
    EXPECT_EQ(model->vocabulary().timestampBegin(), kTimestampBegin);

    const auto& conv1 = model->encoder().conv1;
    EXPECT_EQ(conv1.in, hp.nMels * 3);
    EXPECT_EQ(conv1.out, 8);
    EXPECT_FLOAT_EQ(conv1.weightAt(5), float(std::string("encoder.conv1.weight").size()) + 0.005f);
    EXPECT_EQ(model->encoder().blocks.size(), 2u);
    // The cross-attention key has no bias, so its pointer is null.
    EXPECT_EQ(model->decoder().blocks[1].crossAttn.key.bias, nullptr);
    EXPECT_FLOAT_EQ(model->decoder().blocks[1].mlp2.bias[3], float(std::string("decoder.blocks.1.mlp.2.bias").size()) + 0.003f);
    // Row 100 of an embedding 8 wide starts at element 800, so element 801 carries the name length
    // plus 0.801.
    EXPECT_FLOAT_EQ(model->decoder().tokenEmbedding[8 * 100 + 1], float(std::string("decoder.token_embedding.weight").size()) + 0.801f);
    // Matrices read by products over many rows or split over their inputs are held transposed
    // (Wᵀ, [in × out]); weightAt reads W either way.
    const auto& mlp2 = model->decoder().blocks[1].mlp2;  // W [8 × 32]
    const float mlp2Name = float(std::string("decoder.blocks.1.mlp.2.weight").size());
    // Held transposed: the second MLP layer, the attention outputs, the cross-attention keys and
    // the second convolution. Not held transposed: the first MLP layer and the queries.
    EXPECT_TRUE(mlp2.inputMajor);
    EXPECT_TRUE(model->decoder().blocks[0].crossAttn.out.inputMajor);
    EXPECT_TRUE(model->decoder().blocks[0].crossAttn.key.inputMajor);
    EXPECT_TRUE(model->encoder().blocks[0].attn.out.inputMajor);
    EXPECT_TRUE(model->encoder().conv2.inputMajor);
    EXPECT_FALSE(model->decoder().blocks[1].mlp0.inputMajor);
    EXPECT_FALSE(model->decoder().blocks[1].attn.query.inputMajor);
    EXPECT_FALSE(model->decoder().blocks[1].crossAttn.query.inputMajor);
    // weightAt(i) reads W in its file order, [out × in] row-major, however the matrix is stored.
    for (size_t i : {0u, 5u, 37u, 255u})
        EXPECT_FLOAT_EQ(mlp2.weightAt(i), mlp2Name + float(i) * 0.001f) << i;
    // Stored as Wᵀ [32 × 8], element 1 is W[1][0]. That is index 1 × 32 = 32 in W's order, hence
    // the 0.032.
    EXPECT_FLOAT_EQ(mlp2.weight[1], mlp2Name + 0.032f);  // W[1][0]

    // File order of dimensions is innermost first; conv biases are [n_state, 1].
    size_t at = tensorHeader(bytes, "encoder.conv1.weight", 3);
    EXPECT_EQ(readI32(bytes, at), 3);
    EXPECT_EQ(readI32(bytes, at + 12), 3);
    EXPECT_EQ(readI32(bytes, at + 16), hp.nMels);
    EXPECT_EQ(readI32(bytes, at + 20), 8);
    at = tensorHeader(bytes, "encoder.conv1.bias", 2);
    // The bias's dimensions are 1, then 8.
    EXPECT_EQ(readI32(bytes, at + 12), 1);
    EXPECT_EQ(readI32(bytes, at + 16), 8);
}

TEST(WhisperModelTest, HalfPrecisionFilesKeepMatricesInHalfPrecisionAndVectorsInF32)
{
    const auto hp16 = tinyHyperParameters(1);
    const auto hp32 = tinyHyperParameters(0);
    const auto m16 = parse(randomModel(hp16, 7));
    const auto m32 = parse(randomModel(hp32, 7));
    // Encoder and decoder matrices, the convolutions among them, as stored: f16 in one file,
    // f32 in the other, the same values to half precision, in the same layout.
    const WhisperModel::Linear pairs[][2] = {
        {m16->encoder().blocks[0].mlp0, m32->encoder().blocks[0].mlp0},
        {m16->encoder().conv1, m32->encoder().conv1},
        {m16->encoder().conv2, m32->encoder().conv2},
        {m16->decoder().blocks[0].attn.out, m32->decoder().blocks[0].attn.out},
        {m16->decoder().blocks[1].mlp2, m32->decoder().blocks[1].mlp2},
    };
    bool anyRounded = false;
    for (const auto& [a, b] : pairs) {
        // In the f16 model only the half-precision pointer is set; in the f32 model only the f32
        // one.
        EXPECT_EQ(a.weight, nullptr);
        ASSERT_NE(a.weightF16, nullptr);
        ASSERT_NE(b.weight, nullptr);
        EXPECT_EQ(b.weightF16, nullptr);
        EXPECT_EQ(a.inputMajor, b.inputMajor);
        for (int i = 0; i < a.in * a.out; ++i) {
            // The values agree to within half-precision rounding of these small weights.
            EXPECT_NEAR(a.weightAt(size_t(i)), b.weightAt(size_t(i)), 2e-4f);
            anyRounded |= a.weightAt(size_t(i)) != b.weightAt(size_t(i));
        }
    }
    // At least one value differs, so the f16 data really is rounded and is not a widened copy of
    // the f32 data.
    EXPECT_TRUE(anyRounded);
    EXPECT_NE(m16->encoder().conv1.bias, nullptr);
    // The positional embedding and the conv biases stay f32 in an f16 file: bit-equal.
    EXPECT_EQ(0, std::memcmp(m16->encoder().positionalEmbedding, m32->encoder().positionalEmbedding, 1500 * 8 * 4));
    EXPECT_EQ(0, std::memcmp(m16->encoder().conv2.bias, m32->encoder().conv2.bias, 8 * 4));

    const auto bytes = randomModel(hp16, 7);
    // Field +8 of a header is the type: 1 for this f16 matrix, 0 for the positional embedding kept
    // in f32.
    EXPECT_EQ(readI32(bytes, tensorHeader(bytes, "encoder.blocks.0.mlp.0.weight", 2) + 8), 1);
    EXPECT_EQ(readI32(bytes, tensorHeader(bytes, "encoder.positional_embedding", 2) + 8), 0);
}

TEST(WhisperModelTest, HalfConversionRoundsAndHandlesSpecialValues)
{
    // Expected half bit patterns: signed zeros, exact values, 65504 as the largest finite half,
    // 1e6 saturating to infinity, the smallest subnormal, one step above 1, and a value exactly
    // halfway between 1 and the next half, which rounds to even, down to 1.
    struct Case {
        float in;
        uint16_t half;
    } cases[] = {{0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3c00}, {-2.0f, 0xc000}, {65504.0f, 0x7bff},
                 {1e6f, 0x7c00}, {5.960464e-8f, 0x0001}, {1.0009765625f, 0x3c01}, {1.00048828125f, 0x3c00}};
    for (const auto& c : cases)
        EXPECT_EQ(WhisperModelWriter::floatToHalf(c.in), c.half) << c.in;
}

TEST(WhisperModelTest, MalformedFilesGiveClearErrors)
{
    const auto good = randomModel(tinyHyperParameters());
    // One damaged copy of a good file per case: damage patches it in place, and message is a
    // fragment the error must contain.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The fixed offsets follow the header layout these cases assume, with the vocabulary count
    // right after a mel table of 8 × 201 four-byte floats. For the non-finite case, a
    // one-dimensional header is 16 bytes and encoder.ln_post.weight has 22 characters, so +16 + 22
    // + 4 is its second value. Cutting the file at the cross-attention output bias's header leaves
    // that tensor missing.
    const Case cases[] = {
        {"wrong magic", [](auto& b) { writeI32(b, 0, 0x12345678); }, "wrong magic"},
        {"absurd vocabulary", [](auto& b) { writeI32(b, 4, 0x7fffffff); }, "n_vocab"},
        {"negative state", [](auto& b) { writeI32(b, 12, -8); }, "n_audio_state"},
        {"audio context", [](auto& b) { writeI32(b, 8, 1499); }, "n_audio_ctx"},
        {"heads do not divide", [](auto& b) { writeI32(b, 16, 3); }, "multiple of the head count"},
        {"quantised", [](auto& b) { writeI32(b, 44, 2008); }, "unsupported weight type"},
        {"mel filter shape", [](auto& b) { writeI32(b, 52, 200); }, "mel filters"},
        {"vocabulary count", [](auto& b) { writeI32(b, 56 + 8 * 201 * 4, 0x7ffffff0); }, "vocabulary"},
        {"token length", [](auto& b) { writeI32(b, 60 + 8 * 201 * 4, 1 << 30); }, "token 0 has length"},
        {"tensor dims", [](auto& b) { writeI32(b, tensorHeader(b, "encoder.positional_embedding", 2) + 12, 1 << 30); },
         "larger than the rest"},
        {"tensor dim count", [](auto& b) { writeI32(b, tensorHeader(b, "encoder.positional_embedding", 2), 9); },
         "dimensions"},
        {"tensor type", [](auto& b) { writeI32(b, tensorHeader(b, "encoder.positional_embedding", 2) + 8, 8); },
         "quantised models are not supported"},
        {"tensor shape", [](auto& b) { writeI32(b, tensorHeader(b, "encoder.ln_post.weight", 1) + 12, 7); },
         "wrong shape"},
        {"non-finite weight", [](auto& b) { writeI32(b, tensorHeader(b, "encoder.ln_post.weight", 1) + 16 + 22 + 4, 0x7fc00000); },
         "not finite"},
        {"negative mel filter", [](auto& b) { writeI32(b, 56 + 40, int32_t(0xbf800000)); }, "mel filters hold"},
        {"missing tensor",
         [](auto& b) { b.resize(tensorHeader(b, "decoder.blocks.1.cross_attn.out.bias", 1)); }, "missing tensor"},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        // errorOf runs a second time only to print the message when the check fails.
        EXPECT_NE(errorOf(bytes).find(c.message), std::string::npos) << c.what << ": " << errorOf(bytes);
    }
}

TEST(WhisperModelTest, DuplicateTensorsAreRejectedAndUnknownOnesSkipped)
{
    const auto good = randomModel(tinyHyperParameters());
    // Appending everything from this header to the end repeats this tensor and any tensor after
    // it.
    const size_t at = tensorHeader(good, "decoder.blocks.1.cross_attn.out.bias", 1);
    std::vector<uint8_t> dup = good;
    dup.insert(dup.end(), good.begin() + long(at), good.end());
    EXPECT_NE(errorOf(dup).find("appears twice"), std::string::npos);

    std::vector<uint8_t> extra = good;
    const std::string name = "decoder.extra_buffer";
    // Appends an unknown tensor: one dimension, the name length, type 0 and a single dimension of
    // 2, then the name and two zero f32 values (8 bytes).
    for (int32_t v : {1, int32_t(name.size()), 0, 2}) {
        extra.resize(extra.size() + 4);
        writeI32(extra, extra.size() - 4, v);
    }
    extra.insert(extra.end(), name.begin(), name.end());
    extra.resize(extra.size() + 8, 0);
    // A well-formed tensor with an unknown name is skipped, not rejected.
    EXPECT_NO_THROW(parse(extra));
}

TEST(WhisperModelTest, EveryTruncationIsReportedAsTruncated)
{
    const auto good = randomModel(tinyHyperParameters(1, 8, 1));
    // Every cut in the header and vocabulary, then a spread of cuts through the tensors.
    std::vector<size_t> cuts;
    // Cuts at every byte below 8000, then at every 997th byte after that. Each cut must give a
    // truncation, missing-tensor or too-large message, never another error or a successful load.
    for (size_t n = 0; n < 8000; ++n)
        cuts.push_back(n);
    for (size_t n = 8000; n < good.size(); n += 997)
        cuts.push_back(n);
    for (size_t n : cuts) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(n));
        const std::string error = errorOf(bytes);
        const bool clear = error.find("truncated") != std::string::npos || error.find("missing tensor") != std::string::npos
            || error.find("larger than the rest") != std::string::npos;
        ASSERT_TRUE(clear) << "cut at " << n << ": " << error;
    }
}

TEST(WhisperModelTest, LoadsFromAMappedFileAndKeepsDecoderMatricesInHalfPrecision)
{
    const auto bytes = randomModel(tinyHyperParameters(1), 7);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("model.bin")).toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const auto loaded = WhisperModel::load(path);
    const auto parsed = parse(bytes);
    // The file load and the in-memory parse of the same bytes count the same parameters.
    EXPECT_EQ(loaded->parameterCount(), parsed->parameterCount());
    // Encoder matrices bit-equal to an in-memory parse.
    const auto& a = loaded->encoder().blocks[0].attn.query;
    const auto& b = parsed->encoder().blocks[0].attn.query;
    ASSERT_NE(a.weightF16, nullptr);
    EXPECT_EQ(std::memcmp(a.weightF16, b.weightF16, size_t(a.in * a.out) * 2), 0);
    // Matrices only as stored: f16, no widened copy.
    EXPECT_EQ(a.weight, nullptr);
    const auto& dq = loaded->decoder().blocks[0].mlp0;
    EXPECT_EQ(dq.weight, nullptr);
    ASSERT_NE(dq.weightF16, nullptr);
    // The token embedding is also held only as f16.
    EXPECT_EQ(loaded->decoder().tokenEmbedding, nullptr);
    ASSERT_NE(loaded->decoder().tokenEmbeddingF16, nullptr);
    // Every seventh weight read through weightAt equals its widened half value.
    for (size_t i = 0; i < size_t(dq.in * dq.out); i += 7)
        EXPECT_EQ(dq.weightAt(i), WhisperKernels::halfToFloat(dq.weightF16[i]));
    EXPECT_EQ(loaded->decoder().embeddingAt(123), parsed->decoder().embeddingAt(123));

    // Missing and truncated files fail as such.
    try {
        // A missing path fails as Io.
        WhisperModel::load(path + ".missing");
        ADD_FAILURE() << "loaded a missing file";
    } catch (const WhisperError& e) {
        EXPECT_EQ(e.kind(), WhisperError::Kind::Io);
    }
    // Dropping the last 3 bytes makes the file truncated, which is an InvalidModel error, not Io.
    std::filesystem::resize_file(path, bytes.size() - 3);
    try {
        WhisperModel::load(path);
        ADD_FAILURE() << "loaded a truncated file";
    } catch (const WhisperError& e) {
        EXPECT_EQ(e.kind(), WhisperError::Kind::InvalidModel);
    }
}
