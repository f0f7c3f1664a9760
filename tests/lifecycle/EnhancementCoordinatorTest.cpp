/*
 * Tests of EnhancementCoordinator, which runs a NoteEnhancer over a LocalLanguageModelClient that
 * talks to a FakeLanguageModelServer and files the result in the fixture's store. Each test starts
 * enhancements with startEnhancement(), records what reaches the completion callback, and reads
 * the phases back through enhancementProgress() and isEnhancing(). What the model was asked is
 * read back from the requests the fake server saw. The tests cover success, refusal of a second
 * start, cancelling, deleted meetings, failures, the coordinator being destroyed early, queueing
 * one request at a time, and long meetings written part by part.
 */
#include "LifecycleTestSupport.h"
#include "FakeLanguageModelServer.h"
#include "LifecycleFakes.h"
#include "SmallContextModel.h"
#include "TestSupport.h"

#include "lifecycle/EnhancementCoordinator.h"
#include "lifecycle/NoteEnhancer.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The chat answer the fake server gives by default. The tests check that its "summary" value,
// "Budget agreed.", comes back in the handed-back meeting's enhanced notes.
const QByteArray kAnswer = R"({"summary":"Budget agreed.","actionItems":["Ana sends the plan"],"topics":["Budget"],"decisions":["Approve"]})";

// The store, brokenStore and the meeting(), note() and transcript() helpers used below come from
// LifecycleStoreTest.
class EnhancementCoordinatorTest : public LifecycleStoreTest {
protected:
    // The coordinator is built over a reference to the enhancer and is declared after it. Members
    // are destroyed in reverse order, so the coordinator goes before the enhancer it uses.
    FakeLanguageModelServer server;
    std::unique_ptr<NoteEnhancer> enhancer;
    std::unique_ptr<EnhancementCoordinator> coordinator;

    // calls counts how often the completion ran, so a test can tell "once" from "never". meeting
    // keeps the last value handed in, and an empty optional means the job ended without a note.
    struct Completion {
        int calls = 0;
        std::optional<Meeting> meeting;
    };

    // Every test starts with an enhancer and coordinator over the working store and the default
    // answer.
    void SetUp() override { build(*store); }

    // Also called a second time with brokenStore, to replace both objects with ones that file into
    // a store that cannot be opened. The chat answer is reset to kAnswer each time.
    void build(DatabaseManager& database)
    {
        LocalLanguageModelClient::Config config;
        config.endpoint = server.endpoint();
        config.model = QStringLiteral("test-model");
        enhancer = std::make_unique<NoteEnhancer>(std::make_unique<LocalLanguageModelClient>(config));
        coordinator = std::make_unique<EnhancementCoordinator>(*enhancer, database);
        server.setChatAnswer(kAnswer);
    }

    // The chat request waits `delayMs` before it answers.
    void slowAnswers(int delayMs, QByteArray answer = kAnswer)
    {
        // Model-list requests must name "test-model", or the client reports the model as missing,
        // as FailuresShowTheirText shows. Every other request gets the chat answer, with delayMs
        // as the reply's fourth field.
        server.setHandler([delayMs, answer](const FakeLanguageModelServer::Request& r) {
            FakeLanguageModelServer::Reply reply;
            if (r.path.endsWith("/models"))
                reply.body = FakeLanguageModelServer::modelsBody({"test-model"});
            else
                reply = {200, FakeLanguageModelServer::chatBody(answer), {}, delayMs};
            return reply;
        });
    }

    // The lambda captures the Completion by reference, so the Completion must outlive any call the
    // coordinator can still make. Each test keeps it on its own stack until it ends.
    EnhancementCoordinator::Completion recordInto(Completion& c)
    {
        return [&c](std::optional<Meeting> m) {
            ++c.calls;
            c.meeting = std::move(m);
        };
    }

