#include "OnboardingModel.h"

#include "CalendarApplication.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "speech/WhisperModelDownload.h"
#include "platform/pulse/MicrophoneProbe.h"
#include "platform/pulse/PulseContext.h"
#include "settings/UserSettings.h"

using Kind = AppleIntelligenceAvailability::Kind;

OnboardingModel::OnboardingModel(QObject* parent) : QObject(parent) {}

std::optional<OnboardingModel::Step> OnboardingModel::stepFromRawValue(int raw)
{
    if (raw < 0 || raw >= kStepCount)
        return std::nullopt;
    return static_cast<Step>(raw);
}

QString OnboardingModel::primaryButtonTitle(Step step, const std::optional<AppleIntelligenceAvailability>& availability)
{
    switch (step) {
    case Step::welcome:
        return QStringLiteral("Get Started");
    case Step::appleIntelligence:
        if (!availability)
            return QStringLiteral("Checking\u2026");
        return availability->kind() == Kind::available ? QStringLiteral("Continue") : QStringLiteral("Open Settings");
    case Step::permissions:
        return QStringLiteral("Continue");
    case Step::ready:
        return QStringLiteral("Start Using Lirra Notes");
    }
    return {};
}

OnboardingModel::Action OnboardingModel::primaryAction(Step step, const std::optional<AppleIntelligenceAvailability>& availability)
{
    switch (step) {
    case Step::welcome:
        return Action::showAppleIntelligence;
    case Step::appleIntelligence:
        if (!availability)
            return Action::none;
        return availability->kind() == Kind::available ? Action::showPermissions : Action::openSettings;
    case Step::permissions:
        return Action::showReady;
    case Step::ready:
        return Action::complete;
    }
    return Action::none;
}

QString OnboardingModel::availabilitySymbol(const std::optional<AppleIntelligenceAvailability>& availability)
{
    if (!availability)
        return QStringLiteral("clock");
    switch (availability->kind()) {
    case Kind::available: return QStringLiteral("checkmark.circle.fill");
    case Kind::deviceNotEligible: return QStringLiteral("exclamationmark.triangle.fill");
    case Kind::appleIntelligenceNotEnabled: return QStringLiteral("gear.badge.xmark");
    case Kind::modelNotReady: return QStringLiteral("arrow.down.circle.fill");
    case Kind::unsupportedOS: return QStringLiteral("apple.logo");
    case Kind::unknown: return QStringLiteral("questionmark.circle.fill");
    }
    return {};
}

QString OnboardingModel::availabilityColorRole(const std::optional<AppleIntelligenceAvailability>& availability)
{
    if (!availability)
        return QStringLiteral("textTertiary");
    switch (availability->kind()) {
    case Kind::available: return QStringLiteral("statusGreen");
    case Kind::modelNotReady: return QStringLiteral("accent");
    default: return QStringLiteral("red");
    }
}

QString OnboardingModel::availabilityTitle(const std::optional<AppleIntelligenceAvailability>& availability)
{
    if (!availability)
        return QStringLiteral("Checking Local Model");
    switch (availability->kind()) {
    case Kind::available: return QStringLiteral("Local Model Ready");
    case Kind::deviceNotEligible: return QStringLiteral("Device Not Supported");
    case Kind::appleIntelligenceNotEnabled: return QStringLiteral("Language Model Server Not Running");
    case Kind::modelNotReady: return QStringLiteral("Model Not Ready");
    case Kind::unsupportedOS: return QStringLiteral("Newer System Required");
    case Kind::unknown: return QStringLiteral("Unavailable");
    }
    return {};
}

QString OnboardingModel::availabilityMessage(const std::optional<AppleIntelligenceAvailability>& availability)
{
    if (availability)
        return availability->message();
    const auto config = LocalLanguageModelClient::configFromEnvironment();
    return QStringLiteral("Asking the local model server at %1 whether %2 is ready.")
        .arg(config.endpoint.toString(), config.model);
}

QCoro::Task<AppleIntelligenceAvailability> OnboardingModel::defaultAvailabilityCheck()
{
    return AppleIntelligenceAvailability::check();
}

QCoro::Task<bool> OnboardingModel::defaultMicrophoneRequest()
{
    return probeMicrophone(PulseContext::shared());
}

QCoro::Task<bool> OnboardingModel::defaultCalendarRequest()
{
    // There is no permission to ask for: access means the calendar service answers and has a
    // calendar. Where a calendar application is installed, open it so the user can add one;
    // the check below reads what is there now, and a later press reads again.
    CalendarApplication::find().start();
    EdsCalendarStore store;
    const std::optional<bool> granted = co_await store.requestFullAccessToEvents();
    co_return granted.value_or(false);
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
    if (m_started)
        return;
    m_started = true;
    runAvailabilityCheck();
}

OnboardingModel::Action OnboardingModel::advance()
{
    const Action action = primaryAction(m_step, m_availability);
    switch (action) {
    case Action::showAppleIntelligence:
        setStep(Step::appleIntelligence);
        break;
    case Action::showPermissions:
        setStep(Step::permissions);
        break;
    case Action::openSettings:
        if (m_settingsOpener)
            m_settingsOpener();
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
    if (checkingAvailability() && m_started)
        return;
    m_started = true;
    runAvailabilityCheck();
}

void OnboardingModel::requestMicrophoneAccess()
{
    runMicrophoneRequest();
}

void OnboardingModel::requestCalendarAccess()
{
    runCalendarRequest();
}

void OnboardingModel::setStep(Step step)
{
    if (m_step == step)
        return;
    const QString oldTitle = primaryButtonTitle();
    m_step = step;
    emit currentStepChanged();
    if (primaryButtonTitle() != oldTitle)
        emit primaryButtonTitleChanged();
}

void OnboardingModel::complete()
{
    if (m_settings)
        m_settings->setHasCompletedOnboarding(true);
    emit finished();
}

QCoro::Task<void> OnboardingModel::runAvailabilityCheck()
{
    QPointer<OnboardingModel> self(this);
    const QString oldTitle = primaryButtonTitle();
    m_availability.reset();
    emit availabilityChanged();
    if (primaryButtonTitle() != oldTitle)
        emit primaryButtonTitleChanged();

    const AvailabilityCheck check = m_availabilityCheck;
    const AppleIntelligenceAvailability result = co_await check();
    if (!self)
        co_return;
    const QString checkingTitle = primaryButtonTitle();
    m_availability = result;
    emit availabilityChanged();
    if (primaryButtonTitle() != checkingTitle)
        emit primaryButtonTitleChanged();
}

QCoro::Task<void> OnboardingModel::runMicrophoneRequest()
{
    QPointer<OnboardingModel> self(this);
    const PermissionRequest request = m_microphoneRequest;
    const bool granted = co_await request();
    if (self)
        self->setMicAuthorized(granted);
}

QCoro::Task<void> OnboardingModel::runCalendarRequest()
{
    QPointer<OnboardingModel> self(this);
    const PermissionRequest request = m_calendarRequest;
    const bool granted = co_await request();
    if (self)
        self->setCalendarAuthorized(granted);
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

QObject* OnboardingModel::whisperModel() const
{
    return m_whisperModel ? m_whisperModel.data() : WhisperModelDownload::shared();
}

void OnboardingModel::setWhisperModel(QObject* download)
{
    m_whisperModel = download;
    emit whisperModelChanged();
}
