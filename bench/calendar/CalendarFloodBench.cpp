// The app with a calendar holding what anyone who can send an invitation may put in it, beside a
// real meeting an hour away: a 100-KB title and a 1-MB title repeating every 2 minutes (DURATION
// PT1M), 2,000 attendees repeating as often, an event every 5 s from now on, one every minute
// since midnight lasting 24 hours, one every second of the day, one every minute since 2000 and
// one every second since 1970. Runs inside scripts/test-env.sh (the calendar service on its
// private session bus); the app runs as main() builds it, in a child process of its own, reads
// the calendars at its start and then as often again as the refresh would (LIRRA_BENCH_QUICK=1:
// fewer times).
// Prints, in these words:
//   "main loop's longest stall: X ms"   the longest the main loop did not answer, from the window
//                                        built to the last read handed over (goal under 1000 ms)
//   "resident memory: X MB"              after the reads, and its peak (goal under 400 MB)
//   "upcoming events: ..."               whether the meeting an hour away shows, each flood once
//   "calendar service CPU after a request given up: X% of a core"   over the seconds after the
//                                        app cancelled a read it gave up on
//   bench_calendar_flood [reads]
// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include <libecal/libecal.h>

#include "BenchApp.h"
#include "LocalTestCalendar.h"
#include "design/Typography.h"
#include "platform/calendar/EdsCalendarStore.h"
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

constexpr double kStallGoalMs = 1000;
constexpr double kMemoryGoalMb = 400;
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

// The app itself, on the calendar the parent filled (the bus and the folders come from it);
// `tag` starts the UIDs of that calendar's events.
int runApp(int argc, char** argv, int reads, const QString& tag)
{
    BenchSupport::prepareOffscreenQuick(true);
    QApplication app(argc, argv);
    BenchSupport::setApplicationNames();
    QApplication::setQuitOnLastWindowClosed(false);
    Typography::registerBundledFonts();

    BenchApp bench;
    MeetingViewModel& model = bench.graph.model();
    int handedOver = 0;
    QObject::connect(&model, &MeetingViewModel::calendarEventsChanged, &app, [&] { ++handedOver; });
    QQuickWindow* window = bench.start();
    if (!window)
        return 2;

    // The heartbeat: how late each 10-ms tick of the main loop comes.
    QElapsedTimer beat;
    beat.start();
    double longestStallMs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, &app, [&] {
        longestStallMs = std::max(longestStallMs, beat.nsecsElapsed() / 1e6 - 10);
        beat.restart();
    });
    heartbeat.start();

    QElapsedTimer total;
    total.start();
    int read = 0;
    bool answered = true;
    for (; read < reads && answered; ++read) {
        const int before = handedOver;
        if (read > 0)
            model.loadMeetings();  // reads the calendars again, as the refresh does
        QElapsedTimer waited;
        waited.start();
        while (handedOver == before && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        answered = handedOver > before;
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
    const bool meetingShown = entries[tag + QString::fromLatin1(kMeeting)] == 1;
    int floodsOnce = 0;
    for (const char* flood : kFloods)
        floodsOnce += entries[tag + QString::fromLatin1(flood)] == 1 ? 1 : 0;
    int cards = 0;
    int rows = 0;
    if (QQuickItem* upcoming = find(window->contentItem(), QStringLiteral("upcomingEventsList"))) {
        rows = upcoming->property("count").toInt();
        for (QQuickItem* child : upcoming->property("contentItem").value<QQuickItem*>()->childItems())
            cards += child->objectName().startsWith(QStringLiteral("calendarEventCard_")) ? 1 : 0;
    }

    std::printf("calendar reads handed over: %d of %d (%.1f s)\n", handedOver, reads, total.elapsed() / 1000.0);
    std::printf("upcoming events: %zu read, %d rows listed, %d cards built; the meeting an hour away %s; floods listed once: %d of %zu\n",
                model.calendarEvents().size(), rows, cards, meetingShown ? "shown" : "MISSING", floodsOnce, std::size(kFloods));
    std::printf("main loop's longest stall: %.0f ms (goal: under %.0f ms)\n", longestStallMs, kStallGoalMs);
    std::printf("resident memory: %.1f MB, peak %.1f MB (goal: under %.0f MB)\n", memory, peak, kMemoryGoalMb);
    const bool met = answered && meetingShown && floodsOnce == int(std::size(kFloods)) && longestStallMs < kStallGoalMs && peak > 0
        && peak < kMemoryGoalMb;
    std::printf("%s\n", met ? "all goals met" : "GOAL MISSED");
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
        gotAnswer = events.has_value();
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
    const auto [whole, answered] = timedRead(EdsCalendarStore::kDefaultTimeLimit);
    const auto limit = std::chrono::milliseconds(std::max<qint64>(1, whole / 2));
    timedRead(limit);
    const double share = calendarServiceShare(seconds * 1000);
    std::printf("calendar service CPU after a request given up: %.1f%% of a core over the next %d s "
                "(a read given up after %lld ms of the %lld ms it takes%s; %.1f%% before it)\n",
                share, seconds, static_cast<long long>(limit.count()), static_cast<long long>(whole), answered ? "" : ", which did not answer",
                idle);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = BenchSupport::quickRun();
    if (argc > 3 && qstrcmp(argv[1], "--app") == 0)
        return runApp(argc, argv, std::max(1, std::atoi(argv[2])), QString::fromUtf8(argv[3]));

    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : (quick ? 2 : 5);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::printf("no session bus: run inside scripts/test-env.sh\n");
        return 0;
    }
    QTemporaryDir home;
    BenchSupport::usePrivateHome(home);
    QCoreApplication app(argc, argv);
    BenchSupport::setApplicationNames();
    const auto folder = AppPaths::applicationFolder();
    if (!folder) {
        std::fprintf(stderr, "no application folder\n");
        return 2;
    }
    QDir().mkpath(*folder);
    { DatabaseManager schema(QDir(*folder).filePath(QStringLiteral("lirra.sqlite3"))); }
    UserSettings::shared().setHasCompletedOnboarding(true);

    LocalTestCalendar calendar(QStringLiteral("flood"), "Flood");
    const QDateTime now = QDateTime::currentDateTime();
    seed(calendar, now);
    if (!calendar.problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(calendar.problem()));
        return 2;
    }
    std::printf("calendar: a meeting at %s and %zu floods (100-KB and 1-MB titles and 2,000 attendees every 2 minutes, every 5 s, "
                "every minute lasting 24 h, every second, every minute since 2000, every second since 1970)\n",
                qPrintable(meetingStart(now).time().toString(QStringLiteral("HH:mm"))), std::size(kFloods));
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--app"), QString::number(reads), calendar.tag()});
    if (!child.waitForFinished(600000)) {
        std::fprintf(stderr, "the app did not finish\n");
        child.kill();
        child.waitForFinished();
        return 2;
    }
    measureAfterGivingUp(quick ? 3 : 10);
    return child.exitCode();
}
