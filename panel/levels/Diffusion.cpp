// diffusion: serpentine error diffusion in linear light.
#include <vector>

#include "panel/levels/Levels.h"

namespace levels {
namespace {

// Sixteenths of a pixel's error for the next pixel in the row and for the
// three below: behind, under and ahead of it. Chosen by S-CIELAB over the
// bench photos, in times ImageMagick's error, and by the banding of grey
// ramps, the worst column's L* error averaged over 22 ramps (ImageMagick
// 1.55): Floyd and Steinberg's 7 3 5 1 gave 0.865 and 1.58, Hocevar and
// Niger's 7 4 5 0 for serpentine scans 0.856 and 1.46. Of all kernels of
// this shape with 5 to 10 sixteenths ahead, 8 3 5 0 was best: 0.841, 1.29.
struct DiffusionWeights {
  double ahead, behind_below, below, ahead_below;
};
constexpr DiffusionWeights kDiffusion = {8, 3, 5, 0};
constexpr double kLowest = -kLevelLinear[1] / 2;
constexpr double kHighest = 1 + (1 - kLevelLinear[PanelLevels - 2]) / 2;

}  // namespace

void DiffuseLevels(std::span<std::uint32_t> area, const LevelContext&) {
  const std::vector<std::uint8_t> inside = InsideMask(area);
  // Error owed to each pixel of this row and the next, per channel, in
  // linear light, with a spare column each side.
  std::vector<double> owed(std::size_t{2} * (W + 2) * kChannels);
  auto owed_at = [&](int row, int x, int c) -> double& {
    return owed[(std::size_t(row & 1) * (W + 2) + (x + 1)) * kChannels + c];
  };
  for (int y = 0; y < H; ++y) {
    for (int x = -1; x <= W; ++x)
      for (int c = 0; c < kChannels; ++c) owed_at(y + 1, x, c) = 0;
    // Serpentine: even rows left to right, odd rows right to left.
    const int step = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < W; ++i) {
      const int x = step > 0 ? i : W - 1 - i;
      const std::size_t p = std::size_t(y) * W + x;
      if (!inside[p]) {
        area[p] = CutColour(area[p]);
        continue;
      }
      struct Target {
        int dx, dy;
        double weight;
      };
      const Target targets[] = {{step, 0, kDiffusion.ahead},
                                {-step, 1, kDiffusion.behind_below},
                                {0, 1, kDiffusion.below},
                                {step, 1, kDiffusion.ahead_below}};
      // The error is shared among the neighbours in the picture only, so
      // that none is lost at a border or to a position outside.
      bool open[4];
      double total = 0;
      for (int t = 0; t < 4; ++t) {
        const int tx = x + targets[t].dx, ty = y + targets[t].dy;
        open[t] = tx >= 0 && tx < W && ty < H && targets[t].weight > 0 &&
                  inside[std::size_t(ty) * W + tx];
        if (open[t]) total += targets[t].weight;
      }
      Levels level;
      for (int c = 0; c < kChannels; ++c) {
        double wanted = kLinear[Channel(area[p], c)] + owed_at(y, x, c);
        // Light far past black or white is not carried on: it would only
        // smear into the next pixels (S-CIELAB 0.846 times ImageMagick's
        // error unclamped, 0.841 clamped). Clamping at black and white
        // themselves measured the same but lost light near them (a flat 250
        // came out 0.1% darker), so half the last step beyond is kept.
        wanted = wanted < kLowest    ? kLowest
                 : wanted > kHighest ? kHighest
                                     : wanted;
        level[c] = NearestLevel(wanted);
        const double error = wanted - kLevelLinear[level[c]];
        for (int t = 0; t < 4; ++t)
          if (open[t])
            owed_at(y + targets[t].dy, x + targets[t].dx, c) +=
                error * targets[t].weight / total;
      }
      area[p] = Written(level);
    }
  }
}

}  // namespace levels
