/*
 * Fits a diagonal-covariance Gaussian mixture to a meeting's frames by EM, then uses it to turn a
 * stretch of frames into posterior counts and sums, adapted means and a scaled supervector. train
 * sets the means, inverse variances, weights and per-component log constants, and every other
 * method reads them, so train has to run before scoring or adapting. State for each stretch lives
 * in the caller's n and f arrays: accumulate adds each frame to them, and supervector or
 * adaptedMeans read them once the stretch is done.
 */
#include "MeetingGmm.h"

#include <algorithm>
#include <cmath>

namespace {

// Lower bound on every variance, so inverse variances stay finite when a dimension is constant
// within a component.
constexpr float kVarianceFloor = 1e-3f;

}  // namespace

// The component count is clamped to 1..kMaxComponents, which the stack arrays in accumulate and
// logLikelihood depend on. Until train runs, the components have zero means, unit variances, equal
// weights and log constants of zero.
MeetingGmm::MeetingGmm(int components, int dim)
    : m_components(std::clamp(components, 1, kMaxComponents))
    , m_dim(dim)
    , m_mean(std::size_t(m_components) * dim, 0.0f)
    , m_invVar(std::size_t(m_components) * dim, 1.0f)
    , m_logConst(std::size_t(m_components), 0.0f)
    , m_weight(std::size_t(m_components), 1.0f / float(m_components))
{
}

void MeetingGmm::train(const std::vector<float>& frames, int iterations)
{
    // Values past the last whole frame are ignored. With no frames the model is left as it was.
    const std::size_t count = frames.size() / std::size_t(m_dim);
    const std::size_t K = std::size_t(m_components), D = std::size_t(m_dim);
    if (count == 0)
        return;

    // Start: the global variance everywhere and means at frames spread evenly over the meeting.
    std::vector<double> mu(D, 0), var(D, 0);
    for (std::size_t t = 0; t < count; ++t)
        for (std::size_t d = 0; d < D; ++d)
            mu[d] += frames[t * D + d];
    for (double& v : mu)
        v /= double(count);
    for (std::size_t t = 0; t < count; ++t)
        for (std::size_t d = 0; d < D; ++d) {
            const double e = frames[t * D + d] - mu[d];
            var[d] += e * e;
        }
    for (std::size_t k = 0; k < K; ++k) {
        // Starting frames sit at the middles of K equal slices: with 100 frames and K = 4, t is
        // 12, 37, 62 and 87. The min keeps t in range.
        const std::size_t t = std::min(count - 1, (2 * k + 1) * count / (2 * K));
        for (std::size_t d = 0; d < D; ++d) {
            m_mean[k * D + d] = frames[t * D + d];
            m_invVar[k * D + d] = float(1.0 / std::max(double(kVarianceFloor), var[d] / double(count)));
        }
        m_weight[k] = 1.0f / float(K);
    }
    const auto refreshConstants = [&] {
        for (std::size_t k = 0; k < K; ++k) {
            double logDet = 0;
            for (std::size_t d = 0; d < D; ++d)
                logDet -= std::log(double(m_invVar[k * D + d]));
            // log weight + ½ Σ log invVar - (D/2) ln 2π. The weight is floored at 1e-10, so a
            // component with no weight gets a large negative constant rather than -infinity.
            m_logConst[k] = float(std::log(std::max(1e-10, double(m_weight[k]))) - 0.5 * logDet - 0.5 * double(D) * std::log(2 * M_PI));
        }
    };
    refreshConstants();

    std::vector<double> n(K), f(K * D), s(K * D);
    std::vector<float> post(K);
    for (int it = 0; it < iterations; ++it) {
        std::fill(n.begin(), n.end(), 0.0);
        std::fill(f.begin(), f.end(), 0.0);
        std::fill(s.begin(), s.end(), 0.0);
        for (std::size_t t = 0; t < count; ++t) {
            const float* x = &frames[t * D];
            posteriors(x, post.data());
            for (std::size_t k = 0; k < K; ++k) {
                const float p = post[k];
                // Posteriors below 1e-5 are skipped to save the inner loop, and their mass is left
                // out of n.
                if (p < 1e-5f)
                    continue;
                n[k] += p;
                for (std::size_t d = 0; d < D; ++d) {
                    f[k * D + d] += p * x[d];
                    s[k * D + d] += p * x[d] * x[d];
                }
            }
        }
        // A component that lost its frames keeps its last parameters and weight.
        for (std::size_t k = 0; k < K; ++k) {
            if (n[k] < 1e-3)
                continue;
            for (std::size_t d = 0; d < D; ++d) {
                const double m = f[k * D + d] / n[k];
                // Variance as E[x²] - m², floored, because rounding or a single frame can make it
                // zero or negative.
                const double v = std::max(double(kVarianceFloor), s[k * D + d] / n[k] - m * m);
                m_mean[k * D + d] = float(m);
                m_invVar[k * D + d] = float(1.0 / v);
            }
            m_weight[k] = float(n[k] / double(count));
        }
        refreshConstants();
    }
}

