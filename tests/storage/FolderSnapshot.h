#pragma once

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QString>

// Everything under a folder as seen without following links (each entry's kind, size, content
// time and link target), so that a test can show that nothing there was deleted, created or
// written.
inline QMap<QString, QString> folderSnapshot(const QString& root)
{
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString kind = info.isSymLink() ? QStringLiteral("link→") + info.symLinkTarget() : info.isDir() ? QStringLiteral("dir") : QStringLiteral("file");
        if (!info.isSymLink() && info.isFile())
            kind += QStringLiteral(" %1 bytes, %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
        out.insert(path.mid(root.size()), kind);
    }
    return out;
}
