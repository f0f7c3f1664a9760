/*
 * Checks how AudioDeviceManager picks the output device and the microphone to record from, names
 * devices, and reports default-output changes, mostly against a FakeAudioDeviceDirectory built
 * fresh by machine() for each case. Each test or case changes that directory's server defaults or
 * device lists before constructing the manager, because the manager reads them when it is built.
 * The change-reporting tests drive the fake through setDefaultSink and capture the
 * "AudioDeviceManager" log lines. The last test runs the same checks against a real PulseAudio
 * daemon and is skipped when none is available.
 */
#include "AudioTestSupport.h"
#include "FakeAudioDeviceDirectory.h"
#include "audio/AudioDeviceManager.h"
#include "platform/pulse/PulseContext.h"

#include <gtest/gtest.h>

namespace {

// A machine with built-in speakers and microphone and a USB headset. Only the two headset devices
// carry the extra value 7; the cases below expect headset_sink to prefer headset_mic, but
// builtin_speakers to fall back to another input.
std::shared_ptr<FakeAudioDeviceDirectory> machine()
{
    auto d = std::make_shared<FakeAudioDeviceDirectory>();
    d->addSink("builtin_speakers", "Built-in Speakers");
    d->addSource("builtin_mic", "Built-in Microphone");
    d->addSink("headset_sink", "USB Headset", 7);
    d->addSource("headset_mic", "USB Headset Microphone", 7);
    // No default sink is set here; every test that needs one assigns it itself.
    d->server->defaultSourceName = "builtin_mic";
    return d;
}

}  // namespace

TEST(AudioDeviceManager, PrefersTheOutputDeviceWhenItAlsoRecords)
{
    struct Case { const char* name; QString sink; QString defaultSource; bool dropBuiltinMic; QString preferred; };
    for (const Case& c : {Case{"headset", "headset_sink", "builtin_mic", false, "headset_mic"},
                          Case{"speakers without input", "builtin_speakers", "builtin_mic", false, "builtin_mic"},
                          Case{"no output", "", "builtin_mic", false, "builtin_mic"},
                          // A monitor is never the microphone, nor is a default that is gone:
                          // a microphone the server has records instead.
                          Case{"no default input", "builtin_speakers", "", false, "builtin_mic"},
                          Case{"default input is a monitor", "builtin_speakers", "builtin_speakers.monitor", false, "builtin_mic"},
                          Case{"default input gone", "builtin_speakers", "builtin_mic", true, "headset_mic"}}) {
        auto d = machine();
        d->server->defaultSinkName = c.sink;
        d->server->defaultSourceName = c.defaultSource;
        // Removing builtin_mic while it stays the default source models a default input that no
        // longer exists; headset_mic is then the microphone left to record.
        if (c.dropBuiltinMic)
            std::erase_if(d->sourceList, [](const AudioSourceInfo& s) { return s.name == "builtin_mic"; });
        // The manager is built only after the server defaults and lists are final, since it reads
        // them at construction.
        AudioDeviceManager m(d);
        EXPECT_EQ(m.currentOutputDeviceID(), c.sink) << c.name;
        EXPECT_EQ(m.preferredInputDeviceID(), c.preferred) << c.name;
    }
}

