#include "FakeWhisperEngine.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"

#include "speech/CompositeSpeechService.h"
#include "speech/WhisperSpeechService.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// A back-end whose state the test sets, recording what reaches it.
class FakeBackend final : public SpeechServiceProtocol {
public:
    bool isTranscribing() const override { return m_isTranscribing; }
    QString volatileText() const override { return m_volatileText; }
    std::optional<SpeechError> error() const override { return m_error; }
    float audioLevel() const override { return m_audioLevel; }

    void setTranscribing(bool v)
    {
        m_isTranscribing = v;
        emit isTranscribingChanged(v);
        emit changed();
    }
    void setVolatileText(const QString& v)
    {
        m_volatileText = v;
        emit volatileTextChanged(v);
        emit changed();
    }
    void setError(const std::optional<SpeechError>& v)
    {
        m_error = v;
        emit errorChanged(v);
        emit changed();
    }
    void setAudioLevel(float v)
    {
        m_audioLevel = v;
        emit audioLevelChanged(v);
        emit changed();
    }

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override
    {
        co_return AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true};
    }
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override
    {
        startedMeeting = meetingID;
        contextual = contextualStrings;
        co_return TranscriptSegmentStream(micStream);  // a copy: the test keeps feeding it
    }
    void appendAudioBuffer(const AudioBufferPtr&, std::optional<AudioTime>) override { ++micBuffers; }
    void updateAudioLevel(const AudioBufferPtr&) override { ++levelUpdates; }
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) override
    {
        systemMeeting = meetingID;
        co_return TranscriptSegmentStream(systemStream);
    }
    void appendSystemAudioBuffer(const AudioBufferPtr&, std::optional<AudioTime>) override { ++systemBuffers; }
    QCoro::Task<> stopSystemTranscription() override
    {
        ++systemStops;
        co_return;
    }
    QCoro::Task<std::optional<Transcript>> stopTranscription() override
    {
        ++stops;
        co_return transcript;
    }
    std::optional<Transcript> currentTranscript() const override { return transcript; }

    std::optional<QUuid> startedMeeting, systemMeeting;
    QStringList contextual;
    TranscriptSegmentStream micStream, systemStream;
    int micBuffers = 0, levelUpdates = 0, systemBuffers = 0, systemStops = 0, stops = 0;
    std::optional<Transcript> transcript;

private:
    bool m_isTranscribing = false;
    QString m_volatileText;
    std::optional<SpeechError> m_error;
    float m_audioLevel = 0.0f;
};

class CompositeSpeechServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<CompositeSpeechService> make(std::optional<TranscriptionBackend> forced = std::nullopt)
    {
        CompositeSpeechService::Dependencies d;
        d.makeAppleSpeechService = [this]() -> std::unique_ptr<SpeechServiceProtocol> {
            if (!systemMakeable)
                return nullptr;
            ++systemMade;
            return std::make_unique<FakeBackend>();
        };
        d.makeWhisperService = [this] { return std::make_unique<WhisperSpeechService>(fake.config()); };
        d.isAppleSpeechAvailable = [this]() -> QCoro::Task<bool> {
            ++availabilityAsked;
            co_return appleSpeechAvailable;
        };
        return std::make_unique<CompositeSpeechService>(forced, d);
    }

    static FakeBackend* fakeOf(CompositeSpeechService& c) { return dynamic_cast<FakeBackend*>(c.activeService()); }

    FakeWhisperEngine fake;
    bool appleSpeechAvailable = true;
    bool systemMakeable = true;
    int availabilityAsked = 0;
    int systemMade = 0;
};

}  // namespace

