/*
 * Drives the Settings window's QML view and its pure text helpers through Google Test, so that
 * layout, wording, stored values and keyboard behaviour are checked against the real view rather
 * than against its code. SettingsViewTest owns the UserSettings, a FakeUpdater wrapped by an
 * UpdaterService and the QML engine, then builds the view in a fresh window with load(). It also
 * replaces the controller's calendar probe, calendar opener and URL opener with lambdas that read
 * or record fixture fields. Tests set those fields or the fakes' signals first, then trigger the
 * view and wait for asynchronous results. A small local FileServer stands in for the model
 * download host.
 */
#include "HiddenLibraries.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "app/UpdaterService.h"
#include "design/MinuteClock.h"
#include "design/DialogKeys.h"
#include "design/ThemeManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "platform/updates/IUpdater.h"
#include "settings/UserSettings.h"
#include "speech/WhisperModelDownload.h"
#include "views/settings/SettingsController.h"
#include "views/settings/SettingsText.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Statically linked QML modules must be imported by name so that their types resolve from the
// qrc:/ import path added in SetUp.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_SettingsPlugin)

using settingstext::CalendarAccess;

namespace {

// Test double for the updater: it returns preset values for the service to read, and counts the
// calls the view makes so tests can assert on them.
class FakeUpdater : public IUpdater {
public:
    // Read by canCheckForUpdates(); tests flip the view's state by emitting
    // canCheckForUpdatesChanged rather than by assigning this.
    bool canCheck = false;
    bool automatic = false;
    QDateTime last;
    // Counts of checkForUpdates() and resetUpdateCycleAfterShortDelay() calls, compared against
    // expected totals after button presses and toggles.
    int checks = 0, resets = 0;
    FeedUrlProvider feed;
    // Snapshot of the feed URL taken inside the reset, so a test can prove the channel had already
    // switched when the reset ran, not merely by the end of the test.
    QString feedAtReset;

    StartResult start() override { return {}; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool v) override { automatic = v; }
    QDateTime lastUpdateCheckDate() const override { return last; }
    void checkForUpdates() override { ++checks; }
    // Calls the stored provider at reset time, which requires setFeedUrlProvider to have been
    // called earlier (UpdaterService is expected to do this).
    void resetUpdateCycleAfterShortDelay() override
    {
        ++resets;
        feedAtReset = feed();
    }
    void setFeedUrlProvider(FeedUrlProvider p) override { feed = std::move(p); }
};

QByteArray settingsFileBytes()
{
    QSettings s(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes"));
    QFile f(s.fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Fixture shared by the view tests. Members are destroyed in reverse order of declaration, so
// service goes before the updater and settings it refers to.
struct SettingsViewTest : ::testing::Test {
    UserSettings settings;
    FakeUpdater updater;
    std::unique_ptr<UpdaterService> service;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* view = nullptr;
    SettingsController* controller = nullptr;
    // Counts calls to the stubbed calendar opener installed in load().
    int calendarOpens = 0;
    // Value the stubbed calendar probe returns; it is read when the probe runs, so tests set it
    // before triggering a read or a request.
    CalendarAccess nextCalendar = CalendarAccess::notDetermined;
    // URLs handed to the stubbed opener, in call order, in place of launching a browser or mail
    // client.
    QList<QUrl> opened;

    void SetUp() override
    {
        // The service is built here rather than in the member list because it needs the
        // already-constructed updater and settings plus a base URL; the beta feed later appears as
        // this base plus "beta/appcast.xml".
        service = std::make_unique<UpdaterService>(updater, settings, QStringLiteral("https://u.example/"));
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        // Destroys the view and its animations before the engine member goes, and before the
        // settings store is wiped.
        window.reset();
        // Clears stored keys so each test starts from defaults and settingsFileBytes comparisons
        // are not skewed by earlier tests.
        QSettings(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes")).clear();
        // One test points the shared clock at a lambda that captures a local variable by
        // reference; restoring the real source here keeps later tests from calling into a finished
        // stack frame.
        MinuteClock::shared().setSource(&Instant::now);
    }

    // Builds a fresh window and view. The default height of 2600 is the value most tests use;
    // tests that need rows out of sight and scrolling pass 400 or 600.
    void load(int height = 2600)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(600, height);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lirra/Views/Settings/SettingsView.qml")));
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        // The view receives the settings object and the updater service as initial properties, so
        // its bindings see them from the first evaluation.
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&settings)},
             {QStringLiteral("updaterService"), QVariant::fromValue<QObject*>(service.get())}});
        view = qobject_cast<QQuickItem*>(object);
        ASSERT_NE(view, nullptr) << component.errorString().toStdString();
        // Owned by the window too, so that it and its running animations go with the window,
        // before the engine that made them.
        view->setParent(window.get());
        view->setParentItem(window->contentItem());
        view->setSize(window->size());
        // The controller is reached through the view's "controller" property; a null here means
        // the QML no longer exposes it as a SettingsController.
        controller = qobject_cast<SettingsController*>(view->property("controller").value<QObject*>());
        ASSERT_NE(controller, nullptr);
        // The probe is a coroutine that completes at once with the current nextCalendar, yet the
        // view still receives the status asynchronously, which is why the calendar tests wait with
        // waitUntil.
        controller->setCalendarProbe([this]() -> QCoro::Task<CalendarAccess> { co_return nextCalendar; });
        // Stands in for opening the system calendar settings and reports success.
        controller->setCalendarOpener([this] { ++calendarOpens; return true; });
        controller->setUrlOpener([this](const QUrl& url) { opened << url; });
        window->show();
        // Waits for exposure so that layout, focus and mapToScene values are real before the test
        // reads them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QQuickItem* item(const QString& name) { return qmltest::findItem(window->contentItem(), name); }
    // Scene y of an item's top-left corner, or -1 when the object name is not found, so a ">= 0"
    // check fails for a missing card.
    double yOf(const QString& name)
    {
        QQuickItem* i = item(name);
        return i ? i->mapToScene(QPointF(0, 0)).y() : -1;
    }
    // The menu's shown text of a picker row.
    QString pickerText(const QString& title)
    {
        // Picker object names replace spaces by underscores, so "Silence timeout" maps to
        // "settingsPicker_Silence_timeout_menu". "<missing>" keeps a missing menu apart from one
        // that shows empty text.
        QQuickItem* menu = item(QStringLiteral("settingsPicker_") + QString(title).replace(u' ', u'_') + QStringLiteral("_menu"));
        return menu ? menu->property("displayText").toString() : QStringLiteral("<missing>");
    }
};

} // namespace

