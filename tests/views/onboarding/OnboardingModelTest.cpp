/*
 * Tests the onboarding model in two ways: its static lookups, checked as tables, and its stateful
 * walk through the welcome, local-model, permissions and ready steps. The static lookups are step
 * raw values, primary button title and action, availability page wording, calendar status line and
 * Whisper note. The stateful tests give the model coroutine callbacks for the availability probe,
 * microphone and calendar requests, a settings opener and a calendar application finder. They then
 * watch which callbacks run, how often, and what flags and signals follow. Some callbacks are
 * swapped for ones that poll a flag or a PendingAnswer, so a request stays open until the test
 * releases it. Asynchronous results are awaited with waitUntil, and a test that needs a settled
 * availability calls start and waits before advancing.
 */
#include "views/onboarding/OnboardingModel.h"

#include "speech/WhisperModelDownload.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <QTimer>

using Step = OnboardingModel::Step;
using Action = OnboardingModel::Action;
using A = LocalModelAvailability;

namespace {

// A request the test answers when it chooses: each call waits until `answer` is set.
template <typename T>
struct PendingAnswer {
    // calls counts how often the model asked and answered how many of those returned; tests poll
    // them to see that a request went out and that its answer was taken.
    int calls = 0;
    int answered = 0;
    std::optional<T> answer;
    std::function<QCoro::Task<T>()> request()
    {
        return [this]() -> QCoro::Task<T> {
            ++calls;
            // Clearing here means an answer set for an earlier call never satisfies a new one:
            // after a second request, calls is 2 and nothing returns until the test sets answer
            // again.
            answer.reset();
            // Polls on a 5 ms timer rather than blocking, so the event loop, the model and the
            // test's waitUntil keep running while the answer is withheld.
            while (!answer) {
                QTimer timer;
                timer.start(5);
                co_await timer;
            }
            ++answered;
            co_return *answer;
        };
    }
};

// A calendar service that answered, holding `n` calendars.
CalendarServiceCheck counted(int n)
{
    // A default-constructed CalendarServiceCheck is the no-answer case, so only this helper sets
    // the calendars outcome.
    CalendarServiceCheck check;
    check.outcome = CalendarServiceCheck::Outcome::calendars;
    check.calendars = n;
    return check;
}

// A calendar service holding `n` calendars (nothing: it does not answer).
OnboardingModel::CalendarRequest calendars(std::optional<int> n)
{
    // With nullopt the task yields the default check, which calendarStatusText renders as the
    // service not answering once checking has ended.
    return [n]() -> QCoro::Task<CalendarServiceCheck> { co_return n ? counted(*n) : CalendarServiceCheck{}; };
}

// Fixture with one model wired to counting fakes; each test may replace a callback before start or
// before the step that uses it.
struct OnboardingModelTest : ::testing::Test {
    UserSettings settings;
    OnboardingModel model;
    // Number of availability probes started, used to prove a running probe is not started twice.
    int checks = 0;
    int settingsOpened = 0;
    // Read when the probe runs, not when it is installed, so startWith can set it just before
    // start.
    A nextAvailability = A::available();

    // Each test begins with onboarding not completed; the microphone refuses, the calendar service
    // finds zero calendars and no calendar application is offered.
    void SetUp() override
    {
        settings.setHasCompletedOnboarding(false);
        model.setSettings(&settings);
        model.setAvailabilityCheck([this]() -> QCoro::Task<A> {
            ++checks;
            co_return nextAvailability;
        });
        model.setSettingsOpener([this] { ++settingsOpened; });
        model.setMicrophoneRequest([]() -> QCoro::Task<bool> { co_return false; });
        model.setCalendarRequest(calendars(0));
        model.setCalendarApplicationFinder([] { return OnboardingModel::CalendarApplicationOffer{}; });
    }
    // Clears the completion flag that advancing past ready or skipping writes, so the next test
    // starts unfinished.
    void TearDown() override { settings.setHasCompletedOnboarding(false); }

    // ASSERT_TRUE inside a helper returns only from the helper on failure; the calling test goes
    // on with the model possibly still checking.
    void startWith(const A& availability)
    {
        nextAvailability = availability;
        model.start();
        ASSERT_TRUE(waitUntil([&] { return !model.checkingAvailability(); }));
    }
};

// Every unavailable case, with unknown carrying a reason; the tables and loops below run once per
// entry.
const std::vector<A> kUnavailable = {A::deviceNotEligible(), A::serverNotRunning(), A::modelNotReady(),
                                     A::unsupportedOS(), A::unknown(QStringLiteral("status 500"))};

}  // namespace

