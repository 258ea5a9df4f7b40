// The eye's error, after Zhang and Wandell's S-CIELAB, at a viewing
// distance: what best minimises, and what --report and --error-map show.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "panel/levels/Levels.h"

namespace levels {

// One normalised Gaussian exp(-x^2 / (spread ppd)^2) of the model, sampled
// at whole pixels, spanning more than three spreads each side: the taps
// from -radius to radius.
std::vector<double> GaussianTaps(double spread_degrees,
                                 double pixels_per_degree);

// Every offset between two area positions.
inline constexpr int kLagWidth = 2 * W - 1, kLagHeight = 2 * H - 1;
inline constexpr std::size_t kLagCount = std::size_t{kLagWidth} * kLagHeight;
// Channel pairs (r, s) with r <= s; the form is symmetric.
inline constexpr int kPairs = 6;
constexpr int PairIndex(int r, int s) {
  return r > s ? PairIndex(s, r) : r == 0 ? s : r == 1 ? 2 + s : 5;
}

// The eye's error as a quadratic form on the linear RGB errors e of the
// pixels: E = sum over channels r, s and positions p, n of
// e_r(p) Q_rs(n - p) e_s(n), which is the sum over every position of the
// plane of the weighed, blurred error squared (the area's error counting
// as zero beyond its edges).
struct EyeModel {
  std::array<std::vector<double>, kPairs> q;  // by PairIndex, by lag

  const double* Row(int r, int s, int dy) const {
    return &q[PairIndex(r, s)][std::size_t(dy + H - 1) * kLagWidth + (W - 1)];
  }
  double At(int r, int s, int dx, int dy) const { return Row(r, s, dy)[dx]; }
};

// The form at that many pixels per degree (MinPixelsPerDegree to
// MaxPixelsPerDegree), made once and kept while a pass uses it.
std::shared_ptr<const EyeModel> EyeModelAt(double pixels_per_degree);

// The form for a viewing: at its distance, or for the range of a hand-held
// device, the forms of distances across it weighed so that each distance's
// error counts alike.
std::shared_ptr<const EyeModel> EyeModelFor(const Viewing& viewing);

}  // namespace levels

namespace levels {

// E of chosen levels against the original area under the viewing's form;
// positions outside the picture count none.
double SearchedError(const Viewing& viewing,
                     std::span<const std::uint32_t> original,
                     std::span<const std::uint32_t> chosen);

}  // namespace levels
