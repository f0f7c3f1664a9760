// Whisper engine throughput on a model with the real tiny dimensions (random f16 weights, made
// here and written to a model file first). Prints, at 1 thread and at all cores: the sgemm
// peak measured in this run, the encoder's time and effective GFLOP/s for one 30-s window
// against that peak; the decoder's time per token at 1, 2 and all cores (median of several
// runs, with the spread); the wall time of transcribing a 5-second chunk on 2 cores; and the
// peak resident memory of a fresh process that loads the model file the way the app does and
// transcribes 30 s with it. LIRRA_BENCH_QUICK=1: fewer iterations of each figure.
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
#include <QProcess>
#include <QTemporaryDir>

#include <cblas.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

WhisperHyperParameters tinyDimensions()
{
    WhisperHyperParameters hp;
    hp.nVocab = 51865;
    hp.nAudioCtx = 1500;
    hp.nAudioState = 384;
    hp.nAudioHead = 6;
    hp.nAudioLayer = 4;
    hp.nTextCtx = 448;
    hp.nTextState = 384;
    hp.nTextHead = 6;
    hp.nTextLayer = 4;
    hp.nMels = 80;
    hp.ftype = 1;
    return hp;
}

std::vector<uint8_t> makeModelFile()
{
    const auto hp = tinyDimensions();
    std::vector<float> filters(80 * 201);
    for (int m = 0; m < 80; ++m)
        for (int k = 0; k < 201; ++k)
            filters[size_t(m) * 201 + size_t(k)] = std::abs(k - 2.5 * m) < 3 ? 0.02f : 0.0f;
    std::vector<std::string> pieces;
    for (int i = 0; i < 50257; ++i)
        pieces.push_back(i == 220 ? std::string(" ") : "p" + std::to_string(i));
    std::mt19937 rng(42);
    auto fill = [&](const std::string& name, std::span<float> v) {
        std::normal_distribution<float> d(0.0f, 0.05f);
        const bool gain = name.find("ln") != std::string::npos && name.ends_with(".weight");
        for (float& x : v)
            x = gain ? 1.0f + d(rng) : d(rng);
    };
    return WhisperModelWriter::write(hp, filters, pieces, fill);
}

