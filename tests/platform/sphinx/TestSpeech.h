#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Synthetic speech for recogniser tests: espeak-ng sentences at 16 kHz mono, joined by gaps of
// faint noise (a real room is never digitally silent), with each sentence's known position.
struct SpokenSentence {
    QString text;
    double startTime = 0.0;  // first and last sample of audible speech, seconds
    double endTime = 0.0;
};

struct TestSpeech {
    std::vector<std::int16_t> samples;  // 16 kHz mono
    QList<SpokenSentence> sentences;
    double duration() const { return double(samples.size()) / 16000.0; }
};

// Nothing when espeak-ng or sox fail. `dir` receives the intermediate files. The noise's samples
// lie within ±noiseAmplitude.
std::optional<TestSpeech> makeTestSpeech(const QString& dir, const QStringList& sentences, double leadSeconds = 1.0,
                                         double gapSeconds = 2.0, int noiseAmplitude = 60);

// Faint noise samples, as between the sentences: ±60 is about -55 dBFS.
std::vector<std::int16_t> testNoise(double seconds, std::uint32_t seed = 1, int amplitude = 60);

// A JSGF grammar accepting exactly the given sentences; returns its path.
QString writeGrammar(const QString& dir, const QStringList& sentences);

std::vector<float> toFloat(const std::vector<std::int16_t>& samples);
