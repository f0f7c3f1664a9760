#include "../../audio/AudioTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// kill -9 while a recording is being written: the file must still play all but the last second.
TEST(AudioCrash, KilledWriterLeavesAllButTheLastSecond)
{
    const QString writer = qEnvironmentVariable("LIRRA_CRASH_WRITER");
    if (writer.isEmpty())
        GTEST_SKIP() << "LIRRA_CRASH_WRITER not set";
    QTemporaryDir dir;
    const QString path = dir.filePath("crash.m4a");
    QProcess p;
    p.start(writer, {path});
    ASSERT_TRUE(p.waitForStarted());
    double written = 0;
    QByteArray pending;
    while (written < 4.3) {
        ASSERT_TRUE(p.waitForReadyRead(10000)) << p.readAllStandardError().toStdString();
        pending += p.readAllStandardOutput();
        const auto lines = pending.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            written = std::max(written, lines[i].toDouble());
        pending = lines.last();
    }
    p.kill();  // SIGKILL: no trailer, no flush
    p.waitForFinished();
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);

    const auto probe = AudioTest::probe(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_GE(probe->duration, written - 1.0);
    EXPECT_LE(probe->duration, written + 0.2);
    // What survived is the tone, not silence or noise.
    const auto s = AudioTest::decodeMono(path);
    EXPECT_GT(AudioTest::rms(s, 800, std::size_t((written - 1.0) * 8000)), 0.3);
}
