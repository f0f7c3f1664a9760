/*
 * Groups units of speech, each held as GaussianStats, into speakers. In cluster, a first
 * partition, given by the caller or built by averageLinkage, is pooled and then merged greedily by
 * Bhattacharyya or BIC distance, limited by a speaker floor and mayMerge; clusters too small for a
 * speaker are then folded into their nearest. A spectral path builds a normalised affinity
 * (voiceSpectrum), counts voices from the eigengap (countVoices) and labels units by k-means on
 * the eigenvectors (voiceGroups). averageLinkageMerges and cut build and cut a dendrogram.
 */
#include "SpeakerClusterer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Multiplier on the standardised mean of the last feature in averageLinkage's embedding.
constexpr double kPitchWeight = 3.0;

using Merge = SpeakerClusterer::Merge;

// Union-find root with path halving: each step points a node at its grandparent, which shortens
// later lookups.
int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Index into the condensed upper triangle of an n x n distance matrix (i != j).
inline std::size_t condensed(std::size_t n, std::size_t i, std::size_t j)
{
    if (i > j)
        std::swap(i, j);
    // Pairs are laid out as (0,1), (0,2), …, (0,n-1), (1,2), …. For n = 4, (1,3) gives 4 - 1 + 1 =
    // 4, after (0,1..3) at 0..2 and (1,2) at 3.
    return i * n - i * (i + 1) / 2 + (j - i - 1);
}

}  // namespace

// Takes a by value and overwrites it; a must be symmetric n x n. Stops after 60 sweeps, or sooner
// once the off-diagonal squares sum to less than 1e-22.
SpeakerClusterer::Eigen SpeakerClusterer::symmetricEigen(std::vector<double> a, std::size_t n)
{
    // Cyclic Jacobi rotations: every eigenvector is wanted, and the matrices are small (one row per
    // turn of a few minutes of speech at most).
    std::vector<double> v(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        v[i * n + i] = 1;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q)
                off += a[p * n + q] * a[p * n + q];
        if (off < 1e-22)
            break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (std::abs(apq) < 1e-300)
                    continue;
                // t is the smaller root of t² + 2θt - 1 = 0. That root zeroes a[p][q] and keeps
                // |t| ≤ 1, so each rotation stays small.
                const double theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // The column and then row updates form Jᵀ A J, and v accumulates J, so the columns
                // of v become the eigenvectors.
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p], vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Eigenvalues come out largest first, with ties kept in their original order; column k of
    // vectors belongs to values[k].
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return a[x * n + x] > a[y * n + y]; });
    Eigen result{std::vector<double>(n), std::vector<double>(n * n)};
    for (std::size_t k = 0; k < n; ++k) {
        result.values[k] = a[order[k] * n + order[k]];
        for (std::size_t i = 0; i < n; ++i)
            result.vectors[i * n + k] = v[i * n + order[k]];
    }
    return result;
}

SpeakerClusterer::Eigen SpeakerClusterer::voiceSpectrum(const std::vector<GaussianStats>& units, double covariancePriorFrames, double neighbour)
{
    const std::size_t n = units.size();
    if (n == 0)
        return {};
    const int dim = units.front().dim();
    GaussianStats everything(dim);
    for (const auto& u : units)
        everything.merge(u);
    // The pooled covariance of all units is the prior that each unit's covariance is drawn
    // towards.
    const std::vector<double> prior = everything.covariance();
    std::vector<GaussianStats::Smoothed> smoothed;
    smoothed.reserve(n);
    for (const auto& u : units)
        smoothed.push_back(u.smoothed(&prior, covariancePriorFrames));
    std::vector<double> distance(n * n, 0.0);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            distance[a * n + b] = distance[b * n + a] = std::max(0.0, GaussianStats::bhattacharyya(smoothed[a], smoothed[b]));
    // Self-tuning scales: a voice's units look alike to each other however spread out it is.
    std::vector<double> scale(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> row(distance.begin() + std::ptrdiff_t(i * n), distance.begin() + std::ptrdiff_t((i + 1) * n));
        std::sort(row.begin(), row.end());
        // row[0] is the unit's zero distance to itself, so row[below] is its below-th nearest
        // other unit. neighbour = 2.5 gives the geometric mean of the 2nd and 3rd nearest, and
        // neighbour below 1 takes the 1st. The 1e-9 floor stops duplicate units from giving a zero
        // scale.
        const std::size_t below = std::min<std::size_t>(n - 1, std::size_t(std::max(1.0, std::floor(neighbour))));
        const double between = neighbour - std::floor(neighbour);
        if (between > 0 && below + 1 < n)
            scale[i] = std::max(std::pow(row[below], 1 - between) * std::pow(row[below + 1], between), 1e-9);
        else
            scale[i] = std::max(row[below], 1e-9);
    }
    std::vector<double> affinity(n * n, 0.0), degree(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && std::isfinite(distance[i * n + j]) && std::isfinite(scale[i] * scale[j])) {
                affinity[i * n + j] = std::exp(-distance[i * n + j] * distance[i * n + j] / (scale[i] * scale[j]));
                degree[i] += affinity[i * n + j];
            }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            affinity[i * n + j] /= std::sqrt(std::max(degree[i], 1e-300) * std::max(degree[j], 1e-300));
    return symmetricEigen(std::move(affinity), n);
}

