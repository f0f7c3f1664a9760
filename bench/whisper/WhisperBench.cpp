// Whisper engine throughput and memory on models with the real tiny and base dimensions
// (random f16 weights, made here and written to model files first). For each model it prints:
// the encoder's time and effective GFLOP/s for one 30-s window at 1 thread and at all cores,
// against the sgemm peak measured in this run; the decoder's time per token at 1, 2 and all
// cores (median of several runs, with the spread) and the all-cores/1-thread ratio; the time of
// transcribing a 5-second chunk on 2 cores per second of audio; and the peak resident memory of
// a fresh process that loads the model file the way the app does and transcribes 30 s with it.
// LIRRA_BENCH_QUICK=1: fewer iterations of each figure.
#include "WhisperBenchModels.h"
#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WhisperKernels.h"
#include "WhisperMelFrontEnd.h"
#include "WhisperModel.h"
#include "WhisperModelWriter.h"
#include "WhisperRecognizer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cblas.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

template <typename F>
double bestOf(int runs, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, seconds(t0, Clock::now()));
    }
    return best;
}

struct ModelSpec {
    const char* name;  // "tiny", "base"
    int state, heads, layers;
    double memoryGoalMb;  // the reference's peak for a 30-s greedy transcription
    double chunkGoal;  // seconds per second of audio for a 5-s chunk on 2 cores
};

WhisperHyperParameters dimensions(const ModelSpec& spec)
{
    return WhisperBenchModels::hyperParameters({spec.name, spec.state, spec.heads, spec.layers});
}

std::vector<uint8_t> makeModelFile(const WhisperHyperParameters& hp) { return WhisperBenchModels::modelFile(hp); }

double encoderFlops(const WhisperHyperParameters& hp)
{
    const double T = 1500, S = hp.nAudioState, M = hp.nMels;
    const double stem = 2 * 3000 * S * (M * 3) + 2 * T * S * (S * 3);
    const double block = 4 * 2 * T * S * S + 2 * 2 * T * T * S + 2 * 2 * T * S * 4 * S;
    return stem + hp.nAudioLayer * block;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// The memory figure's child: loads the pinned file through the app's loader (verify, parse)
// and transcribes 30 s of noise greedily, then reports its own peak resident set.
int memoryChild(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    QCoreApplication app(argc, argv);
    const QString modelName = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    WhisperModelDownloader::Config config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));  // never used: the file is in place
    config.catalog.add({modelName, modelName + QStringLiteral(".bin"), qint64(std::stoll(argv[4])), QByteArray(argv[5])});
    const auto recognizer = WhisperRecognizer::load(modelName, folder, std::chrono::seconds(120), {}, config);
    const long afterLoad = peakResidentKb();
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> audio(30 * 16000);
    for (float& x : audio)
        x = noise(rng);
    WhisperTranscribeOptions options;
    options.maxTokensPerWindow = 32;  // random weights never say end-of-text
    options.noSpeechThreshold = 2.0f;
    options.temperatures = {0.0f};
    const auto segments = recognizer->transcribe(audio, options);
    std::printf("%ld %ld %zu\n", afterLoad, peakResidentKb(), segments.size());
    return 0;
}

// Every thread of this process (the engine's workers among them) on the given cores.
void setProcessAffinity(const cpu_set_t& cores)
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(tid.toInt()), sizeof cores, &cores);
}

// f() with the whole process on two of the cores it may use.
template <typename F>
double onTwoCores(F&& f)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2)
        return f();
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    setProcessAffinity(two);
    const double result = f();
    setProcessAffinity(all);
    return result;
}

