#pragma once

#include "WhisperBuffer.h"
#include "WhisperModel.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The text decoder of one transcription: masked self-attention with a key/value cache,
// cross-attention over the encoded window (its keys and values computed once per window and
// held in f16, as the reference holds them), the MLP, and the logits through the tied token
// embedding. One instance per transcription at a time; the model it reads is shared. Its
// buffers are kept from one window to the next (and, held by a recogniser, from one
// transcription to the next).
//
// A step is a few small matrix-vector products per layer, bound by reading the weights. Each
// layer runs as three passes over the workers: the self-attention split by head (each head its
// own query, key and value rows, its attention over the cache and its share of the output
// projection), the cross-attention split the same way, and the MLP split into slices of its
// hidden units (each slice its rows of the first layer, GELU, and its share of the second).
// The shares are summed into the residual in a fixed order, so the logits are the same bits on
// any number of threads.
class WhisperDecoder {
public:
    explicit WhisperDecoder(const WhisperModel& model);
    ~WhisperDecoder();

    // Takes a new encoded window ([1500 × state]) and starts again at position 0. The kernels'
    // instruction set must stay the same until the next setAudio (their key tiles differ).
    void setAudio(const float* encoded);
    // Forgets the decoded tokens of the current window.
    void reset() { m_position = 0; }
    int position() const { return m_position; }

    // Feeds one token at the next position. With logits (n_vocab values) they are filled for
    // the token that follows. Throws WhisperError when the text context is full.
    void feed(int token, std::span<float> logits = {});

private:
    void selfAttentionHead(int layer, int head, float* share);
    void crossAttentionHead(int layer, int head, float* share);
    void mlpSlice(int layer, int slice, float* share);
    // Runs task(i, share_i) for i in [0, count) on the workers, then adds bias and the shares
    // to the residual in order.
    template <typename Task>
    void addShares(int count, const float* bias, Task task);

    const WhisperModel& m_model;
    const int m_state, m_heads, m_headSize, m_layers, m_textCtx;
    int m_position = 0;
    // Self-attention cache per layer and head, [text ctx × head size]; allocated untouched, so
    // only the positions a window reaches take memory.
    std::unique_ptr<float[]> m_selfKeys, m_selfValues;
    // Cross-attention per layer and head: keys packed in tiles for the scores, values [1500 × head size].
    WhisperBuffer<uint16_t> m_crossKeys, m_crossValues;
    size_t m_crossKeyHead = 0;  // elements per head of m_crossKeys
    // setAudio's products, before they are packed: keys and values of one layer, [1500 × state]
    // each, and the weights widened for OpenBLAS.
    WhisperBuffer<float> m_audioKeys, m_audioValues;
    std::vector<float> m_weights;
    std::vector<float> m_x, m_h, m_shares;
};
