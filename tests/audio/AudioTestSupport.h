#pragma once

#include "audio/AudioBuffer.h"

#include <QString>
#include <QStringList>
#include <optional>

class QProcess;
#include <vector>

#include "TestSupport.h"

// Helpers for tests that run against the private PulseAudio daemon of scripts/test-env.sh and
// check files with the FFmpeg command-line tools.
namespace AudioTest {

bool pulseAvailable();  // LIRRA_TEST_PULSE is set
// Runs a command; its standard output (nothing when it fails or times out).
std::optional<QString> run(const QString& program, const QStringList& args, int timeoutMs = 20000);
// pactl with arguments; the output, nothing on failure.
std::optional<QString> pactl(const QStringList& args);
// Loads a module and returns its index (unload by index: unloading by name removes them all).
std::optional<int> loadModule(const QString& name, const QStringList& args);
void unloadModule(int index);
void setDefaultSink(const QString& sink);
void setDefaultSource(const QString& source);

// A 16 kHz mono speech file made with espeak-ng and sox in dir; nothing when they are missing.
std::optional<QString> makeSpeech(const QString& dir, const QString& text, bool female = false);
// Plays a file into a sink and waits for the end.
bool play(const QString& sink, const QString& file);
// Starts playing without waiting; returns the process (owned by the caller).
QProcess* playAsync(const QString& sink, const QString& file);

struct ProbeResult {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;  // seconds, from decoding every packet
};
std::optional<ProbeResult> probe(const QString& file);
// The file decoded to mono float at the given rate.
std::vector<float> decodeMono(const QString& file, int rate = 8000);
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to);

// A sine buffer of planar float channels (all channels the same).
std::shared_ptr<AudioBuffer> sine(double rate, int channels, std::uint32_t frames, double freq, float amplitude,
                                  std::uint64_t startFrame = 0);

}  // namespace AudioTest

#define LIRRA_REQUIRE_PULSE()                                                      \
    do {                                                                           \
        if (!AudioTest::pulseAvailable())                                          \
            GTEST_SKIP() << "no test PulseAudio daemon (run under test-env.sh)";   \
    } while (0)
