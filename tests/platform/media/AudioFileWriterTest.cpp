#include "../../audio/AudioTestSupport.h"
#include "platform/media/AudioFileWriter.h"
#include "storage/FolderSnapshot.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace AudioTest;

namespace {

// Writes seconds of a sine (or silence) in 4096-frame buffers.
void writeSeconds(AudioFileWriter& w, double rate, int channels, double seconds, float amplitude)
{
    const auto total = std::uint64_t(seconds * rate);
    for (std::uint64_t done = 0; done < total;) {
        const auto n = std::uint32_t(std::min<std::uint64_t>(4096, total - done));
        auto b = sine(rate, channels, n, 440, amplitude, done);
        QString error;
        ASSERT_TRUE(w.write(*b, &error)) << error.toStdString();
        done += n;
    }
}

}  // namespace

TEST(AudioFileWriter, WritesAacM4aInTheInputsOwnFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("A.m4a");
    QString error;
    auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(48000, 2), &error);
    ASSERT_TRUE(w) << error.toStdString();
    writeSeconds(*w, 48000, 2, 3.0, 0.5f);
    ASSERT_TRUE(w->finish(&error)) << error.toStdString();
    const auto p = probe(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codec, "aac");
    EXPECT_EQ(p->sampleRate, 48000);
    EXPECT_EQ(p->channels, 2);
    EXPECT_NEAR(p->duration, 3.0, 0.1);
}

// A resumed meeting (and a restart on another device, with another format) records under the
// same name: the file ends holding every stretch, in order, in the first stretch's format.
TEST(AudioFileWriter, NewStretchUnderTheSameNameKeepsEarlierAudioInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("B.m4a");
    QString error;
    {
        auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(48000, 2), &error);
        ASSERT_TRUE(w);
        writeSeconds(*w, 48000, 2, 2.0, 0.5f);  // loud
    }  // destruction finishes the file
    {
        auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
        ASSERT_TRUE(w) << error.toStdString();
        EXPECT_NEAR(w->earlierSeconds(), 2.0, 0.05);
        EXPECT_EQ(w->fileFormat(), AudioFormat::standardFloat(48000, 2));
        writeSeconds(*w, 16000, 1, 1.0, 0.0f);  // silent
        ASSERT_TRUE(w->finish(&error));
    }
    {
        auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(48000, 2), &error);
        ASSERT_TRUE(w);
        writeSeconds(*w, 48000, 2, 1.0, 0.5f);  // loud again
    }
    const auto p = probe(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codec, "aac");
    EXPECT_EQ(p->sampleRate, 48000);
    EXPECT_NEAR(p->duration, 4.0, 0.15);
    const auto s = decodeMono(path, 8000);
    EXPECT_GT(rms(s, 1600, 14400), 0.2);   // 0.2-1.8 s
    EXPECT_LT(rms(s, 17600, 22400), 0.02); // 2.2-2.8 s
    EXPECT_GT(rms(s, 25600, 30400), 0.2);  // 3.2-3.8 s
    EXPECT_FALSE(QFile::exists(path + ".joining"));
}

TEST(AudioFileWriter, AnUnreadableFileUnderTheNameIsKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("C.m4a");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an mp4 file at all");
    }
    QString error;
    auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
    ASSERT_TRUE(w) << error.toStdString();
    writeSeconds(*w, 16000, 1, 1.0, 0.3f);
    ASSERT_TRUE(w->finish());
    const auto kept = QDir(dir.path()).entryList({"C.unreadable-*.m4a"});
    ASSERT_EQ(kept.size(), 1);
    QFile old(dir.filePath(kept.first()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("not an mp4 file at all"));
    EXPECT_NEAR(probe(path)->duration, 1.0, 0.1);
}

