/*
 * Helpers for tests that use external audio tools and a PulseAudio server. Tools such as pactl,
 * espeak-ng, sox, paplay, ffprobe and ffmpeg run through run(), which gives their standard output,
 * or nothing when the process fails or exceeds its timeout. playTimed instead opens its own
 * PulseAudio stream and reads the server's timing reports to find when the first sample was heard.
 * The remaining functions analyse audio (decoding, RMS) or build it (sine buffers).
 */
#include "AudioTestSupport.h"

#include "SpeechSynthesizer.h"
#include "platform/pulse/PulseContext.h"

#include <pulse/pulseaudio.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <thread>

namespace AudioTest {

// Only whether the variable is set matters, not its value.
bool pulseAvailable() { return qEnvironmentVariableIsSet("LIRRA_TEST_PULSE"); }

std::optional<QString> run(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    if (program == QLatin1String("espeak-ng"))
        p.setProcessEnvironment(speechSynthesizerEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        // The process is killed and reaped on timeout so that none outlives the QProcess object.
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
    // load-module prints the new module's index; output that is not an integer gives nullopt.
    const int index = out->trimmed().toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

// These three ignore pactl's result; a failed command leaves the server unchanged without
// reporting it.
void unloadModule(int index) { pactl({QStringLiteral("unload-module"), QString::number(index)}); }
void setDefaultSink(const QString& sink) { pactl({QStringLiteral("set-default-sink"), sink}); }
void setDefaultSource(const QString& source) { pactl({QStringLiteral("set-default-source"), source}); }

std::optional<QString> makeSpeech(const QString& dir, const QString& text, bool female)
{
    // The file names depend on female, so the two voices can share one directory without
    // overwriting each other.
    const QString raw = QDir(dir).filePath(QStringLiteral("raw-%1.wav").arg(female));
    const QString out = QDir(dir).filePath(QStringLiteral("speech-%1.wav").arg(female));
    const QStringList voice = female ? QStringList{"-v", "en-us+f3", "-s", "150", "-p", "70"}
                                     : QStringList{"-v", "en-us", "-s", "150", "-p", "35"};
    if (!run(QStringLiteral("espeak-ng"), voice + QStringList{"-w", raw, text}))
        return std::nullopt;
    // Resamples espeak's output to 16 kHz, mono and 16 bits; -D turns off dithering.
    if (!run(QStringLiteral("sox"), {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", out}))
        return std::nullopt;
    return out;
}

bool play(const QString& sink, const QString& file)
{
    return run(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, file}, 60000).has_value();
}

QProcess* playAsync(const QString& sink, const QString& file)
{
    // The process has no parent, so the caller must delete it.
    auto* p = new QProcess();
    p->start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, file});
    return p;
}

namespace {

void signalLoop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

// Waits (mainloop locked) for an operation's end; false when it failed or did not end in time.
bool finished(PulseContext& context, pa_operation* op)
{
    if (!op)
        return false;
    const bool done = context.waitLocked([op] { return pa_operation_get_state(op) == PA_OPERATION_DONE; });
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

}  // namespace

std::optional<PlayedAt> playTimed(const QString& sink, const std::vector<std::int16_t>& samples, int rate, QString* error)
{
    using Clock = std::chrono::steady_clock;
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::optional<PlayedAt>();
    };
    PulseContext context;
    // ensureConnected fills in error itself, so fail() is not used here.
    if (!context.ensureConnected(error))
        return std::nullopt;
    pa_threaded_mainloop* loop = context.mainloop();
    const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(rate), 1};
    // Two bytes per sample: for example, 16000 samples give 32000 bytes, one second at 16 kHz.
    const std::uint64_t bytes = samples.size() * sizeof(std::int16_t);

    // Every stream call below runs with the loop locked, and each exit path unlocks it, either at
    // the no-stream return or at the end.
    pa_threaded_mainloop_lock(loop);
    pa_stream* stream = pa_stream_new(context.context(), "lirra-test-timed-playback", &spec, nullptr);
    if (!stream) {
        pa_threaded_mainloop_unlock(loop);
        return fail(QStringLiteral("no stream: %1").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context.context())))));
    }
    // Captureless lambdas convert to the C callback types; the user data is the loop, so each
    // callback wakes whoever is waiting in waitLocked.
    auto onEvent = [](pa_stream*, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); };
    auto onSuccess = [](pa_stream*, int, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); };
    pa_stream_set_state_callback(stream, onEvent, loop);
    // A short target latency, so that the sink does not render far ahead of its clock.
    pa_buffer_attr attr;
    // -1 lets the server choose these values.
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = std::uint32_t(-1);
    // 20000 µs of S16 mono at 16 kHz is 640 bytes.
    attr.tlength = std::uint32_t(pa_usec_to_bytes(20000, &spec));
    const QByteArray device = sink.toUtf8();
    // Corked until every sample is on the server: it then plays without a gap from its first.
    const bool connected =
        pa_stream_connect_playback(stream, device.constData(), &attr,
                                   pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY), nullptr, nullptr) == 0 &&
        context.waitLocked([stream] {
            const auto state = pa_stream_get_state(stream);
            // Stops waiting on failure too, and the check after the wait tells the two cases
            // apart.
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        }) &&
        pa_stream_get_state(stream) == PA_STREAM_READY;
    std::optional<PlayedAt> best;
    QString problem;
    if (!connected) {
        problem = QStringLiteral("cannot play into %1: %2").arg(sink, QString::fromUtf8(pa_strerror(pa_context_errno(context.context()))));
    } else if (pa_stream_write(stream, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) != 0 ||
               !finished(context, pa_stream_cork(stream, 0, onSuccess, loop))) {
        problem = QStringLiteral("the samples could not be played");
    } else {
        // Read the position again and again while it plays. Each report gives the samples the
        // sink has taken and its latency at a moment between the request and the answer; the
        // report with the shortest round trip pins the first sample best.
        const auto duration = std::chrono::microseconds(pa_bytes_to_usec(bytes, &spec));
        // The stream gets its playing time plus 10 s of slack before the loop gives up.
        const auto deadline = Clock::now() + duration + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            const auto before = Clock::now();
            if (!finished(context, pa_stream_update_timing_info(stream, onSuccess, loop))) {
                problem = QStringLiteral("the server sent no position for the stream");
                break;
            }
            const auto after = Clock::now();
            const pa_timing_info* info = pa_stream_get_timing_info(stream);
            // A read index of 0 means the server has not yet taken any sample.
            if (info && !info->read_index_corrupt && info->read_index > 0) {
                if (std::uint64_t(info->read_index) >= bytes)
                    break;  // all taken: later reports would count the silence after them too
                const pa_usec_t taken = pa_bytes_to_usec(std::uint64_t(info->read_index), &spec);
                // When the sink's latency is at least as long as the data taken, nothing has been
                // heard yet. The check also keeps the unsigned subtraction from wrapping.
                if (taken > info->sink_usec) {
                    const auto heard = std::chrono::microseconds(taken - info->sink_usec);
                    // Worked example: 3200 bytes taken at 16 kHz is 100 ms; less a 40 ms sink
                    // latency, 60 ms have been heard, so playback began 60 ms before each end of
                    // the request's time window.
                    const PlayedAt at{before - heard, after - heard};
                    if (!best || at.latest - at.earliest < best->latest - best->earliest)
                        best = at;
                }
            }
            // The lock is released while sleeping so that the mainloop thread can run callbacks
            // and timing updates; the poll runs every 5 ms.
            pa_threaded_mainloop_unlock(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(loop);
        }
        if (!best && problem.isEmpty())
            problem = QStringLiteral("the server never reported the samples playing");
    }
    // The state callback is cleared first, so disconnecting cannot signal the loop during
    // teardown.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    pa_threaded_mainloop_unlock(loop);
    // A window found before a later report failed is still returned; problem only reaches the
    // caller when there is no window.
    if (!best)
        return fail(problem);
    return best;
}

