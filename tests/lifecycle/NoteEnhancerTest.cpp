/*
 * Checks the note enhancer, which turns a meeting's transcript and typed notes into a structured
 * summary by asking a local language model server. The checks cover the prompt text, the
 * speaker-labelled transcript text, how an answer becomes an EnhancedNote, the error kinds and
 * their texts, how the local model's availability is judged and worded, and how a long meeting is
 * split into parts within a token share. They also cover how the part answers are fitted and
 * merged through the model, and the caps on the note's texts. Requests go to
 * FakeLanguageModelServer or SmallContextModel, and settle waits for the enhancer's task to end.
 */
#include "LifecycleTestSupport.h"
#include "FakeLanguageModelServer.h"
#include "SettleTask.h"
#include "SmallContextModel.h"

#include "lifecycle/LocalModelAvailability.h"
#include "lifecycle/NoteEnhancer.h"
#include "platform/async/OnWorker.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {

// Builds a client for the fake server that asks for "test-model", the model the default fake
// server reports. The 5-second default timeout leaves room for ordinary replies.
std::unique_ptr<LocalLanguageModelClient> clientFor(const QUrl& endpoint, std::chrono::milliseconds timeout = 5s)
{
    LocalLanguageModelClient::Config config;
    config.endpoint = endpoint;
    config.model = QStringLiteral("test-model");
    // A short limit here, such as the 300 ms used below, turns a delayed answer into a timeout
    // error.
    config.requestTimeout = timeout;
    return std::make_unique<LocalLanguageModelClient>(config);
}

// Builds a compact JSON answer with `count` action items named "Item 1" to "Item count", plus a
// fixed summary, two topics and one decision. With 15 items it fits the schema's limit; with 16 it
// is rejected.
QByteArray summaryWithActionItems(int count)
{
    QJsonArray items;
    for (int i = 1; i <= count; ++i)
        items.append(QStringLiteral("Item %1").arg(i));
    return QJsonDocument(QJsonObject{{"summary", "We met."},
                                     {"actionItems", items},
                                     {"topics", QJsonArray{"Budget", "Hiring"}},
                                     {"decisions", QJsonArray{"Ship it"}}})
        .toJson(QJsonDocument::Compact);
}

// Each test gets its own fake server and an enhancer pointed at it, so recorded requests never
// carry over between tests.
class NoteEnhancerTest : public LifecycleStoreTest {
protected:
    // Declared before the enhancer: members are initialised in declaration order, so the server's
    // endpoint exists when the enhancer's client is built.
    FakeLanguageModelServer server;
    NoteEnhancer enhancer{clientFor(server.endpoint())};

    // Walks the recorded requests from newest to oldest and parses the body of the latest chat
    // completion. It returns an empty object when there is none, so the checks on it fail without
    // crashing.
    QJsonObject lastChatRequest() const
    {
        for (auto it = server.requests().rbegin(); it != server.requests().rend(); ++it)
            if (it->path.endsWith("/chat/completions"))
                return QJsonDocument::fromJson(it->body).object();
        return {};
    }
    // Counts chat completion requests only; calls to "/models" are left out. A count of zero shows
    // that a failure came before any prompt was sent.
    int chatRequests() const
    {
        return static_cast<int>(std::count_if(server.requests().begin(), server.requests().end(),
                                              [](const auto& r) { return r.path.endsWith("/chat/completions"); }));
    }
};

// The prompt joins the segments with single spaces and the notes with newlines. "No manual notes."
// appears only when the joined notes are empty.
TEST(NoteEnhancerPrompt, NotesAndTranscriptAreJoinedAsTheyAre)
{
    // Notes and transcript share one meeting id, as they do for a real meeting.
    const QUuid id = Uuid::create();
    auto notes = [&](std::initializer_list<const char*> contents) {
        std::vector<Note> out;
        for (const char* c : contents)
            out.push_back(LifecycleStoreTest::note(id, QString::fromUtf8(c), 1));
        return out;
    };
    // Every prompt ends with this instruction after a blank line, whatever the notes and
    // transcript hold.
    const QString tail = "\n\nExtract a structured summary from this meeting.";
    struct Case {
        const char* name;
        std::vector<Note> notes;
        Transcript transcript;
        QString expected;
    };
    // Two empty notes join to a single "\n", which is not empty, so the placeholder is not used.
    // Untrimmed segments keep their spaces: " x " + " " + "" + " " + "y" gives " x   y".
    const QList<Case> cases{
        {"no notes", {}, LifecycleStoreTest::transcript(id, {"Hello", "world"}),
         "Meeting transcript:\nHello world\n\nManual notes:\nNo manual notes." + tail},
        {"one empty note", notes({""}), LifecycleStoreTest::transcript(id, {"Hi"}),
         "Meeting transcript:\nHi\n\nManual notes:\nNo manual notes." + tail},
        {"two empty notes", notes({"", ""}), LifecycleStoreTest::transcript(id, {"Hi"}),
         "Meeting transcript:\nHi\n\nManual notes:\n\n" + tail},
        {"no segments", notes({"a", "b"}), LifecycleStoreTest::transcript(id, {}),
         "Meeting transcript:\n\n\nManual notes:\na\nb" + tail},
        {"untrimmed and empty segments", {}, LifecycleStoreTest::transcript(id, {" x ", "", "y"}),
         "Meeting transcript:\n x   y\n\nManual notes:\nNo manual notes." + tail},
    };
    // The case name is streamed so a failure names its case.
    for (const Case& c : cases)
        EXPECT_EQ(NoteEnhancer::buildPrompt(c.notes, c.transcript), c.expected) << c.name;
}

