#include "AudioTestSupport.h"
#include "HiddenLibraries.h"
#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"
#include "platform/foundation/AppPaths.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/pulse/PulseContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AudioTest;

namespace {

// Records every callback of the service, in arrival order.
struct Events {
    QStringList order;
    std::vector<AudioBufferPtr> raw, converted;
    std::vector<float> levels;
    QStringList errors;
    int deviceChanges = 0;

    void install(AudioCaptureService& s)
    {
        s.onAudioBuffer = [this](AudioBufferPtr b) { order << "raw"; raw.push_back(b); };
        s.onConvertedAudioBuffer = [this](AudioBufferPtr b) { order << "converted"; converted.push_back(b); };
        s.onAudioLevel = [this](float l) { order << "level"; levels.push_back(l); };
        s.onError = [this](const QString& e) { order << "error"; errors << e; };
        s.onDeviceChanged = [this] { ++deviceChanges; };
    }
};

std::shared_ptr<PulseContext> unconnected() { return std::make_shared<PulseContext>(); }

// A recording of the tests' microphone (16 kHz) decodes with the AAC encoder's priming in front,
// 1024 frames that the fragmented file keeps, and ends padded to a whole frame of 1024.
constexpr double kEncoderDelay = 1024.0 / 16000;
constexpr double kEncoderFrame = 1024.0 / 16000;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST(AudioCaptureService, LevelIsChannelZeroRmsTimes14CappedAtOne)
{
    struct Case { const char* name; std::shared_ptr<AudioBuffer> buffer; float level; };
    auto square = AudioBuffer::fromMono(48000, std::vector<float>{1, -1, 1, -1});
    auto silence = AudioBuffer::fromMono(48000, std::vector<float>(4096, 0.0f));
    auto threshold = AudioBuffer::fromMono(48000, std::vector<float>(64, 1.0f / 14.0f));
    auto half = AudioBuffer::fromMono(48000, std::vector<float>(64, 0.5f / 14.0f));
    auto secondChannelOnly = AudioBuffer::fromPlanes(48000, {{0, 0}, {1, 1}});
    auto empty = AudioBuffer::fromMono(48000, std::vector<float>{1, 1});
    empty->setFrameLength(0);
    auto int16 = AudioBuffer::create(AudioFormat{48000, 1, AudioFormat::SampleType::Int16, true}, 4);
    int16->setFrameLength(4);
    for (const Case& c : {Case{"square", square, 1.0f}, Case{"silence", silence, 0.0f}, Case{"1/14", threshold, 1.0f},
                          Case{"0.5/14", half, 0.5f}, Case{"channel 1 ignored", secondChannelOnly, 0.0f},
                          Case{"0 frames", empty, 0.0f}, Case{"int16", int16, 0.0f}})
        EXPECT_NEAR(AudioCaptureService::calculateAudioLevel(*c.buffer), c.level, 1e-4) << c.name;
}

// Per buffer: file, raw, converted, level, each posted on its own, in capture order; the
// converter is made once, from the first buffer, and gives about 1365 frames for 4096 at 48 kHz.
TEST(AudioCaptureService, ProcessesEachBufferIntoFileRawConvertedAndLevelInOrder)
{
    QTemporaryDir dir;
    AudioCaptureService service(unconnected());
    Events ev;
    ev.install(service);
    service.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
    const QString path = dir.filePath("P.m4a");
    service.beginProcessing(path);
    for (int i = 0; i < 12; ++i)
        service.enqueue(sine(48000, 2, 4096, 440, 0.5f, std::uint64_t(i) * 4096));
    service.drainProcessingQueue();
    ASSERT_TRUE(waitUntil([&] { return ev.levels.size() == 12; }));
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << "raw" << "converted" << "level";
    EXPECT_EQ(ev.order, expected);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(double(ev.converted[i]->frameLength()), 4096 / 3.0, i == 0 ? 40.0 : 1.0);
        EXPECT_EQ(ev.converted[i]->format(), AudioFormat::standardFloat(16000, 1));
        EXPECT_NEAR(ev.levels[i], 1.0f, 1e-6);  // RMS 0.35 × 14 caps
    }
    // A target set now has no effect on this recording.
    service.targetAudioFormat = AudioFormat::standardFloat(48000, 2);
    service.enqueue(sine(48000, 2, 4096, 440, 0.5f));
    service.drainProcessingQueue();
    ASSERT_TRUE(waitUntil([&] { return ev.converted.size() == 13; }));
    EXPECT_NE(ev.converted.back(), ev.raw.back());
    service.endProcessing();
    const auto p = probe(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sampleRate, 48000);
    EXPECT_NEAR(p->duration, 13 * 4096 / 48000.0, 0.1);
}

