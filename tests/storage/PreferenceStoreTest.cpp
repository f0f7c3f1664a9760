/*
 * Checks how the preference store reads rows, including rows it must fall back on or skip, and
 * which columns an update may change. The first test fills the preferences table with raw SQL and
 * compares what fetchPreferences returns and logs. The second test changes every field of a
 * fetched preference, updates it, and reads it back.
 */
#include "StoreTestSupport.h"
#include "TestSupport.h"

TEST_F(StoreTest, PreferenceRowsReadWithTheirFallbacks)
{
    // An empty table reads as an empty list, not a failure.
    EXPECT_TRUE(store->fetchPreferences().empty());
    raw(R"(INSERT INTO preferences (id,trigger_pattern,action_type,action_parameters,description,confidence,times_suggested,times_confirmed,last_triggered_at,created_at) VALUES
        ('88888888-8888-8888-8888-888888888888','standup','send_slack','{"channel":"#team"}','d1',0.5,2,1,100.5,1),
        ('99999999-9999-9999-9999-999999999999','review','no_such_action','{"n":1}','d2',0,0,0,NULL,2),
        ('AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA','sync','create_task','[1]','d3',0,0,0,NULL,3),
        ('nope','x','create_task','{}','d4',0,0,0,NULL,4),
        ('BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB','y','create_task',CAST(X'7BFF7D' AS TEXT),'d5',0,0,0,NULL,5))");
    // The capture starts after the inserts, so only messages logged by this fetch are compared.
    LogCapture logs;
    const auto prefs = store->fetchPreferences();
    // Of the five rows, two are skipped (the bad id and the bad parameter text) and three are
    // kept.
    ASSERT_EQ(prefs.size(), 3u);
    EXPECT_EQ(prefs[0].actionType, ActionType::sendToSlack);
    EXPECT_EQ(prefs[0].actionParameters, (std::map<QString, QString>{{"channel", "#team"}}));
    EXPECT_EQ(prefs[0].lastTriggeredAt, Instant::fromSecondsSince1970(100.5));
    EXPECT_EQ(prefs[0].timesSuggested, 2);
    // The unknown action type 'no_such_action' is read as createTask.
    EXPECT_EQ(prefs[1].actionType, ActionType::createTask);
    EXPECT_TRUE(prefs[1].actionParameters.empty());
    // A NULL last_triggered_at reads as no value.
    EXPECT_FALSE(prefs[1].lastTriggeredAt);
    // Parameters of '[1]' are not a JSON object, so they read as an empty map.
    EXPECT_TRUE(prefs[2].actionParameters.empty());
    EXPECT_EQ(logs.messages("Database", QtCriticalMsg),
              (QStringList{"Skipping preference row with invalid UUID: \"nope\" (4 chars)", "Skipping preference row: invalid UTF-8 in actionParameters column"}));
}

TEST_F(StoreTest, UpdatePreferenceWritesOnlyCountersConfidenceParametersAndTime)
{
    raw(R"(INSERT INTO preferences (id,trigger_pattern,action_type,action_parameters,description,created_at) VALUES
        ('88888888-8888-8888-8888-888888888888','standup','send_email','{"to":"a"}','desc',1))");
    Preference p = store->fetchPreferences().at(0);
    p.triggerPattern = "changed";
    p.description = "changed";
    p.actionType = ActionType::sendToSlack;
    p.createdAt = Instant::fromSecondsSince1970(999);
    p.actionParameters.clear();
    p.confidence = 0.75;
    p.timesSuggested = 3;
    p.timesConfirmed = 2;
    p.lastTriggeredAt = Instant::fromSecondsSince1970(42);
    store->updatePreference(p);
    const Preference back = store->fetchPreferences().at(0);
    EXPECT_EQ(back.triggerPattern, "standup");
    EXPECT_EQ(back.description, "desc");
    EXPECT_EQ(back.actionType, ActionType::sendEmail);
    EXPECT_EQ(back.createdAt, Instant::fromSecondsSince1970(1));
    EXPECT_EQ(back.confidence, 0.75);
    EXPECT_EQ(back.timesSuggested, 3);
    EXPECT_EQ(back.timesConfirmed, 2);
    EXPECT_EQ(back.lastTriggeredAt, Instant::fromSecondsSince1970(42));
    // Cleared parameters are stored as an empty JSON object, not as NULL.
    EXPECT_EQ(query("SELECT action_parameters FROM preferences"), QStringList{"{}"});

    p.lastTriggeredAt.reset();
    store->updatePreference(p);
    // Resetting the time writes NULL rather than keeping 42.
    EXPECT_EQ(query("SELECT last_triggered_at FROM preferences"), QStringList{"<NULL>"});

    Preference unknown = p;
    unknown.id = Uuid::create();
    store->updatePreference(unknown);  // no row: no failure, nothing written
    // The update of an unknown id adds no row.
    EXPECT_EQ(store->fetchPreferences().size(), 1u);
}
