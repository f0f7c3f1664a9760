#pragma once

#include "DiarizationScore.h"
#include "platform/diarization/DiarizationEngine.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Real speech with known speaker turns for diarization tests: sentences spoken by espeak-ng in
// clearly different voices, converted to 16 kHz mono with sox and joined with short pauses.
struct TestVoice {
    QString name;  // espeak-ng voice, e.g. "en-us+f3"
    int pitch;     // -p
    int speed;     // -s
};



// Noise shaped like speech without a pitch: every 0.2 s a new envelope of the first eight cepstra,
// drawn from one distribution for every voice, and under it a voice's own fine detail, a cosine
// of `quefrency` cycles over the diarizer's mel axis (40 bands from 40 Hz to 7.8 kHz), `depth`
// nats of log power either way. The same seed gives the same noise and envelopes.
std::vector<float> noiseWithEnvelopeRipple(int quefrency, double depth, std::size_t length, unsigned seed);

// Runs a tool (espeak-ng, sox) to its end; false, with its error output logged, when it fails.
bool runTool(const QString& program, const QStringList& arguments);
// A file of raw 32-bit floats, as sox writes them.
std::optional<std::vector<float>> readFloatFile(const QString& path);

struct Dialogue {
    std::vector<float> samples;
    std::vector<SpeakerTurn> turns;
    int speakerCount = 0;
};

class SpeechDialogue {
public:
    // Clips are made in `folder`; synthesize() returns nothing when espeak-ng or sox fail.
    explicit SpeechDialogue(QString folder);

    // One clip of text in a voice, trimmed to its speech, as 16 kHz samples in [-1, 1].
    std::optional<std::vector<float>> synthesize(const TestVoice& voice, const QString& text);

    // Turn i is spoken by speakers[i] with sentences[i]; pauses cycle through pauseSeconds.
    std::optional<Dialogue> make(const std::vector<TestVoice>& voices, const std::vector<int>& speakers,
                                 const QStringList& sentences, const std::vector<double>& pauseSeconds);

private:
    QString m_folder;
    int m_counter = 0;
};