// Who said what: each speaker's turn is a line opened by the label, the user's lines by "You".
// Segments without a label (transcripts stored before labels, voices nobody told apart) make
// turns without one.
TEST(NoteEnhancerPrompt, EachTurnIsALineNamedByItsSpeaker)
{
    // Builds a transcript whose segments last one second and start two seconds apart, each with
    // the given text and speaker label.
    const QUuid id = Uuid::create();
    auto labelled = [&](std::initializer_list<std::pair<const char*, std::optional<QString>>> said) {
        Transcript t = LifecycleStoreTest::transcript(id, {});
        double start = 0;
        for (const auto& [text, speaker] : said) {
            t.segments.push_back(TranscriptSegment{Uuid::create(), QString::fromUtf8(text), start, start + 1, 0.9, speaker});
            start += 2;
        }
        return t;
    };
    // `none` has no label; the case below shows that an empty QString label is treated the same
    // way.
    const std::optional<QString> you = QStringLiteral("You"), one = QStringLiteral("Speaker 1"), none;
    // Consecutive segments with the same label form one line joined by spaces. A newline inside a
    // label becomes a space, so a label cannot split a turn across lines. An empty segment still
    // adds its separator ("a", "", "b" gives "a  b").
    const struct {
        const char* name;
        Transcript transcript;
        QString expected;
    } cases[] = {
        {"your words after theirs", labelled({{"Shall we ship?", one}, {"Yes.", you}, {"On Friday.", you}, {"Good.", one}}),
         "Speaker 1: Shall we ship?\nYou: Yes. On Friday.\nSpeaker 1: Good."},
        {"unlabelled between labelled", labelled({{"Hi", you}, {"who is this", none}, {"me", none}, {"Hello", you}}),
         "You: Hi\nwho is this me\nYou: Hello"},
        {"an unlabelled start", labelled({{"before labels", none}, {"mine", you}}), "before labels\nYou: mine"},
        {"an empty label counts as none", labelled({{"a", QString()}, {"b", none}}), "a b"},
        {"a label over lines", labelled({{"x", QStringLiteral("Ann\nLee")}}), "Ann Lee: x"},
        {"an empty segment keeps its separator", labelled({{"a", you}, {"", you}, {"b", you}}), "You: a  b"},
    };
    // Both calls are checked, so buildPrompt is shown to embed transcriptText unchanged between
    // its headings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteEnhancer::transcriptText(c.transcript), c.expected);
        EXPECT_EQ(NoteEnhancer::buildPrompt({}, c.transcript),
                  "Meeting transcript:\n" + c.expected + "\n\nManual notes:\nNo manual notes.\n\nExtract a structured summary from this meeting.");
    }
}

// Fifteen is the schema's maxItems for actionItems, so this answer is the largest one accepted.
TEST_F(NoteEnhancerTest, FifteenActionItemsMapInOrderWithTheTranscriptsMeeting)
{
    server.setChatAnswer(summaryWithActionItems(15));
    const QUuid meetingID = Uuid::create();
    const Transcript t = transcript(meetingID, {"Let us", "ship"});
    const std::vector<Note> notes{note(meetingID, "[00:00:03] remember budget", 1)};

    // settle runs the task to its end and holds either its value or its error.
    const auto result = settle(enhancer.enhance(notes, t));
    ASSERT_TRUE(result.value.has_value());
    const EnhancedNote& enhanced = *result.value;
    // The note takes its meeting id from the transcript.
    EXPECT_EQ(enhanced.meetingID, meetingID);
    EXPECT_EQ(enhanced.summary, "We met.");
    EXPECT_EQ(enhanced.keyDecisions, std::vector<QString>{"Ship it"});
    EXPECT_EQ(enhanced.topics, (std::vector<QString>{"Budget", "Hiring"}));
    ASSERT_EQ(enhanced.actionItems.size(), 15u);
    QSet<QUuid> ids;
    // Items keep the model's order, and each starts with no assignee, no due date and not
    // completed.
    for (int i = 0; i < 15; ++i) {
        const ActionItem& item = enhanced.actionItems[static_cast<std::size_t>(i)];
        EXPECT_EQ(item.description, QStringLiteral("Item %1").arg(i + 1));
        EXPECT_FALSE(item.assignee);
        EXPECT_FALSE(item.dueDate);
        EXPECT_FALSE(item.isCompleted);
        ids.insert(item.id);
    }
    // Every item gets its own id: fifteen items give fifteen distinct ids.
    EXPECT_EQ(ids.size(), 15);
    EXPECT_FALSE(enhancer.isEnhancing());  // the coordinator sets it, not enhance

    // Reads back what was sent: temperature 0.3, a fixed system message, and a user message that
    // starts with the plain prompt.
    const QJsonObject request = lastChatRequest();
    EXPECT_EQ(request.value("temperature").toDouble(), 0.3);
    const QJsonArray messages = request.value("messages").toArray();
    EXPECT_EQ(messages[0].toObject().value("content").toString(),
              "You are a meeting notes assistant. Analyze the transcript and extract a structured summary. Be concise and "
              "accurate. Focus on actionable items and key decisions.");
    const QString user = messages[1].toObject().value("content").toString();
    EXPECT_TRUE(user.startsWith(NoteEnhancer::buildPrompt(notes, t)));
    EXPECT_TRUE(user.contains("Main topics discussed in the meeting"));  // the schema in words too
    // The schema travels as response_format's json_schema and must equal meetingSummarySchema
    // exactly. The checks below pin its descriptions and list limits.
    const QJsonObject schema = request.value("response_format").toObject().value("json_schema").toObject().value("schema").toObject();
    EXPECT_EQ(schema, NoteEnhancer::meetingSummarySchema());
    const QJsonObject properties = schema.value("properties").toObject();
    EXPECT_EQ(properties.value("summary").toObject().value("description").toString(), "A concise 2-3 sentence summary of the meeting");
    EXPECT_EQ(properties.value("actionItems").toObject().value("description").toString(), "Key action items with assignees if mentioned");
    EXPECT_EQ(properties.value("decisions").toObject().value("description").toString(), "Key decisions made during the meeting");
    // The item limits: at most 15 action items, 1 to 10 topics and at most 10 decisions.
    EXPECT_EQ(properties.value("actionItems").toObject().value("maxItems").toInt(), 15);
    EXPECT_EQ(properties.value("topics").toObject().value("minItems").toInt(), 1);
    EXPECT_EQ(properties.value("topics").toObject().value("maxItems").toInt(), 10);
    EXPECT_EQ(properties.value("decisions").toObject().value("maxItems").toInt(), 10);
}

