// The recording views offscreen, loaded from the module as the app loads them, over a real
// application state.
#include "QmlTestSupport.h"
#include "RecordingTestSupport.h"
#include "design/Typography.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QGuiApplication>
#include <QStyleHints>
#include <QAccessible>
#include <QtQml/qqmlextensionplugin.h>

// Links the static plugins of both QML modules into the test binary, so the imports in the hosted
// QML resolve once SetUp adds qrc:/ to the engine's import paths.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)

using qmltest::findItem;
using qmltest::isShown;
using qmltest::textOf;

namespace {

// A palette colour by name, as the views read it.
struct AdaptiveColorsProbe {
    // Builds a throwaway QtObject whose one colour property binds to AdaptiveColors.<name> and
    // reads it back; if the component cannot be created, the result is an invalid QColor, so a
    // comparison against it fails instead of crashing.
    static QColor value(QQmlEngine& engine, const char* name)
    {
        QQmlComponent c(&engine);
        c.setData(QByteArray("import QtQuick\nimport Lirra.Design\nQtObject { property color v: AdaptiveColors.") + name + " }",
                  QUrl(QStringLiteral("qrc:/test/Probe.qml")));
        std::unique_ptr<QObject> o(c.create());
        return o ? o->property("v").value<QColor>() : QColor();
    }
};

class RecordingViews : public RecordingFixture {
protected:
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    void SetUp() override
    {
        RecordingFixture::SetUp();
        // Registered before any view loads, so the text the tests measure (widths, truncation,
        // line counts) is laid out in the bundled fonts.
        Typography::registerBundledFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        // The window goes before the base TearDown, which destroys the view model the hosted views
        // still point at.
        window.reset();
        RecordingFixture::TearDown();
    }

    // Hosts `body` (QML using `vm` and `appSettings`) in a window of the given size.
    QQuickItem* load(const QByteArray& body, int width = 700, int height = 400)
    {
        // The body becomes the only child of a Window that declares vm and appSettings; with
        // load(body, 600, 240) the header reads width: 600; height: 240.
        const QByteArray source = "import QtQuick\nimport Lirra.Design\nimport Lirra.Views.Recording\n"
                                  "Window { property QtObject vm; property QtObject appSettings\n"
                                  "  width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                                  "\n  color: AdaptiveColors.background\n" + body + "\n}\n";
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue<QObject*>(vm.get())},
             {QStringLiteral("appSettings"), QVariant::fromValue<QObject*>(&settings)}});
        // EXPECT rather than ASSERT because gtest's fatal assertions need a void function and this
        // one returns a pointer; the component's errors are printed with the failure.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        // The window takes the created root; a root that is not a QQuickWindow casts to null and
        // load returns nullptr, which the tests then ASSERT on.
        window.reset(qobject_cast<QQuickWindow*>(object));
        if (!window)
            return nullptr;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window->contentItem();
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        settle();  // the item's latest place is in the scene
        // Mouse events take window coordinates, so the item's centre is mapped to the scene: an 80
        // by 30 button at scene position (100, 10) is clicked at (140, 25).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseMove(window.get(), centre.toPoint());
        QTest::qWait(20);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        // Two clicks in a row are two clicks, not a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);
    }
};

TEST_F(RecordingViews, EveryComponentLoads)
{
    QQuickItem* root = load(R"(
        Column {
            spacing: 8
            LiveTranscriptPanel { viewModel: vm; width: 500; height: 200 }
            RecordingToolbar { viewModel: vm; settings: appSettings; width: 650 }
            PrivacyPulseView { mode: "processing" }
            RecordingDotView { objectName: "dot" }
            PrivacyTrustCard { width: 300; title: "Private"; subtitle: "Stays here." }
            FloatingPlayerContentView { viewModel: vm; width: 300; height: 44 }
        })");
    ASSERT_TRUE(root);
    // findItem searches by objectName below the root; each of the six names must be found
    // somewhere in the hosted column.
    for (const char* name : {"liveTranscriptPanel", "recordingToolbar", "privacyPulseView", "recordingDot",
                             "privacyTrustCard", "floatingPlayerContent"})
        EXPECT_TRUE(findItem(root, QString::fromLatin1(name))) << name;
}

