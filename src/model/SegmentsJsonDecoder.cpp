/*
 * Decodes a JSON array of transcript segment objects with simdjson's DOM parser, checking each
 * field's type and that the five required keys are present. Failures raise Json::Error, with
 * simdjson's reason attached where one exists. The parser and its padded input buffer are reused
 * per thread, and string views into the parsed document become QStrings before the function
 * returns.
 */
#include "SegmentsJsonDecoder.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"

#include <simdjson.h>

#include <cstring>
#include <string>

namespace {

using namespace simdjson;

// The caller's message comes first; a set error code appends simdjson's own description in
// parentheses.
[[noreturn]] void fail(const char* what, error_code error = SUCCESS)
{
    std::string message = what;
    if (error != SUCCESS)
        message += std::string(" (") + error_message(error) + ")";
    throw Json::Error(message);
}

QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The view points into the parser's document and stays valid only until that parser parses again.
std::string_view requireString(dom::element v, const char* what)
{
    std::string_view s;
    if (const auto e = v.get_string().get(s))
        fail(what, e);
    return s;
}

double requireNumber(dom::element v, const char* what)
{
    // JSON numbers of any form; integers are widened like any JSON decoder does.
    double d = 0;
    if (const auto e = v.get_double().get(d))
        fail(what, e);
    return d;
}

}  // namespace

std::vector<TranscriptSegment> SegmentsJsonDecoder::decode(QByteArrayView json)
{
    // The DOM parser picks the fastest kernel for this processor at run time. It reads past
    // the end of its input, so it gets a padded copy.
    thread_local dom::parser parser;
    // Reused across calls on this thread; it grows to the largest input plus padding and is not
    // shrunk.
    thread_local std::string buffer;
    const std::size_t length = std::size_t(json.size());
    buffer.resize(length + SIMDJSON_PADDING);
    if (length)
        std::memcpy(buffer.data(), json.data(), length);
    // The padding is zeroed so the bytes the parser reads past the input are defined.
    std::memset(buffer.data() + length, 0, SIMDJSON_PADDING);

    dom::element root;
    // false tells the parser the buffer already carries its padding, so it parses in place without
    // another copy.
    if (const auto e = parser.parse(buffer.data(), length, false).get(root))
        fail("The given data was not valid JSON.", e);
    dom::array array;
    if (const auto e = root.get_array().get(array))
        fail("Expected to decode an array of transcript segments.", e);

    // Speaker labels repeat ("Speaker 1", "Speaker 2", ...): share one string per label.
    std::vector<std::pair<std::string_view, QString>> speakers;
    // A linear search suffices for a few labels; the stored views stay valid for this whole call,
    // and each returned QString shares the stored label's data.
    const auto speakerLabel = [&speakers](std::string_view s) {
        for (const auto& [raw, label] : speakers)
            if (raw == s)
                return label;
        speakers.emplace_back(s, toQString(s));
        return speakers.back().second;
    };

    std::vector<TranscriptSegment> out;
    out.reserve(array.size());
    for (dom::element element : array) {
        dom::object object;
        if (const auto e = element.get_object().get(object))
            fail("Expected a transcript segment object.", e);
        TranscriptSegment seg;
        bool hasId = false, hasText = false, hasStart = false, hasEnd = false, hasConfidence = false;
        // A repeated key overwrites the earlier value; the has-flags record presence, not order.
        for (dom::key_value_pair field : object) {
            const std::string_view key = field.key;
            if (key == "id") {
                const std::string_view s = requireString(field.value, "Expected a string for key \"id\".");
                const auto id = Uuid::parse(QByteArrayView(s.data(), qsizetype(s.size())));
                if (!id)
                    fail("Attempted to decode UUID from invalid UUID string for key \"id\".");
                seg.id = *id;
                hasId = true;
            } else if (key == "text") {
                seg.text = toQString(requireString(field.value, "Expected a string for key \"text\"."));
                hasText = true;
            } else if (key == "startTime") {
                seg.startTime = requireNumber(field.value, "Expected a number for key \"startTime\".");
                hasStart = true;
            } else if (key == "endTime") {
                seg.endTime = requireNumber(field.value, "Expected a number for key \"endTime\".");
                hasEnd = true;
            } else if (key == "confidence") {
                seg.confidence = requireNumber(field.value, "Expected a number for key \"confidence\".");
                hasConfidence = true;
            } else if (key == "speaker") {
                // An explicit null clears the speaker like an absent key; any other non-string
                // value throws.
                if (field.value.is_null())
                    seg.speaker.reset();
                else
                    seg.speaker = speakerLabel(requireString(field.value, "Expected a string for key \"speaker\"."));
            }
            // Keys the record does not know are ignored.
        }
        // Example: an object with id, text, startTime and endTime but no confidence fails here,
        // while one lacking only speaker is accepted.
        if (!hasId || !hasText || !hasStart || !hasEnd || !hasConfidence)
            fail("A transcript segment is missing a required key.");
        out.push_back(std::move(seg));
    }
    return out;
}
