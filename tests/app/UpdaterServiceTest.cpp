/*
 * Tests how the update parts fit together, with an updater whose reports the test controls.
 * UpdaterService reads that updater when it is built, then mirrors its later reports and signals
 * only real changes. It gives the updater a feed provider that follows the beta setting, and
 * writes values back only when they differ. UpdateCommand enables and triggers from the service.
 * The UpdateDialogs tests drive the QML windows through clicks, Return, Escape and close, and
 * check which choice each one passes to the callback.
 */
#include "app/UpdateCommand.h"
#include "app/UpdateDialogs.h"
#include "app/UpdaterService.h"
#include "design/ThemeManager.h"
#include "platform/updates/IUpdater.h"
#include "settings/UserSettings.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An updater whose reports the test makes; counts what the service asks of it.
class FakeUpdater : public IUpdater {
public:
    // The test sets these reports, before or after building the service, and the service reads
    // them through the const getters below.
    bool canCheck = false;
    bool automatic = false;
    QDateTime last;
    StartResult startResult;
    // Counts the service's calls, so each test can prove which calls happened: for example,
    // automaticWrites shows whether a setter's value reached the updater.
    int starts = 0, checks = 0, resets = 0, automaticWrites = 0;
    // Holds the provider the service installs when it is built; each call gives the feed address
    // for the beta setting at that moment.
    FeedUrlProvider feed;

    StartResult start() override { ++starts; return startResult; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    // Counts every write, even one with an unchanged value, but signals only on a change, so the
    // service getting its own change back can be checked for a loop.
    void setAutomaticallyChecksForUpdates(bool v) override
    {
        ++automaticWrites;
        if (v == automatic)
            return;
        automatic = v;
        emit automaticallyChecksForUpdatesChanged(v);  // the echo
    }
    QDateTime lastUpdateCheckDate() const override { return last; }
    void checkForUpdates() override { ++checks; }
    void resetUpdateCycleAfterShortDelay() override { ++resets; }
    void setFeedUrlProvider(FeedUrlProvider p) override { feed = std::move(p); }
};

} // namespace

TEST(UpdaterService, FeedAddressFollowsTheBetaSettingAtEveryRequest)
{
    UserSettings settings;
    FakeUpdater updater;
    // The service joins the base with release/ or beta/ and appcast.xml, so the base needs its
    // trailing slash, as the production constant is checked to have below.
    UpdaterService service(updater, settings, QStringLiteral("https://u.example/"));
    ASSERT_TRUE(bool(updater.feed));
    // The provider reads the setting at each call: beta off gives the release path, and after the
    // setting flips the very next call gives the beta path.
    EXPECT_EQ(updater.feed(), QStringLiteral("https://u.example/release/appcast.xml"));
    settings.setBetaUpdatesEnabled(true);
    EXPECT_EQ(updater.feed(), QStringLiteral("https://u.example/beta/appcast.xml"));
    settings.setBetaUpdatesEnabled(false);
    // feedURLString returns the same address as the provider.
    EXPECT_EQ(service.feedURLString(), QStringLiteral("https://u.example/release/appcast.xml"));
    // The production address is https and ends in "/".
    EXPECT_TRUE(QString::fromLatin1(UpdaterService::kUpdateBaseUrl).startsWith(QLatin1String("https://")));
    EXPECT_TRUE(QString::fromLatin1(UpdaterService::kUpdateBaseUrl).endsWith(u'/'));
}