TEST_F(RecordingViews, TranscriptPanelShowsListeningThenTheListWithVolatileAndCursorRowsWhileRecording)
{
    QQuickItem* root = load(R"(LiveTranscriptPanel { viewModel: vm; width: 600; height: 360 })");
    ASSERT_TRUE(root);
    // The panel is hosted before recording starts, so it sees the change from no meeting to a
    // recording that has no segments yet.
    startRecording();
    auto item = [&](const char* name) { return findItem(root, QString::fromLatin1(name)); };

    // No segment yet: the level meter and "Listening...", no list, so no cursor row.
    EXPECT_TRUE(isShown(item("listeningPlaceholder")));
    EXPECT_TRUE(isShown(item("listeningLevelMeter")));
    // Not merely hidden: before the first segment the list item does not exist, so findItem
    // returns null.
    EXPECT_FALSE(item("transcriptList"));
    EXPECT_FALSE(isShown(item("transcriptionInterruptedBanner")));
    EXPECT_EQ(textOf(item("toggleTranscriptButton")), QStringLiteral("Hide"));

    // An error: the fixed banner above the placeholder, never the error's own words.
    publishError(speech, QStringLiteral("decoder <i>broke</i>"));
    ASSERT_TRUE(waitUntil([&] { return isShown(item("transcriptionInterruptedBanner")); }));
    EXPECT_LT(item("transcriptionInterruptedBanner")->y(), item("listeningPlaceholder")->y());
    // Walks the text items one level inside the banner's first child; none may carry any of the
    // error's own words.
    for (QQuickItem* child : item("transcriptionInterruptedBanner")->childItems().value(0)->childItems())
        EXPECT_FALSE(textOf(child).contains(QStringLiteral("decoder")));

    hear(QStringLiteral("Hello there"), 0.5, 1.0);
    ASSERT_TRUE(waitUntil([&] { return item("transcriptList") != nullptr; }));
    EXPECT_FALSE(isShown(item("listeningPlaceholder")));
    EXPECT_TRUE(waitUntil([&] { return isShown(item("transcribingCursor")); }));
    EXPECT_FALSE(isShown(item("volatileRow")));  // recording, no unfinished text: cursor alone

    publishVolatileText(speech, QStringLiteral("and then we"));
    ASSERT_TRUE(waitUntil([&] { return isShown(item("volatileRow")); }));
    EXPECT_EQ(textOf(item("volatileText")), QStringLiteral("and then we"));

    // Paused with unfinished text: neither row.
    LifecycleTest::run(vm->runPauseRecording());
    ASSERT_TRUE(waitUntil([&] { return !isShown(item("transcribingCursor")); }));
    EXPECT_FALSE(isShown(item("volatileRow")));
    // Finished rows stay after the pause; each row's objectName is segmentRow_ followed by its
    // segment's id without braces.
    EXPECT_TRUE(isShown(item("segmentRow_" + vm->liveSegments()[0].id.toString(QUuid::WithoutBraces).toLatin1())));
}

// A recording on PocketSphinx for want of Whisper's model says so in one line of its own
// words (plain text), not as an interruption; the error banner stays for failures.
TEST_F(RecordingViews, TranscriptPanelSaysWhichEngineRecordsWhenWhisperIsNotThere)
{
    QQuickItem* root = load(R"(LiveTranscriptPanel { viewModel: vm; width: 600; height: 360 })");
    ASSERT_TRUE(root);
    startRecording();
    auto item = [&](const char* name) { return findItem(root, QString::fromLatin1(name)); };
    EXPECT_FALSE(isShown(item("transcriptionNotice")));
    // A missing Whisper model arrives on the same error signal as a failure, but must surface as
    // the notice while the interruption banner stays hidden.
    emit speech.errorChanged(SpeechError::whisperModelMissing());
    ASSERT_TRUE(waitUntil([&] { return isShown(item("transcriptionNotice")); }));
    EXPECT_FALSE(isShown(item("transcriptionInterruptedBanner")));
    EXPECT_EQ(item("transcriptionNotice")->property("text").toString(), SpeechError::whisperModelMissing().description());
    // The notice's accessible name must match its visible text, so a screen reader reads the same
    // description.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item("transcriptionNotice"));
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), SpeechError::whisperModelMissing().description());
    EXPECT_LT(item("transcriptionNotice")->y(), item("listeningPlaceholder")->y());
}