// The "/models" reply lists only "another-model", while the client asks for "test-model". The
// enhancer must fail as modelUnavailable without asking for a chat.
TEST_F(NoteEnhancerTest, UnavailableModelFailsBeforeAnyPrompt)
{
    server.setHandler([](const FakeLanguageModelServer::Request& r) {
        FakeLanguageModelServer::Reply reply;
        // Any non-model path gets "{}". The chat count below shows that reply is never requested.
        reply.body = r.path.endsWith("/models") ? FakeLanguageModelServer::modelsBody({"another-model"}) : QByteArray("{}");
        return reply;
    });
    const auto result = settle(enhancer.enhance({}, transcript(Uuid::create(), {"x"})));
    const auto error = result.errorAs<EnhancementError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), EnhancementError::Kind::modelUnavailable);
    EXPECT_EQ(error->description(),
              "The local language model is not available. Please make sure its server is running and has the model (see Settings, Local language model).");
    // Zero chat requests proves the availability check ran first and stopped the run.
    EXPECT_EQ(chatRequests(), 0);
}

// An answer that breaks the schema, here 16 action items against a limit of 15, becomes a
// summaryFailed error whose description starts with the fit message.
TEST_F(NoteEnhancerTest, BadAnswersAreSummaryFailuresAndSlowOnesTimeOut)
{
    server.setChatAnswer(summaryWithActionItems(16));
    auto error = settle(enhancer.enhance({}, transcript(Uuid::create(), {"x"}))).errorAs<EnhancementError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), EnhancementError::Kind::summaryFailed);
    EXPECT_TRUE(error->description().startsWith("Summary generation failed: The language model's answer does not fit"))
        << error->description().toStdString();

    // This enhancer's client waits 300 ms per request, far less than the reply below takes.
    NoteEnhancer slow(clientFor(server.endpoint(), 300ms));
    server.setHandler([](const FakeLanguageModelServer::Request& r) {
        FakeLanguageModelServer::Reply reply;
        if (r.path.endsWith("/models"))
            reply.body = FakeLanguageModelServer::modelsBody({"test-model"});
        else
            reply = {200, FakeLanguageModelServer::chatBody(summaryWithActionItems(1)), {}, 2000};
        return reply;
    });
    error = settle(slow.enhance({}, transcript(Uuid::create(), {"x"}))).errorAs<EnhancementError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), EnhancementError::Kind::timeout);
    EXPECT_EQ(error->description(), "AI enhancement timed out. Please try again.");
}

// These three error texts are fixed; summaryFailed appends its detail after "Summary generation
// failed: ".
TEST(EnhancementErrorText, FixedMessages)
{
    EXPECT_EQ(EnhancementError::summaryFailed("boom").description(), "Summary generation failed: boom");
    EXPECT_EQ(EnhancementError::invalidResponse().description(), "Failed to parse AI response.");
    EXPECT_EQ(EnhancementError::timeout().description(), "AI enhancement timed out. Please try again.");
}

// ready maps to available and noServer to serverNotRunning. A missing model and a model still
// loading both map to modelNotReady; any other status keeps its detail in unknown.
TEST(LocalModelAvailabilityMapping, ServerStatesMapOntoTheCases)
{
    using S = LanguageModelStatus::Kind;
    using A = LocalModelAvailability;
    EXPECT_EQ(A::fromStatus({S::ready, {}}), A::available());
    EXPECT_EQ(A::fromStatus({S::noServer, "refused"}), A::serverNotRunning());
    EXPECT_EQ(A::fromStatus({S::modelMissing, "absent"}), A::modelNotReady());
    EXPECT_EQ(A::fromStatus({S::modelLoading, "loading"}), A::modelNotReady());
    EXPECT_EQ(A::fromStatus({S::other, "status 500"}), A::unknown("status 500"));

    // Equality compares the detail of unknown, so unknown("a") differs from unknown("b").
    EXPECT_EQ(A::unknown("a"), A::unknown("a"));
    EXPECT_FALSE(A::unknown("a") == A::unknown("b"));
    EXPECT_FALSE(A::available() == A::modelNotReady());

}

// The messages name the local model server's address and the model it must serve, as
// configured, never another platform's settings.
TEST(LocalModelAvailability, MessagesNameTheConfiguredServerAndModel)
{
    using A = LocalModelAvailability;
    qunsetenv(LocalLanguageModelClient::kEndpointVariable);
    qunsetenv(LocalLanguageModelClient::kModelVariable);
    EXPECT_EQ(A::available().message(), "Your computer is ready for local AI processing with llama3.2:3b.");
    EXPECT_EQ(A::deviceNotEligible().message(), "This computer cannot run the local language model llama3.2:3b.");
    EXPECT_EQ(A::serverNotRunning().message(),
              "Start the local model server at http://127.0.0.1:11434/v1 to use AI features.");
    EXPECT_EQ(A::modelNotReady().message(),
              "The local model server does not have llama3.2:3b ready yet. Pull it there (for example: "
              "ollama pull llama3.2:3b); this may take a few minutes.");
    EXPECT_EQ(A::unsupportedOS().message(), "Lirra Notes requires a newer system for local AI features.");
    EXPECT_EQ(A::unknown("the server said no").message(), "The local language model is unavailable: the server said no");

    // The messages are built at call time from the environment, so setting the variables changes
    // the very next message.
    qputenv(LocalLanguageModelClient::kEndpointVariable, "http://127.0.0.1:8080/v1");
    qputenv(LocalLanguageModelClient::kModelVariable, "qwen2.5:7b");
    EXPECT_EQ(A::serverNotRunning().message(),
              "Start the local model server at http://127.0.0.1:8080/v1 to use AI features.");
    EXPECT_TRUE(A::modelNotReady().message().contains("ollama pull qwen2.5:7b"));
    EXPECT_TRUE(A::available().message().contains("qwen2.5:7b"));
    // Cleared again so later tests in the process see the defaults.
    qunsetenv(LocalLanguageModelClient::kEndpointVariable);
    qunsetenv(LocalLanguageModelClient::kModelVariable);
    // No message of any case mentions another platform's settings or assistant.
    for (const A& a : {A::available(), A::deviceNotEligible(), A::serverNotRunning(), A::modelNotReady(),
                       A::unsupportedOS(), A::unknown("x")}) {
        for (const char* word : {"Apple", "Mac", "System Settings", "macOS", "Siri"})
            EXPECT_FALSE(a.message().contains(QLatin1String(word))) << a.message().toStdString();
    }
}

