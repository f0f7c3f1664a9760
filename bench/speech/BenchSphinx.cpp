// Timed tool for the system recogniser (PocketSphinx with the general language model):
//  - CPU time per second of speech: the decoder thread's CPU time while it decodes synthetic
//    sentences fed at once, divided by the audio's length;
//  - latency from the end of an utterance to its final segment: sentences fed through SpeechService
//    in 100 ms buffers at the pace of real time; from the moment the buffer holding a sentence's
//    last audible sample is appended until its final segment arrives.
// LIRRA_BENCH_QUICK=1 runs a short version.

#include "TestSpeech.h"
#include "platform/sphinx/SphinxRecognizer.h"
#include "speech/SpeechService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QStringList kSentences{
    QStringLiteral("the budget review starts next week"),
    QStringLiteral("please send the meeting notes to everyone"),
    QStringLiteral("we will ship the new version on friday"),
    QStringLiteral("let us talk about the project plan"),
    QStringLiteral("can you share the slides after the call"),
    QStringLiteral("the customer asked for a second demo"),
};

void spin(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

struct Arrivals {
    std::vector<qint64> ms;
    bool ended = false;
};

QCoro::Task<> record(TranscriptSegmentStream stream, std::shared_ptr<Arrivals> into, const QElapsedTimer* clock)
{
    while (co_await stream.next())
        into->ms.push_back(clock->elapsed());
    into->ended = true;
}

QCoro::Task<> runLatency(SpeechService* service, const TestSpeech* speech, std::vector<double>* latencies, bool* done)
{
    QElapsedTimer clock;
    clock.start();
    auto stream = co_await service->startTranscription(QUuid::createUuid(), {});
    auto arrivals = std::make_shared<Arrivals>();
    clock.restart();
    record(stream, arrivals, &clock);

    const std::size_t step = 1600;  // 100 ms
    const auto floats = toFloat(speech->samples);
    std::vector<qint64> endFedAt(speech->sentences.size(), -1);
    for (std::size_t offset = 0, i = 0; offset < floats.size(); offset += step, ++i) {
        const qint64 due = qint64(i) * 100;
        while (clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(due - clock.elapsed()));
        const std::size_t count = std::min(step, floats.size() - offset);
        service->appendAudioBuffer(AudioBuffer::fromMono(16000, std::span<const float>(floats.data() + offset, count)));
        for (int s = 0; s < speech->sentences.size(); ++s) {
            const auto endSample = std::size_t(speech->sentences[s].endTime * 16000);
            if (endFedAt[s] < 0 && endSample >= offset && endSample < offset + count)
                endFedAt[s] = clock.elapsed();
        }
    }
    spin([&] { return arrivals->ms.size() >= std::size_t(speech->sentences.size()); }, 10000);
    // Each final segment belongs to the latest sentence whose end was fed before it arrived.
    for (const qint64 at : arrivals->ms) {
        qint64 best = -1;
        for (const qint64 fed : endFedAt)
            if (fed >= 0 && fed <= at)
                best = std::max(best, fed);
        if (best >= 0)
            latencies->push_back(double(at - best) / 1000.0);
    }
    co_await service->stopTranscription();
    *done = true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = qEnvironmentVariableIntValue("LIRRA_BENCH_QUICK") == 1;
    const QStringList sentences = quick ? kSentences.mid(0, 2) : kSentences;
    qunsetenv("LIRRA_SPHINX_GRAMMAR");  // the general language model

    QTemporaryDir dir;
    const auto speech = makeTestSpeech(dir.path(), sentences, 0.5, quick ? 1.5 : 1.2);
    if (!speech) {
        std::fprintf(stderr, "bench_sphinx: espeak-ng or sox failed\n");
        return 1;
    }

    // CPU time per second of speech.
    {
        SphinxRecognizer recognizer;
        QString prepareError = QStringLiteral("(no answer)");
        bool finished = false;
        int finals = 0;
        QObject::connect(&recognizer, &SphinxRecognizer::prepared, [&](const QString& e) { prepareError = e; });
        QObject::connect(&recognizer, &SphinxRecognizer::finished, [&] { finished = true; });
        QObject::connect(&recognizer, &SphinxRecognizer::resultReady, [&](const SphinxResult& r) {
            finals += r.isFinal && !r.text.isEmpty();
        });
        recognizer.prepare({SphinxModel::forLocale(QStringLiteral("en-US")), {}});
        spin([&] { return prepareError != QStringLiteral("(no answer)"); }, 30000);
        if (!prepareError.isEmpty()) {
            std::fprintf(stderr, "bench_sphinx: %s\n", qPrintable(prepareError));
            return 1;
        }
        const double cpuBefore = recognizer.workerCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (std::size_t offset = 0; offset < speech->samples.size(); offset += 4096) {
            const auto end = std::min(speech->samples.size(), offset + 4096);
            recognizer.feed({speech->samples.begin() + offset, speech->samples.begin() + end}, std::int64_t(offset));
        }
        recognizer.endInput();
        spin([&] { return finished; }, 600000);
        const double cpu = recognizer.workerCpuSeconds() - cpuBefore;
        std::printf("CPU time per second of speech: %.3f s (general language model, one decoder thread; %.1f s of "
                    "audio, %d utterances, %.2f s wall; goal under 0.35 s on one core)\n",
                    cpu / speech->duration(), speech->duration(), finals, wall.elapsed() / 1000.0);
    }

    // Latency from the end of an utterance to its final segment.
    {
        SpeechService service;
        std::vector<double> latencies;
        bool done = false;
        runLatency(&service, &*speech, &latencies, &done);
        spin([&] { return done; }, 600000);
        if (latencies.empty()) {
            std::printf("Latency from the end of an utterance to its final segment: no final segment arrived\n");
            return 1;
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf("Latency from the end of an utterance to its final segment: median %.2f s, max %.2f s over %zu "
                    "utterances (real-time feed in 100 ms buffers; goal under 1 s)\n",
                    latencies[latencies.size() / 2], latencies.back(), latencies.size());
    }
    return 0;
}
