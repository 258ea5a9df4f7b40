// For tests and benchmarks only, never linked into the programs: how much
// scratch memory the resampler takes, measured through the library's own
// private steps, which the programs have no need to reach.
#pragma once

#include <cstddef>

#include "Prepare.h"

/// Bytes of scratch the resampler takes for this source and these options
/// (0 for Crop): a few rows, never the whole picture.
std::size_t ResampleScratchBytes(TPictureSize source, const PrepareOptions& options);
