// The model loader on arbitrary bytes: it must either load or throw WhisperError, and never
// read outside the input (AddressSanitizer watches). A seed: a valid small model, e.g. written
// with WhisperModelWriter; the loader's limits keep every allocation below twice the input.
#include "WhisperError.h"
#include "WhisperModel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto model = WhisperModel::parse(data, size);
        // Touch what a transcription reads first, so a bad binding shows up here.
        volatile float sink = model->encoder().positionalEmbedding[0] + model->decoder().embeddingAt(0)
            + model->melFilters().at(0);
        (void)sink;
        (void)model->vocabulary().nonSpeechTokens();
    } catch (const WhisperError&) {
    }
    return 0;
}
