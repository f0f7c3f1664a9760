/*
 * Tests how enhanced notes and transcripts are stored. It checks which enhanced note a meeting
 * gets when several exist, that empty lists are written as "[]", and that updateTranscript
 * rewrites only the segments column. It also checks which bad rows are skipped with a log and
 * which fail the read, and that the meeting list loads no transcript. Raw inserts create rows the
 * normal save methods would not write.
 */
#include "StoreTestSupport.h"
#include "TestSupport.h"

#include <QSet>

namespace {
// Decisions, action item and topic are fixed, so two notes built here differ only in id, meeting,
// summary and generation time.
EnhancedNote enhanced(const QUuid& meeting, double generated, const QString& summary = "s")
{
    return EnhancedNote{Uuid::create(), meeting, summary, {"d1", "d2"},
                        {ActionItem{Uuid::create(), "do", "Ann", Instant::fromSecondsSince1970(50), false}},
                        {"t"}, Instant::fromSecondsSince1970(generated)};
}
// Language and creation time are fixed, so equality after a round trip shows both were kept.
Transcript transcript(const QUuid& meeting, std::vector<TranscriptSegment> segments = {})
{
    return Transcript{Uuid::create(), meeting, std::move(segments), "en-US", Instant::fromSecondsSince1970(7.5)};
}
TranscriptSegment segment(const char* text) { return TranscriptSegment{Uuid::create(), text, 1, 2, 0.9, std::nullopt}; }
}  // namespace

TEST_F(StoreTest, EarliestInsertedEnhancedNoteIsTheMeetings)
{
    const QUuid m = Uuid::create();
    const EnhancedNote first = enhanced(m, 100, "first"), second = enhanced(m, 200, "second");
    // first is saved before second although second has the later generation time (200 against
    // 100).
    store->saveEnhancedNote(first);
    store->saveEnhancedNote(second);
    // The meeting's note is the one saved first, not the one generated last.
    EXPECT_EQ(store->fetchEnhancedNote(m), first);
    // The full list puts the note generated at 200 ahead of the one at 100.
    EXPECT_EQ(store->fetchAllEnhancedNotes(), (std::vector<EnhancedNote>{second, first}));
    EXPECT_FALSE(store->fetchTranscript(Uuid::create()));
    EXPECT_FALSE(store->fetchEnhancedNote(Uuid::create()));
    // Saving the same note again collides on its id and surfaces as writeFailed.
    EXPECT_EQ(expectDatabaseError([&] { store->saveEnhancedNote(first); }).kind(), DatabaseError::Kind::writeFailed);
}

TEST_F(StoreTest, EmptyListsAreStoredAsEmptyArrays)
{
    const QUuid m = Uuid::create();
    const EnhancedNote empty{Uuid::create(), m, "", {}, {}, {}, Instant::fromSecondsSince1970(1)};
    store->saveEnhancedNote(empty);
    store->saveTranscript(transcript(m));
    // Concatenating the three columns gives "[][][]" only if each holds the text "[]"; a NULL in
    // any of them would make the whole result NULL.
    EXPECT_EQ(query("SELECT key_decisions || action_items || topics FROM enhanced_notes"), QStringList{"[][][]"});
    EXPECT_EQ(query("SELECT segments FROM transcripts"), QStringList{"[]"});
    EXPECT_EQ(store->fetchEnhancedNote(m), empty);
    EXPECT_TRUE(store->fetchTranscript(m)->segments.empty());
}

TEST_F(StoreTest, UpdateTranscriptReplacesOnlySegmentsAndNeedsTheRow)
{
    const QUuid m = Uuid::create();
    Transcript t = transcript(m, {segment("a")});
    store->saveTranscript(t);
    Transcript labelled = t;
    // The copy keeps its id and meeting but changes a speaker label and the language.
    labelled.segments[0].speaker = "Speaker 1";
    labelled.language = "de-DE";
    store->updateTranscript(labelled);
    const auto back = store->fetchTranscript(m);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->segments, labelled.segments);
    // The language stays en-US because the update writes the segments column alone.
    EXPECT_EQ(back->language, "en-US");
    store->updateTranscript(labelled);  // unchanged segments still count as a matched row

    // A fresh id matches no row, and the error text names that id.
    const Transcript never = transcript(m);
    const DatabaseError e = expectDatabaseError([&] { store->updateTranscript(never); });
    EXPECT_EQ(e.description(), "Failed to save data: Transcript not found for update: " + Uuid::toText(never.id));

    Transcript bad = t;
    // A NaN start time cannot be written as a JSON number, so the update fails as writeFailed.
    bad.segments[0].startTime = std::nan("");
    EXPECT_EQ(expectDatabaseError([&] { store->updateTranscript(bad); }).kind(), DatabaseError::Kind::writeFailed);
}