std::shared_ptr<const WhisperModel> makeModel(const std::vector<uint8_t>& bytes)
{
    const auto path = std::filesystem::temp_directory_path() / ("bench-ggml-tiny-" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return WhisperModel::parse(read.data(), read.size());
}

double encoderFlops(const WhisperHyperParameters& hp)
{
    const double T = 1500, S = hp.nAudioState, M = hp.nMels;
    const double stem = 2 * 3000 * S * (M * 3) + 2 * T * S * (S * 3);
    const double block = 4 * 2 * T * S * S + 2 * 2 * T * T * S + 2 * 2 * T * S * 4 * S;
    return stem + hp.nAudioLayer * block;
}

double decoderFlopsPerToken(const WhisperHyperParameters& hp, int position)
{
    const double S = hp.nTextState, T = 1500;
    const double block = 2 * (4 * S * S) + 2 * 2 * position * S + 2 * (2 * S * S) + 2 * 2 * T * S + 2 * (8 * S * S);
    return hp.nTextLayer * block + 2 * S * hp.nVocab;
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

constexpr const char* kBenchModelName = "bench_whisper-tiny";
constexpr const char* kBenchModelFile = "ggml-bench-tiny.bin";

// The memory figure's child: loads the pinned file through the app's loader (verify, parse)
// and transcribes 30 s of noise, then reports its own peak resident set.
int memoryChild(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    QCoreApplication app(argc, argv);
    WhisperModelDownloader::Config config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));  // never used: the file is in place
    config.catalog.add({QString::fromLatin1(kBenchModelName), QString::fromLatin1(kBenchModelFile),
                        qint64(std::stoll(argv[3])), QByteArray(argv[4])});
    const auto recognizer = WhisperRecognizer::load(QString::fromLatin1(kBenchModelName), QString::fromLocal8Bit(argv[2]),
                                                    std::chrono::seconds(60), {}, config);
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--memory-child")
        return memoryChild(argc, argv);
    const bool quick = std::getenv("LIRRA_BENCH_QUICK") != nullptr;
    const int runs = quick ? 1 : 3;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Whisper engine benchmark: tiny dimensions, %d cores%s\n", cores, quick ? " (quick: one iteration)" : "");

    const auto t0 = Clock::now();
    const auto modelFile = makeModelFile();
    const auto model = makeModel(modelFile);
    std::printf("model: %zu parameters, written, read and parsed in %.2f s\n", model->parameterCount(),
                seconds(t0, Clock::now()));
    const auto& hp = model->hyperParameters();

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

    bool encoderGoal = true;
    for (int threads : {1, cores}) {
        WhisperKernels::setThreadCount(threads);
        // Peak: a large square product, the best this machine's sgemm does.
        const int n = 1536;
        std::vector<float> a(size_t(n) * n, 0.5f), b(size_t(n) * n, 0.25f), c(size_t(n) * n);
        const double gemm = bestOf(runs + 1, [&] {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
        });
        const double peak = 2.0 * n * n * n / gemm / 1e9;

        std::vector<float> encoded;
        const double enc = bestOf(runs, [&] { encoded = encoder.encode(mel.data(), frames); });
        const double gflops = flops / enc / 1e9;
        const bool ok = gflops >= 0.5 * peak;
        encoderGoal &= ok;

        std::printf("threads %d: sgemm peak %.1f GFLOP/s\n", threads, peak);
        std::printf("threads %d: encoder %.3f s per 30-s window, %.1f GFLOP/s effective = %.0f%% of sgemm peak "
                    "(goal >= 50%%: %s)\n",
                    threads, enc, gflops, 100.0 * gflops / peak, ok ? "met" : "NOT met");
    }

    // The decoder per token at 1, 2 and all cores, positions 3 onwards of one window. Each
    // figure is the median of several runs (the machine may be shared), with the spread.
    std::vector<float> encoded = encoder.encode(mel.data(), frames);
    std::vector<int> threadCounts{1, 2, cores};
    threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());
    const int repeats = quick ? 2 : 7;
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
        std::printf("decode per token: %.2f ms at %d threads (median of %d, range %.2f-%.2f ms, %.1f GFLOP/s)\n", med,
                    threads, repeats, *lo, *hi, decoderFlopsPerToken(hp, 3 + tokens / 2) / (med * 1e-3) / 1e9);
        if (threads == 1)
            perTokenOne = med;
        if (threads == cores)
            perTokenAll = med;
    }
    const double ratio = perTokenAll / perTokenOne;
    std::printf("decode per token at %d threads / at 1 thread: %.2f (goal <= 0.30: %s)\n", cores, ratio,
                ratio <= 0.30 ? "met" : "NOT met");

    // A 5-second chunk end to end (front end, encoder, greedy decoding) on 2 cores. Random
    // weights never say end-of-text, so the window stops at 32 sampled tokens, about what
    // 5 s of speech produces (text plus timestamps).
    WhisperKernels::setThreadCount(2);
    auto recognizer = std::make_shared<WhisperRecognizer>(model);
    WhisperTranscribeOptions options;
    options.maxTokensPerWindow = 32;
    options.noSpeechThreshold = 2.0f;  // never skip the window as silence
    const double chunk = bestOf(runs, [&] { (void)recognizer->transcribe(audio5, options); });
    const double perSecond = chunk / 5.0;
    std::printf("2 cores: 5-s chunk transcribed in %.3f s wall = %.3f s per second of audio (goal < 0.1: %s)\n", chunk,
                perSecond, perSecond < 0.1 ? "met" : "NOT met");
    std::printf("encoder goal %s\n", encoderGoal ? "met at every thread count" : "NOT met at every thread count");

    // Peak resident memory of a tiny-model transcription, in a process of its own: this one
    // has held several copies of the model by now.
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    {
        std::ofstream out(QDir(folder.path()).filePath(QString::fromLatin1(kBenchModelFile)).toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(modelFile.data()), std::streamsize(modelFile.size()));
    }
    const QByteArray sha = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(modelFile.data()), qsizetype(modelFile.size())),
        QCryptographicHash::Sha256).toHex();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-child"), folder.path(), QString::number(modelFile.size()), QString::fromLatin1(sha)});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) {
        std::printf("peak resident memory: not measured (%s)\n", child.readAllStandardError().constData());
        return 1;
    }
    long afterLoad = 0, peak = 0;
    size_t segments = 0;
    std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld %zu", &afterLoad, &peak, &segments);
    std::printf("peak resident memory: %.0f MB (%.0f MB after loading; a 30-s tiny-model transcription, %zu segments; "
                "goal < 200 MB: %s)\n",
                double(peak) / 1024.0, double(afterLoad) / 1024.0, segments, peak < 200 * 1024 ? "met" : "NOT met");
    return 0;
}
