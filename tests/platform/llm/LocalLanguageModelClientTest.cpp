/*
 * Tests LocalLanguageModelClient against FakeLanguageModelServer. Covered: what a chat request
 * carries; how bad answers, error statuses, slow or oversized replies, redirects, cancellation and
 * absent servers turn into LanguageModelError kinds; which endpoints are allowed; how probe()
 * reads the model list; and that prompts and answers stay out of the log. Further tests cover
 * settings read from environment variables and text, the token estimate, the context length query
 * and JsonSchemaValidator messages. Most client tests build a client with client() and run one
 * generateJson call to its end with generate(), which waits through settle().
 */
#include "FakeLanguageModelServer.h"
#include "SettleTask.h"
#include "TestSupport.h"

#include "platform/async/CancellationSource.h"
#include "platform/async/CancelledError.h"
#include "platform/llm/JsonSchemaValidator.h"
#include "platform/llm/LanguageModelError.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using Kind = LanguageModelError::Kind;

namespace {

// Schema used by most client tests: summary must be a string and topics an array of one to three
// strings, both keys required and no others allowed. The failure cases below each break one of
// these rules.
QJsonObject summarySchema()
{
    auto list = [](int min, int max) {
        return QJsonObject{{"type", "array"}, {"items", QJsonObject{{"type", "string"}}}, {"minItems", min}, {"maxItems", max}};
    };
    return QJsonObject{{"type", "object"},
                       {"properties", QJsonObject{{"summary", QJsonObject{{"type", "string"}, {"description", "Two sentences"}}},
                                                  {"topics", list(1, 3)}}},
                       {"required", QJsonArray{"summary", "topics"}},
                       {"additionalProperties", false}};
}

// Each test gets a new fake server as a member, so handlers and recorded requests never carry over
// between tests.
class ClientTest : public ::testing::Test {
protected:
    FakeLanguageModelServer server;

    // An empty endpoint means the fixture's server. The 1 s probeTimeout is what the probe's 2.5 s
    // too-slow case runs into.
    std::unique_ptr<LocalLanguageModelClient> client(std::chrono::milliseconds timeout = 5s, QUrl endpoint = {})
    {
        LocalLanguageModelClient::Config config;
        config.endpoint = endpoint.isEmpty() ? server.endpoint() : endpoint;
        config.model = QStringLiteral("test-model");
        config.requestTimeout = timeout;
        config.probeTimeout = 1s;
        return std::make_unique<LocalLanguageModelClient>(config);
    }

    // Always sends the same system text, user text, schema name and temperature 0.3; the first
    // test checks these on the wire, and the log test searches for the user text.
    Settled<QJsonObject> generate(LocalLanguageModelClient& c, async::CancellationToken token = {})
    {
        return settle(c.generateJson(QStringLiteral("Be brief."), QStringLiteral("Secret budget talk"), QStringLiteral("Summary"),
                                     summarySchema(), 0.3, token));
    }
};

TEST_F(ClientTest, SendsTheNestedSchemaFormTemperatureAndSystemMessage)
{
    // This answer fits summarySchema, so the call succeeds and the one recorded request can be
    // inspected.
    server.setChatAnswer(R"({"summary":"Fine.","topics":["Budget"]})");
    auto c = client();
    const auto result = generate(*c);
    ASSERT_TRUE(result.value.has_value());
    EXPECT_EQ(result.value->value("summary").toString(), "Fine.");

    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("model").toString(), "test-model");
    EXPECT_EQ(body.value("temperature").toDouble(), 0.3);
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    EXPECT_EQ(messages[0].toObject().value("content").toString(), "Be brief.");
    EXPECT_EQ(messages[1].toObject().value("role").toString(), "user");
    EXPECT_EQ(messages[1].toObject().value("content").toString(), "Secret budget talk");
    const QJsonObject format = body.value("response_format").toObject();
    EXPECT_EQ(format.value("type").toString(), "json_schema");
    const QJsonObject jsonSchema = format.value("json_schema").toObject();
    EXPECT_EQ(jsonSchema.value("name").toString(), "Summary");
    // Compared with a freshly built summarySchema(), so the schema must be sent unchanged.
    EXPECT_EQ(jsonSchema.value("schema").toObject(), summarySchema());
}