// Only 0 to 3 map to steps; anything outside gives nullopt.
TEST(OnboardingSteps, RawValuesAreZeroToThreeAndNothingElse)
{
    EXPECT_EQ(OnboardingModel::stepFromRawValue(0), Step::welcome);
    EXPECT_EQ(OnboardingModel::stepFromRawValue(1), Step::localModel);
    EXPECT_EQ(OnboardingModel::stepFromRawValue(2), Step::permissions);
    EXPECT_EQ(OnboardingModel::stepFromRawValue(3), Step::ready);
    EXPECT_EQ(OnboardingModel::stepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(OnboardingModel::stepFromRawValue(4), std::nullopt);
}

// The primary button's title and action for every step and availability, and while the
// availability check is still running.
TEST(OnboardingSteps, PrimaryButtonTable)
{
    struct Row {
        Step step;
        std::optional<A> availability;
        const char* title;
        Action action;
    };
    std::vector<Row> rows;
    // nullopt stands for a probe still running; with available and the five unavailable cases that
    // is seven states, giving 21 rows for the three steps whose button ignores availability.
    std::vector<std::optional<A>> every = {std::nullopt, A::available()};
    for (const A& a : kUnavailable)
        every.push_back(a);
    for (const auto& a : every) {
        rows.push_back({Step::welcome, a, "Get Started", Action::showLocalModel});
        rows.push_back({Step::permissions, a, "Continue", Action::showReady});
        rows.push_back({Step::ready, a, "Start Using Lirra Notes", Action::complete});
    }
    // Only enhanced notes need the model: without it the step still goes on.
    rows.push_back({Step::localModel, A::available(), "Continue", Action::showPermissions});
    for (const A& a : kUnavailable)
        rows.push_back({Step::localModel, a, "Continue", Action::showPermissions});
    // The only row whose action is none: the local-model step waits while the probe runs, giving
    // 28 rows in all.
    rows.push_back({Step::localModel, std::nullopt, "Checking\u2026", Action::none});

    for (const Row& row : rows) {
        // Names the step number and availability in any failure message, since one loop checks
        // every row.
        const QString label = QStringLiteral("step %1, %2")
                                  .arg(int(row.step))
                                  .arg(row.availability ? row.availability->message() : QStringLiteral("checking"));
        EXPECT_EQ(OnboardingModel::primaryButtonTitle(row.step, row.availability), QString::fromUtf8(row.title))
            << label.toStdString();
        EXPECT_EQ(OnboardingModel::primaryAction(row.step, row.availability), row.action) << label.toStdString();
    }
}

// Symbol, palette colour and title by case only: the reason of `unknown` shows in the message.
TEST(OnboardingSteps, AvailabilityPageByCase)
{
    struct Row {
        std::optional<A> availability;
        const char* symbol;
        const char* color;
        const char* title;
    };
    // Both unknown rows expect the same symbol, colour and title, showing the reason text does not
    // pick the case.
    const Row rows[] = {
        {A::available(), "checkmark.circle.fill", "statusGreen", "Local Model Ready"},
        {A::deviceNotEligible(), "exclamationmark.triangle.fill", "red", "Device Not Supported"},
        {A::serverNotRunning(), "gear.badge.xmark", "red", "Language Model Server Not Running"},
        {A::modelNotReady(), "arrow.down.circle.fill", "accent", "Model Not Ready"},
        {A::unsupportedOS(), "apple.logo", "red", "Newer System Required"},
        {A::unknown("one reason"), "questionmark.circle.fill", "red", "Unavailable"},
        {A::unknown("another"), "questionmark.circle.fill", "red", "Unavailable"},
        {std::nullopt, "clock", "textTertiary", "Checking Local Model"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OnboardingModel::availabilitySymbol(row.availability), row.symbol) << row.title;
        EXPECT_EQ(OnboardingModel::availabilityColorRole(row.availability), row.color) << row.title;
        EXPECT_EQ(OnboardingModel::availabilityTitle(row.availability), row.title) << row.title;
        if (row.availability)
            EXPECT_EQ(OnboardingModel::availabilityMessage(row.availability), row.availability->message());
    }
    // The reason of unknown is appended after a fixed prefix and a colon.
    EXPECT_EQ(OnboardingModel::availabilityMessage(A::unknown("the server said no")),
              "The local language model is unavailable: the server said no");
    // With these variables unset the checking message falls back to its default endpoint and model
    // name, which the expected text spells out.
    qunsetenv("LIRRA_LLM_ENDPOINT");
    qunsetenv("LIRRA_LLM_MODEL");
    EXPECT_EQ(OnboardingModel::availabilityMessage(std::nullopt),
              "Asking the local model server at http://127.0.0.1:11434/v1 whether llama3.2:3b is ready.");
}

TEST_F(OnboardingModelTest, WalksForwardThroughTheFourStepsAndCompletesOnReady)
{
    startWith(A::available());
    QSignalSpy finished(&model, &OnboardingModel::finished);
    // One dot per step, true up to and including the current one.
    const std::vector<std::pair<Step, QVariantList>> expected = {
        {Step::welcome, {true, false, false, false}},
        {Step::localModel, {true, true, false, false}},
        {Step::permissions, {true, true, true, false}},
        {Step::ready, {true, true, true, true}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(model.currentStep(), expected[i].first);
        EXPECT_EQ(model.dots(), expected[i].second);
        // Skip is offered on every step but the last.
        EXPECT_EQ(model.showsSkip(), expected[i].first != Step::ready);
        EXPECT_FALSE(settings.hasCompletedOnboarding());
        // The fourth advance, made on ready, completes: it sets the setting and emits finished
        // once while the step stays ready.
        model.advance();
    }
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(model.currentStep(), Step::ready);
    EXPECT_EQ(settingsOpened, 0);
}

// Skipping from any step before the last completes at once, asks for nothing and stays put.
TEST_F(OnboardingModelTest, SkipFromEachStepCompletesAtOnce)
{
    // Covers welcome, local model and permissions; ready is left out because it shows no skip.
    for (int stepsForward = 0; stepsForward < 3; ++stepsForward) {
        // A fresh model and settings per pass, so calendar counting and flags never carry over
        // between passes.
        UserSettings fresh;
        fresh.setHasCompletedOnboarding(false);
        OnboardingModel m;
        m.setSettings(&fresh);
        int requests = 0;
        m.setAvailabilityCheck([]() -> QCoro::Task<A> { co_return A::available(); });
        m.setMicrophoneRequest([&requests]() -> QCoro::Task<bool> {
            ++requests;
            co_return true;
        });
        m.setCalendarRequest([&requests]() -> QCoro::Task<CalendarServiceCheck> {
            ++requests;
            co_return counted(2);
        });
        m.setCalendarApplicationFinder([] { return OnboardingModel::CalendarApplicationOffer{}; });
        m.start();
        ASSERT_TRUE(waitUntil([&] { return !m.checkingAvailability(); }));
        for (int i = 0; i < stepsForward; ++i)
            m.advance();
        // The calendars are counted once their step shows, not before.
        ASSERT_TRUE(waitUntil([&] { return !m.checkingCalendars(); }));
        // Only reaching permissions, two steps on, counts calendars, and advancing never asks for
        // the microphone, so requests is 1 there and 0 otherwise.
        EXPECT_EQ(requests, stepsForward == 2 ? 1 : 0);
        const int before = requests;
        const Step step = m.currentStep();
        QSignalSpy finished(&m, &OnboardingModel::finished);
        m.skipOnboarding();
        EXPECT_TRUE(fresh.hasCompletedOnboarding()) << stepsForward;
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(m.currentStep(), step);
        // Skipping itself makes no request, and the microphone flag stays false because the
        // request that would answer true was never made.
        EXPECT_EQ(requests, before);
        EXPECT_FALSE(m.micAuthorized());
        fresh.setHasCompletedOnboarding(false);
    }
}

// With the model unavailable the page says what that means and offers the settings where it is
// set up, as often as asked, without moving; the primary button goes on to the next step
// all the same, and "Skip for now" still skips the rest.
TEST_F(OnboardingModelTest, UnavailableModelSaysWhatItMeansAndStillGoesOn)
{
    // A new model per unavailable case, each probe returning that case.
    for (const A& unavailable : kUnavailable) {
        OnboardingModel m;
        UserSettings fresh;
        fresh.setHasCompletedOnboarding(false);
        m.setSettings(&fresh);
        int opened = 0;
        m.setAvailabilityCheck([unavailable]() -> QCoro::Task<A> { co_return unavailable; });
        m.setSettingsOpener([&opened] { ++opened; });
        m.setCalendarRequest(calendars(0));
        m.setCalendarApplicationFinder([] { return OnboardingModel::CalendarApplicationOffer{}; });
        m.start();
        ASSERT_TRUE(waitUntil([&] { return !m.checkingAvailability(); }));
        m.advance();
        ASSERT_EQ(m.currentStep(), Step::localModel);
        // Checked for every case, so each unavailable state carries the same consequence wording.
        EXPECT_TRUE(m.availabilityConsequence().startsWith("Enhanced notes need")) << m.availabilityTitle().toStdString();
        EXPECT_TRUE(m.availabilityConsequence().contains("work without")) << m.availabilityTitle().toStdString();
        // Each call invokes the opener once and the step stays where it is.
        for (int i = 0; i < 3; ++i)
            m.openModelSettings();
        EXPECT_EQ(opened, 3);
        EXPECT_EQ(m.currentStep(), Step::localModel);

        // An unavailable model does not block: the button reads Continue and the advance reaches
        // permissions without opening settings again.
        EXPECT_EQ(m.primaryButtonTitle(), "Continue");
        EXPECT_EQ(m.advance(), Action::showPermissions);
        EXPECT_EQ(m.currentStep(), Step::permissions);
        EXPECT_EQ(opened, 3);
        EXPECT_TRUE(m.showsSkip());
        m.skipOnboarding();
        EXPECT_TRUE(fresh.hasCompletedOnboarding());
        fresh.setHasCompletedOnboarding(false);
    }
    // Available and still checking have no consequence text.
    EXPECT_EQ(OnboardingModel::availabilityConsequence(A::available()), "");
    EXPECT_EQ(OnboardingModel::availabilityConsequence(std::nullopt), "");
}

// The probe takes a moment: the page shows the check, the button waits, and a second
// "Check Again" while one runs asks nothing more.
TEST_F(OnboardingModelTest, CheckingStateWhileTheProbeRuns)
{
    // The probe below spins until release, keeping the model in the checking state for as long as
    // the test wants.
    bool release = false;
    model.setAvailabilityCheck([this, &release]() -> QCoro::Task<A> {
        ++checks;
        while (!release) {
            QTimer timer;
            timer.start(5);
            co_await timer;
        }
        co_return A::modelNotReady();
    });
    // The model reports checking even before start, so the page never shows a stale result.
    EXPECT_TRUE(model.checkingAvailability());
    model.start();
    // Welcome advances while the probe runs; only the local-model step waits on it.
    model.advance();
    ASSERT_EQ(model.currentStep(), Step::localModel);
    EXPECT_TRUE(model.checkingAvailability());
    EXPECT_EQ(model.availabilityTitle(), "Checking Local Model");
    EXPECT_EQ(model.advance(), Action::none);
    // Neither a recheck nor a second start launches another probe while one runs, so checks stays
    // 1.
    model.recheckAvailability();
    model.start();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(settingsOpened, 0);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !model.checkingAvailability(); }));
    EXPECT_EQ(model.availabilityTitle(), "Model Not Ready");
    EXPECT_EQ(model.availabilityColorRole(), "accent");
    EXPECT_EQ(model.primaryButtonTitle(), "Continue");
    EXPECT_EQ(checks, 1);

    // Holds the second probe open to see the checking state again after a result had been shown.
    release = false;
    QSignalSpy changes(&model, &OnboardingModel::availabilityChanged);
    model.recheckAvailability();
    EXPECT_TRUE(model.checkingAvailability());
    EXPECT_EQ(model.primaryButtonTitle(), "Checking\u2026");
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !model.checkingAvailability(); }));
    EXPECT_EQ(checks, 2);
    // One recheck emits availabilityChanged twice over its run, with the checking flag going true
    // and then false.
    EXPECT_EQ(changes.count(), 2);
}

