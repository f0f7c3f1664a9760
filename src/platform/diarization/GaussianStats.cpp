/*
 * Accumulates a frame count, per-feature sums and the lower triangle of summed outer products, and
 * turns them into means, covariances and distances without going back to the frames. add and merge
 * only add to these totals, so stats built frame by frame or merged from parts give the same
 * Gaussian. covariance is scatter plus a ridge that depends on the count. smoothed blends that
 * with a prior and keeps its log determinant, which the Smoothed overload of bhattacharyya reads.
 * GaussianScorer factors a finished covariance once and keeps a padded float inverse factor for
 * scoring many frames.
 */
#include "GaussianStats.h"

#include <cmath>
#include <limits>
#include <stdexcept>

// Reads only the lower triangle and overwrites it with L, column by column; the upper triangle is
// left as it was. For [4 2; 2 3] this gives L00 = 2, L10 = 2/2 = 1 and L11 = sqrt(3 - 1) = sqrt 2,
// so logDet = 2 ln 2 + ln 2 = ln 8, the log of 4·3 - 2·2.
bool choleskyInPlace(std::vector<double>& a, int n, double* logDet)
{
    double ld = 0;
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        // Written as !(d > 0) so that a NaN pivot fails too, not only zero or negative ones; the
        // matrix is then left partly factored and logDet is not written.
        if (!(d > 0))
            return false;
        const double l = std::sqrt(d);
        a[j * n + j] = l;
        ld += 2 * std::log(l);
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / l;
        }
    }
    if (logDet)
        *logDet = ld;
    return true;
}

GaussianStats::GaussianStats(int dim)
    : m_dim(dim)
    , m_sum(dim, 0.0)
    , m_outer(std::size_t(dim) * dim, 0.0)
{
}

// x must hold dim() values. Only the lower triangle (j ≤ i) of m_outer is summed, and scatter
// mirrors it.
void GaussianStats::add(const float* x)
{
    m_count += 1;
    for (int i = 0; i < m_dim; ++i) {
        const double xi = x[i];
        m_sum[i] += xi;
        double* row = &m_outer[std::size_t(i) * m_dim];
        for (int j = 0; j <= i; ++j)
            row[j] += xi * x[j];
    }
}

// Both sides must have the same dim. The upper triangle of m_outer is zero on both sides, so
// adding every entry keeps it zero.
void GaussianStats::merge(const GaussianStats& other)
{
    m_count += other.m_count;
    for (int i = 0; i < m_dim; ++i)
        m_sum[i] += other.m_sum[i];
    for (std::size_t i = 0; i < m_outer.size(); ++i)
        m_outer[i] += other.m_outer[i];
}

void GaussianStats::clear()
{
    m_count = 0;
    std::fill(m_sum.begin(), m_sum.end(), 0.0);
    std::fill(m_outer.begin(), m_outer.end(), 0.0);
}

std::vector<double> GaussianStats::mean() const
{
    std::vector<double> m(m_dim, 0.0);
    // An empty cluster gives a zero mean rather than dividing by zero.
    if (m_count > 0)
        for (int i = 0; i < m_dim; ++i)
            m[i] = m_sum[i] / m_count;
    return m;
}

std::vector<double> GaussianStats::scatter() const
{
    const int n = m_dim;
    std::vector<double> c(std::size_t(n) * n, 0.0);
    const std::vector<double> mu = mean();
    // Population covariance E[xxᵀ] - μμᵀ, divided by the count and not count - 1. With no frames
    // the count is taken as 1 and every entry comes out 0.
    const double count = std::max(m_count, 1.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            const double v = m_outer[std::size_t(i) * n + j] / count - mu[i] * mu[j];
            c[std::size_t(i) * n + j] = v;
            c[std::size_t(j) * n + i] = v;
        }
    return c;
}

void GaussianStats::addRidge(std::vector<double>& c, int n, double count)
{
    double trace = 0;
    for (int i = 0; i < n; ++i)
        trace += c[std::size_t(i) * n + i];
    // The ridge is scaled by the average variance, floored at 1e-6, so it has the data's units.
    // With trace/n = 1, 1000 frames give 1·(0.001 + 0.002) + 1e-6 ≈ 0.003, while 2 frames give
    // about 1.001. A count below 1 counts as 1.
    const double ridge = std::max(trace / n, 1e-6) * (1e-3 + 2.0 / std::max(count, 1.0)) + 1e-6;
    for (int i = 0; i < n; ++i)
        c[std::size_t(i) * n + i] += ridge;
}

std::vector<double> GaussianStats::covariance() const
{
    std::vector<double> c = scatter();
    addRidge(c, m_dim, m_count);
    return c;
}

GaussianStats::Smoothed GaussianStats::smoothed(const std::vector<double>* prior, double priorWeight) const
{
    Smoothed out{mean(), covariance(), 0};
    if (prior && priorWeight > 0) {
        // The prior counts as priorWeight frames. With 100 frames and priorWeight 100, w = 0.5, so
        // the result is the plain average of the ridged covariance and the prior, which must be
        // dim x dim.
        const double w = m_count / (m_count + priorWeight);
        for (std::size_t i = 0; i < out.covariance.size(); ++i)
            out.covariance[i] = w * out.covariance[i] + (1 - w) * (*prior)[i];
    }
    // The factor is made on a copy only to get the log determinant; the stored covariance stays
    // unfactored so that bhattacharyya can average two of them.
    std::vector<double> factor = out.covariance;
    if (!choleskyInPlace(factor, m_dim, &out.logDet))
        out.logDet = std::numeric_limits<double>::quiet_NaN();
    return out;
}

