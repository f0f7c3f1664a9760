// Memory of speaker diarization over a long meeting, the way the app runs it: system audio in
// 100 ms buffers through the transcription coordinator into the diarization service, with a pass
// every 30 s of audio (faster than real time), then the stop's final pass and clean-up. Prints the
// resident memory before the start, at the end of the meeting and after the stop.
//
// LIRRA_BENCH_QUICK=1 runs 10 minutes instead of 2 hours; LIRRA_BENCH_MINUTES sets any other length.

#include "MeetingSynthesizer.h"
#include "platform/audio/AudioBuffer.h"
#include "speech/SpeakerDiarizationService.h"
#include "speech/TranscriptionCoordinator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QCoro::Task<int> run(double minutes)
{
    SpeakerDiarizationService service;
    TranscriptionCoordinator coordinator(nullptr, &service);
    co_await service.loadModels();
    if (!service.isModelLoaded) {
        std::fprintf(stderr, "the diarization engine did not load\n");
        co_return 1;
    }
    const double before = residentMegabytes();

    MeetingSynthesizer synthesizer;
    const std::vector<MeetingSynthesizer::Voice> voices = {{110, 1.0}, {125, 0.95}, {200, 1.15}, {215, 1.2}};
    std::vector<float> chunk;
    std::vector<MeetingSynthesizer::Turn> turns;
    const int passes = int(minutes * 2);
    int speakers = 0;
    for (int pass = 0; pass < passes; ++pass) {
        chunk.clear();
        synthesizer.generate(voices, 30.0, chunk, turns);
        for (std::size_t at = 0; at < chunk.size(); at += 1600)
            coordinator.appendSystemAudioBuffer(AudioBuffer::fromMono(16000, std::span(chunk).subspan(at, std::min<std::size_t>(1600, chunk.size() - at))));
        const auto ranges = co_await service.diarize();
        QStringList names;
        for (const auto& r : ranges)
            if (!names.contains(r.speaker))
                names.append(r.speaker);
        speakers = int(names.size());
    }
    std::vector<float>().swap(chunk);
    std::vector<MeetingSynthesizer::Turn>().swap(turns);
    const double during = residentMegabytes();

    co_await coordinator.applyFinalDiarization(std::nullopt);
    const double after = residentMegabytes();

    std::printf("meeting: %.0f minutes of system audio, %d passes every 30 s of audio, %d speakers in the last pass\n", minutes, passes,
                speakers);
    if (minutes == 120)
        std::printf("resident memory at 2 hours: %.1f MB (goal: under 300 MB)\n", during);
    else
        std::printf("resident memory at %.0f minutes: %.1f MB\n", minutes, during);
    std::printf("resident memory after stop: %.1f MB (goal: within 30 MB of the figure before the start)\n", after);
    std::printf("resident memory before start: %.1f MB\n", before);
    co_return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QCoreApplication app(argc, argv);
    const bool quick = std::getenv("LIRRA_BENCH_QUICK") && std::string(std::getenv("LIRRA_BENCH_QUICK")) == "1";
    double minutes = quick ? 10 : 120;
    if (const char* m = std::getenv("LIRRA_BENCH_MINUTES"); m && std::atof(m) > 0)
        minutes = std::atof(m);
    return QCoro::waitFor(run(minutes));
}