// Each component keeps its trained log constant and variances and only the means are swapped,
// which is what lets logLikelihood score adapted means. The running maximum is returned so callers
// can do a stable log-sum-exp.
float MeetingGmm::componentLogLikelihoods(const float* x, const float* means, float* out) const
{
    const std::size_t K = std::size_t(m_components), D = std::size_t(m_dim);
    float top = -1e30f;
    for (std::size_t k = 0; k < K; ++k) {
        const float* m = &means[k * D];
        const float* iv = &m_invVar[k * D];
        float q = 0;
        for (std::size_t d = 0; d < D; ++d) {
            const float e = x[d] - m[d];
            q += e * e * iv[d];
        }
        out[k] = m_logConst[k] - 0.5f * q;
        top = std::max(top, out[k]);
    }
    return top;
}

void MeetingGmm::posteriors(const float* x, float* post) const
{
    const std::size_t K = std::size_t(m_components);
    const float top = componentLogLikelihoods(x, m_mean.data(), post);
    float sum = 0;
    for (std::size_t k = 0; k < K; ++k) {
        // Subtracting the largest term before exp avoids overflow and underflow. The top component
        // gives exp(0) = 1, so sum is at least 1 and the division is defined.
        post[k] = std::exp(post[k] - top);
        sum += post[k];
    }
    for (std::size_t k = 0; k < K; ++k)
        post[k] /= sum;
}

void MeetingGmm::accumulate(const float* x, double* n, double* f) const
{
    const std::size_t K = std::size_t(m_components), D = std::size_t(m_dim);
    float post[kMaxComponents];
    posteriors(x, post);
    for (std::size_t k = 0; k < K; ++k) {
        const float p = post[k];
        // A looser cut than the 1e-5 used in train.
        if (p < 1e-4f)
            continue;
        n[k] += p;
        for (std::size_t d = 0; d < D; ++d)
            f[k * D + d] += double(p) * x[d];
    }
}

void MeetingGmm::supervector(const double* n, const double* f, double relevance, float* out) const
{
    const std::size_t K = std::size_t(m_components), D = std::size_t(m_dim);
    for (std::size_t k = 0; k < K; ++k) {
        const double scale = std::sqrt(double(m_weight[k]));
        for (std::size_t d = 0; d < D; ++d) {
            // MAP mean minus the model's mean: n (xbar - mu) / (n + r).
            const double offset = (f[k * D + d] - n[k] * m_mean[k * D + d]) / (n[k] + relevance);
            out[k * D + d] = float(scale * offset * std::sqrt(double(m_invVar[k * D + d])));
        }
    }
}

void MeetingGmm::adaptedMeans(const double* n, const double* f, double relevance, float* means) const
{
    const std::size_t K = std::size_t(m_components), D = std::size_t(m_dim);
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t d = 0; d < D; ++d)
            means[k * D + d] = float((f[k * D + d] + relevance * m_mean[k * D + d]) / (n[k] + relevance));
}

double MeetingGmm::logLikelihood(const float* x, const float* means) const
{
    const std::size_t K = std::size_t(m_components);
    float terms[kMaxComponents];
    const float top = componentLogLikelihoods(x, means ? means : m_mean.data(), terms);
    double sum = 0;
    for (std::size_t k = 0; k < K; ++k)
        sum += std::exp(double(terms[k] - top));
    // log Σ exp(terms), computed as top + log Σ exp(term - top).
    return double(top) + std::log(sum);
}