    // Only chat requests are parsed, and the content of the entry at index 1 of "messages" is
    // taken. One enhancement that reached the model therefore adds exactly one string, so a count
    // of the list is a count of requests sent.
    QStringList promptsSent() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            if (r.path.endsWith("/chat/completions"))
                out << QJsonDocument::fromJson(r.body).object().value("messages").toArray()[1].toObject().value("content").toString();
        return out;
    }
};

// Phases compare by kind and payload. generating compares both the progress and the step text. NaN
// progress never compares equal, because NaN != NaN. failed("") still differs from idle, because
// the kind differs.
TEST(EnhancementPhaseEquality, CaseAndPayload)
{
    EXPECT_EQ(EnhancementPhase::generating(0.0, "Generating summary..."), EnhancementPhase::generating(0.0, "Generating summary..."));
    EXPECT_FALSE(EnhancementPhase::generating(0.0, "a") == EnhancementPhase::generating(0.5, "a"));
    EXPECT_FALSE(EnhancementPhase::generating(NAN, "a") == EnhancementPhase::generating(NAN, "a"));
    EXPECT_FALSE(EnhancementPhase::failed("x") == EnhancementPhase::failed("y"));
    EXPECT_EQ(EnhancementPhase::failed("x"), EnhancementPhase::failed("x"));
    EXPECT_FALSE(EnhancementPhase::idle() == EnhancementPhase::complete());
    EXPECT_FALSE(EnhancementPhase::failed("") == EnhancementPhase::idle());
}

TEST_F(EnhancementCoordinatorTest, SuccessStoresTheNoteAndHandsBackTheMeeting)
{
    Meeting m = meeting("Budget review");
    store->saveMeeting(m);
    const Note own = note(m.id, "Meeting Notes \u2014 Budget review\nown line", 10);
    store->saveNote(own);
    const Transcript t = transcript(m.id, {"We agree", "on the budget"});

    QList<bool> enhancerFlags;
    QObject::connect(enhancer.get(), &NoteEnhancer::isEnhancingChanged, [&](bool v) { enhancerFlags << v; });
    Completion done;
    // No notes are handed in here. The phase is already generating at progress 0 the moment
    // startEnhancement returns, before any answer arrives.
    coordinator->startEnhancement(t, m, {}, recordInto(done));
    EXPECT_TRUE(coordinator->isEnhancing());
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::generating(0.0, "Generating summary..."));

    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::complete());
    EXPECT_FALSE(coordinator->isEnhancing());
    // The enhancer must report busy exactly once and idle exactly once for one job.
    EXPECT_EQ(enhancerFlags, (QList<bool>{true, false}));
    ASSERT_TRUE(done.meeting.has_value());
    ASSERT_TRUE(done.meeting->enhancedNotes.has_value());
    EXPECT_EQ(done.meeting->enhancedNotes->summary, "Budget agreed.");
    EXPECT_EQ(done.meeting->transcript, t);
    const auto stored = store->fetchEnhancedNote(m.id);
    ASSERT_TRUE(stored.has_value());
    // The handed-back meeting carries the very note that was stored, not a copy with a fresh id.
    EXPECT_EQ(stored->id, done.meeting->enhancedNotes->id);
    // The meeting's own stored note reaches the prompt even though none was handed in.
    ASSERT_EQ(promptsSent().size(), 1);
    EXPECT_TRUE(promptsSent().first().contains("own line"));
}

