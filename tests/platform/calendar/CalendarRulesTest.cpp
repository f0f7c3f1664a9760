// The rules of reading a calendar that need no calendar service: the texts kept of an event, where
// a rule's expansion may begin, and the wait after a request given up.
// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include <libecal/libecal.h>

#include "platform/calendar/CalendarTexts.h"
#include "platform/calendar/ReadBackOff.h"
#include "platform/calendar/RecurrenceShortcut.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <vector>

namespace {

// U+2026, the single-character ellipsis that capped() puts where it cuts a text; it takes one unit
// of the limit.
const QString kEllipsis(QChar(0x2026));

// Builds long inputs, for example 50,000 emoji of two UTF-16 units each, 100,000 units in all.
QString repeated(const QString& text, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

}  // namespace

// Both forms (as read from the service, UTF-8; as held, UTF-16) give the same text.
TEST(CalendarTexts, CappedAtAGraphemeBoundaryWithoutControlCharacters)
{
    // The limit counts UTF-16 units, ellipsis included. For example, six letters against a limit
    // of 5 leave room for four letters and the ellipsis. A surrogate pair split by the cut is
    // dropped whole, as is a letter whose combining mark would fall past the cut. With a limit of
    // 301, 150 emoji (300 units) fit before the ellipsis. Control characters are removed before
    // anything is counted.
    const struct {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {"empty", QString(), 5, QString()},
        {"exactly at the limit", "abcde", 5, "abcde"},
        {"one over", "abcdef", 5, "abcd" + kEllipsis},
        {"two-byte characters at the limit", QString::fromUtf8("ééééé"), 5, QString::fromUtf8("ééééé")},
        {"two-byte characters, one over", QString::fromUtf8("éééééé"), 5, QString::fromUtf8("éééé") + kEllipsis},
        {"a surrogate pair after the cut", QString::fromUtf8("abcd😀x"), 5, "abcd" + kEllipsis},
        {"a surrogate pair across the cut", QString::fromUtf8("abc😀yz"), 5, "abc" + kEllipsis},
        {"a surrogate pair at the limit", QString::fromUtf8("abc😀"), 5, QString::fromUtf8("abc😀")},
        {"a combining mark after the cut", QString::fromUtf8("abce\u0301fg"), 5, "abc" + kEllipsis},
        {"control characters removed, tab and newline kept", QString::fromUtf8("a\x1b[2Jb\r\n\tc\x7f\xc2\x85!"), 50,
         QString::fromUtf8("a[2Jb\n\tc!")},
        {"control characters take no room", QString::fromUtf8("\x01\x02\x1b" "abc"), 3, "abc"},
        {"only control characters", QString::fromUtf8("\x01\x02\x1b"), 3, QString()},
        {"a limit of one", "ab", 1, kEllipsis},
        {"a long text", QString(100000, u'x'), 300, QString(299, u'x') + kEllipsis},
        {"a long text of four-byte characters", repeated(QString::fromUtf8("😀"), 50000), 301,
         repeated(QString::fromUtf8("😀"), 150) + kEllipsis},
    };
    // Each case goes through both overloads, the UTF-8 view and the QString, and the result must
    // never be longer than the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray utf8 = c.text.toUtf8();
        EXPECT_EQ(CalendarTexts::capped(QByteArrayView(utf8), c.limit), c.expected);
        EXPECT_EQ(CalendarTexts::capped(c.text, c.limit), c.expected);
        EXPECT_LE(CalendarTexts::capped(c.text, c.limit).size(), c.limit);
    }
}

// A text of more control characters than is read before the cut still ends in "…": more of it
// was there.
TEST(CalendarTexts, ATextReadOnlyInPartEndsInAnEllipsis)
{
    const QByteArray text = QByteArray(200000, '\x01') + "Design review";
    EXPECT_EQ(CalendarTexts::capped(QByteArrayView(text), 300), kEllipsis);
}

