/*
 * Exercises CompositeSpeechService, which chooses between a Whisper back-end and a system
 * recogniser and forwards each SpeechServiceProtocol call to the one it installed. The fixture's
 * make() builds it with injected factories and availability checks that read the fixture's flags
 * and bump its counters, so a test can change whether the model is ready or a recogniser can be
 * built, and count how often the composite asks. The system recogniser is a FakeBackend whose
 * state the test pushes. Whisper is a real WhisperSpeechService on FakeWhisperEngine, whose load
 * counter shows whether choosing or preloading loaded a model.
 */
#include "FakeWhisperEngine.h"
#include "HiddenLibraries.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"

#include "platform/lazyload/LazyLibraryGroups.h"

#include "speech/CompositeSpeechService.h"
#include "speech/SpeechService.h"
#include "speech/WhisperSpeechService.h"

#include <QCoro/QCoroTimer>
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

    // Each setter stores the value, then emits its own signal and changed(), so the composite's
    // relaying of the state can be observed.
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

    // Always answers 16 kHz mono Int16; the forwarding test checks that this sample type passes
    // through the composite.
    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override
    {
        co_return AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true};
    }
    // Records its arguments, then polls every 5 ms while holdStarts is set, so a test can keep a
    // start in flight. The QPointer ends the wait if the back-end is destroyed meanwhile, and
    // skips the state change, which would touch a dead object.
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override
    {
        startedMeeting = meetingID;
        contextual = contextualStrings;
        QPointer<FakeBackend> self(this);
        while (holdStarts && self)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (self)
            setTranscribing(true);
        co_return TranscriptSegmentStream(micStream);  // a copy: the test keeps feeding it
    }
    // Only counts calls; the buffers themselves are dropped.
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
    // Counts the call before any hold, so a held stop is already counted; it is held by holdStops
    // the same way starts are, and returns whatever transcript the test set.
    QCoro::Task<std::optional<Transcript>> stopTranscription() override
    {
        ++stops;
        QPointer<FakeBackend> self(this);
        while (holdStops && self)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (self)
            setTranscribing(false);
        co_return transcript;
    }
    std::optional<Transcript> currentTranscript() const override { return transcript; }

    // Arguments and call counts the back-end has received, for the tests to inspect.
    std::optional<QUuid> startedMeeting, systemMeeting;
    QStringList contextual;
    TranscriptSegmentStream micStream, systemStream;
    int micBuffers = 0, levelUpdates = 0, systemBuffers = 0, systemStops = 0, stops = 0;
    std::optional<Transcript> transcript;
    // While set, the matching start or stop stays suspended; clearing it lets the call finish
    // within one poll.
    bool holdStarts = false, holdStops = false;

private:
    bool m_isTranscribing = false;
    QString m_volatileText;
    std::optional<SpeechError> m_error;
    float m_audioLevel = 0.0f;
};

class CompositeSpeechServiceTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture, so their answers follow its flags at the moment the
    // composite calls them, not when make() ran; forced left empty lets the setting decide.
    std::unique_ptr<CompositeSpeechService> make(std::optional<TranscriptionBackend> forced = std::nullopt)
    {
        CompositeSpeechService::Dependencies d;
        // Returning null when systemMakeable is false leaves the composite with no system
        // recogniser at all.
        d.makeSystemRecognizerService = [this]() -> std::unique_ptr<SpeechServiceProtocol> {
            if (!systemMakeable)
                return nullptr;
            ++systemMade;
            return std::make_unique<FakeBackend>();
        };
        // Every Whisper service shares the fake engine's config, so fake.loads counts loads across
        // all instances the composite builds.
        d.makeWhisperService = [this] { return std::make_unique<WhisperSpeechService>(fake.config()); };
        d.isSystemRecognizerAvailable = [this]() -> QCoro::Task<bool> {
            ++availabilityAsked;
            co_return systemRecognizerAvailable;
        };
        d.isWhisperModelReady = [this]() -> QCoro::Task<bool> {
            ++modelAsked;
            co_return whisperModelReady;
        };
        return std::make_unique<CompositeSpeechService>(forced, d);
    }

    // The cast is null when Whisper is active or nothing is installed, hence the assertions on its
    // result.
    static FakeBackend* fakeOf(CompositeSpeechService& c) { return dynamic_cast<FakeBackend*>(c.activeService()); }

    FakeWhisperEngine fake;
    bool systemRecognizerAvailable = true;
    bool whisperModelReady = true;
    bool systemMakeable = true;
    int availabilityAsked = 0;
    int modelAsked = 0;
    int systemMade = 0;
};

}  // namespace

