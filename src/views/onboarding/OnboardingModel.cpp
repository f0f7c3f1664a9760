/*
 * Walks onboarding through welcome, localModel, permissions and ready. advance() asks
 * primaryAction() for the next action from the current step and model availability, then applies
 * it. The model check, the microphone probe and the calendar check run as coroutines through the
 * callables in `m_availabilityCheck`, `m_microphoneRequest` and `m_calendarRequest`. Each writes
 * its result back only if the model still exists after the await. The static helpers turn step and
 * availability into the titles, symbols and colours the views show, and complete() records
 * completion in the settings before emitting `finished`.
 */
#include "OnboardingModel.h"

#include "platform/calendar/EdsCalendarStore.h"
#include "platform/foundation/CalendarApplication.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "speech/WhisperModelDownload.h"
#include "platform/pulse/MicrophoneProbe.h"
#include "platform/pulse/PulseContext.h"
#include "settings/UserSettings.h"

#include <QLocale>

using Kind = LocalModelAvailability::Kind;

OnboardingModel::OnboardingModel(QObject* parent) : QObject(parent) {}

// Only 0 to kStepCount − 1 map to a step; -1 or kStepCount give nothing.
std::optional<OnboardingModel::Step> OnboardingModel::stepFromRawValue(int raw)
{
    if (raw < 0 || raw >= kStepCount)
        return std::nullopt;
    return static_cast<Step>(raw);
}

// On localModel the button reads "Checking…" only while no result has come in. Every result,
// including an unavailable model, reads "Continue".
QString OnboardingModel::primaryButtonTitle(Step step, const std::optional<LocalModelAvailability>& availability)
{
    switch (step) {
    case Step::welcome:
        return QStringLiteral("Get Started");
    case Step::localModel:
        if (!availability)
            return QStringLiteral("Checking\u2026");
        return QStringLiteral("Continue");
    case Step::permissions:
        return QStringLiteral("Continue");
    case Step::ready:
        return QStringLiteral("Start Using Lirra Notes");
    }
    return {};
}

// With no result yet on localModel the action is none, so advance() leaves the step as it is.
OnboardingModel::Action OnboardingModel::primaryAction(Step step, const std::optional<LocalModelAvailability>& availability)
{
    switch (step) {
    case Step::welcome:
        return Action::showLocalModel;
    case Step::localModel:
        // Only enhanced notes need the model: without it the step says so and still goes on.
        return availability ? Action::showPermissions : Action::none;
    case Step::permissions:
        return Action::showReady;
    case Step::ready:
        return Action::complete;
    }
    return Action::none;
}

// A pending check shows "clock"; each availability kind has its own symbol name.
QString OnboardingModel::availabilitySymbol(const std::optional<LocalModelAvailability>& availability)
{
    if (!availability)
        return QStringLiteral("clock");
    switch (availability->kind()) {
    case Kind::available: return QStringLiteral("checkmark.circle.fill");
    case Kind::deviceNotEligible: return QStringLiteral("exclamationmark.triangle.fill");
    case Kind::serverNotRunning: return QStringLiteral("gear.badge.xmark");
    case Kind::modelNotReady: return QStringLiteral("arrow.down.circle.fill");
    case Kind::unsupportedOS: return QStringLiteral("apple.logo");
    case Kind::unknown: return QStringLiteral("questionmark.circle.fill");
    }
    return {};
}

// Only available and modelNotReady get their own colour roles; every other kind shares "red".
QString OnboardingModel::availabilityColorRole(const std::optional<LocalModelAvailability>& availability)
{
    if (!availability)
        return QStringLiteral("textTertiary");
    switch (availability->kind()) {
    case Kind::available: return QStringLiteral("statusGreen");
    case Kind::modelNotReady: return QStringLiteral("accent");
    default: return QStringLiteral("red");
    }
}

QString OnboardingModel::availabilityTitle(const std::optional<LocalModelAvailability>& availability)
{
    if (!availability)
        return QStringLiteral("Checking Local Model");
    switch (availability->kind()) {
    case Kind::available: return QStringLiteral("Local Model Ready");
    case Kind::deviceNotEligible: return QStringLiteral("Device Not Supported");
    case Kind::serverNotRunning: return QStringLiteral("Language Model Server Not Running");
    case Kind::modelNotReady: return QStringLiteral("Model Not Ready");
    case Kind::unsupportedOS: return QStringLiteral("Newer System Required");
    case Kind::unknown: return QStringLiteral("Unavailable");
    }
    return {};
}

// While the check is pending, the message names the endpoint and model read from the environment
// configuration.
QString OnboardingModel::availabilityMessage(const std::optional<LocalModelAvailability>& availability)
{
    if (availability)
        return availability->message();
    const auto config = LocalLanguageModelClient::configFromEnvironment();
    return QStringLiteral("Asking the local model server at %1 whether %2 is ready.")
        .arg(config.endpoint.toString(), config.model);
}

