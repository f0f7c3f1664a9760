#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Instant.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "speech/SpeakerDiarizationService.h"
#include "storage/RecordingFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Uuid, ParsesOnlyTheCanonicalFormAndWritesUpperCase)
{
    const QString upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    ASSERT_TRUE(Uuid::parse(QStringView(upper)));
    EXPECT_EQ(Uuid::toText(*Uuid::parse(QStringView(upper))), upper);
    EXPECT_EQ(Uuid::parse(QStringView(upper.toLower())), Uuid::parse(QStringView(upper)));
    for (const QString& bad : {QString("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"), QString("E621E1F8C36C495A93FC0C247A3E6E5F"),
                              QString("E621E1F8-C36C-495A-93FC-0C247A3E6E5"), QString("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                              QString("not-a-uuid"), QString()}) {
        EXPECT_FALSE(Uuid::parse(QStringView(bad))) << bad.toStdString();
        EXPECT_FALSE(Uuid::parse(QByteArrayView(bad.toUtf8()))) << bad.toStdString();
    }
}

TEST(Instant, ConvertsBetweenTheTwoTimeBases)
{
    const Instant t = Instant::fromSecondsSince1970(1.5);
    EXPECT_DOUBLE_EQ(t.secondsSince2001(), 1.5 - 978307200.0);
    EXPECT_LT(t.secondsSince2001(), 0.0);
    EXPECT_EQ(Instant::fromSecondsSince2001(0).secondsSince1970, 978307200.0);
}

TEST(Json, RequiredAndOptionalKeysAreStrict)
{
    const QJsonObject o = Json::parseObject(R"({"s":"x","n":2,"b":true,"nul":null,"i":3.5})");
    EXPECT_EQ(Json::requireString(o, QLatin1StringView("s")), "x");
    EXPECT_THROW(Json::requireString(o, QLatin1StringView("n")), Json::Error);
    EXPECT_THROW(Json::requireString(o, QLatin1StringView("missing")), Json::Error);
    EXPECT_THROW(Json::requireBool(o, QLatin1StringView("n")), Json::Error);
    EXPECT_THROW(Json::requireInteger(o, QLatin1StringView("i")), Json::Error);
    EXPECT_EQ(Json::requireInteger(o, QLatin1StringView("n")), 2);
    EXPECT_FALSE(Json::optionalString(o, QLatin1StringView("nul")));
    EXPECT_FALSE(Json::optionalString(o, QLatin1StringView("missing")));
    EXPECT_THROW(Json::optionalString(o, QLatin1StringView("b")), Json::Error);
    EXPECT_THROW(Json::parseArray("{}"), Json::Error);
    EXPECT_THROW(Json::parseObject("[1"), Json::Error);
    EXPECT_THROW(Json::number(std::nan("")), Json::Error);
}

TEST(Json, Utf8Checks)
{
    EXPECT_TRUE(Json::isValidUtf8("plain \xC3\xA9"));
    EXPECT_FALSE(Json::isValidUtf8("\xC3("));
    EXPECT_FALSE(Json::isValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
    QString lone;
    lone.append(QChar(0xD800));
    EXPECT_FALSE(Json::hasUtf8Form(lone));
    EXPECT_TRUE(Json::hasUtf8Form(QString::fromUtf8("\xF0\x9F\x8E\x99 ok")));
}

TEST(AppPaths, ApplicationFolderIsPrivate)
{
    const auto folder = AppPaths::applicationFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->endsWith("/com.taldrix.lirra-notes"));
    ASSERT_TRUE(AppPaths::makePrivateFolder(*folder));
    const QFileInfo info(*folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::ExeOther), QFile::Permissions());
}

// A link planted in place of a private folder is refused: the app neither follows it nor changes
// the mode of what it leads to.
TEST(AppPaths, ALinkInPlaceOfAPrivateFolderIsRefused)
{
    QTemporaryDir app;
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::setPermissions(outside.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString link = app.filePath("recordings");
    ASSERT_TRUE(QFile::link(outside.path(), link));
    const auto before = QFileInfo(outside.path()).permissions();
    QString error;
    EXPECT_FALSE(AppPaths::makePrivateFolder(link, &error));
    EXPECT_TRUE(error.contains("is a symbolic link")) << error.toStdString();
    EXPECT_EQ(QFileInfo(outside.path()).permissions(), before);

    QFile::remove(link);
    ASSERT_TRUE(QFile::link(outside.filePath("missing"), link));  // dangling: nothing is created there
    EXPECT_FALSE(AppPaths::makePrivateFolder(link, &error));
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("missing")));
}

namespace {

// The app's data folder under a data home of the test's own, restored afterwards.
struct DataHome {
    QTemporaryDir root;
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    QString home = root.filePath("data");
    QString outside = root.filePath("outside");  // where a planted link leads