TEST_F(CompositeSpeechServiceTest, ConfigureChoosesTheMostAccurateBackEndReadyHere)
{
    // One row per case: an optional forced back-end, the stored setting, whether the model is
    // present, the expected back-end, whether that counts as a fallback, and how often the model
    // check should run.
    struct Case {
        const char* name;
        std::optional<TranscriptionBackend> forced;
        TranscriptionBackendSetting setting;
        bool modelReady;
        TranscriptionBackend chosen;
        bool fallback;
        int asked;
    };
    using S = TranscriptionBackendSetting;
    using B = TranscriptionBackend;
    // The "automatic, no model yet" row asks once, finds no model, lands on the system recogniser
    // and marks a fallback. A forced back-end asks nothing and is never a fallback, even with no
    // model. Choosing the system recogniser on purpose also asks nothing, since the model does not
    // matter then.
    const Case cases[] = {
        {"automatic, Whisper's model here", std::nullopt, S::automatic, true, B::whisper, false, 1},
        {"automatic, no model yet", std::nullopt, S::automatic, false, B::systemRecognizer, true, 1},
        {"PocketSphinx chosen", std::nullopt, S::systemRecognizer, true, B::systemRecognizer, false, 0},
        {"Whisper chosen, model here", std::nullopt, S::whisper, true, B::whisper, false, 1},
        {"Whisper chosen, no model: no waiting for a download", std::nullopt, S::whisper, false, B::systemRecognizer, true, 1},
        {"forced Whisper over automatic", B::whisper, S::automatic, false, B::whisper, false, 0},
        {"forced PocketSphinx over Whisper", B::systemRecognizer, S::whisper, true, B::systemRecognizer, false, 0},
    };
    for (const Case& c : cases) {
        // The counter is fixture-wide, so it is reset per case; each case also gets a fresh
        // composite so no earlier choice carries over.
        modelAsked = 0;
        whisperModelReady = c.modelReady;
        auto composite = make(c.forced);
        runTask(composite->configure(c.setting));
        EXPECT_EQ(composite->activeBackend(), c.chosen) << c.name;
        EXPECT_EQ(composite->usesFallback(), c.fallback) << c.name;
        EXPECT_EQ(modelAsked, c.asked) << c.name;
        const bool whisper = composite->activeService() == composite->whisperSpeechService();
        EXPECT_EQ(whisper, c.chosen == B::whisper) << c.name;
        ASSERT_TRUE(composite->activeService()) << c.name;
        EXPECT_EQ(fake.loads, 0) << c.name;  // choosing never loads or downloads
    }
}

TEST_F(CompositeSpeechServiceTest, AStartOnPocketSphinxInPlaceOfWhisperSaysSoOnTheErrorLine)
{
    // Under automatic the recogniser stands in for Whisper, so a notice is expected; chosen on
    // purpose, the recogniser gets no notice.
    for (const auto setting : {TranscriptionBackendSetting::automatic, TranscriptionBackendSetting::systemRecognizer}) {
        whisperModelReady = false;
        auto composite = make();
        runTask(composite->configureForStart(setting));
        runTask(composite->startTranscription(QUuid::createUuid(), {}));
        // The notice reaches error() after the start has returned, hence the event pump and
        // waitUntil.
        QCoreApplication::processEvents();
        if (setting == TranscriptionBackendSetting::automatic) {
            ASSERT_TRUE(waitUntil([&] { return composite->error().has_value(); }));
            EXPECT_EQ(*composite->error(), SpeechError::whisperModelMissing());
            EXPECT_EQ(composite->error()->description(),
                      "This recording uses PocketSphinx (US English, less accurate): the Whisper model is not "
                      "downloaded yet. Download it in Settings.");
        } else {
            EXPECT_FALSE(composite->error());  // chosen on purpose: nothing to say
        }
    }
}

