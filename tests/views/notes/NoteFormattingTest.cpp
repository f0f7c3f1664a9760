#include "views/notes/NoteFormatting.h"
#include "views/notes/NoteListItem.h"

#include <gtest/gtest.h>

namespace {

using namespace NoteFormatting;

TEST(NoteTitle, FirstNonEmptyLineWithCrLfAsOneCharacter)
{
    const struct {
        const char16_t* content;
        const char16_t* title;
    } cases[] = {
        {u"Groceries\nmilk", u"Groceries"},
        {u"\n\nPlan\nmore text", u"Plan"},
        {u"", u"Untitled Note"},
        {u"\n\n\n", u"Untitled Note"},
        {u"   \nword", u"   "},
        {u"Agenda\r\nitems", u"Agenda\r\nitems"},  // CR LF is one character, not a line feed
        {u"a\r\n\nb", u"a\r\n"},                   // a lone line feed after CR LF still splits
        {u"one line without a break, however long it may be", u"one line without a break, however long it may be"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(noteTitle(QString::fromUtf16(c.content)), QString::fromUtf16(c.title)) << QString::fromUtf16(c.content).toStdString();
}

TEST(NotePreview, CutsAfterTheLimitInUserPerceivedCharacters)
{
    const QString sixty(60, u'a');
    EXPECT_EQ(notePreview(sixty), sixty);
    EXPECT_EQ(notePreview(sixty + u'b'), sixty + "...");
    EXPECT_EQ(notePreview(QString()), QString());

    // A flag (two code points, four UTF-16 units) and a face with a skin tone count as one each.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString face = QString::fromUtf8("\U0001F44B\U0001F3FD");
    const QString flags = flag.repeated(60);
    EXPECT_EQ(characterCount(flags), 60);
    EXPECT_EQ(notePreview(flags), flags);
    EXPECT_EQ(notePreview(flags + face), flags + "...");
    EXPECT_EQ(notePreview(QString(59, u'x') + face + "tail"), QString(59, u'x') + face + "...");

    // Line breaks stay; CR LF counts once.
    const QString lines = QStringLiteral("short line\r\n") + QString(60, u'z');
    EXPECT_EQ(notePreview(lines), QStringLiteral("short line\r\n") + QString(49, u'z') + "...");

    const QString eighty(80, u's');
    EXPECT_EQ(summaryPreview(eighty), eighty);
    EXPECT_EQ(summaryPreview(eighty + "t"), eighty + "...");
    // A long text of combining marks: the cut never splits a character.
    const QString marks = (QStringLiteral("e") + QString(20, QChar(0x0301))).repeated(70);
    const QString cut = notePreview(marks);
    EXPECT_EQ(cut, (QStringLiteral("e") + QString(20, QChar(0x0301))).repeated(60) + "...");
}

TEST(NoteListItemValue, CasesIdentityAndOrder)
{
    Note note;
    note.id = QUuid::createUuid();
    note.content = "Title\nbody";
    note.isPinned = true;
    note.updatedAt = Instant::fromSecondsSince1970(10);
    EnhancedNote enhanced;
    enhanced.id = note.id;  // even the same identifier does not make them equal
    enhanced.summary = "Summary";
    enhanced.generatedAt = Instant::fromSecondsSince1970(20);

    const NoteListItem a = NoteListItem::standalone(note);
    const NoteListItem b = NoteListItem::enhanced(enhanced, "Meeting");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.title(), "Title");
    EXPECT_EQ(b.title(), "Meeting");
    EXPECT_FALSE(b.isPinned());
    EXPECT_EQ(b.text(), "Summary");
    EXPECT_TRUE(NoteListItem::comesBefore(a, b));  // pinned first although older
    Note changed = note;
    changed.content = "Other";
    EXPECT_FALSE(a == NoteListItem::standalone(changed));
    EXPECT_TRUE(a == NoteListItem::standalone(note));
}

}  // namespace
