/*
 * Looks up one source or sink by exact name in a fresh list from the subclass. An empty name or no
 * match gives nothing.
 */
#include "AudioDeviceDirectory.h"

AudioDeviceDirectory::~AudioDeviceDirectory() = default;

std::optional<AudioSourceInfo> AudioDeviceDirectory::source(const QString& name)
{
    // An empty name is refused before any list is fetched.
    if (name.isEmpty())
        return std::nullopt;
    for (auto& s : sources())
        if (s.name == name)
            return s;
    return std::nullopt;
}

std::optional<AudioSinkInfo> AudioDeviceDirectory::sink(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (auto& s : sinks())
        if (s.name == name)
            return s;
    return std::nullopt;
}