// Expected mapping: text that is not JSON is malformed. JSON that ends early is truncated, and so
// is a finish_reason of length even when the JSON is complete. JSON that parses but breaks
// summarySchema is a schema mismatch. An envelope without a first choice, or one that is not JSON,
// is malformed.
TEST_F(ClientTest, AnswersThatBreakTheFormFail)
{
    struct Case {
        const char* name;
        QByteArray chatBody;
        Kind expected;
    };
    const QList<Case> cases{
        {"not JSON", FakeLanguageModelServer::chatBody("Sure! Here is the summary"), Kind::malformedAnswer},
        {"cut-off JSON", FakeLanguageModelServer::chatBody(R"({"summary":"The team agre)"), Kind::truncatedAnswer},
        {"stopped at the length limit", FakeLanguageModelServer::chatBody(R"({"summary":"x","topics":["a"]})", "length"),
         Kind::truncatedAnswer},
        {"missing key", FakeLanguageModelServer::chatBody(R"({"summary":"x"})"), Kind::schemaMismatch},
        {"extra key", FakeLanguageModelServer::chatBody(R"({"summary":"x","topics":["a"],"mood":"happy"})"), Kind::schemaMismatch},
        {"wrong type", FakeLanguageModelServer::chatBody(R"({"summary":["x"],"topics":["a"]})"), Kind::schemaMismatch},
        {"wrong item type", FakeLanguageModelServer::chatBody(R"({"summary":"x","topics":[1]})"), Kind::schemaMismatch},
        {"too few items", FakeLanguageModelServer::chatBody(R"({"summary":"x","topics":[]})"), Kind::schemaMismatch},
        {"too many items", FakeLanguageModelServer::chatBody(R"({"summary":"x","topics":["a","b","c","d"]})"), Kind::schemaMismatch},
        {"an array, not an object", FakeLanguageModelServer::chatBody(R"(["x"])"), Kind::schemaMismatch},
        {"no choices", QByteArray(R"({"object":"chat.completion","choices":[]})"), Kind::malformedAnswer},
        {"not a completion", QByteArray("<html>hello</html>"), Kind::malformedAnswer},
    };
    auto c = client();
    for (const Case& item : cases) {
        // The handler captures item by reference and is replaced before each call, so each request
        // gets the current case's body with status 200 and no delay.
        server.setHandler([&](const FakeLanguageModelServer::Request&) { return FakeLanguageModelServer::Reply{200, item.chatBody, {}, 0}; });
        const auto result = generate(*c);
        const auto error = result.errorAs<LanguageModelError>();
        ASSERT_TRUE(error.has_value()) << item.name;
        EXPECT_EQ(error->kind(), item.expected) << item.name << ": " << error->description().toStdString();
        // The reason names the place but never quotes the model's text.
        EXPECT_FALSE(error->description().contains("happy")) << item.name;
    }
}

TEST_F(ClientTest, ErrorStatusCarriesTheServersMessage)
{
    server.setHandler([](const FakeLanguageModelServer::Request&) {
        return FakeLanguageModelServer::Reply{404, R"({"error":{"message":"model 'test-model' not found"}})", {}, 0};
    });
    auto c = client();
    const auto error = generate(*c).errorAs<LanguageModelError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::httpStatus);
    // The server's error.message from the JSON body is appended to a fixed sentence that names the
    // status.
    EXPECT_EQ(error->description(), "The language model server answered with status 404: model 'test-model' not found");
}

