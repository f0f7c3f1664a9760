/*
 * Tests how SphinxModel finds a speech model for a locale under a root folder. It covers which
 * locales count as supported, when a model counts as installed, which package is suggested when
 * one is missing, and a check that rejects malformed model files before the decoder loads them.
 * Each test builds the folder layout it needs with empty files in a temporary root. Calls without
 * a root look at the model installed on the system.
 */
#include "platform/sphinx/SphinxModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates an empty file and its parent folders. An ASSERT failure here returns only from this
// helper, and the test then goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(SphinxModel, SupportedLocaleMatchesLanguageAndRegion)
{
    QTemporaryDir emptyRoot;
    struct Case {
        QLocale locale;
        std::optional<QString> expected;
    };
    // en-US is supported even with an empty root. A locale with no region matches any region of
    // its language, and the C locale counts as en-US. A region that is given must match, so en_GB
    // and de_DE are refused.
    const Case cases[] = {
        {QLocale(QStringLiteral("en_US")), QStringLiteral("en-US")},
        {QLocale(QStringLiteral("en")), QStringLiteral("en-US")},  // no region: any region of the language
        {QLocale::c(), QStringLiteral("en-US")},
        {QLocale(QStringLiteral("en_GB")), std::nullopt},
        {QLocale(QStringLiteral("de_DE")), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SphinxModel::supportedLocale(c.locale, emptyRoot.path()), c.expected) << qPrintable(c.locale.bcp47Name());
}

TEST(SphinxModel, FolderOfAnotherLocaleMakesItSupportedAndInstalledWhenComplete)
{
    QTemporaryDir root;
    // The folder name is the lower-case form of the tag: "de-de" makes de-DE supported.
    const QString folder = root.filePath(QStringLiteral("de-de"));
    EXPECT_EQ(SphinxModel::supportedLocale(QLocale(QStringLiteral("de_DE")), root.path()), std::nullopt);
    QDir().mkpath(folder);
    ASSERT_EQ(SphinxModel::supportedLocale(QLocale(QStringLiteral("de_DE")), root.path()), QStringLiteral("de-DE"));

    // Supported but without files: not installed, and Debian has no package for it.
    auto model = SphinxModel::forLocale(QStringLiteral("de-DE"), root.path());
    EXPECT_FALSE(model.isInstalled());
    EXPECT_TRUE(model.debianPackage.isEmpty());

    // The five acoustic files plus the language model are still not enough; the dictionary is
    // missing.
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "feat.params"})
        touch(folder + QStringLiteral("/acoustic/") + QString::fromLatin1(name));
    touch(folder + QStringLiteral("/de-de.lm.bin"));
    model = SphinxModel::forLocale(QStringLiteral("de-DE"), root.path());
    EXPECT_FALSE(model.isInstalled()) << "no dictionary yet";
    touch(folder + QStringLiteral("/voxforge-de.dict"));
    model = SphinxModel::forLocale(QStringLiteral("de-DE"), root.path());
    EXPECT_TRUE(model.isInstalled());
    // Once complete, the paths point into the locale's own folder: acoustic/ and voxforge-de.dict.
    EXPECT_EQ(model.acousticModel, folder + QStringLiteral("/acoustic"));
    EXPECT_EQ(model.dictionary, folder + QStringLiteral("/voxforge-de.dict"));
}

TEST(SphinxModel, DebianEnglishModelIsInstalledAndMissingOneIsNot)
{
    const auto installed = SphinxModel::forLocale(QStringLiteral("en-US"));
    EXPECT_TRUE(installed.isInstalled()) << qPrintable(installed.folder);
    EXPECT_EQ(installed.debianPackage, QStringLiteral("pocketsphinx-en-us"));

    QTemporaryDir emptyRoot;
    const auto missing = SphinxModel::forLocale(QStringLiteral("en-US"), emptyRoot.path());
    EXPECT_FALSE(missing.isInstalled());
    EXPECT_EQ(missing.debianPackage, QStringLiteral("pocketsphinx-en-us"));
}

TEST(SphinxModel, MalformedFilesAreCaughtBeforeTheDecoderSeesThem)
{
    QString problem;
    // The system's own en-US model has to pass, or the negative case below would prove nothing.
    EXPECT_TRUE(SphinxModel::forLocale(QStringLiteral("en-US")).looksLoadable(&problem)) << qPrintable(problem);

    // The decoder would end the process on these.
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("en-us"));
    // The en-US layout puts its acoustic files under en-us/ and uses cmudict-en-us.dict, unlike
    // the de-de layout above. All files are empty.
    for (const char* name : {"en-us/mdef", "en-us/means", "en-us/variances", "en-us/transition_matrices",
                             "en-us/feat.params", "en-us.lm.bin", "cmudict-en-us.dict"})
        touch(folder + QLatin1Char('/') + QString::fromLatin1(name));
    const auto empty = SphinxModel::forLocale(QStringLiteral("en-US"), root.path());
    ASSERT_TRUE(empty.isInstalled());
    // The files exist, so isInstalled() is true, but empty files fail the content check, and
    // `problem` names mdef.
    EXPECT_FALSE(empty.looksLoadable(&problem));
    EXPECT_TRUE(problem.endsWith(QStringLiteral("mdef is not a PocketSphinx model file"))) << qPrintable(problem);
}
