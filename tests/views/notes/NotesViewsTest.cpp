/*
 * Checks the notes library and detail views end to end in QML. A scene placing NotesListView
 * beside NotesDetailColumn, both bound to one NotesViewModel, is driven by mouse clicks, key
 * presses and property writes, and the tests check the rendered items by objectName. Because QML
 * updates asynchronously, checks wait with waitUntil. List rows are found through the ListView's
 * itemAtIndex and the row name the model gives. TearDown destroys the window before the model and
 * gives the shared MinuteClock back to the wall clock, so a test that fixes the clock does not
 * affect the next one.
 */
#include "NotesTestSupport.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include "design/MinuteClock.h"
#include "design/ThemeManager.h"
#include "design/Typography.h"
#include "views/notes/NotesViewModel.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Links in the QML plugins of the Lirra modules that the scene imports, so those imports resolve
// in the test binary.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_NotesPlugin)

namespace {

// The notes column beside the notes detail, as the main window lays them out.
const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import Lirra.Views.Notes

ApplicationWindow {
    id: window
    required property NotesViewModel viewModel
    property string navigatedTo
    width: 1000; height: 700
    visible: true
    NotesListView {
        id: list
        x: 0; y: 0; width: 300; height: parent.height
        viewModel: window.viewModel
    }
    NotesDetailColumn {
        x: 300; y: 0; width: 700; height: parent.height
        viewModel: window.viewModel
        onNavigateToMeeting: id => window.navigatedTo = id
    }
}
)";

class NotesViews : public NotesStoreTest {
protected:
    // The model is held by pointer so open() can build a new one for each database, including a
    // broken one, within a single test.
    std::unique_ptr<NotesViewModel> model;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    // Registers the fonts and the qrc import path, builds a model over db, compiles the scene
    // under a qrc URL, and waits until the window is exposed, so clicks and keys reach it.
    void open(DatabaseManager& db)
    {
        Typography::registerBundledFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
        model = std::make_unique<NotesViewModel>(db);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/test/NotesScene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // viewModel is a required property, so it has to be passed when the scene is created;
        // creation fails without it.
        QObject* created = component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model.get())}});
        ASSERT_TRUE(created) << component.errorString().toStdString();
        // The window takes ownership of the created root object.
        window.reset(qobject_cast<QQuickWindow*>(created));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first because its QML still binds to the model. Tests also call TearDown
    // themselves to reopen the scene, and calling it again on an empty window is harmless.
    void TearDown() override
    {
        window.reset();
        model.reset();
        MinuteClock::shared().setSource(&Instant::now);
    }
    QQuickItem* item(const QString& name) { return qmltest::findItem(window->contentItem(), name); }
    // A list row on screen (the list keeps rows that scrolled away or were filtered out for reuse).
    QQuickItem* row(const QUuid& id)
    {
        QObject* list = object("notesList");
        // A hidden list, as when an empty state or an error replaces it, counts as having no rows.
        if (!list || !qmltest::isShown(qobject_cast<QQuickItem*>(list)))
            return nullptr;
        for (int i = 0; i < list->property("count").toInt(); ++i) {
            QQuickItem* found = nullptr;
            // itemAtIndex gives null for an index with no delegate, so indices that are not
            // instantiated are skipped.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, i));
            if (found && found->objectName() == rowName(id))
                return found;
        }
        return nullptr;
    }
    QObject* object(const QString& name) { return qmltest::findObject(window.get(), name); }
    QString text(const QString& name)
    {
        QQuickItem* i = item(name);
        // A missing item yields a "<missing name>" marker, so a failing comparison names the item
        // instead of showing empty text.
        return i ? qmltest::textOf(i) : QStringLiteral("<missing %1>").arg(name);
    }
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        // The centre is mapped to scene coordinates because QTest sends mouse positions relative
        // to the window.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Uses the same form as the model's RowNameRole: the prefix followed by the first eight
    // characters of the id's text.
    static QString rowName(const QUuid& id) { return "noteListItem_" + Uuid::toText(id).left(8); }
};