TEST(UpdaterService, MirrorsTheUpdaterAndWritesBackOnlyRealChanges)
{
    UserSettings settings;
    FakeUpdater updater;
    updater.automatic = true;  // the initial report turns false into true and writes it back
    UpdaterService service(updater, settings);
    // Construction calls start exactly once.
    EXPECT_EQ(updater.starts, 1);
    EXPECT_TRUE(service.automaticallyChecksForUpdates());
    // The one write is the construction's; it carries the value the updater already has, so the
    // updater returns early and sends no signal back.
    EXPECT_EQ(updater.automaticWrites, 1);
    EXPECT_FALSE(service.canCheckForUpdates());

    QSignalSpy autoSpy(&service, &UpdaterService::automaticallyChecksForUpdatesChanged);
    service.setAutomaticallyChecksForUpdates(true);  // same value: silent, nothing written
    EXPECT_EQ(autoSpy.count(), 0);
    EXPECT_EQ(updater.automaticWrites, 1);
    service.setAutomaticallyChecksForUpdates(false);  // new value: once, and the echo stops
    EXPECT_EQ(autoSpy.count(), 1);
    // Exactly one more write: the updater signals the new value back, and the service, already
    // holding it, neither writes again nor signals again.
    EXPECT_EQ(updater.automaticWrites, 2);
    EXPECT_FALSE(updater.automatic);

    QSignalSpy canSpy(&service, &UpdateCheckSource::canCheckForUpdatesChanged);
    // Two identical reports give one signal, because the service emits only when its mirrored
    // value changes.
    emit updater.canCheckForUpdatesChanged(true);
    emit updater.canCheckForUpdatesChanged(true);
    EXPECT_EQ(canSpy.count(), 1);
    EXPECT_TRUE(service.canCheckForUpdates());

    QSignalSpy dateSpy(&service, &UpdaterService::lastUpdateCheckDateChanged);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // Dates follow the same rule: a repeated equal date is not signalled again.
    emit updater.lastUpdateCheckDateChanged(when);
    emit updater.lastUpdateCheckDateChanged(when);
    EXPECT_EQ(dateSpy.count(), 1);
    EXPECT_EQ(service.lastUpdateCheckDate(), when);
    emit updater.lastUpdateCheckDateChanged(QDateTime());  // a report without a date clears it
    EXPECT_EQ(dateSpy.count(), 2);
    EXPECT_FALSE(service.lastUpdateCheckDate().isValid());

    // The command follows the service; its action asks the updater.
    UpdateCommand command(&service);
    // The command's enabled state follows canCheckForUpdates, and trigger returns whether it asked
    // the updater to check, so a disabled trigger leaves checks at 1.
    EXPECT_TRUE(command.isEnabled());
    EXPECT_TRUE(command.trigger());
    EXPECT_EQ(updater.checks, 1);
    emit updater.canCheckForUpdatesChanged(false);
    EXPECT_FALSE(command.isEnabled());
    EXPECT_FALSE(command.trigger());
    EXPECT_EQ(updater.checks, 1);
    // Passed straight through to the updater.
    service.resetUpdateCycleAfterShortDelay();
    EXPECT_EQ(updater.resets, 1);

    // A report after the service has gone is ignored.
    auto* gone = new UpdaterService(updater, settings);
    delete gone;
    emit updater.canCheckForUpdatesChanged(false);
}

TEST(UpdaterService, AFailedStartIsLoggedOnceAndLeavesAUsableService)
{
    UserSettings settings;
    FakeUpdater updater;
    // A failed start with a reason: the service logs one critical message that includes the
    // reason, and still keeps the updater.
    updater.startResult = {false, QStringLiteral("no key")};
    // Built before the service so that the constructor's message is captured.
    LogCapture log;
    UpdaterService service(updater, settings);
    const QStringList errors = log.messages("UpdaterService", QtCriticalMsg);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("failed to start")));
    EXPECT_TRUE(errors.first().contains(QStringLiteral("no key")));
    EXPECT_EQ(service.updater(), &updater);
    EXPECT_FALSE(service.canCheckForUpdates());
}

