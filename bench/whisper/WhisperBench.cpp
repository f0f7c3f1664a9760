// Whisper engine throughput on a model with the real tiny dimensions (random f16 weights, made
// here and written to a model file first). Prints, at 1 thread and at all cores: the sgemm
// peak measured in this run, the encoder's time and effective GFLOP/s for one 30-s window
// against that peak, the decoder's time per token; then the wall time of transcribing a
// 5-second chunk on 2 cores. LIRRA_BENCH_QUICK=1: one iteration of each figure.
#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WhisperKernels.h"
#include "WhisperMelFrontEnd.h"
#include "WhisperModel.h"
#include "WhisperModelWriter.h"
#include "WhisperRecognizer.h"

#include <cblas.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

std::shared_ptr<const WhisperModel> makeModel()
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
    const auto bytes = WhisperModelWriter::write(hp, filters, pieces, fill);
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

}  // namespace

int main()
{
    const bool quick = std::getenv("LIRRA_BENCH_QUICK") != nullptr;
    const int runs = quick ? 1 : 3;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Whisper engine benchmark: tiny dimensions, %d cores%s\n", cores, quick ? " (quick: one iteration)" : "");

    const auto t0 = Clock::now();
    const auto model = makeModel();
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

        WhisperDecoder decoder(*model);
        decoder.setAudio(encoded.data());
        std::vector<float> logits(size_t(hp.nVocab));
        const int tokens = quick ? 8 : 48;
        for (int p = 0; p < 3; ++p)
            decoder.feed(50258 + p);
        const auto d0 = Clock::now();
        for (int i = 0; i < tokens; ++i)
            decoder.feed(50364 + i, logits);
        const double perToken = seconds(d0, Clock::now()) / tokens;
        const double decFlops = decoderFlopsPerToken(hp, 3 + tokens / 2);

        std::printf("threads %d: sgemm peak %.1f GFLOP/s\n", threads, peak);
        std::printf("threads %d: encoder %.3f s per 30-s window, %.1f GFLOP/s effective = %.0f%% of sgemm peak "
                    "(goal >= 50%%: %s)\n",
                    threads, enc, gflops, 100.0 * gflops / peak, ok ? "met" : "NOT met");
        std::printf("threads %d: decoder %.2f ms per token, %.1f GFLOP/s effective\n", threads, perToken * 1e3,
                    decFlops / perToken / 1e9);
    }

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
    return 0;
}