TEST_F(EnhancementCoordinatorTest, UsesTheEnhancedMeetingsOwnNotesNotTheShownOnes)
{
    Meeting enhanced = meeting("Planning");
    Meeting shown = meeting("Other meeting");
    store->saveMeeting(enhanced);
    store->saveMeeting(shown);
    const Note unsavedLine = note(enhanced.id, "line still only in memory", 20);
    const Note otherLine = note(shown.id, "notes of the other meeting", 21);
    Completion done;
    // Notes handed in are filtered by meeting. The enhanced meeting's note is used even though it
    // was never saved, and the other meeting's note is left out.
    coordinator->startEnhancement(transcript(enhanced.id, {"hello"}), enhanced, {otherLine, unsavedLine}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    ASSERT_EQ(promptsSent().size(), 1);
    EXPECT_TRUE(promptsSent().first().contains("line still only in memory"));
    EXPECT_FALSE(promptsSent().first().contains("notes of the other meeting"));
}

TEST_F(EnhancementCoordinatorTest, SecondStartWhileRunningIsRefused)
{
    Meeting m = meeting("Standup");
    store->saveMeeting(m);
    slowAnswers(300);
    QSignalSpy phases(coordinator.get(), &EnhancementCoordinator::enhancementChanged);
    Completion first, second;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(first));
    coordinator->startEnhancement(transcript(m.id, {"b"}), m, {}, recordInto(second));
    // The refused start emits no phase change of its own, so only the first start's change is
    // seen.
    EXPECT_EQ(phases.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    // This gives a wrongly accepted second job time to reach the model or its completion before
    // the counts are checked.
    QTest::qWait(200);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(promptsSent().size(), 1);
    EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
}

// The reply is held for 1500 ms, so the request is surely still in flight when cancel() runs.
TEST_F(EnhancementCoordinatorTest, CancelIsIdleAtOnceAndNeverShownAsAFailure)
{
    Meeting m = meeting("Review");
    store->saveMeeting(m);
    slowAnswers(1500);
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return !promptsSent().isEmpty(); }));
    coordinator->cancel();
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::idle());
    EXPECT_FALSE(coordinator->isEnhancing());

    // The aborted request ends the job; the user's cancel stays idle, not failed.
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }, 1000));
    EXPECT_FALSE(done.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::idle());
    EXPECT_FALSE(enhancer->isEnhancing());
    // The wait outlasts the 1500 ms reply delay, so a late answer would have had time to store a
    // note if the cancelled job still wrote one.
    QTest::qWait(1700);
    EXPECT_TRUE(store->fetchAllEnhancedNotes().empty());
}

TEST_F(EnhancementCoordinatorTest, CancelledJobNeverOverwritesTheNextJob)
{
    Meeting m = meeting("Sync");
    store->saveMeeting(m);
    slowAnswers(800);
    Completion first, second;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(first));
    ASSERT_TRUE(waitUntil([&] { return !promptsSent().isEmpty(); }));
    coordinator->cancel();
    coordinator->startEnhancement(transcript(m.id, {"b"}), m, {}, recordInto(second));

    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    EXPECT_FALSE(first.meeting.has_value());
    // The first job's end leaves the running second job's state alone.
    EXPECT_TRUE(coordinator->isEnhancing());
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::generating(0.0, "Generating summary..."));
    Completion third;
    // The same meeting is still being enhanced, so this start is refused and its completion is
    // never called (third.calls stays 0).
    coordinator->startEnhancement(transcript(m.id, {"c"}), m, {}, recordInto(third));  // still guarded

    ASSERT_TRUE(waitUntil([&] { return second.calls == 1; }));
    EXPECT_TRUE(second.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::complete());
    EXPECT_EQ(third.calls, 0);
    EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
}

TEST_F(EnhancementCoordinatorTest, CancelWithoutAJobResetsThePhase)
{
    const QUuid id = Uuid::create();
    QSignalSpy phases(coordinator.get(), &EnhancementCoordinator::enhancementChanged);
    // Cancelling with no job emits exactly one change, carrying the given id, so a view showing
    // that meeting resets to idle.
    coordinator->cancel(id);
    EXPECT_EQ(coordinator->enhancementProgress(id), EnhancementPhase::idle());
    EXPECT_FALSE(coordinator->isEnhancing());
    EXPECT_FALSE(coordinator->isEnhancing(id));
    ASSERT_EQ(phases.size(), 1);
    EXPECT_EQ(phases[0][0].value<QUuid>(), id);
}

