#pragma once

#include <cstdint>
#include <random>
#include <vector>

// A long meeting of speech-like sound for timing the diarization engine: each speaker is a
// source-filter voice (a glottal pulse train at the speaker's pitch through three formant
// resonators scaled by the speaker's vocal-tract length), speaking syllables of random vowels
// and noisy consonants in turns (2 to 10 seconds unless told otherwise) with short pauses between them.
class MeetingSynthesizer {
public:
    struct Voice {
        double pitchHz;
        double formantScale;
    };
    struct Turn {
        int speaker;
        double start;
        double end;
    };

    explicit MeetingSynthesizer(std::uint32_t seed = 7);

    // Appends about `seconds` of meeting at 16 kHz to `samples` and the turns to `turns`; turns
    // last between minTurn and maxTurn seconds.
    void generate(const std::vector<Voice>& voices, double seconds, std::vector<float>& samples, std::vector<Turn>& turns,
                  double minTurn = 2, double maxTurn = 10);

private:
    void speak(const Voice& voice, double seconds, std::vector<float>& samples);

    std::mt19937 m_random;
};
