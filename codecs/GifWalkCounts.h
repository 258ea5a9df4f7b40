// For tests: how much of GIFs' structure this thread has walked, so that a
// test can tell that a file's blocks are walked once. The readers' own
// headers never include it; the counts cost an increment a block.
#pragma once

#include <cstdint>

struct TGifWalkCounts {
  /// Blocks (extensions, descriptors) and data blocks stepped over by the
  /// walks that find the frames without decoding them.
  static std::uint64_t& Blocks();
  /// Blocks the reader found by reading on through giflib (NextFrame's
  /// extensions and descriptors), rather than at a place a walk found.
  static std::uint64_t& Records();
};
