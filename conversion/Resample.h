// Linear-light resampling and compositing through stb_image_resize. One
// file knows the library, so that the pixels that are only composited go
// through the same sRGB tables as those that are scaled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Prepare.h"

namespace prepare_detail {

/// A part of the source, in source pixels (fractions allowed), and the
/// size it is scaled to.
struct ResampleRegion {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width = 0, height = 0;
};

/// Scales the region of source into width x height colours at out, rows
/// out_stride colours apart. Alpha-weighted leaves alpha in bits 24-31 for
/// compositing; otherwise bits 24-31 are garbage to be cleared.
void Resample(const TDecodedPicture& source, const ResampleRegion& region,
              bool alpha_weighted, std::uint32_t* out,
              std::ptrdiff_t out_stride);

/// How Resample calls the library for one region: the input rectangle,
/// which holds the region and as much around it as the filter reaches so
/// that the edges are clamped only where the picture ends, and the
/// transform (scale x, y; shift x, y).
struct ResampleCall {
  int x = 0, y = 0, width = 0, height = 0;
  float transform[4] = {};
};
ResampleCall PlanResample(TPictureSize source, const ResampleRegion& region);

/// Resample of one region of a source whose pixels change: planned once,
/// for the source's size, the region and alpha weighting, so that a change
/// to part of the source recomputes only the output pixels the filter
/// reaches it from. Each is computed from the library's own weights, in the
/// order of its own sums, so that it is exactly the colour Resample gives
/// the whole (the tests hold this byte for byte).
class RegionResampler {
 public:
  RegionResampler(TPictureSize source, const ResampleRegion& region,
                  bool alpha_weighted);
  ~RegionResampler();
  RegionResampler(RegionResampler&&) noexcept;
  RegionResampler& operator=(RegionResampler&&) noexcept;

  /// The output pixels (of region.width x region.height) whose filter
  /// reaches any source pixel in CHANGED, in the source's pixels.
  PixelRect Reach(const PixelRect& changed) const;
  /// Recomputes the output pixels of AREA (within the output) from SOURCE,
  /// of the size planned for, into out (the output's first pixel, rows
  /// out_stride colours apart), leaving every other pixel as it is.
  void Update(const TDecodedPicture& source, const PixelRect& area,
              std::uint32_t* out, std::ptrdiff_t out_stride) const;

 private:
  struct Plan;
  std::unique_ptr<Plan> plan_;
};

/// The library's filter Resample uses both ways: STBIR_FILTER_CATMULLROM.
inline constexpr int ResampleFilter = 4;

/// The region of the source that Fit, Fill or Stretch scale into the
/// panel area (Crop: the whole source), as PreparePanelArea plans it.
ResampleRegion ScalingRegion(TPictureSize source, const Placement& placement);

/// Puts 0xAABBGGRR colours over an opaque background in linear light:
/// opaque pixels come out as they were, transparent ones as the background.
class Compositor {
 public:
  explicit Compositor(std::uint32_t background);
  std::uint32_t operator()(std::uint32_t colour) const;

 private:
  std::uint32_t background_;
  float background_linear_[3];
};

}  // namespace prepare_detail