TEST(UpdateDialogs, ShowsTheFoundUpdateAsPlainTextAndAnswersWithItsButtons)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    UpdateDialogs dialogs(engine);
    updates::AppcastItem item;
    item.version = QStringLiteral("0.2.0");
    item.shortVersionString = QStringLiteral("0.2");
    item.releaseNotes = QStringLiteral("<img src=\"http://127.0.0.1:9/x\"> <b>Faster</b>");
    std::optional<UpdateUserDriver::Choice> answer;
    // The callback receives the person's choice; answer stays empty until a button, key or close
    // produces one.
    dialogs.showUpdateFound(item, QStringLiteral("0.1.0"), updates::NotifyReason::None, [&](UpdateUserDriver::Choice c) { answer = c; });
    QQuickWindow* window = dialogs.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The message shows shortVersionString; the exact message checked further down has 0.2, not
    // 0.2.0.
    EXPECT_TRUE(dialogs.message().contains(QStringLiteral("0.2")));
    QQuickItem* notes = qmltest::findItem(window->contentItem(), QStringLiteral("updateReleaseNotes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(qmltest::isShown(notes));
    QQuickItem* install = qmltest::findItem(window->contentItem(), QStringLiteral("installUpdateButton"));
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(qmltest::textOf(install), QStringLiteral("Install Update"));
    // LIRRA_SCREENSHOT_DIR set: keep a picture of the window for a person to look at.
    if (const QString shots = qEnvironmentVariable("LIRRA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const ThemePreference before = ThemeManager::shared().preference();
        for (ThemePreference theme : {ThemePreference::light, ThemePreference::dark}) {
            ThemeManager::shared().setPreference(theme);
            for (auto reason : {updates::NotifyReason::None, updates::NotifyReason::PackageManager}) {
                dialogs.showUpdateFound(item, QStringLiteral("0.1.0"), reason, [&](UpdateUserDriver::Choice c) { answer = c; });
                // Gives the window time to repaint in the new theme before the grab.
                QTest::qWait(100);
                window->grabWindow().save(QStringLiteral("%1/update-found-%2-%3.png")
                                              .arg(shots, QLatin1String(reason == updates::NotifyReason::None ? "install" : "package"),
                                                   QLatin1String(theme == ThemePreference::light ? "light" : "dark")));
            }
        }
        ThemeManager::shared().setPreference(before);
    }
    // Invoking clicked stands for a press; on the update question this button answers Install.
    QMetaObject::invokeMethod(install, "clicked");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::Install);

    // Where the copy cannot replace itself the message says why in one line and the button
    // opens the release page; the package's copy is the package manager's to update.
    dialogs.showUpdateFound(item, QStringLiteral("0.1.0"), updates::NotifyReason::PackageManager,
                            [&](UpdateUserDriver::Choice c) { answer = c; });
    EXPECT_EQ(qmltest::textOf(install), QStringLiteral("Open Release Page"));
    EXPECT_EQ(dialogs.message(), QStringLiteral("Lirra Notes 0.2 is now available — you have 0.1.0. "
                                                "This copy is updated by your package manager."));
    for (auto reason : {updates::NotifyReason::Flatpak, updates::NotifyReason::ReadOnly, updates::NotifyReason::SharedFolder,
                        updates::NotifyReason::NotABundle}) {
        dialogs.showUpdateFound(item, QStringLiteral("0.1.0"), reason, [&](UpdateUserDriver::Choice c) { answer = c; });
        // notifyLine gives each reason its one-line explanation, which ends the message; no
        // newline anywhere keeps the message to one line.
        EXPECT_TRUE(dialogs.message().endsWith(UpdateDialogs::notifyLine(reason))) << dialogs.message().toStdString();
        EXPECT_FALSE(dialogs.message().contains(u'\n'));
        EXPECT_EQ(qmltest::textOf(install), QStringLiteral("Open Release Page"));
    }
    // Closing the window on the question means "later".
    dialogs.close();
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::RemindLater);

    int cancelled = 0;
    // 1500000 of 3000000 bytes gives progress 0.5 and decimal megabytes, 1.5 MB of 3.0 MB; closing
    // this window calls the cancel callback once.
    dialogs.showDownloadProgress(1500000, 3000000, [&] { ++cancelled; });
    EXPECT_DOUBLE_EQ(dialogs.progress(), 0.5);
    EXPECT_EQ(dialogs.progressText(), QStringLiteral("1.5 MB of 3.0 MB"));
    dialogs.close();
    EXPECT_EQ(cancelled, 1);
    // dismiss hides the window.
    dialogs.dismiss();
    EXPECT_FALSE(window->isVisible());
}

