#pragma once

#include <cstddef>
#include <vector>

// Sufficient statistics (count, sum, sum of outer products) of feature vectors, so that a
// cluster's Gaussian can be formed, and clusters merged, without going back to the frames.
class GaussianStats {
public:
    explicit GaussianStats(int dim = 0);

    int dim() const { return m_dim; }
    double count() const { return m_count; }

    void add(const float* x);
    void merge(const GaussianStats& other);
    void clear();

    std::vector<double> mean() const;
    // Covariance with a small ridge that grows as the count shrinks, so that a cluster of a few
    // frames still has an invertible covariance.
    std::vector<double> covariance() const;
    // The covariance as the frames give it, with no ridge: for pooling with others' before one
    // ridge is added to the pool.
    std::vector<double> scatter() const;
    // Adds to a covariance of dim x dim the ridge covariance() gives a Gaussian of count frames.
    static void addRidge(std::vector<double>& covariance, int dim, double count);

    // Distance between the two Gaussians; independent of how many frames each holds. With a
    // prior, each covariance is drawn towards it as if `priorWeight` frames of it had been seen,
    // so that small clusters do not look far away merely because their covariance is noisy.
    static double bhattacharyya(const GaussianStats& a, const GaussianStats& b, const std::vector<double>* priorCovariance = nullptr,
                                double priorWeight = 0);

    // The Gaussian with its covariance drawn towards the prior and its log determinant worked
    // out once, for when one cluster is compared with many.
    struct Smoothed {
        std::vector<double> mean;
        std::vector<double> covariance;
        double logDet = 0;  // NaN when the covariance is not positive definite
    };
    Smoothed smoothed(const std::vector<double>* priorCovariance = nullptr, double priorWeight = 0) const;
    // The same distance as above over smoothed Gaussians; infinite when a covariance is singular.
    static double bhattacharyya(const Smoothed& a, const Smoothed& b);

private:
    int m_dim;
    double m_count = 0;
    std::vector<double> m_sum;
    std::vector<double> m_outer;  // dim x dim
};

// A Gaussian ready for scoring frames: the mean and the inverse of the covariance's Cholesky factor.
class GaussianScorer {
public:
    explicit GaussianScorer(const GaussianStats& stats);
    double logLikelihood(const float* x) const;

    static constexpr int kMostDims = 32;

private:
    // Columns are padded to 16 lanes, or to 32 for more dimensions.
    std::size_t lanes() const { return m_dim <= 16 ? 16 : 32; }
    template <std::size_t Lanes>
    float quadratic(const float* x) const;

    int m_dim;
    std::vector<float> m_mean;
    std::vector<float> m_inverseFactor;  // the inverse of the lower-triangular L with covariance = L L^T
    double m_constant = 0;
};

// Cholesky factorisation in place (lower triangle); returns log determinant, or false when the
// matrix is not positive definite.
bool choleskyInPlace(std::vector<double>& matrix, int dim, double* logDet);
