#pragma once

#include "WhisperVocabulary.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

// Greedy choice of the next token with the reference decoder's rules: blank suppression at
// the start, suppression of non-speech symbols and control tokens, and the timestamp rules
// (pairs, never decreasing, a timestamp first and no later than the initial limit, and a
// timestamp whenever all timestamps together are more likely than the best text token).
class WhisperTokenSampler {
public:
    struct Options {
        bool suppressBlank = true;
        bool suppressNonSpeech = true;
        // Latest first timestamp, in timestamp steps of 0.02 s (50 = 1.0 s); negative: none.
        int maxInitialTimestampIndex = 50;
    };
    struct Choice {
        int token = 0;
        float logProb = 0.0f;  // log-softmax of the filtered logits at the chosen token
    };

    WhisperTokenSampler(const WhisperVocabulary& vocabulary, Options options);

    // Applies the rules to the logits in place and picks the most likely allowed token.
    // sampled: the tokens chosen so far in this window (after the prompt).
    Choice next(std::span<float> logits, std::span<const int> sampled) const;
    // With a temperature above 0: applies the same rules, then draws the token from the
    // softmax of the allowed logits divided by the temperature, using rng (so a seed makes the
    // draw reproducible). logProb stays the log-softmax at temperature 1, as greedy reports it.
    // A temperature of 0 is next() above and leaves rng untouched.
    Choice next(std::span<float> logits, std::span<const int> sampled, float temperature, std::mt19937_64& rng) const;

private:
    void applyRules(std::span<float> logits, std::span<const int> sampled) const;

    const WhisperVocabulary& m_vocabulary;
    Options m_options;
    std::vector<int> m_suppressed;
    std::vector<int> m_blank;
};