TEST_F(RecordingViews, HidingTheTranscriptLeavesTheHeaderAloneEvenWithAnError)
{
    QQuickItem* root = load(R"(LiveTranscriptPanel { viewModel: vm; width: 600; height: 360 })");
    ASSERT_TRUE(root);
    startRecording();
    hear(QStringLiteral("Hello"), 0.5, 1.0);
    publishError(speech, QStringLiteral("broke"));
    // The error is already showing before the toggle, so the checks below prove that hiding the
    // transcript also hides the banner.
    ASSERT_TRUE(waitUntil([&] { return isShown(findItem(root, "transcriptionInterruptedBanner")); }));

    click(findItem(root, "toggleTranscriptButton"));
    EXPECT_FALSE(vm->isTranscriptVisible());
    EXPECT_EQ(textOf(findItem(root, "toggleTranscriptButton")), QStringLiteral("Show"));
    for (const char* name : {"transcriptionInterruptedBanner", "listeningPlaceholder", "transcriptList", "liveTranscriptDivider"})
        EXPECT_FALSE(isShown(findItem(root, QString::fromLatin1(name)))) << name;

    click(findItem(root, "toggleTranscriptButton"));
    EXPECT_TRUE(vm->isTranscriptVisible());
    EXPECT_TRUE(waitUntil([&] { return isShown(findItem(root, "transcriptList")); }));
}

TEST_F(RecordingViews, TheListFollowsNewTextButNotOnFirstShowNorOnUnfinishedTextWhilePaused)
{
    QQuickItem* root = load(R"(LiveTranscriptPanel { viewModel: vm; width: 600; height: 240 })", 600, 240);
    ASSERT_TRUE(root);
    startRecording();
    // Hidden while the 30 rows arrive, so the list's first show already holds them all; the test
    // checks it starts at the top rather than jumping to the end.
    click(findItem(root, "toggleTranscriptButton"));  // hidden while the first rows arrive
    // Thirty segments one second apart, each 0.8 s long, overfill a 240-high panel, so the list's
    // beginning and end are different scroll positions.
    for (int i = 0; i < 30; ++i)
        hear(QStringLiteral("Sentence number %1 of the long meeting").arg(i), i, i + 0.8);
    click(findItem(root, "toggleTranscriptButton"));
    ASSERT_TRUE(waitUntil([&] { return findItem(root, "transcriptList") != nullptr; }));
    auto* list = findItem(root, "transcriptList");
    settle();
    EXPECT_TRUE(list->property("atYBeginning").toBool());  // first show: no scrolling

    hear(QStringLiteral("A new sentence"), 31, 31.5);
    EXPECT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));

    // The user scrolls up; unfinished text brings the cursor row back into view.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    publishVolatileText(speech, QStringLiteral("and so"));
    EXPECT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));

    LifecycleTest::run(vm->runPauseRecording());
    settle();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    const double top = list->property("contentY").toDouble();
    publishVolatileText(speech, QStringLiteral("more while paused"));
    settle();
    // A predicate that never holds makes waitUntil run the event loop for its whole timeout of
    // 300, giving a late scroll time to happen before contentY is compared.
    waitUntil([] { return false; }, 300);
    // While paused, unfinished text must not scroll: the position the reader chose is exactly the
    // one left.
    EXPECT_EQ(list->property("contentY").toDouble(), top);
}

