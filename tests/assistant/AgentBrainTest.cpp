/*
 * Drives AgentBrain against a test store: rules are planted as raw rows, meetings are run through
 * evaluateMeeting, and the stored rows are read back to check counters, confidence and parameters
 * after suggestions, confirmations and dismissals. The fixture keeps one brain on the shared
 * store. Some tests add a second brain on the same store, to check that each save counts in the
 * store. Others use a brain on a database that cannot connect, to check that failures are logged.
 * The title matcher is checked on its own for case, Unicode equivalence and combining marks, and
 * Action's JSON form and identity close the file.
 */
#include "StoreTestSupport.h"
#include "TestSupport.h"

#include "assistant/Action.h"
#include "assistant/AgentBrain.h"
#include "platform/foundation/Json.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

std::vector<Preference> evaluate(AgentBrain& brain, const Meeting& meeting)
{
    // evaluateMeeting runs to its end without suspending, so the task is finished on return.
    std::vector<Preference> result;
    bool done = false;
    // The coroutine writes into result and done by reference; done shows its body reached the end
    // before evaluate returns, since an unfinished run would leave result empty.
    auto runner = [&]() -> QCoro::Task<> {
        result = co_await brain.evaluateMeeting(meeting);
        done = true;
    };
    auto task = runner();
    EXPECT_TRUE(done);
    return result;
}

class AgentBrainTest : public StoreTest {
protected:
    AgentBrain brain{*store};

    // Inserts a rule row that has never been triggered, with a create_task action and empty
    // parameters; only the id, pattern, confidence and the two counters vary between tests.
    void plant(const char* id, const char* pattern, double confidence, int suggested, int confirmed)
    {
        raw(QStringLiteral("INSERT INTO preferences (id,trigger_pattern,action_type,action_parameters,description,confidence,"
                           "times_suggested,times_confirmed,last_triggered_at,created_at) VALUES ('%1','%2','create_task','{}',"
                           "'rule',%3,%4,%5,NULL,1)")
                .arg(id, pattern).arg(confidence).arg(suggested).arg(confirmed));
    }

    // A completed meeting with a transcript attached, because evaluateMeeting leaves the rules
    // untouched for a meeting without one.
    Meeting withTranscript(const QString& title)
    {
        Meeting m = meeting(title, 1000, MeetingStatus::completed);
        Transcript t;
        t.id = Uuid::create();
        t.meetingID = m.id;
        m.transcript = t;
        return m;
    }

    // Reads the rule back from the store rather than from any brain, so tests see what was saved;
    // a missing id fails the test and yields a default Preference.
    Preference stored(const char* id)
    {
        for (const Preference& p : store->fetchPreferences())
            if (Uuid::toText(p.id) == QLatin1String(id))
                return p;
        ADD_FAILURE() << "no rule " << id;
        return {};
    }
};

// Fixed ids so rules can be compared by their text form and found again with stored.
constexpr const char* kStandup = "11111111-1111-1111-1111-111111111111";
constexpr const char* kSync = "22222222-2222-2222-2222-222222222222";
constexpr const char* kHyphen = "33333333-3333-3333-3333-333333333333";
constexpr const char* kEmpty = "44444444-4444-4444-4444-444444444444";

TEST_F(AgentBrainTest, MatchingRulesAreRaisedInFetchOrder)
{
    plant(kStandup, "standup", 0.5, 2, 1);
    plant(kSync, "Standup Sync", 0, 0, 0);
    plant(kHyphen, "stand-up", 0, 0, 0);
    plant(kEmpty, "", 0, 0, 0);
    QList<bool> learning;
    QObject::connect(&brain, &AgentBrain::isLearningChanged, [&](bool v) { learning << v; });

    // "standup" and "Standup Sync" both lie in the title ignoring case; "stand-up" does not, and
    // the empty pattern never matches.
    const auto matches = evaluate(brain, withTranscript("Weekly STANDUP sync"));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(Uuid::toText(matches[0].id), kStandup);
    EXPECT_EQ(Uuid::toText(matches[1].id), kSync);
    // Each match has its suggestion counter raised and its trigger time set: 2 becomes 3 for the
    // standup rule.
    EXPECT_EQ(matches[0].timesSuggested, 3);
    EXPECT_TRUE(matches[0].lastTriggeredAt.has_value());
    EXPECT_EQ(brain.suggestions(), matches);
    // The learning flag goes up for the evaluation and back down once it ends, one change each.
    EXPECT_EQ(learning, (QList<bool>{true, false}));
    EXPECT_FALSE(brain.isLearning());

    // The raised counters are saved, not only returned: the sync rule goes from 0 to 1, and
    // unmatched rules keep 0.
    EXPECT_EQ(stored(kStandup).timesSuggested, 3);
    EXPECT_EQ(stored(kSync).timesSuggested, 1);
    EXPECT_EQ(stored(kHyphen).timesSuggested, 0);
    EXPECT_EQ(stored(kEmpty).timesSuggested, 0);
}