TEST(CalendarTexts, LongIdentifiersStayApartAndShortOnesStay)
{
    EXPECT_EQ(CalendarTexts::cappedIdentifier(QByteArrayView("uid-1")), QStringLiteral("uid-1"));
    // Control characters are removed from identifiers as well.
    EXPECT_EQ(CalendarTexts::cappedIdentifier(QStringLiteral("uid-\x1b" "1")), QStringLiteral("uid-1"));
    const QByteArray a = QByteArray(100000, 'u') + "a";
    const QByteArray b = QByteArray(100000, 'u') + "b";
    const QString cappedA = CalendarTexts::cappedIdentifier(QByteArrayView(a));
    const QString cappedB = CalendarTexts::cappedIdentifier(QByteArrayView(b));
    EXPECT_LE(cappedA.size(), CalendarTexts::kMaxIdentifierCharacters);
    // A long identifier keeps its first 190 characters and then '#'. Because a and b differ only
    // in their last byte, what follows '#' must depend on the end of the input for the two results
    // to differ.
    EXPECT_TRUE(cappedA.startsWith(QString(190, u'u') + u'#')) << cappedA.toStdString();
    EXPECT_NE(cappedA, cappedB);
    // Capping again changes nothing, and the held form gives the same as the read one.
    EXPECT_EQ(CalendarTexts::cappedIdentifier(cappedA), cappedA);
    EXPECT_EQ(CalendarTexts::cappedIdentifier(QString::fromUtf8(a)), cappedA);
    // An identifier of exactly kMaxIdentifierCharacters is kept as it is; one character more
    // changes it.
    const QByteArray exactly(CalendarTexts::kMaxIdentifierCharacters, 'x');
    EXPECT_EQ(CalendarTexts::cappedIdentifier(QByteArrayView(exactly)), QString::fromLatin1(exactly));
    EXPECT_NE(CalendarTexts::cappedIdentifier(QByteArrayView(exactly + "x")), QString::fromLatin1(exactly + "x"));
}

TEST(CalendarTexts, ShownFormBoundsEveryTextAndTheAttendees)
{
    // Every text is far over its cap and there are 2,000 attendees, so a single call checks the
    // cap of each field.
    CalendarEvent event;
    event.identifier = QString(1000, u'i');
    event.title = QString(100000, u't');
    event.organizerURL = QStringLiteral("mailto:") + QString(1000, u'o');
    for (int i = 0; i < 2000; ++i)
        event.attendees.push_back({QString(1000, u'n'), QStringLiteral("mailto:") + QString(1000, u'a'), i == 0});
    const CalendarEvent shown = CalendarTexts::shownForm(event);
    EXPECT_LE(shown.identifier->size(), CalendarTexts::kMaxIdentifierCharacters);
    // The title is cut to exactly its cap, ellipsis included.
    EXPECT_EQ(shown.title->size(), CalendarTexts::kMaxTitleCharacters);
    EXPECT_EQ(shown.organizerURL->size(), CalendarTexts::kMaxAddressCharacters);
    // The attendee list is cut to kMaxAttendees, and the kept first attendee still carries
    // isCurrentUser.
    ASSERT_EQ(shown.attendees.size(), CalendarTexts::kMaxAttendees);
    EXPECT_EQ(shown.attendees[0].name->size(), CalendarTexts::kMaxNameCharacters);
    EXPECT_EQ(shown.attendees[0].url.size(), CalendarTexts::kMaxAddressCharacters);
    EXPECT_TRUE(shown.attendees[0].isCurrentUser);
    // Already shown texts stay as they are.
    EXPECT_EQ(CalendarTexts::shownForm(shown), shown);

    CalendarEvent blank;
    blank.title = QStringLiteral("\x01\x02");
    blank.attendees = {{QStringLiteral("\x1b"), QStringLiteral("mailto:a@example.org"), false}};
    const CalendarEvent cleaned = CalendarTexts::shownForm(blank);
    // A text left empty once its control characters are removed becomes nullopt, not an empty
    // string.
    EXPECT_EQ(cleaned.title, std::nullopt);
    EXPECT_EQ(cleaned.attendees[0].name, std::nullopt);
}

