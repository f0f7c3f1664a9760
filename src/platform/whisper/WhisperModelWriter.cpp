/*
 * Serialises a Whisper model into one byte vector, every integer little-endian: the magic and
 * hyperparameters, the mel filter bank, the vocabulary pieces, then each tensor of
 * WhisperModel::tensorLayout(hp) as a header followed by values that the caller's fill supplies.
 */
#include "WhisperModelWriter.h"

#include "WhisperKernels.h"

#include <cmath>
#include <cstring>

namespace {

// Lowest byte first, whatever the host order: 0x01020304 becomes 04 03 02 01.
void putI32(std::vector<uint8_t>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(u >> (8 * i)));
}

// The float's bit pattern is copied unchanged and written as an integer.
void putF32(std::vector<uint8_t>& out, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putI32(out, static_cast<int32_t>(u));
}

}  // namespace

uint16_t WhisperModelWriter::floatToHalf(float value) { return WhisperKernels::floatToHalf(value); }

std::vector<uint8_t> WhisperModelWriter::write(const WhisperHyperParameters& hp, const std::vector<float>& melFilters,
                                               const std::vector<std::string>& pieces, const Fill& fill)
{
    std::vector<uint8_t> out;
    putI32(out, WhisperModel::kMagic);
    for (int32_t v : {hp.nVocab, hp.nAudioCtx, hp.nAudioState, hp.nAudioHead, hp.nAudioLayer, hp.nTextCtx,
                      hp.nTextState, hp.nTextHead, hp.nTextLayer, hp.nMels, hp.ftype})
        putI32(out, v);
    // Filter bank header: nMels rows by kFftBins columns, although nMels already appeared among
    // the hyperparameters.
    putI32(out, hp.nMels);
    putI32(out, WhisperModel::kFftBins);
    for (float f : melFilters)
        putF32(out, f);
    putI32(out, static_cast<int32_t>(pieces.size()));
    for (const std::string& p : pieces) {
        putI32(out, static_cast<int32_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    std::vector<float> values;
    for (auto& [name, shape] : WhisperModel::tensorLayout(hp)) {
        size_t count = 1;
        for (int64_t d : shape)
            count *= size_t(d);
        // Zeroed before each fill, so a fill that skips values leaves zeros, not the previous
        // tensor's data.
        values.assign(count, 0.0f);
        fill(name, values);
        const bool keepF32 = shape.size() == 1 || name.find("positional_embedding") != std::string::npos
            || name.find("conv1.bias") != std::string::npos || name.find("conv2.bias") != std::string::npos;
        const bool f16 = hp.ftype == 1 && !keepF32;
        putI32(out, static_cast<int32_t>(shape.size()));
        putI32(out, static_cast<int32_t>(name.size()));
        putI32(out, f16 ? 1 : 0);
        // Dimensions go innermost first: shape {384, 80, 3} is written 3, 80, 384.
        for (auto it = shape.rbegin(); it != shape.rend(); ++it)
            putI32(out, static_cast<int32_t>(*it));
        out.insert(out.end(), name.begin(), name.end());
        out.reserve(out.size() + count * (f16 ? 2 : 4));
        for (float v : values) {
            if (f16) {
                const uint16_t h = floatToHalf(v);
                // Halves are stored low byte first, like the integers.
                out.push_back(uint8_t(h));
                out.push_back(uint8_t(h >> 8));
            } else {
                putF32(out, v);
            }
        }
    }
    return out;
}