TEST(SettingsText, SizesVersionsIdentifiersAndStatuses)
{
    // Sizes use units of 1000: 1,500,000 bytes gives "1.5 MB" and 86,016 gives "86 KB". Anything
    // below 1 KB but above zero shows as "1 KB", and zero is written out as "Zero KB".
    struct Size { qint64 bytes; const char* text; };
    for (const Size& c : {Size{1500000, "1.5 MB"}, Size{2048, "2 KB"}, Size{999, "1 KB"}, Size{0, "Zero KB"},
                          Size{2000000, "2 MB"}, Size{1250000000, "1.25 GB"}, Size{86016, "86 KB"}})
        EXPECT_EQ(settingstext::byteCount(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // An unknown stored size is shown as an em dash, which is also what the local storage row
    // shows for an unreadable folder.
    EXPECT_EQ(settingstext::storedSize(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_EQ(settingstext::storedSize(99000), QStringLiteral("99 KB"));

    EXPECT_EQ(settingstext::version(QStringLiteral("1.2"), QStringLiteral("45")), QStringLiteral("1.2 (45)"));
    // A missing version or build number is replaced by an em dash, so the parenthesised layout
    // never collapses.
    EXPECT_EQ(settingstext::version(QStringLiteral("1.2"), {}), QStringLiteral("1.2 (\u2014)"));
    EXPECT_EQ(settingstext::version({}, {}), QStringLiteral("\u2014 (\u2014)"));

    // Only spaces are replaced; "&" and "-" stay in the identifier, which is why the section is
    // found as "settingsSection_Storage_&_Sync".
    EXPECT_EQ(settingstext::identifier(QStringLiteral("settingsSection_"), QStringLiteral("Storage & Sync")),
              QStringLiteral("settingsSection_Storage_&_Sync"));
    EXPECT_EQ(settingstext::identifier(QStringLiteral("settingsToggle_"), QStringLiteral("Auto-enhance after recording")),
              QStringLiteral("settingsToggle_Auto-enhance_after_recording"));

    struct Status { CalendarAccess status; const char* text; const char* color; };
    // Each calendar access state maps to a label and a theme colour name; restricted and denied
    // share "Denied" in red, and only fullAccess uses statusGreen.
    for (const Status& c : {Status{CalendarAccess::notDetermined, "Grant Access", "textTertiary"},
                            Status{CalendarAccess::restricted, "Denied", "red"}, Status{CalendarAccess::denied, "Denied", "red"},
                            Status{CalendarAccess::fullAccess, "Granted", "statusGreen"},
                            Status{CalendarAccess::writeOnly, "Write Only", "textTertiary"},
                            Status{CalendarAccess::checking, "Unknown", "textTertiary"},
                            Status{CalendarAccess::unavailable, "Not installed", "textTertiary"},
                            Status{CalendarAccess::noAnswer, "No answer", "textTertiary"}}) {
        EXPECT_EQ(settingstext::calendarStatusText(c.status), QString::fromLatin1(c.text));
        EXPECT_EQ(settingstext::calendarStatusColor(c.status), QString::fromLatin1(c.color));
    }
}

// The last check reads like every other relative time of the app (a note's "5 minutes ago").
TEST(SettingsText, LastCheckedIsNeverOrTheAppsRelativeTime)
{
    const QLocale us(QStringLiteral("en_US"));
    // 1,800,000,000 is a multiple of 60, so offsets below land at predictable minute boundaries.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);  // on a minute
    EXPECT_EQ(settingstext::lastChecked(QDateTime(), now, us), QStringLiteral("Never"));
    // 48 seconds ago already reads "1 minute ago", and 3 hours and 100 seconds reads "3 hours
    // ago", so the value rounds to the nearest whole unit.
    EXPECT_EQ(settingstext::lastChecked(now.addSecs(-48), now, us), QStringLiteral("1 minute ago"));
    EXPECT_EQ(settingstext::lastChecked(now.addSecs(-3 * 3600 - 100), now, us), QStringLiteral("3 hours ago"));
    EXPECT_EQ(settingstext::lastChecked(now.addSecs(-5 * 60), now, us), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(settingstext::lastChecked(now.addDays(-2), now, us), QStringLiteral("2 days ago"));
    EXPECT_EQ(settingstext::lastChecked(now, now, us), QStringLiteral("now"));
    // A check after now (the clock was set back since) is never "in 5 minutes".
    EXPECT_EQ(settingstext::lastChecked(now.addSecs(5 * 60), now, us), QStringLiteral("now"));
}

TEST(SettingsController, OpensOnlyHttpsAndMail)
{
    // Only https and mailto pass; plain http, file, javascript and ftp URLs are all refused.
    EXPECT_TRUE(SettingsController::openAllowed(QUrl(QStringLiteral("https://taldrix.com/privacy"))));
    EXPECT_TRUE(SettingsController::openAllowed(QUrl(QStringLiteral("mailto:support@taldrix.com"))));
    for (const char* url : {"http://taldrix.com/privacy", "file:///etc/passwd", "javascript:alert(1)", "ftp://x/y"})
        EXPECT_FALSE(SettingsController::openAllowed(QUrl(QString::fromLatin1(url)))) << url;
}

TEST_F(SettingsViewTest, OpeningTheWindowWritesNothingAndShowsTheCardsInTheirOrder)
{
    // The bytes are read before the view exists, so any write made while building or showing it is
    // caught.
    const QByteArray before = settingsFileBytes();
    load();
    // Gives bindings and deferred handlers time to run, so a write they might make happens before
    // the comparison.
    QTest::qWait(50);
    EXPECT_EQ(settingsFileBytes(), before);

    QList<double> ys;
    // Cards are looked up by object name and must all be present, with non-decreasing scene y in
    // this order.
    for (const char* name : {"privacyTrustCard", "settingsSection_Recording", "settingsSection_Calendar",
                             "settingsSection_Storage_&_Sync", "settingsSection_Updates", "settingsSection_Appearance",
                             "settingsSection_About"}) {
        ys << yOf(QString::fromLatin1(name));
        EXPECT_GE(ys.last(), 0) << name;
    }
    EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));

    // Defaults as stored nothing: the pickers show their labels, no platform names.
    EXPECT_EQ(pickerText(QStringLiteral("Audio source")), QStringLiteral("System Audio + Mic"));
    EXPECT_EQ(pickerText(QStringLiteral("Silence timeout")), QStringLiteral("10 minutes"));
    // With nothing written to the app folder yet, the local storage row shows empty text.
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("localStorageRow"))), QString());
    EXPECT_EQ(item(QStringLiteral("cloudSyncSwitch"))->property("enabled").toBool(), false);
    // The check is skipped when no backend options are offered, so it holds on platforms where the
    // list is empty.
    if (const auto options = UserSettings::transcriptionBackendOptions(); !options.isEmpty()) {
        for (const QVariant& o : options)
            EXPECT_FALSE(o.toMap().value(QStringLiteral("label")).toString().contains(QStringLiteral("Apple")));
    }
    // Checked again after every lookup above, since reading a picker or its options must not store
    // a default.
    EXPECT_EQ(settingsFileBytes(), before);
}