// One note saved now, one pinned note 40 days old, and an enhanced note from earlier today. The
// meeting title contains markup to show that it is drawn as plain text. Three topics show as two
// chips plus a "+1" overflow, and two action items show the badge. The list reads, top to bottom:
// the note, the enhanced note, the pinned old note.
TEST_F(NotesViews, LibraryRowsSectionsSearchAndEmptyStates)
{
    const Meeting m = addMeeting("Design <b>review</b>");
    const Note note = addNote("Groceries\nmilk, eggs", Instant::now().secondsSince1970);
    const Note old = addNote("Pinned old idea", Instant::now().addingSeconds(-40 * 86400).secondsSince1970, true);
    // Earlier today, whatever the hour the test runs at (an hour back would be yesterday just after midnight).
    const QDateTime dayStart = QDate::currentDate().startOfDay();
    const double earlierToday = dayStart.toSecsSinceEpoch() + dayStart.secsTo(QDateTime::currentDateTime()) / 2;
    const EnhancedNote enhanced = addEnhanced(m.id, "We agreed on the plan", earlierToday,
                                              {"budget", "hiring", "roadmap"}, 2);
    open(*store);

    ASSERT_TRUE(waitUntil([&] { return row(note.id) != nullptr; }));
    EXPECT_TRUE(row(old.id));
    QQuickItem* enhancedRow = row(enhanced.id);
    ASSERT_TRUE(enhancedRow);
    EXPECT_EQ(enhancedRow->property("kind").toString(), "enhanced");
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(enhancedRow, "enhancedNoteTitle")), "Design <b>review</b>");
    EXPECT_EQ(qmltest::findItem(enhancedRow, "enhancedNoteTitle")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(qmltest::findItems(enhancedRow, "topicChip").size(), 2);
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(enhancedRow, "topicOverflow")), "+1");
    EXPECT_TRUE(qmltest::isShown(qmltest::findItem(enhancedRow, "actionItemBadge")));

    QStringList headers;
    for (QQuickItem* h : qmltest::findItems(window->contentItem(), "notesSectionHeader"))
        headers << qmltest::textOf(h);
    // The headers are sorted before comparing, because the order in which findItems returns them
    // is not the order on screen.
    headers.sort();
    EXPECT_EQ(headers, (QStringList{"Older", "Today"}));  // the pinned old note is under Older, once
    for (QQuickItem* h : qmltest::findItems(window->contentItem(), "notesSectionHeader"))
        EXPECT_EQ(h->property("font").value<QFont>().capitalization(), QFont::AllUppercase);  // drawn in capitals

    QQuickItem* search = item("notesSearchField");
    ASSERT_TRUE(search);
    // Writing the field's text property stands in for typing into it.
    search->setProperty("text", "MILK");
    ASSERT_TRUE(waitUntil([&] { return row(old.id) == nullptr; }));
    EXPECT_TRUE(row(note.id));
    search->setProperty("text", "nothing like this");
    ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(item("notesEmptyState")); }));
    EXPECT_EQ(text("notesEmptyTitle"), "No matching notes");
    // A search with no match shows "No matching notes" and hides the hint that an empty library
    // shows.
    EXPECT_FALSE(qmltest::isShown(item("notesEmptyHint")));
    search->setProperty("text", "");
    ASSERT_TRUE(waitUntil([&] { return row(old.id) != nullptr; }));

    // A click selects and gives the list the keys: Down and Up move through the rows.
    click(row(note.id));
    ASSERT_EQ(model->selectedItemID(), note.id);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(model->selectedItemID(), enhanced.id);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(model->selectedItemID(), old.id);
    // Down on the last row leaves the selection where it is.
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(model->selectedItemID(), old.id);
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(model->selectedItemID(), enhanced.id);
}

