#pragma once

#include "DatabaseError.h"
#include "SqliteDatabase.h"
#include "TranscriptRead.h"
#include "assistant/Preference.h"
#include "model/EnhancedNote.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Transcript.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

// The single store: one SQLite file in the application folder holding meetings, notes,
// enhanced notes, transcripts and the assistant's rules. Main thread only. Every operation
// throws DatabaseError (notConnected when the file could not be opened).
class DatabaseManager {
public:
    // The process-wide store on "lirra.sqlite3" in the application folder, created on first use.
    static DatabaseManager& shared();

    explicit DatabaseManager(bool inMemory);
    // A store on the given file (tests, tools); the folder must exist.
    explicit DatabaseManager(const QString& filePath);
    ~DatabaseManager();

    bool isConnected() const { return m_db != nullptr; }

    // Whether a recording at this path may be deleted: the path, as written, names an entry
    // directly in the recordings folder and that entry is a regular file, not a link.
    static bool isInsideRecordingsDirectory(const QString& path);

    // Meetings
    // Completes the meetings a hard exit left recording or paused and turns recorded segments
    // whose recording never closed into transcripts. Returns the meetings it touched, so that
    // the list can show what was recovered at once.
    std::vector<QUuid> cleanupStaleMeetings();
    void saveMeeting(const Meeting& meeting);
    // Meetings without their transcripts or enhanced notes (fetchTranscript reads one meeting's).
    std::vector<Meeting> fetchMeetings(std::optional<MeetingStatus> status = std::nullopt);
    std::optional<Meeting> fetchMeeting(const QUuid& id);
    void updateMeeting(const Meeting& meeting);
    void deleteMeeting(const QUuid& id);

    // Notes
    void saveNote(const Note& note);
    std::vector<Note> fetchNotes(const QUuid& meetingID);
    std::optional<Note> fetchNote(const QUuid& id);
    std::vector<Note> fetchAllNotes();
    void updateNote(const Note& note);
    void deleteNote(const QUuid& id);

    // Enhanced notes and transcripts
    void saveEnhancedNote(const EnhancedNote& note);
    std::optional<EnhancedNote> fetchEnhancedNote(const QUuid& meetingID);
    std::vector<EnhancedNote> fetchAllEnhancedNotes();
    // Like fetchAllEnhancedNotes, but a row that cannot be decoded is logged and left out
    // instead of failing the whole read: one bad row must not hide every other note.
    std::vector<EnhancedNote> fetchReadableEnhancedNotes();
    // A meeting has one transcript. Saving one for a meeting that has one replaces it, keeping
    // every stored segment the new one does not hold (TranscriptFold); so does an update, which
    // finds its row by the transcript's identity and writes only the segments. Each is one
    // transaction.
    void saveTranscript(const Transcript& transcript);
    void updateTranscript(const Transcript& transcript);
    // The meeting's transcript. A store written by an earlier version may hold several rows for
    // one meeting: they read as one (TranscriptFold::fold, newest row first); a row that cannot
    // be read is left out of them, and fails the read only when no row can be read. Where this
    // store writes folded rows back, the first read of such a meeting replaces its readable rows
    // by their fold, one row under the newest one's identity, in one transaction (a row that
    // cannot be read stays); a store that cannot be written still reads them as one.
    std::optional<Transcript> fetchTranscript(const QUuid& meetingID);
    // Only the copy that holds the data folder's lock rewrites what it reads: another copy on
    // the same store leaves the rows as they are. Off by default.
    void setWritesFoldedRowsBack(bool writes) { m_writesFoldedRowsBack = writes; }
    // fetchTranscript in steps, for a transcript that takes long to decode (TranscriptRead):
    // the meeting's rows as stored, undecoded, to be folded with TranscriptRead::fold, on a
    // worker thread if need be. Throws as fetchTranscript does.
    TranscriptRead::Rows readStoredTranscript(const QUuid& meetingID);
    // Then, where the fold of several rows is to be written back (TranscriptRead::Folded::
    // segmentsJson), the rows it was made of replaced by it in one transaction, as fetchTranscript
    // does, if the meeting's rows are still those read. False when they are not (a write came
    // between): nothing is written and the fold is out of date; fetchTranscript reads them as
    // they are now. True otherwise, also when there was nothing to write or the store could not
    // be written (logged; the rows stay, and the fold is the read).
    bool writeBackFold(const TranscriptRead::Rows& read, const TranscriptRead::Folded& folded);
    // The meetings that have at least one stored transcript, without reading any segments.
    std::vector<QUuid> fetchMeetingIDsWithTranscript();

