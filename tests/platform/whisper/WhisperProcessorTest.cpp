// The engine as the package ships it, on processors other than the one that built it: the
// library is compiled for the x86-64 baseline and picks its kernels when it starts, so a chunk
// must transcribe on a processor without AVX-512 (or without AVX2) and hear what this one
// hears. whisper_chunk_probe, linked with the engine alone, transcribes two chunks with a small
// random-weight model; it runs natively and under qemu-user emulating older processors, where
// an instruction the model lacks ends it with SIGILL. Not under the sanitizers: the emulator
// runs the program of the normal build, as the package holds it.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ProbeRun {
    bool ok = false;
    QString path;  // the kernel path it says it ran on
    QStringList chunks;  // per chunk: the sampled tokens and the number of segments
    std::vector<double> logProbs;  // every decoding's average log-probability, in order
    QString output;
};

ProbeRun runProbe(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ProbeRun run;
    // Emulated, the two chunks take some seconds on a loaded machine.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("did not finish");
        return run;
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.output = out + QString::fromUtf8(process.readAllStandardError()).left(2000)
        + QStringLiteral("\nexit status %1, code %2").arg(int(process.exitStatus())).arg(process.exitCode());
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    static const QRegularExpression logProb(QStringLiteral(" \\(([-0-9.]+)\\)"));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("path ")))
            run.path = line.mid(5);
        if (!line.startsWith(QLatin1String("chunk ")))
            continue;
        for (const auto& match : logProb.globalMatch(line))
            run.logProbs.push_back(match.captured(1).toDouble());
        run.chunks << QString(line).remove(logProb);
    }
    return run;
}

// The same tokens and segments; the log-probabilities within what the paths' different orders
// of summing give.
void expectSameHearing(const ProbeRun& got, const ProbeRun& want, const std::string& what)
{
    ASSERT_TRUE(got.ok) << what << ":\n" << got.output.toStdString();
    EXPECT_EQ(got.chunks, want.chunks) << what << ":\n" << got.output.toStdString();
    ASSERT_EQ(got.logProbs.size(), want.logProbs.size()) << what;
    for (size_t i = 0; i < want.logProbs.size(); ++i)
        EXPECT_NEAR(got.logProbs[i], want.logProbs[i], 1e-4) << what << ", decoding " << i;
}

}  // namespace

TEST(WhisperProcessorTest, AChunkOnEmulatedOlderProcessorsGivesTheNativeTokens)
{
    const QString probe = QStringLiteral(LIRRA_WHISPER_CHUNK_PROBE);
    const ProbeRun native = runProbe(probe, {});
    ASSERT_TRUE(native.ok) << native.output.toStdString();
    ASSERT_EQ(native.chunks.size(), 2) << native.output.toStdString();
    // Random weights say something in every chunk: there are tokens to compare.
    EXPECT_FALSE(native.logProbs.empty()) << native.output.toStdString();

    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-x86_64"));
    if (qemu.isEmpty())
        GTEST_SKIP() << "qemu-x86_64 is not installed (Debian's qemu-user; scripts/install-deps.sh installs it)";
    // AVX2, FMA and F16C without AVX-512: the processors of most laptops and desktops today. The
    // engine takes its AVX2 kernels there, and OpenBLAS its own for that processor.
    for (const char* cpu : {"Haswell", "EPYC"}) {
        const ProbeRun emulated = runProbe(qemu, {QStringLiteral("-cpu"), QString::fromLatin1(cpu), probe});
        EXPECT_EQ(emulated.path, QStringLiteral("avx2")) << cpu << ":\n" << emulated.output.toStdString();
        expectSameHearing(emulated, native, cpu);
    }
    // Before AVX: Debian's OpenBLAS itself stops under these emulated processors, so the products
    // run on the engine's tiled kernel; everything else is the portable path, the baseline code.
    const ProbeRun nehalem = runProbe(qemu, {QStringLiteral("-cpu"), QStringLiteral("Nehalem"), probe, QStringLiteral("--tiled")});
    EXPECT_EQ(nehalem.path, QStringLiteral("portable")) << nehalem.output.toStdString();
    expectSameHearing(nehalem, native, "Nehalem");
}
