#include "NoteFormatting.h"

#include <QTextBoundaryFinder>

namespace NoteFormatting {

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString preview(const QString& text, qsizetype limit)
{
    // Only the start of a long note matters: analyse a prefix, wider until it holds one
    // character more than the limit (a boundary at the very end of a prefix may be a cut
    // through a character, so only boundaries before it count).
    qsizetype window = std::min(text.size(), limit * 4 + 8);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        qsizetype clusters = 0, cut = 0, pos = 0;
        bool more = false;
        while ((pos = finder.toNextBoundary()) != -1) {
            if (pos == 0)
                continue;
            ++clusters;
            if (clusters == limit)
                cut = pos;
            if (clusters == limit + 1) {
                more = window == text.size() || pos < window;
                break;
            }
        }
        if (more)
            return text.left(cut) + QStringLiteral("...");
        if (window == text.size())
            return text;
        window = std::min(text.size(), window * 2);
    }
}

QString firstLine(const QString& content)
{
    const qsizetype n = content.size();
    auto isSplit = [&](qsizetype i) { return content[i] == u'\n' && !(i > 0 && content[i - 1] == u'\r'); };
    qsizetype start = 0;
    while (start < n && isSplit(start))
        ++start;
    qsizetype end = start;
    while (end < n && !isSplit(end))
        ++end;
    return content.mid(start, end - start);
}

QString noteTitle(const QString& content)
{
    const QString line = firstLine(content);
    return line.isEmpty() ? QStringLiteral("Untitled Note") : line;
}

QString searchFolded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

}  // namespace NoteFormatting