TEST_F(AgentBrainTest, WithoutTranscriptNothingIsReadOrChanged)
{
    plant(kStandup, "standup", 0.5, 2, 1);
    evaluate(brain, withTranscript("Standup"));
    ASSERT_EQ(brain.suggestions().size(), 1u);

    // Built without a transcript: evaluation returns nothing, keeps the previous suggestions and
    // leaves the counter at 3.
    Meeting bare = meeting("Standup", 0);
    EXPECT_TRUE(evaluate(brain, bare).empty());
    EXPECT_EQ(brain.suggestions().size(), 1u);
    EXPECT_EQ(stored(kStandup).timesSuggested, 3);
}

TEST_F(AgentBrainTest, NoRulesEmptiesTheSuggestionsAndFetchFailureIsLogged)
{
    plant(kStandup, "standup", 0.5, 2, 1);
    evaluate(brain, withTranscript("Standup"));
    // With no rules left, evaluation replaces the earlier suggestion list with an empty one.
    raw("DELETE FROM preferences");
    EXPECT_TRUE(evaluate(brain, withTranscript("Standup")).empty());
    EXPECT_TRUE(brain.suggestions().empty());

    QTemporaryDir other;
    // A database path inside folders that do not exist cannot be opened, so fetching fails; the
    // brain logs it at critical level, returns no matches and ends with learning off.
    DatabaseManager broken(other.filePath("no/such/folder/db.sqlite3"));
    AgentBrain brokenBrain(broken);
    LogCapture log;
    EXPECT_TRUE(evaluate(brokenBrain, withTranscript("Standup")).empty());
    EXPECT_EQ(log.messages("AgentBrain", QtCriticalMsg),
              QStringList{"Failed to fetch preferences: Database is not connected. Please restart the app."});
    EXPECT_FALSE(brokenBrain.isLearning());
}

TEST_F(AgentBrainTest, CanonicallyEquivalentSpellingsMatch)
{
    // A precomposed é and an e followed by a combining acute are canonically equivalent, so either
    // spelling in the title matches either spelling in the pattern.
    EXPECT_TRUE(AgentBrain::titleMatches(QString::fromUtf8("Caf\u00e9 planning"), QString::fromUtf8("cafe\u0301")));
    EXPECT_TRUE(AgentBrain::titleMatches("Weekly STANDUP sync", "standup sync"));
    // The pattern is not trimmed: its surrounding spaces must appear in the title, so this fails.
    EXPECT_FALSE(AgentBrain::titleMatches("Weekly STANDUP sync", " standup  "));
    EXPECT_FALSE(AgentBrain::titleMatches("anything", ""));
}

