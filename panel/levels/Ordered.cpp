// ordered: an 8 x 8 Bayer threshold matrix, in linear light.
#include <array>

#include "panel/levels/Threshold.h"

namespace levels {
namespace {

// The 8 x 8 Bayer matrix, ranks 0 to 63, by the usual doubling.
constexpr std::array<std::array<int, 8>, 8> kBayer = [] {
  std::array<std::array<int, 8>, 8> m{};
  for (int size = 1; size < 8; size *= 2)
    for (int y = size - 1; y >= 0; --y)
      for (int x = size - 1; x >= 0; --x) {
        const int r = 4 * m[y][x];
        m[y][x] = r;
        m[y][x + size] = r + 2;
        m[y + size][x] = r + 3;
        m[y + size][x + size] = r + 1;
      }
  return m;
}();

}  // namespace

void OrderedLevels(std::span<std::uint32_t> area, const LevelContext&) {
  // A shift of (2, 1) pairs each blue rank with an unrelated one; shifts
  // by 4 would pair ranks that differ by 1.
  ThresholdLevels<8>(area, 2, 1, [](int x, int y) { return kBayer[y][x]; });
}

}  // namespace levels
