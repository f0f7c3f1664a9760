#pragma once

#include "views/settings/SettingsText.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class CalendarStore;

// The settings window's own logic: the computed rows (storage size, version, system, the local
// language model), the calendar access row and its request, the theme choice and the two links.
// Settings are bound directly to UserSettings in QML and written only on user action. Main thread.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // What the app's folder holds, everything in it: "Counting…" until read (off the main
    // thread), "—" when it cannot be read.
    Q_PROPERTY(QString localStorageSizeText READ localStorageSizeText NOTIFY localStorageSizeTextChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString operatingSystemText READ operatingSystemText CONSTANT)
    Q_PROPERTY(QString privacyPolicyText READ privacyPolicyText CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    // The model enhanced notes use; what it is for, in a sentence; and, behind "How to set up",
    // the steps that make it available.
    Q_PROPERTY(QString languageModelText READ languageModelText CONSTANT)
    Q_PROPERTY(QString languageModelHelp READ languageModelHelp CONSTANT)
    Q_PROPERTY(QString languageModelSetupSteps READ languageModelSetupSteps CONSTANT)
    Q_PROPERTY(int calendarStatus READ calendarStatusValue NOTIFY calendarStatusChanged)
    Q_PROPERTY(QString calendarStatusText READ calendarStatusText NOTIFY calendarStatusChanged)
    Q_PROPERTY(QString calendarStatusColor READ calendarStatusColor NOTIFY calendarStatusChanged)
    Q_PROPERTY(bool calendarNeedsRequest READ calendarNeedsRequest NOTIFY calendarStatusChanged)
    // Why calendars cannot be read on this computer at all (a package to install); empty normally.
    Q_PROPERTY(QString calendarProblemText READ calendarProblemText NOTIFY calendarStatusChanged)
    // The Whisper model on this computer and its download (a WhisperModelDownload).
    Q_PROPERTY(QObject* whisperModel READ whisperModel WRITE setWhisperModel NOTIFY whisperModelChanged)

public:
    using CalendarAccess = settingstext::CalendarAccess;
    // Asks the calendar service whether it answers and holds a calendar.
    using CalendarProbe = std::function<QCoro::Task<CalendarAccess>()>;
    // Starts the desktop's calendar application; false when none is installed.
    using CalendarOpener = std::function<bool()>;
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit SettingsController(QObject* parent = nullptr);

    QObject* settings() const { return m_settings; }
    void setSettings(QObject* settings);

    QString localStorageSizeText() const { return m_storageText; }
    QString versionText() const;
    QString operatingSystemText() const;
    QString privacyPolicyText() const;
    QString supportAddress() const;
    QString languageModelText() const;
    QString languageModelHelp() const;
    QString languageModelSetupSteps() const;
    CalendarAccess calendarStatus() const { return m_calendar; }
    int calendarStatusValue() const { return int(m_calendar); }
    QString calendarStatusText() const { return settingstext::calendarStatusText(m_calendar); }
    QString calendarStatusColor() const { return settingstext::calendarStatusColor(m_calendar); }
    bool calendarNeedsRequest() const { return m_calendar == CalendarAccess::notDetermined; }
    QString calendarProblemText() const { return m_calendarProblem; }

    // Reads the calendar status once (the window calls it when it is built).
    Q_INVOKABLE void readCalendarStatus();
    // "Grant Access": opens the desktop's calendar application where one is installed, then
    // reads the status anew.
    Q_INVOKABLE void requestCalendarAccess();
    // Sets the theme first, then the stored preference.
    Q_INVOKABLE void selectTheme(const QString& preference);
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openSupport();
    // Reads the storage size anew (the window does whenever it shows; it is read once at
    // creation too). The count runs on a worker thread; the newest read wins.
    Q_INVOKABLE void refresh();

    // The app's one download unless a test sets its own.
    QObject* whisperModel() const;
    void setWhisperModel(QObject* download);

    // The Updates card's "Last checked: " value at `now` (the view passes the minute clock's
    // `now`, so that the text moves on while it is shown).
    Q_INVOKABLE QString lastCheckedText(const QDateTime& when, const QDateTime& now) const;
    // Opens only https and mailto addresses.
    static bool openAllowed(const QUrl& url);

    // Replaced by tests.
    void setCalendarProbe(CalendarProbe probe) { m_probe = std::move(probe); }
    void setCalendarOpener(CalendarOpener opener) { m_openCalendar = std::move(opener); }
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    static constexpr const char* kPrivacyPolicyUrl = "https://taldrix.com/privacy";
    static constexpr const char* kSupportAddress = "support@taldrix.com";

signals:
    void settingsChanged();
    void localStorageSizeTextChanged();
    void calendarStatusChanged();
    void whisperModelChanged();

private:
    QCoro::Task<void> readCalendar();
    void setCalendar(CalendarAccess status);

    QPointer<QObject> m_settings;
    CalendarAccess m_calendar = CalendarAccess::checking;
    QString m_calendarProblem;
    CalendarProbe m_probe;
    CalendarOpener m_openCalendar;
    UrlOpener m_openUrl;
    int m_reads = 0;
    QPointer<QObject> m_whisperModel;
    QString m_storageText;
    int m_storageReads = 0;
};