TEST_F(SettingsViewTest, ControlsWriteOnlyWhenTheUserChangesThem)
{
    // A stored value with no matching option leaves the picker text empty instead of snapping to
    // an option, and the stored 7 stays as it was.
    settings.setSilenceTimeout(7);  // a value no option has
    load();
    EXPECT_EQ(pickerText(QStringLiteral("Silence timeout")), QString());
    EXPECT_EQ(settings.silenceTimeout(), 7);

    QQuickItem* menu = item(QStringLiteral("settingsPicker_Silence_timeout_menu"));
    ASSERT_NE(menu, nullptr);
    // Calling the menu's activated signal with index 1 imitates the user choosing the second
    // option, which is 5 minutes.
    QMetaObject::invokeMethod(menu, "activated", Q_ARG(int, 1));
    EXPECT_EQ(settings.silenceTimeout(), 5);
    EXPECT_EQ(pickerText(QStringLiteral("Silence timeout")), QStringLiteral("5 minutes"));

    // The lead-time row leaves with notifications off and comes back with its value.
    settings.setNotificationLeadTime(5);
    QQuickItem* lead = item(QStringLiteral("settingsPicker_Notification_lead_time"));
    ASSERT_NE(lead, nullptr);
    EXPECT_TRUE(lead->isVisible());
    QQuickItem* notifications = item(QStringLiteral("settingsToggle_Meeting_notifications_switch"));
    ASSERT_NE(notifications, nullptr);
    // The switch's checked state is set first and then toggled is emitted, matching the order of a
    // real click so the handler reads the new value.
    notifications->setProperty("checked", false);
    QMetaObject::invokeMethod(notifications, "toggled");
    EXPECT_FALSE(settings.meetingNotifications());
    EXPECT_FALSE(lead->isVisible());
    notifications->setProperty("checked", true);
    QMetaObject::invokeMethod(notifications, "toggled");
    EXPECT_TRUE(lead->isVisible());
    EXPECT_EQ(pickerText(QStringLiteral("Notification lead time")), QStringLiteral("5 minutes before"));

    // The theme: the manager first, then the stored key; the button shows its selection.
    QQuickItem* light = item(QStringLiteral("themeButton_Light"));
    ASSERT_NE(light, nullptr);
    QMetaObject::invokeMethod(light, "clicked");
    EXPECT_EQ(ThemeManager::shared().preferenceName(), QStringLiteral("Light"));
    EXPECT_EQ(settings.themePreferenceString(), QStringLiteral("Light"));
    EXPECT_TRUE(light->property("selected").toBool());
    // Choosing System moves the selection, so Light must clear its selected flag.
    QMetaObject::invokeMethod(item(QStringLiteral("themeButton_System")), "clicked");
    EXPECT_FALSE(light->property("selected").toBool());
}