TEST(AudioCaptureService, WithoutAConverterTheRawBufferItselfIsPassedOn)
{
    QTemporaryDir dir;
    struct Case { const char* name; std::optional<AudioFormat> target; };
    for (const Case& c : {Case{"no target", std::nullopt}, Case{"same format", AudioFormat::standardFloat(16000, 1)}}) {
        AudioCaptureService service(unconnected());
        Events ev;
        ev.install(service);
        service.targetAudioFormat = c.target;
        service.beginProcessing(dir.filePath(QStringLiteral("%1.m4a").arg(c.name)));
        service.enqueue(sine(16000, 1, 4096, 440, 0.1f));
        service.drainProcessingQueue();
        ASSERT_TRUE(waitUntil([&] { return ev.converted.size() == 1; })) << c.name;
        EXPECT_EQ(ev.converted[0], ev.raw[0]) << c.name;
        service.endProcessing();
    }
}

// A stop or pause is handled some time after the press while capture goes on; what arrives after
// the press stays out of the file, and speech recognition still gets every buffer.
TEST(AudioCaptureService, TheFileEndsWhereTheRecordingWasMarkedToEnd)
{
    QTemporaryDir dir;
    constexpr std::uint32_t kFrames = 4096;
    struct Case {
        const char* name;
        int buffersBeforeMark;
        std::optional<std::uint64_t> cutFrame;  // none: mark at the frames enqueued so far
        std::optional<std::uint64_t> laterCut;  // a second mark after more buffers
        double expectedSeconds;
    };
    const Case cases[] = {
        {"at a buffer's end", 10, std::nullopt, std::nullopt, 10 * kFrames / 48000.0},
        {"inside a buffer", 10, 10 * kFrames + 1000, std::nullopt, (10 * kFrames + 1000) / 48000.0},
        {"an earlier mark stays", 6, std::nullopt, 12 * kFrames, 6 * kFrames / 48000.0},
    };
    for (const Case& c : cases) {
        AudioCaptureService service(unconnected());
        Events ev;
        ev.install(service);
        service.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
        const QString path = dir.filePath(QStringLiteral("%1.m4a").arg(c.name));
        service.beginProcessing(path);
        std::uint64_t frame = 0;
        for (int i = 0; i < c.buffersBeforeMark; ++i, frame += kFrames)
            service.enqueue(sine(48000, 2, kFrames, 440, 0.5f, frame));
        if (c.cutFrame)
            service.endFileAtFrame(*c.cutFrame);
        else
            service.markEndOfRecording();
        // Buffers keep arriving while the stop is handled: louder ones, to tell them apart.
        for (int i = 0; i < 8; ++i, frame += kFrames) {
            service.enqueue(sine(48000, 2, kFrames, 440, 0.9f, frame));
            if (i == 4 && c.laterCut)
                service.endFileAtFrame(*c.laterCut);
        }
        service.endProcessing();
        // What came after the mark is not recognised either: only buffers up to it are converted.
        const std::uint64_t cut = c.cutFrame.value_or(std::uint64_t(c.buffersBeforeMark) * kFrames);
        const std::size_t before = std::size_t((cut + kFrames - 1) / kFrames);
        ASSERT_TRUE(waitUntil([&] { return ev.levels.size() == std::size_t(c.buffersBeforeMark + 8); })) << c.name;
        EXPECT_EQ(ev.converted.size(), before) << c.name;

        const std::vector<float> decoded = decodeMono(path, 8000);
        EXPECT_NEAR(decoded.size() / 8000.0, c.expectedSeconds, 0.03) << c.name;
        // Nothing of the louder audio after the mark is in it (the cut inside a buffer keeps
        // the first 1000 frames of the first louder one: the last 0.02 s).
        ASSERT_GT(decoded.size(), 800u) << c.name;
        EXPECT_LT(rms(decoded, decoded.size() - 800, decoded.size() - 300), 0.5f) << c.name;
    }

    // A mark before any audio: the file is never made.
    AudioCaptureService service(unconnected());
    const QString none = dir.filePath("none.m4a");
    service.beginProcessing(none);
    service.markEndOfRecording();
    service.enqueue(sine(48000, 1, kFrames, 440, 0.5f));
    service.endProcessing();
    EXPECT_FALSE(QFile::exists(none));

    // The next recording starts without a mark.
    service.beginProcessing(none);
    service.enqueue(sine(48000, 1, kFrames, 440, 0.5f));
    service.endProcessing();
    EXPECT_NEAR(decodeMono(none, 8000).size() / 8000.0, kFrames / 48000.0, 0.03);
}

