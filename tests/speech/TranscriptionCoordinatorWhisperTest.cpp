// Whisper on the meeting's one time line: the Whisper back-end under TranscriptionCoordinator
// across chunk edges, a pause, a resume and a microphone device switch, with system segments
// labelled by the speaker whose range covers them. The meeting clock is the test's own, so that
// every time is known whatever the machine's load. One recogniser hears each burst of sound as a
// word (so that every word's place is known); the other is the real recogniser on a model the
// test writes.

#include "speech/TranscriptionCoordinator.h"

#include "FakeWhisperEngine.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "WhisperTestModels.h"

#include "audio/AudioCaptureService.h"
#include "platform/pulse/PulseContext.h"
#include "speech/WhisperSpeechService.h"

#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRate = 16000;
constexpr std::size_t kBufferFrames = 1600;  // 0.1 s

// A word: a square wave at `level` (its RMS) from `start` to `end`, seconds into its stream.
struct Burst {
    double start;
    double end;
    float level;
};

// How a level is heard: "w31" for 0.31.
std::string nameOf(double level) { return "w" + std::to_string(std::lround(level * 100)); }

// Bursts of sound, 20-ms frames louder than the floor, each with its mean level.
struct Loud {
    double start;
    double end;
    double level;
};

std::vector<Loud> loudParts(std::span<const float> samples)
{
    constexpr std::size_t frame = 320;
    std::vector<Loud> out;
    std::optional<std::size_t> begin;
    double sum = 0;
    int n = 0;
    const std::size_t frames = samples.size() / frame;
    for (std::size_t f = 0; f <= frames; ++f) {
        double rms = 0;
        if (f < frames) {
            double energy = 0;
            for (std::size_t k = 0; k < frame; ++k)
                energy += double(samples[f * frame + k]) * samples[f * frame + k];
            rms = std::sqrt(energy / frame);
        }
        if (rms > 0.05) {
            if (!begin) {
                begin = f;
                sum = 0;
                n = 0;
            }
            sum += rms;
            ++n;
        } else if (begin) {
            out.push_back({double(*begin) * 0.02, double(f) * 0.02, sum / n});
            begin.reset();
        }
    }
    return out;
}

// A recogniser that hears each burst as the word named after its level; a burst cut by the end
// of the samples ends there, as a word cut by a chunk's edge would.
WhisperSpeechService::Config hearingConfig(FakeWhisperEngine& fake)
{
    auto config = fake.config();
    config.engine.transcribe = [](const WhisperSpeechService::RecognizerPtr&, std::vector<float> samples, int,
                                  std::stop_token) {
        return QtConcurrent::run([samples = std::move(samples)] {
            WhisperTranscription heard;
            for (const Loud& l : loudParts(samples))
                heard.segments.push_back(
                    FakeWhisperEngine::segment(float(l.start), float(l.end), (" " + nameOf(l.level)).c_str()));
            return WhisperResult<WhisperTranscription>(std::move(heard));
        });
    };
    return config;
}

// Speakers by loudness: about 0.6 is the first voice of the other side, about 0.8 the second.
class LevelDiarizer : public DiarizationEngine {
public:
    std::vector<DiarizationSegment> diarize(std::span<const float> samples) override
    {
        std::vector<DiarizationSegment> out;
        for (const Loud& l : loudParts(samples))
            out.push_back({l.level < 0.7 ? 0 : 1, float(l.start), float(l.end)});
        return out;
    }
};

// One stream of a source: its bursts and the next sample to hand over.
struct Stream {
    std::vector<Burst> bursts;
    std::size_t next = 0;

    AudioBufferPtr nextBuffer()
    {
        std::vector<float> samples(kBufferFrames, 0.0f);
        for (std::size_t i = 0; i < kBufferFrames; ++i) {
            const double t = double(next + i) / kRate;
            for (const Burst& b : bursts)
                if (t >= b.start && t < b.end)
                    samples[i] = ((next + i) % 2 ? -1.0f : 1.0f) * b.level;
        }
        next += kBufferFrames;
        return AudioBuffer::fromMono(kRate, samples);
    }
};

