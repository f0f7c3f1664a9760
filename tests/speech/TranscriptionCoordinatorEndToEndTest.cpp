// The whole speech path on the test PulseAudio daemon: spoken sentences played into the
// microphone feed and into the speakers, captured by RecordingCoordinator, recognised by the
// PocketSphinx back-end with a grammar of the sentences, collected and labelled by
// TranscriptionCoordinator, with a pause between two stretches of the meeting.

#include "speech/TranscriptionCoordinator.h"

#include "AudioTestSupport.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioCaptureService.h"
#include "audio/RecordingCoordinator.h"
#include "audio/SystemAudioCaptureService.h"
#include "platform/pulse/PulseContext.h"
#include "speech/SpeechService.h"
#include "speech/TranscriptionSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QStringList kMicSentences{QStringLiteral("the budget review starts next week"),
                                QStringLiteral("please send the meeting notes to everyone")};
const QStringList kSystemSentences{QStringLiteral("we will ship the new version on friday"),
                                   QStringLiteral("let us talk about the project plan")};

bool writeWav(const QString& path, const std::vector<std::int16_t>& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto u32 = [&](quint32 v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const quint32 bytes = quint32(samples.size() * 2);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    file.write("data");
    u32(bytes);
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(bytes));
    return true;
}

// One buffer as it reached the app, with the meeting time of its arrival.
struct Arrival {
    double meetingTime;
    AudioBufferPtr buffer;
};

// The meeting time of the first audible sample (as the sentences' positions are defined) among
// the buffers, from when its buffer arrived; nothing when none is audible.
std::optional<double> audibleOnset(const std::vector<Arrival>& arrivals)
{
    const float threshold = 300.0f / 32768.0f;
    for (const Arrival& a : arrivals) {
        const std::vector<float> samples = a.buffer->channelSamples(0);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            if (std::fabs(samples[k]) > threshold)
                return a.meetingTime - double(samples.size() - k) / a.buffer->format().sampleRate;
        }
    }
    return std::nullopt;
}

// How much later than its capture a buffer may reach the app on a loaded machine.
constexpr double kMaxArrivalLag = 1.0;

const TranscriptSegment* findText(const std::vector<TranscriptSegment>& segments, const QString& text)
{
    for (const auto& s : segments)
        if (s.text == text)
            return &s;
    return nullptr;
}