// Both flags start false and follow only the answers of requests made here; each press asks
// again and the latest answer replaces the flag. The permissions page advances either way.
TEST_F(OnboardingModelTest, PermissionFlagsFollowOnlyTheAnswers)
{
    // Both requests stay open until the test sets an answer, so the flags can be checked before
    // and after each one.
    PendingAnswer<bool> mic;
    PendingAnswer<CalendarServiceCheck> calendar;
    model.setMicrophoneRequest(mic.request());
    model.setCalendarRequest(calendar.request());
    EXPECT_FALSE(model.micAuthorized());
    EXPECT_FALSE(model.calendarAuthorized());

    QSignalSpy micChanges(&model, &OnboardingModel::micAuthorizedChanged);
    model.requestMicrophoneAccess();
    EXPECT_EQ(mic.calls, 1);
    EXPECT_FALSE(model.micAuthorized());  // nothing until the answer
    mic.answer = false;
    ASSERT_TRUE(waitUntil([&] { return mic.answered == 1; }));
    EXPECT_FALSE(model.micAuthorized());
    model.requestMicrophoneAccess();
    EXPECT_EQ(mic.calls, 2);
    mic.answer = true;
    ASSERT_TRUE(waitUntil([&] { return model.micAuthorized(); }));
    // The false answer left the flag unchanged, so only the later true answer emitted a change.
    EXPECT_EQ(micChanges.count(), 1);
    EXPECT_FALSE(model.calendarAuthorized());

    model.requestCalendarAccess();
    // Two calendars count as authorized; the later count of zero turns the flag back off.
    calendar.answer = counted(2);
    ASSERT_TRUE(waitUntil([&] { return model.calendarAuthorized(); }));
    ASSERT_EQ(calendar.answered, 1);
    model.requestCalendarAccess();
    EXPECT_EQ(calendar.calls, 2);
    calendar.answer = counted(0);
    ASSERT_TRUE(waitUntil([&] { return !model.calendarAuthorized(); }));

    // Start runs after the requests above; reaching permissions does not count calendars again
    // because a count has already been made.
    startWith(A::available());
    model.advance();
    model.advance();
    EXPECT_EQ(model.currentStep(), Step::permissions);
    EXPECT_EQ(calendar.calls, 2);  // counted already: the step does not count again
    EXPECT_EQ(model.primaryButtonTitle(), "Continue");
    EXPECT_EQ(model.advance(), Action::showReady);
    EXPECT_TRUE(model.micAuthorized());
    // The permissions step advances with the calendar flag false and keeps the last answers.
    EXPECT_FALSE(model.calendarAuthorized());
}

