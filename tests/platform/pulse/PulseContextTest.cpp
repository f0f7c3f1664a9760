/*
 * Exercises PulseContext in two ways. The first two tests, guarded by LIRRA_REQUIRE_PULSE, expect
 * a server with sinks "speakers" and "speakers_alt" and a 16 kHz mono source "mic". The last two
 * point PULSE_SERVER at a socket that does not exist, or at one that accepts and never answers,
 * and put the variable back afterwards.
 */
#include "../../audio/AudioTestSupport.h"
#include "platform/pulse/PulseContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

TEST(PulseContext, ListsTheServersDevicesAndMarksMonitors)
{
    LIRRA_REQUIRE_PULSE();
    PulseContext ctx;
    QString error;
    ASSERT_TRUE(ctx.ensureConnected(&error)) << error.toStdString();
    const auto server = ctx.serverInfo();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->defaultSinkName, "speakers");
    EXPECT_EQ(server->defaultSourceName, "mic");

    const auto speakers = ctx.sink("speakers");
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->monitorSourceName, "speakers.monitor");
    const auto monitor = ctx.source("speakers.monitor");
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isMonitor);
    const auto mic = ctx.source("mic");
    ASSERT_TRUE(mic);
    EXPECT_FALSE(mic->isMonitor);  // a remapped monitor is a real source
    EXPECT_EQ(mic->sampleRate, 16000);
    EXPECT_EQ(mic->channelCount, 1);
    EXPECT_FALSE(ctx.source("no-such-source"));
}

TEST(PulseContext, ReportsDefaultAndDeviceChangesOnTheMainThread)
{
    LIRRA_REQUIRE_PULSE();
    PulseContext ctx;
    ASSERT_TRUE(ctx.ensureConnected());
    QSignalSpy server(&ctx, &AudioDeviceDirectory::serverChanged);
    QSignalSpy sinks(&ctx, &AudioDeviceDirectory::sinksChanged);
    bool offMainThread = false;
    // Connected alongside the spies, this records whether any serverChanged emission arrived off
    // the main thread.
    QObject::connect(&ctx, &AudioDeviceDirectory::serverChanged, [&] {
        offMainThread |= QThread::currentThread() != qApp->thread();
    });
    AudioTest::setDefaultSink("speakers_alt");
    EXPECT_TRUE(waitUntil([&] { return server.count() > 0; }, 3000));
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(ctx.serverInfo()->defaultSinkName, "speakers_alt");
    // Sets the default back so later tests find "speakers" as the default sink.
    AudioTest::setDefaultSink("speakers");

    const auto module = AudioTest::loadModule("module-null-sink", {"sink_name=ctx_probe"});
    ASSERT_TRUE(module);
    EXPECT_TRUE(waitUntil([&] { return sinks.count() > 0; }, 3000));
    EXPECT_TRUE(ctx.sink("ctx_probe"));
    AudioTest::unloadModule(*module);
    // Removal is reported asynchronously, so the test polls rather than checking once.
    EXPECT_TRUE(waitUntil([&] { return !ctx.sink("ctx_probe"); }, 3000));
}

TEST(PulseContext, NoServerIsAClearError)
{
    // isNull tells an unset variable from one set to empty, so the restore below puts back exactly
    // what was there.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/lirra-no-server");
    PulseContext ctx;
    QString error;
    EXPECT_FALSE(ctx.ensureConnected(&error));
    EXPECT_TRUE(error.startsWith("No sound server is running")) << error.toStdString();
    // After a failed connection the queries come back empty.
    EXPECT_FALSE(ctx.serverInfo());
    EXPECT_TRUE(ctx.sources().empty());
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

// A server that accepts the connection and then says nothing must not hold the main thread.
TEST(PulseContext, AStalledServerIsGivenUpAfterTheTimeLimit)
{
    QTemporaryDir dir;
    // Accepts connections on the socket but never writes, so the client's handshake gets no reply.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath("native")));
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath("native")));
    PulseContext ctx;
    QElapsedTimer t;
    t.start();
    QString error;
    EXPECT_FALSE(ctx.ensureConnected(&error));
    // Allows 1500 ms beyond kTimeoutMs for connection setup and teardown; the message itself names
    // 3 s.
    EXPECT_LT(t.elapsed(), PulseContext::kTimeoutMs + 1500);
    EXPECT_EQ(error, "The sound server did not answer within 3 s.");
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}
