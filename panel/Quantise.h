// Choosing the panel level of each channel of each pixel: the panel shows
// 16 levels a channel, and the ways of picking them for a picture, from the
// plain cut to dithering that minimises the error the eye sees.
//
// The modes are the rows of one table (LevelModes.cpp): a name, a summary
// and the function that chooses. The command line's --levels, its help and
// the page's list are made from that table, so a new mode is its own file
// in panel/levels/ and one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "panel/PanelData.h"

/// Levels a channel has on the panel: 0 to 15.
inline constexpr int PanelLevels = 16;

/// What level k (0-15) of a channel shows as on the panel, 0 to 255: k x 17.
constexpr std::uint8_t PanelShownValue(int level) {
  return static_cast<std::uint8_t>(level * 17);
}

/// How a quantiser writes level k of a channel: k << 4, so that the pass's
/// QuantiseMask keeps it and its text encodes level k.
constexpr std::uint8_t QuantiserValue(int level) {
  return static_cast<std::uint8_t>(level << 4);
}

/// The colour marking an area position outside the picture (the window's
/// clInvalid): it keeps its cut colour and takes part in no dithering.
inline constexpr std::uint32_t OutsidePicture = 0xFFFFFFFF;

/// Pixels in the quantisers' area: PanelWidth x PanelHeight, scan order.
inline constexpr std::size_t PanelArea = std::size_t{PanelWidth} * PanelHeight;

/// How the panel is seen: its pixels per degree of the eye's view, which
/// the distance and the pixel pitch give. The modes that dither for the eye
/// (diffusion, best) choose differently for different distances.
struct Viewing {
  /// Nothing: the range a hand-held device is seen at, 15 to 30 px/degree,
  /// as a whole. Otherwise MinPixelsPerDegree to MaxPixelsPerDegree.
  std::optional<double> pixels_per_degree;
};

/// The range of pixels per degree the eye model holds for.
inline constexpr double MinPixelsPerDegree = 10;
inline constexpr double MaxPixelsPerDegree = 60;
/// The range a viewing without a distance stands for.
inline constexpr double NearPixelsPerDegree = 15;
inline constexpr double FarPixelsPerDegree = 30;

/// The frame before this one of an animation, so that what stays still on
/// the panel stays still: its area as prepared (before the levels) and the
/// levels chosen for it. Both empty for a picture or a first frame.
struct PreviousFrame {
  std::span<const std::uint32_t> prepared, chosen;
};

/// What a mode's function is given besides the area.
struct LevelContext {
  Viewing viewing;
  PreviousFrame previous;
};

/// A way of choosing the levels: an index into the table of modes. The
/// modes that code names have constants; any other is found by its name.
class LevelMode {
 public:
  static const LevelMode Cut;        // the upper 4 bits, as the window does
  static const LevelMode Round;      // the nearest shown level
  static const LevelMode Diffusion;  // error diffusion for the distance
  static const LevelMode Ordered;    // an 8 x 8 Bayer threshold matrix
  static const LevelMode BlueNoise;  // a void-and-cluster threshold mask
  static const LevelMode Best;       // a search on the eye's error

  constexpr explicit LevelMode(std::size_t index)
      : index_(static_cast<std::uint8_t>(index)) {}
  constexpr std::size_t Index() const { return index_; }
  friend constexpr bool operator==(LevelMode, LevelMode) = default;

 private:
  std::uint8_t index_;
};
inline constexpr LevelMode LevelMode::Cut{0};
inline constexpr LevelMode LevelMode::Round{1};
inline constexpr LevelMode LevelMode::Diffusion{2};
inline constexpr LevelMode LevelMode::Ordered{3};
inline constexpr LevelMode LevelMode::BlueNoise{4};
inline constexpr LevelMode LevelMode::Best{5};

/// Chooses the levels of an area of PanelArea colours, in place (see
/// ChooseLevels).
using LevelFunction = void (*)(std::span<std::uint32_t> area,
                               const LevelContext& context);

/// One row of the table of modes.
struct LevelModeRow {
  std::string_view name;     // as typed after --levels
  std::string_view summary;  // a few words for a list of modes
  LevelFunction choose;
};

/// The table, in the order a list of modes shows; row i is LevelMode(i).
extern const std::span<const LevelModeRow> LevelModeTable;

/// Every mode, in the table's order.
extern const std::span<const LevelMode> AllLevelModes;

/// The mode's name as typed: cut, round, diffusion, ordered, blue-noise, best.
std::string_view LevelModeName(LevelMode mode);

/// What the mode does, in a few words.
std::string_view LevelModeSummary(LevelMode mode);

/// The mode of that exact name, or nothing for any other text.
std::optional<LevelMode> ParseLevelMode(std::string_view name);

/// All mode names joined by Separator, for help texts and error messages.
std::string LevelModeNames(std::string_view separator = ", ");

/// Replaces each colour of the area (PanelArea colours 0x00BBGGRR, scan order,
/// 8-bit sRGB; bits 24-31 are ignored) by the levels Mode chooses, each
/// channel's level k written as QuantiserValue(k). OutsidePicture positions
/// become their cut colour, 0xF0F0F0. The same area and context always give
/// the same bytes, on every platform. Throws std::invalid_argument for an
/// area (or a previous frame) of another size, or pixels per degree outside
/// MinPixelsPerDegree to MaxPixelsPerDegree.
void ChooseLevels(std::span<std::uint32_t> area, LevelMode mode,
                  const LevelContext& context = {});

/// The eye-filtered error between an area before and after ChooseLevels, at
/// the viewing: what Best minimises, lower is better. Positions outside the
/// picture count no error. Throws std::invalid_argument for areas of
/// another size.
double PerceivedError(std::span<const std::uint32_t> original,
                      std::span<const std::uint32_t> chosen,
                      const Viewing& viewing = {});
