/*
 * Checks two things: that insertSampleData fills only a store with no meetings, and that
 * SampleMeetings::make dates its samples from a given moment. On an empty store it adds three
 * meetings, two transcripts and one enhanced note. On a store holding any meeting it adds nothing,
 * and a failing count reaches the caller as a SqliteError. From "now", the standup falls three
 * days back at 9:30 for 45 minutes and the one-on-one the day before at 14:00 for 30 minutes. The
 * draft brainstorm is two hours ahead but never later than today's last minute.
 */
#include "StoreTestSupport.h"
#include "storage/SampleMeetings.h"

TEST_F(StoreTest, SampleDataFillsOnlyAnEmptyStore)
{
    store->insertSampleData();
    EXPECT_EQ(query("SELECT count(*) FROM meetings"), QStringList{"3"});
    EXPECT_EQ(query("SELECT count(*) FROM transcripts"), QStringList{"2"});
    EXPECT_EQ(query("SELECT count(*) FROM enhanced_notes"), QStringList{"1"});
    EXPECT_EQ(query("SELECT title FROM meetings WHERE status='draft'"), QStringList{QString::fromUtf8("Sample: Product Brainstorm \u2013 Q3 Features")});
    // A second call on the filled store adds nothing, so the count stays at 3.
    store->insertSampleData();
    EXPECT_EQ(query("SELECT count(*) FROM meetings"), QStringList{"3"});

    const auto meetings = store->fetchMeetings();
    for (const Meeting& m : meetings)
        store->deleteMeeting(m.id);
    // Deleting every meeting empties the store again, so the samples go in anew, and each gets a
    // fresh id that matches none of the earlier ones.
    store->insertSampleData();
    const auto again = store->fetchMeetings();
    ASSERT_EQ(again.size(), 3u);
    for (const Meeting& m : again)
        EXPECT_TRUE(std::none_of(meetings.begin(), meetings.end(), [&](const Meeting& old) { return old.id == m.id; }));
}

TEST_F(StoreTest, SampleDataSkipsAStoreWithAnyMeetingAndReportsACountFailure)
{
    store->saveMeeting(meeting("mine", 1));
    store->insertSampleData();
    EXPECT_EQ(query("SELECT count(*) FROM meetings"), QStringList{"1"});

    // With the table gone the count query fails, and the test expects that failure to come out as
    // a SqliteError naming the meetings table, not as a DatabaseError.
    raw("DROP TABLE meetings");
    try {
        store->insertSampleData();
        ADD_FAILURE() << "expected a failure";
    } catch (const DatabaseError&) {
        ADD_FAILURE() << "the count's own error should pass through";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.description().contains("meetings"));
    }
}

TEST(SampleMeetings, DatesAndContent)
{
    // With now at 11:22:33 on 18 March, the standup lands on the 15th and the one-on-one on the
    // 17th.
    const QDateTime now(QDate(2026, 3, 18), QTime(11, 22, 33), Qt::LocalTime);
    const SampleMeetings s = SampleMeetings::make(now);

    const QDateTime standup = s.standup.startTime.toDateTime().toLocalTime();
    EXPECT_EQ(standup.date(), QDate(2026, 3, 15));
    EXPECT_EQ(standup.time(), QTime(9, 30));
    EXPECT_EQ(s.standup.endTime->secondsSince(s.standup.startTime), 45 * 60);
    EXPECT_EQ(s.standup.createdAt, s.standup.startTime);
    EXPECT_EQ(s.standup.updatedAt, *s.standup.endTime);
    EXPECT_EQ(s.standup.status, MeetingStatus::completed);
    EXPECT_EQ(s.standupTranscript.segments.size(), 4u);
    EXPECT_EQ(s.standupTranscript.segments[0].speaker, s.standupTranscript.segments[3].speaker);  // the host opens and closes
    EXPECT_EQ(s.standupTranscript.createdAt, *s.standup.endTime);
    EXPECT_EQ(s.standupNotes.actionItems.size(), 3u);
    EXPECT_EQ(s.standupNotes.actionItems[0].assignee, s.standupTranscript.segments[1].speaker);
    // The third action item is due exactly one day before now, to the second.
    EXPECT_EQ(s.standupNotes.actionItems[2].dueDate->toDateTime().toLocalTime(), now.addDays(-1));
    EXPECT_TRUE(s.standupNotes.actionItems[0].isCompleted);

    const QDateTime one = s.oneOnOne.startTime.toDateTime().toLocalTime();
    EXPECT_EQ(one.date(), QDate(2026, 3, 17));
    EXPECT_EQ(one.time(), QTime(14, 0));
    EXPECT_EQ(s.oneOnOne.endTime->secondsSince(s.oneOnOne.startTime), 30 * 60);
    EXPECT_EQ(s.oneOnOneTranscript.segments[1].speaker, QString("Maren"));

    // The brainstorm starts two hours after now, at 13:22:33 here, and has no end because it is
    // still a draft.
    EXPECT_EQ(s.brainstorm.startTime.secondsSince(Instant::fromDateTime(now)), 2 * 3600);
    EXPECT_FALSE(s.brainstorm.endTime);
    EXPECT_EQ(s.brainstorm.status, MeetingStatus::draft);
}

// Whenever the samples are made, no sample lands on a later day than today: late in the
// evening the planned one is today's last minute, not two hours on (tomorrow).
TEST(SampleMeetings, NoneIsDatedAfterToday)
{
    const QDate day(2026, 3, 18);
    // The times straddle 22:00. At 21:59 the plan is now plus two hours, 23:59. At 22:30 two hours
    // on would be 00:30 tomorrow, so it becomes 23:59 today. At 23:59:30 it is likewise 23:59,
    // half a minute before now.
    for (const QTime time : {QTime(0, 0, 1), QTime(11, 22, 33), QTime(21, 59, 0), QTime(22, 30, 0), QTime(23, 59, 30)}) {
        const QDateTime now(day, time, Qt::LocalTime);
        const SampleMeetings s = SampleMeetings::make(now);
        for (const Meeting* m : {&s.standup, &s.oneOnOne, &s.brainstorm})
            EXPECT_LE(m->startTime.toDateTime().toLocalTime().date(), day) << m->title.toStdString() << " at " << time.toString().toStdString();
        const QDateTime planned = s.brainstorm.startTime.toDateTime().toLocalTime();
        if (time < QTime(22, 0))
            EXPECT_EQ(planned, now.addSecs(2 * 3600));
        else
            EXPECT_EQ(planned, QDateTime(day, QTime(23, 59), Qt::LocalTime)) << time.toString().toStdString();
    }
}
