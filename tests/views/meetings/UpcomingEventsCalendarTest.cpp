// The upcoming events of the meeting list read from the desktop's calendar service (Evolution
// Data Server on the private session bus of scripts/test-env.sh), with a local calendar this
// test seeds: today's events that have not ended show as cards, and a card's button starts
// the recording of a meeting made from that very event. Skips without a session bus.
// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include <libecal/libecal.h>

#include "MeetingsViewFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)

namespace {

QByteArray utcStamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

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
    static inline ESourceRegistry* registry = nullptr;
    static inline ECalClient* ecal = nullptr;
    static inline ESource* ownSource = nullptr;
    static inline QString skipReason;
    static inline QString tag;
    static inline bool seededEnded = false;

    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            skipReason = QStringLiteral("no session bus (run under scripts/test-env.sh)");
            return;
        }
        GError* error = nullptr;
        registry = e_source_registry_new_sync(nullptr, &error);
        if (!registry) {
            skipReason = QStringLiteral("calendar registry unavailable: %1").arg(QString::fromUtf8(error ? error->message : "?"));
            g_clear_error(&error);
            return;
        }
        const QString uid = QStringLiteral("lirra-list-%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
        tag = QStringLiteral("lirra-list-%1-").arg(QCoreApplication::applicationPid());
        ESource* source = e_source_new_with_uid(uid.toUtf8().constData(), nullptr, &error);
        e_source_set_display_name(source, "Lirra list calendar");
        e_source_set_parent(source, "local-stub");
        auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        e_source_backend_set_backend_name(backend, "local");
        const bool committed = e_source_registry_commit_source_sync(registry, source, nullptr, &error);
        g_object_unref(source);
        if (!committed) {
            skipReason = QStringLiteral("cannot create a local calendar: %1").arg(QString::fromUtf8(error ? error->message : "?"));
            g_clear_error(&error);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (!(ownSource = e_source_registry_ref_source(registry, uid.toUtf8().constData())) && clock.elapsed() < 5000)
            g_main_context_iteration(nullptr, FALSE);
        if (!ownSource) {
            skipReason = QStringLiteral("the new calendar source never appeared");
            return;
        }
        ecal = E_CAL_CLIENT(e_cal_client_connect_sync(ownSource, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr, &error));
        if (!ecal) {
            skipReason = QStringLiteral("cannot open the local calendar: %1").arg(QString::fromUtf8(error ? error->message : "?"));
            g_clear_error(&error);
            return;
        }

        // One event running now (within today), one that ended earlier today when the day is
        // old enough for it, and one tomorrow.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime dayStart = now.date().startOfDay();
        const QDateTime dayEnd = now.date().addDays(1).startOfDay();
        const QDateTime runningStart = std::max(dayStart.addSecs(60), now.addSecs(-600));
        const QDateTime runningEnd = std::min(dayEnd.addSecs(-60), now.addSecs(3600));
        seed("BEGIN:VEVENT\r\nUID:" + tag.toLatin1() + "running\r\nDTSTAMP:20260101T000000Z\r\n"
             "DTSTART:" + utcStamp(runningStart) + "\r\nDTEND:" + utcStamp(runningEnd) + "\r\n"
             "SUMMARY:Design review with Acme\r\n"
             "ATTENDEE;CN=Ana Ruiz:mailto:ana@example.org\r\n"
             "ATTENDEE:mailto:bo@example.org\r\n"
             "END:VEVENT\r\n");
        if (now.addSecs(-1800) > dayStart.addSecs(60)) {
            seededEnded = true;
            seed("BEGIN:VEVENT\r\nUID:" + tag.toLatin1() + "ended\r\nDTSTAMP:20260101T000000Z\r\n"
                 "DTSTART:" + utcStamp(dayStart.addSecs(60)) + "\r\nDTEND:" + utcStamp(now.addSecs(-1800)) + "\r\n"
                 "SUMMARY:Over already\r\nEND:VEVENT\r\n");
        }
        const QDateTime tomorrow(now.date().addDays(1), QTime(10, 0));
        seed("BEGIN:VEVENT\r\nUID:" + tag.toLatin1() + "tomorrow\r\nDTSTAMP:20260101T000000Z\r\n"
             "DTSTART:" + utcStamp(tomorrow) + "\r\nDTEND:" + utcStamp(tomorrow.addSecs(3600)) + "\r\n"
             "SUMMARY:Tomorrow's demo\r\nEND:VEVENT\r\n");
    }

    static void seed(const QByteArray& vevent)
    {
        if (!skipReason.isEmpty())
            return;
        ICalComponent* component = i_cal_component_new_from_string(vevent.constData());
        GError* error = nullptr;
        gchar* uid = nullptr;
        if (!component || !e_cal_client_create_object_sync(ecal, component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error))
            skipReason = QStringLiteral("cannot seed the calendar: %1").arg(QString::fromUtf8(error ? error->message : "unparsable event"));
        g_clear_error(&error);
        g_free(uid);
        if (component)
            g_object_unref(component);
    }

    static void TearDownTestSuite()
    {
        if (ecal)
            g_object_unref(ecal);
        if (ownSource) {
            e_source_remove_sync(ownSource, nullptr, nullptr);
            g_object_unref(ownSource);
        }
        if (registry)
            g_object_unref(registry);
    }

    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        MeetingsFixture::SetUp();
        // The desktop's calendar service instead of the fixture's fake one.
        model.reset();
        auto environment = fakeEnvironment(settings, new NoCalendar);
        environment.calendarStore.reset();
        model = std::make_unique<MeetingViewModel>(*store, speech, mic, system, std::move(environment));
    }
};

} // namespace

TEST_F(UpcomingEventsCalendarTest, TodaysRunningEventsShowAndStartARecording)
{
    model->loadMeetings();
    show(kList);
    const QString running = QStringLiteral("calendarEventCard_") + tag + QStringLiteral("running");
    ASSERT_TRUE(waitUntil([&] { return shown(running); }, 15000));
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
