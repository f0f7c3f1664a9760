/*
 * Runs SpeechService end to end with PocketSphinx on synthesised speech. The suite builds two
 * recordings of known sentences and a grammar once, and SetUp points each test at that grammar
 * through an environment variable. Tests feed microphone buffers, system buffers or both, then
 * compare each stream's text and timing with the sentences' known times. Other tests cover
 * failures at start and mid-meeting, the recogniser's libraries being hidden, and the level meter.
 * TearDown resets the variables and the locale a test may change.
 */
#include "speech/SpeechService.h"

#include "HiddenLibraries.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/sphinx/SphinxRecognizer.h"
#include "speech/TranscriptionBackendAvailability.h"
#include "speech/TranscriptionSession.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// All four sentences also go into the grammar written once for the suite, which keeps recognition
// to known text so results can be compared word for word.
const QStringList kMicSentences{QStringLiteral("the budget review starts next week"),
                                QStringLiteral("please send the meeting notes to everyone")};
const QStringList kSystemSentences{QStringLiteral("we will ship the new version on friday"),
                                   QStringLiteral("let us talk about the project plan")};

class SpeechServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // Built once for the suite and kept behind static pointers until TearDownTestSuite deletes
        // them. s_grammar is the value SetUp puts into the grammar variable for each test.
        auto mic = makeTestSpeech(s_dir->path(), kMicSentences, 1.0, 2.0);
        auto system = makeTestSpeech(s_dir->path(), kSystemSentences, 2.5, 2.0);
        ASSERT_TRUE(mic && system) << "espeak-ng/sox failed";
        s_mic = new TestSpeech(std::move(*mic));
        s_system = new TestSpeech(std::move(*system));
        s_grammar = writeGrammar(s_dir->path(), kMicSentences + kSystemSentences);
    }
    static void TearDownTestSuite()
    {
        delete s_mic;
        delete s_system;
        delete s_dir;
    }
    void SetUp() override { qputenv(TranscriptionSession::kGrammarVariable, s_grammar.toLocal8Bit()); }
    void TearDown() override
    {
        // Every variable and default a test may change is reset here, so one case's model root or
        // locale never reaches the next test.
        qunsetenv(TranscriptionSession::kGrammarVariable);
        qunsetenv("LIRRA_SPHINX_MODEL_DIR");
        QLocale::setDefault(QLocale::system());
    }

    // The microphone's segments are the user's ("You"); the other side's wait for diarization.
    static void expectOnTimeLine(const std::vector<TranscriptSegment>& segments, const TestSpeech& speech,
                                 std::optional<QString> speaker)
    {
        // Checks one stream against its recording: the same count, the same text, start and end
        // within 0.3 s of the synthesised times, confidence 1.0, and the given speaker.
        ASSERT_EQ(segments.size(), std::size_t(speech.sentences.size()));
        for (std::size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(speech.sentences[int(i)].text.toStdString());
            EXPECT_EQ(segments[i].text, speech.sentences[int(i)].text);
            EXPECT_NEAR(segments[i].startTime, speech.sentences[int(i)].startTime, 0.3);
            EXPECT_NEAR(segments[i].endTime, speech.sentences[int(i)].endTime, 0.3);
            EXPECT_EQ(segments[i].confidence, 1.0);
            EXPECT_EQ(segments[i].speaker, speaker);
        }
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline TestSpeech* s_mic = nullptr;
    static inline TestSpeech* s_system = nullptr;
    static inline QString s_grammar;
};

}  // namespace