TEST_F(StoreTest, UndecodableJsonFailsTheReadButBadIdsAndUtf8Skip)
{
    const QUuid good = Uuid::create();
    store->saveEnhancedNote(enhanced(good, 10));
    // An id that is not a UUID makes the reader skip the row, logging the quoted id and its length
    // (6 chars).
    raw(R"(INSERT INTO enhanced_notes VALUES ('bad-id','44444444-4444-4444-4444-444444444444','s','[]','[]','[]',5))");
    {
        LogCapture logs;
        EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
        EXPECT_EQ(logs.messages("Database", QtCriticalMsg), QStringList{"Skipping enhanced note row with invalid UUID: \"bad-id\" (6 chars)"});
    }
    // The topics column holds a blob cast to text; per the expected log the row is skipped for
    // invalid UTF-8, and the count stays at one.
    raw(R"(INSERT INTO enhanced_notes VALUES ('55555555-5555-5555-5555-555555555555','44444444-4444-4444-4444-444444444444','s','[]','[]',CAST(X'5BFF5D' AS TEXT),6))");
    {
        LogCapture logs;
        EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
        EXPECT_TRUE(logs.messages("Database").contains("Skipping enhanced note row: invalid UTF-8 in topics column"));
    }
    // Topics holding an object instead of an array fails the whole read with queryFailed, although
    // this row's id is not a UUID either.
    raw(R"(INSERT INTO enhanced_notes VALUES ('bad-id-2','44444444-4444-4444-4444-444444444444','s','[]','[]','{"not":"array"}',7))");
    const DatabaseError e = expectDatabaseError([&] { store->fetchAllEnhancedNotes(); });
    EXPECT_EQ(e.kind(), DatabaseError::Kind::queryFailed);

    const QUuid m = Uuid::create();
    // A segment object carrying only an id cannot be decoded, so fetching this meeting's
    // transcript fails instead of skipping.
    raw(QString(R"(INSERT INTO transcripts VALUES ('66666666-6666-6666-6666-666666666666','%1','[{"id":"x"}]','en-US',1))").arg(Uuid::toText(m)));
    EXPECT_EQ(expectDatabaseError([&] { store->fetchTranscript(m); }).kind(), DatabaseError::Kind::queryFailed);

    const QUuid m2 = Uuid::create();
    // Invalid UTF-8 in segments skips the row; with no other row for m2 the fetch returns nothing
    // and logs once.
    raw(QString(R"(INSERT INTO transcripts VALUES ('77777777-7777-7777-7777-777777777777','%1',CAST(X'C328' AS TEXT),'en-US',1))").arg(Uuid::toText(m2)));
    LogCapture logs;
    EXPECT_FALSE(store->fetchTranscript(m2));
    EXPECT_EQ(logs.messages("Database", QtCriticalMsg), QStringList{"Skipping transcript row: invalid UTF-8 in segments column"});
}

TEST_F(StoreTest, TheMeetingListReadsNoSegmentsAndOneMeetingsTranscriptComesInStoredOrder)
{
    const Meeting talked = meeting("talked", 100), silent = meeting("silent", 200), broken = meeting("broken", 300);
    for (const Meeting& m : {talked, silent, broken})
        store->saveMeeting(m);
    // Stored out of time order on purpose: the order is the stored one, not a sorted one.
    const std::vector<TranscriptSegment> said{TranscriptSegment{Uuid::create(), "third said first", 9, 10, 0.9, "Speaker 2"},
                                              TranscriptSegment{Uuid::create(), "opening words", 0, 2, 0.8, "Speaker 1"},
                                              TranscriptSegment{Uuid::create(), "closing words", 20, 21, 0.7, std::nullopt}};
    store->saveTranscript(transcript(talked.id, said));
    // A transcript whose segments do not decode: the list must not even look at them.
    raw(QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', 'not json', 'en-US', 1)")
            .arg(Uuid::toText(Uuid::create()), Uuid::toText(broken.id)));
    // A meeting_id that is not a UUID is left out of fetchMeetingIDsWithTranscript instead of
    // failing it.
    raw(QStringLiteral("INSERT INTO transcripts VALUES ('%1', 'no-uuid', '[]', 'en-US', 1)").arg(Uuid::toText(Uuid::create())));

    const std::vector<Meeting> listed = store->fetchMeetings();
    ASSERT_EQ(listed.size(), 3u);
    for (const Meeting& m : listed) {
        EXPECT_FALSE(m.transcript) << m.title.toStdString();
        EXPECT_FALSE(m.enhancedNotes) << m.title.toStdString();
    }
    const std::vector<QUuid> withTranscript = store->fetchMeetingIDsWithTranscript();
    // Compared as sets, so the order of the ids is not checked; silent has no transcript row.
    EXPECT_EQ(QSet<QUuid>(withTranscript.begin(), withTranscript.end()), (QSet<QUuid>{talked.id, broken.id}));

    const auto one = store->fetchTranscript(talked.id);
    ASSERT_TRUE(one);
    // Segments come back as stored (starts 9, 0, 20), not sorted by time.
    EXPECT_EQ(one->segments, said);
    EXPECT_FALSE(store->fetchTranscript(silent.id));
    // Fetching broken's transcript does decode its segments, so this call fails where the list did
    // not.
    EXPECT_EQ(expectDatabaseError([&] { store->fetchTranscript(broken.id); }).kind(), DatabaseError::Kind::queryFailed);
}