int SpeakerClusterer::countVoices(const Eigen& spectrum, int most, double leastEigenvalue)
{
    const std::size_t n = spectrum.values.size();
    // Fewer than 3 units, or a cap below 2, always give one voice.
    if (n < 3 || most < 2)
        return 1;
    const std::size_t top = std::size_t(std::min(most, int(n) - 1));
    const std::vector<double>& values = spectrum.values;
    int best = 1;
    // Picks the largest gap between consecutive eigenvalues among the first top + 1, and a tie
    // keeps the smaller count. For values 1, 0.98, 0.95, 0.3, 0.2 and most = 4, the gaps 0.02,
    // 0.03, 0.65 and 0.1 give 3.
    for (std::size_t k = 1; k <= top; ++k)
        if (values[k - 1] - values[k] > values[std::size_t(best) - 1] - values[std::size_t(best)])
            best = int(k);
    if (leastEigenvalue > 0)
        best = std::max(best, int(std::count_if(values.begin(), values.begin() + std::ptrdiff_t(top), [&](double v) { return v >= leastEigenvalue; })));
    return best;
}

std::vector<int> SpeakerClusterer::voiceGroups(const Eigen& spectrum, const std::vector<GaussianStats>& units, int groups)
{
    const std::size_t n = units.size();
    // A spectrum read from other units has no row for each of these.
    if (spectrum.values.size() != n || spectrum.vectors.size() != n * n)
        return {};
    std::vector<int> label(n, 0);
    // Fewer than two groups puts every unit in group 0; at least as many groups as units gives
    // each unit its own group.
    if (n == 0 || groups < 2)
        return label;
    if (std::size_t(groups) >= n) {
        std::iota(label.begin(), label.end(), 0);
        return label;
    }
    const std::vector<double>& v = spectrum.vectors;
    // Each unit's row of the leading eigenvectors, at unit length: the voices lie on nearly
    // orthogonal directions, whatever each unit's degree.
    const std::size_t K = std::size_t(groups);
    std::vector<double> x(n * K);
    for (std::size_t i = 0; i < n; ++i) {
        double norm = 0;
        for (std::size_t k = 0; k < K; ++k)
            norm += v[i * n + k] * v[i * n + k];
        // The floor makes a unit whose leading components are all zero come out as zeros instead
        // of NaN.
        norm = std::sqrt(std::max(norm, 1e-300));
        for (std::size_t k = 0; k < K; ++k)
            x[i * K + k] = v[i * n + k] / norm;
    }
    const auto far = [&](std::size_t i, const double* centre) {
        double s = 0;
        for (std::size_t k = 0; k < K; ++k)
            s += (x[i * K + k] - centre[k]) * (x[i * K + k] - centre[k]);
        return s;
    };
    // k-means from farthest-point seeds, the first the unit with the most frames: the same
    // groups for the same input, with no random start.
    std::size_t seed = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (units[i].count() > units[seed].count())
            seed = i;
    std::vector<double> centres(K * K);
    std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
    for (std::size_t g = 0; g < K; ++g) {
        std::copy(x.begin() + std::ptrdiff_t(seed * K), x.begin() + std::ptrdiff_t((seed + 1) * K), centres.begin() + std::ptrdiff_t(g * K));
        for (std::size_t i = 0; i < n; ++i)
            nearest[i] = std::min(nearest[i], far(i, &centres[g * K]));
        seed = std::size_t(std::max_element(nearest.begin(), nearest.end()) - nearest.begin());
    }
    // Labels start at -1, so the first assignment always counts as a change and is followed by a
    // centre update.
    std::fill(label.begin(), label.end(), -1);
    for (int round = 0; round < 100; ++round) {
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            int best = 0;
            // Ties go to the lowest group index.
            for (std::size_t g = 1; g < K; ++g)
                if (far(i, &centres[g * K]) < far(i, &centres[std::size_t(best) * K]))
                    best = int(g);
            changed |= label[i] != best;
            label[i] = best;
        }
        if (!changed)
            break;
        for (std::size_t g = 0; g < K; ++g) {
            std::vector<double> sum(K, 0.0);
            int members = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (label[i] == int(g)) {
                    ++members;
                    for (std::size_t k = 0; k < K; ++k)
                        sum[k] += x[i * K + k];
                }
            // A group left with no members keeps its previous centre.
            if (members > 0)
                for (std::size_t k = 0; k < K; ++k)
                    centres[g * K + k] = sum[k] / members;
        }
    }
    return label;
}

