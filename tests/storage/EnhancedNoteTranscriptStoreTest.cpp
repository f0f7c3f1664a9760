#include "StoreTestSupport.h"
#include "TestSupport.h"

namespace {
EnhancedNote enhanced(const QUuid& meeting, double generated, const QString& summary = "s")
{
    return EnhancedNote{Uuid::create(), meeting, summary, {"d1", "d2"},
                        {ActionItem{Uuid::create(), "do", "Ann", Instant::fromSecondsSince1970(50), false}},
                        {"t"}, Instant::fromSecondsSince1970(generated)};
}
Transcript transcript(const QUuid& meeting, std::vector<TranscriptSegment> segments = {})
{
    return Transcript{Uuid::create(), meeting, std::move(segments), "en-US", Instant::fromSecondsSince1970(7.5)};
}
TranscriptSegment segment(const char* text) { return TranscriptSegment{Uuid::create(), text, 1, 2, 0.9, std::nullopt}; }
}  // namespace

TEST_F(StoreTest, EarliestInsertedEnhancedNoteAndTranscriptAreTheMeetings)
{
    const QUuid m = Uuid::create();
    const EnhancedNote first = enhanced(m, 100, "first"), second = enhanced(m, 200, "second");
    store->saveEnhancedNote(first);
    store->saveEnhancedNote(second);
    EXPECT_EQ(store->fetchEnhancedNote(m), first);
    EXPECT_EQ(store->fetchAllEnhancedNotes(), (std::vector<EnhancedNote>{second, first}));

    const Transcript t1 = transcript(m, {segment("a")}), t2 = transcript(m, {segment("b")});
    store->saveTranscript(t1);
    store->saveTranscript(t2);
    EXPECT_EQ(store->fetchTranscript(m), t1);
    EXPECT_FALSE(store->fetchTranscript(Uuid::create()));
    EXPECT_FALSE(store->fetchEnhancedNote(Uuid::create()));

    EXPECT_EQ(expectDatabaseError([&] { store->saveTranscript(t1); }).kind(), DatabaseError::Kind::writeFailed);
    EXPECT_EQ(expectDatabaseError([&] { store->saveEnhancedNote(first); }).kind(), DatabaseError::Kind::writeFailed);
}

TEST_F(StoreTest, EmptyListsAreStoredAsEmptyArrays)
{
    const QUuid m = Uuid::create();
    const EnhancedNote empty{Uuid::create(), m, "", {}, {}, {}, Instant::fromSecondsSince1970(1)};
    store->saveEnhancedNote(empty);
    store->saveTranscript(transcript(m));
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
    labelled.segments[0].speaker = "Speaker 1";
    labelled.language = "de-DE";
    store->updateTranscript(labelled);
    const auto back = store->fetchTranscript(m);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->segments, labelled.segments);
    EXPECT_EQ(back->language, "en-US");
    store->updateTranscript(labelled);  // unchanged segments still count as a matched row

    const Transcript never = transcript(m);
    const DatabaseError e = expectDatabaseError([&] { store->updateTranscript(never); });
    EXPECT_EQ(e.description(), "Failed to save data: Transcript not found for update: " + Uuid::toText(never.id));

    Transcript bad = t;
    bad.segments[0].startTime = std::nan("");
    EXPECT_EQ(expectDatabaseError([&] { store->updateTranscript(bad); }).kind(), DatabaseError::Kind::writeFailed);
}

TEST_F(StoreTest, UndecodableJsonFailsTheReadButBadIdsAndUtf8Skip)
{
    const QUuid good = Uuid::create();
    store->saveEnhancedNote(enhanced(good, 10));
    raw(R"(INSERT INTO enhanced_notes VALUES ('bad-id','44444444-4444-4444-4444-444444444444','s','[]','[]','[]',5))");
    {
        LogCapture logs;
        EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
        EXPECT_EQ(logs.messages("Database", QtCriticalMsg), QStringList{"Skipping enhanced note row with invalid UUID: \"bad-id\" (6 chars)"});
    }
    raw(R"(INSERT INTO enhanced_notes VALUES ('55555555-5555-5555-5555-555555555555','44444444-4444-4444-4444-444444444444','s','[]','[]',CAST(X'5BFF5D' AS TEXT),6))");
    {
        LogCapture logs;
        EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
        EXPECT_TRUE(logs.messages("Database").contains("Skipping enhanced note row: invalid UTF-8 in topics column"));
    }
    raw(R"(INSERT INTO enhanced_notes VALUES ('bad-id-2','44444444-4444-4444-4444-444444444444','s','[]','[]','{"not":"array"}',7))");
    const DatabaseError e = expectDatabaseError([&] { store->fetchAllEnhancedNotes(); });
    EXPECT_EQ(e.kind(), DatabaseError::Kind::queryFailed);

    const QUuid m = Uuid::create();
    raw(QString(R"(INSERT INTO transcripts VALUES ('66666666-6666-6666-6666-666666666666','%1','[{"id":"x"}]','en-US',1))").arg(Uuid::toText(m)));
    EXPECT_EQ(expectDatabaseError([&] { store->fetchTranscript(m); }).kind(), DatabaseError::Kind::queryFailed);

    const QUuid m2 = Uuid::create();
    raw(QString(R"(INSERT INTO transcripts VALUES ('77777777-7777-7777-7777-777777777777','%1',CAST(X'C328' AS TEXT),'en-US',1))").arg(Uuid::toText(m2)));
    LogCapture logs;
    EXPECT_FALSE(store->fetchTranscript(m2));
    EXPECT_EQ(logs.messages("Database", QtCriticalMsg), QStringList{"Skipping transcript row: invalid UTF-8 in segments column"});
}
