/*
 * Builds audio for the diarization tests: espeak-ng speech, and noise shaped like speech without a
 * pitch. noiseWithEnvelopeRipple filters one Gaussian noise stream with a new 512-tap filter every
 * 0.2 s, its gain following a cosine ripple plus random coarse cepstra over mel bands.
 * SpeechDialogue::synthesize runs espeak-ng and then sox into numbered files in its folder, turns
 * the 16-bit result into floats and trims the silence. make() joins such clips after a half-second
 * lead-in and records each turn's span and the count of distinct speakers.
 */
#include "SpeechDialogue.h"

#include "SpeechSynthesizer.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <set>

// The noise holds length + taps samples, so output sample i reads noise[i, i + taps) without
// running past the end. The noise is drawn first and each chunk's eight coarse coefficients after
// it, all from one generator, so the seed fixes both.
std::vector<float> noiseWithEnvelopeRipple(int quefrency, double depth, std::size_t length, unsigned seed)
{
    const auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    const double low = mel(40.0), high = mel(7800.0);
    constexpr int taps = 512;
    constexpr double rate = 16000;
    constexpr std::size_t chunk = 3200;  // 0.2 s: a sound's own envelope
    constexpr int coarse = 8;            // ... of the first eight cepstra, drawn alike for every voice
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> noise(length + taps);
    for (double& v : noise)
        v = 0.02 * normal(random);
    std::vector<float> out(length);
    std::vector<double> gain(taps / 2 + 1), h(taps);
    for (std::size_t begin = 0; begin < length; begin += chunk) {
        double shape[coarse];
        for (double& a : shape)
            a = normal(random);
        for (std::size_t k = 0; k < gain.size(); ++k) {
            // Maps bin k's frequency onto the mel axis so that 40 Hz lands at -1 and 7800 Hz at
            // 40; bins below 40 Hz, such as k = 0, fall below -1.
            const double band = (mel(double(k) * rate / taps) - low) / (high - low) * 41.0 - 1.0;  // band b is centred at b
            double logPower = depth * std::cos(M_PI * quefrency * (band + 0.5) / 40.0);
            for (int q = 0; q < coarse; ++q)
                logPower += shape[q] * std::cos(M_PI * (q + 1) * (band + 0.5) / 40.0);
            // The gain is an amplitude, so it is the square root of exp(logPower).
            gain[k] = std::exp(0.5 * logPower);
        }
        // An inverse real DFT of the zero-phase gain, centred at taps/2. The Nyquist bin counts
        // once and the others twice, for their mirrored halves. Dividing by taps and applying the
        // window give the filter.
        for (int n = 0; n < taps; ++n) {  // linear phase, Hann-tapered
            double v = gain[0];
            for (std::size_t k = 1; k < gain.size(); ++k)
                v += (k == gain.size() - 1 ? 1.0 : 2.0) * gain[k] * std::cos(2 * M_PI * double(k) * (n - taps / 2) / taps);
            h[std::size_t(n)] = v / taps * (0.5 - 0.5 * std::cos(2 * M_PI * (n + 0.5) / taps));
        }
        // Each output sample is the inner product of this chunk's filter with the next taps noise
        // samples; the filter changes abruptly at chunk boundaries.
        for (std::size_t i = begin; i < std::min(length, begin + chunk); ++i)
            out[i] = float(std::inner_product(h.begin(), h.end(), noise.begin() + std::ptrdiff_t(i), 0.0));
    }
    return out;
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    if (program == QLatin1String("espeak-ng"))
        process.setProcessEnvironment(speechSynthesizerEnvironment());
    process.start(program, arguments);
    // Success needs the tool to finish within 120 s, exit normally and return code 0; a timeout
    // counts as failure.
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return ok;
}

std::optional<std::vector<float>> readFloatFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Whole floats only: bytes left over at the end are dropped, so 10 bytes give 2 samples, read
    // in the machine's byte order.
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

SpeechDialogue::SpeechDialogue(QString folder)
    : m_folder(std::move(folder))
{
}

std::optional<std::vector<float>> SpeechDialogue::synthesize(const TestVoice& voice, const QString& text)
{
    // Pre-increment, so the first clip is clip1; each call gets file names of its own.
    const QString id = QString::number(++m_counter);
    const QString wav = m_folder + "/clip" + id + ".wav";
    const QString raw = m_folder + "/clip" + id + ".raw";
    if (!runTool("espeak-ng", {"-v", voice.name, "-p", QString::number(voice.pitch), "-s", QString::number(voice.speed), "-w", wav, "--", text}))
        return std::nullopt;
    // Without dither and in repeatable mode: sox would otherwise dither the resampled clip with a
    // random seed, and each run would diarize slightly different audio.
    if (!runTool("sox", {"-D", "-R", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw}))
        return std::nullopt;
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Two bytes per 16-bit sample; dividing by 32768 maps -32768 to exactly -1.
    std::vector<float> samples(std::size_t(bytes.size()) / 2);
    const auto* pcm = reinterpret_cast<const qint16*>(bytes.constData());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(pcm[i]) / 32768.0f;
    // The turn is the stretch from the first to the last clearly audible sample.
    const auto audible = [](float v) { return std::fabs(v) > 0.01f; };
    const auto first = std::find_if(samples.begin(), samples.end(), audible);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), audible).base();
    // With no audible sample, first is end and last is begin, so this returns nothing.
    if (first >= last)
        return std::nullopt;
    return std::vector<float>(first, last);
}

std::optional<Dialogue> SpeechDialogue::make(const std::vector<TestVoice>& voices, const std::vector<int>& speakers,
                                             const QStringList& sentences, const std::vector<double>& pauseSeconds)
{
    Dialogue dialogue;
    std::set<int> distinct;
    std::size_t pause = 0;
    // A short lead-in of silence, as a call's audio rarely starts on a word.
    dialogue.samples.assign(8000, 0.0f);
    for (std::size_t i = 0; i < speakers.size(); ++i) {
        // voices.at throws on a speaker index out of range; sentences are reused in turn once they
        // run out.
        const auto clip = synthesize(voices.at(std::size_t(speakers[i])), sentences.at(qsizetype(i % std::size_t(sentences.size()))));
        if (!clip)
            return std::nullopt;
        // The turn spans from the sample count before its clip to the count after it, before its
        // pause.
        const double start = double(dialogue.samples.size()) / 16000.0;
        dialogue.samples.insert(dialogue.samples.end(), clip->begin(), clip->end());
        dialogue.turns.push_back({speakers[i], start, double(dialogue.samples.size()) / 16000.0});
        distinct.insert(speakers[i]);
        // Pauses cycle on their own counter: with {0.3, 0.6}, turns are followed by 0.3, 0.6, 0.3
        // s, and so on. The last turn gets a pause too.
        const double gap = pauseSeconds.at(pause++ % pauseSeconds.size());
        dialogue.samples.insert(dialogue.samples.end(), std::size_t(gap * 16000.0), 0.0f);
    }
    dialogue.speakerCount = int(distinct.size());
    return dialogue;
}
