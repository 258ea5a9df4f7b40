// best: diffusion refined by direct binary search on the eye's error at the
// viewing distance, with the error of the local mean light.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "panel/levels/EyeModel.h"

namespace levels {
namespace {

// Analoui and Allebach's direct binary search over the levels: the error of
// each pixel (chosen minus original, linear light, per channel) and the
// eye's view of it, seen_r(p) = sum over s and n of Q_rs(n - p) e_s(n), so
// that any trial change's effect on E costs a few products, and only an
// accepted one a pass over the area.
//
// Near (15 to 20 px/degree) the eye's form sees each pixel nearly alone, so
// it prefers a flat level to any mix of two: a smooth ramp then comes out in
// flat steps whose mean light is off by up to half a level, which is
// banding. The search also weighs the error of the local mean luminance: each
// pixel's luminance error, times L*'s slope at the original's luminance
// (at most mid grey's), blurred by a narrow Gaussian (spread 1 pixel), squared
// and summed, times MEAN_WEIGHT. It is weighed strongly first, which leads the
// search away from flat steps, and then lightly while the search goes on.
// Measured over the bench photos and the grey ramps (bench/quality.py),
// against the eye's error alone:
//  - S-CIELAB fell at every distance, told or not (15 px/degree: 1.690
//    against 1.732; 40: 0.261 against 0.270), and on the pictures kept out
//    of the tuning too;
//  - the ramps' banding fell at every distance, to 0.38 and 0.37 L* at 30
//    px/degree and 0.32 and 0.25 at 40 (from 0.72, 0.53 and 0.52, 0.32), but
//    only to 0.87 and 0.93 at 15 (from 1.37, 1.08): means kept there cost
//    more of the eye's error than the banding they remove. Keeping them
//    strongly (a mean along 8-pixel rows and columns, 16 times the weight)
//    held every ramp under 0.41 L* at every distance, but raised S-CIELAB
//    at 15 px/degree to 1.77 on the bench photos and 1.77 on those kept out
//    (from 1.73 and 1.69), 0.62 times ImageMagick's error there;
//  - the mean weighed first 6, 8 or 10 times a pixel's own error, then 0.15
//    to 0.35 of that, measured alike (8 and 0.15 best); weighed on alone,
//    banding fell further at 15 but S-CIELAB rose there;
//  - L*'s slope in full below mid grey made dark photos worse (the Hubble
//    field 2.11 against 1.76 capped at mid grey).
class BinarySearch {
 public:
  BinarySearch(const EyeModel& eye, std::span<const std::uint32_t> original,
               std::span<const std::uint32_t> chosen,
               std::vector<std::uint8_t> still = {})
      : eye_(eye), inside_(InsideMask(original)), still_(std::move(still)) {
    for (int r = 0; r < kChannels; ++r) {
      error_[r].assign(PanelArea, 0.0);
      seen_[r].assign(PanelArea, 0.0);
    }
    for (std::size_t p = 0; p < PanelArea; ++p) {
      if (!inside_[p]) continue;  // no error, and never changed
      for (int c = 0; c < kChannels; ++c) {
        level_[p][c] = Channel(chosen[p], c) >> 4;
        error_[c][p] =
            kLevelLinear[level_[p][c]] - kLinear[Channel(original[p], c)];
      }
    }
    for (std::size_t n = 0; n < PanelArea; ++n)
      AddSeen(n, {error_[0][n], error_[1][n], error_[2][n]});
  }

  // Weighs the local mean's error from now on, times a pixel's own weight
  // in the eye's form for a grey error; 0 weighs it not at all.
  void WeighMean(std::span<const std::uint32_t> original, double times);

  double Error() const {
    double sum = 0;
    for (int r = 0; r < kChannels; ++r)
      for (std::size_t p = 0; p < PanelArea; ++p)
        sum += error_[r][p] * seen_[r][p];
    return sum;
  }

  // What the search lowers: E and the local mean's error as now weighed.
  double Objective() const {
    double sum = Error();
    if (mean_weight_ > 0)
      for (std::size_t p = 0; p < PanelArea; ++p)
        sum += mean_weight_ * mean_error_[p] * mean_seen_[p];
    return sum;
  }