// Where Whisper's maths library is not installed, a recording that wants Whisper runs on
// PocketSphinx (its model is there; nothing is loaded) and the notice names the package.
TEST_F(CompositeSpeechServiceTest, WithoutWhispersLibrariesAStartRunsOnPocketSphinxAndSaysWhatToInstall)
{
    // The whisperMaths library group is hidden for the life of this object, so Whisper cannot run
    // while the model itself is present.
    HiddenLibraries hidden{LazyLibraryGroup::whisperMaths};
    ASSERT_HIDDEN(hidden);
    for (const auto setting : {TranscriptionBackendSetting::automatic, TranscriptionBackendSetting::whisper}) {
        SCOPED_TRACE(int(setting));
        whisperModelReady = true;
        auto composite = make();
        runTask(composite->configureForStart(setting));
        EXPECT_EQ(composite->activeBackend(), TranscriptionBackend::systemRecognizer);
        EXPECT_TRUE(composite->usesFallback());
        runTask(composite->startTranscription(QUuid::createUuid(), {}));
        ASSERT_TRUE(waitUntil([&] { return composite->error().has_value(); }));
        // The notice names the package to install, and the composite marks it as an engine notice.
        EXPECT_EQ(*composite->error(), SpeechError::whisperUnavailable(QStringLiteral("Install the package libopenblas0.")));
        EXPECT_TRUE(composite->error()->isEngineNotice());
        EXPECT_EQ(fake.loads, 0);
    }
    // Falling back never even tried to open the hidden library.
    EXPECT_FALSE(LazyLibraries::hasOpened("libopenblas.so.0"));
}

// In place of Whisper, PocketSphinx that is not installed either says so itself: the notice
// that the recording uses PocketSphinx does not take its place.
TEST_F(CompositeSpeechServiceTest, NoEngineNoticeWhenPocketSphinxIsNotInstalledEither)
{
    whisperModelReady = false;
    auto composite = make();
    runTask(composite->configureForStart(TranscriptionBackendSetting::automatic));
    ASSERT_TRUE(composite->usesFallback());
    const SpeechError missing = SpeechError::recognizerUnavailable(QStringLiteral("Install the package p."));
    // The recogniser reports its own unavailability before the start; the composite must keep that
    // error rather than replace it with the model-missing notice.
    fakeOf(*composite)->setError(missing);
    runTask(composite->startTranscription(QUuid::createUuid(), {}));
    // The notice would be queued by the start: what is queued has run after these.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(composite->error(), std::optional<SpeechError>(missing));
}

