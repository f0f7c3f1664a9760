#pragma once

#include "model/Transcript.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>
#include <vector>

// A meeting's transcript read in steps, so that what takes long for a meeting stored as many
// rows or as one very long row (decoding the segments' JSON, the fold, encoding the fold for
// its write-back) can run on a worker thread while the store itself is only ever used on the
// main thread: DatabaseManager::readStoredTranscript takes the rows as they are stored, fold()
// works on them on any thread, and DatabaseManager::writeBackFold writes a fold of several rows
// back as one. DatabaseManager::fetchTranscript does the same in one call.
namespace TranscriptRead {

// Above this many bytes of segments, decoding one transcript holds a thread for a noticeable
// time (about 10 ms a megabyte, and the views then build a row per segment).
inline constexpr qsizetype kLargeBytes = 1024 * 1024;

// One transcript row's columns as stored, undecoded.
struct RowView {
    QByteArrayView id;
    QByteArrayView meetingID;
    QByteArrayView segments;
    QString language;
    double createdAt = 0;
};

// The same, owning its bytes, with the row's rowid.
struct Row {
    qint64 rowid = 0;
    QByteArray id;
    QByteArray meetingID;
    QByteArray segments;
    QString language;
    double createdAt = 0;

    RowView view() const { return {id, meetingID, segments, language, createdAt}; }
};

// A meeting's transcript rows, newest first (the order of their insertion), as read at one time.
struct Rows {
    QUuid meetingID;
    std::vector<Row> rows;
    // The store writes the fold of several readable rows back as one row.
    bool writesBack = false;

    qsizetype bytes() const;
    // Several rows, or more than kLargeBytes of segments: better decoded off the main thread.
    bool isLarge() const { return rows.size() > 1 || bytes() > kLargeBytes; }
};

// The rows decoded and folded into one transcript (TranscriptFold::fold, newest first).
struct Folded {
    // Nothing when no row is stored or none could be read.
    std::optional<Transcript> transcript;
    // The first undecodable row's failure (Json::Error); it fails the read when no row could be read.
    std::exception_ptr failure;
    // The rowids of the rows that went into the fold, which its write-back replaces.
    std::vector<qint64> foldedRowids;
    // The fold's segments column, when it is to be written back: it was made of several rows
    // and the store writes folds back. Empty otherwise.
    QByteArray segmentsJson;
};

// One row's transcript. Nothing for a row whose segments are not UTF-8 or whose identifiers
// are not UUIDs (each logged); throws Json::Error for segments that cannot be decoded. Any thread.
std::optional<Transcript> decode(const RowView& row);

// Decodes every row, leaving out (and logging) those that cannot be read, and folds the rest;
// encodes the fold when it is to be written back. Any thread: it touches nothing but `rows`.
Folded fold(const Rows& rows);

// The transcript a read gives: the fold, or the failure of an undecodable row when no row could
// be read (thrown as DatabaseError::queryFailed, as fetchTranscript throws it).
std::optional<Transcript> result(Folded folded);

}  // namespace TranscriptRead
