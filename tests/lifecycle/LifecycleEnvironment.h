#pragma once

#include "FakeAudioDeviceDirectory.h"
#include "LifecycleFakes.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <stdexcept>

// Platform services for a view model in a unit test: no calendars, a language model that is
// never reached, no diarization models, one test microphone.
inline MeetingViewModel::Environment fakeEnvironment(UserSettings& settings, NoCalendar* calendar = new NoCalendar)
{
    MeetingViewModel::Environment environment;
    environment.calendarStore.reset(calendar);
    LocalLanguageModelClient::Config config;
    config.endpoint = QUrl(QStringLiteral("http://127.0.0.1:9/v1"));
    config.model = QStringLiteral("none");
    environment.languageModel = std::make_unique<LocalLanguageModelClient>(config);
    environment.diarizationEngine = [](const QString&) -> std::shared_ptr<DiarizationEngine> {
        throw std::runtime_error("no diarization models in unit tests");
    };
    auto devices = std::make_shared<FakeAudioDeviceDirectory>();
    devices->addSource(QStringLiteral("mic"), QStringLiteral("Test Microphone"));
    environment.deviceDirectory = devices;
    environment.settings = &settings;
    return environment;
}