// Empty while checking and when the model is available.
QString OnboardingModel::availabilityConsequence(const std::optional<LocalModelAvailability>& availability)
{
    if (!availability)
        return {};
    switch (availability->kind()) {
    case Kind::available:
        return {};
    case Kind::modelNotReady:
        return QStringLiteral("Enhanced notes need this model; recording, transcripts and your own notes work without it.");
    default:
        return QStringLiteral("Enhanced notes need a local model server; recording, transcripts and your own notes work without one.");
    }
}

// `checking` wins over any earlier outcome. The two missing cases share the check's install
// advice. Counts above one are formatted with the current locale.
QString OnboardingModel::calendarStatusText(bool checking, const CalendarServiceCheck& check)
{
    using Outcome = CalendarServiceCheck::Outcome;
    if (checking)
        return QStringLiteral("Looking for calendars\u2026");
    switch (check.outcome) {
    case Outcome::noAnswer: return QStringLiteral("The desktop's calendar service did not answer");
    case Outcome::serviceMissing:
    case Outcome::librariesMissing: return check.installAdvice();
    case Outcome::calendars: break;
    }
    if (check.calendars == 0)
        return QStringLiteral("No calendars found");
    if (check.calendars == 1)
        return QStringLiteral("1 calendar found");
    return QStringLiteral("%1 calendars found").arg(QLocale().toString(check.calendars));
}

QCoro::Task<LocalModelAvailability> OnboardingModel::defaultAvailabilityCheck()
{
    return LocalModelAvailability::check();
}

QCoro::Task<bool> OnboardingModel::defaultMicrophoneRequest()
{
    return probeMicrophone(PulseContext::shared());
}

QCoro::Task<CalendarServiceCheck> OnboardingModel::defaultCalendarRequest()
{
    // The store lives in the coroutine frame, so it stays alive until checkCalendars finishes.
    EdsCalendarStore store;
    co_return co_await store.checkCalendars();
}

// An empty offer means no calendar program was found. The lambda captures `app` by value, so the
// offer carries its own copy to start later.
OnboardingModel::CalendarApplicationOffer OnboardingModel::defaultCalendarApplication()
{
    const CalendarApplication app = CalendarApplication::find();
    if (!app.isValid())
        return {};
    return {app.name, [app] { return app.start(); }};
}

