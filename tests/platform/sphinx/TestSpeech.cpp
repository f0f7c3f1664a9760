/*
 * Builds the synthetic audio for recognizer tests. Each sentence is synthesized by espeak-ng to
 * WAV and converted by sox to raw 16 kHz mono signed 16-bit. Its audible span is found with an
 * amplitude threshold, and the clip is appended over a bed of seeded noise, between a noise lead
 * and noise gaps. testNoise is deterministic for a given seed, so every run produces the same
 * samples. writeGrammar writes a JSGF file whose one rule takes any of the sentences, and toFloat
 * scales samples to [-1, 1).
 */
#include "TestSpeech.h"

#include "SpeechSynthesizer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>

namespace {

// True only when the process ends within 30 s, exits normally and returns 0. A timeout or crash
// counts as failure, and espeak-ng alone runs with speechSynthesizerEnvironment().
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    if (program == QLatin1String("espeak-ng"))
        process.setProcessEnvironment(speechSynthesizerEnvironment());
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

std::vector<std::int16_t> testNoise(double seconds, std::uint32_t seed, int amplitude)
{
    // The length is seconds × 16000, truncated: 6.0 s gives 96000 samples.
    std::vector<std::int16_t> noise(std::size_t(seconds * 16000));
    // The seed is mixed into the starting state so that seeds 1, 7, 100+i and 200+i produce
    // different sequences.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& sample : noise) {
        state = state * 1664525u + 1013904223u;
        // The top 8 bits (0..255) modulo 2a+1, minus a, fall in [-a, a]. For a = 60 that is 0..120
        // − 60. For a = 0 everything is taken modulo 1, so every sample is 0.
        sample = std::int16_t(int(state >> 24) % (2 * amplitude + 1) - amplitude);
    }
    return noise;
}

std::optional<TestSpeech> makeTestSpeech(const QString& dir, const QStringList& sentences, double leadSeconds,
                                         double gapSeconds, int noiseAmplitude)
{
    TestSpeech speech;
    // The lead uses seed 7, the bed under sentence i uses 100+i, and the gap after it uses 200+i.
    speech.samples = testNoise(leadSeconds, 7, noiseAmplitude);
    for (int i = 0; i < sentences.size(); ++i) {
        const QString wav = QDir(dir).filePath(QStringLiteral("espeak-%1.wav").arg(i));
        const QString raw = QDir(dir).filePath(QStringLiteral("speech-%1.raw").arg(i));
        if (!run(QStringLiteral("espeak-ng"), {"-v", "en-us", "-s", "150", "-p", "35", "-w", wav, sentences[i]}) ||
            !run(QStringLiteral("sox"), {"-D", wav, "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", raw}))
            return std::nullopt;
        QFile file(raw);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        const auto* clip = reinterpret_cast<const std::int16_t*>(bytes.constData());
        // Two bytes per sample; an odd trailing byte is ignored.
        const std::size_t count = std::size_t(bytes.size()) / 2;

        std::size_t first = count;
        std::size_t last = 0;
        // The span runs from the first to the last sample louder than 300. For example, first =
        // 1600 places the start 0.1 s into the clip.
        for (std::size_t k = 0; k < count; ++k) {
            if (std::abs(clip[k]) > 300) {
                first = std::min(first, k);
                last = k;
            }
        }
        // A clip with nothing above the threshold counts as a failure.
        if (first >= count)
            return std::nullopt;
        // The clip's position is the stream length so far in seconds, so the times are on the
        // whole stream's time line.
        const double offset = double(speech.samples.size()) / 16000.0;
        speech.sentences.append({sentences[i], offset + first / 16000.0, offset + last / 16000.0});
        // espeak-ng leaves a little digital silence around its clip: mix noise under it.
        const auto bed = testNoise(double(count) / 16000.0 + 0.01, 100 + i, noiseAmplitude);
        for (std::size_t k = 0; k < count; ++k)
            speech.samples.push_back(std::int16_t(std::clamp(int(clip[k]) + bed[k], -32768, 32767)));
        const auto gap = testNoise(gapSeconds, 200 + i, noiseAmplitude);
        speech.samples.insert(speech.samples.end(), gap.begin(), gap.end());
    }
    return speech;
}

QString writeGrammar(const QString& dir, const QStringList& sentences)
{
    const QString path = QDir(dir).filePath(QStringLiteral("sentences.jsgf"));
    QFile file(path);
    // If the file cannot be opened, the path is empty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#JSGF V1.0;\ngrammar sentences;\npublic <sentence> = ");
    // For example, three sentences become "public <sentence> = a | b | c;".
    file.write(sentences.join(QStringLiteral(" | ")).toUtf8());
    file.write(";\n");
    return path;
}

std::vector<float> toFloat(const std::vector<std::int16_t>& samples)
{
    std::vector<float> out(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k)
        out[k] = float(samples[k]) / 32768.0f;
    return out;
}
