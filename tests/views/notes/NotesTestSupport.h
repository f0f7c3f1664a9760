/*
 * Test fixture that writes notes, enhanced notes and meetings straight into the StoreTest store,
 * bypassing the view model, and returns each saved value so tests can compare identifiers and
 * fields. All times are given as seconds since 1970.
 */
#pragma once

#include "StoreTestSupport.h"

#include "model/EnhancedNote.h"
#include "model/Note.h"

// Notes and enhanced notes written straight into a test store.
class NotesStoreTest : public StoreTest {
protected:
    // A negative created value, the default, makes createdAt equal to updated; passing a distinct
    // value lets a test break ties between equal update times.
    Note addNote(const QString& content, double updated, bool pinned = false, double created = -1,
                 std::optional<QUuid> meeting = std::nullopt)
    {
        Note n;
        n.id = Uuid::create();
        n.meetingID = meeting;
        n.content = content;
        n.isPinned = pinned;
        n.createdAt = Instant::fromSecondsSince1970(created < 0 ? updated : created);
        n.updatedAt = Instant::fromSecondsSince1970(updated);
        store->saveNote(n);
        return n;
    }

    // actionItems adds that many generated items, named "Task 0", "Task 1" and so on, to the
    // enhanced note before it is saved.
    EnhancedNote addEnhanced(const QUuid& meetingID, const QString& summary, double generated,
                             std::vector<QString> topics = {}, int actionItems = 0)
    {
        EnhancedNote e;
        e.id = Uuid::create();
        e.meetingID = meetingID;
        e.summary = summary;
        e.topics = std::move(topics);
        for (int i = 0; i < actionItems; ++i)
            e.actionItems.push_back(ActionItem{Uuid::create(), QStringLiteral("Task %1").arg(i), std::nullopt, std::nullopt, false});
        e.generatedAt = Instant::fromSecondsSince1970(generated);
        store->saveEnhancedNote(e);
        return e;
    }

    // Builds a completed meeting with the base fixture's meeting() and stores it, so enhanced
    // notes can be titled by it.
    Meeting addMeeting(const QString& title, double start = 1000)
    {
        Meeting m = meeting(title, start, MeetingStatus::completed);
        store->saveMeeting(m);
        return m;
    }

    // Returns -1 when the store has no note with this id.
    double storedUpdatedAt(const QUuid& id)
    {
        const auto n = store->fetchNote(id);
        return n ? n->updatedAt.secondsSince1970 : -1;
    }
};
