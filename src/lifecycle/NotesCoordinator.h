#pragma once

#include "model/Meeting.h"
#include "model/Note.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class DatabaseManager;

// Collects the lines typed beside a meeting into one note per meeting, the session note: the
// first line creates it under a heading that names the meeting, later lines are appended, and
// lines typed while that meeting records carry the elapsed recording time. Main thread.
class NotesCoordinator : public QObject {
    Q_OBJECT

public:
    static inline const QString kHeadingPrefix = QStringLiteral("Meeting Notes \u2014 ");
    static inline const QString kUntitledMeeting = QStringLiteral("Untitled Meeting");

    explicit NotesCoordinator(DatabaseManager& database, QObject* parent = nullptr);

    const std::vector<Note>& manualNotes() const { return m_manualNotes; }
    const std::optional<QUuid>& sessionNoteID() const { return m_sessionNoteID; }
    // Written by the application state at a recording start and a dismiss.
    void setManualNotes(std::vector<Note> notes);
    void setSessionNoteID(std::optional<QUuid> id) { m_sessionNoteID = id; }

    // User-facing error text; installed by the application state.
    std::function<void(const QString&)> onError;

    // Shows a meeting's notes; its oldest note becomes the session note.
    void loadNotes(const QUuid& meetingID);
    // The create-or-append rule for one typed line.
    void addNote(const QString& text, const std::optional<QUuid>& meetingID, const std::optional<Meeting>& currentMeeting,
                 bool isRecording, double elapsedTime, const std::vector<Meeting>& meetings);
    QString fetchMeetingTitle(const QUuid& meetingID, const std::optional<Meeting>& currentMeeting,
                              const std::vector<Meeting>& meetings);

signals:
    void manualNotesChanged();

private:
    void report(const std::exception& error);
    void write(const Note& note);

    DatabaseManager* m_database;
    std::vector<Note> m_manualNotes;
    std::optional<QUuid> m_sessionNoteID;
    // Notes whose first insert failed: the next change inserts them again instead of updating
    // a row that does not exist (which the store would accept silently).
    QSet<QUuid> m_unsaved;
};
