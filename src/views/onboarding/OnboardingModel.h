#pragma once

#include "lifecycle/LocalModelAvailability.h"
#include "platform/calendar/CalendarServiceCheck.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "settings/UserSettings.h"

// The first-run onboarding: four steps run forward only, one primary button whose title and
// action follow the step and the local language model's availability, a skip, and the
// microphone and calendar requests. Both permission flags start false on every presentation
// and change only when a request made here answers. The availability check, the two requests,
// the settings opener and the calendar application are functions, so tests can put their own in.
//
// Unlike a platform flag, the availability comes from a probe of the model server that takes
// a moment: while it runs `checkingAvailability` is true, the step shows that, and the
// primary button on the model step waits for the answer. Without the model the step says what
// that means, offers the settings where it is set up, and the primary button still goes on:
// only enhanced notes need it.
//
// The calendars are counted when the permissions step first shows and on each "Check Again";
// there is no permission to grant on this platform, so access means the desktop's calendar
// service holds a calendar.
class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY settingsChanged)
    Q_PROPERTY(Step currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle NOTIFY primaryButtonTitleChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY currentStepChanged)
    Q_PROPERTY(QVariantList dots READ dots NOTIFY currentStepChanged)
    Q_PROPERTY(bool checkingAvailability READ checkingAvailability NOTIFY availabilityChanged)
    Q_PROPERTY(bool modelAvailable READ modelAvailable NOTIFY availabilityChanged)
    Q_PROPERTY(QString availabilitySymbol READ availabilitySymbol NOTIFY availabilityChanged)
    Q_PROPERTY(QString availabilityColorRole READ availabilityColorRole NOTIFY availabilityChanged)
    Q_PROPERTY(QString availabilityTitle READ availabilityTitle NOTIFY availabilityChanged)
    Q_PROPERTY(QString availabilityMessage READ availabilityMessage NOTIFY availabilityChanged)
    Q_PROPERTY(QString availabilityConsequence READ availabilityConsequence NOTIFY availabilityChanged)
    Q_PROPERTY(bool micAuthorized READ micAuthorized NOTIFY micAuthorizedChanged)
    Q_PROPERTY(bool calendarAuthorized READ calendarAuthorized NOTIFY calendarAuthorizedChanged)
    Q_PROPERTY(bool checkingCalendars READ checkingCalendars NOTIFY calendarStatusChanged)
    Q_PROPERTY(QString calendarStatus READ calendarStatus NOTIFY calendarStatusChanged)
    // The desktop's calendar application by its name; empty when none is installed.
    Q_PROPERTY(QString calendarApplicationName READ calendarApplicationName NOTIFY calendarApplicationChanged)
    // The Whisper model's download offered on the first and last pages (a WhisperModelDownload).
    Q_PROPERTY(QObject* whisperModel READ whisperModel WRITE setWhisperModel NOTIFY whisperModelChanged)