// Each check sends a new request rather than reusing an earlier result: the same client first gets
// available, then modelNotReady once the server answers 503 to everything.
TEST(LocalModelAvailabilityCheck, AsksTheServerEachTime)
{
    FakeLanguageModelServer server;
    auto client = clientFor(server.endpoint());
    EXPECT_EQ(*settle(LocalModelAvailability::check(*client)).value, LocalModelAvailability::available());
    server.setHandler([](const FakeLanguageModelServer::Request&) { return FakeLanguageModelServer::Reply{503, "{}", {}, 0}; });
    EXPECT_EQ(*settle(LocalModelAvailability::check(*client)).value, LocalModelAvailability::modelNotReady());

    int opened = 0;
    // With no opener installed, openSettings returns without doing anything.
    LocalModelAvailability::openSettings();  // nothing installed: nothing happens
    LocalModelAvailability::setSettingsOpener([&] { ++opened; });
    LocalModelAvailability::openSettings();
    EXPECT_EQ(opened, 1);
    // The opener is shared state, so it is cleared to keep later tests from calling this test's
    // lambda.
    LocalModelAvailability::setSettingsOpener({});
}

// `minutes` of talk in five-second segments (ninety make about 15,000 words). The first ten
// minutes hold an action item and a decision; the rest is talk around them.
Transcript minutesOfTalk(const QUuid& meetingID, int minutes)
{
    // Filler sentences; each gets the segment index, so no two filler segments read the same.
    static const char* const talk[] = {
        "We went over point %1 of the roadmap and agreed to look at the numbers again next week.",
        "Somebody asked whether item %1 still depends on the vendor, and nobody was quite sure yet.",
        "The discussion about area %1 wandered a little, touching on hiring, budgets and the office move.",
        "For topic %1 we compared the two options once more without settling anything final today.",
    };
    Transcript t;
    t.id = Uuid::create();
    t.meetingID = meetingID;
    t.language = QStringLiteral("en-US");
    t.createdAt = Instant::now();
    // Twelve five-second segments per minute, each 4.8 seconds long; 90 minutes gives 1080
    // segments.
    for (int i = 0; i < minutes * 12; ++i) {
        TranscriptSegment s;
        s.id = Uuid::create();
        s.startTime = i * 5.0;
        s.endTime = i * 5.0 + 4.8;
        s.confidence = 0.9;
        // Segment 24 starts at 120 s and segment 96 at 480 s, so both the action item and the
        // decision fall in the first ten minutes.
        if (i == 24)
            s.text = QStringLiteral("Action item: Priya will send the budget draft by Friday.");
        else if (i == 96)
            s.text = QStringLiteral("Decision: the launch moves to May.");
        else
            s.text = QString::fromLatin1(talk[i % 4]).arg(i);
        t.segments.push_back(s);
    }
    return t;
}

// 90 minutes, that is 1080 segments, far more than any of the small contexts below hold.
Transcript ninetyMinutes(const QUuid& meetingID)
{
    return minutesOfTalk(meetingID, 90);
}

// Like clientFor, but with an optional context size. With nullopt the client gets the size from
// the server, and the 20-second timeout leaves room for each part request.
std::unique_ptr<LocalLanguageModelClient> clientWithContext(const QUrl& endpoint, std::optional<int> contextTokens)
{
    LocalLanguageModelClient::Config config;
    config.endpoint = endpoint;
    config.model = QStringLiteral("test-model");
    config.requestTimeout = 20s;
    config.contextTokens = contextTokens;
    return std::make_unique<LocalLanguageModelClient>(config);
}

