// The kernels for every processor: compiled for the build's own target (the x86-64 baseline
// in the package), 4-float vectors.
#include "WhisperKernelPath.h"
#include "WhisperKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#define LIRRA_PATH portable
#define LIRRA_PATH_NAME "portable"
#define LIRRA_PATH_VEC 4
#define LIRRA_PATH_WIDE 2
#define LIRRA_PATH_SCORE_ROWS 4
#define LIRRA_PATH_HALF 0
// OpenBLAS has kernels for the older processors this path serves; the tiled ones do not beat them.
#define LIRRA_PATH_TILED false
#include "WhisperKernelPath.inc"
