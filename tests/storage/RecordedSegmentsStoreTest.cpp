// Final segments stored while a meeting records, and what the clean-up at the next start makes
// of a meeting that a hard exit left recording.
#include "HiddenLibraries.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "platform/lazyload/LazyLibraryGroups.h"

#include <QSet>
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Uuid.h"
#include "platform/media/AudioFileDuration.h"
#include "platform/media/AudioFileWriter.h"

#include <QFile>

#include <cmath>

namespace {
TranscriptSegment segment(const QString& text, double start, double end)
{
    return TranscriptSegment{Uuid::create(), text, start, end, 0.9, std::nullopt};
}

// An AAC recording of `seconds` of a tone, written as the app writes its recordings.
QString writeRecording(const QString& path, double seconds)
{
    QString error;
    auto writer = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
    EXPECT_TRUE(writer) << error.toStdString();
    if (!writer)
        return path;
    const std::uint32_t block = 1600;
    const auto blocks = std::uint32_t(std::lround(seconds * 16000 / block));
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::vector<float> samples(block);
        for (std::uint32_t i = 0; i < block; ++i)
            samples[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(b * block + i) / 16000.0));
        EXPECT_TRUE(writer->write(*AudioBuffer::fromMono(16000, samples), &error)) << error.toStdString();
    }
    EXPECT_TRUE(writer->finish(&error)) << error.toStdString();
    return path;
}
}  // namespace

TEST_F(StoreTest, RecordedSegmentsBecomeTheTranscriptOfAMeetingLeftRecording)
{
    // One meeting left recording with stored segments and no file, one left paused whose file
    // holds more audio than its segments cover, one whose file was cut short on disk.
    Meeting segmentsOnly = meeting("segments only", 1000, MeetingStatus::recording);
    // Recordings live in the recordings folder under their meeting's name, where the clean-up
    // looks for them.
    const QString recordings = *AppPaths::recordingsFolder();
    ASSERT_TRUE(AppPaths::makePrivateFolder(recordings));
    Meeting longerFile = meeting("longer file", 2000, MeetingStatus::paused);
    longerFile.audioFilePath = writeRecording(recordings + "/" + Uuid::toText(longerFile.id) + ".m4a", 6.0);
    Meeting tornFile = meeting("torn file", 3000, MeetingStatus::recording);
    const QString torn = writeRecording(recordings + "/" + Uuid::toText(tornFile.id) + ".m4a", 8.0);
    {
        QFile f(torn);
        ASSERT_TRUE(f.resize(f.size() * 6 / 10));  // the tail of a crashed write is gone
    }
    tornFile.audioFilePath = torn;
    for (const Meeting& m : {segmentsOnly, longerFile, tornFile})
        store->saveMeeting(m);

    const std::vector<TranscriptSegment> heard{segment("first words", 0.5, 2.0), segment("later words", 3.0, 12.75)};
    for (const TranscriptSegment& s : heard)
        store->appendRecordedSegment(segmentsOnly.id, s);
    store->appendRecordedSegment(longerFile.id, segment("short", 1.0, 2.0));
    EXPECT_EQ(store->fetchRecordedSegments(segmentsOnly.id), heard);

    const auto tornSeconds = decodedAudioSeconds(torn);
    ASSERT_TRUE(tornSeconds);
    EXPECT_GT(*tornSeconds, 2.0);
    EXPECT_LT(*tornSeconds, 6.0);

    LogCapture logs;
    store->cleanupStaleMeetings();
    EXPECT_TRUE(logs.messages("Database", QtInfoMsg).contains("Cleaned up 3 stale meeting(s) left in recording/paused state."));

    const struct {
        const Meeting& meeting;
        double seconds;
        double tolerance;
    } cases[] = {
        {segmentsOnly, 12.75, 1e-9},  // the last segment's end
        {longerFile, 6.0, 0.1},       // the recording, longer than its one segment
        {tornFile, *tornSeconds, 1e-9},  // what still decodes of a torn file
    };
    for (const auto& c : cases) {
        const auto back = store->fetchMeeting(c.meeting.id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->status, MeetingStatus::completed) << c.meeting.title.toStdString();
        ASSERT_TRUE(back->endTime);
        EXPECT_NEAR(back->endTime->secondsSince1970 - back->startTime.secondsSince1970, c.seconds, c.tolerance)
            << c.meeting.title.toStdString();
    }

    const auto transcript = store->fetchTranscript(segmentsOnly.id);
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->segments, heard);
    EXPECT_EQ(transcript->meetingID, segmentsOnly.id);
    EXPECT_TRUE(store->fetchTranscript(longerFile.id));
    EXPECT_FALSE(store->fetchTranscript(tornFile.id));
    EXPECT_TRUE(store->fetchRecordedSegments(segmentsOnly.id).empty());

    // Nothing is left to recover a second time.
    logs.clear();
    store->cleanupStaleMeetings();
    EXPECT_TRUE(logs.messages("Database").isEmpty());
    EXPECT_EQ(query("SELECT COUNT(*) FROM transcripts"), QStringList{"2"});
}