TEST_F(SpeechServiceTest, BothSourcesMakeOneTranscriptInArrivalOrder)
{
    SpeechService service;
    QStringList volatileTexts;
    QObject::connect(&service, &SpeechService::volatileTextChanged, [&](const QString& t) { volatileTexts << t; });
    const QUuid meeting = QUuid::createUuid();

    // The system session gets a fresh id of its own, yet the transcript returned at the stop
    // carries the microphone's meeting id.
    auto micStream = collect(runTask(service.startTranscription(meeting, {QStringLiteral("Weekly sync")})));
    EXPECT_TRUE(service.isTranscribing());
    auto systemStream = collect(runTask(service.startSystemTranscription(QUuid::createUuid())));

    // The microphone arrives in its capture format (float), the system audio as 48 kHz stereo:
    // both are converted to the recogniser's input.
    for (const auto& buffer : monoBuffers(s_mic->samples))
        service.appendAudioBuffer(buffer);
    for (const auto& buffer : stereo48kBuffers(s_system->samples))
        service.appendSystemAudioBuffer(buffer);
    // Four segments means both sentences from each source. Recognition is given up to 60 s.
    ASSERT_TRUE(waitUntil([&] { return service.transcriptSegments().size() == 4; }, 60000));
    const auto arrived = service.transcriptSegments();

    // The final transcript equals the segments as they arrived, so the two sources are interleaved
    // by recognition time rather than grouped by source.
    const auto transcript = runTask(service.stopTranscription());
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->meetingID, meeting);
    EXPECT_EQ(transcript->segments, arrived);
    EXPECT_EQ(transcript->language, QLocale().bcp47Name());
    // createdAt is only required to lie within five seconds of now.
    EXPECT_NEAR(transcript->createdAt.secondsSince(Instant::now()), 0.0, 5.0);

    // Each stream carried its own source's segments, on its own time line, and ended normally.
    ASSERT_TRUE(waitUntil([&] { return micStream->ended && systemStream->ended; }));
    // Each stream keeps its own time line, and the system segments carry no speaker yet.
    expectOnTimeLine(micStream->segments, *s_mic, QStringLiteral("You"));
    expectOnTimeLine(systemStream->segments, *s_system, std::nullopt);

    // The microphone's partial text came and went.
    ASSERT_FALSE(volatileTexts.isEmpty());
    // At least one partial text was a non-empty beginning of the first microphone sentence.
    EXPECT_TRUE(std::any_of(volatileTexts.begin(), volatileTexts.end(), [](const QString& t) {
        return kMicSentences[0].startsWith(t) && !t.isEmpty();
    }));

    // After the stop, all live state is reset: no partial text, a level of 0, and both sessions
    // gone.
    EXPECT_FALSE(service.isTranscribing());
    EXPECT_TRUE(service.volatileText().isEmpty());
    EXPECT_EQ(service.audioLevel(), 0.0f);
    EXPECT_EQ(service.micSession(), nullptr);
    EXPECT_EQ(service.systemSession(), nullptr);
}

TEST_F(SpeechServiceTest, StopRightAfterSpeechKeepsTheLastWords)
{
    SpeechService service;
    auto stream = collect(runTask(service.startTranscription(QUuid::createUuid(), {})));
    // Audio up to just after the last word: the utterance is still open when the stop comes.
    const auto cut = std::size_t((s_mic->sentences.last().endTime + 0.1) * 16000);
    const std::vector<std::int16_t> samples(s_mic->samples.begin(), s_mic->samples.begin() + cut);
    for (const auto& buffer : monoBuffers(samples))
        service.appendAudioBuffer(buffer);

    // The stop has to finish the still-open utterance, so the last sentence reaches both the
    // transcript and the stream.
    const auto transcript = runTask(service.stopTranscription());
    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->segments.size(), 2u);
    EXPECT_EQ(transcript->segments.back().text, kMicSentences.last());
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));
    EXPECT_EQ(stream->segments.size(), 2u);
}

TEST_F(SpeechServiceTest, GivenStartTimesPlaceSegmentsOnThatTimeLine)
{
    // A caller that stamps buffers itself (say, on the meeting's time line 100 s in) gets segments there.
    SpeechService service;
    auto stream = collect(runTask(service.startTranscription(QUuid::createUuid(), {})));
    // The first stamp is 100 s on a 48 kHz clock, that is 4800000 samples. Each buffer advances it
    // by its frame count, so the stamps stay contiguous.
    std::int64_t sampleTime = 100 * 48000;
    for (const auto& buffer : stereo48kBuffers(s_mic->samples)) {
        service.appendAudioBuffer(buffer, AudioTime{sampleTime, 48000});
        sampleTime += buffer->frameLength();
    }
    // With caller stamps, the session's own sample counter stays at 0. Segment times come from the
    // stamps, which is why they are offset by 100 s.
    EXPECT_EQ(service.micSession()->cumulativeSampleCount(), 0);
    const auto transcript = runTask(service.stopTranscription());
    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->segments.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(transcript->segments[i].text, kMicSentences[int(i)]);
        EXPECT_NEAR(transcript->segments[i].startTime, 100.0 + s_mic->sentences[int(i)].startTime, 0.3);
        EXPECT_NEAR(transcript->segments[i].endTime, 100.0 + s_mic->sentences[int(i)].endTime, 0.3);
    }
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));
}

