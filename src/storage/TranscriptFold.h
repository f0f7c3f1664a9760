#pragma once

#include "model/Transcript.h"

#include <vector>

// How several transcripts of one meeting become one that loses nothing: the newest as it is,
// with every segment of the older ones that it does not hold. Stores written by earlier
// versions may hold more than one transcript row for a meeting, and a recording that saves only
// its own segments must not drop the ones stored before it. Pure functions, in time linear in
// the segments: what is held is looked up by identity and by the second a segment starts in, and
// each segment's words are tidied once.
namespace TranscriptFold {

// Two recognitions of one utterance start this close together (seconds).
inline constexpr double kSameStartSeconds = 1.0;

// Whether two segments hold the same stretch of speech: the same identity, or the same words
// (blanks aside) starting within kSameStartSeconds of each other.
bool sameSpeech(const TranscriptSegment& a, const TranscriptSegment& b);

// `newest` in its own order, with each segment of `older` that `newest` does not hold placed in
// time order: before the first segment of `newest` that starts later than it. Segments added
// together keep their start-time order; two older ones holding the same speech are both kept.
std::vector<TranscriptSegment> withMissing(std::vector<TranscriptSegment> newest,
                                           const std::vector<TranscriptSegment>& older);

// The same for several older ones, newest first, as if withMissing took each in turn: a
// segment of one is missing when neither `newest` nor a segment taken from a newer one holds it.
std::vector<TranscriptSegment> withMissingFromAll(std::vector<TranscriptSegment> newest,
                                                  const std::vector<const std::vector<TranscriptSegment>*>& olderNewestFirst);

// Transcripts of one meeting, newest first, as one: the newest's identity, language and time,
// and every segment any of them holds. An empty list gives an empty transcript.
Transcript fold(std::vector<Transcript> newestFirst);

}  // namespace TranscriptFold
