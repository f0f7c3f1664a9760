#pragma once

#include "platform/lazyload/LazyLibrary.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

// The lazily opened libraries a feature needs that cannot be opened, in the words of the
// feature's message: which packages to install, and for the log why each library failed.
// Asked before the feature calls into them (they are tried again on every ask).
class MissingLibraries {
public:
    // Nothing when every library of the groups opens (or the groups are linked as usual).
    static std::optional<MissingLibraries> of(std::initializer_list<const char*> groups)
    {
        MissingLibraries missing;
        for (const char* group : groups) {
            for (auto& library : LazyLibraries::unopened(group))
                missing.m_libraries.push_back(std::move(library));
        }
        if (missing.m_libraries.empty())
            return std::nullopt;
        return missing;
    }

    // "Install the package libx." or "Install the packages libx, liby and libz." A library whose
    // package the build did not know is named by its file ("Install the library libx.so.1.").
    QString installAdvice() const
    {
        QStringList packages;
        QStringList files;
        for (const auto& library : m_libraries) {
            QStringList& into = library.package.empty() ? files : packages;
            const QString name = QString::fromStdString(library.package.empty() ? library.soname : library.package);
            if (!into.contains(name))
                into << name;
        }
        QStringList sentences;
        if (!packages.isEmpty())
            sentences << (packages.size() == 1 ? QStringLiteral("Install the package ") : QStringLiteral("Install the packages "))
                    + listed(packages) + QLatin1Char('.');
        if (!files.isEmpty())
            sentences << (files.size() == 1 ? QStringLiteral("Install the library ") : QStringLiteral("Install the libraries "))
                    + listed(files) + QLatin1Char('.');
        return sentences.join(QLatin1Char(' '));
    }

    // "libx.so.1: <the loader's reason>; liby.so.2: ..." for the log.
    QString details() const
    {
        QStringList parts;
        for (const auto& library : m_libraries)
            parts << QString::fromStdString(library.soname) + QStringLiteral(": ") + QString::fromStdString(library.reason);
        return parts.join(QStringLiteral("; "));
    }

    const std::vector<LazyLibraries::Unopened>& libraries() const { return m_libraries; }

private:
    // "a", "a and b", "a, b and c".
    static QString listed(const QStringList& names)
    {
        if (names.size() == 1)
            return names.first();
        return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    }

    std::vector<LazyLibraries::Unopened> m_libraries;
};