double GaussianStats::bhattacharyya(const GaussianStats& a, const GaussianStats& b, const std::vector<double>* prior, double priorWeight)
{
    return bhattacharyya(a.smoothed(prior, priorWeight), b.smoothed(prior, priorWeight));
}

double GaussianStats::bhattacharyya(const Smoothed& a, const Smoothed& b)
{
    // Computes (1/8) Δᵀ Σ⁻¹ Δ + ½ (ln det Σ - ½ (ln det Σa + ln det Σb)), where Σ is the mean of
    // the two covariances and Δ the difference of the means; both inputs must have the same
    // dimension.
    const int n = int(a.mean.size());
    if (std::isnan(a.logDet) || std::isnan(b.logDet))
        return std::numeric_limits<double>::infinity();
    std::vector<double> avg(a.covariance.size());
    for (std::size_t i = 0; i < avg.size(); ++i)
        avg[i] = 0.5 * (a.covariance[i] + b.covariance[i]);
    double ldAvg = 0;
    if (!choleskyInPlace(avg, n, &ldAvg))
        return std::numeric_limits<double>::infinity();
    // Mahalanobis term through the Cholesky factor of the averaged covariance.
    std::vector<double> y(static_cast<std::size_t>(n));
    double quad = 0;
    // Forward substitution solves L y = Δ, so the sum of y² equals Δᵀ Σ⁻¹ Δ without forming the
    // inverse.
    for (int i = 0; i < n; ++i) {
        double s = a.mean[std::size_t(i)] - b.mean[std::size_t(i)];
        for (int k = 0; k < i; ++k)
            s -= avg[std::size_t(i) * std::size_t(n) + std::size_t(k)] * y[std::size_t(k)];
        y[std::size_t(i)] = s / avg[std::size_t(i) * std::size_t(n) + std::size_t(i)];
        quad += y[std::size_t(i)] * y[std::size_t(i)];
    }
    return quad / 8.0 + 0.5 * (ldAvg - 0.5 * (a.logDet + b.logDet));
}

GaussianScorer::GaussianScorer(const GaussianStats& stats)
    : m_dim(stats.dim())
{
    const std::vector<double> mean = stats.mean();
    m_mean.assign(mean.begin(), mean.end());
    std::vector<double> lower = stats.covariance();
    // The check comes after the covariance is formed. It keeps the columns within the 32 lanes
    // that quadratic can hold.
    if (m_dim > kMostDims)
        throw std::invalid_argument("GaussianScorer supports at most 32 dimensions");
    const int n = m_dim;
    double logDet = 0;
    if (!choleskyInPlace(lower, n, &logDet)) {
        // Not reachable with the ridge, but keep a usable unit Gaussian rather than NaNs.
        std::fill(lower.begin(), lower.end(), 0.0);
        for (int i = 0; i < n; ++i)
            lower[std::size_t(i) * n + i] = 1.0;
        logDet = 0;
    }
    // Log of the density's normalising constant: -½ (n ln 2π + ln det Σ).
    m_constant = -0.5 * (n * std::log(2 * M_PI) + logDet);
    // The inverse of the factor, so that scoring a frame is one triangular product without
    // divisions or a chain of dependent steps: frames are scored millions of times a pass.
    std::vector<double> inverse(std::size_t(n) * n, 0.0);
    // Forward substitution for each column j of L⁻¹. L⁻¹ is itself lower triangular, so only rows
    // i ≥ j are filled.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) {
            double s = i == j ? 1.0 : 0.0;
            for (int k = j; k < i; ++k)
                s -= lower[std::size_t(i) * n + k] * inverse[std::size_t(k) * n + j];
            inverse[std::size_t(i) * n + j] = s / lower[std::size_t(i) * n + i];
        }
    }
    // Stored by columns, each padded to the lanes, so that the product is a few whole-vector
    // multiply-adds.
    const std::size_t lanes = this->lanes();
    // Entry (i, k) of L⁻¹ lands in column k, lane i. Lanes from n upwards and above the diagonal
    // stay zero, so they add nothing in quadratic.
    m_inverseFactor.assign(std::size_t(n) * lanes, 0.0f);
    for (int k = 0; k < n; ++k)
        for (int i = k; i < n; ++i)
            m_inverseFactor[std::size_t(k) * lanes + std::size_t(i)] = float(inverse[std::size_t(i) * n + k]);
}

// Forms y = L⁻¹ (x - μ) as a sum of columns, each scaled by one difference, and returns |y|², the
// squared Mahalanobis distance. Lanes must match the padding chosen by lanes().
template <std::size_t Lanes>
float GaussianScorer::quadratic(const float* x) const
{
    float y[Lanes] = {};
    for (int k = 0; k < m_dim; ++k) {
        const float e = x[k] - m_mean[std::size_t(k)];
        const float* column = &m_inverseFactor[std::size_t(k) * Lanes];
        for (std::size_t i = 0; i < Lanes; ++i)
            y[i] += column[i] * e;
    }
    float quad = 0;
    for (std::size_t i = 0; i < Lanes; ++i)
        quad += y[i] * y[i];
    return quad;
}

double GaussianScorer::logLikelihood(const float* x) const
{
    // The same 16/32 split as lanes(), so the template reads columns at the stride they were
    // stored with.
    const float quad = m_dim <= 16 ? quadratic<16>(x) : quadratic<32>(x);
    return m_constant - 0.5 * double(quad);
}
