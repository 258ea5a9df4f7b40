// round: the nearest shown level of each stored value, no dithering.
#include "panel/levels/Levels.h"

namespace levels {

void RoundLevels(std::span<std::uint32_t> area, const LevelContext&) {
  for (std::uint32_t& colour : area) {
    if (colour == OutsidePicture) {
      colour = CutColour(colour);
      continue;
    }
    Levels level;
    // v / 17 rounded; 17 is odd, so no value lies halfway.
    for (int c = 0; c < kChannels; ++c)
      level[c] = (Channel(colour, c) + 8) / 17;
    colour = Written(level);
  }
}

}  // namespace levels