std::optional<ProbeResult> probe(const QString& file)
{
    // Reads the first audio stream and the container duration as JSON, although only the codec,
    // rate and channel count are used.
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
    // ffprobe gives sample_rate as a JSON string, so it is converted from text; channels is a
    // number.
    r.sampleRate = s.value("sample_rate").toString().toInt();
    r.channels = s.value("channels").toInt();
    // Fragmented files carry no duration in their header: decode and count instead.
    const auto decoded = decodeMono(file, 8000);
    // For example, 16000 decoded samples at 8000 Hz give 2.0 seconds.
    r.duration = double(decoded.size()) / 8000.0;
    return r;
}

std::vector<float> decodeMono(const QString& file, int rate)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-ac", "1", "-ar", QString::number(rate), "-f", "f32le", "-"});
    // The result of the wait is not checked; whatever output arrived by then is decoded.
    p.waitForFinished(60000);
    const QByteArray data = p.readAllStandardOutput();
    // A trailing partial float is dropped: 10 bytes give 2 samples.
    std::vector<float> samples(std::size_t(data.size()) / sizeof(float));
    std::memcpy(samples.data(), data.constData(), samples.size() * sizeof(float));
    return samples;
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    // The end is clamped to the data, and an empty range gives 0; for example, samples 0.5 and
    // -0.5 give 0.5.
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
        // startFrame continues the phase across buffers: at rate 48000, a second 48-frame buffer
        // with startFrame 48 picks up where the first ended.
        for (std::uint32_t i = 0; i < frames; ++i)
            p[i] = amplitude * float(std::sin(2.0 * M_PI * freq * double(startFrame + i) / rate));
    }
    // The frame length is set only after the planes are filled, to the full count requested.
    b->setFrameLength(frames);
    return b;
}

}  // namespace AudioTest