TEST_F(SettingsViewTest, CalendarRowAsksAgainAndShowsTheNewStatus)
{
    nextCalendar = CalendarAccess::notDetermined;
    load();
    // Reads the status by hand after load(), so the button is visible only once the probe's
    // notDetermined has reached the view.
    controller->readCalendarStatus();
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("grantCalendarAccessButton"))->isVisible(); }));
    // The probe is changed before the click so that the re-check that follows the grant request
    // sees full access.
    nextCalendar = CalendarAccess::fullAccess;
    QMetaObject::invokeMethod(item(QStringLiteral("grantCalendarAccessButton")), "clicked");
    EXPECT_EQ(calendarOpens, 1);
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("calendarAccessStatus"))->isVisible(); }));
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("calendarAccessStatus"))), QStringLiteral("Granted"));
    nextCalendar = CalendarAccess::denied;
    // A direct request runs the probe again; the row shows the new answer without reopening the
    // window.
    controller->requestCalendarAccess();
    ASSERT_TRUE(waitUntil([&] { return qmltest::textOf(item(QStringLiteral("calendarAccessStatus"))) == QStringLiteral("Denied"); }));

    // Both links go through the stubbed opener; the displayed privacy text is the URL without its
    // scheme.
    controller->openPrivacyPolicy();
    controller->openSupport();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://taldrix.com/privacy")),
                                   QUrl(QStringLiteral("mailto:support@taldrix.com"))}));
    EXPECT_EQ(controller->privacyPolicyText(), QStringLiteral("taldrix.com/privacy"));
}

// Where the calendar service's libraries are not installed, the calendar row says so and names
// the packages, and calls it nothing denied; otherwise that line is not there. Where the service
// itself is not installed, the row names its package.
TEST_F(SettingsViewTest, WithoutTheCalendarLibrariesTheCalendarRowSaysWhatToInstall)
{
    // Hides the calendar library group from the lazy loader for this object's lifetime;
    // ASSERT_HIDDEN stops the test if hiding did not take effect.
    HiddenLibraries hidden{LazyLibraryGroup::calendars};
    ASSERT_HIDDEN(hidden);
    nextCalendar = CalendarAccess::unavailable;
    load();
    controller->readCalendarStatus();
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("calendarProblem"))->isVisible(); }));
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("calendarProblem"))),
              QStringLiteral("Calendars are unavailable: the calendar service's libraries are not installed. Install the "
                             "packages libecal-2.0-2, libedataserver-1.2-27 and libical3."));
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("calendarAccessStatus"))), QStringLiteral("Not installed"));

    // Clearing the variable lets the next read find the libraries, while the probe still answers
    // unavailable, so the message changes from the missing libraries to the missing calendar
    // service.
    qunsetenv(HiddenLibraries::kVariable);  // installed meanwhile: the next read finds them (but no service)
    controller->readCalendarStatus();
    ASSERT_TRUE(waitUntil([&] {
        return qmltest::textOf(item(QStringLiteral("calendarProblem")))
            == QStringLiteral("Calendar events need the desktop's calendar service. Install the package evolution-data-server.");
    }));
    EXPECT_TRUE(item(QStringLiteral("calendarProblem"))->isVisible());
    // Any answer other than unavailable clears the problem line.
    nextCalendar = CalendarAccess::fullAccess;
    controller->readCalendarStatus();
    ASSERT_TRUE(waitUntil([&] { return !item(QStringLiteral("calendarProblem"))->isVisible(); }));
}

TEST_F(SettingsViewTest, UpdatesCardFollowsTheServiceAndSwitchesTheChannelBeforeTheReset)
{
    // 30 seconds past a minute, so the six-minute step below lands at 6 minutes and not on a
    // rounding edge.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000 + 30, Qt::UTC);
    MinuteClock::shared().setSource([&now] { return Instant::fromDateTime(now); });
    load();
    QQuickItem* check = item(QStringLiteral("checkForUpdatesButton"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("lastCheckedText"))), QStringLiteral("Last checked: Never"));
    // The button follows the service's capability signal, and is enabled only after the updater
    // says it can check.
    emit updater.canCheckForUpdatesChanged(true);
    EXPECT_TRUE(check->isEnabled());
    QMetaObject::invokeMethod(check, "clicked");
    EXPECT_EQ(updater.checks, 1);
    // Two hours and one minute ago reads "2 hours ago".
    emit updater.lastUpdateCheckDateChanged(now.addSecs(-2 * 3600 - 60));
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("lastCheckedText"))), QStringLiteral("Last checked: 2 hours ago"));

    // Checked just now, and the window left open: the line moves on with the app's minute tick.
    emit updater.lastUpdateCheckDateChanged(now);
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("lastCheckedText"))), QStringLiteral("Last checked: now"));
    // Moving the captured time does nothing alone; the text changes only when the shared clock
    // ticks.
    now = now.addSecs(6 * 60);
    MinuteClock::shared().tick();
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("lastCheckedText"))), QStringLiteral("Last checked: 6 minutes ago"));

    QQuickItem* beta = item(QStringLiteral("settingsToggle_Include_pre-release_versions_switch"));
    ASSERT_NE(beta, nullptr);
    // Turning on pre-release versions stores the choice and restarts the update cycle exactly
    // once, with the beta feed already in effect at that moment.
    beta->setProperty("checked", true);
    QMetaObject::invokeMethod(beta, "toggled");
    EXPECT_TRUE(settings.betaUpdatesEnabled());
    EXPECT_EQ(updater.resets, 1);
    EXPECT_EQ(updater.feedAtReset, QStringLiteral("https://u.example/beta/appcast.xml"));

    QQuickItem* automatic = item(QStringLiteral("settingsToggle_Automatically_check_for_updates_switch"));
    // The automatic toggle is passed through to the updater itself, not only to the stored
    // settings.
    automatic->setProperty("checked", true);
    QMetaObject::invokeMethod(automatic, "toggled");
    EXPECT_TRUE(updater.automatic);
}

