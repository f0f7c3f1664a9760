// Recordings where FFmpeg is not installed: nothing reaches its libraries (they are opened on
// first use), and the recording says which packages to install instead of ending the app.
#include "HiddenLibraries.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/media/AudioConverter.h"
#include "platform/media/AudioFileDuration.h"
#include "platform/media/AudioFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::initializer_list<const char*> hidden;
    bool converts;
    const char* advice;
};

void expectUnavailable(const Case& c)
{
    SCOPED_TRACE(c.name);
    HiddenLibraries hidden(c.hidden);
    ASSERT_HIDDEN(hidden);
    QTemporaryDir dir;

    const QString path = dir.filePath(QStringLiteral("meeting.m4a"));
    QString error;
    EXPECT_FALSE(AudioFileWriter::create(path, AudioFormat::standardFloat(48000, 2), &error));
    const QString expected = QStringLiteral("The recording cannot be saved: the audio libraries it needs are not installed. ")
        + QString::fromLatin1(c.advice);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(AudioFileWriter::unavailable(), std::optional<QString>(expected));
    EXPECT_FALSE(QFileInfo::exists(path));

    EXPECT_EQ(bool(AudioConverter::create(AudioFormat::standardFloat(48000, 2), AudioFormat::standardFloat(16000, 1))),
              c.converts);

    // A recording already on disk is left as it is: not read, not changed.
    const QString earlier = dir.filePath(QStringLiteral("earlier.m4a"));
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_EQ(decodedAudioSeconds(earlier), std::nullopt);
    EXPECT_EQ(QFileInfo(earlier).size(), 4096);
}

}  // namespace

// Each case runs in a process of its own: a library once opened stays open.
TEST(MediaWithoutLibraries, WithoutFFmpegNothingIsWrittenConvertedOrRead)
{
    expectUnavailable({"all of FFmpeg", {LazyLibraryGroup::audioFiles, LazyLibraryGroup::audioConversion}, false,
                       "Install the packages libavformat59, libavcodec59, libswresample4 and libavutil57."});
}

TEST(MediaWithoutLibraries, WithoutTheResamplerNothingIsWrittenOrConverted)
{
    // The writer converts what it encodes, so it needs the resampler too; the container and
    // codec libraries themselves open.
    expectUnavailable({"the resampler and utilities", {LazyLibraryGroup::audioConversion}, false,
                       "Install the packages libswresample4 and libavutil57."});
}