class WhisperOnTheMeetingLine : public ::testing::Test {
protected:
    void SetUp() override { coordinator.setClock([this] { return nowNs; }); }
    void TearDown() override
    {
        coordinator.cancelTasks();
        QCoreApplication::processEvents();
    }

    void advance(double seconds) { nowNs += std::llround(seconds * 1e9); }

    // The lifecycle's start and resume: microphone recognition, then system audio.
    void startStretch()
    {
        coordinator.startMicTranscription(runTask(whisper.startTranscription(meeting, {"Planning"})));
        coordinator.startSystemTranscription(meeting);
        ASSERT_TRUE(waitUntil([&] { return whisper.isRecognizingSystem(); }));
    }

    // Hands over `seconds` of the streams, a buffer of each when it ends on the meeting clock;
    // each chunk is recognised before the next buffer, so chunks are cut where they fill.
    void feed(double seconds, Stream* mic, Stream* system)
    {
        for (int i = 0; i < int(std::lround(seconds * 10)); ++i) {
            advance(0.1);
            if (mic)
                coordinator.appendMicrophoneAudioBuffer(mic->nextBuffer());
            if (system)
                coordinator.appendSystemAudioBuffer(system->nextBuffer());
            ASSERT_TRUE(waitUntil([&] { return !whisper.isRecognizingChunk() && !whisper.isRecognizingSystemChunk(); }));
        }
    }

    FakeWhisperEngine fake;
    WhisperSpeechService whisper{hearingConfig(fake)};
    SpeakerDiarizationService diarization{[](const QString&) { return std::make_shared<LevelDiarizer>(); }};
    TranscriptionCoordinator coordinator{&whisper, &diarization};
    std::int64_t nowNs = 0;
    QUuid meeting = QUuid::createUuid();
};

}  // namespace

