/*
 * Builds the sample meetings from one `now`. They are a standup three days back at 9:30, lasting
 * 45 minutes, with a four-segment transcript and an enhanced note; a one-to-one the day before at
 * 14:00, lasting 30 minutes, with a three-segment transcript; and a draft brainstorm with no end.
 * Every record gets a fresh identifier from Uuid::create. Each transcript and note carries its
 * meeting's id, so the meeting is built first. Finished meetings take their start as creation time
 * and their end as update time, while the draft takes `now` for both.
 */
#include "SampleMeetings.h"

#include "platform/foundation/Uuid.h"


namespace {

const QString kHost = QStringLiteral("Alex");
const QString kSecond = QStringLiteral("Priya");
const QString kThird = QStringLiteral("Jonas");

// `now`'s date at the given local time of day, then `daysBack` calendar days earlier, keeping
// the wall-clock time. A time that falls into a daylight-saving gap moves forward to the next
// time that exists.
QDateTime atTimeDaysBack(const QDateTime& now, QTime time, int daysBack)
{
    // Converted first so that "today" and the time of day are the user's local ones, whatever time
    // spec `now` came in.
    const QDateTime local = now.toLocalTime();
    QDateTime t(local.date(), time, Qt::LocalTime);
    // A wall-clock time that falls in a gap is invalid, so it is tried again one minute later, for
    // up to 180 minutes. If the gap runs 2:00 to 3:00, then 2:30 becomes valid at minute 30, as
    // 3:00.
    for (int minute = 1; !t.isValid() && minute <= 180; ++minute)
        t = QDateTime(local.date(), time.addSecs(60 * minute), Qt::LocalTime);
    // Counts calendar days and keeps the local time of day: with `now` on a Thursday and daysBack
    // 3, the result is Monday at the same time.
    QDateTime back = t.addDays(-daysBack);
    return back;
}

TranscriptSegment segment(const char* text, double start, double end, double confidence, const QString& speaker)
{
    return TranscriptSegment{Uuid::create(), QString::fromUtf8(text), start, end, confidence, speaker};
}

// Only these fields are set; every other Meeting member keeps its default value.
Meeting meeting(const QString& title, MeetingType type, MeetingStatus status, Instant start, std::optional<Instant> end,
                Instant created, Instant updated)
{
    Meeting m;
    m.id = Uuid::create();
    m.title = title;
    m.startTime = start;
    m.endTime = end;
    m.meetingType = type;
    m.status = status;
    m.createdAt = created;
    m.updatedAt = updated;
    return m;
}

// The planned sample: two hours from now, but never on a later day than today (late in the
// evening the plan would otherwise show as tomorrow's): then the last minute of today.
Instant plannedLaterToday(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    // If it is 22:30 now, two hours on is 00:30 tomorrow, so the date check below fails and the
    // last minute of today is used.
    const QDateTime inTwoHours = local.addSecs(2 * 3600);
    if (inTwoHours.date() == local.date())
        return Instant::fromDateTime(inTwoHours);
    const QDateTime lastMinute(local.date(), QTime(23, 59), Qt::LocalTime);
    // If 23:59 is not a valid local time today, `now` itself is the planned start.
    return Instant::fromDateTime(lastMinute.isValid() && lastMinute.date() == local.date() ? lastMinute : local);
}

// Exact days before `now` in its own time spec, not a local wall-clock time; an out-of-range
// result gives no date.
std::optional<Instant> daysBeforeNow(const QDateTime& now, int days)
{
    const QDateTime t = now.addDays(-days);
    return t.isValid() ? std::optional<Instant>(Instant::fromDateTime(t)) : std::nullopt;
}

}  // namespace

SampleMeetings SampleMeetings::make(const QDateTime& now)
{
    SampleMeetings s;
    // Used only for the draft's creation and update times.
    const Instant nowInstant = Instant::fromDateTime(now);

    // The standup's start and end also serve as its creation and update times, and as its
    // transcript's and note's timestamps.
    const Instant standupStart = Instant::fromDateTime(atTimeDaysBack(now, QTime(9, 30), 3));
    const Instant standupEnd = standupStart.addingSeconds(45 * 60);
    s.standup = meeting(QStringLiteral("Sample: Weekly Team Standup"), MeetingType::standup, MeetingStatus::completed,
                        standupStart, standupEnd, standupStart, standupEnd);
    s.standupTranscript = Transcript{
        Uuid::create(), s.standup.id,
        {segment("Good morning everyone. Let's go around and share updates.", 0, 8, 0.95, kHost),
         segment("I finished the API integration yesterday. Running into a CORS issue on staging that I'll look into today.", 10, 20, 0.92, kSecond),
         segment("Nice. I've been working on the onboarding flow redesign. Should have mockups ready by end of day.", 22, 32, 0.93, kThird),
         segment("Great progress. Let's make sure we sync on the API changes before the release.", 34, 42, 0.90, kHost)},
        QStringLiteral("en-US"), standupEnd};
    // Summary, key decisions, action items (only the first has its flag set), topics, and the
    // generation time taken as the meeting's end.
    s.standupNotes = EnhancedNote{
        Uuid::create(), s.standup.id,
        QStringLiteral("Weekly standup covering API integration progress, onboarding redesign status, and release coordination. "
                       "The team is on track for the upcoming release with two key workstreams converging."),
        {QStringLiteral("Sync on API changes before release cut"), QStringLiteral("Onboarding mockups due by end of day")},
        {ActionItem{Uuid::create(), QStringLiteral("Investigate CORS issue on staging"), kSecond, daysBeforeNow(now, 2), true},
         ActionItem{Uuid::create(), QStringLiteral("Share onboarding mockups with team"), kThird, daysBeforeNow(now, 2), false},
         ActionItem{Uuid::create(), QStringLiteral("Schedule API sync before release"), kHost, daysBeforeNow(now, 1), false}},
        {QStringLiteral("API Integration"), QStringLiteral("Onboarding Redesign"), QStringLiteral("Release Planning")},
        standupEnd};

    const Instant oneStart = Instant::fromDateTime(atTimeDaysBack(now, QTime(14, 0), 1));
    const Instant oneEnd = oneStart.addingSeconds(30 * 60);
    s.oneOnOne = meeting(QStringLiteral("Sample: 1:1 with Maren"), MeetingType::oneOnOne, MeetingStatus::completed,
                         oneStart, oneEnd, oneStart, oneEnd);
    // The user's own lines carry the microphone speaker value rather than a name.
    const QString you = TranscriptSegment::microphoneSpeaker();
    const QString maren = QStringLiteral("Maren");
    s.oneOnOneTranscript = Transcript{
        Uuid::create(), s.oneOnOne.id,
        {segment("Hey Maren, how's everything going this week?", 0, 5, 0.94, you),
         segment("Pretty good! I wanted to talk about the testing strategy for the new feature.", 6, 13, 0.91, maren),
         segment("Sure, I think we should aim for 80% coverage on the core paths.", 15, 22, 0.89, you)},
        QStringLiteral("en-US"), oneEnd};

    // A draft: its start is later today, it has no end, and it has no transcript or note.
    s.brainstorm = meeting(QStringLiteral("Sample: Product Brainstorm \u2013 Q3 Features"), MeetingType::brainstorming,
                           MeetingStatus::draft, plannedLaterToday(now), std::nullopt, nowInstant, nowInstant);
    return s;
}
