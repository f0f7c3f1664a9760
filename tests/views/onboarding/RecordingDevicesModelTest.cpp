// What the onboarding says a recording takes in, over a sound server held in memory: the
// devices by name, and the problem line for each thing that can be missing.
#include "FakeAudioDeviceDirectory.h"
#include "views/onboarding/RecordingDevicesModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<FakeAudioDeviceDirectory> desk()
{
    auto d = std::make_shared<FakeAudioDeviceDirectory>();
    d->addSink("alsa_output.usb-speakers", "USB Speakers");
    d->addSource("alsa_input.usb-mic", "Blue Yeti Stereo Microphone");
    d->server->defaultSinkName = "alsa_output.usb-speakers";
    d->server->defaultSourceName = "alsa_input.usb-mic";
    return d;
}

}  // namespace

TEST(RecordingDevices, NamesBothDevicesOrSaysWhatIsMissing)
{
    struct Case {
        const char* what;
        std::function<void(FakeAudioDeviceDirectory&)> change;
        QString microphone, output;
        const char* problemStart;  // empty: no problem
    };
    const Case cases[] = {
        {"both", [](auto&) {}, "Blue Yeti Stereo Microphone", "USB Speakers", ""},
        {"no server", [](auto& d) { d.server.reset(); }, "", "", "No sound server is running"},
        // A default input that is an output's monitor is no microphone: the microphone there is
        // is the one recorded, and named; without one, the page says what the default input is.
        {"monitor as input", [](auto& d) { d.server->defaultSourceName = "alsa_output.usb-speakers.monitor"; },
         "Blue Yeti Stereo Microphone", "USB Speakers", ""},
        {"monitor as input, no microphone",
         [](auto& d) {
             d.server->defaultSourceName = "alsa_output.usb-speakers.monitor";
             std::erase_if(d.sourceList, [](const AudioSourceInfo& s) { return !s.isMonitor; });
         },
         "", "USB Speakers", "The default input is the computer's own sound (\u201cMonitor of USB Speakers\u201d)"},
        // No default input, but a microphone: that one.
        {"no default input", [](auto& d) { d.server->defaultSourceName.clear(); }, "Blue Yeti Stereo Microphone",
         "USB Speakers", ""},
        {"no input at all",
         [](auto& d) {
             d.server->defaultSourceName.clear();
             std::erase_if(d.sourceList, [](const AudioSourceInfo& s) { return !s.isMonitor; });
         },
         "", "USB Speakers", "No microphone was found"},
        {"no output", [](auto& d) { d.server->defaultSinkName.clear(); }, "Blue Yeti Stereo Microphone", "",
         "No output device was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = desk();
        c.change(*d);
        RecordingDevicesModel model(d);
        EXPECT_EQ(model.serverAvailable(), d->server.has_value());
        EXPECT_EQ(model.microphoneName(), c.microphone);
        EXPECT_EQ(model.outputName(), c.output);
        if (*c.problemStart == '\0')
            EXPECT_EQ(model.problem(), QString());
        else
            EXPECT_TRUE(model.problem().startsWith(QString::fromUtf8(c.problemStart))) << model.problem().toStdString();
    }
}

TEST(RecordingDevices, FollowsTheServerAndChecksAgainOnRequest)
{
    auto d = desk();
    d->server->defaultSourceName.clear();
    std::erase_if(d->sourceList, [](const AudioSourceInfo& s) { return !s.isMonitor; });
    RecordingDevicesModel model(d);
    QSignalSpy changes(&model, &RecordingDevicesModel::changed);
    ASSERT_TRUE(model.microphoneName().isEmpty());

    // A microphone plugged in and made the default: the page updates by itself.
    d->addSource("alsa_input.usb-mic", "Blue Yeti Stereo Microphone");
    d->server->defaultSourceName = "alsa_input.usb-mic";
    emit d->sourcesChanged();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model.microphoneName(), "Blue Yeti Stereo Microphone");
    EXPECT_EQ(model.problem(), QString());

    // A new default output.
    d->addSink("bluez_output.headset", "WH-1000XM4");
    d->setDefaultSink("bluez_output.headset");
    EXPECT_EQ(model.outputName(), "WH-1000XM4");

    // Nothing changed: no signal.
    const int before = changes.count();
    model.refresh();
    EXPECT_EQ(changes.count(), before);

    // The server goes away and comes back; "Check Again" reads it anew.
    d->server.reset();
    model.refresh();
    EXPECT_FALSE(model.serverAvailable());
    EXPECT_TRUE(model.problem().startsWith("No sound server"));
    d->server = AudioServerInfo{"bluez_output.headset", "alsa_input.usb-mic"};
    model.refresh();
    EXPECT_TRUE(model.serverAvailable());
    EXPECT_EQ(model.microphoneName(), "Blue Yeti Stereo Microphone");
}