// A labelling pass that gives a row at the list's end a header of its own (the other side's two
// lines turn out to be two speakers) makes that row taller: a list that showed its end goes on
// showing it, so the newest words stay where the reader has them.
TEST_F(RecordingViews, ALabellingPassKeepsTheListsEndInView)
{
    // A 40 ms interval lets labelling passes follow each engine answer quickly in this test.
    transcription().setDiarizationInterval(std::chrono::milliseconds(40));
    QQuickItem* root = load(R"(LiveTranscriptPanel { viewModel: vm; width: 600; height: 240 })", 600, 240);
    ASSERT_TRUE(root);
    startRecording();
    ASSERT_TRUE(waitUntil([&] { return transcription().hasDiarizationTask(); }));
    // Forty seconds at 16000 samples a second, 640000 samples, so the system audio covers every
    // range the engine answers below, up to 35 s.
    feedSystemAudio(40.0);
    for (int i = 0; i < 12; ++i)
        hear(QStringLiteral("Sentence number %1 of the long meeting").arg(i), i, i + 0.8);
    // Before any pass, two far-side lines share one block headed as the other side's, with a
    // header on the first only; the pass below gives the second a header of its own.
    hear(QStringLiteral("the first of the other side"), 30.0, 31.0, true);
    hear(QStringLiteral("and a second voice of theirs"), 31.5, 32.5, true);
    ASSERT_TRUE(waitUntil([&] { return findItem(root, "transcriptList") != nullptr; }));
    auto* list = findItem(root, "transcriptList");
    // Laid out, at its end, with nothing moving: the same height and place over a few turns.
    double lastHeight = -1;
    // lastHeight starts at -1, so the first call never passes; the list counts as still only when
    // two calls in a row see the same height, at the end and not moving, with a settle between
    // them.
    ASSERT_TRUE(waitUntil([&] {
        const double height = list->property("contentHeight").toDouble();
        const bool still = height == lastHeight && list->property("atYEnd").toBool() && !list->property("moving").toBool();
        lastHeight = height;
        settle();
        return still;
    }));
    const double before = list->property("contentHeight").toDouble();

    // Range 0 covers the first far line (30 to 31 s) and range 1 the second (31.5 to 32.5 s), so
    // the last row becomes Speaker 2 and gains a header.
    RecordingState::engine->answer({{0, 29.9f, 31.2f}, {1, 31.3f, 33.0f}});
    ASSERT_TRUE(waitUntil([&] {
        const auto& live = transcription().liveSegments();
        return live.back().speaker == QStringLiteral("Speaker 2");
    }));
    settle();
    // The new header makes the content taller; the list must then reach its end again rather than
    // stay at its old offset.
    EXPECT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > before; }));
    EXPECT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));

    // A reader who scrolled back is left where they read.
    const double shorter = list->property("contentHeight").toDouble();
    hear(QStringLiteral("and a third one of theirs"), 33.5, 34.5, true);
    // The new row laid out and the scroll to it ended.
    ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > shorter && list->property("atYEnd").toBool(); }));
    // The reader scrolls back to the top after the third line has been scrolled to; from here a
    // pass must not move the view.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    settle();
    const double top = list->property("contentY").toDouble();
    const double grown = list->property("contentHeight").toDouble();
    // Range 2 names the third far line Speaker 3, which differs from the Speaker 2 row above it,
    // so one more header grows the content while the reader is at the top.
    RecordingState::engine->answer({{2, 33.4f, 35.0f}});
    ASSERT_TRUE(waitUntil([&] { return transcription().liveSegments().back().speaker == QStringLiteral("Speaker 3"); }));
    EXPECT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > grown; }));
    settle();
    EXPECT_EQ(list->property("contentY").toDouble(), top);
}

