#include "WhisperCoreTypes.h"
#include "WhisperKernels.h"
#include "WhisperMelFrontEnd.h"
#include "WhisperTestModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// The front end written out plainly in double precision: padded signal, reflection, periodic
// Hann window, a direct DFT, power, mel filters, log10, floor at max − 8, (x + 4) / 4.
// Frames that see only the appended silence are all at the floor.
std::vector<double> referenceLogMel(const std::vector<float>& audio, const std::vector<float>& filters, int nMels,
                                    int* frames)
{
    const long n = long(audio.size()) + 480000;
    *frames = int(n / 160);
    auto padded = [&](long i) -> double {
        if (i < 0)
            i = -i;
        if (i >= n)
            i = 2 * (n - 1) - i;
        return i < long(audio.size()) ? audio[size_t(i)] : 0.0;
    };
    std::vector<double> mel(size_t(nMels) * size_t(*frames), -10.0);
    const int audioFrames = int((audio.size() + 200) / 160) + 2;
    for (int t = 0; t < std::min(audioFrames, *frames); ++t) {
        std::vector<double> power(201);
        for (int k = 0; k < 201; ++k) {
            double re = 0, im = 0;
            for (int j = 0; j < 400; ++j) {
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * j / 400);
                const double v = padded(long(t) * 160 - 200 + j) * w;
                re += v * std::cos(2 * M_PI * k * j / 400);
                im -= v * std::sin(2 * M_PI * k * j / 400);
            }
            power[size_t(k)] = re * re + im * im;
        }
        for (int m = 0; m < nMels; ++m) {
            double sum = 0;
            for (int k = 0; k < 201; ++k)
                sum += filters[size_t(m) * 201 + size_t(k)] * power[size_t(k)];
            mel[size_t(m) * size_t(*frames) + size_t(t)] = std::log10(std::max(sum, 1e-10));
        }
    }
    const double top = *std::max_element(mel.begin(), mel.end());
    for (double& v : mel)
        v = (std::max(v, top - 8.0) + 4.0) / 4.0;
    return mel;
}

}  // namespace

TEST(WhisperMelFrontEndTest, MatchesAPlainDftComputation)
{
    const int nMels = 8;
    const auto filters = WhisperTestModels::melFilters(nMels);
    WhisperMelFrontEnd frontEnd(filters, nMels);

    struct Case {
        const char* what;
        std::vector<float> audio;
    };
    std::vector<Case> cases;
    {
        std::vector<float> tone(4000);  // 0.25 s: 440 Hz plus a quieter 3 kHz tone
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * std::sin(2 * float(M_PI) * 440 * i / 16000) + 0.05f * std::sin(2 * float(M_PI) * 3000 * i / 16000);
        cases.push_back({"tones", tone});
        std::vector<float> click(1234, 0.0f);  // not a multiple of the hop; an impulse near the start
        click[3] = 1.0f;
        click[700] = -0.3f;
        cases.push_back({"impulses", click});
    }
    // On every kernel path; the cases longest first through one kept output and scratch, as a
    // recogniser computes chunk after chunk: every value of a shorter input is its own.
    forEachInstructionSet([&](WhisperKernels::InstructionSet) {
        std::vector<float> kept;
        WhisperMelFrontEnd::Scratch scratch;
        for (const Case& c : cases) {
            int frames = 0, refFrames = 0;
            const auto got = frontEnd.compute(c.audio, &frames);
            const auto want = referenceLogMel(c.audio, filters, nMels, &refFrames);
            ASSERT_EQ(frames, refFrames) << c.what;
            ASSERT_EQ(frames, int((c.audio.size() + 480000) / 160)) << c.what;
            double worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - want[i]));
            EXPECT_LT(worst, 2e-4) << c.what;
            // The floor is in use: silence sits exactly 8 (in log10) below the loudest value, i.e. 2 lower.
            const float top = *std::max_element(got.begin(), got.end());
            EXPECT_NEAR(got.back(), top - 2.0f, 1e-5) << c.what;

            EXPECT_EQ(frontEnd.compute(c.audio, kept, scratch), frames) << c.what;
            ASSERT_GE(kept.size(), got.size()) << c.what;
            EXPECT_EQ(std::memcmp(kept.data(), got.data(), got.size() * sizeof(float)), 0) << c.what;
        }
    });
}

TEST(WhisperMelFrontEndTest, GivesTheSameBitsOnAnyNumberOfThreads)
{
    // 80 mels and several blocks of frames, as the real front end sees them.
    const int nMels = 80;
    WhisperMelFrontEnd frontEnd(WhisperTestModels::melFilters(nMels), nMels);
    std::mt19937 rng(4);
    std::normal_distribution<float> dist(0.0f, 0.2f);
    std::vector<float> audio(7 * 16000 + 123);
    for (float& x : audio)
        x = dist(rng);
    int frames = 0;
    WhisperKernels::setThreadCount(1);
    const auto one = frontEnd.compute(audio, &frames);
    for (int threads : {2, 3, 8}) {
        WhisperKernels::setThreadCount(threads);
        const auto many = frontEnd.compute(audio, &frames);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0) << threads << " threads";
    }
    WhisperKernels::setThreadCount(0);
}