TEST_F(SettingsViewTest, OpenSettingsBringsTheLanguageModelRowIntoView)
{
    // At 400 high the language model row starts out of view, with the flickable at contentY 0.
    load(400);
    QQuickItem* row = item(QStringLiteral("languageModelRow"));
    ASSERT_NE(row, nullptr);
    QQuickItem* flick = view->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    EXPECT_EQ(flick->property("contentY").toReal(), 0.0);
    // reveal takes the row's object name, scrolls until the whole row sits inside the view, and
    // opens its set-up steps.
    QMetaObject::invokeMethod(view, "reveal", Q_ARG(QVariant, QStringLiteral("languageModelRow")));
    const QPointF inView = row->mapToItem(view, QPointF(0, 0));
    EXPECT_GT(flick->property("contentY").toReal(), 0.0);
    EXPECT_GE(inView.y(), 0.0);
    EXPECT_LT(inView.y() + row->height(), view->height());
    // Asked for from the onboarding, the row comes with its set-up steps.
    EXPECT_TRUE(qmltest::isShown(item(QStringLiteral("languageModelSetupSteps"))));
}

// The model row says in a sentence what the model is for; the other programs it may run on and
// the command that fetches the model are behind "How to set up", as steps.
TEST_F(SettingsViewTest, TheLanguageModelRowKeepsItsSetUpBehindHowToSetUp)
{
    load();
    const QString help = qmltest::textOf(item(QStringLiteral("languageModelHelp")));
    // The short help names the purpose only; program names, the fetch command and URLs must not
    // appear in it or in the row.
    EXPECT_TRUE(help.contains(QStringLiteral("Enhanced notes"))) << help.toStdString();
    for (const char* word : {"Ollama", "llama", "pull", "OpenAI", "http"})
        EXPECT_FALSE(help.contains(QString::fromLatin1(word), Qt::CaseInsensitive)) << word;
    EXPECT_FALSE(qmltest::textOf(item(QStringLiteral("languageModelRow"))).contains(QStringLiteral("http")));

    QQuickItem* link = item(QStringLiteral("languageModelSetupLink"));
    QQuickItem* steps = item(QStringLiteral("languageModelSetupSteps"));
    ASSERT_TRUE(link && steps);
    EXPECT_TRUE(qmltest::isShown(link));
    EXPECT_EQ(link->property("text").toString(), QStringLiteral("How to set up"));
    EXPECT_FALSE(qmltest::isShown(steps));
    // The link is given focus as if by Tab and then pressed with Return, so the keyboard path is
    // what opens the steps.
    link->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(steps); }));
    // The steps must show the endpoint and model currently configured through the environment, so
    // the test reads the same config rather than fixed strings.
    const auto config = LocalLanguageModelClient::configFromEnvironment();
    const QString text = qmltest::textOf(steps);
    EXPECT_TRUE(text.contains(config.endpoint.toString())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ollama pull ") + config.model)) << text.toStdString();
    // Space on the still-focused link closes the steps again.
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !qmltest::isShown(steps); }));
}


// Tab to a control out of sight scrolls it into view, down and back up.
TEST_F(SettingsViewTest, TheFocusedControlIsAlwaysInView)
{
    load(400);
    QQuickItem* flick = view->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    // True when the control's whole height lies within the view's visible area.
    auto inView = [&](QQuickItem* control) {
        const QPointF at = control->mapToItem(view, QPointF(0, 0));
        return at.y() >= 0 && at.y() + control->height() <= view->height();
    };
    QQuickItem* low = item(QStringLiteral("settingsToggle_Auto-create_meetings_switch"));
    ASSERT_NE(low, nullptr);
    ASSERT_FALSE(inView(low));
    // Tab focus on a control below the fold must scroll the flickable far enough to show it whole.
    low->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(inView(low)) << "contentY " << flick->property("contentY").toReal();
    // ... and it shows that it has the focus.
    auto ringShown = [](QQuickItem* control) {
        return qmltest::isShown(qmltest::findItem(control, QStringLiteral("focusRing")));
    };
    EXPECT_TRUE(ringShown(low));

    // This control is near the top, so after the scroll down it is out of view above, and back-tab
    // focus must scroll up.
    QQuickItem* high = item(QStringLiteral("settingsToggle_Show_floating_indicator_switch"));
    ASSERT_NE(high, nullptr);
    ASSERT_FALSE(inView(high));
    high->forceActiveFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(inView(high)) << "contentY " << flick->property("contentY").toReal();
    EXPECT_TRUE(ringShown(high));
    // Only the control with focus shows its ring; the one that lost focus hides it.
    EXPECT_FALSE(ringShown(low));
}

