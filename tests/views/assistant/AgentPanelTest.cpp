/*
 * Drives AgentBrainWrapper over a temporary store, with rows planted straight into the preferences
 * table. Loading lists each row as a suggestion rule. Confirming or dismissing one removes its
 * card and updates its stored counters and confidence, and a failed load logs the error and keeps
 * the previous list. AgentPanelView then builds a small QML window that hosts AgentPanelView with
 * the wrapper as its model. It checks the introduction against the cards, plain-text descriptions,
 * spoken button names, button clicks and text contrast in both themes.
 */
#include "QmlTestSupport.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"

#include "design/ThemeManager.h"
#include "design/Typography.h"
#include "views/assistant/AgentBrainWrapper.h"

#include <QAccessible>
#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The design, recording and assistant QML modules are linked statically, so the inline scene can
// import them in the test's engine.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_AssistantPlugin)

namespace {

// Fixed ids let a card be found by name: the view names it after the first eight characters, as in
// suggestionCard_11111111.
constexpr const char* kA = "11111111-1111-1111-1111-111111111111";
constexpr const char* kB = "22222222-2222-2222-2222-222222222222";
constexpr const char* kC = "33333333-3333-3333-3333-333333333333";

class AgentPanel : public StoreTest {
protected:
    AgentBrainWrapper wrapper{*store};

    // Defaults give a rule with confidence 0.5 that has been suggested twice and confirmed once.
    void plant(const char* id, const char* pattern, const char* description, double confidence = 0.5, int suggested = 2,
               int confirmed = 1)
    {
        // The row is written with raw SQL, bypassing the store, with no last trigger time and a
        // creation time of 1.
        raw(QStringLiteral("INSERT INTO preferences (id,trigger_pattern,action_type,action_parameters,description,confidence,"
                           "times_suggested,times_confirmed,last_triggered_at,created_at) VALUES ('%1','%2','create_task','{}',"
                           "'%3',%4,%5,%6,NULL,1)")
                .arg(id, pattern, description).arg(confidence).arg(suggested).arg(confirmed));
    }
    // Reads the rule back from the store each time, so counters written by the wrapper show; an id
    // that is not found gives a default Preference.
    Preference stored(const char* id)
    {
        for (const Preference& p : store->fetchPreferences())
            if (Uuid::toText(p.id) == QLatin1String(id))
                return p;
        return {};
    }
    // The listed rules' trigger patterns, in the model's row order.
    QStringList shown()
    {
        QStringList out;
        for (const Preference& p : wrapper.suggestions()->rules())
            out << p.triggerPattern;
        return out;
    }
};

TEST_F(AgentPanel, ListsEveryStoredRuleAndRemovesAcceptedOrDismissedOnes)
{
    // In Fatal mode, any broken model invariant during inserts or removals aborts the test at
    // once.
    QAbstractItemModelTester tester(wrapper.suggestions(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    wrapper.loadPreferences();
    EXPECT_EQ(wrapper.suggestions()->count(), 0);

    plant(kA, "standup", "Send the standup notes");
    // A rule that was never suggested and has low confidence is still listed.
    plant(kB, "review", "Create review tasks", 0.3, 0, 0);  // never matched: listed all the same
    plant(kC, "", "Draft an agenda", 0.05, 0, 0);
    wrapper.loadPreferences();
    EXPECT_EQ(shown(), (QStringList{"standup", "review", ""}));

    QSignalSpy removed(wrapper.suggestions(), &QAbstractItemModel::rowsRemoved);
    // Confirming raises timesConfirmed from 1 to 2 and confidence from 0.5 to 1.0, and removes
    // exactly one row.
    wrapper.confirmSuggestion(QString(kA));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(shown(), (QStringList{"review", ""}));
    EXPECT_EQ(stored(kA).timesConfirmed, 2);
    EXPECT_DOUBLE_EQ(stored(kA).confidence, 1.0);

    // Dismissing lowers this rule's confidence from 0.3 to 0.2.
    wrapper.dismissSuggestion(QString(kB));
    EXPECT_EQ(shown(), QStringList{""});
    EXPECT_NEAR(stored(kB).confidence, 0.2, 1e-12);
    // An id that names no rule leaves the list as it was.
    wrapper.dismissSuggestion(QString("not a rule"));
    EXPECT_EQ(shown(), QStringList{""});

    // Confirming and dismissing keep the rules in the store, so a reload lists all three again.
    wrapper.loadPreferences();  // coming back shows every rule again, with its new counters
    EXPECT_EQ(shown(), (QStringList{"standup", "review", ""}));
    EXPECT_FALSE(wrapper.isLearning());
}

TEST_F(AgentPanel, AFailedLoadIsLoggedAndKeepsTheCards)
{
    plant(kA, "standup", "Send the standup notes");
    wrapper.loadPreferences();
    // Without the table the next load fails; the cards already shown must stay.
    raw("DROP TABLE preferences");
    LogCapture log;
    wrapper.loadPreferences();
    EXPECT_EQ(shown(), QStringList{"standup"});
    const QStringList lines = log.messages("AgentBrainWrapper", QtCriticalMsg);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Failed to load preferences: Failed to read data: ")) << lines[0].toStdString();

    // A dismissal whose save fails still removes the card.
    wrapper.dismissSuggestion(QString(kA));
    EXPECT_TRUE(shown().isEmpty());
}

class AgentPanelView : public AgentPanel {
protected:
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    void open()
    {
        Typography::registerBundledFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The window's required model property is filled through createWithInitialProperties
        // below, so the panel gets the wrapper before it is first shown.
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Lirra.Views.Assistant
ApplicationWindow {
    id: w
    required property AgentBrainWrapper model
    width: 760; height: 700; visible: true
    AgentPanelView { anchors.fill: parent; agentBrain: w.model }
}
)",
                          QUrl(QStringLiteral("qrc:/test/AssistantScene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The test owns the created window; TearDown drops it, and the tests call TearDown
        // themselves to reopen the scene after planting rows.
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{"model", QVariant::fromValue(&wrapper)}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }
    QQuickItem* item(const QString& name) { return qmltest::findItem(window->contentItem(), name); }
    bool shownItem(const QString& name)
    {
        QQuickItem* i = item(name);
        return i && qmltest::isShown(i);
    }
};

TEST_F(AgentPanelView, IntroductionWithoutRulesAndCardsWithThem)
{
    open();
    // Waits, rather than checking once, because items may appear only after events are processed.
    ASSERT_TRUE(waitUntil([&] { return shownItem("assistantIntroduction"); }));
    EXPECT_TRUE(shownItem("privacyTrustCard"));
    EXPECT_FALSE(shownItem("suggestionsHeader"));
    EXPECT_EQ(qmltest::textOf(item("assistantIntroTitle")), "Your AI Assistant");
    const QString subtitle = qmltest::textOf(item("privacyTrustSubtitle"));
    // The privacy subtitle must mention neither Mac nor Apple.
    EXPECT_FALSE(subtitle.contains("Mac"));
    EXPECT_FALSE(subtitle.contains("Apple"));
    TearDown();

    // Markup in a description must show literally, which the PlainText check below confirms.
    plant(kA, "standup", "Send the <b>standup</b> notes");
    plant(kB, "", "Create review tasks");
    open();
    ASSERT_TRUE(waitUntil([&] { return shownItem("suggestionsHeader"); }));
    EXPECT_FALSE(shownItem("assistantIntroduction"));
    QQuickItem* card = item("suggestionCard_11111111");
    ASSERT_TRUE(card);
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(card, "suggestionDescription")), "Send the <b>standup</b> notes");
    EXPECT_EQ(qmltest::findItem(card, "suggestionDescription")->property("textFormat").toInt(), int(Qt::PlainText));
    // An empty trigger pattern leaves the label as just the prefix.
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(item("suggestionCard_22222222"), "suggestionPattern")), "Pattern: ");
    // A screen reader tells the cards' identical buttons apart by the suggestion they act on.
    auto spokenName = [](QQuickItem* button) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        return a ? a->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(spokenName(qmltest::findItem(card, "acceptSuggestionButton")), "Accept: Send the <b>standup</b> notes");
    EXPECT_EQ(spokenName(qmltest::findItem(item("suggestionCard_22222222"), "dismissSuggestionButton")),
              "Dismiss: Create review tasks");