TEST(TranscriptionCoordinatorOnDaemon, BothSourcesOfEveryStretchLandOnOneMeetingLineWithSpeakers)
{
    LIRRA_REQUIRE_PULSE();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Clip {
        QString file;
        SpokenSentence sentence;
    };
    // One sentence per source and stretch: lead, sentence, trailing gap.
    auto makeClip = [&](const QString& name, const QString& sentence) -> std::optional<Clip> {
        const QString sub = dir.filePath(name);
        QDir().mkpath(sub);
        auto speech = makeTestSpeech(sub, {sentence}, 1.0, 2.0);
        if (!speech || !writeWav(sub + "/clip.wav", speech->samples))
            return std::nullopt;
        return Clip{sub + "/clip.wav", speech->sentences.first()};
    };
    std::vector<Clip> micClips;
    std::vector<Clip> systemClips;
    for (int i = 0; i < 2; ++i) {
        auto m = makeClip(QStringLiteral("mic%1").arg(i), kMicSentences[i]);
        auto s = makeClip(QStringLiteral("system%1").arg(i), kSystemSentences[i]);
        ASSERT_TRUE(m && s) << "espeak-ng/sox failed";
        micClips.push_back(*m);
        systemClips.push_back(*s);
    }
    qputenv(TranscriptionSession::kGrammarVariable, writeGrammar(dir.path(), kMicSentences + kSystemSentences).toLocal8Bit());
    AudioTest::setDefaultSink("speakers");
    AudioTest::setDefaultSource("mic");

    auto ctx = std::make_shared<PulseContext>();
    AudioCaptureService micCapture(ctx);
    SystemAudioCaptureService systemCapture(ctx);
    RecordingCoordinator recording(&micCapture, &systemCapture, ctx);
    SpeechService speech;
    SpeakerDiarizationService diarization;
    TranscriptionCoordinator coordinator(&speech, &diarization);
    micCapture.targetAudioFormat = AudioFormat::standardFloat(16000, 1);

    // The application state's wiring of the two capture callbacks: both through the coordinator.
    std::vector<Arrival> micArrivals;
    std::vector<Arrival> systemArrivals;
    recording.onConvertedAudioBuffer = [&](AudioBufferPtr b) {
        coordinator.appendMicrophoneAudioBuffer(b);
        micArrivals.push_back({coordinator.meetingTime(), b});
    };
    recording.onSystemAudioBuffer = [&](AudioBufferPtr b) {
        coordinator.appendSystemAudioBuffer(b);
        systemArrivals.push_back({coordinator.meetingTime(), b});
    };

    const QUuid meetingID = QUuid::createUuid();
    runTask(coordinator.prepareDiarization());
    ASSERT_TRUE(diarization.isModelLoaded);
    coordinator.reset();

    struct Expected {
        QString text;
        double startTime;
        double endTime;
        bool system;
    };
    std::vector<Expected> expected;

    for (int stretch = 0; stretch < 2; ++stretch) {
        SCOPED_TRACE(stretch == 0 ? "first stretch" : "after the resume");
        // Start or resume, in the lifecycle's order.
        coordinator.startMicTranscription(runTask(speech.startTranscription(meetingID, {"Planning"})));
        recording.startRecording(meetingID);
        ASSERT_EQ(runTask(recording.startSystemAudioCapture()), SystemAudioStartOutcome::started());
        coordinator.startSystemTranscription(meetingID);
        coordinator.startDiarization();
        ASSERT_TRUE(waitUntil([&] { return speech.systemSession() != nullptr; }, 20000));

        micArrivals.clear();
        systemArrivals.clear();
        // Both captures deliver before anyone speaks (a loaded machine starts streams slowly).
        ASSERT_TRUE(waitUntil([&] { return !micArrivals.empty() && !systemArrivals.empty(); }, 10000));
        std::unique_ptr<QProcess> talk(AudioTest::playAsync("micfeed", micClips[stretch].file));
        std::unique_ptr<QProcess> remote(AudioTest::playAsync("speakers", systemClips[stretch].file));
        // The event loop keeps running meanwhile: the buffers must arrive as they are captured.
        ASSERT_TRUE(waitUntil([&] { return talk->state() == QProcess::NotRunning && remote->state() == QProcess::NotRunning; },
                              30000));
        const qsizetype before = coordinator.liveSegments().size();
        waitUntil([&] { return coordinator.liveSegments().size() >= before + 2; }, 5000);

        // Where each sentence was heard on the meeting line, from the buffers' arrival.
        const auto micOnset = audibleOnset(micArrivals);
        const auto systemOnset = audibleOnset(systemArrivals);
        ASSERT_TRUE(micOnset && systemOnset);
        for (const auto& [clip, onset, system] : {std::tuple{micClips[stretch], *micOnset, false},
                                                  std::tuple{systemClips[stretch], *systemOnset, true}}) {
            const double length = clip.sentence.endTime - clip.sentence.startTime;
            expected.push_back({clip.sentence.text, onset, onset + length, system});
        }

        if (stretch == 0) {
            // Pause.
            recording.stopRecording(false);
            runTask(systemCapture.stopCapture());
            runTask(coordinator.cancelTranscription());
            QElapsedTimer paused;
            paused.start();
            waitUntil([&] { return paused.elapsed() > 1500; }, 3000);
        }
    }

    // Stop.
    recording.stopRecording(true);
    runTask(systemCapture.stopCapture());
    const auto stopped = runTask(coordinator.stopTranscription());
    const auto labelled = runTask(coordinator.applyFinalDiarization(stopped));
    qunsetenv(TranscriptionSession::kGrammarVariable);

    ASSERT_TRUE(stopped);
    ASSERT_TRUE(labelled) << "no final diarization pass";
    EXPECT_EQ(labelled->meetingID, meetingID);
    QStringList heard;
    for (const auto& s : labelled->segments)
        heard << QStringLiteral("%1 [%2-%3] %4").arg(s.text).arg(s.startTime, 0, 'f', 2).arg(s.endTime, 0, 'f', 2).arg(s.speaker.value_or("-"));
    SCOPED_TRACE(heard.join("\n").toStdString());
    EXPECT_EQ(labelled->segments.size(), expected.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        const TranscriptSegment* s = findText(labelled->segments, e.text);
        ASSERT_TRUE(s) << "not in the saved transcript";
        // A buffer reaches the app some time after it was captured (server fragments, a loaded
        // machine), so its arrival is a late bound of where the sentence was said: the
        // recognised times may lie before it by that lag, never after it.
        EXPECT_LE(s->startTime, e.startTime + 0.3);
        EXPECT_GE(s->startTime, e.startTime - kMaxArrivalLag);
        EXPECT_NEAR(s->endTime - s->startTime, e.endTime - e.startTime, 0.3);
        if (e.system)
            EXPECT_TRUE(s->speaker && s->speaker->startsWith("Speaker ")) << "system segment without a speaker";
        else
            EXPECT_FALSE(s->speaker) << "the local user got a remote speaker's label";
    }
    // Each stretch's two sentences were played at the same moment, so the two sources agree on
    // where they lie however late their buffers arrived.
    for (int stretch = 0; stretch < 2; ++stretch) {
        const TranscriptSegment* mic = findText(labelled->segments, kMicSentences[stretch]);
        const TranscriptSegment* system = findText(labelled->segments, kSystemSentences[stretch]);
        ASSERT_TRUE(mic && system);
        EXPECT_NEAR(mic->startTime, system->startTime, 0.3) << "stretch " << stretch;
    }
    // The live list shows the same meeting.
    EXPECT_EQ(coordinator.liveSegments().size(), labelled->segments.size());
}

}  // namespace