std::vector<int> SpeakerClusterer::averageLinkage(const std::vector<GaussianStats>& units, int targetClusters)
{
    const std::size_t n = units.size();
    std::vector<int> labels(n);
    std::iota(labels.begin(), labels.end(), 0);
    // With no more units than the target, or than 1 when the target is below 1, each unit stays
    // its own cluster.
    if (n <= std::size_t(std::max(targetClusters, 1)))
        return labels;

    // Embeddings: mean and spread of each feature, standardised over all units so that no
    // dimension dominates by its scale alone.
    const int dim = units.front().dim();
    const int edim = 2 * dim;
    std::vector<float> emb(n * edim);
    for (std::size_t u = 0; u < n; ++u) {
        const auto mu = units[u].mean();
        const auto cov = units[u].covariance();
        for (int d = 0; d < dim; ++d) {
            emb[u * edim + d] = float(mu[d]);
            // Spread is the square root of the ridged covariance's diagonal; the max keeps the
            // square root defined.
            emb[u * edim + dim + d] = float(std::sqrt(std::max(cov[std::size_t(d) * dim + d], 0.0)));
        }
    }
    for (int d = 0; d < edim; ++d) {
        double s = 0, s2 = 0;
        for (std::size_t u = 0; u < n; ++u) {
            s += emb[u * edim + d];
            s2 += double(emb[u * edim + d]) * emb[u * edim + d];
        }
        const double m = s / n;
        // The 1e-6 keeps a dimension that is equal in every unit at 0 after standardising, instead
        // of dividing by zero.
        const double sd = std::sqrt(std::max(s2 / n - m * m, 0.0)) + 1e-6;
        // The mean pitch (the last feature) counts more: a speaker's voice height varies little
        // from one second to the next, while the cepstra change with every word.
        const double weight = d == dim - 1 ? kPitchWeight : 1.0;
        for (std::size_t u = 0; u < n; ++u)
            emb[u * edim + d] = float(weight * (emb[u * edim + d] - m) / sd);
    }

    std::vector<float> dist(n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            float s = 0;
            const float* a = &emb[i * edim];
            const float* b = &emb[j * edim];
            for (int d = 0; d < edim; ++d) {
                const float t = a[d] - b[d];
                s += t * t;
            }
            dist[condensed(n, i, j)] = std::sqrt(s);
        }
    // Swapping with an empty vector frees the embeddings before the merge step.
    std::vector<float>().swap(emb);

    const std::vector<Merge> merges = averageLinkageMerges(std::move(dist), n);
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::size_t clusters = n;
    // Merges arrive sorted by height, so joining them in order until targetClusters remain gives
    // the average-linkage partition at that count.
    for (const Merge& m : merges) {
        if (clusters <= std::size_t(targetClusters))
            break;
        const int ra = findRoot(parent, m.a), rb = findRoot(parent, m.b);
        if (ra != rb) {
            parent[ra] = rb;
            --clusters;
        }
    }
    // Labels are renumbered 0, 1, … in order of each cluster's first unit.
    std::vector<int> rootIndex(n, -1);
    int next = 0;
    for (std::size_t u = 0; u < n; ++u) {
        const int r = findRoot(parent, int(u));
        if (rootIndex[r] < 0)
            rootIndex[r] = next++;
        labels[u] = rootIndex[r];
    }
    return labels;
}

