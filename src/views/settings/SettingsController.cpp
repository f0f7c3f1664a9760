/*
 * Backs the settings window. It counts the app folder's size on a worker thread, at construction
 * and on each refresh. It asks the calendar service through a replaceable probe coroutine, and it
 * opens links and the desktop calendar through replaceable callables, so tests can swap all three.
 * Each asynchronous read takes a number from its own counter (m_storageReads, m_reads). A result
 * whose number is no longer the newest is dropped, so the last call wins. The calendar status and
 * the calendar problem text share one change signal.
 */
#include "views/settings/SettingsController.h"

#include "design/ThemeManager.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "platform/foundation/CalendarApplication.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/LinkOpener.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "speech/WhisperModelDownload.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QSysInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The store lives only as long as this coroutine. A service that answers but holds zero calendars
// maps to notDetermined, which is the one status for which calendarNeedsRequest is true, so that
// case shows the request button.
QCoro::Task<settingstext::CalendarAccess> probeCalendarService()
{
    // Answers and holds a calendar: granted; answers with none: not yet set up; not installed,
    // or no answer (no session bus, or a service that did not answer): said as such, since
    // nothing was denied.
    using Outcome = CalendarServiceCheck::Outcome;
    EdsCalendarStore store;
    const CalendarServiceCheck check = co_await store.checkCalendars();
    switch (check.outcome) {
    case Outcome::calendars:
        co_return check.calendars > 0 ? settingstext::CalendarAccess::fullAccess : settingstext::CalendarAccess::notDetermined;
    case Outcome::serviceMissing:
    case Outcome::librariesMissing: co_return settingstext::CalendarAccess::unavailable;
    // noAnswer leaves the switch and reaches the final co_return, which also covers any outcome
    // the switch does not list.
    case Outcome::noAnswer: break;
    }
    co_return settingstext::CalendarAccess::noAnswer;
}

// Returns whatever start reports. requestCalendarAccess ignores this value and reads the status
// again either way.
bool openDesktopCalendar()
{
    return CalendarApplication::find().start();
}

} // namespace

// The members default to the real probe, calendar launcher and link opener. The storage text
// starts at "Counting…" and refresh runs at once, so the count is under way before QML first reads
// it. The calendar status stays at checking until readCalendarStatus is called.
SettingsController::SettingsController(QObject* parent)
    : QObject(parent)
    , m_probe(&probeCalendarService)
    , m_openCalendar(&openDesktopCalendar)
    , m_openUrl([](const QUrl& url) { LinkOpener::shared().open(url); })
    , m_storageText(QCoreApplication::translate("Settings", "Counting…"))
{
    refresh();
}

QObject* SettingsController::whisperModel() const
{
    // Falls back to the shared download when none was set, and also when the one that was set has
    // been destroyed, because the QPointer then reads null.
    return m_whisperModel ? m_whisperModel.data() : WhisperModelDownload::shared();
}

void SettingsController::setWhisperModel(QObject* download)
{
    // There is no equality check here, so setting the same object again still emits the signal;
    // setSettings does check.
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

void SettingsController::refresh()
{
    // Everything the app stores is in its folder (database and journal, recordings, models):
    // every entry is read, which takes a while for a large folder.
    const int read = ++m_storageReads;
    const std::optional<QString> folder = AppPaths::applicationFolder();
    // The watcher is parented to this controller, so it goes away with it. Each watcher also frees
    // itself through deleteLater once it has finished.
    auto* watcher = new QFutureWatcher<std::optional<qint64>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read] {
        watcher->deleteLater();
        if (read != m_storageReads)
            return;
        const QString text = settingstext::storedSize(watcher->result());
        // Emitting only on a real change means that refreshing to the same size makes QML redraw
        // nothing.
        if (text != m_storageText) {
            m_storageText = text;
            emit localStorageSizeTextChanged();
        }
    });
    // The worker captures the folder by value and touches no member of the controller. With no
    // folder it yields nullopt, which storedSize shows as a dash.
    watcher->setFuture(QtConcurrent::run([folder]() -> std::optional<qint64> {
        return folder ? AppPaths::storedBytes(*folder) : std::nullopt;
    }));
}