// A long meeting against servers whose context holds only a small share of it, each meeting a
// prompt that does not fit its own way (dropping its start without a word, or refusing it), and
// a server that does not tell its context at all, where the configured value counts: the note
// holds what was said at the start, and progress is reported part by part.
TEST(NoteEnhancerLongMeeting, ANinetyMinuteMeetingKeepsWhatItsFirstMinutesDecided)
{
    using Style = SmallContextModel::Style;
    // The action item and the decision lie near the start, so they survive only if the first parts
    // are summarised and carried into the combined note.
    const QUuid id = Uuid::create();
    const Transcript t = ninetyMinutes(id);
    const std::vector<Note> notes{LifecycleStoreTest::note(id, QStringLiteral("Remember the venue booking"), 1)};
    struct Case {
        const char* name;
        Style style;
        int context;
        // Set only for the silent server, which reports no context, so the configured 2500 is the
        // size used.
        std::optional<int> configured;
    };
    const Case cases[] = {
        {"Ollama, num_ctx 2048", Style::ollama, 2048, std::nullopt},
        {"Ollama, num_ctx 4096", Style::ollama, 4096, std::nullopt},
        {"Ollama without num_ctx, its default of 2048", Style::ollamaWithoutContext, 2048, std::nullopt},
        {"llama-server -c 2048", Style::llamaServer, 2048, std::nullopt},
        {"llama-server -c 3000", Style::llamaServer, 3000, std::nullopt},
        {"a server that does not say, 2500 configured", Style::silent, 2500, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fake server with the given context size, which counts every request that would not
        // fit.
        SmallContextModel model(c.style, c.context);
        NoteEnhancer enhancer(clientWithContext(model.endpoint(), c.configured));
        QList<QPair<double, QString>> steps;
        // The callback records each progress value and step text. The run may take up to 60
        // seconds.
        const auto result = settle(enhancer.enhance(notes, t, {}, [&](double progress, const QString& step) { steps.append({progress, step}); }),
                                   60000);
        // On failure the error's description is printed, to show why the run failed.
        ASSERT_TRUE(result.value.has_value()) << (result.errorAs<EnhancementError>() ? result.errorAs<EnhancementError>()->description().toStdString() : "");
        // Zero overflows means every part and merge request was sized to this server's context.
        EXPECT_EQ(model.overflows(), 0) << "a request did not fit the model's context";
        std::vector<QString> actions;
        for (const ActionItem& item : result.value->actionItems)
            actions.push_back(item.description);
        EXPECT_NE(std::find(actions.begin(), actions.end(), QStringLiteral("Priya will send the budget draft by Friday")), actions.end());
        EXPECT_NE(std::find(result.value->keyDecisions.begin(), result.value->keyDecisions.end(), QStringLiteral("the launch moves to May")),
                  result.value->keyDecisions.end());
        EXPECT_EQ(result.value->meetingID, id);

        // Part by part, then the parts combined; the bar only moves forward.
        ASSERT_GE(steps.size(), 3);
        // The last step is the combining step, so the parts are the steps before it: 4 steps mean
        // 3 parts, "Summarising part 1 of 3..." to "part 3 of 3", then "Combining the 3 parts into
        // one note...".
        const int parts = int(steps.size()) - 1;
        for (int i = 0; i < parts; ++i)
            EXPECT_EQ(steps[i].second, QStringLiteral("Summarising part %1 of %2...").arg(i + 1).arg(parts));
        EXPECT_EQ(steps.back().second, QStringLiteral("Combining the %1 parts into one note...").arg(parts));
        // Progress strictly increases, starts at 0 or more, and stays below 1 even at the
        // combining step.
        for (int i = 1; i < steps.size(); ++i)
            EXPECT_GT(steps[i].first, steps[i - 1].first);
        EXPECT_GE(steps.front().first, 0.0);
        EXPECT_LT(steps.back().first, 1.0);

        // Every part carries the typed notes.
        int partPrompts = 0;
        // Part prompts are told apart from the merge prompt by "Meeting transcript, part ". Each
        // must carry the typed note, and there must be exactly one per part.
        for (const auto& request : model.server().requests()) {
            const QString user = QJsonDocument::fromJson(request.body).object().value("messages").toArray().at(1).toObject().value("content").toString();
            if (user.contains(QStringLiteral("Meeting transcript, part "))) {
                ++partPrompts;
                EXPECT_TRUE(user.contains(QStringLiteral("Remember the venue booking")));
            }
        }
        EXPECT_EQ(partPrompts, parts);
    }
}

// The parts of a long transcript hold every word in order, none more than its share: short
// segments, segments longer than a part, a word longer than a part, characters outside ASCII
// (a pair of surrogates never cut apart) and empty segments.
TEST(NoteEnhancerLongMeeting, PartsKeepEveryWordInOrderWithinTheirShare)
{
    // The segments are unlabelled, so transcriptText joins them into one space-separated line.
    auto transcriptOf = [](const QStringList& texts) {
        Transcript t;
        t.meetingID = Uuid::create();
        for (const QString& text : texts)
            t.segments.push_back(TranscriptSegment{Uuid::create(), text, 0, 1, 0.9, std::nullopt});
        return t;
    };
    QStringList many, long1, giant, emoji;
    // The inputs: 200 short segments, one segment of 900 words between two short ones, a single
    // 5000-character word, and 700 non-ASCII characters followed by 400 surrogate-pair characters,
    // an empty segment and "tail".
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("segment %1 says a few words").arg(i);
    QStringList words;
    for (int i = 0; i < 900; ++i)
        words << QStringLiteral("word%1").arg(i);
    long1 << QStringLiteral("before") << words.join(' ') << QStringLiteral("after");
    giant << QStringLiteral("start") << QString(5000, QLatin1Char('x')) << QStringLiteral("end");
    emoji << QString(700, QChar(0x4F1A)) + QStringLiteral("🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀").repeated(40) << QString() << QStringLiteral("tail");
    const struct {
        const char* name;
        QStringList texts;
        int share;
    } cases[] = {{"many short segments", many, 100}, {"a segment longer than a part", long1, 150},
                 {"a word longer than a part", giant, 80}, {"outside ASCII, and an empty segment", emoji, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript t = transcriptOf(c.texts);
        // splitTranscript returns parts whose estimated tokens are each at most the share.
        const QStringList parts = NoteEnhancer::splitTranscript(t, c.share);
        ASSERT_GT(parts.size(), 1);
        for (const QString& part : parts) {
            EXPECT_LE(LocalLanguageModelClient::estimateTokens(part), c.share);
            ASSERT_FALSE(part.isEmpty());
            // No part ends on the first half of a surrogate pair or starts on the second half, so
            // a pair is never split.
            EXPECT_FALSE(part.back().isHighSurrogate());
            EXPECT_FALSE(part.front().isLowSurrogate());
        }
        // Cut only at spaces or inside a word too long for a part: without the spaces, the
        // parts spell the transcript.
        QString whole = c.texts.join(' ');
        QString rejoined = parts.join(QString());
        // Spaces are removed on both sides, so it does not matter whether a cut dropped or kept a
        // space; what remains must match character for character, in order.
        whole.remove(' ');
        rejoined.remove(' ');
        EXPECT_EQ(rejoined, whole);
    }
}

// A long meeting of several voices: every part stays within its share and names the speaker of
// its first line also when that turn began in the part before, so that the parts, joined, are
// the whole transcript's turns in order.
TEST(NoteEnhancerLongMeeting, EveryPartNamesItsSpeakers)
{
    // Four voices, one of them unlabelled. Segments that share a label merge into one turn, so a
    // turn can run across a part boundary.
    Transcript t;
    t.meetingID = Uuid::create();
    const std::optional<QString> speakers[] = {QStringLiteral("You"), QStringLiteral("Speaker 1"), std::nullopt,
                                               QStringLiteral("Speaker 2")};
    QStringList words;
    for (int i = 0; i < 120; ++i) {
        // Runs of one to four segments per speaker, one long segment among them.
        const auto& speaker = speakers[(i / (1 + i % 4)) % 4];
        // Segment 50 is 300 words, too long for any of the shares, so that turn must be cut across
        // parts.
        const QString text = i == 50 ? QStringList(QList<QString>(300, QStringLiteral("long"))).join(' ')
                                     : QStringLiteral("segment %1 says a few words").arg(i);
        t.segments.push_back(TranscriptSegment{Uuid::create(), text, double(i), i + 0.5, 0.9, speaker});
    }
    for (const int share : {60, 100, 250}) {
        SCOPED_TRACE(share);
        const QStringList parts = NoteEnhancer::splitTranscript(t, share);
        ASSERT_GT(parts.size(), 1);
        QString rejoined;
        for (const QString& part : parts) {
            EXPECT_LE(LocalLanguageModelClient::estimateTokens(part), share);
            // Parts are joined with newlines because each line of a part is one turn.
            rejoined += (rejoined.isEmpty() ? QString() : QStringLiteral("\n")) + part;
        }
        // Joined, the parts read as the whole transcript once a turn cut between parts is
        // joined again (its label repeated at the start of the next part dropped).
        QStringList turns;
        QString previousLabel;
        bool first = true;
        for (const QString& line : rejoined.split('\n')) {
            // Only lines that start with "You: " or "Speaker " count as labelled; other lines,
            // including unlabelled turns, are kept whole as the body.
            const qsizetype colon = line.startsWith("You: ") || line.startsWith("Speaker ") ? line.indexOf(": ") : -1;
            const QString label = colon > 0 ? line.left(colon) : QString();
            const QString body = colon > 0 ? line.mid(colon + 2) : line;
            // A line with the same label as the line before can only be a turn continued from the
            // previous part, so its body is joined to that turn. This also holds for unlabelled
            // lines, since adjacent unlabelled segments already share one line.
            if (!first && label == previousLabel)
                turns.last() += ' ' + body;
            else
                turns << (label.isEmpty() ? body : label + ": " + body);
            previousLabel = label;
            first = false;
        }
        // The rebuilt turns must equal the whole transcript's lines, in order.
        QStringList whole = NoteEnhancer::transcriptText(t).split('\n');
        EXPECT_EQ(turns, whole);
    }
}

// Typed notes too long for the model's context, even beside the smallest part of the
// transcript: a clear failure, not a note that silently leaves them out.
TEST(NoteEnhancerLongMeeting, NotesThatCannotFitFailClearly)
{
    // A 2048-token server, with the size learnt from it rather than configured.
    SmallContextModel model(SmallContextModel::Style::llamaServer, 2048);
    NoteEnhancer enhancer(clientWithContext(model.endpoint(), std::nullopt));
    const QUuid id = Uuid::create();
    QStringList words;
    for (int i = 0; i < 3000; ++i)
        words << QStringLiteral("note%1").arg(i);
    // One note of 3000 words, more than the whole context even before any transcript is added.
    const std::vector<Note> notes{LifecycleStoreTest::note(id, words.join(' '), 1)};
    const auto result = settle(enhancer.enhance(notes, ninetyMinutes(id)));
    const auto error = result.errorAs<EnhancementError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), EnhancementError::Kind::summaryFailed);
    // The error names the context size, 2048, and no chat is sent, so the failure comes before any
    // part is written.
    EXPECT_TRUE(error->description().contains(QStringLiteral("2048"))) << error->description().toStdString();
    EXPECT_EQ(model.chats(), 0);
}

