/*
 * Reads a Whisper model in the ggml file format, from a caller's buffer or a memory-mapped file,
 * into tensors the model owns. parse walks the bytes once through Reader: the hyperparameters with
 * range checks, the mel filters, the vocabulary pieces, then tensor records. Each record is
 * checked against the names and shapes that tensorLayout derives from the hyperparameters.
 * Matrices picked by isInputMajor are stored transposed, f16 matrices stay 16-bit, and everything
 * else becomes float. Only after every expected tensor is stored does bindWeights turn names into
 * the pointers of the encoder and decoder structures.
 */
#include "WhisperModel.h"

#include "WhisperKernels.h"

#include "WhisperError.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Every format error is thrown as InvalidModel; only failures to open or map the file are thrown
// as Io.
[[noreturn]] void fail(const std::string& what)
{
    throw WhisperError(WhisperError::Kind::InvalidModel, "Invalid Whisper model file: " + what);
}

// Bounds-checked little-endian reader over the file's bytes.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t remaining() const { return m_size - m_pos; }
    size_t position() const { return m_pos; }

    // Assembles the value byte by byte, so the result is little-endian whatever the host's byte
    // order. Four bytes must remain, or it fails with the offset.
    int32_t i32(const char* what)
    {
        if (remaining() < 4)
            fail(std::string("truncated while reading ") + what + " at offset " + std::to_string(m_pos));
        const uint8_t* p = m_data + m_pos;
        m_pos += 4;
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }

    // Returns a pointer into the buffer rather than a copy, so the bytes last only as long as the
    // buffer. Comparing against remaining() rather than adding to m_pos keeps a huge count from
    // wrapping the check.
    const uint8_t* bytes(uint64_t count, const std::string& what)
    {
        if (count > remaining())
            fail("truncated while reading " + what + " at offset " + std::to_string(m_pos) + " (" + std::to_string(count)
                 + " bytes needed, " + std::to_string(remaining()) + " left)");
        const uint8_t* p = m_data + m_pos;
        m_pos += count;
        return p;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Matrices held as Wᵀ, the order their products read them: those of products over many rows
// (the encoder's, the decoder's cross-attention keys and values over the encoded window), read
// by the tiled kernel, and those of the decoder's products split over their inputs (attention
// outputs, the second MLP layer). The rest, read a row at a time by the decoder, stay W.
bool isInputMajor(const std::string& name)
{
    // Norm weights are excluded by "_ln." or ".ln", which also catches "encoder.ln_post.weight"
    // and "decoder.ln.weight". Biases and positional embeddings fail the ".weight" test.
    if (!name.ends_with(".weight") || name.find("_ln.") != std::string::npos || name.find(".ln") != std::string::npos)
        return false;
    if (name.starts_with("encoder."))
        return true;
    // For example "decoder.blocks.3.cross_attn.key.weight" is transposed, while
    // "decoder.blocks.3.cross_attn.query.weight" is not.
    return name.starts_with("decoder.blocks.")
        && (name.ends_with("attn.out.weight") || name.ends_with("mlp.2.weight") || name.ends_with("cross_attn.key.weight")
            || name.ends_with("cross_attn.value.weight"));
}

// Row-major [rows × cols] to row-major [cols × rows]. With rows 2 and cols 3, element (0, 1) moves
// from index 1 to 1·2 + 0 = 2.
template <typename T>
std::vector<T> transposedMatrix(const std::vector<T>& m, size_t rows, size_t cols)
{
    std::vector<T> t(m.size());
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            t[c * rows + r] = m[r * cols + c];
    return t;
}

// Both bounds are inclusive; passing the same value for both demands exactly that value.
void checkRange(int32_t value, int32_t low, int32_t high, const char* name)
{
    if (value < low || value > high)
        fail(std::string(name) + " is " + std::to_string(value) + ", expected " + std::to_string(low) + " to "
             + std::to_string(high));
}

}  // namespace

