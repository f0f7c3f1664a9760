#include "FakeShellViewModel.h"
#include "app/MainWindowState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct MainWindowStateTest : ::testing::Test {
    FakeShellViewModel vm;
    MainWindowState state;
    void SetUp() override
    {
        vm.setMeetingIds({"A", "B", "C"});
        state.setViewModel(&vm);
    }
};
}  // namespace

TEST_F(MainWindowStateTest, StartsInMeetingsWithNothingSelected)
{
    EXPECT_EQ(state.selectedSectionName(), "Meetings");
    EXPECT_EQ(state.selectedMeetingId(), "");
    EXPECT_FALSE(state.showingNewMeeting());
}

TEST_F(MainWindowStateTest, ChangingToASectionClearsTheSelectedMeetingButNoneKeepsIt)
{
    QSignalSpy animatedClears(&state, &MainWindowState::selectionClearedBySection);
    state.setSelectedMeetingId("B");
    state.setSelectedSectionName("Meetings");  // no change: nothing happens
    EXPECT_EQ(state.selectedMeetingId(), "B");

    state.setSelectedSectionName("");  // no row selected
    EXPECT_FALSE(state.selectedSection().has_value());
    EXPECT_EQ(state.selectedMeetingId(), "B");
    EXPECT_EQ(state.contentKind(), "meetingList");
    EXPECT_EQ(state.detailMeetingId(), "B");

    EXPECT_EQ(animatedClears.count(), 0);

    state.setSelectedSectionName("Notes");
    EXPECT_EQ(state.selectedMeetingId(), "");
    EXPECT_EQ(animatedClears.count(), 1);
    state.setSelectedSectionName("Assistant");  // nothing selected: nothing to animate
    EXPECT_EQ(animatedClears.count(), 1);
    state.setSelectedMeetingId("C");
    state.setSelectedSectionName("Meetings");
    EXPECT_EQ(state.selectedMeetingId(), "");
    EXPECT_EQ(state.detailMeetingId(), "");
    EXPECT_EQ(animatedClears.count(), 2);
}

TEST_F(MainWindowStateTest, NavigatingToAMeetingFromAnotherSectionEndsOnThatMeeting)
{
    state.setSelectedSectionName("Notes");
    QSignalSpy sections(&state, &MainWindowState::selectedSectionChanged);
    state.navigateToMeeting("C");
    EXPECT_EQ(sections.count(), 1);
    EXPECT_EQ(state.selectedSectionName(), "Meetings");
    EXPECT_EQ(state.selectedMeetingId(), "C");
    EXPECT_EQ(state.detailMeetingId(), "C");

    // An identifier the list lacks is selected too, and shows the placeholder.
    state.navigateToMeeting("gone");
    EXPECT_EQ(state.selectedMeetingId(), "gone");
    EXPECT_EQ(state.detailMeetingId(), "");
}

TEST_F(MainWindowStateTest, FollowsANewCurrentMeetingByIdentifierOnly)
{
    state.setSelectedSectionName("Assistant");
    vm.setCurrentMeeting("B", "Standup");
    EXPECT_EQ(state.selectedSectionName(), "Meetings");
    EXPECT_EQ(state.selectedMeetingId(), "B");

    // The user moves on; the same meeting republished (a status change) must not pull them back.
    state.setSelectedSectionName("Notes");
    vm.setCurrentMeeting("B", "Standup");
    EXPECT_EQ(state.selectedSectionName(), "Notes");

    // The current meeting going away changes nothing.
    vm.setCurrentMeeting("");
    EXPECT_EQ(state.selectedSectionName(), "Notes");

    // A later meeting is followed again, even one that was current before.
    vm.setCurrentMeeting("B");
    EXPECT_EQ(state.selectedSectionName(), "Meetings");
    EXPECT_EQ(state.selectedMeetingId(), "B");
}

TEST_F(MainWindowStateTest, TheCurrentMeetingAtFirstDisplayIsNotFollowed)
{
    FakeShellViewModel running;
    running.setCurrentMeeting("A");
    MainWindowState fresh;
    fresh.setSelectedSectionName("Notes");
    fresh.setViewModel(&running);
    EXPECT_EQ(fresh.selectedSectionName(), "Notes");
    running.setCurrentMeeting("A");
    EXPECT_EQ(fresh.selectedSectionName(), "Notes");
}

TEST_F(MainWindowStateTest, ASelectedMeetingThatLeavesTheListShowsThePlaceholderAndStaysSelected)
{
    state.setSelectedMeetingId("B");
    QSignalSpy detail(&state, &MainWindowState::detailMeetingIdChanged);
    vm.setMeetingIds({"A", "C"});
    EXPECT_EQ(detail.count(), 1);
    EXPECT_EQ(state.detailMeetingId(), "");
    EXPECT_EQ(state.selectedMeetingId(), "B");
    vm.setMeetingIds({"B"});
    EXPECT_EQ(state.detailMeetingId(), "B");
    EXPECT_EQ(detail.count(), 2);
    // A list change that leaves the shown meeting where it is tells nobody: the detail page,
    // rebuilt on this signal, is not rebuilt (or re-entered while it is being built).
    vm.setMeetingIds({"A", "B", "C"});
    vm.setMeetingIds({"B", "A"});
    EXPECT_EQ(detail.count(), 2);
}

TEST_F(MainWindowStateTest, SidebarRowsForTheView)
{
    const QVariantList rows = MainWindowState::sections();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toMap().value("rawValue").toString(), "Notes");
    EXPECT_EQ(rows[1].toMap().value("icon").toString(), "note.text");
}
