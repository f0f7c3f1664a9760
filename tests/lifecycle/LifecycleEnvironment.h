#pragma once

#include "FakeAudioDeviceDirectory.h"
#include "LifecycleFakes.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <stdexcept>

// Platform services for a view model in a unit test: no calendars, the language model at
// `languageModel` serving `model`, no diarization models, one microphone named `microphone`.
inline MeetingViewModel::Environment fakeEnvironment(UserSettings& settings, const QUrl& languageModel, const QString& model,
                                                     const QString& microphone = QStringLiteral("Test Microphone"),
                                                     NoCalendar* calendar = new NoCalendar)
{
    MeetingViewModel::Environment environment;
    environment.calendarStore.reset(calendar);
    LocalLanguageModelClient::Config config;
    config.endpoint = languageModel;
    config.model = model;
    environment.languageModel = std::make_unique<LocalLanguageModelClient>(config);
    environment.diarizationEngine = [](const QString&) -> std::shared_ptr<DiarizationEngine> {
        throw std::runtime_error("no diarization models in unit tests");
    };
    auto devices = std::make_shared<FakeAudioDeviceDirectory>();
    devices->addSource(QStringLiteral("mic"), microphone);
    environment.deviceDirectory = devices;
    environment.settings = &settings;
    return environment;
}

// The same with a language model that is never reached.
inline MeetingViewModel::Environment fakeEnvironment(UserSettings& settings, NoCalendar* calendar = new NoCalendar)
{
    return fakeEnvironment(settings, QUrl(QStringLiteral("http://127.0.0.1:9/v1")), QStringLiteral("none"),
                           QStringLiteral("Test Microphone"), calendar);
}
