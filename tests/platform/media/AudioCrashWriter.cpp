// Writes a 440 Hz tone to the file named on the command line, forever, printing after each
// buffer how many seconds of audio it has handed to the writer. The crash test kills it.
#include "platform/media/AudioFileWriter.h"

#include <cmath>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const double rate = 48000;
    QString error;
    auto w = AudioFileWriter::create(QString::fromLocal8Bit(argv[1]), AudioFormat::standardFloat(rate, 2), &error);
    if (!w) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::uint64_t frames = 0;
    for (;;) {
        auto b = AudioBuffer::create(AudioFormat::standardFloat(rate, 2), 4096);
        for (int c = 0; c < 2; ++c)
            for (std::uint32_t i = 0; i < 4096; ++i)
                b->floatPlane(c)[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(frames + i) / rate));
        b->setFrameLength(4096);
        if (!w->write(*b, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        frames += 4096;
        std::printf("%.3f\n", double(frames) / rate);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