TEST_F(ClientTest, SlowAnswerRunsIntoTheTimeLimit)
{
    server.setHandler([](const FakeLanguageModelServer::Request&) {
        return FakeLanguageModelServer::Reply{200, FakeLanguageModelServer::chatBody("{}"), {}, 3000};
    });
    // A 300 ms limit against a 3 s delay; the 2.5 s bound shows the call ended near the limit, not
    // when the reply came.
    auto c = client(300ms);
    QElapsedTimer clock;
    clock.start();
    const auto error = generate(*c).errorAs<LanguageModelError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::timeout);
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST_F(ClientTest, AnOversizedAnswerIsCutOff)
{
    // The content alone exceeds kMaxAnswerBytes by 1024 bytes, so the whole body, with its JSON
    // wrapper, is larger still.
    const QByteArray huge = FakeLanguageModelServer::chatBody(QByteArray(LocalLanguageModelClient::kMaxAnswerBytes + 1024, 'x'));
    server.setHandler([&](const FakeLanguageModelServer::Request&) { return FakeLanguageModelServer::Reply{200, huge, {}, 0}; });
    auto c = client();
    const auto error = generate(*c).errorAs<LanguageModelError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::tooLarge);
}

TEST_F(ClientTest, RedirectIsRefusedAndNotFollowed)
{
    FakeLanguageModelServer elsewhere;
    // Location points at a second server that is really listening, so a followed redirect would
    // show up in elsewhere.requests().
    const QByteArray target = elsewhere.endpoint().toString().toUtf8() + "/chat/completions";
    server.setHandler([&](const FakeLanguageModelServer::Request&) {
        return FakeLanguageModelServer::Reply{307, {}, {{"Location", target}}, 0};
    });
    auto c = client();
    const auto error = generate(*c).errorAs<LanguageModelError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::redirectRefused);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ClientTest, CancellationAbortsTheRequest)
{
    server.setHandler([](const FakeLanguageModelServer::Request&) {
        return FakeLanguageModelServer::Reply{200, FakeLanguageModelServer::chatBody("{}"), {}, 5000};
    });
    auto c = client();
    async::CancellationSource source;
    // The reply is delayed 5 s; cancelling after 100 ms must end the call with CancelledError, not
    // a LanguageModelError, and within 3 s.
    QTimer::singleShot(100, [&] { source.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto result = generate(*c, source.token());
    EXPECT_TRUE(result.errorAs<async::CancelledError>().has_value());
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(ClientTest, NothingListeningIsNoServer)
{
    quint16 freePort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    auto c = client(5s, QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(freePort)));
    const auto error = generate(*c).errorAs<LanguageModelError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::noServer);
    // probe() settles with a status value rather than throwing, and its kind is noServer too.
    EXPECT_EQ(settle(c->probe()).value->kind, LanguageModelStatus::Kind::noServer);
}

TEST_F(ClientTest, OnlyPlainHttpOnLoopbackAddressesIsAllowed)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    const QList<Case> cases{
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.0.0.2:8080/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://localhost:11434/v1", false},  // a name could resolve anywhere
        {"http://192.168.1.20:11434/v1", false},
        {"http://0.0.0.0:11434/v1", false},
        {"https://127.0.0.1:11434/v1", false},
        {"http://user:pw@127.0.0.1:11434/v1", false},
        {"file:///tmp/socket", false},
        {"not a url", false},
    };
    for (const Case& item : cases)
        EXPECT_EQ(LocalLanguageModelClient::isAllowedEndpoint(QUrl(QString::fromLatin1(item.url))), item.allowed) << item.url;

    // A refused endpoint is never contacted.
    auto c = client(5s, QUrl("http://192.0.2.1:11434/v1"));
    // The refusal comes from generate itself as endpointRefused, without any connection attempt.
    const auto error = generate(*c).errorAs<LanguageModelError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::endpointRefused);
}