// An answer that arrives after the onboarding is gone writes nowhere (run under ASan).
TEST(OnboardingModelLifetime, LateAnswersAfterDestructionAreDropped)
{
    // Shared by both callbacks so one flag releases every suspended request at once.
    bool release = false;
    int completed = 0;
    auto wait = [&release]() -> QCoro::Task<void> {
        while (!release) {
            QTimer timer;
            timer.start(5);
            co_await timer;
        }
    };
    {
        // The model is destroyed while both its probe and its microphone request are suspended.
        OnboardingModel m;
        m.setMicrophoneRequest([&]() -> QCoro::Task<bool> {
            co_await wait();
            ++completed;
            co_return true;
        });
        m.setAvailabilityCheck([&]() -> QCoro::Task<A> {
            co_await wait();
            ++completed;
            co_return A::available();
        });
        m.start();
        m.requestMicrophoneAccess();
    }
    release = true;
    // Both coroutines run to completion after the model is gone; completed reaching 2 shows they
    // resumed, and the model's state must not be touched by their answers.
    EXPECT_TRUE(waitUntil([&] { return completed == 2; }));
}

// The calendar row: counted when the permissions step first shows (not before, not again on
// its own), each "Check Again" counts anew (one at a time), and the line says what the last
// count found. The calendar application is looked for with the step and opened on request.
TEST_F(OnboardingModelTest, CalendarsAreCountedWhenTheirStepShowsAndOnCheckAgain)
{
    PendingAnswer<CalendarServiceCheck> service;
    model.setCalendarRequest(service.request());
    int finds = 0;
    int started = 0;
    // Counts finder calls and offers an application whose launcher counts starts and reports
    // success.
    model.setCalendarApplicationFinder([&] {
        ++finds;
        return OnboardingModel::CalendarApplicationOffer{QStringLiteral("Agenda"), [&started] { return ++started > 0; }};
    });
    startWith(A::available());
    model.advance();
    // The local-model step neither counts calendars nor looks for the application.
    EXPECT_EQ(service.calls, 0);
    EXPECT_EQ(finds, 0);
    EXPECT_EQ(model.calendarApplicationName(), "");

    model.advance();
    ASSERT_EQ(model.currentStep(), Step::permissions);
    // Showing permissions starts one count and one application lookup together.
    EXPECT_EQ(service.calls, 1);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(model.calendarApplicationName(), "Agenda");
    EXPECT_TRUE(model.checkingCalendars());
    EXPECT_EQ(model.calendarStatus(), "Looking for calendars\u2026");
    // A press while a count is pending starts no second request.
    model.requestCalendarAccess();  // one count at a time
    EXPECT_EQ(service.calls, 1);
    service.answer = counted(0);
    ASSERT_TRUE(waitUntil([&] { return !model.checkingCalendars(); }));
    EXPECT_EQ(model.calendarStatus(), "No calendars found");
    EXPECT_FALSE(model.calendarAuthorized());

    // Opening uses the offer already found rather than looking again.
    EXPECT_TRUE(model.openCalendarApplication());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finds, 1);
    QSignalSpy statuses(&model, &OnboardingModel::calendarStatusChanged);
    model.requestCalendarAccess();
    service.answer = counted(3);
    ASSERT_TRUE(waitUntil([&] { return !model.checkingCalendars(); }));
    EXPECT_EQ(model.calendarStatus(), "3 calendars found");
    EXPECT_TRUE(model.calendarAuthorized());
    // One new count gives two status changes: the checking text, then the result.
    EXPECT_EQ(statuses.count(), 2);
    EXPECT_EQ(service.calls, 2);

    model.advance();
    EXPECT_EQ(model.currentStep(), Step::ready);
    // Leaving for ready does not count again.
    EXPECT_EQ(service.calls, 2);
}

