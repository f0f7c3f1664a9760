#pragma once

#include "TranscriptSegment.h"

#include <QByteArrayView>
#include <vector>

// Decodes a JSON array of transcript segments straight from UTF-8 text. Same rules as
// TranscriptSegment::fromJson (required keys and types, null or missing "speaker" is absent,
// unknown keys ignored), but without building a QJsonDocument: loading the meeting list
// decodes every meeting's transcript, and this path is several times faster.
class SegmentsJsonDecoder {
public:
    static std::vector<TranscriptSegment> decode(QByteArrayView json);  // throws Json::Error
};