TEST_F(ClientTest, ProbeMapsTheServersState)
{
    struct Case {
        const char* name;
        FakeLanguageModelServer::Reply reply;
        LanguageModelStatus::Kind expected;
    };
    // ready only when the configured model is among the listed ids; a 503 carrying a loading
    // message means modelLoading. Any other status, a body that is not an object with a list, or a
    // reply slower than the 1 s probeTimeout gives other, with a non-empty reason.
    const QList<Case> cases{
        {"listed", {200, FakeLanguageModelServer::modelsBody({"other", "test-model"}), {}, 0}, LanguageModelStatus::Kind::ready},
        {"not listed", {200, FakeLanguageModelServer::modelsBody({"other"}), {}, 0}, LanguageModelStatus::Kind::modelMissing},
        {"loading", {503, R"({"error":{"code":503,"message":"Loading model"}})", {}, 0}, LanguageModelStatus::Kind::modelLoading},
        {"odd status", {500, "{}", {}, 0}, LanguageModelStatus::Kind::other},
        {"unreadable list", {200, "[]", {}, 0}, LanguageModelStatus::Kind::other},
        {"too slow", {200, FakeLanguageModelServer::modelsBody({"test-model"}), {}, 2500}, LanguageModelStatus::Kind::other},
    };
    auto c = client();
    for (const Case& item : cases) {
        // Every probe must be a GET of /v1/models; the handler checks this for each case.
        server.setHandler([&](const FakeLanguageModelServer::Request& request) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.path, "/v1/models");
            return item.reply;
        });
        const auto status = settle(c->probe());
        ASSERT_TRUE(status.value.has_value()) << item.name;
        EXPECT_EQ(status.value->kind, item.expected) << item.name;
        if (item.expected == LanguageModelStatus::Kind::other)
            EXPECT_FALSE(status.value->reason.isEmpty()) << item.name;
    }
}

// Runs one successful call and one that fails the schema, then checks that no captured line
// contains the user prompt or any answer text.
TEST_F(ClientTest, PromptAndAnswerNeverReachTheLog)
{
    server.setChatAnswer(R"({"summary":"Confidential merger plan.","topics":["Merger"]})");
    LogCapture log;
    auto c = client();
    ASSERT_TRUE(generate(*c).value.has_value());
    server.setChatAnswer(R"({"summary":"Confidential merger plan.","topics":[]})");
    // The second answer has no topics, below minItems 1, so the failing path runs as well.
    EXPECT_TRUE(generate(*c).error);
    for (const auto& line : log.lines()) {
        EXPECT_FALSE(line.message.contains("Secret budget")) << line.message.toStdString();
        EXPECT_FALSE(line.message.contains("Confidential")) << line.message.toStdString();
    }
}

// The variables are cleared first so the result does not depend on the caller's environment, and
// cleared again at the end so later tests see the defaults. Set values override the defaults, and
// a timeout that is not a number falls back to kDefaultRequestTimeout.
TEST(LanguageModelConfig, ComesFromTheEnvironmentWithDefaults)
{
    qunsetenv(LocalLanguageModelClient::kEndpointVariable);
    qunsetenv(LocalLanguageModelClient::kModelVariable);
    qunsetenv(LocalLanguageModelClient::kTimeoutVariable);
    auto config = LocalLanguageModelClient::configFromEnvironment();
    EXPECT_EQ(config.endpoint, QUrl("http://127.0.0.1:11434/v1"));
    EXPECT_EQ(config.model, "llama3.2:3b");
    EXPECT_EQ(config.requestTimeout, LocalLanguageModelClient::kDefaultRequestTimeout);

    qputenv(LocalLanguageModelClient::kEndpointVariable, "http://127.0.0.1:8080/v1");
    qputenv(LocalLanguageModelClient::kModelVariable, "qwen2.5:7b");
    // The timeout variable is in whole seconds: 42 becomes 42s.
    qputenv(LocalLanguageModelClient::kTimeoutVariable, "42");
    config = LocalLanguageModelClient::configFromEnvironment();
    EXPECT_EQ(config.endpoint, QUrl("http://127.0.0.1:8080/v1"));
    EXPECT_EQ(config.model, "qwen2.5:7b");
    EXPECT_EQ(config.requestTimeout, 42s);

    qputenv(LocalLanguageModelClient::kTimeoutVariable, "soon");
    EXPECT_EQ(LocalLanguageModelClient::configFromEnvironment().requestTimeout, LocalLanguageModelClient::kDefaultRequestTimeout);
    qunsetenv(LocalLanguageModelClient::kEndpointVariable);
    qunsetenv(LocalLanguageModelClient::kModelVariable);
    qunsetenv(LocalLanguageModelClient::kTimeoutVariable);
}