SpeakerClusterer::Result SpeakerClusterer::cluster(const std::vector<GaussianStats>& units, const Parameters& parameters,
                                                   const std::vector<int>* givenStage1, const MergeCheck& mayMerge)
{
    Result result;
    if (units.empty())
        return result;
    const int dim = units.front().dim();

    // A given stage-1 labelling is used only when it has one entry per unit. count1 is its largest
    // label plus one, so a label that no unit uses leaves an empty cluster.
    const std::vector<int> stage1 = givenStage1 && givenStage1->size() == units.size() ? *givenStage1 : averageLinkage(units, parameters.stage1Clusters);
    const int count1 = stage1.empty() ? 0 : *std::max_element(stage1.begin(), stage1.end()) + 1;
    std::vector<GaussianStats> clusters(count1, GaussianStats(dim));
    for (std::size_t u = 0; u < units.size(); ++u)
        clusters[stage1[u]].merge(units[u]);

    // Stage 2 on cluster ids; `mapping` follows every merge back to the stage-1 clusters.
    GaussianStats everything(dim);
    for (const auto& c : clusters)
        everything.merge(c);
    const std::vector<double> prior = everything.covariance();
    // With a BIC penalty the stop adapts to the amount of speech: two clusters stay apart when
    // modelling them apart is worth its extra parameters, which same-sex voices with minutes of
    // speech each are, whatever their distance.
    const auto logDet = [&](const GaussianStats& x) {
        std::vector<double> c = x.covariance();
        double ld = 0;
        return choleskyInPlace(c, dim, &ld) ? ld : 0.0;
    };
    // Free parameters of one full-covariance Gaussian: dim means plus dim(dim+1)/2 covariances,
    // which is 5 for dim = 2.
    const double parametersPerModel = dim + dim * (dim + 1) / 2.0;
    const auto distance = [&](const GaussianStats& x, const GaussianStats& y) {
        if (parameters.bicPenalty <= 0)
            return GaussianStats::bhattacharyya(x, y, &prior, parameters.covariancePriorFrames);
        // Clusters this close are one voice however much speech they hold.
        const double close = GaussianStats::bhattacharyya(x, y, &prior, parameters.covariancePriorFrames);
        if (close < parameters.sameVoiceDistance)
            return close - 1e6;
        GaussianStats both = x;
        both.merge(y);
        const double n = both.count();
        const double gain = 0.5 * (n * logDet(both) - x.count() * logDet(x) - y.count() * logDet(y));
        // Change in BIC per frame: the likelihood gain from modelling the two apart, less the
        // penalty for the extra parameters. For dim = 2, n = 1000 and penalty 1, the penalty term
        // is 0.5·5·ln 1000 ≈ 17.3; a gain of 10 gives (10 - 17.3)/1000 ≈ -0.0073, which is below
        // stopAt and so mergeable.
        return (gain - parameters.bicPenalty * 0.5 * parametersPerModel * std::log(n)) / n;
    };
    // Under BIC a merge goes ahead only while the best distance is negative; otherwise only while
    // it is below mergeThreshold.
    const double stopAt = parameters.bicPenalty > 0 ? 0.0 : parameters.mergeThreshold;
    std::vector<int> mapping(count1);
    std::iota(mapping.begin(), mapping.end(), 0);
    std::vector<char> alive(count1, 1);
    // What mayMerge said of a pair: -1 not asked yet, 0 no, 1 yes; asked again after a merge.
    std::vector<signed char> verdict(std::size_t(count1) * count1, -1);
    // Stage-1 cluster indices currently mapped to cluster k, as passed to mayMerge.
    const auto members = [&](int k) {
        std::vector<int> out;
        for (int i = 0; i < count1; ++i)
            if (mapping[i] == k)
                out.push_back(i);
        return out;
    };
    std::vector<double> d(std::size_t(count1) * count1, std::numeric_limits<double>::infinity());
    for (int i = 0; i < count1; ++i)
        for (int j = i + 1; j < count1; ++j)
            d[std::size_t(i) * count1 + j] = d[std::size_t(j) * count1 + i] = distance(clusters[i], clusters[j]);

    // The absorbed cluster is only marked dead, and every loop checks alive, so its stats and
    // distances are never read again. Cached verdicts that involve keep are cleared because its
    // contents changed, and its distances to each live cluster are recomputed.
    auto mergeInto = [&](int keep, int gone) {
        clusters[keep].merge(clusters[gone]);
        alive[gone] = 0;
        for (int& m : mapping)
            if (m == gone)
                m = keep;
        for (int k = 0; k < count1; ++k) {
            verdict[std::size_t(keep) * count1 + k] = verdict[std::size_t(k) * count1 + keep] = -1;
            if (!alive[k] || k == keep)
                continue;
            d[std::size_t(keep) * count1 + k] = d[std::size_t(k) * count1 + keep] = distance(clusters[keep], clusters[k]);
        }
    };

    for (;;) {
        int bi = -1, bj = -1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < count1; ++i) {
            if (!alive[i])
                continue;
            for (int j = i + 1; j < count1; ++j)
                if (alive[j] && verdict[std::size_t(i) * count1 + j] != 0 && d[std::size_t(i) * count1 + j] < best) {
                    best = d[std::size_t(i) * count1 + j];
                    bi = i;
                    bj = j;
                }
        }
        // Stops when no live, unrefused pair is left, or when the nearest pair is not below
        // stopAt.
        if (bi < 0 || !(best < stopAt))
            break;
        // A floor on the count, held by clusters with the speech of a speaker only: two of them
        // stay apart while no more than fewestSpeakers are left. Shorter pieces neither count
        // towards it nor are kept apart by it: they go on merging, and join a voice rather than
        // hold a voice's place.
        if (parameters.bicPenalty > 0 && parameters.fewestSpeakers > 0
            && std::min(clusters[bi].count(), clusters[bj].count()) >= parameters.minSpeakerFrames) {
            int speakers = 0;
            for (int k = 0; k < count1; ++k)
                speakers += alive[k] && clusters[k].count() >= parameters.minSpeakerFrames;
            if (speakers <= parameters.fewestSpeakers) {
                verdict[std::size_t(bi) * count1 + bj] = 0;
                continue;
            }
        }
        if (mayMerge) {
            signed char& v = verdict[std::size_t(bi) * count1 + bj];
            if (v < 0) {
                // How far below the BIC's weight this merge lies: the weight at which the BIC would
                // just refuse it, less the weight used. Clusters closer than sameVoiceDistance
                // are one voice whatever anything says: their margin is huge.
                const double n = clusters[bi].count() + clusters[bj].count();
                // Since best = (gain - λc)/n with c = 0.5·P·ln n, the margin works out to λ -
                // gain/c. Under BIC it is positive for every merge that gets here, because best <
                // 0; in the example above it is 1 - 10/17.3 ≈ 0.42. Without BIC it is 0.
                const double margin = parameters.bicPenalty > 0 ? -best * n / (0.5 * parametersPerModel * std::log(n)) : 0.0;
                v = mayMerge(members(bi), members(bj), margin) ? 1 : 0;
            }
            if (v == 0)
                continue;
        }
        // The larger cluster keeps its index and absorbs the smaller; equal counts keep bi.
        mergeInto(clusters[bi].count() >= clusters[bj].count() ? bi : bj, clusters[bi].count() >= clusters[bj].count() ? bj : bi);
    }

    // Too little speech for a speaker of its own: join the nearest cluster, smallest first.
    for (;;) {
        int smallest = -1, aliveCount = 0;
        for (int i = 0; i < count1; ++i) {
            if (!alive[i])
                continue;
            ++aliveCount;
            // Each pass takes the live cluster with the fewest frames among those below
            // minSpeakerFrames, the earliest on ties.
            if (clusters[i].count() < parameters.minSpeakerFrames && (smallest < 0 || clusters[i].count() < clusters[smallest].count()))
                smallest = i;
        }
        if (smallest < 0 || aliveCount <= 1)
            break;
        int nearest = -1;
        // Nearest by the stage-2 distance, which may be another small cluster. This merge ignores
        // stopAt, the speaker floor and mayMerge.
        for (int k = 0; k < count1; ++k)
            if (alive[k] && k != smallest && (nearest < 0 || d[std::size_t(smallest) * count1 + k] < d[std::size_t(smallest) * count1 + nearest]))
                nearest = k;
        mergeInto(nearest, smallest);
    }

    // Surviving clusters are numbered in index order, and each unit reaches its final cluster
    // through stage1 and then mapping.
    std::vector<int> finalIndex(count1, -1);
    for (int i = 0; i < count1; ++i)
        if (alive[i]) {
            finalIndex[i] = int(result.clusters.size());
            result.clusters.push_back(clusters[i]);
        }
    result.unitCluster.resize(units.size());
    for (std::size_t u = 0; u < units.size(); ++u)
        result.unitCluster[u] = finalIndex[mapping[stage1[u]]];
    return result;
}

