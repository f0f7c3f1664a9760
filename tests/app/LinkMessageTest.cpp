// An address that could not be opened is shown for the user to copy: the window's texts, the
// address as plain selectable text, Copy by Return, Escape, the keyboard back where it was;
// and the settings window's links go through the app's one opener.
#include "FakeShellViewModel.h"
#include "app/AppController.h"
#include "app/LinkMessage.h"
#include "app/NoUpdater.h"
#include "settings/UserSettings.h"
#include "design/ThemeManager.h"
#include "platform/foundation/LinkOpener.h"
#include "views/settings/SettingsController.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>


using qmltest::findItem;

namespace {

struct LinkMessageTest : ::testing::Test {
    QQmlEngine engine;
    // Nothing on this desktop opens an address.
    LinkOpener opener{[](const QUrl&, std::function<void(bool)> done) { done(false); }};
    std::unique_ptr<LinkMessage> message;

    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        message = std::make_unique<LinkMessage>(engine, opener);
    }
    void TearDown() override { message.reset(); }
    QQuickItem* item(const char* name) const { return findItem(message->window()->contentItem(), QString::fromLatin1(name)); }
    static QString accessibleName(QQuickItem* item)
    {
        QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    }
    bool ringOn(const char* name) const
    {
        QQuickItem* ring = findItem(item(name), QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    }
    // Opens `url` from the window `from`, which has the keyboard, and waits for the message.
    QQuickWindow* failToOpen(const QUrl& url, QWindow& from)
    {
        from.show();
        from.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&from));
        opener.open(url);
        waitUntil([&] { return message->window() && message->window()->isVisible(); });
        QQuickWindow* w = message->window();
        if (w)
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
};

}  // namespace

TEST_F(LinkMessageTest, TheAddressIsShownToCopyAndReturnCopiesIt)
{
    QWindow settingsWindow;
    settingsWindow.resize(200, 200);
    const QUrl page(QStringLiteral("https://example.org/privacy"));
    QQuickWindow* w = failToOpen(page, settingsWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), "Could not open the web page");
    EXPECT_EQ(qmltest::textOf(item("linkMessageTitle")), "Could not open the web page");
    EXPECT_TRUE(qmltest::textOf(item("linkMessageText")).contains("opens web pages"));
    QQuickItem* field = item("linkAddressField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(qmltest::textOf(field), page.toString());
    EXPECT_TRUE(field->property("readOnly").toBool());
    EXPECT_TRUE(field->property("selectByMouse").toBool());
    for (const char* name : {"linkAddressField", "linkMessageCopyButton", "linkMessageCloseButton", "linkMessageTitle",
                             "linkMessageText"})
        EXPECT_FALSE(accessibleName(item(name)).isEmpty()) << name;
    EXPECT_EQ(accessibleName(item("linkMessageCopyButton")), "Copy");
    EXPECT_EQ(accessibleName(item("linkAddressField")), "Address");
    // The keyboard starts on Copy, its ring shown; Return copies.
    EXPECT_TRUE(item("linkMessageCopyButton")->hasActiveFocus());
    EXPECT_TRUE(waitUntil([&] { return ringOn("linkMessageCopyButton"); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    EXPECT_FALSE(qmltest::isShown(item("linkCopiedText")));
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.toString());
    EXPECT_TRUE(waitUntil([&] { return qmltest::isShown(item("linkCopiedText")); }));
    EXPECT_TRUE(w->isVisible());

    // Escape closes it, and the window the user was in has the keyboard again.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&settingsWindow));
}

TEST_F(LinkMessageTest, AMailAddressIsShownWithoutItsSchemeAndCloseCloses)
{
    QWindow settingsWindow;
    settingsWindow.resize(200, 200);
    QQuickWindow* w = failToOpen(QUrl(QStringLiteral("mailto:support@example.org")), settingsWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qmltest::textOf(item("linkMessageTitle")), "Could not start an email");
    EXPECT_EQ(qmltest::textOf(item("linkAddressField")), "support@example.org");
    QTest::keyClick(w, Qt::Key_Tab, Qt::ShiftModifier);  // from Copy to Close
    EXPECT_TRUE(ringOn("linkMessageCloseButton"));
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&settingsWindow));

    // A second address shows the window again, with its own texts and nothing copied yet.
    w = failToOpen(QUrl(QStringLiteral("https://example.org/releases/")), settingsWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qmltest::textOf(item("linkAddressField")), "https://example.org/releases/");
    EXPECT_FALSE(qmltest::isShown(item("linkCopiedText")));
}