TEST_F(RecordingViews, ToolbarFollowsThePhaseAndItsButtonsPauseResumeAndStop)
{
    QQuickItem* root = load(R"(RecordingToolbar { viewModel: vm; settings: appSettings; width: 680 })");
    ASSERT_TRUE(root);
    startRecording();
    auto item = [&](const char* name) { return findItem(root, QString::fromLatin1(name)); };
    // The Accessible attached object is a child of its item.
    auto accessibleName = [](QQuickItem* i) {
        for (QObject* child : i->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return child->property("name").toString();
        return QString();
    };

    EXPECT_EQ(accessibleName(item("recordingStatusGroup")), QStringLiteral("Recording"));
    EXPECT_TRUE(isShown(item("recordingDot")));
    EXPECT_TRUE(isShown(item("toolbarLevelMeter")));
    EXPECT_FALSE(isShown(item("pausedDot")));
    EXPECT_EQ(textOf(item("pauseResumeButton")), QStringLiteral("Pause"));
    EXPECT_EQ(textOf(item("stopRecordingButton")), QStringLiteral("Stop"));
    EXPECT_EQ(textOf(item("elapsedTime")), QStringLiteral("00:00:00"));
    EXPECT_EQ(textOf(item("stopShortcutHint")), QStringLiteral("Ctrl+Shift+R"));
    EXPECT_TRUE(isShown(item("inputDeviceName")));
    EXPECT_EQ(textOf(item("inputDeviceName")), vm->activeInputDeviceName());
    EXPECT_LE(item("inputDeviceName")->width(), 120);
    // Room enough: the whole name, not elided.
    EXPECT_GE(item("inputDeviceName")->width(), item("inputDeviceName")->implicitWidth());
    EXPECT_FALSE(item("inputDeviceName")->property("truncated").toBool());

    // Clicks go through the real mouse path; the pause itself lands on a later turn, hence the
    // wait for the paused phase.
    click(item("pauseResumeButton"));
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::paused; }));
    EXPECT_EQ(accessibleName(item("recordingStatusGroup")), QStringLiteral("Paused"));
    EXPECT_TRUE(isShown(item("pausedDot")));
    EXPECT_FALSE(isShown(item("toolbarLevelMeter")));
    EXPECT_EQ(textOf(item("pauseResumeButton")), QStringLiteral("Resume"));

    // A narrow bar: the device name gives way, the hint and the buttons stay whole inside it.
    QQuickItem* bar = item("recordingToolbar");
    // At 500 wide the device name is the first to give way and is elided; the stop hint keeps its
    // full width and must end no further right than 16 short of the bar's edge, with half a pixel
    // allowed for rounding.
    bar->setWidth(500);
    settle();
    QQuickItem* hint = item("stopShortcutHint");
    QQuickItem* device = item("inputDeviceName");
    EXPECT_LT(device->width(), device->implicitWidth());
    EXPECT_TRUE(device->property("truncated").toBool());
    // The whole name is still there: as its accessible name, and in a tooltip under the pointer.
    EXPECT_EQ(accessibleName(device), QStringLiteral("Microphone: %1").arg(vm->activeInputDeviceName()));
    // Hovering the truncated name should raise its tooltip; attached ToolTip properties are read
    // through QQmlProperty with the item's QML context.
    QTest::mouseMove(window.get(), device->mapToScene(QPointF(device->width() / 2, device->height() / 2)).toPoint());
    EXPECT_TRUE(waitUntil([&] { return QQmlProperty(device, QStringLiteral("ToolTip.visible"), qmlContext(device)).read().toBool(); }));
    EXPECT_EQ(QQmlProperty(device, QStringLiteral("ToolTip.text"), qmlContext(device)).read().toString(), vm->activeInputDeviceName());
    EXPECT_GE(hint->width(), hint->implicitWidth());
    EXPECT_LE(hint->mapToItem(bar, QPointF(hint->width(), 0)).x(), bar->width() - 16 + 0.5);

    // Narrower still (the detail column of a narrow window): the hint gives way too, and its
    // key stays with Stop; nothing runs out of the bar.
    bar->setWidth(400);
    settle();
    EXPECT_FALSE(isShown(hint));
    QQuickItem* stop = item("stopRecordingButton");
    // With the hint gone, the shortcut is still offered to assistive tools as Stop's accessible
    // description.
    EXPECT_EQ(QQmlProperty(stop, QStringLiteral("Accessible.description"), qmlContext(stop)).read().toString(),
              QStringLiteral("Ctrl+Shift+R"));
    for (const char* name : {"recordingStatusGroup", "elapsedTime", "pauseResumeButton", "stopRecordingButton"}) {
        QQuickItem* shown = item(name);
        EXPECT_LE(shown->mapToItem(bar, QPointF(shown->width(), 0)).x(), bar->width() - 16 + 0.5) << name;
        // Each remaining control keeps at least its implicit width, less half a pixel for
        // rounding, so none is squeezed.
        EXPECT_GE(shown->width(), shown->implicitWidth() - 0.5) << name;
    }
    bar->setWidth(500);
    settle();
    EXPECT_TRUE(isShown(hint));

    settings.setAudioSource(AudioSourceSetting::systemOnly);
    // No wait: a change of the audio source setting hides the device name at once.
    EXPECT_FALSE(isShown(item("inputDeviceName")));

    click(item("pauseResumeButton"));
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
    click(item("stopRecordingButton"));
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::ended; }));
}