std::vector<SpeakerClusterer::Merge> SpeakerClusterer::averageLinkageMerges(std::vector<float> dist, std::size_t n)
{
    // Nearest-neighbour chain: O(n^2) for a reducible linkage such as the average. It finds the
    // merges out of order, so they are sorted by height afterwards.
    std::vector<Merge> merges;
    // Each Merge {a, b, height} retires a, and b stands for the union afterwards, so later merges
    // name b.
    if (n < 2)
        return merges;
    std::vector<char> active(n, 1);
    std::vector<double> size(n, 1.0);
    std::vector<int> chain;
    merges.reserve(n - 1);
    std::size_t remaining = n;
    std::size_t nextStart = 0;
    while (remaining > 1) {
        if (chain.empty()) {
            // Indices below nextStart are already inactive and never become active again, so the
            // scan never needs to restart from 0.
            while (!active[nextStart])
                ++nextStart;
            chain.push_back(int(nextStart));
        }
        const int a = chain.back();
        const int previous = chain.size() >= 2 ? chain[chain.size() - 2] : -1;
        // The previous chain element wins ties because the comparison is strict, which stops the
        // chain from cycling between equal distances.
        int best = previous;
        float bestDist = previous >= 0 ? dist[condensed(n, std::size_t(a), std::size_t(previous))] : std::numeric_limits<float>::infinity();
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k] || int(k) == a)
                continue;
            const float d = dist[condensed(n, std::size_t(a), k)];
            if (d < bestDist) {
                bestDist = d;
                best = int(k);
            }
        }
        // a and previous are each other's nearest neighbours, a pair that average linkage can
        // merge at once.
        if (best == previous) {
            chain.pop_back();
            chain.pop_back();
            merges.push_back({a, best, bestDist});
            const double na = size[std::size_t(a)], nb = size[std::size_t(best)];
            for (std::size_t k = 0; k < n; ++k) {
                if (!active[k] || int(k) == a || int(k) == best)
                    continue;
                float& dk = dist[condensed(n, std::size_t(best), k)];
                // Average-linkage update weighted by cluster sizes: for sizes 2 and 1 at distances
                // 3 and 6 from k, the new distance is (2·3 + 1·6)/3 = 4.
                dk = float((na * dist[condensed(n, std::size_t(a), k)] + nb * dk) / (na + nb));
            }
            active[std::size_t(a)] = 0;
            size[std::size_t(best)] = na + nb;
            --remaining;
        } else {
            chain.push_back(best);
        }
    }
    // Stable sort by height; cut and averageLinkage both need the merges in this order.
    std::stable_sort(merges.begin(), merges.end(), [](const Merge& x, const Merge& y) { return x.height < y.height; });
    return merges;
}

std::vector<int> SpeakerClusterer::cut(const std::vector<Merge>& merges, std::size_t n, float height)
{
    // Applies every merge at or below height. Merges must be sorted by height, because the first
    // one above stops the scan; labels are numbered in order of each cluster's first unit.
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    for (const Merge& m : merges) {
        if (m.height > height)
            break;
        const int ra = findRoot(parent, m.a), rb = findRoot(parent, m.b);
        if (ra != rb)
            parent[std::size_t(ra)] = rb;
    }
    std::vector<int> rootIndex(n, -1), labels(n);
    int next = 0;
    for (std::size_t u = 0; u < n; ++u) {
        const int r = findRoot(parent, int(u));
        if (rootIndex[std::size_t(r)] < 0)
            rootIndex[std::size_t(r)] = next++;
        labels[u] = rootIndex[std::size_t(r)];
    }
    return labels;
}