TEST(AudioFileWriter, FailuresComeBackAsDescriptions)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(AudioFileWriter::create(dir.filePath("missing/folder/D.m4a"), AudioFormat::standardFloat(16000, 1), &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_FALSE(AudioFileWriter::create(dir.filePath("E.m4a"), AudioFormat{}, &error));
    EXPECT_FALSE(error.isEmpty());

    // A full disk: either the header or one of the first fragments is refused, with a reason.
    error.clear();
    auto w = AudioFileWriter::create("/dev/full", AudioFormat::standardFloat(16000, 1), &error);
    bool failed = !w;
    for (int i = 0; w && i < 40 && !failed; ++i)
        failed = !w->write(*sine(16000, 1, 4096, 440, 0.5f), &error);
    if (w && !failed)
        failed = !w->finish(&error);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(error.isEmpty());
}

// Links planted under the recording's names: the audio never goes through them, nothing outside
// the folder is created or written, and the link itself is kept aside with its target as it was.
TEST(AudioFileWriter, NeverWritesThroughALinkUnderItsNames)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    {
        QFile empty(outside.filePath("empty.odt"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* what;
        QString target;
    } cases[] = {
        {"dangling", outside.filePath("created.m4a")},
        {"existing empty file", outside.filePath("empty.odt")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("L%1.m4a").arg(n++));
        ASSERT_TRUE(QFile::link(c.target, path));
        const auto before = folderSnapshot(outside.path());
        QString error;
        auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
        ASSERT_TRUE(w) << error.toStdString();
        writeSeconds(*w, 16000, 1, 1.0, 0.3f);
        ASSERT_TRUE(w->finish(&error)) << error.toStdString();
        EXPECT_EQ(folderSnapshot(outside.path()), before);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_NEAR(probe(path)->duration, 1.0, 0.1);
        const auto aside = QDir(dir.path()).entryInfoList({QFileInfo(path).completeBaseName() + ".link-*.m4a"}, QDir::Files | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(aside.first().isSymLink());
        EXPECT_EQ(aside.first().symLinkTarget(), c.target);
    }

    // Joining an earlier stretch writes a temporary file beside it: a link there is not followed.
    const QString path = dir.filePath("J.m4a");
    {
        QString error;
        auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
        ASSERT_TRUE(w) << error.toStdString();
        writeSeconds(*w, 16000, 1, 1.0, 0.3f);
        ASSERT_TRUE(w->finish());
    }
    const double firstStretch = probe(path)->duration;
    ASSERT_TRUE(QFile::link(outside.filePath("joined.m4a"), path + ".joining"));
    const auto before = folderSnapshot(outside.path());
    QString error;
    auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
    ASSERT_TRUE(w) << error.toStdString();
    writeSeconds(*w, 16000, 1, 1.0, 0.3f);
    ASSERT_TRUE(w->finish());
    EXPECT_EQ(folderSnapshot(outside.path()), before);
    EXPECT_NEAR(probe(path)->duration, 2 * firstStretch, 0.05);
}

TEST(AudioFileWriter, RecordingsAreOwnerOnlyAndAPipeUnderTheNameIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("P.m4a");
    {
        QString error;
        auto w = AudioFileWriter::create(path, AudioFormat::standardFloat(16000, 1), &error);
        ASSERT_TRUE(w) << error.toStdString();
        writeSeconds(*w, 16000, 1, 0.5, 0.3f);
        ASSERT_TRUE(w->finish());
    }
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    const QString pipe = dir.filePath("Q.m4a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString error;
    EXPECT_FALSE(AudioFileWriter::create(pipe, AudioFormat::standardFloat(16000, 1), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A device under the name is now refused before anything is written, so a disk that refuses the
// data is stood in for by a file size limit: the failure still comes back with a reason.
TEST(AudioFileWriter, ADiskThatRefusesTheDataIsReported)
{
    QTemporaryDir dir;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    struct rlimit limit = saved;
    limit.rlim_cur = 8 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    });
    QString error;
    auto w = AudioFileWriter::create(dir.filePath("F.m4a"), AudioFormat::standardFloat(16000, 1), &error);
    ASSERT_TRUE(w) << error.toStdString();  // the header fits; the audio does not
    bool failed = false;
    for (int i = 0; i < 80 && !failed; ++i)
        failed = !w->write(*sine(16000, 1, 4096, 440, 0.5f), &error);
    if (!failed)
        failed = !w->finish(&error);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(error.isEmpty());
}