namespace {

using RecurrenceShortcut::Frequency;
using RecurrenceShortcut::Rule;

Rule rule(Frequency frequency, int interval = 1)
{
    Rule r;
    r.frequency = frequency;
    r.interval = interval;
    return r;
}

}  // namespace

TEST(RecurrenceShortcut, StrideOfFixedRulesOnly)
{
    // Copies a rule, applies one change and returns the copy, so each case reads as a base rule
    // plus one difference.
    auto with = [](Rule r, auto change) {
        change(r);
        return r;
    };
    // stride is the span in seconds after which a rule's occurrences repeat, or nullopt where it
    // has none. Each stride is the least common multiple of the interval's step and the day or
    // week its BY parts tie it to: 5 hours and a day meet after 120 hours, which is 5 days; 3 days
    // and a week meet after 21 days. An until date keeps the plain stride. Month and year lengths
    // vary, and moving a counted rule would change which occurrences its count covers.
    const struct {
        const char* name;
        Rule rule;
        std::optional<qint64> stride;
    } cases[] = {
        {"every second", rule(Frequency::secondly), 1},
        {"every 2 minutes", rule(Frequency::minutely, 2), 120},
        {"every 5 hours at :00 and :30", with(rule(Frequency::hourly, 5), [](Rule& r) { r.byMinute = 2; }), 5 * 86400},
        {"daily on Mondays", with(rule(Frequency::daily), [](Rule& r) { r.byDay = 1; }), 7 * 86400},
        {"every 3 days on two weekdays", with(rule(Frequency::daily, 3), [](Rule& r) { r.byDay = 2; }), 21 * 86400},
        {"every 2 weeks", rule(Frequency::weekly, 2), 14 * 86400},
        {"until a date", with(rule(Frequency::minutely), [](Rule& r) { r.until = 1000; }), 60},
        {"a count", with(rule(Frequency::minutely), [](Rule& r) { r.count = 10; }), std::nullopt},
        {"monthly", rule(Frequency::monthly), std::nullopt},
        {"yearly", rule(Frequency::yearly), std::nullopt},
        {"some months", with(rule(Frequency::daily), [](Rule& r) { r.byMonth = 1; }), std::nullopt},
        {"the second Monday", with(rule(Frequency::weekly), [](Rule& r) { r.byDay = 1; r.byDayWithPosition = true; }), std::nullopt},
        {"a set position", with(rule(Frequency::daily), [](Rule& r) { r.bySetPosition = 1; }), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecurrenceShortcut::stride(c.rule), c.stride) << c.name;
}

TEST(RecurrenceShortcut, ForwardShiftStopsBeforeTheLatestStartAndTheEnd)
{
    Rule twoMinutes = rule(Frequency::minutely, 2);
    // Returns the largest multiple of the stride that keeps first + shift at or before the latest
    // start. With a 120 s stride from 0 to 1000, that is 8 × 120 = 960, and a latest start of
    // exactly 960 is reached.
    EXPECT_EQ(RecurrenceShortcut::forwardShift(twoMinutes, 0, 1000), 960);
    EXPECT_EQ(RecurrenceShortcut::forwardShift(twoMinutes, 0, 960), 960);
    // A latest start before first, or less than one stride after it, gives no shift.
    EXPECT_EQ(RecurrenceShortcut::forwardShift(twoMinutes, 500, 400), 0);
    EXPECT_EQ(RecurrenceShortcut::forwardShift(twoMinutes, 0, 100), 0);
    twoMinutes.until = 500;
    // With until at 500, the shift stops at 480 = 4 × 120, the last multiple not past until.
    EXPECT_EQ(RecurrenceShortcut::forwardShift(twoMinutes, 0, 1000), 480);
    Rule counted = rule(Frequency::secondly);
    counted.count = 5;
    // A counted rule has no stride, so it is never shifted, however far ahead the latest start
    // lies.
    EXPECT_EQ(RecurrenceShortcut::forwardShift(counted, 0, 100000), 0);
}

TEST(RecurrenceShortcut, RulesThatMayStall)
{
    auto with = [](Rule r, auto change) {
        change(r);
        return r;
    };
    // A per-second rule filtered by month or by weekday, or a per-minute rule filtered by month
    // day, is expected to stall. An hour filter, a per-minute rule on two weekdays, a daily rule
    // filtered by month and a plain per-second rule are not.
    EXPECT_TRUE(RecurrenceShortcut::mayStall(with(rule(Frequency::secondly), [](Rule& r) { r.byMonth = 1; })));
    EXPECT_TRUE(RecurrenceShortcut::mayStall(with(rule(Frequency::secondly), [](Rule& r) { r.byDay = 1; })));
    EXPECT_TRUE(RecurrenceShortcut::mayStall(with(rule(Frequency::minutely), [](Rule& r) { r.byMonthDay = 1; })));
    EXPECT_FALSE(RecurrenceShortcut::mayStall(with(rule(Frequency::secondly), [](Rule& r) { r.byHour = 1; })));
    EXPECT_FALSE(RecurrenceShortcut::mayStall(with(rule(Frequency::minutely), [](Rule& r) { r.byDay = 2; })));
    EXPECT_FALSE(RecurrenceShortcut::mayStall(with(rule(Frequency::daily), [](Rule& r) { r.byMonth = 3; })));
    EXPECT_FALSE(RecurrenceShortcut::mayStall(rule(Frequency::secondly)));
}

namespace {

// The occurrences (wall clock, "yyyyMMddTHHmmss") of `recurrence` from `first`, later than `after`
// and up to `until`, expanded by libical.
std::vector<QString> occurrences(const char* recurrence, const QDateTime& first, const QDateTime& after, const QDateTime& until)
{
    // Expands the rule with libical directly, apart from RecurrenceShortcut, so the result serves
    // as the reference that a shifted rule is checked against.
    ICalRecurrence* rule = i_cal_recurrence_new_from_string(recurrence);
    const QByteArray start = first.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
    ICalTime* from = i_cal_time_new_from_string(start.constData());
    ICalRecurIterator* iterator = i_cal_recur_iterator_new(rule, from);
    const QString afterText = after.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    const QString untilText = until.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    std::vector<QString> found;
    // The cap of two million steps makes the expansion return even for a rule that never ends.
    for (int i = 0; i < 2'000'000; ++i) {
        ICalTime* t = i_cal_recur_iterator_next(iterator);
        // Stops on either end marker; a returned null time is still an object whose reference must
        // be dropped.
        if (!t || i_cal_time_is_null_time(t)) {
            if (t)
                g_object_unref(t);
            break;
        }
        gchar* text = i_cal_time_as_ical_string(t);
        const QString at = QString::fromLatin1(text);
        g_free(text);
        g_object_unref(t);
        // The fixed-width "yyyyMMddTHHmmss" texts sort in time order, so comparing them as strings
        // needs no parsing.
        if (at > untilText)
            break;
        if (at > afterText)
            found.push_back(at);
    }
    g_object_unref(iterator);
    g_object_unref(from);
    g_object_unref(rule);
    return found;
}

qint64 wall(const QDateTime& t)
{
    // Reads a date-time's wall clock as if it were UTC, giving seconds that ignore zone offsets
    // and daylight saving. These are the values passed to forwardShift here.
    return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// A wall-clock time (as UTC, so that adding seconds moves the wall clock alike).
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

}  // namespace

// Moving a rule's first occurrence forward by the shift keeps every occurrence after the latest
// start the shift was asked for, for rules with and without BY parts, whether the first start
// matches them or not.
TEST(RecurrenceShortcut, AShiftedRuleKeepsItsLaterOccurrences)
{
    const struct {
        const char* rule;
        Rule shape;
        QDateTime first;
    } cases[] = {
        {"FREQ=MINUTELY;INTERVAL=2", rule(Frequency::minutely, 2), at(2027, 2, 1, 0, 1)},
        {"FREQ=SECONDLY;INTERVAL=7", rule(Frequency::secondly, 7), at(2027, 3, 30, 5, 0, 3)},
        {"FREQ=HOURLY;INTERVAL=5;BYMINUTE=0,30", [] { Rule r = rule(Frequency::hourly, 5); r.byMinute = 2; return r; }(),
         at(2026, 11, 3, 7, 12)},
        {"FREQ=DAILY;INTERVAL=3;BYDAY=MO,FR", [] { Rule r = rule(Frequency::daily, 3); r.byDay = 2; return r; }(),
         at(2019, 6, 4, 9, 30)},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;BYHOUR=9,17", [] { Rule r = rule(Frequency::weekly, 2); r.byDay = 2; r.byHour = 2; return r; }(),
         at(2015, 1, 6, 9, 0)},
        {"FREQ=DAILY;BYHOUR=9", [] { Rule r = rule(Frequency::daily); r.byHour = 1; return r; }(), at(2001, 5, 5, 10, 0)},
        {"FREQ=MINUTELY;INTERVAL=45;UNTIL=20270404T120000", [] { Rule r = rule(Frequency::minutely, 45); r.until = wall(at(2027, 4, 4, 12, 0)); return r; }(),
         at(2027, 3, 20, 0, 0)},
    };
    const QDateTime latest = at(2027, 4, 3, 13, 17, 41);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each first lies well before the latest start, so the shift must be positive and must not
        // carry first past the latest start.
        const qint64 shift = RecurrenceShortcut::forwardShift(c.shape, wall(c.first), wall(latest));
        EXPECT_GT(shift, 0);
        EXPECT_LE(wall(c.first) + shift, wall(latest));
        const QDateTime until = latest.addDays(15);
        // Compares 15 days of occurrences after the latest start, expanded from the original first
        // and from the shifted one. Equality shows that the shift lands on an occurrence of the
        // rule's own pattern.
        const std::vector<QString> whole = occurrences(c.rule, c.first, latest, until);
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(occurrences(c.rule, c.first.addSecs(shift), latest, until), whole);
    }
}

