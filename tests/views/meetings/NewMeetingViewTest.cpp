// The new-meeting sheet as the window shows it: a fresh form on each opening, the type chips
// in their flow, the record switch, one meeting per opening, and no recording of a meeting
// that could not be stored.
#include "MeetingsViewFixture.h"
#include "design/AdaptiveColors.h"
#include "design/Color.h"
#include "design/Contrast.h"
#include "design/LirraAdaptiveColors.h"
#include "design/ThemeManager.h"
#include "views/meetings/NewMeetingForm.h"

#include <QAccessible>
#include <QSignalSpy>

namespace {

const char* kSheet = R"(
import QtQuick
import Lirra.Views.Meetings

Item {
    id: harness
    property int closeRequests: 0
    NewMeetingView {
        id: sheet
        width: 480
        viewModel: vm
        onCloseRequested: harness.closeRequests++
    }
}
)";

class NewMeetingViewTest : public MeetingsViewFixture {
protected:
    void SetUp() override
    {
        MeetingsViewFixture::SetUp();
        ThemeManager::shared().setPreference(ThemePreference::light);
    }
    void TearDown() override
    {
        ThemeManager::shared().setPreference(ThemePreference::system);
        MeetingsViewFixture::TearDown();
    }
    void open()
    {
        show(kSheet, {480, 640});
        QMetaObject::invokeMethod(item("newMeetingView"), "reset");
    }
    NewMeetingForm* form() const { return qobject_cast<NewMeetingForm*>(item("newMeetingView")->property("form").value<QObject*>()); }
    int closeRequests() const { return root->property("closeRequests").toInt(); }
    QColor createFill() const { return item("createMeetingButton")->property("background").value<QQuickItem*>()->property("color").value<QColor>(); }
    QQuickItem* chip(const char* type) const { return item(QStringLiteral("meetingTypeChip_") + QString::fromUtf8(type)); }
};

} // namespace

TEST_F(NewMeetingViewTest, AFreshSheetAndWhatTypingAndTheSwitchChange)
{
    open();
    const LirraAdaptiveColors light(ColorScheme::light);
    EXPECT_EQ(qmltest::textOf(item("meetingTitleField")), QString());
    EXPECT_TRUE(chip("Other")->property("selected").toBool());
    EXPECT_FALSE(item("startRecordingToggle")->property("checked").toBool());
    EXPECT_EQ(qmltest::textOf(item("createMeetingLabel")), QStringLiteral("Create"));
    EXPECT_FALSE(qmltest::isShown(item("createMeetingSymbol")));
    EXPECT_FALSE(item("createMeetingButton")->isEnabled());
    EXPECT_EQ(createFill(), Color::fromHex(u"8C8780"));
    for (const char* name : {"closeNewMeetingButton", "meetingTitleField", "meetingTypePicker", "startRecordingToggle",
                             "cancelNewMeetingButton", "createMeetingButton"})
        EXPECT_FALSE(accessibleName(item(name)).isEmpty()) << name;
    EXPECT_EQ(accessibleName(item("closeNewMeetingButton")), QStringLiteral("Close"));

    // With no title, Return and Enter in the field create nothing and close nothing, as a
    // click on the disabled button does.
    item("meetingTitleField")->forceActiveFocus();
    const auto before = model->meetings().size();
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_EQ(model->meetings().size(), before);
    EXPECT_EQ(closeRequests(), 0);

    // One space is a title: Create is enabled and filled.
    type(" ");
    EXPECT_TRUE(item("createMeetingButton")->isEnabled());
    EXPECT_EQ(createFill(), light.buttonFill());

    // The switch, by its row or by itself.
    click("startRecordingRow");
    EXPECT_TRUE(form()->startRecordingOnCreate());
    EXPECT_TRUE(item("startRecordingToggle")->property("checked").toBool());
    EXPECT_EQ(qmltest::textOf(item("createMeetingLabel")), QStringLiteral("Create & Record"));
    EXPECT_TRUE(qmltest::isShown(item("createMeetingSymbol")));
    EXPECT_EQ(item("startRecordingRow")->property("background").value<QQuickItem*>()->property("color").value<QColor>(), light.redTint());
    click("startRecordingToggle");
    EXPECT_FALSE(form()->startRecordingOnCreate());
    EXPECT_EQ(qmltest::textOf(item("createMeetingLabel")), QStringLiteral("Create"));
    EXPECT_EQ(item("startRecordingRow")->property("background").value<QQuickItem*>()->property("color").value<QColor>(), light.surface());

    // The inactive fill of the dark scheme.
    item("meetingTitleField")->setProperty("text", QString());
    form()->setTitle(QString());
    ThemeManager::shared().setPreference(ThemePreference::dark);
    EXPECT_EQ(createFill(), Color::fromHex(u"3A3730"));
}

