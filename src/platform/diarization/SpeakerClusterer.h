#pragma once

#include "GaussianStats.h"

#include <functional>
#include <vector>

// Groups stretches of speech ("units", each the frame statistics of about a second of speech)
// into speakers without being told how many there are.
//
// Stage 1: average-linkage clustering of the units' embeddings (per-unit feature means and
// spreads, standardised over the meeting) cuts the units down to a few dozen pure clusters.
// Stage 2: clusters whose frame Gaussians are closer than a Bhattacharyya threshold are merged,
// closest first; that distance does not grow with the amount of speech, so the same threshold
// holds for a minute and for an hour. With a BIC penalty, two clusters are merged instead while
// one Gaussian for both costs less than the penalty for a second one's parameters (and always
// below sameVoiceDistance). Clusters with too little speech to be a speaker join the nearest one.
class SpeakerClusterer {
public:
    struct Parameters {
        int stage1Clusters = 10;
        double mergeThreshold = 0.75;
        double minSpeakerFrames = 200;  // 2 s of speech
        double covariancePriorFrames = 300;
        double sameVoiceDistance = 0;  // with the BIC: closer clusters merge whatever it says
        double bicPenalty = 0;  // 0: the Bhattacharyya threshold decides
        // With the BIC: two clusters of at least minSpeakerFrames each are not merged while no
        // more than this many such clusters are left (smaller ones still merge).
        int fewestSpeakers = 0;
    };

    struct Result {
        std::vector<int> unitCluster;         // cluster per unit, numbered from 0
        std::vector<GaussianStats> clusters;  // the clusters' summed statistics
    };

    // stage1: a cluster number per unit from elsewhere (e.g. a better representation of the units
    // than their frame statistics); without it, stage 1 clusters the units' embeddings.
    // mayMerge, given the stage-1 clusters that make up each of two clusters and how far below the
    // BIC's weight their merge lies (in units of that weight), may forbid the BIC stage to merge
    // them (asked only of the pair the BIC would merge next).
    using MergeCheck = std::function<bool(const std::vector<int>&, const std::vector<int>&, double)>;
    static Result cluster(const std::vector<GaussianStats>& units, const Parameters& parameters, const std::vector<int>* stage1 = nullptr,
                          const MergeCheck& mayMerge = {});

    // The eigen decomposition of a symmetric n x n matrix (row-major): the values largest first,
    // and column k of `vectors` (n x n, row-major) the unit eigenvector of values[k].
    struct Eigen {
        std::vector<double> values;
        std::vector<double> vectors;
    };
    static Eigen symmetricEigen(std::vector<double> symmetric, std::size_t n);

    // The spectrum of the units' normalised affinity D^-1/2 A D^-1/2, from the Bhattacharyya
    // distances of their Gaussians (covariances smoothed towards the units' pooled one), each unit
    // scaled by its distance to its `neighbour`-th nearest unit; between two neighbours (1.5: the
    // nearest and the second nearest), by the geometric mean of their distances weighted by how
    // near `neighbour` lies to each. countVoices and voiceGroups read it.
    static Eigen voiceSpectrum(const std::vector<GaussianStats>& units, double covariancePriorFrames, double neighbour);
    // How many voices the units hold, from the structure of their pairwise distances rather than
    // from a threshold on them: the largest gap between consecutive eigenvalues of their spectrum,
    // from one voice up to `most`; with a leastEigenvalue, at least as many voices as the spectrum
    // has eigenvalues of that size (up to `most`). One voice for fewer than three units.
    static int countVoices(const Eigen& spectrum, int most, double leastEigenvalue = 0);
    // Which of `groups` voices each unit belongs to: the units' rows of the spectrum's leading
    // `groups` eigenvectors, each at unit length, grouped by k-means from farthest-point seeds
    // (the first: the unit with the most frames). Groups are numbered from 0; one may stay empty.
    // No groups (an empty vector) when `spectrum` was not read from `units` (its size differs).
    static std::vector<int> voiceGroups(const Eigen& spectrum, const std::vector<GaussianStats>& units, int groups);

    struct Merge {
        int a, b;
        float height;
    };
    // The average-linkage dendrogram of n items from their condensed distance matrix (upper
    // triangle, row by row), merges in order of height; O(n^2) time, no other n^2 storage.
    static std::vector<Merge> averageLinkageMerges(std::vector<float> distances, std::size_t n);
    // Cluster number (from 0, in order of first item) per item after the merges up to `height`.
    static std::vector<int> cut(const std::vector<Merge>& merges, std::size_t n, float height);

private:
    static std::vector<int> averageLinkage(const std::vector<GaussianStats>& units, int targetClusters);
};