TEST(JsonSchemaValidator, NestedPlacesAreNamed)
{
    const QJsonObject schema{{"type", "object"},
                             {"properties", QJsonObject{{"n", QJsonObject{{"type", "integer"}}},
                                                        {"inner", QJsonObject{{"type", "object"},
                                                                              {"properties", QJsonObject{{"flag", QJsonObject{{"type", "boolean"}}}}},
                                                                              {"required", QJsonArray{"flag"}}}}}}};
    // firstProblem tests false when the value fits, and otherwise gives one message naming the
    // place by its key path.
    EXPECT_FALSE(JsonSchemaValidator::firstProblem(QJsonObject{{"n", 3}, {"inner", QJsonObject{{"flag", true}}}}, schema));
    // 3.5 is a number but not an integer, so type integer rejects it.
    EXPECT_EQ(JsonSchemaValidator::firstProblem(QJsonObject{{"n", 3.5}}, schema), QString("n is not of type integer"));
    EXPECT_EQ(JsonSchemaValidator::firstProblem(QJsonObject{{"inner", QJsonObject{}}}, schema), QString("inner lacks the key flag"));
    // Without additionalProperties: false, unknown keys are allowed.
    EXPECT_FALSE(JsonSchemaValidator::firstProblem(QJsonObject{{"other", 1}}, schema));
}

}  // namespace

// Accepted are whole seconds from 1 to 86400, with surrounding spaces allowed. Zero, negatives,
// values above a day, fractions, words and numbers too big for any integer give nullopt. Blank
// text gives nullopt silently; every other refusal logs exactly one App warning that starts with
// the variable name.
TEST(LanguageModelConfig, TimeLimitsOutsideOneSecondToADayAreRefusedWithAWarning)
{
    const struct {
        const char* text;
        std::optional<std::chrono::seconds> limit;
    } cases[] = {
        {"1", 1s}, {"42", 42s}, {" 86400 ", 86400s}, {"", std::nullopt},
        {"0", std::nullopt}, {"-5", std::nullopt}, {"86401", std::nullopt}, {"4294968", std::nullopt},
        {"5000000", std::nullopt}, {"99999999999999999999", std::nullopt}, {"1.5", std::nullopt}, {"soon", std::nullopt},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(LocalLanguageModelClient::timeoutFromText(QString::fromLatin1(c.text)), c.limit) << c.text;
        // refused means non-blank text that was rejected; blank text counts as unset and must log
        // nothing.
        const bool refused = !c.limit && QByteArray(c.text).trimmed().size() > 0;
        EXPECT_EQ(log.messages("App", QtWarningMsg).size(), refused ? 1 : 0) << c.text;
        if (refused)
            EXPECT_TRUE(log.messages("App", QtWarningMsg).value(0).startsWith("LIRRA_LLM_TIMEOUT=")) << c.text;
    }
}

// A limit of millions of seconds once wrapped round in the timer's int of milliseconds and ended
// the request within a second (4,294,968 s is 704 ms after the wrap), or gave no limit at all.
TEST_F(ClientTest, AHugeTimeLimitNeverEndsASlowAnswerEarly)
{
    server.setHandler([](const FakeLanguageModelServer::Request&) {
        return FakeLanguageModelServer::Reply{200, FakeLanguageModelServer::chatBody(R"({"summary":"Late.","topics":["T"]})"), {}, 1500};
    });
    // 4294968 seconds is above a day, so the environment value is refused and the default is used.
    qputenv(LocalLanguageModelClient::kTimeoutVariable, "4294968");
    const auto fromEnvironment = LocalLanguageModelClient::configFromEnvironment();
    qunsetenv(LocalLanguageModelClient::kTimeoutVariable);
    EXPECT_EQ(fromEnvironment.requestTimeout, LocalLanguageModelClient::kDefaultRequestTimeout);
    // A limit set in code past what the timer can hold is held at a day.
    for (std::chrono::milliseconds limit : {fromEnvironment.requestTimeout, std::chrono::milliseconds(4294968000LL)}) {
        // Both the default and a limit set in code far beyond a day must let the 1.5 s reply
        // arrive; the 1400 ms lower bound shows the answer was really waited for.
        auto c = client(limit);
        QElapsedTimer clock;
        clock.start();
        const auto result = generate(*c);
        ASSERT_TRUE(result.value.has_value()) << limit.count();
        EXPECT_EQ(result.value->value("summary").toString(), "Late.");
        EXPECT_GE(clock.elapsed(), 1400);
    }
}

