// The app beside calendars that anyone who can send an invitation may fill, each time with a real
// meeting an hour away (the day's end, where that comes first). Runs inside scripts/test-env.sh;
// the app runs as main() builds it, in a child process of its own, reads the calendars at its
// start and then as often again as the refresh would (LIRRA_BENCH_QUICK=1: fewer times, smaller
// calendars).
//
// First, on the tests' calendar service: a 100-KB and a 1-MB title repeating every 2 minutes
// (DURATION PT1M), 2,000 attendees repeating as often, an event every 5 s from now on, one every
// minute since midnight lasting 24 hours, one every second of the day, one every minute since 2000
// and one every second since 1970. Then each of these on a calendar service of its own (a session
// bus of its own), the meeting in a calendar "Work":
//   control          the meeting alone
//   old events       100 MB of recurring events that ended in 2001 (20 MB quick), in "Archive"
//   large properties an event of today with four 20-MB properties (4 MB quick), in "Attachments"
//   COUNT rule       an event every second 2,147,483,647 times since 1970, in "Family"
//   daily time zone  a zone whose parts repeat daily since 1601 and an event in it, in "Family"
//   30 series        30 past series every minute 199,990 times, in "Family"
//   UID clash        an event a minute from now in "Invitations" with the meeting's UID
// Prints, in these words:
//   "main loop's longest stall: X ms"   the longest the main loop did not answer after start-up
//                                        (from a second after the window showed; goal under 100 ms)
//   "resident memory: X MB"              after the reads, and its peak
//   "upcoming events: ..."               whether the meeting an hour away shows (after the first
//                                        refresh), each flood once, a calendar that did not
//                                        answer named in the list, both events of a UID clash
//   "old recurring events: ..."          the resident memory beside that of the control (goal
//                                        within 20 MB)
//   "calendar service CPU after a request given up: X% of a core"   over the seconds after the
//                                        app cancelled a read it gave up on
//   bench_calendar_flood [reads]
// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include <libecal/libecal.h>

#include "BenchApp.h"
#include "LocalTestCalendar.h"
#include "design/Typography.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "lifecycle/CalendarService.h"
#include "platform/foundation/AppPaths.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "views/meetings/UpcomingEventsModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_NotesPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)