QString SettingsController::versionText() const
{
    return settingstext::appVersion();
}

QString SettingsController::operatingSystemText() const
{
    return QSysInfo::prettyProductName();
}

QString SettingsController::privacyPolicyText() const
{
    const QUrl url(QString::fromLatin1(kPrivacyPolicyUrl));
    // Only the host followed by the path, without the scheme, so the row shows a short address.
    return url.host() + url.path();
}

QString SettingsController::supportAddress() const
{
    return QString::fromLatin1(kSupportAddress);
}

QString SettingsController::languageModelText() const
{
    // The environment is read again on every call, but the property is CONSTANT, so QML reads it
    // only once.
    return LocalLanguageModelClient::configFromEnvironment().model;
}

QString SettingsController::languageModelHelp() const
{
    return tr("Enhanced notes are written by a language model that runs on this computer. Recording, "
              "transcripts and your notes work without it.");
}

QString SettingsController::languageModelSetupSteps() const
{
    // Names of other programs and the one command stay here, behind "How to set up".
    const auto config = LocalLanguageModelClient::configFromEnvironment();
    // The endpoint goes into step 2. The model name goes into step 3, where arg replaces both %1
    // markers.
    const QString address = config.endpoint.toString();
    return QStringList{
        tr("1. Install a language model server for this computer, for example Ollama (from ollama.com) or "
           "llama.cpp's llama-server."),
        tr("2. Start it, so that it answers at %1 (Ollama does so by itself).").arg(address),
        tr("3. Get the model %1. With Ollama, type this in a terminal: ollama pull %1").arg(config.model),
        tr("4. Choose \"Enhance with AI\" on a meeting that has ended."),
        tr("To use another address or model, start Lirra Notes with LIRRA_LLM_ENDPOINT and LIRRA_LLM_MODEL set."),
    }.join(QLatin1Char('\n'));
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
    // The guard covers the controller being destroyed while the probe is suspended. The probe is
    // copied so that replacing m_probe during the wait does not destroy the callable that is
    // running. The read number lets a later read supersede this one.
    QPointer<SettingsController> self(this);
    const int read = ++m_reads;
    const CalendarProbe probe = m_probe;
    const CalendarAccess status = co_await probe();
    if (!self || read != self->m_reads)
        co_return;
    // The calendar libraries are opened on first use; when they, or the calendar service, are not
    // installed, the row says which package to install.
    QString problem = EdsCalendarStore::unavailable().value_or(QString());
    if (problem.isEmpty() && status == CalendarAccess::unavailable)
    {
        CalendarServiceCheck missing;
        missing.outcome = CalendarServiceCheck::Outcome::serviceMissing;
        problem = missing.installAdvice();
    }
    // The problem text and the status share calendarStatusChanged, so a read that changes both
    // emits it twice.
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
    // The live theme changes first. Without a settings object, only the live theme changes and
    // nothing is stored.
    ThemeManager::shared().setPreferenceName(preference);
    if (m_settings)
        m_settings->setProperty("themePreference", preference);
}

QString SettingsController::lastCheckedText(const QDateTime& when, const QDateTime& now) const
{
    return settingstext::lastChecked(when, now);
}

bool SettingsController::openAllowed(const QUrl& url)
{
    // For example, an https or mailto address passes, while http, file or an invalid URL is
    // refused.
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("mailto"));
}

void SettingsController::openPrivacyPolicy()
{
    const QUrl url(QString::fromLatin1(kPrivacyPolicyUrl));
    // A link opens only when it passes openAllowed and an opener is set; otherwise nothing happens
    // and nothing is reported.
    if (openAllowed(url) && m_openUrl)
        m_openUrl(url);
}

void SettingsController::openSupport()
{
    const QUrl url(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress));
    if (openAllowed(url) && m_openUrl)
        m_openUrl(url);
}