// "Local storage" is everything the app keeps in its folder (the database and its journal, the
// recordings, the models), read off the main thread, never through a link, and read anew on
// request; a folder that cannot be read shows "—".
TEST_F(SettingsViewTest, TheLocalStorageRowCountsEverythingTheAppStores)
{
    // The app's real data folder is emptied and refilled here, so this test depends on it pointing
    // at a test location.
    const QString app = *AppPaths::applicationFolder();
    QTemporaryDir outside;
    auto write = [](const QString& path, qint64 bytes) { ASSERT_TRUE(writeFileOfSize(path, bytes)) << path.toStdString(); };
    QDir(app).removeRecursively();
    // Files add up to 90,000 + 4,000 + 5,000 = 99,000 bytes, shown as "99 KB". The 3,000,000-byte
    // file reached through the B.m4a link is not counted.
    write(app + "/lirra.sqlite3", 90000);
    write(app + "/lirra.sqlite3-wal", 4000);
    write(app + "/recordings/A.m4a", 5000);
    write(outside.filePath("big"), 3000000);
    ASSERT_TRUE(QFile::link(outside.filePath("big"), app + "/recordings/B.m4a"));
    load();
    auto shown = [&] { return item(QStringLiteral("localStorageRow"))->property("value").toString(); };
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringLiteral("99 KB"); })) << shown().toStdString();

    // Adds 1,500,000 bytes for 1,599,000 in all, which shows as "1.6 MB" only after refresh()
    // reads the folder again.
    write(app + "/whisper-models/ggml-tiny.bin", 1500000);
    controller->refresh();
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringLiteral("1.6 MB"); })) << shown().toStdString();

    QDir(app).removeRecursively();
    // The folder itself is replaced by a link, which must not be followed, so the row falls back
    // to the em dash.
    ASSERT_TRUE(QFile::link(outside.path(), app));
    controller->refresh();
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringLiteral("\u2014"); })) << shown().toStdString();
    // Removes the link so the app folder path is free again for later tests.
    QFile::remove(app);
}

// In the window at its narrowest, every choice of every picker shows whole ("System Audio + Mic"
// was cut to "System Audio …").
TEST_F(SettingsViewTest, EveryChoiceOfEveryPickerShowsWholeInTheNarrowestWindow)
{
    load();
    // Both the window and the view are narrowed, since the view was sized once in load() and does
    // not follow the window.
    window->resize(500, window->height());  // the settings window's minimum width
    view->setWidth(500);
    for (const char* title : {"Transcription engine", "Audio source", "Silence timeout", "Notification lead time"}) {
        const QString name = QStringLiteral("settingsPicker_") + QString::fromLatin1(title).replace(u' ', u'_');
        QQuickItem* picker = item(name);
        QQuickItem* value = item(name + QStringLiteral("_value"));
        ASSERT_TRUE(picker && value) << title;
        const QVariantList options = picker->property("options").toList();
        ASSERT_FALSE(options.isEmpty()) << title;
        for (const QVariant& option : options) {
            const QVariantMap o = option.toMap();
            // Sets each option's value directly, then waits briefly for the text to re-lay out
            // before reading its label and truncated flag.
            picker->setProperty("value", o.value(QStringLiteral("value")));
            QTest::qWait(20);
            EXPECT_EQ(qmltest::textOf(value), o.value(QStringLiteral("label")).toString()) << title;
            EXPECT_FALSE(value->property("truncated").toBool()) << title << ": " << qPrintable(qmltest::textOf(value));
        }
    }
}

// A picker whose title and chosen label are long: the title wraps and shows whole, the label
// ends in an ellipsis and shows whole in its tooltip and accessible description.
TEST_F(SettingsViewTest, APickerShowsItsWholeTitleAndItsWholeLabelOnRequest)
{
    window = std::make_unique<QQuickWindow>();
    // A window 452 wide, with the row declared at that width, models one row of the narrowest
    // settings window.
    window->resize(452, 200);  // a row of the settings window at its narrowest
    QQmlComponent component(&engine);
    // The row is built alone from inline QML with a long title and a long first label, so its
    // wrapping and eliding are checked apart from the rest of the view.
    component.setData(R"QML(
import QtQuick
import QtQuick.Layouts
import Lirra.Views.Settings
ColumnLayout {
    width: 452
    SettingsPickerRow {
        title: "Transcription engine used for new recordings"
        icon: "waveform"
        options: [{ value: "auto", label: "Automatic (the system recogniser when it has this language's model)" },
                  { value: "whisper", label: "Whisper" }]
        value: "auto"
    }
})QML", QUrl(QStringLiteral("qrc:/test/Picker.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(root, nullptr);
    root->setParent(window.get());
    root->setParentItem(window->contentItem());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(50);

    QQuickItem* title = item(QStringLiteral("settingsPicker_Transcription_engine_used_for_new_recordings_title"));
    QQuickItem* menu = item(QStringLiteral("settingsPicker_Transcription_engine_used_for_new_recordings_menu"));
    QQuickItem* value = item(QStringLiteral("settingsPicker_Transcription_engine_used_for_new_recordings_value"));
    ASSERT_TRUE(title && menu && value);
    EXPECT_FALSE(title->property("truncated").toBool());
    // Wrapping onto more than one line is what lets the long title show whole.
    EXPECT_GT(title->property("lineCount").toInt(), 1);
    // Beside the menu, never under it.
    EXPECT_LE(title->mapToScene(QPointF(title->width(), 0)).x(), menu->mapToScene(QPointF(0, 0)).x());
    const QString label = QStringLiteral("Automatic (the system recogniser when it has this language's model)");
    EXPECT_EQ(qmltest::textOf(value), label);
    EXPECT_TRUE(value->property("truncated").toBool());
    // The attached ToolTip and Accessible properties need the menu's QML context to be read from
    // C++.
    EXPECT_EQ(QQmlProperty(menu, QStringLiteral("ToolTip.text"), qmlContext(menu)).read().toString(), label);
    EXPECT_EQ(QQmlProperty(menu, QStringLiteral("Accessible.description"), qmlContext(menu)).read().toString(), label);
    // The open list is wider than the menu, so the label reads whole there.
    QObject* popup = menu->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_GT(popup->property("width").toReal(), menu->width());
}

