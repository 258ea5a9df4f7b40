// The colour part of the eye model, shared by the searched form
// (EyeModel.cpp) and the measured error (VisibleError.cpp), which must see
// the same eye: linear RGB to XYZ to opponent channels, and each channel's
// sum of Gaussians.
#pragma once

#include <array>

namespace levels {

// Linear RGB goes to XYZ (sRGB primaries) and to three opponent channels,
// each blurred by its own sum of Gaussians.
inline constexpr double kSrgbToXyz[3][3] = {{0.4124, 0.3576, 0.1805},
                                            {0.2126, 0.7152, 0.0722},
                                            {0.0193, 0.1192, 0.9505}};
inline constexpr double kXyzToOpponent[3][3] = {
    {0.279, 0.720, -0.107}, {-0.449, 0.290, -0.077}, {0.086, -0.590, 0.501}};
struct Gaussian {
  double weight, spread;  // spread in degrees
};
inline constexpr int kMaxTerms = 3;
struct OpponentFilter {
  int terms;
  Gaussian gaussian[kMaxTerms];
};
inline constexpr OpponentFilter kOpponentFilters[3] = {
    {3, {{0.921, 0.0283}, {0.105, 0.133}, {-0.108, 4.336}}},
    {2, {{0.531, 0.0392}, {0.330, 0.494}}},
    {2, {{0.488, 0.0536}, {0.371, 0.386}}}};

using Matrix = std::array<std::array<double, 3>, 3>;

inline Matrix FromArray(const double (&a)[3][3]) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[i][j];
  return m;
}

inline Matrix Inverse(const Matrix& a) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3;
      const int c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      m[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  return m;
}

}  // namespace levels
