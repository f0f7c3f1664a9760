// A meeting has one transcript: a save replaces the stored one without losing a segment, and a
// store that an earlier version left with several rows for one meeting reads as one transcript
// holding every segment once.
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "model/SegmentsJsonDecoder.h"
#include "platform/foundation/Json.h"
#include "storage/SegmentsJson.h"
#include "storage/TranscriptFold.h"
#include "storage/TranscriptRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

TranscriptSegment said(const QString& text, double start, std::optional<QString> speaker = std::nullopt)
{
    return TranscriptSegment{Uuid::create(), text, start, start + 1.5, 0.9, std::move(speaker)};
}

TranscriptSegment sameID(const TranscriptSegment& s, const QString& text, double start)
{
    TranscriptSegment copy = s;
    copy.text = text;
    copy.startTime = start;
    return copy;
}

QStringList textsOf(const std::vector<TranscriptSegment>& segments)
{
    QStringList out;
    for (const TranscriptSegment& s : segments)
        out << s.text;
    return out;
}

QString segmentsJson(const std::vector<TranscriptSegment>& segments)
{
    return QString::fromUtf8(QJsonDocument(Transcript::segmentsToJson(segments)).toJson(QJsonDocument::Compact));
}

QString transcriptRow(const QUuid& id, const QUuid& meeting, const std::vector<TranscriptSegment>& segments, double createdAt)
{
    QString json = segmentsJson(segments);
    json.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', '%3', 'en-US', %4);")
        .arg(Uuid::toText(id), Uuid::toText(meeting), json)
        .arg(createdAt);
}

}  // namespace