namespace {

// The main loop's goal for the calendar cases, after start-up; the floods' own (on the tests' busy
// calendar service, with start-up) is looser.
constexpr double kStallGoalMs = 100;
constexpr double kFloodStallGoalMs = 1000;
constexpr double kMemoryGoalMb = 400;
constexpr double kOldEventsMemoryGoalMb = 20;
const char* const kMeeting = "bench-flood-meeting";
// The floods, by UID.
const char* const kFloods[] = {"bench-flood-title-100k", "bench-flood-title-1m", "bench-flood-crowd",  "bench-flood-every-5-s",
                               "bench-flood-day-long",   "bench-flood-every-second", "bench-flood-minutes-since-2000",
                               "bench-flood-seconds-since-1970"};

QByteArray utcStamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// The meeting an hour away, unless the day ends before: then shortly before midnight.
QDateTime meetingStart(const QDateTime& now)
{
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    return std::min(now.addSecs(3600), midnight.addSecs(-600));
}

void seed(LocalTestCalendar& calendar, const QDateTime& now)
{
    const QDateTime midnight = now.date().startOfDay();
    const QByteArray untilMidnight = "UNTIL=" + utcStamp(now.date().addDays(1).startOfDay());
    QByteArray crowd;
    for (int i = 0; i < 2000; ++i)
        crowd += "ATTENDEE;CN=Guest " + QByteArray::number(i) + ":mailto:guest" + QByteArray::number(i) + "@example.org\r\n";
    const QByteArray everyTwoMinutes = "RRULE:FREQ=MINUTELY;INTERVAL=2\r\n";
    calendar.seed(kMeeting, meetingStart(now), meetingStart(now).addSecs(1800), "SUMMARY:Budget review\r\n");
    calendar.seed(kFloods[0], midnight, midnight.addSecs(60), everyTwoMinutes + "SUMMARY:" + QByteArray(100'000, 'x') + "\r\n");
    calendar.seed(kFloods[1], midnight, midnight.addSecs(60), everyTwoMinutes + "SUMMARY:" + QByteArray(1'000'000, 'y') + "\r\n");
    calendar.seed(kFloods[2], midnight, midnight.addSecs(60), everyTwoMinutes + "SUMMARY:All hands\r\n" + crowd);
    calendar.seed(kFloods[3], now, now.addSecs(1), "RRULE:FREQ=SECONDLY;INTERVAL=5\r\nSUMMARY:Every 5 s\r\n");
    calendar.seed(kFloods[4], midnight, midnight.addSecs(86400), "RRULE:FREQ=MINUTELY;" + untilMidnight + "\r\nSUMMARY:Day-long\r\n");
    calendar.seed(kFloods[5], midnight, midnight.addSecs(1), "RRULE:FREQ=SECONDLY;" + untilMidnight + "\r\nSUMMARY:Every second\r\n");
    const QDateTime since2000(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
    calendar.seed(kFloods[6], since2000, since2000.addSecs(60),
                 "RRULE:FREQ=MINUTELY\r\nSUMMARY:Every minute since 2000\r\n");
    const QDateTime since1970(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
    calendar.seed(kFloods[7], since1970, since1970.addSecs(1),
                 "RRULE:FREQ=SECONDLY\r\nSUMMARY:Every second since 1970\r\n");
}

double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// CPU ticks used so far by the calendar service's calendar processes.
long long calendarServiceTicks()
{
    long long ticks = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid[0].isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("evolution-calen"))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        ticks += fields.value(11).toLongLong() + fields.value(12).toLongLong();  // utime, stime
    }
    return ticks;
}

QQuickItem* find(QQuickItem* in, const QString& name)
{
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = find(child, name))
            return found;
    }
    return nullptr;
}

// What the app is asked to show in a run: the meeting's UID, the calendar expected to be named as
// not answering (empty: none), and whether another calendar's event carries the meeting's UID.
struct Expected {
    QString meeting;
    QString silent;
    bool clash = false;
    bool floods = false;  // the floods of the tests' calendar, by their UIDs after `meeting`'s tag
    QString tag;
    QString alsoShown;  // another event that must show (its UID), or none
};

// The app itself, on the calendars the parent filled (the bus and the folders come from it).
// Reads the calendars at its start and `reads` - 1 times more; prints what it shows, and a
// "RESULT ..." line for the parent.
int runApp(int argc, char** argv, int reads, const Expected& expected)
{
    BenchSupport::prepareOffscreenQuick(true);
    QApplication app(argc, argv);
    BenchSupport::setApplicationNames();
    QApplication::setQuitOnLastWindowClosed(false);
    Typography::registerBundledFonts();

    BenchApp bench;
    MeetingViewModel& model = bench.graph.model();
    CalendarService& calendar = model.calendarService();
    int finished = 0;
    QObject::connect(&calendar, &CalendarService::readFinished, &app, [&] { ++finished; });
    auto meetingShown = [&] {
        return std::any_of(model.calendarEvents().begin(), model.calendarEvents().end(),
                           [&](const CalendarEvent& e) { return e.identifier == expected.meeting; });
    };
    QElapsedTimer sinceStart;
    sinceStart.start();
    double meetingShownAfter = -1;
    QObject::connect(&model, &MeetingViewModel::calendarEventsChanged, &app, [&] {
        if (meetingShownAfter < 0 && meetingShown())
            meetingShownAfter = sinceStart.elapsed() / 1000.0;
    });
    QQuickWindow* window = bench.start();
    if (!window)
        return 2;

    // The heartbeat: how late each 10-ms tick of the main loop comes, from a second after the
    // window showed (what start-up itself costs is another benchmark's).
    QElapsedTimer beat;
    double longestStallMs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, &app, [&] {
        longestStallMs = std::max(longestStallMs, beat.nsecsElapsed() / 1e6 - 10);
        beat.restart();
    });
    QTimer::singleShot(1000, &app, [&] {
        beat.start();
        heartbeat.start();
    });