// In place of Whisper, PocketSphinx must record even for a language it has no model of: it
// recognises US English then (and the notice says so); chosen on purpose it keeps the user's
// language, whose start then fails as before.
TEST_F(CompositeSpeechServiceTest, PocketSphinxInPlaceOfWhisperRecognisesUSEnglishWhenTheLanguageHasNoModel)
{
    // No makeSystemRecognizerService is given, so the composite builds its own recogniser, which
    // the cast below requires to be a SpeechService.
    CompositeSpeechService::Dependencies d;
    // Both checks answer false, so automatic falls back to the system recogniser.
    d.isSystemRecognizerAvailable = []() -> QCoro::Task<bool> { co_return false; };
    d.isWhisperModelReady = []() -> QCoro::Task<bool> { co_return false; };
    for (const auto setting : {TranscriptionBackendSetting::automatic, TranscriptionBackendSetting::systemRecognizer}) {
        CompositeSpeechService composite(std::nullopt, d);
        runTask(composite.configure(setting));
        auto* sphinx = qobject_cast<SpeechService*>(composite.systemRecognizerService());
        ASSERT_TRUE(sphinx);
        if (setting == TranscriptionBackendSetting::automatic)
            EXPECT_EQ(sphinx->recognitionLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
        else
            EXPECT_EQ(sphinx->recognitionLocale(), QLocale());
    }
}

TEST_F(CompositeSpeechServiceTest, OnlyAChangeOfBackEndInstallsANewOneAndTheOldOneIsNoLongerHeard)
{
    auto composite = make();
    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    QPointer<FakeBackend> first = fakeOf(*composite);
    ASSERT_TRUE(first);
    // The same choice again must not rebuild the back-end: systemMade stays at 1.
    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    EXPECT_EQ(fakeOf(*composite), first.data());  // the same choice keeps the back-end
    EXPECT_EQ(systemMade, 1);
    first->setError(SpeechError::transcriptionFailed("boom"));
    first->setVolatileText("hello");
    first->setAudioLevel(0.5f);
    // The composite relays the inner back-end's state asynchronously, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return composite->error() && composite->audioLevel() == 0.5f; }));
    EXPECT_EQ(composite->volatileText(), "hello");
    EXPECT_EQ(composite->error()->description(), "Transcription failed: boom");

    // Switching to Whisper replaces the installed back-end and takes over Whisper's state.
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(composite->activeService(), composite->whisperSpeechService());
    // The new back-end's absent error and empty text are delivered: the shown error disappears.
    ASSERT_TRUE(waitUntil([&] { return !composite->error() && composite->volatileText().isEmpty(); }));
    // The swap may already have destroyed the old back-end; if it still lives, its late signals
    // must not reach the composite.
    if (first) {
        first->setError(SpeechError::transcriptionFailed("late"));
        first->setVolatileText("stale");
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(composite->error());
    EXPECT_TRUE(composite->volatileText().isEmpty());

    // Switching back builds a new fake rather than reusing the first, so systemMade becomes 2.
    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    FakeBackend* second = fakeOf(*composite);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(systemMade, 2);
    // isTranscribing and audioLevel follow the new back-end at its next change.
    second->setAudioLevel(0.25f);
    ASSERT_TRUE(waitUntil([&] { return composite->audioLevel() == 0.25f; }));
    // The new back-end was never started, so the composite does not report transcribing.
    EXPECT_FALSE(composite->isTranscribing());
}

// A window shown during a meeting start (the launch task configures) or a setting changed
// while a meeting records or stops must not swap the back-end under the running recognition.
TEST_F(CompositeSpeechServiceTest, NothingReplacesTheBackEndWhileAStartRecognitionOrStopIsUnderWay)
{
    auto composite = make();
    whisperModelReady = true;
    // configureForStart reserves the composite, so a plain configure with another setting, as
    // below, leaves the back-end in place.
    runTask(composite->configureForStart(TranscriptionBackendSetting::systemRecognizer));
    QPointer<FakeBackend> inner = fakeOf(*composite);
    ASSERT_TRUE(inner);
    // Reserved for the start from its own configure on, before its recognition begins.
    EXPECT_TRUE(composite->isBusy());
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(fakeOf(*composite), inner.data());

    // With starts held, start() runs until the fake's first sleep and returns, leaving the start
    // in flight while configure is tried.
    inner->holdStarts = true;
    bool started = false;
    auto start = [&]() -> QCoro::Task<> {
        co_await composite->startTranscription(QUuid::createUuid(), {});
        started = true;
    };
    start();
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(fakeOf(*composite), inner.data());
    inner->holdStarts = false;
    // Releasing the hold lets the start finish within a poll.
    ASSERT_TRUE(waitUntil([&] { return started; }));

    // Recognising.
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(fakeOf(*composite), inner.data());

    // Stopping.
    inner->holdStops = true;
    bool stopped = false;
    auto stop = [&]() -> QCoro::Task<> {
        co_await composite->stopTranscription();
        stopped = true;
    };
    // The stop is held the same way, so configure is tried while the stop is still under way.
    stop();
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(fakeOf(*composite), inner.data());
    inner->holdStops = false;
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    // The reservation is lifted only once the stop has completed.
    EXPECT_FALSE(composite->isBusy());

    // Idle again: the change applies.
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    // Only now, with nothing reserved, does a configure install Whisper.
    EXPECT_EQ(composite->activeService(), composite->whisperSpeechService());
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
    // None of these calls built a system recogniser.
    EXPECT_EQ(systemMade, 0);

    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    FakeBackend* inner = fakeOf(*composite);
    ASSERT_TRUE(inner);
    EXPECT_EQ(runTask(composite->preferredAudioFormat())->sampleType, AudioFormat::SampleType::Int16);
    const QUuid meeting = QUuid::createUuid();
    // The stream handed back is the fake's own micStream, so a segment sent on the fake shows up
    // in it directly.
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
    // The transcript is set after the start, and currentTranscript reads it at the time of the
    // call.
    inner->transcript = Transcript{QUuid::createUuid(), meeting, {}, "en-US", Instant::now()};
    EXPECT_EQ(composite->currentTranscript()->id, inner->transcript->id);
    runTask(composite->stopSystemTranscription());
    EXPECT_EQ(runTask(composite->stopTranscription())->id, inner->transcript->id);
    EXPECT_EQ(inner->systemStops, 1);
    EXPECT_EQ(inner->stops, 1);
}

TEST_F(CompositeSpeechServiceTest, AStartBeforeAnyConfigureInstallsByTheAutomaticRule)
{
    whisperModelReady = true;
    auto composite = make();
    // With no configure, the start itself runs the automatic rule: it asks about the model once
    // and installs Whisper.
    auto stream = collect(runTask(composite->startTranscription(QUuid::createUuid(), {})));
    EXPECT_EQ(modelAsked, 1);
    EXPECT_EQ(composite->activeBackend(), TranscriptionBackend::whisper);
    ASSERT_TRUE(composite->whisperSpeechService());
    EXPECT_TRUE(composite->whisperSpeechService()->isTranscribing());
    ASSERT_TRUE(waitUntil([&] { return composite->isTranscribing(); }));
    runTask(composite->stopTranscription());
    // The stop ends the collected stream and clears the transcribing state.
    EXPECT_TRUE(waitUntil([&] { return stream->ended && !composite->isTranscribing(); }));

    // Installed already: a later start asks nothing.
    runTask(composite->startSystemTranscription(QUuid::createUuid()));
    EXPECT_EQ(modelAsked, 1);
}

TEST_F(CompositeSpeechServiceTest, WithoutAnyBackEndTheStartFails)
{
    // The composite is forced to the system recogniser but the factory returns null, so both kinds
    // of start must throw a SpeechError; FAIL is reached only if a start returns.
    systemMakeable = false;
    auto composite = make(TranscriptionBackend::systemRecognizer);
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
    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 0);  // the system recogniser is installed

    // Once Whisper is installed, the first preload loads the model; the repeated preloads and the
    // same configure below leave the count at 1.
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 1);
    EXPECT_TRUE(composite->whisperSpeechService()->isModelLoaded());
    runTask(composite->preloadWhisperModel());
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 1);  // loaded already, and the same choice keeps the back-end

    // A new instance (after a change of back-end) loads again; a failure lands in `error`, not
    // at the caller.
    fake.loadFailure = WhisperError(WhisperError::Kind::Verification, "Whisper model file does not match its SHA-256");
    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    runTask(composite->preloadWhisperModel());
    EXPECT_EQ(fake.loads, 2);
    ASSERT_TRUE(composite->error());
    // The engine's failure is wrapped as engineUnavailable with the "Whisper failed to initialize:
    // " prefix.
    EXPECT_EQ(*composite->error(), SpeechError::engineUnavailable(
                                       "Whisper failed to initialize: Whisper model file does not match its SHA-256"));

    // While a load is under way, a preload does nothing.
    fake.loadFailure.reset();
    // With loadWaitsForStop, the engine's load stays suspended until that load is stopped.
    fake.loadWaitsForStop = true;
    runTask(composite->configure(TranscriptionBackendSetting::systemRecognizer));
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    ASSERT_TRUE(waitUntil([&] { return !composite->error(); }));  // the new back-end's absent error
    auto whisper = composite->whisperSpeechService();
    bool loaded = false;
    // Calls loadModel directly and swallows what the stopped load throws, so loaded marks that the
    // load coroutine ended either way.
    auto load = [&]() -> QCoro::Task<> {
        try {
            co_await whisper->loadModel();
        } catch (...) {
        }
        loaded = true;
    };
    load();
    runTask(composite->preloadWhisperModel());
    // The direct load was counted; the preload started no second load and set no error.
    EXPECT_EQ(fake.loads, 3);
    EXPECT_FALSE(composite->error());
    composite.reset();  // drops the loading back-end: its load is stopped
    EXPECT_TRUE(waitUntil([&] { return loaded; }));
}

