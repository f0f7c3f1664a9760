#pragma once

#include "GaussianStats.h"

#include <vector>

// Groups stretches of speech ("units", each the frame statistics of about a second of speech)
// into speakers without being told how many there are.
//
// Stage 1: average-linkage clustering of the units' embeddings (per-unit feature means and
// spreads, standardised over the meeting) cuts the units down to a few dozen pure clusters.
// Stage 2: clusters whose frame Gaussians are closer than a Bhattacharyya threshold are merged,
// closest first; that distance does not grow with the amount of speech, so the same threshold
// holds for a minute and for an hour. Clusters with too little speech to be a speaker join the
// nearest one.
class SpeakerClusterer {
public:
    struct Parameters {
        int stage1Clusters = 10;
        double mergeThreshold = 0.75;
        double minSpeakerFrames = 200;  // 2 s of speech
        double covariancePriorFrames = 300;
    };

    struct Result {
        std::vector<int> unitCluster;         // cluster per unit, numbered from 0
        std::vector<GaussianStats> clusters;  // the clusters' summed statistics
    };

    static Result cluster(const std::vector<GaussianStats>& units, const Parameters& parameters);

private:
    static std::vector<int> averageLinkage(const std::vector<GaussianStats>& units, int targetClusters);
};
