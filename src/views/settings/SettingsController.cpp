#include "views/settings/SettingsController.h"

#include "design/ThemeManager.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "platform/foundation/AppPaths.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "speech/WhisperModelDownload.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

namespace {

QCoro::Task<settingstext::CalendarAccess> probeCalendarService()
{
    // Answers and holds a calendar: granted; answers with none: not yet set up; no session
    // bus or no calendar service: denied.
    EdsCalendarStore store;
    const std::optional<bool> granted = co_await store.requestFullAccessToEvents();
    if (!granted)
        co_return settingstext::CalendarAccess::denied;
    co_return *granted ? settingstext::CalendarAccess::fullAccess : settingstext::CalendarAccess::notDetermined;
}

bool openDesktopCalendar()
{
    for (const char* app : {"gnome-calendar", "evolution"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(app));
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return true;
    }
    return false;
}

} // namespace

SettingsController::SettingsController(QObject* parent)
    : QObject(parent)
    , m_probe(&probeCalendarService)
    , m_openCalendar(&openDesktopCalendar)
    , m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
}

QObject* SettingsController::whisperModel() const
{
    return m_whisperModel ? m_whisperModel.data() : WhisperModelDownload::shared();
}

void SettingsController::setWhisperModel(QObject* download)
{
    m_whisperModel = download;
    emit whisperModelChanged();
}

void SettingsController::setSettings(QObject* settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

QString SettingsController::localStorageSizeText() const
{
    return settingstext::fileSize(AppPaths::databaseFile());
}

QString SettingsController::versionText() const
{
    return settingstext::version(QStringLiteral(LIRRA_VERSION), QStringLiteral(LIRRA_BUILD_NUMBER));
}

QString SettingsController::operatingSystemText() const
{
    return QSysInfo::prettyProductName();
}

QString SettingsController::privacyPolicyText() const
{
    const QUrl url(QString::fromLatin1(kPrivacyPolicyUrl));
    return url.host() + url.path();
}

QString SettingsController::supportAddress() const
{
    return QString::fromLatin1(kSupportAddress);
}

QString SettingsController::languageModelText() const
{
    const auto config = LocalLanguageModelClient::configFromEnvironment();
    return tr("%1 at %2").arg(config.model, config.endpoint.toString());
}

QString SettingsController::languageModelHelp() const
{
    const auto config = LocalLanguageModelClient::configFromEnvironment();
    return tr("Enhanced notes are written by a language model server on this computer that speaks the "
              "OpenAI-compatible API, such as Ollama or llama.cpp's llama-server. Start it at %1 and "
              "make the model available (with Ollama: ollama pull %2).")
        .arg(config.endpoint.toString(), config.model);
}

void SettingsController::readCalendarStatus()
{
    readCalendar();
}

void SettingsController::requestCalendarAccess()
{
    // A new request each time; the result is not read, only the status afterwards.
    if (m_openCalendar)
        m_openCalendar();
    readCalendar();
}

QCoro::Task<void> SettingsController::readCalendar()
{
    QPointer<SettingsController> self(this);
    const int read = ++m_reads;
    const CalendarProbe probe = m_probe;
    const CalendarAccess status = co_await probe();
    if (!self || read != self->m_reads)
        co_return;
    // The calendar libraries are opened on first use; when they are not installed, the row says
    // which package to install.
    const QString problem = EdsCalendarStore::unavailable().value_or(QString());
    if (problem != self->m_calendarProblem) {
        self->m_calendarProblem = problem;
        emit self->calendarStatusChanged();
    }
    self->setCalendar(status);
}

void SettingsController::setCalendar(CalendarAccess status)
{
    if (status == m_calendar)
        return;
    m_calendar = status;
    emit calendarStatusChanged();
}

void SettingsController::selectTheme(const QString& preference)
{
    ThemeManager::shared().setPreferenceName(preference);
    if (m_settings)
        m_settings->setProperty("themePreference", preference);
}

QString SettingsController::lastCheckedText(const QDateTime& when) const
{
    return settingstext::lastChecked(when, QDateTime::currentDateTimeUtc());
}

bool SettingsController::openAllowed(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("mailto"));
}

void SettingsController::openPrivacyPolicy()
{
    const QUrl url(QString::fromLatin1(kPrivacyPolicyUrl));
    if (openAllowed(url) && m_openUrl)
        m_openUrl(url);
}

void SettingsController::openSupport()
{
    const QUrl url(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress));
    if (openAllowed(url) && m_openUrl)
        m_openUrl(url);
}