void benchModel(const ModelSpec& spec, bool quick, int cores, const QString& folder)
{
    const int runs = quick ? 1 : 3;
    const auto hp = dimensions(spec);
    const auto t0 = Clock::now();
    const auto modelFile = makeModelFile(hp);
    const auto model = WhisperModel::parse(modelFile.data(), modelFile.size());
    std::printf("\n%s: %zu parameters, written and parsed in %.2f s\n", spec.name, model->parameterCount(),
                seconds(t0, Clock::now()));

    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> audio30(480000), audio5(80000);
    for (float& x : audio30)
        x = noise(rng);
    for (float& x : audio5)
        x = noise(rng);
    WhisperMelFrontEnd frontEnd(model->melFilters(), hp.nMels);
    int frames = 0;
    const auto mel = frontEnd.compute(audio30, &frames);
    WhisperEncoder encoder(*model);
    const double flops = encoderFlops(hp);

    for (int threads : {1, cores}) {
        // Peak: a large square product, the best this machine's sgemm does at this thread count
        // (the engine itself runs OpenBLAS at one thread per block).
        openblas_set_num_threads(threads);
        const int n = 1536;
        std::vector<float> a(size_t(n) * n, 0.5f), b(size_t(n) * n, 0.25f), c(size_t(n) * n);
        const double gemm = bestOf(runs + 1, [&] {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
        });
        openblas_set_num_threads(1);
        const double peak = 2.0 * n * n * n / gemm / 1e9;

        WhisperKernels::setThreadCount(threads);
        std::vector<float> encoded;
        const double enc = bestOf(runs, [&] { encoded = encoder.encode(mel.data(), frames); });
        const double gflops = flops / enc / 1e9;
        std::printf("%s encoder at %d threads: %.3f s per 30-s window, %.1f GFLOP/s effective = %.0f%% of the sgemm "
                    "peak (%.1f GFLOP/s)\n",
                    spec.name, threads, enc, gflops, 100.0 * gflops / peak, peak);
        if (WhisperKernels::tiledProductsPreferred()) {
            // The other kernel, to show the choice is still the faster one.
            WhisperKernels::setProductKernel(WhisperKernels::ProductKernel::Blas);
            const double blas = bestOf(runs, [&] { encoded = encoder.encode(mel.data(), frames); });
            WhisperKernels::setProductKernel(WhisperKernels::ProductKernel::Automatic);
            std::printf("%s encoder at %d threads with OpenBLAS's products (its %s kernels): %.3f s per 30-s window\n",
                        spec.name, threads, openblas_get_corename(), blas);
        }
    }

    // The decoder per token at 1, 2 and all cores, positions 3 onwards of one window. Each
    // figure is the median of several runs (the machine may be shared), with the spread.
    std::vector<float> encoded = encoder.encode(mel.data(), frames);
    std::vector<int> threadCounts{1, 2, cores};
    threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());
    const int repeats = quick ? 2 : 9;
    const int tokens = quick ? 8 : 48;
    double perTokenOne = 0.0, perTokenAll = 0.0;
    for (int threads : threadCounts) {
        WhisperKernels::setThreadCount(threads);
        WhisperDecoder decoder(*model);
        decoder.setAudio(encoded.data());
        std::vector<float> logits(size_t(hp.nVocab));
        std::vector<double> perToken;
        for (int r = 0; r < repeats; ++r) {
            decoder.reset();
            for (int p = 0; p < 3; ++p)
                decoder.feed(50258 + p);
            const auto d0 = Clock::now();
            for (int i = 0; i < tokens; ++i)
                decoder.feed(50364 + i, logits);
            perToken.push_back(seconds(d0, Clock::now()) / tokens * 1e3);
        }
        const double med = median(perToken);
        const auto [lo, hi] = std::minmax_element(perToken.begin(), perToken.end());
        std::printf("%s decode per token: %.2f ms at %d threads (median of %d, range %.2f-%.2f ms)\n", spec.name, med,
                    threads, repeats, *lo, *hi);
        if (threads == 1)
            perTokenOne = med;
        if (threads == cores)
            perTokenAll = med;
    }
    const double ratio = perTokenAll / perTokenOne;
    // The goal is for a machine of 8 cores and more: on fewer, the cores alone cannot bring the
    // ratio under 0.30 (2 cores: 0.5 at best), so it is printed but not judged.
    const char* verdict = cores < 8 ? "not judged on fewer than 8 cores" : ratio <= 0.30 ? "met" : "NOT met";
    std::printf("%s decode per token at %d threads / at 1 thread: %.2f (goal <= 0.30 on an idle machine: %s)\n",
                spec.name, cores, ratio, verdict);

    // A 5-second chunk end to end (front end, encoder, greedy decoding) on 2 cores, as the app
    // transcribes live. Random weights never say end-of-text, so the window stops at 32 sampled
    // tokens, about what 5 s of speech produces (text plus timestamps), and their unlikely text
    // would send every window through all the temperatures: the figure is the greedy pass that
    // speech takes.
    WhisperKernels::setThreadCount(2);
    auto recognizer = std::make_shared<WhisperRecognizer>(model);
    WhisperTranscribeOptions options;
    options.maxTokensPerWindow = 32;
    options.noSpeechThreshold = 2.0f;  // never skip the window as silence
    options.temperatures = {0.0f};
    const double chunk = onTwoCores([&] { return bestOf(runs, [&] { (void)recognizer->transcribe(audio5, options); }); });
    const double perSecond = chunk / 5.0;
    std::printf("%s 5-s chunk on 2 cores: %.3f s per second of audio (%.3f s for the chunk; goal < %.2f: %s)\n",
                spec.name, perSecond, chunk, spec.chunkGoal, perSecond < spec.chunkGoal ? "met" : "NOT met");
    WhisperKernels::setThreadCount(0);

    // Peak resident memory of a 30-s transcription, in a process of its own: this one has held
    // several copies of the model by now.
    const QString modelName = QStringLiteral("bench_whisper-%1").arg(QString::fromLatin1(spec.name));
    {
        QFile out(QDir(folder).filePath(modelName + QStringLiteral(".bin")));
        if (!out.open(QIODevice::WriteOnly)
            || out.write(reinterpret_cast<const char*>(modelFile.data()), qint64(modelFile.size())) != qint64(modelFile.size())) {
            std::printf("%s peak resident memory: not measured (cannot write the model file)\n", spec.name);
            return;
        }
    }
    const QByteArray sha = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(modelFile.data()), qsizetype(modelFile.size())),
        QCryptographicHash::Sha256).toHex();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-child"), modelName, folder,
                                                QString::number(modelFile.size()), QString::fromLatin1(sha)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::printf("%s peak resident memory: not measured (%s)\n", spec.name, child.readAllStandardError().constData());
        return;
    }
    long afterLoad = 0, peak = 0;
    size_t segments = 0;
    std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld %zu", &afterLoad, &peak, &segments);
    const double peakMb = double(peak) / 1024.0;
    std::printf("%s peak resident memory: %.0f MB (%.0f MB after loading; a 30-s greedy transcription, %zu segments; "
                "goal <= %.0f MB: %s)\n",
                spec.name, peakMb, double(afterLoad) / 1024.0, segments, spec.memoryGoalMb,
                peakMb <= spec.memoryGoalMb ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--memory-child")
        return memoryChild(argc, argv);
    QCoreApplication app(argc, argv);
    const bool quick = std::getenv("LIRRA_BENCH_QUICK") != nullptr;
    // The cores this process may run on (fewer than the machine's under taskset).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
        ? std::max(1, CPU_COUNT(&allowed))
        : int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Whisper engine benchmark: tiny and base dimensions, %d cores, %s kernels%s\n", cores,
                WhisperKernels::instructionSetName(WhisperKernels::instructionSet()), quick ? " (quick: fewer iterations)" : "");
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const ModelSpec specs[] = {{"tiny", 384, 6, 4, 153.0, 0.1}, {"base", 512, 8, 6, 246.0, 0.25}};
    for (const ModelSpec& spec : specs) {
        // "tiny" or "base" as the only argument: that model alone.
        if (argc > 1 && std::string(argv[1]) != spec.name)
            continue;
        benchModel(spec, quick, cores, folder.path());
    }
    return 0;
}
