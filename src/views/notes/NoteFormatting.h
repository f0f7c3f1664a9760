#pragma once

#include <QString>
#include <QStringView>

// The text rules the notes library and its cards share. Lengths count user-perceived
// characters (extended grapheme clusters): a flag, a face with a skin tone or CR LF is one.
namespace NoteFormatting {

// How many user-perceived characters `text` holds.
qsizetype characterCount(QStringView text);

// The first `limit` characters of `text`, followed by "..." when it holds more; whole
// otherwise. Line breaks inside the kept part stay.
QString preview(const QString& text, qsizetype limit);

// The note card's preview (60 characters) and the enhanced-note card's (80).
inline QString notePreview(const QString& content) { return preview(content, 60); }
inline QString summaryPreview(const QString& summary) { return preview(summary, 80); }

// The first non-empty line of `content`: split at line feeds that are characters of their own
// (a line feed right after a carriage return belongs to that CR LF character and never
// splits), leading line feeds skipped; "" when there is none. Blanks are kept.
QString firstLine(const QString& content);

// A note's title: its first line, or "Untitled Note" when that is empty.
QString noteTitle(const QString& content);

// Search folding: case-folded and composed, so that a folded needle is found in a folded
// haystack whatever the case or the spelling of accents.
QString searchFolded(const QString& text);

}  // namespace NoteFormatting
