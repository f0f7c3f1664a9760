/*
 * Tests the PulseAudio record stream at two levels. Without a server, it checks how the stream
 * turns interleaved float frames into fixed-size planar buffers. With a live server, it checks
 * three things: played speech arrives in the source's own format, a source that vanishes is
 * reported, and a missing source makes start() fail. Collected gathers what the stream's handlers
 * deliver while the test thread polls it through waitUntil, so every read and write of it holds
 * its mutex.
 */
#include "../../audio/AudioTestSupport.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QMutex>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the stream delivered to the handlers that collect() installs, kept in arrival order.
struct Collected {
    QMutex mutex;
    std::vector<AudioBufferPtr> buffers;
    std::vector<PulseRecordStream::Event> events;

    std::size_t count()
    {
        QMutexLocker l(&mutex);
        return buffers.size();
    }
    // The loudest buffer's RMS over channel 0 only, or 0 when nothing has arrived yet. The tests
    // use it to tell played speech from near-silence.
    double peakRms()
    {
        QMutexLocker l(&mutex);
        double best = 0;
        for (auto& b : buffers) {
            const auto s = b->channelSamples(0);
            best = std::max(best, AudioTest::rms(s, 0, s.size()));
        }
        return best;
    }
};

// Installs handlers that append under the mutex. The event's message text is dropped and only its
// kind is kept. The handlers hold a reference to `c`.
void collect(PulseRecordStream& stream, Collected& c)
{
    stream.setBufferHandler([&c](AudioBufferPtr b) {
        QMutexLocker l(&c.mutex);
        c.buffers.push_back(std::move(b));
    });
    stream.setEventHandler([&c](PulseRecordStream::Event e, const QString&) {
        QMutexLocker l(&c.mutex);
        c.events.push_back(e);
    });
}

}  // namespace

// The copy the capture thread makes: interleaved frames into planar buffers of a fixed size,
// with the remainder kept for the next call.
TEST(PulseRecordStream, RechunksInterleavedFramesIntoPlanarBuffers)
{
    // No context and no source: the stream is never started here, and consumeInterleaved is driven
    // directly with a buffer size of 4 frames.
    PulseRecordStream stream(nullptr, {}, AudioFormat::standardFloat(48000, 2), 4);
    std::vector<AudioBufferPtr> got;
    stream.setBufferHandler([&](AudioBufferPtr b) { got.push_back(b); });
    const float frames[] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6};
    // Three frames are fewer than the 4 a buffer needs, so they are held and nothing is delivered
    // yet.
    stream.consumeInterleaved(frames, 3);
    EXPECT_TRUE(got.empty());
    // 3 held + 3 new = 6 frames. One buffer takes frames 1..4, and frames 5 and 6 stay behind for
    // the next call.
    stream.consumeInterleaved(frames + 6, 3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->format(), AudioFormat::standardFloat(48000, 2));
    EXPECT_EQ(got[0]->channelSamples(0), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(got[0]->channelSamples(1), (std::vector<float>{-1, -2, -3, -4}));

    // A hole in the stream is silence of its length: the frames after it keep their place.
    stream.consumeInterleaved(nullptr, 3);
    // The hole adds 3 silent frames: 2 held + 3 = 5, which gives {5,6,0,0} with one zero left
    // over. That zero plus these 3 frames makes the next full buffer, {0,1,2,3}.
    stream.consumeInterleaved(frames, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1]->channelSamples(0), (std::vector<float>{5, 6, 0, 0}));
    EXPECT_EQ(got[1]->channelSamples(1), (std::vector<float>{-5, -6, 0, 0}));
    EXPECT_EQ(got[2]->channelSamples(0), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(got[2]->channelSamples(1), (std::vector<float>{0, -1, -2, -3}));
    // Holes count as captured: 3 + 3 + 3 + 3 = 12 frames, exactly three buffers of 4.
    EXPECT_EQ(stream.framesCaptured(), 12u);
}

TEST(PulseRecordStream, RecordsSpeechAtTheSourcesOwnFormatIn4096FrameBuffers)
{
    LIRRA_REQUIRE_PULSE();
    QTemporaryDir dir;
    const auto speech = AudioTest::makeSpeech(dir.path(), "The quarterly budget meeting starts now.");
    ASSERT_TRUE(speech);
    auto ctx = std::make_shared<PulseContext>();
    // An empty source name and no format: the stream records the default source in whatever format
    // that source has.
    PulseRecordStream stream(ctx, {}, std::nullopt, 4096);
    Collected c;
    collect(stream, c);
    QString error;
    ASSERT_TRUE(stream.start(&error)) << error.toStdString();
    EXPECT_EQ(stream.format(), AudioFormat::standardFloat(16000, 1));  // "mic" is 16 kHz mono
    ASSERT_TRUE(AudioTest::play("micfeed", *speech));
    // Waits up to 5 s for a buffer above 0.01 RMS, which shows the played speech arrived rather
    // than only silence.
    EXPECT_TRUE(waitUntil([&] { return c.peakRms() > 0.01; }, 5000));
    // stop() hands back the frames short of a full buffer, if any. Every buffer delivered before
    // that is a full 4096 frames.
    auto rest = stream.stop();
    const std::size_t n = c.count();
    ASSERT_GT(n, 0u);
    for (auto& b : c.buffers) {
        EXPECT_EQ(b->frameLength(), 4096u);
        EXPECT_EQ(b->format(), AudioFormat::standardFloat(16000, 1));
    }
    if (rest)
        EXPECT_LT(rest->frameLength(), 4096u);
    // Leaves time for a late delivery to show up before the count is compared again.
    QThread::msleep(200);
    EXPECT_EQ(c.count(), n);  // nothing after stop
}

// The server either moves the stream to another source or ends it; both reach the owner.
TEST(PulseRecordStream, ASourceThatDisappearsIsReportedAsAnEvent)
{
    LIRRA_REQUIRE_PULSE();
    // A null sink at 16 kHz mono whose monitor source the stream records. Unloading the sink takes
    // that source away while the capture runs.
    const auto sink = AudioTest::loadModule("module-null-sink", {"sink_name=vanishing", "rate=16000", "channels=1"});
    ASSERT_TRUE(sink);
    auto ctx = std::make_shared<PulseContext>();
    PulseRecordStream stream(ctx, "vanishing.monitor", AudioFormat::standardFloat(16000, 1), 1600);
    Collected c;
    collect(stream, c);
    QString error;
    ASSERT_TRUE(stream.start(&error)) << error.toStdString();
    // The source disappears here. Either outcome the server chooses has to show up in `c.events`
    // within 3 s.
    AudioTest::unloadModule(*sink);
    EXPECT_TRUE(waitUntil([&] {
        QMutexLocker l(&c.mutex);
        return !c.events.empty();
    }, 3000));
    QMutexLocker l(&c.mutex);
    EXPECT_FALSE(c.events.empty());
}

TEST(PulseRecordStream, AMissingSourceFailsTheStart)
{
    LIRRA_REQUIRE_PULSE();
    // start() must fail, and its error text must name the source it could not find.
    PulseRecordStream stream(std::make_shared<PulseContext>(), "no-such-source", std::nullopt, 4096);
    QString error;
    EXPECT_FALSE(stream.start(&error));
    EXPECT_TRUE(error.contains("no-such-source")) << error.toStdString();
}