// Every tensor inference needs, with shapes outermost first; parse requires each name exactly
// once. Self-attention keys carry no bias, matching the bias-less key Linear that bindWeights
// builds.
std::vector<std::pair<std::string, std::vector<int64_t>>> WhisperModel::tensorLayout(const WhisperHyperParameters& hp)
{
    std::vector<std::pair<std::string, std::vector<int64_t>>> out;
    const int64_t as = hp.nAudioState, ts = hp.nTextState;
    auto add = [&](std::string name, std::vector<int64_t> shape) { out.emplace_back(std::move(name), std::move(shape)); };
    auto block = [&](const std::string& p, int64_t s, bool cross) {
        add(p + "mlp_ln.weight", {s});
        add(p + "mlp_ln.bias", {s});
        add(p + "mlp.0.weight", {4 * s, s});
        add(p + "mlp.0.bias", {4 * s});
        add(p + "mlp.2.weight", {s, 4 * s});
        add(p + "mlp.2.bias", {s});
        add(p + "attn_ln.weight", {s});
        add(p + "attn_ln.bias", {s});
        add(p + "attn.query.weight", {s, s});
        add(p + "attn.query.bias", {s});
        add(p + "attn.key.weight", {s, s});
        add(p + "attn.value.weight", {s, s});
        add(p + "attn.value.bias", {s});
        add(p + "attn.out.weight", {s, s});
        add(p + "attn.out.bias", {s});
        if (cross) {
            add(p + "cross_attn_ln.weight", {s});
            add(p + "cross_attn_ln.bias", {s});
            add(p + "cross_attn.query.weight", {s, s});
            add(p + "cross_attn.query.bias", {s});
            add(p + "cross_attn.key.weight", {s, s});
            add(p + "cross_attn.value.weight", {s, s});
            add(p + "cross_attn.value.bias", {s});
            add(p + "cross_attn.out.weight", {s, s});
            add(p + "cross_attn.out.bias", {s});
        }
    };
    add("encoder.positional_embedding", {hp.nAudioCtx, as});
    // The convolution kernel is [out, in, 3]; once transposed it is read as a product with nMels·3
    // inputs per output.
    add("encoder.conv1.weight", {as, hp.nMels, 3});
    add("encoder.conv1.bias", {as, 1});
    add("encoder.conv2.weight", {as, as, 3});
    add("encoder.conv2.bias", {as, 1});
    add("encoder.ln_post.weight", {as});
    add("encoder.ln_post.bias", {as});
    add("decoder.positional_embedding", {hp.nTextCtx, ts});
    add("decoder.token_embedding.weight", {hp.nVocab, ts});
    add("decoder.ln.weight", {ts});
    add("decoder.ln.bias", {ts});
    for (int i = 0; i < hp.nAudioLayer; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", as, false);
    for (int i = 0; i < hp.nTextLayer; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", ts, true);
    return out;
}

float WhisperModel::Linear::weightAt(size_t i) const
{
    // For a transposed matrix the index i of W (row i / in, column i % in) moves to column-major
    // order. With in 3 and out 2, i = 4 (row 1, column 1) reads position 1·2 + 1 = 3.
    if (inputMajor)
        i = (i % size_t(in)) * size_t(out) + i / size_t(in);
    // Exactly one of weight and weightF16 is set by bindWeights, according to how the tensor was
    // stored.
    return weight ? weight[i] : WhisperKernels::halfToFloat(weightF16[i]);
}

float WhisperModel::Decoder::embeddingAt(size_t i) const
{
    return tokenEmbedding ? tokenEmbedding[i] : WhisperKernels::halfToFloat(tokenEmbeddingF16[i]);
}

std::shared_ptr<const WhisperModel> WhisperModel::parse(const uint8_t* data, size_t size)
{
    return parse(data, size, false);
}

// Maps the file read-only, parses it with page release enabled, and unmaps it on success or on any
// exception. This works because parse copies everything it keeps.
std::shared_ptr<const WhisperModel> WhisperModel::load(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw WhisperError(WhisperError::Kind::Io, "Cannot open Whisper model file " + path + ": " + std::strerror(errno));
    struct stat st {};
    // A failed fstat and a zero-length file are reported as an invalid model, not as an I/O error.
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        fail("empty or unreadable file " + path);
    }
    const size_t size = size_t(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        throw WhisperError(WhisperError::Kind::Io, "Cannot map Whisper model file " + path + ": " + std::strerror(errno));
    ::madvise(map, size, MADV_SEQUENTIAL);
    try {
        auto model = parse(static_cast<const uint8_t*>(map), size, true);
        ::munmap(map, size);
        return model;
    } catch (...) {
        ::munmap(map, size);
        throw;
    }
}

// With releaseAsRead set, the file pages behind each copied tensor are dropped as soon as they are
// copied. This keeps peak memory near one copy of the model. A caller's own buffer is never
// released (the public parse passes false).
std::shared_ptr<const WhisperModel> WhisperModel::parse(const uint8_t* data, size_t size, bool releaseAsRead)
{
    // Pages of a mapped file that have been copied are dropped from the resident set.
    auto release = [&](const uint8_t* from, size_t bytes) {
        if (!releaseAsRead)
            return;
        const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
        // Only whole pages inside the range are dropped. With 4096-byte pages, from = 0x1010 and
        // bytes = 0x3000 give begin 0x2000 and end 0x4000: one page, leaving the partly read
        // neighbours alone.
        const uintptr_t begin = (uintptr_t(from) + page - 1) & ~(page - 1);
        const uintptr_t end = (uintptr_t(from) + bytes) & ~(page - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    };
    Reader in(data, size);
    if (in.i32("magic") != kMagic)
        fail("wrong magic (not a ggml Whisper model)");

    std::shared_ptr<WhisperModel> model(new WhisperModel);
    WhisperHyperParameters& hp = model->m_hp;
    hp.nVocab = in.i32("n_vocab");
    hp.nAudioCtx = in.i32("n_audio_ctx");
    hp.nAudioState = in.i32("n_audio_state");
    hp.nAudioHead = in.i32("n_audio_head");
    hp.nAudioLayer = in.i32("n_audio_layer");
    hp.nTextCtx = in.i32("n_text_ctx");
    hp.nTextState = in.i32("n_text_state");
    hp.nTextHead = in.i32("n_text_head");
    hp.nTextLayer = in.i32("n_text_layer");
    hp.nMels = in.i32("n_mels");
    hp.ftype = in.i32("ftype");

    // Limits well above the largest published models; they keep every product below in range.
    checkRange(hp.nVocab, 1, 1 << 20, "n_vocab");
    // The audio context must equal kAudioCtx exactly; other limits only bound the value.
    checkRange(hp.nAudioCtx, kAudioCtx, kAudioCtx, "n_audio_ctx");
    checkRange(hp.nAudioState, 1, 8192, "n_audio_state");
    checkRange(hp.nAudioHead, 1, 256, "n_audio_head");
    checkRange(hp.nAudioLayer, 1, 256, "n_audio_layer");
    checkRange(hp.nTextCtx, 4, 8192, "n_text_ctx");
    checkRange(hp.nTextState, 1, 8192, "n_text_state");
    checkRange(hp.nTextHead, 1, 256, "n_text_head");
    checkRange(hp.nTextLayer, 1, 256, "n_text_layer");
    checkRange(hp.nMels, 1, 512, "n_mels");
    if (hp.ftype != 0 && hp.ftype != 1)
        fail("unsupported weight type " + std::to_string(hp.ftype) + " (only f32 and f16 models are supported)");
    // Attention splits the state evenly over the heads. The encoder and decoder must also share
    // one state size.
    if (hp.nAudioState % hp.nAudioHead != 0 || hp.nTextState % hp.nTextHead != 0)
        fail("state size is not a multiple of the head count");
    if (hp.nAudioState != hp.nTextState)
        fail("encoder and decoder state sizes differ");

    const int32_t nMel = in.i32("mel filter count");
    const int32_t nFft = in.i32("mel filter length");
    // The filters must be nMels × kFftBins floats, and none may be negative or non-finite.
    if (nMel != hp.nMels || nFft != kFftBins)
        fail("mel filters are " + std::to_string(nMel) + " x " + std::to_string(nFft) + ", expected "
             + std::to_string(hp.nMels) + " x " + std::to_string(kFftBins));
    const uint64_t melCount = uint64_t(nMel) * uint64_t(nFft);
    const uint8_t* mel = in.bytes(melCount * 4, "mel filters");
    model->m_melFilters.resize(melCount);
    std::memcpy(model->m_melFilters.data(), mel, melCount * 4);
    for (float f : model->m_melFilters) {
        if (!std::isfinite(f) || f < 0.0f)
            fail("mel filters hold negative or non-finite values");
    }

    const int32_t nTokens = in.i32("vocabulary size");
    // The vocabulary must hold between 1 and n_vocab − 1 pieces.
    if (nTokens < 1 || nTokens >= hp.nVocab)
        fail("vocabulary holds " + std::to_string(nTokens) + " tokens for n_vocab " + std::to_string(hp.nVocab));
    // Each piece costs at least its 4-byte length field. An announced count that needs more bytes
    // than remain therefore fails before reserve allocates for it.
    if (uint64_t(nTokens) * 4 > in.remaining())
        fail("truncated vocabulary (" + std::to_string(nTokens) + " tokens announced)");
    std::vector<std::string> pieces;
    pieces.reserve(size_t(nTokens));
    for (int32_t i = 0; i < nTokens; ++i) {
        const int32_t len = in.i32("token length");
        if (len < 0 || len > 4096)
            fail("token " + std::to_string(i) + " has length " + std::to_string(len));
        const uint8_t* p = in.bytes(uint64_t(len), "token " + std::to_string(i));
        pieces.emplace_back(reinterpret_cast<const char*>(p), size_t(len));
    }
    model->m_vocabulary = std::make_unique<WhisperVocabulary>(std::move(pieces), hp.nVocab);

    std::unordered_map<std::string, std::vector<int64_t>> expected;
    for (auto& [name, shape] : tensorLayout(hp))
        expected.emplace(name, shape);

    std::unordered_map<std::string, size_t> seen;
    // Tensor records run to the end of the file; a partial record fails inside the Reader.
    while (in.remaining() > 0) {
        const int32_t nDims = in.i32("tensor dimension count");
        const int32_t nameLen = in.i32("tensor name length");
        const int32_t ttype = in.i32("tensor type");
        if (nDims < 1 || nDims > 4)
            fail("tensor with " + std::to_string(nDims) + " dimensions");
        if (nameLen < 1 || nameLen > 256)
            fail("tensor name length " + std::to_string(nameLen));
        if (ttype != 0 && ttype != 1)
            fail("unsupported tensor type " + std::to_string(ttype) + " (quantised models are not supported)");
        std::vector<int64_t> shape(static_cast<size_t>(nDims), 0);
        uint64_t count = 1;
        for (int32_t d = 0; d < nDims; ++d) {
            const int32_t n = in.i32("tensor dimension");
            if (n < 1)
                fail("tensor dimension " + std::to_string(n));
            // The file lists dimensions innermost first, so a [4s × s] matrix arrives as s, then
            // 4s.
            shape[size_t(nDims - 1 - d)] = n;  // file order is innermost first
            count *= uint64_t(n);
            // The element count is checked after each dimension, so an oversized tensor fails at
            // the first dimension that pushes it past the remaining bytes. Since elements are at
            // least 2 bytes, this is a loose bound; bytes() makes the exact check.
            if (count > in.remaining())
                fail("tensor larger than the rest of the file");
        }
        const char* namePtr = reinterpret_cast<const char*>(in.bytes(uint64_t(nameLen), "tensor name"));
        std::string name(namePtr, size_t(nameLen));
        const size_t elemSize = ttype == 0 ? 4 : 2;
        auto want = expected.find(name);
        // Names outside the layout are skipped without any shape or duplicate check.
        if (want == expected.end()) {
            in.bytes(count * elemSize, "tensor '" + name + "'");  // not used by inference
            continue;
        }
        std::vector<int64_t> wantShape = want->second;
        // Conv biases may come as [n] or [n, 1].
        if (shape != wantShape && !(wantShape.size() == 2 && wantShape[1] == 1 && shape == std::vector<int64_t>{wantShape[0]}))
            fail("tensor '" + name + "' has the wrong shape");
        if (seen.count(name))
            fail("tensor '" + name + "' appears twice");
        const uint8_t* raw = in.bytes(count * elemSize, "tensor '" + name + "'");
        const bool transposed = shape.size() >= 2 && isInputMajor(name);
        // Matrices of an f16 file stay f16 (half the memory); the products widen them.
        if (ttype == 1 && name.ends_with(".weight") && shape.size() >= 2) {
            std::vector<uint16_t> half(count);
            bool finite = true;
            for (uint64_t i = 0; i < count; ++i) {
                // Each half is read little-endian. An exponent field of all ones (0x7c00) encodes
                // infinity or NaN.
                half[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
                finite &= (half[i] & 0x7c00) != 0x7c00;
            }
            if (!finite)
                fail("tensor '" + name + "' holds values that are not finite");
            // The raw bytes are already copied into half, so their pages can go before the
            // transposition.
            release(raw, count * elemSize);
            if (transposed)
                half = transposedMatrix(half, size_t(shape[0]), size_t(count) / size_t(shape[0]));
            // seen holds each stored name's index in its list; here it serves only the duplicate
            // and missing checks.
            seen.emplace(name, model->m_halfTensors.size());
            model->m_halfTensors.emplace_back(std::move(name), std::move(half));
            continue;
        }
        std::vector<float> values(count);
        if (ttype == 0) {
            std::memcpy(values.data(), raw, count * 4);
        } else {
            for (uint64_t i = 0; i < count; ++i)
                values[i] = WhisperKernels::halfToFloat(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
        }
        release(raw, count * elemSize);
        // Non-finite weights would only yield NaN logits and meaningless text: refuse them here.
        bool finite = true;
        for (float f : values)
            finite &= std::isfinite(f);
        if (!finite)
            fail("tensor '" + name + "' holds values that are not finite");
        if (transposed)
            values = transposedMatrix(values, size_t(shape[0]), size_t(count) / size_t(shape[0]));
        seen.emplace(name, model->m_tensors.size());
        model->m_tensors.emplace_back(std::move(name), std::move(values));
    }
    // Any expected tensor absent from the file rejects the whole model.
    for (auto& [name, shape] : expected) {
        if (!seen.count(name))
            fail("missing tensor '" + name + "'");
    }
    // The pointers are taken once every tensor has been stored, into buffers the model owns.
    model->bindWeights();
    return model;
}

void WhisperModel::bindWeights()
{
    std::unordered_map<std::string, const float*> byName;
    for (auto& [name, values] : m_tensors)
        byName.emplace(name, values.data());
    std::unordered_map<std::string, const uint16_t*> halfByName;
    for (auto& [name, values] : m_halfTensors)
        halfByName.emplace(name, values.data());
    // at() throws for a name that is not a float tensor. Every name passed to get is a norm, bias
    // or positional embedding, which parse always stores as float.
    auto get = [&](const std::string& n) { return byName.at(n); };
    auto find = [&](const std::string& n) -> const float* {
        auto it = byName.find(n);
        return it == byName.end() ? nullptr : it->second;
    };
    auto half = [&](const std::string& n) -> const uint16_t* {
        auto it = halfByName.find(n);
        return it == halfByName.end() ? nullptr : it->second;
    };
    // find and half each return null when the name is in the other list. For a present matrix
    // exactly one is set, by its own record type. isInputMajor is applied to the same name as in
    // parse, so the flag matches how the matrix was stored.
    auto linear = [&](const std::string& p, int in, int out, bool bias) {
        const std::string w = p + ".weight";
        return Linear{find(w), bias ? get(p + ".bias") : nullptr, in, out, half(w), isInputMajor(w)};
    };
    auto norm = [&](const std::string& p) { return Norm{get(p + ".weight"), get(p + ".bias")}; };
    auto attention = [&](const std::string& p, int s) {
        return Attention{linear(p + ".query", s, s, true), linear(p + ".key", s, s, false),
                         linear(p + ".value", s, s, true), linear(p + ".out", s, s, true)};
    };
    auto block = [&](const std::string& p, int s, bool cross) {
        Block b;
        b.attnLn = norm(p + "attn_ln");
        b.attn = attention(p + "attn", s);
        if (cross) {
            b.crossAttnLn = norm(p + "cross_attn_ln");
            b.crossAttn = attention(p + "cross_attn", s);
        }
        b.mlpLn = norm(p + "mlp_ln");
        b.mlp0 = linear(p + "mlp.0", s, 4 * s, true);
        b.mlp2 = linear(p + "mlp.2", 4 * s, s, true);
        return b;
    };
    const int as = m_hp.nAudioState, ts = m_hp.nTextState;
    // Each convolution is bound as a product over three adjacent frames: with 80 mels, conv1 has
    // 240 inputs per output.
    m_encoder.conv1 = linear("encoder.conv1", m_hp.nMels * 3, as, true);
    m_encoder.conv2 = linear("encoder.conv2", as * 3, as, true);
    m_encoder.positionalEmbedding = get("encoder.positional_embedding");
    for (int i = 0; i < m_hp.nAudioLayer; ++i)
        m_encoder.blocks.push_back(block("encoder.blocks." + std::to_string(i) + ".", as, false));
    m_encoder.lnPost = norm("encoder.ln_post");
    // The token embedding is a matrix, so an f16 record leaves only the F16 pointer set.
    // embeddingAt picks whichever is not null.
    m_decoder.tokenEmbedding = find("decoder.token_embedding.weight");
    m_decoder.tokenEmbeddingF16 = half("decoder.token_embedding.weight");
    m_decoder.positionalEmbedding = get("decoder.positional_embedding");
    for (int i = 0; i < m_hp.nTextLayer; ++i)
        m_decoder.blocks.push_back(block("decoder.blocks." + std::to_string(i) + ".", ts, true));
    m_decoder.ln = norm("decoder.ln");
}

size_t WhisperModel::parameterCount() const
{
    // Counts elements of both lists. Skipped tensors are not counted.
    size_t n = 0;
    for (auto& t : m_tensors)
        n += t.second.size();
    for (auto& t : m_halfTensors)
        n += t.second.size();
    return n;
}