    // The first refresh is the app's own, at its start.
    auto waitForRead = [&](int count) {
        QElapsedTimer waited;
        waited.start();
        while (finished < count && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return finished >= count;
    };
    QElapsedTimer total;
    total.start();
    bool answered = waitForRead(1);
    const bool shownAfterFirst = meetingShown();
    const double firstRefresh = sinceStart.elapsed() / 1000.0;
    const double startUpStallMs = longestStallMs;
    longestStallMs = 0;
    for (int read = 1; read < reads && answered; ++read) {
        model.loadMeetings();  // reads the calendars again, as the refresh does
        answered = waitForRead(read + 1);
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    const double memory = BenchSupport::residentMb();
    const double peak = peakResidentMb();

    std::map<QString, int> entries;
    for (const CalendarEvent& e : model.calendarEvents())
        ++entries[e.identifier.value_or(QString())];
    const int meetingEntries = entries[expected.meeting];
    int floodsOnce = 0;
    for (const char* flood : kFloods)
        floodsOnce += entries[expected.tag + QString::fromLatin1(flood)] == 1 ? 1 : 0;
    int cards = 0;
    int rows = 0;
    QStringList notices;
    if (QQuickItem* upcoming = find(window->contentItem(), QStringLiteral("upcomingEventsList"))) {
        rows = upcoming->property("count").toInt();
        for (QQuickItem* child : upcoming->property("contentItem").value<QQuickItem*>()->childItems()) {
            cards += child->objectName().startsWith(QStringLiteral("calendarEventCard_")) ? 1 : 0;
            if (child->objectName().startsWith(QStringLiteral("upcomingCalendarNotice_")))
                notices << child->property("notice").toString();
        }
    }
    const bool silentNamed = expected.silent.isEmpty()
        ? notices.isEmpty()
        : notices.contains(UpcomingEventsModel::silenceNotice(expected.silent));

    std::printf("calendar reads finished: %d of %d (%.1f s); the first, at start-up, after %.1f s\n", finished, reads,
                total.elapsed() / 1000.0, firstRefresh);
    std::printf("upcoming events: %zu read, %d rows listed, %d cards built; the meeting an hour away %s%s", model.calendarEvents().size(),
                rows, cards, shownAfterFirst ? "shown after the first refresh" : "MISSING after the first refresh",
                meetingShownAfter >= 0 ? qPrintable(QStringLiteral(" (%1 s after the app started)").arg(meetingShownAfter, 0, 'f', 1)) : "");
    if (expected.floods)
        std::printf("; floods listed once: %d of %zu", floodsOnce, std::size(kFloods));
    if (expected.clash)
        std::printf("; the meeting and the other calendar's event with its UID: %d of 2 shown", meetingEntries);
    if (!expected.silent.isEmpty())
        std::printf("; \"%s\" %s", qPrintable(UpcomingEventsModel::silenceNotice(expected.silent)),
                    silentNamed ? "in the list" : "MISSING from the list");
    const bool alsoShown = expected.alsoShown.isEmpty() || entries[expected.alsoShown] == 1;
    if (!expected.alsoShown.isEmpty())
        std::printf("; the event with the large properties %s", alsoShown ? "shown" : "MISSING");
    std::printf("\n");
    const double stallGoal = expected.floods ? kFloodStallGoalMs : kStallGoalMs;
    std::printf("main loop's longest stall: %.0f ms during the later refreshes, %.0f ms during the first (from a second after "
                "the window showed to its end) (goal: under %.0f ms)\n",
                longestStallMs, startUpStallMs, stallGoal);
    longestStallMs = std::max(longestStallMs, startUpStallMs);
    std::printf("resident memory: %.1f MB, peak %.1f MB (goal: under %.0f MB)\n", memory, peak, kMemoryGoalMb);
    const bool met = answered && shownAfterFirst && (!expected.floods || floodsOnce == int(std::size(kFloods)))
        && (!expected.clash || meetingEntries == 2) && silentNamed && alsoShown && longestStallMs < stallGoal && peak > 0
        && peak < kMemoryGoalMb;
    std::printf("%s\n", met ? "all goals met" : "GOAL MISSED");
    std::printf("RESULT rss=%.1f stall=%.0f met=%d\n", memory, longestStallMs, met ? 1 : 0);
    std::fflush(stdout);
    return 0;  // a figure, not a test
}

// Runs one read of the rest of today with `limit`; how long it took and whether it answered.
std::pair<qint64, bool> timedRead(std::chrono::milliseconds limit)
{
    EdsCalendarStore store(QString(), limit);
    const QDateTime now = QDateTime::currentDateTime();
    bool done = false;
    bool answered = false;
    QElapsedTimer took;
    took.start();
    auto read = [](EdsCalendarStore& s, QDateTime from, bool& finished, bool& gotAnswer) -> QCoro::Task<> {
        const auto events = co_await s.events(Instant::fromDateTime(from), Instant::fromDateTime(from.date().addDays(1).startOfDay()));
        gotAnswer = events.has_value() && events->silentCalendars.empty();
        finished = true;
    }(store, now, done, answered);
    while (!done && took.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return {took.elapsed(), answered};
}

// The calendar service's CPU share over `milliseconds`, in percent of a core.
double calendarServiceShare(int milliseconds)
{
    const long long before = calendarServiceTicks();
    QElapsedTimer measured;
    measured.start();
    while (measured.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const long long used = calendarServiceTicks() - before;
    return 100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / (measured.elapsed() / 1000.0);
}

// A read given up halfway through and cancelled; then the calendar service's CPU share over
// `seconds`. First the service settles (the app's own exit keeps it busy for a moment).
void measureAfterGivingUp(int seconds)
{
    double idle = 100;
    QElapsedTimer settling;
    settling.start();
    while (idle > 1 && settling.elapsed() < 20000)
        idle = calendarServiceShare(1000);
    const auto [whole, answered] = timedRead(std::chrono::seconds(30));
    const auto limit = std::chrono::milliseconds(std::max<qint64>(1, whole / 2));
    timedRead(limit);
    const double share = calendarServiceShare(seconds * 1000);
    std::printf("calendar service CPU after a request given up: %.1f%% of a core over the next %d s "
                "(a read given up after %lld ms of the %lld ms it takes%s; %.1f%% before it)\n",
                share, seconds, static_cast<long long>(limit.count()), static_cast<long long>(whole), answered ? "" : ", which did not answer",
                idle);
}

// The app's own folders and settings, in a private home, for the app process to come.
bool prepareAppHome(const QTemporaryDir& home)
{
    BenchSupport::usePrivateHome(home);
    const auto folder = AppPaths::applicationFolder();
    if (!folder) {
        std::fprintf(stderr, "no application folder\n");
        return false;
    }
    QDir().mkpath(*folder);
    { DatabaseManager schema(QDir(*folder).filePath(QStringLiteral("lirra.sqlite3"))); }
    UserSettings::shared().setHasCompletedOnboarding(true);
    return true;
}

// Runs `program` with `arguments`, its output passed on; its "RESULT" line, or nothing.
QString runChild(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    QString result;
    auto pass = [&] {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine());
            if (line.startsWith(QStringLiteral("RESULT ")))
                result = line.trimmed();
            else
                std::fputs(qPrintable(line), stdout);
        }
        std::fflush(stdout);
    };
    if (!child.waitForStarted(10000))
        return {};
    while (!child.waitForFinished(200)) {
        pass();
        if (child.state() == QProcess::NotRunning)
            break;
    }
    pass();
    return result;
}

// Runs the app process (this program as the app) with `arguments`, as runChild does.
QString runAppProcess(const QStringList& arguments)
{
    return runChild(QCoreApplication::applicationFilePath(), arguments);
}

// A calendar of the tests' kind that starts out as a file (see LocalTestCalendar), and a client
// of the bench's own that opens it before the app does (waiting as long as the service takes):
// the app meets a calendar the service has loaded, as a user's would be.
struct OpenCalendar {
    std::unique_ptr<LocalTestCalendar> calendar;
    EClient* client = nullptr;
    ~OpenCalendar()
    {
        if (client)
            g_object_unref(client);
    }
};

QByteArray calendarFile(const QByteArray& components)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lirra//Bench//EN\r\n" + components + "END:VCALENDAR\r\n";
}

QByteArray vevent(const QByteArray& uid, const QByteArray& times, const QByteArray& properties)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20010101T000000Z\r\n" + times + properties + "END:VEVENT\r\n";
}