TEST_F(RecordingViews, PrivacyBadgePulsesInItsActiveModesAndStopsAtOnceWhenIdle)
{
    QQuickItem* root = load(R"(PrivacyPulseView { mode: "processing" })");
    ASSERT_TRUE(root);
    QQuickItem* badge = findItem(root, "privacyPulseView");
    QQuickItem* dot = findItem(root, "privacyPulseDot");
    ASSERT_TRUE(badge && dot);
    EXPECT_TRUE(badge->property("isAnimating").toBool());
    EXPECT_EQ(textOf(findItem(root, "privacyPulseLabel")), QStringLiteral("On-Device"));
    const QSizeF size(badge->implicitWidth(), badge->implicitHeight());
    // Within 3000 the pulse must grow the dot beyond 1.05 of its size, while the badge's implicit
    // size, taken before, stays the same.
    ASSERT_TRUE(waitUntil([&] { return dot->scale() > 1.05; }, 3000));
    EXPECT_EQ(QSizeF(badge->implicitWidth(), badge->implicitHeight()), size);  // the pulse never moves the layout

    // Switching to idle stops the pulse at once, with no wait: scale and opacity are back at 1 in
    // the same turn.
    badge->setProperty("mode", QStringLiteral("idle"));
    EXPECT_FALSE(badge->property("isAnimating").toBool());
    EXPECT_EQ(dot->scale(), 1.0);
    EXPECT_EQ(dot->opacity(), 1.0);
    EXPECT_EQ(textOf(findItem(root, "privacyPulseLabel")), QStringLiteral("100% Private"));

    badge->setProperty("mode", QStringLiteral("recording"));
    EXPECT_TRUE(badge->property("isAnimating").toBool());
    // Recording mode's dot is 7 wide, against 6 in the other modes, as PrivacyPulseStyle's table
    // also expects.
    EXPECT_EQ(dot->width(), 7);
    // The badge's background is compared with the palette's redTint read through the probe, so the
    // test follows the current theme's value.
    EXPECT_EQ(badge->property("color").value<QColor>(), AdaptiveColorsProbe::value(engine, "redTint"));
}

TEST_F(RecordingViews, TrustCardWrapsALongSubtitleInFull)
{
    QQuickItem* root = load(R"(PrivacyTrustCard {
        width: 220
        title: "Your data stays here"
        subtitle: "Recordings, transcripts and the enhanced notes are made on this machine by the on-device recogniser and the local language model."
    })");
    ASSERT_TRUE(root);
    QQuickItem* card = findItem(root, "privacyTrustCard");
    QQuickItem* subtitle = findItem(root, "privacyTrustSubtitle");
    ASSERT_TRUE(card && subtitle);
    // At 220 wide the long subtitle must wrap to more than three lines and show every word, not
    // elide.
    EXPECT_GT(subtitle->property("lineCount").toInt(), 3);
    EXPECT_FALSE(subtitle->property("truncated").toBool());
    const QPointF bottom = subtitle->mapToItem(card, QPointF(0, subtitle->height()));
    // The subtitle's last line ends inside the card, at least 24 above its bottom edge, with half
    // a pixel allowed.
    EXPECT_LE(bottom.y(), card->height() - 24 + 0.5);
}

}  // namespace