TEST_F(EnhancementCoordinatorTest, DeletedMeetingGetsNoOrphanNote)
{
    Meeting m = meeting("Gone soon");
    store->saveMeeting(m);
    slowAnswers(400);
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return !promptsSent().isEmpty(); }));
    // The meeting is deleted while the model is still answering. The job must then fail instead of
    // writing a note whose meeting is gone.
    store->deleteMeeting(m.id);
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_FALSE(done.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::failed("Meeting " + Uuid::toText(m.id) + " not found."));
    EXPECT_TRUE(store->fetchAllEnhancedNotes().empty());

    // The note is filed under the transcript's meeting: a transcript of a meeting that is gone
    // must not leave a note behind either.
    Meeting kept = meeting("Still here");
    store->saveMeeting(kept);
    slowAnswers(0);
    Completion again;
    const Transcript stray = transcript(m.id, {"b"});
    // The transcript names the deleted meeting while the meeting passed in is kept. The failure is
    // shown under kept.id, but its text names m.id, because the lookup follows the transcript.
    coordinator->startEnhancement(stray, kept, {}, recordInto(again));
    ASSERT_TRUE(waitUntil([&] { return again.calls == 1; }));
    EXPECT_EQ(coordinator->enhancementProgress(kept.id), EnhancementPhase::failed("Meeting " + Uuid::toText(m.id) + " not found."));
    EXPECT_TRUE(store->fetchAllEnhancedNotes().empty());
}

TEST_F(EnhancementCoordinatorTest, FailuresShowTheirText)
{
    Meeting m = meeting("Broken");
    // The model is missing.
    server.setHandler([](const FakeLanguageModelServer::Request&) {
        return FakeLanguageModelServer::Reply{200, FakeLanguageModelServer::modelsBody({}), {}, 0};
    });
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_EQ(coordinator->enhancementProgress(m.id),
              EnhancementPhase::failed("The local language model is not available. Please make sure its server is running and has the model (see Settings, Local language model)."));
    EXPECT_FALSE(coordinator->isEnhancing());
    EXPECT_FALSE(enhancer->isEnhancing());

    // The store cannot be opened.
    build(*brokenStore);
    slowAnswers(0);
    Completion again;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(again));
    ASSERT_TRUE(waitUntil([&] { return again.calls == 1; }));
    EXPECT_FALSE(again.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(m.id), EnhancementPhase::failed("Database is not connected. Please restart the app."));
}

TEST_F(EnhancementCoordinatorTest, CoordinatorGoneBeforeTheJobStartsCallsNothing)
{
    Meeting m = meeting("Never");
    store->saveMeeting(m);
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
    // The coordinator is destroyed right after the start. Over the next 300 ms no request reaches
    // the server and the completion never runs.
    coordinator.reset();
    QTest::qWait(300);
    EXPECT_EQ(done.calls, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EnhancementCoordinatorTest, ACoordinatorReleasedWhileTheModelAnswersStillStoresTheResult)
{
    Meeting m = meeting("Released early");
    store->saveMeeting(m);
    slowAnswers(400);
    QList<bool> enhancerFlags;
    QObject::connect(enhancer.get(), &NoteEnhancer::isEnhancingChanged, [&](bool v) { enhancerFlags << v; });
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"We agree"}), m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return !promptsSent().isEmpty(); }));
    // Releasing the coordinator mid-answer must not drop the job. The note is still stored, the
    // completion runs, and the enhancer's busy flag goes back to false.
    coordinator.reset();  // the model is still answering

    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }, 10000));
    ASSERT_TRUE(done.meeting.has_value());
    ASSERT_TRUE(done.meeting->enhancedNotes.has_value());
    EXPECT_EQ(done.meeting->enhancedNotes->summary, "Budget agreed.");
    const auto stored = store->fetchEnhancedNote(m.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id, done.meeting->enhancedNotes->id);
    EXPECT_EQ(enhancerFlags, (QList<bool>{true, false}));
}

