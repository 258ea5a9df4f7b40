// Threshold dithering, shared by the ordered and blue-noise modes.
#pragma once

#include "panel/levels/Levels.h"

namespace levels {

// The level for stored value v against a threshold in (0, 1): between the
// two shown levels around v, the upper one where v's place between them,
// measured in linear light, exceeds the threshold. A region's mean light is
// then kept, and a shown value (place 0) stays exactly itself.
inline int ThresholdLevel(int v, double threshold) {
  const int below = v / 17;
  if (below == PanelLevels - 1) return below;
  const double place = (kLinear[v] - kLevelLinear[below]) /
                       (kLevelLinear[below + 1] - kLevelLinear[below]);
  return place > threshold ? below + 1 : below;
}

// Thresholds through a matrix of Side x Side ranks, decorrelated between
// the channels: green takes the inverted rank, so that where red steps up
// green tends to step down and their noise in luminance, which the eye
// sees most sharply, partly cancels; blue reads the matrix shifted. The
// threshold depends on the position alone, so a region that stays the same
// from frame to frame gives the same levels in every frame. (Measured with
// S-CIELAB over the bench photos, against one matrix for all channels:
// ordered 1.30 against 1.36 times ImageMagick's error, blue noise 1.35
// against 1.42.)
template <int Side, class Rank>
void ThresholdLevels(std::span<std::uint32_t> area, int shift_x, int shift_y,
                     Rank&& rank) {
  constexpr int kRanks = Side * Side;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint32_t& colour = area[std::size_t(y) * W + x];
      if (colour == OutsidePicture) {
        colour = CutColour(colour);
        continue;
      }
      const int r = rank(x % Side, y % Side);
      const int ranks[kChannels] = {
          r, kRanks - 1 - r, rank((x + shift_x) % Side, (y + shift_y) % Side)};
      Levels level;
      for (int c = 0; c < kChannels; ++c)
        level[c] =
            ThresholdLevel(Channel(colour, c), (ranks[c] + 0.5) / kRanks);
      colour = Written(level);
    }
}

}  // namespace levels
