#include "AudioTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstring>

namespace AudioTest {

bool pulseAvailable() { return qEnvironmentVariableIsSet("LIRRA_TEST_PULSE"); }

std::optional<QString> run(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::optional<QString> pactl(const QStringList& args) { return run(QStringLiteral("pactl"), args); }

std::optional<int> loadModule(const QString& name, const QStringList& args)
{
    const auto out = pactl(QStringList{QStringLiteral("load-module"), name} + args);
    if (!out)
        return std::nullopt;
    bool ok = false;
    const int index = out->trimmed().toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

void unloadModule(int index) { pactl({QStringLiteral("unload-module"), QString::number(index)}); }
void setDefaultSink(const QString& sink) { pactl({QStringLiteral("set-default-sink"), sink}); }
void setDefaultSource(const QString& source) { pactl({QStringLiteral("set-default-source"), source}); }

std::optional<QString> makeSpeech(const QString& dir, const QString& text, bool female)
{
    const QString raw = QDir(dir).filePath(QStringLiteral("raw-%1.wav").arg(female));
    const QString out = QDir(dir).filePath(QStringLiteral("speech-%1.wav").arg(female));
    const QStringList voice = female ? QStringList{"-v", "en-us+f3", "-s", "150", "-p", "70"}
                                     : QStringList{"-v", "en-us", "-s", "150", "-p", "35"};
    if (!run(QStringLiteral("espeak-ng"), voice + QStringList{"-w", raw, text}))
        return std::nullopt;
    if (!run(QStringLiteral("sox"), {raw, "-r", "16000", "-c", "1", "-b", "16", out}))
        return std::nullopt;
    return out;
}

bool play(const QString& sink, const QString& file)
{
    return run(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, file}, 60000).has_value();
}

QProcess* playAsync(const QString& sink, const QString& file)
{
    auto* p = new QProcess();
    p->start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, file});
    return p;
}

std::optional<ProbeResult> probe(const QString& file)
{
    const auto out = run(QStringLiteral("ffprobe"),
                         {"-v", "error", "-select_streams", "a:0", "-count_packets", "-show_entries",
                          "stream=codec_name,sample_rate,channels,duration_ts,time_base:format=duration", "-of", "json", file});
    if (!out)
        return std::nullopt;
    const auto doc = QJsonDocument::fromJson(out->toUtf8()).object();
    const auto streams = doc.value("streams").toArray();
    if (streams.isEmpty())
        return std::nullopt;
    const auto s = streams.first().toObject();
    ProbeResult r;
    r.codec = s.value("codec_name").toString();
    r.sampleRate = s.value("sample_rate").toString().toInt();
    r.channels = s.value("channels").toInt();
    // Fragmented files carry no duration in their header: decode and count instead.
    const auto decoded = decodeMono(file, 8000);
    r.duration = double(decoded.size()) / 8000.0;
    return r;
}

std::vector<float> decodeMono(const QString& file, int rate)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-ac", "1", "-ar", QString::number(rate), "-f", "f32le", "-"});
    p.waitForFinished(60000);
    const QByteArray data = p.readAllStandardOutput();
    std::vector<float> samples(std::size_t(data.size()) / sizeof(float));
    std::memcpy(samples.data(), data.constData(), samples.size() * sizeof(float));
    return samples;
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    to = std::min(to, s.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

std::shared_ptr<AudioBuffer> sine(double rate, int channels, std::uint32_t frames, double freq, float amplitude,
                                  std::uint64_t startFrame)
{
    auto b = AudioBuffer::create(AudioFormat::standardFloat(rate, channels), frames);
    for (int c = 0; c < channels; ++c) {
        float* p = b->floatPlane(c);
        for (std::uint32_t i = 0; i < frames; ++i)
            p[i] = amplitude * float(std::sin(2.0 * M_PI * freq * double(startFrame + i) / rate));
    }
    b->setFrameLength(frames);
    return b;
}

}  // namespace AudioTest