// A meeting in parts against a model with a context of 1024 tokens that answers every request
// with a summary of a megabyte (under the answer cap): every answer is bounded before it is
// merged, every merge goes through the model and fits its context, the decisions of the parts
// survive, and the note's texts stay within what a person reads. Each piece of heavy work (a
// request written, an answer read, a merge planned, an answer bounded) waits on its worker until
// the main thread's heartbeat moves on, which it can only do while the main thread is free.
TEST(NoteEnhancerLongMeeting, AMegabyteAnswerToEveryRequestLeavesABoundedNote)
{
    const QUuid id = Uuid::create();
    const std::vector<Note> notes{LifecycleStoreTest::note(id, QStringLiteral("Remember the venue booking"), 1)};
    // A 1024-token Ollama-style server whose every answer is padded to about a megabyte.
    SmallContextModel model(SmallContextModel::Style::ollama, 1024);
    model.setPadding(1'000'000);
    NoteEnhancer enhancer(clientWithContext(model.endpoint(), std::nullopt));

    // The heartbeat ticks every millisecond on the main thread's event loop, so the count grows
    // only while the main thread is free.
    std::atomic<int> beats{0};
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    heartbeat.start();
    QThread* const mainThread = QThread::currentThread();
    std::atomic<int> pieces{0};
    std::atomic<int> onMainThread{0};
    std::atomic<int> whileMainThreadStood{0};
    // Runs for each heavy piece of work. A piece run on the main thread is counted as a failure. A
    // piece on a worker waits up to 10 seconds for the next beat and counts a failure if none
    // comes, meaning the main thread was blocked.
    async::setWorkerObserver([&] {
        ++pieces;
        if (QThread::currentThread() == mainThread) {
            ++onMainThread;
            return;
        }
        const int seen = beats.load();
        const QDeadlineTimer deadline(10000);
        while (beats.load() == seen && !deadline.hasExpired())
            QThread::msleep(1);
        if (beats.load() == seen)
            ++whileMainThreadStood;
    });
    // Clears the observer on every exit, including an early return from a failed ASSERT, so it
    // cannot affect later tests.
    auto unobserve = qScopeGuard([] { async::setWorkerObserver({}); });

    // Fifteen minutes (180 segments) cannot fit 1024 tokens, so the run must work in parts; it may
    // take up to 120 seconds.
    const auto result = settle(enhancer.enhance(notes, minutesOfTalk(id, 15)), 120000);
    ASSERT_TRUE(result.value.has_value()) << (result.errorAs<EnhancementError>() ? result.errorAs<EnhancementError>()->description().toStdString() : "");
    const EnhancedNote& note = *result.value;
    EXPECT_EQ(model.overflows(), 0) << "a request did not fit the model's context";
    // At least three chats: two parts and one merge.
    EXPECT_GE(model.chats(), 3) << "the meeting was not written in parts";
    // One answer of the model (the last merge's), cut to a page: nothing joined beside the model.
    EXPECT_LE(note.summary.size(), NoteEnhancer::kMaxSummaryCharacters);
    EXPECT_TRUE(note.summary.startsWith(QStringLiteral("A meeting of "))) << note.summary.left(80).toStdString();
    // "A meeting of " appears exactly once, so the summary is one answer, not several answers
    // joined.
    EXPECT_EQ(note.summary.count(QStringLiteral("A meeting of ")), 1);
    EXPECT_NE(std::find(note.keyDecisions.begin(), note.keyDecisions.end(), QStringLiteral("the launch moves to May")), note.keyDecisions.end());
    ASSERT_FALSE(note.actionItems.empty());
    // The action item from minute two is first, so the first part's items come first.
    EXPECT_EQ(note.actionItems.front().description, QStringLiteral("Priya will send the budget draft by Friday"));

    // At least one observed piece per chat shows that answers went through worker code.
    EXPECT_GE(pieces.load(), model.chats()) << "answers were read on the main thread";
    EXPECT_EQ(onMainThread.load(), 0);
    EXPECT_EQ(whileMainThreadStood.load(), 0) << "the main thread stood still while a worker read or merged";
}