public:
    enum class Step { welcome = 0, localModel = 1, permissions = 2, ready = 3 };
    Q_ENUM(Step)
    static constexpr int kStepCount = 4;
    // A step from its raw value: nothing for any value other than 0 to 3.
    static std::optional<Step> stepFromRawValue(int raw);

    // What the primary button did.
    enum class Action { showLocalModel, showPermissions, showReady, complete, none };
    Q_ENUM(Action)

    using AvailabilityCheck = std::function<QCoro::Task<LocalModelAvailability>()>;
    using PermissionRequest = std::function<QCoro::Task<bool>()>;
    // How many calendars the desktop's calendar service holds, or why it cannot say.
    using CalendarRequest = std::function<QCoro::Task<CalendarServiceCheck>()>;
    // The calendar application: its name (empty when there is none) and how to start it.
    struct CalendarApplicationOffer {
        QString name;
        std::function<bool()> start;
    };
    using CalendarApplicationFinder = std::function<CalendarApplicationOffer()>;

    explicit OnboardingModel(QObject* parent = nullptr);

    // The rules of the primary button and the availability page, as pure functions. Passing
    // no availability means a check is still running.
    static QString primaryButtonTitle(Step step, const std::optional<LocalModelAvailability>& availability);
    static Action primaryAction(Step step, const std::optional<LocalModelAvailability>& availability);
    static QString availabilitySymbol(const std::optional<LocalModelAvailability>& availability);
    // A palette member name: "statusGreen", "accent", "red", or "textTertiary" while checking.
    static QString availabilityColorRole(const std::optional<LocalModelAvailability>& availability);
    static QString availabilityTitle(const std::optional<LocalModelAvailability>& availability);
    static QString availabilityMessage(const std::optional<LocalModelAvailability>& availability);
    // What an unavailable model means for the user; empty while checking and when available.
    static QString availabilityConsequence(const std::optional<LocalModelAvailability>& availability);
    // The calendar row's line: while counting, then how many calendars the service holds, that
    // it did not answer, or (where it is not installed) what calendar events need.
    static QString calendarStatusText(bool checking, const CalendarServiceCheck& check);
    // What the last page says of the Whisper model in place of the download's own line, for the
    // download's state (a WhisperModelDownload::State): after a failure, in plain words, that
    // it can be downloaded later in Settings (an earlier step's error is not repeated there);
    // empty otherwise, where the page shows the download as it stands.
    static QString readyWhisperModelNote(int downloadState);
    Q_INVOKABLE QString whisperModelNote(int downloadState) const { return readyWhisperModelNote(downloadState); }

    // The real functions: the server probe, the microphone probe on the shared sound-server
    // connection, the calendar service's count and the installed calendar application.
    static QCoro::Task<LocalModelAvailability> defaultAvailabilityCheck();
    static QCoro::Task<bool> defaultMicrophoneRequest();
    static QCoro::Task<CalendarServiceCheck> defaultCalendarRequest();
    static CalendarApplicationOffer defaultCalendarApplication();

    void setAvailabilityCheck(AvailabilityCheck check) { m_availabilityCheck = std::move(check); }
    void setMicrophoneRequest(PermissionRequest request) { m_microphoneRequest = std::move(request); }
    void setCalendarRequest(CalendarRequest request) { m_calendarRequest = std::move(request); }
    void setCalendarApplicationFinder(CalendarApplicationFinder finder) { m_findCalendarApplication = std::move(finder); }
    void setSettingsOpener(std::function<void()> opener) { m_settingsOpener = std::move(opener); }

    // Where completion is stored: a UserSettings (QML hands it in as a plain object).
    UserSettings* settings() const { return m_settings; }
    void setSettings(UserSettings* settings);
    QObject* settingsObject() const;
    void setSettingsObject(QObject* settings);
    Step currentStep() const { return m_step; }
    QString primaryButtonTitle() const { return primaryButtonTitle(m_step, m_availability); }
    bool showsSkip() const { return m_step != Step::ready; }
    // One entry per step in order: true ("green") up to and including the current step.
    QVariantList dots() const;
    bool checkingAvailability() const { return !m_availability.has_value(); }
    const std::optional<LocalModelAvailability>& availability() const { return m_availability; }
    bool modelAvailable() const;
    QString availabilitySymbol() const { return availabilitySymbol(m_availability); }
    QString availabilityColorRole() const { return availabilityColorRole(m_availability); }
    QString availabilityTitle() const { return availabilityTitle(m_availability); }
    QString availabilityMessage() const { return availabilityMessage(m_availability); }
    QString availabilityConsequence() const { return availabilityConsequence(m_availability); }
    bool micAuthorized() const { return m_micAuthorized; }
    bool calendarAuthorized() const { return m_calendarAuthorized; }
    bool checkingCalendars() const { return m_checkingCalendars; }
    QString calendarStatus() const { return calendarStatusText(m_checkingCalendars || !m_calendarAsked, m_calendarCheck); }
    QString calendarApplicationName() const { return m_calendarApplication.name; }
    // The app's one download unless a test sets its own.
    QObject* whisperModel() const;
    void setWhisperModel(QObject* download);

    // Starts the first availability check; the view calls it once when it is built.
    Q_INVOKABLE void start();
    // The primary button: performs the step's action and says which it was.
    Q_INVOKABLE Action advance();
    // "Skip for now": completes at once, wherever the flow stands (asks for nothing).
    Q_INVOKABLE void skipOnboarding();
    // "Check Again": a fresh probe; ignored while one runs.
    Q_INVOKABLE void recheckAvailability();
    // "Open Settings" on the model step: the settings where the model server is set up.
    Q_INVOKABLE void openModelSettings();
    Q_INVOKABLE void requestMicrophoneAccess();
    // Counts the calendars again ("Check Again" of the calendar row); ignored while a count runs.
    Q_INVOKABLE void requestCalendarAccess();
    // Starts the desktop's calendar application, where calendars are added; false when there
    // is none or it would not start.
    Q_INVOKABLE bool openCalendarApplication();

signals:
    void settingsChanged();
    void currentStepChanged();
    void primaryButtonTitleChanged();
    void availabilityChanged();
    void micAuthorizedChanged();
    void calendarAuthorizedChanged();
    void calendarStatusChanged();
    void calendarApplicationChanged();
    void whisperModelChanged();
    // The onboarding is complete (the setting is true): the presenter closes the sheet.
    void finished();

private:
    void setStep(Step step);
    void complete();
    QCoro::Task<void> runAvailabilityCheck();
    QCoro::Task<void> runMicrophoneRequest();
    QCoro::Task<void> runCalendarRequest();
    void setMicAuthorized(bool granted);
    void setCalendarAuthorized(bool granted);
    void findCalendarApplication();

    QPointer<UserSettings> m_settings;
    Step m_step = Step::welcome;
    std::optional<LocalModelAvailability> m_availability;
    bool m_started = false;
    bool m_micAuthorized = false;
    bool m_calendarAuthorized = false;
    bool m_calendarAsked = false;
    bool m_checkingCalendars = false;
    CalendarServiceCheck m_calendarCheck;
    bool m_calendarApplicationFound = false;
    CalendarApplicationOffer m_calendarApplication;
    AvailabilityCheck m_availabilityCheck = &OnboardingModel::defaultAvailabilityCheck;
    PermissionRequest m_microphoneRequest = &OnboardingModel::defaultMicrophoneRequest;
    CalendarRequest m_calendarRequest = &OnboardingModel::defaultCalendarRequest;
    CalendarApplicationFinder m_findCalendarApplication = &OnboardingModel::defaultCalendarApplication;
    std::function<void()> m_settingsOpener = &LocalModelAvailability::openSettings;
    QPointer<QObject> m_whisperModel;
};