// Every text of the settings window reads well in both themes.
// Every control Tab reaches shows that it has the focus, in both themes: the Appearance buttons
// too, which Space and Return press alike (the window's Return, as the settings window has it).
TEST_F(SettingsViewTest, EveryTabStopShowsItsRingInBothThemes)
{
    // The theme is set before each load so the view is built in that theme; the window is reset at
    // the end of each pass so the next pass starts afresh.
    for (const char* theme : {"Light", "Dark"}) {
        SCOPED_TRACE(theme);
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        load(600);
        QQuickItem* first = item(QStringLiteral("settingsPicker_Transcription_engine_menu"));
        ASSERT_NE(first, nullptr);
        first->forceActiveFocus(Qt::TabFocusReason);
        // An empty joined list means every tab stop showed its focus ring; otherwise the names
        // appear in the failure message.
        EXPECT_EQ(qmltest::tabStopsWithoutRing(window.get()).join(QStringLiteral("; ")).toStdString(), "");
        window.reset();
    }
    // ThemeManager is shared across tests, so the preference goes back to Light afterwards.
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));
}

TEST_F(SettingsViewTest, TheAppearanceButtonsShowTheirRingAndSpaceAndReturnPressThem)
{
    load(600);
    // Attaches the dialog key handling to the window, so Return and Enter reach it as they do in
    // the real settings window.
    DialogKeys::qmlAttachedProperties(window.get());  // the settings window's keys
    const ThemePreference before = ThemeManager::shared().preference();
    QQuickItem* system = item(QStringLiteral("themeButton_System"));
    ASSERT_NE(system, nullptr);
    // Back-tab focus puts System in its focused state with a visible ring before the first Tab
    // moves on.
    system->forceActiveFocus(Qt::BacktabFocusReason);
    const struct {
        const char* button;
        Qt::Key key;
        ThemePreference chosen;
    } presses[] = {{"themeButton_Light", Qt::Key_Space, ThemePreference::light},
                   {"themeButton_Dark", Qt::Key_Return, ThemePreference::dark},
                   {"themeButton_Dark", Qt::Key_Enter, ThemePreference::dark}};
    QQuickItem* focused = system;
    EXPECT_TRUE(qmltest::showsFocus(focused));
    for (const auto& press : presses) {
        SCOPED_TRACE(press.button);
        QQuickItem* button = item(QString::fromLatin1(press.button));
        ASSERT_NE(button, nullptr);
        if (focused != button) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            ASSERT_TRUE(button->hasActiveFocus());
            EXPECT_TRUE(qmltest::showsFocus(button));
            EXPECT_FALSE(qmltest::showsFocus(focused));
            focused = button;
        }
        // Resetting to System before each key makes every expected change observable, even when
        // the same button is pressed twice.
        ThemeManager::shared().setPreference(ThemePreference::system);
        QTest::keyClick(window.get(), press.key);
        EXPECT_EQ(ThemeManager::shared().preference(), press.chosen);
        EXPECT_TRUE(qmltest::showsFocus(button)) << "the ring stays on after the theme changed";
    }
    // Puts back the preference found at the start, since the manager outlives the test.
    ThemeManager::shared().setPreference(before);
}

TEST_F(SettingsViewTest, TheTextsAreReadableInBothThemes)
{
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        load();
        QTest::qWait(50);
        // An empty report means no text in the view failed the readability check in this theme.
        EXPECT_EQ(qmltest::unreadableReport(view), "");
        window.reset();
    }
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));
}