// Accepts whole token counts from 512 to 10,000,000, with spaces trimmed. Values below or above
// that range, negatives, suffixes, fractions and overlong text are refused with one warning; blank
// text is refused silently. configFromEnvironment reads kContextVariable into contextTokens and
// leaves it nullopt when unset.
TEST(LanguageModelConfig, TheContextComesFromTheEnvironmentWithinBounds)
{
    const struct {
        const char* text;
        std::optional<int> tokens;
    } cases[] = {
        {"", std::nullopt},      {"8192", 8192},          {" 512 ", 512},           {"10000000", 10000000},
        {"511", std::nullopt},   {"0", std::nullopt},     {"-4096", std::nullopt},  {"10000001", std::nullopt},
        {"4k", std::nullopt},    {"4096.5", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(LocalLanguageModelClient::contextFromText(QString::fromLatin1(c.text)), c.tokens) << c.text;
        const bool refused = !c.tokens && QByteArray(c.text).trimmed().size() > 0;
        EXPECT_EQ(log.messages("App", QtWarningMsg).size(), refused ? 1 : 0) << c.text;
    }
    qputenv(LocalLanguageModelClient::kContextVariable, "16384");
    EXPECT_EQ(LocalLanguageModelClient::configFromEnvironment().contextTokens, 16384);
    qunsetenv(LocalLanguageModelClient::kContextVariable);
    EXPECT_EQ(LocalLanguageModelClient::configFromEnvironment().contextTokens, std::nullopt);
}

// The estimate must not fall below what a real tokenizer makes of a text: English prose, words
// with accents, and scripts where one character is a token or more.
TEST(LanguageModelTokens, TheEstimateIsNeverBelowAWordAndMarkCount)
{
    const QString texts[] = {
        QStringLiteral("We went over point 12 of the roadmap and agreed to look at the numbers again next week."),
        QStringLiteral("a b c d e f g h i j"),
        QStringLiteral("Die Geschäftsführerin präsentierte die Quartalszahlen für Österreich."),
        QStringLiteral("会議の議事録を作成してください。"),
        QStringLiteral("Ship it 🚀🚀🚀 — finally!!!"),
        QStringLiteral("Call 0800 1234567 or 555-0199, ext. 12/3."),
        QStringLiteral("line one\n\n\n    indented line"),
        QString(),
    };
    // pieces counts each whitespace-separated word once, plus once for each character in it that
    // is not a letter or digit. For example, "555-0199," gives 1 + 2 = 3, and an emoji is two
    // surrogate QChars, neither a letter, so it adds 2. For texts[0] the count is 18 words plus
    // the full stop, 19, which the upper bound below doubles.
    for (const QString& text : texts) {
        int pieces = 0;
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            pieces += 1 + int(std::count_if(word.begin(), word.end(), [](QChar c) { return !c.isLetterOrNumber(); }));
        EXPECT_GE(LocalLanguageModelClient::estimateTokens(text), pieces) << text.toStdString();
    }
    // Pins exact figures as well as bounds: six ASCII letters make 2, and a lone é also makes 2.
    EXPECT_EQ(LocalLanguageModelClient::estimateTokens(QStringLiteral("abcdef")), 2);
    EXPECT_EQ(LocalLanguageModelClient::estimateTokens(QStringLiteral("é")), 2);
    // Cautious, not wasteful: ordinary English is not counted at twice its words and marks, or a
    // long meeting would be cut into twice the parts it needs.
    EXPECT_LE(LocalLanguageModelClient::estimateTokens(texts[0]), 2 * 19);
}

// What each kind of server tells of its context, and what is assumed where it tells nothing.
TEST_F(ClientTest, TheContextIsAskedOfTheServerEachItsOwnWay)
{
    struct Case {
        const char* name;
        int showStatus;
        QByteArray show;
        int propsStatus;
        QByteArray props;
        std::optional<int> configured;
        int expected;
    };
    const QByteArray ollamaSet = R"({"parameters":"num_ctx                        8192\nstop \"<|eot_id|>\"","model_info":{"llama.context_length":131072}})";
    const QByteArray ollamaUnset = R"({"parameters":"stop \"<|eot_id|>\"","model_info":{"general.architecture":"llama","llama.context_length":131072}})";
    const QByteArray ollamaSmallModel = R"({"model_info":{"phi.context_length":1024}})";
    const QByteArray llama = R"({"default_generation_settings":{"n_ctx":4096,"temperature":0.8},"total_slots":1})";
    const QByteArray llamaTopLevel = R"({"n_ctx":3072})";
    // A num_ctx line in the /api/show parameters wins over any configured value. Without it, the
    // configured value is used, else 2048. A smaller model_info context_length caps the result, so
    // 1024 beats a configured 4096, while a larger one such as 131072 is not used. When /api/show
    // fails, n_ctx from /props is used, whether nested in default_generation_settings or at the
    // top. A non-numeric or negative figure falls back to the configured value, and 1e12 falls
    // back to 2048.
    const Case cases[] = {
        {"Ollama with num_ctx", 200, ollamaSet, 404, {}, std::nullopt, 8192},
        {"Ollama with num_ctx, configured ignored", 200, ollamaSet, 404, {}, 2048, 8192},
        {"Ollama without num_ctx: its default", 200, ollamaUnset, 404, {}, std::nullopt, 2048},
        {"Ollama without num_ctx, configured", 200, ollamaUnset, 404, {}, 16384, 16384},
        {"Ollama, a model with a smaller context", 200, ollamaSmallModel, 404, {}, 4096, 1024},
        {"llama-server", 404, {}, 200, llama, std::nullopt, 4096},
        {"llama-server, n_ctx at the top", 404, {}, 200, llamaTopLevel, std::nullopt, 3072},
        {"neither answers", 404, {}, 404, {}, std::nullopt, 2048},
        {"neither answers, configured", 404, {}, 404, {}, 6000, 6000},
        {"nonsense", 200, R"({"parameters":"num_ctx lots"})", 200, R"({"n_ctx":-1})", 5000, 5000},
        {"an absurd figure", 404, {}, 200, R"({"default_generation_settings":{"n_ctx":1e12}})", std::nullopt, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler answers POST /api/show and GET /props from the case, gives 404 otherwise,
        // and checks that /api/show names the configured model. These paths carry no /v1, so the
        // requests are expected at the server root, outside the endpoint path.
        server.setHandler([&c](const FakeLanguageModelServer::Request& r) {
            FakeLanguageModelServer::Reply reply;
            if (r.method == "POST" && r.path == "/api/show") {
                reply.status = c.showStatus;
                reply.body = c.show;
                EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("model").toString(), "test-model");
            } else if (r.method == "GET" && r.path == "/props") {
                reply.status = c.propsStatus;
                reply.body = c.props;
            } else {
                reply.status = 404;
            }
            return reply;
        });
        LocalLanguageModelClient::Config config;
        config.endpoint = server.endpoint();
        config.model = QStringLiteral("test-model");
        config.contextTokens = c.configured;
        // A client is built directly for each case so that contextTokens can be set.
        LocalLanguageModelClient client(config);
        const auto result = settle(client.contextLength());
        ASSERT_TRUE(result.value.has_value());
        EXPECT_EQ(*result.value, c.expected);
    }

    // Nothing listening: the configured figure, and no failure.
    LocalLanguageModelClient::Config config;
    // With nothing answering, contextLength still settles with a value, not an exception:
    // kDefaultContextTokens, since contextTokens is unset.
    config.endpoint = QUrl(QStringLiteral("http://127.0.0.1:9/v1"));
    config.model = QStringLiteral("test-model");
    LocalLanguageModelClient nobody(config);
    EXPECT_EQ(*settle(nobody.contextLength()).value, LocalLanguageModelClient::kDefaultContextTokens);
}
