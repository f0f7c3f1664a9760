// What live transcription costs per chunk: the app hands the Whisper engine 5-s chunks, one
// after another, on a recogniser it keeps. For a 5-s chunk at 2 threads (the process on two
// cores) and at every core, it prints the ms per chunk and the page faults per chunk after the
// first (the median time and the mean and largest fault count of the chunks after the first),
// and the first chunk's own figures. The model has the dimensions of the published tiny model
// (and of base, when asked for) with random f16 weights: those never say end-of-text, so each
// chunk is decoded greedily up to 32 tokens, about what 5 s of speech gives.
// LIRRA_BENCH_QUICK=1: tiny only, and fewer chunks.
// Arguments: "tiny" or "base" measures that model alone; "--path portable|avx2" runs the kernels
// of a narrower instruction set than this processor's widest (as on an older processor).
#include "WhisperBenchModels.h"
#include "WhisperKernels.h"
#include "WhisperRecognizer.h"

#include <QCoreApplication>
#include <QDir>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Every thread of this process (the engine's workers among them) on the given cores.
void setProcessAffinity(const cpu_set_t& cores)
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(tid.toInt()), sizeof cores, &cores);
}

struct Figures {
    double firstMs = 0;
    long firstFaults = 0;
    double medianMs = 0;
    double meanFaults = 0;
    long maxFaults = 0;
};

// `chunks` chunks after the first on a new recogniser (as the app's first chunk after loading).
Figures measure(const std::shared_ptr<const WhisperModel>& model, const std::vector<std::vector<float>>& audio,
                int chunks)
{
    const auto recognizer = std::make_shared<WhisperRecognizer>(model);
    WhisperTranscribeOptions options;
    options.maxTokensPerWindow = 32;
    options.noSpeechThreshold = 2.0f;  // never skip a chunk as silence
    options.temperatures = {0.0f};  // the greedy pass speech takes (random text would be retried)
    Figures f;
    std::vector<double> ms;
    long faults = 0;
    for (int i = 0; i <= chunks; ++i) {
        const long faults0 = pageFaults();
        const auto t0 = Clock::now();
        (void)recognizer->transcribe(audio[size_t(i) % audio.size()], options);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const long used = pageFaults() - faults0;
        if (i == 0) {
            f.firstMs = elapsed;
            f.firstFaults = used;
            continue;
        }
        ms.push_back(elapsed);
        faults += used;
        f.maxFaults = std::max(f.maxFaults, used);
    }
    std::sort(ms.begin(), ms.end());
    f.medianMs = ms[ms.size() / 2];
    f.meanFaults = double(faults) / double(chunks);
    return f;
}

void benchModel(const WhisperBenchModels::Dimensions& dims, bool quick, const cpu_set_t& allowed)
{
    const auto hp = WhisperBenchModels::hyperParameters(dims);
    const auto file = WhisperBenchModels::modelFile(hp);
    const auto model = WhisperModel::parse(file.data(), file.size());
    // A few different chunks, as a meeting gives.
    std::vector<std::vector<float>> audio(3, std::vector<float>(5 * 16000));
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (auto& chunk : audio)
        for (float& x : chunk)
            x = noise(rng);

    const int cores = CPU_COUNT(&allowed);
    const int chunks = quick ? 3 : 12;
    for (const int threads : {2, cores}) {
        cpu_set_t use = allowed;
        if (threads == 2 && cores > 2) {
            // As on a machine of two cores: the whole process on two of them.
            CPU_ZERO(&use);
            for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &use);
                    ++taken;
                }
            }
        }
        setProcessAffinity(use);
        WhisperKernels::setThreadCount(threads);
        const Figures f = measure(model, audio, chunks);
        setProcessAffinity(allowed);
        const std::string at = threads == cores ? std::to_string(threads) + " threads (every core)"
                                                : std::to_string(threads) + " threads";
        std::printf("%s 5-s chunks at %s: %.1f ms per chunk and %.0f page faults per chunk after the first (median "
                    "time and mean faults of %d; largest %ld faults, goal < 1000: %s); the first chunk: %.1f ms, %ld "
                    "page faults\n",
                    dims.name, at.c_str(), f.medianMs, f.meanFaults, chunks, f.maxFaults,
                    f.maxFaults < 1000 ? "met" : "NOT met", f.firstMs, f.firstFaults);
        std::fflush(stdout);
        if (cores <= 2)
            break;  // every core is two cores
    }
    WhisperKernels::setThreadCount(0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = std::getenv("LIRRA_BENCH_QUICK") != nullptr;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--path" && i + 1 < argc) {
            const std::string name = argv[++i];
            const auto set = name == "portable" ? WhisperKernels::InstructionSet::Portable
                : name == "avx2"                ? WhisperKernels::InstructionSet::Avx2
                                                : WhisperKernels::InstructionSet::Avx512;
            if (!WhisperKernels::setInstructionSet(set)) {
                std::printf("this processor does not run the %s kernels\n", name.c_str());
                return 1;
            }
        } else {
            only = arg;
        }
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 1) {
        CPU_ZERO(&allowed);
        CPU_SET(0, &allowed);
    }
    std::printf("Whisper chunk benchmark: random weights with the dimensions of the published models, %d cores, %s "
                "kernels%s\n",
                CPU_COUNT(&allowed), WhisperKernels::instructionSetName(WhisperKernels::instructionSet()),
                quick ? " (quick: tiny only, 3 chunks after the first)" : "");
    for (const auto& dims : {WhisperBenchModels::kTiny, WhisperBenchModels::kBase}) {
        if (only.empty() ? quick && std::string(dims.name) != "tiny" : only != dims.name)
            continue;
        benchModel(dims, quick, allowed);
    }
    return 0;
}