namespace {

// Serves one file on 127.0.0.1, or answers 404.
class FileServer : public QObject {
public:
    // Listens on a free localhost port. Each connection is parented to this object, so sockets are
    // destroyed with the server.
    explicit FileServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // Answers only once a chunk contains the blank line that ends the request
                    // headers; the request itself is otherwise ignored.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // With missing set, every request gets 404 and a two-byte body; otherwise it
                    // gets 200 and the stored bytes. Connection: close plus the disconnect end
                    // each exchange after one reply.
                    const QByteArray body = missing ? QByteArray("no") : m_body;
                    socket->write("HTTP/1.1 " + QByteArray(missing ? "404 X" : "200 OK") + "\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // The port is the one chosen by listen(); the "/m" path is fixed because any path gets the
    // same file.
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/m").arg(m_server.serverPort())); }
    // Read at each request, so a test can switch between failing and serving without restarting
    // the server.
    bool missing = false;

private:
    QTcpServer m_server;
    QByteArray m_body;
};

}  // namespace

// The engine picker shows each engine's whole name, the help says what each is good for, and
// the model's download is one press away, with its progress, its failure and Try Again.
TEST_F(SettingsViewTest, TheTranscriptionEngineSectionOffersTheWhisperModel)
{
    QTemporaryDir models;
    // A 2,500,000-byte body; the catalog entry below carries its size and SHA-256 hex, so a
    // successful download must match both.
    const QByteArray file(2500000, 'm');
    FileServer server(file);
    WhisperModelDownload::Config config;
    config.modelName = QStringLiteral("openai_whisper-tiny");
    config.folder = models.path();
    config.downloader.baseUrl = server.baseUrl();
    config.downloader.catalog.add({config.modelName, "ggml-tiny.bin", file.size(),
                                   QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()});
    WhisperModelDownload download(config);
    // The download object first checks its folder; waiting for that to finish keeps the view from
    // starting in the checking state.
    ASSERT_TRUE(waitUntil([&] { return !download.isChecking(); }));

    load();
    // The model is attached after load(), so the section must react to a model that arrives late.
    controller->setWhisperModel(&download);
    const QString menuName = QStringLiteral("settingsPicker_Transcription_engine_menu");
    QQuickItem* menu = item(menuName);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pickerText(QStringLiteral("Transcription engine")), QStringLiteral("Automatic"));
    QStringList labels;
    for (const QVariant& o : UserSettings::transcriptionBackendOptions())
        labels << o.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{"Automatic", "PocketSphinx", "Whisper"}));
    // Room for the longest label: nothing is cut.
    EXPECT_GE(menu->width(), menu->property("implicitContentWidth").toReal() + menu->property("leftPadding").toReal() +
                                 menu->property("rightPadding").toReal() - 0.5);
    const QString help = qmltest::textOf(item(QStringLiteral("transcriptionEngineHelp")));
    EXPECT_TRUE(help.contains("Whisper: accurate, runs on this computer, needs a one-time 78 MB download"));
    EXPECT_TRUE(help.contains("PocketSphinx: works offline at once, US English only, much less accurate"));
    EXPECT_FALSE(help.contains("%"));
    EXPECT_FALSE(help.contains("words in four"));

    QQuickItem* start = item(QStringLiteral("downloadWhisperModelButton"));
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(qmltest::isShown(start));
    // The catalog size of 2,500,000 bytes appears in the button as "about 3 MB".
    EXPECT_EQ(start->property("text").toString(), QStringLiteral("Download Whisper model (about 3 MB)"));
    EXPECT_FALSE(qmltest::isShown(item(QStringLiteral("whisperModelProgressBar"))));

    // A failure, then Try Again.
    server.missing = true;
    QMetaObject::invokeMethod(start, "clicked");
    EXPECT_TRUE(download.isDownloading());
    // The download runs over a real socket, so the wait allows up to 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return download.isFailed(); }, 20000));
    QQuickItem* status = item(QStringLiteral("whisperModelStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(qmltest::textOf(status), WhisperModelDownload::failureText(WhisperModelDownload::Failure::serverError));
    QQuickItem* retry = item(QStringLiteral("retryWhisperModelButton"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(waitUntil([&] { return qmltest::isShown(retry); }));
    EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Try Again"));
    // While the retry button is shown, the first download button is hidden.
    EXPECT_FALSE(qmltest::isShown(start));

    // Serving again before the retry lets the second attempt finish and pass the size and hash
    // checks.
    server.missing = false;
    QMetaObject::invokeMethod(retry, "clicked");
    ASSERT_TRUE(waitUntil([&] { return download.isReady(); }, 20000));
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("whisperModelStatus"))), QStringLiteral("The Whisper model is on this computer."));
    EXPECT_FALSE(qmltest::isShown(item(QStringLiteral("downloadWhisperModelButton"))));
    EXPECT_FALSE(qmltest::isShown(item(QStringLiteral("whisperModelProgressBar"))));
}

// While the download runs: a bar that moves, the bytes, Cancel.
TEST_F(SettingsViewTest, ADownloadUnderWayShowsItsProgressAndCanBeCancelled)
{
    QTemporaryDir models;
    // Accepts the connection and never replies, so the download stays in progress for as long as
    // the test needs.
    QTcpServer stalled;  // takes the connection and never answers
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    WhisperModelDownload::Config config;
    config.modelName = QStringLiteral("openai_whisper-tiny");
    config.folder = models.path();
    config.downloader.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/m").arg(stalled.serverPort()));
    WhisperModelDownload download(config);
    ASSERT_TRUE(waitUntil([&] { return !download.isChecking(); }));
    load();
    controller->setWhisperModel(&download);
    QMetaObject::invokeMethod(item(QStringLiteral("downloadWhisperModelButton")), "clicked");
    QQuickItem* bar = item(QStringLiteral("whisperModelProgressBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(waitUntil([&] { return qmltest::isShown(bar); }));
    // With no catalog entry added and no bytes received, the status still shows a total and zero
    // progress.
    EXPECT_EQ(qmltest::textOf(item(QStringLiteral("whisperModelStatus"))), QStringLiteral("0.0 MB of 77.7 MB"));
    QQuickItem* cancel = item(QStringLiteral("cancelWhisperModelButton"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel"));
    QMetaObject::invokeMethod(cancel, "clicked");
    // Cancel returns the model to missing right away, with no wait needed, and the view then
    // offers the download button again and hides the bar.
    EXPECT_EQ(download.state(), WhisperModelDownload::State::missing);
    EXPECT_TRUE(waitUntil([&] { return qmltest::isShown(item(QStringLiteral("downloadWhisperModelButton"))); }));
    EXPECT_FALSE(qmltest::isShown(bar));
}