// Three meetings asked for in a row: one request reaches the model at a time, in the order
// asked; the others wait with their own queued phase; a waiting one can be withdrawn without
// touching the others, and its completion says it ended without a note.
TEST_F(EnhancementCoordinatorTest, RequestsWaitTheirTurnOneAtATimeInOrder)
{
    const Meeting a = meeting("A"), b = meeting("B"), c = meeting("C");
    for (const Meeting& m : {a, b, c})
        store->saveMeeting(m);
    // The fifth field set to true holds each chat reply until releaseHeld() lets it go.
    // releaseHeld() returns how many replies it released. This lets the test decide when A and C
    // finish.
    server.setHandler([](const FakeLanguageModelServer::Request& r) {
        FakeLanguageModelServer::Reply reply;
        if (r.path.endsWith("/models"))
            reply.body = FakeLanguageModelServer::modelsBody({"test-model"});
        else if (r.path.endsWith("/chat/completions"))
            reply = {200, FakeLanguageModelServer::chatBody(kAnswer), {}, 0, true};
        else
            reply.status = 404;
        return reply;
    });
    Completion doneA, doneB, doneC;
    EXPECT_TRUE(coordinator->startEnhancement(transcript(a.id, {"words of A"}), a, {}, recordInto(doneA)));
    EXPECT_TRUE(coordinator->startEnhancement(transcript(b.id, {"words of B"}), b, {}, recordInto(doneB)));
    EXPECT_TRUE(coordinator->startEnhancement(transcript(c.id, {"words of C"}), c, {}, recordInto(doneC)));
    // A meeting that is already running or waiting cannot be asked for again. The refusal is
    // returned as false, and the empty completion is never needed.
    EXPECT_FALSE(coordinator->startEnhancement(transcript(b.id, {"again"}), b, {}, {})) << "one request per meeting";
    EXPECT_EQ(coordinator->enhancementProgress(a.id), EnhancementPhase::generating(0.0, "Generating summary..."));
    EXPECT_EQ(coordinator->enhancementProgress(b.id), EnhancementPhase::queued());
    EXPECT_EQ(coordinator->enhancementProgress(c.id), EnhancementPhase::queued());
    for (const Meeting& m : {a, b, c})
        EXPECT_TRUE(coordinator->isEnhancing(m.id));

    ASSERT_TRUE(waitUntil([&] { return promptsSent().size() == 1; }));
    // After the pending events are handled there is still one prompt, so B has not gone to the
    // model while A is held.
    LifecycleTest::drainEvents();
    EXPECT_EQ(promptsSent().size(), 1);
    EXPECT_TRUE(promptsSent()[0].contains("words of A"));

    // B withdrawn while it waits: A goes on, C keeps its place.
    coordinator->cancel(b.id);
    EXPECT_EQ(doneB.calls, 1);
    EXPECT_FALSE(doneB.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(b.id), EnhancementPhase::idle());
    EXPECT_FALSE(coordinator->isEnhancing(b.id));
    EXPECT_TRUE(coordinator->isEnhancing(a.id));
    EXPECT_EQ(coordinator->enhancementProgress(c.id), EnhancementPhase::queued());

    // Only A's reply is held at this point, so exactly one is released. That lets A finish and C,
    // next in line, send its prompt.
    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(waitUntil([&] { return doneA.calls == 1 && promptsSent().size() == 2; }));
    EXPECT_TRUE(doneA.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(a.id), EnhancementPhase::complete());
    EXPECT_TRUE(promptsSent()[1].contains("words of C"));
    EXPECT_EQ(coordinator->enhancementProgress(c.id).kind(), EnhancementPhase::Kind::generating);

    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(waitUntil([&] { return doneC.calls == 1; }));
    EXPECT_TRUE(doneC.meeting.has_value());
    EXPECT_FALSE(coordinator->isEnhancing());
    EXPECT_TRUE(store->fetchEnhancedNote(a.id).has_value());
    EXPECT_FALSE(store->fetchEnhancedNote(b.id).has_value());
    EXPECT_TRUE(store->fetchEnhancedNote(c.id).has_value());
}

