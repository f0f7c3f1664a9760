#include "platform/diarization/ClassicalDiarizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// The cut of a first-stage cluster that holds a low and a high voice, before the merges.
namespace {

struct Frames {
    std::vector<int> labels;
    std::vector<float> logPitch;

    // `count` frames of `label` around `hz`, spread by `semitones` (one standard deviation).
    void add(int label, int count, double hz, double semitones, std::mt19937& random)
    {
        std::normal_distribution<double> spread(0.0, semitones * std::log(2.0) / 12.0);
        for (int i = 0; i < count; ++i) {
            labels.push_back(label);
            logPitch.push_back(float(std::log(hz) + spread(random)));
        }
    }
};

constexpr double kGap = 0.5, kShare = 0.25, kLeastFrames = 200;

TEST(PitchSplitTest, AClusterOfALowAndAHighVoiceIsCutAndNoOtherIs)
{
    std::mt19937 random(7);
    Frames f;
    f.add(0, 1100, 95, 2.0, random);   // a man ...
    f.add(0, 900, 215, 2.0, random);   // ... and a woman the first stage put together
    f.add(1, 1500, 210, 2.5, random);  // one woman
    f.add(-1, 50, 150, 0.0, random);   // not speech
    f.add(2, 1200, 90, 2.0, random);   // one man
    const std::vector<int> before = f.labels;
    ASSERT_EQ(ClassicalDiarizer::splitPitchModes(f.labels, f.logPitch, kGap, kShare, kLeastFrames), 1);
    // The high voice's frames move to a new cluster, numbered after the others; the low voice's
    // stay. Only a frame whose pitch strays past the middle between the two may go the other way.
    int wrong = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != 0) {
            EXPECT_EQ(f.labels[i], before[i]) << "frame " << i;
            continue;
        }
        const bool woman = i >= 1100;
        EXPECT_TRUE(f.labels[i] == 0 || f.labels[i] == 3) << "frame " << i;
        wrong += f.labels[i] != (woman ? 3 : 0);
    }
    EXPECT_LE(wrong, 20);
}

// One voice stays whole: its pitch wanders with the intonation, a few of its frames are octave
// slips of the pitch tracker, two voices are close in pitch, or a second voice has too few frames.
TEST(PitchSplitTest, OneVoiceOrVoicesCloseInPitchStayWhole)
{
    struct Case {
        const char* what;
        int lowFrames;
        double lowHz;
        int highFrames;
        double highHz;
        double semitones;
    };
    const Case cases[] = {
        {"a lively voice", 2000, 180, 0, 0, 4.0},
        {"a voice with octave slips", 1700, 100, 300, 200, 2.0},
        {"two men a few semitones apart", 1000, 90, 1000, 120, 2.0},
        {"a woman with a few seconds of a man", 150, 95, 1500, 215, 2.0},
    };
    for (const Case& c : cases) {
        std::mt19937 random(11);
        Frames f;
        f.add(0, c.lowFrames, c.lowHz, c.semitones, random);
        if (c.highFrames > 0)
            f.add(0, c.highFrames, c.highHz, c.semitones, random);
        const std::vector<int> before = f.labels;
        EXPECT_EQ(ClassicalDiarizer::splitPitchModes(f.labels, f.logPitch, kGap, kShare, kLeastFrames), 0) << c.what;
        EXPECT_EQ(f.labels, before) << c.what;
    }
}

}  // namespace