// The launch preloads the model; a meeting started meanwhile uses that very back-end and waits
// for that load instead of failing or loading a second copy.
TEST_F(CompositeSpeechServiceTest, AStartDuringTheLaunchPreloadUsesThePreloadedModel)
{
    auto composite = make();
    // Loads stay suspended until releaseLoads(), keeping the preload under way.
    fake.holdLoads = true;
    runTask(composite->configure(TranscriptionBackendSetting::whisper));
    // The QPointer would go null if the preloading back-end were replaced and destroyed.
    QPointer<WhisperSpeechService> preloaded = composite->whisperSpeechService();
    bool preloadDone = false;
    auto preload = [&]() -> QCoro::Task<> {
        co_await composite->preloadWhisperModel();
        preloadDone = true;
    };
    preload();
    ASSERT_TRUE(preloaded->isModelLoading());

    // The same choice, made for a start, keeps the back-end whose preload is running.
    runTask(composite->configureForStart(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(composite->whisperSpeechService(), preloaded.data());
    std::optional<TranscriptSegmentStream> stream;
    std::optional<SpeechError> failure;
    auto start = [&]() -> QCoro::Task<> {
        try {
            stream = co_await composite->startTranscription(QUuid::createUuid(), {});
        } catch (const SpeechError& e) {
            failure = e;
        }
    };
    start();
    QCoreApplication::processEvents();
    EXPECT_FALSE(stream || failure);  // waits for the load under way
    fake.releaseLoads();
    ASSERT_TRUE(waitUntil([&] { return stream || failure; }));
    EXPECT_FALSE(failure) << failure->description().toStdString();
    EXPECT_TRUE(waitUntil([&] { return preloadDone; }));
    // One load served both the preload and the start.
    EXPECT_EQ(fake.loads, 1);
    EXPECT_EQ(composite->whisperSpeechService(), preloaded.data());
    runTask(composite->stopTranscription());
}
