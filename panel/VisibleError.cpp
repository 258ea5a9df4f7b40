/*
 * Measures how different two areas look to the eye at a given number of pixels per degree. Each
 * area goes from levels or 8-bit colours to linear light, XYZ and three opponent channels, is
 * blurred channel by channel as the eye would at that distance, and is then turned into CIELAB.
 * CIEDE2000 compares the two results position by position, and the mean and 95th percentile are
 * taken over the positions inside the picture. The blur has to come before CIELAB, whose cube root
 * is not linear.
 */
#include "panel/VisibleError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "panel/levels/EyeModel.h"
#include "panel/levels/Opponent.h"

namespace {

using levels::H;
using levels::W;

using levels::Inverse;
using levels::kOpponentFilters;
using levels::kSrgbToXyz;
using levels::kXyzToOpponent;
using levels::Matrix;

// One Gaussian's blur along a line of N as an N x N matrix, the line
// continued by mirroring at its ends (d c b a | a b c d | d c b a), which
// repeats for blurs wider than the line: row x holds the weight of each
// position in x's blurred value.
std::vector<double> BlurMatrix(const std::vector<double>& taps, int n) {
  std::vector<double> m(std::size_t(n) * n, 0.0);
  // The taps are centred, so their count must be odd: t + radius runs from 0 to 2 * radius.
  const int radius = static_cast<int>(taps.size() / 2);
  for (int x = 0; x < n; ++x)
    for (int t = -radius; t <= radius; ++t) {
      // The mirrored line repeats every 2n positions. With n = 4, x = 0 and t = -1, k goes from -1
      // to 7, and 2 * 4 - 1 - 7 folds it back to 0.
      int k = (x + t) % (2 * n);
      if (k < 0) k += 2 * n;
      if (k >= n) k = 2 * n - 1 - k;
      // Added, not assigned, since mirrored taps can land on a position that already has weight.
      m[std::size_t(x) * n + k] += taps[std::size_t(t + radius)];
    }
  return m;
}

// The three opponent channels of an area, each blurred.
using Planes = std::array<std::vector<double>, 3>;

// Each channel's filter is a weighted sum of Gaussians. Each Gaussian is separable, so it is
// applied as a row pass into a scratch plane and a column pass that adds to the output.
Planes Blurred(const Planes& opponent, double ppd) {
  Planes out;
  std::vector<double> rows(std::size_t(W) * H);
  for (int c = 0; c < 3; ++c) {
    out[c].assign(std::size_t(W) * H, 0.0);
    const levels::OpponentFilter& f = kOpponentFilters[c];
    double total = 0;
    for (int i = 0; i < f.terms; ++i) total += f.gaussian[i].weight;
    for (int i = 0; i < f.terms; ++i) {
      const levels::Gaussian& t = f.gaussian[i];
      const std::vector<double> taps = levels::GaussianTaps(t.spread, ppd);
      const std::vector<double> mx = BlurMatrix(taps, W);
      const std::vector<double> my = BlurMatrix(taps, H);
      // Along the rows, then down the columns.
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const double* m = &mx[std::size_t(x) * W];
          const double* in = &opponent[c][std::size_t(y) * W];
          double sum = 0;
          for (int k = 0; k < W; ++k) sum += m[k] * in[k];
          rows[std::size_t(y) * W + x] = sum;
        }
      // Dividing by the total makes the weights of a channel's Gaussians add up to 1.
      const double weight = t.weight / total;
      for (int y = 0; y < H; ++y) {
        const double* m = &my[std::size_t(y) * H];
        double* o = &out[c][std::size_t(y) * W];
        // Whole rows are added at a time, so memory is read in order, and rows beyond the blur's
        // reach are skipped by their zero weight.
        for (int k = 0; k < H; ++k) {
          const double a = weight * m[k];
          if (a == 0) continue;
          const double* in = &rows[std::size_t(k) * W];
          for (int x = 0; x < W; ++x) o[x] += a * in[x];
        }
      }
    }
  }
  return out;
}

struct Lab {
  double l, a, b;
};

