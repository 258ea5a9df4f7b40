// diffusion: serpentine error diffusion in linear light, of the colour as a
// whole, adapted to the distance the panel is seen from.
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

// Luminance of linear sRGB.
constexpr double kLuminance[kChannels] = {0.2126, 0.7152, 0.0722};

// Linear RGB to S-CIELAB's opponent channels (through XYZ): where the
// levels of a pixel are chosen, its error is weighed there.
constexpr double kToOpponent[3][3] = {
    {0.279 * 0.4124 + 0.720 * 0.2126 - 0.107 * 0.0193,
     0.279 * 0.3576 + 0.720 * 0.7152 - 0.107 * 0.1192,
     0.279 * 0.1805 + 0.720 * 0.0722 - 0.107 * 0.9505},
    {-0.449 * 0.4124 + 0.290 * 0.2126 - 0.077 * 0.0193,
     -0.449 * 0.3576 + 0.290 * 0.7152 - 0.077 * 0.1192,
     -0.449 * 0.1805 + 0.290 * 0.0722 - 0.077 * 0.9505},
    {0.086 * 0.4124 - 0.590 * 0.2126 + 0.501 * 0.0193,
     0.086 * 0.3576 - 0.590 * 0.7152 + 0.501 * 0.1192,
     0.086 * 0.1805 - 0.590 * 0.0722 + 0.501 * 0.9505}};
// The achromatic channel counts this many times the other two: the eye
// resolves its noise best. (S-CIELAB over the bench photos: 1 and 16 both
// measured worse than 4 at every distance.)
constexpr double kAchromaticWeight = 4;

// How much of a pixel's error is carried on to its neighbours, split into
// its luminance (as grey) and the rest, its colour. Near, the eye sees the
// pattern that carrying makes more than the error it mends; far, it sees
// only the mean. Measured with S-CIELAB over the bench photos at 10 to 60
// px/degree, beside round at each:
//  - below 15 px/degree nothing that dithers beat round by much (at 12, 2.59
//    against 2.65, carrying none of the luminance, which left flat greys
//    farther from their light than round's levels): diffusion is round;
//  - at 15 to 40, 0.7 of the luminance and all the colour (15: 2.45
//    against round's 2.60, 20: 1.65 against 2.27, 30: 0.74 against 1.51,
//    40: 0.43 against 1.18), whose grey ramp bands less than before (1.04
//    against 1.13);
//  - but near 15 that much luminance made a pattern the eye sees on flat
//    grey photos and textures (seven skimage and scipy pictures never
//    tuned on: 2.87 against round's 2.74). So from 15 to 25 the luminance
//    carried to the neighbours rises from none to 0.7, and what is not
//    carried is not lost: each column keeps it and gives back a share of
//    what it holds to every pixel below, 0.05 at 15 falling to none at
//    25. The light of a flat area comes back in sparse single steps that
//    the eye sees less than a dense pattern (those pictures 2.70 at 15
//    against round's 2.74; the bench photos 2.36 against 2.60), and the
//    grey ramp bands 0.56 at 15, 0.66 at 20 and at most 1.07 up to 25 (1.5
//    when the light let go was lost; a share of 0.2 banded less still but
//    measured worse than round at 15);
//  - at 60 carrying all was best (0.21 against 0.88).
struct Carry {
  double ppd, luminance, colour;
  // The share of its kept luminance a column gives back to each pixel.
  double returned;
};
constexpr Carry kCarry[] = {
    {15, 0, 1, 0.05}, {25, 0.7, 1, 0}, {40, 0.7, 1, 0}, {60, 1, 1, 0}};
constexpr double kRoundBelow = 15;
// Without a distance: the carry of the hand-held range, 15 to 30.
constexpr Carry kRangeCarry = {0, 0.7, 1, 0};

Carry CarryAt(double ppd) {
  if (ppd <= kCarry[0].ppd) return kCarry[0];
  for (std::size_t i = 1; i < std::size(kCarry); ++i)
    if (ppd <= kCarry[i].ppd) {
      const Carry& a = kCarry[i - 1];
      const Carry& b = kCarry[i];
      const double t = (ppd - a.ppd) / (b.ppd - a.ppd);
      return {ppd, a.luminance + t * (b.luminance - a.luminance),
              a.colour + t * (b.colour - a.colour),
              a.returned + t * (b.returned - a.returned)};
    }
  return kCarry[std::size(kCarry) - 1];
}