TEST_F(SpeechServiceTest, NothingRecognisedGivesNoTranscript)
{
    SpeechService service;
    // A stop with no start yields no transcript and leaves the service idle.
    EXPECT_FALSE(runTask(service.stopTranscription())) << "stop without a start";
    EXPECT_FALSE(service.isTranscribing());

    // Buffers for a source that is not being recognised are dropped.
    service.appendAudioBuffer(monoBuffers(s_mic->samples).front());
    service.appendSystemAudioBuffer(monoBuffers(s_mic->samples).front());

    auto stream = collect(runTask(service.startTranscription(QUuid::createUuid(), {})));
    // Four seconds of noise yields no segments. The stop then returns no transcript but still ends
    // the stream.
    for (const auto& buffer : monoBuffers(testNoise(4.0)))
        service.appendAudioBuffer(buffer);
    EXPECT_FALSE(runTask(service.stopTranscription()));
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));
    EXPECT_TRUE(stream->segments.empty());
    EXPECT_FALSE(service.isTranscribing());
}

TEST_F(SpeechServiceTest, CurrentTranscriptLeavesEverythingInPlace)
{
    SpeechService service;
    const QUuid meeting = QUuid::createUuid();
    auto stream = collect(runTask(service.startTranscription(meeting, {})));
    EXPECT_FALSE(service.currentTranscript()) << "nothing recognised yet";
    for (const auto& buffer : monoBuffers(s_mic->samples))
        service.appendAudioBuffer(buffer);
    ASSERT_TRUE(waitUntil([&] { return service.transcriptSegments().size() == 2; }, 60000));

    // Each call builds a new transcript with its own id from the same segments, and stops or
    // clears nothing.
    const auto first = service.currentTranscript();
    const auto second = service.currentTranscript();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->segments, second->segments);
    EXPECT_EQ(first->meetingID, meeting);
    EXPECT_EQ(service.transcriptSegments().size(), 2u);
    EXPECT_TRUE(service.isTranscribing());

    const auto final = runTask(service.stopTranscription());
    ASSERT_TRUE(final);
    EXPECT_EQ(final->segments, first->segments);
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));
}

TEST_F(SpeechServiceTest, FailureMidMeetingIsPublishedAndKeepsWhatWasSaid)
{
    SpeechService service;
    QList<std::optional<SpeechError>> published;
    QObject context;
    // The publisher sends its current value at once on subscription, so the first entry is the
    // empty initial error.
    service.errorPublisher().subscribe(&context, [&](const std::optional<SpeechError>& e) { published << e; });
    ASSERT_EQ(published.size(), 1);  // the current value at subscription
    EXPECT_FALSE(published.first());

    auto stream = collect(runTask(service.startTranscription(QUuid::createUuid(), {})));
    for (const auto& buffer : monoBuffers(s_mic->samples))
        service.appendAudioBuffer(buffer);
    ASSERT_TRUE(waitUntil([&] { return service.transcriptSegments().size() == 2; }, 60000));

    // The decoder breaks down.
    emit service.micSession()->analyzer()->failed(QStringLiteral("decoder broke"));
    const auto expected = SpeechError::transcriptionFailed(QStringLiteral("decoder broke"));
    ASSERT_EQ(service.error(), expected);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published.last(), expected);
    EXPECT_FALSE(service.micSession()->hasResultTask());

    // More audio gives no more segments, and the stop still hands over what was said before.
    for (const auto& buffer : monoBuffers(s_mic->samples))
        service.appendAudioBuffer(buffer);
    // Audio fed after the failure adds nothing. The stop still returns the two earlier segments
    // and leaves the error set.
    const auto transcript = runTask(service.stopTranscription());
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->segments.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));
    EXPECT_EQ(service.error(), expected) << "the stop keeps the error";
    EXPECT_FALSE(service.isTranscribing());
}