TEST_F(NewMeetingViewTest, ChipsHoldOneSelectionAndWrapInsideTheSheet)
{
    open();
    click(chip("Standup"));
    EXPECT_TRUE(chip("Standup")->property("selected").toBool());
    EXPECT_FALSE(chip("Other")->property("selected").toBool());
    click(chip("Standup"));
    EXPECT_TRUE(chip("Standup")->property("selected").toBool());
    int selectedCount = 0;
    for (const QString& type : NewMeetingForm::types())
        selectedCount += chip(type.toUtf8().constData())->property("selected").toBool() ? 1 : 0;
    EXPECT_EQ(selectedCount, 1);
    // Screen readers hear radio buttons, the picked one checked.
    for (const QString& type : NewMeetingForm::types()) {
        QQuickItem* c = chip(type.toUtf8().constData());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        ASSERT_TRUE(a) << type.toStdString();
        EXPECT_EQ(a->role(), QAccessible::RadioButton) << type.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), type);
        EXPECT_EQ(a->state().checked, type == QStringLiteral("Standup")) << type.toStdString();
        EXPECT_EQ(c->property("checked").toBool(), type == QStringLiteral("Standup")) << type.toStdString();
    }
    // A type set by the form (a reopened sheet) moves the check too.
    form()->setSelectedType(QStringLiteral("Other"));
    EXPECT_TRUE(chip("Other")->property("checked").toBool());
    EXPECT_FALSE(chip("Standup")->property("checked").toBool());
    click(chip("Standup"));

    // Rows no wider than 480 less twice 24, 8 between chips and between rows.
    QQuickItem* picker = item("meetingTypePicker");
    ASSERT_TRUE(picker);
    EXPECT_DOUBLE_EQ(picker->width(), 432);
    QList<QQuickItem*> chips;
    for (const QString& type : NewMeetingForm::types())
        chips << chip(type.toUtf8().constData());
    double lastRowY = chips.first()->y();
    int rows = 1;
    for (int i = 0; i < chips.size(); ++i) {
        EXPECT_LE(chips[i]->x() + chips[i]->width(), 432.0) << i;
        if (i > 0 && chips[i]->y() == chips[i - 1]->y())
            EXPECT_DOUBLE_EQ(chips[i]->x(), chips[i - 1]->x() + chips[i - 1]->width() + 8) << i;
        if (chips[i]->y() > lastRowY) {
            EXPECT_DOUBLE_EQ(chips[i]->x(), 0);
            EXPECT_DOUBLE_EQ(chips[i]->y(), lastRowY + chips[i - 1]->height() + 8);
            lastRowY = chips[i]->y();
            ++rows;
        }
    }
    EXPECT_GE(rows, 2);
}

TEST_F(NewMeetingViewTest, CreateMakesOneMeetingPerOpeningKeepingTheTitleAsTyped)
{
    load({});
    open();
    item("meetingTitleField")->forceActiveFocus();
    type("  Client call ");
    click(chip("Discovery Call"));
    const auto before = model->meetings().size();
    click("createMeetingButton");
    click("createMeetingButton");  // the second click of a double click
    EXPECT_EQ(model->meetings().size(), before + 1);
    EXPECT_EQ(model->meetings().front().title, QStringLiteral("  Client call "));
    EXPECT_EQ(model->meetings().front().meetingType, MeetingType::discovery);
    EXPECT_EQ(model->meetings().front().status, MeetingStatus::draft);
    EXPECT_EQ(closeRequests(), 1);
    settle();
    EXPECT_EQ(mic.starts, 0);

    // Opened again: a fresh form, and one more meeting may be made.
    QMetaObject::invokeMethod(item("newMeetingView"), "reset");
    EXPECT_EQ(qmltest::textOf(item("meetingTitleField")), QString());
    EXPECT_TRUE(chip("Other")->property("selected").toBool());
    type("Second");
    click("startRecordingRow");
    click("createMeetingButton");
    EXPECT_EQ(closeRequests(), 2);
    ASSERT_TRUE(waitUntil([&] { return model->phase() == MeetingPhase::recording; }));
    EXPECT_EQ(model->currentMeeting()->title, QStringLiteral("Second"));
    EXPECT_EQ(model->meetings().front().id, model->currentMeeting()->id);
    auto stopped = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));
}