  // A change of a still position's levels is made only where it lowers E
  // by more than MARGIN.
  void SetStillMargin(double margin) { still_margin_ = margin; }

  // Passes in scan order until one changes nothing. Every change lowers E
  // by more than the tolerance, so this ends; the photos settle in 13 to 20
  // passes, and the bound keeps any picture's time in reach.
  void Refine() {
    constexpr int kMaxPasses = 64;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      bool changed = false;
      for (std::size_t p = 0; p < PanelArea; ++p)
        if (inside_[p] && ImproveAt(p)) changed = true;
      if (!changed) break;
    }
  }

  void Write(std::span<std::uint32_t> area) const {
    for (std::size_t p = 0; p < PanelArea; ++p)
      if (inside_[p]) area[p] = Written(level_[p]);
  }

 private:
  using Change = std::array<double, kChannels>;  // of e at one pixel

  // seen_r += sum over s of d_s Q_rs(. - n) for every r: the errors at n
  // changed by d. One pass over each channel's view, with the one to three
  // channels that changed.
  void AddSeen(std::size_t n, const Change& d) {
    const int nx = static_cast<int>(n % W), ny = static_cast<int>(n / W);
    int changed[kChannels], count = 0;
    for (int s = 0; s < kChannels; ++s)
      if (d[s] != 0) changed[count++] = s;
    for (int r = 0; r < kChannels; ++r)
      for (int y = 0; y < H; ++y) {
        double* out = &seen_[r][std::size_t(y) * W];
        const double* q[kChannels];
        double a[kChannels];
        for (int i = 0; i < count; ++i) {
          q[i] = eye_.Row(r, changed[i], y - ny) - nx;
          a[i] = d[changed[i]];
        }
        switch (count) {
          case 1:
            for (int x = 0; x < W; ++x) out[x] += a[0] * q[0][x];
            break;
          case 2:
            for (int x = 0; x < W; ++x)
              out[x] += a[0] * q[0][x] + a[1] * q[1][x];
            break;
          case 3:
            for (int x = 0; x < W; ++x)
              out[x] += a[0] * q[0][x] + a[1] * q[1][x] + a[2] * q[2][x];
            break;
        }
      }
  }

  // The change of E when the errors at p change by d.
  double Delta(std::size_t p, const Change& d) const {
    double delta = 0;
    for (int r = 0; r < kChannels; ++r) {
      if (d[r] == 0) continue;
      delta += 2 * d[r] * seen_[r][p];
      for (int s = 0; s < kChannels; ++s)
        delta += d[r] * d[s] * eye_.At(r, s, 0, 0);
    }
    if (mean_weight_ > 0) {
      const double m = slope_[p] * Luminance(d);
      delta += mean_weight_ * m * (2 * mean_seen_[p] + m * MeanForm(0, 0));
    }
    return delta;
  }

  // The local mean's part of the cross term of changes at p and at its
  // neighbour q, (dx, dy) from p.
  double MeanCross(std::size_t p, const Change& here, std::size_t q,
                   const Change& there, int dx, int dy) const {
    if (mean_weight_ <= 0) return 0;
    return 2 * mean_weight_ * slope_[p] * Luminance(here) * slope_[q] *
           Luminance(there) * MeanForm(dx, dy);
  }

  void Apply(std::size_t p, const Change& d) {
    for (int s = 0; s < kChannels; ++s) error_[s][p] += d[s];
    AddSeen(p, d);
    if (!slope_.empty()) AddMeanSeen(p, slope_[p] * Luminance(d));
  }

  static double Luminance(const Change& d) {
    return 0.2126 * d[0] + 0.7152 * d[1] + 0.0722 * d[2];
  }

  // The autocorrelation of the mean's blur, by lag; none past its reach.
  double MeanForm(int dx, int dy) const {
    dx = std::abs(dx), dy = std::abs(dy);
    if (dx > mean_reach_ || dy > mean_reach_) return 0;
    return mean_lag_[std::size_t(dx)] * mean_lag_[std::size_t(dy)];
  }

