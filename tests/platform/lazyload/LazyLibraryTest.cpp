#include "HiddenLibraries.h"
#include "LazyTestLibrary.h"
#include "platform/lazyload/LazyLibrary.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <cblas.h>
extern "C" {
#include <libavutil/avutil.h>
}

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {
constexpr const char* kTestLibrary = "liblirra_lazy_testlib.so";
constexpr const char* kTestGroup = "lirra_lazy_testlib_stubs";

QStringList loadedLazyLibraries()
{
    QStringList loaded;
    for (int i = 0; i < LazyLibraries::count(); ++i) {
        if (LazyLibraries::isLoaded(LazyLibraries::sonameAt(i)))
            loaded << QString::fromLatin1(LazyLibraries::sonameAt(i));
    }
    return loaded;
}

int twice(int x)
{
    return 2 * x;
}
}  // namespace

// The app starts without its recording, calendar and speech libraries (nor what they bring):
// the list of what the program loads at start-up holds none of them.
TEST(LazyLibrary, TheAppLoadsNoneOfItsLazyLibrariesAtStartUp)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(LIRRA_APP_BINARY)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(loaded.contains("libQt6Core.so.6")) << loaded.toStdString();
    for (const char* soname : {"libavformat.so", "libavcodec.so", "libswresample.so", "libavutil.so", "libecal-2.0.so",
                               "libedataserver-1.2.so", "libical-glib.so", "libpocketsphinx.so", "libsphinxbase.so",
                               "libopenblas.so"})
        EXPECT_FALSE(loaded.contains(QString::fromLatin1(soname))) << soname;
}

// Each test runs in a process of its own (CTest), so "before the first call" is this process's.
TEST(LazyLibrary, NoneIsLoadedBeforeItsFirstCallAndOnlyTheCalledOneAfterIt)
{
    QStringList known;
    for (int i = 0; i < LazyLibraries::count(); ++i)
        known << QString::fromLatin1(LazyLibraries::sonameAt(i));
    // This program's recording library (and the test's own) go through stubs.
    for (const char* soname : {"libavformat.so.59", "libavutil.so.57", kTestLibrary})
        EXPECT_TRUE(known.contains(QString::fromLatin1(soname))) << soname << " in " << known.join(' ').toStdString();
    EXPECT_EQ(loadedLazyLibraries(), QStringList());

    EXPECT_EQ(lazy_test_add(2, 3), 5);
    EXPECT_EQ(loadedLazyLibraries(), QStringList{kTestLibrary});
    EXPECT_EQ(lazy_test_loads(), 1);
}

TEST(LazyLibrary, EveryKindOfCallArrivesIntactFirstAndLaterTime)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first call (through the loader)" : "later call (straight through)");
        EXPECT_EQ(lazy_test_add(-7, 3), -4);
        const double many = lazy_test_many(1, 2, 3, 4, 5, 6, 7, 8, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0);
        double expected = 0;
        for (int i = 1; i <= 8; ++i)
            expected += i * i;
        for (int i = 0; i < 10; ++i)
            expected += (1.5 + i) * (0.5 * (i + 1));
        EXPECT_DOUBLE_EQ(many, expected);
        EXPECT_DOUBLE_EQ(lazy_test_sum(3, 1.0, 10.0, 100.0), 1.0 + 20.0 + 300.0);
        EXPECT_DOUBLE_EQ(lazy_test_sum(0), 0.0);
        const lazy_test_triple t = lazy_test_triple_of(11);
        EXPECT_EQ(t.a, 11);
        EXPECT_EQ(t.b, 22);
        EXPECT_EQ(t.c, 33);
        EXPECT_EQ(lazy_test_call(&twice, 20), 41);
        EXPECT_FLOAT_EQ(lazy_test_scale(1.25f, -4.0f), -5.0f);
    }
    EXPECT_EQ(lazy_test_loads(), 1);
}

TEST(LazyLibrary, FirstCallsFromManyThreadsAtOnceOpenTheLibraryOnce)
{
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<long> results(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            results[size_t(i)] = lazy_test_racy(i);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[size_t(i)], 7L * i);
    EXPECT_EQ(lazy_test_loads(), 1);
}