// The library's rows by keyboard: Tab reaches them in the order shown with the ring on the
// focused one, Return opens it, and the arrows select from the row that has the focus (not
// from the selection); Ctrl+F goes to the search field.
TEST_F(NotesViews, TabAndTheArrowsMoveOneCurrentRowAndCtrlFSearches)
{
    // Three notes a minute apart, so the list reads newest, middle, oldest.
    const double now = Instant::now().secondsSince1970;
    const Note newest = addNote("Newest idea", now);
    const Note middle = addNote("Middle idea", now - 60);
    const Note oldest = addNote("Oldest idea", now - 120);
    open(*store);
    ASSERT_TRUE(waitUntil([&] { return row(oldest.id) != nullptr; }));
    // Returns a null id when none of the three rows has active focus.
    const auto focusedRow = [&]() -> QUuid {
        for (const Note* n : {&newest, &middle, &oldest}) {
            QQuickItem* r = row(n->id);
            if (r && r->hasActiveFocus())
                return n->id;
        }
        return {};
    };
    const auto ringOn = [&](const Note& n) {
        QQuickItem* ring = row(n.id) ? qmltest::findItem(row(n.id), "focusRing") : nullptr;
        return ring && ring->isVisible();
    };

    // The newest note is selected first: Tab goes by the rows all the same, the selection stays.
    click(row(newest.id));
    ASSERT_EQ(model->selectedItemID(), newest.id);
    // Focus starts in the search field, so the first Tab enters the list at its first row,
    // whichever row is selected.
    item("notesSearchField")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(focusedRow(), newest.id);
    EXPECT_TRUE(ringOn(newest));
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(focusedRow(), middle.id);
    EXPECT_TRUE(ringOn(middle));
    EXPECT_FALSE(ringOn(newest));
    EXPECT_EQ(model->selectedItemID(), newest.id);
    // Down from the focused row, not from the selected one.
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(model->selectedItemID(), oldest.id);
    EXPECT_EQ(focusedRow(), oldest.id);
    EXPECT_TRUE(ringOn(oldest));
    // Shift+Tab moves the focus back one row without selecting it; Return then selects the focused
    // row, and Up moves the selection from there.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focusedRow(), middle.id);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(model->selectedItemID(), middle.id);
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(model->selectedItemID(), newest.id);

    // Ctrl+F sends the keyboard focus back to the search field.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(item("notesSearchField")->hasActiveFocus());
}

TEST_F(NotesViews, AnEmptyLibraryInvitesANewNoteAndABrokenStoreShowsItsError)
{
    // An empty store shows "No notes yet" with its hint in the list and "Select a note" in the
    // detail column.
    open(*store);
    ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(item("notesEmptyState")); }));
    EXPECT_EQ(text("notesEmptyTitle"), "No notes yet");
    EXPECT_EQ(text("notesEmptyHint"), "Click \"New Note\" to create one.");
    EXPECT_EQ(text("notesPlaceholderTitle"), "Select a note");
    // Closes this first window before a second scene is opened; gtest calls TearDown again after
    // the test body ends.
    TearDown();

    QTemporaryDir other;
    DatabaseManager broken(other.filePath("no/such/folder/db.sqlite3"));
    open(broken);
    ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(item("notesErrorText")); }));
    EXPECT_EQ(text("notesErrorText"), "Database is not connected. Please restart the app.");
    // With a broken store the error text takes the empty state's place.
    EXPECT_FALSE(qmltest::isShown(item("notesEmptyState")));

    // A failed insert keeps the sheet open with the text and says why.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QObject* sheet = object("newNoteSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QObject* editor = object("newNoteEditor");
    editor->setProperty("text", "Keep me");
    // Invoking "clicked" emits the button's signal directly, without a mouse press.
    QMetaObject::invokeMethod(object("saveNoteButton"), "clicked");
    EXPECT_TRUE(sheet->property("visible").toBool());
    EXPECT_EQ(editor->property("text").toString(), "Keep me");
    EXPECT_EQ(qmltest::textOf(object("newNoteError")), "Database is not connected. Please restart the app.");
    TearDown();
}