  // The weighed luminance error at p changed by M.
  void AddMeanSeen(std::size_t p, double m) {
    if (m == 0) return;
    mean_error_[p] += m;
    const int px = static_cast<int>(p % W), py = static_cast<int>(p / W);
    for (int y = std::max(0, py - mean_reach_);
         y <= std::min(H - 1, py + mean_reach_); ++y)
      for (int x = std::max(0, px - mean_reach_);
           x <= std::min(W - 1, px + mean_reach_); ++x)
        mean_seen_[std::size_t(y) * W + x] += m * MeanForm(x - px, y - py);
  }

  // Tries every change at p: any channels one level up or down, and swaps
  // of one channel's levels, or of the whole colour, with each of the eight
  // neighbours. Makes the one that lowers E most, if any does.
  bool ImproveAt(std::size_t p) {
    constexpr double kTolerance = 1e-9;
    double best = -kTolerance;
    const bool still_here = !still_.empty() && still_[p];
    auto limit = [&](std::size_t q) {
      return still_here || (!still_.empty() && still_[q]) ? -still_margin_
                                                          : -kTolerance;
    };
    bool found = false;
    Levels best_to{};
    Change best_here{}, best_there{};
    std::size_t best_q = p;

    const Levels& from = level_[p];
    for (int m = 0; m < 27; ++m) {
      const int step[kChannels] = {m % 3 - 1, m / 3 % 3 - 1, m / 9 - 1};
      if (m == 13) continue;  // no step at all
      Levels to;
      Change d{};
      bool possible = true;
      for (int c = 0; c < kChannels; ++c) {
        to[c] = from[c] + step[c];
        if (to[c] < 0 || to[c] >= PanelLevels)
          possible = false;
        else
          d[c] = kLevelLinear[to[c]] - kLevelLinear[from[c]];
      }
      if (!possible) continue;
      const double delta = Delta(p, d);
      if (delta < best && delta < limit(p))
        best = delta, best_to = to, best_here = d, best_q = p, found = true;
    }

    const int px = static_cast<int>(p % W), py = static_cast<int>(p / W);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = px + dx, qy = py + dy;
        if ((dx == 0 && dy == 0) || qx < 0 || qx >= W || qy < 0 || qy >= H)
          continue;
        const std::size_t q = std::size_t(qy) * W + qx;
        if (!inside_[q]) continue;
        // Which channels swap: red, green, blue alone, or all three.
        for (int channels : {1, 2, 4, 7}) {
          Levels to = from;
          Change here{}, there{};
          bool any = false;
          for (int c = 0; c < kChannels; ++c) {
            if (!(channels >> c & 1) || level_[q][c] == from[c]) continue;
            to[c] = level_[q][c];
            here[c] = kLevelLinear[to[c]] - kLevelLinear[from[c]];
            there[c] = -here[c];
            any = true;
          }
          if (!any) continue;
          double delta = Delta(p, here) + Delta(q, there);
          for (int r = 0; r < kChannels; ++r)
            for (int s = 0; s < kChannels; ++s)
              delta += 2 * here[r] * there[s] * eye_.At(r, s, dx, dy);
          delta += MeanCross(p, here, q, there, dx, dy);
          if (delta < best && delta < limit(q))
            best = delta, best_to = to, best_here = here, best_there = there,
            best_q = q, found = true;
        }
      }
    if (!found) return false;
    if (best_q != p) {
      // A swap: the neighbour takes p's old levels where they changed.
      for (int c = 0; c < kChannels; ++c)
        if (best_to[c] != from[c]) level_[best_q][c] = from[c];
      Apply(best_q, best_there);
    }
    level_[p] = best_to;
    Apply(p, best_here);
    return true;
  }

  const EyeModel& eye_;
  std::vector<std::uint8_t> inside_;
  std::vector<std::uint8_t> still_;  // empty for a picture alone
  double still_margin_ = 0;
  std::vector<Levels> level_ = std::vector<Levels>(PanelArea);
  std::array<std::vector<double>, kChannels> error_, seen_;
  // The local mean: each pixel's luminance error times SLOPE_ (MEAN_ERROR_),
  // and its blur's autocorrelation over it (MEAN_SEEN_), both kept from the
  // first WeighMean on; MEAN_LAG_ is that autocorrelation along one axis.
  double mean_weight_ = 0;
  int mean_reach_ = 0;
  std::vector<double> mean_lag_, slope_, mean_error_, mean_seen_;
};

