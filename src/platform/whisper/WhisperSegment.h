#pragma once

#include <string>
#include <vector>

// One timed stretch of recognised text, as the recogniser hands it out.
struct WhisperSegment {
    float start = 0.0f;  // seconds from the first sample passed in
    float end = 0.0f;
    std::string text;  // UTF-8, as decoded (leading space kept)
    float avgLogProb = 0.0f;  // mean log-probability of the segment's sampled tokens
    std::vector<int> tokens;  // text and timestamp tokens of the segment
    float temperature = 0.0f;  // of the decoding the segment comes from (above 0 after a fallback)
};