// Return presses the focused button of the window, and its highlighted one when no button has
// the focus; Escape closes it as the title bar does (on the question: "later").
TEST(UpdateDialogs, ReturnPressesTheFocusedButtonEscapeCloses)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    UpdateDialogs dialogs(engine);
    updates::AppcastItem item;
    item.version = QStringLiteral("0.2.0");
    std::optional<UpdateUserDriver::Choice> answer;
    // Clears the previous answer before each question, so each check sees only what this keypress
    // produced.
    const auto ask = [&] {
        answer.reset();
        dialogs.showUpdateFound(item, QStringLiteral("0.1.0"), updates::NotifyReason::None,
                                [&](UpdateUserDriver::Choice c) { answer = c; });
    };
    ask();
    QQuickWindow* window = dialogs.window();
    ASSERT_NE(window, nullptr);
    // Keys are sent only once the window is exposed.
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    QQuickItem* later = qmltest::findItem(window->contentItem(), QStringLiteral("remindMeLaterButton"));
    ASSERT_NE(later, nullptr);
    // With the later button focused, Return answers RemindLater instead of the highlighted
    // Install.
    later->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::RemindLater);

    ask();
    // Once focus is removed, Return falls to the highlighted button, Install.
    later->setFocus(false);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::Install);

    ask();
    // Escape acts as closing does on the question: RemindLater.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::RemindLater);
    dialogs.dismiss();
}

// A check on the package's copy: one line on who updates it, the release page and OK; the
// line is the window's heading, read as such.
TEST(UpdateDialogs, APackageCopySaysInOneLineWhoUpdatesIt)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    UpdateDialogs dialogs(engine);
    std::optional<UpdateUserDriver::Choice> answer;
    // The reason's line becomes the title and the message is left empty; the test then expects
    // only the title, the release-page button and OK to be visible.
    dialogs.showUpdatedElsewhere(updates::NotifyReason::PackageManager, [&](UpdateUserDriver::Choice c) { answer = c; });
    QQuickWindow* window = dialogs.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialogs.title(), QStringLiteral("This copy is updated by your package manager."));
    EXPECT_TRUE(dialogs.message().isEmpty());
    // Returns the item only when it exists and is shown, so both a missing item and a hidden one
    // read as nullptr.
    auto shown = [&](const char* name) {
        QQuickItem* item = qmltest::findItem(window->contentItem(), QString::fromLatin1(name));
        return item && qmltest::isShown(item) ? item : nullptr;
    };
    ASSERT_NE(shown("updateTitle"), nullptr);
    EXPECT_EQ(shown("updateMessage"), nullptr);
    EXPECT_EQ(shown("remindMeLaterButton"), nullptr);
    EXPECT_EQ(shown("skipThisVersionButton"), nullptr);
    EXPECT_EQ(shown("updateProgress"), nullptr);
    QQuickItem* open = shown("installUpdateButton");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(qmltest::textOf(open), QStringLiteral("Open Release Page"));
    QQuickItem* ok = shown("updateOkButton");
    ASSERT_NE(ok, nullptr);
    if (const QString shots = qEnvironmentVariable("LIRRA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const ThemePreference before = ThemeManager::shared().preference();
        for (ThemePreference theme : {ThemePreference::light, ThemePreference::dark}) {
            ThemeManager::shared().setPreference(theme);
            QTest::qWait(100);
            window->grabWindow().save(QStringLiteral("%1/update-package-%2.png")
                                          .arg(shots, QLatin1String(theme == ThemePreference::light ? "light" : "dark")));
        }
        ThemeManager::shared().setPreference(before);
    }
    // The release-page button answers Install, the same choice as installing in the update-found
    // dialog.
    QMetaObject::invokeMethod(open, "clicked");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::Install);

    answer.reset();
    dialogs.showUpdatedElsewhere(updates::NotifyReason::Flatpak, [&](UpdateUserDriver::Choice c) { answer = c; });
    EXPECT_EQ(dialogs.title(), QStringLiteral("This copy is updated by Flatpak."));
    // ok was found on the first show and still answers after the second, so the same window is
    // reused; OK answers RemindLater.
    QMetaObject::invokeMethod(ok, "clicked");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, UpdateUserDriver::Choice::RemindLater);
    dialogs.dismiss();
}

TEST(UpdateDialogs, ByteCountsInDecimalUnits)
{
    // Decimal units: 2048 is 2.0 KB, and counts below 1000 stay in bytes; 78 MB has no decimal,
    // while 2.0 KB and 1.5 GB have one.
    EXPECT_EQ(UpdateDialogs::byteText(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(UpdateDialogs::byteText(2048), QStringLiteral("2.0 KB"));
    EXPECT_EQ(UpdateDialogs::byteText(78000000), QStringLiteral("78 MB"));
    EXPECT_EQ(UpdateDialogs::byteText(1500000000), QStringLiteral("1.5 GB"));
}
