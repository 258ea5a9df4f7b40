// best: diffusion refined by direct binary search on the eye's error at the
// viewing distance.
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

  double Error() const {
    double sum = 0;
    for (int r = 0; r < kChannels; ++r)
      for (std::size_t p = 0; p < PanelArea; ++p)
        sum += error_[r][p] * seen_[r][p];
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
    return delta;
  }

  void Apply(std::size_t p, const Change& d) {
    for (int s = 0; s < kChannels; ++s) error_[s][p] += d[s];
    AddSeen(p, d);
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
};

}  // namespace

void BestLevels(std::span<std::uint32_t> area, const LevelContext& context) {
  const std::shared_ptr<const EyeModel> eye = EyeModelFor(context.viewing);
  const std::vector<std::uint32_t> original(area.begin(), area.end());
  DiffuseLevels(area, context);
  std::vector<std::uint8_t> still = StillMask(original, context.previous);
  const bool animated = !still.empty();
  BinarySearch search(*eye, original, area, std::move(still));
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
      search.SetStillMargin(kStillMargin * search.Error() /
                            static_cast<double>(count));
  }
  search.Refine();
  search.Write(area);
}

double SearchedError(const Viewing& viewing,
                     std::span<const std::uint32_t> original,
                     std::span<const std::uint32_t> chosen) {
  return BinarySearch(*EyeModelFor(viewing), original, chosen).Error();
}

}  // namespace levels