TEST_F(AgentBrainTest, AnAccentedLetterIsNeverTheUnaccentedOne)
{
    const QString composedCafe = QString::fromUtf8("caf\u00e9");
    const QString decomposedCafe = QString::fromUtf8("cafe\u0301");
    // A match must end on a whole letter: a pattern ending in a base letter does not match where
    // the title puts a combining mark after it, whichever form title or pattern uses.
    const struct {
        QString title;
        QString pattern;
        bool matches;
    } cases[] = {
        {QString::fromUtf8("Caf\u00e9 review"), "cafe", false},
        {QString::fromUtf8("Caf\u00e9 review"), composedCafe, true},
        {QString::fromUtf8("Caf\u00e9 review"), decomposedCafe, true},
        {QString::fromUtf8("CAF\u00c9 REVIEW"), composedCafe, true},
        {QString::fromUtf8("CAFE\u0301 review"), QString::fromUtf8("CAF\u00c9"), true},
        {decomposedCafe + " review", "cafe", false},
        {"Cafe review", composedCafe, false},
        // No composed form exists for q with a tilde: the bare q inside it is not a match,
        // a later bare q is.
        {QString::fromUtf8("q\u0303 review"), "q", false},
        {QString::fromUtf8("q\u0303 review"), QString::fromUtf8("Q\u0303"), true},
        {QString::fromUtf8("q\u0303 and q"), "q", true},
        // A combining mark outside the Basic Multilingual Plane ends the letter too.
        {QString::fromUtf8("a\U0001D167b"), "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentBrain::titleMatches(c.title, c.pattern), c.matches)
            << c.title.toStdString() << " / " << c.pattern.toStdString();
}

TEST_F(AgentBrainTest, ConfirmRaisesConfidenceAndRemovesTheFirstEntry)
{
    plant(kStandup, "standup", 0.5, 2, 2);
    plant(kSync, "sync", 0.25, 0, 0);
    plant(kHyphen, "never", 0.25, 0, 0);
    evaluate(brain, withTranscript("sync"));
    ASSERT_EQ(brain.suggestions().size(), 1u);

    // Confirming raises timesConfirmed in the store; the expected confidences equal confirmed over
    // suggested, 3 / 2 = 1.5 here and 1 / 1 = 1.0 for the sync rule below, while a rule with no
    // suggestions keeps its old value.
    brain.confirmSuggestion(stored(kStandup));  // 2 suggested, 2 confirmed
    EXPECT_EQ(stored(kStandup).timesConfirmed, 3);
    EXPECT_DOUBLE_EQ(stored(kStandup).confidence, 1.5);
    ASSERT_EQ(brain.suggestions().size(), 1u);  // not in the list: the list is unchanged

    // The sync rule is the list's one entry, so confirming it empties the list.
    brain.confirmSuggestion(stored(kSync));
    EXPECT_EQ(stored(kSync).timesConfirmed, 1);
    EXPECT_DOUBLE_EQ(stored(kSync).confidence, 1.0);
    EXPECT_TRUE(brain.suggestions().empty());

    brain.confirmSuggestion(stored(kHyphen));  // never suggested: the confidence stays
    EXPECT_EQ(stored(kHyphen).timesConfirmed, 1);
    EXPECT_DOUBLE_EQ(stored(kHyphen).confidence, 0.25);
}

// The lifecycle's instance and the assistant panel's instance hold their own copies of a rule;
// each save counts in the store, so neither undoes what the other saved meanwhile.
TEST_F(AgentBrainTest, TwoInstancesNeverOverwriteEachOthersCounters)
{
    plant(kStandup, "standup", 0.5, 2, 1);
    // A second brain on the same store, holding a copy of the rule taken before the first brain's
    // evaluations.
    AgentBrain panel{*store};
    const Preference loadedByPanel = stored(kStandup);  // 2 suggested, 1 confirmed

    evaluate(brain, withTranscript("Standup"));  // 3 suggested
    evaluate(brain, withTranscript("Standup"));  // 4 suggested
    // The confirm adds one to the stored count instead of writing the copy's counts: suggested
    // stays 4, confirmed becomes 2, and confidence is 2 / 4 = 0.5.
    panel.confirmSuggestion(loadedByPanel);      // a copy from before both evaluations
    Preference now = stored(kStandup);
    EXPECT_EQ(now.timesSuggested, 4);
    EXPECT_EQ(now.timesConfirmed, 2);
    EXPECT_DOUBLE_EQ(now.confidence, 0.5);
    EXPECT_TRUE(now.lastTriggeredAt.has_value());

    panel.dismissSuggestion(loadedByPanel);  // the copy's confidence 0.5 is not written back
    EXPECT_DOUBLE_EQ(stored(kStandup).confidence, 0.5 - 0.1);

    const auto matches = evaluate(brain, withTranscript("standup"));
    ASSERT_EQ(matches.size(), 1u);
    // Evaluation returns rules as they are after its own save, so the match equals a fresh read.
    EXPECT_EQ(matches[0], stored(kStandup));  // the rule as saved
    EXPECT_EQ(matches[0].timesConfirmed, 2);
}

// A rule whose parameters the reader could not parse (read as an empty map) keeps its stored
// text through every save; only the counters and times change.
TEST_F(AgentBrainTest, SavesLeaveTheStoredParametersAlone)
{
    raw("INSERT INTO preferences (id,trigger_pattern,action_type,action_parameters,description,confidence,"
        "times_suggested,times_confirmed,last_triggered_at,created_at) VALUES ('11111111-1111-1111-1111-111111111111',"
        "'standup','send_fax','{\"to\": 42, \"cc\": \"a@b\"}','rule',0.5,1,0,NULL,1)");
    ASSERT_TRUE(stored(kStandup).actionParameters.empty());
    evaluate(brain, withTranscript("standup"));
    brain.confirmSuggestion(stored(kStandup));
    brain.dismissSuggestion(stored(kStandup));
    // The stored text is compared exactly after one evaluation, one confirm and one dismiss.
    EXPECT_EQ(query("SELECT action_parameters FROM preferences"), QStringList{"{\"to\": 42, \"cc\": \"a@b\"}"});
    EXPECT_EQ(query("SELECT action_type FROM preferences"), QStringList{"send_fax"});
    EXPECT_EQ(stored(kStandup).timesSuggested, 2);
}

TEST_F(AgentBrainTest, ADeletedRuleIsNeitherWrittenNorLogged)
{
    plant(kStandup, "standup", 0.5, 2, 1);
    const Preference copy = stored(kStandup);
    raw("DELETE FROM preferences");
    LogCapture log;
    // The copy's id no longer has a row: confirm and dismiss do not re-create it and log nothing
    // at any level.
    brain.confirmSuggestion(copy);
    brain.dismissSuggestion(copy);
    EXPECT_TRUE(query("SELECT id FROM preferences").isEmpty());
    EXPECT_TRUE(log.messages("AgentBrain").isEmpty());
}

TEST_F(AgentBrainTest, DismissLowersConfidenceDownToAFloor)
{
    plant(kStandup, "standup", 0.25, 0, 0);
    // Each dismissal takes 0.1 off: 0.25 goes to 0.15 and then 0.05, and the third leaves 0.05
    // because another step would pass the floor.
    const QList<double> expected{0.25 - 0.1, 0.25 - 0.1 - 0.1, 0.25 - 0.1 - 0.1};
    for (double value : expected) {
        brain.dismissSuggestion(stored(kStandup));
        EXPECT_DOUBLE_EQ(stored(kStandup).confidence, value);
    }
    plant(kSync, "sync", 0.1, 0, 0);
    brain.dismissSuggestion(stored(kSync));
    // A step from 0.1 would reach 0; the value stays exactly 0.1, so an over-step is skipped
    // rather than clamped.
    EXPECT_EQ(stored(kSync).confidence, 0.1);
}

TEST_F(AgentBrainTest, FailedSavesAreLoggedAndStillLeaveTheList)
{
    QTemporaryDir other;
    DatabaseManager broken(other.filePath("no/such/folder/db.sqlite3"));
    AgentBrain brokenBrain(broken);
    // Only the id is set, which is all the two logged failure messages name.
    Preference p;
    p.id = *Uuid::parse(QStringView(u"55555555-5555-5555-5555-555555555555"));
    LogCapture log;
    brokenBrain.confirmSuggestion(p);
    brokenBrain.dismissSuggestion(p);
    EXPECT_EQ(log.messages("AgentBrain", QtCriticalMsg),
              (QStringList{"Failed to confirm preference 55555555-5555-5555-5555-555555555555: Database is not connected. Please restart the app.",
                           "Failed to dismiss preference 55555555-5555-5555-5555-555555555555: Database is not connected. Please restart the app."}));
}

TEST(ActionRecord, JsonFormAndIdentity)
{
    Action a{Uuid::create(), ActionType::sendToSlack, {{"channel", "#team"}}, "Post the notes"};
    const QJsonObject json = a.toJson();
    // QJsonObject returns its keys sorted, so this checks the exact set of four fields.
    EXPECT_EQ(json.keys(), (QStringList{"description", "id", "parameters", "type"}));
    EXPECT_EQ(json.value("type").toString(), "send_slack");
    EXPECT_EQ(Action::fromJson(json), a);
    Action b = a;
    b.description = "Other";
    EXPECT_FALSE(a == b);
    // Equality compares the description but the hash does not, so two actions differing only there
    // share a hash.
    EXPECT_EQ(std::hash<Action>{}(a), std::hash<Action>{}(b));
    QJsonObject bad = json;
    bad.insert("type", "send_fax");
    // A type name outside the known set makes fromJson throw rather than return a default.
    EXPECT_THROW(Action::fromJson(bad), Json::Error);
}

}  // namespace
