// blue-noise: the kept 64 x 64 void-and-cluster mask as thresholds.
#include "panel/BlueNoise.h"
#include "panel/levels/Threshold.h"

namespace levels {

void BlueNoiseLevels(std::span<std::uint32_t> area, const LevelContext&) {
  constexpr int S = BlueNoiseSide;
  ThresholdLevels<S>(area, S / 2, S / 2, [](int x, int y) {
    return int{BlueNoiseMask[std::size_t(y) * S + x]};
  });
}

}  // namespace levels