// The fault fixed here: a file that cannot be created must not stop transcription, and the
// user hears of it once, not ten times a second.
TEST(AudioCaptureService, AFileThatCannotBeCreatedIsReportedOnceAndTranscriptionGoesOn)
{
    LogCapture log;
    AudioCaptureService service(unconnected());
    Events ev;
    ev.install(service);
    service.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
    service.beginProcessing("/nonexistent-lirra-folder/F.m4a");
    for (int i = 0; i < 20; ++i)
        service.enqueue(sine(48000, 1, 4096, 440, 0.5f));
    service.drainProcessingQueue();
    ASSERT_TRUE(waitUntil([&] { return ev.levels.size() == 20; }));
    ASSERT_EQ(ev.errors.size(), 1);
    EXPECT_TRUE(ev.errors[0].startsWith("Audio recording error: "));
    EXPECT_EQ(ev.order.first(), "error");
    EXPECT_EQ(ev.converted.size(), 20u);
    const auto lines = log.messages("AudioCapture", QtCriticalMsg);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Failed to create audio file: "));
    service.endProcessing();
}

// The fault fixed here: the last words before a stop or pause never reached the recogniser (the
// buffers still in the capture's queue and what the converter held back came after recognition
// had stopped). finishStretch hands everything up to the press to the recogniser first: a word
// in the last half second, and the whole stretch at the new rate, nothing held back.
TEST(AudioCaptureService, TheLastWordBeforeTheStopReachesTheRecogniserBeforeItStops)
{
    QTemporaryDir dir;
    for (const double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        AudioCaptureService service(unconnected());
        service.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
        std::vector<float> heard;  // what reached the recogniser, in order
        bool recognising = true;
        service.onConvertedAudioBuffer = [&](AudioBufferPtr b) {
            if (!recognising || b->frameLength() == 0)
                return;
            const auto samples = b->channelSamples(0);
            heard.insert(heard.end(), samples.begin(), samples.end());
        };
        service.beginProcessing(dir.filePath(QStringLiteral("W%1.m4a").arg(rate)));
        // 3 s of quiet with a word (a tone) from 2.55 to 2.9 s, as the capture hands it over.
        const std::uint32_t frames = 4096;
        const std::uint64_t total = std::uint64_t(3.0 * rate);
        for (std::uint64_t at = 0; at < total; at += frames) {
            const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(frames, total - at));
            auto b = sine(rate, 2, n, 300, 0.5f, at);
            for (int c = 0; c < 2; ++c)
                for (std::uint32_t i = 0; i < n; ++i) {
                    const double t = double(at + i) / rate;
                    if (t < 2.55 || t >= 2.9)
                        b->floatPlane(c)[i] = 0.001f * b->floatPlane(c)[i];
                }
            service.enqueue(b);
        }
        // The stop: the press, everything up to it handed over, then recognition ends.
        service.markEndOfRecording();
        bool finished = false;
        auto finish = [&]() -> QCoro::Task<> {
            co_await service.finishStretch();
            finished = true;
        };
        finish();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        recognising = false;

        EXPECT_NEAR(double(heard.size()), 3.0 * 16000, 2.0);
        EXPECT_GT(rms(heard, std::size_t(2.6 * 16000), std::size_t(2.85 * 16000)), 0.3);
        service.stopRecording();
    }
}

