#pragma once

#include "model/Transcript.h"

#include <QByteArray>

#include <vector>

// A transcript row's segments column, written straight into its text: the JSON that
// Json::compact(Transcript::segmentsToJson(...)) writes (the same keys, values and escapes, with
// every number read back as the same double), in a fraction of its time, which a meeting of tens
// of thousands of segments needs. Throws Json::Error for a time or confidence that is not a
// finite number, as that encoder does.
namespace SegmentsJson {

QByteArray encode(const std::vector<TranscriptSegment>& segments);

}  // namespace SegmentsJson