TEST_F(WhisperOnTheMeetingLine, PauseResumeDeviceSwitchAndChunkEdgesKeepEveryWordInItsPlaceOnce)
{
    coordinator.reset();
    runTask(coordinator.prepareDiarization());
    ASSERT_TRUE(diarization.isModelLoaded);

    // First stretch, 6 s. "w31" crosses the end of the microphone's first 5-s chunk.
    startStretch();
    Stream mic1{{{2.0, 2.5, 0.21f}, {4.7, 5.3, 0.31f}}};
    Stream system1{{{1.0, 1.6, 0.61f}, {3.0, 3.6, 0.81f}}};
    feed(6.0, &mic1, &system1);

    // Pause: 10 s that are not meeting time.
    runTask(coordinator.cancelTranscription());
    advance(10.0);

    // Second stretch: 2 s, then the microphone moves to another device. For 0.6 s only the
    // computer's audio comes; the new microphone's stream then starts from its own beginning.
    startStretch();
    Stream mic2{{{1.0, 1.4, 0.41f}}};
    Stream system2{{{1.0, 1.6, 0.82f}, {2.8, 3.2, 0.63f}}};
    feed(2.0, &mic2, &system2);
    coordinator.appendMicrophoneAudioBuffer([] {
        auto marker = AudioBuffer::create(AudioFormat::standardFloat(kRate, 1), 1);
        marker->setFrameLength(0);
        return AudioBufferPtr(marker);
    }());
    feed(0.6, nullptr, &system2);
    Stream mic3{{{0.5, 0.9, 0.51f}}};
    feed(1.4, &mic3, &system2);

    // Stop.
    const auto stopped = runTask(coordinator.stopTranscription());
    ASSERT_TRUE(stopped);
    const auto labelled = runTask(coordinator.applyFinalDiarization(stopped));
    ASSERT_TRUE(labelled) << "no final diarization pass";

    struct Expected {
        const char* text;
        double start;
        double end;
        std::optional<QString> speaker;
    };
    const Expected expected[] = {
        // The microphone's words are the user's, also where the other side's ranges cover them.
        {"w21", 2.0, 2.5, "You"},
        {"w31", 4.7, 5.3, "You"},  // one word, though cut by the chunk edge
        {"w41", 6.0 + 1.0, 6.0 + 1.4, "You"},  // after the pause: the meeting line, not 1.0
        // After the switch: the stream began 2.7 s into the stretch (its first buffer ended then).
        {"w51", 6.0 + 2.6 + 0.5, 6.0 + 2.6 + 0.9, "You"},
        {"w61", 1.0, 1.6, "Speaker 1"},
        {"w81", 3.0, 3.6, "Speaker 2"},
        {"w82", 6.0 + 1.0, 6.0 + 1.6, "Speaker 2"},
        {"w63", 6.0 + 2.8, 6.0 + 3.2, "Speaker 1"},
    };
    QStringList heard;
    for (const auto& s : labelled->segments)
        heard << QStringLiteral("%1 [%2-%3] %4").arg(s.text).arg(s.startTime, 0, 'f', 2).arg(s.endTime, 0, 'f', 2).arg(s.speaker.value_or("-"));
    SCOPED_TRACE(heard.join("\n").toStdString());
    EXPECT_EQ(labelled->segments.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const auto count = std::count_if(labelled->segments.begin(), labelled->segments.end(),
                                         [&](const TranscriptSegment& s) { return s.text == QLatin1String(e.text); });
        ASSERT_EQ(count, 1);
        const auto s = std::find_if(labelled->segments.begin(), labelled->segments.end(),
                                    [&](const TranscriptSegment& s) { return s.text == QLatin1String(e.text); });
        EXPECT_NEAR(s->startTime, e.start, 0.021);
        EXPECT_NEAR(s->endTime, e.end, 0.021);
        EXPECT_EQ(s->speaker, e.speaker);
    }
    // The live list shows the same meeting.
    EXPECT_EQ(coordinator.liveSegments().size(), qsizetype(labelled->segments.size()));
}

// The real recogniser (on a model whose output is known: "Hello world" at 0.40-1.20 s and
// "again" at 1.40-2.00 s of every window of 2 s or more) through the coordinator: the second
// stretch's words lie after the first stretch on the meeting line, not at the start again.
TEST_F(WhisperOnTheMeetingLine, TheRealRecogniserPutsEveryStretchOnTheMeetingLine)
{
    const auto bytes = WhisperTestModels::scriptedModel();
    auto recognizer = std::make_shared<WhisperRecognizer>(WhisperModel::parse(bytes.data(), bytes.size()));
    auto config = fake.config();
    config.engine.load = [recognizer](const QString&, std::chrono::milliseconds, std::stop_token) {
        return QtFuture::makeReadyFuture(WhisperResult<std::shared_ptr<WhisperRecognizer>>(recognizer));
    };
    config.engine.transcribe = {};  // the real transcription
    WhisperSpeechService real(config);
    TranscriptionCoordinator line(&real, &diarization);
    line.setClock([this] { return nowNs; });
    line.reset();

    auto feedNoise = [&](double seconds, std::uint32_t seed) {
        const std::vector<float> noise = WhisperTestModels::noise(std::size_t(seconds * kRate), seed);
        for (std::size_t at = 0; at < noise.size(); at += kBufferFrames) {
            advance(0.1);
            line.appendMicrophoneAudioBuffer(AudioBuffer::fromMono(kRate, std::span<const float>(noise.data() + at, kBufferFrames)));
            ASSERT_TRUE(waitUntil([&] { return !real.isRecognizingChunk(); }, 60000));
        }
    };
    line.startMicTranscription(runTask(real.startTranscription(meeting, {})));
    feedNoise(6.0, 1);
    runTask(line.cancelTranscription());
    advance(30.0);
    line.startMicTranscription(runTask(real.startTranscription(meeting, {})));
    feedNoise(6.0, 2);
    const auto transcript = runTask(line.stopTranscription());
    ASSERT_TRUE(transcript);

    QStringList heard;
    for (const auto& s : transcript->segments)
        heard << QStringLiteral("%1 [%2-%3]").arg(s.text).arg(s.startTime, 0, 'f', 2).arg(s.endTime, 0, 'f', 2);
    SCOPED_TRACE(heard.join("\n").toStdString());
    auto has = [&](const char* text, double start) {
        return std::any_of(transcript->segments.begin(), transcript->segments.end(), [&](const TranscriptSegment& s) {
            return s.text == QLatin1String(text) && std::abs(s.startTime - start) < 0.021;
        });
    };
    // Each stretch's first 5-s chunk, at its place on the meeting line.
    EXPECT_TRUE(has("Hello world", 0.4));
    EXPECT_TRUE(has("again", 1.4));
    EXPECT_TRUE(has("Hello world", 6.4));
    EXPECT_TRUE(has("again", 7.4));
    for (const auto& s : transcript->segments) {
        EXPECT_GE(s.startTime, 0.0);
        EXPECT_LE(s.endTime, 12.0 + 1e-6);
    }
    line.cancelTasks();
}

