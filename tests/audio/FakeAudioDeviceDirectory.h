#pragma once

#include "platform/pulse/AudioDeviceDirectory.h"

// A sound server held in memory, for the device rules that the test daemon cannot show
// (a headset: a sink and a microphone on one card).
class FakeAudioDeviceDirectory : public AudioDeviceDirectory {
public:
    std::optional<AudioServerInfo> server = AudioServerInfo{};
    std::vector<AudioSourceInfo> sourceList;
    std::vector<AudioSinkInfo> sinkList;

    std::optional<AudioServerInfo> serverInfo() override { return server; }
    std::vector<AudioSourceInfo> sources() override { return server ? sourceList : std::vector<AudioSourceInfo>{}; }
    std::vector<AudioSinkInfo> sinks() override { return server ? sinkList : std::vector<AudioSinkInfo>{}; }

    void addSink(const QString& name, const QString& description, std::uint32_t card = kNoAudioCard)
    {
        sinkList.push_back(AudioSinkInfo{std::uint32_t(sinkList.size()), name, description, name + ".monitor", card});
        sourceList.push_back(AudioSourceInfo{std::uint32_t(sourceList.size()), name + ".monitor", "Monitor of " + description, true, card, 48000, 2});
    }
    void addSource(const QString& name, const QString& description, std::uint32_t card = kNoAudioCard)
    {
        sourceList.push_back(AudioSourceInfo{std::uint32_t(sourceList.size()), name, description, false, card, 48000, 1});
    }
    void setDefaultSink(const QString& name)
    {
        server->defaultSinkName = name;
        emit serverChanged();
    }
};