TEST_F(SpeechServiceTest, StartFailuresLeaveTheServiceUnchanged)
{
    // Three model roots: an empty one, one holding only a de-de folder, and one whose en-us files
    // exist but contain plain text instead of model data.
    QTemporaryDir roots;
    const QString emptyRoot = roots.filePath(QStringLiteral("empty"));
    const QString brokenRoot = roots.filePath(QStringLiteral("broken"));
    const QString germanRoot = roots.filePath(QStringLiteral("german"));
    QDir().mkpath(emptyRoot);
    QDir().mkpath(germanRoot + QStringLiteral("/de-de"));
    // A complete-looking English model whose files are not models.
    for (const char* name : {"en-us/mdef", "en-us/means", "en-us/variances", "en-us/transition_matrices",
                             "en-us/feat.params", "en-us.lm.bin", "cmudict-en-us.dict"}) {
        const QString path = brokenRoot + QStringLiteral("/en-us/") + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a model\n");
    }

    // Each case sets a model root and a locale, expects the microphone start to throw an error
    // that `check` inspects, and states what the availability check reports.
    struct Case {
        const char* name;
        QString root;
        QLocale locale;
        std::function<void(const std::exception&)> check;
        bool available;  // what the availability check says: it looks at the files, loads nothing
    };
    const Case cases[] = {
        {"unsupported locale", {}, QLocale(QStringLiteral("ja_JP")),
         [](const std::exception& e) {
             auto* error = dynamic_cast<const SpeechError*>(&e);
             ASSERT_TRUE(error);
             EXPECT_EQ(*error, SpeechError::localeNotSupported());
         },
         false},
        {"model package not installed", emptyRoot, QLocale(QStringLiteral("en_US")),
         [](const std::exception& e) {
             auto* error = dynamic_cast<const SpeechPlatformError*>(&e);
             ASSERT_TRUE(error);
             EXPECT_TRUE(error->description().contains(QStringLiteral("pocketsphinx-en-us"))) << e.what();
         },
         false},
        {"model folder without a package", germanRoot, QLocale(QStringLiteral("de_DE")),
         [](const std::exception& e) {
             auto* error = dynamic_cast<const SpeechError*>(&e);
             ASSERT_TRUE(error);
             EXPECT_EQ(*error, SpeechError::assetNotInstalled());
         },
         false},
        {"model files that do not load", brokenRoot, QLocale(QStringLiteral("en_US")),
         [](const std::exception& e) {
             auto* error = dynamic_cast<const SpeechError*>(&e);
             ASSERT_TRUE(error);
             EXPECT_EQ(error->kind(), SpeechError::Kind::analyzerPreparationFailed);
             EXPECT_FALSE(error->detail().isEmpty());
         },
         true},
    };
    // An empty root unsets the variable rather than setting it to an empty value. The locale
    // becomes the default for the service made next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root.isEmpty())
            qunsetenv("LIRRA_SPHINX_MODEL_DIR");
        else
            qputenv("LIRRA_SPHINX_MODEL_DIR", c.root.toLocal8Bit());
        QLocale::setDefault(c.locale);

        SpeechService service;
        bool threw = false;
        // threw records whether the microphone start failed at all, since check runs only inside
        // the catch.
        try {
            runTask(service.startTranscription(QUuid::createUuid(), {}));
        } catch (const std::exception& e) {
            threw = true;
            c.check(e);
        }
        EXPECT_TRUE(threw);
        // The system start must fail in every case too; its error is not inspected.
        try {
            runTask(service.startSystemTranscription(QUuid::createUuid()));
            ADD_FAILURE() << "system start did not fail";
        } catch (const std::exception&) {
        }
        // A failed start leaves no session and no transcribing state behind.
        EXPECT_FALSE(service.isTranscribing());
        EXPECT_EQ(service.micSession(), nullptr);
        EXPECT_EQ(service.systemSession(), nullptr);
        // Only the broken-files case reports available, even though its start failed.
        EXPECT_EQ(runTask(TranscriptionBackends::isSystemRecognizerAvailable()), c.available);
        // The format is still answered, as for en-US.
        EXPECT_EQ(runTask(service.preferredAudioFormat()),
                  (AudioFormat{16000.0, 1, AudioFormat::SampleType::Int16, true}));
    }
    // Back to en-US with no override, the check reports available again.
    qunsetenv("LIRRA_SPHINX_MODEL_DIR");
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(runTask(TranscriptionBackends::isSystemRecognizerAvailable()));
}