// CIELAB of each position of blurred opponent planes, D65 white of sRGB.
std::vector<Lab> LabOf(const Planes& blurred) {
  // Inverted once, on the first call, and shared by later ones.
  static const Matrix to_xyz = Inverse(levels::FromArray(kXyzToOpponent));
  // The row sums are the XYZ of linear RGB (1, 1, 1), so full white gives f = 1 on each axis: L =
  // 100, a = b = 0.
  double white[3];
  for (int i = 0; i < 3; ++i)
    white[i] = kSrgbToXyz[i][0] + kSrgbToXyz[i][1] + kSrgbToXyz[i][2];
  // The straight part below (6/29)^3 meets the cube root at 6/29, and gives 4/29 at zero, so black
  // has L = 0.
  auto f = [](double t) {
    constexpr double d = 6.0 / 29;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
  };
  std::vector<Lab> lab(std::size_t(W) * H);
  for (std::size_t p = 0; p < lab.size(); ++p) {
    double xyz[3];
    for (int i = 0; i < 3; ++i)
      xyz[i] = to_xyz[i][0] * blurred[0][p] + to_xyz[i][1] * blurred[1][p] +
               to_xyz[i][2] * blurred[2][p];
    const double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]),
                 fz = f(xyz[2] / white[2]);
    lab[p] = {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
  }
  return lab;
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation), kL = kC = kH = 1.
double DeltaE2000(const Lab& x, const Lab& y) {
  constexpr double pi = std::numbers::pi;
  auto rad = [](double deg) { return deg * pi / 180; };
  const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
  const double cm = (c1 + c2) / 2;
  const double cm7 = std::pow(cm, 7);
  // Stretches a for colours near grey: the factor 1 + g is 1.5 at zero chroma and nears 1 at high
  // chroma.
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
  // Hue in degrees from 0 to 360, with 0 standing in for a grey, which has none.
  auto hue = [&](double b, double a) {
    if (b == 0 && a == 0) return 0.0;
    double h = std::atan2(b, a) * 180 / pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
  const double dl = y.l - x.l, dc = cp2 - cp1;
  double dh = 0;
  // Takes the shorter way round the circle: from 350 to 10 gives -340, then 20. A grey on either
  // side leaves no hue difference.
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lm = (x.l + y.l) / 2, cpm = (cp1 + cp2) / 2;
  double hm = h1 + h2;
  // The mean hue also lies on the shorter arc: 300 and 20 give (320 + 360) / 2 = 340, not 160. If
  // one colour is grey, its hue is 0 and the sum is the other's hue.
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180)
      hm = (h1 + h2) / 2;
    else
      hm = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) +
                   0.24 * std::cos(rad(2 * hm)) +
                   0.32 * std::cos(rad(3 * hm + 6)) -
                   0.20 * std::cos(rad(4 * hm - 63));
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double cpm7 = std::pow(cpm, 7);
  const double rc = 2 * std::sqrt(cpm7 / (cpm7 + std::pow(25.0, 7)));
  // Equals 1 at mean lightness 50 and grows towards black and white, so the same step counts less
  // there.
  const double sl =
      1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
  // Couples chroma and hue differences around hue 275, the blues, and fades to nothing away from
  // it.
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  const double l = dl / sl, c = dc / sc, h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace

// Centimetres become millimetres, the tangent gives the width one degree covers, and the pitch
// divides it into pixels: 40 cm at 0.2 mm is about 35.
double PixelsPerDegree(double distance_cm, double pitch_mm) {
  return distance_cm * 10 * std::tan(std::numbers::pi / 180) / pitch_mm;
}

double DefaultPixelsPerDegree() {
  return PixelsPerDegree(DefaultViewingDistanceCm, DefaultPixelPitchMm);
}

VisibleError MeasureVisibleError(std::span<const std::uint32_t> prepared,
                                 std::span<const std::uint32_t> chosen,
                                 double pixels_per_degree) {
  if (prepared.size() != PanelArea || chosen.size() != PanelArea)
    throw std::invalid_argument("MeasureVisibleError: areas of " +
                                std::to_string(PanelArea) + " colours only");
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(pixels_per_degree >= MinPixelsPerDegree &&
        pixels_per_degree <= MaxPixelsPerDegree))
    throw std::invalid_argument("MeasureVisibleError: " +
                                std::to_string(pixels_per_degree) +
                                " pixels per degree, outside 10 to 60");
  // Both areas in the opponent channels; outside the picture both show
  // the same cut colour, so no error starts there.
  Planes original, shown;
  for (int c = 0; c < 3; ++c) {
    original[c].assign(PanelArea, 0.0);
    shown[c].assign(PanelArea, 0.0);
  }
  for (std::size_t p = 0; p < PanelArea; ++p) {
    const bool inside = prepared[p] != OutsidePicture;
    double rgb[2][3];
    for (int c = 0; c < 3; ++c) {
      // The level is the upper half of the channel's byte, red lowest: 0x00F0A030 gives red 3,
      // green 10, blue 15.
      const int level = static_cast<int>(chosen[p] >> (8 * c + 4) & 0xF);
      rgb[1][c] = levels::kLevelLinear[level];
      rgb[0][c] = inside ? levels::kLinear[prepared[p] >> (8 * c) & 0xFF]
                         : rgb[1][c];
    }
    for (int i = 0; i < 3; ++i) {
      double o[2] = {0, 0};
      for (int k = 0; k < 3; ++k) {
        double xyz[2] = {0, 0};
        for (int c = 0; c < 3; ++c)
          for (int v = 0; v < 2; ++v) xyz[v] += kSrgbToXyz[k][c] * rgb[v][c];
        for (int v = 0; v < 2; ++v) o[v] += kXyzToOpponent[i][k] * xyz[v];
      }
      original[i][p] = o[0];
      shown[i][p] = o[1];
    }
  }
  const std::vector<Lab> want = LabOf(Blurred(original, pixels_per_degree));
  const std::vector<Lab> got = LabOf(Blurred(shown, pixels_per_degree));

  VisibleError error;
  // Positions outside the picture keep this 0 and are left out of the mean and percentile.
  error.at.assign(PanelArea, 0.0f);
  std::vector<double> inside;
  inside.reserve(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p) {
    if (prepared[p] == OutsidePicture) continue;
    const double e = DeltaE2000(want[p], got[p]);
    error.at[p] = static_cast<float>(e);
    inside.push_back(e);
  }
  // With nothing inside, the mean would divide by zero and the rank below would wrap round from
  // -1.
  if (inside.empty()) return error;
  double sum = 0;
  for (double e : inside) sum += e;
  error.mean = sum / static_cast<double>(inside.size());
  // The nearest rank: the smallest value at least 95% of them reach.
  const std::size_t rank = static_cast<std::size_t>(
      std::ceil(0.95 * static_cast<double>(inside.size()))) - 1;
  // Only the element at the rank needs its sorted place. For 10 values the rank is ceil(9.5) - 1 =
  // 9, the largest; for one value it is 0.
  std::nth_element(inside.begin(), inside.begin() + std::ptrdiff_t(rank),
                   inside.end());
  error.p95 = inside[rank];
  return error;
}