    DataHome()
    {
        QDir().mkpath(home);
        QDir().mkpath(outside);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", saved); }
    QString app() const { return *AppPaths::applicationFolder(); }
    QStringList outsideEntries() const
    {
        QStringList out;
        QDirIterator it(outside, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(outside).relativeFilePath(it.next());
        out.sort();
        return out;
    }
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

}  // namespace

// Every level from the app's folder down is the app's own: a link planted at any of them is
// refused by every maker of a folder there, and nothing is created, re-moded or deleted where
// it leads.
TEST(AppPaths, ALinkAtAnyLevelTheAppOwnsIsRefused)
{
    struct Case {
        const char* link;    // planted in place of this folder, relative to the app folder
        const char* target;  // then this folder is made, relative to the app folder
    };
    const Case cases[] = {
        {"", "recordings"},
        {"", "whisper-models"},
        {"", "classical-diarizer"},
        {"", ""},
        {"recordings", "recordings"},
        {"whisper-models", "whisper-models"},
        {"classical-diarizer", "classical-diarizer"},
        {"whisper-models", "whisper-models/ggml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        DataHome data;
        QDir().mkpath(data.outside + "/recordings");
        ASSERT_TRUE(::chmod(QFile::encodeName(data.outside).constData(), 0755) == 0);
        const QString linkPath = QString(c.link).isEmpty() ? data.app() : data.app() + "/" + c.link;
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        ASSERT_TRUE(QFile::link(data.outside, linkPath));
        const QStringList before = data.outsideEntries();
        const QString target = QString(c.target).isEmpty() ? data.app() : data.app() + "/" + c.target;
        QString error;
        EXPECT_FALSE(AppPaths::makePrivateFolder(target, &error));
        EXPECT_TRUE(error.contains("is a symbolic link")) << error.toStdString();
        EXPECT_EQ(AppPaths::openPrivateFolder(target, false), -1);
        EXPECT_EQ(data.outsideEntries(), before);
        EXPECT_EQ(modeOf(data.outside), mode_t(0755));
    }
}

TEST(AppPaths, FoldersMadeInTheAppFolderAreOwnerOnlyAtEveryLevel)
{
    DataHome data;
    // The user's own data home may be a link (a home on another disk): it is followed.
    const QString realHome = data.root.filePath("disk/share");
    QDir().mkpath(realHome);
    QDir(data.home).removeRecursively();
    ASSERT_TRUE(QFile::link(realHome, data.home));
    const QString deep = data.app() + "/whisper-models/ggml";
    ASSERT_TRUE(AppPaths::makePrivateFolder(deep));
    for (const QString& level : {data.app(), data.app() + "/whisper-models", deep})
        EXPECT_EQ(modeOf(level), mode_t(0700)) << level.toStdString();
    EXPECT_TRUE(QFileInfo(realHome + "/com.taldrix.lirra-notes/whisper-models/ggml").isDir());
    // An existing folder of the app's is tightened, at every level down to the one asked for.
    ASSERT_EQ(::chmod(QFile::encodeName(data.app()).constData(), 0755), 0);
    ASSERT_TRUE(AppPaths::makePrivateFolder(*AppPaths::recordingsFolder()));
    EXPECT_EQ(modeOf(data.app()), mode_t(0700));
    EXPECT_EQ(modeOf(*AppPaths::recordingsFolder()), mode_t(0700));
    // Opening without creating: an existing folder opens, a missing one does not appear.
    const int fd = AppPaths::openPrivateFolder(deep, false);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(AppPaths::openPrivateFolder(data.app() + "/missing", false), -1);
    EXPECT_FALSE(QFileInfo::exists(data.app() + "/missing"));
}

// The speaker diarizer's folder is made as the others: 0700, never through a link.
TEST(AppPaths, TheDiarizerFolderIsPrivateAndNeverALink)
{
    DataHome data;
    const auto load = [](SpeakerDiarizationService& service) {
        auto task = service.loadModels();
        EXPECT_TRUE(waitUntil([&] { return task.isReady(); }, 10000));
    };
    {
        SpeakerDiarizationService service([](const QString&) { return std::shared_ptr<DiarizationEngine>(); });
        load(service);
        EXPECT_EQ(modeOf(data.app() + "/classical-diarizer"), mode_t(0700));
        EXPECT_EQ(modeOf(data.app()), mode_t(0700));
    }
    QDir(data.app()).removeRecursively();
    ASSERT_TRUE(QFile::link(data.outside, data.app()));
    int made = 0;
    SpeakerDiarizationService service([&](const QString&) {
        ++made;
        return std::shared_ptr<DiarizationEngine>();
    });
    load(service);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(data.outsideEntries().isEmpty());
    EXPECT_FALSE(service.isModelLoading);
}

// What the app stores counts every file in its folder, at every level, and nothing a link
// leads to; an app folder that is a link counts as nothing known.
TEST(AppPaths, StoredBytesCountEveryFileOfTheAppAndNothingALinkLeadsTo)
{
    DataHome data;
    auto write = [](const QString& path, qint64 bytes) { ASSERT_TRUE(writeFileOfSize(path, bytes)) << path.toStdString(); };
    EXPECT_EQ(AppPaths::storedBytes(data.app()), std::nullopt);  // not made yet
    write(data.app() + "/lirra.sqlite3", 94000);
    write(data.app() + "/lirra.sqlite3-wal", 4000);
    write(data.app() + "/recordings/A.m4a", 5000);
    write(data.app() + "/whisper-models/ggml-tiny.bin", 300000);
    write(data.app() + "/whisper-models/ggml-base.bin.part", 700);
    write(data.app() + "/classical-diarizer/deep/er/state", 300);
    write(data.outside + "/big", 9000000);
    ASSERT_TRUE(QFile::link(data.outside + "/big", data.app() + "/recordings/B.m4a"));
    ASSERT_TRUE(QFile::link(data.outside, data.app() + "/whisper-models/elsewhere"));
    EXPECT_EQ(AppPaths::storedBytes(data.app()), std::optional<qint64>(94000 + 4000 + 5000 + 300000 + 700 + 300));
    EXPECT_EQ(AppPaths::storedBytes(data.app() + "/recordings"), std::optional<qint64>(5000));

    QDir(data.app()).removeRecursively();
    ASSERT_TRUE(QFile::link(data.outside, data.app()));
    EXPECT_EQ(AppPaths::storedBytes(data.app()), std::nullopt);
}

// Deleting a meeting's recording never deletes through a linked app folder.
TEST(AppPaths, ARecordingIsNeverDeletedThroughALinkedAppFolder)
{
    DataHome data;
    QDir().mkpath(data.outside + "/recordings");
    const QUuid id = QUuid::createUuid();
    const QString victim = data.outside + "/recordings/" + Uuid::toText(id) + ".m4a";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's audio");
    }
    ASSERT_TRUE(QFile::link(data.outside, data.app()));
    EXPECT_NE(RecordingFiles::remove(id, std::nullopt), RecordingFiles::Removal::removed);
    EXPECT_TRUE(QFileInfo::exists(victim));
}

// The settings file is the user's alone whatever the umask, and stays so when rewritten.
TEST(AppPaths, TheSettingsFileIsPrivate)
{
    const QString file = QSettings(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes")).fileName();
    QDir(QFileInfo(file).path()).removeRecursively();
    const mode_t old = ::umask(0);
    {
        UserSettings settings;
        settings.setAudioSource(AudioSourceSetting::micOnly);
    }
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(file).path()), mode_t(0700));
    // A file left readable by others is tightened.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    ASSERT_TRUE(AppPaths::makeSettingsFilePrivate(file));
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_EQ(UserSettings().audioSource(), AudioSourceSetting::micOnly);
    ::umask(old);
}

namespace {
LIRRA_LOGGING_CATEGORY(lcLoggingTest, "LoggingTest")
}  // namespace

// A run prints no debug lines (one per transcript segment, per utterance): every category of
// the app logs Info and above, and debug only where QT_LOGGING_RULES asks for it.
TEST(Logging, TheAppsCategoriesLogInfoAndAboveUnlessTheRulesAskForMore)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "this run's environment sets logging rules";
    const QLoggingCategory* categories[] = {
        &lcTranscriptionCoordinator(), &lcSpeakerDiarization(), &lcAudioCapture(), &lcSystemAudioCapture(),
        &lcRecordingCoordinator(),     &lcWhisperSpeechService(), &lcMeetingLifecycle(), &lcDatabase(),
        &lcApp(),                      &lcLoggingTest(),  // what every other file of the app defines with the macro
    };
    for (const QLoggingCategory* category : categories) {
        SCOPED_TRACE(category->categoryName());
        EXPECT_FALSE(category->isDebugEnabled());
        EXPECT_TRUE(category->isInfoEnabled());
        EXPECT_TRUE(category->isWarningEnabled());
        EXPECT_TRUE(category->isCriticalEnabled());
    }

    QLoggingCategory::setFilterRules(QStringLiteral("com.taldrix.lirra-notes.TranscriptionCoordinator.debug=true\n"
                                                    "com.taldrix.lirra-notes.LoggingTest.debug=true"));
    EXPECT_TRUE(lcTranscriptionCoordinator().isDebugEnabled());
    EXPECT_TRUE(lcLoggingTest().isDebugEnabled());
    EXPECT_FALSE(lcSpeakerDiarization().isDebugEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("com.taldrix.lirra-notes.*.info=false"));
    EXPECT_FALSE(lcDatabase().isInfoEnabled());
    EXPECT_TRUE(lcDatabase().isWarningEnabled());
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lcTranscriptionCoordinator().isDebugEnabled());
    EXPECT_TRUE(lcDatabase().isInfoEnabled());
}