TEST(TranscriptFold, SameSpeechIsOneIdentityOrTheSameWordsStartingTogether)
{
    const TranscriptSegment base = said("the budget review starts next week", 10.0, "You");
    struct Case {
        const char* name;
        TranscriptSegment other;
        bool same;
    };
    TranscriptSegment relabelled = base;
    relabelled.speaker = "Speaker 1";
    const Case cases[] = {
        {"one identity, other words and time", sameID(base, "something else", 99), true},
        {"one identity, another label", relabelled, true},
        {"the same words at the same time", said("the budget review starts next week", 10.0), true},
        {"the same words, blanks aside, 0.9 s later", said("  the budget  review starts next week ", 10.9), true},
        {"the same words a second earlier", said("the budget review starts next week", 9.0), true},
        {"the same words 1.5 s later", said("the budget review starts next week", 11.5), false},
        {"other words at the same time", said("the budget review starts next month", 10.0), false},
        {"other case", said("The budget review starts next week", 10.0), false},
        {"no start time", said("the budget review starts next week", std::nan("")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranscriptFold::sameSpeech(base, c.other), c.same);
        EXPECT_EQ(TranscriptFold::sameSpeech(c.other, base), c.same);
    }
}

TEST(TranscriptFold, WhatTheNewestLacksGoesInTimeOrderAndTheNewestKeepsItsOwn)
{
    const TranscriptSegment a = said("a", 0), b = said("b", 2), c = said("c", 4), d = said("d", 6), e = said("e", 8);
    const TranscriptSegment nan = said("not timed", std::nan(""));
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> newest;
        std::vector<TranscriptSegment> older;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing missing", {a, b, c}, {a, c}, {"a", "b", "c"}},
        {"the newest out of time order stays so", {c, a}, {a, c}, {"c", "a"}},
        {"missing in the middle and at the ends", {b, d}, {a, b, c, d, e}, {"a", "b", "c", "d", "e"}},
        {"missing ones given out of order", {c}, {e, a, d}, {"a", "c", "d", "e"}},
        {"an equal start comes after the newest's", {sameID(b, "b2", 2)}, {said("other at 2", 2)}, {"b2", "other at 2"}},
        {"held under another identity", {b}, {said("b", 2.4), c}, {"b", "c"}},
        {"nothing newer", {}, {b, a}, {"a", "b"}},
        {"a segment without a time goes last", {a, b}, {nan, c}, {"a", "b", "c", "not timed"}},
        {"two older ones of the same speech are both kept", {a}, {said("x", 3), said("x", 3)}, {"a", "x", "x"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(textsOf(TranscriptFold::withMissing(k.newest, k.older)), k.expected);
    }

    // Three transcripts: the newest's identity, every segment once.
    const QUuid meeting = Uuid::create();
    const Transcript newest{Uuid::create(), meeting, {c, d}, "de-DE", Instant::fromSecondsSince1970(30)};
    const Transcript middle{Uuid::create(), meeting, {b, sameID(c, "c, as first heard", 4)}, "en-US", Instant::fromSecondsSince1970(20)};
    const Transcript oldest{Uuid::create(), meeting, {a, b}, "en-US", Instant::fromSecondsSince1970(10)};
    const Transcript folded = TranscriptFold::fold({newest, middle, oldest});
    EXPECT_EQ(folded.id, newest.id);
    EXPECT_EQ(folded.language, "de-DE");
    EXPECT_EQ(folded.createdAt, newest.createdAt);
    EXPECT_EQ(textsOf(folded.segments), (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(TranscriptFold::fold({}).segments.empty());
}

TEST_F(StoreTest, SavingATranscriptForAMeetingThatHasOneReplacesItAndLosesNothing)
{
    const Meeting m = meeting("stopped twice", 100, MeetingStatus::completed);
    store->saveMeeting(m);
    const TranscriptSegment first = said("first words", 0, "You"), second = said("second words", 5, "You");
    const Transcript stop1{Uuid::create(), m.id, {first, second}, "en-US", Instant::fromSecondsSince1970(10)};
    store->saveTranscript(stop1);

    // A later save holds the first segment labelled anew, and words after both.
    TranscriptSegment relabelled = first;
    relabelled.speaker = "Speaker 1";
    const TranscriptSegment later = said("later words", 20, "Speaker 2");
    const Transcript stop2{Uuid::create(), m.id, {relabelled, later}, "de-DE", Instant::fromSecondsSince1970(20)};
    store->saveTranscript(stop2);
    EXPECT_EQ(query(QStringLiteral("SELECT id FROM transcripts WHERE meeting_id = '%1'").arg(Uuid::toText(m.id))),
              QStringList{Uuid::toText(stop2.id)});
    const auto back = store->fetchTranscript(m.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, stop2.id);
    EXPECT_EQ(back->language, "de-DE");
    EXPECT_EQ(back->segments, (std::vector<TranscriptSegment>{relabelled, second, later}));

    // A save that fails (an identity another meeting's transcript has; a time that cannot be
    // written) changes nothing.
    const Meeting other = meeting("other", 200, MeetingStatus::completed);
    store->saveMeeting(other);
    const Transcript others{Uuid::create(), other.id, {said("theirs", 0)}, "en-US", Instant::fromSecondsSince1970(5)};
    store->saveTranscript(others);
    Transcript taken = others;
    taken.meetingID = m.id;
    EXPECT_EQ(expectDatabaseError([&] { store->saveTranscript(taken); }).kind(), DatabaseError::Kind::writeFailed);
    Transcript unwritable{Uuid::create(), m.id, {said("never", std::nan(""))}, "en-US", Instant::fromSecondsSince1970(30)};
    EXPECT_EQ(expectDatabaseError([&] { store->saveTranscript(unwritable); }).kind(), DatabaseError::Kind::writeFailed);
    EXPECT_EQ(store->fetchTranscript(m.id), back);
    EXPECT_EQ(store->fetchTranscript(other.id), others);
    EXPECT_EQ(query("SELECT COUNT(*) FROM transcripts"), QStringList{"2"});

    // Saving the stored transcript again is a replace too.
    store->saveTranscript(*back);
    EXPECT_EQ(store->fetchTranscript(m.id), back);
    EXPECT_EQ(query("SELECT COUNT(*) FROM transcripts"), QStringList{"2"});
}

TEST_F(StoreTest, AnUpdateKeepsItsRowAndEverySegmentItDoesNotHold)
{
    const Meeting m = meeting("labelled after the stop", 100, MeetingStatus::completed);
    store->saveMeeting(m);
    const TranscriptSegment earlier = said("recorded before", 1), mine = said("mine", 30, "You"), theirs = said("theirs", 32);
    store->saveTranscript(Transcript{Uuid::create(), m.id, {earlier}, "en-US", Instant::fromSecondsSince1970(10)});
    // The stop saves only what it heard; the labelled copy follows by its identity.
    const Transcript stopped{Uuid::create(), m.id, {mine, theirs}, "en-US", Instant::fromSecondsSince1970(40)};
    store->saveTranscript(stopped);
    Transcript labelled = stopped;
    labelled.segments[1].speaker = "Speaker 1";
    labelled.language = "fr-FR";
    store->updateTranscript(labelled);
    const auto back = store->fetchTranscript(m.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, stopped.id);
    EXPECT_EQ(back->language, "en-US");  // only the segments are written
    EXPECT_EQ(back->segments, (std::vector<TranscriptSegment>{earlier, mine, labelled.segments[1]}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM transcripts"), QStringList{"1"});
}

// A store file as an earlier version left it: made with SQLite directly, without the columns
// added later, and with two transcript rows for one meeting (two stops, or two running copies of
// the app). The older row holds 9 segments, the newer 15: three of the older are the newer's by
// identity, three were recognised again (other identities, the same words at nearly the same
// time) and three the newer lacks.
namespace {

// The fold as it was first written, one older transcript at a time and every segment compared
// with every other: slow, and plainly right. The fast fold must place exactly what it places.
std::vector<TranscriptSegment> referenceWithMissing(std::vector<TranscriptSegment> newest, const std::vector<TranscriptSegment>& older)
{
    const auto key = [](const TranscriptSegment& s) { return std::isnan(s.startTime) ? INFINITY : s.startTime; };
    std::vector<TranscriptSegment> missing;
    for (const TranscriptSegment& s : older) {
        if (!std::any_of(newest.begin(), newest.end(), [&](const TranscriptSegment& n) { return TranscriptFold::sameSpeech(n, s); }))
            missing.push_back(s);
    }
    std::stable_sort(missing.begin(), missing.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<TranscriptSegment> out;
    auto next = missing.begin();
    for (TranscriptSegment& s : newest) {
        while (next != missing.end() && key(*next) < key(s))
            out.push_back(*next++);
        out.push_back(s);
    }
    out.insert(out.end(), next, missing.end());
    return out;
}

}  // namespace

// Many transcripts of one meeting, made at random the way passes over one meeting differ: the
// same segment again, the same words heard again a little earlier or later (across the edge of
// a second too), other words at the same time, repeated lines, starts out of order, starts that
// are not numbers, negative or very large. Each seed is one meeting; the fold of all of them in
// one go is the reference's, taking them in turn.
TEST(TranscriptFold, TheFoldOfManyTranscriptsIsTheOneOfTakingEachInTurn)
{
    const double oddStarts[] = {std::nan(""), INFINITY, -INFINITY, -0.5, 0.0, 1e17, 1e17 + 16, 9007199254740992.0};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        const auto pick = [](int n) { return std::rand() % n; };
        std::vector<TranscriptSegment> pool;
        std::vector<std::vector<TranscriptSegment>> transcripts(std::size_t(1 + pick(6)));
        for (auto& t : transcripts) {
            const int n = pick(25);
            for (int i = 0; i < n; ++i) {
                TranscriptSegment s;
                const int how = pool.empty() ? 3 : pick(5);
                if (how == 0) {
                    s = pool[std::size_t(pick(int(pool.size())))];  // the same segment again
                } else if (how == 1 || how == 2) {
                    // The same words again, under another identity, up to 1.5 s away (by tenths,
                    // so that exactly 1 s apart comes up), with other blanks.
                    const TranscriptSegment& was = pool[std::size_t(pick(int(pool.size())))];
                    s = said(how == 1 ? was.text : QStringLiteral("  ") + was.text + QStringLiteral(" "),
                             was.startTime + (pick(31) - 15) / 10.0);
                } else {
                    const double start = pick(12) == 0 ? oddStarts[pick(8)] : pick(400) / 10.0;
                    s = said(QStringLiteral("line %1").arg(pick(8)), start);
                }
                pool.push_back(s);
                t.push_back(s);
            }
        }
        std::vector<TranscriptSegment> reference = transcripts.front();
        std::vector<const std::vector<TranscriptSegment>*> older;
        for (std::size_t i = 1; i < transcripts.size(); ++i) {
            reference = referenceWithMissing(std::move(reference), transcripts[i]);
            older.push_back(&transcripts[i]);
        }
        const std::vector<TranscriptSegment> folded = TranscriptFold::withMissingFromAll(transcripts.front(), older);
        ASSERT_EQ(folded.size(), reference.size());
        for (std::size_t i = 0; i < folded.size(); ++i) {
            EXPECT_EQ(folded[i].id, reference[i].id) << i;
            EXPECT_EQ(folded[i].text, reference[i].text) << i;
        }
        if (transcripts.size() == 2)
            EXPECT_EQ(textsOf(TranscriptFold::withMissing(transcripts[0], transcripts[1])), textsOf(reference));
    }
}

// The segments column written straight into its text reads back as the JSON encoder's: the same
// values, every number the same double, every character of every text (quotes, backslashes,
// control characters, text beyond the first plane), with or without a speaker.
TEST(SegmentsJson, TheTextReadsBackAsTheJsonEncodersValues)
{
    std::vector<TranscriptSegment> segments = {
        said(QStringLiteral("plain words"), 0),
        said(QStringLiteral("\"quoted\" \\ back\\slash / solidus"), 1e-9, QStringLiteral("Speaker \"2\"")),
        said(QStringLiteral("tab\tnew\nline\r\b\f") + QChar(0x01) + QChar(0x1f) + QChar(0x7f), -12.5),
        said(QStringLiteral("Grüße, 会议, \U0001F600 and \u2028"), 1e17, QStringLiteral("You")),
        said(QString(), 0.1 + 0.2),
    };
    segments[1].confidence = 1.0 / 3.0;
    segments[3].endTime = 123456789.123456789;
    const QByteArray text = SegmentsJson::encode(segments);
    const QJsonArray read = QJsonDocument::fromJson(text).array();
    const QJsonArray expected = Transcript::segmentsToJson(segments);
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QJsonObject a = read.at(i).toObject();
        const QJsonObject b = expected.at(i).toObject();
        EXPECT_EQ(a.keys(), b.keys()) << i;
        for (const QString& key : b.keys()) {
            // Numbers by their value: a whole number reads back as an integer.
            if (b.value(key).isDouble())
                EXPECT_EQ(a.value(key).toDouble(), b.value(key).toDouble()) << i << " " << key.toStdString();
            else
                EXPECT_EQ(a.value(key), b.value(key)) << i << " " << key.toStdString();
        }
    }
    EXPECT_EQ(SegmentsJsonDecoder::decode(text), segments);
    EXPECT_EQ(SegmentsJson::encode({}), "[]");

    std::vector<TranscriptSegment> notFinite = {said(QStringLiteral("never"), INFINITY)};
    EXPECT_THROW(SegmentsJson::encode(notFinite), Json::Error);
    EXPECT_THROW(Json::compact(Transcript::segmentsToJson(notFinite)), Json::Error);
}

class OldStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;
    QUuid meetingID;
    QUuid olderID;
    QUuid newerID;
    std::vector<TranscriptSegment> speech;  // 18 utterances, 2 s apart; every third is the user's
    std::vector<TranscriptSegment> older, newer;

    void SetUp() override { makeFile(QStringLiteral("lirra.sqlite3")); }

    void makeFile(const QString& name)
    {
        path = dir.filePath(name);
        meetingID = Uuid::create();
        olderID = Uuid::create();
        newerID = Uuid::create();
        speech.clear();
        older.clear();
        newer.clear();
        for (int i = 0; i < 18; ++i)
            speech.push_back(said(QStringLiteral("utterance %1").arg(i), 2.0 * i, i % 3 == 0 ? std::optional<QString>("You") : std::nullopt));
        for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17})
            newer.push_back(speech[std::size_t(i)]);
        for (int i : {0, 1, 2})
            older.push_back(speech[std::size_t(i)]);
        for (int i : {3, 4, 5})
            older.push_back(said(speech[std::size_t(i)].text, speech[std::size_t(i)].startTime + 0.4));
        for (int i : {6, 7, 8})
            older.push_back(speech[std::size_t(i)]);
        // The older row was made later (its creation time is the larger): the order of the rows
        // decides which is the newer, as it decided which one an earlier version read.
        rawOn(path, QStringLiteral(
                        R"(CREATE TABLE "meetings" ("id" TEXT PRIMARY KEY NOT NULL, "title" TEXT NOT NULL, "start_time" REAL NOT NULL, "end_time" REAL, "calendar_event_id" TEXT, "meeting_type" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'draft', "created_at" REAL NOT NULL, "updated_at" REAL NOT NULL);)"
                        R"(CREATE TABLE "transcripts" ("id" TEXT PRIMARY KEY NOT NULL, "meeting_id" TEXT NOT NULL, "segments" TEXT NOT NULL, "language" TEXT NOT NULL, "created_at" REAL NOT NULL);)"
                        "INSERT INTO meetings VALUES ('%1', 'Twice saved', 100, 200, NULL, 'Other', 'completed', 100, 200);")
                        .arg(Uuid::toText(meetingID)) +
                    transcriptRow(olderID, meetingID, older, 150) + transcriptRow(newerID, meetingID, newer, 140));
    }

    QStringList rowIDs()
    {
        QStringList out;
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM transcripts ORDER BY rowid", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // What the two rows hold together, each utterance once, in time order: the newer row's
    // segment where both hold one (by identity or by words and time), the older's 6 to 8.
    std::vector<TranscriptSegment> everything() const { return speech; }
};

TEST_F(OldStore, TwoRowsOfOneMeetingReadAsOneTranscriptWithEverySegmentOnce)
{
    DatabaseManager store(path);
    ASSERT_TRUE(store.isConnected());
    const auto transcript = store.fetchTranscript(meetingID);
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->id, newerID);  // the later inserted row, whatever its creation time
    EXPECT_EQ(transcript->segments.size(), 18u);
    EXPECT_EQ(transcript->segments, everything());
    EXPECT_EQ(store.fetchMeetingIDsWithTranscript(), std::vector<QUuid>{meetingID});
    // Reading writes nothing: the rows stay until the meeting's transcript is saved again.
    EXPECT_EQ(rowIDs(), (QStringList{Uuid::toText(olderID), Uuid::toText(newerID)}));
}

TEST_F(OldStore, TheNextWriteOfTheMeetingsTranscriptLeavesOneRowWithEverything)
{
    struct Case {
        const char* name;
        std::function<void(DatabaseManager&)> write;
        const QUuid* kept;  // the row that stays, when the write names one
        bool olderWritten;  // the written segments are the older row's: its versions win
    };
    const TranscriptSegment recovered = said("recovered after a crash", 40.0, "You");
    const Case cases[] = {
        {"an update of the older row",
         [&](DatabaseManager& s) { s.updateTranscript(Transcript{olderID, meetingID, older, "en-US", Instant::now()}); }, &olderID, true},
        {"an update of the newer row",
         [&](DatabaseManager& s) { s.updateTranscript(Transcript{newerID, meetingID, newer, "en-US", Instant::now()}); }, &newerID, false},
        {"a save of the recording's segments after a crash", [&](DatabaseManager& s) {
             s.appendRecordedSegment(meetingID, recovered);
             rawOn(path, QStringLiteral("UPDATE meetings SET status = 'recording' WHERE id = '%1'").arg(Uuid::toText(meetingID)));
             s.cleanupStaleMeetings();
         }, nullptr, false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (made++ > 0)
            makeFile(QStringLiteral("case%1.sqlite3").arg(made));
        DatabaseManager store(path);
        c.write(store);
        const QStringList rows = rowIDs();
        ASSERT_EQ(rows.size(), 1);
        if (c.kept)
            EXPECT_EQ(rows.front(), Uuid::toText(*c.kept));
        const auto transcript = store.fetchTranscript(meetingID);
        ASSERT_TRUE(transcript);
        std::vector<TranscriptSegment> expected = everything();
        if (c.olderWritten) {
            for (std::size_t i : {3u, 4u, 5u})
                expected[i] = older[i];
        }
        if (!c.kept)
            expected.push_back(recovered);
        EXPECT_EQ(transcript->segments, expected);
    }
}

// The copy that holds the data folder's lock writes the rows back as one the first time it reads
// them: one transaction, every segment kept, the newest row's identity; a row that cannot be
// read stays. A copy that does not hold the lock writes nothing, and a store that cannot be
// written still reads as one.
TEST_F(OldStore, TheLockHoldersFirstReadWritesTheRowsBackAsOne)
{
    const QUuid broken = Uuid::create();
    rawOn(path, QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', 'not json', 'en-US', 1);")
                    .arg(Uuid::toText(broken), Uuid::toText(meetingID)));
    {
        DatabaseManager other(path);
        LogCapture logs;
        EXPECT_EQ(other.fetchTranscript(meetingID)->segments, everything());
        EXPECT_EQ(rowIDs().size(), 3);
    }
    DatabaseManager store(path);
    store.setWritesFoldedRowsBack(true);
    LogCapture logs;
    const auto first = store.fetchTranscript(meetingID);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, newerID);
    EXPECT_EQ(first->segments, everything());
    EXPECT_EQ(rowIDs(), (QStringList{Uuid::toText(broken), Uuid::toText(newerID)}));
    const auto again = store.fetchTranscript(meetingID);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->segments, everything());
    EXPECT_EQ(again->language, first->language);
    EXPECT_EQ(again->createdAt, first->createdAt);
    EXPECT_EQ(rowIDs(), (QStringList{Uuid::toText(broken), Uuid::toText(newerID)}));

    // A store another connection keeps from being written: the rows stay, and read as one.
    makeFile(QStringLiteral("busy.sqlite3"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &writer), SQLITE_OK);
    // Its write lock lets others read, not write.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "DELETE FROM meetings WHERE 0", nullptr, nullptr, nullptr), SQLITE_OK);
    DatabaseManager busy(path);
    busy.setWritesFoldedRowsBack(true);
    EXPECT_EQ(busy.fetchTranscript(meetingID)->segments, everything());
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(rowIDs().size(), 2);
}

// A row that cannot be read is never dropped by a write, and hides nothing readable.
TEST_F(OldStore, AnUnreadableRowHidesNoReadableOneAndIsKept)
{
    const QUuid broken = Uuid::create();
    rawOn(path, QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', 'not json', 'en-US', 1);")
                    .arg(Uuid::toText(broken), Uuid::toText(meetingID)));
    DatabaseManager store(path);
    {
        LogCapture logs;
        const auto transcript = store.fetchTranscript(meetingID);
        ASSERT_TRUE(transcript);
        EXPECT_EQ(transcript->segments, everything());
        EXPECT_EQ(logs.messages("Database", QtCriticalMsg).size(), 1);
    }
    const TranscriptSegment added = said("said again", 50);
    store.saveTranscript(Transcript{Uuid::create(), meetingID, {added}, "en-US", Instant::now()});
    const QStringList rows = rowIDs();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.front(), Uuid::toText(broken));
    std::vector<TranscriptSegment> expected = everything();
    expected.push_back(added);
    EXPECT_EQ(store.fetchTranscript(meetingID)->segments, expected);

    // Only when no row can be read does the read fail.
    const QUuid alone = Uuid::create();
    rawOn(path, QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', '[{\"id\":\"x\"}]', 'en-US', 1);")
                    .arg(Uuid::toText(Uuid::create()), Uuid::toText(alone)));
    EXPECT_EQ(expectDatabaseError([&] { store.fetchTranscript(alone); }).kind(), DatabaseError::Kind::queryFailed);
}

// A read in steps (the rows as stored on the main thread, their fold on a worker, the write-back
// on the main thread) gives what fetchTranscript gives, and writes back only rows that are still
// as they were read: a write that comes between wins, and is read afterwards. Writes that leave
// the meeting's rows alone (its recorded segments, another meeting's transcript) do not stop the
// write-back; nor does a copy that does not hold the lock write anything.
TEST_F(OldStore, AReadInStepsWritesBackOnlyRowsThatAreStillAsRead)
{
    const TranscriptSegment added = said("saved between", 50);
    // The newer row's segments of the user's relabelled (each case has a file, and segments, of its own).
    auto relabelled = [&] {
        std::vector<TranscriptSegment> out = everything();
        for (const TranscriptSegment& n : newer) {
            for (TranscriptSegment& s : out)
                if (s.id == n.id && s.speaker == QStringLiteral("You"))
                    s.speaker = QStringLiteral("Ann");
        }
        return out;
    };
    const QUuid otherRow = Uuid::create();
    struct Case {
        const char* name;
        bool writesBack;
        std::function<void(DatabaseManager&)> meanwhile;
        bool written;  // what writeBackFold answers
        std::function<QStringList()> rows;
        std::function<std::vector<TranscriptSegment>()> read;  // fetchTranscript afterwards
    };
    auto ids = [](std::initializer_list<const QUuid*> list) {
        QStringList out;
        for (const QUuid* id : list)
            out << Uuid::toText(*id);
        return out;
    };
    const Case cases[] = {
        {"nothing in between", true, [](DatabaseManager&) {}, true, [&] { return ids({&newerID}); }, [&] { return everything(); }},
        {"a copy that does not hold the lock", false, [](DatabaseManager&) {}, true, [&] { return ids({&olderID, &newerID}); },
         [&] { return everything(); }},
        {"a recorded segment of the meeting, another meeting's transcript", true,
         [&](DatabaseManager& store) {
             store.appendRecordedSegment(meetingID, added);
             store.saveTranscript(Transcript{otherRow, Uuid::create(), {said("elsewhere", 0)}, "en-US", Instant::now()});
         },
         true, [&] { return ids({&otherRow, &newerID}); }, [&] { return everything(); }},
        {"a save of the meeting's transcript (a stop)", true,
         [&](DatabaseManager& store) { store.saveTranscript(Transcript{otherRow, meetingID, {added}, "en-US", Instant::now()}); }, false,
         [&] { return ids({&otherRow}); },
         [&] {
             std::vector<TranscriptSegment> all = everything();
             all.push_back(added);
             return all;
         }},
        {"another program relabelling a row in place, to the same length", true,
         [&](DatabaseManager&) {
             rawOn(path, QStringLiteral(R"(UPDATE transcripts SET segments = replace(segments, '"You"', '"Ann"') WHERE id = '%1')")
                             .arg(Uuid::toText(newerID)));
         },
         false, [&] { return ids({&olderID, &newerID}); }, relabelled},
        {"the meeting deleted", true, [&](DatabaseManager& store) { store.deleteMeeting(meetingID); }, false,
         [] { return QStringList(); }, [] { return std::vector<TranscriptSegment>(); }},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (made++ > 0)
            makeFile(QStringLiteral("steps%1.sqlite3").arg(made));
        DatabaseManager store(path);
        store.setWritesFoldedRowsBack(c.writesBack);
        const TranscriptRead::Rows read = store.readStoredTranscript(meetingID);
        ASSERT_EQ(read.rows.size(), 2u);
        EXPECT_TRUE(read.isLarge());
        const TranscriptRead::Folded folded = TranscriptRead::fold(read);
        ASSERT_TRUE(folded.transcript);
        EXPECT_EQ(folded.transcript->id, newerID);
        EXPECT_EQ(folded.transcript->segments, everything());
        EXPECT_EQ(folded.segmentsJson.isEmpty(), !c.writesBack);
        EXPECT_EQ(DatabaseManager(path).fetchTranscript(meetingID), TranscriptRead::result(folded));  // as read in one call

        c.meanwhile(store);
        LogCapture logs;
        EXPECT_EQ(store.writeBackFold(read, folded), c.written);
        EXPECT_EQ(rowIDs(), c.rows());
        const auto after = store.fetchTranscript(meetingID);
        EXPECT_EQ(after ? after->segments : std::vector<TranscriptSegment>(), c.read());
    }
}

// Which reads are better decoded on a worker: several rows, or one row of more than a megabyte
// of segments. A row that cannot be decoded is left out of the fold, and fails the read only
// when nothing else could be read.
TEST_F(OldStore, ALongOrManyRowedTranscriptIsTheOneToDecodeOnAWorker)
{
    DatabaseManager store(path);
    const QUuid shortOne = Uuid::create(), longOne = Uuid::create(), broken = Uuid::create();
    store.saveTranscript(Transcript{Uuid::create(), shortOne, {said("a few words", 0)}, "en-US", Instant::now()});
    std::vector<TranscriptSegment> longSegments;
    for (int i = 0; i < 3; ++i)
        longSegments.push_back(said(QString(400 * 1024, QChar(u'a' + i)), i));
    store.saveTranscript(Transcript{Uuid::create(), longOne, longSegments, "en-US", Instant::now()});
    rawOn(path, QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', 'not json', 'en-US', 1);")
                    .arg(Uuid::toText(Uuid::create()), Uuid::toText(broken)));

    EXPECT_FALSE(store.readStoredTranscript(shortOne).isLarge());
    EXPECT_TRUE(store.readStoredTranscript(longOne).isLarge());
    EXPECT_TRUE(store.readStoredTranscript(meetingID).isLarge());
    EXPECT_FALSE(store.readStoredTranscript(Uuid::create()).isLarge());
    EXPECT_EQ(TranscriptRead::result(TranscriptRead::fold(store.readStoredTranscript(longOne)))->segments, longSegments);
    EXPECT_FALSE(TranscriptRead::result(TranscriptRead::fold(store.readStoredTranscript(Uuid::create()))));

    LogCapture logs;
    const TranscriptRead::Folded unreadable = TranscriptRead::fold(store.readStoredTranscript(broken));
    EXPECT_FALSE(unreadable.transcript);
    EXPECT_TRUE(unreadable.failure);
    EXPECT_EQ(expectDatabaseError([&] { TranscriptRead::result(unreadable); }).kind(), DatabaseError::Kind::queryFailed);
    EXPECT_EQ(logs.messages("Database", QtCriticalMsg).size(), 1);
}