TEST(AudioCaptureService, StopWithoutStartReturnsNothingAndClearsEveryCallback)
{
    AudioCaptureService service(unconnected());
    Events ev;
    ev.install(service);
    EXPECT_FALSE(service.stopRecording());
    EXPECT_FALSE(service.onAudioBuffer || service.onConvertedAudioBuffer || service.onAudioLevel || service.onError ||
                 service.onDeviceChanged);
    EXPECT_FALSE(service.isRecording());
}

TEST(AudioCaptureService, NoSoundServerIsAnUnavailableInput)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/lirra-no-server");
    AudioCaptureService service(unconnected());
    try {
        service.startRecording();
        ADD_FAILURE() << "started without a server";
    } catch (const AudioCaptureError& e) {
        EXPECT_EQ(e.code(), AudioCaptureError::Code::audioUnitUnavailable);
        EXPECT_EQ(e.description(), "Audio input unit is unavailable.");
    }
    EXPECT_FALSE(service.isRecording());
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

// Without FFmpeg's libraries (not installed) nothing could be kept: the recording does not start,
// and says which packages to install.
TEST(AudioCaptureService, WithoutTheAudioLibrariesARecordingDoesNotStartAndSaysWhatToInstall)
{
    LIRRA_REQUIRE_PULSE();
    HiddenLibraries hidden{LazyLibraryGroup::audioFiles, LazyLibraryGroup::audioConversion};
    ASSERT_HIDDEN(hidden);
    setDefaultSource("mic");
    AudioCaptureService service;
    try {
        service.startRecording();
        ADD_FAILURE() << "started without the audio libraries";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.description(), "The recording cannot be saved: the audio libraries it needs are not installed. "
                                   "Install the packages libavformat59, libavcodec59, libswresample4 and libavutil57.");
    }
    EXPECT_FALSE(service.isRecording());
    const auto folder = AppPaths::recordingsFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(QDir(*folder).entryList(QDir::Files).isEmpty());
}

class AudioCaptureServiceOnDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        LIRRA_REQUIRE_PULSE();
        speech = makeSpeech(dir.path(), "Let us review the budget and the hiring plan for next quarter.");
        ASSERT_TRUE(speech);
    }
    void TearDown() override { setDefaultSource("mic"); }

    // Records while the speech plays into the microphone; returns seconds of raw audio seen.
    double recordSpeech(AudioCaptureService& service, Events& ev, const std::optional<QString>& url, QString* used)
    {
        ev.install(service);
        *used = service.startRecording(url);
        EXPECT_TRUE(service.isRecording());
        EXPECT_TRUE(play("micfeed", *speech));
        EXPECT_TRUE(waitUntil([&] { return !ev.levels.empty() && *std::max_element(ev.levels.begin(), ev.levels.end()) > 0.05f; }, 5000));
        QCoreApplication::processEvents();
        double seconds = 0;
        for (auto& b : ev.raw)
            seconds += b->frameLength() / b->format().sampleRate;
        EXPECT_EQ(service.stopRecording(), std::optional<QString>(*used));
        return seconds;
    }

    QTemporaryDir dir;
    std::optional<QString> speech;
};