TEST_F(CompositeSpeechServiceTest, ConfigureChoosesTheBackEnd)
{
    struct Case {
        const char* name;
        std::optional<TranscriptionBackend> forced;
        TranscriptionBackendSetting setting;
        bool available;
        TranscriptionBackend chosen;
        int asked;
    };
    using S = TranscriptionBackendSetting;
    using B = TranscriptionBackend;
    const Case cases[] = {
        {"automatic, system recogniser available", std::nullopt, S::automatic, true, B::appleIntelligence, 1},
        {"automatic, not available", std::nullopt, S::automatic, false, B::whisper, 1},
        {"system recogniser chosen", std::nullopt, S::appleIntelligence, false, B::appleIntelligence, 0},
        {"Whisper chosen", std::nullopt, S::whisper, true, B::whisper, 0},
        {"forced Whisper over automatic", B::whisper, S::automatic, true, B::whisper, 0},
        {"forced system recogniser over Whisper", B::appleIntelligence, S::whisper, false, B::appleIntelligence, 0},
    };
    for (const Case& c : cases) {
        availabilityAsked = 0;
        appleSpeechAvailable = c.available;
        auto composite = make(c.forced);
        runTask(composite->configure(c.setting));
        EXPECT_EQ(composite->activeBackend(), c.chosen) << c.name;
        EXPECT_EQ(availabilityAsked, c.asked) << c.name;
        const bool whisper = composite->activeService() == composite->whisperSpeechService();
        EXPECT_EQ(whisper, c.chosen == B::whisper) << c.name;
        ASSERT_TRUE(composite->activeService()) << c.name;
    }
}

TEST_F(CompositeSpeechServiceTest, EveryConfigureInstallsAFreshBackEndAndTheOldOneIsNoLongerHeard)
{
    auto composite = make();
    runTask(composite->configure(TranscriptionBackendSetting::appleIntelligence));
    QPointer<FakeBackend> first = fakeOf(*composite);
    ASSERT_TRUE(first);
    first->setError(SpeechError::transcriptionFailed("boom"));
    first->setVolatileText("hello");
    first->setTranscribing(true);
    first->setAudioLevel(0.5f);
    ASSERT_TRUE(waitUntil([&] { return composite->error() && composite->isTranscribing(); }));
    EXPECT_EQ(composite->volatileText(), "hello");
    EXPECT_FLOAT_EQ(composite->audioLevel(), 0.5f);
    EXPECT_EQ(composite->error()->description(), "Transcription failed: boom");

    runTask(composite->configure(TranscriptionBackendSetting::appleIntelligence));
    FakeBackend* second = fakeOf(*composite);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(systemMade, 2);
    // The new back-end's absent error and empty text are delivered: the shown error disappears.
    ASSERT_TRUE(waitUntil([&] { return !composite->error() && composite->volatileText().isEmpty(); }));
    if (first) {
        first->setError(SpeechError::transcriptionFailed("late"));
        first->setVolatileText("stale");
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(composite->error());
    EXPECT_TRUE(composite->volatileText().isEmpty());

    // isTranscribing and audioLevel follow the new back-end at its next change.
    second->setAudioLevel(0.25f);
    ASSERT_TRUE(waitUntil([&] { return composite->audioLevel() == 0.25f; }));
    EXPECT_FALSE(composite->isTranscribing());
}

TEST_F(CompositeSpeechServiceTest, ForwardsEveryRequirementToTheInstalledBackEnd)
{
    auto composite = make();
    // Nothing installed: answers are none and buffers go nowhere.
    EXPECT_FALSE(runTask(composite->preferredAudioFormat()));
    EXPECT_FALSE(runTask(composite->stopTranscription()));
    EXPECT_FALSE(composite->currentTranscript());
    runTask(composite->stopSystemTranscription());
    composite->appendAudioBuffer(constantBuffer(10));
    composite->appendSystemAudioBuffer(constantBuffer(10));
    composite->updateAudioLevel(constantBuffer(10));
    EXPECT_EQ(systemMade, 0);

    runTask(composite->configure(TranscriptionBackendSetting::appleIntelligence));
    FakeBackend* inner = fakeOf(*composite);
    ASSERT_TRUE(inner);
    EXPECT_EQ(runTask(composite->preferredAudioFormat())->sampleType, AudioFormat::SampleType::Int16);
    const QUuid meeting = QUuid::createUuid();
    auto stream = runTask(composite->startTranscription(meeting, {"Standup"}));
    inner->micStream.send(TranscriptSegment{QUuid::createUuid(), "hi", 0, 1, 1, std::nullopt});
    EXPECT_EQ(stream.bufferedCount(), 1u);  // the inner stream itself
    EXPECT_EQ(inner->startedMeeting, meeting);
    EXPECT_EQ(inner->contextual, QStringList{"Standup"});
    runTask(composite->startSystemTranscription(meeting));
    EXPECT_EQ(inner->systemMeeting, meeting);
    composite->appendAudioBuffer(constantBuffer(10));
    composite->updateAudioLevel(constantBuffer(10));
    composite->appendSystemAudioBuffer(constantBuffer(10));
    composite->appendSystemAudioBuffer(constantBuffer(10));
    EXPECT_EQ(inner->micBuffers, 1);
    EXPECT_EQ(inner->levelUpdates, 1);
    EXPECT_EQ(inner->systemBuffers, 2);
    inner->transcript = Transcript{QUuid::createUuid(), meeting, {}, "en-US", Instant::now()};
    EXPECT_EQ(composite->currentTranscript()->id, inner->transcript->id);
    runTask(composite->stopSystemTranscription());
    EXPECT_EQ(runTask(composite->stopTranscription())->id, inner->transcript->id);
    EXPECT_EQ(inner->systemStops, 1);
    EXPECT_EQ(inner->stops, 1);
}

TEST_F(CompositeSpeechServiceTest, AStartBeforeAnyConfigureInstallsByTheAutomaticRule)
{
    appleSpeechAvailable = false;
    auto composite = make();
    auto stream = collect(runTask(composite->startTranscription(QUuid::createUuid(), {})));
    EXPECT_EQ(availabilityAsked, 1);
    EXPECT_EQ(composite->activeBackend(), TranscriptionBackend::whisper);
    ASSERT_TRUE(composite->whisperSpeechService());
    EXPECT_TRUE(composite->whisperSpeechService()->isTranscribing());
    ASSERT_TRUE(waitUntil([&] { return composite->isTranscribing(); }));
    runTask(composite->stopTranscription());
    EXPECT_TRUE(waitUntil([&] { return stream->ended && !composite->isTranscribing(); }));

    // Installed already: a later start asks nothing.
    runTask(composite->startSystemTranscription(QUuid::createUuid()));
    EXPECT_EQ(availabilityAsked, 1);
}

TEST_F(CompositeSpeechServiceTest, WithoutAnyBackEndTheStartFails)
{
    systemMakeable = false;
    auto composite = make(TranscriptionBackend::appleIntelligence);
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                runTask(composite->startTranscription(QUuid::createUuid(), {}));
            else
                runTask(composite->startSystemTranscription(QUuid::createUuid()));
            FAIL() << "the start should fail";
        } catch (const SpeechError& e) {
            EXPECT_EQ(e.description(), "Transcription engine unavailable: No transcription backend available.");
        }
    }
}

