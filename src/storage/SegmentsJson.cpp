/*
 * Writes the segments column as JSON text by hand. Each segment becomes an object with fixed,
 * sorted keys, and "speaker" appears only when the segment has one. Strings are escaped byte by
 * byte over their UTF-8 form. Numbers use the shortest text that round-trips, and a non-finite
 * value is passed to Json::number so that it throws.
 */
#include "SegmentsJson.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"

#include <QLocale>

#include <cmath>

namespace SegmentsJson {

namespace {

void appendString(QByteArray& out, const QString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendNumber(QByteArray& out, double value)
{
    if (!std::isfinite(value))
        Json::number(value);  // throws, with the encoder's own message
    // The shortest text that reads back as the same double.
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QByteArray encode(const std::vector<TranscriptSegment>& segments)
{
    QByteArray out;
    // A sizing guess of about 160 bytes a segment, plus the two brackets; the output still grows
    // past it when needed.
    out.reserve(qsizetype(segments.size()) * 160 + 2);
    out += '[';
    bool first = true;
    for (const TranscriptSegment& s : segments) {
        if (!first)
            out += ',';
        first = false;
        // The keys in the order QJsonObject keeps them (sorted).
        out += "{\"confidence\":";
        appendNumber(out, s.confidence);
        out += ",\"endTime\":";
        appendNumber(out, s.endTime);
        out += ",\"id\":";
        appendString(out, Uuid::toText(s.id));
        if (s.speaker) {
            out += ",\"speaker\":";
            appendString(out, *s.speaker);
        }
        out += ",\"startTime\":";
        appendNumber(out, s.startTime);
        out += ",\"text\":";
        appendString(out, s.text);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace SegmentsJson
