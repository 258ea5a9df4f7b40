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
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Picture.h"
#include "panel/PanelData.h"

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

/// A panel area as prepared: the colours the quantisers take, and which
/// positions the picture covers. Where it does not (no background given),
/// the covered mask says so: no colour marks a position as outside, so
/// every colour a picture holds is one it may show.
struct PreparedArea {
  /// PanelWidth x PanelHeight colours 0x00BBGGRR, scan order; bits 24-31
  /// are always zero. A position outside holds OutsideFill.
  std::vector<std::uint32_t> colours;
  /// One a position, scan order: 1 where the picture or the background
  /// shows, 0 outside the picture without a background.
  std::vector<std::uint8_t> covered;
};

/// What a position outside the picture holds in PreparedArea::colours:
/// white, what the panel shows there, for whoever paints the area. Only
/// the covered mask tells it from a white pixel.
inline constexpr std::uint32_t OutsideFill = 0xFFFFFF;

/// The area the quantisers take, from a picture's sRGB colours (as
/// ReadPicture leaves them; its Colour description is not looked at, and
/// the pixels are read where they are, not copied). Crop copies (resampled
/// only from a picture decoded shrunk); Fit, Fill and Stretch resample in linear light
/// with a Catmull-Rom filter (alpha-weighted where alpha is composited).
/// Without a background the alpha byte changes no colour. Raises
/// PrepareOptionError for bad options, std::invalid_argument for a picture
/// whose pixel count is not width x height (or whose scale and full size
/// do not give it), std::bad_alloc when the resampler's few rows of scratch
/// cannot be had.
PreparedArea PreparePanelArea(const TDecodedPicture& source,
                              const PrepareOptions& options);

namespace prepare_detail {
class RegionResampler;
}

/// The areas of an animation's frames, one after another, each exactly
/// PreparePanelArea's: a frame that differs from the one before only in
/// part of its canvas recomputes only the positions that part reaches
/// (the filter's support around it), keeping the others as they were. A
/// frame touching one pixel then costs a few positions, not a resample of
/// the whole canvas.
class FramePreparer {
 public:
  explicit FramePreparer(const PrepareOptions& options);
  ~FramePreparer();
  FramePreparer(const FramePreparer&) = delete;
  FramePreparer& operator=(const FramePreparer&) = delete;

  /// The area of SOURCE, valid until the next call. CHANGED holds every
  /// pixel (of SOURCE's) that differs from the source of the last call;
  /// none, the first call or a source of another size or kind prepares the
  /// whole. Raises what PreparePanelArea raises.
  const PreparedArea& Prepare(const TDecodedPicture& source,
                              const std::optional<PixelRect>& changed);

  /// What the calls so far cost: areas prepared whole, and positions
  /// computed (a whole area counts all of them).
  struct Work {
    std::uint64_t whole = 0, positions = 0;
  };
  const Work& Done() const { return work_; }

 private:
  PrepareOptions options_;
  std::optional<PreparedArea> area_;
  // What the area was prepared from.
  int width_ = 0, height_ = 0, scale_ = 1;
  TPictureSize full_{};
  bool alpha_ = false;
  std::unique_ptr<prepare_detail::RegionResampler> resampler_;
  Work work_;
};

/// The smallest decoded size of a source of this size that still gives the
/// options their full quality: twice what resampling makes of the whole
/// picture, but never more than the source; for Crop the source itself.
TPictureSize SmallestUsefulSize(TPictureSize source,
                               const PrepareOptions& options);