    // The final segments of a meeting being recorded, one small row each as they arrive, so
    // that a hard exit loses only what the recogniser had not finished. A clean close turns
    // them into the meeting's transcript (saveRecordedTranscript); the clean-up at the next
    // start recovers them after a crash (cleanupStaleMeetings).
    void appendRecordedSegment(const QUuid& meetingID, const TranscriptSegment& segment);
    // Several segments of one meeting, in order, in one write.
    void appendRecordedSegments(const QUuid& meetingID, const std::vector<TranscriptSegment>& segments);
    std::vector<TranscriptSegment> fetchRecordedSegments(const QUuid& meetingID);
    // The stored rows of these segments (by identity) take their speaker labels, as a labelling
    // pass changed them; segments without a row are left out. Everything else stays.
    void relabelRecordedSegments(const QUuid& meetingID, const std::vector<TranscriptSegment>& segments);
    void discardRecordedSegments(const QUuid& meetingID);
    // saveTranscript, and the meeting's recorded segments dropped, in one transaction.
    void saveRecordedTranscript(const Transcript& transcript);

    // Assistant rules
    std::vector<Preference> fetchPreferences();
    void updatePreference(const Preference& preference);
    // Relative updates of one rule's counters, made in the store itself so that two writers
    // holding older copies never overwrite each other's counts; the other columns (the action
    // parameters included) are left as stored. Each returns the row as saved, or nothing when
    // no row has that identifier.
    // A suggestion: times_suggested + 1 and last_triggered_at = `at`.
    std::optional<Preference> recordPreferenceSuggested(const QUuid& id, Instant at);
    // A confirmation: times_confirmed + 1; with at least one suggestion the confidence becomes
    // confirmed / suggested (the new confirmed count).
    std::optional<Preference> recordPreferenceConfirmed(const QUuid& id);
    // A dismissal: the confidence drops by 0.1 while it is above 0.1.
    std::optional<Preference> recordPreferenceDismissed(const QUuid& id);

    // Fills an empty store with the sample meetings. A failed count is thrown as SQLite reported it.
    void insertSampleData();

private:
    void connect(const QString& path);
    void createTables();
    SqliteDatabase& db();  // throws notConnected
    // The one write of a new transcript (inside the caller's transaction): the meeting's
    // readable rows are folded into it and replaced by it.
    void replaceTranscript(const Transcript& transcript);
    void insertTranscript(const Transcript& transcript);
    struct StoredTranscript {
        qint64 rowid = 0;
        Transcript transcript;
    };
    // A meeting's readable transcript rows, newest first. Unreadable ones are logged and left
    // out; the first undecodable one's failure is kept in `failure` when asked for.
    std::vector<StoredTranscript> readTranscriptRows(const QString& meetingKey, std::exception_ptr* failure = nullptr);
    // `segments` with every segment of the meeting's readable rows that they lack (TranscriptFold),
    // and those rows deleted, but for the one of `keep`.
    // The meeting's readable rows replaced by their fold, in one transaction; the fold.
    std::optional<Transcript> foldRowsIntoOne(const QString& meetingKey);
    // Whether the meeting's rows are exactly those read: the same rows, columns and order.
    bool transcriptRowsAreStill(const TranscriptRead::Rows& read);
    std::vector<TranscriptSegment> foldStoredRows(const QString& meetingKey, std::vector<TranscriptSegment> segments,
                                                  const std::optional<QUuid>& keep);
    std::vector<QUuid> recoverRecordedSegments();
    // `begin` "BEGIN IMMEDIATE" for a read followed by a write that must see no other writer
    // in between.
    template <typename F>
    void inTransaction(F&& work, const char* begin = "BEGIN");
    // A read whose only parameter, if any, is `key`: the first decodable row, or every one.
    template <typename T>
    using RowParser = std::optional<T> (DatabaseManager::*)(SqliteStatement&);
    template <typename T>
    std::optional<T> readFirst(const char* sql, const QString& key, RowParser<T> parse);
    template <typename T>
    std::vector<T> readAll(const char* sql, const std::optional<QString>& key, RowParser<T> parse);
    // A write of one statement whose only parameter is `key`.
    void writeWithKey(const char* sql, const QString& key);

    std::optional<Meeting> parseMeetingRow(SqliteStatement& row);
    std::optional<Note> parseNoteRow(SqliteStatement& row);
    std::optional<EnhancedNote> parseEnhancedNoteRow(SqliteStatement& row);  // throws on undecodable JSON
    std::optional<Transcript> parseTranscriptRow(SqliteStatement& row);      // throws on undecodable JSON
    std::optional<Preference> parsePreferenceRow(SqliteStatement& row);

    std::unique_ptr<SqliteDatabase> m_db;
    // Why the store could not be opened, when that is known and restarting would not help.
    QString m_connectFailure;
    bool m_writesFoldedRowsBack = false;
};