// Cancelling the running request lets the next one in only once the cancelled one has let the
// model go, and the cancelled one's end never writes over the next one's phase.
TEST_F(EnhancementCoordinatorTest, TheNextRequestStartsWhenTheCancelledOneHasEnded)
{
    const Meeting a = meeting("A"), b = meeting("B");
    store->saveMeeting(a);
    store->saveMeeting(b);
    // Each reply is delayed 600 ms, so A is still in flight when it is cancelled and B is waiting.
    slowAnswers(600);
    Completion doneA, doneB;
    coordinator->startEnhancement(transcript(a.id, {"words of A"}), a, {}, recordInto(doneA));
    coordinator->startEnhancement(transcript(b.id, {"words of B"}), b, {}, recordInto(doneB));
    ASSERT_TRUE(waitUntil([&] { return promptsSent().size() == 1; }));
    coordinator->cancel(a.id);
    EXPECT_EQ(coordinator->enhancementProgress(a.id), EnhancementPhase::idle());
    EXPECT_EQ(coordinator->enhancementProgress(b.id), EnhancementPhase::queued());
    ASSERT_TRUE(waitUntil([&] { return doneA.calls == 1; }));
    EXPECT_FALSE(doneA.meeting.has_value());
    ASSERT_TRUE(waitUntil([&] { return doneB.calls == 1; }, 10000));
    EXPECT_TRUE(doneB.meeting.has_value());
    // A's late end leaves A idle and does not touch B's complete phase.
    EXPECT_EQ(coordinator->enhancementProgress(a.id), EnhancementPhase::idle());
    EXPECT_EQ(coordinator->enhancementProgress(b.id), EnhancementPhase::complete());
    EXPECT_EQ(promptsSent().size(), 2);
}

// A meeting too long for the model's context is written part by part, and its phase says so.
TEST_F(EnhancementCoordinatorTest, ALongMeetingShowsItsProgressPartByPart)
{
    // The fake model has a 2048-sized context. Six hundred segments cannot fit in one request, so
    // the enhancer must split the transcript. overflows() counts requests that did not fit, and it
    // must stay 0.
    SmallContextModel model(SmallContextModel::Style::llamaServer, 2048);
    LocalLanguageModelClient::Config config;
    config.endpoint = model.endpoint();
    config.model = QStringLiteral("test-model");
    NoteEnhancer partEnhancer(std::make_unique<LocalLanguageModelClient>(config));
    EnhancementCoordinator parts(partEnhancer, *store);
    Meeting m = meeting("Long");
    store->saveMeeting(m);
    Transcript t;
    t.id = Uuid::create();
    t.meetingID = m.id;
    // Each segment takes five seconds of the meeting, from i*5 to i*5+4, so the transcript covers
    // 3000 seconds.
    for (int i = 0; i < 600; ++i)
        t.segments.push_back(TranscriptSegment{Uuid::create(), QStringLiteral("We talked about point %1 for a while and then moved on.").arg(i),
                                               i * 5.0, i * 5.0 + 4, 0.9, std::nullopt});
    QStringList steps;
    // A step text is recorded only when it differs from the last one recorded. Repeated progress
    // updates within one part therefore add nothing, and the list reads as distinct stages.
    QObject::connect(&parts, &EnhancementCoordinator::enhancementChanged, [&](const QUuid& id) {
        const EnhancementPhase phase = parts.enhancementProgress(id);
        if (phase.kind() == EnhancementPhase::Kind::generating && (steps.isEmpty() || steps.back() != phase.currentStep()))
            steps << phase.currentStep();
    });
    Completion done;
    parts.startEnhancement(t, m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }, 30000));
    ASSERT_TRUE(done.meeting.has_value());
    EXPECT_EQ(model.overflows(), 0);
    // At least four stages are needed: the opening step, the first part, at least one more, and
    // the final combining step.
    ASSERT_GE(steps.size(), 4) << steps.join(" | ").toStdString();
    EXPECT_EQ(steps.front(), "Generating summary...");
    EXPECT_TRUE(steps[1].startsWith("Summarising part 1 of ")) << steps[1].toStdString();
    EXPECT_TRUE(steps.back().startsWith("Combining the ")) << steps.back().toStdString();
    EXPECT_EQ(parts.enhancementProgress(m.id), EnhancementPhase::complete());
}

}  // namespace