TEST(ReadBackOff, TheWaitDoublesUpToItsLongestAndAnAnswerEndsIt)
{
    ReadBackOff backOff;
    qint64 now = 5000;
    EXPECT_TRUE(backOff.allows(now));
    // Starting at now = 5000, each gaveUp returns the wait before the next request is allowed. The
    // wait doubles from 60,000 ms to 960,000 ms and is then held at 1,800,000 ms, its longest,
    // instead of the 1,920,000 ms that doubling would give.
    const qint64 expected[] = {60'000, 120'000, 240'000, 480'000, 960'000, 1'800'000, 1'800'000};
    for (const qint64 wait : expected) {
        EXPECT_EQ(backOff.gaveUp(now), wait);
        // One millisecond before the wait ends, allows() is false and remainingMs is 1; at its end
        // allows() is true.
        EXPECT_FALSE(backOff.allows(now + wait - 1));
        EXPECT_EQ(backOff.remainingMs(now + wait - 1), 1);
        EXPECT_TRUE(backOff.allows(now + wait));
        now += wait;
    }
    // An answer resets the back-off, so the next give-up waits only kFirstDelayMs again.
    backOff.answered();
    EXPECT_TRUE(backOff.allows(now));
    EXPECT_EQ(backOff.gaveUp(now), ReadBackOff::kFirstDelayMs);
}
