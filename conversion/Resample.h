// Linear-light resampling and compositing through stb_image_resize. One
// file knows the library, so that the pixels that are only composited go
// through the same sRGB tables as those that are scaled.
#pragma once

#include <cstddef>
#include <cstdint>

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