// A part's answer whose lists alone do not leave room for a second answer in a merge request
// ends the enhancement with a clear failure; nothing is joined without the model.
TEST(NoteEnhancerLongMeeting, APartAnswerTooLongToMergeFailsClearly)
{
    // A server that reports num_ctx 1024 in its parameters and a much larger context in
    // model_info. The error's "1024" below shows the num_ctx value is the one used.
    FakeLanguageModelServer server;
    int chats = 0;
    server.setHandler([&](const FakeLanguageModelServer::Request& r) {
        FakeLanguageModelServer::Reply reply;
        if (r.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({"test-model"});
        } else if (r.path == "/api/show") {
            reply.body = R"({"parameters":"num_ctx 1024","model_info":{"llama.context_length":131072}})";
        } else if (r.path.endsWith("/chat/completions")) {
            ++chats;
            QJsonArray decisions;
            // Ten decisions of roughly 340 characters each: the lists alone leave no room for a
            // second answer in a 1024-token merge request.
            for (int i = 0; i < 10; ++i)
                decisions.append(QStringLiteral("Decision %1 of part %2, explained at length: ").arg(i).arg(chats) + QString(300, QLatin1Char('x')));
            reply.body = FakeLanguageModelServer::chatBody(QJsonDocument(QJsonObject{{"summary", "Part."},
                                                                                   {"actionItems", QJsonArray{}},
                                                                                   {"topics", QJsonArray{"Planning"}},
                                                                                   {"decisions", decisions}})
                                                               .toJson(QJsonDocument::Compact));
        } else {
            // Any other path gets a 404.
            reply.status = 404;
        }
        return reply;
    });
    NoteEnhancer enhancer(clientWithContext(server.endpoint(), std::nullopt));
    const QUuid id = Uuid::create();
    const auto result = settle(enhancer.enhance({}, minutesOfTalk(id, 15)));
    const auto error = result.errorAs<EnhancementError>();
    ASSERT_TRUE(error.has_value()) << "the parts were joined without the model";
    EXPECT_EQ(error->kind(), EnhancementError::Kind::summaryFailed);
    EXPECT_TRUE(error->description().contains(QStringLiteral("part 1 of "))) << error->description().toStdString();
    EXPECT_TRUE(error->description().contains(QStringLiteral("1024"))) << error->description().toStdString();
    // Only one chat was sent, so the enhancer stops after the first part's answer instead of
    // summarising the rest.
    EXPECT_EQ(chats, 1);
}

