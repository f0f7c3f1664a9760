/*
 * Checks the shell's pure rules without opening any window: the order and parsing of sidebar
 * sections, which columns each section shows and how wide they are, when the sidebar becomes a
 * rail, the menu bar symbol and popover header for each meeting phase, what closing the window
 * does, and when the update command is enabled. Most tests are tables of inputs and expected
 * results, looped over, with the input streamed into the failure message. The sidebar and update
 * tests also spy on Qt signals to check that a change is announced only when the state flips.
 */
#include "app/ContentColumns.h"
#include "app/MainWindowState.h"
#include "app/MenuBarPopoverModel.h"
#include "app/MenuBarSymbol.h"
#include "app/NoUpdater.h"
#include "app/SidebarSection.h"
#include "app/UpdateCommand.h"
#include "app/WindowCloseRule.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(SidebarSection, RowsInOrderWithTitlesAndSymbols)
{
    QStringList rows;
    for (SidebarSection s : SidebarSections::all())
        rows << SidebarSections::rawValue(s) + "/" + SidebarSections::icon(s);
    // The comparison is ordered, so this also pins the order in which all() returns the sections.
    EXPECT_EQ(rows, (QStringList{"Meetings/calendar", "Notes/note.text", "Assistant/sparkles"}));
}

// fromString matches case-sensitively and does not trim, and an icon name such as "calendar" is
// not accepted in place of a raw value.
TEST(SidebarSection, BuiltOnlyFromAnExactRawValue)
{
    const struct {
        const char* text;
        std::optional<SidebarSection> expected;
    } cases[] = {
        {"Meetings", SidebarSection::meetings}, {"Notes", SidebarSection::notes},
        {"Assistant", SidebarSection::assistant}, {"meetings", std::nullopt},
        {"NOTES", std::nullopt}, {" Meetings", std::nullopt}, {"Meetings ", std::nullopt},
        {"", std::nullopt}, {"calendar", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarSections::fromString(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ContentColumns, NoSectionBehavesLikeMeetingsAndTheAssistantCollapsesTheContentColumn)
{
    using C = ContentColumns;
    const struct {
        std::optional<SidebarSection> section;
        C::Content content;
        C::Detail detail;
        int min, ideal, max;
    } cases[] = {
        {std::nullopt, C::Content::meetingList, C::Detail::meeting, 240, 280, 350},
        {SidebarSection::meetings, C::Content::meetingList, C::Detail::meeting, 240, 280, 350},
        {SidebarSection::notes, C::Content::notesList, C::Detail::notes, 240, 280, 350},
        {SidebarSection::assistant, C::Content::empty, C::Detail::assistant, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const C columns = C::forSection(c.section);
        EXPECT_EQ(columns.content, c.content);
        EXPECT_EQ(columns.detail, c.detail);
        EXPECT_EQ(columns.minimumWidth, c.min);
        EXPECT_EQ(columns.idealWidth, c.ideal);
        EXPECT_EQ(columns.maximumWidth, c.max);
    }
}

// The sidebar is whole from 1000 wide on and a 56-wide rail below; the window's content may be
// as narrow as the rail, the narrowest content column and the detail's minimum.
TEST(ContentColumns, TheSidebarBecomesARailBelowAWidth)
{
    const struct {
        int width;
        bool collapsed;
        int min, ideal, max;
    } cases[] = {
        {1920, false, 200, 200, 240}, {1100, false, 200, 200, 240}, {1000, false, 200, 200, 240},
        {999, true, 56, 56, 56},      {792, true, 56, 56, 56},      {698, true, 56, 56, 56},
    };
    for (const auto& c : cases) {
        const ContentColumns::Sidebar s = ContentColumns::sidebarAt(c.width);
        EXPECT_EQ(s.collapsed, c.collapsed) << c.width;
        EXPECT_EQ(s.minimumWidth, c.min) << c.width;
        EXPECT_EQ(s.idealWidth, c.ideal) << c.width;
        EXPECT_EQ(s.maximumWidth, c.max) << c.width;
    }
    // The result is 698, which is also the narrowest width in the table above that still yields
    // the rail.
    EXPECT_EQ(ContentColumns::minimumContentWidth(), 56 + 240 + 400 + 2);

    MainWindowState state;
    QSignalSpy changed(&state, &MainWindowState::sidebarChanged);
    // 1200 is whole, as the starting state is, so no sidebarChanged is emitted.
    state.setLayoutWidth(1200);
    EXPECT_FALSE(state.sidebarCollapsed());
    EXPECT_EQ(changed.count(), 0);  // whole before and after
    // 900 crosses below 1000, so the sidebar collapses and emits once.
    state.setLayoutWidth(900);
    EXPECT_TRUE(state.sidebarCollapsed());
    EXPECT_EQ(state.sidebarMaximumWidth(), 56);
    // 800 stays collapsed, so there is no second signal and the count stays at 1.
    state.setLayoutWidth(800);
    EXPECT_EQ(changed.count(), 1);
}

TEST(MenuBarSymbol, FollowsThePhase)
{
    // Only recording, paused and enhancing change the symbol; idle, prepared, ended and complete
    // all show the leaf.
    const std::pair<MeetingPhase, const char*> cases[] = {
        {MeetingPhase::idle, "leaf.fill"},         {MeetingPhase::prepared, "leaf.fill"},
        {MeetingPhase::recording, "record.circle.fill"}, {MeetingPhase::paused, "pause.circle.fill"},
        {MeetingPhase::ended, "leaf.fill"},        {MeetingPhase::enhancing, "sparkles"},
        {MeetingPhase::complete, "leaf.fill"},
    };
    for (const auto& [phase, symbol] : cases)
        EXPECT_EQ(menuBarSymbol(phase), QString::fromLatin1(symbol)) << int(phase);
}

// The tray rows give closeAndKeepRunning whatever the other two flags are. Without a tray, a
// meeting in progress always gives minimise, and otherwise the notice flag chooses between
// explaining first and quitting at once.
TEST(WindowCloseRule, TheAppOutlivesTheWindowOnlyWhereSomethingCanBringItBack)
{
    // tray host, meeting in progress, quit notice already shown -> outcome
    const struct {
        bool tray, meeting, noticeShown;
        WindowCloseOutcome outcome;
    } cases[] = {
        {true, false, false, WindowCloseOutcome::closeAndKeepRunning},
        {true, true, false, WindowCloseOutcome::closeAndKeepRunning},
        {true, false, true, WindowCloseOutcome::closeAndKeepRunning},
        // No tray: the first close that quits says so first; later ones quit at once.
        {false, false, false, WindowCloseOutcome::explainThenQuit},
        {false, false, true, WindowCloseOutcome::closeAndQuit},
        // No tray and a recording running: never quit, never lose the way back to the meeting.
        {false, true, false, WindowCloseOutcome::minimise},
        {false, true, true, WindowCloseOutcome::minimise},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowCloseOutcome(c.tray, c.meeting, c.noticeShown), c.outcome)
            << c.tray << c.meeting << c.noticeShown;
}

TEST(MenuBarPopoverModel, HeaderAndControlsByPhase)
{
    using P = MeetingPhase;
    const struct {
        P phase;
        bool header, controls;
        const char* indicator;
        const char* pauseResume;
        const char* symbol;
    } cases[] = {
        {P::idle, false, false, "", "Pause", "pause.fill"},
        {P::prepared, false, false, "", "Pause", "pause.fill"},
        {P::recording, true, true, "recording", "Pause", "pause.fill"},
        {P::paused, true, true, "paused", "Resume", "play.fill"},
        {P::ended, false, false, "", "Pause", "pause.fill"},
        {P::enhancing, true, false, "enhancing", "Pause", "pause.fill"},
        {P::complete, false, false, "", "Pause", "pause.fill"},
    };
    for (const auto& c : cases) {
        // The header is visible for recording, paused and enhancing, and its controls appear only
        // for recording and paused. The pause/resume label and symbol switch only for paused.
        const auto h = MenuBarPopoverModel::headerFor(c.phase, true, "Weekly sync", 0);
        EXPECT_EQ(h.visible, c.header) << int(c.phase);
        EXPECT_EQ(h.controls, c.controls) << int(c.phase);
        EXPECT_EQ(h.indicator, QString::fromLatin1(c.indicator)) << int(c.phase);
        EXPECT_EQ(h.pauseResume, QString::fromLatin1(c.pauseResume)) << int(c.phase);
        EXPECT_EQ(h.pauseResumeSymbol, QString::fromLatin1(c.symbol)) << int(c.phase);
    }
}

TEST(MenuBarPopoverModel, TitleFallsBackAndElapsedTimeReadsAsAClock)
{
    // With the second argument false and no title, the title falls back to "Meeting". With it
    // true, an empty title stays empty.
    EXPECT_EQ(MenuBarPopoverModel::headerFor(MeetingPhase::enhancing, false, {}, 0).title, "Meeting");
    EXPECT_EQ(MenuBarPopoverModel::headerFor(MeetingPhase::recording, true, "", 0).title, "");
    // Fractions of a second are dropped (59.9 gives 00:00:59), and 3725 s is 1 h, 2 min and 5 s,
    // giving 01:02:05.
    const std::pair<double, const char*> times[] = {{0, "00:00:00"}, {59, "00:00:59"}, {59.9, "00:00:59"},
                                                    {3725, "01:02:05"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(MenuBarPopoverModel::headerFor(MeetingPhase::recording, true, "x", seconds).elapsed,
                  QString::fromLatin1(text));
}

namespace {
// This test double can have its ability to check switched at will and counts each checkForUpdates
// call.
class SwitchableUpdater : public UpdateCheckSource {
public:
    bool canCheckForUpdates() const override { return can; }
    void checkForUpdates() override { ++checks; }
    void setCan(bool v)
    {
        can = v;
        // Emitting the signal is what lets UpdateCommand re-read canCheckForUpdates and send its
        // own enabledChanged.
        emit canCheckForUpdatesChanged();
    }
    bool can = false;
    int checks = 0;
};
}  // namespace

TEST(UpdateCommand, TitleKeyAndEnabledRule)
{
    EXPECT_EQ(UpdateCommand::title(), QString::fromUtf8("Check for Updates\u2026"));
    EXPECT_EQ(UpdateCommand::shortcut(), "Ctrl+Shift+U");

    NoUpdater none;
    UpdateCommand withoutUpdater(&none);
    EXPECT_FALSE(withoutUpdater.isEnabled());
    // A NoUpdater leaves the command disabled, and trigger reports false.
    EXPECT_FALSE(withoutUpdater.trigger());

    SwitchableUpdater updater;
    UpdateCommand command(&updater);
    QSignalSpy enabled(&command, &UpdateCommand::enabledChanged);
    // While the source cannot check, trigger returns false without calling checkForUpdates, so
    // checks stays at 0.
    EXPECT_FALSE(command.trigger());
    EXPECT_EQ(updater.checks, 0);
    updater.setCan(true);
    // One flip of the source gives exactly one enabledChanged from the command.
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_TRUE(command.isEnabled());
    EXPECT_TRUE(command.trigger());
    EXPECT_EQ(updater.checks, 1);
    updater.setCan(false);
    // Once disabled again, the trigger is refused and the count stays at the single check made
    // while enabled.
    EXPECT_FALSE(command.trigger());
    EXPECT_EQ(updater.checks, 1);
}