TEST_F(CompositeSpeechServiceTest, PreloadLoadsTheWhisperModelOnceAndReportsFailuresThroughError)
{
    auto composite = make();
    runTask(composite->configure(TranscriptionBackendSetting::appleIntelligence));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 0);  // the system recogniser is installed

    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 1);
    EXPECT_TRUE(composite->whisperSpeechService()->isModelLoaded());
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 1);  // loaded already

    // A new instance on every configure loads again; a failure lands in `error`, not at the caller.
    fake.loadFailure = WhisperError(WhisperError::Kind::Verification, "Whisper model file does not match its SHA-256");
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 2);
    ASSERT_TRUE(composite->error());
    EXPECT_EQ(*composite->error(), SpeechError::engineUnavailable(
                                       "Whisper failed to initialize: Whisper model file does not match its SHA-256"));

    // While a load is under way, a preload does nothing.
    fake.loadFailure.reset();
    fake.loadWaitsForStop = true;
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    ASSERT_TRUE(waitUntil([&] { return !composite->error(); }));  // the new back-end's absent error
    auto whisper = composite->whisperSpeechService();
    bool loaded = false;
    auto load = [&]() -> QCoro::Task<> {
        try {
            co_await whisper->loadModel();
        } catch (...) {
        }
        loaded = true;
    };
    load();
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 3);
    EXPECT_FALSE(composite->error());
    composite.reset();  // drops the loading back-end: its load is stopped
    EXPECT_TRUE(waitUntil([&] { return loaded; }));
}