// Without PocketSphinx's libraries (not installed), recognition fails as a recogniser that stops
// at once: both streams end, the error names the packages, and there is no transcript. Starting
// does not fail, so the recording it belongs to goes on.
TEST(SpeechServiceWithoutTheRecogniser, RecognitionEndsAtOnceAndSaysWhatToInstall)
{
    // Hides the speech recogniser's library group while this test runs.
    HiddenLibraries hidden{LazyLibraryGroup::speechRecognizer};
    ASSERT_HIDDEN(hidden);
    const SpeechError expected =
        SpeechError::recognizerUnavailable(QStringLiteral("Install the packages libpocketsphinx3 and libsphinxbase3."));
    EXPECT_EQ(expected.description(),
              QStringLiteral("No live transcript: speech recognition is not fully installed. Install the packages "
                             "libpocketsphinx3 and libsphinxbase3."));
    SpeechService service;
    const QUuid meeting = QUuid::createUuid();
    auto mic = collect(runTask(service.startTranscription(meeting, {QStringLiteral("Budget review")})));
    auto system = collect(runTask(service.startSystemTranscription(meeting)));
    // Both starts succeed, and the error is already set right after them, before any audio.
    EXPECT_EQ(service.error(), std::optional<SpeechError>(expected));
    for (const auto& buffer : monoBuffers(testNoise(1.0))) {
        service.appendAudioBuffer(buffer);
        service.appendSystemAudioBuffer(buffer);
    }
    EXPECT_TRUE(waitUntil([&] { return mic->ended && system->ended; }));
    EXPECT_FALSE(runTask(service.stopTranscription()));
    EXPECT_FALSE(service.isTranscribing());
    // The PocketSphinx library was never opened during the test.
    EXPECT_FALSE(LazyLibraries::hasOpened("libpocketsphinx.so.3"));
}

TEST(SpeechServiceLevel, LevelIsScaledRmsOfChannelZero)
{
    struct Case {
        const char* name;
        AudioBufferPtr buffer;
        float level;
    };
    // The level is the RMS of channel 0 times 14, capped at 1. A constant 0.5/14 gives 0.5, 1/14
    // gives 1.0, and 0.9 would give 12.6, which is capped to 1.0.
    const std::vector<float> half(480, 0.5f / 14.0f);
    const std::vector<float> full(480, 1.0f / 14.0f);
    const std::vector<float> loud(480, 0.9f);
    const std::vector<float> silence(480, 0.0f);
    // An Int16 buffer at 20000 still reads 0: only float samples register in this test.
    auto int16 = AudioBuffer::create({16000, 1, AudioFormat::SampleType::Int16, true}, 480);
    int16->setFrameLength(480);
    std::fill_n(int16->int16Data(), 480, std::int16_t(20000));
    // Made with capacity but never given a frame length, so it has no frames and reads 0.
    auto empty = AudioBuffer::create(AudioFormat::standardFloat(16000, 1), 480);
    const Case cases[] = {
        {"silence", AudioBuffer::fromMono(16000, silence), 0.0f},
        {"half", AudioBuffer::fromMono(16000, half), 0.5f},
        {"rms 1/14", AudioBuffer::fromMono(16000, full), 1.0f},
        {"capped", AudioBuffer::fromMono(16000, loud), 1.0f},
        {"channel 0 only", AudioBuffer::fromPlanes(16000, {silence, loud}), 0.0f},
        {"integer samples", int16, 0.0f},
        {"no frames", empty, 0.0f},
    };
    SpeechService service;
    for (const auto& c : cases) {
        // One service is reused across the cases. The drop from the capped 1.0 back to 0.0 shows
        // each buffer replaces the level instead of adding to it.
        service.updateAudioLevel(c.buffer);
        EXPECT_NEAR(service.audioLevel(), c.level, 1e-5) << c.name;
    }
}
