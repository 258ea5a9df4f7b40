// cut: the upper 4 bits of each channel, as the window has always written.
#include "panel/levels/Levels.h"

namespace levels {

void CutLevels(std::span<std::uint32_t> area, const LevelContext&) {
  for (std::uint32_t& colour : area) colour = CutColour(colour);
}

}  // namespace levels
