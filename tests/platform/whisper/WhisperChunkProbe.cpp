// Transcribes two 5-s chunks of noise, one after the other on one recogniser as the app does,
// with a small random-weight model made here, and prints the kernel path it ran on and what it
// heard. Linked with the Whisper engine alone (no Qt GUI, no test framework), so that the
// processor test can run it natively and under qemu-user emulating other processors.
//   whisper_chunk_probe [--path portable|avx2|avx512] [--tiled]
// --path uses that kernel path instead of the widest this processor runs (exit code 3 when it
// cannot); --tiled computes every product with the engine's own tiled kernel, so OpenBLAS is
// never opened. Prints "path <name>", then per chunk a line "chunk <n>:" with the tokens the
// decoder sampled, their average log-probability in brackets, and the number of segments.
#include "WhisperKernels.h"
#include "WhisperRecognizer.h"
#include "WhisperTestModels.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using WhisperKernels::InstructionSet;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tiled") {
            WhisperKernels::setProductKernel(WhisperKernels::ProductKernel::Tiled);
        } else if (arg == "--path" && i + 1 < argc) {
            const std::string name = argv[++i];
            InstructionSet set = InstructionSet::Portable;
            if (name == "avx2")
                set = InstructionSet::Avx2;
            else if (name == "avx512")
                set = InstructionSet::Avx512;
            else if (name != "portable")
                return 2;
            if (!WhisperKernels::setInstructionSet(set)) {
                std::printf("path %s: not on this processor\n", name.c_str());
                return 3;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--path portable|avx2|avx512] [--tiled]\n", argv[0]);
            return 2;
        }
    }
    // Two threads: the workers split the products as on any machine (the results do not
    // depend on how many there are).
    WhisperKernels::setThreadCount(2);
    std::printf("path %s\n", WhisperKernels::instructionSetName(WhisperKernels::instructionSet()));

    using namespace WhisperTestModels;
    // f16 weights, heads of 16: the half-precision loads and the narrow-head tails run too.
    const auto recognizer = recognizerFor(randomModel(tinyHyperParameters(1, 32, 1, 32), 1));
    WhisperTranscribeOptions options;
    options.noSpeechThreshold = 2.0f;  // never skip a chunk as silence
    options.temperatures = {0.0f};
    options.maxTokensPerWindow = 12;
    std::vector<WhisperDecodeAttempt> attempts;
    options.onAttempt = [&](const WhisperDecodeAttempt& a) { attempts.push_back(a); };
    for (int chunk = 1; chunk <= 2; ++chunk) {
        attempts.clear();
        const auto segments = recognizer->transcribe(noise(5 * 16000, uint32_t(chunk)), options);
        std::printf("chunk %d:", chunk);
        for (const WhisperDecodeAttempt& a : attempts) {
            for (int t : a.tokens)
                std::printf(" %d", t);
            std::printf(" (%.6f)", double(a.avgLogProb));
        }
        std::printf(" segments %zu\n", segments.size());
    }
    return 0;
}