TEST_F(LinkMessageTest, ItReadsWellInBothThemes)
{
    QWindow from;
    from.resize(200, 200);
    QQuickWindow* w = failToOpen(QUrl(QStringLiteral("https://example.org/privacy")), from);
    ASSERT_NE(w, nullptr);
    const ThemePreference before = ThemeManager::shared().preference();
    for (const char* theme : {"Light", "Dark"}) {
        SCOPED_TRACE(theme);
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        QCoreApplication::processEvents();
        EXPECT_EQ(qmltest::unreadableReport(w->contentItem()), "");
        // Everything it says fits in the window.
        for (const char* name : {"linkMessageTitle", "linkMessageText", "linkAddressField", "linkMessageCopyButton"}) {
            QQuickItem* i = item(name);
            const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
            EXPECT_LE(r.bottom(), w->height()) << name;
            EXPECT_LE(r.right(), w->width()) << name;
        }
    }
    ThemeManager::shared().setPreference(before);
}

// The settings window's two links go through the app's one opener, so that a link that cannot
// be opened is shown like any other.
TEST(AppLinks, TheSettingsLinksGoThroughTheAppsOpener)
{
    QList<QUrl> asked;
    LinkOpener& shared = LinkOpener::shared();
    shared.setLauncher([&asked](const QUrl& url, std::function<void(bool)> done) {
        asked << url;
        done(true);
    });
    SettingsController settings;
    settings.openPrivacyPolicy();
    settings.openSupport();
    EXPECT_EQ(asked, (QList<QUrl>{QUrl(QString::fromLatin1(SettingsController::kPrivacyPolicyUrl)),
                                  QUrl(QStringLiteral("mailto:") + QString::fromLatin1(SettingsController::kSupportAddress))}));
    shared.setLauncher(LinkOpener::systemLauncher());
}

// A settings link opened by a click where nothing opens addresses: once its message is closed,
// the settings window has the keyboard back, on that link, and shows what it showed (it went
// back to its top).
TEST(AppLinks, TheSettingsKeepTheirPlaceAndGiveTheFocusBackAfterTheMessage)
{
    LinkOpener& shared = LinkOpener::shared();
    shared.setLauncher([](const QUrl&, std::function<void(bool)> done) { done(false); });
    struct Restore {
        ~Restore() { LinkOpener::shared().setLauncher(LinkOpener::systemLauncher()); }
    } restore;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    LinkMessage message(engine, shared);
    FakeShellViewModel vm;
    NoUpdater updater;
    UserSettings settings;
    settings.setHasCompletedOnboarding(true);
    AppController controller(engine, vm, updater, nullptr, settings);
    controller.showSettingsWindow();
    QQuickWindow* window = controller.settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem* flick = findItem(window->contentItem(), QStringLiteral("settingsView"))->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);

    // A control near the top had the keyboard before (a switch flipped with a click).
    QQuickItem* early = findItem(window->contentItem(), QStringLiteral("settingsToggle_Show_floating_indicator_switch"));
    ASSERT_NE(early, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, early->mapToScene(QPointF(early->width() / 2, early->height() / 2)).toPoint());
    ASSERT_TRUE(early->hasActiveFocus());

    // Scrolled down to the About card, the privacy policy is clicked.
    flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
    QQuickItem* row = findItem(window->contentItem(), QStringLiteral("privacyPolicyRow"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitUntil([&] { return row->mapToScene(QPointF(0, 0)).y() < window->height() - row->height(); }));
    const qreal scrolled = flick->property("contentY").toReal();
    QTest::mouseClick(window, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return message.window() && message.window()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(message.window()));

    QTest::keyClick(message.window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(waitUntil([&] { return row->hasActiveFocus(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(flick->property("contentY").toReal(), scrolled);
    window->close();
    settings.setHasCompletedOnboarding(false);
}