TEST_F(AudioCaptureServiceOnDaemon, RecordsTheMicrophoneIntoAUuidNamedFileAndKeepsItOnResume)
{
    AudioCaptureService service;
    service.targetAudioFormat = AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true};
    Events first;
    QString path;
    const double firstSeconds = recordSpeech(service, first, std::nullopt, &path);
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(*AppPaths::recordingsFolder()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$").match(info.fileName()).hasMatch());
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_FALSE(first.raw.empty());
    // Full buffers, and at the stop the frames collected since the last one: they still reach
    // their callbacks.
    for (std::size_t i = 0; i < first.raw.size(); ++i) {
        const auto& b = first.raw[i];
        if (i + 1 < first.raw.size())
            EXPECT_EQ(b->frameLength(), 4096u);
        else
            EXPECT_LE(b->frameLength(), 4096u);
        EXPECT_EQ(b->format(), AudioFormat::standardFloat(16000, 1));
    }
    // The converted stream begins with the mark of a new stream, a buffer of no frames.
    EXPECT_EQ(first.converted.front()->frameLength(), 0u);
    EXPECT_FALSE(first.converted.back()->hasFloatChannelData());
    auto p = probe(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codec, "aac");
    EXPECT_EQ(p->sampleRate, 16000);
    EXPECT_EQ(p->channels, 1);
    EXPECT_GE(p->duration, firstSeconds - 0.1);
    EXPECT_LE(p->duration, firstSeconds + 0.4);  // plus the last, partial buffer

    // Resume under the same name: the earlier audio stays in front.
    Events second;
    QString again;
    service.targetAudioFormat = AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true};
    const double secondSeconds = recordSpeech(service, second, path, &again);
    EXPECT_EQ(again, path);
    p = probe(path);
    ASSERT_TRUE(p);
    EXPECT_GE(p->duration, firstSeconds + secondSeconds - 0.15);
    EXPECT_LE(p->duration, firstSeconds + secondSeconds + 0.8);
}

// A monitor as the default input (a screen recorder or a slip in the sound settings leaves it
// so) is never recorded as the microphone: the server's microphone records instead, and the log
// names it. With no microphone at all the start says that the default input is the computer's
// own sound and where to change it, never that no device is connected.
TEST_F(AudioCaptureServiceOnDaemon, AMonitorAsTheDefaultInputRecordsTheMicrophone)
{
    setDefaultSource("speakers.monitor");
    {
        LogCapture log;
        AudioCaptureService service;
        Events ev;
        QString path;
        // The speech played into the microphone is heard: the microphone records.
        recordSpeech(service, ev, dir.filePath("M.m4a"), &path);
        EXPECT_TRUE(QFile::exists(path));
        const QStringList said = log.messages("AudioCapture", QtInfoMsg);
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const QString& line) {
            return line.startsWith("The default input ") && line.contains("is not a microphone: recording from ");
        })) << said.join('\n').toStdString();
    }

    // No microphone left (the tests' one is a module on the daemon): the monitor is refused.
    const QStringList modules = pactl({"list", "modules", "short"}).value_or(QString()).split('\n');
    const auto mic = std::find_if(modules.begin(), modules.end(), [](const QString& line) {
        return line.contains("module-remap-source") && line.contains("source_name=mic");
    });
    ASSERT_NE(mic, modules.end());
    unloadModule(mic->section('\t', 0, 0).toInt());
    struct PutBack {
        ~PutBack() { loadModule("module-remap-source", {"master=micfeed.monitor", "source_name=mic"}); }
    } putBack;
    AudioCaptureService service;
    try {
        service.startRecording(dir.filePath("N.m4a"));
        ADD_FAILURE() << "recorded from a monitor";
    } catch (const AudioCaptureError& e) {
        EXPECT_EQ(e.code(), AudioCaptureError::Code::defaultInputIsMonitor);
        EXPECT_TRUE(e.description().startsWith("The default input is the computer's own sound (\u201cMonitor of "))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("sound settings"));
        EXPECT_FALSE(e.description().contains("No microphone found"));
    }
    EXPECT_FALSE(service.isRecording());
    EXPECT_FALSE(QFile::exists(dir.filePath("N.m4a")));
}

