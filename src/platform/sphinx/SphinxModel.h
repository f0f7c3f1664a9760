#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// The PocketSphinx model files of one locale in the model folder (Debian's, or the one named by
// LIRRA_SPHINX_MODEL_DIR). Nothing can be installed at run time: a locale is "supported" when we
// know its model (Debian packages it) or a model folder exists for it, and "installed" when all
// of its files are present.
struct SphinxModel {
    QString locale;           // BCP 47, e.g. "en-US"
    QString folder;           // <model root>/en-us
    QString acousticModel;    // folder holding mdef, means, ...
    QString languageModel;    // binary trigram model
    QString dictionary;       // pronunciation dictionary
    QString debianPackage;    // the package that provides the files; empty when unknown

    // The model root: LIRRA_SPHINX_MODEL_DIR when set, else pocketsphinx's modeldir.
    static QString modelRoot();
    // The supported locale equivalent to `locale` (same language; same region when it names one),
    // or none. The C locale counts as en-US.
    static std::optional<QString> supportedLocale(const QLocale& locale, const QString& root = modelRoot());
    // The model of a supported locale (from supportedLocale).
    static SphinxModel forLocale(const QString& supportedLocale, const QString& root = modelRoot());

    bool isInstalled() const;
    // Whether each file starts as a PocketSphinx file of its kind. The decoder ends the whole
    // process on a malformed model file (its fatal-error path calls exit), so files are looked at
    // before it sees them; `problem` names the first file that fails. Cannot catch every damage.
    bool looksLoadable(QString* problem = nullptr) const;
};