// Return, or Enter on the keypad, in the title field creates the meeting as the Create button
// does: the title as typed, the chosen type, the recording started when the switch is on, one
// meeting per opening, then the sheet closes.
TEST_F(NewMeetingViewTest, ReturnInTheTitleFieldCreatesAsTheButtonDoes)
{
    load({});
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* title;
        bool record;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "Design review ", false},
        {Qt::Key_Enter, Qt::KeypadModifier, "Client call", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        open();
        item("meetingTitleField")->forceActiveFocus();
        type(c.title);
        click(chip("Review"));
        if (c.record)
            click("startRecordingRow");
        item("meetingTitleField")->forceActiveFocus(Qt::TabFocusReason);
        const auto before = model->meetings().size();
        QTest::keyClick(view.get(), c.key, c.modifiers);
        QTest::keyClick(view.get(), c.key, c.modifiers);  // a second press before the sheet has gone
        EXPECT_EQ(model->meetings().size(), before + 1);
        EXPECT_EQ(model->meetings().front().title, QString::fromLatin1(c.title));
        EXPECT_EQ(model->meetings().front().meetingType, MeetingType::review);
        EXPECT_EQ(closeRequests(), 1);
        if (c.record) {
            ASSERT_TRUE(waitUntil([&] { return model->phase() == MeetingPhase::recording; }));
            EXPECT_EQ(model->currentMeeting()->id, model->meetings().front().id);
            auto stopped = LifecycleTest::launch(model->runStopRecording());
            ASSERT_TRUE(waitUntil([&] { return stopped->done; }));
        } else {
            settle();
            EXPECT_EQ(model->phase(), MeetingPhase::idle);
        }
        view.reset();
    }
}

TEST_F(NewMeetingViewTest, CloseAndCancelChangeNothing)
{
    load({});
    open();
    item("meetingTitleField")->forceActiveFocus();
    type("Never made");
    const auto before = model->meetings().size();
    click("closeNewMeetingButton");
    click("cancelNewMeetingButton");
    EXPECT_EQ(closeRequests(), 2);
    EXPECT_EQ(model->meetings().size(), before);
    EXPECT_TRUE(model->errorText().isEmpty());
    EXPECT_EQ(model->phase(), MeetingPhase::idle);
}

TEST_F(NewMeetingViewTest, AFailedSaveWithRecordOnStartsNoRecording)
{
    DatabaseManager broken(dir.filePath("missing/folder/lirra.sqlite3"));
    makeModel(broken);
    open();
    item("meetingTitleField")->forceActiveFocus();
    type("Unsaved");
    click("startRecordingRow");
    click("createMeetingButton");
    EXPECT_EQ(closeRequests(), 1);
    EXPECT_FALSE(model->errorText().isEmpty());
    settle(200);
    EXPECT_TRUE(model->meetings().empty());
    EXPECT_EQ(speech.startCount, 0);
    EXPECT_EQ(mic.starts, 0);
    EXPECT_EQ(model->phase(), MeetingPhase::idle);
    EXPECT_FALSE(model->errorText().isEmpty());  // still on show for the window's banner
    view.reset();
    model.reset();  // before the store it uses
}

// The record switch shows its state in both themes: green when on (not grey), a knob that
// stands out from its track, an outline that stands out from the row when off; and every text
// of the sheet reads well.
TEST_F(NewMeetingViewTest, TheSwitchAndTheTextsReadInBothThemes)
{
    for (ThemePreference theme : {ThemePreference::light, ThemePreference::dark}) {
        ThemeManager::shared().setPreference(theme);
        const LirraAdaptiveColors palette(theme == ThemePreference::dark ? ColorScheme::dark : ColorScheme::light);
        SCOPED_TRACE(theme == ThemePreference::dark ? "dark" : "light");
        open();
        item("meetingTitleField")->forceActiveFocus();
        type("Weekly sync");
        settle();
        QQuickItem* toggle = item("startRecordingToggle");
        QQuickItem* track = qmltest::findItem(toggle, "toggleSwitchTrack");
        QQuickItem* knob = qmltest::findItem(toggle, "toggleSwitchKnob");
        ASSERT_TRUE(track && knob);
        auto rowFill = [&] {
            const QColor fill = item("startRecordingRow")->property("background").value<QQuickItem*>()->property("color").value<QColor>();
            return contrast::over(fill, palette.cardBackground());
        };
        auto colour = [](QQuickItem* i, const char* p) { return i->property(p).value<QColor>(); };

        // Off: an outline and a knob that stand out from the row.
        EXPECT_GE(contrast::ratio(track->property("border").value<QObject*>()->property("color").value<QColor>(), rowFill()),
                  contrast::kControl);
        EXPECT_GE(contrast::ratio(colour(knob, "color"), rowFill()), contrast::kControl);
        EXPECT_EQ(qmltest::unreadableReport(item("newMeetingView")), "");

        click("startRecordingToggle");
        settle();
        ASSERT_TRUE(form()->startRecordingOnCreate());
        // On: the green track, and a knob that stands out from it.
        EXPECT_EQ(colour(track, "color"), palette.green());
        EXPECT_GE(contrast::ratio(colour(track, "color"), rowFill()), contrast::kControl);
        EXPECT_GE(contrast::ratio(colour(knob, "color"), colour(track, "color")), contrast::kControl);
        EXPECT_EQ(qmltest::unreadableReport(item("newMeetingView")), "");
        view.reset();
    }
}
