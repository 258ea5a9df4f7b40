// What the level modes share: the shown levels in linear light, reading and
// writing an area's channels, and the functions of the modes that others
// build on. Only panel/levels/ and the table include this.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "panel/LinearLight.h"
#include "panel/Quantise.h"

namespace levels {

using linear_light::kLinear;

inline constexpr int W = PanelWidth, H = PanelHeight;
inline constexpr int kChannels = 3;

// Linear light of each shown level, and halfway between neighbouring ones.
inline constexpr std::array<double, PanelLevels> kLevelLinear = [] {
  std::array<double, PanelLevels> table{};
  for (int k = 0; k < PanelLevels; ++k) table[k] = kLinear[PanelShownValue(k)];
  return table;
}();
inline constexpr std::array<double, PanelLevels - 1> kHalfway = [] {
  std::array<double, PanelLevels - 1> table{};
  for (int k = 0; k + 1 < PanelLevels; ++k)
    table[k] = (kLevelLinear[k] + kLevelLinear[k + 1]) / 2;
  return table;
}();

// The shown level nearest to a linear-light value; halfway goes down.
inline int NearestLevel(double linear) {
  int k = 0;
  while (k < PanelLevels - 1 && linear > kHalfway[k]) ++k;
  return k;
}

inline int Channel(std::uint32_t colour, int channel) {
  return static_cast<int>((colour >> (8 * channel)) & 0xFF);
}

using Levels = std::array<int, kChannels>;

inline std::uint32_t Written(const Levels& level) {
  std::uint32_t colour = 0;
  for (int c = 0; c < kChannels; ++c)
    colour |= std::uint32_t{QuantiserValue(level[c])} << (8 * c);
  return colour;
}

constexpr std::uint32_t CutColour(std::uint32_t colour) {
  return colour & QuantiseMask;
}

inline std::vector<std::uint8_t> InsideMask(
    std::span<const std::uint32_t> area) {
  std::vector<std::uint8_t> inside(area.size());
  for (std::size_t i = 0; i < area.size(); ++i)
    inside[i] = area[i] != OutsidePicture;
  return inside;
}

// Which positions are still: in the picture in this frame and the one
// before, with the same 24-bit colour as prepared. Empty without a
// previous frame.
inline std::vector<std::uint8_t> StillMask(std::span<const std::uint32_t> area,
                                           const PreviousFrame& previous) {
  std::vector<std::uint8_t> still;
  if (previous.prepared.empty()) return still;
  still.resize(area.size());
  for (std::size_t p = 0; p < area.size(); ++p)
    still[p] = area[p] != OutsidePicture &&
               previous.prepared[p] != OutsidePicture &&
               ((area[p] ^ previous.prepared[p]) & 0xFFFFFF) == 0;
  return still;
}

// Round, which diffusion is where nothing dithered does better.
void RoundLevels(std::span<std::uint32_t> area, const LevelContext& context);
// Diffusion, which best starts its search from.
void DiffuseLevels(std::span<std::uint32_t> area, const LevelContext& context);

}  // namespace levels