TEST(OnboardingCalendars, StatusLineByAnswer)
{
    CalendarServiceCheck missing;
    missing.outcome = CalendarServiceCheck::Outcome::serviceMissing;
    CalendarServiceCheck libraries;
    libraries.outcome = CalendarServiceCheck::Outcome::librariesMissing;
    libraries.librariesAdvice = QStringLiteral("Calendars are unavailable: the calendar service's libraries are not installed. "
                                               "Install the package libecal-2.0-2.");
    // While checking, the text ignores any answer, even four found calendars.
    EXPECT_EQ(OnboardingModel::calendarStatusText(true, CalendarServiceCheck{}), "Looking for calendars\u2026");
    EXPECT_EQ(OnboardingModel::calendarStatusText(true, counted(4)), "Looking for calendars\u2026");
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, CalendarServiceCheck{}), "The desktop's calendar service did not answer");
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, missing),
              "Calendar events need the desktop's calendar service. Install the package evolution-data-server.");
    // The libraries case shows the advice carried in the answer, word for word.
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, libraries), libraries.librariesAdvice);
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, counted(0)), "No calendars found");
    // One calendar takes the singular, others the plural.
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, counted(1)), "1 calendar found");
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, counted(2)), "2 calendars found");
}

// Without a calendar application the row offers none, and asking to open one does nothing.
// The last page's word on the Whisper model: after a failed download, that it can be had later
// in Settings; in every other state nothing (the page shows the download as it stands).
TEST(OnboardingReadyStep, WhisperModelNoteByDownloadState)
{
    using State = WhisperModelDownload::State;
    // Every download state is tried; only failed gives a note.
    for (State state : {State::checking, State::missing, State::downloading, State::ready, State::failed}) {
        const QString note = OnboardingModel::readyWhisperModelNote(int(state));
        SCOPED_TRACE(int(state));
        if (state == State::failed) {
            EXPECT_EQ(note, "The Whisper model is not on this computer yet. You can download it later in Settings.");
        } else {
            EXPECT_TRUE(note.isEmpty());
        }
    }
    // A value matching no state gives no note.
    EXPECT_TRUE(OnboardingModel::readyWhisperModelNote(-1).isEmpty());  // no download known
}

TEST_F(OnboardingModelTest, NoCalendarApplicationNoButton)
{
    // The fixture's finder returns a default offer: no name, no launcher.
    startWith(A::available());
    model.advance();
    model.advance();
    ASSERT_TRUE(waitUntil([&] { return !model.checkingCalendars(); }));
    EXPECT_EQ(model.calendarApplicationName(), "");
    // With no application offered, opening reports false.
    EXPECT_FALSE(model.openCalendarApplication());
}
