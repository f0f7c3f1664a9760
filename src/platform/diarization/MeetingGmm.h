#pragma once

#include <cstddef>
#include <vector>

// A diagonal Gaussian mixture trained on the meeting's own speech (a "universal" model of the
// voices in this meeting), and the mean supervectors of stretches of speech MAP-adapted from it.
// Two stretches of one voice move the same components the same way, whatever the words, so the
// cosine between their supervectors tells voices apart far better than plain feature means.
class MeetingGmm {
public:
    static constexpr int kMaxComponents = 256;

    MeetingGmm(int components, int dim);

    int components() const { return m_components; }
    int dim() const { return m_dim; }

    // EM from a deterministic start on `frames` (count x dim, row-major).
    void train(const std::vector<float>& frames, int iterations);

    // Adds a frame's component posteriors to n (components) and its posterior-weighted values
    // to f (components x dim).
    void accumulate(const float* x, double* n, double* f) const;

    // The MAP-adapted means of one stretch (n, f from accumulate), as offsets from the model's
    // means scaled by sqrt(weight) / sigma: the space in which cosines compare voices.
    void supervector(const double* n, const double* f, double relevance, float* out) const;

    // The means MAP-adapted to one stretch (n, f from accumulate), components x dim.
    void adaptedMeans(const double* n, const double* f, double relevance, float* means) const;
    // The log-likelihood of a frame under the mixture with the given means (the model's own when
    // null), its weights and variances unchanged.
    double logLikelihood(const float* x, const float* means = nullptr) const;

private:
    // Each component's weighted log-density of x under the given means; returns the largest.
    float componentLogLikelihoods(const float* x, const float* means, float* out) const;
    void posteriors(const float* x, float* post) const;

    int m_components, m_dim;
    std::vector<float> m_mean, m_invVar;  // components x dim
    std::vector<float> m_logConst;        // log weight - 0.5 log det - 0.5 dim log 2 pi
    std::vector<float> m_weight;
};