TEST_F(AudioCaptureServiceOnDaemon, AChosenDeviceThatCannotBeBoundFallsBackToTheDefault)
{
    LogCapture log;
    AudioCaptureService service;
    service.inputDeviceID = QStringLiteral("speakers.monitor");
    Events ev;
    QString path;
    recordSpeech(service, ev, dir.filePath("D.m4a"), &path);
    EXPECT_TRUE(log.messages("AudioCapture", QtCriticalMsg)
                    .contains("AudioUnitSetProperty failed with status 5 — using default device"));
    ASSERT_FALSE(ev.raw.empty());
    EXPECT_EQ(ev.raw.front()->format(), AudioFormat::standardFloat(16000, 1));  // the "mic" source
}

TEST_F(AudioCaptureServiceOnDaemon, ASourceThatDisappearsIsAConfigurationChangeAndTheFileKeepsItsAudio)
{
    const auto sink = loadModule("module-null-sink", {"sink_name=headsetfeed", "rate=48000", "channels=2"});
    ASSERT_TRUE(sink);
    const auto source = loadModule("module-remap-source", {"master=headsetfeed.monitor", "source_name=headsetmic"});
    ASSERT_TRUE(source);
    AudioCaptureService service;
    service.inputDeviceID = QStringLiteral("headsetmic");
    Events ev;
    ev.install(service);
    const QString path = service.startRecording(dir.filePath("H.m4a"));
    ASSERT_TRUE(play("headsetfeed", *speech));
    ASSERT_TRUE(waitUntil([&] { return ev.raw.size() >= 4; }, 8000));
    EXPECT_EQ(ev.raw.front()->format(), AudioFormat::standardFloat(48000, 2));
    unloadModule(*source);
    EXPECT_TRUE(waitUntil([&] { return ev.deviceChanges > 0; }, 3000));
    const double seconds = ev.raw.size() * 4096 / 48000.0;
    service.stopRecording();
    unloadModule(*sink);
    const auto p = probe(path);
    ASSERT_TRUE(p);
    EXPECT_GE(p->duration, seconds - 0.1);
}

// On the tests' sound server: speech keeps arriving for a second after the mark, and the file
// still ends where the mark was made, counted from where the recording began (somewhere in the
// start request). A file cut at the stop, or at what the processing queue has reached, is a
// second and more too long.
TEST_F(AudioCaptureServiceOnDaemon, AStopPressedWhileSpeechGoesOnEndsTheFileAtThePress)
{
    using Clock = std::chrono::steady_clock;
    AudioCaptureService service;
    service.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
    Events ev;
    ev.install(service);
    const auto requested = Clock::now();
    const QString path = service.startRecording(dir.filePath("S.m4a"));
    const auto started = Clock::now();
    std::unique_ptr<QProcess> player(playAsync(QStringLiteral("micfeed"), *speech));  // about 4 s
    ASSERT_TRUE(waitUntil([&] { return Clock::now() - requested >= std::chrono::milliseconds(1200); }, 5000));
    const auto pressed = Clock::now();
    service.markEndOfRecording();
    const auto buffersAtPress = ev.raw.size();
    // A second and more of audio after the press (4096 frames are 0.256 s at 16 kHz).
    ASSERT_TRUE(waitUntil([&] { return ev.raw.size() >= buffersAtPress + 5; }, 8000));
    service.stopRecording();
    EXPECT_TRUE(player->waitForFinished(30000));
    EXPECT_EQ(player->state(), QProcess::NotRunning);
    EXPECT_GT(*std::max_element(ev.levels.begin(), ev.levels.end()), 0.05f) << "no speech arrived";

    const double length = decodeMono(path, 8000).size() / 8000.0;
    const double shortest = seconds(pressed - started) + kEncoderDelay;
    const double longest = seconds(pressed - requested) + kEncoderDelay + kEncoderFrame;
    constexpr double kTolerance = 0.1;  // the stream's position at the press, from the server's timing
    const std::string figures = "pressed " + std::to_string(shortest) + "-" + std::to_string(longest) +
                                " s into the file, which lasts " + std::to_string(length) + " s";
    std::cout << figures << '\n';
    EXPECT_GE(length, shortest - kTolerance) << figures;
    EXPECT_LE(length, longest + kTolerance) << figures;
}

