#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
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

// When a sound really started playing on the test server: the steady-clock moment its first
// sample was heard lies between earliest and latest (apart by the round trip of the position
// report it was read from).
struct PlayedAt {
    std::chrono::steady_clock::time_point earliest, latest;
};
// Plays 16-bit mono samples into a sink through a stream of this process's own and returns once
// the server has taken all of them, with the moment the first one was heard there: read from
// the server's position for the stream (the samples it has played, less the sink's latency),
// not from when a player was started, whose own start-up takes 0.1 s and more on a loaded
// machine. Nothing, and the reason, when the server could not play them.
std::optional<PlayedAt> playTimed(const QString& sink, const std::vector<std::int16_t>& samples, int rate,
                                  QString* error = nullptr);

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