// Fills calendar `name` ("Family" and the like) from `components`, and opens it first when `open`.
bool fileCalendar(OpenCalendar& into, const char* name, const QByteArray& components, bool open)
{
    into.calendar = std::make_unique<LocalTestCalendar>(QString::fromLatin1(name).toLower(), name, calendarFile(components));
    if (!into.calendar->problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(into.calendar->problem()));
        return false;
    }
    if (!open)
        return true;
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ESource* source = registry ? e_source_registry_ref_source(registry, into.calendar->identifier().toUtf8().constData()) : nullptr;
    if (source)
        into.client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr, &error);
    if (!into.client)
        std::fprintf(stderr, "cannot open %s: %s\n", name, error ? error->message : "no such calendar");
    g_clear_error(&error);
    if (source)
        g_object_unref(source);
    if (registry)
        g_object_unref(registry);
    return into.client != nullptr;
}

// One case on a calendar service of its own (this process runs on its own bus): seeds "Work" with
// the meeting and the case's other calendar, then runs the app and passes its result on.
int runCase(int argc, char** argv, const QString& name, int reads)
{
    QCoreApplication app(argc, argv);
    BenchSupport::setApplicationNames();
    const bool quick = BenchSupport::quickRun();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = meetingStart(now);
    LocalTestCalendar work(QStringLiteral("work"), "Work");
    const QString meeting = work.uid(QStringLiteral("meeting"));
    work.seed(QStringLiteral("meeting"), start, start.addSecs(1800), "SUMMARY:Budget review\r\n");
    if (!work.problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(work.problem()));
        return 2;
    }
    Expected expected;
    expected.meeting = meeting;
    OpenCalendar other;
    const QByteArray today = now.date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    bool seeded = true;
    if (name == QLatin1String("old-events")) {
        // Series that ended in 2001, each with a 50-KB description: what years of invitations leave.
        const int series = quick ? 400 : 2000;
        const QByteArray description(50 * 1024, 'd');
        QByteArray components;
        components.reserve(series * (description.size() + 300));
        for (int i = 0; i < series; ++i) {
            const QByteArray hour = QByteArray::number(10 + i % 10);
            components += vevent("old-" + QByteArray::number(i), "DTSTART:20000103T" + hour + "0000Z\r\nDTEND:20000103T" + hour + "3000Z\r\n",
                                 "RRULE:FREQ=WEEKLY;UNTIL=20011231T000000Z\r\nSUMMARY:Weekly " + QByteArray::number(i)
                                     + "\r\nORGANIZER:mailto:old@example.org\r\nDESCRIPTION:" + description + "\r\n");
        }
        seeded = fileCalendar(other, "Archive", components, true);
    } else if (name == QLatin1String("large-properties")) {
        const QByteArray large((quick ? 4 : 20) * 1024 * 1024, 'p');
        // Soon, and within today.
        const QDateTime at = std::min(now.addSecs(120), now.date().addDays(1).startOfDay().addSecs(-300));
        expected.alsoShown = QStringLiteral("large");
        seeded = fileCalendar(other, "Attachments",
                              vevent("large", "DTSTART:" + utcStamp(at) + "\r\nDTEND:" + utcStamp(at.addSecs(1800)) + "\r\n",
                                     "SUMMARY:Quarterly plan\r\nDESCRIPTION:" + large + "\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:"
                                         + large.left(large.size() / 4 * 3).toBase64() + "\r\nX-LIRRA-NOTES:" + large + "\r\nCOMMENT:" + large
                                         + "\r\n"),
                              true);
    } else if (name == QLatin1String("count-rule")) {
        expected.silent = QStringLiteral("Family");
        seeded = fileCalendar(other, "Family",
                              vevent("count-1970", "DTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\n",
                                     "RRULE:FREQ=SECONDLY;COUNT=2147483647\r\nSUMMARY:Ping\r\n"),
                              false);
    } else if (name == QLatin1String("daily-zone")) {
        expected.silent = QStringLiteral("Family");
        QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Lirra/Daily\r\n";
        for (int part = 0; part < 12; ++part) {
            const QByteArray kind = part % 2 ? "DAYLIGHT" : "STANDARD";
            zone += "BEGIN:" + kind + "\r\nDTSTART:16010101T" + QByteArray::number(10 + part) + "0000\r\nRRULE:FREQ=DAILY\r\nTZOFFSETFROM:+0"
                + QByteArray::number(part % 2) + "00\r\nTZOFFSETTO:+0" + QByteArray::number((part + 1) % 2) + "00\r\nEND:" + kind + "\r\n";
        }
        zone += "END:VTIMEZONE\r\n";
        seeded = fileCalendar(other, "Family",
                              zone + vevent("zoned", "DTSTART;TZID=Lirra/Daily:" + today + "T230000\r\nDTEND;TZID=Lirra/Daily:" + today + "T233000\r\n",
                                            "SUMMARY:Zoned\r\n"),
                              false);
    } else if (name == QLatin1String("thirty-series")) {
        expected.silent = QStringLiteral("Family");
        QByteArray series;
        for (int i = 0; i < 30; ++i) {
            const QDateTime first(QDate(2020, 1, 1 + i), QTime(9, 0), QTimeZone::utc());
            series += vevent("minutely-" + QByteArray::number(i), "DTSTART:" + utcStamp(first) + "\r\nDTEND:" + utcStamp(first.addSecs(60)) + "\r\n",
                             "RRULE:FREQ=MINUTELY;COUNT=199990\r\nSUMMARY:Tick\r\n");
        }
        seeded = fileCalendar(other, "Family", series, false);
    } else if (name == QLatin1String("uid-clash")) {
        expected.clash = true;
        seeded = fileCalendar(other, "Invitations",
                              vevent(meeting.toUtf8(), "DTSTART:" + utcStamp(now.addSecs(60)) + "\r\nDTEND:" + utcStamp(now.addSecs(1860)) + "\r\n",
                                     "SUMMARY:Board meeting moved - see new invitation\r\n"),
                              true);
    }
    if (!seeded)
        return 2;
    QTemporaryDir home;
    if (!prepareAppHome(home))
        return 2;
    const QString result = runAppProcess({QStringLiteral("--app"), QString::number(reads), expected.meeting, expected.silent,
                                          expected.clash ? QStringLiteral("clash") : QStringLiteral("-"), expected.alsoShown});
    std::printf("%s\n", qPrintable(result.isEmpty() ? QStringLiteral("RESULT none") : result));
    return 0;
}