void OnboardingModel::setSettings(UserSettings* settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

QObject* OnboardingModel::settingsObject() const
{
    return m_settings;
}

void OnboardingModel::setSettingsObject(QObject* settings)
{
    setSettings(qobject_cast<UserSettings*>(settings));
}

QVariantList OnboardingModel::dots() const
{
    // There is one entry per step, true up to and including the current one. On step 2, entries 0
    // to 2 are true and the rest false.
    QVariantList dots;
    for (int raw = 0; raw < kStepCount; ++raw)
        dots.append(raw <= static_cast<int>(m_step));
    return dots;
}

bool OnboardingModel::modelAvailable() const
{
    return m_availability && m_availability->kind() == Kind::available;
}

void OnboardingModel::start()
{
    // Only the first call starts a check.
    if (m_started)
        return;
    m_started = true;
    runAvailabilityCheck();
}

OnboardingModel::Action OnboardingModel::advance()
{
    // The action is returned so the caller can react to it, for example to complete.
    const Action action = primaryAction(m_step, m_availability);
    switch (action) {
    case Action::showLocalModel:
        setStep(Step::localModel);
        break;
    case Action::showPermissions:
        setStep(Step::permissions);
        break;
    case Action::showReady:
        setStep(Step::ready);
        break;
    case Action::complete:
        complete();
        break;
    case Action::none:
        break;
    }
    return action;
}

void OnboardingModel::skipOnboarding()
{
    complete();
}

void OnboardingModel::recheckAvailability()
{
    // Returns early only when a check is running and start() has already run; otherwise it marks
    // the model started and begins a new check.
    if (checkingAvailability() && m_started)
        return;
    m_started = true;
    runAvailabilityCheck();
}

void OnboardingModel::openModelSettings()
{
    if (m_settingsOpener)
        m_settingsOpener();
}

void OnboardingModel::requestMicrophoneAccess()
{
    runMicrophoneRequest();
}

void OnboardingModel::requestCalendarAccess()
{
    // A calendar check already in flight is not started twice.
    if (m_checkingCalendars)
        return;
    runCalendarRequest();
}

bool OnboardingModel::openCalendarApplication()
{
    // The lookup happens on first use. The result is false when no program was found or it did not
    // start.
    findCalendarApplication();
    return m_calendarApplication.start && m_calendarApplication.start();
}

void OnboardingModel::findCalendarApplication()
{
    // The flag is set before the lookup, so a search that finds nothing is not repeated. The
    // signal fires only when a program was found.
    if (m_calendarApplicationFound)
        return;
    m_calendarApplicationFound = true;
    if (m_findCalendarApplication)
        m_calendarApplication = m_findCalendarApplication();
    if (!m_calendarApplication.name.isEmpty())
        emit calendarApplicationChanged();
}

void OnboardingModel::setStep(Step step)
{
    if (m_step == step)
        return;
    // The title is captured before the step changes, so its signal fires only when the text
    // actually differs.
    const QString oldTitle = primaryButtonTitle();
    m_step = step;
    emit currentStepChanged();
    if (primaryButtonTitle() != oldTitle)
        emit primaryButtonTitleChanged();
    // The calendar row shows what is there as soon as its step does.
    if (m_step == Step::permissions) {
        findCalendarApplication();
        // `m_calendarAsked` limits the automatic check to the first entry into permissions; later
        // checks come only from requestCalendarAccess.
        if (!m_calendarAsked)
            requestCalendarAccess();
    }
}

void OnboardingModel::complete()
{
    // Without settings the flag is not stored, but `finished` is still emitted.
    if (m_settings)
        m_settings->setHasCompletedOnboarding(true);
    emit finished();
}

QCoro::Task<void> OnboardingModel::runAvailabilityCheck()
{
    QPointer<OnboardingModel> self(this);
    const QString oldTitle = primaryButtonTitle();
    // Clearing the result first makes the views show the checking state until the new result
    // arrives.
    m_availability.reset();
    emit availabilityChanged();
    if (primaryButtonTitle() != oldTitle)
        emit primaryButtonTitleChanged();

    // The callable is copied into the coroutine frame, so a later change to the member cannot
    // affect this check while it is suspended.
    const AvailabilityCheck check = m_availabilityCheck;
    const LocalModelAvailability result = co_await check();
    // `self` becomes null when the model was destroyed during the await; returning then avoids
    // touching freed members.
    if (!self)
        co_return;
    // This title is the "Checking…" one set above, so the signal fires when the result changes it.
    const QString checkingTitle = primaryButtonTitle();
    m_availability = result;
    emit availabilityChanged();
    if (primaryButtonTitle() != checkingTitle)
        emit primaryButtonTitleChanged();
}

QCoro::Task<void> OnboardingModel::runMicrophoneRequest()
{
    QPointer<OnboardingModel> self(this);
    // The request is copied into the coroutine frame for the same reason as the availability
    // check, and the result is applied only if the model survived.
    const PermissionRequest request = m_microphoneRequest;
    const bool granted = co_await request();
    if (self)
        self->setMicAuthorized(granted);
}

QCoro::Task<void> OnboardingModel::runCalendarRequest()
{
    QPointer<OnboardingModel> self(this);
    // Both flags are set before the await: `m_calendarAsked` stops setStep from asking again, and
    // `m_checkingCalendars` makes requestCalendarAccess ignore calls until the answer is in.
    m_calendarAsked = true;
    m_checkingCalendars = true;
    emit calendarStatusChanged();
    const CalendarRequest request = m_calendarRequest;
    const CalendarServiceCheck check = co_await request();
    if (!self)
        co_return;
    m_checkingCalendars = false;
    m_calendarCheck = check;
    emit calendarStatusChanged();
    // Only an answer that lists at least one calendar counts as authorized; zero calendars gives
    // false.
    setCalendarAuthorized(check.outcome == CalendarServiceCheck::Outcome::calendars && check.calendars > 0);
}

void OnboardingModel::setMicAuthorized(bool granted)
{
    if (m_micAuthorized == granted)
        return;
    m_micAuthorized = granted;
    emit micAuthorizedChanged();
}

void OnboardingModel::setCalendarAuthorized(bool granted)
{
    if (m_calendarAuthorized == granted)
        return;
    m_calendarAuthorized = granted;
    emit calendarAuthorizedChanged();
}

// Only the failed download state produces a note; every other state gives an empty string.
QString OnboardingModel::readyWhisperModelNote(int downloadState)
{
    if (downloadState != int(WhisperModelDownload::State::failed))
        return {};
    return QStringLiteral("The Whisper model is not on this computer yet. You can download it later in Settings.");
}

QObject* OnboardingModel::whisperModel() const
{
    // Falls back to the shared download when none is set.
    return m_whisperModel ? m_whisperModel.data() : WhisperModelDownload::shared();
}

void OnboardingModel::setWhisperModel(QObject* download)
{
    // Emits even when the same object is set again.
    m_whisperModel = download;
    emit whisperModelChanged();
}