// Whitespace-only text disables Save. Closing the sheet keeps the draft for the next opening.
// Saving stores the trimmed text, clears the editor, closes the sheet, and lists the note without
// selecting it.
TEST_F(NotesViews, NewNoteSheetSavesTrimmedTextAndKeepsTextWhenClosed)
{
    open(*store);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QObject* sheet = object("newNoteSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QObject* editor = object("newNoteEditor");
    QObject* save = object("saveNoteButton");
    editor->setProperty("text", "  \n ");
    EXPECT_FALSE(save->property("enabled").toBool());
    editor->setProperty("text", "Draft idea");
    QMetaObject::invokeMethod(object("closeNewNoteButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    // The dismiss button reads "Close".
    EXPECT_EQ(object("closeNewNoteButton")->property("text").toString(), "Close");

    QMetaObject::invokeMethod(object("newNoteButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(editor->property("text").toString(), "Draft idea");
    editor->setProperty("text", "  Draft idea\n");
    ASSERT_TRUE(save->property("enabled").toBool());
    QMetaObject::invokeMethod(save, "clicked");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_EQ(editor->property("text").toString(), "");
    const std::vector<Note> notes = store->fetchAllNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].content, "Draft idea");
    EXPECT_TRUE(waitUntil([&] { return row((notes[0].id)) != nullptr; }));
    EXPECT_TRUE(model->selectedItemID() == std::nullopt);  // a new note is not selected
}

TEST_F(NotesViews, SelectingANoteOpensTheEditorThatSavesPinsAndDeletes)
{
    const Meeting m = addMeeting("Weekly sync");
    // The note is linked to the meeting and contains markup, to show that the editor treats its
    // text as plain text.
    const Note note = addNote("Linked note\n<i>body</i>", 5000, false, 4000, m.id);
    const Note other = addNote("Other note", 4000);
    open(*store);
    ASSERT_TRUE(waitUntil([&] { return row(note.id) != nullptr; }));
    click(row(note.id));
    ASSERT_TRUE(waitUntil([&] { return item("noteDetailView") != nullptr; }));
    EXPECT_EQ(model->selectedItemID(), note.id);
    EXPECT_EQ(text("noteTitle"), "Linked note");
    QQuickItem* link = item("meetingLink");
    ASSERT_TRUE(link);
    EXPECT_TRUE(qmltest::isShown(link));
    EXPECT_EQ(link->property("text").toString(), "Weekly sync");
    // Clicking the link emits navigateToMeeting with the meeting id as text, and the scene records
    // that id in navigatedTo.
    click(link);
    EXPECT_EQ(window->property("navigatedTo").toString(), Uuid::toText(m.id));

    QQuickItem* editor = item("noteEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->property("text").toString(), "Linked note\n<i>body</i>");
    EXPECT_EQ(editor->property("textFormat").toInt(), int(Qt::PlainText));
    editor->setProperty("text", "Renamed note\n<i>body</i>");
    // The editor saves some time after an edit rather than at once, so this check waits up to 3000
    // ms.
    ASSERT_TRUE(waitUntil([&] { return store->fetchNote(note.id)->content.startsWith("Renamed"); }, 3000));
    EXPECT_TRUE(waitUntil([&] { return text("noteTitle") == "Renamed note"; }));

    // Another note within half a second: the typed text still goes to the first note.
    editor->setProperty("text", "Renamed twice");
    click(row(other.id));
    ASSERT_TRUE(waitUntil([&] { return text("noteTitle") == "Other note"; }));
    EXPECT_EQ(store->fetchNote(note.id)->content, "Renamed twice");
    EXPECT_EQ(item("noteEditor")->property("text").toString(), "Other note");
    // The other note has no meeting, so no link is shown for it.
    EXPECT_FALSE(qmltest::isShown(item("meetingLink")));

    QObject* pin = object("togglePinButton");
    EXPECT_EQ(pin->property("text").toString(), "Pin");
    QMetaObject::invokeMethod(pin, "clicked");
    EXPECT_TRUE(store->fetchNote(other.id)->isPinned);
    // The button's text follows the pin state once the library has reloaded.
    ASSERT_TRUE(waitUntil([&] { return object("togglePinButton")->property("text").toString() == "Unpin"; }));

    QMetaObject::invokeMethod(object("deleteNoteButton"), "clicked");
    QObject* confirm = object("deleteNoteConfirmation");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(waitUntil([&] { return confirm->property("opened").toBool(); }));
    // Deleting needs the confirmation dialog. Confirming clears the selection, brings the
    // placeholder back and removes the row.
    QMetaObject::invokeMethod(object("deleteNoteConfirm"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return item("notesPlaceholder") != nullptr; }));
    EXPECT_FALSE(store->fetchNote(other.id).has_value());
    EXPECT_FALSE(model->selectedItemID().has_value());
    EXPECT_TRUE(waitUntil([&] { return row(other.id) == nullptr; }));
}

// The enhanced note's page is read-only. It is titled by the meeting and shows the summary as
// plain text. Both copies of a repeated decision get a row. The done action item is struck out and
// shows its assignee and due date, while the open one shows the open mark. With no topics, the
// topics card is hidden.
TEST_F(NotesViews, AnEnhancedNoteOpensItsReadOnlyPage)
{
    const Meeting m = addMeeting("Quarterly review");
    EnhancedNote e;
    e.id = Uuid::create();
    e.meetingID = m.id;
    e.summary = "Summary <img src=\"http://example.invalid/x.png\">";
    e.keyDecisions = {"Ship it", "Ship it"};
    e.actionItems = {ActionItem{Uuid::create(), "Write the memo", QString("Dana"),
                                Instant::fromDateTime(QDateTime(QDate(2024, 6, 5), QTime(12, 0))), true},
                     ActionItem{Uuid::create(), "Book the room", std::nullopt, std::nullopt, false}};
    e.generatedAt = Instant::now();
    store->saveEnhancedNote(e);
    open(*store);
    ASSERT_TRUE(waitUntil([&] { return row(e.id) != nullptr; }));
    click(row(e.id));
    ASSERT_TRUE(waitUntil([&] { return item("enhancedNoteDetailView") != nullptr; }));
    EXPECT_EQ(text("enhancedDetailTitle"), "Quarterly review");
    EXPECT_EQ(text("enhancedDetailSummary"), e.summary);
    EXPECT_EQ(item("enhancedDetailSummary")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(qmltest::findItems(window->contentItem(), "decisionRow").size(), 2);
    EXPECT_FALSE(qmltest::isShown(item("noDecisionsText")));
    const auto rows = qmltest::findItems(window->contentItem(), "actionItemRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(qmltest::findItem(rows[0], "actionItemDone"));
    EXPECT_TRUE(qmltest::findItem(rows[0], "actionItemDescription")->property("font").value<QFont>().strikeOut());
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(rows[0], "actionItemAssignee")), "Dana");
    // A due date reads as every date of the app, the year included (US English here).
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(rows[0], "actionItemDueDate")), "June 5, 2024");
    EXPECT_TRUE(qmltest::findItem(rows[1], "actionItemOpen"));
    EXPECT_FALSE(qmltest::isShown(item("topicsCard")));  // no topics, no card
    EXPECT_TRUE(qmltest::isShown(item("aiEnhancedBadge")));
}

// Every QML Timer below `object`, in the QObject tree and the item tree (list delegates).
int qmlTimersBelow(QObject* object)
{
    // A QML Timer is recognised by its runtime class name, QQmlTimer.
    int count = QByteArray(object->metaObject()->className()) == "QQmlTimer" ? 1 : 0;
    // Items already reached as QObject children are recorded, so that they are not counted again
    // when they also appear as child items.
    QSet<QObject*> seen;
    for (QObject* child : object->children()) {
        seen.insert(child);
        count += qmlTimersBelow(child);
    }
    // A list delegate can be a child item without being a QObject child, so the visual tree is
    // walked as well.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (QQuickItem* child : item->childItems())
            if (!seen.contains(child))
                count += qmlTimersBelow(child);
    return count;
}

// The cards' "now" moves on while the library is open: a minute tick of the app's one clock
// redraws every card's relative date, and no card keeps a timer of its own.
TEST_F(NotesViews, RelativeDatesOnTheCardsMoveOnWithTheMinute)
{
    // Now is fixed at 10:15:30 today, and the shared clock reads this local variable until
    // TearDown restores the wall clock.
    Instant now = Instant::fromDateTime(QDateTime(QDate::currentDate(), QTime(10, 15, 30)));
    MinuteClock::shared().setSource([&now] { return now; });
    const Meeting m = addMeeting("Weekly sync");
    const EnhancedNote e = addEnhanced(m.id, "Summary", now.addingSeconds(-10).secondsSince1970);
    const Note note = addNote("Groceries", now.secondsSince1970);
    // Twelve notes three hours older make the list longer, so a single change signal on the tick
    // has to reach the cards near the top.
    for (int i = 0; i < 12; ++i)
        addNote(QStringLiteral("Older note %1").arg(i), now.addingSeconds(-3 * 3600 - i).secondsSince1970);
    open(*store);
    ASSERT_TRUE(waitUntil([&] { return row(note.id) != nullptr && row(e.id) != nullptr; }));
    QQuickItem* noteDate = qmltest::findItem(row(note.id), "noteRelativeDate");
    QQuickItem* enhancedDate = qmltest::findItem(row(e.id), "enhancedNoteRelativeDate");
    ASSERT_TRUE(noteDate && enhancedDate);
    EXPECT_EQ(qmltest::textOf(noteDate), "now");
    EXPECT_EQ(qmltest::textOf(enhancedDate), "now");

    // 84 seconds later reads "1 minute ago" on both cards; six more minutes, 450 seconds in all,
    // reads "7 minutes ago".
    now = now.addingSeconds(84);
    MinuteClock::shared().tick();
    EXPECT_EQ(qmltest::textOf(noteDate), "1 minute ago");
    EXPECT_EQ(qmltest::textOf(enhancedDate), "1 minute ago");
    now = now.addingSeconds(6 * 60);
    MinuteClock::shared().tick();
    EXPECT_EQ(qmltest::textOf(noteDate), "7 minutes ago");

    // No card, delegate or other item in the window owns a QML Timer; only the shared clock keeps
    // time.
    EXPECT_EQ(qmlTimersBelow(window.get()), 0);
}

// A long topic never runs under the card's date and wraps inside the page's card; the dates
// have no seconds; every text reads well in both themes.
TEST_F(NotesViews, LongTopicsStayInTheirCardsAndTheLibraryReadsInBothThemes)
{
    // The app's clock held still, so that no minute begins between saving and reading (in each
    // pass: the TearDown that ends a pass gives the clock back to the wall).
    const Instant now = Instant::now();
    const Meeting m = addMeeting("Quarterly review");
    // The long topic and the long hyphenated word test both truncation in the card and wrapping on
    // the page.
    const QString longTopic = "Installer for the older machines in the Berlin and Lisbon offices";
    const EnhancedNote e = addEnhanced(m.id, "We agreed on the plan", now.addingSeconds(-29 * 60).secondsSince1970,
                                       {longTopic, "budget", "hiring", "roadmap", "Supercalifragilisticexpialidocious-release-checklist",
                                        "support", "documentation", "dark theme"},
                                       2);
    const Note note = addNote("Groceries", now.addingSeconds(-60).secondsSince1970);
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        // Fixed again in each pass, because the TearDown that ends the previous pass gave the
        // clock back to the wall.
        MinuteClock::shared().setSource([now] { return now; });
        open(*store);
        ASSERT_TRUE(waitUntil([&] { return row(e.id) != nullptr && row(note.id) != nullptr; }));
        QQuickItem* card = row(e.id);
        QQuickItem* date = qmltest::findItem(card, "enhancedNoteRelativeDate");
        ASSERT_TRUE(date);
        EXPECT_EQ(qmltest::textOf(date), "29 minutes ago");
        EXPECT_EQ(qmltest::textOf(qmltest::findItem(row(note.id), "noteRelativeDate")), "1 minute ago");
        // Every chip's right edge must lie at or left of the date's left edge.
        const double dateLeft = date->mapToScene(QPointF(0, 0)).x();
        for (QQuickItem* chip : qmltest::findItems(card, "topicChip")) {
            const QRectF r = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
            EXPECT_LE(r.right(), dateLeft) << qmltest::textOf(chip).toStdString();
        }

        click(row(e.id));
        ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(item("topicsCard")); }));
        // Gives the page's flowing layout a moment to settle before the chips are measured.
        QTest::qWait(50);
        QQuickItem* topics = item("topicsCard");
        const QRectF cardRect = topics->mapRectToScene(QRectF(0, 0, topics->width(), topics->height()));
        QSet<int> lines;
        const auto chips = qmltest::findItems(topics, "topicChip");
        ASSERT_EQ(chips.size(), 8);
        for (QQuickItem* chip : chips) {
            const QRectF r = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
            // Each chip must end inside the card's right padding of 16, with half a pixel of
            // tolerance for rounding.
            EXPECT_LE(r.right(), cardRect.right() - 16 + 0.5) << qmltest::textOf(chip).toStdString();
            lines.insert(int(r.top()));
        }
        // More than one distinct top edge among the chips shows that they wrapped onto several
        // lines.
        EXPECT_GT(lines.size(), 1);
        const QString generated = text("enhancedDetailDate");
        // The generated date must not contain a time written with seconds.
        EXPECT_FALSE(generated.contains(QRegularExpression("\\d:\\d\\d:\\d\\d"))) << generated.toStdString();

        // An empty report means no text in the window was found hard to read in the current theme.
        EXPECT_EQ(qmltest::unreadableReport(window->contentItem()), "");
        TearDown();
    }
    // The theme preference belongs to a shared object that outlives this test, so it is set back
    // to Light.
    ThemeManager::shared().setPreferenceName("Light");
}

}  // namespace