// Guards the tests' sound server as much as the capture: a recorder that joins must start in
// step with the clock, so a tone heard 0.3 s after the start request lies 0.3 s into the file.
// A recorder that joins late (an idle null sink renders up to 2 s ahead, and one that joins
// then starts at its next block) or a capture that loses its first buffer (0.26 s) puts it
// elsewhere, or not in the file at all.
TEST(AudioCaptureServiceTiming, AToneAfterTheStartRequestIsWhereItWasPlayed)
{
    using Clock = std::chrono::steady_clock;
    LIRRA_REQUIRE_PULSE();
    setDefaultSource(QStringLiteral("mic"));
    QTemporaryDir dir;
    std::vector<std::int16_t> tone(std::size_t(0.4 * 16000));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1000 * double(i) / 16000)));

    AudioCaptureService service;
    Events ev;
    ev.install(service);
    const auto requested = Clock::now();
    const QString path = service.startRecording(dir.filePath("T.m4a"));
    // The file begins where the stream joined the source: between the request and now.
    const auto started = Clock::now();
    ASSERT_TRUE(service.isRecording());

    // The tone, 0.3 s after the request (later when the machine is busy): where it was heard is
    // read from the server, so neither this wait nor a player's start-up counts.
    waitUntil([&] { return Clock::now() - requested >= std::chrono::milliseconds(300); }, 5000);
    QString playError;
    const auto played = playTimed(QStringLiteral("micfeed"), tone, 16000, &playError);
    ASSERT_TRUE(played) << playError.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !ev.levels.empty() && *std::max_element(ev.levels.begin(), ev.levels.end()) > 0.3f; }, 5000));
    // Some quiet after the tone, so that it is whole in the file.
    const auto levelsSoFar = ev.levels.size();
    ASSERT_TRUE(waitUntil([&] { return ev.levels.size() >= levelsSoFar + 3; }, 5000));
    service.stopRecording();

    const std::vector<float> samples = decodeMono(path, 8000);
    const auto onset = std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.1f; });
    ASSERT_NE(onset, samples.end()) << "the tone is not in the recording";
    const double at = double(onset - samples.begin()) / 8000.0;
    // Where the tone belongs: its first sample heard on the server, counted from the moment the
    // recording began (somewhere in the start request), behind the encoder's priming. The
    // tolerance holds the sink rendering ahead of its clock (milliseconds to tens of them).
    const double earliest = seconds(played->earliest - started) + kEncoderDelay;
    const double latest = seconds(played->latest - requested) + kEncoderDelay;
    constexpr double kTolerance = 0.1;
    const std::string figures = "heard " + std::to_string(earliest) + "-" + std::to_string(latest) +
                                " s into the recording, found at " + std::to_string(at) + " s";
    std::cout << figures << '\n';
    EXPECT_GE(at, earliest - kTolerance) << figures;
    EXPECT_LE(at, latest + kTolerance) << figures;
}