// A word said in the last half second before Stop is in the transcript: the stop hands the
// capture's last buffers and what its converter holds to the recogniser before stopping it (a
// 48-kHz microphone, converted to Whisper's 16 kHz).
TEST_F(WhisperOnTheMeetingLine, AWordInTheLastHalfSecondBeforeStopIsInTheTranscript)
{
    QTemporaryDir dir;
    AudioCaptureService capture(std::make_shared<PulseContext>());
    capture.targetAudioFormat = WhisperSpeechService::inputFormat();
    capture.onConvertedAudioBuffer = [this](AudioBufferPtr b) { coordinator.appendMicrophoneAudioBuffer(b); };
    coordinator.reset();
    coordinator.startMicTranscription(runTask(whisper.startTranscription(meeting, {})));
    capture.beginProcessing(dir.filePath("M.m4a"));

    // 6 s as the capture hands them over; the word from 5.6 to 5.95 s, the press at 6 s.
    constexpr double rate = 48000;
    constexpr std::uint32_t frames = 4096;
    const auto total = std::uint64_t(6.0 * rate);
    for (std::uint64_t at = 0; at < total; at += frames) {
        const auto n = std::uint32_t(std::min<std::uint64_t>(frames, total - at));
        std::vector<std::vector<float>> planes(2, std::vector<float>(n, 0.0f));
        for (std::uint32_t i = 0; i < n; ++i) {
            const double t = double(at + i) / rate;
            if (t >= 5.6 && t < 5.95)
                planes[0][i] = planes[1][i] = float(0.41 * std::sqrt(2.0) * std::sin(2 * M_PI * 300 * t));
        }
        advance(double(n) / rate);
        capture.enqueue(AudioBuffer::fromPlanes(rate, planes));
    }
    // The lifecycle's stop: the press, the capture's stretch handed over, recognition stopped.
    capture.markEndOfRecording();
    runTask(capture.finishStretch());
    const auto transcript = runTask(coordinator.stopTranscription());
    capture.stopRecording();

    ASSERT_TRUE(transcript);
    QStringList heard;
    for (const auto& s : transcript->segments)
        heard << QStringLiteral("%1 [%2-%3]").arg(s.text).arg(s.startTime, 0, 'f', 2).arg(s.endTime, 0, 'f', 2);
    SCOPED_TRACE(heard.join("\n").toStdString());
    ASSERT_EQ(transcript->segments.size(), 1u);
    EXPECT_TRUE(transcript->segments[0].text.startsWith("w4"));  // the word's level, about 0.41 after the resampler
    EXPECT_NEAR(transcript->segments[0].endTime - transcript->segments[0].startTime, 0.35, 0.045);
}
