/*
 * Turns a meeting's stored transcript rows into one transcript in three steps. decode() makes one
 * row into a Transcript. fold() decodes every row, keeps the readable ones with their rowids, and
 * merges them through TranscriptFold::fold. result() gives the fold, or rethrows the first decode
 * failure when nothing could be read. fold() reads only its Rows and writes only the Folded it
 * returns, so it can run off the main thread.
 */
#include "TranscriptRead.h"

#include "SegmentsJson.h"
#include "StoreInternals.h"
#include "TranscriptFold.h"
#include "model/SegmentsJsonDecoder.h"

#include <tuple>
#include <utility>

namespace TranscriptRead {

qsizetype Rows::bytes() const
{
    qsizetype total = 0;
    for (const Row& row : rows)
        total += row.segments.size();
    return total;
}

std::optional<Transcript> decode(const RowView& row)
{
    // Checked before decoding: such a row gives nothing instead of throwing, so fold() skips it
    // without recording a failure.
    if (!Json::isValidUtf8(row.segments)) {
        qCCritical(lcDatabase, "Skipping transcript row: invalid UTF-8 in segments column");
        return std::nullopt;
    }
    Transcript t;
    t.segments = SegmentsJsonDecoder::decode(row.segments);
    const auto ids = rowAndMeetingIDs(row.id, row.meetingID, "transcript");
    if (!ids)
        return std::nullopt;
    std::tie(t.id, t.meetingID) = *ids;
    t.language = row.language;
    t.createdAt = Instant::fromSecondsSince1970(row.createdAt);
    return t;
}

Folded fold(const Rows& rows)
{
    Folded out;
    std::vector<Transcript> transcripts;
    transcripts.reserve(rows.rows.size());
    for (const Row& row : rows.rows) {
        try {
            if (auto t = decode(row.view())) {
                transcripts.push_back(std::move(*t));
                // A rowid is recorded only for a row that decoded, so the write-back replaces only
                // the rows whose segments are in the fold.
                out.foldedRowids.push_back(row.rowid);
            }
        } catch (const Json::Error& e) {
            // Only the identifier is logged: the segments hold meeting content.
            qCCritical(lcDatabase, "Leaving out an undecodable transcript row %s: %s",
                       logExcerpt(QString::fromUtf8(row.id)).constData(), qUtf8Printable(e.description()));
            // Only the first failure is kept. It matters only when no row decodes (see result()).
            if (!out.failure)
                out.failure = std::current_exception();
        }
    }
    if (transcripts.empty())
        return out;
    out.transcript = TranscriptFold::fold(std::move(transcripts));
    // A single folded row is already stored as it would be written. For example, three rows with
    // one undecodable give two rowids and a write-back; the undecodable row keeps its own place.
    if (rows.writesBack && out.foldedRowids.size() > 1) {
        try {
            QByteArray json = SegmentsJson::encode(out.transcript->segments);
            if (!Json::isValidUtf8(json))
                throw DatabaseError::writeFailed(QStringLiteral("Failed to encode transcript segments as UTF-8"));
            out.segmentsJson = std::move(json);
        } catch (const std::exception& e) {
            // The rows stay as they are and still read as one.
            qCWarning(lcDatabase, "A meeting's transcript rows could not be written back as one: %s", qUtf8Printable(describe(e)));
        }
    }
    return out;
}

std::optional<Transcript> result(Folded folded)
{
    // A fold of some rows wins over the failure of others.
    if (!folded.transcript && folded.failure)
        reading([&] { std::rethrow_exception(folded.failure); });
    return std::move(folded.transcript);
}

}  // namespace TranscriptRead