// The levels of one pixel that want linear light WANTED: of the eight
// corners of the cube of levels around it, the one whose error the eye
// weighs least. Gives its error, wanted minus shown.
Levels ChooseCorner(const double (&wanted)[kChannels],
                    double (&error)[kChannels]) {
  int below[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    int k = 0;
    while (k < PanelLevels - 2 && kLevelLinear[k + 1] <= wanted[c]) ++k;
    below[c] = k;
  }
  double least = 0;
  bool found = false;
  Levels chosen{};
  for (int corner = 0; corner < 8; ++corner) {
    Levels level;
    double e[kChannels];
    bool beyond = false;
    for (int c = 0; c < kChannels; ++c) {
      level[c] = below[c] + (corner >> c & 1);
      // Past the last level there is nothing to mix: the end itself.
      if ((wanted[c] >= 1 && level[c] != PanelLevels - 1) ||
          (wanted[c] <= 0 && level[c] != 0))
        beyond = true;
      e[c] = wanted[c] - kLevelLinear[level[c]];
    }
    double cost = 0;
    for (int o = 0; o < 3; ++o) {
      double v = 0;
      for (int c = 0; c < kChannels; ++c) v += kToOpponent[o][c] * e[c];
      cost += (o == 0 ? kAchromaticWeight : 1) * v * v;
    }
    if (beyond) continue;
    if (!found || cost < least) {
      found = true;
      least = cost, chosen = level;
      for (int c = 0; c < kChannels; ++c) error[c] = e[c];
    }
  }
  return chosen;
}

}  // namespace

void DiffuseLevels(std::span<std::uint32_t> area, const LevelContext& context) {
  const std::optional<double>& ppd = context.viewing.pixels_per_degree;
  if (ppd && *ppd < kRoundBelow) return RoundLevels(area, context);
  const Carry carry = ppd ? CarryAt(*ppd) : kRangeCarry;

  const std::vector<std::uint8_t> inside = InsideMask(area);
  // A still position keeps the levels it had: a pattern that moves where
  // the picture does not is what the eye sees first on a panel. Its error
  // is carried on as any other, so the moving parts around it make up for
  // it.
  const std::vector<std::uint8_t> still = StillMask(area, context.previous);
  // Error owed to each pixel of this row and the next, per channel, in
  // linear light, with a spare column each side.
  std::vector<double> owed(std::size_t{2} * (W + 2) * kChannels);
  // Luminance error not carried to the neighbours, held by each column
  // for the pixels below it.
  std::vector<double> kept(W, 0.0);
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
      // Given back as grey, which has the luminance of each channel.
      const double given = carry.returned * kept[std::size_t(x)];
      kept[std::size_t(x)] -= given;
      double wanted[kChannels];
      for (int c = 0; c < kChannels; ++c) {
        const double w =
            kLinear[Channel(area[p], c)] + owed_at(y, x, c) + given;
        // Light far past black or white is not carried on: it would only
        // smear into the next pixels (S-CIELAB 0.846 times ImageMagick's
        // error unclamped, 0.841 clamped). Clamping at black and white
        // themselves measured the same but lost light near them (a flat
        // 250 came out 0.1% darker), so half the last step beyond is kept.
        wanted[c] = w < kLowest ? kLowest : w > kHighest ? kHighest : w;
      }
      double error[kChannels] = {};
      Levels level;
      if (!still.empty() && still[p]) {
        for (int c = 0; c < kChannels; ++c) {
          level[c] = Channel(context.previous.chosen[p], c) >> 4;
          error[c] = wanted[c] - kLevelLinear[level[c]];
        }
      } else {
        level = ChooseCorner(wanted, error);
      }
      double luminance = 0;
      for (int c = 0; c < kChannels; ++c) luminance += kLuminance[c] * error[c];
      if (carry.returned > 0)
        kept[std::size_t(x)] += (1 - carry.luminance) * luminance;
      for (int c = 0; c < kChannels; ++c) {
        const double carried = carry.luminance * luminance +
                               carry.colour * (error[c] - luminance);
        for (int t = 0; t < 4; ++t)
          if (open[t])
            owed_at(y + targets[t].dy, x + targets[t].dx, c) +=
                carried * targets[t].weight / total;
      }
      area[p] = Written(level);
    }
  }
}

}  // namespace levels
