#include "panel/levels/EyeModel.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "panel/levels/Opponent.h"

namespace levels {
namespace {

// The distances the range is made of, in pixels per degree, and how much
// each counts. The same pattern's error falls fast with the distance, so
// that forms weighed alike would serve the nearest end alone; weighed by
// the square of the pixels per degree, each end is served about as well as
// when told it. (Best over the bench photos, against best told each
// distance: weighed alike 0.99, 0.98 and 1.17 times at 15, 20 and 30
// px/degree; weighed so, 1.07, 0.97 and 1.09.)
constexpr double kRangeDistances[] = {15, 20, 25, 30};
double RangeWeight(double ppd) {
  return ppd * ppd / (15.0 * 15.0);
}

// Linear RGB goes to XYZ (sRGB primaries) and to three opponent channels,
// each blurred by its own sum of Gaussians; the blurred error is then
// weighed as CIELAB weighs it at a grey, through the Jacobian of L*, a*, b*
// with respect to the opponent channels. (Weighing each pixel by the slope
// of CIELAB's cube root at its own lightness, before the blur, measured far
// worse: 0.64 against 0.40 times ImageMagick's error, as a bright pixel's
// error then counted little beside a dark neighbour it spills into.)
// The matrices and filters are in Opponent.h.

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

// The sum over x of a(x) b(x + k) for lags k from 0 to max_lag; both are
// centred and even, so the lag's sign does not matter.
std::vector<double> CrossCorrelation(const std::vector<double>& a,
                                     const std::vector<double>& b,
                                     int max_lag) {
  const int ra = static_cast<int>(a.size() / 2);
  const int rb = static_cast<int>(b.size() / 2);
  std::vector<double> out(std::size_t(max_lag) + 1);
  for (int k = 0; k <= max_lag; ++k) {
    double sum = 0;
    for (int x = -ra; x <= ra; ++x)
      if (x + k >= -rb && x + k <= rb)
        sum += a[std::size_t(x + ra)] * b[std::size_t(x + k + rb)];
    out[std::size_t(k)] = sum;
  }
  return out;
}

// Q_rs sums, over the opponent channels c and d, G_cd P_cr P_ds times the
// cross-correlation of the blurs of c and d; P takes linear RGB to the
// opponent channels and G = J^T J weighs them.
EyeModel MakeEyeModel(double ppd) {
  const Matrix xyz = FromArray(kSrgbToXyz);
  const Matrix opponent = FromArray(kXyzToOpponent);
  const Matrix p = Multiply(opponent, xyz);
  // CIELAB at a grey, without the cube root's slope, which is the same for
  // X, Y and Z there: L* = 116 Y, a* = 500 (X/Xn - Y), b* = 200 (Y - Z/Zn).
  const double xn = xyz[0][0] + xyz[0][1] + xyz[0][2];
  const double zn = xyz[2][0] + xyz[2][1] + xyz[2][2];
  const Matrix lab = {{{0, 116, 0}, {500 / xn, -500, 0}, {0, 200, -200 / zn}}};
  const Matrix jacobian = Multiply(lab, Inverse(opponent));
  Matrix g{};
  for (int c = 0; c < 3; ++c)
    for (int d = 0; d < 3; ++d)
      for (int l = 0; l < 3; ++l) g[c][d] += jacobian[l][c] * jacobian[l][d];

  // Each Gaussian normalised, then each channel's weighted sum.
  std::vector<double> taps[3][kMaxTerms];
  double weight[3][kMaxTerms];
  for (int c = 0; c < 3; ++c) {
    const OpponentFilter& f = kOpponentFilters[c];
    double total = 0;
    for (int i = 0; i < f.terms; ++i) total += f.gaussian[i].weight;
    for (int i = 0; i < f.terms; ++i) {
      taps[c][i] = GaussianTaps(f.gaussian[i].spread, ppd);
      weight[c][i] = f.gaussian[i].weight / total;
    }
  }
  EyeModel m;
  for (auto& q : m.q) q.assign(kLagCount, 0.0);
  // Each pair of Gaussians is separable, so their cross-correlation is the
  // product of two one-dimensional ones.
  for (int c = 0; c < 3; ++c)
    for (int d = 0; d < 3; ++d)
      for (int i = 0; i < kOpponentFilters[c].terms; ++i)
        for (int j = 0; j < kOpponentFilters[d].terms; ++j) {
          const std::vector<double> cx =
              CrossCorrelation(taps[c][i], taps[d][j], W - 1);
          const std::vector<double> cy =
              CrossCorrelation(taps[c][i], taps[d][j], H - 1);
          const double cd = g[c][d] * weight[c][i] * weight[d][j];
          for (int r = 0; r < 3; ++r)
            for (int s = r; s < 3; ++s) {
              const double coef = cd * p[c][r] * p[d][s];
              std::vector<double>& q = m.q[PairIndex(r, s)];
              for (int dy = -(H - 1); dy <= H - 1; ++dy) {
                const double fy = coef * cy[std::size_t(dy < 0 ? -dy : dy)];
                double* row = &q[std::size_t(dy + H - 1) * kLagWidth + (W - 1)];
                for (int dx = -(W - 1); dx <= W - 1; ++dx)
                  row[dx] += fy * cx[std::size_t(dx < 0 ? -dx : dx)];
              }
            }
        }
  return m;
}

// The range of a hand-held device as one form: the forms of distances
// across it, each weighed by RANGE_WEIGHT.
EyeModel MakeRangeModel(double) {
  EyeModel sum;
  for (auto& q : sum.q) q.assign(kLagCount, 0.0);
  for (const double ppd : kRangeDistances) {
    const EyeModel one = MakeEyeModel(ppd);
    const double weight = RangeWeight(ppd);
    for (int i = 0; i < kPairs; ++i)
      for (std::size_t k = 0; k < kLagCount; ++k)
        sum.q[i][k] += weight * one.q[i][k];
  }
  return sum;
}

void CheckPixelsPerDegree(double ppd) {
  if (!(ppd >= MinPixelsPerDegree && ppd <= MaxPixelsPerDegree))
    throw std::invalid_argument("the eye model holds from 10 to 60 pixels "
                                "per degree, not " + std::to_string(ppd));
}

// The forms made lately, by their key (pixels per degree; 0 for the range),
// so that a batch or the frames of an animation make each once. A run uses
// one or two; a few are kept.
std::shared_ptr<const EyeModel> Kept(
    double key, EyeModel (*make)(double)) {
  static std::mutex lock;
  static std::vector<std::pair<double, std::shared_ptr<const EyeModel>>> kept;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& [k, model] : kept)
      if (k == key) return model;
  }
  // Made outside the lock: two threads may make the same form, and one of
  // them is kept; they are equal.
  auto model = std::make_shared<const EyeModel>(make(key));
  std::lock_guard<std::mutex> hold(lock);
  for (const auto& [k, other] : kept)
    if (k == key) return other;
  constexpr std::size_t kKeep = 4;
  if (kept.size() == kKeep) kept.erase(kept.begin());
  kept.emplace_back(key, model);
  return model;
}

}  // namespace

std::vector<double> GaussianTaps(double spread_degrees,
                                 double pixels_per_degree) {
  const double s = spread_degrees * pixels_per_degree;
  const int radius = static_cast<int>(3 * s) + 1;
  std::vector<double> taps(std::size_t(2 * radius + 1));
  double sum = 0;
  for (int x = -radius; x <= radius; ++x) {
    double& tap = taps[std::size_t(x + radius)];
    tap = linear_light::Exp(-(x * x) / (s * s));
    sum += tap;
  }
  for (double& tap : taps) tap /= sum;
  return taps;
}

std::shared_ptr<const EyeModel> EyeModelAt(double pixels_per_degree) {
  CheckPixelsPerDegree(pixels_per_degree);
  return Kept(pixels_per_degree, MakeEyeModel);
}

std::shared_ptr<const EyeModel> EyeModelFor(const Viewing& viewing) {
  if (viewing.pixels_per_degree)
    return EyeModelAt(*viewing.pixels_per_degree);
  return Kept(0, MakeRangeModel);
}

}  // namespace levels