    // Emitting clicked stands in for a press: the store is updated at once, while the model's
    // count is waited for.
    QMetaObject::invokeMethod(qmltest::findItem(card, "acceptSuggestionButton"), "clicked");
    EXPECT_EQ(stored(kA).timesConfirmed, 2);
    ASSERT_TRUE(waitUntil([&] { return wrapper.suggestions()->count() == 1; }));
    QMetaObject::invokeMethod(qmltest::findItem(item("suggestionCard_22222222"), "dismissSuggestionButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return shownItem("assistantIntroduction"); }));
    // Dismissing from the card lowers the default 0.5 to 0.4.
    EXPECT_DOUBLE_EQ(stored(kB).confidence, 0.4);
}

// The introduction and the cards read well in both themes.
TEST_F(AgentPanelView, TheTextsAreReadableInBothThemes)
{
    // For each theme the introduction and then a card are checked for unreadable text. Deleting
    // the rule lets the next theme start with an empty store, and the preference is reset to
    // System afterwards.
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        open();
        ASSERT_TRUE(waitUntil([&] { return shownItem("assistantIntroduction"); }));
        EXPECT_EQ(qmltest::unreadableReport(window->contentItem()), "");
        TearDown();
        plant(kA, "standup", "Send the standup notes");
        open();
        ASSERT_TRUE(waitUntil([&] { return shownItem("suggestionsHeader"); }));
        EXPECT_EQ(qmltest::unreadableReport(window->contentItem()), "");
        TearDown();
        raw("DELETE FROM preferences");
    }
    ThemeManager::shared().setPreferenceName(QStringLiteral("System"));
}

}  // namespace
