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
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>

namespace {

const QStringList kMicSentences{QStringLiteral("the budget review starts next week"),
                                QStringLiteral("please send the meeting notes to everyone")};
const QStringList kSystemSentences{QStringLiteral("we will ship the new version on friday"),
                                   QStringLiteral("let us talk about the project plan")};

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Where a sentence was heard on the meeting line: between earliest and latest, from when the
// server played its clip's first sample (read from the server's own position for the stream),
// the sentence's place in its clip, and the meeting clock read at a known steady-clock moment.
struct Heard {
    double earliest = 0;
    double latest = 0;
};

// Plays the two clips of a stretch side by side, each from its own thread through its own
// stream, and reads from the server when each was heard, while the event loop runs (the captured
// buffers reach the app through it). Nothing assumes that they start together: two players
// started one after the other sound up to most of a second apart on a busy machine.
struct PlayedPair {
    std::optional<AudioTest::PlayedAt> mic, system;
    QString micError, systemError;
};
PlayedPair playBoth(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& system)
{
    PlayedPair played;
    std::atomic<int> done = 0;
    std::thread micPlayer([&] {
        played.mic = AudioTest::playTimed(QStringLiteral("micfeed"), mic, 16000, &played.micError);
        ++done;
    });
    std::thread systemPlayer([&] {
        played.system = AudioTest::playTimed(QStringLiteral("speakers"), system, 16000, &played.systemError);
        ++done;
    });
    // playTimed gives up 10 s after its samples' length, so both threads end.
    waitUntil([&] { return done == 2; }, 120000);
    micPlayer.join();
    systemPlayer.join();
    return played;
}

// How much later than its capture a buffer may reach the app on a loaded machine: the meeting
// line of a source is anchored at its first buffer's arrival, so a sentence may lie that much
// after where it was heard.
constexpr double kMaxArrivalLag = 1.0;
// How far the recogniser may put either end of a sentence from its first or last audible sample
// (its word boundaries take in a little of the quiet around the words, more or less depending on
// where the stream's utterances fall, and so on when the capture started).
constexpr double kRecogniserSlack = 0.3;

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
        std::vector<std::int16_t> samples;  // 16 kHz mono
        SpokenSentence sentence;            // its place in the clip
    };
    // One sentence per source and stretch: lead, sentence, trailing gap.
    auto makeClip = [&](const QString& name, const QString& sentence) -> std::optional<Clip> {
        const QString sub = dir.filePath(name);
        QDir().mkpath(sub);
        auto speech = makeTestSpeech(sub, {sentence}, 1.0, 2.0);
        if (!speech)
            return std::nullopt;
        return Clip{std::move(speech->samples), speech->sentences.first()};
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
    int micArrivals = 0;
    int systemArrivals = 0;
    recording.onConvertedAudioBuffer = [&](AudioBufferPtr b) {
        coordinator.appendMicrophoneAudioBuffer(b);
        ++micArrivals;
    };
    recording.onSystemAudioBuffer = [&](AudioBufferPtr b) {
        coordinator.appendSystemAudioBuffer(b);
        ++systemArrivals;
    };

    const QUuid meetingID = QUuid::createUuid();
    runTask(coordinator.prepareDiarization());
    ASSERT_TRUE(diarization.isModelLoaded);
    coordinator.reset();

    struct Expected {
        QString text;
        Heard heard;    // where its first audible sample was heard, on the meeting line
        double length;  // from its first to its last audible sample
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

        micArrivals = 0;
        systemArrivals = 0;
        // Both captures deliver before anyone speaks (a loaded machine starts streams slowly).
        ASSERT_TRUE(waitUntil([&] { return micArrivals > 0 && systemArrivals > 0; }, 10000));
        // The meeting clock at a steady-clock moment: it runs with that clock during a stretch.
        const auto clockAt = Clock::now();
        const double meetingAt = coordinator.meetingTime();
        // The event loop keeps running meanwhile: the buffers must arrive as they are captured.
        const auto played = playBoth(micClips[stretch].samples, systemClips[stretch].samples);
        ASSERT_TRUE(played.mic) << played.micError.toStdString();
        ASSERT_TRUE(played.system) << played.systemError.toStdString();
        const qsizetype before = coordinator.liveSegments().size();
        waitUntil([&] { return coordinator.liveSegments().size() >= before + 2; }, 5000);

        auto onLine = [&](const AudioTest::PlayedAt& at, const Clip& clip) {
            return Heard{meetingAt + seconds(at.earliest - clockAt) + clip.sentence.startTime,
                         meetingAt + seconds(at.latest - clockAt) + clip.sentence.startTime};
        };
        const Heard mic = onLine(*played.mic, micClips[stretch]);
        const Heard system = onLine(*played.system, systemClips[stretch]);
        for (const auto& [clip, heard, isSystem] : {std::tuple{micClips[stretch], mic, false},
                                                    std::tuple{systemClips[stretch], system, true}})
            expected.push_back({clip.sentence.text, heard, clip.sentence.endTime - clip.sentence.startTime, isSystem});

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
        const std::string figures = "heard at " + std::to_string(e.heard.earliest) + "-" + std::to_string(e.heard.latest) +
                                    " s of the meeting, recognised at " + std::to_string(s->startTime) + " s";
        std::cout << e.text.toStdString() << ": " << figures << '\n';
        // Each source's line is anchored where its first buffer of the stretch reached the app,
        // a little after it was captured (later still while the main thread starts the other
        // source's stream): a sentence lies where the server played it or later by that lag,
        // never before. The lag is each source's own, so the two sources of a stretch may differ
        // by as much; both lie on the one meeting line, pause left out, by these bounds.
        EXPECT_GE(s->startTime, e.heard.earliest - kRecogniserSlack) << figures;
        EXPECT_LE(s->startTime, e.heard.latest + kMaxArrivalLag) << figures;
        // The end by the same bounds as the start, from where the last audible sample was heard;
        // the length follows from both ends, each within the recogniser's slack of the audio.
        EXPECT_GE(s->endTime, e.heard.earliest + e.length - kRecogniserSlack) << figures;
        EXPECT_LE(s->endTime, e.heard.latest + e.length + kMaxArrivalLag) << figures;
        EXPECT_NEAR(s->endTime - s->startTime, e.length, 2 * kRecogniserSlack) << figures;
        if (e.system)
            EXPECT_TRUE(s->speaker && s->speaker->startsWith("Speaker ")) << "system segment without a speaker";
        else
            EXPECT_EQ(s->speaker, QStringLiteral("You")) << "the local user's words are not labelled as theirs";
    }
    // The live list shows the same meeting.
    EXPECT_EQ(coordinator.liveSegments().size(), labelled->segments.size());
}

}  // namespace
