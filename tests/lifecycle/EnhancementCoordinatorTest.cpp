#include "LifecycleTestSupport.h"
#include "FakeLanguageModelServer.h"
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

const QByteArray kAnswer = R"({"summary":"Budget agreed.","actionItems":["Ana sends the plan"],"topics":["Budget"],"decisions":["Approve"]})";

class EnhancementCoordinatorTest : public LifecycleStoreTest {
protected:
    FakeLanguageModelServer server;
    std::unique_ptr<NoteEnhancer> enhancer;
    std::unique_ptr<EnhancementCoordinator> coordinator;

    struct Completion {
        int calls = 0;
        std::optional<Meeting> meeting;
    };

    void SetUp() override { build(*store); }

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
        server.setHandler([delayMs, answer](const FakeLanguageModelServer::Request& r) {
            FakeLanguageModelServer::Reply reply;
            if (r.path.endsWith("/models"))
                reply.body = FakeLanguageModelServer::modelsBody({"test-model"});
            else
                reply = {200, FakeLanguageModelServer::chatBody(answer), {}, delayMs};
            return reply;
        });
    }

    EnhancementCoordinator::Completion recordInto(Completion& c)
    {
        return [&c](std::optional<Meeting> m) {
            ++c.calls;
            c.meeting = std::move(m);
        };
    }

    QStringList promptsSent() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            if (r.path.endsWith("/chat/completions"))
                out << QJsonDocument::fromJson(r.body).object().value("messages").toArray()[1].toObject().value("content").toString();
        return out;
    }
};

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
    coordinator->startEnhancement(t, m, {}, recordInto(done));
    EXPECT_TRUE(coordinator->isEnhancing());
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::generating(0.0, "Generating summary..."));

    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::complete());
    EXPECT_FALSE(coordinator->isEnhancing());
    EXPECT_EQ(enhancerFlags, (QList<bool>{true, false}));
    ASSERT_TRUE(done.meeting.has_value());
    ASSERT_TRUE(done.meeting->enhancedNotes.has_value());
    EXPECT_EQ(done.meeting->enhancedNotes->summary, "Budget agreed.");
    EXPECT_EQ(done.meeting->transcript, t);
    const auto stored = store->fetchEnhancedNote(m.id);
    ASSERT_TRUE(stored.has_value());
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
    QSignalSpy phases(coordinator.get(), &EnhancementCoordinator::enhancementProgressChanged);
    Completion first, second;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(first));
    coordinator->startEnhancement(transcript(m.id, {"b"}), m, {}, recordInto(second));
    EXPECT_EQ(phases.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(promptsSent().size(), 1);
    EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
}

TEST_F(EnhancementCoordinatorTest, CancelIsIdleAtOnceAndNeverShownAsAFailure)
{
    Meeting m = meeting("Review");
    store->saveMeeting(m);
    slowAnswers(1500);
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return !promptsSent().isEmpty(); }));
    coordinator->cancel();
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::idle());
    EXPECT_FALSE(coordinator->isEnhancing());

    // The aborted request ends the job; the user's cancel stays idle, not failed.
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }, 1000));
    EXPECT_FALSE(done.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::idle());
    EXPECT_FALSE(enhancer->isEnhancing());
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
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::generating(0.0, "Generating summary..."));
    Completion third;
    coordinator->startEnhancement(transcript(m.id, {"c"}), m, {}, recordInto(third));  // still guarded

    ASSERT_TRUE(waitUntil([&] { return second.calls == 1; }));
    EXPECT_TRUE(second.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::complete());
    EXPECT_EQ(third.calls, 0);
    EXPECT_EQ(store->fetchAllEnhancedNotes().size(), 1u);
}

TEST_F(EnhancementCoordinatorTest, CancelWithoutAJobResetsThePhase)
{
    QSignalSpy phases(coordinator.get(), &EnhancementCoordinator::enhancementProgressChanged);
    coordinator->cancel();
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::idle());
    EXPECT_FALSE(coordinator->isEnhancing());
    EXPECT_EQ(phases.size(), 1);
}

TEST_F(EnhancementCoordinatorTest, DeletedMeetingGetsNoOrphanNote)
{
    Meeting m = meeting("Gone soon");
    store->saveMeeting(m);
    slowAnswers(400);
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
    ASSERT_TRUE(waitUntil([&] { return !promptsSent().isEmpty(); }));
    store->deleteMeeting(m.id);
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_FALSE(done.meeting.has_value());
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::failed("Meeting " + Uuid::toText(m.id) + " not found."));
    EXPECT_TRUE(store->fetchAllEnhancedNotes().empty());

    // The note is filed under the transcript's meeting: a transcript of a meeting that is gone
    // must not leave a note behind either.
    Meeting kept = meeting("Still here");
    store->saveMeeting(kept);
    slowAnswers(0);
    Completion again;
    const Transcript stray = transcript(m.id, {"b"});
    coordinator->startEnhancement(stray, kept, {}, recordInto(again));
    ASSERT_TRUE(waitUntil([&] { return again.calls == 1; }));
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::failed("Meeting " + Uuid::toText(m.id) + " not found."));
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
    EXPECT_EQ(coordinator->enhancementProgress(),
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
    EXPECT_EQ(coordinator->enhancementProgress(), EnhancementPhase::failed("Database is not connected. Please restart the app."));
}

TEST_F(EnhancementCoordinatorTest, CoordinatorGoneBeforeTheJobStartsCallsNothing)
{
    Meeting m = meeting("Never");
    store->saveMeeting(m);
    Completion done;
    coordinator->startEnhancement(transcript(m.id, {"a"}), m, {}, recordInto(done));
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

}  // namespace
