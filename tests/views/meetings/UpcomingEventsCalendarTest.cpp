// The upcoming events of the meeting list read from the desktop's calendar service (Evolution
// Data Server on the private session bus of scripts/test-env.sh), with a local calendar this
// test seeds: today's events that have not ended show as cards, and a card's button starts
// the recording of a meeting made from that very event. Skips without a session bus.
// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include "LocalTestCalendar.h"

#include "MeetingsViewFixture.h"
#include "platform/calendar/EdsCalendarStore.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)

namespace {

const char* kList = R"(
import QtQuick
import Lirra.Views.Meetings

MeetingListView {
    viewModel: vm
    settings: userSettings
}
)";

class UpcomingEventsCalendarTest : public MeetingsViewFixture {
protected:
    static inline std::unique_ptr<LocalTestCalendar> calendar;
    static inline QString tag;
    static inline bool seededEnded = false;

    static void SetUpTestSuite()
    {
        calendar = std::make_unique<LocalTestCalendar>(QStringLiteral("list"), "Lirra list calendar");
        tag = calendar->tag();

        // One event running now (within today), one that ended earlier today when the day is
        // old enough for it, and one tomorrow.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime dayStart = now.date().startOfDay();
        const QDateTime dayEnd = now.date().addDays(1).startOfDay();
        const QDateTime runningStart = std::max(dayStart.addSecs(60), now.addSecs(-600));
        const QDateTime runningEnd = std::min(dayEnd.addSecs(-60), now.addSecs(3600));
        calendar->seed(QStringLiteral("running"), runningStart, runningEnd,
                       "SUMMARY:Design review with Acme\r\n"
                       "ATTENDEE;CN=Ana Ruiz:mailto:ana@example.org\r\n"
                       "ATTENDEE:mailto:bo@example.org\r\n");
        if (now.addSecs(-1800) > dayStart.addSecs(60)) {
            seededEnded = true;
            calendar->seed(QStringLiteral("ended"), dayStart.addSecs(60), now.addSecs(-1800), "SUMMARY:Over already\r\n");
        }
        const QDateTime tomorrow(now.date().addDays(1), QTime(10, 0));
        calendar->seed(QStringLiteral("tomorrow"), tomorrow, tomorrow.addSecs(3600), "SUMMARY:Tomorrow's demo\r\n");
    }

    static void TearDownTestSuite() { calendar.reset(); }

    void SetUp() override
    {
        if (!calendar->problem().isEmpty())
            GTEST_SKIP() << calendar->problem().toStdString();
        MeetingsFixture::SetUp();
        // The desktop's calendar service instead of the fixture's fake one, with a time limit a
        // loaded machine's service meets (this test is about what the list shows).
        model.reset();
        auto environment = fakeEnvironment(settings, new NoCalendar);
        environment.calendarStore = std::make_unique<EdsCalendarStore>(qEnvironmentVariable("EMAIL"), std::chrono::seconds(15));
        model = std::make_unique<MeetingViewModel>(*store, speech, mic, system, std::move(environment));
    }
};

} // namespace

TEST_F(UpcomingEventsCalendarTest, TodaysRunningEventsShowAndStartARecording)
{
    model->loadMeetings();
    show(kList);
    const QString running = QStringLiteral("calendarEventCard_") + tag + QStringLiteral("running");
    ASSERT_TRUE(waitUntil([&] { return shown(running); }, 40000));
    QQuickItem* card = item(running);
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(card, QStringLiteral("calendarEventTitle"))), QStringLiteral("Design review with Acme"));
    EXPECT_EQ(qmltest::findItem(card, QStringLiteral("calendarEventType"))->property("type").toString(), QStringLiteral("Review"));
    EXPECT_TRUE(qmltest::textOf(qmltest::findItem(card, QStringLiteral("calendarEventTime"))).contains(QChar(0x2013)));
    EXPECT_TRUE(qmltest::textOf(qmltest::findItem(card, QStringLiteral("calendarEventParticipants"))).contains(QStringLiteral("Ana Ruiz")));
    EXPECT_FALSE(shown(QStringLiteral("calendarEventCard_") + tag + QStringLiteral("tomorrow")));
    if (seededEnded)
        EXPECT_FALSE(shown(QStringLiteral("calendarEventCard_") + tag + QStringLiteral("ended")));

    click(QStringLiteral("calendarEventCard_startRecording_") + tag + QStringLiteral("running"));
    ASSERT_TRUE(waitUntil([&] { return model->phase() == MeetingPhase::recording; })) << model->errorText().toStdString() << " phase " << int(model->phase()) << " meetings " << model->meetings().size();
    EXPECT_EQ(model->currentMeeting()->title, QStringLiteral("Design review with Acme"));
    EXPECT_EQ(model->currentMeeting()->calendarEventID, tag + QStringLiteral("running"));
    EXPECT_EQ(model->meetings().front().id, model->currentMeeting()->id);
    auto stopped = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));
}
