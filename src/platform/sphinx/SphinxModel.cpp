/*
 * Finds the PocketSphinx model files of a locale under a model root and checks them before a
 * decoder sees them. supportedLocale picks a locale from the known-model table and the root's
 * folder names. forLocale maps that locale to a folder and file paths, falling back to any file of
 * the right kind. isInstalled checks that the files exist, and looksLoadable checks that their
 * first bytes look right.
 */
#include "platform/sphinx/SphinxModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

// Ties a locale to its folder under the model root and to the package that ships it; debianPackage
// stays empty for locales not listed.
struct KnownModel {
    const char* locale;
    const char* folder;
    const char* package;
};

// Models Debian packages; others count when their folder is present.
constexpr std::array<KnownModel, 1> kKnownModels{{{"en-US", "en-us", "pocketsphinx-en-us"}}};

// "en-us" -> "en-US"; anything else unchanged.
QString localeOfFolder(const QString& name)
{
    // Only two dash-separated parts, the first at least two characters and the second exactly two,
    // give a locale, e.g. "de-de" gives "de-DE"; "zh" or "en-us-adapt" give an empty string, which
    // supportedLocale skips.
    const auto parts = name.split(QLatin1Char('-'));
    if (parts.size() == 2 && parts[0].size() >= 2 && parts[1].size() == 2)
        return parts[0].toLower() + QLatin1Char('-') + parts[1].toUpper();
    return {};
}

// Files only, sorted by name, so the result is the alphabetically first match whose name lacks
// `excluding`; empty when nothing matches.
QString firstMatch(const QDir& dir, const QString& pattern, const QString& excluding = {})
{
    for (const auto& name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        if (excluding.isEmpty() || !name.contains(excluding))
            return dir.filePath(name);
    }
    return {};
}

}  // namespace

QString SphinxModel::modelRoot()
{
    const QByteArray overridden = qgetenv("LIRRA_SPHINX_MODEL_DIR");
    return overridden.isEmpty() ? QStringLiteral(LIRRA_POCKETSPHINX_MODELDIR) : QString::fromLocal8Bit(overridden);
}

std::optional<QString> SphinxModel::supportedLocale(const QLocale& locale, const QString& root)
{
    QStringList candidates;
    for (const auto& known : kKnownModels)
        candidates << QString::fromLatin1(known.locale);
    // Known locales come first, then folder locales in name order without duplicates, so a known
    // model wins when several candidates fit.
    for (const auto& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folderLocale = localeOfFolder(name);
        if (!folderLocale.isEmpty() && !candidates.contains(folderLocale))
            candidates << folderLocale;
    }

    // The C/POSIX locale is the unconfigured one; its conventions are American English.
    const QLocale wanted = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    // A locale named by language alone takes the first candidate of that language, whatever its
    // region; otherwise the territory must match too, so wanting "de-AT" with only a "de-de"
    // folder gives none.
    const bool anyRegion = wanted.bcp47Name().indexOf(QLatin1Char('-')) < 0;
    for (const auto& candidate : candidates) {
        const QLocale offered(candidate);
        if (offered.language() != wanted.language())
            continue;
        if (anyRegion || offered.territory() == wanted.territory())
            return candidate;
    }
    return std::nullopt;
}

SphinxModel SphinxModel::forLocale(const QString& supportedLocale, const QString& root)
{
    SphinxModel model;
    model.locale = supportedLocale;
    QString folderName = supportedLocale.toLower();
    for (const auto& known : kKnownModels) {
        if (supportedLocale == QLatin1String(known.locale)) {
            folderName = QString::fromLatin1(known.folder);
            model.debianPackage = QString::fromLatin1(known.package);
        }
    }
    const QDir dir(QDir(root).filePath(folderName));
    model.folder = dir.path();
    model.acousticModel = dir.filePath(folderName);
    // The acoustic model is first sought in a subfolder named like the model folder; failing that,
    // subfolders holding an mdef are taken in name order and the last one wins, as the loop does
    // not stop.
    if (!QFileInfo::exists(QDir(model.acousticModel).filePath(QStringLiteral("mdef")))) {
        for (const auto& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (QFileInfo::exists(QDir(dir.filePath(sub)).filePath(QStringLiteral("mdef"))))
                model.acousticModel = dir.filePath(sub);
        }
    }
    model.languageModel = dir.filePath(folderName + QStringLiteral(".lm.bin"));
    // Falls back to any binary model whose name lacks "-phone"; the dictionary below falls back to
    // the first .dict file. Either ends up empty when nothing is found, which isInstalled rejects.
    if (!QFileInfo::exists(model.languageModel))
        model.languageModel = firstMatch(dir, QStringLiteral("*.lm.bin"), QStringLiteral("-phone"));
    model.dictionary = dir.filePath(QStringLiteral("cmudict-") + folderName + QStringLiteral(".dict"));
    if (!QFileInfo::exists(model.dictionary))
        model.dictionary = firstMatch(dir, QStringLiteral("*.dict"));
    return model;
}

bool SphinxModel::isInstalled() const
{
    static const char* const acousticFiles[] = {"mdef", "means", "variances", "transition_matrices", "feat.params"};
    if (languageModel.isEmpty() || dictionary.isEmpty() || !QFileInfo(languageModel).isFile() ||
        !QFileInfo(dictionary).isFile())
        return false;
    const QDir acoustic(acousticModel);
    for (const char* name : acousticFiles) {
        if (!QFileInfo(acoustic.filePath(QString::fromLatin1(name))).isFile())
            return false;
    }
    return true;
}

namespace {

QByteArray head(const QString& path, qint64 bytes)
{
    // A file that cannot be opened reads as empty, so it fails every header test below.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

}  // namespace

bool SphinxModel::looksLoadable(QString* problem) const
{
    const QDir acoustic(acousticModel);
    auto fail = [&](const QString& path) {
        if (problem)
            *problem = QStringLiteral("%1 is not a PocketSphinx model file").arg(path);
        return false;
    };
    const QString mdef = acoustic.filePath(QStringLiteral("mdef"));
    const QByteArray mdefHead = head(mdef, 8);
    // The model definition may be binary or text; the three parameter files must each open with
    // the same three-byte header.
    if (!mdefHead.startsWith("BMDF") && !mdefHead.startsWith("0.3"))
        return fail(mdef);
    for (const char* name : {"means", "variances", "transition_matrices"}) {
        const QString path = acoustic.filePath(QString::fromLatin1(name));
        if (!head(path, 3).startsWith("s3\n"))
            return fail(path);
    }
    const QByteArray lm = head(languageModel, 4096);
    if (!lm.startsWith("Trie Language Model") && !lm.startsWith("Darpa Trigram LM") && !lm.contains("\\data\\"))
        return fail(languageModel);
    // A dictionary line is a word and its phones.
    const QByteArray firstLine = head(dictionary, 512).split('\n').first().simplified();
    // simplified() folds tabs and runs of spaces into single spaces, so "hello HH AH L OW" gives
    // five fields; an empty file, or a word with no phones, gives one field and fails.
    if (firstLine.split(' ').size() < 2)
        return fail(dictionary);
    return true;
}