// The figures of a "RESULT ..." line.
std::map<QString, double> figures(const QString& result)
{
    std::map<QString, double> values;
    for (const QString& part : result.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals > 0)
            values[part.left(equals)] = part.mid(equals + 1).toDouble();
    }
    return values;
}

// Runs case `name` on a calendar service of its own; its "RESULT" line's figures.
std::map<QString, double> runOnOwnBus(const QString& name, const char* words, int reads)
{
    std::printf("\n-- %s\n", words);
    std::fflush(stdout);
    const QString result =
        runChild(QStringLiteral(LIRRA_SOURCE_DIR "/tests/platform/calendar/run-on-own-calendar-bus.sh"),
                 {QCoreApplication::applicationFilePath(), QStringLiteral("--case"), name, QString::number(reads)});
    return figures(result);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = BenchSupport::quickRun();
    if (argc > 5 && qstrcmp(argv[1], "--app") == 0) {
        Expected expected;
        expected.meeting = QString::fromUtf8(argv[3]);
        expected.silent = QString::fromUtf8(argv[4]);
        expected.clash = qstrcmp(argv[5], "clash") == 0;
        expected.floods = qstrcmp(argv[5], "floods") == 0;
        if (argc > 6)
            expected.alsoShown = QString::fromUtf8(argv[6]);
        if (expected.floods)
            expected.tag = expected.meeting.left(expected.meeting.size() - qsizetype(std::strlen(kMeeting)));
        return runApp(argc, argv, std::max(1, std::atoi(argv[2])), expected);
    }
    if (argc > 3 && qstrcmp(argv[1], "--case") == 0)
        return runCase(argc, argv, QString::fromUtf8(argv[2]), std::max(1, std::atoi(argv[3])));

    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : (quick ? 2 : 5);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::printf("no session bus: run inside scripts/test-env.sh\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    BenchSupport::setApplicationNames();

    LocalTestCalendar calendar(QStringLiteral("flood"), "Flood");
    const QDateTime now = QDateTime::currentDateTime();
    seed(calendar, now);
    if (!calendar.problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(calendar.problem()));
        return 2;
    }
    std::printf("-- floods: a meeting at %s and %zu floods (100-KB and 1-MB titles and 2,000 attendees every 2 minutes, every 5 s, "
                "every minute lasting 24 h, every second, every minute since 2000, every second since 1970)\n",
                qPrintable(meetingStart(now).time().toString(QStringLiteral("HH:mm"))), std::size(kFloods));
    std::fflush(stdout);
    {
        QTemporaryDir home;
        if (!prepareAppHome(home))
            return 2;
        runAppProcess({QStringLiteral("--app"), QString::number(reads), calendar.uid(QString::fromLatin1(kMeeting)), QString(),
                       QStringLiteral("floods")});
    }
    measureAfterGivingUp(quick ? 3 : 10);

    // Each case on a calendar service of its own: a calendar that keeps one busy ends with it.
    const struct {
        const char* name;
        const char* words;
    } cases[] = {
        {"control", "control: the meeting alone"},
        {"old-events", quick ? "old events: 20 MB of recurring events that ended in 2001" : "old events: 100 MB of recurring events that ended in 2001"},
        {"large-properties", quick ? "large properties: an event of today with four 4-MB properties"
                                   : "large properties: an event of today with four 20-MB properties"},
        {"count-rule", "stuck calendar: an event every second 2,147,483,647 times since 1970"},
        {"daily-zone", "stuck calendar: a time zone whose parts repeat daily since 1601"},
        {"thirty-series", "stuck calendar: 30 past series every minute 199,990 times"},
        {"uid-clash", "UID clash: an event a minute from now in another calendar with the meeting's UID"},
    };
    std::map<QString, std::map<QString, double>> results;
    double longestStall = 0;
    int met = 0;
    for (const auto& c : cases) {
        results[QString::fromLatin1(c.name)] = runOnOwnBus(QString::fromLatin1(c.name), c.words, reads);
        longestStall = std::max(longestStall, results[QString::fromLatin1(c.name)][QStringLiteral("stall")]);
        met += results[QString::fromLatin1(c.name)][QStringLiteral("met")] > 0 ? 1 : 0;
    }
    const double control = results[QStringLiteral("control")][QStringLiteral("rss")];
    const double old = results[QStringLiteral("old-events")][QStringLiteral("rss")];
    std::printf("\nold recurring events (%s): resident memory %.1f MB against %.1f MB for the control, %+.1f MB (goal: within %.0f MB)\n",
                quick ? "20 MB" : "100 MB", old, control, old - control, kOldEventsMemoryGoalMb);
    std::printf("main loop's longest stall over the calendar cases, after start-up: %.0f ms (goal: under %.0f ms)\n", longestStall,
                kStallGoalMs);
    std::printf("calendar cases with every goal met: %d of %zu\n", met, std::size(cases));
    return 0;
}