// What a recording needs is opened by the warm-up; the Whisper engine's maths waits for the
// engine's first use. (Where the system's BLAS is OpenBLAS itself, as Debian's alternatives
// choose once it is installed, PocketSphinx brings it in as its own dependency: the warm-up
// then finds it loaded, but has not opened it for the engine.)
TEST(LazyLibrary, TheWarmUpOpensWhatRecordingsNeedAndNothingElse)
{
    bool blasHasStubs = false;
    for (int i = 0; i < LazyLibraries::count(); ++i)
        blasHasStubs = blasHasStubs || std::string_view(LazyLibraries::sonameAt(i)) == "libopenblas.so.0";
    ASSERT_TRUE(blasHasStubs);
    LazyLibraries::warmUp();
    EXPECT_TRUE(LazyLibraries::isLoaded("libavformat.so.59"));
    EXPECT_TRUE(LazyLibraries::isLoaded("libavutil.so.57"));
    EXPECT_TRUE(LazyLibraries::hasOpened("libavformat.so.59"));
    EXPECT_FALSE(LazyLibraries::hasOpened("libopenblas.so.0"));
    EXPECT_FALSE(LazyLibraries::isLoaded(kTestLibrary));
}

// The app's own lazily opened libraries are found where the build found them, and their
// functions answer through the stubs.
TEST(LazyLibrary, TheAppsLibrariesOpenAndAnswer)
{
    for (int i = 0; i < LazyLibraries::count(); ++i)
        EXPECT_TRUE(LazyLibraries::open(LazyLibraries::sonameAt(i))) << LazyLibraries::sonameAt(i);
    EXPECT_FALSE(LazyLibraries::open("libnot-a-lazy-library.so.1"));

    EXPECT_EQ(avutil_version(), unsigned(LIBAVUTIL_VERSION_INT));
    const float x[] = {1, 2, 3}, y[] = {4, 5, 6};
    EXPECT_FLOAT_EQ(cblas_sdot(3, x, 1, y, 1), 32.0f);
}

// A library that is not installed is reported, with the loader's reason, instead of ending the
// program; it is tried again on the next ask, and once it is there its functions answer.
TEST(LazyLibrary, ALibraryThatCannotBeOpenedIsReportedAndTriedAgain)
{
    std::optional<HiddenLibraries> hidden(std::in_place, std::initializer_list<const char*>{kTestGroup});
    ASSERT_HIDDEN(*hidden);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto missing = LazyLibraries::unopened(kTestGroup);
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].soname, kTestLibrary);
        EXPECT_EQ(missing[0].package, "");  // a library of this build belongs to no package
        EXPECT_NE(missing[0].reason.find("No such file"), std::string::npos) << missing[0].reason;
    }
    EXPECT_FALSE(LazyLibraries::hasOpened(kTestLibrary));
    EXPECT_EQ(MissingLibraries::of({kTestGroup})->installAdvice(), QStringLiteral("Install the library liblirra_lazy_testlib.so."));

    hidden.reset();
    EXPECT_TRUE(LazyLibraries::unopened(kTestGroup).empty());
    EXPECT_FALSE(MissingLibraries::of({kTestGroup}));
    EXPECT_EQ(lazy_test_add(2, 3), 5);
    EXPECT_EQ(lazy_test_loads(), 1);
}

// The groups the code checks by name are the groups the build declared, every library of the
// app is in one of them, and the build found the package of each (the messages name it).
TEST(LazyLibrary, EveryAppLibraryIsInAGroupTheCodeChecksAndKnowsItsPackage)
{
    const QStringList checked{LazyLibraryGroup::audioConversion, LazyLibraryGroup::audioFiles,
                              LazyLibraryGroup::speechRecognizer, LazyLibraryGroup::whisperMaths,
                              LazyLibraryGroup::calendars};
    QStringList declared;
    for (int i = 0; i < LazyLibraries::count(); ++i) {
        const QString group = QString::fromLatin1(LazyLibraries::groupAt(i));
        if (group == QLatin1String(kTestGroup))
            continue;
        declared << group;
        EXPECT_TRUE(checked.contains(group)) << LazyLibraries::sonameAt(i) << " is in " << group.toStdString();
        EXPECT_STRNE(LazyLibraries::packageAt(i), "") << LazyLibraries::sonameAt(i);
    }
    for (const QString& group : checked)
        EXPECT_TRUE(declared.contains(group)) << group.toStdString();
}

// The advice names each package once, in the words a person reads.
TEST(LazyLibrary, TheAdviceNamesThePackagesToInstall)
{
    HiddenLibraries hidden{LazyLibraryGroup::speechRecognizer, LazyLibraryGroup::audioFiles};
    ASSERT_HIDDEN(hidden);
    const auto missing = MissingLibraries::of({LazyLibraryGroup::speechRecognizer, LazyLibraryGroup::audioFiles});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->installAdvice(),
              QStringLiteral("Install the packages libpocketsphinx3, libsphinxbase3, libavformat59 and libavcodec59."));
    EXPECT_TRUE(missing->details().startsWith(QStringLiteral("libpocketsphinx.so.3: "))) << missing->details().toStdString();
    EXPECT_FALSE(MissingLibraries::of({LazyLibraryGroup::whisperMaths}));
}
