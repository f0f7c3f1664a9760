#pragma once

#include "WhisperModel.h"

#include <span>
#include <vector>

// The text decoder of one transcription: masked self-attention with a key/value cache,
// cross-attention over the encoded window (its keys and values computed once per window),
// the MLP, and the logits through the tied token embedding. One instance per transcription;
// the model it reads is shared.
class WhisperDecoder {
public:
    explicit WhisperDecoder(const WhisperModel& model);

    // Takes a new encoded window ([1500 × state]) and starts again at position 0.
    void setAudio(const float* encoded);
    // Forgets the decoded tokens of the current window.
    void reset() { m_position = 0; }
    int position() const { return m_position; }

    // Feeds one token at the next position. With logits (n_vocab values) they are filled for
    // the token that follows. Throws WhisperError when the text context is full.
    void feed(int token, std::span<float> logits = {});

private:
    static constexpr int kAttentionBlock = 128;  // positions per attention task

    void attend(const float* q, const float* keys, const float* values, int count, float* out);

    const WhisperModel& m_model;
    int m_position = 0;
    std::vector<float> m_selfKeys, m_selfValues;  // per layer [text ctx × state]
    std::vector<float> m_crossKeys, m_crossValues;  // per layer [1500 × state]
    std::vector<float> m_x, m_h, m_q, m_k, m_v, m_attn, m_mlp;
    std::vector<float> m_parts;  // per (head, block of positions): max, sum, weighted values
};