void BinarySearch::WeighMean(std::span<const std::uint32_t> original,
                             double times) {
  double self = 0;  // a grey error's weight at its own pixel
  for (int r = 0; r < kChannels; ++r)
    for (int s = 0; s < kChannels; ++s) self += eye_.At(r, s, 0, 0);
  mean_weight_ = times * self;
  if (!slope_.empty()) return;
  constexpr double kSpreadPixels = 1;
  const std::vector<double> taps = GaussianTaps(kSpreadPixels, 1.0);
  const int radius = static_cast<int>(taps.size() / 2);
  mean_reach_ = 2 * radius;
  mean_lag_.assign(std::size_t(mean_reach_) + 1, 0.0);
  for (int k = 0; k <= mean_reach_; ++k)
    for (int x = -radius; x + k <= radius; ++x)
      mean_lag_[std::size_t(k)] +=
          taps[std::size_t(x + radius)] * taps[std::size_t(x + k + radius)];
  // L*'s slope relative to mid grey's (18% luminance), and no more: above
  // it, (0.18 / Y)^(2/3), from the basic operations alone so that every
  // platform chooses the same levels.
  constexpr double kMidGrey = 0.18;
  auto slope = [](double y) {
    if (y <= kMidGrey) return 1.0;
    const double root = linear_light::Root(kMidGrey / y, 3);
    return root * root;
  };
  slope_.assign(PanelArea, 0.0);
  mean_error_.assign(PanelArea, 0.0);
  mean_seen_.assign(PanelArea, 0.0);
  for (std::size_t p = 0; p < PanelArea; ++p) {
    if (!inside_[p]) continue;
    const double y = 0.2126 * kLinear[Channel(original[p], 0)] +
                     0.7152 * kLinear[Channel(original[p], 1)] +
                     0.0722 * kLinear[Channel(original[p], 2)];
    slope_[p] = slope(y);
    AddMeanSeen(p, slope_[p] * Luminance({error_[0][p], error_[1][p],
                                          error_[2][p]}));
  }
}

}  // namespace

void BestLevels(std::span<std::uint32_t> area, const LevelContext& context) {
  const std::shared_ptr<const EyeModel> eye = EyeModelFor(context.viewing);
  const std::vector<std::uint32_t> original(area.begin(), area.end());
  DiffuseLevels(area, context);
  std::vector<std::uint8_t> still = StillMask(original, context.previous);
  const bool animated = !still.empty();
  BinarySearch search(*eye, original, area, std::move(still));
  constexpr double kMeanFirst = 8, kMeanThen = 8 * 0.15;
  search.WeighMean(original, kMeanFirst);
  if (animated) {
    // A still position's levels change only where that removes at least
    // eight positions' worth of the frame's mean error. Measured on
    // samples/bounce.gif and a photo with a small ball moving across it,
    // at 15 and 40 px/degree and the range: at most 0.28% of the still
    // positions changed, each frame's error at most 1.035 times that of
    // the frame alone; with two positions' worth up to 1.03% changed, for
    // no lower error; never changing them measured the same error.
    constexpr double kStillMargin = 8;
    std::size_t count = 0;
    for (std::size_t p = 0; p < PanelArea; ++p)
      count += original[p] != OutsidePicture;
    if (count)
      search.SetStillMargin(kStillMargin * search.Objective() /
                            static_cast<double>(count));
  }
  search.Refine();
  search.WeighMean(original, kMeanThen);
  search.Refine();
  search.Write(area);
}

double SearchedError(const Viewing& viewing,
                     std::span<const std::uint32_t> original,
                     std::span<const std::uint32_t> chosen) {
  return BinarySearch(*EyeModelFor(viewing), original, chosen).Error();
}

}  // namespace levels
