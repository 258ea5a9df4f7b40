// Preparing a decoded picture for the panel: where it lands on the 98 x 67
// area, how it is scaled, and what shows where the picture does not reach.
// No windows and no files: colours in, the panel area's colours out, the
// same bytes on every platform.
//
// Colours are 0x00BBGGRR; a picture with alpha holds it in bits 24-31
// (0xAABBGGRR).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "panel/PanelData.h"

/// What a position outside the picture holds when there is no background:
/// what the window reads there (its clInvalid), later written as '0' digits.
inline constexpr std::uint32_t OutsideColour = 0xFFFFFFFF;

/// A decoded picture, borrowed: 8-bit sRGB pixels row by row from the top.
struct SourcePicture {
  int width = 0, height = 0;
  std::span<const std::uint32_t> pixels;  // width * height colours
  bool has_alpha = false;                 // bits 24-31 are alpha
};

/// The panel area starts at (x, y) of the source; pixels are copied as they
/// are, without resampling.
struct Crop {
  int x = 0, y = 0;
};
/// The whole picture inside the area, aspect ratio kept, centred.
struct Fit {};
/// The whole area covered, aspect ratio kept, centred, cut at the sides.
struct Fill {};
/// The picture scaled to exactly the area.
struct Stretch {};

/// One way of placing the picture; the scaling modes exclude each other and
/// the crop by construction.
using Placement = std::variant<Crop, Fit, Fill, Stretch>;

/// Everything that decides how a picture becomes the panel area.
struct PrepareOptions {
  Placement placement = Crop{};
  /// 0x00BBGGRR. Shows outside the picture, and pictures with alpha are
  /// composited over it; without it alpha is ignored.
  std::optional<std::uint32_t> background;
};

/// An option out of range or a text that is not an option's value; what()
/// is a sentence for the user.
class PrepareOptionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// Raises PrepareOptionError for options that cannot be applied.
void CheckPrepareOptions(const PrepareOptions& options);

/// The PanelWidth x PanelHeight colours (scan order) the quantisers take.
/// Crop copies; Fit, Fill and Stretch resample in linear light with a
/// Catmull-Rom filter (alpha-weighted where alpha is composited). Raises
/// PrepareOptionError for bad options, std::invalid_argument for a picture
/// whose pixel count is not width x height, std::bad_alloc when the
/// resampler's few rows of scratch cannot be had.
std::vector<std::uint32_t> PreparePanelArea(const SourcePicture& source,
                                            const PrepareOptions& options);

/// A picture's size in pixels.
struct PictureSize {
  int width = 0, height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

/// The smallest decoded size of a source of this size that still gives the
/// options their full quality: twice what resampling makes of the whole
/// picture, but never more than the source; for Crop the source itself.
PictureSize SmallestUsefulSize(PictureSize source,
                               const PrepareOptions& options);

/// The largest power of two d <= max_denominator for which a decoder that
/// shrinks to ceil(side / d) stays at least SmallestUsefulSize (1: none).
int ShrinkDenominator(PictureSize source, const PrepareOptions& options,
                      int max_denominator = 8);

/// Bytes of scratch the resampler takes for this source and these options
/// (0 for Crop): a few rows, never the whole picture.
std::size_t ResampleScratchBytes(PictureSize source,
                                 const PrepareOptions& options);