// Where the audio libraries are not installed, a recording cannot be measured: the meeting left
// recording is still closed at the next start (at its last stored segment) and its recording
// is kept as it is.
TEST_F(StoreTest, AMeetingLeftRecordingIsClosedAlsoWhereItsRecordingCannotBeRead)
{
    HiddenLibraries hidden{LazyLibraryGroup::audioFiles, LazyLibraryGroup::audioConversion};
    ASSERT_HIDDEN(hidden);
    const QString recordings = *AppPaths::recordingsFolder();
    ASSERT_TRUE(AppPaths::makePrivateFolder(recordings));
    Meeting left = meeting("left recording", 1000, MeetingStatus::recording);
    left.audioFilePath = recordings + "/" + Uuid::toText(left.id) + ".m4a";
    QFile file(*left.audioFilePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray audio(8192, 'a');  // stands for the recording: it is not read
    file.write(audio);
    file.close();
    store->saveMeeting(left);
    store->appendRecordedSegment(left.id, segment("words", 1.0, 4.5));

    store->cleanupStaleMeetings();
    const auto back = store->fetchMeeting(left.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, MeetingStatus::completed);
    ASSERT_TRUE(back->endTime);
    EXPECT_DOUBLE_EQ(back->endTime->secondsSince1970 - back->startTime.secondsSince1970, 4.5);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), audio);
}

TEST_F(StoreTest, ClosingDeletingOrLosingTheMeetingDropsItsRecordedSegments)
{
    Meeting closed = meeting("closed", 10, MeetingStatus::recording);
    Meeting deleted = meeting("deleted", 20, MeetingStatus::recording);
    Meeting stopped = meeting("stopped, then the process died", 30, MeetingStatus::completed);
    for (const Meeting& m : {closed, deleted, stopped})
        store->saveMeeting(m);
    const QUuid gone = Uuid::create();  // segments of a meeting whose row no longer exists
    for (const QUuid& id : {closed.id, deleted.id, stopped.id, gone})
        store->appendRecordedSegment(id, segment("words", 0, 1));

    // The clean close stores the transcript and drops the stored segments at once.
    store->saveRecordedTranscript(Transcript{Uuid::create(), closed.id, {segment("words", 0, 1)}, "en-US", Instant::now()});
    EXPECT_TRUE(store->fetchRecordedSegments(closed.id).empty());
    store->deleteMeeting(deleted.id);
    EXPECT_TRUE(store->fetchRecordedSegments(deleted.id).empty());

    // A meeting marked completed before its transcript was stored still gets it back, and is
    // named with the one completed now; segments of a meeting that is gone name nothing.
    const std::vector<QUuid> touched = store->cleanupStaleMeetings();
    EXPECT_EQ(QSet<QUuid>(touched.begin(), touched.end()), (QSet<QUuid>{closed.id, stopped.id}));
    EXPECT_EQ(touched.size(), 2u);
    EXPECT_EQ(store->fetchMeeting(closed.id)->status, MeetingStatus::completed);
    ASSERT_TRUE(store->fetchTranscript(stopped.id));
    EXPECT_EQ(store->fetchTranscript(stopped.id)->segments.size(), 1u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM recorded_segments"), QStringList{"0"});
    EXPECT_EQ(query("SELECT COUNT(*) FROM transcripts"), QStringList{"2"});
}

// A labelling pass gives segments already written their speaker: their rows follow, by identity,
// and nothing else changes (the order, another meeting's rows, a damaged row, a segment with no
// row), so the transcript a crash recovers carries the labels the live view showed last.
TEST_F(StoreTest, RecordedSegmentsTakeTheLabelsOfALaterPass)
{
    Meeting left = meeting("left recording", 10, MeetingStatus::recording);
    Meeting other = meeting("another", 20, MeetingStatus::recording);
    store->saveMeeting(left);
    store->saveMeeting(other);
    TranscriptSegment mine = segment("mine", 0.0, 1.0);
    mine.speaker = QStringLiteral("You");
    TranscriptSegment theirs = segment("theirs", 1.0, 2.0);
    theirs.speaker = QStringLiteral("Other side");
    TranscriptSegment more = segment("more of theirs", 2.0, 3.0);
    more.speaker = QStringLiteral("Other side");
    store->appendRecordedSegments(left.id, {mine, theirs, more});
    store->appendRecordedSegment(other.id, theirs);  // the same segment in another meeting's rows
    raw(QStringLiteral("INSERT INTO recorded_segments (meeting_id, segment) VALUES ('%1', '{\"id\": torn')")
            .arg(Uuid::toText(left.id)));

    TranscriptSegment named = theirs;
    named.speaker = QStringLiteral("Speaker 2");
    TranscriptSegment unnamed = more;
    unnamed.speaker.reset();
    store->relabelRecordedSegments(left.id, {named, unnamed, segment("never written", 5, 6)});

    const std::vector<TranscriptSegment> expected{mine, named, unnamed};
    EXPECT_EQ(store->fetchRecordedSegments(left.id), expected);
    EXPECT_EQ(store->fetchRecordedSegments(other.id), std::vector<TranscriptSegment>{theirs});
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM recorded_segments WHERE segment LIKE '%torn'")), QStringList{"1"});
    store->relabelRecordedSegments(left.id, {});

    // What a crash leaves is recovered with those labels.
    store->cleanupStaleMeetings();
    ASSERT_TRUE(store->fetchTranscript(left.id));
    EXPECT_EQ(store->fetchTranscript(left.id)->segments, expected);
}