// Why an input records: the reason and, where the default input is a monitor, its name for the
// message; with no microphone at all, nothing records.
TEST(AudioDeviceManager, ChoosesAMicrophoneAndSaysWhy)
{
    using Reason = AudioDeviceManager::InputChoice::Reason;
    struct Case {
        const char* name;
        QString sink;
        QString defaultSource;
        bool microphones;
        AudioDeviceManager::InputChoice choice;
    };
    // The third field of each expected choice is the monitor's display name, and is empty when the
    // default input is not a monitor.
    const Case cases[] = {
        {"headset", "headset_sink", "builtin_mic", true, {"headset_mic", Reason::outputDevice, {}}},
        {"default microphone", "builtin_speakers", "builtin_mic", true, {"builtin_mic", Reason::defaultInput, {}}},
        {"default is a monitor", "builtin_speakers", "headset_sink.monitor", true,
         {"builtin_mic", Reason::defaultNotUsable, "Monitor of USB Headset"}},
        {"default gone", "builtin_speakers", "unplugged_mic", true, {"builtin_mic", Reason::defaultNotUsable, {}}},
        {"a monitor and no microphone", "builtin_speakers", "builtin_speakers.monitor", false,
         {{}, Reason::noMicrophone, "Monitor of Built-in Speakers"}},
        {"nothing at all", "", "", false, {{}, Reason::noMicrophone, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = machine();
        // Keeps only monitor sources: addSink evidently adds a monitor for each sink, since a case
        // below expects "Monitor of Built-in Speakers" to be found.
        if (!c.microphones)
            std::erase_if(d->sourceList, [](const AudioSourceInfo& s) { return !s.isMonitor; });
        d->server->defaultSinkName = c.sink;
        d->server->defaultSourceName = c.defaultSource;
        // The static chooseInput and the choice held by a constructed manager must agree for the
        // same server state.
        EXPECT_EQ(AudioDeviceManager::chooseInput(c.sink, d->server, d->sourceList, d->sinkList), c.choice);
        AudioDeviceManager m(d);
        EXPECT_EQ(m.inputChoice(), c.choice);
    }
    // No server: nothing records.
    auto gone = machine();
    gone->server.reset();
    // With no server, the choice equals a default-constructed InputChoice: no device and no
    // reason.
    EXPECT_EQ(AudioDeviceManager(gone).inputChoice(), AudioDeviceManager::InputChoice{});
}

TEST(AudioDeviceManager, UsesTheStoredOutputDeviceNotAFreshRead)
{
    auto d = machine();
    d->server->defaultSinkName = "headset_sink";
    AudioDeviceManager m(d);
    // The fake server's field is changed directly rather than through setDefaultSink, so no
    // listener hears of it; the manager must keep using the sink it stored.
    d->server->defaultSinkName = "builtin_speakers";  // not yet seen by a listener
    EXPECT_EQ(m.preferredInputDeviceID(), "headset_mic");
}

TEST(AudioDeviceManager, NamesDevicesAndGivesNothingForUnknownOrUnnamed)
{
    auto d = machine();
    // A device whose description is empty counts as unnamed and yields nullopt, just like an
    // unknown ID.
    d->addSource("nameless", "");
    EXPECT_EQ(AudioDeviceManager::deviceName("headset_mic", d.get()), std::optional<QString>("USB Headset Microphone"));
    EXPECT_EQ(AudioDeviceManager::deviceName("builtin_speakers", d.get()), std::optional<QString>("Built-in Speakers"));
    EXPECT_FALSE(AudioDeviceManager::deviceName("nameless", d.get()));
    EXPECT_FALSE(AudioDeviceManager::deviceName("missing", d.get()));
    EXPECT_FALSE(AudioDeviceManager::deviceName("", d.get()));
}

TEST(AudioDeviceManager, ReportsAChangedOutputWithItsPreferredInput)
{
    LogCapture log;
    auto d = machine();
    d->server->defaultSinkName = "builtin_speakers";
    d->addSink("nameless_sink", "");
    AudioDeviceManager m(d);
    QStringList reported;
    m.onDeviceChanged = [&](const QString& id) { reported << id; };
    m.startMonitoring();
    // The log below holds a single "Started monitoring" line, which shows that the second call
    // registered no second listener.
    m.startMonitoring();  // registers nothing more
    EXPECT_TRUE(m.isMonitoring());

    d->setDefaultSink("headset_sink");
    // A repeated default gives neither a callback nor a log line; reported stays at two entries.
    d->setDefaultSink("headset_sink");  // the same device: nothing
    // A sink with no name is logged as "unknown", and because it shares no value with any
    // microphone the preferred input becomes the default source, builtin_mic.
    d->setDefaultSink("nameless_sink");
    EXPECT_EQ(reported, (QStringList{"headset_mic", "builtin_mic"}));
    EXPECT_EQ(log.messages("AudioDeviceManager", QtInfoMsg),
              (QStringList{"Started monitoring default output device",
                           "Output device changed: Built-in Speakers -> USB Headset",
                           "Preferred input device: USB Headset Microphone (ID: headset_mic)",
                           "Output device changed: USB Headset -> unknown",
                           "Preferred input device: Built-in Microphone (ID: builtin_mic)"}));

    m.stopMonitoring();
    // Once monitoring has stopped, this change must not reach onDeviceChanged.
    d->setDefaultSink("builtin_speakers");
    EXPECT_EQ(reported.size(), 2);
    EXPECT_FALSE(m.isMonitoring());
    log.clear();
    m.stopMonitoring();  // without a registration: nothing, not even a log line
    EXPECT_TRUE(log.messages("AudioDeviceManager").isEmpty());
}

TEST(AudioDeviceManager, WithoutAServerNothingIsWatched)
{
    LogCapture log;
    auto d = machine();
    d->server.reset();
    AudioDeviceManager m(d);
    m.startMonitoring();
    EXPECT_FALSE(m.isMonitoring());
    // Registration fails because there is no server, and the error code -1 appears in the critical
    // log line.
    EXPECT_EQ(log.messages("AudioDeviceManager", QtCriticalMsg), QStringList{"Failed to register output device listener: -1"});
    EXPECT_EQ(m.preferredInputDeviceID(), "");
}

TEST(AudioDeviceManager, FollowsTheDaemonsDefaultSink)
{
    // Returns early through GTEST_SKIP unless LIRRA_TEST_PULSE is set, that is, unless a test
    // PulseAudio daemon runs.
    LIRRA_REQUIRE_PULSE();
    AudioDeviceManager m(std::make_shared<PulseContext>());
    // "speakers", "speakers_alt" and "mic" are the names of devices the test daemon provides.
    EXPECT_EQ(m.currentOutputDeviceID(), "speakers");
    EXPECT_EQ(m.preferredInputDeviceID(), "mic");  // null sinks have no card: the default input
    QStringList reported;
    m.onDeviceChanged = [&](const QString& id) { reported << id; };
    m.startMonitoring();
    AudioTest::setDefaultSink("speakers_alt");
    // The daemon's change reaches the callback asynchronously, so the test polls for up to 3000 ms
    // instead of checking right away.
    EXPECT_TRUE(waitUntil([&] { return !reported.isEmpty(); }, 3000));
    EXPECT_EQ(reported, QStringList{"mic"});
    EXPECT_EQ(m.currentOutputDeviceID(), "speakers_alt");
    AudioTest::setDefaultSink("speakers");
    EXPECT_TRUE(waitUntil([&] { return reported.size() == 2; }, 3000));
}
