#pragma once

// A real application state over fake captures, a fake speech back-end and a real store in a
// temporary folder, with a calendar the test fills; and the meeting builders the tests share.
#include "LifecycleEnvironment.h"
#include "TestSupport.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class MeetingsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> store = std::make_unique<DatabaseManager>(dir.filePath("lirra.sqlite3"));
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    NoCalendar* calendar = nullptr;  // owned by the application state
    std::unique_ptr<MeetingViewModel> model;

    void SetUp() override
    {
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        settings.setAutoEnhanceAfterRecording(false);
        settings.setWelcomeBannerDismissed(false);
        settings.setHasRecordedMeeting(false);
        makeModel(*store);
    }
    void TearDown() override
    {
        model.reset();
        waitUntil([] { return false; }, 30);  // cancelled loops end on a later turn
    }
    void makeModel(DatabaseManager& on)
    {
        model.reset();
        calendar = new NoCalendar;
        model = std::make_unique<MeetingViewModel>(on, speech, mic, system, fakeEnvironment(settings, calendar));
    }

    static Meeting meeting(const QString& title, const QDateTime& start, MeetingStatus status = MeetingStatus::completed)
    {
        Meeting m;
        m.id = Uuid::create();
        m.title = title;
        m.startTime = Instant::fromDateTime(start);
        m.status = status;
        m.createdAt = m.startTime;
        m.updatedAt = m.startTime;
        return m;
    }
    // Stores the meetings and loads them into the application state (no sample meetings then).
    void load(std::initializer_list<Meeting> meetings)
    {
        for (const Meeting& m : meetings)
            store->saveMeeting(m);
        model->loadMeetings();
    }
};