// An answer to be merged is cut to its share of the merge request: its summary shortened
// between words, its lists kept whole, or nothing when the lists alone take more.
TEST(NoteEnhancerMergeBounds, AnswersAreFittedToTheirShareOfAMergeRequest)
{
    auto answer = [](const QString& summary, const QJsonArray& decisions) {
        return QJsonObject{{"summary", summary}, {"actionItems", QJsonArray{"Send the draft"}}, {"topics", QJsonArray{"Budget"}},
                           {"decisions", decisions}};
    };
    // Over a million characters of summary, far beyond any merge budget.
    const QString rambling = QStringLiteral("We talked. ") + QStringLiteral("lorem ipsum dolor sit amet ").repeated(40000);
    QJsonArray many;
    for (int i = 0; i < 10; ++i)
        many.append(QStringLiteral("decision %1 ").arg(i) + QStringLiteral("with a long explanation ").repeated(20));
    // mergeAnswerBudget gives the tokens one answer may take in a merge request for a 1024-token
    // context, at least kMinMergeAnswerTokens.
    const int budget = NoteEnhancer::mergeAnswerBudget(1024);
    ASSERT_GE(budget, NoteEnhancer::kMinMergeAnswerTokens);

    const QJsonObject small = answer(QStringLiteral("We talked."), QJsonArray{"Ship it"});
    // An answer already within budget comes back unchanged.
    EXPECT_EQ(NoteEnhancer::fittedForMerge(small, budget), small);

    // Only the summary is cut, between words and ending in "…"; the action items and decisions are
    // kept whole.
    const auto cut = NoteEnhancer::fittedForMerge(answer(rambling, QJsonArray{"Ship it"}), budget);
    ASSERT_TRUE(cut.has_value());
    EXPECT_LE(NoteEnhancer::mergeTokens(*cut), budget);
    const QString summary = cut->value("summary").toString();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("We talked. lorem"))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral("\u2026"))) << summary.toStdString();
    EXPECT_EQ(cut->value("decisions").toArray(), (QJsonArray{"Ship it"}));
    EXPECT_EQ(cut->value("actionItems").toArray(), (QJsonArray{"Send the draft"}));

    // Ten long decisions take more than the budget on their own, so there is nothing to return
    // rather than a list cut short.
    EXPECT_FALSE(NoteEnhancer::fittedForMerge(answer(QStringLiteral("We talked."), many), budget).has_value());

    // Two answers at the budget fit one merge request of that context.
    const QString prompt = NoteEnhancer::promptWithSchema(
        NoteEnhancer::buildMergePrompt({{QStringLiteral("Parts 1 to 40 of 80"), *cut}, {QStringLiteral("Parts 41 to 80 of 80"), *cut}}));
    EXPECT_LE(LocalLanguageModelClient::estimateTokens(prompt),
              1024 - NoteEnhancer::answerReserve(1024) - NoteEnhancer::kMessageOverheadTokens
                  - LocalLanguageModelClient::estimateTokens(NoteEnhancer::kInstructions));
}

}  // namespace

// Texts are cut to a length between words with "…", never inside a pair of surrogates; texts
// within the length stay as they are.
TEST(NoteEnhancerMergeBounds, TextsAreShortenedBetweenWords)
{
    // The limit counts the "…". "Ship the release on Friday" at 21 leaves 20 characters before it,
    // and cutting at the last space gives "Ship the release on…". At 16 the last space would keep
    // only "Ship the" of 15 characters, so the cut falls inside the word.
    const struct {
        const char* name;
        QString text;
        int max;
        QString expected;
    } cases[] = {
        {"within the length", QStringLiteral("Ship it"), 7, QStringLiteral("Ship it")},
        {"cut between words", QStringLiteral("Ship the release on Friday"), 21, QStringLiteral("Ship the release on\u2026")},
        {"a word cut where a space would lose too much", QStringLiteral("Ship the release on Friday"), 16,
         QStringLiteral("Ship the releas\u2026")},
        {"one long word", QString(30, QLatin1Char('x')), 10, QString(9, QLatin1Char('x')) + QStringLiteral("\u2026")},
        {"a pair of surrogates at the cut", QStringLiteral("abcd\U0001F680\U0001F680"), 6, QStringLiteral("abcd\u2026")},
        {"nothing left", QStringLiteral("abc"), 0, QString()},
    };
    // The case name is streamed so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(NoteEnhancer::shortened(c.text, c.max), c.expected) << c.name;
}

// A meeting that fits one request, answered with texts far beyond what a person reads: the
// note keeps the start of each, within its limit.
TEST_F(NoteEnhancerTest, TheNotesTextsAreCappedAtWhatAPersonReads)
{
    // Each text far exceeds its cap: items of about 18,000 characters, decisions of about 16,000,
    // topics of about 1200, and a summary of over a million characters.
    QJsonArray items;
    QJsonArray decisions;
    QJsonArray topics;
    for (int i = 0; i < 15; ++i)
        items.append(QStringLiteral("Item %1 ").arg(i) + QStringLiteral("and more ").repeated(2000));
    for (int i = 0; i < 10; ++i)
        decisions.append(QStringLiteral("Decision %1 ").arg(i) + QStringLiteral("because ").repeated(2000));
    for (int i = 0; i < 10; ++i)
        topics.append(QStringLiteral("Topic %1 ").arg(i) + QStringLiteral("words ").repeated(200));
    server.setChatAnswer(QJsonDocument(QJsonObject{{"summary", QStringLiteral("We met. ") + QStringLiteral("and talked ").repeated(100000)},
                                                   {"actionItems", items},
                                                   {"topics", topics},
                                                   {"decisions", decisions}})
                             .toJson(QJsonDocument::Compact));
    const auto result = settle(enhancer.enhance({}, transcript(Uuid::create(), {"Short meeting"})));
    ASSERT_TRUE(result.value.has_value());
    const EnhancedNote& note = *result.value;
    EXPECT_LE(note.summary.size(), NoteEnhancer::kMaxSummaryCharacters);
    // The summary is cut within 20 characters of its cap, not far short of it.
    EXPECT_GT(note.summary.size(), NoteEnhancer::kMaxSummaryCharacters - 20);
    EXPECT_TRUE(note.summary.startsWith(QStringLiteral("We met. and talked")));
    ASSERT_EQ(note.actionItems.size(), 15u);
    ASSERT_EQ(note.keyDecisions.size(), 10u);
    ASSERT_EQ(note.topics.size(), 10u);
    // Every item keeps its number and the start of its text, so each is cut at its end rather than
    // replaced.
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_LE(note.actionItems[i].description.size(), NoteEnhancer::kMaxItemCharacters);
        EXPECT_TRUE(note.actionItems[i].description.startsWith(QStringLiteral("Item %1 and more").arg(i)));
    }
    for (const QString& decision : note.keyDecisions)
        EXPECT_LE(decision.size(), NoteEnhancer::kMaxItemCharacters);
    // Topics have their own cap, kMaxTopicCharacters, separate from the item cap.
    for (const QString& topic : note.topics)
        EXPECT_LE(topic.size(), NoteEnhancer::kMaxTopicCharacters);
}
